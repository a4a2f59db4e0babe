/*
 * Checks how the holdings of an item, meaning who has how many copies, are kept as text in its
 * "own" field and changed there. The first tests parse and write single entries and whole lists
 * without a store. The later ones book through changeHolderQuantity and then read the field, the
 * copies out and the links between item and person again. Entries are separated by ";" and their
 * values by "|", so much of the checking concerns texts that contain these characters. DB is the
 * store that the booking functions work on, and a test points it at a second open store to act as
 * another workstation.
 */
#include <filesystem>
#include <memory>
#include <random>

#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Parsing and writing entries (no store needed) ----

TEST(HolderEntry, ParsesAndWritesTheStoredForm) {
  TOwnerInfo e;
  // The letter before "=" gives the owner type and the number the holder. The values after it
  // count by position: quantity is first, date second, deadline third, copy id sixth, time eighth
  // and GUID tenth. An empty value must therefore keep its "|", or the ones behind it would move
  // up.
  ASSERT_EQ(TOwnerInfo::parseLine(&e, "E57=2|2026-03-01|2027-03-02|||K-12||13:28:09|0|{A}", 9, 0, true), rOk);
  EXPECT_EQ(e.ownerType, owAPerson);
  EXPECT_EQ(e.holderId, 57);
  EXPECT_EQ(e.key, "E57");
  EXPECT_EQ(e.itemId, 9);
  EXPECT_EQ(e.quantity, "2");
  EXPECT_EQ(e.date, "2026-03-01");
  EXPECT_EQ(e.deadline, "2027-03-02");
  EXPECT_EQ(e.copyId, "K-12");
  EXPECT_EQ(e.time, "13:28:09");
  EXPECT_EQ(e.guid, "{A}");
  std::string line;
  TOwnerInfo::toLine(&e, line, true, false);
  EXPECT_EQ(line, "E57=2|2026-03-01|2027-03-02|||K-12||13:28:09|0|{A}");
}

TEST(HolderEntry, EdgeFormsOfEntries) {
  struct Case {
    const char *text;
    TStandardResult result;
    int64_t holder;
    const char *time;
  } cases[] = {
      {"E57=", rOk, 57, ""},
      {"E=1|2026-01-01", rDataError, 0, ""},       // "=" at position 2
      {"no equals sign", rDataError, 0, ""},
      {"", rDataError, 0, ""},
      {"Ex=1", rOk, 0, ""},                        // a holder id that is no number
      {"E-5=1", rOk, 0, ""},                       // below 1
      {"E5=1|||||||2026-01-01 13:28:09", rOk, 5, "13:28:09"},
      {"E5=1|||||||1328", rOk, 5, ""},             // no ":" in the time
      {"E5=1|||||||9:05", rOk, 5, "9:05"},
      {"E5=1|||||||||x|y|z|extra|more", rOk, 5, ""},  // values beyond twelve are ignored
  };
  // A bad holder id such as "x" or -5 is still rOk, with holder 0, while a missing "=" or a
  // missing id is rDataError. In the eighth value only the part that looks like a time is kept, so
  // "2026-01-01 13:28:09" gives "13:28:09" and "1328" gives nothing.
  for (const Case &c : cases) {
    TOwnerInfo e;
    EXPECT_EQ(TOwnerInfo::parseLine(&e, c.text, 1, 0, true), c.result) << c.text;
    // After an error the fields of the entry are not compared, only the result counts.
    if (c.result != rOk) continue;
    EXPECT_EQ(e.holderId, c.holder) << c.text;
    EXPECT_EQ(e.time, c.time) << c.text;
  }
  EXPECT_EQ(TOwnerInfo::parseLine(nullptr, "E1=1", 1, 0, true), rObjectNIL);

  // Even an entry without values is written in full: eight empty values, the 0 in ninth place and
  // a GUID in tenth, though the text had none. The GUID has 36 characters and two braces, which
  // makes the 38 added to the length below.
  TOwnerInfo empty;
  TOwnerInfo::parseLine(&empty, "E57=", 1, 0, true);
  std::string line;
  TOwnerInfo::toLine(&empty, line, true, true);
  EXPECT_EQ(line.rfind("E57=||||||||0|{", 0), 0u) << line;
  EXPECT_EQ(line.size(), std::string("E57=||||||||0|").size() + 38);
  // The entry also remembers the line just written, so the two must not differ.
  EXPECT_EQ(empty.line, line);
}

TEST(HolderEntry, FiltersSkipEntries) {
  // rNoErr means that a well-formed entry was passed over by a filter, which is neither rOk nor an
  // error. The fourth argument is the holder wanted, where 0 lets any holder through. The last one
  // says whether lost and damaged copies are wanted too.
  TOwnerInfo e;
  EXPECT_EQ(TOwnerInfo::parseLine(&e, "F57=1", 1, 0, false), rNoErr);  // lost, not all
  EXPECT_EQ(TOwnerInfo::parseLine(&e, "G0=1", 1, 0, false), rNoErr);   // damaged, not all
  EXPECT_EQ(TOwnerInfo::parseLine(&e, "E58=1", 1, 57, true), rNoErr);  // other holder
  EXPECT_EQ(TOwnerInfo::parseLine(&e, "E57=1", 1, 57, true), rOk);
}

TEST(HolderEntry, RemarkAndCopyIdSetters) {
  struct Case {
    const char *old;
    const char *add;
    const char *result;
  } cases[] = {
      {"Ring / defekt", "defekt", "Ring / defekt"},
      {"Ringdefekt", "defekt", "Ringdefekt / defekt"},
      {"", "neu", "neu"},
      {"alt", "", "alt"},
      {"alt", "\xC3\xBFneu", "neu"},
      {"a", "b;c|d", "a / b,c/d"},
  };
  // A remark is left out only if it already stands there as a part of its own between " / ". In
  // "Ringdefekt" it is just the end of a word, so it is added. A leading \xC3\xBF replaces the old
  // text instead of adding to it, and ";" and "|" become "," and "/" because they would split the
  // stored entry.
  for (const Case &c : cases) {
    std::string text = c.old;
    appendRemark(c.add, text);
    EXPECT_EQ(text, c.result) << c.old << " + " << c.add;
  }
  // An empty text means no change here, so clearing the copy id needs the mark \xC3\xBF alone.
  std::string copy = "K-1";
  setCopyIdText("", copy);
  EXPECT_EQ(copy, "K-1");
  setCopyIdText("K;2|3", copy);
  EXPECT_EQ(copy, "K,2/3");
  setCopyIdText("\xC3\xBF", copy);
  EXPECT_EQ(copy, "");
}

class HolderListTest : public VaultraTest {};

TEST_F(HolderListTest, MalformedEntriesAreDroppedAndReported) {
  // The error file is expected in the data folder, so the setting points to the temporary folder
  // during this test and is emptied at its end.
  getPgmSet().dataFolder = tempDir.string() + "/";
  TOwnersInfoList list;
  // The five pieces give two entries and two errors. The empty piece between ";;" is dropped
  // without a report, and parseText still returns true, so a caller learns of the damage from the
  // status only.
  ASSERT_TRUE(TOwnersInfoList::parseText(&list, "E58=1|2026-05-01;garbage;E57=2|2026-01-01;;E=3", 4, 0, true));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.entry(0)->holderId, 57);  // sorted by date
  EXPECT_EQ(list.entry(1)->holderId, 58);
  EXPECT_EQ(list.entry(0)->ownerList, &list);
  EXPECT_EQ(list.status, rDataError);
  EXPECT_TRUE(hooks.saw("garbage"));
  EXPECT_EQ(readFileBytes(tempDir / "Error OwnerList.txt"), "garbage\rE=3\r");
  getPgmSet().dataFolder.clear();
}

TEST_F(HolderListTest, KnownDamagedEntryIsNotReportedAgain) {
  TOwnersInfoList list;
  // This text has no "=" and sets rDataError as "garbage" does above, but it must not raise a
  // message each time the list is read.
  TOwnersInfoList::parseText(&list, "x439-1||13:28:09|2", 4, 0, true);
  EXPECT_TRUE(hooks.entries.empty());
  EXPECT_EQ(list.status, rDataError);
}

TEST_F(HolderListTest, EntriesLeaveTheirListWhenFreedAndSortStably) {
  TOwnersInfoList list;
  TOwnersInfoList::parseText(&list, "E1=1|2026-02-01;E2=1|2026-01-01;E3=1|2026-01-01|2026-09-01;E4=1||2026-08-01", 4,
                             0, true);
  // By date the order is 4, 2, 3, 1: the empty date comes first, and 2 and 3 share a date and keep
  // the order of the text. By deadline it becomes 2, 1, 4, 3, since 2 and 1 have none and again
  // keep their order.
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.entry(0)->holderId, 4);  // empty date first
  EXPECT_EQ(list.entry(1)->holderId, 2);
  EXPECT_EQ(list.entry(2)->holderId, 3);
  TOwnersInfoList::sortByDeadline(&list);
  EXPECT_EQ(list.entry(0)->holderId, 2);
  EXPECT_EQ(list.entry(3)->holderId, 3);
  // Deleting an entry takes it out of the list that owns it, so the count falls without a call on
  // the list. A clone belongs to no list, so its caller must delete it, and doing so leaves the
  // list alone.
  delete list.entry(1);
  EXPECT_EQ(list.count(), 3);
  TOwnerInfo *copy = TOwnerInfo::clone(list.entry(0));
  EXPECT_EQ(copy->ownerList, nullptr);
  delete copy;
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(TOwnersInfoList::findEntry(&list, "E9", "", ""), nullptr);
}

TEST_F(HolderListTest, RandomFieldTextsNeverBreakTheList) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "AEFHx0123456789=|;:- \xC2\xA0{}";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = random() % 60; n > 0; --n) text += alphabet[random() % alphabet.size()];
    TOwnersInfoList list;
    TOwnersInfoList::parseText(&list, text, 1, 0, round % 2 == 0);
    std::string written;
    TOwnersInfoList::toText(&list, written);
    TOwnersInfoList again;
    // What was written is read back with lost and damaged entries included, even in rounds that
    // left them out at first. The written text holds only entries that were kept, so each must be
    // found again and none may be malformed.
    TOwnersInfoList::parseText(&again, written, 1, 0, true);
    EXPECT_EQ(again.count(), list.count()) << text;
    EXPECT_NE(again.status, rDataError) << written;
  }
}

// ---- Bookings on a store ----

class HolderStoreTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The clock is fixed because the tests of due holdings compare deadlines with today,
    // 2026-06-15.
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    // Both stores are open on the same data, each with its own view of it, as two workstations
    // would have.
    ws1 = openStore();
    ws2 = openStore();
    DB = ws1.get();
    // Class 4 is the item and class 5 the persons. The same numbers return in the link checks and
    // as indexes into the ids of a receipt.
    change([&] {
      key = DB->newRecord(4);
      DB->setValue(key, "n", "Haupt");
      anna = DB->newRecord(5);
      DB->setValue(anna, "n", "Anna");
      bert = DB->newRecord(5);
      DB->setValue(bert, "n", "Bert");
    });
  }
  // Returns the stored text of the item's holdings. It reloads first, so that it shows what the
  // database holds now, including changes made through the other store.
  std::string own() {
    std::string v;
    DB->reloadDB();
    DB->getValue(v, key, "own");
    return v;
  }
  // Books for a person with most details left empty. The guid argument only receives the GUID of
  // the entry booked, while guidToFind names the entry to change.
  bool book(std::string &guid, int64_t holder, int32_t delta, bool findExisting, const std::string &guidToFind,
            TPackedDate date = 0, const std::string &doc = "") {
    return changeHolderQuantity(guid, key, findExisting, TOwnerRef{owAPerson, holder}, delta, date, 0, "", doc, "",
                                "", "", 0, guidToFind);
  }
  int64_t key = 0, anna = 0, bert = 0;
};

TEST_F(HolderStoreTest, IssueAndReturnLinkAndUnlinkTheHolder) {
  std::string guid;
  ASSERT_TRUE(book(guid, anna, 2, true, "", packDate(2026, 3, 1)));
  EXPECT_FALSE(guid.empty());
  EXPECT_EQ(countCopiesOut(key), 2);
  EXPECT_TRUE(DB->isLinked(key, 5, anna));
  EXPECT_TRUE(DB->isLinked(anna, 4, key));

  std::string again;
  // The second booking joins the first entry: 2 + 1 gives 3 copies under the same GUID, and of the
  // two dates the earlier one stays.
  ASSERT_TRUE(book(again, anna, 1, true, "", packDate(2026, 2, 1)));
  EXPECT_EQ(again, guid);  // same holder: the existing entry, earlier date kept
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, key);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.entry(0)->quantity, "3");
  EXPECT_EQ(list.entry(0)->date, "2026-02-01");

  std::string gone;
  // Returning all 3 copies removes the entry, so there is no GUID to hand back and the link to
  // Anna goes as well.
  ASSERT_TRUE(book(gone, anna, -3, true, guid));
  EXPECT_EQ(gone, "");
  EXPECT_EQ(own(), "");
  EXPECT_FALSE(DB->isLinked(key, 5, anna));
}

TEST_F(HolderStoreTest, ADocumentNumberWithSeparatorsStaysOneValue) {
  std::string guid;
  ASSERT_TRUE(book(guid, anna, 1, false, "", packDate(2026, 3, 1), "A|B;C"));
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, key);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.entry(0)->documentNumber, "A/B,C");
  // The GUID stands behind the document number in the entry. It would be read from the wrong place
  // if the "|" in "A|B;C" had been stored as it is.
  EXPECT_EQ(list.entry(0)->guid, guid);
}

TEST_F(HolderStoreTest, WithoutFindExistingEveryBookingMakesAnEntryAndReturnKeepsTheLinkOfTheOther) {
  std::string g1, g2, g3;
  ASSERT_TRUE(book(g1, anna, 1, false, ""));
  ASSERT_TRUE(book(g2, anna, 1, false, ""));
  EXPECT_NE(g1, g2);
  EXPECT_EQ(countHoldingsOfType(key, owAPerson, false), 2);
  // Only the entry named by g1 goes. The link belongs to the person and not to one entry, so it
  // may end only with the last holding.
  ASSERT_TRUE(book(g3, anna, -1, true, g1));
  EXPECT_TRUE(DB->isLinked(key, 5, anna));  // still holds the second entry
}

TEST_F(HolderStoreTest, StaleReturnFromAnotherWorkstationIsRefusedAndChangesNothing) {
  std::string guid;
  ASSERT_TRUE(book(guid, anna, 1, true, ""));
  std::string before = own();

  // Workstation 2 takes the copy back.
  DB = ws2.get();
  std::string g2;
  ASSERT_TRUE(book(g2, anna, -1, true, guid));
  std::string afterReturn = own();
  EXPECT_EQ(afterReturn, "");

  // Workstation 1 still shows the holding and tries to return, lose or find it.
  DB = ws1.get();
  // This store has not been reloaded by the test since the return, so the booking itself must
  // notice that the entry is gone. The messages are cleared in each round to show that each
  // refusal reports exactly once.
  for (OwnerType t : {owAPerson, owLost}) {
    hooks.entries.clear();
    std::string g;
    EXPECT_FALSE(changeHolderQuantity(g, key, true, TOwnerRef{t, anna}, -1, 0, 0, "", "", "", "", "", 0, guid));
    EXPECT_EQ(hooks.texts().size(), 1u);
  }
  EXPECT_EQ(own(), "");
  EXPECT_EQ(countCopiesOut(key), 0);
}

TEST_F(HolderStoreTest, ReturnOfMoreCopiesThanHeldIsRefused) {
  std::string guid, g;
  ASSERT_TRUE(book(guid, anna, 1, true, ""));
  std::string before = own();
  // Taking 2 from a holding of 1 must not be cut down to 1 or leave a negative quantity: the field
  // has to stay the same to the letter.
  EXPECT_FALSE(book(g, anna, -2, true, guid));
  EXPECT_EQ(own(), before);
  EXPECT_FALSE(book(g, bert, -1, false, ""));  // no holding at all
  EXPECT_EQ(own(), before);
}

TEST_F(HolderStoreTest, GuidIsPreferredAndFallbackServesOnlyEntriesWithoutGuid) {
  const std::string a = "{00000000-0000-4000-8000-00000000000A}", b = "{00000000-0000-4000-8000-00000000000B}";
  const std::string k = "E" + std::to_string(anna);
  // The first entry has GUID a and no receipt number, the second has GUID b and receipt number 7
  // as its fifth value.
  change([&] { DB->setValue(key, "own", k + "=1|2025-01-01||||||||" + a + ";" + k + "=1|2026-01-01|||7||||0|" + b); });
  std::string g;
  // The receipt number points to B; the GUID to A, and the GUID wins.
  ASSERT_TRUE(book(g, anna, -1, true, a, 0, "7"));
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, key);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.entry(0)->guid, b);

  // A GUID that no longer exists never falls back on a holding with a GUID.
  EXPECT_FALSE(book(g, anna, -1, true, a, 0, "7"));
  EXPECT_EQ(countCopiesOut(key), 1);

  // Entries written before holdings had a GUID are still found by holder.
  change([&] { DB->setValue(key, "own", k + "=2|2025-01-01"); });
  ASSERT_TRUE(book(g, anna, -1, true, "", 0, ""));
  EXPECT_EQ(countCopiesOut(key), 1);
  // A GUID known only to the caller (never saved) falls back on the entry without GUID.
  change([&] { DB->setValue(key, "own", k + "=1|2025-01-01"); });
  ASSERT_TRUE(book(g, anna, -1, true, a, 0, ""));
  EXPECT_EQ(own(), "");
}

TEST_F(HolderStoreTest, ListReadBeforeAnotherWorkstationsChangeIsNotSavedOverIt) {
  std::string guid;
  ASSERT_TRUE(book(guid, anna, 1, true, ""));
  TOwnersInfoList stale;
  TOwnersInfoList::loadAllFromItem(&stale, key);

  DB = ws2.get();
  std::string g2;
  ASSERT_TRUE(book(g2, bert, 1, true, ""));
  std::string current = own();

  DB = ws1.get();
  // The list was read before Bert's entry was added. Saving it would write the field back without
  // Bert, so the save is refused even though the edit itself is harmless.
  stale.entry(0)->remark = "edited";
  hooks.entries.clear();
  EXPECT_FALSE(TOwnersInfoList::saveToItem(&stale));
  EXPECT_EQ(hooks.texts().size(), 1u);
  EXPECT_EQ(own(), current);
}

TEST_F(HolderStoreTest, IncompleteListIsNotSaved) {
  change([&] { DB->setValue(key, "own", "E" + std::to_string(anna) + "=1;F" + std::to_string(bert) + "=1"); });
  TOwnersInfoList list;
  // Without the lost copies the list holds one of two entries. The status rDataIncomplete keeps
  // this partial list from being written over the full field.
  TOwnersInfoList::loadFromItem(&list, key, 0, false);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.status, rDataIncomplete);
  EXPECT_FALSE(TOwnersInfoList::saveToItem(&list));
  EXPECT_TRUE(hooks.saw("Cannot save incomplete Owner List."));

  // A malformed entry before the skipped one does not make the list savable:
  // saving it would lose the lost copy of Bert.
  const std::string damaged = "garbage;E" + std::to_string(anna) + "=1;F" + std::to_string(bert) + "=1";
  change([&] { DB->setValue(key, "own", damaged); });
  TOwnersInfoList::loadFromItem(&list, key, 0, false);
  EXPECT_EQ(list.status, rDataIncomplete);
  EXPECT_FALSE(TOwnersInfoList::saveToItem(&list));
  EXPECT_EQ(own(), damaged);

  TOwnersInfoList empty;
  change([&] { DB->setValue(key, "own", ""); });
  TOwnersInfoList::loadAllFromItem(&empty, key);
  // An empty field is a complete list with no entries, so it may be saved, unlike a list from
  // which something was left out.
  EXPECT_EQ(empty.status, rOk);
  EXPECT_TRUE(TOwnersInfoList::saveToItem(&empty));
}

TEST_F(HolderStoreTest, BookingOnADatabaseThatCannotBeReadIsRefused) {
  std::string guid;
  ASSERT_TRUE(book(guid, anna, 1, true, ""));
  // The database file vanishes (a share gone away): the booking must not be
  // made on what this workstation read before, nor reported as done.
  std::filesystem::rename(DB->fileName, DB->fileName + ".away");
  std::string g;
  EXPECT_FALSE(book(g, anna, -1, true, guid));
  EXPECT_EQ(g, "");
  EXPECT_FALSE(book(g, bert, 1, true, ""));
  std::filesystem::rename(DB->fileName + ".away", DB->fileName);
  // With the file back in place, Anna still has her one copy and Bert has no link, so neither
  // refused booking left a trace.
  EXPECT_EQ(countCopiesOut(key), 1);
  EXPECT_FALSE(DB->isLinked(key, 5, bert));
}

TEST_F(HolderStoreTest, EnsureHandoverGuidGivesOldEntriesAGuid) {
  std::string line = "E" + std::to_string(anna) + "=1|2025-01-01";
  change([&] { DB->setValue(key, "own", line + ";E" + std::to_string(bert) + "=2"); });
  std::string guid;
  // The entry is found by its stored line. Bert's entry, which was not asked for, has a GUID
  // afterwards too, and a line that matches no entry gives false.
  ASSERT_TRUE(ensureHandoverGuid(key, line, guid));
  EXPECT_EQ(guid.size(), 38u);
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, key);
  EXPECT_FALSE(TOwnersInfoList::hasEntryWithoutGuid(&list));
  EXPECT_NE(TOwnersInfoList::findByGuid(&list, guid), nullptr);
  EXPECT_FALSE(ensureHandoverGuid(key, "E999=1", guid));
}

TEST_F(HolderStoreTest, DueHoldingsByDeadlineLeavingDateAndDepartment) {
  // Five entries are stored, but the lost copy of Bert is never counted as due, which leaves four
  // at most. Bert's other entry has no deadline and is due because his leaving date, 2026-06-10,
  // has passed.
  change([&] {
    DB->setValue(anna, "Abt", "Technik");
    DB->setValue(bert, "Abt", "Verwaltung");
    DB->setValue(bert, "Out", "2026-06-10");
    DB->setValue(key, "own", "E" + std::to_string(anna) + "=1|2026-01-01|2026-06-20;E" + std::to_string(anna) +
                                 "=1|2026-01-01|2026-07-20;E" + std::to_string(bert) + "=1|2026-01-01;F" +
                                 std::to_string(bert) + "=1|2026-01-01;C0=1|2026-01-01|2026-06-01");
  });
  auto count = [](TOwnersInfoList *l) {
    // The caller owns the list returned, so the helper frees it after counting.
    std::unique_ptr<TOwnersInfoList> owned(l);
    return owned->count();
  };
  EXPECT_EQ(count(getDueHoldings(0, 0, "")), 2);             // Bert left; the cabinet entry is overdue
  EXPECT_EQ(count(getDueHoldings(10, 0, "")), 3);            // Anna's first deadline within 10 days
  EXPECT_EQ(count(getDueHoldings(0, packDate(2026, 12, 31), "")), 4);
  // The department is compared without regard to case. Bert's entry drops out, while the cabinet
  // has no department and stays in.
  EXPECT_EQ(count(getDueHoldings(0, packDate(2026, 12, 31), "technik")), 3);  // Anna's two and the cabinet
  std::unique_ptr<TOwnersInfoList> due(getDueHoldings(0, 0, ""));
  // The entries must name the new list as their owner, because a deleted entry takes itself out of
  // the list it names.
  for (int32_t i = 0; i < due->count(); ++i) EXPECT_EQ(due->entry(i)->ownerList, due.get());
}

TEST_F(HolderStoreTest, ReceiptValues) {
  std::string guid;
  // The time is passed with its date, joined by a no-break space, and only "14:05:00" is stored.
  // The literal is in two parts because the digits after \xA0 would otherwise be read as part of
  // the hex escape.
  ASSERT_TRUE(changeHolderQuantity(guid, key, true, TOwnerRef{owAPerson, anna}, 1, packDate(2026, 3, 3), 0, "Ring",
                                   "17", "K-12", "", "2026-03-03\xC2\xA0" "14:05:00", 0, ""));
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, key);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.entry(0)->time, "14:05:00");
  TQStringList values;
  // An older value is put in first, to show that filling replaces it and does not add a second one
  // of the same name.
  values.Add("handover.remark=old");
  TIdsOfClasses ids{};
  TOwnerInfo::fillReceiptValues(list.entry(0), true, &values, ids);
  EXPECT_EQ(values.Values("handover.remark"), "Ring");
  EXPECT_EQ(values.Values("handover.documentnumber"), "17");
  EXPECT_EQ(values.Values("item.copyid"), "K-12");
  EXPECT_EQ(values.Values("handover.quantity"), "1");
  EXPECT_EQ(values.Values("handover.guid"), guid);
  EXPECT_EQ(values.IndexOfName("handover.remark"), 0);  // replaced in place
  EXPECT_EQ(ids[4], key);
  EXPECT_EQ(ids[5], anna);
}

TEST_F(HolderStoreTest, LinkRepair) {
  // Setting the field directly makes no link, and link() makes no entry, so the two disagree in
  // both directions.
  change([&] {
    DB->setValue(key, "own", "E" + std::to_string(anna) + "=1");
    DB->link(key, bert, 4, 5);
  });
  EXPECT_EQ(repairHolderLinks(key), 2);  // Anna linked, Bert unlinked
  EXPECT_TRUE(DB->isLinked(key, 5, anna));
  EXPECT_FALSE(DB->isLinked(key, 5, bert));
  // A second pass over the whole store finds nothing left to change, so the repair settles after
  // one run.
  EXPECT_EQ(repairAllHolderLinks(), 0);
}

}  // namespace
