#include "handover/InventoryTakingUnit.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/RecordPeekUnit.h"

std::string lastInventoryFile;

namespace {

constexpr uint8_t classKey = 4;

// File names on Linux keep their case: "LISTE.XLSX" must match as well.
constexpr const char *kInventoryOpenFilter = "Excel (*.xlsx)|*.xls*;*.XLS*;*.ods;*.ODS;*.csv;*.CSV|all files|*";

TMLStringList *phrases = nullptr;

TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("InventoryTakingUnit", 0);
    phrases->addPhrase("Der Name \"%1\" passt auf mehrere Schlüssel dieser Schließanlage.", 1);
    phrases->addPhrase("Der Schlüssel \"%1\" steht bereits in einer früheren Zeile.", 2);
    phrases->addPhrase("Ein Schlüssel der Liste ist inzwischen gelöscht: \"%1\".#13#Es wurde nichts gebucht.", 3);
    phrases->addPhrase("Schlüssel-Inventur", 4);
    phrases->addPhrase("Fortsetzen?", 5);
  }
  return *phrases;
}
std::string phrase(int32_t n) { return ownPhrases().getLngStr(n).text; }
std::string phrase1(int32_t n, const std::string &v) { return ownPhrases().getText1(n, v); }

std::string language1(int32_t id, const std::string &value) { return getPhraseRecByID1(id, value).text; }

void showRowError(int32_t row, const std::string &text) {
  uiHooks().showMessage(TMsgKind::Error, "", language1(256, std::to_string(row)) + ".\r" + text);
}

// A whole number of 0 or more written exactly as its decimal form: no sign,
// no leading zeros, no decimal part.
bool parseCountText(const std::string &text, int64_t &count) {
  count = 0;
  if (text.size() > 9) return false;
  return parseWholeNumber(text, count) && count >= 0 && std::to_string(count) == text;
}

int64_t storedNumber(int64_t id, const std::string &field) {
  std::string text;
  DB->getValue(text, id, field);
  return wholeNumberOr(trimStr(text), 0);
}

std::string localToday() {
  const TPackedDate today = getTodayPacked();
  return formatPackedDate ? formatPackedDate(today) : packedDateToIsoStr(today);
}

// The active keys by the locking-system name the counting list shows for
// them and their normalised display text, built once per import: looking
// each row up in the whole store would cost rows times keys. Keyed by the
// name, not the code: codes that share a name (a building's own system
// named like a numbered one) or show none (code 1001 on a key, a code
// without a name) must be read back as the list shows them.
class TKeyIndex {
 public:
  // The first key of a text (in id order), its code, and how many keys have
  // the text.
  struct TFound {
    int64_t first = 0;
    int64_t code = 0;
    int32_t count = 0;
  };

  TKeyIndex() {
    TItemList ids;
    DB->getActiveIdsOfClass(classKey, &ids);
    keys_.reserve(size_t(ids.count()));
    static const std::string fields[1] = {"ks"};
    std::string ks, text, normal;
    for (int64_t id : ids) {
      peekDecodedFields(id, fields, &ks, 1);
      const int64_t code = keysystemCodeOfText(id, ks, true);
      auto [named, added] = names_.try_emplace(code);
      if (added) {
        if (code >= 1) keysystemNameByCode(named->second, code);
        named->second = upperStr(trimStr(named->second));
        if (!named->second.empty()) systems_.insert(named->second);
      }
      DB->getDisplayText(text, id);
      normalizeNameForCompare(normal, text);
      TFound &found = keys_[{named->second, normal}];
      if (found.count++ == 0) {
        found.first = id;
        found.code = code;
      }
    }
  }
  // Whether a key of the list lies in a system of that (trimmed) name; an
  // empty name is that of keys without one.
  bool knowsSystem(const std::string &name) const { return name.empty() || systems_.count(upperStr(name)) > 0; }
  // Nothing (count 0) when no key has the text in a system of that name.
  TFound keys(const std::string &text, const std::string &systemName) const {
    std::pair<std::string, std::string> wanted{upperStr(systemName), std::string()};
    normalizeNameForCompare(wanted.second, text);
    auto it = keys_.find(wanted);
    return it == keys_.end() ? TFound{} : it->second;
  }

 private:
  struct THash {
    size_t operator()(const std::pair<std::string, std::string> &k) const {
      return std::hash<std::string>()(k.second) ^ (std::hash<std::string>()(k.first) * 0x9E3779B97F4A7C15ull);
    }
  };
  // (upper-case system name, normalised display text) -> its keys.
  std::unordered_map<std::pair<std::string, std::string>, TFound, THash> keys_;
  std::unordered_map<int64_t, std::string> names_;  // code -> upper-case system name
  std::unordered_set<std::string> systems_;         // the non-empty ones
};

}  // namespace

void TInvLinesList::clear() {
  TObjectOwnerList::clear();
  emptyRows = rowsWithoutCount = linesRead = 0;
}

TTable *buildInventoryTable() {
  auto *table = new TTable();
  TTableRow *header = table->addRow();
  header->kind = rkHeader;
  header->setCellText(0, UnitVT100::phraseText(1));
  header->setCellText(1, termKey().text);
  header->setCellText(2, language1(259, localToday()));
  header->setCellText(3, getPhraseRecByID(260).text);
  if (!DB) return table;
  TItemList ids;
  DB->getActiveIdsOfClass(classKey, &ids);
  int64_t lastCode = -1;
  std::string systemName, text;
  // "ks" and "cnt" straight from each key's line: selecting 50,000 records
  // one by one only to read two fields would cost more than the rest.
  static const std::string fields[2] = {"ks", "cnt"};
  std::string values[2];
  table->setCapacity(ids.count() + 1);
  for (int64_t id : ids) {
    TTableRow *row = table->addRow();
    peekDecodedFields(id, fields, values, 2);
    const int64_t code = keysystemCodeOfText(id, values[0], false);
    if (code != lastCode) {
      systemName.clear();
      if (code >= 1) keysystemNameByCode(systemName, code);
      lastCode = code;
    }
    row->setCellText(0, systemName);
    DB->getDisplayText(text, id);
    row->setCellText(1, text);
    row->setCellText(2, values[1]);
  }
  return table;
}

bool writeInventoryFile(const std::string &fileName) {
  std::unique_ptr<TTable> table(buildInventoryTable());
  return exportTableToSpreadsheet(table.get(), 0, 0, fileName, sfByExtension);
}

bool exportInventoryTemplate() {
  if (!DB || !DB->isOpen) return false;
  if (userAuth && userAuth->isForbidden(11)) return false;
  std::string date = localToday();
  for (char &c : date)
    if (c == '/') c = '-';
  const std::string file = handoverShell().chooseExportFile(phrase(4) + " " + date + ".xlsx");
  if (file.empty()) return false;
  uiHooks().processMessages();
  if (!writeInventoryFile(file)) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(74) + "\r" + file);
    return false;
  }
  lastInventoryFile = file;
  handoverShell().openDocument(file);
  return true;
}

bool readInvLines(TInvLinesList *list, const TTable *table) {
  if (!list || !table || !DB) return false;
  list->clear();
  TKeyIndex index;
  std::unordered_map<int64_t, int32_t> rowOfKey;
  rowOfKey.reserve(size_t(table->count()));
  for (int32_t r = 1; r < table->count(); ++r) {
    const TTableRow *row = table->row(r);
    const int32_t sheetRow = r + 1;
    const std::string keyText = trimStr(row->getCellText(1));
    const std::string countText = trimStr(row->getCellText(3));
    if (keyText.empty() && countText.empty()) {
      ++list->emptyRows;
      continue;
    }
    if (countText.empty()) {
      ++list->rowsWithoutCount;
      continue;
    }
    if (keyText.empty()) {
      showRowError(sheetRow, language1(228, std::to_string(sheetRow)));
      return false;
    }
    int64_t count = 0;
    if (!parseCountText(countText, count)) {
      showRowError(sheetRow, language1(257, countText));
      return false;
    }
    const std::string systemName = trimStr(row->getCellText(0));
    if (!index.knowsSystem(systemName)) {
      showRowError(sheetRow, language1(258, systemName));
      return false;
    }
    const TKeyIndex::TFound keys = index.keys(keyText, systemName);
    if (keys.count == 0) {
      showRowError(sheetRow, language1(263, keyText));
      return false;
    }
    // Booking the first of several equal names would count the wrong key.
    if (keys.count > 1) {
      showRowError(sheetRow, phrase1(1, keyText));
      return false;
    }
    const int64_t key = keys.first;
    if (!rowOfKey.emplace(key, sheetRow).second) {
      showRowError(sheetRow, phrase1(2, keyText));
      return false;
    }
    auto *line = new TInvLine();
    line->keyId = key;
    line->keysystemCode = keys.code;
    line->count = count;
    line->row = sheetRow;
    list->add(line);
    ++list->linesRead;
  }
  if (list->linesRead == 0) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseRecByID(264).text);
    return false;
  }
  return true;
}

bool applyInvLine(TInvLine *line) {
  const int64_t key = line->keyId;
  const int64_t stored = storedNumber(key, "cnt");
  if (line->count == stored) return true;
  std::string total;
  DB->getValue(total, key, "total");
  if (!trimStr(total).empty()) DB->setIntValue(key, "total", storedNumber(key, "total") + (line->count - stored));
  DB->setIntValue(key, "cnt", line->count);
  std::string cnt, name;
  DB->getValue(cnt, key, "cnt");
  DB->getValue(total, key, "total");
  DB->getDisplayText(name, key);
  journalLogInventory(DB->getRecordClass(key), key, name, cnt + " / " + total, "");
  return true;
}

bool applyInvLines(TInvLinesList *list) {
  if (!list || !DB) return false;
  // Checked again on the reloaded store: a key deleted meanwhile at another
  // workstation must not be counted back to life.
  for (int32_t i = 0; i < list->count(); ++i) {
    const int64_t key = list->line(i)->keyId;
    if (!DB->isActive(key) || DB->getRecordClass(key) != classKey) {
      std::string name;
      DB->getDisplayText(name, key);
      uiHooks().showMessage(TMsgKind::Error, "", phrase1(3, name));
      return false;
    }
  }
  TLogFilesList *journal = actionJournal().files();
  if (journal) journal->flushAll(true, false);
  DB->beginUpdate();
  if (journal) journal->beginDefer();
  for (int32_t i = 0; i < list->count(); ++i) applyInvLine(list->line(i));
  if (journal) journal->endDefer();
  DB->endUpdate();
  return true;
}

bool importInventoryFile(const std::string &fileName) {
  if (!DB || !DB->isOpen) return false;
  if (userAuth && userAuth->isForbidden(3)) return false;
  uiHooks().processMessages();
  std::unique_ptr<TTable> table = std::make_unique<TTable>();
  {
    TReadExcel reader;
    if (!reader.readFile(fileName) || !reader.sheetToTable(table.get())) {
      std::string text = getPhraseRecByID(113).text + "\r" + fileName;
      if (!reader.lastError.empty()) text += "\r" + reader.lastError;
      uiHooks().showMessage(TMsgKind::Error, "", text);
      return false;
    }
  }
  DB->reloadDB();
  TInvLinesList lines;
  if (!readInvLines(&lines, table.get())) return false;

  std::string question = language1(261, std::to_string(lines.linesRead));
  if (lines.rowsWithoutCount > 0) question += "\r" + language1(262, std::to_string(lines.rowsWithoutCount));
  question += "\r" + phrase(5);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", question, {mrYes, mrCancel}, mrCancel) != mrYes) return false;

  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  std::string blocker;
  if (DB->itemsLock) DB->itemsLock->lockAll(blocker);
  if (!blocker.empty()) {
    DB->unlockDatabaseFile(token);
    showNoExclusiveAccessMsg(blocker);
    return false;
  }
  DB->reloadDB();
  const bool booked = applyInvLines(&lines);
  // A booking whose save failed waits in memory for a later save: the whole
  // database stays locked until then, or another workstation could change a
  // counted key meanwhile and have that later save write the older line
  // over its change.
  const bool stored = booked && changesStoredOrDeferred(DB);
  if (booked)
    DB->unlockOnceSaved(true, nullptr);
  else if (DB->itemsLock)
    DB->itemsLock->unlockAll();
  DB->unlockDatabaseFile(token);
  return stored;
}

bool importInventoryTaking() {
  if (!DB || !DB->isOpen) return false;
  if (userAuth && userAuth->isForbidden(3)) return false;
  const std::string file = handoverShell().chooseOpenFile(UnitVT100::phraseText(110),
                                                          kInventoryOpenFilter, lastInventoryFile);
  if (file.empty()) return false;
  return importInventoryFile(file);
}
