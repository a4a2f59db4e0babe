// The help page's file choice and the category dialog's rules.

#include <fstream>

#include "pages/CategFormUnit.h"
#include "pages/FrameHelpUnit.h"
#include "tests/pages/PagesTestSupport.h"

// Calls the help file lookup and the category functions directly, the first against files under
// tempDir, the second against class 17 records and a selection list passed from call to call.
class HelpCategTest : public PagesTest {};

TEST_F(HelpCategTest, HelpStartPageFoundUnderAnySpelling) {
  const std::string folder = (tempDir / "Help").string() + "/";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(findHelpFile(folder, "index.html"), folder + "index.html");  // need not exist
  std::ofstream(folder + "Index.HTML") << "<html></html>";
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(findHelpFile(folder, "index.html"), folder + "Index.HTML");
  EXPECT_EQ(helpPageToShow("/x/transfer/issue.html"), "/x/transfer/issue.html");
  EXPECT_NE(helpPageToShow("").find("index.html"), std::string::npos);
}

TEST_F(HelpCategTest, CategoriesPickedAndCreated) {
  const int64_t a = make(17, {{"n", "Brandschutz"}}), b = make(17, {{"n", "Fluchtweg"}});
  TItemList selection;
  selection.add(b);
  TListEntries entries = categoryEntries(&selection);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].checked);
  // Only b was in the selection, so its entry alone starts checked.
  EXPECT_TRUE(entries[1].checked);
  for (TListEntry &entry : entries) entry.checked = false;  // "keinen auswählen"
  takeCategorySelection(entries, selection);
  // The selection held b before, so zero shows that unchecked entries are taken out, not just
  // checked ones added.
  EXPECT_EQ(selection.count(), 0);
  // The same name twice gives two categories; blanks give none.
  const int64_t c1 = createCategory("Tresor"), c2 = createCategory(" Tresor ");
  EXPECT_NE(c1, 0);
  EXPECT_NE(c2, 0);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(createCategory("   "), 0);
  EXPECT_TRUE(hooks.saw("Bitte geben Sie einen Namen ein"));
  // The name below is valid, so the 0 comes from the missing right.
  userAuth->values[rightChangeDoors] = rightNo;
  EXPECT_EQ(createCategory("Ohne Recht"), 0);
  (void)a;
}
