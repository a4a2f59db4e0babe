/*
 * Builds the keys page and carries data between its widgets and the key logic it inherits. Clicks
 * on the list, buttons and menus call the logic's handlers; results come back through
 * showEditor(), showState(), showLinkTabs() and showHolders(). The shown key (::currentKeyId, 0
 * for none) and keyEditState (0 while viewing) decide what is visible, enabled and editable. The
 * logic works on the values in editor and cabRows, not on widgets, so readEditor() must run before
 * a handler that needs what was typed.
 */
#include "pages/ui/FrameKeysUnitUi.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/ReceiptServices.h"
#include "handover/ui/DoubleLockFormUnitUi.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "pages/ui/CabInFrameUnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/MenuHelpers.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/ZoomUnit.h"

namespace {

// The literals hold umlauts in UTF-8, so they need this decoding to reach Qt intact.
QString de(const char *german) { return QString::fromUtf8(german); }

QToolButton *speedButton(QWidget *parent, const char *name, const char *caption, const char *hint = nullptr) {
  auto *button = new TPageButton(parent, 72);
  button->setObjectName(name);
  button->setText(de(caption));
  if (hint) button->setToolTip(de(hint));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QLineEdit *lineEdit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// Light green behind every other data row of the holders grid.
const QColor kHolderRowColour = bgrColor(0xF0FFE8);

}  // namespace

// ---- the holders grid's model -------------------------------------------------------------

int TKeyHoldersModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  // An empty holder list still yields one row, so the grid is never bare. holderCells() is
  // therefore asked for row 0 even when holderRows is empty and has to cope with that.
  return std::max<int>(1, static_cast<int>(core_->holderRows.size()));
}

// Six columns, 0 to 5; the last is the remark, which fitHolderColumns() treats apart from the
// others.
int TKeyHoldersModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 6; }

QVariant TKeyHoldersModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  // Every column but the last shows the remark, cell 5, as its tip, or no tip when that cell is
  // empty. The remark column falls through to the common return, so its tip is its own text,
  // readable in full when the column cuts it.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (role == Qt::ToolTipRole && index.column() != 5) {
      const auto cells = core_->holderCells(index.row());
      return cells[5].empty() ? QVariant() : toQ(trimStr(cells[5]));
    }
    const auto cells = core_->holderCells(index.row());
    return toQ(cells[static_cast<size_t>(index.column())]);
  }
  // Rows 0, 2, 4 and so on are tinted and the others keep the grid's own colour. The single row of
  // an empty list would be tinted as row 0, hence the white for that case.
  if (role == Qt::BackgroundRole) {
    if (core_->holderRows.empty()) return QColor(Qt::white);
    return index.row() % 2 == 0 ? QVariant(kHolderRowColour) : QVariant();
  }
  return {};
}

QVariant TKeyHoldersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size()) return {};
  return headers_.at(section);
}

// A model reset makes the grid drop its selection, which is why showHolders() selects the holder
// row again afterwards.
void TKeyHoldersModel::reload() {
  beginResetModel();
  endResetModel();
}

// Announces sections 0 to 5, matching columnCount(). Should there be fewer captions, headerData()
// answers with nothing for the rest.
void TKeyHoldersModel::retranslate() {
  headers_.clear();
  for (const std::string &caption : core_->holderHeaders()) headers_ << toQ(caption);
  emit headerDataChanged(Qt::Horizontal, 0, 5);
}

namespace {

// The holder search field is as wide as its prompt needs at the font in
// force, and no narrower than its design width. The line edit's size hint
// is room for 17 "x" plus its frame, margins and clear button; the prompt
// takes the place of the 17 "x".
void fitSeekWidthToPrompt(QLineEdit *edit) {
  // Suppose an "x" is 7 wide and the size hint 200: the frame is 200 - 119 = 81. A prompt of 150
  // then needs 231, so the field may range from 231 to zoomX(260). A prompt of 250 needs 331;
  // where that exceeds zoomX(260), both limits become 331.
  const QFontMetrics metrics(edit->font());
  const int frame = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
  const int need = metrics.horizontalAdvance(edit->placeholderText()) + frame;
  edit->setMinimumWidth(need);
  edit->setMaximumWidth(std::max(need, zoomX(260)));
}

}  // namespace

// ---- the page -----------------------------------------------------------------------------

TFrameKeys::TFrameKeys(QWidget *parent) : QFrame(parent) {
  setObjectName("FrameKeys");
  // Set before anything is built; the destructor clears it again before the widgets go.
  view = this;
  buildLeft();
  buildEditor();
  buildHolders();
  buildMenus();

  auto *left = new QVBoxLayout;
  left->addWidget(ListingFrame, 3);
  left->addWidget(LinkPageControl, 2);
  auto *right = new QVBoxLayout;
  right->addWidget(KeyBtnPanel);
  right->addWidget(EdPanel, 3);
  auto *seekRow = new QHBoxLayout;
  seekRow->addWidget(OwnerSeekEd, 1);
  seekRow->addStretch(1);
  right->addLayout(seekRow);
  right->addWidget(OwnersGrid, 2);
  right->addWidget(FootPanel);
  auto *columns = new QHBoxLayout(this);
  columns->setContentsMargins(12, 12, 8, 8);
  columns->setSpacing(16);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  wire();
  designing_.end();
  translateForm(this);
  translated_ = true;
  // Tips are set after the translation, which would take them for German
  // captions. "Kennungen" opens the stamped keys window once the handover windows are installed.
  if (!showStampedKeysHook) greyLater(KeyStampBtn);
  // These follow their windows: offered once installed, else greyed with the tip.
  for (QAction *a : {EditBarcode1, Inventur1, Frist1}) offerIfInstalled(a, false, false);
  showState();
  applyTexts();
  clearEditor();
}

TFrameKeys::~TFrameKeys() {
  view = nullptr;
  // The grid's model reads the logic, which goes before the widgets do.
  OwnersGrid->setModel(nullptr);
  delete holdersModel;
  removeFormTranslator(this);
}

void TFrameKeys::buildLeft() {
  ListingFrame = new TListingFrame(this);
  ListingFrame->setObjectName("ListingFrame");
  // Class 4 is a single key and 14 a bunch of keys. The same numbers go to newKey() and are
  // compared with newRecordClass.
  ListingFrame->setItemKinds(4, 14, 0, 0);
  ListingFrame->setSearchVisible(true);
  // The building and locking-system rows filter the list; the buildings
  // page sets them when it restricts the views to one building.
  ListingFrame->setBuildingRowVisible(true);
  ListingFrame->setKeysystemRowVisible(true);
  ListingFrame->ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  // These boxes wrap the listing's own combos, so there is no second copy of the chosen filter to
  // keep in step.
  filterBox_.combo = ListingFrame->SysCombo;
  houseBox_.combo = ListingFrame->HouseCombo;

  LinkPageControl = new QTabWidget(this);
  LinkPageControl->setObjectName("LinkPageControl");
  // The few tabs are always shown whole: the column keeps the room for the
  // row of them. A row that scrolled instead pushed its first tab out of the
  // left edge whenever its captions grew (another language) and kept that
  // offset, cutting the first letters of the chosen tab.
  LinkPageControl->setUsesScrollButtons(false);
  auto sheet = [this](const char *name, const QString &caption) {
    auto *w = new QWidget;
    w->setObjectName(name);
    LinkPageControl->addTab(w, caption);
    return w;
  };
  // Sheets created without a caption get theirs in applyTexts(), which looks tabs up by their
  // sheet, so their order may change without harm there.
  LinkDoorsSheet = sheet("LinkDoorsSheet", QString());
  LinkGroupsSheet = sheet("LinkGroupsSheet", de("Schließgruppen "));
  LinkCylsSheet = sheet("LinkCylsSheet", QString());
  LinkKeysSheet = sheet("LinkKeysSheet", de("Schlüssel am Bund "));
  // The last argument is the class of the linked records: 3 doors, 7 groups, 6 cylinders.
  auto frame = [](QWidget *on, const char *name, uint8_t cls) {
    auto *f = new TLinkingFrame(on);
    f->setObjectName(name);
    fillTabWith(on, f);
    f->setup(cls);
    return f;
  };
  LinkDoorsFrame = frame(LinkDoorsSheet, "LinkDoorsFrame", 3);
  LinkGroupsFrame = frame(LinkGroupsSheet, "LinkGroupsFrame", 7);
  LinkCylsFrame = frame(LinkCylsSheet, "LinkCylsFrame", 6);
  LinkDoorsFrame->withBuildingFilter = true;
  LinkCylsFrame->SelectByClipboardLockNr1->setVisible(true);
  LinkDoorsFrame->TitleLabel->setText(de("Schlüssel passt zu den Türen ..."));
  LinkDoorsFrame->EdBtn->setText(de("mit Türen verknüpfen"));
  LinkGroupsFrame->TitleLabel->setText(de("schließt gesamte Gruppe ..."));
  LinkGroupsFrame->EdBtn->setText(de("mit Gruppen verknüpfen"));
  LinkCylsFrame->TitleLabel->setText(de("schließt einzelne Zylinder ..."));
  LinkCylsFrame->EdBtn->setText(de("mit Zylindern verknüpfen"));
  // Sits in the door frame's own top panel, so that panel must already have a layout.
  // showLinkTabs() shows it only when tabs.ghsVisible is set.
  GhsDoorsDetailedCheck = new QCheckBox(de("GHS ausführlich"), LinkDoorsFrame->TopPanel);
  GhsDoorsDetailedCheck->setObjectName("GhsDoorsDetailedCheck");
  LinkDoorsFrame->TopPanel->layout()->addWidget(GhsDoorsDetailedCheck);
  // A plain list, not a linking frame: keys on a bunch have no check list here. showLinkTabs()
  // fills it from tabs.bunchKeys, and showState() shows its tab for bunches only.
  LinkKeysListBox = new TRecordListBox(LinkKeysSheet);
  LinkKeysListBox->setObjectName("LinkKeysListBox");
  LinkKeysListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  fillTabWith(LinkKeysSheet, LinkKeysListBox);
  LinkPageControl->setCurrentWidget(LinkDoorsSheet);
}

void TFrameKeys::buildEditor() {
  KeyBtnPanel = new QFrame(this);
  KeyBtnPanel->setObjectName("KeyBtnPanel");
  // No button gets a starting state here; showState() works out visibility and enabling from the
  // shown key and the edit state.
  KeyNewBtn = speedButton(KeyBtnPanel, "KeyNewBtn", "Neu", "Neuen Schlüssel anlegen");
  KeyEdBtn = speedButton(KeyBtnPanel, "KeyEdBtn", "Ändern");
  KeySaveBtn = speedButton(KeyBtnPanel, "KeySaveBtn", "Speichern");
  KeyCancelBtn = speedButton(KeyBtnPanel, "KeyCancelBtn", "Abbruch");
  KeyKillBtn = speedButton(KeyBtnPanel, "KeyKillBtn", "Löschen");
  KeyPrintBtn = speedButton(KeyBtnPanel, "KeyPrintBtn", "Drucken", "Liste drucken ...");
  KeyHistoryBtn = speedButton(KeyBtnPanel, "KeyHistoryBtn", "Journal", "Logdatei ansehen");
  KeyStampBtn = speedButton(KeyBtnPanel, "KeyStampBtn", "Kennungen", "Schlüssel-Exemplare mit laufender Nummer");
  KeyTransferBtn = speedButton(KeyBtnPanel, "KeyTransferBtn", "Ausgeben", "Schlüssel ausgeben");
  auto *row = new QHBoxLayout(KeyBtnPanel);
  row->setContentsMargins(0, 0, 0, 0);
  for (QToolButton *b : {KeyNewBtn, KeyEdBtn, KeySaveBtn, KeyCancelBtn, KeyKillBtn, KeyPrintBtn, KeyHistoryBtn,
                         KeyStampBtn, KeyTransferBtn})
    row->addWidget(b);
  row->addStretch(1);

  EdPanel = new QScrollArea(this);
  EdPanel->setObjectName("EdPanel");
  EdPanel->setWidgetResizable(true);
  // All editor fields are descendants of this widget. The searches for QLineEdit in wire() and
  // showEditor() rely on that, so a field placed elsewhere would miss the read-only notice and the
  // jump back to its start.
  auto *content = new QWidget;
  content->setObjectName("EdContent");
  EdPanel->setWidget(content);
  auto label = [content](const char *name, const char *caption) {
    auto *l = new QLabel(de(caption), content);
    l->setObjectName(name);
    return l;
  };
  NameLabel = label("NameLabel", "");
  AreaLabel = label("AreaLabel", "Bereich:");
  KeySystemLabel = label("KeySystemLabel", "");
  LockLabel = label("LockLabel", "");
  LockLabel->setCursor(Qt::PointingHandCursor);
  TypeLabel = label("TypeLabel", "Typ:");
  Label4 = label("Label4", "Anzahl:");
  Label4->setToolTip(de("Bestand / Gesamtmenge"));
  CabLabel = label("CabLabel", "Schrank:");
  CabLabel->setCursor(Qt::PointingHandCursor);
  Label5 = label("Label5", "Bemerkung:");
  AvailableLabel = label("AvailableLabel", "verfügbar");
  MinLabel = label("MinLabel", "min.");
  MaxLabel = label("MaxLabel", "max.");
  PiecesLabel = label("PiecesLabel", "Stück");
  KeyNameEd = lineEdit(content, "KeyNameEd");
  KeyName2Ed = lineEdit(content, "KeyName2Ed");
  KeyName2Ed->setToolTip(de("[Zusatzbezeichnung]"));
  LockNrEd = lineEdit(content, "LockNrEd");
  KeyCutEd = lineEdit(content, "KeyCutEd");
  KeyInventoryEd = lineEdit(content, "KeyInventoryEd");
  MinStockEd = lineEdit(content, "MinStockEd");
  KeyTotalEd = lineEdit(content, "KeyTotalEd");
  for (QLineEdit *e : {KeyInventoryEd, MinStockEd, KeyTotalEd}) e->setFixedWidth(56);
  AreaCombo = new QComboBox(content);
  AreaCombo->setObjectName("AreaCombo");
  // An area may be typed as well as chosen. NoInsert keeps Enter from adding the typed text to the
  // list; readEditor() takes the text, not an entry.
  AreaCombo->setEditable(true);
  AreaCombo->setInsertPolicy(QComboBox::NoInsert);
  KeyKeysystemCombo = new QComboBox(content);
  KeyKeysystemCombo->setObjectName("KeyKeysystemCombo");
  keysystemBox_.combo = KeyKeysystemCombo;
  KeyTypeCombo = new QComboBox(content);
  KeyTypeCombo->setObjectName("KeyTypeCombo");
  KeyRemMemo = new QPlainTextEdit(content);
  KeyRemMemo->setObjectName("KeyRemMemo");
  KeyRemMemo->setMaximumHeight(60);
  CabInFrame = new TCabInFrame(content);
  // The frame works directly on the logic's cabinet rows, so the core has to be set before
  // showRows() or takeRows() is called.
  CabInFrame->core = &cabRows;

  auto *grid = new QGridLayout(content);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(NameLabel, 0, 0);
  grid->addWidget(KeyNameEd, 0, 1, 1, 2);
  grid->addWidget(KeyName2Ed, 0, 3);
  grid->addWidget(AreaLabel, 1, 0);
  grid->addWidget(AreaCombo, 1, 1, 1, 3);
  grid->addWidget(KeySystemLabel, 2, 0);
  grid->addWidget(KeyKeysystemCombo, 2, 1, 1, 3);
  grid->addWidget(LockLabel, 3, 0);
  grid->addWidget(LockNrEd, 3, 1, 1, 2);
  grid->addWidget(KeyCutEd, 3, 3);
  grid->addWidget(TypeLabel, 4, 0);
  grid->addWidget(KeyTypeCombo, 4, 1);
  auto *count = new QHBoxLayout;
  count->addWidget(KeyInventoryEd);
  count->addWidget(AvailableLabel);
  count->addSpacing(8);
  count->addWidget(MinLabel);
  count->addWidget(MinStockEd);
  count->addWidget(MaxLabel);
  count->addWidget(KeyTotalEd);
  count->addWidget(PiecesLabel);
  count->addStretch(1);
  grid->addWidget(Label4, 5, 0);
  grid->addLayout(count, 5, 1, 1, 3);
  grid->addWidget(CabLabel, 6, 0, Qt::AlignTop);
  grid->addWidget(CabInFrame, 6, 1, 1, 3);
  grid->addWidget(Label5, 7, 0, Qt::AlignTop);
  grid->addWidget(KeyRemMemo, 7, 1, 1, 3);
  // No widget sits in row 8; it takes the spare height so that the fields stay together at the
  // top.
  grid->setRowStretch(8, 1);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 1);
}

void TFrameKeys::buildHolders() {
  OwnerSeekEd = lineEdit(this, "OwnerSeekEd");
  OwnerSeekEd->setToolTip(de("Name oder Kennung suchen"));
  OwnerSeekEd->setClearButtonEnabled(true);
  OwnersGrid = new QTableView(this);
  OwnersGrid->setObjectName("OwnersGrid");
  // The model gets the page as its logic and reads holderRows live, without a copy. After a change
  // to the rows it must be reloaded, or the grid goes on with an outdated row count.
  holdersModel = new TKeyHoldersModel(this, OwnersGrid);
  OwnersGrid->setModel(holdersModel);
  OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OwnersGrid->verticalHeader()->hide();
  OwnersGrid->verticalHeader()->setDefaultSectionSize(22);
  OwnersGrid->horizontalHeader()->setStretchLastSection(true);
  OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  OwnersGrid->setWordWrap(false);
  // The columns follow the grid's width: a scroll bar that comes with more
  // holders after a refresh narrows it.
  OwnersGrid->viewport()->installEventFilter(this);
  FootPanel = new QFrame(this);
  FootPanel->setObjectName("FootPanel");
  // The buttons start disabled; updateHolderActions() enables those that suit the chosen holder
  // row.
  auto button = [this](const char *name, const char *caption) {
    auto *b = new QPushButton(de(caption), FootPanel);
    b->setObjectName(name);
    b->setEnabled(false);
    return b;
  };
  KeyGotoMaBtn = button("KeyGotoMaBtn", "Person zeigen");
  KeyReturnBtn = button("KeyReturnBtn", "Rücknahme");
  KeyLostBtn = button("KeyLostBtn", "Verlust");
  KeyFoundBtn = button("KeyFoundBtn", "Wiedergefunden");
  auto *foot = new QHBoxLayout(FootPanel);
  foot->setContentsMargins(0, 0, 0, 0);
  for (QPushButton *b : {KeyGotoMaBtn, KeyReturnBtn, KeyLostBtn, KeyFoundBtn}) foot->addWidget(b);
  foot->addStretch(1);
}

void TFrameKeys::buildMenus() {
  KeysPopup = new QMenu(this);
  KeysPopup->setObjectName("KeysPopup");
  KeyEd1 = addNamedMenuItem(KeysPopup, "KeyEd1", "Eintrag ändern");
  createAsDoor1 = addNamedMenuItem(KeysPopup, "createAsDoor1", "gleichnamige Tür erstellen ...");
  EditBarcode1 = addNamedMenuItem(KeysPopup, "EditBarcode1", "Barcode bearbeiten ...");
  DoubleLock1 = addNamedMenuItem(KeysPopup, "DoubleLock1", "Doppelverschluss ...");
  KeysPopup->addSeparator();
  ShowDeletedEntries1 = addNamedMenuItem(KeysPopup, "ShowDeletedEntries1", "gelöschte Einträge anzeigen");
  ShowDeletedEntries1->setCheckable(true);
  ReactivateEntry1 = addNamedMenuItem(KeysPopup, "ReactivateEntry1", "gelöschten Eintrag reaktivieren");
  KeysPopup->addSeparator();
  NNewBunch1 = addNamedMenuItem(KeysPopup, "NNewBunch1", "neues Schlüsselbund ...");
  ShowOnlyBunches1 = addNamedMenuItem(KeysPopup, "ShowOnlyBunches1", "nur Schlüsselbunde anzeigen");
  ShowOnlyBunches1->setCheckable(true);
  KeysPopup->addSeparator();
  // An action group is exclusive in Qt, so ticking one view clears the other two. KeysPopupPopup()
  // sets the tick from listViewMode: 0 locking system, 1 lock, 2 area.
  auto *views = new QActionGroup(this);
  ViewKeyKS1 = addNamedMenuItem(KeysPopup, "ViewKeyKS1", "Ansicht: Schlüssel und Schließanlage");
  ViewKeyLock1 = addNamedMenuItem(KeysPopup, "ViewKeyLock1", "Ansicht: Schlüssel und Schließung");
  ViewKeyArea1 = addNamedMenuItem(KeysPopup, "ViewKeyArea1", "Ansicht: Schlüssel und Bereich");
  for (QAction *a : {ViewKeyKS1, ViewKeyLock1, ViewKeyArea1}) {
    a->setCheckable(true);
    views->addAction(a);
  }
  KeysPopup->addSeparator();
  CopyLinksMenu = addNamedMenuItem(KeysPopup, "CopyLinksMenu", "Schließ-Verknüpfungen kopieren");
  PasteLinksMenu = addNamedMenuItem(KeysPopup, "PasteLinksMenu", "Schließ-Verknüpfungen einfügen");
  KeysPopup->addSeparator();
  KeysPrint1 = addNamedMenuItem(KeysPopup, "KeysPrint1", "Liste drucken");
  InfoEntry = addNamedMenuItem(KeysPopup, "InfoEntry", "");
  // Serves as a line of text, not a command: KeysPopupPopup() writes the number of listed entries
  // into it.
  InfoEntry->setEnabled(false);

  InventurPopupMenu = new QMenu(this);
  InventurPopupMenu->setObjectName("InventurPopupMenu");
  Inventur1 = addNamedMenuItem(InventurPopupMenu, "Inventur1", "Inventur (verfügbare Anzahl) ...");
  // With this policy Qt sends a signal instead of opening the field's usual edit menu; wire()
  // answers it with the stock menu.
  KeyInventoryEd->setContextMenuPolicy(Qt::CustomContextMenu);

  KeyOwnersPopup = new QMenu(this);
  KeyOwnersPopup->setObjectName("KeyOwnersPopup");
  KeyGotoMa1 = addNamedMenuItem(KeyOwnersPopup, "KeyGotoMa1", "zum Besitzer wechseln");
  QMenu *view = KeyOwnersPopup->addMenu(de("Ansicht"));
  view->setObjectName("Ansicht1");
  ShowAllEntries = addNamedMenuItem(view, "ShowAllEntries", "alle Einträge anzeigen");
  ShowAllEntries->setCheckable(true);
  ShowDefectAndLostKeys = addNamedMenuItem(view, "ShowDefectAndLostKeys", "Defekte und verlorene Schlüssel anzeigen");
  ShowDefectAndLostKeys->setCheckable(true);
  ShowDefectAndLostKeys->setChecked(true);
  ShowClock1 = addNamedMenuItem(view, "ShowClock1", "Ausgabe-Uhrzeit anzeigen");
  ShowClock1->setCheckable(true);
  KeyPrintOwners1 = addNamedMenuItem(KeyOwnersPopup, "KeyPrintOwners1", "Besitzerliste drucken");
  Frist1 = addNamedMenuItem(KeyOwnersPopup, "Frist1", "Details bearbeiten ...");
  KeyOwnersPopup->addSeparator();
  KeyRetraction1 = addNamedMenuItem(KeyOwnersPopup, "KeyRetraction1", "Rücknahme");
  KeyLost1 = addNamedMenuItem(KeyOwnersPopup, "KeyLost1", "Verlust");
  KeyFound1 = addNamedMenuItem(KeyOwnersPopup, "KeyFound1", "Wiedergefunden");
  NotDamaged1 = addNamedMenuItem(KeyOwnersPopup, "NotDamaged1", "Defekt widerrufen");
  KeyOwnersPopup->addSeparator();
  ShowReceipt1 = addNamedMenuItem(KeyOwnersPopup, "ShowReceipt1", "Quittung/Beleg anzeigen");
  PrintReceipt1 = addNamedMenuItem(KeyOwnersPopup, "PrintReceipt1", "Einzelquittung erstellen ...");
  PrintLendControl1 = addNamedMenuItem(KeyOwnersPopup, "PrintLendControl1", "Ausleihübersicht erstellen ...");

  LinkKeysPopup = new QMenu(this);
  LinkKeysPopup->setObjectName("LinkKeysPopup");
  ShowLinkedKey1 = addNamedMenuItem(LinkKeysPopup, "ShowLinkedKey1", "Schlüssel anzeigen");
  RemoveKeyFromBunch1 = addNamedMenuItem(LinkKeysPopup, "RemoveKeyFromBunch1", "Schlüssel vom Bund entfernen");

  PrintPopup = new QMenu(this);
  PrintPopup->setObjectName("PrintPopup");
  PrintKeyListsMenu = addNamedMenuItem(PrintPopup, "PrintKeyListsMenu", "Schlüssel-Liste ...");
  PrintHoldersList = addNamedMenuItem(PrintPopup, "PrintHoldersList", "Besitzer-Liste ...");
  PrintEinzelquittungsMenu =
      addNamedMenuItem(PrintPopup, "PrintEinzelquittungsMenu", "Einzelquittung (Übergabeprotokoll) ...");

  // Menus in Qt hide the tips of their items by default, so without this the hint from
  // offerIfInstalled() would go unseen.
  for (QMenu *m : {KeysPopup, KeyOwnersPopup, PrintPopup, InventurPopupMenu}) m->setToolTipsVisible(true);
}

// An item is enabled only if its window is installed and the current record allows it. The tip
// appears just in the first case: installed but unsuitable gives a grey item without a tip. The
// answer can change during the run, so the menus ask again each time they open.
void TFrameKeys::offerIfInstalled(QAction *action, bool installed, bool enabled) {
  action->setEnabled(installed && enabled);
  action->setToolTip(installed ? QString() : toQ(comesLaterHint()));
}

// For widgets rather than menu items. Qt shows the tip of a disabled widget too, so the hint stays
// readable.
void TFrameKeys::greyLater(QWidget *control) {
  control->setEnabled(false);
  control->setToolTip(toQ(comesLaterHint()));
  control->setProperty("comesLater", true);
}

// Connects the widgets to the logic. Toolbar and menu twins, such as KeyReturnBtn and
// KeyRetraction1, run the same method, so a change of behaviour belongs in the method and not in
// one of the lambdas.
void TFrameKeys::wire() {
  connect(KeyNewBtn, &QToolButton::clicked, this, [this] {
    if (!warnIfBusy()) newKey(4, "", 0, 0);
  });
  connect(KeyEdBtn, &QToolButton::clicked, this, [this] {
    if (!warnIfBusy()) startEditing();
  });
  connect(KeySaveBtn, &QToolButton::clicked, this, [this] { KeySaveBtnClick(); });
  connect(KeyCancelBtn, &QToolButton::clicked, this, [this] { KeyCancelBtnClick(); });
  connect(KeyKillBtn, &QToolButton::clicked, this, [this] { KeyKillBtnClick(); });
  // The typed values are copied into editor first, because the logic sees only those and not the
  // widgets. The journal button further down does the same.
  connect(KeyTransferBtn, &QToolButton::clicked, this, [this] {
    readEditor(editor);
    KeyTransferBtnClick();
  });
  connect(ListingFrame, &TListingFrame::listBoxClicked, this,
          [this] { KeyListClick(ListingFrame->ListBox->selectedId()); });
  connect(ListingFrame->ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    KeysPopupPopup();
    KeysPopup->popup(ListingFrame->ListBox->viewport()->mapToGlobal(at));
  });
  connect(KeyEd1, &QAction::triggered, this, [this] { startEditing(); });
  connect(ReactivateEntry1, &QAction::triggered, this, [this] { ReactivateEntry1Click(); });
  // The setting is kept twice, in the listing frame for its filling and in the logic for its own
  // use. Both must change together before the list is refilled.
  connect(ShowDeletedEntries1, &QAction::triggered, this, [this](bool on) {
    ListingFrame->showDeleted = on;
    showDeleted = on;
    ListingFrame->fillList();
  });
  connect(NNewBunch1, &QAction::triggered, this, [this] { newKey(14, "", 0, 0); });
  // An empty TRecordFilter means no restriction. KeysPopupPopup() takes the tick from whether
  // filter1 is set, so this slot is kept for the bunch filter; the cabinet filter uses filter2.
  connect(ShowOnlyBunches1, &QAction::triggered, this, [this](bool on) {
    ListingFrame->filter1 = on ? TRecordFilter(&TFrameKeysCore::onlyBunchesFilter) : TRecordFilter();
    ListingFrame->fillList();
  });
  connect(ViewKeyKS1, &QAction::triggered, this, [this] { setListViewMode(0, true, true); });
  connect(ViewKeyLock1, &QAction::triggered, this, [this] { setListViewMode(1, true, true); });
  connect(ViewKeyArea1, &QAction::triggered, this, [this] { setListViewMode(2, true, true); });
  connect(CopyLinksMenu, &QAction::triggered, this, [this] { CopyLinksMenuClick(); });
  connect(PasteLinksMenu, &QAction::triggered, this, [this] { PasteLinksMenuClick(); });

  connect(KeyNameEd, &QLineEdit::editingFinished, this, [this] { KeyNameEdExit(); });
  // activated comes only from a choice by the user, not from setting the index in code. Showing a
  // key in showEditor() therefore does not mark the locking system as touched.
  connect(KeyKeysystemCombo, &QComboBox::activated, this, [this] {
    editor.keysystemTouched = true;
    KeyKeysystemComboChange();
  });
  connect(GhsDoorsDetailedCheck, &QCheckBox::toggled, this, [this](bool on) { GhsDoorsDetailedCheckClick(on); });
  connect(CabLabel, &QLabel::linkActivated, this, [] {});
  // A QLabel sends no click signal for plain text, so eventFilter() turns the mouse release into
  // the action and underlines the label under the pointer.
  CabLabel->installEventFilter(this);
  LockLabel->installEventFilter(this);
  connect(createAsDoor1, &QAction::triggered, this, [this] { createAsDoor1Click(); });
  connect(DoubleLock1, &QAction::triggered, this, [] {
    if (keyEditState == 0 && ::currentKeyId != 0) showDoubleLocks(::currentKeyId);
  });
  // f is copied into each lambda, so every button keeps the frame it belongs to.
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame})
    connect(f->EdBtn, &QPushButton::clicked, this, [this, f] { LinkFrameEdBtnClick(f); });
  connect(CabInFrame, &TCabInFrame::rowsChanged, this, [this] { CabInFrame->updateGeometry(); });

  // showHolders() writes this field too; without the showing_ check that would start a new search
  // and fill the grid again. A text of blanks only is searched but not marked in colour.
  connect(OwnerSeekEd, &QLineEdit::textChanged, this, [this](const QString &text) {
    if (showing_) return;
    const bool marked = !text.trimmed().isEmpty();
    setMarkColour(OwnerSeekEd, marked ? bgrColor(0x00FFFF) : QColor());
    setHolderSearch(fromQ(text));
  });
  connect(OwnersGrid, &QTableView::clicked, this, [this](const QModelIndex &index) {
    setHolderRow(index.row());
    updateHolderActions();
  });
  connect(OwnersGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
    setHolderRow(index.row());
    gotoHolder();
  });
  // A right click below the last row leaves the chosen row alone, so the menu then refers to the
  // row chosen before.
  connect(OwnersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = OwnersGrid->indexAt(at);
    if (index.isValid()) {
      // selectRow() sends no clicked signal, so the logic has to be told the row by hand before
      // the menu's items are judged.
      OwnersGrid->selectRow(index.row());
      setHolderRow(index.row());
      updateHolderActions();
    }
    KeyOwnersPopupPopup();
    KeyOwnersPopup->popup(OwnersGrid->viewport()->mapToGlobal(at));
  });
  connect(KeyGotoMaBtn, &QPushButton::clicked, this, [this] { gotoHolder(); });
  connect(KeyGotoMa1, &QAction::triggered, this, [this] { gotoHolder(); });
  connect(KeyReturnBtn, &QPushButton::clicked, this, [this] { startReturn(); });
  connect(KeyRetraction1, &QAction::triggered, this, [this] { startReturn(); });
  connect(KeyLostBtn, &QPushButton::clicked, this, [this] { startLoss(); });
  connect(KeyLost1, &QAction::triggered, this, [this] { startLoss(); });
  connect(KeyFoundBtn, &QPushButton::clicked, this, [this] { startFind(); });
  connect(KeyFound1, &QAction::triggered, this, [this] { startFind(); });
  connect(NotDamaged1, &QAction::triggered, this, [this] { NotDamaged1Click(); });
  connect(ShowReceipt1, &QAction::triggered, this, [this] { ShowReceipt1Click(); });
  connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
  connect(PrintLendControl1, &QAction::triggered, this, [this] { PrintLendControl1Click(); });
  connect(KeyPrintOwners1, &QAction::triggered, this, [this] { printHoldersList(); });
  connect(KeyPrintBtn, &QToolButton::clicked, this, [this] {
    if (warnIfBusy()) return;
    PrintPopupPopup();
    PrintPopup->popup(QCursor::pos());
  });
  connect(PrintKeyListsMenu, &QAction::triggered, this, [this] { printKeyList(false); });
  connect(KeysPrint1, &QAction::triggered, this, [this] { printKeyList(false); });
  connect(PrintHoldersList, &QAction::triggered, this, [this] { printHoldersList(); });
  connect(PrintEinzelquittungsMenu, &QAction::triggered, this, [this] { PrintEinzelquittungsMenuClick(); });
  // setChecked() sends toggled but not triggered, so ticking the other item here does not run its
  // own handler and the grid is not filled twice.
  connect(ShowAllEntries, &QAction::triggered, this, [this] {
    ShowDefectAndLostKeys->setChecked(true);
    ShowAllOwners1Click();
  });
  connect(ShowDefectAndLostKeys, &QAction::triggered, this, [this](bool on) { ShowDefectAndLostKeysClick(on); });
  // The letter 'A' in someViewsLetters stands for the issue time; fitHolderColumns() and
  // KeyOwnersPopupPopup() look for the same letter.
  connect(ShowClock1, &QAction::triggered, this, [this] {
    toggleSomeViewsFlag('A');
    applyTexts();  // the date column's width
    fillHoldersGrid();
  });
  connect(LinkKeysListBox, &QListView::doubleClicked, this,
          [this] { LinkKeysListBoxDblClick(LinkKeysListBox->selectedId()); });
  // A click below the last entry gives an invalid index, which leaves no current entry; with a
  // selectedId() of 0 both items are greyed.
  connect(LinkKeysListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = LinkKeysListBox->indexAt(at);
    LinkKeysListBox->setCurrentIndex(index);
    const bool chosen = LinkKeysListBox->selectedId() != 0;
    ShowLinkedKey1->setEnabled(chosen);
    RemoveKeyFromBunch1->setEnabled(chosen);
    LinkKeysPopup->popup(LinkKeysListBox->viewport()->mapToGlobal(at));
  });
  connect(ShowLinkedKey1, &QAction::triggered, this,
          [this] { LinkKeysListBoxDblClick(LinkKeysListBox->selectedId()); });
  connect(RemoveKeyFromBunch1, &QAction::triggered, this,
          [this] { RemoveKeyFromBunch1Click(LinkKeysListBox->selectedId()); });
  connect(KeyInventoryEd, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // Asked at each opening, since both the installed window and the shown key can change.
    // Counting stock applies to a single key, not to a bunch.
    offerIfInstalled(Inventur1, stockCountAvailable(), ::currentKeyId != 0 && currentIsNotBunch());
    InventurPopupMenu->popup(KeyInventoryEd->mapToGlobal(at));
  });
  connect(Inventur1, &QAction::triggered, this, [this] { Inventur1Click(); });
  connect(Frist1, &QAction::triggered, this, [this] { Frist1Click(); });
  connect(EditBarcode1, &QAction::triggered, this, [this] { EditBarcode1Click(); });
  // warnIfBusy() stands last in the condition, so its warning cannot appear when there is no
  // window to open or no key shown.
  connect(KeyStampBtn, &QToolButton::clicked, this, [] {
    if (showStampedKeysHook && ::currentKeyId != 0 && !warnIfBusy()) showStampedKeysHook(::currentKeyId);
  });
  connect(KeyHistoryBtn, &QToolButton::clicked, this, [this] {
    readEditor(editor);
    KeyHistoryBtnClick();
  });
  // Typing into a read-only field while viewing.
  for (QLineEdit *e : EdPanel->widget()->findChildren<QLineEdit *>()) e->installEventFilter(this);
  // The remark is a QPlainTextEdit, so the search for QLineEdit above does not find it.
  KeyRemMemo->installEventFilter(this);
}

// Zoom is registered last: afterZoom() measures the search prompt and the column titles, which
// applyTexts() has to set first.
void TFrameKeys::setupPage() {
  ListingFrame->CaptionLabel->setText(de("Schlüssel-Liste"));
  loadListViewMode();
  applyTexts();
  registerZoom();
}

void TFrameKeys::registerZoom() {
  TFormZoomer *zoomer = ensureFormZoomer(this, 2);
  // The page is made after the program's first zoom step and inherits the
  // zoomed font; measured from that, every zoom factor would stay 1.
  const TZoomFont &programFont = zoomEnvironment().zoomInfo.origFont100;
  // Only before the children are registered can the base font still be corrected; a later call
  // must not measure again, as the sizes recorded for the children refer to it.
  if (zoomer && !zoomer->childrenRegistered && programFont.font)
    zoomer->zoomInfo.measureZoomFont(*programFont.font, false);
  // Fonts only: the layouts place these, and the grid's rows and columns
  // follow the zoom.
  for (QWidget *w : std::initializer_list<QWidget *>{ListingFrame, LinkPageControl, KeyBtnPanel, EdPanel, OwnerSeekEd,
                                                     OwnersGrid, FootPanel})
    setZoomMode(w, 2);
  zoomFormOrFrame(this, 2, [this](TFormZoomer *) { afterZoom(); });
}

void TFrameKeys::afterZoom() {
  // The button row and the editor take their new sizes from the bigger or
  // smaller font.
  KeyBtnPanel->layout()->invalidate();
  // This local name hides the member editor, which holds the key's values; within the block it
  // means the scrolled widget.
  if (QWidget *editor = EdPanel->widget()) {
    if (editor->layout()) editor->layout()->invalidate();
    editor->updateGeometry();
  }
  FootPanel->layout()->invalidate();
  // The widths in pixels were measured with the old font, so the search field has to be measured
  // anew.
  fitSeekWidthToPrompt(OwnerSeekEd);
  updateGeometry();
  // false lets columns shrink: after zooming out, the widths from the larger font must not be
  // kept.
  fitHolderColumns(false);
}

// Sets the widths of columns 0 to 4 from their contents and leaves the rest to the remark. Say the
// viewport is 800 wide, columns 1 to 4 take 300 and the remark needs 60: room is 440, so a holder
// column wanting 500 gets 440 and one wanting 250 keeps 250. At a viewport of 400 room is 40, and
// the holder column stops at the width of its title. keepWider stops columns from narrowing
// between refreshes.
void TFrameKeys::fitHolderColumns(bool keepWider) {
  const QFontMetrics metrics(OwnersGrid->font());
  const bool clock = someViewsLetters.find('A') != std::string::npos;
  // Columns 3 and 4 are measured with a sample date, column 3 with a time as well while the clock
  // is shown. The extra "X" and the 8 pixels leave some air beside the text.
  const int starts[5] = {zoomX(170), metrics.horizontalAdvance(toQ(UnitVT100::phraseText(114) + "X")) + 8,
                         metrics.horizontalAdvance(toQ(UnitVT100::phraseText(115) + "X")) + 8,
                         metrics.horizontalAdvance(clock ? "2003-99-99X 24:00" : "2003-99-99X") + 8,
                         metrics.horizontalAdvance("2003-99-99X") + 8};
  // The starting widths fit short German texts; a long name, or a title in
  // another language, widens its column instead of being cut. The holder
  // column widens only as far as the counts, the dates and a little of the
  // remark stay in view; the remark column takes what is left.
  int widths[5];
  for (int column = 0; column < 5; ++column) {
    // Has to be read first, because resizeColumnToContents() overwrites the width that keepWider
    // wants to preserve.
    const int before = OwnersGrid->columnWidth(column);
    OwnersGrid->resizeColumnToContents(column);
    widths[column] = std::max(starts[column], OwnersGrid->columnWidth(column));
    if (keepWider) widths[column] = std::max(widths[column], before);
  }
  const int remark = std::max(zoomX(60), OwnersGrid->horizontalHeader()->sectionSizeHint(5));
  const int room = OwnersGrid->viewport()->width() - widths[1] - widths[2] - widths[3] - widths[4] - remark;
  // On a narrow page (a small screen, a larger font) the holder column gives
  // up its starting width too, down to its own title, before the remark is
  // pushed out of view; so does a width it kept from a wider grid.
  widths[0] = std::max(OwnersGrid->horizontalHeader()->sectionSizeHint(0), std::min(widths[0], room));
  for (int column = 0; column < 5; ++column) OwnersGrid->setColumnWidth(column, widths[column]);
  // The stretched remark column never shrinks below the width it had before
  // it was stretched: it starts small, so the stretch alone decides.
  OwnersGrid->setColumnWidth(5, remark);
}

// Sets the texts that depend on language or settings and can be run again at any time. It ends
// with showState(), which writes the name label and the journal tip, both language-dependent too.
void TFrameKeys::applyTexts() {
  ListingFrame->showSearchHint();
  // A placeholder is no caption the form's translator knows.
  OwnerSeekEd->setPlaceholderText(toQ(translateText("Name oder Kennung suchen", lngGerman).text));
  fitSeekWidthToPrompt(OwnerSeekEd);
  ListingFrame->CaptionLabel->setText(toQ(translateText("Schlüssel-Liste", lngGerman).text));
  KeySystemLabel->setText(toQ(termLockingSystemLabel()));
  // Language phrase 45; its German text while no language file is loaded.
  const std::string lock = getPhraseByIDCR(45);
  LockLabel->setText(toQ((lock.empty() ? translateText("Schließung", lngGerman).text : lock) + ":"));
  LinkPageControl->setTabText(LinkPageControl->indexOf(LinkDoorsSheet), toQCaption(className(3, true).text + " "));
  LinkPageControl->setTabText(LinkPageControl->indexOf(LinkCylsSheet), toQ(termCylinders().text + " "));
  // clear() loses the choice, so the index is saved and restored; -1 becomes the blank entry 0.
  // The loop starts at 1 so that a combo index equals the index into keyTypeAbbreviations, which
  // readEditor() stores as the type.
  const int type = KeyTypeCombo->currentIndex();
  KeyTypeCombo->clear();
  KeyTypeCombo->addItem(QString());
  for (size_t i = 1; i < keyTypeAbbreviations.size(); ++i) KeyTypeCombo->addItem(toQ(keyTypeAbbreviations[i]));
  KeyTypeCombo->setCurrentIndex(type >= 0 ? type : 0);
  // One row of fields serves two readings. With the stock warning on it reads "min." field "max."
  // field; with it off the minimum disappears and the rest reads "von insgesamt" field "Stück".
  MinLabel->setVisible(minStockWarning);
  MinStockEd->setVisible(minStockWarning);
  MaxLabel->setText(minStockWarning ? de("max.") : toQ(translateText("von insgesamt", lngGerman).text));
  PiecesLabel->setVisible(!minStockWarning);
  // The new titles must be in the model before the widths are fitted, because the column widths
  // are measured from the titles as well.
  holdersModel->retranslate();
  fitHolderColumns(false);
  CabInFrame->applyTexts();
  showState();
}

// ---- TKeysView ----------------------------------------------------------------------------

void TFrameKeys::readEditor(TKeyEditorValues &v) {
  v.name = fromQ(KeyNameEd->text());
  v.name2 = fromQ(KeyName2Ed->text());
  v.area = fromQ(AreaCombo->currentText());
  v.keysystem = getComboSelectedId(&keysystemBox_, 1001);
  // A combo without a choice reports -1, which is stored as 0, the blank type.
  v.type = std::max(0, KeyTypeCombo->currentIndex());
  v.lockNr = fromQ(LockNrEd->text());
  v.cuts = fromQ(KeyCutEd->text());
  // Count, minimum and total are handed over as typed, without any check that they are numbers.
  v.count = fromQ(KeyInventoryEd->text());
  v.minimum = fromQ(MinStockEd->text());
  v.total = fromQ(KeyTotalEd->text());
  v.remark = fromQ(KeyRemMemo->toPlainText());
  // The cabinet rows are not part of v: the frame puts them into cabRows, so reading the editor
  // updates two places.
  CabInFrame->takeRows();
}

void TFrameKeys::clearEditor() {
  TFrameKeysCore::clearEditor();
  // With no key shown none stays highlighted: the list keeps its highlight
  // when it is filled again (as at the next login), and the page would then
  // mark a key whose editor is empty and whose commands are off.
  selectInList(0);
}

// The reverse of readEditor(), except that the cabinet rows are not shown here; showState() does
// that through CabInFrame->showRows().
void TFrameKeys::showEditor(const TKeyEditorValues &v) {
  showing_ = true;
  KeyNameEd->setText(toQ(v.name));
  KeyName2Ed->setText(toQ(v.name2));
  AreaCombo->setEditText(toQ(v.area));
  selectComboItemById(&keysystemBox_, v.keysystem);
  // A type outside the list shows as blank. With six entries, 5 is shown while 6 and -1 both
  // become 0.
  KeyTypeCombo->setCurrentIndex(v.type >= 0 && v.type < KeyTypeCombo->count() ? v.type : 0);
  LockNrEd->setText(toQ(v.lockNr));
  KeyCutEd->setText(toQ(v.cuts));
  KeyInventoryEd->setText(toQ(v.count));
  MinStockEd->setText(toQ(v.minimum));
  KeyTotalEd->setText(toQ(v.total));
  KeyRemMemo->setPlainText(toQ(v.remark));
  // A text longer than its field shows its start, not its end.
  for (QLineEdit *e : EdPanel->widget()->findChildren<QLineEdit *>()) e->setCursorPosition(0);
  showing_ = false;
}

// Derives the looks of the whole page from the shown key and the edit state, so it may be called
// after any change and as often as needed. Only the filling of the area list depends on the
// previous call, through wasEditing_.
void TFrameKeys::showState() {
  const bool editing = keyEditState != 0;
  const bool shown = ::currentKeyId != 0;
  // A new entry has no id yet, so while one is being created its class comes from newRecordClass;
  // for a shown key the record itself decides.
  const bool isBunch = shown ? !currentIsNotBunch() : editing && newRecordClass == 14;
  const bool listNotEmpty = ListingFrame->ListBox->recordModel()->rowCount() > 0;
  NameLabel->setText(toQ((isBunch ? UnitVT100::phraseText(86) : termKey().text) + ":"));
  ListingFrame->ListBox->setEnabled(!editing);
  ListingFrame->SeekCombo->setEnabled(!editing);
  KeyNewBtn->setVisible(!editing);
  KeyEdBtn->setVisible(!editing && shown);
  KeyKillBtn->setVisible(!editing && shown);
  KeyHistoryBtn->setVisible(!editing && shown);
  // Left as it was while editing; the other commands for the shown key are hidden then.
  if (!editing) KeyStampBtn->setVisible(shown);
  KeyPrintBtn->setVisible(!editing && (shown || listNotEmpty));
  // Stays in place without a key and is merely disabled, whereas the other commands for a key are
  // hidden.
  KeyTransferBtn->setVisible(!editing);
  KeyTransferBtn->setEnabled(shown);
  KeySaveBtn->setVisible(editing);
  KeyCancelBtn->setVisible(editing);
  // Outside editing, the buttons for the key shown keep their places while
  // no key is shown, so that choosing a key brings no other button under the
  // pointer ("Löschen" where "Ausgeben" was). While editing they give their
  // room to "Speichern" and "Abbruch".
  for (QToolButton *b : {KeyEdBtn, KeyKillBtn, KeyPrintBtn, KeyHistoryBtn, KeyStampBtn}) {
    QSizePolicy keepPlace = b->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(!editing);
    b->setSizePolicy(keepPlace);
  }
  // The journal counts as available once its tab has a page factory.
  const bool journal = pageFactories[tabHistory] != nullptr;
  KeyHistoryBtn->setEnabled(journal);
  // Tips set before the page is translated would be taken for its German captions.
  if (translated_)
    KeyHistoryBtn->setToolTip(toQ(journal ? translateText("Logdatei ansehen", lngGerman).text : comesLaterHint()));
  KeyBtnPanel->layout()->invalidate();

  // Done only on the step into editing. showState() runs repeatedly during an edit, and filling
  // the list each time would be wasted work. The text is saved and put back because filling the
  // combo can change it.
  if (editing && !wasEditing_) {
    // The areas in use to choose from; the typed area stays.
    const QString area = AreaCombo->currentText();
    TComboChoiceBox box(AreaCombo);
    fillAreaCombo(&box);
    AreaCombo->setEditText(area);
  }
  wasEditing_ = editing;
  setControlEditable(KeyNameEd, editing);
  setControlEditable(KeyName2Ed, editing);
  AreaCombo->setEnabled(editing);
  // A bunch has no locking system, type, lock number or stock of its own. That makes three looks:
  // open while editing a key, read-only while viewing one, and grey for a bunch in either state.
  const bool keyFields = !isBunch;
  if (editing && keyFields) {
    setComboEditable(KeyKeysystemCombo);
    setComboEditable(KeyTypeCombo);
  } else if (keyFields) {
    setComboReadOnly(KeyKeysystemCombo);
    setComboReadOnly(KeyTypeCombo);
  } else {
    setComboReadOnlyGrey(KeyKeysystemCombo);
    setComboReadOnlyGrey(KeyTypeCombo);
  }
  KeyKeysystemCombo->setEnabled(editing && keyFields);
  KeyTypeCombo->setEnabled(editing && keyFields);
  setControlEditableGrey(LockNrEd, editing && keyFields);
  // Replaces the grey look from the line above: a key that is only viewed shows its lock number as
  // plain read-only text.
  if (!editing && keyFields) setEditReadOnly(LockNrEd);
  KeyCutEd->setVisible(locksmithDB != nullptr);
  setControlEditableGrey(KeyCutEd, editing && keyFields);
  setControlEditable(KeyRemMemo, editing);
  // A record with a parent counts as a copy; its minimum and total stay closed even while it is
  // being edited.
  const bool isCopy = shown && DB && DB->getParentId(::currentKeyId) > 0;
  const bool stockEditable = editing && keyFields && !isCopy;
  if (editing) {
    // The available count cannot be typed in during an edit, and without focus the Tab key passes
    // over it. The viewing branch gives focus back, which the field needs for eventFilter() to see
    // a key press and show the notice.
    setEditReadOnlyGrey(KeyInventoryEd);
    KeyInventoryEd->setFocusPolicy(Qt::NoFocus);
    setControlEditableGrey(MinStockEd, stockEditable);
    setControlEditableGrey(KeyTotalEd, stockEditable);
    if (keyEditState == 2)
      KeyInventoryEd->setToolTip(toQ(frameKeysPhrase(19) + "\n" + frameKeysPhrase(20)));
  } else {
    for (QLineEdit *e : {KeyInventoryEd, MinStockEd, KeyTotalEd}) {
      setEditReadOnly(e);
      e->setFocusPolicy(Qt::StrongFocus);
    }
    KeyInventoryEd->setToolTip(QString());
  }
  CabInFrame->showRows();
  showLinkTabs();
  // Visible for bunches only. Editing a bunch also brings this tab to the front, at every call and
  // not just the first.
  const int bunchTab = LinkPageControl->indexOf(LinkKeysSheet);
  LinkPageControl->setTabVisible(bunchTab, isBunch);
  if (editing && isBunch) LinkPageControl->setCurrentIndex(bunchTab);
  updateHolderActions();
}

// Puts the links of the shown key, held in tabs, into the lists. A frame whose check list is open
// during an edit is left alone throughout, or the user's ticks would be lost.
void TFrameKeys::showLinkTabs() {
  const bool editing = keyEditState != 0;
  const bool isKey = ::currentKeyId != 0 ? currentIsNotBunch() : newRecordClass == 4;
  GhsDoorsDetailedCheck->setVisible(tabs.ghsVisible);
  // While editing, the owners are left as LinkFrameEdBtnClick() set them, since that uses the
  // locking system chosen in the editor, not the saved one.
  if (!editing) setLinkOwners(::currentKeyId != 0 && DB ? DB->getKeysystemCode(::currentKeyId) : 0);
  // The frames' looks are set again only when they change: restyling a list
  // of a whole system's doors costs more than filling it.
  const int32_t look = editing ? (isKey ? 1 : 2) : 0;
  // A look is 0 for viewing, 1 for editing a key and 2 for editing a bunch. After an edit a check
  // list may still be open; it is then switched back even if the look has not changed.
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame}) {
    if (editing && f->checkListShowing()) continue;  // links being edited
    if (look != linkLook_ || f->checkListShowing()) f->showLinkedList(editing && isKey);
  }
  // Stored only after the loop, so that all three frames are compared with the same previous look.
  linkLook_ = look;
  if (!LinkDoorsFrame->checkListShowing()) {
    LinkDoorsFrame->Listbox->recordModel()->setEntries(tabs.doors, false);
    LinkDoorsFrame->setTabBullet(tabs.doorsBullet);
  }
  if (!LinkGroupsFrame->checkListShowing()) {
    LinkGroupsFrame->Listbox->recordModel()->setEntries(tabs.groups, false);
    LinkGroupsFrame->setTabBullet(tabs.groupsBullet);
  }
  if (!LinkCylsFrame->checkListShowing()) {
    // When the cylinders are the key's own links, the frame loads them itself; otherwise it gets
    // the prepared list, and the tab carries no bullet.
    if (tabs.cylindersOwnLinks && ::currentKeyId != 0) {
      LinkCylsFrame->showLinks();
    } else {
      LinkCylsFrame->Listbox->recordModel()->setEntries(tabs.cylinders, false);
      LinkCylsFrame->setTabBullet(false);
    }
  }
  LinkKeysListBox->recordModel()->setEntries(tabs.bunchKeys, false);
}

// Called after the holder rows have changed. The reload drops the selection, so the row is
// selected again at the end, and columns keep a wider width so that they do not jump from one
// refresh to the next. The search text is written only if it differs, which leaves the cursor
// where the user is typing.
void TFrameKeys::showHolders() {
  holdersModel->reload();
  fitHolderColumns(true);
  showing_ = true;
  if (fromQ(OwnerSeekEd->text()) != holderSearch) OwnerSeekEd->setText(toQ(holderSearch));
  setMarkColour(OwnerSeekEd, trimStr(holderSearch).empty() ? QColor() : bgrColor(0x00FFFF));
  showing_ = false;
  if (holderRow >= 0) OwnersGrid->selectRow(holderRow);
  updateHolderActions();
}

// Button and menu item of one command always get the same flag from a single holderActions()
// result, so the two cannot disagree.
void TFrameKeys::updateHolderActions() {
  const THolderActions a = holderActions();
  KeyGotoMaBtn->setEnabled(a.gotoHolder);
  KeyGotoMa1->setEnabled(a.gotoHolder);
  KeyReturnBtn->setEnabled(a.returnKey);
  KeyRetraction1->setEnabled(a.returnKey);
  KeyLostBtn->setEnabled(a.lost);
  KeyLost1->setEnabled(a.lost);
  KeyFoundBtn->setEnabled(a.found);
  KeyFound1->setEnabled(a.found);
  KeyPrintOwners1->setEnabled(a.printOwners);
  // Receipts and loan overviews are made by the documents side.
  offerIfInstalled(PrintReceipt1, receiptServices != nullptr, a.printReceipt);
  offerIfInstalled(PrintLendControl1, receiptServices != nullptr, a.printLendControl);
}

// What was typed is taken over first, because showing the rows again would otherwise replace it
// with the older values.
void TFrameKeys::refillCabinetChoices() {
  CabInFrame->takeRows();
  CabInFrame->showRows();
}

// The cabinet filter is decided anew at each refill, so it follows a change of user. It is
// separate from filter1, the bunch filter.
void TFrameKeys::refillList() {
  ListingFrame->filter2 =
      userHasOwnCabinetsFilter() ? TRecordFilter(&TFrameKeysCore::ownCabinetsFilter) : TRecordFilter();
  ListingFrame->fillList();
}

// Answers for the list as filtered and searched at the moment; a key can exist in the database and
// still not be listed.
bool TFrameKeys::listHas(int64_t id) const {
  for (const TListEntry &e : ListingFrame->ListBox->recordModel()->entries())
    if (e.id == id) return true;
  return false;
}

std::string TFrameKeys::listSearchText() const { return effectiveSearchText(fromQ(ListingFrame->SeekCombo->currentText())); }

// Setting the text alone is not relied on to refresh the list, so it is filled explicitly.
void TFrameKeys::clearListSearch() {
  ListingFrame->SeekCombo->setEditText(QString());
  ListingFrame->fillList();
}

// For 0 both the selection and the current index are cleared; clearing the selection alone would
// leave the current entry in place.
void TFrameKeys::selectInList(int64_t id) {
  if (id == 0) {
    ListingFrame->ListBox->clearSelection();
    ListingFrame->ListBox->setCurrentIndex(QModelIndex());
  } else {
    ListingFrame->ListBox->selectId(id);
  }
}

std::vector<int64_t> TFrameKeys::listedIds() const {
  std::vector<int64_t> out;
  for (const TListEntry &e : ListingFrame->ListBox->recordModel()->entries()) out.push_back(e.id);
  return out;
}

// Runs before saveLinkFrames() with the same withDoors choice; false leaves the door links out of
// both.
void TFrameKeys::prepareLinkTargets(int64_t id, bool withDoors) {
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame})
    if (withDoors || f != LinkDoorsFrame) f->prepareLinkTargets(id);
}

// Stops at the first frame that fails. Frames before it have already run their save, and since no
// list is switched back in that case, the check lists stay open. The 4 is the class of the owner,
// a key. Once all have succeeded, every frame returns to its linked list, the doors too when they
// were not saved.
bool TFrameKeys::saveLinkFrames(int64_t id, bool withDoors) {
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame})
    if ((withDoors || f != LinkDoorsFrame) && !f->saveLinks(id, 4)) return false;
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame}) f->showLinkedList(false);
  return true;
}

void TFrameKeys::reportLinkRefusals() {
  for (TLinkingFrame *f : {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame}) f->reportRefusals();
}

// Begins with an owner of 0 rather than the current key and passes on the door to be linked. The
// check list is shown before the links are edited, the same order as in LinkFrameEdBtnClick().
void TFrameKeys::startDoorLink(int64_t door) {
  LinkPageControl->setCurrentWidget(LinkDoorsSheet);
  LinkDoorsFrame->setOwnerRecord(0, 0);
  LinkDoorsFrame->showCheckList();
  LinkDoorsFrame->beginEditLinks(door);
}

// Cylinders and groups are tied to a locking system; doors get 0 because their choice does not
// depend on one. Callers pass the saved system while viewing and the editor's while editing.
void TFrameKeys::setLinkOwners(int64_t keysystem) {
  LinkDoorsFrame->setOwnerRecord(::currentKeyId, 0);
  LinkCylsFrame->setOwnerRecord(::currentKeyId, keysystem);
  LinkGroupsFrame->setOwnerRecord(::currentKeyId, keysystem);
}

// Opens a check list, and only during an edit that no foreign record lock forbids. The editor is
// read first, so the frames use the locking system as chosen now, even if it is not saved yet.
void TFrameKeys::LinkFrameEdBtnClick(TLinkingFrame *frame) {
  if (keyEditState == 0 || !checkNoForeignRecordLock()) return;
  readEditor(editor);
  // The candidates are offered for this locking system, so it must not change any more once links
  // are being chosen.
  KeyKeysystemCombo->setEnabled(false);
  setLinkOwners(editor.keysystem);
  // For entry 5 of the type list a message appears and no check list is opened.
  if (KeyTypeCombo->currentIndex() == 5) {
    uiHooks().showMessage(TMsgKind::Information, "", frameKeysPhrase(16));
    return;
  }
  frame->showCheckList();
  // An existing key has links to start from; a new one has no id yet, so only the candidates are
  // listed.
  if (::currentKeyId != 0)
    frame->beginEditLinks(0);
  else
    frame->fillCandidates();
  frame->fillHouseCombo();
}

void TFrameKeys::focusName() { focusIfShowing(KeyNameEd); }
void TFrameKeys::focusList() { focusIfShowing(ListingFrame->ListBox); }
void TFrameKeys::focusHolders() { focusIfShowing(OwnersGrid); }

bool TFrameKeys::holdingGridFocused() const { return OwnersGrid->hasFocus(); }

// Brings the menu up to date just before it opens. The highlighted entry and the shown key are
// asked separately, because they can differ: changing an entry needs the first, while creating a
// door needs both and no edit in progress.
void TFrameKeys::KeysPopupPopup() {
  const int64_t selected = ListingFrame->ListBox->selectedId();
  KeyEd1->setEnabled(selected != 0);
  createAsDoor1->setEnabled(selected != 0 && ::currentKeyId != 0 && keyEditState == 0);
  DoubleLock1->setEnabled(::currentKeyId != 0 && keyEditState == 0);
  // Only a deleted entry can be reactivated; without an open database the item stays grey.
  ReactivateEntry1->setEnabled(selected != 0 && DB && !DB->isActive(selected));
  PasteLinksMenu->setEnabled(copiedLinksSource != 0);
  KeysPrint1->setEnabled(ListingFrame->ListBox->recordModel()->rowCount() > 0);
  offerIfInstalled(EditBarcode1, barcodeAvailable(), selected != 0);
  ShowOnlyBunches1->setChecked(static_cast<bool>(ListingFrame->filter1));
  ViewKeyKS1->setChecked(listViewMode == 0);
  ViewKeyLock1->setChecked(listViewMode == 1);
  ViewKeyArea1->setChecked(listViewMode == 2);
  InfoEntry->setText(toQ(UnitVT100::phraseTextWithArg(102, std::to_string(ListingFrame->ListBox->recordModel()->rowCount()))));
}

// A holders list needs at least one holding of the shown key, and a single receipt also needs a
// chosen row that belongs to a holding.
void TFrameKeys::PrintPopupPopup() {
  const bool holders = ::currentKeyId != 0 && shownHoldings && shownHoldings->count() > 0;
  PrintHoldersList->setEnabled(holders);
  offerIfInstalled(PrintEinzelquittungsMenu, receiptServices != nullptr,
                   holders && holdingOfRow(holderRow) != nullptr);
}

// "All entries" is ticked and greyed once everything is shown, as choosing it again would change
// nothing.
void TFrameKeys::KeyOwnersPopupPopup() {
  const bool all = allEntriesShown();
  ShowAllEntries->setChecked(all);
  ShowAllEntries->setEnabled(!all);
  ShowClock1->setChecked(someViewsLetters.find('A') != std::string::npos);
  // Null when the row belongs to no holding, so both items below test h before reading from it.
  const TOwnerInfo *h = holdingOfRow(holderRow);
  NotDamaged1->setEnabled(keyEditState == 0 && h && h->ownerType == owDamaged);
  ShowReceipt1->setEnabled(keyEditState == 0 && h && !h->documentNumber.empty());
  offerIfInstalled(Frist1, detailsAvailable(), holderActions().details);
}

// Escape cancels an edit and is used up by that; while viewing it goes on to the base class like
// any other key.
void TFrameKeys::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && keyEditState != 0) {
    KeyCancelBtnClick();
    return;
  }
  QFrame::keyPressEvent(event);
}

// One filter serves three purposes: fitting the holder columns when the grid's width changes,
// making two labels act like links, and answering attempts to type while only viewing.
bool TFrameKeys::eventFilter(QObject *watched, QEvent *event) {
  // Filters on the editor's fields are installed before the grid is made.
  if (event->type() == QEvent::Resize && OwnersGrid && watched == OwnersGrid->viewport()) {
    const auto *resize = static_cast<QResizeEvent *>(event);
    // A change in height alone is ignored, since it does not affect the room for the columns.
    if (resize->size().width() != resize->oldSize().width()) fitHolderColumns(true);
  }
  if (watched == CabLabel && event->type() == QEvent::MouseButtonRelease) {
    // Goes to the key's main cabinet, or to the cabinets page in general when the rows name none.
    const int64_t cabinet = cabRows.getMainCabinet();
    if (cabinet != 0)
      gotoRecord(cabinet, true);
    else
      showPage(tabCabinets, true);
    return true;
  }
  if (watched == LockLabel && event->type() == QEvent::MouseButtonRelease) {
    // A look-up in the stock window, also while the editor is open.
    readEditor(editor);
    showKeyBoxFor(lockLabelPreset());
    return true;
  }
  // Only the font changes here; the event is not used up, so the label still handles it itself.
  if ((watched == LockLabel || watched == CabLabel) &&
      (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    auto *label = static_cast<QLabel *>(watched);
    QFont font = label->font();
    font.setUnderline(event->type() == QEvent::Enter);
    label->setFont(font);
  }
  if (event->type() == QEvent::KeyPress && keyEditState == 0) {
    bool readOnly = false;
    if (auto *e = qobject_cast<QLineEdit *>(watched)) readOnly = e->isReadOnly();
    if (auto *m = qobject_cast<QPlainTextEdit *>(watched)) readOnly = m->isReadOnly();
    // "a", "7" or a blank in a read-only field brings the notice. Arrow keys carry no text and
    // Ctrl+C carries a control character, so moving and copying still work. Characters from 128
    // up, such as "ä", pass without a notice.
    const QString text = static_cast<QKeyEvent *>(event)->text();
    const QChar ch = text.size() == 1 ? text.at(0) : QChar();
    if (readOnly && (ch == ' ' || (ch.unicode() < 128 && ch.isLetterOrNumber()))) {
      showNotInEditMode();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

QWidget *createFrameKeys(QWidget *owner) { return new TFrameKeys(owner); }
