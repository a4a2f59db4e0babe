#include "documents/WordDocOLEUnit.h"

#include <sys/stat.h>
#include <zip.h>

#include "base/TableUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "tests/documents/DocumentsTestSupport.h"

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
  EXPECT_NE(word.lastError.find("LibreOffice"), std::string::npos);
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

}  // namespace
