/*
 * Lets the user pick one record in a modal two-column grid and hands back its id. The picking
 * functions share one dialog: each gets it from ensureObjectSelWin, refills the grid with signals
 * blocked, then calls runObjectSelWin, which turns the dialog's end code into an id. The id
 * travels as the row object of column 0, so the shown texts are never parsed back. Row 0 holds the
 * headings, hence data row i + 1 belongs to list entry i.
 */
#include "shell/ui/ObjectSelUnit.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ZoomUnit.h"

// Becomes null by itself when the dialog is destroyed, for instance together with its parent, so
// ensureObjectSelWin then makes a new one instead of using a dead pointer.
QPointer<TObjectSelWin> objectSelWin;

TObjectSelWin::TObjectSelWin(QWidget *parent) : QDialog(parent) {
  setObjectName("ObjectSelWin");
  setWindowTitle(" Objekt auswählen");
  resize(376, 422);
  auto *layout = new QVBoxLayout(this);
  Grid = new TStringGrid(this);
  Grid->setObjectName("Grid");
  Grid->setColSizing(true);
  Grid->setColCount(2);
  Grid->setFixedCols(0);
  Grid->setFixedRows(1);
  Grid->setRowCount(2);
  Grid->verticalHeader()->setDefaultSectionSize(22);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(Grid);
  auto *box = new QDialogButtonBox(this);
  box->setObjectName("ButtonBox");
  OkBtn = box->addButton("OK", QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName("OkBtn");
  AllBtn = box->addButton("Alle auswählen", QDialogButtonBox::ActionRole);
  AllBtn->setObjectName("AllBtn");
  ESCBtn = box->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  ESCBtn->setObjectName("ESCBtn");
  layout->addWidget(box);
  // The end codes are read in runObjectSelWin: 1 takes the current row and 5 means all. Any other
  // code, such as 2 here or the 0 Qt gives for Esc, counts as nothing chosen.
  connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
  connect(AllBtn, &QPushButton::clicked, this, [this] { done(5); });
  connect(ESCBtn, &QPushButton::clicked, this, [this] { done(2); });
  connect(Grid, &QTableWidget::cellClicked, this, [this](int, int) { GridClick(); });
  // Covers moves by keyboard too, which raise no click.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { GridClick(); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { GridDblClick(); });
  // FormCreate
  translateForm(this);
  Grid->setColumnWidth(0, 60);
  Grid->setColumnWidth(1, Grid->width() - Grid->columnWidth(0) - 30);
  // The width set above comes from the grid's size before the dialog is laid out; stretching lets
  // the name column follow the real width.
  Grid->horizontalHeader()->setStretchLastSection(true);
}

void TObjectSelWin::GridClick() {
  // Row 0 is the heading and a negative row means no current cell; neither can be confirmed.
  bool dataRow = Grid->Row() > 0;
  OkBtn->setEnabled(dataRow);
  OkBtn->setDefault(dataRow);
}

void TObjectSelWin::GridDblClick() {
  if (Grid->Row() > 0) done(1);
}

TObjectSelWin *ensureObjectSelWin() {
  if (!objectSelWin) {
    objectSelWin = new TObjectSelWin(appMainWindow.data());
    zoomFormOrFrame(objectSelWin, 1);
  }
  return objectSelWin;
}

// Ids of up to three digits line up in the proportional font: two blanks
// before an id below 100, four more before one below 10 (so 7 gets six).
std::string paddedIdText(int64_t id) {
  std::string text = std::to_string(id);
  if (id < 100) text = "  " + text;
  if (id < 10) text = "    " + text;
  return text;
}

// Runs the filled dialog: the row object of the current data row on OK, -1
// for "all", else 0; the grid is emptied afterwards.
static int64_t runObjectSelWin(TObjectSelWin *w) {
  TStringGrid *g = w->Grid;
  g->setFocus();
  int r = w->exec();
  int64_t result = 0;
  // The id must be read before clearGrid below empties the rows.
  if (r == 1) result = g->Row() > 0 ? g->Objects(0, g->Row()) : 0;
  else if (r == 5) result = -1;
  // Keeps the clearing from running GridClick through currentCellChanged.
  QSignalBlocker block(g);
  clearGrid(g);
  return result;
}

static void sortByText(TNamedIds &entries) {
  // Ignores case and follows the locale's order; entries with equal names keep the order they came
  // in.
  std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
    return QString::localeAwareCompare(toQ(a.first).toCaseFolded(), toQ(b.first).toCaseFolded()) < 0;
  });
}

int64_t selectBuilding() {
  if (!DB) return 0;
  TItemList ids;
  DB->getActiveIdsOfClass(2, &ids);
  TNamedIds names;
  for (int32_t i = 0; i < ids.count(); ++i) {
    std::string text;
    DB->getDisplayText(text, ids.get(i));
    names.emplace_back(text, ids.get(i));
  }
  sortByText(names);
  return selectFromList(names, false);
}

int64_t selectDoorOfBuildingFloor(int64_t building, const std::string &floor) {
  TObjectSelWin *w = ensureObjectSelWin();
  TStringGrid *g = w->Grid;
  {
    // Blocked only within this scope: filling must not switch OK on through GridClick, but the
    // running dialog needs the signals again.
    QSignalBlocker block(g);
    clearGrid(g);
    g->setCells(0, 0, " " + termDoor().text);
    g->setCells(1, 0, " " + UnitVT100::phraseText(87));
    w->OkBtn->setEnabled(false);
    w->OkBtn->setDefault(false);
    w->AllBtn->setEnabled(false);
    TNamedIds doors;
    if (DB) {
      TItemList ids;
      activeItemsOfClassInBuilding(3, building, &ids);
      for (int32_t i = 0; i < ids.count(); ++i) {
        std::string flr, text;
        DB->getValue(flr, ids.get(i), "flr");
        // An exact text comparison, so "1" and "01" are different floors.
        if (flr != floor) continue;
        DB->getDisplayText(text, ids.get(i));
        doors.emplace_back(text, ids.get(i));
      }
    }
    sortByText(doors);
    // With no matching door the dialog still opens, unlike selectFromList, which returns at once.
    if (!doors.empty()) g->setRowCount(static_cast<int>(doors.size()) + 1);
    for (size_t i = 0; i < doors.size(); ++i) {
      int row = static_cast<int>(i) + 1;
      int64_t id = doors[i].second;
      std::string number, name;
      // DB needs no check here: doors has entries only if DB was set above.
      DB->getValue(number, id, "romn");
      DB->getValue(name, id, "rom");
      std::string room = number + " " + name;
      // Trims the blank left over when one part is empty: " Office" gives a = 1 and b = 6, so six
      // characters from index 1. If both are empty, only a blank remains and the room becomes
      // empty.
      size_t a = room.find_first_not_of(' '), b = room.find_last_not_of(' ');
      room = a == std::string::npos ? std::string() : room.substr(a, b - a + 1);
      g->setObjects(0, row, id);
      g->setCells(0, row, blankAndTrimRight(doors[i].first));
      g->setCells(1, row, blankAndTrimRight(room));
    }
    g->setCurrentCell(-1, -1);
  }
  int64_t result = runObjectSelWin(w);
  // Folds -1 into 0, so callers get either a positive id or 0.
  return result > 0 ? result : 0;
}

int64_t selectFromList(const TNamedIds &names, bool allowAll) {
  if (names.empty()) return 0;
  TObjectSelWin *w = ensureObjectSelWin();
  TStringGrid *g = w->Grid;
  {
    QSignalBlocker block(g);
    clearGrid(g);
    g->setCells(0, 0, " ID");
    g->setCells(1, 0, blankAndTrimRight(UnitVT100::phraseText(2)));
    w->OkBtn->setEnabled(false);
    w->OkBtn->setDefault(false);
    w->AllBtn->setEnabled(allowAll);
    // One row more than names for the heading: three names need four rows.
    g->setRowCount(static_cast<int>(names.size()) + 1);
    for (size_t i = 0; i < names.size(); ++i) {
      int row = static_cast<int>(i) + 1;
      g->setCells(0, row, paddedIdText(names[i].second));
      g->setCells(1, row, blankAndTrimRight(names[i].first));
      g->setObjects(0, row, names[i].second);
    }
    g->setCurrentCell(-1, -1);
  }
  return runObjectSelWin(w);
}
