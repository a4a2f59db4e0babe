// Style sheets: rules, selectors, declarations, property numbers and broken CSS.
#include "documents/CssFilesUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// Feeds CSS text to the parser and checks what is left of it: rules, selector chains, numbered
// declarations and messages. A sheet is added to a TStyleFiles, filled by parseCssText and then
// either flattened by dump into one comparable line or read member by member. Two tests work on
// TNamedValues directly, without a sheet, to pin how values split and how lists replace or copy.
// Messages collect in the fixture's error list; the last test passes none and looks at the hooks
// instead.
class CssFilesTest : public VaultraTest {
 protected:
  TErrorList errors;
  // Holds the address of errors, which is declared first and therefore outlives it.
  TStyleFiles files{&errors};

  TStyleFile &sheet(const std::string &css) {
    TStyleFile *s = files.addSheet();
    s->parseCssText(css);
    return *s;
  }
  // "chain1,chain2 {decl;decl}" per rule; a simple selector as tag.class#id:pseudo.
  static std::string dump(const TStyleFile &s) {
    std::string out;
    for (const auto &rule : s.rules) {
      // A rule writes at least " {}", so a non-empty out means that another rule came before.
      if (!out.empty()) out += " | ";
      bool firstChain = true;
      for (const auto &chain : rule->selectors->chains) {
        if (!firstChain) out += ",";
        firstChain = false;
        bool firstSel = true;
        for (const auto &sel : chain->items) {
          if (!firstSel) out += " ";
          firstSel = false;
          out += sel->tag;
          // The class is written before the id whatever the order in the sheet, so "#main.x" is
          // expected as ".x#main".
          if (!sel->cssClass.empty()) out += "." + sel->cssClass;
          if (!sel->id.empty()) out += "#" + sel->id;
          if (!sel->pseudo.empty()) out += ":" + sel->pseudo;
        }
      }
      out += " {";
      // The list is null when no declaration of the rule was usable; such a rule shows as "{}".
      if (rule->declarations)
        for (const auto &nv : rule->declarations->items)
          out += std::to_string(nv->propertyId) + "=" + nv->value + ";";
      out += "}";
    }
    return out;
  }
};

// Case and outer blanks do not count. An unlisted name that begins with margin or padding falls
// back to the number of the shorthand, while unlisted border names such as border-radius give
// cpBorderWidth, not cpBorder.
TEST_F(CssFilesTest, NumbersProperties) {
  struct Case {
    const char *name;
    int32_t id;
  } cases[] = {
      {"color", cpColor},          {" COLOR ", cpColor},          {"margin-top", cpMarginTop},
      {"margin", cpMargin},        {"margin-start", cpMargin},    {"marginx", cpMargin},
      {"padding-left", cpPaddingLeft}, {"padding-inline", cpPadding}, {"border-radius", cpBorderWidth},
      {"border-top-color", cpBorderWidth}, {"border-collapse", cpBorderWidth},
      {"border-left", cpBorderLeft}, {"background", cpBackground}, {"colour", cpUnknown},
      {"x", cpUnknown},            {"", cpUnknown},               {"font", cpFont},
      {"border", cpBorder},        {"border-style", cpBorderStyle},
  };
  for (const Case &c : cases) EXPECT_EQ(propertyIdOf(c.name), c.id) << c.name;
  EXPECT_EQ(propertyIdOf(std::string(256, 'm')), cpUnknown);
}

TEST_F(CssFilesTest, ParsesRulesAndSelectors) {
  struct Case {
    const char *css;
    // Properties appear as plain numbers here: 33 is color, 1 text-align, 11 margin, 28
    // font-family. Renumbering them breaks these texts.
    const char *expected;
  } cases[] = {
      {"p { color: red; }", "p {33=red;}"},
      {"h1, h2 {color:blue}", "h1,h2 {33=blue;}"},
      {"td.total { text-align : right ; }", "td.total {1=right;}"},
      {"a:hover {color:red}", "a:hover {33=red;}"},
      {"#main.x, table\n  td {margin:1px}", ".x#main,table td {11=1px;}"},
      {"p {color:red; color : blue}", "p {33=blue;}"},
      {"p {font-family:\"a}b\"; color:red}", "p {28=\"a}b\";33=red;}"},
      {"/* head */ p {color:red} /* x */ b {/* in */color:blue}", "p {33=red;} | b {33=blue;}"},
      {"} p {color:red}", "p {33=red;}"},
      {"p {color:red", ""},
      {" , {color:red} p{}", "p {}"},
      {"@media print { p { color: red } } b{color:blue}", "@media print { p {33=red;} | b {33=blue;}"},
  };
  // A fresh TStyleFiles per case keeps rules apart. A rule without its closing brace or without a
  // selector is dropped, a repeated property keeps the last value, and @media is no block of its
  // own: its words and brace end up in the selector of the inner rule.
  for (const Case &c : cases) {
    TStyleFiles local(&errors);
    TStyleFile *s = local.addSheet();
    s->parseCssText(c.css);
    EXPECT_EQ(dump(*s), c.expected) << c.css;
  }
}

TEST_F(CssFilesTest, ReportsUnknownStylesAndBrokenSheets) {
  // Three faults in one sheet: an unknown property, a surplus brace after b, and a quote that
  // never ends. The last one costs the whole i rule, so p and b remain.
  TStyleFile &s = sheet("p { colour: red; } b { color: red } } i { color: \"x");
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_EQ(s.rules[0]->declarations, nullptr);  // the one declaration was unknown
  ASSERT_EQ(errors.count(), 3);
  EXPECT_EQ(errors.strings(0), "Unknown style: colour");
  EXPECT_EQ(errors.objects(0)->rec.code, rUnknownStyle);
  EXPECT_EQ(errors.strings(1), "CSS: '}' without '{' ignored");
  EXPECT_EQ(errors.strings(2), "CSS: quote without end, rest of the sheet skipped");
}

TEST_F(CssFilesTest, SplitsValuesIntoWords) {
  TNamedValues list(&errors);
  TNamedValue *margin = list.addNamedValue(" margin : 1px  2px ;", false);
  ASSERT_NE(margin, nullptr);
  EXPECT_EQ(margin->propertyId, cpMargin);
  // Blanks inside the value stay as written; only the split into parts folds them.
  EXPECT_EQ(margin->value, "1px  2px");
  EXPECT_EQ(margin->partCount(), 2);
  EXPECT_EQ(margin->part(0), "1px");
  EXPECT_EQ(margin->part(1), "2px");
  EXPECT_EQ(margin->part(2), "");
  TNamedValue *top = list.addNamedValue("margin-top:3mm", false);
  EXPECT_EQ(top->propertyId, cpMarginTop);
  EXPECT_EQ(top->partCount(), 1);
  EXPECT_EQ(top->part(0), "3mm");
  // A value of one word is not stored a second time in parts, yet partCount and part(0) still
  // answer for it.
  EXPECT_TRUE(top->parts.empty());
  TCssSizeContext ctx{72, 0, 12};
  double px = 0;
  EXPECT_TRUE(top->partToPixels(0, &ctx, px));
  // 3 mm at 72 dots per inch: 3 / 25.4 * 72 = 8.5039.
  EXPECT_NEAR(px, 8.5039, 1e-3);
  // Without a name there is no entry, but a name without a value gives one with no parts.
  EXPECT_EQ(list.addNamedValue(": red", false), nullptr);
  EXPECT_EQ(list.addNamedValue("color:", false)->partCount(), 0);
}

TEST_F(CssFilesTest, ReplacesInPlaceAndCopies) {
  TNamedValues list(&errors);
  // With false each declaration is appended, so color is in the list twice.
  list.addNamedValues("color:blue; margin:1px; color:green", false);
  ASSERT_EQ(list.count(), 3);
  // With true, COLOR finds the first color and replaces its value, while padding has no match and
  // is appended: 3 entries become 4.
  list.addNamedValues("COLOR: red; padding: 2px", true);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.get(0)->value, "red");         // the first occurrence takes the value
  EXPECT_EQ(list.get(0)->propertyName, "color");  // and keeps its name
  EXPECT_EQ(list.get(2)->value, "green");
  EXPECT_EQ(list.findByProperty(cpPadding)->value, "2px");
  EXPECT_EQ(list.findByProperty(cpHeight), nullptr);

  TNamedValues copy(&errors);
  list.appendCopies(copy);
  ASSERT_EQ(copy.count(), 4);
  EXPECT_EQ(copy.get(1)->parts, list.get(1)->parts);
  // A copy must point to the list it now lives in, not to its source.
  EXPECT_EQ(copy.get(1)->owner, &copy);
  EXPECT_EQ(errors.count(), 0);
}

TEST_F(CssFilesTest, WithoutErrorListTellsThroughTheHooksAndGoesOn) {
  TStyleFiles orphan(nullptr);
  TStyleFile *s = orphan.addSheet();
  s->parseCssText("p { color: red; bogus: 1 }");
  ASSERT_EQ(s->rules.size(), 1u);
  // Only color is kept; the unknown property is dropped just as it is with an error list.
  EXPECT_EQ(s->rules[0]->declarations->count(), 1);
  EXPECT_TRUE(hooks.saw("Error tracker missing"));
  EXPECT_TRUE(hooks.saw("bogus"));
}

}  // namespace
