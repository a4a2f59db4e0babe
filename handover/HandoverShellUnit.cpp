/*
 * Routes the handover code's calls to the installed shell, or to a built-in default object while
 * none is installed, and supplies two fallback messages.
 */
#include "handover/HandoverShellUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/DoneTransfersUnit.h"

namespace {

THandoverShell defaults;
THandoverShell *installed = nullptr;

}  // namespace

void THandoverShell::showTransferBlockedReasons(int64_t id) {
  // Without the shell: the blocking record's name, so the refusal is never silent.
  std::string name;
  // Without a database the name stays empty and only the phrase is shown.
  if (DB) DB->getDisplayText(name, id);
  uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(47) + "\r\r" + name);
}

// Chosen anew at each call, so a reference kept across setHandoverShell still points to the
// earlier shell.
THandoverShell &handoverShell() { return installed ? *installed : defaults; }

// Returns null when the defaults were active; passing the result back restores that state.
THandoverShell *setHandoverShell(THandoverShell *shell) {
  THandoverShell *previous = installed;
  installed = shell;
  return previous;
}

void reportReceiptNotMade(std::unique_ptr<TDoneTransfersList> &done) {
  // The caller's pointer is null from here on.
  done.reset();
  const std::string text =
      translateText("Die Übergabe wurde ausgeführt. Ein Beleg wurde nicht erstellt: der Belegdruck ist nicht "
                    "eingerichtet.",
                    lngGerman)
          .text;
  TStatusMsgList::addStatus(globalStatusList, 1, rOk, "handover", "handover done, no receipt made", "");
  uiHooks().showMessage(TMsgKind::Information, "", text);
}
