#include "platform/spreadsheet/Ods.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "platform/spreadsheet/SheetCommon.h"
#include "platform/spreadsheet/ZipPackage.h"

namespace spreadsheet_detail {

namespace {

// The paragraph text of an ods cell: its text:p children joined by line
// breaks, with text:s, text:tab and text:line-break expanded and spans,
// links and fields read through. Annotations are not part of it.
// Blanks, tabs and line ends written as characters collapse as in HTML: a
// run of them is one blank, none at the start or end of a paragraph (so
// the blank between two spans stays, and an indented file reads as a flat
// one); only text:s, text:tab and text:line-break keep their count.
// Stops soon after the text grows beyond the limit.
std::string odsCellText(pugi::xml_node cell, bool &hasParagraph, int64_t limit) {
  std::string out;
  hasParagraph = false;
  bool first = true;
  for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element) continue;
    const char *ln = localName(p.name());
    if (std::strcmp(ln, "p") != 0 && std::strcmp(ln, "h") != 0) continue;
    hasParagraph = true;
    if (!first) out += '\n';
    first = false;
    // a blank of collapsed white space is pending; at the paragraph start
    // white space is dropped
    bool pendingBlank = false, atStart = true;
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = p.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty() && int64_t(out.size()) <= limit) {
      pugi::xml_node n = stack.back();
      stack.pop_back();
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        for (const char *t = n.value(); *t; ++t) {
          const char c = *t;
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!atStart) pendingBlank = true;
            continue;
          }
          if (pendingBlank) out += ' ';
          pendingBlank = atStart = false;
          out += c;
        }
        continue;
      }
      if (n.type() != pugi::node_element) continue;
      const char *name = localName(n.name());
      const bool spaceElement =
          std::strcmp(name, "s") == 0 || std::strcmp(name, "tab") == 0 || std::strcmp(name, "line-break") == 0;
      if (spaceElement) {
        if (pendingBlank) out += ' ';
        pendingBlank = atStart = false;
      }
      if (std::strcmp(name, "s") == 0) {
        long count = std::atol(attr(n, "c"));
        if (count < 1) count = 1;
        out.append(size_t(std::min(count, 10000L)), ' ');
      } else if (std::strcmp(name, "tab") == 0) {
        out += '\t';
      } else if (std::strcmp(name, "line-break") == 0) {
        out += '\n';
      } else if (std::strcmp(name, "annotation") == 0 || std::strcmp(name, "note") == 0) {
        // not shown in the cell
      } else {
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
      }
    }
  }
  return out;
}

// A cell's value when it has no paragraph (files of other programs).
std::string odsValueText(pugi::xml_node cell, const TSpreadsheetReadOptions &options) {
  std::string type = attr(cell, "value-type");
  if (type == "float" || type == "currency" || type == "percentage") {
    double v;
    if (parseDouble(attr(cell, "value"), v))
      return type == "percentage" ? formatSpreadsheetNumber(v, "0%", options) : formatGeneralNumber(v, options.decimalSeparator);
  } else if (type == "date") {
    double serial;
    std::string text = attr(cell, "date-value");
    if (isoToSerial(text, serial))
      return formatSpreadsheetNumber(serial, text.find('T') != std::string::npos ? options.shortDateFormat + " hh:mm:ss"
                                                                                   : options.shortDateFormat,
                                     options);
  } else if (type == "time") {
    // PT12H34M56S
    std::string t = attr(cell, "time-value");
    double v[3] = {0, 0, 0};
    if (scanNumbers(t, "PTiHiMrS", v, 3) >= 2)
      return formatSpreadsheetNumber((v[0] * 3600.0 + v[1] * 60.0 + v[2]) / 86400.0, "hh:mm:ss", options);
  } else if (type == "boolean") {
    std::string b = attr(cell, "boolean-value");
    return b == "true" ? "TRUE" : "FALSE";
  } else if (type == "string") {
    return attr(cell, "string-value");
  }
  return std::string();
}

void xmlEscapeTo(std::string &out, const std::string &text, bool attribute) {
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default:
        if (c < 32 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';  // not allowed in XML 1.0
        else
          out += char(c);
    }
  }
}

// A paragraph's text with runs of blanks, tabs and line breaks as elements.
void odsParagraphs(std::string &out, const std::string &text) {
  out += "<text:p>";
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "</text:p><text:p>";
      ++i;
    } else if (c == '\t') {
      out += "<text:tab/>";
      ++i;
    } else if (c == ' ') {
      size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      size_t n = j - i;
      bool atStart = i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
      // a single blank inside the text stays; leading or repeated ones are counted
      if (n == 1 && !atStart && j < text.size()) {
        out += ' ';
      } else {
        size_t counted = atStart || j >= text.size() ? n : n - 1;
        if (counted < n) out += ' ';
        out += "<text:s";
        if (counted > 1) out += " text:c=\"" + std::to_string(counted) + "\"";
        out += "/>";
      }
      i = j;
    } else {
      size_t j = i;
      while (j < text.size() && text[j] != '\n' && text[j] != '\r' && text[j] != '\t' && text[j] != ' ') ++j;
      xmlEscapeTo(out, text.substr(i, j - i), false);
      i = j;
    }
  }
  out += "</text:p>";
}

// Excel-style references ("A1", "$B$2", "A1:B3") in OpenFormula form.
std::string toOpenFormula(const std::string &formula) {
  std::string f = formula[0] == '=' ? formula.substr(1) : formula;
  std::string out = "of:=";
  size_t i = 0;
  while (i < f.size()) {
    if (f[i] == '"') {
      size_t end = f.find('"', i + 1);
      end = end == std::string::npos ? f.size() : end + 1;
      out += f.substr(i, end - i);
      i = end;
      continue;
    }
    size_t j = i;
    while (j < f.size() && (f[j] == '$' || std::isalpha(static_cast<unsigned char>(f[j])))) ++j;
    size_t k = j;
    while (k < f.size() && (f[k] == '$' || std::isdigit(static_cast<unsigned char>(f[k])))) ++k;
    bool prevIdent = i > 0 && (std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_');
    if (j > i && k > j && !prevIdent && (k >= f.size() || f[k] != '(')) {
      std::string ref = f.substr(i, k - i);
      if (k < f.size() && f[k] == ':') {
        size_t m = k + 1;
        while (m < f.size() && (f[m] == '$' || std::isalnum(static_cast<unsigned char>(f[m])))) ++m;
        out += "[." + ref + ":." + f.substr(k + 1, m - k - 1) + "]";
        i = m;
      } else {
        out += "[." + ref + "]";
        i = k;
      }
      continue;
    }
    if (j > i) {
      out += f.substr(i, j - i);
      i = j;
    } else {
      out += f[i++];
    }
  }
  return out;
}

}  // namespace

bool readOds(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget,
             std::string &error) {
  std::string text;
  if (zip.read("META-INF/manifest.xml", text, error, false) && text.find("encryption-data") != std::string::npos) {
    error = "The spreadsheet file is password-protected and cannot be read.";
    return false;
  }
  error.clear();
  std::string activeName;
  if (zip.read("settings.xml", text, error, false)) {
    pugi::xml_document settings;
    if (settings.load_buffer(text.data(), text.size())) {
      for (const pugi::xpath_node &x : settings.select_nodes("//*[local-name()='config-item']")) {
        pugi::xml_node n = x.node();
        if (std::string(attr(n, "name")) == "ActiveTable") {
          activeName = n.text().get();
          break;
        }
      }
    }
  }
  error.clear();
  if (!zip.read("content.xml", text, error)) return false;
  pugi::xml_document doc;
  // White space between two spans is text of the cell: it is kept.
  if (!parseXml(doc, text, "content.xml", error, pugi::parse_ws_pcdata)) return false;
  text.clear();
  text.shrink_to_fit();
  pugi::xml_node spreadsheet = child(child(child(doc, "document-content"), "body"), "spreadsheet");
  if (!spreadsheet) {
    error = "The file is an OpenDocument file but no spreadsheet.";
    return false;
  }
  const uint32_t maxRow = 1u << 24, maxCol = 1u << 16;
  for (pugi::xml_node table : spreadsheet.children()) {
    if (table.type() != pugi::node_element || std::strcmp(localName(table.name()), "table") != 0) continue;
    TSpreadsheetSheet *sheet = book.addSheet(attr(table, "name"));
    if (sheet->name == activeName) book.activeSheet = int32_t(book.sheets.size() - 1);
    uint64_t row = 0;
    // rows may sit in header-rows, row-groups and rows elements, nested
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = table.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty() && row < maxRow) {
      pugi::xml_node n = stack.back();
      stack.pop_back();
      if (n.type() != pugi::node_element) continue;
      const char *name = localName(n.name());
      if (std::strcmp(name, "table-row-group") == 0 || std::strcmp(name, "table-header-rows") == 0 ||
          std::strcmp(name, "table-rows") == 0) {
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
        continue;
      }
      if (std::strcmp(name, "table-row") != 0) continue;
      long repeatRows = std::atol(attr(n, "number-rows-repeated"));
      if (repeatRows < 1) repeatRows = 1;
      // The row's cells once.
      std::vector<std::pair<uint32_t, std::string>> rowCells;
      int64_t rowBytes = 0;
      uint64_t col = 0;
      for (pugi::xml_node c = n.first_child(); c && col < maxCol; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char *cn = localName(c.name());
        bool covered = std::strcmp(cn, "covered-table-cell") == 0;
        if (!covered && std::strcmp(cn, "table-cell") != 0) continue;
        long repeatCols = std::atol(attr(c, "number-columns-repeated"));
        if (repeatCols < 1) repeatCols = 1;
        if (!covered) {
          bool hasParagraph;
          std::string value = odsCellText(c, hasParagraph, options.maxTextBytes);
          if (!hasParagraph) value = odsValueText(c, options);
          if (!value.empty()) {
            for (long k = 0; k < repeatCols && col + uint64_t(k) < maxCol; ++k) {
              // the row alone must fit before it is repeated
              rowBytes += int64_t(value.size());
              if (int64_t(rowCells.size()) >= options.maxCells || rowBytes > options.maxTextBytes)
                return budget.take(int64_t(rowCells.size()) + 1, rowBytes, error);
              rowCells.emplace_back(uint32_t(col + uint64_t(k)), value);
            }
          }
        }
        col += uint64_t(repeatCols);
      }
      if (!rowCells.empty()) {
        // All repetitions are counted before the first is stored: a file
        // over the limits is refused before it takes their memory.
        const int64_t repeats = std::min<int64_t>(repeatRows, int64_t(maxRow - row));
        if (!budget.take(int64_t(rowCells.size()) * repeats, rowBytes * repeats, error)) return false;
        for (int64_t k = 0; k < repeats; ++k, ++row)
          for (const auto &cell : rowCells) sheet->setCell(uint32_t(row), cell.first, cell.second);
      } else {
        row += uint64_t(repeatRows);
      }
    }
  }
  if (book.sheets.empty()) {
    error = "The spreadsheet file holds no sheet.";
    return false;
  }
  return true;
}

bool writeOds(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  static const char *const ns =
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
      " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
      " office:version=\"1.2\"";
  std::string content = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content") + ns +
                        "><office:body><office:spreadsheet>";
  for (const auto &sheetPtr : book.sheets) {
    const TSpreadsheetSheet &sheet = *sheetPtr;
    content += "<table:table table:name=\"";
    xmlEscapeTo(content, sheet.name, true);
    content += "\"><table:table-column table:number-columns-repeated=\"" + std::to_string(sheet.lastCol() + 1) + "\"/>";
    uint32_t nextRow = 0;
    for (const TSheetRow &row : sheet.rows()) {
      if (row.row > nextRow)
        content += "<table:table-row table:number-rows-repeated=\"" + std::to_string(row.row - nextRow) +
                   "\"><table:table-cell/></table:table-row>";
      content += "<table:table-row>";
      uint32_t nextCol = 0;
      for (const TSheetCell &cell : row.cells) {
        if (cell.col > nextCol) {
          uint32_t gap = cell.col - nextCol;
          content += gap > 1 ? "<table:table-cell table:number-columns-repeated=\"" + std::to_string(gap) + "\"/>"
                             : std::string("<table:table-cell/>");
        }
        double number;
        if (!cell.formula.empty()) {
          content += "<table:table-cell table:formula=\"";
          xmlEscapeTo(content, toOpenFormula(cell.formula), true);
          content += "\"";
          if (looksNumeric(cell.text, number)) {
            content += " office:value-type=\"float\" office:value=\"" +
                       formatDouble(number, std::chars_format::general, 17) + "\">";
          } else {
            content += " office:value-type=\"string\">";
          }
        } else {
          content += "<table:table-cell office:value-type=\"string\">";
        }
        odsParagraphs(content, cell.text);
        content += "</table:table-cell>";
        nextCol = cell.col + 1;
      }
      content += "</table:table-row>";
      nextRow = row.row + 1;
    }
    if (sheet.rows().empty()) content += "<table:table-row><table:table-cell/></table:table-row>";
    content += "</table:table>";
  }
  content += "</office:spreadsheet></office:body></office:document-content>\n";

  std::string settings = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings") + ns +
                         "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                         "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                         "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
                         "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">";
  if (TSpreadsheetSheet *a = book.active()) xmlEscapeTo(settings, a->name, false);
  settings += "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
              "</config:config-item-set></office:settings></office:document-settings>\n";
  static const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  static const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>\n";

  std::string temp = tempNameBeside(fileName);
  if (temp.empty()) {
    error = "The file could not be created: " + fileName;
    return false;
  }
  int zerr = 0;
  zip_t *zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!zip) {
    fsRemove(temp, nullptr);
    error = "The file could not be created: " + temp;
    return false;
  }
  struct TPart {
    const char *name;
    const std::string *data;
    bool store;
  } parts[] = {{"mimetype", &mimetype, true},
               {"content.xml", &content, false},
               {"settings.xml", &settings, false},
               {"META-INF/manifest.xml", &manifest, false}};
  bool ok = true;
  for (const TPart &p : parts) {
    zip_source_t *src = zip_source_buffer(zip, p.data->data(), p.data->size(), 0);
    zip_int64_t idx = src ? zip_file_add(zip, p.name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
    // a fast level: the content is large and repetitive, so it packs well anyway
    zip_set_file_compression(zip, zip_uint64_t(idx), p.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, p.store ? 0 : 1);
  }
  if (!ok) {
    error = std::string("The workbook could not be written: ") + zip_strerror(zip);
    zip_discard(zip);
    fsRemove(temp, nullptr);
    return false;
  }
  if (zip_close(zip) != 0) {
    error = std::string("The workbook could not be written: ") + zip_strerror(zip);
    zip_discard(zip);
    fsRemove(temp, nullptr);
    return false;
  }
  return commitTemp(temp, fileName, error);
}

}  // namespace spreadsheet_detail
