// The data folder check and the wording dialog, run modally on a content
// form offscreen and driven through their controls.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/DataFoldersFrameUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/DataFoldersFrameUnitUi.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/WordingDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/TopFrameRunner.h"

namespace fs = std::filesystem;

namespace {

class DataFoldersAndWordingTest : public VaultraTest {
 protected:
  // The dialogs appear as frames inside this content form, so it is sized and shown before a test
  // starts, and the pending show and layout events are handled first.
  void SetUp() override {
    VaultraTest::SetUp();
    form = std::make_unique<TContentForm>();
    form->resize(1200, 700);
    form->show();
    QApplication::processEvents();
  }
  // The form goes before the base class clears up the environment it was built in.
  void TearDown() override {
    form.reset();
    VaultraTest::TearDown();
  }
  std::unique_ptr<TContentForm> form;
};

}  // namespace

TEST_F(DataFoldersAndWordingTest, CheckWindowListsTheFoldersAndTestsOneByWriting) {
  // The settings are global: copied here and put back as soon as the window has closed.
  const TPgmSet saved = getPgmSet();
  getPgmSet().programFolder = tempDir.string() + "/";
  std::string notFound, written;
  // Handed over before the window opens, because runDataFoldersCheck returns only after the window
  // has closed. The texts are copied into locals so that they can be checked after that.
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    auto *grid = w->findChild<TStringGrid *>("Grid");
    // Cells takes the column first: column 1 holds the folder, or the not-found text, and column 2
    // the result of the write test.
    notFound = grid->Cells(1, 4);
    // Folder row 4 is missing: neither button does anything with it.
    grid->setRow(4);
    w->findChild<QPushButton *>("WriteBtn")->click();
    EXPECT_EQ(grid->Cells(2, 4), "");
    // The user's settings folder is written in and the test folder goes again.
    fs::create_directories(grid->Cells(1, 1));
    // WriteBtn works on the selected row. Row 1's folder has just been created, so this time the
    // test can write and column 2 becomes "Ok".
    grid->setRow(1);
    w->findChild<QPushButton *>("WriteBtn")->click();
    written = grid->Cells(2, 1);
    EXPECT_FALSE(w->findChild<QPushButton *>("SetIniBtn")->isEnabled());
    // Ends the modal run; without it the call below would not return.
    w->requestClose(11);
  });
  runDataFoldersCheck(form.get());
  getPgmSet() = saved;
  EXPECT_EQ(notFound, kFolderNotFound);
  EXPECT_EQ(written, "Ok");
}

TEST_F(DataFoldersAndWordingTest, WordingStoresBothNamesOnOkOnlyForBuildingsDoorsAndPersons) {
  // Paired with finishUnitVT100 at the end of the test.
  startUpUnitVT100();
  lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  lngEnvironment->setLanguage(lngGerman, lngEnglish);
  static const fs::path folder = makeTempDir("vaultra-wording-");
  ASSERT_TRUE(DB->openDatabase(folder.string() + "/", "Data", "Vaultra"));
  // Class 4 has no wording of its own: the call returns false at once and leaves no frame on the
  // form.
  EXPECT_FALSE(editClassWording(form.get(), 4));  // keys: nothing shown
  EXPECT_EQ(form->topWindowFrame(), nullptr);
  const std::string code = getCurrentLanguageCode();
  ASSERT_FALSE(code.empty());

  onTopFrame(form.get(), [](TWindowFrame *w) {
    // The blanks around the name are typed on purpose; "  Haus " is stored as "Haus".
    w->findChild<QLineEdit *>("SingularEd")->setText("  Haus ");
    w->findChild<QLineEdit *>("PluralEd")->setText("Häuser");
    // Closing with 1 counts as OK: editClassWording returns true and both names are stored under
    // the current language code.
    w->requestClose(1);
  });
  EXPECT_TRUE(editClassWording(form.get(), 2));
  std::string one, many;
  ASSERT_TRUE(getCustomClassNames(2, code, one, many));
  EXPECT_EQ(one, "Haus");
  EXPECT_EQ(many, "Häuser");

  onTopFrame(form.get(), [](TWindowFrame *w) {
    // The second run opens with the stored name, not with an empty field.
    EXPECT_EQ(w->findChild<QLineEdit *>("SingularEd")->text(), "Haus");
    w->findChild<QLineEdit *>("SingularEd")->setText("Villa");
    // Closing with 2 cancels, so the call returns false and "Villa" is dropped; the names read
    // afterwards are still the first ones.
    w->requestClose(2);
  });
  EXPECT_FALSE(editClassWording(form.get(), 2));
  getCustomClassNames(2, code, one, many);
  EXPECT_EQ(one, "Haus");
  finishUnitVT100();
}
