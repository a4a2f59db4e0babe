/*
 * Lays out running text as plain labels, one for each piece of text that fits on a line. setArea
 * has to come first, because it sets the parent, the start position and the line height that
 * everything else reads. addText then takes pieces from takeWordsThatFit and hands them to
 * addWordLabel, which places a label at x, y and moves x on. The link and right-align calls act on
 * the label added last, so they must follow its text directly.
 */
#include "shell/ui/WordWrapUnit.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <algorithm>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

// The first word is taken without measuring, so a word wider than the line still uses up text and
// the caller's loop ends. The blank at the break is dropped, and so is one at the very end: "ab "
// gives "ab" and leaves nothing.
std::string takeWordsThatFit(std::string &text, const QFontMetrics &metrics, int maxWidth) {
  size_t blank = text.find(' ');
  std::string chunk = blank == std::string::npos ? text : text.substr(0, blank);
  text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  while (!text.empty()) {
    size_t next = text.find(' ');
    std::string word = next == std::string::npos ? text : text.substr(0, next);
    std::string candidate = chunk + " " + word;
    if (metrics.horizontalAdvance(toQ(candidate)) > maxWidth) break;
    chunk = candidate;
    text = next == std::string::npos ? std::string() : text.substr(next + 1);
  }
  return chunk;
}

QFontMetrics TTextArea::metrics() const { return QFontMetrics(parent ? parent->font() : QFont()); }

int TTextArea::textWidth(const std::string &text) const { return metrics().horizontalAdvance(toQ(text)); }

void TTextArea::setArea(QWidget *p, int32_t l, int32_t t, int32_t w) {
  parent = p;
  left = l;
  top = t;
  width = w;
  x = l;
  y = t;
  maxX = 0;
  // The quote mark reaches high and the comma low, so their joint box gives the drawn height of a
  // line. A quarter is added as spacing: 13 gives 13 + 3 = 16.
  textHeight = metrics().boundingRect(QStringLiteral("\",")).height();
  if (textHeight <= 0) textHeight = metrics().height();
  lineHeight = textHeight + textHeight / 4;
}

void TTextArea::addText(const std::string &textIn) {
  std::string text = textIn;
  for (;;) {
    // Only the rest of the current line is offered, so text added after an earlier label goes on
    // beside it. With width 200 and x 50 past left, the first piece gets 150 and later ones 200.
    std::string chunk = takeWordsThatFit(text, metrics(), width - (x - left));
    if (!chunk.empty()) addWordLabel(chunk, false);
    if (text.empty()) break;
    x = left;
    y += lineHeight;
  }
}

void TTextArea::addTextOnNewLine(const std::string &text) {
  newLine();
  addText(text);
}

void TTextArea::addLines(const std::string &text) {
  if (text.empty()) return;
  // "\r\n" stands first in the pattern, so a Windows line end counts as one break and not two. An
  // empty line adds no label but still moves y down.
  QStringList lines = toQ(text).split(QRegularExpression("\r\n|\r|\n"));
  for (int i = 0; i < lines.size(); ++i) {
    if (i == 0) addText(fromQ(lines[i]));
    else addTextOnNewLine(fromQ(lines[i]));
  }
}

void TTextArea::addWordLabel(const std::string &text, bool wrapIfNeeded) {
  if (text.empty() || !parent) return;
  int w = textWidth(text);
  if (wrapIfNeeded && x + w - left > width) newLine();
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // "&" and markup shown as they are
  label->setText(toQ(text));
  label->setContentsMargins(0, 0, 0, 0);
  label->setIndent(0);
  label->setMargin(0);
  // The label as wide as its text's drawn extent, which may reach a pixel
  // past the advance the line goes on with.
  label->setGeometry(x, y, std::max(w + 1, label->sizeHint().width()), std::max(lineHeight, label->sizeHint().height()));
  label->show();
  labels.emplace_back(label);
  lastLabel = label;
  // The position advances by the measured text width, not by the wider label, so following text
  // joins without a gap.
  x += w;
  lastLabelWidth = w;
  maxX = std::max(maxX, x);
}

void TTextArea::newLine() {
  x = left;
  y += lineHeight;
}
void TTextArea::newParagraph() {
  x = left;
  y += 2 * lineHeight;
}
void TTextArea::newHalfLine() {
  x = left;
  y += lineHeight / 2;
}
void TTextArea::addSpace() { addSpaces(1); }
void TTextArea::addSpaces(int n) {
  if (spaceWidth == 0) spaceWidth = metrics().horizontalAdvance(' ');
  x += n * spaceWidth;
}

void TTextArea::alignLastLabelRight(int margin) {
  if (lastLabel) lastLabel->move(width - lastLabelWidth - margin, lastLabel->y());
}

namespace {
class TLabelClick : public QObject {
 public:
  // The label is the parent of this filter, so the filter is deleted with it and needs no other
  // owner.
  TLabelClick(QLabel *label, std::function<void()> f) : QObject(label), f_(std::move(f)) {
    label->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      if (f_) f_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> f_;
};
}  // namespace

void TTextArea::makeLastLabelLink(std::function<void()> onClick) {
  if (!lastLabel) return;
  QPalette p = lastLabel->palette();
  p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
  lastLabel->setPalette(p);
  lastLabel->setCursor(Qt::PointingHandCursor);
  new TLabelClick(lastLabel, std::move(onClick));
}

void TTextArea::clear() {
  if (labels.empty()) return;
  maxX = 0;
  y = top;
  x = left;
  for (QPointer<QLabel> &l : labels)
    if (l) {
      forgetControl(l);
      delete l.data();
    }
  labels.clear();
  lastLabel = nullptr;
}
