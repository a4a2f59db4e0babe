/*
 * Edits the tenant's name, branch and next running number in a modal window. showTenantInfo()
 * loads the data first and opens the window only if that succeeds. load() fills the fields and
 * keeps a copy, and SaveBtnClick() passes that copy and the edited values to saveTenantInfo().
 */
#include "tools/ui/MandantInfoUnitUi.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

// Clears itself when the main window deletes the form; showTenantInfo() then makes a new one.
QPointer<TMandantForm> mandantForm;

TMandantForm::TMandantForm(QWidget *parent) : QDialog(parent) {
  setObjectName("MandantForm");
  setWindowTitle(QString::fromUtf8("Angaben zum Mandanten"));
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout();
  NameEd = new QLineEdit(this);
  NameEd->setObjectName("NameEd");
  BranchEd = new QLineEdit(this);
  BranchEd->setObjectName("BranchEd");
  SeqNoEd = new QLineEdit(this);
  SeqNoEd->setObjectName("SeqNoEd");
  SeqNoEd->setMaxLength(15);
  form->addRow(QString::fromUtf8("Bezeichnung:"), NameEd);
  form->addRow(QString::fromUtf8("Filiale Nr.:"), BranchEd);
  form->addRow(QString::fromUtf8("Nächste Lauf-Nr."), SeqNoEd);
  layout->addLayout(form);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  SaveBtn = new QPushButton(QString::fromUtf8("Speichern"), this);
  SaveBtn->setObjectName("SaveBtn");
  SaveBtn->setDefault(true);
  CancelBtn = new QPushButton(toQ(getBitBtnKindCaption(2)), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(SaveBtn, &QPushButton::clicked, this, &TMandantForm::SaveBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The height comes from the size hint, so the layout has to be complete by now.
  resize(420, sizeHint().height());
  translateForm(this);
}

void TMandantForm::load(const TTenantInfo &info) {
  // The state before editing, needed again when saving; reloading at each opening also discards
  // cancelled input.
  loaded_ = info;
  NameEd->setText(toQ(info.name));
  BranchEd->setText(toQ(info.branch));
  SeqNoEd->setText(toQ(info.nextNumber));
}

void TMandantForm::SaveBtnClick() {
  TTenantInfo edited;
  edited.name = fromQ(NameEd->text());
  edited.branch = fromQ(BranchEd->text());
  edited.nextNumber = fromQ(SeqNoEd->text());
  // If saving fails, the window stays open with the input intact.
  if (saveTenantInfo(loaded_, edited)) accept();
}

bool showTenantInfo() {
  TTenantInfo info;
  if (!loadTenantInfo(info)) return false;
  if (!mandantForm) mandantForm = new TMandantForm(appMainWindow.data());
  mandantForm->load(info);
  return mandantForm->exec() == QDialog::Accepted;
}
