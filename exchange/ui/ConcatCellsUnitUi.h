#pragma once
// The dialog "Tabellenzellen verbinden": a column letter and a joining
// style; on "Verbinden" the column and the one after it are joined in the
// table import's loaded grid (exchange/ConcatCellsUnit).

#include <QDialog>
#include <QPointer>

class QComboBox;
class QPushButton;
class QRadioButton;

class TConcatCellsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TConcatCellsForm(QWidget *parent = nullptr);

  QComboBox *CellCombo;
  QRadioButton *Radio1;
  QRadioButton *Radio2;
  QRadioButton *Radio3;
  QPushButton *OkBtn;
  QPushButton *CancelBtn;
};

extern QPointer<TConcatCellsForm> concatCellsForm;
// Shows the dialog; on OK joins the columns. The number of rows joined
// (-1 when cancelled).
int showConcatCells();
