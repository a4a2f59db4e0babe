/*
 * Checks that messages and questions reach the fixture's recording hooks, that the console hooks
 * answer without input, and that clock and user come from the fixed environment.
 */
#include "tests/support/TestSupport.h"

class UiHooksTest : public VaultraTest {};

TEST_F(UiHooksTest, InstalledHooksRecordAndAnswerFromQueue) {
  hooks.answers = {mrNo};
  uiHooks().showMessage(TMsgKind::Warning, "Titel", "Achtung");
  EXPECT_EQ(uiHooks().askQuestion(TMsgKind::Confirmation, "", "Weiter?", {mrYes, mrNo}, mrYes), mrNo);
  // The queue held one answer, which the first question used up; this one gets its default, mrYes.
  EXPECT_EQ(uiHooks().askQuestion(TMsgKind::Confirmation, "", "Nochmal?", {mrYes, mrNo}, mrYes), mrYes);
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_TRUE(hooks.saw("Achtung"));
}

TEST(ConsoleUiHooks, AnswersDefaultWithoutBlocking) {
  TConsoleUiHooks console;
  std::string value = "x";
  EXPECT_EQ(console.askQuestion(TMsgKind::Confirmation, "", "?", {mrYes, mrNo}, mrNo), mrNo);
  EXPECT_FALSE(console.inputQuery("", "", value));
  EXPECT_EQ(value, "x");
}

TEST_F(UiHooksTest, FixedEnvironmentIsWhatCoreSees) {
  EXPECT_DOUBLE_EQ(sysToday(), encodeDate(2026, 5, 14));
  EXPECT_EQ(sysEnv().userName(), "tester");
  EXPECT_NEAR(sysNowUTC(), encodeDateTime(2026, 5, 14, 8, 30, 0, 0), 1e-9);
}
