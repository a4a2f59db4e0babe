// A newcomer's first start in the real main window: the first login into a
// fresh data folder starts the demo tour; a user made at that login, every
// step with "Weiter" (or "Tour beenden" part-way), no message, no refused
// command, every text shown whole; then a building saved, the program
// closed and started again, and the user and the building are still there.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "data/MiniDBUnit.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ProgramParts.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/WindowGrab.h"

namespace fs = std::filesystem;

namespace {

// The tab each step shows (after step 0), as the tour's table gives it.
constexpr int32_t kStepTabs[] = {tabKeys,    tabKeys,    tabKeys,    tabKeys, tabKeys,      tabPersons, tabPersons,
                                 tabPersons, tabPersons, tabDoors,   tabCylinders, tabKeys};

void expectPanelShowsWholeText(QFrame *panel, int step) {
  for (QLabel *label : panel->findChildren<QLabel *>()) {
    if (!label->isVisibleTo(panel)) continue;
    const QRect inPanel(label->mapTo(panel, QPoint(0, 0)), label->size());
    EXPECT_GE(label->width(), label->sizeHint().width()) << "step " << step << ": " << label->text().toStdString();
    EXPECT_TRUE(panel->rect().contains(inPanel)) << "step " << step << ": " << label->text().toStdString();
  }
}

}  // namespace

TEST(FirstStartTourEndToEndTest, EveryStepThenWorkIsSavedAndKeptOverARestart) {
  struct Case {
    const char *name;
    int endAfterStep;  // -1: "Weiter" to the last panel, then "Tour beenden"
  } cases[] = {{"weiter-to-the-end", -1}, {"ended-at-step-3", 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TProgramWindowRun run("vaultra-tour-");
    installProgramParts();
    const fs::path data = run.home / "Daten/Data.qda";
    {
      ASSERT_TRUE(run.open());
      TVaultraWindow &window = *run.window;
      auto *tabs = window.findChild<QTabBar *>("PageControl");
      run.login();
      ASSERT_TRUE(loggedIn);
      auto *panel = window.findChild<QFrame *>("TourPanel");
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(panel->isVisible()) << "the first login into a new database starts the tour";
      auto *next = panel->findChild<QPushButton *>("NextBtn");
      auto *end = panel->findChild<QPushButton *>("EndBtn");
      expectPanelShowsWholeText(panel, 0);

      // The first user, made while the tour's welcome shows.
      tabs->setCurrentIndex(tabUsers);
      QApplication::processEvents();
      ASSERT_NE(run.makeUserOnItsPage("Chefin"), nullptr);
      ASSERT_EQ(DB->countActiveOfClass(1), 1);

      const int steps = c.endAfterStep < 0 ? int(std::size(kStepTabs)) + 1 : c.endAfterStep;
      for (int step = 1; step <= steps; ++step) {
        ASSERT_TRUE(next->isEnabled()) << "step " << step;
        QTest::mouseClick(next, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(run.hooks.texts(), std::vector<std::string>{}) << "step " << step;
        EXPECT_EQ(getBusyFlags(), 0) << "step " << step << ": commands would be refused";
        ASSERT_TRUE(panel->isVisible()) << "step " << step;
        expectPanelShowsWholeText(panel, step);
        if (step <= int(std::size(kStepTabs))) {
          EXPECT_EQ(tabs->currentIndex(), kStepTabs[step - 1]) << "step " << step;
          EXPECT_TRUE(next->isEnabled()) << "step " << step;
        }
        if (step == 1) {
          EXPECT_GE(DB->countActiveOfClass(4), 15) << "the demo keys";
          EXPECT_GE(DB->countActiveOfClass(5), 15) << "the demo persons";
        }
        grabTo(&window, (std::string("tour-") + c.name + "-step-" + std::to_string(step)).c_str());
      }
      if (c.endAfterStep < 0) EXPECT_FALSE(next->isEnabled()) << "the last panel only ends";
      QTest::mouseClick(end, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_FALSE(panel->isVisible());
      EXPECT_EQ(run.hooks.texts(), std::vector<std::string>{});
      EXPECT_EQ(DB->saveState, 0);
      EXPECT_EQ(DB->countActiveOfClass(4), 0) << "the demo records go with the tour";
      EXPECT_EQ(DB->countActiveOfClass(5), 0);
      EXPECT_EQ(DB->countActiveOfClass(1), 1) << "the user stays";
      // No page shows a demo record as its current one.
      ASSERT_NE(FrameKeys, nullptr);
      EXPECT_EQ(FrameKeys->currentKeyId(), 0);
      ASSERT_NE(FramePersons, nullptr);
      EXPECT_EQ(FramePersons->currentId(), 0);
      EXPECT_TRUE(checkReadyForCommand());

      // A building made on its page, as a user makes it.
      tabs->setCurrentIndex(tabBuildings);
      QApplication::processEvents();
      TFrameBuildings2 *buildings = run.makeBuildingOnItsPage("Verwaltung");
      ASSERT_NE(buildings, nullptr);
      EXPECT_EQ(buildings->editState(), 0);
      EXPECT_EQ(run.hooks.texts(), std::vector<std::string>{});
      EXPECT_TRUE(window.close());
    }
    run.window.reset();
    ASSERT_TRUE(fs::exists(data));

    // Started again: the database as read from its file holds the user and
    // the building, and nothing of the demo.
    ASSERT_TRUE(run.open());
    EXPECT_EQ(DB->countActiveOfClass(1), 1);
    EXPECT_GT(DB->findByName("Chefin", 1, 0), 0);
    EXPECT_GT(DB->findByName("Verwaltung", 2, 0), 0);
    EXPECT_EQ(DB->countActiveOfClass(4), 0) << "no demo key was saved";
    EXPECT_EQ(DB->countActiveOfClass(5), 0) << "no demo person was saved";
    EXPECT_TRUE(run.window->close());
    run.window.reset();
  }
}
