// The listing, linking and anchoring helpers of the record pages, without
// windows.

#include <map>

#include "base/SLUnit.h"
#include "pages/ControlAnchors.h"
#include "pages/ListingGridFrameUnit.h"
#include "tests/pages/PagesTestSupport.h"

namespace {

// A control without a window: it keeps its bounds in plain fields, so the tests can read what a
// layout set and overwrite it.
struct TBox : TAnchorControl {
  int32_t l = 0, t = 0, w = 0, h = 0;
  TBox(int32_t l, int32_t t, int32_t w, int32_t h) : l(l), t(t), w(w), h(h) {}
  int32_t left() const override { return l; }
  int32_t top() const override { return t; }
  int32_t width() const override { return w; }
  int32_t height() const override { return h; }
  void setLeft(int32_t v) override { l = v; }
  void setTop(int32_t v) override { t = v; }
  void setWidth(int32_t v) override { w = v; }
  void setHeight(int32_t v) override { h = v; }
};

}  // namespace

TEST(ControlAnchorsTest, ChainsSharesAndCycles) {
  TControlAnchors anchors;
  // The percentages below are shares of the growth beyond this size, not of the whole window.
  setAnchorsBaseSize(anchors, 800, 600);
  TBox list(10, 10, 300, 200), panel(320, 10, 400, 100), tabs(320, 120, 400, 300);
  // Registered before its reference: the reference is placed first.
  TControlAnchor *t = addControlAnchor(anchors, &tabs);
  anchorBelow(t, &panel);
  anchorToRightOf(t, &list);
  t->widthPercent = 50;
  t->heightPercent = 100;
  TControlAnchor *p = addControlAnchor(anchors, &panel);
  anchorToRightOf(p, &list);
  p->heightPercent = 10;
  TControlAnchor *l = addControlAnchor(anchors, &list);
  l->widthPercent = 50;
  EXPECT_EQ(addControlAnchor(anchors, &list), l);  // one entry per control
  EXPECT_EQ(addControlAnchor(anchors, nullptr), nullptr);

  // Both directions grow by 100. The list gets 300 + 50 = 350, so its right edge moves from 310 to
  // 360 and the panel keeps its gap of 10 at 370. The panel's height becomes 100 + 10 = 110, its
  // bottom 120, and the tabs follow at 130.
  applyControlAnchors(anchors, 900, 700, false);
  EXPECT_EQ(list.w, 350);
  EXPECT_EQ(panel.l, 370);
  EXPECT_EQ(panel.h, 110);
  EXPECT_EQ(tabs.t, 130);
  EXPECT_EQ(tabs.l, 370);
  EXPECT_EQ(tabs.w, 450);
  EXPECT_EQ(tabs.h, 400);

  // Shrunk below the base size: the shares shrink too (truncated toward 0).
  applyControlAnchors(anchors, 795, 600, false);
  // Half of -5 is -2.5, cut to -2: 300 - 2 = 298. The result starts from the registered width of
  // 300, not from the 350 of the layout before, so repeated resizing does not add up.
  EXPECT_EQ(list.w, 298);
  // The base size unforced leaves moved controls alone; forced places them.
  list.w = 5;
  applyControlAnchors(anchors, 800, 600, false);
  EXPECT_EQ(list.w, 5);
  applyControlAnchors(anchors, 800, 600, true);
  EXPECT_EQ(list.w, 300);

  // Two controls anchored to each other are each placed once.
  TControlAnchors loop;
  setAnchorsBaseSize(loop, 100, 100);
  TBox a(0, 0, 10, 10), b(0, 20, 10, 10);
  // The gap of b to a is 20 - 10 = 10, and that of a to b is 0 - (20 + 10) = -30. The width of 120
  // differs from the base, as an unforced layout at the base size would do nothing.
  anchorBelow(addControlAnchor(loop, &b), &a);
  anchorBelow(addControlAnchor(loop, &a), &b);
  applyControlAnchors(loop, 120, 100, false);
  EXPECT_EQ(a.t, b.t + 10 + (-30));
}

class ListingTest : public PagesTest {};

TEST_F(ListingTest, CandidatesByKindsAndFilters) {
  const int64_t north = make(2, {{"n", "Nord"}}), wing = make(2, {{"n", "Nordflügel"}});
  DB->setParentId(wing, north);
  const int64_t anna = make(5, {{"n", "Anna"}, {"Abt", "Einkauf"}, {"Firm", "Acme"}, {"ext", "1"}});
  const int64_t bert = make(5, {{"n", "Bert"}, {"Abt", "einkauf"}});
  const int64_t cora = make(5, {{"n", "Cora"}, {"Abt", "Lager"}});
  const int64_t gone = make(5, {{"n", "Dora"}});
  // Anna is linked to the building itself, Bert to its part, so the building filter has to look
  // below the chosen record to find both.
  link(anna, 5, north, 2);
  link(bert, 5, wing, 2);
  DB->deactivateRecord(gone);
  DB->flushCacheAndSaveDB();
  auto ids = [&](const TListingFilterState &state, bool deleted = false, TRecordFilter f1 = nullptr) {
    // The temporary list lives until the end of this statement, long enough for its ids to be
    // copied out.
    return CoreDataTest::ids(listingCandidates(5, 0, deleted, state, f1, nullptr).get());
  };
  TListingFilterState none;
  EXPECT_EQ(ids(none), (std::vector<int64_t>{anna, bert, cora}));
  EXPECT_EQ(ids(none, true), (std::vector<int64_t>{anna, bert, cora, gone}));
  TListingFilterState house;
  house.houseVisible = true;
  house.houseId = north;  // its part counts too
  EXPECT_EQ(ids(house), (std::vector<int64_t>{anna, bert}));
  house.houseVisible = false;  // a hidden row filters nothing
  EXPECT_EQ(ids(house).size(), 3u);

  struct Case {
    const char *dept;
    int32_t externIndex;
    std::vector<int64_t> expected;
  };
  // Departments match whatever their case, so EINKAUF finds Einkauf and einkauf; the empty text
  // and "Alle Abteilungen" let all three through. Extern index 1 keeps those with ext set, 2 those
  // without, while -1 and 0 filter nothing.
  for (const Case &c : std::vector<Case>{{"EINKAUF", -1, {anna, bert}},
                                         {"", -1, {anna, bert, cora}},
                                         {"Alle Abteilungen", -1, {anna, bert, cora}},
                                         {"", 1, {anna}},
                                         {"", 2, {bert, cora}},
                                         {"", 0, {anna, bert, cora}}}) {
    TListingFilterState state;
    state.deptVisible = true;
    state.deptText = c.dept;
    state.externVisible = true;
    state.externIndex = c.externIndex;
    EXPECT_EQ(ids(state), c.expected) << c.dept << " " << c.externIndex;
  }
  EXPECT_EQ(ids(none, false, [&](int64_t id) { return id != bert; }), (std::vector<int64_t>{anna, cora}));
  // Two kinds: the second's ids follow the first's.
  const int64_t key = make(4, {{"n", "K"}}), bunch = make(14, {{"n", "B"}});
  EXPECT_EQ(CoreDataTest::ids(listingCandidates(4, 14, false, none, nullptr, nullptr).get()),
            (std::vector<int64_t>{key, bunch}));
}

// A fill started while another one yields: only the newest reaches the list.
class TReentrantHooks : public TRecordingUiHooks {
 public:
  std::function<void()> once;
  void processMessages() override {
    ++processMessagesCalls;
    // The exchange empties the member before the call, so a yield inside the nested fill does not
    // start another one.
    if (auto f = std::exchange(once, nullptr)) f();
  }
};

TEST_F(ListingTest, OnlyTheNewestFillLands) {
  for (int i = 0; i < 200; ++i) make(5, {{"n", "Person " + std::to_string(i)}});
  const int64_t zora = make(5, {{"n", "Zora"}});
  TReentrantHooks reentrant;
  // The hooks objects are locals of this test, so the previous hooks must be set again before they
  // go out of scope.
  TUiHooks *before = setUiHooks(&reentrant);
  TTestListing listing;
  listing.setKinds(5, 0);
  // The nested fill runs to its end inside the outer one's yield. The outer one then finds itself
  // overtaken and returns false without touching the list, hence one fill and Zora alone.
  reentrant.once = [&] {
    listing.search = "Zora";
    EXPECT_TRUE(listing.fillList());
  };
  EXPECT_FALSE(listing.fillList());  // overtaken at its first yield
  EXPECT_EQ(listing.fills, 1);
  EXPECT_EQ(listing.shown, (std::vector<int64_t>{zora}));

  // Inside the list builder's yields (every 64 records) as well: the second
  // yield of a fill is the builder's first.
  struct TLater : TRecordingUiHooks {
    std::function<void()> atSecond;
    int n = 0;
    void processMessages() override {
      if (++n == 2 && atSecond) atSecond();
    }
  } later;
  setUiHooks(&later);
  listing.search.clear();
  // Raising the counter is enough to make the running fill stale; no second fill has to run.
  later.atSecond = [&] { ++listing.refillCounter; };
  EXPECT_FALSE(listing.fillList());
  EXPECT_EQ(listing.shown, (std::vector<int64_t>{zora}));  // the older result stays
  setUiHooks(before);

  // While this process holds the data-folder lock, a fill never yields.
  int32_t token = 0;
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  // The fills before have raised this count, so it starts again from 0 for the fill under the
  // lock.
  reentrant.processMessagesCalls = 0;
  setUiHooks(&reentrant);
  EXPECT_TRUE(listing.fillList());
  EXPECT_EQ(reentrant.processMessagesCalls, 0);
  setUiHooks(before);
  DB->unlockDatabaseFile(token);
}

TEST_F(ListingTest, GridBuildingRowAllFiltersNothing) {
  const int64_t north = make(2, {{"n", "Nord"}}), south = make(2, {{"n", "Süd"}});
  const int64_t k1 = make(4, {{"n", "K1"}}), k2 = make(4, {{"n", "K2"}}), k3 = make(4, {{"n", "K3"}});
  // The grid keeps items by their own first building.
  link(k1, 4, north, 2);
  link(k2, 4, south, 2);
  DB->flushCacheAndSaveDB();
  struct Case {
    bool visible;
    int64_t house;
    std::vector<int64_t> expected;
  };
  // House 0 means all buildings and keeps k3, which has none; kNoBuildingId keeps just the items
  // without a building. A hidden row filters nothing, even with a house chosen.
  for (const Case &c : std::vector<Case>{{true, 0, {k1, k2, k3}},
                                         {false, north, {k1, k2, k3}},
                                         {true, north, {k1}},
                                         {true, kNoBuildingId, {k3}}}) {
    // The filter removes items from the list it is given, so each case starts with a full one.
    TItemList list;
    for (int64_t id : {k1, k2, k3}) list.add(id);
    filterByFirstBuilding(list, c.visible, c.house);
    EXPECT_EQ(CoreDataTest::ids(&list), c.expected) << c.house;
  }
}

class LinkingTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
  }
};

TEST_F(LinkingTest, MotherAndDaughtersYesAndNo) {
  const int64_t mother = make(4, {{"n", "Mutter"}});
  const int64_t d1 = make(4, {{"n", "Tochter 1"}}), d2 = make(4, {{"n", "Tochter 2"}});
  DB->setParentId(d1, mother);
  DB->setParentId(d2, mother);
  const int64_t door1 = make(3, {{"n", "Tür 1"}}), door2 = make(3, {{"n", "Tür 2"}});
  DB->flushCacheAndSaveDB();
  // Both passes work on the same records, and No has to come first: it leaves door 1 linked to d1
  // alone, and the Yes pass then unticks that door and ticks door 2.
  for (int answer : {mrNo, mrYes}) {
    TTestLinking frame;
    frame.linkClass = 3;
    frame.setOwnerRecord(d1, 0);
    frame.beginEditLinks(0);
    frame.tick(door1, answer == mrNo);
    frame.tick(door2, answer == mrYes);
    // The answer must be queued before prepareLinkTargets asks its question. The question comes
    // before the lock is taken, so the data folder is not held while a person decides.
    hooks.answers.push_back(answer);
    frame.prepareLinkTargets(d1);
    // The recorded questions add up over the passes: one after No, two after Yes, so one was asked
    // in each.
    EXPECT_EQ(hooks.texts("question").size(), answer == mrYes ? 2u : 1u);
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    EXPECT_TRUE(frame.saveLinks(d1, 4));
    DB->unlockDatabaseFile(token);
    TItemList of1, ofMother, of2;
    DB->getLinkedIds(d1, 3, &of1);
    DB->getLinkedIds(mother, 3, &ofMother);
    DB->getLinkedIds(d2, 3, &of2);
    if (answer == mrNo) {
      EXPECT_EQ(ids(&of1), (std::vector<int64_t>{door1}));
      EXPECT_EQ(of2.count(), 0);
      EXPECT_EQ(ofMother.count(), 0);
    } else {
      // The same list everywhere: d1 loses door 1, which the list no longer holds.
      EXPECT_EQ(ids(&of1), (std::vector<int64_t>{door2}));
      EXPECT_EQ(ids(&ofMother), (std::vector<int64_t>{door2}));
      EXPECT_EQ(ids(&of2), (std::vector<int64_t>{door2}));
    }
  }
}

TEST_F(LinkingTest, RefusedDaughterFailsTheSaveAndTheRestIsWritten) {
  const int64_t mother = make(4, {{"n", "Mutter"}});
  const int64_t d1 = make(4, {{"n", "Tochter 1"}}), d2 = make(4, {{"n", "Tochter 2"}});
  DB->setParentId(d1, mother);
  DB->setParentId(d2, mother);
  const int64_t door = make(3, {{"n", "Tür"}});
  DB->flushCacheAndSaveDB();
  // Locked before the save, d2 refuses its link while the mother and d1 still get theirs.
  lockElsewhere({d2});
  TTestLinking frame;
  frame.linkClass = 3;
  frame.setOwnerRecord(d1, 0);
  frame.beginEditLinks(door);  // the extra id comes ticked
  hooks.answers.push_back(mrYes);
  frame.prepareLinkTargets(d1);
  int32_t token = 0;
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  EXPECT_FALSE(frame.saveLinks(d1, 4));
  EXPECT_TRUE(hooks.texts("message").empty());  // nothing shown under the lock
  DB->unlockDatabaseFile(token);
  // The save has kept the refusal for this call. It comes after the unlock, since a message left
  // open would otherwise keep the data folder locked.
  frame.reportRefusals();
  EXPECT_TRUE(hooks.saw("Bert"));
  EXPECT_TRUE(DB->isLinked(mother, 3, door));
  EXPECT_TRUE(DB->isLinked(d1, 3, door));
  EXPECT_FALSE(DB->isLinked(d2, 3, door));
}

TEST_F(LinkingTest, OneWayUntouchedBulletAndLockNumbers) {
  const int64_t group = make(7, {{"n", "G"}}), sub = make(7, {{"n", "Unter"}});
  const int64_t cyl1 = make(6, {{"n", "Z1"}, {"k603", "A 12"}}), cyl2 = make(6, {{"n", "Z2"}, {"k603", "abc"}});
  TTestLinking subs;
  subs.linkClass = 7;
  // One way writes the link from the group to the sub only; the reverse direction stays unlinked.
  subs.oneWay = true;
  subs.setOwnerRecord(group, 0);
  // Without the check list nothing is written.
  EXPECT_TRUE(subs.saveLinks(group, 7));
  // An owner id of 0 fails the save even though there is nothing to write.
  EXPECT_FALSE(subs.saveLinks(0, 7));
  subs.beginEditLinks(0);
  subs.tick(sub, true);
  EXPECT_TRUE(subs.saveLinks(group, 7));
  EXPECT_TRUE(DB->isLinked(group, 7, sub));
  EXPECT_FALSE(DB->isLinked(sub, 7, group));
  // Reads the saved links again and sets the caption: the bullet shows that there are some, and
  // goes with its blank once the last is removed.
  subs.showLinks();
  EXPECT_EQ(subs.linkedIds(), (std::vector<int64_t>{sub}));
  EXPECT_EQ(subs.caption, "Türen \xE2\x80\xA2");
  subs.beginEditLinks(0);
  subs.tick(sub, false);
  EXPECT_TRUE(subs.saveLinks(group, 7));
  subs.showLinks();
  EXPECT_EQ(subs.caption, "Türen");

  // A caption that is nothing but the bullet is kept rather than emptied, and one that already
  // ends in it gets no second.
  EXPECT_EQ(captionWithBullet("\xE2\x80\xA2", false), "\xE2\x80\xA2");
  EXPECT_EQ(captionWithBullet("Türen \xE2\x80\xA2", true), "Türen \xE2\x80\xA2");

  TListEntries entries{{"Z1", cyl1, false}, {"Z2", cyl2, false}};
  // Blanks at both ends and the carriage return are dropped, the inner blank counts, so the first
  // line matches "A 12". ABC does not match abc: unlike the departments, lock numbers are compared
  // with their case. The result is the number of entries ticked.
  EXPECT_EQ(tickByLockNumbers(entries, "  A 12 \r\nABC\n"), 1);
  EXPECT_TRUE(entries[0].checked);
  EXPECT_FALSE(entries[1].checked);
}
