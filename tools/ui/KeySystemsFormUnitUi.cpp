/*
 * Edits the names of the locking systems in one table and stores them together. Row code - 1
 * belongs to code, its name in column 1, and fillFields() and fields() convert between the table
 * and the name array. The window is kept between openings, so editKeySystems() reloads the names
 * each time. The OK button doubles as the "changed" mark: it starts disabled and is enabled by an
 * edit or an import.
 */
#include "tools/ui/KeySystemsFormUnitUi.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/KeysystemUnit.h"
#include "data/UserAuthUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

namespace {
// Clears itself when the main window deletes the form as its child; keySystemsForm() then makes a
// new one.
QPointer<TKeySystemsForm> theForm;
}  // namespace

TKeySystemsForm::TKeySystemsForm(QWidget *parent) : QDialog(parent, Qt::Tool) {
  setObjectName("KeySystemsForm");
  setWindowTitle(QString::fromUtf8(" Schließanlagen"));
  auto *layout = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  QMenu *edit = menu->addMenu("Bearbeiten");
  edit->setObjectName("Edit1");
  ImportClipboard1 = edit->addAction("aus Zwischenablage importieren");
  ImportClipboard1->setObjectName("ImportClipboard1");
  layout->setMenuBar(menu);
  ScrollBox1 = new QTableWidget(kKeysystemNameSlots, 2, this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->horizontalHeader()->hide();
  ScrollBox1->verticalHeader()->hide();
  ScrollBox1->horizontalHeader()->setStretchLastSection(true);
  ScrollBox1->setColumnWidth(0, 40);
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) {
    auto *label = new QTableWidgetItem(QString::number(code) + ".");
    // Enabled only, without the editable flag, so the code column cannot be changed.
    label->setFlags(Qt::ItemIsEnabled);
    label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ScrollBox1->setItem(code - 1, 0, label);
    // Every name cell needs its item here, because fillFields() and fields() use item() without a
    // null check.
    ScrollBox1->setItem(code - 1, 1, new QTableWidgetItem());
  }
  layout->addWidget(ScrollBox1, 1);
  auto *foot = new QHBoxLayout();
  foot->addStretch(1);
  SaveBtn = new QPushButton("OK", this);
  SaveBtn->setObjectName("SaveBtn");
  CancelBtn = new QPushButton("Abbrechen", this);
  CancelBtn->setObjectName("CancelBtn");
  foot->addWidget(SaveBtn);
  foot->addWidget(CancelBtn);
  layout->addLayout(foot);
  resize(230, 417);
  connect(ScrollBox1, &QTableWidget::itemChanged, this, [this] {
    if (!filling_) SaveBtn->setEnabled(true);
  });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ImportClipboard1, &QAction::triggered, this, [this] { ImportClipboard1Click(); });
  translateForm(this);
  zoomFormOrFrame(this, 1);
}

TKeySystemsForm::~TKeySystemsForm() { removeFormTranslator(this); }

// setText() emits itemChanged for changed cells; filling_ keeps those signals from enabling OK as
// if the user had typed.
void TKeySystemsForm::fillFields(const TKeysystemNameFields &fields) {
  filling_ = true;
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code)
    ScrollBox1->item(code - 1, 1)->setText(QString::fromStdString(fields[size_t(code)]));
  filling_ = false;
}

// Entries are indexed by code, so code 1 comes from row 0 and entry 0 is not filled here.
TKeysystemNameFields TKeySystemsForm::fields() const {
  TKeysystemNameFields out;
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code)
    out[size_t(code)] = ScrollBox1->item(code - 1, 1)->text().toStdString();
  return out;
}

// OK is disabled first and enabled again only when saving fails, so the user can correct the names
// and retry. Success closes the window. When the right is missing, the next edit enables it again.
void TKeySystemsForm::SaveBtnClick() {
  SaveBtn->setEnabled(false);
  // Without the right "OK" stays disabled (the check shows why).
  if (!userAuth || userAuth->isForbidden(rightChangeBuildings)) return;
  TKeysystemNameFields names = fields();
  const bool saved = saveKeysystemNameFields(names);
  fillFields(names);
  if (saved) accept();
  else SaveBtn->setEnabled(true);
}

// Starts from the names on screen, unsaved edits included. If the import returns false, the table
// and the button stay as they were.
void TKeySystemsForm::ImportClipboard1Click() {
  TKeysystemNameFields names = fields();
  if (!importKeysystemNameLines(QApplication::clipboard()->text().toStdString(), names)) return;
  fillFields(names);
  // Needed here because fillFields() mutes the change signal.
  SaveBtn->setEnabled(true);
}

TKeySystemsForm *keySystemsForm() {
  if (!theForm) theForm = new TKeySystemsForm(appMainWindow.data());
  return theForm;
}

bool editKeySystems() {
  if (!keySystemsMayOpen()) return false;
  TKeySystemsForm *form = keySystemsForm();
  TKeysystemNameFields names;
  loadKeysystemNameFields(names);
  form->fillFields(names);
  // Must follow the load: the kept window may still have OK enabled from edits that were cancelled
  // last time.
  form->SaveBtn->setEnabled(false);
  return form->exec() == QDialog::Accepted;
}
