/*
 * Drives the install dialog through its widgets, while the files to install come from sections
 * built in memory. The fixture redirects the home and system folders into the temp folder and
 * replaces the extractor hook, so pressing OK runs a real installation without a setup file on
 * disk. The tests read the outcome from the dialog's result, the recorded messages and questions,
 * and the files in the target folder. Hooks, places and environment are shared by the process and
 * are restored after each test.
 */
#include "setup/ui/InstallFormUnitUi.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>

#include "base/CacheUnit.h"
#include "base/CommandStrUnit.h"
#include "setup/InstallFormUnit.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes a name record directly followed by its data record for each file, so the order alone ties
// the bytes to their name: {"vaultra", "elf"} becomes the record "vaultra", then the record "elf".
std::string fileList(const std::vector<std::pair<std::string, std::string>> &files) {
  TCommandStr stream;
  for (const auto &[name, bytes] : files) {
    stream.addRec(kFileListGroup, kFileListNameId, 0, name);
    stream.addRec(kFileListGroup, kFileListDataId, 0, bytes);
  }
  return stream.buffer;
}

// Lets extractForForm, a free function without access to the fixture, reach the sections of the
// running test. SetUp sets it and TearDown clears it, since the sections end with the fixture.
TFileSections *formSections = nullptr;
void extractForForm(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save) {
  extractAllVTInstallFiles(result, installer, withProgramFiles, save, formSections);
}

class InstallFormTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char *old = std::getenv(name);
      oldEnv.emplace_back(name, old ? old : "");
    }
    setenv("HOME", tempPath("home").c_str(), 1);
    setenv("XDG_DATA_HOME", tempPath("home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tempPath("home/.config").c_str(), 1);
    // A copy is kept before the shared places are changed; TearDown writes it back.
    places = installPlaces();
    // Fixed to false so that the tests give the same result when they are run by root.
    installPlaces().isRoot = [] { return false; };
    installPlaces().allUsersProgramsFolder = tempPath("opt").string();
    installPlaces().allUsersMenuFolder = tempPath("menu").string();
    TGrowingMem mem(1000);
    // The beginning mark goes in first, ahead of the packed file lists.
    appendSection(kSectionBeginningMark, "", false, &mem);
    appendSection(kSectionPgmFiles, fileList({{"vaultra", "elf"}}), true, &mem);
    appendSection(kSectionMiscSysFiles, fileList({{"System/Languages/Vaultra.lng", "lng"}}), true, &mem);
    appendSection(kSectionLngFilesDE, fileList({{"System/Languages/de/a", "de"}}), true, &mem);
    appendSection(kSectionLngFilesEN, fileList({{"System/Languages/en/a", "en"}}), true, &mem);
    sections.fileName = "setup";
    // Setting the state by hand presents the area as already read, so no file called "setup" has
    // to exist.
    sections.state = TFileSections::fsRead;
    sections.sectionArea = mem.getString();
    formSections = &sections;
    oldExtractor = installFilesExtractor;
    installFilesExtractor = extractForForm;
    getInstallAppInfo(options);
    // A folder suggested earlier would otherwise carry over into the path this test expects.
    suggestedInstallFolder.clear();
  }
  void TearDown() override {
    installFilesExtractor = oldExtractor;
    formSections = nullptr;
    installPlaces() = places;
    TInstallForm::folderChooser = oldChooser;
    for (const auto &[name, value] : oldEnv) setenv(name.c_str(), value.c_str(), 1);
    VaultraTest::TearDown();
  }

  TInstallOptions options;
  TInstallPlaces places;
  TFileSections sections;
  TInstallFilesExtractor oldExtractor = nullptr;
  // Taken when the fixture is constructed, before a test body can replace the static chooser, so
  // TearDown has the original to put back.
  decltype(TInstallForm::folderChooser) oldChooser = TInstallForm::folderChooser;
  std::vector<std::pair<std::string, std::string>> oldEnv;
};

}  // namespace

TEST_F(InstallFormTest, WithoutRootThisUserIsPresetAndAllUsersStaysWithTheRightsMessage) {
  TInstallForm form(&options);
  EXPECT_TRUE(form.findChild<QRadioButton *>("ThisUserRadio")->isChecked());
  EXPECT_FALSE(form.findChild<QRadioButton *>("AllUsersRadio")->isChecked());
  EXPECT_EQ(form.findChild<QLineEdit *>("PathEd")->text().toStdString(),
            tempPath("home/.local/share/Quelm/Vaultra/").string());
  EXPECT_EQ(form.windowTitle().toStdString(), " Programm installieren: Vaultra (" + options.version + ")");

  // The button only changes the path; the choice for all users is made separately by the radio
  // button below.
  form.findChild<QPushButton *>("ProgramFilesBtn")->click();
  EXPECT_EQ(form.PathEd->text().toStdString(), tempPath("opt/Quelm/Vaultra/").string());
  form.findChild<QRadioButton *>("AllUsersRadio")->setChecked(true);
  form.findChild<QPushButton *>("OkBtn")->click();
  EXPECT_EQ(form.result(), 0);  // still open
  EXPECT_TRUE(hooks.saw("sudo"));
  EXPECT_FALSE(fs::exists(tempPath("opt")));
  // After the refusal the button must be usable again, or the person could not correct the choice
  // and retry.
  EXPECT_TRUE(form.OkBtn->isEnabled());
}

TEST_F(InstallFormTest, TheFolderDialogAppendsTheApplicationNameOnlyWhenMissing) {
  TInstallForm form(&options);
  std::string answer;
  // The lambda holds a reference to the local answer, so it must not outlive this test; TearDown
  // puts the former chooser back.
  TInstallForm::folderChooser = [&answer](QWidget *, const std::string &, const std::string &) { return answer; };
  struct Case {
    std::string chosen, expected;
  };
  // The order matters, as the cases share one form. "/d/Tools" lacks the name and gets "Vaultra/"
  // added, "/d/Vaultra-old" already contains it and gets only the slash, and the empty answer of a
  // cancelled dialog leaves the path of the case before.
  for (const Case &c : {Case{"/d/Tools", "/d/Tools/Vaultra/"}, Case{"/d/Vaultra-old", "/d/Vaultra-old/"},
                        Case{"", "/d/Vaultra-old/"}}) {
    answer = c.chosen;
    form.findChild<QPushButton *>("ChooseFolderBtn")->click();
    EXPECT_EQ(form.PathEd->text().toStdString(), c.expected) << c.chosen;
  }
}

TEST_F(InstallFormTest, RefusedFoldersKeepTheDialogOpenAndWriteNothing) {
  const fs::path existing = tempPath("existing"), data = tempPath("data");
  writeFileBytes(existing / "System/Languages/Vaultra.lng", "old");
  writeFileBytes(data / "Data.qda", "records");
  TInstallForm form(&options);
  struct Case {
    std::string path, message;
  };
  // A relative path and a Windows path are both invalid here, while the data folder is a valid
  // path refused for the Data.qda in it.
  for (const Case &c : {Case{"Vaultra", "Der Pfad ist ungültig"}, Case{"C:\\Apps", "Der Pfad ist ungültig"},
                        Case{data.string(), "Der Ordner enthält bereits Dateien"}}) {
    // Cleared for each case, so that a message left from the case before cannot satisfy the check.
    hooks.entries.clear();
    form.PathEd->setText(QString::fromStdString(c.path));
    form.OkBtn->click();
    EXPECT_EQ(form.result(), 0) << c.path;
    EXPECT_TRUE(hooks.saw(c.message)) << c.path;
  }
  hooks.entries.clear();
  // This folder holds the program's own Vaultra.lng, so the dialog asks instead of refusing. The
  // answer has to be queued before OK is clicked.
  hooks.answers.push_back(mrCancel);
  form.PathEd->setText(QString::fromStdString(existing.string()));
  form.OkBtn->click();
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(readFileBytes(existing / "System/Languages/Vaultra.lng"), "old");
  EXPECT_FALSE(fs::exists(existing / "vaultra"));
}

// A folder that holds files but no installation of the program is the
// person's or another program's: the dialog warns before the program goes in
// among them, Cancel writes nothing, and Yes keeps every file there.
TEST_F(InstallFormTest, AFolderWithOtherFilesIsInstalledIntoOnlyAfterAWarningAndKeepsThem) {
  const fs::path foreign = tempPath("foreign"), empty = tempPath("empty");
  writeFileBytes(foreign / "Help/meine-notizen.txt", "notes");
  writeFileBytes(foreign / "Help/2025/bericht.odt", "report");
  fs::create_directories(empty);
  TInstallForm form(&options);
  // The installed "vaultra" is only the text "elf", so it must not be started afterwards.
  form.StartPgmCheck->setChecked(false);
  form.IconCheck->setChecked(false);
  form.StartmenuCheck->setChecked(false);

  hooks.answers.push_back(mrCancel);
  form.PathEd->setText(QString::fromStdString(foreign.string()));
  form.OkBtn->click();
  ASSERT_EQ(hooks.texts("question").size(), 1u);
  // The path was entered without a slash at its end; the question shows it with one.
  EXPECT_NE(hooks.texts("question")[0].find(foreign.string() + "/"), std::string::npos);
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(form.PathEd->isEnabled());
  EXPECT_FALSE(fs::exists(foreign / "vaultra"));

  hooks.entries.clear();
  hooks.answers.push_back(mrYes);
  // The same form is used again without setting the path, which shows that Cancel left the dialog
  // ready for a second try. It asks once more, as the first answer is not remembered.
  form.OkBtn->click();
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  // 1 is QDialog's accepted result, so the dialog has closed itself after the installation.
  EXPECT_EQ(form.result(), 1);
  EXPECT_EQ(readFileBytes(foreign / "vaultra"), "elf");
  EXPECT_EQ(readFileBytes(foreign / "Help/meine-notizen.txt"), "notes");
  EXPECT_EQ(readFileBytes(foreign / "Help/2025/bericht.odt"), "report");

  // An empty folder is asked nothing.
  TInstallForm second(&options);
  second.StartPgmCheck->setChecked(false);
  hooks.entries.clear();
  second.PathEd->setText(QString::fromStdString(empty.string()));
  second.OkBtn->click();
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_EQ(second.result(), 1);
}

TEST_F(InstallFormTest, ASuccessfulInstallWithoutStartShowsTheCompletionTextAndCloses) {
  const fs::path target = tempPath("apps");
  TInstallForm form(&options);
  form.PathEd->setText(QString::fromStdString(target.string()));  // the name is not appended on OK
  form.StartPgmCheck->setChecked(false);
  form.IconCheck->setChecked(false);
  form.OkBtn->click();
  EXPECT_EQ(form.result(), 1);
  EXPECT_EQ(readFileBytes(target / "vaultra"), "elf");
  EXPECT_TRUE(fs::exists(target / "System/install.log"));
  std::string completion;
  // The expected text comes from the program's own builder, so a changed wording does not break
  // the test. Comparing the whole list also demands that this is the only message.
  buildInstalledMessage(completion, false);
  EXPECT_EQ(hooks.texts("message"), std::vector<std::string>{completion});
  // The dialog reports back through the options it was given by pointer, so the caller can see the
  // installation after the form has closed.
  EXPECT_TRUE(options.installed);
}

TEST_F(InstallFormTest, LooksRight) {
  TInstallForm form(&options);
  form.show();
  const QImage picture = form.grab().toImage();
  EXPECT_GE(picture.width(), 600);
  // The picture is saved only when the variable names a folder; a normal run checks just the
  // width.
  const char *out = std::getenv("VAULTRA_GRAB_DIR");
  if (out) picture.save(QString::fromStdString(std::string(out) + "/InstallForm.png"));
}
