/*
 * Keeps UTF-16 texts with an unowned object each, and converts to and from UTF-8 only in the
 * TStrings routines. Additions end in insertItem, which grows the capacity and sends the change
 * notifications. compareW is the one ordering: sorting, the search in a sorted list and
 * CompareStrings go through it, so a sorted list can be searched only while its items stand in
 * that order. Changing the case rule therefore sorts a sorted list again. Text loaded with a
 * byte-order mark is decoded here and split into lines; text without one goes to the base class.
 */
#include "base/WideSLUnit.h"

#include <algorithm>
#include <cwchar>

#include "base/FileCtrl2.h"
#include "platform/Codepages.h"

namespace {

// Maps one unit to one unit, so folding never changes a text's length; indexOfW relies on that
// when it compares sizes first.
char16_t foldUnit(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs upper/lower as even/odd, except the block
    // 0x139-0x148 and 0x179-0x17E, which pair odd/even.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? char16_t(c + 1) : c;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : char16_t(c + 1);
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);   // Greek
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);                 // Cyrillic
  // These capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  return c;
}

// The text as the C library's wide characters (whole code points);
// unpaired surrogates stay as they are, a zero unit ends the text there.
std::wstring toCollationText(const std::u16string &s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // wcscoll reads up to the first zero, so nothing behind it could count anyway.
    if (c == 0) break;
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    // The index moves on past the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

TWStringList::~TWStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

// Silent while an update block is open; SetUpdateState notifies for the block as a whole.
void TWStringList::changing() {
  if (updateCount() == 0 && OnChanging) OnChanging(*this);
}

void TWStringList::changed() {
  if (updateCount() == 0 && OnChange) OnChange(*this);
}

void TWStringList::SetUpdateState(bool updating) {
  if (updating) {
    if (OnChanging) OnChanging(*this);
  } else if (OnChange) {
    OnChange(*this);
  }
}

// Items sort as the person's locale sorts texts: the process's collation,
// which the application object takes from the desktop ("C", code point
// order, in a run without windows). Case is folded first when the list
// ignores it. Texts that differ never compare equal, even where the
// collation ties them, so look-ups find exactly the texts they always did.
int TWStringList::compareW(const std::u16string &a, const std::u16string &b) const {
  std::u16string x = a, y = b;
  if (!caseSensitive_) {
    for (char16_t &c : x) c = foldUnit(c);
    for (char16_t &c : y) c = foldUnit(c);
  }
  if (x == y) return 0;
  const std::wstring wx = toCollationText(x), wy = toCollationText(y);
  const int r = std::wcscoll(wx.c_str(), wy.c_str());
  if (r != 0) return r < 0 ? -1 : 1;
  // The collation ties two texts that differ here, so plain unit order decides. This keeps the
  // sort order definite and lets a search tell them apart.
  return x < y ? -1 : 1;
}

int TWStringList::CompareStrings(const std::string &a, const std::string &b) const {
  return compareW(utf8ToUtf16(a), utf8ToUtf16(b));
}

// Small lists grow in fixed steps, large ones by a quarter: 0, 4, 8, 12, 28, 44, 60, 76, 95.
void TWStringList::grow() {
  int32_t delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
  SetCapacity(capacity_ + delta);
}

// A capacity below the item count is ignored, so no item is lost. Since reserve never shrinks a
// vector, a smaller capacity moves the items into a new one. capacity_ holds the requested figure,
// as the vector may reserve more.
void TWStringList::SetCapacity(int32_t capacity) {
  if (capacity < GetCount()) return;
  if (size_t(capacity) < items_.capacity()) {
    std::vector<TWItem> shrunk;
    shrunk.reserve(size_t(capacity));
    for (auto &item : items_) shrunk.push_back(std::move(item));
    items_.swap(shrunk);
  } else {
    items_.reserve(size_t(capacity));
  }
  capacity_ = capacity;
}

// Doesn't check the index: callers must pass 0 to the count, and in a sorted list the place findW
// gave.
void TWStringList::insertItem(int32_t index, std::u16string &&s, TObject *object) {
  changing();
  if (GetCount() >= capacity_) grow();
  items_.insert(items_.begin() + index, TWItem{std::move(s), object});
  changed();
}

std::string TWStringList::Get(int32_t index) const {
  if (index < 0 || index >= GetCount()) return std::string();
  return utf16ToUtf8(items_[size_t(index)].text);
}

std::u16string TWStringList::getW(int32_t index) const {
  if (index < 0 || index >= GetCount()) return std::u16string();
  return items_[size_t(index)].text;
}

TObject *TWStringList::GetObject(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[size_t(index)].object;
}

void TWStringList::PutObject(int32_t index, TObject *object) {
  if (index < 0 || index >= GetCount()) return;
  changing();
  items_[size_t(index)].object = object;
  changed();
}

void TWStringList::Clear() {
  // A list already empty and without capacity sends no notification.
  if (items_.empty() && capacity_ == 0) return;
  changing();
  std::vector<TWItem>().swap(items_);
  capacity_ = 0;
  changed();
}

void TWStringList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  changing();
  items_.erase(items_.begin() + index);
  changed();
}

void TWStringList::Exchange(int32_t index1, int32_t index2) {
  int32_t n = GetCount();
  if (index1 < 0 || index2 < 0 || index1 >= n || index2 >= n) return;
  changing();
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
  changed();
}

void TWStringList::Insert(int32_t index, const std::string &s) {
  if (sorted_ || index < 0 || index > GetCount()) return;
  insertItem(index, utf8ToUtf16(s), nullptr);
}

// toIndex is the place after the removal: in A B C D, moving 0 to 2 first leaves B C D, then gives
// B C A D. The update block joins the removal and the insertion into one change.
void TWStringList::Move(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex) return;
  int32_t n = GetCount();
  if (fromIndex < 0 || fromIndex >= n || toIndex < 0 || toIndex >= n) return;
  BeginUpdate();
  TWItem item = std::move(items_[size_t(fromIndex)]);
  Delete(fromIndex);
  insertItem(toIndex, std::move(item.text), item.object);
  EndUpdate();
}

void TWStringList::AddStrings(const TStrings &other) {
  auto *wide = dynamic_cast<const TWStringList *>(&other);
  if (!wide) {
    TStrings::AddStrings(other);
    return;
  }
  int32_t n = wide->GetCount();
  if (n == 0) return;
  BeginUpdate();
  if (capacity_ < GetCount() + n) SetCapacity(GetCount() + n);
  // Copy first: the other list may be this one.
  std::vector<TWItem> copy(wide->items_.begin(), wide->items_.end());
  for (auto &item : copy) addObjectW(item.text, item.object);
  EndUpdate();
}

int32_t TWStringList::addW(const std::u16string &s) { return addObjectW(s, nullptr); }

int32_t TWStringList::addObjectW(const std::u16string &s, TObject *object) {
  int32_t index = GetCount();
  if (sorted_) {
    // When the text is not found, index now holds the place to insert it. When it is found and
    // duplicates are not accepted, the existing item's index is returned and its object stays as
    // it was.
    if (findW(s, index) && duplicates != dupAccept) return index;
  }
  insertItem(index, std::u16string(s), object);
  return index;
}

int32_t TWStringList::indexOfW(const std::u16string &s) const {
  if (sorted_) {
    int32_t index;
    return findW(s, index) ? index : -1;
  }
  // Equal under compareW means equal after case folding: no collation needed.
  auto same = [this](const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && (caseSensitive_ || foldUnit(a[i]) != foldUnit(b[i]))) return false;
    return true;
  };
  for (size_t i = 0; i < items_.size(); ++i)
    if (same(items_[i].text, s)) return int32_t(i);
  return -1;
}

bool TWStringList::findW(const std::u16string &s, int32_t &index) const {
  return sl_detail::findSorted(
      items_, duplicates, [&](const TWItem &item) { return compareW(item.text, s); }, index);
}

void TWStringList::customSort(const TWCompare &compare) {
  // A sorted list is left alone, since another order would break findW's search.
  if (sorted_ || GetCount() < 2) return;
  changing();
  sl_detail::sortItems(items_, size_t(capacity_), [&](int32_t a, int32_t b) { return compare(*this, a, b); });
  changed();
}

void TWStringList::sort() {
  customSort([](const TWStringList &list, int32_t a, int32_t b) {
    return list.compareW(list.items_[size_t(a)].text, list.items_[size_t(b)].text);
  });
}

void TWStringList::setSorted(bool flag) {
  if (flag == sorted_) return;
  // Must come before the flag is set, because customSort does nothing on a list marked sorted.
  if (flag) sort();
  sorted_ = flag;
}

void TWStringList::setCaseSensitive(bool flag) {
  if (flag == caseSensitive_) return;
  caseSensitive_ = flag;
  if (sorted_) {
    // Re-sort under the new comparison (sort() itself skips a sorted list).
    sorted_ = false;
    sort();
    sorted_ = true;
  }
}

void TWStringList::SetTextStr(const std::string &text) {
  BeginUpdate();
  Clear();
  if (text.empty()) {
    EndUpdate();
    return;
  }
  int markLength = 0;
  BOMType bom = detectBOM(text, markLength);
  std::u16string wide;
  switch (bom) {
    case bomUTF8:
      wide = utf8ToUtf16(std::string_view(text).substr(size_t(markLength)));
      break;
    case bomUTF16LE: {
      // An odd last byte is dropped: 7 bytes with a 2-byte mark give 2 units.
      size_t units = (text.size() - size_t(markLength)) / 2;
      wide.resize(units);
      for (size_t i = 0; i < units; ++i) {
        size_t at = size_t(markLength) + 2 * i;
        // Low byte first; the unsigned casts keep bytes from 0x80 up from spilling sign bits into
        // the high half.
        wide[i] = char16_t(static_cast<unsigned char>(text[at]) | (static_cast<unsigned char>(text[at + 1]) << 8));
      }
      break;
    }
    case bomNoBOM:
      EndUpdate();
      TStrings::SetTextStr(text);
      return;
    default:  // UTF-16 BE, UTF-32: not read here
      EndUpdate();
      return;
  }
  // Split at CR or LF; the second unit of a CR LF or LF CR pair is skipped.
  std::u16string line;
  for (size_t i = 0; i < wide.size(); ++i) {
    char16_t u = wide[i];
    if (u == 13 || u == 10) {
      addW(line);
      line.clear();
      // Only two different break units form a pair. "a" CR LF LF "b" gives "a", an empty line and
      // "b", while LF LF counts as two breaks.
      if (i + 1 < wide.size() && (wide[i + 1] == 13 || wide[i + 1] == 10) && wide[i + 1] != u) ++i;
      continue;
    }
    line += u;
  }
  // A break at the very end adds no further empty line.
  if (!line.empty()) addW(line);
  EndUpdate();
}
