// The locking-system tools end to end in the program's main window on a
// fresh data folder seeded through the core: logged in through the login
// page, code 1 named "Nord-Ost" in the names list, the plan (F7) shows the
// marks and leaves on a key, and "alle Schlüssel löschen" for "Nord-Ost"
// books the held copy back, deletes every key and writes a return and a
// "Del" line per key.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/MainMenuUnit.h"
#include "shell/ui/Unit1.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/ui/KeySystemsFormUnitUi.h"
#include "tools/ui/KsSelFormUnit.h"
#include "tools/ui/PlanUnitUi.h"
#include "tools/ui/SpecialDeleteUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

TEST(LockingPlanEndToEndTest, NamePlanAndDeleteTheKeysOfASystem) {
  TProgramWindowRun run("vaultra-plan-e2e-");
  TRecordingUiHooks &hooks = run.hooks;
  installToolsWindows(nullptr);
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    run.login();
    ASSERT_TRUE(loggedIn);
    ASSERT_NE(DB, nullptr);

    int64_t door = 0, cylinder = 0, key = 0, key2 = 0, person = 0;
    changeUnderFolderLock(*DB, [&] {
      door = DB->newNamedRecord(3, "Eingang", "");
      cylinder = DB->newNamedRecord(6, "Z1", "");
      DB->setValue(cylinder, "ks", "1");
      DB->link(door, cylinder, 3, 6);
      key = DB->newNamedRecord(4, "Haupt", "");
      key2 = DB->newNamedRecord(4, "Neben", "");
      for (int64_t k : {key, key2}) {
        DB->setValue(k, "ks", "1");
        DB->setValue(k, "kt", "2");
        DB->setValue(k, "total", "2");
        DB->setValue(k, "cnt", "2");
        DB->link(k, cylinder, 4, 6);
      }
      person = DB->newNamedRecord(5, "Anna", "");
    });
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, 0, 0, "", "", "", "", "", 0,
                                     ""));

    // The names list from the menu: code 1 becomes "Nord-Ost".
    onModal([&](QWidget *w) {
      auto *form = dynamic_cast<TKeySystemsForm *>(w);
      ASSERT_NE(form, nullptr);
      form->ScrollBox1->item(0, 1)->setText("Nord-Ost");
      form->SaveBtn->click();
    });
    EXPECT_TRUE(runMenuCommand(mcKeysystems1));
    std::string name;
    keysystemNameByCode(name, 1);
    EXPECT_EQ(name, "Nord-Ost");

    // F7: the plan of "Nord-Ost" with both keys marked; leaves on the key.
    onModal([&](QWidget *w) {
      auto *form = dynamic_cast<TPlanForm *>(w);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->KeysystemCombo->currentText().toStdString(), "Nord-Ost");
      const TPlanMatrix &m = form->matrix;
      ASSERT_EQ(m.rows().size(), 1u);
      EXPECT_EQ(m.mark(3, m.columnOfKey(key)), 'X');
      EXPECT_EQ(m.mark(3, m.columnOfKey(key2)), 'X');
      form->selectCell(3, m.columnOfKey(key));
      form->GotoKeyBtn->click();
    });
    EXPECT_TRUE(runMenuCommand(mcPlan1));
    ASSERT_NE(pageControl, nullptr);
    EXPECT_EQ(pageControl->activeTab(), tabKeys);  // the key's page (its notice until the page is built)

    // "alle Schlüssel löschen" for "Nord-Ost".
    hooks.answers = {mrYes};
    onModal([&](QWidget *w) {
      auto *form = dynamic_cast<TSpecialDeleteForm *>(w);
      ASSERT_NE(form, nullptr);
      form->PageControl1->setCurrentIndex(0);
      onModal([&](QWidget *picker) {
        auto *sel = dynamic_cast<TKsSelForm *>(picker);
        ASSERT_NE(sel, nullptr);
        sel->Combo->setCurrentIndex(sel->Combo->findData(qlonglong(1)));
        onModal([](QWidget *input) { clickButton(input, "OkBtn"); });
        sel->OkBtn->click();
      });
      form->DeleteAllKeysBtn->click();
      form->CloseBtn->click();
    });
    EXPECT_TRUE(runMenuCommand(mcSpecialFunctions1));
    EXPECT_EQ(DB->countActiveOfClass(4), 0);
    EXPECT_FALSE(DB->hasLinks(person, 4));
    std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, person, true));
    EXPECT_EQ(held->count(), 0);
    EXPECT_EQ(journalActionsOf(4, key), (std::vector<std::string>{"Trans3", "Del"}));
    EXPECT_EQ(journalActionsOf(4, key2), std::vector<std::string>{"Del"});
    EXPECT_TRUE(hooks.saw("2 Keys/Nord-Ost were deleted.")) << ::testing::PrintToString(hooks.texts());  // English in force
    EXPECT_TRUE(window.close());
  }
}

}  // namespace
