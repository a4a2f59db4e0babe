#pragma once
// The dialog "Zylinder ausmustern": books pieces of a lock cylinder as
// defect or lost. The checks and the booking are DefectCylUnit's; a refused
// input or a booking the store refused keeps the dialog open.

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TDefectCylForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDefectCylForm(QWidget *parent = nullptr);
  ~TDefectCylForm() override;

  // Resets every input for the cylinder.
  void prepare(int64_t cylinder);
  void OkBtnClick();
  void DateUpDownClick(bool up);

  QLabel *CylLabel, *NameLabel, *CntLabel, *ActionLabel, *DateLabel, *RemLabel;
  QLineEdit *CntEd, *DateEd, *RemEd;
  QComboBox *ActionCombo;
  QWidget *DateUpDown;
  QToolButton *DateUpBtn, *DateDownBtn;
  QCheckBox *PrintCheck;
  QPushButton *OkBtn, *CancelBtn;
  // The document number of the last booking ('' when none).
  std::string documentNumber;

 private:
  int64_t cylinder_ = 0;
};

// The dialog (made on first use, kept for the run); nullptr before.
TDefectCylForm *defectCylForm();
// Shows the dialog for the cylinder; true when it was closed after a booking.
bool retireCylinder(int64_t cylinder);
