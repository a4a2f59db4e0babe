#pragma once
// A unit's phrase table: its German texts, numbered, asked for translated.
//
// Each unit that shows texts builds its table on first use: entry 0 is the
// unit's section name, entries 1 upward its texts. The table is registered
// in phraseLists (LngUnit), which owns it for the rest of the run:
//
//   static TMLStringList *phrases = nullptr;
//   if (!phrases) {
//     phrases = createMLStringList(lngGerman);
//     phrases->addPhrase("UnitVT100", 0);
//     phrases->addPhrase("Schlüssel", 1);
//   }
//   std::string text = phrases->getLngStr(1).text;

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/LngUnit.h"

class TMLStringList {
 public:
  explicit TMLStringList(uint8_t sourceLanguage = lngGerman) : sourceLanguage(sourceLanguage) {}

  uint8_t sourceLanguage = lngGerman;  // language of the texts

  void setCapacity(int32_t capacity);
  // Adds a line with its number; the first line of a number is the one used.
  void addPhrase(const std::string &text, int32_t index);

  int32_t count() const { return static_cast<int32_t>(lines_.size()); }
  const std::string &strings(int32_t line) const { return lines_.at(static_cast<size_t>(line)).text; }
  int32_t objects(int32_t line) const { return lines_.at(static_cast<size_t>(line)).index; }
  // The source text of a number; nullptr when the table does not hold it.
  const std::string *sourceText(int32_t index) const;

  // The entry translated into the language in force, "#13#" turned into CR
  // (language then 176); an empty text with language 0 for a number the
  // table does not hold.
  TLngStrRec getLngStr(int32_t index) const;
  void getLngStr(TLngStrRec &out, int32_t index) const { out = getLngStr(index); }
  // getLngStr with every "%1" replaced by value (once per occurrence).
  std::string getText1(int32_t index, const std::string &value) const;
  void getText1(std::string &out, int32_t index, const std::string &value) const { out = getText1(index, value); }

 private:
  struct TLine {
    std::string text;
    int32_t index;
  };
  std::vector<TLine> lines_;
  std::unordered_map<int32_t, size_t> byIndex_;
};

// A new empty table, registered in (and owned by) phraseLists.
TMLStringList *createMLStringList(uint8_t sourceLanguage);
