/*
 * Builds a pane of search box, two filter rows and table grid, and paints the grid's cells with a
 * delegate of its own. A change in the search text or a filter calls fillGrid(). The overrides
 * near the end then serve such a fill: one reports the filter state, one runs the owner's
 * gridFiller, one clears the data rows. filling_ is set while the filler runs, so that changes it
 * makes to the boxes start no second fill. Column widths are worked out again when the viewport is
 * resized, the font changes or the grid is emptied.
 */
#include "pages/ui/ListingGridFrameUnitUi.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/TableUnit.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// The listing grid paints its cells itself, unlike a plain table grid: the
// text 2 pixels in and centred on the row, the part after a tab (at most 126
// characters) right-aligned 8 pixels from the cell's right edge.
class TListingGridDelegate : public QStyledItemDelegate {
 public:
  explicit TListingGridDelegate(TTableGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The model counts data rows only, the table counts its heading rows too: with one fixed row,
    // model row 0 is table row 1.
    const int32_t row = index.row() + grid_->fixedRows;
    const bool marked = grid_->isRowMarked(row);
    painter->save();
    painter->fillRect(option.rect, gridRowBackground(row, marked));
    const TTableCell *cell = grid_->table ? grid_->table->cellAt(index.column(), row) : nullptr;
    if (cell && !cell->hidden) {
      QString text = toQ(cell->getText());
      const qsizetype tab = text.indexOf('\t');
      if (tab >= 0 && text.size() - tab - 1 > 126) {
        // The cut counts from the tab: with the tab at 5, end is 132 and positions 6 to 131 stay,
        // which are 126 characters.
        qsizetype end = tab + 1 + 126;
        // A cut between the two halves of a surrogate pair would leave a broken character, so the
        // first half goes as well.
        if (text.at(end - 1).isHighSurrogate()) --end;
        text.truncate(end);
      }
      painter->setPen(marked ? Qt::white : Qt::black);
      drawTabbedText(painter, option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text, 8);
    }
    painter->restore();
  }

 private:
  TTableGrid *grid_;
};
}  // namespace

TListingGridFrame::TListingGridFrame(QWidget *parent) : QFrame(parent) {
  setObjectName("ListingGridFrame");
  TopPanel = new QFrame(this);
  TopPanel->setObjectName("TopPanel");
  CaptionLabel = new QLabel(toQ(listingPhrase(1)), TopPanel);
  CaptionLabel->setObjectName("CaptionLabel");
  SeekCombo = makeSeekCombo(TopPanel);
  hintLabel = makeSearchHint(SeekCombo);
  InHouseLabel = new QLabel(toQ(listingPhrase(3)), TopPanel);
  HouseCombo = new QComboBox(TopPanel);
  HouseCombo->setObjectName("HouseCombo");
  InSysLabel = new QLabel(toQ(listingPhrase(5)), TopPanel);
  SysCombo = new QComboBox(TopPanel);
  SysCombo->setObjectName("SysCombo");
  // Both filter rows start hidden, and readFilterState() reports them as not visible until they
  // are shown.
  InHouseLabel->hide();
  HouseCombo->hide();
  InSysLabel->hide();
  SysCombo->hide();
  auto *grid = new QGridLayout(TopPanel);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->addWidget(CaptionLabel, 0, 0);
  grid->addWidget(SeekCombo, 0, 1);
  grid->addWidget(InHouseLabel, 1, 0);
  grid->addWidget(HouseCombo, 1, 1);
  grid->addWidget(InSysLabel, 2, 0);
  grid->addWidget(SysCombo, 2, 1);
  grid->setColumnStretch(1, 1);
  Grid = new TTableGrid(this);
  Grid->setObjectName("Grid");
  Grid->setTable(new TTable, true, true);
  Grid->setItemDelegate(new TListingGridDelegate(Grid));
  // The heading row is no row to select: it shows no selection. Its texts
  // stand at the left in the grid's font, as the rows' do.
  Grid->horizontalHeader()->setHighlightSections(false);
  Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The last column takes what the others leave, also while a scroll bar
  // comes or goes.
  Grid->horizontalHeader()->setStretchLastSection(true);
  // Two objects are watched because the resize that matters is the viewport's, while the font
  // change arrives at the grid itself.
  Grid->viewport()->installEventFilter(this);
  Grid->installEventFilter(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TopPanel);
  layout->addWidget(Grid, 1);
  connect(SeekCombo, &QComboBox::editTextChanged, this, [this] {
    if (!filling_ && SeekCombo->isEnabled()) fillGrid();
  });
  for (QComboBox *combo : {HouseCombo, SysCombo})
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
      if (!filling_ && combo->isEnabled()) fillGrid();
    });
  connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { emit gridDoubleClicked(); });
}

void TListingGridFrame::showSearchHint() { showSearchHintIn(hintLabel, SeekCombo); }

// Rows are counted as in the table, headings included, so a heading row or no current row (-1)
// gives 0.
int64_t TListingGridFrame::selectedRowId() const {
  const int32_t row = Grid->currentRow();
  if (row < Grid->fixedRows || !Grid->table) return 0;
  TTableRow *tableRow = Grid->table->row(row);
  return tableRow ? tableRow->idA : 0;
}

// Measures the texts first, then shares out the viewport's width, and sets the columns only at the
// end. Without a table or columns it does nothing.
void TListingGridFrame::fitColumns() {
  TTable *table = Grid->table;
  if (!table) return;
  const int32_t cols = Grid->model()->columnCount();
  if (cols <= 0) return;
  const QFontMetrics metrics(Grid->font());
  // The padding grows with the font: 9 points give 13 pixels. A font sized in pixels reports -1
  // points, which the lower bound turns into 5 pixels.
  const int pad = std::max(1, Grid->font().pointSize()) + 4;
  // A cell's text as drawn: the part after a tab stands at least 8 pixels
  // after the part before it.
  auto textWidth = [&](const TTableCell *cell) {
    if (!cell || cell->hidden) return 0;
    const QString text = toQ(cell->getText());
    const qsizetype tab = text.indexOf('\t');
    if (tab < 0) return metrics.horizontalAdvance(text);
    const QString rest = text.mid(tab + 1);
    return metrics.horizontalAdvance(text.left(tab)) + (rest.isEmpty() ? 0 : 8 + metrics.horizontalAdvance(rest));
  };
  // widths holds what each column would like, least the width its heading needs, below which it is
  // not shrunk.
  std::vector<int> widths(static_cast<size_t>(cols)), least(static_cast<size_t>(cols));
  int sum = 0;
  for (int32_t c = 0; c < cols; ++c) {
    int width = 0;
    // Measuring stops at the first text of 300 pixels or more, since the width is capped there
    // anyway; this spares long tables. The heading rows are measured here too, so widths is never
    // below least.
    for (int32_t r = 0; r < table->count() && width < 300; ++r) width = std::max(width, textWidth(table->cellAt(c, r)));
    int heading = 0;
    for (int32_t r = 0; r < Grid->fixedRows; ++r) heading = std::max(heading, textWidth(table->cellAt(c, r)));
    widths[size_t(c)] = pad + std::min(width, 300);
    least[size_t(c)] = pad + std::min(heading, 300);
    sum += widths[size_t(c)];
  }
  const int room = Grid->viewport()->width();
  if (sum < room) {
    widths.back() += room - sum;
  } else if (sum > room) {
    // Only one column gives way, the first of the widest. With widths 313, 150 and 63 in a room of
    // 400, the surplus is 126 and the first column drops to 187, or to its heading's width if that
    // is larger.
    const auto widest = std::max_element(widths.begin(), widths.end()) - widths.begin();
    const size_t w = static_cast<size_t>(widest);
    widths[w] = std::max(least[w], widths[w] - (sum - room));
  }
  for (int32_t c = 0; c < cols; ++c) Grid->setColumnWidth(c, widths[size_t(c)]);
}

bool TListingGridFrame::eventFilter(QObject *watched, QEvent *event) {
  // The columns follow the grid's width (a scroll bar coming or going too).
  if (watched == Grid->viewport() && event->type() == QEvent::Resize) fitColumns();
  if (watched == Grid && event->type() == QEvent::FontChange) {
    // fitColumns() measures headings with the grid's font, so the header has to draw them in the
    // same one.
    Grid->horizontalHeader()->setFont(Grid->font());
    fitColumns();
  }
  return QFrame::eventFilter(watched, event);
}

void TListingGridFrame::readFilterState(TListingFilterState &state) {
  // Visibility is asked relative to this pane: a row that is switched on counts even before the
  // pane itself is on screen.
  state.houseVisible = HouseCombo->isVisibleTo(this);
  state.houseId = getComboSelectedObject(HouseCombo, 0);
  state.sysVisible = SysCombo->isVisibleTo(this);
  TComboChoiceBox sys(SysCombo);
  // A box without a current entry, such as an empty one, means no locking-system filter.
  state.sysFilter = SysCombo->currentIndex() >= 0 ? getComboSelectedId(&sys, kNoKeysystemFilter) : kNoKeysystemFilter;
}

// Calls the owner's filler, which must be set: calling an empty std::function throws.
// hasGridFiller() tells whether it is.
void TListingGridFrame::runGridFiller(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) {
  filling_ = true;
  // The earlier state is put back afterwards, so a grid that was already disabled stays disabled.
  const bool wasEnabled = Grid->isEnabled();
  Grid->setEnabled(false);
  gridFiller(this, candidates, keysystemFilter, counter);
  Grid->setEnabled(wasEnabled);
  filling_ = false;
}

// Deletes from the end, so no remaining row changes its index, and refreshes the view only once
// the table is down to its headings.
void TListingGridFrame::emptyGrid() {
  // The heading row stays.
  while (Grid->table && Grid->table->count() > Grid->fixedRows) Grid->table->deleteAt(Grid->table->count() - 1);
  Grid->refreshFromTable(false);
  fitColumns();
}
