// A year of handovers in the action journal, as the journal benches read it:
// `lines` issues and returns alternating over the given keys and persons,
// written in one deferred block and flushed, the year index rebuilt.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"

inline void writeJournalYear(const std::vector<int64_t> &keys, const std::vector<int64_t> &persons, int lines) {
  TLogFilesList *files = actionJournal().files();
  files->beginDefer();
  std::string item, partner;
  for (int i = 0; i < lines; ++i) {
    const size_t key = size_t(i) % keys.size();
    journalItemKey(item, 4, keys[key], "Key " + std::to_string(key));
    journalItemKey(partner, 5, persons[size_t(i) % persons.size()], "Person");
    std::vector<std::pair<std::string, std::string>> items{
        {"a", i % 2 ? "Trans3" : "Trans2"}, {"d", "2026-03-01 10:00:00"}, {"o", item},
        {"src", partner}, {"dest", partner}, {"cnt", "1"}, {"stock", "3/10"}, {"u", journalUserRef}};
    journalAppendLine("2026", joinJournalItems(items), true);
  }
  files->endDefer();
  files->flushAll(true, false);
  rebuildJournalYears();
}
