// The settings dialog end to end: a user logged in through the core changes
// holder terms, password policy and start page in the real dialog; a reopen
// shows them, another store object sees them; without right 9 nothing
// changes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <cstdlib>
#include <functional>

#include "base/SettingsUnit.h"
#include "data/PasswordUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/SettingsUnitUi.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ui/TopFrameRunner.h"

namespace {

// Runs f on the settings frame once its window frame runs its loop.
void onSettings(TContentForm *form, std::function<void(TSettingsFrame *)> f) {
  // Register the step before calling showSettingsDialog, whose window frame it waits for. The
  // lambda holds its own copy of f, since it runs after onSettings has returned.
  onTopFrame(form, [f](TWindowFrame *top) {
    TSettingsFrame *frame = nullptr;
    // The search covers nested children too, and the first settings frame found wins.
    for (TContentFrame *child : top->findChildren<TContentFrame *>())
      if (!frame) frame = dynamic_cast<TSettingsFrame *>(child);
    if (!frame) {
      ADD_FAILURE() << "no settings frame";
      // f normally ends the dialog by clicking its button. As f is skipped here, the frame has to
      // be asked to close instead.
      top->requestClose(11);
      return;
    }
    f(frame);
  });
}

// Fixture with a shown main form and a logged-in admin holding the rights of its user record.
// Tests that need fewer rights overwrite userAuth after SetUp.
class SettingsDialogTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    getPgmSet().dataFolder = dataFolder;
    resetSettingsStores();
    form = std::make_unique<TContentForm>();
    form->resize(1000, 700);
    form->show();
    appMainWindow = form.get();
    // A user as the login makes one: password checked by the core, rights
    // filled from the user record.
    const int64_t admin = make(1, {{"n", "Admin"}});
    // The password is stored and flushed before it is verified. A failed assertion ends SetUp, and
    // the test body is then not run.
    ASSERT_TRUE(storeUserPassword(DB, admin, "Start#2026"));
    DB->flushCacheAndSaveDB();
    ASSERT_TRUE(verifyUserPassword(admin, "Start#2026"));
    currentUserId = admin;
    currentUserName = "Admin";
    loggedIn = true;
    fillUserAuthAtLogin(userAuth, admin);
  }
  void TearDown() override {
    // appMainWindow is a plain pointer to the form that the fixture owns, so it is cleared before
    // the form is destroyed.
    appMainWindow = nullptr;
    form.reset();
    resetSettingsStores();
    ShellTest::TearDown();
  }
  std::string policyText(TMiniDB &store) {
    int64_t settings = store.getSettingsRecordId(false);
    std::string out, value;
    for (const char *key : {"PwLen", "PwLow", "PwCap", "PwDig", "PwSpc"}) {
      store.getValue(value, settings, key);
      // Each value is followed by a comma, the last one too, so five values give a text such as
      // "10,0,0,2,0,".
      out += value + ",";
    }
    return out;
  }

  std::unique_ptr<TContentForm> form;
};

TEST_F(SettingsDialogTest, ChangesReachTheStoresAndShowOnReopen) {
  const std::string extrasShot = tempPath("settings-extras.png").string();
  // Capturing by reference is fine here, because the step runs inside showSettingsDialog while
  // this test's locals still exist.
  onSettings(form.get(), [&](TSettingsFrame *f) {
    EXPECT_TRUE(f->ListBox->isEnabled());
    EXPECT_TRUE(f->GeneralSheet1->isVisible());
    // The button becomes usable only after a term differs, so it is checked before and after the
    // two changes.
    EXPECT_FALSE(f->PersonsTermTakeBtn->isEnabled());
    f->PersonsTermCombo->setCurrentText("Mieter");
    f->PersonsDeptTermCombo->setCurrentText("Kennung");
    EXPECT_TRUE(f->PersonsTermTakeBtn->isEnabled());
    f->PersonsTermTakeBtn->click();
    selectComboObject(f->StartTabCombo, 5, false);
    f->PwLenEd->setText("10");
    // Not a number on purpose: it is expected to be stored as 0 and to show as "0" on reopening.
    f->PwCapEd->setText("x");
    f->PwDigEd->setText("2");
    // Windows of later versions: disabled, and a tool tip says why.
    EXPECT_FALSE(f->KeySystemsBtn->isEnabled());
    EXPECT_FALSE(f->MandantBtn->isEnabled());
    EXPECT_FALSE(f->templateButtons[0]->isEnabled());
    EXPECT_FALSE(f->KeySystemsBtn->toolTip().isEmpty());
    f->ListBox->setCurrentRow(2);
    EXPECT_TRUE(f->ExtrasSheet3->isVisible());
    EXPECT_FALSE(f->GeneralSheet1->isVisible());
    EXPECT_FALSE(f->autoLoginEd->text().isEmpty());
    f->grab().save(QString::fromStdString(extrasShot));
    f->SettingsHidePanelBtn->click();
  });
  showSettingsDialog(form.get(), false);
  EXPECT_EQ(form->topWindowFrame(), nullptr);

  EXPECT_EQ(personsTerm.text, "Mieter");
  EXPECT_EQ(tabs.captions[tabPersons], "Mieter");
  // A separate store object opens the same folder, so it sees what was written there and not what
  // DB holds in memory.
  TMiniDB second;
  ASSERT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
  // Order is PwLen, PwLow, PwCap, PwDig, PwSpc: 10 and 2 were typed, "x" became 0, and the two
  // untouched fields are 0.
  EXPECT_EQ(policyText(second), "10,0,0,2,0,");
  std::string stic;
  second.getIniValue(stic, 0, "stic");
  EXPECT_EQ(stic, "5");
  EXPECT_EQ(readFileBytes(dataFolder + "Vaultra.ini").find("PersonsTerm=Mieter") != std::string::npos, true);

  const std::string generalShot = tempPath("settings-general.png").string();
  onSettings(form.get(), [&](TSettingsFrame *f) {
    EXPECT_EQ(f->PersonsTermCombo->currentText(), "Mieter");
    EXPECT_EQ(f->PersonsDeptTermCombo->currentText(), "Kennung");
    EXPECT_EQ(getComboSelectedObject(f->StartTabCombo, 0), 5);
    EXPECT_EQ(f->PwLenEd->text(), "10");
    EXPECT_EQ(f->PwCapEd->text(), "0");
    f->grab().save(QString::fromStdString(generalShot));
    f->SettingsHidePanelBtn->click();
  });
  showSettingsDialog(form.get(), false);
}

TEST_F(SettingsDialogTest, WithoutRightNineOnlyTheTemplatesPage) {
  userAuth->values[rightChangeSettings] = rightNo;
  userAuth->values[rightConfigurePrints] = rightYes;
  const std::string before = policyText(*DB);
  onSettings(form.get(), [](TSettingsFrame *f) {
    EXPECT_FALSE(f->ListBox->isEnabled());
    EXPECT_TRUE(f->TemplatesSheet4->isVisible());
    EXPECT_FALSE(f->PwLenEd->isEnabled());
    // Disabling a line edit blocks the keyboard but not setText, so the new value really stands in
    // the field when the dialog closes.
    f->PwLenEd->setText("20");  // even when typed in, nothing is saved
    f->SettingsHidePanelBtn->click();
  });
  showSettingsDialog(form.get(), true);
  // Reloading first makes the comparison use the stored policy.
  DB->reloadDB();
  EXPECT_EQ(policyText(*DB), before);
  std::string stic;
  DB->getIniValue(stic, 0, "stic");
  EXPECT_EQ(stic, "");
}

TEST_F(SettingsDialogTest, LaterWindowsOpenOnceTheyExist) {
  int keySystems = 0, templates = 0;
  // Returns true on each call while counting it. Both handlers refer to local counters of this
  // test.
  settingsWindows.editKeySystems = [&] { return ++keySystems > 0; };
  settingsWindows.editTemplate = [&](const TTemplateFamily &family, int64_t, int64_t, int64_t) {
    EXPECT_EQ(family.templateType, 8);
    ++templates;
  };
  onSettings(form.get(), [](TSettingsFrame *f) {
    EXPECT_TRUE(f->KeySystemsBtn->isEnabled());
    // No handler was set for this button, so it stays disabled while its neighbour is enabled.
    EXPECT_FALSE(f->MandantBtn->isEnabled());
    f->KeySystemsBtn->click();
    f->templateButtons[1]->click();
    f->SettingsHidePanelBtn->click();
  });
  showSettingsDialog(form.get(), true);
  // settingsWindows outlives the test, so the handlers are dropped before the counters they refer
  // to go out of scope.
  settingsWindows = TSettingsWindows();
  EXPECT_EQ(keySystems, 1);
  EXPECT_EQ(templates, 1);
}

}  // namespace
