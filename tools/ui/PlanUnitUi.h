#pragma once
// The locking plan window (" Schließplan", F7): the matrix of
// tools/PlanUnit in a table view over a model and a delegate that paints
// the marks from the one-byte store; no text or item is made per cell.

#include <QAbstractTableModel>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/PlanUnit.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QCollator;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;

class TPlanModel : public QAbstractTableModel {
 public:
  explicit TPlanModel(const TPlanMatrix *matrix, QObject *parent) : QAbstractTableModel(parent), matrix_(matrix) {}
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  void reset();

 private:
  const TPlanMatrix *matrix_;
};

// The grid and the fixed views: a table view that draws its grid lines as
// one-pixel fills, where the view itself would draw them a pixel at a time
// (the same pixels, at a small part of the work on a screen of thousands
// of cells). Off, the view draws them itself.
class TPlanTableView : public QTableView {
 public:
  explicit TPlanTableView(QWidget *parent);
  void setFilledGridLines(bool on);
  bool filledGridLines() const { return filled_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool filled_ = false;
};

class TPlanForm;

class TPlanDelegate : public QStyledItemDelegate {
 public:
  explicit TPlanDelegate(TPlanForm *form);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 private:
  TPlanForm *form_;
};

class TPlanForm : public QDialog {
 public:
  explicit TPlanForm(QWidget *parent);
  ~TPlanForm() override;

  QComboBox *KeysystemCombo, *HouseCombo;
  QCheckBox *ESKeysCheck, *UnusedKeysCheck;
  QTableView *Grid;
  // The fixed part of the grid over Grid's scrolled one: the three top
  // rows, the descriptive and label columns, and their corner.
  QTableView *FixedTop, *FixedLeft, *FixedCorner;
  // Scrolls the fixed columns sideways when they are wider than their
  // share of the grid; shown beside the grid's own horizontal scroll bar.
  QScrollBar *FixedScroll;
  QLabel *noResultsPanel;
  QPushButton *GotoDoorBtn, *GotoCylBtn, *GotoKeyBtn, *ExportBtn, *EscBtn;
  QMenu *GridPopup;
  QAction *GotoDoor1, *GotoCyl1, *GotoKey1, *ExportItem, *Close1;
  QAction *Mitschliessung1, *Zentralzylinder1, *Find1;
  QAction *SortPosCyl1, *SortDoor1, *SortRoomNr1;
  QAction *viewItems[pcColumnCount];
  // The Tags of the three Goto buttons.
  int64_t doorTag = 0, cylTag = 0, keyTag = 0;

  TPlanMatrix matrix;
  TPlanModel *model;

  void fillCombos();
  void buildPlan();
  void GridClick();
  void ExportBtnClick();
  void Mitschliessung1Click();
  void Zentralzylinder1Click();
  void Find1Click();
  void UnusedKeysCheckClick();
  void selectCell(int32_t row, int32_t column);
  int32_t currentRow() const;
  int32_t currentColumn() const;
  // Widths and heights from the texts, with cached character advances.
  void autoSizePlanGrid();
  // Gives the grid and the fixed views the default sizes, the descriptive
  // columns their widths (fixedWidths_) and the three top rows theirs.
  void shareGridGeometry(int defaultWidth, int defaultHeight, const std::array<int, 3> &topHeights);
  // The default column width and row height of the grid and the fixed views.
  void setDefaultSectionSizes(int width, int height);

 protected:
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  int advanceOf(QChar c);
  int32_t advance(const QString &text);
  int32_t advance(std::string_view text);
  void placeNoResultsPanel();
  void placeFixedViews();
  // Gives the fixed columns at most their share of the grid's width, the
  // rest of their width reached with FixedScroll.
  void fitFixedColumns();
  // Every fixed view shows the grid's scroll position: one that scrolled
  // on its own is put back.
  void keepFixedViewsInStep();
  std::vector<int> fixedWidths_;  // the fixed columns' own widths
  int32_t sizedColumns_ = 0;      // the leading columns the last sizing gave a width
  bool steppingFixedViews_ = false;
  QFont measuredFont_;  // the font the cached advances were measured in
  QHash<QChar, int> advances_;
  std::array<int, 256> latinAdvances_ = filledAdvances();  // by code point
  static std::array<int, 256> filledAdvances() {
    std::array<int, 256> unknown;
    unknown.fill(-1);
    return unknown;
  }
  std::unique_ptr<QCollator> collator_;
};

TPlanForm *planForm();
// Opens the window modally; the door, cylinder or key chosen with its Goto
// command, 0 otherwise.
int64_t showLockingPlan();
