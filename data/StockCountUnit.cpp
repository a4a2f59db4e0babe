/*
 * Computes and moves the stock counts of keys and cylinders, keeps their cabinet and engraving
 * values, hands out form numbers and lists pinning codes. A cylinder's stock is worked out from
 * its total, its door links and its copies out, while other classes store it in "cnt"; stockCount
 * and setStockCountText hide that difference. moveQuantityFromParent and nextFormSeqNo hold the
 * data-folder lock from reading a number to writing the new one, so two workstations do not build
 * on the same old value. startUpStockCountUnit has to run before the hook functions reach the
 * routines here.
 */
#include "data/StockCountUnit.h"

#include <vector>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"

namespace {

// Class numbers as the store keeps them; RecordLookupUnit uses the same numbers as literals, so a
// change here alone would split the two.
constexpr uint8_t kBuilding = 2;
constexpr uint8_t kDoor = 3;
constexpr uint8_t kKey = 4;
constexpr uint8_t kCylinder = 6;
constexpr uint8_t kCabinet = 8;
constexpr char kEngravingSeparator = '\x0B';

// A trimmed decimal integer, or false (no number, or outside 32 bits).
bool readInt(const std::string &text, int32_t &value) { return parseWholeNumber(trimStr(text), value, true); }

int32_t intOr0(const std::string &text) {
  int32_t v = 0;
  return readInt(text, v) ? v : 0;
}

uint8_t classOf(int64_t id) { return DB ? DB->getRecordClass(id) : 0; }

// Adds delta to the integer link value of the key for a cabinet; absent or
// unreadable values stay as they are.
void addToCabinetValue(int64_t key, int64_t cabinet, const std::string &name, int32_t delta) {
  if (!DB || classOf(cabinet) != kCabinet) return;
  std::string text;
  DB->getLinkValue(text, key, cabinet, name);
  int32_t n = 0;
  if (!readInt(text, n)) return;
  DB->setLinkValue(key, cabinet, name, std::to_string(static_cast<int64_t>(n) + delta));
}

struct TEngraving {
  std::string engraving;
  std::string data;
};

std::vector<TEngraving> parseEngravings(const std::string &embs) {
  std::vector<TEngraving> entries;
  size_t start = 0;
  // Traced with A1, character 11, X, tab, B2, tab: the first entry splits into A1 and X, the
  // second has no separator and becomes B2 with empty data. The final tab moves start to the end
  // and adds nothing. Empty entries between tabs are skipped.
  while (start < embs.size()) {
    size_t end = embs.find('\t', start);
    if (end == std::string::npos) end = embs.size();
    const std::string entry = embs.substr(start, end - start);
    if (!entry.empty()) {
      const size_t sep = entry.find(kEngravingSeparator);
      if (sep == std::string::npos) entries.push_back({entry, ""});
      else entries.push_back({entry.substr(0, sep), entry.substr(sep + 1)});
    }
    start = end + 1;
  }
  return entries;
}

}  // namespace

// ---- Counts ----

void totalText(std::string &out, int64_t id) {
  out = fieldOfRecord(id, "total");
  if (out.empty()) out = fieldOfRecord(id, "ccnt");
}

void totalTextForClass(std::string &out, int64_t id) {
  if (classOf(id) == kCylinder) totalText(out, id);
  else out = fieldOfRecord(id, "total");
}

int32_t totalCount(int64_t id) {
  std::string text;
  totalText(text, id);
  // A record with neither field filled counts as one piece, whereas a text that is no number
  // counts as 0.
  if (text.empty()) return 1;
  return intOr0(text);
}

int32_t cylinderStockCount(int64_t cylinder, bool clampAtZero) {
  if (!DB) return 0;
  // Total 10, fitted in 3 doors and with 2 copies out, leaves 5. Total 2 with 3 doors gives -1,
  // which clampAtZero turns into 0.
  int64_t n = static_cast<int64_t>(totalCount(cylinder)) - DB->countLinks(cylinder, kDoor) - countCopiesOut(cylinder);
  if (clampAtZero && n < 0) n = 0;
  if (n < INT32_MIN) n = INT32_MIN;
  return static_cast<int32_t>(n);
}

void stockCountText(std::string &out, int64_t id, uint8_t recordClass) {
  if (recordClass == 0) recordClass = classOf(id);
  if (recordClass == kCylinder) out = std::to_string(cylinderStockCount(id, false));
  else out = fieldOfRecord(id, "cnt");
}

int32_t stockCount(int64_t id, uint8_t recordClass) {
  if (recordClass == 0) recordClass = classOf(id);
  if (recordClass == kCylinder) return cylinderStockCount(id, false);
  return intOr0(fieldOfRecord(id, "cnt"));
}

void setStockCountText(int64_t id, const std::string &text, uint8_t recordClass) {
  if (!DB) return;
  if (recordClass == 0) recordClass = classOf(id);
  // A cylinder's stock is derived, so there is no field to write; it changes through the total,
  // the door links or the copies.
  if (recordClass == kCylinder) return;
  DB->setValue(id, "cnt", text);
}

bool isBelowMinimumStock(int64_t id, bool plusOne) {
  int32_t minimum = 0;
  if (!readInt(fieldOfRecord(id, "min"), minimum)) return false;
  // With plusOne a stock that equals the minimum is reported too: minimum 5 and stock 5 compare 5
  // < 6. The 64-bit sum keeps a minimum at the 32-bit limit from overflowing.
  const int64_t limit = static_cast<int64_t>(minimum) + (plusOne ? 1 : 0);
  return stockCount(id, 0) < limit;
}

// ---- Copies ----

bool moveQuantityFromParent(int64_t copy, int32_t quantity) {
  // A negative quantity moves pieces back from the copy to its parent, as
  // returnCopyQuantityToParent does. Zero succeeds without a lock.
  if (quantity == 0) return true;
  if (!DB) return false;
  int64_t parent = DB->getParentId(copy);
  if (parent <= 0) return false;
  int32_t token = 0;
  // Take in what other workstations saved before reading the counts.
  if (!lockForChangeIfReadable(*DB, token, showFileAccessBlocked)) return false;
  // Read again because taking the lock may have brought in another workstation's change to the
  // copy; the first reading only avoids locking for a record without a parent.
  parent = DB->getParentId(copy);
  if (parent <= 0) {
    DB->unlockDatabaseFile(token);
    return false;
  }
  DB->beginUpdate();
  std::string refusal;
  TQStringList items;
  items.Add(std::to_string(parent));
  items.Add(std::to_string(copy));
  if (DB->itemsLock) DB->itemsLock->setDBAccess(refusal, dbaLock, &items);
  const bool granted = DB->itemsLock && refusal.empty() && items.Count() > 0;
  if (granted) {
    // All new values are worked out before the first write, since a cylinder's stock depends on
    // the total written below. Parent stock 10, copy stock 2 and copy total 3 with quantity 4
    // become 6, 6 and 7; the parent's total stays. For a cylinder both setStockCountText calls do
    // nothing and the copy's total carries the move.
    const int32_t copyStock = stockCount(copy, 0) + quantity;
    std::string copyTotalText;
    totalTextForClass(copyTotalText, copy);
    const int32_t copyTotal = intOr0(copyTotalText) + quantity;
    const int32_t parentStock = stockCount(parent, 0) - quantity;
    setStockCountText(parent, std::to_string(parentStock), 0);
    setStockCountText(copy, std::to_string(copyStock), 0);
    DB->setValue(copy, "total", std::to_string(copyTotal));
    DB->flushCache();
  } else if (!refusal.empty()) {
    showEditRefusedMsg(refusal, false);
  }
  DB->endUpdate();  // saves
  if (granted) {
    std::string ignored;
    TQStringList back;
    back.Add(std::to_string(parent));
    back.Add(std::to_string(copy));
    DB->itemsLock->setDBAccess(ignored, dbaUnlock, &back);
  }
  // A refused edit also gives true, so the result tells about parent, lock and saving, not whether
  // the quantity moved.
  const bool saved = !granted || changesStoredOrDeferred(DB);
  DB->unlockDatabaseFile(token);
  return saved;
}

int32_t returnCopyQuantityToParent(int64_t copy, int32_t count) {
  if (!DB) return 0;
  const int64_t parent = DB->getParentId(copy);
  if (parent <= 0) return 0;
  const int32_t inStock = stockCount(copy, 0);
  // No more than the copy has in stock can go back: asked for 5 with 3 in stock, 3 are passed on,
  // negated.
  if (count > inStock) count = inStock;
  moveQuantityFromParent(copy, -count);
  return intOr0(fieldOfRecord(parent, "total"));
}

// ---- Cabinets ----

void addToCabinetCurrentCount(int64_t key, int64_t cabinet, int32_t delta) {
  addToCabinetValue(key, cabinet, "ct", delta);
}

void addToCabinetTotal(int64_t key, int64_t cabinet, int32_t delta) { addToCabinetValue(key, cabinet, "tl", delta); }

int32_t sumKeyCabinetCounts(int64_t key, const std::string &expectedCurrent, const std::string &expectedTotal,
                            int32_t &sumCurrent, int32_t &sumTotal) {
  sumCurrent = 0;
  sumTotal = 0;
  if (!DB || (expectedCurrent.empty() && expectedTotal.empty())) return 0;
  TItemList cabinets;
  DB->getLinkedIds(key, kCabinet, &cabinets);
  if (cabinets.count() == 0) return 0;
  bool allCurrent = true;
  bool allTotal = true;
  for (int32_t i = 0; i < cabinets.count(); ++i) {
    const int64_t cabinet = cabinets.get(i);
    std::string text;
    DB->getLinkValue(text, key, cabinet, "ct");
    // One cabinet without a value makes the sum incomplete, and the comparison below is then left
    // out instead of reporting a false difference.
    if (text.empty()) allCurrent = false;
    sumCurrent += intOr0(text);
    DB->getLinkValue(text, key, cabinet, "tl");
    if (text.empty()) allTotal = false;
    sumTotal += intOr0(text);
  }
  int32_t result = 0;
  // The value 1 marks a differing current count and 2 a differing total, so 3 means both. Cabinets
  // with 3 and 4 sum to 7, which differs from an expected 8.
  if (allCurrent && !expectedCurrent.empty() && intOr0(expectedCurrent) != sumCurrent) result |= 1;
  if (allTotal && !expectedTotal.empty() && intOr0(expectedTotal) != sumTotal) result |= 2;
  return result;
}

void hookNumbersInCabinet(std::string &out, int64_t key, int64_t cabinet) {
  out.clear();
  if (!DB) return;
  DB->getLinkValue(out, key, cabinet, "po");
  if (!out.empty()) return;
  // The key's own "cabpos" names no cabinet, so it is used only when this is the key's one
  // cabinet; with two, it would not tell which of them is meant.
  if (DB->countLinks(key, kCabinet) == 1 && DB->getFirstLinkedId(key, kCabinet) == cabinet)
    out = fieldOfRecord(key, "cabpos");
}

int64_t findKeyOnHook(int64_t cabinet, const std::string &hookText, int64_t exceptKey) {
  if (!DB) return 0;
  TItemList keys;
  DB->getLinkedIds(cabinet, kKey, &keys);
  for (int32_t i = 0; i < keys.count(); ++i) {
    const int64_t key = keys.get(i);
    if (key == exceptKey) continue;
    std::string hooks;
    hookNumbersInCabinet(hooks, key, cabinet);
    if (hooks == hookText) return key;
  }
  return 0;
}

// ---- Engravings ----

void listKeyEngravings(int64_t key, TStrings *strings) {
  if (!strings) return;
  strings->BeginUpdate();
  strings->Clear();
  for (const TEngraving &e : parseEngravings(fieldOfRecord(key, "embs")))
    if (!e.engraving.empty()) strings->Add(e.engraving);
  strings->EndUpdate();
}

void updateKeyEngraving(int64_t key, const std::string &engravingText, const std::string &dataText, bool remove) {
  if (!DB || key == 0 || engravingText.empty()) return;
  // Tabs end an entry and character 11 its engraving: texts typed or
  // imported must not split one entry into several.
  std::string engraving = engravingText, data = dataText;
  for (std::string *t : {&engraving, &data})
    for (char &c : *t)
      if (c == '\t' || c == kEngravingSeparator) c = ' ';
  const std::string old = fieldOfRecord(key, "embs");
  const std::string wanted = upperStr(engraving);
  std::string text;
  bool matched = false;
  for (TEngraving e : parseEngravings(old)) {
    if (upperStr(e.engraving) == wanted) {
      matched = true;
      if (remove) continue;
      e.engraving = engraving;
      // An empty data text keeps the stored data while the engraving takes the new spelling: A1
      // with data X, updated as "a1" without data, becomes a1 with X.
      if (!data.empty()) e.data = data;
    }
    text += e.engraving + kEngravingSeparator + e.data + '\t';
  }
  if (!matched && !remove) text += engraving + kEngravingSeparator + data + '\t';
  if (text != old) DB->setValue(key, "embs", text);
}

// ---- Transfer kinds, form numbers, protocol fields ----

void transferKindVerb(std::string &out, int32_t kind) {
  out.clear();
  if (kind < 1 || kind > 6) return;
  const std::string items = UnitVT100::phraseText(83);
  int32_t index = 1;
  size_t start = 0;
  // The kind picks a semicolon piece of the phrase, counted from 1: kind 3 skips two semicolons.
  // With too few pieces out stays empty.
  while (index < kind) {
    const size_t p = items.find(';', start);
    if (p == std::string::npos) return;
    start = p + 1;
    ++index;
  }
  const size_t end = items.find(';', start);
  out = items.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int32_t transferKindOfOwnerState(int32_t ownerType) {
  switch (ownerType) {
    case owAPerson:
    case owBunch:
      return 2;
    case owLost:
      return 5;
    case owDamaged:
      return 4;
    default:
      return 0;
  }
}

int32_t nextFormSeqNo(bool commit) {
  if (!DB) return 0;
  int32_t token = 0;
  // The number is read after taking in every other workstation's save, and
  // written before the lock is given back: no number is handed out twice.
  if (!lockForChangeIfReadable(*DB, token, nullptr)) return 0;
  const int64_t settings = DB->getSettingsRecordId(commit);
  if (settings <= 0) {
    DB->unlockDatabaseFile(token);
    return 0;
  }
  int32_t last = 0;
  int32_t n = 1;
  // 41 gives 42. A missing or unreadable number starts at 1, and so does the 32-bit limit, where
  // adding one would overflow.
  if (readInt(fieldOfRecord(settings, "FormSeqNo"), last) && last < INT32_MAX) n = last + 1;
  if (!commit) {
    DB->unlockDatabaseFile(token);
    return n;
  }
  if (!DB->lockRecordForEdit(settings, false, token, false)) return 0;  // released the file lock
  DB->setValue(settings, "FormSeqNo", std::to_string(n));
  DB->saveAndUnlockRecord(settings);
  // Inside a caller's change block the number is saved when the block ends
  // (the caller holds the data-folder lock until then): it is handed out.
  const bool saved = changesStoredOrDeferred(DB);
  DB->unlockDatabaseFile(token);
  return saved ? n : 0;
}

void formatFormSeqNo(std::string &out, int32_t n) {
  out.clear();
  if (n < 1) return;
  out = std::to_string(n);
  // Pads to four digits: 7 becomes 0007, while 12345 stays whole.
  if (out.size() < 4) out.insert(0, 4 - out.size(), '0');
}

void getHandoverProtocolFields(std::string &out) {
  out.clear();
  if (DB && DB->isOpen) {
    const int64_t settings = DB->getSettingsRecordId(false);
    if (settings > 0) DB->getValue(out, settings, "PrtFieldsLendCtrl");
    if (!out.empty()) return;
  }
  // Without a stored choice fields 1 to 6 are listed, each with bit 30 set: field 1 enters the
  // encoding as 1073741825.
  for (int32_t field = 1; field <= 6; ++field) {
    if (field > 1) out += ';';
    out += intToBase32Str(field | (1 << 30), false);
  }
}

void ensureMainBuildingAndCabinet(bool save) {
  if (!DB) return;
  int32_t token = 0;
  const bool locked = DB->lockDatabaseFile(nullptr, token);
  // The reload comes before the two checks, so a building or cabinet another workstation has just
  // saved is seen and not created again.
  if (locked) DB->reloadDB();
  bool created = false;
  if (DB->firstActiveIdOfClass(kBuilding) == 0) {
    DB->newNamedRecord(kBuilding, UnitVT100::phraseText(116), "");
    created = true;
  }
  if (DB->firstActiveIdOfClass(kCabinet) == 0) {
    DB->newNamedRecord(kCabinet, UnitVT100::phraseText(117), "");
    created = true;
  }
  if (created && save) DB->flushCacheAndSaveDB();
  if (locked) DB->unlockDatabaseFile(token);
}

// ---- Pinning codes ----

bool fillPinningTable(const std::string &pinningText, bool skipTwoFields, TStrings *strings) {
  if (!strings) return true;
  strings->Clear();
  std::string text = pinningText;
  if (skipTwoFields) {
    const size_t first = text.find('\t');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\t', first + 1);
    // Fewer than two tabs leave no pinning part: the list stays empty and that counts as complete.
    if (second == std::string::npos) return true;
    text.erase(0, second + 1);
  }
  TStringList layers;
  int32_t maxPos = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      layers.Add(text.substr(start, end - start));
      // The longest layer sets the number of chambers: "123;45" gives two layers and 3 chambers.
      maxPos = std::max<int32_t>(maxPos, static_cast<int32_t>(end - start));
    }
    start = end + 1;
  }
  const bool complete = listPinningCodes(&layers, "", 1, maxPos, strings);
  if (!complete)
    TStatusMsgList::addStatus(globalStatusList, 2, rDataIncomplete, "fillPinningTable()",
                              "Code list cut at " + std::to_string(strings->Count()) + " codes", "");
  return complete;
}

bool listPinningCodes(const TStrings *layers, const std::string &prefix, int32_t position, int32_t maxPos,
                      TStrings *strings) {
  if (!layers || !strings) return true;
  if (position < 1) position = 1;
  // Room for one more code of the given length: below both caps, or the
  // list is still empty.
  int64_t charsListed = 0;
  for (int32_t i = 0; i < strings->Count(); ++i) charsListed += static_cast<int64_t>(strings->Get(i).size());
  auto hasRoom = [&](size_t length) {
    if (strings->Count() == 0) return true;
    return strings->Count() < maxPinningCodes &&
           charsListed + static_cast<int64_t>(length) <= maxPinningCodeChars;
  };
  if (position > maxPos) {
    if (prefix.empty()) return true;
    if (!hasRoom(prefix.size())) return false;
    strings->Add(prefix);
    return true;
  }
  // The digits each chamber accepts, in layer order: the last digit of the
  // running sum over layers 1..k up to the first layer without a digit there.
  // Listed as an odometer (chamber 1 slowest), which is the order of the
  // layer-by-layer recursion without its stack depth.
  const int32_t chambers = maxPos - position + 1;
  // The layers are read once: a copy per chamber would make a long layer
  // line cost its length squared.
  std::vector<std::string> layerLines;
  layerLines.reserve(static_cast<size_t>(std::max(layers->Count(), 0)));
  for (int32_t l = 0; l < layers->Count(); ++l) layerLines.push_back(layers->Get(l));
  std::vector<std::string> accepted(static_cast<size_t>(chambers));
  for (int32_t c = 0; c < chambers; ++c) {
    const size_t at = static_cast<size_t>(position + c - 1);
    // Traced for layers 123 and 45: chamber 1 sums 1 and 5 and accepts "15", chamber 2 gets 2 and
    // 7, chamber 3 has a digit in the first layer only and accepts "3". A sum of 12 would give
    // digit 2.
    int32_t sum = 0;
    for (const std::string &layer : layerLines) {
      if (at >= layer.size() || layer[at] < '0' || layer[at] > '9') break;
      sum += layer[at] - '0';
      accepted[static_cast<size_t>(c)] += static_cast<char>('0' + sum % 10);
    }
    if (accepted[static_cast<size_t>(c)].empty()) return true;  // no code passes this chamber
  }
  std::vector<size_t> index(static_cast<size_t>(chambers), 0);
  std::string code = prefix;
  code.resize(prefix.size() + static_cast<size_t>(chambers));
  while (true) {
    for (int32_t c = 0; c < chambers; ++c)
      code[prefix.size() + static_cast<size_t>(c)] = accepted[static_cast<size_t>(c)][index[static_cast<size_t>(c)]];
    // The codes listed so far stay in the list; false tells the caller that it is cut.
    if (!hasRoom(code.size())) return false;
    strings->Add(code);
    charsListed += static_cast<int64_t>(code.size());
    int32_t c = chambers - 1;
    // Advances the last chamber and carries to the left when one wraps. With the accepted digits
    // 15, 27 and 3 this lists 123, 173, 523 and 573. c falls below 0 when chamber 1 wraps, which
    // means all codes are done.
    while (c >= 0) {
      size_t &i = index[static_cast<size_t>(c)];
      if (++i < accepted[static_cast<size_t>(c)].size()) break;
      i = 0;
      --c;
    }
    if (c < 0) return true;
  }
}

// ---- Start-up ----

void startUpStockCountUnit() {
  // Until this has run, the two hooks do not lead here, and code calling through them gets no hook
  // numbers or verbs from this unit.
  hookNumbersFunction = hookNumbersInCabinet;
  transferVerbFunction = transferKindVerb;
}
