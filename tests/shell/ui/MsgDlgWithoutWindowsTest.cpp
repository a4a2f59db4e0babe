// A window-less run (no QApplication: a command-line tool, a test, a
// service) must never show or wait for a window: every message routine hands
// its question to the core hooks and takes their answer. This program runs
// without a QApplication on purpose.

#include <QCoreApplication>

#include "base/UiHooks.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "tests/support/TestSupport.h"

namespace {

class MsgDlgWithoutWindowsTest : public VaultraTest {};

TEST_F(MsgDlgWithoutWindowsTest, NoApplicationMeansNoWindows) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_FALSE(haveWindows());
}

TEST_F(MsgDlgWithoutWindowsTest, QuestionsGoToTheHooksAndTakeTheirAnswer) {
  struct Case {
    const char *name;
    int (*ask)(const std::string &);
    int answer;
  };
  const Case cases[] = {
      {"yes/no", askYesNo, mrNo},
      {"yes/cancel", askYesCancel, mrYes},
      {"ok/cancel", askOkCancel, mrCancel},
      {"error yes/cancel", askErrorYesCancel, mrYes},
  };
  for (const Case &c : cases) {
    hooks.entries.clear();
    hooks.answers = {c.answer};
    EXPECT_EQ(c.ask(std::string("Frage ") + c.name), c.answer) << c.name;
    ASSERT_EQ(hooks.texts("question").size(), 1u) << c.name;
    EXPECT_EQ(hooks.texts("question")[0], std::string("Frage ") + c.name);
  }
}

TEST_F(MsgDlgWithoutWindowsTest, MessagesAndTextsReachTheHooks) {
  showInfoMsg("Info text");
  showErrorMsg("Error text");
  showFileNotFound("/tmp/missing-file.txt");
  showTextForCopy("Copy this", "the text");
  EXPECT_TRUE(hooks.saw("Info text"));
  EXPECT_TRUE(hooks.saw("Error text"));
  EXPECT_TRUE(hooks.saw("/tmp/missing-file.txt"));
  EXPECT_TRUE(hooks.saw("the text"));
}

TEST_F(MsgDlgWithoutWindowsTest, CustomButtonsMapTheHookAnswerToTheButtonNumber) {
  hooks.answers = {mrNo};
  EXPECT_EQ(askWithCustomButtons("Welche?", "Eins", "Zwei", "", true), 2);
  hooks.answers = {mrRetry};
  EXPECT_EQ(taskDialogWithButtons(nullptr, "Welche?", "Eins", "Zwei", "Drei", false), 3);
  hooks.answers = {mrCancel};
  EXPECT_EQ(askWithCustomButtons("Welche?", "Eins", "Zwei", "", true), 0);
}

TEST_F(MsgDlgWithoutWindowsTest, InputBoxTakesTheHookValueOrKeepsTheTextWhenCancelled) {
  std::string text = "alt";
  hooks.inputs = {"neu"};
  EXPECT_TRUE(inputTextDialog("Name", text, true));
  EXPECT_EQ(text, "neu");
  hooks.inputs.clear();
  EXPECT_FALSE(inputTextDialog("Name", text, true));
  EXPECT_EQ(text, "neu");
}

// The console hooks, in force when nobody installed others, answer every
// question with its default at once instead of waiting for input.
TEST(MsgDlgConsoleHooksTest, DefaultHooksAnswerWithTheDefaultWithoutWaiting) {
  TConsoleUiHooks console;
  TUiHooks *before = setUiHooks(&console);
  std::string text = "unverändert";
  EXPECT_FALSE(inputTextDialog("Name", text, true));
  EXPECT_EQ(text, "unverändert");
  EXPECT_FALSE(askDontShowAgain("Hinweis"));
  showInfoMsg("Nur eine Info");
  setUiHooks(before);
}

}  // namespace
