#include "platform/spreadsheet/Csv.h"

#include <cstring>
#include <string_view>

#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/spreadsheet/SheetCommon.h"

namespace spreadsheet_detail {

namespace {

std::string csvBytesToUtf8(const std::string &bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) return bytes.substr(3);
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFF\xFE", 2) == 0)
    return codePageToUtf8(std::string_view(bytes).substr(2), cpUtf16LE);
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFE\xFF", 2) == 0)
    return codePageToUtf8(std::string_view(bytes).substr(2), cpUtf16BE);
  if (isValidUtf8(bytes)) return bytes;
  return ansiToUtf8(bytes);
}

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
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = true;
      wasQuoted = true;
    } else if (c == sep) {
      if (!endField()) return false;
    } else if (c == '\r' || c == '\n') {
      if (!endField()) return false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++row;
      col = 0;
    } else {
      field += c;
    }
  }
  if (!field.empty() || wasQuoted)
    if (!endField()) return false;
  return true;
}

bool writeCsv(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  const TSpreadsheetSheet *sheet = book.active();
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
}  // namespace

TSpreadsheetCsvWriter::TSpreadsheetCsvWriter(const std::string &fileName, uint32_t lastCol)
    : file_(std::make_unique<TFsReplaceWriter>()), out_("\xEF\xBB\xBF"), lastCol_(lastCol) {
  // a failed begin stays in the writer's error and is told by commit
  file_->begin(fileName, TFsReplaceOptions{});
  out_.reserve(kCsvBlock + kCsvBlock / 4);
}

TSpreadsheetCsvWriter::~TSpreadsheetCsvWriter() = default;

void TSpreadsheetCsvWriter::beginRow(uint32_t row) {
  for (; nextRow_ < row; ++nextRow_) out_ += "\r\n";
  nextRow_ = row;
  nextCol_ = 0;
}

void TSpreadsheetCsvWriter::addCell(uint32_t col, std::string_view t) {
  if (col > lastCol_) return;
  if (col < nextCol_) return;
  // one ';' before every column but the first
  out_.append(size_t(col - nextCol_) + (nextCol_ ? 1 : 0), ';');
  // commas and tabs are quoted too: a reader that guesses the separator
  // from the first line must not take one of them
  bool quote = !t.empty() && (t.front() == ' ' || t.back() == ' ');
  for (size_t i = 0; i < t.size() && !quote; ++i) {
    const char c = t[i];
    quote = c == ';' || c == ',' || c == '\t' || c == '"' || c == '\r' || c == '\n';
  }
  if (quote) {
    out_ += '"';
    for (size_t start = 0;;) {
      const size_t q = t.find('"', start);
      if (q == std::string_view::npos) {
        out_.append(t.substr(start));
        break;
      }
      out_.append(t.substr(start, q + 1 - start));
      out_ += '"';
      start = q + 1;
    }
    out_ += '"';
  } else {
    out_.append(t);
  }
  nextCol_ = col + 1;
}

void TSpreadsheetCsvWriter::endRow() {
  // the empty columns after the last cell, up to the last column
  if (lastCol_ + 1 > nextCol_) out_.append(size_t(lastCol_ - nextCol_) + (nextCol_ ? 1 : 0), ';');
  out_ += "\r\n";
  ++nextRow_;
  if (out_.size() >= kCsvBlock) {
    file_->write(out_.data(), out_.size());
    out_.clear();
  }
}

bool TSpreadsheetCsvWriter::commit(std::string &error) {
  if (!file_->write(out_.data(), out_.size()) || !file_->commit()) {
    error = "The file could not be written: " + file_->error().text();
    return false;
  }
  return true;
}
