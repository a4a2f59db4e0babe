#pragma once
// A form that hosts content frames and window frames, keeps the stack of
// window frames open on it, and can lay a faded snapshot of itself under a
// window frame (the dimming overlay). The main window is one.
//
// Window frames opened on top of each other share one overlay; it is freed
// when the first window frame made with it closes (unless that frame keeps
// it), which restores the hidden controls and the disabled menu items.

#include <QLabel>
#include <QPointer>
#include <cstdint>
#include <vector>

class QAction;
class QImage;
class TContentFrame;
class TWindowFrame;

// The dimming overlay: a faded picture of the form laid over it while the
// form's own controls are hidden and its menu is disabled.
class TUnsharpImage : public QLabel {
  Q_OBJECT
 public:
  explicit TUnsharpImage(QWidget *owner);
  ~TUnsharpImage() override;

  bool shown = false;
  int32_t overlayId = 0;
  std::vector<QPointer<QAction>> disabledMenuItems;
  std::vector<QPointer<QWidget>> hiddenControls;

  bool captureForm();
  void restoreForm();
  // Visible only while the form is less than 10 pixels larger than the
  // snapshot in both directions.
  void updateVisibility();
};

class TContentForm : public QWidget {
  Q_OBJECT
 public:
  explicit TContentForm(QWidget *parent = nullptr);
  ~TContentForm() override;

  bool destroying = false;
  std::vector<TWindowFrame *> windowFrames;  // made here by newWindowFrame (not owned)
  std::vector<TWindowFrame *> frameStack;    // shown now, the top one last
  TUnsharpImage *overlay = nullptr;

  // Paints the client area into the bitmap; the main window may override it.
  virtual bool drawToBitmap(QImage *bitmap);

  // A new hidden window frame on this form, with the overlay when dim;
  // nullptr while the form is being destroyed.
  TWindowFrame *newWindowFrame(bool dim);
  void pushWindowFrame(TWindowFrame *frame);
  void popWindowFrame(TWindowFrame *frame);
  TWindowFrame *topWindowFrame() const;
  bool closeAllWindowFrames();
  // The frames the open window frames show follow a language switch.
  void applyLanguageToWindowFrames();
  void releaseClosedWindowFrames();
  void detachWindowFrame(TContentFrame *frame, bool destroying, int32_t overlayId);
  int32_t ensureOverlay();
  int32_t overlayIdOf() const;
  void removeOverlayById(int32_t &id);
  void centerFrame(QWidget *frame);

  // FormResize: the overlay's visibility, then every content frame's placement.
  Q_INVOKABLE void zoomResized();

 protected:
  void resizeEvent(QResizeEvent *event) override;
};
