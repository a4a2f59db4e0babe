#pragma once
// The user rights dialog: one combo per right, in three groups, the cabinet
// box and the button to the view restrictions. The rules are
// tools/AuthorisationsFormUnit.

#include <QDialog>
#include <array>

#include "tools/AuthorisationsFormUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TAuthorisationsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAuthorisationsForm(QWidget *parent = nullptr);
  std::array<QComboBox *, kDialogRightCount> combos{};
  std::array<QLabel *, kDialogRightCount> labels{};
  QCheckBox *OnlyAssignedCheck;
  QPushButton *AllYesBtn;
  QPushButton *AllNoBtn;
  QPushButton *ViewBtn;
  QPushButton *OkBtn;
  QPushButton *CancelBtn;

  void load(const TAuthorisationsState &state);
  void store(TAuthorisationsState &state) const;

 private:
  void setCode(int32_t row, int32_t code);
  void ComboChange(QComboBox *combo);
  int64_t userId_ = 0;
};

// Installs the dialog for editUserAuthorisations (made on first use).
void installAuthorisationsDialog();
TAuthorisationsForm *authorisationsForm();
