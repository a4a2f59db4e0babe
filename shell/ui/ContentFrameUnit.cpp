/*
 * Places a frame inside its parent, keeps it within reach there and hands it to a window frame.
 * placementMode holds the choice that placeInOwner carries out again whenever it is called.
 * hostWindow and contentFrame are the two ends of the link between a window frame and the frame it
 * shows, so the destructor clears the opposite end on both sides.
 */
#include "shell/ui/ContentFrameUnit.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

TContentFrame::TContentFrame(QWidget *owner) : QFrame(owner) {
  markAsFrame(this);
  setObjectName(QString());  // any number of instances of one frame class side by side
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xD0, 0xD0, 0xD0));
  setPalette(p);
  resize(536, 217);
}

TContentFrame::~TContentFrame() {
  // Set before detachFromHost, which passes the flag on to the form.
  destroying = true;
  TContentFrame::detachFromHost();
  if (hostWindow) {
    if (hostWindow->contentFrame == this) hostWindow->contentFrame = nullptr;
    hostWindow = nullptr;
  }
  if (contentFrame) {
    // The other frame may be linked to a different window by now; only a link back to this one is
    // cut.
    if (contentFrame->hostWindow == this) contentFrame->hostWindow = nullptr;
    contentFrame = nullptr;
  }
  removeFormTranslator(this);
}

void TContentFrame::detachFromHost() {
  if (auto *form = qobject_cast<TContentForm *>(parentWidget())) form->detachWindowFrame(this, destroying, 0);
}

void TContentFrame::placeInOwner() {
  if (placementMode == 1) centerInOwner();
  else if (placementMode == 2) fillParent();
}

void TContentFrame::centerInOwner() {
  QWidget *p = parentWidget();
  if (!p) return;
  if (auto *form = qobject_cast<TContentForm *>(p)) {
    form->centerFrame(this);
    return;
  }
  QRect pc = p->contentsRect();
  // A frame larger than its parent starts at the corner: 536 wide in a parent of 400 would give
  // -68, so 0 is used.
  move(std::max(0, (pc.width() - width()) / 2), std::max(0, (pc.height() - height()) / 2));
  zoomEnvironment().storeOriginalBounds(this, true);
}

void TContentFrame::centerInParent() {
  placementMode = 1;
  centerInOwner();
}

void TContentFrame::fillParent() {
  QWidget *p = parentWidget();
  if (!p) return;
  setGeometry(0, 0, p->contentsRect().width(), p->contentsRect().height());
  zoomEnvironment().storeOriginalBounds(this, true);
}

bool TContentFrame::keepInParent(bool apply) {
  QWidget *p = parentWidget();
  if (!p) return false;
  int right = p->contentsRect().width(), bottom = p->contentsRect().height();
  int newTop = y(), newLeft = x();
  bool changed = false;
  if (y() < -10) newTop = 0, changed = true;
  // In a parent 600 high the lowest top allowed is 530.
  if (bottom - 70 < y()) newTop = bottom - 70, changed = true;
  if (right - 70 < x()) newLeft = right - 70, changed = true;
  // A frame 300 wide at left -250 shows only 50 pixels, so it moves to -230 and shows 70.
  if (x() < 0 && 70 - width() > x()) newLeft = 70 - width(), changed = true;
  if (changed && apply) {
    move(newLeft, newTop);
    zoomEnvironment().storeOriginalBounds(this, true);
  }
  return changed;
}

TContentForm *TContentFrame::hostContentForm() const { return qobject_cast<TContentForm *>(parentWidget()); }

TWindowFrame *TContentFrame::openInWindowFrame(TContentForm *form, int mode, bool dim) {
  if (!form) return nullptr;
  TWindowFrame *w = form->newWindowFrame(dim);
  if (!w) return nullptr;
  w->setContentFrame(this, mode == 2);
  if (mode == 3) w->maximize();
  return w;
}

bool TContentFrame::setOwnerWindowEnabled(bool enable) {
  // True means the state really changed, so the caller knows there is something to undo.
  if (!hostWindow || hostWindow->isEnabled() == enable) return false;
  hostWindow->setEnabled(enable);
  return true;
}

void TContentFrame::addGradientBackground() {
  if (gradientImage) return;
  gradientImage = createGradientImage(this, 100, gradientTop, gradientBottom);
}

void TContentFrame::wheelEvent(QWheelEvent *event) {
  // One line up or down in the nearest scrolling parent.
  for (QWidget *p = parentWidget(); p; p = p->parentWidget())
    if (auto *area = qobject_cast<QAbstractScrollArea *>(p)) {
      area->verticalScrollBar()->triggerAction(event->angleDelta().y() > 0 ? QAbstractSlider::SliderSingleStepSub
                                                                            : QAbstractSlider::SliderSingleStepAdd);
      break;
    }
  // Accepted, so that Qt does not pass the event on to the parents and scroll them a second time.
  event->accept();
}
