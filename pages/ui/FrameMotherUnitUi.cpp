/*
 * Builds the frame that record pages share, with the list on the left and the button row above a
 * scrolling editor on the right. It decides little itself: wireMother() ties clicks, menu choices
 * and keys to a TFrameMotherCore, which in turn reaches the list and the buttons through its view
 * pointer. A page has to put its fields into EdContent before wireMother() runs, because the key
 * filter is installed only on fields that exist by then.
 */
#include "pages/ui/FrameMotherUnitUi.h"
#include "pages/ui/PageCommonUi.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// The editor's scroll area. A page may let it ask for its editor's whole
// height (where the window has the room), while it can still be made as
// small as a scroll area can: the page then fits a small screen or a larger
// font, and the editor scrolls.
class TEditorScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // Off unless askForWholeEditor() sets it. When on, an editor asking for 500 in a frame 1 wide
  // gives a hint of 500 + 2 * 1 = 502. Only the preferred height changes; the minimum size stays
  // that of a scroll area.
  bool wholeEditor = false;
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (wholeEditor && widget()) hint.setHeight(widget()->sizeHint().height() + 2 * frameWidth());
    return hint;
  }
};

// A hint of 0 means no tooltip.
QToolButton *speedButton(QWidget *parent, const char *name, int32_t phrase, int32_t hint = 0) {
  auto *button = new TPageButton(parent, 72);
  button->setObjectName(name);
  button->setText(toQ(frameMotherPhrase(phrase)));
  if (hint) button->setToolTip(toQ(frameMotherPhrase(hint)));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  return button;
}
}  // namespace

TFrameMother::TFrameMother(QWidget *parent) : QFrame(parent) {
  // Made first, so Tab reaches the search box and the list before the
  // buttons: a blank typed on the way would otherwise press "Neu".
  ListingFrame = new TListingFrame(this);
  BtnPanel = new QFrame(this);
  BtnPanel->setObjectName("BtnPanel");
  NewBtn = speedButton(BtnPanel, "NewBtn", 3);
  EdBtn = speedButton(BtnPanel, "EdBtn", 4, 5);
  CancelBtn = speedButton(BtnPanel, "CancelBtn", 6);
  KillBtn = speedButton(BtnPanel, "KillBtn", 7);
  SaveBtn = speedButton(BtnPanel, "SaveBtn", 8);
  JournalBtn = speedButton(BtnPanel, "JournalBtn", 9, 10);
  TransferBtn = speedButton(BtnPanel, "TransferBtn", 11, 12);
  PrintBtn = speedButton(BtnPanel, "PrintBtn", 13);
  auto *row = new QHBoxLayout(BtnPanel);
  row->setContentsMargins(0, 0, 0, 0);
  // The order on screen is set here and differs from the order of creation above, which Qt uses
  // for the Tab key: Save stands before Cancel and Delete.
  for (QToolButton *b : {NewBtn, EdBtn, SaveBtn, CancelBtn, KillBtn, JournalBtn, TransferBtn, PrintBtn}) row->addWidget(b);
  row->addStretch(1);
  // showCommandButtons() can bring the print button back, but it does not touch the other two.
  JournalBtn->hide();
  TransferBtn->hide();
  PrintBtn->hide();

  EdPanel = new TEditorScrollArea(this);
  EdPanel->setObjectName("EdPanel");
  // Lets the content follow the width of the area. setWidget() below takes ownership of EdContent,
  // which is why that is made without a parent.
  EdPanel->setWidgetResizable(true);
  EdContent = new QWidget;
  EdContent->setObjectName("EdContent");
  EdPanel->setWidget(EdContent);

  ListPopup = new QMenu(this);
  ListPopup->setObjectName("ListPopup");
  Ed1 = ListPopup->addAction(toQ(frameMotherPhrase(14)));
  Ed1->setObjectName("Ed1");
  PrintList1 = ListPopup->addAction(toQ(frameMotherPhrase(15)));
  PrintList1->setObjectName("PrintList1");
  PrintList1->setVisible(false);
  ShowDeletedEntries1 = ListPopup->addAction(toQ(frameMotherPhrase(16)));
  ShowDeletedEntries1->setObjectName("ShowDeletedEntries1");
  ShowDeletedEntries1->setCheckable(true);
  ReactivateEntry1 = ListPopup->addAction(toQ(frameMotherPhrase(17)));
  ReactivateEntry1->setObjectName("ReactivateEntry1");
  ReactivateEntry1->setEnabled(false);
  FramePopup = new QMenu(this);
  FramePopup->setObjectName("FramePopup");

  leftColumn = new QVBoxLayout;
  leftColumn->addWidget(ListingFrame, 1);
  rightColumn = new QVBoxLayout;
  rightColumn->addWidget(BtnPanel);
  rightColumn->addWidget(EdPanel);
  auto *columns = new QHBoxLayout(this);
  columns->setContentsMargins(12, 12, 8, 8);
  columns->setSpacing(16);
  // Equal stretch factors share out spare width evenly between list and editor.
  columns->addLayout(leftColumn, 1);
  columns->addLayout(rightColumn, 1);
}

TFrameMother::~TFrameMother() { removeFormTranslator(this); }

// The design scope must end before translateForm() runs, so that the page is translated as a
// whole.
void TFrameMother::translatePage() {
  designing_.end();
  translateForm(this);
}

// Call this once per frame: a second call would connect every signal again, and each click would
// then run twice. The handlers hold the core's pointer itself, so the core has to live as long as
// they can fire.
void TFrameMother::wireMother(TFrameMotherCore *core) {
  motherCore_ = core;
  core->view = this;
  connect(NewBtn, &QToolButton::clicked, this, [core] { core->NewBtnClick(); });
  connect(EdBtn, &QToolButton::clicked, this, [core] { core->EdBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [core] { core->SaveBtnClick(); });
  connect(CancelBtn, &QToolButton::clicked, this, [core] { core->CancelBtnClick(); });
  connect(KillBtn, &QToolButton::clicked, this, [core] { core->KillBtnClick(); });
  connect(PrintBtn, &QToolButton::clicked, this, [core] { core->doPrintItem(false); });
  connect(Ed1, &QAction::triggered, this, [core] { core->Ed1Click(); });
  connect(PrintList1, &QAction::triggered, this, [core] { core->doPrintItem(false); });
  connect(ShowDeletedEntries1, &QAction::triggered, this, [core](bool on) { core->ShowDeletedEntries1Click(on); });
  connect(ReactivateEntry1, &QAction::triggered, this, [core] { core->ReactivateEntry1Click(); });
  connect(ListingFrame, &TListingFrame::listBoxClicked, this, [core] { core->ListingFrameListBoxClick(); });
  ListingFrame->ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListingFrame->ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The actions are brought up to date first, so the menu opens with the right ones enabled.
    ListPopupPopup();
    ListPopup->popup(ListingFrame->ListBox->viewport()->mapToGlobal(at));
  });
  // Typing into a read-only field while viewing.
  for (QLineEdit *edit : EdContent->findChildren<QLineEdit *>()) edit->installEventFilter(this);
  // findChildren() searches all levels below EdContent, but only at this moment. Fields added
  // later do not report their keys to the core.
  for (QPlainTextEdit *memo : EdContent->findChildren<QPlainTextEdit *>()) memo->installEventFilter(this);
}

// Editing depends on the list's selection, printing on the list having rows. Reactivating depends
// on the record the core is showing, which must exist and be inactive; without a core or a
// database it stays disabled.
void TFrameMother::ListPopupPopup() {
  const bool selected = ListingFrame->ListBox->selectedId() != 0;
  Ed1->setEnabled(selected);
  PrintList1->setEnabled(ListingFrame->ListBox->recordModel()->rowCount() > 0);
  const int64_t shown = motherCore_ ? motherCore_->currentId() : 0;
  ReactivateEntry1->setEnabled(shown != 0 && DB && !DB->isActive(shown));
}

// The cast holds because the constructor made EdPanel as a TEditorScrollArea; a page must not put
// another kind of scroll area there. updateGeometry() tells the layout that the size hint has
// changed.
void TFrameMother::askForWholeEditor() {
  static_cast<TEditorScrollArea *>(EdPanel)->wholeEditor = true;
  EdPanel->updateGeometry();
}

// The row's layout closes the gaps of hidden buttons by itself.
void TFrameMother::layoutButtonRow() {
  // Drops the cached sizes and lays the row out at once, without waiting for the event loop.
  BtnPanel->layout()->invalidate();
  BtnPanel->layout()->activate();
}

// While editing, only Save and Cancel of these six buttons show, and the list is locked so that
// nobody can pick another record in the middle of a change. While viewing, Edit and Delete also
// need a record on show.
void TFrameMother::showCommandButtons(bool editing, bool recordShown, bool printVisible) {
  NewBtn->setVisible(!editing);
  EdBtn->setVisible(!editing && recordShown);
  KillBtn->setVisible(!editing && recordShown);
  PrintBtn->setVisible(!editing && printVisible);
  SaveBtn->setVisible(editing);
  CancelBtn->setVisible(editing);
  ListingFrame->ListBox->setEnabled(!editing);
}

TListingCore *TFrameMother::listing() { return ListingFrame; }

// Letters other than E, N and S give false. isVisibleTo(this) ignores whether the page itself is
// on screen, so a button counts as visible even when the page is hidden.
bool TFrameMother::commandButtonUsable(char letter) const {
  const QToolButton *button = letter == 'E' ? EdBtn : letter == 'N' ? NewBtn : letter == 'S' ? SaveBtn : nullptr;
  return button && button->isVisibleTo(this) && button->isEnabled();
}

std::vector<int64_t> TFrameMother::listedIdsOfView() const {
  std::vector<int64_t> out;
  for (const TListEntry &entry : ListingFrame->ListBox->recordModel()->entries()) out.push_back(entry.id);
  return out;
}

int64_t TFrameMother::selectedIdOfView() const { return ListingFrame->ListBox->selectedId(); }

// An id of 0 stands for no record. Clearing the selection alone would leave the current index on
// the old row, so both are reset.
void TFrameMother::selectIdInView(int64_t id) {
  if (id == 0) {
    ListingFrame->ListBox->clearSelection();
    ListingFrame->ListBox->setCurrentIndex(QModelIndex());
  } else {
    ListingFrame->ListBox->selectId(id);
  }
}

void TFrameMother::focusList() { focusIfShowing(ListingFrame->ListBox); }

// Escape cancels only while the core reports an edit state other than 0. Otherwise the key goes on
// as usual.
void TFrameMother::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && motherCore_ && motherCore_->editState() != 0) {
    motherCore_->CancelBtnClick();
    return;
  }
  QFrame::keyPressEvent(event);
}

// Reports typed characters to the core together with whether the field is read-only, and then lets
// the event go on to the field. Keys that give no text, such as the arrows, are not reported.
bool TFrameMother::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && motherCore_) {
    auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    bool readOnly = false;
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) readOnly = edit->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(watched)) readOnly = memo->isReadOnly();
    if (text.size() == 1) motherCore_->EdKeyPress(text.at(0).unicode(), readOnly);
  }
  return QFrame::eventFilter(watched, event);
}
