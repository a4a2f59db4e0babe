#pragma once
// The view restrictions dialog: locking systems and buildings a user does
// not see. The rules are tools/DisallowFormUnit.

#include <QDialog>

#include "tools/DisallowFormUnit.h"

class QListWidget;
class QPushButton;

class TDisallowForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDisallowForm(QWidget *parent = nullptr);
  QListWidget *AllBox1;
  QListWidget *DisBox1;
  QPushButton *DisallowBtn1;
  QPushButton *AllowBtn1;
  QListWidget *AllBox2;
  QListWidget *DisBox2;
  QPushButton *DisallowBtn2;
  QPushButton *AllowBtn2;
  QPushButton *SaveBtn;
  QPushButton *UndoBtn;
  QPushButton *CloseBtn;

  void showRestrictions(int64_t userId);
  TDisallowState state;

 private:
  void reload();
  void showHalves();
  void move(bool keysystems, bool hide);
  void updateButtons();
};

// Installs the dialog as the rights dialog's "Ansicht einschränken ...".
void installRestrictionsDialog();
TDisallowForm *disallowForm();
