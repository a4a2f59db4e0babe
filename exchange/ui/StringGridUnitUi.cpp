/*
 * Presents a TStringGridModel in a Qt table without copying its cells: the adapter answers Qt's
 * queries straight from the grid, the delegate paints those answers, and the view ties both
 * together. Grid row 0 serves as the horizontal header, so view row r is grid row r + 1
 * throughout. Changes arrive through the grid's onChanged callback, which the adapter sets and
 * clears, so the grid has to outlive the adapter.
 */
#include "exchange/ui/StringGridUnitUi.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>

#include <algorithm>

#include "exchange/StringGridUnit.h"
#include "shell/ui/BasicsWinUnit.h"

namespace {
// The colours of taken and selected cells.
const QColor kTakenColour(0xE0, 0xFF, 0xE0);
const QColor kSelectedColour(0, 0, 255);
const QColor kFixedColour(0xE8, 0xE8, 0xE8);
constexpr int kTakenRole = Qt::UserRole + 1;
}  // namespace

TGridModelAdapter::TGridModelAdapter(TStringGridModel *grid, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid) {
  grid_->onChanged = [this](TStringGridModel &) { refresh(); };
}

TGridModelAdapter::~TGridModelAdapter() {
  // The callback captures this adapter; left in place, a later grid change would call into a
  // destroyed object.
  if (grid_) grid_->onChanged = nullptr;
}

void TGridModelAdapter::refresh() {
  // A full reset also drops the view's selection and current cell.
  beginResetModel();
  endResetModel();
}

int TGridModelAdapter::rowCount(const QModelIndex &parent) const {
  // A grid of 10 rows gives 9 here, and max keeps an empty grid at 0 instead of -1.
  return parent.isValid() ? 0 : std::max(0, grid_->rowCount() - 1);
}

int TGridModelAdapter::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : grid_->colCount(); }

QVariant TGridModelAdapter::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return QVariant();
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return toQ(grid_->cell(index.column(), row));
    case Qt::BackgroundRole:
      // Fixed rows win over the taken mark. With fixedRows 2, grid row 0 is the header and only
      // grid row 1 turns grey.
      if (row < grid_->fixedRows) return kFixedColour;
      if (takenMark && grid_->tag(index.column(), row) == takenMark) return kTakenColour;
      return QVariant();
    case kTakenRole:
      return takenMark && row >= grid_->fixedRows && grid_->tag(index.column(), row) == takenMark;
    default:
      return QVariant();
  }
}

QVariant TGridModelAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Horizontal) return toQ(grid_->cell(section, 0));
  return section + 1;
}

void TGridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  // A cell without a background yields an invalid colour, which skips the fill below.
  QColor background = index.data(Qt::BackgroundRole).value<QColor>();
  if (selected) background = kSelectedColour;
  if (background.isValid()) painter->fillRect(option.rect, background);
  painter->setPen(selected ? Qt::white : option.palette.color(QPalette::Text));
  const QString text = index.data(Qt::DisplayRole).toString();
  const QRect area = option.rect.adjusted(2, 0, -2, 0);
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
  painter->restore();
}

TGridModelView::TGridModelView(TStringGridModel *grid, QWidget *parent) : QTableView(parent) {
  adapter_ = new TGridModelAdapter(grid, this);
  setModel(adapter_);
  setItemDelegate(new TGridCellDelegate(this));
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
}

void TGridModelView::selectGridRow(int32_t gridRow) {
  const int row = gridRow - 1;
  if (row < 0 || row >= adapter_->rowCount()) return;
  // Keeps the current column; without a current cell column() is -1, which max turns into 0.
  const QModelIndex index = adapter_->index(row, std::max(0, currentIndex().column()));
  setCurrentIndex(index);
  selectRow(row);
  scrollTo(index);
}

int32_t TGridModelView::currentGridRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() + 1 : -1;
}

void TGridModelView::sizeColumnsToTexts(int maxWidth) {
  const QFontMetrics metrics = fontMetrics();
  TStringGridModel *grid = adapter_->grid();
  // A sample of rows keeps this quick for long files.
  const int rows = std::min(grid->rowCount(), 200);
  for (int col = 0; col < grid->colCount(); ++col) {
    int width = 40;
    // Row 0 is measured too, so headings count. A widest text of 100 pixels gives 112.
    for (int row = 0; row < rows; ++row) width = std::max(width, metrics.horizontalAdvance(toQ(grid->cell(col, row))) + 12);
    setColumnWidth(col, std::min(width, maxWidth));
  }
}
