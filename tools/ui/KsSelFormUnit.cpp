/*
 * Offers a small picker with one combo box, plus helpers that other tool windows share for their
 * combos, buttons and long-running work. chooseKeySystem() and chooseBuilding() set up the same
 * kept window in turn: title, prompt, label and entries first, then the size, then the modal run.
 * Each entry carries its code or id as item data, and that number is the result. As 0 means
 * cancelled, OkBtnClick() refuses to close on an entry with 0.
 */
#include "tools/ui/KsSelFormUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {
// Clears itself when the main window deletes the form, so ksSelForm() never returns a dead
// pointer.
QPointer<TKsSelForm> theForm;
}  // namespace

TKsSelForm::TKsSelForm(QWidget *parent) : QDialog(parent) {
  setObjectName("KsSelForm");
  auto *layout = new QVBoxLayout(this);
  PromptLabel = new QLabel(this);
  PromptLabel->setObjectName("PromptLabel");
  PromptLabel->setWordWrap(true);
  layout->addWidget(PromptLabel);
  auto *row = new QGridLayout();
  ComboLabel = new QLabel(this);
  ComboLabel->setObjectName("ComboLabel");
  Combo = new QComboBox(this);
  Combo->setObjectName("Combo");
  Combo->setMinimumWidth(240);
  row->addWidget(ComboLabel, 0, 0);
  row->addWidget(Combo, 0, 1);
  layout->addLayout(row);
  auto *box = new QDialogButtonBox(this);
  OkBtn = box->addButton("OK", QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = box->addButton(QString::fromUtf8("Abbrechen"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName("CancelBtn");
  layout->addWidget(box);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
  zoomFormOrFrame(this, 1);
}

TKsSelForm::~TKsSelForm() { removeFormTranslator(this); }

// An empty combo has index -1 and an entry without a real code has data 0; in both cases the click
// does nothing and the window stays open.
void TKsSelForm::OkBtnClick() {
  if (Combo->currentIndex() >= 0 && Combo->currentData().toLongLong() != 0) accept();
}

// Without a prompt the label would still take a line's room above the combo;
// the window is kept between openings, so it is sized again each time.
void TKsSelForm::showPrompt(const std::string &prompt) {
  PromptLabel->setText(toQ(prompt));
  PromptLabel->setVisible(!prompt.empty());
}

TKsSelForm *ksSelForm() {
  if (!theForm) theForm = new TKsSelForm(appMainWindow.data());
  return theForm;
}

void fillGlobalKeysystemCombo(QComboBox *combo) {
  // A list holding at most one entry has nothing but "-" to offer and counts as not yet filled.
  if (globalKeysystemList().size() <= 1) refillKeysystemCombos();
  combo->clear();
  for (const auto &entry : globalKeysystemList()) combo->addItem(toQ(entry.text), qlonglong(entry.id));
  combo->setCurrentIndex(0);
}

// The work runs before this returns, so callers may capture their local variables by reference.
// The list remembers which controls were disabled here, for reenableControls() to restore.
void runWithControlsDisabled(QWidget *window, const std::function<void()> &work) {
  TControlList disabled;
  disableEnabledControls(window, disabled);
  work();
  reenableControls(window, disabled, true);
}

QComboBox *newToolCombo(QWidget *parent, const char *name) {
  auto *c = new QComboBox(parent);
  c->setObjectName(name);
  c->setMinimumWidth(240);
  return c;
}

// role is a QDialogButtonBox::ButtonRole passed as int, since the header only forward-declares the
// class and cannot name its nested enum. text is read as UTF-8.
QPushButton *addToolButton(QDialogButtonBox *box, const char *name, const char *text, int role) {
  QPushButton *b = box->addButton(QString::fromUtf8(text), QDialogButtonBox::ButtonRole(role));
  b->setObjectName(name);
  return b;
}

int64_t chooseKeySystem(const std::string &prompt) {
  TKsSelForm *form = ksSelForm();
  form->setWindowTitle(toQ(translateText("Schließanlage wählen", lngGerman).text));
  form->showPrompt(prompt);
  form->ComboLabel->setText(toQ(termLockingSystemLabel()));
  fillGlobalKeysystemCombo(form->Combo);
  // The window still has the size of its last opening, perhaps with a longer prompt; this must
  // come after the prompt, label and entries are set.
  form->adjustSize();
  if (form->exec() != QDialog::Accepted) return 0;
  return form->Combo->currentData().toLongLong();
}

int64_t chooseBuilding(const std::string &prompt) {
  TKsSelForm *form = ksSelForm();
  form->setWindowTitle(toQ(translateText("Gebäude wählen", lngGerman).text));
  form->showPrompt(prompt);
  form->ComboLabel->setText(toQ(termBuilding().text));
  form->Combo->clear();
  // Without a database, or without active buildings, the combo stays empty: OK then does nothing
  // and only cancelling leaves the window, with 0. There is no "-" entry here, so the building
  // with the lowest id is preselected.
  if (DB) {
    TItemList ids;
    DB->getActiveIdsOfClass(2, &ids);
    std::vector<int64_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    for (int64_t id : sorted) {
      // Declared inside the loop, so no name carries over from the building before.
      std::string name;
      DB->getValue(name, id, "n");
      form->Combo->addItem(toQ(name), qlonglong(id));
    }
  }
  form->Combo->setCurrentIndex(0);
  form->adjustSize();
  if (form->exec() != QDialog::Accepted) return 0;
  return form->Combo->currentData().toLongLong();
}
