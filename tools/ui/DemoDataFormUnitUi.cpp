/*
 * Creates demo records of a chosen class from a tool window that stays open beside the main
 * window. showDemoDataWindow makes the form once and prepares it at each opening; ClassBoxClick
 * adapts the fields and brings the page of the class to the front. OkBtnClick packs the fields
 * into a TDemoDataInput and gives it to runDemoDataCreation together with the form itself, whose
 * beginCreation and endCreation lock and release the controls. Tabs shown for the window are noted
 * in tabsShown_ and hidden again in closeEvent.
 */
#include "tools/ui/DemoDataFormUnitUi.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/ZoomUnit.h"

namespace {
QPointer<TDemoDataForm> theForm;

QLabel *label(QWidget *parent, const char *name, const char *text) {
  auto *l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  return l;
}
}  // namespace

TDemoDataForm::TDemoDataForm(QWidget *parent) : QWidget(parent, Qt::Tool) {
  setObjectName("DemoDataForm");
  setWindowTitle("Datensätze erzeugen");
  setFont(designFontAtLeast("Verdana", 13));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  Label3 = label(this, "Label3", "Typ");
  ClassBox = new QComboBox(this);
  ClassBox->setObjectName("ClassBox");
  Label1 = label(this, "Label1", "gewünschte Anzahl");
  CntEd = new QLineEdit("100", this);
  CntEd->setObjectName("CntEd");
  Label2 = label(this, "Label2", "Nummerierung beginnt");
  FirstEd = new QLineEdit("1", this);
  FirstEd->setObjectName("FirstEd");
  Label7 = label(this, "Label7", "Bezeichnung");
  NameEd = new QLineEdit(this);
  NameEd->setObjectName("NameEd");
  Label6 = label(this, "Label6", "Bemerkung");
  RemEd = new QLineEdit(this);
  RemEd->setObjectName("RemEd");
  KSLabel = label(this, "KSLabel", "Schließanlage");
  KeysystemCombo = new QComboBox(this);
  KeysystemCombo->setObjectName("KeysystemCombo");
  HouseLabel = label(this, "HouseLabel", "Gebäude");
  HouseCombo = new QComboBox(this);
  HouseCombo->setObjectName("HouseCombo");
  for (QWidget *w : {static_cast<QWidget *>(HouseLabel), static_cast<QWidget *>(HouseCombo)})
    w->setToolTip(QString::fromUtf8("nur Türen am gewählten Gebäude zeigen"));
  int row = 0;
  for (auto [l, w] : std::initializer_list<std::pair<QLabel *, QWidget *>>{{Label3, ClassBox},
                                                                          {Label1, CntEd},
                                                                          {Label2, FirstEd},
                                                                          {Label7, NameEd},
                                                                          {Label6, RemEd},
                                                                          {KSLabel, KeysystemCombo},
                                                                          {HouseLabel, HouseCombo}}) {
    grid->addWidget(l, row, 0);
    grid->addWidget(w, row++, 1);
  }
  grid->setColumnMinimumWidth(1, 240);
  layout->addLayout(grid);
  RandomLinksCheck = new QCheckBox(QString::fromUtf8("per Zufall mit anderen Datensätzen verknüpfen"), this);
  RandomLinksCheck->setObjectName("RandomLinksCheck");
  layout->addWidget(RandomLinksCheck);
  auto *buttons = new QHBoxLayout();
  OkBtn = new QPushButton(QString::fromUtf8("Datensätze erzeugen"), this);
  OkBtn->setObjectName("OkBtn");
  EscBtn = new QPushButton(QString::fromUtf8("Schließen"), this);
  EscBtn->setObjectName("EscBtn");
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);
  layout->addLayout(buttons);
  // Ties the window to the size its contents need; the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  fillClassBox();
  // activated fires for a choice by the user, not for setCurrentIndex. So fillClassBox can refill
  // without side effects, while prepare has to call ClassBoxClick itself.
  connect(ClassBox, qOverload<int>(&QComboBox::activated), this, [this](int) { ClassBoxClick(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { EscBtnClick(); });
  translateForm(this);
}

TDemoDataForm::~TDemoDataForm() { removeFormTranslator(this); }

void TDemoDataForm::fillClassBox() {
  // The choice is kept by class number, not by position or caption, so it survives a change of the
  // captions. With nothing chosen or the class gone, the first entry is taken.
  const QVariant chosen = ClassBox->currentData();
  ClassBox->clear();
  for (const TDemoClassEntry &entry : demoClassEntries())
    ClassBox->addItem(toQ(demoClassCaption(entry)), int(entry.recordClass));
  const int index = chosen.isValid() ? ClassBox->findData(chosen) : -1;
  ClassBox->setCurrentIndex(index >= 0 ? index : 0);
}

void TDemoDataForm::ClassBoxClick() {
  const uint8_t recordClass = uint8_t(ClassBox->currentData().toInt());
  // Each class choice replaces the name field, including text the user has typed.
  NameEd->setText(toQ(className(recordClass, false).text));
  // The classes 4 and 6 use the locking system and 3 and 5 the building; for class 5 the building
  // combo is on and the system combo off. For other classes both are off.
  const bool systems = recordClass == 4 || recordClass == 6, houses = recordClass == 3 || recordClass == 5;
  KSLabel->setEnabled(systems);
  KeysystemCombo->setEnabled(systems);
  HouseLabel->setEnabled(houses);
  HouseCombo->setEnabled(houses);
  // The page of the class comes to the front, its tab shown while the
  // window is open even when the user hides it in the view.
  const int32_t tab = pageOfRecordClass(recordClass);
  // Noted only if the call reports true, so that closeEvent takes back no tab that this window did
  // not bring up.
  if (tab > 0 && showTabForAWhile(tab)) tabsShown_.push_back(tab);
}

void TDemoDataForm::OkBtnClick() {
  TDemoDataInput input;
  input.countText = CntEd->text().toStdString();
  input.firstText = FirstEd->text().toStdString();
  input.prefix = NameEd->text().toStdString();
  input.remark = RemEd->text().toStdString();
  input.recordClass = uint8_t(ClassBox->currentData().toInt());
  input.keysystem = KeysystemCombo->currentData().toLongLong();
  input.building = HouseCombo->currentData().toLongLong();
  input.randomLinks = RandomLinksCheck->isChecked();
  runDemoDataCreation(input, *this);
  // The count and first number are written back, so the fields show whatever the run left in the
  // input.
  CntEd->setText(toQ(input.countText));
  FirstEd->setText(toQ(input.firstText));
}

bool TDemoDataForm::checkNameText(const std::string &text, const std::string &fieldName) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::checkNameText(text, fieldName);
}

void TDemoDataForm::showCannotCreateDatabase() { ::showCannotCreateDatabase(); }

// disabled_ carries the list of locked controls over to endCreation, so the two calls must come as
// a pair; a missing endCreation would leave the main window disabled.
void TDemoDataForm::beginCreation() {
  if (appMainWindow) appMainWindow->setEnabled(false);
  disableEnabledControls(this, disabled_);
}

void TDemoDataForm::endCreation() {
  if (appMainWindow) appMainWindow->setEnabled(true);
  // The doors page comes to the front after every class, so it is no view of
  // the records just made (the class choice has shown their page already):
  // a doors tab the user has hidden stays hidden.
  showPage(tabDoors, false);
  refreshAllPages(false);
  reenableControls(this, disabled_, true);
}

void TDemoDataForm::closeEvent(QCloseEvent *event) {
  if (demoDataCloseNoticeDue()) {
    // Hidden first, so the message does not appear with the window still standing there.
    hide();
    uiHooks().showMessage(TMsgKind::Information, "", getPhraseByIDCR(27));
  }
  // prepare makes the background again when it finds the pointer empty.
  delete background_.data();
  // The view is the user's choice again: the tabs shown for the window go.
  for (auto tab = tabsShown_.rbegin(); tab != tabsShown_.rend(); ++tab) hideTabShownForAWhile(*tab);
  tabsShown_.clear();
  QWidget::closeEvent(event);
}

void TDemoDataForm::keyPressEvent(QKeyEvent *event) {
  // A plain QWidget does not close on Escape as a QDialog does, so it is handled here. Respecting
  // the button's state keeps the key without effect while the button is disabled.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && EscBtn->isEnabled()) {
    EscBtnClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TDemoDataForm::prepare(bool fromSettings) {
  // The gradient behind the controls: RGB (252, 249, 232) down to (226, 218, 186).
  if (!background_) background_ = createGradientImage(this, 100, gradientTop, gradientBottom);

  // The locking systems without "-" when there are others; the choice kept.
  if (globalKeysystemList().size() <= 1) refillKeysystemCombos();
  TListEntries systems = globalKeysystemList();
  // With entries "-", A and B the combo offers A and B; if "-" is alone it stays, so the combo is
  // not empty.
  if (systems.size() > 1) systems.erase(systems.begin());
  TComboChoiceBox systemBox(KeysystemCombo);
  fillComboKeepSelection(&systemBox, systems);
  // Index -1 means the earlier choice is no longer in the list.
  if (KeysystemCombo->currentIndex() < 0) KeysystemCombo->setCurrentIndex(0);

  TComboChoiceBox houses(HouseCombo);
  fillBuildingComboByKeysystem(&houses, 2147483646, 0);
  if (HouseCombo->currentIndex() < 1) HouseCombo->setCurrentIndex(0);

  // The class follows the page the user is on, so the window opens with the matching kind of
  // record.
  ClassBox->setCurrentIndex(demoClassIndexOf(activePageRecordClass()));
  ClassBoxClick();
  // Random links are offered, and ticked at once, only when the window is opened from the
  // settings.
  RandomLinksCheck->setEnabled(fromSettings);
  RandomLinksCheck->setChecked(fromSettings);
}

void showDemoDataWindow(bool fromSettings) {
  if (!theForm) {
    theForm = new TDemoDataForm(appMainWindow.data());
    // Done once when the form is made, not at each showing.
    zoomFormOrFrame(theForm, 1);
  }
  TDemoDataForm *form = theForm;
  // An open window is just brought forward; prepare would overwrite the name and class the user is
  // working with.
  if (form->isVisible()) {
    form->raise();
    form->activateWindow();
    return;
  }
  form->prepare(fromSettings);
  // The size must be final before centring: with the main window's centre at (800, 450) and a form
  // of 400 by 300, the corner goes to (600, 300).
  form->adjustSize();
  if (appMainWindow) {
    const QRect main = appMainWindow->geometry();
    form->move(main.center() - QPoint(form->width() / 2, form->height() / 2));
  }
  form->show();
  form->raise();
  // A tool window is not made active by showing it: the person works on in
  // it by keyboard, starting at its first field.
  form->ClassBox->setFocus(Qt::ActiveWindowFocusReason);
  form->activateWindow();
}

void retranslateDemoDataWindow() {
  if (!theForm) return;
  // The class captions depend on the language, so the list is rebuilt. The name field keeps its
  // text, and a hidden window gets its new size at the next showing.
  theForm->fillClassBox();
  if (theForm->isVisible()) theForm->adjustSize();
}

void hideDemoDataWindow() {
  // Hiding sends no close event, so the noted tabs and the background stay until the window is
  // really closed.
  if (theForm) theForm->hide();
}

// Null until showDemoDataWindow has made the form; callers have to check.
TDemoDataForm *demoDataForm() { return theForm; }
