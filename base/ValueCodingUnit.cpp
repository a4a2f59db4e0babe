#include "base/ValueCodingUnit.h"

#include <array>
#include <cstdio>

#include "base/BasicsUnit.h"
#include "base/BuiltInKeys.h"
#include "base/SLUnit.h"

// ---- Position shift -----------------------------------------------------------

namespace {

// One coding table and one decoding table per position class (p mod 16):
// every byte's image, so coding a text is one look-up per byte.
struct TShiftTables {
  std::array<std::array<unsigned char, 256>, 16> code{}, decode{};
  TShiftTables() {
    for (int r = 0; r < 16; ++r) {
      for (int b = 0; b < 256; ++b) {
        code[r][b] = decode[r][b] = static_cast<unsigned char>(b);
      }
      auto shiftClass = [&](int first, int last, int amount) {
        const int size = last - first + 1;
        for (int b = first; b <= last; ++b) {
          const int moved = first + (b - first + amount) % size;
          code[r][b] = static_cast<unsigned char>(moved);
          decode[r][moved] = static_cast<unsigned char>(b);
        }
      };
      shiftClass(32, 47, r % 8);
      shiftClass('0', '9', r % 8);
      shiftClass('A', 'Z', r);
      shiftClass('a', 'z', r);
    }
  }
};

const TShiftTables &shiftTables() {
  static const TShiftTables tables;
  return tables;
}

void applyShift(std::string &text, const std::array<std::array<unsigned char, 256>, 16> &table) {
  const size_t n = text.size();
  char *data = text.data();
  size_t i = 0;
  // Sixteen bytes at a time, each with its own table as a fixed place, so
  // that a byte costs two loads and a store instead of working out its
  // position class (every stored value is coded and decoded through here).
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < 16; ++k)
      data[i + k] = static_cast<char>(table[(k + 1) & 15][static_cast<unsigned char>(data[i + k])]);
  for (; i < n; ++i)
    data[i] = static_cast<char>(table[(i + 1) & 15][static_cast<unsigned char>(data[i])]);
}

}  // namespace

std::string shiftScramble(const std::string &text) {
  std::string result = text;
  applyShift(result, shiftTables().code);
  return result;
}

std::string shiftUnscramble(const std::string &coded) {
  std::string result = coded;
  applyShift(result, shiftTables().decode);
  return result;
}

void shiftUnscrambleInPlace(std::string &text) { applyShift(text, shiftTables().decode); }

void shiftScrambleInPlace(std::string &text) { applyShift(text, shiftTables().code); }

const TPlainShiftTable &plainShiftTable() {
  // Per position class and byte: its image in the low byte, above it
  // kShiftNotPlain for a byte that is not plain and kShiftCodedQuotes for an
  // image that is a blank, a double quote or a comma, so that coding and both
  // checks take one look-up per byte.
  static const TPlainShiftTable table = [] {
    TPlainShiftTable made{};
    const auto &code = shiftTables().code;
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 256; ++b) {
        const unsigned char image = code[r][b];
        unsigned flags = 0;
        if (b < 32 || b > 127 || b == '&') flags |= kShiftNotPlain;
        if (image == ' ' || image == '"' || image == ',') flags |= kShiftCodedQuotes;
        made[r][b] = static_cast<uint16_t>(image | flags << 8);
      }
    return made;
  }();
  return table;
}

unsigned shiftScramblePlainTo(char *out, std::string_view text) {
  const size_t n = text.size();
  const auto &table = plainShiftTable();
  const auto *in = reinterpret_cast<const unsigned char *>(text.data());
  unsigned flags = 0;
  size_t i = 0;
  // Sixteen bytes at a time, each with its own row of the table (as in
  // applyShift).
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < 16; ++k) {
      const uint16_t e = table[(k + 1) & 15][in[i + k]];
      flags |= e;
      out[i + k] = static_cast<char>(e);
    }
  // The rest (most values: a few bytes).
  return flags >> 8 | shiftScramblePlainShortTo(out + i, text.substr(i), table);
}

bool shiftScramblePlainInto(std::string &out, std::string_view text) {
  out.resize(text.size());
  return (shiftScramblePlainTo(out.data(), text) & kShiftNotPlain) == 0;
}

// ---- Hex text and check value -------------------------------------------------

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

std::string checkHex(const std::string &text) {
  const TBuiltInKeys &keys = builtInKeys();
  unsigned sum = keys.checkValueStart;
  for (unsigned char b : text) sum += b;
  const unsigned value = (sum & 0xFF) ^ keys.checkValueMask;
  return {kHexDigits[value >> 4], kHexDigits[value & 15]};
}

}  // namespace

std::string strToHex(const std::string &bytes) {
  std::string hex(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    hex[2 * i] = kHexDigits[b >> 4];
    hex[2 * i + 1] = kHexDigits[b & 15];
  }
  return hex;
}

bool hexToStr(std::string &result, const std::string &hex) {
  result.clear();
  if (hex.size() < 2 || hex.size() % 2 != 0) return false;
  result.resize(hex.size() / 2);
  for (size_t i = 0; i < result.size(); ++i) {
    const int32_t value = hexByteToInt(hex.data() + 2 * i);
    if (value < 0) {
      result.clear();
      return false;
    }
    result[i] = static_cast<char>(value);
  }
  return true;
}

std::string appendCheckHex(const std::string &text) {
  if (text.empty()) return {};
  return text + checkHex(text);
}

bool stripCheckHex(std::string &text) {
  if (text.empty()) return true;
  if (text.size() < 2) return false;
  const int32_t check = hexByteToInt(text.data() + text.size() - 2);
  if (check < 0) return false;
  text.resize(text.size() - 2);
  return hexByteToInt(checkHex(text).data()) == check;
}

// ---- Sealing ----------------------------------------------------------------------

std::string sealText(uint32_t id, const std::string &text, bool scramble) {
  if (text.empty()) return {};
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08X", id ^ builtInKeys().sealingConstant);
  std::string sealed = appendCheckHex(tag + strToHex(text));
  if (scramble) applyShift(sealed, shiftTables().code);
  return sealed;
}

bool unsealText(uint32_t id, std::string &text, bool unscramble) {
  if (text.empty()) return true;
  if (text.size() <= 9) return false;
  if (unscramble) shiftUnscrambleInPlace(text);
  if (!stripCheckHex(text)) return false;
  if (id != 0) {
    const uint32_t tag = hexToIntN(text.data(), 8);  // all ones when not hex
    if ((tag ^ builtInKeys().sealingConstant) != id) return false;
  }
  if (text.size() == 8) {
    text.clear();
    return true;
  }
  std::string bytes;
  hexToStr(bytes, text.substr(8));
  text = std::move(bytes);
  return !text.empty();
}

// ---- ';'-lists -----------------------------------------------------------------------

bool inSemicolonList(const std::string &item, const std::string &list) {
  return (";" + list + ";").find(";" + item + ";") != std::string::npos;
}

void appendToSemicolonList(std::string &list, const std::string &item) {
  size_t first = item.find_first_not_of(';');
  if (first == std::string::npos) return;
  const size_t end = item.find(';', first);
  const std::string_view clean = std::string_view(item).substr(first, end == std::string::npos ? end : end - first);
  if (list.empty()) {
    list.assign(clean);
  } else {
    if (list.back() != ';') list.push_back(';');
    list.append(clean);
  }
}

bool addToSemicolonList(std::string &list, const std::string &item) {
  if (item.empty() || inSemicolonList(item, list)) return false;
  appendToSemicolonList(list, item);
  return true;
}

void removeFromSemicolonList(std::string &list, const std::string &item) {
  std::string clean;
  for (char c : item)
    if (c != ';') clean.push_back(c);
  if (clean.empty()) return;
  // Dropping every element equal to the item and joining the rest with ';'
  // is what removing ";item;" from ";list;" until none is left, then taking
  // off the added ';' and one trailing ';', comes to.
  std::string result;
  result.reserve(list.size());
  bool first = true;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    const std::string_view element =
        std::string_view(list).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (element != clean) {
      if (!first) result.push_back(';');
      result.append(element);
      first = false;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  list = std::move(result);
}

void semicolonListToStrings(const std::string &text, TStrings *lines) {
  if (!lines) return;
  lines->BeginUpdate();
  lines->Clear();
  // Item by item as nextSemicolonItem takes them, without copying the rest
  // of the text each time.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(';', start);
    if (end == std::string::npos) {
      lines->Add(text.substr(start));
      break;
    }
    lines->Add(text.substr(start, end - start));
    start = end + 1;
  }
  lines->EndUpdate();
}

std::string stringsToSemicolonList(const TStrings *lines) {
  std::string text;
  if (!lines) return text;
  for (int32_t i = 0; i < lines->Count(); ++i) {
    if (i > 0) text.push_back(';');
    text += lines->Strings(i);
  }
  return text;
}

// ---- Field splitting ----------------------------------------------------------------

namespace {

template <class String, class Char>
String takeUntil(String &text, Char separator) {
  const size_t at = text.find(separator);
  if (at == String::npos) {
    String head = std::move(text);
    text.clear();
    return head;
  }
  String head = text.substr(0, at);
  text.erase(0, at + 1);
  return head;
}

// The text inside quotes, doubled quotes read as one; stops at a single
// closing quote.
std::string extractQuoted(std::string_view field) {
  std::string result;
  const char quote = field[0];
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] == quote) {
      if (i + 1 < field.size() && field[i + 1] == quote) {
        result.push_back(quote);
        ++i;
        continue;
      }
      break;
    }
    result.push_back(field[i]);
  }
  return result;
}

}  // namespace

std::string nextSemicolonItem(std::string &text) { return takeUntil(text, ';'); }
std::string splitAtChar(std::string &text, char separator) { return takeUntil(text, separator); }
std::string splitAtDot(std::string &text) { return takeUntil(text, '.'); }
std::u16string takeTokenW(std::u16string &text, char16_t separator) { return takeUntil(text, separator); }

std::string nthField(const std::string &text, int index, char separator) {
  if (index < 0) return {};
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  const size_t end = text.find(separator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string takeQuotedField(std::string &text, char separator) {
  if (text.empty()) return {};
  const char quote = text[0];
  if (quote != '"' && quote != '\'') return takeUntil(text, separator);
  // The closing quote is one that is not doubled and is followed by the
  // separator; a doubled quote before the separator belongs to the text.
  size_t i = 1;
  while (i < text.size()) {
    if (text[i] != quote) {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == quote) {
      i += 2;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == separator) break;
    ++i;
  }
  if (i >= text.size()) {
    std::string field = extractQuoted(text);
    text.clear();
    return field;
  }
  std::string field = extractQuoted(std::string_view(text).substr(0, i + 1));
  text.erase(0, i + 2);
  return field;
}

void toTabSeparatedLines(TStrings *lines) {
  if (!lines) return;
  char separator = ';';
  for (int32_t i = 0; i < lines->Count(); ++i)
    if (lines->Strings(i).find('\t') != std::string::npos) {
      separator = '\t';
      break;
    }
  for (int32_t i = 0; i < lines->Count(); ++i) {
    std::string rest = lines->Strings(i);
    std::string line;
    bool first = true;
    while (!rest.empty()) {
      if (!first) line.push_back('\t');
      line += takeQuotedField(rest, separator);
      first = false;
    }
    lines->Put(i, line);
  }
}
