/*
 * Checks a parameter list that is searched and changed by name, ignoring case and a leading switch
 * character. Tables cover look-up and status; another test applies a chain of changes to one list,
 * so each expected list there builds on the calls before it. The last test looks at the shared
 * instance.
 */
#include "base/ParamsUnit.h"

#include "tests/support/TestSupport.h"

TEST(ParamsUnitTest, FindParamSplitsAtTheFirstColonOrEqualSign) {
  // Positions count from 1 and 0 means not found. The empty item still takes position 6, which
  // puts "Tail " at 7.
  TPgmParams params({"-Lng=EN", "/Data:C:\\x", "demo", "a=b:c", "x:y=z", "", "Tail "});
  struct Case {
    std::string name;
    int32_t index;
    std::string value;
  } cases[] = {
      {"lng", 1, "EN"},
      {"/data", 2, "C:\\x"},
      {"\\DEMO", 3, ""},
      {"a", 4, "b:c"},
      {"x", 5, "y=z"},
      {"tail ", 7, ""},
      {"tail", 0, ""},  // names are not trimmed
      {"", 0, ""},
      {"missing", 0, ""},
  };
  for (const Case &c : cases) {
    // Preset so that a look-up without a hit must clear the value, not just leave it.
    std::string value = "stale";
    EXPECT_EQ(params.findParam(c.name, value), c.index) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(params.getParamValue(value, c.name), c.index);
  }
}

TEST(ParamsUnitTest, StatusOfSwitchValues) {
  // A bare name or a value equal to the number 1 gives 1, so "01" counts too. Zero gives 0,
  // another value 254, a missing name 255.
  TPgmParams params({"bare", "one=1", "padded=01", "zero=0", "two=2", "yes:yes", "neg=-1", "word=true"});
  struct Case {
    std::string name;
    uint8_t status;
    bool simpleOr1;
  } cases[] = {
      {"bare", 1, true},  {"one", 1, true},    {"padded", 1, true}, {"zero", 0, false},   {"two", 254, false},
      {"yes", 254, false}, {"neg", 254, false}, {"word", 254, false}, {"absent", 255, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(params.ParamStatus(c.name), c.status) << c.name;
    EXPECT_EQ(params.ParamExistsSimpleOrIs1(c.name), c.simpleOr1) << c.name;
  }
}

TEST(ParamsUnitTest, ChangesTouchOnlyTheFirstItemOfAName) {
  TPgmParams params({"-old=5", "/flag", "dup=1", "dup=2"});
  // Renaming keeps the value but drops the switch character: "-old=5" becomes "new=5".
  params.RenameParam("OLD", "new");
  params.RenameParam("flag", "Flag2");
  params.RenameParam("absent", "x");
  EXPECT_EQ(params.items(), (std::vector<std::string>{"new=5", "Flag2", "dup=1", "dup=2"}));

  params.ParamReplaceValue("dup", "9", false);
  params.ParamReplaceValue("added", "v", true);
  params.ParamReplaceValue("empty", "", false);
  EXPECT_EQ(params.items(), (std::vector<std::string>{"new=5", "Flag2", "dup=9", "dup=2", "added=v", "empty"}));

  // With true as the last argument an empty value removes the item; with false, above, it left the
  // bare name "empty".
  params.ParamReplaceValue("added", "", true);
  params.deleteParam("dup");
  params.deleteParam("absent");
  EXPECT_EQ(params.items(), (std::vector<std::string>{"new=5", "Flag2", "dup=2", "empty"}));
  EXPECT_EQ(params.getParamValue("dup"), "2");

  params.ParamCopyAs("new", "copy", true);
  params.ParamCopyAs("absent", "new", true);
  EXPECT_EQ(params.items(), (std::vector<std::string>{"Flag2", "dup=2", "empty", "copy=5"}));
}

TEST(ParamsUnitTest, SingletonHoldsTheProgramArguments) {
  TPgmParams &params = getPgmParams();
  EXPECT_EQ(&params, &getPgmParams());
  // This test program's own name is never one of the items.
  for (const std::string &item : params.items()) EXPECT_EQ(item.find("test_base_ParamsUnitTest"), std::string::npos) << item;
}
