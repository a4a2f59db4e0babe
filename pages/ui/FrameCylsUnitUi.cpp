/*
 * Builds the cylinder page and carries data between its widgets and the page logic. The
 * constructor makes the edit form, the grid of holders with its popup, three link panes and the
 * entries of the list popup, and connects the actions to their methods. Data comes in through
 * showInput, showHolderRows and showPinning and goes back through readInput, while setViewEditable
 * switches between viewing and editing. The link panes are addressed by number in tab order: 0
 * doors, 1 groups, 2 keys. A currentId_ of 0 means that no cylinder is shown.
 */
#include "pages/ui/FrameCylsUnitUi.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/DefectCylUnit.h"
#include "handover/ReceiptServices.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "handover/ui/PinningFormUnit.h"
#include "handover/ui/PinningFrameUnit.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"

namespace {
// The label does nothing on a click until the constructor sets its onClick, after the widgets have
// been built.
TClickLabel *clickLabel(QWidget *parent, const char *name, const char *text) {
  auto *l = new TClickLabel(parent);
  l->setObjectName(name);
  l->setText(text);
  return l;
}
}  // namespace

TFrameCyls::TFrameCyls(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FrameCyls");
  auto *grid = new QGridLayout(EdContent);
  // The German texts are starting values; applyLanguage replaces some of them, this one included,
  // with the terms in use.
  NameLabel = namedLabel(EdContent, "NameLabel", "Zylinder:");
  NameEd = namedEdit(EdContent, "NameEd", "Bezeichnung");
  Name2Ed = namedEdit(EdContent, "Name2Ed", "[Zusatzbezeichnung]");
  KsLabel = namedLabel(EdContent, "KsLabel", "Schließanlage:");
  KeysystemCombo = new QComboBox(EdContent);
  KeysystemCombo->setObjectName("KeysystemCombo");
  KeysystemCombo->setToolTip("Schließsystem");
  // Bound once here; setupPage, readInput and showInput all work through this one box.
  keysystemBox_.combo = KeysystemCombo;
  PosLabel = namedLabel(EdContent, "PosLabel", "Position:");
  PosEd = namedEdit(EdContent, "PosEd");
  LenLabel = clickLabel(EdContent, "LenLabel", "Länge:");
  CylLenEd = namedEdit(EdContent, "CylLenEd", "Zylinderlänge A / B");
  TypeLabel = namedLabel(EdContent, "TypeLabel", "Typ:");
  CylTypeEd = namedEdit(EdContent, "CylTypeEd", "Ausführung / Artikel");
  OFlLabel = namedLabel(EdContent, "OFlLabel", "Färbung:");
  OFlEd = namedEdit(EdContent, "OFlEd", "Oberfläche");
  LockLabel = clickLabel(EdContent, "LockLabel", "Schließung:");
  LockNrEd = namedEdit(EdContent, "LockNrEd", "Schließungsnummer");
  LockTypLabel = namedLabel(EdContent, "LockTypLabel", "Schließart:");
  LockTypCombo = new QComboBox(EdContent);
  LockTypCombo->setObjectName("LockTypCombo");
  // The empty first entry allows a cylinder without a locking type. showInput may append further
  // entries later.
  LockTypCombo->addItems({"", "E", "I", "M", "Z"});
  PinsLabel = clickLabel(EdContent, "PinsLabel", "Bestiftung:");
  PinningFrame = new TPinningFrame(EdContent);
  CountLabel = namedLabel(EdContent, "CountLabel", "Anzahl:");
  CountEd = namedEdit(EdContent, "CountEd", "Bestand / Gesamtmenge");
  AvailableLabel = namedLabel(EdContent, "AvailableLabel", "verfügbar");
  TotalLabel = namedLabel(EdContent, "TotalLabel", "von insgesamt");
  TotalEd = namedEdit(EdContent, "TotalEd");
  // Five characters allow numbers up to 99999. Qt cuts longer text set by showInput to this length
  // too.
  TotalEd->setMaxLength(5);
  RemLabel = namedLabel(EdContent, "RemLabel", "Bemerkung:");
  RemMemo = new QPlainTextEdit(EdContent);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setMaximumHeight(60);
  // r is the current form row. The last widget of a row uses r++, so a widget added after it lands
  // in the next row: the name fields are in row 0, the locking system in row 1.
  int r = 0;
  grid->addWidget(NameLabel, r, 0);
  grid->addWidget(NameEd, r, 1);
  grid->addWidget(Name2Ed, r++, 2, 1, 2);
  grid->addWidget(KsLabel, r, 0);
  grid->addWidget(KeysystemCombo, r++, 1, 1, 3);
  grid->addWidget(PosLabel, r, 0);
  grid->addWidget(PosEd, r, 1);
  grid->addWidget(LenLabel, r, 2);
  grid->addWidget(CylLenEd, r++, 3);
  grid->addWidget(TypeLabel, r, 0);
  grid->addWidget(CylTypeEd, r, 1);
  grid->addWidget(OFlLabel, r, 2);
  grid->addWidget(OFlEd, r++, 3);
  grid->addWidget(LockLabel, r, 0);
  grid->addWidget(LockNrEd, r, 1);
  grid->addWidget(LockTypLabel, r, 2);
  grid->addWidget(LockTypCombo, r++, 3);
  grid->addWidget(PinsLabel, r, 0, Qt::AlignTop);
  grid->addWidget(PinningFrame, r++, 1, 1, 3);
  grid->addWidget(CountLabel, r, 0);
  grid->addWidget(CountEd, r, 1);
  auto *totalRow = new QHBoxLayout;
  totalRow->addWidget(AvailableLabel);
  totalRow->addWidget(TotalLabel);
  totalRow->addWidget(TotalEd);
  totalRow->addWidget(namedLabel(EdContent, "PiecesLabel", "Stück"));
  grid->addLayout(totalRow, r++, 2, 1, 2);
  grid->addWidget(RemLabel, r, 0, Qt::AlignTop);
  grid->addWidget(RemMemo, r++, 1, 1, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 1);

  OwnersGrid = new QTableWidget(this);
  OwnersGrid->setObjectName("OwnersGrid");
  OwnersGrid->setColumnCount(4);
  OwnersGrid->verticalHeader()->hide();
  OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid is for display and selection; its cells cannot be typed into.
  OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OwnersGrid->horizontalHeader()->setStretchLastSection(true);
  OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  rightColumn->addWidget(OwnersGrid, 1);
  OwnersPopup = new QMenu(this);
  OwnersPopup->setObjectName("OwnersPopup");
  // Qt menus do not show the tooltips of their entries by default. Without this the hint on a
  // greyed PrintReceipt1 would stay unseen.
  OwnersPopup->setToolTipsVisible(true);
  defectCyls1 = OwnersPopup->addAction("Zylinder ausmustern ...");
  defectCyls1->setObjectName("defectCyls1");
  PrintReceipt1 = OwnersPopup->addAction("Beleg drucken");
  PrintReceipt1->setObjectName("PrintReceipt1");
  NotDamaged1 = OwnersPopup->addAction("Defekt/Verlust widerrufen");
  NotDamaged1->setObjectName("NotDamaged1");
  connect(OwnersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const int row = OwnersGrid->rowAt(at.y());
    // The row under the pointer is selected first, so that ownersRow() and the entries below refer
    // to it. Below the last row rowAt gives -1 and the former selection stays.
    if (row >= 0) OwnersGrid->selectRow(row);
    const TOwnerInfo *entry = holderEntry(ownersRow());
    defectCyls1->setEnabled(currentId_ != 0);
    // Receipts are made by the documents side once it is installed.
    PrintReceipt1->setEnabled(entry != nullptr && receiptServices != nullptr);
    PrintReceipt1->setToolTip(receiptServices ? QString() : toQ(comesLaterHint()));
    // Asked anew at each opening, since the answer depends on the holder row just selected.
    NotDamaged1->setEnabled(isRevocableCylinderEntry(entry));
    OwnersPopup->popup(OwnersGrid->viewport()->mapToGlobal(at));
  });
  connect(defectCyls1, &QAction::triggered, this, [this] { defectCyls1Click(); });
  // The row is read when the action fires. popup() does not wait for the choice, so a row captured
  // at opening would be a second copy to keep in step.
  connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(ownersRow()); });
  connect(NotDamaged1, &QAction::triggered, this, [this] { NotDamaged1Click(ownersRow()); });

  // frame is a reference to the member pointer, so the lambda stores the new frame in the page
  // itself. The tab caption stays empty until applyLanguage sets it.
  auto sheet = [](QTabWidget *tabs, const char *name, TLinkingFrame *&frame, const char *frameName) {
    auto *page = new QWidget;
    page->setObjectName(name);
    frame = new TLinkingFrame(page);
    frame->setObjectName(frameName);
    fillTabWith(page, frame);
    tabs->addTab(page, QString());
  };
  LinkPageControl = new QTabWidget(this);
  LinkPageControl->setObjectName("LinkPageControl");
  sheet(LinkPageControl, "LinkDoorsSheet", LinkDoorsFrame, "LinkDoorsFrame");
  sheet(LinkPageControl, "LinkGroupsSheet", LinkGroupsFrame, "LinkGroupsFrame");
  sheet(LinkPageControl, "LinkKeysSheet", LinkKeysFrame, "LinkKeysFrame");
  leftColumn->addWidget(LinkPageControl, 1);
  LinkDoorsFrame->setup(3);
  LinkGroupsFrame->setup(7);
  LinkKeysFrame->setup(4);
  // Runs after the three panes exist, since frame() returns the members set above. pane is
  // captured by value: the loop variable is gone by the time a button is clicked.
  for (int32_t pane = 0; pane < 3; ++pane)
    connect(frame(pane)->EdBtn, &QPushButton::clicked, this, [this, pane] { openLinksForEditing(pane); });

  ViewOnlyCylsWithoutKeys1 = ListPopup->addAction("nur Zylinder ohne Schließfunktion zeigen");
  ViewOnlyCylsWithoutKeys1->setObjectName("ViewOnlyCylsWithoutKeys1");
  ViewOnlyCylsWithoutKeys1->setCheckable(true);
  ListPopup->addSeparator();
  ViewCylKS1 = ListPopup->addAction("Ansicht: Zylinder und Schließanlage");
  ViewCylKS1->setObjectName("ViewCylKS1");
  ViewCylLock1 = ListPopup->addAction("Ansicht: Zylinder und Schließung");
  ViewCylLock1->setObjectName("ViewCylLock1");
  for (QAction *a : {ViewCylKS1, ViewCylLock1}) a->setCheckable(true);
  // The starting choice; setupPage replaces it with the one saved for the user.
  ViewCylKS1->setChecked(true);
  CylCannotKeys1 = ListPopup->addAction("diesem Zylinder keine Schlüssel zuweisen");
  CylCannotKeys1->setObjectName("CylCannotKeys1");
  CylCannotKeys1->setCheckable(true);
  ListPopup->addSeparator();
  CountLine1 = ListPopup->addAction(QString());
  CountLine1->setObjectName("CountLine1");
  // Disabled for good: this entry is a line of text in the menu. ListPopupPopup writes the number
  // of listed cylinders into it.
  CountLine1->setEnabled(false);
  connect(ViewOnlyCylsWithoutKeys1, &QAction::triggered, this, [this](bool on) { setOnlyWithoutKeys(on); });
  connect(ViewCylKS1, &QAction::triggered, this, [this] { setListTextMode(cltWithKeysystem, true, true); });
  connect(ViewCylLock1, &QAction::triggered, this, [this] { setListTextMode(cltWithLockNumber, true, true); });
  connect(CylCannotKeys1, &QAction::triggered, this, [this] { CylCannotKeys1Click(); });

  PinsLabel->onClick = [this] { PinsLabelClick(); };
  // This label and LenLabel open the same key box; they differ only in the flag given to
  // lockLabelPreset.
  LockLabel->onClick = [this] { showKeyBoxFor(lockLabelPreset(false)); };
  LenLabel->onClick = [this] { showKeyBoxFor(lockLabelPreset(true)); };
  // The pinning frame can change its height while shown. updateGeometry tells the layout around
  // EdContent to ask for the size again; without it the form would keep its old height.
  PinningFrame->onHeightChanged = [this] { EdContent->updateGeometry(); };

  ListingFrame->setItemKinds(6, 0, 0, 0);
  ListingFrame->setSearchVisible(true);
  ListingFrame->setBuildingRowVisible(true);
  // The building choice sits in the listing frame, so the page's box is bound to that combo and
  // not to one of its own.
  houseBox_.combo = ListingFrame->HouseCombo;
  PrintList1->setVisible(true);
  wireMother(this);
  // Comes before applyLanguage, so the labels built from terms are written last and are not
  // replaced by the general translation.
  translatePage();
  applyLanguage();
  // The page starts in view mode; currentId_ and the fields above have to be ready, since
  // setViewEditable uses them.
  leaveEditMode();
}

TFrameCyls::~TFrameCyls() = default;

void TFrameCyls::setupPage() {
  fillComboKeepSelection(&keysystemBox_, globalKeysystemList());
  std::string mode;
  // The saved list mode belongs to a user, so it is read only with an open database and a
  // logged-in user. Otherwise mode stays empty.
  if (DB && currentUserId != 0) DB->getUserIniValue(mode, "CylName");
  // Only the first character counts: "1" gives cylinder and lock number, while "0" or an empty
  // value gives cylinder and locking system. The empty test also keeps mode[0] from being read
  // without content.
  setListTextMode(!mode.empty() && mode[0] == '1' ? cltWithLockNumber : cltWithKeysystem, false, false);
  // The ticks follow listTextMode and not the saved text, so they show the mode that is really in
  // force.
  ViewCylKS1->setChecked(listTextMode == cltWithKeysystem);
  ViewCylLock1->setChecked(listTextMode == cltWithLockNumber);
  LinkPageControl->setCurrentIndex(0);
  leaveEditMode();
  applyLanguage();
}

void TFrameCyls::applyLanguage() {
  ListingFrame->CaptionLabel->setText(toQ(translateText("Zyl.-Liste", lngGerman).text));
  ListingFrame->showSearchHint();
  KsLabel->setText(toQ(termLockingSystemLabel()));
  NameLabel->setText(toQ(termCylinder().text + ":"));
  const std::string lockTerm = getPhraseByID(45);
  // An empty phrase 45 falls back to the translated German word; the colon is added in both cases.
  LockLabel->setText(toQ((lockTerm.empty() ? translateText("Schließung", lngGerman).text : lockTerm) + ":"));
  // The tab numbers follow the order in which the constructor added the sheets: 0 doors, 1 groups,
  // 2 keys.
  LinkPageControl->setTabText(0, toQCaption(className(3, true).text));
  LinkPageControl->setTabText(1, toQCaption(className(7, true).text));
  LinkPageControl->setTabText(2, toQ(termKeys().text));
  LinkDoorsFrame->TitleLabel->setText(toQ(translateText("ist in Türen ...", lngGerman).text));
  LinkGroupsFrame->TitleLabel->setText(toQ(translateText("gehört zur Gruppe", lngGerman).text));
  LinkKeysFrame->TitleLabel->setText(
      toQ(translateText("wird geschlossen von Gruppen und folgenden Schlüsseln", lngGerman).text));
  OwnersGrid->setHorizontalHeaderLabels({toQ(frameCylsPhrase(7)), toQ(UnitVT100::phraseText(6)),
                                         toQ(UnitVT100::phraseText(48)), toQ(UnitVT100::phraseText(10))});
  // Headings of the new language whole, also before any row is shown.
  OwnersGrid->resizeColumnsToContents();
}

// Whatever is neither 0 nor 1 gives the key pane, so a wrong number is not noticed here; the loops
// in this code pass 0 to 2.
TLinkingFrame *TFrameCyls::frame(int32_t pane) const {
  return pane == 0 ? LinkDoorsFrame : pane == 1 ? LinkGroupsFrame : LinkKeysFrame;
}
TLinkingCore *TFrameCyls::linkPane(int32_t pane) { return frame(pane); }

// Gives -1 when no row is current, as in an empty grid, so callers have to expect a row that is
// not there.
int32_t TFrameCyls::ownersRow() const { return OwnersGrid->currentRow(); }

TCylInput TFrameCyls::readInput() const {
  TCylInput input;
  input.name = fromQ(NameEd->text());
  input.name2 = fromQ(Name2Ed->text());
  // Entry 0 means no locking system and -1 means nothing chosen; both are read as 0.
  input.keysystem = KeysystemCombo->currentIndex() > 0 ? getComboSelectedId(&keysystemBox_, 1001) : 0;
  input.position = fromQ(PosEd->text());
  input.length = fromQ(CylLenEd->text());
  input.type = fromQ(CylTypeEd->text());
  input.finish = fromQ(OFlEd->text());
  input.lockNumber = fromQ(LockNrEd->text());
  // The text is read and not the index, because the list can grow at run time and its positions
  // carry no meaning.
  input.lockType = fromQ(LockTypCombo->currentText());
  input.total = fromQ(TotalEd->text());
  // The person cannot type here, as setViewEditable keeps the field locked; the text goes back as
  // showInput put it in.
  input.available = fromQ(CountEd->text());
  input.remark = fromQ(RemMemo->toPlainText());
  return input;
}

// Compares positions, not ids, so the combo must not be refilled between showInput and this call.
// With index 2 shown, choosing 4 gives false and going back to 2 gives true.
bool TFrameCyls::keysystemChoiceUnchanged() const { return KeysystemCombo->currentIndex() == shownKeysystemIndex_; }

void TFrameCyls::showInput(const TCylInput &input) {
  NameEd->setText(toQ(input.name));
  Name2Ed->setText(toQ(input.name2));
  if (input.keysystem != 0)
    selectComboItemById(&keysystemBox_, input.keysystem);
  else if (KeysystemCombo->count() > 0)
    KeysystemCombo->setCurrentIndex(0);
  // Has to come after the choice above is made, as it is the starting point for
  // keysystemChoiceUnchanged.
  shownKeysystemIndex_ = KeysystemCombo->currentIndex();
  PosEd->setText(toQ(input.position));
  CylLenEd->setText(toQ(input.length));
  CylTypeEd->setText(toQ(input.type));
  OFlEd->setText(toQ(input.finish));
  LockNrEd->setText(toQ(input.lockNumber));
  // A stored locking type the list does not know is added and kept.
  int index = LockTypCombo->findText(toQ(input.lockType));
  // With the five built-in entries at 0 to 4, an unknown type "X" is added at index 5. An empty
  // type finds entry 0. findText is case sensitive by default, so "e" does not match "E". Added
  // entries remain for the next cylinders.
  if (index < 0) {
    LockTypCombo->addItem(toQ(input.lockType));
    index = LockTypCombo->count() - 1;
  }
  LockTypCombo->setCurrentIndex(index);
  TotalEd->setText(toQ(input.total));
  CountEd->setText(toQ(input.available));
  RemMemo->setPlainText(toQ(input.remark));
  // Runs last, because setText leaves the cursor of a line edit at the end and long texts would
  // otherwise show their tail.
  showFieldsFromStart(this);
}

void TFrameCyls::showHolderRows(const std::vector<TCylHolderRow> &rows) {
  // Deletes the old cell items but keeps the column headings set by applyLanguage.
  OwnersGrid->clearContents();
  OwnersGrid->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    // Row i of the grid has to show rows[i]: the holder entries are looked up by grid row, so
    // sorting the grid would make the popup act on the wrong holder. The grid takes ownership of
    // the items.
    OwnersGrid->setItem(r, 0, new QTableWidgetItem(toQ(rows[i].where)));
    OwnersGrid->setItem(r, 1, new QTableWidgetItem(toQ(rows[i].quantity)));
    OwnersGrid->setItem(r, 2, new QTableWidgetItem(toQ(rows[i].date)));
    OwnersGrid->setItem(r, 3, new QTableWidgetItem(toQ(rows[i].remark)));
  }
  OwnersGrid->resizeColumnsToContents();
}

// currentId_ goes along with the text, so it must already be the cylinder the pinning belongs to.
void TFrameCyls::showPinning(const std::string &text) { PinningFrame->setPinning(currentId_, text); }

void TFrameCyls::setViewEditable(bool editing) {
  // Print offers the shown record or the listed ones.
  const bool printable = currentId_ != 0 || ListingFrame->ListBox->recordModel()->rowCount() > 0;
  // With no cylinder shown but 12 in the list, printing is still offered; with neither it is not.
  showCommandButtons(editing, currentId_ != 0, printable);
  layoutButtonRow();
  // The whole list is locked during an edit, so no other cylinder can be picked from it while
  // fields are being changed.
  ListingFrame->setEnabled(!editing);
  for (QLineEdit *e : {NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd, OFlEd, LockNrEd, TotalEd})
    setControlEditable(e, editing);
  setControlEditable(KeysystemCombo, editing);
  setControlEditable(LockTypCombo, editing);
  setControlEditable(RemMemo, editing);
  // The available count is locked in both modes; only the total can be typed.
  setControlEditableGrey(CountEd, false);
  // The link panes follow the page's editing state. This also puts a pane that showed its check
  // list back to the linked list.
  for (int32_t pane = 0; pane < 3; ++pane) frame(pane)->showLinkedList(editing);
}

void TFrameCyls::showPaneCheckList(int32_t pane) {
  // The tab comes to the front first, so the person sees the check list that opens in it.
  LinkPageControl->setCurrentIndex(pane);
  frame(pane)->showCheckList();
  frame(pane)->fillHouseCombo();
}

void TFrameCyls::showPaneList(int32_t pane, bool pageEditing) { frame(pane)->showLinkedList(pageEditing); }
void TFrameCyls::fixKeysystemChoice() { KeysystemCombo->setEnabled(false); }
void TFrameCyls::focusName() { focusIfShowing(NameEd); }

std::string TFrameCyls::editPinningText(const std::string &text) {
  std::string result;
  // If editPinning writes nothing into result, an empty string is returned.
  editPinning(result, currentId_, text);
  return result;
}

bool TFrameCyls::retireCylinderDialog(int64_t cylinder) { return retireCylinder(cylinder); }

void TFrameCyls::ListPopupPopup() {
  // The base class prepares its own entries first; the lines below add the state of this page's
  // entries.
  TFrameMother::ListPopupPopup();
  CylCannotKeys1->setEnabled(currentId_ != 0);
  // Id 0 is not looked up. setChecked emits toggled but not triggered, so setting the tick here
  // does not run CylCannotKeys1Click.
  CylCannotKeys1->setChecked(currentId_ != 0 && cylinderRefusesKeys(currentId_));
  // Counted at each opening, so the line matches the list as it stands at that moment.
  CountLine1->setText(toQ(UnitVT100::phraseTextWithArg(102, std::to_string(listedIdsOfView().size()))));
}

// Qt deletes the page together with owner; with a null owner that is up to the caller.
QWidget *createFrameCyls(QWidget *owner) { return new TFrameCyls(owner); }
