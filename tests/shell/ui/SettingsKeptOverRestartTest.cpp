// What a person chooses at the first login, before any user exists (the
// language, the keys' list order, the locking plan's columns), is still in
// force after the program was ended by each of its ways and started again.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/LngUnit.h"
#include "base/SettingsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tools/PlanUnit.h"

TEST(SettingsKeptOverRestartTest, LanguageListOrderAndPlanColumnsSurviveEveryWayOfEnding) {
  enum TEnd { endCloseEvent, endFileMenu, endWithoutCloseEvent };
  const struct {
    const char *name;
    TEnd end;
  } cases[] = {
      {"window closed (Alt+F4, close button)", endCloseEvent},
      {"Datei > Programm beenden", endFileMenu},
      {"program ended without a close event", endWithoutCloseEvent},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TProgramWindowRun run("vaultra-keep-");
    // An installed program has a settings file (the installer leaves an
    // empty one); here it stands where the search looks after the program's
    // own folder.
    const std::filesystem::path ini = std::filesystem::path(getenv("XDG_CONFIG_HOME")) / "Quelm/Vaultra/Vaultra.ini";
    std::filesystem::create_directories(ini.parent_path());
    { std::ofstream(ini.string()).flush(); }
    resetSettingsStores();
    installRecordPages();
    std::string columns;
    {
      ASSERT_TRUE(run.open());
      run.login();
      ASSERT_TRUE(loggedIn);
      ASSERT_EQ(currentUserId, 0) << "no user exists yet";
      chooseLanguage(run.window.get(), lngGerman);
      ASSERT_EQ(lngEnvironment->chosenLanguage, lngGerman);

      showPage(tabKeys, true);
      QApplication::processEvents();
      QAction *byValue = run.action("SortAdjust1");
      ASSERT_NE(byValue, nullptr);
      byValue->trigger();
      QApplication::processEvents();
      ASSERT_EQ(naturalSortFlags[4], 1);

      // What the plan stores when its window closes, with the door column
      // added to the default ones.
      TPlanView view;
      readPlanViewSetting(planViewSetting, view);
      view.toggle(pcDoor);
      columns = view.letters();
      EXPECT_TRUE(storePlanViewSetting(planViewSetting, view, currentUserId));

      switch (c.end) {
        case endCloseEvent: EXPECT_TRUE(run.window->close()); break;
        case endFileMenu:
          ASSERT_NE(run.action("FileClosePgm"), nullptr);
          run.action("FileClosePgm")->trigger();
          QApplication::processEvents();
          EXPECT_FALSE(run.window->isVisible());
          break;
        case endWithoutCloseEvent: break;
      }
    }
    run.window.reset();
    finishProgramUnits();
    resetSettingsStores();
    naturalSortFlags.fill(0);
    planViewSetting.clear();
    startProgramUnits();
    installQtShellWindow();
    setUiHooks(&run.hooks);

    ASSERT_TRUE(run.open());
    EXPECT_EQ(lngEnvironment->chosenLanguage, lngGerman) << "at the login page already";
    run.login();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(lngEnvironment->chosenLanguage, lngGerman);
    EXPECT_EQ(naturalSortFlags[4], 1) << "keys sorted 1, 2 ... 10";
    EXPECT_EQ(planViewSetting, columns);
    EXPECT_TRUE(run.window->close());
  }
}
