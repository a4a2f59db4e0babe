// Two workstations on one data folder: a record that another workstation
// changed and saved after this one showed it is shown as saved when it is
// chosen again in the page's list, on the keys page and on the record pages.

#include <functional>

#include "tests/pages/KeysPageTestSupport.h"
#include "tests/pages/TestPersonsPage.h"

namespace {

class ShownAsSavedTest : public KeysPageTest {
 protected:
  // The other workstation renames the record and saves it.
  void renameElsewhere(int64_t id, const std::string &name) {
    TMiniDB *other = ws2 ? ws2.get() : otherWorkstation();
    asOtherWorkstation(env, [&] {
      runUnderFolderLock(*other, false, [&] {
        other->reloadDB();
        ASSERT_TRUE(other->lockRecordForEdit(id, false, -1, false));
        other->setValue(id, "n", name);
        other->saveAndUnlockRecord(id);
      });
    });
  }
};

}  // namespace

TEST_F(ShownAsSavedTest, ARecordChosenAgainShowsWhatAnotherWorkstationSaved) {
  TTestPersons persons;
  struct Page {
    const char *name;
    int64_t record;
    std::function<void()> choose;  // the record chosen in the page's list
    std::function<std::string()> shownName;
  };
  const std::vector<Page> pages = {
      {"keys", key, [&] { page->KeyListClick(key); }, [&] { return page->editor.name; }},
      {"persons", person,
       [&] {
         persons.motherView.selected = person;
         persons.ListingFrameListBoxClick();
       },
       [&] { return persons.input.name; }},
  };
  for (const Page &p : pages) {
    SCOPED_TRACE(p.name);
    p.choose();
    const std::string before = p.shownName();
    ASSERT_FALSE(before.empty());
    renameElsewhere(p.record, before + " neu");
    p.choose();
    EXPECT_EQ(p.shownName(), before + " neu");
  }
}
