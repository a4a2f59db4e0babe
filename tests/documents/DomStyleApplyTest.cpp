// Computed styles: declarations and HTML attributes applied to the box style
// of blocks and the text style of spans.
#include <map>

#include "documents/DomStyleApply.h"
#include "documents/FontStoreUnit.h"
#include "documents/HtmlUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// Faces with fixed metrics, installed in every cut.
class TFixedFace : public TTrueTypeFace {
 public:
  TFixedFace(std::string family, bool bold, bool italic) : family_(std::move(family)), bold_(bold), italic_(italic) {}
  const std::string &familyName() const override { return family_; }
  // Stays empty, as no font file stands behind these faces.
  const std::string &fileName() const override { return file_; }
  bool isBold() const override { return bold_; }
  bool isItalic() const override { return italic_; }
  // Half the point size per byte, not per character, so an umlaut in UTF-8 counts twice.
  double textWidth(const std::string &utf8, double pointSize) const override { return utf8.size() * pointSize / 2; }
  // Ascent and descender add up to the point size: 12 points give 9.6 and 2.4.
  double textHeight(const std::string &, double pointSize, double &descender) const override {
    descender = pointSize / 5;
    return pointSize * 4 / 5;
  }

 private:
  std::string family_, file_;
  bool bold_, italic_;
};

class TFixedFontSource : public TTrueTypeFontSource {
 public:
  // Knows only Arial and Courier, in any case; null for other names lets the tests watch the
  // fallback to a further family. The faces belong to this source, so the pointers hold only while
  // it lives.
  const TTrueTypeFace *findFont(const std::string &family, bool bold, bool italic) override {
    std::string lower;
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char c : family) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "arial" && lower != "courier") return nullptr;
    // One face per family and cut, under keys such as "arialbi". The lookup inserts an empty entry
    // on first use, which the next line fills, so repeated requests get the same pointer. The face
    // keeps the spelling of the first request.
    auto &face = faces_[lower + (bold ? "b" : "") + (italic ? "i" : "")];
    if (!face) face = std::make_unique<TFixedFace>(family, bold, italic);
    return face.get();
  }

 private:
  std::map<std::string, std::unique_ptr<TFixedFace>> faces_;
};

std::string colorText(const TCssColor &c) {
  if (c.colorKind == colorKindNone) return "-";
  if (c.colorKind == colorKindTransparent) return "transparent";
  char buf[16];
  // %X wants an unsigned argument; the six digits keep leading zeros, so green is #008000.
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c.rgb));
  return buf;
}

// Same order as the CSS shorthand: top, right, bottom, left.
std::string sidesText(const TSideValues &s) {
  return std::to_string(s.top) + "," + std::to_string(s.right) + "," + std::to_string(s.bottom) + "," +
         std::to_string(s.left);
}

// Three outcomes: "-" for no size, the number once it is resolved to pixels, and "set" for a size
// such as max-content that has no pixel value yet.
std::string sizeText(const TCssSize &s) { return isSizeSet(s) ? (s.resolved ? std::to_string(s.pixels) : "set") : "-"; }

// All box values in one line, so that a case also catches a declaration that changes something it
// should not. After a= come the horizontal and the vertical alignment as numbers.
std::string blockText(const TBlockStyle &b) {
  return "m=" + sidesText(b.margin) + " b=" + sidesText(b.border) + " p=" + sidesText(b.padding) +
         " w=" + sizeText(b.width) + " h=" + std::to_string(b.height) + " a=" + std::to_string(b.textAlign) +
         "/" + std::to_string(b.verticalAlign) + " bc=" + colorText(b.borderColor);
}

// An empty face shows as "default", which tells a font without a family from one that was given
// Arial.
std::string fontText(const TFontProps *f) {
  if (!f) return "nofont";
  return (f->key.face.empty() ? "default" : f->key.face) + " " + std::to_string(sizeOf(f)) +
         (f->key.bold ? " bold" : "") + (f->key.italic ? " italic" : "") + (f->key.underline ? " underline" : "");
}

class DomStyleApplyTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The font source is global, so the former one is remembered here and put back in TearDown.
    // Otherwise later tests would use a pointer to a member of a destroyed fixture.
    previous = setTrueTypeFontSource(&fonts);
  }
  void TearDown() override {
    setTrueTypeFontSource(previous);
    VaultraTest::TearDown();
  }

  // Arial at the default size, which the expectations below take to be 12.
  TSpanStyle startStyle() {
    TSpanStyle s;
    s.font = fontWithFamily(&store, "Arial", defaultFont(&store));
    return s;
  }

  TFixedFontSource fonts;
  TTrueTypeFontSource *previous = nullptr;
  TFontStore store;
  TErrorList errors;
  // At 72 dots per inch a pixel equals a point. Percentages refer to 400 and em to 12, hence width
  // 50% = 200 and height 2em = 24.
  TCssSizeContext context{72, 400, 12};
};

TEST_F(DomStyleApplyTest, AppliesBoxDeclarations) {
  // Pixels end up whole: 1cm is 28.35 and gives 28. A border is either there or not, so 3px and
  // 2px both become 1. A fifth margin value is ignored, auto resets a side to 0, and huge sizes
  // stop at 1000000.
  struct Case {
    const char *declarations;
    const char *expected;
  } cases[] = {
      {"margin: 10px", "m=10,10,10,10 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"margin: 1px 2px 3px", "m=1,2,3,2 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"margin: 1px 2px 3px 4px 5px", "m=1,2,3,4 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"margin: 7px; margin: 1px auto", "m=1,7,1,7 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      // Negative margins count as none, as negative paddings do.
      {"margin-left: 1cm; margin-top: -2px", "m=0,0,0,28 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"margin: -3px 4px -1em", "m=0,4,0,4 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"border: 3px solid red", "m=0,0,0,0 b=1,1,1,1 p=0,0,0,0 w=- h=0 a=0/0 bc=#FF0000"},
      {"border: 0 none", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"border-bottom: 1px solid #808080", "m=0,0,0,0 b=0,0,1,0 p=0,0,0,0 w=- h=0 a=0/0 bc=#808080"},
      {"border-width: 0 2px; border-color: #fff", "m=0,0,0,0 b=0,1,0,1 p=0,0,0,0 w=- h=0 a=0/0 bc=#FFFFFF"},
      {"padding: -4px; padding-left: 2pt", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,2 w=- h=0 a=0/0 bc=-"},
      {"width: 50%; height: 2em", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=200 h=24 a=0/0 bc=-"},
      {"width: auto; height: x", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
      {"width: max-content", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=set h=0 a=0/0 bc=-"},
      {"text-align: CENTER; vertical-align: bottom", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=3/3 bc=-"},
      {"margin-top: 1e30px; width: 1e12px", "m=1000000,0,0,0 b=0,0,0,0 p=0,0,0,0 w=1000000 h=0 a=0/0 bc=-"},
      {"color: red; font-size: 30px", "m=0,0,0,0 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-"},
  };
  for (const Case &c : cases) {
    // List and block are new for each case, so nothing carries over; only the error list is
    // shared.
    TNamedValues list(&errors);
    list.addNamedValues(c.declarations, false);
    TBlockStyle block;
    ApplyBlockStyles(&list, context, &errors, block);
    EXPECT_EQ(blockText(block), c.expected) << c.declarations;
  }
  // Unusable values such as "height: x" are passed over silently, and so are the text properties
  // color and font-size in a block.
  EXPECT_EQ(errors.count(), 0);
}

TEST_F(DomStyleApplyTest, ReportsPropertiesThatDoNotApply) {
  TNamedValues list(&errors);
  list.addNamedValues("display: block; font: 12px Arial; box-sizing: border-box; max-width: 5px; border-style: dotted", false);
  TBlockStyle block;
  // The same list goes through both functions, and each reports what it does not take. display is
  // refused by the block but set on the span, border-style the other way round.
  ApplyBlockStyles(&list, context, &errors, block);
  TSpanStyle span = startStyle();
  ApplySpanStyles(&list, context, &errors, span);
  // The order matters. Span messages follow the order of writing; block messages do not, as
  // box-sizing comes before display. max-width draws a message from the span only.
  std::vector<std::string> expected = {
      "Block: Style not taken: box-sizing", "Block: Style not taken: display", "Block: Style not taken: font",
      "Span: Style not taken: font",        "Span: Style not taken: box-sizing", "Span: Style not taken: max-width",
      "Span: Style not taken: border-style",
  };
  // Stops the test on a wrong count, since the loop reads the messages by index.
  ASSERT_EQ(errors.count(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(errors.strings(static_cast<int32_t>(i)), expected[i]);
    EXPECT_EQ(errors.objects(static_cast<int32_t>(i))->rec.code, rInvalidStyle);
  }
  EXPECT_EQ(block.borderStyle, bDotted);
  EXPECT_EQ(span.display, dBlock);
}

TEST_F(DomStyleApplyTest, AppliesTextDeclarations) {
  // Only the word bold makes a font bold, 700 does not. line-height takes effect as a percentage,
  // 150% giving 1.5, while the bare 1.5 and the tiny 0.5% leave it at 0. Font sizes that are
  // words, negative or as small as 0.2pt are ignored and the 12 stays.
  struct Case {
    const char *declarations;
    const char *font;
    double lineHeight;
    const char *color;
    const char *background;
  } cases[] = {
      {"font-weight: 700", "Arial 12", 0, "-", "-"},
      {"font-weight: BOLD; font-style: Italic", "Arial 12 bold italic", 0, "-", "-"},
      {"font-weight: bold; font-weight: normal", "Arial 12", 0, "-", "-"},
      {"line-height: 150%", "Arial 12", 1.5, "-", "-"},
      {"line-height: 1.5", "Arial 12", 0, "-", "-"},
      {"line-height: 0.5%", "Arial 12", 0, "-", "-"},
      {"font-size: 14", "Arial 14", 0, "-", "-"},
      {"font-size: 2em", "Arial 24", 0, "-", "-"},
      {"font-size: 16px", "Arial 16", 0, "-", "-"},
      {"font-size: large; font-size: 0.2pt; font-size: -3", "Arial 12", 0, "-", "-"},
      {"font-size: 10pt; font-family: Courier,Arial", "Courier 10", 0, "-", "-"},  // family first
      {"font-family: Nope,Courier", "Courier 12", 0, "-", "-"},
      {"font-family: Nope, Courier", "Arial 12", 0, "-", "-"},  // only the first word is looked at
      {"font-family: \"Courier\"", "Courier 12", 0, "-", "-"},
      {"color: #fff; background: red", "Arial 12", 0, "#FFFFFF", "#FF0000"},
      {"background-color: transparent; color: nonsense", "Arial 12", 0, "-", "transparent"},
  };
  for (const Case &c : cases) {
    TNamedValues list(&errors);
    list.addNamedValues(c.declarations, false);
    TSpanStyle span = startStyle();
    ApplySpanStyles(&list, context, &errors, span);
    EXPECT_EQ(fontText(span.font), c.font) << c.declarations;
    EXPECT_DOUBLE_EQ(span.lineHeight, c.lineHeight) << c.declarations;
    EXPECT_EQ(colorText(span.color), c.color) << c.declarations;
    EXPECT_EQ(colorText(span.background), c.background) << c.declarations;
  }
  // Unknown families, colours and sizes leave the style as it was and cause no message.
  EXPECT_EQ(errors.count(), 0);

  // Without a font the call gives up with a message; even the colour, which needs no font, is not
  // applied.
  TSpanStyle noFont;
  TNamedValues list(&errors);
  list.addNamedValues("color: red", false);
  ApplySpanStyles(&list, context, &errors, noFont);
  EXPECT_EQ(colorText(noFont.color), "-");
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(errors.strings(0), "B.rFontProps=nil");
}

class DomDocumentStyleTest : public DomStyleApplyTest {
 protected:
  THtml html;
  // The search includes the element at from itself. Passing the index of an element with another
  // name therefore finds the next match behind it. End tags carry the same name and are skipped;
  // the result is null when nothing matches.
  TXmlElement *find(const std::string &lowerName, int32_t from = 0) {
    for (int32_t i = from; i < html.list->count(); ++i)
      if (html.list->get(i)->lowerName() == lowerName && html.list->get(i)->kind != xkEndTag)
        return html.list->get(i);
    return nullptr;
  }
  // The styles can be loaded only once the text is parsed. A failed assertion leaves just this
  // helper, not the calling test.
  void load(const std::string &text) {
    ASSERT_TRUE(html.parseHtml(text));
    html.LoadDocumentStyles();
  }
  // The block's styles computed inside the given text style.
  std::pair<TBlockStyle, TSpanStyle> block(TXmlElement *el, const TSpanStyle &current) {
    TBlockStyle b;
    TSpanStyle s;
    // Same numbers as the fixture's context, but built anew, so that each block starts from the
    // same values.
    TCssSizeContext ctx{72, 400, 12};
    computeBlockStyle(&html, el, current, &store, html.errors(), ctx, b, s);
    return {b, s};
  }
};

TEST_F(DomDocumentStyleTest, ComputesBlockStyles) {
  // Brings together the sources of a style: this sheet, the default sheet, inline styles and HTML
  // attributes. Each element below has two of them compete or one fill a gap.
  load("<html><head><style>p { color: blue } td { text-align: left } .w { width: 10px }</style></head>"
       "<body><p style=\"color:red; margin-left: 3px\">x</p><table width=\"100%\" height=30><tr>"
       "<td align=right valign=top>1</td><th>2</th><td class=w width=50>3</td></tr></table>"
       "<div valign=bottom style=\"display: none\">d</div></body></html>");
  // The body has no parent style, so it starts from an empty one without a font and must still
  // come out with a usable font.
  TSpanStyle none;
  auto [bodyBlock, bodyText] = block(find("body"), none);
  EXPECT_EQ(colorText(bodyBlock.borderColor), "#000000");
  EXPECT_EQ(colorText(bodyText.color), "#000000");  // the default sheet says black too
  EXPECT_EQ(colorText(bodyText.background), "#FFFFFF");
  EXPECT_EQ(bodyText.display, dBlock);
  EXPECT_EQ(fontText(bodyText.font), "Arial 12");  // a font without family becomes Arial

  // The text style of the body is handed in as the surrounding one, yet its white background is
  // not passed on: p comes out transparent. The left margin of 3 is the inline one; the 6 above
  // and below is not set in this document and comes from the defaults.
  auto [pBlock, pText] = block(find("p"), bodyText);
  EXPECT_EQ(colorText(pText.color), "#FF0000");  // the inline value replaced the sheet's blue
  EXPECT_EQ(colorText(pText.background), "transparent");
  EXPECT_EQ(blockText(pBlock), "m=6,0,6,3 b=0,0,0,0 p=0,0,0,0 w=- h=0 a=0/0 bc=-");

  auto [tableBlock, tableText] = block(find("table"), bodyText);
  // 100% of the context's 400.
  EXPECT_EQ(tableBlock.width.pixels, 400);
  EXPECT_EQ(tableBlock.height, 30);

  // The sheet sets only text-align for td, so the middle expected below is a default, and even
  // that beats valign=top.
  auto [tdBlock, tdText] = block(find("td"), bodyText);
  EXPECT_EQ(tdBlock.textAlign, alignRight);      // the align attribute always wins
  EXPECT_EQ(tdBlock.verticalAlign, valignMiddle);  // CSS set it: the attribute only fills gaps
  // Nothing in the document centres th or makes it bold; both are defaults.
  auto [thBlock, thText] = block(find("th"), bodyText);
  EXPECT_EQ(thBlock.textAlign, alignCenter);
  EXPECT_EQ(fontText(thText.font), "Arial 12 bold");
  // Starting at th skips the first td and finds the one with class w.
  auto [wBlock, wText] = block(find("td", find("th")->index), bodyText);
  EXPECT_EQ(wBlock.width.pixels, 10);  // CSS first, the width attribute only fills a gap

  // Loading and the blocks above may have left messages already, so only the growth counts.
  size_t before = static_cast<size_t>(html.errors()->count());
  auto [divBlock, divText] = block(find("div"), bodyText);
  // No style sets a vertical alignment for div, so here the valign attribute does fill the gap.
  EXPECT_EQ(divBlock.verticalAlign, valignBottom);
  ASSERT_EQ(static_cast<size_t>(html.errors()->count()), before + 1);
  EXPECT_EQ(html.errors()->strings(html.errors()->count() - 1), "Block: Style not taken: display");
}

TEST_F(DomDocumentStyleTest, ComputesSpanStyles) {
  load("<html><head><style>b { color: green }</style></head><body>"
       "<b>1</b><i>2</i><u>3</u><font face=\"Courier\" size=\"12\" color=\"#00f\">4</font>"
       "<span style=\"font-style: italic; font-size: 1.5em\">5</span><font size=3>6</font></body></html>");
  TSpanStyle base = startStyle();
  // Reused for all calls, which also shows that each one replaces the whole style: after the bold
  // green b, the i comes out italic only.
  TSpanStyle s;
  computeSpanStyle(&html, find("b"), base, html.errors(), context, s);
  // The sheet gives b only its colour; the bold comes from the element itself or its defaults.
  EXPECT_EQ(fontText(s.font), "Arial 12 bold");
  EXPECT_EQ(colorText(s.color), "#008000");
  computeSpanStyle(&html, find("i"), base, html.errors(), context, s);
  EXPECT_EQ(fontText(s.font), "Arial 12 italic");
  computeSpanStyle(&html, find("u"), base, html.errors(), context, s);
  EXPECT_EQ(fontText(s.font), "Arial 12 underline");
  computeSpanStyle(&html, find("font"), base, html.errors(), context, s);
  EXPECT_EQ(fontText(s.font), "Courier 12");
  EXPECT_EQ(colorText(s.color), "#0000FF");
  computeSpanStyle(&html, find("span"), base, html.errors(), context, s);
  // 1.5 times the surrounding 12 points.
  EXPECT_EQ(fontText(s.font), "Arial 18 italic");
  // Searching from the span passes over the first font element.
  computeSpanStyle(&html, find("font", find("span")->index), base, html.errors(), context, s);
  EXPECT_EQ(fontText(s.font), "Arial 3");  // a bare size counts as points

  // As with ApplySpanStyles, a missing font is reported and does not crash.
  TSpanStyle noFont;
  computeSpanStyle(&html, find("font"), noFont, html.errors(), context, s);
  EXPECT_EQ(html.errors()->strings(html.errors()->count() - 1), "No font");
}

// Equal styles share one font object of the store, so fonts can be compared by pointer. setBold
// must therefore switch to another object and not alter the shared one; switching bold off leads
// back to the first object.
TEST_F(DomDocumentStyleTest, SameStyleGivesTheSameFontObject) {
  TSpanStyle a = startStyle();
  TSpanStyle b = startStyle();
  setBold(a, true);
  setBold(b, true);
  EXPECT_EQ(a.font, b.font);
  setBold(a, false);
  EXPECT_EQ(a.font, startStyle().font);
}

}  // namespace
