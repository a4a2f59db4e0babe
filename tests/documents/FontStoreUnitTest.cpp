/*
 * Checks how fonts are cached, derived from one another and measured. The fixture's tests ask a
 * fresh TFontStore for fonts by key and compare pointers, which shows sharing directly, or measure
 * text against the fixed metrics, where the expected widths can be worked out by hand. The last
 * test does without the fixture, because it needs the real font files of the machine.
 */
#include "documents/FontStoreUnit.h"

#include "tests/documents/EngineTestSupport.h"

namespace {

class FontStoreTest : public EngineTest {};

TFontPropsRec key(const std::string &face, bool bold, int32_t size) {
  TFontPropsRec k;
  k.face = face;
  k.bold = bold;
  k.size = size;
  return k;
}

TEST_F(FontStoreTest, FontsAreSharedByKeyAndSizesShareTheirFace) {
  TFontStore store;
  TFontProps *a = findOrCreateCachedFont(&store, key("Arial", true, 12));
  EXPECT_EQ(findOrCreateCachedFont(&store, key("Arial", true, 12)), a);
  EXPECT_NE(findOrCreateCachedFont(&store, key("arial", true, 12)), a);  // the face is compared exactly
  // The number is set before the 10-point font is asked for, and that font shows 3 as well: sizes
  // of one face go under one font number in the PDF.
  a->pdfFontNumber = 3;
  TFontProps *small = findOrCreateCachedFont(&store, key("Arial", true, 10));
  EXPECT_NE(small, a);
  EXPECT_EQ(small->trueType, a->trueType);
  EXPECT_EQ(small->pdfFontNumber, 3);
  // Deriving a font goes through the same cache, so asking for size 10 finds the font made above.
  // A size of 0 or an attribute the font already has returns the font itself.
  EXPECT_EQ(fontWithSize(&store, 10, a), small);
  EXPECT_EQ(fontWithSize(&store, 0, a), a);
  EXPECT_EQ(fontWithBold(&store, true, a), a);
  EXPECT_FALSE(fontWithBold(&store, false, a)->key.bold);
  EXPECT_TRUE(fontWithUnderline(&store, true, a)->key.underline);
  resetPdfNumbers(&store);
  EXPECT_EQ(a->pdfFontNumber, -1);
  // Without a store there is no font, and the call leaves a message in the recorded hooks instead
  // of crashing.
  EXPECT_EQ(findOrCreateCachedFont(nullptr, key("Arial", false, 12)), nullptr);
  EXPECT_TRUE(hooks.saw("TFontStore=NIL"));
}

TEST_F(FontStoreTest, MeasuresWithTheFaceOrTheArialFallback) {
  TFontStore store;
  TFontProps *def = defaultFont(&store);
  EXPECT_EQ(def->key.size, 12);
  // The default font has no face and measures with Arial: 6 per character.
  EXPECT_DOUBLE_EQ(measureTextWidth(def, "abc", 72), 18);
  EXPECT_DOUBLE_EQ(measureTextWidth(def, "\xC3\xBC", 72), 6);  // one character, two bytes
  // The flag decides whether the descender counts: 9.6 + 2.4 = 12 with it, 9.6 without.
  EXPECT_DOUBLE_EQ(measureTextHeight(def, "Xg", 72, true), 12);
  EXPECT_DOUBLE_EQ(measureTextHeight(def, "Xg", 72, false), 9.6);
  // Resolution scales the result: 18 at 72 dpi becomes 18 * 144 / 72 = 36.
  EXPECT_DOUBLE_EQ(measureTextWidth(def, "abc", 144), 36);
  TFontProps *courier = fontWithFamily(&store, "Courier", def);
  EXPECT_DOUBLE_EQ(measureTextWidth(courier, "ab", 72), 14.4);
  // Courier exists only in its regular cut: bold falls back to Arial bold.
  TFontProps *courierBold = fontWithBold(&store, true, courier);
  EXPECT_EQ(courierBold->trueType, nullptr);
  // Two characters of Arial give 2 * 0.5 * 12 = 12; Courier's own advance would have given 14.4,
  // so the value shows which face was measured.
  EXPECT_DOUBLE_EQ(measureTextWidth(courierBold, "ab", 72), 12);
  EXPECT_EQ(findTrueType(courierBold, false), nullptr);
  EXPECT_EQ(sizeOf(nullptr), 12);
}

TEST_F(FontStoreTest, FamilyListsTakeTheFirstInstalledFamily) {
  std::string found;
  struct Case {
    std::string list, family;
  } cases[] = {
      {"Courier,Arial", "Courier"},
      {"Nope, 'Courier' ,Arial", "Courier"},
      {"\"Nope\",,Arial", "Arial"},
      {"Nope", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so a name left over from the one before cannot pass for a result.
    found.clear();
    const TTrueTypeFace *face = findFontFamily(c.list, &found);
    EXPECT_EQ(found, c.family) << c.list;
    EXPECT_EQ(face != nullptr, !c.family.empty()) << c.list;
  }
}

// Runs on the system's font source and therefore needs the Liberation fonts installed.
TEST(FontStoreSystemFonts, WindowsFamiliesMapToLiberationFonts) {
  struct Case {
    std::string face;
    bool bold, italic;
    std::string file;
  } cases[] = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"Helvetica", true, false, "LiberationSans-Bold.ttf"},
      {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
      {"Times", true, true, "LiberationSerif-BoldItalic.ttf"},
  };
  for (const Case &c : cases) {
    const TTrueTypeFace *face = FindTrueTypeFont(c.face, c.bold, c.italic);
    ASSERT_NE(face, nullptr) << c.face;
    EXPECT_EQ(std::filesystem::path(face->fileName()).filename().string(), c.file) << c.face;
  }
  EXPECT_EQ(FindTrueTypeFont("No Such Family", false, false), nullptr);
  // Liberation Sans is metric-compatible: "Hello" at 12 points.
  TFontStore store;
  TFontProps *font = defaultFont(&store);
  EXPECT_NEAR(measureTextWidth(font, "Hello", 72), 27.35, 0.01);
  // Ascender 1854 and descender 434 of 2048 units per em.
  EXPECT_DOUBLE_EQ(measureTextHeight(font, "Xg", 72, true), 12.0 * (1854 + 434) / 2048);
}

}  // namespace
