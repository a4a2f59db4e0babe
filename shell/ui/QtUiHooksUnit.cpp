#include "shell/ui/QtUiHooksUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/TextContentFrameUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"

TQtUiHooks::TWaitAside::TWaitAside(TQtUiHooks &hooks) {
  TWaitPanel *main = nullptr;
  if (auto *shell = dynamic_cast<TQtShellWindow *>(&shellWindow())) main = shell->mainWaitPanel();
  for (TWaitPanel *panel : {hooks.panel_.data(), main}) {
    if (!panel || !panel->isVisible()) continue;
    panel->hide();
    hidden_.emplace_back(panel);
  }
  // Nor does the wait cursor stay on the box.
  cursorSet_ = QApplication::overrideCursor() != nullptr;
  if (cursorSet_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TQtUiHooks::TWaitAside::~TWaitAside() {
  if (cursorSet_) QApplication::restoreOverrideCursor();
  // Work that goes on after the box shows its panel again.
  for (const QPointer<TWaitPanel> &panel : hidden_)
    if (panel) panel->show();
}

void TQtUiHooks::showMessage(TMsgKind kind, const std::string &caption, const std::string &text) {
  if (!haveWindows()) return console_.showMessage(kind, caption, text);
  TWaitAside aside(*this);
  QMessageBox box(appMainWindow.data());
  prepareMsgBox(&box, kind, caption, text);
  box.addButton(QMessageBox::Ok)->setObjectName("OkBtn");
  translateMsgDlg(&box);
  if (!caption.empty()) box.setWindowTitle(toQ(caption));
  TFocusReturn keepFocus;
  box.exec();
}

int TQtUiHooks::askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                            const std::vector<int> &buttons, int defaultResult) {
  if (!haveWindows()) return console_.askQuestion(kind, caption, text, buttons, defaultResult);
  TWaitAside aside(*this);
  QMessageBox box(appMainWindow.data());
  prepareMsgBox(&box, kind, caption, text);
  struct TMap {
    int result;
    QMessageBox::StandardButton button;
    const char *name;
  };
  static const TMap map[] = {{mrOk, QMessageBox::Ok, "OkBtn"},          {mrCancel, QMessageBox::Cancel, "CancelBtn"},
                             {mrAbort, QMessageBox::Abort, "AbortBtn"},  {mrRetry, QMessageBox::Retry, "RetryBtn"},
                             {mrIgnore, QMessageBox::Ignore, "IgnoreBtn"}, {mrYes, QMessageBox::Yes, "YesBtn"},
                             {mrNo, QMessageBox::No, "NoBtn"},           {mrNoToAll, QMessageBox::NoToAll, "NoToAllBtn"},
                             {mrYesToAll, QMessageBox::YesToAll, "YesToAllBtn"}, {mrClose, QMessageBox::Close, "CloseBtn"}};
  std::vector<std::pair<QAbstractButton *, int>> made;
  for (int r : buttons) {
    QAbstractButton *b = nullptr;
    for (const TMap &m : map)
      if (m.result == r) {
        b = box.addButton(m.button);
        b->setObjectName(m.name);
      }
    if (!b && r == mrAll) {
      b = box.addButton(toQ(getBitBtnKindCaption(10)), QMessageBox::AcceptRole);
      b->setObjectName("AllBtn");
    }
    if (b) {
      made.emplace_back(b, r);
      if (r == defaultResult) box.setDefaultButton(qobject_cast<QPushButton *>(b));
    }
  }
  if (made.empty()) made.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  translateMsgDlg(&box);
  if (!caption.empty()) box.setWindowTitle(toQ(caption));
  TFocusReturn keepFocus;
  box.exec();
  for (auto &[b, r] : made)
    if (b == box.clickedButton()) return r;
  return mrClose;
}

bool TQtUiHooks::inputQuery(const std::string &caption, const std::string &prompt, std::string &value) {
  if (!haveWindows()) return console_.inputQuery(caption, prompt, value);
  TWaitAside aside(*this);
  QDialog dialog(appMainWindow.data());
  dialog.setObjectName("InputQuery");
  dialog.setWindowTitle(toQ(caption));
  auto *layout = new QVBoxLayout(&dialog);
  auto *label = new QLabel(toQ(prompt), &dialog);
  label->setObjectName("Prompt");
  label->setTextFormat(Qt::PlainText);
  auto *edit = new QLineEdit(toQ(value), &dialog);
  edit->setObjectName("Edit");
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  box->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(box);
  translateMsgDlg(&dialog);
  dialog.setWindowTitle(toQ(caption));
  TFocusReturn keepFocus;
  if (dialog.exec() != QDialog::Accepted) return false;
  value = fromQ(edit->text());
  return true;
}

void TQtUiHooks::showText(const std::string &caption, const std::string &text) {
  if (!haveWindows()) return console_.showText(caption, text);
  if (auto *form = qobject_cast<TContentForm *>(appMainWindow.data())) {
    auto *frame = new TTextContentFrame;
    frame->showText(form, caption, text, true, true);
    delete frame;
    return;
  }
  QDialog dialog(appMainWindow.data());
  dialog.setObjectName("TextDlg");
  dialog.setWindowTitle(toQ(caption));
  auto *layout = new QVBoxLayout(&dialog);
  auto *memo = new QPlainTextEdit(&dialog);
  memo->setObjectName("LicMemo");
  memo->setReadOnly(true);
  memo->setPlainText(toQ(text));
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  box->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(memo);
  layout->addWidget(box);
  dialog.resize(640, 480);
  dialog.exec();
}

void TQtUiHooks::pumpNow() {
  lastPumpMs_ = QDateTime::currentMSecsSinceEpoch();
  processMessagesCounted();
}

// Long work reports often; the window is kept alive about every 50 ms.
void TQtUiHooks::pumpSometimes() {
  if (QDateTime::currentMSecsSinceEpoch() - lastPumpMs_ >= 50) pumpNow();
}

void TQtUiHooks::processMessages() {
  if (haveWindows()) pumpNow();
}

// The modal window standing in front of the main window, or nullptr.
static QWidget *modalWindowInFront(QWidget *mainWindow) {
  QWidget *modal = QApplication::activeModalWidget();
  return modal && modal != mainWindow ? modal : nullptr;
}

// A cancel button must be where a click reaches it: not on a main window
// that a modal window (such as the special functions) blocks, nor on one
// that the running window has disabled (such as the demo data window);
// there it goes on the window the person works in.
static QWidget *windowTakingClicks(QWidget *mainWindow) {
  if (QWidget *modal = modalWindowInFront(mainWindow)) return modal;
  if (mainWindow && !mainWindow->isEnabled()) {
    QWidget *active = QApplication::activeWindow();
    if (active && active != mainWindow && active->isEnabled()) return active;
  }
  return mainWindow;
}

void TQtUiHooks::beginWait(const std::string &text, bool canCancel) {
  ++waitDepth_;
  if (!haveWindows()) return;
  if (panel_) {
    if (!text.empty()) panel_->setMessage(text);
    if (canCancel) panel_->addCancelButton(translateText(getBitBtnKindCaption(2), lngGerman).text);
    return;
  }
  QWidget *parent = appMainWindow.data();
  if (canCancel) {
    parent = windowTakingClicks(parent);
  } else if (QWidget *modal = modalWindowInFront(parent)) {
    // Centred on the main window, the panel and its bar would lie under the
    // modal window the work was started from (such as the database export
    // window): it goes on that window.
    parent = modal;
  }
  if (!parent) return;
  panelParent_ = parent;
  disableEnabledControls(parent, disabled_);
  panel_ = showWaitPanel(parent, text, canCancel ? translateText(getBitBtnKindCaption(2), lngGerman).text : "");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  pumpNow();
}

void TQtUiHooks::endWait() {
  if (waitDepth_ > 0) --waitDepth_;
  if (waitDepth_ > 0 || !panel_) return;
  delete panel_.data();
  if (panelParent_) reenableControls(panelParent_, disabled_, true);
  disabled_.clear();
  QApplication::restoreOverrideCursor();
}

void TQtUiHooks::progress(const std::string &text, long long position, long long maximum) {
  if (!haveWindows()) return;
  // Without a panel of its own the main window's wait panel, which covers
  // printing and exporting, shows the progress of that work.
  TWaitPanel *panel = panel_;
  if (!panel)
    if (auto *shell = dynamic_cast<TQtShellWindow *>(&shellWindow())) panel = shell->mainWaitPanel();
  if (!panel) return;
  if (!text.empty()) panel->setMessage(text);
  // The bar counts in 32 bits: large counts are scaled down together.
  while (maximum > INT_MAX) {
    maximum /= 1024;
    position /= 1024;
  }
  panel->setProgressMax(static_cast<int32_t>(maximum));
  panel->setProgressPosition(static_cast<int32_t>(std::max(0LL, std::min(position, maximum))));
  pumpSometimes();
}

bool TQtUiHooks::cancelRequested() {
  if (!haveWindows() || !panel_) return false;
  pumpSometimes();  // lets the click on the cancel button through
  return panel_ && panel_->cancelled;
}

TQtUiHooks &installQtUiHooks() {
  static TQtUiHooks *hooks = new TQtUiHooks;
  setUiHooks(hooks);
  return *hooks;
}
