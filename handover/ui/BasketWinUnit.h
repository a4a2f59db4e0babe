#pragma once
// The basket window "Gemerkte Datensätze / Warenkorb": a tool window above
// the main window showing the program's basket (handover/BasketUnit) in a
// grid; rows are edited in place and marked, then issued to a person, hung
// on a bunch or taken back. The checks and the run are the logic's
// (TBasketApply); this window asks its questions and shows the result.

#include <QWidget>
#include <cstdint>

#include "shell/ui/TableGridUnit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TBasketTable;
class TDoneTransfersList;
class TOwnerInfo;
class TBasketRow;
struct TBasketStatisticsRec;

class TBasketGrid : public TTableGrid {
  Q_OBJECT
 public:
  explicit TBasketGrid(QWidget *owner = nullptr);
  TBasketTable *getBasketTable() const;
  TBasketRow *getBasketTableRow(int32_t row) const;
  bool hasAnyItems() const;
  bool makeStatistics(TBasketStatisticsRec &marked, TBasketStatisticsRec &unmarked) const;
  bool assignCabinets_markedRows(int64_t cabinet);

 protected:
  void changeEvent(QEvent *event) override;
};

class TBasketForm : public QWidget {
  Q_OBJECT
 public:
  explicit TBasketForm(QWidget *owner);

  TBasketGrid *grid;
  int32_t mode = 0;
  QFrame *TopPanel, *CabinetPanel, *ButtonsPanel, *IssuePanel;
  QPushButton *AddBtn, *GotoBtn, *DelBtn, *BiggerWinBtn;
  QComboBox *CabCombo;
  QPushButton *SetCabinetBtn, *ModeToPersonBtn, *ModeToBunchBtn, *ReturnBtn;
  QLabel *ActionLabel, *DateLabel;
  QComboBox *NewOwnerCombo;
  QLineEdit *DateEd = nullptr;
  QToolButton *DateUpBtn, *DateDownBtn;
  QCheckBox *PrintSingleCheck, *PrintOverviewCheck, *OverviewForAllCheck;
  QPushButton *ApplyBtn, *CancelBtn;

  void setMode(int32_t newMode);
  void CancelBtnClick();
  void ApplyBtnClick();
  void refillCombos();
  void refresh();
  void growForRows();
  void updateButtons();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QAction *memorizedAction_ = nullptr;
  void fillOwners(uint8_t recordClass, int64_t preselect);
};

// The window (made on first use, kept for the run); nullptr before.
TBasketForm *basketForm();
void showBasket();
void hideBasket();
void toggleBasket();
TBasketTable *getBasketTableOf(bool createWindow);
TBasketRow *addRecordToBasket(int64_t record, const std::string &engraving, int64_t cabinet, bool show);
TBasketRow *addHoldingToBasket(const TOwnerInfo *entry, bool show);
void addReturnsOfPerson(const TDoneTransfersList *list, bool show);
void clearBasket();
void rewriteBasketHeader();
// Installs the basket as the shell's handover services (F9, Ctrl+M).
void installBasketServices();
