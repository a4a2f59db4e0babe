/*
 * Fills a real database in a temporary folder and then reads the descriptions back, so the id
 * lists and the text lists stay in the same order. The constructor does everything, from starting
 * the units to caching the texts, and listsBenchStore runs it on first use. Records are written to
 * the global DB, so the lists hold ids that are valid only in that database.
 */
#pragma once
// The record store both list benchmarks work on, made once per program:
// 150,000 keys (one in ten a copy under its parent) and 50,000 persons,
// with the description texts of both kept for the plain comparisons.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ItemListUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

inline constexpr int kKeys = 150000;
inline constexpr int kPersons = 50000;


inline const char *kSurnames[] = {"Maier", "Huber",   "Schmidt", "Müller", "Wagner",   "Becker",  "Hoffmann", "Schulz",
                                  "Koch",  "Richter", "Klein",   "Wolf",   "Schröder", "Neumann", "Schwarz",  "Zimmermann"};
inline const char *kFirstNames[] = {"Anna", "Bert", "Cora", "Dieter", "Eva", "Fritz", "Gerda", "Hans", "Ida", "Jan"};

// The store of the benchmarks, made once: keys with copies, persons.
struct TListsBenchStore {
  TItemList keys, persons;
  std::vector<std::string> keyTexts, personTexts;
  std::filesystem::path folder;

  TListsBenchStore() {
    // The process id keeps simultaneous runs apart; a leftover folder with the same id is cleared
    // first.
    folder = std::filesystem::temp_directory_path() / ("vaultra-bench-lists-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    startUpUnitVT100();
    startUpDisplayTextUnit();
    startUpDsRepresentativesUnit();
    DB->openDatabase(folder.string() + "/", "Data", "Vaultra");
    DB->reserveCapacity(kKeys + kPersons + 10);
    DB->beginUpdate();
    int64_t parent = 0;
    for (int i = 0; i < kKeys; ++i) {
      // The copy hangs under the latest non-copy: i = 9 makes "K-71271 Kopie" under "K-63352" from
      // i = 8.
      if (i % 10 == 9 && parent != 0) {
        const int64_t copy = DB->newNamedRecord(4, "K-" + std::to_string((i * 7919) % kKeys) + " Kopie", "");
        linkCopy(DB, parent, copy);
        keys.add(copy);
      } else {
        // 7919 shares no factor with 150,000, so the numbers are scattered without repeats. The
        // product stays within int up to about 271,000 keys.
        parent = DB->newNamedRecord(4, "K-" + std::to_string((i * 7919) % kKeys), "");
        DB->setValue(parent, "ks", std::to_string(1 + i % 40));
        keys.add(parent);
      }
    }
    for (int i = 0; i < kPersons; ++i) {
      // Names repeat after 80 steps within a block of 160: i = 0 and i = 80 both give "Maier0
      // Anna", so the sort meets equal texts.
      const std::string name = std::string(kSurnames[i % 16]) + std::to_string(i / 160) + " " + kFirstNames[i % 10];
      const int64_t person = DB->newNamedRecord(5, name, "");
      DB->setValue(person, "Abt", "Abteilung " + std::to_string(i % 30));
      persons.add(person);
    }
    DB->endUpdate();
    // Comes before the loops below, which read the cached descriptions.
    DB->rebuildDescriptionCache();
    std::string text;
    for (int64_t id : keys) {
      DB->getCachedDescription(text, id, false);
      keyTexts.push_back(text);
    }
    for (int64_t id : persons) {
      DB->getCachedDescription(text, id, false);
      personTexts.push_back(text);
    }
  }
  ~TListsBenchStore() {
    finishDsRepresentativesUnit();
    finishUnitVT100();
    std::filesystem::remove_all(folder);
  }
};

// Callers fetch the store before their timed loop, which keeps its construction out of the
// measurement.
inline TListsBenchStore &listsBenchStore() {
  static TListsBenchStore *s = new TListsBenchStore();
  return *s;
}

