#include "handover/FrameTransferUnit.h"

#include <algorithm>

#include "data/UnitVT100.h"
#include "documents/DocumentsShellUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ReceiptServices.h"
#include "tests/handover/HandoverPageTestSupport.h"

namespace {

// The documents side as the handover page reaches it: which documents it
// was asked to make.
class TDocumentsMade : public TReceiptServices {
 public:
  std::vector<std::string> made;
  bool padInstalled = false;  // the pad checker's answer
  bool signaturePadInstalled() override { return padInstalled; }
  bool printOrderReceiptInfo(TObject *, std::string &, TDateTime &, TGUID &, int32_t &) override { return false; }
  bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *done, bool ownTransfers) override {
    std::unique_ptr<TOwnerInfo> ownedEntry(ownEntry ? entry : nullptr);
    std::unique_ptr<TDoneTransfersList> ownedList(ownTransfers ? done : nullptr);
    made.push_back("receipt " + std::to_string(entry->transferKind));
    return true;
  }
  bool printHandoverProtocol(int64_t, TDoneTransfersList *transfers, bool ownTransfers, bool) override {
    std::unique_ptr<TDoneTransfersList> owned(ownTransfers ? transfers : nullptr);
    // Action 8 of the list selects the return overview.
    made.push_back(transfers && transfers->action == 8 ? "return overview" : "loan overview");
    return true;
  }
};

class TransferPageTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    rememberedReceiptChoice = true;
    rememberedOverviewChoice = false;
    savedReceipts = receiptServices;
    receiptServices = nullptr;
    page.resetTransferPage();
    // No signature pad: the receipt boxes follow the remembered choices
    // (the pad's box has a test of its own).
    change([&] { DB->setIniValue(0, "SigPad", "0"); });
  }
  void TearDown() override {
    receiptServices = savedReceipts;
    HandoverPageTest::TearDown();
  }
  bool prepare(int32_t action, std::vector<int64_t> ids, int64_t holder = 0, const std::string &prevGuid = "") {
    TItemList list;
    for (int64_t id : ids) list.add(id);
    return page.prepareTransfer(action, holder, cabinet, "", "", "", 0, &list, "", prevGuid);
  }
  // What a refused apply must leave as it was.
  std::string state() {
    return value(key, "cnt") + "|" + value(key, "own") + "|" + value(key2, "cnt") + "|" +
           std::to_string(journal(4, key).size());
  }

  TTransferPage page;
  TReceiptServices *savedReceipts = nullptr;
};

TEST_F(TransferPageTest, PrepareSetsSidesFieldsAndBoxesPerAction) {
  struct Case {
    int32_t action;
    OwnerType from, to;
    const char *sign;
    bool copyIdEditable, deadlineEditable, receipt, overview;
    const char *help;
  };
  const std::vector<Case> cases = {
      {1, owManu, owStandardStorage, "+", false, false, false, false, "transfer/order.html"},
      {2, owStandardStorage, owAPerson, "-", true, true, true, true, "transfer/issue.html"},
      {3, owAPerson, owStandardStorage, "+", false, false, true, true, "transfer/return.html"},
      {4, owStandardStorage, owDamaged, "-", true, false, true, false, "transfer/defect.html"},
      {5, owAPerson, owLost, "-", false, true, true, true, "transfer/lost.html"},
      {6, owLost, owStandardStorage, "+", false, false, false, false, "transfer/found.html"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(prepare(c.action, {key}, person)) << c.action;
    EXPECT_EQ(page.order->source.kind, c.from) << c.action;
    EXPECT_EQ(page.order->destination.kind, c.to) << c.action;
    EXPECT_EQ(page.signText, c.sign) << c.action;
    EXPECT_EQ(page.copyIdState == fsEditable, c.copyIdEditable) << c.action;
    EXPECT_EQ(page.deadlineState == fsEditable, c.deadlineEditable) << c.action;
    EXPECT_EQ(page.receiptEnabled, c.receipt) << c.action;
    EXPECT_EQ(page.overviewEnabled, c.overview) << c.action;
    EXPECT_EQ(page.helpPage, c.help) << c.action;
    EXPECT_EQ(page.dateText, "jetzt");
    EXPECT_EQ(page.oldStockText, "10");
    // A second handover is refused while one is open.
    EXPECT_FALSE(prepare(2, {key2}, person)) << c.action;
    EXPECT_EQ(page.order->keyId == 0 ? page.keys.get(0) : page.order->keyId, key);
    page.resetTransferPage();
    EXPECT_FALSE(page.isOpen());
  }
  // Three keys: one copy each, no receipt, the overview as the receipt was wanted.
  ASSERT_TRUE(prepare(2, {key, key2, key3}, person));
  EXPECT_EQ(page.keyText, "3 " + termKeys().text);
  EXPECT_EQ(page.quantityText, "1");
  EXPECT_EQ(page.quantityState, fsDisabled);
  EXPECT_FALSE(page.receiptEnabled);
  EXPECT_TRUE(page.overviewChecked);
  EXPECT_EQ(page.oldStockText, "");
  page.resetTransferPage();
  // Without a key: asked, nothing opened.
  EXPECT_FALSE(page.prepareTransfer(2, person, 0, "", "", "", 0, nullptr, "", ""));
  EXPECT_FALSE(page.isOpen());
  EXPECT_EQ(ui.texts("question").size(), 1u);
}

TEST_F(TransferPageTest, FieldsFollowTheirRules) {
  ASSERT_TRUE(page.prepareTransfer(2, person, cabinet, "", "", "", 2, nullptr, "", "") == false);  // no key shown
  TItemList one;
  one.add(key);
  ASSERT_TRUE(page.prepareTransfer(2, person, cabinet, "", "", "", 2, &one, "", ""));
  EXPECT_EQ(page.quantityText, "2");
  for (const auto &[typed, shown] : std::vector<std::pair<std::string, std::string>>{{"5", "2"}, {"0", "1"}, {"x", "1"}}) {
    page.quantityChanged(typed);
    EXPECT_EQ(page.quantityText, shown) << typed;
  }
  page.quantityUpDown(false);
  EXPECT_EQ(page.quantityText, "1");
  page.quantityUpDown(true);
  page.quantityUpDown(true);
  EXPECT_EQ(page.quantityText, "2");
  EXPECT_EQ(page.newStockText, "8");

  for (const auto &[text, state] : std::vector<std::pair<std::string, TFieldState>>{
           {"JETZT", fsEditable}, {"", fsEditable}, {"1.5.2024 8:30", fsEditable}, {"1.5.2024 8:3", fsInvalid},
           {"32.5.2024", fsInvalid}}) {
    page.dateChanged(text);
    EXPECT_EQ(page.dateState, state) << text;
  }
  page.deadlineChanged("");
  page.deadlineUpDown(true);
  EXPECT_EQ(strToPackedDate(page.deadlineText, true, false), packDate(2026, 6, 16));
  page.dateChanged("jetzt");
  page.dateUpDown(false);
  EXPECT_EQ(strToPackedDate(page.dateText, true, false), packDate(2026, 6, 15));

  // A red date refuses with 230 and leaves everything as it was.
  const std::string before = state();
  page.dateChanged("1.5.2024 8:3");
  EXPECT_FALSE(page.apply());
  EXPECT_TRUE(said(230));
  EXPECT_TRUE(page.isOpen());
  page.dateChanged("jetzt");
  page.deadlineChanged("morgen");
  EXPECT_FALSE(page.apply());
  page.deadlineChanged("");
  page.remarkText = "a|b";
  EXPECT_FALSE(page.apply());
  page.remarkText = "";
  page.destination.selectId(0);
  EXPECT_FALSE(page.apply());  // no person
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(page.isOpen());

  page.destination.selectId(person);
  page.dateChanged("JETZT");
  ASSERT_TRUE(page.apply());
  EXPECT_FALSE(page.isOpen());
  EXPECT_EQ(value(key, "cnt"), "8");
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(item(lines[0], "a"), "Trans2");
  EXPECT_EQ(item(lines[0], "d").substr(0, 10), "2026-06-15");
  EXPECT_GT(item(lines[0], "d").size(), 10u);  // with the time
}

namespace {
// A clock that turns from New Year's Eve to New Year's Day after a given
// number of readings of the local time.
class TTurningClock : public TFixedSysEnv {
 public:
  int turnAfter = 0, reads = 0;
  TDateTime now() override {
    return reads++ < turnAfter ? encodeDateTime(2026, 12, 31, 23, 59, 59, 999) : encodeDateTime(2027, 1, 1, 0, 0, 0, 0);
  }
  TDateTime nowUTC() override { return encodeDateTime(2026, 12, 31, 22, 59, 59, 999); }
};
}  // namespace

// A handover "now" just before midnight gets its date and its time from one
// reading of the clock: the holding's date and the journal's date (which
// also picks the journal's year file) never fall on two days, wherever in
// the handover the clock turns.
TEST_F(TransferPageTest, AHandoverNowAtMidnightKeepsDateAndTimeOnOneDay) {
  change([&] {
    DB->setValue(key, "cnt", "1000");
    DB->setValue(key, "total", "1000");
    DB->setLinkValue(key, cabinet, "ct", "1000");
    DB->setLinkValue(key, cabinet, "tl", "1000");
  });
  TTurningClock clock;
  TSysEnv *previous = setSysEnv(&clock);
  for (int turn = 0; turn < 1000; ++turn) {
    clock.turnAfter = turn;
    clock.reads = 0;
    ASSERT_TRUE(prepare(2, {key}, person)) << turn;
    page.dateChanged("jetzt");
    clock.reads = 0;
    ASSERT_TRUE(page.apply()) << turn;
    const int reads = clock.reads;
    const auto lines = journal(4, key);
    ASSERT_EQ(lines.size(), size_t(turn + 1));
    auto list = holdings();
    for (const auto &line : lines) {
      const TOwnerInfo *entry = TOwnersInfoList::findByGuid(list.get(), item(line, "lig"));
      ASSERT_NE(entry, nullptr) << turn;
      EXPECT_EQ(entry->date, item(line, "d").substr(0, 10)) << "clock turned after " << turn << " readings";
    }
    if (turn > reads) break;  // every reading of the handover was before the turn
  }
  setSysEnv(previous);
}

// Two workstations, one folder, one copy: both prepare, B runs first; A's
// run finds the stock gone under the lock and asks again with the fresh one.
TEST_F(TransferPageTest, AnotherWorkstationTakesTheLastCopyMeanwhile) {
  change([&] {
    DB->setValue(key, "cnt", "1");
    DB->setLinkValue(key, cabinet, "ct", "1");
  });
  ASSERT_TRUE(prepare(2, {key}, person));
  EXPECT_EQ(page.oldStockText, "1");
  asOtherWorkstation([&] {
    TTransferOrderList theirs;
    theirs.add(std::make_unique<TTransferOrder>(order(2, 1)));
    int32_t failed = 0;
    EXPECT_TRUE(executeOrderList(&theirs, failed, nullptr));
  });
  ui.answers = {mrCancel};
  EXPECT_FALSE(page.apply());
  ASSERT_EQ(ui.texts("question").size(), 1u);
  EXPECT_EQ(ui.texts("question")[0], UnitVT100::phraseText(111));
  EXPECT_EQ(page.oldStockText, "0");
  EXPECT_EQ(page.newStockText, "-1");
  EXPECT_EQ(page.newStockState, fsInvalid);
  EXPECT_TRUE(page.isOpen());
  DB->reloadDB();
  EXPECT_EQ(value(key, "cnt"), "0");
  EXPECT_EQ(holdings()->count(), 1);
  EXPECT_EQ(journal(4, key).size(), 1u);
  EXPECT_FALSE(DB->hasWriteLock());
  // Accepted now: it runs on the fresh stock.
  ui.answers = {mrYes};
  EXPECT_TRUE(page.apply());
  EXPECT_EQ(value(key, "cnt"), "-1");
}

// A loss leaves the stock as it is: an empty cabinet is no reason to ask,
// while an issue out of it is asked about.
TEST_F(TransferPageTest, ALossFromAnEmptyCabinetsKeyAsksNothingAboutTheStock) {
  const std::string guid = hold(key, owAPerson, person, 2);
  change([&] {
    DB->setValue(key, "cnt", "0");
    DB->setLinkValue(key, cabinet, "ct", "0");
  });
  ASSERT_TRUE(prepare(5, {key}, person, guid));
  page.quantityChanged("2");
  EXPECT_EQ(page.newStockText, "0");
  EXPECT_NE(page.newStockState, fsInvalid);
  ASSERT_TRUE(page.apply());
  EXPECT_TRUE(ui.texts("question").empty());
  EXPECT_EQ(value(key, "cnt"), "0");
  auto after = holdings();
  ASSERT_EQ(after->count(), 1);
  EXPECT_EQ(after->entry(0)->ownerType, owLost);
  EXPECT_EQ(after->entry(0)->quantity, "2");

  ASSERT_TRUE(prepare(2, {key}, person));
  ui.answers = {mrCancel};
  EXPECT_FALSE(page.apply());
  ASSERT_EQ(ui.texts("question").size(), 1u);
  EXPECT_EQ(ui.texts("question")[0], UnitVT100::phraseText(111));
}

TEST_F(TransferPageTest, ADoubleLockAddedMeanwhileRefuses) {
  hold(key2, owAPerson, person, 1);
  ASSERT_TRUE(prepare(2, {key}, person));
  asOtherWorkstation([&] {
    changeUnderFolderLock(*DB, [&] {
      const int64_t pair = DB->newRecord(67);
      for (int64_t k : {key, key2}) {
        DB->addLinkedId(pair, k, 16);
        DB->addLinkedId(k, pair, 67);
      }
    });
  });
  const std::string before = state();
  EXPECT_FALSE(page.apply());
  EXPECT_TRUE(said(47));
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(page.isOpen());
}

// Three keys, the second locked by another workstation: the first is
// handed over, the third is not tried, and the store is saved once.
TEST_F(TransferPageTest, SeveralKeysStopAtTheFirstThatFails) {
  ASSERT_TRUE(prepare(2, {key, key2, key3}, person));
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key2, false, token, false));
  other->unlockDatabaseFile(token);
  const int32_t saves = DB->changeCount;
  EXPECT_TRUE(page.apply());
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt") + "/" + value(key3, "cnt"), "9/5/5");
  EXPECT_EQ(DB->changeCount, saves + 1);
  EXPECT_FALSE(page.isOpen());
}

TEST_F(TransferPageTest, RightsAreCheckedWhenTheHandoverRuns) {
  struct Case {
    int32_t action;
    int32_t right;
  };
  const std::string guid = hold(key, owAPerson, person, 1);
  for (const Case &c : std::vector<Case>{{1, rightDefectsAndOrders}, {2, rightIssueKeys}, {3, rightTakeKeysBack},
                                         {4, rightDefectsAndOrders}, {5, rightLossAndFind}}) {
    userAuth->setAll(rightYes);
    ASSERT_TRUE(prepare(c.action, {key}, person, c.action == 3 || c.action == 5 ? guid : "")) << c.action;
    userAuth->values[c.right] = rightNo;  // taken away while the handover is open
    const std::string before = state();
    ui.entries.clear();
    EXPECT_FALSE(page.apply()) << c.action;
    EXPECT_EQ(ui.texts().size(), 1u) << c.action;
    EXPECT_EQ(state(), before) << c.action;
    EXPECT_TRUE(page.isOpen());
    EXPECT_FALSE(prepare(2, {key}, person));  // still open
    page.resetTransferPage();
    // And it cannot be opened without it.
    EXPECT_FALSE(prepare(c.action, {key}, person)) << c.action;
  }
}

TEST_F(TransferPageTest, EachHandoverMakesItsOwnDocuments) {
  TDocumentsMade documents;
  receiptServices = &documents;
  const struct {
    int32_t action;
    bool receipt, overview;
    std::vector<std::string> made;
  } cases[] = {
      {2, true, true, {"receipt 2", "loan overview"}},
      {2, false, true, {"loan overview"}},
      {2, true, false, {"receipt 2"}},
      {3, true, true, {"receipt 3", "return overview"}},
      {3, false, true, {"return overview"}},
      {5, false, true, {"loan overview"}},
  };
  for (const auto &c : cases) {
    const std::string guid = c.action == 2 ? std::string() : hold(key, owAPerson, person, 1);
    ASSERT_TRUE(prepare(c.action, {key}, person, guid)) << c.action;
    page.receiptChecked = c.receipt;
    page.overviewChecked = c.overview;
    documents.made.clear();
    ASSERT_TRUE(page.apply()) << c.action;
    EXPECT_EQ(documents.made, c.made) << c.action << " " << c.receipt << c.overview;
  }
  receiptServices = nullptr;
}

// A key deleted while its handover is open: the refresh of the pages after
// the delete closes the handover. Deleted at another workstation, where no
// refresh tells, "Ausführen" finds it so, says it, books none of the keys
// and closes the handover.
TEST_F(TransferPageTest, AHandoverOfAKeyDeletedMeanwhileBooksNothing) {
  ASSERT_TRUE(prepare(2, {key3}, person));
  change([&] { ASSERT_TRUE(DB->deactivateRecord(key3)); });
  EXPECT_TRUE(page.closeIfKeyDeleted());
  EXPECT_FALSE(page.isOpen());
  EXPECT_FALSE(page.applyEnabled);

  ASSERT_TRUE(prepare(2, {key, key2}, person));
  EXPECT_FALSE(page.closeIfKeyDeleted());
  EXPECT_TRUE(page.isOpen());
  asOtherWorkstation([&] { changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deactivateRecord(key2)); }); });
  const std::string before = state();
  // The shell's reload before the checks (no refresh: the count of records is as it was).
  struct TReloadingShell : THandoverShell {
    void reloadDBAndRefreshIfChanged() override { DB->reloadDB(); }
  } shell;
  THandoverShell *previousShell = setHandoverShell(&shell);
  EXPECT_FALSE(page.apply());
  setHandoverShell(previousShell);
  EXPECT_TRUE(ui.saw(translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text));
  DB->reloadDB();
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(DB->isLinked(person, 4, key));
  EXPECT_FALSE(page.isOpen());
  EXPECT_FALSE(DB->hasWriteLock());
}

// A person deactivated while holding a key is still offered as the one the
// copy comes from: the return takes the holding back and names the person.
// As the receiver of an issue the person is refused.
TEST_F(TransferPageTest, AReturnFromADeactivatedPersonNamesThePerson) {
  const std::string guid = hold(key, owAPerson, person, 1);
  change([&] { DB->deactivateRecord(person); });
  ASSERT_TRUE(prepare(3, {key}, person, guid));
  EXPECT_EQ(page.source.selectedId(), person);
  const size_t before = journal(4, key).size(), personsBefore = journal(5, person).size();
  ASSERT_TRUE(page.apply());
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), before + 1);
  TJournalItemRef source;
  parseJournalItemKey(item(lines.back(), "src"), source);
  EXPECT_EQ(source.recordClass, 5);
  EXPECT_EQ(source.id, person);
  EXPECT_EQ(journal(5, person).size(), personsBefore + 1);
  auto rest = holdings();
  for (int32_t i = 0; i < rest->count(); ++i) EXPECT_NE(rest->entry(i)->ownerType, owAPerson);

  ASSERT_TRUE(prepare(2, {key}, person));
  EXPECT_EQ(page.destination.selectedId(), person);
  EXPECT_FALSE(page.apply());
  EXPECT_TRUE(said(49));
}

// The signature pad's box of an issue is on unless "SigPad" is "0" (the
// settings dialog writes '' for on); it then replaces the receipt boxes.
TEST_F(TransferPageTest, TheSignaturePadBoxIsOnUnlessSwitchedOff) {
  TDocumentsMade documents;
  documents.padInstalled = true;
  receiptServices = &documents;
  const struct {
    const char *setting;
    int32_t action;
    bool pad;
  } cases[] = {{"", 2, true}, {"1", 2, true}, {"0", 2, false}, {"", 3, false}};
  for (const auto &c : cases) {
    change([&] { DB->setIniValue(0, "SigPad", c.setting); });
    ASSERT_TRUE(prepare(c.action, {key}, person)) << c.setting << c.action;
    EXPECT_EQ(page.sigPadVisible, c.pad) << "'" << c.setting << "' " << c.action;
    EXPECT_EQ(page.sigPadChecked, c.pad) << "'" << c.setting << "' " << c.action;
    EXPECT_EQ(page.receiptChecked, !c.pad) << "'" << c.setting << "' " << c.action;
    page.resetTransferPage();
  }
}

// Cleared in the settings dialog, the switch holds for the rest of the run
// even where no value was stored for the user (logged in without a user
// record): neither the handover nor the print window offers the pad.
TEST_F(TransferPageTest, TheSettingsSwitchTurnsThePadOffForTheRun) {
  change([&] { DB->setIniValue(0, "SigPad", ""); });
  struct TSwitchBack {
    ~TSwitchBack() { signaturePadEnabled = true; }
  } switchBack;
  TDocumentsShell documents;
  TDocumentsMade receipts;
  receipts.padInstalled = true;
  receiptServices = &receipts;
  signaturePadEnabled = false;
  ASSERT_TRUE(prepare(2, {key}, person));
  EXPECT_FALSE(page.sigPadChecked);
  EXPECT_TRUE(page.receiptChecked);
  EXPECT_FALSE(documents.signaturePadEnabled());
  page.resetTransferPage();
  signaturePadEnabled = true;
  ASSERT_TRUE(prepare(2, {key}, person));
  EXPECT_TRUE(page.sigPadChecked);
  EXPECT_TRUE(documents.signaturePadEnabled());
  page.resetTransferPage();
}

// The pad's box stands for a signed document. Where no pad program is
// installed it starts unticked and the receipt box as remembered; a pad
// asked for all the same gets the document unsigned, and the person is
// told once why. A pad that is there gets the receipt to sign (or the loan
// overview, where an issue of several keys has no receipt).
TEST_F(TransferPageTest, ASignatureAskedForAlwaysEndsInADocument) {
  change([&] { DB->setIniValue(0, "SigPad", ""); });
  TDocumentsMade documents;
  receiptServices = &documents;
  const std::string told = translateText("Es ist kein Programm für ein Unterschriften-Pad installiert: der Beleg "
                                         "wird ohne Unterschrift erstellt.",
                                         lngGerman)
                               .text;
  const struct {
    bool installed;
    std::vector<int64_t> keys;
    bool tickPad;  // the person ticks the pad's box before "Ausführen"
    bool padTicked, receiptTicked;  // as the handover opens
    std::vector<std::string> made;
    bool toldUnsigned;
  } cases[] = {
      {false, {key}, false, false, true, {"receipt 2"}, false},
      {false, {key}, true, false, true, {"receipt 2"}, true},
      {true, {key}, false, true, false, {"receipt 2"}, false},
      {true, {key, key2}, false, true, false, {"loan overview"}, false},
      {false, {key, key2}, true, false, false, {"loan overview"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.installed) + " " + std::to_string(c.keys.size()) + " " + std::to_string(c.tickPad));
    documents.padInstalled = c.installed;
    rememberedReceiptChoice = true;
    rememberedOverviewChoice = false;
    ASSERT_TRUE(prepare(2, c.keys, person));
    EXPECT_TRUE(page.sigPadVisible);
    EXPECT_EQ(page.sigPadChecked, c.padTicked);
    EXPECT_EQ(page.receiptChecked, c.receiptTicked);
    if (c.tickPad) page.sigPadChecked = true;
    if (c.keys.size() > 1) page.overviewChecked = false;
    documents.made.clear();
    ui.entries.clear();
    ASSERT_TRUE(page.apply());
    EXPECT_EQ(documents.made, c.made);
    const auto messages = ui.texts("message");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), told), c.toldUnsigned ? 1 : 0);
  }
  receiptServices = nullptr;
}

TEST_F(TransferPageTest, WithoutReceiptServicesTheUserIsToldNoReceiptWasMade) {
  ASSERT_TRUE(prepare(2, {key}, person));
  EXPECT_TRUE(page.receiptChecked);
  ASSERT_TRUE(page.apply());
  EXPECT_TRUE(ui.saw(translateText("Die Übergabe wurde ausgeführt. Ein Beleg wurde nicht erstellt: der Belegdruck "
                                   "ist nicht eingerichtet.",
                                   lngGerman)
                         .text));
  // Cancel asks; No keeps the handover open.
  ASSERT_TRUE(prepare(4, {key}, person));
  ui.answers = {mrNo, mrYes};
  EXPECT_FALSE(page.cancel());
  EXPECT_TRUE(page.isOpen());
  EXPECT_TRUE(page.cancel());
  EXPECT_FALSE(page.isOpen());
}

}  // namespace

// The arrows beside the handover's date and deadline step one calendar day
// from the typed date, across month ends, leap days and year ends; a typed
// day beyond its month's end (which the date texts let through) steps from
// the month's last day instead of from no date at all.
TEST_F(TransferPageTest, DateArrowsStepOneCalendarDay) {
  TItemList one;
  one.add(key);
  ASSERT_TRUE(page.prepareTransfer(2, person, cabinet, "", "", "", 1, &one, "", ""));
  struct Case {
    std::string typed;
    bool up;
    TPackedDate stepped;
  } cases[] = {
      {"31.01.2026", true, packDate(2026, 2, 1)},   {"28.02.2026", true, packDate(2026, 3, 1)},
      {"28.02.2028", true, packDate(2028, 2, 29)},  {"29.02.2028", true, packDate(2028, 3, 1)},
      {"01.03.2028", false, packDate(2028, 2, 29)}, {"01.03.2100", false, packDate(2100, 2, 28)},
      {"31.12.2026", true, packDate(2027, 1, 1)},   {"01.01.2027", false, packDate(2026, 12, 31)},
      {"29.03.2026", true, packDate(2026, 3, 30)},  {"25.10.2026", false, packDate(2026, 10, 24)},
      {"31.02.2026", true, packDate(2026, 3, 1)},   {"31.02.2026", false, packDate(2026, 2, 27)},
      {"29.02.2027", true, packDate(2027, 3, 1)},   {"31.04.2026", false, packDate(2026, 4, 29)},
      {"31.04.2026 9:00", true, packDate(2026, 5, 1)},
  };
  for (const Case &c : cases) {
    page.deadlineChanged(c.typed);
    page.deadlineUpDown(c.up);
    EXPECT_EQ(packedDateToIsoStr(strToPackedDate(page.deadlineText, true, false)), packedDateToIsoStr(c.stepped))
        << "deadline " << c.typed << (c.up ? " up" : " down");
    page.dateChanged(c.typed);
    page.dateUpDown(c.up);
    EXPECT_EQ(packedDateToIsoStr(strToPackedDate(page.dateText, true, false)), packedDateToIsoStr(c.stepped))
        << "date " << c.typed << (c.up ? " up" : " down");
  }
}
