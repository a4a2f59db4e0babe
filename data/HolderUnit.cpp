/*
 * Keeps track of who has which copies of an item, stored as one text in the item's "own" value.
 * parseText splits that text into TOwnerInfo entries held by a TOwnersInfoList, and toText joins
 * them again. Changes run between beginItemChange and endItemChange: lock, reload, parse the
 * current text, alter it, write it back, save, unlock. Bookings also keep the link between the
 * item and a person or bunch in step with the entries, and the repair routines at the end restore
 * links that differ. Queries parse a list of their own and take no lock.
 */
#include "data/HolderUnit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"

// Indexed by the OwnerType value, so the order must follow the enum. ownerRefToText reads it for
// values 0 to 7 only.
std::array<std::string, 8> ownerTypeTexts = {"unbekannt",        "Hersteller", "Schlüsselschrank", "Schlüsselschrank",
                                             "Besitzer",         "Verlust",    "Defekt",           "Schlüsselbund"};
// Both hooks stay null until other code installs them. fillReceiptValues tests each before the
// call and leaves the hook or verb text empty without them.
THookNumbersFunction hookNumbersFunction = nullptr;
TTransferVerbFunction transferVerbFunction = nullptr;

namespace {

// The fragment of a known damaged entry that older versions wrote; an error
// text holding it is not reported again.
const char *const kKnownBadFragment = "439-1||13:28:09|2";

// Made on first use and kept until the program ends. The numbers 1 and 2 are what holderPhrase is
// called with: 1 for a refused return, 2 for a refused save.
TMLStringList *holderPhrases() {
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("HolderUnit", 0);
    phrases->addPhrase(
        "Diese Ausgabe ist nicht mehr vorhanden oder hat weniger Stück (inzwischen an einem anderen "
        "Arbeitsplatz geändert).#13#Es wurde nichts geändert.",
        1);
    phrases->addPhrase(
        "Die Besitzer-Einträge wurden inzwischen an einem anderen Arbeitsplatz geändert.#13#Es wurde nichts "
        "gespeichert. Bitte erneut versuchen.",
        2);
  }
  return phrases;
}

std::string holderPhrase(int32_t n) { return holderPhrases()->getLngStr(n).text; }

// Reads the global at each call instead of keeping a copy. It can be null, which is why the
// callers test the result.
TMiniDB *store() { return DB; }

// A decimal id, 0 when not a valid number or below 1.
int64_t idOrZero(const std::string &text) {
  if (text.empty()) return 0;
  bool failed = false;
  int64_t v = strToInt64Strict(text.data(), static_cast<int32_t>(text.size()), failed);
  if (failed || v < 1) return 0;
  // Strict reading stops at the first non-digit: the whole text must be digits.
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  return v;
}

// A quantity; an invalid text counts as 0.
int64_t quantityOf(const std::string &text) {
  // The conversion answers -1 both for a bad text and for a real "-1", so the text itself decides:
  // "abc" gives 0, "-1" gives -1.
  int64_t v = strToInt64OrMinus1(text);
  if (v == -1 && trimStr(text) != "-1") return 0;
  return v;
}

// Same test as quantityOf, but tells an invalid text apart from a stored 0. On false, value holds
// -1 and must not be used.
bool validQuantity(const std::string &text, int64_t &value) {
  value = strToInt64OrMinus1(text);
  return !(value == -1 && trimStr(text) != "-1");
}

// Inverse of the first step in parseLine: type 4 gives 'E', and 'E' minus 'A' gives 4 again. The
// letter is stored in the data, so renumbering the enum would change the meaning of existing
// entries.
char stateLetter(OwnerType type) { return static_cast<char>('A' + static_cast<int32_t>(type)); }

// ";" separates entries and "|" separates fields in the stored text, and there is no escaping. A
// typed "a;b|c" therefore becomes "a,b/c"; left as it is, it would split the entry when read back.
void cleanSeparators(std::string &text) {
  for (char &c : text) {
    if (c == ';') c = ',';
    else if (c == '|') c = '/';
  }
}

// "yyyy-mm-dd" into a packed date; 0 when it is not one.
TPackedDate isoToPacked(const std::string &text) {
  // Only the first ten characters count, so "2024-05-12 13:28" reads as 2024-05-12. The length
  // test comes first because the fixed positions below are read without further checks.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return 0;
  int y = 0, m = 0, d = 0;
  for (int i : {0, 1, 2, 3}) {
    if (text[i] < '0' || text[i] > '9') return 0;
    y = y * 10 + (text[i] - '0');
  }
  for (int i : {5, 6}) {
    if (text[i] < '0' || text[i] > '9') return 0;
    m = m * 10 + (text[i] - '0');
  }
  for (int i : {8, 9}) {
    if (text[i] < '0' || text[i] > '9') return 0;
    d = d * 10 + (text[i] - '0');
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return packDate(y, m, d);
}

std::string newGuidText() { return guidToString(newGuid()); }

// Replaces an existing line of that name, so filling the same list a second time updates the
// values instead of adding them twice.
void setNameValue(TStrings *strings, const std::string &name, const std::string &value) {
  int32_t index = strings->IndexOfName(name);
  if (index >= 0) strings->Put(index, name + "=" + value);
  else strings->Add(name + "=" + value);
}

// Takes the database-file lock, reloads and locks the item's record. False
// (with the store's or our message) when either lock is refused; the token
// is then given back already.
bool beginItemChange(TMiniDB *db, int64_t item, int32_t &token) {
  // A database that cannot be read now is not changed: the booking would
  // be computed on what this workstation read before.
  if (!lockForChangeIfReadable(*db, token, showFileAccessBlocked)) return false;
  // The record lock comes after the file lock and the reload. After true, every way out of the
  // caller has to pass through endItemChange, or both locks stay taken.
  if (!db->lockRecordForEdit(item, true, token, false)) return false;
  return true;
}

// Saving comes before the file lock is given back, so no other workstation can write between this
// change and its save.
void endItemChange(TMiniDB *db, int64_t item, int32_t token) {
  // A change that did not reach the file keeps the record locked until a
  // later save writes it; the store gives the lock back then.
  saveAndUnlockOnceSaved(*db, item);
  db->unlockDatabaseFile(token);
}

// The errors are shown to the user and, when a data folder is set, also written to a file there.
// Without a folder the file name in the title stays empty.
void reportParseErrors(const std::string &errors) {
  if (errors.empty() || errors.find(kKnownBadFragment) != std::string::npos) return;
  std::string folder = getPgmSet().dataFolder;
  std::string fileName;
  if (!folder.empty()) {
    withTrailingBackslash(folder, toSystemPath(folder));
    fileName = folder + "Error OwnerList.txt";
    saveStringToFile(fileName, errors);
  }
  uiHooks().showText("Error in data line.\r" + fileName, errors);
}

// A time already stored is kept, so a later booking on the same entry does not overwrite the time
// of the first handover.
void setHandoverTimeIfEmpty(TOwnerInfo *entry, const std::string &time) {
  if (!entry->time.empty()) return;
  // A date and time written with a no-break space between them: the time alone.
  size_t nbsp = time.find("\xC2\xA0");
  // The no-break space takes two bytes in UTF-8, hence the step of 2.
  if (nbsp != std::string::npos) {
    entry->time = time.substr(nbsp + 2);
    return;
  }
  // Same separator as a single byte, as the Windows and Latin-1 code pages write it. A text with
  // neither form is taken whole.
  nbsp = time.find('\xA0');
  entry->time = nbsp == std::string::npos ? time : time.substr(nbsp + 1);
}

// findEntry, optionally over the entries without GUID only.
TOwnerInfo *findEntryAmong(const TOwnersInfoList &list, const std::string &key, const std::string &date,
                           const std::string &documentNumber, bool onlyWithoutGuid) {
  // Three candidates are kept in one pass, and the later entry wins within each. A matching
  // document number beats a matching date, and that beats the last entry with the key, so an entry
  // with the key is found even if number and date both differ.
  TOwnerInfo *byNumber = nullptr, *byDate = nullptr, *last = nullptr;
  for (int32_t i = 0; i < list.count(); ++i) {
    TOwnerInfo *e = list.entry(i);
    if (e->key != key || (onlyWithoutGuid && !e->guid.empty())) continue;
    last = e;
    if (!documentNumber.empty() && e->documentNumber == documentNumber) byNumber = e;
    if (!date.empty() && e->date == date) byDate = e;
  }
  return byNumber ? byNumber : byDate ? byDate : last;
}

// A holder whose record has no known class still needs one for link and unlink. The owner type
// supplies it: 14 for a bunch, otherwise 5, the class of persons.
uint8_t holderClassOf(TMiniDB *db, const TOwnerInfo *entry) {
  uint8_t c = db->getRecordClass(entry->holderId);
  if (c != 0) return c;
  return entry->ownerType == owBunch ? 14 : 5;
}

}  // namespace

// ---- TOwnerInfo ------------------------------------------------------------

TOwnerInfo::~TOwnerInfo() {
  // Takes itself out of its list, so deleting an entry is enough to remove it.
  // changeHolderQuantity relies on this when a holding is used up.
  if (ownerList) ownerList->extract(this);
}

// Reads one entry, such as "E123=2|2024-05-12": state 4, holder 123, quantity "2", date
// 2024-05-12. rOk means the entry was filled, rDataError that the text is malformed, rNoErr that
// it was left out by a filter. In the last two cases entry is untouched, so parseText can use the
// same object for the next piece.
TStandardResult TOwnerInfo::parseLine(TOwnerInfo *entry, const std::string &text, int64_t itemId,
                                      int64_t filterHolderId, bool all) {
  if (!entry) return rObjectNIL;
  size_t eq = text.find('=');
  // The key needs a letter and at least one more character before "=".
  if (eq == std::string::npos || eq + 1 < 3) return rDataError;
  int32_t state = static_cast<unsigned char>(text[0]) - 'A';
  if (!all && (state == owLost || state == owDamaged)) return rNoErr;
  int64_t holder = idOrZero(text.substr(1, eq - 1));
  if (filterHolderId != 0 && holder != filterHolderId) return rNoErr;

  // Resetting the entry would also wipe its link to the list, and the destructor could then no
  // longer take it out. The link is saved and put back.
  TOwnersInfoList *list = entry->ownerList;
  *entry = TOwnerInfo();
  entry->ownerList = list;
  entry->key = text.substr(0, eq);
  entry->line = text;
  entry->itemId = itemId;
  entry->ownerType = static_cast<OwnerType>(state);
  entry->holderId = holder;

  // The array order is the field order of the stored line and must match toLine. The empty slot at
  // index 8 is the cabinet id, which is converted to a number instead of being copied as text.
  std::string *fields[] = {&entry->quantity, &entry->date,     &entry->deadline,   &entry->remark,
                           &entry->documentNumber, &entry->copyId, &entry->protocolId, &entry->time,
                           nullptr,          &entry->guid,     &entry->pdfDate,    &entry->pdfGuid};
  size_t pos = eq + 1;
  // Shorter lines are valid: missing fields keep their empty defaults. Anything after the twelfth
  // field is ignored.
  for (int i = 0; i < 12 && pos <= text.size(); ++i) {
    size_t bar = text.find('|', pos);
    std::string value = text.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
    if (fields[i]) *fields[i] = value;
    else entry->cabinetId = idOrZero(value);
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  // Cuts off a date standing before the time by going back two characters from the first colon:
  // "12.05.2024 13:28:09" becomes "13:28:09". A short "9:30" stays as it is, and a text without a
  // colon is dropped.
  size_t colon = entry->time.find(':');
  if (colon == std::string::npos) entry->time.clear();
  else if (colon + 1 >= 4) entry->time = entry->time.substr(colon - 2);
  entry->transferKind = 0;
  return rOk;
}

// Counterpart of parseLine. It can change the entry: makeGuid fills an empty GUID, an empty key is
// built from type and holder id, and storeLine records the new text for findByLine. Empty fields
// at the end are cut off, which parseLine reads back as empty.
void TOwnerInfo::toLine(TOwnerInfo *entry, std::string &text, bool makeGuid, bool storeLine) {
  text.clear();
  if (!entry) return;
  if (makeGuid && entry->guid.empty()) entry->guid = newGuidText();
  if (entry->key.empty()) entry->key = std::string(1, stateLetter(entry->ownerType)) + std::to_string(entry->holderId);
  text.reserve(200);
  text = entry->key + "=" + entry->quantity + "|" + entry->date + "|" + entry->deadline + "|" + entry->remark + "|" +
         entry->documentNumber + "|" + entry->copyId + "|" + entry->protocolId + "|" + entry->time + "|" +
         std::to_string(entry->cabinetId) + "|" + entry->guid + "|" + entry->pdfDate + "|" + entry->pdfGuid;
  while (!text.empty() && text.back() == '|') text.pop_back();
  if (storeLine) entry->line = text;
}

// The copy belongs to no list. With the pointer copied along, its destructor would try to extract
// it from the list of the original.
TOwnerInfo *TOwnerInfo::clone(const TOwnerInfo *entry) {
  if (!entry) return nullptr;
  TOwnerInfo *copy = new TOwnerInfo(*entry);
  copy->ownerList = nullptr;
  return copy;
}

// Fills the placeholders of a receipt from one holding. ids gets at most one id per record class;
// if two of the three records share a class, the later one in the order item, holder, cabinet
// wins.
void TOwnerInfo::fillReceiptValues(TOwnerInfo *entry, bool defaultDeadline, TStrings *strings, TIdsOfClasses &ids) {
  if (!entry || !strings) return;
  clearIdsOfClasses(ids);
  if (TMiniDB *db = store()) {
    for (int64_t id : {entry->itemId, entry->holderId, entry->cabinetId}) {
      if (id == 0) continue;
      uint8_t c = db->getRecordClass(id);
      if (c != 0) ids[c] = id;
    }
  }
  TPackedDate today = getTodayPacked();
  TPackedDate date = isoToPacked(entry->date);
  // An empty date becomes today; a date that is not in ISO form is shown as stored.
  std::string dateText = entry->date.empty() ? formatPackedDate(today) : (date ? formatPackedDate(date) : entry->date);
  std::string deadlineText;
  if (!entry->deadline.empty()) {
    TPackedDate d = isoToPacked(entry->deadline);
    deadlineText = d ? formatPackedDate(d) : entry->deadline;
  } else if (defaultDeadline) {
    // Default deadline is one year and one day ahead: on 2024-05-12 it is 2025-05-13.
    deadlineText = formatPackedDate(nextDayPacked(nextYearPacked(today)));
  }
  std::string user;
  currentUserDisplayName(user);
  std::string hooks;
  if (hookNumbersFunction) hookNumbersFunction(hooks, entry->itemId, entry->cabinetId);
  int32_t kind = entry->transferKind;
  // parseLine leaves transferKind at 0, so for an entry read from the store the kind comes from
  // its owner type. If it is still 0 after that, no verb is asked for.
  if (kind == 0) {
    switch (entry->ownerType) {
      case owAPerson:
      case owBunch: kind = 2; break;
      case owLost: kind = 5; break;
      case owDamaged: kind = 4; break;
      default: kind = 0;
    }
  }
  std::string verb;
  if (kind != 0 && transferVerbFunction) transferVerbFunction(verb, kind);

  setNameValue(strings, "item.copyid", entry->copyId);
  setNameValue(strings, "handover.date", dateText);
  setNameValue(strings, "handover.time", entry->time);
  setNameValue(strings, "handover.returndeadline", deadlineText);
  setNameValue(strings, "handover.user", user);
  setNameValue(strings, "handover.remark", entry->remark);
  setNameValue(strings, "handover.documentnumber", entry->documentNumber);
  setNameValue(strings, "handover.guid", entry->guid);
  setNameValue(strings, "handover.quantity", entry->quantity.empty() ? "1" : entry->quantity);
  setNameValue(strings, "handover.hook", hooks);
  setNameValue(strings, "item.hook", hooks);
  setNameValue(strings, "handover.actionverb", verb);
}

// ---- TOwnersInfoList -------------------------------------------------------

TOwnersInfoList::~TOwnersInfoList() { TOwnersInfoList::clear(); }

// The entries forget the list first, so that their destructors do not extract from it while it is
// being emptied. Slots can be null after getDueHoldings has moved entries out.
void TOwnersInfoList::clear() {
  for (TObject *o : items)
    if (auto *e = static_cast<TOwnerInfo *>(o)) e->ownerList = nullptr;
  TObjectList::clear();
}

// The list takes the entry over and is set as its owner only once the entry is really in it.
// Returns -1 for null.
int32_t TOwnersInfoList::addEntry(TOwnerInfo *entry) {
  if (!entry) return -1;
  int32_t index = add(entry);
  if (index >= 0) entry->ownerList = this;
  return index;
}

// Without a database the text stays empty and the result is an empty list with true. False means
// only that the list or the item is missing.
bool TOwnersInfoList::loadFromItem(TOwnersInfoList *list, int64_t item, int64_t filterHolderId, bool all) {
  if (!list || item == 0) return false;
  std::string text;
  if (TMiniDB *db = store()) db->getValue(text, item, "own");
  return parseText(list, text, item, filterHolderId, all);
}

// The form to use before a change: with no filter no entry is left out, so the list does not
// become rDataIncomplete.
bool TOwnersInfoList::loadAllFromItem(TOwnersInfoList *list, int64_t item) {
  return loadFromItem(list, item, 0, true);
}

bool TOwnersInfoList::parseText(TOwnersInfoList *list, const std::string &text, int64_t itemId,
                                int64_t filterHolderId, bool all) {
  if (!list) return false;
  list->clear();
  list->itemId = itemId;
  list->filterHolderId = filterHolderId;
  list->allEntries = all;
  list->status = rOk;
  // Kept as the state this list was built from. saveToItem compares it with the stored text to
  // notice a change made elsewhere.
  list->loadedText = text;
  if (text.empty()) return true;
  std::string errors;
  TOwnerInfo *spare = nullptr;
  bool skipped = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t semi = text.find(';', pos);
    std::string piece = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    pos = semi == std::string::npos ? text.size() + 1 : semi + 1;
    if (piece.empty()) continue;
    if (!spare) spare = new TOwnerInfo();
    // spare is handed to the list only on rOk. Otherwise the same object serves the next piece,
    // and whatever is left after the loop is deleted.
    TStandardResult r = TOwnerInfo::parseLine(spare, piece, itemId, filterHolderId, all);
    if (r == rOk) {
      list->addEntry(spare);
      spare = nullptr;
    } else if (r == rDataError) {
      list->status = rDataError;
      errors += piece + "\r";
    } else {
      skipped = true;
    }
  }
  delete spare;
  // A list that left out entries must never be saved, whatever else was
  // wrong with the field: the skipped entries would be lost.
  if (skipped) list->status = rDataIncomplete;
  reportParseErrors(errors);
  sortByDate(list);
  return true;
}

// Writing gives every entry a GUID and refreshes its line. The text can therefore differ from the
// stored one even if no entry was edited, for instance with entries that had no GUID yet.
void TOwnersInfoList::toText(TOwnersInfoList *list, std::string &text) {
  text.clear();
  if (!list) return;
  text.reserve(static_cast<size_t>(list->count()) * 200);
  std::string line;
  for (int32_t i = 0; i < list->count(); ++i) {
    TOwnerInfo::toLine(list->entry(i), line, true, true);
    if (line.empty()) continue;
    if (!text.empty()) text += ';';
    text += line;
  }
}

bool TOwnersInfoList::saveToItem(TOwnersInfoList *list) {
  if (!list || list->itemId == 0) return false;
  TMiniDB *db = store();
  if (!db) return false;
  // A filtered list lacks entries that are still in the store; writing it would delete them.
  if (list->status == rDataIncomplete) {
    uiHooks().showMessage(TMsgKind::Error, "", "Cannot save incomplete Owner List.");
    return false;
  }
  std::string text, current;
  toText(list, text);
  db->getValue(current, list->itemId, "own");
  // Nothing to write, so no lock is taken.
  if (text == current) return true;
  int32_t token = 0;
  if (!beginItemChange(db, list->itemId, token)) return false;
  // Read again because beginItemChange reloaded the database. The value fetched above may be older
  // than what another workstation has saved since.
  db->getValue(current, list->itemId, "own");
  if (current != list->loadedText && current != text) {
    // Someone else changed the holdings since this list was read: writing it
    // would undo their change.
    endItemChange(db, list->itemId, token);
    uiHooks().showMessage(TMsgKind::Warning, "", holderPhrase(2));
    return false;
  }
  db->setValue(list->itemId, "own", text);
  // The saved text becomes the new base, so the same list can be edited and saved again without
  // being taken for a conflict.
  list->loadedText = text;
  endItemChange(db, list->itemId, token);
  return true;
}

TOwnerInfo *TOwnersInfoList::findByGuid(const TOwnersInfoList *list, const std::string &guid) {
  // An empty GUID finds nothing; otherwise it would match the first entry that has none.
  if (!list || guid.empty()) return nullptr;
  for (int32_t i = 0; i < list->count(); ++i)
    if (list->entry(i)->guid == guid) return list->entry(i);
  return nullptr;
}

// Matches the exact text the entry was read from or last written as. Any change to the entry in
// the store since then makes the search fail.
TOwnerInfo *TOwnersInfoList::findByLine(const TOwnersInfoList *list, const std::string &text) {
  if (!list || text.empty()) return nullptr;
  for (int32_t i = 0; i < list->count(); ++i)
    if (list->entry(i)->line == text) return list->entry(i);
  return nullptr;
}

bool TOwnersInfoList::hasKey(const TOwnersInfoList *list, const std::string &key) {
  if (!list) return false;
  for (int32_t i = 0; i < list->count(); ++i)
    if (list->entry(i)->key == key) return true;
  return false;
}

TOwnerInfo *TOwnersInfoList::findEntry(const TOwnersInfoList *list, const std::string &key, const std::string &date,
                                       const std::string &documentNumber) {
  if (!list) return nullptr;
  return findEntryAmong(*list, key, date, documentNumber, false);
}

// Returns whether an entry was changed, which tells the caller if writing is needed.
bool TOwnersInfoList::assignMissingGuids(TOwnersInfoList *list) {
  if (!list) return false;
  bool any = false;
  for (int32_t i = 0; i < list->count(); ++i) {
    if (list->entry(i)->guid.empty()) {
      list->entry(i)->guid = newGuidText();
      any = true;
    }
  }
  return any;
}

bool TOwnersInfoList::hasEntryWithoutGuid(const TOwnersInfoList *list) {
  if (!list) return false;
  for (int32_t i = 0; i < list->count(); ++i)
    if (list->entry(i)->guid.empty()) return true;
  return false;
}

// ISO dates sort correctly as plain text, and entries without a date come first. The stable sort
// keeps the stored order among equal dates. The list must hold no null slots here.
void TOwnersInfoList::sortByDate(TOwnersInfoList *list) {
  if (!list) return;
  std::stable_sort(list->items.begin(), list->items.end(), [](TObject *a, TObject *b) {
    return static_cast<TOwnerInfo *>(a)->date < static_cast<TOwnerInfo *>(b)->date;
  });
}

void TOwnersInfoList::sortByDeadline(TOwnersInfoList *list) {
  if (!list) return;
  std::stable_sort(list->items.begin(), list->items.end(), [](TObject *a, TObject *b) {
    return static_cast<TOwnerInfo *>(a)->deadline < static_cast<TOwnerInfo *>(b)->deadline;
  });
}

// The caller owns the returned list. It is never null, only empty when nothing could be loaded.
TOwnersInfoList *getOwnersInfoList(int64_t item, int64_t filterHolderId, bool all) {
  auto *list = new TOwnersInfoList();
  TOwnersInfoList::loadFromItem(list, item, filterHolderId, all);
  return list;
}

// ---- Bookings --------------------------------------------------------------

void appendRemark(const std::string &remark, std::string &text) {
  if (remark.empty()) return;
  if (remark.rfind("\xC3\xBF", 0) == 0) {
    text = remark.substr(2);  // U+00FF in front: replace the remark
  } else if (text.empty()) {
    text = remark;
  } else if ((" " + text + " ").find(" " + remark + " ") == std::string::npos) {
    text = text + " / " + remark;
  }
  cleanSeparators(text);
}

// An empty text keeps the copy id. U+00FF in front clears it, and unlike in appendRemark whatever
// follows the mark is not used.
void setCopyIdText(const std::string &text, std::string &copyId) {
  if (text.empty()) return;
  if (text.rfind("\xC3\xBF", 0) == 0) copyId.clear();
  else copyId = text;
  cleanSeparators(copyId);
}

// Books delta copies to or from a holder: positive hands out, negative takes back, 0 changes only
// the other values of an existing entry. On success guid holds the GUID of the entry, or is empty
// when the holding was used up. It is cleared first, so it must not be the same string as
// guidToFind.
bool changeHolderQuantity(std::string &guid, int64_t item, bool findExisting, TOwnerRef holder, int32_t delta,
                          TPackedDate date, TPackedDate deadline, const std::string &remark,
                          const std::string &documentNumber, const std::string &copyId,
                          const std::string &protocolId, const std::string &time, int64_t cabinetId,
                          const std::string &guidToFind) {
  guid.clear();
  TMiniDB *db = store();
  if (item == 0 || !db) return false;
  int32_t token = 0;
  if (!beginItemChange(db, item, token)) return false;

  // The list as it stands now, after the reload under the lock.
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  std::string key = std::string(1, stateLetter(holder.ownerType)) + std::to_string(holder.id);
  TOwnerInfo *entry = nullptr;
  if (findExisting) {
    entry = TOwnersInfoList::findByGuid(&list, guidToFind);
    if (!entry) {
      // Fallback for entries written before holdings had a GUID. When a GUID
      // was asked for, its holding is gone: only entries without GUID remain
      // candidates.
      entry = findEntryAmong(list, key, packedDateToIsoStr(date), documentNumber, !guidToFind.empty());
    }
  }
  if (delta < 0) {
    // A return needs an existing entry with enough copies: with 2 held, a delta of -3 would leave
    // -1 and is refused. Nothing has been altered yet, so giving back the locks is all there is to
    // undo.
    int64_t have = entry ? quantityOf(entry->quantity) : 0;
    if (!entry || have + delta < 0) {
      endItemChange(db, item, token);
      uiHooks().showMessage(TMsgKind::Warning, "", holderPhrase(1));
      return false;
    }
  }
  // A new entry stays outside the list until it is complete. If it ends up with quantity 0, as
  // when delta is 0 and no entry was found, it is dropped and never stored.
  std::unique_ptr<TOwnerInfo> fresh;
  if (!entry) {
    fresh = std::make_unique<TOwnerInfo>();
    entry = fresh.get();
    entry->itemId = item;
    entry->ownerType = holder.ownerType;
    entry->holderId = holder.id;
    entry->key = key;
  }
  setHandoverTimeIfEmpty(entry, time);
  // A booking of no copies on an existing entry changes only its values
  // (deadline, remark, copy id ...): an entry whose stored quantity reads as
  // 0 or as no number keeps it, and is not taken for a holding given back.
  const bool valuesOnly = delta == 0 && !fresh;
  int64_t quantity = quantityOf(entry->quantity) + delta;
  if (!valuesOnly) entry->quantity = std::to_string(quantity);

  bool personOrBunch = holder.ownerType == owAPerson || holder.ownerType == owBunch;
  uint8_t itemClass = db->getRecordClass(item);
  db->beginUpdate();
  if (quantity == 0 && !valuesOnly) {
    uint8_t holderClass = holderClassOf(db, entry);
    // Copied because the entry is deleted before the key is needed.
    std::string entryKey = entry->key;
    if (fresh) fresh.reset();
    else delete entry;
    entry = nullptr;
    // The link goes only with the last entry of that holder. A person with two holdings of the
    // item who returns one stays linked.
    if (personOrBunch && !TOwnersInfoList::hasKey(&list, entryKey)) db->unlink(item, holder.id, itemClass, holderClass);
  } else {
    if (personOrBunch) db->link(item, holder.id, itemClass, holderClassOf(db, entry));
    // Date 0 leaves an existing date alone and becomes today on an entry without one. When both
    // dates are known the earlier one stays: 2024-05-12 is not replaced by a booking of
    // 2024-06-01.
    if (date == 0 && entry->date.empty()) date = getTodayPacked();
    if (date != 0) {
      std::string iso = packedDateToIsoStr(date);
      if (entry->date.empty() || iso < entry->date) entry->date = iso;
    }
    // A negative deadline removes the stored one, 0 keeps it, and a positive one replaces it.
    if (deadline < 0) entry->deadline.clear();
    else if (deadline > 0) entry->deadline = packedDateToIsoStr(deadline);
    appendRemark(remark, entry->remark);
    if (!documentNumber.empty()) {
      entry->documentNumber = documentNumber;
      cleanSeparators(entry->documentNumber);
    }
    setCopyIdText(copyId, entry->copyId);
    if (!protocolId.empty()) {
      entry->protocolId = protocolId;
      cleanSeparators(entry->protocolId);
    }
    if (cabinetId != 0) entry->cabinetId = cabinetId;
    // From here the list owns the entry. This has to come before toText, or the new holding would
    // be missing from the stored text.
    if (fresh) list.addEntry(fresh.release());
  }
  std::string text;
  TOwnersInfoList::toText(&list, text);
  db->setValue(item, "own", text);
  db->endUpdate();
  // Read only after toText, which is where a new entry gets its GUID.
  if (entry) guid = entry->guid;
  endItemChange(db, item, token);
  return true;
}

// Finds the holding by its line and returns its GUID, creating one if needed. All entries without
// a GUID get one in the same write. If the line is no longer there the result is false, though
// GUIDs given to other entries are still saved.
bool ensureHandoverGuid(int64_t item, const std::string &lineText, std::string &guid) {
  guid.clear();
  TMiniDB *db = store();
  if (item == 0 || !db) return false;
  int32_t token = 0;
  if (!beginItemChange(db, item, token)) return false;
  db->beginUpdate();
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  // Has to come before toText, which replaces the stored lines with new ones that contain the
  // GUID.
  TOwnerInfo *entry = TOwnersInfoList::findByLine(&list, lineText);
  if (TOwnersInfoList::assignMissingGuids(&list)) {
    std::string text;
    TOwnersInfoList::toText(&list, text);
    db->setValue(item, "own", text);
  }
  bool found = entry != nullptr;
  if (entry) guid = entry->guid;
  db->endUpdate();
  endItemChange(db, item, token);
  return found;
}

// ---- Queries ---------------------------------------------------------------

TItemList *getHolderIdsOfType(int64_t item, OwnerType ownerType) {
  auto *ids = new TItemList();
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  for (int32_t i = 0; i < list.count(); ++i)
    if (list.entry(i)->ownerType == ownerType) ids->add(list.entry(i)->holderId);
  return ids;
}

// Counts entries, or adds up their quantities. For "2", "x" and "3" that is 3 entries or a sum of
// 5, as an invalid quantity is left out.
int32_t countHoldingsOfType(int64_t item, OwnerType ownerType, bool sumQuantities) {
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  int64_t n = 0;
  for (int32_t i = 0; i < list.count(); ++i) {
    TOwnerInfo *e = list.entry(i);
    if (e->ownerType != ownerType) continue;
    if (!sumQuantities) {
      ++n;
    } else {
      int64_t q = 0;
      if (validQuantity(e->quantity, q)) n += q;
    }
  }
  return static_cast<int32_t>(n);
}

int32_t countCopiesOut(int64_t item) {
  std::string text;
  if (item != 0)
    if (TMiniDB *db = store()) db->getValue(text, item, "own");
  return countCopiesOutOfList(item, text);
}

int32_t countCopiesOutOfList(int64_t item, const std::string &ownText) {
  TOwnersInfoList list;
  TOwnersInfoList::parseText(&list, ownText, item, 0, true);
  int64_t n = 0;
  for (int32_t i = 0; i < list.count(); ++i) {
    TOwnerInfo *e = list.entry(i);
    // The comparison takes in every type numbered from owAPerson to owBunch, so it depends on the
    // order of the enum. Unreadable quantities count as 0.
    if (e->ownerType >= owAPerson && e->ownerType <= owBunch) n += quantityOf(e->quantity);
  }
  return static_cast<int32_t>(n);
}

bool isCopyIdHeld(int64_t item, const std::string &copyId) {
  if (item == 0 || copyId.empty()) return false;
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  // Copy ids are compared without regard to case, over entries of every owner type, lost and
  // damaged included.
  std::string wanted = upperStr(copyId);
  for (int32_t i = 0; i < list.count(); ++i)
    if (upperStr(list.entry(i)->copyId) == wanted) return true;
  return false;
}

void collectCopyIds(int64_t item, TStrings *strings) {
  if (!strings) return;
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  for (int32_t i = 0; i < list.count(); ++i) {
    const std::string &c = list.entry(i)->copyId;
    if (!c.empty() && strings->IndexOf(c) < 0) strings->Add(c);
  }
}

// Builds the text shown behind an item: two entries with copies A1 and A2 give the count phrase in
// brackets and then " (A1, A2)". A single entry shows only its copy id, or nothing if it has none.
// A holderId of 0 covers all holders.
void holderCopiesSuffix(std::string &text, int64_t item, int64_t holderId) {
  text.clear();
  TOwnersInfoList list;
  TOwnersInfoList::loadFromItem(&list, item, holderId, true);
  int32_t n = list.count();
  std::string copies;
  for (int32_t i = 0; i < n; ++i) {
    const std::string &c = list.entry(i)->copyId;
    if (c.empty()) continue;
    if (!copies.empty()) copies += ", ";
    copies += c;
  }
  if (n > 1) {
    std::string phrase = getPhraseByIDCR(13);
    size_t p;
    while ((p = phrase.find("%1")) != std::string::npos) phrase.replace(p, 2, std::to_string(n));
    text = " (" + phrase + ")";
  }
  if (!copies.empty()) text += " (" + copies + ")";
}

// Collects holdings whose deadline, or whose holder's leaving date, is on or before the limit. A
// limitDate above 0 is used as it is; otherwise the limit is today plus days. The caller owns the
// result, and each entry carries its itemId, since the list mixes many items.
TOwnersInfoList *getDueHoldings(int32_t days, TPackedDate limitDate, const std::string &department) {
  auto *result = new TOwnersInfoList();
  TMiniDB *db = store();
  if (!db || !db->isOpen) return result;
  TPackedDate limit = limitDate;
  if (limit <= 0) {
    TDateTime today = packedToDateTime(getTodayPacked());
    limit = dateTimeToPacked(today + days);
  }
  std::string dept = upperStr(department);

  struct TPersonFacts {
    std::string department;
    TPackedDate leaving = 0;
  };
  // Facts are read once per person, as one person can hold many items. References into an
  // unordered_map stay valid when more are added, so returning one is sound.
  std::unordered_map<int64_t, TPersonFacts> persons;
  auto personFacts = [&](int64_t id) -> const TPersonFacts & {
    auto it = persons.find(id);
    if (it != persons.end()) return it->second;
    TPersonFacts facts;
    std::string value;
    db->getValue(value, id, "Abt");
    facts.department = upperStr(value);
    db->getValue(value, id, "Out");
    facts.leaving = value.empty() ? 0 : strToPackedDate(value, true, false);
    return persons.emplace(id, std::move(facts)).first->second;
  };

  TOwnersInfoList list;
  for (uint8_t cls : {uint8_t(4), uint8_t(14)}) {
    TItemList ids;
    db->getActiveIdsOfClass(cls, &ids);
    for (int64_t item : ids) {
      std::string text;
      db->getValue(text, item, "own");
      if (text.empty()) continue;
      TOwnersInfoList::parseText(&list, text, item, 0, true);
      for (int32_t i = 0; i < list.count(); ++i) {
        TOwnerInfo *e = list.entry(i);
        bool due = false;
        if (e->holderId != 0 && db->getRecordClass(e->holderId) == 5) {
          const TPersonFacts &facts = personFacts(e->holderId);
          // Skips the entry entirely, even if its deadline has passed. The department filter
          // applies only to holders of class 5; entries with another holder or none go on to the
          // deadline test.
          if (!dept.empty() && facts.department != dept) continue;
          // A leaving date does not make a lost item due, but a deadline of its own still can.
          if (e->ownerType != owLost && facts.leaving != 0 && facts.leaving <= limit) due = true;
        }
        if (!due && !e->deadline.empty()) {
          TPackedDate d = isoToPacked(e->deadline);
          // Second attempt for deadlines not stored in ISO form.
          if (d == 0) d = strToPackedDate(e->deadline, true, false);
          if (d != 0 && d <= limit) due = true;
        }
        if (due) {
          // Moves the entry to the result: its slot becomes null without freeing it, so the two
          // lists never own the same object and the loop's indexes stay valid.
          list.clearPointer(e, false);
          result->addEntry(e);
        }
      }
      list.clear();  // null entries (moved) are skipped
    }
  }
  return result;
}

void ownerRefToText(std::string &text, TOwnerRef holder) {
  text.clear();
  TMiniDB *db = store();
  switch (holder.ownerType) {
    case owAPerson:
    case owBunch:
      if (db) db->getDescription(text, holder.id, false, 40);
      return;
    case owLost: {
      std::string name;
      // With a known holder the text names who lost the item; otherwise the general phrase is
      // used.
      if (db && holder.id != 0) db->getDisplayText(name, holder.id);
      text = name.empty() ? UnitVT100::phraseText(50) : UnitVT100::phraseText(51) + " " + name;
      return;
    }
    default:
      if (holder.ownerType >= 0 && holder.ownerType <= 7) text = ownerTypeTexts[holder.ownerType];
      else text = "Type Error";
  }
}

// ---- Link repair -----------------------------------------------------------

namespace {

// One correction for an item: add the link to this holder, or remove it when unlinkIt is set.
struct TLinkFix {
  int64_t holder;
  uint8_t holderClass;
  bool unlinkIt;
};

// The link changes the item needs; empty when its links are right.
std::vector<TLinkFix> neededLinkFixes(TMiniDB *db, int64_t item) {
  std::vector<TLinkFix> fixes;
  TOwnersInfoList list;
  TOwnersInfoList::loadAllFromItem(&list, item);
  uint8_t itemClass = db->getRecordClass(item);
  std::vector<int64_t> holders;
  std::unordered_set<int64_t> seen;
  for (int32_t i = 0; i < list.count(); ++i) {
    TOwnerInfo *e = list.entry(i);
    // A holder with several entries is checked once. The set is also used below to recognise links
    // that have no entry behind them.
    if ((e->ownerType == owAPerson || e->ownerType == owBunch) && e->holderId != 0 && seen.insert(e->holderId).second)
      holders.push_back(e->holderId);
  }
  for (int64_t h : holders) {
    uint8_t hc = db->getRecordClass(h);
    // No link is made to a holder whose record class is unknown.
    if (hc == 0) continue;
    // A link is stored on both sides, and either one missing calls for a repair.
    if (!db->isLinked(item, hc, h) || !db->isLinked(h, itemClass, item)) fixes.push_back({h, hc, false});
  }
  TItemList persons;
  // Only links to persons are tested for being surplus; a link to a bunch without an entry stays.
  db->getLinkedIds(item, 5, &persons);
  for (int64_t p : persons)
    if (!seen.count(p)) fixes.push_back({p, 5, true});
  return fixes;
}

}  // namespace

int32_t repairHolderLinks(int64_t item) {
  TMiniDB *db = store();
  if (!db || item == 0) return 0;
  // Checked without a lock first, so that items with correct links, which need no change, cost no
  // locking or saving.
  if (neededLinkFixes(db, item).empty()) return 0;
  int32_t token = 0;
  if (!beginItemChange(db, item, token)) return 0;
  // Worked out again because the reload under the lock may have brought in changes; the first
  // result is not used for writing. Returns the number of links changed.
  std::vector<TLinkFix> fixes = neededLinkFixes(db, item);
  uint8_t itemClass = db->getRecordClass(item);
  db->beginUpdate();
  for (const TLinkFix &f : fixes) {
    if (f.unlinkIt) db->unlink(item, f.holder, itemClass, f.holderClass);
    else db->link(item, f.holder, itemClass, f.holderClass);
  }
  db->endUpdate();
  endItemChange(db, item, token);
  return static_cast<int32_t>(fixes.size());
}

int32_t repairHolderLinksOfClass(uint8_t recordClass) {
  TMiniDB *db = store();
  if (!db) return 0;
  TItemList ids;
  db->getActiveIdsOfClass(recordClass, &ids);
  // Works on a sorted copy, so the order is the same on each run.
  std::vector<int64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  int32_t n = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    // Lets the user interface respond at items 0, 8, 16 and so on. Each item is locked and
    // released inside repairHolderLinks, so none of its locks is held at this point.
    if (i % 8 == 0) uiHooks().processMessages();
    n += repairHolderLinks(sorted[i]);
  }
  return n;
}

// Covers 4 and 14, the same record classes that getDueHoldings searches for holdings.
int32_t repairAllHolderLinks() { return repairHolderLinksOfClass(4) + repairHolderLinksOfClass(14); }
