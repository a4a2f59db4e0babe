/*
 * Covers the table of page frames by tab, the replaceable page hooks and the choice list. The
 * frame variables and the hooks are global, so each test has to leave them as it found them: the
 * stub pages clear theirs at the end of their block, and the hooks are put back by hand.
 */
#include "shell/PageFramesUnit.h"

#include "tests/shell/ShellTestSupport.h"

TEST(PageFramesTest, PagesGoOnlyIntoTheirOwnVariableAndLeaveWithTheirPage) {
  {
    TStubPages pages;
    EXPECT_EQ(FrameDoors2, &pages.doors);
    EXPECT_EQ(pageFrameOfTab(tabKeys), &pages.keys);
    EXPECT_EQ(pageFrameOfTab(tabTransfer), nullptr);
    // A page of another interface is refused; the variable keeps its page.
    EXPECT_FALSE(setPageFrame(tabDoors, &pages.cyls));
    EXPECT_FALSE(setPageFrame(tabUsers, &pages.keys));
    EXPECT_FALSE(setPageFrame(13, &pages.keys));
    EXPECT_EQ(FrameDoors2, &pages.doors);
    EXPECT_TRUE(setPageFrame(tabHelp, &pages.groups));  // the help page is any page
    EXPECT_EQ(FrameHelp, &pages.groups);
  }
  // Includes the help variable, which was given the groups page by hand and is not left pointing
  // at a destroyed stub.
  for (int32_t tab = 0; tab < kPageCount; ++tab) EXPECT_EQ(pageFrameOfTab(tab), nullptr) << tab;
}

TEST(PageFramesTest, HooksDoNothingUntilInstalled) {
  createPageFrame(3);
  showPage(3, true);
  showPageArea(false);
  std::vector<std::string> calls;
  TPageHooks hooks;
  hooks.createPageFrame = [&](int32_t tab) { calls.push_back("create " + std::to_string(tab)); };
  hooks.showPageArea = [&](bool visible) { calls.push_back(visible ? "area on" : "area off"); };
  TPageHooks before = installPageHooks(hooks);
  createPageFrame(5);
  showPage(5, true);  // not installed: nothing
  showPageArea(true);
  // The installed hooks hold a reference to the local list, so the former set must return before
  // the test ends; "create 6" is then not recorded.
  installPageHooks(before);
  createPageFrame(6);
  EXPECT_EQ(calls, (std::vector<std::string>{"create 5", "area on"}));
}

TEST(PageFramesTest, ChoiceListSelectsOnlyExistingEntries) {
  TChoiceList list;
  list.setItems({{"-", 0}, {"A", 5}});
  EXPECT_EQ(list.itemIndex(), -1);
  list.setItemIndex(1);
  EXPECT_EQ(list.text(), "A");
  EXPECT_EQ(list.itemId(1), 5);
  // An index out of range clears the selection instead of keeping entry 1.
  list.setItemIndex(7);
  EXPECT_EQ(list.itemIndex(), -1);
  EXPECT_EQ(list.itemText(9), "");
}
