#pragma once
// The dialog "Database Admin": one field of every record of a class copied,
// moved, removed or assigned (tools/DBAdminUnit holds the rules and the
// guards). The colours show which inputs the chosen operation uses.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct TFieldEditOrder;

class TDBAdminForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDBAdminForm(QWidget *parent = nullptr);

  QComboBox *ClassCombo, *IfFieldCombo, *SourceCombo, *TargetCombo;
  QCheckBox *IfCheck, *IfNotCheck;
  QLineEdit *IfValueEd, *ValueEd;
  QRadioButton *CopyRadio, *MoveRadio, *RemoveRadio, *AssignRadio;
  QPushButton *OkBtn, *CancelBtn;

  TFieldEditOrder order() const;
  // The record classes with their numbers, named in the language in force.
  void fillClassCombo();
  void RadioClick();
  void IfCheckClick();
  void IfNotCheckClick();
  void OkBtnClick();
};

extern QPointer<TDBAdminForm> dbAdminForm;
// Shows the dialog modally (made on first use); true when an operation ran.
bool showFieldEditor();
