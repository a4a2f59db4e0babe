// The lists a person scans for a holder stand in the order of the page that
// lists those records: the handover page's persons and the basket's new
// holders (persons, key bunches), numbers in names compared as numbers
// where the page does so, umlauts with their base letters.

#include <functional>

#include "data/DisplayTextUnit.h"
#include "handover/BasketUnit.h"
#include "handover/FrameTransferUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class ListsInPageOrderTest : public HandoverTest {
 protected:
  void TearDown() override {
    naturalSortFlags.fill(0);
    HandoverTest::TearDown();
  }
  // The ids of the class in the order its page's list shows them.
  std::vector<int64_t> pageOrder(uint8_t recordClass) {
    TItemList ids;
    DB->getActiveIdsOfClass(recordClass, &ids);
    std::unique_ptr<TListEntries> listed =
        buildRecordNameList(recordClass, &ids, "", true, false, 0, 2147483647, nullptr, nullptr);  // every locking system
    std::vector<int64_t> out;
    for (const TListEntry &e : *listed) out.push_back(e.id);
    return out;
  }
  static std::vector<int64_t> idsOf(const std::vector<std::pair<std::string, int64_t>> &entries) {
    std::vector<int64_t> out;
    for (const auto &[text, id] : entries) out.push_back(id);
    return out;
  }
};

}  // namespace

TEST_F(ListsInPageOrderTest, HolderChoicesStandInTheOrderOfTheirPage) {
  change([&] {
    for (const char *name : {"Weiß", "Öztürk", "anna 10", "Anna 9", "Bert"}) named(5, name);
    for (const char *name : {"Bund 10", "Bund 9", "äußerer Bund"}) named(14, name);
  });
  naturalSortFlags[5] = 1;
  naturalSortFlags[14] = 1;
  const std::vector<std::tuple<const char *, uint8_t, std::function<std::vector<int64_t>()>>> lists = {
      {"handover page's persons", 5,
       [&] {
         TTransferPage page;
         TItemList keys;
         keys.add(key);
         EXPECT_TRUE(page.prepareTransfer(2, person, cabinet, "", "", "", 0, &keys, "", ""));
         const std::vector<int64_t> ids = idsOf(page.destination.entries);
         EXPECT_EQ(page.destination.selectedId(), person) << "the chosen person moved with the sort";
         page.resetTransferPage();
         return ids;
       }},
      {"basket's new holders: persons", 5, [&] { return idsOf(basketOwnerChoices(5)); }},
      {"basket's new holders: key bunches", 14, [&] { return idsOf(basketOwnerChoices(14)); }},
  };
  for (const auto &[list, recordClass, listed] : lists) {
    SCOPED_TRACE(list);
    const std::vector<int64_t> expected = pageOrder(recordClass);
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(listed(), expected);
  }
}
