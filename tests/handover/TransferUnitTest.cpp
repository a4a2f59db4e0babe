/*
 * Books key handovers against a test store and checks what each order writes to the key's stock,
 * its cabinet link, its holder entries and the journal, and which orders are refused without a
 * trace. A typical test builds an order with a fixture helper, points it at an existing holding
 * where the action takes copies back, executes it, and reads the store again. Refusals are proved
 * by comparing a text snapshot from before with one from after, and by finding no record or write
 * lock left behind. The tests of the help pages and of the date parser run no order.
 */
#include "handover/TransferUnit.h"

#include "base/EncodingUnit.h"
#include "base/LngUnit.h"
#include "data/StockCountUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

// "kind:holder:quantity" of every holder entry, in stored order.
std::vector<std::string> entriesOf(TOwnersInfoList *list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list->count(); ++i) {
    const TOwnerInfo *e = list->entry(i);
    // The kind is written as its enum number. In the tables below 4 is a person, 5 a loss and 6 a
    // defect, so two copies held by person 7 read "4:7:2".
    out.push_back(std::to_string(e->ownerType) + ":" + std::to_string(e->holderId) + ":" + e->quantity);
  }
  return out;
}

class TransferTest : public HandoverTest {
 protected:
  // Books a holding as the data model does, outside any order.
  std::string hold(OwnerType kind, int64_t holder, int32_t quantity) {
    // The booking fills the guid, which is the handle a later take-back order needs to find this
    // holding. Stock and total are not touched here, so the tables can set them separately.
    std::string guid;
    EXPECT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{kind, holder}, quantity, packDate(2026, 5, 2), 0,
                                     "", "Q-1", "", "", "", cabinet, ""));
    return guid;
  }
  TOwnerInfo *entryWithGuid(TOwnersInfoList *list, const std::string &guid) {
    // The result points to an entry of the given list, so the caller has to keep that list in a
    // variable for as long as the pointer is used.
    return TOwnersInfoList::findByGuid(list, guid);
  }
  // Everything an order may change, as one text.
  std::string state() {
    // Made to be compared before and after a refused order. The journal counts only by its number
    // of lines, so an added line shows up here but a changed one would not.
    return value(key, "cnt") + "/" + value(key, "total") + " ct" + link(key, cabinet, "ct") + " tl" +
           link(key, cabinet, "tl") + " own=" + own() + " embs=" + value(key, "embs") + " journal=" +
           std::to_string(journal(4, key).size());
  }
};

}  // namespace

// Each row starts from 10 in stock and 10 in total. Losing 1 of 3 held copies leaves 10/10,
// because the copy had already left the stock: the person's entry falls to 2 and a loss entry of 1
// appears for the same person. A defect taken from stock gives 9/10, with the cabinet's "tl"
// falling to 9 as well, while its repair raises both cabinet values to 11.
TEST_F(TransferTest, EachActionChangesStockCabinetAndHoldingsAsItsTableSays) {
  const std::string P = std::to_string(person);
  struct Case {
    int32_t action;
    OwnerType heldKind;  // owUnknown: no holding before
    int32_t held;
    int32_t quantity;
    const char *stock, *ct, *tl;
    std::vector<std::string> entries;
  } cases[] = {
      {1, owUnknown, 0, 5, "15/15", "15", "15", {}},
      {2, owUnknown, 0, 2, "8/10", "8", "10", {"4:" + P + ":2"}},
      {3, owAPerson, 3, 1, "11/10", "11", "10", {"4:" + P + ":2"}},
      {4, owUnknown, 0, 1, "9/10", "9", "9", {"6:0:1"}},
      {5, owAPerson, 3, 1, "10/10", "10", "10", {"4:" + P + ":2", "5:" + P + ":1"}},
      {6, owLost, 2, 1, "11/10", "11", "10", {"5:" + P + ":1"}},
      {7, owDamaged, 2, 1, "11/10", "11", "11", {"6:0:1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    // All rows use the same key, so its numbers and holdings are set back first. The journal is
    // not emptied, which is why the line count is taken again in each round.
    change([&] {
      DB->setValue(key, "cnt", "10");
      DB->setValue(key, "total", "10");
      DB->setValue(key, "own", "");
      DB->setLinkValue(key, cabinet, "ct", "10");
      DB->setLinkValue(key, cabinet, "tl", "10");
    });
    TTransferOrder o = order(c.action, c.quantity);
    if (c.heldKind != owUnknown) {
      // A defect has no holder, so it is booked under id 0; the other kinds belong to the person.
      const std::string guid = hold(c.heldKind, c.heldKind == owDamaged ? 0 : person, c.held);
      auto before = holdings();
      from(o, entryWithGuid(before.get(), guid));
    }
    const size_t lines = journal(4, key).size();
    ASSERT_TRUE(o.execute());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(value(key, "cnt") + "/" + value(key, "total"), c.stock);
    EXPECT_EQ(link(key, cabinet, "ct"), c.ct);
    EXPECT_EQ(link(key, cabinet, "tl"), c.tl);
    EXPECT_EQ(entriesOf(holdings().get()), c.entries);
    auto lines2 = journal(4, key);
    ASSERT_EQ(lines2.size(), lines + 1);
    EXPECT_EQ(lines2.back().front(), (std::pair<std::string, std::string>{"a", "Trans" + std::to_string(c.action)}));
    // The journal's "stock" item holds the figures after the booking, not those before it.
    EXPECT_EQ(item(lines2.back(), "stock"), c.stock);
    EXPECT_EQ(item(lines2.back(), "cnt"), std::to_string(c.quantity));
  }
  EXPECT_TRUE(hooks.texts().empty());
}

// The handover page's help for a defect says what the booking above does: the
// copy leaves the stock, but still counts in the key's total.
TEST(TransferHelpTest, TheDefectHelpSaysTheTotalStays) {
  // The phrases must occur word for word in the shipped pages, so rewording a help page means
  // changing them here too.
  for (const auto &[page, stockFalls, totalStays] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"de", "Der Bestand sinkt", "die Gesamtzahl bleibt"}, {"en", "the stock falls", "the total stays"}}) {
    SCOPED_TRACE(page);
    const std::string html =
        readFileBytes(fixturePath("../../resources/System/Languages/" + page + "/Help/transfer/defect.html"));
    EXPECT_NE(html.find(stockFalls), std::string::npos);
    EXPECT_NE(html.find(totalStays), std::string::npos);
  }
}

TEST_F(TransferTest, IssueWritesEntryEngravingPieceAndJournalItemsInOrder) {
  TTransferOrder o = order(2, 2);
  o.copyId = "017";
  o.remark = "mit Anhänger";
  o.docNo = "A-7";
  o.deadline = packDate(2026, 12, 31);
  o.clerkId = clerk;
  // Date and time are joined by a no-break space in UTF-8. The literal is split because a hex
  // escape takes in every hex digit that follows and would swallow the "09".
  o.dateTimeText = "2026-06-15\xC2\xA0" "09:05";
  ASSERT_TRUE(o.execute());
  auto list = holdings();
  ASSERT_EQ(list->count(), 1);
  const TOwnerInfo *e = list->entry(0);
  EXPECT_EQ(e->quantity, "2");
  EXPECT_EQ(e->date, "2026-06-15");
  EXPECT_EQ(e->time, "09:05");
  EXPECT_EQ(e->deadline, "2026-12-31");
  EXPECT_EQ(e->remark, "mit Anhänger");
  EXPECT_EQ(e->documentNumber, "A-7");
  EXPECT_EQ(e->copyId, "017");
  EXPECT_EQ(e->cabinetId, cabinet);
  EXPECT_EQ(o.newGuid, e->guid);
  TStringList embs;
  listKeyEngravings(key, &embs);
  ASSERT_EQ(embs.Count(), 1);
  EXPECT_EQ(embs.Strings(0), "017");
  const int64_t piece = findPieceByEngraving(key, "017");
  EXPECT_NE(piece, 0);
  EXPECT_TRUE(isPieceActive(piece));

  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  // The order of the names is compared as well as their presence, so a new, missing or moved
  // journal item fails here.
  const std::vector<std::string> expected = {"a",  "d",   "d2",  "o",    "dest", "u2",  "u",
                                             "cnt", "stock", "emb", "utc", "sqnr", "lig", "r"};
  EXPECT_EQ(names(lines[0]), expected);
  EXPECT_EQ(item(lines[0], "d"), "2026-06-15\xC2\xA0" "09:05");
  EXPECT_EQ(item(lines[0], "u"), "i=1;n=tester");
  EXPECT_EQ(item(lines[0], "lig"), e->guid);
  TJournalItemRef ref;
  parseJournalItemKey(item(lines[0], "dest"), ref);
  EXPECT_EQ(ref.recordClass, 5);
  EXPECT_EQ(ref.id, person);
  EXPECT_EQ(ref.name, "Anna");
  parseJournalItemKey(item(lines[0], "u2"), ref);
  EXPECT_EQ(ref.recordClass, 1);
  EXPECT_EQ(ref.id, clerk);
}

// The journal names each side with its own record class: a bunch as a
// bunch, the person it comes back from as a person.
TEST_F(TransferTest, JournalSidesCarryTheirRecordClass) {
  TTransferOrder toBunch = order(2, 1);
  toBunch.destination = {owBunch, bunch};
  ASSERT_TRUE(toBunch.execute());
  hold(owAPerson, person, 1);
  TTransferOrder back = order(3, 1);
  // The bunch was booked first and holds entry 0, so the person's holding is entry 1.
  back.prevGuid = holdings()->entry(1)->guid;
  back.prevDateText = "2026-05-02";
  back.prevDocNo = "Q-1";
  ASSERT_TRUE(back.execute());
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 2u);
  TJournalItemRef ref;
  parseJournalItemKey(item(lines[0], "dest"), ref);
  EXPECT_EQ(ref.recordClass, 14);
  EXPECT_EQ(ref.id, bunch);
  parseJournalItemKey(item(lines[1], "src"), ref);
  EXPECT_EQ(ref.recordClass, 5);
  EXPECT_EQ(ref.id, person);
}

TEST_F(TransferTest, LossAndLastReturnCarryTheRightGuids) {
  const std::string guid = hold(owAPerson, person, 2);
  auto before = holdings();
  TTransferOrder lost = order(5, 1);
  from(lost, entryWithGuid(before.get(), guid));
  ASSERT_TRUE(lost.execute());
  auto after = holdings();
  ASSERT_EQ(after->count(), 2);
  EXPECT_EQ(after->entry(1)->ownerType, owLost);
  EXPECT_EQ(lost.newGuid, after->entry(1)->guid);
  EXPECT_EQ(value(key, "cnt") + "/" + value(key, "total"), "10/10");

  TTransferOrder back = order(3, 1);
  from(back, after->entry(0));
  ASSERT_TRUE(back.execute());
  EXPECT_EQ(back.newGuid, "");
  auto lines = journal(4, key);
  EXPECT_EQ(item(lines.back(), "lig"), "<none>");
  EXPECT_EQ(item(lines.back(), "prelig"), guid);
  EXPECT_EQ(entriesOf(holdings().get()), std::vector<std::string>{"5:" + std::to_string(person) + ":1"});
}

// A take-back whose holding is gone or holds fewer copies changes nothing.
TEST_F(TransferTest, StaleOrTooLargeTakeBacksAreRefusedAndChangeNothing) {
  // Each holding has one copy. The first four rows ask for two; the last four ask for one after
  // the holding has already been emptied.
  struct Case {
    int32_t action;
    OwnerType kind;
    int32_t quantity;
    bool gone;
  } cases[] = {
      {3, owAPerson, 2, false}, {5, owAPerson, 2, false}, {6, owLost, 2, false}, {7, owDamaged, 2, false},
      {3, owAPerson, 1, true},  {5, owAPerson, 1, true},  {6, owLost, 1, true},  {7, owDamaged, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + (c.gone ? " gone" : " too many"));
    change([&] { DB->setValue(key, "own", ""); });
    const int64_t holder = c.kind == owDamaged ? 0 : person;
    const std::string guid = hold(c.kind, holder, 1);
    auto list = holdings();
    TTransferOrder o = order(c.action, c.quantity);
    from(o, entryWithGuid(list.get(), guid));
    if (c.gone) {
      // Another workstation took it back meanwhile.
      std::string g;
      // Takes the single copy out by the holding's guid, behind the back of the order that was
      // prepared from it.
      ASSERT_TRUE(changeHolderQuantity(g, key, true, TOwnerRef{c.kind, holder}, -1, 0, 0, "", "", "", "", "", 0,
                                       guid));
    }
    const std::string before = state();
    hooks.entries.clear();
    EXPECT_FALSE(o.execute());
    EXPECT_FALSE(o.done);
    EXPECT_EQ(hooks.texts().size(), 1u);
    // Reloading makes the comparison look at what was stored, not at values that were changed in
    // memory only.
    DB->reloadDB();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(key)), 0);
    EXPECT_FALSE(DB->hasWriteLock());
  }
}

// A record deleted after the order was made (the handover was open while
// the key was deleted) takes no booking: the order is refused, said so, and
// the store is left as it was. Copies still come back from a deleted holder.
TEST_F(TransferTest, DeletedRecordsAreNotBooked) {
  enum Deleted { dKey, dPerson, dBunch, dCabinet };
  struct Case {
    const char *name;
    int32_t action;
    Deleted deleted;
    bool booked;
  } cases[] = {
      {"issue of a deleted key", 2, dKey, false},
      {"delivery of a deleted key", 1, dKey, false},
      {"issue to a deleted person", 2, dPerson, false},
      {"issue to a deleted bunch", 2, dBunch, false},
      {"issue from a deleted cabinet", 2, dCabinet, false},
      {"defect from a deleted cabinet", 4, dCabinet, false},
      {"return from a deleted person", 3, dPerson, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int64_t k = 0, cab = 0, p = 0, b = 0;
    // Every case gets fresh records, since the deletion of one case would otherwise spoil the
    // next.
    change([&] {
      k = named(4, std::string("K ") + c.name);
      cab = named(8, "C");
      p = named(5, "P");
      b = named(14, "B");
      DB->setValue(k, "cnt", "3");
      DB->setValue(k, "total", "3");
      DB->link(k, cab, 4, 8);
      DB->setLinkValue(k, cab, "ct", "3");
    });
    std::string guid;
    if (c.action == 3) {
      // A return needs something to give back, so the person gets one copy before being deleted.
      ASSERT_TRUE(
          changeHolderQuantity(guid, k, false, TOwnerRef{owAPerson, p}, 1, 0, 0, "", "", "", "", "", cab, ""));
    }
    const int64_t gone = c.deleted == dKey ? k : c.deleted == dPerson ? p : c.deleted == dBunch ? b : cab;
    change([&] { ASSERT_TRUE(DB->deactivateRecord(gone)); });
    // The helper fills in the fixture's own records, so the key, cabinet and holder are redirected
    // to those of this case. Only sides of the matching kind are replaced.
    TTransferOrder o = order(c.action, 1);
    o.keyId = k;
    o.cabinetId = cab;
    if (o.source.kind == owStandardStorage) o.source.id = cab;
    if (o.destination.kind == owStandardStorage) o.destination.id = cab;
    if (o.destination.kind == owAPerson) o.destination = {c.deleted == dBunch ? owBunch : owAPerson,
                                                          c.deleted == dBunch ? b : p};
    if (o.source.kind == owAPerson) o.source.id = p;
    o.prevGuid = guid;
    auto lines = [&] {
      std::string all, line;
      for (int64_t id : {k, cab, p, b}) all += (DB->getRecordLine(id, line) ? line : "-") + "\n";
      return all + std::to_string(journal(4, k).size());
    };
    // Taken after the deletion, so the deletion itself does not count as a change made by the
    // order.
    const std::string before = lines();
    hooks.entries.clear();
    EXPECT_EQ(o.execute(), c.booked);
    EXPECT_EQ(o.done, c.booked);
    DB->reloadDB();
    if (c.booked) {
      // The only copy came back, so no holder entry remains although the person is deleted.
      EXPECT_EQ(value(k, "own"), "");
      EXPECT_EQ(journal(4, k).size(), 1u);
      continue;
    }
    EXPECT_TRUE(hooks.saw(translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text));
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(k)), 0);
    EXPECT_FALSE(DB->hasWriteLock());
  }
}

TEST_F(TransferTest, UnknownActionsShowTheirNumberAndWriteNothing) {
  for (int32_t action : {0, 8, -1}) {
    SCOPED_TRACE(action);
    TTransferOrder o = order(action, 1);
    // Both sides are given real records, so the action number is the only thing wrong with the
    // order.
    o.source = {owStandardStorage, cabinet};
    o.destination = {owAPerson, person};
    const std::string before = state();
    const int32_t saves = DB->changeCount;
    hooks.entries.clear();
    EXPECT_FALSE(o.execute());
    ASSERT_EQ(hooks.texts().size(), 1u);
    // Action 0 is reported with another number than those outside the known range: "#2" against
    // "#3" for 8 and -1.
    EXPECT_NE(hooks.texts()[0].find(action == 0 ? "#2" : "#3"), std::string::npos) << hooks.texts()[0];
    EXPECT_EQ(state(), before);
    EXPECT_EQ(DB->changeCount, saves);
    for (int64_t id : {key, cabinet, person}) EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(id)), 0);
    EXPECT_FALSE(DB->hasWriteLock());
  }
}

TEST_F(TransferTest, ARecordLockOfAnotherWorkstationRefusesTheOrder) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(person, true, token, false));
  // The file lock is given back and only the lock on the person stays, so the refusal must come
  // from the record lock. It is the receiver that is locked, not the key.
  other->unlockDatabaseFile(token);
  const std::string before = state();
  TTransferOrder o = order(2, 1);
  EXPECT_FALSE(o.execute());
  EXPECT_TRUE(hooks.saw("other@otherhost"));
  EXPECT_EQ(state(), before);
  EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(key)), 0);
  EXPECT_FALSE(DB->hasWriteLock());
}

// Tabs and line breaks become a single space, and other control characters at the end are dropped.
// The holder entry also turns ";" into "," and "|" into "/", as these separate its parts, while
// the journal keeps both in the remark.
TEST_F(TransferTest, TextsWithControlCharactersCannotBreakRecordOrJournal) {
  TTransferOrder o = order(2, 1);
  o.copyId = "01\t7\x01";
  o.remark = "erste Zeile\r\nzweite;Zeile|x\x1b";
  o.docNo = "D;1|2\n";
  ASSERT_TRUE(o.execute());
  auto list = holdings();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->status, rOk);
  EXPECT_EQ(list->entry(0)->copyId, "01 7");
  EXPECT_EQ(list->entry(0)->remark, "erste Zeile zweite,Zeile/x");
  EXPECT_EQ(list->entry(0)->documentNumber.find_first_of(";|\n"), std::string::npos);
  TStringList embs;
  listKeyEngravings(key, &embs);
  ASSERT_EQ(embs.Count(), 1);
  EXPECT_EQ(embs.Strings(0), "01 7");
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(item(lines[0], "r"), "erste Zeile zweite;Zeile|x");
  EXPECT_EQ(cleanTransferText("a\r\n"), "a");
  EXPECT_EQ(cleanTransferText("\x7f" "b\tc"), "b c");
}

// The time of the date-time text is kept in the holder entry: entry
// separators in it must not add or split entries.
TEST_F(TransferTest, ADateTimeTextCannotAddAHolderEntry) {
  TTransferOrder o = order(2, 1);
  // The text after 09:05 imitates a further entry with 99 copies for the same person. The result
  // must still be one entry with quantity 1.
  o.dateTimeText = "2026-06-15\xC2\xA0" "09:05;E" + std::to_string(person) + "=99|2026-01-01\n";
  ASSERT_TRUE(o.execute());
  auto list = holdings();
  EXPECT_EQ(list->status, rOk);
  EXPECT_EQ(entriesOf(list.get()), std::vector<std::string>{"4:" + std::to_string(person) + ":1"});
  EXPECT_EQ(list->entry(0)->date, "2026-06-15");
  EXPECT_EQ(list->entry(0)->time.find_first_of(";|\n"), std::string::npos) << list->entry(0)->time;
  EXPECT_EQ(item(journal(4, key).back(), "d").find('\n'), std::string::npos);
}

// The remembered date and the warning state carry over from step to step, so the order of the rows
// matters. 10 May is remembered, 12 May is later and changes nothing, and 3 May reaches further
// back and sets the state to 1.
TEST_F(TransferTest, BackdatedHandoversMakeTheWarningDueOnlyWhenReachingFurtherBack) {
  struct Step {
    TPackedDate date;
    TPackedDate earliest;
    int32_t state;
  } steps[] = {
      {packDate(2026, 6, 15), 0, 0},                      // today: nothing
      {packDate(2026, 5, 10), packDate(2026, 5, 10), 0},  // first: only remembered
      {packDate(2026, 5, 12), packDate(2026, 5, 10), 0},  // not further back
      {packDate(2026, 5, 3), packDate(2026, 5, 3), 1},    // further back: due
  };
  for (const Step &s : steps) {
    TTransferOrder o = order(1, 1);
    o.issueDate = s.date;
    ASSERT_TRUE(o.execute());
    EXPECT_EQ(earliestBackdatedDate, s.earliest) << packedDateToIsoStr(s.date);
    EXPECT_EQ(backdatedWarningState, s.state) << packedDateToIsoStr(s.date);
  }
  // Once shown, a still earlier one does not make it due again.
  backdatedWarningState = 2;
  TTransferOrder o = order(1, 1);
  // Here the date comes from the date-time text instead of the issue date. The earliest date still
  // moves to 1 April, while the state stays at 2.
  o.dateTimeText = "2026-04-01\xC2\xA0" "08:00";
  ASSERT_TRUE(o.execute());
  EXPECT_EQ(backdatedWarningState, 2);
  EXPECT_EQ(earliestBackdatedDate, packDate(2026, 4, 1));
}

TEST_F(TransferTest, HandoverDateWithOptionalTime) {
  const char savedOrder = dateOrder;
  // The date order is global, so it is saved above and put back at the end for the tests that
  // follow.
  setDateOrderFromFormat("dd.mm.yyyy");
  struct Case {
    const char *text;
    bool ok;
    TPackedDate date;
    const char *dateTime;
  } cases[] = {
      {"1.5.2024 9:05", true, packDate(2024, 5, 1), "2024-05-01\xC2\xA0" "09:05"},
      {"1.5.2024", true, packDate(2024, 5, 1), ""},
      {"01.05.2024  23.59 ", true, packDate(2024, 5, 1), "2024-05-01\xC2\xA0" "23:59"},
      {"1.5.2024 25:00", false, 0, ""},
      {"1.5.2024 9:5", false, 0, ""},
      {"", false, 0, ""},
      {"32.5.2024", false, 0, ""},
  };
  for (const Case &c : cases) {
    // Both results start with values no valid case expects, so a parser that leaves one of them
    // unset is noticed, also where the time text should come back empty.
    TPackedDate date = -1;
    std::string text = "x";
    EXPECT_EQ(parseHandoverDateTime(c.text, date, text), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(date, c.date) << c.text;
    EXPECT_EQ(text, c.dateTime) << c.text;
  }
  // With the month first, 5/1/2024 has to give the same 1 May that 1.5.2024 gave before.
  setDateOrderFromFormat("mm/dd/yyyy");
  TPackedDate date = 0;
  std::string text;
  EXPECT_TRUE(parseHandoverDateTime("5/1/2024 9:05", date, text));
  EXPECT_EQ(date, packDate(2024, 5, 1));
  setDateOrderFromFormat(savedOrder == 'd' ? "dd.mm.yyyy" : savedOrder == 'y' ? "yyyy-mm-dd" : "mm/dd/yyyy");
}
