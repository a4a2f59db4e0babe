#include "exchange/ImportCommon.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/BasicsUnit.h"
#include "base/HashUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "exchange/BookingUnit.h"
#include "platform/Codepages.h"
#include "platform/Memory.h"
#include "data/DisplayTextUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/RecordPeekUnit.h"
#include "handover/TransferUnit.h"

namespace {

bool stopRequested = false;
bool running = false;

// Shown, or in a quiet run written to the error log.
void report(const std::string &text, bool quiet) {
  if (quiet) writeErrorLogLine(text, "");
  else uiHooks().showMessage(TMsgKind::Error, "", text);
}

}  // namespace

// ---- Phrases ---------------------------------------------------------------------------------

namespace {
TMLStringList *importPhrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("ImportUnit", 0);
  table->addPhrase("Gesamtanzahl", 1);
  table->addPhrase("Die Datei wurde verarbeitet.", 2);
  table->addPhrase("Bitte vergleichen Sie den Import mit Ihren Unterlagen#13#auf Vollständigkeit und "
                   "Richtigkeit.",
                   3);
  table->addPhrase("Falls Ihnen Abweichungen auffallen, senden Sie Ihre Datei bitte#13#an Quelm, um den "
                   "Import angleichen zu können.",
                   4);
  table->addPhrase("Es wurde bereits eine Datei geladen (siehe Tabelle).#13#Möchten Sie eine andere Datei laden?", 5);
  table->addPhrase("(ignorieren)", 6);
  table->addPhrase("(undefiniert)", 7);
  table->addPhrase("(ab hier wiederholen bis Ende)", 8);
  table->addPhrase("Import-Konfiguration", 9);
  table->addPhrase("Kein oder fehlerhaftes Datum.", 10);
  table->addPhrase("Schlüssel nicht gefunden.", 16);
  table->addPhrase("Person nicht gefunden.", 17);
  table->addPhrase("Das Rücknahmedatum liegt vor dem Ausgabedatum.", 18);
  table->addPhrase("Schließanlage \"%1\" unbekannt.#13#Aktivieren Sie im Menü Optionen: Schließanlagen erzeugen", 19);
  table->addPhrase("Gebäude \"%1\" unbekannt", 20);
  table->addPhrase("eingelesen", 21);
  table->addPhrase("Fehler in Zeile %1", 22);
  table->addPhrase("%1 kann nicht angelegt werden.", 23);
  table->addPhrase("Es wurden noch keine Felder spezifiziert.", 24);
  table->addPhrase("Umbenennung", 25);
  table->addPhrase("Daten laden?", 26);
  table->addPhrase("Bitte wählen Sie eine Datensatzart.", 27);
  table->addPhrase("In %1 Zeilen ist keine Person angegeben.", 28);
  table->addPhrase("In %1 Zeilen ist kein Datum angegeben.", 29);
  table->addPhrase("Die Angabe des Schlüsselschranks fehlt", 30);
  table->addPhrase("Zu viele Angaben", 31);
  table->addPhrase("Schließfunktionen", 32);
  table->addPhrase("Die Übergabe ist durch die Doppelschließung %1 gesperrt.", 33);
  table->addPhrase("Die Übergabe des Schlüssels %1 wurde nicht ausgeführt.", 34);
  table->addPhrase("Die importierten Benutzer haben ein zufälliges Passwort, das niemand kennt.#13#Sie können "
                   "sich erst anmelden, wenn ihr Passwort auf der Seite Benutzer gesetzt wurde.",
                   35);
  table->addPhrase("Der Import wurde nach Zeile %1 beendet. Die Zeilen davor sind gespeichert.", 36);
  table->addPhrase("Sie haben keine Berechtigung für den Schlüsselschrank %1.", 37);
  table->addPhrase("Die Datenbank konnte nicht gespeichert werden. Der Import ist nicht vollständig.", 38);
  table->addPhrase("Zeile %1 hat diesem Datensatz einen anderen Wert gegeben:", 50);
  table->addPhrase("%1 ist keine Zahl.", 51);
  table->addPhrase("Die Zeile nennt keinen Namen; sie wird nicht importiert.", 52);
  table->addPhrase("%1 liegt nicht zwischen 0 und %2.", 53);
  table->addPhrase("Der Bestand des Schlüssels %1 würde kleiner Null: die Übergabe wird nicht ausgeführt.", 45);
  table->addPhrase("Der Import legt diese Datensätze neu an:", 46);
  table->addPhrase("Die Zeile nennt keinen Namen, und kein Datensatz hat die ID \"%1\"; sie wird nicht importiert.",
                   74);
  table->addPhrase("%1 mit der ID \"%2\" wurde nicht gefunden.", 54);
  table->addPhrase("In der Zeile ist keine Person angegeben.", 55);
  table->addPhrase("In der Zeile ist kein Datum angegeben.", 56);
  table->addPhrase("Den Schlüssel \"%1\" gibt es in mehreren Schließanlagen (%2).#13#Wählen Sie die Schließanlage "
                   "im Fenster, oder geben Sie sie in einer Spalte an.",
                   57);
  table->addPhrase("Diese Zeile und Zeile %1 nennen denselben Datensatz (%2), geben ihm aber andere Werte:", 58);
  table->addPhrase("Name", 59);
  table->addPhrase("Geprüfte Zeilen: %1", 60);
  table->addPhrase("Zeilen, die importiert werden: %1", 61);
  table->addPhrase("Zeilen, die übersprungen werden: %1", 62);
  table->addPhrase("Der Import ist beendet.", 63);
  table->addPhrase("Gelesene Zeilen: %1", 64);
  table->addPhrase("Importierte Zeilen: %1", 65);
  table->addPhrase("Übersprungene Zeilen: %1", 66);
  table->addPhrase("Neu angelegte Datensätze: %1", 67);
  table->addPhrase("Geänderte Datensätze: %1", 68);
  table->addPhrase("Gebuchte Übergaben: %1", 69);
  table->addPhrase("Zeile %1: %2", 70);
  table->addPhrase("... und %1 weitere Zeilen: %2", 71);
  table->addPhrase("Der Schlüssel %1 ist an %2 nicht oder nicht so oft ausgegeben: die Übergabe wird nicht ausgeführt.",
                   72);
  table->addPhrase("Zeilen %1: %2", 73);
  return table;
}
}  // namespace

std::string importPhrase(int32_t number) { return importPhrases()->getLngStr(number).text; }

std::string importPhraseArg(int32_t number, const std::string &value) {
  return importPhrases()->getText1(number, value);
}

std::string importPhraseArgs(int32_t number, const std::string &first, const std::string &second) {
  const std::string text = importPhrase(number);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- Text files ------------------------------------------------------------------------------

bool loadTextAsUtf8(const std::string &fileName, std::string &bytes) {
  bytes.clear();
  if (fileName.empty() || loadFileToString(bytes, fileName) > rOk) return false;
  int markLength = 0;
  const BOMType bom = detectBOM(bytes, markLength);
  if (bom == bomUTF8 || bom == bomUTF16LE || bom == bomUTF16BE) {
    if (convertToUtf8ByBOM(bytes) == bomFileErr) return false;
  } else if (!isValidUtf8(bytes)) {
    bytes = ansiToUtf8(bytes);
  }
  return true;
}

void forEachTextLine(const std::string &bytes, const std::function<bool(std::string_view line)> &take) {
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      if (start < bytes.size()) take(std::string_view(bytes).substr(start));
      break;
    }
    if (!take(std::string_view(bytes).substr(start, end - start))) break;
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

bool loadTextLinesAsUtf8(const std::string &fileName, std::vector<std::string> &lines) {
  lines.clear();
  std::string bytes;
  if (!loadTextAsUtf8(fileName, bytes)) return false;
  forEachTextLine(bytes, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return true;
}

// ---- Create flags ----------------------------------------------------------------------------

std::array<bool, 256> importCreateFlags = [] {
  std::array<bool, 256> flags{};
  for (uint8_t c : {3, 4, 5, 6, 7, 8, 14}) flags[c] = true;
  return flags;
}();

void resetImportCreateFlags() {
  importCreateFlags.fill(false);
  for (uint8_t c : {3, 4, 5, 6, 7, 8, 14}) importCreateFlags[c] = true;
}

// ---- Rights ----------------------------------------------------------------------------------

int32_t importRightOfClass(uint8_t recordClass) {
  switch (recordClass) {
    case kClassPerson:
      return rightChangePersons;
    case kClassKey:
    case 14:
      return rightChangeKeys;
    case kClassDoor:
      return rightChangeDoors;
    case kClassBuilding:
    case kClassCylinder:
    case kClassGroup:
    case 8:
    case 9:
      return rightChangeBuildings;
    case kClassUser:
      return rightManageUsers;
    default:
      return -1;
  }
}

bool holdsImportRight(int32_t right) {
  if (right < 0) return true;
  return userAuth && !userAuth->isForbiddenForItem(right, 0, true);
}

bool mayCreateImportClass(uint8_t recordClass) {
  return importCreateFlags[recordClass] && holdsImportRight(importRightOfClass(recordClass));
}

bool checkImportRights(const std::set<int32_t> &rights, bool quiet) {
  for (int32_t right : rights) {
    if (holdsImportRight(right)) continue;
    if (quiet) writeErrorLogLine(UnitVT100::phraseText(42), "");
    else if (userAuth) userAuth->isForbiddenForItem(right, 0, false);
    return false;
  }
  return true;
}

// ---- Stop request ----------------------------------------------------------------------------

void requestImportStop() {
  if (running) stopRequested = true;
}
bool importStopRequested() { return stopRequested; }
void clearImportStop() { stopRequested = false; }
bool importRunning() { return running; }

// ---- The lock guard --------------------------------------------------------------------------

TImportLock::TImportLock(TMiniDB *db) : db_(db) {}

TImportLock::~TImportLock() { release(); }

std::string TImportLock::cannotSaveReason(const TMiniDB *db) {
  if (!db || !db->isOpen) return UnitVT100::phraseText(152);
  std::string text;
  if (db->saveState != 0) {
    db->getStateErrorText(text);
    if (text.empty()) text = UnitVT100::phraseText(42);
    return text;
  }
  if (readOnlyMode) return UnitVT100::phraseText(42);
  return text;
}

bool TImportLock::acquire(bool allRecords, bool quiet, bool journalOnce) {
  if (held_) return true;
  const std::string reason = cannotSaveReason(db_);
  if (!reason.empty()) {
    report(reason, quiet);
    return false;
  }
  if (!db_->lockDatabaseFile(nullptr, token_)) {
    report(UnitVT100::phraseText(27), quiet);
    return false;
  }
  std::string blocker;
  if (!db_->itemsLock) blocker = "*";
  else if (allRecords) db_->itemsLock->lockAll(blocker);
  else db_->itemsLock->findOtherUsersLock(blocker);
  if (!blocker.empty()) {
    db_->unlockDatabaseFile(token_);
    token_ = 0;
    if (quiet) {
      std::string text;
      getMultiItemsDBTextWith(text, 9, blocker);
      writeErrorLogLine(text, "");
    } else {
      showNoExclusiveAccessMsg(blocker);
    }
    return false;
  }
  allRecords_ = allRecords;
  db_->reloadDB();
  actionJournal().files()->beginDefer();
  db_->beginUpdate();
  journalOnce_ = journalOnce;
  if (journalOnce_) {
    oldSuppressed_ = db_->journalSuppressedId;
    db_->journalSuppressedId = journalSuppressAll;
  }
  held_ = true;
  running = true;
  return true;
}

bool TImportLock::release() {
  if (!held_) return true;
  held_ = false;
  if (journalOnce_) {
    journalOnce_ = false;
    db_->journalSuppressedId = oldSuppressed_;
    // Each changed record once, as the save below writes it.
    db_->journalUnsavedRecords();
  }
  db_->flushCache();
  db_->endUpdate();
  // The change block saved whatever the run changed; a store still marked
  // modified could not save.
  const bool saved = !db_->modified;
  actionJournal().files()->endDefer();
  actionJournal().files()->closeAll();
  if (allRecords_ && db_->itemsLock) db_->itemsLock->unlockAll();
  db_->unlockDatabaseFile(token_);
  token_ = 0;
  running = false;
  return saved;
}

// ---- Long runs -------------------------------------------------------------------------------

TImportPump::TImportPump() : last_(std::chrono::steady_clock::now()) {}

bool TImportPump::poll() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return false;
  last_ = now;
  uiHooks().processMessages();
  return true;
}

TDateOrderGuard::TDateOrderGuard()
    : order_(dateOrder), separator_(dateSeparator), displayFormat_(dateDisplayFormat), formatter_(formatPackedDate) {}

TDateOrderGuard::~TDateOrderGuard() {
  dateOrder = order_;
  dateSeparator = separator_;
  dateDisplayFormat = displayFormat_;
  formatPackedDate = formatter_;
}

// ---- Change entries and the import journal ---------------------------------------------------

TQStringList *importChangeEntry = nullptr;
TQStringList *importChangeLines = nullptr;

TImportChanges importChanges;

namespace {

// The texts of the change entries kept as values, one after another.
std::string changeTexts;
// The entry made last at the end of importChanges and where the pool ended
// then: taken off again, the entry gives back what was written since, unless
// another entry wrote a text in the meantime (npos).
const TImportChange *openChange = nullptr;
size_t openChangeMark = std::string::npos;

}  // namespace

TImportChangeText &TImportChangeText::operator=(std::string_view text) {
  if (openChange && uintptr_t(this) - uintptr_t(openChange) >= sizeof(TImportChange))
    openChangeMark = std::string::npos;
  if (text.size() > UINT32_MAX - std::min<size_t>(changeTexts.size(), UINT32_MAX))
    throw std::length_error("import change texts");
  at = uint32_t(changeTexts.size());
  size = uint32_t(text.size());
  changeTexts.append(text);
  return *this;
}

std::string_view TImportChangeText::view() const {
  // (A text of an entry from before the pool was emptied reads as empty.)
  if (size == 0 || size_t(at) + size > changeTexts.size()) return {};
  return std::string_view(changeTexts.data() + at, size);
}

TImportChange &TImportChanges::emplace_back() {
  TImportChange &entry = entries_.emplace_back();
  openChange = &entry;
  openChangeMark = changeTexts.size();
  return entry;
}

void TImportChanges::push_back(const TImportChange &entry) {
  entries_.push_back(entry);
  openChange = nullptr;
  openChangeMark = std::string::npos;
}

void TImportChanges::pop_back() {
  if (openChange == &entries_.back() && openChangeMark != std::string::npos) changeTexts.resize(openChangeMark);
  entries_.pop_back();
  openChange = nullptr;
  openChangeMark = std::string::npos;
}

void TImportChanges::reserve(size_t n) {
  entries_.reserve(n);
  // (Room only: what is not written is not touched.)
  changeTexts.reserve(n * 24);
}

void TImportChanges::clear() {
  entries_.clear();
  changeTexts.clear();
  openChange = nullptr;
  openChangeMark = std::string::npos;
}

void clearImportChangeLines() {
  if (importChangeLines) importChangeLines->Clear();
  importChanges.clear();
}

void beginChangeEntry(TQStringList *&entry, uint8_t recordClass, const std::string &name, const std::string &k205) {
  if (!entry) entry = new TQStringList();
  entry->Clear();
  if (recordClass == kClassKey) entry->Add("Class=Key");
  else if (recordClass == kClassCylinder) entry->Add("Class=Cyl");
  if (!k205.empty()) entry->Add("k205=" + k205);
  if (!name.empty()) entry->Add("Name=" + name);
}

void markNewItem(TQStringList *entry, const std::string &count) {
  if (!entry) return;
  entry->setValueX("New", count.empty() ? std::string("Neu") : count);
  entry->setValueX("AbsCnt", count);
  entry->setValueX("Important", "1");
}

namespace {

// changeCount through the record's getter and setter; note(diff) tells
// the entry.
template <class Get, class Set, class Note>
void changeCountWith(Get get, Set set, int64_t record, const std::string &newCount, const std::string &key,
                     const std::string &secondKey, Note note) {
  if (record == 0 || key.empty() || newCount.empty() || !DB) {
    uiHooks().showMessage(TMsgKind::Error, "", "Internal Error: changeCount()");
    return;
  }
  // (A count not there yet, as on every new record, is an empty text: 0.)
  const std::string old = get(key);
  set(key, newCount);
  const int64_t diff = storedCount(newCount) - storedCount(old);
  if (diff != 0 && !secondKey.empty()) set(secondKey, std::to_string(storedCount(get(secondKey)) + diff));
  note(diff);
}

// What changeCount writes into a comma-text entry.
auto noteIn(TQStringList *entry, const std::string &newCount) {
  return [entry, &newCount](int64_t diff) {
    if (!entry) return;
    entry->setValueX("AbsCnt", newCount);
    if (diff != 0) {
      entry->setValueX("CntDiff", std::to_string(diff));
      entry->setValueX("Important", "1");
    }
  };
}

}  // namespace

void changeCount(int64_t record, const std::string &newCount, const std::string &key, const std::string &secondKey,
                 TQStringList *entry) {
  changeCountWith(
      [&](const std::string &k) {
        std::string v;
        DB->getValue(v, record, k);
        return v;
      },
      [&](const std::string &k, const std::string &v) { DB->setValue(record, k, v); }, record, newCount, key,
      secondKey, noteIn(entry, newCount));
}

void changeCount(TImportRecords &records, int64_t record, const std::string &newCount, const std::string &key,
                 const std::string &secondKey, TQStringList *entry) {
  changeCountWith([&](const std::string &k) { return records.getValue(record, k); },
                  [&](const std::string &k, const std::string &v) { records.setValue(record, k, v); }, record,
                  newCount, key, secondKey, noteIn(entry, newCount));
}

void beginChangeEntry(TImportChange &entry, uint8_t recordClass, const std::string &name, const std::string &k205) {
  entry.recordClass = recordClass;
  entry.k205 = k205;
  entry.name = name;
  entry.newItem = entry.absCount = entry.countDiff = TImportChangeText();
  entry.important = false;
}

void markNewItem(TImportChange &entry, const std::string &count) {
  if (count.empty()) {
    entry.newItem = std::string_view("Neu");
    entry.absCount = TImportChangeText();
  } else {
    // (Both the same text, kept once.)
    entry.newItem = count;
    entry.absCount = entry.newItem;
  }
  entry.important = true;
}

void changeCount(TImportRecords &records, int64_t record, const std::string &newCount, const std::string &key,
                 const std::string &secondKey, TImportChange &entry, bool noCountsYet) {
  changeCountWith([&](const std::string &k) { return noCountsYet ? std::string() : records.getValue(record, k); },
                  [&](const std::string &k, const std::string &v) { records.setValue(record, k, v); }, record,
                  newCount, key, secondKey, [&entry, &newCount](int64_t diff) {
                    if (entry.absCount.view() != newCount) entry.absCount = newCount;
                    if (diff == 0) return;
                    char digits[24];
                    entry.countDiff = std::string_view(digits, size_t(std::to_chars(digits, digits + sizeof digits, diff).ptr - digits));
                    entry.important = true;
                  });
}

void commitChangeEntry(TImportChange &entry) {
  if (entry.important) importChanges.push_back(entry);
}

void commitChangeEntry(TQStringList *&entry) {
  if (!entry) return;
  const int32_t important = entry->IndexOfName("Important");
  if (important >= 0) {
    entry->Delete(important);
    if (!importChangeLines) importChangeLines = new TQStringList();
    importChangeLines->Add(entry->CommaText());
  }
  if (entry != importChangeEntry) {
    delete entry;
    entry = nullptr;
  }
}

std::string peekRecordValue(int64_t id, const std::string &key) {
  std::string value;
  peekDecodedFields(id, &key, &value, 1);
  return value;
}

void peekItemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, bool onlyActive, const std::string *keys,
                                   size_t keyCount, std::vector<int64_t> &ids, std::vector<std::string> &values,
                                   TImportRecords *held, const TKnownRecordValues *known) {
  ids.clear();
  values.clear();
  if (!DB) return;
  TItemList all;
  if (onlyActive) DB->getActiveIdsOfClass(recordClass, &all);
  else DB->getIdsOfClass(recordClass, &all);
  const int64_t *allIds = all.data();
  const int32_t n = all.count();
  if (n == 0) return;
  std::vector<int64_t> codes(size_t(n), 0);
  // A held record that would be the store's current one is written back by
  // the walk's first selection of another record, as the store's would be.
  if (held && (n > 1 || held->current() != allIds[0])) held->leave();
  // While the store's current record waits for its flush, each record is
  // selected as the store's walk would: the record itself is read from the
  // edit buffer, another one writes it back first.
  int32_t i = 0;
  for (; i < n && DB->editDirty; ++i) {
    if (held) held->writeLineFor(allIds[i]);
    codes[size_t(i)] = DB->getKeysystemCodeIfPositive(allIds[i]);
  }
  ids.reserve(size_t(n));
  values.reserve(size_t(n) * keyCount);
  std::vector<std::string> fields(keyCount + 1), peeked(keyCount + 1);
  for (size_t k = 0; k < keyCount; ++k) fields[k] = keys[k];
  fields[keyCount] = "ks";
  for (int32_t j = 0; j < n; ++j) {
    const int64_t id = allIds[j];
    int64_t own = 0;
    if (known && (*known)(id, peeked.data(), own)) {
      if (j < i) own = codes[size_t(j)];
    } else {
      if (held) held->peek(id, fields.data(), peeked.data(), fields.size());
      else peekDecodedFields(id, fields.data(), peeked.data(), fields.size());
      // A code that is no plain number is asked of the store, which selects
      // the record: a held one gets its line written first.
      const std::string &ks = peeked[keyCount];
      if (held && j >= i && !ks.empty() &&
          (ks.size() > 9 || !std::all_of(ks.begin(), ks.end(), [](char c) { return c >= '0' && c <= '9'; })))
        held->writeLineFor(id);
      own = j < i ? codes[size_t(j)] : keysystemCodeOfText(id, ks, true);
    }
    if (own != code) continue;
    ids.push_back(id);
    for (size_t k = 0; k < keyCount; ++k) values.push_back(std::move(peeked[k]));
  }
  // The walk ends on its last record.
  if (held) held->writeLineFor(allIds[n - 1]);
  DB->selectRecord(allIds[n - 1]);
}

namespace {

const std::string kImportedTotal = "imptotal", kTotal = "total", kCount = "cnt", kOwners = "own",
                  kCylinderCount = "ccnt";

// "imptotal" of a record counted by the run, read and deleted (a held
// record's in one step); false when it has none.
bool takeImportedTotal(TImportRecords &held, int64_t id, int64_t &total) {
  std::string imported;
  if (held.holds(id)) {
    if (!held.takeValue(id, kImportedTotal, imported)) return false;
    total = storedCount(imported);
    return true;
  }
  if (held.peek(id, kImportedTotal).empty()) return false;
  total = storedCount(held.getValue(id, kImportedTotal));
  held.deleteValue(id, kImportedTotal);
  return true;
}

}  // namespace

void applyImportedKeyTotals(bool addToExisting, TImportRecords *held) {
  if (!DB) return;
  TItemList keys;
  DB->getIdsOfClass(kClassKey, &keys);
  // Only the records this import counted carry "imptotal": the others (the
  // rest of the store) are passed over from their lines.
  for (int64_t key : keys) {
    if (!held) {
      if (peekRecordValue(key, "imptotal").empty()) continue;
      int64_t total = storedCount(fieldOfRecord(key, "imptotal"));
      DB->deleteValue(key, "imptotal");
      if (addToExisting) total += storedCount(fieldOfRecord(key, "total"));
      DB->setIntValue(key, "total", total);
      DB->setIntValue(key, "cnt", total - countCopiesOut(key));
      continue;
    }
    // A held record's value read and taken out at once (its value peeked is
    // the getter's, and the deletion selects it as the getter would).
    int64_t total = 0;
    if (!takeImportedTotal(*held, key, total)) continue;
    if (addToExisting) total += storedCount(held->getValue(key, kTotal));
    held->setIntValue(key, kTotal, total);
    // The copies handed out, from the key's own list of holders (a key the
    // run made has none: no copy out), without giving the record back to the
    // store.
    const std::string owners = held->getValue(key, kOwners);
    held->setIntValue(key, kCount, total - (owners.empty() ? 0 : countCopiesOutOfList(key, owners)));
  }
}

void applyImportedCylinderTotals(bool addToExisting, TImportRecords *held) {
  if (!DB) return;
  TItemList cylinders;
  DB->getIdsOfClass(kClassCylinder, &cylinders);
  for (int64_t cylinder : cylinders) {
    if (!held) {
      if (peekRecordValue(cylinder, "imptotal").empty()) continue;
      int64_t count = storedCount(fieldOfRecord(cylinder, "imptotal"));
      DB->deleteValue(cylinder, "imptotal");
      if (addToExisting) {
        std::string present;
        totalText(present, cylinder);
        count += storedCount(present);
      }
      DB->deleteValue(cylinder, "total");
      DB->setIntValue(cylinder, "ccnt", count);
      continue;
    }
    int64_t count = 0;
    if (!takeImportedTotal(*held, cylinder, count)) continue;
    if (addToExisting) {
      held->handOver(cylinder);
      std::string present;
      totalText(present, cylinder);
      count += storedCount(present);
    }
    held->deleteValue(cylinder, kTotal);
    held->setIntValue(cylinder, kCylinderCount, count);
  }
}

namespace {

// isAscii of a journal line put together (of a few dozen bytes): eight
// bytes at a time, the last eight read where they end.
bool asciiBytes(const char *p, size_t n) {
  uint64_t any = 0, word = 0;
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) any |= uint8_t(p[i]);
    return (any & 0x80) == 0;
  }
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  std::memcpy(&word, p + n - 8, 8);
  return ((any | word) & 0x8080808080808080ull) == 0;
}

}  // namespace

std::unique_ptr<TImportJournal> buildImportJournal() {
  const int32_t commaLines = importChangeLines ? importChangeLines->Count() : 0;
  const size_t count = size_t(commaLines) + importChanges.size();
  // The lines stand one after another in one buffer (line i from lineAt[i] to
  // lineAt[i + 1]), each followed by room for 16 bytes written past its end:
  // a short value is copied as 16 bytes, and the bytes after a line shorter
  // than its sort key are zeros there.
  size_t room = changeTexts.size() * 2 + count * 16 + 64, used = 0;
  auto text = std::make_unique_for_overwrite<char[]>(room);
  const auto makeRoom = [&](size_t size) {
    if (used + size + 32 <= room) return;
    room = std::max(2 * room, used + size + 32);
    auto larger = std::make_unique_for_overwrite<char[]>(room);
    std::memcpy(larger.get(), text.get(), used);
    text = std::move(larger);
  };
  std::vector<size_t> lineAt;
  lineAt.reserve(count + 1);
  // Sorted by place: the order of the texts, without moving them (equal
  // texts are alike, so their order among themselves shows nowhere). A
  // text's first 12 bytes, zero-padded, are compared as two big-endian
  // numbers of 8 and 4 bytes: where they differ they order as the texts do
  // (a padding zero is below every byte, and a text that ends there is the
  // shorter one); only texts alike in them are compared as a whole. (A key
  // of 16 bytes moves as one.)
  struct TSortKey {
    uint64_t head;
    uint32_t next, index;
  };
  std::vector<TSortKey> order;
  order.reserve(count);
  // The line just written at `used` (of `size` bytes) is taken.
  const auto takeLine = [&](size_t size) {
    char *line = text.get() + used;
    std::memset(line + size, 0, 16);
    uint64_t head;
    uint32_t next;
    std::memcpy(&head, line, 8);
    std::memcpy(&next, line + 8, 4);
    if constexpr (std::endian::native == std::endian::little) {
      head = __builtin_bswap64(head);
      next = __builtin_bswap32(next);
    }
    order.push_back(TSortKey{head, next, uint32_t(order.size())});
    lineAt.push_back(used);
    used += size;
  };
  for (int32_t i = 0; i < commaLines; ++i) {
    TQStringList entry;
    entry.SetCommaText(toUtf8Str(importChangeLines->Strings(i)));
    std::string diff = entry.Values("CntDiff");
    if (diff.empty() || diff[0] != '-') diff = "+" + diff;
    const std::string line = entry.Values("Class") + "\t" + entry.Values("k205") + "\t" + entry.Values("Name") + "\t" +
                             entry.Values("New") + "\t" + diff + "\t" + entry.Values("AbsCnt");
    makeRoom(line.size());
    std::memcpy(text.get() + used, line.data(), line.size());
    takeLine(line.size());
  }
  // The pool's texts are read 16 bytes at a time: zeros behind the last.
  const size_t textsSize = changeTexts.size();
  changeTexts.append(16, '\0');
  static const char kClassTexts[3][16] = {"Key", "Cyl", ""};
  for (const TImportChange &change : importChanges) {
    const std::string_view countDiff = change.countDiff.view();
    const std::string_view values[6] = {
        std::string_view(kClassTexts[change.recordClass == kClassKey         ? 0
                                     : change.recordClass == kClassCylinder ? 1
                                                                             : 2]),
        change.k205.view(),
        change.name.view(),
        change.newItem.view(),
        countDiff,
        change.absCount.view()};
    const bool plus = countDiff.empty() || countDiff[0] != '-';
    size_t size = 5 + (plus ? 1 : 0);
    for (const std::string_view v : values) size += v.size();
    makeRoom(size);
    char *const line = text.get() + used;
    char *out = line;
    for (int v = 0; v < 6; ++v) {
      if (v == 4 && plus) *out++ = '+';
      if (values[v].empty()) {
      } else if (values[v].size() <= 16) std::memcpy(out, values[v].data(), 16);
      else std::memcpy(out, values[v].data(), values[v].size());
      out += values[v].size();
      if (v < 5) *out++ = '\t';
    }
    // A comma-text entry is read back as UTF-8, its bytes taken as
    // Windows-1252 when any value of it is not UTF-8 (plain ASCII always is).
    if (!asciiBytes(line, size) &&
        !std::all_of(std::begin(values), std::end(values), [](std::string_view v) { return getUtf8Kind(v) != 2; })) {
      std::string converted;
      for (int v = 0; v < 6; ++v) {
        if (v == 4 && plus) converted += '+';
        converted += ansiToUtf8(values[v]);
        if (v < 5) converted += '\t';
      }
      size = converted.size();
      makeRoom(size);
      std::memcpy(text.get() + used, converted.data(), size);
    }
    takeLine(size);
  }
  changeTexts.resize(textsSize);
  lineAt.push_back(used);
  const char *const lines = text.get();
  const auto lineOf = [&](uint32_t index) {
    return std::string_view(lines + lineAt[index], lineAt[index + 1] - lineAt[index]);
  };
  std::stable_sort(order.begin(), order.end(), [&lineOf](const TSortKey &a, const TSortKey &b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    return lineOf(a.index) < lineOf(b.index);
  });
  auto journal = std::make_unique<TImportJournal>();
  journal->lines_.reserve(order.size() + 1);
  journal->lines_.emplace_back(kImportJournalHeading);
  for (const TSortKey &key : order) journal->lines_.push_back(lineOf(key.index));
  journal->text_ = std::move(text);
  return journal;
}

namespace {

// The journal's lines put into a new list (unsorted, and nobody listens to
// it yet: the texts are made in it in their order).
void fillList(TStringList &list, const TImportJournal &journal) {
  list.SetCapacity(int32_t(journal.lines().size()));
  for (const std::string_view line : journal.lines()) list.appendUnchecked(line);
}

}  // namespace

TStringList *buildImportJournalLines() {
  const std::unique_ptr<TImportJournal> journal = buildImportJournal();
  auto *list = new TStringList();
  fillList(*list, *journal);
  return list;
}

bool saveImportJournalFile(const TStrings &lines, const std::string &fileName) {
  return saveToFile_asAnsi(&lines, fileName);
}

bool saveImportJournalFile(const TImportJournal &journal, const std::string &fileName) {
  return saveToFile_asAnsi(journal.lines(), fileName);
}

void showImportJournalLines(const TImportJournal &journal) {
  if (!showImportJournalWindowHook) return;
  TStringList list;
  fillList(list, journal);
  showImportJournalLines(list);
}

// ---- Matching and creating -------------------------------------------------------------------

bool isSlotGiven(const TImportSlot &slot) { return !slot.name.empty() || !slot.extId.empty() || slot.dbId != 0; }

std::string normalizeNameForMatch(const std::string &text) {
  std::string out;
  const std::string upper = upperStr(text);
  out.reserve(upper.size());
  for (char c : upper)
    if (c != ' ' && c != '-' && c != '.' && c != '/') out += c;
  return out;
}

namespace {

// "A, B" -> "B A" (both parts trimmed).
std::string swapAtComma(const std::string &text) {
  const size_t comma = text.find(',');
  return trimStr(text.substr(comma + 1)) + " " + trimStr(text.substr(0, comma));
}

// "A B C" -> "B C A"; a text without blank stays.
std::string swapAtBlank(const std::string &text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  return trimStr(text.substr(blank + 1)) + " " + trimStr(text.substr(0, blank));
}

std::string personForm(const std::string &name) {
  std::string out;
  normalizeNameForCompare(out, name);
  return out;
}

// The same texts as the functions above, written into buffers that keep
// their memory from record to record (the index of a large store would
// otherwise make and free some ten strings per record).
void upperInto(std::string &out, const std::string &text) {
  out.clear();
  appendUpperStr(out, text);
}
// normalizeNameForMatch of a text already in upper case.
void matchFormInto(std::string &out, const std::string &upper) {
  out.clear();
  for (char c : upper)
    if (c != ' ' && c != '-' && c != '.' && c != '/') out += c;
}
// personForm (normalizeNameForCompare) of a text from its upper-cased form:
// upper-casing and trimming change different characters (no letter is a
// blank or a control character), so the text need not be upper-cased again.
void personFormOfUpperInto(std::string &out, std::string_view upper) { reduceBlankRunsInto(out, trimView(upper)); }
void swapAtCommaInto(std::string &out, std::string_view text) {
  const size_t comma = text.find(',');
  out.clear();
  out += trimView(text.substr(comma + 1));
  out += ' ';
  out += trimView(text.substr(0, comma));
}
void swapAtBlankInto(std::string &out, std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  out += trimView(text.substr(blank + 1));
  out += ' ';
  out += trimView(text.substr(0, blank));
}

void insertSorted(std::vector<int64_t> &ids, int64_t id) {
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

void eraseId(std::vector<int64_t> &ids, int64_t id) {
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) ids.erase(at);
}

}  // namespace

bool samePersonName(const std::string &storedName, const std::string &importedName) {
  std::string s = personForm(storedName);
  std::string i = personForm(importedName);
  if (s == i) return true;
  if (s.find(',') != std::string::npos) {
    s = swapAtComma(s);
    if (s == i) return true;
  } else if (i.find(',') != std::string::npos) {
    i = swapAtComma(i);
    if (s == i) return true;
  }
  return swapAtBlank(s) == i;
}

int64_t createNamedRecord(uint8_t recordClass, const std::string &name) {
  if (recordClass == 0 || name.empty() || !DB) return 0;
  return DB->newNamedRecord(recordClass, name, "");
}

// The keys of one record class: every key text once in a byte arena, found
// through an open-addressing table of entry numbers, with the ids that stand
// under it in ascending order (one id inline, more in an overflow list).
// Entry numbers never change, so a record remembers its entries to take
// itself out again; an entry without ids stays and simply finds nothing.
// Building it makes no allocation per record, which matters on stores of
// some hundred thousand records.
namespace {

// The keys of an index, kept in blocks that never move: growing never copies
// what is there (an index of 100,000 persons holds some 700,000 keys), and
// each key's text stays where its entry points.
class TKeyArena {
 public:
  const char *keep(std::string_view key) {
    if (key.size() > free_) {
      const size_t size = std::max(kBlock, key.size());
      blocks_.emplace_back(new char[size]);
      next_ = blocks_.back().get();
      free_ = size;
    }
    char *at = next_;
    std::copy(key.begin(), key.end(), at);
    next_ += key.size();
    free_ -= key.size();
    return at;
  }

 private:
  static constexpr size_t kBlock = size_t(1) << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char *next_ = nullptr;
  size_t free_ = 0;
};

// A list that grows by blocks instead of moving its elements to a larger
// block each time.
template <class T>
class TChunkedList {
 public:
  size_t size() const { return size_; }
  T &operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T &operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  void push_back(const T &value) {
    if ((size_ >> kShift) == blocks_.size()) blocks_.emplace_back(new T[kMask + 1]);
    (*this)[size_++] = value;
  }

 private:
  static constexpr size_t kShift = 14;
  static constexpr size_t kMask = (size_t(1) << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

}  // namespace

// One key of a record for TClassIndex::putAll (kind as TClassIndex::TKind).
struct TImportMatcher::TKeySpec {
  char kind;
  int64_t scope;
  const std::string *a, *b;
};

struct TImportMatcher::TClassIndex {
  // What a key is looked up for; part of the key, so the kinds never meet.
  enum TKind : char { kExtId = 'e', kExact = 'x', kUpper = 'u', kNormal = 'n', kDirect = 'd', kComma = 'c' };

  uint8_t recordClass = 0;
  // The texts of the record being indexed or looked up, reused.
  std::string n, n2, ext, un, un2, nn, nn2, form, swapped;
  std::string direct[3], comma[2];

  // Composes kind, scope and the texts (joined by a unit separator) into
  // the reusable buffer, the form every key is stored and looked up in.
  const std::string &compose(TKind kind, int64_t scope, const std::string &a, const std::string *b = nullptr) {
    return composeInto(key_, kind, scope, a, b);
  }
  static const std::string &composeInto(std::string &key, TKind kind, int64_t scope, const std::string &a,
                                        const std::string *b) {
    key.clear();
    key += char(kind);
    key.append(reinterpret_cast<const char *>(&scope), sizeof scope);
    key += a;
    if (b) {
      key += '\x1f';
      key += *b;
    }
    return key;
  }
  int64_t first(TKind kind, int64_t scope, const std::string &a, const std::string *b = nullptr) {
    const std::string &key = compose(kind, scope, a, b);
    const uint32_t e = find(key, hashOf(key));
    return e == kNone ? 0 : entries_[e].first;
  }
  // Puts the id under the key and remembers the entry for the id.
  void put(int64_t id, TKind kind, int64_t scope, const std::string &a, const std::string *b = nullptr) {
    const std::string &key = compose(kind, scope, a, b);
    const uint64_t hash = hashOf(key);
    size_t freeAt = 0;
    uint32_t e = find(key, hash, &freeAt);
    if (e == kNone) e = insert(key, hash, freeAt);
    addId(entries_[e], id);
    pendingRefs_.push_back(e);
  }
  // The same as put for each key in turn; the table slots of all keys are
  // asked from memory first, so that their cache misses overlap instead of
  // coming one after the other (a large index is mostly such misses).
  void putAll(int64_t id, const std::vector<TKeySpec> &keys) {
    prepare(keys);
    for (size_t i = 0; i < keys.size(); ++i) {
      size_t freeAt = 0;
      uint32_t e = find(batchKeys_[i], batchHashes_[i], &freeAt);
      if (e == kNone) e = insert(batchKeys_[i], batchHashes_[i], freeAt);
      addId(entries_[e], id);
      pendingRefs_.push_back(e);
    }
  }
  // first() of each key, the table slots asked from memory together.
  void firstAll(const std::vector<TKeySpec> &keys, std::vector<int64_t> &ids) {
    prepare(keys);
    ids.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      const uint32_t e = find(batchKeys_[i], batchHashes_[i]);
      ids[i] = e == kNone ? 0 : entries_[e].first;
    }
  }
  // The entries put since the last call belong to the id (its earlier ones
  // were taken out by remove).
  void finishRecord(int64_t id) {
    if (id <= 0) {
      pendingRefs_.clear();
      return;
    }
    if (size_t(id) >= ranges_.size()) ranges_.resize(size_t(id) + 1 + ranges_.size() / 2);
    TRange &range = ranges_[size_t(id)];
    // Entries the id still stands under (added again without being taken
    // out) are kept with the new ones.
    const uint32_t start = uint32_t(refs_.size());
    for (uint32_t i = 0; i < range.count; ++i) {
      const uint32_t kept = refs_[range.start + i];
      refs_.push_back(kept);
    }
    refs_.insert(refs_.end(), pendingRefs_.begin(), pendingRefs_.end());
    range = {start, uint32_t(refs_.size()) - start};
    pendingRefs_.clear();
  }
  void remove(int64_t id) {
    if (id <= 0 || size_t(id) >= ranges_.size()) return;
    TRange &range = ranges_[size_t(id)];
    for (uint32_t i = 0; i < range.count; ++i) eraseId(entries_[refs_[range.start + i]], id);
    range = {};
  }
  // The scopes other than 0 that records were put under, ascending (a
  // record that changes its scope leaves its old one listed).
  std::vector<int64_t> scopes;
  void noteScope(int64_t scope) {
    if (!scopes.empty() && scopes.back() == scope) return;
    const auto at = std::lower_bound(scopes.begin(), scopes.end(), scope);
    if (at == scopes.end() || *at != scope) scopes.insert(at, scope);
  }
  void reserve(size_t keys) {
    size_t size = 16;
    while (size < 2 * keys) size *= 2;
    if (size > table_.size()) rehash(size);
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct TEntry {
    uint64_t hash;
    const char *text;  // the key, in the arena
    uint32_t length;
    int32_t more;   // overflow list with all ids when there are several; -1 none
    int64_t first;  // the lowest id under the key; 0 none
  };
  struct TRange {
    uint32_t start = 0, count = 0;
  };

  static uint64_t hashOf(const std::string &key) { return std::hash<std::string_view>()(key); }

  // The keys composed and hashed into the batch, their table slots fetched.
  void prepare(const std::vector<TKeySpec> &keys) {
    if (batchKeys_.size() < keys.size()) batchKeys_.resize(keys.size());
    batchHashes_.resize(keys.size());
    const size_t mask = table_.empty() ? 0 : table_.size() - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string &key = composeInto(batchKeys_[i], TKind(keys[i].kind), keys[i].scope, *keys[i].a, keys[i].b);
      batchHashes_[i] = hashOf(key);
      if (!table_.empty()) __builtin_prefetch(&table_[size_t(batchHashes_[i]) & mask]);
    }
  }

  // A table slot holds the entry number + 1 in its low half and the upper
  // half of the key's hash in its high half: a probe passes other keys
  // without reading their entries.
  static uint64_t slotOf(uint64_t hash, uint32_t e) { return (hash >> 32) << 32 | (uint64_t(e) + 1); }

  // The entry of the key, or kNone with the free slot where the probe
  // ended (where the key would be placed) in freeAt.
  uint32_t find(const std::string &key, uint64_t hash, size_t *freeAt = nullptr) const {
    if (table_.empty()) return kNone;
    const size_t mask = table_.size() - 1;
    const uint64_t tag = hash >> 32;
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
      const uint64_t slot = table_[at];
      if (slot == 0) {
        if (freeAt) *freeAt = at;
        return kNone;
      }
      if (slot >> 32 != tag) continue;
      const uint32_t e = uint32_t(slot) - 1;
      const TEntry &entry = entries_[e];
      if (entry.hash == hash && std::string_view(entry.text, entry.length) == key) return e;
    }
  }
  uint32_t insert(const std::string &key, uint64_t hash, size_t freeAt) {
    const bool grow = 2 * (entries_.size() + 1) > table_.size();
    if (grow) rehash(table_.empty() ? 64 : 2 * table_.size());
    const uint32_t e = uint32_t(entries_.size());
    entries_.push_back({hash, arena_.keep(key), uint32_t(key.size()), -1, 0});
    // Unless the table grew, the probe that missed the key ended at its place.
    if (grow) place(e);
    else table_[freeAt] = slotOf(hash, e);
    return e;
  }
  void place(uint32_t e) {
    const size_t mask = table_.size() - 1;
    const uint64_t hash = entries_[e].hash;
    size_t at = size_t(hash) & mask;
    while (table_[at] != 0) at = (at + 1) & mask;
    table_[at] = slotOf(hash, e);
  }
  void rehash(size_t size) {
    // A large table is new memory every time (it is given back to the
    // system when freed): on huge pages its first filling costs a page
    // fault per 2 MB instead of one per 4 KB.
    std::vector<uint64_t> fresh;
    reserveAdvised(fresh, size);
    fresh.resize(size, 0);
    table_.swap(fresh);
    for (uint32_t e = 0; e < entries_.size(); ++e) place(e);
  }
  void addId(TEntry &entry, int64_t id) {
    if (entry.more < 0) {
      if (entry.first == 0 || entry.first == id) {
        entry.first = id;
        return;
      }
      entry.more = int32_t(overflow_.size());
      overflow_.push_back({std::min(entry.first, id), std::max(entry.first, id)});
    } else {
      insertSorted(overflow_[size_t(entry.more)], id);
    }
    entry.first = overflow_[size_t(entry.more)].front();
  }
  void eraseId(TEntry &entry, int64_t id) {
    if (entry.more < 0) {
      if (entry.first == id) entry.first = 0;
      return;
    }
    auto &ids = overflow_[size_t(entry.more)];
    ::eraseId(ids, id);
    entry.first = ids.empty() ? 0 : ids.front();
  }

  TKeyArena arena_;
  TChunkedList<TEntry> entries_;
  std::vector<uint64_t> table_;  // see slotOf; 0 free
  std::vector<std::vector<int64_t>> overflow_;
  std::vector<uint32_t> refs_;  // entry numbers of the records, range by range
  std::vector<TRange> ranges_;  // by record id
  std::vector<uint32_t> pendingRefs_;
  std::string key_;
  std::vector<std::string> batchKeys_;
  std::vector<uint64_t> batchHashes_;
};

TImportMatcher::TImportMatcher(TMiniDB *db) : db_(db) {}
TImportMatcher::~TImportMatcher() = default;

int64_t TImportMatcher::scopeOf(uint8_t recordClass, int64_t id) const {
  if (recordClass == kClassDoor) return db_->getFirstLinkedId(id, kClassBuilding);
  if (recordClass == kClassKey || recordClass == kClassCylinder || recordClass == kClassGroup)
    return db_->getKeysystemCodeIfPositive(id);
  return 0;
}

int64_t TImportMatcher::scopeOfSlot(const TImportSlot &slot, int64_t building) const {
  if (slot.recordClass == kClassDoor) return building;
  // (A placeholder's negative code finds the records made under it.)
  if (slot.recordClass == kClassKey || slot.recordClass == kClassCylinder || slot.recordClass == kClassGroup)
    return slot.keysystem;
  return 0;
}

namespace {
// The stored texts the matching reads, as getValue gives them, without
// making the record the store's current one (which would write back the
// record being edited first, once per indexed record).
void peekValues(const TMiniDB &db, int64_t id, std::string &n, std::string &n2, std::string &ext,
                const TImportRecords *held = nullptr) {
  static const std::string keys[3] = {"n", "n2", "extID"};
  if (held && held->holds(id)) {
    std::string values[3];
    held->peek(id, keys, values, 3);
    n = std::move(values[0]);
    n2 = std::move(values[1]);
    ext = std::move(values[2]);
    return;
  }
  std::string values[3];
  db.peekPlainFields(id, keys, values, 3);
  n = values[0].empty() ? std::string() : decodeStoredValue(values[0]);
  n2 = values[1].empty() ? std::string() : decodeStoredValue(values[1]);
  ext = values[2].empty() ? std::string() : decodeStoredValue(values[2]);
}
}  // namespace

namespace {
// A text the store keeps as it is but for a shift of each byte, and gives
// back unchanged.
bool keptAsItIs(const std::string &text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127 || c == '&') return false;
  return true;
}
}  // namespace

void TImportMatcher::addRecord(TClassIndex &index, int64_t id, const TImportSlot *made) {
  const int64_t scope = scopeOf(index.recordClass, id);
  std::string &n = index.n, &n2 = index.n2, &ext = index.ext;
  if (made && keptAsItIs(made->name) && keptAsItIs(made->secondName) && keptAsItIs(made->extId)) {
    n = made->name;
    n2 = made->secondName;
    ext = made->extId;
  } else {
    peekValues(*db_, id, n, n2, ext, held);
  }
  putRecordKeys(index, id, scope, db_->isActive(id));
}

void TImportMatcher::putRecordKeys(TClassIndex &index, int64_t id, int64_t scope, bool active) {
  using K = TClassIndex;
  std::string &n = index.n, &n2 = index.n2, &ext = index.ext;
  if (index.recordClass == kClassKey && scope != 0) index.noteScope(scope);
  // The keys in the order they were always put (entries are numbered so).
  std::vector<TKeySpec> &keys = keySpecs_;
  keys.clear();
  if (!ext.empty()) keys.push_back({K::kExtId, scope, &ext, nullptr});
  if (active) {
    keys.push_back({K::kExact, scope, &n, &n2});
    upperInto(index.un, n);
    upperInto(index.un2, n2);
    keys.push_back({K::kUpper, scope, &index.un, &index.un2});
    if (index.recordClass != kClassKey) {
      matchFormInto(index.nn, index.un);
      matchFormInto(index.nn2, index.un2);
      keys.push_back({K::kNormal, scope, &index.nn, &index.nn2});
    }
    if (index.recordClass == kClassPerson) {
      // The forms of the stored name that an imported name without comma is
      // compared with, and (for a stored name without comma) those an
      // imported name with comma is compared with after its own swap.
      std::string &form = index.form;
      personFormOfUpperInto(form, index.un);
      index.direct[0].assign(form);
      size_t directs = 2, commas = 0;
      if (form.find(',') != std::string::npos) {
        swapAtCommaInto(index.direct[1], form);
        swapAtBlankInto(index.direct[2], index.direct[1]);
        directs = 3;
      } else {
        swapAtBlankInto(index.direct[1], form);
        index.comma[0].assign(form);
        index.comma[1].assign(index.direct[1]);
        commas = 2;
      }
      for (size_t k = 0; k < directs; ++k) keys.push_back({K::kDirect, 0, &index.direct[k], nullptr});
      for (size_t k = 0; k < commas; ++k) keys.push_back({K::kComma, 0, &index.comma[k], nullptr});
    }
  }
  index.putAll(id, keys);
  index.finishRecord(id);
}

void TImportMatcher::removeRecord(TClassIndex &index, int64_t id) { index.remove(id); }

TImportMatcher::TClassIndex &TImportMatcher::indexOf(uint8_t recordClass) {
  auto &slot = indexes_[recordClass];
  if (slot) return *slot;
  slot = std::make_unique<TClassIndex>();
  slot->recordClass = recordClass;
  TItemList ids;
  db_->getIdsOfClass(recordClass, &ids);
  const size_t expected = size_t(ids.count()) + (recordClass == expectedClass ? expectedNew : 0);
  slot->reserve(expected * (recordClass == kClassPerson ? 7 : 4));
  for (int64_t id : ids) addRecord(*slot, id);
  return *slot;
}

void TImportMatcher::recordChanged(int64_t id) {
  const uint8_t recordClass = db_->getRecordClass(id);
  if (recordClass == kClassBuilding && buildingsBuilt_) {
    auto old = buildingKeys_.find(id);
    if (old != buildingKeys_.end()) {
      auto entry = buildings_.find(old->second);
      if (entry != buildings_.end()) eraseId(entry->second, id);
      buildingKeys_.erase(old);
    }
    if (db_->isActive(id)) {
      std::string text;
      db_->getDisplayText(text, id);
      if (text.empty()) db_->getValue(text, id, "n");
      const std::string key = upperStr(trimStr(text));
      insertSorted(buildings_[key], id);
      buildingKeys_[id] = key;
    }
  }
  auto index = indexes_.find(recordClass);
  if (index == indexes_.end() || !index->second) return;
  removeRecord(*index->second, id);
  addRecord(*index->second, id);
}

namespace {
int64_t firstOf(const std::unordered_map<std::string, std::vector<int64_t>> &map, const std::string &key) {
  auto found = map.find(key);
  return found == map.end() || found->second.empty() ? 0 : found->second.front();
}
}  // namespace

int64_t TImportMatcher::matchByName(TClassIndex &index, const TImportSlot &slot, int64_t scope) {
  using K = TClassIndex;
  // Every key the rules below may ask, looked up together (a miss of a
  // large index costs a trip to memory; these overlap). The first rule
  // that finds a record decides, as if each were asked only after the
  // one before it found nothing.
  std::vector<TKeySpec> &keys = keySpecs_;
  keys.clear();
  keys.push_back({K::kExact, scope, &slot.name, &slot.secondName});
  upperInto(index.un, slot.name);
  upperInto(index.un2, slot.secondName);
  keys.push_back({K::kUpper, scope, &index.un, &index.un2});
  const bool normal = index.recordClass != kClassKey;
  if (normal) {
    matchFormInto(index.nn, index.un);
    matchFormInto(index.nn2, index.un2);
    keys.push_back({K::kNormal, scope, &index.nn, &index.nn2});
  }
  const bool person = index.recordClass == kClassPerson && !slot.name.empty();
  bool withComma = false;
  if (person) {
    personFormOfUpperInto(index.form, index.un);
    keys.push_back({K::kDirect, 0, &index.form, nullptr});
    withComma = index.form.find(',') != std::string::npos;
    if (withComma) {
      swapAtCommaInto(index.swapped, index.form);
      keys.push_back({K::kComma, 0, &index.swapped, nullptr});
    }
  }
  index.firstAll(keys, foundIds_);
  size_t at = 0;
  int64_t id = foundIds_[at++];
  if (id == 0) id = foundIds_[at];
  ++at;
  if (normal) {
    if (id == 0) id = foundIds_[at];
    ++at;
  }
  if (id == 0 && person) {
    const int64_t direct = foundIds_[at];
    const int64_t comma = withComma ? foundIds_[at + 1] : 0;
    if (direct == 0) id = comma;
    else if (comma == 0) id = direct;
    else id = std::min(direct, comma);
  }
  if (id != 0 && !slot.extId.empty()) {
    const std::string *ext = phantomExtId(id);
    if (!ext) {
      peekValues(*db_, id, index.n, index.n2, index.ext, held);
      ext = &index.ext;
    }
    if (!ext->empty() && *ext != slot.extId) return 0;
  }
  return id;
}

std::string TImportMatcher::extIdOf(int64_t id) {
  if (const std::string *ext = phantomExtId(id)) return *ext;
  if (id <= 0 || !db_) return std::string();
  std::string n, n2, ext;
  peekValues(*db_, id, n, n2, ext, held);
  return ext;
}

const std::string *TImportMatcher::phantomExtId(int64_t id) const {
  if (firstPhantom_ == 0 || id < firstPhantom_ || id >= nextPhantom_) return nullptr;
  return &phantomExtIds_[size_t(id - firstPhantom_)];
}

int64_t TImportMatcher::findSlotRecord(TImportSlot &slot) {
  if (slot.record != 0) return slot.record;
  if (slot.dbId < 0 || !db_) return 0;
  if (slot.dbId > 0 && db_->getRecordClass(slot.dbId) == slot.recordClass) {
    slot.record = slot.dbId;
    return slot.record;
  }
  if (slot.recordClass == 0) return 0;
  TClassIndex &index = indexOf(slot.recordClass);
  const int64_t scope = scopeOfSlot(slot, slot.building);
  int64_t id = 0;
  if (!slot.extId.empty()) id = index.first(TClassIndex::kExtId, scope, slot.extId);
  if (id == 0) id = matchByName(index, slot, scope);
  if (id == 0 && slot.recordClass == kClassDoor && overwriteDoors && slot.building != 0) {
    if (!slot.extId.empty()) id = index.first(TClassIndex::kExtId, 0, slot.extId);
    if (id == 0) id = matchByName(index, slot, 0);
  }
  if (id == 0 && slot.recordClass == kClassKey && keysInAnyKeysystem && scope == 0) {
    int64_t found = 0;
    int32_t systems = 0;
    for (const int64_t other : index.scopes) {
      int64_t key = slot.extId.empty() ? 0 : index.first(TClassIndex::kExtId, other, slot.extId);
      if (key == 0) key = matchByName(index, slot, other);
      if (key != 0 && ++systems == 1) found = key;
    }
    if (systems == 1) id = found;
  }
  slot.record = id;
  return id;
}

std::vector<int64_t> TImportMatcher::keysystemsWithKey(TImportSlot &slot) {
  std::vector<int64_t> codes;
  if (slot.recordClass != kClassKey || !keysInAnyKeysystem || scopeOfSlot(slot, 0) != 0 || !db_) return codes;
  TClassIndex &index = indexOf(kClassKey);
  for (const int64_t other : index.scopes) {
    int64_t key = slot.extId.empty() ? 0 : index.first(TClassIndex::kExtId, other, slot.extId);
    if (key == 0) key = matchByName(index, slot, other);
    if (key != 0) codes.push_back(other);
  }
  return codes;
}

void TImportMatcher::takeDoorIntoBuilding(TImportSlot &slot) {
  const int64_t id = slot.record;
  if (checkOnly || !overwriteDoors || slot.recordClass != kClassDoor || id <= 0 || slot.building <= 0 || !db_) return;
  if (scopeOf(kClassDoor, id) != 0) return;
  if (held) {
    held->handOver(id);
    held->leave();
  }
  setSingleLinkNested(id, slot.building, kClassDoor, kClassBuilding);
  recordChanged(id);
}

int64_t TImportMatcher::createPhantomRecord(TImportSlot &slot) {
  if (slot.recordClass == 0 || slot.name.empty() || slot.record != 0 || !db_) return slot.record;
  if (firstPhantom_ == 0) firstPhantom_ = nextPhantom_ = std::max<int64_t>(db_->lastId, 0) + 1;
  const int64_t id = nextPhantom_++;
  phantomExtIds_.push_back(slot.extId);
  TClassIndex &index = indexOf(slot.recordClass);
  index.n = slot.name;
  index.n2 = slot.secondName;
  index.ext = slot.extId;
  putRecordKeys(index, id, scopeOfSlot(slot, slot.building), true);
  if (slot.recordClass == kClassBuilding) adoptPhantomBuilding(slot.name, id);
  slot.record = id;
  return id;
}

void TImportMatcher::adoptPhantomBuilding(const std::string &name, int64_t id) {
  findBuildingByName(name);  // (the names are read once)
  const std::string key = upperStr(trimStr(name));
  if (key.empty()) return;
  insertSorted(buildings_[key], id);
  buildingKeys_[id] = key;
}

void TImportMatcher::adoptPhantomKeysystem(const std::string &name, int64_t code) {
  if (!keysystemsBuilt_) buildKeysystemNames();
  keysystems_.emplace(upperStr(trimStr(name)), code);
}

int64_t TImportMatcher::createSlotRecord(TImportSlot &slot) {
  if (slot.recordClass == 0 || slot.name.empty() || slot.record != 0 || !db_) return slot.record;
  int64_t id = 0;
  if (held) {
    // Made as newNamedRecord makes it; any record that gets more than its
    // names is the store's at once.
    id = held->newRecord(slot.recordClass);
    if (id == 0) return 0;
    held->setValue(id, "n", slot.name);
    if (!slot.secondName.empty()) held->setValue(id, "n2", slot.secondName);
    if (slot.recordClass == kClassPerson && slot.building == 0) {
      if (!slot.extId.empty()) held->setValue(id, "extID", slot.extId);
      slot.record = id;
      auto index = indexes_.find(slot.recordClass);
      if (index != indexes_.end() && index->second) addRecord(*index->second, id, &slot);
      return id;
    }
    held->handOver(id);
  } else {
    id = db_->newNamedRecord(slot.recordClass, slot.name, slot.secondName);
  }
  if (id == 0) return 0;
  if ((slot.recordClass == kClassDoor || slot.recordClass == kClassPerson) && slot.building != 0)
    setSingleLinkNested(id, slot.building, slot.recordClass, kClassBuilding);
  if ((slot.recordClass == kClassKey || slot.recordClass == kClassCylinder || slot.recordClass == kClassGroup) &&
      slot.keysystem > 0)
    db_->setKeysystemCode(id, slot.keysystem);
  if (!slot.extId.empty()) db_->setValue(id, "extID", slot.extId);
  if (slot.recordClass == kClassUser) {
    // Nobody knows this password: the user cannot log in before the users
    // page has set one (an empty password would let anybody in).
    std::string secret;
    randomAlnum(secret, 32);
    storeUserPassword(db_, id, secret);
  }
  slot.record = id;
  if (slot.recordClass == kClassBuilding && buildingsBuilt_) {
    const std::string key = upperStr(trimStr(slot.name));
    insertSorted(buildings_[key], id);
    buildingKeys_[id] = key;
  }
  auto index = indexes_.find(slot.recordClass);
  if (index != indexes_.end() && index->second) addRecord(*index->second, id);
  return id;
}

int64_t TImportMatcher::findBuildingByName(const std::string &name) {
  const std::string key = upperStr(trimStr(name));
  if (key.empty() || !db_) return 0;
  if (!buildingsBuilt_) {
    buildingsBuilt_ = true;
    TItemList ids;
    db_->getActiveIdsOfClass(kClassBuilding, &ids);
    std::string text;
    for (int64_t id : ids) {
      db_->getDisplayText(text, id);
      const std::string k = upperStr(trimStr(text));
      buildings_[k].push_back(id);
      buildingKeys_[id] = k;
    }
  }
  return firstOf(buildings_, key);
}

void TImportMatcher::buildKeysystemNames() {
  keysystemsBuilt_ = true;
  keysystems_.clear();
  TStringList names;
  addKeysystemTableNames(&names, false);
  addBuildingKeysystems(&names, false);
  for (int32_t i = 0; i < names.Count(); ++i)
    keysystems_.emplace(upperStr(trimStr(names.Strings(i))),
                        static_cast<int64_t>(reinterpret_cast<intptr_t>(names.Objects(i))));
}

int64_t TImportMatcher::findKeysystemByName(const std::string &name) {
  const std::string key = upperStr(trimStr(name));
  if (key.empty()) return 0;
  if (!keysystemsBuilt_) buildKeysystemNames();
  auto found = keysystems_.find(key);
  return found == keysystems_.end() ? 0 : found->second;
}

int64_t TImportMatcher::keysystemCodeForName(const std::string &name) {
  int64_t code = findKeysystemByName(name);
  if (code != 0) return code;
  code = ::keysystemCodeForName(trimStr(name));
  if (code != 0) keysystems_.emplace(upperStr(trimStr(name)), code);
  return code;
}

bool setSingleLinkNested(int64_t id, int64_t other, uint8_t classOfId, uint8_t classOfOther) {
  if (!DB || id == 0) return false;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) return false;
  if (!DB->setSingleLink(id, other, classOfId, classOfOther, token)) return false;  // the level was given back
  DB->unlockDatabaseFile(token);
  return true;
}

bool writeImportValue(int64_t record, const TField *field, const std::string &text, TImportSlots &slots,
                      TImportMatcher *matcher, bool totalAndStock) {
  if (record == 0 || !field || field->dbField.empty() || text.empty() || !DB) return false;
  const std::string &key = field->dbField;
  const uint8_t recordClass = DB->getRecordClass(record);
  if (key.size() >= 2 && key.front() == '(' && key.back() == ')') {
    const std::string word = key.substr(1, key.size() - 2);
    if (word == "n12") {
      std::string name = text, second;
      splitTrailingBracket(name, second);
      DB->setValue(record, "n", name);
      DB->setValue(record, "n2", second);
      if (matcher) matcher->recordChanged(record);
      return true;
    }
    if (word == "r") {
      std::string remark;
      brTextToLines(remark, text, false);
      DB->setValue(record, "r", remark);
      return true;
    }
    // A total alone gives the stock (a key's total less its copies out), a
    // stock alone the total; given both, each is what its column says.
    if (word == "total") {
      DB->setValue(record, "total", text);
      if (totalAndStock) return true;
      if (recordClass == kClassKey) DB->setIntValue(record, "cnt", storedCount(text) - countCopiesOut(record));
      else if (recordClass == kClassCylinder) DB->deleteValue(record, "ccnt");
      return true;
    }
    if (word == "cnt") {
      setStockCountText(record, text, recordClass);
      if (recordClass == kClassKey && !totalAndStock)
        DB->setIntValue(record, "total", countCopiesOut(record) + storedCount(text));
      return true;
    }
    if (word == "kt") {
      const int32_t type = keyTypeCodeFromText(text);
      if (type <= 0) return false;
      DB->setIntValue(record, "kt", type);
      return true;
    }
    if (word == "LonelyRef" || word == "MultiRef") {
      const int64_t owner = slots[field->classId].record;
      if (owner == 0) return false;
      if (word == "LonelyRef") {
        if (!setSingleLinkNested(owner, record, field->classId, field->refClass)) return false;
      } else {
        DB->link(owner, record, field->classId, field->refClass);
      }
      if (matcher) matcher->recordChanged(owner);
      return true;
    }
    return false;
  }
  if (equalsNoCaseAscii(field->fieldName, "date")) {
    const TPackedDate date = strToPackedDate(text, true, false);
    if (date == 0) return false;
    DB->setValue(record, key, packedDateToIsoStr(date));
    return true;
  }
  DB->setValue(record, key, text);
  if (matcher && (key == "n" || key == "n2" || key == "extID")) matcher->recordChanged(record);
  return true;
}

// ---- Links of a long run ---------------------------------------------------------------------

uint32_t TImportLinkBatch::entryOtherThanLast(int64_t id, uint8_t list) {
  // A run links one record to many others in a row, often both ways (a
  // group to its cylinders): the entries of the last two adds are taken
  // again without a look-up.
  if (id == before_.id && list == before_.list) {
    std::swap(last_, before_);
    return last_.at;
  }
  if (2 * (size_t(entries_) + 1) > slots_.size()) growSlots();
  uint32_t &slot = slots_[slotOf(id, list)];
  if (slot == 0) {
    if ((entries_ >> kBlockBits) == entryBlocks_.size())
      entryBlocks_.push_back(std::make_unique_for_overwrite<TEntry[]>(size_t(1) << kBlockBits));
    TEntry &e = entryAt(entries_);
    e.id = id;
    e.count = 0;
    e.list = list;
    e.fill = kChunkWords;
    slot = ++entries_;
  }
  before_ = last_;
  last_ = TRecent{id, list, slot - 1};
  return last_.at;
}

void TImportLinkBatch::takeChunk(TEntry &e) {
  if ((chunks_ >> kBlockBits) == blocks_.size())
    blocks_.push_back(std::make_unique_for_overwrite<TChunk[]>(size_t(1) << kBlockBits));
  chunk(chunks_).next = 0;
  // (The first chunk is taken while the entry counts only the ids in
  // itself; a wide id's three words fit in that chunk, so no later chunk
  // is taken at that count.)
  if (e.count == kInlineIds) e.head = chunks_;
  else chunk(e.tail).next = chunks_;
  e.tail = chunks_++;
  e.fill = 0;
}

void TImportLinkBatch::putWide(TEntry &e, int64_t otherId) {
  putWord(e, kWideMark);
  putWord(e, uint32_t(uint64_t(otherId)));
  putWord(e, uint32_t(uint64_t(otherId) >> 32));
}

size_t TImportLinkBatch::slotOf(int64_t id, uint8_t list) const {
  const size_t mask = slots_.size() - 1;
  size_t at = size_t(((uint64_t(id) << 8 | list) * 0x9E3779B97F4A7C15ull) >> 24) & mask;
  for (;; at = (at + 1) & mask) {
    const uint32_t taken = slots_[at];
    if (taken == 0) return at;
    const TEntry &e = entryAt(taken - 1);
    if (e.id == id && e.list == list) return at;
  }
}

void TImportLinkBatch::reserve(size_t entries) {
  // (As growSlots keeps it: at most half of the table used.)
  size_t size = std::max<size_t>(64, slots_.size());
  while (size < 2 * (entries + 1)) size *= 2;
  if (size == slots_.size() || size > (size_t(1) << 31)) return;
  if (entries_ == 0) slots_.assign(size, 0);
  else while (slots_.size() < size) growSlots();
}

void TImportLinkBatch::growSlots() {
  slots_.assign(std::max<size_t>(64, 2 * slots_.size()), 0);
  // (No two entries are the same: each takes the first free place.)
  const size_t mask = slots_.size() - 1;
  for (uint32_t i = 0; i < entries_; ++i) {
    const TEntry &e = entryAt(i);
    size_t at = size_t(((uint64_t(e.id) << 8 | e.list) * 0x9E3779B97F4A7C15ull) >> 24) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = i + 1;
  }
}

const std::vector<int64_t> &TImportLinkBatch::gather(uint32_t at) const {
  const TEntry &e = entryAt(at);
  gathered_.resize(e.count);
  int64_t *const to = gathered_.data();
  const uint32_t first = std::min(e.count, kInlineIds);
  for (uint32_t i = 0; i < first; ++i) to[i] = e.first[i];
  if (e.count == first) return gathered_;
  const TChunk *c = &chunk(e.head);
  uint32_t w = 0;
  const auto word = [&] {
    if (w == kChunkWords) {
      c = &chunk(c->next);
      w = 0;
    }
    return c->words[w++];
  };
  for (uint32_t i = first; i < e.count; ++i) {
    const uint32_t id = word();
    if (id != kWideMark) {
      to[i] = int64_t(id);
      continue;
    }
    const uint64_t low = word();
    to[i] = int64_t(uint64_t(word()) << 32 | low);
  }
  return gathered_;
}

void TImportLinkBatch::link(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther) {
  if (id == 0 || otherId == 0 || id == otherId) return;
  add(id, classOfOther, otherId);
  add(otherId, classOfThis, id);
}

void TImportLinkBatch::linkOneWay(int64_t id, int64_t otherId, uint8_t classOfOther) {
  if (id == 0 || otherId == 0 || id == otherId) return;
  add(id, classOfOther, otherId);
}

void TImportLinkBatch::linkOneWayAll(int64_t id, const std::vector<int64_t> &others, uint8_t classOfOther) {
  // (No entry for none: an entry keeps its place from its first id.)
  if (id == 0 || std::none_of(others.begin(), others.end(), [id](int64_t other) { return other != 0 && other != id; }))
    return;
  const uint32_t at = entry(id, classOfOther);
  for (const int64_t otherId : others)
    if (otherId != 0 && otherId != id) append(at, otherId);
}

void TImportLinkBatch::linkEachOneWay(const std::vector<int64_t> &ids, int64_t otherId, uint8_t classOfOther,
                                      TPlaces &places) {
  constexpr uint32_t kNone = UINT32_MAX;
  if (otherId == 0) return;
  if (places.flush != flushes_ || places.at.size() != ids.size()) {
    places.flush = flushes_;
    places.at.assign(ids.size(), kNone);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const int64_t id = ids[i];
    if (id == 0 || id == otherId) continue;
    if (places.at[i] == kNone) places.at[i] = entry(id, classOfOther);
    append(places.at[i], otherId);
  }
}

const std::vector<int64_t> &TImportLinkBatch::pendingIds(int64_t id, uint8_t list) const {
  gathered_.clear();
  if (slots_.empty()) return gathered_;
  const uint32_t slot = slots_[slotOf(id, list)];
  return slot == 0 ? gathered_ : gather(slot - 1);
}

void TImportLinkBatch::flush(TImportRecords *held) {
  if (DB && entries_ != 0) {
    DB->beginUpdate();
    // The records come in the order of their first link, spread over the
    // run's records: each is fetched some records ahead, its line a few
    // records later.
    constexpr uint32_t kRecordAhead = 16, kLineAhead = 8;
    for (uint32_t i = 0; i < entries_; ++i) {
      const std::vector<int64_t> &ids = gather(i);
      const TEntry &e = entryAt(i);
      if (held) {
        if (i + kRecordAhead < entries_) held->prefetch(entryAt(i + kRecordAhead).id, false);
        if (i + kLineAhead < entries_) held->prefetch(entryAt(i + kLineAhead).id, true);
        held->addLinkedIds(e.id, ids, e.list);
      } else {
        DB->addLinkedIds(e.id, ids, e.list);
      }
    }
    DB->endUpdate();
  }
  entryBlocks_.clear();
  entries_ = 0;
  slots_.clear();
  blocks_.clear();
  chunks_ = 0;
  last_ = before_ = TRecent{};
  ++flushes_;
}

// ---- Link removal of a long run --------------------------------------------------------------

void TLinkRemovalBatch::takeOwnSide(int64_t id, bool includeClass66) {
  if (id <= 0) return;
  if (!store_.selectRecord(id)) return;
  // Read in the edit buffer itself: nothing changes it before the ids are
  // collected.
  const TQStringList &fields = *store_.editRecord;
  // The class as the store's routine reads it: the first "c=" field.
  std::string classText;
  fields.getValue(classText, 'c');
  int64_t cls = 0;
  if (!plainDigits(classText, cls) || cls > 255) return;
  // The linked ids in the routine's order, each with the list it stands in:
  // link lists from the last field to the first. Anything but plain ids is
  // left to the routine itself.
  std::vector<TEdit> own;
  for (int32_t i = fields.Count() - 1; i >= 0; --i) {
    const std::string &f = fields.items()[size_t(i)].text;
    const size_t eq = f.find('=');
    if (eq == std::string::npos || eq < 2 || eq + 1 >= f.size()) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    if (!plainDigits(std::string_view(f).substr(1, eq - 1), n)) return;
    if (n > 255 || (n == 66 && !includeClass66)) continue;
    const std::string_view list = std::string_view(f).substr(eq + 1);
    size_t start = 0;
    for (;;) {
      const size_t end = list.find(';', start);
      const std::string_view element = list.substr(start, end == std::string_view::npos ? end : end - start);
      int64_t other = 0;
      if (!element.empty()) {
        if (!plainDigits(element, other) || other == id) return;
        if (other > 0) own.push_back({other, uint8_t(n)});
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  applyRemovals(id, own);
  for (const TEdit &edit : own)
    pending_[edit.removed].push_back({id, reverseLinkList(edit.list, uint8_t(cls))});
}

void TLinkRemovalBatch::applyRemovals(int64_t id, const std::vector<TEdit> &edits) {
  if (edits.empty() || !store_.selectRecord(id)) return;
  // Edit j takes effect when its id still stands in its list: it was there
  // at the start and no earlier edit of that list removed it.
  // Each list is then rebuilt once without every such id: dropping elements
  // one id after the other and joining the rest with ';' comes to the same.
  // Elements are compared as numbers where their text is the id's own
  // (digits without a leading zero); any other element is never removed.
  size_t lastEffective = edits.size();
  std::vector<uint8_t> lists;
  for (const TEdit &edit : edits)
    if (std::find(lists.begin(), lists.end(), edit.list) == lists.end()) lists.push_back(edit.list);
  std::string list;
  std::vector<std::string_view> elements;
  std::vector<int64_t> elementIds, present;
  std::vector<std::pair<int64_t, size_t>> hits;  // id, edit
  std::vector<int64_t> removed;
  for (uint8_t n : lists) {
    getLinkListText(list, &store_, id, n);
    splitLinkList(list, elements, elementIds);
    present = elementIds;
    std::sort(present.begin(), present.end());
    hits.clear();
    for (size_t j = 0; j < edits.size(); ++j)
      if (edits[j].list == n && std::binary_search(present.begin(), present.end(), edits[j].removed))
        hits.emplace_back(edits[j].removed, j);
    if (hits.empty()) continue;
    // The first edit of each id is the one that takes effect.
    std::sort(hits.begin(), hits.end());
    removed.clear();
    size_t lastOfList = 0;
    for (size_t h = 0; h < hits.size(); ++h) {
      if (h > 0 && hits[h].first == hits[h - 1].first) continue;
      removed.push_back(hits[h].first);
      lastOfList = std::max(lastOfList, hits[h].second);
    }
    std::string kept;
    kept.reserve(list.size());
    bool first = true;
    for (size_t e = 0; e < elements.size(); ++e) {
      if (elementIds[e] > 0 && std::binary_search(removed.begin(), removed.end(), elementIds[e])) continue;
      if (!first) kept.push_back(';');
      kept.append(elements[e]);
      first = false;
    }
    // Written as the store writes a link list: the text as it stands.
    if (!store_.selectRecord(id) || !store_.editRecord->setValueX("l" + std::to_string(n), toValidUtf8(kept)))
      continue;
    store_.editDirty = true;
    if (lastEffective == edits.size() || lastOfList > lastEffective) lastEffective = lastOfList;
  }
  // The record's texts were refreshed after each list edit, the last time
  // after the last effective one, with the link values of the edits before
  // it already gone.
  for (size_t j = 0; j < edits.size(); ++j) {
    if (j == lastEffective && store_.selectRecord(id)) store_.refreshCurrentRecordCaches();
    store_.removeLinkValues(id, edits[j].removed, false);
  }
}

void TLinkRemovalBatch::settle(int64_t id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  const std::vector<TEdit> edits = std::move(found->second);
  pending_.erase(found);
  applyRemovals(id, edits);
}

void TLinkRemovalBatch::settleAll() {
  std::vector<int64_t> ids;
  ids.reserve(pending_.size());
  for (const auto &entry : pending_) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  for (int64_t id : ids) settle(id);
}

bool TLinkRemovalBatch::deactivateRecord(int64_t id) {
  settle(id);
  takeOwnSide(id, false);
  // What is left (nothing, for plain links) goes the store's own way.
  return store_.deactivateRecord(id);
}

bool TLinkRemovalBatch::deleteRecord(int64_t id) {
  settle(id);
  takeOwnSide(id, true);
  return store_.deleteRecord(id);
}

// ---- Records a long run makes ----------------------------------------------------------------

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// What held values are coded with (taken once: every new field asks).
const TPlainShiftTable &shiftTable = plainShiftTable();

// A key's bytes copied (keys are a few bytes: moved from both ends at once,
// each end read before anything is written, so that up to 8 bytes may be
// moved within the place they stand in).
inline void copyKey(char *to, std::string_view key) {
  const size_t n = key.size();
  const char *from = key.data();
  if (n >= 4 && n <= 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n >= 2 && n < 4) {
    uint16_t head, tail;
    std::memcpy(&head, from, 2);
    std::memcpy(&tail, from + n - 2, 2);
    std::memcpy(to, &head, 2);
    std::memcpy(to + n - 2, &tail, 2);
  } else if (n == 1) {
    *to = *from;
  } else {
    std::memmove(to, from, n);
  }
}

// A record's keys as bits of a mask (ASCII letters without case), so that
// a key the record lacks, as most keys a run sets on a new record, is known
// without walking its fields: two bits per key, of the key's text up to its
// first "=" (sign: whether there is one).
// (Each byte is taken with bit 5 set: letters of either case alike, and a
// few other bytes with them, which only makes a key look present.)
uint64_t keyBits(std::string_view key, bool &sign) {
  using TKeyFacts = TImportRecords::TKeyFacts;
  uint32_t h = TKeyFacts::hashStart;
  sign = false;
  for (const char c : key) {
    if (c == '=') {
      sign = true;
      break;
    }
    h = TKeyFacts::hashStep(h, c);
  }
  return TKeyFacts::bitsOf(h);
}
// The bits of a field's key ("key=value").
uint64_t fieldKeyBits(std::string_view field) {
  bool sign = false;
  return keyBits(field, sign);
}

// The key "l<list>" of a link list, at `to` (room for 4 bytes); its end.
inline char *writeLinkKey(char *to, uint8_t list) {
  *to = 'l';
  return writeDecimal(to + 1, list);
}

// The bits of each link list's key (every link step asks).
const std::array<uint64_t, 256> linkKeyBits = [] {
  std::array<uint64_t, 256> bits{};
  for (size_t list = 0; list < bits.size(); ++list) {
    char key[4];
    bits[list] = fieldKeyBits(std::string_view(key, size_t(writeLinkKey(key, uint8_t(list)) - key)));
  }
  return bits;
}();

}  // namespace

bool importHoldsNewRecords = true;

TImportRecords::TImportRecords(TMiniDB &store) : store_(store), hold_(importHoldsNewRecords) {
  classRoom_.fill(kDefaultRoom);
  lastOfClass_.fill(-1);
  if (!hold_) return;
  // A month copy the store makes on its own (at the flush of one of its
  // records) holds the run's records as their lines would stand.
  outerBeforeMonthCopy_ = std::move(store_.beforeMonthCopyOutside);
  store_.beforeMonthCopyOutside = [this] { writeLinesForMonthCopy(); };
}

TImportRecords::~TImportRecords() {
  if (hold_) store_.beforeMonthCopyOutside = std::move(outerBeforeMonthCopy_);
}

char *TImportRecords::TLineRoom::takeMore(size_t n, uint32_t &block) {
  // A line longer than a quarter block gets a block of its own; the free
  // part of the last one stays for the next lines.
  if (n > kBlock / 4) {
    block = uint32_t(blocks_.size());
    blocks_.push_back(TBlock{std::make_unique_for_overwrite<char[]>(n), 0});
    return blocks_.back().bytes.get();
  }
  if (n > left_) {
    last_ = uint32_t(blocks_.size());
    blocks_.push_back(TBlock{std::make_unique_for_overwrite<char[]>(kBlock), 0});
    next_ = blocks_.back().bytes.get();
    left_ = kBlock;
  }
  char *at = next_;
  next_ += n;
  left_ -= n;
  block = last_;
  return at;
}

bool TImportRecords::TLineRoom::extendLast(const char *at, size_t room, size_t n) {
  if (at == nullptr || at + room != next_ || n > left_) return false;
  next_ += n;
  left_ -= n;
  return true;
}

void TImportRecords::TLineRoom::releaseUncounted() {
  for (TBlock &block : blocks_)
    if (block.places == 0) block.bytes.reset();
  // (Nothing is taken from a block given back.)
  next_ = nullptr;
  left_ = 0;
}

void TImportRecords::TLineRoom::clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  last_ = 0;
}

void TImportRecords::prefetch(int64_t id, bool line) const {
  // (Looked up without becoming the last record looked up.)
  const int32_t index = indexOf(id);
  if (index < 0) return;
  const TRecord &r = records_[size_t(index)];
  if (line) {
    // (Where the fields are looked for and where a field added goes.)
    __builtin_prefetch(r.line.view().data());
    __builtin_prefetch(r.line.end());
    __builtin_prefetch(r.line.lastItem());
    return;
  }
  const char *const at = reinterpret_cast<const char *>(&r);
  for (size_t offset = 0; offset < sizeof(TRecord); offset += 64) __builtin_prefetch(at + offset);
}

void TImportRecords::TLine::makeRoom(TLineRoom &room, size_t n, size_t items) {
  // (Half as much again: a line growing by many appends, as a long link
  // list, moves a few times only.)
  const size_t needed = roomFor(size_ + n, size_t(items_) + items);
  const size_t wanted = std::max(needed, roomFor(size_t(room_) + room_ / 2, 0));
  const size_t itemBytes = kItem * size_t(items_);
  if (room.extendLast(bytes_, room_, wanted - room_)) {
    // The items move to the place's new end.
    std::memmove(bytes_ + wanted - itemBytes, bytes_ + room_ - itemBytes, itemBytes);
    room_ = uint32_t(wanted);
    return;
  }
  char *const moved = room.take(wanted, block_);
  if (size_) std::memcpy(moved, bytes_, size_);
  if (itemBytes) std::memcpy(moved + wanted - itemBytes, bytes_ + room_ - itemBytes, itemBytes);
  bytes_ = moved;
  room_ = uint32_t(wanted);
}

// ---- a held record's line ----

// A field text is read back from an item quoted by the line writer: the
// quotes around it dropped, each doubled quote made one.
std::string_view TImportRecords::fieldText(const TRecord &r, TFound field, std::string &temp) const {
  const TItem item = r.line.item(size_t(field.index));
  const std::string_view raw = r.line.view().substr(field.start, item.size());
  if (!item.quoted()) return raw;
  temp.clear();
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    temp += inner[i];
    if (inner[i] == '"') ++i;
  }
  return temp;
}

namespace {
// Whether the field "key=..." is the key's: its name is the key, ASCII
// letters without case.
bool fieldOfKey(std::string_view field, std::string_view key) {
  const size_t n = key.size();
  if (field.size() <= n || field[n] != '=') return false;
  size_t k = 0;
  while (k < n && lowerAscii(field[k]) == lowerAscii(key[k])) ++k;
  return k == n;
}
}  // namespace

// The index of the field "key=..." as the edit buffer finds it (ASCII
// letters without case); -1 when absent. The run's records hold only the
// store's own keys and those the importers set, all ASCII. recordBits has
// the bits of every key before the first "=" of a field; bits gets the bits
// of the key (up to a "=" in it, as a field's key reads).
TImportRecords::TFound TImportRecords::fieldIndex(const TRecord &r, std::string_view key, uint64_t &bits) const {
  bool sign = false;
  bits = keyBits(key, sign);
  // (A key holding "=" is looked for among all fields.)
  if ((r.keyBits & bits) != bits && !sign) return TFound{};
  // A key without a double quote is compared with a quoted item's bytes
  // after its opening quote: up to the first double quote they are the
  // field's own.
  const bool plainKey = key.find('"') == std::string_view::npos;
  const char *const line = r.line.view().data();
  size_t start = 0;
  for (size_t i = 0, items = r.line.items(); i < items; ++i) {
    const TItem item = r.line.item(i);
    const TFound here{int32_t(i), uint32_t(start)};
    start += item.size() + 1;
    std::string_view f;
    if (!item.quoted()) f = std::string_view(line + here.start, item.size());
    else if (plainKey) f = std::string_view(line + here.start + 1, item.size() - 2);
    else f = fieldText(r, here, quotedField_);
    if (fieldOfKey(f, key)) return here;
  }
  return TFound{};
}

TImportRecords::TFound TImportRecords::fieldIndex(const TRecord &r, std::string_view key) const {
  uint64_t bits = 0;
  return fieldIndex(r, key, bits);
}

// A plain key names one field of a held line at most: setting it again
// replaces that field. Only a key holding "=" adds a field each time, and
// such a field may start as the plain key's does; a record that got one is
// looked through from its start. Otherwise the one field is found from the
// line's end, where a run's link lists and counts stand (the items before
// it, and their bytes, not read).
TImportRecords::TFound TImportRecords::fieldIndexFromEnd(const TRecord &r, std::string_view key, uint64_t &bits) const {
  // (A key holding "=" or a double quote is looked for the other way.)
  if (r.keySigned || key.empty() || key.find_first_of("=\"") != std::string_view::npos)
    return fieldIndex(r, key, bits);
  bool sign = false;
  bits = keyBits(key, sign);
  if ((r.keyBits & bits) != bits) return TFound{};
  const char *const line = r.line.view().data();
  size_t end = r.line.size();
  for (size_t i = r.line.items(); i-- > 0;) {
    const TItem item = r.line.item(i);
    const size_t start = end - item.size();
    end = start - 1;
    const std::string_view f = item.quoted() ? std::string_view(line + start + 1, item.size() - 2)
                                             : std::string_view(line + start, item.size());
    if (fieldOfKey(f, key)) return TFound{int32_t(i), uint32_t(start)};
  }
  return TFound{};
}

TImportRecords::TFound TImportRecords::fieldIndexFromEnd(const TRecord &r, std::string_view key) const {
  uint64_t bits = 0;
  return fieldIndexFromEnd(r, key, bits);
}

void TImportRecords::appendItem(TRecord &r, std::string_view field) {
  if (r.line.items() > 0) r.line.append(lineRoom_, ",");
  std::string &made = field_;
  made.clear();
  appendRecordFieldOutside(made, field, false);
  r.line.append(lineRoom_, made);
  r.line.pushItem(lineRoom_, TItem::of(made.size(), made.size() != field.size()));
}

void TImportRecords::replaceItem(TRecord &r, TFound field, std::string_view text) {
  std::string &made = field_;
  made.clear();
  appendRecordFieldOutside(made, text, false);
  r.line.replace(lineRoom_, field.start, r.line.item(size_t(field.index)).size(), made);
  r.line.setItem(size_t(field.index), TItem::of(made.size(), made.size() != text.size()));
}

void TImportRecords::journalCurrent() {
  currentDirty_ = false;
  TRecord *r = record(current_);
  if (!r || !store_.journalsRecordOutside(current_)) return;
  // (The held line is read where it stands: nothing below changes it.)
  const std::string snapshot = store_.journalRecordOutside(current_, r->line.view());
  if (snapshot.empty()) return;
  // The month copy holds every line as the flushes so far left it.
  writeLinesForMonthCopy();
  store_.writeMonthCopyOutside(snapshot);
}

void TImportRecords::writeLinesForMonthCopy() {
  // A line written since its record's last change stands already.
  for (TRecord &held : records_)
    if (held.changed && !held.lineWritten) writeLine(held, true);
  if (outerBeforeMonthCopy_) outerBeforeMonthCopy_();
}

TImportRecords::TRecord &TImportRecords::touch(int64_t id) {
  TRecord &r = *record(id);
  if (id == current_) return r;
  if (storeSelected_) {
    store_.unselectRecord();
    storeSelected_ = false;
  } else {
    flushCurrent();
  }
  current_ = id;
  currentDirty_ = false;
  return r;
}

int64_t TImportRecords::newStoreRecord(uint8_t recordClass) {
  if (TRecord *const r = storeSelected_ || !currentDirty_ ? nullptr : record(current_)) {
    // The waiting record becomes the store's current one, changed, so that
    // the store writes it back (and makes any month copy) after the new
    // line: its flush is no longer left here.
    if (r->changed) {
      writeLine(*r, false);
      r->changed = false;
      r->textsStale = true;
    }
    store_.selectRecordAsChanged(current_);
    currentDirty_ = false;
  }
  leave();
  return store_.newRecord(recordClass);
}

void TImportRecords::leave() {
  if (storeSelected_) return;
  flushCurrent();
  current_ = 0;
  storeSelected_ = true;
}

int64_t TImportRecords::newRecord(uint8_t recordClass) {
  if (!hold_) return store_.newRecord(recordClass);
  // The store adds the new line, then writes back its own current record
  // or, here, the held one (a month's copy made then has the new line).
  std::array<std::string_view, 4> fields;
  const int64_t id = store_.newRecordOutside(recordClass, fields);
  if (id == 0) return 0;
  // (Unchanged and not yet found by its id while the previous record's
  // flush below runs.)
  TRecord &r = records_.emplace_back();
  r.id = id;
  // The stamp and user fields change once a second at most: their part of
  // the line is kept from record to record.
  if (fields[2] != newStamp_ || fields[3] != newUser_ || newTail_.size() == 0) {
    newStamp_.assign(fields[2]);
    newUser_.assign(fields[3]);
    TRecord tail;
    appendItem(tail, fields[2]);
    appendItem(tail, fields[3]);
    newTail_.assign(tail.line.view());
    newTailItems_.clear();
    for (size_t i = 0; i < tail.line.items(); ++i) newTailItems_.push_back(tail.line.item(i));
    newTailBits_ = fieldKeyBits(fields[2]) | fieldKeyBits(fields[3]);
  }
  // The room a record of its class takes: what the last one holds now
  // (most of its fields set), with some to spare.
  int32_t &last = lastOfClass_[recordClass];
  if (last >= 0)
    if (const size_t need = records_[size_t(last)].line.need(); need > 0)
      classRoom_[recordClass] = uint32_t(std::min(TLine::roomFor(need + need / 16 + 8, 0), kLearnedRoomAtMost));
  last = int32_t(records_.size() - 1);
  // "i=<id>" and "c=<class>" (digits: never quoted).
  const size_t classAt = fields[0].size() + 1, tailAt = classAt + fields[1].size() + 1;
  const size_t items = 2 + newTailItems_.size();
  {
    const size_t size = tailAt + newTail_.size();
    char *at = r.line.start(lineRoom_, size, std::max<size_t>(classRoom_[recordClass], TLine::roomFor(size, items)));
    // (The store gives both from its new line, one after the other: then
    // copied at once.)
    if (const char *const first = fields[0].data(); fields[1].data() == first + classAt && first[classAt - 1] == ',') {
      std::memcpy(at, first, tailAt - 1);
    } else {
      std::memcpy(at, first, fields[0].size());
      at[classAt - 1] = ',';
      std::memcpy(at + classAt, fields[1].data(), fields[1].size());
    }
    at[tailAt - 1] = ',';
    std::memcpy(at + tailAt, newTail_.data(), newTail_.size());
  }
  // (In the room just taken.)
  r.line.addItem(TItem::of(fields[0].size(), false));
  r.line.addItem(TItem::of(fields[1].size(), false));
  for (const TItem item : newTailItems_) r.line.addItem(item);
  // (Their keys are always "i" and "c".)
  constexpr uint64_t idAndClassBits = TKeyFacts("i").bits | TKeyFacts("c").bits;
  r.keyBits = idAndClassBits | newTailBits_;
  if (!storeSelected_) flushCurrent();
  records_.back().changed = true;
  if (firstId_ == 0) firstId_ = id;
  if (id < firstId_) {
    byId_.insert(byId_.begin(), size_t(firstId_ - id), -1);
    firstId_ = id;
  }
  const size_t at = size_t(id - firstId_);
  // (Grown by half at a time: the ids come one after another.)
  if (at >= byId_.size()) byId_.resize(std::max(at + 1, byId_.size() + byId_.size() / 2 + 64), -1);
  byId_[at] = int32_t(records_.size() - 1);
  current_ = id;
  currentDirty_ = true;
  storeSelected_ = false;
  return current_;
}

bool TImportRecords::setField(TRecord &r, std::string_view key, std::string_view value) {
  if (mayBeName(key)) r.nameKnown = false;
  if (key.find('=') != std::string_view::npos) r.keySigned = true;
  uint64_t bits = 0;
  TFound i = fieldIndex(r, key, bits);
  // The store's setter ends a field's name at its first "=": a key holding
  // one names no field to it, and each setting adds a field.
  if (i && key.find('=') != std::string_view::npos) i = TFound{};
  if (!i && value.empty()) return false;
  if (i && fieldText(r, i, quotedField_).substr(key.size() + 1) == value) return false;
  if (i) {
    // "key=value" with the key as given (it may differ in case).
    std::string &field = keyValue_;
    field.assign(key).append(1, '=').append(value);
    replaceItem(r, i, field);
  } else if (recordFieldNeedsQuotesOutside(key) || recordFieldNeedsQuotesOutside(value)) {
    std::string &field = keyValue_;
    field.assign(key).append(1, '=').append(value);
    appendItem(r, field);
    r.keyBits |= bits;
  } else {
    appendPlainField(r, key, value, bits);
    return true;
  }
  markChanged(r);
  return true;
}

void TImportRecords::appendPlainField(TRecord &r, std::string_view key, std::string_view value, uint64_t bits) {
  // The usual field: its bytes put at the line's end as they stand.
  const size_t comma = r.line.items() > 0 ? 1 : 0, size = key.size() + 1 + value.size();
  char *at = r.line.grow(lineRoom_, comma + size, 1);
  if (comma) *at++ = ',';
  std::memcpy(at, key.data(), key.size());
  at[key.size()] = '=';
  std::memcpy(at + key.size() + 1, value.data(), value.size());
  r.line.addItem(TItem::of(size, false));
  r.keyBits |= bits;
  markChanged(r);
}

inline bool TImportRecords::setAbsentField(TRecord &r, std::string_view key, const TKeyFacts &facts, std::string_view text) {
  if (!facts.plain || (r.keyBits & facts.bits) == facts.bits) return false;
  // As setField does first (and does again should the text turn out not to
  // be plain): a plain key holds no "=", so only "n" may name the record.
  if (key.size() == 1 && (key[0] | 0x20) == 'n') r.nameKnown = false;
  // No field to set for an empty text, as setField finds.
  if (text.empty()) return true;
  const size_t comma = r.line.items() > 0 ? 1 : 0, start = r.line.size() + comma;
  const size_t size = key.size() + 1 + text.size();
  char *at = r.line.grow(lineRoom_, comma + size, 1);
  if (comma) *at++ = ',';
  copyKey(at, key);
  at[key.size()] = '=';
  const unsigned met = text.size() < 16 ? shiftScramblePlainShortTo(at + key.size() + 1, text, shiftTable)
                                         : shiftScramblePlainTo(at + key.size() + 1, text);
  if (met & kShiftNotPlain) {
    r.line.cut(start - comma);
    return false;
  }
  if (met & kShiftCodedQuotes) quoteLastField(r, start, size, key.size());
  else r.line.addItem(TItem::of(size, false));
  r.keyBits |= facts.bits;
  markChanged(r);
  return true;
}

void TImportRecords::quoteLastField(TRecord &r, size_t start, size_t size, size_t keySize) {
  // Each double quote doubled (the key holds none), the field between
  // quotes: the key moves back by the opening quote, the value by the
  // quotes before each of its bytes.
  const size_t n = size - keySize - 1;
  const char *const was = r.line.view().data() + start + keySize + 1;
  // (Most values are short: doubled in one pass, aside.)
  char doubled[2 * 32];
  if (n <= 32) {
    size_t made = 0;
    for (size_t i = 0; i < n; ++i) {
      doubled[made++] = was[i];
      if (was[i] == '"') doubled[made++] = '"';
    }
    // (Growing may move the line.)
    char *const field = r.line.grow(lineRoom_, 2 + made - n) - size;
    copyKey(field + 1, std::string_view(field, keySize + 1));
    std::memcpy(field + keySize + 2, doubled, made);
    field[0] = '"';
    field[keySize + 2 + made] = '"';
    r.line.pushItem(lineRoom_, TItem::of(keySize + 3 + made, true));
    return;
  }
  const size_t quotes = size_t(std::count(was, was + n, '"'));
  char *const field = r.line.grow(lineRoom_, 2 + quotes) - size;
  char *const value = field + keySize + 1;
  value[n + quotes + 1] = '"';
  if (quotes == 0) {
    std::memmove(field + 1, field, size);
  } else {
    for (size_t from = n, to = n + quotes; from-- > 0;) {
      value[--to + 1] = value[from];
      if (value[from] == '"') value[--to + 1] = '"';
    }
    std::memmove(field + 1, field, keySize + 1);
  }
  field[0] = '"';
  r.line.pushItem(lineRoom_, TItem::of(size + 2 + quotes, true));
}

void TImportRecords::setValue(int64_t id, std::string_view key, const TKeyFacts &facts, std::string_view text) {
  // (What most calls do inline, the rest in calls of their own.)
  TRecord *const r = record(id);
  if (!r) {
    setStoreValue(id, key, text);
    return;
  }
  if (key.empty()) return;
  if (id != current_) touch(id);
  if (!setAbsentField(*r, key, facts, text)) setCodedField(*r, key, text);
  // Printable ASCII without "&" is coded and decoded back to itself.
  if (key.size() == 1 && (key[0] | 0x20) == 'n') {
    r->nameKnown = std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127 && c != '&'; }) &&
                   keepName(*r, text);
  }
}

void TImportRecords::setStoreValue(int64_t id, std::string_view key, std::string_view text) {
  // (The store's steps that return before selecting the record leave the
  // current one waiting as it is.)
  if (key.empty()) return;
  leave();
  store_.setValue(id, std::string(key), std::string(text));
}

void TImportRecords::setCodedField(TRecord &r, std::string_view key, std::string_view text) {
  codeStoredTextOutside(scratch_, text);
  setField(r, key, scratch_);
}

void TImportRecords::deleteValue(int64_t id, std::string_view key) {
  if (!holds(id)) {
    if (key.empty()) return;
    leave();
    store_.deleteValue(id, std::string(key));
    return;
  }
  if (key.empty()) return;
  TRecord &r = touch(id);
  if (mayBeName(key)) r.nameKnown = false;
  // (A key holding "=" names no field to the store's setters, as in setField.)
  if (const TFound i = fieldIndex(r, key); i && key.find('=') == std::string_view::npos) eraseItem(r, i);
  if (key.size() == 1 && (key[0] == 'v' || key[0] == 'V')) store_.setActiveOfId(id, true);
}

void TImportRecords::eraseItem(TRecord &r, TFound field) {
  size_t from = field.start, bytes = r.line.item(size_t(field.index)).size();
  if (field.index > 0) {
    --from;
    ++bytes;
  } else if (r.line.items() > 1) {
    ++bytes;
  }
  r.line.replace(lineRoom_, from, bytes, {});
  r.line.eraseItem(size_t(field.index));
  markChanged(r);
}

bool TImportRecords::takeValue(int64_t id, std::string_view key, std::string &value) {
  value.clear();
  TRecord *r = key.empty() ? nullptr : record(id);
  if (!r) return false;
  const TFound i = fieldIndexFromEnd(*r, key);
  if (!i) return false;
  decodeStoredValueOf(value, fieldText(*r, i, quotedField_).substr(key.size() + 1));
  if (value.empty()) return false;
  // (Selecting it writes no held record's items.)
  touch(id);
  if (mayBeName(key)) r->nameKnown = false;
  // (A key holding "=" names no field to the store's deletion: the field
  // stays, as in deleteValue.)
  if (key.find('=') == std::string_view::npos) eraseItem(*r, i);
  if (key.size() == 1 && (key[0] == 'v' || key[0] == 'V')) store_.setActiveOfId(id, true);
  return true;
}

void TImportRecords::setKeysystemCode(int64_t id, int64_t code) {
  if (code == 0) {
    deleteValue(id, "ks");
    return;
  }
  // (A run gives nearly all its records one code: its digits are kept.)
  if (code != codeOfText_ || codeText_.empty()) {
    codeText_ = std::to_string(code);
    codeOfText_ = code;
  }
  setValue(id, "ks", codeText_);
}

void TImportRecords::addLinkedId(int64_t id, int64_t otherId, uint8_t list) {
  if (!holds(id)) {
    if (id == 0 || otherId == 0 || id == otherId) return;
    leave();
    store_.addLinkedId(id, otherId, list);
    return;
  }
  if (id == 0 || otherId == 0 || id == otherId) return;
  TRecord &r = touch(id);
  // (A record without the list, as most new records, takes the field at
  // its line's end.)
  if ((r.keyBits & linkKeyBits[list]) != linkKeyBits[list]) {
    appendLinkField(r, list, otherId);
    return;
  }
  char keyText[4];
  const std::string_view key(keyText, size_t(writeLinkKey(keyText, list) - keyText));
  char digits[24];
  const std::string_view other(digits, size_t(writeDecimal(digits, otherId) - digits));
  const TFound i = fieldIndexFromEnd(r, key);
  if (!i) {
    appendLinkField(r, list, otherId);
    return;
  }
  // The list extended (what appending to the list's text and setting it
  // again gives).
  const std::string_view ids = fieldText(r, i, quotedField_).substr(key.size() + 1);
  for (size_t start = 0;;) {
    const size_t end = std::min(ids.find(';', start), ids.size());
    if (ids.substr(start, end - start) == other) return;
    if (end == ids.size()) break;
    start = end + 1;
  }
  if (!r.line.item(size_t(i.index)).quoted()) {
    char added[25] = {';'};
    const size_t from = !ids.empty() && ids.back() != ';' ? 0 : 1;
    std::memcpy(added + 1, other.data(), other.size());
    extendItem(r, i, key, std::string_view(added + from, other.size() + 1 - from));
    return;
  }
  std::string &value = scratch_;
  value.assign(ids);
  if (!value.empty() && value.back() != ';') value.push_back(';');
  value.append(other);
  setField(r, key, value);
}

void TImportRecords::appendLinkField(TRecord &r, uint8_t list, int64_t otherId) {
  // "l<list>=<id>" at the line's end: digits, as setField would put them
  // ("l<list>" names no record). (Made aside first: the line grows by the
  // field's own size, as for any other field, and keeps its place.)
  char text[1 + 4 + 1 + 20] = {','};
  char *end = writeLinkKey(text + 1, list);
  *end++ = '=';
  end = writeDecimal(end, otherId);
  const size_t comma = r.line.items() > 0 ? 1 : 0;
  const size_t size = size_t(end - text) - 1;
  std::memcpy(r.line.grow(lineRoom_, comma + size, 1), text + 1 - comma, comma + size);
  r.line.addItem(TItem::of(size, false));
  r.keyBits |= linkKeyBits[list];
  markChanged(r);
}

void TImportRecords::addLinkedIds(int64_t id, const std::vector<int64_t> &others, uint8_t list) {
  if (!holds(id)) {
    if (id == 0 || others.empty()) return;
    leave();
    store_.addLinkedIds(id, others, list);
    return;
  }
  if (id == 0 || others.empty()) return;
  TRecord &r = touch(id);
  const bool absent = (r.keyBits & linkKeyBits[list]) != linkKeyBits[list];
  // One id for a record without the list (each cylinder of its group, say):
  // the list is that id.
  if (absent && others.size() == 1) {
    if (others[0] != 0 && others[0] != id) appendLinkField(r, list, others[0]);
    return;
  }
  char keyText[4];
  const std::string_view key(keyText, size_t(writeLinkKey(keyText, list) - keyText));
  std::string &ids = scratch_;
  ids.clear();
  uint64_t bits = linkKeyBits[list];
  if (absent) {
    // (What appending them to an empty list gives.)
    const std::string_view made = newLinkList(id, others);
    if (!made.empty()) appendPlainField(r, key, made, bits);
    return;
  }
  const TFound i = fieldIndexFromEnd(r, key, bits);
  if (i) ids.append(fieldText(r, i, quotedField_).substr(key.size() + 1));
  const size_t before = ids.size();
  if (!appendNewLinkedIds(ids, id, others)) return;
  // The ids are only appended, as plain decimal texts and semicolons (never
  // quoted): a new field is put as setField would put them, an item without
  // quotes takes them at its end.
  if (!i)
    appendPlainField(r, key, ids, bits);
  else if (!r.line.item(size_t(i.index)).quoted())
    extendItem(r, i, key, std::string_view(ids).substr(before));
  else
    setField(r, key, ids);
}

std::string_view TImportRecords::newLinkList(int64_t id, const std::vector<int64_t> &others) {
  constexpr size_t kFew = 8;  // (looked for among those listed before)
  const bool few = others.size() <= kFew;
  // Ids rising one after another (a group's cylinders, made in turn) hold
  // no id twice: none is looked for.
  bool rising = !few;
  for (size_t i = 1; rising && i < others.size(); ++i) rising = others[i] > others[i - 1];
  if (!few && !rising) {
    // Many in any order: the store's addition to an empty list (which
    // looks close ids up by one bit each, not in a table of twice their
    // number).
    scratch_.clear();
    appendNewLinkedIds(scratch_, id, others);
    return scratch_;
  }
  // (Room not filled first: only what is written is touched.)
  if (listTextRoom_ < 21 * others.size()) {
    listTextRoom_ = 21 * others.size();
    listText_ = std::make_unique_for_overwrite<char[]>(listTextRoom_);
  }
  int64_t firstFew[kFew];
  size_t count = 0;
  char *const start = listText_.get();
  char *at = start;
  for (const int64_t other : others) {
    if (other == 0 || other == id) continue;
    if (few) {
      if (std::find(firstFew, firstFew + count, other) != firstFew + count) continue;
      firstFew[count] = other;
    }
    if (count++ > 0) *at++ = ';';
    at = writeDecimal(at, other);
  }
  return std::string_view(start, size_t(at - start));
}

void TImportRecords::extendItem(TRecord &r, TFound field, std::string_view key, std::string_view added) {
  const size_t size = r.line.item(size_t(field.index)).size();
  // The key as given (it may differ in case), in the place of the item's.
  r.line.replace(lineRoom_, field.start, key.size(), key);
  r.line.replace(lineRoom_, field.start + size, 0, added);
  r.line.setItem(size_t(field.index), TItem::of(size + added.size(), false));
  markChanged(r);
}

std::string TImportRecords::getValue(int64_t id, const std::string &key) {
  if (!holds(id)) {
    std::string v;
    if (key.empty()) return v;
    leave();
    store_.getValue(v, id, key);
    return v;
  }
  if (key.empty()) return std::string();
  const TRecord &r = touch(id);
  std::string value;
  if (const TFound i = fieldIndex(r, key)) decodeStoredValueOf(value, fieldText(r, i, quotedField_).substr(key.size() + 1));
  return value;
}

void TImportRecords::peek(int64_t id, const std::string *keys, std::string *values, size_t count) const {
  const TRecord *r = record(id);
  if (!r) {
    peekDecodedFields(id, keys, values, count);
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    values[k].clear();
    if (keys[k].empty()) continue;
    if (const TFound i = fieldIndex(*r, keys[k]))
      decodeStoredValueOf(values[k], fieldText(*r, i, quotedField_).substr(keys[k].size() + 1));
  }
}

std::string TImportRecords::peekStored(int64_t id, const std::string &key) const {
  std::string value;
  if (const TRecord *r = record(id)) {
    if (const TFound i = key.empty() ? TFound{} : fieldIndex(*r, key)) value = fieldText(*r, i, quotedField_).substr(key.size() + 1);
  } else {
    store_.peekPlain(value, id, key);
  }
  return value;
}

std::string TImportRecords::peek(int64_t id, const std::string &key) const {
  std::string value;
  peek(id, &key, &value, 1);
  return value;
}

void TImportRecords::writeChanged(bool refreshTexts, bool last) {
  for (TRecord &r : records_)
    if (r.changed || (refreshTexts && r.textsStale)) {
      if (r.changed) {
        writeLine(r, refreshTexts, last);
        // (Its place is let go: the string the store keeps may take it.)
        if (last) lineRoom_.letGo(r.line.block());
      } else {
        // Its line stands as written (unchanged since).
        store_.rewriteRecordLineOutside(r.id);
      }
      r.changed = false;
      r.textsStale = !refreshTexts;
    }
}

void TImportRecords::writeLine(TRecord &r, bool refreshTexts, bool last) {
  // The name for the record's texts as the line's first "n" item gives it
  // (read before a record not kept hands its line over).
  // (A known name is given where it stands in names_.)
  std::string &stored = keyValue_;
  stored.clear();
  if (refreshTexts && !r.nameKnown)
    if (const TFound name = fieldIndex(r, "n")) stored.assign(fieldText(r, name, quotedField_).substr(2));
  // A record kept gives the store a copy.
  std::string line = last ? r.line.take() : std::string(r.line.view());
  if (!refreshTexts) store_.writeRecordLineOutside(r.id, line, false, false);
  else if (r.nameKnown)
    store_.writeRecordLineWithDisplayOutside(r.id, line, false, std::string_view(names_).substr(r.nameAt, r.nameSize));
  else store_.writeRecordLineWithNameOutside(r.id, line, false, stored);
  r.lineWritten = !last;
}

void TImportRecords::writeLines() { writeChanged(false); }

void TImportRecords::writeLineFor(int64_t id) {
  TRecord *r = record(id);
  if (!r || !r->changed) return;
  writeLine(*r, false);
  r->changed = false;
  r->textsStale = true;
}

void TImportRecords::handOver(int64_t id) {
  if (!record(id)) return;
  TRecord &r = records_[lastIndex_];
  if (r.changed || r.textsStale) writeLine(r, true, true);
  r.id = 0;
  r.line.clear();
  r.keyBits = 0;
  r.changed = r.textsStale = r.lineWritten = r.nameKnown = false;
  byId_[size_t(id - firstId_)] = -1;
  lastId_ = 0;
  if (id != current_ || storeSelected_) return;
  if (currentDirty_) store_.selectRecordAsChanged(id);
  else store_.selectRecord(id);
  current_ = 0;
  currentDirty_ = false;
  storeSelected_ = true;
}

void TImportRecords::writeAll() {
  const int64_t dirty = !storeSelected_ && currentDirty_ ? current_ : 0;
  // Each block of the line room is given back once the lines in it have
  // been turned into the store's strings (the lines of records handed over
  // and places left when lines moved first).
  for (const TRecord &r : records_)
    if (r.changed) lineRoom_.countPlace(r.line.block());
  lineRoom_.releaseUncounted();
  writeChanged(true, true);
  records_.clear();
  names_ = std::string();
  lastOfClass_.fill(-1);
  lineRoom_.clear();
  byId_.clear();
  firstId_ = 0;
  lastId_ = 0;
  // The current record still waits for its flush, as in the store.
  if (dirty) store_.selectRecordAsChanged(dirty);
  current_ = 0;
  currentDirty_ = false;
  storeSelected_ = true;
}
