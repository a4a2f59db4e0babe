#pragma once
// Phrase files (".lng"): plain text in which each block lists one phrase in
// several languages. A loaded file becomes a TLngFile holding its blocks
// (TTranslationsGroup), each holding one TLngPhrase per language.
//
// File format, as written by translators:
//   // ID=12; any remark        remark line: "//", a blank, items split by ";"
//   DE=Speichern                language line: two-letter code, "=", text
//   EN=Save
//   <empty line>                blocks are separated by one empty line
// Lines end with CR LF. A UTF-8 or UTF-16 LE byte-order mark decides the
// encoding; a file without mark is Windows-1252 (see loadFromFile for the
// one exception).
//
// Look-ups: windows and units ask for a phrase by its number or by its
// German (or English) source text, many times per window. Each file is
// therefore indexed once when it is parsed: by number and, per language, by
// whole text, by core (text without surrounding blanks, dots and colons), by
// upper-cased text and by upper-cased core. Each index keeps the first block
// in file order, so a hash look-up gives the same block as a scan would.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Language bytes with a meaning of their own (real languages use the primary
// language number, such as 7 German and 9 English).
inline constexpr uint8_t lngNone = 0;        // unknown or not chosen
inline constexpr uint8_t lngGerman = 7;
inline constexpr uint8_t lngEnglish = 9;
inline constexpr uint8_t lngRemark = 160;    // remark lines of a phrase file
inline constexpr uint8_t lngUSEnglish = 161;
inline constexpr uint8_t lngBrazilian = 162;
inline constexpr uint8_t lngEsperanto = 163;
inline constexpr uint8_t lngDeveloperEnglish = 164;
inline constexpr uint8_t lngFixed = 176;     // text is final, never translated
inline constexpr uint8_t lngInForce = 177;   // text is already in the language in force

// A translated text with the language it is in.
struct TLngStrRec {
  std::string text;
  uint8_t language = lngNone;
};

class TLngEnvironment;
class TLngFile;

// Cuts text into its leading run, core and trailing run, where a run is made
// of characters up to 32, "." and ":". A text of nothing but such characters
// is all head.
void splitLngCore(std::string_view text, std::string &head, std::string &core, std::string &tail);

// Upper-case form used for the case-insensitive look-ups: ASCII letters
// directly, every other character through the Unicode case mapping.
std::string lngUpper(std::string_view text);

// One language line of a block.
class TLngPhrase {
 public:
  std::string text;       // everything behind "XX="
  std::string core;       // text without head and tail
  std::string head;
  std::string tail;
  std::string upperText;  // text upper-cased
  std::string upperCore;  // core upper-cased
  uint8_t language = lngNone;
};

// One block of a file: one phrase in several languages.
class TTranslationsGroup {
 public:
  int32_t phraseID = 0;  // 0: the block has no number
  TLngFile *file = nullptr;
  std::vector<std::unique_ptr<TLngPhrase>> phrases;  // at most one per language, first appearance order

  TLngPhrase *findPhrase(uint8_t language) const;
  // The phrase shown for a number: the language in force, then the fallback,
  // then English, then the first phrase that is not a remark.
  TLngPhrase *bestPhrase() const;
  // Stores a language line; a later line of the same language replaces the
  // earlier one. Remarks are read for an "ID=" item.
  void addPhrase(uint8_t language, const std::string &text);
};

class TLngFile {
 public:
  explicit TLngFile(TLngEnvironment *environment = nullptr) : environment(environment) {}

  std::string fileName;  // empty for a file parsed from text in memory
  TLngEnvironment *environment = nullptr;
  std::vector<std::unique_ptr<TTranslationsGroup>> groups;  // file order
  // What was not sound in the file (lines with their numbers), in file order.
  // Malformed content is skipped; these texts say what and where.
  std::vector<std::string> problems;

  // Reads the file (byte-order mark decides the encoding) and parses it.
  // False when the file cannot be read or its encoding is broken.
  bool loadFromFile(const std::string &name);
  // Parses text (UTF-8) into blocks and appends them to groups.
  void parseText(const std::string &text);

  bool hasLanguage(uint8_t language) const { return languages_.test(language); }
  // The first block with that number; nullptr for numbers of 0 or less.
  TTranslationsGroup *findGroupByID(int32_t id) const;
  // The block whose phrase in the source language matches the text, within
  // this file, with the comparisons chosen by the three flags (exact text;
  // core when the text has a head or tail; upper-cased text, and with
  // stripped also the upper-cased core).
  TTranslationsGroup *findGroupByText(uint8_t sourceLanguage, const std::string &text, bool exact,
                                      bool stripped, bool caseInsensitive, std::string &head,
                                      std::string &tail) const;

  // The single index look-ups the environment combines across files.
  TTranslationsGroup *findExact(uint8_t language, std::string_view text) const;
  TTranslationsGroup *findByCore(uint8_t language, std::string_view core) const;
  TTranslationsGroup *findByUpperText(uint8_t language, std::string_view upperText) const;
  TTranslationsGroup *findByUpperCore(uint8_t language, std::string_view upperCore) const;

  // Changes whenever blocks are added, to a value no file had before: what
  // was resolved from the files may be kept while it stays.
  uint64_t revision() const { return revision_; }
  // The highest block number of the file (0 without numbered blocks).
  int32_t maxPhraseID() const { return maxPhraseID_; }

 private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using TTextIndex = std::unordered_map<std::string, TTranslationsGroup *, THash, std::equal_to<>>;
  struct TLanguageIndex {
    TTextIndex exact, core, upperText, upperCore;
  };

  void parseBlock(std::string_view block, int firstLineNo);
  void indexGroup(TTranslationsGroup *group, int lineNo);
  const TLanguageIndex *languageIndex(uint8_t language) const;

  std::unordered_map<int32_t, TTranslationsGroup *> byID_;
  std::unordered_map<uint8_t, TLanguageIndex> byLanguage_;
  std::bitset<256> languages_;
  uint64_t revision_ = 0;
  int32_t maxPhraseID_ = 0;
};
