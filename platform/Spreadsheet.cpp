#include "platform/Spreadsheet.h"

#include <fcntl.h>
#include <freexl.h>
#include <pugixml.hpp>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"

// ===========================================================================
// Sheet model
// ===========================================================================

TSheetRow *TSpreadsheetSheet::rowFor(uint32_t row) {
  if (rows_.empty() || rows_.back().row < row) {
    rows_.push_back(TSheetRow{row, {}});
    return &rows_.back();
  }
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it != rows_.end() && it->row == row) return &*it;
  it = rows_.insert(it, TSheetRow{row, {}});
  return &*it;
}

TSheetCell &TSpreadsheetSheet::setCell(uint32_t row, uint32_t col, const std::string &text) {
  TSheetRow *r = rowFor(row);
  lastCol_ = std::max(lastCol_, col);
  auto &cells = r->cells;
  if (cells.empty() || cells.back().col < col) {
    cells.push_back(TSheetCell{col, text, {}});
    ++cellCount_;
    return cells.back();
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), col,
                             [](const TSheetCell &c, uint32_t value) { return c.col < value; });
  if (it != cells.end() && it->col == col) {
    it->text = text;
    it->formula.clear();
    return *it;
  }
  ++cellCount_;
  return *cells.insert(it, TSheetCell{col, text, {}});
}

const TSheetCell *TSpreadsheetSheet::cell(uint32_t row, uint32_t col) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it == rows_.end() || it->row != row) return nullptr;
  auto c = std::lower_bound(it->cells.begin(), it->cells.end(), col,
                            [](const TSheetCell &x, uint32_t value) { return x.col < value; });
  if (c == it->cells.end() || c->col != col) return nullptr;
  return &*c;
}

std::string TSpreadsheetSheet::cellText(uint32_t row, uint32_t col) const {
  const TSheetCell *c = cell(row, col);
  return c ? c->text : std::string();
}

void TSpreadsheetSheet::removeCell(uint32_t row, uint32_t col) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it == rows_.end() || it->row != row) return;
  auto c = std::lower_bound(it->cells.begin(), it->cells.end(), col,
                            [](const TSheetCell &x, uint32_t value) { return x.col < value; });
  if (c == it->cells.end() || c->col != col) return;
  it->cells.erase(c);
  --cellCount_;
  if (it->cells.empty()) rows_.erase(it);
  if (col == lastCol_) {
    lastCol_ = 0;
    for (const TSheetRow &r : rows_)
      if (!r.cells.empty()) lastCol_ = std::max(lastCol_, r.cells.back().col);
  }
}

uint32_t TSpreadsheetSheet::lastRow() const { return rows_.empty() ? 0 : rows_.back().row; }
uint32_t TSpreadsheetSheet::lastCol() const { return rows_.empty() ? 0 : lastCol_; }

TSpreadsheetSheet *TSpreadsheetWorkbook::addSheet(const std::string &name) {
  sheets.push_back(std::make_unique<TSpreadsheetSheet>());
  sheets.back()->name = name;
  return sheets.back().get();
}

TSpreadsheetSheet *TSpreadsheetWorkbook::active() const {
  if (sheets.empty()) return nullptr;
  if (activeSheet < 0 || activeSheet >= int32_t(sheets.size())) return sheets.front().get();
  return sheets[size_t(activeSheet)].get();
}

void TSpreadsheetWorkbook::clear() {
  sheets.clear();
  activeSheet = 0;
  format = sfUnknown;
}

std::string spreadsheetColumnName(uint32_t col) {
  std::string name;
  uint64_t n = uint64_t(col) + 1;
  while (n > 0) {
    n -= 1;
    name.insert(name.begin(), char('A' + n % 26));
    n /= 26;
  }
  return name;
}

TSpreadsheetFormat spreadsheetFormatByExtension(const std::string &fileName) {
  size_t slash = fileName.find_last_of("/\\");
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return sfByExtension;
  std::string ext = fileName.substr(dot + 1, 3);
  for (char &c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "CSV" || ext == "TXT") return sfCSV;
  if (ext == "XLS") return sfOOXML;
  if (ext == "ODS") return sfOpenDocument;
  return sfByExtension;
}

// ===========================================================================
// Number formats
// ===========================================================================

namespace {

const char *const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string lowerAscii(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One piece of a format section after quoting, escapes and brackets are read.
struct TFmtToken {
  enum Kind { literal, raw, elapsed } kind;
  std::string text;  // literal text, one raw character, or the elapsed unit letters ("hh")
};

// Splits a format code into sections at ";" outside quotes and brackets.
std::vector<std::string> splitSections(const std::string &code) {
  std::vector<std::string> sections(1);
  bool quoted = false;
  int bracket = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"' && bracket == 0) quoted = !quoted;
    if (!quoted) {
      if (c == '[') ++bracket;
      if (c == ']' && bracket > 0) --bracket;
      if (c == '\\' && i + 1 < code.size()) {
        sections.back() += c;
        sections.back() += code[++i];
        continue;
      }
      if (c == ';' && bracket == 0) {
        sections.emplace_back();
        continue;
      }
    }
    sections.back() += c;
  }
  return sections;
}

std::vector<TFmtToken> tokenize(const std::string &section) {
  std::vector<TFmtToken> tokens;
  auto addLiteral = [&](const std::string &text) {
    if (!tokens.empty() && tokens.back().kind == TFmtToken::literal)
      tokens.back().text += text;
    else
      tokens.push_back({TFmtToken::literal, text});
  };
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '"') {
      size_t end = section.find('"', i + 1);
      if (end == std::string::npos) end = section.size();
      addLiteral(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < section.size()) {
      // One escaped character; a UTF-8 sequence stays whole.
      size_t len = 1;
      while (i + 1 + len < section.size() && (static_cast<unsigned char>(section[i + 1 + len]) & 0xC0) == 0x80) ++len;
      addLiteral(section.substr(i + 1, len));
      i += len;
    } else if (c == '_' && i + 1 < section.size()) {
      addLiteral(" ");
      ++i;
    } else if (c == '*' && i + 1 < section.size()) {
      ++i;  // fill character: no room to fill in a text
    } else if (c == '[') {
      size_t end = section.find(']', i);
      if (end == std::string::npos) end = section.size();
      std::string inner = section.substr(i + 1, end - i - 1);
      std::string low = lowerAscii(inner);
      if (!low.empty() && low.find_first_not_of(low[0]) == std::string::npos &&
          (low[0] == 'h' || low[0] == 'm' || low[0] == 's')) {
        tokens.push_back({TFmtToken::elapsed, low});
      } else if (!inner.empty() && inner[0] == '$') {
        size_t dash = inner.find('-');
        addLiteral(inner.substr(1, dash == std::string::npos ? std::string::npos : dash - 1));
      }
      // colours, conditions and locales are not shown
      i = end;
    } else {
      tokens.push_back({TFmtToken::raw, std::string(1, c)});
    }
  }
  return tokens;
}

bool isDateSection(const std::vector<TFmtToken> &tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFmtToken &t = tokens[i];
    if (t.kind == TFmtToken::elapsed) return true;
    if (t.kind != TFmtToken::raw) continue;
    char c = char(std::tolower(static_cast<unsigned char>(t.text[0])));
    if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') return true;
    if (c == 'a' || c == 'g' || c == 'e' || c == 'b') {
      // "AM/PM", "A/P"; "e" and "g", "b" (eras) only next to other date parts
      if (c == 'a' && i + 2 < tokens.size() && tokens[i + 1].kind == TFmtToken::raw && tokens[i + 1].text == "/")
        return true;
    }
  }
  return false;
}

std::string padNumber(int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  return buffer;
}

std::string formatDate(double serial, const std::vector<TFmtToken> &tokens) {
  // Group raw letters into runs ("yyyy", "mm", ...).
  struct TRun {
    char letter;   // lower-case; 0 for literal
    int count;
    std::string text;
    bool minute = false;
  };
  std::vector<TRun> runs;
  bool ampm = false;
  int fracDigits = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFmtToken &t = tokens[i];
    if (t.kind == TFmtToken::literal) {
      runs.push_back({0, 0, t.text});
      continue;
    }
    if (t.kind == TFmtToken::elapsed) {
      runs.push_back({char(std::toupper(static_cast<unsigned char>(t.text[0]))), int(t.text.size()), {}});
      continue;
    }
    char c = t.text[0];
    char low = char(std::tolower(static_cast<unsigned char>(c)));
    // AM/PM and A/P
    if (low == 'a') {
      std::string rest;
      for (size_t j = i; j < tokens.size() && j < i + 5 && tokens[j].kind == TFmtToken::raw; ++j) rest += tokens[j].text;
      if (lowerAscii(rest.substr(0, 5)) == "am/pm") {
        runs.push_back({'p', 5, {}});
        ampm = true;
        i += 4;
        continue;
      }
      if (lowerAscii(rest.substr(0, 3)) == "a/p") {
        runs.push_back({'p', 3, {}});
        ampm = true;
        i += 2;
        continue;
      }
    }
    if (low == 'y' || low == 'm' || low == 'd' || low == 'h' || low == 's') {
      if (!runs.empty() && runs.back().letter == low && runs.back().text.empty())
        runs.back().count++;
      else
        runs.push_back({low, 1, {}});
      continue;
    }
    if (c == '.' || c == ',') {
      // fractional seconds: ".0", ".00" after seconds
      if (c == '.' && i + 1 < tokens.size() && tokens[i + 1].kind == TFmtToken::raw && tokens[i + 1].text == "0" &&
          !runs.empty() && (runs.back().letter == 's' || runs.back().letter == 'S')) {
        int n = 0;
        while (i + 1 < tokens.size() && tokens[i + 1].kind == TFmtToken::raw && tokens[i + 1].text == "0") {
          ++n;
          ++i;
        }
        runs.push_back({'f', n, {}});
        fracDigits = std::max(fracDigits, n);
        continue;
      }
    }
    if (!runs.empty() && runs.back().letter == 0)
      runs.back().text += t.text;
    else
      runs.push_back({0, 0, t.text});
  }
  // "m" next to hours or seconds means minutes.
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].letter != 'm' || runs[i].count > 2) continue;
    for (size_t j = i; j-- > 0;) {
      if (runs[j].letter == 0) continue;
      if (runs[j].letter == 'h' || runs[j].letter == 'H') runs[i].minute = true;
      break;
    }
    for (size_t j = i + 1; j < runs.size(); ++j) {
      if (runs[j].letter == 0) continue;
      if (runs[j].letter == 's' || runs[j].letter == 'S') runs[i].minute = true;
      break;
    }
  }
  // Round to the smallest unit shown.
  double scale = 86400.0 * std::pow(10.0, fracDigits);
  double ticks = std::round(serial * scale);
  double wholeDays = std::floor(ticks / scale);
  double dayTicks = ticks - wholeDays * scale;
  int64_t msInDay = int64_t(std::llround(dayTicks / std::pow(10.0, fracDigits) * 1000.0));
  if (fracDigits > 0) msInDay = int64_t(std::llround(dayTicks * 1000.0 / std::pow(10.0, fracDigits)));
  int hour = int(msInDay / 3600000), minute = int(msInDay / 60000 % 60), second = int(msInDay / 1000 % 60);
  int64_t fraction = int64_t(dayTicks) % int64_t(std::pow(10.0, fracDigits) + 0.5);
  int year = 1899, month = 12, day = 30;
  if (wholeDays > -693593 && wholeDays < 2958466) decodeDate(wholeDays, year, month, day);
  double totalSeconds = ticks / std::pow(10.0, fracDigits);

  std::string out;
  for (const TRun &r : runs) {
    switch (r.letter) {
      case 0: out += r.text; break;
      case 'y': out += r.count <= 2 ? padNumber(year % 100, 2) : padNumber(year, 4); break;
      case 'm':
        if (r.minute)
          out += padNumber(minute, r.count >= 2 ? 2 : 1);
        else if (r.count <= 2)
          out += padNumber(month, r.count);
        else if (r.count == 3)
          out += std::string(kMonthNames[month - 1]).substr(0, 3);
        else if (r.count == 5)
          out += kMonthNames[month - 1][0];
        else
          out += kMonthNames[month - 1];
        break;
      case 'd':
        if (r.count <= 2)
          out += padNumber(day, r.count);
        else {
          // serial 0 (1899-12-30) was a Saturday
          int index = int(((int64_t(wholeDays) % 7) + 7 + 6) % 7);
          out += r.count == 3 ? std::string(kDayNames[index]).substr(0, 3) : std::string(kDayNames[index]);
        }
        break;
      case 'h': {
        int h = hour;
        if (ampm) {
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += padNumber(h, r.count >= 2 ? 2 : 1);
        break;
      }
      case 's': out += padNumber(second, r.count >= 2 ? 2 : 1); break;
      case 'f': {
        std::string digits = padNumber(fraction, fracDigits);
        out += "." + digits.substr(0, size_t(r.count));
        break;
      }
      case 'p':
        if (r.count == 5)
          out += hour < 12 ? "AM" : "PM";
        else
          out += hour < 12 ? "A" : "P";
        break;
      case 'H': out += padNumber(int64_t(std::floor(totalSeconds / 3600.0)), r.count); break;
      case 'M': out += padNumber(int64_t(std::floor(totalSeconds / 60.0)), r.count); break;
      case 'S': out += padNumber(int64_t(std::floor(totalSeconds)), r.count); break;
      default: break;
    }
  }
  return out;
}

// v (not negative) with d decimals, rounded half away from zero on its
// 15 significant digits, as spreadsheet programs show numbers ("2.5" with
// no decimals is "3", "2.675" with two is "2.68").
std::string fixedRound(double v, int d) {
  if (!(v > 0) || !std::isfinite(v)) return d > 0 ? "0." + std::string(size_t(d), '0') : "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", v);
  std::string digits(1, buffer[0]);
  digits.append(buffer + 2, 14);
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  int intDigits = exponent + 1;
  int keep = intDigits + d;
  if (keep < 0) return d > 0 ? "0." + std::string(size_t(d), '0') : "0";
  std::string kept;
  bool roundUp = false;
  if (keep >= 0) {
    kept = digits.substr(0, size_t(std::min(keep, 15)));
    if (keep < 15) roundUp = digits[size_t(keep)] >= '5';
    if (int(kept.size()) < keep) kept.append(size_t(keep) - kept.size(), '0');
  }
  if (roundUp) {
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i >= 0)
      kept[size_t(i)]++;
    else {
      kept.insert(kept.begin(), '1');
      ++intDigits;
    }
  }
  // kept holds the digits from the first significant one to the last decimal
  std::string intPart, fracPart;
  int total = intDigits + d;
  if (int(kept.size()) < total) kept.insert(0, size_t(total) - kept.size(), '0');
  if (intDigits > 0) {
    intPart = kept.substr(0, size_t(intDigits));
    fracPart = kept.substr(size_t(intDigits));
  } else {
    intPart = "0";
    fracPart = std::string(size_t(std::min(-intDigits, d)), '0') + kept;
    fracPart = fracPart.substr(fracPart.size() - size_t(d));
  }
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  return d > 0 ? intPart + "." + fracPart : intPart;
}

void insertThousands(std::string &digits, char separator) {
  if (!separator) return;
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), 1, separator);
}

std::string formatFraction(double value, const std::vector<TFmtToken> &tokens, size_t slash, bool showMinus);

std::string formatNumberSection(double value, const std::vector<TFmtToken> &tokens, bool showMinus,
                                const TSpreadsheetReadOptions &options) {
  // General inside a section, possibly with literals around it.
  std::string rawText;
  for (const TFmtToken &t : tokens)
    if (t.kind == TFmtToken::raw) rawText += t.text;
  std::string low = lowerAscii(rawText);
  size_t general = low.find("general");
  if (general != std::string::npos) {
    std::string out;
    size_t rawPos = 0;
    bool done = false;
    for (const TFmtToken &t : tokens) {
      if (t.kind == TFmtToken::literal) {
        out += t.text;
        continue;
      }
      if (rawPos >= general && rawPos < general + 7) {
        if (!done) out += formatGeneralNumber(showMinus ? value : std::fabs(value), options.decimalSeparator);
        done = true;
      } else {
        out += t.text;
      }
      rawPos += t.text.size();
    }
    return out;
  }
  // Where the zones are: integer placeholders, decimal point, exponent.
  int intZeros = 0, fracZeros = 0, fracHashes = 0, percents = 0, expDigits = 0;
  bool grouping = false, hasPoint = false, hasExp = false, expPlus = false, anyPlaceholder = false;
  int trailingCommas = 0;
  size_t firstPlaceholder = tokens.size(), lastPlaceholder = 0, pointIndex = tokens.size(), expIndex = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFmtToken &t = tokens[i];
    if (t.kind != TFmtToken::raw) continue;
    char c = t.text[0];
    bool placeholder = c == '0' || c == '#' || c == '?';
    if (hasExp) {
      if (placeholder) ++expDigits;
      continue;
    }
    if (placeholder) {
      anyPlaceholder = true;
      firstPlaceholder = std::min(firstPlaceholder, i);
      lastPlaceholder = i;
      if (hasPoint) {
        if (c == '#') ++fracHashes;
        else ++fracZeros;
      } else if (c == '0') {
        ++intZeros;
      }
      trailingCommas = 0;
    } else if (c == '.' && !hasPoint) {
      hasPoint = true;
      pointIndex = i;
    } else if (c == ',' && anyPlaceholder && !hasPoint) {
      ++trailingCommas;  // grouping when a placeholder follows, else scaling
    } else if (c == '%') {
      ++percents;
    } else if ((c == 'E' || c == 'e') && i + 1 < tokens.size() && tokens[i + 1].kind == TFmtToken::raw &&
               (tokens[i + 1].text == "+" || tokens[i + 1].text == "-")) {
      hasExp = true;
      expPlus = tokens[i + 1].text == "+";
      expIndex = i;
    }
    if (c != ',' && !placeholder) {
      // a comma run ended by something else than a placeholder
    }
  }
  // grouping: a comma between integer placeholders
  for (size_t i = firstPlaceholder; i < tokens.size() && i < std::min(pointIndex, expIndex); ++i) {
    if (tokens[i].kind == TFmtToken::raw && tokens[i].text == "," && i < lastPlaceholder) {
      for (size_t j = i + 1; j < tokens.size() && j <= lastPlaceholder; ++j) {
        if (tokens[j].kind == TFmtToken::raw &&
            (tokens[j].text == "0" || tokens[j].text == "#" || tokens[j].text == "?") &&
            (j < pointIndex || pointIndex == tokens.size())) {
          grouping = true;
          break;
        }
      }
    }
  }
  if (anyPlaceholder && !hasPoint && !hasExp) {
    for (size_t i = firstPlaceholder + 1; i + 1 < tokens.size(); ++i) {
      const TFmtToken &next = tokens[i + 1];
      bool denominator = next.kind == TFmtToken::raw && (std::isdigit(static_cast<unsigned char>(next.text[0])) ||
                                                         next.text == "#" || next.text == "?");
      if (tokens[i].kind == TFmtToken::raw && tokens[i].text == "/" && denominator)
        return formatFraction(value, tokens, i, showMinus);
    }
  }
  if (!anyPlaceholder) {
    // Only literals: the literal text itself.
    std::string out;
    for (const TFmtToken &t : tokens) out += t.text;
    return out;
  }
  double v = std::fabs(value);
  for (int i = 0; i < percents; ++i) v *= 100.0;
  if (!grouping)
    for (int i = 0; i < trailingCommas; ++i) v /= 1000.0;
  int fracDigits = fracZeros + fracHashes;
  std::string mantissa, exponent;
  int exp10 = 0;
  if (hasExp) {
    if (v != 0) {
      exp10 = int(std::floor(std::log10(v)));
      int intPlaces = std::max(1, intZeros);
      exp10 -= intPlaces - 1;
      v /= std::pow(10.0, exp10);
      // rounding may carry to the next power of ten
      double rounded = std::round(v * std::pow(10.0, fracDigits)) / std::pow(10.0, fracDigits);
      if (rounded >= std::pow(10.0, intPlaces)) {
        v /= 10.0;
        ++exp10;
      }
    }
  }
  std::string number = fixedRound(v, fracDigits);
  std::string intPart = number, fracPart;
  size_t dot = number.find('.');
  if (dot != std::string::npos) {
    intPart = number.substr(0, dot);
    fracPart = number.substr(dot + 1);
  }
  if (intPart == "0") intPart.clear();
  while (int(intPart.size()) < intZeros) intPart.insert(intPart.begin(), '0');
  // drop optional trailing fraction digits
  int keep = int(fracPart.size());
  while (keep > fracZeros && fracPart[size_t(keep) - 1] == '0') --keep;
  fracPart.resize(size_t(keep));
  if (grouping) insertThousands(intPart, options.thousandSeparator);

  bool negative = showMinus && value < 0 && (number.find_first_of("123456789") != std::string::npos || hasExp);
  const size_t intEnd = std::min(pointIndex, expIndex);
  // Without grouping, integer digits fill the placeholders from the right, so
  // literals between them stay in place ("000-000"); the leftmost one takes
  // what is left.
  std::vector<std::string> slots(tokens.size());
  if (!grouping) {
    std::string digits = intPart;
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? std::string() : digits.substr(nz);
    std::vector<size_t> places;
    for (size_t i = firstPlaceholder; i < intEnd && i < tokens.size(); ++i)
      if (tokens[i].kind == TFmtToken::raw && (tokens[i].text == "0" || tokens[i].text == "#" || tokens[i].text == "?"))
        places.push_back(i);
    size_t left = digits.size();
    for (size_t k = places.size(); k-- > 0;) {
      char c = tokens[places[k]].text[0];
      if (left > 0) {
        slots[places[k]] = k == 0 ? digits.substr(0, left) : digits.substr(left - 1, 1);
        left = k == 0 ? 0 : left - 1;
      } else {
        slots[places[k]] = c == '0' ? "0" : c == '?' ? " " : "";
      }
    }
  }
  std::string out = negative ? "-" : "";
  size_t fracPos = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFmtToken &t = tokens[i];
    if (t.kind == TFmtToken::literal) {
      out += t.text;
      continue;
    }
    char c = t.text[0];
    bool placeholder = c == '0' || c == '#' || c == '?';
    if (hasExp && i >= expIndex) {
      if (i == expIndex) {
        out += 'E';
        out += exp10 < 0 ? "-" : (expPlus ? "+" : "");
        out += padNumber(std::abs(exp10), std::max(1, expDigits));
        ++i;  // the sign
        while (i + 1 < tokens.size() && tokens[i + 1].kind == TFmtToken::raw &&
               (tokens[i + 1].text == "0" || tokens[i + 1].text == "#" || tokens[i + 1].text == "?"))
          ++i;
      } else {
        out += t.text;
      }
      continue;
    }
    if (c == ',') continue;  // grouping or scaling
    if (i == pointIndex) {
      out += options.decimalSeparator;
      continue;
    }
    if (placeholder && i < intEnd) {
      if (grouping) {
        if (i == firstPlaceholder) out += intPart;
      } else {
        out += slots[i];
      }
      continue;
    }
    if (placeholder) {  // the fraction digits, left to right
      if (fracPos < fracPart.size())
        out += fracPart[fracPos++];
      else if (c == '?')
        out += ' ';
      continue;
    }
    out += t.text;
  }
  return out;
}

// "# ?/?", "?/8", "# ??/100": the nearest fraction with the denominators the
// code allows.
std::string formatFraction(double value, const std::vector<TFmtToken> &tokens, size_t slash, bool showMinus) {
  auto isPlace = [&](size_t i) {
    return i < tokens.size() && tokens[i].kind == TFmtToken::raw &&
           (tokens[i].text == "0" || tokens[i].text == "#" || tokens[i].text == "?");
  };
  size_t numStart = slash;
  while (numStart > 0 && isPlace(numStart - 1)) --numStart;
  bool hasWhole = false;
  size_t first = tokens.size();
  for (size_t i = 0; i < numStart; ++i)
    if (isPlace(i)) {
      hasWhole = true;
      first = std::min(first, i);
    }
  if (!hasWhole) first = numStart;
  // the denominator: fixed digits, or as many digits as placeholders
  int64_t fixedDen = 0, maxDen = 1;
  size_t last = slash;
  if (slash + 1 < tokens.size() && tokens[slash + 1].kind == TFmtToken::raw && tokens[slash + 1].text[0] >= '1' &&
      tokens[slash + 1].text[0] <= '9') {
    for (size_t i = slash + 1; i < tokens.size() && tokens[i].kind == TFmtToken::raw && std::isdigit(static_cast<unsigned char>(tokens[i].text[0])) && fixedDen < 100000; ++i) {
      fixedDen = fixedDen * 10 + (tokens[i].text[0] - '0');
      last = i;
    }
  } else {
    int places = 0;
    for (size_t i = slash + 1; isPlace(i); ++i, ++places) last = i;
    for (int k = 0; k < std::min(places, 4); ++k) maxDen *= 10;
    maxDen = std::max<int64_t>(1, maxDen - 1);
  }
  double v = std::fabs(value);
  double whole = hasWhole ? std::floor(v) : 0;
  double frac = v - whole;
  int64_t bestNum = 0, bestDen = 1;
  if (fixedDen > 0) {
    bestDen = fixedDen;
    bestNum = int64_t(std::llround(frac * double(fixedDen)));
  } else {
    double bestErr = 2;
    for (int64_t den = 1; den <= maxDen; ++den) {
      int64_t num = int64_t(std::llround(frac * double(den)));
      double err = std::fabs(frac - double(num) / double(den));
      if (err < bestErr - 1e-12) {
        bestErr = err;
        bestNum = num;
        bestDen = den;
      }
    }
  }
  if (hasWhole && bestNum == bestDen && fixedDen == 0) {
    whole += 1;
    bestNum = 0;
  }
  std::string number;
  if (hasWhole) {
    if (whole > 0 || bestNum == 0) number = formatGeneralNumber(whole);
    if (bestNum > 0) number += (number.empty() ? "" : " ") + std::to_string(bestNum) + "/" + std::to_string(bestDen);
  } else {
    number = std::to_string(int64_t(whole) * bestDen + bestNum) + "/" + std::to_string(bestDen);
  }
  std::string out = showMinus && value < 0 ? "-" : "";
  for (size_t i = 0; i < first; ++i)
    if (tokens[i].text != ",") out += tokens[i].text;
  out += number;
  for (size_t i = last + 1; i < tokens.size(); ++i) out += tokens[i].text;
  return out;
}

}  // namespace

std::string formatGeneralNumber(double value, char decimalSeparator) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return value < 0 ? "-#NUM!" : "#NUM!";
  if (value == 0) return "0";
  char buffer[64];
  double a = std::fabs(value);
  if (a >= 1e15 || a < 1e-9) {
    std::snprintf(buffer, sizeof buffer, "%.14E", value);
    std::string s = buffer;
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    if (decimalSeparator != '.')
      std::replace(mant.begin(), mant.end(), '.', decimalSeparator);
    return mant + "E" + sign + digits;
  }
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string s = buffer;
  if (s.find('e') != std::string::npos) {
    // %g chose an exponent although the magnitude is moderate: write it out
    int decimals = std::max(0, 15 - int(std::floor(std::log10(a))) - 1);
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    s = buffer;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  if (decimalSeparator != '.') std::replace(s.begin(), s.end(), '.', decimalSeparator);
  return s;
}

std::string formatSpreadsheetNumber(double value, const std::string &formatCode, const TSpreadsheetReadOptions &options) {
  if (formatCode.empty() || lowerAscii(formatCode) == "general" || formatCode == "@")
    return formatGeneralNumber(value, options.decimalSeparator);
  std::vector<std::string> sections = splitSections(formatCode);
  size_t index = 0;
  bool showMinus = true;
  if (sections.size() >= 2 && value < 0) {
    index = 1;
    showMinus = false;
  } else if (sections.size() >= 3 && value == 0) {
    index = 2;
  }
  std::vector<TFmtToken> tokens = tokenize(sections[index]);
  if (sections[index].empty() && index > 0) return std::string();
  if (isDateSection(tokens)) {
    if (value < 0 && index == 0) return "###";  // no negative dates
    return formatDate(std::fabs(value), tokens);
  }
  return formatNumberSection(value, tokens, showMinus, options);
}

// ===========================================================================
// Zip containers
// ===========================================================================

namespace {

// A zip read from memory. Parts are looked up by their normalised name
// (case-insensitive, as package part names are). Entries whose names could
// point outside a folder (".." segments, a leading "/" or a drive) are never
// offered: nothing of this class writes files, and such names have no place
// in a spreadsheet package.
class TZipReader {
 public:
  ~TZipReader() {
    if (zip_) zip_discard(zip_);
  }

  bool open(const std::string &bytes, const TSpreadsheetReadOptions &options, std::string &error) {
    options_ = &options;
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
    if (!source) {
      error = "The spreadsheet file could not be opened as a zip container.";
      zip_error_fini(&zerr);
      return false;
    }
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!zip_) {
      zip_ = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    }
    if (!zip_) {
      zip_source_free(source);
      error = std::string("The spreadsheet file is damaged or truncated (zip: ") + zip_error_strerror(&zerr) + ").";
      zip_error_fini(&zerr);
      return false;
    }
    zip_error_fini(&zerr);
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char *name = zip_get_name(zip_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
      if (!name) continue;
      std::string n = name;
      if (!safeName(n)) continue;
      index_.emplace(lowerAscii(n), zip_uint64_t(i));
    }
    return true;
  }

  static bool safeName(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find_first_of("/\\", start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
      start = end + 1;
    }
    return true;
  }

  bool has(const std::string &name) const { return index_.count(lowerAscii(name)) > 0; }

  // Reads one part. False with a message when it is missing (only when
  // required), damaged, encrypted or too big.
  bool read(const std::string &name, std::string &out, std::string &error, bool required = true) {
    out.clear();
    auto it = index_.find(lowerAscii(name));
    if (it == index_.end()) {
      if (required) error = "The spreadsheet file is damaged: its part " + name + " is missing.";
      return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, it->second, 0, &st) != 0) {
      error = "The spreadsheet file is damaged: its part " + name + " cannot be read.";
      return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "The spreadsheet file is password-protected and cannot be read.";
      return false;
    }
    int64_t limit = options_->maxPartBytes;
    if ((st.valid & ZIP_STAT_SIZE) && (int64_t(st.size) > limit || int64_t(st.size) < 0 ||
                                       totalRead_ + int64_t(st.size) > options_->maxTotalBytes)) {
      error = bombMessage(name, int64_t(st.size));
      return false;
    }
    zip_file_t *file = zip_fopen_index(zip_, it->second, 0);
    if (!file) {
      zip_error_t *ze = zip_get_error(zip_);
      if (zip_error_code_zip(ze) == ZIP_ER_NOPASSWD || zip_error_code_zip(ze) == ZIP_ER_WRONGPASSWD)
        error = "The spreadsheet file is password-protected and cannot be read.";
      else
        error = "The spreadsheet file is damaged: its part " + name + " cannot be unpacked (" + zip_error_strerror(ze) + ").";
      return false;
    }
    if (st.valid & ZIP_STAT_SIZE) out.reserve(size_t(st.size));
    char buffer[65536];
    for (;;) {
      zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) {
        error = "The spreadsheet file is damaged or truncated: its part " + name + " cannot be unpacked (" +
                zip_error_strerror(zip_file_get_error(file)) + ").";
        zip_fclose(file);
        out.clear();
        return false;
      }
      if (n == 0) break;
      out.append(buffer, size_t(n));
      // The declared size may lie: count what really comes out.
      if (int64_t(out.size()) > limit || totalRead_ + int64_t(out.size()) > options_->maxTotalBytes) {
        zip_fclose(file);
        error = bombMessage(name, -1);
        out.clear();
        return false;
      }
    }
    zip_fclose(file);
    totalRead_ += int64_t(out.size());
    return true;
  }

 private:
  std::string bombMessage(const std::string &name, int64_t declared) const {
    std::string s = "The spreadsheet file is refused: its part " + name + " would unpack to ";
    s += declared >= 0 ? std::to_string(declared) + " bytes" : "more";
    s += " than the limit of " + std::to_string(options_->maxPartBytes) + " bytes for one part (" +
         std::to_string(options_->maxTotalBytes) + " bytes for the whole file).";
    return s;
  }

  zip_t *zip_ = nullptr;
  std::unordered_map<std::string, zip_uint64_t> index_;
  const TSpreadsheetReadOptions *options_ = nullptr;
  int64_t totalRead_ = 0;
};

// Resolves a relationship target against the folder of its source part.
// False when the target leaves the package.
bool resolvePartName(const std::string &baseFolder, const std::string &target, std::string &out) {
  std::string path = (!target.empty() && target[0] == '/') ? target.substr(1) : baseFolder + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  out.clear();
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return !out.empty();
}

const char *localName(const char *name) {
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool parseXml(pugi::xml_document &doc, const std::string &text, const std::string &part, std::string &error) {
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
  if (!result) {
    error = "The spreadsheet file is damaged: its part " + part + " is not valid XML (" + result.description() + ").";
    return false;
  }
  return true;
}

// The first child element with this local name.
pugi::xml_node child(pugi::xml_node node, const char *name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), name) == 0) return c;
  return {};
}

const char *attr(pugi::xml_node node, const char *name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(localName(a.name()), name) == 0) return a.value();
  return "";
}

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

const char *builtinFormat(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return nullptr;  // the short date of the locale
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

// Serial day number of an ISO date-time text ("2024-03-05T10:20:30").
bool isoToSerial(const std::string &text, double &serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  int n = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if (n < 3) {
    n = std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s);
    if (n < 2) return false;
    serial = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return true;
  }
  TDateTime date;
  if (!tryEncodeDate(y, mo, d, date)) return false;
  serial = date + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  return true;
}

bool parseDouble(const char *text, double &value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  value = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
  return end && *end == 0;
}

// Empties the cells a merged range covers; its first cell keeps its text.
// Only the rows and columns of the range are looked at, so sheets with many
// merged ranges read quickly.
void clearMergedRange(TSpreadsheetSheet &sheet, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
  std::vector<std::pair<uint32_t, uint32_t>> covered;
  const auto &rows = sheet.rows();
  auto it = std::lower_bound(rows.begin(), rows.end(), r1, [](const TSheetRow &r, uint32_t v) { return r.row < v; });
  for (; it != rows.end() && it->row <= r2; ++it) {
    auto c = std::lower_bound(it->cells.begin(), it->cells.end(), c1,
                              [](const TSheetCell &x, uint32_t v) { return x.col < v; });
    for (; c != it->cells.end() && c->col <= c2; ++c)
      if (!(it->row == r1 && c->col == c1)) covered.emplace_back(it->row, c->col);
  }
  for (const auto &[r, c] : covered) sheet.removeCell(r, c);
}

// What a read may still store: cells and the bytes of their texts. Counted
// per stored cell, so that one shared string or one repeated cell cannot
// unpack into more memory than the limits allow.
struct TReadBudget {
  const TSpreadsheetReadOptions &options;
  int64_t cells = 0, textBytes = 0;

  bool take(int64_t cellCount, int64_t bytes, std::string &error) {
    cells += cellCount;
    textBytes += bytes;
    if (cells > options.maxCells) {
      error = "The spreadsheet file holds more cells than can be read (" + std::to_string(options.maxCells) + ").";
      return false;
    }
    if (textBytes > options.maxTextBytes) {
      error = "The spreadsheet file is refused: its cells would hold more than " +
              std::to_string(options.maxTextBytes) + " bytes of text.";
      return false;
    }
    return true;
  }
};

// ---- xlsx ------------------------------------------------------------------

class TXlsxReader {
 public:
  TXlsxReader(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options, TReadBudget &budget)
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
    if (date1904_) {
      std::vector<TFmtToken> tokens = tokenize(splitSections(code)[0]);
      if (isDateSection(tokens)) value += 1462;
    }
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
        if (!has) continue;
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
  TReadBudget &budget_;
  bool date1904_ = false;
  std::vector<std::string> shared_;
  std::map<int, std::string> formats_;
  std::vector<int> xfFormat_;
};

// ---- ods -------------------------------------------------------------------

// The paragraph text of an ods cell: its text:p children joined by line
// breaks, with text:s, text:tab and text:line-break expanded and spans,
// links and fields read through. Annotations are not part of it.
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
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node c = p.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    while (!stack.empty() && int64_t(out.size()) <= limit) {
      pugi::xml_node n = stack.back();
      stack.pop_back();
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        out += n.value();
        continue;
      }
      if (n.type() != pugi::node_element) continue;
      const char *name = localName(n.name());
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
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(t.c_str(), "PT%dH%dM%lfS", &h, &m, &s) >= 2)
      return formatSpreadsheetNumber((h * 3600.0 + m * 60.0 + s) / 86400.0, "hh:mm:ss", options);
  } else if (type == "boolean") {
    std::string b = attr(cell, "boolean-value");
    return b == "true" ? "TRUE" : "FALSE";
  } else if (type == "string") {
    return attr(cell, "string-value");
  }
  return std::string();
}

bool readOds(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options, TReadBudget &budget,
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
  if (!parseXml(doc, text, "content.xml", error)) return false;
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
        for (long k = 0; k < repeatRows && row < maxRow; ++k, ++row) {
          if (!budget.take(int64_t(rowCells.size()), rowBytes, error)) return false;
          for (const auto &cell : rowCells) sheet->setCell(uint32_t(row), cell.first, cell.second);
        }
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

// ---- xls (compound file and BIFF8 records) -------------------------------------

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

TBiffWorkbook readBiff(const std::string &fileBytes) {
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
    if (sheet.offset == 0) continue;  // a chart or macro sheet
    if (sheet.offset + 4 > s.size() || le16(s, sheet.offset) != 0x0809) {
      wb.complete = false;
      continue;
    }
    at = sheet.offset;
    TBiffCell *pendingString = nullptr;
    while (nextBiffRecord(s, at, type, d, len, wb.complete)) {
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
  }
  wb.ok = true;
  return wb;
}

// ---- xls (FreeXL) -------------------------------------------------------------

// Cells of the BIFF records into the sheets of the same names.
bool applyBiffCells(TSpreadsheetWorkbook &book, const TBiffWorkbook &biff, const TSpreadsheetReadOptions &options,
                    TReadBudget &budget, std::string &error) {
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
          double value = cell.value;
          if (biff.date1904 && isDateSection(tokenize(splitSections(code)[0]))) value += 1462;
          text = formatSpreadsheetNumber(value, code, options);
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
                       const TSpreadsheetReadOptions &options, TReadBudget &budget, std::string &error) {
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

// Excel 97 and later files are read whole by our own record reader: FreeXL
// reads out of bounds on some damaged files, and a damaged file must give a
// message, never undefined behaviour.
bool readXls(const std::string &fileName, const std::string &fileBytes, TSpreadsheetWorkbook &book,
             const TSpreadsheetReadOptions &options, TReadBudget &budget, std::string &error) {
  TBiffWorkbook biff = readBiff(fileBytes);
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

// ---- CSV ---------------------------------------------------------------------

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

bool readCsv(const std::string &bytes, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions & /*options*/,
             TReadBudget &budget, std::string &error) {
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
    if (!field.empty() || wasQuoted) {
      if (!budget.take(1, int64_t(field.size()), error)) return false;
      if (!field.empty()) sheet->setCell(row, col, field);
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

bool isCompoundFile(const std::string &bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

// An encrypted Office Open XML file is a compound file with these streams.
bool isEncryptedOoxml(const std::string &bytes) {
  static const char16_t name[] = u"EncryptionInfo";
  std::string pattern(reinterpret_cast<const char *>(name), sizeof name - 2);
  return bytes.find(pattern) != std::string::npos;
}

}  // namespace

bool TSpreadsheetWorkbook::readBytes(const std::string &bytes, const TSpreadsheetReadOptions &options) {
  clear();
  error.clear();
  TReadBudget budget{options};
  bool ok = false;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK", 2) == 0) {
    TZipReader zip;
    if (zip.open(bytes, options, error)) {
      if (zip.has("content.xml") && !zip.has("xl/workbook.xml")) {
        format = sfOpenDocument;
        ok = readOds(zip, *this, options, budget, error);
      } else if (zip.has("xl/workbook.xml") || zip.has("_rels/.rels")) {
        format = sfOOXML;
        TXlsxReader reader(zip, *this, options, budget);
        ok = reader.read(error);
      } else {
        error = "The zip file holds no spreadsheet.";
      }
    }
  } else if (isCompoundFile(bytes)) {
    if (isEncryptedOoxml(bytes))
      error = "The spreadsheet file is password-protected and cannot be read.";
    else
      error = "A legacy xls workbook can only be read from a file.";
  } else {
    format = sfCSV;
    ok = readCsv(bytes, *this, options, budget, error);
  }
  if (!ok) {
    std::string keep = error;
    clear();
    error = keep.empty() ? "The spreadsheet file cannot be read." : keep;
  }
  return ok;
}

bool TSpreadsheetWorkbook::readFile(const std::string &fileName, const TSpreadsheetReadOptions &options) {
  clear();
  error.clear();
  TFsError ferr;
  int fd = fsOpen(fileName, O_RDONLY, 0, &ferr);
  if (fd < 0) {
    error = "The file cannot be opened: " + ferr.text();
    return false;
  }
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    error = "The name is not that of a file: " + fileName;
  } else if (st.st_size > options.maxTotalBytes) {
    ok = false;
    error = "The file is too large to be read as a spreadsheet: " + fileName;
  } else {
    bytes.resize(size_t(st.st_size));
    int64_t n = fsReadAll(fd, bytes.data(), bytes.size(), fileName, &ferr);
    if (n < 0) {
      ok = false;
      error = "The file cannot be read: " + ferr.text();
    } else {
      bytes.resize(size_t(n));
    }
  }
  fsClose(fd, fileName, nullptr);
  if (!ok) return false;
  if (isCompoundFile(bytes) && !isEncryptedOoxml(bytes)) {
    TReadBudget budget{options};
    format = sfExcel8;
    if (!readXls(fileName, bytes, *this, options, budget, error)) {
      std::string keep = error;
      clear();
      error = keep;
      return false;
    }
    return true;
  }
  return readBytes(bytes, options);
}

// ===========================================================================
// Writing
// ===========================================================================

namespace {

// A temporary file beside the target, renamed over it once complete. The
// folder may be shared with other users, so the name is random and the file
// is created here exclusively: the writers that open it afterwards by name
// then open our own empty file, never a link or file somebody placed under a
// name they could foresee. '' when no such file can be made.
std::string tempNameBeside(const std::string &target) {
  const std::string folder = fsFolderOf(target);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return std::string();
    std::string name = folder + "/.~";
    for (unsigned char b : bytes) name += digits[b % 36];
    name += ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool commitTemp(const std::string &temp, const std::string &target, std::string &error) {
  TFsError err;
  int fd = fsOpen(temp, O_RDONLY, 0, &err);
  if (fd < 0 || !fsFsync(fd, temp, &err)) {
    if (fd >= 0) fsClose(fd, temp, nullptr);
    fsRemove(temp, nullptr);
    error = "The file could not be written: " + err.text();
    return false;
  }
  fsClose(fd, temp, nullptr);
  // keep the mode an existing file had
  TFsStamp old;
  if (fsGetStamp(target, old, true, nullptr) && old.exists) ::chmod(temp.c_str(), old.mode & 07777);
  if (!fsRename(temp, target, &err)) {
    fsRemove(temp, nullptr);
    error = "The file could not be written: " + err.text();
    return false;
  }
  fsSyncFolder(fsFolderOf(target), nullptr);
  return true;
}

bool looksNumeric(const std::string &text, double &value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  return parseDouble(text.c_str(), value) && std::isfinite(value);
}

bool writeXlsx(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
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
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", number);
            content += std::string(" office:value-type=\"float\" office:value=\"") + buffer + "\">";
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

bool writeCsv(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error) {
  std::string out = "\xEF\xBB\xBF";
  if (const TSpreadsheetSheet *sheet = book.active()) {
    uint32_t lastCol = sheet->lastCol();
    uint32_t nextRow = 0;
    for (const TSheetRow &row : sheet->rows()) {
      for (; nextRow < row.row; ++nextRow) out += "\r\n";
      size_t ci = 0;
      for (uint32_t c = 0; c <= lastCol; ++c) {
        if (c) out += ';';
        if (ci < row.cells.size() && row.cells[ci].col == c) {
          const std::string &t = row.cells[ci++].text;
          // commas and tabs are quoted too: a reader that guesses the
          // separator from the first line must not take one of them
          bool quote = t.find_first_of(";,\t\"\r\n") != std::string::npos ||
                       (!t.empty() && (t.front() == ' ' || t.back() == ' '));
          if (quote) {
            out += '"';
            for (char ch : t) {
              if (ch == '"') out += '"';
              out += ch;
            }
            out += '"';
          } else {
            out += t;
          }
        }
      }
      out += "\r\n";
      nextRow = row.row + 1;
    }
  }
  TFsError err;
  if (!fsReplaceFile(fileName, out.data(), out.size(), TFsReplaceOptions{}, &err)) {
    error = "The file could not be written: " + err.text();
    return false;
  }
  return true;
}

}  // namespace

bool TSpreadsheetWorkbook::writeFile(const std::string &fileName, TSpreadsheetFormat fmt) {
  error.clear();
  if (fmt == sfByExtension) fmt = spreadsheetFormatByExtension(fileName);
  if (fmt == sfByExtension) fmt = sfOOXML;
  switch (fmt) {
    case sfOOXML: return writeXlsx(*this, fileName, error);
    case sfOpenDocument: return writeOds(*this, fileName, error);
    case sfCSV: return writeCsv(*this, fileName, error);
    default: error = "This spreadsheet format cannot be written."; return false;
  }
}
