#include "tools/PlanUnit.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "platform/Spreadsheet.h"
#include "base/LngUnit.h"

TPlanView planView;

namespace {

constexpr const char kLetters[] = "ABMLCDEFGHIJ";
// "ÿ": sorts a row without the value after the rows with one.
const std::string kLast = "\xC3\xBF";

int64_t numberOf(const std::string &text) { return wholeNumberOr(trimStr(text), 0); }

}  // namespace

char planColumnLetter(TPlanColumn column) { return kLetters[column]; }

const char *planColumnMenuText(TPlanColumn column) {
  static const char *texts[] = {"Position", "Tür", "Raum-Nr.", "Raum", "Zylinder", "Schließung", "Zylinderanzahl (ZYA)",
                                "Typ", "Färbung", "Zylinderlänge", "Einzelschlüssel", "Schlüsselanzahl (SLA)"};
  return texts[column];
}

void TPlanView::normalize() {
  if (!shown[pcSingleKey]) shown[pcSingleCount] = false;
  if (std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) shown[pcCyl] = true;
}

std::string TPlanView::letters() const {
  std::string out;
  for (char letter : std::string("ABCDEFGHIJLM")) {
    const size_t column = std::string(kLetters).find(letter);
    if (shown[column]) out += letter;
  }
  if (sort == psDoor) out += 'K';
  return out;
}

void TPlanView::toggle(TPlanColumn column) {
  shown[column] = !shown[column];
  normalize();
}

void TPlanView::setSort(TPlanSort value) {
  sort = value;
  if (value == psDoor) shown[pcDoor] = true;
  if (value == psRoomNr) shown[pcRoomNr] = true;
  normalize();
}

void readPlanViewSetting(std::string &inMemory, TPlanView &view) {
  if (inMemory.empty()) return;
  const size_t semicolon = inMemory.find(';');
  const std::string letters = inMemory.substr(0, semicolon);
  inMemory = semicolon == std::string::npos ? std::string() : inMemory.substr(semicolon + 1);
  for (int32_t c = 0; c < pcColumnCount; ++c) view.shown[size_t(c)] = letters.find(kLetters[c]) != std::string::npos;
  view.sort = letters.find('K') != std::string::npos ? psDoor : psPosition;
  view.normalize();
}

bool storePlanViewSetting(std::string &inMemory, const TPlanView &view, int64_t userId) {
  const std::string letters = view.letters();
  if (letters == inMemory) return false;
  inMemory = letters;
  if (!DB) return false;
  // User 0 (no user made yet) keeps it in the settings record.
  if (DB->setIniValueLocked(userId, "PlanView", letters)) return true;
  TStatusMsgList::addStatus(globalStatusList, 3, rErr, "storePlanViewSetting()", "(PlanView not stored)", letters);
  return false;
}

void planOrderNoCase(const std::vector<std::string_view> &texts, std::vector<size_t> &order) {
  std::vector<std::string> upper;
  upper.reserve(texts.size());
  for (const std::string_view text : texts) appendUpperStr(upper.emplace_back(), text);
  planStableOrder(order, [&](size_t a, size_t b) { return upper[a] < upper[b]; });
}

namespace {

// The memory of a TTextRun, kept from build to build.
struct TTextRunMemory {
  std::string buffer;
  std::vector<size_t> starts;
  std::vector<std::string_view> views;
};

// Texts one after the other in one buffer, each told by where it begins:
// the sort texts of thousands of rows or keys without a memory block each.
class TTextRun {
 public:
  TTextRun(TTextRunMemory &memory, size_t count) : m_(memory) {
    m_.buffer.clear();
    m_.starts.clear();
    m_.starts.reserve(count + 1);
    // Room for texts of the usual length taken at once (pages of it are
    // only used as written): thousands of texts are not copied while the
    // buffer grows.
    m_.buffer.reserve(count * 64);
  }
  // The next text is written at the buffer's end.
  std::string &open() {
    m_.starts.push_back(m_.buffer.size());
    return m_.buffer;
  }
  // The texts, valid while nothing is added.
  const std::vector<std::string_view> &views() const {
    m_.views.clear();
    m_.views.reserve(m_.starts.size());
    for (size_t i = 0; i < m_.starts.size(); ++i) {
      const size_t end = i + 1 < m_.starts.size() ? m_.starts[i + 1] : m_.buffer.size();
      m_.views.emplace_back(m_.buffer.data() + m_.starts[i], end - m_.starts[i]);
    }
    return m_.views;
  }

 private:
  TTextRunMemory &m_;
};

// Puts list into the given order (order[i]: the place in list of the
// element that goes to place i; a permutation) in place, each cycle of the
// order walked once; order is used up.
template <class T>
void applyOrderInPlace(std::vector<T> &list, std::vector<size_t> &order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    T held = std::move(list[i]);
    size_t at = i;
    while (order[at] != i) {
      const size_t from = order[at];
      list[at] = std::move(list[from]);
      order[at] = at;
      at = from;
    }
    list[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace

// ---- reading the records ------------------------------------------------------------------------

namespace {

// The most ids a stored link list of that length can hold: a digit and a
// ";" each.
size_t mostIdsOfLinkList(std::string_view stored) { return (stored.size() + 1) / 2; }

// The ids of a stored link list of plain ids written at out (room for
// mostIdsOfLinkList), their number given; false for a list holding anything
// else.
bool writePlainIdsOfLinkList(std::string_view stored, int64_t *out, size_t &count) {
  int64_t *const first = out;
  const char *p = stored.data(), *const end = p + stored.size();
  while (p < end) {
    // One id up to the next ";", in a single look at each character.
    int64_t value = 0;
    for (size_t length = 0; p < end && *p != ';'; ++p, ++length) {
      const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
      if (digit > 9 || length >= 18) return false;
      value = value * 10 + int64_t(digit);
    }
    if (value > 0) *out++ = value;
    ++p;
  }
  count = size_t(out - first);
  return true;
}

// plainIdsOfLinkList appending to out; out as it was when false.
bool appendPlainIdsOfLinkList(std::string_view stored, std::vector<int64_t> &out) {
  const size_t kept = out.size();
  out.resize(kept + mostIdsOfLinkList(stored));
  size_t count = 0;
  const bool plain = writePlainIdsOfLinkList(stored, out.data() + kept, count);
  out.resize(plain ? kept + count : kept);
  return plain;
}

}  // namespace

bool plainIdsOfLinkList(std::string_view stored, std::vector<int64_t> &out) {
  out.clear();
  return appendPlainIdsOfLinkList(stored, out);
}

int64_t firstIdOfLinkList(std::string_view stored) {
  // Plain digits up to the first ";" are read here; anything else the
  // store's own way.
  int64_t value = 0;
  size_t length = 0;
  for (const char c : stored) {
    if (c == ';') break;
    const unsigned digit = unsigned(static_cast<unsigned char>(c)) - unsigned('0');
    if (digit > 9 || length >= 18) return TMiniDB::firstIdOfList(std::string(stored));
    value = value * 10 + int64_t(digit);
    ++length;
  }
  return value;
}

namespace {

// The stored values of keys' fields of id, viewed in the record's line where
// they stand; a line the store cannot show that way is read into copies (as
// many as keys), which the views then show.
void peekFieldViews(int64_t id, const TMiniDB::TPeekKeys &keys, std::string *copies, std::string_view *views) {
  if (DB->peekPlainFieldViews(id, keys, views)) return;
  const size_t count = keys.keys.size();
  DB->peekPlainFields(id, keys.keys.data(), copies, count);
  for (size_t i = 0; i < count; ++i) views[i] = copies[i];
}

// A record's locking-system code as the store reads it (a whole number in
// 32 bits, a negative one as 0) from the stored "ks", when it is plain
// digits; byStore otherwise (the store's own reading gives it).
int32_t keysystemCodeOfText(std::string_view stored, bool &byStore) {
  byStore = false;
  if (stored.empty()) return 0;
  std::string text;
  decodeStoredValueOf(text, stored);
  if (text.empty()) return 0;
  if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    byStore = true;
    return 0;
  }
  return int32_t(std::stol(text));
}

}  // namespace

// The fields and links of the doors and cylinders a build asks for, each
// record read once from its line and kept in a slot found by its id. The
// ids of the link lists lie one after the other in large blocks, not in a
// list of their own per record and kind.
class TPlanMatrix::TRecords {
 public:
  // A record's slot takes 48 bytes (tens of thousands are made on a plan's
  // first opening): its link lists lie one after the other and its
  // position among the kept texts.
  struct TRecord {
    int32_t code = 0;                          // "ks"
    bool fieldsRead : 1 = false, typeRead : 1 = false, taken : 1 = false;
    bool manyKeyType : 1 = false;              // "kt" above 1: no single key
    char kind = 0;                             // "k605" when "I", "M" or "Z"
    uint32_t posAt = 0, posSize = 0;           // "pos" among the kept texts
    uint32_t textsAt = kNoTexts;               // the descriptive fields' texts: their first place in textSpans_
    uint32_t counts[3] = {0, 0, 0};
    // The first of "l2" of a door (its building) or of "l3" of a cylinder
    // (its door): a build asks a door for the one, a cylinder for the other.
    int64_t firstLink = 0;
    const int64_t *ids = nullptr;              // the ids of "l4", then "l6", then "l7"
    int64_t firstBuilding() const { return firstLink; }
    int64_t firstDoor() const { return firstLink; }
    std::span<const int64_t> keys() const { return {ids, counts[0]}; }
    std::span<const int64_t> cylinders() const { return {ids + counts[0], counts[1]}; }
    std::span<const int64_t> groups() const { return {ids + counts[0] + counts[1], counts[2]}; }
  };
  static_assert(sizeof(void *) != 8 || sizeof(TRecord) == 48);

  static constexpr uint32_t kNoTexts = ~uint32_t(0);
  // The descriptive fields a row's texts may show, read with the others.
  enum TText : int { tLock, tType, tColour, tLength, tTotal, tCount, tRoomNr, tRoom, tCyl, tTextCount };

  // Begins a build's reading: nothing read yet. The memory of the build
  // before (slots, id blocks, texts) is written over instead of given back:
  // a rebuild while the window is open touches no fresh memory.
  // withBuildings: the doors' first buildings are asked for (a building
  // filter); otherwise "l2" is not read. doorTexts, cylinderTexts: the
  // descriptive fields read with the doors' and cylinders' other fields.
  void start(bool withBuildings, const std::vector<int> &doorTexts, const std::vector<int> &cylinderTexts) {
    dense_.clear();
    sparse_.clear();
    count_ = 0;
    blocksUsed_ = 0;
    used_ = 0;
    large_.clear();
    scratch_.clear();
    posTexts_.clear();
    texts_.clear();
    textSpans_.clear();
    lastStored_.clear();
    lastCode_ = 0;
    lastCodeKnown_ = false;
    // Room for a slot per id the store has handed out, taken at once: the
    // slots grow into it without being moved.
    dense_.reserve(std::min(size_t(std::max(DB->lastId, 0)) + 1, kDenseIds));
    for (TFields *fields : {&fieldsOfDoor_, &fieldsOfCylinder_, &fieldsOfOther_}) *fields = TFields();
    // A build asks a door for its buildings and cylinders, never for its
    // first door; a cylinder for its first door, never for its buildings or
    // cylinders. Records of other classes (links gone astray) are read
    // whole.
    chooseFields(fieldsOfDoor_, {fKs, withBuildings ? fL2 : -1, fL4, fL6, fL7, fPos, fKind}, doorTexts);
    chooseFields(fieldsOfCylinder_, {fKs, fL3, fL4, fL7, fPos, fKind}, cylinderTexts);
    chooseFields(fieldsOfOther_, {fKs, fL2, fL3, fL4, fL6, fL7, fPos, fKind}, {});
  }

  // The decoded text of a descriptive field of a door or cylinder read with
  // it, as the store's getValue gives it; nullptr when it was not read so.
  // Valid until the next record is read.
  const std::string_view *text(int64_t id, TText field) {
    if (id == 0) return nullptr;
    const TRecord &r = slot(id);
    if (!r.fieldsRead || r.textsAt == kNoTexts) return nullptr;
    const uint8_t recordClass = DB->classOfId(id);
    const TFields &fields = recordClass == 3 ? fieldsOfDoor_ : recordClass == 6 ? fieldsOfCylinder_ : fieldsOfOther_;
    const int at = fields.textAt[field];
    if (at < 0) return nullptr;
    const auto [begin, size] = textSpans_[r.textsAt + size_t(at)];
    shown_ = std::string_view(texts_).substr(begin, size);
    return &shown_;
  }

  // Whether the record's fields are read already.
  bool isRead(int64_t id) const {
    if (id >= 0 && size_t(id) < dense_.size())
      if (const int32_t at = dense_[size_t(id)]; at >= 0)
        return records_[size_t(at) / kChunk][size_t(at) % kChunk].fieldsRead;
    if (id < 0 || size_t(id) < kDenseIds) return false;
    const auto found = sparse_.find(id);
    if (found == sparse_.end()) return false;
    return records_[size_t(found->second) / kChunk][size_t(found->second) % kChunk].fieldsRead;
  }

  // The record's slot, its fields read first when they are not yet.
  TRecord &get(int64_t id) {
    // A record read already (most asks) is found without a call.
    if (id >= 0 && size_t(id) < dense_.size())
      if (const int32_t at = dense_[size_t(id)]; at >= 0)
        if (TRecord &r = records_[size_t(at) / kChunk][size_t(at) % kChunk]; r.fieldsRead) return r;
    return read(id);
  }

 private:
  [[gnu::noinline]] TRecord &read(int64_t id) {
    TRecord &r = slot(id);
    if (r.fieldsRead) return r;
    r.fieldsRead = true;
    const uint8_t recordClass = DB->classOfId(id);
    const TFields &fields = recordClass == 3 ? fieldsOfDoor_ : recordClass == 6 ? fieldsOfCylinder_ : fieldsOfOther_;
    std::string_view values[fAll];
    peek(id, fields, values);
    // Only the texts themselves are read while the views stand; what must be
    // read through the store (which may write back its current record and
    // so change lines) comes after.
    bool codeByStore = false, listByStore[3] = {false, false, false};
    r.code = codeOf(values[fKs], codeByStore);
    // Most lists are absent: no call for those.
    // A door's "l3" and a cylinder's "l2" are not read (others are read
    // whole, and their first links asked for by nothing).
    const std::string_view firstLinked = values[recordClass == 6 ? fL3 : fL2];
    r.firstLink = firstLinked.empty() ? 0 : firstIdOfLinkList(firstLinked);
    scratch_.clear();
    const std::string_view lists[3] = {values[fL4], values[fL6], values[fL7]};
    // The ids go straight to where they are kept; lists of more ids, or
    // one that is not plain ids, go through scratch_ first.
    int64_t *room = roomForIds(mostIdsOfLinkList(lists[0]) + mostIdsOfLinkList(lists[1]) + mostIdsOfLinkList(lists[2]));
    size_t written = 0;
    for (size_t i = 0; room && i < 3; ++i) {
      size_t count = 0;
      if (!lists[i].empty() && !writePlainIdsOfLinkList(lists[i], room + written, count)) {
        room = nullptr;
        break;
      }
      r.counts[i] = uint32_t(count);
      written += count;
    }
    if (!room)
      for (size_t i = 0; i < 3; ++i) r.counts[i] = appendLinkList(lists[i], listByStore[i]);
    if (!values[fPos].empty()) {
      decodeStoredValueOf(text_, values[fPos]);
      r.posAt = uint32_t(posTexts_.size());
      r.posSize = uint32_t(text_.size());
      posTexts_ += text_;
    }
    if (!fields.texts.empty()) {
      r.textsAt = uint32_t(textSpans_.size());
      for (int f : fields.texts) {
        const std::string_view stored = values[fCount + f];
        const uint32_t begin = uint32_t(texts_.size());
        if (!stored.empty()) {
          decodeStoredValueOf(text_, stored);
          texts_ += text_;
        }
        textSpans_.emplace_back(begin, uint32_t(texts_.size()) - begin);
      }
    }
    if (!values[fKind].empty()) {
      std::string kind;
      decodeStoredValueOf(kind, values[fKind]);
      if (kind == "I" || kind == "M" || kind == "Z") r.kind = kind[0];
    }
    if (codeByStore) r.code = DB->getKeysystemCode(id);
    if (listByStore[0] || listByStore[1] || listByStore[2]) {
      // A list the store reads its own way takes its place among the others.
      const std::vector<int64_t> parsed = scratch_;
      scratch_.clear();
      size_t at = 0;
      static const uint8_t linkClasses[3] = {4, 6, 7};
      for (size_t i = 0; i < 3; ++i) {
        if (listByStore[i]) {
          TItemList list;
          DB->getLinkedIds(id, linkClasses[i], &list);
          scratch_.insert(scratch_.end(), list.begin(), list.end());
          r.counts[i] = uint32_t(list.count());
        } else {
          scratch_.insert(scratch_.end(), parsed.begin() + ptrdiff_t(at), parsed.begin() + ptrdiff_t(at + r.counts[i]));
          at += r.counts[i];
        }
      }
    }
    if (room) {
      used_ += written;
      r.ids = written ? room : nullptr;
    } else {
      r.ids = keep();
    }
    return r;
  }

 public:
  // A system's records mostly store the same "ks" text: a code read from
  // the text alone is worked out once for it. byStore: the text is not a
  // plain number, the store's own reading of the record gives the code.
  // No text (most doors) is code 0 and leaves the kept text alone: doors
  // are read in turn with their cylinders.
  int32_t codeOf(std::string_view stored, bool &byStore) {
    byStore = false;
    if (stored.empty()) return 0;
    if (lastCodeKnown_ && stored == lastStored_) return lastCode_;
    const int32_t code = keysystemCodeOfText(stored, byStore);
    if (!byStore) {
      lastStored_.assign(stored);
      lastCode_ = code;
      lastCodeKnown_ = true;
    }
    return code;
  }

  // Memory kept for the build's lists: the rows found, and two runs of
  // sort texts.
  std::vector<TPlanRow> rowsFound;
  TTextRunMemory runs[2];

  // The kept "pos" text of a record read.
  std::string_view pos(const TRecord &r) const { return std::string_view(posTexts_).substr(r.posAt, r.posSize); }

  // The key's stored "kt", read with its other fields.
  void noteKeyType(int64_t key, std::string_view stored) { noteKeyType(slot(key), stored); }

  // The first single key of the cylinder ("kt" at most 1) among its keys in
  // stored order; count stops at 2. The types are read once per key, not
  // once per cylinder that has the key.
  int64_t singleKeyOf(int64_t cylinder, int32_t &count) {
    count = 0;
    int64_t first = 0;
    const std::span<const int64_t> keys = get(cylinder).keys();
    for (size_t i = 0; i < keys.size(); ++i) {
      const int64_t key = keys[i];
      if (manyKeyType(key)) continue;
      if (first == 0) first = key;
      if (++count >= 2) break;
    }
    return first;
  }

 private:
  // Ids of a store are dense: a slot per id up to a bound, a map above it.
  static constexpr size_t kDenseIds = size_t(1) << 22;
  TRecord &slot(int64_t id) {
    int32_t *at;
    if (id >= 0 && size_t(id) < kDenseIds) {
      if (size_t(id) >= dense_.size())
        dense_.resize(std::min(std::max(size_t(id) + 1, dense_.size() * 2), kDenseIds), -1);
      at = &dense_[size_t(id)];
    } else {
      at = &sparse_.try_emplace(id, -1).first->second;
    }
    if (*at < 0) {
      if (count_ / kChunk >= records_.size()) records_.push_back(std::make_unique<TRecord[]>(kChunk));
      records_[count_ / kChunk][count_ % kChunk] = TRecord();  // a slot of a build before starts anew
      *at = int32_t(count_++);
    }
    return records_[size_t(*at) / kChunk][size_t(*at) % kChunk];
  }
  // Whether the key's "kt" is above 1 (no single key).
  bool manyKeyType(int64_t key) {
    // A key's type is read with its fields (most asks) and found without a call.
    if (key >= 0 && size_t(key) < dense_.size())
      if (const int32_t at = dense_[size_t(key)]; at >= 0)
        if (const TRecord &r = records_[size_t(at) / kChunk][size_t(at) % kChunk]; r.typeRead) return r.manyKeyType;
    TRecord &r = slot(key);
    if (!r.typeRead) {
      std::string stored;
      DB->peekPlain(stored, key, "kt");
      noteKeyType(r, stored);
    }
    return r.manyKeyType;
  }
  static void noteKeyType(TRecord &r, std::string_view stored) {
    r.typeRead = true;
    if (stored.empty()) return;
    std::string type;
    decodeStoredValueOf(type, stored);
    r.manyKeyType = wholeNumberOr(type, 0, true) > 1;
  }
  // Appends the ids of a stored link list of plain ids to scratch_ and
  // gives their number; byStore when it holds anything else (the store
  // reads it then).
  uint32_t appendLinkList(std::string_view stored, bool &byStore) {
    byStore = false;
    if (stored.empty()) return 0;
    const size_t before = scratch_.size();
    if (!appendPlainIdsOfLinkList(stored, scratch_)) {
      byStore = true;
      return 0;
    }
    return uint32_t(scratch_.size() - before);
  }
  // Room for up to count ids at the end of the kept ones (taken by adding
  // to used_); nullptr for more than a block's share.
  int64_t *roomForIds(size_t count) {
    if (count > kBlock / 4) return nullptr;
    if (blocksUsed_ == 0 || used_ + count > kBlock) {
      if (blocksUsed_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<int64_t[]>(kBlock));
      ++blocksUsed_;
      used_ = 0;
    }
    return blocks_[blocksUsed_ - 1].get() + used_;
  }
  // The ids in scratch_, kept where they stay while more are added.
  const int64_t *keep() {
    const size_t count = scratch_.size();
    if (count == 0) return nullptr;
    int64_t *at = roomForIds(count);
    if (at) {
      used_ += count;
    } else {
      large_.push_back(std::make_unique_for_overwrite<int64_t[]>(count));
      at = large_.back().get();
    }
    std::copy(scratch_.begin(), scratch_.end(), at);
    return at;
  }
  static constexpr size_t kBlock = size_t(1) << 16;
  std::vector<std::unique_ptr<int64_t[]>> blocks_, large_;
  size_t blocksUsed_ = 0, used_ = 0;  // blocks of this build; ids in the last of them
  std::vector<int64_t> scratch_;
  std::string posTexts_, text_;
  std::vector<int32_t> dense_;
  std::unordered_map<int64_t, int32_t> sparse_;
  // In chunks: a record stays where it is while others are added. Chunks
  // and blocks of a build before stay for the next.
  static constexpr size_t kChunk = 4096;
  std::vector<std::unique_ptr<TRecord[]>> records_;
  size_t count_ = 0;
  // The fields a build reads, then the descriptive ones (fCount + TText).
  enum : int { fKs, fL2, fL3, fL4, fL6, fL7, fPos, fKind, fCount, fAll = fCount + tTextCount };
  struct TFields {
    std::vector<size_t> index;            // where each key's value goes
    std::optional<TMiniDB::TPeekKeys> ready;  // views made ready for the store
    std::vector<int> texts;               // the descriptive fields read (TText)
    std::array<int, tTextCount> textAt;   // per descriptive field its place in texts, -1 none
  };
  static void chooseFields(TFields &fields, std::initializer_list<int> chosen, const std::vector<int> &texts) {
    static const char *const names[fAll] = {"ks", "l2", "l3", "l4", "l6", "l7", "pos", "k605",
                                            "k603", "ctyp", "ofl", "len", "total", "ccnt", "romn", "rom", "cyl"};
    std::vector<std::string_view> keys;
    auto choose = [&](int f) {
      keys.emplace_back(names[f]);
      fields.index.push_back(size_t(f));
    };
    for (int f : chosen)
      if (f >= 0) choose(f);
    fields.textAt.fill(-1);
    for (int t : texts)
      if (fields.textAt[size_t(t)] < 0) {
        fields.textAt[size_t(t)] = int(fields.texts.size());
        fields.texts.push_back(t);
        choose(fCount + t);
      }
    fields.ready.emplace(keys.data(), keys.size());
  }
  // The stored values of the fields, viewed in the record's line where they
  // stand; a line the store cannot show that way is read through copies.
  void peek(int64_t id, const TFields &fields, std::string_view *values) {
    peekFieldViews(id, *fields.ready, copies_, peeked_);
    for (size_t i = 0; i < fields.index.size(); ++i) values[fields.index[i]] = peeked_[i];
  }
  std::string_view peeked_[fAll];  // the views in the order of the keys, written by each peek

  TFields fieldsOfDoor_, fieldsOfCylinder_, fieldsOfOther_;
  std::string copies_[fAll];
  std::string texts_;  // the descriptive texts read, one after the other
  std::vector<std::pair<uint32_t, uint32_t>> textSpans_;  // (start, size) in texts_, per record read with them
  std::string_view shown_;
  std::string lastStored_;
  int32_t lastCode_ = 0;
  bool lastCodeKnown_ = false;
};

// ---- building -----------------------------------------------------------------------------------

void TPlanMatrix::clear() {
  columns_.clear();
  rows_.clear();
  rowChars_.clear();
  rowTextEnds_.clear();
  rowMarks_.clear();
  keys_.clear();
  keyColumns_.clear();
  columnOfKey_.clear();
  mastersOfAll_.clear();
  markStart_.clear();
  markKey_.clear();
  markOf_.clear();
  keyUsed_.clear();
  titles_.clear();
}

void TPlanMatrix::release() {
  clear();
  reading_.reset();
}

void TPlanMatrix::pumpNowAndThen() {
  // Letting pending events run costs more than reading a few hundred
  // records: the window is kept alive every 100 ms, not every 256 rows.
  if (!pump) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump_ < std::chrono::milliseconds(100)) return;
  lastPump_ = now;
  pump();
}

struct TPlanMatrix::TListedAhead {
  TStoreContentStamp stamp;
  TItemList doors, keys, cylinders;
};

void TPlanMatrix::listAhead(uint8_t otherClass, TItemList &other) {
  listedAhead_.reset();
  if (!DB) return;
  if (otherClass == 3 || otherClass == 4 || otherClass == 6) {
    DB->getActiveIdsOfClass(otherClass, &other);
    return;
  }
  auto ahead = std::make_shared<TListedAhead>();
  const uint8_t classes[] = {otherClass, 3, 4, 6};
  TItemList *const lists[] = {&other, &ahead->doors, &ahead->keys, &ahead->cylinders};
  DB->getActiveIdsOfClasses(classes, lists, std::size(lists));
  if (takeStoreContentStamp(DB, ahead->stamp)) listedAhead_ = std::move(ahead);
}

void TPlanMatrix::build() {
  lastPump_ = std::chrono::steady_clock::now();
  clear();
  view.normalize();
  for (int32_t c = 0; c < pcColumnCount; ++c)
    if (view.shown[size_t(c)]) columns_.push_back(TPlanColumn(c));
  fillTitles();
  if (keysystem <= 0 || !DB) return;
  DB->reloadDB();
  std::vector<int64_t> filter;
  if (building != 0) {
    std::unique_ptr<TItemList> daughters = getDaughterItems(DB, building, true);
    filter.assign(daughters->begin(), daughters->end());
  }
  // The descriptive fields the shown columns take from doors and cylinders
  // are read with their other fields. A door's "cyl" and "len" show only in
  // the few rows of doors without a cylinder of the system: they are read
  // for those rows alone (another key to look for would slow the reading of
  // every door's line).
  std::vector<int> doorTexts, cylinderTexts;
  for (TPlanColumn c : columns_) {
    switch (c) {
      case pcRoomNr: doorTexts.push_back(TRecords::tRoomNr); break;
      case pcRoom: doorTexts.insert(doorTexts.end(), {TRecords::tRoomNr, TRecords::tRoom}); break;
      case pcLock: cylinderTexts.push_back(TRecords::tLock); break;
      case pcCount: cylinderTexts.insert(cylinderTexts.end(), {TRecords::tTotal, TRecords::tCount}); break;
      case pcType: cylinderTexts.push_back(TRecords::tType); break;
      case pcColour: cylinderTexts.push_back(TRecords::tColour); break;
      case pcLength: cylinderTexts.push_back(TRecords::tLength); break;
      default: break;
    }
  }
  if (!reading_) reading_ = std::make_shared<TRecords>();
  TRecords &records = *reading_;
  records.start(!filter.empty(), doorTexts, cylinderTexts);
  // The doors, keys and cylinders in one walk over the store's index, or as
  // listed ahead when the store has not changed since (taken once).
  const std::shared_ptr<TListedAhead> ahead = std::move(listedAhead_);
  TStoreContentStamp now;
  const bool listed = ahead && takeStoreContentStamp(DB, now) && now == ahead->stamp;
  TItemList walkedDoors, walkedKeys, walkedCylinders;
  if (!listed) {
    const uint8_t classes[] = {3, 4, 6};
    TItemList *const lists[] = {&walkedDoors, &walkedKeys, &walkedCylinders};
    DB->getActiveIdsOfClasses(classes, lists, std::size(lists));
  }
  const TItemList &doors = listed ? ahead->doors : walkedDoors, &keys = listed ? ahead->keys : walkedKeys,
                  &cylinders = listed ? ahead->cylinders : walkedCylinders;
  collectRows(records, filter, doors, cylinders);
  collectKeys(records, keys);
  fillRowTexts(records, filter.size() == 1);
  markCells(records);
  if (!unusedKeys) removeUnusedKeyColumns();
}

void TPlanMatrix::collectRows(TRecords &records, const std::vector<int64_t> &filter, const TItemList &doors,
                              const TItemList &cylinders) {
  const std::unordered_set<int64_t> inFilter(filter.begin(), filter.end());
  std::vector<int64_t> doorIds(doors.begin(), doors.end());
  // The store lists ids ascending already: one look at each neighbour.
  if (!std::is_sorted(doorIds.begin(), doorIds.end())) std::sort(doorIds.begin(), doorIds.end());
  std::vector<TPlanRow> &rows = records.rowsFound;
  // The room of the plan's rows before (cleared by now) is taken for the
  // rows found, which become the plan's rows in the end.
  if (rows.capacity() < rows_.capacity()) rows.swap(rows_);
  rows.clear();
  rows.reserve(size_t(doors.count()) + size_t(cylinders.count()));
  // The lines lie scattered in memory: each is asked to be fetched a few
  // records ahead of its reading, the doors' first, then those of the
  // cylinders they name.
  constexpr size_t ahead = 16;
  for (size_t i = 0; i < doorIds.size(); ++i) {
    if (i + ahead < doorIds.size()) DB->prefetchLineForViews(doorIds[i + ahead]);
    records.get(doorIds[i]);
    if (i % 256 == 255) pumpNowAndThen();
  }
  for (size_t i = 0; i < doorIds.size(); ++i) {
    if (i + ahead < doorIds.size())
      for (int64_t c : records.get(doorIds[i + ahead]).cylinders()) DB->prefetchLineForViews(c);
    const int64_t door = doorIds[i];
    const TRecords::TRecord &d = records.get(door);
    if (!inFilter.empty() && !inFilter.count(d.firstBuilding())) continue;
    TRecords::TRecord *cylinder = nullptr;
    int64_t cylinderId = 0;
    for (int64_t c : d.cylinders())
      if (TRecords::TRecord &r = records.get(c); r.code == keysystem) {
        cylinder = &r;
        cylinderId = c;
        break;
      }
    if (!cylinder && d.code != keysystem) continue;
    rows.push_back({cylinderId, door, true});
    if (cylinder) cylinder->taken = true;
    if (rows.size() % 256 == 0) pumpNowAndThen();
  }
  if (filter.empty()) {
    std::vector<int64_t> ids(cylinders.begin(), cylinders.end());
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i + ahead < ids.size() && !records.isRead(ids[i + ahead])) DB->prefetchLineForViews(ids[i + ahead]);
      const int64_t cylinder = ids[i];
      const TRecords::TRecord &c = records.get(cylinder);
      if (c.code == keysystem && !c.taken) rows.push_back({cylinder, c.firstDoor(), false});
    }
  }
  // The sort keys of the rows, one after the other.
  TTextRun keys(records.runs[0], rows.size());
  std::string doorKey, cylKey;
  auto appendNatural = [&](std::string &out, uint8_t recordClass, int64_t id) {
    const std::string_view text = DB->displayTextView(id);
    if (naturalSortFlags[recordClass] != 0) appendPaddedDigitRuns(out, text);
    else out += text;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const TPlanRow &r = rows[i];
    std::string &key = keys.open();
    const size_t start = key.size();
    doorKey.clear();
    cylKey.clear();
    if (r.doorId) appendNatural(doorKey, 3, r.doorId);
    if (r.cylinderId) appendNatural(cylKey, 6, r.cylinderId);
    switch (view.sort) {
      case psDoor:
        key += doorKey.empty() ? kLast : doorKey;
        key += ' ';
        key += cylKey;
        break;
      case psRoomNr: {
        appendPaddedDigitRuns(key, fieldOfRecord(r.doorId, "romn"));
        if (key.size() == start) key += kLast;
        key += ' ';
        key += doorKey;
        key += cylKey;
        break;
      }
      default: {
        // Both records read before their texts are looked at: a reading
        // may add to the kept texts.
        const TRecords::TRecord *door = r.doorId ? &records.get(r.doorId) : nullptr;
        const TRecords::TRecord *cyl = r.cylinderId ? &records.get(r.cylinderId) : nullptr;
        const bool doorFirst = view.shown[pcDoor];
        for (const TRecords::TRecord *record : doorFirst ? std::array{door, cyl} : std::array{cyl, door})
          if (record) appendPaddedDigitRuns(key, records.pos(*record));
        if (key.size() == start) key += kLast;
        key += doorFirst ? doorKey : cylKey;
        key += doorFirst ? cylKey : doorKey;
      }
    }
  }
  std::vector<size_t> sorted(rows.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  order(keys.views(), sorted);
  // The rows found become the plan's rows in their place, without a copy.
  applyOrderInPlace(rows, sorted);
  rows_.swap(rows);
}

void TPlanMatrix::fillTitles() {
  // The titles are German source texts shown in the language in force, as
  // the window's own texts and the "Spalten" menu are.
  auto shown = [](const char *german) { return translateText(german, lngGerman).text; };
  titles_.clear();
  for (TPlanColumn c : columns_) {
    switch (c) {
      case pcPos: titles_.push_back(shown("Pos")); break;
      case pcDoor: titles_.push_back(shown("Tür")); break;
      case pcRoomNr: titles_.push_back(shown("Raum-Nr.")); break;
      case pcRoom: titles_.push_back(shown("Raum")); break;
      case pcCyl: titles_.push_back(termCylinder().text); break;
      case pcLock: titles_.push_back(shown("Schließung")); break;
      case pcCount: titles_.push_back(shown("ZYA")); break;
      case pcType: titles_.push_back(shown("Typ")); break;
      case pcColour: titles_.push_back(shown("Färbung")); break;
      case pcLength: titles_.push_back(shown("Länge")); break;
      case pcSingleKey: titles_.push_back(termKey().text); break;
      default: titles_.push_back(shown("SLA")); break;
    }
  }
}

namespace {

// Fields of the records a row's texts come from, each record's line read
// once for all of them (not made the store's current record per field);
// values decoded as the store's getValue gives them.
class TRowFields {
 public:
  // At most eight keys.
  TRowFields(std::initializer_list<std::string_view> keys)
      : ready_(keys.begin(), keys.size()), values_(keys.size()), copies_(keys.size()) {}
  // Reads the fields of id (none for 0) unless they are read already.
  void read(int64_t id) {
    if (read_ && id == id_) return;
    read_ = true;
    id_ = id;
    for (std::string &value : values_) value.clear();
    if (!DB || id == 0) return;
    std::string_view views[8];
    peekFieldViews(id, ready_, copies_.data(), views);
    for (size_t i = 0; i < values_.size(); ++i)
      if (!views[i].empty()) decodeStoredValueOf(values_[i], views[i]);
  }
  const std::string &operator[](size_t i) const { return values_[i]; }

 private:
  TMiniDB::TPeekKeys ready_;
  std::vector<std::string> values_, copies_;
  int64_t id_ = 0;
  bool read_ = false;
};

}  // namespace

void TPlanMatrix::fillRowTexts(TRecords &records, bool singleBuilding) {
  rowChars_.clear();
  rowTextEnds_.clear();
  rowTextEnds_.reserve(rows_.size() * columns_.size());
  // Room for short texts taken at once (pages of it are only used as
  // written); longer ones make it grow.
  rowChars_.reserve(rows_.size() * columns_.size() * 16);
  std::string trimmed;
  // A door's or cylinder's fields were mostly read with its links; the
  // others (a door's own "cyl" and "len", a door gone inactive, a key's
  // count) are read here.
  using T = TRecords::TText;
  TRowFields cylinderFields{"k603", "ctyp", "ofl", "len", "total", "ccnt"}, doorFields{"romn", "rom", "cyl", "len"},
      keyFields{"total"};
  constexpr size_t cylinderField[] = {0, 1, 2, 3, 4, 5, 0, 0, 0}, doorField[] = {0, 0, 0, 3, 0, 0, 0, 1, 2};
  std::string cylinderText, doorText;
  std::string t;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TPlanRow &r = rows_[i];
    int32_t singles = -1;
    int64_t single = 0;
    auto singleKey = [&] {
      if (singles < 0) {
        singles = 0;
        if (r.cylinderId) single = records.singleKeyOf(r.cylinderId, singles);
      }
    };
    auto cylinder = [&](T field) -> const std::string & {
      if (const std::string_view *text = records.text(r.cylinderId, field)) return cylinderText.assign(*text);
      cylinderFields.read(r.cylinderId);
      return cylinderFields[cylinderField[field]];
    };
    auto door = [&](T field) -> const std::string & {
      if (const std::string_view *text = records.text(r.doorId, field)) return doorText.assign(*text);
      doorFields.read(r.doorId);
      return doorFields[doorField[field]];
    };
    for (TPlanColumn c : columns_) {
      t.clear();
      // A text kept by the build or the store is taken as it stands, not
      // copied into t first.
      std::string_view kept;
      bool isKept = false;
      switch (c) {
        case pcPos: {
          const int64_t id = r.doorId && view.shown[pcDoor] ? r.doorId : r.cylinderId ? r.cylinderId : r.doorId;
          if (id) {
            const TRecords::TRecord &record = records.get(id);
            kept = records.pos(record);
            isKept = true;
          }
          break;
        }
        case pcDoor:
          if (r.doorId) {
            if (singleBuilding) DB->getDisplayText(t, r.doorId);
            else DB->getDescription(t, r.doorId, false, 40);
          }
          break;
        case pcRoomNr: t = door(T::tRoomNr); break;
        case pcRoom:
          // As roomNumberAndName gives it.
          if (r.doorId && DB) {
            t = door(T::tRoomNr);
            t += ' ';
            t += door(T::tRoom);
            t = trimStr(t);
          }
          break;
        case pcCyl:
          if (r.cylinderId) {
            kept = DB->displayTextView(r.cylinderId);
            isKept = true;
          } else {
            t = door(T::tCyl);
          }
          break;
        case pcLock: t = cylinder(T::tLock); break;
        case pcCount:
          // As totalText gives it.
          if (r.cylinderId) {
            t = cylinder(T::tTotal);
            if (t.empty()) t = cylinder(T::tCount);
          }
          break;
        case pcType: t = cylinder(T::tType); break;
        case pcColour: t = cylinder(T::tColour); break;
        case pcLength: t = r.cylinderId ? cylinder(T::tLength) : door(T::tLength); break;
        case pcSingleKey:
          singleKey();
          if (single) {
            DB->getDisplayTextIfActive(t, single);
            if (singles > 1) t += ", ...";
          }
          break;
        default:
          singleKey();
          if (singles == 1) {
            keyFields.read(single);
            t = keyFields[0];
          }
          break;
      }
      blankAndTrimRightInto(trimmed, isKept ? kept : std::string_view(t));
      rowChars_ += trimmed;
      rowTextEnds_.push_back(rowChars_.size());
    }
    if (i % 256 == 255) pumpNowAndThen();
  }
}

void TPlanMatrix::collectKeys(TRecords &records, const TItemList &ids) {
  // The active keys of the system, each read once from its line; the type
  // of every active key is kept for the single keys of the cylinders.
  static const std::string_view fieldViews[] = {"ks", "total", "kt", "k605"};
  constexpr size_t fields = std::size(fieldViews);
  const TMiniDB::TPeekKeys ready(fieldViews, fields);
  std::string copies[fields];
  std::string_view v[fields];
  std::string type, value, display;
  // The room of the plan's keys before (cleared by now) is taken for the
  // first keys, which become the plan's keys in the end.
  std::vector<TKey> first, second;
  first.swap(keys_);
  TTextRun firstTexts(records.runs[0], size_t(ids.count())), secondTexts(records.runs[1], 0);
  first.reserve(size_t(ids.count()));
  const auto keyIds = ids.begin();
  const size_t keyCount = size_t(ids.count());
  for (size_t i = 0; i < keyCount; ++i) {
    if (i + 16 < keyCount) DB->prefetchLineForViews(keyIds[ptrdiff_t(i + 16)]);
    const int64_t id = keyIds[ptrdiff_t(i)];
    peekFieldViews(id, ready, copies, v);
    records.noteKeyType(id, v[2]);
    bool byStore = false;
    int32_t code = records.codeOf(v[0], byStore);
    if (!byStore && code != keysystem) continue;
    TKey key;
    // (An empty stored value decodes to an empty text.)
    decodeStoredValueOf(value, v[1]);
    blankAndTrimRightInto(key.total, value);
    decodeStoredValueOf(type, v[2]);
    decodeStoredValueOf(value, v[3]);
    key.coLocking = value == "I";
    // The views are done with: the store may now be asked.
    if (byStore && DB->getKeysystemCode(id) != keysystem) continue;
    key.id = id;
    DB->getDisplayText(display, id);
    blankAndTrimRightInto(key.text, display);
    naturalSortKeyInPlace(4, display);
    key.masterOfAll = type == "5";
    const int64_t kind = numberOf(type);
    if (kind >= 2 && kind <= 6) {
      first.push_back(std::move(key));
      firstTexts.open() += display;
    } else if (singleKeys) {
      second.push_back(std::move(key));
      secondTexts.open() += display;
    }
  }
  for (auto [list, texts] : {std::pair(&first, &firstTexts), std::pair(&second, &secondTexts)}) {
    std::vector<size_t> sorted(list->size());
    std::iota(sorted.begin(), sorted.end(), 0);
    order(texts->views(), sorted);
    applyOrderInPlace(*list, sorted);
  }
  // The first keys become the plan's keys in their place (their room holds
  // every key of the walk), followed by the second.
  keys_.swap(first);
  for (TKey &key : second) keys_.push_back(std::move(key));
  for (uint32_t k = 0; k < keys_.size(); ++k)
    if (keys_[k].masterOfAll) mastersOfAll_.push_back(k);
  std::vector<uint32_t> all(keys_.size());
  std::iota(all.begin(), all.end(), 0u);
  setKeyColumns(std::move(all));
}

void TPlanMatrix::setKeyColumns(std::vector<uint32_t> kept) {
  keyColumns_ = std::move(kept);
  columnOfKey_.assign(keys_.size(), -1);
  for (size_t c = 0; c < keyColumns_.size(); ++c) columnOfKey_[keyColumns_[c]] = int32_t(c);
}

void TPlanMatrix::markCells(TRecords &records) {
  rowMarks_.assign(rows_.size(), 'X');
  keyUsed_.assign(keys_.size(), 0);
  // The key index of an id: a slot per id when the ids are dense, as a
  // store's are; a map otherwise.
  int64_t highest = 0;
  for (const TKey &key : keys_) highest = std::max(highest, key.id);
  const bool dense = highest < (int64_t(1) << 22);
  std::vector<int32_t> denseColumn(dense ? size_t(highest) + 1 : 0, -1);
  std::unordered_map<int64_t, uint32_t> column;
  for (uint32_t k = 0; k < keys_.size(); ++k) {
    // The first key of an id counts, as a map's first entry would.
    if (dense && keys_[k].id >= 0) {
      if (denseColumn[size_t(keys_[k].id)] < 0) denseColumn[size_t(keys_[k].id)] = int32_t(k);
    } else {
      column.emplace(keys_[k].id, k);
    }
  }
  auto keyIndex = [&](int64_t id) -> int32_t {
    if (dense && id >= 0) return size_t(id) < denseColumn.size() ? denseColumn[size_t(id)] : -1;
    const auto it = column.find(id);
    return it == column.end() ? -1 : int32_t(it->second);
  };
  // The keys of a group's closure are looked up once per group, not once
  // per cylinder of the group.
  std::unordered_map<int64_t, std::vector<uint32_t>> groupKeys;
  std::vector<uint32_t> fitting;
  auto addKeys = [&](std::span<const int64_t> ids) {
    for (int64_t id : ids)
      if (const int32_t k = keyIndex(id); k >= 0) fitting.push_back(uint32_t(k));
  };
  // A cylinder's keys, then those of its groups' closures.
  auto addCylinder = [&](int64_t cylinder) {
    const TRecords::TRecord &c = records.get(cylinder);
    addKeys(c.keys());
    for (int64_t group : c.groups()) {
      auto found = groupKeys.find(group);
      if (found == groupKeys.end()) {
        std::vector<uint32_t> inSystem;
        const std::unique_ptr<TItemList> closure = keysOfGroupClosure(group);
        for (int64_t key : *closure)
          if (const int32_t k = keyIndex(key); k >= 0) inSystem.push_back(uint32_t(k));
        found = groupKeys.emplace(group, std::move(inSystem)).first;
      }
      fitting.insert(fitting.end(), found->second.begin(), found->second.end());
    }
  };
  markStart_.reserve(rows_.size() + 1);
  // Room for a few marks per row taken at once (pages of it are only used
  // as written): the marks of a large plan are not copied while they grow.
  markKey_.reserve(rows_.size() * 16);
  markOf_.reserve(rows_.size() * 16);
  markStart_.push_back(0);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TPlanRow &row = rows_[r];
    char rowMark = 'X';
    if (row.cylinderId)
      if (const char kind = records.get(row.cylinderId).kind) rowMark = kind;
    rowMarks_[r] = rowMark;
    // The keys that fit: for a door row its own keys and those of every
    // cylinder of the door, for a cylinder row the cylinder's. A key's mark
    // depends on the row and the key only, so their order and repetitions
    // do not matter.
    fitting.clear();
    if (row.fromDoor) {
      const TRecords::TRecord &d = records.get(row.doorId);
      addKeys(d.keys());
      for (int64_t cylinder : d.cylinders()) addCylinder(cylinder);
    } else {
      addCylinder(row.cylinderId);
    }
    std::sort(fitting.begin(), fitting.end());
    fitting.erase(std::unique(fitting.begin(), fitting.end()), fitting.end());
    for (uint32_t k : fitting) {
      markKey_.push_back(k);
      markOf_.push_back(rowMark == 'X' || rowMark == 'Z' ? rowMark : keys_[k].coLocking ? rowMark : 'X');
      keyUsed_[k] = 1;
    }
    markStart_.push_back(uint32_t(markKey_.size()));
    if (r % 256 == 255) pumpNowAndThen();
  }
  // A general master key holds "X" in every row.
  if (!rows_.empty())
    for (uint32_t k : mastersOfAll_) keyUsed_[k] = 1;
}

void TPlanMatrix::removeUnusedKeyColumns() {
  // Whether a key has a mark was noted while marking: no walk down every
  // row of each column.
  std::vector<uint32_t> kept;
  kept.reserve(keyColumns_.size());
  for (uint32_t k : keyColumns_)
    if (k < keyUsed_.size() && keyUsed_[k]) kept.push_back(k);
  setKeyColumns(std::move(kept));
}

// ---- the grid -----------------------------------------------------------------------------------

int32_t TPlanMatrix::gridColumnCount() const {
  return firstKeyColumn() + std::max<int32_t>(1, int32_t(keyColumns_.size()));
}

int32_t TPlanMatrix::gridRowCount() const { return 3 + std::max<int32_t>(1, int32_t(rows_.size())); }

int64_t TPlanMatrix::keyOfColumn(int32_t column) const {
  const int32_t k = column - firstKeyColumn();
  return k >= 0 && size_t(k) < keyColumns_.size() ? keys_[keyColumns_[size_t(k)]].id : 0;
}

const TPlanRow *TPlanMatrix::rowOfGrid(int32_t row) const {
  return row >= 3 && size_t(row - 3) < rows_.size() ? &rows_[size_t(row - 3)] : nullptr;
}

char TPlanMatrix::markOfKey(size_t row, uint32_t key) const {
  const uint32_t *begin = markKey_.data() + markStart_[row], *end = markKey_.data() + markStart_[row + 1];
  const uint32_t *at = std::lower_bound(begin, end, key);
  if (at != end && *at == key) return markOf_[size_t(at - markKey_.data())];
  return keys_[key].masterOfAll ? 'X' : 0;
}

char TPlanMatrix::mark(int32_t row, int32_t column) const {
  const int32_t k = column - firstKeyColumn();
  if (row < 3 || size_t(row - 3) >= rows_.size() || k < 0 || size_t(k) >= keyColumns_.size()) return 0;
  return markOfKey(size_t(row - 3), keyColumns_[size_t(k)]);
}

void TPlanMatrix::marksOfRow(int32_t row, std::vector<std::pair<int32_t, char>> &out) const {
  out.clear();
  if (row < 3 || size_t(row - 3) >= rows_.size()) return;
  const size_t r = size_t(row - 3);
  // The row's own entries and the general master keys, merged in key
  // order, which is the order of the shown columns.
  size_t i = markStart_[r], m = 0;
  const size_t end = markStart_[r + 1];
  while (i < end || m < mastersOfAll_.size()) {
    uint32_t key;
    char mark = 'X';
    if (m >= mastersOfAll_.size() || (i < end && markKey_[i] <= mastersOfAll_[m])) {
      key = markKey_[i];
      mark = markOf_[i++];
      if (m < mastersOfAll_.size() && mastersOfAll_[m] == key) ++m;
    } else {
      key = mastersOfAll_[m++];
    }
    if (columnOfKey_[key] >= 0) out.emplace_back(firstKeyColumn() + columnOfKey_[key], mark);
  }
}

size_t TPlanMatrix::markBytes() const {
  return markStart_.size() * sizeof(uint32_t) + markKey_.size() * sizeof(uint32_t) + markOf_.size() +
         mastersOfAll_.size() * sizeof(uint32_t);
}

std::string TPlanMatrix::cellText(int32_t row, int32_t column) const {
  const int32_t label = labelColumn();
  if (column < label) {
    if (row == 2) return titles_.empty() ? std::string() : titles_[size_t(column)];
    if (row < 2 || size_t(row - 3) >= rows_.size()) return std::string();
    return std::string(rowText(row, column));
  }
  if (column == label) {
    if (row == 0) return translateText("Stk", lngGerman).text;
    if (row == 1) return termKey().text;
    return std::string();
  }
  const int32_t k = column - firstKeyColumn();
  if (k < 0 || size_t(k) >= keyColumns_.size()) return std::string();
  const TKey &key = keys_[keyColumns_[size_t(k)]];
  if (row == 0) return key.total;
  if (row == 1) return key.text;
  const char m = mark(row, column);
  return m ? std::string(1, m) : std::string();
}

int32_t TPlanMatrix::columnOfKey(int64_t key) const {
  for (size_t k = 0; k < keyColumns_.size(); ++k)
    if (keys_[keyColumns_[k]].id == key) return firstKeyColumn() + int32_t(k);
  return -1;
}

int32_t TPlanMatrix::rowOfDoor(int64_t door) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].fromDoor && rows_[r].doorId == door) return int32_t(r) + 3;
  return -1;
}

int32_t TPlanMatrix::rowOfCylinder(int64_t cylinder) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].cylinderId == cylinder && cylinder != 0) return int32_t(r) + 3;
  return -1;
}

bool TPlanMatrix::findCoLocking(int32_t &row, int32_t &column) const {
  // A row's entries stand in column order; general master keys hold "X".
  for (size_t r = 0; r < rows_.size(); ++r)
    for (uint32_t i = markStart_[r]; i < markStart_[r + 1]; ++i)
      if (markOf_[i] == 'I' && columnOfKey_[markKey_[i]] >= 0) {
        row = int32_t(r) + 3;
        column = firstKeyColumn() + columnOfKey_[markKey_[i]];
        return true;
      }
  return false;
}

int32_t TPlanMatrix::findCentralCylinder() const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].cylinderId && rowMarks_[r] == 'Z') return int32_t(r) + 3;
  return -1;
}

bool writePlanSpreadsheet(const TPlanMatrix &matrix, const std::string &fileName) {
  TSpreadsheetWorkbook book;
  TSpreadsheetSheet *sheet = book.addSheet(translateText("Table1", lngEnglish).text);
  const int32_t rows = matrix.gridRowCount(), columns = matrix.gridColumnCount();
  std::vector<std::pair<int32_t, char>> marks;
  for (int32_t r = 0; r < rows; ++r) {
    // The marks of a data row come from the row's entries, not from a look
    // at every key column.
    const int32_t textColumns = r >= 3 ? matrix.firstKeyColumn() : columns;
    for (int32_t c = 0; c < textColumns; ++c) {
      const std::string text = matrix.cellText(r, c);
      if (!text.empty()) sheet->setCell(uint32_t(r), uint32_t(c), text);
    }
    if (r < 3) continue;
    matrix.marksOfRow(r, marks);
    for (const auto &[c, m] : marks) sheet->setCell(uint32_t(r), uint32_t(c), std::string(1, m));
  }
  return book.writeFile(fileName, sfByExtension);
}
