/*
 * Builds the person page and carries data between its widgets and the page logic it inherits. The
 * constructor makes the editor, the left and right columns and then the menus, which hang on
 * widgets made before them, and afterwards connects the base page's buttons. Record values travel
 * through a TPersonFields: showInput writes one into the editor, readInput collects one from it,
 * and setViewEditable switches between viewing and editing. Keys, doors and rooms are shown from
 * holdingsTable and doorsAndRooms, with a row pointer or a record id kept beside the text so that
 * a click finds its way back. The handlers share currentId_, where 0 means that no stored record
 * is shown, and photo_, which is null while there is no picture.
 */
#include "pages/ui/FramePersonsUnitUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/RecordLookupUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/ui/BasketWinUnit.h"
#include "handover/ui/HandoverProtocolFieldsUi.h"
#include "pages/PersonPhotoUnit.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/MenuHelpers.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

// Colours ($BBGGRR): light yellow while editing, light red for a wrong date.
constexpr uint32_t editColour = 0xD0FFFF;
constexpr uint32_t invalidColour = 0xA0A0FF;

// The lowest byte is red, the opposite of the usual RRGGBB order. 0xD0FFFF gives red 0xFF, green
// 0xFF and blue 0xD0, a light yellow; 0xA0A0FF gives red 0xFF with green and blue 0xA0, a light
// red.
QColor bgr(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Base is the palette role that text inputs paint behind their text. The palette is copied,
// changed and set again, so the widget's other colours stay as they were.
void setBackground(QWidget *w, uint32_t colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, bgr(colour));
  w->setPalette(p);
}

// The text is read as UTF-8, since the German sources contain umlauts. The parent owns the label,
// as it does the widgets from the two helpers below.
QLabel *label(QWidget *parent, const char *name, const char *text) {
  auto *l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  return l;
}

QLineEdit *edit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// At 11 pixels each, two arrows stacked without spacing are 22 pixels high and fit beside one
// input line.
QToolButton *arrow(QWidget *parent, const char *name, Qt::ArrowType type) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(type);
  b->setFixedSize(18, 11);
  return b;
}

void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

// Lists the values in use, keeping the typed text.
void refillKeepingText(QComboBox *combo, void (*fill)(TChoiceBox *, bool)) {
  // The text must be read before the list is filled, because a refill may change what the edit
  // line shows. It is put back even when it is not among the values, so free input is not lost.
  const QString typed = combo->currentText();
  TComboChoiceBox box(combo);
  fill(&box, false);
  combo->setEditText(typed);
}

// The hint stays on the action until it is cleared, so whoever enables the entry later must also
// empty its tooltip, as MaMatchingKeysPopupPopup does.
void laterEntry(QAction *a) {
  a->setEnabled(false);
  a->setToolTip(toQ(comesLaterHint()));
}

// The label's context menu.
void popupOn(QLabel *l, QMenu *menu, const std::function<void()> &before) {
  // An empty function for before is allowed and skipped. Otherwise it runs ahead of popup, so that
  // the entries already have their states and captions when the menu appears. The label is the
  // connection's context, so the connection ends with it.
  l->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(l, &QWidget::customContextMenuRequested, l, [l, menu, before](const QPoint &at) {
    if (before) before();
    menu->popup(l->mapToGlobal(at));
  });
}

}  // namespace

// The order matters: widgets first, then the connections, then the texts, and last the photo and
// edit state, which show and hide widgets made by the builders.
TFramePersons::TFramePersons(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FramePersons");
  // The placeholder for persons without a picture, drawn once here and reused by hidePhoto: a grey
  // circle above a half circle, like a head and shoulders.
  noPhoto_ = QImage(32, 32, QImage::Format_RGB32);
  noPhoto_.fill(QColor(0xE8, 0xE8, 0xE8));
  {
    // The painter has its own block so that it has finished with the image before anything else
    // uses it.
    QPainter p(&noPhoto_);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawEllipse(10, 5, 12, 12);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle. Starting at 0
    // it runs counterclockwise over the top; the rectangle reaches down to 42, below the 32 pixel
    // image, but the upper half ends at about 30.
    p.drawArc(4, 18, 24, 24, 0, 180 * 16);
  }
  // buildMenus has to come last of the four: it connects FileBtn, IssueBtn, KeysGrid, the photo
  // widgets and several labels, all of which the builders before it create.
  buildEditor();
  buildLeftColumn();
  buildRightColumn();
  buildMenus();

  ListingFrame->setItemKinds(5, 0, 309, 234);
  ListingFrame->setSearchVisible(true);
  ListingFrame->searchWholeLine = true;
  ListingFrame->setBuildingRowVisible(true);
  for (QWidget *w : std::initializer_list<QWidget *>{ListingFrame->InDeptLabel, ListingFrame->DeptCombo,
                                                     ListingFrame->InCompanyLabel, ListingFrame->CompanyCombo,
                                                     ListingFrame->ExternCombo})
    w->setVisible(true);
  // The editor is as tall as its fields need where the page has the room;
  // the doors take the rest.
  askForWholeEditor();
  // The page is its own logic object: the same instance is passed as the core whose view it also
  // is.
  wireMother(this);
  // The journal needs a stored record, so nothing happens for id 0. The name is taken from the
  // editor as it is shown.
  connect(JournalBtn, &QToolButton::clicked, this, [this] {
    if (checkReadyForCommand() && currentId_ != 0) showItemHistory(5, currentId_, fromQ(NameEd->text()));
  });
  connect(TransferBtn, &QToolButton::clicked, this, [this] { TransferBtnClick(); });
  // While a person is being picked for a handover, a double click in the list does the same as the
  // transfer button. The visibility test ties it to the button's own conditions: a person shown
  // and no editing going on.
  connect(ListingFrame, &TListingFrame::listBoxDoubleClicked, this, [this] {
    if (personPickForTransfer && TransferBtn->isVisible()) TransferBtnClick();
  });
  // The texts set so far are German sources and are translated as a whole. applyPageTexts has to
  // follow, because it puts in terms that are already in the chosen language and must not be taken
  // for sources.
  translatePage();
  applyPageTexts();
  // Starts without a picture: the thumbnail gets the placeholder, and the list is shown instead of
  // the large photo.
  hidePhoto(true);
  leaveEditMode();
}

TFramePersons::~TFramePersons() = default;

// Creates the input widgets first, then places them in the grid, then connects the date fields.
// The texts are German sources, which translatePage turns into the chosen language at the end of
// the constructor.
void TFramePersons::buildEditor() {
  auto *grid = new QGridLayout(EdContent);
  grid->setContentsMargins(6, 10, 6, 6);
  NameLabel = label(EdContent, "NameLabel", "Name:");
  NameEd = edit(EdContent, "NameEd");
  DeptLabel = label(EdContent, "DeptLabel", "Abteilung:");
  MaAbtEd = new QComboBox(EdContent);
  MaAbtEd->setObjectName("MaAbtEd");
  MaAbtEd->setEditable(true);
  // Without NoInsert, pressing Enter would add the typed text to the list as if it were a stored
  // department. The company box below follows the same rule.
  MaAbtEd->setInsertPolicy(QComboBox::NoInsert);
  NrLabel = label(EdContent, "NrLabel", "Nr.");
  NrEd = edit(EdContent, "NrEd");
  FirmaLabel = label(EdContent, "FirmaLabel", "Firma:");
  FirmaEd = new QComboBox(EdContent);
  FirmaEd->setObjectName("FirmaEd");
  FirmaEd->setEditable(true);
  FirmaEd->setInsertPolicy(QComboBox::NoInsert);
  ExternCheck = new QCheckBox(QString::fromUtf8("extern "), EdContent);
  ExternCheck->setObjectName("ExternCheck");
  HouseLabel = label(EdContent, "HouseLabel", "Gebäude:");
  HouseCombo = new QComboBox(EdContent);
  HouseCombo->setObjectName("HouseCombo");
  RoomLabel = label(EdContent, "RoomLabel", "Zimmer:");
  RoomEd = edit(EdContent, "RoomEd");
  AdrLabel = label(EdContent, "AdrLabel", "Anschrift:");
  AdrEd = edit(EdContent, "AdrEd");
  TelLabel = label(EdContent, "TelLabel", "Telefon:");
  TelEd = edit(EdContent, "TelEd");
  eMailLabel = label(EdContent, "eMailLabel", "E-Mail:");
  eMailEd = edit(EdContent, "eMailEd");
  DateLabel = label(EdContent, "DateLabel", "Austritt:");
  DateEd = edit(EdContent, "DateEd");
  DateEd->setToolTip(QString::fromUtf8("späteste Rückgabefrist für alle Schlüssel dieser Person"));
  DateLabel->setToolTip(DateEd->toolTip());
  DateUp = arrow(EdContent, "DateUp", Qt::UpArrow);
  DateDown = arrow(EdContent, "DateDown", Qt::DownArrow);
  InspectionLabel = label(EdContent, "InspectionLabel", "Kontrolle:");
  InspectionEd = edit(EdContent, "InspectionEd");
  InspectionEd->setToolTip(QString::fromUtf8("Datum der letzten Schlüssel-Inspektion"));
  InspectionLabel->setToolTip(InspectionEd->toolTip());
  InspectionUp = arrow(EdContent, "InspectionUp", Qt::UpArrow);
  InspectionDown = arrow(EdContent, "InspectionDown", Qt::DownArrow);
  RemLabel = label(EdContent, "RemLabel", "Bemerkung:");
  RemMemo = new QPlainTextEdit(EdContent);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setMaximumHeight(70);
  FileLabel = label(EdContent, "FileLabel", "Datei:");
  FileEd = edit(EdContent, "FileEd");
  // The field shows the bare file name, while its tooltip holds the full path. FilePopupPopup and
  // openLinkedFile test the tooltip to learn whether a file is linked, so the two must be set
  // together, as updateLinkedFilesLabel does.
  FileEd->setReadOnly(true);
  FileBtn = new QToolButton(EdContent);
  FileBtn->setObjectName("FileBtn");
  FileBtn->setText("...");
  PhotoThumb = new QLabel(EdContent);
  PhotoThumb->setObjectName("PhotoThumb");
  PhotoThumb->setFixedSize(32, 32);
  PhotoThumb->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal; eventFilter turns the release of the left button into
  // PhotoThumbClick.
  PhotoThumb->installEventFilter(this);

  // Puts a date input and its two arrows into one widget that fills a single grid cell. The layout
  // moves the three from EdContent to that widget, and the input takes the width the arrows leave.
  auto dateRow = [this](QLineEdit *e, QToolButton *up, QToolButton *down) {
    auto *w = new QWidget(EdContent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(e, 1);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    h->addLayout(arrows);
    return w;
  };
  auto *fileRow = new QWidget(EdContent);
  auto *fh = new QHBoxLayout(fileRow);
  fh->setContentsMargins(0, 0, 0, 0);
  fh->addWidget(FileEd, 1);
  fh->addWidget(FileBtn);
  // r is the current grid row and is raised by the last addWidget of each row. A new field
  // therefore goes in as a pair, the label with r and the input with r++, and the rows below move
  // down by themselves.
  int r = 0;
  grid->addWidget(NameLabel, r, 0);
  grid->addWidget(NameEd, r, 1, 1, 2);
  // The thumbnail lies in column 3 and spans rows 0 and 1. For this reason the name and department
  // inputs span two columns, while most of the later ones span three.
  grid->addWidget(PhotoThumb, r++, 3, 2, 1, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(DeptLabel, r, 0);
  grid->addWidget(MaAbtEd, r++, 1, 1, 2);
  grid->addWidget(NrLabel, r, 0);
  grid->addWidget(NrEd, r, 1);
  grid->addWidget(ExternCheck, r++, 2, 1, 2);
  grid->addWidget(FirmaLabel, r, 0);
  grid->addWidget(FirmaEd, r++, 1, 1, 3);
  grid->addWidget(HouseLabel, r, 0);
  grid->addWidget(HouseCombo, r++, 1, 1, 3);
  grid->addWidget(RoomLabel, r, 0);
  grid->addWidget(RoomEd, r++, 1, 1, 3);
  grid->addWidget(AdrLabel, r, 0);
  grid->addWidget(AdrEd, r++, 1, 1, 3);
  grid->addWidget(TelLabel, r, 0);
  grid->addWidget(TelEd, r++, 1, 1, 3);
  grid->addWidget(eMailLabel, r, 0);
  grid->addWidget(eMailEd, r++, 1, 1, 3);
  grid->addWidget(DateLabel, r, 0);
  grid->addWidget(dateRow(DateEd, DateUp, DateDown), r++, 1);
  grid->addWidget(InspectionLabel, r, 0);
  grid->addWidget(dateRow(InspectionEd, InspectionUp, InspectionDown), r++, 1);
  grid->addWidget(RemLabel, r, 0, Qt::AlignTop);
  grid->addWidget(RemMemo, r++, 1, 1, 3);
  grid->addWidget(FileLabel, r, 0);
  grid->addWidget(fileRow, r++, 1, 1, 3);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 2);
  // r is now 13, one past the file row. This empty row takes the spare height, so the fields stay
  // together at the top instead of spreading apart.
  grid->setRowStretch(r, 1);

  // textChanged also fires when the program sets the text, so stepping with the arrows and
  // showInput both come through dateEdited, which ignores the call outside editing.
  connect(DateEd, &QLineEdit::textChanged, this, [this] { dateEdited(DateEd); });
  connect(InspectionEd, &QLineEdit::textChanged, this, [this] { dateEdited(InspectionEd); });
  // Each arrow reads the input's text, steps it up or down and writes it back, which triggers the
  // colour check. The lambda copies e and up under their own names because a structured binding
  // cannot be captured directly in C++17, and the loop variables are gone by the time of the
  // click.
  for (auto [button, e, up] : std::initializer_list<std::tuple<QToolButton *, QLineEdit *, bool>>{
           {DateUp, DateEd, true}, {DateDown, DateEd, false}, {InspectionUp, InspectionEd, true},
           {InspectionDown, InspectionEd, false}})
    connect(button, &QToolButton::clicked, this,
            [e = e, up = up] { e->setText(toQ(stepDateInput(fromQ(e->text()), up))); });
  stepWithArrowKeys(DateEd, DateUp, DateDown);
  stepWithArrowKeys(InspectionEd, InspectionUp, InspectionDown);

  // Bottom of the button row: "Ausgeben".
  IssueBtn = new TPageButton(BtnPanel, 72);
  IssueBtn->setObjectName("IssueBtn");
  IssueBtn->setText("Ausgeben");
  IssueBtn->setToolTip(QString::fromUtf8("Schlüssel ausgeben"));
  IssueBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Inserts the button before the last item of the row: with 9 items it goes to index 8 and the
  // last one moves to 9. The cast is unchecked, so the panel's layout has to be a QHBoxLayout.
  static_cast<QHBoxLayout *>(BtnPanel->layout())->insertWidget(BtnPanel->layout()->count() - 1, IssueBtn);
  TransferBtn->setToolTip(QString::fromUtf8("zur Schlüsselausgabe übernehmen"));
  NewBtn->setToolTip(QString::fromUtf8("Neue Person anlegen"));
}

// From top to bottom: the list made by the base page, the large photo that takes its place when
// asked for, the held keys with their title, and the buttons acting on the selected key.
void TFramePersons::buildLeftColumn() {
  PhotoPanel = new QWidget(this);
  PhotoPanel->setObjectName("PhotoPanel");
  // A plain child widget lets its parent's background show through; without this the cream colour
  // set below would not be painted.
  PhotoPanel->setAutoFillBackground(true);
  QPalette p = PhotoPanel->palette();
  p.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xE7));  // cream
  PhotoPanel->setPalette(p);
  Photo = new QLabel(PhotoPanel);
  Photo->setObjectName("Photo");
  // Both the panel and the picture on it are watched, so a click beside a small picture closes the
  // large view as well as a click on the picture.
  PhotoPanel->installEventFilter(this);
  Photo->installEventFilter(this);
  PhotoPanel->hide();
  KeysTitelPanel = label(this, "KeysTitelPanel", "besitzt folgende Schlüssel:");
  KeysGrid = new TStringGrid(this);
  KeysGrid->setObjectName("KeysGrid");
  KeysGrid->setColSizing(true);
  KeysGrid->setFixedCols(0);
  KeysGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  KeysGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  KeysGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  KeysGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  KeysGrid->setFont(QFont("Verdana"));
  KeysGrid->verticalHeader()->setDefaultSectionSize(22);
  // Lets eventFilter see font and size changes of the grid and fit its columns again.
  KeysGrid->installEventFilter(this);
  GotoKeyBtn = new QPushButton(QString::fromUtf8("Schlüssel zeigen"), this);
  GotoKeyBtn->setObjectName("GotoKeyBtn");
  ReturnBtn = new QPushButton(QString::fromUtf8("Rücknahme"), this);
  ReturnBtn->setObjectName("ReturnBtn");
  LostBtn = new QPushButton(QString::fromUtf8("Verlust"), this);
  LostBtn->setObjectName("LostBtn");
  auto *foot = new QHBoxLayout;
  foot->addWidget(GotoKeyBtn);
  foot->addWidget(ReturnBtn);
  foot->addWidget(LostBtn);
  foot->addStretch(1);
  // The column's first item gets the same stretch as the photo panel, 5 against the grid's 4. As
  // one is hidden when the other is shown, the keys grid keeps its share of the height.
  leftColumn->setStretch(0, 5);
  leftColumn->addWidget(PhotoPanel, 5);
  leftColumn->addWidget(KeysTitelPanel);
  leftColumn->addWidget(KeysGrid, 4);
  leftColumn->addLayout(foot);

  // Follows every change of the selection, by mouse or keyboard, so the three buttons below the
  // grid match the selected row.
  connect(KeysGrid, &QTableWidget::itemSelectionChanged, this, [this] { KeysGridClick(); });
  // Rows above FixedRows are headings; a double click on them leads nowhere.
  connect(KeysGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (checkReadyForCommand() && row >= KeysGrid->FixedRows) gotoSelectedKey();
  });
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] {
    if (checkReadyForCommand()) gotoSelectedKey();
  });
  // Return and loss take the same way through startHoldingTransfer; the flag is true for a loss.
  connect(ReturnBtn, &QPushButton::clicked, this, [this] { startHoldingTransfer(false); });
  connect(LostBtn, &QPushButton::clicked, this, [this] { startHoldingTransfer(true); });
}

// Builds the doors and rooms tabs, which stay hidden until the check box above them is ticked, and
// the menu of the doors list.
void TFramePersons::buildRightColumn() {
  ShowAllDoorsCheck = new QCheckBox(QString::fromUtf8("alle Türen auflisten "), this);
  ShowAllDoorsCheck->setObjectName("ShowAllDoorsCheck");
  ZugangPageControl = new QTabWidget(this);
  ZugangPageControl->setObjectName("ZugangPageControl");
  // Made without a parent: addTab below hands both sheets to the tab widget, which then owns them.
  auto *doorsSheet = new QWidget;
  doorsSheet->setObjectName("DoorsSheet");
  auto *dv = new QVBoxLayout(doorsSheet);
  auto *titleRow = new QHBoxLayout;
  titleRow->addWidget(label(doorsSheet, "DoorsTitle", "hat Zugang zu folgenden Türen: "), 1);
  GhsDoorsDetailedCheck = new QCheckBox(QString::fromUtf8("GHS ausführlich "), doorsSheet);
  GhsDoorsDetailedCheck->setObjectName("GhsDoorsDetailedCheck");
  // Hidden until showDoorsAndRooms finds master systems in the result.
  GhsDoorsDetailedCheck->hide();
  titleRow->addWidget(GhsDoorsDetailedCheck);
  dv->addLayout(titleRow);
  MaMatchingDoorsListBox = new QListWidget(doorsSheet);
  MaMatchingDoorsListBox->setObjectName("MaMatchingDoorsListBox");
  MaMatchingDoorsListBox->setToolTip(QString::fromUtf8("Doppelklick zeigt die markierte Tür"));
  // setItemDelegate does not take ownership, so the list box is given as the delegate's parent to
  // have it deleted along with the list.
  MaMatchingDoorsListBox->setItemDelegate(new TTabbedItemDelegate(MaMatchingDoorsListBox));
  MaMatchingDoorsListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  dv->addWidget(MaMatchingDoorsListBox, 1);
  auto *roomsSheet = new QWidget;
  roomsSheet->setObjectName("RoomsSheet");
  auto *rv = new QVBoxLayout(roomsSheet);
  rv->addWidget(label(roomsSheet, "RoomsTitle", "hat Zugang zu folgenden Räumen:"));
  RoomsListBox = new QListWidget(roomsSheet);
  RoomsListBox->setObjectName("RoomsListBox");
  RoomsListBox->setItemDelegate(new TTabbedItemDelegate(RoomsListBox));
  rv->addWidget(RoomsListBox, 1);
  ZugangPageControl->addTab(doorsSheet, QString::fromUtf8("Türen "));
  ZugangPageControl->addTab(roomsSheet, QString::fromUtf8("Räume "));
  ZugangPageControl->hide();
  FillerPanel = new QWidget(this);
  FillerPanel->setObjectName("FillerPanel");
  rightColumn->addWidget(ShowAllDoorsCheck);
  rightColumn->addWidget(ZugangPageControl, 1);
  // The filler has the same stretch as the tabs and is visible when they are not. It holds the
  // free space, so the check box does not move when the tabs are switched on or off.
  rightColumn->addWidget(FillerPanel, 1);

  // Exactly one of the two is shown at a time; hiding both would hand their space to the widgets
  // above.
  connect(ShowAllDoorsCheck, &QCheckBox::toggled, this, [this](bool on) {
    ZugangPageControl->setVisible(on);
    FillerPanel->setVisible(!on);
  });
  connect(GhsDoorsDetailedCheck, &QCheckBox::toggled, this, [this] { fillDoorsAndRooms(); });
  // Shared by the double click and the menu entry. It does nothing while the doors page is
  // editing, and nothing for a line without a record, whose id is 0. The id comes from the item's
  // UserRole, where showDoorsAndRooms stores it.
  auto gotoDoor = [this] {
    if (FrameDoors2 && FrameDoors2->isEditing()) return;
    QListWidgetItem *item = MaMatchingDoorsListBox->currentItem();
    const int64_t id = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (id != 0) gotoRecord(id, true);
  };
  connect(MaMatchingDoorsListBox, &QListWidget::itemDoubleClicked, this, gotoDoor);
  DoorsPopup = new QMenu(this);
  MaGotoDoor1 = addNamedMenuItem(DoorsPopup, "MaGotoDoor1", "zur Tür wechseln");
  connect(MaGotoDoor1, &QAction::triggered, this, gotoDoor);
  // The item under the mouse is made current first, because gotoDoor works on the current item. On
  // empty space there is no item: the selection goes and the entry is disabled. The position is
  // relative to the viewport, so the viewport maps it to the screen.
  connect(MaMatchingDoorsListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QListWidgetItem *item = MaMatchingDoorsListBox->itemAt(at);
    MaMatchingDoorsListBox->setCurrentItem(item);
    MaGotoDoor1->setEnabled(item != nullptr);
    DoorsPopup->popup(MaMatchingDoorsListBox->viewport()->mapToGlobal(at));
  });
}

// Builds the pop-up menus and connects their entries. Where an entry depends on the record or the
// selection, its state is set right before the menu opens, not here.
void TFramePersons::buildMenus() {
  // The list's own entries.
  ListPopup->addSeparator();
  // The names follow the order of the view numbers: index 0 stands for view 1, index 3 for view 4.
  const char *viewNames[4] = {"MaView_AbtNameNr", "MaView_NrNameAbt", "MaView_NameAbtNr", "MaView_NameFirma"};
  for (int i = 0; i < 4; ++i) {
    // The first three stay without text here; applyHolderTerms fills them because they contain the
    // word for department. The fourth does not and gets its fixed text after the loop.
    MaView[i] = ListPopup->addAction(QString());
    MaView[i]->setObjectName(viewNames[i]);
    MaView[i]->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so showViewChecked can set
    // the marks without starting another change of view.
    connect(MaView[i], &QAction::triggered, this, [this, i] { setPersonNameView(i + 1, true); });
  }
  MaView[3]->setText(QString::fromUtf8("Ansicht: Name (Firma)"));
  ListPopup->addSeparator();
  EditBarcode1 = addNamedMenuItem(ListPopup, "EditBarcode1", "Barcode bearbeiten ...");
  Count1 = addNamedMenuItem(ListPopup, "Count1", "Zählung");
  FinallyDeletePerson1 = addNamedMenuItem(ListPopup, "FinallyDeletePerson1", "Eintrag endgültig vernichten");
  PrintList1->setVisible(true);
  connect(FinallyDeletePerson1, &QAction::triggered, this, [this] { FinallyDeletePerson1Click(); });
  connect(EditBarcode1, &QAction::triggered, this, [this] {
    if (currentId_ != 0 && !userAuth->isForbidden(rightChangePersons) && handoverServices)
      handoverServices->showBarcodeWindow(currentId_);
  });
  // Counts the rows the list's model holds at this moment.
  connect(Count1, &QAction::triggered, this, [this] {
    showBox(TMsgKind::Information,
            UnitVT100::phraseTextWithArg(102, std::to_string(ListingFrame->ListBox->recordModel()->rowCount())));
  });

  // The keys grid.
  MaMatchingKeysPopup = new QMenu(this);
  MaMatchingKeysPopup->setObjectName("MaMatchingKeysPopup");
  MaGotoKey1 = addNamedMenuItem(MaMatchingKeysPopup, "MaGotoKey1", "zum Schlüssel wechseln");
  KeysView1 = addNamedMenuItem(MaMatchingKeysPopup, "KeysView1", "Ansicht ...");
  ListBunchContent1 =
      addNamedMenuItem(MaMatchingKeysPopup, "ListBunchContent1", "Inhalt von Schlüsselbunden auflisten");
  ListBunchContent1->setCheckable(true);
  MaMatchingKeysPopup->addSeparator();
  EdKeyDetails1 = addNamedMenuItem(MaMatchingKeysPopup, "EdKeyDetails1", "Details bearbeiten ...");
  TakeBackAllMenu1 =
      addNamedMenuItem(MaMatchingKeysPopup, "TakeBackAllMenu1",
                       "Alle Schlüssel dem Warenkorb hinzufügen (Rückgabe) ...");
  MaMatchingKeysPopup->addSeparator();
  ShowReceipt1 = addNamedMenuItem(MaMatchingKeysPopup, "ShowReceipt1", "Quittung/Beleg anzeigen");
  ShowAllDocuments1 =
      addNamedMenuItem(MaMatchingKeysPopup, "ShowAllDocuments1", "Alle Belege zu dieser Person anzeigen");
  PrintReceipt1 = addNamedMenuItem(MaMatchingKeysPopup, "PrintReceipt1", "Einzelquittung erstellen ...");
  LendControl1 = addNamedMenuItem(MaMatchingKeysPopup, "LendControl1", "Ausleihübersicht erstellen ...");
  MaMatchingKeysPopup->addSeparator();
  AddLinkedFile1 = addNamedMenuItem(MaMatchingKeysPopup, "AddLinkedFile1", "Mit Datei verknüpfen ...");
  ShowLinkedFiles1 = addNamedMenuItem(MaMatchingKeysPopup, "ShowLinkedFiles1", "Verknüpfte Dateien anzeigen ...");
  // The row under the mouse has to be selected first: the entries' states, and later their
  // actions, go by the selected row. Only then are the states set and the menu opened.
  connect(KeysGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    selectRowUnderMouse(KeysGrid, at.x(), at.y());
    KeysGridClick();
    MaMatchingKeysPopupPopup();
    MaMatchingKeysPopup->popup(KeysGrid->viewport()->mapToGlobal(at));
  });
  connect(MaGotoKey1, &QAction::triggered, this, [this] { gotoSelectedKey(); });
  connect(KeysView1, &QAction::triggered, this, [this] { KeysView1Click(); });
  connect(ListBunchContent1, &QAction::triggered, this, [this](bool on) { ListBunchContent1Click(on); });
  connect(TakeBackAllMenu1, &QAction::triggered, this, [this] { TakeBackAllMenu1Click(); });
  connect(ShowReceipt1, &QAction::triggered, this, [this] { ShowReceipt1Click(); });
  connect(ShowAllDocuments1, &QAction::triggered, this, [this] { ShowAllDocuments1Click(); });
  connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
  connect(LendControl1, &QAction::triggered, this, [this] { LendControl1Click(); });
  connect(EdKeyDetails1, &QAction::triggered, this, [this] { EdKeyDetails1Click(); });
  connect(AddLinkedFile1, &QAction::triggered, this, [this] { AddLinkedFile1Click(); });
  connect(ShowLinkedFiles1, &QAction::triggered, this, [this] { ShowLinkedFiles1Click(); });

  // Photo.
  PhotoPopup = new QMenu(this);
  PhotoPopup->setObjectName("PhotoPopup");
  AddPhoto1 = addNamedMenuItem(PhotoPopup, "AddPhoto1", "Foto hinzufügen/ändern ...");
  CopyPhoto1 = addNamedMenuItem(PhotoPopup, "CopyPhoto1", "Foto kopieren (Zwischenablage)");
  DelPhoto1 = addNamedMenuItem(PhotoPopup, "DelPhoto1", "Foto entfernen");
  connect(AddPhoto1, &QAction::triggered, this, [this] { AddPhoto1Click(); });
  connect(CopyPhoto1, &QAction::triggered, this, [this] { CopyPhoto1Click(); });
  connect(DelPhoto1, &QAction::triggered, this, [this] { deletePhoto(); });
  // The thumbnail and the large view share one menu. Each connection keeps its own w, because the
  // position is relative to the widget that was clicked.
  for (QWidget *w : std::initializer_list<QWidget *>{PhotoThumb, PhotoPanel, Photo}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &at) {
      PhotoPopupPopup();
      PhotoPopup->popup(w->mapToGlobal(at));
    });
  }

  // Issue.
  IssuePopup = new QMenu(this);
  IssuePopup->setObjectName("IssuePopup");
  // Created without text; IssuePopupPopup writes the key's name into it each time before the menu
  // opens.
  IssueKey1 = addNamedMenuItem(IssuePopup, "IssueKey1", "");
  SelectOtherKey1 = addNamedMenuItem(IssuePopup, "SelectOtherKey1", "anderen Schlüssel auswählen");
  connect(IssueBtn, &QToolButton::clicked, this, [this] {
    IssuePopupPopup();
    IssuePopup->popup(QCursor::pos());
  });
  connect(IssueKey1, &QAction::triggered, this, [this] { IssueKey1Click(); });
  connect(SelectOtherKey1, &QAction::triggered, this, [] { showPage(tabKeys, true); });

  // Labels.
  DeptPopup = new QMenu(this);
  RenameDept1 = addNamedMenuItem(DeptPopup, "RenameDept1", "Diese Abteilung in allen Einträgen umbenennen ...");
  connect(RenameDept1, &QAction::triggered, this, [this] { RenameDept1Click(); });
  popupOn(DeptLabel, DeptPopup, nullptr);
  NrPopup = new QMenu(this);
  InsertNrLow = addNamedMenuItem(NrPopup, "InsertNrLow", "niedrigste unbenutzte Nummer einfügen");
  InsertNrHigh = addNamedMenuItem(NrPopup, "InsertNrHigh", "höchste benutzte Nummer +1 einfügen");
  connect(InsertNrLow, &QAction::triggered, this, [this] { insertPersonNumber(false); });
  connect(InsertNrHigh, &QAction::triggered, this, [this] { insertPersonNumber(true); });
  // Free numbers are looked up only while editing; when viewing, both entries are disabled and the
  // search is spared. The caption passed to numberEntryCaption is the one now on the entry, so
  // from the second opening on it is the result of the previous call.
  auto nrPopup = [this] {
    const bool on = editState_ != 0;
    InsertNrLow->setEnabled(on);
    InsertNrHigh->setEnabled(on);
    if (!on) return;
    const TFreePersonNumbers numbers = freePersonNumbers();
    InsertNrLow->setText(toQ(numberEntryCaption(fromQ(InsertNrLow->text()), numbers.lowest)));
    InsertNrHigh->setText(toQ(numberEntryCaption(fromQ(InsertNrHigh->text()), numbers.nextHighest)));
  };
  popupOn(NrLabel, NrPopup, nrPopup);
  popupOn(RoomLabel, NrPopup, nrPopup);
  eMailPopup = new QMenu(this);
  SendEMail1 = addNamedMenuItem(eMailPopup, "SendEMail1", "E-Mail verfassen ...");
  connect(SendEMail1, &QAction::triggered, this, [this] { SendEMail1Click(); });
  // Judged by the address now in the field, so during editing an address not yet saved counts too.
  popupOn(eMailLabel, eMailPopup, [this] { SendEMail1->setEnabled(canComposeEMail(fromQ(eMailEd->text()))); });

  // The person's linked file.
  FilePopup = new QMenu(this);
  CallLinkedFile1 = addNamedMenuItem(FilePopup, "CallLinkedFile1", "Datei aufrufen");
  ShowLinkedFileFolder1 = addNamedMenuItem(FilePopup, "ShowLinkedFileFolder1", "Datei im Ordner anzeigen");
  ShowLinkedFiles2 = addNamedMenuItem(FilePopup, "ShowLinkedFiles2", "Verknüpfte Dateien anzeigen ...");
  LinkFileToPerson1 = addNamedMenuItem(FilePopup, "LinkFileToPerson1", "Mit Datei verknüpfen ...");
  connect(FileBtn, &QToolButton::clicked, this, [this] {
    FilePopupPopup();
    FilePopup->popup(QCursor::pos());
  });
  // The person's file: opened, or shown in its folder; a file that is gone
  // is reported and its folder opened instead. The stored path comes from
  // any workstation: one that may not be used, or a program, is reported
  // as not found and nothing on disk is touched.
  auto openLinkedFile = [this](bool inFolder) {
    // An empty tooltip means that no file is linked.
    if (fromQ(FileEd->toolTip()).empty()) return;
    std::string path;
    // path starts empty and is handed over to be filled; the message after a refusal uses it too.
    // The flag is true when the file is to be opened and false when it is merely shown in its
    // folder.
    if (!personLinkedFileUsable(path, !inFolder)) {
      showFileNotFound(path);
      return;
    }
    QFileInfo info(toQ(path));
    // isFile is false for a missing entry and also for a folder, so a path that names a folder
    // goes on to the message below.
    if (info.isFile()) {
      if (inFolder)
        shellWindow().showFileInExplorer(path);
      else
        shellWindow().openDocument(path);
      return;
    }
    showFileNotFound(path);
    // absolutePath is the path without the file name: for C:/docs/a.pdf the folder C:/docs is
    // opened.
    shellWindow().exploreFolder(fromQ(info.absolutePath()));
  };
  connect(CallLinkedFile1, &QAction::triggered, this, [openLinkedFile] { openLinkedFile(false); });
  connect(ShowLinkedFileFolder1, &QAction::triggered, this, [openLinkedFile] { openLinkedFile(true); });
  // A link belongs to a stored record, so with id 0 the user gets a message instead. The label is
  // refreshed afterwards because the window may have changed the person's files. The entry for
  // linking a file works the same way.
  connect(ShowLinkedFiles2, &QAction::triggered, this, [this] {
    if (currentId_ == 0) {
      showBox(TMsgKind::Information, getPhraseByIDCR(187));
      return;
    }
    if (checkReadyForCommand() && showLinkedFilesWindowHook) showLinkedFilesWindowHook(currentId_, "");
    updateLinkedFilesLabel();
  });
  connect(LinkFileToPerson1, &QAction::triggered, this, [this] {
    if (currentId_ == 0) {
      showBox(TMsgKind::Information, getPhraseByIDCR(187));
      return;
    }
    if (checkReadyForCommand() && addLinkedFileToRecordHook) addLinkedFileToRecordHook(currentId_);
    updateLinkedFilesLabel();
  });
}

// ---- page interface ----

void TFramePersons::setupPage() {
  loadPersonNameView();
  refillFilters();
  applyPageTexts();
  leaveEditMode();
}

void TFramePersons::applyLanguage() {
  // The filters' "all" entries are phrases: refilled in the new language, so
  // that they go on filtering nothing, and the list follows.
  refillFilters();
  // Without an open database there is nothing to list. The refill is needed here because
  // refillFilters blocks the combos' signals.
  if (DB && DB->isOpen) ListingFrame->fillList();
  applyPageTexts();
}

// Sets the texts that come from the class names and the configured terms rather than from the
// page's design. Called again after each change of language; the keys grid is filled anew as part
// of it.
void TFramePersons::applyPageTexts() {
  HouseLabel->setText(toQ(className(2, false).text + ":"));
  ZugangPageControl->setTabText(0, toQCaption(className(3, true).text + " "));
  applyHolderTerms();
  ListingFrame->showSearchHint();
  fillKeysGrid();
}

// A configured term wins over the standard word; an empty one means that none is configured. With
// the department term "Team", the label reads "Team:" and the word for department in the first
// three view captions becomes "Team".
void TFramePersons::applyHolderTerms() {
  ListingFrame->CaptionLabel->setText(toQ(personsTerm.text.empty() ? className(5, true).text : personsTerm.text));
  const std::string dept =
      departmentTerm.text.empty() ? translateText("Abteilung", lngGerman).text : departmentTerm.text;
  DeptLabel->setText(toQ(dept + ":"));
  for (int i = 0; i < 3; ++i) {
    std::string text = framePersonsPhrase(17 + i);
    // The phrase is already in the chosen language, so the translated word is searched for and not
    // the German one. Each call starts from the fresh phrase, so an earlier replacement does not
    // get in the way.
    replaceAllText(text, translateText("Abteilung", lngGerman).text, dept);
    MaView[i]->setText(toQCaption(text));
  }
}

bool TFramePersons::holdingGridFocused() const { return KeysGrid->hasFocus(); }

void TFramePersons::updateLinkedFilesLabel() {
  const std::string path = personLinkedFile();
  // Both kinds of slash are accepted, and the last one of either counts. D:\docs\a.pdf is shown as
  // a.pdf, a path without a slash is shown whole, and an empty path clears the field and its
  // tooltip.
  const size_t slash = path.find_last_of("/\\");
  FileEd->setText(toQ(slash == std::string::npos ? path : path.substr(slash + 1)));
  FileEd->setToolTip(toQ(path));
}

TChoiceBox *TFramePersons::buildingFilterCombo() {
  // The adapter is static so that the returned pointer outlives the call. All pages on a thread
  // share it and each call points it at the caller's combo, so use the result at once and do not
  // keep it.
  static thread_local TComboChoiceBox box;
  box.combo = ListingFrame->HouseCombo;
  return &box;
}

void TFramePersons::refillFilters() {
  TComboChoiceBox dept(ListingFrame->DeptCombo), company(ListingFrame->CompanyCombo),
      extern_(ListingFrame->ExternCombo);
  // Filling a combo changes its current index several times. The blockers keep these steps from
  // reaching the connected handlers and lift at the end of the method; a caller that wants the
  // list to follow must refill it itself.
  const QSignalBlocker b1(ListingFrame->DeptCombo), b2(ListingFrame->CompanyCombo), b3(ListingFrame->ExternCombo);
  // The first entry means "all" in whatever language it is written; the
  // others are stored values, found again by their text.
  auto keep = [](QComboBox *combo) { return combo->currentIndex() > 0 ? combo->currentText() : QString(); };
  const QString d = keep(ListingFrame->DeptCombo), c = keep(ListingFrame->CompanyCombo);
  // This filter is kept by its position, not its text, since its entries are phrases that change
  // with the language. Before the first filling the index is -1, which becomes 0 below.
  const int e = ListingFrame->ExternCombo->currentIndex();
  fillDepartmentCombo(&dept, true);
  fillCompanyCombo(&company, true);
  fillExternFilterCombo(&extern_, true);
  // A value that moved is found at its new place; one that no longer exists gives -1 and falls
  // back to entry 0. If "Lager" moves from index 3 to 4, index 4 is selected; if it is gone, the
  // filter shows all.
  auto select = [](QComboBox *combo, const QString &text) {
    const int found = text.isEmpty() ? 0 : combo->findText(text);
    combo->setCurrentIndex(found > 0 ? found : 0);
  };
  select(ListingFrame->DeptCombo, d);
  select(ListingFrame->CompanyCombo, c);
  ListingFrame->ExternCombo->setCurrentIndex(std::max(0, e));
}

// Views count from 1 and the array from 0: view 2 checks MaView[1] and unchecks the other three.
// The entries have no action group, so this loop is what keeps a single mark.
void TFramePersons::showViewChecked(int32_t view) {
  for (int i = 0; i < 4; ++i) MaView[i]->setChecked(i + 1 == view);
}

void TFramePersons::ListPopupPopup() {
  TFrameMother::ListPopupPopup();
  EditBarcode1->setEnabled(ListingFrame->ListBox->selectedId() != 0 && handoverServices);
  // Final destruction is offered only for a shown record that the database no longer counts as
  // active.
  FinallyDeletePerson1->setEnabled(currentId_ != 0 && DB && !DB->isActive(currentId_));
}

// ---- editor ----

TPersonFields TFramePersons::readInput() const {
  TPersonFields in;
  in.name = fromQ(NameEd->text());
  in.department = fromQ(MaAbtEd->currentText());
  in.number = fromQ(NrEd->text());
  in.company = fromQ(FirmaEd->currentText());
  in.external = ExternCheck->isChecked();
  in.room = fromQ(RoomEd->text());
  in.address = fromQ(AdrEd->text());
  in.phone = fromQ(TelEd->text());
  in.email = fromQ(eMailEd->text());
  in.leaving = fromQ(DateEd->text());
  in.inspection = fromQ(InspectionEd->text());
  in.remark = fromQ(RemMemo->toPlainText());
  // Entry 0 stands for no building and -1 for no selection, and both give id 0. Further entries
  // carry the building's id as item data.
  in.building = HouseCombo->currentIndex() > 0 ? HouseCombo->currentData().toLongLong() : 0;
  return in;
}

// Fills all fields from one record. The department and company are set as edit text, so a value
// need not be in the combo's list to be shown.
void TFramePersons::showInput(const TPersonFields &in) {
  NameEd->setText(toQ(in.name));
  MaAbtEd->setEditText(toQ(in.department));
  NrEd->setText(toQ(in.number));
  FirmaEd->setEditText(toQ(in.company));
  ExternCheck->setChecked(in.external);
  TComboChoiceBox houses(HouseCombo);
  fillBuildingComboByKeysystem(&houses, in.building, 0);
  // Without a building the first entry is chosen, which readInput reads back as 0, so showing and
  // reading leaves the value unchanged. An empty combo is left alone.
  if (in.building == 0 && HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
  RoomEd->setText(toQ(in.room));
  AdrEd->setText(toQ(in.address));
  TelEd->setText(toQ(in.phone));
  eMailEd->setText(toQ(in.email));
  DateEd->setText(toQ(in.leaving));
  InspectionEd->setText(toQ(in.inspection));
  RemMemo->setPlainText(toQ(in.remark));
  // The linked file is not among the fields handed over; it is read separately from the page's
  // logic.
  updateLinkedFilesLabel();
  showFieldsFromStart(this);
}

// Switches the page between viewing and editing. The print button is also offered without a shown
// record as long as the list has rows; issue, journal and transfer need a record and no editing.
void TFramePersons::setViewEditable(bool editing) {
  // Set before anything else, because dateEdited further down returns at once while it is false.
  editing_ = editing;
  const bool shown = currentId_ != 0;
  showCommandButtons(editing, shown, !editing && (shown || ListingFrame->ListBox->recordModel()->rowCount() > 0));
  JournalBtn->setVisible(!editing && shown);
  IssueBtn->setVisible(!editing && shown);
  TransferBtn->setVisible(!editing && shown && personPickForTransfer);
  // The row is laid out after the last change of visibility, since the layout goes by the visible
  // buttons.
  layoutButtonRow();
  // These have to be made editable before the dateEdited calls at the end, which skip a field that
  // is still read-only or disabled.
  for (QWidget *w : std::initializer_list<QWidget *>{NameEd, NrEd, RoomEd, AdrEd, TelEd, eMailEd, DateEd,
                                                     InspectionEd, MaAbtEd, FirmaEd, HouseCombo, RemMemo})
    setControlEditable(w, editing);
  // Check boxes and arrow buttons have no read-only state, so they are disabled instead.
  for (QWidget *w : std::initializer_list<QWidget *>{ExternCheck, DateUp, DateDown, InspectionUp, InspectionDown})
    w->setEnabled(editing);
  // The value lists are fetched when editing begins, so they hold what is in use now. The dates
  // are checked too, so a stored date that is not valid is marked before the user types.
  if (editing) {
    refillKeepingText(MaAbtEd, fillDepartmentCombo);
    refillKeepingText(FirmaEd, fillCompanyCombo);
    dateEdited(DateEd);
    dateEdited(InspectionEd);
  }
}

// Colours a date field by whether its text is a valid input. While viewing, the fields keep the
// look that setControlEditable gave them.
void TFramePersons::dateEdited(QLineEdit *e) {
  if (!editing_ || e->isReadOnly() || !e->isEnabled()) return;
  setBackground(e, dateInputValid(fromQ(e->text())) ? editColour : invalidColour);
}

void TFramePersons::focusName() { focusIfShowing(NameEd); }
void TFramePersons::setNumberText(const std::string &text) { NrEd->setText(toQ(text)); }

bool TFramePersons::warnNumberInUse(const std::string &text) { return askDontShowAgain(text); }

void TFramePersons::addReturnsToBasket(const TDoneTransfersList *list) { addReturnsOfPerson(list, true); }

void TFramePersons::setPageEnabled(bool enabled) { setEnabled(enabled); }

// ---- keys grid, doors and rooms ----

void TFramePersons::showHoldings() {
  // The grid is cleared first because its rows hold pointers into holdingsTable. It must be filled
  // again whenever that table has been replaced, or selectedTableRow would work with rows that are
  // gone.
  clearGrid(KeysGrid);
  if (holdingsTable->count() == 0) {
    KeysGrid->setRowCount(0);
  } else {
    fillGridFromTable(holdingsTable.get(), KeysGrid, 0, 0, false, true);
    KeysGrid->setFixedRows(holdingsTable->fixedRowCount);
    // Light green data rows when there is more than one row.
    const QColor background = holdingsTable->count() > 1 ? bgr(0xF0FFE8) : QColor(Qt::white);
    // Every second data row from the first one on is tinted: with one heading row these are rows
    // 1, 3, 5 and so on. Cells without an item are skipped.
    for (int r = KeysGrid->FixedRows; r < KeysGrid->rowCount(); r += 2)
      for (int c = 0; c < KeysGrid->columnCount(); ++c)
        if (QTableWidgetItem *item = KeysGrid->item(r, c)) item->setBackground(background);
    autoSizeGridColumns(KeysGrid, true, 300);
  }
  // No key is preselected after filling. KeysGridClick is called directly because clearing an
  // already empty selection sends no signal, and the buttons would keep the state of the previous
  // person.
  clearGridSelection(KeysGrid);
  KeysGridClick();
}

// Gives the index in holdingsTable of the selected grid row, or -1 for none or a heading. It goes
// through the row pointer stored in column 0, so the result does not depend on both having the
// same order.
int32_t TFramePersons::selectedTableRow() const {
  const int row = KeysGrid->currentRow();
  // The current row can remain set after the selection has been cleared, so the selection is
  // tested as well.
  if (row < KeysGrid->FixedRows || KeysGrid->selectedItems().isEmpty()) return -1;
  auto *tableRow = reinterpret_cast<TTableRow *>(KeysGrid->Objects(0, row));
  return tableRow ? holdingsTable->indexOf(tableRow) : -1;
}

// The reverse of selectedTableRow: finds the grid row holding the table row's pointer and selects
// it. An index out of range, or a row the grid does not show, changes nothing.
void TFramePersons::selectTableRow(int32_t row) {
  if (row < 0 || row >= holdingsTable->count()) return;
  const int gridRow = findGridRowOfObject(KeysGrid, reinterpret_cast<int64_t>(holdingsTable->row(row)));
  if (gridRow >= 0) selectGridRow(KeysGrid, gridRow);
}

// All three buttons need a row that stands for a held key; for headings or no selection
// selectedHolding gives null.
void TFramePersons::KeysGridClick() {
  const bool holding = selectedHolding(false) != nullptr;
  for (QPushButton *b : {GotoKeyBtn, ReturnBtn, LostBtn}) b->setEnabled(holding);
}

// Sets the states from the selected row and the shown person. The receipt needs a document number
// on the holding itself, while the documents, the single receipt and the loan overview need just a
// person.
void TFramePersons::MaMatchingKeysPopupPopup() {
  const TOwnerInfo *holding = selectedHolding(false);
  const bool person = currentId_ != 0;
  for (QAction *a : {MaGotoKey1, TakeBackAllMenu1}) a->setEnabled(holding != nullptr);
  ShowReceipt1->setEnabled(holding && !holding->documentNumber.empty());
  for (QAction *a : {ShowAllDocuments1, PrintReceipt1, LendControl1}) a->setEnabled(person);
  // The entry toggles its own mark when clicked; setting it here brings it back in line with the
  // value the page works with.
  ListBunchContent1->setChecked(listBunchContents);
  // The deadline editor's window comes with its own part.
  if (fristEdDialogRunner) {
    EdKeyDetails1->setEnabled(holding != nullptr);
    EdKeyDetails1->setToolTip(QString());
  } else {
    laterEntry(EdKeyDetails1);
  }
  AddLinkedFile1->setEnabled(holding != nullptr);
  ShowLinkedFiles1->setEnabled(holding != nullptr);
}

void TFramePersons::KeysView1Click() {
  if (userAuth->isForbidden(rightConfigurePrints)) return;
  // The frame lives on the stack and ends with this call, so the window must be done with it when
  // the function returns.
  THandoverProtocolFieldsFrame frame;
  showLoanOverviewFieldsWindow(&frame, vaultraForm);
}

void TFramePersons::showDoorsAndRooms() {
  MaMatchingDoorsListBox->clear();
  RoomsListBox->clear();
  // The record id goes into UserRole beside the text, where gotoDoor reads it. Rooms get no id, as
  // their list has no command. Each item adds itself to the list given as its parent.
  for (const auto &[text, id] : doorsAndRooms.doors) {
    auto *item = new QListWidgetItem(toQ(text), MaMatchingDoorsListBox);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
  }
  for (const std::string &room : doorsAndRooms.rooms) new QListWidgetItem(toQ(room), RoomsListBox);
  GhsDoorsDetailedCheck->setVisible(!doorsAndRooms.masterSystems.empty());
}

bool TFramePersons::ghsDetailed() const { return GhsDoorsDetailedCheck->isChecked(); }

void TFramePersons::IssuePopupPopup() {
  const int64_t key = keyToIssue();
  std::string text;
  // Without a key the name stays empty; the entry still gets its caption but is disabled.
  if (key && DB) DB->getDisplayText(text, key);
  IssueKey1->setText(toQ(framePersonsPhrase1(2, text)));
  IssueKey1->setEnabled(key != 0);
}

// ---- photo ----

bool TFramePersons::largePhotoShown() const { return PhotoPanel->isVisible(); }

void TFramePersons::showPhoto() {
  // isVisibleTo asks whether the panel itself is switched on, even while the whole page is hidden
  // behind another. isVisible would be false then, and the large picture would not be renewed.
  const bool large = PhotoPanel->isVisibleTo(this);
  std::unique_ptr<TBitmap24> picture = loadPersonPhoto(currentId_);
  // A person without a picture also closes the large view, so the previous person's photo does not
  // stay on display.
  if (!picture) {
    hidePhoto(true);
    return;
  }
  // Kept in full size: the thumbnail, the large view and the clipboard are each made from it.
  photo_ = toQImage(*picture);
  PhotoThumb->setPixmap(QPixmap::fromImage(photo_.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  if (large) fitPhoto();
}

void TFramePersons::fitPhoto() {
  if (photo_.isNull()) return;
  // The smallest of three factors: width, height and 1.0, so small pictures are not enlarged. With
  // a panel of 420 x 320 and a photo of 800 x 400 the factors are 0.5 and 0.75; 0.5 gives 400 x
  // 200, placed at 10, 60. The 20 pixels leave a margin of 10 on each side.
  const double factor = std::min({1.0, double(PhotoPanel->width() - 20) / std::max(1, photo_.width()),
                                  double(PhotoPanel->height() - 20) / std::max(1, photo_.height())});
  // In a panel smaller than its margin the factor is zero or negative; the lower limit of 1 keeps
  // the size valid.
  const int w = std::max(1, int(photo_.width() * factor)), h = std::max(1, int(photo_.height() * factor));
  Photo->setPixmap(QPixmap::fromImage(photo_.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  Photo->setGeometry((PhotoPanel->width() - w) / 2, (PhotoPanel->height() - h) / 2, w, h);
}

// With resetThumb the picture is dropped and the placeholder shown; without it just the large view
// closes, and photo_ stays for the next click. Either way the list returns to its place.
void TFramePersons::hidePhoto(bool resetThumb) {
  if (resetThumb) {
    photo_ = QImage();
    PhotoThumb->setPixmap(QPixmap::fromImage(noPhoto_));
  }
  PhotoPanel->hide();
  ListingFrame->show();
}

// A click closes the large view if it is open. Without a picture it offers the photo menu instead,
// and otherwise the panel takes the place of the list.
void TFramePersons::PhotoThumbClick() {
  if (PhotoPanel->isVisible()) {
    hidePhoto(false);
    return;
  }
  if (photo_.isNull()) {
    PhotoPopupPopup();
    PhotoPopup->popup(QCursor::pos());
    return;
  }
  ListingFrame->hide();
  PhotoPanel->show();
  fitPhoto();
}

void TFramePersons::PhotoPopupPopup() {
  const bool person = currentId_ != 0;
  AddPhoto1->setEnabled(person);
  // The store is not asked when no person is shown.
  const bool stored = person && personPhotoExists(currentId_);
  CopyPhoto1->setEnabled(stored);
  DelPhoto1->setEnabled(stored);
}

// An empty fileName opens the file dialog; a given one is used directly. The right to change
// persons is tested before anything else.
void TFramePersons::AddPhoto1Click(const std::string &fileName) {
  if (userAuth->isForbidden(rightChangePersons)) return;
  if (currentId_ == 0) {
    // Pictures belong to a record id, which a new person does not have before being saved. The
    // message comes only during editing; with nothing shown and no editing the call ends silently.
    if (editState_ != 0) showBox(TMsgKind::Information, framePersonsPhrase(20));
    return;
  }
  // The store is opened before a file is asked for, so the user does not pick a picture that could
  // not be stored.
  if (!openPhotoStore(true)) {
    showBox(TMsgKind::Error, framePersonsPhrase(21));
    return;
  }
  std::string file = fileName;
  if (file.empty())
    file = shellWindow().chooseOpenFile(framePersonsPhrase(14), makePictureFileFilter("", ""), "");
  if (file.empty()) return;
  // Pending events are handled before loading, so the window can repaint where the dialog was.
  uiHooks().processMessages();
  QImage image;
  std::string error;
  if (!loadPictureIntoBitmap(file, &image, &error)) {
    showBox(TMsgKind::Error, UnitVT100::phraseText(104));
    return;
  }
  // Transparent parts become white.
  QImage onWhite(image.size(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it must be filled before the picture is drawn over it.
  onWhite.fill(Qt::white);
  {
    QPainter p(&onWhite);
    p.drawImage(0, 0, image);
  }
  addPhotoPicture(toBitmap24(onWhite));
  // With a picture on display the large view opens at once, so the user sees the result; with
  // none, the list stays.
  if (!photo_.isNull()) {
    ListingFrame->hide();
    PhotoPanel->show();
    fitPhoto();
  }
}

void TFramePersons::CopyPhoto1Click() {
  if (photo_.isNull()) return;
  QApplication::clipboard()->setImage(photo_.convertToFormat(QImage::Format_RGB888));
}

void TFramePersons::FilePopupPopup() {
  // The first two entries need a linked file, the other two a stored person and the function that
  // does the work, which may not be installed.
  const bool file = !fromQ(FileEd->toolTip()).empty();
  CallLinkedFile1->setEnabled(file);
  ShowLinkedFileFolder1->setEnabled(file);
  ShowLinkedFiles2->setEnabled(currentId_ != 0 && showLinkedFilesWindowHook);
  LinkFileToPerson1->setEnabled(currentId_ != 0 && addLinkedFileToRecordHook);
}

bool TFramePersons::eventFilter(QObject *watched, QEvent *event) {
  // A zoom step reaches the grid as a new font (the page takes the main
  // window's): the held keys' columns are fitted to their texts at that font
  // again, as when the grid is filled. A new width of the grid (the window,
  // or the layout after a zoom step) takes a new fit to it as well.
  if (watched == KeysGrid && KeysGrid->rowCount() > 0) {
    if (event->type() == QEvent::FontChange) autoSizeGridColumns(KeysGrid, true, 300);
    if (event->type() == QEvent::Resize) refitGridToWidth(KeysGrid);
  }
  // The type is tested before the cast, as only then is the event a mouse event. Other buttons
  // pass on, so a right click still opens the photo menu.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    if (watched == PhotoThumb) {
      PhotoThumbClick();
      // True ends the handling of this click; the font and size events above are not held back and
      // still reach the grid.
      return true;
    }
    if (watched == PhotoPanel || watched == Photo) {
      hidePhoto(false);
      return true;
    }
  }
  return TFrameMother::eventFilter(watched, event);
}

// The picture is placed by setGeometry and not by a layout, so it has to be fitted again when the
// page changes its size.
void TFramePersons::resizeEvent(QResizeEvent *event) {
  TFrameMother::resizeEvent(event);
  if (PhotoPanel->isVisible()) fitPhoto();
}

// Returns the page as a plain QWidget, so the caller does not need its class. The owner becomes
// the Qt parent and deletes it.
QWidget *createFramePersons(QWidget *owner) { return new TFramePersons(owner); }
