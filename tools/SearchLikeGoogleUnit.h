#pragma once
// The matcher behind every search field of the record lists: the typed text
// becomes at most four terms, and a text matches when it satisfies all of
// them, in any order.
//
// Syntax of the typed text:
//   word            a plain substring ("main" finds "Domain")
//   "a phrase"      a whole word or phrase ("10" finds "Room 10-A", not "101");
//                   a phrase that begins or ends with a blank is a plain
//                   substring, blanks included; a missing closing quote
//                   takes the rest of the text
//   *"a phrase"     the phrase as a plain substring
//   ^word           the first term must stand at the very start of the text
//                   (a caret before a later term is dropped)
// Terms and texts are compared lower-cased (Unicode case mapping, nothing
// else folded: "ä" does not match "ae"). A boundary is the start or end of
// the text or a character below "0" (blanks, control characters and the
// punctuation "!" to "/"); every other character, "_" and all letters beyond
// ASCII included, belongs to a word.
//
// Use: one object per search field and fill; set the optional word mode,
// text transform and dictionary, call setExpression once, then matches per
// candidate text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// An optional synonym dictionary: entries with their canonical name, their
// alternatives and their exclusions (comma-separated, lower case), and an
// index of words (lower case) leading to entries.
struct TSearchDictionaryEntry {
  std::string name;
  std::string alternatives;
  std::string exclusions;
};

class TSearchDictionary {
 public:
  std::vector<std::unique_ptr<TSearchDictionaryEntry>> entries;
  std::unordered_map<std::string, TSearchDictionaryEntry *> wordIndex;

  TSearchDictionaryEntry *entryByWord(const std::string &word) const;
  TSearchDictionaryEntry *entryByName(const std::string &name) const;
};

class TSearchLikeGoogle {
 public:
  static constexpr int32_t kMaxTerms = 4;

  // The exclusion provider: called as (term, false); gives the texts that
  // make the term fail, comma-separated.
  using TExclusionProvider = std::function<std::string(const std::string &term, bool)>;
  using TTextTransform = std::string (*)(const std::string &text);

  // 0 plain substring, 1 at least one word boundary, 2 whole word: how
  // unquoted terms match.
  uint8_t wordMode = 0;
  TTextTransform textTransform = nullptr;
  const TSearchDictionary *dictionary = nullptr;

  int32_t termCount = 0;
  std::string terms[kMaxTerms];
  bool wholeWord[kMaxTerms] = {};
  const TSearchDictionaryEntry *dictionaryEntries[kMaxTerms] = {};
  std::string excludingTexts[kMaxTerms];
  bool anchored = false;

  // Parses the text into terms; every earlier term is cleared first.
  void setExpression(const std::string &text, const TExclusionProvider &exclusionProvider = nullptr);
  // True when the text satisfies every term; an empty text never matches.
  bool matches(const std::string &text) const;

 private:
  // The first occurrence of term in text from "from" on that satisfies the
  // mode (0, 1, 2); npos when none.
  static size_t findTerm(const std::string &text, const std::string &term, uint8_t mode, size_t from = 0);
};
