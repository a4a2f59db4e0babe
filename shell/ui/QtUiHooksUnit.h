#pragma once
// The Qt side of the core's user-interface hooks (base/UiHooks.h): real
// message boxes and questions, the input box, a text window, the counted
// message pump, and the wait panel with progress and cancel on the main
// window (a panel goes on the modal window in front of the main window, and
// one with a cancel button also on the window that takes the clicks when
// the main window is disabled). While the wait panel is shown the main window's other controls
// are disabled, so a click let through by the pump cannot start a second
// command inside the running one. Without a QApplication every call falls back to the console form,
// so nothing blocks in a window-less run.

#include <QPointer>
#include <string>
#include <vector>

#include "base/UiHooks.h"
#include "shell/ui/WaitPanelUnit.h"

class TWaitPanel;

class TQtUiHooks : public TUiHooks {
 public:
  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                  const std::vector<int> &buttons, int defaultResult) override;
  bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;
  void showText(const std::string &caption, const std::string &text) override;
  void processMessages() override;
  void beginWait(const std::string &text, bool canCancel) override;
  void endWait() override;
  void progress(const std::string &text, long long position, long long maximum) override;
  bool cancelRequested() override;

  // The wait panel shown now, or nullptr.
  TWaitPanel *waitPanel() const { return panel_; }

 private:
  // While a box is shown the wait panels under it (this one's and the main
  // window's) are hidden, and the arrow cursor is on: a message or question
  // never stands before a panel that says the work still runs.
  class TWaitAside {
   public:
    explicit TWaitAside(TQtUiHooks &hooks);
    ~TWaitAside();
    TWaitAside(const TWaitAside &) = delete;
    TWaitAside &operator=(const TWaitAside &) = delete;

   private:
    std::vector<QPointer<TWaitPanel>> hidden_;
    bool cursorSet_ = false;
  };

  void pumpNow();
  void pumpSometimes();

  TConsoleUiHooks console_;
  QPointer<TWaitPanel> panel_;
  QPointer<QWidget> panelParent_;
  TControlList disabled_;  // controls of the panel's window disabled while waiting
  int waitDepth_ = 0;
  long long lastPumpMs_ = 0;
};

// Installs the Qt hooks (made once) and returns them.
TQtUiHooks &installQtUiHooks();
