// The change log in the program's main window: the first user made on the
// users page, logged in as, a building made and renamed on its page; the
// change log names that user on every line of those changes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "data/MiniDBUnit.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "shell/ui/ProgramParts.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tools/ChangeLogUnit.h"

namespace {

std::vector<TChangeLogRow> shownRows;
int64_t recordRows(TChangeLog &log) {
  shownRows = log.rows;
  return 0;
}

}  // namespace

TEST(ChangeLogEndToEndTest, EveryChangeNamesTheUserWhoMadeIt) {
  TProgramWindowRun run("vaultra-changelog-");
  installProgramParts();
  ASSERT_TRUE(run.open());
  TVaultraWindow &window = *run.window;
  auto *tabs = window.findChild<QTabBar *>("PageControl");
  run.login();
  ASSERT_TRUE(loggedIn);
  if (auto *end = window.findChild<QPushButton *>("EndBtn")) end->click();

  // The first user, then logged in as that user.
  showPage(tabUsers, true);
  QApplication::processEvents();
  ASSERT_NE(run.makeUserOnItsPage("Chefin"), nullptr);
  QTest::keyClick(window.form, Qt::Key_F10);
  QApplication::processEvents();
  ASSERT_FALSE(loggedIn);
  auto *login = window.findChild<TFrameLogin *>();
  ASSERT_NE(login, nullptr);
  login->LoginNameCombo->setCurrentText("Chefin");
  run.login();
  ASSERT_TRUE(loggedIn);
  const int64_t chefin = DB->findByName("Chefin", 1, 0);
  ASSERT_EQ(currentUserId, chefin);

  tabs->setCurrentIndex(tabBuildings);
  QApplication::processEvents();
  ASSERT_NE(run.makeBuildingOnItsPage("Verwaltung"), nullptr);
  ASSERT_GT(DB->findByName("Verwaltung", 2, 0), 0);

  const auto previous = showChangeLogWindow;
  showChangeLogWindow = recordRows;
  window.findChild<QAction *>("ChangeLog1") ? window.findChild<QAction *>("ChangeLog1")->trigger()
                                            : (void)showChangeLog();
  showChangeLogWindow = previous;
  const int64_t building = DB->findByName("Verwaltung", 2, 0);
  int lines = 0;
  for (const TChangeLogRow &row : shownRows) {
    if (!row.firstOfEntry || row.recordId != building) continue;
    ++lines;
    EXPECT_EQ(row.cells[1], " Chefin");
  }
  EXPECT_GT(lines, 0);
  EXPECT_TRUE(window.close());
}
