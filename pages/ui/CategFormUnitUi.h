#pragma once
// The category dialog "Klassifizierung / Kategorisierung": pick categories
// and create new ones. The rules are pages/CategFormUnit.

#include <QDialog>

#include "pages/CategFormUnit.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TRecordListBox;

class TCategForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCategForm(QWidget *parent = nullptr);
  TRecordListBox *Box;
  QMenu *Box1Popup;
  QAction *SelNone1;
  QPushButton *OkBtn;
  QPushButton *EscBtn;
  QPushButton *NewBtn;
  QWidget *NewPanel;
  QLineEdit *NameEd;
  QPushButton *SaveBtn;
  QPushButton *Esc2Btn;
  TItemList *selection = nullptr;

  void SaveBtnClick();
};

// Shows the dialog with the selection preselected; true (selection replaced)
// when closed with "Auswahl übernehmen". The class, flag and reserved
// arguments of the callers do not change the dialog.
bool showCategDialog(uint8_t callerClass, bool flag, void *reserved, TItemList *selection);
TCategForm *categForm();
