/*
 * Checks what the main window's functions decide: whether a command may run, which page comes to
 * the front, how view settings, titles and button widths are worked out, and which notices appear.
 * The functions act on tabs, pages, window and hooks, whose fields the tests read back, while DB,
 * userAuth and a set of globals supply the state they decide on. A typical test sets one
 * condition, calls the function, and lifts the condition before the next step, so that a refusal
 * can be put down to one cause. Saved view settings are read through a second TMiniDB on the same
 * folder to show that they reached it.
 */
#include "shell/UnitVT100Win.h"

#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/LogFilesUnit.h"
#include "tests/shell/ShellTestSupport.h"

class UnitVT100WinTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The ids are those the functions under test ask for, and the expected texts below are taken
    // from the German column.
    addBlocks({
        {"// ID=11", "DE=Der Name ist zu lang: %1", "EN=The name is too long: %1"},
        {"// ID=95", "DE=Unerlaubtes Zeichen: %1", "EN=Character not allowed: %1"},
        {"// ID=183", "DE=BESCHÄFTIGT", "EN=BUSY"},
        {"// ID=184", "DE=Zeile zwei", "EN=line two"},
        {"// ID=203", "DE=SPERRE", "EN=LOCK"},
        {"// ID=91", "DE=DATENBANK GEÄNDERT", "EN=DATABASE CHANGED"},
    });
  }
};

// ---- guards ----------------------------------------------------------------------------------------

TEST_F(UnitVT100WinTest, ReadyForCommandRefusesEachWay) {
  EXPECT_TRUE(checkReadyForCommand());
  EXPECT_TRUE(hooks.entries.empty());

  // Inside a nested message loop: refused without a word.
  messageLoopDepth = 1;
  EXPECT_FALSE(checkReadyForCommand());
  messageLoopDepth = 0;
  EXPECT_TRUE(hooks.entries.empty());

  // Busy: the data-folder lock is held.
  int32_t token = 0;
  // The lock is taken by this very database object, so a program's own write under way also counts
  // as busy.
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  EXPECT_FALSE(checkReadyForCommand());
  DB->unlockDatabaseFile(token);
  ASSERT_EQ(hooks.texts().size(), 1u);
  // The notice joins phrases 183, 184 and 203 with carriage returns; the last one names the lock
  // as the reason.
  EXPECT_EQ(hooks.texts()[0], "BESCHÄFTIGT\rZeile zwei\rSPERRE");

  // Logged in, but no database: the core's notice, no page switch.
  hooks.entries.clear();
  TMiniDB *store = DB;
  TMiniDB empty;
  // DB is a global pointer, so it must lead back to the real database before the local object
  // ends, and before the fixture uses it again.
  DB = &empty;
  EXPECT_FALSE(checkReadyForCommand());
  DB = store;
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(152)});
  EXPECT_TRUE(tabs.shown.empty());

  // Nobody logged in: the Login tab comes to the front, hidden tabs stay hidden.
  hooks.entries.clear();
  loggedIn = false;
  // Starts from another tab, so the check that Login is active proves a switch took place.
  tabs.active = tabKeys;
  EXPECT_FALSE(checkReadyForCommand());
  EXPECT_EQ(tabs.active, tabLogin);
  EXPECT_EQ(tabs.shown, (std::vector<std::pair<int32_t, bool>>{{tabLogin, false}}));
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(30)});
}

TEST_F(UnitVT100WinTest, JournalLinesWaitingWhileWritingIsOffBlockNoCommand) {
  // Writing switched off (a read-only copy, demo data): its lines wait for
  // good and are no write under way; switched on, waiting lines are one.
  TLogFilesList *files = actionJournal().files();
  ASSERT_NE(files, nullptr);
  struct Case {
    bool writing;
    uint8_t busy;
  } cases[] = {{false, 0}, {true, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.writing);
    files->setWriteEnabled(c.writing);
    // Deferring keeps the added line waiting in memory, which is the state the busy flag 4 reports
    // on. With writing off the flag stays 0 and commands run; with writing on it is 4 and they are
    // refused.
    files->beginDefer();
    ASSERT_TRUE(files->addLine("2026", "a=Test", false));
    EXPECT_EQ(getBusyFlags() & 4, c.busy);
    EXPECT_EQ(checkReadyForCommand(), c.busy == 0);
    // Drops the waiting line and takes back the deferral by hand, so the second case does not
    // start with leftovers of the first.
    files->closeAll();
    files->deferCount = 0;
  }
  files->setWriteEnabled(true);
}

TEST_F(UnitVT100WinTest, PageInEditModeIsTheActiveOneOrTheLastInTheCheckingOrder) {
  EXPECT_EQ(findPageInEditMode(), -1);
  EXPECT_FALSE(warnIfInputActive());
  pages->doors.state = 1;
  pages->persons.state = 2;
  // Doors and persons are both being edited. The active page wins if it is one of them; with
  // cabinets active the answer is persons, which comes after doors in the checking order.
  for (auto [active, expected] : {std::pair{tabPersons, tabPersons}, {tabCabinets, tabPersons}, {tabDoors, tabDoors}}) {
    tabs.active = active;
    EXPECT_EQ(findPageInEditMode(), expected) << active;
  }
  pages->keys.editing = true;  // the keys page reports through its own flag
  tabs.active = tabKeys;
  EXPECT_EQ(findPageInEditMode(), tabKeys);

  // The warning brings the page to the front, even a hidden one.
  tabs.active = tabGroups;
  tabs.visible[tabPersons] = false;
  // Keys is still being edited here as well, yet persons is brought forward, so persons comes
  // after keys in the order too.
  EXPECT_TRUE(warnIfInputActive());
  EXPECT_EQ(tabs.active, tabPersons);
  EXPECT_TRUE(tabs.visible[tabPersons]);
  EXPECT_EQ(hooks.entries.back().kind, TMsgKind::Warning);

  // Cancelling a single page must leave the others alone, which the count of 0 for persons shows.
  // kAllPages then reaches persons and also keys, which keeps its own editing flag.
  cancelEditOnPages(tabDoors);
  EXPECT_EQ(pages->doors.cancels, 1);
  EXPECT_EQ(pages->persons.cancels, 0);
  cancelEditOnPages(kAllPages);
  EXPECT_EQ(findPageInEditMode(), -1);
  EXPECT_EQ(pages->persons.cancels, 1);
  EXPECT_EQ(pages->keys.cancels, 1);
}

TEST_F(UnitVT100WinTest, NameTextsAreCheckedForLengthFirstThenForSeparators) {
  // The limit is 100 bytes, not characters: "ä" takes two bytes in UTF-8, so 50 of them just fit
  // and 51 make 102. The case of 100 letters plus a bar breaks both rules and must report the
  // length, which fixes the order of the checks. An empty name passes.
  struct Case {
    std::string text;
    const char *refusal;  // nullptr: accepted
  } cases[] = {
      {std::string(100, 'a'), nullptr},
      {std::string(101, 'a'), "Der Name ist zu lang: Name"},
      {std::string(99, 'a') + "|", "Unerlaubtes Zeichen: Name"},
      {std::string(100, 'a') + "|", "Der Name ist zu lang: Name"},
      {[] { std::string s; for (int i = 0; i < 50; ++i) s += "ä"; return s; }(), nullptr},  // 100 bytes
      {[] { std::string s; for (int i = 0; i < 51; ++i) s += "ä"; return s; }(), "Der Name ist zu lang: Name"},
      {"Haus; Nord", "Unerlaubtes Zeichen: Name"},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    hooks.entries.clear();
    EXPECT_EQ(checkNameText(c.text, "Name"), c.refusal == nullptr) << c.text;
    if (c.refusal) {
      ASSERT_EQ(hooks.texts().size(), 1u);
      EXPECT_EQ(hooks.texts()[0], c.refusal);
      EXPECT_EQ(hooks.entries[0].kind, TMsgKind::Warning);
    } else {
      EXPECT_TRUE(hooks.entries.empty());
    }
  }
}

TEST_F(UnitVT100WinTest, SandboxCheckRefusesEveryModeThatMustNotWrite) {
  EXPECT_TRUE(checkNotSandbox());
  timeTravelActive = true;  // even though the database itself could be saved
  EXPECT_FALSE(checkNotSandbox());
  timeTravelActive = false;
  sandboxActive = true;
  EXPECT_FALSE(checkNotSandbox());
  sandboxActive = false;
  DB->saveState = 4;
  EXPECT_FALSE(checkNotSandbox());
  DB->saveState = 0;
  // Expects the same notice three times, one for each refused mode; the first call, which passed,
  // added none.
  EXPECT_EQ(hooks.texts(), std::vector<std::string>(3, UnitVT100::phraseText(75)));
}

// The time-travel view writes no journal: the lines it would write (its
// login) keep nothing busy, and a change is refused by saying what the
// window shows, a past moment for reading only.
TEST_F(UnitVT100WinTest, TimeTravelViewIsReadOnlyNotBusy) {
  addBlocks({{"// ID=341", "DE=Nur zum Lesen", "EN=For reading only"}});
  setJournalFolder(dataFolder);
  actionJournal().files()->setWriteEnabled(false);
  timeTravelActive = true;
  DB->saveState = 4;
  // With writing switched off this line stays waiting, which is what could make the window look
  // busy.
  journalLogLogin(1, 1, "Anna");
  EXPECT_EQ(getBusyFlags(), 0);
  EXPECT_TRUE(checkReadyForCommand());
  EXPECT_TRUE(userAuth->isForbidden(rightChangeKeys));
  // A single notice also shows that checkReadyForCommand added none of its own.
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"Nur zum Lesen"});
  timeTravelActive = false;
  DB->saveState = 0;
  // The waiting login line must be dropped before writing is switched on, since from then on it
  // would count as a write under way.
  actionJournal().files()->closeAll();
  actionJournal().files()->setWriteEnabled(true);
  setJournalFolder("");
}

TEST_F(UnitVT100WinTest, WriteAccessAndForeignLocks) {
  int32_t token = 0;
  // On success the caller holds the data-folder lock and has to give it back with the token
  // received here.
  ASSERT_TRUE(acquireWriteAccess(token));
  EXPECT_TRUE(DB->hasWriteLock());
  DB->unlockDatabaseFile(token);
  EXPECT_TRUE(checkNoForeignRecordLock());

  // Without a database: the core's notice.
  TMiniDB *store = DB;
  TMiniDB empty;
  DB = &empty;
  EXPECT_FALSE(acquireWriteAccess(token));
  DB = store;
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(152)});
}

TEST_F(UnitVT100WinTest, RecordCountCountsTombstonesAndRefreshesOnChange) {
  const int64_t a = make(2, {{"n", "Haus A"}});
  const int32_t count = recordLineCount();
  EXPECT_TRUE(verifyRecordCountUnchanged(count));
  DB->deleteRecord(a);  // a tombstone: still a line
  EXPECT_EQ(recordLineCount(), count);
  EXPECT_TRUE(verifyRecordCountUnchanged(count));

  // A refresh remembers the record count it was made at; the later calls compare against that
  // number.
  refreshAllPages(false);
  EXPECT_EQ(lastRefreshRecordCount(), count);
  // Earlier calls may already have refreshed the page, so the test compares with this value
  // instead of a fixed number.
  const int32_t refreshes = pages->buildings.refreshes;
  refreshIfCountChanged();
  EXPECT_EQ(pages->buildings.refreshes, refreshes);
  // A new record saved from elsewhere raises the count in the file, while this program still works
  // with the old one.
  changeFromOtherWorkstation([](TMiniDB &other) {
    other.beginUpdate();
    other.newNamedRecord(2, "Haus B", "");
    other.endUpdate();
  });
  // The check does more than answer: on a difference it tells the user and refreshes the pages, so
  // the caller must not go on with what it read before.
  EXPECT_FALSE(verifyRecordCountUnchanged(count));
  EXPECT_EQ(pages->buildings.refreshes, refreshes + 1);
  EXPECT_TRUE(hooks.saw("DATENBANK GEÄNDERT"));
  reloadDBAndRefreshIfChanged();  // already refreshed at the new count
  EXPECT_EQ(pages->buildings.refreshes, refreshes + 1);
  // The refresh must leave no wait panel behind and the tabs usable again.
  EXPECT_EQ(window.panels, 0);
  EXPECT_TRUE(tabs.enabled);
}

// ---- navigation ------------------------------------------------------------------------------------

TEST_F(UnitVT100WinTest, RecordListMakesEachCurrentAndShowsTheLastPage) {
  const int64_t building = make(2, {{"n", "Haus"}});
  const int64_t person = make(5, {{"n", "Maier"}});
  // The entries 0 and x are skipped. Both real records become current on their pages, but
  // tabs.shown holds a single entry, so the window does not flicker through the pages in between.
  gotoRecordList(std::to_string(building) + ";0;x;" + std::to_string(person));
  EXPECT_EQ(pages->buildings.current, building);
  EXPECT_EQ(pages->persons.current, person);
  EXPECT_EQ(tabs.shown, (std::vector<std::pair<int32_t, bool>>{{tabPersons, true}}));
  EXPECT_EQ(currentRecordIdOfActivePage(), person);
  EXPECT_EQ(currentRecordIdOfClass(2), building);
}

// A jump by id to a record the user may not see is refused and said, from
// every place that jumps; the records of an earlier session are left out
// quietly.
TEST_F(UnitVT100WinTest, JumpToAHiddenRecordIsRefused) {
  const int64_t seen = make(2, {{"n", "Haus A"}}), hidden = make(2, {{"n", "Haus B"}});
  const int64_t door = make(3, {{"n", "Tür B1"}});
  const int64_t key = make(4, {{"n", "Schlüssel B"}});
  // The door belongs to the restricted building and the key to that door, so restricting the one
  // building has to hide all three records.
  link(door, 3, hidden, 2);
  link(key, 4, door, 3);
  DB->flushCacheAndSaveDB();
  userAuth->restrictedBuildings->add(hidden);
  struct TCase {
    const char *what;
    int64_t id;
  };
  for (const TCase &c : {TCase{"building", hidden}, TCase{"door", door}, TCase{"key", key}}) {
    hooks.entries.clear();
    EXPECT_FALSE(gotoRecord(c.id, true)) << c.what;
    EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(145)}) << c.what;
  }
  // The refusal has to come before a page takes over the record, otherwise the hidden data would
  // be current despite the notice.
  EXPECT_EQ(pages->buildings.current, 0);
  EXPECT_EQ(pages->doors.current, 0);
  EXPECT_EQ(pages->keys.current, 0);
  hooks.entries.clear();
  // The jump to a holder's row goes through the same check and reports the refusal with 0.
  EXPECT_EQ(gotoKeyAndHolderRow(key, 0, "", 0), 0);
  EXPECT_EQ(hooks.texts().size(), 1u);

  hooks.entries.clear();
  // In a list the hidden record is passed over without a notice, and the visible one after it is
  // still opened.
  gotoRecordList(std::to_string(hidden) + ";" + std::to_string(seen));
  EXPECT_EQ(pages->buildings.current, seen);
  EXPECT_TRUE(hooks.entries.empty());
  EXPECT_TRUE(gotoRecord(seen, true));
}

TEST_F(UnitVT100WinTest, JumpToABuildingLeavesAnOpenEditorAlone) {
  const int64_t a = make(2, {{"n", "A"}}), b = make(2, {{"n", "B"}});
  pages->buildings.current = a;
  pages->buildings.state = 1;
  // State 1 means an input is open. The page comes to the front, but a stays current and the
  // result is false, so the input is not lost to the jump.
  EXPECT_FALSE(gotoRecord(b, true));
  EXPECT_EQ(tabs.active, tabBuildings);
  EXPECT_EQ(pages->buildings.current, a);
  EXPECT_FALSE(gotoRecord(0, true));
  EXPECT_FALSE(gotoRecord(make(12), true));  // no page shows settings
  const int64_t key = make(4, {{"n", "S1"}});
  EXPECT_TRUE(gotoRecord(key, false));
  EXPECT_EQ(pages->keys.current, key);
  // The mapping cannot be turned round: class 14 leads to the keys page, but the class of that
  // page is 4.
  EXPECT_EQ(pageOfRecordClass(14), tabKeys);
  EXPECT_EQ(recordClassOfPage(tabKeys), 4);
  EXPECT_EQ(frameOfRecordClass(7), &pages->groups);
  EXPECT_EQ(frameOfRecordClass(12), nullptr);
  tabs.active = tabGroups;
  EXPECT_EQ(activeFrameMother(), &pages->groups);
  tabs.active = tabKeys;
  EXPECT_EQ(activeFrameMother(), nullptr);  // the keys page is not on the common base
}

TEST_F(UnitVT100WinTest, TabVisibilityText) {
  viewTabText.clear();
  // The text has one character per tab position. One that is too short is filled up with 0 as far
  // as the position asked for, so deadlines, at position 3, turns an empty text into "000".
  EXPECT_EQ(tabVisibilityFlag(tabDeadlines, 0), 0);
  EXPECT_EQ(viewTabText, "000");
  // Asking with -1 fills the text up as well: cylinders stands at position 5.
  EXPECT_EQ(tabVisibilityFlag(tabCylinders, -1), 0);
  EXPECT_EQ(viewTabText, "00000");
  EXPECT_EQ(tabVisibilityFlag(tabKeys, 1), -1);  // always shown: no position
  EXPECT_EQ(tabVisibilityFlag(tabCabinets, 1), 1);
  EXPECT_EQ(viewTabText, "000001");
  // Carries the text over to the tabs. Cabinets has the single 1, at position 6, and keys has no
  // position, so it stays visible whatever the text says.
  applyTabVisibility();
  EXPECT_FALSE(tabs.visible[tabBuildings]);
  EXPECT_TRUE(tabs.visible[tabCabinets]);
  EXPECT_TRUE(tabs.visible[tabKeys]);
}

TEST_F(UnitVT100WinTest, HidingTheActiveTabGoesBackFirst) {
  tabs.active = tabKeys;
  // Showing cylinders stores keys as the previous tab, and that is where hiding it has to lead.
  showPage(tabCylinders, false);
  ASSERT_EQ(tabs.previous, tabKeys);
  toggleTabVisibility(tabCylinders, false);
  EXPECT_EQ(tabs.active, tabKeys);
  EXPECT_FALSE(tabs.visible[tabCylinders]);
  // The same call on a hidden tab shows it and also brings it to the front.
  toggleTabVisibility(tabCylinders, false);
  EXPECT_TRUE(tabs.visible[tabCylinders]);
  EXPECT_EQ(tabs.active, tabCylinders);
  // The previous tab is keys again, and with that one to be avoided there is nowhere to go back
  // to.
  EXPECT_FALSE(showPreviousPage(tabKeys));  // the tab to avoid
}

TEST_F(UnitVT100WinTest, ViewSettingsAreStoredForTheUserAndReadBackElsewhere) {
  EXPECT_EQ(buildViewSortText(), "");
  naturalSortFlags[4] = 1;
  sortModes[4] = 2;
  sortModes[5] = 1;
  // Each entry is the index, then the natural sort flag, then the sort mode, ended by a tab: flag
  // 1 and mode 2 give "4=12", flag 0 and mode 1 give "5=01". Indexes with both at 0 are left out,
  // hence the empty text at the start.
  EXPECT_EQ(buildViewSortText(), "4=12\t5=01\t");
  saveSortSettings();
  tabs.visible[tabDoors] = false;
  tabs.visible[tabHistory] = false;
  saveTabVisibility();
  // Doors and history are hidden, which puts the zeros at positions 2 and 4.
  EXPECT_EQ(viewTabText, "101011");

  TMiniDB second;
  ASSERT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
  std::string sort, tab;
  second.getIniValue(sort, currentUserId, "ViewSort");
  second.getIniValue(tab, currentUserId, "ViewTab");
  EXPECT_EQ(sort, "4=12\t5=01\t");
  EXPECT_EQ(tab, "101011");
  // Cleared first, so the values checked below can have come from nowhere but the stored text.
  naturalSortFlags.fill(0);
  sortModes.fill(0);
  loadViewSortSettings();
  EXPECT_EQ(sortModes[4], 2);
  EXPECT_EQ(naturalSortFlags[4], 1);
  EXPECT_EQ(sortModes[5], 1);
}

TEST_F(UnitVT100WinTest, WithoutAUserTheViewSettingsLiveInTheSettingsRecord) {
  // The login before the first user exists has user 0.
  const int64_t user = currentUserId;
  // The read-back further down uses record 0 in the same way, so both settings must be found there
  // without a user's record.
  currentUserId = 0;
  naturalSortFlags[4] = 1;
  saveSortSettings();
  naturalSortFlags.fill(0);
  tabs.visible[tabDoors] = false;
  saveTabVisibility();
  TMiniDB second;
  ASSERT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
  std::string sort, tab;
  second.getIniValue(sort, 0, "ViewSort");
  EXPECT_EQ(sort, "4=10\t");
  second.getIniValue(tab, 0, "ViewTab");
  EXPECT_EQ(tab, "101111");
  loadViewSortSettings();
  EXPECT_EQ(naturalSortFlags[4], 1);
  // Other code goes by the logged-in user, so the id is put back once the checks are done.
  currentUserId = user;
}

// ---- title, wait panel, terms and button row --------------------------------------------------------

TEST_F(UnitVT100WinTest, CaptionAndTitle) {
  EXPECT_EQ(buildMainCaption(""), getVT100WinPhraseText(8) + "  -  Anna");
  timeTravelActive = true;
  timeTravelMoment = encodeDateTime(2024, 3, 5, 10, 30, 0, 0);
  // A text passed in takes the place of the time-travel moment; with an empty one the caption
  // contains phrase 108 and a blank before the moment. The user's name stays last in both cases.
  EXPECT_EQ(buildMainCaption("Import"), getVT100WinPhraseText(8) + "  -  Import  -  Anna");
  EXPECT_NE(buildMainCaption("").find(UnitVT100::phraseText(108) + " "), std::string::npos);
  setApplicationTitle("");
  EXPECT_EQ(window.title, "Vaultra  -  " + UnitVT100::phraseText(107));
  timeTravelActive = false;
  // The title is not updated by the flag alone, so it has to be set again after time travel ends.
  setApplicationTitle("");
  EXPECT_EQ(window.title, "Vaultra");
}

TEST_F(UnitVT100WinTest, OneMainWaitPanelAtATime) {
  // The second call takes over the panel of the first instead of opening another, so the later
  // text is the one on show.
  showPleaseWait();
  showExportingWait();
  EXPECT_EQ(window.panels, 1);
  EXPECT_EQ(window.lastPanelText, UnitVT100::phraseText(154));
  EXPECT_FALSE(tabs.enabled);
  EXPECT_TRUE(mainWaitPanelShown());
  // One call is enough after two shows, because the panel is not counted; it also enables the tabs
  // again.
  hideMainWaitPanel();
  EXPECT_EQ(window.panels, 0);
  EXPECT_TRUE(tabs.enabled);
  EXPECT_FALSE(mainWaitPanelShown());
}

TEST_F(UnitVT100WinTest, HolderTermsReachTheCoreAndThePages) {
  // An empty term means leave as it is. The new persons term has to arrive in the setting, the
  // core's text, the owner type, the tab caption and the page, because each of them holds its own
  // copy.
  setHolderTerms("Mieter", "");
  EXPECT_EQ(personsTermSetting, "Mieter");
  EXPECT_EQ(personsTerm.text, "Mieter");
  EXPECT_EQ(ownerTypeTexts[owAPerson], "Mieter");
  EXPECT_EQ(tabs.captions[tabPersons], "Mieter");
  EXPECT_EQ(pages->persons.termsApplied, 1);
  // Kept so the last check can show that the department term was not "Kennung" already, in which
  // case the call would prove nothing.
  const std::string department = departmentTermSetting;
  setHolderTerms("", "Kennung");
  EXPECT_EQ(personsTermSetting, "Mieter");
  EXPECT_EQ(departmentTermSetting, "Kennung");
  EXPECT_NE(department, "Kennung");
}

TEST(ButtonRowTest, RobustWidthIgnoresOutliers) {
  // The fence is the upper quartile plus one and a half times the distance between the quartiles:
  // 87.5 + 1.5 * 6.5 = 97.25. 300 lies beyond it, so the widest remaining value, 90, is the
  // result. No widths give 0.
  struct Case {
    std::vector<int32_t> widths;
    int32_t expected;
  } cases[] = {
      {{}, 0},
      {{70}, 70},
      {{80, 82, 85, 90, 300}, 90},  // Q1 81, Q3 87.5, fence 97
      {{300, 90, 85, 82, 80}, 90},  // order does not matter
      {{50, 60}, 60},
      {{50, 60, 400}, 60},
      {{10, 10, 10, 10}, 10},
  };
  for (const Case &c : cases) EXPECT_EQ(robustMaxWidth(c.widths), c.expected);

  std::vector<TButtonSlot> buttons(5);
  const int32_t captions[] = {80, 82, 85, 90, 300};
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i].captionWidth = captions[i];
  // A hidden button in the middle of the row. Its 999 must neither widen the others nor take up
  // space, so it ends with width 0 and left 0.
  buttons.insert(buttons.begin() + 2, TButtonSlot{false, 999, 0, 0});
  // Ordinary buttons share the robust width plus the padding, 90 + 12 = 102, while the outlier
  // gets its own 300 + 12 = 312. Each left edge is the sum of the visible widths before it, so the
  // last button starts at 4 * 102 = 408.
  layoutButtonSlots(buttons, 12, 20);
  std::vector<int32_t> widths, lefts;
  for (const TButtonSlot &s : buttons) {
    widths.push_back(s.width);
    lefts.push_back(s.left);
  }
  EXPECT_EQ(widths, (std::vector<int32_t>{102, 102, 0, 102, 102, 312}));
  EXPECT_EQ(lefts, (std::vector<int32_t>{0, 102, 0, 204, 306, 408}));

  std::vector<TButtonSlot> single(1);
  single[0].captionWidth = 15;
  // The caption width of 15 is first raised to the height of 24, then the padding of 12 is added,
  // which gives 36.
  layoutButtonSlots(single, 12, 24);  // at least the button's height
  EXPECT_EQ(single[0].width, 36);
}

TEST_F(UnitVT100WinTest, OldInstallationAndTheOneTimeHint) {
  addBlocks({{"// ID=117", "DE=HINWEIS ALT", "EN=OLD HINT"}});
  struct Case {
    const char *version;
    bool old;
  } cases[] = {{"2020-11", true}, {"2021-01", false}, {"2026-05", false}};
  for (const Case &c : cases) {
    // Cleared for each case, so that a flag left by "2020-11" cannot be taken for the result of
    // the next version.
    oldInstallationFound = false;
    ASSERT_TRUE(regWriteStr(false, "Ver", c.version));
    checkOldInstallationVersion();
    EXPECT_EQ(oldInstallationFound, c.old) << c.version;
  }
  oldInstallationFound = true;
  // In the sandbox the hint is held back without being used up: it still appears on the first call
  // afterwards, and the second call stays silent.
  sandboxActive = true;
  showOneTimeHandoverHint();
  EXPECT_FALSE(hooks.saw("HINWEIS ALT"));
  sandboxActive = false;
  showOneTimeHandoverHint();
  showOneTimeHandoverHint();
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"HINWEIS ALT"});
}

TEST_F(UnitVT100WinTest, StandardMessagesStaySilentWhileTerminating) {
  // While the program is ending, these five notices are swallowed; showNotInEditMode does not look
  // at the flag and also beeps.
  applicationTerminating = true;
  showSaveRefused("x");
  showFileAccessBlocked();
  showPrintError();
  showPleaseLogIn();
  showProgramIncomplete(7);
  EXPECT_TRUE(hooks.entries.empty());
  showNotInEditMode();  // shown all the same
  applicationTerminating = false;
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{getVT100WinPhraseText(1)});
  EXPECT_EQ(window.beeps, 1);
  // The number is cut to its lowest byte: 300 - 256 = 44.
  showProgramIncomplete(300);
  EXPECT_TRUE(hooks.saw("#44"));
}

TEST_F(UnitVT100WinTest, StockWarningBlockedTransferAndScopeNotices) {
  addBlocks({{"// ID=222", "DE=BESTAND NIEDRIG", "EN=LOW STOCK"},
             {"// ID=47", "DE=DOPPELSCHLIESSUNG", "EN=DOUBLE LOCK"},
             {"// ID=283", "DE=AUSSERHALB", "EN=OUTSIDE"}});
  // One key in stock against a minimum of 3 falls short; the next record has 5 against a minimum
  // of 1 and must not appear in the warning.
  const int64_t low = make(4, {{"n", "S-Niedrig"}, {"min", "3"}, {"cnt", "1"}});
  const int64_t enough = make(4, {{"n", "S-Genug"}, {"min", "1"}, {"cnt", "5"}});
  TItemList ids;
  ids.add(low);
  ids.add(enough);
  warnLowKeyStock(&ids);  // the warning is off
  EXPECT_TRUE(hooks.entries.empty());
  minStockWarning = true;
  warnLowKeyStock(&ids);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"BESTAND NIEDRIG\r\rS-Niedrig"});

  hooks.entries.clear();
  // This record ties both keys together, and its name is the explanation that has to follow the
  // list of keys in the notice.
  const int64_t pair = make(67, {{"n", "nur zusammen"}});
  DB->addLinkedId(pair, low, 16);
  DB->addLinkedId(pair, enough, 16);
  DB->flushCacheAndSaveDB();
  showTransferBlockedReasons(pair);
  ASSERT_EQ(hooks.texts().size(), 1u);
  const std::string text = hooks.texts()[0];
  // rfind with position 0 matches at the very start alone, so this checks what the text begins
  // with.
  EXPECT_EQ(text.rfind("DOPPELSCHLIESSUNG\r\r *  S-Niedrig", 0), 0u) << text;
  EXPECT_NE(text.find(" *  S-Genug"), std::string::npos);
  EXPECT_NE(text.find(": nur zusammen"), std::string::npos);

  hooks.entries.clear();
  const int64_t outside = make(4, {{"n", "S-Fremd"}, {"ks", "7"}});
  // With no key system restricted nothing counts as outside, so the first call is silent. Once 7
  // is on the list, the same key brings the notice.
  warnIfOutsidePermittedScope(outside);
  EXPECT_TRUE(hooks.entries.empty());
  userAuth->restrictedKeysystems->add(7);
  warnIfOutsidePermittedScope(outside);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"AUSSERHALB\r(" + UnitVT100::phraseText(1) + ")"});
}

TEST_F(UnitVT100WinTest, PagesAreClearedAndCountsRemembered) {
  // The keys page is not on the common base, so a pass over the common frames alone would leave
  // its record standing.
  pages->doors.current = 5;
  pages->keys.current = 6;
  pages->users.current = 7;
  clearAllPages();
  EXPECT_EQ(pages->doors.current, 0);
  EXPECT_EQ(pages->keys.current, 0);
  EXPECT_EQ(pages->users.current, 0);
  EXPECT_EQ(gotoKeyAndHolderRow(1, 2, "3", 0), 1);
  TOwnerInfo holding;
  holding.itemId = 1;
  holding.guid = "{G}";
  EXPECT_EQ(gotoKeyOfEntry(&holding, 0), 1);
  tabs.active = tabDoors;
  addCurrentToBasket();  // no basket yet: a beep
  EXPECT_EQ(window.beeps, 1);
}
