#include "handover/FrameHistoryUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"
#include "platform/RtlDate.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("FrameHistoryUnit", 0);
    phrases->addPhrase("Aktion", 1);
    phrases->addPhrase("Neu", 2);
    phrases->addPhrase("Umbenannt", 3);
    phrases->addPhrase("Löschung", 4);
    phrases->addPhrase("Markierte Zeilen wirklich unwiederbringlich löschen?", 5);
    phrases->addPhrase("alter Name", 6);
    phrases->addPhrase("keine Einträge gefunden", 7);
    phrases->addPhrase("Bitte wählen Sie einen Typ aus.", 11);
    phrases->addPhrase("Es wurde kein Eintrag unter diesem Namen gefunden.", 12);
    phrases->addPhrase("Eintrag löschen", 16);
    phrases->addPhrase("Bestand neu", 18);
    phrases->addPhrase("Ausgabe/Rücknahme", 19);
    phrases->addPhrase("Es sind keine Zeilen markiert.", 20);
    phrases->addPhrase("Inventur", 22);
    phrases->addPhrase("Ausg.", 23);
    phrases->addPhrase("Rück.", 24);
    phrases->addPhrase("Der Schlüssel kann nicht angezeigt werden.#13#Eventuell ist gerade ein anderer Schlüssel in "
                       "Bearbeitung.",
                       25);
    phrases->addPhrase("Bitte wählen Sie einen bestimmten Eintrag in der Besitzer-Liste#13#und klicken Sie dann auf "
                       "Rücknahme.",
                       26);
    phrases->addPhrase("Gelöscht wurden nur die Zeilen des Jahres %1.", 27);
    phrases->addPhrase("%1 markierte Zeilen anderer Jahre stehen noch im Journal.", 28);
    phrases->addPhrase("Unterschrift (Protokoll-ID)", 29);
    phrases->addPhrase("Das Dokument ist keine gewöhnliche Datei im Dokumentenordner und wird nicht geöffnet.", 30);
    phrases->addPhrase("Datenbankstand zu diesem Zeitpunkt anzeigen …", 31);
    phrases->addPhrase("Zeitreise …", 32);
    phrases->addPhrase("Datenbankstand zu einem gewählten Zeitpunkt anzeigen", 33);
    phrases->addPhrase("Datenbankstand vom", 34);
    phrases->addPhrase("Die Zeitreise konnte nicht gestartet werden.", 35);
  }
  return *phrases;
}
std::string own(int32_t n) { return ownPhrases().getLngStr(n).text; }
std::string core(int32_t n) { return UnitVT100::phraseText(n); }

constexpr uint8_t classUser = 1;
constexpr uint8_t classKey = 4;
constexpr uint8_t classPerson = 5;

void showInfo(const std::string &text) { uiHooks().showMessage(TMsgKind::Information, "", text); }

// The full search key "=c=<class>;i=<id>;" of each item reference standing
// in a raw line: every occurrence of "=c=" followed by digits, ";i=",
// digits and ";". Those are exactly the full keys a substring test finds.
// The keys are views into the line.
void fullKeysOfLine(std::string_view line, std::vector<std::string_view> &keys) {
  keys.clear();
  size_t pos = 0;
  while ((pos = line.find("=c=", pos)) != std::string_view::npos) {
    size_t p = pos + 3;
    const size_t classStart = p;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    if (p > classStart && line.compare(p, 3, ";i=") == 0) {
      size_t q = p + 3;
      const size_t idStart = q;
      while (q < line.size() && line[q] >= '0' && line[q] <= '9') ++q;
      if (q > idStart && q < line.size() && line[q] == ';') {
        const std::string_view key = line.substr(pos, q + 1 - pos);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      }
    }
    pos += 3;
  }
}

// The hash of (item key, partner key, engraving) from the hashes of the three.
uint64_t pairHash(uint64_t item, uint64_t partner, uint64_t emb) {
  uint64_t x = item;
  x = x * 0x9E3779B97F4A7C15ull ^ partner;
  x = x * 0x9E3779B97F4A7C15ull ^ emb;
  return x;
}

// A set of hashes that may hold a few more than were put in, never fewer:
// it lets the index skip the many key pairs of a line no line asks for.
class THashSieve {
 public:
  explicit THashSieve(size_t expected) {
    int shift = 64 - 10;
    while (shift > 64 - 27 && (size_t(1) << (64 - shift)) < expected * 16) --shift;
    shift_ = shift;
    bits_.assign((size_t(1) << (64 - shift)) / 64, 0);
  }
  void add(uint64_t h) {
    const uint64_t b = slot(h);
    bits_[b >> 6] |= uint64_t(1) << (b & 63);
  }
  bool mayHold(uint64_t h) const {
    const uint64_t b = slot(h);
    return (bits_[b >> 6] >> (b & 63)) & 1;
  }

 private:
  uint64_t slot(uint64_t h) const { return (h * 0xD6E8FEB86659FD93ull) >> shift_; }
  std::vector<uint64_t> bits_;
  int shift_ = 54;
};

// An index entry (a line holding the keys of the hash) or a question (a line
// asking for its partner line); sorted by hash, then line.
struct TPairEntry {
  uint64_t hash;
  int32_t line;
  int32_t ask;
};
bool operator<(const TPairEntry &a, const TPairEntry &b) { return a.hash != b.hash ? a.hash < b.hash : a.line < b.line; }

// The partner of a line: "src" when it is a person, else "dest".
void partnerOf(const std::vector<std::pair<std::string, std::string>> &items, TJournalItemRef &partner) {
  clearJournalItemRef(partner);
  const std::string *src = nullptr, *dest = nullptr;
  for (const auto &[n, v] : items) {
    if (n == "src" && !src) src = &v;
    else if (n == "dest" && !dest) dest = &v;
  }
  if (src) {
    parseJournalItemKey(*src, partner);
    if (partner.recordClass == classPerson) return;
    clearJournalItemRef(partner);
  }
  if (dest) parseJournalItemKey(*dest, partner);
}

const std::string *valueOf(const std::vector<std::pair<std::string, std::string>> &items, const char *name) {
  for (const auto &[n, v] : items)
    if (n == name) return &v;
  return nullptr;
}

// The engraving of a raw line; most lines have none, and splitting every
// line only to learn that would double the cost of a fill.
std::string embOfLine(const std::string &line) {
  return line.find("emb=") == std::string::npos ? std::string() : journalLineValue(line, "emb");
}

// The substring test that decides whether a raw line is the pair asked for.
bool lineMatchesPair(const std::string &line, const char *action, const std::string &itemKey,
                     const std::string &partnerKey, std::string_view emb) {
  if (line.find(action) == std::string::npos) return false;
  if (line.find(itemKey) == std::string::npos || line.find(partnerKey) == std::string::npos) return false;
  return embOfLine(line) == emb;
}

// The name of a transfer kind 1 to 7 from the core phrase that lists them.
std::string transferKindText(int32_t kind) {
  static std::string source;
  static std::vector<std::string> names;
  const std::string list = core(47);
  if (list != source) {
    source = list;
    names.clear();
    std::string rest = list;
    while (!rest.empty()) names.push_back(nextSemicolonItem(rest));
  }
  return kind >= 1 && size_t(kind) <= names.size() ? names[size_t(kind - 1)] : std::string();
}

std::string readLine(int32_t tag) {
  std::string line;
  if (tag > 0 && journalTagYear(tag) >= 1900) getActionJournalLine(line, tag);
  return line;
}

// The name a line stored for an item, for one no longer (or not so) in the
// database.
std::string storedItemName(const TJournalItemRef &ref) {
  if (ref.name == "(deleted)") return getPhraseRecByID(167).text;
  return ref.name.empty() ? std::string("-") : ref.name;
}

// What one fill learns about a record once, by id and class (a reference of
// another class than the record's names no record): whether the user may
// see lines about it, and its own text ('' for none).
class TRecordNotes {
 public:
  struct TNote {
    int64_t key = 0;
    bool visibleKnown = false, visible = true;
    bool textKnown = false;
    std::string_view text;  // kept by the fill
  };
  TNote &of(const TJournalItemRef &ref) {
    const int64_t key = ref.id * 256 + ref.recordClass;
    if ((notes_.size() + 1) * 2 > slots_.size()) grow();
    size_t s = slotOf(key);
    while (slots_[s] != 0) {
      TNote &note = notes_[slots_[s] - 1];
      if (note.key == key) return note;
      s = (s + 1) & (slots_.size() - 1);
    }
    notes_.push_back(TNote());
    notes_.back().key = key;
    slots_[s] = uint32_t(notes_.size());
    return notes_.back();
  }

 private:
  size_t slotOf(int64_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift_); }
  void grow() {
    shift_ = slots_.empty() ? 64 - 10 : shift_ - 1;
    slots_.assign(size_t(1) << (64 - shift_), 0);
    for (size_t i = 0; i < notes_.size(); ++i) {
      size_t s = slotOf(notes_[i].key);
      while (slots_[s] != 0) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = uint32_t(i + 1);
    }
  }
  std::vector<uint32_t> slots_;  // note index + 1, 0 free
  std::deque<TNote> notes_;      // stays in place while it grows
  int shift_ = 64;
};

}  // namespace

namespace FrameHistoryUnit {
std::string phraseText(int32_t number) { return own(number); }
}  // namespace FrameHistoryUnit

bool isWholeJournalWord(const std::string &name) {
  return name == "*alles" || name == "*everything" || name == "*all" || name == "*alle";
}

uint8_t historyClassOfIndex(int32_t index) {
  switch (index) {
    case 0: return classKey;
    case 1: return classPerson;
    case 2: return classUser;
    default: return 0;
  }
}

int32_t historyIndexOfClass(uint8_t recordClass) {
  switch (recordClass) {
    case classKey: return 0;
    case classPerson: return 1;
    case classUser: return 2;
    default: return -1;
  }
}

bool readHistoryLineInfo(const std::string &line, TJournalLineRec &info) {
  clearJournalLineRec(info);
  std::vector<std::pair<std::string, std::string>> items;
  splitJournalLine(line, items);
  const std::string *d = valueOf(items, "d");
  if (!d) return false;
  info.date = *d;
  if (const std::string *a = valueOf(items, "a")) info.action = *a;
  if (const std::string *e = valueOf(items, "emb")) info.engraving = *e;
  if (const std::string *o = valueOf(items, "o")) parseJournalItemKey(*o, info.item);
  if (const std::string *u = valueOf(items, "u")) parseJournalItemKey(*u, info.user);
  partnerOf(items, info.partner);
  return true;
}

std::array<std::string, 9> historyColumnHeaders() {
  return {core(48), own(1), getPhraseRecByID(198).text, core(94), termHolder().text, own(18), own(19),
          termUser().text, core(10)};
}

std::string historyDateCell(const std::string &stamp) {
  if (stamp.size() < 10) return stamp;
  std::string cell = isoDateTextToLocal(stamp.substr(0, 10));
  if (stamp.size() > 10) {
    size_t p = 11;
    while (p < stamp.size() && !(stamp[p] >= '0' && stamp[p] <= '9')) ++p;
    if (p < stamp.size()) cell += " " + stamp.substr(p, 5);
  }
  return cell;
}

std::string historyStockCell(const std::string &stock) {
  const size_t slash = stock.find('/', 1);
  if (slash == std::string::npos || stock[slash - 1] == ' ') return stock;
  return stock.substr(0, slash) + " / " + stock.substr(slash + 1);
}

std::string historyActionCell(const std::string &action, const std::string &count, const THistoryFilter &filter,
                              bool &skip) {
  skip = false;
  std::string text;
  if (action == "New") {
    text = own(2);
    skip = !filter.created;
  } else if (action == "Ren") {
    text = own(3);
    skip = !filter.renamed;
  } else if (action == "Del") {
    text = own(4);
    skip = !filter.deleted;
  } else if (action == "Inv") {
    text = own(22);
    skip = !filter.quantity;
  } else if (action == "Total") {
    text = core(6);
    skip = !filter.quantity;
  } else if (action.size() == 6 && action.compare(0, 5, "Trans") == 0) {
    const int32_t kind = action[5] - '0';
    if (kind == 2 || kind == 3 || kind == 5 || kind == 6) skip = !filter.handover;
    else if (kind == 1 || kind == 4 || kind == 7) skip = !filter.quantity;
    text = transferKindText(kind);
    if (text.empty()) text = action;
  } else {
    text = action;
  }
  if (skip) return std::string();
  if (!count.empty()) {
    if (action == "Total") text += " (" + (count[0] == '-' ? count : "+" + count) + " " + core(55) + ")";
    else if (count != "1") text += " (" + count + " " + core(55) + ")";
  }
  return text;
}

std::string historyItemText(const TJournalItemRef &ref) {
  std::string text;
  // A record of another class under that id is not the one the line names.
  if (ref.id != 0 && DB && DB->getRecordClass(ref.id) == ref.recordClass) {
    if (ref.recordClass == classKey) DB->getDisplayText(text, ref.id);
    else DB->getName(text, ref.id);
  }
  return text.empty() ? storedItemName(ref) : text;
}

namespace {

// A line asking for its pair: an issue for the next matching return, a
// return for the last matching issue before it.
struct TPairAsk {
  int32_t line = 0;
  bool issue = false;
  uint8_t itemClass = 0, partnerClass = 0;
  int64_t itemId = 0, partnerId = 0;
  std::string_view engraving;  // kept by the caller
};

// The pairs of the asking lines (-1 for every other line); only issues and
// returns ask.
std::vector<int32_t> pairsOfAsks(const std::vector<std::string> &lines, const std::vector<TPairAsk> &asks) {
  const int32_t n = static_cast<int32_t>(lines.size());
  std::vector<int32_t> pairs(size_t(n), -1);
  const std::hash<std::string_view> hasher;
  std::vector<TPairEntry> issueAsks, returnAsks;
  std::string itemKey, partnerKey;
  for (size_t q = 0; q < asks.size(); ++q) {
    const TPairAsk &ask = asks[q];
    const int32_t i = ask.line;
    journalItemSearchKey(itemKey, ask.itemClass, ask.itemId);
    journalItemSearchKey(partnerKey, ask.partnerClass, ask.partnerId);
    const bool indexed = ask.itemClass != 0 && ask.itemId != 0 &&
                         ((ask.partnerClass != 0 && ask.partnerId != 0) || partnerKey.empty());
    if (!indexed) {
      // A reference without class or id: the plain scan.
      const char *wanted = ask.issue ? "a=Trans3" : "a=Trans2";
      if (ask.issue) {
        for (int32_t j = i + 1; j < n && pairs[size_t(i)] < 0; ++j)
          if (lineMatchesPair(lines[size_t(j)], wanted, itemKey, partnerKey, ask.engraving)) pairs[size_t(i)] = j;
      } else {
        for (int32_t j = i - 1; j >= 0 && pairs[size_t(i)] < 0; --j)
          if (lineMatchesPair(lines[size_t(j)], wanted, itemKey, partnerKey, ask.engraving)) pairs[size_t(i)] = j;
      }
      continue;
    }
    const uint64_t h = pairHash(hasher(itemKey), hasher(partnerKey), hasher(ask.engraving));
    (ask.issue ? issueAsks : returnAsks).push_back({h, i, int32_t(q)});
  }
  if (issueAsks.empty() && returnAsks.empty()) return pairs;

  // Returns and issues indexed by (item key, partner key, engraving) for
  // every pair of full keys a line holds, and with an empty partner key;
  // only the hashes some line asks for are kept.
  THashSieve askedOfReturns(issueAsks.size()), askedOfIssues(returnAsks.size());
  for (const TPairEntry &a : issueAsks) askedOfReturns.add(a.hash);
  for (const TPairEntry &a : returnAsks) askedOfIssues.add(a.hash);
  std::vector<TPairEntry> returns, issues;
  std::vector<std::string_view> keys;
  std::vector<uint64_t> keyHashes;
  const uint64_t noPartner = hasher(std::string_view());
  for (int32_t i = 0; i < n; ++i) {
    const std::string &line = lines[size_t(i)];
    const bool isIssue = !returnAsks.empty() && line.find("a=Trans2") != std::string::npos;
    const bool isReturn = !issueAsks.empty() && line.find("a=Trans3") != std::string::npos;
    if (!isIssue && !isReturn) continue;
    const uint64_t emb = hasher(embOfLine(line));
    fullKeysOfLine(line, keys);
    keyHashes.clear();
    for (const std::string_view key : keys) keyHashes.push_back(hasher(key));
    const auto add = [&](uint64_t h) {
      if (isIssue && askedOfIssues.mayHold(h)) issues.push_back({h, i, 0});
      if (isReturn && askedOfReturns.mayHold(h)) returns.push_back({h, i, 0});
    };
    for (const uint64_t a : keyHashes) {
      for (const uint64_t b : keyHashes) add(pairHash(a, b, emb));
      add(pairHash(a, noPartner, emb));
    }
  }
  std::sort(issues.begin(), issues.end());
  std::sort(returns.begin(), returns.end());
  std::sort(issueAsks.begin(), issueAsks.end());
  std::sort(returnAsks.begin(), returnAsks.end());

  // Both sides sorted by hash: one walk through each. Within a hash the
  // candidates are ascending; a hash shared by another key is caught by the
  // substring test.
  const auto answer = [&](const std::vector<TPairEntry> &questions, const std::vector<TPairEntry> &index,
                          bool forward) {
    const char *wanted = forward ? "a=Trans3" : "a=Trans2";
    size_t from = 0, to = 0;
    for (const TPairEntry &q : questions) {
      if (from == to || index[from].hash != q.hash) {
        from = to;
        while (from < index.size() && index[from].hash < q.hash) ++from;
        to = from;
        while (to < index.size() && index[to].hash == q.hash) ++to;
        if (from == to) continue;
      }
      const TPairAsk &a = asks[size_t(q.ask)];
      journalItemSearchKey(itemKey, a.itemClass, a.itemId);
      journalItemSearchKey(partnerKey, a.partnerClass, a.partnerId);
      int32_t &pair = pairs[size_t(q.line)];
      const auto byLine = [](const TPairEntry &e, int32_t line) { return e.line < line; };
      if (forward) {
        auto c = std::lower_bound(index.begin() + std::ptrdiff_t(from), index.begin() + std::ptrdiff_t(to),
                                  q.line + 1, byLine);
        for (; c != index.begin() + std::ptrdiff_t(to); ++c)
          if (lineMatchesPair(lines[size_t(c->line)], wanted, itemKey, partnerKey, a.engraving)) {
            pair = c->line;
            break;
          }
      } else {
        auto c = std::lower_bound(index.begin() + std::ptrdiff_t(from), index.begin() + std::ptrdiff_t(to), q.line,
                                  byLine);
        while (c != index.begin() + std::ptrdiff_t(from)) {
          --c;
          if (lineMatchesPair(lines[size_t(c->line)], wanted, itemKey, partnerKey, a.engraving)) {
            pair = c->line;
            break;
          }
        }
      }
    }
  };
  answer(issueAsks, returns, true);
  answer(returnAsks, issues, false);
  return pairs;
}

}  // namespace

std::vector<int32_t> historyPairs(const std::vector<std::string> &lines) {
  // Only lines naming an issue or a return can be one; a line whose action
  // is either holds its text.
  std::vector<TPairAsk> asks;
  std::deque<std::string> engravings;  // stays in place while it grows
  TJournalLineRec info;
  for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
    const std::string &line = lines[size_t(i)];
    if (line.find("a=Trans2") == std::string::npos && line.find("a=Trans3") == std::string::npos) continue;
    if (!readHistoryLineInfo(line, info)) continue;
    const int32_t k = journalTransferKind(info.action);
    if (info.action.size() != 6 || (k != 2 && k != 3)) continue;
    engravings.push_back(info.engraving);
    asks.push_back({i, k == 2, info.item.recordClass, info.partner.recordClass, info.item.id, info.partner.id,
                    engravings.back()});
  }
  return pairsOfAsks(lines, asks);
}

void THistoryFill::clear() {
  rows.clear();
  texts_.clear();
  textsUsed_ = textsRoom_ = 0;
  linesRead = 0;
}

std::string_view THistoryFill::keep(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  if (size == 0) return {};
  if (size > textsRoom_ - textsUsed_) {
    // Blocks of many texts: one allocation for hundreds of rows.
    constexpr size_t kBlock = 256 * 1024;
    textsRoom_ = std::max(kBlock, size);
    texts_.push_back(std::make_unique_for_overwrite<char[]>(textsRoom_));
    textsUsed_ = 0;
  }
  char *const start = texts_.back().get() + textsUsed_;
  char *out = start;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  textsUsed_ += size;
  return {start, size};
}

bool THistoryFill::fill(uint8_t cls, int64_t itemId, const std::string &itemName, const THistoryFilter &filter,
                        const int32_t *generation) {
  clear();
  recordClass = cls;
  id = itemId;
  name = itemName;
  const int32_t startGeneration = generation ? *generation : 0;
  TStringList found;
  readActionJournalAllYears(cls, itemId, &found);
  linesRead = found.Count();
  if (linesRead == 0) return true;
  // The lines move out of the list; their tags stay in it.
  std::vector<std::string> lines(static_cast<size_t>(linesRead));
  found.BeginUpdate();
  for (int32_t i = 0; i < linesRead; ++i) found.swapLineText(i, lines[size_t(i)]);
  found.EndUpdate();

  // The same records stand on many lines: their texts and whether the user
  // may see them are looked up once. Only a record's own text is shared; a
  // stored name differs by line (the one of the line before is kept once
  // for the lines after that repeat it).
  TRecordNotes notes;
  std::string lastStored;
  std::string_view lastStoredText;
  const auto storedText = [&](const TJournalItemRef &ref) {
    std::string text = storedItemName(ref);
    if (lastStoredText.empty() || text != lastStored) {
      lastStoredText = keep({text});
      lastStored = std::move(text);
    }
    return lastStoredText;
  };
  std::string recordText;
  const auto itemText = [&](const TJournalItemRef &ref) -> std::string_view {
    if (ref.id == 0) return storedText(ref);
    TRecordNotes::TNote &note = notes.of(ref);
    if (!note.textKnown) {
      recordText.clear();
      if (DB && DB->getRecordClass(ref.id) == ref.recordClass) {
        if (ref.recordClass == classKey) DB->getDisplayText(recordText, ref.id);
        else DB->getName(recordText, ref.id);
      }
      note.text = keep({recordText});
      note.textKnown = true;
    }
    return note.text.empty() ? storedText(ref) : note.text;
  };
  // Lines about a record the user may not see (hidden key systems and
  // buildings), as item or as partner, stay out.
  const auto visible = [&](const TJournalItemRef &ref) {
    if (ref.id == 0 || !DB) return true;
    TRecordNotes::TNote &note = notes.of(ref);
    if (!note.visibleKnown) {
      note.visible = DB->getRecordClass(ref.id) != ref.recordClass || recordVisibleToUser(ref.id);
      note.visibleKnown = true;
    }
    return note.visible;
  };

  // The action texts repeat for the few kinds and counts there are.
  struct TActionText {
    std::string action, count;
    std::string_view text;
    bool skip;
  };
  std::vector<TActionText> actionTexts;
  // The date cells of one day share the local date; lines of the same
  // minute share their cell.
  std::string lastDay, lastDayCell, cell;
  std::string_view lastCell;
  const auto dateCell = [&](const std::string &stamp) {
    if (stamp.size() < 10) {
      cell = historyDateCell(stamp);
    } else {
      if (lastDay.size() != 10 || stamp.compare(0, 10, lastDay) != 0) {
        lastDay = stamp.substr(0, 10);
        lastDayCell = historyDateCell(lastDay);
      }
      cell = lastDayCell;
      if (stamp.size() > 10) {
        size_t p = 11;
        while (p < stamp.size() && !(stamp[p] >= '0' && stamp[p] <= '9')) ++p;
        if (p < stamp.size()) {
          cell += ' ';
          cell.append(stamp, p, 5);
        }
      }
    }
    if (cell != lastCell) lastCell = keep({cell});
    return lastCell;
  };

  rows.reserve(size_t(linesRead));
  // The row of each line shown, for the date of a pair's other line, and
  // whether the line is an issue (its pair a return).
  std::vector<int32_t> rowOfLine(size_t(linesRead), -1);
  std::vector<bool> isIssue(size_t(linesRead), false);
  // The shown issues and returns ask for their pairs once all are read
  // (room for every line: only the part used is ever touched).
  std::vector<TPairAsk> asks;
  asks.reserve(size_t(linesRead));
  static const std::string none;
  auto lastPump = std::chrono::steady_clock::now();
  TJournalLineRec info;
  std::vector<std::pair<std::string, std::string>> items;
  for (int32_t i = 0; i < linesRead; ++i) {
    if ((i & 255) == 255) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPump >= std::chrono::milliseconds(100)) {
        uiHooks().processMessages();
        lastPump = std::chrono::steady_clock::now();
        if (generation && *generation != startGeneration) {
          rows.clear();
          return false;
        }
        lastDay.clear();  // the date format may have changed meanwhile
      }
    }
    const std::string &line = lines[size_t(i)];
    splitJournalLine(line, items);
    const std::string *d = valueOf(items, "d");
    if (!d) continue;
    const std::string *a = valueOf(items, "a");
    const std::string &action = a ? *a : none;
    const std::string *cnt = valueOf(items, "cnt");
    const std::string &count = cnt ? *cnt : none;
    auto known = std::find_if(actionTexts.begin(), actionTexts.end(), [&](const TActionText &t) {
      return t.action == action && t.count == count;
    });
    if (known == actionTexts.end()) {
      TActionText t{action, count, std::string_view(), false};
      t.text = keep({historyActionCell(action, count, filter, t.skip)});
      // A journal of many odd kinds is not worth searching through.
      if (actionTexts.size() >= 64) actionTexts.clear();
      known = actionTexts.insert(actionTexts.end(), std::move(t));
    }
    if (known->skip) continue;
    const std::string *emb = valueOf(items, "emb");
    const std::string &engraving = emb ? *emb : none;
    if (cls == classKey && !filter.engraving.empty() && upperStr(engraving) != filter.engraving) continue;
    clearJournalLineRec(info);
    if (const std::string *o = valueOf(items, "o")) parseJournalItemKey(*o, info.item);
    if (const std::string *u = valueOf(items, "u")) parseJournalItemKey(*u, info.user);
    if (info.user.recordClass == 0) info.user.recordClass = classUser;
    partnerOf(items, info.partner);
    if (!visible(info.item) || !visible(info.partner)) continue;

    rowOfLine[size_t(i)] = int32_t(rows.size());
    const int32_t kind = journalTransferKind(action);
    isIssue[size_t(i)] = kind == 2;
    THistoryRow &row = rows.emplace_back();
    row.tag = journalObjectToTag(found.Objects(i));
    row.cells[0] = dateCell(*d);
    row.cells[1] = known->text;
    row.cells[2] = itemText(info.item);
    row.cells[3] = keep({engraving});
    row.cells[4] = itemText(info.partner);
    if (const std::string *stock = valueOf(items, "stock")) row.cells[5] = keep({historyStockCell(*stock)});
    row.cells[7] = itemText(info.user);
    if (action == "Ren") {
      const std::string *old = valueOf(items, "oldName");
      row.cells[8] = keep({own(6), ": ", old ? std::string_view(*old) : std::string_view()});
    } else if (const std::string *r = valueOf(items, "r")) {
      row.cells[8] = keep({*r});
    }
    if (action.size() == 6 && (kind == 2 || kind == 3))
      asks.push_back({i, kind == 2, info.item.recordClass, info.partner.recordClass, info.item.id, info.partner.id,
                      row.cells[3]});
  }

  // Column 6: the date of the matching return or issue, from that line's
  // row when it is shown.
  const std::vector<int32_t> pairs = pairsOfAsks(lines, asks);
  const std::string returned = own(24) + " ", issued = own(23) + " ";
  std::string hiddenDate;
  for (int32_t i = 0; i < linesRead; ++i) {
    const int32_t r = rowOfLine[size_t(i)], pair = pairs[size_t(i)];
    if (r < 0 || pair < 0) continue;
    const int32_t shown = rowOfLine[size_t(pair)];
    if (shown < 0) hiddenDate = historyDateCell(journalLineValue(lines[size_t(pair)], "d"));
    const std::string_view date = shown >= 0 ? rows[size_t(shown)].cells[0] : std::string_view(hiddenDate);
    rows[size_t(r)].cells[6] = keep({isIssue[size_t(i)] ? returned : issued, date});
  }
  return true;
}

THistoryLineCommands historyLineCommands(int32_t tag) {
  THistoryLineCommands c;
  const std::string line = readLine(tag);
  TJournalLineRec info;
  if (line.empty() || !readHistoryLineInfo(line, info)) return c;
  c.gotoKey = info.item.recordClass == classKey;
  c.ret = c.gotoKey && info.action == "Trans2";
  c.gotoPerson = info.item.recordClass == classPerson || info.partner.recordClass == classPerson;
  c.showSignature = info.action == "Trans2" && !journalLineValue(line, "protid").empty();
  c.showReceipt = !journalLineValue(line, "lig").empty() || !journalLineValue(line, "prelig").empty();
  return c;
}

THistorySearch resolveHistorySearch(const std::string &typedName, int32_t classIndex) {
  THistorySearch s;
  const std::string name = trimStr(typedName);
  if (isWholeJournalWord(name)) {
    s.kind = THistorySearch::whole;
    return s;
  }
  s.recordClass = historyClassOfIndex(classIndex);
  if (s.recordClass == 0) {
    s.kind = THistorySearch::needClass;
    return s;
  }
  TStringList names;
  collectJournalItemNames(s.recordClass, name, &names);
  for (int32_t i = 0; i < names.Count(); ++i)
    s.items.emplace_back(names.Strings(i), static_cast<int64_t>(reinterpret_cast<intptr_t>(names.Objects(i))));
  s.kind = s.items.empty() ? THistorySearch::notFound : THistorySearch::found;
  return s;
}

bool deleteHistoryRows(const std::vector<int32_t> &markedTags, THistoryDeletion &result) {
  result = THistoryDeletion();
  if (userAuth && userAuth->isForbidden(3)) return false;
  if (markedTags.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", own(20));
    return false;
  }
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", own(5), {mrYes, mrCancel}, mrCancel) != mrYes) return false;
  uiHooks().processMessages();
  // The year of the marked row nearest the end; the file of one year is
  // rewritten at a time.
  for (auto it = markedTags.rbegin(); it != markedTags.rend(); ++it) {
    const int32_t tag = *it;
    if (tag <= 0 || journalTagYear(tag) < 1900) continue;
    if (result.year == 0) result.year = journalTagYear(tag);
    if (journalTagYear(tag) == result.year) result.tags.push_back(tag);
    else ++result.otherYears;
  }
  if (result.year == 0) return false;
  uiHooks().processMessages();
  result.emptied = deleteActionJournalLines(std::to_string(result.year), result.tags);
  if (result.emptied < 0) {
    // Nothing was deleted (the person was told): the rows stay.
    result.emptied = 0;
    result.tags.clear();
    return false;
  }
  TStatusMsgList::addStatus(globalStatusList, 1, rOk, "journal lines deleted",
                            "user " + currentUserName + ", year " + std::to_string(result.year),
                            std::to_string(result.emptied) + " lines");
  if (result.otherYears > 0)
    showInfo(ownPhrases().getText1(27, std::to_string(result.year)) + "\r" +
         ownPhrases().getText1(28, std::to_string(result.otherYears)));
  return true;
}

std::string findHistoryReceipt(int32_t tag) {
  const std::string line = readLine(tag);
  TJournalLineRec info;
  auto none = []() {
    showInfo(getPhraseRecByID(97).text);
    return std::string();
  };
  if (line.empty() || !readHistoryLineInfo(line, info)) return none();
  std::string lineGuid = journalLineValue(line, "lig");
  if (lineGuid.empty()) lineGuid = journalLineValue(line, "prelig");
  // The GUID comes from a line other workstations wrote: only its canonical
  // form ever reaches a file pattern, so "*" or "../x" find nothing.
  const TGUID parsedLine = textToGuid(lineGuid);
  lineGuid = guidToText(parsedLine);
  if (lineGuid.empty()) return none();

  handoverShell().showWaitPanel(translateText("Bitte warten", lngGerman).text);
  std::string documentGuid, documentDate;
  {
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(info.item.id, info.partner.id, true));
    if (const TOwnerInfo *holding = TOwnersInfoList::findByGuid(holdings.get(), lineGuid)) {
      if (!holding->pdfGuid.empty()) {
        documentGuid = guidToText(textToGuid(holding->pdfGuid));
        documentDate = holding->pdfDate;
      }
    }
  }
  if (documentGuid.empty()) {
    std::unique_ptr<TFoundPdfGuidsList> pdfs(findPdfsOfLineGuid(parsedLine));
    const TPdfGuidAndLineGuid *record = findPdfOfKind(pdfs.get(), journalTransferKind(info.action));
    if (!record && pdfs && pdfs->count() > 0) record = pdfs->record(0);
    if (record) {
      documentGuid = guidToText(record->pdfGuid);
      documentDate = record->pdfDate;
    }
  }
  handoverShell().hideWaitPanel();
  if (documentGuid.empty()) return none();

  std::string path;
  findDocumentFile(path, documentGuid, leftStr(documentDate, 4), "", true);
  if (path.empty()) return std::string();
  std::string folder;
  getDocumentsFolder(folder);
  struct stat st {};
  const std::string lower = lowerStr(path);
  const bool desktopEntry = lower.size() >= 8 && lower.compare(lower.size() - 8, 8, ".desktop") == 0;
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0 || ::lstat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || (st.st_mode & 0111) != 0 || desktopEntry || path.find("/../") != std::string::npos) {
    uiHooks().showMessage(TMsgKind::Error, "", own(30) + "\r" + path);
    return std::string();
  }
  return path;
}

bool openHistoryReceipt(int32_t tag) {
  const std::string path = findHistoryReceipt(tag);
  return !path.empty() && handoverShell().openDocument(path);
}

std::string historyDocumentNumberText(int32_t tag) {
  const std::string number = journalLineValue(readLine(tag), "sqnr");
  return number.empty() ? std::string() : translateText("Beleg", lngGerman).text + ": " + number;
}

std::string historySignatureText(int32_t tag) {
  const std::string protocol = journalLineValue(readLine(tag), "protid");
  return protocol.empty() ? std::string() : own(29) + ": " + protocol;
}

// ---- time travel ----

double historyStampMoment(const std::string &stamp) {
  auto number = [&](size_t at, size_t digits, int &out) {
    if (at + digits > stamp.size()) return false;
    out = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (stamp[i] < '0' || stamp[i] > '9') return false;
      out = out * 10 + (stamp[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(0, 4, year) || stamp.size() < 10 || stamp[4] != '-' || !number(5, 2, month) || stamp[7] != '-' ||
      !number(8, 2, day))
    return 0;
  // The time follows after one separator character, which may be a
  // no-break space of two bytes.
  size_t at = 10;
  while (at < stamp.size() && (stamp[at] < '0' || stamp[at] > '9')) ++at;
  if (at - 10 > 2 || !number(at, 2, hour) || at + 2 >= stamp.size() || stamp[at + 2] != ':' ||
      !number(at + 3, 2, minute) || at + 5 >= stamp.size() || stamp[at + 5] != ':' || !number(at + 6, 2, second))
    return 0;
  TDateTime date = 0, time = 0;
  if (!tryEncodeDate(year, month, day, date) || !tryEncodeTime(hour, minute, second, 999, time)) return 0;
  return date + time;
}

double historyLineMoment(int32_t tag) {
  const std::string line = readLine(tag);
  TJournalLineRec info;
  if (line.empty() || !readHistoryLineInfo(line, info)) return 0;
  return historyStampMoment(info.date);
}

double historyLineUtcMoment(int32_t tag) {
  const std::string line = readLine(tag);
  const double local = historyLineMoment(tag);
  const std::string code = journalLineValue(line, "utc");
  if (local <= 0 || code.empty()) return 0;
  const double written = base32StrToDouble(code);
  if (!(written > 0 && written < 2958466)) return 0;
  // The end of the second, as the local moment of the line is taken.
  const double utc = (std::floor(written * 86400.0 + 1e-6) + 0.999) / 86400.0;
  // A line whose date was given by the person (a back-dated handover) was
  // not written at its date.
  return std::fabs(utcToLocalDateTime(utc) - local) < 0.5 / 86400.0 ? utc : 0;
}

std::string historyLineItems(int32_t tag) {
  const std::string line = readLine(tag);
  TJournalLineRec info;
  if (line.empty() || !readHistoryLineInfo(line, info)) return "";
  std::string items;
  for (const TJournalItemRef *ref : {&info.item, &info.partner}) {
    if (ref->id <= 0) continue;
    if (!items.empty()) items += ";";
    items += std::to_string(ref->id);
  }
  return items;
}

bool startHistoryTimeTravel(double localMoment, const std::string &currentItems, double lineUtc) {
  // The journal of the database keeps UTC moments; a local moment is one
  // with the offset in force then, which summer time may have changed since.
  // The line's own UTC moment tells the two passes of a repeated hour apart.
  const double nowUtc = sysNowUTC();
  double utc = localMoment <= 0 ? nowUtc : localToUtcDateTime(localMoment);
  if (localMoment > 0 && lineUtc > 0 && std::fabs(utcToLocalDateTime(lineUtc) - localMoment) < 0.5 / 86400.0)
    utc = lineUtc;
  if (utc > nowUtc) utc = nowUtc;
  const int32_t result = buildTimeTravelStartLine(utc, currentItems);
  if (result == 0) return true;
  // 3: the start line has told the person from when that month can be shown.
  if (result == 4)
    uiHooks().showMessage(TMsgKind::Error, "", own(35));
  else if (result != 3)
    showInfo(core(106));
  return false;
}
