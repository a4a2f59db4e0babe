#pragma once
// The journal page (tab 10 of the main window): the search of a record's
// journal or all of it, the kind and engraving filters, the grid of lines
// and the commands of a line. The rules are in handover/FrameHistoryUnit.

#include <QAbstractTableModel>
#include <QBrush>
#include <QFrame>
#include <QTableView>
#include <array>
#include <vector>

#include "handover/FrameHistoryUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ui/GridHelpers.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

// The texts of the journal grid, read where the page keeps its rows (a
// year's journal gives hundreds of thousands): row 0 the column headers,
// drawn as a header row, then one row per journal row, then empty rows up
// to the row count the page sets. Column 0 of a row carries its tag as
// Qt::UserRole.
class THistoryGridModel : public QAbstractTableModel {
 public:
  THistoryGridModel(const std::vector<THistoryRow> &rows, QObject *parent);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  void setHeaders(const std::array<std::string, 9> &headers, const QBrush &background);
  // The rows are about to change; until endRowsChange the model shows none.
  void beginRowsChange();
  // Shows the rows as they are now, in rowCount rows in all (at least 1).
  void endRowsChange(int rowCount);
  // Row (counted with the header row) was changed in place.
  void rowChanged(int row);
  // The text of a cell ("" outside the rows) for any column and row.
  std::string_view cellText(int col, int row) const;
  int32_t tagOf(int row) const;

 private:
  const std::vector<THistoryRow> &rows_;
  std::array<std::string, 9> headers_;
  QBrush headerBackground_;
  int rowCount_ = 1;
};

// The journal's grid: a table view over THistoryGridModel with the header
// row fixed at the top, speaking the string grid's words (row 0 the header,
// Cells, Objects, Row) so that the page reads it as it reads a string grid.
class THistoryGrid : public TFixedCellsView<QTableView> {
  Q_OBJECT
 public:
  THistoryGrid(const std::vector<THistoryRow> &rows, QWidget *parent);
  THistoryGridModel *rowsModel() const { return model_; }
  int RowCount() const { return model_->rowCount(); }
  int ColCount() const { return model_->columnCount(); }
  std::string Cells(int col, int row) const { return std::string(model_->cellText(col, row)); }
  // A row's tag in column 0; 0 elsewhere.
  int64_t Objects(int col, int row) const { return col == 0 ? model_->tagOf(row) : 0; }
  int currentRow() const { return currentIndex().row(); }
  int Row() const { return currentRow(); }
  void setRow(int row);

 private:
  THistoryGridModel *model_;
};

class TFrameHistory : public QFrame, public TFrameHistoryPage {
  Q_OBJECT
 public:
  explicit TFrameHistory(QWidget *owner = nullptr);

  QFrame *SeekPanel, *OptionsPanel, *FootPanel, *TipPanel;
  QLabel *TipStaticText, *HistoryInfoPanel, *HistoryNoResultsPanel, *KennLabel;
  QComboBox *ClassCombo, *HistNameCombo, *KennCombo;
  QPushButton *SeekBtn, *ExportBtn, *HistoryPrintBtn, *ReturnBtn, *GotoKeyBtn, *GotoPersonBtn, *TimeBackBtn;
  QCheckBox *ShowHandoverCheck, *ShowNewCheck, *ShowRenamedCheck, *ShowDeletedCheck, *ShowQtyCheck;
  THistoryGrid *HistoryGrid;
  QMenu *GridPopup;
  QAction *ShowBeleg1, *ShowSig1, *ShowDetails1, *TimeBack1, *Delete1;

  // TFrameHistoryPage
  void setupPage() override;
  void applyTexts() override {
    fillClassCombo();
    layoutColumns();
    showRowsAgain();
  }
  void printList() override;
  void clearHistoryGrid() override;
  void showItemJournal(int32_t kind, int64_t itemId, const std::string &name, const std::string &label) override;
  void applyHolderTerms() override { fillClassCombo(); }

  void showJournalOf(uint8_t recordClass, int64_t id, const std::string &name, const std::string &engraving);
  void showHistory(uint8_t recordClass, int64_t id, const std::string &name);
  void clearIfShowing(int64_t id1, int64_t id2);
  void layoutColumns();
  void fillClassCombo();
  uint8_t selectedClass() const;

  void SeekBtnClick();
  void HistNameComboDropDown();
  void KennComboDropDown();
  void HistoryGridClick();
  void GridPopupPopup();
  void ShowBeleg1Click();
  void ShowSig1Click();
  void ShowDetails1Click();
  void Delete1Click();
  void GotoKeyBtnClick();
  void ReturnBtnClick();
  void GotoPersonBtnClick();
  void ExportBtnClick();
  // The database as it was at the current line's moment, or at a moment
  // the person chooses (starting from the current line's, else now).
  void TimeBack1Click();
  void TimeBackBtnClick();
  // The tag of the current row, 0 when none.
  int32_t currentTag() const;
  const THistoryFill &shown() const { return fill_; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  // A click on the tip hides it.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showRows();
  // Shows no rows but the header row.
  void emptyGrid();
  // The shown search read again, so that its rows speak the language in
  // force; the current line stays current.
  void showRowsAgain();
  void gotoKey(int32_t mode);
  THistoryFill fill_;
  THistoryFilter filter_;  // the filters of the shown search
  int32_t generation_ = 0;
};

QWidget *createFrameHistory(QWidget *owner);

// The choice of a past moment for time travel: a date and time no later
// than now. True with the local moment chosen, false when cancelled.
bool chooseTimeTravelMoment(QWidget *parent, double &localMoment);
