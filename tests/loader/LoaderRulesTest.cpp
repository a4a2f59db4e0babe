/*
 * Checks the loader's rules for its wait item, the main program's arguments and path, the
 * hand-over test and the splash time, without starting a process.
 */
#include "loader/LoaderRules.h"

#include <gtest/gtest.h>

#include "base/ParamsUnit.h"

TEST(LoaderRules, WaitIsAlwaysRemovedAndWaitsAtMostTenSeconds) {
  struct Case {
    std::vector<std::string> items;
    int steps;
  };
  // A second counts as four steps, capped at 40: wait:2 gives 8 and 25 gives 40. Negative or
  // partly numeric values give 0, and of two wait items the first counts, so 1 before 9 gives 4.
  const Case cases[] = {
      {{"wait=0"}, 0},       {{"wait"}, 0},          {{"/wait:abc"}, 0},   {{"-WAIT=25"}, 40},
      {{"wait:2"}, 8},       {{"wait=-3"}, 0},       {{"wait=3x"}, 0},     {{}, 0},
      {{"wait=1", "wait=9"}, 4},
  };
  for (const Case &c : cases) {
    TPgmParams params(c.items);
    params.Add("multistart");
    EXPECT_EQ(handleWaitParam(params), c.steps) << (c.items.empty() ? "" : c.items[0]);
    EXPECT_EQ(params.items(), std::vector<std::string>{"multistart"});
  }
}

TEST(LoaderRules, ArgumentsStayWholeInOrderWithoutEmptyOnes) {
  TPgmParams params({"multistart", "", "datapath=/data/with blank", "\"quoted\"", "fn=x"});
  EXPECT_EQ(mainProgramArguments(params),
            (std::vector<std::string>{"multistart", "datapath=/data/with blank", "\"quoted\"", "fn=x"}));
  EXPECT_EQ(mainProgramPath("/opt/Quelm/Vaultra/vaultra-start"), "/opt/Quelm/Vaultra/vaultra");
  EXPECT_EQ(mainProgramPath("/a b/vaultra-start"), "/a b/vaultra");
}

TEST(LoaderRules, HandOverTestAndItsAtom) {
  EXPECT_TRUE(skipsHandOverTest(TPgmParams({"/multistart"})));
  // The fn item needs a value to count; the bare name does not skip the test.
  EXPECT_TRUE(skipsHandOverTest(TPgmParams({"fn=a.qda"})));
  EXPECT_FALSE(skipsHandOverTest(TPgmParams({"fn"})));
  EXPECT_FALSE(skipsHandOverTest(TPgmParams({"datapath=/x"})));
  EXPECT_FALSE(mainProgramAtomExists());
}

TEST(LoaderRules, TheSplashStaysAtLeast1200Ms) {
  struct Case {
    int64_t elapsed, delay;
  };
  // The delay is what is left of 1200 ms, 1200 - 300 = 900, and never negative. A negative elapsed
  // time gives 0, not 1205.
  for (const Case &c : {Case{300, 900}, Case{0, 1200}, Case{1199, 1}, Case{1200, 0}, Case{1500, 0}, Case{-5, 0}})
    EXPECT_EQ(terminateDelayMs(c.elapsed), c.delay) << c.elapsed;
  const int64_t a = monotonicMs(), b = monotonicMs();
  EXPECT_LE(a, b);
}
