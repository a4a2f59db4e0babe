// The HTML document: structure classes, the structure check, style sheets and
// which rules apply to an element.
#include "base/FileCtrl2.h"
#include "documents/HtmlUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// Parses small HTML strings and checks which tags are accepted, how elements are nested and which
// style rules reach them. A test first calls parseHtml, which fills html.list; find and the
// element checks read that list. Rule checks also need LoadDocumentStyles in between, since
// rulesOf collects from the sheets it loaded. Parse messages come through the hooks of the base
// fixture, while stray end tags are recorded in the list's own errors. GoogleTest builds a new
// fixture for each test, so html carries nothing from one test to the next.
class HtmlTest : public VaultraTest {
 protected:
  THtml html;

  // The first element with that lower-case name (from index from on).
  TXmlElement *find(const std::string &lowerName, int32_t from = 0) {
    // Needs a parsed list, as html.list is null after an empty input. Text pieces and end tags
    // also take an index, so passing a found element's index + 1 resumes just behind it.
    for (int32_t i = from; i < html.list->count(); ++i)
      if (html.list->get(i)->lowerName() == lowerName) return html.list->get(i);
    return nullptr;
  }
  // "property=value;" for every declaration that applies to the element.
  std::string rulesOf(TXmlElement *el) {
    html.collectRules(el);
    std::string out;
    // The rules pointer stays null for an element that no rule matches; such an element yields "".
    if (el->rules)
      for (const auto &nv : el->rules->items) out += nv->propertyName + "=" + nv->value + ";";
    return out;
  }
};

TEST_F(HtmlTest, ChecksThatStartTagsAreClosed) {
  struct Case {
    const char *html;
    bool ok;
    const char *message;
  } cases[] = {
      {"<html><head></head><body><p>text</body></html>", true, ""},
      {"<html><body><br><img src=x><meta a=b><link href=y><hr></body></html>", true, ""},
      {"<html><body><input/></body></html>", true, ""},
      {"<html><body></span></p></body></html>", true, ""},
      {"<html><body>\n<table><tr>\n<td>x</tr></table></body></html>", false,
       "HTML structure error\rTag: td\rLine: 3"},
      {"<html><body><input></body></html>", false, "HTML structure error\rTag: input\rLine: 1"},
      {"<html><body><b>bold</body></html>", false, "HTML structure error\rTag: b\rLine: 1"},
      {"", true, ""},
  };
  for (const Case &c : cases) {
    // The hooks outlive the single case; without clearing, the message of an earlier failing case
    // would be counted again.
    hooks.entries.clear();
    EXPECT_EQ(html.parseHtml(c.html), c.ok) << c.html;
    if (c.ok) {
      EXPECT_TRUE(hooks.texts().empty()) << c.html;
    } else {
      // Must stop the test on a mismatch, because the next line reads entry 0.
      ASSERT_EQ(hooks.texts().size(), 1u) << c.html;
      EXPECT_EQ(hooks.texts()[0], c.message);
    }
  }
}

TEST_F(HtmlTest, AssignsStructureClassesAndEnclosingBlocks) {
  ASSERT_TRUE(html.parseHtml(
      "<html><body><div><p>a<b>b</b><p>c<table><tr><td>x</td></tr></table><div/>d</div></body></html>"));
  TXmlElement *body = find("body"), *div = find("div"), *p1 = find("p"), *b = find("b");
  // Starting behind p1 skips the first paragraph, which would otherwise be found again.
  TXmlElement *p2 = find("p", p1->index + 1), *td = find("td"), *tr = find("tr");
  TXmlElement *emptyDiv = find("div", div->index + 1);
  TXmlElement *d = emptyDiv->nextElement(true);
  EXPECT_EQ(div->structureClass, scBlock);
  EXPECT_EQ(div->parentBlock, body);
  EXPECT_EQ(p1->structureClass, scStandaloneBlock);  // p without end tag stands alone
  EXPECT_EQ(p1->kind, xkStandalone);
  EXPECT_EQ(b->structureClass, scInline);
  // The enclosing block is the div and not p1: a paragraph without an end tag encloses nothing, so
  // the second p is no child of the first either.
  EXPECT_EQ(b->parentBlock, div);
  EXPECT_EQ(p2->parentBlock, div);
  EXPECT_EQ(td->structureClass, scTableCell);
  EXPECT_EQ(td->parentBlock, tr);
  EXPECT_EQ(td->endPartner->structureClass, scBlockEnd);
  EXPECT_EQ(emptyDiv->structureClass, scStandaloneBlock);  // <div/> opens nothing
  EXPECT_EQ(d->parentBlock, div);
  // Neither the unclosed paragraphs nor the empty div count as errors.
  EXPECT_EQ(html.list->errors.count(), 0);
}

TEST_F(HtmlTest, StrayEndTagClosesNothingAndIsReported) {
  ASSERT_TRUE(html.parseHtml("<html><body><div>a</div></div><p>b</p><div>c</div></body></html>"));
  // Counted from 0: html, body, div, the text a, its end tag, then the surplus end tag at 5.
  TXmlElement *stray = html.list->get(5);
  ASSERT_EQ(stray->kind, xkEndTag);
  EXPECT_EQ(stray->startPartner, nullptr);
  EXPECT_EQ(stray->structureClass, scStrayEnd);
  // What follows still lies in the body: the stray tag did not close it.
  EXPECT_EQ(find("p")->parentBlock, find("body"));
  // Searching from 6 begins behind the stray tag, so this is the div around c.
  EXPECT_EQ(find("div", 6)->parentBlock, find("body"));
  EXPECT_EQ(find("body")->endPartner->structureClass, scBlockEnd);
  ASSERT_EQ(html.list->errors.count(), 1);
  EXPECT_EQ(html.list->errors.strings(0), "HTML: end tag without start tag ignored: </div> line 1");
  EXPECT_EQ(html.list->errors.objects(0)->rec.code, rStartTagMissing);
}

TEST_F(HtmlTest, DefaultSheetAndHeadSheetsApply) {
  ASSERT_TRUE(html.parseHtml(
      "<html><head><style>td { color: red }</style></head>"
      "<body><style>p { color: blue }</style><p>x</p><hr><table><tr><td>y</td></tr></table></body></html>"));
  html.LoadDocumentStyles();
  ASSERT_EQ(html.styleFiles->count(), 2);  // default sheet, head style; the body style is ignored
  // No color=blue here: the style element inside the body contributes nothing.
  EXPECT_EQ(rulesOf(find("p")), "margin-top=0.5em;margin-bottom=0.5em;");
  EXPECT_EQ(rulesOf(find("hr")),
            "width=100%;border-top=1px solid #808080;border-bottom=1px solid #808080;"
            "margin-top=0.3em;margin-bottom=0.3em;");
  // Declarations come in sheet order, the default sheet before the head's.
  EXPECT_EQ(rulesOf(find("td")), "vertical-align=middle;color=red;");
  EXPECT_EQ(rulesOf(find("body")), "color=black;");
  EXPECT_EQ(rulesOf(find("tr")), "");
  // An empty string from rulesOf would also fit an empty rule list; this pins that none is
  // created.
  EXPECT_EQ(find("tr")->rules, nullptr);
}

// Expected strings follow the order of the rules in the sheet, after the defaults. The upper-case
// TD rule adds no height to either cell, and "table td" matches although a tr lies between the
// two.
TEST_F(HtmlTest, MatchesSelectors) {
  ASSERT_TRUE(html.parseHtml(
      "<html><head><style>"
      ".total { color: red }"
      "table td { text-align: right }"
      "span b { font-weight: bold }"
      "#main { margin: 1px }"
      "a:hover { color: blue } :first-child { padding: 2px } . { height: 3px }"
      "div#main.box { width: 5px }"
      "body div { border: 1px }"
      "TD { height: 9px }"
      "</style></head><body>"
      "<div id=main class=box><table><tr><td class=total>1</td><td class=\"total big\">2</td></tr></table>"
      "<span><b>x</b></span><a href=y>z</a></div><div id=other>w</div></body></html>"));
  html.LoadDocumentStyles();
  TXmlElement *td1 = find("td");
  TXmlElement *td2 = find("td", td1->index + 1);
  TXmlElement *div = find("div");
  struct Case {
    TXmlElement *el;
    const char *rules;
  } cases[] = {
      {td1, "vertical-align=middle;color=red;text-align=right;"},
      {td2, "vertical-align=middle;text-align=right;"},  // "total big" is not "total"
      {find("b"), ""},                                   // span is inline: never an ancestor
      {div, "margin=1px;border=1px;"},  // the id rule; div#main is read as one tag name
      {find("div", div->index + 1), "border=1px;"},       // another id: the id rule stays out
      {find("a"), ""},                                   // pseudo-classes match nothing
      {find("table"), ""},
  };
  for (const Case &c : cases) EXPECT_EQ(rulesOf(c.el), c.rules) << c.el->name() << c.el->index;
}

TEST_F(HtmlTest, LoadsLinkedSheetsOnlyFromTheHead) {
  // The file starts with a UTF-8 byte order mark. It must be dropped, or it would become part of
  // the first selector and the p rule would not match.
  ASSERT_EQ(saveStringToFile((tempDir / "a.css").string(), "\xEF\xBB\xBFp { color: red }"), rOk);
  ASSERT_EQ(saveStringToFile((tempDir / "b.css").string(), "p { height: 4px }"), rOk);
  std::string absolute = (tempDir / "b.css").string();
  ASSERT_TRUE(html.parseHtml("<html><head><link rel=stylesheet href=a.css><link href=\"" + absolute +
                             "\"><link href=missing.css></head><body><link href=a.css><p>x</p></body></html>"));
  html.LoadDocumentStyles();
  // The two sheets are the default one and b.css; the relative links cannot be resolved yet.
  EXPECT_EQ(html.styleFiles->count(), 2);  // no base folder: only the absolute link
  EXPECT_EQ(rulesOf(find("p")), "margin-top=0.5em;margin-bottom=0.5em;height=4px;");

  html.baseFolder = tempDir.string();
  // Loading again replaces the earlier sheets: the count is 3 (default, a.css, b.css) and not 5.
  // The missing file adds no sheet, and neither does the link in the body.
  html.LoadDocumentStyles();
  EXPECT_EQ(html.styleFiles->count(), 3);
  EXPECT_EQ(rulesOf(find("p")), "margin-top=0.5em;margin-bottom=0.5em;color=red;height=4px;");
  EXPECT_FALSE(html.loadLinkedSheet("missing.css"));
  EXPECT_FALSE(html.loadLinkedSheet(""));
}

TEST_F(HtmlTest, FindsElementsByTagAndClears) {
  ASSERT_TRUE(html.parseHtml("<html><body><p>a</p><p>b</p></body></html>"));
  // The start index is passed by reference: a negative value searches from the beginning, and on
  // success it holds the index found, here 2 for the first p.
  int32_t start = -5;
  TXmlElement *p = html.findElementByTag(tagP, start);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(start, 2);
  start = 3;
  EXPECT_EQ(html.findElementByTag(tagP, start)->index, 4);  // end tags carry the number too
  start = 6;
  EXPECT_EQ(html.findElementByTag(tagImg, start), nullptr);
  EXPECT_EQ(html.list->html, &html);
  // Empty input counts as a successful parse, yet it drops the previous list and leaves none.
  EXPECT_TRUE(html.parseHtml(""));
  EXPECT_EQ(html.list, nullptr);
  EXPECT_FALSE(html.setList(nullptr, false));
}

TEST_F(HtmlTest, SurvivesDeepNestingAndManyRules) {
  std::string text = "<html><head><style>";
  // Gives "div span0 p" up to "div span49 p". No such span elements exist, so none of the 50 rules
  // may match, however many enclosing divs are searched.
  for (int i = 0; i < 50; ++i) text += "div span" + std::to_string(i) + " p { color: red } ";
  text += "</style></head><body>";
  for (int i = 0; i < 5000; ++i) text += "<div>";
  text += "<p>x</p>";
  for (int i = 0; i < 5000; ++i) text += "</div>";
  text += "</body></html>";
  ASSERT_TRUE(html.parseHtml(text));
  html.LoadDocumentStyles();
  // Only the default margins remain; color=red would mean that a selector matched without its
  // middle part.
  EXPECT_EQ(rulesOf(find("p")), "margin-top=0.5em;margin-bottom=0.5em;");
}

}  // namespace
