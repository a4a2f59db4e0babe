#pragma once
// The dialog "Tabellenbereich definieren": the person says what the current
// cell of the plan grid is (a kind's heading, a kind's first data cell, or
// nothing important); the definitions themselves are exchange/ImportPlanDefUnit.

#include <QDialog>

#include <cstdint>

class QListWidget;
class QPushButton;
class QRadioButton;
class QLabel;
class TIndiDefList;
class TStringGridModel;

class TImportPlanDefForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImportPlanDefForm(QWidget *parent = nullptr);

  QLabel *CellLabel;
  QRadioButton *TitleRadio;
  QRadioButton *DataRadio;
  QRadioButton *NothingRadio;
  QListWidget *Box1;  // column kinds
  QListWidget *Box2;  // row kinds
  QPushButton *OkBtn;
  QPushButton *EscBtn;

  // Refills both lists for the cell; the list the dialog changes on OK.
  void prepare(TIndiDefList *definitions, const std::string &cellText, int32_t col, int32_t row);

 private:
  void Box1Click();
  void Box2Click();
  void RadioClick();
  void OkBtnClick();

  TIndiDefList *definitions_ = nullptr;
  std::string cellText_;
  int32_t col_ = -1, row_ = -1;
};

// The dialog for the grid's cell (made on first use and kept); true when the
// person confirmed (the manual definitions changed).
bool showCellDefinitionDialog(const TStringGridModel &grid, int32_t col, int32_t row);
// The dialog while it exists (tests).
TImportPlanDefForm *importPlanDefForm();
