/*
 * Builds the widgets of the buildings page and moves building data between them and the page
 * logic. The constructor lays out the edit fields, the door and person link tabs and the popup
 * entries, then wires the base page, sets the texts and leaves edit mode. From then on the base
 * classes work through the overrides: showInput fills the fields, readInput collects them,
 * setViewEditable switches between viewing and editing. They share currentId_, where 0 means that
 * no building is shown.
 */
#include "pages/ui/FrameBuildings2UnitUi.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/OnlyThisHouseUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

TFrameBuildings2::TFrameBuildings2(QWidget *parent) : TFrameMother(parent) {
  setObjectName("FrameBuildings2");
  auto *grid = new QGridLayout(EdContent);
  NameLabel = new QLabel(EdContent);
  NameLabel->setObjectName("NameLabel");
  BuildingNameEd = new QLineEdit(EdContent);
  BuildingNameEd->setObjectName("BuildingNameEd");
  BuildingName2Ed = new QLineEdit(EdContent);
  BuildingName2Ed->setObjectName("BuildingName2Ed");
  BuildingName2Ed->setToolTip(toQ(frameBuildingsPhrase(14)));
  BuildingName2Ed->setPlaceholderText(toQ(frameBuildingsPhrase(14)));
  ParentLabel = new QLabel(toQ(frameBuildingsPhrase(15)), EdContent);
  ParentHouseCombo = new QComboBox(EdContent);
  ParentHouseCombo->setObjectName("ParentHouseCombo");
  KeySystemLabel = new QLabel(EdContent);
  KeySystemLabel->setObjectName("KeySystemLabel");
  KeysystemCombo = new QComboBox(EdContent);
  KeysystemCombo->setObjectName("KeysystemCombo");
  // keysystemCombo() hands out the address of this box, so it is bound to the combo before
  // wireMother and the later calls can use it.
  keysystemBox_.combo = KeysystemCombo;
  AdrLabel = new QLabel(toQ(frameBuildingsPhrase(16)), EdContent);
  BuildingAdrEd = new QLineEdit(EdContent);
  BuildingAdrEd->setObjectName("BuildingAdrEd");
  RemLabel = new QLabel(toQ(frameBuildingsPhrase(17)), EdContent);
  BuildingRemMemo = new QPlainTextEdit(EdContent);
  BuildingRemMemo->setObjectName("BuildingRemMemo");
  BuildingRemMemo->setMaximumHeight(80);
  grid->addWidget(NameLabel, 0, 0);
  grid->addWidget(BuildingNameEd, 0, 1);
  grid->addWidget(BuildingName2Ed, 0, 2);
  grid->addWidget(ParentLabel, 1, 0);
  grid->addWidget(ParentHouseCombo, 1, 1, 1, 2);
  grid->addWidget(KeySystemLabel, 2, 0);
  grid->addWidget(KeysystemCombo, 2, 1, 1, 2);
  grid->addWidget(AdrLabel, 3, 0);
  grid->addWidget(BuildingAdrEd, 3, 1, 1, 2);
  grid->addWidget(RemLabel, 4, 0, Qt::AlignTop);
  grid->addWidget(BuildingRemMemo, 4, 1, 1, 2);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 2);

  DoorsPageControl = new QTabWidget(this);
  DoorsPageControl->setObjectName("DoorsPageControl");
  // Made without a parent, because addTab below gives it to the tab widget, which then owns it.
  DoorsSheet = new QWidget;
  DoorsSheet->setObjectName("DoorsSheet");
  DoorsLinkingFrame = new TLinkingFrame(DoorsSheet);
  DoorsLinkingFrame->setObjectName("DoorsLinkingFrame");
  fillTabWith(DoorsSheet, DoorsLinkingFrame);
  // The caption stays empty until applyLanguage, near the end of the constructor, sets it from the
  // class name.
  DoorsPageControl->addTab(DoorsSheet, QString());
  // The floors tab stays hidden; the page still owns it.
  FloorsSheet = new QWidget(DoorsPageControl);
  FloorsSheet->setObjectName("FloorsSheet");
  FloorsSheet->hide();
  PersPageControl = new QTabWidget(this);
  PersPageControl->setObjectName("PersPageControl");
  PersonsSheet = new QWidget;
  PersonsSheet->setObjectName("PersonsSheet");
  PersLinkingFrame = new TLinkingFrame(PersonsSheet);
  PersLinkingFrame->setObjectName("PersLinkingFrame");
  fillTabWith(PersonsSheet, PersLinkingFrame);
  PersPageControl->addTab(PersonsSheet, QString());
  // The first item of the column gets the same stretch factor 1 as the door tabs added next, so
  // the two share spare height evenly.
  leftColumn->setStretch(0, 1);
  leftColumn->addWidget(DoorsPageControl, 1);
  rightColumn->addWidget(PersPageControl, 1);

  ViewOnlyThisHouse1 = ListPopup->addAction(toQ(frameBuildingsPhrase(12)));
  ViewOnlyThisHouse1->setObjectName("ViewOnlyThisHouse1");
  MarkHouseForExportMenu = ListPopup->addAction(toQ(frameBuildingsPhrase(13)));
  MarkHouseForExportMenu->setObjectName("MarkHouseForExportMenu");
  MarkHouseForExportMenu->setCheckable(true);
  connect(ViewOnlyThisHouse1, &QAction::triggered, this, [this] { restrictViewsToHouse(true); });
  // Qt flips the check mark before triggered fires, so the argument is the new state. With no
  // building shown the mark is forced to false: a tick at currentId_ 0 passes false.
  connect(MarkHouseForExportMenu, &QAction::triggered, this,
          [this](bool on) { markBuildingForExport(currentId_, on && currentId_ != 0); });
  connect(ListingFrame, &TListingFrame::listBoxDoubleClicked, this, [this] {
    if (ViewOnlyThisHouse1->isEnabled()) restrictViewsToHouse(false);
  });

  ListingFrame->setItemKinds(2, 0, 309, 234);
  ListingFrame->setSearchVisible(true);
  DoorsLinkingFrame->setup(3);
  DoorsLinkingFrame->withTabBullet = false;
  PersLinkingFrame->setup(5);
  PersLinkingFrame->withTabBullet = false;
  PersLinkingFrame->Listbox->setToolTip(toQ(frameBuildingsPhrase(10)));
  PersLinkingFrame->Goto1->setText(toQ(frameBuildingsPhrase(11)));
  wireMother(this);
  // The general translation runs before applyLanguage, so that the captions built from terms and
  // class names are set last and stay.
  translatePage();
  applyLanguage();
  leaveEditMode();
}

TFrameBuildings2::~TFrameBuildings2() = default;

void TFrameBuildings2::setupPage() {
  TComboChoiceBox box(KeysystemCombo);
  // The constructor leaves this combo without entries; this call fills it, which is why showInput
  // checks the count before it picks entry 0.
  fillComboKeepSelection(&box, globalKeysystemList());
  applyLanguage();
  leaveEditMode();
}

void TFrameBuildings2::applyLanguage() {
  std::string singular, plural;
  // The label has three sources in this order: the custom singular name of class 2, phrase 12, the
  // built-in term. A custom name "Haus" gives "Haus:"; a custom name that is found but empty
  // counts as missing and phrase 12 is tried.
  const bool custom = getCustomClassNames(2, getCurrentLanguageCode(), singular, plural) && !singular.empty();
  std::string label = custom ? singular : getPhraseByID(12);
  if (label.empty()) label = termBuilding().text;
  NameLabel->setText(toQ(label + ":"));
  KeySystemLabel->setText(toQ(termLockingSystemLabel()));
  DoorsPageControl->setTabText(0, toQCaption(className(3, true).text));
  PersPageControl->setTabText(0, toQCaption(className(5, true).text));
  BuildingName2Ed->setPlaceholderText(toQ(frameBuildingsPhrase(14)));
  ListingFrame->CaptionLabel->setText(toQ(frameBuildingsPhrase(7)));
  ListingFrame->showSearchHint();
  DoorsLinkingFrame->TitleLabel->setText(toQ(frameBuildingsPhrase(8)));
  PersLinkingFrame->TitleLabel->setText(toQ(frameBuildingsPhrase(9)));
}

// The linking frames are linking cores themselves, so the page logic can work on them without
// knowing the widgets.
TLinkingCore *TFrameBuildings2::doorsLinks() { return DoorsLinkingFrame; }
TLinkingCore *TFrameBuildings2::personsLinks() { return PersLinkingFrame; }

TBuildingInput TFrameBuildings2::readInput() const {
  TBuildingInput input;
  input.name = fromQ(BuildingNameEd->text());
  input.name2 = fromQ(BuildingName2Ed->text());
  input.parentId = getComboSelectedObject(ParentHouseCombo, 0);
  TComboChoiceBox box(KeysystemCombo);
  // Entry 0 stands for no locking system and -1 for nothing chosen; both are read as 0. From index
  // 1 on, the id of the entry is taken.
  input.keysystem = KeysystemCombo->currentIndex() > 0 ? getComboSelectedId(&box, 1001) : 0;
  input.address = fromQ(BuildingAdrEd->text());
  input.remark = fromQ(BuildingRemMemo->toPlainText());
  return input;
}

void TFrameBuildings2::showInput(const TBuildingInput &input, const TListEntries &parents) {
  BuildingNameEd->setText(toQ(input.name));
  BuildingName2Ed->setText(toQ(input.name2));
  BuildingAdrEd->setText(toQ(input.address));
  BuildingRemMemo->setPlainText(toQ(input.remark));
  TComboChoiceBox ks(KeysystemCombo);
  // Mirrors readInput: keysystem 0 goes to entry 0, so a building without a locking system is read
  // back as 0 if nobody touches the combo. An empty combo is left alone.
  if (input.keysystem != 0)
    selectComboItemById(&ks, input.keysystem);
  else if (KeysystemCombo->count() > 0)
    KeysystemCombo->setCurrentIndex(0);
  setParentChoices(parents, input.parentId);
  // Has to follow the setText calls, which leave the cursor of a line edit at the end of its text.
  showFieldsFromStart(this);
}

void TFrameBuildings2::setParentChoices(const TListEntries &parents, int64_t selected) {
  TComboChoiceBox box(ParentHouseCombo);
  box.setItems(parents);
  selectComboObject(ParentHouseCombo, selected, false);
  // When the wanted parent left no entry current, the first one is taken, so a filled combo has a
  // choice for readInput to collect.
  if (ParentHouseCombo->currentIndex() < 0 && ParentHouseCombo->count() > 0) ParentHouseCombo->setCurrentIndex(0);
}

void TFrameBuildings2::setViewEditable(bool editing) {
  showCommandButtons(editing, currentId_ != 0, false);
  // Comes after showCommandButtons, which decides the buttons that the row has to place.
  layoutButtonRow();
  for (QLineEdit *edit : {BuildingNameEd, BuildingName2Ed, BuildingAdrEd}) setControlEditable(edit, editing);
  for (QComboBox *combo : {ParentHouseCombo, KeysystemCombo}) setControlEditable(combo, editing);
  setControlEditable(BuildingRemMemo, editing);
  // Both link panes get false even while the page is being edited, unlike on the cylinder page,
  // which passes its editing state on.
  DoorsLinkingFrame->showLinkedList(false);
  PersLinkingFrame->showLinkedList(false);
}

void TFrameBuildings2::focusName() { focusIfShowing(BuildingNameEd); }

bool TFrameBuildings2::askOnlyThisHouse(TOnlyThisHouseState &state) { return askOnlyThisHouseDialog(this, state); }

void TFrameBuildings2::ListPopupPopup() {
  TFrameMother::ListPopupPopup();
  // The mark is looked up anew at each opening, and not at all for id 0. setChecked emits toggled
  // but not triggered, so refreshing the tick does not call markBuildingForExport.
  MarkHouseForExportMenu->setChecked(currentId_ != 0 && isBuildingMarked(currentId_));
  // The pages the restriction acts on may come later.
  const bool targets = restrictionTargetsAvailable();
  // The entry needs both a target page and a shown building. The tooltip explains the first case;
  // with targets present but no building, the entry is greyed without a hint.
  ViewOnlyThisHouse1->setEnabled(targets && currentId_ != 0);
  ViewOnlyThisHouse1->setToolTip(targets ? QString() : toQ(comesLaterHint()));
}

// The page belongs to its Qt parent; with a null owner the caller has to delete it.
QWidget *createFrameBuildings2(QWidget *owner) { return new TFrameBuildings2(owner); }
