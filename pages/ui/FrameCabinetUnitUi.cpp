/*
 * Builds the key cabinet page: the cabinet's fields, a list of users with ticks, and a grid of its
 * keys with hooks, name and count. The page logic fills and reads the fields and users through the
 * overrides. For the grid, showCabinetKeys stores the cabinet as ownerId and starts a fill, which
 * relies on the itemSource and gridFiller set in the constructor. The grid has a TTable behind it,
 * so a change to the table is followed by refreshFromTable and fitColumns.
 */
#include "pages/ui/FrameCabinetUnitUi.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/TableUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/ListingGridFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// The heading row of the key grid (a cleared table loses it), shown as the
// grid's fixed heading: it stays in view, sorts on a click and is never
// selected.
void writeKeyGridHeader(TTable *table) {
  // Comes first, because getRow(0) below is used without a null check and relies on this row being
  // there.
  table->fixedRowCount = 1;
  TTableRow *header = table->getRow(0);
  header->kind = rkHeader;
  // The leading blank is for display; keyGridTable trims it off again.
  header->setCellText(0, " " + UnitVT100::phraseText(99));
  header->setCellText(1, " " + termKey().text);
  header->setCellText(2, " " + frameCabinetPhrase(5));
}

void fillCabinetKeyGrid(TListingGridFrame *frame, const TItemList &candidates, int64_t keysystemFilter,
                        const int32_t *counter) {
  // The search text counts only while its combo is visible. Qt's isVisible is also false when a
  // parent is hidden, so a fill on a hidden page takes all names.
  const std::string search = frame->SeekCombo->isVisible() ? fromQ(frame->SeekCombo->currentText()) : "";
  auto names = buildRecordNameList(4, &candidates, search, true, false, 0, keysystemFilter, counter, nullptr);
  // The table has not been cleared yet, so without a name list the rows shown so far stay.
  if (!names) return;
  TTable *table = frame->Grid->table;
  table->clear(false);
  // The heading goes back in before the first addRow, so that it is row 0 and the keys start at
  // row 1.
  writeKeyGridHeader(table);
  for (const TCabinetKeyRow &row : cabinetKeyRows(frame->ownerId, *names)) {
    TTableRow *line = table->addRow();
    // Ties the line to its key record; keyGridTable copies this id along with the texts.
    line->idA = row.id;
    line->setCellText(0, row.hooks);
    line->setCellText(1, row.name);
    line->setCellText(2, row.count);
  }
  frame->Grid->refreshFromTable(false);
  frame->fitColumns();
}
}  // namespace

TFrameCabinet::TFrameCabinet(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FrameCabinet");
  auto *grid = new QGridLayout(EdContent);
  auto edit = [this](const char *name) {
    auto *e = new QLineEdit(EdContent);
    e->setObjectName(name);
    return e;
  };
  NameEd = edit("NameEd");
  PanelEd = edit("PanelEd");
  ColEd = edit("ColEd");
  RowEd = edit("RowEd");
  RemMemo = new QPlainTextEdit(EdContent);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setMaximumHeight(70);
  grid->addWidget(new QLabel(toQ(frameCabinetPhrase(9)), EdContent), 0, 0);
  grid->addWidget(NameEd, 0, 1, 1, 5);
  grid->addWidget(new QLabel(toQ(frameCabinetPhrase(10)), EdContent), 1, 0);
  grid->addWidget(PanelEd, 1, 1);
  grid->addWidget(new QLabel(toQ(frameCabinetPhrase(11)), EdContent), 1, 2);
  grid->addWidget(ColEd, 1, 3);
  grid->addWidget(new QLabel(toQ(frameCabinetPhrase(12)), EdContent), 1, 4);
  grid->addWidget(RowEd, 1, 5);
  grid->addWidget(new QLabel(toQ(frameCabinetPhrase(13)), EdContent), 2, 0, Qt::AlignTop);
  grid->addWidget(RemMemo, 2, 1, 1, 5);

  UsersPanel = new QFrame(this);
  UsersPanel->setObjectName("UsersPanel");
  Label1 = new QLabel(toQ(frameCabinetPhrase(8)), UsersPanel);
  Label1->setObjectName("Label1");
  UsersBox = new TRecordListBox(UsersPanel, true);
  UsersBox->setObjectName("UsersBox");
  auto *users = new QVBoxLayout(UsersPanel);
  users->setContentsMargins(0, 0, 0, 0);
  users->addWidget(Label1);
  users->addWidget(UsersBox, 1);
  leftColumn->addWidget(UsersPanel, 1);

  KeysPageControl = new QTabWidget(this);
  KeysPageControl->setObjectName("KeysPageControl");
  KeysSheet = new QWidget;
  KeysSheet->setObjectName("KeysSheet");
  KeysListingGridFrame = new TListingGridFrame(KeysSheet);
  KeysListingGridFrame->setObjectName("KeysListingGridFrame");
  fillTabWith(KeysSheet, KeysListingGridFrame);
  KeysPageControl->addTab(KeysSheet, toQ(frameCabinetPhrase(7)));
  rightColumn->addWidget(KeysPageControl, 1);
  KeysListingGridFrame->recordClass = 4;
  // ownerId is read when the source is called, not when it is set, so one callback serves
  // whichever cabinet is shown.
  KeysListingGridFrame->itemSource = [this](TItemList &ids) { cabinetKeySource(KeysListingGridFrame->ownerId, ids); };
  KeysListingGridFrame->gridFiller = fillCabinetKeyGrid;
  connect(KeysListingGridFrame, &TListingGridFrame::gridDoubleClicked, this, [this] {
    // The key comes to the front on its own page, unless its tab is hidden.
    // A key deleted since the grid was filled has no page (0 is the login's).
    const int64_t id = KeysListingGridFrame->selectedRowId();
    if (id == 0 || !DB) return;
    const int32_t tab = pageOfRecordClass(DB->getRecordClass(id));
    if (tab == 0 || refuseHiddenRecord(id)) return;
    // The page is brought up before the record is opened on it. The checks above come first, so a
    // refused key leaves the current page in front.
    showPage(tab, false);
    gotoRecord(id, false);
  });
  ListingFrame->setItemKinds(8, 0, 309, 234);
  ListingFrame->setSearchVisible(true);
  wireMother(this);
  translatePage();
  // Also writes the grid's heading row, so the key grid must exist by now.
  applyLanguage();
  leaveEditMode();
}

TFrameCabinet::~TFrameCabinet() = default;

void TFrameCabinet::showEvent(QShowEvent *event) {
  TFrameMother::showEvent(event);
  // Changes made to the stored data while the page was hidden are caught up here, after the base
  // class has handled the event.
  reshowIfStoreChanged();
}

void TFrameCabinet::setupPage() {
  applyLanguage();
  leaveEditMode();
}

void TFrameCabinet::applyLanguage() {
  ListingFrame->CaptionLabel->setText(toQ(frameCabinetPhrase(6)));
  ListingFrame->showSearchHint();
  KeysListingGridFrame->showSearchHint();
  // The heading is ordinary table data, so a new language rewrites row 0 in place and the key rows
  // stay. The columns are fitted last, as their widths depend on the new texts.
  writeKeyGridHeader(KeysListingGridFrame->Grid->table);
  KeysListingGridFrame->Grid->refreshFromTable(false);
  KeysListingGridFrame->fitColumns();
}

TCabinetInput TFrameCabinet::readInput() const {
  // The values are assigned by position: name, panels, columns, rows, remark. They are all
  // strings, so reordering the fields of TCabinetInput would swap them without a compile error.
  return {fromQ(NameEd->text()), fromQ(PanelEd->text()), fromQ(ColEd->text()), fromQ(RowEd->text()),
          fromQ(RemMemo->toPlainText())};
}

void TFrameCabinet::showInput(const TCabinetInput &input) {
  NameEd->setText(toQ(input.name));
  PanelEd->setText(toQ(input.panels));
  ColEd->setText(toQ(input.columns));
  RowEd->setText(toQ(input.rows));
  RemMemo->setPlainText(toQ(input.remark));
  showFieldsFromStart(this);
}

void TFrameCabinet::showUsers(const TListEntries &users, bool editable) {
  UsersBox->recordModel()->setEntries(users, false);
  UsersBox->setEnabled(editable);
  // The number is in blue, green, red order: D0 blue, FF green and FF red make a pale yellow for
  // an editable list. Otherwise an invalid colour is passed.
  setMarkColour(UsersBox, editable ? bgrColor(0xD0FFFF) : QColor());
}

// Unticked users are included, so the caller has to look at the checked flag.
TListEntries TFrameCabinet::usersEntries() const { return UsersBox->recordModel()->entries(); }

void TFrameCabinet::setViewEditable(bool editing) {
  showCommandButtons(editing, currentId_ != 0, currentId_ != 0);
  // The search is locked during an edit, while the list beside it is not switched off here.
  ListingFrame->SeekCombo->setEnabled(!editing);
  layoutButtonRow();
  for (QWidget *w : std::initializer_list<QWidget *>{NameEd, PanelEd, ColEd, RowEd, RemMemo}) setControlEditable(w, editing);
  // This method only switches the user list off. Switching it on is left to showUsers, which is
  // told whether the users may be changed.
  if (!editing) {
    UsersBox->setEnabled(false);
    UsersBox->clearSelection();
  }
}

std::unique_ptr<TTable> TFrameCabinet::keyGridTable() const {
  // A separate copy owned by the caller, so changing it does not touch the grid. The heading row
  // is included and can be told by its kind.
  auto copy = std::make_unique<TTable>();
  const TTable *shown = KeysListingGridFrame->Grid->table;
  // The null test sits in the loop condition, so a missing table gives an empty copy and not a
  // null pointer.
  for (int32_t r = 0; shown && r < shown->count(); ++r) {
    const TTableRow *from = shown->row(r);
    TTableRow *to = copy->addRow();
    to->kind = from->kind;
    to->idA = from->idA;
    for (int32_t c = 0; c < from->count(); ++c) to->setCellText(c, trimStr(from->getCellText(c)));
  }
  return copy;
}

void TFrameCabinet::showCabinetKeys(int64_t cabinet) {
  if (cabinet == 0) {
    KeysListingGridFrame->clearGrid();
    return;
  }
  // Set before the fill, because itemSource and fillCabinetKeyGrid both read it.
  KeysListingGridFrame->ownerId = cabinet;
  KeysListingGridFrame->fillGrid();
}

void TFrameCabinet::focusName() { focusIfShowing(NameEd); }

QWidget *createFrameCabinet(QWidget *owner) { return new TFrameCabinet(owner); }
