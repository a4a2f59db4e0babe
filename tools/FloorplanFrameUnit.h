#pragma once
// The floor plan frame's rules, without a window: what it shows for a floor
// (the plan picture with its door symbols, or why there is none), zoom and
// rotation steps that keep the centre of the visible area, the hint lines of
// a symbol, the file menu (plan picture and link to an outside file), and
// the editing of door symbols. The frame itself (tools/ui/
// FloorplanFrameUnitUi, TFloorPlanFrame) shows, collects and forwards
// through the small view interface below.
//
// Every command that changes records or files checks the doors right
// (index 2) when it runs: adding or removing a plan picture or a link,
// inserting, saving or deleting a symbol, the plan properties.
//
// A floor's link to an outside file is shared by every workstation, so it is
// outside input: it is opened only when it names an existing regular file
// that is neither executable nor a desktop entry, handed to the desktop as
// one argument; a drive-letter or network path cannot be reached here. What
// is not opened is written to the status list with the reason.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/FloorplanDoorsUnit.h"
#include "tools/FloorplanVisualUnit.h"

// The frame's phrase table ("FloorPlanFrame"), translated.
std::string floorPlanFramePhrase(int32_t number);

// ---- Steps --------------------------------------------------------------------------------

// The zoom after "zoom in": 25 up to 24, 50 from 25 to 49, else + 50; the
// same zoom at 200 or more (nothing happens).
int32_t zoomInStep(int32_t zoom);
// The zoom after "zoom out": above 50 - 50, from 26 to 50 25, from 13 to 25
// 12; the same zoom below 13.
int32_t zoomOutStep(int32_t zoom);
// Quarter turns; a rotation other than 90, 180 or 270 counts as 0.
int32_t rotateRightStep(int32_t rotation);
int32_t rotateLeftStep(int32_t rotation);
// The start zoom of a plan's zoom mode: 1 50, 2 25, else 100.
int32_t startZoomOfMode(uint8_t zoomMode);
// The space before a picture that centres it in a client length (never
// below 0).
int32_t centreSpacer(int32_t clientLength, int32_t pictureLength);

// The symbol editor's buttons; false when the limit kept the value.
// Size: +10 / -10, no growth at 200 or more, no shrinking at 30 or less.
bool stepSymbolSize(TDoorCoord &coord, bool next);
// x: +5 / -5 within 0 .. the picture's own width.
bool stepSymbolX(TDoorCoord &coord, bool next, int32_t pictureWidth);
// y: "next" moves up (-5), "previous" down (+5), within 0 .. the picture's height.
bool stepSymbolY(TDoorCoord &coord, bool next, int32_t pictureHeight);
// Rotation step +1 / -1 modulo 8.
bool stepSymbolRotation(TDoorCoord &coord, bool next);

// The hint lines of a symbol: its hint, its door, the door's cylinder with
// its locking system, the keys that fit the door (at most four lines).
std::vector<std::string> symbolHintLines(const TDoorCoord &coord);
// The hint panel's height for 1 to 4 lines: 25, 41, 57, 73.
int32_t hintPanelHeight(int32_t lineCount);

// Which items of the plan's context menu are enabled.
struct TImagePopupState {
  bool rotate = false;  // also the plan properties
  bool insert = false;
  bool edit = false;    // also delete
};
TImagePopupState imagePopupState(int64_t symbolUnderPointer, int64_t selected, bool editorShown);

// ---- Outside links ------------------------------------------------------------------------

// Why a linked file is not opened; '' when it may be opened.
std::string linkRefusalReason(const std::string &path);
// Opens a linked file when linkRefusalReason allows it, else writes the
// reason to the status list. True when it was handed to the desktop.
bool openFloorplanLink(const std::string &path);
// The opener used (the desktop's, through platform/Process); tests replace it.
extern bool (*floorplanLinkOpener)(const std::string &path);

// ---- Which plan shows a door --------------------------------------------------------------

// The building and floor whose plan shows the door: the plan holding a
// symbol of the door, else (withFallback) the door's own building and floor.
// False when neither is known.
bool floorOfDoorForPlan(int64_t door, bool withFallback, int64_t &building, std::string &floor);

// ---- The frame ------------------------------------------------------------------------------

// What the frame's window offers the rules.
class TFloorPlanFrameView {
 public:
  virtual ~TFloorPlanFrameView() = default;
  // The panel that tells why no plan is shown (the picture, the hint and the
  // editor hidden); its three lines.
  virtual void showNoPlanPanel(const std::string &line1, const std::string &line2, const std::string &line3) = 0;
  virtual void setInfoLine3(const std::string &text) = 0;
  // The rendered view in the picture control (the no-plan panel hidden).
  virtual void showPicture(const TSharedView &shown) = 0;
  // The picture control hidden, letting go of the view it showed (and with
  // it the picture), before another picture is loaded.
  virtual void hidePicture() = 0;
  virtual bool pictureShown() const = 0;
  virtual void setZoomLabels(int32_t zoom, int32_t rotation) = 0;
  // Scroll position and the visible size of the scrolled area.
  virtual int32_t scrollX() const = 0;
  virtual int32_t scrollY() const = 0;
  virtual void setScroll(int32_t x, int32_t y) = 0;
  virtual int32_t viewportWidth() const = 0;
  virtual int32_t viewportHeight() const = 0;
  // The building and floor choices (filled for the building; the floor
  // selected when present).
  virtual void fillPlaceChoices(int64_t building, const std::string &floor) = 0;
  // The hint panel with its lines at a view position; hidden.
  virtual void showHintPanel(const std::vector<std::string> &lines, int32_t x, int32_t y) = 0;
  virtual void moveHintPanel(int32_t x, int32_t y) = 0;
  virtual void hideHintPanel() = 0;
  virtual bool hintPanelShown() const = 0;
  // The symbol editor at a view position, with the hint and door texts.
  virtual void showEditor(const std::string &hint, const std::string &doorText, int32_t x, int32_t y) = 0;
  virtual void moveEditor(int32_t x, int32_t y, bool scrollIntoView) = 0;
  virtual void setEditorDoorText(const std::string &text) = 0;
  virtual void hideEditor() = 0;
  virtual bool editorShown() const = 0;
  virtual std::string editorHint() const = 0;
  // The door chooser for a building's floor; 0 when none was chosen.
  virtual int64_t pickDoor(int64_t building, const std::string &floor) = 0;
  // The main window goes to the door; false when it cannot.
  virtual bool gotoDoor(int64_t door) = 0;
  // Whether the frame sits directly on a form (the full-screen window)
  // rather than on the doors page; the doors page's edit state.
  virtual bool onForm() const = 0;
  virtual bool doorsPageEditing() const = 0;
  virtual void doorsPageClearEditor() = 0;
  // A wait panel while a picture is loaded or rendered.
  virtual void beginWait() = 0;
  virtual void endWait() = 0;
  // Scrolls so that a view position is visible.
  virtual void ensureVisible(int32_t x, int32_t y) = 0;
};

class TFloorPlanFrameLogic {
 public:
  explicit TFloorPlanFrameLogic(TFloorPlanFrameView *view);
  ~TFloorPlanFrameLogic();

  TFloorPlanFrameView *view;
  std::unique_ptr<TVisualFloorplan> visual;
  int64_t building = 0;
  std::string floor;
  TDoorCoord insertPlacement;
  int64_t hintedSymbol = 0;
  TDoorCoord hintPlacement;
  int32_t anchorX = 0, anchorY = 0;  // the editor's place in plan coordinates
  std::function<std::string()> noteMessage;  // the note shown instead of a plan
  bool noteTellsOfLink = false;              // its third line: an outside file is linked

  // Once after creation: a fresh visual, the insert placement (size 40,
  // step 2), the no-plan text "please choose a building".
  void setup();
  // Forgets the plan shown; the next showPlan loads the picture again.
  void newVisual();
  // Without a message the language file's phrase 3. The note is kept by
  // its maker, so that a language switch writes it anew (retranslateNote).
  void showNoPlan(std::function<std::string()> message = nullptr);
  // The note on a missing plan in the language in force, when one is shown.
  void retranslateNote();
  // Puts the kept note into the view, in the language in force.
  void writeNote();
  // Shows the floor's plan (with the door's symbol selected when door is
  // not 0); true when a picture is shown. Opens the floor's outside link.
  bool showPlan(int64_t building, const std::string &floor, int64_t door);
  bool selectDoorSymbol(int64_t door, bool centre);
  void redraw(bool withWait);
  void setZoom(int32_t zoom, bool redraw);
  // A zoom step hides the hover box of a symbol (forgetHint).
  void zoomIn();
  void zoomOut();
  void forgetHint();
  void rotateRight();
  void rotateLeft();
  // The plan point at the centre of the visible area, and scrolling a plan
  // point there.
  void viewCentre(int32_t &x, int32_t &y) const;
  void centreOn(int32_t x, int32_t y);
  void placeHintPanel();
  void applyPlanSettings(bool redraw);

  // The pointer over the picture at a view position (no button pressed).
  void hover(int32_t viewX, int32_t viewY);
  void showHint(int64_t symbol);
  // "+" and "-"; true when consumed.
  bool keyPress(char character);

  // ---- file menu (each checks the doors right first) ----
  bool mayChangeDoors() const;
  // Converts and copies the chosen picture to the floor's plan picture.
  bool addPlanPicture(const std::string &chosenFile);
  // Asks first; then the picture, the plan record and its symbols go, all
  // or nothing.
  bool removePlan();
  bool setPlanLink(const std::string &chosenFile);
  bool deletePlanLink();
  // The link key's length is within bounds; else the error is shown.
  bool linkKeyFits() const;

  // ---- choices ----
  void buildingChosen();
  void floorChosen(int64_t chosenBuilding, const std::string &chosenFloor);

  // ---- symbols ----
  // A click on the picture at a plan point.
  void imageClick(int32_t planX, int32_t planY);
  TImagePopupState popupOpened(int32_t planX, int32_t planY);
  bool insertDoorSymbol();
  void openSymbolEditor();
  void editorSize(bool next);
  void editorX(bool next);
  void editorY(bool next);
  void editorRotation(bool next);
  void chooseDoor();
  bool saveSymbol();
  void cancelEditor();
  // Asks first; the symbol's record is deactivated.
  bool deleteSymbol();
  // The plan properties through the dialog; true when new settings were stored.
  bool planProperties(const std::function<bool(TFloorplanPropsRec &)> &editSettings);

 private:
  void applyRotation(int32_t rotation);
  void placeEditor(bool scrollIntoView);
  void showLinkOf(int64_t building, const std::string &floor);
};
