/*
 * Builds the settings pages in code, copies the model's values into the controls and hands them
 * back to the model for saving. A dialog run goes through fillTermCombos, loadSettings, the modal
 * window and saveSettings, in that order. Some check boxes pass their state to the model on the
 * click itself, while text fields and combos wait until takeFromControls collects them. The flag
 * loading_ and blocked signals keep the filling of the controls from being taken for user input.
 * The page shown and the state of most buttons are read from the model after it has handled an
 * event.
 */
#include "shell/ui/SettingsUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/LngUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

// Returns the widget it was given, with its own type, so that creating, naming and assigning fit
// in one expression.
template <class W>
W *named(W *widget, const char *name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit *numberEdit(const char *name) {
  auto *edit = named(new QLineEdit, name);
  edit->setMaximumWidth(60);
  return edit;
}

QLineEdit *readOnlyEdit(const char *name) {
  auto *edit = named(new QLineEdit, name);
  edit->setReadOnly(true);
  return edit;
}

// Refills a combo without its change signals, so the handlers connected in the constructor don't
// run for a half-filled list. In an editable combo setCurrentText also shows a text that isn't in
// the list; in a fixed one it would select nothing then.
void setComboTexts(QComboBox *combo, const std::vector<std::string> &texts, const std::string &current) {
  QSignalBlocker block(combo);
  combo->clear();
  for (const std::string &text : texts) combo->addItem(toQ(text));
  combo->setCurrentText(toQ(current));
}

void setChecked(QCheckBox *box, bool on) {
  QSignalBlocker block(box);
  box->setChecked(on);
}

// The tool tip of a button whose window comes with a later version.
std::string laterWindowHint() {
  return translateText("Dieses Fenster ist noch nicht verfügbar; es kommt mit einer späteren Version.", lngGerman)
      .text;
}

// The tip depends on windowExists alone. A button that is disabled because the user lacks the
// right (true, false) therefore gets an empty tip, and one without a window (false, true) gets the
// explanation.
void enableOrExplain(QPushButton *button, bool windowExists, bool allowed) {
  button->setEnabled(windowExists && allowed);
  button->setToolTip(windowExists ? QString() : toQ(laterWindowHint()));
}

}  // namespace

// Creates the controls and connections but shows no values yet; that is the work of loadSettings.
// The German captions are the texts the translation at the end starts from.
TSettingsFrame::TSettingsFrame(QWidget *owner) : TContentFrame(owner) {
  setObjectName("SettingsFrame");
  auto *outer = new QVBoxLayout(this);
  auto *body = new QHBoxLayout;
  outer->addLayout(body, 1);

  ListBox = named(new QListWidget(this), "ListBox");
  ListBox->setFixedWidth(121);
  // A font change on the list arrives in eventFilter, which then fits the width again.
  ListBox->installEventFilter(this);
  body->addWidget(ListBox);
  PageControl = named(new QTabWidget(this), "PageControl");
  body->addWidget(PageControl, 1);

  // General details.
  GeneralSheet1 = named(new QWidget, "GeneralSheet1");
  auto *general = new QVBoxLayout(GeneralSheet1);
  auto *startRow = new QHBoxLayout;
  Label7 = named(new QLabel("Aktiver Karteireiter nach Login:"), "Label7");
  StartTabCombo = named(new QComboBox, "StartTabCombo");
  startRow->addWidget(Label7);
  startRow->addWidget(StartTabCombo, 1);
  general->addLayout(startRow);
  GroupBox5 = named(new QGroupBox(" Schlüsselbesitzer-Benennung "), "GroupBox5");
  auto *terms = new QHBoxLayout(GroupBox5);
  PersonsTermCombo = named(new QComboBox, "PersonsTermCombo");
  PersonsDeptTermCombo = named(new QComboBox, "PersonsDeptTermCombo");
  // Both term fields take free text besides the listed terms, so their current text counts and not
  // their index.
  PersonsTermCombo->setEditable(true);
  PersonsDeptTermCombo->setEditable(true);
  PersonsTermTakeBtn = named(new QPushButton("Ok"), "PersonsTermTakeBtn");
  terms->addWidget(PersonsTermCombo, 1);
  terms->addWidget(PersonsDeptTermCombo, 1);
  terms->addWidget(PersonsTermTakeBtn);
  general->addWidget(GroupBox5);
  MinStoreKeysCheck =
      named(new QCheckBox("bei Schlüsseln jeweils einen Mindest-Bestand speichern und ggf. warnen"), "MinStoreKeysCheck");
  general->addWidget(MinStoreKeysCheck);
  GroupBox3 = named(new QGroupBox(" Passwort-Anforderungen "), "GroupBox3");
  auto *policy = new QGridLayout(GroupBox3);
  PwLenEd = numberEdit("PwLenEd");
  PwLowEd = numberEdit("PwLowEd");
  PwCapEd = numberEdit("PwCapEd");
  PwDigEd = numberEdit("PwDigEd");
  PwSpcEd = numberEdit("PwSpcEd");
  // The order here is the order of the rows in the group box.
  const std::pair<const char *, QLineEdit *> rules[] = {{"min. Länge:", PwLenEd},
                                                        {"min. Kleinbuchstaben:", PwLowEd},
                                                        {"min. Großbuchstaben:", PwCapEd},
                                                        {"min. Ziffern:", PwDigEd},
                                                        {"min. Sonderzeichen:", PwSpcEd}};
  int row = 0;
  // The row is raised in the second call only, so a caption and its field share a row: the first
  // pair lands in row 0, the fifth in row 4.
  for (const auto &[caption, edit] : rules) {
    policy->addWidget(new QLabel(caption), row, 0);
    policy->addWidget(edit, row++, 1);
  }
  general->addWidget(GroupBox3);
  auto *buttons = new QHBoxLayout;
  MandantBtn = named(new QPushButton("Angaben zum Mandanten ..."), "MandantBtn");
  KeySystemsBtn = named(new QPushButton("Schließanlagen ..."), "KeySystemsBtn");
  buttons->addWidget(MandantBtn);
  buttons->addWidget(KeySystemsBtn);
  buttons->addStretch(1);
  general->addLayout(buttons);
  general->addStretch(1);
  PageControl->addTab(GeneralSheet1, "Grundlegende Angaben");

  // Files.
  FilesSheet2 = named(new QWidget, "FilesSheet2");
  auto *filesOuter = new QVBoxLayout(FilesSheet2);
  auto *folders = named(new QGroupBox(" Verzeichnisse "), "GroupBox1");
  auto *files = new QGridLayout(folders);
  // The folder fields are for display. They are not read back when saving; the data folder is
  // changed through its own button.
  DataDirEd = readOnlyEdit("DataDirEd");
  DocDirEd = readOnlyEdit("DocDirEd");
  TempDirEd = readOnlyEdit("TempDirEd");
  DataDirOpenBtn = named(new QPushButton("Öffnen"), "DataDirOpenBtn");
  DataDirEditBtn = named(new QPushButton("Auswählen ..."), "DataDirEditBtn");
  PdfDirOpenBtn = named(new QPushButton("Öffnen"), "PdfDirOpenBtn");
  TempDirOpenBtn = named(new QPushButton("Öffnen"), "TempDirOpenBtn");
  files->addWidget(new QLabel("Daten-Ordner:"), 0, 0);
  files->addWidget(DataDirEd, 0, 1);
  files->addWidget(DataDirOpenBtn, 0, 2);
  files->addWidget(DataDirEditBtn, 0, 3);
  files->addWidget(new QLabel("PDF-Basisordner:"), 1, 0);
  files->addWidget(DocDirEd, 1, 1);
  files->addWidget(PdfDirOpenBtn, 1, 2);
  files->addWidget(new QLabel("Temporär-Ordner:"), 2, 0);
  files->addWidget(TempDirEd, 2, 1);
  files->addWidget(TempDirOpenBtn, 2, 2);
  files->setColumnStretch(1, 1);
  filesOuter->addWidget(folders);
  filesOuter->addStretch(1);
  PageControl->addTab(FilesSheet2, "Dateien");

  // Other options.
  ExtrasSheet3 = named(new QWidget, "ExtrasSheet3");
  auto *extras = new QVBoxLayout(ExtrasSheet3);
  SigPadCheck = named(new QCheckBox("Unterschriften-Pad verwenden (falls installiert)"), "SigPadCheck");
  KeyCutCheck = named(new QCheckBox("Schlüssel-Einschnitte und Zylinder-Bestiftung erfassen"), "KeyCutCheck");
  WebLinksCheck = named(new QCheckBox("Internet-Links in den Menüs erlauben"), "WebLinksCheck");
  RandomUsernameCheck = named(new QCheckBox("Sonderbehandlung Datensatzzugriff:"), "RandomUsernameCheck");
  Label1 = named(new QLabel("Uneindeutige Reservierung verwenden (nicht empfohlen)"), "Label1");
  SaveWithoutBakCheck = named(new QCheckBox("Speicherung ohne .bak-Datei"), "SaveWithoutBakCheck");
  Label3 = named(new QLabel("autoLogin-Parameter:"), "Label3");
  autoLoginEd = readOnlyEdit("autoLoginEd");
  extras->addWidget(SigPadCheck);
  extras->addWidget(KeyCutCheck);
  extras->addWidget(WebLinksCheck);
  auto *random = new QHBoxLayout;
  random->addWidget(RandomUsernameCheck);
  random->addWidget(Label1, 1);
  extras->addLayout(random);
  extras->addWidget(SaveWithoutBakCheck);
  extras->addWidget(Label3);
  extras->addWidget(autoLoginEd);
  extras->addStretch(1);
  PageControl->addTab(ExtrasSheet3, "Sonstiges");

  // Print templates.
  TemplatesSheet4 = named(new QWidget, "TemplatesSheet4");
  auto *templates = new QGridLayout(TemplatesSheet4);
  // One row for each template family. The index i ties together the family, its button, its combo
  // and its choice box, and it is captured by value so that a button keeps its own number after
  // the loop has moved on.
  for (int i = 0; i < 7; ++i) {
    const TTemplateFamily &family = kTemplateFamilies[i];
    templateButtons[size_t(i)] = named(new QPushButton(family.caption), family.button);
    templateCombos[size_t(i)] = named(new QComboBox, family.combo);
    templateChoices_[size_t(i)].combo = templateCombos[size_t(i)];
    templates->addWidget(templateButtons[size_t(i)], i, 0);
    templates->addWidget(templateCombos[size_t(i)], i, 1);
    connect(templateButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { TemplateBtnClick(i); });
  }
  templates->setColumnStretch(1, 1);
  // The rows 0 to 6 hold the families; the empty row 7 takes the spare height and keeps them
  // together at the top.
  templates->setRowStretch(7, 1);
  PageControl->addTab(TemplatesSheet4, "Druckvorlagen");
  // The pages are chosen through ListBox, so the tabs themselves stay out of sight.
  PageControl->tabBar()->hide();

  FootPanel = named(new QWidget(this), "FootPanel");
  auto *foot = new QHBoxLayout(FootPanel);
  foot->addStretch(1);
  SettingsHidePanelBtn = named(new QPushButton("Schließen", FootPanel), "SettingsHidePanelBtn");
  foot->addWidget(SettingsHidePanelBtn);
  outer->addWidget(FootPanel);

  // currentRowChanged also comes when the row is changed by keyboard, so the page follows the
  // arrow keys as well as the mouse.
  connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
  connect(PersonsTermCombo, &QComboBox::currentTextChanged, this, [this] { PersonsTermComboChange(); });
  connect(PersonsDeptTermCombo, &QComboBox::currentTextChanged, this, [this] { PersonsTermComboChange(); });
  connect(PersonsTermTakeBtn, &QPushButton::clicked, this, [this] { PersonsTermTakeBtnClick(); });
  connect(KeySystemsBtn, &QPushButton::clicked, this, [this] { KeySystemsBtnClick(); });
  connect(MandantBtn, &QPushButton::clicked, this, [this] { MandantBtnClick(); });
  connect(DataDirOpenBtn, &QPushButton::clicked, this, [this] { DataDirOpenBtnClick(); });
  connect(DataDirEditBtn, &QPushButton::clicked, this, [this] { DataDirEditBtnClick(); });
  connect(PdfDirOpenBtn, &QPushButton::clicked, this, [this] { PdfDirOpenBtnClick(); });
  connect(TempDirOpenBtn, &QPushButton::clicked, this, [this] { TempDirOpenBtnClick(); });
  // These boxes use clicked and not toggled: setChecked from showModel emits no clicked, so
  // loading a value doesn't send it back to the model as a change.
  connect(SigPadCheck, &QCheckBox::clicked, this, [this] { SigPadCheckClick(); });
  connect(WebLinksCheck, &QCheckBox::clicked, this, [this] { WebLinksCheckClick(); });
  connect(RandomUsernameCheck, &QCheckBox::clicked, this, [this] { RandomUsernameCheckClick(); });
  connect(SaveWithoutBakCheck, &QCheckBox::clicked, this, [this] { SaveWithoutBakCheckClick(); });
  connect(SettingsHidePanelBtn, &QPushButton::clicked, this, [this] { SettingsHidePanelBtnClick(); });
  resize(640, 430);
  // Comes last, when the captions of the whole frame are in place.
  translateForm(this);
}

// Counterpart of translateForm in the constructor. It runs while the child widgets still exist,
// because QWidget deletes them after this body.
TSettingsFrame::~TSettingsFrame() { removeFormTranslator(this); }

// Measures the page names in the list's current font, so it has to run again after the names or
// the font have changed.
void TSettingsFrame::fitPageList() {
  const QFontMetrics metrics(ListBox->font());
  int widest = 0;
  for (int i = 0; i < ListBox->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(ListBox->item(i)->text()));
  // The item's own margins on both sides and the list's frame.
  const int margin = 2 * ListBox->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListBox) + 8;
  // With a widest name of 140, a style margin of 3 and a frame of 1 the width is 140 + 14 + 2 =
  // 156. A widest name of 90 would give 106, and the list stays at 121.
  ListBox->setFixedWidth(std::max(121, widest + margin + 2 * ListBox->frameWidth()));
}

bool TSettingsFrame::eventFilter(QObject *watched, QEvent *event) {
  // A zoom step or a language changes the names' widths.
  if (watched == ListBox && event->type() == QEvent::FontChange) fitPageList();
  // The event goes on to the base class in either case, so the list still handles its own font
  // change.
  return TContentFrame::eventFilter(watched, event);
}

// Refills both term lists and keeps the chosen entries by index. An index of -1 leaves the field
// empty.
void TSettingsFrame::fillTermCombos() {
  // Setting the indexes below can emit currentTextChanged, which runs PersonsTermComboChange and
  // may switch the button. Its state is therefore kept here and put back at the end.
  const bool takeEnabled = PersonsTermTakeBtn->isEnabled();
  model.fillTermCombos();
  // The indexes must be read before setComboTexts, which clears the combos.
  const int persons = PersonsTermCombo->currentIndex(), departments = PersonsDeptTermCombo->currentIndex();
  setComboTexts(PersonsTermCombo, model.personsTerms, std::string());
  setComboTexts(PersonsDeptTermCombo, model.departmentTerms, std::string());
  PersonsTermCombo->setCurrentIndex(persons);
  PersonsDeptTermCombo->setCurrentIndex(departments);
  PersonsTermTakeBtn->setEnabled(takeEnabled);
}

// The template combos are filled separately, because their entries are not among the values
// showModel copies.
void TSettingsFrame::loadSettings(bool showTemplates) {
  model.loadSettings(showTemplates);
  showModel();
  fillTemplateCombos();
}

// Copies the model's values to the controls, the reverse of takeFromControls. A new setting needs
// a line in both, unless its click handler passes the value on.
void TSettingsFrame::showModel() {
  // While this is set PersonsTermComboChange returns at once, so showing a stored term doesn't
  // count as an edit.
  loading_ = true;
  {
    // Clearing the list and setting the row would emit currentRowChanged and send the model a page
    // change in the middle of the refill.
    QSignalBlocker block(ListBox);
    ListBox->clear();
    for (const TListEntry &entry : model.pageList) ListBox->addItem(toQ(entry.text));
    ListBox->setCurrentRow(model.page);
    fitPageList();
  }
  // The blocked list reported nothing, so the page is switched by hand, once. With an empty list
  // there is no current row and the call does nothing.
  ListBoxClick();
  setComboTexts(PersonsTermCombo, model.personsTerms, model.personsTerm);
  setComboTexts(PersonsDeptTermCombo, model.departmentTerms, model.departmentTerm);
  {
    // The entries carry their id as item data. The start page is selected by that id and read back
    // by it in takeFromControls, so the order of the entries doesn't matter.
    QSignalBlocker block(StartTabCombo);
    StartTabCombo->clear();
    for (const TListEntry &entry : model.startTabChoices)
      StartTabCombo->addItem(toQ(entry.text), QVariant::fromValue<qlonglong>(entry.id));
    selectComboObject(StartTabCombo, model.startClass, false);
  }
  setChecked(MinStoreKeysCheck, model.minStoreKeys);
  PwLenEd->setText(toQ(model.pwLen));
  PwLowEd->setText(toQ(model.pwLow));
  PwCapEd->setText(toQ(model.pwCap));
  PwDigEd->setText(toQ(model.pwDig));
  PwSpcEd->setText(toQ(model.pwSpc));
  DataDirEd->setText(toQ(model.dataDir));
  DocDirEd->setText(toQ(model.docDir));
  TempDirEd->setText(toQ(model.tempDir));
  setChecked(SigPadCheck, model.sigPad);
  setChecked(KeyCutCheck, model.keyCut);
  setChecked(WebLinksCheck, model.webLinks);
  setChecked(RandomUsernameCheck, model.randomUsername);
  setChecked(SaveWithoutBakCheck, model.saveWithoutBak);
  autoLoginEd->setText(toQ(model.autoLogin));
  // setText leaves the cursor at the end, which would show the tail of a long path; position 0
  // brings its beginning into view.
  for (QLineEdit *edit : {DataDirEd, DocDirEd, TempDirEd, autoLoginEd}) edit->setCursorPosition(0);
  applyPermissions();
  loading_ = false;
}

// The right to change governs the input fields, while the page list and the data folder button
// have flags of their own. The buttons that open a folder are left alone, so they work without
// that right.
void TSettingsFrame::applyPermissions() {
  const bool change = model.mayChange;
  ListBox->setEnabled(model.pageListEnabled);
  for (QWidget *control : std::initializer_list<QWidget *>{
           StartTabCombo, PersonsTermCombo, PersonsDeptTermCombo, MinStoreKeysCheck, PwLenEd, PwLowEd, PwCapEd,
           PwDigEd, PwSpcEd, SigPadCheck, KeyCutCheck, WebLinksCheck, RandomUsernameCheck, SaveWithoutBakCheck})
    control->setEnabled(change);
  // Needs both the right and a term the model considers ready to be taken over.
  PersonsTermTakeBtn->setEnabled(change && model.termTakeEnabled);
  DataDirEditBtn->setEnabled(model.dataDirEditEnabled);
  // The entries of settingsWindows convert to true when a function has been put in, so the buttons
  // come alive as soon as a window is registered.
  enableOrExplain(KeySystemsBtn, bool(settingsWindows.editKeySystems), change);
  enableOrExplain(MandantBtn, bool(settingsWindows.showTenantInfoWindow), change);
  // Template buttons depend on the window alone and not on the right to change settings.
  for (QPushButton *button : templateButtons) enableOrExplain(button, bool(settingsWindows.editTemplate), true);
}

// Runs on loading and again after the template window, so the lists follow what was changed there.
void TSettingsFrame::fillTemplateCombos() {
  for (int i = 0; i < 7; ++i)
    fillPrintTemplateCombo(&templateChoices_[size_t(i)], kTemplateFamilies[i].datasetKind,
                           kTemplateFamilies[i].templateType, 0);
}

// Reads back just the controls without a direct path to the model. SigPadCheck, WebLinksCheck,
// RandomUsernameCheck and SaveWithoutBakCheck are missing here because their click handlers have
// already passed their state on. The number fields are handed over as text, unchecked.
void TSettingsFrame::takeFromControls() {
  model.startClass = int32_t(getComboSelectedObject(StartTabCombo, 0));
  model.personsTerm = fromQ(PersonsTermCombo->currentText());
  model.departmentTerm = fromQ(PersonsDeptTermCombo->currentText());
  model.minStoreKeys = MinStoreKeysCheck->isChecked();
  model.pwLen = fromQ(PwLenEd->text());
  model.pwLow = fromQ(PwLowEd->text());
  model.pwCap = fromQ(PwCapEd->text());
  model.pwDig = fromQ(PwDigEd->text());
  model.pwSpc = fromQ(PwSpcEd->text());
  model.keyCut = KeyCutCheck->isChecked();
}

// The controls are read first, since model.saveSettings can write just what the model holds. The
// result is the model's.
bool TSettingsFrame::saveSettings() {
  takeFromControls();
  return model.saveSettings();
}

// Passes the row to the model and then shows the page the model names, which lets the model decide
// on the page.
void TSettingsFrame::ListBoxClick() {
  const int row = ListBox->currentRow();
  // There is no current row when the list is empty.
  if (row < 0) return;
  model.ListBoxClick(row);
  // Leaves a single page visible: with model.page 2 the pages 0, 1 and 3 are hidden.
  for (int i = 0; i < PageControl->count(); ++i) PageControl->setTabVisible(i, i == model.page);
  PageControl->setCurrentIndex(model.page);
}

// The right to change isn't tested here, because applyPermissions disables both combos without it
// and the user can't type in them.
void TSettingsFrame::PersonsTermComboChange() {
  if (loading_) return;
  model.PersonsTermComboChange();
  PersonsTermTakeBtn->setEnabled(model.termTakeEnabled);
}

// The model works on its own copy of the terms, so the typed texts have to be taken over before it
// is called. The button then follows the model's new state.
void TSettingsFrame::PersonsTermTakeBtnClick() {
  takeFromControls();
  model.PersonsTermTakeBtnClick();
  PersonsTermTakeBtn->setEnabled(model.termTakeEnabled);
}

// Tests the function again, as a call to this method need not come from the enabled button.
void TSettingsFrame::KeySystemsBtnClick() {
  if (settingsWindows.editKeySystems) settingsWindows.editKeySystems();
}

void TSettingsFrame::MandantBtnClick() {
  if (settingsWindows.showTenantInfoWindow) settingsWindows.showTenantInfoWindow();
}

void TSettingsFrame::DataDirOpenBtnClick() { model.DataDirOpenBtnClick(); }

// Saves first, so that what was entered on the pages is written before the model turns to the data
// folder. If the model reports true the window is closed with the same code as by the close
// button.
void TSettingsFrame::DataDirEditBtnClick() {
  saveSettings();
  if (model.DataDirEditBtnClick() && hostWindow) hostWindow->requestClose(11);
}

void TSettingsFrame::PdfDirOpenBtnClick() { model.PdfDirOpenBtnClick(); }

void TSettingsFrame::TempDirOpenBtnClick() { model.TempDirOpenBtnClick(); }

// Takes effect at once and doesn't wait for saveSettings. isVisible is also false while another
// page is in front, so a click triggered by code on a page out of view changes nothing. The three
// handlers below work the same way.
void TSettingsFrame::SigPadCheckClick() {
  if (SigPadCheck->isVisible()) model.SigPadCheckClick(SigPadCheck->isChecked());
}

void TSettingsFrame::WebLinksCheckClick() {
  if (WebLinksCheck->isVisible()) model.WebLinksCheckClick(WebLinksCheck->isChecked());
}

void TSettingsFrame::RandomUsernameCheckClick() {
  if (RandomUsernameCheck->isVisible()) model.RandomUsernameCheckClick(RandomUsernameCheck->isChecked());
}

void TSettingsFrame::SaveWithoutBakCheckClick() {
  if (SaveWithoutBakCheck->isVisible()) model.SaveWithoutBakCheckClick(SaveWithoutBakCheck->isChecked());
}

// Opens the template window with example data and hides the settings window for that time.
void TSettingsFrame::TemplateBtnClick(int32_t index) {
  // Valid indexes are 0 to 6, the positions in kTemplateFamilies.
  if (index < 0 || index >= 7 || !settingsWindows.editTemplate) return;
  const TTemplateFamily &family = kTemplateFamilies[index];
  const int64_t person = examplePersonWithKeys(currentRecordIdOfClass(5), true);
  int64_t record = currentRecordIdOfClass(uint8_t(family.datasetKind));
  // Without a current record of the family's kind the first active one serves as the example.
  // Without a database the id stays 0.
  if (record == 0 && DB) record = DB->firstActiveIdOfClass(uint8_t(family.datasetKind));
  // Must be read before fillTemplateCombos below builds the list anew.
  const int64_t templateId = getComboSelectedId(&templateChoices_[size_t(index)], 0);
  if (hostWindow) hostWindow->hide();
  settingsWindows.editTemplate(family, templateId, person, record);
  if (hostWindow) hostWindow->show();
  fillTemplateCombos();
}

// Just asks the window to close. Saving follows in showSettingsDialog once showModal has returned.
void TSettingsFrame::SettingsHidePanelBtnClick() {
  if (hostWindow) hostWindow->requestClose(11);
}

void showSettingsDialog(TContentForm *form, bool showTemplates) {
  auto *frame = new TSettingsFrame;
  // Comes before loadSettings, whose showModel puts the term lists into the combos together with
  // the stored terms.
  frame->fillTermCombos();
  frame->loadSettings(showTemplates);
  // Without a login or a form no window is opened, and the run goes on with saving and deleting
  // the frame.
  if (loggedIn && form) {
    if (TWindowFrame *window = frame->openInWindowFrame(form, 2, false)) {
      // The frame brings its own foot panel with the close button, so the one of the window would
      // be a second.
      window->FootPanel->hide();
      // The title is already translated, hence lngFixed.
      window->setTitle(translateText("Einstellungen", lngGerman).text, lngFixed);
      // The order matters: zooming changes the sizes, fitting needs the zoomed sizes, and centring
      // needs the final size of the window.
      zoomFormOrFrame(window, 1);
      window->fitToContent();
      window->centerInParent();
      // The pointer turns null if the window is deleted during the modal loop; the delete below
      // then does nothing.
      QPointer<TWindowFrame> guard(window);
      window->showModal(frame->ListBox);
      delete guard.data();
    }
  }
  // Reads the values from the controls, so the frame has to outlive its window and is deleted
  // last.
  frame->saveSettings();
  delete frame;
}
