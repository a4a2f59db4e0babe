#pragma once
// The dialog "Ansicht auf dieses Gebäude beschränken": which pages follow
// the building. One instance, made on first use and kept for the run.

#include <QDialog>

#include "pages/OnlyThisHouseUnit.h"

class QCheckBox;
class QPushButton;

class TOnlyThisHouseForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOnlyThisHouseForm(QWidget *parent = nullptr);
  QCheckBox *DoorsCheck;
  QCheckBox *KeysystemCheck;
  QCheckBox *Keys2Check;
  QCheckBox *PersonsCheck;
  QCheckBox *DontAskAgainCheck;
  QPushButton *OkBtn;
  QPushButton *EscBtn;

  void load(const TOnlyThisHouseState &state);
  void store(TOnlyThisHouseState &state) const;
};

// Shows the dialog on the state; false (state unchanged) unless confirmed.
bool askOnlyThisHouseDialog(QWidget *parent, TOnlyThisHouseState &state);
// The dialog while it exists (tests), nullptr before its first use.
TOnlyThisHouseForm *onlyThisHouseForm();
