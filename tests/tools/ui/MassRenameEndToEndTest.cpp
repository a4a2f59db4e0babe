// The mass renaming end to end in the program's main window on a fresh data
// folder seeded through the core: "Namensteil entfernen" cuts the names of
// the records the active page lists (and only those), on a record page and
// on the keys page; on a page without a record list it is greyed.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tools/ui/RenameFormUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace {

std::string nameOf(int64_t id) {
  std::string name;
  DB->getValue(name, id, "n");
  return name;
}

TEST(MassRenameEndToEndTest, CutsTheNamesTheActivePageLists) {
  TProgramWindowRun run("vaultra-rename-e2e-");
  installRecordPages();
  installToolsWindows(nullptr);
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);
  auto *tabs = run.window->findChild<QTabBar *>("PageControl");
  ASSERT_NE(tabs, nullptr);

  int64_t door1 = 0, door2 = 0, store = 0, key = 0;
  changeUnderFolderLock(*DB, [&] {
    door1 = DB->newNamedRecord(3, "Tür 1 (alt)", "");
    door2 = DB->newNamedRecord(3, "Tür 2 (alt)", "");
    store = DB->newNamedRecord(3, "Lager (alt)", "");
    key = DB->newNamedRecord(4, "Haupt (alt)", "");
  });

  // The doors page lists only the doors its search lets through.
  tabs->setCurrentIndex(tabDoors);
  QApplication::processEvents();
  auto *doors = run.window->findChild<TFrameDoors2 *>();
  ASSERT_NE(doors, nullptr);
  doors->ListingFrame->SeekCombo->setEditText("Tür");
  QApplication::processEvents();
  ASSERT_EQ(doors->ListingFrame->ListBox->model()->rowCount(), 2);

  bool enabled = false;
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TRenameForm *>(w);
    ASSERT_NE(form, nullptr);
    enabled = form->DeletePartBtn->isEnabled();
    // An empty word changes nothing and keeps the window open.
    form->DeletePartBtn->click();
    EXPECT_TRUE(form->isVisible());
    form->SeekEd->setText(" (");
    form->DeletePartBtn->click();
    if (form->isVisible()) {
      ADD_FAILURE() << "the window stayed open after the cut";
      form->EscBtn->click();
    }
  });
  run.action("MassRename1")->trigger();
  EXPECT_TRUE(enabled);
  EXPECT_EQ(nameOf(door1), "Tür 1");
  EXPECT_EQ(nameOf(door2), "Tür 2");
  EXPECT_EQ(nameOf(store), "Lager (alt)") << "not listed on the page";
  EXPECT_EQ(nameOf(key), "Haupt (alt)") << "another page's record";
  // The page shows the new names.
  QStringList shown;
  QAbstractItemModel *listed = doors->ListingFrame->ListBox->model();
  for (int row = 0; row < listed->rowCount(); ++row) shown << listed->index(row, 0).data().toString();
  EXPECT_TRUE(shown.contains("Tür 1") && shown.contains("Tür 2")) << shown.join(", ").toStdString();

  // On the keys tab the keys page's list is cut.
  tabs->setCurrentIndex(tabKeys);
  QApplication::processEvents();
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TRenameForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->DeletePartBtn->isEnabled());
    form->SeekEd->setText(" (");
    form->DeletePartBtn->click();
    if (form->isVisible()) form->EscBtn->click();
  });
  run.action("MassRename1")->trigger();
  EXPECT_EQ(nameOf(key), "Haupt");
  EXPECT_EQ(nameOf(store), "Lager (alt)");

  // A page without a record list leaves nothing to cut.
  tabs->setCurrentIndex(tabDeadlines);
  QApplication::processEvents();
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TRenameForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->DeletePartBtn->isEnabled());
    form->EscBtn->click();
  });
  EXPECT_FALSE(showRenameForm());
}

}  // namespace
