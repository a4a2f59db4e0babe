/*
 * Drives the floor plan page through its view interface: it loads a plan picture, draws it with
 * its door symbols and turns clicks, menu commands and editor steps into record changes. showPlan
 * is the central path: it finds the picture and the plan record, applies the plan's settings,
 * renders through redraw and follows an outside link. The state of the shown plan lives in visual,
 * including the selected symbol and its unsaved placement, which the editor steps alter until
 * saveSymbol stores it. setup creates that state, so it comes before the other calls. Positions
 * are kept in plan pixels and converted when handed to the view.
 */
#include "tools/FloorplanFrameUnit.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/Process.h"

namespace {

constexpr uint8_t classDoor = 3;
constexpr uint8_t classCylinder = 6;

// The table is built on first use and kept for the rest of the run. The numbers are what the
// callers below pass, and phrase 7 is also fetched by showRemovedElsewhere, so a number must not
// be reused for another text.
TMLStringList *phrases() {
  static TMLStringList *list = nullptr;
  if (!list) {
    list = createMLStringList(lngGerman);
    list->addPhrase("FloorPlanFrame", 0);
    list->addPhrase("Kein gültiges JPG-Bild.", 1);
    list->addPhrase("Eine externe Datei ist verknüpft.", 2);
    list->addPhrase("Bitte wählen Sie ein Stockwerk.", 3);
    list->addPhrase("Bitte wählen Sie ein Gebäude.", 4);
    list->addPhrase("Möchten Sie diesen Grundriss und alle Türsymbole endgültig löschen?", 5);
    list->addPhrase("Möchten Sie das aktive Türsymbol löschen?", 6);
    list->addPhrase("Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz entfernt.", 7);
    list->addPhrase("Windows-Metadateien (%1) können nicht gelesen werden.#13#Bitte wählen Sie ein Bild im Format JPEG oder PNG.", 8);
    list->addPhrase("Verknüpfte Datei nicht geöffnet: Laufwerks- und Netzwerkpfade sind hier nicht erreichbar.", 9);
    list->addPhrase("Verknüpfte Datei nicht geöffnet: Datei nicht gefunden.", 10);
    list->addPhrase("Verknüpfte Datei nicht geöffnet: Programme und Programmverknüpfungen werden nicht gestartet.", 11);
    list->addPhrase("Das Bild kann nicht als Grundriss gespeichert werden: es ist %1 Bildpunkte groß (Breite x Höhe).", 12);
    list->addPhrase("Breite und Höhe eines Grundrisses betragen höchstens %1 Bildpunkte. Bitte verkleinern Sie das Bild.",
                    13);
  }
  return list;
}

bool endsWithNoCase(const std::string &text, const std::string &tail) {
  // Without this test the subtraction below would wrap around for a text shorter than the tail.
  if (text.size() < tail.size()) return false;
  return equalsNoCaseAscii(std::string_view(text).substr(text.size() - tail.size()), tail);
}

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

bool askYesCancel(const std::string &text) {
  // Only Yes counts as consent; with another answer the callers return before they change a record
  // or file.
  return uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrCancel}, mrCancel) == mrYes;
}

// The message for a picture that could not be made into a plan picture.
void showPictureError(const TPictureFileResult &result, const std::string &file) {
  // The cases run from the most specific to the general one: a metafile, a picture too long for
  // JPEG, then the common text with a size remark if there is one.
  if (!result.metafile.empty()) {
    showError(phrases()->getText1(8, result.metafile));
    return;
  }
  if (result.tooLongForJpeg) {
    showError(phrases()->getText1(12, std::to_string(result.width) + " x " + std::to_string(result.height)) + "\r" +
              phrases()->getText1(13, std::to_string(maxJpegSide)) + "\r" + file);
    return;
  }
  std::string text = UnitVT100::phraseText(104);
  const std::string tooLarge = pictureTooLargeText(result, file);
  if (!tooLarge.empty()) text += "\r" + tooLarge;
  showError(text);
}

}  // namespace

std::string floorPlanFramePhrase(int32_t number) { return phrases()->getLngStr(number).text; }

// ---- Steps --------------------------------------------------------------------------------

int32_t zoomInStep(int32_t zoom) {
  // From 12 the steps lead over 25, 50, 100 and 150 to 200, where they end. A zoom between the
  // steps goes up to the next one below 50: 30 becomes 50.
  if (zoom >= 200) return zoom;
  if (zoom <= 24) return 25;
  if (zoom <= 49) return 50;
  return zoom + 50;
}

int32_t zoomOutStep(int32_t zoom) {
  // The way back from 200 is 150, 100, 50, 25, 12. The last value is below 13, so a further step
  // returns it unchanged.
  if (zoom < 13) return zoom;
  if (zoom > 50) return zoom - 50;
  if (zoom >= 26) return 25;
  return 12;
}

int32_t rotateRightStep(int32_t rotation) {
  // An angle that is no quarter turn counts as 0, so 45 turns right to 90, and the left turn takes
  // it to 270.
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
  return rotation == 270 ? 0 : rotation + 90;
}

int32_t rotateLeftStep(int32_t rotation) {
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
  return rotation == 0 ? 270 : rotation - 90;
}

int32_t startZoomOfMode(uint8_t zoomMode) { return zoomMode == 1 ? 50 : zoomMode == 2 ? 25 : 100; }

// The margin that centres a picture smaller than the window: 800 and 500 give 150. A larger
// picture gets 0 instead of a negative margin.
int32_t centreSpacer(int32_t clientLength, int32_t pictureLength) {
  return std::max(0, (clientLength - pictureLength) / 2);
}

bool stepSymbolSize(TDoorCoord &coord, bool next) {
  // The limit is tested before the step, so sizes move in tens between 30 and 200 when they start
  // on a ten. False tells the caller that no redraw is needed.
  if (next ? coord.size >= 200 : coord.size <= 30) return false;
  coord.size += next ? 10 : -10;
  return true;
}

bool stepSymbolX(TDoorCoord &coord, bool next, int32_t pictureWidth) {
  // The position moves by 5 plan pixels and stops once the centre has reached the picture's edge.
  if (next ? coord.x >= pictureWidth : coord.x <= 0) return false;
  coord.x += next ? 5 : -5;
  return true;
}

bool stepSymbolY(TDoorCoord &coord, bool next, int32_t pictureHeight) {
  // Next means upwards here, and y grows downwards, so both the limits and the sign are the
  // reverse of those in stepSymbolX.
  if (next ? coord.y <= 0 : coord.y >= pictureHeight) return false;
  coord.y += next ? -5 : 5;
  return true;
}

bool stepSymbolRotation(TDoorCoord &coord, bool next) {
  const uint8_t old = coord.rotation;
  // A step back adds 7, which modulo 8 is the same as taking away 1 and avoids a negative value: 0
  // becomes 7.
  coord.rotation = uint8_t(((old % 8) + (next ? 1 : 7)) % 8);
  return coord.rotation != old;
}

std::vector<std::string> symbolHintLines(const TDoorCoord &coord) {
  // The order is the symbol's own hint, the door, its cylinder with the key system, and the
  // fitting keys in one line. Parts that do not exist are left out, so the list may be empty,
  // which showHint treats as nothing to show.
  std::vector<std::string> lines;
  if (!coord.hint.empty()) lines.push_back(coord.hint);
  if (coord.door != 0 && DB) {
    lines.push_back(displayTextOfRecord(coord.door));
    const int64_t cylinder = DB->getFirstLinkedId(coord.door, classCylinder);
    if (cylinder != 0) {
      std::string system;
      keysystemNameOfItem(system, cylinder);
      lines.push_back(termCylinder().text + ":  " + displayTextOfRecord(cylinder) + " (" + system + ")");
    }
    std::unique_ptr<TItemList> keys = keysFittingItem(coord.door, true, true);
    if (keys && keys->count() > 0) {
      std::string line = termKeys().text + ": ";
      for (int32_t i = 0; i < keys->count(); ++i) line += (i ? ", " : "") + displayTextOfRecord(keys->get(i));
      lines.push_back(line);
    }
  }
  // Keeps the list within the four lines that hintPanelHeight allows for.
  if (lines.size() > 4) lines.resize(4);
  return lines;
}

// One line gives 25, four give 73. Counts outside 1 to 4 are taken as the nearest of these, so 0
// also gives 25.
int32_t hintPanelHeight(int32_t lineCount) { return 9 + 16 * std::clamp(lineCount, 1, 4); }

TImagePopupState imagePopupState(int64_t symbolUnderPointer, int64_t selected, bool editorShown) {
  // Rotate and insert belong to the bare plan, edit to the selected symbol. Insert and edit are
  // also withheld while the editor is open, since it works on the one selected placement.
  TImagePopupState s;
  s.rotate = symbolUnderPointer == 0;
  s.insert = symbolUnderPointer == 0 && !editorShown;
  s.edit = symbolUnderPointer != 0 && symbolUnderPointer == selected && !editorShown;
  return s;
}

// ---- Outside links ------------------------------------------------------------------------

bool (*floorplanLinkOpener)(const std::string &path) = openDocument;

std::string linkRefusalReason(const std::string &path) {
  // Refused by its form alone, before the file system is asked.
  if (hasDriveOrUncPrefix(path)) return phrases()->getLngStr(9).text;
  const std::string found = findFileNameNoCase(toSystemPath(path));
  struct stat st {};
  // The mode is looked at last, because st holds a valid result only after stat has succeeded.
  // Folders and devices are reported like missing files.
  if (path.empty() || ::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return phrases()->getLngStr(10).text;
  // One execute bit for owner, group or others is enough for a refusal: mode 0755 is refused, 0644
  // passes.
  if ((st.st_mode & 0111) != 0 || endsWithNoCase(found, ".desktop")) return phrases()->getLngStr(11).text;
  return std::string();
}

bool openFloorplanLink(const std::string &path) {
  const std::string reason = linkRefusalReason(path);
  if (!reason.empty()) {
    // The reason goes to the status list and not into a message box, so showing a plan with a dead
    // link is not interrupted.
    TStatusMsgList::addStatus(globalStatusList, 2, rFileNotFound, "FloorplanFrameUnit.openFloorplanLink()", reason,
                              path);
    return false;
  }
  // The name is resolved in the same way as in linkRefusalReason, so the file opened is the one
  // that was checked. Without an opener the result is false.
  return floorplanLinkOpener && floorplanLinkOpener(findFileNameNoCase(toSystemPath(path)));
}

// ---- Which plan shows a door --------------------------------------------------------------

bool floorOfDoorForPlan(int64_t door, bool withFallback, int64_t &building, std::string &floor) {
  building = 0;
  floor.clear();
  const int64_t plan = planOfDoor(door);
  if (plan != 0) {
    // Asked with the plan record instead of the door, so the place comes from the plan that shows
    // the door, even if the door itself names another floor.
    buildingAndFloorOfDoor(plan, building, floor);
    return building != 0;
  }
  if (!withFallback) return false;
  buildingAndFloorOfDoor(door, building, floor);
  // Without a plan both parts are needed, as the picture name is made from building and floor.
  return building != 0 && !floor.empty();
}

// ---- The frame ------------------------------------------------------------------------------

TFloorPlanFrameLogic::TFloorPlanFrameLogic(TFloorPlanFrameView *frameView) : view(frameView) {}
TFloorPlanFrameLogic::~TFloorPlanFrameLogic() = default;

void TFloorPlanFrameLogic::setup() {
  newVisual();
  insertPlacement = TDoorCoord{};
  // The starting values for the first symbol inserted: size 40 and step 2, which is 45 degrees.
  // saveSymbol later replaces them with those of the symbol saved last.
  insertPlacement.size = 40;
  insertPlacement.rotation = 2;
  showNoPlan([] { return phrases()->getLngStr(4).text; });
}

// Drops the picture, the plan id and the selection together. Callers use it before showPlan to
// force a new load. The hint marker is cleared as well, so that a symbol of the next plan can show
// its box.
void TFloorPlanFrameLogic::newVisual() {
  visual = std::make_unique<TVisualFloorplan>();
  hintedSymbol = 0;
}

void TFloorPlanFrameLogic::showNoPlan(std::function<std::string()> message) {
  view->hideHintPanel();
  view->hideEditor();
  // The note is kept as a function rather than a text, so retranslateNote can produce it again in
  // another language.
  noteMessage = message ? std::move(message) : [] { return getPhraseByIDCR(3); };
  // Reset before the note is written. A caller that also has a link must therefore call showLinkOf
  // after this method, or the line about the link is lost.
  noteTellsOfLink = false;
  writeNote();
}

void TFloorPlanFrameLogic::retranslateNote() {
  if (noteMessage && !view->pictureShown()) writeNote();
}

void TFloorPlanFrameLogic::writeNote() {
  const std::string text = noteMessage();
  // The text up to the first carriage return is the heading, the rest the explanation: "A\rB\rC"
  // gives "A" and "B\rC".
  const size_t cr = text.find('\r');
  view->showNoPlanPanel(trimStr(text.substr(0, cr)), cr == std::string::npos ? std::string() : text.substr(cr + 1),
                        noteTellsOfLink ? phrases()->getLngStr(2).text : std::string());
}

void TFloorPlanFrameLogic::showLinkOf(int64_t forBuilding, const std::string &forFloor) {
  std::string link;
  // The existence test is switched off so that a link to a missing file still reaches
  // openFloorplanLink and is reported there.
  getFloorplanLink(link, forBuilding, forFloor, false);
  if (link.empty()) return;
  // The note tells of a file that is there; what may not be opened goes to
  // the status list (openFloorplanLink).
  if (fileExistsW(toSystemPath(link)) && !hasDriveOrUncPrefix(link)) {
    noteTellsOfLink = true;
    view->setInfoLine3(phrases()->getLngStr(2).text);
  }
  openFloorplanLink(link);
}

bool TFloorPlanFrameLogic::showPlan(int64_t forBuilding, const std::string &forFloor, int64_t door) {
  view->hideEditor();
  view->hideHintPanel();
  std::string file;
  floorplanPictureFile(file, forBuilding, forFloor);
  bool fresh = false, waiting = false;
  // The same file keeps the loaded picture with its zoom, rotation and selection. A failed load
  // leaves no file name behind, so the next call tries again.
  if (visual->views.count() == 0 || file != visual->views.fileName) {
    newVisual();
    fresh = true;
    view->fillPlaceChoices(forBuilding, forFloor);
    building = forBuilding;
    floor = forFloor;
    // Has to be known before applyPlanSettings, which reads the settings from this record.
    visual->plan = findFloorplanRecord(forBuilding, forFloor);
    if (!fileExistsW(file)) {
      // Without a building no plan can be added: the note asks for one
      // instead of telling how to add a plan.
      if (forBuilding <= 0) showNoPlan([] { return phrases()->getLngStr(4).text; });
      else showNoPlan();
      showLinkOf(forBuilding, forFloor);
      return false;
    }
    // The picture shown so far goes before the next one is read, so that
    // two large plans are never held at once.
    view->hidePicture();
    view->beginWait();
    waiting = true;
    uiHooks().processMessages();
    // No redraw yet, as there is no picture. The settings are needed now because the start zoom is
    // taken from them after the load.
    applyPlanSettings(false);
    TPictureFileResult result;
    if (!visual->views.load(findFileNameNoCase(file), &result)) {
      view->endWait();
      // Result and file are captured by value, since the note may be written again long after this
      // call has returned.
      showNoPlan([result, file] {
        std::string text = phrases()->getLngStr(1).text;
        const std::string tooLarge = pictureTooLargeText(result, file);
        if (!tooLarge.empty()) text += "\r" + tooLarge;
        return text;
      });
      showLinkOf(forBuilding, forFloor);
      return false;
    }
    visual->views.fileName = file;
    visual->rotation = 0;
    visual->zoom = uint16_t(startZoomOfMode(visual->settings.zoomMode));
  } else if (visual->plan == 0) {
    // Another workstation may have placed the floor's first symbol meanwhile.
    visual->plan = findFloorplanRecord(forBuilding, forFloor);
  }
  if (door == 0) {
    redraw(false);
    // A newly loaded plan starts at its top edge; the horizontal position is kept.
    if (fresh) view->setScroll(view->scrollX(), 0);
  } else if (!selectDoorSymbol(door, true)) {
    redraw(false);
  }
  if (waiting) view->endWait();
  showLinkOf(forBuilding, forFloor);
  return true;
}

bool TFloorPlanFrameLogic::selectDoorSymbol(int64_t door, bool centre) {
  TMiniDB *db = DB;
  if (!db || door <= 0 || visual->plan == 0) return false;
  TItemList symbols;
  db->getLinkedIds(door, classPlanComponent, &symbols);
  int64_t found = 0;
  // A door can have symbols on several plans, so the first one linked to the plan on show is
  // taken.
  for (int64_t symbol : symbols)
    if (db->isLinked(symbol, classFloorplan, visual->plan)) {
      found = symbol;
      break;
    }
  if (found == 0) return false;
  visual->selected = found;
  readDoorCoord(found, visual->selectedPlacement);
  redraw(false);
  // Scrolls after the redraw, when the view holds the picture the position refers to.
  if (centre) centreOn(visual->selectedPlacement.x, visual->selectedPlacement.y);
  return true;
}

void TFloorPlanFrameLogic::redraw(bool withWait) {
  if (withWait) {
    view->beginWait();
    uiHooks().processMessages();
  }
  // If rendering yields nothing, the picture and the labels stay as they were.
  if (TSharedView shown = visual->render()) {
    view->showPicture(shown);
    view->setZoomLabels(visual->zoom, visual->rotation);
  }
  if (withWait) view->endWait();
}

void TFloorPlanFrameLogic::placeEditor(bool scrollIntoView) {
  // Works on copies, so the anchor stays in plan pixels and can be converted again after the next
  // zoom or turn.
  int32_t x = anchorX, y = anchorY;
  visual->planToView(x, y);
  view->moveEditor(x, y, scrollIntoView);
}

void TFloorPlanFrameLogic::setZoom(int32_t zoom, bool withRedraw) {
  if (!view->pictureShown()) return;
  const int32_t oldZoom = visual->zoom;
  // Set before the editor and the hint are moved, because their places are converted through
  // visual. openSymbolEditor calls this method without a redraw just to refresh the labels and
  // those places.
  visual->zoom = uint16_t(zoom);
  if (withRedraw) redraw(true);
  view->setZoomLabels(visual->zoom, visual->rotation);
  // The view scrolls after the editor only when the zoom has grown, which may push the editor out
  // of sight.
  if (view->editorShown()) placeEditor(zoom > oldZoom);
  placeHintPanel();
}

void TFloorPlanFrameLogic::viewCentre(int32_t &x, int32_t &y) const {
  // The middle of the visible part: scrolled to 200 in a window 800 wide, this is view x 600,
  // which is then turned into a plan position.
  x = view->scrollX() + view->viewportWidth() / 2;
  y = view->scrollY() + view->viewportHeight() / 2;
  visual->viewToPlan(x, y);
}

void TFloorPlanFrameLogic::centreOn(int32_t x, int32_t y) {
  visual->planToView(x, y);
  view->setScroll(x - view->viewportWidth() / 2, y - view->viewportHeight() / 2);
}

void TFloorPlanFrameLogic::zoomIn() {
  if (visual->zoom >= 200) return;
  forgetHint();
  int32_t x = 0, y = 0;
  // The centre is read at the old zoom and restored at the new one, so the same spot of the plan
  // stays in the middle. Reading it after setZoom would give another spot.
  viewCentre(x, y);
  setZoom(zoomInStep(visual->zoom), true);
  centreOn(x, y);
}

void TFloorPlanFrameLogic::zoomOut() {
  if (visual->zoom < 13) return;
  forgetHint();
  int32_t x = 0, y = 0;
  viewCentre(x, y);
  setZoom(zoomOutStep(visual->zoom), true);
  centreOn(x, y);
}

// A zoom puts other parts of the plan under the pointer: the hover box of
// the symbol that was under it goes, and comes again when the pointer rests
// on a symbol.
void TFloorPlanFrameLogic::forgetHint() {
  view->hideHintPanel();
  hintedSymbol = 0;
}

void TFloorPlanFrameLogic::rotateRight() { applyRotation(rotateRightStep(visual->rotation)); }

void TFloorPlanFrameLogic::rotateLeft() { applyRotation(rotateLeftStep(visual->rotation)); }

// A quarter turn keeps the zoom and brings the open editor or hint back into view.
void TFloorPlanFrameLogic::applyRotation(int32_t rotation) {
  visual->rotation = uint16_t(rotation);
  // The unchanged zoom makes setZoom redraw and move the editor and the hint without scrolling, so
  // the scrolling is done separately below.
  setZoom(visual->zoom, true);
  if (view->editorShown())
    placeEditor(true);
  else if (view->hintPanelShown()) {
    int32_t x = hintPlacement.x, y = hintPlacement.y;
    visual->planToView(x, y);
    view->ensureVisible(x, y);
  }
}

void TFloorPlanFrameLogic::placeHintPanel() {
  if (!view->hintPanelShown()) return;
  int32_t x = hintPlacement.x, y = hintPlacement.y;
  visual->planToView(x, y);
  view->moveHintPanel(x, y);
}

void TFloorPlanFrameLogic::applyPlanSettings(bool withRedraw) {
  // Remembered before the settings are overwritten, to tell below whether the picture itself looks
  // different.
  const bool oldGray = visual->settings.gray;
  // Without a plan record the settings already in visual stay in force.
  if (visual->plan != 0) readPlanSettings(visual->plan, visual->settings);
  bool changed = false;
  if (visual->settings.doorColour != doorSymbolColour || visual->settings.selectedColour != selectedDoorSymbolColour) {
    doorSymbolColour = visual->settings.doorColour;
    selectedDoorSymbolColour = visual->settings.selectedColour;
    changed = true;
  }
  // A changed start zoom alone causes no redraw, as it takes effect when the plan is next loaded.
  if (withRedraw && (changed || visual->settings.gray != oldGray)) redraw(true);
}

void TFloorPlanFrameLogic::hover(int32_t viewX, int32_t viewY) {
  visual->viewToPlan(viewX, viewY);
  const int64_t symbol = findDoorSymbolAt(visual->plan, viewX, viewY);
  // The box of a symbol is built once and not at each pointer move. Moving onto bare plan does not
  // hide it here.
  if (symbol != 0 && symbol != hintedSymbol) showHint(symbol);
}

void TFloorPlanFrameLogic::showHint(int64_t symbol) {
  TDoorCoord coord;
  if (!readDoorCoord(symbol, coord)) return;
  // Noted even when there is nothing to show, so that a symbol without hint and door is not read
  // again at each move.
  hintedSymbol = symbol;
  hintPlacement = coord;
  const std::vector<std::string> lines = symbolHintLines(coord);
  if (lines.empty()) {
    view->hideHintPanel();
    return;
  }
  // The box stands 10 plan pixels right of and below the centre. The shifted place is kept for
  // placeHintPanel, which must not add the offset again.
  hintPlacement.x += 10;
  hintPlacement.y += 10;
  int32_t x = hintPlacement.x, y = hintPlacement.y;
  visual->planToView(x, y);
  view->showHintPanel(lines, x, y);
}

bool TFloorPlanFrameLogic::keyPress(char character) {
  if (character == '+') {
    zoomIn();
    return true;
  }
  if (character == '-') {
    zoomOut();
    return true;
  }
  return false;
}

// ---- File menu ----------------------------------------------------------------------------

bool TFloorPlanFrameLogic::mayChangeDoors() const { return userAuth && !userAuth->isForbidden(rightChangeDoors); }

bool TFloorPlanFrameLogic::addPlanPicture(const std::string &chosenFile) {
  if (!mayChangeDoors() || building <= 0 || chosenFile.empty()) return false;
  view->beginWait();
  uiHooks().processMessages();
  std::string jpeg;
  TPictureFileResult result;
  if (!convertPictureToJpegFile(jpeg, chosenFile, &result)) {
    view->endWait();
    showPictureError(result, chosenFile);
    return false;
  }
  std::string target;
  floorplanPictureFile(target, building, floor);
  target = findFileNameNoCase(target);
  // The copy goes through a temporary file beside the target, so a failed
  // copy leaves the old picture whole.
  if (jpeg != target && !copyFileBuffered(jpeg, target, true, true, false)) {
    view->endWait();
    showError(UnitVT100::phraseText(134) + "\r" + target);
    return false;
  }
  view->endWait();
  // The new picture has the same file name as the old one, so without a fresh visual showPlan
  // would keep showing the loaded picture.
  newVisual();
  return showPlan(building, floor, 0);
}

bool TFloorPlanFrameLogic::removePlan() {
  if (!mayChangeDoors() || building <= 0) return false;
  // Asked before the lock is taken, so other workstations are not held up while the question is
  // open.
  if (!askYesCancel(phrases()->getLngStr(5).text)) return false;
  TMiniDB *db = DB;
  if (!db) return false;
  int32_t token = 0;
  // Held from here on, the data-folder lock keeps other workstations from
  // adding symbols: the records read now are all there are.
  if (!lockForChange(*db, token)) return false;
  const int64_t plan = findFloorplanRecord(building, floor);
  // The doors are locked along with the symbols because their links are affected. A missing plan
  // is 0 here and is dropped by changeFloorplanRecords.
  std::vector<int64_t> ids = {plan, building}, symbols;
  if (plan != 0) {
    TItemList linked;
    db->getLinkedIds(plan, classPlanComponent, &linked);
    for (int64_t symbol : linked) {
      symbols.push_back(symbol);
      ids.push_back(symbol);
      TItemList doors;
      db->getLinkedIds(symbol, classDoor, &doors);
      ids.insert(ids.end(), doors.begin(), doors.end());
    }
  }
  std::string file;
  floorplanPictureFile(file, building, floor);
  file = findFileNameNoCase(file);
  // The picture is put aside first and deleted only once the records are
  // stored, so any refusal leaves picture and records as they were.
  std::string parked;
  if (fileExistsW(file)) {
    parked = file + ".del";
    if (!moveFileRetry(file, parked)) {
      db->unlockDatabaseFile(token);
      showError(UnitVT100::phraseText(134) + "\r" + file);
      return false;
    }
  }
  // With no plan record, putting the picture aside is the whole job and counts as success.
  // Otherwise the symbols go before their plan, and each active one is tried even after one has
  // failed, since the call stands before "&& ok".
  const bool removed = plan == 0 || changeFloorplanRecords(ids, [&](TMiniDB *store) {
                         bool ok = true;
                         for (int64_t symbol : symbols)
                           if (store->isActive(symbol)) ok = store->deactivateRecord(symbol) && ok;
                         return store->deactivateRecord(plan) && ok;
                       });
  if (!parked.empty()) {
    if (removed)
      deleteFileOrLater(parked);
    else
      moveFileRetry(parked, file);
  }
  db->unlockDatabaseFile(token);
  // The file was moved away and perhaps back, so the page is rebuilt from what is on disk now,
  // also after a refusal.
  newVisual();
  showPlan(building, floor, 0);
  return removed;
}

bool TFloorPlanFrameLogic::linkKeyFits() const {
  std::string key;
  floorplanLinkKey(key, floor);
  // Refused with a message beforehand, because getFloorplanLink would not look up a longer key.
  if (key.size() <= kMaxLinkKeyLength) return true;
  showError(getResultText(rLineTooLong) + "\r" + floor);
  return false;
}

bool TFloorPlanFrameLogic::setPlanLink(const std::string &chosenFile) {
  if (!mayChangeDoors() || building <= 0 || chosenFile.empty() || !linkKeyFits()) return false;
  std::string key;
  floorplanLinkKey(key, floor);
  const int64_t house = building;
  if (!changeFloorplanRecords({house}, [&](TMiniDB *db) {
        if (!db->isActive(house)) {
          showRemovedElsewhere();
          return false;
        }
        db->setValue(house, key, chosenFile);
        return true;
      }))
    return false;
  // Reached only when the link has been stored, so the page does not announce a link that was
  // refused.
  noteTellsOfLink = true;
  view->setInfoLine3(phrases()->getLngStr(2).text);
  openFloorplanLink(chosenFile);
  return true;
}

bool TFloorPlanFrameLogic::deletePlanLink() {
  if (!mayChangeDoors() || building <= 0) return false;
  std::string key;
  floorplanLinkKey(key, floor);
  const int64_t house = building;
  return changeFloorplanRecords({house}, [&](TMiniDB *db) {
    // Only the building's field is removed; the linked file itself is not touched.
    db->deleteValue(house, key);
    return true;
  });
}

// ---- Choices ------------------------------------------------------------------------------

void TFloorPlanFrameLogic::buildingChosen() {
  // A building alone names no picture. The state is emptied so that the next floor chosen is
  // loaded anew, even if it is the one shown before.
  newVisual();
  showNoPlan([] { return phrases()->getLngStr(3).text; });
}

void TFloorPlanFrameLogic::floorChosen(int64_t chosenBuilding, const std::string &chosenFloor) {
  // No door is selected on a floor chosen this way.
  showPlan(chosenBuilding, chosenFloor, 0);
}

// ---- Symbols ------------------------------------------------------------------------------

void TFloorPlanFrameLogic::imageClick(int32_t planX, int32_t planY) {
  // Selecting another symbol would overwrite the unsaved placement the editor is working on.
  if (view->editorShown()) return;
  const int64_t symbol = findDoorSymbolAt(visual->plan, planX, planY);
  if (symbol == 0) return;
  TDoorCoord coord;
  readDoorCoord(symbol, coord);
  if (coord.door != 0) {
    // If the page cannot go to the door and the plan does not stand on a form of its own, the
    // click is dropped and the old selection stays.
    if (!view->gotoDoor(coord.door) && !view->onForm()) return;
  } else if (!view->onForm()) {
    // A symbol without a door empties the doors page, which must not happen while something is
    // being edited there.
    if (view->doorsPageEditing()) return;
    view->doorsPageClearEditor();
  }
  visual->selected = symbol;
  visual->selectedPlacement = coord;
  redraw(false);
}

TImagePopupState TFloorPlanFrameLogic::popupOpened(int32_t planX, int32_t planY) {
  view->hideHintPanel();
  // The place of the popup is where insertDoorSymbol will put a new symbol.
  insertPlacement.x = planX;
  insertPlacement.y = planY;
  const int64_t symbol = findDoorSymbolAt(visual->plan, planX, planY);
  // Selects the symbol under the pointer first, so that edit can be offered for it. If the click
  // is refused, the selection differs from the symbol and edit stays off.
  if (symbol != visual->selected) imageClick(planX, planY);
  return imagePopupState(symbol, visual->selected, view->editorShown());
}

bool TFloorPlanFrameLogic::insertDoorSymbol() {
  if (!mayChangeDoors() || visual->views.count() == 0) return false;
  // A picture can exist without a plan record; the record is made with the first symbol.
  if (visual->plan == 0) {
    const int64_t plan = newFloorplan(building, floor, visual->views.fileName);
    if (plan == 0) return false;
    visual->plan = plan;
  }
  // Size and rotation carry over from the symbol saved last, while door and hint belong to one
  // symbol and start empty.
  insertPlacement.door = 0;
  insertPlacement.hint.clear();
  const int64_t symbol = newDoorSymbol(visual->plan, insertPlacement, kDoorSymbolType);
  if (symbol == 0) return false;
  visual->selected = symbol;
  visual->selectedPlacement = insertPlacement;
  redraw(false);
  // The symbol is already stored at this point, so cancelling the editor leaves it on the plan as
  // inserted.
  openSymbolEditor();
  return true;
}

void TFloorPlanFrameLogic::openSymbolEditor() {
  view->hideHintPanel();
  const TDoorCoord &p = visual->selectedPlacement;
  // The editor stands 14 plan pixels right of and below the centre: a symbol at (100, 80) gives
  // (114, 94).
  anchorX = p.x + 14;
  anchorY = p.y + 14;
  int32_t x = anchorX, y = anchorY;
  visual->planToView(x, y);
  view->showEditor(p.hint, p.door != 0 ? displayTextOfRecord(p.door) : "---", x, y);
  setZoom(visual->zoom, false);
}

void TFloorPlanFrameLogic::editorSize(bool next) {
  // Changes the placement in memory and redraws from it; the record stays as it is until
  // saveSymbol.
  if (stepSymbolSize(visual->selectedPlacement, next)) redraw(false);
}

void TFloorPlanFrameLogic::editorX(bool next) {
  if (stepSymbolX(visual->selectedPlacement, next, visual->views.width)) redraw(false);
}

void TFloorPlanFrameLogic::editorY(bool next) {
  if (stepSymbolY(visual->selectedPlacement, next, visual->views.height)) redraw(false);
}

void TFloorPlanFrameLogic::editorRotation(bool next) {
  if (stepSymbolRotation(visual->selectedPlacement, next)) redraw(false);
}

void TFloorPlanFrameLogic::chooseDoor() {
  const int64_t door = view->pickDoor(building, floor);
  // With 0 no door was picked and the present one stays. A picked door is noted here and linked by
  // writeDoorCoord on saving.
  if (door == 0) return;
  visual->selectedPlacement.door = door;
  view->setEditorDoorText(displayTextOfRecord(door));
}

bool TFloorPlanFrameLogic::saveSymbol() {
  if (!mayChangeDoors()) return false;
  visual->selectedPlacement.hint = trimStr(view->editorHint());
  // A refused save keeps the editor open with the changes.
  if (!writeDoorCoord(visual->selected, visual->selectedPlacement)) return false;
  view->hideEditor();
  view->hideHintPanel();
  // Lets the next hover over this symbol build its box again with the saved text.
  hintedSymbol = 0;
  // The saved symbol becomes the pattern for the next one inserted.
  insertPlacement = visual->selectedPlacement;
  redraw(false);
  return true;
}

void TFloorPlanFrameLogic::cancelEditor() {
  view->hideEditor();
  // Reads the stored placement back, which undoes the steps made in the editor.
  readDoorCoord(visual->selected, visual->selectedPlacement);
  redraw(false);
}

bool TFloorPlanFrameLogic::deleteSymbol() {
  if (!mayChangeDoors() || visual->selected == 0) return false;
  if (!askYesCancel(phrases()->getLngStr(6).text)) return false;
  const int64_t symbol = visual->selected;
  // Looked up so that the door is locked as well; 0 for a symbol without a door is dropped from
  // the lock list.
  const int64_t door = DB ? DB->getFirstLinkedId(symbol, classDoor) : 0;
  const bool deleted = changeFloorplanRecords({symbol, visual->plan, door}, [&](TMiniDB *db) {
    if (!db->isActive(symbol)) {
      showRemovedElsewhere();
      return false;
    }
    return db->deactivateRecord(symbol);
  });
  // After a refusal the symbol stays selected with its placement, so the deletion can be tried
  // again.
  if (deleted) {
    visual->selected = 0;
    visual->selectedPlacement = TDoorCoord{};
  }
  redraw(false);
  return deleted;
}

bool TFloorPlanFrameLogic::planProperties(const std::function<bool(TFloorplanPropsRec &)> &editSettings) {
  if (!mayChangeDoors() || visual->plan == 0) return false;
  TFloorplanPropsRec settings;
  // The settings are edited in a copy. If editSettings returns false, neither the record nor the
  // shown plan changes.
  if (!readPlanSettings(visual->plan, settings) || !editSettings(settings)) return false;
  if (!writePlanSettings(visual->plan, settings)) return false;
  // Runs after the store has taken the settings, because it reads them back from the plan record.
  applyPlanSettings(true);
  return true;
}
