#include "pages/ui/ListingGridFrameUnitUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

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
    const int32_t row = index.row() + grid_->fixedRows;
    const bool marked = grid_->isRowMarked(row);
    painter->save();
    painter->fillRect(option.rect, marked ? bgrColor(0xC56A31) : row % 2 == 1 ? QColor(Qt::white) : bgrColor(0xF0FFE8));
    const TTableCell *cell = grid_->table ? grid_->table->cellAt(index.column(), row) : nullptr;
    if (cell && !cell->hidden) {
      QString text = toQ(cell->getText());
      const qsizetype tab = text.indexOf('\t');
      if (tab >= 0 && text.size() - tab - 1 > 126) {
        qsizetype end = tab + 1 + 126;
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

int64_t TListingGridFrame::selectedRowId() const {
  const int32_t row = Grid->currentRow();
  if (row < Grid->fixedRows || !Grid->table) return 0;
  TTableRow *tableRow = Grid->table->row(row);
  return tableRow ? tableRow->idA : 0;
}

void TListingGridFrame::readFilterState(TListingFilterState &state) {
  state.houseVisible = HouseCombo->isVisibleTo(this);
  state.houseId = getComboSelectedObject(HouseCombo, 0);
  state.sysVisible = SysCombo->isVisibleTo(this);
  TComboChoiceBox sys(SysCombo);
  state.sysFilter = SysCombo->currentIndex() >= 0 ? getComboSelectedId(&sys, kNoKeysystemFilter) : kNoKeysystemFilter;
}

void TListingGridFrame::runGridFiller(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) {
  filling_ = true;
  const bool wasEnabled = Grid->isEnabled();
  Grid->setEnabled(false);
  gridFiller(this, candidates, keysystemFilter, counter);
  Grid->setEnabled(wasEnabled);
  filling_ = false;
}

void TListingGridFrame::emptyGrid() {
  // The heading row stays.
  while (Grid->table && Grid->table->count() > Grid->fixedRows) Grid->table->deleteAt(Grid->table->count() - 1);
  Grid->refreshFromTable(false);
}
