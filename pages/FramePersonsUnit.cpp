#include "pages/FramePersonsUnit.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "pages/PersonPhotoUnit.h"

namespace {

std::string field(int64_t id, const char *key) {
  std::string v;
  DB->getValue(v, id, key);
  return v;
}

std::string displayDateOfStored(const std::string &stored) {
  const TPackedDate date = strToPackedDate(stored, true, false);
  return date ? formatPackedDate(date) : std::string();
}

// A whole number above 0 written as nothing but digits (an optional "+").
bool positiveNumber(const std::string &text, int32_t &out) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return false;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && out > 0;
}

}  // namespace

// ---- fields ----

void readPersonFields(int64_t id, TPersonFields &out) {
  out = TPersonFields();
  if (!DB || id == 0) return;
  DB->getName(out.name, id);
  out.department = field(id, "Abt");
  out.number = field(id, "Nr");
  out.company = field(id, "Firm");
  out.external = field(id, "ext") == "1";
  out.room = field(id, "Room");
  out.address = field(id, "Adr");
  out.phone = field(id, "Tel");
  out.email = field(id, "eMail");
  out.leaving = displayDateOfStored(field(id, "Out"));
  out.inspection = displayDateOfStored(field(id, "Insp"));
  DB->getRemark(out.remark, id);
  TItemList buildings;
  DB->getLinkedIds(id, 2, &buildings);
  out.building = buildings.count() > 0 ? buildings.get(0) : 0;
}

void writePersonFields(int64_t id, const TPersonFields &in) {
  DB->setValue(id, "n", trimStr(in.name));
  DB->setValue(id, "r", in.remark);
  DB->setValue(id, "Abt", trimStr(in.department));
  DB->setValue(id, "Nr", trimStr(in.number));
  DB->setValue(id, "Firm", trimStr(in.company));
  if (in.external) DB->setValue(id, "ext", "1");
  else DB->deleteValue(id, "ext");
  DB->setValue(id, "Room", trimStr(in.room));
  DB->setValue(id, "Adr", trimStr(in.address));
  DB->setValue(id, "Tel", trimStr(in.phone));
  DB->setValue(id, "eMail", trimStr(in.email));
  DB->setValue(id, "Out", isoDateOfInput(in.leaving));
  DB->setValue(id, "Insp", isoDateOfInput(in.inspection));
}

// ---- dates ----

std::string isoDateOfInput(const std::string &text) {
  return packedDateToIsoStr(strToPackedDate(trimStr(text), true, false));
}

bool dateInputValid(const std::string &text) {
  const std::string t = trimStr(text);
  return t.empty() || strToPackedDate(t, true, false) != 0;
}

std::string stepDateInput(const std::string &text, bool up) {
  TPackedDate date = strToPackedDate(trimStr(text), true, false);
  if (!date) date = getTodayPacked();
  return formatPackedDate(dateTimeToPacked(packedToDateTime(date) + (up ? 1 : -1)));
}

// ---- numbers ----

int32_t nextFreePersonNumber(bool highest) {
  std::set<int32_t> used;
  if (DB) {
    TItemList persons;
    itemsOfClassWhere(5, true, &persons, [](int64_t) { return true; });
    for (int32_t i = 0; i < persons.count(); ++i) {
      int32_t n = 0;
      if (positiveNumber(field(persons.get(i), "Nr"), n)) used.insert(n);
    }
  }
  if (highest) return used.empty() ? 1 : *used.rbegin() + 1;
  int32_t free = 1;
  for (int32_t n : used) {
    if (n != free) break;
    ++free;
  }
  return free;
}

std::string numberEntryCaption(const std::string &caption, int32_t number) {
  std::string head = caption.substr(0, caption.find('('));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + "  (" + std::to_string(number) + ")";
}

// ---- e-mail ----

bool canComposeEMail(const std::string &text) {
  const std::string t = trimStr(text);
  return t.find('@', 1) != std::string::npos;
}

std::string personMailtoLink(const std::string &text) {
  std::string t = trimStr(text);
  if (!canComposeEMail(t)) return std::string();
  std::string prefix = "mailto:";
  if (lowerStr(t.substr(0, 7)) == "mailto:") {
    prefix = t.substr(0, 7);
    t.erase(0, 7);
  }
  t = t.substr(0, t.find('?'));
  if (t.find('@') == std::string::npos) return std::string();
  static const char hex[] = "0123456789ABCDEF";
  std::string out = prefix;
  for (unsigned char c : t) {
    if (std::isalnum(c) || c == '@' || c == '.' || c == '-' || c == '_' || c == '~' || c == '+') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---- views ----

int32_t personNameViewOfValue(const std::string &value) {
  if (value.empty() || value[0] < '0' || value[0] > '9') return 3;
  const int32_t view = value[0] - '0';
  return view < 1 ? 3 : view;
}

TDescriptionFunction personViewFunction(int32_t view) {
  switch (view) {
    case 1: return personDescriptionDepartmentFirst;
    case 2: return personDescriptionNumberFirst;
    case 3: return personDescriptionWithDepartmentAndNumber;
    case 4: return personDescriptionWithCompany;
    default: return nullptr;
  }
}

// ---- holdings ----

int32_t heldHoldingCount(int64_t person) {
  if (!DB || person == 0) return 0;
  TItemTableOfAPerson table;
  table.loadHoldings(person);
  int32_t held = 0;
  for (int32_t r = 0; r < table.count(); ++r) {
    const auto *holding = dynamic_cast<const TOwnerInfo *>(table.row(r)->linkedObject);
    if (holding && holding->ownerType != owLost) ++held;
  }
  return held;
}

void shortenHoldingHeaders(TTableRow *header) {
  if (!header) return;
  header->replaceText(UnitVT100::phraseText(94), UnitVT100::phraseText(115));
  header->replaceText(UnitVT100::phraseText(1), UnitVT100::phraseText(56));
  header->replaceText(UnitVT100::phraseText(6), UnitVT100::phraseText(114));
  header->replaceText(UnitVT100::phraseText(109), UnitVT100::phraseText(49));
}

// ---- doors and rooms ----

void buildDoorsAndRooms(int64_t person, bool detailed, TDoorsAndRooms &out) {
  out = TDoorsAndRooms();
  if (!DB || person == 0) return;
  std::unique_ptr<TItemList> items = linkedKeysAndBunches(person);
  if (!items) return;
  for (int32_t i = 0; i < items->count(); ++i) {
    const int64_t system = getMasterKeySystemId(DB, items->get(i));
    if (system && std::find(out.masterSystems.begin(), out.masterSystems.end(), system) == out.masterSystems.end())
      out.masterSystems.push_back(system);
  }
  std::vector<int64_t> doors;
  std::set<int64_t> seen;
  for (int32_t i = 0; i < items->count(); ++i) {
    const int64_t item = items->get(i);
    if (!detailed) {
      const int64_t code = DB->getKeysystemCodeIfPositive(item);
      if (code && std::find(out.masterSystems.begin(), out.masterSystems.end(), code) != out.masterSystems.end())
        continue;
    }
    std::unique_ptr<TItemList> opened = getDoorsOpenedBy(DB, item);
    if (!opened) continue;
    for (int32_t d = 0; d < opened->count(); ++d)
      if (seen.insert(opened->get(d)).second) doors.push_back(opened->get(d));
  }
  // The doors with their building, whatever description the doors page
  // installed meanwhile.
  const TDescriptionFunction previous = DB->swapDescriptionFunction(3, doorDescription);
  std::set<std::string> rooms;
  for (const int64_t door : doors) {
    std::string text;
    DB->getDescription(text, door, false, 9);
    out.doors.emplace_back(text, door);
    std::string room;
    roomNumberAndName(room, door);
    if (room.empty()) DB->getName(room, door);
    rooms.insert(room);
  }
  DB->swapDescriptionFunction(3, previous);
  out.rooms.assign(rooms.begin(), rooms.end());
  if (!detailed) {
    std::vector<std::string> summaries;
    for (const int64_t system : out.masterSystems) {
      std::string name;
      keysystemNameByCode(name, system);
      summaries.push_back(UnitVT100::phraseText(19) + " " + name);
    }
    for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) {
      out.doors.insert(out.doors.begin(), {*it, 0});
      out.rooms.insert(out.rooms.begin(), *it);
    }
  }
}

// ---- final deletion ----

TFinalDeletionResult finallyDeletePerson(int64_t person) {
  if (!DB || person == 0) return fdFailed;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return fdLocked;
  }
  DB->reloadDB();
  uiHooks().processMessages();
  TFinalDeletionResult result = fdDone;
  const uint8_t recordClass = DB->classOfId(person);
  const bool gone = recordClass == 0 || recordClass == 99;
  if (!gone && recordClass != 5) {
    result = fdFailed;
  } else if (!gone && DB->isActive(person)) {
    result = fdStillActive;
  } else {
    uiHooks().beginWait("", true);
    // Each step only after the one before succeeded.
    const bool done = anonymizePersonInJournal(person) && erasePersonFromTimeTravel(person) &&
                      deleteHoldingDocuments(person) && (gone || DB->deleteRecord(person));
    uiHooks().endWait();
    if (!done) result = fdFailed;
    else if (openPhotoStore(false)) deletePersonPhoto(person, true);
  }
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);
  uiHooks().processMessages();
  return result;
}
