/*
 * Builds message and question windows on a content form and runs them modally. createMsgDlgWindow
 * puts a text frame into a new window frame, zooms it and centres it; the two public calls then
 * set title and buttons, and runAndFree shows the window and deletes it.
 */
#include "shell/ui/MsgDlgFrameUnit.h"

#include <QLabel>
#include <QPushButton>

#include "base/LngUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/WordWrapUnit.h"
#include "shell/ui/ZoomUnit.h"

TMsgDlgFrame::TMsgDlgFrame(QWidget *owner) : TContentFrame(owner) {
  resize(500, height());
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  translateForm(this);
}

// Defined here, where TTextArea is a complete type, as the header only declares it and unique_ptr
// needs the full type to delete it.
TMsgDlgFrame::~TMsgDlgFrame() { textArea.reset(); }

void TMsgDlgFrame::setText(const std::string &text) {
  if (!textArea) {
    textArea = std::make_unique<TTextArea>();
    textArea->setArea(this, 40, 20, 400);
  }
  textArea->clear();
  textArea->addLines(text);
  resize(textArea->maxX + 40, textArea->y + textArea->lineHeight + 20);
  updateGeometry();
}

QSize TMsgDlgFrame::minimumSizeHint() const {
  QRect reach;
  if (textArea)
    for (const QPointer<QLabel> &label : textArea->labels)
      if (label) reach = reach.united(label->geometry());
  if (reach.isEmpty()) return TContentFrame::minimumSizeHint();
  // QRect::right() is x + width - 1, hence the + 1: a label at 40 that is 300 wide gives 339 + 1 +
  // 40 = 380.
  return {reach.right() + 1 + 40, reach.bottom() + 1 + 20};
}

QSize TMsgDlgFrame::sizeHint() const { return minimumSizeHint(); }

TWindowFrame *createMsgDlgWindow(TContentForm *form, const std::string &text) {
  if (!form) return nullptr;
  TWindowFrame *w = form->newWindowFrame(true);
  if (!w) return nullptr;
  auto *frame = new TMsgDlgFrame(w);
  frame->setObjectName("MsgDlgFrame");
  frame->gradientImage = createGradientImage(frame, 100, gradientTop, gradientBottom);
  frame->setText(text);
  w->setContentFrame(frame, true);
  zoomFormOrFrame(w, 1);
  // The zoom may have grown the text's labels.
  frame->updateGeometry();
  // Centring comes after the zoom, which can change the size.
  w->centerInParent();
  return w;
}

static int runAndFree(TWindowFrame *w) {
  // The window may be destroyed while its modal loop runs; the guard is then null and the delete
  // does nothing.
  QPointer<TWindowFrame> guard(w);
  int result = w->showModal();
  delete guard.data();
  return result;
}

void showInfoInWindowFrame(TContentForm *form, const std::string &text) {
  TWindowFrame *w = createMsgDlgWindow(form, text);
  if (!w) return;
  w->setTitle("Info", lngGerman);
  w->CancelBtn->hide();
  w->addFootGradient();
  // Enter and Escape both close with OK.
  w->OkBtn->setDefault(true);
  w->escapeButton = w->OkBtn;
  runAndFree(w);
}

int askInWindowFrame(TContentForm *form, const std::string &text) {
  TWindowFrame *w = createMsgDlgWindow(form, text);
  if (!w) return 11;
  w->setTitle("Bestätigung", lngGerman);
  w->addFootGradient();
  return runAndFree(w);
}
