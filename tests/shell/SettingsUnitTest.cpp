/*
 * Checks the model behind the settings window without the window: a test loads a TSettingsModel,
 * changes its fields or calls its click handlers, and looks for the effect where it must end up.
 * Plain fields reach the database only through saveSettings, whereas the click handlers act at
 * once on the settings file, the global switches or the program starter. The fixture puts a
 * recorder in place of the program starter and resets the settings stores before and after each
 * test, so a run launches no second program and hands no setting on to the next test.
 */
#include "shell/SettingsUnit.h"

#include <functional>

#include "base/SettingsUnit.h"
#include "base/BasicsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/MandantUnit.h"
#include "data/PasswordUnit.h"
#include "platform/Files.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

struct TStart {
  std::vector<std::string> args;
  int calls = 0;
} start;

// Reports success, so the model goes on as if the program had started. Only the arguments of the
// latest call are kept, while the count grows with each one.
bool recordStart(const std::string &, const std::vector<std::string> &args, const std::string &, bool) {
  start.args = args;
  ++start.calls;
  return true;
}

}  // namespace

class SettingsModelTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The recorder outlives the single test, so it must begin at zero calls here.
    start = TStart();
    previousStarter_ = setProgramStarter(recordStart);
    getPgmSet().dataFolder = dataFolder;
    resetSettingsStores();
  }
  void TearDown() override {
    // Undoes SetUp before the base class is torn down, because the starter and the stores belong
    // to this fixture alone.
    setProgramStarter(previousStarter_);
    resetSettingsStores();
    ShellTest::TearDown();
  }
  // Joins the five values in a fixed order with a comma after each, so one comparison covers them
  // all. The string is declared inside the loop so that one key's value cannot show up under the
  // next.
  std::string storedPolicy(TMiniDB &store) {
    const int64_t settings = store.getSettingsRecordId(false);
    std::string out;
    for (const char *key : {"PwLen", "PwLow", "PwCap", "PwDig", "PwSpc"}) {
      std::string value;
      store.getValue(value, settings, key);
      out += value + ",";
    }
    return out;
  }

 private:
  TProgramStarter previousStarter_ = nullptr;
};

TEST_F(SettingsModelTest, ValuesAreWrittenBackInOneChangeAndReadElsewhere) {
  TSettingsModel model;
  model.loadSettings(false);
  EXPECT_TRUE(model.mayChange);
  EXPECT_EQ(model.page, spGeneral);
  EXPECT_EQ(model.pageList.size(), 4u);
  EXPECT_EQ(model.startClass, 4);
  ASSERT_EQ(model.startTabChoices.size(), 4u);  // buildings, doors, keys, persons
  // The loaded default is 4, so finding 5 later proves that this change was stored.
  model.startClass = 5;
  model.pwLen = "8";
  model.pwDig = "zwei";  // not a number: no requirement
  // Blanks around a number are accepted: this is stored as 1.
  model.pwSpc = " 1 ";
  model.minStoreKeys = true;
  ASSERT_TRUE(model.saveSettings());
  EXPECT_TRUE(minStockWarning);

  // A second database object on the same folder sees only what reached the disk, so a value merely
  // held in the memory of DB would fail below.
  TMiniDB second;
  ASSERT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
  // PwLen gives 8 and PwSpc 1; the text in PwDig gives 0, as do PwLow and PwCap, which were left
  // alone.
  EXPECT_EQ(storedPolicy(second), "8,0,0,0,1,");
  std::string stic, minimum;
  // The start class is an ini value under id 0, while the minimum stock switch sits in the
  // settings record.
  second.getIniValue(stic, 0, "stic");
  second.getValue(minimum, second.getSettingsRecordId(false), "MinStkKeys");
  EXPECT_EQ(stic, "5");
  EXPECT_EQ(minimum, "1");

  TSettingsModel again;
  // Loading with true opens on the templates page, where false opened on the general one.
  again.loadSettings(true);
  EXPECT_EQ(again.page, spTemplates);
  EXPECT_EQ(again.startClass, 5);
  EXPECT_EQ(again.pwLen, "8");
  EXPECT_EQ(again.pwDig, "0");
  EXPECT_TRUE(again.minStoreKeys);
}

TEST_F(SettingsModelTest, WithoutRightNineNothingIsSaved) {
  userAuth->values[rightChangeSettings] = rightNo;
  // The right to configure prints stays granted, to show that it does not unlock the settings
  // checked here.
  userAuth->values[rightConfigurePrints] = rightYes;
  TSettingsModel model;
  model.loadSettings(false);
  EXPECT_FALSE(model.mayChange);
  EXPECT_FALSE(model.pageListEnabled);
  EXPECT_FALSE(model.dataDirEditEnabled);
  const std::string before = storedPolicy(*DB);
  model.pwLen = "12";
  model.startClass = 2;
  model.WebLinksCheckClick(false);
  model.RandomUsernameCheckClick(true);
  model.personsTerm = "Mieter";
  model.PersonsTermTakeBtnClick();
  // Without the right, saving still returns true: nothing was written, but it does not count as a
  // failure.
  EXPECT_TRUE(model.saveSettings());
  EXPECT_FALSE(model.DataDirEditBtnClick());
  // Reloading makes the comparison rest on the stored data instead of values in memory.
  DB->reloadDB();
  EXPECT_EQ(storedPolicy(*DB), before);
  std::string stic;
  DB->getIniValue(stic, 0, "stic");
  EXPECT_EQ(stic, "");
  EXPECT_EQ(readSetting(skDataFolder, "WebLinks"), "");
  EXPECT_EQ(readSetting(skDataFolder, "AltBlocking"), "");
  EXPECT_EQ(readSetting(skDataFolder, "PersonsTerm"), "");
  EXPECT_EQ(start.calls, 0);
}

// A setting the window stores at once that cannot be written to the data
// folder's settings file is told with the file's name; a note that the
// setting takes effect after a restart would promise what the file does not
// hold.
TEST_F(SettingsModelTest, ASettingThatCannotBeWrittenIsToldWithTheFile) {
  const std::string file = dataFolder + "Vaultra.ini";
  struct Case {
    const char *key;
    std::function<void(TSettingsModel &)> click;
  } cases[] = {
      {"WebLinks", [](TSettingsModel &m) { m.WebLinksCheckClick(false); }},
      {"AltBlocking", [](TSettingsModel &m) { m.RandomUsernameCheckClick(true); }},
      {"PersonsTerm",
       [](TSettingsModel &m) {
         m.personsTerm = "Mieter";
         m.PersonsTermTakeBtnClick();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    resetSettingsStores();
    TSettingsModel model;
    model.loadSettings(false);
    hooks.entries.clear();
    // From the first write, sync, rename or link on, the steps fail and keep failing, so a second
    // attempt by the store cannot succeed either.
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.persist = true;
    plan.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
    fsSetFaultPlan(&plan);
    c.click(model);
    // The plan is a local variable, so it has to be withdrawn before the round ends and before the
    // click is repeated.
    fsSetFaultPlan(nullptr);
    // Without a hit the click never reached a failing step, and the checks below would prove
    // nothing.
    ASSERT_GT(plan.hits, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::vector<std::string> shown = hooks.texts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(file), std::string::npos) << shown[0];
    EXPECT_FALSE(hooks.saw(getSettingsPhraseText(16)));
    // Nothing failing, the same click stores it without a word but the note.
    hooks.entries.clear();
    c.click(model);
    EXPECT_NE(readFileBytes(file).find(c.key), std::string::npos);
    // The loop also passes when no message appears, since not every setting has to show the
    // restart note.
    for (const std::string &text : hooks.texts()) EXPECT_EQ(text, getSettingsPhraseText(16));
    // The next round expects the file to be absent after its failed click.
    std::filesystem::remove(file);
  }
}

TEST_F(SettingsModelTest, ClicksActAtOnce) {
  TSettingsModel model;
  model.loadSettings(false);
  // Switched on first, so that the click has something to turn off.
  webLinksEnabled = true;
  model.WebLinksCheckClick(false);
  EXPECT_EQ(readSetting(skDataFolder, "WebLinks"), "0");
  openWebLink("https://www.quelm.de/");
  EXPECT_TRUE(window.opened.empty());
  model.WebLinksCheckClick(true);
  // Switching on again leaves the entry empty instead of storing 1: a missing entry means on.
  // AltBlocking below works the other way round and stores 1 for on.
  EXPECT_EQ(readSetting(skDataFolder, "WebLinks"), "");

  model.RandomUsernameCheckClick(true);
  EXPECT_EQ(readSetting(skDataFolder, "AltBlocking"), "1");
  EXPECT_TRUE(hooks.saw(getSettingsPhraseText(16)));

  model.SigPadCheckClick(false);
  EXPECT_FALSE(signaturePadEnabled);
  std::string sigPad;
  // Kept under the user's id, so the choice belongs to this user and not to the data folder.
  DB->getIniValue(sigPad, currentUserId, "SigPad");
  EXPECT_EQ(sigPad, "0");
  model.SigPadCheckClick(true);
  EXPECT_TRUE(signaturePadEnabled);

  model.SaveWithoutBakCheckClick(true);
  EXPECT_TRUE(DB->getDirectSaveMethod());
  model.SaveWithoutBakCheckClick(false);
  EXPECT_FALSE(DB->getDirectSaveMethod());

  model.fillTermCombos();
  ASSERT_EQ(model.personsTerms.size(), 7u);
  model.personsTerm = "Mieter";
  model.departmentTerm = "Kennung";
  // Choosing a term only enables the take button; the button then stores both terms, renames the
  // tab and disables itself again.
  model.PersonsTermComboChange();
  EXPECT_TRUE(model.termTakeEnabled);
  model.PersonsTermTakeBtnClick();
  EXPECT_FALSE(model.termTakeEnabled);
  EXPECT_EQ(readSetting(skDataFolder, "PersonsTerm"), "Mieter");
  EXPECT_EQ(readSetting(skDataFolder, "PersonsDeptTerm"), "Kennung");
  EXPECT_EQ(personsTerm.text, "Mieter");
  EXPECT_EQ(tabs.captions[tabPersons], "Mieter");
  TSettingsModel reopened;
  reopened.loadSettings(false);
  EXPECT_EQ(reopened.personsTerm, "Mieter");
  EXPECT_EQ(reopened.departmentTerm, "Kennung");
}

TEST_F(SettingsModelTest, DataFolderChoice) {
  TSettingsModel model;
  model.loadSettings(false);
  struct Case {
    std::string file;
    bool starts;
    // The word the refusal must quote. Null together with starts being false means that the choice
    // is passed over without a message.
    const char *refused;
  } cases[] = {
      {"/srv/Sandbox 2026-01-01 10.00.00/Data.qda", false, "Sandbox"},
      {"/srv/Backup/Data.qda", false, "Backup"},
      {"/srv/mysandbox/Data.qda", true, nullptr},  // the word only in lower case
      {DB->fileName, false, nullptr},               // the current file again: nothing
      {upperStr(DB->fileName), false, nullptr},
      {"", false, nullptr},                          // cancelled
  };
  for (const Case &c : cases) {
    start = TStart();
    hooks.entries.clear();
    window.openAnswer = c.file;
    EXPECT_EQ(model.DataDirEditBtnClick(), c.starts) << c.file;
    EXPECT_EQ(start.calls, c.starts ? 1 : 0) << c.file;
    if (c.refused) {
      EXPECT_TRUE(hooks.saw(std::string("\"") + c.refused + "\"")) << c.file;
    } else if (!c.starts) {
      EXPECT_TRUE(hooks.entries.empty()) << c.file;
    }
  }
  window.openAnswer = "/srv/mysandbox/Data.qda";
  model.DataDirEditBtnClick();
  // The new program gets the folder with its closing slash and without the file name, as the last
  // argument.
  EXPECT_EQ(start.args.back(), "DataPath=/srv/mysandbox/");
  // The same choice that was accepted above is now refused, because the program already runs in a
  // sandbox. The base fixture clears the flag afterwards.
  sandboxActive = true;
  EXPECT_FALSE(model.DataDirEditBtnClick());
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(75)));
}

TEST_F(SettingsModelTest, AutoLoginTokenOnlyForTheCurrentPasswordForm) {
  const int64_t user = currentUserId;
  EXPECT_EQ(autoLoginText(user), "");
  DB->setValue(user, "pw", "geheim");  // an old record: the password in the clear
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(autoLoginText(user), "");
  ASSERT_TRUE(storeUserPassword(DB, user, "Neu!2026"));
  DB->flushCacheAndSaveDB();
  const std::string token = autoLoginText(user);
  // The token is the user's id in the clear, a semicolon and a sealed code. Searching backwards
  // from position 0 tests for the prefix alone.
  ASSERT_EQ(token.rfind("autoLogin=" + std::to_string(user) + ";", 0), 0u) << token;
  std::string code = token.substr(token.find(';') + 1);
  // Unseals the code in place with the user's id as the key; the result must equal the stored form
  // of the password, not the password itself.
  ASSERT_TRUE(unsealText(uint32_t(user), code, true));
  EXPECT_EQ(code.find("Neu!2026"), std::string::npos);
  std::string pw;
  DB->getValue(pw, user, "pw");
  EXPECT_EQ(code, pw);
  // A new password draws a new code: the old token no longer fits.
  ASSERT_TRUE(storeUserPassword(DB, user, "Anders#7"));
  DB->flushCacheAndSaveDB();
  EXPECT_NE(autoLoginText(user), token);
  TSettingsModel model;
  model.loadSettings(false);
  EXPECT_EQ(model.autoLogin, autoLoginText(user));
}
