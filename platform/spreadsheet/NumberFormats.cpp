#include "platform/spreadsheet/NumberFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/RtlDate.h"
#include "platform/Spreadsheet.h"
#include "platform/spreadsheet/SheetCommon.h"

using spreadsheet_detail::formatDouble;
using spreadsheet_detail::lowerAscii;

namespace {

const char *const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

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

// 10000-01-01: dates and times are shown up to the end of the year 9999.
constexpr double kFirstSerialAfterYear9999 = 2958466;
// Fractions of a second are shown with up to three digits ("ss.000").
constexpr int kMaxSecondDigits = 3;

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
        n = std::min(n, kMaxSecondDigits);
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
  // "d.dddddddddddddde+xx": the first 15 significant digits
  const std::string scientific = formatDouble(v, std::chars_format::scientific, 14);
  std::string digits(1, scientific[0]);
  digits.append(scientific, 2, 14);
  int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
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
  // A large number times 100 per percent sign can run out of range: no
  // digits can show it (and the exponent below would be undefined).
  if (!std::isfinite(v)) return value < 0 ? "-#NUM!" : "#NUM!";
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
  // Beyond fifteen digits a fraction has nothing left to show and its
  // numerator no longer fits an integer: the number is written out over 1
  // (or over the fixed denominator).
  const bool huge = !hasWhole && frac * double(fixedDen > 0 ? fixedDen : maxDen) >= 1e15;
  if (huge) {
    bestDen = fixedDen > 0 ? fixedDen : 1;
  } else if (fixedDen > 0) {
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
  } else if (huge) {
    number = fixedRound(frac * double(bestDen), 0) + "/" + std::to_string(bestDen);
  } else {
    number = std::to_string(bestNum) + "/" + std::to_string(bestDen);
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
  double a = std::fabs(value);
  if (a >= 1e15 || a < 1e-9) {
    std::string s = formatDouble(value, std::chars_format::scientific, 14);
    size_t e = s.find('e');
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
  std::string s = formatDouble(value, std::chars_format::general, 15);
  if (s.find('e') != std::string::npos) {
    // %g chose an exponent although the magnitude is moderate: write it out
    int decimals = std::max(0, 15 - int(std::floor(std::log10(a))) - 1);
    s = formatDouble(value, std::chars_format::fixed, decimals);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  if (decimalSeparator != '.') std::replace(s.begin(), s.end(), '.', decimalSeparator);
  return s;
}

std::string formatSpreadsheetNumber(double value, const std::string &formatCode, const TSpreadsheetReadOptions &options) {
  // Infinity and NaN (a file may hold them) are no number a format can show;
  // they read as the error text of General, never through integer parts.
  if (formatCode.empty() || lowerAscii(formatCode) == "general" || formatCode == "@" || !std::isfinite(value))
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
    // nor dates after 9999-12-31, as the spreadsheet programs show them
    if (std::fabs(value) >= kFirstSerialAfterYear9999) return "###";
    return formatDate(std::fabs(value), tokens);
  }
  return formatNumberSection(value, tokens, showMinus, options);
}

namespace spreadsheet_detail {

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

bool isPointInTimeFormatCode(const std::string &code) {
  const std::vector<TFmtToken> tokens = tokenize(splitSections(code)[0]);
  return isDateSection(tokens) && std::none_of(tokens.begin(), tokens.end(), [](const TFmtToken &t) {
           return t.kind == TFmtToken::elapsed;
         });
}

double excelSerialToShown(double value, bool date1904, const std::string &code) {
  if (!isPointInTimeFormatCode(code)) return value;
  if (date1904) return value + 1462;
  return value >= 1 && value < 60 ? value + 1 : value;
}

}  // namespace spreadsheet_detail
