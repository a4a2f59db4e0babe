#include "shell/DemoTourUnit.h"

#include <cstring>
#include <map>
#include <set>

#include "base/PgmSetUnit.h"
#include "data/UnitVT100.h"
#include "shell/PageFramesUnit.h"
#include "tools/DemoDataGenerator.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

// The pages as the tour sees them: which tab shows, what is outlined; the
// persons page has no "KeysGrid" here (a control that is missing).
class TFakeTourView : public TDemoTourView {
 public:
  std::vector<int32_t> tabs;
  std::vector<std::vector<std::string>> texts;
  std::vector<uint8_t> modes;
  std::string outlined;  // "tab:name" or "tab:name..tab:name", '' none
  bool panel = false, nextEnabled = false, allDoors = false, hasAllDoors = true;
  int selects = 0, refreshes = 0, notices = 0, cancels = 0;

  std::set<int32_t> hidden;       // the tabs not shown
  std::vector<int32_t> hiddenAgain;  // the tabs hideTab hid, in order
  bool showTab(int32_t tab) override {
    tabs.push_back(tab);
    return hidden.erase(tab) > 0;
  }
  void hideTab(int32_t tab) override {
    hidden.insert(tab);
    hiddenAgain.push_back(tab);
  }
  void selectFirstEntry(int32_t) override { ++selects; }
  void showText(uint8_t mode, const std::vector<std::string> &lines) override {
    texts.push_back(lines);
    modes.push_back(mode);
    panel = true;
  }
  bool outline(const TTourTarget &target, const TTourTarget &second) override {
    if (std::string(target.name) == "KeysTitelPanel") return false;
    outlined = std::to_string(target.tab) + ":" + target.name;
    if (!second.none()) outlined += ".." + std::to_string(second.tab) + ":" + second.name;
    return true;
  }
  void removeOutline() override { outlined.clear(); }
  void hidePanel() override { panel = false; }
  void setNextButton(bool enabled) override { nextEnabled = enabled; }
  bool showAllDoors(bool &checked) override {
    checked = allDoors;
    return hasAllDoors;
  }
  void setShowAllDoors(bool checked) override { allDoors = checked; }
  void refreshAllPages() override { ++refreshes; }
  void showDemoDatabaseNotice() override { ++notices; }
  void cancelEdits() override { ++cancels; }
  bool warnIfEditing() override { return editing; }
  bool editing = false;
};

class DemoTourTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    savedSystemFolder_ = getPgmSet().systemFolder;
    getPgmSet().systemFolder = std::string(VAULTRA_FIXTURES) + "/../../resources/";
  }
  void TearDown() override {
    getPgmSet().systemFolder = savedSystemFolder_;
    ToolsDataTest::TearDown();
  }
  void fillDatabase() {
    change([&](TMiniDB &) {
      named(4, "S 1");
      named(5, "Anna");
    });
  }
  TFakeTourView view;
  TDemoTour tour{&view};

 private:
  std::string savedSystemFolder_;
};

TEST_F(DemoTourTest, LayoutSums) {
  TTourPanelLayout l = tourPanelLayout(3, 300, 34, 1.0);
  EXPECT_EQ(l.height, 132 + 34);
  EXPECT_EQ(l.buttonsTop, 112);
  EXPECT_EQ(l.width, 340);
  EXPECT_EQ(l.labelTops, (std::vector<int32_t>{20, 44, 68}));
  l = tourPanelLayout(3, 300, 51, 1.5);
  EXPECT_EQ(l.height, 198 + 51);
  EXPECT_EQ(l.buttonsTop, 168);
  struct Case {
    uint8_t mode;
    int32_t area, panel, offset;
  } cases[] = {{0, 800, 200, 100}, {1, 800, 200, 300}, {2, 800, 200, 500}, {0, 300, 200, 0}, {2, 300, 200, 125}};
  for (const Case &c : cases) EXPECT_EQ(tourPanelOffset(c.mode, c.area, c.panel), c.offset) << int(c.mode);
  int32_t next = 0, end = 0;
  tourButtonLefts(700, 120, 1.0, next, end);
  EXPECT_EQ(next, 220);
  EXPECT_EQ(end, 360);
  const auto bars = tourBars({100, 50, 300, 90});
  EXPECT_EQ(bars[0], (TTourRect{88, 38, 312, 50}));
  EXPECT_EQ(bars[1], (TTourRect{88, 38, 100, 102}));
  EXPECT_EQ(bars[2], (TTourRect{300, 38, 312, 102}));
  EXPECT_EQ(bars[3], (TTourRect{88, 90, 312, 102}));
}

TEST_F(DemoTourTest, FourteenStepsAsTheTableSays) {
  fillDatabase();
  ASSERT_TRUE(tour.start());
  EXPECT_TRUE(view.nextEnabled);
  ASSERT_EQ(view.texts.size(), 1u);
  EXPECT_EQ(view.texts[0][0], "Willkommen bei Vaultra!");
  EXPECT_EQ(view.modes[0], 2);
  struct Expect {
    int32_t tab;
    const char *outlined;
    uint8_t mode;
  } steps[] = {
      {5, "", 2},
      {5, "5:ListingFrame", 2},
      {5, "5:EdPanel", 2},
      {5, "5:KeyBtnPanel", 2},
      {5, "5:KeyTransferBtn", 2},
      {7, "7:ListingFrame..7:EdPanel", 2},
      {7, "", 0},  // the persons page's key grid is missing: text without outline
      {7, "7:ZugangPageControl", 0},
      {7, "7:KeysGrid", 0},  // printing: the keys grid's popup, not the doors outlined before
      {2, "", 2},
      {3, "3:LinkPageControl", 0},
      {5, "", 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    tour.runStep();
    EXPECT_EQ(view.tabs.back(), steps[i].tab) << "step " << i + 1;
    EXPECT_EQ(view.outlined, steps[i].outlined) << "step " << i + 1;
    EXPECT_EQ(view.modes.back(), steps[i].mode) << "step " << i + 1;
  }
  EXPECT_TRUE(view.allDoors);
  tour.runStep();  // the last text, after the tour ended
  EXPECT_FALSE(view.nextEnabled);
  EXPECT_TRUE(view.panel);
  EXPECT_EQ(view.texts.back()[0], "Ende der Tour. Viel Erfolg mit Vaultra!");
  EXPECT_FALSE(view.allDoors);  // given back
  tour.runStep();
  EXPECT_FALSE(view.panel);
  EXPECT_EQ(view.notices, 0);  // a database with keys and persons stays as it is
  EXPECT_EQ(DB->saveState, 0);
}

TEST_F(DemoTourTest, EndingAtStepNineGivesTheBoxItsStateAgain) {
  fillDatabase();
  tour.start();
  while (tour.step <= 9) tour.runStep();
  EXPECT_TRUE(view.allDoors);
  tour.end();
  EXPECT_FALSE(view.allDoors);
  EXPECT_FALSE(view.panel);
}

// The tour shows the doors and cylinders pages also when the user had hidden
// their tabs; when it ends, at whatever step, the tabs it showed are hidden
// again and the others stay as they were.
TEST_F(DemoTourTest, TabsTheUserHadHiddenAreHiddenAgainAtTheEnd) {
  fillDatabase();
  struct Case {
    const char *name;
    int32_t runUntil;  // the tour ends when step reaches this
    std::set<int32_t> hiddenBefore;
    std::vector<int32_t> hiddenAgain;
  } cases[] = {
      {"ended on the doors page", 11, {2, 3}, {2}},
      {"ended on the cylinders page", 12, {2, 3}, {3, 2}},
      {"run to its last step", kTourStepCount, {2, 3}, {3, 2}},
      {"only cylinders hidden, ended at the last text", kTourStepCount, {3}, {3}},
      {"nothing hidden", kTourStepCount, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFakeTourView caseView;
    caseView.hidden = c.hiddenBefore;
    TDemoTour caseTour{&caseView};
    ASSERT_TRUE(caseTour.start());
    while (caseTour.step < c.runUntil) caseTour.runStep();
    // The last step ends the tour itself and shows its closing text.
    if (caseTour.step < kTourStepCount) {
      EXPECT_TRUE(caseView.hiddenAgain.empty()) << "nothing hidden while the tour runs";
      caseTour.end();
    }
    EXPECT_EQ(caseView.hiddenAgain, c.hiddenAgain);
    EXPECT_EQ(caseView.hidden, c.hiddenBefore);
    caseTour.start();  // a second tour starts from the view as it is now
    caseTour.end();
    EXPECT_EQ(caseView.hiddenAgain, c.hiddenAgain) << "the first tour's tabs are not hidden twice";
  }
}

TEST_F(DemoTourTest, ALanguageSwitchShowsTheSameStepAgain) {
  fillDatabase();
  tour.start();
  while (tour.step <= 5) tour.runStep();
  EXPECT_EQ(view.texts.back()[0], "Über diese Schaltfläche geben Sie einen Schlüssel aus oder nehmen ihn zurück.");
  lng.setLanguage(lngEnglish, lngGerman);
  tour.retranslate();
  EXPECT_EQ(tour.step, 6);
  EXPECT_EQ(view.texts.back()[0], "This button issues a key or takes it back.");
}

TEST_F(DemoTourTest, TheDemoSetLivesOnlyWhileTheTourRuns) {
  // Ended by "Tour beenden" at a step, by running past the last one, or by
  // the logout: the demo records never reach the file, and the program
  // saves and journals again afterwards.
  struct Case {
    int32_t endAfterStep;  // -1: every step with "Weiter" to the end
  } cases[] = {{1}, {2}, {8}, {12}, {13}, {-1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.endAfterStep);
    TFakeTourView caseView;
    TDemoTour caseTour{&caseView};
    // Made by the person just before the tour and not yet saved.
    DB->beginUpdate();
    const int64_t user = DB->newNamedRecord(1, "Chef " + std::to_string(c.endAfterStep), "");
    DB->endUpdate();
    DB->autoSave = false;
    DB->setValue(user, "r", "vor der Tour");
    DB->flushCache();
    DB->autoSave = true;
    ASSERT_TRUE(DB->modified);
    caseTour.start();
    caseTour.runStep();
    EXPECT_EQ(DB->saveState, 5);
    EXPECT_GE(DB->countActiveOfClass(4), 15);
    // Made before the tour: already on disk.
    auto onDisk = [&](int64_t id, const char *key) {
      std::unique_ptr<TMiniDB> other = openStore();
      std::string value;
      if (std::string(key) == "n")
        other->getName(value, id);
      else
        other->getValue(value, id, key);
      return value;
    };
    EXPECT_EQ(onDisk(user, "r"), "vor der Tour");
    const int32_t steps = c.endAfterStep < 0 ? 100 : c.endAfterStep;
    for (int32_t i = 1; i < steps && caseTour.step <= kTourStepCount; ++i) caseTour.runStep();
    if (c.endAfterStep >= 0) caseTour.end();
    EXPECT_FALSE(caseView.panel);
    EXPECT_EQ(DB->saveState, 0);
    EXPECT_TRUE(DB->autoSave);
    EXPECT_EQ(DB->countActiveOfClass(4), 0);
    EXPECT_EQ(DB->countActiveOfClass(5), 0);
    EXPECT_EQ(caseView.notices, 0);
    EXPECT_GE(caseView.cancels, 1);
    EXPECT_EQ(DB->getRecordClass(user), 1);
    {
      std::unique_ptr<TMiniDB> other = openStore();
      EXPECT_EQ(other->countActiveOfClass(4), 0) << "no demo key reached the file";
    }
    // The journal holds nothing of the demo set and takes new lines again.
    EXPECT_EQ(journalActionsOf(5, 0).size(), 0u);
    const int64_t building = DB->newNamedRecord(2, "Haus " + std::to_string(c.endAfterStep), "");
    DB->flushCacheAndSaveDB();
    EXPECT_FALSE(DB->modified);
    ASSERT_GT(building, 0);
    EXPECT_EQ(onDisk(building, "n"), "Haus " + std::to_string(c.endAfterStep));
    EXPECT_EQ(hooks.texts().size(), 0u) << hooks.texts()[0];
  }
}

// A drawn name that is taken makes no person; the set draws again, so the
// tour's steps always find their fifteen persons, whatever the draws.
TEST_F(DemoTourTest, TheDemoSetHasItsFifteenPersonsWhateverTheDraws) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    seedDemoRandom(seed);
    ASSERT_TRUE(createTourDemoSet());
    EXPECT_EQ(DB->countActiveOfClass(5), 15);
    EXPECT_EQ(DB->countActiveOfClass(4), 15);
    ASSERT_TRUE(endTourDemoSet());
  }
}

TEST_F(DemoTourTest, InputNotYetSavedHoldsBackTheDemoSet) {
  tour.start();
  view.editing = true;
  tour.runStep();
  EXPECT_EQ(tour.step, 1) << "the step waits";
  EXPECT_EQ(DB->saveState, 0);
  EXPECT_EQ(DB->countActiveOfClass(4), 0);
  view.editing = false;
  tour.runStep();
  EXPECT_EQ(tour.step, 2);
  EXPECT_EQ(DB->saveState, 5);
  tour.end();
  EXPECT_EQ(DB->saveState, 0);
}

TEST_F(DemoTourTest, KeysWithoutPersonsTurnIntoADemoAndSayItAtOnce) {
  change([&](TMiniDB &) { named(4, "S 1"); });
  tour.start();
  tour.runStep();
  EXPECT_EQ(DB->saveState, 5);
  EXPECT_EQ(view.notices, 1);
  while (tour.running()) tour.runStep();
  EXPECT_EQ(view.notices, 1);
}

TEST_F(DemoTourTest, AStoreThatCannotSaveGetsNoDemoData) {
  DB->saveState = 1;
  tour.start();
  tour.runStep();
  EXPECT_EQ(DB->saveState, 1);
  EXPECT_EQ(DB->countActiveOfClass(4), 0);
}

TEST_F(DemoTourTest, AMissingTourFileIsToldAndTheTourDoesNotStart) {
  getPgmSet().systemFolder = tempDir.string() + "/";
  EXPECT_FALSE(tour.start());
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_NE(hooks.texts()[0].find(tempDir.string() + "/System/Languages/DemoTour.lng"), std::string::npos);
  EXPECT_FALSE(view.panel);
}

}  // namespace

// A step that names the page it shows ("the „Keys“ page") names it by the
// caption its tab carries in the language in force: a new user looks for
// that word among the tabs.
TEST_F(DemoTourTest, APageNamedInAStepIsTheShownPageByItsTabCaption) {
  fillDatabase();
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  struct TTabbedView : TFakeTourView {
    std::vector<std::pair<int32_t, std::string>> shown;  // the tab in front, the step's text
    void showText(uint8_t mode, const std::vector<std::string> &lines) override {
      TFakeTourView::showText(mode, lines);
      std::string text;
      for (const std::string &line : lines) text += line + " ";
      shown.emplace_back(tabs.empty() ? -1 : tabs.back(), text);
    }
  };
  const struct {
    uint8_t language;
    const char *before, *open, *close, *after;  // "Seite „X“" or "“X” page"
  } languages[] = {{lngGerman, "Seite ", "„", "“", ""}, {lngEnglish, "", "“", "”", " page"}};
  for (const auto &l : languages) {
    SCOPED_TRACE(l.language == lngGerman ? "German" : "English");
    lng.setLanguage(l.language, lngGerman);
    updateCoreLanguageTexts();
    const std::map<int32_t, std::string> captions = {{tabKeys, termKeys().text},
                                                     {tabDoors, className(3, true).text},
                                                     {tabCylinders, termCylinders().text},
                                                     {tabPersons, className(5, true).text}};
    TTabbedView tabbed;
    TDemoTour walk{&tabbed};
    ASSERT_TRUE(walk.start());
    while (walk.step < kTourStepCount) walk.runStep();
    int named = 0;
    for (const auto &[tab, text] : tabbed.shown) {
      const std::string lead = std::string(l.before) + l.open;
      for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const size_t start = at + lead.size();
        const size_t end = text.find(l.close, start);
        ASSERT_NE(end, std::string::npos) << text;
        if (text.compare(end + std::strlen(l.close), std::strlen(l.after), l.after) != 0) continue;
        ++named;
        ASSERT_TRUE(captions.count(tab)) << text;
        EXPECT_EQ(text.substr(start, end - start), captions.at(tab)) << text;
      }
    }
    EXPECT_GE(named, 3) << "the keys, doors and cylinders pages are named";
  }
  lng.setLanguage(lngGerman, lngGerman);
  updateCoreLanguageTexts();
}
