#include "platform/Codepages.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct TCodePageName {
  int codePage;
  const char *name;
};

// Windows code page numbers and their glibc iconv names. ISO 8859 part n is
// 28590 + n (also for the parts Windows never numbered, since charset
// declarations are turned into numbers that way).
constexpr TCodePageName kCodePageNames[] = {
    {0, "CP1252"},        {1, "CP850"},          {2, "MACINTOSH"},    {3, "CP1252"},
    {37, "IBM037"},       {437, "CP437"},        {500, "IBM500"},     {737, "CP737"},
    {775, "CP775"},       {850, "CP850"},        {852, "CP852"},      {855, "CP855"},
    {857, "CP857"},       {858, "CP858"},        {860, "CP860"},      {861, "CP861"},
    {862, "CP862"},       {863, "CP863"},        {864, "CP864"},      {865, "CP865"},
    {866, "CP866"},       {869, "CP869"},        {874, "CP874"},      {875, "CP875"},
    {932, "CP932"},       {936, "CP936"},        {949, "CP949"},      {950, "CP950"},
    {1026, "IBM1026"},    {1047, "IBM1047"},     {1200, "UTF-16LE"},  {1201, "UTF-16BE"},
    {1250, "CP1250"},     {1251, "CP1251"},      {1252, "CP1252"},    {1253, "CP1253"},
    {1254, "CP1254"},     {1255, "CP1255"},      {1256, "CP1256"},    {1257, "CP1257"},
    {1258, "CP1258"},     {1361, "JOHAB"},       {10000, "MACINTOSH"}, {10007, "MAC-CYRILLIC"},
    {12000, "UTF-32LE"},  {12001, "UTF-32BE"},   {20127, "ASCII"},    {20866, "KOI8-R"},
    {20932, "EUC-JP"},    {21866, "KOI8-U"},     {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28600, "ISO-8859-10"},
    {28601, "ISO-8859-11"}, {28603, "ISO-8859-13"}, {28604, "ISO-8859-14"}, {28605, "ISO-8859-15"},
    {28606, "ISO-8859-16"}, {38598, "ISO-8859-8"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},   {51936, "EUC-CN"},
    {51949, "EUC-KR"},    {54936, "GB18030"},    {65000, "UTF-7"},    {65001, "UTF-8"},
};

bool isAnsi(int codePage) {
  return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == cpWindows1252;
}

// Windows-1252 in both directions. The upper half is read from iconv once;
// the five bytes iconv leaves unassigned (81, 8D, 8F, 90, 9D) map to the C1
// control characters of the same number, as Windows maps them.
struct TAnsiTable {
  std::array<char16_t, 256> toUtf16{};
  TAnsiTable() {
    for (int b = 0; b < 256; ++b) toUtf16[b] = static_cast<char16_t>(b);
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0x80; b < 0xA0; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char *inPtr = &in;
      char *outPtr = reinterpret_cast<char *>(out);
      size_t inLeft = 1, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 2)
        toUtf16[b] = static_cast<char16_t>(out[0] | (out[1] << 8));
    }
    iconv_close(cd);
  }
  // The byte for a unit, or -1 when the unit has none.
  int fromUtf16(char16_t u) const {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int b = 0x80; b < 0xA0; ++b)
      if (toUtf16[b] == u) return b;
    return -1;
  }
};

const TAnsiTable &ansiTable() {
  static const TAnsiTable table;
  return table;
}

// One code point from UTF-8 at position i; advances i. Returns -1 for an
// invalid byte (i advances by one).
inline long decodeUtf8At(std::string_view s, size_t &i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  long cp;
  long minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + len > s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += len;
  return cp;
}

// Closes the descriptor when leaving scope.
class TIconv {
 public:
  TIconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~TIconv() {
    if (ok()) iconv_close(cd_);
  }
  TIconv(const TIconv &) = delete;
  TIconv &operator=(const TIconv &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::u16string iconvToUtf16(std::string_view bytes, const char *name) {
  std::u16string result;
  TIconv cd("UTF-16LE", name);
  if (!cd.ok()) return result;
  result.reserve(bytes.size());
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  auto flush = [&](char *end) {
    for (char *p = buffer; p + 1 < end; p += 2)
      result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                             (static_cast<unsigned char>(p[1]) << 8)));
  };
  while (inLeft > 0) {
    char *out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
    flush(out);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // Invalid or truncated sequence: one replacement per skipped byte.
      result.push_back(kReplacement);
      ++in;
      --inLeft;
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  char *out = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &out, &outLeft);
  flush(out);
  return result;
}

bool iconvFromUtf16(std::u16string_view text, const char *name, std::string &out) {
  out.clear();
  TIconv cd(name, "UTF-16LE");
  if (!cd.ok()) return false;
  std::string input;
  input.reserve(text.size() * 2);
  for (char16_t u : text) {
    input.push_back(static_cast<char>(u & 0xFF));
    input.push_back(static_cast<char>(u >> 8));
  }
  out.reserve(text.size());
  bool allFitted = true;
  char *in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char *o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &outLeft);
    out.append(buffer, o - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character without a form here (or a lone surrogate): "?" for it.
      allFitted = false;
      out.push_back('?');
      size_t skip = 2;
      if (inLeft >= 4) {
        const auto u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                             (static_cast<unsigned char>(in[1]) << 8));
        const auto v = static_cast<char16_t>(static_cast<unsigned char>(in[2]) |
                                             (static_cast<unsigned char>(in[3]) << 8));
        if (u >= 0xD800 && u <= 0xDBFF && v >= 0xDC00 && v <= 0xDFFF) skip = 4;
      }
      if (skip > inLeft) skip = inLeft;
      in += skip;
      inLeft -= skip;
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  char *o = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &o, &outLeft);
  out.append(buffer, o - buffer);
  return allFitted;
}

}  // namespace

char *writeUtf8(char *to, char32_t cp) {
  if (cp > 0x1FFFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    *to++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *to++ = static_cast<char>(0xC0 | (cp >> 6));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *to++ = static_cast<char>(0xE0 | (cp >> 12));
    *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *to++ = static_cast<char>(0xF0 | (cp >> 18));
    *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return to;
}

void appendUtf8(std::string &out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(writeUtf8(bytes, cp) - bytes));
}

const char *codePageIconvName(int codePage) {
  for (const auto &entry : kCodePageNames)
    if (entry.codePage == codePage) return entry.name;
  return nullptr;
}

bool isCodePageSupported(int codePage) {
  if (isAnsi(codePage) || codePage == CP_UTF8) return true;
  const char *name = codePageIconvName(codePage);
  if (!name) return false;
  TIconv cd("UTF-16LE", name);
  return cd.ok();
}

namespace {

// Writes the UTF-16 units of utf8 at to, which has room for utf8.size()
// units (never more units than bytes), and moves to behind them. Plain
// ASCII, which most texts are, goes many bytes at a time, and a two-byte
// sequence (the Latin letters, umlauts included) at once; any other
// sequence is decoded code point by code point, or, when plainOnly, ends
// the writing with false (to then stands where it stopped).
template <bool plainOnly>
bool writeUtf16Of(std::string_view utf8, char16_t *&to) {
  const auto *const bytes = reinterpret_cast<const unsigned char *>(utf8.data());
  const size_t size = utf8.size();
  size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // Sixteen bytes, then eight, at a time; a block that holds another byte
    // is written all the same, and the units of its ASCII bytes before that
    // one are kept.
    const __m128i zero = _mm_setzero_si128();
    bool other = false;
    for (; size - i >= 16; i += 16, to += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), _mm_unpackhi_epi8(block, zero));
      if (const int mask = _mm_movemask_epi8(block); mask != 0) {
        const int ascii = __builtin_ctz(unsigned(mask));
        i += size_t(ascii);
        to += ascii;
        other = true;
        break;
      }
    }
    if (!other && size - i >= 8) {
      const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(block, zero));
      if (const int mask = _mm_movemask_epi8(block) & 0xFF; mask != 0) {
        const int ascii = __builtin_ctz(unsigned(mask));
        i += size_t(ascii);
        to += ascii;
        other = true;
      } else {
        i += 8;
        to += 8;
      }
    }
    // The last bytes of a text, fewer than eight: the text's last eight are
    // taken at once when all of them are ASCII. Those before i were then
    // ASCII too, each written as one unit, so they are written again as
    // they stand.
    if (!other && i < size && size >= 8) {
      const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + size - 8));
      if ((_mm_movemask_epi8(block) & 0xFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to - (8 - (size - i))), _mm_unpacklo_epi8(block, zero));
        to += size - i;
        break;
      }
    }
#else
    for (uint64_t word = 0; size - i >= 8; i += 8, to += 8) {
      std::memcpy(&word, bytes + i, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) to[k] = char16_t(bytes[i + k]);
    }
#endif
    while (i < size && bytes[i] < 0x80) *to++ = char16_t(bytes[i++]);
    // Then the sequences up to the next ASCII byte (a sequence never takes
    // one in, so decoding it here or within the whole gives the same).
    while (i < size && bytes[i] >= 0x80) {
      const unsigned lead = bytes[i];
      if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (bytes[i + 1] & 0xC0u) == 0x80u) {
        *to++ = char16_t(((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu));
        i += 2;
        continue;
      }
      if (plainOnly) return false;
      const long cp = decodeUtf8At(utf8, i);
      if (cp < 0) {
        *to++ = kReplacement;
      } else if (cp < 0x10000) {
        *to++ = static_cast<char16_t>(cp);
      } else {
        *to++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *to++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
  }
  return true;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string result;
  appendUtf8ToUtf16(result, utf8);
  return result;
}

void appendUtf8ToUtf16(std::u16string &out, std::string_view utf8) {
  // Room first, written in place, then cut to its length.
  const size_t mark = out.size();
  out.resize(mark + utf8.size());
  char16_t *to = out.data() + mark;
  writeUtf16Of<false>(utf8, to);
  out.resize(size_t(to - out.data()));
}

bool appendPlainUtf8ToUtf16(std::u16string &out, std::string_view utf8) {
  const size_t mark = out.size();
  out.resize(mark + utf8.size());
  char16_t *to = out.data() + mark;
  const bool plain = writeUtf16Of<true>(utf8, to);
  out.resize(plain ? size_t(to - out.data()) : mark);
  return plain;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      result.push_back(static_cast<char>(u));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      appendUtf8(result, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(result, kReplacement);
    } else {
      appendUtf8(result, u);
    }
  }
  return result;
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size())
    if (decodeUtf8At(bytes, i) < 0) return false;
  return true;
}

std::u16string codePageToUtf16(std::string_view bytes, int codePage) {
  if (bytes.empty()) return {};
  if (codePage == CP_UTF8) return utf8ToUtf16(bytes);
  if (isAnsi(codePage)) {
    const auto &table = ansiTable();
    std::u16string result(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) result[i] = table.toUtf16[static_cast<unsigned char>(bytes[i])];
    return result;
  }
  if (codePage == cpUtf16LE) {
    std::u16string result(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i)
      result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return result;
  }
  const char *name = codePageIconvName(codePage);
  if (!name) return {};
  return iconvToUtf16(bytes, name);
}

std::string codePageToUtf8(std::string_view bytes, int codePage) {
  if (codePage == CP_UTF8) return std::string(bytes);
  return utf16ToUtf8(codePageToUtf16(bytes, codePage));
}

bool utf16ToCodePage(std::u16string_view text, int codePage, std::string &out) {
  out.clear();
  if (codePage == CP_UTF8) {
    out = utf16ToUtf8(text);
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t u = text[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        ++i;
      else if (u >= 0xD800 && u <= 0xDFFF)
        return false;
    }
    return true;
  }
  if (isAnsi(codePage)) {
    const auto &table = ansiTable();
    out.reserve(text.size());
    bool allFitted = true;
    for (size_t i = 0; i < text.size(); ++i) {
      const int b = table.fromUtf16(text[i]);
      if (b >= 0) {
        out.push_back(static_cast<char>(b));
        continue;
      }
      allFitted = false;
      out.push_back('?');
      if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF)
        ++i;
    }
    return allFitted;
  }
  const char *name = codePageIconvName(codePage);
  if (!name) return false;
  return iconvFromUtf16(text, name, out);
}

bool utf8ToCodePage(std::string_view utf8, int codePage, std::string &out) {
  if (codePage == CP_UTF8) {
    out.assign(utf8);
    return isValidUtf8(utf8);
  }
  const bool valid = isValidUtf8(utf8);
  return utf16ToCodePage(utf8ToUtf16(utf8), codePage, out) && valid;
}

std::string ansiToUtf8(std::string_view bytes) { return codePageToUtf8(bytes, CP_ACP); }
bool utf8ToAnsi(std::string_view utf8, std::string &out) { return utf8ToCodePage(utf8, CP_ACP, out); }
std::string oemToUtf8(std::string_view bytes) { return codePageToUtf8(bytes, CP_OEMCP); }
bool utf8ToOem(std::string_view utf8, std::string &out) { return utf8ToCodePage(utf8, CP_OEMCP, out); }

long nextUtf8CodePoint(std::string_view utf8, size_t &i) { return decodeUtf8At(utf8, i); }

char16_t ansiByteToUtf16(unsigned char byte) { return ansiTable().toUtf16[byte]; }
