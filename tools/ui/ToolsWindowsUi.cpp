#include "tools/ui/ToolsWindowsUi.h"

#include <QApplication>
#include <QDialog>

#include "shell/MainMenuUnit.h"
#include "shell/SettingsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/Unit1.h"
#include "tools/ChangeLogUnit.h"
#include "tools/ExtraDbLinkUnit.h"
#include "tools/LinkedFilesFrameUnit.h"
#include "tools/LinkedFilesStore.h"
#include "tools/SeekUnit.h"
#include "tools/ui/ChangeLogUnitUi.h"
#include "tools/ui/DBAdminUnitUi.h"
#include "tools/ui/ExtraDbLinkUnitUi.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tools/ui/LinkedFilesStoreUi.h"
#include "tools/ui/MandantInfoUnitUi.h"
#include "tools/ui/RelationsUnitUi.h"
#include "tools/ui/SeekUnitUi.h"
#include "shell/ui/ContactUnit.h"
#include "shell/ui/DemoTourUnitUi.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tools/ui/FloorplanFormUnit.h"
#include "tools/ui/CabinetToolFormUnitUi.h"
#include "tools/ui/KeySystemsFormUnitUi.h"
#include "tools/ui/KsSelFormUnit.h"
#include "tools/ui/KsToolFormUnitUi.h"
#include "tools/ui/PlanUnitUi.h"
#include "tools/ui/RenameFormUnitUi.h"
#include "tools/ui/SpecialDeleteUnitUi.h"

namespace {

class TDemoTourServicesUi : public TDemoTourServices {
 public:
  void start() override { startDemoTour(); }
  void end() override { endDemoTour(); }
  void placeOverlay() override { layoutDemoTour(); }
  // Called after every language switch; the demo data window, which stays
  // open beside the main window, follows it here too.
  void applyTexts() override {
    retranslateDemoTour();
    retranslateDemoDataWindow();
  }
};

}  // namespace

void installToolsWindows(QWidget *mainForm) {
  static TDemoTourServicesUi tour;
  createDemoTourObject(mainForm);
  demoTourServices = &tour;
  // The doors page's frame when the page has one, else the window's own.
  showFloorPlanWindowHook = [] { showFullScreen(floorPlanFrameForWindow()); };
  // From the menu: random links stay off (the settings dialog's way in is hidden).
  showDemoDataWindowHook = [] { showDemoDataWindow(false); };
  showContactWindowHook = showContactWindow;
  closeToolsWindowsHook = closeToolsWindows;
  showSpecialFunctionsHook = [](int32_t mode) { showSpecialFunctions(mode != 0); };
  showMassRenameHook = showRenameForm;
  showLockingPlanHook = showLockingPlan;
  editKeySystemsHook = editKeySystems;
  settingsWindows.editKeySystems = editKeySystems;
  installSearchAndRecordTools();
}

void installSearchAndRecordTools() {
  // A hit with a holder goes to the key's holder row of that handover.
  showExtendedSearchHook = [](int64_t &id, int64_t &holderId, std::string &documentNumber) {
    const TSeekResultRec hit = runExtendedSearch();
    id = hit.recordId;
    holderId = hit.holderId;
    documentNumber = hit.documentNumber;
    return id != 0;
  };
  showRelationsWindowHook = showRelationsWindow;
  showChangeLogWindow = runChangeLogWindow;
  showChangeLogHook = [] {
    const int64_t id = showChangeLog();
    reloadDBAndRefreshIfChanged();
    if (id != 0) gotoRecord(id, true);
  };
  installLinkedFileDialog();
  showLinkedFilesWindowFor = [](int64_t record, const std::string &guid) {
    showLinkedFilesWindow(vaultraForm.data(), record, guid);
  };
  showLinkedFilesWindowHook = [](int64_t record, const std::string &) {
    showLinkedFilesWindow(vaultraForm.data(), record, std::string());
  };
  addLinkedFileToRecordHook = [](int64_t record) { return addLinkedFileToRecord(record, "", "", false) != 0; };
  showOtherDatabaseLinkWindow = showOtherDatabaseLink;
  showFieldEditorHook = showFieldEditor;
  settingsWindows.showTenantInfoWindow = [] { return int32_t(showTenantInfo() ? 1 : 2); };
}

void closeToolsWindows() {
  closeFloorplanWindows();
  hideDemoDataWindow();
  endDemoTour();
  // Windows that show one database's records: none stays for another.
  if (findForm) findForm->rows.clear();
  forgetSeekTexts();
  for (QWidget *w : {static_cast<QWidget *>(findForm.data()), static_cast<QWidget *>(relationsForm.data()),
                     static_cast<QWidget *>(changeLogForm.data()), static_cast<QWidget *>(dbAdminForm.data()),
                     static_cast<QWidget *>(extraDbLinkForm.data()), static_cast<QWidget *>(mandantForm.data())})
    if (w && w->isVisible()) w->close();
  // The modal tool windows of one login must not stay open for the next.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *dialog = qobject_cast<QDialog *>(w);
    if (!dialog || !dialog->isVisible()) continue;
    if (dynamic_cast<TPlanForm *>(dialog) || dynamic_cast<TSpecialDeleteForm *>(dialog) ||
        dynamic_cast<TKsSelForm *>(dialog) || dynamic_cast<TKsToolForm *>(dialog) ||
        dynamic_cast<TCabinetToolForm *>(dialog) || dynamic_cast<TKeySystemsForm *>(dialog) ||
        dynamic_cast<TRenameForm *>(dialog))
      dialog->reject();
  }
}
