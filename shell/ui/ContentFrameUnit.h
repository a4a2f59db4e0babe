#pragma once
// The base of every content frame: pages' companions, settings, help,
// message and many smaller frames shown inside one form instead of as
// windows of their own. A content frame places itself in its parent
// (centred, filling it, or not at all), keeps itself inside its parent, and
// can open itself in a window frame.

#include <QFrame>
#include <cstdint>

class QLabel;
class TContentForm;
class TWindowFrame;

class TContentFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TContentFrame(QWidget *owner = nullptr);
  ~TContentFrame() override;

  bool destroying = false;
  // 0 none, 1 centred in the parent, 2 filling the parent (maximised).
  int32_t placementMode = 0;
  // A window frame with this set is freed by its content form the next time
  // a window frame is made there.
  bool freeWhenClosed = false;
  TWindowFrame *hostWindow = nullptr;     // the window frame showing this frame
  TContentFrame *contentFrame = nullptr;  // of a window frame: the frame it shows
  QLabel *gradientImage = nullptr;

  virtual void detachFromHost();
  virtual void placeInOwner();
  // After a language switch, for the texts of an open frame its form
  // translator cannot follow (phrases, texts put together by code).
  virtual void applyLanguage() {}
  void centerInOwner();
  void centerInParent();
  void fillParent();
  // Keeps at least 70 pixels inside the parent to the right and below and
  // the top no more than 10 pixels above it; true when it had to move.
  bool keepInParent(bool apply);
  TContentForm *hostContentForm() const;
  // A hidden window frame holding this frame: mode 2 sizes the window to the
  // frame, mode 3 maximises it. The caller shows and frees it.
  TWindowFrame *openInWindowFrame(TContentForm *form, int mode, bool dim);
  bool setOwnerWindowEnabled(bool enable);
  void addGradientBackground();

 protected:
  // The wheel scrolls the parent one line up or down.
  void wheelEvent(QWheelEvent *event) override;
};
