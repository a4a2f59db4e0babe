/*
 * Edits the path to another database that a record keeps in its field "otherDB", and starts that
 * database. showOtherDatabaseLink fills the one shared dialog through prepare and runs it modally.
 * OK ends it only if the start succeeded, and the path is stored after that by the caller, not by
 * the dialog. Removing the link stores an empty path at once and ends with reject, so the caller
 * does not write the old text back.
 */
#include "tools/ui/ExtraDbLinkUnitUi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "tools/ExtraDbLinkUnit.h"

QPointer<TExtraDbLinkForm> extraDbLinkForm;

TExtraDbLinkForm::TExtraDbLinkForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ExtraDbLinkForm");
  setWindowTitle(QString::fromUtf8("Zu einer weiteren Datenbank springen"));
  auto *layout = new QVBoxLayout(this);
  HeadLabel = new QLabel(this);
  HeadLabel->setObjectName("HeadLabel");
  layout->addWidget(HeadLabel);
  PathLabel = new QLabel(QString::fromUtf8("Datenverzeichnis:"), this);
  PathLabel->setObjectName("PathLabel");
  layout->addWidget(PathLabel);
  auto *path = new QHBoxLayout();
  PathEd = new QLineEdit(this);
  PathEd->setObjectName("PathEd");
  ChooseBtn = new QPushButton(QString::fromUtf8("durchsuchen"), this);
  ChooseBtn->setObjectName("ChooseBtn");
  path->addWidget(PathEd, 1);
  path->addWidget(ChooseBtn);
  layout->addLayout(path);
  auto *buttons = new QHBoxLayout();
  OkBtn = new QPushButton(QString::fromUtf8("Datenbank aufrufen"), this);
  OkBtn->setObjectName("OkBtn");
  RemoveBtn = new QPushButton(QString::fromUtf8("Verknüpfung entfernen"), this);
  RemoveBtn->setObjectName("RemoveBtn");
  CancelBtn = new QPushButton(toQ(getBitBtnKindCaption(2)), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(RemoveBtn);
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  // Also fires when the text is set from code, so a path chosen by ChooseBtnClick updates OkBtn
  // without further steps.
  connect(PathEd, &QLineEdit::textChanged, this, &TExtraDbLinkForm::PathEdChange);
  connect(ChooseBtn, &QPushButton::clicked, this, &TExtraDbLinkForm::ChooseBtnClick);
  connect(OkBtn, &QPushButton::clicked, this, &TExtraDbLinkForm::OkBtnClick);
  connect(RemoveBtn, &QPushButton::clicked, this, &TExtraDbLinkForm::RemoveBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, sizeHint().height());
  translateForm(this);
}

void TExtraDbLinkForm::prepare(int64_t record) {
  recordId = record;
  HeadLabel->setText(toQ(otherDatabaseHeadline(record)));
  std::string path;
  // Without a database path stays empty, and the record counts as not linked.
  if (DB) DB->getValue(path, record, "otherDB");
  PathEd->setText(toQ(path));
  const bool linked = !trimStr(path).empty();
  // Set here as well, because textChanged stays silent when a reused dialog gets the text it
  // already shows.
  OkBtn->setEnabled(linked && otherDatabasePathUsable(path));
  RemoveBtn->setEnabled(linked);
  if (linked)
    OkBtn->setFocus();
  else
    PathEd->setFocus();
}

// Only OkBtn follows the typed text. RemoveBtn depends on the stored link, which typing does not
// change.
void TExtraDbLinkForm::PathEdChange() { OkBtn->setEnabled(otherDatabasePathUsable(fromQ(PathEd->text()))); }

void TExtraDbLinkForm::ChooseBtnClick() {
  const std::string file = selectDatabaseFile(true);
  // An empty result leaves the present path as it is.
  if (!file.empty()) PathEd->setText(toQ(file));
}

void TExtraDbLinkForm::OkBtnClick() {
  // If the start fails the dialog stays open with the path, which can then be corrected.
  if (startOtherDatabase(fromQ(PathEd->text()))) accept();
}

void TExtraDbLinkForm::RemoveBtnClick() {
  // The stored value is read again, since PathEd may hold text that was never saved. Without a
  // stored link nothing is written.
  std::string current;
  if (DB) DB->getValue(current, recordId, "otherDB");
  if (!current.empty()) storeOtherDatabaseLink(recordId, "");
  reject();
}

void showOtherDatabaseLink(int64_t record) {
  // Ids of zero or below stand for no record here, and no dialog opens.
  if (record <= 0) return;
  if (!extraDbLinkForm) extraDbLinkForm = new TExtraDbLinkForm(appMainWindow.data());
  extraDbLinkForm->prepare(record);
  if (extraDbLinkForm->exec() == QDialog::Accepted)
    storeOtherDatabaseLink(extraDbLinkForm->recordId, fromQ(extraDbLinkForm->PathEd->text()));
}
