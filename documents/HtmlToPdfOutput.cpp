#include "documents/HtmlToPdfOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "documents/HtmlRenderingUnit.h"
#include "documents/HtmlUnit.h"
#include "documents/OutputAdapterForPdfUnit.h"
#include "platform/HtmlToPdfTool.h"
#include "platform/Pdf.h"
#include "platform/RtlDate.h"

namespace {

// The program clock's UTC time as the PDF's creation date.
std::string creationDateNow() {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  const TDateTime now = sysNowUTC();
  decodeDate(now, year, month, day);
  decodeTime(now, hour, minute, second, msec);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
  return text;
}

// The text of the document's title element, entities decoded, blanks
// folded; "" when there is none.
std::string documentTitleOf(const THtml &html) {
  int32_t start = 0;
  TXmlElement *element = html.findElementByTag(tagTitle, start);
  if (!element || element->kind != xkStartTag) return std::string();
  TXmlElement *text = element->textOfStartTag();
  if (!text) return std::string();
  std::string folded;
  bool blank = false;
  for (char c : decodeEntities(text->text())) {
    if (static_cast<unsigned char>(c) <= 32) {
      blank = !folded.empty();
      continue;
    }
    if (blank) folded += ' ';
    blank = false;
    folded += c;
  }
  return folded;
}

// How far a document is, for the wait panel's bar, in thousandths: the
// steps before the first page is drawn (reading the HTML, building, laying
// out and placing the draw tree, counting the pages) take the front of the
// bar, each by its usual share of the time, the pages drawn the rest. The
// window processes its events at each step, so it stays alive.
class TRenderProgress {
 public:
  // The steps in their order, each with the thousandth the bar shows once
  // it is done.
  enum TStep : int32_t { rpRead = 90, rpParsed = 100, rpStyled = 105, rpTransferred = 330, rpLaidOut = 540, rpPlaced = 555,
                         rpPaginated = 570 };

  explicit TRenderProgress(bool on) : on_(on) { show(0); }
  bool on() const { return on_; }
  void done(TStep step) { show(step); }
  // Reading the HTML text, which takes most of its parse, moves the bar by
  // the bytes read; pairing its tags and checking its structure the rest.
  void reading(size_t done, size_t total) {
    if (total > 0) show(static_cast<int32_t>(int64_t(rpRead) * int64_t(std::min(done, total)) / int64_t(total)));
  }
  // Building the draw tree, long for a list of thousands of rows, moves the
  // bar as it goes.
  void transferring(int32_t done, int32_t total) {
    if (total > 0) show(rpStyled + static_cast<int32_t>(int64_t(rpTransferred - rpStyled) * done / total));
  }
  // So does the layout of the tree, the next longest step.
  void layingOut(int64_t done, int64_t total) {
    if (total > 0) show(rpTransferred + static_cast<int32_t>(int64_t(rpLaidOut - rpTransferred) * done / total));
  }
  // The page of pages has been drawn.
  void pageDrawn(int32_t index, int32_t pages) {
    if (pages > 0) show(rpPaginated + static_cast<int32_t>(int64_t(kScale - rpPaginated) * (index + 1) / pages));
  }

 private:
  static constexpr int32_t kScale = 1000;
  void show(int32_t position) {
    if (!on_ || position == shown_) return;
    shown_ = position;
    uiHooks().progress(std::string(), std::min(position, kScale), kScale);
    uiHooks().processMessages();
  }
  bool on_;
  int32_t shown_ = -1;
};

// One HTML text rendered onto the document's next pages. result as
// renderHtmlToPdf gives it; the diagnostics are appended to errorText.
// pageDone, when given, hears of each page as soon as it is drawn: its
// index in the document and how many pages the document has with this text.
using TPageDone = std::function<void(int32_t pageIndex, int32_t pageCount)>;

TStandardResult renderIntoDocument(TPdfDocument &document, const std::string &htmlText, bool landscape,
                                   int32_t top, int32_t right, int32_t bottom, int32_t left,
                                   std::string &errorText, std::string *title = nullptr,
                                   const TPageDone &pageDone = nullptr, bool reportProgress = false) {
  TRenderProgress progress(reportProgress);
  auto html = std::make_unique<THtml>();
  TBytesRead bytesRead;
  if (progress.on()) bytesRead = [&progress](size_t done, size_t total) { progress.reading(done, total); };
  if (!html->parseHtml(htmlText, bytesRead)) {
    errorText = "Error parseHtml()";
    return rStructureErr;
  }
  progress.done(TRenderProgress::rpParsed);
  if (title) *title = documentTitleOf(*html);
  html->LoadDocumentStyles();
  progress.done(TRenderProgress::rpStyled);
  const int32_t firstPage = document.pageCount();
  auto adapter = std::make_unique<TPdfAdapter>();
  TPdfAdapter *pageSource = adapter.get();
  adapter->landscape = landscape;
  adapter->setDocument(&document);
  adapter->addPage();
  adapter->selectPage(0, true);
  adapter->setMargins(TMillimetres(top), TMillimetres(right), TMillimetres(bottom), TMillimetres(left));

  THtmlRenderer renderer;
  renderer.setAdapter(adapter.release(), true);
  renderer.setHtml(html.release(), true);
  if (progress.on()) {
    renderer.elementsTransferred = [&progress](int32_t done, int32_t total) { progress.transferring(done, total); };
    renderer.layoutProgress = [&progress](int64_t done, int64_t total) { progress.layingOut(done, total); };
  }
  TStandardResult result = renderer.transferHtmlToDOM();
  if (result >= rErr) {
    TResultRec rec;
    rec.code = result;
    addEngineError(renderer.errors, rErr, "Error transferHtmlToDOM()\r" + getResultMessage(rec));
  } else {
    progress.done(TRenderProgress::rpTransferred);
    renderer.computeLayout();
    progress.done(TRenderProgress::rpLaidOut);
    renderer.placeElements();
    progress.done(TRenderProgress::rpPlaced);
    renderer.paginate();
    progress.done(TRenderProgress::rpPaginated);
    const int32_t ownPages = std::max(pageSource->pageCount, 1);
    if (pageDone || reportProgress) {
      const int32_t pages = firstPage + ownPages;
      // The page count is copied: drawing runs after this block has ended.
      renderer.pageDrawn = [&pageDone, &progress, firstPage, pages, ownPages](int32_t index) {
        if (pageDone) pageDone(firstPage + index, pages);
        progress.pageDrawn(index, ownPages);
      };
    }
    renderer.drawPages();
  }
  if (renderer.errors) errorText += renderer.errors->text();
  return result;
}

}  // namespace

void renderHtmlToPdf(TRenderOrder &order, TStandardResult &result) {
  result = rErr;
  order.errorText.clear();
  TPdfDocument document;
  document.setCreationDate(creationDateNow());
  // Each page goes into the PDF once drawn, so that a long document never
  // holds the drawings of all its pages beside its draw tree.
  result = renderIntoDocument(document, order.html, order.landscape, order.marginTop, order.marginRight,
                              order.marginBottom, order.marginLeft, order.errorText, nullptr,
                              [&document](int32_t index, int32_t) { document.writePagesBefore(index + 1); },
                              order.reportProgress);
  if (result >= rErr) return;
  if (!order.pdfStream) order.pdfStream = std::make_unique<std::string>();
  if (!document.saveToString(*order.pdfStream)) {
    order.errorText += "Error saving the PDF document\n";
    result = rErr;
  }
}

bool saveRenderedPdf(const TRenderOrder &order, const std::string &fileName) {
  if (fileName.empty() || !order.pdfStream) return false;
  return saveBufferToFile(fileName, order.pdfStream->data(), static_cast<int64_t>(order.pdfStream->size())) == rOk;
}

// ---- The outside route ----

int32_t marginTextToInt(const std::string &text) {
  char *end = nullptr;
  // Read as the own engine reads it (marginToInt): a blank around the number
  // leaves it a number, so both routes print the same margins.
  const std::string t = trimStr(text);
  long value = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || !end || *end != '\0' || value < -100000 || value > 100000) return 0;
  return static_cast<int32_t>(value);
}

namespace {

// The header and footer texts with their fields filled, as the outside
// command fills them: [page] and [frompage]/[topage] count the pages of the
// whole document, [title] and [doctitle] are the page's HTML title, [date]
// and [isodate] today, [time] the time; other fields are left out.
std::string fillFurnitureText(const std::string &pattern, int32_t page, int32_t pages, const std::string &title,
                              TDateTime printedAt) {
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const size_t open = pattern.find('[', i);
    const size_t close = open == std::string::npos ? std::string::npos : pattern.find(']', open);
    if (close == std::string::npos) {
      out.append(pattern, i, std::string::npos);
      break;
    }
    out.append(pattern, i, open - i);
    const std::string field = pattern.substr(open + 1, close - open - 1);
    if (field == "page" || field == "sitepage") out += std::to_string(page);
    else if (field == "topage" || field == "sitepages") out += std::to_string(pages);
    else if (field == "frompage") out += "1";
    else if (field == "title" || field == "doctitle") out += title;
    else if (field == "date") out += formatPackedDate(dateTimeToPacked(printedAt));
    else if (field == "isodate") out += packedDateToIsoStr(dateTimeToPacked(printedAt));
    else if (field == "time") {
      int hour = 0, minute = 0, second = 0, msec = 0;
      decodeTime(printedAt, hour, minute, second, msec);
      out += twoDigits(hour) + ":" + twoDigits(minute);
    }
    i = close + 1;
  }
  return out;
}

// In the outside command's place the own engine also draws the job's header
// (left and right, 10 pt) above the top margin and its footer below the
// bottom margin, each the spacing (millimetres) away from the text.
class TPageFurniture {
 public:
  // The clock is read once: every page of the document, and the date and
  // time on one page, tell the same moment, also one just before midnight.
  TPageFurniture(TPdfDocument &document, const THtmlToPdfJob &job)
      : document_(document), job_(job), printedAt_(sysNow()) {}

  // The furniture of one page of pages.
  void draw(int32_t page, int32_t pages, const std::string &title) {
    if (!ready()) return;
    constexpr double mm = 72.0 / 25.4;
    const double width = document_.pageWidth(page), height = document_.pageHeight(page);
    auto spacing = [](const std::string &text) {
      const int32_t value = marginTextToInt(text);
      return value > 0 ? value : 0;
    };
    const double top = marginTextToInt(job_.marginTop) * mm, bottom = marginTextToInt(job_.marginBottom) * mm;
    const double left = marginTextToInt(job_.marginLeft) * mm, right = marginTextToInt(job_.marginRight) * mm;
    // Baselines: the header's descent ends the spacing above the text, the
    // footer's ascent starts the spacing below it; both stay on the page.
    const double headerY = std::max(ascender_, top - spacing(job_.headerSpacing) * mm - descender_);
    const double footerY =
        std::min(height - descender_, height - bottom + spacing(job_.footerSpacing) * mm + ascender_);
    auto write = [&](const std::string &pattern, double y, bool alignRight) {
      const std::string text = fillFurnitureText(pattern, page + 1, pages, title, printedAt_);
      if (text.empty()) return;
      double x = left;
      if (alignRight) x = width - right - face_->textWidth(text, size) * 72.0 / sourceDpi_;
      document_.writeText(page, std::max(0.0, x), y, text, font_, size, 0, false);
    };
    write(job_.headerLeft, headerY, false);
    write(job_.headerRight, headerY, true);
    write(job_.footerRight, footerY, true);
  }

 private:
  static constexpr double size = 10;
  // The font, looked up when the first page needs it.
  bool ready() {
    if (!looked_) {
      looked_ = true;
      face_ = trueTypeFontSource().findFont("Arial", false, false);
      if (!face_ || face_->fileName().empty()) return false;
      font_ = document_.addFont(face_->fileName());
      if (font_ < 0) return false;
      sourceDpi_ = trueTypeFontSource().dpi() > 0 ? trueTypeFontSource().dpi() : 72;
      ascender_ = face_->textHeight("", size, descender_);
    }
    return face_ && font_ >= 0;
  }

  TPdfDocument &document_;
  const THtmlToPdfJob &job_;
  const TDateTime printedAt_;
  bool looked_ = false;
  const TTrueTypeFace *face_ = nullptr;
  int32_t font_ = -1;
  int sourceDpi_ = 72;
  double ascender_ = 0, descender_ = 0;
};

// CSS numbers always have "." as decimal separator, whatever the process
// locale says (a German desktop's would make "15,px" of them).
std::string formatScaled(double value) {
  // "0.##": at most two decimals, no trailing zeros.
  double rounded = std::round(value * 100.0) / 100.0;
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0";
  std::string s(text, end);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

bool readNumber(const std::string &text, double &value) {
  if (text.empty()) return false;
  const char *first = text.data(), *last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  return ec == std::errc() && end == last && std::isfinite(value);
}

bool convertWithOwnEngine(const std::vector<std::string> &texts, THtmlToPdfJob &job) {
  TPdfDocument document;
  document.setCreationDate(creationDateNow());
  TPageFurniture furniture(document, job);
  // The furniture counts the pages of the whole document. With one text
  // that count is known once the text is paginated: each page then gets its
  // furniture and goes into the PDF as soon as it is drawn. Several texts
  // are drawn first and furnished at the end.
  const auto nonEmpty = std::count_if(texts.begin(), texts.end(), [](const std::string &t) { return !t.empty(); });
  const bool pageByPage = nonEmpty == 1;
  bool rendered = false;
  std::vector<std::string> pageTitles;  // the title of each page's text
  for (const std::string &text : texts) {
    if (text.empty()) continue;
    std::string errorText, title;
    TPageDone pageDone;
    if (pageByPage)
      pageDone = [&](int32_t index, int32_t pages) {
        furniture.draw(index, pages, title);
        document.writePagesBefore(index + 1);
      };
    TStandardResult result =
        renderIntoDocument(document, text, job.landscape, marginTextToInt(job.marginTop),
                           marginTextToInt(job.marginRight), marginTextToInt(job.marginBottom),
                           marginTextToInt(job.marginLeft), errorText, &title, pageDone,
                           job.reportProgress && pageByPage);
    if (result >= rErr) {
      TStatusMsgList::addStatus(globalStatusList, 3, result, "convertHtmlTextsToPdf()", errorText, job.pdfFile);
      return false;
    }
    pageTitles.resize(static_cast<size_t>(document.pageCount()), title);
    rendered = true;
  }
  if (!rendered) return false;
  if (!pageByPage)
    for (int32_t page = 0; page < document.pageCount(); ++page)
      furniture.draw(page, document.pageCount(), pageTitles[static_cast<size_t>(page)]);
  std::string bytes;
  if (!document.saveToString(bytes)) return false;
  return saveBufferToFile(job.pdfFile, bytes.data(), static_cast<int64_t>(bytes.size())) == rOk;
}

}  // namespace

int32_t scaleCssFontSizes(std::string &text, double factor) {
  if (factor == 0 || factor == 1) return 0;
  static const std::string word = "font-size";
  int32_t found = 0;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(word, start);
    if (pos == std::string::npos) break;
    size_t i = pos + word.size();
    auto isSpace = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] != ':') {
      start = i;  // as in font-size-adjust: search on from this character
      continue;
    }
    ++found;
    ++i;
    size_t first = std::string::npos, last = std::string::npos;
    bool letter = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (isSpace(c)) continue;
      if (!letter && (c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
        if (first == std::string::npos) first = i;
        last = i;
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        letter = true;
      } else {
        break;
      }
    }
    double value = 0;
    if (first != std::string::npos && readNumber(text.substr(first, last - first + 1), value))
      text.replace(first, last - first + 1, formatScaled(value * factor));
    start = pos + 10;
  }
  return found;
}

bool isHtmlToPdfLibraryLoaded() { return isHtmlToPdfToolInstalled(); }

void releaseHtmlToPdfLibrary() {}

bool convertHtmlTextToPdf(const std::string &htmlText, THtmlToPdfJob *job) {
  if (!job) return false;
  std::vector<std::string> texts{htmlText};
  return convertHtmlTextsToPdf(&texts, job);
}

bool convertHtmlTextsToPdf(const std::vector<std::string> *texts, THtmlToPdfJob *job) {
  if (!texts || !job) return false;
  bool anyText = false;
  for (const std::string &t : *texts) anyText = anyText || !t.empty();
  if (!anyText) return false;

  auto ensurePdfName = [&] {
    if (!job->pdfFile.empty()) return true;
    job->pdfFile = newInstanceTempFileName(".pdf");
    if (job->pdfFile.empty()) return false;
    job->pdfIsTemporary = true;
    addFileToDeleteLater(job->pdfFile);
    return true;
  };

  if (!job->useTool || !isHtmlToPdfToolInstalled()) {
    if (!ensurePdfName() || !isValidFilePath(job->pdfFile)) return false;
    const bool ok = convertWithOwnEngine(*texts, *job);
    TStatusMsgList::addStatus(globalStatusList, ok ? 0 : 3, ok ? rOk : rErr, "convertHtmlTextsToPdf()", "",
                              job->pdfFile);
    if (ok && job->pdfIsTemporary) getFileSizeAndTime(job->pdfFile, job->pdfStamp);
    return ok;
  }

  double factor = job->zoomFactor;
  if (factor == 0) {
    uiHooks().showMessage(TMsgKind::Error, "", "gZoomer.SysOrigFactor not set");
    factor = 1.0;
  }
  std::vector<std::string> files;
  bool failed = false;
  for (const std::string &original : *texts) {
    if (original.empty()) continue;
    const std::string name = newInstanceTempFileName(".htm");
    if (name.empty()) {
      failed = true;
      break;
    }
    std::string text = original;
    scaleCssFontSizes(text, factor);
    if (saveStringToFile(name, text) == rOk) {
      files.push_back(name);
    } else {
      deleteFileOrLater(name);
      failed = true;
      break;
    }
  }
  if (files.empty()) failed = true;
  bool ok = false;
  if (!failed && ensurePdfName()) ok = convertHtmlFileToPdf(&files, job);
  for (const std::string &name : files) deleteFileOrLater(name);
  if (ok && job->pdfIsTemporary) getFileSizeAndTime(job->pdfFile, job->pdfStamp);
  return ok;
}

bool convertHtmlFileToPdf(const std::vector<std::string> *fileNames, THtmlToPdfJob *job) {
  if (!fileNames || !job || !isValidFilePath(job->pdfFile) || job->pdfFile[0] != '/') return false;
  bool ok = false;
  if (isHtmlToPdfToolInstalled()) {
    THtmlToPdfToolSettings settings;
    settings.outFile = job->pdfFile;
    settings.landscape = job->landscape;
    settings.marginLeft = job->marginLeft;
    settings.marginRight = job->marginRight;
    settings.marginTop = job->marginTop;
    settings.marginBottom = job->marginBottom;
    settings.headerLeft = job->headerLeft;
    settings.headerRight = job->headerRight;
    settings.headerSpacing = job->headerSpacing;
    settings.footerRight = job->footerRight;
    settings.footerSpacing = job->footerSpacing;
    settings.pump = [] { uiHooks().processMessages(); };
    std::vector<std::string> pages;
    for (const std::string &name : *fileNames) {
      if (name.empty() || !std::filesystem::is_regular_file(name)) continue;
      pages.push_back(name);
      // Pictures beside the HTML file may be read; nothing else of the disk.
      const std::string folder = std::filesystem::path(name).parent_path().string();
      bool known = false;
      for (const std::string &f : settings.allowedFolders) known = known || f == folder;
      if (!known && !folder.empty()) settings.allowedFolders.push_back(folder);
    }
    if (!pages.empty()) ok = runHtmlToPdfTool(pages, settings);
  }
  TStatusMsgList::addStatus(globalStatusList, ok ? 0 : 3, ok ? rOk : rErr, "convertHtmlFileToPdf()", "",
                            job->pdfFile);
  return ok;
}
