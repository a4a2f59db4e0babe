#include "platform/spreadsheet/Xlsx.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/spreadsheet/NumberFormats.h"
#include "platform/spreadsheet/SheetCommon.h"
#include "platform/spreadsheet/ZipPackage.h"

namespace spreadsheet_detail {

namespace {

// A cell reference "BC12" -> 0-based row and column.
bool parseCellRef(const char *ref, uint32_t &row, uint32_t &col) {
  uint64_t c = 0, r = 0;
  const char *p = ref;
  while (*p == '$') ++p;
  int letters = 0;
  while (std::isalpha(static_cast<unsigned char>(*p))) {
    c = c * 26 + uint64_t(std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
    if (++letters > 4) return false;
    ++p;
  }
  while (*p == '$') ++p;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    r = r * 10 + uint64_t(*p - '0');
    if (++digits > 8) return false;
    ++p;
  }
  if (*p || letters == 0 || digits == 0 || r == 0 || c == 0) return false;
  row = uint32_t(r - 1);
  col = uint32_t(c - 1);
  return true;
}

// "_x000D_" escapes of Office Open XML strings.
std::string decodeOoxmlEscapes(const std::string &s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' &&
        std::all_of(s.begin() + long(i) + 2, s.begin() + long(i) + 6,
                    [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
      unsigned code = unsigned(std::stoul(s.substr(i + 2, 4), nullptr, 16));
      std::u16string u(1, char16_t(code));
      out += utf16ToUtf8(u);
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Text of all <t> below a node, without phonetic runs.
void collectRunText(pugi::xml_node node, std::string &out) {
  // iterative walk: an attacker's deep nesting must not exhaust the stack
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() != pugi::node_element) continue;
    const char *ln = localName(n.name());
    if (std::strcmp(ln, "rPh") == 0) continue;
    if (std::strcmp(ln, "t") == 0) {
      out += n.text().get();
      continue;
    }
    for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }
}

class TXlsxReader {
 public:
  TXlsxReader(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget)
      : zip_(zip), book_(book), options_(options), budget_(budget) {}

  bool read(std::string &error) {
    std::string text;
    // The workbook part, from the package relationships.
    std::string workbookPart = "xl/workbook.xml";
    if (zip_.read("_rels/.rels", text, error, false)) {
      pugi::xml_document rels;
      if (!parseXml(rels, text, "_rels/.rels", error)) return false;
      for (pugi::xml_node r : child(rels, "Relationships").children()) {
        std::string type = attr(r, "Type");
        if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) {
          std::string resolved;
          if (!resolvePartName("", attr(r, "Target"), resolved)) {
            error = "The spreadsheet file is damaged: a relationship points outside the file.";
            return false;
          }
          workbookPart = resolved;
          break;
        }
      }
    }
    if (!zip_.read(workbookPart, text, error)) return false;
    pugi::xml_document wb;
    if (!parseXml(wb, text, workbookPart, error)) return false;
    pugi::xml_node workbook = child(wb, "workbook");
    pugi::xml_node pr = child(workbook, "workbookPr");
    std::string d1904 = attr(pr, "date1904");
    date1904_ = d1904 == "1" || d1904 == "true";
    pugi::xml_node view = child(child(workbook, "bookViews"), "workbookView");
    int activeTab = std::atoi(attr(view, "activeTab"));

    std::string folder = workbookPart.substr(0, workbookPart.rfind('/') + 1);
    std::string relsName = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    std::map<std::string, std::string> targets;
    std::string sharedPart, stylesPart;
    if (zip_.read(relsName, text, error, false)) {
      pugi::xml_document rels;
      if (!parseXml(rels, text, relsName, error)) return false;
      for (pugi::xml_node r : child(rels, "Relationships").children()) {
        std::string resolved;
        if (std::string(attr(r, "TargetMode")) == "External") continue;
        if (!resolvePartName(folder, attr(r, "Target"), resolved)) {
          error = "The spreadsheet file is damaged: a relationship points outside the file.";
          return false;
        }
        std::string type = attr(r, "Type");
        targets[attr(r, "Id")] = resolved;
        if (type.find("/sharedStrings") != std::string::npos) sharedPart = resolved;
        if (type.find("/styles") != std::string::npos) stylesPart = resolved;
      }
    } else if (!error.empty()) {
      return false;
    }
    if (sharedPart.empty() && zip_.has(folder + "sharedStrings.xml")) sharedPart = folder + "sharedStrings.xml";
    if (stylesPart.empty() && zip_.has(folder + "styles.xml")) stylesPart = folder + "styles.xml";
    if (!sharedPart.empty() && !readSharedStrings(sharedPart, error)) return false;
    if (!stylesPart.empty() && !readStyles(stylesPart, error)) return false;

    int index = 0;
    for (pugi::xml_node s : child(workbook, "sheets").children()) {
      if (s.type() != pugi::node_element) continue;
      std::string rid = attr(s, "id");
      std::string part;
      auto it = targets.find(rid);
      if (it != targets.end())
        part = it->second;
      else
        part = folder + "worksheets/sheet" + std::to_string(index + 1) + ".xml";
      TSpreadsheetSheet *sheet = book_.addSheet(attr(s, "name"));
      if (!zip_.has(part)) {
        // chart sheets and dialog sheets have no cells
        ++index;
        continue;
      }
      if (!readSheet(part, *sheet, error)) return false;
      ++index;
    }
    if (book_.sheets.empty()) {
      error = "The spreadsheet file holds no sheet.";
      return false;
    }
    book_.activeSheet = (activeTab >= 0 && activeTab < int(book_.sheets.size())) ? activeTab : 0;
    return true;
  }

 private:
  bool readSharedStrings(const std::string &part, std::string &error) {
    std::string text;
    if (!zip_.read(part, text, error, false)) return error.empty();
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    for (pugi::xml_node si : child(doc, "sst").children()) {
      if (si.type() != pugi::node_element || std::strcmp(localName(si.name()), "si") != 0) continue;
      std::string s;
      collectRunText(si, s);
      shared_.push_back(decodeOoxmlEscapes(s));
    }
    return true;
  }

  bool readStyles(const std::string &part, std::string &error) {
    std::string text;
    if (!zip_.read(part, text, error, false)) return error.empty();
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    pugi::xml_node ss = child(doc, "styleSheet");
    for (pugi::xml_node f : child(ss, "numFmts").children())
      if (f.type() == pugi::node_element) formats_[std::atoi(attr(f, "numFmtId"))] = attr(f, "formatCode");
    for (pugi::xml_node xf : child(ss, "cellXfs").children())
      if (xf.type() == pugi::node_element) xfFormat_.push_back(std::atoi(attr(xf, "numFmtId")));
    return true;
  }

  std::string formatCodeOfStyle(int style) const {
    if (style < 0 || size_t(style) >= xfFormat_.size()) return "General";
    int id = xfFormat_[size_t(style)];
    auto it = formats_.find(id);
    if (it != formats_.end()) return it->second;
    const char *code = builtinFormat(id);
    return code ? code : options_.shortDateFormat;
  }

  std::string numberText(double value, int style) const {
    std::string code = formatCodeOfStyle(style);
    if (date1904_ && isDateFormatCode(code)) value += 1462;
    return formatSpreadsheetNumber(value, code, options_);
  }

  bool readSheet(const std::string &part, TSpreadsheetSheet &sheet, std::string &error) {
    std::string text;
    if (!zip_.read(part, text, error)) return false;
    pugi::xml_document doc;
    if (!parseXml(doc, text, part, error)) return false;
    text.clear();
    text.shrink_to_fit();
    pugi::xml_node ws = child(doc, "worksheet");
    uint32_t nextRow = 0;
    for (pugi::xml_node row : child(ws, "sheetData").children()) {
      if (row.type() != pugi::node_element || std::strcmp(localName(row.name()), "row") != 0) continue;
      uint32_t r = nextRow;
      const char *rAttr = attr(row, "r");
      if (*rAttr) {
        long v = std::atol(rAttr);
        if (v < 1 || v > 1048576) continue;
        r = uint32_t(v - 1);
      }
      nextRow = r + 1;
      uint32_t nextCol = 0;
      for (pugi::xml_node c : row.children()) {
        if (c.type() != pugi::node_element || std::strcmp(localName(c.name()), "c") != 0) continue;
        uint32_t cr = r, cc = nextCol;
        const char *ref = attr(c, "r");
        if (*ref && !parseCellRef(ref, cr, cc)) continue;
        if (cc >= 16384) continue;
        nextCol = cc + 1;
        std::string t = attr(c, "t");
        int style = std::atoi(attr(c, "s"));
        pugi::xml_node v = child(c, "v");
        std::string value;
        bool has = true;
        if (t == "inlineStr") {
          pugi::xml_node is = child(c, "is");
          if (is) {
            collectRunText(is, value);
            value = decodeOoxmlEscapes(value);
          } else if (v) {
            value = v.text().get();
          } else {
            has = false;
          }
        } else if (!v) {
          has = false;
        } else if (t == "s") {
          long idx = std::atol(v.text().get());
          if (idx >= 0 && size_t(idx) < shared_.size()) value = shared_[size_t(idx)];
        } else if (t == "str" || t == "e") {
          value = decodeOoxmlEscapes(v.text().get());
        } else if (t == "b") {
          value = std::string(v.text().get()) == "1" ? "TRUE" : "FALSE";
        } else if (t == "d") {
          double serial;
          if (isoToSerial(v.text().get(), serial))
            value = formatSpreadsheetNumber(serial, formatCodeOfStyle(style), options_);
          else
            value = v.text().get();
        } else {
          double number;
          if (parseDouble(v.text().get(), number))
            value = numberText(number, style);
          else
            value = v.text().get();
        }
        // An empty cell is stored as no cell: far-out empty cells cost
        // nothing and do not stretch the sheet.
        if (!has || value.empty()) continue;
        if (!budget_.take(1, int64_t(value.size()), error)) return false;
        sheet.setCell(cr, cc, value);
      }
    }
    // Merged ranges show only their first cell.
    for (pugi::xml_node m : child(ws, "mergeCells").children()) {
      std::string ref = attr(m, "ref");
      size_t colon = ref.find(':');
      if (colon == std::string::npos) continue;
      uint32_t r1, c1, r2, c2;
      if (!parseCellRef(ref.substr(0, colon).c_str(), r1, c1) || !parseCellRef(ref.substr(colon + 1).c_str(), r2, c2))
        continue;
      clearMergedRange(sheet, r1, r2, c1, c2);
    }
    return true;
  }

  TZipReader &zip_;
  TSpreadsheetWorkbook &book_;
  const TSpreadsheetReadOptions &options_;
  TSpreadsheetBudget &budget_;
  bool date1904_ = false;
  std::vector<std::string> shared_;
  std::map<int, std::string> formats_;
  std::vector<int> xfFormat_;
};

}  // namespace

bool readXlsx(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
              TSpreadsheetBudget &budget, std::string &error) {
  TXlsxReader reader(zip, book, options, budget);
  return reader.read(error);
}

namespace {

// libxlsxwriter writes numbers with printf, which follows LC_NUMERIC: on a
// German desktop a formula's value would become "7,5". While a workbook is
// written, this thread uses the "C" locale for numbers.
class TCNumericLocale {
 public:
  TCNumericLocale() {
    c_ = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_) old_ = uselocale(c_);
  }
  ~TCNumericLocale() {
    if (!c_) return;
    uselocale(old_);
    freelocale(c_);
  }
  TCNumericLocale(const TCNumericLocale &) = delete;
  TCNumericLocale &operator=(const TCNumericLocale &) = delete;

 private:
  locale_t c_ = static_cast<locale_t>(nullptr);
  locale_t old_ = static_cast<locale_t>(nullptr);
};

}  // namespace

bool writeXlsx(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  TCNumericLocale numbersInC;
  std::string temp = tempNameBeside(fileName);
  if (temp.empty()) {
    error = "The file could not be created: " + fileName;
    return false;
  }
  lxw_workbook_options opts{};
  opts.constant_memory = 1;  // rows are written in order; the memory stays small
  opts.tmpdir = nullptr;
  opts.use_zip64 = 0;
  lxw_workbook *wb = workbook_new_opt(temp.c_str(), &opts);
  if (!wb) {
    error = "The workbook could not be created.";
    fsRemove(temp, nullptr);
    return false;
  }
  bool ok = true;
  for (size_t s = 0; s < book.sheets.size() && ok; ++s) {
    const TSpreadsheetSheet &sheet = *book.sheets[s];
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name.empty() ? nullptr : sheet.name.c_str());
    if (!ws) {
      error = "The sheet name \"" + sheet.name + "\" is not allowed in a workbook.";
      ok = false;
      break;
    }
    if (int32_t(s) == book.activeSheet) worksheet_activate(ws);
    for (const TSheetRow &row : sheet.rows()) {
      for (const TSheetCell &cell : row.cells) {
        lxw_error rc;
        double number;
        if (!cell.formula.empty()) {
          std::string f = cell.formula[0] == '=' ? cell.formula : "=" + cell.formula;
          // the computed value goes with the formula, so readers that do not
          // calculate still see it
          if (looksNumeric(cell.text, number))
            rc = worksheet_write_formula_num(ws, row.row, lxw_col_t(cell.col), f.c_str(), nullptr, number);
          else
            rc = worksheet_write_formula_str(ws, row.row, lxw_col_t(cell.col), f.c_str(), nullptr, cell.text.c_str());
        } else {
          rc = worksheet_write_string(ws, row.row, lxw_col_t(cell.col), cell.text.c_str(), nullptr);
        }
        if (rc != LXW_NO_ERROR) {
          error = "The cell " + spreadsheetColumnName(cell.col) + std::to_string(row.row + 1) +
                  " could not be written: " + lxw_strerror(rc);
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
  }
  lxw_error rc = workbook_close(wb);
  if (ok && rc != LXW_NO_ERROR) {
    error = std::string("The workbook could not be written: ") + lxw_strerror(rc);
    ok = false;
  }
  if (!ok) {
    fsRemove(temp, nullptr);
    return false;
  }
  return commitTemp(temp, fileName, error);
}

}  // namespace spreadsheet_detail
