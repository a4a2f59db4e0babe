/*
 * Puts the locking groups page together: name, locking system and remark in the editor, subgroup
 * and cylinder links in one tab control and key links in another. Overrides that take a pane
 * number go through frame(), where 0 is subgroups, 1 cylinders and anything else keys. Field
 * values travel as one TGroupInput, filled by readInput() and written by showInput(). showInput()
 * also remembers the combo's position, which keysystemChoiceUnchanged() compares later, so it has
 * to run before that question makes sense.
 */
#include "pages/ui/FrameGroupsUnitUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "data/UnitVT100.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

TFrameGroups::TFrameGroups(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FrameGroups");
  auto *grid = new QGridLayout(EdContent);
  NameEd = new QLineEdit(EdContent);
  NameEd->setObjectName("NameEd");
  NameEd->setToolTip(toQ(frameGroupsPhrase(23)));
  KeysystemCombo = new QComboBox(EdContent);
  KeysystemCombo->setObjectName("KeysystemCombo");
  keysystemBox_.combo = KeysystemCombo;
  RemMemo = new QPlainTextEdit(EdContent);
  RemMemo->setObjectName("RemMemo");
  RemMemo->setMaximumHeight(70);
  grid->addWidget(new QLabel(toQ(frameGroupsPhrase(22)), EdContent), 0, 0);
  grid->addWidget(NameEd, 0, 1);
  grid->addWidget(new QLabel(toQ(frameGroupsPhrase(24)), EdContent), 1, 0);
  grid->addWidget(KeysystemCombo, 1, 1);
  grid->addWidget(new QLabel(toQ(frameGroupsPhrase(25)), EdContent), 2, 0, Qt::AlignTop);
  grid->addWidget(RemMemo, 2, 1);

  // The frame pointer is passed by reference, so one call sets the member and returns the sheet.
  // Tabs start without a caption; applyLanguage() fills it in by tab number, so the order of these
  // calls must match the numbers there.
  auto sheet = [](QTabWidget *tabs, const char *name, TLinkingFrame *&frame, const char *frameName) {
    auto *page = new QWidget;
    page->setObjectName(name);
    frame = new TLinkingFrame(page);
    frame->setObjectName(frameName);
    fillTabWith(page, frame);
    tabs->addTab(page, QString());
    return page;
  };
  LinkPageControl = new QTabWidget(this);
  LinkPageControl->setObjectName("LinkPageControl");
  LinkSubgroupsSheet = sheet(LinkPageControl, "LinkSubgroupsSheet", LinkSubgroupsFrame, "LinkSubgroupsFrame");
  LinkCylsSheet = sheet(LinkPageControl, "LinkCylsSheet", LinkCylsFrame, "LinkCylsFrame");
  KeysPageControl = new QTabWidget(this);
  KeysPageControl->setObjectName("KeysPageControl");
  LinkKeysSheet = sheet(KeysPageControl, "LinkKeysSheet", LinkKeysFrame, "LinkKeysFrame");
  leftColumn->addWidget(KeysPageControl, 1);
  rightColumn->addWidget(LinkPageControl, 1);

  // The numbers are record classes: 7 for groups, 6 for cylinders, 4 for keys. The subgroup pane
  // therefore lists the same class as the page's own listing, set up with 7 below.
  LinkSubgroupsFrame->setup(7);
  LinkSubgroupsFrame->oneWay = true;
  LinkCylsFrame->setup(6);
  LinkKeysFrame->setup(4);
  // The lambda copies the pane number, because the loop variable is gone by the time a button is
  // clicked.
  for (int32_t pane = 0; pane < 3; ++pane)
    connect(frame(pane)->EdBtn, &QPushButton::clicked, this, [this, pane] { openLinksForEditing(pane); });
  ListingFrame->setItemKinds(7, 0, 0, 0);
  ListingFrame->setSearchVisible(true);
  ListingFrame->setKeysystemRowVisible(true);
  filterBox_.combo = ListingFrame->SysCombo;
  // applyLanguage() follows translatePage(), so the phrases it sets are the ones that stay on the
  // labels and tabs.
  wireMother(this);
  translatePage();
  applyLanguage();
  leaveEditMode();
}

TFrameGroups::~TFrameGroups() = default;

// Refills the locking system combo from the global list while keeping the chosen entry, brings the
// subgroup tab to the front and leaves edit mode.
void TFrameGroups::setupPage() {
  TComboChoiceBox box(KeysystemCombo);
  fillComboKeepSelection(&box, globalKeysystemList());
  LinkPageControl->setCurrentWidget(LinkSubgroupsSheet);
  leaveEditMode();
  applyLanguage();
}

void TFrameGroups::applyLanguage() {
  ListingFrame->CaptionLabel->setText(toQ(frameGroupsPhrase(7)));
  ListingFrame->showSearchHint();
  // Tab 0 holds the subgroups and tab 1 the cylinders. setTabText() replaces the whole caption,
  // including a bullet at its end, which chooseLinkTab() looks for.
  LinkPageControl->setTabText(0, toQ(frameGroupsPhrase(8)));
  LinkPageControl->setTabText(1, toQ(termCylinders().text));
  KeysPageControl->setTabText(0, toQ(frameGroupsPhrase(13)));
  LinkSubgroupsFrame->TitleLabel->setText(toQ(frameGroupsPhrase(9)));
  LinkSubgroupsFrame->TitleLabel->setToolTip(toQ(frameGroupsPhrase(10)));
  LinkSubgroupsFrame->Listbox->setToolTip(toQ(frameGroupsPhrase(16)));
  LinkSubgroupsFrame->Goto1->setText(toQ(frameGroupsPhrase(17)));
  LinkCylsFrame->TitleLabel->setText(toQ(frameGroupsPhrase(11)));
  LinkCylsFrame->TitleLabel->setToolTip(toQ(frameGroupsPhrase(12)));
  LinkCylsFrame->Listbox->setToolTip(toQ(frameGroupsPhrase(18)));
  LinkCylsFrame->Goto1->setText(toQ(frameGroupsPhrase(19)));
  LinkKeysFrame->TitleLabel->setText(toQ(frameGroupsPhrase(14)));
  LinkKeysFrame->TitleLabel->setToolTip(toQ(frameGroupsPhrase(15)));
  LinkKeysFrame->Listbox->setToolTip(toQ(frameGroupsPhrase(20)));
  LinkKeysFrame->Goto1->setText(toQ(frameGroupsPhrase(21)));
}

TLinkingFrame *TFrameGroups::frame(int32_t pane) const {
  // There is no range check: 2 gives the keys frame, and so would 5 or -1.
  return pane == 0 ? LinkSubgroupsFrame : pane == 1 ? LinkCylsFrame : LinkKeysFrame;
}

TLinkingCore *TFrameGroups::linkPane(int32_t pane) { return frame(pane); }

TGroupInput TFrameGroups::readInput() const {
  TGroupInput input;
  input.name = fromQ(NameEd->text());
  TComboChoiceBox box(KeysystemCombo);
  // Entry 0 stands for no locking system and an empty combo has index -1; both are read as 0.
  input.keysystem = KeysystemCombo->currentIndex() > 0 ? getComboSelectedId(&box, 1001) : 0;
  input.remark = fromQ(RemMemo->toPlainText());
  return input;
}

void TFrameGroups::showInput(const TGroupInput &input) {
  NameEd->setText(toQ(input.name));
  TComboChoiceBox box(KeysystemCombo);
  // An id of 0 selects entry 0, which readInput() turns back into 0. The index is remembered only
  // after the choice is made, since it is the reference for keysystemChoiceUnchanged().
  if (input.keysystem != 0)
    selectComboItemById(&box, input.keysystem);
  else if (KeysystemCombo->count() > 0)
    KeysystemCombo->setCurrentIndex(0);
  shownKeysystemIndex_ = KeysystemCombo->currentIndex();
  RemMemo->setPlainText(toQ(input.remark));
  showFieldsFromStart(this);
}

// Compares positions, not ids, so the answer holds only while the combo's entries keep the order
// they had at the last showInput().
bool TFrameGroups::keysystemChoiceUnchanged() const { return KeysystemCombo->currentIndex() == shownKeysystemIndex_; }

void TFrameGroups::setViewEditable(bool editing) {
  showCommandButtons(editing, currentId_ != 0, false);
  ListingFrame->SeekCombo->setEnabled(!editing);
  layoutButtonRow();
  setControlEditable(NameEd, editing);
  setControlEditable(KeysystemCombo, editing);
  setControlEditable(RemMemo, editing);
}

void TFrameGroups::showPaneCheckList(int32_t pane) {
  frame(pane)->showCheckList();
  frame(pane)->fillHouseCombo();
}

void TFrameGroups::showPaneList(int32_t pane, bool pageEditing) { frame(pane)->showLinkedList(pageEditing); }

// Only locks the widget: the chosen entry stays and readInput() still returns it.
void TFrameGroups::fixKeysystemChoice() { KeysystemCombo->setEnabled(false); }

void TFrameGroups::chooseLinkTab() {
  // Changes tabs only when the front one has no bullet (U+2022) at the end of its caption and the
  // other has. With "A" in front and "B •" behind, B comes forward; with bullets on both or on
  // neither, the user's tab stays.
  const bool subBullet = LinkPageControl->tabText(0).endsWith(QChar(0x2022));
  const bool cylBullet = LinkPageControl->tabText(1).endsWith(QChar(0x2022));
  if (LinkPageControl->currentIndex() == 0 && !subBullet && cylBullet) LinkPageControl->setCurrentIndex(1);
  else if (LinkPageControl->currentIndex() == 1 && !cylBullet && subBullet) LinkPageControl->setCurrentIndex(0);
}

void TFrameGroups::focusName() { focusIfShowing(NameEd); }

QWidget *createFrameGroups(QWidget *owner) { return new TFrameGroups(owner); }
