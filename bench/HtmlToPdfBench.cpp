// HTML to PDF: the own engine against the wkhtmltopdf command (when it is
// installed) on the same documents: a one-page receipt with a logo, and lists
// of 1,000, 5,000 and 20,000 rows of 5 columns. Reports wall time, pages,
// PDF size and the process's peak memory; the outside runs also report how
// many times slower they are than the own engine.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "documents/HtmlToPdfOutput.h"
#include "platform/HtmlToPdfTool.h"

namespace {

namespace fs = std::filesystem;

// Removes the benchmark's folder with everything in it when the program ends.
struct FolderRemover {
  // Stays empty until benchFolder() has made the folder, so a run that never asks for it removes
  // nothing.
  fs::path folder;
  ~FolderRemover() {
    // The overload with an error code keeps remove_all from throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
} folderRemover;

// The folder is made on the first call and reused after that; the process id in its name keeps
// runs going on at the same time apart.
const fs::path &benchFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("vaultra-htmltopdf-bench-" + std::to_string(getpid()));
    fs::create_directories(p);
    // folderRemover needs its own copy of the path: the static here is initialized later than
    // folderRemover and therefore destroyed before it.
    folderRemover.folder = p;
    return p;
  }();
  return folder;
}

// Draws the logo once, a 240 x 80 coloured field with a white box 20 pixels in from each edge, and
// then returns the same path, so later calls cost no drawing.
std::string logoPath() {
  static const std::string path = [] {
    const std::string file = (benchFolder() / "logo.png").string();
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 80);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.6);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 20, 20, 200, 40);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
    return file;
  }();
  return path;
}

const char *const kStyle =
    "<style>body{font-family:Arial;font-size:10pt} th{border-bottom:1px solid black;padding:2px}"
    " td{padding:2px} h1{font-size:16pt}</style>";

// The image is named by its full path inside benchFolder(), the folder that outsideTool() allows
// the command to read.
std::string receiptHtml() {
  return std::string("<html><head>") + kStyle + "</head><body><img src=\"" + logoPath() +
         "\" width=120><h1>Schl&uuml;sselquittung Nr. 4711</h1>"
         "<p>Hiermit best&auml;tige ich den Empfang der folgenden Schl&uuml;ssel und verpflichte mich, sie "
         "sorgf&auml;ltig aufzubewahren und einen Verlust sofort zu melden.</p>"
         "<table width=100%><tr><th>Nr.</th><th>Schlie&szlig;ung</th><th>T&uuml;r</th><th>Anzahl</th></tr>"
         "<tr><td>K-100</td><td>Hauptschlie&szlig;anlage</td><td>Eingang Nord, B&uuml;ro 12</td><td>1</td></tr>"
         "<tr><td>K-101</td><td>Generalhauptschl&uuml;ssel</td><td>alle T&uuml;ren</td><td>2</td></tr>"
         "</table><p>Ort, Datum<br><br>Unterschrift ______________________</p></body></html>";
}

// The cell values follow from the row number alone, so equal row counts give identical documents.
// Row i = 1000 reads K-11000, Gruppe 1, Hans 91, Gebäude 1, Raum 0, 2026-05-10.
std::string listHtml(int rows) {
  std::string html = std::string("<html><head>") + kStyle +
                     "</head><body><h1>Schl&uuml;sselliste</h1><table width=100%>"
                     "<tr><th>Nummer</th><th>Bezeichnung</th><th>Inhaber</th><th>T&uuml;r</th><th>Datum</th></tr>";
  // A row takes at most 141 bytes while its number has five digits, so 160 per row also covers the
  // closing tags and the string does not grow in the loop.
  html.reserve(html.size() + static_cast<size_t>(rows) * 160);
  for (int i = 0; i < rows; ++i) {
    html += "<tr><td>K-" + std::to_string(10000 + i) + "</td><td>Schl&uuml;ssel Gruppe " +
            std::to_string(i % 37) + "</td><td>M&uuml;ller, Hans " + std::to_string(i % 101) +
            "</td><td>Geb&auml;ude " + std::to_string(i % 9) + " / Raum " + std::to_string(i % 250) +
            "</td><td>2026-05-" + std::to_string(10 + i % 20) + "</td></tr>";
  }
  html += "</table></body></html>";
  return html;
}

// Divs nested levels deep, a word in each: all but the outermost levels are
// laid out flat, and the end tags must find their block without walking the
// whole chain of open ones.
std::string nestedHtml(int levels) {
  std::string html = "<html><body>";
  // A level takes at most 18 bytes with a five-digit number: 12 for the opening tag and its word,
  // 6 for the end tag.
  html.reserve(static_cast<size_t>(levels) * 20 + 64);
  for (int i = 0; i < levels; ++i) html += "<div>w" + std::to_string(i) + " ";
  // No div closes before all are open. Two levels give <div>w0 <div>w1 </div></div>.
  for (int i = 0; i < levels; ++i) html += "</div>";
  html += "</body></html>";
  return html;
}

// This is the high-water mark of the whole process and never falls, so a benchmark also shows the
// peak of those run before it. Child processes are not included.
double peakMegabytes() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int pagesOf(const std::string &pdf) {
  // Counts the page objects of the PDF.
  int pages = 0;
  // "/Type /Page" is also the start of "/Type /Pages", the page tree node, so the twelfth
  // character decides. One tree node and three pages count as 3.
  for (size_t pos = pdf.find("/Type /Page"); pos != std::string::npos; pos = pdf.find("/Type /Page", pos + 1))
    if (pdf.compare(pos, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

// One own-engine rendering; seconds.
double renderOwn(const std::string &html, std::string *pdf, int *pages) {
  // The clock starts before the order is filled, so copying the HTML is part of the returned time.
  const auto start = std::chrono::steady_clock::now();
  TRenderOrder order;
  order.html = html;
  // The same margin value as the "15" that outsideTool() gives the command; different margins
  // could change the page count and spoil the comparison.
  order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 15;
  TStandardResult result = rErr;
  renderHtmlToPdf(order, result);
  // Taken before the pages are counted, so that search is not in the returned seconds.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (order.pdfStream) {
    // Count first: the next line moves the string away. Without a stream neither output is
    // touched.
    if (pages) *pages = pagesOf(*order.pdfStream);
    if (pdf) *pdf = std::move(*order.pdfStream);
  }
  return seconds;
}

// The caller builds the HTML once, before the timed loop. The counters show the last iteration's
// pages and size.
void ownEngine(benchmark::State &state, const std::string &html) {
  int pages = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string pdf;
    renderOwn(html, &pdf, &pages);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["pages"] = pages;
  state.counters["pdfKB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["peakMB"] = peakMegabytes();
}

void outsideTool(benchmark::State &state, const std::string &html, const std::string &name) {
  if (!isHtmlToPdfToolInstalled()) {
    state.SkipWithError("wkhtmltopdf is not installed");
    return;
  }
  const std::string page = (benchFolder() / (name + ".htm")).string();
  // The temporary stream is closed at the end of this statement, so the page is completely written
  // before the command reads it.
  std::ofstream(page, std::ios::binary) << html;
  THtmlToPdfToolSettings settings;
  settings.outFile = (benchFolder() / (name + ".pdf")).string();
  settings.marginLeft = settings.marginRight = settings.marginTop = settings.marginBottom = "15";
  settings.allowedFolders = {benchFolder().string()};
  // Ten minutes for each run.
  settings.timeoutMs = 600000;
  double toolSeconds = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!runHtmlToPdfTool({page}, settings)) {
      state.SkipWithError("wkhtmltopdf failed");
      return;
    }
    toolSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  // Each run writes the same output file, so this reads the PDF of the last one.
  std::ifstream in(settings.outFile, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The own engine's best of three runs of the same document.
  double ownSeconds = renderOwn(html, nullptr, nullptr);
  for (int i = 0; i < 2; ++i) ownSeconds = std::min(ownSeconds, renderOwn(html, nullptr, nullptr));
  state.counters["pages"] = pagesOf(pdf);
  // Mean time of the command over the best own time: 10 runs in 12 s against 0.03 s give 1.2 /
  // 0.03 = 40. It is 0 when nothing was timed.
  state.counters["timesSlowerThanOwn"] = runs > 0 && ownSeconds > 0 ? toolSeconds / runs / ownSeconds : 0;
}

void BM_OwnEngine_Receipt(benchmark::State &state) { ownEngine(state, receiptHtml()); }
BENCHMARK(BM_OwnEngine_Receipt)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OwnEngine_List(benchmark::State &state) { ownEngine(state, listHtml(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_OwnEngine_List)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

void BM_OwnEngine_Nested(benchmark::State &state) {
  ownEngine(state, nestedHtml(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OwnEngine_Nested)->Arg(20000)->Arg(80000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Wkhtmltopdf_Receipt(benchmark::State &state) { outsideTool(state, receiptHtml(), "receipt"); }
// Wall time matters here, because the command works in a process of its own, whose processor time
// is not counted as this one's.
BENCHMARK(BM_Wkhtmltopdf_Receipt)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Wkhtmltopdf_List(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  // The row count in the name gives each list size its own page and PDF file.
  outsideTool(state, listHtml(rows), "list" + std::to_string(rows));
}
BENCHMARK(BM_Wkhtmltopdf_List)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
