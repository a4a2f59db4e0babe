#include "handover/KeysAndHoldersTable.h"

#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/TableUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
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

// Texts shared by many rows of a big list, looked up once per record.
class TTextCache {
 public:
  const std::string &display(int64_t id) {
    auto it = display_.find(id);
    if (it != display_.end()) return it->second;
    std::string text;
    if (id != 0) DB->getDisplayText(text, id);
    return display_.emplace(id, std::move(text)).first->second;
  }
  // A holder's first building (0 none).
  int64_t firstBuilding(int64_t id) {
    auto it = buildings_.find(id);
    if (it != buildings_.end()) return it->second;
    const int64_t building = id != 0 ? DB->getFirstLinkedId(id, 2) : 0;
    buildings_.emplace(id, building);
    return building;
  }
  const std::string &field(int64_t id, const char *name) {
    std::unordered_map<int64_t, std::string> *map = nullptr;
    for (auto &[fieldName, values] : fields_)
      if (fieldName == name) map = &values;
    if (!map) map = &fields_.emplace_back(name, std::unordered_map<int64_t, std::string>()).second;
    auto it = map->find(id);
    if (it != map->end()) return it->second;
    std::string text;
    if (id != 0) DB->getValue(text, id, name);
    return map->emplace(id, std::move(text)).first->second;
  }

 private:
  std::unordered_map<int64_t, std::string> display_;
  std::unordered_map<int64_t, int64_t> buildings_;
  // Few fields, many records: one map per field name.
  std::vector<std::pair<std::string, std::unordered_map<int64_t, std::string>>> fields_;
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

  TTextCache cache;
  const std::string issueText = kindName(2), lostText = kindName(5), defectText = kindName(4);
  std::string text, systemName, typeName, hooks;
  for (int64_t item : items) {
    const int64_t code = DB->getKeysystemCode(item);
    if (keysystem != kAllSystems && code != keysystem) continue;
    if (cabinet != 0 && !DB->isLinked(item, 8, cabinet)) continue;

    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, 0, true));
    std::vector<const TOwnerInfo *> rows;
    for (int32_t i = 0; i < holdings->count(); ++i) {
      const TOwnerInfo *h = holdings->entry(i);
      if (h->ownerType != owAPerson && h->ownerType != owLost && h->ownerType != owDamaged) continue;
      if (!showLostAndDefect && h->ownerType != owAPerson) continue;
      if (departmentFilterOn && h->ownerType != owDamaged && cache.field(h->holderId, "Abt") != department) continue;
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
    const std::string &keyText = cache.display(item);
    const std::string &cnt = cache.field(item, "cnt");
    const std::string &total = cache.field(item, "total");

    // The first door and the hooks are the same for the rows of one item
    // whenever the holder's building or the cabinet is.
    std::vector<std::pair<int64_t, std::pair<int64_t, int64_t>>> doors;  // holder building -> door, building
    std::vector<std::pair<int64_t, std::string>> hooksOf;                // cabinet -> hooks
    int64_t onlyCabinet = -1;                                            // -1: not looked up yet
    auto addRow = [&](const TOwnerInfo *h) {
      TTableRow *row = table->addRow();
      row->idA = item;
      row->idB = h ? h->holderId : 0;
      row->setCellText(khKey, keyText);
      if (h && !h->copyId.empty()) {
        if (isPlainWholeNumber(h->copyId)) setIntegerCell(row, khCopyId, h->copyId);
        else row->setCellText(khCopyId, h->copyId);
      }
      row->setCellText(khKeysystem, systemName);
      row->setCellText(khKeyType, typeName);
      setIntegerCell(row, khStock, cnt);
      setIntegerCell(row, khTotal, total);
      if (h && h->date.size() == 10) {
        const TPackedDate d = strToPackedDate(h->date, true, false);
        if (d != 0) row->setCellDate(khIssued, packedToDateTime(d));
      }
      if (!h) row->setCellText(khAction, "-");
      else row->setCellText(khAction, h->ownerType == owAPerson ? issueText : h->ownerType == owLost ? lostText : defectText);
      setIntegerCell(row, khQuantity, h ? h->quantity : stockText);
      int64_t holderBuilding = 0;
      if (h) {
        if (h->holderId != 0) row->setCellText(khHolder, cache.display(h->holderId));
        else {
          ownerRefToText(text, h->holder());
          row->setCellText(khHolder, text);
        }
        row->setCellText(khDepartment, cache.field(h->holderId, "Abt"));
        row->setCellText(khNumber, cache.field(h->holderId, "Nr"));
        row->setCellText(khRemark, h->remark);
        holderBuilding = cache.firstBuilding(h->holderId);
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
        firstDoorOfKey(item, holderBuilding, door, building);
        doors.push_back({holderBuilding, {door, building}});
      }
      if (door != 0) row->setCellText(khDoor, cache.display(door));
      if (building == 0) building = holderBuilding;
      if (building != 0) row->setCellText(khBuilding, cache.display(building));
      if (onlyCabinet < 0) onlyCabinet = DB->getOnlyLinkedId(item, 8);
      const int64_t rowCabinet = h && h->cabinetId != 0 ? h->cabinetId : (h ? onlyCabinet : cabinet);
      if (rowCabinet != 0) {
        row->setCellText(khCabinet, cache.display(rowCabinet));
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
