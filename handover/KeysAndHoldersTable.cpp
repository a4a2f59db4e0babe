#include "handover/KeysAndHoldersTable.h"

#include <charconv>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/TableUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkQueries.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "base/ValueCodingUnit.h"

namespace {

constexpr int64_t kAllSystems = 2147483647;

std::string core(int32_t n) { return UnitVT100::phraseText(n); }

std::string kindName(int32_t kind) {
  std::string rest = core(47), item;
  for (int32_t i = 1; i <= kind && !rest.empty(); ++i) item = nextSemicolonItem(rest);
  return item;
}

// An integer cell from a text: none for an empty text, 0 for no number.
void setIntegerCell(TTableRow *row, int32_t column, const std::string &text) {
  if (text.empty()) return;
  const int64_t value = wholeNumberOr(trimStr(text), 0);
  TTableCell *cell = row->getCell(column);
  cell->setInteger(value);
  cell->rightAlign = true;
}

// An integer cell as setIntegerCell makes it from a text read once per
// record, so that rows of one key do not parse the same number again.
struct TIntegerText {
  bool present = false;
  int64_t value = 0;
  explicit TIntegerText(const std::string &text) : present(!text.empty()), value(wholeNumberOr(trimStr(text), 0)) {}
  void setCell(TTableRow *row, int32_t column) const {
    if (!present) return;
    TTableCell *cell = row->getCell(column);
    cell->setInteger(value);
    cell->rightAlign = true;
  }
};

// What the rows need of a holder, read once per holder: a person holding
// several keys is looked up once, not once per row and field.
struct THolderTexts {
  std::string display, department, number;
  int64_t firstBuilding = 0;  // the holder's first building (0 none)
};

class THolderCache {
 public:
  explicit THolderCache(size_t expected) { holders_.reserve(expected); }
  const THolderTexts &of(int64_t id) {
    if (id == 0) return none_;
    auto [it, made] = holders_.try_emplace(id);
    if (made) {
      // Read from the holder's line: selecting each of tens of thousands of
      // holders would split its whole line into fields for three values.
      static const std::string fields[3] = {"Abt", "Nr", "l2"};
      std::string values[3];
      THolderTexts &h = it->second;
      DB->getDisplayText(h.display, id);
      DB->peekPlainFields(id, fields, values, 3);
      h.department = decodeStoredValue(values[0]);
      h.number = decodeStoredValue(values[1]);
      h.firstBuilding = TMiniDB::firstIdOfList(values[2]);  // link lists are stored plain
    }
    return it->second;
  }

 private:
  std::unordered_map<int64_t, THolderTexts> holders_;
  const THolderTexts none_;
};

// Display texts of the few records many rows name (doors, buildings,
// cabinets).
class TDisplayCache {
 public:
  const std::string &of(int64_t id) {
    auto [it, made] = texts_.try_emplace(id);
    if (made && id != 0) DB->getDisplayText(it->second, id);
    return it->second;
  }

 private:
  std::unordered_map<int64_t, std::string> texts_;
};

// The first door of a key. A master key opens every door of its locking
// system, so its first door depends only on that system and the preferred
// building: it is looked up once per pair instead of walking all the
// system's doors again for each key.
class TFirstDoorIndex {
 public:
  void find(int64_t item, int64_t preferredBuilding, int64_t &door, int64_t &building) {
    const int64_t master = DB->getRecordClass(item) == 4 ? getMasterKeySystemId(DB, item) : 0;
    if (master == 0) {
      firstDoorOfKey(item, preferredBuilding, door, building);
      return;
    }
    auto [it, made] = ofMaster_.try_emplace({master, preferredBuilding});
    if (made) firstDoorOfKey(item, preferredBuilding, it->second.first, it->second.second);
    door = it->second.first;
    building = it->second.second;
  }

 private:
  std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> ofMaster_;
};

}  // namespace

bool isPlainWholeNumber(const std::string &text) {
  if (text.empty()) return false;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  if (text[start] == '0' && text.size() - start > 1) return false;
  if (text.size() > 9) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::to_string(value) == text &&
           value >= INT32_MIN && value <= INT32_MAX;
  }
  return true;
}

void buildKeysAndHoldersTable(TTable *table, int64_t keysystem, bool showLostAndDefect, bool departmentFilterOn,
                              const std::string &department, int64_t cabinet, bool stockRows) {
  if (!table) return;
  table->clear(true);
  TTableRow *header = table->addRow();
  header->kind = rkHeader;
  const std::string titles[khColumnCount] = {
      termKey().text,     core(115),      core(1),   core(8),
      core(101),          translateText("Gesamt", lngGerman).text,   translateText("Ausgabedatum", lngGerman).text,
      translateText("Aktion", lngGerman).text,  core(6),   termHolder().text,
      core(62),           core(61),       core(10),  termDoor().text,
      termBuilding().text, termCabinet().text, core(99)};
  for (int32_t c = 0; c < khColumnCount; ++c) header->setCellText(c, titles[c]);
  for (int32_t c : {int32_t(khStock), int32_t(khTotal), int32_t(khQuantity)}) header->getCell(c)->rightAlign = true;
  if (!DB) return;

  TItemList items;
  DB->getActiveIdsOfClass(4, &items);
  TItemList bunches;
  DB->getActiveIdsOfClass(14, &bunches);
  items.addList(&bunches);

  THolderCache holders(size_t(items.count()) * 2);
  TDisplayCache displays;
  TFirstDoorIndex firstDoors;
  const std::string issueText = kindName(2), lostText = kindName(5), defectText = kindName(4);
  std::string text, systemName, typeName, hooks, keyText, dateText;
  TDateTime date = 0;
  bool dateValid = false, impossibleDate = false;
  for (int64_t item : items) {
    const int64_t code = DB->getKeysystemCode(item);
    if (keysystem != kAllSystems && code != keysystem) continue;
    if (cabinet != 0 && !DB->isLinked(item, 8, cabinet)) continue;
    if (!recordVisibleToUser(item)) continue;

    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, 0, true));
    std::vector<const TOwnerInfo *> rows;
    for (int32_t i = 0; i < holdings->count(); ++i) {
      const TOwnerInfo *h = holdings->entry(i);
      if (h->ownerType != owAPerson && h->ownerType != owLost && h->ownerType != owDamaged) continue;
      if (!showLostAndDefect && h->ownerType != owAPerson) continue;
      // A person the user may not see stays out as a holder too.
      if (h->holderId != 0 && !recordVisibleToUser(h->holderId)) continue;
      if (departmentFilterOn && h->ownerType != owDamaged && holders.of(h->holderId).department != department) continue;
      rows.push_back(h);
    }
    std::string stockText;
    if (cabinet != 0 && stockRows) {
      DB->getLinkValue(stockText, item, cabinet, "ct");
      if (stockText.empty() && DB->countLinks(item, 8) == 1) DB->getValue(stockText, item, "cnt");
      if (stockText == "0") stockText.clear();
    }
    if (rows.empty() && stockText.empty()) continue;

    systemName.clear();
    if (code > 0) keysystemNameByCode(systemName, code);
    keyTypeNameOfItem(typeName, item);
    DB->getDisplayText(keyText, item);
    DB->getValue(text, item, "cnt");
    const TIntegerText cnt(text);
    DB->getValue(text, item, "total");
    const TIntegerText total(text);

    // The first door and the hooks are the same for the rows of one item
    // whenever the holder's building or the cabinet is.
    std::vector<std::pair<int64_t, std::pair<int64_t, int64_t>>> doors;  // holder building -> door, building
    std::vector<std::pair<int64_t, std::string>> hooksOf;                // cabinet -> hooks
    int64_t onlyCabinet = -1;                                            // -1: not looked up yet
    auto addRow = [&](const TOwnerInfo *h) {
      TTableRow *row = table->addRow();
      row->setCapacity(khColumnCount);
      row->idA = item;
      row->idB = h ? h->holderId : 0;
      row->setCellText(khKey, keyText);
      if (h && !h->copyId.empty()) {
        if (isPlainWholeNumber(h->copyId)) setIntegerCell(row, khCopyId, h->copyId);
        else row->setCellText(khCopyId, h->copyId);
      }
      row->setCellText(khKeysystem, systemName);
      row->setCellText(khKeyType, typeName);
      cnt.setCell(row, khStock);
      total.setCell(row, khTotal);
      if (h && h->date.size() == 10) {
        // Holdings of one handover share their date: parse it once.
        if (h->date != dateText) {
          dateText = h->date;
          const TPackedDate d = strToPackedDate(dateText, true, false);
          date = d != 0 ? packedToDateTime(d) : 0;
          dateValid = date != 0;
          // A day past its month's end ("2026-02-31") is stored as typed but
          // is no date-time: it is shown as its text, not as day 0.
          impossibleDate = d != 0 && !dateValid;
        }
        if (dateValid) row->setCellDate(khIssued, date);
        else if (impossibleDate) row->setCellText(khIssued, isoDateTextToLocal(dateText));
      }
      if (!h) row->setCellText(khAction, "-");
      else row->setCellText(khAction, h->ownerType == owAPerson ? issueText : h->ownerType == owLost ? lostText : defectText);
      setIntegerCell(row, khQuantity, h ? h->quantity : stockText);
      int64_t holderBuilding = 0;
      if (h) {
        const THolderTexts &holder = holders.of(h->holderId);
        if (h->holderId != 0) row->setCellText(khHolder, holder.display);
        else {
          ownerRefToText(text, h->holder());
          row->setCellText(khHolder, text);
        }
        row->setCellText(khDepartment, holder.department);
        row->setCellText(khNumber, holder.number);
        row->setCellText(khRemark, h->remark);
        holderBuilding = holder.firstBuilding;
      }
      int64_t door = 0, building = 0;
      bool known = false;
      for (const auto &[from, found] : doors)
        if (from == holderBuilding) {
          door = found.first;
          building = found.second;
          known = true;
        }
      if (!known) {
        firstDoors.find(item, holderBuilding, door, building);
        doors.push_back({holderBuilding, {door, building}});
      }
      if (door != 0) row->setCellText(khDoor, displays.of(door));
      if (building == 0) building = holderBuilding;
      if (building != 0) row->setCellText(khBuilding, displays.of(building));
      if (onlyCabinet < 0) onlyCabinet = DB->getOnlyLinkedId(item, 8);
      const int64_t rowCabinet = h && h->cabinetId != 0 ? h->cabinetId : (h ? onlyCabinet : cabinet);
      if (rowCabinet != 0) {
        row->setCellText(khCabinet, displays.of(rowCabinet));
        const std::string *known = nullptr;
        for (const auto &[cab, text] : hooksOf)
          if (cab == rowCabinet) known = &text;
        if (!known) {
          hookNumbersInCabinet(hooks, item, rowCabinet);
          hooksOf.emplace_back(rowCabinet, hooks);
          known = &hooksOf.back().second;
        }
        row->setCellText(khHooks, *known);
      }
    };
    if (!stockText.empty()) addRow(nullptr);
    for (const TOwnerInfo *h : rows) addRow(h);
  }
  table->shareEqualTexts();
}
