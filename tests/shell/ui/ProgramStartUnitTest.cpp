// The jobs the program runs by their start switches without its main window
// (install, uninstall) show the toolkit's own texts (standard buttons, file
// and folder dialogs) in the program's language, as the main window does.
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <filesystem>
#include <fstream>

#include "base/LngUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace {

std::string lookIn() { return QCoreApplication::translate("QFileDialog", "Look in:").toStdString(); }

class ProgramStartUnitTest : public VaultraTest {};

TEST_F(ProgramStartUnitTest, SetupJobsShowTheToolkitTextsInTheProgramLanguage) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
    GTEST_SKIP() << "the toolkit's German translations are not installed";
  env.language = "de_DE";  // a German desktop: the program speaks German
  {
    TProgramWindowRun run("vaultra-setupjob-");
    // An installed program: its install log lies in the second program folder.
    const std::filesystem::path second = run.home / "second";
    std::filesystem::create_directories(second / "System");
    std::ofstream(second / "System/install.log") << "x";
    getPgmSet().systemFolder = second.string() + "/";
    ASSERT_EQ(lookIn(), "Look in:");
    run.hooks.answers = {mrCancel};
    EXPECT_TRUE(runUninstall());
    ASSERT_EQ(run.hooks.texts("question").size(), 1u);
    EXPECT_EQ(getCurrentLanguage(), lngGerman);
    EXPECT_EQ(lookIn(), "Suchen in:") << "the uninstall question's toolkit texts";

    // A later switch is followed the same way.
    ASSERT_TRUE(setProgramLanguage(lngEnglish));
    EXPECT_EQ(lookIn(), "Look in:");
    ASSERT_TRUE(setProgramLanguage(lngGerman));
    EXPECT_EQ(lookIn(), "Suchen in:");
  }
  EXPECT_EQ(toolkitLanguageHook, nullptr) << "gone with the program's units";
  loadToolkitTranslations(lngEnglish);
}

}  // namespace
