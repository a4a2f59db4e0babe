/*
 * Reads CSV text into a sheet and writes a sheet back as CSV. Reading converts the whole input to
 * UTF-8, guesses the separator, then walks the text once, keeping track of quotes, and charges
 * each non-empty field to the budget. Writing goes through a streaming writer that expects
 * beginRow, addCell with rising columns and endRow for each row, and commit once at the end. Its
 * methods share one buffer, filled up to used_ and handed to the file at row ends.
 */
#include "platform/spreadsheet/Csv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/spreadsheet/SheetCommon.h"

namespace spreadsheet_detail {

namespace {

// Byte order marks decide first. Without one, the text counts as UTF-8 only when all of it is
// valid; a single invalid sequence makes the whole file be read as ANSI.
std::string csvBytesToUtf8(const std::string &bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) return bytes.substr(3);
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFF\xFE", 2) == 0)
    return codePageToUtf8(std::string_view(bytes).substr(2), cpUtf16LE);
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFE\xFF", 2) == 0)
    return codePageToUtf8(std::string_view(bytes).substr(2), cpUtf16BE);
  if (isValidUtf8(bytes)) return bytes;
  return ansiToUtf8(bytes);
}

// Counts the candidates outside quotes in the first line. Only a higher count replaces the best,
// so a tie goes to the earlier one in the order tab, ";", ",": "a,b;c" has one of each and gives
// ";". A doubled quote flips the state twice and so changes nothing.
char detectCsvSeparator(const std::string &text) {
  size_t counts[3] = {0, 0, 0};
  const char seps[3] = {'\t', ';', ','};
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (int k = 0; k < 3; ++k)
      if (c == seps[k]) ++counts[k];
  }
  int best = 1;  // ";" when the first line tells nothing
  size_t bestCount = 0;
  for (int k = 0; k < 3; ++k)
    if (counts[k] > bestCount) {
      bestCount = counts[k];
      best = k;
    }
  return seps[best];
}

}  // namespace

bool readCsv(const std::string &bytes, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions & /*options*/,
             TSpreadsheetBudget &budget, std::string &error) {
  // A zero byte is taken as the sign of a binary file, except after a UTF-16 mark, where ASCII
  // characters have a zero byte themselves.
  if (bytes.find('\0') != std::string::npos &&
      !(bytes.size() >= 2 && (std::memcmp(bytes.data(), "\xFF\xFE", 2) == 0 || std::memcmp(bytes.data(), "\xFE\xFF", 2) == 0))) {
    error = "The file is neither a spreadsheet nor a text file.";
    return false;
  }
  std::string text = csvBytesToUtf8(bytes);
  char sep = detectCsvSeparator(text);
  TSpreadsheetSheet *sheet = book.addSheet("Sheet1");
  uint32_t row = 0, col = 0;
  std::string field;
  bool quoted = false, wasQuoted = false;
  // Ends the current field and moves one column on even when it was empty, so later fields keep
  // their position. False stops the reading because the budget is used up.
  auto endField = [&]() -> bool {
    // Empty fields ("" included) are no cells and cost nothing.
    if (!field.empty()) {
      if (!budget.take(1, int64_t(field.size()), error)) return false;
      sheet->setCell(row, col, field);
    }
    field.clear();
    wasQuoted = false;
    ++col;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Two quotes inside a quoted field stand for one; a single one ends the quoting. Text
        // after it still joins the field: "a"b reads as ab.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens quoting only at the start of a field; in 5" it is ordinary text.
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = true;
      wasQuoted = true;
    } else if (c == sep) {
      if (!endField()) return false;
    } else if (c == '\r' || c == '\n') {
      if (!endField()) return false;
      // CR LF is one line end, while CR or LF alone also ends a row. A blank line still advances
      // the row number.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++row;
      col = 0;
    } else {
      field += c;
    }
  }
  // A last line without a line end still has its field pending here; after a line end nothing is
  // left. An unclosed quote has gathered everything up to the end of the text.
  if (!field.empty() || wasQuoted)
    if (!endField()) return false;
  return true;
}

bool writeCsv(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  const TSpreadsheetSheet *sheet = book.active();
  // The last column is given up front because endRow pads every row to it. Without an active sheet
  // the file holds just the byte order mark.
  TSpreadsheetCsvWriter writer(fileName, sheet ? sheet->lastCol() : 0);
  if (sheet) {
    for (const TSheetRow &row : sheet->rows()) {
      writer.beginRow(row.row);
      for (const TSheetCell &cell : row.cells) writer.addCell(cell.col, cell.text);
      writer.endRow();
    }
  }
  return writer.commit(error);
}

}  // namespace spreadsheet_detail

using namespace spreadsheet_detail;

namespace {
// Text is handed to the file in blocks of about this size.
constexpr size_t kCsvBlock = 1 << 20;

// Whether the text holds a byte that makes a cell quoted: ';', ',', tab,
// '"', CR or LF (commas and tabs too, since a reader that guesses the
// separator from the first line must not take one of them). Sixteen bytes
// at a time where the processor has the instructions for it.
bool holdsQuotedByte(std::string_view t) {
  const char *p = t.data();
  const size_t n = t.size();
#if defined(__SSE2__)
  auto hits = [](__m128i v) {
    __m128i any = _mm_cmpeq_epi8(v, _mm_set1_epi8(';'));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    return _mm_movemask_epi8(any) != 0;
  };
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)))) return true;
    // the last sixteen bytes, overlapping what was looked at
    return i < n && hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16)));
  }
  // A short text from overlapping loads inside it (zero bytes are none of them).
  auto load = [p](size_t at, auto word) {
    std::memcpy(&word, p + at, sizeof word);
    return word;
  };
  // For 8 to 15 bytes the two loads overlap: with 10 bytes they cover 2 to 9 and 0 to 7.
  if (n >= 8) return hits(_mm_set_epi64x(int64_t(load(n - 8, uint64_t())), int64_t(load(0, uint64_t()))));
  if (n >= 4) return hits(_mm_set_epi32(0, 0, int32_t(load(n - 4, uint32_t())), int32_t(load(0, uint32_t()))));
  uint32_t word = 0;
  // Up to three bytes are gathered singly, as a wider load would read past the end; an empty text
  // gives zero and no hit.
  for (size_t i = 0; i < n; ++i) word |= uint32_t(uint8_t(p[i])) << (8 * i);
  return hits(_mm_cvtsi32_si128(int32_t(word)));
#else
  for (size_t i = 0; i < n; ++i)
    if (std::memchr(";,\t\"\r\n", p[i], 6)) return true;
  return false;
#endif
}
}  // namespace

TSpreadsheetCsvWriter::TSpreadsheetCsvWriter(const std::string &fileName, uint32_t lastCol)
    : file_(std::make_unique<TFsReplaceWriter>()), lastCol_(lastCol) {
  // a failed begin stays in the writer's error and is told by commit
  TFsReplaceOptions options;
  options.writeBehind = true;
  file_->begin(fileName, options);
  out_.resize(kCsvBlock + kCsvBlock / 4);
  std::memcpy(out_.data(), "\xEF\xBB\xBF", 3);
  used_ = 3;
}

TSpreadsheetCsvWriter::~TSpreadsheetCsvWriter() = default;

// Makes sure n bytes fit after used_. Growing may move the buffer, so the pointer holds only until
// the next call, and the caller advances used_ itself.
char *TSpreadsheetCsvWriter::room(size_t n) {
  if (out_.size() - used_ < n) out_.resize(std::max(used_ + n, out_.size() * 2));
  return out_.data() + used_;
}

void TSpreadsheetCsvWriter::beginRow(uint32_t row) {
  // Rows the sheet skips become blank lines without separators: with nextRow_ at 2, row 5 writes
  // three.
  for (; nextRow_ < row; ++nextRow_) {
    std::memcpy(room(2), "\r\n", 2);
    used_ += 2;
  }
  nextRow_ = row;
  nextCol_ = 0;
}

void TSpreadsheetCsvWriter::addCell(uint32_t col, std::string_view t) {
  if (col > lastCol_) return;
  // Cells must come from left to right; of two cells for one column the first stays.
  if (col < nextCol_) return;
  // one ';' before every column but the first
  const size_t separators = size_t(col - nextCol_) + (nextCol_ ? 1 : 0);
  // A space at either end is quoted too, so that a reader that trims bare fields keeps it.
  const bool quote = (!t.empty() && (t.front() == ' ' || t.back() == ' ')) || holdsQuotedByte(t);
  // at most every byte doubled and the two quotes
  char *at = room(separators + (quote ? 2 * t.size() + 2 : t.size()));
  std::memset(at, ';', separators);
  at += separators;
  if (quote) {
    *at++ = '"';
    // Copies up to and including each quote, then adds the second one: a"b goes out as a"", then
    // b.
    for (size_t start = 0;;) {
      const size_t q = t.find('"', start);
      const size_t end = q == std::string_view::npos ? t.size() : q + 1;
      std::memcpy(at, t.data() + start, end - start);
      at += end - start;
      if (q == std::string_view::npos) break;
      *at++ = '"';
      start = end;
    }
    *at++ = '"';
  } else {
    std::memcpy(at, t.data(), t.size());
    at += t.size();
  }
  used_ = size_t(at - out_.data());
  nextCol_ = col + 1;
}

void TSpreadsheetCsvWriter::endRow() {
  // the empty columns after the last cell, up to the last column
  const size_t separators = lastCol_ + 1 > nextCol_ ? size_t(lastCol_ - nextCol_) + (nextCol_ ? 1 : 0) : 0;
  char *at = room(separators + 2);
  std::memset(at, ';', separators);
  std::memcpy(at + separators, "\r\n", 2);
  used_ += separators + 2;
  ++nextRow_;
  // Flushing waits for the end of a row; a row longer than the block makes the buffer grow
  // instead.
  if (used_ >= kCsvBlock) {
    file_->write(out_.data(), used_);
    used_ = 0;
  }
}

bool TSpreadsheetCsvWriter::commit(std::string &error) {
  // Hands over what is still buffered before the file is put in place. used_ is not reset, so this
  // is called once, after the last row.
  if (!file_->write(out_.data(), used_) || !file_->commit()) {
    error = "The file could not be written: " + file_->error().text();
    return false;
  }
  return true;
}
