#pragma once
// "Schlüssel und Schlüsselschränke", a tool window of the special
// functions: all keys of one locking system into one cabinet. Shows its
// combos and check box, forwards to tools/CabinetToolFormUnit and closes
// with OK after a change.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;

class TCabinetToolForm : public QDialog {
 public:
  explicit TCabinetToolForm(QWidget *parent);
  ~TCabinetToolForm() override;
  QComboBox *KsCombo, *CabCombo;
  QCheckBox *OnlyOrphansCheck;
  QPushButton *ChangeBtn, *CancelBtn;
  void ChangeBtnClick();
};

TCabinetToolForm *cabinetToolForm();
// Refused without the rights; true when the window closed with OK.
bool assignKeysToCabinet();
