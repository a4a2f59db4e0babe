/*
 * Runs the window in which a spreadsheet becomes a locking plan. A table file is read into the
 * form's grid, analysePlanTable fills the recognition from the grid and the manual definitions,
 * and the delegate colours the cells from these two. Handlers that load, turn or redefine
 * something end in analyse(), which also refreshes the building list and shows the next step.
 * ImportBtnClick then hands grid, recognition and the collected options to importLockingPlan.
 * showLockingPlanImport keeps one form between openings, empties it before and after each run, and
 * stores the manual definitions in a settings file.
 */
#include "exchange/ui/ImportPlanUnitUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportPlanDefUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ui/ImportPlanDefUnitUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "platform/Spreadsheet.h"
#include "shell/SettingsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/MenuHelpers.h"
#include "shell/ui/MouseOverUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

// Turns null by itself when the window is destroyed, for example together with its parent, the
// main window. That is why showLockingPlanImport tests it again after exec().
QPointer<TImportPlanForm> form;
// The settings file is read at the first opening only; later openings go on with the definitions
// held in memory.
bool firstOpening = true;
// Appended directly to programDataFolder, so that folder name has to end with its own separator.
constexpr const char *kSettingsFile = "PlanImportSettings.pis";
// Upper limit of cells handed to turning and splitting; when either returns false, its handler
// stops before it renumbers anything.
constexpr int64_t kMaxGridCells = 2'000'000;

// Takes 0xRRGGBB: 0xFFCD17 gives red 255, green 205, blue 23.
QColor rgb(uint32_t value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// Empty when there is no program data folder; the callers then neither load nor save.
std::string settingsFilePath() { return programDataFolder.empty() ? std::string() : programDataFolder + kSettingsFile; }

// The rule is bound to the object name because a QLabel is a QFrame too: a plain QFrame rule would
// also colour the InfoLabel inside the panel. The name must therefore equal the panel's
// setObjectName. The empty string takes an earlier highlight away again.
QString panelStyle(const char *name, bool highlighted) {
  return highlighted ? QString("QFrame#%1 { background-color: %2; }").arg(name, rgb(kPlanStepPanelRgb).name())
                     : QString();
}

// The colours and texts are passed in by the constructor as literals, while the cells get their
// colours from planCellRgb. A change to one of the two has to be repeated in the other, or the
// legend no longer explains the grid.
QLabel *legendLabel(QWidget *parent, uint32_t colour, const char *text) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  label->setStyleSheet(QString("background-color: %1; padding: 2px 6px;").arg(rgb(colour).name()));
  return label;
}

}  // namespace

// Draws background and text itself and doesn't call the base class, so the style's own selection
// and focus drawing does not appear. The text comes straight from the form's grid.
void TPlanCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  // The view counts its rows without the heading row: view row 0 is grid row 1. Columns have the
  // same number in both.
  const int32_t col = index.column(), row = index.row() + 1;
  const bool selected = form_->Grid->currentIndex() == index;
  // Column 0 holds the row numbers and has no role, so planCellRole is not asked about it.
  const TPlanCellRole role = col < 1 ? TPlanCellRole::White
                                     : planCellRole(form_->recognition, manualPlanDefinitions(), col, row, selected);
  // The view uses one painter for its cells; without save and restore the pen set here would carry
  // over to the next one.
  painter->save();
  // A white cell is not filled, so the view's own background stays.
  if (role != TPlanCellRole::White) painter->fillRect(option.rect, rgb(planCellRgb(role)));
  painter->setPen(role == TPlanCellRole::Selected ? Qt::white : option.palette.color(QPalette::Text));
  const QRect area = option.rect.adjusted(2, 0, -1, 0);
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    toQ(form_->grid.cell(col, row)));
  painter->restore();
}

// Builds the window from top to bottom, connects the controls and ends with resetWindow(). That
// call uses the combos, the panels, the grid view and ImportBtn, so it has to stay behind their
// creation.
TImportPlanForm::TImportPlanForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ImportPlanForm");
  setWindowTitle(QString::fromUtf8("Schließplan importieren"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowModality(Qt::ApplicationModal);
  setFont(designFontAtLeast("Verdana", 13));
  resize(1100, 720);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  MainMenu = addDialogMenuBar(this, layout);
  QMenu *file = addNamedMenu(MainMenu, nullptr, "Datei");
  LoadTable1 = addNamedMenuItem(file, "LoadTable1", "Tabelle laden ...");
  LoadDefs1 = addNamedMenuItem(file, "LoadDefs1", "Bereichsdefinitionen laden ...");
  SaveDefsAs1 = addNamedMenuItem(file, "SaveDefsAs1", "Bereichsdefinitionen speichern unter ...");
  ClearDefs1 = addNamedMenuItem(file, "ClearDefs1", "Alle Bereichsdefinitionen entfernen");
  file->addSeparator();
  Close1 = addNamedMenuItem(file, "Close1", "Fenster schließen");
  QMenu *options = addNamedMenu(MainMenu, nullptr, "Optionen");
  MultiCylsPerDoor1 = addNamedMenuOption(options, "MultiCylsPerDoor1", "mehrere Zylinder pro Tür zulassen", false);
  WantDoubleDoors1 = addNamedMenuOption(options, "WantDoubleDoors1",
                                        "gleichnamige Türen mit unterschiedlicher Pos. doppelt erzeugen", true);
  QMenu *extras = addNamedMenu(MainMenu, nullptr, "Extras");
  TiltTable1 = addNamedMenuItem(extras, "TiltTable1", "Tabelle kippen/drehen");
  CellSplit1 = addNamedMenuItem(extras, "CellSplit1", "Zell-Aufzählungen zu Zeilen");
  SaveSheetAs1 = addNamedMenuItem(extras, "SaveSheetAs1", "Tabelle speichern unter ...");
  QMenu *help = addNamedMenu(MainMenu, nullptr, "Hilfe");
  Help1 = addNamedMenuItem(help, "Help1", "Hilfe-Seite (Homepage)");
  Help1->setShortcut(QKeySequence(Qt::Key_F1));

  FilePanel = new QFrame(this);
  FilePanel->setObjectName("FilePanel");
  auto *fileLayout = new QHBoxLayout(FilePanel);
  OpenBtn = new QPushButton(QString::fromUtf8("Tabelle laden"), FilePanel);
  OpenBtn->setObjectName("OpenBtn");
  OpenBtn->setToolTip(LoadTable1->text());
  fileLayout->addWidget(OpenBtn);
  fileLayout->addStretch();
  layout->addWidget(FilePanel);

  InfoPanel = new QFrame(this);
  InfoPanel->setObjectName("InfoPanel");
  auto *infoLayout = new QHBoxLayout(InfoPanel);
  InfoLabel = new QLabel(InfoPanel);
  InfoLabel->setObjectName("InfoLabel");
  TurnBtn = new QPushButton(QString::fromUtf8("Tabelle kippen/drehen"), InfoPanel);
  TurnBtn->setObjectName("TurnBtn");
  ContinueBtn = new QPushButton(QString::fromUtf8("Fortsetzen"), InfoPanel);
  ContinueBtn->setObjectName("ContinueBtn");
  infoLayout->addWidget(InfoLabel, 1);
  infoLayout->addWidget(TurnBtn);
  infoLayout->addWidget(ContinueBtn);
  layout->addWidget(InfoPanel);

  ImportBtnPanel = new QFrame(this);
  ImportBtnPanel->setObjectName("ImportBtnPanel");
  auto *importLayout = new QGridLayout(ImportBtnPanel);
  // Puts the caption in layout row 0 and the box below it in row 1, and returns both because the
  // building caption also gets a tooltip.
  auto addCombo = [&](const char *caption, const char *name, int column) {
    auto *label = new QLabel(QString::fromUtf8(caption), ImportBtnPanel);
    auto *combo = new QComboBox(ImportBtnPanel);
    combo->setObjectName(name);
    // A floor for the column, not for the box: a box whose entries need
    // more keeps that width.
    importLayout->setColumnMinimumWidth(column, 200);
    importLayout->addWidget(label, 0, column);
    importLayout->addWidget(combo, 1, column);
    return std::pair{label, combo};
  };
  KeysystemCombo = addCombo("Schließanlage", "KeysystemCombo", 0).second;
  auto [houseLabel, houseCombo] = addCombo("Gebäude", "HouseCombo", 1);
  HouseCombo = houseCombo;
  houseLabel->setToolTip(QString::fromUtf8("nur Türen am gewählten Gebäude zeigen"));
  CylNameCombo = addCombo("Zylinder-Benennung", "CylNameCombo", 2).second;
  // Each check box spans three columns, the width of the three combos, which leaves column 3 free
  // for the import button.
  auto addCheck = [&](const char *caption, const char *name, int row, int column) {
    auto *check = new QCheckBox(QString::fromUtf8(caption), ImportBtnPanel);
    check->setObjectName(name);
    importLayout->addWidget(check, row, column, 1, 3);
    return check;
  };
  AddKeyCountsCheck = addCheck("Schlüsselanzahl gleicher Schlüssel aus allen Zeilen addieren", "AddKeyCountsCheck", 2, 0);
  AddKeyCountsCheck->setChecked(true);
  IgnoreZeroCountCheck = addCheck("Schlüssel und Zylinder mit Menge 0 ignorieren", "IgnoreZeroCountCheck", 3, 0);
  auto *follow = new QLabel(QString::fromUtf8("Folge-Import:"), ImportBtnPanel);
  importLayout->addWidget(follow, 4, 0);
  AddImportCountToOldCountCheck =
      addCheck("Mengenangaben zu vorhandenen Mengen addieren", "AddImportCountToOldCountCheck", 5, 0);
  InformAboutNewItemsCheck1 = addCheck("neue Zylinder und Türen melden", "InformAboutNewItemsCheck1", 6, 0);
  SeekByPosCheck1 = addCheck(
      "vorhandene Zylinder und Türen nicht anhand ihrer Namen, sondern anhand der Positionen suchen",
      "SeekByPosCheck1", 7, 0);
  ImportBtn = new QPushButton(QString::fromUtf8("Import ausführen"), ImportBtnPanel);
  ImportBtn->setObjectName("ImportBtn");
  // Beside the last check box, which fills columns 0 to 2 of the same row.
  importLayout->addWidget(ImportBtn, 7, 3);
  // The empty column 4 takes the spare width, so the controls stay together on the left.
  importLayout->setColumnStretch(4, 1);
  layout->addWidget(ImportBtnPanel);

  LegendPanel = new QFrame(this);
  LegendPanel->setObjectName("LegendPanel");
  auto *legend = new QHBoxLayout(LegendPanel);
  legend->setContentsMargins(2, 2, 2, 2);
  legend->addWidget(legendLabel(LegendPanel, 0xFFFF00, "= manuelle Definition Türen/Zyl./ES"));
  legend->addWidget(legendLabel(LegendPanel, 0xFFCD17, "= manuelle Definition GS"));
  legend->addWidget(legendLabel(LegendPanel, 0xFFAFAF, "= automatisch erkannter Titel"));
  legend->addWidget(legendLabel(LegendPanel, 0xE0E0FF, "= Schließmatrix (GS-Kreuztabelle)"));
  legend->addWidget(legendLabel(LegendPanel, 0xE8FFF0, "= Daten"));
  legend->addStretch();
  layout->addWidget(LegendPanel);

  // Row 0 and column 0 are headings: letters above, numbers at the side. Data starts at cell (1,
  // 1), which is why the code below tests for col < 1 and loops from 1.
  grid.fixedCols = 1;
  grid.fixedRows = 1;
  Grid = new TGridModelView(&grid, this);
  Grid->setObjectName("Grid");
  Grid->setFont(designFontAtLeast("Verdana", 11));
  Grid->setItemDelegate(new TPlanCellDelegate(this, Grid));
  Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->horizontalHeader()->setDefaultSectionSize(80);
  // 18 px rows, higher when the font needs it.
  Grid->verticalHeader()->setDefaultSectionSize(std::max(18, QFontMetrics(Grid->font()).height() + 4));
  // Hides the row numbers kept in the grid. The call is repeated after a load and after a turn,
  // when the table's columns have been replaced.
  Grid->setColumnHidden(0, true);
  // Without tracking, move events would arrive only while a mouse button is held, and the hover
  // text would not follow the mouse.
  Grid->setMouseTracking(true);
  // An item view receives its mouse events on the viewport, so the filter has to sit there and not
  // on Grid.
  Grid->viewport()->installEventFilter(this);
  layout->addWidget(Grid, 1);

  GridPopup = new QMenu(this);
  GridPopup->setObjectName("GridPopup");
  CellContainsWhat1 =
      addNamedMenuItem(GridPopup, "CellContainsWhat1", "aktive Zelle enthält ... (Bereichsdefinition)");
  MenuMatrixTopLeft = addNamedMenuItem(GridPopup, "MenuMatrixTopLeft", "Matrix top left");
  ClearDefs2 = addNamedMenuItem(GridPopup, "ClearDefs2", "Alle Bereichsdefinitionen entfernen");
  CopyCell1 = addNamedMenuItem(GridPopup, "CopyCell1", "Zelle kopieren");

  connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  connect(LoadTable1, &QAction::triggered, this, [this] { OpenBtnClick(); });
  connect(ContinueBtn, &QPushButton::clicked, this, [this] { ContinueBtnClick(); });
  connect(TurnBtn, &QPushButton::clicked, this, [this] { TurnBtnClick(); });
  connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
  // activated fires for a choice made by the person, not for setCurrentIndex in code. Refilling
  // the lists therefore neither calls this handler again nor overwrites the remembered building.
  connect(KeysystemCombo, qOverload<int>(&QComboBox::activated), this, [this] { KeysystemComboChange(); });
  connect(HouseCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    TComboChoiceBox houses(HouseCombo);
    // Remembers the id and not the index, since the same building can stand at another place after
    // the list is refilled.
    buildingChosen_ = index >= 0;
    chosenBuilding_ = index >= 0 ? houses.itemId(index) : 0;
  });
  connect(CellContainsWhat1, &QAction::triggered, this, [this] { CellContainsWhat1Click(); });
  connect(MenuMatrixTopLeft, &QAction::triggered, this, [this] { MenuMatrixTopLeftClick(); });
  connect(ClearDefs1, &QAction::triggered, this, [this] { ClearDefs1Click(); });
  connect(ClearDefs2, &QAction::triggered, this, [this] { ClearDefs1Click(); });
  connect(CopyCell1, &QAction::triggered, this, [this] { CopyCell1Click(); });
  connect(LoadDefs1, &QAction::triggered, this, [this] { LoadDefs1Click(); });
  connect(SaveDefsAs1, &QAction::triggered, this, [this] { SaveDefsAs1Click(); });
  connect(Close1, &QAction::triggered, this, [this] { reject(); });
  connect(TiltTable1, &QAction::triggered, this, [this] { TiltTable1Click(); });
  connect(CellSplit1, &QAction::triggered, this, [this] { CellSplit1Click(); });
  connect(SaveSheetAs1, &QAction::triggered, this, [this] { SaveSheetAs1Click(); });
  connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
  // The colour of a cell depends on whether it is the current one, so a move of the current cell
  // repaints the viewport.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, Grid->viewport(),
          qOverload<>(&QWidget::update));

  // The entry's index is the naming number: ImportBtnClick passes currentIndex() on as
  // cylinderNaming, so the entries must stay in this order.
  for (int32_t i = 0; i < kPlanCylinderNamingCount; ++i) CylNameCombo->addItem(toQ(planCylinderNamingText(i)));
  CylNameCombo->setCurrentIndex(0);
  // Measured while the options are still laid out in full. resetWindow() below shows step 0, and a
  // step may collapse the panel to one pixel, after which this height could no longer be read from
  // it.
  importPanelHeight_ = ImportBtnPanel->sizeHint().height();
  translateForm(this);
  resetWindow();
}

TImportPlanForm::~TImportPlanForm() {
  // Takes down a hint that may still be showing for a cell of this window.
  hideHoverHint();
  // The grid's view lets go of the table when it goes; the table is a member
  // and would be gone before the base class deletes the view. The window
  // stops watching the view's mouse first: it is half gone itself by then.
  Grid->viewport()->removeEventFilter(this);
  delete Grid;
}

// The window is application modal, so the main window can't be used while it is open; minimising
// it takes the main window along.
void TImportPlanForm::changeEvent(QEvent *event) {
  if (event->type() == QEvent::WindowStateChange && isMinimized() && appMainWindow) appMainWindow->showMinimized();
  QDialog::changeEvent(event);
}

int32_t TImportPlanForm::currentCol() const {
  const QModelIndex index = Grid->currentIndex();
  return index.isValid() ? index.column() : -1;
}

// Adds the heading row back: view row 0 is grid row 1. With no current cell the result is -1, not
// 0, so callers test for values below 1.
int32_t TImportPlanForm::currentRow() const {
  const QModelIndex index = Grid->currentIndex();
  return index.isValid() ? index.row() + 1 : -1;
}

// The reverse of currentCol() and currentRow(). Qt's index() takes the row first, while this
// method takes the column first.
void TImportPlanForm::setCurrentCell(int32_t col, int32_t row) {
  Grid->setCurrentIndex(Grid->adapter()->index(row - 1, col));
}

// planImportStep decides what a step looks like and this method only applies it. Step 0 is set by
// resetWindow(), 1 by analyse() and 2 by ContinueBtnClick().
void TImportPlanForm::showPlanImportStep(int32_t newStep) {
  step = newStep;
  // Uses the recognition as it is now, so analyse() must fill it before it asks for step 1;
  // otherwise the turn button would follow the previous table.
  const TPlanImportStep s = planImportStep(newStep, recognition.turnedReadsBetter);
  InfoPanel->setStyleSheet(panelStyle("InfoPanel", s.infoHighlighted));
  ImportBtnPanel->setStyleSheet(panelStyle("ImportBtnPanel", s.optionsHighlighted));
  // The collapsed panel is a one-pixel line: its controls are hidden rather
  // than drawn cut into it.
  for (QWidget *w : ImportBtnPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    w->setVisible(!s.optionsCollapsed);
  // The larger of two heights is taken: the one measured in the constructor and what the layout
  // asks for now, which can be more once translated texts are wider or higher.
  ImportBtnPanel->setFixedHeight(
      s.optionsCollapsed ? 1 : std::max(importPanelHeight_, ImportBtnPanel->layout()->sizeHint().height()));
  // Applies the new height at once instead of at the next pass of the event loop.
  layout()->activate();
  InfoLabel->setText(toQ(s.info));
  TurnBtn->setVisible(s.turnVisible);
  ContinueBtn->setVisible(s.continueVisible);
}

// The manual definitions, the remembered building and the file dialog paths are left alone; only
// the table and what was recognised in it go.
void TImportPlanForm::resetWindow() {
  grid.beginUpdate();
  // Going down to no rows drops the old contents before the new size is set: the heading row plus
  // 40 rows, and the hidden column plus one.
  grid.setRowCount(0);
  grid.setColCount(2);
  grid.setRowCount(41);
  grid.endUpdate();
  // Comes before KeysystemComboChange(), which looks at the recognised building column; the old
  // table's column would otherwise rename the first building entry.
  recognition.reset();
  TComboChoiceBox keysystems(KeysystemCombo);
  fillKeysystemComboForImport(&keysystems, false);
  KeysystemComboChange();
  ImportBtn->setEnabled(false);
  showPlanImportStep(0);
  OpenBtn->setFocus();
}

// Gives each column the width of its longest text, within limits. Row 0 is measured too, so the
// heading letters count; column 0 is hidden and left out.
void TImportPlanForm::autoSizeColumns() {
  // Only cells with text are measured: a wide sheet is mostly empty.
  const QFontMetrics metrics(Grid->font());
  // At most 200 px at the grid's design size of 11 px, wider in step with
  // a larger font.
  const int widest = std::max(200, QFontInfo(Grid->font()).pixelSize() * 200 / 11);
  std::vector<int> widths(size_t(grid.colCount()), 0);
  for (int32_t row = 0; row < grid.rowCount(); ++row)
    for (int32_t col = 1; col < grid.colCount(); ++col) {
      const std::string text = grid.cell(col, row);
      // A column that has reached the limit can't get wider, so its remaining texts are not
      // measured.
      if (text.empty() || widths[size_t(col)] >= widest) continue;
      // The 15 pixels are room around the text: a text of 100 pixels asks for 115.
      widths[size_t(col)] = std::max(widths[size_t(col)], metrics.horizontalAdvance(toQ(text)) + 15);
    }
  for (int32_t col = 1; col < grid.colCount(); ++col)
    Grid->setColumnWidth(col, std::clamp(widths[size_t(col)], 24, widest));
}

// On failure the method returns before it stores the file name or analyses anything, so the
// recognition and the shown step stay as they were.
bool TImportPlanForm::loadPlanTable(const std::string &fileName) {
  uiHooks().beginWait(translateText("Bitte warten", lngGerman).text, false);
  std::string error;
  const bool ok = loadPlanTableIntoGrid(fileName, grid, error);
  // The wait display ends before the error is shown, so the message does not appear underneath it.
  uiHooks().endWait();
  if (!ok) {
    uiHooks().showMessage(TMsgKind::Error, "", error);
    return false;
  }
  Grid->setColumnHidden(0, true);
  autoSizeColumns();
  // Stored with the definitions; OpenBtnClick starts its dialog there as long as this window has
  // no path of its own.
  manualPlanDefinitions().tableFileName = fileName;
  analyse();
  return true;
}

// The one way from a changed table or changed definitions to the screen. Importing is possible
// only if something was found, but step 1 is shown either way, so the person can still turn the
// table or define areas by hand.
void TImportPlanForm::analyse() {
  const bool found = analysePlanTable(grid, manualPlanDefinitions(), planWords(), recognition);
  ImportBtn->setEnabled(found);
  // The building list depends on the new recognition: with a building column its first entry reads
  // "laut Tabelle".
  KeysystemComboChange();
  Grid->viewport()->update();
  showPlanImportStep(1);
}

void TImportPlanForm::OpenBtnClick() {
  // Stays disabled until the handler ends, since processMessages() below could otherwise deliver a
  // second click during the load.
  OpenBtn->setEnabled(false);
  std::string filter;
  spreadsheetOpenFilter(filter, translateText("Tabelle", lngGerman).text, "", "");
  const std::string file = chooseFileName(this, false, translateText("Tabelle öffnen", lngGerman).text, filter,
                                          tableDialogPath_.empty() ? manualPlanDefinitions().tableFileName
                                                                   : tableDialogPath_,
                                          "");
  if (!file.empty()) {
    // Lets the closed dialog disappear from the screen before the load keeps the program busy.
    uiHooks().processMessages();
    if (loadPlanTable(file)) {
      tableDialogPath_ = file;
      const size_t dot = file.find_last_of('.');
      // Suggests the same place for saving: "plans/house.xls" becomes "plans/house.csv", and a
      // name without a dot gets ".csv" added.
      saveDialogPath_ = (dot == std::string::npos ? file : file.substr(0, dot)) + ".csv";
    }
  }
  OpenBtn->setEnabled(true);
}

void TImportPlanForm::ContinueBtnClick() {
  // "laut Tabelle" for a table with a building column, until the person
  // chooses otherwise.
  if (recognition.col(pckBuilding) > 0 && HouseCombo->count() > 0) {
    HouseCombo->setCurrentIndex(0);
    // Cleared by hand because setCurrentIndex does not fire activated; otherwise the next refill
    // would return to the building chosen earlier.
    buildingChosen_ = false;
  }
  showPlanImportStep(2);
}

// Refills the buildings for the chosen locking system. It runs on a choice by the person, after an
// analysis and on a reset, so it must not lose a building chosen before.
void TImportPlanForm::KeysystemComboChange() {
  TComboChoiceBox keysystems(KeysystemCombo), houses(HouseCombo);
  const int32_t index = keysystems.itemIndex();
  // Without a real locking system there are no buildings to offer, and the list is left empty.
  if (index < 0 || keysystems.itemId(index) <= 0) {
    HouseCombo->clear();
    return;
  }
  fillBuildingComboByKeysystem(&houses, 0, 0);
  const bool buildingColumn = recognition.col(pckBuilding) > 0;
  // Only the text of the first entry changes, not its id.
  if (buildingColumn && HouseCombo->count() > 0)
    HouseCombo->setItemText(0, toQ(translateText("laut Tabelle", lngGerman).text));
  // The refill has lost the selection. The ids are collected so that planBuildingEntryAfterRefill
  // can pick the entry from the remembered id.
  std::vector<int64_t> ids;
  for (int32_t i = 0; i < houses.count(); ++i) ids.push_back(houses.itemId(i));
  HouseCombo->setCurrentIndex(planBuildingEntryAfterRefill(ids, buildingColumn, buildingChosen_, chosenBuilding_));
}

// Collects the options from the controls and runs the import. The window closes only when the
// import reports success; otherwise it stays open with table and settings unchanged by this
// method.
void TImportPlanForm::ImportBtnClick() {
  TPlanImportOptions options;
  TComboChoiceBox keysystems(KeysystemCombo), houses(HouseCombo);
  // With no selection the id is 0, which is raised to 1.
  options.keysystem = std::max<int64_t>(1, getComboSelectedId(&keysystems, 0));
  options.defaultBuilding = getComboSelectedId(&houses, 0);
  // currentIndex() is -1 when nothing is selected; the first naming is used then.
  options.cylinderNaming = std::max(0, CylNameCombo->currentIndex());
  options.addKeyCounts = AddKeyCountsCheck->isChecked();
  options.ignoreZeroCount = IgnoreZeroCountCheck->isChecked();
  options.addToStock = AddImportCountToOldCountCheck->isChecked();
  options.reportNewItems = InformAboutNewItemsCheck1->isChecked();
  options.seekByPosition = SeekByPosCheck1->isChecked();
  options.multiCylsPerDoor = MultiCylsPerDoor1->isChecked();
  options.wantDoubleDoors = WantDoubleDoors1->isChecked();
  // Blocks input to the whole window during the import, so the grid and the recognition can't be
  // changed from here while they are being read.
  setEnabled(false);
  const bool done = importLockingPlan(grid, recognition, options);
  setEnabled(true);
  if (done) accept();
}

// The dialog returns true only if the manual definitions changed, and only then is a new analysis
// needed.
void TImportPlanForm::CellContainsWhat1Click() {
  if (showCellDefinitionDialog(grid, currentCol(), currentRow())) analyse();
}

// Makes the current cell the upper left corner of the matrix and extends it to the last column and
// row. In a grid of 20 columns and 50 rows, cell (5, 3) gives columns 5 to 19 and rows 3 to 49.
// This goes into the recognition, not into the manual definitions, so it is not saved with them.
void TImportPlanForm::MenuMatrixTopLeftClick() {
  if (currentCol() < 1 || currentRow() < 1) return;
  recognition.matrixLeft = currentCol();
  recognition.matrixTop = currentRow();
  recognition.matrixRight = grid.colCount() - 1;
  recognition.matrixBottom = grid.rowCount() - 1;
  Grid->viewport()->update();
}

void TImportPlanForm::ClearDefs1Click() {
  // Cancel is the default answer, so the definitions are dropped only on an explicit yes.
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", planImportPhrase(23), {mrYes, mrCancel}, mrCancel) != mrYes)
    return;
  manualPlanDefinitions().clearAll();
  analyse();
}

void TImportPlanForm::CopyCell1Click() {
  const std::string text = grid.cell(currentCol(), currentRow());
  // An empty cell leaves the clipboard as it is.
  if (!text.empty()) QApplication::clipboard()->setText(toQ(text));
}

void TImportPlanForm::LoadDefs1Click() {
  TIndiDefList &defs = manualPlanDefinitions();
  // The last path used in this window comes first, then the file name kept with the definitions.
  const std::string file = chooseFileName(this, false, "", "Definition|*.pis",
                                          pisOpenPath_.empty() ? defs.pisFileName : pisOpenPath_, "PIS");
  if (file.empty()) return;
  if (!defs.loadFromFile(file)) {
    uiHooks().showMessage(TMsgKind::Error, "", translateText("Die Datei konnte nicht geladen werden.", lngGerman).text);
    return;
  }
  defs.pisFileName = file;
  // Loading sets the start path for saving and SaveDefsAs1Click sets the one for loading, so each
  // dialog opens at the file used last by the other.
  pisSavePath_ = file;
  analyse();
}

void TImportPlanForm::SaveDefsAs1Click() {
  TIndiDefList &defs = manualPlanDefinitions();
  const std::string file = chooseFileName(this, true, "", "Definition|*.pis",
                                          pisSavePath_.empty() ? defs.pisFileName : pisSavePath_, "PIS");
  if (file.empty()) return;
  // Set again only after a successful save; after a failed one no file name stands for the
  // definitions.
  defs.pisFileName.clear();
  if (!defs.saveToFile(file)) {
    uiHooks().showMessage(TMsgKind::Error, "", translateText("Fehler beim Speichern der Datei", lngGerman).text);
    return;
  }
  defs.pisFileName = file;
  pisOpenPath_ = file;
}

// With no current cell both values are -1 and become 1, which turns the whole table as
// TurnBtnClick does.
void TImportPlanForm::TiltTable1Click() { turnTableAt(std::max(1, currentCol()), std::max(1, currentRow())); }

// The offered turn mirrors the whole table: rows become columns.
void TImportPlanForm::TurnBtnClick() { turnTableAt(1, 1); }

void TImportPlanForm::turnTableAt(int32_t col, int32_t row) {
  if (!transposeGridAtCell(grid, col, row, kMaxGridCells)) return;
  // Turning moves cells across the diagonal, so the letters in row 0 and the numbers in column 0
  // are written anew for the new size.
  for (int32_t col = 1; col < grid.colCount(); ++col) grid.setCell(col, 0, columnLetters(col));
  for (int32_t row = 1; row < grid.rowCount(); ++row) grid.setCell(0, row, std::to_string(row));
  Grid->setColumnHidden(0, true);
  autoSizeColumns();
  // The turned table is recognised anew, headings included: turning twice
  // gives back the plan and its recognition, ready for the import.
  recognition.reset();
  analyse();
}

void TImportPlanForm::CellSplit1Click() {
  if (currentCol() < 1) return;
  if (!splitCellListsToRows(grid, currentCol(), kMaxGridCells)) return;
  // Splitting adds rows but no columns, so only the row numbers are written again.
  for (int32_t row = 1; row < grid.rowCount(); ++row) grid.setCell(0, row, std::to_string(row));
  Grid->viewport()->update();
}

void TImportPlanForm::SaveSheetAs1Click() {
  // Legacy xls can only be read here; the table is written as xlsx or CSV.
  const std::string file =
      chooseFileName(this, true, translateText("Speichern unter", lngGerman).text, "XLSX|*.xlsx|CSV|*.csv",
                     saveDialogPath_, "xlsx");
  if (file.empty()) return;
  // Starts at cell (1, 1), past the letters and numbers that exist only for display. The file's
  // extension decides the format.
  if (!exportGridToSpreadsheet(&grid, 1, 1, file, sfByExtension))
    uiHooks().showMessage(TMsgKind::Error, "", translateText("Fehler beim Speichern der Datei", lngGerman).text);
}

// The address is joined from two phrases; trimming the first keeps blanks out of the middle.
void TImportPlanForm::Help1Click() { openWebLink(trimStr(UnitVT100::phraseText(67)) + planImportPhrase(3)); }

// Handles three things on the grid's viewport: the hover text, its removal when the mouse leaves,
// and the context menu. Other events go on to the base class.
bool TImportPlanForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Grid->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      const QModelIndex index = Grid->indexAt(mouse->position().toPoint());
      const int32_t col = index.isValid() ? index.column() : -1, row = index.isValid() ? index.row() + 1 : -1;
      // The text is worked out only when the mouse enters another cell, not on every move inside
      // the same one.
      if (col != hoverCol_ || row != hoverRow_) {
        hoverCol_ = col;
        hoverRow_ = row;
        hoverText = col >= 1 ? planCellHint(recognition, manualPlanDefinitions(), col, row) : std::string();
        if (hoverText.empty()) hideHoverHint();
        else showHoverHint(Grid->viewport(), int(mouse->position().x()), int(mouse->position().y()), hoverText);
      }
    } else if (event->type() == QEvent::Leave) {
      // Forgets the cell, so coming back to the same one counts as a change and shows its hint
      // again.
      hoverCol_ = hoverRow_ = -1;
      hideHoverHint();
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      // The row under the mouse becomes the current row before the menu opens.
      const QModelIndex index = Grid->indexAt(mouse->position().toPoint());
      // The menu's commands work on the current cell. A click beside the cells keeps the previous
      // one.
      if (index.isValid()) Grid->setCurrentIndex(index);
      GridPopup->popup(mouse->globalPosition().toPoint());
      // Consumes the press, so the view does not handle it a second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The heading words are loaded first, since the analysis needs them; without them no window is
// made. The saved definitions must be in memory before a table is loaded, because the analysis
// takes them into account.
bool showLockingPlanImport() {
  if (!loadLockingPlanWords()) return false;
  if (!form) form = new TImportPlanForm(appMainWindow);
  TIndiDefList &defs = manualPlanDefinitions();
  if (firstOpening) {
    firstOpening = false;
    const std::string settings = settingsFilePath();
    // The result is not needed: at the very first start there is no such file yet.
    if (!settings.empty()) defs.loadFromFile(settings);
  }
  // Refills the locking systems as well, so changes made since the last opening show up.
  form->resetWindow();
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  const int result = form->exec();
  const std::string settings = settingsFilePath();
  // The definitions are stored after a cancelled import too; they belong to the person's work on
  // the table, not to the import's success.
  if (!settings.empty() && !defs.saveToFile(settings)) showSettingNotStored(settings);
  // The form can have been destroyed while exec() ran. Otherwise it is emptied, so the kept window
  // does not hold on to the table.
  if (form) form->resetWindow();
  return result == QDialog::Accepted;
}

TImportPlanForm *importPlanForm() { return form; }
