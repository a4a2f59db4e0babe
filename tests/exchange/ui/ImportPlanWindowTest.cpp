// The locking-plan import window offscreen, through its widgets: a plan
// written by our own writer loaded, coloured, imported; the settings file of
// the manual definitions; turning the table; the definition dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>

#include "base/ErrorUnit.h"
#include "base/PgmSetUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MandantUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportPlanDefUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/ui/ImportPlanDefUnitUi.h"
#include "exchange/ui/ImportPlanUnitUi.h"
#include "platform/Files.h"
#include "platform/Spreadsheet.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "tests/exchange/ImportTestSupport.h"
#include "tests/exchange/PlanTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"

namespace {

void grabWindow(QWidget *w, const std::string &name) {
  const char *dir = std::getenv("VAULTRA_SHOTS");
  if (!dir) return;
  w->grab().save(toQ(std::string(dir) + "/" + name + ".png"));
}

const std::vector<std::string> kPlan = {
    "\t\t\t\t\tGruppenschlüssel\tHS\tGS 1\tGS 2",
    "Pos\tTür\tRaum\tSchließung\tZylinder-Anzahl",
    "1\t1.01\tBüro\t12\t1\t\tX\tX\t",
    "2\t1.02\tLager\t13\t2\t\tX\t\tX",
    "3\t1.03\tFlur\t14\t1\t\tX\tX\tX",
    "4\t1.04\tKeller\t15\t1\t\tX\t\tX",
};

class ImportPlanWindowTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    savedDataFolder = programDataFolder;
    programDataFolder = folder;
    manualPlanDefinitions().clearAll();
    // As the program does before it opens the window.
    ASSERT_TRUE(loadLockingPlanWords());
  }
  void TearDown() override {
    programDataFolder = savedDataFolder;
    manualPlanDefinitions().clearAll();
    ImportTest::TearDown();
  }
  // The plan as an xlsx file of our own writer.
  std::string planFile() {
    TStringGridModel sheet;
    fillPlanGrid(sheet, kPlan);
    const std::string file = tempPath("plan.xlsx").string();
    EXPECT_TRUE(exportGridToSpreadsheet(&sheet, 1, 1, file, sfByExtension));
    return file;
  }
  std::string savedDataFolder;
};

TEST_F(ImportPlanWindowTest, PlanFromLoadingToTheRecords) {
  const std::string file = planFile();
  bool ran = false;
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    ran = true;
    EXPECT_EQ(form->InfoLabel->text().toStdString(), "Bitte laden Sie eine Tabellendatei.");
    EXPECT_FALSE(form->ContinueBtn->isVisible());
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    EXPECT_EQ(form->ImportBtnPanel->height(), 1);
    ASSERT_TRUE(form->loadPlanTable(file));
    EXPECT_EQ(form->step, 1);
    EXPECT_TRUE(form->ContinueBtn->isVisible());
    EXPECT_TRUE(form->ImportBtn->isEnabled());
    EXPECT_EQ(form->grid.cell(1, 0), "A");
    EXPECT_EQ(form->grid.cell(0, 3), "3");
    EXPECT_EQ(form->recognition.matrixLeft, 7);
    EXPECT_EQ(planCellRole(form->recognition, manualPlanDefinitions(), 7, 3, false), TPlanCellRole::Matrix);
    // The panel that asks for the next step is green.
    EXPECT_NE(form->InfoPanel->styleSheet().indexOf("#b0d0b0"), -1);
    grabWindow(form, "plan-import-loaded");
    form->ContinueBtn->click();
    EXPECT_EQ(form->step, 2);
    EXPECT_GT(form->ImportBtnPanel->height(), 1);
    form->CylNameCombo->setCurrentIndex(pcnLockingAndDoor);
    grabWindow(form, "plan-import-options");
    form->ImportBtn->click();
  });
  EXPECT_TRUE(showLockingPlanImport());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(hooks.saw("Die Datei wurde verarbeitet."));
  EXPECT_EQ(activeCount(kClassDoor), 4);
  EXPECT_EQ(withName(kClassCylinder, "12  1.01").size(), 1u);
  // The manual definitions are written at every close, into the data folder.
  EXPECT_TRUE(std::filesystem::exists(folder + "PlanImportSettings.pis"));
}

// A table with its keys as rows says so after loading and offers to turn
// it; turned, it is recognised anew and the offer goes.
TEST_F(ImportPlanWindowTest, AKeysAsRowsTableIsOfferedTurned) {
  TImportPlanForm form;
  form.resetWindow();
  form.show();
  EXPECT_FALSE(form.TurnBtn->isVisible());
  ASSERT_TRUE(form.loadPlanTable(fixturePath("exchange/keys-as-rows.csv").string()));
  EXPECT_TRUE(form.TurnBtn->isVisible());
  EXPECT_NE(form.InfoLabel->text().indexOf(QString::fromUtf8("gekippt würde sie besser erkannt")), -1)
      << form.InfoLabel->text().toStdString();
  grabWindow(&form, "plan-import-keys-as-rows");
  form.TurnBtn->click();
  EXPECT_FALSE(form.recognition.turnedReadsBetter);
  EXPECT_FALSE(form.TurnBtn->isVisible());
  EXPECT_EQ(form.InfoLabel->text().toStdString(), planImportPhrase(24));
  EXPECT_EQ(form.grid.cell(1, 3), "Tür");
  EXPECT_EQ(form.grid.cell(4, 2), "HS");
  EXPECT_EQ(form.recognition.col(pckDoor), 1);
  // A plan read as it stands is not offered turned.
  ASSERT_TRUE(form.loadPlanTable(planFile()));
  EXPECT_FALSE(form.TurnBtn->isVisible());
}

// The building the person chose for a plan without building column stays
// chosen when the list of buildings is filled anew (a locking system
// chosen after it, the table analysed or loaded again), and the doors land
// in it; so does the choice of no building.
TEST_F(ImportPlanWindowTest, TheChosenBuildingStaysThroughEveryRefill) {
  for (const char *name : {"Haus A", "Haus B", "Haus C"}) make(kClassBuilding, name);
  keysystemNames[1] = "Anlage 1";
  keysystemNames[2] = "Anlage 2";
  refillKeysystemCombos();
  const std::string file = planFile();
  TImportPlanForm form;
  form.resetWindow();
  ASSERT_TRUE(form.loadPlanTable(file));
  form.ContinueBtn->click();
  EXPECT_EQ(form.HouseCombo->currentText().toStdString(), "Haus A") << "the first building by default";
  auto choose = [](QComboBox *combo, const char *text) {
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  };
  auto refills = [&](const char *chosen) {
    SCOPED_TRACE(chosen);
    choose(form.KeysystemCombo, "Anlage 2");
    EXPECT_EQ(form.HouseCombo->currentText().toStdString(), chosen) << "a locking system chosen after it";
    form.analyse();
    EXPECT_EQ(form.HouseCombo->currentText().toStdString(), chosen) << "the table analysed again";
    ASSERT_TRUE(form.loadPlanTable(file));
    form.ContinueBtn->click();
    EXPECT_EQ(form.HouseCombo->currentText().toStdString(), chosen) << "the table loaded again";
    choose(form.KeysystemCombo, "Anlage 1");
    EXPECT_EQ(form.HouseCombo->currentText().toStdString(), chosen);
  };
  choose(form.HouseCombo, "-");
  refills("-");
  choose(form.HouseCombo, "Haus C");
  refills("Haus C");
  form.CylNameCombo->setCurrentIndex(pcnLockingAndDoor);
  form.ImportBtn->click();
  EXPECT_EQ(activeCount(kClassDoor), 4);
  const int64_t house = withName(kClassBuilding, "Haus C").at(0);
  TItemList doors;
  DB->getActiveIdsOfClass(kClassDoor, &doors);
  for (int64_t door : doors) EXPECT_TRUE(DB->isLinked(door, kClassBuilding, house)) << value(door, "n");
  for (auto &name : keysystemNames) name.clear();
  refillKeysystemCombos();
}

// The manual definitions that cannot be written at the close are told with
// the settings file's name.
TEST_F(ImportPlanWindowTest, DefinitionsThatCannotBeWrittenAtTheCloseAreTold) {
  const std::string settings = folder + "PlanImportSettings.pis";
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.persist = true;
  plan.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    fsSetFaultPlan(&plan);
    form->Close1->trigger();
  });
  EXPECT_FALSE(showLockingPlanImport());
  fsSetFaultPlan(nullptr);
  EXPECT_GT(plan.hits, 0);
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{getResultText(rFileWriteErr) + "\r" + settings});
}

// The window keeps its design sizes at a small application font and takes
// the person's larger font in every control, the grid in step with it.
TEST_F(ImportPlanWindowTest, ControlsFollowALargerApplicationFont) {
  const QFont saved = QApplication::font();
  const struct {
    int application, window, grid;
  } cases[] = {{10, 13, 11}, {20, 20, 17}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.application);
    QFont font = saved;
    font.setPixelSize(c.application);
    QApplication::setFont(font);
    TImportPlanForm form;
    for (QWidget *w : std::initializer_list<QWidget *>{&form, form.OpenBtn, form.InfoLabel, form.KeysystemCombo,
                                                        form.AddKeyCountsCheck, form.ImportBtn})
      EXPECT_EQ(QFontInfo(w->font()).pixelSize(), c.window) << w->objectName().toStdString();
    EXPECT_EQ(QFontInfo(form.Grid->font()).pixelSize(), c.grid);
    EXPECT_GE(form.Grid->verticalHeader()->defaultSectionSize(), QFontMetrics(form.Grid->font()).height());
  }
  QApplication::setFont(saved);
}

// The grid view lets go of the window's table as it goes: a window closed
// with a plan loaded takes the view away while the table is still there.
TEST_F(ImportPlanWindowTest, TheGridViewGoesBeforeTheWindowsTable) {
  auto *form = new TImportPlanForm();
  ASSERT_TRUE(form->loadPlanTable(planFile()));
  bool viewGone = false, viewGoneFirst = false;
  QObject::connect(form->Grid, &QObject::destroyed, [&] { viewGone = true; });
  // A window reports its end after its own parts have gone.
  QObject::connect(form, &QObject::destroyed, [&] { viewGoneFirst = viewGone; });
  delete form;
  EXPECT_TRUE(viewGoneFirst);
}

TEST_F(ImportPlanWindowTest, DefinitionsTurningAndClosingWithoutDataFolder) {
  const std::string file = planFile();
  programDataFolder.clear();
  onModal([&](QWidget *w) {
    auto *form = qobject_cast<TImportPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->loadPlanTable(file));
    // A manual definition inside the matrix is drawn yellow, not blue.
    form->setCurrentCell(8, 4);
    onModal([](QWidget *d) {
      auto *dialog = qobject_cast<TImportPlanDefForm *>(d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->Box1->count(), kPlanColumnKindCount);
      EXPECT_EQ(dialog->Box2->count(), kPlanRowKindCount);
      dialog->DataRadio->setChecked(true);
      dialog->Box1->setCurrentRow(pckFloor);
      dialog->OkBtn->click();
    });
    form->CellContainsWhat1->trigger();
    EXPECT_EQ(planCellRole(form->recognition, manualPlanDefinitions(), 8, 4, false),
              TPlanCellRole::ManualColumnKind);
    EXPECT_EQ(form->recognition.col(pckFloor), 8);
    // Turning the table: it is recognised anew at once; turned back, the
    // plan and its recognition are what they were, and it can be imported.
    const auto cells = [&] {
      std::vector<std::string> all;
      for (int32_t row = 1; row < form->grid.rowCount(); ++row)
        for (int32_t col = 1; col < form->grid.colCount(); ++col) all.push_back(form->grid.cell(col, row));
      return all;
    };
    const std::vector<std::string> before = cells();
    const std::vector<int32_t> was = planRecognitionFigures(form->recognition);
    form->setCurrentCell(1, 1);
    form->TiltTable1->trigger();
    EXPECT_TRUE(form->recognition.hasMatrix());
    EXPECT_EQ(form->grid.cell(2, 1), "Pos");
    grabWindow(form, "plan-import-turned");
    form->setCurrentCell(1, 1);
    form->TiltTable1->trigger();
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(planRecognitionFigures(form->recognition), was);
    EXPECT_TRUE(form->ImportBtn->isEnabled());
    form->Close1->trigger();
  });
  EXPECT_FALSE(showLockingPlanImport());
  EXPECT_FALSE(std::filesystem::exists(folder + "PlanImportSettings.pis"));
  EXPECT_EQ(activeCount(kClassDoor), 0);
}

}  // namespace
