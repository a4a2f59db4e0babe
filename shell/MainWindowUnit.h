#pragma once
// The main window's rules that need no window: its phrase table ("Unit1"),
// the stored window state, the optimal size, the layout of the page area,
// the base font size and the colour of the mode. The window itself is
// shell/ui/Unit1 (TVaultraForm).

#include <cstdint>
#include <string>

// ---- The main window as the shell's logic sees it ----------------------------------------------

// What the login, the logout and the menu commands ask of the main window
// beyond the page hooks, the tab row and the shell's window seam
// (shell/PageFramesUnit.h, shell/UnitVT100Win.h). The main window installs
// itself; tests install a recording stand-in; null in window-less runs.
class TMainWindowAccess {
 public:
  virtual ~TMainWindowAccess() = default;
  // Hides the frame shown unless it is the login page.
  virtual void hideFrameUnlessLogin() = 0;
  // Puts the main menu on the window or takes it away.
  virtual void setMainMenuAttached(bool attached) = 0;
  // The window's colour (and its colour strips) for the mode in force.
  virtual void applyModeColour() = 0;
  virtual void setWindowCaption(const std::string &caption) = 0;
  // Closes every window frame on the main window; false when one refused.
  virtual bool closeAllWindowFrames(bool terminating) = 0;
  virtual void closeOpenFileDialog() = 0;
  // The tab shown before the current one.
  virtual void setPreviousTab(int32_t tab) = 0;
  // The login page's user list when it holds entries, else its password.
  virtual void focusLoginField() = 0;
  // Hidden while another window runs instead of it; shown and brought to
  // the front again afterwards.
  virtual void setMainWindowVisible(bool visible) = 0;
  virtual void setLeftColorImageVisible(bool visible) = 0;
  // Whether the tab's page can be made (its part of the program is built).
  virtual bool pageBuildable(int32_t tab) const = 0;
  // Whether the frame switcher shows a page.
  virtual bool pageShown() const = 0;
  // Closes the main window (the program ends unless the closing is refused).
  virtual void closeMainWindow() = 0;
  // Shows the help page (a file of the help folder) in the help tab's viewer.
  virtual void showHelpPage(const std::string &page) = 0;
  // Shows a wait panel on the main window until endWait.
  virtual void beginWait() = 0;
  virtual void endWait() = 0;
};

extern TMainWindowAccess *mainWindowAccess;

// ---- Phrases ------------------------------------------------------------------------------------

// The unit's phrase table ("Unit1"); an entry it does not hold (such as 20,
// which is empty) gives ''.
std::string getUnit1Phrase(int32_t entry);
// The entry with every "%1" replaced by value.
std::string getUnit1PhraseArg(int32_t entry, const std::string &value);

// ---- Window state ------------------------------------------------------------------------------

struct TIntRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TIntRect &) const = default;
};

inline constexpr int kMinWindowWidth = 789;
inline constexpr int kMinWindowHeight = 533;

struct TWindowPlacement {
  enum TKind : int { maximize, centre, bounds } kind = maximize;
  TIntRect rect;  // maximize: the area to place it in before; centre: the size to keep; bounds: the bounds
};

// What a stored window state text asks for: empty or "1" maximised (placed
// first in the work area inset by 100 pixels); else "left;top;width;height"
// (a non-number counts as 0; left and top at least 0, width at least 789,
// height at least 533), moved left and up to fit the screen; without a
// fourth item only centred.
TWindowPlacement restoreWindowPlacement(const std::string &text, const TIntRect &workArea, int screenWidth,
                                        int screenHeight, int currentWidth, int currentHeight);
// "1" when maximised, else "left;top;width;height".
std::string windowStateText(bool maximized, const TIntRect &bounds);
// The optimal window: at most 1350 by 1130, centred in the work area (20
// pixels less high when only the height fills the work area).
TIntRect optimalWindowBounds(const TIntRect &workArea);

// ---- Page area ---------------------------------------------------------------------------------

struct TPageAreaLayout {
  TIntRect pageControl, frames, bevel, leftImage;
  int bottomPanelHeight = 0;
};

// The page area for a client area of W by H: charWidth is the width of "X",
// textHeight the height of "X,", zoomed14 the zoomed value of 14,
// leftImageWidth the width of the colour strip at the left.
TPageAreaLayout layoutPageArea(int clientWidth, int clientHeight, int charWidth, int textHeight, int zoomed14,
                               int leftImageWidth);
// The smallest client size whose page area gives the pages at least
// pageWidth x pageHeight (what layoutPageArea leaves around them: the side
// margins, the tab row and the frame).
TIntRect clientSizeForPages(int pageWidth, int pageHeight, int zoomed14);

// The base font size: 9.5 times a screen scale of 1.3 or more (rounded), 12
// on a monitor wider than 1440 pixels, else the default; then smaller when
// 130 characters "X" would not fit the monitor (never below 6).
int baseFontSize(double screenScale, int monitorWidth, int defaultSize, int widthOfXAtSize10);

// ---- Mode colour -------------------------------------------------------------------------------

inline constexpr uint32_t kColourTimeTravel = 1232862;  // golden ($12CFDE)
inline constexpr uint32_t kColourSandbox = 255;         // red
inline constexpr uint32_t kColourNormal = 12632256;     // silver
inline constexpr uint32_t kColourGradientEnd = 14215660;
// The window colour ($BBGGRR) of the mode in force.
uint32_t modeColour();
