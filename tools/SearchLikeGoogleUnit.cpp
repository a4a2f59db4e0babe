/*
 * Parses a typed search text into terms and tests candidate texts against them. setExpression
 * fills parallel arrays, one slot per term, with the term, its whole-word flag, its dictionary
 * entry and its excluding texts; matches then reads those slots and changes nothing. The word
 * mode, transform and dictionary are shared by both steps, so the transform and dictionary must be
 * set before parsing and the dictionary's entries must outlive the matching.
 */
#include "tools/SearchLikeGoogleUnit.h"

#include "base/BasicsUnit.h"

namespace {

constexpr size_t npos = std::string::npos;

// Taken as unsigned, so the bytes of a multi-byte UTF-8 character, all 128 or more, count as part
// of a word.
bool isBoundaryChar(unsigned char c) { return c < 48; }

// Characters below 33 off the front (and the back).
void trimLow(std::string &text, bool back) {
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < 33) ++start;
  text.erase(0, start);
  if (back)
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.pop_back();
}

// Calls f on each comma-separated piece, trimmed of characters below 33;
// empty pieces are skipped. Stops when f returns true; returns that.
template <class F>
bool anyPiece(const std::string &list, F f) {
  size_t start = 0;
  // Running up to and including the size handles a list ending in a comma: its last piece is empty
  // and skipped. "a, ,b" calls f with "a" and "b" only.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == npos) comma = list.size();
    std::string piece = list.substr(start, comma - start);
    trimLow(piece, true);
    if (!piece.empty() && f(piece)) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

TSearchDictionaryEntry *TSearchDictionary::entryByWord(const std::string &word) const {
  auto it = wordIndex.find(word);
  return it == wordIndex.end() ? nullptr : it->second;
}

TSearchDictionaryEntry *TSearchDictionary::entryByName(const std::string &name) const {
  for (const auto &entry : entries)
    if (entry->name == name) return entry.get();
  return nullptr;
}

void TSearchLikeGoogle::setExpression(const std::string &text, const TExclusionProvider &exclusionProvider) {
  termCount = 0;
  anchored = false;
  for (int32_t i = 0; i < kMaxTerms; ++i) {
    terms[i].clear();
    wholeWord[i] = false;
    dictionaryEntries[i] = nullptr;
    excludingTexts[i].clear();
  }
  std::string rest = text;
  for (int32_t slot = 0; slot < kMaxTerms; ++slot) {
    trimLow(rest, true);
    bool whole = true, caret = false;
    // The caret also turns off whole-word matching, so ^"10" accepts "101".
    if (!rest.empty() && rest[0] == '^') {
      whole = false;
      rest.erase(0, 1);
      caret = true;
    }
    if (rest.size() >= 2 && rest[0] == '*' && rest[1] == '"') {
      whole = false;
      rest.erase(0, 1);
    }
    std::string term;
    if (!rest.empty() && rest[0] == '"') {
      const size_t close = rest.find('"', 1);
      if (close == npos) {
        term = rest.substr(1);
        rest.clear();
      } else {
        term = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
        trimLow(rest, false);
      }
      // Such a phrase carries its own edge, and a whole-word test would ask for another boundary
      // beyond it: " 10" would fail in "Room 10" because "m" stands before the blank.
      if (term.size() > 1 && (term.front() == ' ' || term.back() == ' ')) whole = false;
    } else {
      whole = false;
      const size_t blank = rest.find(' ');
      if (blank == npos) {
        term = rest;
        rest.clear();
      } else {
        term = rest.substr(0, blank);
        rest.erase(0, blank + 1);
        trimLow(rest, false);
      }
    }
    term = lowerStr(term);
    // The first empty term ends the parsing, be it that the text ran out or that a pair of quotes
    // held nothing.
    if (term.empty()) {
      termCount = slot;
      return;
    }
    if (dictionary)
      if (const TSearchDictionaryEntry *entry = dictionary->entryByWord(term)) term = entry->name;
    if (slot == 0 && caret) anchored = true;
    terms[slot] = textTransform ? textTransform(term) : term;
    wholeWord[slot] = whole;
    // Looked up by the untransformed term, which is the canonical name if the word index knew the
    // typed word; a term that is itself an entry's name is found here too.
    dictionaryEntries[slot] = dictionary ? dictionary->entryByName(term) : nullptr;
    if (exclusionProvider) excludingTexts[slot] = lowerStr(exclusionProvider(term, false));
  }
  termCount = kMaxTerms;
}

size_t TSearchLikeGoogle::findTerm(const std::string &text, const std::string &term, uint8_t mode, size_t from) {
  // An occurrence that fails the mode does not end the search: for "10" as a whole word in "101
  // 10", position 0 fails on the right and position 4 is returned.
  for (size_t pos = text.find(term, from); pos != npos; pos = text.find(term, pos + 1)) {
    if (mode == 0) return pos;
    const bool left = pos == 0 || isBoundaryChar(static_cast<unsigned char>(text[pos - 1]));
    const size_t end = pos + term.size();
    const bool right = end >= text.size() || isBoundaryChar(static_cast<unsigned char>(text[end]));
    if (mode == 2 ? (left && right) : (left || right)) return pos;
  }
  return npos;
}

bool TSearchLikeGoogle::matches(const std::string &text) const {
  if (text.empty()) return false;
  if (termCount == 0) return true;
  const std::string lower = lowerStr(text);
  const std::string searched = textTransform ? textTransform(lower) : lower;
  auto occurs = [&lower](const std::string &piece) { return lower.find(piece) != npos; };
  for (int32_t i = 0; i < termCount; ++i) {
    const uint8_t mode = wholeWord[i] ? 2 : wordMode;
    size_t pos = findTerm(searched, terms[i], mode);
    const TSearchDictionaryEntry *entry = dictionaryEntries[i];
    // Alternatives are tried only when the term itself is not found, as plain substrings of the
    // lower-cased text without the transform, whatever the word mode.
    if (pos == npos && entry)
      anyPiece(entry->alternatives, [&](const std::string &piece) {
        pos = lower.find(piece);
        return pos != npos;
      });
    if (pos == npos) return false;
    // Exclusions veto even a term that was found, and a single one rejects the whole text.
    if (entry && anyPiece(entry->exclusions, occurs)) return false;
    if (anyPiece(excludingTexts[i], occurs)) return false;
    if (i == 0 && anchored && pos != 0) return false;
  }
  return true;
}
