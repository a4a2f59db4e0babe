// What reading an outside file costs the imports, per megabyte of file:
// the XML locking plan, the KWD file and the table import's CSV, each as
// the import reads it (everything it keeps of the file before it touches
// the store), against reading the same file's bytes alone.
//
// Counters: "msPerMB" the time per megabyte of file; "peakPerByte" the
// growth of the process's peak memory over the memory it held before the
// run, per byte of file. The peak of a process only grows, so run one
// benchmark per process to read it:
//   bench_OutsideFilesBench --benchmark_filter='BM_XmlPlan/'
// The files (32 MB each by default, VAULTRA_BENCH_MB to change) are written
// line by line, so making them does not raise the peak.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "data/ListFieldsUnit.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/XmlUnit.h"

namespace fs = std::filesystem;

namespace {

int64_t fileMegabytes() {
  const char *v = std::getenv("VAULTRA_BENCH_MB");
  const int64_t mb = v ? std::atoll(v) : 0;
  return mb > 0 ? mb : 32;
}

// Resident memory now and the peak so far, in bytes.
int64_t residentBytes() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}
int64_t peakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;
}

struct TFiles {
  fs::path folder;
  TFiles() {
    folder = fs::temp_directory_path() / ("vaultra-bench-outside-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    getPgmSet().systemFolder = std::string(VAULTRA_RESOURCES) + "/";
    TFields::loadFromCsv(fieldDefinitions, true);
  }
  ~TFiles() { fs::remove_all(folder); }

  // Writes lines made by `line(i)` until the file reaches the size.
  template <class F>
  std::string make(const std::string &name, const std::string &head, const std::string &foot, F line) {
    const fs::path file = folder / name;
    if (fs::exists(file)) return file.string();
    const int64_t target = fileMegabytes() << 20;
    std::ofstream out(file, std::ios::binary);
    out << head;
    int64_t written = int64_t(head.size());
    for (int64_t i = 0; written < target; ++i) {
      const std::string l = line(i);
      out << l;
      written += int64_t(l.size());
    }
    out << foot;
    return file.string();
  }

  // smallElements: elements of one letter and one digit, the most
  // elements a megabyte of plan can hold; else cylinders as plans have them.
  std::string xml(bool smallElements = false) {
    if (smallElements)
      return make("small.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier><Zylinder>\n",
                  "</Zylinder></portier>\n", [](int64_t i) {
                    const std::string n = std::to_string(i % 10);
                    return "<Schliessung><a>" + n + "</a><b>" + n + "</b><c>" + n + "</c><d>" + n +
                           "</d></Schliessung>\n";
                  });
    return make("plan.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier><Anlage><Schliessanlage>Bench"
                "</Schliessanlage></Anlage><Zylinder>\n",
                "</Zylinder></portier>\n", [](int64_t i) {
                  const std::string n = std::to_string(i);
                  return "<Schliessung><SchluesselNummer>G" + std::to_string(i % 500) +
                         "</SchluesselNummer><Zylinderanzahl>1</Zylinderanzahl><aAussen>30</aAussen><bInnen>35"
                         "</bInnen><TuerNr>T" + n + "</TuerNr><Raumbezeichnung>Raum " + n +
                         "</Raumbezeichnung></Schliessung>\n";
                });
  }
  // shortRecords: the smallest records a file can hold ("K;n"), else
  // cylinder and key records as plans have them.
  std::string kwd(bool shortRecords) {
    return make(shortRecords ? "short.kwd" : "plan.kwd", "O;KWD;2015\r\nL;;;Bench\r\n", "", [shortRecords](int64_t i) {
      const std::string n = std::to_string(i % 1000);
      if (shortRecords) return "K;" + n + "\r\n";
      if (i % 2)
        return "D;Z" + n + ";;T;;" + std::to_string(i + 1) + ";L=30/30;;;;;;1;;;;;G" + std::to_string(i % 500) +
               "\r\n";
      return "K;S" + n + ";;;" + n + ";;;;;;;;1;;;;;G" + std::to_string(i % 500) + "\r\n";
    });
  }
  std::string csv() {
    return make("persons.csv", "Name;Vorname;Abteilung;Telefon;Raum;Nummer\r\n", "", [](int64_t i) {
      const std::string n = std::to_string(i);
      return "Nachname" + n + ";Vorname" + n + ";Abteilung " + std::to_string(i % 40) + ";0711 " + n + ";R" +
             std::to_string(i % 300) + ";" + n + "\r\n";
    });
  }
};

TFiles &files() {
  static TFiles f;
  return f;
}

// Runs the step once per iteration and sets the counters.
template <class F>
void measure(benchmark::State &state, const std::string &file, F step) {
  const double megabytes = double(fs::file_size(file)) / double(1 << 20);
  const int64_t before = residentBytes();
  double milliseconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (!step()) state.SkipWithError("not read");
    milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  state.counters["peakPerByte"] = double(peakBytes() - before) / (megabytes * double(1 << 20));
  state.counters["msPerMB"] = milliseconds / double(state.iterations()) / megabytes;
}

std::string fileOf(int64_t kind) {
  switch (kind) {
    case 0: return files().xml();
    case 1: return files().kwd(false);
    case 2: return files().kwd(true);
    default: return files().csv();
  }
}

// range(0): 0 the XML plan, 1 the KWD plan, 2 the KWD file of short
// records, 3 the CSV table.
void BM_FileBytes(benchmark::State &state) {
  const std::string file = fileOf(state.range(0));
  measure(state, file, [&] {
    std::string bytes;
    return loadFileToStringMax(file, bytes, 0) == rOk && !bytes.empty();
  });
}
BENCHMARK(BM_FileBytes)->DenseRange(0, 3)->ArgNames({"kind"})->Unit(benchmark::kMillisecond)->Iterations(2);

// range(0): 1 the file of small elements (beyond 2,000,000 elements at
// about 22 MB: run it with VAULTRA_BENCH_MB=16).
void BM_XmlPlan(benchmark::State &state) {
  const std::string file = files().xml(state.range(0) != 0);
  measure(state, file, [&] {
    TXmlCompactDocument document;
    std::string error;
    return readXmlPlanFile(file, document, error);
  });
}
BENCHMARK(BM_XmlPlan)->Arg(0)->Arg(1)->ArgNames({"small"})->Unit(benchmark::kMillisecond)->Iterations(2);

// range(0): 1 the file of short records.
void BM_KwdFile(benchmark::State &state) {
  const std::string file = files().kwd(state.range(0) != 0);
  measure(state, file, [&] {
    TKwdFile kwd;
    std::string error;
    return readKwdFile(file, kwd, error);
  });
}
BENCHMARK(BM_KwdFile)->Arg(0)->Arg(1)->ArgNames({"short"})->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CsvTable(benchmark::State &state) {
  const std::string file = files().csv();
  measure(state, file, [&] {
    TTableImport import;
    import.prepare(true);
    return import.loadImportData(file, true);
  });
}
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
