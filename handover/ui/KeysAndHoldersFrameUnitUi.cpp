/*
 * Builds and runs a modal window listing keys against their holders, with filters above a grid and
 * buttons to export, print or jump to a record. The filter widgets hold the state: options() reads
 * them afresh and refreshTable turns them into a new table each time one changes.
 * runKeysAndHoldersWindow creates the frame, fills the combos, then builds the first table and
 * opens the window; the order matters because options() depends on the filled combos. A jump
 * button leaves its id in the frame, which is read once the window has closed. Frames register
 * themselves in a list so that a language switch can reach them.
 */
#include "handover/ui/KeysAndHoldersFrameUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

// Translates at once into the language in force, for combo entries that fillCombos and
// applyLanguage set themselves, whereas de() leaves the German text for the frame's translator.
std::string german(const char *text) { return translateText(text, lngGerman).text; }
// A caption as designed: the frame's translator shows it in the language in
// force and follows every switch.
QString de(const char *text) { return QString::fromUtf8(text); }
// Item data of the "all" entries in SysCombo and CabCombo. It cannot be 0, because SysCombo has a
// second fixed entry that carries 0 as a choice of its own.
constexpr int64_t kAll = 2147483647;

// The frames alive now, for a language switch.
std::vector<TKeysAndHoldersFrame *> &liveFrames() {
  // Plain pointers without ownership: the constructor adds a frame and the destructor takes it
  // out, so an entry is valid only while both keep to that.
  static std::vector<TKeysAndHoldersFrame *> frames;
  return frames;
}

}  // namespace

// Only builds and connects the widgets. The combos stay empty and the grid has no table until
// fillCombos and refreshTable are called, in that order.
TKeysAndHoldersFrame::TKeysAndHoldersFrame(QWidget *owner) : TContentFrame(owner) {
  setObjectName("KeysAndHoldersFrame");
  auto *outer = new QVBoxLayout(this);
  auto *top = new QHBoxLayout();
  auto *radio = new QGroupBox(de(" Sortierung "), this);
  radio->setObjectName("RadioGroup1");
  auto *radioLayout = new QVBoxLayout(radio);
  SortByKeys = new QRadioButton(toQ(termKey().text), radio);
  SortByKeys->setObjectName("SortByKeys");
  SortByHolders = new QRadioButton(toQ(termHolder().text), radio);
  SortByHolders->setObjectName("SortByHolders");
  // Set before the toggled signals are connected, so that choosing the default order does not
  // build a table while the combos are still empty. The same holds for ShowDefectCheck below.
  SortByKeys->setChecked(true);
  radioLayout->addWidget(SortByKeys);
  radioLayout->addWidget(SortByHolders);
  top->addWidget(radio);
  auto *filters = new QGridLayout();
  auto combo = [this](const char *name) {
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->setMinimumWidth(zoomX(180));  // room for the "all" entries at the font in force
    return c;
  };
  SysCombo = combo("SysCombo");
  DeptCombo = combo("DeptCombo");
  CabCombo = combo("CabCombo");
  filters->addWidget(new QLabel(de("Schließanlage"), this), 0, 0);
  filters->addWidget(SysCombo, 0, 1);
  filters->addWidget(new QLabel(de("Abteilung"), this), 1, 0);
  filters->addWidget(DeptCombo, 1, 1);
  filters->addWidget(new QLabel(de("Schrank"), this), 0, 2);
  filters->addWidget(CabCombo, 0, 3);
  ShowDefectCheck = new QCheckBox(de("Defekte und verlorene Schlüssel anzeigen"), this);
  ShowDefectCheck->setObjectName("ShowDefectCheck");
  ShowDefectCheck->setChecked(true);
  CabBestandCheck = new QCheckBox(de("zusätzliche Zeilen für Bestände im Schrank"), this);
  CabBestandCheck->setObjectName("CabBestandCheck");
  filters->addWidget(ShowDefectCheck, 2, 0, 1, 2);
  filters->addWidget(CabBestandCheck, 1, 2, 1, 2);
  top->addLayout(filters, 1);
  outer->addLayout(top);

  grid = new TTableGrid(this);
  grid->setObjectName("Grid");
  outer->addWidget(grid, 1);

  auto *foot = new QHBoxLayout();
  auto button = [this](const char *name, const char *text) {
    auto *b = new QPushButton(de(text), this);
    b->setObjectName(name);
    return b;
  };
  ExportBtn = button("ExportBtn", "Exportieren");
  ExportBtn->setToolTip(de("Exportieren als Excel- oder CSV-Datei"));
  PrintBtn = button("PrintBtn", "PDF/Drucken");
  GotoKeyBtn = button("GotoKeyBtn", "Schlüssel aufrufen");
  GotoPersonBtn = button("GotoPersonBtn", "Person aufrufen");
  EscBtn = button("EscBtn", "Schließen");
  foot->addWidget(ExportBtn);
  foot->addWidget(PrintBtn);
  foot->addStretch(1);
  for (QPushButton *b : {GotoKeyBtn, GotoPersonBtn, EscBtn}) foot->addWidget(b);
  outer->addLayout(foot);
  resize(1100, 650);

  // Changing the order toggles both radio buttons, one off and one on. Reacting only to the one
  // switched on rebuilds the table once instead of twice.
  connect(SortByKeys, &QRadioButton::toggled, this, [this](bool on) {
    if (on) refreshTable();
  });
  connect(SortByHolders, &QRadioButton::toggled, this, [this](bool on) {
    if (on) refreshTable();
  });
  for (QCheckBox *c : {ShowDefectCheck, CabBestandCheck}) connect(c, &QCheckBox::toggled, this, [this] { refreshTable(); });
  // activated comes only from a choice by the user, not from setCurrentIndex or insertItem.
  // fillCombos can therefore fill and preset the three boxes without building a table for each
  // step.
  for (QComboBox *c : {SysCombo, DeptCombo, CabCombo})
    connect(c, qOverload<int>(&QComboBox::activated), this, [this] { refreshTable(); });
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { GotoKeyBtnClick(); });
  connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { GotoPersonBtnClick(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
  // Closes with 11 where the jump buttons use 1, and leaves the chosen ids untouched, so without a
  // pick they are still 0.
  connect(EscBtn, &QPushButton::clicked, this, [this] {
    if (hostWindow) hostWindow->requestClose(11);
  });
  liveFrames().push_back(this);
  // Comes after all widgets have been made, so that the translator finds them; the sort captions
  // follow, because they are terms and not phrases.
  translateForm(this);
  setSortCaptions();
}

void TKeysAndHoldersFrame::setSortCaptions() {
  // The terms (which a user may have configured) as they are: no phrase to translate.
  setLngCaption(SortByKeys, termKey().text, lngFixed);
  setLngCaption(SortByHolders, termHolder().text, lngFixed);
}

// Leaves the list first, otherwise the next language switch would call applyLanguage on a deleted
// frame.
TKeysAndHoldersFrame::~TKeysAndHoldersFrame() {
  std::erase(liveFrames(), this);
  removeFormTranslator(this);
}

// Changes item texts only, so the current index and item data stay as they are and no filter
// signal is sent. The count checks let it run on a frame whose combos have not been filled yet.
void TKeysAndHoldersFrame::applyLanguage() {
  // The "all" entries are told by their ids and places, so the choices stay.
  if (SysCombo->count() >= 2) {
    SysCombo->setItemText(0, toQ(getPhraseRecByID(186).text));
    SysCombo->setItemText(1, toQ(getPhraseRecByID(185).text));
  }
  if (DeptCombo->count() > 0) DeptCombo->setItemText(0, toQ(UnitVT100::phraseText(144)));
  // The entry is checked by its data before it is renamed, so a real cabinet standing first would
  // keep its name.
  if (CabCombo->count() > 0 && CabCombo->itemData(0).toLongLong() == kAll)
    CabCombo->setItemText(0, toQ(german("alle anzeigen")));
  setSortCaptions();
  // The table's titles are the terms of the language it was built in.
  if (grid->table) refreshTable();
}

void retranslateKeysAndHoldersWindows() {
  for (TKeysAndHoldersFrame *frame : liveFrames()) frame->applyLanguage();
}

// Puts the "all" entry at index 0 of each box and selects it. applyLanguage and options() rely on
// these places: in SysCombo index 0 is all, index 1 the entry with id 0, and the locking systems
// start at index 2.
void TKeysAndHoldersFrame::fillCombos() {
  SysCombo->clear();
  SysCombo->addItem(toQ(getPhraseRecByID(186).text), qlonglong(kAll));
  SysCombo->addItem(toQ(getPhraseRecByID(185).text), qlonglong(0));
  TStringList systems;
  fillKeysystemCombo(&systems, false);
  // The list carries each system's id in its object slot, as a number cast to a pointer; it is
  // cast back here and never dereferenced.
  for (int32_t i = 0; i < systems.Count(); ++i)
    SysCombo->addItem(toQ(systems.Strings(i)), qlonglong(reinterpret_cast<intptr_t>(systems.Objects(i))));
  TComboChoiceBox dept(DeptCombo);
  fillDepartmentCombo(&dept, true);
  DeptCombo->setCurrentIndex(0);
  TComboChoiceBox cab(CabCombo);
  // Without a database the cabinet box gets just the "all" entry added below.
  if (DB) {
    TItemList cabinets;
    DB->getActiveIdsOfClass(8, &cabinets);
    fillComboWithRecords(&cab, &cabinets, false, false, 0);
  }
  // Inserted after the records have been filled in, which pushes them down by one, so that "all"
  // ends up first.
  CabCombo->insertItem(0, toQ(german("alle anzeigen")), qlonglong(kAll));
  CabCombo->setCurrentIndex(0);
  SysCombo->setCurrentIndex(0);
}

// Reads the widgets as they stand and changes nothing. The system keeps the "all" value, while the
// cabinet turns it into 0: with both boxes on "all", keysystem is 2147483647 and cabinet is 0. A
// box without a selection counts as "all".
TKeysAndHoldersOptions TKeysAndHoldersFrame::options() const {
  TKeysAndHoldersOptions o;
  o.byHolders = SortByHolders->isChecked();
  o.keysystem = SysCombo->currentIndex() >= 0 ? SysCombo->currentData().toLongLong() : kAll;
  o.showLostAndDefect = ShowDefectCheck->isChecked();
  // Departments are filtered by their shown name, not by an id. Index 0 is "all" and switches the
  // filter off, although department still receives that entry's text.
  o.departmentFilterOn = DeptCombo->currentIndex() > 0;
  o.department = DeptCombo->currentText().toStdString();
  const int64_t cabinet = CabCombo->currentIndex() >= 0 ? CabCombo->currentData().toLongLong() : kAll;
  o.cabinet = cabinet == kAll ? 0 : cabinet;
  o.stockRows = CabBestandCheck->isChecked();
  return o;
}

// Drops the old table, builds a new one from the current filters and hands it to the grid.
void TKeysAndHoldersFrame::refreshTable() {
  grid->clearTable(true);
  std::unique_ptr<TWaitPanel> wait(showWaitPanelOn(window()));
  // Building the table blocks the event loop, so pending events are handled first to let the wait
  // panel appear. The panel goes away when this method returns, after the columns have been sized.
  uiHooks().processMessages();
  std::unique_ptr<TTable> table = makeKeysAndHoldersTable(options());
  // release() gives up ownership here, so from this call on the table belongs to the grid.
  grid->setTable(table.release(), true, true);
  grid->autoSizeColumns(true, 300);
}

// The grid's row number is used unchanged as the table's row number; row 0 and a missing selection
// pick nothing. The id is stored before the close request, so it is there when the modal loop
// ends. A row whose idA is 0 closes the window too and returns the same 0 as no pick.
void TKeysAndHoldersFrame::GotoKeyBtnClick() {
  const int32_t row = grid->currentRow();
  if (row < 1 || !grid->table) return;
  chosenKeyId = grid->table->row(row)->idA;
  if (hostWindow) hostWindow->requestClose(1);
}

// Works like GotoKeyBtnClick but takes idB, the row's person, and leaves chosenKeyId alone.
void TKeysAndHoldersFrame::GotoPersonBtnClick() {
  const int32_t row = grid->currentRow();
  if (row < 1 || !grid->table) return;
  chosenPersonId = grid->table->row(row)->idB;
  if (hostWindow) hostWindow->requestClose(1);
}

// Stops silently when right 11 is forbidden or no file name comes back. The wait panel is hidden
// whether or not the export succeeded, and the file is shown only if it was written.
void TKeysAndHoldersFrame::ExportBtnClick() {
  if (userAuth && userAuth->isForbidden(11)) return;
  const std::string file = shellWindow().chooseExportFile(keysAndHoldersExportName());
  if (file.empty()) return;
  showPrintOrExportWait(true);
  const bool written = exportKeysAndHoldersTable(grid->table, file);
  hideMainWaitPanel();
  if (written) shellWindow().showFileInExplorer(file);
}

void TKeysAndHoldersFrame::PrintBtnClick() {
  if (userAuth && userAuth->isForbidden(11)) return;
  if (!grid->table) return;
  // Prints a copy, so the grid's own table is not touched. Only row kind, text, bold and right
  // alignment are carried over.
  TTable copy;
  for (int32_t i = 0; i < grid->table->count(); ++i) {
    const TTableRow *from = grid->table->row(i);
    TTableRow *to = copy.addRow();
    to->kind = from->kind;
    for (int32_t c = 0; c < from->count(); ++c) {
      const TTableCell *cell = from->cell(c);
      if (!cell) continue;
      // A hidden cell becomes an empty text in the same column instead of being dropped: with
      // column 2 hidden, column 3 still prints as column 3.
      to->setCellText(c, cell->hidden ? std::string() : cell->getText());
      to->getCell(c)->bold = cell->bold;
      to->getCell(c)->rightAlign = cell->rightAlign;
    }
  }
  printListTable(&copy);
}

// Both ids are zeroed first, so a forbidden right, a missing main window or a plain close all
// return 0 and 0.
void runKeysAndHoldersWindow(int64_t &keyId, int64_t &personId) {
  keyId = personId = 0;
  if (userAuth && userAuth->isForbidden(11)) return;
  TContentForm *form = vaultraForm ? static_cast<TContentForm *>(vaultraForm.data()) : nullptr;
  auto *frame = new TKeysAndHoldersFrame(nullptr);
  frame->fillCombos();
  if (form) {
    if (TWindowFrame *window = frame->openInWindowFrame(form, 2, false)) {
      window->FootPanel->hide();
      window->setTitle(translateText("Schlüssel und Besitzer", lngGerman).text, lngFixed);
      zoomFormOrFrame(window, 1);
      // The table is built before the window is fitted and centred, so that both steps work with
      // the filled grid.
      frame->refreshTable();
      window->fitToContent();
      window->centerInParent();
      // The window may already be gone when the modal loop ends. The guarded pointer is then null
      // and the delete does nothing.
      QPointer<TWindowFrame> guard(window);
      window->showModal(frame->grid);
      delete guard.data();
    }
  }
  // The picks live in the frame, so they are copied out before it is deleted.
  keyId = frame->chosenKeyId;
  personId = frame->chosenPersonId;
  delete frame;
}
