#pragma once
// The demo tour without a window: its texts, its fourteen steps and the
// sums that place its panel and the frame that outlines a control.
//
// A yellow panel with the step's text and the buttons "Weiter" and "Tour
// beenden" floats over the page area; four yellow bars can outline the
// control a step talks about. The step texts are phrases 1 to 14 of a
// language file of their own, "System/Languages/DemoTour.lng", taken from
// the program file's packed system files when it carries them, else from
// the program folder. The window half (shell/ui/DemoTourUnitUi) implements
// TDemoTourView: it finds the controls by their object names on the real
// pages; a control that is not there gives the text without outline.
//
// Step 1 fills a database that holds no keys or no persons with a demo set
// (a database that is never saved); a store that cannot save gets none.
// What the person saved before stays saved, and the end of the tour, at
// whatever step, drops the demo set and lets the program save again.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TLngEnvironment;

// The unit's phrase table ("DemoTourUnit"): 1 "Weiter", 2 "Tour beenden".
std::string demoTourPhrase(int32_t number);

// ---- Steps ----

// A control a step outlines: the page's tab and the control's name.
struct TTourTarget {
  int32_t tab = -1;  // -1: none
  const char *name = "";
  bool none() const { return tab < 0; }
};

enum TTourAction : uint8_t {
  taNone = 0,
  taDemoData,         // step 1: the persons page, demo data, its first entry selected
  taSelectFirstKey,   // the keys page's first entry selected
  taShowAllDoors,     // the persons page's "all doors" check box ticked (remembered)
  taSelectFirstDoor,
  taSelectFirstCylinder,
  taEnd,              // the last step: the tour ends, the demo notice, the end button default
};

struct TTourStep {
  int32_t tab;         // the tab shown first; -1 none
  int32_t phrase;      // the step's text (phrase of DemoTour.lng)
  uint8_t mode;        // where the panel sits: 0 upper half, 1 middle, 2 lower half
  TTourTarget target;  // outlined; none removes the outline
  TTourTarget second;  // the outline reaches to its bottom-right corner
  TTourAction action;
};
inline constexpr int32_t kTourStepCount = 14;
const std::array<TTourStep, kTourStepCount> &tourSteps();

// ---- Layout ----

// The panel of a step text of lineCount lines whose widest label is
// widestLabel pixels; zoom scales a design length (zoomX/zoomY).
struct TTourPanelLayout {
  int32_t width = 0, height = 0;
  int32_t buttonsTop = 0;
  std::vector<int32_t> labelTops;  // one per line
  int32_t labelLeft = 0;
};
TTourPanelLayout tourPanelLayout(int32_t lineCount, int32_t widestLabel, int32_t buttonHeight, double zoom);
// The panel's top offset within the page area of height areaHeight.
int32_t tourPanelOffset(uint8_t mode, int32_t areaHeight, int32_t panelHeight);
// The two buttons' left edges in a panel of panelWidth.
void tourButtonLefts(int32_t panelWidth, int32_t buttonWidth, double zoom, int32_t &nextLeft, int32_t &endLeft);

struct TTourRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TTourRect &) const = default;
};
// The four bars (top, left, right, bottom; 12 thick) around a rectangle.
std::array<TTourRect, 4> tourBars(const TTourRect &target);

// ---- The tour ----

// What the tour needs of the main window and the pages.
class TDemoTourView {
 public:
  virtual ~TDemoTourView() = default;
  // Shows the tab's page (made when missing, a hidden tab made visible);
  // true when the tab was hidden.
  virtual bool showTab(int32_t tab) = 0;
  // Hides a tab the tour made visible again (another page comes to the
  // front when it is the current one).
  virtual void hideTab(int32_t tab) = 0;
  // The page's listing selects its first entry when none is selected.
  virtual void selectFirstEntry(int32_t tab) = 0;
  // The panel with the lines at a position mode; outline of a target (and
  // to a second one) or none. False when the target is not there (the text
  // then shows without outline).
  virtual void showText(uint8_t mode, const std::vector<std::string> &lines) = 0;
  virtual bool outline(const TTourTarget &target, const TTourTarget &second) = 0;
  virtual void removeOutline() = 0;
  virtual void hidePanel() = 0;
  // The next button enabled and the default one; else the end button is.
  virtual void setNextButton(bool enabled) = 0;
  // The persons page's "all doors" check box: its state, and setting it.
  virtual bool showAllDoors(bool &checked) = 0;
  virtual void setShowAllDoors(bool checked) = 0;
  // After step 1 made demo data: every page refreshed.
  virtual void refreshAllPages() = 0;
  // The notice that the loaded database is a generated demo database (once).
  virtual void showDemoDatabaseNotice() = 0;
  // Every page that edits a record leaves it without saving (the tour's
  // demo records are about to go).
  virtual void cancelEdits() = 0;
  // True, after telling the person, while a page edits a record: its input
  // is saved first, before the demo records come.
  virtual bool warnIfEditing() = 0;
};

class TDemoTour {
 public:
  explicit TDemoTour(TDemoTourView *view);
  ~TDemoTour();

  TDemoTourView *view;
  int32_t step = 0;  // the next step to run
  bool noticeShown = false;
  bool showAllDoorsRemembered = false;
  bool showAllDoorsState = false;

  // Loads the texts when needed (false and the error box when the file is
  // missing); then step 0.
  bool start();
  // Runs the current step and moves on.
  void runStep();
  // Hides the tour; the "all doors" box gets its remembered state back, the
  // tabs the user had hidden and the tour showed are hidden again, and the
  // demo records of step 1 go again (the pages are refreshed), so that the
  // program saves as before.
  void end();
  // Shows the current step again in the program's language.
  void retranslate();
  bool running() const { return running_; }

  // The step texts' environment (nullptr until loaded).
  TLngEnvironment *texts() const { return texts_.get(); }
  // The lines of a step text in the current language.
  std::vector<std::string> stepLines(int32_t phrase) const;

 private:
  bool loadTexts();
  void showTab(int32_t tab);
  std::unique_ptr<TLngEnvironment> texts_;
  std::vector<int32_t> tabsMadeVisible_;
  bool running_ = false;
};

// The path the tour's language file is loaded from in the program folder.
std::string demoTourFilePath();

// While the tour's demo records are there nothing is saved. Before a page
// takes input for a record (a new one: record 0, or the record to edit),
// the person is told so and asked whether to end the tour first: Yes ends
// it (its demo records go, and the input is kept as always), No leaves the
// tour and takes no input. True when the input may begin: no demo records,
// or the tour ended and the record is 0 or still there.
bool mayBeginRecordInput(int64_t record);

// Step 1's data: when the open database has no keys or no persons (and can
// save), the demo set of the data generator, which lives only while the
// tour runs; then the pages are refreshed. True when demo data was made.
bool makeDemoDataIfEmpty(TDemoTourView *view);
