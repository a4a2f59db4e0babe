#pragma once
// "Schließanlagen-Zuordnungen ändern", a tool window of the special
// functions: shows its two combos, forwards to tools/KsToolFormUnit and
// closes with OK after a change.

#include <QDialog>
#include <QPointer>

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

TKsToolForm *ksToolForm();
// Refused without the rights; true when the window closed with OK.
bool changeKeysystemAssignments();
