#include "base/CsvRecordsUnit.h"

namespace {

bool isSeparator(char c) { return c == '\t' || c == ',' || c == ';'; }

// Whether a CSV record is still inside a quoted field at the end of the
// text, read by the same rules as the field reader of the table. The state
// carries over when the next line is joined, so the whole record is scanned
// once.
struct TCsvScan {
  bool fieldStart = true;
  bool inQuotes = false;
  bool afterQuote = false;
  bool stopped = false;  // the reader will stop with a message before this point
  char separator = 0;
};

void scanCsv(TCsvScan &st, const std::string &text, size_t from) {
  for (size_t i = from; i < text.size() && !st.stopped; ++i) {
    const char c = text[i];
    if (st.inQuotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') ++i;
        else st.inQuotes = false, st.afterQuote = true;
      }
      continue;
    }
    if (st.afterQuote) {
      st.afterQuote = false;
      if (!isSeparator(c) || (st.separator && c != st.separator)) {
        st.stopped = true;
        break;
      }
      st.separator = c;
      st.fieldStart = true;
      continue;
    }
    if (st.fieldStart) {
      st.fieldStart = false;
      if (c == '"') {
        st.inQuotes = true;
        continue;
      }
    }
    if (st.separator ? c == st.separator : isSeparator(c)) {
      st.separator = c;
      st.fieldStart = true;
    }
  }
}

}  // namespace

void readCsvRecords(int32_t lineCount, const std::function<std::string(int32_t)> &getLine,
                    const std::function<bool(const std::string &record, char &separator)> &take) {
  char separator = 0;
  std::string record;
  for (int32_t i = 0; i < lineCount; ++i) {
    record = getLine(i);
    if (i == 0 && record.compare(0, 3, "\xEF\xBB\xBF") == 0) record.erase(0, 3);
    if (!record.empty() && record.back() == '\r') record.pop_back();
    TCsvScan scan;
    scan.separator = separator;
    scanCsv(scan, record, 0);
    while (scan.inQuotes && !scan.stopped && i + 1 < lineCount) {
      std::string next = getLine(++i);
      if (!next.empty() && next.back() == '\r') next.pop_back();
      const size_t from = record.size();
      record += '\n';
      record += next;
      scanCsv(scan, record, from);
    }
    if (!take(record, separator)) return;
  }
}
