#pragma once
// TWStringList: a string list whose items are UTF-16 texts, for text that
// must pass without any code-page conversion (the XML database reader, the
// search-expression parser, database registration).
//
// The list does not own the objects of its items. Through the TStrings
// interface (Get, Insert, Add ...) items are read and written as UTF-8; the
// W routines work on the UTF-16 texts directly. Indexes out of range are
// ignored (Delete, Exchange, PutObject) or give '' / no object (Get,
// GetObject, getW). No operation of the program sorts the list; a sorted
// list refuses Insert (use addW, which finds the place).
//
// Comparison follows the collation of the process's locale (the desktop's
// in the program) and ignores case unless setCaseSensitive(true): ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters are folded.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/SLUnit.h"

class TWStringList : public TStrings {
 public:
  struct TWItem {
    std::u16string text;
    TObject *object = nullptr;  // not owned
  };
  using TWCompare = std::function<int(const TWStringList &list, int32_t index1, int32_t index2)>;

  TWStringList() = default;
  ~TWStringList() override;

  // --- TStrings ---
  std::string Get(int32_t index) const override;
  int32_t GetCapacity() const override { return capacity_; }
  int32_t GetCount() const override { return int32_t(items_.size()); }
  TObject *GetObject(int32_t index) const override;
  void PutObject(int32_t index, TObject *object) override;
  void SetCapacity(int32_t capacity) override;
  // Byte-order mark aware: a UTF-8 or UTF-16 LE mark decodes the rest and
  // splits it at CR, LF, CR LF or LF CR (empty lines kept); no mark splits as
  // the abstract list does; any other mark adds nothing.
  void SetTextStr(const std::string &text) override;
  void SetUpdateState(bool updating) override;
  void AddStrings(const TStrings &other) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Exchange(int32_t index1, int32_t index2) override;
  // Only in an unsorted list and for 0 <= index <= count.
  void Insert(int32_t index, const std::string &s) override;
  void Move(int32_t fromIndex, int32_t toIndex) override;
  int CompareStrings(const std::string &a, const std::string &b) const override;

  // --- wide texts ---
  int32_t addW(const std::u16string &s);
  int32_t addObjectW(const std::u16string &s, TObject *object);
  std::u16string getW(int32_t index) const;
  int32_t indexOfW(const std::u16string &s) const;
  bool findW(const std::u16string &s, int32_t &index) const;
  int compareW(const std::u16string &a, const std::u16string &b) const;

  bool caseSensitive() const { return caseSensitive_; }
  void setCaseSensitive(bool flag);
  bool sorted() const { return sorted_; }
  void setSorted(bool flag);
  void sort();
  void customSort(const TWCompare &compare);

  TDuplicates duplicates = dupIgnore;
  std::function<void(TWStringList &)> OnChange;
  std::function<void(TWStringList &)> OnChanging;

 private:
  void changing();
  void changed();
  void grow();
  void insertItem(int32_t index, std::u16string &&s, TObject *object);

  std::vector<TWItem> items_;
  int32_t capacity_ = 0;
  bool sorted_ = false;
  bool caseSensitive_ = false;
};
