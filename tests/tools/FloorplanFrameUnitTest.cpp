/*
 * Drives the rules of the floor plan frame through a fake window and checks what they store, draw
 * and tell. Each test starts with a house, a door on floor "1. OG" and an empty list of opened
 * files; a call to the logic object then changes the database, the picture file or the visual, and
 * the fake view records what it was asked to show. Most symbol tests follow one order: show the
 * floor, add a picture, open the popup at a point, insert, then save or cancel. The link opener
 * and the symbol colours are globals, so the fixture sets them before each test.
 */
#include "tools/FloorplanFrameUnit.h"

#include <sys/stat.h>

#include "base/BasicsUnit.h"
#include "platform/Files.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/PictureFileHelpers.h"

namespace {

// The frame's window as the rules see it, recording what they ask of it.
class TFakeFrameView : public TFloorPlanFrameView {
 public:
  std::vector<std::string> noPlan;  // the three lines
  std::string line3;
  TSharedView shown;
  // The shown view's pixels, made whole when it is shown.
  std::shared_ptr<TBitmap24> picture;
  bool pictureVisible = false;
  // Counts the calls of hidePicture, so a test can tell a picture that was taken away first from
  // one that was simply replaced.
  int hidden = 0;
  int32_t zoomLabel = 0, rotationLabel = 0;
  int32_t sx = 0, sy = 0, vw = 200, vh = 100;
  std::vector<std::string> hintLines;
  bool hintVisible = false, editorVisible = false;
  std::string editorHintText, editorDoor;
  int32_t editorX = 0, editorY = 0;
  // doorToPick is the answer a test prepares for pickDoor, with 0 for no door; wentToDoor keeps
  // the last door gotoDoor was asked for.
  int64_t doorToPick = 0, wentToDoor = 0;
  bool onFormValue = true, pageEditing = false, cleared = false;
  // Raised by beginWait and lowered by endWait, so it is back at 0 once every wait has been ended.
  int waits = 0;

  void showNoPlanPanel(const std::string &a, const std::string &b, const std::string &c) override {
    noPlan = {a, b, c};
    line3 = c;
    // The panel replaces picture, hint and editor together. shown and picture keep their values
    // here; hidePicture is what lets go of them.
    pictureVisible = hintVisible = editorVisible = false;
  }
  void setInfoLine3(const std::string &text) override { line3 = text; }
  void showPicture(const TSharedView &view) override {
    shown = view;
    // The pixels are fixed at the moment of showing. A later change to the symbols reaches this
    // bitmap only if the logic calls showPicture again, which is how the tests notice a missing
    // redraw.
    picture = std::make_shared<TBitmap24>(view->wholeBitmap());
    pictureVisible = true;
    noPlan.clear();
  }
  void hidePicture() override {
    // The reference has to be dropped here: a view still held by the fake would keep its plan
    // bitmap alive and fail the test that two large plans are not held at once.
    shown = nullptr;
    picture = nullptr;
    pictureVisible = false;
    ++hidden;
  }
  bool pictureShown() const override { return pictureVisible; }
  void setZoomLabels(int32_t zoom, int32_t rotation) override { zoomLabel = zoom, rotationLabel = rotation; }
  int32_t scrollX() const override { return sx; }
  int32_t scrollY() const override { return sy; }
  // Scrolling stops at the picture's edges, as a scroll area does.
  void setScroll(int32_t x, int32_t y) override {
    // Without a picture the size counts as 0, so both scroll positions become 0.
    const int32_t w = picture ? picture->width : 0, h = picture ? picture->height : 0;
    // A picture 400 wide in a viewport of 200 scrolls from 0 to 200. For a narrower picture the
    // inner max gives 0, because std::clamp must not get an upper bound below its lower one.
    sx = std::clamp(x, 0, std::max(0, w - vw));
    sy = std::clamp(y, 0, std::max(0, h - vh));
  }
  int32_t viewportWidth() const override { return vw; }
  int32_t viewportHeight() const override { return vh; }
  void fillPlaceChoices(int64_t, const std::string &) override {}
  void showHintPanel(const std::vector<std::string> &lines, int32_t, int32_t) override {
    hintLines = lines;
    hintVisible = true;
  }
  void moveHintPanel(int32_t, int32_t) override {}
  void hideHintPanel() override { hintVisible = false; }
  bool hintPanelShown() const override { return hintVisible; }
  void showEditor(const std::string &hint, const std::string &doorText, int32_t x, int32_t y) override {
    editorVisible = true;
    editorHintText = hint;
    editorDoor = doorText;
    editorX = x, editorY = y;
  }
  void moveEditor(int32_t x, int32_t y, bool) override { editorX = x, editorY = y; }
  void setEditorDoorText(const std::string &text) override { editorDoor = text; }
  void hideEditor() override { editorVisible = false; }
  bool editorShown() const override { return editorVisible; }
  std::string editorHint() const override { return editorHintText; }
  int64_t pickDoor(int64_t, const std::string &) override { return doorToPick; }
  bool gotoDoor(int64_t door) override {
    wentToDoor = door;
    return true;
  }
  bool onForm() const override { return onFormValue; }
  bool doorsPageEditing() const override { return pageEditing; }
  void doorsPageClearEditor() override { cleared = true; }
  std::function<void()> onWait;  // called as a wait panel shows
  void beginWait() override {
    ++waits;
    // Runs while the wait is still open, so a test can look at the state in the middle of a long
    // step and not just after it.
    if (onWait) onWait();
  }
  void endWait() override { --waits; }
  void ensureVisible(int32_t, int32_t) override {}
};

// Lives outside the fixture because floorplanLinkOpener is a plain function pointer and cannot
// carry a test object with it.
std::vector<std::string> opened;
bool recordOpen(const std::string &path) {
  opened.push_back(path);
  return true;
}

class FloorplanFrameTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    // The #13# in the text separates lines: the no-plan panel is expected to show the two parts as
    // its first and second line.
    addBlocks({{"// ID=3", "DE=Für dieses Stockwerk ist kein Grundriss hinterlegt.#13#Datei > Grundriss hinzufügen",
                "EN=No floor plan for this floor.#13#File > Add floor plan"}});
    lng.setLanguage(lngGerman, lngEnglish);
    // planProperties can change these global colours, so they are put back to their defaults
    // before each test.
    doorSymbolColour = kDefaultDoorColour;
    selectedDoorSymbolColour = kDefaultSelectedDoorColour;
    opened.clear();
    savedOpener_ = floorplanLinkOpener;
    floorplanLinkOpener = recordOpen;
    // The last two arguments of link repeat the record classes given to named: 3 for the door, 2
    // for the house. The flr value puts the door on the floor the tests show.
    change([&](TMiniDB &db) {
      house = named(2, "Hauptgebäude");
      door = named(3, "Tür 7");
      db.setValue(door, "flr", "1. OG");
      db.link(door, house, 3, 2);
    });
    logic.setup();
  }
  void TearDown() override {
    floorplanLinkOpener = savedOpener_;
    ToolsDataTest::TearDown();
  }
  // A 400 x 300 plan picture, white, chosen for the floor.
  std::string choosePicture(const std::string &name = "plan.png", int w = 400, int h = 300) {
    const std::string path = tempPath(name).string();
    // The length is checked first, since substr with a start taken from a shorter name would
    // throw. The ending is compared exactly, so every name not ending in lower case ".png" is
    // written as a JPEG.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
      writePng(path, newBitmap(w, h, 0xFFFFFF));
    else
      writeJpeg(path, newBitmap(w, h, 0xFFFFFF));
    return path;
  }
  std::string pictureFile(const std::string &floor = "1. OG") {
    std::string file;
    floorplanPictureFile(file, house, floor);
    return file;
  }
  // The floor shown with a plan picture added.
  void showWithPicture() {
    // A failing ASSERT in this helper leaves only the helper; the calling test runs on and may
    // then fail again for the same reason.
    logic.showPlan(house, "1. OG", 0);
    ASSERT_TRUE(logic.addPlanPicture(choosePicture()));
    ASSERT_TRUE(view.pictureVisible);
  }
  // popupOpened has to come first, as the symbol goes to the point where the menu opened. The
  // editor stays open afterwards, so callers save or cancel before the next insert. The check is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  int64_t insertAt(int32_t x, int32_t y) {
    logic.popupOpened(x, y);
    EXPECT_TRUE(logic.insertDoorSymbol());
    return logic.visual->selected;
  }

  // Must stand before logic: members are built in the order of declaration and destroyed in
  // reverse, so the view outlives the logic that holds its address.
  TFakeFrameView view;
  TFloorPlanFrameLogic logic{&view};
  int64_t house = 0, door = 0;

 private:
  bool (*savedOpener_)(const std::string &) = nullptr;
};

TEST_F(FloorplanFrameTest, Steps) {
  // The steps are 12, 25, 50, 100, 150 and 200, and both ends stay where they are. A zoom between
  // two steps goes to its neighbour: 24 becomes 25 or 12.
  struct ZoomCase {
    int32_t from, in, out;
  } zooms[] = {{100, 150, 50}, {150, 200, 100}, {200, 200, 150}, {50, 100, 25},
               {25, 50, 12},   {12, 25, 12},    {24, 25, 12},    {13, 25, 12}};
  for (const ZoomCase &c : zooms) {
    EXPECT_EQ(zoomInStep(c.from), c.in) << c.from;
    EXPECT_EQ(zoomOutStep(c.from), c.out) << c.from;
  }
  // Quarter turns wrap at 360. An angle that is no quarter turn counts as 0, so 45 gives 90 to the
  // right and 270 to the left.
  struct TurnCase {
    int32_t from, right, left;
  } turns[] = {{0, 90, 270}, {90, 180, 0}, {180, 270, 90}, {270, 0, 180}, {45, 90, 270}};
  for (const TurnCase &c : turns) {
    EXPECT_EQ(rotateRightStep(c.from), c.right) << c.from;
    EXPECT_EQ(rotateLeftStep(c.from), c.left) << c.from;
  }
  // Size moves by 10 within 30 to 200, x and y by 5 within the picture, and a step at the limit
  // reports no change. Rotation has the values 0 to 7 and wraps, so it always changes. For y, next
  // means upwards: 10 becomes 5.
  struct EditorCase {
    const char *what;
    int32_t value;
    bool next;
    bool changes;
    int32_t result;
  } editor[] = {
      {"size", 200, true, false, 200}, {"size", 190, true, true, 200}, {"size", 30, false, false, 30},
      {"size", 40, false, true, 30},   {"rot", 0, false, true, 7},     {"rot", 7, true, true, 0},
      {"x", 400, true, false, 400},    {"x", 395, true, true, 400},    {"x", 0, false, false, 0},
      {"y", 0, true, false, 0},        {"y", 300, false, false, 300},  {"y", 10, true, true, 5},
  };
  for (const EditorCase &c : editor) {
    TDoorCoord coord;
    const std::string what = c.what;
    // For "rot" this ends up pointing at y, but the pointer is not used then: rotation is a
    // narrower type and has its own branch.
    int32_t *field = what == "size" ? &coord.size : what == "x" ? &coord.x : &coord.y;
    bool changed = false;
    if (what == "rot") {
      coord.rotation = uint8_t(c.value);
      changed = stepSymbolRotation(coord, c.next);
      EXPECT_EQ(coord.rotation, c.result);
    } else {
      *field = c.value;
      changed = what == "size" ? stepSymbolSize(coord, c.next)
                : what == "x"  ? stepSymbolX(coord, c.next, 400)
                               : stepSymbolY(coord, c.next, 300);
      EXPECT_EQ(*field, c.result) << what << " " << c.value;
    }
    EXPECT_EQ(changed, c.changes) << what << " " << c.value;
  }
  // Each line adds 16 to a base of 9: 1 line gives 25, 4 lines give 73.
  EXPECT_EQ(hintPanelHeight(1), 25);
  EXPECT_EQ(hintPanelHeight(4), 73);
  // Half of the free room, (500 - 300) / 2 = 100, and 0 when the content is wider than the view.
  EXPECT_EQ(centreSpacer(500, 300), 100);
  EXPECT_EQ(centreSpacer(200, 300), 0);
}

TEST_F(FloorplanFrameTest, NoPictureShowsWhyAndTheLinkedFileOpens) {
  logic.showPlan(house, "1. OG", 0);
  ASSERT_EQ(view.noPlan.size(), 3u);
  EXPECT_EQ(view.noPlan[0], "Für dieses Stockwerk ist kein Grundriss hinterlegt.");
  EXPECT_EQ(view.noPlan[1], "Datei > Grundriss hinzufügen");
  EXPECT_TRUE(opened.empty());
  const std::string linkedFile = tempPath("Plan 1. OG.pdf").string();
  writeFileBytes(linkedFile, "%PDF");
  // Setting the link opens the file at once, which is the first entry in opened; showing the floor
  // again adds the second.
  logic.setPlanLink(linkedFile);
  ASSERT_EQ(opened.size(), 1u);
  logic.newVisual();
  logic.showPlan(house, "1. OG", 0);
  EXPECT_EQ(view.line3, floorPlanFramePhrase(2));
  EXPECT_EQ(opened.size(), 2u);  // every time the floor shows
  EXPECT_TRUE(logic.deletePlanLink());
  logic.showPlan(house, "1. OG", 0);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FloorplanFrameTest, OnlyPlainExistingFilesAreOpened) {
  // The desktop entry has its ending in capitals, so the refusal must not depend on upper or lower
  // case.
  const std::string plain = tempPath("plan.pdf").string(), program = tempPath("run.sh").string(),
                    entry = tempPath("Plan.DESKTOP").string();
  for (const std::string &f : {plain, program, entry}) writeFileBytes(f, "x");
  chmod(program.c_str(), 0755);
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {{plain, true},
               {program, false},
               {entry, false},
               {"C:\\Plaene\\EG.pdf", false},
               {"\\\\server\\plaene\\eg.pdf", false},
               {tempPath("missing.pdf").string(), false},
               {tempDir.string(), false}};
  for (const Case &c : cases) {
    opened.clear();
    // The status list grows from case to case, so each case compares with the count just before
    // it.
    const int32_t before = globalStatusList->count();
    EXPECT_EQ(openFloorplanLink(c.path), c.opens) << c.path;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.path;
    // What is not opened says why in the status list.
    EXPECT_EQ(globalStatusList->count() > before, !c.opens) << c.path;
  }
}

TEST_F(FloorplanFrameTest, AddingAPictureConvertsItAndNamesWhatCannotBeRead) {
  logic.showPlan(house, "1. OG", 0);
  // A PNG becomes the floor's JPEG plan picture.
  ASSERT_TRUE(logic.addPlanPicture(choosePicture("grundriss.png")));
  const std::string plan = readFileBytes(pictureFile());
  ASSERT_GE(plan.size(), 3u);
  // A JPEG begins with the byte 0xFF, a PNG with 0x89, so this tells whether the file was
  // converted or merely copied.
  EXPECT_EQ(uint8_t(plan[0]), 0xFF);
  EXPECT_EQ(view.picture->width, 400);
  // Metafiles are named, by their first bytes or else their name; the plan stays.
  std::string emf(64, '\0');
  // The file ends in ".bin", so only its content can give the format away: record type 1 at the
  // start and the signature " EMF" from byte 40.
  emf[0] = 1, emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  writeFileBytes(tempPath("zeichnung.bin"), emf);
  // The length 6 is needed because the literal contains zero bytes; without it the string would
  // end after its first byte.
  writeFileBytes(tempPath("alt.WMF"), std::string("\x01\x00\x09\x00\x00\x03", 6) + std::string(40, 'x'));
  writeFileBytes(tempPath("leer.emf"), "nothing of a picture");
  struct Case {
    const char *file, *format;
  } cases[] = {{"zeichnung.bin", "EMF"}, {"alt.WMF", "WMF"}, {"leer.emf", "EMF"}};
  for (const Case &c : cases) {
    // Emptied for each file so that exactly one message can be expected from this attempt.
    hooks.entries.clear();
    EXPECT_FALSE(logic.addPlanPicture(tempPath(c.file).string()));
    ASSERT_EQ(hooks.texts().size(), 1u) << c.file;
    EXPECT_NE(hooks.texts()[0].find(c.format), std::string::npos) << hooks.texts()[0];
    EXPECT_EQ(readFileBytes(pictureFile()), plan);
    EXPECT_TRUE(view.pictureVisible);
  }
  // A picture above the pixel limit is refused from its header, with its size.
  hooks.entries.clear();
  EXPECT_FALSE(logic.addPlanPicture(fixturePath("platform/pictures/huge-declared.jpg").string()));
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_NE(hooks.texts()[0].find("Das Bild konnte nicht geöffnet werden."), std::string::npos);
  EXPECT_NE(hooks.texts()[0].find("61456 x 51456"), std::string::npos) << hooks.texts()[0];
  EXPECT_EQ(readFileBytes(pictureFile()), plan);
  // Within the pixel limit, but wider (or higher) than a JPEG file can be:
  // said so, with the picture's size and the longest side; the plan stays.
  for (const auto &[w, h] : {std::pair{70000, 8}, std::pair{8, 70000}}) {
    // 70000 x 8 is just 560000 pixels, so it is the side of 70000 against the longest allowed
    // 65500 that causes the refusal.
    hooks.entries.clear();
    EXPECT_FALSE(logic.addPlanPicture(choosePicture("breit.png", w, h)));
    ASSERT_EQ(hooks.texts().size(), 1u);
    const std::string told = hooks.texts()[0];
    EXPECT_EQ(told.find("Das Bild konnte nicht geöffnet werden."), std::string::npos) << told;
    EXPECT_NE(told.find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos) << told;
    EXPECT_NE(told.find("65500"), std::string::npos) << told;
    EXPECT_EQ(readFileBytes(pictureFile()), plan);
  }
  // Not a picture at all: the picture could not be opened.
  writeFileBytes(tempPath("notes.txt"), "hello");
  hooks.entries.clear();
  EXPECT_FALSE(logic.addPlanPicture(tempPath("notes.txt").string()));
  EXPECT_TRUE(hooks.saw("Das Bild konnte nicht geöffnet werden."));
  EXPECT_EQ(readFileBytes(pictureFile()), plan);
}

TEST_F(FloorplanFrameTest, AFailedCopyKeepsTheOldPicture) {
  showWithPicture();
  const std::string old = readFileBytes(pictureFile());
  const std::string other = choosePicture("neu.jpg", 300, 200);  // a JPEG goes in without conversion
  // The new picture takes its place by a rename. Making that step fail, and keep failing, shows
  // that the old file is not touched before the new one is ready.
  TFsFaultPlan plan;
  plan.steps = fsStepRename;
  plan.failAt = 1;
  plan.persist = true;
  fsSetFaultPlan(&plan);
  hooks.entries.clear();
  const bool added = logic.addPlanPicture(other);
  // The fault plan is a local variable, so its pointer has to be taken back before the test ends;
  // it is done before the checks so that they run with normal file access.
  fsSetFaultPlan(nullptr);
  EXPECT_FALSE(added);
  EXPECT_TRUE(hooks.saw("Fehler beim Speichern der Datei"));
  EXPECT_EQ(readFileBytes(pictureFile()), old);
}

TEST_F(FloorplanFrameTest, TheFirstSymbolMakesThePlanAndTheNextTakesTheLastSize) {
  showWithPicture();
  // A picture alone has no plan record; 0 stands for that until the first symbol needs one.
  EXPECT_EQ(logic.visual->plan, 0);
  const int64_t first = insertAt(100, 80);
  const int64_t plan = logic.visual->plan;
  ASSERT_NE(plan, 0);
  EXPECT_EQ(value(plan, "jpg"), pictureFile());
  EXPECT_EQ(value(plan, "flr"), "1. OG");
  EXPECT_TRUE(view.editorVisible);
  EXPECT_EQ(view.editorDoor, "---");
  // Edited to size 60 and step 3, linked to a door, saved.
  logic.editorSize(true);
  logic.editorSize(true);
  // A new symbol starts with size 40 and rotation 2: two size steps give 60 and one rotation step
  // gives 3.
  logic.editorRotation(true);
  view.doorToPick = door;
  logic.chooseDoor();
  EXPECT_EQ(view.editorDoor, "Tür 7");
  // The blanks around the text are there to be trimmed when the symbol is saved.
  view.editorHintText = "  Notausgang ";
  ASSERT_TRUE(logic.saveSymbol());
  EXPECT_FALSE(view.editorVisible);
  TDoorCoord stored;
  ASSERT_TRUE(readDoorCoord(first, stored));
  EXPECT_EQ(stored.size, 60);
  EXPECT_EQ(stored.rotation, 3);
  EXPECT_EQ(stored.door, door);
  EXPECT_EQ(stored.hint, "Notausgang");
  // The next symbol: at the point where the menu opened, with size and step of the last save.
  const int64_t second = insertAt(250, 200);
  ASSERT_TRUE(readDoorCoord(second, stored));
  EXPECT_EQ(stored.x, 250);
  EXPECT_EQ(stored.y, 200);
  EXPECT_EQ(stored.size, 60);
  EXPECT_EQ(stored.rotation, 3);
  // Size and rotation carry over from the last save, the door does not.
  EXPECT_EQ(stored.door, 0);
  EXPECT_EQ(linked(plan, 62).size(), 2u);
}

TEST_F(FloorplanFrameTest, CancelPutsTheSymbolBackAndThePopupFollowsTheEditor) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  ASSERT_TRUE(logic.saveSymbol());
  // A copy, because view.picture is replaced with every redraw.
  const TBitmap24 before = *view.picture;
  logic.popupOpened(100, 80);
  logic.openSymbolEditor();
  // One step each: x goes from 100 to 105, and y, with next false, downwards from 80 to 85.
  logic.editorX(true);
  logic.editorY(false);
  EXPECT_EQ(logic.visual->selectedPlacement.x, 105);
  EXPECT_NE(view.picture->data, before.data);  // moved on screen, not stored
  // With the editor open, insert, edit and delete are disabled.
  TImagePopupState s = logic.popupOpened(100, 80);
  EXPECT_FALSE(s.insert);
  EXPECT_FALSE(s.edit);
  logic.cancelEditor();
  EXPECT_EQ(logic.visual->selectedPlacement.x, 100);
  EXPECT_EQ(view.picture->data, before.data);
  s = logic.popupOpened(100, 80);
  EXPECT_TRUE(s.edit);
  EXPECT_FALSE(s.insert);
  // Over a symbol the menu offers edit, on a free spot insert and rotate.
  EXPECT_FALSE(s.rotate);
  s = logic.popupOpened(300, 250);
  EXPECT_TRUE(s.insert);
  EXPECT_TRUE(s.rotate);
  EXPECT_FALSE(s.edit);
  (void)symbol;
}

TEST_F(FloorplanFrameTest, ARightClickOnAnotherSymbolSelectsItAndGoesToItsDoor) {
  showWithPicture();
  const int64_t a = insertAt(100, 80);
  logic.saveSymbol();
  const int64_t b = insertAt(300, 200);
  view.doorToPick = door;
  logic.chooseDoor();
  logic.saveSymbol();
  logic.popupOpened(100, 80);
  EXPECT_EQ(logic.visual->selected, a);
  view.onFormValue = false;  // on the doors page
  logic.popupOpened(300, 200);
  EXPECT_EQ(logic.visual->selected, b);
  EXPECT_EQ(view.wentToDoor, door);
  // A symbol without door on the doors page that is editing selects nothing.
  view.pageEditing = true;
  logic.popupOpened(100, 80);
  EXPECT_EQ(logic.visual->selected, b);
}

TEST_F(FloorplanFrameTest, PositionButtonsStopAtThePicturesOwnSize) {
  showWithPicture();
  insertAt(390, 290);
  // Positions are kept in picture pixels, so the limits stay 400 and 300 although the shown
  // picture is 200 or 800 wide.
  for (int32_t zoom : {50, 200}) {
    logic.setZoom(zoom, true);
    for (int i = 0; i < 5; ++i) logic.editorX(true);
    for (int i = 0; i < 5; ++i) logic.editorY(false);
    EXPECT_EQ(logic.visual->selectedPlacement.x, 400) << zoom;  // 390, 395, 400, then no more
    EXPECT_EQ(logic.visual->selectedPlacement.y, 300) << zoom;
    // Puts the symbol back to 390, 290, so that the second zoom starts from the same place as the
    // first.
    logic.cancelEditor();
    logic.openSymbolEditor();
  }
}

TEST_F(FloorplanFrameTest, ZoomingKeepsThePlanPointAtTheCentre) {
  showWithPicture();
  view.setScroll(100, 100);
  int32_t x = 0, y = 0;
  // Scroll position plus half the viewport: 100 + 200 / 2 = 200 and 100 + 100 / 2 = 150.
  logic.viewCentre(x, y);  // (200, 150)
  logic.zoomIn();
  EXPECT_EQ(view.zoomLabel, 150);
  EXPECT_EQ(view.picture->width, 600);
  int32_t cx = 0, cy = 0;
  logic.viewCentre(cx, cy);
  // One pixel of tolerance, because zooming and scrolling work in whole pixels.
  EXPECT_NEAR(cx, x, 1);
  EXPECT_NEAR(cy, y, 1);
  logic.rotateRight();
  EXPECT_EQ(view.rotationLabel, 90);
  // After the quarter turn the width comes from the height of the plan: 300 at 150 % is 450.
  EXPECT_EQ(view.picture->width, 450);
  // Returning to a zoom already seen takes the kept view.
  const int32_t before = logic.visual->views.count();
  logic.zoomOut();
  logic.zoomIn();
  // Only 100 % turned with symbols is new; 150 % turned is taken as kept.
  EXPECT_EQ(logic.visual->views.count(), before + 1);
}

// Two large plans are never held at once: the picture shown goes before
// another floor's picture is read, also by the window that showed it.
TEST_F(FloorplanFrameTest, AnotherFloorsPictureIsReadOnlyOnceTheShownOneIsLetGo) {
  showWithPicture();
  writeJpeg(pictureFile("EG"), newBitmap(200, 100, 0x808080));
  // A weak pointer watches the bitmap without keeping it alive; a shared one would itself cause
  // what the test rules out.
  const std::weak_ptr<const TBitmap24> shown = view.shown->picture();
  // Starts as true so that the test also fails if no wait panel shows and the callback does not
  // run.
  bool heldWhileReading = true;
  view.onWait = [&] { heldWhileReading = !shown.expired(); };
  const int hiddenBefore = view.hidden;
  ASSERT_TRUE(logic.showPlan(house, "EG", 0));
  EXPECT_FALSE(heldWhileReading);
  EXPECT_EQ(view.hidden, hiddenBefore + 1);
  EXPECT_TRUE(view.pictureVisible);
  EXPECT_EQ(view.picture->width, 200);
}

TEST_F(FloorplanFrameTest, ASymbolMovedIsDrawnAndFoundAtItsNewPlaceWhenAZoomIsSeenAgain) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  ASSERT_TRUE(logic.saveSymbol());
  // Going to 150 % and back leaves a kept view there with the symbol still at x 100; the move
  // below must make that view out of date.
  logic.zoomIn();
  logic.zoomOut();
  // Moved by 40 while 150 % is kept from before.
  logic.popupOpened(100, 80);
  logic.openSymbolEditor();
  for (int i = 0; i < 8; ++i) logic.editorX(true);
  ASSERT_TRUE(logic.saveSymbol());
  logic.zoomIn();
  ASSERT_EQ(view.zoomLabel, 150);
  // A separate visual has no kept views, so its picture is drawn anew from the same file and
  // serves as the reference for the one shown.
  TVisualFloorplan fresh;
  ASSERT_TRUE(fresh.views.load(logic.visual->views.fileName));
  fresh.plan = logic.visual->plan;
  fresh.zoom = 150;
  fresh.selected = symbol;
  readDoorCoord(symbol, fresh.selectedPlacement);
  EXPECT_EQ(view.picture->data, fresh.render()->wholeBitmap().data);
  // The zoom is 150 %: the old place 100, 80 lies at 150, 120 in the view, the new one 140, 80 at
  // 210, 120.
  logic.hover(150, 120);  // the old place
  EXPECT_EQ(logic.hintedSymbol, 0);
  logic.hover(210, 120);  // the new one
  EXPECT_EQ(logic.hintedSymbol, symbol);
}

// The hover box belongs to the symbol under the pointer: a zoom step, which
// puts another part of the plan there, takes it away, and resting on the
// symbol at its new place shows it again.
TEST_F(FloorplanFrameTest, AZoomStepTakesTheHoverBoxAway) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  view.editorHintText = "Notausgang";
  ASSERT_TRUE(logic.saveSymbol());
  for (bool in : {true, false}) {
    SCOPED_TRACE(in ? "zoom in" : "zoom out");
    int32_t x = 100, y = 80;
    // planToView changes the two values in place, so they are set to the plan point again before
    // each use.
    logic.visual->planToView(x, y);
    logic.hover(x, y);
    ASSERT_TRUE(view.hintVisible);
    ASSERT_EQ(logic.hintedSymbol, symbol);
    if (in) logic.zoomIn();
    else logic.zoomOut();
    EXPECT_FALSE(view.hintVisible);
    x = 100, y = 80;
    logic.visual->planToView(x, y);
    logic.hover(x, y);
    EXPECT_TRUE(view.hintVisible);
    // Clears the box of this round; otherwise the next round could find it still open and pass
    // without its own hover having shown it.
    logic.forgetHint();
  }
}

TEST_F(FloorplanFrameTest, DeletingRemovesTheSymbolAtOnceAndKeepsItsRecord) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  logic.saveSymbol();
  const TBitmap24 withSymbol = *view.picture;
  hooks.answers = {mrYes};
  ASSERT_TRUE(logic.deleteSymbol());
  EXPECT_NE(view.picture->data, withSymbol.data);
  // The symbol can no longer be found on the plan, yet its record keeps class 62 and is merely
  // inactive.
  EXPECT_EQ(findDoorSymbolAt(logic.visual->plan, 100, 80), 0);
  EXPECT_EQ(DB->getRecordClass(symbol), 62);
  EXPECT_FALSE(DB->isActive(symbol));
}

TEST_F(FloorplanFrameTest, RemovingThePlanTakesPictureRecordsAndSymbolsOrNothing) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  view.doorToPick = door;
  logic.chooseDoor();
  logic.saveSymbol();
  const int64_t plan = logic.visual->plan;
  // Refused: another workstation edits the door the symbol is linked to.
  otherWorkstation();
  // The database file is locked just long enough to lock the door record; that record lock stays
  // behind and is what blocks the removal.
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(door, false, token, false));
    db.unlockDatabaseFile(token);
  });
  // Both files are compared byte by byte, so a removal that stopped halfway would show up even
  // where no record looks different.
  const std::string data = readFileBytes(folder + "Data.qda"), picture = readFileBytes(pictureFile());
  hooks.answers = {mrYes};
  EXPECT_FALSE(logic.removePlan());
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), data);
  EXPECT_EQ(readFileBytes(pictureFile()), picture);
  EXPECT_TRUE(DB->isActive(symbol));
  // Released, the removal goes through whole.
  asOther([&](TMiniDB &db) { db.itemsLock->releaseAllLocks(); });
  hooks.answers = {mrYes};
  EXPECT_TRUE(logic.removePlan());
  EXPECT_FALSE(std::filesystem::exists(pictureFile()));
  // No set-aside copy of the picture may remain once the removal has succeeded.
  EXPECT_FALSE(std::filesystem::exists(pictureFile() + ".del"));
  EXPECT_FALSE(DB->isActive(plan));
  EXPECT_FALSE(DB->isActive(symbol));
  EXPECT_EQ(planOfDoor(door), 0);
  EXPECT_FALSE(view.pictureVisible);
  // Asked and not confirmed: nothing.
  hooks.answers = {mrCancel};
  EXPECT_FALSE(logic.removePlan());
}

TEST_F(FloorplanFrameTest, WithoutTheDoorsRightNothingChanges) {
  showWithPicture();
  const int64_t symbol = insertAt(100, 80);
  logic.saveSymbol();
  const std::string linkedFile = tempPath("plan.pdf").string();
  writeFileBytes(linkedFile, "%PDF");
  // Taken away only now, since the picture and the symbol above could not be added without it.
  userAuth->values[rightChangeDoors] = rightNo;
  const std::string data = readFileBytes(folder + "Data.qda"), picture = readFileBytes(pictureFile());
  // Answers are ready for questions that may come up, so a refusal cannot be mistaken for a
  // question left unconfirmed.
  hooks.answers = {mrYes, mrYes, mrYes};
  EXPECT_FALSE(logic.insertDoorSymbol());
  logic.openSymbolEditor();
  logic.editorSize(true);
  EXPECT_FALSE(logic.saveSymbol());
  logic.cancelEditor();
  EXPECT_FALSE(logic.deleteSymbol());
  EXPECT_FALSE(logic.planProperties([](TFloorplanPropsRec &s) {
    s.gray = true;
    return true;
  }));
  EXPECT_FALSE(logic.addPlanPicture(choosePicture("other.png")));
  EXPECT_FALSE(logic.removePlan());
  EXPECT_FALSE(logic.setPlanLink(linkedFile));
  EXPECT_FALSE(logic.deletePlanLink());
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), data);
  EXPECT_EQ(readFileBytes(pictureFile()), picture);
  EXPECT_TRUE(DB->isActive(symbol));
  EXPECT_TRUE(opened.empty());
  // Eight calls above return false: insert, save, delete, properties, picture, removal, setting
  // the link and deleting it.
  EXPECT_GE(hooks.texts().size(), 8u);  // each refusal is told
}

TEST_F(FloorplanFrameTest, PropertiesRedrawInGreyAndWithTheirColours) {
  showWithPicture();
  // A coloured plan: grey only when the plan is shown in black and white.
  writePng(tempPath("colour.png"), newBitmap(400, 300, 0x0000FF));
  ASSERT_TRUE(logic.addPlanPicture(tempPath("colour.png").string()));
  insertAt(100, 80);
  logic.saveSymbol();
  // The first and third colour channels differ in a coloured pixel and are equal in a grey one,
  // which is all the checks here need.
  EXPECT_NE(view.picture->pixel(5, 5)[0], view.picture->pixel(5, 5)[2]);
  // The callback stands in for the dialog: it changes the record in place and returns true to
  // accept.
  ASSERT_TRUE(logic.planProperties([](TFloorplanPropsRec &s) {
    s.gray = true;
    s.doorColour = 0x00FF00;
    return true;
  }));
  EXPECT_EQ(view.picture->pixel(5, 5)[0], view.picture->pixel(5, 5)[2]);
  EXPECT_EQ(doorSymbolColour, 0x00FF00u);
  // Turning it off again redraws too.
  ASSERT_TRUE(logic.planProperties([](TFloorplanPropsRec &s) {
    s.gray = false;
    return true;
  }));
  EXPECT_NE(view.picture->pixel(5, 5)[0], view.picture->pixel(5, 5)[2]);
}

TEST_F(FloorplanFrameTest, HintOfADoorWithCylinderAndKeys) {
  int64_t cylinder = 0, key = 0;
  // The chain runs from door to cylinder to key, so the key's line is found through the cylinder
  // and not from the door itself.
  change([&](TMiniDB &db) {
    cylinder = named(6, "Z 100");
    key = named(4, "S 1");
    db.link(door, cylinder, 3, 6);
    db.link(cylinder, key, 6, 4);
  });
  TDoorCoord c;
  c.hint = "Notausgang";
  c.door = door;
  const std::vector<std::string> lines = symbolHintLines(c);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Notausgang");
  EXPECT_EQ(lines[1], "Tür 7");
  // rfind with position 0 tests for a prefix; what follows the bracket is left open.
  EXPECT_EQ(lines[2].rfind("Zylinder:  Z 100 (", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Schlüssel: S 1");
  EXPECT_EQ(hintPanelHeight(int32_t(lines.size())), 73);
}

}  // namespace
