#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/RecordLookupUnit.h"
#include "exchange/ImportCommon.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

TEST(ImportNamesTest, SamePersonNameBothWays) {
  struct Case {
    const char *stored;
    const char *imported;
    bool same;
  } cases[] = {
      {"Müller, Hans", "Hans Müller", true},  {"Müller, Hans", "HANS  MÜLLER", true},
      {"Hans Müller", "Müller, Hans", true},  {"HANS  MÜLLER", "Müller, Hans", true},
      {"Hans Müller", "Müller Hans", true},   {" müller ,  hans ", "hans müller", true},
      {"Hans Müller", "Hans Meier", false},   {"Müller, Hans", "Müller, Anna", false},
      {"Müller", "MÜLLER", true},             {"Müller", "Hans", false},
  };
  for (const auto &c : cases) EXPECT_EQ(samePersonName(c.stored, c.imported), c.same) << c.stored << " / " << c.imported;
  EXPECT_EQ(normalizeNameForMatch("Raum 1.02-a/b"), "RAUM102AB");
}

class ImportCommonTest : public ImportTest {
 protected:
  // Runs the steps in one change on an empty folder at a fixed clock, on the
  // plain path and with held records, and expects the same texts (what the
  // steps wrote into the text given them) and the same files and messages.
  template <class Steps>
  void expectHeldGivesThePlainResult(Steps steps) {
    TFixedSysEnv env;
    env.localNow = 46000.5;
    TSysEnv *const savedEnv = setSysEnv(&env);
    std::string texts[2];
    TRunTrace traces[2];
    for (const bool held : {false, true}) {
      startOnEmptyFolder(true, [] {});
      importHoldsNewRecords = held;
      change([&] { steps(texts[held]); });
      importHoldsNewRecords = true;
      traces[held] = runTrace();
    }
    setSysEnv(savedEnv);
    EXPECT_EQ(texts[1], texts[0]);
    expectSameTraces(traces[0], traces[1]);
  }

  // A copy of the saved store in a folder of its own, in which the persons
  // are deactivated and the items deleted, through the batch or through the
  // store's own routines; the copy's bytes afterwards.
  std::string removeInCopy(const std::string &name, bool batched, const std::vector<int64_t> &persons,
                           const std::vector<int64_t> &items) {
    const std::filesystem::path folder = tempDir / name;
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "Data.qda").string();
    std::filesystem::copy_file(DB->fileName, file);
    TMiniDB store;
    EXPECT_TRUE(store.openFile(file, ""));
    store.journalSuppressedId = journalSuppressAll;
    int32_t token = 0;
    EXPECT_TRUE(store.lockDatabaseFile(nullptr, token));
    store.beginUpdate();
    TLinkRemovalBatch links(store);
    for (int64_t person : persons) batched ? links.deactivateRecord(person) : store.deactivateRecord(person);
    for (int64_t item : items) batched ? links.deleteRecord(item) : store.deleteRecord(item);
    links.settleAll();
    store.flushCache();
    store.endUpdate();
    EXPECT_FALSE(store.modified);
    store.unlockDatabaseFile(token);
    store.closeDatabase();
    return readFileBytes(file);
  }
};

// The matching chain as the rules state it, walked over every record in
// store order: the reference the indexes must agree with.
int64_t referenceMatch(TMiniDB *db, uint8_t cls, const TImportSlot &slot) {
  TItemList ids;
  db->getIdsOfClass(cls, &ids);
  auto scan = [&](auto same) -> int64_t {
    for (int64_t id : ids) {
      if (!db->isActive(id)) continue;
      std::string n, n2;
      db->getValue(n, id, "n");
      db->getValue(n2, id, "n2");
      if (same(n, n2)) return id;
    }
    return 0;
  };
  if (!slot.extId.empty())
    for (int64_t id : ids) {
      std::string ext;
      db->getValue(ext, id, "extID");
      if (ext == slot.extId) return id;
    }
  int64_t id = scan([&](const std::string &n, const std::string &n2) { return n == slot.name && n2 == slot.secondName; });
  if (!id)
    id = scan([&](const std::string &n, const std::string &n2) {
      return upperStr(n) == upperStr(slot.name) && upperStr(n2) == upperStr(slot.secondName);
    });
  if (!id && cls != 4)
    id = scan([&](const std::string &n, const std::string &n2) {
      return normalizeNameForMatch(n) == normalizeNameForMatch(slot.name) &&
             normalizeNameForMatch(n2) == normalizeNameForMatch(slot.secondName);
    });
  if (!id && cls == 5) id = scan([&](const std::string &n, const std::string &) { return samePersonName(n, slot.name); });
  if (id && !slot.extId.empty()) {
    std::string ext;
    db->getValue(ext, id, "extID");
    if (!ext.empty() && ext != slot.extId) return 0;
  }
  return id;
}

TEST_F(ImportCommonTest, IndexesGiveTheFirstMatchInStoreOrder) {
  change([&] {
    named(5, "Hans Müller");
    const int64_t inactive = named(5, "Müller, Hans");
    DB->setValue(inactive, "v", "0");
    named(5, "Müller, Hans");
    named(5, "HANS MÜLLER");
    const int64_t withExt = named(5, "Anna Berg");
    DB->setValue(withExt, "extID", "P-7");
    named(5, "berg, anna");
    named(5, "Jo-Ann O.Neil");
    named(4, "S-1");
    named(4, "S1");
  });
  TImportMatcher matcher(DB);
  struct Case {
    uint8_t cls;
    const char *name;
    const char *extId;
  } cases[] = {
      {5, "Hans Müller", ""}, {5, "Müller, Hans", ""}, {5, "hans  müller", ""}, {5, "Müller Hans", ""},
      {5, "Anna Berg", ""},   {5, "Anna Berg", "P-8"}, {5, "x", "P-7"},         {5, "Berg, Anna", ""},
      {5, "JOANN ONEIL", ""}, {5, "Nobody", ""},       {4, "S1", ""},            {4, "s-1", ""},
      {4, "S 1", ""},          {5, " m\xC3\xBCller,  hans ", ""}, {5, "\tBerg  Anna\t", ""},
  };
  for (const auto &c : cases) {
    TImportSlot slot;
    slot.recordClass = c.cls;
    slot.name = c.name;
    slot.extId = c.extId;
    const int64_t expected = referenceMatch(DB, c.cls, slot);
    EXPECT_EQ(matcher.findSlotRecord(slot), expected) << c.name << " " << c.extId;
  }
}

TEST_F(ImportCommonTest, CreatedAndRenamedRecordsAreFoundByLaterRows) {
  TImportMatcher matcher(DB);
  TImportSlot first;
  first.recordClass = 5;
  first.name = "Neu, Nora";
  EXPECT_EQ(matcher.findSlotRecord(first), 0);
  change([&] { ASSERT_NE(matcher.createSlotRecord(first), 0); });
  TImportSlot again;
  again.recordClass = 5;
  again.name = "Nora Neu";
  EXPECT_EQ(matcher.findSlotRecord(again), first.record);
  change([&] {
    DB->setValue(first.record, "n", "Alt, Nora");
    matcher.recordChanged(first.record);
  });
  TImportSlot old;
  old.recordClass = 5;
  old.name = "Neu, Nora";
  EXPECT_EQ(matcher.findSlotRecord(old), 0);
}

// Many records sharing names (several ids per key, tables that grow while
// records are added), renamed, given external ids, deactivated and created
// during the run: after every change the indexes still give the answer of
// the walk over the store.
TEST_F(ImportCommonTest, IndexesFollowRenamesAndCreationsOverManyRecords) {
  const std::vector<std::string> names = {"Müller, Hans", "Hans Müller", "HANS  MÜLLER", "müller hans", "Berg, Anna",
                                          "Anna Berg",    "anna-berg",   "A. Berg",      "Jo-Ann O.Neil",
                                          "JOANN ONEIL",  "Meier",       "meier",        "Hans"};
  const std::vector<std::string> seconds = {"", "x", "X"};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<int64_t> ids;
  change([&] {
    for (int i = 0; i < 400; ++i) {
      const uint8_t cls = i % 4 == 0 ? 4 : 5;
      const int64_t id = named(cls, names[next(uint32_t(names.size()))]);
      DB->setValue(id, "n2", seconds[next(3)]);
      if (next(5) == 0) DB->setValue(id, "extID", "E" + std::to_string(next(20)));
      if (next(7) == 0) DB->setValue(id, "v", "0");
      ids.push_back(id);
    }
  });
  TImportMatcher matcher(DB);
  auto compareAll = [&](int round) {
    for (uint8_t cls : {uint8_t(4), uint8_t(5)})
      for (const auto &name : names)
        for (const char *ext : {"", "E3", "E99"}) {
          TImportSlot slot;
          slot.recordClass = cls;
          slot.name = name;
          slot.secondName = seconds[next(3)];
          slot.extId = ext;
          const int64_t expected = referenceMatch(DB, cls, slot);
          ASSERT_EQ(matcher.findSlotRecord(slot), expected)
              << "round " << round << " class " << int(cls) << " " << name << "/" << slot.secondName << " " << ext;
        }
  };
  compareAll(-1);
  for (int round = 0; round < 12; ++round) {
    change([&] {
      for (int k = 0; k < 25; ++k) {
        const int64_t id = ids[next(uint32_t(ids.size()))];
        switch (next(4)) {
          case 0: DB->setValue(id, "n", names[next(uint32_t(names.size()))]); break;
          case 1: DB->setValue(id, "n2", seconds[next(3)]); break;
          case 2: DB->setValue(id, "extID", "E" + std::to_string(next(20))); break;
          default: DB->setValue(id, "v", next(2) ? "0" : "1"); break;
        }
        DB->setActiveOfId(id, value(id, "v") != "0");
        matcher.recordChanged(id);
      }
      for (int k = 0; k < 5; ++k) {
        TImportSlot slot;
        slot.recordClass = next(2) ? 4 : 5;
        slot.name = names[next(uint32_t(names.size()))] + (next(2) ? "" : " neu");
        if (matcher.findSlotRecord(slot) == 0 && matcher.createSlotRecord(slot) != 0) ids.push_back(slot.record);
      }
    });
    compareAll(round);
  }
}

// Records taken out of their links through the batch leave the same file
// as the store's own routines, odd links included: a person linked to a
// person, an id in the list of another class, a kept class-66 list, a list
// entry that is no plain id, link values on both sides, copies of a key
// (deleted parents and copies leave the copy lists).
TEST_F(ImportCommonTest, BatchedLinkRemovalWritesWhatTheStoreWould) {
  TFixedSysEnv env;
  env.localNow = 46000.5;
  TSysEnv *const savedEnv = setSysEnv(&env);
  int64_t b1 = 0, b2 = 0, d1 = 0, d2 = 0, k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, p1 = 0, p2 = 0, p3 = 0, cab = 0;
  change([&] {
    b1 = named(2, "B1");
    b2 = named(2, "B2");
    d1 = named(3, "D1");
    d2 = named(3, "D2");
    DB->link(d1, b1, 3, 2);
    DB->link(d2, b2, 3, 2);
    k1 = named(4, "K1");
    k2 = named(4, "K2");
    k3 = named(4, "K3");
    k4 = named(4, "K1 copy");
    DB->link(k1, d1, 4, 3);
    DB->link(k2, d2, 4, 3);
    DB->link(k3, d1, 4, 3);
    DB->addLinkedId(k1, k4, 11);
    DB->addLinkedId(k4, k1, 10);
    k5 = named(4, "K2 copy");
    linkCopy(DB, k2, k5);
    cab = named(8, "Schrank");
    DB->link(k2, cab, 4, 8);
    DB->setLinkValue(k2, cab, "ct", "2");
    p1 = named(5, "P1");
    p2 = named(5, "P2");
    p3 = named(5, "P3");
    DB->link(p1, b1, 5, 2);
    DB->link(p1, k1, 5, 4);
    DB->link(p1, k2, 5, 4);
    DB->setLinkValue(p1, k1, "d", "x");
    DB->setLinkValue(k1, p1, "po", "3");
    DB->setLinkValue(k2, p1, "po", "4");
    DB->link(p2, k1, 5, 4);
    DB->link(p2, p1, 5, 5);
    DB->setLinkValue(p2, p1, "x", "1");
    DB->addLinkedId(p2, b2, 66);
    DB->addLinkedId(b2, p2, 5);
    DB->link(p3, b2, 5, 2);
    DB->addLinkedId(p3, d2, 4);
    DB->addLinkedId(d2, p3, 5);
    DB->setValue(k3, "l7", "abc;" + std::to_string(p3));
  });
  DB->flushCacheAndSaveDB();
  const std::string plain = removeInCopy("plain", false, {p1, p2, p3}, {k1, k3, k5, d1, b1});
  const std::string batched = removeInCopy("batched", true, {p1, p2, p3}, {k1, k3, k5, d1, b1});
  setSysEnv(savedEnv);
  EXPECT_NE(plain.find("co=4"), std::string::npos) << "keys were deleted";
  // Deleted parents and copies are named in no copy list.
  EXPECT_EQ(plain.find("l10=" + std::to_string(k1)), std::string::npos);
  EXPECT_EQ(plain.find("l11=" + std::to_string(k5)), std::string::npos);
  EXPECT_EQ(batched, plain);
}

// Long lists are rewritten once for all their removed ids: a building of
// many persons and a door of many keys, with ids listed twice, an id written
// with a leading zero (no match for the store either), an empty entry and a
// person linked to the building by a link value, give the same bytes.
TEST_F(ImportCommonTest, BatchedLinkRemovalOfLongListsWritesWhatTheStoreWould) {
  TFixedSysEnv env;
  env.localNow = 46000.5;
  TSysEnv *const savedEnv = setSysEnv(&env);
  int64_t building = 0, door = 0;
  std::vector<int64_t> persons, keys, deactivated, deleted;
  change([&] {
    building = named(2, "Haus");
    door = named(3, "Tür");
    DB->link(door, building, 3, 2);
    for (int i = 0; i < 50; ++i) {
      persons.push_back(named(5, "P" + std::to_string(i)));
      DB->link(persons.back(), building, 5, 2);
      if (i % 7 == 0) DB->setLinkValue(building, persons.back(), "po", std::to_string(i));
    }
    for (int i = 0; i < 40; ++i) {
      keys.push_back(named(4, "K" + std::to_string(i)));
      DB->link(keys.back(), door, 4, 3);
      DB->link(persons[size_t(i)], keys.back(), 5, 4);
    }
    std::string list;
    getLinkListText(list, DB, building, 5);
    list += ";" + std::to_string(persons[3]) + ";0" + std::to_string(persons[4]) + ";;" + std::to_string(persons[5]);
    DB->selectRecord(building);
    DB->editRecord->setValueX("l5", list);
    DB->editDirty = true;
    getLinkListText(list, DB, door, 4);
    DB->selectRecord(door);
    DB->editRecord->setValueX("l4", std::to_string(keys[9]) + ";" + list);
    DB->editDirty = true;
  });
  DB->flushCacheAndSaveDB();
  for (size_t i = 0; i < persons.size(); i += 2) deactivated.push_back(persons[i]);
  for (size_t i = 0; i < keys.size(); i += 3) deleted.push_back(keys[i]);
  deleted.push_back(door);
  const std::string plain = removeInCopy("plain", false, deactivated, deleted);
  const std::string batched = removeInCopy("batched", true, deactivated, deleted);
  setSysEnv(savedEnv);
  EXPECT_NE(plain.find(";0" + std::to_string(persons[4])), std::string::npos) << "the entry with a zero stays";
  EXPECT_EQ(batched, plain);
}

TEST_F(ImportCommonTest, ChangeCountsAndTheJournalTable) {
  int64_t key = make(4, "K1", {{"k205", "7"}, {"cnt", "3"}, {"total", "4"}});
  int64_t cyl = make(6, "Z1", {{"k205", "9"}, {"ccnt", "5"}});
  clearImportChangeLines();
  change([&] {
    beginChangeEntry(importChangeEntry, 4, "K1", "7");
    changeCount(key, "5", "cnt", "total", importChangeEntry);
    EXPECT_EQ(importChangeEntry->Values("AbsCnt"), "5");
    EXPECT_EQ(importChangeEntry->Values("CntDiff"), "2");
    commitChangeEntry(importChangeEntry);
    beginChangeEntry(importChangeEntry, 4, "K1", "7");
    changeCount(key, "5", "cnt", "", importChangeEntry);
    EXPECT_EQ(importChangeEntry->IndexOfName("Important"), -1) << "an unchanged count is not journalled";
    commitChangeEntry(importChangeEntry);
    beginChangeEntry(importChangeEntry, 6, "Z1", "9");
    changeCount(cyl, "3", "ccnt", "", importChangeEntry);
    commitChangeEntry(importChangeEntry);
    TQStringList *other = nullptr;
    beginChangeEntry(other, 6, "Z2", "10");
    markNewItem(other, "");
    commitChangeEntry(other);
    EXPECT_EQ(other, nullptr) << "an entry of another variable is freed";
  });
  EXPECT_EQ(value(key, "total"), "6") << "the second key follows the difference";
  std::unique_ptr<TStringList> lines(buildImportJournalLines());
  ASSERT_EQ(lines->Count(), 4);
  EXPECT_EQ(lines->Strings(0), kImportJournalHeading);
  EXPECT_EQ(lines->Strings(1), "Cyl\t10\tZ2\tNeu\t+\t");
  EXPECT_EQ(lines->Strings(2), "Cyl\t9\tZ1\t\t-2\t3");
  EXPECT_EQ(lines->Strings(3), "Key\t7\tK1\t\t+2\t5");
  clearImportChangeLines();
}

// A count's difference and the second key's new total are read from the
// texts as storedCount reads them: digits, blanks around them, signs,
// leading zeros, letters, numbers beyond 18 digits and beyond the range.
TEST_F(ImportCommonTest, CountDifferencesAreThoseOfTheStoredCounts) {
  const std::vector<std::string> counts = {"",    "0",   "7",     "007",  " 5 ", "-3",  "+2",  "12a",
                                           "\t4", "1 2", "999999999999999999", "1234567890123456789",
                                           "99999999999999999999", "0x1"};
  for (const std::string &old : counts)
    for (const std::string &now : counts) {
      if (now.empty()) continue;  // (changeCount refuses an empty count)
      SCOPED_TRACE("'" + old + "' -> '" + now + "'");
      const int64_t key = make(4, "K", {{"cnt", old}, {"total", "10"}});
      change([&] {
        beginChangeEntry(importChangeEntry, 4, "K", "1");
        changeCount(key, now, "cnt", "total", importChangeEntry);
      });
      const int64_t diff = storedCount(now) - storedCount(old);
      EXPECT_EQ(importChangeEntry->Values("CntDiff"), diff == 0 ? "" : std::to_string(diff));
      EXPECT_EQ(value(key, "total"), diff == 0 ? "10" : std::to_string(10 + diff));
    }
  clearImportChangeLines();
}

// The journal's lines stand in the order of their texts, byte by byte: for
// names alike up to any length, one the start of another, and bytes beyond
// ASCII, zero bytes and tabs at the places where texts are compared.
TEST_F(ImportCommonTest, JournalLinesStandInTheOrderOfTheirTexts) {
  const std::vector<std::string> pieces = {"",    "a",    "A",        "ab",        std::string("a\0", 2),
                                           "\t",  "\xc3\xbc", "\xff",      "zz",        "abc",
                                           "abcd", "Zylinder", "Zylinder1", "Zylinder12345678", "Zylinder123456789"};
  clearImportChangeLines();
  int32_t n = 0;
  for (const std::string &first : pieces)
    for (const std::string &second : pieces) {
      TImportChange entry;
      beginChangeEntry(entry, ++n % 3 ? kClassCylinder : kClassKey, first + second, second + first);
      markNewItem(entry, std::to_string(n % 7));
      commitChangeEntry(entry);
    }
  std::unique_ptr<TStringList> lines(buildImportJournalLines());
  clearImportChangeLines();
  ASSERT_EQ(lines->Count(), n + 1);
  std::vector<std::string> texts, sorted;
  for (int32_t i = 1; i < lines->Count(); ++i) texts.push_back(lines->Strings(i));
  sorted = texts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(texts, sorted);
}

// Entries kept as values give the journal the lines of the comma-text
// entries, for names and positions the comma text quotes or that are not
// UTF-8, and for long ones.
TEST_F(ImportCommonTest, ValueEntriesGiveTheJournalOfCommaTextEntries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"K1", "7"},           {"K 2", ""},         {"\"a,b\"", "P-1"}, {"x\"\"y", " 3 "}, {"a=b", "k=1"},
      {"\tTab", "1;2;"},      {"M\xc3\xbcller", "4"}, {"M\xfcller", "5"},   {"", "6"},       {"Z\xe4", "M\xc3\xbc"},
      {std::string(300, 'L'), "7"}, {"M\xfc" + std::string(300, 'L'), "8"},
      // Lines alike in their first bytes, or ending within them.
      {"Tor 12345678", ""}, {"Tor 12345677", ""}, {"Tor 1234567", ""}, {"Tor", ""}, {"To", "1"},
      {"Tor 1", "12345678"}, {"Tor 1", "1234567"}, {"", "12345678"}, {"", "123456789"}};
  // The lines after the heading stand in the order of their texts.
  auto journal = [] {
    std::unique_ptr<TStringList> lines(buildImportJournalLines());
    clearImportChangeLines();
    std::vector<std::string> texts;
    for (int32_t i = 1; i < lines->Count(); ++i) texts.push_back(lines->Strings(i));
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    return lines->Text();
  };
  clearImportChangeLines();
  // Keys, cylinders, and records of another class (no class text: lines
  // shorter than their keys' bytes).
  const uint8_t classes[] = {4, 6, 5};
  for (int32_t kind = 0; kind < 3; ++kind) {
    for (const auto &[name, position] : cases) {
      beginChangeEntry(importChangeEntry, classes[kind], name, position);
      markNewItem(importChangeEntry, kind ? "" : "12");
      commitChangeEntry(importChangeEntry);
    }
    const std::string commaText = journal();
    for (const auto &[name, position] : cases) {
      TImportChange entry;
      beginChangeEntry(entry, classes[kind], name, position);
      markNewItem(entry, kind ? "" : "12");
      commitChangeEntry(entry);
    }
    EXPECT_EQ(journal(), commaText);
  }
  // Lines shorter than the bytes they are first ordered by, each the
  // beginning of the next.
  for (const char *count : {"12", "", "1", "1"}) {
    TImportChange entry;
    entry.newItem = "1";
    entry.absCount = count;
    entry.important = true;
    commitChangeEntry(entry);
  }
  journal();
}

// An entry made at the end of the kept ones and taken off again (as the
// importers do with one that is not important) leaves the texts of every
// other entry: of those kept before and after it, and of one made elsewhere
// in the meantime.
TEST_F(ImportCommonTest, EntriesTakenOffLeaveTheTextsOfTheOthers) {
  clearImportChangeLines();
  const auto make = [](uint8_t recordClass, const std::string &name, const std::string &position, const char *count) {
    TImportChange &entry = importChanges.emplace_back();
    beginChangeEntry(entry, recordClass, name, position);
    if (count) markNewItem(entry, count);
    return &entry;
  };
  make(kClassKey, "Kept", "1", "3");
  if (!make(kClassCylinder, "Gone", "2", nullptr)->important) importChanges.pop_back();
  make(kClassCylinder, "Next", "4", "");
  TImportChange *open = make(kClassCylinder, "Open", "5", nullptr);
  TImportChange other;
  beginChangeEntry(other, kClassKey, "Elsewhere", "6");
  markNewItem(other, "7");
  ASSERT_FALSE(open->important);
  importChanges.pop_back();
  commitChangeEntry(other);
  make(kClassKey, std::string(40, 'L'), "8", "9");
  std::unique_ptr<TStringList> lines(buildImportJournalLines());
  clearImportChangeLines();
  std::vector<std::string> texts;
  for (int32_t i = 1; i < lines->Count(); ++i) texts.push_back(lines->Strings(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"Cyl\t4\tNext\tNeu\t+\t", "Key\t1\tKept\t3\t+\t3",
                                             "Key\t6\tElsewhere\t7\t+\t7",
                                             "Key\t8\t" + std::string(40, 'L') + "\t9\t+\t9"}));
}

// Reading the records of a locking system from their lines gives the ids
// and values of the store's walk with its getter and leaves the same data
// file, time-travel journal and current record (written back or not): with the record edited just
// before (its new code not yet in its line) inside or outside the class, at
// the start, in the middle or at the end of the walk, or nothing edited;
// codes written with leading zeros or not as plain digits, inactive records
// and a class without records.
TEST_F(ImportCommonTest, PeekedRecordsOfASystemAreThoseOfTheStoresWalk) {
  struct TCase {
    const char *name;
    uint8_t recordClass;
    bool onlyActive;
    int edited;  // index into the keys and groups, -1 the building, -2 none
    const char *code;
  };
  const std::vector<TCase> cases = {
      {"edited outside the class", 4, false, -1, "3"}, {"first, code given", 4, false, 0, "3"},
      {"middle, code taken", 4, false, 2, "5"},        {"last, code given", 4, true, 5, "3"},
      {"nothing edited", 4, false, -2, ""},           {"only active", 4, true, 1, "03"},
      {"no records", 6, false, 0, "3"},              {"last of plain codes", 7, false, 7, "3"},
  };
  TFixedSysEnv env;
  env.localNow = 46000.5;
  TSysEnv *const savedEnv = setSysEnv(&env);
  static const std::string keys[2] = {"n", "k217"};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    struct TSeen {
      std::vector<int64_t> ids;
      std::vector<std::string> values;
      int64_t current = 0;
      bool dirty = false;
      TRunTrace trace;
    };
    auto seen = [&](bool peeked) {
      std::vector<int64_t> made;
      int64_t building = 0;
      startOnEmptyFolder(false, [&] {
        building = named(2, "Haus");
        for (const char *code : {"3", "5", "3", "007", "3x", "3"}) {
          made.push_back(named(4, std::string("K") + code));
          DB->setValue(made.back(), "ks", code);
          DB->setValue(made.back(), "k217", std::string("R") + std::to_string(made.size()));
        }
        DB->deactivateRecord(made[1]);
        for (const char *name : {"G1", "G2"}) {
          made.push_back(named(7, name));
          DB->setValue(made.back(), "ks", "3");
        }
      });
      TSeen out;
      change([&] {
        if (c.edited != -2) {
          const int64_t id = c.edited == -1 ? building : made[size_t(c.edited)];
          DB->setValue(id, "ks", c.code);
          DB->setValue(id, "k217", "neu");
        }
        if (peeked) {
          peekItemsOfClassWithKeysystem(c.recordClass, 3, c.onlyActive, keys, 2, out.ids, out.values);
        } else {
          TItemList ids;
          if (c.onlyActive) activeItemsOfClassWithKeysystem(c.recordClass, 3, &ids);
          else itemsOfClassWithKeysystem(c.recordClass, 3, &ids);
          for (int64_t id : ids) {
            out.ids.push_back(id);
            for (const std::string &key : keys) out.values.push_back(peekRecordValue(id, key));
          }
        }
        out.current = DB->currentId;
        out.dirty = DB->editDirty;
        DB->setValue(building, "n", "Haus 2");
      });
      out.trace = runTrace();
      return out;
    };
    const TSeen walked = seen(false), peeked = seen(true);
    EXPECT_EQ(peeked.ids, walked.ids);
    EXPECT_EQ(peeked.values, walked.values);
    EXPECT_EQ(peeked.current, walked.current);
    EXPECT_EQ(peeked.dirty, walked.dirty);
    expectSameTraces(walked.trace, peeked.trace);
  }
  setSysEnv(savedEnv);
}

// A line written outside the edit buffer gives the record the display text
// of the name the store reads from it: quoted items, doubled quotes before
// and in the name, a key that only starts with "n", a capital "N", no name.
TEST_F(ImportCommonTest, LinesWrittenOutsideGiveTheNamesTheStoreReads) {
  const std::vector<std::string> tails = {
      "n=Tor",          "\"a,b\",n=\"x\"\"y, z\"", "\"n\"\"=1\",n=zwei", "nx=1,N=Gro\xc3\x9f",
      "\"n=a\"\"\"\"b\"", "k=1",                       "n=",                  " n = c ",
  };
  change([&] {
    for (const std::string &tail : tails) {
      SCOPED_TRACE(tail);
      std::vector<std::string> fields;
      const int64_t id = DB->newRecordOutside(4, fields);
      std::string line = "i=" + std::to_string(id) + ",c=4," + tail;
      ASSERT_TRUE(DB->writeRecordLineOutside(id, line, true));
      std::string display;
      DB->getDisplayText(display, id);
      EXPECT_EQ(display, value(id, "n"));
    }
  });
}

// A run's held records give the data file and time-travel journal of the
// same steps through the store, also where a record's line was written (into
// the month's copy made at a flush, or for readers of the lines) and its
// fields then change in place, go or are added after it.
TEST_F(ImportCommonTest, HeldRecordsWrittenAndChangedAgainGiveTheStoresBytes) {
  TFixedSysEnv env;
  env.localNow = 46000.5;
  TSysEnv *const savedEnv = setSysEnv(&env);
  std::string texts;  // the display texts and descriptions the records got
  auto steps = [&](bool held) {
    startOnEmptyFolder(true, [] {});
    importHoldsNewRecords = held;
    texts.clear();
    std::vector<int64_t> made;
    change([&] {
      // A key and a cylinder of the store's own, counted by the run too.
      const int64_t storeKey = DB->newRecord(kClassKey), storeCylinder = DB->newRecord(kClassCylinder);
      DB->setValue(storeKey, "n", "S0");
      DB->setValue(storeCylinder, "n", "Z0");
      TImportRecords records(*DB);
      // Names the store reads from the written lines: with a comma, quotes
      // and a line break, given twice, in capitals, emptied, or none.
      for (const char *name : {"T, \"1\"", "x\ny", "", "=", "L\xc3\xa4nge", "A &amp; B", "\x1e&#65;"}) {
        made.push_back(records.newRecord(kClassDoor));
        if (*name) records.setValue(made.back(), "n", name);
      }
      records.setValue(made[0], "n", "T 2");
      records.setValue(made[1], "N", "Gro\xc3\x9f");
      records.setValue(made[4], "n", "");
      // Fields quoted in the line and not, moved by a field before them
      // that grows, shrinks or goes.
      records.setValue(made[2], "k201", "a b");
      records.setValue(made[2], "k202", "c");
      records.setValue(made[2], "k203", "\"e\"");
      records.deleteValue(made[2], "cd");
      records.setValue(made[2], "k201", "ab");
      records.setValue(made[2], "k202", "c,d");
      records.setValue(made[2], "k201", "a\"\"b");
      records.deleteValue(made[2], "k202");
      records.setValue(made[2], "k203", "f");
      // A name known as set, then changed through a key with "=" in it,
      // and a plain name given after one that is not.
      records.setValue(made[3], "n", "Eins");
      records.setValue(made[3], "n=E", "x");
      records.setValue(made[6], "N", "Zwei");
      texts += records.peek(made[2], "k201") + records.getValue(made[2], "K203") + "\n";
      // Their values read back, peeked and through the getter.
      for (const int64_t id : made) texts += records.peek(id, "n") + "|" + records.getValue(id, "N") + "\n";
      const int64_t a = records.newRecord(kClassCylinder);
      records.setValue(a, "n", "Z 1");
      records.setValue(a, "k603", "G, 1");
      records.setValue(a, "imptotal", "1");
      const int64_t b = records.newRecord(kClassKey);  // a's flush makes the month's copy
      records.setValue(b, "n", "S1");
      records.setValue(a, "imptotal", "2");
      records.addLinkedId(a, b, kClassKey);
      records.addLinkedId(b, a, kClassCylinder);
      records.writeLines();
      records.addLinkedIds(a, {b, b + 7}, kClassKey);
      records.setValue(a, "len", "30/35");
      records.deleteValue(b, "n");
      records.setValue(b, "k301", "\"x\"");
      records.writeLines();
      records.setValue(b, "k317", "R");
      records.setValue(a, "ctyp", "DZ");
      // Keys alike but for a byte that is no letter in one bit, and keys
      // alike but for case.
      records.setValue(a, "x[1", "p");
      records.setValue(a, "x{1", "q");
      records.setValue(a, "X{1", "r");
      texts += records.peek(a, "x[1") + records.peek(a, "x{1") + records.getValue(a, "X[1") + "\n";
      records.addLinkedIds(a, {b + 9}, kClassKey);
      // Link lists given as text: in another case, ending in ";", holding
      // the id already or only a longer id that ends in its digits.
      records.setValue(b, "L6", "12;");
      records.addLinkedId(b, a + 3, kClassCylinder);
      records.addLinkedId(b, a, kClassCylinder);
      // Lists whose items are quoted (a blank, a comma) take ids as a whole.
      records.setValue(a, "l5", "1 2");
      records.addLinkedId(a, b, 5);
      records.setValue(b, "l9", "3,4");
      records.addLinkedIds(b, {a, a + 2}, 9);
      records.setValue(a, "l2", "1" + std::to_string(b));
      records.addLinkedId(a, b, kClassBuilding);
      records.addLinkedIds(a, {b, b + 1}, kClassBuilding);
      // More fields than a record holds inside itself, changed, read and
      // taken out among them; lines that grow while others are made after
      // them, and lines longer than a quarter of a block of the lines'
      // room (a long value, thousands of linked ids), growing again.
      const int64_t wide = records.newRecord(kClassDoor);
      for (int f = 0; f < 40; ++f) records.setValue(wide, "k" + std::to_string(700 + f), std::to_string(f));
      records.setValue(wide, "k705", "fuenf");
      records.deleteValue(wide, "k702");
      records.deleteValue(wide, "k739");
      records.setValue(wide, "k720", "x,y");
      records.setValue(wide, "k709", "neun");
      for (int f = 0; f < 40; ++f) texts += records.peek(wide, "k" + std::to_string(700 + f)) + ";";
      texts += records.getValue(wide, "K720") + "\n";
      records.setValue(made[5], "k801", std::string(300000, 'w'));
      std::vector<int64_t> many;
      for (int64_t k = 0; k < 40000; ++k) many.push_back(a + 1000 + k);
      records.addLinkedIds(b, many, kClassKey);
      records.addLinkedId(b, a + 999, kClassKey);
      records.setValue(made[5], "k802", "z");
      records.setValue(wide, "k740", std::string(200000, 'v'));
      records.addLinkedIds(wide, many, kClassKey);
      made.push_back(wide);
      // Names whose texts the store takes as set, and those it must decode,
      // given after the last writeLines (no later reading of the line sets
      // the texts again): blanks around, a tab, the byte 127, a lone "&",
      // the marker of coded text, a byte that is no UTF-8, a number.
      for (const char *name : {" Rand ", "a\tb", "x\x7f", "&", "\x1e" "A&#66;", "T\xfcr", "Kopf & Fu\xc3\x9f"}) {
        made.push_back(records.newRecord(kClassDoor));
        records.setValue(made.back(), "n", name);
      }
      records.setIntValue(made.back(), "N", 17);
      // Totals of keys and a cylinder the run made, one key listing copies
      // handed out: counted from the held record, as the store counts them
      // from its own.
      const int64_t person = records.newRecord(kClassPerson);
      records.setValue(person, "n", "Anna");
      const int64_t c = records.newRecord(kClassKey);
      records.setValue(c, "n", "S2");
      records.setValue(c, "own", "E" + std::to_string(person) + "=2");
      records.setValue(c, "imptotal", "5");
      records.setValue(b, "imptotal", "2");
      records.setValue(storeKey, "imptotal", "3");
      records.setValue(storeCylinder, "imptotal", "6");
      records.setValue(a, "IMPTOTAL", "8");
      made.push_back(storeKey);
      made.push_back(storeCylinder);
      applyImportedKeyTotals(false, held ? &records : nullptr);
      applyImportedCylinderTotals(false, held ? &records : nullptr);
      texts += records.getValue(c, "cnt") + records.getValue(b, "cnt") + records.getValue(a, "ccnt") +
               records.getValue(storeKey, "cnt") + records.getValue(storeCylinder, "ccnt") + "\n";
      // A held record waiting for its flush while the store walks a class:
      // walked alone it keeps waiting; a walk over other records writes it
      // back first, as the store's selection of the first one would.
      const int64_t g = records.newRecord(kClassGroup);
      records.setKeysystemCode(g, 7);
      std::vector<int64_t> walked;
      std::vector<std::string> walkedValues;
      const std::string walkKey = "n";
      auto walk = [&](uint8_t recordClass, int64_t code) {
        peekItemsOfClassWithKeysystem(recordClass, code, false, &walkKey, 1, walked, walkedValues,
                                      held ? &records : nullptr);
        for (const int64_t id : walked) texts += std::to_string(id) + " ";
        texts += "\n";
      };
      walk(kClassGroup, 7);
      records.setValue(g, "k701", "1");
      walk(kClassDoor, 0);
      records.setValue(g, "k702", "Flur");
      // The store's steps that return before selecting a record leave the
      // held one waiting: no link to none or to itself, no ids, no key.
      records.addLinkedId(clerk, 0, kClassGroup);
      records.addLinkedId(clerk, clerk, kClassUser);
      records.addLinkedIds(clerk, {}, kClassGroup);
      records.setValue(clerk, "", "x");
      records.deleteValue(clerk, "");
      texts += records.getValue(clerk, "") + "\n";
      records.setValue(g, "k603", "G");
      // A key holding "=" names no field to delete either.
      records.setValue(g, "=", "1");
      records.deleteValue(g, "=");
      records.deleteValue(made[3], "n=E");
      // A code that is no plain number is read by the store from the line,
      // which a held record has written first.
      records.writeLines();
      records.setValue(g, "ks", "x7");
      walk(kClassGroup, 7);
      made.push_back(g);
      made.push_back(a);
      made.push_back(b);
      made.push_back(c);
      records.writeAll();
      // The texts the records got from the run, before the store's flush.
      for (int64_t id : made) {
        std::string text;
        DB->getDisplayText(text, id);
        texts += text + "\n";
      }
    });
    importHoldsNewRecords = true;
    for (int64_t id : made) {
      std::string text;
      DB->getCachedDescription(text, id, false);
      texts += text + "|";
      DB->getDisplayText(text, id);
      texts += text + "\n";
    }
    return runTrace();
  };
  const TRunTrace plain = steps(false);
  const std::string plainTexts = texts;
  EXPECT_NE(plainTexts.find("\n32836\n"), std::string::npos);
  const TRunTrace held = steps(true);
  EXPECT_EQ(texts, plainTexts);
  setSysEnv(savedEnv);
  std::string files;
  for (const auto &[name, bytes] : plain) files += name + "\n";
  EXPECT_NE(files.find("TimeTravel/"), std::string::npos) << files;
  expectSameTraces(plain, held);
}

// A link batch keeps each record's links in the order given, one entry per
// record and list, while its table grows and after a flush: the ids it
// holds for each are those linked, and the flush writes them all.
TEST_F(ImportCommonTest, LinkBatchKeepsEachRecordsLinksInOrder) {
  std::vector<int64_t> keys, cylinders;
  change([&] {
    for (int i = 0; i < 3; ++i) keys.push_back(named(kClassKey, "K" + std::to_string(i)));
    for (int i = 0; i < 150; ++i) cylinders.push_back(named(kClassCylinder, "Z" + std::to_string(i)));
  });
  // (One batch for both rounds: places of entries noted before its flush
  // are found anew after it.)
  TImportLinkBatch batch;
  TImportLinkBatch::TPlaces places;
  for (int round = 0; round < 2; ++round) {
    std::map<std::pair<int64_t, uint8_t>, std::vector<int64_t>> expected;
    for (size_t c = 0; c < cylinders.size(); ++c)
      for (size_t k = 0; k < keys.size(); ++k)
        if ((c + k + size_t(round)) % 2 == 0) {
          batch.link(keys[k], cylinders[c], kClassKey, kClassCylinder);
          expected[{keys[k], kClassCylinder}].push_back(cylinders[c]);
          expected[{cylinders[c], kClassKey}].push_back(keys[k]);
        }
    batch.linkOneWay(keys[0], keys[1], kClassKey);
    expected[{keys[0], kClassKey}].push_back(keys[1]);
    // One list of ids linked to several others, its entries' places kept
    // from the first: ids with entries already and new ones, one twice,
    // 0, and the other itself.
    const std::vector<int64_t> group = {cylinders[3], cylinders[140], cylinders[4], 0, cylinders[3], keys[1]};
    for (const int64_t other : {keys[0], keys[1], cylinders[7]}) {
      batch.linkEachOneWay(group, other, kClassKey, places);
      for (const int64_t id : group)
        if (id != 0 && id != other) expected[{id, kClassKey}].push_back(other);
    }
    // A whole list to one record at once, twice (its entry grows past its
    // first room), and a list of none but 0 and the record itself.
    for (int twice = 0; twice < 2; ++twice) {
      batch.linkOneWayAll(keys[2], group, kClassCylinder);
      for (const int64_t id : group)
        if (id != 0) expected[{keys[2], kClassCylinder}].push_back(id);
    }
    batch.linkOneWayAll(keys[2], {0, keys[2]}, kClassDoor);
    for (const auto &[entry, ids] : expected) EXPECT_EQ(batch.pendingIds(entry.first, entry.second), ids);
    EXPECT_TRUE(batch.pendingIds(keys[2], kClassKey).empty());
    EXPECT_TRUE(batch.pendingIds(keys[2], kClassDoor).empty());
    change([&] { batch.flush(); });
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(batch.pendingIds(keys[0], kClassCylinder).empty());
    for (const auto &[entry, ids] : expected)
      for (int64_t other : ids) EXPECT_TRUE(DB->isLinked(entry.first, entry.second, other));
  }
}

// Lists of every length around the room an entry keeps its first ids in
// and around its chunks, grown in turns with the others (their chunks
// interleave), and records linked three ways in turn (each add's entry is
// none of the last two): every list holds its ids in order, in the batch
// and in the store after the flush.
TEST_F(ImportCommonTest, LinkBatchListsOfEveryLengthStayWhole) {
  std::vector<int64_t> keys, cylinders;
  change([&] {
    for (int i = 0; i < 20; ++i) keys.push_back(named(kClassKey, "K" + std::to_string(i)));
    for (int i = 0; i < 20; ++i) cylinders.push_back(named(kClassCylinder, "Z" + std::to_string(i)));
  });
  TImportLinkBatch batch;
  std::map<std::pair<int64_t, uint8_t>, std::vector<int64_t>> expected;
  // Key k gets k cylinders, one per turn while it still wants some.
  for (size_t turn = 0; turn < keys.size(); ++turn)
    for (size_t k = turn + 1; k < keys.size(); ++k) {
      batch.linkOneWay(keys[k], cylinders[turn], kClassCylinder);
      expected[{keys[k], kClassCylinder}].push_back(cylinders[turn]);
    }
  // Three records linked in turn, both ways, the same pair again too.
  for (size_t i = 0; i < 30; ++i) {
    const int64_t key = keys[i % 3], cylinder = cylinders[(i * 7) % cylinders.size()];
    batch.link(key, cylinder, kClassKey, kClassCylinder);
    batch.link(cylinders[i % 3], key, kClassCylinder, kClassKey);
    expected[{key, kClassCylinder}].push_back(cylinder);
    expected[{cylinder, kClassKey}].push_back(key);
    expected[{cylinders[i % 3], kClassKey}].push_back(key);
    expected[{key, kClassCylinder}].push_back(cylinders[i % 3]);
  }
  for (const auto &[entry, ids] : expected) EXPECT_EQ(batch.pendingIds(entry.first, entry.second), ids);
  EXPECT_TRUE(batch.pendingIds(keys[0], kClassDoor).empty());
  change([&] { batch.flush(); });
  for (const auto &[entry, ids] : expected) {
    std::vector<int64_t> once;
    for (const int64_t id : ids)
      if (std::find(once.begin(), once.end(), id) == once.end()) once.push_back(id);
    TItemList stored;
    DB->getLinkedIds(entry.first, entry.second, &stored);
    EXPECT_EQ(std::vector<int64_t>(stored.begin(), stored.end()), once) << entry.first << " l" << int(entry.second);
  }
}

// Room asked for in advance (none, less than the entries added, more, or
// once some entries stand) changes nothing: the same lists in the same
// order as a batch that grew as the entries came.
TEST(ImportLinkBatch, ReservedRoomGivesTheListsOfABatchThatGrew) {
  struct TCase {
    size_t before, after;  // reserved before the first add, after the 50th (0: not)
  };
  const TCase cases[] = {{0, 0}, {1, 0}, {5000, 0}, {0, 3}, {0, 400}, {10, 100000}};
  const auto fill = [](TImportLinkBatch &batch, const TCase &c) {
    if (c.before) batch.reserve(c.before);
    for (int64_t i = 1; i <= 600; ++i) {
      if (i == 50 && c.after) batch.reserve(c.after);
      batch.link(1000 + i % 37, 5000 + i, kClassGroup, kClassCylinder);
      batch.linkOneWay(9000 + i, 1000 + i % 5, kClassKey);
    }
  };
  TImportLinkBatch grown;
  fill(grown, TCase{0, 0});
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " / " + std::to_string(c.after));
    TImportLinkBatch reserved;
    fill(reserved, c);
    for (int64_t i = 1; i <= 600; ++i) {
      EXPECT_EQ(reserved.pendingIds(1000 + i % 37, kClassCylinder), grown.pendingIds(1000 + i % 37, kClassCylinder));
      EXPECT_EQ(reserved.pendingIds(5000 + i, kClassGroup), grown.pendingIds(5000 + i, kClassGroup));
      EXPECT_EQ(reserved.pendingIds(9000 + i, kClassKey), grown.pendingIds(9000 + i, kClassKey));
    }
  }
}

// The batch keeps an id below 2^32 - 1 in one word of a chunk and any
// other (2^32 - 1 itself, ids beyond, negative ones) in three, which may
// lie across two chunks: lists of every length with such ids at every
// place, grown in turns, give back their ids as added, and a record's list
// in the store after the flush is what adding them one at a time gives.
TEST_F(ImportCommonTest, LinkBatchKeepsIdsOfEveryWidthAcrossChunkEdges) {
  const std::vector<int64_t> wide = {int64_t(UINT32_MAX), int64_t(UINT32_MAX) + 1, int64_t(1) << 40,
                                     INT64_MAX,           -7,                        INT64_MIN + 1};
  TImportLinkBatch batch;
  std::map<std::pair<int64_t, uint8_t>, std::vector<int64_t>> expected;
  // Entry (length, every): `length` ids, every `every`-th of them wide
  // (0: none), the wide ones at every offset from the inline ids on.
  for (int64_t length = 0; length <= 40; ++length)
    for (int64_t every = 0; every <= 4; ++every)
      for (int64_t offset = 0; offset < std::max<int64_t>(every, 1); ++offset) {
        const int64_t id = 1000 * length + 100 * every + 10 * offset + 1;
        auto &ids = expected[{id, uint8_t(kClassCylinder)}];
        for (int64_t i = 0; i < length; ++i) {
          const bool isWide = every > 0 && i % every == offset;
          ids.push_back(isWide ? wide[size_t(i) % wide.size()] : int64_t(UINT32_MAX) - 1 - i);
        }
      }
  // In turns: the i-th id of every entry, then the (i+1)-th.
  for (size_t i = 0; i < 40; ++i)
    for (const auto &[entry, ids] : expected)
      if (i < ids.size()) batch.linkOneWay(entry.first, ids[i], entry.second);
  for (const auto &[entry, ids] : expected)
    EXPECT_EQ(batch.pendingIds(entry.first, entry.second), ids) << entry.first;
  // A record of the store with such a list, and the same ids added one at
  // a time to another.
  int64_t key = 0, other = 0;
  change([&] {
    key = named(kClassKey, "K");
    other = named(kClassKey, "L");
  });
  std::vector<int64_t> ids;
  for (int64_t i = 0; i < 30; ++i) ids.push_back(i % 3 == 1 ? wide[size_t(i / 3) % wide.size()] : 5 + i % 7);
  TImportLinkBatch one;
  one.linkOneWayAll(key, ids, kClassCylinder);
  change([&] {
    one.flush();
    for (const int64_t id : ids) DB->addLinkedId(other, id, kClassCylinder);
  });
  const std::string list = "l" + std::to_string(kClassCylinder);
  std::string made, oneByOne;
  DB->peekPlain(made, key, list);
  DB->peekPlain(oneByOne, other, list);
  EXPECT_EQ(made, oneByOne);
  EXPECT_NE(made.find(std::to_string(INT64_MAX)), std::string::npos) << made;
}

TEST_F(ImportCommonTest, ImportedTotalsOfKeysAndCylinders) {
  const int64_t key = make(4, "K", {{"total", "4"}, {"imptotal", "3"}});
  const int64_t person = make(5, "P");
  TTransferOrder issue;
  issue.action = 2;
  issue.keyId = key;
  issue.quantity = 1;
  issue.sign = -1;
  issue.source = {owStandardStorage, 0};
  issue.destination = {owAPerson, person};
  issue.issueDate = packDate(2026, 6, 1);
  ASSERT_TRUE(issue.execute());
  const int64_t cyl = make(6, "Z", {{"total", "2"}, {"ccnt", "2"}, {"imptotal", "5"}});
  change([] {
    applyImportedKeyTotals(true);
    applyImportedCylinderTotals(false);
  });
  EXPECT_EQ(value(key, "total"), "7");
  EXPECT_EQ(value(key, "cnt"), "6");
  EXPECT_FALSE(DB->hasValue(key, "imptotal"));
  EXPECT_EQ(value(cyl, "ccnt"), "5");
  EXPECT_FALSE(DB->hasValue(cyl, "total"));
}

TEST_F(ImportCommonTest, LockGuardTakesAndGivesBackEverything) {
  {
    TImportLock lock(DB);
    ASSERT_TRUE(lock.acquire(true, false));
    EXPECT_TRUE(importRunning());
    EXPECT_TRUE(DB->hasWriteLock());
    EXPECT_EQ(DB->itemsLock->allDepth, 1);
    EXPECT_EQ(DB->updateDepth, 1);
    EXPECT_GT(actionJournal().files()->deferCount, 0);
    named(5, "In the block");
    EXPECT_TRUE(lock.release());
    EXPECT_FALSE(DB->modified) << "the block saved once";
  }
  EXPECT_FALSE(importRunning());
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_EQ(DB->itemsLock->allDepth, 0);
  EXPECT_EQ(DB->updateDepth, 0);
  EXPECT_EQ(actionJournal().files()->deferCount, 0);
  EXPECT_EQ(withName(5, "In the block").size(), 1u);

  // Generated demo data cannot be saved: refused before anything is taken.
  DB->saveState = 5;
  {
    TImportLock lock(DB);
    EXPECT_FALSE(lock.acquire(true, false));
  }
  DB->saveState = 0;
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_EQ(DB->updateDepth, 0);

  // Another workstation holds a record: refused, nothing stays held, and a
  // quiet run writes the refusal to the error log.
  asOtherWorkstation(env, [&] { ws2 = openStore(); });
  TQStringList items;
  items.Add("1");
  std::string message;
  ws2->itemsLock->setDBAccess(message, dbaLock, &items);
  ASSERT_TRUE(message.empty());
  {
    TImportLock lock(DB);
    EXPECT_FALSE(lock.acquire(true, true));
    EXPECT_FALSE(lock.acquire(false, true)) << "the other-user test refuses as well";
  }
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_EQ(DB->itemsLock->allDepth, 0);
  EXPECT_NE(errorLog().find("otherhost"), std::string::npos);
}

}  // namespace

// The lines a run hands to the store stay in memory as long as the file is
// open: a held record's line takes no more room there than the plain path's.
TEST_F(ImportCommonTest, HeldLinesHandedToTheStoreTakeNoMoreRoomThanThePlainOnes) {
  size_t room[2] = {};
  for (const bool held : {false, true}) {
    startOnEmptyFolder(true, [] {});
    importHoldsNewRecords = held;
    std::vector<int64_t> made;
    change([&] {
      TImportRecords records(*DB);
      for (int i = 0; i < 1000; ++i) {
        made.push_back(records.newRecord(kClassDoor));
        records.setValue(made.back(), "n", "T" + std::to_string(i));
        if (i % 2) records.handOver(made.back());
      }
      records.writeAll();
    });
    importHoldsNewRecords = true;
    for (const int64_t id : made) room[held] += DB->lines->items()[size_t(DB->lineOfId(id))].text.capacity();
  }
  EXPECT_LE(room[1], room[0] + room[0] / 8);
}

// A key holding "=" is never a field's name to the store's setter (a name
// ends at the first "="): each setting adds a field, held or not.
TEST_F(ImportCommonTest, HeldKeysHoldingAnEqualsSignAreNoFieldNames) {
  expectHeldGivesThePlainResult([](std::string &texts) {
    TImportRecords records(*DB);
    const int64_t id = records.newRecord(kClassDoor);
    records.setValue(id, "n=E", "x");
    records.setValue(id, "n=E", "y");
    texts = records.getValue(id, "n=E");
    // A value taken out of a record with such a key is read as the getter
    // reads it, and its field stays (a held record's in one step).
    records.setValue(id, "a=b", "5");
    records.setValue(id, "imptotal", "7");
    for (const char *key : {"a=b", "A=B", "imptotal=", "IMPTOTAL", "a"}) {
      std::string value;
      if (records.holds(id)) {
        if (!records.takeValue(id, key, value)) value = "-";
      } else if (records.peek(id, key).empty()) {
        value = "-";
      } else {
        value = records.getValue(id, key);
        records.deleteValue(id, key);
      }
      texts += "|" + value;
    }
    records.newRecord(kClassDoor);
    records.writeAll();
  });
}

// A field of a key holding "=" may start as a plain key's own field does
// ("l4=x=..." beside "l4=..."): the plain key still names the first such
// field, wherever the two stand, for link lists and counts taken out alike.
TEST_F(ImportCommonTest, HeldPlainKeysBesideFieldsOfKeysHoldingAnEqualsSign) {
  struct TCase {
    const char *signedKey;
    bool signedFirst;  // the field of the key holding "=" before the plain key's own
  };
  for (const TCase c : {TCase{"l4=x", false}, TCase{"L4=x", true}, TCase{"imptotal=1", false},
                        TCase{"IMPTOTAL=", true}}) {
    SCOPED_TRACE(c.signedKey);
    expectHeldGivesThePlainResult([&](std::string &texts) {
      TImportRecords records(*DB);
      const int64_t other = records.newRecord(kClassKey);
      const int64_t id = records.newRecord(kClassCylinder);
      if (c.signedFirst) records.setValue(id, c.signedKey, "7");
      records.addLinkedId(id, other, kClassKey);
      records.setValue(id, "imptotal", "3");
      if (!c.signedFirst) records.setValue(id, c.signedKey, "7");
      records.setValue(id, "n", "Z");
      // The list met again: one id, then several.
      records.addLinkedId(id, other + 100, kClassKey);
      records.addLinkedIds(id, {other + 101, other, other + 102}, kClassKey);
      std::string value;
      if (records.holds(id)) {
        if (!records.takeValue(id, "imptotal", value)) value = "-";
      } else if (records.peek(id, "imptotal").empty()) {
        value = "-";
      } else {
        value = records.getValue(id, "imptotal");
        records.deleteValue(id, "imptotal");
      }
      texts = value + "|" + records.getValue(id, "l4") + "|" + records.getValue(id, c.signedKey);
      records.newRecord(kClassDoor);
      records.writeAll();
    });
  }
}

// Values given as views of a longer text (cut anywhere, inside a character
// too), plain or to be coded, and locking-system codes that change from
// record to record, back again and to none, also on a record made before,
// give the store's bytes.
TEST_F(ImportCommonTest, HeldValuesGivenAsViewsAndChangingCodesGiveTheStoresBytes) {
  expectHeldGivesThePlainResult([](std::string &texts) {
    TImportRecords records(*DB);
    const std::string source = "Tür 1;A&B;\"q\", c;plain;ÄÖÜ&amp;;x";
    const std::string_view all(source);
    const int64_t codes[] = {5, 5, 7, 0, 5, 123456789, 7};
    std::vector<int64_t> made, given;
    for (size_t i = 0; i < 28; ++i) {
      const int64_t id = records.newRecord(i % 2 ? kClassKey : kClassCylinder);
      made.push_back(id);
      records.setValue(id, "n", all.substr(i % all.size(), (i * 5) % 9));
      records.setValue(id, "k201", all.substr(i % 7, 12));
      records.setKeysystemCode(id, codes[i % 7]);
      given.push_back(codes[i % 7]);
      if (i > 2) {
        records.setKeysystemCode(made[i - 2], codes[(i + 3) % 7]);
        given[i - 2] = codes[(i + 3) % 7];
      }
      texts += records.getValue(id, "n") + "|" + records.getValue(id, "k201") + "\n";
    }
    // (Both paths set the code through the run's records: each is checked
    // against the code it was given last.)
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(records.getValue(made[i], "ks"), given[i] ? std::to_string(given[i]) : "") << i;
    records.writeAll();
  });
}

// A held record takes the room the last record of its class held: records
// larger than the one before them (by a few bytes, by many fields, by a link
// list or a value longer than a block of line room), records changed again
// after others were made, and records handed over or written in between
// give the store's bytes; so do the lines of a run spread over many blocks
// of line room, which are given back while the last pass hands the lines
// to the store.
TEST_F(ImportCommonTest, HeldLinesOutgrowingTheirRoomGiveTheStoresBytes) {
  expectHeldGivesThePlainResult([](std::string &texts) {
    TImportRecords records(*DB);
    const uint8_t classes[] = {kClassDoor, kClassKey, kClassCylinder};
    std::vector<int64_t> made;
    for (int i = 0; i < 900; ++i) {
      const int64_t id = records.newRecord(classes[i % 3]);
      made.push_back(id);
      // Names of growing length, some that are stored otherwise.
      records.setValue(id, "n", std::string(size_t(1 + i % 40), char('A' + i % 26)) + (i % 11 ? "" : " &amp;"));
      // (Every 7th record of a class: many more fields than the ones before.)
      const int fields = (i / 3) % 7 == 0 ? 70 : 3 + i % 4;
      for (int k = 0; k < fields; ++k) records.setValue(id, "f" + std::to_string(k), std::to_string(i * k));
      if (i % 23 == 5) records.setValue(id, "long", std::string(20000 + size_t(i), 'x'));
      if (i % 5 == 0) records.setValue(id, "q", "a \"b\", c");
      // The record before, changed again once this one has been made.
      if (made.size() > 1) {
        const int64_t before = made[made.size() - 2];
        records.addLinkedId(before, id, 3);
        records.setValue(before, "later", std::string(size_t(i % 60), 'L'));
        if (i % 10 == 0) records.deleteValue(before, "f1");
      }
      if (i % 29 == 0 && made.size() > 30) {
        std::vector<int64_t> many(made.end() - 30, made.end());
        records.addLinkedIds(id, many, 6);
      }
      if (i % 31 == 7) records.handOver(made[made.size() / 2]);
      if (i % 113 == 50) records.writeLines();
      if (i % 17 == 0) texts += records.getValue(made[size_t(i) / 2], "f2") + "|" + records.peek(id, "n") + "\n";
    }
    records.writeAll();
  });
}

// Random runs of held-record steps give the bytes and texts of the same
// steps through the store: new records, fields set, changed and deleted
// with odd keys and values (empty, blanks, quotes, "=", ";", ",", bytes
// that are no UTF-8, letters beyond ASCII, the marker of coded text; keys
// holding "=" whose fields begin as those of link lists and counts do), link
// lists as ids and as text, interim write-backs and changes after them,
// records handed over, the store's own steps between, walks over a class,
// imported totals, a link batch, and a clock that moves by a second or into
// the next month. A difference is narrowed to the
// fewest steps that still show it. (VAULTRA_HELD_SEEDS, VAULTRA_HELD_FIRST
// and VAULTRA_HELD_STEPS run more or longer runs.)
namespace {

enum class THeldStepKind : uint8_t {
  newRecord, setName, setIntValue, deleteValue, setKeysystem, addLinkedId, addLinkedIds, getValue, peek,
  peekStored, writeLines, writeLineFor, handOver, storeSteps, keyTotals, cylinderTotals, walk, peekThree,
  clock, setImported, setLinkText, setValue, batchLink, batchFlush, storeRecord
};

struct THeldStep {
  THeldStepKind kind;
  uint8_t record, other, key, value, list;
};

std::vector<THeldStep> randomHeldSteps(uint32_t seed, size_t count) {
  using K = THeldStepKind;
  // Kinds by weight: new records and fields most often.
  static const std::vector<std::pair<K, int>> weights = {
      {K::newRecord, 10},  {K::setName, 25},      {K::setIntValue, 2},   {K::deleteValue, 6},  {K::setKeysystem, 2},
      {K::addLinkedId, 8}, {K::addLinkedIds, 4},  {K::getValue, 4},      {K::peek, 3},         {K::peekStored, 3},
      {K::writeLines, 4},  {K::writeLineFor, 3},  {K::handOver, 3},      {K::storeSteps, 3},   {K::keyTotals, 2},
      {K::cylinderTotals, 2}, {K::walk, 2},       {K::peekThree, 2},     {K::clock, 2},        {K::setImported, 2},
      {K::setLinkText, 3}, {K::setValue, 3},      {K::batchLink, 3},     {K::batchFlush, 1},   {K::storeRecord, 3}};
  std::vector<K> kinds;
  for (const auto &[kind, weight] : weights) kinds.insert(kinds.end(), size_t(weight), kind);
  std::mt19937 random(seed);
  std::vector<THeldStep> steps;
  for (size_t i = 0; i < count; ++i) {
    THeldStep s{};
    s.kind = kinds[random() % kinds.size()];
    s.record = uint8_t(random());
    s.other = uint8_t(random());
    s.key = uint8_t(random());
    s.value = uint8_t(random());
    s.list = uint8_t(random());
    steps.push_back(s);
  }
  return steps;
}

uint32_t numberFromEnvironment(const char *name, uint32_t otherwise) {
  const char *text = std::getenv(name);
  return text && *text ? uint32_t(std::strtoul(text, nullptr, 10)) : otherwise;
}

}  // namespace

TEST_F(ImportCommonTest, RandomHeldStepsGiveTheStoresBytes) {
  // Left out, as no importer names such keys: keys the store's getter
  // refuses (31 bytes or more, with a diagnostic), keys it takes as a
  // record's name without updating its texts ("n=" and more), and one key
  // beyond ASCII in two cases (the store's setter folds their case, a held
  // record's look-up only ASCII letters).
  static const std::vector<std::string> keys = {
      "n",    "N",     "n2",      "k201", "K201", "imptotal", "total", "ks",   "KS", "l4",  "L4",  "l6",
      "l3",   "own",   "v",       "V",    "x y",  "a\"b",     "A\"B",  "a=b",  "",   " ",   "a,b", "k;",
      "\xe4k", "\xc3\xa4k", "\xcf\x89", "\x1e", "cd",   "cu",       "=",     "x[1", "x{1", "ccnt", "cnt", "\"n\"",
      "n ",   " n",    "k\t",     "k\xc2\xa0", "l4=x", "L3=", "imptotal=1", "IMPTOTAL=", "l6=7", "Imptotal"};
  static const std::vector<std::string> values = {
      "",     " ",     "a",        "a b",   "\"",     "\"x\"",    "=",     "a=b",  ";",     "1;2",
      ",",    "a,b",   "\xe4",     "\xc3\xa4", "\xe2\x82\xac", "\x1e", "\x1e&#65;", "&", "&amp;", "\n",
      "\t",   "x\x7f", "12",       "-3",    " 5 ",   "3;",      ";4",    "0",    "T 1",   "L\xc3\xa4nge",
      "n=x",  "\"\"",  "x\"",      "a\r\nb", "12;13", "1 2",     std::string(300, 'z'), "\x01", "4", "7",
      // Plain texts that are coded into a double quote, a comma or a
      // blank (first, last, beyond the sixteenth byte), and long ones
      // ending in a byte that is not plain.
      "!",    "x*",    "Abcdefg ",  "0123456789abcdef!", "abcdefghijklmnopq!r\"s", "+-./ !\"#$%",
      "abcdefghijklmnopqrst\xc3\xa4", "abcdefghijklmnop&"};
  // The store's readers of written lines are never asked for a key holding
  // a double quote (they would not find it where the getter does), nor for
  // one key twice at once (the second gets nothing from a line).
  auto holdsQuote = [](const std::string &key) { return key.find('"') != std::string::npos; };
  auto run = [&](const std::vector<THeldStep> &steps, bool held, bool monthCopyInRun, std::string &texts) {
    env.localNow = 46000.5;
    startOnEmptyFolder(monthCopyInRun, [] {});
    importHoldsNewRecords = held;
    texts.clear();
    std::vector<int64_t> ids;
    change([&] {
      // Records of the store before the run: a person, a key with copies
      // handed out to them, and a cylinder.
      const int64_t person = named(kClassPerson, "Vorher");
      const int64_t key = named(kClassKey, "S0");
      DB->setValue(key, "own", "E" + std::to_string(person) + "=1");
      DB->setValue(key, "total", "3");
      ids = {person, key, named(kClassCylinder, "Z0")};
    });
    hooks.entries.clear();
    change([&] {
      TImportRecords records(*DB);
      TImportLinkBatch links;
      auto id = [&](uint8_t n) { return ids[n % ids.size()]; };
      // Links also to no record, to ids the store does not have, and to
      // the record itself.
      auto other = [&](uint8_t n) -> int64_t {
        if (n % 8 == 0) return 0;
        if (n % 8 == 1) return 990 + n % 3;
        if (n % 8 == 2) return -5;
        return id(n);
      };
      const uint8_t classes[] = {kClassDoor, kClassKey, kClassCylinder, kClassPerson};
      using K = THeldStepKind;
      for (const THeldStep &s : steps) {
        const std::string &k = keys[s.key % keys.size()];
        const std::string &v = values[s.value % values.size()];
        const uint8_t list = uint8_t(2 + s.list % 8);
        switch (s.kind) {
          case K::newRecord:
            ids.push_back(records.newRecord(classes[s.value % 4]));
            break;
          case K::setName:
            records.setValue(id(s.record), s.key % 3 == 0 ? std::string("n") : k, v);
            break;
          case K::setIntValue:
            records.setIntValue(id(s.record), k, int64_t(s.value) - 100);
            break;
          case K::deleteValue:
            records.deleteValue(id(s.record), k);
            break;
          case K::setKeysystem:
            records.setKeysystemCode(id(s.record), s.value % 3 == 0 ? 0 : (s.value % 3 == 1 ? 7 : 1234));
            break;
          case K::addLinkedId:
            records.addLinkedId(id(s.record), other(s.other), list);
            break;
          case K::addLinkedIds:
            // (One id alone also, as a link batch gives most records, and
            // many, as it gives a group.)
            if (s.key % 4 == 0) {
              records.addLinkedIds(id(s.record), {other(s.other)}, list);
            } else if (s.key % 4 == 1) {
              std::vector<int64_t> many;
              for (uint8_t n = 0; n < 12 + s.value % 16; ++n) many.push_back(other(uint8_t(s.other + 5 * n)));
              records.addLinkedIds(id(s.record), many, list);
            } else {
              records.addLinkedIds(id(s.record), {other(s.other), other(s.value), other(s.key)}, list);
            }
            break;
          case K::getValue:
            texts += records.getValue(id(s.record), k) + "\n";
            break;
          case K::peek:
            if (!holdsQuote(k)) texts += records.peek(id(s.record), k) + "\n";
            break;
          case K::peekStored:
            if (!holdsQuote(k)) texts += records.peekStored(id(s.record), k) + "\n";
            break;
          case K::writeLines:
            records.writeLines();
            break;
          case K::writeLineFor:
            records.writeLineFor(id(s.record));
            break;
          case K::handOver:
            records.handOver(id(s.record));
            break;
          case K::storeSteps: {
            // The store's own steps on a record of its own, as a caller
            // makes them (an empty key selects none).
            if (k.empty()) break;
            records.leave();
            std::string got;
            DB->getValue(got, ids[s.record % 3], k);
            texts += got + "\n";
            DB->setValue(ids[s.record % 3], k, v);
            break;
          }
          case K::keyTotals:
            applyImportedKeyTotals(s.value % 2 == 0, &records);
            break;
          case K::cylinderTotals:
            applyImportedCylinderTotals(s.value % 2 == 0, &records);
            break;
          case K::walk: {
            // (The walk asks "ks" too.)
            if (upperStr(k) == "N" || upperStr(k) == "KS" || holdsQuote(k)) break;
            std::vector<int64_t> found;
            std::vector<std::string> got;
            const std::string asked[] = {k, "n"};
            peekItemsOfClassWithKeysystem(classes[s.value % 4], s.list % 2 ? 7 : 1234, s.other % 2, asked, 2, found,
                                          got, &records);
            for (const int64_t f : found) texts += std::to_string(f) + ";";
            for (const std::string &g : got) texts += g + ";";
            texts += "\n";
            break;
          }
          case K::peekThree: {
            const std::string asked[] = {k, upperStr(k) == "N" ? "k201" : "n", keys[s.other % keys.size()]};
            if (upperStr(asked[2]) == upperStr(k) || upperStr(asked[2]) == upperStr(asked[1]) || holdsQuote(k) ||
                holdsQuote(asked[2]))
              break;
            std::string got[3];
            records.peek(id(s.record), asked, got, 3);
            texts += got[0] + "|" + got[1] + "|" + got[2] + "\n";
            break;
          }
          case K::clock:
            env.localNow += s.value % 4 == 0 ? 31.0 : 1.0 / 86400;
            break;
          case K::setImported:
            records.setValue(id(s.record), "imptotal", std::to_string(s.value % 9));
            break;
          case K::setLinkText:
            records.setValue(id(s.record), "l" + std::to_string(list), v);
            break;
          case K::setValue:
            records.setValue(id(s.record), k, v);
            break;
          case K::batchLink:
            links.link(id(s.record), other(s.other), classes[s.value % 4], classes[s.list % 4]);
            break;
          case K::batchFlush:
            links.flush(&records);
            break;
          case K::storeRecord: {
            // A record the store makes as its own while a held one may
            // wait for its flush (and the month copy be made at it).
            const int64_t made = records.newStoreRecord(classes[s.value % 4]);
            if (made != 0 && !k.empty()) DB->setValue(made, k, v);
            ids.push_back(made);
            break;
          }
        }
      }
      links.flush(&records);
      records.writeAll();
      for (const int64_t i : ids) {
        std::string text;
        DB->getDisplayText(text, i);
        texts += text + "\n";
      }
    });
    importHoldsNewRecords = true;
    for (const int64_t i : ids) {
      std::string text;
      DB->getCachedDescription(text, i, false);
      texts += text + "|";
      DB->getDisplayText(text, i);
      texts += text + "\n";
    }
    return runTrace();
  };
  auto differs = [&](const std::vector<THeldStep> &steps, bool monthCopyInRun) {
    std::string plainTexts, heldTexts;
    const TRunTrace plain = run(steps, false, monthCopyInRun, plainTexts);
    const TRunTrace held = run(steps, true, monthCopyInRun, heldTexts);
    return plain != held || plainTexts != heldTexts;
  };
  const uint32_t firstSeed = numberFromEnvironment("VAULTRA_HELD_FIRST", 1);
  const uint32_t seedCount = numberFromEnvironment("VAULTRA_HELD_SEEDS", 60);
  const size_t stepCount = numberFromEnvironment("VAULTRA_HELD_STEPS", 80);
  for (uint32_t seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
    std::vector<THeldStep> steps = randomHeldSteps(seed, stepCount);
    const bool monthCopyInRun = seed % 2 == 0;
    std::string plainTexts, heldTexts;
    TRunTrace plain = run(steps, false, monthCopyInRun, plainTexts);
    TRunTrace held = run(steps, true, monthCopyInRun, heldTexts);
    if (plain == held && plainTexts == heldTexts) continue;
    // A difference that the same steps do not give again depends on more
    // than the steps (the machine, file times, memory left from earlier
    // runs): narrowing it would only find every shorter case passing, so it
    // is shown as it came.
    if (!differs(steps, monthCopyInRun)) {
      ADD_FAILURE() << "seed " << seed << " (" << stepCount
                    << " steps): the runs differed once and not again on the same steps";
      EXPECT_EQ(plainTexts, heldTexts);
      expectSameTraces(plain, held);
      continue;
    }
    for (bool shorter = true; shorter;) {
      shorter = false;
      for (size_t i = steps.size(); i-- > 0;) {
        std::vector<THeldStep> fewer = steps;
        fewer.erase(fewer.begin() + long(i));
        if (differs(fewer, monthCopyInRun)) {
          steps = std::move(fewer);
          shorter = true;
        }
      }
    }
    std::string shown;
    for (const THeldStep &s : steps)
      shown += "kind " + std::to_string(int(s.kind)) + " record " + std::to_string(s.record) + " other " +
               std::to_string(s.other) + " key \"" + keys[s.key % keys.size()] + "\" value \"" +
               values[s.value % values.size()] + "\" list " + std::to_string(s.list) + "\n";
    plain = run(steps, false, monthCopyInRun, plainTexts);
    held = run(steps, true, monthCopyInRun, heldTexts);
    ADD_FAILURE() << "seed " << seed << ", narrowed to:\n" << shown;
    EXPECT_EQ(plainTexts, heldTexts);
    expectSameTraces(plain, held);
  }
}
