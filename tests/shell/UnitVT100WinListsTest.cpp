/*
 * Checks how the shell turns records into lists and combo entries: which records appear, in what
 * order and with what text. The record tests create entries in a fresh database, pass their ids to
 * a list builder and compare the ids that come back, so both a wrong selection and a wrong order
 * fail. The sorting tests drive TKeyedRows alone and need no database. Restrictions and the list
 * of records saved since login are globals that the builders read, so a test sets them before it
 * builds and clears them between its steps.
 */
#include "base/SLUnit.h"
#include "data/KeysystemUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ShellTestSupport.h"

class RecordListsTest : public ShellTest {
 protected:
  std::vector<std::string> texts(const TListEntries &list) {
    std::vector<std::string> out;
    for (const TListEntry &entry : list) out.push_back(entry.text);
    return out;
  }
  std::vector<int64_t> entryIds(const TListEntries &list) {
    std::vector<int64_t> out;
    for (const TListEntry &entry : list) out.push_back(entry.id);
    return out;
  }
  // Fills in the arguments most tests do not care about. The filter 2147483647 stands for all key
  // systems, and the result is null when a fill is abandoned.
  std::unique_ptr<TListEntries> build(uint8_t recordClass, const TItemList &list, const std::string &search = "",
                                      int64_t keysystemFilter = 2147483647, TStringList *words = nullptr,
                                      const int32_t *counter = nullptr) {
    return buildRecordNameList(recordClass, &list, search, false, false, 0, keysystemFilter, counter, words);
  }
  // Empties the list first, so a test can use one list for several rounds.
  static void fill(TItemList &list, std::initializer_list<int64_t> ids) {
    list.clear();
    for (int64_t id : ids) list.add(id);
  }
};

TEST_F(RecordListsTest, RestrictionsSpareRecordsSavedSinceLogin) {
  const int64_t north = make(2, {{"n", "Nord"}}), south = make(2, {{"n", "Süd"}});
  const int64_t anna = make(5, {{"n", "Anna"}}), bert = make(5, {{"n", "Bert"}}), cora = make(5, {{"n", "Cora"}});
  link(anna, 5, north, 2);
  link(bert, 5, south, 2);
  link(cora, 5, south, 2);
  DB->flushCacheAndSaveDB();
  // Bert and Cora both belong to the blocked building. Bert drops out, while Cora stays because
  // her record is in sharedItemList.
  userAuth->restrictedBuildings->add(south);
  sharedItemList->add(cora);  // saved by the user since login
  TItemList persons;
  fill(persons, {anna, bert, cora});
  EXPECT_EQ(entryIds(*build(5, persons)), (std::vector<int64_t>{anna, cora}));

  // The key-system restriction applies only to the list of all systems.
  const int64_t k1 = make(4, {{"n", "K1"}, {"ks", "1"}}), k2 = make(4, {{"n", "K2"}, {"ks", "2"}});
  userAuth->restrictedBuildings->clear();
  // Blocks key system 2, which hides K2 while all systems are listed. Asking for system 2 itself
  // shows K2 all the same, and filter 0 finds neither key, since both have a system.
  userAuth->restrictedKeysystems->add(2);
  TItemList keys;
  fill(keys, {k1, k2});
  EXPECT_EQ(entryIds(*build(4, keys)), (std::vector<int64_t>{k1}));
  EXPECT_EQ(entryIds(*build(4, keys, "", 2)), (std::vector<int64_t>{k2}));
  EXPECT_EQ(entryIds(*build(4, keys, "", 0)), (std::vector<int64_t>{}));
}

TEST_F(RecordListsTest, CopiesStandUnderTheirParent) {
  const int64_t a = make(4, {{"n", "A-Schlüssel"}}), b = make(4, {{"n", "B-Schlüssel"}});
  const int64_t copy = make(4, {{"n", "A-Kopie"}});
  linkCopy(DB, a, copy);
  DB->flushCacheAndSaveDB();
  TItemList list;
  fill(list, {copy, b});  // the parent itself is not in the list
  auto result = build(4, list);
  ASSERT_TRUE(result);
  // The parent is added although it was not asked for, so that the copy has a line to stand under.
  EXPECT_EQ(entryIds(*result), (std::vector<int64_t>{a, copy, b}));
  // Four bytes, not three: the arrow takes two bytes in UTF-8, with a blank on either side.
  EXPECT_EQ((*result)[1].text.substr(0, 4), " » ");
  fill(list, {copy, b, a});  // the parent later in the list: listed once
  EXPECT_EQ(entryIds(*build(4, list)), (std::vector<int64_t>{a, copy, b}));
}

TEST_F(RecordListsTest, SearchAndTheShowAllText) {
  updateCoreLanguageTexts();
  ASSERT_FALSE(showAllTextUpper.empty());
  const int64_t a = make(2, {{"n", "Rathaus"}}), b = make(2, {{"n", "Bauhof"}}), c = make(2, {{"n", "Hallenbad"}});
  TItemList list;
  fill(list, {a, b, c});
  // Found inside the name; Bauhof has the same letters in another order and does not match.
  EXPECT_EQ(entryIds(*build(2, list, "hau")), (std::vector<int64_t>{a}));
  // The caret ties the search to the start of the name, so Hallenbad, which has the letters
  // further on, is left out. Letter case does not matter.
  EXPECT_EQ(entryIds(*build(2, list, "^ba")), (std::vector<int64_t>{b}));
  // The text for showing everything must not be searched for as a name, neither in capitals nor
  // with blanks around it.
  for (std::string all : {showAllText, showAllTextUpper, "  " + showAllText + " "})
    EXPECT_EQ(build(2, list, all)->size(), 3u) << all;
}

TEST_F(RecordListsTest, SearchWordsSeenTwiceReachTheCombo) {
  const int64_t p1 = make(5, {{"n", "Maier Hans"}}), p2 = make(5, {{"n", "Maier Eva"}});
  const int64_t p3 = make(5, {{"n", "Huber Max"}}), p4 = make(5, {{"n", "Solo"}});
  TItemList list;
  fill(list, {p1, p2, p3, p4});
  TStringList words;
  auto result = build(5, list, "", 2147483647, &words);
  ASSERT_EQ(result->size(), 4u);
  // Only Maier occurs twice. Huber is seen once and Solo has no blank to end a search word, so the
  // list holds the show-all text and one word.
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words.Strings(0), showAllText);
  EXPECT_EQ(words.Strings(1), "Maier");

  // The word of a column-split text is the surname before the first column.
  const std::pair<const char *, const char *> wordCases[] = {{"Maier Hans\tEinkauf\t12", "Maier"},
                                                             {"Maier Eva Maria\tVerkauf", "Maier Eva"},
                                                             {"A B C", "A B"},
                                                             {" x", ""},
                                                             {"NoBlank", ""}};
  // The word is the part before the first tab, cut at its last blank: Maier Eva Maria gives Maier
  // Eva. Without a blank, or with nothing before it, the word is empty.
  for (const auto &[text, word] : wordCases) EXPECT_EQ(searchWordOf(text), word) << text;

  TChoiceList combo;
  combo.setItems({{"old", 0}, {"Maier", 0}});
  // Maier is selected before the refill and must still be selected afterwards, although its
  // neighbour changes from the old entry to the show-all text.
  combo.setItemIndex(1);
  fillSearchComboWords(&combo, words, "Maier");
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.text(), "Maier");
}

TEST_F(RecordListsTest, AnAbandonedFillGivesNothing) {
  TItemList list;
  // Bundles the 200 new records into one update.
  DB->beginUpdate();
  for (int i = 0; i < 200; ++i) list.add(DB->newNamedRecord(2, "Haus " + std::to_string(i), ""));
  DB->endUpdate();
  int32_t counter = 0;
  // A newer fill starts while this one lets messages run.
  struct TAbandoningHooks : TRecordingUiHooks {
    int32_t *counter = nullptr;
    void processMessages() override {
      // Raises the counter on the second look, which is how the fill learns that a newer one has
      // begun.
      if (++processMessagesCalls == 2) ++*counter;
    }
  } abandoning;
  abandoning.counter = &counter;
  TUiHooks *before = setUiHooks(&abandoning);
  TStringList words;
  auto result = build(2, list, "", 2147483647, &words, &counter);
  // The hooks are a local object, so the former ones go back before any check can leave the test.
  setUiHooks(before);
  // An abandoned fill returns null and not the part it had finished, so a caller cannot show half
  // a list.
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(abandoning.processMessagesCalls, 2);  // noticed at the 65th record
  // Undisturbed, the fill looks every 64 records.
  TRecordingUiHooks quiet;
  before = setUiHooks(&quiet);
  // The counter stands at 1 by now. The fill still completes, because only a change while it runs
  // counts, not the value itself.
  result = build(2, list, "", 2147483647, nullptr, &counter);
  setUiHooks(before);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 200u);
  EXPECT_EQ(quiet.processMessagesCalls, 4);  // records 1, 65, 129, 193
}

TEST(SortedInsertionTest, EqualKeysComeLatestFirst) {
  // Short keys, and keys alike in their first 16 bytes that differ after.
  const std::vector<std::vector<std::string>> cases = {
      {"b", "A", "a", "c", "B"},
      {"Schlüsselbund Haus 12", "schlüsselbund haus 2", "Schlüsselbund Haus 12", "Schlüsselbund Hau",
       "SCHLÜSSELBUND HAUS 12 B", "Schlüsselbund Haus 1"},
  };
  for (const auto &keys : cases) {
    TKeyedRows rows;
    std::string key;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Set anew for each row, so the test does not depend on what add leaves in the key.
      key = keys[i];
      // The id is the position at which the row was added, so the ids in the result spell out the
      // order.
      rows.add(key, keys[i], int64_t(i));
    }
    std::string order;
    for (const TListEntry &e : rows.take()) order += std::to_string(e.id) + ",";
    // What inserting each at its place in a sorted list (letter case ignored) gives.
    TStringList sorted;
    sorted.setSorted(true);
    // Equal keys must all be kept, or the reference list would be shorter than the rows.
    sorted.duplicates = dupAccept;
    // The object slot merely carries the number of the row; it is never used as a pointer.
    for (size_t i = 0; i < keys.size(); ++i) sorted.AddObject(keys[i], reinterpret_cast<TObject *>(intptr_t(i)));
    std::string expected;
    for (int32_t i = 0; i < sorted.Count(); ++i) expected += std::to_string(reinterpret_cast<intptr_t>(sorted.Objects(i))) + ",";
    EXPECT_EQ(order, expected) << keys[0];
  }
  TKeyedRows rows;
  std::string key;
  for (const char *text : {"b", "A", "a", "c", "B"}) rows.add(key = text, text, 0);
  std::string order;
  for (const TListEntry &e : rows.take()) order += e.text;
  // Equal keys stand with the latest first: a was added after A, and B after b.
  EXPECT_EQ(order, "aABbc");
  // With false, equal keys keep the order in which they were added, so the same five rows now give
  // A before a and b before B.
  TKeyedRows stable(false);
  for (const char *text : {"b", "A", "a", "c", "B"}) stable.add(key = text, text, 0);
  order.clear();
  for (const TListEntry &e : stable.take()) order += e.text;
  EXPECT_EQ(order, "AabBc");
}

// Lists sort as a German or English reader looks names up: a letter with
// an accent or umlaut stands with its base letter, "ß" as "ss"; keys that
// fold to the same text keep the order they were added in.
TEST(SortedInsertionTest, AccentedLettersSortWithTheirBaseLetters) {
  const std::vector<std::pair<std::vector<const char *>, std::string>> cases = {
      {{"Weiß", "Öztürk", "Zander", "Ober", "Ozon"}, "Ober|Ozon|Öztürk|Weiß|Zander"},
      {{"Äpfel", "Apfelbaum", "Abel", "Bäcker"}, "Abel|Äpfel|Apfelbaum|Bäcker"},
      {{"Straße 2", "Strasse 1", "Strand"}, "Strand|Strasse 1|Straße 2"},
      {{"Şahin", "Sahne", "Yılmaz", "Yildiz", "Łukasz", "Lutz"}, "Łukasz|Lutz|Şahin|Sahne|Yildiz|Yılmaz"},
      {{"Müller", "Muller", "MÜLLER"}, "Müller|Muller|MÜLLER"},
  };
  for (const auto &[texts, expected] : cases) {
    // Built with false, so names that fold alike stay as added: Müller, Muller, MÜLLER. Straße 2
    // is compared as strasse 2 and so follows Strasse 1, and Äpfel comes before Apfelbaum as the
    // shorter of two equal beginnings.
    TKeyedRows rows(false);
    std::string key;
    for (const char *text : texts) rows.add(key = text, text, 0);
    std::string order;
    for (const TListEntry &e : rows.take()) order += (order.empty() ? "" : "|") + e.text;
    EXPECT_EQ(order, expected);
  }
}

TEST_F(RecordListsTest, LinkCheckListTicksFirstInOneOrder) {
  const int64_t d1 = make(3, {{"n", "Tür 1"}}), d2 = make(3, {{"n", "Tür 2"}}), d3 = make(3, {{"n", "Tür 3"}});
  const int64_t d4 = make(3, {{"n", "Tür 4"}});
  TItemList ticked;
  ticked.add(d3);
  // Door 4 is passed as the record to leave out. Door 3 is ticked but keeps its place by name
  // instead of moving to the top.
  TListEntries list = buildLinkCheckList(3, &ticked, "", true, d4, 0, 0, nullptr);
  EXPECT_EQ(entryIds(list), (std::vector<int64_t>{d1, d2, d3}));
  EXPECT_TRUE(list[2].checked);
  EXPECT_FALSE(list[0].checked);
  // With false only the ticked doors are listed.
  EXPECT_EQ(entryIds(buildLinkCheckList(3, &ticked, "", false, 0, 0, 0, nullptr)), (std::vector<int64_t>{d3}));
  // The search applies to ticked doors too: door 3 does not match and is missing.
  EXPECT_EQ(entryIds(buildLinkCheckList(3, &ticked, "1", true, 0, 0, 0, nullptr)), (std::vector<int64_t>{d1}));

  list[0].checked = true;
  list[2].checked = false;
  // Works in both directions: door 1, newly checked, is added to the list and door 3, now
  // unchecked, is removed.
  syncItemListFromEntries(list, &ticked);
  EXPECT_EQ(ids(&ticked), (std::vector<int64_t>{d1}));
}

TEST_F(RecordListsTest, ComboSelectionRules) {
  TChoiceList combo;
  combo.setItems({{"-", 0}, {"eigene Anlage", 1001}, {"Anlage A", 3}});
  selectComboItemById(&combo, 1005);  // not there: the own-system entry
  EXPECT_EQ(combo.itemIndex(), 1);
  // The own-system entry stands for whichever system belongs to the record, so the caller's value
  // 77 comes back instead of the entry's 1001.
  EXPECT_EQ(getComboSelectedId(&combo, 77), 77);
  // A missing small id falls back to the first entry, unlike the missing 1005 above, which led to
  // the own-system entry.
  selectComboItemById(&combo, 4);
  EXPECT_EQ(combo.itemIndex(), 0);
  selectComboItemById(&combo, 3);
  EXPECT_EQ(combo.itemIndex(), 2);

  // Keeping the selection across a refill, and the "all" entry without one.
  fillComboKeepSelection(&combo, {{"-", 0}, {"Anlage 0", 9}, {"Anlage A", 3}});
  EXPECT_EQ(combo.text(), "Anlage A");
  TChoiceList filter;
  fillComboKeepSelection(&filter, {{"- alle -", 2147483647}, {"- keine -", 0}});
  // With no earlier selection to keep, the first entry is chosen.
  EXPECT_EQ(filter.itemIndex(), 0);
  filter.setItemIndex(-1);
  // With nothing selected, the result is the id for all systems and not the value passed in.
  EXPECT_EQ(getComboSelectedId(&filter, 1001), 2147483647);
  // An empty refill must leave an empty combo and not fail for want of an entry to select.
  fillComboKeepObject(&filter, {});
  EXPECT_EQ(filter.count(), 0);
}

TEST_F(RecordListsTest, KeysystemAndBuildingCombosOfThePages) {
  // The names are global and indexed by key system number, so leftovers would appear as extra
  // entries below.
  for (std::string &name : keysystemNames) name.clear();
  keysystemNames[1] = "Zentral";
  keysystemNames[2] = "Außen";
  // Key system 1001 marks a building with a system of its own; combos that list such systems show
  // it under the building's id plus 1001.
  const int64_t own = make(2, {{"n", "Halle"}, {"ks", "1001"}});
  const int64_t hidden = make(2, {{"n", "Archiv"}});
  userAuth->restrictedBuildings->add(hidden);
  refillKeysystemCombos();
  EXPECT_EQ(texts(pages->buildings.ksCombo.entries),
            (std::vector<std::string>{"-", getVT100WinPhraseText(2), "Außen", "Zentral"}));
  EXPECT_EQ(pages->doors.ksCombo.entries[1].text, getVT100WinPhraseText(3));
  // The order follows the names, not the numbers: Außen is 2, Halle the building's own system and
  // Zentral 1. The building named Archiv has no own system and adds no entry.
  EXPECT_EQ(entryIds(pages->keys.ksCombo.entries), (std::vector<int64_t>{0, 2, own + 1001, 1}));
  // A filter combo has the entry for all systems in front of the others, and it is selected at
  // first.
  EXPECT_EQ(entryIds(pages->cabinets.ksFilter.entries), (std::vector<int64_t>{2147483647, 0, 2, own + 1001, 1}));
  EXPECT_EQ(pages->cabinets.ksFilter.itemIndex(), 0);
  EXPECT_EQ(globalKeysystemList()[0].text, "-");
  // Blanks and letter case are ignored; a name that is not found gives 0.
  EXPECT_EQ(findKeysystemByName(" zentral "), 1);
  EXPECT_EQ(findKeysystemByName("nichts"), 0);

  refillBuildingFilterCombos();
  // The blocked building is missing from the filters. The persons page has one more entry than the
  // keys page, the one with id 2147483647.
  EXPECT_EQ(entryIds(pages->keys.buildingFilter.entries), (std::vector<int64_t>{0, own}));
  EXPECT_EQ(entryIds(pages->persons.buildingFilter.entries), (std::vector<int64_t>{0, 2147483647, own}));
  // Called this way, the list does include the blocked building, and sorts Archiv before Halle.
  EXPECT_EQ(entryIds(makeBuildingList(false, false)), (std::vector<int64_t>{hidden, own}));

  TChoiceList byCode;
  // The id of an own system narrows the choice to the building it was derived from, next to the
  // entry with id 0.
  fillBuildingComboByKeysystem(&byCode, 0, own + 1001);
  EXPECT_EQ(entryIds(byCode.entries), (std::vector<int64_t>{0, own}));
}
