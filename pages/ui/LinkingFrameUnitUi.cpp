/*
 * Shows the records linked to an owner record in one of two stacked lists: the plain list of
 * existing links, or a check list of candidates to tick. showLinkedList and showCheckList switch
 * between them and empty the list being left; the entries come separately through
 * showLinkedEntries and showCandidateEntries. Typing a search text or choosing a building runs
 * refilter, which takes over the ticks before the candidates are filled again. filling_ keeps that
 * from happening while the pane itself is changing its controls.
 */
#include "pages/ui/LinkingFrameUnitUi.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "pages/ListingFrameUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// The tab page that holds the pane, and its tab widget.
bool findTab(const QWidget *frame, QTabWidget *&tabs, int &index) {
  // Climbs from the frame until an ancestor, or the frame itself, proves to be a page of a tab
  // widget. With nested tab widgets the innermost one wins. index may be overwritten even when the
  // search fails, so callers may use it only after a true result.
  for (const QWidget *w = frame; w && w->parentWidget(); w = w->parentWidget()) {
    // A tab page's parent is the tab widget's stack, whose parent is the tab widget.
    if (auto *t = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
      index = t->indexOf(const_cast<QWidget *>(w));
      if (index >= 0) {
        tabs = t;
        return true;
      }
    }
  }
  return false;
}
}  // namespace

TLinkingFrame::TLinkingFrame(QWidget *parent) : QFrame(parent) {
  setObjectName("LinkingFrame");
  TopPanel = new QFrame(this);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setFrameShape(QFrame::StyledPanel);
  TitleLabel = new QLabel(TopPanel);
  TitleLabel->setObjectName("TitleLabel");
  TitleLabel2 = new QLabel(toQ(linkingPhrase(2)), TopPanel);
  TitleLabel2->setObjectName("TitleLabel2");
  HouseCombo = new QComboBox(TopPanel);
  HouseCombo->setObjectName("HouseCombo");
  HouseCombo->setToolTip(toQ(linkingPhrase(3)));
  SeekCombo = new QComboBox(TopPanel);
  SeekCombo->setObjectName("SeekCombo");
  SeekCombo->setEditable(true);
  // Without this, pressing Enter in the search field would add the typed text to the drop-down
  // list.
  SeekCombo->setInsertPolicy(QComboBox::NoInsert);
  SeekCombo->setToolTip(toQ(listingPhrase(2)));
  auto *top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(6, 3, 6, 3);
  top->addWidget(TitleLabel);
  top->addWidget(TitleLabel2);
  top->addWidget(HouseCombo, 1);
  top->addSpacing(12);
  top->addWidget(SeekCombo, 1);

  Listbox = new TRecordListBox(this);
  Listbox->setObjectName("Listbox");
  Listbox->setToolTip(toQ(linkingPhrase(4)));
  CheckListBox = new TRecordListBox(this, true);
  CheckListBox->setObjectName("CheckListBox");
  CheckListBox->setStyleSheet(QString("QListView { background: %1; }").arg(bgrColor(0xD0FFFF).name()));
  // A child of the list and in no layout, so that it floats above the rows. Its position is
  // therefore worked out by hand, in showLinkedList and again in resizeEvent.
  EdPanel = new QFrame(Listbox);
  EdPanel->setObjectName("EdPanel");
  EdPanel->setAutoFillBackground(true);
  // Coloured through the palette, not a style sheet, so that its button follows the page's zoomed font.
  QPalette panelColours = EdPanel->palette();
  panelColours.setColor(QPalette::Window, bgrColor(0xD0FFFF));
  EdPanel->setPalette(panelColours);
  EdBtn = new QPushButton(toQ(linkingPhrase(6)), EdPanel);
  EdBtn->setObjectName("EdBtn");
  auto *edLayout = new QHBoxLayout(EdPanel);
  edLayout->setContentsMargins(4, 4, 4, 4);
  edLayout->addWidget(EdBtn);
  EdPanel->hide();
  SelectAllBtn = new QPushButton(toQ(linkingPhrase(8)), this);
  SelectAllBtn->setObjectName("SelectAllBtn");
  SelectNoneBtn = new QPushButton(toQ(linkingPhrase(9)), this);
  SelectNoneBtn->setObjectName("SelectNoneBtn");

  auto *stack = listStack_ = new QStackedLayout;
  stack->setStackingMode(QStackedLayout::StackOne);
  stack->addWidget(Listbox);
  stack->addWidget(CheckListBox);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(SelectAllBtn);
  buttons->addWidget(SelectNoneBtn);
  buttons->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(TopPanel);
  layout->addLayout(stack, 1);
  layout->addLayout(buttons);

  Popup = new QMenu(this);
  Popup->setObjectName("Popup");
  Goto1 = Popup->addAction(toQ(linkingPhrase(5)));
  Goto1->setObjectName("Goto1");
  ChecklistPopup = new QMenu(this);
  ChecklistPopup->setObjectName("ChecklistPopup");
  SelectByClipboardLockNr1 = ChecklistPopup->addAction(toQ(linkingPhrase(7)));
  SelectByClipboardLockNr1->setObjectName("SelectByClipboardLockNr1");
  // Hidden until made visible elsewhere. The check list's context menu handler tests this action,
  // so while it is hidden no empty menu opens.
  SelectByClipboardLockNr1->setVisible(false);
  Listbox->setContextMenuPolicy(Qt::CustomContextMenu);
  // The row under the cursor is made current first, so that the menu acts on the row that was
  // clicked and not on an earlier choice. Without a selected record the entry is disabled.
  connect(Listbox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = Listbox->indexAt(at);
    Listbox->setCurrentIndex(index);
    Goto1->setEnabled(Listbox->selectedId() != 0);
    Popup->popup(Listbox->viewport()->mapToGlobal(at));
  });
  CheckListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(CheckListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    if (SelectByClipboardLockNr1->isVisible()) ChecklistPopup->popup(CheckListBox->viewport()->mapToGlobal(at));
  });
  connect(Goto1, &QAction::triggered, this, [this] { gotoSelected(Listbox); });
  connect(Listbox, &QListView::doubleClicked, this, [this] { gotoSelected(Listbox); });
  connect(CheckListBox, &QListView::doubleClicked, this, [this] { gotoSelected(CheckListBox); });
  connect(SelectAllBtn, &QPushButton::clicked, this, [this] { tickAll(true); });
  connect(SelectNoneBtn, &QPushButton::clicked, this, [this] { tickAll(false); });
  connect(SelectByClipboardLockNr1, &QAction::triggered, this, [this] { SelectByClipboardLockNr1Click(); });
  // editTextChanged also fires when code changes the text, which is why refilter tests filling_.
  // The building combo uses activated, which Qt sends only for a choice by the user, so filling
  // that combo starts no refilter.
  connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { refilter(); });
  connect(HouseCombo, &QComboBox::activated, this, [this] { refilter(); });
  showLinkedList(false);
}

// Puts the pane back to an empty state for the given class. oneWay and withTabBullet get their
// defaults here, so a caller that wants other values has to set them after this call.
void TLinkingFrame::setup(uint8_t cls) {
  linkClass = cls;
  setOwnerRecord(0, 0);
  linkedItems->clear();
  oneWay = false;
  withTabBullet = true;
  showLinkedList(false);
}

// Emptying the check list discards the ticks held in its entries, so they have to be taken over
// before this call. The linked entries are not filled in here. pageEditing only changes the list's
// colour and shows the panel with the edit button; the links stay in the plain list until
// showCheckList is called.
void TLinkingFrame::showLinkedList(bool pageEditing) {
  filling_ = true;
  CheckListBox->recordModel()->setEntries({}, false);
  CheckListBox->hide();
  SeekCombo->hide();
  HouseCombo->hide();
  TitleLabel2->hide();
  SelectAllBtn->setEnabled(false);
  SelectNoneBtn->setEnabled(false);
  listStack_->setCurrentWidget(Listbox);
  markCheckListShown(false);
  setMarkColour(Listbox, pageEditing ? bgrColor(0xD0FFFF) : palette().color(QPalette::Base));
  EdPanel->setVisible(pageEditing);
  if (pageEditing) {
    // The panel needs its final size before it can be centred. In a list of 400 by 300 a panel of
    // 120 by 40 goes to (140, 130). Raising it keeps it above the list's viewport, which is a
    // child of the same list.
    EdPanel->adjustSize();
    EdPanel->move((Listbox->width() - EdPanel->width()) / 2, (Listbox->height() - EdPanel->height()) / 2);
    EdPanel->raise();
  }
  filling_ = false;
}

// Prepares the controls but adds no candidates; those must be filled in afterwards. Clearing the
// search combo can fire editTextChanged, and filling_ stops that from starting a refill halfway
// through the switch. The building filter appears only when withBuildingFilter is set.
void TLinkingFrame::showCheckList() {
  filling_ = true;
  Listbox->recordModel()->setEntries({}, false);
  listStack_->setCurrentWidget(CheckListBox);
  SeekCombo->clear();
  SeekCombo->show();
  HouseCombo->setVisible(withBuildingFilter);
  TitleLabel2->setVisible(withBuildingFilter);
  SelectAllBtn->setEnabled(true);
  SelectNoneBtn->setEnabled(true);
  EdPanel->hide();
  markCheckListShown(true);
  filling_ = false;
}

void TLinkingFrame::fillHouseCombo() {
  // The adapter lets the shared fill function work on a Qt combo box. Afterwards just the wording
  // of the first entry is replaced; setItemText leaves the item's other data as it was.
  TComboChoiceBox box(HouseCombo);
  fillBuildingComboByKeysystem(&box, 0, linkFilter);
  if (HouseCombo->count() > 0) HouseCombo->setItemText(0, toQ(UnitVT100::phraseText(71)));
}

// Blank clipboard text gives an error message and leaves the list unchanged. Otherwise a copy of
// the entries is ticked and put back as a whole. Only candidates now in the list can be ticked;
// those filtered out are not in the copy.
void TLinkingFrame::SelectByClipboardLockNr1Click() {
  const std::string text = trimStr(fromQ(QApplication::clipboard()->text()));
  if (text.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(150));
    return;
  }
  TListEntries entries = candidateEntries();
  tickByLockNumbers(entries, text);
  showCandidateEntries(entries);
}

void TLinkingFrame::showLinkedEntries(TListEntries entries) {
  Listbox->recordModel()->setEntries(std::move(entries), false);
}

// Replacing the entries would lose the selection, so it is remembered by record id and not by row,
// because a filter can move the same record to another row. An id of 0 means nothing was selected.
void TLinkingFrame::showCandidateEntries(const TListEntries &entries) {
  const int64_t selected = CheckListBox->selectedId();
  CheckListBox->recordModel()->setEntries(entries, false);
  if (selected) CheckListBox->selectId(selected);
}

TListEntries TLinkingFrame::candidateEntries() const { return CheckListBox->recordModel()->entries(); }

// A hidden search field counts as empty, so text left in it cannot filter.
std::string TLinkingFrame::searchText() const { return SeekCombo->isVisible() ? fromQ(SeekCombo->currentText()) : ""; }

// Gives 0, meaning no building, while the combo is hidden within the pane. isVisibleTo(this) keeps
// the choice valid even when the pane lies on a tab that is not in front.
int64_t TLinkingFrame::chosenBuilding() const {
  return HouseCombo->isVisibleTo(this) ? getComboSelectedObject(HouseCombo, 0) : 0;
}

// Outside a tab widget the result is false and caption stays untouched; setTabCaption then does
// nothing.
bool TLinkingFrame::tabCaption(std::string &caption) const {
  QTabWidget *tabs = nullptr;
  int index = -1;
  if (!findTab(this, tabs, index)) return false;
  caption = fromQ(tabs->tabText(index));
  return true;
}

void TLinkingFrame::setTabCaption(const std::string &caption) {
  QTabWidget *tabs = nullptr;
  int index = -1;
  if (findTab(this, tabs, index)) tabs->setTabText(index, toQ(caption));
}

void TLinkingFrame::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  // Keeps the floating panel centred, since no layout does so.
  if (EdPanel->isVisible())
    EdPanel->move((Listbox->width() - EdPanel->width()) / 2, (Listbox->height() - EdPanel->height()) / 2);
}

// Does nothing during a switch of lists, while the check list is hidden or while the search field
// is disabled. takeOverTicks has to come first: fillCandidates replaces the entries, and a tick on
// a record that the new filter drops would go with them.
void TLinkingFrame::refilter() {
  if (filling_ || !CheckListBox->isVisibleTo(this) || !SeekCombo->isEnabled()) return;
  takeOverTicks();
  fillCandidates();
}

// Serves both lists; a double click with no record selected gives id 0 and leads nowhere.
void TLinkingFrame::gotoSelected(TRecordListBox *list) {
  const int64_t id = list->selectedId();
  if (id != 0) gotoRecord(id, false);
}

// Works on the entries now in the list, so with a filter set, records it leaves out keep their
// state. Going through showCandidateEntries also keeps the selected row.
void TLinkingFrame::tickAll(bool on) {
  TListEntries entries = candidateEntries();
  for (TListEntry &entry : entries) entry.checked = on;
  showCandidateEntries(entries);
}
