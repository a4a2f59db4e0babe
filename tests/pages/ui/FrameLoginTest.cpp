// The login page offscreen, driven through its controls.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameLoginUnit.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/ui/GridHelpers.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Drives the login page through its grid, combo box, fields and buttons against a database opened
// in a folder of the run. SetUp loads the language texts and opens the database before it builds
// the page, and afterLogin counts the logins that get through. A test then enters at prepareLogin
// for the tenant choice or at afterDatabaseOpen for the user login. Tenants, login state and
// parameters are globals shared with the page, so TearDown puts them back.
class FrameLoginUiTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    savedParams = getPgmParams().items();
    getPgmParams().setItems({"datapath=x"});  // the tenant list is the test's
    resetSettingsStores();
    startUpUnitVT100();
    lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
    lngEnvironment->setLanguage(lngGerman, lngEnglish);
    const std::filesystem::path folder = runDataFolder("vaultra-loginui-");
    // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs, so it has to
    // cope with a page that was not made.
    ASSERT_TRUE(DB->openDatabase(folder.string() + "/", "Data", "Vaultra"));
    setJournalFolder(folder.string() + "/");
    page = std::make_unique<TFrameLogin>();
    page->resize(1000, 650);
    page->setupPage();
    page->show();
    page->afterLogin = [this] { ++logins; };
    loggedIn = false;
    currentUserId = 0;
  }
  void TearDown() override {
    // The page goes first, while the tenants, the language and the counter its callback uses still
    // exist.
    page.reset();
    tenants.clear();
    currentTenant = nullptr;
    // The tenant test's callback refers to a local counter that is gone by now, so it must not
    // stay set.
    onMandantChosen = nullptr;
    loggedIn = false;
    currentUserId = 0;
    setJournalFolder("");
    finishUnitVT100();
    getPgmParams().setItems(savedParams);
    resetSettingsStores();
    VaultraTest::TearDown();
  }
  int64_t addUser(const std::string &name, const std::string &password) {
    int64_t id = 0;
    // Record and password are written under one folder lock; the id stays 0 unless the callback
    // runs.
    changeUnderFolderLock(*DB, [&] {
      id = DB->newNamedRecord(1, name, "");
      storeUserPassword(DB, id, password);
    });
    return id;
  }
  std::unique_ptr<TFrameLogin> page;
  std::vector<std::string> savedParams;
  int logins = 0;
};

}  // namespace

TEST_F(FrameLoginUiTest, TenantChoiceShowsTheListAndADoubleClickChoosesTheRow) {
  // Entry 0 holds the column headings, so the grid row equals the index in tenants: Cells(0, 2),
  // column first, is the name of tenants[2].
  tenants.resize(3);
  tenants[0].name = "Mandant";
  tenants[0].title = "Bezeichnung";
  tenants[1].name = "Nord";
  tenants[1].title = "Werk Nord";
  tenants[2].name = "Sued";
  tenants[2].title = "Werk Süd";
  int chosen = 0;
  onMandantChosen = [&] { ++chosen; };
  EXPECT_EQ(page->prepareLogin(), 9);
  EXPECT_TRUE(page->mandantPanelVisible());
  EXPECT_FALSE(page->LoginGroupBox->isVisible());
  EXPECT_EQ(page->MandantGrid->Cells(0, 2), "Sued");
  EXPECT_EQ(page->MandantGrid->Cells(1, 0), "Bezeichnung");
  page->MandantGrid->setRow(0);
  page->MandantGridDblClick();  // the heading row does nothing
  EXPECT_EQ(chosen, 0);
  page->MandantGrid->setRow(2);
  page->MandantSelectBtn->click();
  EXPECT_EQ(chosen, 1);
  // Compares addresses: the choice must point into tenants itself, which holds as long as the
  // vector is not resized.
  EXPECT_EQ(currentTenant, &tenants[2]);
}

TEST_F(FrameLoginUiTest, WrongPasswordIsToldAndTheRightOneLogsIn) {
  // Zora is made before Anna so that id order and alphabetical order differ; index 1 is therefore
  // Anna.
  addUser("Zora", "z-pass");
  addUser("Anna", "geheim");
  page->afterDatabaseOpen();
  EXPECT_FALSE(page->mandantPanelVisible());
  ASSERT_EQ(page->LoginNameCombo->count(), 2);
  EXPECT_EQ(page->LoginNameCombo->itemText(0), "Zora");  // id order
  page->LoginNameCombo->setCurrentIndex(1);
  page->LoginPWEd->setText("falsch");
  page->LoginOkBtn->click();
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(hooks.saw("Benutzername oder Passwort falsch."));
  EXPECT_EQ(page->LoginPWEd->text(), "falsch");  // kept for correcting
  // Blanks around the password do not count: " geheim " matches the stored "geheim".
  page->LoginPWEd->setText(" geheim ");
  page->LoginOkBtn->click();
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(loggedIn);
  EXPECT_FALSE(page->LoginOkBtn->isEnabled());
  EXPECT_FALSE(page->LoginPWEd->isEnabled());
  EXPECT_EQ(page->LoginPWEd->text(), "");
}

TEST_F(FrameLoginUiTest, EmptyDatabaseShowsTheNoUsersHintAndLetsAnyNameIn) {
  page->afterDatabaseOpen();
  EXPECT_EQ(page->LoginNameCombo->count(), 0);
  const std::string hint = getPhraseByIDCR(66);
  bool shown = false;
  // The search runs from the hint to the label, so a label carrying just part of the hint counts.
  // The length check drops empty labels, whose text would be found in any string.
  for (QLabel *label : page->LoginGroupBox->findChildren<QLabel *>())
    shown = shown || (label->isVisible() && hint.find(label->text().toStdString()) != std::string::npos &&
                      label->text().size() > 3);
  EXPECT_TRUE(shown);
  // No name was chosen or typed, yet the login goes through because there are no users.
  page->LoginOkBtn->click();
  EXPECT_EQ(logins, 1);
}

// With a larger desktop font the labels keep their whole texts; the fields
// stand right of them and inside the box.
TEST_F(FrameLoginUiTest, LabelsKeepTheirTextsWithALargerFont) {
  for (const int points : {9, 14, 20}) {
    QFont font = page->font();
    font.setPointSize(points);
    page->setFont(font);
    page->afterDatabaseOpen();
    // Lets the pending layout work finish, so the positions read below belong to the new font
    // size.
    QApplication::processEvents();
    for (QLabel *label : {page->UsernameLabel, page->PwLabel}) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << points << " " << label->text().toStdString();
      EXPECT_LE(label->geometry().right(), page->LoginPWEd->x()) << points;
    }
    EXPECT_LE(page->LoginPWEd->geometry().right(), page->LoginGroupBox->contentsRect().right()) << points;
    EXPECT_LE(page->LoginOkBtn->geometry().right(), page->LoginGroupBox->contentsRect().right()) << points;
  }
}
