#pragma once
// A content frame drawn like a window inside its content form: a blue title
// bar with a close button and an optional full-screen button, a client area
// for one content frame, and a foot with OK and Cancel. It is moved by
// dragging its title bar and runs its own modal loop, which ends when a
// modal result is set (OK 1, Cancel 2, closed 11).
//
// The modal loop processes messages, so any handler may run inside it,
// including one that destroys the window frame or its form. The loop keeps a
// status cell on its own stack: the destructors write 2 (window frame gone)
// or 3 (form gone) into it, and the loop then returns 11 without touching
// either object again.

#include <functional>

#include "base/UiHooks.h"
#include "shell/ui/ContentFrameUnit.h"

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// applicationTerminating (base/UiHooks.h), set by the main window when the
// program is closing: window frames then refuse to run and running loops end
// with 11.

class TWindowFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TWindowFrame(QWidget *owner = nullptr);
  ~TWindowFrame() override;

  QFrame *FullPanel;
  QWidget *WindowBar;
  QLabel *TitleLabel;
  QPushButton *WindowCloseBtn;
  QPushButton *FullscreenBtn;
  QWidget *FootPanel;
  QDialogButtonBox *ButtonBox;
  QPushButton *OkBtn;
  QPushButton *CancelBtn;
  // The button Escape clicks (the one with the Cancel property): CancelBtn
  // unless a caller makes another one the cancel button.
  QPushButton *escapeButton;

  QRect savedBounds;
  int32_t savedPlacementMode = 0;
  int dragX = 2147483647, dragY = 0;  // dragX 2147483647: no drag
  int *loopStatus = nullptr;           // 1 alive, 2 frame destroyed, 3 form destroyed
  QLabel *footGradient = nullptr;
  int modalResult = 0;
  int32_t overlayId = 0;
  bool keepOverlay = false;
  std::function<void(TWindowFrame *, int, bool &)> OnCloseQuery;
  std::function<void(TWindowFrame *)> OnClose;

  void detachFromHost() override;
  void setContentFrame(TContentFrame *content, bool fit);
  void fitToContent();
  void sizeToContent(int width, int height);
  void setTitle(const std::string &text, uint8_t language);
  std::string title() const;
  void requestClose(int result);
  void closeWindow(int result);
  // Runs the window frame modally; its modal result, 11 when it cannot run
  // or was destroyed meanwhile.
  int showModal(QWidget *focusControl = nullptr);
  void removeOverlay();
  void maximize();
  void restoreSize();
  void setLimitedSize(int width, int height);
  // Escape clicks the cancel button when it is visible and enabled; key 0 then.
  void handleEscapeKey(int &key);
  void addFootGradient();
  QWidget *addPanelBelowTitle();
  QPlainTextEdit *addMemo();

  void FullscreenBtnClick();
  void OkBtnClick() { requestClose(1); }
  void CancelBtnClick() { requestClose(2); }
  void WindowCloseBtnClick() { requestClose(11); }
  void WindowBarDblClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // A centred window stays centred when it grows to its content.
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // A zoom step changes the font: the fixed sizes follow.
  void changeEvent(QEvent *event) override;

 private:
  void applyZoomedSizes();
  QWidget *clientArea_;
  // The content frame was made with this window frame as its owner; any
  // other content frame belongs to its maker and is handed back (without a
  // parent) when the window frame goes.
  bool ownsContent_ = false;
};

// The modal loop for a window frame that may be nullptr (11 then).
int showWindowFrameModal(TWindowFrame *frame, QWidget *focusControl = nullptr);

