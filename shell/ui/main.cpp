// The main program. The pages of the main window and the windows that live
// on it come from their own parts of the program, installed here.
#include "documents/ui/DocumentsServicesUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameCabinetUnitUi.h"
#include "pages/ui/FrameGroupsUnitUi.h"
#include "pages/ui/FrameHelpUnitUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WebBrowserLazUnit.h"
#include "tools/ui/AuthorisationsFormUnitUi.h"
#include "tools/ui/DisallowFormUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

int main(int argc, char **argv) {
  pageFactories[tabLogin] = createFrameLogin;
  installExchangeWindowHooks();
  installHandoverWindows();
  installToolsWindows(nullptr);
  mainWindowInstallers.push_back(installDocuments);
  installDocumentsForProgram();
  pageFactories[tabBuildings] = createFrameBuildings2;
  pageFactories[tabGroups] = createFrameGroups;
  pageFactories[tabCabinets] = createFrameCabinet;
  pageFactories[tabUsers] = createFrameUsers;
  pageFactories[tabHelp] = createFrameHelp;
  installAuthorisationsDialog();
  installRestrictionsDialog();
  // The help page shows the page the main window's help commands asked for last.
  setHelpBufferSource([]() -> TUrlBuffer * {
    if (!vaultraForm) return nullptr;
    if (!vaultraForm->helpBuffer) vaultraForm->helpBuffer = std::make_unique<TUrlBuffer>();
    return vaultraForm->helpBuffer.get();
  });
  return programMain(argc, argv);
}
