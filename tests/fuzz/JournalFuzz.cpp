// Fuzz target of the journal readers: any bytes as this year's action
// journal file (entity text, scrambled "z=" lines, the former UTF-16 form),
// read as a journal file and through the action journal's look-ups. Only
// crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/DateUnit.h"
#include "base/SLUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  const std::string year = std::to_string(getCurrentYearChecked());
  {
    TLogFile file;
    file.fileName = fuzzInputFile(data, size, "Log" + year + ".alg");
    file.writeDisabled = true;
    if (TQStringList *lines = file.getLines())
      for (int32_t i = 0; i < lines->Count() && i < 1000; ++i) decodeJournalLine(encodeJournalLine(lines->Strings(i), true));
  }
  fuzzInputFile(data, size, "Log" + year + ".alg");
  TActionJournal journal;
  journal.setFolder(fuzzFolder());
  journal.rebuildYears();
  TStringList found;
  for (uint8_t recordClass : {uint8_t(2), uint8_t(5), uint8_t(6)}) {
    journal.readYear(recordClass, 1, year, &found);
    journal.collectItemNames(recordClass, "a", &found);
  }
  journal.collectPersonPdfFiles(1, &found);
  std::string line;
  for (int32_t tag = 0; tag < 20; ++tag) journal.getLine(line, tag);
  return 0;
}
