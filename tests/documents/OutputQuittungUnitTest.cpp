/*
 * Takes receipts from template text to finished PDF and checks both the filled HTML and the words
 * read back from the file. The fixture builds an order around the shared person and key; tests
 * then either fill a template through the order's sampler or send the whole order down the HTML or
 * Word route. Filling reports trouble through line numbers and the offending tag, while printing
 * returns false and shows a message. Database values and sampler slots therefore have to be set
 * before the call that reads them.
 */
#include "documents/OutputQuittungUnit.h"

#include <cairo.h>

#include "base/DateUnit.h"
#include "base/TableUnit.h"
#include "documents/PrintTemplatesUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

class OutputQuittungTest : public DocumentsTest {
 protected:
  // An order of a receipt for the key and the person.
  std::unique_ptr<TPrintOrder> receiptOrder(const std::string &html) {
    auto order = std::make_unique<TPrintOrder>();
    order->dsKind = 4;
    order->transType = ttIssue;
    order->fileType = ftPdf;
    order->templ.html = html;
    TValuesSampler *s = order->getValuesSampler();
    s->mainItem = key;
    // The slots are indexed by record class, 4 for the key and 5 for the person. Placeholders such
    // as person.name read slot 5, which is why the filling table below sets that slot alone.
    s->itemsByClass[4] = key;
    s->itemsByClass[5] = person;
    return order;
  }
  static std::string page(const std::string &body) {
    return "<!DOCTYPE html>\r\n<html><head><title>Quittung</title></head><body>" + body + "</body></html>";
  }
};

// The edge cases of filling, one table: the filled text or the error's
// lines and tag.
TEST_F(OutputQuittungTest, FillingFollowsThePlaceholderRules) {
  change([&] { DB->setValue(person, "n", "Anna"); });
  struct Case {
    const char *name;
    std::string html;
    // An empty text alone does not prove an error: the last case also fills to nothing, but with
    // both lines at 0. The line numbers make the difference.
    std::string filled;  // '' for an error
    // xmlLine is for stray angle brackets, varLine for a placeholder that cannot be resolved; no
    // case sets both. Lines count from 1, so a bare bracket after one line end gives 2.
    int32_t xmlLine = 0, varLine = 0;
    // Holds the inside of the placeholder as written, with its closing slash and any blank before
    // it, so the expected text is "doc.nothing /" and not just the name.
    std::string badTag = "";
  };
  const std::vector<Case> cases = {
      {"doctype stays in any case", "<!DOCTYPE html><!doctype HTML>", "<!DOCTYPE html><!doctype HTML>"},
      {"blanks inside the tag", "<!person.name/>|<!person.name />|<!  PERSON.NAME   / >|<!person.name\\>",
       "Anna|Anna|Anna|Anna"},
      {"single characters between tags are kept", "a<!person.name/>b<!person.name/>c", "aAnnabAnnac"},
      {"doc.title works", "<title><!doc.title /></title>", "<title>Titel</title>"},
      {"doc with an unknown rest stops", "x\r\n<!doc.nothing />", "", 0, 2, "doc.nothing /"},
      {"now with another rest stops", "<!now.time/>", "", 0, 1, "now.time/"},
      {"list with a rest stops", "<!list.x/>", "", 0, 1, "list.x/"},
      {"other unknown names give nothing", "[<!whatever.field/>]", "[]"},
      {"a comment is a placeholder candidate", "a<!-- Hinweis -->b", "ab"},
      {"bare > in the text", "a\r\nb > c", "", 2, 0, ""},
      {"> inside a quoted value", "<p title=\"a>b\">x</p>", "", 1, 0, ""},
      {"< inside a tag", "<p <b>x</p>", "", 1, 0, ""},
      {"prefix with a name", "<!person.name prefix=\"Herr \"/>", "Herr Anna"},
      {"prefix without a value", "<!handover.guid prefix=\"Nr. \"/>", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TPrintOrder order;
    TValuesSampler *s = order.getValuesSampler();
    s->itemsByClass[5] = person;
    s->title = "Titel";
    // Start values that no case expects. They make the test fail unless fillHtmlTemplate sets all
    // three outputs itself, on success as well as on error.
    int32_t xmlLine = -1, varLine = -1;
    std::string bad = "stale";
    const std::string filled = fillHtmlTemplate(c.html, s, xmlLine, varLine, bad);
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(xmlLine, c.xmlLine);
    EXPECT_EQ(varLine, c.varLine);
    EXPECT_EQ(bad, c.badTag);
  }
}

// The error lines count every kind of line end, as a template written on
// any system or in the editor has them.
TEST_F(OutputQuittungTest, ErrorLinesCountCrLfLfAndCr) {
  struct Case {
    const char *name;
    const char *lineEnd;
    std::string body;  // on the third line
    int32_t xmlLine, varLine;
  };
  const std::vector<Case> cases = {
      {"CR LF", "\r\n", "a > b", 3, 0},
      {"LF", "\n", "a > b", 3, 0},
      {"CR", "\r", "a > b", 3, 0},
      {"CR LF", "\r\n", "<!doc.nothing />", 0, 3},
      {"LF", "\n", "<!doc.nothing />", 0, 3},
      {"CR", "\r", "<!doc.nothing />", 0, 3},
  };
  for (const Case &c : cases) {
    // The line end's name occurs twice in the table, so the body is added to tell the markup case
    // from the placeholder case.
    SCOPED_TRACE(std::string(c.name) + ": " + c.body);
    const std::string html = std::string("<html>") + c.lineEnd + "<body>" + c.lineEnd + c.body;
    TPrintOrder order;
    int32_t xmlLine = -1, varLine = -1;
    std::string bad;
    EXPECT_EQ(fillHtmlTemplate(html, order.getValuesSampler(), xmlLine, varLine, bad), "");
    EXPECT_EQ(xmlLine, c.xmlLine);
    EXPECT_EQ(varLine, c.varLine);
  }
}

// Names match by case, so #datum# stays and reports no change. A # that closes no known name can
// still open the next one: in #ab#Key# the middle sign belongs to Key, and in ##Key## the outer
// two are left over. Inside an attribute value the old name is kept, as the link case shows.
TEST_F(OutputQuittungTest, LegacyNamesBecomePlaceholderTags) {
  struct Case {
    std::string html, converted;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"#Datum# und #Date#", "<!handover.date/> und <!handover.date/>", true},
      {"#datum# bleibt", "#datum# bleibt", false},
      {"##Key##", "#<!item.name/>#", true},
      {"#ab#Key#", "#ab<!item.name/>", true},
      {"<a href=\"#Key#\">#Key#</a>", "<a href=\"#Key#\"><!item.name/></a>", true},
      {"#Person:Name# #KeyTable#", "<!person.name/> <!list/>", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.html);
    // The conversion works in place, so it gets a copy and the table's entry stays as it is.
    std::string html = c.html;
    EXPECT_EQ(convertLegacyPlaceholders(html), c.changed);
    EXPECT_EQ(html, c.converted);
  }
}

TEST_F(OutputQuittungTest, TheTemplateChoiceFollowsWordAndFiles) {
  // Receipt Word files configured per transfer kind.
  const std::string receiptDocx = tempPath("Ausgabe.docx").string();
  // Two bytes are no readable Word document, so the choice below rests on the file being there and
  // not on its content.
  writeFileBytes(receiptDocx, "PK");
  templatePaths[1] = receiptDocx;
  struct Case {
    const char *name;
    std::string useWord, wordFile, html;
    int64_t id;
    bool wordAvailable, htmlFallback;
    int32_t solution;
    // Can differ from the record's own setting: an empty setting ends as true when the receipt
    // Word file is taken, and "1" ends as false when Word is not available.
    bool useWordAfter;
  };
  // Only the path is built and no file is written, which leads to tsWordMissing even though the
  // HTML fallback is allowed.
  const std::string missing = tempPath("fehlt.docx").string();
  const std::vector<Case> cases = {
      {"no template: the receipt Word file", "", "", "", 0, true, true, tsReceiptWord, true},
      {"HTML of the record", "", "", "<html>x</html>", 7, true, true, tsRecordHtml, false},
      {"Word missing, with fallback", "1", receiptDocx, "", 7, false, true, tsDefaultHtml, false},
      {"Word missing, without fallback", "1", receiptDocx, "", 7, false, false, tsWordUnavailable, false},
      {"the record's Word file", "1", receiptDocx, "", 7, true, true, tsRecordWord, true},
      {"a missing Word file is an error", "1", missing, "", 7, true, true, tsWordMissing, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TTemplateSolutionRec rec;
    rec.ds.id = c.id;
    rec.ds.dsKind = 4;
    rec.ds.transType = ttIssue;
    rec.ds.useWord = c.useWord;
    rec.ds.wordFileName = c.wordFile;
    rec.ds.html = c.html;
    solveTemplate(rec, c.wordAvailable, true, true, c.htmlFallback);
    EXPECT_EQ(rec.solution, c.solution);
    EXPECT_EQ(rec.useWord, c.useWordAfter);
  }
  templatePaths[1].clear();
  EXPECT_EQ(defaultTemplatePath(17, false, true), "");
  EXPECT_NE(defaultHtmlTemplate(ttList).find("<!list class=\"ListStyle\" />"), std::string::npos);
}

// A name with markup characters arrives whole in the PDF; two number tags
// show one number; a preview shows "0000".
TEST_F(OutputQuittungTest, TheHtmlRouteMakesThePdf) {
  // Inserted unescaped, the bracketed part would be read as a tag and drop out of the page text,
  // so the check below holds only if filling escapes the value.
  change([&] { DB->setValue(person, "n", "Müller <GmbH> & Co"); });
  auto order = receiptOrder(page("<p>Person: <!person.name/></p><p>Nr <!doc.documentnumber/> und "
                                 "<!doc.documentnumber/></p>"));
  ASSERT_TRUE(printOrderViaHtml(order.get()));
  EXPECT_TRUE(order->pdfIsTemporary);
  EXPECT_NE(order->createdAt, 0);
  const std::string text = pdfText(order->pdfFile);
  EXPECT_NE(text.find("Person: Müller <GmbH> & Co"), std::string::npos) << text;
  EXPECT_NE(text.find("Nr 0001 und 0001"), std::string::npos) << text;

  auto preview = receiptOrder(page("<p>Nr <!doc.documentnumber/></p>"));
  // Has to be set before printing, because the output kind decides between a counted number and
  // the four zeros.
  preview->outputKind = okPreview;
  ASSERT_TRUE(printOrderViaHtml(preview.get()));
  EXPECT_NE(pdfText(preview->pdfFile).find("Nr 0000"), std::string::npos);
}

TEST_F(OutputQuittungTest, APictureAlwaysTakesTheOwnEngine) {
  const auto png = tempPath("logo.png");
  // A blank surface will do, since the check is about the pixel size, 20 by 10, and not about what
  // the picture shows.
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 10);
  cairo_surface_write_to_png(surface, png.c_str());
  cairo_surface_destroy(surface);
  // The template's %datapath% resolves to this folder, so it is set before the order is printed.
  getPgmSet().dataFolder = tempDir.string() + "/";
  auto order = receiptOrder(page("<p><!image file=\"%datapath%/logo.png\" width=\"30\" /> Logo</p>"));
  ASSERT_TRUE(printOrderViaHtml(order.get()));
  EXPECT_TRUE(order->ownRenderer);
  // pdfimages lists the embedded pixel size. The picture keeps its 20 by 10 although the tag asks
  // for a width of 30.
  EXPECT_NE(runCommandText("pdfimages -list '" + order->pdfFile + "'").find("20    10"), std::string::npos);
}

// Five failing calls leave exactly five messages, matched below by position. A call added in
// between shifts the indexes after it.
TEST_F(OutputQuittungTest, FailuresShowTheirBoxes) {
  TPrintOrder noSampler;
  EXPECT_FALSE(printOrderViaHtml(&noSampler));
  EXPECT_FALSE(printOrderViaWord(&noSampler));
  auto empty = receiptOrder("");
  EXPECT_FALSE(printOrderViaHtml(empty.get()));
  // The unknown placeholder follows two line ends, hence VarErrInLine = 3 in the message, which
  // also repeats the whole template.
  auto bad = receiptOrder("<html>\r\n<body>\r\n<!doc.nope/></body></html>");
  EXPECT_FALSE(printOrderViaHtml(bad.get()));
  auto word = receiptOrder("");
  word->templ.useWord = true;
  word->templ.wordFile = tempPath("fehlt.docx").string();
  // With useWord set, the message names the missing Word file and not the empty HTML.
  EXPECT_FALSE(printOrderDocument(word.get()));
  const std::vector<std::string> messages = hooks.texts();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0], "Err #36");
  EXPECT_EQ(messages[1], "Err #36w");
  EXPECT_EQ(messages[2], "Druckvorlage nicht gefunden");
  EXPECT_EQ(messages[3], "Err #37\rXmlErrInLine = 0\rVarErrInLine = 3\runknownVar = doc.nope/\r\r" + bad->templ.html);
  EXPECT_EQ(messages[4], "Druckvorlage nicht gefunden.\r" + word->templ.wordFile);
}

TEST_F(OutputQuittungTest, TheBaseNameNamesPersonKeyAndKind) {
  change([&] {
    DB->setValue(person, "n", "Anna Berg");
    DB->setValue(key, "ks", "3");
  });
  auto order = receiptOrder("");
  // A slash cannot stand in a file name, so the expected name has the fraction slash U+2044 in its
  // place; the escape takes four digits and the 7 after it is plain text. The blank in the
  // person's name becomes an underscore.
  order->sampler()->values.Add("item.copyid=K/7");
  EXPECT_EQ(makeDocumentBaseName(order.get()),
            packedDateToIsoStr(getTodayPacked()) + " Anna_Berg Haupt K\u20447 Ausgabe");
}

}  // namespace

#include <regex>
#include <sstream>

#include "documents/HtmlToPdfOutput.h"
#include "documents/XmlAsListUnit.h"

namespace {

// Sorting makes the comparison independent of the order in which text comes out of the PDF.
// Repeated words are kept, so a word printed twice or lost once still shows.
std::vector<std::string> sortedWords(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  return words;
}

// The shipped templates use only what the engine lays out: every word of a
// filled template's body arrives in the PDF.
TEST_F(OutputQuittungTest, EveryShippedTemplateRendersAllItsWords) {
  change([&] {
    DB->setValue(person, "n", "Anna Berg");
    DB->setValue(person, "Abt", "Technik & Bau");
  });
  TTable table;
  // Cells are addressed by column, then row: two captions in row 0 and one data row below them.
  table.setCellTextAt(0, 0, "Schlüssel");
  table.setCellTextAt(1, 0, "Anzahl");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Haupt");
  table.setCellTextAt(1, 1, "2");
  for (const char *language : {"de", "en"}) {
    for (const char *name : {"IssueKey", "ReturnKey", "Lost", "ReturnOverview", "HandoverOverview", "List"}) {
      SCOPED_TRACE(std::string(language) + "/" + name);
      std::string html;
      BOMType bom{};
      ASSERT_EQ(loadTextFileAsUtf8(html, (programFolder / "System/Languages" / language / "Templates" /
                                          (std::string(name) + ".html")).string(),
                                   bom, 0),
                rOk);
      EXPECT_EQ(bom, bomUTF8);
      auto order = receiptOrder(html);
      order->sampler()->values.Add("handover.date=2026-06-15");
      order->sampler()->title = "Liste der Schlüssel";
      // The one table serves all twelve rounds, two languages by six templates. Each round
      // attaches it to its own order before filling and lets go of it at the end.
      setSamplerData(order.get(), &table, false);
      int32_t xmlLine = 0, varLine = 0;
      std::string bad;
      const std::string filled = fillHtmlTemplate(html, order->sampler(), xmlLine, varLine, bad);
      ASSERT_FALSE(filled.empty()) << xmlLine << " " << varLine << " " << bad;
      TRenderOrder render;
      render.html = filled;
      render.marginTop = render.marginBottom = render.marginLeft = render.marginRight = 15;
      // Starts as an error, so rOk can only come from the renderer.
      TStandardResult result = rErr;
      renderHtmlToPdf(render, result);
      ASSERT_EQ(result, rOk);
      // The list table's thead and tbody are not the engine's tags: they are
      // passed over (with a note) and their rows stay in the table.
      EXPECT_EQ(std::regex_replace(render.errorText, std::regex("Unknown tag name: t(head|body)\n"), ""), "");
      const auto pdf = tempPath(std::string(language) + name + ".pdf");
      ASSERT_TRUE(saveRenderedPdf(render, pdf.string()));
      // Leaves out the head, whose title is not part of the page text.
      const size_t body = filled.find("<body");
      // Tags become blanks so that words of neighbouring cells do not run together. Entities are
      // decoded last, otherwise a decoded bracket could be taken for a tag.
      const std::string bodyText =
          decodeEntities(std::regex_replace(filled.substr(body), std::regex("<[^>]*>"), " "));
      EXPECT_EQ(sortedWords(pdfText(pdf.string())), sortedWords(bodyText));
      releaseSamplerData(order.get());
    }
  }
}

}  // namespace
