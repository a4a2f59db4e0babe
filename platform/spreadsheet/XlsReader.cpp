#include "platform/spreadsheet/XlsReader.h"

#include <freexl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/Codepages.h"
#include "platform/spreadsheet/NumberFormats.h"
#include "platform/spreadsheet/SheetCommon.h"

namespace spreadsheet_detail {

namespace {

// FreeXL reads the cell values of an xls file, but not their number formats,
// formula results, booleans or which sheet was active. These come from a
// small reader of our own: the compound file's "Workbook" stream and the few
// BIFF8 records that hold them. Every offset is checked; a damaged file only
// loses these extras.

uint16_t le16(const std::string &b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) : 0;
}
uint32_t le32(const std::string &b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16 : 0;
}
double leDouble(const std::string &b, size_t at) {
  uint64_t bits = uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The bytes of the workbook stream of a compound file; '' when not found.
std::string compoundWorkbookStream(const std::string &file) {
  if (file.size() < 512) return {};
  uint16_t sectorShift = le16(file, 0x1E), miniShift = le16(file, 0x20);
  if (sectorShift < 7 || sectorShift > 16 || miniShift > sectorShift) return {};
  const size_t sectorSize = size_t(1) << sectorShift, miniSize = size_t(1) << miniShift;
  const size_t sectorCount = file.size() / sectorSize;  // an upper bound for every chain
  auto sectorOffset = [&](uint32_t sid) { return (size_t(sid) + 1) * sectorSize; };
  // the FAT, from the header's DIFAT and the DIFAT chain
  std::vector<uint32_t> fatSectors;
  for (int i = 0; i < 109; ++i) {
    uint32_t sid = le32(file, 0x4C + size_t(i) * 4);
    if (sid < 0xFFFFFFFA) fatSectors.push_back(sid);
  }
  uint32_t difat = le32(file, 0x44);
  for (size_t guard = 0; difat < 0xFFFFFFFA && guard < sectorCount; ++guard) {
    size_t at = sectorOffset(difat);
    if (at + sectorSize > file.size()) break;
    for (size_t k = 0; k + 1 < sectorSize / 4; ++k) {
      uint32_t sid = le32(file, at + k * 4);
      if (sid < 0xFFFFFFFA) fatSectors.push_back(sid);
    }
    difat = le32(file, at + sectorSize - 4);
  }
  std::vector<uint32_t> fat;
  for (uint32_t sid : fatSectors) {
    size_t at = sectorOffset(sid);
    if (at + sectorSize > file.size() || fat.size() > sectorCount + sectorSize) break;
    for (size_t k = 0; k < sectorSize / 4; ++k) fat.push_back(le32(file, at + k * 4));
  }
  auto chain = [&](uint32_t start, const std::vector<uint32_t> &table, size_t unit, const std::string &source,
                   size_t base, size_t wanted = SIZE_MAX) {
    std::string out;
    for (size_t guard = 0; start < 0xFFFFFFFA && start < table.size() && guard <= table.size() && out.size() < wanted;
         ++guard) {
      size_t at = base == SIZE_MAX ? sectorOffset(start) : size_t(start) * unit;
      if (at + unit > source.size()) break;
      out.append(source, at, unit);
      start = table[start];
    }
    return out;
  };
  std::string directory = chain(le32(file, 0x30), fat, sectorSize, file, SIZE_MAX);
  std::string ministream;
  bool haveRoot = false;
  for (size_t e = 0; e + 128 <= directory.size(); e += 128) {
    uint16_t nameLen = le16(directory, e + 64);
    uint8_t type = uint8_t(directory[e + 66]);
    std::string name;
    for (size_t k = 0; k + 2 < nameLen && k < 64; k += 2) name += char(std::tolower(uint8_t(directory[e + k])));
    uint32_t start = le32(directory, e + 116), size = le32(directory, e + 120);
    if (type == 5) {
      // only the first root entry: a damaged directory full of them must not
      // walk the chain again and again
      if (!haveRoot) ministream = chain(start, fat, sectorSize, file, SIZE_MAX);
      haveRoot = true;
      continue;
    }
    if (type != 2 || (name != "workbook" && name != "book")) continue;
    std::string data;
    if (size < le32(file, 0x38)) {
      std::string miniFatBytes = chain(le32(file, 0x3C), fat, sectorSize, file, SIZE_MAX);
      std::vector<uint32_t> miniFat;
      for (size_t k = 0; k + 4 <= miniFatBytes.size(); k += 4) miniFat.push_back(le32(miniFatBytes, k));
      data = chain(start, miniFat, miniSize, ministream, 0, size);
    } else {
      data = chain(start, fat, sectorSize, file, SIZE_MAX, size);
    }
    if (data.size() > size) data.resize(size);
    return data;
  }
  return {};
}

struct TBiffCell {
  enum Kind { number, boolean, error, string } kind = number;
  uint16_t xf = 0;
  double value = 0;
  std::string text;
  int64_t shared = -1;  // a shared string by its index, copied only when stored
};

struct TBiffSheet {
  std::string name;
  uint32_t offset = 0;
  std::map<std::pair<uint32_t, uint32_t>, TBiffCell> cells;
  std::vector<std::array<uint16_t, 4>> merges;  // first row, last row, first col, last col
};

struct TBiffWorkbook {
  bool ok = false;
  bool biff8 = false;     // BIFF8 (Excel 97 and later): read whole by our own code
  bool complete = true;   // every record of the stream lay within it
  bool encrypted = false;
  int64_t cellCount = 0;  // cells of all sheets; reading stops soon after the limit
  std::vector<std::string> shared;  // the shared string table
  bool date1904 = false;
  int activeTab = 0;
  std::vector<uint16_t> xfFormat;
  std::map<uint16_t, std::string> formats;
  std::vector<TBiffSheet> sheets;
};

// An XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
std::string biffString(const std::string &b, size_t at, bool shortCount) {
  size_t count = shortCount ? uint8_t(at < b.size() ? b[at] : 0) : le16(b, at);
  at += shortCount ? 1 : 2;
  if (at >= b.size()) return {};
  uint8_t flags = uint8_t(b[at++]);
  std::u16string wide;
  for (size_t k = 0; k < count; ++k) {
    if (flags & 1) {
      if (at + 2 > b.size()) break;
      wide += char16_t(le16(b, at));
      at += 2;
    } else {
      if (at >= b.size()) break;
      wide += char16_t(uint8_t(b[at++]));
    }
  }
  return utf16ToUtf8(wide);
}

double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100.0 : v;
}

const char *biffError(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR";
  }
}

// The shared string table: the SST record and the CONTINUE records after it.
// A string's characters may run on into the next record, which then starts
// with a new flags byte (8- or 16-bit characters from there on).
class TBiffSegments {
 public:
  std::vector<std::string> segments;

  bool byte(uint8_t &v) {
    while (seg_ < segments.size() && pos_ >= segments[seg_].size()) {
      ++seg_;
      pos_ = 0;
    }
    if (seg_ >= segments.size()) return false;
    v = uint8_t(segments[seg_][pos_++]);
    return true;
  }
  bool u16(uint16_t &v) {
    uint8_t a, b;
    if (!byte(a) || !byte(b)) return false;
    v = uint16_t(a | b << 8);
    return true;
  }
  bool u32(uint32_t &v) {
    uint16_t a, b;
    if (!u16(a) || !u16(b)) return false;
    v = uint32_t(a) | uint32_t(b) << 16;
    return true;
  }
  bool skip(uint64_t n) {
    uint8_t v;
    for (uint64_t k = 0; k < n; ++k)
      if (!byte(v)) return false;
    return true;
  }
  bool chars(uint16_t count, bool highByte, std::u16string &out) {
    for (uint16_t k = 0; k < count; ++k) {
      if (seg_ < segments.size() && pos_ >= segments[seg_].size()) {
        ++seg_;
        pos_ = 0;
        uint8_t flags;
        if (!byte(flags)) return false;
        highByte = flags & 1;
      }
      if (highByte) {
        uint16_t c;
        if (!u16(c)) return false;
        out += char16_t(c);
      } else {
        uint8_t c;
        if (!byte(c)) return false;
        out += char16_t(c);
      }
    }
    return true;
  }

 private:
  size_t seg_ = 0, pos_ = 0;
};

void readSharedStrings(TBiffSegments &sst, std::vector<std::string> &out) {
  uint32_t total, unique;
  if (!sst.u32(total) || !sst.u32(unique)) return;
  for (uint32_t i = 0; i < unique; ++i) {
    uint16_t count;
    uint8_t flags;
    if (!sst.u16(count) || !sst.byte(flags)) return;
    uint16_t runs = 0;
    uint32_t ext = 0;
    if ((flags & 0x08) && !sst.u16(runs)) return;
    if ((flags & 0x04) && !sst.u32(ext)) return;
    std::u16string text;
    if (!sst.chars(count, flags & 1, text)) return;
    if (!sst.skip(uint64_t(runs) * 4 + ext)) return;
    out.push_back(utf16ToUtf8(text));
  }
}

// The record at `at` of a BIFF stream: its type, and where and how long its
// data is; `at` moves past it. False at the end of the stream, and for a
// record cut short, which leaves the workbook incomplete.
bool nextBiffRecord(const std::string &s, size_t &at, uint16_t &type, size_t &data, uint16_t &len, bool &complete) {
  if (at + 4 > s.size()) return false;
  type = le16(s, at);
  len = le16(s, at + 2);
  data = at + 4;
  if (data + len > s.size()) {
    complete = false;
    return false;
  }
  at = data + len;
  return true;
}

TBiffWorkbook readBiff(const std::string &fileBytes, int64_t maxCells) {
  TBiffWorkbook wb;
  std::string s = compoundWorkbookStream(fileBytes);
  if (s.size() < 8 || le16(s, 0) != 0x0809) return wb;
  wb.biff8 = le16(s, 4) == 0x0600;
  // globals
  size_t at = 0;
  TBiffSegments sst;
  bool inSst = false;
  uint16_t type = 0, len = 0;
  size_t d = 0;
  while (nextBiffRecord(s, at, type, d, len, wb.complete)) {
    std::string rec = s.substr(d, len);
    if (type == 0x000A) break;  // EOF of the globals
    if (type == 0x00FC) {
      inSst = true;
      sst.segments.push_back(rec);
    } else if (type == 0x003C && inSst) {
      sst.segments.push_back(rec);
    } else {
      inSst = false;
    }
    switch (type) {
      case 0x002F: wb.encrypted = true; break;
      case 0x0022: wb.date1904 = le16(rec, 0) == 1; break;
      case 0x003D: wb.activeTab = le16(rec, 10); break;
      case 0x041E: wb.formats[le16(rec, 0)] = biffString(rec, 2, false); break;
      case 0x00E0: wb.xfFormat.push_back(le16(rec, 2)); break;
      case 0x0085:
        if (rec.size() >= 8 && rec[5] == 0) wb.sheets.push_back(TBiffSheet{biffString(rec, 6, true), le32(rec, 0), {}, {}});
        else if (rec.size() >= 8) wb.sheets.push_back(TBiffSheet{biffString(rec, 6, true), 0, {}, {}});
        break;
      default: break;
    }
  }
  readSharedStrings(sst, wb.shared);
  for (TBiffSheet &sheet : wb.sheets) {
    if (wb.cellCount > maxCells) break;
    const int64_t before = wb.cellCount;
    if (sheet.offset == 0) continue;  // a chart or macro sheet
    if (sheet.offset + 4 > s.size() || le16(s, sheet.offset) != 0x0809) {
      wb.complete = false;
      continue;
    }
    at = sheet.offset;
    TBiffCell *pendingString = nullptr;
    while (nextBiffRecord(s, at, type, d, len, wb.complete)) {
      // the records of a small stream can name many cells (one MULRK up to
      // ten thousand): they are not all kept before the limit is checked
      if (before + int64_t(sheet.cells.size()) > maxCells) break;
      if (type == 0x000A) break;
      if (len < 6 && type != 0x0207) continue;
      uint32_t row = le16(s, d), col = le16(s, d + 2);
      uint16_t xf = le16(s, d + 4);
      switch (type) {
        case 0x0203:
          if (len >= 14) sheet.cells[{row, col}] = TBiffCell{TBiffCell::number, xf, leDouble(s, d + 6), {}};
          break;
        case 0x027E:
          if (len >= 10) sheet.cells[{row, col}] = TBiffCell{TBiffCell::number, xf, rkValue(le32(s, d + 6)), {}};
          break;
        case 0x00BD: {
          size_t n = len >= 6 ? (len - 6) / 6 : 0;
          for (size_t k = 0; k < n; ++k)
            sheet.cells[{row, uint32_t(col + k)}] =
                TBiffCell{TBiffCell::number, le16(s, d + 4 + k * 6), rkValue(le32(s, d + 6 + k * 6)), {}};
          break;
        }
        case 0x0205:
          if (len >= 8) {
            uint8_t value = uint8_t(s[d + 6]), isError = uint8_t(s[d + 7]);
            sheet.cells[{row, col}] = isError ? TBiffCell{TBiffCell::error, xf, 0, biffError(value)}
                                              : TBiffCell{TBiffCell::boolean, xf, double(value), {}};
          }
          break;
        case 0x0006:
          if (len >= 20) {
            TBiffCell cell{TBiffCell::number, xf, leDouble(s, d + 6), {}};
            if (le16(s, d + 12) == 0xFFFF) {
              uint8_t kind = uint8_t(s[d + 6]), value = uint8_t(s[d + 8]);
              if (kind == 0) cell = TBiffCell{TBiffCell::string, xf, 0, {}};
              else if (kind == 1) cell = TBiffCell{TBiffCell::boolean, xf, double(value), {}};
              else if (kind == 2) cell = TBiffCell{TBiffCell::error, xf, 0, biffError(value)};
              else cell = TBiffCell{TBiffCell::string, xf, 0, {}};
            }
            TBiffCell &stored = sheet.cells[{row, col}] = cell;
            pendingString = (cell.kind == TBiffCell::string && uint8_t(s[d + 6]) == 0) ? &stored : nullptr;
            continue;
          }
          break;
        case 0x0207:
          if (pendingString) pendingString->text = biffString(s.substr(d, len), 0, false);
          break;
        case 0x00FD:
          if (len >= 10) {
            uint32_t index = le32(s, d + 6);
            sheet.cells[{row, col}] =
                TBiffCell{TBiffCell::string, xf, 0, {}, index < wb.shared.size() ? int64_t(index) : -1};
          }
          break;
        case 0x0204:
          if (wb.biff8 && len >= 9) sheet.cells[{row, col}] = TBiffCell{TBiffCell::string, xf, 0, biffString(s.substr(d + 6, len - 6), 0, false)};
          break;
        case 0x00E5: {
          uint16_t count = le16(s, d);
          for (size_t k = 0; k < count && d + 2 + k * 8 + 8 <= at; ++k) {
            size_t m = d + 2 + k * 8;
            sheet.merges.push_back({le16(s, m), le16(s, m + 2), le16(s, m + 4), le16(s, m + 6)});
          }
          break;
        }
        default: break;
      }
      // shared formulas and arrays may stand between a formula and its string
      if (type != 0x04BC && type != 0x0221 && type != 0x0236) pendingString = nullptr;
    }
    wb.cellCount = before + int64_t(sheet.cells.size());
  }
  wb.ok = true;
  return wb;
}

// ---- xls (FreeXL) -------------------------------------------------------------

// Cells of the BIFF records into the sheets of the same names.
bool applyBiffCells(TSpreadsheetWorkbook &book, const TBiffWorkbook &biff, const TSpreadsheetReadOptions &options,
                    TSpreadsheetBudget &budget, std::string &error) {
  // Values with their number formats, formula results, booleans and merges.
  auto formatOf = [&](uint16_t xf) -> std::string {
    if (xf >= biff.xfFormat.size()) return "General";
    uint16_t id = biff.xfFormat[xf];
    auto it = biff.formats.find(id);
    if (it != biff.formats.end()) return it->second;
    const char *code = builtinFormat(id);
    return code ? code : options.shortDateFormat;
  };
  for (const TBiffSheet &bs : biff.sheets) {
    TSpreadsheetSheet *sheet = nullptr;
    for (auto &candidate : book.sheets)
      if (candidate->name == bs.name) sheet = candidate.get();
    if (!sheet) continue;
    for (const auto &[pos, cell] : bs.cells) {
      std::string text;
      switch (cell.kind) {
        case TBiffCell::number: {
          std::string code = formatOf(cell.xf);
          text = formatSpreadsheetNumber(excelSerialToShown(cell.value, biff.date1904, code), code, options);
          break;
        }
        case TBiffCell::boolean: text = cell.value != 0 ? "TRUE" : "FALSE"; break;
        case TBiffCell::error: text = cell.text; break;
        case TBiffCell::string: text = cell.shared >= 0 ? biff.shared[size_t(cell.shared)] : cell.text; break;
      }
      if (text.empty()) {
        sheet->removeCell(pos.first, pos.second);
        continue;
      }
      if (!budget.take(sheet->cell(pos.first, pos.second) ? 0 : 1, int64_t(text.size()), error)) return false;
      sheet->setCell(pos.first, pos.second, text);
    }
    for (const auto &m : bs.merges) clearMergedRange(*sheet, m[0], m[1], m[2], m[3]);
  }
  if (biff.activeTab >= 0 && biff.activeTab < int(book.sheets.size())) book.activeSheet = biff.activeTab;
  return true;
}


// FreeXL for the older BIFF5 workbooks (Excel 5 to 95), with the extras of
// the records.
bool readXlsWithFreeXL(const std::string &fileName, TSpreadsheetWorkbook &book, const TBiffWorkbook &biff,
                       const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget, std::string &error) {
  const void *handle = nullptr;
  int rc = freexl_open(fileName.c_str(), &handle);
  if (rc != FREEXL_OK || !handle) {
    if (handle) freexl_close(handle);
    error = rc == FREEXL_INSUFFICIENT_MEMORY ? "The xls file is too large to be read."
                                      : "The xls file is damaged or truncated and cannot be read (FreeXL error " +
                                            std::to_string(rc) + ").";
    return false;
  }
  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    freexl_close(handle);
    error = "The spreadsheet file is password-protected and cannot be read.";
    return false;
  }
  unsigned int sheetCount = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
  for (unsigned short s = 0; s < sheetCount; ++s) {
    const char *name = nullptr;
    freexl_get_worksheet_name(handle, s, &name);
    TSpreadsheetSheet *sheet = book.addSheet(name ? name : "");
    if (freexl_select_active_worksheet(handle, s) != FREEXL_OK) continue;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) continue;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
        std::string text;
        double serial;
        switch (v.type) {
          case FREEXL_CELL_INT: text = std::to_string(v.value.int_value); break;
          case FREEXL_CELL_DOUBLE: text = formatGeneralNumber(v.value.double_value, options.decimalSeparator); break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT: text = v.value.text_value ? v.value.text_value : ""; break;
          case FREEXL_CELL_DATE:
            if (v.value.text_value && isoToSerial(v.value.text_value, serial))
              text = formatSpreadsheetNumber(serial, options.shortDateFormat, options);
            break;
          case FREEXL_CELL_DATETIME:
            if (v.value.text_value) {
              std::string t = v.value.text_value;
              if (t.size() > 10) t[10] = 'T';
              if (isoToSerial(t, serial)) text = formatSpreadsheetNumber(serial, options.shortDateFormat + " hh:mm", options);
            }
            break;
          case FREEXL_CELL_TIME:
            if (v.value.text_value && isoToSerial(v.value.text_value, serial))
              text = formatSpreadsheetNumber(serial, "hh:mm:ss", options);
            break;
          default: continue;
        }
        if (text.empty()) continue;
        if (!budget.take(1, int64_t(text.size()), error)) {
          freexl_close(handle);
          return false;
        }
        sheet->setCell(r, c, text);
      }
    }
  }
  freexl_close(handle);
  if (book.sheets.empty()) {
    error = "The spreadsheet file holds no sheet.";
    return false;
  }
  return applyBiffCells(book, biff, options, budget, error);
}

}  // namespace

// Excel 97 and later files are read whole by our own record reader: FreeXL
// reads out of bounds on some damaged files, and a damaged file must give a
// message, never undefined behaviour.
bool readXls(const std::string &fileName, const std::string &fileBytes, TSpreadsheetWorkbook &book,
             const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget, std::string &error) {
  TBiffWorkbook biff = readBiff(fileBytes, options.maxCells);
  if (biff.cellCount > options.maxCells) return budget.take(biff.cellCount, 0, error);
  if (biff.encrypted) {
    error = "The spreadsheet file is password-protected and cannot be read.";
    return false;
  }
  if (!biff.ok || !biff.complete) {
    error = "The xls file is damaged or truncated and cannot be read.";
    return false;
  }
  if (!biff.biff8) return readXlsWithFreeXL(fileName, book, biff, options, budget, error);
  for (const TBiffSheet &bs : biff.sheets) book.addSheet(bs.name);
  if (book.sheets.empty()) {
    error = "The spreadsheet file holds no sheet.";
    return false;
  }
  return applyBiffCells(book, biff, options, budget, error);
}

bool isCompoundFile(const std::string &bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

// An encrypted Office Open XML file is a compound file with these streams.
bool isEncryptedOoxml(const std::string &bytes) {
  static const char16_t name[] = u"EncryptionInfo";
  std::string pattern(reinterpret_cast<const char *>(name), sizeof name - 2);
  return bytes.find(pattern) != std::string::npos;
}

}  // namespace spreadsheet_detail
