/*
 * Builds the window for a key's numbered copies and links its grid, popup and editor to the logic
 * object, which holds the data and decides what is allowed. fillStampedKeys copies the logic's
 * lines into the grid, and selectedIndex leads from a grid row back to its line. A handover action
 * is stored in the logic and closes the window; showStampedKeysWindow then returns the code and
 * showStampedKeys starts the action. Changes to the copies are made while the window stays open
 * and end in a refill. After a refill, line pointers and indexes taken earlier must not be used.
 */
#include "handover/ui/StampedKeysFrameUnitUi.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

std::string german(const char *text) { return translateText(text, lngGerman).text; }
// Grid titles carry one blank on each side.
std::string title(const std::string &text) { return " " + text + " "; }

QFrame *panel(QWidget *owner, const char *name) {
  auto *p = new QFrame(owner);
  p->setObjectName(name);
  return p;
}

QLineEdit *edit(QWidget *owner, const char *name) {
  auto *e = new QLineEdit(owner);
  e->setObjectName(name);
  return e;
}

QPushButton *button(QWidget *owner, const char *name, const char *caption) {
  auto *b = new QPushButton(toQ(german(caption)), owner);
  b->setObjectName(name);
  return b;
}

}  // namespace

TStampedKeysFrame::TStampedKeysFrame(QWidget *owner) : TContentFrame(owner) {
  setObjectName("StampedKeysFrame");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  TopPanel = panel(this, "TopPanel");
  auto *top = new QVBoxLayout(TopPanel);
  KeyNameLabel = new QLabel(TopPanel);
  KeyNameLabel->setObjectName("KeyNameLabel");
  QFont bold = KeyNameLabel->font();
  bold.setBold(true);
  KeyNameLabel->setFont(bold);
  Label1 = new QLabel(toQ(german("Mittels der rechten Maustaste werden Ihnen Funktionen angeboten (Popup-Menü).")),
                      TopPanel);
  Label1->setObjectName("Label1");
  top->addWidget(KeyNameLabel);
  top->addWidget(Label1);
  outer->addWidget(TopPanel);

  grid = new TTableGrid(this);
  grid->setObjectName("grid");
  auto *table = new TTable();
  // Row 0 is the header that fillStampedKeys adds first; the checks against fixedRows rely on it.
  table->fixedRowCount = 1;
  grid->setTable(table, true, true);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->setMinimumSize(zoomX(560), zoomY(260));
  // One line per copy.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + zoomY(8));
  outer->addWidget(grid, 1);

  EdPanel = panel(this, "EdPanel");
  auto *ed = new QHBoxLayout(EdPanel);
  StampEd = edit(EdPanel, "StampEd");
  CabinetCombo = new QComboBox(EdPanel);
  CabinetCombo->setObjectName("CabinetCombo");
  HookEd = edit(EdPanel, "HookEd");
  EdSaveBtn = button(EdPanel, "EdSaveBtn", "Speichern");
  EdCancelBtn = button(EdPanel, "EdCancelBtn", "Abbrechen");
  ed->addWidget(new QLabel(toQ(german("Kennung")), EdPanel));
  ed->addWidget(StampEd, 1);
  ed->addWidget(new QLabel(toQ(german("Schrank")), EdPanel));
  ed->addWidget(CabinetCombo, 1);
  ed->addWidget(new QLabel(toQ(german("Haken")), EdPanel));
  ed->addWidget(HookEd, 1);
  ed->addWidget(EdSaveBtn);
  ed->addWidget(EdCancelBtn);
  // Stays hidden until openEditor shows it for a new copy or for the selected one.
  EdPanel->hide();
  outer->addWidget(EdPanel);

  SumPanel = panel(this, "SumPanel");
  auto *sum = new QHBoxLayout(SumPanel);
  SumLabel = new QLabel(SumPanel);
  SumLabel->setObjectName("SumLabel");
  sum->addWidget(SumLabel);
  outer->addWidget(SumPanel);

  GridPopupMenu = new QMenu(this);
  GridPopupMenu->setObjectName("GridPopupMenu");
  auto entry = [this](const char *name, const char *caption) {
    QAction *a = GridPopupMenu->addAction(toQ(german(caption)));
    a->setObjectName(name);
    return a;
  };
  IssueMenu = entry("IssueMenu", "Schlüssel ausgeben ...");
  ReturnMenu = entry("ReturnMenu", "Rücknahme ...");
  LostMenu = entry("LostMenu", "Verlust ...");
  FoundMenu = entry("FoundMenu", "Wiedergefunden ...");
  DefectMenu = entry("DefectMenu", "Defekt ...");
  NotDefectMenu = entry("NotDefectMenu", "Defekt widerrufen ...");
  GridPopupMenu->addSeparator();
  NewMenu = entry("NewMenu", "Neue Kennung ...");
  EditDepotMenu = entry("EditDepotMenu", "Schrank/Haken bearbeiten ...");
  DeleteMenu = entry("DeleteMenu", "Kennung löschen ...");
  GridPopupMenu->addSeparator();
  ShowPersonMenu = entry("ShowPersonMenu", "Person anzeigen");

  // The numbers are the action codes that go to the logic and come back as the window's result. 0
  // must stay unused here, since it means that no action was chosen.
  const std::pair<QAction *, int32_t> actions[] = {{IssueMenu, 2}, {ReturnMenu, 3},    {LostMenu, 5},
                                                   {FoundMenu, 6}, {DefectMenu, 4},    {NotDefectMenu, 7},
                                                   {ShowPersonMenu, 12}};
  for (const auto &[action, code] : actions)
    connect(action, &QAction::triggered, this, [this, code = code] { chooseAction(code); });
  connect(NewMenu, &QAction::triggered, this, &TStampedKeysFrame::NewMenuClick);
  connect(EditDepotMenu, &QAction::triggered, this, &TStampedKeysFrame::EditDepotMenuClick);
  connect(DeleteMenu, &QAction::triggered, this, &TStampedKeysFrame::DeleteMenuClick);
  connect(EdSaveBtn, &QPushButton::clicked, this, &TStampedKeysFrame::EdSaveBtnClick);
  connect(EdCancelBtn, &QPushButton::clicked, this, &TStampedKeysFrame::EdCancelBtnClick);
  // A right click selects the row under the mouse before the popup opens.
  connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    // On the header, or below the last row where rowAt gives -1, the selection stays as it was, so
    // the popup then applies to the row selected before. The position is in viewport coordinates
    // and is mapped from there.
    const int32_t row = grid->rowAt(pos);
    if (row >= grid->fixedRows) grid->selectSingleRow(row);
    GridPopupMenuPopup();
    GridPopupMenu->popup(grid->viewport()->mapToGlobal(pos));
  });

  // The top and sum panels lie on the program's light blue gradient.
  for (QWidget *p : {static_cast<QWidget *>(TopPanel), static_cast<QWidget *>(SumPanel)}) {
    // The style must be applied before the size hint is read, or the gradient could be made for
    // the wrong height. It is then lowered so that the labels stay visible above it.
    p->ensurePolished();
    if (QLabel *gradient = createGradientImage(p, p->sizeHint().height(), gradientTop, gradientBottom))
      gradient->lower();
  }
}

TStampedKeysFrame::~TStampedKeysFrame() { destroying = true; }

void TStampedKeysFrame::fillStampedKeys(int64_t key) {
  // The logic loads first, since the rows, the key name and the sum below are all read from it.
  logic.fill(key);
  TTable *table = grid->table;
  table->clear(true);
  TTableRow *head = table->addRow();
  head->kind = rkHeader;
  // The titles must keep the order of the six texts from rowTexts, because column c takes its
  // title and its cell by the same index.
  const std::string titles[6] = {UnitVT100::phraseText(94), termCabinet().text, UnitVT100::phraseText(99),
                                 german("Ausgabedatum"),     german("Beleg-Nr."),  termHolder().text};
  for (int32_t c = 0; c < 6; ++c) head->setCellText(c, title(titles[c]));
  for (int32_t i = 0; i < logic.rowCount(); ++i) {
    const std::array<std::string, 6> texts = logic.rowTexts(i);
    TTableRow *row = table->addRow();
    // The grid may sort its rows: each keeps the index of its copy.
    row->idA = i;
    for (int32_t c = 0; c < 6; ++c) row->setCellText(c, texts[size_t(c)]);
  }
  // The marks belong to the rows just cleared, so they are dropped before the grid reads the table
  // again.
  grid->markedRows.reset();
  grid->refreshFromTable(true);
  KeyNameLabel->setText(toQ(logic.keyNameText()));
  SumLabel->setText(toQ(logic.sumText()));
}

int32_t TStampedKeysFrame::selectedIndex() const {
  // The grid's row number is not the line index: with one header row and a sorted grid, row 1 may
  // hold the copy with idA 4, and the result is 4. The header and an empty selection give -1.
  const int32_t row = grid->currentRow();
  if (row < grid->fixedRows || !grid->table) return -1;
  const TTableRow *r = grid->table->row(row);
  return r ? static_cast<int32_t>(r->idA) : -1;
}

void TStampedKeysFrame::GridPopupMenuPopup() {
  const int32_t index = selectedIndex();
  // Without a selected copy the state is asked for with nullptr, so that function also decides
  // which entries remain usable then.
  const TStampedMenuState s = stampedMenuState(index >= 0 ? logic.line(index) : nullptr);
  IssueMenu->setEnabled(s.issue);
  ReturnMenu->setEnabled(s.ret);
  LostMenu->setEnabled(s.lost);
  FoundMenu->setEnabled(s.found);
  DefectMenu->setEnabled(s.defect);
  NotDefectMenu->setEnabled(s.notDefect);
  NewMenu->setEnabled(s.newEntry);
  EditDepotMenu->setEnabled(s.editDepot);
  DeleteMenu->setEnabled(s.remove);
  ShowPersonMenu->setEnabled(s.showPerson);
}

void TStampedKeysFrame::chooseAction(int32_t code) {
  // Without a host window there is nothing to close. When the logic refuses the choice, the window
  // stays open and no code is returned.
  if (!hostWindow) return;
  if (!logic.choose(code, selectedIndex())) return;
  hostWindow->requestClose(1);
}

void TStampedKeysFrame::NewMenuClick() {
  if (!logic.mayChangeCopies()) return;
  // nullptr opens the editor for a new copy, with the stamp field free to edit.
  openEditor(nullptr);
}

void TStampedKeysFrame::EditDepotMenuClick() {
  const int32_t index = selectedIndex();
  if (index < 0 || !logic.mayChangeCopies()) return;
  openEditor(logic.line(index));
}

void TStampedKeysFrame::DeleteMenuClick() {
  const int32_t index = selectedIndex();
  if (index < 0) return;
  // Deleting shifts the line indexes, so the grid is rebuilt from the logic; 0 keeps the key
  // shown. A refused deletion leaves the grid untouched.
  if (logic.deleteCopy(index)) fillStampedKeys(0);
}

void TStampedKeysFrame::openEditor(const TUniquePieces_LineInfo *line) {
  // The grid is locked while the editor is open, so the selection cannot move and no popup action
  // can refill the list that editedLine points into. closeEditor unlocks it.
  grid->setEnabled(false);
  editedLine = line;
  CabinetCombo->clear();
  // The object pointers are not real objects but ids stored as pointers. They are turned back into
  // integers and must not be dereferenced.
  std::unique_ptr<TStringList> cabinets = makeCabinetList(0);
  // The list carries each cabinet's id as its object.
  for (int32_t i = 0; cabinets && i < cabinets->GetCount(); ++i)
    CabinetCombo->addItem(toQ(cabinets->Get(i)),
                          QVariant::fromValue<qlonglong>(reinterpret_cast<intptr_t>(cabinets->GetObject(i))));
  int64_t cabinet = 0;
  std::string hook;
  if (line) {
    // Fills in the cabinet and hook for an existing copy; for a new one they stay 0 and empty.
    getPieceHookOrParent(line->pieceId, cabinet, hook);
    StampEd->setText(toQ(line->engraving));
    // The stamp of an existing copy is fixed; only its cabinet and hook can be edited.
    StampEd->setEnabled(false);
  } else {
    StampEd->clear();
    StampEd->setEnabled(true);
  }
  // findData gives -1 for a cabinet that is not in the list, so the box then shows no choice, just
  // as for a new copy. The id is searched as qlonglong, the type it was stored with.
  CabinetCombo->setCurrentIndex(line ? CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabinet)) : -1);
  HookEd->setText(toQ(hook));
  EdPanel->show();
  if (StampEd->isEnabled())
    StampEd->setFocus();
  else
    CabinetCombo->setFocus();
}

void TStampedKeysFrame::closeEditor() {
  // Only the frame's pointer is dropped; the line itself belongs to the logic.
  editedLine = nullptr;
  EdPanel->hide();
  grid->setEnabled(true);
  grid->setFocus();
}

void TStampedKeysFrame::EdCancelBtnClick() { closeEditor(); }

void TStampedKeysFrame::EdSaveBtnClick() {
  // No choice in the box is passed on as cabinet 0. If saving fails, the editor stays open with
  // the input kept, so it can be corrected.
  const int64_t cabinet =
      CabinetCombo->currentIndex() >= 0 ? static_cast<int64_t>(CabinetCombo->currentData().toLongLong()) : 0;
  // The logic refills its list on success, which frees the edited line.
  if (!logic.saveEditor(fromQ(StampEd->text()), cabinet, fromQ(HookEd->text()), editedLine)) return;
  // The pointer is cleared before anything else runs, as the line behind it is already gone. The
  // grid is then refilled while still locked, and closeEditor frees it last.
  editedLine = nullptr;
  fillStampedKeys(0);
  closeEditor();
}

int32_t showStampedKeysWindow(TStampedKeysFrame *frame, TContentForm *form, int64_t key) {
  if (!frame || !form) return 0;
  TWindowFrame *window = form->newWindowFrame(true);
  if (!window) return 0;
  // The window may be destroyed while the modal loop runs; the guard then turns null and the
  // cleanup below is skipped.
  QPointer<TWindowFrame> guard(window);
  window->FootPanel->hide();
  frame->EdPanel->hide();
  window->setContentFrame(frame, false);
  // Filled before the window is zoomed, fitted and centred, so that its size follows the real
  // content.
  frame->fillStampedKeys(key);
  window->setTitle(getPhraseByIDCR(178), lngGerman);
  const std::string hint = getPhraseByIDCR(180);
  // Measured as a QString, so an umlaut counts as one character and not as two bytes. A hint of 8
  // characters is shown as it is; from 9 on phrase 181 takes its place.
  frame->Label1->setText(toQ(QString::fromStdString(hint).size() > 8 ? getPhraseByIDCR(181) : hint));
  zoomFormOrFrame(window, 1);
  window->fitToContent();
  window->centerInParent();
  window->raise();
  window->showModal(frame->grid);
  if (guard) {
    guard->removeOverlay();
    delete guard.data();  // hands the frame back to the caller
  }
  // The frame outlives its window, so the chosen code can still be read here.
  return frame->logic.chosenAction;
}

bool showStampedKeys(int64_t keyId) {
  if (keyId == 0 || warnIfBusy()) return false;
  auto *form = qobject_cast<TContentForm *>(appMainWindow.data());
  if (!form) return false;
  // The frame lives on the stack: it must be free of its window again before this function
  // returns, which showStampedKeysWindow sees to.
  TStampedKeysFrame frame;
  const int32_t action = showStampedKeysWindow(&frame, form, keyId);
  // Taking the line over keeps the chosen copy alive for the whole start of the action, whatever
  // the logic does with its own list. Both a code and a line are needed to start anything.
  const std::unique_ptr<TUniquePieces_LineInfo> line = std::move(frame.logic.chosenLine);
  return action != 0 && line && startStampedKeyAction(action, line.get());
}
