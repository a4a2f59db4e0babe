#pragma once
// A view over the import's grid model (TStringGridModel): a table view whose
// model reads the cells of the grid model, so a grid of 50,000 rows costs
// no widget item per cell. The model's row 0 is the view's header (the
// column headings); its other fixed rows are shown as grey rows above the
// data; the row header shows the grid row numbers, the ones messages name.
//
// A cell tagged with the taken mark of the table import is painted light
// green, a selected cell blue with white text; texts are drawn on one line,
// vertically centred. A change of the grid model resets the view model in
// one step.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>

class TObject;
class TStringGridModel;

class TGridModelAdapter : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TGridModelAdapter(TStringGridModel *grid, QObject *parent = nullptr);
  ~TGridModelAdapter() override;

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The grid changed: the view shows it anew.
  void refresh();
  TStringGridModel *grid() const { return grid_; }
  // The tag that paints a cell green (nullptr: none).
  TObject *takenMark = nullptr;

 private:
  TStringGridModel *grid_;
};

// Paints taken cells green, selected cells blue, one line centred.
class TGridCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TGridModelView : public QTableView {
  Q_OBJECT
 public:
  explicit TGridModelView(TStringGridModel *grid, QWidget *parent = nullptr);
  TGridModelAdapter *adapter() const { return adapter_; }
  // Makes the grid row the current row and shows it.
  void selectGridRow(int32_t gridRow);
  // The grid row of the current cell; -1 when none.
  int32_t currentGridRow() const;
  // Sizes the columns to their texts, at most maxWidth pixels.
  void sizeColumnsToTexts(int maxWidth);

 private:
  TGridModelAdapter *adapter_;
};
