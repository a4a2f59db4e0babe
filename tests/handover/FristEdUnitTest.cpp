#include "handover/FristEdUnit.h"

#include <algorithm>
#include <vector>

#include "base/LngUnit.h"
#include "handover/HandoverShellUnit.h"
#include "tests/support/FailureSweep.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"

namespace {

// The shell's name check: over 100 bytes, "|" or ";" are refused.
class TNameCheckingShell : public THandoverShell {
 public:
  bool checkNameText(const std::string &text, const std::string &) override {
    return text.size() <= 100 && text.find_first_of("|;") == std::string::npos;
  }
};

class FristEdTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    previousShell = setHandoverShell(&shell);
    std::string g;
    ASSERT_TRUE(changeHolderQuantity(g, key, false, TOwnerRef{owAPerson, person}, 2, packDate(2026, 5, 2),
                                     packDate(2026, 6, 30), "alt", "Q-1", "A1", "", "", cabinet, ""));
    guid = g;
  }
  void TearDown() override {
    fristEdDialogRunner = nullptr;
    setHandoverShell(previousShell);
    HandoverTest::TearDown();
  }
  std::unique_ptr<TOwnerInfo> holding() { return entryOf(key, guid); }
  // True when a second workstation can take the key's edit lock now.
  bool otherCanLock() {
    TMiniDB *other = otherWorkstation();
    int32_t token = 0;
    if (!other->lockDatabaseFile(nullptr, token)) return false;
    const bool locked = other->lockRecordForEdit(key, false, token, false);
    if (locked) other->saveAndUnlockRecord(key);
    other->unlockDatabaseFile(token);
    return locked;
  }

  TNameCheckingShell shell;
  THandoverShell *previousShell = nullptr;
  std::string guid;
  TShippedPhrases phrases;
};

}  // namespace

TEST_F(FristEdTest, EmptyFieldsClearTheirValueAndTheOthersStay) {
  struct Case {
    std::string copy, deadline, remark;
    std::string wantCopy, wantDeadline, wantRemark;
  } cases[] = {
      {"A1", "", "alt", "A1", "", "alt"},
      {"A1", "30.06.2026", "", "A1", "2026-06-30", ""},
      {"", "30.06.2026", "alt", "", "2026-06-30", "alt"},
      {" B2 ", " 1.7.2026 ", " neu ", "B2", "2026-07-01", "neu"},
  };
  for (const Case &c : cases) {
    auto h = holding();
    ASSERT_TRUE(h);
    EXPECT_EQ(saveKeyPossession(*h, c.copy, c.deadline, c.remark), fsSaved);
    auto after = holding();
    ASSERT_TRUE(after) << "the holding keeps its GUID";
    EXPECT_EQ(after->copyId, c.wantCopy);
    EXPECT_EQ(after->deadline, c.wantDeadline);
    EXPECT_EQ(after->remark, c.wantRemark);
    EXPECT_EQ(after->quantity, "2");
    EXPECT_EQ(after->documentNumber, "Q-1");
    // Back to the start for the next case.
    ASSERT_EQ(saveKeyPossession(*after, "A1", "30.06.2026", "alt"), fsSaved);
  }
  EXPECT_EQ(holdings()->count(), 1);
}

TEST_F(FristEdTest, RefusedFieldsKeepTheDialogOpenAndBookNothing) {
  const std::string before = own();
  auto h = holding();
  EXPECT_EQ(saveKeyPossession(*h, "A1", "30.13.2026", "x"), fsStayOpen);
  EXPECT_TRUE(hooks.saw(getPhraseRecByID(230).text));
  EXPECT_EQ(saveKeyPossession(*h, "A1", "", "a;b"), fsStayOpen);
  EXPECT_EQ(saveKeyPossession(*h, "A|1", "", ""), fsStayOpen);
  EXPECT_EQ(saveKeyPossession(*h, std::string(101, 'x'), "", ""), fsStayOpen);
  EXPECT_EQ(own(), before);
}

TEST_F(FristEdTest, AHoldingReturnedMeanwhileIsNotBookedAgain) {
  auto h = holding();
  // Another workstation returns it while the dialog stands open.
  TMiniDB *other = otherWorkstation();
  DB = other;
  std::string g;
  ASSERT_TRUE(changeHolderQuantity(g, key, true, TOwnerRef{owAPerson, person}, -2, 0, 0, "", "", "", "", "", 0, guid));
  DB = ws1.get();
  EXPECT_EQ(saveKeyPossession(*h, "A1", "1.8.2026", "spät"), fsGone);
  EXPECT_EQ(holdings()->count(), 0) << "no empty entry was added";
  EXPECT_TRUE(hooks.saw("besteht nicht mehr"));
}

TEST_F(FristEdTest, TheDialogHoldsTheEditLockAndReleasesItAlsoOnCancel) {
  auto h = holding();
  bool lockedDuringDialog = false;
  TFristEdFields shown;
  fristEdDialogRunner = [&](const TOwnerInfo &, const TFristEdFields &fields) {
    shown = fields;
    lockedDuringDialog = !otherCanLock();
    return int(mrCancel);
  };
  EXPECT_FALSE(editKeyPossession(h.get()));
  EXPECT_TRUE(lockedDuringDialog);
  EXPECT_EQ(shown.copyId, "A1");
  EXPECT_EQ(shown.deadline, isoDateTextToLocal("2026-06-30"));
  EXPECT_EQ(shown.remark, "alt");
  EXPECT_TRUE(otherCanLock()) << "Cancel released the lock";

  fristEdDialogRunner = [&](const TOwnerInfo &holding, const TFristEdFields &) {
    return saveKeyPossession(holding, "A1", "", "alt") == fsSaved ? int(mrOk) : int(mrCancel);
  };
  EXPECT_TRUE(editKeyPossession(h.get()));
  EXPECT_EQ(holding()->deadline, "");
  EXPECT_TRUE(otherCanLock());
  EXPECT_FALSE(editKeyPossession(nullptr));

  // Without the right to issue nothing opens.
  userAuth->values[5] = 0;
  int opened = 0;
  fristEdDialogRunner = [&](const TOwnerInfo &, const TFristEdFields &) { return ++opened, int(mrCancel); };
  EXPECT_FALSE(editKeyPossession(h.get()));
  EXPECT_EQ(opened, 0);
}

TEST_F(FristEdTest, DeadlineFieldAids) {
  struct Case {
    std::string text;
    bool up;
    TPackedDate stepped;
  } cases[] = {
      {"", true, packDate(2026, 6, 16)},
      {"30.06.2026 14:30", true, packDate(2026, 7, 1)},
      {"1.1.2027", false, packDate(2026, 12, 31)},
      {"Quatsch", false, packDate(2026, 6, 14)},
  };
  for (const Case &c : cases) EXPECT_EQ(fristEdSteppedDeadline(c.text, c.up), formatPackedDate(c.stepped)) << c.text;
  EXPECT_EQ(fristEdNormalizedDeadline("30.06.2026 14:30"), formatPackedDate(packDate(2026, 6, 30)));
  EXPECT_TRUE(fristEdDeadlineAcceptable("  "));
  EXPECT_TRUE(fristEdDeadlineAcceptable("30.6.2026"));
  EXPECT_FALSE(fristEdDeadlineAcceptable("30.13.2026"));
}

// The page read the holding before another workstation changed it; the
// dialog opened afterwards shows the holding as it now stands, and a save
// that changes only the remark keeps the other workstation's copy id,
// deadline and document number.
TEST_F(FristEdTest, TheDialogShowsAndKeepsWhatAnotherWorkstationChangedBeforeItOpened) {
  auto readByPage = holding();
  DB = otherWorkstation();
  std::string g;
  ASSERT_TRUE(changeHolderQuantity(g, key, true, TOwnerRef{owAPerson, person}, 0, 0, 0, "", "Q-2", "", "", "", 0,
                                   guid));
  ASSERT_EQ(saveKeyPossession(*holding(), "B9", "1.9.2026", "neu"), fsSaved);
  DB = ws1.get();

  TFristEdFields shown;
  fristEdDialogRunner = [&](const TOwnerInfo &edited, const TFristEdFields &fields) {
    shown = fields;
    return saveKeyPossession(edited, fields.copyId, fields.deadline, "neu, geprüft") == fsSaved ? int(mrOk)
                                                                                                : int(mrCancel);
  };
  ASSERT_TRUE(editKeyPossession(readByPage.get()));
  EXPECT_EQ(shown.copyId, "B9");
  EXPECT_EQ(shown.deadline, isoDateTextToLocal("2026-09-01"));
  EXPECT_EQ(shown.remark, "neu");
  const auto after = holding();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->copyId, "B9");
  EXPECT_EQ(after->deadline, "2026-09-01");
  EXPECT_EQ(after->remark, "neu, geprüft");
  EXPECT_EQ(after->documentNumber, "Q-2");
  EXPECT_EQ(holdings()->count(), 1);
}

// The snapshot save of the dialog's booking fails, once or from then on (as
// on a full disk): the change waits in memory and a save writes it, the
// dialog's own at its end or a later one; the key stays locked until then
// and is free for every other workstation afterwards.
TEST_F(FristEdTest, AFailedSaveKeepsTheKeyLockedOnlyUntilASaveWritesIt) {
  // The dialog stays open after a booking that did not reach the file: the
  // person tries once more, then cancels.
  fristEdDialogRunner = [&](const TOwnerInfo &edited, const TFristEdFields &fields) {
    for (int attempt = 0; attempt < 2; ++attempt)
      if (saveKeyPossession(edited, fields.copyId, "1.9.2026", fields.remark) == fsSaved) return int(mrOk);
    return int(mrCancel);
  };
  for (const bool persist : {false, true}) {
    SCOPED_TRACE(persist ? "every save fails" : "one save fails");
    ASSERT_EQ(saveKeyPossession(*holding(), "A1", "30.06.2026", "alt"), fsSaved);
    TFsFaultPlan plan = everySnapshotSaveFails();
    plan.persist = persist;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    auto h = holding();
    const bool reported = editKeyPossession(h.get());
    const bool lockedMeanwhile = !otherCanLock();
    fsSetFaultPlan(previous);
    EXPECT_EQ(reported, !persist);
    EXPECT_EQ(plan.hits, persist ? 2 : 1);
    EXPECT_EQ(lockedMeanwhile, persist) << "locked while the change waits in memory";

    change([&] { DB->setValue(person, "Nr", persist ? "2" : "1"); });
    EXPECT_TRUE(otherCanLock());
    DB = otherWorkstation();
    EXPECT_EQ(holding()->deadline, "2026-09-01");
    DB = ws1.get();
  }
}

// A booking whose save did not reach the file is no saved change: the
// dialog stays open and says so once for each attempt (not again when it
// closes); it reports a change only after a booking that was written.
// Another workstation reads the deadline as the file holds it, and the
// change that waited in memory is written by a later save.
TEST_F(FristEdTest, ADialogWhoseBookingWasNotSavedStaysOpenAndSaysSoOnce) {
  const struct {
    const char *what;
    unsigned steps;
    bool persist;
    bool reported;
  } cases[] = {
      {"every write fails", fsStepWrite, true, false},
      {"every fsync fails", fsStepFsync, true, false},
      {"every rename fails", fsStepRename, true, false},
      {"the first write fails", fsStepWrite, false, true},
      {"the first rename fails", fsStepRename, false, true},
  };
  const std::string notSaved = "Die \u00c4nderungen wurden nicht gespeichert.";
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string deadline = "1.9.20" + std::to_string(30 + ++n);
    int attempts = 0;
    std::vector<TFristEdSaveResult> results;
    TFsFaultPlan plan;
    plan.steps = c.steps;
    plan.failAt = 1;
    plan.persist = c.persist;
    plan.err = EIO;
    TFsFaultPlan *previous = nullptr;
    // Presses OK until the dialog closes, at most twice, then cancels; the
    // files fail from the dialog's opening on.
    fristEdDialogRunner = [&](const TOwnerInfo &edited, const TFristEdFields &fields) {
      previous = fsSetFaultPlan(&plan);
      while (attempts < 2) {
        ++attempts;
        results.push_back(saveKeyPossession(edited, fields.copyId, deadline, fields.remark));
        if (results.back() == fsSaved) return int(mrOk);
      }
      return int(mrCancel);
    };
    hooks.entries.clear();
    auto h = holding();
    const bool reported = editKeyPossession(h.get());
    fsSetFaultPlan(previous);
    ASSERT_GE(plan.hits, 1);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front(), fsStayOpen) << "closed after a booking that did not reach the file";
    const auto messages = hooks.texts();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string &m) { return m.find(notSaved) != std::string::npos; }),
              c.persist ? 2 : 1)
        << "one message for each attempt that failed";

    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    std::string own;
    other.getValue(own, key, "own");
    const std::string iso = "20" + std::to_string(30 + n) + "-09-01";
    EXPECT_EQ(own.find(iso) != std::string::npos, c.reported) << own;
    if (c.persist) {
      // Nothing is lost: the change waits and the next save writes it.
      change([&] { DB->setValue(person, "Nr", std::to_string(n)); });
      EXPECT_FALSE(DB->hasUnsavedChanges());
      DB = otherWorkstation();
      EXPECT_EQ(holding()->deadline, iso);
      DB = ws1.get();
    }
    EXPECT_TRUE(otherCanLock()) << "the key was left locked";
  }
}

// A holding whose stored quantity reads as no number or as 0 (written by an
// older program or by hand) keeps its quantity text, its entry and its link
// to the person when only its deadline is changed.
TEST_F(FristEdTest, AnUnreadableQuantityIsKeptWhenTheDeadlineIsChanged) {
  const std::string kGuid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  for (const std::string quantity : {"", "0", "x"}) {
    SCOPED_TRACE("quantity '" + quantity + "'");
    change([&] {
      DB->setValue(key, "own", "E" + std::to_string(person) + "=" + quantity + "|2026-05-02|2026-06-30|alt|Q-1|A1||||" +
                                   kGuid);
      DB->link(key, person, 4, 5);
    });
    auto h = entryOf(key, kGuid);
    ASSERT_TRUE(h);
    EXPECT_EQ(saveKeyPossession(*h, "A1", "1.9.2026", "alt"), fsSaved);
    const auto after = entryOf(key, kGuid);
    ASSERT_TRUE(after) << "the holding is still there";
    EXPECT_EQ(after->quantity, quantity);
    EXPECT_EQ(after->deadline, "2026-09-01");
    TItemList linked;
    DB->getLinkedIds(key, 5, &linked);
    EXPECT_GE(linked.indexOf(person), 0) << "the person still holds the key";
  }
}
