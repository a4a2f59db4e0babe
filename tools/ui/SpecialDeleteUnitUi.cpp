/*
 * Builds one reusable dialog of bulk-operation buttons and turns each click into a call of a
 * routine that does the work elsewhere. A handler typically collects its inputs first and returns
 * before anything has changed when one is missing, then passes the call as a lambda to
 * runDisabled, which runs it and may bring the matching record page to the front. Record classes
 * travel as plain numbers, and 0 stands for no choice in the pickers and for no page in
 * runDisabled. showSpecialFunctions is the way in: it refreshes the data, picks the tab and blocks
 * in exec() until the dialog ends.
 */
#include "tools/ui/SpecialDeleteUnitUi.h"

#include <QHBoxLayout>
#include <functional>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/BulkRunUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/ui/KsSelFormUnit.h"
#include "tools/ui/CabinetToolFormUnitUi.h"
#include "tools/ui/KsToolFormUnitUi.h"

namespace {

// Becomes null by itself when the dialog is destroyed, for example together with its parent
// window, so specialDeleteForm() then builds a new one instead of returning a dangling pointer.
QPointer<TSpecialDeleteForm> theForm;

// Reads the caption the button shows at the moment, so a picker given this text carries the same
// wording as the button just clicked, translation included.
std::string text(QPushButton *button) { return button->text().toStdString(); }

// The page becomes the button's parent and owns it; the returned pointer is only kept for the
// form's fields. Captions and hints are UTF-8 literals, hence fromUtf8 for the umlauts. Without a
// hint no tooltip is set.
QPushButton *addButton(QWidget *page, QVBoxLayout *layout, const char *name, const char *caption,
                       const char *hint = nullptr) {
  auto *b = new QPushButton(QString::fromUtf8(caption), page);
  b->setObjectName(name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  layout->addWidget(b);
  return b;
}

// The run of a routine with the window's controls disabled, then the page
// of the class shown.
void runDisabled(QWidget *form, uint8_t pageClass, const std::function<void()> &run) {
  // The run has to be complete when this returns: callers capture locals by reference, and one of
  // them reads its count straight afterwards.
  runWithControlsDisabled(form, run);
  // The callers pass 3 for doors, 4 for keys, 5 for persons and 6 for cylinders. With 0 the
  // current page stays, as it does when pageOfRecordClass gives a negative index for the class.
  if (pageClass != 0) {
    const int32_t tab = pageOfRecordClass(pageClass);
    if (tab >= 0) showPage(tab, true);
  }
}

// The name comes back through the reference parameter; it starts empty, so a code for which
// nothing is filled in yields an empty name.
std::string systemName(int64_t code) {
  std::string name;
  keysystemNameByCode(name, code);
  return name;
}

}  // namespace

TSpecialDeleteForm::TSpecialDeleteForm(QWidget *parent) : QDialog(parent) {
  setObjectName("SpecialDeleteForm");
  setWindowTitle("Spezialfunktionen");
  auto *layout = new QVBoxLayout(this);
  InfoText = new QLabel(this);
  InfoText->setObjectName("InfoText");
  InfoText->setWordWrap(true);
  layout->addWidget(InfoText);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // The window grows to show every tab whole instead of scrolling the row.
  PageControl1->setUsesScrollButtons(false);
  layout->addWidget(PageControl1, 1);

  // The order of the addTab calls fixes the tab indexes: this page is 0 and the automation page is
  // 1. showSpecialFunctions relies on both numbers, so a page inserted before them would need a
  // change there too.
  auto *page1 = new QWidget(PageControl1);
  auto *l1 = new QVBoxLayout(page1);
  DeletePersonsWithoutKeysBtn = addButton(page1, l1, "DeletePersonsWithoutKeysBtn", "Personen ohne Schlüssel löschen");
  DeleteAllPersonsBtn = addButton(page1, l1, "DeleteAllPersonsBtn", "alle Personen löschen");
  DeleteAllKeysBtn = addButton(page1, l1, "DeleteAllKeysBtn", "alle Schlüssel löschen");
  DeleteAllKeyIssuancesBtn = addButton(page1, l1, "DeleteAllKeyIssuancesBtn", "alle Schlüsselübergaben löschen");
  DeleteAllDoorsBtn = addButton(page1, l1, "DeleteAllDoorsBtn", "alle Türen löschen");
  DeleteAllCylsBtn = addButton(page1, l1, "DeleteAllCylsBtn", "alle Zylinder löschen");
  l1->addStretch(1);
  PageControl1->addTab(page1, QString::fromUtf8("Massenlöschung"));

  auto *page2 = new QWidget(PageControl1);
  auto *l2 = new QVBoxLayout(page2);
  ChangeKsBtn = addButton(page2, l2, "ChangeKsBtn", "Schließanlagen-Zuordnungen ändern");
  ChangeCabBtn = addButton(page2, l2, "ChangeCabBtn", "Schlüsselschränke zuordnen");
  AssignDoorsBtn = addButton(page2, l2, "AssignDoorsBtn", "Türen zuordnen");
  NewKeysBtn = addButton(page2, l2, "NewKeysBtn", "Schlüssel erzeugen (wie vorhandene Zylinder)");
  NewCylsBtn = addButton(page2, l2, "NewCylsBtn", "Zylinder erzeugen (wie vorhandene Schlüssel)");
  ESCylBtn = addButton(page2, l2, "ESCylBtn", "Einzelschlüssel schließen Zylinder",
                       "gleichnamige Schlüssel und Zylinder verknüpfen");
  GSBtn = addButton(page2, l2, "GSBtn", "Verknüpfungen reparieren");
  MeldKeysBtn = addButton(page2, l2, "MeldKeysBtn", "Schlüssel gleicher Schließung vereinen");
  MeldCylsBtn = addButton(page2, l2, "MeldCylsBtn", "Zylinder gleicher Schließung vereinen");
  MeldKeysBtn2 = addButton(page2, l2, "MeldKeysBtn2", "Schlüssel mit ähnlichem Namen vereinen");
  l2->addStretch(1);
  PageControl1->addTab(page2, QString::fromUtf8("Automatisierung"));

  auto *page3 = new QWidget(PageControl1);
  auto *l3 = new QVBoxLayout(page3);
  auto *label = new QLabel(QString::fromUtf8("Zylinder erstellen ..."), page3);
  label->setObjectName("Label1");
  l3->addWidget(label);
  DoorsToCylsBtn = addButton(page3, l3, "DoorsToCylsBtn", "... für Türen ohne Zyl.-Angaben");
  ConvertCylsBtn = addButton(page3, l3, "ConvertCylsBtn", "... für Türen mit Zylinder-Angaben");
  ConvertKeysBtn = addButton(page3, l3, "ConvertKeysBtn", "Schlüssel schließen Zylinder",
                             "Schlüssel:Türen wandeln zu Schlüssel:Zylinder Schließungen");
  DelRedundantLinksBtn = addButton(page3, l3, "DelRedundantLinksBtn", "Redundante Schließungen entfernen");
  l3->addStretch(1);
  PageControl1->addTab(page3, QString::fromUtf8("Kompatibilität"));

  auto *foot = new QHBoxLayout();
  foot->addStretch(1);
  CloseBtn = new QPushButton(QString::fromUtf8("Schließen"), this);
  CloseBtn->setObjectName("CloseBtn");
  foot->addWidget(CloseBtn);
  layout->addLayout(foot);
  resize(388, 581);

  // Pairs each function button with its handler. A new button needs an entry here, or clicking it
  // does nothing. Connecting by member pointer lets ordinary methods act as slots, which is why
  // the class manages without Q_OBJECT.
  const std::pair<QPushButton *, void (TSpecialDeleteForm::*)()> handlers[] = {
      {DeletePersonsWithoutKeysBtn, &TSpecialDeleteForm::DeletePersonsWithoutKeysBtnClick},
      {DeleteAllPersonsBtn, &TSpecialDeleteForm::DeleteAllPersonsBtnClick},
      {DeleteAllKeysBtn, &TSpecialDeleteForm::DeleteAllKeysBtnClick},
      {DeleteAllKeyIssuancesBtn, &TSpecialDeleteForm::DeleteAllKeyIssuancesBtnClick},
      {DeleteAllDoorsBtn, &TSpecialDeleteForm::DeleteAllDoorsBtnClick},
      {DeleteAllCylsBtn, &TSpecialDeleteForm::DeleteAllCylsBtnClick},
      {ChangeKsBtn, &TSpecialDeleteForm::ChangeKsBtnClick},
      {ChangeCabBtn, &TSpecialDeleteForm::ChangeCabBtnClick},
      {AssignDoorsBtn, &TSpecialDeleteForm::AssignDoorsBtnClick},
      {NewKeysBtn, &TSpecialDeleteForm::NewKeysBtnClick},
      {NewCylsBtn, &TSpecialDeleteForm::NewCylsBtnClick},
      {ESCylBtn, &TSpecialDeleteForm::ESCylBtnClick},
      {GSBtn, &TSpecialDeleteForm::GSBtnClick},
      {MeldKeysBtn, &TSpecialDeleteForm::MeldKeysBtnClick},
      {MeldCylsBtn, &TSpecialDeleteForm::MeldCylsBtnClick},
      {MeldKeysBtn2, &TSpecialDeleteForm::MeldKeysBtn2Click},
      {DoorsToCylsBtn, &TSpecialDeleteForm::DoorsToCylsBtnClick},
      {ConvertCylsBtn, &TSpecialDeleteForm::ConvertCylsBtnClick},
      {ConvertKeysBtn, &TSpecialDeleteForm::ConvertKeysBtnClick},
      {DelRedundantLinksBtn, &TSpecialDeleteForm::DelRedundantLinksBtnClick},
  };
  for (const auto &[button, handler] : handlers) connect(button, &QPushButton::clicked, this, handler);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Comes after all widgets have been created and given their German texts, so the whole form is
  // there to be translated. The destructor takes the form out of the translator again.
  translateForm(this);
  // Follows resize(), so the zoom starts from the base size of 388 by 581.
  zoomFormOrFrame(this, 1);
}

TSpecialDeleteForm::~TSpecialDeleteForm() { removeFormTranslator(this); }

void TSpecialDeleteForm::DeletePersonsWithoutKeysBtnClick() {
  runDisabled(this, 5, [] { deletePersonsWithoutKeys(); });
}

void TSpecialDeleteForm::DeleteAllPersonsBtnClick() {
  if (bulkRunRefused(bfDeleteAllPersons)) return;
  // Passed on as the department argument of massDeactivate. Cancelling this box or the next one
  // leaves before any person is touched.
  std::string department;
  if (!inputTextDialog(getPhraseByIDCR(25), department, true)) return;
  // A preset the user can edit in the box; what stands there on confirming is what the run
  // receives.
  std::string remark = specialDeletePhrase(21);
  if (!inputTextDialog(specialDeletePhrase(22), remark, true)) return;
  const std::string plural = termHolders().text;
  runDisabled(this, 5, [&] { massDeactivate(plural, 5, 0, remark, department, 0); });
}

void TSpecialDeleteForm::DeleteAllKeysBtnClick() {
  if (bulkRunRefused(bfDeleteAllKeys)) return;
  const int64_t code = chooseKeySystem(text(DeleteAllKeysBtn));
  if (code == 0) return;
  const std::string name = systemName(code);
  // The system's name goes into both texts: for a system called A the remark is preset to the
  // phrase followed by " (A)", and the plural below ends in "/A".
  std::string remark = specialDeletePhrase(20) + " (" + name + ")";
  if (!inputTextDialog(specialDeletePhrase(22), remark, true)) return;
  const std::string plural = termKeys().text + "/" + name;
  runDisabled(this, 4, [&] { massDeactivate(plural, 4, code, remark, "", 0); });
}

void TSpecialDeleteForm::DeleteAllKeyIssuancesBtnClick() {
  if (bulkRunRefused(bfDeleteAllKeyIssuances)) return;
  const int64_t code = chooseKeySystem(text(DeleteAllKeyIssuancesBtn));
  if (code == 0) return;
  int32_t count = 0;
  // The count is written inside the run through the captured reference, so the message can only be
  // built afterwards. It appears for a count of 0 as well.
  runDisabled(this, 0, [&] { count = returnAllKeyIssuances(code, ""); });
  showInfoMsg(specialDeletePhraseArg(4, std::to_string(count)));
}

void TSpecialDeleteForm::DeleteAllDoorsBtnClick() {
  if (bulkRunRefused(bfDeleteAllDoors)) return;
  const int64_t building = chooseBuilding(text(DeleteAllDoorsBtn));
  if (building == 0) return;
  // Doors are narrowed by building, the last argument, so the key system code stays 0 here; keys
  // and cylinders do the reverse.
  runDisabled(this, 3, [&] { massDeactivate(termDoors().text, 3, 0, "", "", building); });
}

void TSpecialDeleteForm::DeleteAllCylsBtnClick() {
  if (bulkRunRefused(bfDeleteAllCylinders)) return;
  const int64_t code = chooseKeySystem(text(DeleteAllCylsBtn));
  if (code == 0) return;
  const std::string plural = termCylinders().text + "/" + systemName(code);
  runDisabled(this, 6, [&] { massDeactivate(plural, 6, code, "", "", 0); });
}

void TSpecialDeleteForm::ChangeKsBtnClick() {
  // Takes this window off the screen while the other tool is in use. The pages are refreshed only
  // if that tool returns true, but reject() follows in either case, so the user comes back to the
  // main window and not to this dialog.
  hide();
  if (changeKeysystemAssignments()) refreshAllPages(false);
  reject();
}

void TSpecialDeleteForm::ChangeCabBtnClick() {
  hide();
  if (assignKeysToCabinet()) refreshAllPages(false);
  reject();
}

void TSpecialDeleteForm::AssignDoorsBtnClick() {
  if (bulkRunRefused(bfMoveDoors)) return;
  // Stays 0 when the first question is answered with No; only Yes leads to a pick of the source
  // building. Any other answer ends the function.
  int64_t source = 0;
  const int answer = askYesNo(getPhraseByIDCR(172));
  if (answer == mrYes) {
    if (askOkCancel(getPhraseByIDCR(170)) != mrOk) return;
    source = selectBuilding();
    // A source pick without a result must stop here: going on with 0 would make the same call as
    // the answer No.
    if (source == 0) return;
  } else if (answer != mrNo) {
    return;
  }
  if (askOkCancel(getPhraseByIDCR(171)) != mrOk) return;
  const int64_t target = selectBuilding();
  if (target == 0) return;
  runDisabled(this, 0, [&] { moveDoorsToBuilding(source, target); });
  // Door descriptions are renewed after the move and before the pages are redrawn; in the opposite
  // order the pages could still show the old texts.
  if (DB) DB->refreshDescriptionsOfClass(3);
  refreshAllPages(false);
  reject();
}

void TSpecialDeleteForm::NewKeysBtnClick() {
  if (bulkRunRefused(bfNewKeys)) return;
  const int64_t code = chooseKeySystem(text(NewKeysBtn));
  if (code != 0) runDisabled(this, 0, [&] { createKeysFromCylinders(code); });
}

void TSpecialDeleteForm::NewCylsBtnClick() {
  if (bulkRunRefused(bfNewCylinders)) return;
  const int64_t code = chooseKeySystem(text(NewCylsBtn));
  if (code != 0) runDisabled(this, 0, [&] { createCylindersFromKeys(code); });
}

void TSpecialDeleteForm::ESCylBtnClick() { runDisabled(this, 0, [] { linkSingleKeysToCylinders(); }); }

void TSpecialDeleteForm::GSBtnClick() { runDisabled(this, 0, [] { repairLinks(); }); }

void TSpecialDeleteForm::MeldKeysBtnClick() {
  if (bulkRunRefused(bfMergeKeys)) return;
  const int64_t code = chooseKeySystem("");
  if (code != 0) runDisabled(this, 0, [&] { mergeKeysOfSameLocking(code); });
}

void TSpecialDeleteForm::MeldCylsBtnClick() {
  if (bulkRunRefused(bfMergeCylinders)) return;
  const int64_t code = chooseKeySystem("");
  if (code != 0) runDisabled(this, 0, [&] { mergeCylindersOfSameLocking(code); });
}

void TSpecialDeleteForm::MeldKeysBtn2Click() {
  if (bulkRunRefused(bfMergeSimilarKeys)) return;
  const int64_t code = chooseKeySystem("");
  if (code != 0) runDisabled(this, 0, [&] { mergeSimilarKeys(code); });
}

void TSpecialDeleteForm::DoorsToCylsBtnClick() {
  if (bulkRunRefused(bfCylindersForDoors)) return;
  const int choice = askWithCustomButtons(specialDeletePhrase(9), specialDeletePhrase(10), specialDeletePhrase(11), "",
                                          true);
  // Only buttons 1 and 2 start the run, any other result cancels. Button 1 passes false to
  // createCylindersForDoors, button 2 passes true.
  if (choice != 1 && choice != 2) return;
  runDisabled(this, 6, [&] { createCylindersForDoors(choice == 2); });
}

void TSpecialDeleteForm::ConvertCylsBtnClick() {
  runDisabled(this, 6, [] { createCylindersFromDoorFields(); });
}

void TSpecialDeleteForm::ConvertKeysBtnClick() { runDisabled(this, 4, [] { convertKeyDoorLinks(); }); }

void TSpecialDeleteForm::DelRedundantLinksBtnClick() {
  runDisabled(this, 0, [] {
    int32_t keyDoor = 0, groupCylinder = 0;
    removeRedundantLinks(keyDoor, groupCylinder);
  });
}

TSpecialDeleteForm *specialDeleteForm() {
  // Created on first use and kept after closing, so the tab chosen last is still selected at the
  // next opening.
  if (!theForm) theForm = new TSpecialDeleteForm(appMainWindow.data());
  return theForm;
}

void showSpecialFunctions(bool toFirstPage) {
  // Done before the window opens, so the pickers and runs started from it work on current data.
  reloadDBAndRefreshIfChanged();
  TSpecialDeleteForm *form = specialDeleteForm();
  // With toFirstPage the mass deletion tab is always selected. Without it only index 0 is moved,
  // to 1; a window last left on index 2 opens there again.
  if (toFirstPage) form->PageControl1->setCurrentIndex(0);
  else if (form->PageControl1->currentIndex() == 0) form->PageControl1->setCurrentIndex(1);
  // Set at each opening and not in the constructor, since the form outlives a single showing and
  // the phrase is fetched anew.
  form->InfoText->setText(QString::fromStdString(specialDeletePhrase(12)));
  form->exec();
}
