#pragma once
// A grid that shows a TTable without copying its texts: a QTableView over a
// model that reads the table's cells, and a delegate that paints each cell
// straight from the table (alternate row colours, numbers right-aligned, a
// cell split at a tab into a left and a right-aligned part, bold cells). It
// keeps its own set of marked rows (click, Shift+click, Ctrl+click) and
// sizes its columns to their texts.
//
// Row numbers in this interface are table row indexes: the table's leading
// fixed rows are shown as the header and are rows 0 .. fixedRows-1 here; the
// view's rows start after them. A click on a header sorts by that column
// (stable, through the table's sort keys); a second click on the same
// column reverses the order.
//
// Fast for large tables: the model answers from the table in O(1), rows
// have a uniform height, and a refresh is one model reset.

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/IntegerListUnit.h"
#include "base/TableUnit.h"

class TTableGrid;

class TTableModel : public QAbstractTableModel {
 public:
  // The grid owns its model.
  explicit TTableModel(TTableGrid *grid);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TTableGrid *grid_;
};

// The background of a grid's data row: the mark colour when marked, else
// white and pale green by turns.
QColor gridRowBackground(int32_t row, bool marked);

class TTableGridDelegate : public QStyledItemDelegate {
 public:
  explicit TTableGridDelegate(TTableGrid *grid) : QStyledItemDelegate(nullptr), grid_(grid) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 private:
  TTableGrid *grid_;
};

class TTableGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TTableGrid(QWidget *parent = nullptr);
  ~TTableGrid() override;

  TTable *table = nullptr;
  bool ownsTable = true;
  // 0 nothing marked; 1 the current row counts as marked; 2 the last
  // explicit mark was just removed.
  int32_t selState = 0;
  std::unique_ptr<TIntegerList> markedRows;
  bool rangeSelect = false;  // Shift and Ctrl clicks mark ranges and single rows
  int32_t fixedRows = 0, fixedCols = 0;
  // Asked before an edited text is stored; may change it or refuse.
  std::function<void(TTableGrid *, int col, int row, std::string &text, bool &accept)> OnCellEdited;

  void setTable(TTable *newTable, bool owns, bool freeOld);
  void clearTable(bool alsoTitle);
  void refreshFromTable(bool autoSize);
  void autoSizeColumns(bool fitToWidth, int maxWidth);
  void markAllRows();
  void clearMarks();
  bool isRowMarked(int32_t row) const;
  int32_t currentMarkedRow() const;
  // A new list the caller owns, or nullptr.
  std::unique_ptr<TIntegerList> getSelectedRows() const;
  void deleteRows(const TIntegerList *rows);
  void markRange(int32_t from, int32_t to);
  void toggleMark(int32_t row);
  void selectSingleRow(int32_t row);
  // Sorts the data rows by the column (stable); when they already stand in
  // ascending order and allowReverse, in descending order instead.
  void sortByColumn(int32_t column, bool allowReverse);

  // Grid rows: table rows, the fixed ones included.
  int32_t rowCountTotal() const;
  int32_t currentRow() const;  // `Row`: -1 when none
  void setCurrentRow(int32_t row);
  int32_t rowAt(const QPoint &viewportPos) const;

 signals:
  // A click on a data row is done and the marking follows it (the view's own
  // `clicked` comes before the marking is settled, and not at all for a
  // Ctrl- or Shift-click).
  void rowClicked();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  friend class TTableModel;
  friend class TTableGridDelegate;
  void marksChanged();
  TTableModel *model_;
  std::vector<char> markBits_;  // marked rows for painting, from markedRows
  bool pressedOnData_ = false;
};
