/*
 * Lists key and cylinder stocks in a filtered grid and leads the user to the chosen record.
 * filter() gathers the combos, checks and search fields, fillKeyBox turns them into lines, and
 * fillGrid writes these into Grid with the record and holder ids that rowRecord and rowHolder read
 * back. openKeyBoxFor sets the controls for a preset; keyBoxRunner then refreshes the combos,
 * fills the grid and runs the dialog. Its result decides the way on: Accepted leads to the record,
 * mrYes to the holder. filling_ keeps signals raised during a fill from starting another.
 */
#include "handover/ui/KeyBoxUnitUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "handover/ui/HandoverWidgetsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tools/SearchLikeGoogleUnit.h"

namespace {


// The window is kept between runs, and this turns to nullptr if it is destroyed with its parent,
// so that keyBoxForm makes a new one.
QPointer<TKeyBoxForm> form;

// The stored colours are BGR.
QColor fromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

const char *kYellow = "background-color: #FFFF00;";

// Yellow marks a filter that is in use. Combo boxes need the style from colouredComboStyle, other
// controls take the plain background; an empty style sheet removes the mark from either.
void markInUse(QWidget *w, bool inUse) {
  if (!inUse) w->setStyleSheet("");
  else if (qobject_cast<QComboBox *>(w)) w->setStyleSheet(colouredComboStyle(QColor(0xFF, 0xFF, 0x00)));
  else w->setStyleSheet(kYellow);
}

// Goes through UTF-16 because safeNameCharacters works on such strings. The matcher applies it to
// the expression and to the searched text alike, so both are compared in the same form.
std::string safeText(const std::string &text) {
  std::u16string out;
  safeNameCharacters(out, QString::fromStdString(text).toStdU16String());
  return QString::fromStdU16String(out).toStdString();
}

}  // namespace

TKeyBoxForm::TKeyBoxForm(QWidget *parent) : QDialog(parent) {
  setObjectName("KeyBoxForm");
  setWindowTitle(QString::fromUtf8(" Schlüssel- und Zylinderbestände"));
  auto *outer = new QVBoxLayout(this);
  auto *top = new QGridLayout();
  auto label = [this](const char *name, const std::string &text) {
    auto *l = new QLabel(toQ(text), this);
    l->setObjectName(name);
    return l;
  };
  auto combo = [this](const char *name) {
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    return c;
  };
  auto box = [this](const char *name, const std::string &text, bool on) {
    auto *c = new QCheckBox(toQ(text), this);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
  };
  WhatBox = combo("WhatBox");
  KSCombo = combo("KSCombo");
  GroupCombo = combo("GroupCombo");
  HouseCombo = combo("HouseCombo");
  top->addWidget(label("ShowLabel", "Zeige ..."), 0, 0);
  top->addWidget(WhatBox, 0, 1);
  top->addWidget(label("KSLabel", "Schließanlage"), 0, 2);
  top->addWidget(KSCombo, 0, 3);
  top->addWidget(label("GroupLabel", "Schließgruppe"), 1, 2);
  top->addWidget(GroupCombo, 1, 3);
  top->addWidget(label("HouseLabel", "Gebäude"), 2, 2);
  top->addWidget(HouseCombo, 2, 3);
  CabsMultiLineCheck = box("CabsMultiLineCheck", "mehrzeilig bei mehreren Schränken", false);
  HoldersMultiLineCheck = box("HoldersMultiLineCheck", "mehrzeilig bei mehreren Besitzern", false);
  withBunchesCheck = box("withBunchesCheck", "Schlüsselbunde anzeigen", true);
  top->addWidget(CabsMultiLineCheck, 1, 1);
  top->addWidget(HoldersMultiLineCheck, 2, 1);
  top->addWidget(withBunchesCheck, 3, 1);
  outer->addLayout(top);

  auto *search = new QHBoxLayout();
  auto line = [this](const char *name) {
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  SeekEd = line("SeekEd");
  SeekLockEd = line("SeekLockEd");
  SeekLenEd = line("SeekLenEd");
  search->addWidget(label("SeekLabel", "Suche:"));
  search->addWidget(label("SeekNameLabel", "Name"));
  search->addWidget(SeekEd, 2);
  search->addWidget(label("SeekLockLabel", "Schließung"));
  search->addWidget(SeekLockEd, 1);
  search->addWidget(label("SeekLenLabel", "Länge"));
  search->addWidget(SeekLenEd, 1);
  outer->addLayout(search);

  Grid = new TStringGrid(this);
  Grid->setObjectName("Grid");
  // Row 0 holds the titles, hence the tests for row >= 1 below and the offset of one between a
  // line and its grid row.
  Grid->setFixedRows(1);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->setDefaultSectionSize(22);
  outer->addWidget(Grid, 1);
  Grid->installEventFilter(this);
  noResultsPanel = new QLabel(Grid);
  noResultsPanel->setObjectName("noResultsPanel");
  noResultsPanel->setStyleSheet("background-color: white; font-weight: bold; padding: 12px;");
  noResultsPanel->hide();

  SumLabel = label("SumLabel", "");
  outer->addWidget(SumLabel);
  auto *bottom = new QHBoxLayout();
  auto button = [this](const char *name, const std::string &text) {
    auto *b = new QPushButton(toQ(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  ExportBtn = button("ExportBtn", "Exportieren");
  ExportBtn->setToolTip(QString::fromUtf8("Exportieren als CSV"));
  GotoKeyBtn = button("GotoKeyBtn", "Schlüssel aufrufen");
  GotoPersonBtn = button("GotoPersonBtn", "Person aufrufen");
  EscBtn = button("EscBtn", "Schließen");
  bottom->addWidget(ExportBtn);
  bottom->addStretch(1);
  for (QPushButton *b : {GotoKeyBtn, GotoPersonBtn, EscBtn}) bottom->addWidget(b);
  outer->addLayout(bottom);

  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1400, 1000);
  // The window system's title bar comes on top of the window's height: on a
  // low screen the window leaves room for it, so that its foot with the
  // buttons stays on the screen.
  const int titleBar = titleBarHeight(appMainWindow ? appMainWindow->window() : nullptr);
  // 1100 by 700 is the upper bound. On a screen with 1280 by 720 available and a title bar of 30
  // the height becomes 720 - 30 - 20 = 670, while the width stays 1100.
  resize(std::min(1100, std::min(1400, screen.width())),
         std::min(700, std::min(1000, screen.height() - titleBar - 20)));

  // activated comes from a choice by the user and not from setCurrentIndex, so refilling the
  // combos in code starts no fill of the grid. The groups depend on the keysystem and are
  // therefore renewed before the grid.
  connect(KSCombo, qOverload<int>(&QComboBox::activated), this, [this] {
    fillGroupCombo(0);
    fillGrid();
  });
  for (QLineEdit *e : {SeekEd, SeekLockEd, SeekLenEd}) connect(e, &QLineEdit::textChanged, this, [this] { seekChange(); });
  for (QComboBox *c : {GroupCombo, HouseCombo, WhatBox})
    connect(c, qOverload<int>(&QComboBox::activated), this, [this] { seekChange(); });
  connect(withBunchesCheck, &QCheckBox::toggled, this, [this] { seekChange(); });
  // The two multi-line checks exclude each other. Unticking the other one runs its handler with on
  // false, which unticks nothing, so the two do not call each other back and forth.
  connect(CabsMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) HoldersMultiLineCheck->setChecked(false);
    fillGrid();
  });
  connect(HoldersMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CabsMultiLineCheck->setChecked(false);
    fillGrid();
  });
  // Both signals are needed: a click that deselects the current row changes the selection but not
  // the current cell.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this] { GridClick(); });
  connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { GridClick(); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 1) GridDblClick();
  });
  connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (row == 0) sortGridByColumn(Grid, column, true);
  });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  // The result codes carry the choice to keyBoxRunner, which reads the row's ids after exec has
  // returned; the buttons themselves open nothing.
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  fillWhatBox();
  // Fills GroupCombo too, because the groups hang on the chosen keysystem.
  fillKSCombo(kKeyBoxAll);
  fillHouseCombo();
  // German captions, shown in the language in force: the window is kept for
  // the run, so its translator also follows a later language switch.
  translateForm(this);
}

TKeyBoxForm::~TKeyBoxForm() { removeFormTranslator(this); }

// Keeps the chosen view by its code and not by its position, since the list depends on
// minStockWarning. View 2 is taken on the first call, when the box is still empty, and when the
// former view is no longer offered.
void TKeyBoxForm::fillWhatBox() {
  const int keep = WhatBox->currentIndex() >= 0 ? WhatBox->currentData().toInt() : 2;
  WhatBox->clear();
  for (const auto &[text, code] : keyBoxViews(minStockWarning)) WhatBox->addItem(toQ(text), code);
  const int index = WhatBox->findData(keep);
  WhatBox->setCurrentIndex(index >= 0 ? index : WhatBox->findData(2));
}

// The two fixed entries come first, with the ids kKeyBoxAll and 0. An id that is not found selects
// the first of them, so the combo is not left without a choice.
void TKeyBoxForm::fillKSCombo(int64_t select) {
  KSCombo->clear();
  KSCombo->addItem(toQ(KeyBoxUnit::phraseText(5)), qlonglong(kKeyBoxAll));
  KSCombo->addItem(toQ(KeyBoxUnit::phraseText(4)), qlonglong(0));
  const TListEntries &systems = globalKeysystemList();
  // Starts at 1: entry 0 of the list is left out, as the fixed entries above stand at the top
  // here.
  for (size_t i = 1; i < systems.size(); ++i) KSCombo->addItem(toQ(systems[i].text), qlonglong(systems[i].id));
  // A count of 2 means that no keysystem was added. The id -1 of this entry is not above 0, so
  // fillGroupCombo lists no groups for it.
  if (KSCombo->count() == 2) KSCombo->addItem("-", qlonglong(-1));
  const int index = KSCombo->findData(qlonglong(select));
  KSCombo->setCurrentIndex(index >= 0 ? index : 0);
  fillGroupCombo(0);
}

// With select 0 the present group is kept if the new list still has it; otherwise the blank first
// entry is chosen. The present id has to be read before clear() takes it away. An empty combo
// gives 0, which is the blank entry.
void TKeyBoxForm::fillGroupCombo(int64_t select) {
  const int64_t keep = select != 0 ? select : GroupCombo->currentData().toLongLong();
  GroupCombo->clear();
  GroupCombo->addItem(QString(), qlonglong(0));
  const int64_t system = KSCombo->currentData().toLongLong();
  // Groups are listed for one definite keysystem. With all systems, with 0 or with -1 the blank
  // entry stands alone.
  if (DB && system != kKeyBoxAll && system > 0) {
    TItemList groups;
    DB->getActiveIdsOfClass(7, &groups);
    std::vector<std::pair<std::string, int64_t>> named;
    std::string name;
    for (int64_t g : groups) {
      if (DB->getKeysystemCodeIfPositive(g) != system) continue;
      DB->getName(name, g);
      named.emplace_back(name, g);
    }
    // Pairs compare by name first and then by id, so groups of the same name keep a fixed order.
    // Names are compared byte by byte, not by language rules.
    std::sort(named.begin(), named.end());
    for (const auto &[text, id] : named) GroupCombo->addItem(toQ(text), qlonglong(id));
  }
  const int index = GroupCombo->findData(qlonglong(keep));
  GroupCombo->setCurrentIndex(index >= 0 ? index : 0);
  markInUse(GroupCombo, GroupCombo->currentIndex() > 0);
}

// Keeps the chosen building by its id across the refill and falls back to the first entry when the
// building is gone.
void TKeyBoxForm::fillHouseCombo() {
  const qlonglong keep = HouseCombo->currentData().toLongLong();
  HouseCombo->clear();
  for (const TListEntry &e : makeBuildingList(true, true)) HouseCombo->addItem(toQ(e.text), qlonglong(e.id));
  const int index = HouseCombo->findData(keep);
  HouseCombo->setCurrentIndex(index >= 0 ? index : 0);
}

TKeyBoxFilter TKeyBoxForm::filter() const {
  TKeyBoxFilter f;
  f.view = WhatBox->currentIndex() >= 0 ? WhatBox->currentData().toInt() : 0;
  f.keysystem = KSCombo->currentData().toLongLong();
  f.group = GroupCombo->currentData().toLongLong();
  const int64_t building = HouseCombo->currentData().toLongLong();
  // A building entry with the id kKeyBoxAll goes into the filter as 0. The keysystem is passed on
  // unchanged, because there 0 and kKeyBoxAll are two different entries.
  f.building = building == kKeyBoxAll ? 0 : building;
  f.name = fromQ(SeekEd->text());
  f.lock = fromQ(SeekLockEd->text());
  f.length = fromQ(SeekLenEd->text());
  f.withBunches = withBunchesCheck->isChecked();
  f.cabinetsMultiLine = CabsMultiLineCheck->isChecked();
  f.holdersMultiLine = HoldersMultiLineCheck->isChecked();
  f.minimumStockOn = minStockWarning;
  return f;
}

// Rebuilds the list from the current filter and tries to keep the chosen record. The order
// matters: the database is reloaded if due, the old record id is read while the grid still has it,
// and the buttons are set last, when the rows carry the new ids.
void TKeyBoxForm::fillGrid() {
  if (filling_) return;
  filling_ = true;
  const int32_t now = secondsOfDayUtc();
  if (DB && keyBoxReloadDue(lastReload, now)) {
    DB->reloadDB();
    lastReload = now;
  }
  const int64_t remembered = rowRecord();
  const TKeyBoxFilter f = filter();
  // Views with a code above 9 count as cylinder views, such as view 10, which openKeyBoxFor
  // selects for kind 6. They change the caption of GotoKeyBtn and switch the check for bunches
  // off.
  const bool cylinders = f.view > 9;
  GotoKeyBtn->setText(toQ(KeyBoxUnit::phraseText(cylinders ? 13 : 12)));
  withBunchesCheck->setEnabled(!cylinders);
  // seekChange has marked the length field for every non-blank text; in the other views this takes
  // the mark off again.
  markInUse(SeekLenEd, cylinders && !trimStr(fromQ(SeekLenEd->text())).empty());
  GotoKeyBtn->setEnabled(false);
  GotoPersonBtn->setEnabled(false);
  noResultsPanel->hide();
  list_ = fillKeyBox(f);
  clearGrid(Grid);
  const int columns = int(list_.titles.size());
  Grid->setColCount(columns);
  Grid->setRowCount(int(list_.lines.size()) + 1);
  for (int c = 0; c < columns; ++c) Grid->setCells(c, 0, list_.titles[size_t(c)]);
  for (size_t i = 0; i < list_.lines.size(); ++i) {
    const TKeyBoxLine &line = list_.lines[i];
    const int row = int(i) + 1;
    for (int c = 0; c < columns; ++c) Grid->setCells(c, row, line.cells[size_t(c)]);
    // Columns 0 and 1 carry the ids beside their texts: the record in 0, the holder in 1.
    Grid->setObjects(0, row, line.recordId);
    Grid->setObjects(1, row, line.holderId);
    // Aligns the number to the right even when no colour is given. A colour of 0 leaves the
    // background as it is; as the lowest byte is red, 0x0000FF gives pure red.
    auto colour = [&](int column, uint32_t bgr) {
      QTableWidgetItem *item = Grid->item(row, column);
      if (!item) return;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (bgr) item->setBackground(fromBgr(bgr));
    };
    colour(4, line.stockColour);
    // A negative minColumn means that this list has no such column.
    if (list_.minColumn >= 0) colour(list_.minColumn, line.minColour);
  }
  autoSizeGridColumns(Grid, true, 300);
  SumLabel->setText(toQ(list_.summary));
  bool chosen = false;
  if (!list_.lines.empty()) {
    int row = findGridRowOfObject(Grid, remembered);
    // A single hit is chosen by itself, so its go-to buttons work without a click.
    if (row < 1 && list_.lines.size() == 1) row = 1;
    chosen = row >= 1 && selectGridRow(Grid, row);
  } else if (!list_.noResults.empty()) {
    showCenteredInfoLabel(noResultsPanel, list_.noResults, Grid);
  }
  // Emptying and refilling the grid leaves a current row behind that is
  // not shown as chosen and now carries another record (or none): without
  // a chosen row there is no current one, so that the go-to buttons and
  // the record the window returns follow what the user sees.
  if (!chosen) Grid->setCurrentCell(-1, -1);
  // Has to come before GridClick, which returns at once while the flag is set and would leave both
  // buttons disabled.
  filling_ = false;
  GridClick();
}

// While the window is hidden the marks are updated but the grid is not filled. Setting several
// search texts in openKeyBoxFor therefore costs no fills before keyBoxRunner does its own.
void TKeyBoxForm::seekChange() {
  for (QLineEdit *e : {SeekEd, SeekLockEd, SeekLenEd}) markInUse(e, hasNonBlank(fromQ(e->text())));
  markInUse(GroupCombo, GroupCombo->currentIndex() > 0);
  if (isVisible()) fillGrid();
}

// 0 stands for no record: it is returned for the title row 0 and for -1, which Qt gives when there
// is no current row.
int64_t TKeyBoxForm::rowRecord() const {
  const int row = Grid->currentRow();
  return row >= 1 ? Grid->Objects(0, row) : 0;
}

int64_t TKeyBoxForm::rowHolder() const {
  const int row = Grid->currentRow();
  return row >= 1 ? Grid->Objects(1, row) : 0;
}

void TKeyBoxForm::GridClick() {
  // While the grid is filled its current cell passes rows that still hold
  // the old list's records; the fill sets the buttons when it is done.
  if (filling_) return;
  // A current row that is not shown as chosen (the focus coming to the
  // grid, a click that deselects the row) opens nothing.
  const int row = Grid->currentRow();
  const bool chosen = row >= 1 && Grid->selectionModel()->rowIntersectsSelection(row, QModelIndex());
  GotoKeyBtn->setEnabled(chosen && rowRecord() != 0);
  GotoPersonBtn->setEnabled(chosen && rowHolder() != 0);
}

// Follows the state of the buttons, so a double click opens just what a button would open. The
// record goes before the holder; the holder is taken when the row has no record.
void TKeyBoxForm::GridDblClick() {
  if (GotoKeyBtn->isEnabled()) done(QDialog::Accepted);
  else if (GotoPersonBtn->isEnabled()) done(mrYes);
}

void TKeyBoxForm::ExportBtnClick() {
  exportGridList(Grid, this);
}

void TKeyBoxForm::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Minimizing the window takes the whole program down with it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && vaultraForm && vaultraForm->window)
    vaultraForm->window->showMinimized();
}

void TKeyBoxForm::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // The panel is laid over the grid and does not move with it, so its own text is shown again for
  // the new size.
  if (noResultsPanel->isVisible()) showCenteredInfoLabel(noResultsPanel, fromQ(noResultsPanel->text()), Grid);
}

bool TKeyBoxForm::eventFilter(QObject *watched, QEvent *event) {
  // The list is filled before the window first shows, when the grid has not
  // yet its size in the window: a new width of the grid (showing, a resized
  // window) fits the columns to it again.
  if (watched == Grid && event->type() == QEvent::Resize && Grid->RowCount() > 0) refitGridToWidth(Grid);
  return QDialog::eventFilter(watched, event);
}

TKeyBoxForm *keyBoxForm() {
  if (!form) form = new TKeyBoxForm(QApplication::activeWindow());
  return form;
}

// Sets the controls for a preset without showing the window. The group comes after the keysystem,
// because fillKSCombo rebuilds the group list and a group of another system would not be found in
// it.
void openKeyBoxFor(int32_t kind, int64_t keysystem, int64_t group, const std::string &lockSearch,
                   const std::string &lengthSearch) {
  TKeyBoxForm *f = keyBoxForm();
  // The views in the language in force (the window is kept for the run).
  f->fillWhatBox();
  // Kind 4 selects view 1 and kind 6 view 10; with another kind the view chosen before stays.
  const int view = kind == 4 ? 1 : kind == 6 ? 10 : -1;
  if (view >= 0) f->WhatBox->setCurrentIndex(f->WhatBox->findData(view));
  f->fillHouseCombo();
  f->fillKSCombo(keysystem);
  f->fillGroupCombo(group);
  f->SeekEd->clear();
  f->SeekLockEd->setText(QString::fromStdString(keyBoxPresetSearch(lockSearch)));
  f->SeekLenEd->setText(QString::fromStdString(keyBoxPresetSearch(lengthSearch)));
}

void showKeyBoxFor(const TKeyBoxPreset &preset) {
  openKeyBoxFor(preset.kind, preset.keysystem, preset.group, preset.lockSearch, preset.lengthSearch);
  showKeyBox();
}

void installKeyBoxWindow() {
  keyBoxMatcherFactory = [](const std::string &expression, bool safeCharacters) -> TKeyBoxMatcher {
    // Shared because the returned function may be copied: its copies use the same prepared search,
    // which lives as long as the last of them.
    auto search = std::make_shared<TSearchLikeGoogle>();
    if (safeCharacters) search->textTransform = [](const std::string &t) { return safeText(t); };
    search->setExpression(safeCharacters ? safeText(expression) : expression);
    return [search](const std::string &text) { return search->matches(text); };
  };
  keyBoxRunner = []() -> int64_t {
    TKeyBoxForm *f = keyBoxForm();
    f->fillWhatBox();
    // Passing the current id keeps the keysystem of a preset, and the group survives too, since
    // fillGroupCombo(0) looks for the present one again.
    f->fillKSCombo(f->KSCombo->currentData().toLongLong());
    f->fillHouseCombo();
    // The time of day is not negative, so the last reload counts as at least 1000 seconds ago,
    // whatever time an earlier run has left here.
    f->lastReload = -1000;
    f->fillGrid();
    f->SeekEd->setFocus();
    const int result = f->exec();
    // The ids live in the grid's cells and have to be read before clearGrid empties them.
    const int64_t record = f->rowRecord(), holder = f->rowHolder();
    clearGrid(f->Grid);
    reloadDBAndRefreshIfChanged();
    if (result == QDialog::Accepted && record != 0) {
      const uint8_t cls = DB ? DB->getRecordClass(record) : 0;
      // A record of class 4 or 14 with a holder opens at the row of that holder; without one, or
      // in another class, the record alone is shown.
      if ((cls == 4 || cls == 14) && holder != 0) gotoKeyAndHolderRow(record, holder, "", 0);
      else gotoRecord(record, true);
      return record;
    }
    if (result == mrYes && holder != 0) {
      gotoRecord(holder, true);
      return holder;
    }
    // Reached when the window was closed without a go-to, or when the chosen row had no matching
    // id.
    return 0;
  };
}
