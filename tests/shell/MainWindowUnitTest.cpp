/*
 * Pins the main window's sums and texts to fixed numbers, calling the rules directly with screen
 * and font sizes passed in. A stored window text becomes a placement, a client size becomes the
 * rectangles of the page area, and scale and monitor width become a font size. The smallest page
 * area, 789 by 533, is also the smallest size a stored window is restored to, so both tables
 * change together. The mode colour is the exception: it reads global flags, which its test sets
 * and clears itself.
 */
#include "shell/MainWindowUnit.h"

#include <tuple>

#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "tests/support/TestSupport.h"

TEST(MainWindowRulesTest, StoredWindowStateTexts) {
  const TIntRect work{0, 0, 1920, 1040};
  struct Case {
    const char *text;
    // Four fields give bounds; "1" or an empty text maximizes, and three fields centre the default
    // 800 by 600: (1920 - 800) / 2 = 560, (1080 - 600) / 2 = 240. A field that is no number counts
    // as 0, and a size below 789 by 533 is raised. A window past the edge moves back, measured on
    // the full screen and not the work area: 1080 - 700 = 380.
    TWindowPlacement::TKind kind;
    TIntRect rect;
  } cases[] = {
      {"", TWindowPlacement::maximize, {100, 100, 1720, 840}},
      {"1", TWindowPlacement::maximize, {100, 100, 1720, 840}},
      {"-5;-5;100;100", TWindowPlacement::bounds, {0, 0, 789, 533}},
      {"10;20;1000;700", TWindowPlacement::bounds, {10, 20, 1000, 700}},
      {"x;20;abc;700", TWindowPlacement::bounds, {0, 20, 789, 700}},
      {"1500;900;1000;700", TWindowPlacement::bounds, {920, 380, 1000, 700}},
      {"0;0;2500;1200", TWindowPlacement::bounds, {0, 0, 2500, 1200}},
      {"10;20;1000", TWindowPlacement::centre, {560, 240, 800, 600}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const TWindowPlacement p = restoreWindowPlacement(c.text, work, 1920, 1080, 800, 600);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.rect, c.rect);
  }
  EXPECT_EQ(windowStateText(true, {1, 2, 3, 4}), "1");
  EXPECT_EQ(windowStateText(false, {10, 20, 1000, 700}), "10;20;1000;700");
}

TEST(MainWindowRulesTest, OptimalSizeAndPageArea) {
  EXPECT_EQ(optimalWindowBounds({0, 0, 1920, 1040}), (TIntRect{285, 10, 1350, 1020}));
  EXPECT_EQ(optimalWindowBounds({0, 0, 1920, 1130}), (TIntRect{285, 10, 1350, 1110}));
  EXPECT_EQ(optimalWindowBounds({0, 0, 1024, 700}), (TIntRect{0, 0, 1024, 700}));

  // X 9 pixels wide, "X," 16 high: at most 1289 by 1033.
  struct Case {
    int W, H;
    // At 1600 by 1200 the area stops growing and is centred: (1600 - 1289) / 2 = 155 and (1200 -
    // 1033) / 2 = 83. At 800 by 500 it keeps its minimum height of 533, so the bottom panel gets
    // 500 - 533 = -33.
    TIntRect pageControl, frames;
    int bottom;
  } cases[] = {
      {1000, 700, {10, 15, 980, 43}, {11, 58, 978, 626}, 15},
      {800, 500, {5, 0, 789, 43}, {6, 43, 787, 489}, -33},
      {1600, 1200, {155, 83, 1289, 43}, {156, 126, 1287, 989}, 84},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    const TPageAreaLayout l = layoutPageArea(c.W, c.H, 9, 16, 14, 32);
    EXPECT_EQ(l.pageControl, c.pageControl);
    EXPECT_EQ(l.frames, c.frames);
    EXPECT_EQ(l.bevel, (TIntRect{c.pageControl.left, c.pageControl.top + 41, c.pageControl.width, c.frames.height + 3}));
    EXPECT_EQ(l.bottomPanelHeight, c.bottom);
    EXPECT_EQ(l.leftImage.top, c.pageControl.top + 48);
  }
}

// Goes there and back: the client size computed for a wanted page size, laid out again, must
// return that size, so a margin changed in one function has to change in the other.
TEST(MainWindowRulesTest, TheClientSizeForPagesGivesThemExactlyTheirRoom) {
  for (const auto [w, h, zoomed14] : {std::tuple{900, 640, 14}, {1200, 800, 14}, {1100, 700, 20}}) {
    const TIntRect client = clientSizeForPages(w, h, zoomed14);
    const TPageAreaLayout l = layoutPageArea(client.width, client.height, 9, 16, zoomed14, 32);
    EXPECT_EQ(l.frames.width, w) << w;
    EXPECT_EQ(l.frames.height, h) << h;
  }
}

TEST(MainWindowRulesTest, BaseFontSizeByScaleAndMonitor) {
  EXPECT_EQ(baseFontSize(1.0, 1920, 10, 8), 12);
  EXPECT_EQ(baseFontSize(1.5, 1920, 10, 8), 14);   // 9.5 x 1.5 rounded
  EXPECT_EQ(baseFontSize(1.0, 1280, 10, 8), 10);
  EXPECT_EQ(baseFontSize(1.0, 1920, 10, 16), 9);   // 130 "X" at size 12 would not fit
  EXPECT_EQ(baseFontSize(1.0, 1000, 10, 40), 6);   // never below 6
}

TEST(MainWindowRulesTest, ModeColourAndPhrases) {
  timeTravelActive = false;
  sandboxActive = false;
  EXPECT_EQ(modeColour(), kColourNormal);
  sandboxActive = true;
  EXPECT_EQ(modeColour(), kColourSandbox);
  // Both flags are on here, so time travel outranks the sandbox.
  timeTravelActive = true;
  EXPECT_EQ(modeColour(), kColourTimeTravel);
  timeTravelActive = false;
  sandboxActive = false;
  EXPECT_EQ(getUnit1Phrase(0), "Unit1");
  EXPECT_EQ(getUnit1Phrase(20), "");
  EXPECT_EQ(getUnit1Phrase(18), "");
  EXPECT_EQ(getUnit1PhraseArg(2, "/daten/"), "Keine Schreib-/Lösch-Zugriffsrechte im Datenordner\r/daten/");
}
