// The locking-plan and KWD imports end to end in the real main window on a
// fresh data folder: logged in, "Excel-Schließplan importieren ..." with a
// plan written by our writer, the matrix coloured, "Fortsetzen", "Import
// ausführen", the summary and the records; then "KWD-Datei importieren ..."
// with a hand-made file: the booking list shows its lines and the journal
// file exists.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <filesystem>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/StringGridUnit.h"
#include "exchange/ui/BookingUnitUi.h"
#include "exchange/ui/ImportPlanUnitUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "platform/Spreadsheet.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/Unit1.h"
#include "tests/exchange/PlanTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace fs = std::filesystem;

namespace {

int64_t countOfClass(uint8_t cls) { return DB ? DB->countActiveOfClass(cls) : -1; }

}  // namespace

TEST(ImportPlanEndToEndTest, PlanAndKwdFromTheMainMenu) {
  TProgramWindowRun run("vaultra-plan-e2e-");
  const fs::path &home = run.home;
  TRecordingUiHooks &hooks = run.hooks;
  installExchangeWindowHooks();  // as the program does before its window

  // The plan, written by our own writer; the KWD file by hand.
  TStringGridModel sheet;
  fillPlanGrid(sheet, {
                          "\t\t\t\t\tGruppenschlüssel\tHS\tGS 1",
                          "Pos\tTür\tRaum\tSchließung\tZylinder-Anzahl",
                          "1\t1.01\tBüro\t12\t1\t\tX\tX",
                          "2\t1.02\tLager\t13\t2\t\tX\t",
                          "3\t1.03\tFlur\t14\t1\t\tX\tX",
                      });
  const std::string planFile = (home / "plan.xlsx").string();
  ASSERT_TRUE(exportGridToSpreadsheet(&sheet, 1, 1, planFile, sfByExtension));
  const std::string kwdFile = (home / "plan.kwd").string();
  writeFileBytes(kwdFile, "O;KWD;2015\r\nA;7;Flur;;;GS\r\nD;Z7;;2.01;;A-7;;;;;;;3;;;;;7\r\nK;S7;;;1;;;;;;;;2;;;;;7\r\n");

  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    run.login();
    ASSERT_TRUE(loggedIn);

    auto *planItem = window.findChild<QAction *>("ImportPlan1");
    ASSERT_NE(planItem, nullptr);
    EXPECT_TRUE(planItem->isEnabled());
    bool ran = false;
    onModal([&](QWidget *w) {
      auto *form = qobject_cast<TImportPlanForm *>(w);
      ASSERT_NE(form, nullptr);
      ran = true;
      answerFileDialog(planFile);
      form->OpenBtn->click();
      EXPECT_EQ(form->step, 1);
      // The matrix is light blue.
      EXPECT_EQ(planCellRgb(planCellRole(form->recognition, manualPlanDefinitions(), 7, 3, false)), 0xE0E0FFu);
      form->ContinueBtn->click();
      form->CylNameCombo->setCurrentIndex(pcnLockingAndDoor);
      EXPECT_TRUE(form->ImportBtn->isEnabled());
      form->ImportBtn->click();
      if (form->isVisible()) {
        for (const auto &e : hooks.entries) ADD_FAILURE() << e.what << ": " << e.text;
        form->reject();
      }
    });
    planItem->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(hooks.saw(importPhrase(2)));  // the summary, in the language in force
    EXPECT_EQ(countOfClass(3), 3);
    EXPECT_EQ(countOfClass(6), 3);
    EXPECT_EQ(countOfClass(4), 2);
    EXPECT_TRUE(fs::exists(home / "Daten/PlanImportSettings.pis"));

    // The KWD import: its lines in the booking list, its journal file.
    auto *kwdItem = window.findChild<QAction *>("ImportKWD1");
    ASSERT_NE(kwdItem, nullptr);
    EXPECT_TRUE(kwdItem->isEnabled());
    int journalRows = -1;
    onModal([&](QWidget *w) {
      auto *dialog = qobject_cast<QFileDialog *>(w);
      ASSERT_NE(dialog, nullptr) << "the KWD file dialog";
      if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
      dialog->selectFile(toQ(kwdFile));
      onModal([&](QWidget *list) {
        auto *booking = qobject_cast<TBookingForm *>(list);
        ASSERT_NE(booking, nullptr) << "the booking list";
        journalRows = booking->lines->rowCount();
        booking->reject();
      });
      static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    kwdItem->trigger();
    EXPECT_EQ(journalRows, 3) << "heading, the cylinder and the key";
    EXPECT_EQ(countOfClass(6), 4);
    int journals = 0;
    for (const auto &entry : fs::directory_iterator(home / "Daten/ImportJournal"))
      journals += entry.path().extension() == ".csv";
    EXPECT_EQ(journals, 1);
  }
}
