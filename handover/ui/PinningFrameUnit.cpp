/*
 * Shows a pinning text as a column of caption and value labels. setPinning is the one way in: it
 * drops the old labels, keeps the carried part of the text aside, makes one grid row for each row
 * that pinningFrameRows gives and then fits the frame's height. The values use the font that
 * pinningFont picks by measuring character widths.
 */
#include "handover/ui/PinningFrameUnit.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <string_view>

#include "base/LngUnit.h"
#include "handover/PinningUnit.h"

bool digitsAndCapitalsShareOneAdvance(const QFont &font) {
  const QFontMetrics metrics(font);
  // The width of '0' is the measure: if it is 9 pixels and 'I' takes 4, the font fails. A font
  // that gives no width at all fails too.
  const int advance = metrics.horizontalAdvance(QChar('0'));
  if (advance <= 0) return false;
  for (const char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    if (metrics.horizontalAdvance(QChar(c)) != advance) return false;
  return true;
}

QFont pinningFont(int pointSize) {
  // The desktop's fixed font first. Whether the toolkit calls a font fixed
  // pitch depends on how fontconfig marks it (some monospaced fonts are not
  // marked), so the advances themselves decide, and well-known monospaced
  // families stand in when the first choice fails them.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(pointSize);
  if (digitsAndCapitalsShareOneAdvance(font)) return font;
  for (const char *family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono", "Nimbus Mono PS",
                             "FreeMono", "Courier New"}) {
    // Qt silently puts another font in place of a family that is not installed, so the resolved
    // family name must match before the candidate counts.
    QFont candidate(QString::fromLatin1(family), pointSize);
    candidate.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(candidate).family().compare(QString::fromLatin1(family), Qt::CaseInsensitive) == 0 &&
        digitsAndCapitalsShareOneAdvance(candidate))
      return candidate;
  }
  // No family passed: the desktop's font is used although its columns may not line up.
  return font;
}

TPinningFrame::TPinningFrame(QWidget *parent) : QFrame(parent) {
  setObjectName("PinningFrame");
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(4, 4, 4, 4);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(0);
  grid_->setColumnStretch(1, 1);
  setPinning(0, "");
}

void TPinningFrame::clearRows() {
  // Deleting a label also takes it out of the grid and the frame; the vectors must be emptied with
  // it, or they would keep dangling pointers.
  for (QLabel *label : captions) delete label;
  for (QLabel *label : values) delete label;
  captions.clear();
  values.clear();
}

void TPinningFrame::setPinning(int64_t cylinder, const std::string &text) {
  clearRows();
  cylinder_ = cylinder;
  carried_ = splitPinningText(text).carried;
  for (const TPinningRow &row : pinningFrameRows(text)) {
    auto *caption = new QLabel(QString::fromStdString(translateText(row.caption, lngGerman).text), this);
    caption->setObjectName(QString("PinCaption%1").arg(captions.size()));
    caption->setMinimumWidth(92);
    auto *value = new QLabel(QString::fromStdString(row.value), this);
    value->setObjectName(QString("PinValue%1").arg(values.size()));
    value->setFont(pinningFont(11));
    value->setTextFormat(Qt::PlainText);
    // Read before the push below, so the first row is 0.
    const int r = static_cast<int>(captions.size());
    grid_->addWidget(caption, r, 0);
    grid_->addWidget(value, r, 1);
    // Made while the frame may already be shown: shown explicitly.
    caption->show();
    value->show();
    captions.push_back(caption);
    values.push_back(value);
  }
  finishRows();
}

void TPinningFrame::finishRows() {
  const int old = height();
  // The new height must come from the present rows, not from a cached hint. The callback runs only
  // when the height really differs, and it may be unset.
  grid_->invalidate();
  setFixedHeight(grid_->sizeHint().height());
  if (height() != old && onHeightChanged) onHeightChanged();
}
