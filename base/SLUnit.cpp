#include "base/SLUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "base/BasicsUnit.h"
#include "base/DebugFlagUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/Memory.h"

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

int compareBytes(const std::string &a, const std::string &b) {
  int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareIgnoringCase(const std::string &a, const std::string &b) {
  if (isAscii(a) && isAscii(b)) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      char x = asciiLower(a[i]), y = asciiLower(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  return compareBytes(lowerStr(a), lowerStr(b));
}

void status(int32_t level, TStandardResult code, const char *where, const std::string &message,
            const std::string &data) {
  TStatusMsgList::addStatus(globalStatusList, level, code, where, message, data);
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings
// ---------------------------------------------------------------------------

void TStrings::Put(int32_t index, const std::string &s) {
  if (index < 0 || index >= GetCount()) return;
  TObject *object = GetObject(index);
  BeginUpdate();
  Delete(index);
  InsertObject(index, s, object);
  EndUpdate();
}

void TStrings::Exchange(int32_t index1, int32_t index2) {
  if (index1 == index2) return;
  int32_t n = GetCount();
  if (index1 < 0 || index2 < 0 || index1 >= n || index2 >= n) return;
  BeginUpdate();
  std::string s1 = Get(index1), s2 = Get(index2);
  TObject *o1 = GetObject(index1), *o2 = GetObject(index2);
  Put(index1, s2);
  PutObject(index1, o2);
  Put(index2, s1);
  PutObject(index2, o1);
  EndUpdate();
}

void TStrings::Move(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex) return;
  int32_t n = GetCount();
  if (fromIndex < 0 || fromIndex >= n || toIndex < 0 || toIndex >= n) return;
  BeginUpdate();
  std::string s = Get(fromIndex);
  TObject *o = GetObject(fromIndex);
  PutObject(fromIndex, nullptr);
  Delete(fromIndex);
  InsertObject(toIndex, s, o);
  EndUpdate();
}

void TStrings::SetTextStr(const std::string &text) {
  BeginUpdate();
  Clear();
  size_t start = 0, i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Add(text.substr(start, i - start));
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) Add(text.substr(start));
  EndUpdate();
}

std::string TStrings::GetTextStr() const {
  std::string out;
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) {
    out += Get(i);
    out += LineBreak;
  }
  return out;
}

void TStrings::AddStrings(const TStrings &other) {
  int32_t n = other.GetCount();
  if (n == 0) return;
  BeginUpdate();
  if (GetCapacity() < GetCount() + n) SetCapacity(GetCount() + n);
  for (int32_t i = 0; i < n; ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

int TStrings::CompareStrings(const std::string &a, const std::string &b) const { return compareIgnoringCase(a, b); }

int32_t TStrings::Add(const std::string &s) {
  int32_t index = GetCount();
  Insert(index, s);
  return index;
}

int32_t TStrings::AddObject(const std::string &s, TObject *object) {
  int32_t index = Add(s);
  if (index >= 0) PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int32_t index, const std::string &s, TObject *object) {
  int32_t before = GetCount();
  Insert(index, s);
  if (GetCount() > before) PutObject(index, object);
}

int32_t TStrings::IndexOf(const std::string &s) const {
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int32_t TStrings::IndexOfName(const std::string &name) const {
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) {
    std::string line = Get(i);
    size_t p = line.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(line.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int32_t TStrings::IndexOfObject(const TObject *object) const {
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

std::string TStrings::Names(int32_t index) const {
  std::string line = Get(index);
  size_t p = line.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string TStrings::ValueFromIndex(int32_t index) const {
  std::string line = Get(index);
  size_t p = line.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : line.substr(p + 1);
}

std::string TStrings::Values(const std::string &name) const {
  int32_t i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string &name, const std::string &value) {
  int32_t i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = name + NameValueSeparator + value;
  if (i < 0)
    Add(line);
  else
    Put(i, line);
}

std::string TStrings::CommaText() const {
  std::string out;
  int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) {
    std::string s = Get(i);
    bool quote = s.empty() && n == 1;  // a lone empty item must still be an item
    for (char c : s)
      if (static_cast<unsigned char>(c) <= ' ' || c == Delimiter || c == QuoteChar) quote = true;
    if (i > 0) out += Delimiter;
    if (!quote) {
      out += s;
      continue;
    }
    out += QuoteChar;
    for (char c : s) {
      if (c == QuoteChar) out += QuoteChar;
      out += c;
    }
    out += QuoteChar;
  }
  return out;
}

void TStrings::SetCommaText(const std::string &text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == QuoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == QuoteChar) {
          if (i + 1 < n && text[i + 1] == QuoteChar) {
            item += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != Delimiter && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < n && text[i] == Delimiter) {
      ++i;
      skipBlanks();
      if (i >= n) Add(std::string());  // a trailing delimiter ends with an empty item
    }
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings &source) {
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

// ---------------------------------------------------------------------------
// TStringList
// ---------------------------------------------------------------------------

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (auto &item : items_) freeObject(item.object);
}

void TStringList::freeObject(TObject *object) {
  if (!object) return;
  // An object that stands on several lines is freed once, with its last line.
  for (auto &item : items_)
    if (item.object == object) item.object = nullptr;
  delete object;
}

void TStringList::changing() {
  if (updateCount() == 0 && OnChanging) OnChanging(*this);
}

void TStringList::changed() {
  if (updateCount() == 0 && OnChange) OnChange(*this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    if (OnChanging) OnChanging(*this);
  } else if (OnChange) {
    OnChange(*this);
  }
}

std::string TStringList::Get(int32_t index) const {
  if (index < 0 || index >= GetCount()) return std::string();
  return items_[size_t(index)].text;
}

TObject *TStringList::GetObject(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[size_t(index)].object;
}

void TStringList::PutObject(int32_t index, TObject *object) {
  if (index < 0 || index >= GetCount()) return;
  changing();
  items_[size_t(index)].object = object;
  changed();
}

void TStringList::Put(int32_t index, const std::string &s) {
  if (index < 0 || index >= GetCount()) return;
  if (sorted_) {
    // The line must go to its place.
    TObject *object = items_[size_t(index)].object;
    BeginUpdate();
    items_.erase(items_.begin() + index);
    AddObject(s, object);
    EndUpdate();
    return;
  }
  assignLineText(index, s);
}

void TStringList::SetCapacity(int32_t capacity) {
  // A list sized for a large file (150,000 lines take 6 MB of entries) is
  // filled at once: on huge pages it costs a few page faults, not 1,500.
  if (capacity > GetCount()) reserveAdvised(items_, size_t(capacity));
}

void TStringList::Insert(int32_t index, const std::string &s) {
  if (index < 0 || index > GetCount()) return;
  if (sorted_) {  // a sorted list decides the place itself
    Add(s);
    return;
  }
  changing();
  items_.insert(items_.begin() + index, TItem{s, nullptr});
  changed();
}

void TStringList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  changing();
  TObject *object = items_[size_t(index)].object;
  items_.erase(items_.begin() + index);
  if (ownsObjects_ && object) {
    bool elsewhere = false;
    for (auto &item : items_)
      if (item.object == object) elsewhere = true;
    if (!elsewhere) delete object;
  }
  changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  changing();
  std::vector<TItem> old;
  old.swap(items_);
  if (ownsObjects_) {
    for (size_t i = 0; i < old.size(); ++i) {
      TObject *object = old[i].object;
      if (!object) continue;
      for (size_t j = i + 1; j < old.size(); ++j)
        if (old[j].object == object) old[j].object = nullptr;
      delete object;
    }
  }
  changed();
}

void TStringList::Exchange(int32_t index1, int32_t index2) {
  int32_t n = GetCount();
  if (index1 < 0 || index2 < 0 || index1 >= n || index2 >= n || index1 == index2) return;
  changing();
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
  changed();
}

int TStringList::CompareStrings(const std::string &a, const std::string &b) const {
  return caseSensitive_ ? compareBytes(a, b) : compareIgnoringCase(a, b);
}

int32_t TStringList::Add(const std::string &s) { return AddObject(s, nullptr); }

int32_t TStringList::AddObject(const std::string &s, TObject *object) {
  int32_t index = GetCount();
  if (sorted_) {
    if (Find(s, index) && duplicates != dupAccept) return index;
  }
  changing();
  items_.insert(items_.begin() + index, TItem{s, object});
  changed();
  return index;
}

void TStringList::appendUnchecked(std::string &&s, TObject *object) { items_.push_back(TItem{std::move(s), object}); }

void TStringList::appendUnchecked(std::string_view text) { items_.push_back(TItem{std::string(text), nullptr}); }

void TStringList::insertLines(int32_t index, std::vector<std::string> &&lines) {
  if (sorted_ || index < 0 || index > GetCount() || lines.empty()) return;
  changing();
  std::vector<TItem> block;
  block.reserve(lines.size());
  for (auto &line : lines) block.push_back(TItem{std::move(line), nullptr});
  items_.insert(items_.begin() + index, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  lines.clear();
  changed();
}

void TStringList::insertIntoLine(int32_t index, size_t at, std::string_view text) {
  if (sorted_ || index < 0 || index >= GetCount() || text.empty()) return;
  std::string &line = items_[size_t(index)].text;
  if (at > line.size()) return;
  changing();
  line.insert(at, text);
  changed();
}

int32_t TStringList::IndexOfName(const std::string &name) const {
  const char separator = NameValueSeparator;
  if (name.empty() || !isAscii(name) || name.find(separator) != std::string::npos) return TStrings::IndexOfName(name);
  const size_t n = name.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string &line = items_[i].text;
    // Only the line's first n + 1 bytes decide (the name has no separator,
    // so a line that begins with it and the separator has it there first);
    // a long value is never searched.
    if (line.size() > n && line[n] == separator) {
      bool same = true;
      for (size_t k = 0; k < n && same; ++k)
        same = caseSensitive_ ? line[k] == name[k] : asciiLower(line[k]) == asciiLower(name[k]);
      if (same) return int32_t(i);
    }
    if (caseSensitive_) continue;
    // An ASCII name never equals another ASCII name of other letters; a
    // name that is not ASCII is compared the list's way.
    size_t p = 0;
    while (p < line.size() && line[p] != separator && static_cast<unsigned char>(line[p]) < 0x80) ++p;
    if (p == line.size() || line[p] == separator) continue;
    const void *at = std::memchr(line.data(), separator, line.size());
    if (!at) continue;
    const std::string_view before(line.data(), size_t(static_cast<const char *>(at) - line.data()));
    if (CompareStrings(std::string(before), name) == 0) return int32_t(i);
  }
  return -1;
}

void TStringList::swapLineText(int32_t index, std::string &text) {
  if (sorted_ || index < 0 || index >= GetCount()) return;
  changing();
  items_[size_t(index)].text.swap(text);
  changed();
}

void TStringList::assignLineText(int32_t index, std::string_view text) {
  if (sorted_ || index < 0 || index >= GetCount()) return;
  changing();
  items_[size_t(index)].text.assign(text);
  changed();
}

int32_t TStringList::IndexOf(const std::string &s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int32_t index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(const std::string &s, int32_t &index) const {
  return sl_detail::findSorted(
      items_, duplicates, [&](const TItem &item) { return CompareStrings(item.text, s); }, index);
}

void TStringList::Sort() {
  CustomSort([](const TStringList &list, int32_t a, int32_t b) {
    return list.CompareStrings(list.items_[size_t(a)].text, list.items_[size_t(b)].text);
  });
}

void TStringList::CustomSort(const TCompare &compare) {
  if (GetCount() < 2) return;
  changing();
  sl_detail::sortItems(items_, 0, [&](int32_t a, int32_t b) { return compare(*this, a, b); });
  changed();
}

void TStringList::setSorted(bool sorted) {
  if (sorted == sorted_) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::setCaseSensitive(bool caseSensitive) {
  if (caseSensitive == caseSensitive_) return;
  caseSensitive_ = caseSensitive;
  if (sorted_) Sort();
}

// ---------------------------------------------------------------------------
// TQStringList
// ---------------------------------------------------------------------------

int32_t TQStringList::getCount_safe(const TQStringList *list) { return list ? list->GetCount() : 0; }

void TQStringList::getValue(std::string &value, const std::string &key) const {
  value.clear();
  if (key.empty()) return;
  if (key.size() >= 31) {
    // The look-up prefix (key and "=") was limited to 31 characters.
    showDebugMessage("Name too long: " + key);
    return;
  }
  const size_t n = key.size();
  for (const auto &item : items_) {
    const std::string &line = item.text;
    if (line.size() <= n || line[n] != '=') continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = asciiLower(line[i]) == asciiLower(key[i]);
    if (same) {
      value = line.substr(n + 1);
      return;
    }
  }
}

void TQStringList::getValue(std::string &value, char letter) const {
  value.clear();
  char l = asciiLower(letter);
  for (const auto &item : items_) {
    const std::string &line = item.text;
    if (line.size() >= 2 && line[1] == '=' && asciiLower(line[0]) == l) {
      value = line.substr(2);
      return;
    }
  }
}

bool TQStringList::setValueX(const std::string &name, const std::string &value) {
  if (name.empty()) return false;
  int32_t i = IndexOfName(name);
  if (i >= 0) {
    const std::string &line = items_[size_t(i)].text;
    size_t p = line.find(NameValueSeparator);
    if (line.compare(p + 1, std::string::npos, value) == 0) return false;
    Put(i, name + NameValueSeparator + value);
    return true;
  }
  if (value.empty()) return false;
  Add(name + NameValueSeparator + value);
  return true;
}

bool TQStringList::deleteValue(const std::string &name) {
  if (name.empty()) return false;
  int32_t i = IndexOfName(name);
  if (i < 0) return false;
  Delete(i);
  return true;
}

// ---------------------------------------------------------------------------
// Loading text files
// ---------------------------------------------------------------------------

namespace {

// A large file in few reads, each block still in the processor's cache
// while its lines are taken from it.
constexpr size_t kAnsiBlock = 262144;
constexpr size_t kUtf16Block = 31744;  // characters
constexpr size_t kMaxLine = size_t(256) << 20;

const char *kAnsiReader = "SLUnit.loadAnsiFileToStringlist()";
const char *kUtf16Reader = "SLUnit.loadUtf16FileToStringlist()";

// Collects the lines of one load: appended directly to an empty unsorted
// TStringList; otherwise inserted in file order at 0, 1, 2 ..., so lines
// that were in the list before stay behind the new ones.
class TLineSink {
 public:
  explicit TLineSink(TStrings *list) : list_(list) {
    auto *sl = dynamic_cast<TStringList *>(list);
    if (sl && !sl->sorted() && sl->GetCount() == 0) fast_ = sl;
  }
  // A guess of the line count from the first block, so the list grows once.
  void expect(int64_t byteCount, const char *block, size_t blockBytes, char lineEnd) {
    if (!fast_ || blockBytes == 0 || int64_t(blockBytes) >= byteCount) return;
    size_t ends = size_t(std::count(block, block + blockBytes, lineEnd));
    if (ends == 0) return;
    double perLine = double(blockBytes) / double(ends);
    fast_->SetCapacity(int32_t(std::min<double>(double(byteCount) / perLine * 1.05 + 16, 1 << 28)));
  }
  void add(std::string &&line) {
    if (fast_) {
      fast_->appendUnchecked(std::move(line));
    } else if (auto *sl = dynamic_cast<TStringList *>(list_); sl && sl->sorted()) {
      sl->Add(line);
    } else {
      pending_.push_back(std::move(line));
    }
  }
  // Lines held back for a non-empty list go in at once, in one move.
  void finish() {
    if (pending_.empty()) return;
    if (auto *sl = dynamic_cast<TStringList *>(list_); sl && !sl->sorted()) {
      sl->insertLines(0, std::move(pending_));
      return;
    }
    int32_t at = 0;
    for (auto &line : pending_) list_->Insert(at++, line);
    pending_.clear();
  }

 private:
  TStrings *list_;
  TStringList *fast_ = nullptr;
  std::vector<std::string> pending_;
};

// One line of the 8-bit reader converted to UTF-8; false when it held bytes
// that are not valid in its code page (replaced).
bool decodeLine(std::string &line, int32_t codePage, bool knownAscii = false) {
  if (knownAscii || isAscii(line)) return true;
  if (codePage == CP_UTF8) {
    if (isValidUtf8(line)) return true;
    line = utf16ToUtf8(utf8ToUtf16(line));
    return false;
  }
  if (codePage == 0 || codePage == CP_THREAD_ACP || codePage == cpWindows1252) {
    std::string out;
    out.reserve(line.size() + line.size() / 2);
    for (unsigned char c : line) appendUtf8(out, ansiByteToUtf16(c));
    line.swap(out);
    return true;
  }
  std::string out = codePageToUtf8(line, codePage);
  bool clean = out.find("\xEF\xBF\xBD") == std::string::npos;
  line.swap(out);
  return clean;
}

// The line ends (CR) of a block, a bit per byte, with whether it holds a
// zero byte and whether it is all ASCII, in one pass where the processor has
// the 512-bit byte instructions (the block's bytes are read once instead of
// once for each question and once more per line); false where it has not,
// and the caller asks the three questions itself.
struct TBlockMarks {
  std::vector<uint64_t> lineEnds;
  bool zero = false;
  bool ascii = true;
  // The first line end at or after `from` (a byte offset in the block);
  // `size` when there is none.
  size_t nextLineEnd(size_t from, size_t size) const {
    size_t word = from / 64;
    const size_t words = (size + 63) / 64;
    if (word >= words) return size;
    uint64_t bits = lineEnds[word] & (~uint64_t(0) << (from % 64));
    while (bits == 0) {
      if (++word >= words) return size;
      bits = lineEnds[word];
    }
    return std::min(size, word * 64 + size_t(__builtin_ctzll(bits)));
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f,avx512bw"))) void markBlock512(const char *p, size_t n, TBlockMarks &marks) {
  const __m512i cr = _mm512_set1_epi8('\r');
  __mmask64 zero = 0, high = 0;
  size_t i = 0;
  uint64_t *ends = marks.lineEnds.data();
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    ends[i / 64] = _mm512_cmpeq_epi8_mask(v, cr);
    zero |= _mm512_testn_epi8_mask(v, v);
    high |= _mm512_movepi8_mask(v);
  }
  if (i < n) {
    const __mmask64 rest = (__mmask64(1) << (n - i)) - 1;  // n - i < 64
    const __m512i v = _mm512_maskz_loadu_epi8(rest, p + i);
    ends[i / 64] = _mm512_cmpeq_epi8_mask(v, cr) & rest;
    zero |= _mm512_testn_epi8_mask(v, v) & rest;
    high |= _mm512_movepi8_mask(v);
  }
  marks.zero = zero != 0;
  marks.ascii = high == 0;
}
#endif

bool markBlock(const char *p, size_t n, TBlockMarks &marks) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasWideByteOps() && slMarkBlocksInOnePass) {
    if (marks.lineEnds.size() < (n + 63) / 64) marks.lineEnds.resize((n + 63) / 64);
    markBlock512(p, n, marks);
    return true;
  }
#endif
  (void)p;
  (void)n;
  (void)marks;
  return false;
}

TStandardResult worse(TStandardResult current, TStandardResult found) {
  // A zero byte outranks an encoding problem; both are outranked by failures.
  if (current == rOk) return found;
  if (current == rInvalidEncoding && found == rDataContainsZeros) return found;
  return current;
}

bool supportedCodePage(int32_t codePage) {
  return codePage == 0 || codePage == CP_THREAD_ACP || codePage == CP_UTF8 || isCodePageSupported(codePage);
}

}  // namespace

bool slMarkBlocksInOnePass = true;

TStandardResult loadAnsiFileToStringlist(THandle handle, int64_t byteCount, TStrings *list, int32_t codePage,
                                         const TLineProbe &probe) {
  if (!list || handle < 0 || byteCount < 0) {
    status(4, rParametersErr, kAnsiReader, "", "");
    return rParametersErr;
  }
  if (!supportedCodePage(codePage)) {
    status(4, rParametersErr, kAnsiReader, "Code page " + std::to_string(codePage), "");
    return rParametersErr;
  }
  TStandardResult result = rOk;
  TLineSink sink(list);
  try {
    // (A small file needs no more room than it has bytes.)
    std::string buffer(size_t(std::min<int64_t>(byteCount, int64_t(kAnsiBlock))), '\0');
    TBlockMarks marks;
    std::string line;
    bool skipLf = false;  // the previous block ended with CR
    // Whether the bytes of the line being gathered are all ASCII, known from
    // the blocks they came from: a block is tested once while it is in the
    // cache, and the lines of an ASCII block need no test of their own.
    bool lineAscii = true;
    int64_t left = byteCount;
    while (left > 0) {
      size_t want = size_t(std::min<int64_t>(left, int64_t(kAnsiBlock)));
      TFsError err;
      int64_t got = fsReadAll(handle, buffer.data(), want, "", &err);
      if (got < int64_t(want)) {
        if (got > 0) left = 0;  // what came is still scanned below, then we stop
        status(4, rFileReadErr, kAnsiReader, "FileRead() bytes read = " + std::to_string(got < 0 ? 0 : got),
               err.text());
        result = rFileReadErr;
        if (got <= 0) break;
      } else {
        left -= got;
      }
      const char *p = buffer.data();
      const char *end = p + got;
      const char *const blockStart = p;
      const bool marked = markBlock(p, size_t(got), marks);
      if (left + got == byteCount) sink.expect(byteCount, p, size_t(got), '\r');
      if (skipLf && p < end && *p == '\n') ++p;
      skipLf = false;
      // (A skipped line feed is neither a zero byte nor beyond ASCII.)
      if (marked ? marks.zero : std::memchr(p, 0, size_t(end - p)) != nullptr)
        result = worse(result, rDataContainsZeros);
      const bool blockAscii = marked ? marks.ascii : isAscii(std::string_view(p, size_t(end - p)));
      lineAscii = lineAscii && blockAscii;
      while (p < end) {
        const char *cr = nullptr;
        if (marked) {
          const size_t at = marks.nextLineEnd(size_t(p - blockStart), size_t(got));
          if (at < size_t(got)) cr = blockStart + at;
        } else {
          cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        }
        if (!cr) {
          line.append(p, end);
          break;
        }
        // A line that lies whole in the block is shown where the read put
        // it; one that reached over from the block before, as gathered.
        if (line.empty()) {
          if (probe) probe(std::string_view(p, size_t(cr - p)));
          // Made at its size from the block (cheaper than appending to the
          // gathering string, which is emptied by the move).
          std::string made(p, cr);
          if (!decodeLine(made, codePage, lineAscii)) result = worse(result, rInvalidEncoding);
          sink.add(std::move(made));
        } else {
          line.append(p, cr);
          if (probe) probe(line);
          if (!decodeLine(line, codePage, lineAscii)) result = worse(result, rInvalidEncoding);
          sink.add(std::move(line));
          line.clear();
        }
        lineAscii = blockAscii;
        p = cr + 1;
        if (p == end)
          skipLf = true;
        else if (*p == '\n')
          ++p;
      }
      if (line.size() > kMaxLine) {
        status(3, rLineTooLong, kAnsiReader, "Line longer than " + std::to_string(kMaxLine) + " bytes", "");
        line.clear();
        result = rLineTooLong;
        break;
      }
      if (result == rFileReadErr) break;
    }
    if (!line.empty() && result != rLineTooLong) {
      if (probe) probe(line);
      if (!decodeLine(line, codePage, lineAscii)) result = worse(result, rInvalidEncoding);
      sink.add(std::move(line));
    }
    sink.finish();
  } catch (const std::bad_alloc &) {
    status(4, rOutOfMemoryErr, kAnsiReader, "", "");
    sink.finish();
    return rOutOfMemoryErr;
  }
  return result;
}

TStandardResult loadUtf16FileToStringlist(THandle handle, int64_t byteCount, TStrings *list) {
  if (!list || handle < 0 || byteCount < 0) {
    status(4, rParametersErr, kUtf16Reader, "", "");
    return rParametersErr;
  }
  TStandardResult result = rOk;
  TLineSink sink(list);
  auto finishLine = [&](std::u16string &line) {
    // Unpaired surrogates cannot be written as UTF-8; they become U+FFFD.
    for (size_t i = 0; i < line.size(); ++i) {
      char16_t u = line[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) {
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        result = worse(result, rInvalidEncoding);
        break;
      }
    }
    sink.add(utf16ToUtf8(line));
    line.clear();
  };
  try {
    std::string buffer(kUtf16Block * 2, '\0');
    std::u16string line;
    bool skipLf = false;
    int64_t left = (byteCount / 2) * 2;  // an odd last byte is ignored
    while (left > 0) {
      size_t want = size_t(std::min<int64_t>(left, int64_t(kUtf16Block * 2)));
      TFsError err;
      int64_t got = fsReadAll(handle, buffer.data(), want, "", &err);
      if (got < int64_t(want)) {
        status(4, rFileReadErr, kUtf16Reader, "FileRead() bytes read = " + std::to_string(got < 0 ? 0 : got),
               err.text());
        result = rFileReadErr;
        if (got <= 0) break;
        got -= got % 2;
      }
      left -= int64_t(want);
      size_t units = size_t(got) / 2;
      const auto *b = reinterpret_cast<const unsigned char *>(buffer.data());
      size_t i = 0;
      if (skipLf && units > 0 && b[0] == 0x0A && b[1] == 0) i = 1;
      skipLf = false;
      for (; i < units; ++i) {
        char16_t u = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
        if (u == 0x000D) {
          finishLine(line);
          if (i + 1 == units)
            skipLf = true;
          else if (b[2 * i + 2] == 0x0A && b[2 * i + 3] == 0)
            ++i;
          continue;
        }
        if (u == 0) result = worse(result, rDataContainsZeros);
        line += u;
      }
      if (line.size() * 3 > kMaxLine) {
        status(3, rLineTooLong, kUtf16Reader, "Line longer than " + std::to_string(kMaxLine) + " bytes", "");
        line.clear();
        result = rLineTooLong;
        break;
      }
      if (result == rFileReadErr) break;
    }
    if (!line.empty() && result != rLineTooLong) finishLine(line);
    sink.finish();
  } catch (const std::bad_alloc &) {
    status(4, rOutOfMemoryErr, kUtf16Reader, "", "");
    sink.finish();
    return rOutOfMemoryErr;
  }
  return result;
}

TStandardResult loadFileToStringlist(const std::string &fileName, TStrings *list, bool clear, bool detectBom,
                                     int32_t codePage, const TLineProbe &probe) {
  const char *where = "SLUnit.loadFileToStringlist()";
  if (fileName.empty() || !list) {
    status(2, rParametersErr, where, "", fileName);
    return rParametersErr;
  }
  int64_t size = getFileSize64(fileName);
  if (size < 0) {
    status(2, rFileNotFound, where, "getFileSize64() failed", fileName);
    return rFileNotFound;
  }
  if (size == 0) {
    if (clear) list->Clear();
    return rOk;
  }
  TFsError err;
  int fd = fsOpen(findFileNameNoCase(fileName), O_RDONLY, 0, &err);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    status(3, rCannotOpenFile, where, "FileOpen() failed " + err.text(), fileName);
    return rCannotOpenFile;
  }
  size = int64_t(st.st_size);  // what is there now, should it have changed

  BOMType bom = bomNotTested;
  int markLength = 0;
  if (detectBom) {
    bom = readBOMFromHandle(fd, size, markLength);
    if (bom == bomFileErr) {
      ::close(fd);
      status(3, rFileReadErr, where, "Byte-order mark not readable", fileName);
      return rFileReadErr;
    }
  }
  list->BeginUpdate();
  if (clear) list->Clear();
  TStandardResult result;
  int64_t count = size - markLength;
  if (bom == bomUTF8)
    result = loadAnsiFileToStringlist(fd, count, list, CP_UTF8, probe);
  else if (bom == bomUTF16LE || (codePage == cpUtf16LE && (bom == bomNotTested || bom == bomNoBOM)))
    result = loadUtf16FileToStringlist(fd, count, list);
  else
    result = loadAnsiFileToStringlist(fd, count, list, codePage, probe);
  ::close(fd);
  list->EndUpdate();
  return result;
}

// ---------------------------------------------------------------------------
// Saving text files
// ---------------------------------------------------------------------------

namespace {

constexpr size_t kWriteChunk = 61440;

// A UTF-8 line in Windows-1252; false (out incomplete) when a character has
// no byte there or the line is not valid UTF-8. Hot in every save, hence
// the own loop instead of a general conversion.
bool encodeAnsi(std::string_view line, std::string &out) {
  static const std::array<char16_t, 32> high = [] {
    std::array<char16_t, 32> t{};
    for (int b = 0; b < 32; ++b) t[size_t(b)] = ansiByteToUtf16(static_cast<unsigned char>(0x80 + b));
    return t;
  }();
  out.clear();
  const size_t n = line.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    char32_t cp;
    if ((c & 0xE0) == 0xC0 && i + 1 < n && (line[i + 1] & 0xC0) == 0x80) {
      cp = char32_t(c & 0x1F) << 6 | (line[i + 1] & 0x3F);
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n && (line[i + 1] & 0xC0) == 0x80 && (line[i + 2] & 0xC0) == 0x80) {
      cp = char32_t(c & 0x0F) << 12 | char32_t(line[i + 1] & 0x3F) << 6 | (line[i + 2] & 0x3F);
      i += 3;
    } else {
      return false;  // invalid, or beyond the basic plane: never in Windows-1252
    }
    if (cp >= 0xA0 && cp <= 0xFF) {
      out += char(cp);
      continue;
    }
    int found = -1;
    for (int b = 0; b < 32 && found < 0; ++b)
      if (high[size_t(b)] == cp) found = b;
    if (found < 0) return false;
    out += char(0x80 + found);
  }
  return true;
}

// isAscii of a line of a file being saved, in a few steps for the usual
// line: sixteen bytes at a time (eight or four for a short line), the last
// ones read where they end.
inline bool lineIsAscii(std::string_view line) {
  const char *p = line.data();
  const size_t n = line.size();
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
    for (size_t i = 0; i + 16 < n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  if (n >= 8 && n <= 16) {
    uint64_t first, last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + n - 8, 8);
    return ((first | last) & 0x8080808080808080ull) == 0;
  }
  if (n >= 4 && n < 8) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return ((first | last) & 0x80808080u) == 0;
  }
  return isAscii(line);
}

// The lines of a list to be saved, each read through Get.
class TListLines {
 public:
  explicit TListLines(const TStrings &list) : list_(list) {}
  size_t size() const { return size_t(list_.GetCount()); }
  std::string_view operator[](size_t i) const { return scratch_ = list_.Get(int32_t(i)); }

 private:
  const TStrings &list_;
  mutable std::string scratch_;
};

// Lines standing in an array (a string list's items, or views), read where
// they stand.
template <typename T>
class TArrayLines {
 public:
  TArrayLines(const T *lines, size_t size) : lines_(lines), size_(size) {}
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const { return textOf(lines_[i]); }

 private:
  static std::string_view textOf(const TStringList::TItem &item) { return item.text; }
  static std::string_view textOf(std::string_view line) { return line; }
  // (Not the container: the bytes written while saving could be its own.)
  const T *lines_;
  size_t size_;
};

// Calls f with the lines of a list.
template <typename F>
auto withLines(const TStrings &list, F &&f) {
  if (auto *sl = dynamic_cast<const TStringList *>(&list)) return f(TArrayLines(sl->items().data(), sl->items().size()));
  return f(TListLines(list));
}

// True when every line can be written in Windows-1252; allAscii tells
// whether every line is plain ASCII (written as it stands).
template <typename Lines>
bool fitsAnsi(const Lines &lines, bool &allAscii) {
  allAscii = true;
  const size_t n = lines.size();
  std::string ansi;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    if (lineIsAscii(line)) continue;
    allAscii = false;
    if (!encodeAnsi(line, ansi)) return false;
  }
  return true;
}

// Calls sink(bytes) with chunks of about 60 KB: the lines and CR LF each,
// in Windows-1252, or UTF-8 behind a byte-order mark when some line does not
// fit. Stops at the first false from sink.
template <typename Lines, typename Sink>
bool produceAnsiText(const Lines &lines, Sink &&sink) {
  bool allAscii = false;
  const bool ansi = fitsAnsi(lines, allAscii);
  const size_t n = lines.size();
  if (allAscii) {
    // Every line as it stands with its line end, put into the chunk's room
    // (grown for a longer line), the same chunks as below. The room is on
    // the stack, whose pages stay in place from one save to the next: taken
    // from the heap, it was fresh memory in each save of the store, every
    // page of it a page fault, which costs more than the copy into it.
    char stackRoom[kWriteChunk + 4096];
    size_t room = sizeof stackRoom, used = 0;
    char *chunk = stackRoom;
    std::unique_ptr<char[]> grown;
    for (size_t i = 0; i < n; ++i) {
      const std::string_view line = lines[i];
      const size_t end = used + line.size() + 2;
      if (end > room) {
        room = std::max(end, 2 * room);
        auto larger = std::make_unique_for_overwrite<char[]>(room);
        std::memcpy(larger.get(), chunk, used);
        grown = std::move(larger);
        chunk = grown.get();
      }
      char *at = chunk + used;
      std::memcpy(at, line.data(), line.size());
      at[line.size()] = '\r';
      at[line.size() + 1] = '\n';
      used = end;
      if (used < kWriteChunk) continue;
      if (!sink(std::string_view(chunk, used))) return false;
      used = 0;
    }
    return used == 0 || sink(std::string_view(chunk, used));
  }
  std::string buffer;
  buffer.reserve(63000);
  if (!ansi) buffer = "\xEF\xBB\xBF";
  std::string converted;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    if (ansi && !isAscii(line)) {
      encodeAnsi(line, converted);
      buffer += converted;
    } else if (!ansi && !isAscii(line) && !isValidUtf8(std::string_view(line))) {
      // Behind the mark only UTF-8 that reads back as written: raw bytes
      // that came in unconverted are taken as Windows-1252.
      buffer += toValidUtf8(std::string(line));
    } else {
      buffer += line;
    }
    buffer += "\r\n";
    if (buffer.size() >= kWriteChunk) {
      if (!sink(buffer)) return false;
      buffer.clear();
    }
  }
  if (!buffer.empty() && !sink(buffer)) return false;
  return true;
}

// The common save: returns rOk or the failure code; fills err and newStamp.
template <typename Lines>
TStandardResult saveLines(const Lines &list, const std::string &fileName, bool keepBak, TFsError &err,
                          TFsStamp *newStamp, int64_t &written, const std::function<void()> &beforeFlush = {}) {
  written = 0;
  if (!isValidFilePath(fileName)) {
    err.call = "open";
    err.path = fileName;
    err.err = EINVAL;
    return rCannotCreateFile;
  }
  TFsReplaceOptions options;
  options.keepBak = keepBak;
  options.beforeFlush = beforeFlush;
  TFsReplaceWriter writer;
  if (!writer.begin(findFileNameNoCase(fileName), options)) {
    err = writer.error();
    return rCannotCreateFile;
  }
  if (!produceAnsiText(list, [&](std::string_view bytes) { return writer.write(bytes.data(), bytes.size()); })) {
    err = writer.error();
    written = writer.written();
    return rFileWriteErr;
  }
  written = writer.written();
  if (!writer.commit(newStamp)) {
    err = writer.error();
    const std::string &call = err.call;
    return (call == "rename" || call == "link" || call == "unlink") ? rCannotRenameFile : rFileWriteErr;
  }
  return rOk;
}

}  // namespace

std::string linesToAnsiBytes(const TStrings *list) {
  std::string out;
  if (!list) return out;
  withLines(*list, [&](const auto &lines) {
    return produceAnsiText(lines, [&](std::string_view bytes) {
      out += bytes;
      return true;
    });
  });
  return out;
}

bool writeLinesToHandle(THandle handle, const TStrings *list) {
  const char *where = "SLUnit.writeLinesToHandle()";
  if (handle < 0 || !list) {
    status(4, rParametersErr, where, "", "");
    return false;
  }
  int64_t written = 0;
  TFsError err;
  bool ok = withLines(*list, [&](const auto &lines) {
    return produceAnsiText(lines, [&](std::string_view bytes) {
      if (!fsWriteAll(handle, bytes.data(), bytes.size(), "", &err)) return false;
      written += int64_t(bytes.size());
      return true;
    });
  });
  if (!ok) status(4, rFileWriteErr, where, "FileWrite() bytes written = " + std::to_string(written), err.text());
  return ok;
}

namespace {

template <typename Lines>
bool saveAsAnsi(const Lines &lines, const std::string &fileName) {
  const char *where = "SLUnit.saveToFile_asAnsi()";
  TFsError err;
  int64_t written = 0;
  TStandardResult r = saveLines(lines, fileName, false, err, nullptr, written);
  switch (r) {
    case rOk:
      status(0, rOk, where, "File saved: Ok", fileName);
      return true;
    case rCannotCreateFile:
      status(4, rCannotCreateFile, where, err.text(), fileName);
      return false;
    default:
      status(err.call == "write" ? 4 : 3, r, where,
             (err.call == "write" ? "FileWrite() bytes written = " + std::to_string(written) + " " : std::string()) +
                 err.text(),
             fileName);
      return false;
  }
}

}  // namespace

bool saveToFile_asAnsi(const TStrings *list, const std::string &fileName) {
  if (!list || fileName.empty()) {
    status(4, rParametersErr, "SLUnit.saveToFile_asAnsi()", "", fileName);
    return false;
  }
  return withLines(*list, [&](const auto &lines) { return saveAsAnsi(lines, fileName); });
}

bool saveToFile_asAnsi(const std::vector<std::string_view> &lines, const std::string &fileName) {
  if (fileName.empty()) {
    status(4, rParametersErr, "SLUnit.saveToFile_asAnsi()", "", fileName);
    return false;
  }
  return saveAsAnsi(TArrayLines(lines.data(), lines.size()), fileName);
}

bool saveToFile_asAnsi_detourTMP(const TStrings *list, const std::string &fileName, bool keepBak, TResultRec &rec,
                                 TFileStamp *stamp, const std::function<void()> &beforeFlush) {
  const char *where = "SLUnit.saveToFile_asAnsi_detourTMP()";
  if (!list || fileName.empty()) {
    rec.code = rParametersErr;
    rec.where = where;
    rec.fileName = fileName;
    status(4, rParametersErr, where, "", fileName);
    return false;
  }
  TFsError err;
  TFsStamp newStamp;
  int64_t written = 0;
  TStandardResult r = withLines(
      *list, [&](const auto &lines) { return saveLines(lines, fileName, keepBak, err, &newStamp, written, beforeFlush); });
  if (r != rOk) {
    rec.code = r == rCannotCreateFile ? rFileWriteErr : r;
    rec.where = where;
    rec.detail = err.text();
    rec.fileName = err.path.empty() ? fileName : err.path;
    if (r == rCannotRenameFile) rec.fileName = fileName;
    status(4, rec.code, where, rec.detail, fileName);
    return false;
  }
  if (stamp) {
    if (!newStamp.exists) {
      rec.code = rCannotReadFileAttributes;
      rec.where = where;
      rec.fileName = fileName;
      status(4, rec.code, where, "", fileName);
      return false;
    }
    stamp->size = newStamp.size;
    stamp->lastWrite = newStamp.lastWriteNs;
  }
  status(0, rOk, where, "File saved: Ok", fileName);
  return true;
}
