#pragma once
// The stock count dialog "verfügbarer Bestand laut Inventur" of one key; its
// rules are in handover/IventurFormUnit. Made on first use and kept for the run.

#include <QDialog>
#include <cstdint>
#include <string>

#include "handover/IventurFormUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TIventurForm : public QDialog {
  Q_OBJECT
 public:
  explicit TIventurForm(QWidget *parent = nullptr);
  ~TIventurForm() override;
  QLabel *KeyLabel, *TotalLabel;
  QLineEdit *CntEd, *RemEd;
  QPushButton *SaveBtn, *CancelBtn;
  int64_t keyId = 0;

  void load(int64_t keyId, const std::string &keyText, const std::string &count, const std::string &total);
  void SaveBtnClick();
};

// The form made so far (nullptr before the first use).
TIventurForm *iventurForm();
// Installs the dialog as the stock count's runner.
void installIventurDialog();
