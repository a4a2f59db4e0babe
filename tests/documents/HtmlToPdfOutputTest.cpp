/*
 * Turns HTML into PDF files and judges them from outside, by running pdfinfo, pdftotext, pdffonts
 * and pdfimages on the result. Three routes lead to a PDF: render() calls the own engine and saves
 * its bytes, convertHtmlTextsToPdf takes a job and uses either an outside command or the own
 * engine, and PdfRun goes through the renderer's passes by hand so that a test can step in before
 * the drawing. The environment variable naming the command, the UI hooks and the clock are
 * process-wide, so a test that changes one puts it back before it ends.
 */
#include "documents/HtmlToPdfOutput.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "documents/OutputAdapterForPdfUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "platform/HtmlToPdfTool.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TestSupport.h"

namespace {

// The page count pdfinfo reports, -1 when none.
int pagesOf(const std::string &pdf) {
  const std::string info = runCommandText("pdfinfo " + pdf);
  const size_t pos = info.find("Pages:");
  // The 6 is the length of "Pages:"; atoi skips the blanks pdfinfo puts before the number.
  return pos == std::string::npos ? -1 : std::atoi(info.c_str() + pos + 6);
}

// Drops white space so that comparisons do not depend on where pdftotext breaks lines or sets gaps
// between cells. The cast matters for UTF-8 text, because isspace must not be given a negative
// char.
std::string squeeze(const std::string &text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

class HtmlToPdfOutputTest : public VaultraTest {
 protected:
  // Renders to a file in the test folder; the PDF's path.
  std::string render(const std::string &html, bool landscape = false, int32_t margin = 15,
                     TStandardResult *resultOut = nullptr, std::string *errorText = nullptr) {
    // One margin value, in millimetres, serves all four sides.
    TRenderOrder order;
    order.html = html;
    order.landscape = landscape;
    order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = margin;
    TStandardResult result = rErr;
    renderHtmlToPdf(order, result);
    if (resultOut) *resultOut = result;
    if (errorText) *errorText = order.errorText;
    const std::string file = tempPath("out" + std::to_string(++count_) + ".pdf").string();
    // After a failed rendering the returned path names a file that was not written, so a test that
    // expects trouble asks for the result as well.
    if (result == rOk) {
      EXPECT_TRUE(saveRenderedPdf(order, file));
    }
    return file;
  }
  // Numbers the files of one test from out1.pdf on, so several renderings do not overwrite each
  // other. Each test has a fresh fixture and starts at 1 again.
  int count_ = 0;
};

TEST_F(HtmlToPdfOutputTest, TextIsExtractableFontsAreEmbeddedAndNothingIsLost) {
  std::string rows;
  // Three hundred rows fill several pages, which puts rows next to page breaks, where one could
  // get lost. The third cell uses another font family so that a serif face has to be embedded too.
  for (int i = 0; i < 300; ++i)
    rows += "<tr><td>Zeile" + std::to_string(i) + "</td><td>Schl&uuml;ssel-" + std::to_string(i * 7) +
            "</td><td style=\"font-family:Times\">T&uuml;r" + std::to_string(i) + "</td></tr>";
  const std::string pdf = render("<html><body><h1 style=\"font-weight:bold\">Quittung &Auml;&Ouml;&Uuml; &euro;</h1>"
                                 "<table width=100%>" + rows + "</table></body></html>");
  const std::string text = squeeze(runCommandText("pdftotext -layout " + pdf + " -"));
  EXPECT_NE(text.find("QuittungÄÖÜ€"), std::string::npos) << text.substr(0, 600);
  for (int i = 0; i < 300; ++i) {
    // With white space gone the first two cells of a row touch, as in "Zeile1Schlüssel-7". Finding
    // them joined also shows that they stand side by side.
    EXPECT_NE(text.find("Zeile" + std::to_string(i) + "Schlüssel-" + std::to_string(i * 7)), std::string::npos) << i;
    EXPECT_NE(text.find("Tür" + std::to_string(i)), std::string::npos) << i;
  }
  const std::string fonts = runCommandText("pdffonts " + pdf);
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
  // Every font line says "emb yes".
  size_t lines = 0;
  for (size_t pos = fonts.find("TrueType"); pos != std::string::npos; pos = fonts.find("TrueType", pos + 1)) {
    ++lines;
    const std::string line = fonts.substr(pos, fonts.find('\n', pos) - pos);
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  // The count guards the loop above, which would pass without a single check if no line matched.
  // Three faces are in use: regular and bold sans and the serif.
  EXPECT_EQ(lines, 3u) << fonts;
  EXPECT_EQ(pagesOf(pdf), 6);
  EXPECT_NE(runCommandText("pdfinfo " + pdf).find("595 x 842"), std::string::npos);
}

TEST_F(HtmlToPdfOutputTest, NegativeMarginsLoseNoWords) {
  // Every word of the input must come out, on whatever page.
  std::string body = "<h1 style=\"margin-top:-3000px\">Kopf</h1><p style=\"margin:-2em -40px\">Absatz eins</p>";
  for (int i = 0; i < 120; ++i)
    body += "<div style=\"margin-top:-" + std::to_string(i * 7) + "px\">Wort" + std::to_string(i) + "</div>";
  body += "<table style=\"margin-left:-500px\"><tr><td style=\"margin-bottom:-99px\">Zelle</td></tr></table>Ende";
  TStandardResult result = rErr;
  const std::string pdf = render("<html><body>" + body + "</body></html>", false, 15, &result);
  ASSERT_EQ(result, rOk);
  std::string expected = "KopfAbsatzeins";
  for (int i = 0; i < 120; ++i) expected += "Wort" + std::to_string(i);
  expected += "ZelleEnde";
  // Comparing the whole text catches more than a lost word: a doubled or reordered one fails as
  // well.
  EXPECT_EQ(squeeze(runCommandText("pdftotext " + pdf + " -")), expected);
}

TEST_F(HtmlToPdfOutputTest, ContentOutsideTheBodyIsNotLost) {
  TStandardResult result = rErr;
  const std::string pdf = render("<html><head><title>Titel</title></head><p>Vorne</p><body><p>Mitte</p></body>"
                                 "<p>Hinten</p>Schluss</html>",
                                 false, 15, &result);
  ASSERT_EQ(result, rOk);
  // The title belongs to the head and does not appear in the page text, while the paragraphs
  // around the body come out in source order.
  EXPECT_EQ(squeeze(runCommandText("pdftotext " + pdf + " -")), "VorneMitteHintenSchluss");
}

TEST_F(HtmlToPdfOutputTest, SameInputAndClockGiveTheSameBytes) {
  const std::string html = "<html><body><p style=\"color:#336699\">gleich <b>fett</b> <i>kursiv</i></p>"
                           "<table border=1><tr><td style=\"border:1px solid\">x</td></tr></table></body></html>";
  // The same text is rendered twice into two files. Equal bytes need every date in the PDF to come
  // from the program's clock and nothing in it to depend on memory addresses or chance.
  const std::string a = readFileBytes(render(html));
  const std::string b = readFileBytes(render(html));
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // out1.pdf is the first of the two files, as render() counts from 1 within a test.
  EXPECT_NE(runCommandText("pdfinfo " + tempPath("out1.pdf").string()).find("2026"), std::string::npos);
}

TEST_F(HtmlToPdfOutputTest, PicturesAreEmbeddedAndBadOnesAreSkipped) {
  const auto png = tempPath("logo.png");
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 10);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  // The bytes begin like a JPEG and then break off into plain text, so the file looks like a
  // picture until it is decoded. The length is given explicitly: 4 marker bytes and 7 characters.
  writeFileBytes(tempPath("broken.jpg"), std::string("\xFF\xD8\xFF\xE0 broken", 11));
  const std::string pdf =
      render("<html><body><img src=\"" + png.string() + "\" width=90><p>Logo</p>"
             "<img src=\"" + tempPath("broken.jpg").string() + "\"><img src=\"/no/such/file.png\">"
             "<img src=\"file://" + png.string() + "\" height=5></body></html>");
  const std::string images = runCommandText("pdfimages -list " + pdf);
  // Shown 90 pixels wide, the picture still goes in with its own 30 by 10 pixels: it is not scaled
  // up. The gap between the numbers follows the column layout of pdfimages.
  EXPECT_NE(images.find("30    10"), std::string::npos) << images;
  EXPECT_NE(squeeze(runCommandText("pdftotext " + pdf + " -")).find("Logo"), std::string::npos);
}

// A large picture drawn small goes in at 300 dpi of its drawn size; a
// picture file that changes between two documents is read again.
TEST_F(HtmlToPdfOutputTest, LargePicturesShownSmallAreScaledAndChangedFilesReread) {
  const auto png = tempPath("big.png");
  auto writePng = [&](int w, int h) {
    // This format has no alpha channel, so no separate mask has to be told apart from the picture.
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
  };
  // The width of the first image pdfimages lists, -1 when none.
  auto firstImageWidth = [&](const std::string &pdf) {
    std::istringstream lines(runCommandText("pdfimages -list " + pdf));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string page, num, type;
      int width = -1;
      // The heading and the dashed rule of the listing fail here, because their fourth field is
      // missing or no number. The type check skips masks.
      if (fields >> page >> num >> type >> width && type == "image") return width;
    }
    return -1;
  };
  writePng(1500, 1500);
  const std::string html = "<html><body><img src=\"" + png.string() + "\" width=60><p>Logo</p></body></html>";
  const int small = firstImageWidth(render(html));
  EXPECT_GT(small, 150);   // 60 px = 45 pt = 188 pixels at 300 dpi
  EXPECT_LT(small, 300);
  // A second document with the same unchanged file must come to the same scaled width.
  EXPECT_EQ(firstImageWidth(render(html)), small);
  // Without a width the picture is drawn large. Even the full page width of 595 points holds about
  // 2479 pixels at 300 dpi, more than the 1500 there are, so nothing is scaled down.
  EXPECT_EQ(firstImageWidth(render("<html><body><img src=\"" + png.string() + "\"></body></html>")), 1500);
  // Same path, new content: a width kept from the earlier reading would show here. At 40 pixels
  // the new picture lies below the 188 its drawn size allows and goes in unscaled.
  writePng(40, 20);
  EXPECT_EQ(firstImageWidth(render(html)), 40);
}

TEST_F(HtmlToPdfOutputTest, LandscapeMarginsAndPageCount) {
  TPdfDocument document;
  TPdfAdapter adapter;
  adapter.setDocument(&document);
  ASSERT_TRUE(adapter.selectPage(0, true));
  adapter.setMargins(TMillimetres(0), TMillimetres(0), TMillimetres(0), TMillimetres(0));
  EXPECT_EQ(adapter.contentWidth, 595);
  TPdfDocument landscapeDocument;
  TPdfAdapter turned;
  // Set before the document and the first page, so that the page is made 842 wide and 595 high.
  turned.landscape = true;
  turned.setDocument(&landscapeDocument);
  ASSERT_TRUE(turned.selectPage(0, true));
  turned.setMargins(TMillimetres(16), TMillimetres(15), TMillimetres(16), TMillimetres(22));
  // Millimetres become whole points at 72 per 25.4 mm: 22 mm is 62.36 and gives 62, 16 mm is 45.35
  // and gives 45, and 15 mm is 42.52 and gives 43. The content width is what remains of 842.
  EXPECT_EQ(turned.marginLeft, 62);  // 22 mm
  EXPECT_EQ(turned.marginTop, 45);
  EXPECT_EQ(turned.contentWidth, 842 - 62 - 43);
  // A page beyond the end is refused unless it may be created, and a negative index is refused
  // even then.
  EXPECT_FALSE(turned.selectPage(3, false));
  EXPECT_FALSE(turned.selectPage(-1, true));

  std::string body;
  for (int i = 0; i < 120; ++i) body += "<div>Zeile " + std::to_string(i) + "</div>";
  const std::string pdf = render("<html><body>" + body + "</body></html>", true, 10);
  EXPECT_NE(runCommandText("pdfinfo " + pdf).find("842 x 595"), std::string::npos);
  EXPECT_EQ(pagesOf(pdf), 4);
}

// A word wider than its line breaks where the line ends, in any document:
// the whole word is in the PDF's text and no part of it lies past the page.
TEST_F(HtmlToPdfOutputTest, AWordWiderThanThePageBreaksInsideIt) {
  std::string word;
  // Six runs through the alphabet make 156 letters without a blank, so layout finds no ordinary
  // place to break.
  for (int i = 0; word.size() < 156; ++i) word += static_cast<char>('a' + i % 26);
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"paragraph", "<p>Vorher " + word + " danach</p>"},
      {"block of fixed width", "<div style=\"width:50px\">" + word + "</div>"},
      {"right-aligned", "<p align=right>" + word + "</p>"},
  };
  for (const auto &[name, body] : cases) {
    SCOPED_TRACE(name);
    const std::string pdf = render("<html><body>" + body + "</body></html>", true, 10);
    // The raw mode keeps the order in which the text was drawn, so the pieces of the broken word
    // follow each other and squeeze() joins them again.
    EXPECT_NE(squeeze(runCommandText("pdftotext -raw " + pdf + " -")).find(word), std::string::npos);
    const std::string boxes = runCommandText("pdftotext -bbox " + pdf + " -");
    int words = 0;
    for (size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at, ++words) {
      // The 6 skips the attribute's name, equals sign and quote; atof then stops at the closing
      // quote.
      const double xMax = std::atof(boxes.c_str() + boxes.find("xMax=\"", at) + 6);
      // The right edge of the content is the landscape width of 842 less the 10 mm margin, about
      // 28 points. Half a point is allowed for rounding.
      EXPECT_LE(xMax, 842 - 28 + 0.5) << boxes.substr(at, boxes.find('\n', at) - at);
    }
    // At least two boxes show that the word really was broken, and that the loop found something
    // to check.
    EXPECT_GE(words, 2);
  }
}

TEST_F(HtmlToPdfOutputTest, FailuresGiveTheirCodesAndNoBytes) {
  struct Case {
    const char *name;
    std::string html;
    TStandardResult result;
    std::string text;
  } cases[] = {
      {"no html", "<body>x</body>", rHtmlTagMissing, "Error transferHtmlToDOM()"},
      {"unclosed html fails the structure check", "<html><body>x</body>", rStructureErr, "Error parseHtml()"},
      {"two bodies", "<html><body>a</body><body>b</body></html>", rForbiddenTag, "Error transferHtmlToDOM()"},
  };
  for (const Case &c : cases) {
    TRenderOrder order;
    order.html = c.html;
    // Starts as success, so the expected code has to be written by the call itself. In the last
    // part of the test it starts as an error for the same reason.
    TStandardResult result = rOk;
    renderHtmlToPdf(order, result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_NE(order.errorText.find(c.text), std::string::npos) << c.name << ": " << order.errorText;
    // After a failure the order holds no stream, and saving such an order reports false instead of
    // writing an empty file.
    EXPECT_FALSE(order.pdfStream) << c.name;
    EXPECT_FALSE(saveRenderedPdf(order, tempPath("x.pdf").string()));
  }
  // Diagnostics only: the PDF is made.
  TStandardResult result = rErr;
  std::string errors;
  render("<html><body><blink>x</blink><p style=\"zoom:2\">y</p></body></html>", false, 15, &result, &errors);
  EXPECT_EQ(result, rOk);
  // The unknown tag is reported although the result is rOk, so the error text alone does not mean
  // that the PDF is missing.
  EXPECT_NE(errors.find("Unknown tag name: blink"), std::string::npos) << errors;
}

TEST_F(HtmlToPdfOutputTest, ScalesCssFontSizes) {
  // The size is rounded to two decimals: 10.5 * 1.25 = 13.125 gives 13.13. A keyword such as
  // "large" is counted as found but left as it is, a blank before the colon is accepted, and
  // font-size-adjust is another property and stays untouched. A factor of 1 or 0 changes nothing
  // and counts nothing.
  struct Case {
    std::string in;
    double factor;
    std::string out;
    int32_t found;
  } cases[] = {
      {"font-size:12px", 1.25, "font-size:15px", 1},
      {"font-size: 10.5pt", 1.25, "font-size: 13.13pt", 1},
      {"a{font-size:10pt} b{font-size: large}", 1.5, "a{font-size:15pt} b{font-size: large}", 2},
      {"font-size-adjust:0.5; font-size :8px", 2, "font-size-adjust:0.5; font-size :16px", 1},
      {"font-size:12px", 1.0, "font-size:12px", 0},
      {"font-size:12px", 0, "font-size:12px", 0},
      {"font-size", 2, "font-size", 0},
  };
  // A German desktop's locale writes and reads a decimal comma: CSS never does.
  TCommaLocale commaLocale;
  for (const Case &c : cases) {
    std::string text = c.in;
    EXPECT_EQ(scaleCssFontSizes(text, c.factor), c.found) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST_F(HtmlToPdfOutputTest, PagesLookTheSameUnderACommaLocale) {
  // The lengths carry decimal fractions in several units. Read under the comma locale by a
  // function that follows it, 10.5pt would end at the point and become 10, and the word boxes
  // would move.
  const std::string html =
      "<html><body style=\"font-size:10.5pt\"><p style=\"margin-left:1.5cm; font-size:1.25em\">Schl&uuml;ssel</p>"
      "<table><tr><td style=\"width:2.5in\">A</td><td style=\"padding-left:0.75em\">B</td></tr></table>"
      "</body></html>";
  const std::string plain = runCommandText("pdftotext -bbox " + render(html) + " -");
  std::string comma;
  {
    // The block keeps the comma locale to this one rendering, so the comparison afterwards runs
    // under the usual one.
    TCommaLocale commaLocale;
    comma = runCommandText("pdftotext -bbox " + render(html) + " -");
  }
  ASSERT_NE(plain.find("Schlüssel"), std::string::npos) << plain;
  EXPECT_EQ(comma, plain) << "word boxes differ under the comma locale";
}

TEST_F(HtmlToPdfOutputTest, OutsideRouteRunsTheCommandWithAnArgumentVector) {
  // The margin texts read as the own engine reads them (marginToInt).
  for (const auto &[text, mm] : std::vector<std::pair<std::string, int32_t>>{
           {"22", 22}, {"20 ", 20}, {" 20", 20}, {" 15\t", 15}, {"+7", 7}, {"", 0}, {"2x", 0}, {"20 mm", 0}, {" ", 0}}) {
    // Blanks around the number and a plus sign are accepted; any other character makes the whole
    // text 0, so "20 mm" is 0 and not 20.
    EXPECT_EQ(marginTextToInt(text), mm) << '"' << text << '"';
    EXPECT_EQ(marginTextToInt(text), marginToInt(text)) << '"' << text << '"';
  }
  // A list of empty texts has nothing to print and is refused, just as a null list is.
  std::vector<std::string> empty = {"", ""};
  THtmlToPdfJob job;
  EXPECT_FALSE(convertHtmlTextsToPdf(&empty, &job));
  EXPECT_FALSE(convertHtmlTextsToPdf(nullptr, &job));

  ASSERT_FALSE(getInstanceTempFolder(true).empty());
  // A stand-in for wkhtmltopdf: records its arguments and the first page,
  // then writes the output file (the last argument).
  const auto log = tempPath("args.txt");
  const auto tool = tempPath("fake-wkhtmltopdf");
  // The page is copied aside because the converter deletes its temporary HTML when it is done. The
  // short sleep keeps the command running long enough for the waiting loop to be seen, and the
  // doubled percent sign is printf's way of writing one.
  writeFileBytes(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                           "'\nfor a in \"$@\"; do last=\"$a\"; done\n"
                           "for a in \"$@\"; do case \"$a\" in *.htm) cat \"$a\" > '" +
                           tempPath("page.htm").string() + "';; esac; done\n"
                           "sleep 0.3\nprintf '%%PDF-1.4 fake' > \"$last\"\n");
  chmod(tool.c_str(), 0700);
  setenv("VAULTRA_WKHTMLTOPDF", tool.c_str(), 1);
  job.marginLeft = "22";
  job.marginRight = "15";
  job.marginTop = "16";
  job.marginBottom = "16";
  job.zoomFactor = 1.5;
  // The text holds shell syntax on purpose: it has to arrive unchanged in the page file. Only the
  // font size differs afterwards, 10 * 1.5 = 15 points.
  std::vector<std::string> texts = {"<p style=\"font-size:10pt\">$(touch /tmp/x) ; rm -rf</p>"};
  const int pumpedBefore = hooks.processMessagesCalls;
  // A failure here does not end the test, so the environment variable is cleared in any case and
  // cannot reach later tests.
  EXPECT_TRUE(convertHtmlTextsToPdf(&texts, &job));
  unsetenv("VAULTRA_WKHTMLTOPDF");
  // The windows were kept painted while the command ran.
  EXPECT_GT(hooks.processMessagesCalls, pumpedBefore);
  // The job named no target, so the converter chose a temporary file and says so. The next test
  // names one and expects the opposite.
  EXPECT_TRUE(job.pdfIsTemporary);
  EXPECT_GT(job.pdfStamp.size, 0);
  EXPECT_EQ(readFileBytes(job.pdfFile), "%PDF-1.4 fake");
  EXPECT_EQ(readFileBytes(tempPath("page.htm")), "<p style=\"font-size:15pt\">$(touch /tmp/x) ; rm -rf</p>");
  const std::string args = readFileBytes(log);
  // The script writes one argument per line, so "--margin-left\n22mm\n" also shows that option and
  // value were passed as two neighbouring arguments.
  for (const char *expected : {"--disable-javascript\n", "--disable-local-file-access\n", "--allow\n",
                               "--margin-left\n22mm\n", "--margin-top\n16mm\n", "--orientation\nPortrait\n",
                               "--footer-right\n[page]/[topage]\n"})
    EXPECT_NE(args.find(expected), std::string::npos) << expected << " in\n" << args;
  // The temporary HTML files are gone.
  EXPECT_EQ(args.find(".htm\n") != std::string::npos, true);
  // Cuts the list right after the first ".htm"; the text behind the last line break is then the
  // full path of that page file.
  const std::string htm = args.substr(0, args.find(".htm\n") + 4);
  EXPECT_FALSE(std::filesystem::exists(htm.substr(htm.rfind('\n') + 1)));
}

TEST_F(HtmlToPdfOutputTest, WithoutTheCommandTheOwnEngineWritesThePdf) {
  ASSERT_FALSE(getInstanceTempFolder(true).empty());
  setenv("VAULTRA_WKHTMLTOPDF", "/no/such/wkhtmltopdf", 1);
  EXPECT_FALSE(isHtmlToPdfLibraryLoaded());
  THtmlToPdfJob job;
  job.pdfFile = tempPath("own.pdf").string();
  job.marginLeft = job.marginRight = job.marginTop = job.marginBottom = "15";
  // The empty text between the two others adds no page, which is why two pages are expected below.
  std::vector<std::string> texts = {"<html><body>erste Seite</body></html>", "",
                                    "<html><body>zweite Seite</body></html>"};
  EXPECT_TRUE(convertHtmlTextsToPdf(&texts, &job));
  unsetenv("VAULTRA_WKHTMLTOPDF");
  EXPECT_FALSE(job.pdfIsTemporary);
  const std::string text = runCommandText("pdftotext " + job.pdfFile + " -");
  EXPECT_NE(text.find("erste Seite"), std::string::npos);
  EXPECT_NE(text.find("zweite Seite"), std::string::npos);
  EXPECT_EQ(pagesOf(job.pdfFile), 2);
}

TEST_F(HtmlToPdfOutputTest, AHangingCommandIsStoppedAtItsTimeLimit) {
  const auto tool = tempPath("slow-tool");
  writeFileBytes(tool, "#!/bin/sh\nexec sleep 30\n");  // exec: the killed process is the sleeper
  chmod(tool.c_str(), 0700);
  setenv("VAULTRA_WKHTMLTOPDF", tool.c_str(), 1);
  writeFileBytes(tempPath("in.htm"), "<p>x</p>");
  THtmlToPdfToolSettings settings;
  settings.outFile = tempPath("slow.pdf").string();
  // The limit is 300 ms against a sleep of 30 seconds, so the call can only return early by
  // stopping the command.
  settings.timeoutMs = 300;
  int pumps = 0;
  settings.pump = [&pumps] { ++pumps; };
  EXPECT_FALSE(runHtmlToPdfTool({tempPath("in.htm").string()}, settings));
  // Six turns of 50 ms fit into the limit; asking for three leaves room on a busy machine.
  EXPECT_GE(pumps, 3);  // every 50 ms while it hung
  unsetenv("VAULTRA_WKHTMLTOPDF");
  // A page name that looks like an option is passed as a path.
  auto args = htmlToPdfToolArguments({"-evil.htm"}, settings);
  // The output file is the last argument, so the page stands just before it. The leading "./"
  // keeps the command from reading a name with a dash as an option.
  EXPECT_EQ(args[args.size() - 2], "./-evil.htm");
}

}  // namespace

namespace {

TEST_F(HtmlToPdfOutputTest, TheInstalledCommandAcceptsTheArguments) {
  if (!isHtmlToPdfToolInstalled()) GTEST_SKIP() << "wkhtmltopdf is not installed";
  ASSERT_FALSE(getInstanceTempFolder(true).empty());
  THtmlToPdfJob job;
  job.pdfFile = tempPath("tool.pdf").string();
  job.marginLeft = job.marginRight = job.marginTop = job.marginBottom = "15";
  job.zoomFactor = 1.0;
  std::vector<std::string> texts = {"<html><body><p>Hallo vom Werkzeug</p></body></html>"};
  ASSERT_TRUE(convertHtmlTextsToPdf(&texts, &job));
  EXPECT_NE(runCommandText("pdftotext " + job.pdfFile + " -").find("Hallo vom Werkzeug"), std::string::npos);
}

}  // namespace

#include "documents/HtmlRenderingUnit.h"

namespace {

// The renderer's passes on a PDF adapter, stopping before the drawing.
struct PdfRun {
  // Declared first so that it is destroyed last: the adapter, which the renderer owns, works with
  // a pointer to this document.
  TPdfDocument document;
  TPdfAdapter *adapter = nullptr;
  THtmlRenderer renderer;

  explicit PdfRun(const std::string &htmlText) {
    auto html = std::make_unique<THtml>();
    html->parseHtml(htmlText);
    html->LoadDocumentStyles();
    auto pdf = std::make_unique<TPdfAdapter>();
    pdf->setDocument(&document);
    pdf->addPage();
    // The first page is made and selected by hand, because margins and layout need a page size
    // before pagination creates any further page.
    pdf->selectPage(0, true);
    pdf->setMargins(TMillimetres(10), TMillimetres(10), TMillimetres(10), TMillimetres(10));
    adapter = pdf.get();
    renderer.setAdapter(pdf.release(), true);
    renderer.setHtml(html.release(), true);
    renderer.transferHtmlToDOM();
    renderer.computeLayout();
    renderer.placeElements();
    renderer.paginate();
  }
};

TEST_F(HtmlToPdfOutputTest, PagesAreCreatedWhenDrawnAndRepeatedSettingsAreSkipped) {
  std::string body;
  for (int i = 0; i < 150; ++i) body += "<div>Zeile " + std::to_string(i) + " gleich</div>";
  PdfRun run("<html><body>" + body + "</body></html>");
  EXPECT_EQ(run.adapter->pageCount, 3);
  EXPECT_EQ(run.adapter->pages.size(), 1u);  // counted, not yet made
  run.renderer.drawPages();
  // Drawing makes up for what pagination only counted: the adapter and the document now both hold
  // three pages.
  ASSERT_EQ(run.adapter->pages.size(), 3u);
  EXPECT_EQ(run.document.pageCount(), 3);
  // One font and one text colour for every word of a page (the body's white
  // background is one more colour).
  for (auto &page : run.adapter->pages) {
    // About fifty lines share each page, so a font set again for every word would show as a much
    // higher count.
    EXPECT_EQ(page->fontChanges, 1);
    EXPECT_LE(page->colorChanges, 2);
  }
}

// Pages written into the PDF as soon as they are drawn give the bytes of
// the document written whole at the end: a bordered list over many pages, a
// picture, two fonts, text with and without characters outside Latin-1.
TEST_F(HtmlToPdfOutputTest, PagesWrittenAheadGiveTheSameBytes) {
  const auto png = tempPath("ahead.png");
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  std::string rows;
  for (int i = 0; i < 160; ++i)
    rows += "<tr><td>K-" + std::to_string(i) + "</td><td><b>Geb&auml;ude " + std::to_string(i % 9) +
            "</b> &#8364; &#x263A;</td><td style=\"font-family:Times\">Raum " + std::to_string(i) + "</td></tr>";
  const std::string html = "<html><head><style>td { border:1px solid #808080; padding:2px; }</style></head><body>"
                           "<p><img src=\"" + png.string() + "\" width=\"60\"></p><table>" + rows +
                           "</table><p>Ende</p></body></html>";
  // Two independent runs over the same text, one drawn as usual and one written out page by page.
  PdfRun whole(html), ahead(html);
  // Both documents get the same fixed date, since a differing one would make the bytes differ for
  // a reason that is not tested here.
  whole.document.setCreationDate("2026-03-04T05:06:07Z");
  ahead.document.setCreationDate("2026-03-04T05:06:07Z");
  whole.renderer.drawPages();
  std::vector<int32_t> heard;
  ahead.renderer.pageDrawn = [&](int32_t index) {
    heard.push_back(index);
    // The bound is exclusive: after page 0 is drawn, writePagesBefore(1) writes just that page.
    ahead.document.writePagesBefore(index + 1);
  };
  ahead.renderer.drawPages();
  ASSERT_GE(whole.document.pageCount(), 3);
  ASSERT_EQ(static_cast<int32_t>(heard.size()), whole.document.pageCount());
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], static_cast<int32_t>(i));
  // A page written ahead takes no more drawing.
  ahead.document.fillRect(0, 10, 10, 100, 100, 0xFF0000);
  std::string first, again, written;
  ASSERT_TRUE(whole.document.saveToString(first));
  // Saving a document that still holds its pages can be repeated and gives the same bytes.
  ASSERT_TRUE(whole.document.saveToString(again));
  ASSERT_TRUE(ahead.document.saveToString(written));
  EXPECT_EQ(first, again);
  EXPECT_TRUE(first == written) << first.size() << " bytes against " << written.size();
  // Its pages are gone: such a document is saved once.
  std::string twice;
  EXPECT_FALSE(ahead.document.saveToString(twice));
  EXPECT_TRUE(twice.empty());
}

TEST_F(HtmlToPdfOutputTest, APictureDeletedAfterLayoutIsNotDrawn) {
  const auto png = tempPath("gone.png");
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  PdfRun run("<html><body><img src=\"" + png.string() + "\"><p>Text</p></body></html>");
  // Layout has already read the picture's size and reserved its box, so the missing file is
  // noticed only while drawing.
  std::filesystem::remove(png);
  run.renderer.drawPages();
  std::string bytes;
  ASSERT_TRUE(run.document.saveToString(bytes));
  const auto pdf = tempPath("gone.pdf");
  writeFileBytes(pdf, bytes);
  // The blanks around the word match the type column of the listing, so a row for an embedded
  // picture would be found. The text after the picture must still be drawn.
  EXPECT_EQ(runCommandText("pdfimages -list " + pdf.string()).find(" image "), std::string::npos);
  EXPECT_NE(runCommandText("pdftotext " + pdf.string() + " -").find("Text"), std::string::npos);
}

}  // namespace

#include <random>

#include "base/TableUnit.h"

namespace {

// The program's own lists declare width="100%": a table that had to be
// narrowed must not spring back past its width and the page. Lists of random
// words and widths lose no word.
TEST_F(HtmlToPdfOutputTest, ListsOfRandomWidthsKeepEveryWordOnThePage) {
  // A fixed seed gives the same lists on every run with the same library, so a failure can be
  // repeated.
  std::mt19937 random(29);
  auto word = [&](int maxLength) {
    std::uniform_int_distribution<int> length(1, maxLength), letter(0, 25);
    std::string w;
    for (int n = length(random); n > 0; --n) w += static_cast<char>('a' + letter(random));
    return w;
  };
  for (int list = 0; list < 20; ++list) {
    SCOPED_TRACE("list " + std::to_string(list));
    TTable table;
    std::vector<std::string> words;
    std::uniform_int_distribution<int> rowCount(3, 12), wordsPerCell(1, 6), wordLength(3, 14);
    const int rows = rowCount(random);
    for (int r = 0; r < rows; ++r) {
      TTableRow *row = table.addRow();
      if (r == 0) row->kind = rkHeader;
      for (int c = 0; c < 4; ++c) {
        std::string cell;
        for (int n = wordsPerCell(random); n > 0; --n) {
          // The list number and a running index end each word, as in "abc3x17", so no two words
          // are equal and a lost one is not hidden by its double.
          const std::string w = word(wordLength(random)) + std::to_string(list) + "x" + std::to_string(words.size());
          words.push_back(w);
          cell += (cell.empty() ? "" : " ") + w;
        }
        row->setCellText(c, cell);
      }
    }
    std::string html;
    table.writeHtmlPage("Liste", html, 12);
    const std::string pdf = render(html);
    const std::string text = runCommandText("pdftotext " + pdf + " -");
    int missing = 0;
    // The text is searched without squeezing it first, so a word split over two lines counts as
    // missing too.
    for (const std::string &w : words)
      if (text.find(w) == std::string::npos) ++missing;
    EXPECT_EQ(missing, 0) << html;
  }
}

// The outside command writes a fresh file; only a real PDF replaces the
// target, and a target we may not write stays as it was.
TEST_F(HtmlToPdfOutputTest, OnlyAWholePdfReplacesTheTarget) {
  writeFileBytes(tempPath("in.htm"), "<p>x</p>");
  struct Case {
    const char *name;
    std::string script;  // body of the fake command; "$last" is its output file
    bool readOnlyTarget;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"exits 0 and writes nothing", "exit 0\n", false, false},
      {"exits 0 and writes no PDF", "printf 'Fehler' > \"$last\"\n", false, false},
      {"writes a PDF", "printf '%%PDF-1.4 neu' > \"$last\"\n", false, true},
      {"read-only target", "printf '%%PDF-1.4 neu' > \"$last\"\n", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto tool = tempPath("fake-tool");
    // The loop leaves the last argument in "$last", the file the command is told to write. The
    // case's own script then decides what ends up there.
    writeFileBytes(tool, "#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\n" + c.script);
    chmod(tool.c_str(), 0700);
    const auto target = tempPath("target.pdf");
    std::filesystem::remove(target);
    writeFileBytes(target, "%PDF-1.4 alt");
    // Replacing a file by a rename needs write permission only on its folder. A read-only target
    // therefore shows whether the file's own mode is respected.
    chmod(target.c_str(), c.readOnlyTarget ? 0444 : 0644);
    setenv("VAULTRA_WKHTMLTOPDF", tool.c_str(), 1);
    THtmlToPdfToolSettings settings;
    settings.outFile = target.string();
    EXPECT_EQ(runHtmlToPdfTool({tempPath("in.htm").string()}, settings), c.ok);
    unsetenv("VAULTRA_WKHTMLTOPDF");
    // In the failing cases the old content must still be there in full, neither emptied nor
    // overwritten in part.
    EXPECT_EQ(readFileBytes(target), c.ok ? "%PDF-1.4 neu" : "%PDF-1.4 alt");
    // No temporary file is left beside the target.
    int files = 0;
    // A search from position 0 only tests the start of the name; ".~" is what temporary files
    // beside the target begin with.
    for (const auto &entry : std::filesystem::directory_iterator(tempDir))
      if (entry.path().filename().string().rfind(".~", 0) == 0) ++files;
    EXPECT_EQ(files, 0);
    // Makes the target writable again, so the next case can set it up afresh.
    chmod(target.c_str(), 0644);
  }
}

// Without the outside command the own engine writes the document and, in the
// command's place, the header and footer of the job.
// One text is furnished page by page as it is drawn, several texts at the
// end: either way every page counts the pages of the whole document.
TEST_F(HtmlToPdfOutputTest, TheOwnEngineDrawsTheJobsHeaderAndFooter) {
  ASSERT_FALSE(getInstanceTempFolder(true).empty());
  std::string body;
  for (int i = 0; i < 80; ++i) body += "<p>Zeile" + std::to_string(i) + "</p>";
  // The title holds an entity and two blanks in a row; the pages are expected to show it decoded
  // and with a single blank.
  const std::string text = "<html><head><title>Schl&uuml;ssel  Liste</title></head><body>" + body + "</body></html>";
  for (size_t count : {1, 2}) {
    SCOPED_TRACE(count);
    THtmlToPdfJob job;
    job.useTool = false;
    job.pdfFile = tempPath("furniture" + std::to_string(count) + ".pdf").string();
    job.marginLeft = "22", job.marginRight = "15", job.marginTop = "16", job.marginBottom = "16";
    std::vector<std::string> texts(count, text);
    ASSERT_TRUE(convertHtmlTextsToPdf(&texts, &job));
    const int pages = pagesOf(job.pdfFile);
    // Each text fills at least two pages on its own. With two texts a count per text would give a
    // smaller total than the file's pages and fail below.
    ASSERT_GE(pages, 2 * static_cast<int>(count));
    for (int p = 1; p <= pages; ++p) {
      SCOPED_TRACE(p);
      const std::string shown = runCommandText("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                               " " + job.pdfFile + " -");
      EXPECT_NE(shown.find("Schlüssel Liste"), std::string::npos) << shown;
      EXPECT_NE(shown.find(std::to_string(p) + "/" + std::to_string(pages)), std::string::npos) << shown;
      EXPECT_NE(shown.find(formatPackedDate(getTodayPacked())), std::string::npos) << shown;
    }
  }
}

// A clock that goes on a minute at every reading of the local time, from
// shortly before midnight on.
class TRunningClock : public TFixedSysEnv {
 public:
  int reads = 0;
  // A day has 1440 minutes, so each reading adds one. The first gives 23:57, the fourth 00:00 on
  // the first of January 2027.
  TDateTime now() override { return encodeDateTime(2026, 12, 31, 23, 57, 0, 0) + reads++ / 1440.0; }
};

// A long list's text of several hundred kilobytes moves the wait panel's
// bar while it is read, the front tenth of the bar, and keeps the window
// alive meanwhile; the PDF is the one made without a bar.
TEST_F(HtmlToPdfOutputTest, ALongListMovesTheBarWhileItsTextIsRead) {
  std::string rows;
  for (int i = 0; i < 6000; ++i)
    rows += "<tr><td>Schl&uuml;ssel " + std::to_string(i) + "</td><td>Geb&auml;ude " + std::to_string(i % 40) +
            "</td><td>Raum " + std::to_string(i) + "</td></tr>\r\n";
  const std::string html = "<html><body><table>" + rows + "</table></body></html>";
  // Makes sure the sample stays long enough for the reading to be reported in several steps.
  ASSERT_GT(html.size(), 400000u);
  struct TBarHooks : TRecordingUiHooks {
    std::vector<long long> positions;
    std::vector<int> pumpsAt;
    void progress(const std::string &text, long long position, long long maximum) override {
      TRecordingUiHooks::progress(text, position, maximum);
      EXPECT_EQ(maximum, 1000);
      positions.push_back(position);
      // Notes how often messages had been processed when this position came in, so the test can
      // compare neighbouring reports.
      pumpsAt.push_back(processMessagesCalls);
    }
  } bar;
  std::string plain, shown;
  for (bool reportProgress : {false, true}) {
    TRenderOrder order;
    order.html = html;
    order.reportProgress = reportProgress;
    TUiHooks *before = setUiHooks(&bar);
    TStandardResult result = rErr;
    renderHtmlToPdf(order, result);
    // The earlier hooks are back before the assertion, which may leave the test while bar, a local
    // object, goes out of scope.
    setUiHooks(before);
    ASSERT_EQ(result, rOk);
    (reportProgress ? shown : plain) = *order.pdfStream;
  }
  EXPECT_TRUE(plain == shown) << plain.size() << " bytes against " << shown.size();
  ASSERT_FALSE(bar.positions.empty());
  EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end()));
  int whileRead = 0;
  // Positions below 100 of 1000 are the front tenth, the part that belongs to reading. The loop
  // ends at the first position beyond it.
  for (size_t i = 0; i < bar.positions.size() && bar.positions[i] < 100; ++i) {
    // Adds 1 for a position above 0, so an opening report at 0 does not count as progress.
    whileRead += bar.positions[i] > 0;
    if (i > 0) {
      EXPECT_GT(bar.pumpsAt[i], bar.pumpsAt[i - 1]) << "the window is kept alive at " << bar.positions[i];
    }
  }
  EXPECT_GE(whileRead, 5);
}

// The date and time of the header are one reading of the clock for the
// whole document: no page tells another moment than the first, and none
// the date of one day with the time of the next.
TEST_F(HtmlToPdfOutputTest, EveryPageTellsTheSameDateAndTime) {
  ASSERT_FALSE(getInstanceTempFolder(true).empty());
  std::string body;
  for (int i = 0; i < 200; ++i) body += "<p>Zeile" + std::to_string(i) + "</p>";
  std::vector<std::string> texts(1, "<html><head><title>Liste</title></head><body>" + body + "</body></html>");
  THtmlToPdfJob job;
  job.useTool = false;
  job.pdfFile = tempPath("stamped.pdf").string();
  job.headerRight = "[date] [time]";
  TRunningClock clock;
  TSysEnv *previous = setSysEnv(&clock);
  const bool converted = convertHtmlTextsToPdf(&texts, &job);
  // Restored before the assertion, because a failing one returns at once and the local clock would
  // be gone while still installed.
  setSysEnv(previous);
  ASSERT_TRUE(converted);
  const int pages = pagesOf(job.pdfFile);
  // With several pages, a header that read the clock afresh for each would show a later minute
  // from one page to the next.
  ASSERT_GE(pages, 3);
  std::string first;
  for (int p = 1; p <= pages; ++p) {
    const std::string shown = runCommandText("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                                             job.pdfFile + " -");
    // Both dates are accepted, as the test does not fix how often the clock was read before the
    // header took its moment.
    const std::string eve = formatPackedDate(packDate(2026, 12, 31)), newYear = formatPackedDate(packDate(2027, 1, 1));
    std::string stamp;
    bool onEve = false;
    for (const std::string &date : {eve, newYear}) {
      const size_t at = shown.find(date + " ");
      if (at == std::string::npos) continue;
      // Six more characters take in the blank and a time of the form 23:58.
      stamp = shown.substr(at, date.size() + 6);
      onEve = date == eve;
    }
    ASSERT_FALSE(stamp.empty()) << "page " << p << ": " << shown;
    if (p == 1) first = stamp;
    EXPECT_EQ(stamp, first) << "page " << p;
    // The two characters five from the end are the hour: 23 belongs to the old year's date and 00
    // to the new one's. A mixture would mean that date and time came from two readings.
    EXPECT_EQ(stamp.substr(stamp.size() - 5, 2), onEve ? "23" : "00") << stamp;
  }
}

}  // namespace
