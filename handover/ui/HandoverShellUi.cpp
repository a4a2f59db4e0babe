/*
 * Answers the handover logic's requests for program services by forwarding them to the shell's
 * functions, its main window and its pages, and registers the handover windows.
 * installHandoverWindows hands one adapter object to setHandoverShell, enters the page makers in
 * pageFactories and installs the dialogs and hooks. Where a method works on a page through its
 * pointer, it tests the pointer first, so a request without that page does nothing.
 */
#include "handover/ui/HandoverShellUi.h"

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ui/BasketWinUnit.h"
#include "handover/ui/FrameHistoryUnitUi.h"
#include "handover/ui/FrameLimitsUnitUi.h"
#include "handover/ui/FrameTransferUnitUi.h"
#include "handover/ui/BarcodeFormUnitUi.h"
#include "handover/ui/FristEdUnitUi.h"
#include "handover/ui/IventurFormUnitUi.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "handover/ui/StampedKeysFrameUnitUi.h"
#include "shell/DemoTourUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/Unit1.h"

namespace {

// Many methods bear the name of the global function they call. The leading :: is needed there:
// without it warnIfBusy, for one, would call itself without end.
class TShellForHandover : public THandoverShell {
 public:
  bool warnIfBusy() override { return ::warnIfBusy(); }
  bool mayBeginHandover() override {
    // The keys and persons of a handover begun among the tour's demo records
    // go with the tour: ended or not, this handover does not begin.
    if (DB && DB->holdsGeneratedDemoData()) {
      // The result is dropped on purpose of the rule above: whatever the answer is, the handover
      // is refused.
      mayBeginRecordInput(0);
      return false;
    }
    return true;
  }
  bool warnIfInputActive() override { return ::warnIfInputActive(); }
  bool checkReadyForCommand() override { return ::checkReadyForCommand(); }
  void reloadDBAndRefreshIfChanged() override { ::reloadDBAndRefreshIfChanged(); }
  int64_t currentRecordIdOfClass(uint8_t recordClass) override { return ::currentRecordIdOfClass(recordClass); }
  bool keysPageEditing() override { return FrameKeys && FrameKeys->isEditing(); }
  void showKeysPage(bool) override { showPage(tabKeys, true); }
  void showTransferPage() override { showPage(tabTransfer, true); }
  // While the keys page is being edited the request is dropped, so the record in work is not
  // replaced under the user's hands.
  void showKeyOnKeysPage(int64_t key) override {
    if (FrameKeys && !FrameKeys->isEditing()) FrameKeys->selectAndShowKey(key);
  }
  void gotoRecord(int64_t id) override { ::gotoRecord(id, true); }
  void showPreviousPage() override {
    // The keys page is the fallback when the shell reports that it could not go back from the
    // handover page.
    if (!::showPreviousPage(tabTransfer)) showPage(tabKeys, true);
  }
  void showOneTimeHandoverHint() override { ::showOneTimeHandoverHint(); }
  bool checkNameText(const std::string &text, const std::string &fieldName) override {
    return ::checkNameText(text, fieldName);
  }
  void clearJournalIfShowing(int64_t id1, int64_t id2) override {
    // The cast gives nullptr for an unset page as well as for one of another type; both are passed
    // over.
    if (auto *page = dynamic_cast<TFrameHistory *>(FrameHistory)) page->clearIfShowing(id1, id2);
  }
  void refreshAfterTransfer() override { ::refreshAfterTransfer(); }
  void refreshAllPages(bool withDeadlines) override { ::refreshAllPages(withDeadlines); }
  void refillDeadlines() override {
    if (FrameLimits) FrameLimits->fillLimitsGrid();
  }
  void warnLowKeyStock(const TItemList *keys) override {
    if (minStockWarning) ::warnLowKeyStock(keys);
  }
  void showTransferBlockedReasons(int64_t id) override { ::showTransferBlockedReasons(id); }
  std::string chooseExportFile(const std::string &defaultName) override {
    return shellWindow().chooseExportFile(defaultName);
  }
  std::string chooseOpenFile(const std::string &title, const std::string &filter,
                             const std::string &startFile) override {
    return shellWindow().chooseOpenFile(title, filter, startFile);
  }
  bool openDocument(const std::string &file) override { return shellWindow().openDocument(file); }
  void showWaitPanel(const std::string &text) override { shellWindow().showMainWaitPanel(text); }
  void hideWaitPanel() override { shellWindow().hideMainWaitPanel(); }
};

}  // namespace

void installHandoverWindows() {
  // Static because its address is handed on and has to stay valid after this function has
  // returned.
  static TShellForHandover shell;
  setHandoverShell(&shell);
  pageFactories[tabTransfer] = createFrameTransfer;
  pageFactories[tabDeadlines] = createFrameLimits;
  pageFactories[tabHistory] = createFrameHistory;
  installFristEdDialog();
  installIventurDialog();
  installBarcodeWindow();
  installKeyBoxWindow();
  installBasketServices();
  showStampedKeysHook = showStampedKeys;
}
