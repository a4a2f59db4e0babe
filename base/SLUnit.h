#pragma once
// String lists and text files.
//
// TStrings is the abstract list of strings with an object per line, and
// TStringList the general list built on it (unsorted or sorted, with
// duplicates rules and a case-sensitivity switch). TQStringList adds the
// program's everyday "name=value" look-ups. The file routines load any
// TStrings from a text file in ANSI (Windows-1252), UTF-8 or UTF-16 LE, and
// save one as 8-bit text.
//
// Lines are UTF-8. Line objects are not owned unless a TStringList is told
// so (ownsObjects). Names keep the run-time library's capitalised method
// names (Add, Delete, Insert ...), so lists from other units read alike.
//
// Saving always replaces the whole file (temporary file in the same folder,
// flushed, renamed over the target): a crash or a full disk leaves the old
// file or the new one, never half of one. Text written "as ANSI" is
// Windows-1252 when every character fits, else UTF-8 with a byte-order mark,
// so nothing is lost; loading with byte-order-mark detection reads both.
//
// Failures are noted in the global status list (base/BasicsUnit.h) with the
// routine's name as "where" and the file name as data.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/OwnedObjectUnit.h"

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Shared by the lists of 8-bit and of wide texts.
namespace sl_detail {

// Binary search of items sorted by compareTo (an item against the wanted
// text): true when found; index is where it stands or belongs (the first of
// equal items unless duplicates are accepted).
template <class Items, class CompareTo>
bool findSorted(const Items &items, TDuplicates duplicates, CompareTo compareTo, int32_t &index) {
  bool found = false;
  int32_t low = 0, high = int32_t(items.size()) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    int c = compareTo(items[size_t(middle)]);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (duplicates != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

// Stable sort by compare (two indexes, as the items stand before the sort);
// the sorted array keeps at least minCapacity places.
template <class Item, class Compare>
void sortItems(std::vector<Item> &items, size_t minCapacity, Compare compare) {
  std::vector<int32_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return compare(a, b) < 0; });
  std::vector<Item> sortedItems;
  sortedItems.reserve(std::max(items.size(), minCapacity));
  for (int32_t i : order) sortedItems.push_back(std::move(items[size_t(i)]));
  items.swap(sortedItems);
}

}  // namespace sl_detail

// The abstract list: descendants provide storage through Get, GetCount,
// Insert, Delete and Clear; everything else is built on those.
class TStrings : public TObject {
 public:
  TStrings() = default;
  TStrings(const TStrings &) = delete;
  TStrings &operator=(const TStrings &) = delete;
  ~TStrings() override = default;

  // --- storage (descendants) ---
  virtual std::string Get(int32_t index) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual TObject *GetObject(int32_t) const { return nullptr; }
  virtual void PutObject(int32_t, TObject *) {}
  // Replaces a line's text: by default delete, then insert with the same object.
  virtual void Put(int32_t index, const std::string &s);
  virtual int32_t GetCapacity() const { return GetCount(); }
  virtual void SetCapacity(int32_t) {}
  virtual void Insert(int32_t index, const std::string &s) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int32_t index1, int32_t index2);
  virtual void Move(int32_t fromIndex, int32_t toIndex);
  // Splits at CR LF, CR or LF; a text ending in a line break gets no empty last line.
  virtual void SetTextStr(const std::string &text);
  virtual std::string GetTextStr() const;  // every line followed by LineBreak
  // Called with true when the outermost BeginUpdate starts, false when it ends.
  virtual void SetUpdateState(bool) {}
  virtual void AddStrings(const TStrings &other);
  // Compares two lines (or names): ignoring case unless a descendant says otherwise.
  virtual int CompareStrings(const std::string &a, const std::string &b) const;

  // --- built on the above ---
  virtual int32_t Add(const std::string &s);
  virtual int32_t AddObject(const std::string &s, TObject *object);
  void InsertObject(int32_t index, const std::string &s, TObject *object);
  virtual int32_t IndexOf(const std::string &s) const;
  // Index of the first line "name=..." whose name compares equal, -1 when none.
  virtual int32_t IndexOfName(const std::string &name) const;
  int32_t IndexOfObject(const TObject *object) const;
  void BeginUpdate();
  void EndUpdate();
  int32_t updateCount() const { return updateCount_; }

  int32_t Count() const { return GetCount(); }
  std::string Strings(int32_t index) const { return Get(index); }
  TObject *Objects(int32_t index) const { return GetObject(index); }
  // The name part of line index ("" when the line has no separator).
  std::string Names(int32_t index) const;
  std::string ValueFromIndex(int32_t index) const;
  // The value of the first line of that name; '' when none.
  std::string Values(const std::string &name) const;
  // Sets the value of the line of that name (appended when missing); an
  // empty value deletes the line.
  void SetValues(const std::string &name, const std::string &value);
  std::string Text() const { return GetTextStr(); }
  void SetText(const std::string &text) { SetTextStr(text); }
  // Items separated by Delimiter, quoted with QuoteChar when they hold a
  // blank, the delimiter or the quote.
  std::string CommaText() const;
  void SetCommaText(const std::string &text);
  void Assign(const TStrings &source);

  char NameValueSeparator = '=';
  char Delimiter = ',';
  char QuoteChar = '"';
  std::string LineBreak = "\r\n";

 private:
  int32_t updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  struct TItem {
    std::string text;
    TObject *object = nullptr;
  };
  using TCompare = std::function<int(const TStringList &list, int32_t index1, int32_t index2)>;

  TStringList() = default;
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  std::string Get(int32_t index) const override;
  int32_t GetCount() const override { return int32_t(items_.size()); }
  TObject *GetObject(int32_t index) const override;
  void PutObject(int32_t index, TObject *object) override;
  void Put(int32_t index, const std::string &s) override;
  int32_t GetCapacity() const override { return int32_t(items_.capacity()); }
  void SetCapacity(int32_t capacity) override;
  void Insert(int32_t index, const std::string &s) override;
  void Delete(int32_t index) override;
  void Clear() override;
  void Exchange(int32_t index1, int32_t index2) override;
  void SetUpdateState(bool updating) override;
  int CompareStrings(const std::string &a, const std::string &b) const override;

  // Sorted: inserted at its place (duplicates as set); unsorted: appended.
  int32_t Add(const std::string &s) override;
  int32_t AddObject(const std::string &s, TObject *object) override;
  int32_t IndexOf(const std::string &s) const override;
  // As TStrings::IndexOfName, without copying every line: an ASCII name is
  // compared where each line stands (a subclass comparing otherwise than
  // CompareStrings does here overrides this too).
  int32_t IndexOfName(const std::string &name) const override;
  // Binary search of a sorted list: true when found; index is the place.
  bool Find(const std::string &s, int32_t &index) const;
  void Sort();
  void CustomSort(const TCompare &compare);

  bool sorted() const { return sorted_; }
  void setSorted(bool sorted);
  bool caseSensitive() const { return caseSensitive_; }
  void setCaseSensitive(bool caseSensitive);
  TDuplicates duplicates = dupIgnore;
  bool ownsObjects() const { return ownsObjects_; }
  void setOwnsObjects(bool owns) { ownsObjects_ = owns; }

  std::function<void(TStringList &)> OnChange;
  std::function<void(TStringList &)> OnChanging;

  // Direct access for fast loops (read only).
  const std::vector<TItem> &items() const { return items_; }
  // Exchanges the line's text with `text` (no copy of either), with the
  // change events; nothing for an index out of range or a sorted list.
  void swapLineText(int32_t index, std::string &text);
  // Replaces the line's text by a copy of `text`, written into the line's
  // own memory where it fits, with the change events; nothing for an index
  // out of range or a sorted list.
  void assignLineText(int32_t index, std::string_view text);
  // Appends without the sorted/duplicate checks and change events (loaders).
  void appendUnchecked(std::string &&s, TObject *object = nullptr);
  // The same with a copy of the text, made in its place.
  void appendUnchecked(std::string_view text);
  // Inserts lines (no objects) at index in one move; an unsorted list only.
  void insertLines(int32_t index, std::vector<std::string> &&lines);
  // Inserts text into the line at byte `at` (at most its length), in place:
  // growing a long line by a little costs the little. An unsorted list only.
  void insertIntoLine(int32_t index, size_t at, std::string_view text);

 protected:
  void changing();
  void changed();
  void freeObject(TObject *object);

  std::vector<TItem> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
};

// The program's everyday list of "name=value" lines.
class TQStringList : public TStringList {
 public:
  using TStringList::TStringList;

  // The number of lines; 0 for no list at all.
  static int32_t getCount_safe(const TQStringList *list);
  // The text after "key=" of the first line beginning with the key (ASCII
  // letters compared without case) and "="; '' for none, an empty key, or a
  // key of 31 characters or more ("Name too long: " shown as diagnostic).
  void getValue(std::string &value, const std::string &key) const;
  // The text after "X=" of the first line whose first character is the
  // letter (ASCII without case) and whose second is "=".
  void getValue(std::string &value, char letter) const;
  // Sets "name=value"; true when the list changed. An empty value never adds
  // a line, but empties an existing one to "name=".
  bool setValueX(const std::string &name, const std::string &value);
  // Deletes the line of that name; true when there was one.
  bool deleteValue(const std::string &name);
  // Appends every line of the other list with its object, reserving first.
  void addStrings(const TStrings &other) { AddStrings(other); }
};

// --- Text files --------------------------------------------------------------------

// Loads the lines of a text file. codePage: 0 the system ANSI code page
// (Windows-1252), 65001 UTF-8, 1200 UTF-16 LE; with detectBom a byte-order
// mark overrides it. Results: rOk, rDataContainsZeros (a zero byte, kept in
// its line), rInvalidEncoding (bytes that are not valid in the encoding,
// replaced by U+FFFD), rLineTooLong (a line beyond 256 MiB; loading stops),
// rParametersErr, rFileNotFound, rCannotOpenFile, rFileReadErr,
// rOutOfMemoryErr. A failed load keeps the lines read up to the failure.
//
// A probe, when given, is shown each line's bytes of an 8-bit file as read,
// before they are decoded, once per line in file order, while they are
// still in the cache: a caller that looks for something in every line
// needs no second walk over them. Lines of a UTF-16 file are not shown.
using TLineProbe = std::function<void(std::string_view bytes)>;
TStandardResult loadFileToStringlist(const std::string &fileName, TStrings *list, bool clear, bool detectBom,
                                     int32_t codePage, const TLineProbe &probe = {});
// The two readers behind it, on an open file positioned behind any mark.
TStandardResult loadAnsiFileToStringlist(THandle handle, int64_t byteCount, TStrings *list, int32_t codePage,
                                         const TLineProbe &probe = {});
TStandardResult loadUtf16FileToStringlist(THandle handle, int64_t byteCount, TStrings *list);
// Whether the 8-bit reader finds a block's line ends, zero bytes and bytes
// beyond ASCII in one pass over it where the processor allows (on by
// default); tests switch it off to compare with the plain searches.
extern bool slMarkBlocksInOnePass;

// Replaces the file with the lines, each followed by CR LF.
bool saveToFile_asAnsi(const TStrings *list, const std::string &fileName);
// The same for lines kept as views elsewhere: the same bytes and status.
bool saveToFile_asAnsi(const std::vector<std::string_view> &lines, const std::string &fileName);
// The same, keeping the old file as fileName + ".bak" when keepBak; rec gets
// the failure; stamp (when given) the new file's size and time.
// beforeFlush (when given) is called once the new file's bytes are written,
// before they are flushed (see TFsReplaceOptions::beforeFlush).
bool saveToFile_asAnsi_detourTMP(const TStrings *list, const std::string &fileName, bool keepBak, TResultRec &rec,
                                 TFileStamp *stamp = nullptr, const std::function<void()> &beforeFlush = {});
// Writes the lines as saveToFile_asAnsi does to an open file at its current
// position (no replacement, no flush); false after a failed write, noted in
// the status list with the bytes written.
bool writeLinesToHandle(THandle handle, const TStrings *list);
// The lines as they are written: Windows-1252 when every character fits,
// else UTF-8 with a byte-order mark; CR LF after each line.
std::string linesToAnsiBytes(const TStrings *list);
