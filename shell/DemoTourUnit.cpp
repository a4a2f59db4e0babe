/*
 * Drives the demo tour as a table of steps run one at a time against a view interface. start loads
 * the texts and runs step 0; runStep shows the step's tab, performs its action, shows text and
 * outline, then moves step on, so step names the next entry and not the one on screen. On its way
 * the tour changes shared state: the global database DB, the "all doors" box and the visible tabs.
 * It remembers the box and the tabs, and end puts them back and drops the demo set.
 */
#include "shell/DemoTourUnit.h"

#include <algorithm>
#include <cmath>

#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "shell/MainMenuUnit.h"
#include "tools/DemoDataGenerator.h"

namespace {

constexpr int32_t tabDoors = 2, tabCylinders = 3, tabKeys = 5, tabPersons = 7;
constexpr const char *kTourFile = "System/Languages/DemoTour.lng";

// Built on first use and kept until the program ends. Entry 0 holds the table's name, so the
// button captions start at 1.
TMLStringList *phrases() {
  static TMLStringList *list = nullptr;
  if (!list) {
    list = createMLStringList(lngGerman);
    list->addPhrase("DemoTourUnit", 0);
    list->addPhrase("Weiter", 1);
    list->addPhrase("Tour beenden", 2);
  }
  return list;
}

// nearbyint rounds halves to the even number in the default rounding mode: 20 at zoom 1.125 is
// 22.5 and gives 22.
int32_t zoomed(int32_t value, double zoom) { return int32_t(std::nearbyint(value * zoom)); }

// Both count as none(), but runStep removes the outline only for -1; the -2 of keep leaves the
// outline as it is.
constexpr TTourTarget keep{-2, ""};
constexpr TTourTarget none{};

}  // namespace

std::string demoTourPhrase(int32_t number) { return phrases()->getLngStr(number).text; }

const std::array<TTourStep, kTourStepCount> &tourSteps() {
  // A step's phrase number is its index plus one. Inserting a step means renumbering the phrases
  // and raising kTourStepCount.
  static const std::array<TTourStep, kTourStepCount> steps = {{
      {-1, 1, 2, none, none, taNone},
      {tabKeys, 2, 2, keep, none, taDemoData},
      {tabKeys, 3, 2, {tabKeys, "ListingFrame"}, none, taNone},
      {tabKeys, 4, 2, {tabKeys, "EdPanel"}, none, taSelectFirstKey},
      {tabKeys, 5, 2, {tabKeys, "KeyBtnPanel"}, none, taNone},
      {tabKeys, 6, 2, {tabKeys, "KeyTransferBtn"}, none, taNone},
      {tabPersons, 7, 2, {tabPersons, "ListingFrame"}, {tabPersons, "EdPanel"}, taNone},
      {tabPersons, 8, 0, {tabPersons, "KeysTitelPanel"}, {tabPersons, "KeysGrid"}, taNone},
      {tabPersons, 9, 0, {tabPersons, "ZugangPageControl"}, none, taShowAllDoors},
      // Receipts and handover records of the person are printed from the
      // popup of the keys grid; the doors outlined before have no print.
      {tabPersons, 10, 0, {tabPersons, "KeysGrid"}, none, taNone},
      {tabDoors, 11, 2, none, none, taSelectFirstDoor},
      {tabCylinders, 12, 0, {tabCylinders, "LinkPageControl"}, none, taSelectFirstCylinder},
      {tabKeys, 13, 1, none, none, taNone},
      {-1, 14, 1, none, none, taEnd},
  }};
  return steps;
}

// ---- Layout ---------------------------------------------------------------------------------

TTourPanelLayout tourPanelLayout(int32_t lineCount, int32_t widestLabel, int32_t buttonHeight, double zoom) {
  // widestLabel and buttonHeight are real pixels already, so only the design lengths are zoomed.
  // Three lines, a widest label of 200 and buttons of 30 at zoom 1 give tops 20, 44 and 68, width
  // 240, buttons at 112 and height 162, which leaves 20 below the buttons.
  TTourPanelLayout l;
  l.labelLeft = zoomed(20, zoom);
  for (int32_t i = 0; i < lineCount; ++i) l.labelTops.push_back(zoomed(i * 24 + 20, zoom));
  l.width = zoomed(40, zoom) + widestLabel;
  l.height = zoomed(lineCount * 24 + 60, zoom) + buttonHeight;
  l.buttonsTop = zoomed(lineCount * 24 + 40, zoom);
  return l;
}

// Centres the panel in the upper half, the whole area or the lower half. An area of 800 and a
// panel of 200 give 100 for mode 0, 300 for mode 1 and 500 for mode 2. A panel too tall for its
// place is held at 0 instead of starting above the area.
int32_t tourPanelOffset(uint8_t mode, int32_t areaHeight, int32_t panelHeight) {
  int32_t offset = 0;
  switch (mode) {
    case 2: offset = (areaHeight / 2 - panelHeight) / 2 + areaHeight / 2; break;
    case 1: offset = (areaHeight - panelHeight) / 2; break;
    default: offset = (areaHeight / 2 - panelHeight) / 2; break;
  }
  return std::max(0, offset);
}

void tourButtonLefts(int32_t panelWidth, int32_t buttonWidth, double zoom, int32_t &nextLeft, int32_t &endLeft) {
  // Centres the pair with a zoomed gap of 20 between: a panel of 300 with buttons of 100 at zoom 1
  // gives 40 and 160, leaving 40 on the right.
  nextLeft = (panelWidth - 2 * buttonWidth - zoomed(20, zoom)) / 2;
  endLeft = nextLeft + buttonWidth + zoomed(20, zoom);
}

// The bars lie wholly outside the rectangle and overlap at the corners. For (100, 50, 200, 80) the
// top bar is (88, 38, 212, 50) and the left one (88, 38, 100, 92).
std::array<TTourRect, 4> tourBars(const TTourRect &r) {
  constexpr int32_t t = 12;
  const int32_t width = r.right - r.left + 2 * t, height = r.bottom - r.top + 2 * t;
  return {{{r.left - t, r.top - t, r.left - t + width, r.top},
           {r.left - t, r.top - t, r.left, r.top - t + height},
           {r.right, r.top - t, r.right + t, r.top - t + height},
           {r.left - t, r.bottom, r.left - t + width, r.bottom + t}}};
}

// ---- Texts ----------------------------------------------------------------------------------

std::string demoTourFilePath() { return getPgmSet().systemFolder + kTourFile; }

TDemoTour::TDemoTour(TDemoTourView *tourView) : view(tourView) {}
TDemoTour::~TDemoTour() = default;

// The packed copy is tried first; if it is missing or cannot be read as a language text, the file
// in the program folder is used. texts_ is set only on success, so after a failure the next start
// tries again.
bool TDemoTour::loadTexts() {
  auto environment = std::make_unique<TLngEnvironment>();
  std::string bytes;
  extractSysFileFromSection(bytes, "MiscSysFiles", kTourFile);
  bool loaded = false;
  if (!bytes.empty()) {
    convertToUtf8ByBOM(bytes);
    loaded = environment->addLngText(bytes) != nullptr;
  }
  if (!loaded) loaded = environment->loadLngFile(demoTourFilePath(), false) != nullptr;
  if (!loaded) {
    uiHooks().showMessage(TMsgKind::Error, "",
                          UnitVT100::phraseText(43) + "\r" + demoTourFilePath() + "\r\r" + getPhraseByIDCR(129));
    return false;
  }
  texts_ = std::move(environment);
  return true;
}

std::vector<std::string> TDemoTour::stepLines(int32_t phrase) const {
  std::vector<std::string> lines;
  if (!texts_) return lines;
  std::string text = texts_->getPhraseCR(phrase).text;
  size_t start = 0;
  // The <= lets a trailing "\r" yield a last empty line: "A\r" gives "A" and "", and an empty text
  // gives one empty line.
  while (start <= text.size()) {
    const size_t cr = text.find('\r', start);
    lines.push_back(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  return lines;
}

// ---- The tour -------------------------------------------------------------------------------

bool TDemoTour::start() {
  if (!texts_ && !loadTexts()) return false;
  if (lngEnvironment) texts_->setLanguage(lngEnvironment->languageInForce(), lngEnvironment->fallbackLanguage);
  step = 0;
  runStep();
  return true;
}

// Runs the entry at step and then moves on. The early return for unsaved input leaves step
// unchanged, so the next call tries the same entry again.
void TDemoTour::runStep() {
  if (step >= kTourStepCount) {
    end();
    return;
  }
  const TTourStep &s = tourSteps()[size_t(step)];
  // Input not yet saved would be caught in the demo database, which saves
  // nothing: the step waits until it is saved or cancelled.
  if (s.action == taDemoData && DB && !DB->holdsGeneratedDemoData() && view->warnIfEditing()) return;
  if (s.action == taDemoData) showTab(tabPersons);  // the persons page exists before the keys show
  if (s.tab >= 0) showTab(s.tab);
  switch (s.action) {
    case taDemoData: {
      TMiniDB *db = DB;
      // Counted before the demo set is made, because its records would be counted as well
      // afterwards.
      const bool hadItems = db && (db->countActiveOfClass(4) > 0 || db->countActiveOfClass(5) > 0);
      if (makeDemoDataIfEmpty(view) && hadItems && !noticeShown) {
        // The keys or persons that were there are now part of a demo database
        // that is never saved: say so at once, not at the tour's end.
        noticeShown = true;
        view->showDemoDatabaseNotice();
      }
      view->selectFirstEntry(tabPersons);
      break;
    }
    case taSelectFirstKey: view->selectFirstEntry(tabKeys); break;
    case taSelectFirstDoor: view->selectFirstEntry(tabDoors); break;
    case taSelectFirstCylinder: view->selectFirstEntry(tabCylinders); break;
    case taShowAllDoors: {
      bool checked = false;
      // Run again (a language switch), the box keeps the state from before the tour.
      if (view->showAllDoors(checked)) {
        if (!showAllDoorsRemembered) showAllDoorsState = checked;
        showAllDoorsRemembered = true;
        if (!checked) {
          view->setShowAllDoors(true);
          // Pending events are handled here, before the outline is placed below.
          uiHooks().processMessages();
        }
      }
      break;
    }
    case taEnd:
      // The demo records go with the tour's end; a database that is still
      // a demo database (made so by other means) is named once.
      end();
      if (DB && DB->saveState == 5 && !noticeShown) {
        noticeShown = true;
        view->showDemoDatabaseNotice();
      }
      break;
    default: break;
  }
  // Tests for -1 rather than none(), so that keep does not clear the outline.
  if (s.target.tab == -1) view->removeOutline();
  view->showText(s.mode, stepLines(s.phrase));
  // Set again even after the last step, whose end() call has just hidden the panel and cleared it:
  // the closing text still shows until end() is called once more.
  running_ = true;
  // If the new target is not found, the outline of an earlier step must not stay behind.
  if (s.target.tab >= 0 && !view->outline(s.target, s.second)) view->removeOutline();
  if (step == 0) view->setNextButton(true);
  if (s.action == taEnd) view->setNextButton(false);
  ++step;
}

// Remembers a tab only when the view reports that it was hidden, and only once, so that end hides
// no tab the user had open.
void TDemoTour::showTab(int32_t tab) {
  if (view->showTab(tab) &&
      std::find(tabsMadeVisible_.begin(), tabsMadeVisible_.end(), tab) == tabsMadeVisible_.end())
    tabsMadeVisible_.push_back(tab);
}

// Can be called again without harm, as the remembered states are cleared once they are put back.
void TDemoTour::end() {
  view->removeOutline();
  view->hidePanel();
  running_ = false;
  if (showAllDoorsRemembered) {
    view->setShowAllDoors(showAllDoorsState);
    showAllDoorsRemembered = false;
  }
  if (DB && DB->holdsGeneratedDemoData()) {
    // Pages must leave their edits before the demo records they refer to are dropped.
    view->cancelEdits();
    if (endTourDemoSet()) view->refreshAllPages();
  }
  // The tabs the user had hidden and the tour showed are hidden again.
  for (auto tab = tabsMadeVisible_.rbegin(); tab != tabsMadeVisible_.rend(); ++tab) view->hideTab(*tab);
  tabsMadeVisible_.clear();
}

void TDemoTour::retranslate() {
  if (!texts_) return;
  if (lngEnvironment) texts_->setLanguage(lngEnvironment->languageInForce(), lngEnvironment->fallbackLanguage);
  // step already points past the entry on screen, so it goes back by one; after the last step, 14
  // becomes 13. The entry's action runs again too, so each action has to bear repetition.
  if (running_ && step > 0) {
    --step;
    runStep();
  }
}

bool mayBeginRecordInput(int64_t record) {
  TMiniDB *db = DB;
  if (!db || !db->holdsGeneratedDemoData()) return true;
  const std::string text =
      translateText("Während der Demo-Tour wird nichts gespeichert: Datensätze lassen sich jetzt nicht anlegen oder "
                    "ändern.",
                    lngGerman)
          .text +
      "\r" + translateText("Die Tour beenden, um Ihre eigenen Daten zu erfassen?", lngGerman).text;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrNo}, mrNo) != mrYes) return false;
  // Without a tour object only the demo set is dropped. DB is read anew below instead of through
  // db, so the check applies to the database as it stands after the tour.
  if (demoTourServices)
    demoTourServices->end();
  else
    endTourDemoSet();
  // A demo record to be edited went with the tour.
  return record == 0 || (DB && DB->isActive(record));
}

bool makeDemoDataIfEmpty(TDemoTourView *view) {
  TMiniDB *db = DB;
  if (!db) return false;
  // A reload that returns 1 refreshes the pages at once, so they are up to date even if no demo
  // set is made afterwards. view may be null; the refreshes are then left out.
  if (db->reloadDB() == 1 && view) view->refreshAllPages();
  if (!createTourDemoSet()) return false;
  if (view) view->refreshAllPages();
  return true;
}
