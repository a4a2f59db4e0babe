#pragma once
// The dialog "Angaben zum Mandanten": name, branch and next form number of
// the database (tools/MandantInfoUnit holds the rules). Opened from the
// settings dialog.

#include <QDialog>
#include <QPointer>

#include "tools/MandantInfoUnit.h"

class QLineEdit;
class QPushButton;

class TMandantForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMandantForm(QWidget *parent = nullptr);

  QLineEdit *NameEd, *BranchEd, *SeqNoEd;
  QPushButton *SaveBtn, *CancelBtn;

  void load(const TTenantInfo &info);
  void SaveBtnClick();

 private:
  TTenantInfo loaded_;
};

extern QPointer<TMandantForm> mandantForm;
// Loads the values and shows the dialog; false when loading failed or the
// dialog was cancelled.
bool showTenantInfo();
