#pragma once
// The barcode window: assigns a record's barcode or finds the record of a
// typed or scanned code; its rules are in handover/BarcodeFormUnit. Made on
// first use and kept for the run. No button is the default: a scanner ends
// its code with Enter.

#include <QDialog>
#include <cstdint>
#include <string>

#include "handover/BarcodeFormUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TBarcodeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBarcodeForm(QWidget *parent = nullptr);
  ~TBarcodeForm() override;
  QLineEdit *BarcodeEd, *ObjEd;
  QLabel *StatusLabel;
  QPushButton *GotoBtn, *EditBtn, *SaveBtn, *EscBtn;
  TBarcodeState state;

  void loadRecord(int64_t id, bool editable);
  void BarcodeEdChange();
  void EditBtnClick();
  void SaveBtnClick();
  void GotoBtnClick();

 private:
  void showState();
};

// The form made so far (nullptr before the first use).
TBarcodeForm *barcodeForm();
// Installs the window as the barcode runner.
void installBarcodeWindow();
