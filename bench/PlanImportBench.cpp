// The locking-plan imports at the size of a real large plan and of a stress
// plan, each against its baseline in the same run:
//  - a sheet of 3,000 door rows by 500 key columns (about 25 openings per
//    door, one master key opening all), as xlsx written by our writer and as
//    CSV: reading it into the grid alone, the recognition (aim 1x of the
//    read), the import into an empty store and again with everything found
//    (aim 3x of read plus one plain save, with one whole-file save);
//  - 20,000 doors and 5,000 keys as a dialect-2 XML file and as a KWD file
//    (they list only the openings): parsing the decoded text (into the
//    node tree and into the compact document the import reads) and reading
//    the KWD lines alone, against both passes of each import; each import
//    also timed beside its floor in the same iteration, with the ratio
//    printed, once holding its new records and once on the plain path.
// The counter "saves" is the number of whole-file saves per run, "peakMB"
// the process's peak memory so far (run one benchmark at a time with
// --benchmark_filter to read it per step). The stress imports against their
// floors also count the page faults of each (floor_faults, import_faults):
// memory the heap has to take fresh from the system costs a fault per page,
// which the thread's processor time includes and which does not follow the
// machine's load. They also time one plain save of the store each import
// made (one_save_ms, and one_save_ratio against the floor): the result has
// to reach the disk whole at least once, so no import route can come under
// that ratio. read_save_ratio is the import against the floor and that save
// together. With the time-travel journal that save journals nothing new (the
// store already holds the records), while any save of the result under time
// travel has to journal every record the import made: journal_save_ms times
// a save that adds the import's records to the store as it was before the
// import, through the store's own calls for records made outside the edit
// buffer, with the journal on, so that the journal gets them as the import's
// save must; read_save_journal_ratio is the import against the floor and
// that save together.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/PlanRecognitionUnit.h"
#include "exchange/StringGridUnit.h"
#include "exchange/XmlUnit.h"
#include "platform/Spreadsheet.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDoors = 3000, kKeys = 500;
constexpr int kStressDoors = 20000, kStressKeys = 5000;

double peakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// About 25 of 500 keys open each door; key 0 opens all.
bool opens(int door, int key) { return key == 0 || (door * 7 + key * 13) % kKeys < 24; }

struct TPlanFolder {
  fs::path folder;
  fs::path templateFile;
  std::unique_ptr<TMiniDB> db;

  TPlanFolder() {
    folder = fs::temp_directory_path() / ("vaultra-bench-plan-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "db");
    getPgmSet().systemFolder = std::string(VAULTRA_RESOURCES) + "/";
    auto store = std::make_unique<TMiniDB>();
    store->openDatabase(dbFolder(), "Data", "Vaultra");
    int32_t token = 0;
    store->lockDatabaseFile(nullptr, token);
    store->beginUpdate();
    store->getSettingsRecordId(true);
    const int64_t user = store->newRecord(1);
    store->setValue(user, "n", "Bench");
    store->endUpdate();
    store->unlockDatabaseFile(token);
    store.reset();
    templateFile = folder / "Template.qda";
    fs::copy_file(folder / "db" / "Data.qda", templateFile);
    setJournalFolder(dbFolder());
    programDataFolder = dbFolder();
    userAuth->setAll(rightYes);
    currentUserId = user;
    loggedIn = true;
    reopen(true);
  }
  ~TPlanFolder() {
    actionJournal().files()->closeAll();
    setJournalFolder("");
    DB = nullptr;
    db.reset();
    fs::remove_all(folder);
  }
  std::string dbFolder() const { return (folder / "db").string() + "/"; }
  // journal: with the time-travel journal the program keeps beside its
  // store (attached at start-up, the month's copy made then).
  void reopen(bool empty, bool journal = false) {
    DB = nullptr;
    db.reset();
    actionJournal().files()->closeAll();
    if (empty) {
      fs::remove_all(folder / "db");
      fs::create_directories(folder / "db");
      fs::copy_file(templateFile, folder / "db" / "Data.qda");
    }
    db = std::make_unique<TMiniDB>();
    db->openDatabase(dbFolder(), "Data", "Vaultra");
    DB = db.get();
    actionJournal().files()->setAccessProtection(db->accessProtection);
    if (journal) {
      attachTimebackLog(DB, dbFolder() + "TimeTravel/");
      DB->saveMonthlySnapshotIfMissing();
    }
  }

  std::string planFile(bool csv) {
    const std::string file = (folder / (csv ? "plan.csv" : "plan.xlsx")).string();
    if (fs::exists(file)) return file;
    auto cell = [](int row, int col) -> std::string {
      if (row == 0) return col == 5 ? "Gruppenschlüssel" : col > 5 ? "GS " + std::to_string(col - 6) : "";
      if (row == 1) {
        static const char *const headings[] = {"Pos", "Tür", "Raum", "Schließung", "Zylinder-Anzahl"};
        return col < 5 ? headings[col] : "";
      }
      const int door = row - 2;
      switch (col) {
        case 0: return std::to_string(door + 1);
        case 1: return "T " + std::to_string(door);
        case 2: return "Raum " + std::to_string(door % 97);
        case 3: return std::to_string(1000 + door);
        case 4: return "1";
        case 5: return "";
        default: return opens(door, col - 6) ? "X" : "";
      }
    };
    if (csv) {
      std::string text;
      for (int row = 0; row < kDoors + 2; ++row) {
        for (int col = 0; col < kKeys + 6; ++col) text += (col ? ";" : "") + cell(row, col);
        text += "\r\n";
      }
      saveStringToFile(file, text);
    } else {
      TSpreadsheetWorkbook book;
      TSpreadsheetSheet *sheet = book.addSheet("Table1");
      for (int row = 0; row < kDoors + 2; ++row)
        for (int col = 0; col < kKeys + 6; ++col) {
          const std::string text = cell(row, col);
          if (!text.empty()) sheet->setCell(uint32_t(row), uint32_t(col), text);
        }
      book.writeFile(file, sfByExtension);
    }
    return file;
  }

  // 20,000 cylinders in 500 groups, 5,000 keys each of one group, a master
  // group holding every group: the KWD file lists only these relations.
  std::string kwdFile() {
    const std::string file = (folder / "stress.kwd").string();
    if (fs::exists(file)) return file;
    std::string text = "O;KWD;2015\r\nL;;;Stress\r\nA;M;Alle;;;M\r\n";
    for (int g = 0; g < 500; ++g) {
      text += "A;G" + std::to_string(g) + ";Gruppe;;;GS\r\n";
      text += "E;M;G" + std::to_string(g) + "\r\n";
      text += "E;G" + std::to_string(g) + ";G" + std::to_string(g) + "\r\n";
    }
    for (int d = 0; d < kStressDoors; ++d)
      text += "D;Z" + std::to_string(d) + ";;T;;" + std::to_string(d + 1) + ";L=30/30;;;;;;1;;;;;G" +
              std::to_string(d % 500) + "\r\n";
    for (int k = 0; k < kStressKeys; ++k)
      text += "K;S" + std::to_string(k) + ";;;" + std::to_string(k) + ";;;;;;;;1;;;;;" +
              (k == 0 ? std::string("M") : "G" + std::to_string(k % 500)) + "\r\n";
    saveStringToFile(file, text);
    return file;
  }

  // The same in dialect 2: cylinders, group keys, and one function per
  // key and group of cylinders (the function names the cylinder's key).
  std::string xmlFile() {
    const std::string file = (folder / "stress.xml").string();
    if (fs::exists(file)) return file;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier><Anlage><Schliessanlage>Stress"
                       "</Schliessanlage></Anlage><Zylinder>";
    for (int d = 0; d < kStressDoors; ++d)
      text += "<Schliessung><SchluesselNummer>G" + std::to_string(d % 500) +
              "</SchluesselNummer><Zylinderanzahl>1</Zylinderanzahl><aAussen>" + std::to_string(d) +
              "</aAussen><TuerNr>T" + std::to_string(d) + "</TuerNr></Schliessung>";
    text += "</Zylinder><Schluessel>";
    for (int k = 0; k < kStressKeys; ++k)
      text += "<Gruppenschluessel><SchluesselNummer>S" + std::to_string(k) +
              "</SchluesselNummer><Anzahl>1</Anzahl></Gruppenschluessel>";
    text += "</Schluessel><Funktion>";
    for (int k = 0; k < kStressKeys; ++k)
      text += "<Funktion><SchluesselNummer_Aus>S" + std::to_string(k) + "</SchluesselNummer_Aus><SchluesselNummer_In>G" +
              std::to_string(k % 500) + "</SchluesselNummer_In></Funktion>";
    for (int g = 0; g < 500; ++g)
      text += "<Funktion><SchluesselNummer_Aus>S0</SchluesselNummer_Aus><SchluesselNummer_In>G" + std::to_string(g) +
              "</SchluesselNummer_In></Funktion>";
    text += "</Funktion></portier>\n";
    saveStringToFile(file, text);
    return file;
  }
};

TPlanFolder &data() {
  static TPlanFolder folder;
  return folder;
}

// ---- the sheet -------------------------------------------------------------------------------

void BM_PlanReadIntoGrid(benchmark::State &state) {
  const std::string file = data().planFile(state.range(0) != 0);
  for (auto _ : state) {
    TStringGridModel grid;
    std::string error;
    if (!loadPlanTableIntoGrid(file, grid, error)) state.SkipWithError(error.c_str());
  }
  state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_PlanReadIntoGrid)->Arg(0)->Arg(1)->ArgNames({"csv"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlanRecognition(benchmark::State &state) {
  TStringGridModel grid;
  std::string error;
  loadPlanTableIntoGrid(data().planFile(true), grid, error);
  loadLockingPlanWords();
  TIndiDefList manual;
  for (auto _ : state) {
    TPlanRecognition rec;
    if (!analysePlanTable(grid, manual, planWords(), rec) || rec.matrixLeft != 7) state.SkipWithError("not found");
  }
  state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_PlanRecognition)->Unit(benchmark::kMillisecond)->Iterations(3);

// One save of the store as it stands, under its lock, as a change makes it.
void saveOnce() {
  static int n = 0;
  int32_t token = 0;
  DB->lockDatabaseFile(nullptr, token);
  DB->beginUpdate();
  DB->setValue(1, "r", std::to_string(++n));
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
}

// The record lines an import adds to the store or changes in it, as the
// import saved them: new records (ids past the store's last one before the
// import) in the order of their ids, then the changed ones.
struct TImportResult {
  int32_t lastIdBefore = 0;
  std::vector<std::pair<int64_t, std::string>> added, changed;
};

// Runs the import once on the empty store and keeps what it made.
TImportResult resultOfImport(const std::function<bool()> &import) {
  TImportResult result;
  data().reopen(true);
  std::vector<std::string> before;
  result.lastIdBefore = DB->lastId;
  for (int64_t id = DB->nextRecordId(0); id != 0; id = DB->nextRecordId(id)) {
    std::string line;
    if (DB->getRecordLine(id, line)) before.resize(size_t(id) + 1), before[size_t(id)] = line;
  }
  import();
  for (int64_t id = DB->nextRecordId(0); id != 0; id = DB->nextRecordId(id)) {
    std::string line;
    if (!DB->getRecordLine(id, line)) continue;
    if (id > result.lastIdBefore)
      result.added.emplace_back(id, std::move(line));
    else if (size_t(id) >= before.size() || before[size_t(id)] != line)
      result.changed.emplace_back(id, std::move(line));
  }
  return result;
}

// One save of the pre-import store that adds the import's records (and
// writes the ones it changed) with the journal getting each once, as saved;
// false when the records did not come out under the import's ids.
bool saveResultOnce(const TImportResult &result) {
  int32_t token = 0;
  DB->lockDatabaseFile(nullptr, token);
  DB->beginUpdate();
  DB->reserveForNewRecords(int32_t(result.added.size()));
  bool same = DB->lastId == result.lastIdBefore;
  std::array<std::string_view, 4> fields;
  std::string line;
  for (const auto &[id, text] : result.added) {
    // "i=<id>,c=<class>" starts every record line.
    const size_t c = text.find(",c=");
    const uint8_t recordClass = uint8_t(std::atoi(text.c_str() + (c == std::string::npos ? 0 : c + 3)));
    if (DB->newRecordOutside(recordClass, fields) != id) same = false;
    line = text;
    DB->writeRecordLineOutside(id, line, true, false);
  }
  for (const auto &[id, text] : result.changed) {
    line = text;
    DB->writeRecordLineOutside(id, line, false, false);
  }
  DB->journalUnsavedRecords();
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
  return same;
}

// One plain save of the store the import made (range(0): 0 the plan, 1 the
// KWD stress file), the baseline of the import aims.
void BM_PlainSaveOfTheResult(benchmark::State &state) {
  data().reopen(true);
  if (state.range(0)) {
    importKwdFile(data().kwdFile());
  } else {
    TStringGridModel grid;
    std::string error;
    loadPlanTableIntoGrid(data().planFile(true), grid, error);
    loadLockingPlanWords();
    TIndiDefList manual;
    TPlanRecognition rec;
    analysePlanTable(grid, manual, planWords(), rec);
    TPlanImportOptions options;
    options.cylinderNaming = pcnLockingAndDoor;
    importLockingPlan(grid, rec, options);
  }
  for (auto _ : state) saveOnce();
}
BENCHMARK(BM_PlainSaveOfTheResult)->Arg(0)->Arg(1)->ArgNames({"kwd"})->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0): 1 again (everything found), 0 into an empty store.
void BM_PlanImport(benchmark::State &state) {
  TStringGridModel grid;
  std::string error;
  loadPlanTableIntoGrid(data().planFile(true), grid, error);
  loadLockingPlanWords();
  TIndiDefList manual;
  TPlanRecognition rec;
  analysePlanTable(grid, manual, planWords(), rec);
  TPlanImportOptions options;
  options.cylinderNaming = pcnLockingAndDoor;
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data().reopen(true);
    if (state.range(0)) importLockingPlan(grid, rec, options);
    const int32_t before = DB->changeCount;
    state.ResumeTiming();
    if (!importLockingPlan(grid, rec, options)) state.SkipWithError("import failed");
    saves += DB->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
  state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_PlanImport)->Arg(0)->Arg(1)->ArgNames({"again"})->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the stress files ------------------------------------------------------------------------

// range(0): 1 the compact document the import reads, 0 the node tree.
void BM_XmlParseAlone(benchmark::State &state) {
  const std::string file = data().xmlFile();
  for (auto _ : state) {
    std::string bytes;
    loadFileToStringMax(file, bytes, 0);
    std::u16string text = decodeTextToWide(bytes);
    if (state.range(0)) {
      TXmlCompactDocument doc;
      doc.parse(std::move(text));
    } else {
      TQuelmXmlFile doc;
      doc.parseText(text);
    }
  }
  state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_XmlParseAlone)->Arg(0)->Arg(1)->ArgNames({"compact"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KwdLinesAlone(benchmark::State &state) {
  const std::string file = data().kwdFile();
  for (auto _ : state) {
    TStringList lines;
    loadFileToStringlist(file, &lines, true, false, 0);
  }
  state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_KwdLinesAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0): 1 XML, 0 KWD; range(1): 1 again.
void BM_StressImport(benchmark::State &state) {
  const std::string file = state.range(0) ? data().xmlFile() : data().kwdFile();
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data().reopen(true);
    if (state.range(1)) state.range(0) ? importXmlFile(file) : importKwdFile(file);
    const int32_t before = DB->changeCount;
    state.ResumeTiming();
    if (!(state.range(0) ? importXmlFile(file) : importKwdFile(file))) state.SkipWithError("import failed");
    saves += DB->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
  state.counters["peakMB"] = peakMB();
}
// A stress import against its floor, both timed in each iteration of the same
// run (range(0): 1 the run holds its new records, 0 the plain path through the
// store; range(1): 1 with the program's time-travel journal); the counters carry both times and their ratio (cpu_ratio from the
// processor time of the thread, which follows the machine's load less than the
// wall time).
template <typename Floor, typename Import>
void importAgainstFloor(benchmark::State &state, Floor floor, Import import, bool journalFloor = false) {
  importHoldsNewRecords = state.range(0) != 0;
  const bool journal = state.range(1) != 0;
  TImportResult result;
  if (journal && journalFloor) result = resultOfImport(import);
  auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  // The thread's page faults so far (those served without reading a file).
  auto faultsNow = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return int64_t(usage.ru_minflt);
  };
  double floorWall = 0, floorCpu = 0, importWall = 0, importCpu = 0, saveWall = 0, journalSaveWall = 0;
  int64_t n = 0, floorFaults = 0, importFaults = 0, saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (journal && journalFloor) {
      // The save of the result that journals what the import made, on the
      // store as it was before the import.
      data().reopen(true, true);
      const auto t0 = std::chrono::steady_clock::now();
      if (!saveResultOnce(result)) state.SkipWithError("the records came out under other ids");
      journalSaveWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    data().reopen(true, journal);
    int64_t f0 = faultsNow();
    double c0 = cpuNow();
    auto t0 = std::chrono::steady_clock::now();
    floor();
    floorWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    floorCpu += cpuNow() - c0;
    floorFaults += faultsNow() - f0;
    f0 = faultsNow();
    c0 = cpuNow();
    t0 = std::chrono::steady_clock::now();
    const int32_t changesBefore = DB->changeCount;
    const bool ok = import();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    importWall += took;
    importCpu += cpuNow() - c0;
    importFaults += faultsNow() - f0;
    saves += DB->changeCount - changesBefore;
    if (!ok) state.SkipWithError("import failed");
    state.SetIterationTime(took);
    // One plain save of the store the import made: what no import route can
    // do without, since the result has to reach the disk whole at least once.
    t0 = std::chrono::steady_clock::now();
    saveOnce();
    saveWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
    ++n;
  }
  state.counters["floor_ms"] = 1000.0 * floorWall / double(n);
  state.counters["import_ms"] = 1000.0 * importWall / double(n);
  state.counters["import_cpu_ms"] = 1000.0 * importCpu / double(n);
  state.counters["ratio"] = floorWall > 0 ? importWall / floorWall : 0;
  state.counters["cpu_ratio"] = floorCpu > 0 ? importCpu / floorCpu : 0;
  state.counters["saves"] = double(saves) / double(n);
  state.counters["one_save_ms"] = 1000.0 * saveWall / double(n);
  state.counters["one_save_ratio"] = floorWall > 0 ? saveWall / floorWall : 0;
  // The import against its floor plus one plain save of what it made: what
  // an import that reads its file and saves its result once cannot go under.
  state.counters["read_save_ratio"] = floorWall + saveWall > 0 ? importWall / (floorWall + saveWall) : 0;
  if (journal && journalFloor) {
    state.counters["journal_save_ms"] = 1000.0 * journalSaveWall / double(n);
    state.counters["read_save_journal_ratio"] =
        floorWall + journalSaveWall > 0 ? importWall / (floorWall + journalSaveWall) : 0;
  }
  state.counters["floor_faults"] = double(floorFaults) / double(n);
  state.counters["import_faults"] = double(importFaults) / double(n);
  importHoldsNewRecords = true;
}

// The KWD stress import against reading its lines alone.
void BM_KwdStressImportRatio(benchmark::State &state) {
  const std::string file = data().kwdFile();
  importAgainstFloor(
      state,
      [&] {
        TStringList lines;
        loadFileToStringlist(file, &lines, true, false, 0);
        benchmark::DoNotOptimize(lines.Count());
      },
      [&] { return importKwdFile(file); }, true);
}
BENCHMARK(BM_KwdStressImportRatio)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"held", "journal"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The XML stress import (dialect 2, into an empty store) against parsing the
// decoded file into the compact document alone.
void BM_XmlStressImportRatio(benchmark::State &state) {
  const std::string file = data().xmlFile();
  importAgainstFloor(
      state,
      [&] {
        std::string bytes;
        loadFileToStringMax(file, bytes, 0);
        TXmlCompactDocument doc;
        doc.parse(decodeTextToWide(bytes));
        benchmark::DoNotOptimize(doc);
      },
      [&] { return importXmlFile(file); });
}
BENCHMARK(BM_XmlStressImportRatio)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"held", "journal"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_StressImport)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"xml", "again"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
