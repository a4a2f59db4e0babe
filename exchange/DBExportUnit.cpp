#include "exchange/DBExportUnit.h"

#include <fcntl.h>
#include <algorithm>
#include <bit>
#include <bitset>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ProgressShareUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/ItemLockUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "platform/Files.h"

namespace {

// No building has this id: only the list decides in isInBuildings.
constexpr int64_t kNoBuilding = -1;

// The export's wait panel shows a bar in thousandths of the work. A copy
// of 100,000 records is written in a moment; its reduction goes through
// every person and, for the marked buildings, every key, cylinder and door,
// which takes seconds.
constexpr long long kExportScale = 1000;
// The copy without reduction: writing it, then placing it.
constexpr long long kCopyWritten = 900;
// The reduced copy: writing it, the reduction, placing the result.
constexpr long long kReducedCopyWritten = 50, kReduced = 970;
// The reduction's own scale: opening the copy, deciding what each record
// gets, editing the records, saving the result.
constexpr long long kCopyOpened = 100, kPlanned = 500, kRecordsDone = 950;

// Moves the export's bar to the thousandth and keeps the window alive.
void showExportProgress(long long position) {
  uiHooks().progress(std::string(), std::clamp(position, 0LL, kExportScale), kExportScale);
  uiHooks().processMessages();
}

// The part of the bar a step of its own scale takes (the reading of the
// copy), keeping the window alive at each report.
class TExportStep : public TProgressShare {
 public:
  using TProgressShare::TProgressShare;
  void progress(const std::string &text, long long position, long long maximum) override {
    TProgressShare::progress(text, position, maximum);
    processMessages();
  }
};

// The bar over records gone through one by one: from..to of the scale for
// the count expected, told whenever it reaches the next thousandth.
class TRecordsProgress {
 public:
  TRecordsProgress(long long from, long long to, long long expected)
      : from_(from), to_(to), expected_(std::max(expected, 1LL)) {
    showExportProgress(from_);
  }
  void step() {
    // (The bar moves a thousandth at a time: the next count that moves it
    // is worked out once per move, not per record.)
    if (++done_ < next_) return;
    const long long at = from_ + (to_ - from_) * std::min(done_, expected_) / expected_;
    if (at > shown_) showExportProgress(shown_ = at);
    // The first count whose place is beyond the one shown.
    const long long span = to_ - from_, beyond = std::max(shown_, from_) + 1 - from_;
    next_ = span <= 0 || beyond > span ? LLONG_MAX : (beyond * expected_ + span - 1) / span;
  }
  // Where the bar stands.
  long long shown() const { return std::max(shown_, from_); }

 private:
  long long from_, to_, expected_, done_ = 0;
  long long shown_ = -1;
  long long next_ = 0;
};

TMLStringList *exportPhrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("DBExport", 0);
  table->addPhrase("Bitte wählen Sie einen anderen Namen.", 2);
  table->addPhrase("Fotos, Grundrisse und das Protokoll sind in der exportierten Datenbank nicht enthalten.", 4);
  return table;
}

std::string fileNamePart(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fields a record keeps whatever is removed: id, class, active flag,
// creation stamps, link lists and link values.
bool isStructureKey(std::string_view key) {
  if (key == "i" || key == "c" || key == "v" || key == "cd" || key == "cu") return true;
  if (key.size() >= 2 && (key[0] == 'l' || key[0] == 'o')) {
    for (size_t i = 1; i < key.size(); ++i)
      if (key[i] < '0' || key[i] > '9') return false;
    return true;
  }
  return false;
}

// The name of a field line, '' when it has no '='.
std::string_view fieldName(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

// "l0" to "l255", the names of the link lists.
std::string_view linkListKey(uint8_t n) {
  static const auto keys = [] {
    std::vector<std::string> all;
    for (int k = 0; k < 256; ++k) all.push_back("l" + std::to_string(k));
    return all;
  }();
  return keys[n];
}

// A record's fields as views into its line and into the texts set since:
// the field list operations the reduction makes, without a string for each
// field of each record. It reads a line's items as the store reads them
// into its field list and answers as that list (TQStringList) does, for
// names of ASCII letters without "=" (all the reduction asks for). A quoted
// item keeps its doubled quotes in the view (its text is written back
// between quotes just so); values are read with them made single.
class TFieldViews {
 public:
  // The items of the line; false where a field's name could answer
  // otherwise than in the store's list: a name with a byte beyond ASCII
  // (the list compares those its own way) or a quote in a quoted item.
  bool read(std::string_view line);
  int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
  // The field's name (before its first "="); '' without one.
  std::string_view nameAt(int32_t i) const {
    const TField &f = fields_[size_t(i)];
    return f.eq == kNoEq ? std::string_view() : std::string_view(f.data, f.eq);
  }
  // The text of the field after its first "=", quotes single (in scratch
  // where they were doubled); '' without one.
  std::string_view valueAt(int32_t i, std::string &scratch) const;
  // The first field of that name, letters compared without case; -1 none.
  int32_t IndexOfName(std::string_view name) const;
  // The value of the first field of that name; '' when there is none.
  std::string_view getValue(std::string_view key, std::string &scratch) const {
    const int32_t i = IndexOfName(key);
    return i < 0 ? std::string_view() : valueAt(i, scratch);
  }
  // Sets "name=value"; true when the list changed. An empty value never
  // adds a field, but empties one there to "name=".
  bool setValueX(std::string_view name, std::string_view value);
  // setValueX on field i, found as the first of that name.
  bool setValueAt(int32_t i, std::string_view name, std::string_view value);
  // setValueAt(i, nameAt(i), ''): the field's own text cut after its "="
  // (its name holds no doubled quote), without a copy.
  bool emptyValueAt(int32_t i);
  // Deletes the first field of that name; true when there was one.
  bool deleteValue(std::string_view name) {
    const int32_t i = IndexOfName(name);
    if (i < 0) return false;
    Delete(i);
    return true;
  }
  void Delete(int32_t i) { fields_.erase(fields_.begin() + i); }
  void Put(int32_t i, std::string_view name, std::string_view value) { fields_[size_t(i)] = ownText(name, value); }
  void Add(std::string_view name, std::string_view value) { fields_.push_back(ownText(name, value)); }
  // The fields as one record line, as fieldsToRecordLine writes them.
  void writeLine(std::string &out) const;

 private:
  static constexpr uint32_t kNoEq = UINT32_MAX;
  struct TField {
    const char *data;
    uint32_t size;
    uint32_t eq;    // where the first "=" stands; kNoEq without one
    bool doubled;   // a quoted item's text with its quotes still doubled
    bool verbatim;  // an unquoted item without quotes: written as it stands
  };
  // "name=value" in a text of the list's own.
  TField ownText(std::string_view name, std::string_view value);

  std::vector<TField> fields_;
  // The texts set since the line was read, in blocks that keep their place.
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_ = 0, blockUsed_ = 0;
  static constexpr size_t kBlock = 4096;
  std::string scratch_;
};

// The first byte from `at` on that may end or mark an item: a quote or "="
// in a quoted item; also a comma or a byte of codes 0 to 32 in any other.
// n when there is none. Sixteen bytes at a time where the processor has
// it: most items run for some bytes without any.
template <bool kQuoted>
inline size_t nextStop(const char *p, size_t at, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), equals = _mm_set1_epi8('='), comma = _mm_set1_epi8(','),
                space = _mm_set1_epi8(' ');
  for (; at + 16 <= n; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, equals));
    if (!kQuoted)
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(_mm_max_epu8(v, space), space)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
      return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  // The last bytes (fewer than sixteen) as the end of the line's last
  // sixteen, those before `at` left out.
  if (at < n && n >= 16) {
    const size_t from = n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, equals));
    if (!kQuoted)
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(_mm_max_epu8(v, space), space)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> (at - from);
    return mask != 0 ? at + static_cast<size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  for (; at < n; ++at) {
    const char c = p[at];
    if (c == '"' || c == '=' || (!kQuoted && (c == ',' || static_cast<unsigned char>(c) <= ' '))) return at;
  }
  return n;
}

// Walks the items of a record line as the store reads them into its field
// list, telling visit(begin, end, eq, doubled, verbatim, quoteFirst) of
// each: the item's text [begin, end) (a quoted item's without its outer
// quotes, its doubled quotes still doubled), where its first "=" stands
// counted from begin (SIZE_MAX without one), whether it holds doubled
// quotes, whether it is an unquoted item without quotes, and whether a
// doubled quote stands before its first "=". A false from visit ends the
// walk, which then answers false.
template <class TVisit>
inline bool walkLineItems(std::string_view s, TVisit &&visit) {
  // The reading rules of a record line: blanks (codes 0 to 32) before an
  // item are skipped; a quoted item runs to the next single quote (two
  // quotes stand for one); any other item to the next comma or blank; one
  // comma after an item is skipped; a comma at the very end gives an empty
  // last item. Each item is gone through once, its first "=" noted on the
  // way.
  const char *const p = s.data();
  const size_t n = s.size();
  const auto blank = [p](size_t at) { return static_cast<unsigned char>(p[at]) <= ' '; };
  size_t i = 0;
  while (i < n && blank(i)) ++i;
  bool trailingEmpty = false;
  for (;;) {
    size_t begin = i, end = i, eq = SIZE_MAX;
    bool doubled = false, verbatim = true, quoteFirst = false;
    if (trailingEmpty) {
      trailingEmpty = false;
    } else {
      if (i >= n) break;
      if (p[i] == '"') {
        begin = ++i;
        verbatim = false;
        end = n;
        for (; (i = nextStop<true>(p, i, n)) < n; ++i) {
          if (p[i] == '=') {
            if (eq == SIZE_MAX) eq = i - begin;
          } else if (i + 1 < n && p[i + 1] == '"') {
            quoteFirst = quoteFirst || eq == SIZE_MAX;
            doubled = true;
            ++i;
          } else {
            end = i++;
            break;
          }
        }
      } else {
        for (; (i = nextStop<false>(p, i, n)) < n; ++i) {
          const char c = p[i];
          if (c == ',' || static_cast<unsigned char>(c) <= ' ') break;
          if (c == '=') {
            if (eq == SIZE_MAX) eq = i - begin;
          } else {
            verbatim = false;  // a quote
          }
        }
        end = i;
      }
      while (i < n && blank(i)) ++i;
      if (i < n && p[i] == ',') {
        ++i;
        while (i < n && blank(i)) ++i;
        trailingEmpty = i >= n;
      }
    }
    if (!visit(begin, end, eq, doubled, verbatim, quoteFirst)) return false;
  }
  return true;
}

bool TFieldViews::read(std::string_view s) {
  fields_.clear();
  block_ = blockUsed_ = 0;
  const char *const p = s.data();
  // (A line of ASCII alone, the usual one, has no name to look at for them.)
  const bool ascii = isAscii(s);
  return walkLineItems(s, [&](size_t begin, size_t end, size_t eq, bool doubled, bool verbatim, bool quoteFirst) {
    if (eq != SIZE_MAX) {
      // A quote in a name of doubled quotes: the view's name is not the
      // name the list has.
      if (quoteFirst) return false;
      if (!ascii)
        for (size_t k = begin; k < begin + eq; ++k)
          if (static_cast<unsigned char>(p[k]) >= 0x80) return false;
    }
    fields_.push_back({p + begin, static_cast<uint32_t>(end - begin),
                       eq == SIZE_MAX ? kNoEq : static_cast<uint32_t>(eq), doubled, verbatim});
    return true;
  });
}

// Whether the quoted item that may open at q (a quote after a comma) has
// an "=" before its next quote: then its name holds no doubled quote.
bool equalsBeforeQuote(std::string_view s, size_t q) {
  const size_t eq = s.find('=', q + 1), next = s.find('"', q + 1);
  return eq != std::string_view::npos && (next == std::string_view::npos || eq < next);
}

// unlinkedLine's answer without its walk, for a line as the store writes
// it: "i=<id>,c=<class>" first, then nothing but bytes of visible ASCII.
// True only where the walk answers true, by these rules of reading:
//  - without blanks, an item begins at the line's start, after a comma or
//    after a quote (its own opening one, or the closing one of the item
//    before): no "l" or "L" after a comma or quote, no name begins so;
//  - a quoted item opens only after a comma (a quote after a closing one
//    would double it): where each quote after a comma has an "=" before
//    the next quote, no name holds a doubled quote;
//  - the first field named "c" is the second one, as it stands.
// False tells nothing: the walk answers then.
bool plainlyUnlinked(std::string_view s, std::string_view classText) {
  const char *const p = s.data();
  const size_t n = s.size();
  if (n < 2 || p[0] != 'i' || p[1] != '=') return false;
  size_t at = 2;
  while (at < n && p[at] >= '0' && p[at] <= '9') ++at;
  if (at == 2 || s.compare(at, 3, ",c=") != 0) return false;
  at += 3;
  if (s.compare(at, classText.size(), classText) != 0) return false;
  at += classText.size();
  if (at < n && p[at] != ',') return false;
  // Whether the byte before `at` is a comma or quote (afterSeparator), a
  // comma (afterComma).
  bool afterSeparator = false, afterComma = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each kind of byte as a bit mask.
  const __m128i space = _mm_set1_epi8(' '), comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'),
                ell = _mm_set1_epi8('l'), caseBit = _mm_set1_epi8(0x20);
  for (; at + 16 <= n; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
    // (Bytes beyond ASCII compare below a blank as signed numbers.)
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(v, space)) != 0xFFFF) return false;
    const auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
    const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
    const auto ells = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, caseBit), ell)));
    const unsigned separators = commas | quotes;
    if ((((separators << 1) | unsigned(afterSeparator)) & ells) != 0) return false;
    for (unsigned openings = quotes & ((commas << 1) | unsigned(afterComma)) & 0xFFFF; openings != 0;
         openings &= openings - 1)
      if (!equalsBeforeQuote(s, at + static_cast<size_t>(__builtin_ctz(openings)))) return false;
    afterSeparator = (separators >> 15) != 0;
    afterComma = (commas >> 15) != 0;
  }
#endif
  for (; at < n; ++at) {
    const auto c = static_cast<unsigned char>(p[at]);
    if (c <= ' ' || c >= 0x80) return false;
    if (afterSeparator && (c | 0x20) == 'l') return false;
    if (c == '"' && afterComma && !equalsBeforeQuote(s, at)) return false;
    afterSeparator = c == ',' || c == '"';
    afterComma = c == ',';
  }
  return true;
}

// Whether a record line, read as TFieldViews reads it (true only where it
// reads), names no link list: no field's name begins with "l" in either
// case. Its first field named "c" (either case) must hold classText as it
// stands, without doubled quotes. Such a record is taken out of the copy
// with nothing to take out of other records' lists, and as a door or a
// cylinder it stands in no building.
bool unlinkedLine(std::string_view s, std::string_view classText) {
  if (plainlyUnlinked(s, classText)) return true;
  const char *const p = s.data();
  bool classSeen = false, classHeld = false;
  const bool walked =
      walkLineItems(s, [&](size_t begin, size_t end, size_t eq, bool doubled, bool, bool quoteFirst) {
        if (eq == SIZE_MAX || eq == 0) return true;
        if (quoteFirst) return false;
        for (size_t k = begin; k < begin + eq; ++k)
          if (static_cast<unsigned char>(p[k]) >= 0x80) return false;
        const char first = p[begin];
        if (first == 'l' || first == 'L') return false;
        if (eq == 1 && (first == 'c' || first == 'C') && !classSeen) {
          classSeen = true;
          classHeld = !doubled && std::string_view(p + begin + 2, end - begin - 2) == classText;
        }
        return true;
      });
  return walked && classHeld;
}

std::string_view TFieldViews::valueAt(int32_t i, std::string &scratch) const {
  const TField &f = fields_[size_t(i)];
  if (f.eq == kNoEq) return {};
  const std::string_view value(f.data + f.eq + 1, f.size - f.eq - 1);
  if (!f.doubled) return value;
  // Every doubled quote made one (the name before holds none).
  scratch.clear();
  for (size_t k = 0; k < value.size(); ++k) {
    scratch += value[k];
    if (value[k] == '"' && k + 1 < value.size() && value[k + 1] == '"') ++k;
  }
  return scratch;
}

int32_t TFieldViews::IndexOfName(std::string_view name) const {
  const size_t n = name.size();
  if (n == 0) return -1;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const char first = lower(name[0]);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TField &f = fields_[i];
    if (f.eq != n || lower(f.data[0]) != first) continue;
    size_t k = 1;
    while (k < n && lower(f.data[k]) == lower(name[k])) ++k;
    if (k == n) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TFieldViews::setValueX(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  const int32_t i = IndexOfName(name);
  if (i >= 0) return setValueAt(i, name, value);
  if (value.empty()) return false;
  Add(name, value);
  return true;
}

bool TFieldViews::setValueAt(int32_t i, std::string_view name, std::string_view value) {
  if (valueAt(i, scratch_) == value) return false;
  Put(i, name, value);
  return true;
}

bool TFieldViews::emptyValueAt(int32_t i) {
  TField &f = fields_[size_t(i)];
  if (f.eq == kNoEq || f.size == f.eq + 1) return false;
  f.size = f.eq + 1;
  f.doubled = false;
  // (As ownText finds it for "name=".)
  f.verbatim = true;
  for (size_t k = 0; k < f.eq; ++k) {
    const char c = f.data[k];
    f.verbatim = f.verbatim && c != ',' && c != '"' && static_cast<unsigned char>(c) > ' ';
  }
  return true;
}

TFieldViews::TField TFieldViews::ownText(std::string_view name, std::string_view value) {
  const size_t size = name.size() + 1 + value.size();
  char *text = nullptr;
  if (size > kBlock) {
    // A long text gets a block of its own, kept after the current one.
    blocks_.insert(blocks_.begin() + ptrdiff_t(block_), std::make_unique<char[]>(size));
    text = blocks_[block_++].get();
  } else {
    if (block_ < blocks_.size() && blockUsed_ + size > kBlock) {
      ++block_;
      blockUsed_ = 0;
    }
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(kBlock));
    text = blocks_[block_].get() + blockUsed_;
    blockUsed_ += size;
  }
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = '=';
  if (!value.empty()) std::memcpy(text + name.size() + 1, value.data(), value.size());
  bool verbatim = true;
  for (size_t k = 0; k < size; ++k) {
    const char c = text[k];
    verbatim = verbatim && c != ',' && c != '"' && static_cast<unsigned char>(c) > ' ';
  }
  // (A name holds no "=".)
  return {text, static_cast<uint32_t>(size), static_cast<uint32_t>(name.size()), false, verbatim};
}

void TFieldViews::writeLine(std::string &out) const {
  // A field without comma, quote or byte of codes 0 to 32 is written as it
  // stands, one of doubled quotes between quotes as it stands; any other
  // the way the store writes it.
  const bool only = fields_.size() == 1;
  size_t bytes = fields_.empty() ? 0 : fields_.size() - 1;
  bool plain = true;
  for (const TField &f : fields_) {
    bytes += f.size + (f.doubled ? 2 : 0);
    plain = plain && (f.doubled || (f.verbatim && !only));
  }
  out.clear();
  if (!plain) {
    out.reserve(bytes + 16);
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) out += ',';
      const TField &f = fields_[i];
      if (f.doubled) {
        out += '"';
        out.append(f.data, f.size);
        out += '"';
      } else {
        appendRecordFieldOutside(out, std::string_view(f.data, f.size), only);
      }
    }
    return;
  }
  out.resize(bytes);
  char *at = out.data();
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TField &f = fields_[i];
    if (i > 0) *at++ = ',';
    if (f.doubled) *at++ = '"';
    std::memcpy(at, f.data, f.size);
    at += f.size;
    if (f.doubled) *at++ = '"';
  }
}

// The name of field i of a list.
std::string_view fieldNameAt(const TQStringList &lines, int32_t i) { return fieldName(lines.items()[size_t(i)].text); }
std::string_view fieldNameAt(const TFieldViews &lines, int32_t i) { return lines.nameAt(i); }

// Removes every field but the structure and the kept keys from a record's
// field list; true when a field went.
template <class TFields>
bool keepOnlyFields(TFields &lines, const std::vector<std::string> &kept) {
  // One field deletion after the other finds each name's first line,
  // without case. Where no two names of the record are alike without case
  // and none removed is "v", "n" or "n2" in other letters (they touch the
  // active flag and the texts), that is the line itself: the lines go in one
  // pass over the record.
  // (Single-threaded: the room of the names is kept from record to record.)
  static std::vector<std::string_view> seen;
  static std::vector<int32_t> drop;
  seen.clear();
  drop.clear();
  bool plain = true;
  for (int32_t i = 0; i < lines.Count() && plain; ++i) {
    const std::string_view name = fieldNameAt(lines, i);
    if (name.empty()) continue;
    // (The views read only names of ASCII.)
    if constexpr (!std::is_same_v<TFields, TFieldViews>)
      for (const char c : name) plain = plain && static_cast<unsigned char>(c) < 0x80;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const std::string_view other : seen)
      if (other.size() == name.size() && lower(other[0]) == lower(name[0]) && equalsNoCaseAscii(other, name))
        plain = false;
    seen.push_back(name);
    if (isStructureKey(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if ((name.size() == 1 && (lower(name[0]) == 'v' || lower(name[0]) == 'n')) ||
        (name.size() == 2 && lower(name[0]) == 'n' && name[1] == '2'))
      plain = false;
    drop.push_back(i);
  }
  if (plain) {
    for (auto i = drop.rbegin(); i != drop.rend(); ++i) lines.Delete(*i);
    return !drop.empty();
  }
  // The names as the list had them, each deleted in turn.
  std::vector<std::string> before;
  for (int32_t i = 0; i < lines.Count(); ++i) before.emplace_back(fieldNameAt(lines, i));
  bool changed = false;
  for (const std::string &key : before) {
    if (key.empty() || isStructureKey(key)) continue;
    bool keep = false;
    for (const auto &k : kept) keep = keep || k == key;
    if (!keep && lines.deleteValue(key)) changed = true;
  }
  return changed;
}

// keepOnlyFields on a record of the store.
void keepOnly(TMiniDB &store, int64_t id, const std::vector<std::string> &kept) {
  if (store.selectRecord(id) && keepOnlyFields(*store.editRecord, kept)) store.editDirty = true;
}

// Removes every line of the field, also one named in other letters.
void removeField(TMiniDB &store, int64_t id, const std::string &key) {
  if (!store.selectRecord(id)) return;
  while (store.editRecord->deleteValue(key)) store.editDirty = true;
}

// What the reduction does, decided on the copy as it was opened: the
// persons with the options that apply to each (in the order of their ids),
// and the keys, cylinders, doors and buildings outside the marked buildings
// with their classes, in the order they are taken out. The questions behind
// it follow buildings, doors, cylinders, groups and keys, never the lists of
// the records changed before them, so they answer alike before and during
// the changes.
struct TReductionPlan {
  std::vector<std::pair<int64_t, int32_t>> persons;
  std::vector<std::pair<int64_t, uint8_t>> removed;
  // By place in removed: the record's line named no link list when the
  // plan was made (see unlinkedLine).
  std::vector<bool> unlinked;
};

// exportItemInBuildings for item after item: the fields asked of each are
// viewed where they stand in its line (copied only where a routine of the
// store wants a string).
class TBuildingCheck {
 public:
  TBuildingCheck(TMiniDB &store, const std::unordered_set<int64_t> &buildings)
      : store_(store), buildings_(buildings) {}
  // unlinked (where asked): the item is a door or a cylinder whose line
  // names no link list (the answer is then read from that alone).
  bool inBuildings(int64_t item, bool *unlinked = nullptr);

 private:
  // The fields as peekPlainFields gives them, as views (into its copies
  // where the line cannot be viewed).
  void peek(int64_t id, const TMiniDB::TPeekKeys &keys, std::string_view *values);

  TMiniDB &store_;
  const std::unordered_set<int64_t> &buildings_;
  // The fields asked of an item: of a key, of a cylinder, of a door (its
  // building list with them), of any other record.
  static constexpr std::string_view kKeyKeys[5] = {"c", "kt", "l3", "l6", "l7"};
  const TMiniDB::TPeekKeys keyKeys_{kKeyKeys, 5};
  static constexpr std::string_view kCylinderKeys[2] = {"c", "l3"};
  const TMiniDB::TPeekKeys cylinderKeys_{kCylinderKeys, 2};
  static constexpr std::string_view kDoorKeys[2] = {"c", "l2"};
  const TMiniDB::TPeekKeys doorKeys_{kDoorKeys, 2};
  static constexpr std::string_view kClassOnly[1] = {"c"};
  const TMiniDB::TPeekKeys classKey_{kClassOnly, 1};
  static constexpr std::string_view kDoorsKey[1] = {"l3"};
  const TMiniDB::TPeekKeys doorsKey_{kDoorsKey, 1};
  static constexpr std::string_view kBuildingKey[1] = {"l2"};
  const TMiniDB::TPeekKeys buildingKey_{kBuildingKey, 1};
  std::string copies_[5], list_;
  std::vector<int64_t> doors_, cylinders_;
  // Whether a door asked for before stands in the buildings (the lines are
  // not changed while the check runs).
  std::unordered_map<int64_t, bool> doorInside_;
};

void TBuildingCheck::peek(int64_t id, const TMiniDB::TPeekKeys &keys, std::string_view *values) {
  if (store_.peekPlainFieldViews(id, keys, values)) return;
  const size_t count = keys.keys.size();
  store_.peekPlainFields(id, keys.keys.data(), copies_, count);
  for (size_t k = 0; k < count; ++k) values[k] = copies_[k];
}

// TMiniDB::firstIdOfList of a list seen where it stands: plain digits are
// read at once, as the store reads them.
int64_t firstIdOfView(std::string_view list) {
  const std::string_view first = list.substr(0, list.find(';'));
  if (first.empty()) return 0;
  int64_t id = 0;
  if (plainDigits(first, id)) return id > 0 ? id : 0;
  return TMiniDB::firstIdOfList(std::string(first));
}

bool TBuildingCheck::inBuildings(int64_t item, bool *unlinked) {
  if (unlinked) *unlinked = false;
  const uint8_t recordClass = store_.classOfId(item);
  char classText[4];
  const auto classEnd = std::to_chars(classText, classText + sizeof classText, unsigned(recordClass)).ptr;
  const std::string_view classView(classText, size_t(classEnd - classText));
  if ((recordClass == kClassDoor || recordClass == kClassCylinder) && item > 0 && item != store_.currentId &&
      store_.lines) {
    // Most doors and cylinders taken out are linked with nothing: their
    // lines are walked once, here, for the answer and for the reduction
    // (the line of the current record is read from its fields instead).
    const int32_t index = store_.lineOfId(item);
    if (index >= 0 && index < store_.lines->Count() &&
        unlinkedLine(store_.lines->items()[static_cast<size_t>(index)].text, classView)) {
      if (unlinked) *unlinked = true;
      // A door without a building list stands in building 0; a cylinder
      // without doors in none.
      return recordClass == kClassDoor && buildings_.count(0) > 0;
    }
  }
  // values: c, kt, l3, l6, l7 of a key; c, l3 of a cylinder; c, l2 of a door.
  std::string_view values[5];
  peek(item,
       recordClass == kClassKey        ? keyKeys_
       : recordClass == kClassCylinder ? cylinderKeys_
       : recordClass == kClassDoor     ? doorKeys_
                                       : classKey_,
       values);
  doors_.clear();
  bool plain = values[0] == classView;
  // A door is its own one door: its building list is read with it.
  const bool door = plain && recordClass == kClassDoor;
  if (door) {
    doors_.push_back(item);
  } else if (plain && recordClass == kClassCylinder) {
    TMiniDB::appendIdsOfList(list_.assign(values[1]), doors_);
  } else if (plain && recordClass == kClassKey && values[4].empty() &&
             decodeStoredValue(std::string(values[1])) != "5") {
    TMiniDB::appendIdsOfList(list_.assign(values[2]), doors_);
    cylinders_.clear();
    TMiniDB::appendIdsOfList(list_.assign(values[3]), cylinders_);
    for (int64_t cylinder : cylinders_) {
      std::string_view cylinderDoors;
      peek(cylinder, doorsKey_, &cylinderDoors);
      TMiniDB::appendIdsOfList(list_.assign(cylinderDoors), doors_);
    }
  } else {
    plain = false;
  }
  if (!plain) {
    TItemList list;
    for (int64_t building : buildings_) list.add(building);
    return isInBuildings(&store_, item, kNoBuilding, &list);
  }
  if (door) return buildings_.count(firstIdOfView(values[1])) > 0;
  for (int64_t each : doors_) {
    // Many keys share a door: its building is read once.
    const auto [known, fresh] = doorInside_.try_emplace(each, false);
    if (fresh) {
      std::string_view building;
      peek(each, buildingKey_, &building);
      known->second = buildings_.count(firstIdOfView(building)) > 0;
    }
    if (known->second) return true;
  }
  return false;
}

TReductionPlan planReduction(TMiniDB &store, int32_t mask, const TItemList &buildings,
                             const std::unordered_set<int64_t> &buildingSet) {
  TReductionPlan plan;
  TItemList persons;
  store.getIdsOfClass(kClassPerson, &persons);
  TItemList items[4];
  const uint8_t classes[4] = {kClassKey, kClassCylinder, kClassDoor, kClassBuilding};
  if (mask & dbxOnlyMarked) {
    // The four lists in one walk over the index.
    TItemList *const lists[4] = {&items[0], &items[1], &items[2], &items[3]};
    store.getActiveIdsOfClasses(classes, lists, 4);
  }
  long long records = persons.count();
  for (const TItemList &list : items) records += list.count();
  TRecordsProgress progress(kCopyOpened, kPlanned, records);
  plan.persons.reserve(size_t(persons.count()));
  for (int64_t person : persons) {
    progress.step();
    int32_t own = mask;
    // Bits 0 to 4 already set: the person's buildings change nothing.
    if ((mask & dbxOtherPersons) && (mask & 31) != 31 && !isFirstBuildingInList(&store, person, &buildings) &&
        !holderKeysReachBuildings(&store, person, &buildings))
      own |= 31;
    plan.persons.emplace_back(person, own);
  }
  size_t candidates = 0;
  for (const TItemList &list : items) candidates += size_t(list.count());
  plan.removed.reserve(candidates);
  plan.unlinked.reserve(candidates);
  TBuildingCheck check(store, buildingSet);
  for (size_t c = 0; c < 3; ++c)
    for (int64_t item : items[c]) {
      progress.step();
      bool unlinked = false;
      if (!check.inBuildings(item, &unlinked)) {
        plan.removed.emplace_back(item, classes[c]);
        plan.unlinked.push_back(unlinked);
      }
    }
  for (int64_t building : items[3]) {
    progress.step();
    if (buildings.indexOf(building) < 0) {
      plan.removed.emplace_back(building, kClassBuilding);
      plan.unlinked.push_back(false);
    }
  }
  return plan;
}

// The plan carried out through the store, record by record: each person
// and each record taken out is edited with the store's own routines, the
// records they were linked with once each through the batch.
void reduceRecordByRecord(TMiniDB &store, const TReductionPlan &plan, long long from) {
  TRecordsProgress progress(from, kRecordsDone, static_cast<long long>(plan.persons.size() + plan.removed.size()));
  TLinkRemovalBatch links(store);
  int32_t renamed = 0;
  for (const auto &[person, own] : plan.persons) {
    progress.step();
    links.settle(person);
    if ((own & 31) == 0) continue;
    // A person left out of the copy keeps only its structure and names; a
    // person who stays loses just the fields the options name.
    if (own & dbxDeactivate) keepOnly(store, person, {"n", "n2"});
    else {
      if (own & dbxDepartment) removeField(store, person, "Abt");
      if (own & dbxNumber) removeField(store, person, "Nr");
      if (own & dbxRemark) removeField(store, person, "r");
    }
    if (own & dbxNames) {
      store.setValue(person, "n", "Person" + std::to_string(++renamed));
      store.deleteValue(person, "n2");
    }
    if (own & dbxDeactivate) links.deactivateRecord(person);
  }
  for (const auto &[item, recordClass] : plan.removed) {
    progress.step();
    // Settled by deleteRecord, or at the end when it stays.
    if (recordClass == kClassKey) store.deleteValue(item, "own");
    links.deleteRecord(item);
  }
  links.settleAll();
}

// The plan carried out on the copy's record lines in one pass: the copy is
// a private file nobody else has open, so the records get the very edits of
// the record-by-record way in the same order (the store's edit routines and
// the link-removal batch) on one field list of their own, without the
// store's selecting, looking at the file, parking and journalling for each
// record; a changed record's line is kept here and put into the store once
// at the end. A record that the store's own routine would have to take out
// of its links (a list element that is no plain id, a link to itself, a
// group) stops the pass before anything reached the store: the reduction is
// then left to the store.
class TOnePassReduction {
 public:
  explicit TOnePassReduction(TMiniDB &store) : store_(store) {}
  // False when the store has to do it; nothing is changed then.
  bool run(const TReductionPlan &plan, TRecordsProgress &progress);
  // Puts the changed lines into the store as its flushes would have.
  void writeBack();

 private:
  struct TRecord {
    int32_t changed = -1;  // its line in lines_; -1 while unchanged
    int32_t renamed = 0;   // named "Person" and this number; 0 not renamed
    bool inactive = false;
    bool tombstone = false;
  };
  struct TEdit {
    int64_t removed;  // the record taken out
    uint8_t list;     // the link list it stands in
  };
  // Makes the record the current one (its fields in fields_), writing the
  // one before back into its line when it changed; false when it has no
  // line, or when its fields cannot be read as views (odd_ is set then and
  // the pass gives up).
  bool select(int64_t id);
  void flush();
  TRecord &recordAt(int64_t id);
  // The record's changed line, made empty when it had none.
  std::string &lineOf(int64_t id);
  void addPending(int64_t id, const TEdit &edit);
  // Takes the edits left for the record into settled_; false when none.
  bool takePending(int64_t id);
  void settle(int64_t id);
  void settleAll();
  // Takes the record out of its own links; emptied: every link list it
  // names was left empty (the plain case of collectOwnSide).
  bool takeOwnSide(int64_t id, bool includeClass66, bool &emptied);
  // The linked ids of the current record in takeOwnSide's order (own_),
  // the fields of the lists they stand in (ownLists_); false when
  // takeOwnSide would leave the record to the store. plain: each link list
  // is named once, in lower case, and holds nothing but ids in plain
  // decimal, so that taking them out leaves every list empty.
  bool collectOwnSide(int64_t id, bool includeClass66, int64_t &cls, bool &plain);
  void applyRemovals(int64_t id, const std::vector<TEdit> &edits);
  // The link values of the edits' ids taken out of the current record.
  void removeLinkValues(const std::vector<TEdit> &edits);
  // What removeAllLinks would find left to take out of the current record
  // after the own side: true when nothing (the plain case), so that only
  // its flag or tombstone remains to be written.
  bool nothingLeftToUnlink(bool includeClass66);
  bool deactivate(int64_t id);
  // unlinked: the plan found the record's line naming no link list.
  bool remove(int64_t id, bool unlinked);
  void addTombstone(int64_t id);

  TMiniDB &store_;
  std::vector<TRecord> records_;  // by id
  // The changed lines, their records' ids and the stored names they hold.
  // (A deque: a line keeps its place while the fields of its record view it.)
  std::deque<std::string> lines_;
  std::vector<int64_t> lineIds_;
  std::deque<std::string> lineNames_;
  // What the removals of other records left for a record, in the order
  // they came: by id the first and last of a chain of edits in
  // pendingEdits_ (-1 none), for ids beyond the store's (a list naming a
  // record that is not there) in a map.
  struct TPendingEdit {
    TEdit edit;
    int32_t next;
  };
  std::vector<int32_t> pendingFirst_, pendingLast_;
  std::vector<TPendingEdit> pendingEdits_;
  std::unordered_map<int64_t, std::vector<TEdit>> pendingBeyond_;
  std::vector<int64_t> pendingIds_;  // ids whose list was empty when an edit came
  std::vector<TEdit> settled_;
  // The records taken out, each with the moment of its removal.
  struct TTombstone {
    int64_t id;
    double utc;
  };
  std::vector<TTombstone> tombstones_;
  std::vector<std::pair<int64_t, uint8_t>> gone_;
  // By id: the removal (its number in goneEpoch_) whose settled edits hold
  // the id, and the list of that edit.
  std::vector<uint32_t> goneMark_;
  std::vector<uint8_t> goneList_;
  uint32_t goneEpoch_ = 0;
  TFieldViews fields_;
  int64_t current_ = 0;
  bool dirty_ = false;
  bool odd_ = false;
  // Room kept from record to record.
  std::vector<TEdit> own_;
  std::vector<int32_t> ownLists_;
  std::string list_, kept_, value_, key_, scratch_, out_, name_, coded_;
  std::vector<uint8_t> lists_;
  std::vector<std::string_view> elements_;
  std::vector<int64_t> elementIds_, present_, removed_;
};

TOnePassReduction::TRecord &TOnePassReduction::recordAt(int64_t id) {
  const size_t at = static_cast<size_t>(id);
  if (at >= records_.size()) records_.resize(std::max(at + 1, records_.size() * 2));
  return records_[at];
}

std::string &TOnePassReduction::lineOf(int64_t id) {
  TRecord &record = recordAt(id);
  if (record.changed < 0) {
    record.changed = static_cast<int32_t>(lines_.size());
    lines_.emplace_back();
    lineIds_.push_back(id);
    lineNames_.emplace_back();
  }
  return lines_[static_cast<size_t>(record.changed)];
}

void TOnePassReduction::flush() {
  if (!dirty_) return;
  dirty_ = false;
  // The fields may view the record's own changed line: the new one is
  // written beside it first.
  std::string &line = lineOf(current_);
  if (line.empty()) {
    fields_.writeLine(line);
  } else {
    fields_.writeLine(out_);
    line.swap(out_);
  }
  // The name the line's first "n" item holds, for the record's texts (a
  // person renamed has them from the name given).
  const TRecord &record = recordAt(current_);
  if (record.renamed == 0) lineNames_[static_cast<size_t>(record.changed)].assign(fields_.getValue("n", scratch_));
}

void TOnePassReduction::addPending(int64_t id, const TEdit &edit) {
  if (id > 0 && static_cast<size_t>(id) < pendingFirst_.size()) {
    const auto at = static_cast<size_t>(id);
    const auto node = static_cast<int32_t>(pendingEdits_.size());
    pendingEdits_.push_back({edit, -1});
    if (pendingFirst_[at] < 0) {
      pendingFirst_[at] = node;
      pendingIds_.push_back(id);
    } else {
      pendingEdits_[static_cast<size_t>(pendingLast_[at])].next = node;
    }
    pendingLast_[at] = node;
    return;
  }
  std::vector<TEdit> &list = pendingBeyond_[id];
  if (list.empty()) pendingIds_.push_back(id);
  list.push_back(edit);
}

bool TOnePassReduction::takePending(int64_t id) {
  settled_.clear();
  if (id > 0 && static_cast<size_t>(id) < pendingFirst_.size()) {
    const auto at = static_cast<size_t>(id);
    for (int32_t node = pendingFirst_[at]; node >= 0; node = pendingEdits_[static_cast<size_t>(node)].next)
      settled_.push_back(pendingEdits_[static_cast<size_t>(node)].edit);
    pendingFirst_[at] = pendingLast_[at] = -1;
  } else if (auto found = pendingBeyond_.find(id); found != pendingBeyond_.end()) {
    settled_.swap(found->second);
    found->second.clear();
  }
  return !settled_.empty();
}

bool TOnePassReduction::select(int64_t id) {
  if (id == current_ && id > 0) return true;
  flush();
  current_ = 0;
  if (id <= 0) return false;
  // (A record taken out is not edited again: the pass leaves such a case
  // to the store.)
  if (static_cast<size_t>(id) < records_.size() && records_[static_cast<size_t>(id)].tombstone) return false;
  const int32_t line = store_.lineOfId(id);
  if (line < 0 || line >= store_.lines->Count()) return false;
  const TRecord &record = recordAt(id);
  if (!fields_.read(record.changed >= 0 ? lines_[static_cast<size_t>(record.changed)]
                                        : store_.lines->items()[static_cast<size_t>(line)].text)) {
    odd_ = true;
    return false;
  }
  current_ = id;
  return true;
}

void TOnePassReduction::settle(int64_t id) {
  if (takePending(id)) applyRemovals(id, settled_);
}

void TOnePassReduction::settleAll() {
  // The ids still waiting, in ascending order and each once. Those in the
  // store's range are marked in a bit set walked in order (most of the ids
  // that came were settled since, and sorting them all costs more than the
  // walk); the few beyond it are sorted and go before or after them.
  // (Settling a record leaves nothing for any other.)
  std::vector<uint64_t> waiting((pendingFirst_.size() + 63) / 64);
  std::vector<int64_t> beyond;
  for (const int64_t id : pendingIds_) {
    const auto at = static_cast<size_t>(id);
    if (id > 0 && at < pendingFirst_.size()) {
      if (pendingFirst_[at] >= 0) waiting[at / 64] |= uint64_t(1) << (at % 64);
    } else {
      beyond.push_back(id);
    }
  }
  std::sort(beyond.begin(), beyond.end());
  beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
  auto next = beyond.begin();
  for (; next != beyond.end() && *next <= 0; ++next) settle(*next);
  for (size_t word = 0; word < waiting.size(); ++word)
    for (uint64_t bits = waiting[word]; bits != 0; bits &= bits - 1)
      settle(static_cast<int64_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits))));
  for (; next != beyond.end(); ++next) settle(*next);
}

bool TOnePassReduction::collectOwnSide(int64_t id, bool includeClass66, int64_t &cls, bool &plain) {
  // The class as the store's routine reads it: the first "c=" field.
  const std::string_view classText = fields_.getValue("c", scratch_);
  if (!plainDigits(classText, cls) || cls > 255 || cls == kClassGroup) return false;
  // The linked ids in the routine's order, each with the list it stands in:
  // link lists from the last field to the first.
  own_.clear();
  ownLists_.clear();
  plain = true;
  std::bitset<256> named;
  for (int32_t i = fields_.Count() - 1; i >= 0; --i) {
    const std::string_view f = fields_.nameAt(i);
    const size_t eq = f.size();
    if (eq < 2) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    const bool number = plainDigits(f.substr(1, eq - 1), n);
    if (number && n <= 255) {
      plain = plain && !named[size_t(n)];
      named[size_t(n)] = true;
    }
    const std::string_view list = fields_.valueAt(i, list_);
    if (list.empty()) continue;
    if (!number) return false;
    if (n > 255 || (n == 66 && !includeClass66)) continue;
    // (The digits are n's own when they have no leading zero.)
    plain = plain && f[0] == 'l' && (f.size() == 2 || f[1] != '0');
    ownLists_.push_back(i);
    size_t start = 0;
    for (;;) {
      const size_t end = list.find(';', start);
      const std::string_view element = list.substr(start, end == std::string_view::npos ? end : end - start);
      int64_t other = 0;
      if (!element.empty()) {
        if (!plainDigits(element, other) || other == id) return false;
        if (other > 0) own_.push_back({other, uint8_t(n)});
      }
      plain = plain && !element.empty() && element[0] != '0';
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  return true;
}

bool TOnePassReduction::takeOwnSide(int64_t id, bool includeClass66, bool &emptied) {
  int64_t cls = 0;
  bool plain = false;
  emptied = false;
  if (!select(id) || !collectOwnSide(id, includeClass66, cls, plain)) return false;
  emptied = plain;
  if (plain) {
    // Every id of each list it names goes: the lists are left empty.
    for (const int32_t i : ownLists_)
      if (fields_.emptyValueAt(i)) dirty_ = true;
    removeLinkValues(own_);
  } else {
    applyRemovals(id, own_);
  }
  for (const TEdit &edit : own_) addPending(edit.removed, {id, reverseLinkList(edit.list, uint8_t(cls))});
  return true;
}

void TOnePassReduction::applyRemovals(int64_t id, const std::vector<TEdit> &edits) {
  if (edits.empty()) return;
  // A tombstone holds no link list and no link value: nothing to take out.
  if (static_cast<size_t>(id) < records_.size() && records_[static_cast<size_t>(id)].tombstone) return;
  if (!select(id)) return;
  // Each list is rebuilt once without every id an edit takes out of it
  // (the first edit of each id takes effect); elements are compared as
  // numbers where their text is the id's own (digits without a leading
  // zero), any other element is never removed.
  lists_.clear();
  for (const TEdit &edit : edits)
    if (std::find(lists_.begin(), lists_.end(), edit.list) == lists_.end()) lists_.push_back(edit.list);
  for (uint8_t n : lists_) {
    const std::string_view key = linkListKey(n);
    const int32_t at = fields_.IndexOfName(key);
    if (at < 0) continue;
    splitLinkList(fields_.valueAt(at, list_), elements_, elementIds_);
    present_ = elementIds_;
    std::sort(present_.begin(), present_.end());
    removed_.clear();
    for (const TEdit &edit : edits)
      if (edit.list == n && std::binary_search(present_.begin(), present_.end(), edit.removed))
        removed_.push_back(edit.removed);
    if (removed_.empty()) continue;
    std::sort(removed_.begin(), removed_.end());
    kept_.clear();
    bool first = true, ascii = true;
    for (size_t e = 0; e < elements_.size(); ++e) {
      if (elementIds_[e] > 0 && std::binary_search(removed_.begin(), removed_.end(), elementIds_[e])) continue;
      if (!first) kept_.push_back(';');
      kept_.append(elements_[e]);
      for (const char c : elements_[e]) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      first = false;
    }
    // (ASCII is valid UTF-8 as it stands.)
    if (ascii ? fields_.setValueAt(at, key, kept_) : fields_.setValueAt(at, key, toValidUtf8(kept_))) dirty_ = true;
  }
  removeLinkValues(edits);
}

void TOnePassReduction::removeLinkValues(const std::vector<TEdit> &edits) {
  // Each edit takes the link value away (one line of it, as removeLinkValues does).
  // A link value's name is "o" and the other id: a record without a field
  // whose name begins so has none to take away (the usual case).
  bool values = false;
  for (int32_t i = 0; i < fields_.Count() && !values; ++i) {
    const std::string_view name = fields_.nameAt(i);
    values = name.size() >= 2 && (name[0] == 'o' || name[0] == 'O');
  }
  if (!values) return;
  for (const TEdit &edit : edits) {
    char digits[24];
    digits[0] = 'o';
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, edit.removed).ptr;
    const std::string_view key(digits, size_t(end - digits));
    if (const int32_t at = fields_.IndexOfName(key); at >= 0 && !fields_.valueAt(at, value_).empty()) {
      fields_.Delete(at);
      dirty_ = true;
    }
  }
}

bool TOnePassReduction::nothingLeftToUnlink(bool includeClass66) {
  for (int32_t i = 0; i < fields_.Count(); ++i) {
    const std::string_view f = fields_.nameAt(i);
    const size_t eq = f.size();
    if (eq < 2 || fields_.valueAt(i, scratch_).empty()) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    if (!plainDigits(f.substr(1, eq - 1), n) || n > 255) continue;
    if (n == 66 && !includeClass66) continue;
    return false;
  }
  return true;
}

bool TOnePassReduction::deactivate(int64_t id) {
  settle(id);
  // Where the own side left every list empty, nothing is left to unlink.
  bool emptied = false;
  if (!takeOwnSide(id, false, emptied) || !select(id) || (!emptied && !nothingLeftToUnlink(false))) return false;
  fields_.setValueX("v", "0");
  dirty_ = true;
  recordAt(id).inactive = true;
  return true;
}

bool TOnePassReduction::remove(int64_t id, bool unlinked) {
  // The edits left for the record take ids out of its lists; its fields go
  // for the tombstone anyway. Where its lists are plain, the ids they leave
  // are taken as the rest of its own side at once; otherwise the edits are
  // applied first, as they stand.
  const bool waiting = takePending(id);
  if (unlinked && !waiting && id != current_) {
    const TRecord &record = recordAt(id);
    if (record.changed < 0 && !record.tombstone) {
      // The line the plan read, still as it was: no list of its own to take
      // ids out of, none to take it out of. Only the tombstone is left (the
      // record before is written back as selecting this one would).
      flush();
      current_ = 0;
      addTombstone(id);
      return true;
    }
  }
  if (!select(id)) return false;
  int64_t cls = 0;
  bool plain = false;
  if (!collectOwnSide(id, true, cls, plain)) return false;
  if (plain) {
    // Taking the ids out would leave every list empty, and the tombstone
    // replaces the fields anyway: only the other side is collected.
    // The settled edits are marked by id with their list (an id settled
    // twice, or one beyond the store's range, has them sorted instead).
    bool marked = true;
    ++goneEpoch_;
    if (waiting)
      for (const TEdit &edit : settled_) {
        const auto at = static_cast<size_t>(edit.removed);
        if (edit.removed <= 0 || at >= goneMark_.size() || goneMark_[at] == goneEpoch_) {
          marked = false;
          break;
        }
        goneMark_[at] = goneEpoch_;
        goneList_[at] = edit.list;
      }
    if (!marked) {
      gone_.clear();
      for (const TEdit &edit : settled_) gone_.emplace_back(edit.removed, edit.list);
      std::sort(gone_.begin(), gone_.end());
    }
    for (const TEdit &edit : own_) {
      const auto at = static_cast<size_t>(edit.removed);
      const bool gone = marked ? at < goneMark_.size() && goneMark_[at] == goneEpoch_ && goneList_[at] == edit.list
                               : std::binary_search(gone_.begin(), gone_.end(), std::make_pair(edit.removed, edit.list));
      if (!gone) addPending(edit.removed, {id, reverseLinkList(edit.list, uint8_t(cls))});
    }
  } else {
    if (waiting) applyRemovals(id, settled_);
    bool emptied = false;
    if (!takeOwnSide(id, true, emptied) || !select(id) || (!emptied && !nothingLeftToUnlink(true))) return false;
  }
  dirty_ = false;
  current_ = 0;
  addTombstone(id);
  return true;
}

void TOnePassReduction::addTombstone(int64_t id) {
  // The tombstone the store leaves: its line is written with the others.
  tombstones_.push_back({id, sysNowUTC()});
  TRecord &record = recordAt(id);
  record.inactive = true;
  record.tombstone = true;
}

bool TOnePassReduction::run(const TReductionPlan &plan, TRecordsProgress &progress) {
  records_.resize(static_cast<size_t>(std::max(store_.lastId, 0)) + 1);
  pendingFirst_.assign(records_.size(), -1);
  pendingLast_.assign(records_.size(), -1);
  goneMark_.assign(records_.size(), 0);
  goneList_.assign(records_.size(), 0);
  pendingEdits_.reserve(plan.persons.size() * 2 + plan.removed.size() * 2);
  lineIds_.reserve(plan.persons.size() + 64);
  tombstones_.reserve(plan.removed.size());
  int32_t renamed = 0;
  for (const auto &[person, own] : plan.persons) {
    progress.step();
    settle(person);
    if ((own & 31) == 0) continue;
    if (!select(person)) return false;
    if (own & dbxDeactivate) {
      static const std::vector<std::string> names = {"n", "n2"};
      if (keepOnlyFields(fields_, names)) dirty_ = true;
    } else {
      for (const char *key : {"Abt", "Nr", "r"}) {
        const int32_t bit = key[0] == 'A' ? dbxDepartment : key[0] == 'N' ? dbxNumber : dbxRemark;
        if (own & bit)
          while (fields_.deleteValue(key)) dirty_ = true;
      }
    }
    if (own & dbxNames) {
      // As the value setter writes the name.
      char number[16];
      const char *const end = std::to_chars(number, number + sizeof number, ++renamed).ptr;
      name_.assign("Person").append(number, size_t(end - number));
      codeStoredTextOutside(coded_, name_);
      const std::string &coded = coded_;
      const int32_t i = fields_.IndexOfName("n");
      const bool same = i >= 0 ? fields_.valueAt(i, scratch_) == coded : coded.empty();
      if (!same) {
        if (i >= 0) fields_.Put(i, "n", coded);
        else fields_.Add("n", coded);
        dirty_ = true;
      }
      if (fields_.deleteValue("n2")) dirty_ = true;
      recordAt(person).renamed = renamed;
    }
    if ((own & dbxDeactivate) && !deactivate(person)) return false;
  }
  for (size_t r = 0; r < plan.removed.size(); ++r) {
    const auto &[item, recordClass] = plan.removed[r];
    progress.step();
    if (recordClass == kClassKey && select(item) && fields_.deleteValue("own")) dirty_ = true;
    if (!remove(item, plan.unlinked[r])) return false;
  }
  settleAll();
  flush();
  return !odd_;
}

void TOnePassReduction::writeBack() {
  std::string display;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const int64_t id = lineIds_[i];
    const TRecord &record = records_[static_cast<size_t>(id)];
    if (record.tombstone) continue;
    // (The copy's store has no display routines: its texts are the names.
    // A person renamed has the name given, without decoding it from the
    // stored one.)
    if (record.renamed > 0) {
      char number[16];
      const char *const end = std::to_chars(number, number + sizeof number, record.renamed).ptr;
      display.assign("Person").append(number, size_t(end - number));
      store_.writeRecordLineWithDisplayOutside(id, lines_[i], false, display);
    } else {
      store_.writeRecordLineWithNameOutside(id, lines_[i], false, lineNames_[i]);
    }
    if (record.inactive) store_.setActiveOfId(id, false);
  }
  // Each tombstone as the store writes its fields: none of them needs
  // quotes (digits, the letters of the moment's base 32, "=" and "-"). The
  // room of each line given back is used for the next.
  std::string line, utcText;
  uint64_t utcBits = 0;
  for (const TTombstone &tombstone : tombstones_) {
    char text[128];
    char *at = text;
    const auto put = [&](std::string_view part) {
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    };
    put("i=");
    at = std::to_chars(at, text + sizeof text, tombstone.id).ptr;
    put(",c=99,v=0,co=");
    at = std::to_chars(at, text + sizeof text, unsigned(store_.classOfId(tombstone.id))).ptr;
    put(",utc=");
    // (Records taken out in the same moment share its text.)
    if (std::bit_cast<uint64_t>(tombstone.utc) != utcBits || utcText.empty()) {
      char written[32];
      utcBits = std::bit_cast<uint64_t>(tombstone.utc);
      utcText.assign(written, size_t(writeDoubleBase32(written, tombstone.utc) - written));
    }
    put(utcText);
    put(",ui=");
    at = std::to_chars(at, text + sizeof text, currentUserId).ptr;
    line.assign(text, size_t(at - text));
    // A tombstone has no name: its texts go, as they go where the store
    // deletes a record.
    store_.writeRecordLineWithDisplayOutside(tombstone.id, line, false, std::string_view());
    // (The tombstone's class in the index is left: nothing after the
    // reduction asks for the classes of the records taken out.)
    store_.setActiveOfId(tombstone.id, false);
  }
}

// A private folder (0700) beside the target; '' when it cannot be made.
std::string makePrivateFolder(const std::string &target, std::string &error) {
  std::string folder = fsFolderOf(target);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string pattern = folder + ".vaultra-export-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    error = std::string("mkdtemp(") + folder + "): " + std::strerror(errno);
    return std::string();
  }
  return std::string(buffer.data()) + "/";
}

// Places the finished file under the target name without ever replacing a
// file of that name: a hard link where the file system has them, else a
// new file created exclusively and filled.
bool placeExclusively(const std::string &finished, const std::string &target, bool &clash, std::string &error) {
  TFsError err;
  // The finished file is on the disk before its name is: the unreduced copy
  // was written without a flush, and a reduction that changed nothing did
  // not save it again (a flush of a file already flushed costs nothing).
  const int finishedFd = fsOpen(finished, O_RDONLY, 0, &err);
  const bool flushed = finishedFd >= 0 && fsFsync(finishedFd, finished, &err);
  if (finishedFd >= 0) fsClose(finishedFd, finished, nullptr);
  if (!flushed) {
    error = err.text();
    return false;
  }
  if (fsLink(finished, target, &err)) {
    fsSyncFolder(fsFolderOf(target), nullptr);
    return true;
  }
  if (err.err == EEXIST) {
    clash = true;
    return false;
  }
  std::string bytes;
  if (loadFileToString(bytes, finished) > rOk) {
    error = "read(" + finished + ")";
    return false;
  }
  err.clear();
  const int fd = fsCreateExclusive(target, 0644, &err);
  if (fd < 0) {
    clash = err.err == EEXIST;
    error = err.text();
    return false;
  }
  bool ok = fsWriteAll(fd, bytes.data(), bytes.size(), target, &err) && fsFsync(fd, target, &err);
  fsClose(fd, target, nullptr);
  if (!ok) {
    error = err.text();
    fsRemove(target, nullptr);
    return false;
  }
  fsSyncFolder(fsFolderOf(target), nullptr);
  return true;
}

}  // namespace

TDBExportReduction dbExportReduction = dbxrOnePass;
TDBExportReduction dbExportLastReduction = dbxrOnePass;

bool exportItemInBuildings(TMiniDB &store, int64_t item, const std::unordered_set<int64_t> &buildings) {
  return TBuildingCheck(store, buildings).inBuildings(item);
}

std::vector<bool> exportItemsInBuildings(TMiniDB &store, const std::vector<int64_t> &items,
                                         const std::unordered_set<int64_t> &buildings) {
  TBuildingCheck check(store, buildings);
  std::vector<bool> answers;
  answers.reserve(items.size());
  for (int64_t item : items) answers.push_back(check.inBuildings(item));
  return answers;
}

std::string dbExportPhrase(int32_t number) { return exportPhrases()->getLngStr(number).text; }

bool dbExportUsersForced() { return !holdsImportRight(rightManageUsers); }

TDBExportChoice defaultDBExportChoice(const TItemList *markedBuildings) {
  TDBExportChoice choice;
  choice.onlyMarkedHouses = markedBuildings && markedBuildings->count() > 0;
  return choice;
}

int32_t dbExportMask(const TDBExportChoice &choice) {
  int32_t mask = 0;
  if (choice.anonymise) {
    if (choice.anoNames) mask += dbxNames;
    if (choice.anoDept) mask += dbxDepartment;
    if (choice.anoNr) mask += dbxNumber;
    if (choice.anoRem) mask += dbxRemark;
    if (mask == 0) return -1;
  }
  if (choice.persons == dbxWithoutPersons) mask = 31;
  else if (choice.persons == dbxOnlyHousePersons) mask += dbxOtherPersons;
  if (choice.onlyMarkedHouses) mask += dbxOnlyMarked;
  if (choice.delUsers) mask += dbxUsers;
  if (choice.newUser) mask += dbxNewUser;
  return mask;
}

std::string dbExportTargetName(const std::string &chosen, int32_t mask) {
  std::string name = toSystemPath(chosen);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + (mask == 0 ? ".qda" : ".qdaX");
}

bool rewriteExportedDatabase(const std::string &fileName, int32_t mask, const std::string &userName,
                             const std::string &password, const TItemList *markedBuildings) {
  auto store = std::make_unique<TMiniDB>();
  {
    // A large copy takes a while to be read in again.
    TExportStep share(0, kCopyOpened, kExportScale);
    store->loadShowsProgress = true;
    const bool opened = store->openFile(fileName, "") && store->isOpen;
    store->loadShowsProgress = false;
    if (!opened) return false;
  }
  // Nothing of the copy goes into any journal.
  store->journalSuppressedId = journalSuppressAll;
  int32_t token = 0;
  if (!store->lockDatabaseFile(nullptr, token)) return false;
  std::string blocker;
  if (store->itemsLock) store->itemsLock->lockAll(blocker);
  store->reloadDB();
  store->beginUpdate();

  // The marked buildings with their copies.
  TItemList buildings;
  if (markedBuildings)
    for (int64_t building : *markedBuildings) buildings.addList(getDaughterItems(store.get(), building, true).get());
  buildings.removeDuplicates();

  const std::unordered_set<int64_t> buildingSet(buildings.begin(), buildings.end());
  // The bar goes over the persons and the keys, cylinders, doors and
  // buildings the marked buildings are checked for, then over the records
  // edited.
  const TReductionPlan plan = planReduction(*store, mask, buildings, buildingSet);
  store->flushCache();
  dbExportLastReduction = dbxrRecordByRecord;
  long long from = kPlanned;
  if (dbExportReduction == dbxrOnePass) {
    TRecordsProgress progress(kPlanned, kRecordsDone,
                              static_cast<long long>(plan.persons.size() + plan.removed.size()));
    TOnePassReduction onePass(*store);
    if (onePass.run(plan, progress)) {
      onePass.writeBack();
      dbExportLastReduction = dbxrOnePass;
    }
    from = progress.shown();
  }
  if (dbExportLastReduction == dbxrRecordByRecord) reduceRecordByRecord(*store, plan, from);
  showExportProgress(kRecordsDone);

  if (mask & dbxUsers) {
    TItemList users;
    store->getIdsOfClass(kClassUser, &users);
    for (int64_t user : users) {
      keepOnly(*store, user, {});
      store->setValue(user, "n", "User");
      store->deactivateRecord(user);
    }
  }

  bool ok = true;
  if ((mask & dbxNewUser) && !userName.empty()) {
    const int64_t user = store->newNamedRecord(kClassUser, userName, "");
    ok = user != 0 && storeUserPassword(store.get(), user, password);
  }
  store->flushCache();
  store->endUpdate();
  ok = ok && !store->modified;
  if (store->itemsLock && blocker.empty()) store->itemsLock->unlockAll();
  store->unlockDatabaseFile(token);
  store->closeDatabase();
  if (ok) showExportProgress(kExportScale);
  return ok;
}

bool exportDatabaseCopy(const std::string &target, int32_t mask, const std::string &userName,
                        const std::string &password, const TItemList *markedBuildings, bool &clash,
                        std::string &error) {
  clash = false;
  error.clear();
  if (!DB || !DB->isOpen) {
    error = UnitVT100::phraseText(152);
    return false;
  }
  const std::string folder = makePrivateFolder(target, error);
  if (folder.empty()) return false;
  const std::string copy = folder + fileNamePart(target);
  showExportProgress(0);
  // A copy to be reduced is scratch, gone with the folder whatever happens:
  // only the finished file needs the disk's flush (placeExclusively).
  bool ok = DB->saveCopyAs(copy, mask == 0);
  if (!ok) error = "saveCopyAs(" + copy + ")";
  if (ok) showExportProgress(mask == 0 ? kCopyWritten : kReducedCopyWritten);
  if (ok && mask != 0) {
    TProgressShare share(kReducedCopyWritten, kReduced, kExportScale);
    ok = rewriteExportedDatabase(copy, mask, trimStr(userName), trimStr(password), markedBuildings);
    if (!ok) error = "rewriteExportedDatabase(" + copy + ")";
  }
  if (ok) ok = placeExclusively(copy, target, clash, error);
  if (ok) showExportProgress(kExportScale);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return ok;
}

bool runDatabaseExport(TDBExportChoice &choice, const std::string &chosenFile, const TItemList *markedBuildings) {
  if (!userAuth || userAuth->isForbidden(rightPrintAndExport)) return false;
  // The copy holds every record: a user who may not see some locking
  // systems or buildings may not take it.
  if ((userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->count() > 0) ||
      (userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0)) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(145));
    return false;
  }
  if (dbExportUsersForced()) choice.delUsers = true;
  const int32_t mask = dbExportMask(choice);
  if (mask < 0 || chosenFile.empty()) return false;
  uiHooks().processMessages();
  const std::string target = dbExportTargetName(chosenFile, mask);
  const std::string clashText =
      getPhraseByID1(111, fileNamePart(target)) + "\r" + dbExportPhrase(2);
  if (fileExistsW(target)) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().beginWait(UnitVT100::phraseText(154), false);
  bool clash = false;
  std::string error;
  const bool ok = exportDatabaseCopy(target, mask, choice.userName, choice.password, markedBuildings, clash, error);
  uiHooks().endWait();
  if (ok) return true;
  if (clash) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(74) + (error.empty() ? "" : "\r" + error));
  return false;
}
