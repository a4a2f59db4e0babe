/*
 * Manages the window frames that live inside a content form and the faded snapshot that can lie
 * behind them. windowFrames lists the frames made here, while frameStack holds the pushed ones
 * with the topmost last. newWindowFrame(true) makes the overlay, which hides the form's controls
 * until it is deleted. Closing frames or handling messages can run code that changes these lists
 * or deletes the form, so loops work on copies or check again.
 */
#include "shell/ui/ContentFormUnit.h"

#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFrameUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

// Raised before use, so the first id is 1 and 0 can mean "no overlay".
static int32_t overlayCounter = 0;

// --- Overlay -----------------------------------------------------------------

TUnsharpImage::TUnsharpImage(QWidget *owner) : QLabel(owner) {
  overlayId = ++overlayCounter;
  setObjectName("overlay");
  hide();
}

// Deleting the overlay is thus enough to bring back the controls and menu items.
TUnsharpImage::~TUnsharpImage() { restoreForm(); }

static QMenuBar *menuBarOf(QWidget *form) {
  QWidget *w = form->window();
  return w->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
}

bool TUnsharpImage::captureForm() {
  auto *form = qobject_cast<TContentForm *>(parentWidget());
  if (!form) return false;
  // The order matters: the overlay hides so it is not in its own picture, and the form is drawn
  // before its controls are hidden below.
  hide();
  QImage bitmap;
  form->drawToBitmap(&bitmap);
  fadeBitmap(&bitmap);
  setPixmap(QPixmap::fromImage(bitmap));
  shown = true;
  disableMenuItems(menuBarOf(form), disabledMenuItems);
  for (QObject *o : form->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    // Controls that are already invisible are not recorded, otherwise restoreForm would show them.
    // Separate windows stay as they are.
    if (!w || w == this || w->isWindow() || !w->isVisible()) continue;
    if (std::find(hiddenControls.begin(), hiddenControls.end(), w) != hiddenControls.end()) continue;
    w->hide();
    hiddenControls.emplace_back(w);
  }
  setGeometry(0, 0, form->contentsRect().width(), form->contentsRect().height());
  show();
  return true;
}

void TUnsharpImage::restoreForm() {
  enableMenuItems(disabledMenuItems);
  QWidget *form = parentWidget();
  for (QPointer<QWidget> &w : hiddenControls)
    if (w && form && w->parentWidget() == form) w->show();
  hiddenControls.clear();
}

void TUnsharpImage::updateVisibility() {
  if (!shown || !parentWidget()) return;
  QRect pc = parentWidget()->contentsRect();
  // The overlay keeps its size from the capture. For 800 x 600 it shows up to 809 x 609; at 810
  // wide or 610 high the form has outgrown the picture and it hides.
  setVisible(pc.width() < width() + 10 && pc.height() < height() + 10);
}

// --- Content form ------------------------------------------------------------

TContentForm::TContentForm(QWidget *parent) : QWidget(parent) {
  setWindowTitle("ContentForm");
  resize(800, 600);
}

TContentForm::~TContentForm() {
  // Set first, so code run by the closing frames gets nullptr from newWindowFrame.
  destroying = true;
  closeAllWindowFrames();
  // Loops still running on frames of this form end with 11 and touch nothing.
  for (TWindowFrame *w : frameStack)
    if (w->loopStatus) *w->loopStatus = 3;
  frameStack.clear();
  windowFrames.clear();
  delete overlay;
  overlay = nullptr;
  removeFormTranslator(this);
}

bool TContentForm::drawToBitmap(QImage *bitmap) { return paintFormClientToBitmap(this, bitmap); }

TWindowFrame *TContentForm::newWindowFrame(bool dim) {
  if (destroying) return nullptr;
  releaseClosedWindowFrames();
  int32_t id = 0;
  if (dim) {
    id = ensureOverlay();
    QPointer<TContentForm> self(this);
    processMessagesCounted();  // lets the faded snapshot paint
    // Handling messages may have deleted the form. self is tested first because destroying could
    // not be read then. Callers must expect nullptr.
    if (!self || destroying) return nullptr;
  }
  auto *w = new TWindowFrame(this);
  w->hide();
  w->overlayId = id;
  if (std::find(windowFrames.begin(), windowFrames.end(), w) == windowFrames.end()) windowFrames.push_back(w);
  return w;
}

void TContentForm::pushWindowFrame(TWindowFrame *frame) {
  if (!frame) return;
  // Keeps one entry per frame: pushing A onto A, B, C gives B, C, A.
  popWindowFrame(frame);
  frameStack.push_back(frame);
}

void TContentForm::popWindowFrame(TWindowFrame *frame) {
  frameStack.erase(std::remove(frameStack.begin(), frameStack.end(), frame), frameStack.end());
}

TWindowFrame *TContentForm::topWindowFrame() const { return frameStack.empty() ? nullptr : frameStack.back(); }

bool TContentForm::closeAllWindowFrames() {
  std::vector<TWindowFrame *> copy = frameStack;
  for (auto it = copy.rbegin(); it != copy.rend(); ++it)
    if (std::find(frameStack.begin(), frameStack.end(), *it) != frameStack.end()) (*it)->closeWindow(11);
  return true;
}

void TContentForm::applyLanguageToWindowFrames() {
  std::vector<TWindowFrame *> copy = frameStack;
  for (TWindowFrame *w : copy)
    if (std::find(frameStack.begin(), frameStack.end(), w) != frameStack.end() && w->contentFrame)
      w->contentFrame->applyLanguage();
}

void TContentForm::releaseClosedWindowFrames() {
  for (size_t i = windowFrames.size(); i-- > 0;) {
    // Deleting a frame may remove more entries than its own, so the index is checked against the
    // present size.
    if (i >= windowFrames.size()) continue;
    TWindowFrame *w = windowFrames[i];
    if (w->freeWhenClosed) {
      windowFrames.erase(windowFrames.begin() + static_cast<std::ptrdiff_t>(i));
      delete w;
    }
  }
}

void TContentForm::detachWindowFrame(TContentFrame *frame, bool isDestroying, int32_t id) {
  auto *w = qobject_cast<TWindowFrame *>(frame);
  if (!w) return;
  popWindowFrame(w);
  auto it = std::find(windowFrames.begin(), windowFrames.end(), w);
  if (it == windowFrames.end()) return;
  // A frame that is merely closed stays listed, so releaseClosedWindowFrames can delete it later.
  if (isDestroying) windowFrames.erase(it);
  if (id != 0 && overlay && overlay->overlayId == id) removeOverlayById(id);
}

int32_t TContentForm::ensureOverlay() {
  // One overlay serves all dimmed frames; later ones share its id and no new snapshot is taken.
  if (overlay) return overlay->overlayId;
  overlay = new TUnsharpImage(this);
  overlay->captureForm();
  return overlay->overlayId;
}

int32_t TContentForm::overlayIdOf() const { return overlay ? overlay->overlayId : 0; }

void TContentForm::removeOverlayById(int32_t &id) {
  if (!overlay || overlay->overlayId != id) return;
  TUnsharpImage *o = overlay;
  // Cleared before the delete, so code run while the controls reappear finds no overlay. id must
  // not refer to the overlay's own overlayId, as it is written after the delete.
  overlay = nullptr;
  delete o;  // restores the form
  id = 0;
}

void TContentForm::centerFrame(QWidget *frame) {
  if (!frame) return;
  QRect pc = contentsRect();
  // In a form 800 wide a frame of 300 goes to x = 250; one of 900 would get -50 and is held at 0,
  // so its top left corner stays in view.
  frame->move(std::max(0, (pc.width() - frame->width()) / 2), std::max(0, (pc.height() - frame->height()) / 2));
  zoomEnvironment().storeOriginalBounds(frame, true);
}

void TContentForm::zoomResized() {
  if (overlay) overlay->updateVisibility();
  for (QObject *o : children())
    if (auto *f = qobject_cast<TContentFrame *>(o)) f->placeInOwner();
}

void TContentForm::resizeEvent(QResizeEvent *event) {
  // The base class goes first; zoomResized then checks the overlay against the new size and lets
  // each child frame place itself.
  QWidget::resizeEvent(event);
  zoomResized();
}
