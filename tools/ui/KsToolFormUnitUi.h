#pragma once
// "Schließanlagen-Zuordnungen ändern" and "Schlüssel und Schlüsselschränke":
// the two tool windows of the special functions. Each shows its combos,
// forwards to its logic (tools/KsToolFormUnit, tools/CabinetToolFormUnit)
// and closes with OK after a change.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;

class TKsToolForm : public QDialog {
 public:
  explicit TKsToolForm(QWidget *parent);
  ~TKsToolForm() override;
  QComboBox *KsOldCombo, *KsNewCombo;
  QPushButton *ChangeBtn, *CancelBtn;
  void ChangeBtnClick();
};

class TCabinetToolForm : public QDialog {
 public:
  explicit TCabinetToolForm(QWidget *parent);
  ~TCabinetToolForm() override;
  QComboBox *KsCombo, *CabCombo;
  QCheckBox *OnlyOrphansCheck;
  QPushButton *ChangeBtn, *CancelBtn;
  void ChangeBtnClick();
};

TKsToolForm *ksToolForm();
TCabinetToolForm *cabinetToolForm();
// Refused without the rights; true when the window closed with OK.
bool changeKeysystemAssignments();
bool assignKeysToCabinet();
