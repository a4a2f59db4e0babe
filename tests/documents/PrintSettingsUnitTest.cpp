/*
 * Checks how placeholders are turned into text and how print margins and the file standing for a
 * document are chosen. The tests fill a TPrintOrder and its values sampler with value lists, items
 * by class, a table or flags, then call resolvePlaceholder and compare both its result code and
 * the text it hands back. Drawing a document number also writes FormSeqNo to the settings record,
 * so the order of calls matters there. The margin and file tests work on the order itself, without
 * a sampler.
 */
#include "documents/PrintSettingsUnit.h"

#include "base/DateUnit.h"
#include "base/TableUnit.h"
#include "data/StockCountUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

namespace {

class PrintSettingsTest : public DocumentsTest {};

TEST_F(PrintSettingsTest, PlaceholdersResolveToTheirValues) {
  // The image cases need a real file: logo.png gives an img tag, while missing.png gives an empty
  // text that still counts as prFound.
  writeFileBytes(tempPath("logo.png"), "x");
  change([&] { DB->setValue(person, "Abt", "Technik"); });
  TPrintOrder order;
  TValuesSampler *s = order.getValuesSampler();
  s->mainItem = key;
  s->itemsByClass[5] = person;
  s->itemsByClass[4] = key;
  // values is searched before values2: handover.remark stands in both and must come from the
  // first, while extra.value is found only in the second.
  s->values.Add("handover.remark=aus den Werten");
  s->values.Add("door=Tür aus den Werten");
  s->values2.Add("handover.remark=zu spät");
  s->values2.Add("extra.value=zweite Liste");
  // The folder ends in a slash, yet "%DataPath%\logo.png" must give a path with a single forward
  // slash. The cases below also spell the folder placeholder in lower case. A bare width of 30
  // becomes 30px, while 50% keeps its own unit.
  getPgmSet().dataFolder = tempDir.string() + "/";
  // Result and value are checked separately because an empty text has two meanings:
  // handover.nothing is prFound with nothing to show, doc.unknown is prUnknown.
  struct Case {
    const char *name;
    std::vector<std::string> attributes;
    int32_t result;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"now.date", {}, prFound, formatPackedDate(getTodayPacked())},
      {"now", {}, prUnknown, ""},
      {"now.time", {}, prUnknown, ""},
      {"list.rows", {}, prUnknown, ""},
      {"doc.css", {}, prFound, defaultListCss},
      {"doc.unknown", {}, prUnknown, ""},
      {"handover.remark", {}, prFound, "aus den Werten"},
      {"extra.value", {}, prFound, "zweite Liste"},
      {"door", {}, prFound, "Tür aus den Werten"},  // a value wins over the computed door
      {"handover.nothing", {}, prFound, ""},
      {"person.name", {"prefix=Name: ", "suffix=!"}, prFound, "Name: Anna!"},
      {"handover.guid", {"prefix=Nr. "}, prFound, ""},  // nothing around an empty value
      {"image", {"file=%DataPath%\\logo.png", "width=30"}, prFound,
       "<img src=\"" + tempDir.string() + "/logo.png\" style=\"width:30px\" />"},
      {"image", {"file=%datapath%/logo.png", "width=50%"}, prFound,
       "<img src=\"" + tempDir.string() + "/logo.png\" style=\"width:50%\" />"},
      {"image", {"file=%datapath%/missing.png", "width=30"}, prFound, ""},
      {"unknownhead.field", {}, prFound, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    for (const std::string &a : c.attributes) list.Add(a);
    // Starting from a leftover text shows that the resolver overwrites the value even when it
    // answers prUnknown.
    std::string value = "stale";
    EXPECT_EQ(resolvePlaceholder(s, c.name, c.attributes.empty() ? nullptr : &list, value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(PrintSettingsTest, HtmlValuesAreEscapedButTheMarkupMadeHereIsNot) {
  change([&] { DB->setValue(person, "n", "Müller <GmbH> & Co"); });
  writeFileBytes(tempPath("a\"b.png"), "x");
  TPrintOrder order;
  TValuesSampler *s = order.getValuesSampler();
  s->itemsByClass[5] = person;
  s->htmlOutput = true;
  std::string value;
  EXPECT_EQ(resolvePlaceholder(s, "person.name", nullptr, value), prFound);
  EXPECT_EQ(value, "Müller &lt;GmbH&gt; &amp; Co");
  // The file name is escaped inside the picture's attribute.
  TStringList a;
  a.Add("file=" + tempPath("a\"b.png").string());
  // The quotes try to end the style attribute and add another one. They must arrive as &quot;, and
  // as the width is not a plain number no px is added.
  a.Add("width=1\" onload=\"x");
  EXPECT_EQ(resolvePlaceholder(s, "image", &a, value), prFound);
  EXPECT_EQ(value, "<img src=\"" + tempDir.string() + "/a&quot;b.png\" style=\"width:1&quot; onload=&quot;x\" />");
  EXPECT_EQ(resolvePlaceholder(s, "doc.css", nullptr, value), prFound);
  EXPECT_EQ(value, defaultListCss);
  // The list is the table writer's HTML with form-encoded attributes.
  TTable table;
  table.setCellTextAt(0, 0, "<b>");
  // With false the order does not own the table, which lives on the stack here. It is destroyed
  // before the order, so releaseSamplerData has to clear the pointer first.
  setSamplerData(&order, &table, false);
  TStringList classAttribute;
  // Form encoding turns the space into a plus and the quote into %22, whereas the cell text "<b>"
  // is HTML-escaped.
  classAttribute.Add("class=List Style\"x");
  EXPECT_EQ(resolvePlaceholder(s, "list", &classAttribute, value), prFound);
  EXPECT_NE(value.find("class=\"List+Style%22x\""), std::string::npos) << value;
  EXPECT_NE(value.find("&lt;b&gt;"), std::string::npos) << value;
  releaseSamplerData(&order);
  EXPECT_EQ(s->data, nullptr);
}

TEST_F(PrintSettingsTest, TheDocumentNumberIsDrawnOncePerDocumentAndNeverForAPreview) {
  TPrintOrder preview;
  TValuesSampler *p = preview.getValuesSampler();
  p->preview = true;
  std::string value;
  EXPECT_EQ(resolvePlaceholder(p, "doc.documentnumber", nullptr, value), prFound);
  EXPECT_EQ(value, "0000");
  // Reads the counter from the database, not from an order; without a settings record it gives an
  // empty text.
  auto storedNumber = [&] {
    const int64_t settings = DB->getSettingsRecordId(false);
    return settings > 0 ? HandoverTest::value(settings, "FormSeqNo") : std::string();
  };
  EXPECT_EQ(storedNumber(), "");  // nothing was consumed

  TPrintOrder order;
  TValuesSampler *s = order.getValuesSampler();
  // Both calls use the same sampler, so the second repeats 0001 instead of drawing 0002, and the
  // stored counter stays at 1.
  std::string first, second;
  resolvePlaceholder(s, "doc.documentnumber", nullptr, first);
  resolvePlaceholder(s, "doc.documentnumber", nullptr, second);
  EXPECT_EQ(first, "0001");
  EXPECT_EQ(second, "0001");
  EXPECT_EQ(documentNumberText(s), "0001");
  EXPECT_EQ(storedNumber(), "1");
  // A handover's own number is used as it is.
  TPrintOrder receipt;
  receipt.getValuesSampler()->values.Add("handover.documentnumber=0815");
  resolvePlaceholder(receipt.sampler(), "doc.documentnumber", nullptr, value);
  EXPECT_EQ(value, "0815");
  EXPECT_EQ(storedNumber(), "1");
}

TEST_F(PrintSettingsTest, TheTitleFallsBackToTheTables) {
  TPrintOrder order;
  // Allocated on the heap because true hands the table over to the order.
  auto *table = new TTable();
  table->title = "Schlüsselliste";
  setSamplerData(&order, table, true);
  std::string value;
  resolvePlaceholder(order.sampler(), "doc.title", nullptr, value);
  EXPECT_EQ(value, "Schlüsselliste");
  order.sampler()->title = "Eigener Titel";
  resolvePlaceholder(order.sampler(), "doc.title", nullptr, value);
  EXPECT_EQ(value, "Eigener Titel");
  // A new owned table frees the old one (no leak under the sanitizer).
  setSamplerData(&order, new TTable(), true);
  // Without a table no sampler is made, so callers of sampler() must expect null.
  TPrintOrder empty;
  setSamplerData(&empty, nullptr, false);
  EXPECT_EQ(empty.sampler(), nullptr);
}

TEST_F(PrintSettingsTest, MarginsFallBackToTheirDefaults) {
  TPrintOrder order;
  // The four margins stand in the order left, right, top, bottom.
  EXPECT_EQ(getPrintMargins(nullptr), (TPrintMargins{"22", "15", "16", "16"}));
  EXPECT_EQ(getPrintMargins(&order), (TPrintMargins{"22", "15", "16", "16"}));
  int64_t templ = 0;
  change([&] {
    templ = DB->newRecord(69);
    DB->setValue(templ, "MarginLeft", "10");
    // getPrintMargins passes the stored "x" on unchanged; only marginToInt makes it 0. Right and
    // bottom are not stored and take their defaults 15 and 16.
    DB->setValue(templ, "MarginTop", "x");
  });
  order.templ.ds.id = templ;
  EXPECT_EQ(getPrintMargins(&order), (TPrintMargins{"10", "15", "x", "16"}));
  EXPECT_EQ(marginToInt("x"), 0);
  EXPECT_EQ(marginToInt(" 12 "), 12);
  // Once this flag is set, the margins held in the order win over those of the template record,
  // whose id is still set.
  order.marginsLoaded = true;
  order.templ.ds.margins = {"1", "2", "3", "4"};
  EXPECT_EQ(getPrintMargins(&order), (TPrintMargins{"1", "2", "3", "4"}));
}

TEST_F(PrintSettingsTest, ASignedCopyStandsForTheDocument) {
  TPrintOrder order;
  EXPECT_EQ(currentDocumentFile(&order), "");
  order.pdfFile = tempPath("doc.pdf").string();
  writeFileBytes(order.pdfFile, "%PDF-");
  EXPECT_EQ(currentDocumentFile(&order), order.pdfFile);
  EXPECT_FALSE(order.documentChanged);
  // The signed copy is recognised by its name alone, the PDF's path plus ".out.pdf". It is looked
  // for on each call, and finding it also sets documentChanged.
  writeFileBytes(order.pdfFile + ".out.pdf", "%PDF-signed");
  EXPECT_EQ(currentDocumentFile(&order), order.pdfFile + ".out.pdf");
  EXPECT_TRUE(order.documentChanged);
  // The characters *-._@ stay, the space becomes a plus, and ü is encoded as its two UTF-8 bytes
  // C3 BC.
  EXPECT_EQ(formEncode("a b*-._@ü/"), "a+b*-._@%C3%BC%2F");
}

}  // namespace
