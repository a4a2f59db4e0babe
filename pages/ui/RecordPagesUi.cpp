/*
 * Fills the main window's table of page makers and its hooks, so the makers and the two lambdas
 * run when called later, not during installation.
 */
#include "pages/ui/RecordPagesUi.h"

#include <memory>

#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameCabinetUnitUi.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/FrameGroupsUnitUi.h"
#include "pages/ui/FrameHelpUnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WebBrowserLazUnit.h"
#include "tools/ui/AuthorisationsFormUnitUi.h"
#include "tools/ui/DisallowFormUnitUi.h"

void installRecordPages() {
  pageFactories[tabBuildings] = createFrameBuildings2;
  pageFactories[tabDoors] = createFrameDoors2;
  pageFactories[tabCylinders] = createFrameCyls;
  pageFactories[tabGroups] = createFrameGroups;
  pageFactories[tabKeys] = createFrameKeys;
  pageFactories[tabCabinets] = createFrameCabinet;
  pageFactories[tabUsers] = createFrameUsers;
  pageFactories[tabPersons] = createFramePersons;
  pageFactories[tabHelp] = createFrameHelp;
  // What the mass renaming cuts: the keys page's list or a record page's.
  listedRecordsOfPageHook = [](TPage *page) -> std::unique_ptr<TItemList> {
    // A page of neither type, or a null one, matches no cast and gives nullptr, so callers must
    // expect no list.
    if (auto *keys = dynamic_cast<TFrameKeysCore *>(page)) return keys->listedKeyIds();
    if (auto *records = dynamic_cast<TFrameMotherCore *>(page)) return records->listedIds();
    return nullptr;
  };
  installAuthorisationsDialog();
  installRestrictionsDialog();
  // The help page shows the page the main window's help commands asked for last.
  setHelpBufferSource([]() -> TUrlBuffer * {
    // Read at each call, so the source can be installed before the main window exists; until then
    // it gives nullptr.
    if (!vaultraForm) return nullptr;
    // Made on the first request and owned by the main window; later requests get the same buffer
    // while it stays set.
    if (!vaultraForm->helpBuffer) vaultraForm->helpBuffer = std::make_unique<TUrlBuffer>();
    return vaultraForm->helpBuffer.get();
  });
}
