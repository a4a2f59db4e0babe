/*
 * Shows the table import and passes the person's choices to a TTableImport, which owns the grid,
 * the column lists, the options and the import itself. Handlers change that object; it answers
 * through onChanged, and showState() then redraws the controls from it. The flag showing_ breaks
 * the circle, because filling the controls fires some of the same signals. showTableImport
 * prepares the object, shows the window modally and cleans up afterwards. The code also holds the
 * file dialog shared with the plan import and connects the exchange windows to the hooks through
 * which the rest of the program opens and closes them.
 */
#include "exchange/ui/ImportUnitUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "exchange/BookingUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportUnit.h"
#include "exchange/ui/BookingUnitUi.h"
#include "exchange/ui/ConcatCellsUnitUi.h"
#include "exchange/ui/DBExportUnitUi.h"
#include "exchange/ui/ImportKwd2015UnitUi.h"
#include "exchange/ui/ImportPlanDefUnitUi.h"
#include "exchange/ui/ImportPlanUnitUi.h"
#include "exchange/ui/ImportXmlUnitUi.h"
#include "exchange/ui/StringGridUnitUi.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/MenuHelpers.h"

// Becomes null when the window is destroyed, so ensureImportForm() makes a new one instead of
// using a dangling pointer.
QPointer<TImportForm> importForm;

namespace {

// Replaces the entries and the selection in one go, with each entry's id kept as its data. An
// index of -1 leaves nothing selected.
void fillCombo(QComboBox *combo, const std::vector<TImportChoice> &items, int32_t index) {
  // clear() and addItem() change the current index along the way; blocking keeps these
  // intermediate states from reaching a listener.
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto &item : items) combo->addItem(toQ(item.text), QVariant::fromValue<qlonglong>(item.id));
  combo->setCurrentIndex(index);
}

// Keeps the selected row by number, not by content: with row 2 selected, the entry that now stands
// in row 2 is selected afterwards. If the new list is too short, nothing is selected. As the
// signals are blocked, currentRowChanged does not fire, and showState() has to set the buttons
// that depend on the row itself.
void fillList(QListWidget *list, const std::vector<TImportColumn> &columns) {
  const int row = list->currentRow();
  const QSignalBlocker block(list);
  list->clear();
  for (const auto &column : columns) list->addItem(toQ(column.caption));
  if (row >= 0 && row < list->count()) list->setCurrentRow(row);
}

void setBold(QPushButton *button, bool bold) {
  QFont font = button->font();
  font.setBold(bold);
  button->setFont(font);
}

}  // namespace

// Translates a filter of the form "text|patterns|text|patterns" into Qt's form.
// "Tabelle|*.xls;*.csv" becomes "Tabelle (*.xls *.XLS *.csv *.CSV)", and several filters are
// joined with ";;".
QString qtNameFilters(const std::string &filter) {
  QStringList parts = toQ(filter).split('|');
  QStringList filters;
  // Takes the parts in pairs; a text at the end without patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString &pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      patterns << pattern.toLower();
      // Both spellings are listed for a match that tells upper from lower case. A pattern without
      // letters, such as "*.*", is the same in both and is listed once.
      if (pattern.toUpper() != pattern.toLower()) patterns << pattern.toUpper();
    }
    QString text = parts[i];
    // Qt takes the patterns from the parentheses, so parentheses in the text itself become square
    // brackets: "Profil (.ipo)" is shown as "Profil [.ipo]".
    text.replace('(', '[').replace(')', ']');
    filters << text + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

// One dialog for opening and saving, used by both import windows. An empty result means that the
// person cancelled, and callers have to test for it before they use the name.
std::string chooseFileName(QWidget *parent, bool save, const std::string &title, const std::string &filter,
                           const std::string &startPath, const std::string &defaultSuffix) {
  QFileDialog dialog(parent, toQ(title));
  dialog.setObjectName(save ? "saveDialog" : "openDialog");
  // Uses Qt's own dialog instead of the system's.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening accepts only a file that exists; saving accepts a new name as well.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(qtNameFilters(filter));
  // Qt adds this suffix to a typed name that has none.
  if (!defaultSuffix.empty()) dialog.setDefaultSuffix(toQ(defaultSuffix));
  if (save) addFilterExtensionOnSave(&dialog);
  presetFileDialogPath(&dialog, startPath);
  if (!executeFileDialog(&dialog) || dialog.selectedFiles().isEmpty()) return std::string();
  return fromQ(dialog.selectedFiles().first());
}

// Builds the controls, connects them and registers the two callbacks at the import object. The
// window keeps only a reference to that object, so it must outlive the window. Nothing is filled
// in here: showTableImport calls showState() for that before the window opens.
TImportForm::TImportForm(TTableImport &import, QWidget *parent) : QDialog(parent), import_(import) {
  setObjectName("ImportForm");
  setWindowTitle(QString::fromUtf8(" Tabelle importieren"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowModality(Qt::ApplicationModal);
  resize(980, 640);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  MainMenu = addDialogMenuBar(this, layout);
  QMenu *file = addNamedMenu(MainMenu, "File1", "Datei");
  LoadTable1 = addNamedMenuItem(file, "LoadTable1", "Tabelle laden ...");
  LoadProfile1 = addNamedMenuItem(file, "LoadProfile1", "Felder-Zuordnung laden ...");
  SaveProfile1 = addNamedMenuItem(file, "SaveProfile1", "Felder-Zuordnung speichern unter ...");
  file->addSeparator();
  CloseWindow1 = addNamedMenuItem(file, "CloseWindow1", "Fenster schließen");
  QMenu *options = addNamedMenu(MainMenu, "Options1", "Optionen");
  canCreateKeys1 = addNamedMenuOption(options, "canCreateKeys1", "Schlüssel erzeugen", true);
  canCreatePersons1 = addNamedMenuOption(options, "canCreatePersons1", "Personen erzeugen", true);
  canCreateDoors1 = addNamedMenuOption(options, "canCreateDoors1", "Türen erzeugen", true);
  canCreateCyls1 = addNamedMenuOption(options, "canCreateCyls1", "Zylinder erzeugen", true);
  canCreateHouses1 = addNamedMenuOption(options, "canCreateHouses1", "Gebäude erzeugen", true);
  canCreateKS1 = addNamedMenuOption(options, "canCreateKS1", "Schließanlagen erzeugen", false);
  options->addSeparator();
  RemoveUnlistedPersons1 = addNamedMenuOption(
      options, "RemoveUnlistedPersons1", "gespeicherte Personen löschen, falls nicht in Import-Liste enthalten", false);
  FictitiousDate2000 =
      addNamedMenuOption(options, "FictitiousDate2000", "bei Bedarf als Übergabe-Datum den 01.01.2020 nehmen", false);
  overwriteDoors1 = addNamedMenuOption(options, "overwriteDoors1",
                                 "vorhandene Türen überschreiben, die keinem Gebäude zugeordnet sind", false);
  QMenu *extras = addNamedMenu(MainMenu, "Extras1", "Extras");
  ConcatCells1 = addNamedMenuItem(extras, "ConcatCells1", "Tabellenzellen verbinden ...");
  BigKey1 = addNamedMenuItem(extras, "BigKey1", "Big-Key importieren ...");
  BigKey1->setVisible(false);
  Help1 = MainMenu->addAction(QString::fromUtf8("Hilfe"));
  Help1->setObjectName("Help1");
  Help1->setEnabled(false);

  // The choices and buttons on top.
  auto *top = new QGridLayout();
  layout->addLayout(top);
  auto label = [this](const char *name, const char *text) {
    auto *l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(name);
    return l;
  };
  KeysystemCombo = new QComboBox(this);
  KeysystemCombo->setObjectName("KeysystemCombo");
  HouseCombo = new QComboBox(this);
  HouseCombo->setObjectName("HouseCombo");
  DateFormatCombo = new QComboBox(this);
  DateFormatCombo->setObjectName("DateFormatCombo");
  RecordTypeCombo = new QComboBox(this);
  RecordTypeCombo->setObjectName("RecordTypeCombo");
  auto *recordTypeLabel = label("RecordTypeLabel", "Datensatzart");
  top->addWidget(label("KeysystemLabel", "Schließanlage"), 0, 0);
  top->addWidget(KeysystemCombo, 1, 0);
  top->addWidget(label("HouseLabel", "Gebäude"), 0, 1);
  top->addWidget(HouseCombo, 1, 1);
  top->addWidget(label("DateFormatLabel", "Datumsformat"), 0, 2);
  top->addWidget(DateFormatCombo, 1, 2);
  top->addWidget(recordTypeLabel, 0, 3);
  top->addWidget(RecordTypeCombo, 1, 3);
  HeadlinesCheck = new QCheckBox(QString::fromUtf8("die 1. Zeile in der Datei enthält Überschriften"), this);
  HeadlinesCheck->setObjectName("HeadlinesCheck");
  top->addWidget(HeadlinesCheck, 2, 0, 1, 2);
  FnEd = new QLineEdit(this);
  FnEd->setObjectName("FnEd");
  FnEd->setReadOnly(true);
  top->addWidget(FnEd, 2, 2, 1, 2);
  auto *buttons = new QHBoxLayout();
  OpenBtn = new QPushButton(QString::fromUtf8("Datei öffnen"), this);
  OpenBtn->setObjectName("OpenBtn");
  CheckBtn = new QPushButton(QString::fromUtf8("Prüfen"), this);
  CheckBtn->setObjectName("CheckBtn");
  ImportBtn = new QPushButton(QString::fromUtf8("Import ausführen"), this);
  ImportBtn->setObjectName("ImportBtn");
  EscBtn = new QPushButton(toQ(getBitBtnKindCaption(2)), this);
  EscBtn->setObjectName("EscBtn");
  // Without this, Enter anywhere in the dialog would press one of the buttons. In the list of
  // possible columns, Enter is meant to add the selected column.
  for (QPushButton *b : {OpenBtn, CheckBtn, ImportBtn, EscBtn}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  top->addLayout(buttons, 3, 0, 1, 4);

  // The column lists on the left, the grid on the right.
  auto *splitter = new QSplitter(this);
  splitter->setObjectName("Splitter");
  layout->addWidget(splitter, 1);
  auto *columns = new QWidget(splitter);
  columns->setObjectName("ColumnsPanel");
  auto *left = new QVBoxLayout(columns);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(label("ContentLabel", "Inhalt der Tabelle:"));
  TableContentCombo = new QComboBox(columns);
  TableContentCombo->setObjectName("TableContentCombo");
  left->addWidget(TableContentCombo);
  left->addWidget(label("StockLabel", "Auswahl möglicher Spalten"));
  StockBox = new QListWidget(columns);
  StockBox->setObjectName("StockBox");
  left->addWidget(StockBox, 1);
  auto *moves = new QHBoxLayout();
  AddBtn = new QPushButton(QString::fromUtf8("hinzufügen >"), columns);
  AddBtn->setObjectName("AddBtn");
  AddBtn->setToolTip(QString::fromUtf8("Spalte hinzufügen"));
  DelBtn = new QPushButton(QString::fromUtf8("< entfernen"), columns);
  DelBtn->setObjectName("DelBtn");
  DelBtn->setToolTip(QString::fromUtf8("Spalte entfernen"));
  // Creates UpBtn and DownBtn and returns the widget that holds both, so they are enabled and
  // disabled together through UpDown.
  UpDown = makeUpDownButtons(columns, Qt::Horizontal, UpBtn, DownBtn);
  for (QWidget *w : {static_cast<QWidget *>(AddBtn), static_cast<QWidget *>(DelBtn), UpDown}) moves->addWidget(w);
  left->addLayout(moves);
  left->addWidget(label("GoodLabel", "Spalten:"));
  GoodBox = new QListWidget(columns);
  GoodBox->setObjectName("GoodBox");
  left->addWidget(GoodBox, 1);
  GridPanel = new QWidget(splitter);
  GridPanel->setObjectName("GridPanel");
  auto *gridLayout = new QVBoxLayout(GridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  // The view shows the import object's own grid, not a copy, so rows that are loaded or changed
  // there appear here.
  Grid = new TGridModelView(&import_.grid, GridPanel);
  Grid->setObjectName("Grid");
  Grid->adapter()->takenMark = takenCellMark;
  gridLayout->addWidget(Grid);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 700});

  // What the controls do.
  connect(TableContentCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    import_.chooseContentIndex(index);
  });
  connect(RecordTypeCombo, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { import_.chooseRecordTypeIndex(index); });
  connect(KeysystemCombo, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { import_.chooseKeysystemIndex(index); });
  // The building and the date format are plain fields without further effect on the other
  // controls, so they are stored directly; the other combos go through methods of the import
  // object.
  connect(HouseCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    import_.buildingIndex = index;
  });
  connect(DateFormatCombo, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { import_.dateFormatIndex = index; });
  connect(HeadlinesCheck, &QCheckBox::toggled, this, [this](bool on) {
    // toggled fires for setChecked() too. Without the test, showState() would report its own
    // setting back to the import.
    if (!showing_) import_.setHeadlines(on);
  });
  auto add = [this] { import_.addColumn(StockBox->currentRow()); };
  auto remove = [this] {
    // Read before the removal, because the list may be refilled during the call. Afterwards the
    // selection stays at the same place: with four columns and row 3 removed, min(3, 2) selects
    // row 2, the new last one, so several columns can be removed one after another.
    const int row = GoodBox->currentRow();
    import_.removeColumn(row);
    if (GoodBox->count() > 0) GoodBox->setCurrentRow(std::min(row, GoodBox->count() - 1));
  };
  connect(AddBtn, &QPushButton::clicked, this, add);
  connect(StockBox, &QListWidget::itemDoubleClicked, this, add);
  connect(DelBtn, &QPushButton::clicked, this, remove);
  connect(GoodBox, &QListWidget::itemDoubleClicked, this, remove);
  connect(StockBox, &QListWidget::currentRowChanged, this, [this](int row) { AddBtn->setEnabled(row >= 0); });
  connect(GoodBox, &QListWidget::currentRowChanged, this, [this](int row) {
    DelBtn->setEnabled(row >= 0);
    UpDown->setEnabled(row >= 0);
  });
  auto move = [this](int delta) {
    const int row = GoodBox->currentRow();
    // The selection follows the moved column only if it really moved; at the end of the list it
    // stays.
    if (import_.moveColumn(row, delta)) GoodBox->setCurrentRow(row + delta);
  };
  connect(UpBtn, &QToolButton::clicked, this, [move] { move(-1); });
  connect(DownBtn, &QToolButton::clicked, this, [move] { move(1); });
  // The lists handle keys themselves, so Enter and Delete have to be caught before they get there.
  StockBox->installEventFilter(this);
  GoodBox->installEventFilter(this);
  connect(OpenBtn, &QPushButton::clicked, this, &TImportForm::OpenBtnClick);
  connect(LoadTable1, &QAction::triggered, this, &TImportForm::OpenBtnClick);
  connect(CheckBtn, &QPushButton::clicked, this, &TImportForm::CheckBtnClick);
  connect(ImportBtn, &QPushButton::clicked, this, &TImportForm::ImportBtnClick);
  connect(EscBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(CloseWindow1, &QAction::triggered, this, [this] { reject(); });
  connect(LoadProfile1, &QAction::triggered, this, &TImportForm::LoadProfileClick);
  connect(SaveProfile1, &QAction::triggered, this, &TImportForm::SaveProfileClick);
  connect(ConcatCells1, &QAction::triggered, this, [] { showConcatCells(); });
  // Pairs each menu option with its field, so one loop can connect them. A new option needs an
  // entry here and one in the similar list in showState(); without the second, the menu would not
  // follow a changed value.
  const std::pair<QAction *, bool TImportOptions::*> optionFields[] = {
      {canCreateKeys1, &TImportOptions::canCreateKeys},
      {canCreatePersons1, &TImportOptions::canCreatePersons},
      {canCreateDoors1, &TImportOptions::canCreateDoors},
      {canCreateCyls1, &TImportOptions::canCreateCyls},
      {canCreateHouses1, &TImportOptions::canCreateHouses},
      {canCreateKS1, &TImportOptions::canCreateKS},
      {RemoveUnlistedPersons1, &TImportOptions::removeUnlistedPersons},
      {FictitiousDate2000, &TImportOptions::fictitiousDate},
      {overwriteDoors1, &TImportOptions::overwriteDoors},
  };
  for (const auto &[action, field] : optionFields) {
    // The pointer to the member is copied into the lambda under its own name, because a structured
    // binding can't be captured directly in C++17 and the loop variable is gone when the signal
    // arrives.
    connect(action, &QAction::toggled, this, [this, field = field](bool on) { import_.options.*field = on; });
    // Sets the starting values: the defaults given to the menu entries above replace what the
    // options held before this window was made.
    import_.options.*field = action->isChecked();
  }
  // The import object reports changes here. The test stops showState() from being entered again
  // while it is still filling the controls.
  import_.onChanged = [this] {
    if (!showing_) showState();
  };
  // Called to show a row of the table. Handling the waiting events lets the grid redraw at once,
  // even in the middle of a run.
  import_.onRowSelected = [this](int32_t row) {
    Grid->selectGridRow(row);
    processMessagesCounted();
  };
  (void)recordTypeLabel;
  translateForm(this);
}

// Both callbacks hold a pointer to this window, and the import object lives on. If they stayed
// set, its next change would call into a destroyed window.
TImportForm::~TImportForm() {
  import_.onChanged = nullptr;
  import_.onRowSelected = nullptr;
}

// Redraws the whole window from the import object, whatever has changed. It reads from that object
// and writes nothing back, which is what showing_ and the signal blockers are for.
void TImportForm::showState() {
  showing_ = true;
  fillCombo(TableContentCombo, import_.contentTypes, import_.contentIndex);
  fillCombo(KeysystemCombo, import_.keysystems, import_.keysystemIndex);
  fillCombo(HouseCombo, import_.buildings, import_.buildingIndex);
  fillCombo(RecordTypeCombo, import_.recordTypes, import_.recordTypeIndex);
  {
    // Date formats are plain texts without ids, so fillCombo() does not fit and its steps are
    // repeated here.
    const QSignalBlocker block(DateFormatCombo);
    DateFormatCombo->clear();
    for (const auto &format : import_.dateFormats) DateFormatCombo->addItem(toQ(format));
    DateFormatCombo->setCurrentIndex(import_.dateFormatIndex);
  }
  const bool renaming = import_.recordTypeVisible();
  RecordTypeCombo->setVisible(renaming);
  // The caption has no member of its own and is found by its object name; box and caption must
  // appear and vanish together.
  if (QWidget *label = findChild<QWidget *>("RecordTypeLabel")) label->setVisible(renaming);
  // While a run goes on nothing can be started.
  for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) w->setEnabled(!import_.busy);
  for (QWidget *w : GridPanel->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    if (w != GridPanel) w->setEnabled(!import_.busy);
  // Each change refills both lists; fillList() keeps the selected rows, so the buttons below can
  // look at them.
  fillList(StockBox, import_.available);
  fillList(GoodBox, import_.chosen);
  HeadlinesCheck->setChecked(import_.headlines);
  FnEd->setText(toQ(import_.fileNameShown));
  // The loops above switch direct children on or off as a group. The single conditions have to
  // come after them, or a button such as ImportBtn would be enabled again whenever no run is going
  // on.
  const bool idle = !import_.busy;
  AddBtn->setEnabled(idle && StockBox->currentRow() >= 0);
  // Removing and moving need a selected row. fillList() blocks the signal that normally sets these
  // buttons, so they are set here as well.
  DelBtn->setEnabled(idle && !import_.chosen.empty() && GoodBox->currentRow() >= 0);
  UpDown->setEnabled(idle && GoodBox->currentRow() >= 0);
  CheckBtn->setEnabled(idle && import_.checkEnabled);
  ImportBtn->setEnabled(idle && import_.importEnabled);
  EscBtn->setEnabled(idle && import_.cancelEnabled);
  // Bold type marks the button to press next. nextStep has one value, so at most one of the three
  // is bold.
  setBold(OpenBtn, import_.nextStep == isOpenFile);
  setBold(CheckBtn, import_.nextStep == isCheck);
  setBold(ImportBtn, import_.nextStep == isImport);
  for (const auto &[action, on] :
       {std::pair{canCreateKeys1, import_.options.canCreateKeys}, std::pair{canCreatePersons1, import_.options.canCreatePersons},
        std::pair{canCreateDoors1, import_.options.canCreateDoors}, std::pair{canCreateCyls1, import_.options.canCreateCyls},
        std::pair{canCreateHouses1, import_.options.canCreateHouses}, std::pair{canCreateKS1, import_.options.canCreateKS},
        std::pair{RemoveUnlistedPersons1, import_.options.removeUnlistedPersons},
        std::pair{FictitiousDate2000, import_.options.fictitiousDate},
        std::pair{overwriteDoors1, import_.options.overwriteDoors}}) {
    // Blocked so that showing a value does not write it back through the toggled handler.
    const QSignalBlocker block(action);
    action->setChecked(on);
  }
  // Widens the columns to their texts, up to 300 pixels.
  Grid->sizeColumnsToTexts(300);
  // From here on, changes by the person count again. An early return added above would leave the
  // flag set, and the window would no longer follow the import object.
  showing_ = false;
}

// Returning true ends the key press here. Enter would otherwise travel on to the dialog, and the
// same press would be handled twice.
bool TImportForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == StockBox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      import_.addColumn(StockBox->currentRow());
      return true;
    }
    if (watched == GoodBox && key == Qt::Key_Delete) {
      // fillList() keeps the row number after the refill, so pressing Delete again removes the
      // next column.
      import_.removeColumn(GoodBox->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TImportForm::changeEvent(QEvent *event) {
  // Minimising the import minimises the whole program with it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && appMainWindow) appMainWindow->showMinimized();
  QDialog::changeEvent(event);
}

// Asks first if a table is already loaded, with No as the default, since a new file replaces the
// current one. The question is skipped for the first file.
void TImportForm::OpenBtnClick() {
  if (!import_.fileName.empty() &&
      uiHooks().askQuestion(TMsgKind::Confirmation, "", importPhrase(5), {mrYes, mrNo}, mrNo) != mrYes)
    return;
  std::string filter;
  const std::string caption = UnitVT100::phraseText(98);
  std::string all;
  // Builds the filter in two passes. The first one only supplies the text in front of the first
  // bar, which the second call takes as an argument to make the filter really used.
  spreadsheetOpenFilter(all, caption, "", "*.ipo");
  spreadsheetOpenFilter(filter, caption, all.substr(0, all.find('|')), "*.ipo");
  // Without a default import folder the dialog gets no path: an empty folder
  // with a separator would be the root folder.
  const std::string start = !import_.fileName.empty()     ? import_.fileName
                            : importDefaultFolder.empty() ? std::string()
                                                          : importDefaultFolder + "/";
  const std::string file = chooseFileName(this, false, UnitVT100::phraseText(110), filter, start, "");
  // Everything that follows a choice, including the redraw, is started by the import object; a
  // cancelled dialog changes nothing.
  if (!file.empty()) import_.openChosenFile(file);
}

// The first argument makes this a check instead of an import. The result is not used and the
// window stays open, so the person can go on to the import.
void TImportForm::CheckBtnClick() { import_.importTable(true, false); }

void TImportForm::ImportBtnClick() {
  // Closes the window only after a successful import. On failure it stays open, so that columns or
  // options can be changed and the import repeated.
  if (import_.importTable(false, false)) accept();
}

void TImportForm::LoadProfileClick() {
  // The same phrase serves as the dialog's title and as the filter's text; qtNameFilters() turns
  // its parentheses into square brackets.
  const std::string file = chooseFileName(this, false, importPhrase(9), importPhrase(9) + " (.ipo)|*.ipo",
                                          import_.profileFolder, "");
  if (!file.empty()) import_.loadImportProfile(file, false, false);
}

void TImportForm::SaveProfileClick() {
  // Tested before the dialog opens, so nobody chooses a file name for an assignment that can't be
  // saved.
  if (!import_.canSaveProfile()) {
    uiHooks().showMessage(TMsgKind::Error, "", importPhrase(24));
    return;
  }
  const std::string file = chooseFileName(this, true, importPhrase(9), importPhrase(9) + " (.ipo)|*.ipo",
                                          import_.profileFolder, "ipo");
  if (!file.empty()) import_.saveImportProfile(file);
}

// Makes the window on first use and keeps it for later. It has no parent, so no other window
// deletes it.
TImportForm *ensureImportForm() {
  if (!importForm) importForm = new TImportForm(tableImport(), nullptr);
  return importForm;
}

// True only when the window was closed by a successful import; closing it in another way, or a
// failed preparation, gives false.
bool showTableImport(int32_t contentType) {
  // Made before prepareShow(), because the constructor sets the starting options and the
  // callbacks; changes during the preparation then already reach the window.
  TImportForm *form = ensureImportForm();
  if (!tableImport().prepareShow(contentType)) return false;
  // Brings the kept window up to date before it appears, whether or not the preparation reported a
  // change.
  form->showState();
  const int result = form->exec();
  // Runs after an import and after a cancel alike, so the object is left in the same state both
  // ways.
  tableImport().afterShow();
  return result == QDialog::Accepted;
}

// Fills in the function pointers through which other parts of the program reach these windows
// without including their headers. It has to run before any of these commands is used.
void installExchangeWindowHooks() {
  installBookingWindowHooks();
  // The main menu's commands and the "autoImport" step after a login.
  showTableImportHook = showTableImport;
  runAutoImportHook = runAutoImport;
  // A forced logout comes back once a running import has stopped; the
  // window must not stay open over the login screen with the old tenant's run.
  closeImportWindowsHook = [] {
    // Hidden windows are skipped: they are kept between openings, and only a visible one has an
    // exec() to end. The pointers are read at the time of the call, so windows made after this
    // setup are found too.
    if (importForm && importForm->isVisible()) importForm->reject();
    // The cell dialog is opened from the plan window and runs inside its event loop, so it is
    // closed first and the plan window after it.
    if (TImportPlanDefForm *dialog = importPlanDefForm(); dialog && dialog->isVisible()) dialog->reject();
    if (TImportPlanForm *plan = importPlanForm(); plan && plan->isVisible()) plan->reject();
  };
  showImportChangeLogsHook = showImportChangeLogs;
  // These small lambdas fit functions to the hooks' signatures: a result such as the one of
  // showLockingPlanImport() is dropped, since a menu command has no use for it.
  showDatabaseExportHook = [] { showDBExport(); };
  showKwdImportHook = [] { importKwdFileUi(); };
  showPlanImportHook = [] { showLockingPlanImport(); };
  showXmlImportHook = [] { importXmlFileUi(); };
  importRefreshPagesHook = refreshAllPages;
}
