// The HTML element list: cutting text into elements, attributes, pairing of
// end tags, character references, and bad input.
#include "documents/XmlAsListUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// One line per element: kind, then the name (tags) or the text in brackets.
std::string dump(const TXmlList &list) {
  std::string out;
  for (const auto &el : list.elements) {
    if (!out.empty()) out += ' ';
    if (el->kind == xkText) out += "T[" + el->text() + "]";
    else out += std::to_string(el->kind) + ":" + el->name();
  }
  return out;
}

class XmlAsListTest : public VaultraTest {};

TEST_F(XmlAsListTest, CutsTextIntoElements) {
  struct Case {
    const char *html;
    const char *expected;
  } cases[] = {
      {"a < b", "T[a ] T[ b]"},                                   // "<" without ">" is lost
      {"<img alt=\"a>b\" src=x>", "4:img"},                       // ">" in quotes stays inside
      {"<BR/>", "6:BR"},
      {"<!DOCTYPE html><?xml version=\"1.0\"?>", "5:!DOCTYPE 5:?xml"},
      {"<p>one<b>two</p>", "4:p T[one] 4:b T[two] 7:p"},
      {"<script>if (a<b) x();</script>", "4:script T[if (a<b) x();] 7:script"},
      {"a<!-- x > <b> -->b", "T[a] T[b]"},
      {"a<!-- never closed <p>x</p>", "T[a]"},
      {"x<>y< 3", "T[x] 1: T[y] T[ 3]"},
      {"a > b", "T[a > b]"},
      {"<p>\n\n</p>", "4:p 7:p"},                                 // line ends alone make no text
      {"<a href=\"x\"\n title=\"y\">z</a>", "4:a T[z] 7:a"},
  };
  for (const Case &c : cases) {
    TXmlList list;
    list.parseText(c.html);
    EXPECT_EQ(dump(list), c.expected) << c.html;
  }
}

TEST_F(XmlAsListTest, ClassifiesTags) {
  TXmlList list;
  list.parseText("<BR/><!DOCTYPE html><TD><tbody></tbody><h3></h3>");
  struct Expect {
    int32_t kind;
    const char *name;
    const char *lowerName;
    int32_t tagId;
  } expected[] = {
      {xkEmptyTag, "BR", "br", tagBr},        {xkStandalone, "!DOCTYPE", "!doctype", tagDoctype},
      {xkStartTag, "TD", "td", tagTd},        {xkStartTag, "tbody", "tbody", tagUnknown},
      {xkEndTag, "tbody", "tbody", tagUnknown}, {xkStartTag, "h3", "h3", 26},
      {xkEndTag, "h3", "h3", 26},
  };
  ASSERT_EQ(list.count(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    const TXmlElement *el = list.get(i);
    EXPECT_EQ(el->kind, expected[i].kind) << i;
    EXPECT_EQ(el->name(), expected[i].name) << i;
    EXPECT_EQ(el->lowerName(), expected[i].lowerName) << i;
    EXPECT_EQ(el->tagId, expected[i].tagId) << i;
  }
}

TEST_F(XmlAsListTest, PairsEndTagsWithNearestOpenStartTagOfTheSameName) {
  TXmlList list;
  // 0 <div> 1 <div> 2 <p> 3 <br> 4 x 5 </div> 6 </DIV> 7 </span>
  list.parseText("<div><div><p><br>x</div></DIV></span>");
  EXPECT_EQ(list.get(5)->startPartner, list.get(1));
  EXPECT_EQ(list.get(1)->endPartner, list.get(5));
  EXPECT_EQ(list.get(6)->startPartner, list.get(0));  // second pass: lower-case names
  EXPECT_EQ(list.get(2)->endPartner, nullptr);        // passed over: p and br stay open
  EXPECT_EQ(list.get(3)->endPartner, nullptr);
  EXPECT_EQ(list.get(7)->startPartner, nullptr);      // nothing to close: stays unpaired
  EXPECT_EQ(list.nextUnclosed(0), 2);
  EXPECT_EQ(list.nextUnclosed(3), 3);
  EXPECT_EQ(list.nextUnclosed(4), -1);
}

TEST_F(XmlAsListTest, CountsLinesAndPositions) {
  TXmlList list;
  list.parseText("ab\n<p>\n<!-- one\ntwo -->\nc</p>");
  ASSERT_EQ(dump(list), "T[ab\n] 4:p T[c] 7:p");
  EXPECT_EQ(list.lineEnd, '\n');
  EXPECT_EQ(list.get(0)->line, 1);
  EXPECT_EQ(list.get(0)->startPos, 1);
  EXPECT_EQ(list.get(0)->endPos, 3);  // the line feed belongs to the pending text
  EXPECT_EQ(list.get(1)->line, 2);
  EXPECT_EQ(list.get(1)->startPos, 4);
  EXPECT_EQ(list.get(1)->endPos, 6);
  EXPECT_EQ(list.get(2)->line, 5);  // the comment's line end still counts

  TXmlList crList;
  crList.parseText("a\r\n<b>\r\nc</b>");
  EXPECT_EQ(crList.lineEnd, '\r');
  EXPECT_EQ(crList.get(1)->line, 2);
  EXPECT_EQ(crList.get(2)->line, 3);  // only the CR counts; the LF after it is no line
}

TEST_F(XmlAsListTest, ReadsAttributes) {
  struct Case {
    const char *tag;
    const char *name;
    const char *value;
  } cases[] = {
      {"<td nowrap width=5>", "nowrap width", "5"},  // a word without "=" starts the next name
      {"<td nowrap width=5>", "width", ""},
      {"<a href='x y' title=\"it's\">", "href", "x y"},
      {"<a href='x y' title=\"it's\">", "title", "it's"},  // an apostrophe inside double quotes
      {"<img width = 5 height=7>", "width", "5"},
      {"<img width = 5 height=7>", "height", "7"},
      {"<font COLOR=red color=blue>", "color", "blue"},  // a repeated name replaces
      {"<p class=\"\">", "class", ""},
      {"<p a=x'y b=1'>", "a", "x'y b=1'"},               // quotes inside a value are kept
      {"<p title='open b=1>", "b", ""},                  // an open quote swallows the rest
      {"<img src=a&amp;b>", "src", "a&amp;b"},            // not decoded unless asked
  };
  for (const Case &c : cases) {
    TXmlList list;
    list.parseText(c.tag);
    ASSERT_EQ(list.count(), 1) << c.tag;
    EXPECT_EQ(list.get(0)->getAttribute(c.name), c.value) << c.tag << " " << c.name;
  }
  TXmlList list;
  list.parseText("<img src=a&amp;b><br>");
  EXPECT_EQ(list.get(0)->getAttribute("SRC", true), "a&b");
  EXPECT_EQ(list.get(1)->attributes, nullptr);
  EXPECT_FALSE(list.get(1)->hasAttribute("x"));
}

TEST_F(XmlAsListTest, DecodesCharacterReferences) {
  struct Case {
    const char *text;
    const char *decoded;
  } cases[] = {
      {"&amp;|&#38;|&#x26;", "&|&|&"},
      {"&aacute;&apos;&nbsp;", "\xC3\xA1'\xC2\xA0"},
      {"&unknown;", "&unknown;"},
      {"a &amp b", "a &amp b"},               // no ";" anywhere: unchanged
      {"&lt;x &amp b", "<x &amp b"},          // no ";" after the second: the rest as it stands
      {"&#X26;&#65536;&#xD800;&#;", "&#X26;&#65536;&#xD800;&#;"},
      {"&thetasym;&averylongname;", "\xCF\x91&averylongname;"},
      {"&&amp;", "&&"},
      {"& amp;", "& amp;"},
      {"x&#8364;", "x\xE2\x82\xAC"},
  };
  for (const Case &c : cases) EXPECT_EQ(decodeEntities(c.text), c.decoded) << c.text;
  EXPECT_EQ(entityCode("nbsp"), 160);
  EXPECT_EQ(entityCode("NBSP"), 0);  // names keep their case
  EXPECT_EQ(entityCode("Omega"), 937);
  EXPECT_EQ(entityCode("apos"), 39);
}

TEST_F(XmlAsListTest, NavigatesBetweenElements) {
  TXmlList list;
  list.parseText("<style>p{}</style><b></b>x<i>");
  EXPECT_EQ(list.get(0)->textOfStartTag(), list.get(1));
  EXPECT_EQ(list.get(3)->textOfStartTag(), nullptr);
  EXPECT_EQ(list.get(4)->nextElement(false), list.get(6));
  EXPECT_EQ(list.get(4)->nextElement(true), list.get(5));
  EXPECT_EQ(list.get(6)->nextElement(true), nullptr);
  EXPECT_EQ(list.get(6)->errorsOf(), &list.errors);
}

TEST_F(XmlAsListTest, ReportsEachRecoveryOnce) {
  TXmlList list;
  list.parseText("a < b <!-- open");
  ASSERT_EQ(list.errors.count(), 2);
  EXPECT_EQ(list.errors.strings(0), "HTML: '<' without '>' dropped (line 1)");
  EXPECT_EQ(list.errors.strings(1), "HTML: comment without end, rest of the text skipped (line 1)");
  addEngineError(&list.errors, rStructureErr, "fixed", list.get(0));
  EXPECT_EQ(list.errors.strings(2), "fixed: text line 1");

  TXmlList noTag;
  noTag.parseText("if x\n< 5 and y > 3");
  EXPECT_EQ(dump(noTag), "T[if x\n] 1: T[ 3]");
  ASSERT_EQ(noTag.errors.count(), 1);
  EXPECT_EQ(noTag.errors.strings(0), "HTML: '<' that opens no tag, text up to '>' dropped (line 2)");
}

TEST_F(XmlAsListTest, SurvivesHugeAndDeepInput) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "</div></span>";
  std::string unclosed(300000, '<');
  std::string rows = "<table>";
  for (int i = 0; i < 20000; ++i) rows += "<tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr>";
  rows += "</table>";

  for (const std::string *text : {&deep, &unclosed, &rows}) {
    TXmlList list;
    list.parseText(*text);
    EXPECT_GT(list.count() + list.errors.count(), 0);
  }
  TXmlList list;
  list.parseText(rows);
  EXPECT_EQ(list.get(0)->endPartner, list.get(list.count() - 1));
}

}  // namespace
