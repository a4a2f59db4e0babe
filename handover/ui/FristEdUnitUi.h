#pragma once
// The deadline editor "Eigenschaften Schlüsselbesitz" of one holding; its rules
// are in handover/FristEdUnit. Made on first use and kept for the run.

#include <QDialog>
#include <cstdint>
#include <string>

#include "handover/FristEdUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TOwnerInfo;

class TFristEdForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFristEdForm(QWidget *parent = nullptr);
  ~TFristEdForm() override;
  QLabel *KeyLabel, *EmbossLabel, *HolderLabel, *FristLabel;
  QLineEdit *EmbossEd, *FristEd, *RemEd;
  QToolButton *LimitUp, *LimitDown;  // the up/down pair "LimitUpDown"
  QPushButton *SaveBtn, *CancelBtn;
  const TOwnerInfo *holding = nullptr;

  void load(const TOwnerInfo &holding, const TFristEdFields &fields);
  void FristEdChange();
  void FristEdExit();
  void LimitUpDownClick(bool up);
  void SaveBtnClick();
};

// The form made so far (nullptr before the first use).
TFristEdForm *fristEdForm();
// Installs the dialog as the editor's runner.
void installFristEdDialog();
