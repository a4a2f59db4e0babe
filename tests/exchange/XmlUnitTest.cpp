// The XML reader and writer and the XML-file database.

#include "exchange/XmlUnit.h"

#include <random>

#include "platform/Codepages.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The tests are written in UTF-8 while the nodes hold UTF-16. These two convert in each direction,
// so that a failed comparison prints as readable text.
std::u16string w(const std::string &s) { return utf8ToUtf16(s); }
std::string n(const std::u16string &s) { return utf16ToUtf8(s); }

class XmlTest : public VaultraTest {
 protected:
  // Every parse replaces the whole tree in this one document. Node pointers taken from an earlier
  // parse are dead after the next one, so a test must fetch them again.
  TQuelmXmlFile doc;

  // The returned node belongs to doc and is nullptr when the text holds no element that is kept,
  // which is why many tests assert it before they use it.
  TQuelmXmlNode *parse(const std::string &text) {
    std::u16string t = w(text);
    doc.parseText(t);
    return doc.documentElement();
  }
  // The document written without file: what saveToFile puts after the mark.
  std::string written() {
    std::u16string buffer;
    // The root is only a holder for the document element and writes no tag of its own: the output
    // starts with the document element.
    EXPECT_TRUE(TQuelmXmlNode::writeTo(doc.root.get(), buffer, "", nullptr));
    return n(buffer);
  }
  std::string attr(TQuelmXmlNode *node, const std::string &name) {
    return n(TQuelmXmlNode::getAttribute(node, w(name)));
  }
};

// ---- reading -----------------------------------------------------------------

TEST_F(XmlTest, MixedContentJoinsTextAndWritesItAfterTheChildren) {
  TQuelmXmlNode *a = parse("<a>x<b c='1'/>y</a>");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(n(TQuelmXmlNode::getName(a)), "a");
  EXPECT_EQ(n(a->text), "xy");
  ASSERT_EQ(a->children.size(), 1u);
  EXPECT_EQ(attr(a->children[0].get(), "c"), "1");
  // The place of b between x and y is lost. The line breaks and the tab put around the child are
  // the kind that reading trims from the ends of a run, so they do not grow into the text when the
  // output is read again.
  EXPECT_EQ(written(), "<a>\r\n\t<b c=\"1\" />\r\nxy</a>\r\n");
  EXPECT_FALSE(doc.parseError);
}

TEST_F(XmlTest, ElementsWithoutAttributesTextOrChildrenAreNotKept) {
  // Dropping works from the inside out: b holds nothing and goes, which leaves a with only line
  // breaks and a tab. These are trimmed away, so a goes as well. Only d stays, for its attribute.
  TQuelmXmlNode *r = parse("<r><a>\n\t<b/>\n</a><c></c><d x='1'/></r>");
  ASSERT_EQ(r->children.size(), 1u);
  EXPECT_EQ(n(TQuelmXmlNode::getName(r->children[0].get())), "d");
  // blanks stay, line breaks and tabs at the ends of a run go
  TQuelmXmlNode *p = parse("<p>\n\t  <q>v</q></p>");
  // Trimming removes the line break and the tab and stops at the first blank, so two blanks remain
  // as the text of p.
  EXPECT_EQ(n(p->text), "  ");
  EXPECT_EQ(n(TQuelmXmlNode::childText(p, u"q")), "v");
}

TEST_F(XmlTest, CDataIsTakenAsItStands) {
  TQuelmXmlNode *a = parse("<a><![CDATA[ <&> ]]></a>");
  EXPECT_EQ(n(a->text), " <&> ");
  // Text with characters that would need escaping is written as a CDATA section, which also keeps
  // the blanks at its ends as they are.
  EXPECT_EQ(written(), "<a><![CDATA[ <&> ]]></a>\r\n");
  // The sequence ]]> would end a CDATA section too early, so this text is escaped instead,
  // although useCData is still on.
  a->text = u"x]]>y&";
  EXPECT_EQ(written(), "<a>x]]&gt;y&amp;</a>\r\n");
  doc.useCData = false;
  a->text = u"<b>";
  EXPECT_EQ(written(), "<a>&lt;b&gt;</a>\r\n");
}

TEST_F(XmlTest, DecodesReferencesOnceEach) {
  // 128512 lies above 0xFFFF and takes two UTF-16 units, which come back as four UTF-8 bytes.
  // 0xD800 is half of a surrogate pair and 99999999 is beyond the last Unicode character, so
  // neither names a character and both stay as written.
  struct Case {
    const char *xml;
    const char *text;
  } cases[] = {
      {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
      {"<a>&#65;&#x42;&#X43;</a>", "ABC"},
      {"<a>&#38;lt;</a>", "&lt;"},          // not a second time
      {"<a>&amp;amp;</a>", "&amp;"},
      {"<a>&unknown; &</a>", "&unknown; &"},  // unknown ones stay
      {"<a>&#128512;</a>", "\xF0\x9F\x98\x80"},
      {"<a>&#xD800;&#99999999;</a>", "&#xD800;&#99999999;"},
  };
  for (const Case &c : cases) {
    TQuelmXmlNode *a = parse(c.xml);
    ASSERT_NE(a, nullptr) << c.xml;
    EXPECT_EQ(n(a->text), c.text) << c.xml;
  }
}

TEST_F(XmlTest, ParsesAttributes) {
  // Each expected line is name=value with the outer quotes gone and the references decoded. An
  // empty value leaves no line at all, and a > inside quotes does not end the tag.
  struct Case {
    const char *attributes;
    std::vector<std::string> lines;
  } cases[] = {
      {"x=\"1\" y=2 z='3'", {"x=1", "y=2", "z=3"}},
      {"x=\"\" y=\"2\"", {"y=2"}},
      {"x = \"1\"", {"x=1"}},
      {"v=\"a&amp;b &#60;\"", {"v=a&b <"}},
      {"q='say \"hi\"' r=\"it's\"", {"q=say \"hi\"", "r=it's"}},
      {"loose x=\"1\"", {"x=1"}},  // a name without value leaves nothing
      {"x=\"1\"\n\ty=\"2\"", {"x=1", "y=2"}},
      {"gt=\"a>b\"", {"gt=a>b"}},
  };
  for (const Case &c : cases) {
    TQuelmXmlNode *e = parse(std::string("<e ") + c.attributes + ">t</e>");
    ASSERT_NE(e, nullptr) << c.attributes;
    // The list in attributes is read directly below, so it has to be made first. Until then the
    // element may hold its attributes only as the raw attributeText.
    e->ensureAttributes();
    std::vector<std::string> lines;
    for (int32_t i = 0; i < e->attributes->GetCount(); ++i) lines.push_back(e->attributes->Get(i));
    EXPECT_EQ(lines, c.lines) << c.attributes;
  }
  TQuelmXmlNode *e = parse("<e Name='v'>t</e>");
  EXPECT_EQ(attr(e, "NAME"), "v");  // attribute names ignore case
}

TEST_F(XmlTest, AnyWhiteSpaceEndsTheElementName) {
  // If only a blank ended the name, the line break, the tab and the attribute would all become
  // part of it.
  TQuelmXmlNode *e = parse("<e\n\tid=\"1\">t</e>");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(n(TQuelmXmlNode::getName(e)), "e");
  EXPECT_EQ(attr(e, "id"), "1");
  EXPECT_FALSE(doc.parseError);
}

TEST_F(XmlTest, MalformedInputIsReadAsFarAsItGoes) {
  // an end tag of another element: noted, the text kept
  TQuelmXmlNode *a = parse("<a>text</b></a>");
  EXPECT_TRUE(doc.parseError);
  EXPECT_EQ(n(a->text), "text");
  // b left open: a's end tag closes nothing, both end at the end of the data
  a = parse("<a><b>inner</a>");
  EXPECT_TRUE(doc.parseError);
  ASSERT_EQ(a->children.size(), 1u);
  EXPECT_EQ(n(a->children[0]->text), "inner");
  // text outside the document and declarations leave no trace
  a = parse("junk<?xml version=\"1.0\"?><!DOCTYPE a><!-- c --><a>v</a>tail");
  // Text before and after the document element is dropped without counting as an error, unlike the
  // unmatched end tags above.
  EXPECT_FALSE(doc.parseError);
  EXPECT_EQ(n(a->text), "v");
  EXPECT_EQ(doc.root->children.size(), 1u);
  // comments inside text
  a = parse("<a>x<!-- <b>no</b> -->y</a>");
  EXPECT_EQ(n(a->text), "xy");
  EXPECT_TRUE(a->children.empty());
}

TEST_F(XmlTest, NeverCrashesOnRandomOrDeepInput) {
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round
  // comes back the same on every run.
  std::mt19937 random(12345);
  // The pieces are fragments of markup rather than single random characters, so many rounds come
  // close to valid XML and reach deep into the reader.
  const std::string pieces[] = {"<", ">", "/", "a", "b", " ", "=", "\"", "'", "&", "#", ";", "<![CDATA[", "]]>",
                                "<!--", "-->", "x", "\n", "&#x", "?", "!", "</a>", "<a>", "<b c='1'>"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int len = int(random() % 60);
    for (int i = 0; i < len; ++i) text += pieces[random() % std::size(pieces)];
    std::u16string t = w(text);
    doc.parseText(t);
    std::u16string buffer;
    // Nothing is compared here: the test passes when all calls return. The writer and the id
    // searches run too, because a badly built tree might only break those that walk it.
    TQuelmXmlNode::writeTo(doc.root.get(), buffer, "", nullptr);
    TQuelmXmlNode::maxNumericId(doc.root.get());
    TQuelmXmlNode::findById(doc.root.get(), u"1");
  }
  // 300,000 open elements: no recursion, so no stack overflow
  std::string deep;
  // Each element carries an attribute, because one without attributes, text or children would be
  // dropped.
  for (int i = 0; i < 300000; ++i) deep += "<d x='1'>";
  TQuelmXmlNode *d = parse(deep);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TQuelmXmlNode::maxNumericId(doc.root.get()), -1);
  std::u16string buffer;
  EXPECT_TRUE(TQuelmXmlNode::writeTo(doc.root.get(), buffer, "", nullptr));
  // An element with a child takes 9 characters for its start tag, 4 for its end tag and 2 for each
  // of two line breaks, together 17. The rest is indentation.
  EXPECT_GT(buffer.size(), 300000u * 17);
  // The bound allows 64 tabs on each of an element's two lines. With one tab per level and no
  // limit, the sum over 300,000 levels would be about 90 billion tabs.
  EXPECT_LT(buffer.size(), 300000u * (17 + 2 * 64));
  // Taking the chain down is part of the test: destructors calling each other once per level could
  // use up the stack.
  doc.clear();
  EXPECT_EQ(doc.documentElement(), nullptr);
}

// Where the compact document differs from the node tree of the same text
// (names, texts, whether there are attributes, children in order); empty
// when it holds the same.
std::string differenceOfForms(const TQuelmXmlFile &tree, const TXmlCompactDocument &compact) {
  // A stack of its own replaces recursion. Each entry pairs a node with the number of its
  // counterpart, and the compact document's root is element 0.
  std::vector<std::pair<const TQuelmXmlNode *, int32_t>> stack{{tree.root.get(), 0}};
  while (!stack.empty()) {
    auto [node, element] = stack.back();
    stack.pop_back();
    const std::string where = n(TQuelmXmlNode::getName(node)) + ": ";
    if (TQuelmXmlNode::getName(node) != compact.name(element)) return where + n(compact.name(element));
    if (node->text != compact.text(element)) return where + n(node->text) + " / " + n(compact.text(element));
    // One side asks whether there are none and the other whether there are some, so equal answers
    // mean that the two forms differ.
    if (node->attributeText.empty() == compact.hasAttributes(element)) return where + "attributes";
    // The children are walked in step: the tree's vector against the compact chain, in which a
    // negative number marks the end. Whichever side runs out first tells which of the two has
    // more.
    int32_t c = compact.firstChild(element);
    for (const auto &child : node->children) {
      if (c < 0) return where + "fewer children";
      stack.emplace_back(child.get(), c);
      c = compact.nextChild(element, c);
    }
    if (c >= 0) return where + "more children";
  }
  return tree.parseError == compact.parseError ? "" : "parseError";
}

TEST_F(XmlTest, CompactDocumentHoldsWhatTheNodeTreeHolds) {
  const std::string cases[] = {
      "<a>x<b c='1'/>y<b/>z</a>",
      "<a>\t x \n<b>1</b>\r\n y </a>",
      "<a><![CDATA[ <&> ]]><!-- c --><b>&unknown;</b><![CDATA[]]></a>",
      "<a>&#38;lt; &#128512; &#xD800; &amp;&gt;<x>&lt;</x>&apos;&quot;</a>",
      "<a><b><c/></b><d x=\"1\"/><e>  </e><f><g>t</g></f></a>",
      "<a>text</b></a>",
      "<a><b>inner</a>",
      "junk<?xml version=\"1.0\"?><!DOCTYPE a><a>v</a>tail<z>after</z>",
      "<a b='>'>q<c\n\tid=\"2\">r</c>s</a>",
      "<a></></a>",
      "<a><b>1<!-- x -->2<![CDATA[3]]>4</b><b>5</b></a>",
      "<a>x<!---->y<b>&amp;</b>z<!---->w<c>v</c>u</a>",
      "<a>&lt;<!---->1<!---->2<b>3</b>4<b>&gt;</b>5</a>",
      "",
      "no tags at all",
  };
  // Both readers get the same text, and the node tree serves as the reference. The texts include
  // malformed ones, so the forms must also agree on parseError and on what is kept after an error.
  for (const std::string &text : cases) {
    std::u16string t = w(text);
    TXmlCompactDocument compact;
    compact.parse(t);
    doc.parseText(t);
    EXPECT_EQ(differenceOfForms(doc, compact), "") << text;
  }
  std::mt19937 random(4711);
  // Compared with the pieces of the crash test there are also whole references, an empty element
  // and an end tag for b, so nested elements and joined texts come up more often.
  const std::string pieces[] = {"<", ">", "/", "a", "b", " ", "=", "\"", "'", "&", "#", ";", "<![CDATA[", "]]>",
                                "<!--", "-->", "x", "\n", "&#x", "?", "!", "</a>", "<a>", "<b c='1'>", "&amp;",
                                "&#65;", "<c/>", "</b>"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int len = int(random() % 60);
    for (int i = 0; i < len; ++i) text += pieces[random() % std::size(pieces)];
    std::u16string t = w(text);
    TXmlCompactDocument compact;
    compact.parse(t);
    doc.parseText(t);
    // The first difference ends the test and prints its text, so thousands of rounds do not repeat
    // the same failure.
    ASSERT_EQ(differenceOfForms(doc, compact), "") << text;
  }
  // Deep nesting: no recursion either.
  std::string deep;
  for (int i = 0; i < 300000; ++i) deep += "<d x='1'>";
  TXmlCompactDocument compact;
  compact.parse(w(deep));
  int32_t depth = 0;
  // None of the 300,000 elements is closed, so each is the first child of the one before and the
  // walk down visits every one of them.
  for (int32_t e = compact.documentElement(); e >= 0; e = compact.firstChild(e)) ++depth;
  EXPECT_EQ(depth, 300000);
  // Elements are numbered in the order they are read, so the first child directly follows its
  // parent.
  EXPECT_EQ(compact.findChild(compact.documentElement(), u"d"), compact.documentElement() + 1);
  EXPECT_EQ(compact.findChild(compact.documentElement(), u"none"), -1);
  // A missing element, given as -1, has empty child text. The result of findChild can therefore be
  // passed on without a check.
  EXPECT_EQ(compact.childText(-1, u"d"), u"");
}

// A name is found by its text wherever that text is kept: the same string
// given other names in turn, names asked for before and after another
// document is read into the same one, and many names (past the few that are
// compared one by one).
TEST_F(XmlTest, NamesAreFoundByTheirTextWhereverItIsKept) {
  // The two counts lie on either side of the border between comparing one by one and the other way
  // of finding a name.
  for (const int names : {3, 40}) {
    std::string text = "<r>";
    for (int i = 0; i < names; ++i) text += "<n" + std::to_string(i) + ">x</n" + std::to_string(i) + ">";
    text += "</r>";
    TXmlCompactDocument compact;
    compact.parse(w(text));
    // The names in the order they first stand (after the document's own):
    // "r", then n0, n1, ...
    std::u16string asked;
    // Asking in several rounds means that later answers may come from something remembered, and
    // those must be right as well.
    for (int round = 0; round < 3; ++round)
      for (int i = -1; i < names; ++i) {
        asked = i < 0 ? u"r" : w("n" + std::to_string(i));
        // For i = -1 the name r has index 1, n0 has 2, and with 40 names n39 has 41. Index 0
        // belongs to the document's own name.
        EXPECT_EQ(compact.nameIndexOf(asked), i + 2);
        // The copy holds the same text at another address, so an answer found by address alone
        // would miss it.
        EXPECT_EQ(compact.nameIndexOf(std::u16string(asked)), i + 2);
        // The same string object now holds a name that is not in the document. An answer
        // remembered for the object without comparing its text would be wrong here.
        asked = w("m" + std::to_string(i));
        EXPECT_EQ(compact.nameIndexOf(asked), -1);
      }
    // Another document in the same one: the names of the first are gone,
    // and those alike stand at other places.
    const std::u16string first = u"n1", second = u"r", third = u"p";
    EXPECT_EQ(compact.nameIndexOf(first), 3);
    EXPECT_EQ(compact.nameIndexOf(second), 1);
    EXPECT_EQ(compact.nameIndexOf(third), -1);
    compact.parse(w("<q><p a='1'>x</p><r>y</r></q>"));
    // The three strings are unchanged since they were asked above, but the names are now q 1, p 2
    // and r 3. Whatever was remembered before the second parse must no longer count.
    EXPECT_EQ(compact.nameIndexOf(first), -1);
    EXPECT_EQ(compact.nameIndexOf(second), 3);
    EXPECT_EQ(compact.nameIndexOf(third), 2);
    EXPECT_EQ(compact.nameIndexOf(u"q"), 1);
    EXPECT_EQ(compact.nameIndexOf(u"p"), 2);
  }
}

// ---- encodings ------------------------------------------------------------------

TEST_F(XmlTest, LoadsFilesInTheirDeclaredOrMarkedEncoding) {
  std::string utf16le = std::string("\xFF\xFE", 2);
  for (char16_t c : u"<a>M\u00fcller \u20ac</a>") {
    // The loop over the literal also visits its closing zero, which must not get into the file.
    if (!c) break;
    // The low byte goes first here and the high byte first in the loop below: the euro sign U+20AC
    // becomes AC 20 here and 20 AC there.
    utf16le += char(c & 0xFF);
    utf16le += char(c >> 8);
  }
  std::string utf16be = std::string("\xFE\xFF", 2);
  for (char16_t c : u"<a>M\u00fcller \u20ac</a>") {
    if (!c) break;
    utf16be += char(c >> 8);
    utf16be += char(c & 0xFF);
  }
  // The euro sign is A4 in ISO-8859-15 and 80 in windows-1252. Without a declaration, a lone FC
  // byte is not valid UTF-8, so the 8-bit reading applies. A declaration of UTF-16 that can be
  // read byte by byte contradicts itself, so the bytes decide.
  struct Case {
    const char *label;
    std::string bytes;
  } cases[] = {
      {"utf-8 with mark", "\xEF\xBB\xBF<a>M\xC3\xBCller \xE2\x82\xAC</a>"},
      {"utf-8 without mark", "<?xml version=\"1.0\"?><a>M\xC3\xBCller \xE2\x82\xAC</a>"},
      {"utf-16 le", utf16le},
      {"utf-16 be", utf16be},
      {"iso-8859-15", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>M\xFCller \xA4</a>"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>M\xFCller \x80</a>"},
      {"no declaration, 8-bit", "<a>M\xFCller \x80</a>"},
      {"utf-16 declared, utf-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>M\xC3\xBCller \xE2\x82\xAC</a>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    fs::path file = tempPath("enc.xml");
    writeFileBytes(file, c.bytes);
    ASSERT_EQ(doc.loadFromFile(file.string()), rOk);
    EXPECT_EQ(n(doc.documentElement()->text), "Müller €");
    EXPECT_EQ(doc.fileName, file.string());
    EXPECT_NE(doc.fileStamp, -1);
  }
  // The byte A4 that was a euro sign under ISO-8859-15 is a currency sign here, so the two
  // declarations must not be treated alike.
  writeFileBytes(tempPath("latin1.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>M\xFCller \xA4</a>");
  ASSERT_EQ(doc.loadFromFile(tempPath("latin1.xml").string()), rOk);
  EXPECT_EQ(n(doc.documentElement()->text), "Müller ¤");
}

TEST_F(XmlTest, LoadReportsMissingFiles) {
  EXPECT_EQ(doc.loadFromFile(""), rNoFilename);
  EXPECT_EQ(doc.loadFromFile(tempPath("none.xml").string()), rCannotOpenFile);
  EXPECT_EQ(doc.fileStamp, -1);
  EXPECT_EQ(doc.documentElement(), nullptr);
}

// ---- writing ------------------------------------------------------------------

TEST_F(XmlTest, SavesWithMarkAndDeclarationAndReadsBack) {
  fs::path file = tempPath("out.xml");
  // An empty document is saved as mark and declaration alone, with no line break after them. This
  // call also sets the name that the save without a name uses below.
  EXPECT_TRUE(doc.saveToFile(file.string()));
  EXPECT_EQ(readFileBytes(file), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  TQuelmXmlNode *top = doc.ensureDocumentChild(u"Top", u"");
  // The name given to addChild is the text of the tag, so it can carry attributes, or a closing
  // slash as Flag does below.
  TQuelmXmlNode *item = TQuelmXmlNode::addChild(top, u"Item id=\"i1\"");
  TQuelmXmlNode::setAttribute(item, u"name", w("Müller & \"Söhne\" <x>"));
  // An empty attribute is written out, yet reading leaves no attribute for an empty value, so it
  // would be gone after a reload.
  TQuelmXmlNode::setAttribute(item, u"empty", u"");
  TQuelmXmlNode::addChild(item, u"note")->text = w("a < b");
  TQuelmXmlNode::addChild(top, u"Flag/");
  EXPECT_TRUE(doc.modified);
  EXPECT_TRUE(doc.saveToFile(""));  // the name used last
  EXPECT_FALSE(doc.modified);
  EXPECT_EQ(readFileBytes(file),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Top>\r\n"
            "\t<Item id=\"i1\" name=\"Müller &amp; &quot;Söhne&quot; &lt;x&gt;\" empty=\"\">\r\n"
            "\t\t<note><![CDATA[a < b]]></note>\r\n"
            "\t</Item>\r\n"
            "\t<Flag />\r\n"
            "</Top>\r\n");
  // A second object does the reading, so the values can only come from the file.
  TQuelmXmlFile again;
  ASSERT_EQ(again.loadFromFile(file.string()), rOk);
  TQuelmXmlNode *back = TQuelmXmlNode::findChild(again.documentElement(), u"Item");
  EXPECT_EQ(n(TQuelmXmlNode::getAttribute(back, u"name")), "Müller & \"Söhne\" <x>");
  EXPECT_EQ(n(TQuelmXmlNode::childText(back, u"note")), "a < b");
}

TEST_F(XmlTest, AFailedSaveKeepsTheOldFile) {
  EXPECT_FALSE(doc.saveToFile(tempPath("no/such/folder/x.xml").string()));
  fs::path file = tempPath("keep.xml");
  writeFileBytes(file, "old");
  // Without the right to write in the folder, no new file can be made there and none replaced. The
  // right is given back directly after the save, before the checks and the cleanup need the
  // folder.
  fs::permissions(tempDir, fs::perms::owner_read | fs::perms::owner_exec);
  doc.ensureDocumentChild(u"", u"");
  bool saved = doc.saveToFile(file.string());
  fs::permissions(tempDir, fs::perms::owner_all);
  // Root is not bound by these permissions, so for root the save may succeed and only the other
  // outcome is checked.
  if (getuid() != 0) {
    EXPECT_FALSE(saved);
  }
  if (!saved) {
    EXPECT_EQ(readFileBytes(file), "old");
  }
  // A target that cannot be replaced (also for root): false, and no
  // temporary file is left beside it.
  fs::path folder = tempPath("folder.xml");
  // A folder that is not empty stands where the file should go, and a rename cannot replace it.
  fs::create_directories(folder / "inner");
  EXPECT_FALSE(doc.saveToFile(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder / "inner"));
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(tempDir)) left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared. Any temporary file left behind would show up as an extra name.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.xml", "keep.xml"}));
  TQuelmXmlFile none;
  EXPECT_FALSE(none.saveToFile(""));
}

TEST_F(XmlTest, LargeDocumentsAreWrittenInPieces) {
  TQuelmXmlNode *top = doc.ensureDocumentChild(u"Big", u"");
  // Each record takes about 30 bytes in the file, so the whole comes to some 600,000 bytes.
  for (int i = 0; i < 20000; ++i) TQuelmXmlNode::addChild(top, w("R id=\"r" + std::to_string(i) + "\""))->text = u"some text";
  fs::path file = tempPath("big.xml");
  ASSERT_TRUE(doc.saveToFile(file.string()));
  TQuelmXmlFile again;
  ASSERT_EQ(again.loadFromFile(file.string()), rOk);
  EXPECT_EQ(again.documentElement()->children.size(), 20000u);
  // getItemCount gives the largest number among the ids, not a count: r0 to r19999 give 19999.
  // Together with the number of children it shows that no record was lost between two pieces.
  EXPECT_EQ(again.getItemCount(), 19999);
}

// ---- nodes ----------------------------------------------------------------------

TEST_F(XmlTest, NodeOperations) {
  TQuelmXmlNode *r = parse("<r><x id='ds1'>a</x><y id='ds7'><z id='ta0A'>b</z></y><x v='2'>c</x></r>");
  EXPECT_EQ(TQuelmXmlNode::maxNumericId(doc.root.get()), 7);
  EXPECT_EQ(TQuelmXmlNode::findChild(r, u"nowhere"), nullptr);
  EXPECT_EQ(TQuelmXmlNode::childrenNamed(r, u"x").size(), 2u);
  // An empty name matches every child, while an unknown one matches none.
  EXPECT_EQ(TQuelmXmlNode::childrenNamed(r, u"").size(), 3u);
  EXPECT_TRUE(TQuelmXmlNode::childrenNamed(r, u"nowhere").empty());
  EXPECT_EQ(TQuelmXmlNode::childrenNamed(nullptr, u"x").size(), 0u);
  TQuelmXmlNode *z = doc.findById(u"ta0A");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(n(z->text), "b");
  EXPECT_EQ(doc.lastFoundNode, z);
  // the remembered node is only given for a subtree that holds it
  EXPECT_EQ(TQuelmXmlNode::findById(r->children[0].get(), u"ta0A"), nullptr);
  EXPECT_EQ(TQuelmXmlNode::findById(r, u""), nullptr);
  // value as attribute or child; the attribute wins
  TQuelmXmlNode *second = TQuelmXmlNode::childrenNamed(r, u"x")[1];
  EXPECT_EQ(n(TQuelmXmlNode::getValue(second, u"v")), "2");
  EXPECT_EQ(n(TQuelmXmlNode::getValue(r, u"x")), "a");
  // A child x exists, so its text is changed. For the name new below there is neither an attribute
  // nor a child, and it becomes an attribute.
  TQuelmXmlNode::setValue(r, u"x", u"A");
  EXPECT_EQ(n(r->children[0]->text), "A");
  TQuelmXmlNode::setValue(r, u"new", u"N");
  EXPECT_EQ(attr(r, "new"), "N");
  EXPECT_EQ(TQuelmXmlNode::findChildWithAttribute(r, u"x", u"v", u"2"), second);
  EXPECT_EQ(TQuelmXmlNode::findChildWithAttribute(r, u"x", u"V", u"2"), second);
  EXPECT_EQ(TQuelmXmlNode::findChildWithAttribute(r, u"unknown", u"v", u"2"), nullptr);
  TQuelmXmlNode *added = TQuelmXmlNode::findOrAddChildWithAttribute(r, u"x", u"v", u"3");
  EXPECT_EQ(r->children.back().get(), added);
  TQuelmXmlNode::moveUp(added);
  // The new element was appended at index 3 and changes places with the sibling before it.
  EXPECT_EQ(r->children[2].get(), added);
  TQuelmXmlNode::moveUp(r->children[0].get());  // the first stays
  // The call makes the list when it is given nullptr, and the caller has to delete it.
  TWStringList *names = nullptr;
  TQuelmXmlNode::collectFieldNames(r, names);
  std::vector<std::string> got;
  for (int32_t i = 0; i < names->GetCount(); ++i) got.push_back(names->Get(i));
  // Child names come first, each once although there are three x elements, and the attribute names
  // follow.
  EXPECT_EQ(got, (std::vector<std::string>{"x", "y", "new"}));
  delete names;
  // freeing a node forgets it as the last one found
  doc.findById(u"ds7");
  // This frees the element with id ds7 that was just remembered. If lastFoundNode were not reset,
  // the next search would follow a dead pointer. The largest id left is then ds1.
  r->removeChild(r->children[1].get());
  EXPECT_EQ(doc.lastFoundNode, nullptr);
  EXPECT_EQ(doc.getItemCount(), 1);
  // nil nodes
  EXPECT_EQ(TQuelmXmlNode::addChild(nullptr, u"x"), nullptr);
  EXPECT_EQ(TQuelmXmlNode::getAttribute(nullptr, u"x"), u"");
  EXPECT_EQ(TQuelmXmlNode::maxNumericId(nullptr), -1);
}

TEST_F(XmlTest, NumbersOfIds) {
  // An id counts when it ends in digits after an optional run of letters: ds12b ends in a letter.
  // The last case has a number that does not fit in 32 bits, and it gives -1 rather than a wrapped
  // value.
  struct Case {
    const char *id;
    int32_t number;
  } cases[] = {{"ds12", 12}, {"12", 12}, {"ds12b", -1}, {"ta3F5A", -1}, {"x", -1}, {"ds99999999999", -1}};
  for (const Case &c : cases) {
    parse(std::string("<r id='") + c.id + "'>t</r>");
    EXPECT_EQ(doc.getItemCount(), c.number) << c.id;
  }
}

TEST_F(XmlTest, TimeKeysDifferEvenOnAFixedClock) {
  // Two calls this close together may see the same clock reading, so the time alone cannot keep
  // the keys apart.
  std::string a = uniqueTimeKey(), b = uniqueTimeKey();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// ---- the database -------------------------------------------------------------

class XmlDatabaseTest : public XmlTest {};

TEST_F(XmlDatabaseTest, TablesWithoutIdGetOneWithoutCountingAsAChange) {
  // The three tables have a name and an id, only a guid, and neither. The guid then serves as both
  // identifier and name, and the last table gets a generated id.
  parse("<DatabaseFile><TABLES><Table name='Persons' id='taP'><Ds id='ds1' f1='Anna'/></Table>"
        "<Table guid='{G}'><Ds id='ds2'/></Table><Table><Ds id='ds3'/></Table></TABLES></DatabaseFile>");
  TObjectOwnerList *tables = doc.getTables();
  ASSERT_EQ(tables->count(), 3);
  auto *t0 = dynamic_cast<TEnumDB *>(tables->get(0));
  auto *t1 = dynamic_cast<TEnumDB *>(tables->get(1));
  auto *t2 = dynamic_cast<TEnumDB *>(tables->get(2));
  EXPECT_EQ(n(t0->name), "Persons");
  EXPECT_EQ(n(t1->identifier), "{G}");
  EXPECT_EQ(n(t1->name), "{G}");
  EXPECT_EQ(n(t2->identifier).substr(0, 2), "ta");
  // The length is the prefix ta plus the 16 digits of a time key. The id is also set on the node,
  // so the table can be found by it afterwards.
  EXPECT_EQ(t2->identifier.size(), 18u);
  EXPECT_EQ(attr(static_cast<TQuelmXmlNode *>(t2->node), "id"), n(t2->identifier));
  EXPECT_FALSE(doc.modified);
  EXPECT_EQ(doc.findTable(u"{G}"), t1->node);
}

TEST_F(XmlDatabaseTest, ListsRecordsAndNumbersThoseWithoutId) {
  parse("<DatabaseFile><TABLES><Table id='taK'><Ds f1='first'/><Ds v='0' f1='gone'/><Ds f2='b'/>"
        "<Ds id='x'><f1>child</f1></Ds></Table></TABLES></DatabaseFile>");
  TWStringList *list = nullptr;
  int32_t status = 0;
  // With true, the record with v='0' is left out and uses up no number: the first record becomes
  // ds0 and the third ds1. A record without f1 is listed by its id.
  doc.listRecords(u"taK", true, list, status);
  EXPECT_EQ(status, 2);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->Get(i));
  // no numeric id in the document: numbering starts at 0
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "ds1", "child"}));
  EXPECT_EQ(list->GetObject(2), doc.findById(u"x"));
  EXPECT_FALSE(doc.modified);
  delete list;
  list = nullptr;
  doc.listRecords(u"taK", false, list, status);
  EXPECT_EQ(list->GetCount(), 4);
  delete list;
  list = nullptr;
  // An unknown table gives an empty list rather than nullptr, and that list too has to be deleted.
  doc.listRecords(u"none", false, list, status);
  EXPECT_EQ(list->GetCount(), 0);
  delete list;
}

TEST_F(XmlDatabaseTest, FieldNamesComeFromASampleOfBigTables) {
  // record k carries the field "fk": the names show which records were visited
  auto table = [&](int count) {
    std::string xml = "<DatabaseFile><TABLES><Table id='taT'>";
    for (int k = 0; k < count; ++k) xml += "<Ds id='ds" + std::to_string(k) + "' f" + std::to_string(k) + "='x'/>";
    return xml + "</Table></TABLES></DatabaseFile>";
  };
  auto visited = [&](TWStringList *list) {
    std::vector<int> out;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      std::string name = list->Get(i);
      // Every record also has an id attribute, which is passed over so that only the record
      // numbers remain.
      if (name[0] == 'f') out.push_back(std::stoi(name.substr(1)));
    }
    return out;
  };
  // At these sizes every second record is visited, and the last one in any case. With 51 records
  // the even numbers already end at 50; with 52 they miss 51, which is added.
  std::vector<int> even51, even52;
  for (int k = 0; k <= 50; k += 2) even51.push_back(k);
  even52 = even51;
  even52.push_back(51);
  TWStringList *list = nullptr;
  parse(table(51));
  doc.readRecords(u"taT", u"", true, list);
  EXPECT_EQ(visited(list), even51);
  parse(table(52));
  doc.readRecords(u"taT", u"", true, list);
  EXPECT_EQ(visited(list), even52);
  // cached: a sample is answered from the cache, complete names are collected anew
  doc.readRecords(u"taT", u"", true, list);
  EXPECT_EQ(visited(list), even52);
  doc.readRecords(u"taT", u"", false, list);
  EXPECT_EQ(visited(list).size(), 52u);
  // Naming a record limits the names to that record. The list is emptied on each call, so nothing
  // of the 52 names before remains.
  doc.readRecords(u"taT", u"ds5", false, list);
  EXPECT_EQ(visited(list), std::vector<int>{5});
  delete list;
}

TEST_F(XmlDatabaseTest, SettingsAreWrittenAndReadBack) {
  // The value of this setting is itself a small XML element, and the guid, the title and the own
  // id are read out of its attributes.
  doc.setSetting(u"FileSettings", w("<S guid=\"{ABC}\" id=\"own\" title=\"Schließanlage\"/>"));
  // The quote has to be escaped when the name is stored, and the setting must still be found by
  // the plain name.
  doc.setSetting(u"quote\"name", u"v");
  doc.setSetting(u"", u"ignored");
  std::u16string text;
  doc.getSetting(text, u"quote\"name");
  EXPECT_EQ(n(text), "v");
  std::string guid, title;
  doc.getFileGuid(guid);
  doc.getTitle(title);
  EXPECT_EQ(guid, "{ABC}");
  EXPECT_EQ(title, "Schließanlage");
  EXPECT_TRUE(doc.isOwnGuid("own"));  // the id alone is enough
  EXPECT_TRUE(doc.isOwnGuid("{ABC}"));
  EXPECT_FALSE(doc.isOwnGuid("other"));
  EXPECT_FALSE(doc.isOwnGuid(""));
  TQuelmXmlFile empty;
  // This document has no guid, and an empty one must not match it just because both are empty.
  EXPECT_FALSE(empty.isOwnGuid(""));
  // a setting kept in a child element is read from it and written into it
  parse("<DatabaseFile><TABLES><Table id='taSettings'><Ds id='ds1' n='K'><xml>old</xml></Ds></Table></TABLES>"
        "</DatabaseFile>");
  doc.getSetting(text, u"K");
  EXPECT_EQ(n(text), "old");
  doc.setSetting(u"K", u"new");
  EXPECT_EQ(n(TQuelmXmlNode::childText(doc.findById(u"ds1"), u"xml")), "new");
  EXPECT_TRUE(doc.modified);
}

TEST_F(XmlDatabaseTest, DatasetsFindAndCreateRecords) {
  parse("<DatabaseFile><TABLES><Table id='taP'><Ds id='ds3' n='Anna'/></Table></TABLES></DatabaseFile>");
  // Both objects stand for record ds3 and keep no copy of its values, so what one writes the other
  // reads at once. The caller owns them.
  std::unique_ptr<TDatasetBasis> a(doc.createDataset(3)), b(doc.createDataset(3));
  std::string value;
  a->getValue(value, "n");
  EXPECT_EQ(value, "Anna");
  b->setValue("n", "Berta");
  a->getValue(value, "n");
  EXPECT_EQ(value, "Berta");
  EXPECT_TRUE(a->isPresent());
  // a new record in a new table
  std::unique_ptr<TDatasetBasis> c(doc.createDataset(0));
  c->tableId = u"taNew";
  EXPECT_FALSE(c->isPresent());
  c->setValue("n", "Carl");
  EXPECT_TRUE(c->isPresent());
  EXPECT_EQ(n(c->datasetId), "ds4");
  EXPECT_NE(doc.findTable(u"taNew"), nullptr);
  // after the document is read anew, a data set finds its record again
  std::u16string text = w("<DatabaseFile><TABLES><Table id='taP'><Ds id='ds3' n='Dora'/></Table></TABLES>"
                          "</DatabaseFile>");
  // Parsing frees all the nodes, so a must look its record up again by id instead of following the
  // node it used before.
  doc.parseText(text);
  a->getValue(value, "n");
  EXPECT_EQ(value, "Dora");
  EXPECT_EQ(doc.findTable(u"taNew"), nullptr);
  // the base class's index forms
  TWStringList *list = nullptr;
  bool status = false;
  doc.listRecords(0, false, list, status);
  EXPECT_EQ(list->GetCount(), 1);
  doc.readRecords(0, 3, false, list);
  EXPECT_EQ(list->GetCount(), 2);  // id, n
  delete list;
}

TEST_F(XmlDatabaseTest, ManyNewRecordsGetTheNextNumbers) {
  // each new record takes the largest id + 1; kept in step without a scan per record
  for (int i = 0; i < 20000; ++i) {
    std::unique_ptr<TDatasetBasis> d(doc.createDataset(0));
    d->tableId = u"taMany";
    d->setValue("f1", "r" + std::to_string(i));
    // The document starts without any numeric id, which counts as -1, so the first record gets
    // ds0.
    ASSERT_EQ(n(d->datasetId), "ds" + std::to_string(i)) << i;
  }
  EXPECT_EQ(doc.getItemCount(), 19999);
  // A full scan has to agree with the number that was kept in step while the records were added.
  EXPECT_EQ(TQuelmXmlNode::maxNumericId(doc.root.get()), 19999);
}

TEST_F(XmlDatabaseTest, SavesThroughItsFileName) {
  // No file name has been set, so there is nowhere to save to.
  EXPECT_FALSE(doc.save());
  std::unique_ptr<TDatasetBasis> d(doc.createDataset(1));
  d->tableId = u"taX";
  d->setValue("f1", "one");
  fs::path file = tempPath("db.xml");
  doc.fileName = file.string();
  ASSERT_TRUE(doc.save());
  TQuelmXmlFile again;
  ASSERT_EQ(again.loadFromFile(file.string()), rOk);
  TWStringList *list = nullptr;
  int32_t status;
  again.listRecords(u"taX", true, list, status);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->Get(0), "one");
  delete list;
}

TEST_F(XmlDatabaseTest, FileListLoadsItsFiles) {
  writeFileBytes(tempPath("good.xml"), "<DatabaseFile><TABLES><Table id='t'><Ds id='ds1'/></Table></TABLES></DatabaseFile>");
  TXmlFilelist list;
  list.addFile(tempDir.string(), "good.xml")->refresh(tempDir.string() + "/", "good.xml");
  TFileItem *missing = list.addFile(tempDir.string(), "missing.xml");
  // Marked as present, the file is tried by loadAll. The failed open then clears the mark and
  // leaves the entry without a database.
  missing->exists = true;  // gone since it was listed
  list.loadAll();
  auto *good = dynamic_cast<TXmlFilelistItem *>(list.getItem(0));
  ASSERT_NE(good->database, nullptr);
  EXPECT_EQ(good->database->fileList, &list);
  EXPECT_EQ(good->database->getItemCount(), 1);
  EXPECT_FALSE(missing->exists);
  EXPECT_EQ(dynamic_cast<TXmlFilelistItem *>(missing)->database, nullptr);
  // Deleting a database clears the pointer in its list entry, so the list has to outlive the
  // database.
  delete good->database;
  EXPECT_EQ(good->database, nullptr);
  // a database made for a list has its own entry
  auto *db = new TQuelmXmlFile(&list);
  EXPECT_NE(list.itemOf(db), nullptr);
  writeFileBytes(tempPath("other.xml"), "<a>x</a>");
  ASSERT_EQ(db->loadFromFile(tempPath("other.xml").string()), rOk);
  EXPECT_EQ(list.itemOf(db)->name, "other.xml");
  delete db;
}

}  // namespace
