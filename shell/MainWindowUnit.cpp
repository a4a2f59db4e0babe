/*
 * Holds window rules as plain calculations on numbers and text, so they run without a window.
 * restoreWindowPlacement and windowStateText are the reading and writing side of one stored text.
 * layoutPageArea splits a client area into tab row, frames and border, and clientSizeForPages goes
 * the opposite way with the same margins. The phrase table is built on first use, and modeColour
 * reads the global mode flags at each call.
 */
#include "shell/MainWindowUnit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"

TMainWindowAccess *mainWindowAccess = nullptr;

namespace {

// The table is built by the first call and kept in a function static, so later calls return the
// same object; it is not deleted here.
TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  // Each text carries its own entry number, and callers ask by that number. The gaps (6 to 11, 18,
  // 20, 24, 31, 39) are therefore harmless and lines may be moved, but renumbering one changes
  // what its callers show.
  const struct {
    int32_t entry;
    const char *text;
  } entries[] = {
      {0, "Unit1"},
      {1, "Warnung: Sie rufen das Programm im Netzwerk auf, obwohl#13#dort nur ein fester lokaler Datenpfad "
          "hinterlegt wurde,#13#der wahrscheinlich für diesen PC nicht gültig ist.#13##13#Programm-Pfad: "
          "%1#13#Daten-Pfad:"},
      {2, "Keine Schreib-/Lösch-Zugriffsrechte im Datenordner#13#%1"},
      {3, "Die Bildauflösung ist zu gering.#13#Bitte stellen Sie mindestens 800x600 Pixel ein."},
      {4, "Keine Schreibrechte für Dateien in#13#%1#13##13#Das Programm wird beendet!"},
      {5, "Die Übergabe-Seite ist selbsterklärend durch den Hilfetext am rechten Rand."},
      {12, "Die Funktion wurde aktiviert."},
      {13, "Bitte loggen Sie sich zunächst ein."},
      {14, "Für diese Seite ist keine Druckfunktion vorgesehen."},
      {15, "Export läuft ..."},
      {16, "Fehler beim Erzeugen von Datei"},
      {17, "Fehler beim Schreiben von Datei"},
      {19, "Die gewählte Sprache kann evtl. nicht richtig angezeigt werden."},
      {21, "für"},
      {22, "nach Position"},
      {23, "Um Ihnen die Einarbeitung zu erleichtern#13#wurden zufällige Demo-Daten angelegt,#13#die Sie nach "
           "Belieben verändern können."},
      {25, "Die Datenbank zeigt an, dass sie bereits an diesem Arbeitsplatz in Benutzung ist."},
      {26, "Bitte klären Sie mit dem Hersteller oder Ihrem Administrator, ob eine Konfigurationsänderung nötig ist."},
      {27, "Ihre Änderungsbefugnisse wurden vorsichtshalber vorübergehend deaktiviert."},
      {28, "Das Programm befindet sich im Sandkasten-Modus,#13#der durch die rote Umrahmung symbolisiert wird."},
      {29, "Alle Eingaben, die Sie im Sandkasten vornehmen,#13#wirken sich nicht auf die Original-Datenbank aus."},
      {30, "Sie können den Sandkasten über die Menüpunkte#13#- Datei | Logout (F10)  oder#13#- Datei | Sandkasten  "
           "verlassen."},
      {32, "Sie arbeiten im Sandkasten-Modus.#13#Möchten Sie den Sandkasten beenden?"},
      {33, "Im sogenannten Sandkasten können Sie Test-Eingaben oder#13#Import-Tests ohne Wirkung auf die "
           "Original-Datenbank vornehmen."},
      {34, "Möchten Sie einen Sandkasten, d.h. eine vorübergehende Kopie#13#Ihrer Datenbank, erstellen?"},
      {35, "Der Sandkasten konnte nicht angelegt werden."},
      {36, "Screenshot per E-Mail versenden?"},
      {37, "Bildschirmfoto vom Vaultra"},
      {38, "Screenshot siehe Anhang"},
      {40, "Das Feld \"Nr.\" ist leer.#13#Möchten Sie eine Blanko-Quittung drucken?"},
      {41, "Person auswählen"},
      {42, "Schlüssel auswählen"},
      {43, "Schlüsselausgabe"},
      {44, "Möchten Sie den Sandkasten löschen?"},
  };
  for (const auto &e : entries) table->addPhrase(e.text, e.entry);
  return table;
}

// The converter answers -1 both for a non-number and for a real "-1", so the text itself decides
// between them: "abc" gives 0, "-1" stays -1. The clamp to a million either way keeps the later
// sums of position and size within int.
int itemAsInt(const std::string &text) {
  const int64_t v = strToInt64OrMinus1(trimStr(text));
  if (v == -1 && trimStr(text) != "-1") return 0;
  return static_cast<int>(std::clamp<int64_t>(v, -1000000, 1000000));
}

}  // namespace

std::string getUnit1Phrase(int32_t entry) { return phrases()->getLngStr(entry).text; }
std::string getUnit1PhraseArg(int32_t entry, const std::string &value) { return phrases()->getText1(entry, value); }

TWindowPlacement restoreWindowPlacement(const std::string &text, const TIntRect &workArea, int screenWidth,
                                        int screenHeight, int currentWidth, int currentHeight) {
  TWindowPlacement placement;
  // A maximised window still gets a normal rectangle to be placed in first: a work area of 1920 x
  // 1040 at 0,0 gives 100,100 with 1720 x 840.
  if (text.empty() || text == "1") {
    placement.kind = TWindowPlacement::maximize;
    placement.rect = {workArea.left + 100, workArea.top + 100, std::max(0, workArea.width - 200),
                      std::max(0, workArea.height - 200)};
    return placement;
  }
  std::vector<std::string> items;
  std::string rest = text;
  for (;;) {
    const size_t at = rest.find(';');
    items.push_back(rest.substr(0, at));
    if (at == std::string::npos) break;
    rest.erase(0, at + 1);
  }
  // The rectangle below is built before the number of items is checked, so an item that is not
  // there has to read as 0 here.
  auto item = [&](size_t i) { return i < items.size() ? itemAsInt(items[i]) : 0; };
  TIntRect r{std::max(0, item(0)), std::max(0, item(1)), std::max(kMinWindowWidth, item(2)),
             std::max(kMinWindowHeight, item(3))};
  // What counts is the number of items, not their content: "5;5" is only centred at its current
  // size, while "1;2;3;" has an empty fourth item and so gets bounds with the minimum height.
  if (items.size() < 4) {
    placement.kind = TWindowPlacement::centre;
    placement.rect = {std::max(0, (screenWidth - currentWidth) / 2), std::max(0, (screenHeight - currentHeight) / 2),
                      currentWidth, currentHeight};
    return placement;
  }
  // Only the position gives way, never the size. On a screen 1920 wide, left 1000 with width 1200
  // moves to 720; a window wider than the screen starts at 0.
  if (r.left + r.width > screenWidth) r.left = std::max(0, screenWidth - r.width);
  if (r.top + r.height > screenHeight) r.top = std::max(0, screenHeight - r.height);
  placement.kind = TWindowPlacement::bounds;
  placement.rect = r;
  return placement;
}

// Must stay readable for restoreWindowPlacement. A maximised window stores no bounds, and "1"
// cannot be mistaken for bounds because those contain semicolons.
std::string windowStateText(bool maximized, const TIntRect &b) {
  if (maximized) return "1";
  return std::to_string(b.left) + ";" + std::to_string(b.top) + ";" + std::to_string(b.width) + ";" +
         std::to_string(b.height);
}

TIntRect optimalWindowBounds(const TIntRect &workArea) {
  int width = std::min(1350, workArea.width);
  int height = std::min(1130, workArea.height);
  // Width is tested with < and height with ==, so a window that fills the work area both ways is
  // not shortened. A work area of 1920 x 1040 at 0,0 gives 1350 x 1020 at 285,10.
  if (width < workArea.width && height == workArea.height) height -= 20;
  return {workArea.left + std::max(0, (workArea.width - width) / 2), workArea.top + (workArea.height - height) / 2,
          width, height};
}

namespace {
// The room the page area leaves at the sides and above and below it.
constexpr int kPageAreaSides = 20, kPageAreaTopAndBottom = 30;
// Shared by layoutPageArea and clientSizeForPages, which agree only while both use the same tab
// row height.
int tabRowHeight(int zoomed14) { return zoomed14 + 29; }
}  // namespace

TPageAreaLayout layoutPageArea(int W, int H, int charWidth, int textHeight, int zoomed14, int leftImageWidth) {
  // The largest page area grows with the font: an "X" 9 wide and a text height of 16 give 1289 x
  // 1033. Multiplying before dividing keeps the precision of the integer arithmetic.
  const int maxW = charWidth * 1289 / 9;
  const int maxH = textHeight * 1033 / 16;
  // The font's limit is applied last and so wins over the minimum size: with an "X" 5 wide the
  // area is 716 wide, although the minimum is 789.
  const int w = std::min(std::max(W - kPageAreaSides, kMinWindowWidth), maxW);
  const int h = std::min(std::max(H - kPageAreaTopAndBottom, kMinWindowHeight), maxH);
  const int left = std::max(0, (W - w) / 2);
  const int top = std::max(0, (H - h) / 2);
  const int tabH = tabRowHeight(zoomed14);
  TPageAreaLayout l;
  l.pageControl = {left, top, w, tabH};
  // The frames lie 1 pixel inside the area at the left, right and bottom, while the bevel reaches
  // its edges and starts 2 pixels up in the tab row. With w 1289, h 1033 and a tab row of 43, the
  // frames are 1287 x 989.
  l.frames = {left + 1, top + tabH, w - 2, h - tabH - 1};
  l.bevel = {left, top + tabH - 2, w, h - tabH + 2};
  l.bottomPanelHeight = H - top - h;
  l.leftImage = {0, top + 48, leftImageWidth, h - 48};
  return l;
}

// Reverses layoutPageArea as long as its font limits are not reached: pages of 1287 x 989 with a
// zoomed14 of 14 need 1309 x 1063. A change to the borders there has to be made here too.
TIntRect clientSizeForPages(int pageWidth, int pageHeight, int zoomed14) {
  // The frames are the page area less its border (2 wide, 1 below) and the
  // tab row.
  return {0, 0, pageWidth + 2 + kPageAreaSides, pageHeight + tabRowHeight(zoomed14) + 1 + kPageAreaTopAndBottom};
}

int baseFontSize(double screenScale, int monitorWidth, int defaultSize, int widthOfXAtSize10) {
  int size = defaultSize;
  // The scale goes before the monitor width: at 1.5 the size is 14 (14.25 rounded), even on a wide
  // monitor.
  if (screenScale >= 1.3)
    size = static_cast<int>(std::lround(9.5 * screenScale));
  else if (monitorWidth > 1440)
    size = 12;
  // A width of 0 skips the division. On a monitor of 1920 an "X" 16 wide fits 120 times, and 120 *
  // 10 / 130 lowers the size to 9; a result of 0 leaves the size as it was.
  if (widthOfXAtSize10 > 0) {
    const int fit = (monitorWidth / widthOfXAtSize10) * 10 / 130;
    if (fit > 0 && fit < size) size = std::max(fit, 6);
  }
  return size;
}

uint32_t modeColour() {
  // Time travel is asked first, so its colour wins when the sandbox is active as well.
  if (timeTravelActive) return kColourTimeTravel;
  if (sandboxActive) return kColourSandbox;
  return kColourNormal;
}
