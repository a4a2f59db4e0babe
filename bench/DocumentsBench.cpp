// Documents made the way the program makes them, against wkhtmltopdf on the
// same filled HTML in the same run:
//  - the handover-protocol batch for 1,000 listed persons holding three keys
//    each, with a logo in the template (fill, render, write one PDF each);
//    wkhtmltopdf converts one person's filled HTML 50 times for the
//    per-document ratio (aim: the own batch 10x faster per document);
//  - a 20,000-row, 5-column list with cell borders and a header row through
//    printDatasetList, against wkhtmltopdf and the bare engine on the same
//    HTML (aims: 5x faster than wkhtmltopdf and less memory; the table
//    filling within 25 % of the bare engine; the same words in pdftotext);
//    the wkhtmltopdf case prints both own cases' ratios to it.
// Each measured run is a child process of its own, so that its peak memory
// (the converter's included) is its own.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/EncodingUnit.h"
#include "base/ItemListUnit.h"
#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/HtmlToPdfOutput.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/PrintSelectHandoverProtocolUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "platform/HtmlToPdfTool.h"

namespace {

namespace fs = std::filesystem;

const fs::path &benchFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("vaultra-documents-bench-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
  }
} cleanup;

// Seconds and peak memory of a piece of work run in a child process (the
// peak of the child and of the programs it started).
struct Measured {
  double seconds = 0;
  double peakMB = 0;
  double baseMB = 0;  // resident at the start of the child (the store it inherits)
  bool ok = false;
};

// The resident memory of this process now, in MB.
double residentMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

Measured inChild(const std::function<bool()> &work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const double base = residentMB();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const double peak = std::max(self.ru_maxrss, children.ru_maxrss) / 1024.0;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%d %.6f %.1f %.1f", ok ? 1 : 0, seconds, peak, base);
    if (write(pipeFds[1], line, size_t(n)) != n) _exit(2);
    _exit(0);
  }
  close(pipeFds[1]);
  char buffer[128] = {};
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Measured m;
  int ok = 0;
  if (n > 0 && std::sscanf(buffer, "%d %lf %lf %lf", &ok, &m.seconds, &m.peakMB, &m.baseMB) == 4) m.ok = ok == 1;
  return m;
}

std::string pdfWords(const std::string &pdf) {
  std::string out;
  FILE *p = popen(("pdftotext '" + pdf + "' - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  std::istringstream in(out);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  std::string joined;
  for (const std::string &w : words) joined += w + "\n";
  return joined;
}

// ---- The data folder ----

class TAnswerYes : public TConsoleUiHooks {
 public:
  void showMessage(TMsgKind, const std::string &, const std::string &) override {}
  int askQuestion(TMsgKind, const std::string &, const std::string &, const std::vector<int> &buttons,
                  int defaultResult) override {
    return buttons.empty() ? defaultResult : buttons.front();
  }
};

class TBenchShell : public TDocumentsShell {
 public:
  std::vector<int64_t> persons;
  std::string folder;
  TItemList *listedPersons() override {
    auto *list = new TItemList();
    for (int64_t p : persons) list->add(p);
    return list;
  }
  bool selectFolder(const std::string &, std::string &out) override {
    out = folder;
    return true;
  }
  void exploreFolder(const std::string &) override {}
  bool checkNotSandbox() override { return true; }
};

TAnswerYes answerYes;
TBenchShell benchShell;
std::unique_ptr<TMiniDB> store;
std::vector<int64_t> listKeys;

// Once: a data folder with 1,000 persons holding three keys each and
// 20,000 more keys for the list.
void prepareStore() {
  if (store) return;
  setUiHooks(&answerYes);
  setDocumentsShell(&benchShell);
  userAuth->setAll(rightYes);
  const fs::path program = benchFolder() / "program";
  fs::create_directories(program);
  fs::copy(fs::path(VAULTRA_RESOURCES) / "System", program / "System", fs::copy_options::recursive);
  getPgmSet().systemFolder = program.string() + "/";
  const std::string data = (benchFolder() / "data").string() + "/";
  fs::create_directories(data);
  getPgmSet().dataFolder = data;
  getInstanceTempFolder(true);
  store = std::make_unique<TMiniDB>();
  store->openDatabase(data, "Data", "Vaultra");
  DB = store.get();
  TFields::loadFromCsv(fieldDefinitions, true);
  int32_t token = 0;
  DB->lockDatabaseFile(nullptr, token);
  DB->beginUpdate();
  DB->reserveCapacity(25000);
  for (int p = 0; p < 1000; ++p) {
    const int64_t person = DB->newRecord(5);
    DB->setValue(person, "n", "Person " + std::to_string(p));
    DB->setValue(person, "Nr", std::to_string(1000 + p));
    DB->setValue(person, "Abt", "Abteilung " + std::to_string(p % 17));
    benchShell.persons.push_back(person);
    for (int k = 0; k < 3; ++k) {
      const int64_t key = DB->newRecord(4);
      DB->setValue(key, "n", "Schl\xC3\xBCssel " + std::to_string(p) + "-" + std::to_string(k));
      DB->setValue(key, "k603", "S" + std::to_string(p % 40));
      DB->setValue(key, "own", "A4" + std::to_string(person) + "=1|2026-05-0" + std::to_string(1 + k) +
                                   "|2026-12-31||0815|K" + std::to_string(k));
      DB->link(person, key, 5, 4);
    }
  }
  for (int i = 0; i < 20000; ++i) {
    const int64_t key = DB->newRecord(4);
    DB->setValue(key, "n", "K-" + std::to_string(10000 + i));
    DB->setValue(key, "n2", "Gruppe " + std::to_string(i % 37));
    DB->setValue(key, "k603", "Geb\xC3\xA4ude " + std::to_string(i % 9) + " / Raum " + std::to_string(i % 250));
    DB->setValue(key, "cnt", std::to_string(i % 5 + 1));
    DB->setValue(key, "area", "Bereich " + std::to_string(i % 11));
    listKeys.push_back(key);
  }
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
}

std::string logoPath() {
  const std::string file = (benchFolder() / "logo.png").string();
  if (!fs::exists(file)) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1500, 1500);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
  }
  return file;
}

// The protocol template with a logo.
std::string protocolTemplate() {
  std::string html = defaultHtmlTemplate(ttHandoverOverview);
  const size_t body = html.find("<body>");
  html.insert(body + 6, "\r\n<p><!image file=\"" + logoPath() + "\" width=\"120\" /></p>");
  return html;
}

void protocolOrder(TPrintOrder &order) {
  order.dsKind = 4;
  order.transType = ttHandoverOverview;
  order.listHeldItems = true;
  order.fileType = ftPdf;
  order.what = whatProtocolBatch;
  order.templ.html = protocolTemplate();
}

// ---- Protocol batch ----

void BM_ProtocolBatch(benchmark::State &state) {
  prepareStore();
  const int persons = static_cast<int>(state.range(0));
  const std::string folder = (benchFolder() / ("batch" + std::to_string(persons))).string();
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    benchShell.folder = folder;
    const std::vector<int64_t> all = benchShell.persons;
    benchShell.persons.assign(all.begin(), all.begin() + persons);
    const Measured m = inChild([] {
      TPrintOrder order;
      protocolOrder(order);
      handoverProtocolSelWin()->printBatch(&order);
      return true;
    });
    benchShell.persons = all;
    int files = 0;
    for (auto &entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".pdf";
    state.SetIterationTime(m.seconds);
    state.counters["documents"] = files;
    state.counters["msPerDocument"] = files ? m.seconds * 1000 / files : 0;
    state.counters["peakMB"] = m.peakMB;
    state.counters["inheritedMB"] = m.baseMB;
  }
}
BENCHMARK(BM_ProtocolBatch)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One person's filled protocol as wkhtmltopdf gets it (its own route does
// not read local pictures, so the logo is given beside the page).
void BM_ProtocolWkhtmltopdf(benchmark::State &state) {
  if (!isHtmlToPdfToolInstalled()) {
    state.SkipWithError("wkhtmltopdf is not installed");
    return;
  }
  prepareStore();
  const int documents = static_cast<int>(state.range(0));
  TPrintOrder order;
  protocolOrder(order);
  TValuesSampler *sampler = order.getValuesSampler();
  sampler->itemsByClass[5] = benchShell.persons[0];
  int32_t x = 0, v = 0;
  std::string bad;
  const std::string filled = fillHtmlTemplate(order.templ.html, sampler, x, v, bad);
  const std::string page = (benchFolder() / "protocol.htm").string();
  std::ofstream(page, std::ios::binary) << filled;
  for (auto _ : state) {
    const Measured m = inChild([&] {
      THtmlToPdfToolSettings settings;
      settings.marginLeft = "22", settings.marginRight = "15", settings.marginTop = "16", settings.marginBottom = "16";
      settings.allowedFolders = {benchFolder().string()};
      for (int i = 0; i < documents; ++i) {
        settings.outFile = (benchFolder() / ("wk" + std::to_string(i) + ".pdf")).string();
        if (!runHtmlToPdfTool({page}, settings)) return false;
      }
      return true;
    });
    if (!m.ok) state.SkipWithError("wkhtmltopdf failed");
    state.SetIterationTime(m.seconds);
    state.counters["documents"] = documents;
    state.counters["msPerDocument"] = m.seconds * 1000 / documents;
    state.counters["peakMB"] = m.peakMB;
    state.counters["inheritedMB"] = m.baseMB;
  }
}
BENCHMARK(BM_ProtocolWkhtmltopdf)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- The 20,000-row list ----

TTableCols &listColumns() {
  static TTableCols columns;
  if (columns.count() == 0)
    for (const char *path : {"key.name", "key.name2", "key.lockid", "key.instock", "key.area"})
      addField(&columns, path, "", true);
  return columns;
}

std::string listHtml() {
  static std::string html;
  if (html.empty()) {
    TDsInfoList list;
    TItemList ids;
    for (int64_t id : listKeys) ids.add(id);
    list.addFromItemList(&ids);
    std::unique_ptr<TTable> table(createRecordTable(&list, &listColumns()));
    TPrintOrder order;
    order.templ.html = defaultHtmlTemplate(ttList);
    setSamplerData(&order, table.get(), false);
    int32_t x = 0, v = 0;
    std::string bad;
    html = fillHtmlTemplate(order.templ.html, order.sampler(), x, v, bad);
    releaseSamplerData(&order);
  }
  return html;
}

// The own cases' figures, for the ratios the wkhtmltopdf case prints (the
// cases run in the order they are registered).
Measured ownList, bareList;

void BM_ListThroughPrintDatasetList(benchmark::State &state) {
  prepareStore();
  const std::string out = (benchFolder() / "list-own.pdf").string();
  for (auto _ : state) {
    fs::remove(out);
    const Measured m = inChild([&] {
      TDsInfoList list;
      TItemList ids;
      for (int64_t id : listKeys) ids.add(id);
      list.addFromItemList(&ids);
      TPrintOrder order;
      order.transType = ttList;
      order.fileType = ftPdf;
      order.pdfFile = out;
      order.templ.html = defaultHtmlTemplate(ttList);
      return printDatasetList(&list, &listColumns(), &order, false);
    });
    ownList = m;
    if (!m.ok) state.SkipWithError("the list was not printed");
    state.SetIterationTime(m.seconds);
    state.counters["peakMB"] = m.peakMB;
    state.counters["inheritedMB"] = m.baseMB;
  }
}
BENCHMARK(BM_ListThroughPrintDatasetList)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ListBareEngine(benchmark::State &state) {
  prepareStore();
  const std::string html = listHtml();
  for (auto _ : state) {
    const Measured m = inChild([&] {
      TRenderOrder order;
      order.html = html;
      order.marginLeft = 22, order.marginRight = 15, order.marginTop = 16, order.marginBottom = 16;
      TStandardResult result = rErr;
      renderHtmlToPdf(order, result);
      return result == rOk && saveRenderedPdf(order, (benchFolder() / "list-bare.pdf").string());
    });
    bareList = m;
    state.SetIterationTime(m.seconds);
    state.counters["peakMB"] = m.peakMB;
    state.counters["inheritedMB"] = m.baseMB;
  }
}
BENCHMARK(BM_ListBareEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ListWkhtmltopdf(benchmark::State &state) {
  if (!isHtmlToPdfToolInstalled()) {
    state.SkipWithError("wkhtmltopdf is not installed");
    return;
  }
  prepareStore();
  const std::string page = (benchFolder() / "list.htm").string();
  std::ofstream(page, std::ios::binary) << listHtml();
  const std::string out = (benchFolder() / "list-wk.pdf").string();
  for (auto _ : state) {
    const Measured m = inChild([&] {
      THtmlToPdfToolSettings settings;
      settings.outFile = out;
      settings.marginLeft = "22", settings.marginRight = "15", settings.marginTop = "16", settings.marginBottom = "16";
      // No page furniture: the words are compared with the bare engine's.
      settings.headerLeft = settings.headerRight = settings.footerRight = "";
      settings.timeoutMs = 600000;
      return runHtmlToPdfTool({page}, settings);
    });
    if (!m.ok) state.SkipWithError("wkhtmltopdf failed");
    state.SetIterationTime(m.seconds);
    state.counters["peakMB"] = m.peakMB;
    state.counters["inheritedMB"] = m.baseMB;
    // Ours against wkhtmltopdf (aims: time at most 0.2, peak below 1).
    if (m.ok && m.seconds > 0 && m.peakMB > 0) {
      if (ownList.ok) {
        state.counters["listTimeRatio"] = ownList.seconds / m.seconds;
        state.counters["listPeakRatio"] = ownList.peakMB / m.peakMB;
      }
      if (bareList.ok) {
        state.counters["bareTimeRatio"] = bareList.seconds / m.seconds;
        state.counters["barePeakRatio"] = bareList.peakMB / m.peakMB;
      }
    }
  }
  // Both must show the same words.
  const std::string own = pdfWords((benchFolder() / "list-bare.pdf").string());
  state.counters["sameWordsAsBareEngine"] = !own.empty() && own == pdfWords(out) ? 1 : 0;
}
BENCHMARK(BM_ListWkhtmltopdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
