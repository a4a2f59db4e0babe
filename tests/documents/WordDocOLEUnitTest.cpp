#include "documents/WordDocOLEUnit.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/TableUnit.h"
#include "documents/HtmlToPdfOutput.h"
#include "documents/OutputQuittungUnit.h"
#include "platform/Files.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/support/FailureSweep.h"

namespace fs = std::filesystem;

namespace {

const char *const kBody =
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Quittung vom #Da</w:t></w:r><w:r><w:t>tum# </w:t></w:r>"
    "<w:r><w:t xml:space=\"preserve\">f\xC3\xBCr #PERSON#</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>#KeyTable#</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Bemerkung: #Bemerkung2# / #Bemerkung2#</w:t></w:r></w:p>";

// A hand-made .docx: the parts Word needs and the body above.
void writeDocx(const fs::path &file, const std::string &body) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body + "<w:sectPr/></w:body></w:document>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  int err = 0;
  zip_t *zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(zip, nullptr);
  for (const auto &[name, data] : std::vector<std::pair<const char *, const std::string *>>{
           {"[Content_Types].xml", &types}, {"_rels/.rels", &rels}, {"word/document.xml", &document}}) {
    zip_source_t *source = zip_source_buffer(zip, data->data(), data->size(), 0);
    ASSERT_GE(zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// The main part of a .docx as text.
std::string documentXml(const fs::path &file);

// The body of a .docx's main part.
std::string bodyXml(const fs::path &file) {
  const std::string xml = documentXml(file);
  const size_t from = xml.find("<w:body>"), to = xml.find("<w:sectPr");
  return from == std::string::npos || to == std::string::npos ? xml : xml.substr(from + 8, to - from - 8);
}

std::string documentXml(const fs::path &file) {
  int err = 0;
  zip_t *zip = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!zip) return std::string();
  std::string out;
  if (zip_file_t *f = zip_fopen(zip, "word/document.xml", 0)) {
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    zip_fclose(f);
  }
  zip_close(zip);
  return out;
}

class WordTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    const char *old = std::getenv("VAULTRA_SOFFICE");
    oldSoffice_ = old ? old : "";
  }
  void TearDown() override {
    if (oldSoffice_.empty()) unsetenv("VAULTRA_SOFFICE");
    else setenv("VAULTRA_SOFFICE", oldSoffice_.c_str(), 1);
    DocumentsTest::TearDown();
  }
  std::string oldSoffice_;
};

// Placeholders split over runs and written in another case are found; the
// replacement keeps the first run's format; "&", "<" and 300 characters go
// in whole; the list becomes a table.
TEST_F(WordTest, TheDocumentIsFilledWithoutWord) {
  writeDocx(tempPath("vorlage.docx"), kBody);
  TWordOLE word;
  EXPECT_TRUE(word.start());
  EXPECT_FALSE(word.open("", false));
  ASSERT_TRUE(word.open(tempPath("vorlage.docx").string(), false));
  EXPECT_TRUE(word.find("#datum#"));
  EXPECT_TRUE(word.replaceAll("#Datum#", "15.06.2026"));
  const std::string remark = "A & B <C> " + std::string(290, 'x');
  EXPECT_TRUE(word.replaceAll("#Bemerkung2#", remark));
  EXPECT_TRUE(word.replaceAll("#Person#", "Zeile 1\r\nZeile 2"));
  EXPECT_FALSE(word.replaceAll("#fehlt#", "x"));
  TTable table;
  table.setCellTextAt(0, 0, "Schlüssel");
  table.setCellTextAt(1, 0, "Anzahl");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Haupt");
  table.row(1)->getCell(1)->setInteger(3);
  ASSERT_TRUE(word.find("#KeyTable#"));
  EXPECT_TRUE(word.insertTable(&table));
  EXPECT_TRUE(word.insertTable(nullptr));
  TTable empty;
  EXPECT_FALSE(word.insertTable(&empty));
  const auto out = tempPath("ergebnis.docx");
  ASSERT_TRUE(word.saveAs(out.string(), wdFormatDocumentDefault));

  const std::string xml = documentXml(out);
  EXPECT_NE(xml.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">Quittung vom 15.06.2026</w:t>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("A &amp; B &lt;C&gt; " + std::string(290, 'x')), std::string::npos);
  EXPECT_EQ(xml.find("..."), std::string::npos);  // no cut at 255 characters
  EXPECT_NE(xml.find("Zeile 1</w:t><w:br/><w:t xml:space=\"preserve\">Zeile 2"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:tbl>"), std::string::npos);
  EXPECT_NE(xml.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">Schlüssel"), std::string::npos);
  EXPECT_NE(xml.find("<w:jc w:val=\"right\"/></w:pPr><w:r><w:t xml:space=\"preserve\">3"), std::string::npos);
  EXPECT_EQ(xml.find("#KeyTable#"), std::string::npos);
  // The template itself is unchanged, and the result opens again.
  EXPECT_NE(documentXml(tempPath("vorlage.docx")).find("#Da"), std::string::npos);
  TDocxDocument again;
  ASSERT_TRUE(again.open(out.string()));
  EXPECT_NE(again.plainText().find("Bemerkung: A & B <C> "), std::string::npos);
}

// Every way a placeholder may be split over text elements and runs gives
// the document it always gave: the replacement in the element where the
// placeholder starts, the covered text removed, the rest where it was,
// line breaks as breaks of that run; no overlaps; a text box's paragraph
// is a paragraph of its own.
TEST_F(WordTest, PlaceholdersAreReplacedHoweverTheyAreSplit) {
  struct Case {
    const char *body, *search, *replacement;
    int32_t count;
    const char *result;
  } cases[] = {
      {"<w:p><w:r><w:t>a #X# b #x#</w:t></w:r></w:p>", "#X#", "1", 2,
       "<w:p><w:r><w:t xml:space=\"preserve\">a 1 b 1</w:t></w:r></w:p>"},
      {"<w:p><w:r><w:t>#</w:t></w:r><w:r><w:t></w:t></w:r><w:r><w:t>X#tail #X</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>#</w:t></w:r></w:p>", "#x#", "Neu", 2,
       "<w:p><w:r><w:t xml:space=\"preserve\">Neu</w:t></w:r><w:r><w:t xml:space=\"preserve\"></w:t></w:r><w:r><w:t xml:space=\"preserve\">tail Neu</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
      {"<w:p><w:r><w:t>#X##X#</w:t></w:r></w:p>", "#X#", "A\r\nB\nC", 2,
       "<w:p><w:r><w:t xml:space=\"preserve\">A</w:t><w:br/><w:t xml:space=\"preserve\">B</w:t><w:br/><w:t xml:space=\"preserve\">CA</w:t><w:br/><w:t xml:space=\"preserve\">B</w:t><w:br/><w:t xml:space=\"preserve\">C</w:t></w:r></w:p>"},
      {"<w:p><w:r><w:t>#X#X#X#</w:t></w:r></w:p>", "#X#", "Y", 2,
       "<w:p><w:r><w:t xml:space=\"preserve\">YXY</w:t></w:r></w:p>"},
      {"<w:p><w:hyperlink><w:r><w:t>vor #X</w:t></w:r></w:hyperlink><w:r><w:t>#</w:t><w:pict><w:p><w:r><w:t>#X# innen</w:t></w:r></w:p></w:pict><w:t> nach #X# Ende</w:t></w:r></w:p>", "#x#", "Z1\rZ2", 3,
       "<w:p><w:hyperlink><w:r><w:t xml:space=\"preserve\">vor Z1</w:t><w:br/><w:t xml:space=\"preserve\">Z2</w:t></w:r></w:hyperlink><w:r><w:t xml:space=\"preserve\"></w:t><w:pict><w:p><w:r><w:t xml:space=\"preserve\">Z1</w:t><w:br/><w:t xml:space=\"preserve\">Z2 innen</w:t></w:r></w:p></w:pict><w:t xml:space=\"preserve\"> nach Z1</w:t><w:br/><w:t xml:space=\"preserve\">Z2 Ende</w:t></w:r></w:p>"},
      {"<w:p><w:r><w:t>#X</w:t></w:r><w:r><w:t>#a#X#</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p><w:p><w:r><w:t>#X#</w:t></w:r></w:p>", "#X#", "", 3,
       "<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r><w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
      {"<w:p><w:r><w:t>ab</w:t><w:t>cd</w:t></w:r><w:r><w:t>ef</w:t></w:r></w:p>", "bcde", "-\n-", 1,
       "<w:p><w:r><w:t xml:space=\"preserve\">a-</w:t><w:br/><w:t xml:space=\"preserve\">-</w:t><w:t xml:space=\"preserve\"></w:t></w:r><w:r><w:t xml:space=\"preserve\">f</w:t></w:r></w:p>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    writeDocx(tempPath("fall.docx"), c.body);
    TDocxDocument doc;
    ASSERT_TRUE(doc.open(tempPath("fall.docx").string()));
    EXPECT_EQ(doc.replaceAll(c.search, c.replacement), c.count);
    ASSERT_TRUE(doc.saveAs(tempPath("fall-aus.docx").string()));
    EXPECT_EQ(bodyXml(tempPath("fall-aus.docx")), c.result);
  }
}

// Templates made to hurt: runs nested 50,000 deep, and a paragraph of
// 10,000 placeholders in a run each (and 20,000 in one run), are filled in
// time linear in their size.
TEST_F(WordTest, DeepRunsAndCrowdedParagraphsAreFilled) {
  std::string deep = "<w:p>";
  for (int i = 0; i < 50000; ++i) deep += "<w:r>";
  deep += "<w:t>am #Datum#</w:t>";
  for (int i = 0; i < 50000; ++i) deep += "</w:r>";
  deep += "</w:p>";
  std::string crowded = "<w:p>", oneRun = "<w:p><w:r><w:t>";
  for (int i = 0; i < 10000; ++i) crowded += "<w:r><w:t>#Datum#</w:t></w:r>";
  for (int i = 0; i < 20000; ++i) oneRun += "#Datum# ";
  crowded += "</w:p>";
  oneRun += "</w:t></w:r></w:p>";
  const std::pair<const std::string *, int32_t> cases[] = {{&deep, 1}, {&crowded, 10000}, {&oneRun, 20000}};
  for (const auto &[body, count] : cases) {
    writeDocx(tempPath("gross.docx"), *body);
    TDocxDocument doc;
    ASSERT_TRUE(doc.open(tempPath("gross.docx").string()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(doc.find("#datum#"));
    EXPECT_EQ(doc.replaceAll("#Datum#", "1.2.26"), count);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << count;
    const std::string text = doc.plainText();
    EXPECT_EQ(text.find("#Datum#"), std::string::npos);
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '.')), size_t(count) * 2);
    EXPECT_TRUE(doc.saveAs(tempPath("gross-aus.docx").string()));
  }
}

// A template beyond a limit is refused before it is unpacked, with the
// file and the limit named.
TEST_F(WordTest, RefusalsNameTheFileAndTheLimit) {
  const auto large = tempPath("riesig.docx");
  { std::ofstream(large) << "PK"; }
  fs::resize_file(large, TDocxDocument::maxPackageBytes + 1);
  std::string text(size_t(TDocxDocument::maxMainPartBytes) + 16, ' ');
  text.replace(0, 16, "<w:p><w:r><w:t>");
  writeDocx(tempPath("langer-text.docx"), text);
  struct Case {
    fs::path file;
    const char *limit;
  } cases[] = {{large, "256 MB"}, {tempPath("langer-text.docx"), "128 MB"}};
  for (const Case &c : cases) {
    TWordOLE word;
    EXPECT_FALSE(word.open(c.file.string(), false));
    EXPECT_NE(word.lastError.find(c.limit), std::string::npos) << word.lastError;
    EXPECT_NE(word.lastError.find(c.file.string()), std::string::npos) << word.lastError;
    EXPECT_NE(word.lastFault, rfNone);
  }
}

TEST_F(WordTest, BrokenFilesAreRefused) {
  writeFileBytes(tempPath("kaputt.docx"), "PK\x03\x04 nichts");
  TWordOLE word;
  EXPECT_FALSE(word.open(tempPath("kaputt.docx").string(), false));
  EXPECT_FALSE(word.lastError.empty());
  EXPECT_FALSE(word.open(tempPath("fehlt.docx").string(), false));
  // A .doc needs LibreOffice.
  setenv("VAULTRA_SOFFICE", "/no/such/soffice", 1);
  writeFileBytes(tempPath("alt.doc"), "x");
  EXPECT_FALSE(word.open(tempPath("alt.doc").string(), false));
  // The whole message speaks the program's language, its reason too.
  EXPECT_NE(word.lastError.find("LibreOffice (soffice) ist nicht installiert."), std::string::npos) << word.lastError;
  EXPECT_EQ(word.lastError.find("not installed"), std::string::npos) << word.lastError;
}

// The Word route of a receipt: without a working LibreOffice the filled
// .docx is the document, after a message.
TEST_F(WordTest, WithoutLibreOfficeTheDocxIsTheDocument) {
  change([&] { DB->setValue(person, "n", "Müller <GmbH> & Co"); });
  writeDocx(tempPath("vorlage.docx"), kBody);
  const auto fake = tempPath("soffice");
  writeFileBytes(fake, "#!/bin/sh\nexit 0\n");  // answers 0 and converts nothing
  chmod(fake.c_str(), 0700);
  for (const char *converter : {"/no/such/soffice", fake.c_str()}) {
    SCOPED_TRACE(converter);
    setenv("VAULTRA_SOFFICE", converter, 1);
    TPrintOrder order;
    order.fileType = ftPdf;
    order.templ.useWord = true;
    order.templ.wordFile = tempPath("vorlage.docx").string();
    TValuesSampler *s = order.getValuesSampler();
    s->itemsByClass[5] = person;
    s->values.Add("handover.date=15.06.2026");
    const size_t messages = hooks.texts().size();
    ASSERT_TRUE(printOrderDocument(&order));
    EXPECT_EQ(hooks.texts().size(), messages + 1);
    EXPECT_EQ(fs::path(order.pdfFile).extension(), ".docx");
    EXPECT_TRUE(order.pdfIsTemporary);
    TDocxDocument doc;
    ASSERT_TRUE(doc.open(order.pdfFile));
    EXPECT_NE(doc.plainText().find("für Müller <GmbH> & Co"), std::string::npos) << doc.plainText();
  }
}

// Record texts go into a Word document as they were typed: a value or a
// list cell that holds a placeholder name keeps it, whichever name is
// filled later.
TEST_F(WordTest, AValueKeepsThePlaceholderNamesItHolds) {
  change([&] { DB->setValue(person, "n", "Safe #Datum# & #Bemerkung2#"); });
  writeDocx(tempPath("vorlage.docx"), kBody);
  TPrintOrder order;
  order.fileType = ftWord;
  order.templ.useWord = true;
  order.templ.wordFile = tempPath("vorlage.docx").string();
  TValuesSampler *s = order.getValuesSampler();
  s->itemsByClass[5] = person;
  s->values.Add("handover.date=15.06.2026");
  s->values.Add("handover.remark=Code #Person# / #user#");
  TTable table;
  table.setCellTextAt(0, 0, "Schlüssel");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Tür #Person# #SeqNumber#");
  setSamplerData(&order, &table, false);
  ASSERT_TRUE(printOrderDocument(&order));
  releaseSamplerData(&order);
  TDocxDocument doc;
  ASSERT_TRUE(doc.open(order.pdfFile));
  const std::string text = doc.plainText();
  EXPECT_NE(text.find("Tür #Person# #SeqNumber#"), std::string::npos) << text;
  EXPECT_NE(text.find("Quittung vom 15.06.2026 für Safe #Datum# & #Bemerkung2#"), std::string::npos) << text;
  EXPECT_NE(text.find("Bemerkung: Code #Person# / #user# / Code #Person# / #user#"), std::string::npos)
      << text;
}
TEST_F(WordTest, RealLibreOfficeMakesAPdf) {
  if (!isOfficeConverterInstalled()) GTEST_SKIP() << "LibreOffice is not installed";
  writeDocx(tempPath("vorlage.docx"), kBody);
  TPrintOrder order;
  order.fileType = ftPdf;
  order.templ.useWord = true;
  order.templ.wordFile = tempPath("vorlage.docx").string();
  order.getValuesSampler()->values.Add("handover.date=15.06.2026");
  ASSERT_TRUE(printOrderDocument(&order));
  EXPECT_EQ(fs::path(order.pdfFile).extension(), ".pdf");
  EXPECT_NE(pdfText(order.pdfFile).find("15.06.2026"), std::string::npos);
}

// A filled Word document, a PDF from the own engine and the copy of a
// document to a place the person chose each replace a file that may be
// there already. A failure at any counted file step, once or from then on,
// leaves the earlier file (or the whole new one where only the folder's
// flush failed) and no temporary file, and is told with the file's name; a
// success leaves a whole file. (Only the steps that write are counted for
// the PDF: the engine reads fonts through the same layer.)
TEST_F(WordTest, DocumentsFailingAtAnyFileStepKeepTheEarlierFileAndSaySo) {
  writeDocx(tempPath("vorlage.docx"), kBody);
  const std::string source = tempPath("quelle.pdf").string();
  writeFileBytes(source, "%PDF-1.4 the document\n%%EOF\n");
  const std::string html = "<html><body><p>Quittung f&uuml;r Anna</p></body></html>";
  auto isPdf = [](const std::string &file) {
    const std::string bytes = readFileBytes(file);
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF", bytes.size() > 8 ? bytes.size() - 8 : 0) != std::string::npos;
  };
  // The template is read before anything fails: only the save is swept.
  auto filled = std::make_unique<TWordOLE>();
  ASSERT_TRUE(filled->open(tempPath("vorlage.docx").string(), false));
  ASSERT_TRUE(filled->replaceAll("#Person#", "Anna"));
  struct Case {
    const char *name;
    unsigned steps;
    // Runs the operation; the text it showed or left for the person.
    std::function<bool(const std::string &, std::string &)> run;
    std::function<bool(const std::string &)> whole;
  } cases[] = {
      {"filled.docx", fsStepAll,
       [&](const std::string &file, std::string &told) {
         const bool ok = filled->saveAs(file, wdFormatDocumentDefault);
         told = filled->lastError;
         return ok;
       },
       [](const std::string &file) { return documentXml(file).find("Anna") != std::string::npos; }},
      {"receipt.pdf", fsStepWrite | fsStepFsync | fsStepRename | fsStepLink,
       [&](const std::string &file, std::string &told) {
         THtmlToPdfJob job;
         job.useTool = false;
         job.pdfFile = file;
         const int32_t entries = globalStatusList->count();
         const bool ok = convertHtmlTextToPdf(html, &job);
         for (int32_t i = entries; i < globalStatusList->count(); ++i) {
           const TStatusEntry *entry = globalStatusList->get(i);
           if (entry->code >= rErr) told += entry->data + "\n";
         }
         return ok;
       },
       isPdf},
      {"copy.pdf", fsStepAll,
       [&](const std::string &file, std::string &told) {
         shell.saveDialogAnswers = {file};
         hooks.entries.clear();
         const bool ok = copyDocumentTo(source, "");
         for (const std::string &text : hooks.texts()) told += text;
         return ok;
       },
       [&](const std::string &file) { return readFileBytes(file) == readFileBytes(source); }},
  };
  const std::string old = "the earlier file";
  for (const Case &c : cases) {
    const fs::path folder = tempPath(std::string("sweep-") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / c.name).string();
    SCOPED_TRACE(c.name);
    bool ok = false;
    std::string told;
    sweepFileFailures(
        c.steps, 60, [&](int) { writeFileBytes(file, old); },
        [&] {
          told.clear();
          ok = c.run(file, told);
        },
        [&] {
          if (ok) {
            EXPECT_TRUE(c.whole(file));
          } else {
            EXPECT_TRUE(readFileBytes(file) == old || c.whole(file)) << readFileBytes(file).size() << " bytes";
            EXPECT_NE(told.find(file), std::string::npos) << told;
          }
          for (const auto &e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename(), c.name) << "left over: " << e.path();
        });
  }
}

}  // namespace
