/*
 * Fills a frame with one memo and lends that frame to a new window for a single modal showing.
 * showText returns once the window has closed and been deleted, so the same object can show
 * another text later.
 */
#include "shell/ui/TextContentFrameUnit.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

TTextContentFrame::TTextContentFrame(QWidget *owner) : TContentFrame(owner) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  LicMemo = new QPlainTextEdit(this);
  LicMemo->setObjectName("LicMemo");
  LicMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LicMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(LicMemo);
  translateForm(this);
}

TTextContentFrame::~TTextContentFrame() { removeFormTranslator(this); }

void TTextContentFrame::setMemoMargins(QPlainTextEdit *memo, int left, int right) {
  if (!memo) return;
  // The format is read first and written back whole, so only the two side margins change.
  QTextFrameFormat f = memo->document()->rootFrame()->frameFormat();
  f.setLeftMargin(left);
  f.setRightMargin(right);
  memo->document()->rootFrame()->setFrameFormat(f);
}

void TTextContentFrame::showText(TContentForm *form, const std::string &title, const std::string &text,
                                 bool readOnly, bool wordWrap) {
  if (!form) return;
  fitZoomToScreenHeight(640);
  TWindowFrame *w = form->newWindowFrame(true);
  if (!w) return;
  w->FootPanel->hide();
  w->setTitle(title, lngGerman);
  w->setContentFrame(this, false);
  zoomFormOrFrame(w, 1);
  setMemoMargins(LicMemo, 12, 12);
  LicMemo->setReadOnly(readOnly);
  LicMemo->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  LicMemo->setPlainText(toQ(text));
  // Centring uses the window's size, so the fit comes first.
  w->fitToContent();
  w->centerInParent();
  // If the window is destroyed while it is modal, the guard turns null and the delete below does
  // nothing instead of freeing it twice.
  QPointer<TWindowFrame> guard(w);
  w->showModal(LicMemo);
  delete guard.data();  // hands this frame back to its maker
}
