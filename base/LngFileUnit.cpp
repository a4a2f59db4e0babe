/*
 * Reads phrase files, in which each block holds the versions of one phrase in different languages,
 * and finds translations in them. loadFromFile turns the bytes into UTF-8, parseText cuts the text
 * at blank lines, parseBlock sorts the lines of a block into a TTranslationsGroup, and indexGroup
 * enters the finished group under its number and texts. The find methods read only these indexes,
 * so a phrase changed afterwards is not found by its new text. Faulty lines are noted in problems
 * and skipped rather than ending the load. bestPhrase picks the language to show.
 */
#include "base/LngFileUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "platform/Codepages.h"

namespace {

// Spaces, control characters, dots and colons count as runs around a phrase. The parameter is
// unsigned so that bytes of 128 and above, parts of UTF-8 characters, do not pass the <= 32 test
// as negative numbers.
bool isRunChar(unsigned char c) { return c <= 32 || c == '.' || c == ':'; }

// A decimal integer with an optional sign and nothing else; 0 otherwise
// (also on overflow), which leaves a block without number.
int32_t readPhraseNumber(std::string_view s) {
  s = trimView(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Ten digits always fit the 64-bit v, so the loop cannot overflow and one comparison at the end
  // is enough: 2147483648 gives 0.
  if (s.empty() || s.size() > 10) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return 0;
  return static_cast<int32_t>(negative ? -v : v);
}

bool startsWithIdItem(std::string_view item) {
  return item.size() > 3 && (item[0] == 'I' || item[0] == 'i') && (item[1] == 'D' || item[1] == 'd') &&
         item[2] == '=';
}

std::string lineRef(int lineNo) { return "line " + std::to_string(lineNo) + ": "; }

std::string utf32ToUtf8(std::string_view bytes, bool bigEndian, bool &bad) {
  std::string out;
  size_t n = bytes.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + 4 * i);
    char32_t cp = bigEndian ? (char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3])
                            : (char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0]);
    // Surrogates and values beyond 10FFFF are no characters, so U+FFFD takes their place and the
    // rest of the text stays readable.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = 0xFFFD;
      bad = true;
    }
    appendUtf8(out, cp);
  }
  if (bytes.size() % 4) bad = true;
  return out;
}

std::u16string utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
    units[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  return units;
}

bool hasUnpairedSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

// Decodes a whole phrase file to UTF-8 by its byte-order mark. Marks of
// UTF-8 and UTF-16 LE are the file format's; UTF-16 BE and UTF-32 are read by
// their mark too rather than as garbled Windows-1252. A file without mark is
// Windows-1252, except that text which is valid UTF-8 with at least one
// multi-byte character is taken as UTF-8 (editors save it that way; no
// Windows-1252 text of the languages we carry reads as valid UTF-8).
std::string decodeLngBytes(std::string_view bytes, std::vector<std::string> &problems) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  bool bad = false;
  // The UTF-32 marks come first because FF FE 00 00 also begins with the UTF-16 mark FF FE. Their
  // length is given since a string view made from a literal would otherwise end at the first zero
  // byte.
  if (starts(std::string_view("\xFF\xFE\x00\x00", 4)) || starts(std::string_view("\x00\x00\xFE\xFF", 4))) {
    bool bigEndian = bytes[0] == '\0';
    std::string out = utf32ToUtf8(bytes.substr(4), bigEndian, bad);
    if (bad) problems.push_back("broken UTF-32 text; the broken characters are replaced");
    return out;
  }
  // What follows the mark is not checked here; parseBlock tests line by line and skips the lines
  // that are not valid.
  if (starts("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    bool bigEndian = bytes[0] == '\xFE';
    std::string_view body = bytes.substr(2);
    if (body.size() % 2) problems.push_back("UTF-16 text with an odd number of bytes; the last byte is dropped");
    std::u16string units = utf16Units(body, bigEndian);
    if (hasUnpairedSurrogate(units)) problems.push_back("broken UTF-16 text; the broken characters are replaced");
    return utf16ToUtf8(units);
  }
  if (!isAscii(bytes) && isValidUtf8(bytes)) {
    problems.push_back("no byte-order mark, but the text is UTF-8: read as UTF-8");
    return std::string(bytes);
  }
  return ansiToUtf8(bytes);
}

// Turns every LF that does not follow a CR into CR LF, so that a file saved
// with Unix line ends still splits into its lines and blocks.
bool normaliseLineEnds(std::string &text) {
  size_t lone = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++lone;
  if (lone == 0) return false;
  std::string out;
  out.reserve(text.size() + lone);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  text.swap(out);
  return true;
}

}  // namespace

// The three parts joined give the text again: " Name: " becomes " ", "Name" and ": ". A text made
// of runs alone, such as "...", goes wholly into head, because the second loop stops at b.
void splitLngCore(std::string_view text, std::string &head, std::string &core, std::string &tail) {
  size_t b = 0, e = text.size();
  while (b < e && isRunChar(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isRunChar(static_cast<unsigned char>(text[e - 1]))) --e;
  head.assign(text.substr(0, b));
  core.assign(text.substr(b, e - b));
  tail.assign(text.substr(e));
}

std::string lngUpper(std::string_view text) { return upperStr(std::string(text)); }

// --- TTranslationsGroup ----------------------------------------------------------

TLngPhrase *TTranslationsGroup::findPhrase(uint8_t language) const {
  for (const auto &p : phrases)
    if (p->language == language) return p.get();
  return nullptr;
}

// Tries the current language, the fallback, English, then the first phrase that is not a remark.
// With no environment in the file or in lngEnvironment, English is the current language and German
// the fallback. Null means that the group holds nothing but remarks or is empty.
TLngPhrase *TTranslationsGroup::bestPhrase() const {
  TLngEnvironment *env = file ? file->environment : nullptr;
  if (!env) env = lngEnvironment;
  uint8_t current = lngEnglish, fallback = lngGerman;
  if (env) {
    // An unset current language is settled here and stored in the environment, although the method
    // is const.
    if (env->currentLanguage == lngNone) env->currentLanguage = env->getDefaultLanguage();
    current = env->currentLanguage;
    fallback = env->fallbackLanguage;
  }
  if (current != lngNone)
    if (TLngPhrase *p = findPhrase(current)) return p;
  if (fallback != lngNone)
    if (TLngPhrase *p = findPhrase(fallback)) return p;
  // English is searched only when neither search above has already covered it.
  if (current != lngEnglish && fallback != lngEnglish)
    if (TLngPhrase *p = findPhrase(lngEnglish)) return p;
  for (const auto &p : phrases)
    if (p->language != lngRemark) return p.get();
  return nullptr;
}

// Keeps one phrase per language in the group: a later text replaces the earlier one. A remark may
// also set phraseID, while other languages get the split and upper-cased forms that indexGroup
// enters.
void TTranslationsGroup::addPhrase(uint8_t language, const std::string &text) {
  TLngPhrase *phrase = findPhrase(language);
  if (!phrase) {
    phrases.push_back(std::make_unique<TLngPhrase>());
    phrase = phrases.back().get();
    phrase->language = language;
  } else if (language != lngRemark && phrase->text == text) {
    return;
  }
  phrase->text = text;
  if (language == lngRemark) {
    // The first item that looks like "ID=" decides; later items are not read.
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(';', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view item = trimView(std::string_view(text).substr(pos, end - pos));
      if (startsWithIdItem(item)) {
        // The remark "menu; ID=120; old" gives the item "ID=120" and phraseID 120. A number of 0
        // or an unreadable one leaves phraseID as it was, and the search ends either way.
        int32_t id = readPhraseNumber(item.substr(3));
        if (id > 0) phraseID = id;
        break;
      }
      pos = end + 1;
    }
    return;
  }
  splitLngCore(text, phrase->head, phrase->core, phrase->tail);
  phrase->upperText = lngUpper(phrase->text);
  phrase->upperCore = lngUpper(phrase->core);
}

// --- TLngFile --------------------------------------------------------------------

bool TLngFile::loadFromFile(const std::string &name) {
  fileName = name;
  std::string bytes;
  TStandardResult rc = loadFileToString(bytes, name);
  if (rc > rOk) {
    problems.push_back("cannot read the file: " + getResultText(rc));
    return false;
  }
  // Notes made while decoding or parsing do not change the result: a file that could be read gives
  // true even when it holds no phrase block.
  parseText(decodeLngBytes(bytes, problems));
  return true;
}

void TLngFile::parseText(const std::string &source) {
  std::string normalised;
  const std::string *text = &source;
  if (source.find('\n') != std::string::npos) {
    normalised = source;
    if (normaliseLineEnds(normalised)) {
      problems.push_back("lines end with LF alone; read as line ends");
      text = &normalised;
    }
  }
  // Groups of an earlier parse stay in the list, so only growth shows whether this text had a
  // block.
  size_t before = groups.size();
  std::string_view all(*text);
  size_t pos = 0;
  int lineNo = 1;
  while (pos < all.size()) {
    size_t sep = all.find("\r\n\r\n", pos);
    size_t end = sep == std::string_view::npos ? all.size() : sep;
    std::string_view block = all.substr(pos, end - pos);
    parseBlock(block, lineNo);
    if (sep == std::string_view::npos) break;
    for (char c : block)
      if (c == '\r') ++lineNo;
    lineNo += 2;
    pos = end + 4;
  }
  if (groups.size() == before) problems.push_back("no phrase block found");
}

void TLngFile::parseBlock(std::string_view block, int firstLineNo) {
  std::unique_ptr<TTranslationsGroup> group;
  int lineNo = firstLineNo;
  size_t pos = 0;
  while (pos <= block.size()) {
    size_t end = block.find('\r', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = trimView(block.substr(pos, end - pos));
    pos = end + 1;
    if (pos < block.size() && block[pos] == '\n') ++pos;
    int thisLine = lineNo++;
    if (line.empty()) {
      if (end == block.size()) break;
      continue;
    }
    if (!group) {
      group = std::make_unique<TTranslationsGroup>();
      group->file = this;
    }
    if (!isValidUtf8(line)) {
      problems.push_back(lineRef(thisLine) + "not valid UTF-8; skipped");
    } else if (line.size() >= 3 && line.substr(0, 3) == "// ") {
      group->addPhrase(lngRemark, std::string(line.substr(3)));
    } else if (line.size() >= 4 && line[2] == '=') {
      uint8_t language = rootLanguages ? rootLanguages->getLanguageByCode(line.substr(0, 2)) : lngNone;
      if (language == lngNone)
        problems.push_back(lineRef(thisLine) + "unknown language code \"" + std::string(line.substr(0, 2)) +
                           "\"; skipped");
      else
        group->addPhrase(language, std::string(line.substr(3)));
    } else {
      problems.push_back(lineRef(thisLine) + "neither \"XX=text\" nor \"// remark\"; skipped");
    }
    if (end == block.size()) break;
  }
  // A block whose lines were all skipped leaves no group. The plain pointer is taken before the
  // move, which empties group, and stays valid because the group object itself does not move.
  if (group && !group->phrases.empty()) {
    TTranslationsGroup *g = group.get();
    groups.push_back(std::move(group));
    indexGroup(g, firstLineNo);
  }
}

void TLngFile::indexGroup(TTranslationsGroup *group, int lineNo) {
  // One count for all files, so that a file added later always has the
  // highest revision.
  static uint64_t revisions = 0;
  revision_ = ++revisions;
  maxPhraseID_ = std::max(maxPhraseID_, group->phraseID);
  // emplace does not overwrite an existing number, so the earlier block stays reachable by it; the
  // later group is still indexed by its texts.
  if (group->phraseID > 0 && !byID_.emplace(group->phraseID, group).second)
    problems.push_back("block at line " + std::to_string(lineNo) + ": phrase number " +
                       std::to_string(group->phraseID) + " is used again; the first block keeps it");
  for (const auto &p : group->phrases) {
    languages_.set(p->language);
    if (p->language == lngRemark) continue;
    TLanguageIndex &index = byLanguage_[p->language];
    index.exact.emplace(p->text, group);
    index.core.emplace(p->core, group);
    index.upperText.emplace(p->upperText, group);
    index.upperCore.emplace(p->upperCore, group);
  }
}

const TLngFile::TLanguageIndex *TLngFile::languageIndex(uint8_t language) const {
  auto it = byLanguage_.find(language);
  return it == byLanguage_.end() ? nullptr : &it->second;
}

TTranslationsGroup *TLngFile::findGroupByID(int32_t id) const {
  if (id <= 0) return nullptr;
  auto it = byID_.find(id);
  return it == byID_.end() ? nullptr : it->second;
}

namespace {
template <class Index>
TTranslationsGroup *lookUp(const Index &index, std::string_view key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}
}  // namespace

TTranslationsGroup *TLngFile::findExact(uint8_t language, std::string_view text) const {
  const TLanguageIndex *index = languageIndex(language);
  return index ? lookUp(index->exact, text) : nullptr;
}

TTranslationsGroup *TLngFile::findByCore(uint8_t language, std::string_view core) const {
  const TLanguageIndex *index = languageIndex(language);
  return index ? lookUp(index->core, core) : nullptr;
}

// The key must already have passed through lngUpper, as the stored texts did; it is not converted
// here.
TTranslationsGroup *TLngFile::findByUpperText(uint8_t language, std::string_view upperText) const {
  const TLanguageIndex *index = languageIndex(language);
  return index ? lookUp(index->upperText, upperText) : nullptr;
}

TTranslationsGroup *TLngFile::findByUpperCore(uint8_t language, std::string_view upperCore) const {
  const TLanguageIndex *index = languageIndex(language);
  return index ? lookUp(index->upperCore, upperCore) : nullptr;
}

// Searches from the strictest match to the loosest, each step only if its flags allow it: whole
// text, core, upper-cased text, upper-cased core. head and tail are filled for core matches only,
// so that a caller can put the runs back around a translated core: "Name: " found through "Name"
// gives the tail ": ".
TTranslationsGroup *TLngFile::findGroupByText(uint8_t sourceLanguage, const std::string &text, bool exact,
                                              bool stripped, bool caseInsensitive, std::string &head,
                                              std::string &tail) const {
  head.clear();
  tail.clear();
  const TLanguageIndex *index = languageIndex(sourceLanguage);
  if (!index) return nullptr;
  if (exact)
    if (TTranslationsGroup *g = lookUp(index->exact, text)) return g;
  std::string h, core, t;
  splitLngCore(text, h, core, t);
  bool hasRuns = !h.empty() || !t.empty();
  if (stripped && hasRuns)
    if (TTranslationsGroup *g = lookUp(index->core, core)) {
      head = h;
      tail = t;
      return g;
    }
  if (caseInsensitive) {
    if (TTranslationsGroup *g = lookUp(index->upperText, lngUpper(text))) return g;
    // Runs are not required here, unlike above: "name" can find "Name:" through the core NAME,
    // with head and tail empty.
    if (stripped)
      if (TTranslationsGroup *g = lookUp(index->upperCore, lngUpper(core))) {
        head = h;
        tail = t;
        return g;
      }
  }
  return nullptr;
}
