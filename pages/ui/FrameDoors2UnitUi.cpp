/*
 * Builds the doors page from Qt widgets and moves door data between these and the page's logic.
 * showInput writes a TDoorInput into the editor fields and readInput collects one from them, while
 * showKeyRows and showCylinderRows fill the two grids. User actions arrive through signals, label
 * callbacks, key handlers and the event filter. They are judged by the shared state: currentId_ is
 * the shown door, editState_ is nonzero during editing, and filling_ marks changes made by code. A
 * floor plan frame shares the left column with the listing, and one of the two is hidden while the
 * other is shown on the page.
 */
#include "pages/ui/FrameDoors2UnitUi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/TableUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/ui/FloorplanFormUnit.h"
#include "tools/ui/FloorplanFrameUnitUi.h"

// The callback is optional, so a label without one behaves like a plain QLabel. It runs last,
// after QLabel has finished with the event, because it may switch to another page.
void TClickLabel::mouseReleaseEvent(QMouseEvent *event) {
  QLabel::mouseReleaseEvent(event);
  if (onClick && isEnabled()) onClick();
}

// The underline marks the label as clickable while the mouse is over it. font() gives a read-only
// reference, so a copy is changed and set again; leaveEvent takes the underline back the same way.
void TClickLabel::enterEvent(QEnterEvent *event) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QLabel::enterEvent(event);
}

void TClickLabel::leaveEvent(QEvent *event) {
  QFont f = font();
  f.setUnderline(false);
  setFont(f);
  QLabel::leaveEvent(event);
}

QLabel *namedLabel(QWidget *parent, const char *name, const char *text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

// A null hint leaves the field without a tooltip. The field belongs to the parent widget, which
// deletes it; the object name is what lookups by name find.
QLineEdit *namedEdit(QWidget *parent, const char *name, const char *hint) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  if (hint) e->setToolTip(hint);
  return e;
}

// Creates the controls first, then the layout, the popups and the signal connections, and calls
// the methods that use all of them at the end. New controls must be made before translatePage and
// applyLanguage run.
TFrameDoors2::TFrameDoors2(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FrameDoors2");
  auto *grid = new QGridLayout(EdContent);
  NameLabel = namedLabel(EdContent, "NameLabel", "Tür:");
  DoorNameEd = namedEdit(EdContent, "DoorNameEd");
  BuildingLabel = namedLabel(EdContent, "BuildingLabel", "Gebäude:");
  BuildingCombo = new QComboBox(EdContent);
  BuildingCombo->setObjectName("BuildingCombo");
  FloorLabel = namedLabel(EdContent, "FloorLabel", "Stockwerk:");
  FloorEd = namedEdit(EdContent, "FloorEd");
  FloorPlanBtn = new QPushButton("Grundriss", EdContent);
  FloorPlanBtn->setObjectName("FloorPlanBtn");
  RoomNrLabel = namedLabel(EdContent, "RoomNrLabel", "Raum-Nr.:");
  RoomNrEd = namedEdit(EdContent, "RoomNrEd");
  RoomLabel = namedLabel(EdContent, "RoomLabel", "Raum:");
  RoomEd = namedEdit(EdContent, "RoomEd");
  RoomEd->setToolTip("Raumbezeichnung");
  PosLabel = namedLabel(EdContent, "PosLabel", "Pos.:");
  DoorPosEd = namedEdit(EdContent, "DoorPosEd");
  DoorPosEd->setToolTip("Position der Tür im Schließplan");
  KsLabel = namedLabel(EdContent, "KsLabel", "Schließanlage:");
  KeysystemCombo = new QComboBox(EdContent);
  KeysystemCombo->setObjectName("KeysystemCombo");
  // The box is only a wrapper around the combo, so it needs the pointer before setupPage,
  // readInput or showInput go through it.
  keysystemBox_.combo = KeysystemCombo;
  CylLabel = new TClickLabel(EdContent);
  CylLabel->setObjectName("CylLabel");
  CylLabel->setText("Zylinder:");
  CylCombo = new QComboBox(EdContent);
  CylCombo->setObjectName("CylCombo");
  CylCombo->setEditable(true);
  // Free text may be typed for a cylinder, but pressing Enter must not turn it into a list entry:
  // the list holds just what cylinderChoices returns.
  CylCombo->setInsertPolicy(QComboBox::NoInsert);
  LenLabel = namedLabel(EdContent, "LenLabel", "Länge:");
  CylLenEd = namedEdit(EdContent, "CylLenEd");
  LockLabel = new TClickLabel(EdContent);
  LockLabel->setObjectName("LockLabel");
  LockLabel->setText("Schließung:");
  CylLockEd = namedEdit(EdContent, "CylLockEd");
  CylPosLabel = namedLabel(EdContent, "CylPosLabel", "Zyl-Pos.:");
  CylPosEd = namedEdit(EdContent, "CylPosEd");
  MultiCylsGrid = new QTableWidget(EdContent);
  MultiCylsGrid->setObjectName("MultiCylsGrid");
  MultiCylsGrid->setColumnCount(2);
  MultiCylsGrid->verticalHeader()->hide();
  MultiCylsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MultiCylsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MultiCylsGrid->horizontalHeader()->setStretchLastSection(true);
  MultiCylsGrid->setMaximumHeight(110);
  // Stays hidden until showCylinderRows receives rows and swaps it with the single-cylinder
  // fields.
  MultiCylsGrid->hide();
  InterestingCheck = new QCheckBox("Tür bei schließenden Schlüsseln auflisten ", EdContent);
  InterestingCheck->setObjectName("InterestingCheck");
  RemLabel = namedLabel(EdContent, "RemLabel", "Bemerkung:");
  DoorRemMemo = new QPlainTextEdit(EdContent);
  DoorRemMemo->setObjectName("DoorRemMemo");
  DoorRemMemo->setMaximumHeight(70);
  // The last widget placed in a row carries the r++, so a line is moved or inserted without
  // renumbering the rest. For example, FloorLabel and FloorEd use r as it is, and FloorPlanBtn
  // beside them advances it.
  int r = 0;
  grid->addWidget(NameLabel, r, 0);
  grid->addWidget(DoorNameEd, r++, 1, 1, 3);
  grid->addWidget(BuildingLabel, r, 0);
  grid->addWidget(BuildingCombo, r++, 1, 1, 3);
  grid->addWidget(FloorLabel, r, 0);
  grid->addWidget(FloorEd, r, 1);
  grid->addWidget(FloorPlanBtn, r++, 2, 1, 2);
  grid->addWidget(RoomNrLabel, r, 0);
  grid->addWidget(RoomNrEd, r, 1);
  grid->addWidget(PosLabel, r, 2);
  grid->addWidget(DoorPosEd, r++, 3);
  grid->addWidget(RoomLabel, r, 0);
  grid->addWidget(RoomEd, r++, 1, 1, 3);
  grid->addWidget(KsLabel, r, 0);
  grid->addWidget(KeysystemCombo, r++, 1, 1, 3);
  grid->addWidget(CylLabel, r, 0);
  grid->addWidget(CylCombo, r++, 1, 1, 3);
  grid->addWidget(LenLabel, r, 0);
  grid->addWidget(CylLenEd, r, 1);
  grid->addWidget(CylPosLabel, r, 2);
  grid->addWidget(CylPosEd, r++, 3);
  grid->addWidget(LockLabel, r, 0);
  grid->addWidget(CylLockEd, r++, 1, 1, 3);
  grid->addWidget(MultiCylsGrid, r++, 0, 1, 4);
  grid->addWidget(InterestingCheck, r++, 0, 1, 4);
  grid->addWidget(RemLabel, r, 0, Qt::AlignTop);
  grid->addWidget(DoorRemMemo, r++, 1, 1, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 1);

  // The floor plan view takes the listing's place when it is shown.
  FloorPlanFrame = new TFloorPlanFrame(this);
  FloorPlanFrame->setObjectName("FloorPlanFrame");
  FloorPlanFrame->hide();
  // Both the listing and the plan sit in leftColumn. A hidden widget takes no room in a Qt layout,
  // so showing one and hiding the other is enough to swap them.
  leftColumn->addWidget(FloorPlanFrame, 1);

  KeysGrid = new TTableGrid(this);
  KeysGrid->setObjectName("KeysGrid");
  KeysGrid->fixedRows = 1;
  keysTable_ = new TTable();
  KeysGrid->setTable(keysTable_, true, true);
  KeysGrid->setMinimumHeight(3 * 22 + 24);
  // Lets eventFilter see the grid's font changes.
  KeysGrid->installEventFilter(this);
  // The keys grid runs under listing and editor over the page's full width.
  if (auto *columns = qobject_cast<QHBoxLayout *>(layout())) {
    // The two columns are rescued from the old layout before it goes. Clearing their parent keeps
    // them from being deleted with it, and addLayout accepts only a layout that has no parent yet.
    while (columns->count() > 0) {
      QLayoutItem *item = columns->takeAt(0);
      if (QLayout *inner = item->layout()) inner->setParent(nullptr);
    }
    // A widget can have just one layout, so the old one must be deleted before the QVBoxLayout is
    // created on the page.
    delete columns;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 8, 8);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addLayout(leftColumn, 1);
    top->addLayout(rightColumn, 1);
    // The stretch factors 2 and 1 give the upper part about two thirds of the spare height and the
    // keys grid one third.
    outer->addLayout(top, 2);
    outer->addWidget(KeysGrid, 1);
  }

  KeysPopup = new QMenu(this);
  KeysPopup->setObjectName("KeysPopup");
  DoorGotoKey1 = KeysPopup->addAction("zum Schlüssel wechseln");
  DoorGotoKey1->setObjectName("DoorGotoKey1");
  IssueKey1 = KeysPopup->addAction("Schlüssel ausgeben ...");
  IssueKey1->setObjectName("IssueKey1");
  KeysGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // Row 0 is the title, so a right click there or outside the rows keeps the current selection.
  // The entries are then enabled for the row that is current after the click, not for the one
  // clicked on the last time.
  connect(KeysGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const int32_t row = KeysGrid->rowAt(at);
    if (row > 0) KeysGrid->setCurrentRow(row);
    DoorGotoKey1->setEnabled(selectedKey() != 0);
    // Issuing continues on the keys page, so it is barred while that page has an edit open.
    // FrameKeys may be null, which counts as not editing.
    IssueKey1->setEnabled(selectedKey() != 0 && !(FrameKeys && FrameKeys->isEditing()));
    KeysPopup->popup(KeysGrid->viewport()->mapToGlobal(at));
  });
  KeysPopup->setToolTipsVisible(true);
  connect(DoorGotoKey1, &QAction::triggered, this, [this] { KeysGridDblClick(); });
  connect(IssueKey1, &QAction::triggered, this, [this] { issueKeyOnKeysPage(selectedKey()); });
  connect(KeysGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) { KeysGridDblClick(); });

  createAsKey1 = ListPopup->addAction("gleichnamigen Schlüssel anlegen ...");
  createAsKey1->setObjectName("createAsKey1");
  // ListPopupPopup decides anew at each opening whether this entry can be used.
  createAsKey1->setEnabled(false);
  connect(createAsKey1, &QAction::triggered, this, [this] { createAsKey1Click(); });
  OnlyDoorsWithoutCyls1 = ListPopup->addAction("nur Türen anzeigen, die keinen Zylinder haben");
  OnlyDoorsWithoutCyls1->setObjectName("OnlyDoorsWithoutCyls1");
  OnlyDoorsWithoutCyls1->setCheckable(true);
  OnlyDoorsWithMultiCyls1 = ListPopup->addAction("nur Türen mit mehreren Zylindern anzeigen");
  OnlyDoorsWithMultiCyls1->setObjectName("OnlyDoorsWithMultiCyls1");
  OnlyDoorsWithMultiCyls1->setCheckable(true);
  ListPopup->addSeparator();
  ListnamePure1 = ListPopup->addAction("Ansicht: nur Türen-Name anzeigen");
  ListnamePure1->setObjectName("ListnamePure1");
  ListnameWithBuilding1 = ListPopup->addAction("Ansicht: mit Gebäude anzeigen");
  ListnameWithBuilding1->setObjectName("ListnameWithBuilding1");
  ListnameWithKS1 = ListPopup->addAction("Ansicht: mit Zylinder/Schließanlage anzeigen");
  ListnameWithKS1->setObjectName("ListnameWithKS1");
  for (QAction *a : {ListnamePure1, ListnameWithBuilding1, ListnameWithKS1}) a->setCheckable(true);
  ListnameWithBuilding1->setChecked(true);
  ShowInFloorplan1 = ListPopup->addAction("zeige Tür im Grundriss ...");
  ShowInFloorplan1->setObjectName("ShowInFloorplan1");
  ListPopup->addSeparator();
  CountLine1 = ListPopup->addAction(QString());
  CountLine1->setObjectName("CountLine1");
  CountLine1->setEnabled(false);
  ListPopup->setToolTipsVisible(true);

  // The two filters exclude each other. Unchecking the other action in code emits toggled but not
  // triggered, so its handler does not run and the filter is set once.
  connect(OnlyDoorsWithoutCyls1, &QAction::triggered, this, [this](bool on) {
    OnlyDoorsWithMultiCyls1->setChecked(false);
    setListFilter(on ? dlfNoCylinder : dlfNone);
  });
  connect(OnlyDoorsWithMultiCyls1, &QAction::triggered, this, [this](bool on) {
    OnlyDoorsWithoutCyls1->setChecked(false);
    setListFilter(on ? dlfSeveralCylinders : dlfNone);
  });
  // Qt has already flipped the clicked entry when this runs, so all three check marks are written
  // again and exactly one stays set. The plain entry passes true every time: clicking it while
  // checked leaves it checked.
  auto textMode = [this](TDoorListText mode, bool on) {
    // Unchecking a view entry (or choosing one that is checked) shows plain names.
    const TDoorListText chosen = on ? mode : dltPlain;
    ListnamePure1->setChecked(chosen == dltPlain);
    ListnameWithBuilding1->setChecked(chosen == dltWithBuilding);
    ListnameWithKS1->setChecked(chosen == dltWithCylinder);
    setListTextMode(chosen);
  };
  // textMode is captured by value because the local lambda ends with the constructor; its copy
  // still holds the page pointer.
  connect(ListnamePure1, &QAction::triggered, this, [textMode] { textMode(dltPlain, true); });
  connect(ListnameWithBuilding1, &QAction::triggered, this, [textMode](bool on) { textMode(dltWithBuilding, on); });
  connect(ListnameWithKS1, &QAction::triggered, this, [textMode](bool on) { textMode(dltWithCylinder, on); });
  connect(ShowInFloorplan1, &QAction::triggered, this, [this] {
    if (currentId_ != 0) showDoorInFloorplan(currentId_, true);
  });

  // A click acts on the cylinder as it stands in the fields, including text that has not been
  // saved.
  CylLabel->onClick = [this] { CylLabelClick(); };
  LockLabel->onClick = [this] { showKeyBoxFor(lockLabelPreset()); };
  connect(FloorPlanBtn, &QPushButton::clicked, this, [this] { FloorPlanBtnClick(); });
  connect(MultiCylsGrid, &QTableWidget::cellDoubleClicked, this, [this] { MultiCylsGridDblClick(); });
  // In an editable combo box the focus event can reach the box or its inner line edit, so both are
  // watched for CylComboEnter.
  CylCombo->installEventFilter(this);
  CylCombo->lineEdit()->installEventFilter(this);
  connect(CylCombo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    // Text set by code under filling_ is no input by the user, and outside editing the text is
    // only displayed.
    if (filling_ || editState_ == 0) return;
    int64_t cylinder = 0;
    cylinderTextChanged(fromQ(text), cylinder);
  });

  // The frame reaches the page only through these callbacks. They capture this without a guard,
  // which holds because the frame is created as the page's child.
  FloorPlanFrame->host.gotoDoor = [this](int64_t door) { return selectItem(door); };
  FloorPlanFrame->host.doorsPageEditing = [this] { return editState_ != 0; };
  FloorPlanFrame->host.doorsPageClearEditor = [this] { clearEditor(); };
  FloorPlanFrame->host.closeOnPage = [this] { hideFloorPlan(); };
  setDoorsPageFloorPlanFrame(FloorPlanFrame);
  // Both registrations are global and outlive the page unless the destructor takes them back.
  floorPlanExistsHook = floorPlanExists;

  ListingFrame->setItemKinds(3, 0, 0, 0);
  ListingFrame->setSearchVisible(true);
  ListingFrame->setBuildingRowVisible(true);
  // This is the listing's filter combo, not BuildingCombo, which holds the building of the door in
  // the editor.
  houseBox_.combo = ListingFrame->HouseCombo;
  wireMother(this);
  translatePage();
  applyLanguage();
  leaveEditMode();
}

// The frame is destroyed with the page, so the global pointer is cleared first. The hook is reset
// only if it still holds the function set by the constructor; one installed by somebody else since
// then stays.
TFrameDoors2::~TFrameDoors2() {
  setDoorsPageFloorPlanFrame(nullptr);
  if (floorPlanExistsHook == floorPlanExists) floorPlanExistsHook = nullptr;
}

// Fills the choices that depend on data, which the constructor leaves empty. The text mode set
// here must agree with ListnameWithBuilding1, the entry the constructor checks.
void TFrameDoors2::setupPage() {
  fillComboKeepSelection(&keysystemBox_, globalKeysystemList());
  refillBuildingCombo();
  FloorPlanFrame->setup();
  setListTextMode(dltWithBuilding);
  applyLanguage();
  leaveEditMode();
}

// Builds the captions from the current terms, so it can be called again after each language
// change. The keys header is written into the table before the grid is refreshed from it, and the
// columns are fitted last because the new titles differ in width.
void TFrameDoors2::applyLanguage() {
  NameLabel->setText(toQ(className(3, false).text + ":"));
  BuildingLabel->setText(toQ(className(2, false).text + ":"));
  CylLabel->setText(toQ(termCylinder().text + ":"));
  KsLabel->setText(toQ(termLockingSystemLabel()));
  ListingFrame->CaptionLabel->setText(toQ(translateText("Türen-Liste", lngGerman).text));
  ListingFrame->showSearchHint();
  MultiCylsGrid->setHorizontalHeaderLabels({toQ(termCylinder().text), toQ(UnitVT100::phraseText(1))});
  FloorPlanFrame->applyLanguage();
  if (keysTable_) {
    writeKeysHeader();
    KeysGrid->refreshFromTable(true);
    KeysGrid->autoSizeColumns(false, 300);
  }
}

// Row 0 of the table is the title row. After clearing the table this has to run before key rows
// are added, or the first key would take the title's place.
void TFrameDoors2::writeKeysHeader() {
  TTableRow *title = keysTable_->getRow(0);
  title->kind = rkHeader;
  title->setCellText(0, frameDoorsPhrase(1));
  title->setCellText(1, UnitVT100::phraseText(101));
  title->setCellText(2, frameDoorsPhrase(2));
}

// Returns 0 when no key is selected. Row 0 is the title and a missing selection gives a negative
// row, so both fail the test for row < 1. With a title and two keys count() is 3, and only rows 1
// and 2 yield an id.
int64_t TFrameDoors2::selectedKey() const {
  const int32_t row = KeysGrid->currentRow();
  if (!keysTable_ || row < 1 || row >= keysTable_->count()) return 0;
  return keysTable_->row(row)->idA;
}

// Serves the double click and the popup's goto entry alike. Nothing happens on the title row or
// while the keys page has an edit open.
void TFrameDoors2::KeysGridDblClick() {
  const int64_t key = selectedKey();
  if (key == 0 || (FrameKeys && FrameKeys->isEditing())) return;
  gotoRecord(key, false);
}

// There are three cases: a text that names an existing cylinder leads to that cylinder, an empty
// field opens the cylinders page, and a text without an existing cylinder does nothing.
void TFrameDoors2::CylLabelClick() {
  const TCylinderPart part = readCylinderPart(readInput());
  if (part.existingCylinder != 0)
    gotoRecord(part.existingCylinder, true);
  else if (trimStr(fromQ(CylCombo->currentText())).empty())
    showPage(tabCylinders, true);
}

// Refills the cylinder choices when the field is entered, since they depend on the locking system
// and building chosen at that moment. Outside editing the list is left alone. The typed text is
// kept across the refill.
void TFrameDoors2::CylComboEnter() {
  if (editState_ == 0) return;
  const QString text = CylCombo->currentText();
  TComboChoiceBox box(CylCombo);
  const TDoorInput input = readInput();
  const TListEntries choices = cylinderChoices(input.keysystem, input.building);
  // Refilling resets the list under a choice being made in it: the same
  // entries are left as they stand.
  bool same = box.count() == static_cast<int32_t>(choices.size());
  for (int32_t i = 0; same && i < box.count(); ++i)
    same = box.itemId(i) == choices[static_cast<size_t>(i)].id &&
           box.itemText(i) == choices[static_cast<size_t>(i)].text;
  if (same) return;
  // Without the flag, the handler of currentTextChanged would take the refill for typing by the
  // user.
  filling_ = true;
  box.setItems(choices);
  // A text found in the new list becomes the current entry, so list and field agree. Other text is
  // put back as free text, because setItems may have replaced it.
  const int index = CylCombo->findText(text);
  if (index >= 0)
    CylCombo->setCurrentIndex(index);
  else
    CylCombo->setEditText(text);
  filling_ = false;
}

void TFrameDoors2::MultiCylsGridDblClick() {
  const int row = MultiCylsGrid->currentRow();
  // The current row is -1 when nothing is selected, and a cell without an item gives null.
  if (row < 0 || !MultiCylsGrid->item(row, 0)) return;
  gotoRecord(MultiCylsGrid->item(row, 0)->data(Qt::UserRole).toLongLong(), true);
}

// Collects the fields as they stand, saved or not, without checking them. Names and texts are
// passed on untrimmed, so callers trim where it matters, as FloorPlanBtnClick does with the floor.
TDoorInput TFrameDoors2::readInput() const {
  TDoorInput input;
  input.name = fromQ(DoorNameEd->text());
  input.building = getComboSelectedObject(BuildingCombo, 0);
  input.floor = fromQ(FloorEd->text());
  input.roomNumber = fromQ(RoomNrEd->text());
  input.room = fromQ(RoomEd->text());
  input.position = fromQ(DoorPosEd->text());
  input.remark = fromQ(DoorRemMemo->toPlainText());
  input.listWithKeys = InterestingCheck->isChecked();
  // Index 0 is the entry for no choice and -1 means an empty combo; both give 0. showInput goes
  // the other way and selects index 0 for a system of 0.
  input.keysystem = KeysystemCombo->currentIndex() > 0 ? getComboSelectedId(&keysystemBox_, kOwnSystemEntry) : 0;
  input.cylinderText = fromQ(CylCombo->currentText());
  input.lockNumber = fromQ(CylLockEd->text());
  input.length = fromQ(CylLenEd->text());
  input.cylinderPosition = fromQ(CylPosEd->text());
  // False only if the field is both hidden and read-only. isVisible also turns false when the page
  // around the field is hidden, so the read-only state is asked as well.
  input.lengthEditable = CylLenEd->isVisible() || !CylLenEd->isReadOnly();
  input.cylinderPositionEditable = CylPosEd->isVisible() || !CylPosEd->isReadOnly();
  return input;
}

void TFrameDoors2::showInput(const TDoorInput &input) {
  filling_ = true;
  DoorNameEd->setText(toQ(input.name));
  // The building may be missing from the combo if the list has changed since it was filled. It is
  // then refilled and the selection tried once more; a building that is still not found leaves the
  // choice made by the refill.
  if (input.building != 0 && !selectComboObject(BuildingCombo, input.building, false)) {
    refillBuildingCombo();
    selectComboObject(BuildingCombo, input.building, false);
  } else if (input.building == 0 && BuildingCombo->count() > 0) {
    BuildingCombo->setCurrentIndex(0);
  }
  FloorEd->setText(toQ(input.floor));
  RoomNrEd->setText(toQ(input.roomNumber));
  RoomEd->setText(toQ(input.room));
  DoorPosEd->setText(toQ(input.position));
  DoorRemMemo->setPlainText(toQ(input.remark));
  InterestingCheck->setChecked(input.listWithKeys);
  // A door on a building's own system shows "am Gebäude".
  const int64_t shown = input.keysystem > kOwnSystemEntry ? kOwnSystemEntry : input.keysystem;
  if (shown != 0)
    selectComboItemById(&keysystemBox_, shown);
  else if (KeysystemCombo->count() > 0)
    KeysystemCombo->setCurrentIndex(0);
  // Drops the choices offered for the previous door; CylComboEnter loads them again on demand.
  // Clearing must come before setEditText, since clear() empties the text of an editable combo
  // too.
  CylCombo->clear();
  CylCombo->setEditText(toQ(input.cylinderText));
  CylLockEd->setText(toQ(input.lockNumber));
  CylLenEd->setText(toQ(input.length));
  CylPosEd->setText(toQ(input.cylinderPosition));
  filling_ = false;
  showFieldsFromStart(this);
}

// Rebuilds the table from the start: clear, title, then one row per key, so the first key is in
// row 1. The id in idA is what selectedKey returns later. The grid shows nothing new until it is
// refreshed from the table.
void TFrameDoors2::showKeyRows(const std::vector<TDoorKeyRow> &rows) {
  keysTable_->clear(false);
  writeKeysHeader();
  for (const TDoorKeyRow &key : rows) {
    TTableRow *row = keysTable_->addRow();
    row->idA = key.key;
    row->setCellText(0, key.text);
    row->setCellText(1, key.stock);
    row->setCellText(2, key.persons);
  }
  KeysGrid->refreshFromTable(false);
  KeysGrid->autoSizeColumns(false, 300);
}

// An empty list brings back the single-cylinder fields; a list with even one row replaces them
// with the grid. The caller therefore passes rows only for doors that are to be shown that way.
void TFrameDoors2::showCylinderRows(const std::vector<TDoorCylinderRow> &rows) {
  // The row count is set first because setItem needs an existing row. The grid owns the items and
  // deletes those that are replaced or cut off.
  MultiCylsGrid->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto *text = new QTableWidgetItem(toQ(rows[i].text));
    // The cylinder's id travels with the text cell in column 0, where MultiCylsGridDblClick reads
    // it.
    text->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(rows[i].cylinder));
    MultiCylsGrid->setItem(static_cast<int>(i), 0, text);
    MultiCylsGrid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(toQ(rows[i].keysystem)));
  }
  MultiCylsGrid->resizeColumnToContents(0);
  if (!rows.empty()) MultiCylsGrid->selectRow(0);
  // A door with several cylinders shows them in place of the single-cylinder fields.
  const bool several = !rows.empty();
  MultiCylsGrid->setVisible(several);
  for (QWidget *w : std::initializer_list<QWidget *>{CylLabel, CylCombo, LenLabel, CylLenEd, CylPosLabel, CylPosEd,
                                                     LockLabel, CylLockEd})
    w->setVisible(!several);
}

// Switches the whole page between viewing and editing. currentId_ must already be set, since the
// command buttons depend on it.
void TFrameDoors2::setViewEditable(bool editing) {
  // Print offers the shown record or the listed ones.
  const bool printable = currentId_ != 0 || ListingFrame->ListBox->recordModel()->rowCount() > 0;
  showCommandButtons(editing, currentId_ != 0, printable);
  layoutButtonRow();
  // The listing is locked during an edit so that no other door can be selected under the open
  // input.
  ListingFrame->setEnabled(!editing);
  for (QLineEdit *e : {DoorNameEd, FloorEd, RoomNrEd, RoomEd, DoorPosEd, CylLenEd, CylPosEd}) setControlEditable(e, editing);
  for (QComboBox *c : {BuildingCombo, KeysystemCombo, CylCombo}) setControlEditable(c, editing);
  setControlEditable(DoorRemMemo, editing);
  // The lock number is never typed here, not even while editing: it is filled by showInput and
  // showCylinderFields.
  setControlEditableGrey(CylLockEd, false);
  InterestingCheck->setEnabled(editing);
}

// Can only narrow what the edit state allows: outside editing the combo stays locked even if true
// is passed.
void TFrameDoors2::setKeysystemEditable(bool editable) {
  setControlEditable(KeysystemCombo, editable && editState_ != 0);
}

void TFrameDoors2::setFloorPlanCaption(const std::string &caption) { FloorPlanBtn->setText(toQ(caption)); }

// Reloads the buildings and keeps the selected one if it is still listed. Otherwise the choice
// falls back to index 0.
void TFrameDoors2::refillBuildingCombo() {
  const int64_t selected = getComboSelectedObject(BuildingCombo, 0);
  filling_ = true;
  TComboChoiceBox box(BuildingCombo);
  // Buildings hidden from the user are no choice for a door.
  TListEntries list = makeBuildingList(false, true);
  // The entry "-" with id 0 stands for no building. It must stay first, because this method and
  // showInput select index 0 for that case.
  list.insert(list.begin(), TListEntry{"-", 0, false});
  box.setItems(list);
  if (!selectComboObject(BuildingCombo, selected, false) && BuildingCombo->count() > 0)
    BuildingCombo->setCurrentIndex(0);
  filling_ = false;
}

void TFrameDoors2::focusName() { focusIfShowing(DoorNameEd); }
void TFrameDoors2::focusKeysystem() { focusIfShowing(KeysystemCombo); }

// Updates only these three fields and leaves the cylinder text alone, so the handler on CylCombo
// is not set off. setText also works on the read-only lock number.
void TFrameDoors2::showCylinderFields(const std::string &position, const std::string &length,
                                      const std::string &lockNumber) {
  CylPosEd->setText(toQ(position));
  CylLenEd->setText(toQ(length));
  CylLockEd->setText(toQ(lockNumber));
}

// Works out the state of the entries each time the popup opens, after the base class has done its
// part. Creating a key of the same name needs a selected list row, a shown door and no open edit.
void TFrameDoors2::ListPopupPopup() {
  TFrameMother::ListPopupPopup();
  createAsKey1->setEnabled(ListingFrame->ListBox->selectedId() != 0 && currentId_ != 0 && editState_ == 0);
  ShowInFloorplan1->setEnabled(currentId_ != 0 && DB->hasLinks(currentId_, 62));
  CountLine1->setText(toQ(UnitVT100::phraseTextWithArg(102, std::to_string(listedIdsOfView().size()))));
}

// isVisible also requires the widgets around the frame to be shown, so this is false while the
// page itself is hidden.
bool TFrameDoors2::floorPlanVisible() const { return FloorPlanFrame->isVisible(); }

// Works as a toggle: a plan shown on the page or hosted by a form of its own is closed, otherwise
// it is opened for the building and floor in the fields.
void TFrameDoors2::FloorPlanBtnClick() {
  if (FloorPlanFrame->isVisible() || FloorPlanFrame->hostingForm()) {
    hideFloorPlan();
    return;
  }
  // Runs before readInput, so the building and floor are read from the fields as the refresh
  // leaves them.
  reloadDBAndRefreshIfChanged();
  const TDoorInput input = readInput();
  ListingFrame->hide();
  FloorPlanFrame->show();
  FloorPlanFrame->showPlan(input.building, trimStr(input.floor), currentId_, this);
  FloorPlanFrame->setFocus();
}

// A plan hosted by its own form is closed by closing that form, and the swap below is skipped. On
// the page, the listing is shown before it gets the focus, as a hidden widget cannot take it.
void TFrameDoors2::hideFloorPlan() {
  if (QWidget *form = FloorPlanFrame->hostingForm()) {
    form->close();
    return;
  }
  if (!FloorPlanFrame->isVisible()) return;
  FloorPlanFrame->hide();
  ListingFrame->show();
  TFrameMother::focusList();
}

// Passes typed characters to the plan only while it is visible and the focus lies inside it, so
// fields of the editor keep their input. Setting key to 0 tells the caller that the key is used
// up.
void TFrameDoors2::keyPress(int32_t &key) {
  if (!FloorPlanFrame->isVisible() || !FloorPlanFrame->isAncestorOf(focusWidget())) return;
  if (FloorPlanFrame->keyPress(QString(QChar(key)))) key = 0;
}

// The plan gets the key first if it has the focus. F8 and F11 then work from elsewhere on the page
// too: with the plan hidden they open it, with the plan visible they call its full screen button.
void TFrameDoors2::handleKeyDown(int32_t &key, int32_t shift) {
  (void)shift;
  if (FloorPlanFrame->isVisible() && FloorPlanFrame->isAncestorOf(focusWidget()) && FloorPlanFrame->keyDown(key)) {
    key = 0;
    return;
  }
  if (key == Qt::Key_F8 || key == Qt::Key_F11) {
    // Queued: the button acts once the key event is done.
    QPointer<TFrameDoors2> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (self->FloorPlanFrame->isVisible())
        self->FloorPlanFrame->FullScreenBtnClick();
      else
        self->FloorPlanBtnClick();
    });
    // Set at once although the action is still queued, so that nobody else handles the same key
    // press.
    key = 0;
  }
}

// Acts on events of the keys grid and the cylinder combo without consuming them. Whether an event
// is stopped is left to the base class, which sees each one afterwards.
bool TFrameDoors2::eventFilter(QObject *watched, QEvent *event) {
  // A zoom step reaches the keys grid as a new font (the page takes the main
  // window's): its columns are fitted to their texts at that font again, as
  // when the language changes.
  if (watched == KeysGrid && event->type() == QEvent::FontChange && keysTable_) KeysGrid->autoSizeColumns(false, 300);
  // The focus coming back from the box's own list is no entering: the
  // choice just made there is taken first.
  if ((watched == CylCombo || watched == CylCombo->lineEdit()) && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
    CylComboEnter();
  return TFrameMother::eventFilter(watched, event);
}

// The owner becomes the Qt parent and deletes the page; with a null owner that duty falls to the
// caller.
QWidget *createFrameDoors2(QWidget *owner) { return new TFrameDoors2(owner); }
