#pragma once
// The window "Schließplan importieren": load a spreadsheet or CSV file into
// the grid, check the areas the program recognised (coloured) or define
// them by hand, choose the options and run the import. The recognition, the
// colour rules, the hover text and the import are exchange/ImportPlanUnit;
// the window shows, collects and forwards.

#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>

#include "exchange/PlanRecognitionUnit.h"
#include "exchange/StringGridUnit.h"
#include "exchange/ui/StringGridUnitUi.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

class TImportPlanForm;

// Paints every cell by its colour role.
class TPlanCellDelegate : public QStyledItemDelegate {
 public:
  TPlanCellDelegate(TImportPlanForm *form, QObject *parent) : QStyledItemDelegate(parent), form_(form) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 private:
  TImportPlanForm *form_;
};

class TImportPlanForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImportPlanForm(QWidget *parent = nullptr);
  ~TImportPlanForm() override;

  QMenuBar *MainMenu;
  QAction *LoadTable1, *LoadDefs1, *SaveDefsAs1, *ClearDefs1, *Close1;
  QAction *MultiCylsPerDoor1, *WantDoubleDoors1;
  QAction *TiltTable1, *CellSplit1, *SaveSheetAs1;
  QAction *Help1;
  QFrame *FilePanel;
  QPushButton *OpenBtn;
  QFrame *InfoPanel;
  QLabel *InfoLabel;
  QPushButton *TurnBtn;  // offered when the table would be recognised better turned
  QPushButton *ContinueBtn;
  QFrame *ImportBtnPanel;
  QComboBox *KeysystemCombo, *HouseCombo, *CylNameCombo;
  QCheckBox *AddKeyCountsCheck, *IgnoreZeroCountCheck, *AddImportCountToOldCountCheck, *InformAboutNewItemsCheck1,
      *SeekByPosCheck1;
  QPushButton *ImportBtn;
  QFrame *LegendPanel;
  TGridModelView *Grid;
  QMenu *GridPopup;
  QAction *CellContainsWhat1, *MenuMatrixTopLeft, *ClearDefs2, *CopyCell1;

  TStringGridModel grid;
  TPlanRecognition recognition;
  int32_t step = 0;

  // Loads a table file into the grid and analyses it; true on success.
  bool loadPlanTable(const std::string &fileName);
  void analyse();
  void showPlanImportStep(int32_t step);
  // Empties the grid (40 rows) and the recognition; step 0.
  void resetWindow();
  // The grid cell of the current view cell (-1 when none).
  int32_t currentCol() const;
  int32_t currentRow() const;
  void setCurrentCell(int32_t col, int32_t row);
  // The hover text of the cell under the mouse (kept for the tests).
  std::string hoverText;

  void OpenBtnClick();
  void ContinueBtnClick();
  void ImportBtnClick();
  void KeysystemComboChange();
  void CellContainsWhat1Click();
  void MenuMatrixTopLeftClick();
  void ClearDefs1Click();
  void CopyCell1Click();
  void LoadDefs1Click();
  void SaveDefsAs1Click();
  void TiltTable1Click();
  void TurnBtnClick();
  void CellSplit1Click();
  void SaveSheetAs1Click();
  void Help1Click();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void autoSizeColumns();
  // Turns the table at the diagonal through the cell and analyses it anew.
  void turnTableAt(int32_t col, int32_t row);
  int importPanelHeight_ = 0;
  // The building the person chose, kept through every refill of the list.
  bool buildingChosen_ = false;
  int64_t chosenBuilding_ = 0;
  int32_t hoverCol_ = -1, hoverRow_ = -1;
  std::string tableDialogPath_, saveDialogPath_, pisOpenPath_, pisSavePath_;
};

// Opens the window modally (made on first use); true when an import was
// carried out. False without the locking-plan heading words.
bool showLockingPlanImport();
// The window while it exists (tests).
TImportPlanForm *importPlanForm();
