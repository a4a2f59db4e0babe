// A user who may not see one building meets nothing of it in the lists that
// show a person's keys and their stock: the holdings of a person he sees,
// the doors and rooms that person opens, the printed loan overviews, the
// basket with its new holders, the handover page's persons, the deadlines,
// the stock window and the keys page's tabs. Everything in the hidden
// building is named "Süd…"; the person the user sees holds a key of it, and
// the key he sees opens a door there too.

#include <functional>
#include <set>

#include "data/HolderUnit.h"
#include "data/StockCountUnit.h"
#include "handover/BasketUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "handover/KeyBoxUnit.h"
#include "pages/FramePersonsUnit.h"
#include "tests/pages/KeysPageTestSupport.h"

namespace {

// Builds two mirrored halves, a north the user may see and a south he may not, and ties them
// together where a leak could occur: the visible person holds the southern key, the visible key
// opens the southern door, and the bunch carries both keys. The names carry "Nord" or "Süd", so a
// test needs to search the shown texts only for these two parts.
class ViewRestrictionListsTest : public KeysPageTest {
 protected:
  void SetUp() override {
    KeysPageTest::SetUp();
    // The lists in force are moved out, which leaves null pointers in userAuth until the two empty
    // lists below take their place. Both start empty, so the records made next are set up without
    // restriction.
    savedBuildings = std::move(userAuth->restrictedBuildings);
    savedSystems = std::move(userAuth->restrictedKeysystems);
    userAuth->restrictedBuildings = std::make_unique<TItemList>();
    userAuth->restrictedKeysystems = std::make_unique<TItemList>();
    change([&] {
      north = named(2, "Nordbau");
      south = named(2, "Südbau");
      northDoor = named(3, "Nordtür");
      southDoor = named(3, "Südtür");
      DB->setValue(northDoor, "rom", "Nordraum");
      DB->setValue(southDoor, "rom", "Südraum");
      DB->link(northDoor, north, 3, 2);
      DB->link(southDoor, south, 3, 2);
      northKey = named(4, "Nordschlüssel");
      southKey = named(4, "Südschlüssel");
      // The northern key is handed out twice further down and the southern one once, so a count of
      // 3 covers both.
      for (int64_t k : {northKey, southKey}) {
        DB->setValue(k, "cnt", "3");
        DB->setValue(k, "total", "5");
        DB->link(k, cabinet, 4, 8);
      }
      DB->link(northKey, northDoor, 4, 3);
      DB->link(southKey, southDoor, 4, 3);
      // This link crosses the border: a list of the northern key's doors has to drop one entry and
      // keep the other.
      DB->link(northKey, southDoor, 4, 3);
      DB->link(bunch, northKey, 14, 4);
      DB->link(bunch, southKey, 14, 4);
      // The fixture's person works in the north, Bert in the south.
      DB->setValue(person, "n", "Anna Nord");
      DB->link(person, north, 5, 2);
      bert = named(5, "Bert Süd");
      DB->link(bert, south, 5, 2);
    });
    // Hands one piece to a person with a start and a due date, so the holding also has something
    // to show among the deadlines. A failed assertion leaves just this lambda; SetUp goes on with
    // the next holding.
    const auto holdUntil = [&](int64_t item, int64_t holder) {
      std::string guid;
      ASSERT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{owAPerson, holder}, 1, packDate(2026, 5, 2),
                                       packDate(2026, 5, 20), "", "", "", "", "", cabinet, ""));
    };
    holdUntil(northKey, person);
    holdUntil(southKey, person);
    holdUntil(bunch, person);
    // Bert holds a key the user may see, so his own name has to be kept out of lists that start
    // from the key and go on to its holders.
    holdUntil(northKey, bert);
  }
  void TearDown() override {
    // Moving the saved lists back also frees the ones the test filled. It happens before the base
    // fixture is torn down, so that one finds userAuth as it left it.
    userAuth->restrictedBuildings = std::move(savedBuildings);
    userAuth->restrictedKeysystems = std::move(savedSystems);
    KeysPageTest::TearDown();
  }
  std::string nameOf(int64_t id) {
    std::string text;
    DB->getDisplayText(text, id);
    return text;
  }
  // Appends the cells row by row from index 0 and asks each row for its own cell count, so rows of
  // different length are read to their end.
  static void addTableTexts(const TTable &table, std::vector<std::string> &out) {
    for (int32_t r = 0; r < table.count(); ++r)
      for (int32_t c = 0; c < table.row(r)->count(); ++c) out.push_back(table.row(r)->getCellText(c));
  }

  int64_t north = 0, south = 0, northDoor = 0, southDoor = 0, northKey = 0, southKey = 0, bert = 0;
  std::unique_ptr<TItemList> savedBuildings, savedSystems;
};

// Runs each way of listing twice, first without restriction and then with the southern building
// hidden, and searches the collected texts. Only the building's id is put on the restricted list,
// never a door, key or person, so the lists have to find out through the links that something lies
// there: the southern key, for instance, leads to the building by way of the southern door.
TEST_F(ViewRestrictionListsTest, AHiddenBuildingIsInNoListOfKeysAndHolders) {
  std::string fields;
  getHandoverProtocolFields(fields);
  // The entries are functions and not finished texts, because the loop changes the restriction
  // between two calls and each call has to gather its texts anew.
  const std::vector<std::pair<const char *, std::function<std::vector<std::string>()>>> lists = {
      {"holdings on the persons page",
       [&] {
         TItemTableOfAPerson table;
         table.fill(person, fields, true, true, false, false);
         std::vector<std::string> texts;
         addTableTexts(table, texts);
         return texts;
       }},
      {"doors and rooms the person opens",
       [&] {
         TDoorsAndRooms opened;
         buildDoorsAndRooms(person, true, opened);
         std::vector<std::string> texts = opened.rooms;
         for (const auto &[text, id] : opened.doors) texts.push_back(text);
         return texts;
       }},
      {"printed loan overview of the holdings",
       [&] {
         TItemTableOfAPerson table;
         table.fill(person, fields, true, false, false, true);
         std::vector<std::string> texts;
         addTableTexts(table, texts);
         return texts;
       }},
      {"printed loan overview of transfers",
       [&] {
         // The caller owns the list of transfers; declared before the table, it outlives the table
         // filled from it.
         std::unique_ptr<TDoneTransfersList> done(doneTransfersOfOwner(person, false));
         TItemTableOfAPerson table;
         table.fillFromTransfers(done.get(), true, true, true);
         std::vector<std::string> texts;
         addTableTexts(table, texts);
         return texts;
       }},
      {"basket: the person's keys taken back, a key added, the new holders",
       [&] {
         std::unique_ptr<TDoneTransfersList> done(doneTransfersOfOwner(person, false));
         TBasketTable basket;
         basket.addReturnsOfPerson(done.get());
         // The hidden key is also added directly, so its name has to stay out of the basket even
         // when it does not come from the person's returns.
         basket.addRecord(southKey, "", 0, false, 0);
         basket.addRecord(northKey, "", 0, false, 0);
         std::vector<std::string> texts;
         addTableTexts(basket, texts);
         // The new holders on offer are read too: Bert has to be missing among them while the
         // restriction is on.
         for (const auto &[text, id] : basketOwnerChoices(5)) texts.push_back(text);
         return texts;
       }},
      {"handover page's persons",
       [&] {
         TTransferPage page;
         TItemList keys;
         keys.add(northKey);
         EXPECT_TRUE(page.prepareTransfer(2, person, cabinet, "", "", "", 0, &keys, "", ""));
         std::vector<std::string> texts;
         for (const auto &[text, id] : page.destination.entries) texts.push_back(text);
         page.resetTransferPage();
         return texts;
       }},
      {"deadlines page",
       [&] {
         TLimitsList list;
         list.fill(TLimitsPeriod{}, "");
         std::vector<std::string> texts;
         for (int32_t i = 0; i < list.count(); ++i)
           for (const std::string &cell : list.rowTexts(i)) texts.push_back(cell);
         return texts;
       }},
      {"stock window, issued keys by holder",
       [&] {
         TKeyBoxFilter filter;
         filter.view = 4;
         // Both layouts go into the same texts, so a hidden name in either of them fails the
         // check.
         filter.holdersMultiLine = true;
         std::vector<std::string> texts;
         for (const TKeyBoxLine &line : fillKeyBox(filter).lines) texts.insert(texts.end(), line.cells.begin(), line.cells.end());
         filter.holdersMultiLine = false;
         for (const TKeyBoxLine &line : fillKeyBox(filter).lines) texts.insert(texts.end(), line.cells.begin(), line.cells.end());
         return texts;
       }},
      {"keys page: the doors a key opens, the keys on a bunch",
       [&] {
         std::vector<std::string> texts;
         // The page belongs to the fixture and lives through both runs; showing the key again is
         // what rebuilds its tabs under the restriction now in force.
         page->showKey(northKey);
         for (const TListEntry &e : page->tabs.doors) texts.push_back(e.text);
         page->showKey(bunch);
         for (const TListEntry &e : page->tabs.bunchKeys) texts.push_back(e.text);
         return texts;
       }},
  };
  const auto reaches = [](const std::vector<std::string> &texts, const std::string &part) {
    for (const std::string &text : texts)
      if (text.find(part) != std::string::npos) return true;
    return false;
  };
  for (const auto &[list, texts] : lists) {
    // The run without restriction is the control: if the south did not turn up here, its absence
    // below would prove nothing.
    userAuth->restrictedBuildings->clear();
    EXPECT_TRUE(reaches(texts(), "Süd")) << list << ": the south is listed without restriction";
    userAuth->restrictedBuildings->add(south);
    // The texts are kept, because two questions are put to the same run: an empty list would pass
    // the first one, and only the search for "Nord" shows that the visible part is still there.
    const std::vector<std::string> seen = texts();
    EXPECT_FALSE(reaches(seen, "Süd")) << list << " shows what lies in the hidden building";
    EXPECT_TRUE(reaches(seen, "Nord")) << list << " lost what the user sees";
  }
}

}  // namespace
