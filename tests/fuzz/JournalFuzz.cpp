// Fuzz target of the journal readers: any bytes as this year's action
// journal file (entity text, scrambled "z=" lines, the former UTF-16 form),
// read as a journal file and through the action journal's look-ups.
// Crashes, sanitizer reports and hangs count, and so does a line of the
// bytes whose stored form differs from the one the format defines unit by
// unit (the encoder copies runs of plain bytes at once), or that does not
// read back as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/SLUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "platform/Codepages.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/EntityReference.h"

namespace {

[[noreturn]] void differ(const char *what, const std::string &text, const std::string &expected, const std::string &got) {
  std::fprintf(stderr, "journal line coding: %s\ntext:     %s\nexpected: %s\ngot:      %s\n", what, text.c_str(),
               expected.c_str(), got.c_str());
  std::abort();
}

void checkLineCoding(const std::string &text) {
  const std::string expected = referenceEntity(text);
  const std::string stored = encodeJournalLine(text, false);
  if (stored != expected) differ("stored form", text, expected, stored);
  // The rest of a line after its plain start, as the time-travel journal
  // writes its entries: the encoding of the whole line, or nothing.
  const std::string head = "1C6D;42;7\t";
  std::string out = head;
  if (appendJournalLineTail(out, text)) {
    if (!isAscii(text) || out != referenceEntity(head + text)) differ("tail", text, referenceEntity(head + text), out);
  } else if (isAscii(text) || out != head) {
    differ("tail refused", text, head, out);
  }
  // (Text that is UTF-8 the converters give back as it is.)
  if (utf16ToUtf8(utf8ToUtf16(text)) == text && decodeJournalLine(stored) != text)
    differ("read back", text, text, decodeJournalLine(stored));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    size_t count = 0;
    for (size_t from = 0; from <= bytes.size() && count < 1000; ++count) {
      const size_t end = std::min(bytes.find('\r', from), bytes.size());
      checkLineCoding(std::string(bytes.substr(from, end - from)));
      from = end + 1;
    }
  }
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
