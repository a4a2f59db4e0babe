/*
 * Offers bulk renames in a modal dialog, where each button runs one rename and the number of
 * changed records decides the dialog's result. The form is made once and reused, so its captions,
 * choices and button state are renewed before each showing. The database is reloaded first, then
 * the form prepared, then executed, and the caller learns only whether something was changed.
 */
#include "tools/ui/RenameFormUnitUi.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/RenameFormUnit.h"

namespace {

QPointer<TRenameForm> theForm;

// Adds a bold label with a horizontal line under it. The label is returned for headings whose text
// prepare() sets later; fixed headings ignore it.
QLabel *heading(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  layout->addWidget(label);
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  return label;
}

QPushButton *button(QWidget *parent, QVBoxLayout *layout, const char *name, const char *text) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  layout->addWidget(b);
  return b;
}

}  // namespace

TRenameForm::TRenameForm(QWidget *parent) : QDialog(parent) {
  setObjectName("RenameForm");
  setWindowTitle("Massenumbenennung");
  auto *layout = new QVBoxLayout(this);
  heading(this, layout, "PersonsLabel", "Personen");
  RenamePersonsBtn = button(this, layout, "RenamePersonsBtn", "Vorname Nachname  >>  Nachname, Vorname");
  // Left empty here because the caption is a term that prepare() looks up at each showing.
  KeysLabel = heading(this, layout, "KeysLabel", QString());
  KeysHowCombo = new QComboBox(this);
  KeysHowCombo->setObjectName("KeysHowCombo");
  layout->addWidget(KeysHowCombo);
  RenameKeysBtn = button(this, layout, "RenameKeysBtn", "Benennung nach Schließnummer");
  CylsLabel = heading(this, layout, "CylsLabel", QString());
  RenameCylsBtn = button(this, layout, "RenameCylsBtn", "Benennung nach Schließnummer und Länge");
  heading(this, layout, "ViewLabel", "Aktuelle Ansicht");
  auto *seekRow = new QHBoxLayout();
  auto *seekLabel = new QLabel("Text entfernen ab Suchwort", this);
  seekLabel->setObjectName("SeekLabel");
  SeekEd = new QLineEdit(this);
  SeekEd->setObjectName("SeekEd");
  seekRow->addWidget(seekLabel);
  seekRow->addWidget(SeekEd, 1);
  layout->addLayout(seekRow);
  DeletePartBtn = button(this, layout, "DeletePartBtn", "Namensteil entfernen");
  auto *foot = new QHBoxLayout();
  foot->addStretch(1);
  EscBtn = new QPushButton("Abbrechen", this);
  EscBtn->setObjectName("EscBtn");
  foot->addWidget(EscBtn);
  layout->addLayout(foot);
  connect(RenamePersonsBtn, &QPushButton::clicked, this, [this] { finish(renamePersonsLastFirst(false)); });
  // The combo box's row number itself selects the way of naming, so the order in which prepare()
  // adds the phrases must match what the rename expects for 0, 1 and 2.
  connect(RenameKeysBtn, &QPushButton::clicked, this,
          [this] { finish(renameKeysByLockNumber(KeysHowCombo->currentIndex(), false)); });
  connect(RenameCylsBtn, &QPushButton::clicked, this, [this] { finish(renameCylindersByLockNumber(false)); });
  connect(DeletePartBtn, &QPushButton::clicked, this, &TRenameForm::DeletePartBtnClick);
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
  zoomFormOrFrame(this, 1);
}

// Counterpart of translateForm() in the constructor.
TRenameForm::~TRenameForm() { removeFormTranslator(this); }

// Closes the dialog either way: 3 changed records give Accepted, 0 gives Rejected.
void TRenameForm::finish(int32_t count) {
  if (count >= 1) accept();
  else reject();
}

void TRenameForm::prepare() {
  KeysLabel->setText(QString::fromStdString(termKeys().text));
  CylsLabel->setText(QString::fromStdString(termLockCylinders().text));
  // Saved before clear(), which sets the index to -1. The same number of entries is added again,
  // so the saved row stays valid; on the first call it is -1 and row 0 is taken.
  const int previous = KeysHowCombo->currentIndex();
  KeysHowCombo->clear();
  for (int32_t id : {42, 43, 44}) KeysHowCombo->addItem(QString::fromStdString(getPhraseByIDCR(id)));
  KeysHowCombo->setCurrentIndex(previous < 0 ? 0 : previous);
  // Only whether the active page has a list counts here; DeletePartBtnClick() fetches its own when
  // clicked.
  DeletePartBtn->setEnabled(listedRecordsOfActivePage() != nullptr);
}

void TRenameForm::DeletePartBtnClick() {
  // Owned here until the cut is done, since cutNamesAtWord() gets only the bare pointer.
  const std::unique_ptr<TItemList> listed = listedRecordsOfActivePage();
  // Unlike the renames, a cut that changed nothing leaves the window open
  // for another word.
  if (cutNamesAtWord(listed.get(), SeekEd->text().toStdString(), activePageRecordClass()) >= 1) accept();
}

// Makes the form on first use, or again after its parent has deleted it.
TRenameForm *renameForm() {
  if (!theForm) theForm = new TRenameForm(appMainWindow.data());
  return theForm;
}

// True only when a rename or cut changed at least one record; cancelling gives false.
bool showRenameForm() {
  // Comes before prepare(), which asks for the records the active page lists.
  reloadDBAndRefreshIfChanged();
  TRenameForm *form = renameForm();
  form->prepare();
  return form->exec() == QDialog::Accepted;
}
