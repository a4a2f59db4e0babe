#pragma once
// The window " Detailliertes Bearbeitungsprotokoll": a month's changes in a
// grid with alternating bands, filters by user and record, export, and the
// jump to a row's record (tools/ChangeLogUnit holds the month and the rows).
// Minimising it minimises the main window.

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableView;
class TChangeLog;

class TChangeLogModel : public QAbstractTableModel {
 public:
  explicit TChangeLogModel(QObject *parent) : QAbstractTableModel(parent) {}
  TChangeLog *log = nullptr;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void reset() {
    beginResetModel();
    endResetModel();
  }
};

class TChangeLogForm : public QDialog {
  Q_OBJECT
 public:
  explicit TChangeLogForm(QWidget *parent = nullptr);

  QPushButton *MonthDownBtn, *MonthUpBtn, *SeekBtn, *ExportBtn, *GotoBtn, *CloseBtn;
  QLabel *MonthLabel, *NoResultsLabel, *NoticeLabel;
  QCheckBox *TwoLinesCheck;
  QTableView *Grid;
  TChangeLogModel *model;
  QMenu *GridPopup;
  QAction *OnlyThisUser1, *AllUsers1, *OnlyThisDataset1, *AllDatasets1;
  TChangeLog *log = nullptr;

  void prepare(TChangeLog &changeLog);
  void MonthUpDownClick(int delta);
  void SeekBtnClick();
  // Refills the grid from the loaded month (filters, two lines).
  void fillGrid();
  void GridClick();
  void GridDblClick();
  void GridPopupPopup();
  void ExportBtnClick();
  int64_t currentRecordId() const;

 protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void placeBanner();
};

extern QPointer<TChangeLogForm> changeLogForm;
// The window's routine behind showChangeLog: the record chosen, or 0.
int64_t runChangeLogWindow(TChangeLog &log);
