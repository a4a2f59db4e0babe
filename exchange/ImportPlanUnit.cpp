/*
 * Turns a recognised locking-plan table into doors, cylinders, keys, groups and buildings of the
 * database and links them. importLockingPlan checks rights and columns, takes the lock and lets
 * TPlanRun index the stored records, so that table texts find existing records before new ones are
 * made. A first pass over the rows makes door, cylinder and individual key and keeps their ids by
 * row; a second pass over the key columns reads the marks and links through those ids, so the
 * passes cannot be swapped. Links of the second pass are batched and must be flushed before the
 * lock is released. The remaining functions supply the import window with step texts, cell
 * colours, hints and the loading of a sheet into the grid.
 */
#include "exchange/ImportPlanUnit.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ExcelUnit.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportUnit.h"
#include "exchange/StringGridUnit.h"
#include "platform/Codepages.h"

namespace {

// The table is built at the first call and kept. Callers address the entries by the number given
// here, some through number tables such as kPhrases, so a number must keep its meaning once it is
// used.
TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("ImportPlanUnit", 0);
  table->addPhrase("Mehrere bereits vorhandene Zylinder mit gleicher Position %1 gefunden.", 1);
  table->addPhrase("Mehrere bereits vorhandene Türen mit gleicher Position %1 gefunden.", 2);
  table->addPhrase("schliessplan-erfassen.html", 3);
  table->addPhrase("Bitte laden Sie eine Tabellendatei.", 4);
  table->addPhrase("Einzelschlüssel", 5);
  table->addPhrase("Wählen Sie die Optionen und klicken Sie dann auf \"Import ausführen\", um fortzufahren.", 6);
  table->addPhrase("Der Inhalt der Tabelle wurde nicht richtig erkannt.", 7);
  table->addPhrase("Schließnummer + Länge  (empfohlen)", 8);
  table->addPhrase("Schlüssel-Anzahl", 9);
  table->addPhrase("Zylinder-Anzahl", 10);
  table->addPhrase("Zylinder-Typ", 11);
  table->addPhrase("Zylinder-Länge", 12);
  table->addPhrase("Oberfläche", 13);
  table->addPhrase("wie die Türbezeichnung", 14);
  table->addPhrase("Schließnummer + Türbezeichnung", 15);
  table->addPhrase("wie Spalte \"Zylinder\"", 16);
  table->addPhrase("Es fehlt eine Spalte, die für die gewünschte Benennung der Zylinder erforderlich ist.", 17);
  table->addPhrase("Bemerkung zum Schlüssel", 18);
  table->addPhrase("Bemerkung zum Zylinder", 19);
  table->addPhrase("Bemerkung zur Tür", 20);
  table->addPhrase("Schlüssel-Typ", 21);
  table->addPhrase("Anzahl Gruppenschlüssel", 22);
  table->addPhrase("Wollen Sie wirklich alle Bereichsdefinitionen entfernen?", 23);
  table->addPhrase("Prüfen Sie die Datenbereiche (grün) oder definieren Sie sie manuell (rechte Maustaste)", 24);
  table->addPhrase("wie Spalte \"Zylinder\" + Länge", 25);
  table->addPhrase("ohne Zylinder", 26);
  table->addPhrase("%1 Zellen der Schließmatrix sind weder Markierung noch leer:", 27);
  table->addPhrase("%1 Datensätze konnten nicht angelegt werden:", 28);
  table->addPhrase("Es fehlt: %1", 29);
  table->addPhrase("Mit dieser Tabelle möglich:", 30);
  table->addPhrase("oder", 31);
  table->addPhrase("Die Tabelle führt die Schlüssel wohl in Zeilen und die Türen in Spalten: gekippt würde sie "
                   "besser erkannt.",
                   32);
  return table;
}

// Limits the names kept for the closing message, while the counters go on: with 14 odd cells the
// message says 14, lists ten and ends in "...".
constexpr size_t kNamedAtMost = 10;

// Lengths and name remainders are compared in this form. Both sides of a comparison have to pass
// through it, or equal texts would no longer match.
std::string safeName(const std::string &text) {
  std::u16string out;
  safeNameCharacters(out, utf8ToUtf16(text));
  return utf16ToUtf8(out);
}

bool toInt(const std::string &text, int64_t &value) { return parseWholeNumber(trimStr(text), value); }

// A cell that holds no whole number counts as 0, so a text in a count column is treated like an
// empty count.
int64_t intOr0(const std::string &text) { return wholeNumberOr(trimStr(text), 0); }

// Inserting at the upper bound keeps the ids ascending whatever order they are learned in. The
// finders rely on this: their first hit is the record with the lowest id.
template <class Map>
void addTo(Map &map, const typename Map::key_type &key, int64_t id) {
  auto &ids = map[key];
  ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
}

using TIdIndex = std::unordered_map<std::string, std::vector<int64_t>>;

// The run: options, recognition, the indexes and what the rows made.
struct TPlanRun {
  // Grid, recognition and report are references owned by the caller and must outlive the run; the
  // options are copied.
  const TStringGridModel &grid;
  const TPlanRecognition &rec;
  TPlanImportOptions opt;
  TPlanImportReport &report;
  int64_t keysystem = 1;
  // Set when a position search is ambiguous. The finder then returns 0, which otherwise means "not
  // found", so whoever calls it must test this flag before creating a record.
  bool stopLoops = false;
  bool doubleDoorTold = false;
  // The building last named in the building column, carried down to rows whose cell is empty; 0
  // when there is none.
  int64_t lastBuilding = 0;
  // Doors made by the current row pass. They tell a second door of the same name in the table from
  // a door that was stored before.
  std::set<int64_t> createdThisRun;
  // Indexed by grid row, heading row included, with 0 where the row gave no such record. The row
  // pass fills them and the matrix pass reads them.
  std::vector<int64_t> rowDoor, rowCylinder, rowKey;

  // Indexes, built once.
  TIdIndex doorsByPos, doorsByName;
  // Building of each learned door, 0 for a door without one; it spares the finders a link lookup
  // per candidate.
  std::unordered_map<int64_t, int64_t> doorBuilding;
  TIdIndex cylsByPos, cylsByName;
  // Cylinders by the whole number their name begins with, for the second search when the full name
  // does not match.
  std::unordered_map<int64_t, std::vector<int64_t>> cylsByNumber;
  TIdIndex keysByName;
  // These maps hold one id per text: emplace leaves the first one learned in place when the text
  // comes again.
  std::unordered_map<std::string, int64_t> groupsByK702, groupsByName;
  std::unordered_map<std::string, int64_t> buildingsByName;

  TPlanRun(const TStringGridModel &g, const TPlanRecognition &r, const TPlanImportOptions &o, TPlanImportReport &rep)
      : grid(g), rec(r), opt(o), report(rep) {}

  // A kind without a column has a column number of 0 or less and reads as an empty text. Where a
  // missing column must differ from an empty cell, hasColumn has to be asked as well.
  std::string cell(int32_t kind, int32_t row) const {
    const int32_t col = rec.col(kind);
    return col > 0 ? normalisePlanCell(grid.cell(col, row)) : std::string();
  }
  bool hasColumn(int32_t kind) const { return rec.col(kind) > 0; }

  // Called when the database returns id 0 for a new record. The run goes on; the closing message
  // tells how many were refused.
  void refusedRecord(const std::string &what) {
    ++report.refused;
    if (report.refusedNames.size() < kNamedAtMost) report.refusedNames.push_back(what);
  }

  // ---- indexes ----
  static bool splitNumber(const std::string &name, int64_t &number, std::string &rest) {
    // Splits at the first blank: "12  Keller" gives number 12 and the remainder "Keller" in its
    // safeName form, "12" gives an empty remainder. A head that is no whole number, or one below
    // 1, makes the result false.
    const size_t blank = name.find(' ');
    const std::string head = blank == std::string::npos ? name : name.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : safeName(trimStr(name.substr(blank + 1)));
    return toInt(head, number) && number > 0;
  }
  // Reads position, name and building back from the store, so it has to be called after these are
  // written and the building is linked.
  void learnDoor(int64_t id) {
    const std::string pos = fieldOfRecord(id, "pos");
    if (!pos.empty()) addTo(doorsByPos, pos, id);
    addTo(doorsByName, upperStr(nameOfRecord(id)), id);
    doorBuilding[id] = buildingOfItem(id);
  }
  // Like learnDoor it reads the stored values, so name and position must be set first. A name
  // without a leading number is left out of cylsByNumber.
  void learnCylinder(int64_t id) {
    const std::string pos = fieldOfRecord(id, "pos");
    if (!pos.empty()) addTo(cylsByPos, pos, id);
    const std::string name = nameOfRecord(id);
    addTo(cylsByName, upperStr(name), id);
    int64_t number = 0;
    std::string rest;
    if (splitNumber(name, number, rest)) {
      auto &ids = cylsByNumber[number];
      ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    }
  }
  void learnKey(int64_t id) { addTo(keysByName, upperStr(nameOfRecord(id)), id); }
  // The k702 text is indexed as it stands, the display text in upper case; findOrCreatePlanGroup
  // has to look them up the same way.
  void learnGroup(int64_t id) {
    const std::string k702 = fieldOfRecord(id, "k702");
    if (!k702.empty()) groupsByK702.emplace(k702, id);
    groupsByName.emplace(upperStr(displayTextOfRecord(id)), id);
  }
  // Needs keysystem to be set already: cylinders, keys and groups of other key systems are left
  // out here and can therefore not be found later. Doors and buildings are taken regardless of the
  // key system.
  void buildIndexes() {
    TItemList ids;
    DB->getActiveIdsOfClass(kClassDoor, &ids);
    for (int64_t id : ids) learnDoor(id);
    DB->getActiveIdsOfClass(kClassCylinder, &ids);
    for (int64_t id : ids)
      if (DB->getKeysystemCode(id) == keysystem) learnCylinder(id);
    DB->getActiveIdsOfClass(kClassKey, &ids);
    for (int64_t id : ids)
      if (DB->getKeysystemCode(id) == keysystem) learnKey(id);
    DB->getIdsOfClass(kClassGroup, &ids);
    for (int64_t id : ids)
      if (DB->getKeysystemCode(id) == keysystem) learnGroup(id);
    DB->getActiveIdsOfClass(kClassBuilding, &ids);
    for (int64_t id : ids) buildingsByName.emplace(upperStr(trimStr(displayTextOfRecord(id))), id);
  }

  // ---- finders ----
  int64_t findPlanDoor(const std::string &name, const std::string &pos, int64_t building) {
    // A door of the wanted building wins over one without a building, which serves as a fallback
    // when a building is wanted. For building 7 and the candidates 20 (no building) and 31
    // (building 7) the result is 31; without door 31 it would be 20. Doors of another building do
    // not match.
    if (opt.seekByPosition) {
      auto it = doorsByPos.find(pos);
      if (pos.empty() || it == doorsByPos.end()) return 0;
      int64_t match = 0, fallback = 0;
      for (int64_t id : it->second) {
        const int64_t b = doorBuilding[id];
        if (b == building) {
          if (match) {
            uiHooks().showMessage(
                TMsgKind::Error, "",
                phrases()->getText1(2, pos) + "\r" + displayTextOfRecord(match) + "\r" + displayTextOfRecord(id));
            report.duplicatePosition = true;
            stopLoops = true;
            return 0;
          }
          match = id;
        } else if (b == 0 && building != 0 && !fallback) {
          fallback = id;
        }
      }
      return match ? match : fallback;
    }
    // By name the first door of the wanted building is taken, with no error for further ones,
    // since rooms may well share a name. A door without a building is again the fallback.
    auto it = doorsByName.find(upperStr(name));
    if (it == doorsByName.end()) return 0;
    int64_t fallback = 0;
    for (int64_t id : it->second) {
      const int64_t b = doorBuilding[id];
      if (b == building) return id;
      if (b == 0 && !fallback) fallback = id;
    }
    return fallback;
  }
  int64_t findPlanCylinderByPosition(const std::string &pos) {
    auto it = cylsByPos.find(pos);
    if (pos.empty() || it == cylsByPos.end()) return 0;
    if (it->second.size() > 1) {
      uiHooks().showMessage(TMsgKind::Error, "",
                            phrases()->getText1(1, pos) + "\r" + displayTextOfRecord(it->second[0]) + "\r" +
                                displayTextOfRecord(it->second[1]));
      report.duplicatePosition = true;
      stopLoops = true;
      return 0;
    }
    return it->second[0];
  }
  // The name alone is not enough: stored length and type must agree too, so cylinders of one name
  // but different lengths stay separate records. An empty length or type matches an equally empty
  // field.
  int64_t findPlanCylinderByName(const std::string &fullName, const std::string &length, const std::string &type) {
    auto it = cylsByName.find(upperStr(fullName));
    if (it == cylsByName.end()) return 0;
    const std::string safeLength = safeName(length), upperType = upperStr(type);
    for (int64_t id : it->second)
      if (safeName(fieldOfRecord(id, "len")) == safeLength && upperStr(fieldOfRecord(id, "ctyp")) == upperType)
        return id;
    return 0;
  }
  // The looser search after the full name failed. The leading number must agree, and then either
  // the rest of the name or the length. "12  30 / 35" thus finds a cylinder named "12
  // Haupteingang" whose stored length is "30 / 35".
  int64_t findPlanCylinderByNumber(const std::string &fullName, const std::string &length) {
    int64_t number = 0;
    std::string rest;
    if (!splitNumber(fullName, number, rest)) return 0;
    auto it = cylsByNumber.find(number);
    if (it == cylsByNumber.end()) return 0;
    const std::string safeLength = safeName(length);
    for (int64_t id : it->second) {
      int64_t otherNumber = 0;
      std::string otherRest;
      splitNumber(nameOfRecord(id), otherNumber, otherRest);
      if (otherRest == rest || safeName(fieldOfRecord(id, "len")) == safeLength) return id;
    }
    return 0;
  }
  int64_t findPlanKeyByName(const std::string &name) {
    auto it = keysByName.find(upperStr(name));
    return it == keysByName.end() ? 0 : it->second.front();
  }
  // Both indexes are asked and the lower id wins: a k702 hit on 40 and a name hit on 25 give 25.
  // Returns 0 when the database refuses the new group; the column is then linked without one.
  int64_t findOrCreatePlanGroup(const std::string &text) {
    int64_t id = 0;
    if (auto it = groupsByK702.find(text); it != groupsByK702.end()) id = it->second;
    if (auto it = groupsByName.find(upperStr(text)); it != groupsByName.end() && (!id || it->second < id))
      id = it->second;
    if (!id) {
      id = DB->newRecord(kClassGroup);
      if (!id) {
        refusedRecord(text);
        return 0;
      }
      DB->setValue(id, "n", text);
      DB->setKeysystemCode(id, keysystem);
      DB->setValue(id, "k702", text);
      ++report.groupsCreated;
      // Must follow the setValue calls, as it reads the stored texts. Without it the next column
      // with this group text would make a second group.
      learnGroup(id);
    }
    DB->deleteValue(id, "v");
    return id;
  }
  // The key is trimmed and in upper case exactly as in buildIndexes, so spelling differences in
  // case find the same building. A new building is learned at once for the rows that follow; 0
  // means it was refused.
  int64_t buildingByName(const std::string &name) {
    const std::string key = upperStr(trimStr(name));
    if (auto it = buildingsByName.find(key); it != buildingsByName.end()) return it->second;
    const int64_t id = DB->newNamedRecord(kClassBuilding, name, "");
    if (!id) {
      refusedRecord(name);
      return 0;
    }
    ++report.buildingsCreated;
    buildingsByName.emplace(key, id);
    return id;
  }

  // ---- row routines ----
  std::string planDoorName(int32_t row) const {
    // Room number and room stand in for a missing door text: "1.04" and "Büro" give "1.04 Büro".
    // Trimming removes the joining blank when one of them is empty, and leaves an empty name when
    // both are.
    std::string name = cell(pckDoor, row);
    if (name.empty()) name = trimStr(cell(pckRoomNumber, row) + " " + cell(pckRoom, row));
    return name;
  }
  // Depends on the rows before it, so rows must be asked from top to bottom. With the cells "Haus
  // A", "", "-", "" the rows get Haus A, Haus A, no building, and then the default building,
  // because "-" forgets the carried one.
  int64_t planBuildingOfRow(int32_t row) {
    if (!hasColumn(pckBuilding)) return opt.defaultBuilding;
    const std::string text = cell(pckBuilding, row);
    if (text == "-") {
      lastBuilding = 0;
      return 0;
    }
    if (text.empty()) return lastBuilding ? lastBuilding : opt.defaultBuilding;
    lastBuilding = buildingByName(text);
    return lastBuilding;
  }
  // With both length columns "30" and "35" become "30 / 35", and an empty side shows as "-". Two
  // empty or two zero sides mean no length and give an empty text, so that no "- / -" reaches a
  // name or a field.
  std::string planCylinderLengthText(int32_t row) const {
    const bool hasA = hasColumn(pckLengthA), hasB = hasColumn(pckLengthB);
    std::string a = cell(pckLengthA, row), b = cell(pckLengthB, row);
    std::string text;
    if (hasA && hasB) {
      if (a.empty()) a = "-";
      if (b.empty()) b = "-";
      text = a + " / " + b;
    } else if (hasB) {
      text = b;
    } else {
      text = a;
    }
    if (text == "- / -" || text == "0 / 0") text.clear();
    return text;
  }
  std::string position(int32_t row) const { return cell(pckPosition, row); }

  // Finds or creates the door of a row and returns its id. 0 means the row has no door of its own,
  // the database refused it, or the run has to stop; the caller tells the last case by stopLoops.
  int64_t importPlanDoor(int32_t row) {
    const std::string name = planDoorName(row);
    if (name.empty()) return 0;
    const int64_t count = intOr0(cell(pckCylinderCount, row));
    const bool hasCount = count > 0;
    const int64_t building = planBuildingOfRow(row);
    // A row that merely repeats the building's name and has no cylinder count is a heading, not a
    // door. planBuildingOfRow has to run before this test, so that the rows below still inherit
    // the building.
    if (!hasCount && building && upperStr(name) == upperStr(trimStr(displayTextOfRecord(building)))) return 0;
    const std::string pos = position(row);
    int64_t door = findPlanDoor(name, pos, building);
    if (stopLoops) return 0;
    // With double doors wanted, a name hit made earlier in this run but at another position is a
    // further door of the same name, so a new record is made. Doors stored before the run are
    // still reused. The person is told once per run.
    if (door && !opt.seekByPosition && opt.wantDoubleDoors && createdThisRun.count(door) &&
        fieldOfRecord(door, "pos") != pos) {
      door = 0;
      if (!doubleDoorTold) {
        doubleDoorTold = true;
        uiHooks().showMessage(TMsgKind::Information, "", getPhraseByID1(26, name));
      }
    }
    if (!door) {
      door = DB->newNamedRecord(kClassDoor, name, "");
      if (!door) {
        refusedRecord(name);
        return 0;
      }
      ++report.doorsCreated;
      if (opt.reportNewItems)
        uiHooks().showMessage(TMsgKind::Information, "",
                              translateText("Neue Tür angelegt:", lngGerman).text + "\r" + name + "\r" +
                                  translateText("Position: ", lngGerman).text + pos);
      createdThisRun.insert(door);
    }
    DB->deleteValue(door, "v");
    // With a position column the table decides, even when its cell is empty. Room and room number
    // below merely fill empty fields and leave stored texts alone.
    if (hasColumn(pckPosition)) DB->setValue(door, "pos", pos);
    DB->setValueIfEmpty(door, "rom", cell(pckRoom, row));
    DB->setValueIfEmpty(door, "romn", cell(pckRoomNumber, row));
    if (hasColumn(pckFloor)) DB->setValue(door, "flr", cell(pckFloor, row));
    const std::string remark = cell(pckDoorRemark, row);
    if (!remark.empty()) addRemarkLine(door, remark);
    // Without cylinder records the door itself has to carry the length, or it would be lost.
    if (opt.cylinderNaming == pcnNoCylinders) {
      const std::string length = planCylinderLengthText(row);
      if (!length.empty()) DB->setValue(door, "len", length);
    }
    // A door that already has a building keeps it. The link is written directly because learnDoor
    // reads the door's building next.
    if (building && !DB->hasLinks(door, kClassBuilding)) DB->link(door, building, kClassDoor, kClassBuilding);
    learnDoor(door);
    return door;
  }

  // The count goes into "imptotal", which is applied after both passes. With 5 stored and 3 in the
  // row, addKeyCounts gives 8, otherwise 3. A count of 0 or less leaves the stored value
  // untouched.
  void addImportedTotal(int64_t id, int64_t count) {
    if (count <= 0) return;
    const int64_t total = count + (opt.addKeyCounts ? intOr0(fieldOfRecord(id, "imptotal")) : 0);
    DB->setValue(id, "imptotal", std::to_string(total));
  }

  // Builds the cylinder's name by the chosen naming, then finds or creates the record. doorName
  // comes from the caller, so a cylinder can be named after its door even when importPlanDoor
  // returned 0 for the row.
  int64_t importPlanCylinder(int32_t row, const std::string &doorName) {
    if (opt.cylinderNaming == pcnNoCylinders) return 0;
    const std::string length = planCylinderLengthText(row);
    const std::string locking = cell(pckLocking, row);
    std::string base, full;
    switch (opt.cylinderNaming) {
      case pcnLockingAndLength: case pcnLockingAndDoor: base = locking; break;
      case pcnDoorName: base = doorName; break;
      default: base = cell(pckCylinder, row); break;
    }
    // A row without the naming text still gets a cylinder called "unbekannt" if it states a count
    // above 0; without a count it is skipped further down. The flag is kept because base is
    // replaced here.
    const bool missing = base.empty();
    if (missing) base = translateText("unbekannt", lngGerman).text;
    switch (opt.cylinderNaming) {
      // The two blanks belong to the stored name. When the second part is empty, trimming removes
      // them, so "12" stays "12".
      case pcnLockingAndLength: case pcnCylinderColumnAndLength: full = trimStr(base + "  " + length); break;
      case pcnLockingAndDoor: full = trimStr(base + "  " + doorName); break;
      default: full = base; break;
    }
    const int64_t count = std::max<int64_t>(0, intOr0(cell(pckCylinderCount, row)));
    if (missing && count == 0) return 0;
    const std::string pos = position(row), type = cell(pckCylinderType, row);
    int64_t cyl = 0;
    // Seeking by position does not fall back to the name: a position that finds nothing leads to a
    // new cylinder.
    if (opt.seekByPosition) {
      cyl = findPlanCylinderByPosition(pos);
    } else {
      cyl = findPlanCylinderByName(full, length, type);
      if (!cyl) cyl = findPlanCylinderByNumber(full, length);
    }
    if (stopLoops) return 0;
    // A zero count stops the creation of a cylinder but not the update of a known one. Without a
    // count column nothing is known about the number, so the row is not treated as zero.
    if (!cyl && hasColumn(pckCylinderCount) && count == 0 && opt.ignoreZeroCount) return 0;
    if (!cyl) {
      cyl = DB->newRecord(kClassCylinder);
      if (!cyl) {
        refusedRecord(full);
        return 0;
      }
      DB->setValue(cyl, "n", full);
      DB->setKeysystemCode(cyl, keysystem);
      ++report.cylindersCreated;
      if (opt.reportNewItems)
        uiHooks().showMessage(TMsgKind::Information, "",
                              translateText("Neuer Zylinder angelegt:", lngGerman).text + "\r" + full + "\r" +
                                  translateText("Position: ", lngGerman).text + pos);
    }
    DB->deleteValue(cyl, "v");
    // The stored position stays if there is one, and the fields below change only where the table
    // has a text, so empty cells do not erase data.
    if (!pos.empty()) DB->setValueIfEmpty(cyl, "pos", pos);
    DB->setValueIfNotEmpty(cyl, "ctyp", type);
    DB->setValueIfNotEmpty(cyl, "ofl", cell(pckSurface, row));
    DB->setValueIfNotEmpty(cyl, "k603", locking);
    DB->setValueIfNotEmpty(cyl, "len", length);
    const std::string remark = cell(pckCylinderRemark, row);
    if (!remark.empty()) addRemarkLine(cyl, remark);
    addImportedTotal(cyl, count);
    learnCylinder(cyl);
    return cyl;
  }

  // Finds or creates the key named in the row and returns its id, or 0 when there is no name, the
  // count rule excludes it, or the database refuses it.
  int64_t importPlanIndividualKey(int32_t row) {
    const std::string name = cell(pckIndividualKey, row);
    if (name.empty()) return 0;
    const int64_t count = intOr0(cell(pckKeyCount, row));
    int64_t key = findPlanKeyByName(name);
    // A new key is held back just when a count column exists, its value is 0 and zero counts are
    // to be ignored. A key already known gets past this test and is updated.
    if (!(key || !hasColumn(pckKeyCount) || count != 0 || !opt.ignoreZeroCount)) return 0;
    if (!key) {
      key = DB->newRecord(kClassKey);
      if (!key) {
        refusedRecord(name);
        return 0;
      }
      DB->setValue(key, "n", name);
      DB->setKeysystemCode(key, keysystem);
      // The same type number that keyTypeFromText gives for "E" and "ES".
      DB->setValue(key, "kt", "1");
      ++report.keysCreated;
      learnKey(key);
    }
    DB->deleteValue(key, "v");
    if (hasColumn(pckPosition)) DB->setValue(key, "pos", position(row));
    DB->setValueIfNotEmpty(key, "k603", cell(pckLocking, row));
    const std::string remark = cell(pckKeyRemark, row);
    if (!remark.empty()) addRemarkLine(key, remark);
    addImportedTotal(key, count);
    return key;
  }

  // The door's other cylinder links go: its cylinder is replaced. The run
  // holds the data-folder lock and no other workstation holds a record lock,
  // so this needs no record lock of its own (which would rewrite the lock
  // file for every row).
  void replaceCylinders(int64_t door, int64_t cyl) {
    TItemList linked;
    DB->getLinkedIds(door, kClassCylinder, &linked);
    for (int64_t other : linked)
      if (other != cyl) DB->unlink(door, other, kClassDoor, kClassCylinder);
  }

  // A cylinder whose "dnl" holds "4" takes no key links.
  bool takesKeys(int64_t cyl) { return cyl && !inSemicolonList("4", fieldOfRecord(cyl, "dnl")); }

  // Links of the row loop go to the store at once; those of the matrix loop
  // are collected (batched) and written at its end.
  TImportLinkBatch batch;
  // Switched on between the two passes. Once it is on, links exist in the database after
  // batch.flush and not before.
  bool batching = false;
  // An id of 0 is accepted and ignored, so callers may pass a row's record without testing it.
  // linksMade counts the requests, not whether a link was new.
  void link(int64_t a, int64_t b, uint8_t classA, uint8_t classB) {
    if (!a || !b) return;
    if (batching) batch.link(a, b, classA, classB);
    else DB->link(a, b, classA, classB);
    ++report.linksMade;
  }

  // ---- column routines ----
  std::string rowCell(int32_t kind, int32_t col) const {
    const int32_t row = rec.row(kind);
    return row > 0 ? normalisePlanCell(grid.cell(col, row)) : std::string();
  }

  // Finds or creates the key that heads a matrix column. 0 means no key, yet the column may still
  // be linked through its group.
  int64_t importPlanGroupKey(int32_t col) {
    if (rec.row(prkGroupKey) <= 0) return 0;
    std::string name = rowCell(prkGroupKey, col);
    if (name.empty()) return 0;
    const std::string groupText = rowCell(prkGroup, col);
    // A separate group row goes in front of the name, so group "Keller" and key "3" give "Keller -
    // 3" and equal numbers in different groups stay apart. If one row serves as both group and
    // key, the prefix would only repeat the name.
    if (rec.row(prkGroup) > 0 && rec.row(prkGroup) != rec.row(prkGroupKey) && !groupText.empty())
      name = groupText + " - " + name;
    const int64_t count = intOr0(rowCell(prkGroupKeyCount, col));
    const bool countRead = count > 0;
    int64_t key = findPlanKeyByName(name);
    if (!(key || rec.row(prkGroupKeyCount) <= 0 || countRead || !opt.ignoreZeroCount)) return 0;
    // A heading of "." is a filler and makes no key, unless the column states a count or such a
    // key already exists.
    if (!(key || name != "." || countRead)) return 0;
    if (!key) {
      key = DB->newNamedRecord(kClassKey, name, "");
      if (!key) {
        refusedRecord(name);
        return 0;
      }
      DB->setKeysystemCode(key, keysystem);
      ++report.keysCreated;
      learnKey(key);
    }
    DB->deleteValue(key, "v");
    if (countRead) DB->setValue(key, "imptotal", std::to_string(count));
    // The type row is asked first, then the first word of the name, and type 2 is the last resort:
    // a column headed "GHS 1" without a type row becomes 5. The result fills an empty field; a
    // stored type stays.
    int32_t type = keyTypeFromText(rowCell(prkKeyType, col));
    if (!type) type = keyTypeFromText(upperStr(name));
    if (!type) type = 2;
    DB->setValueIfEmpty(key, "kt", std::to_string(type));
    return key;
  }

  // An I/M/Z column links the individual keys of its "I" rows with the
  // cylinders of its "M" and "Z" rows; true when the column is one.
  bool importPlanMarkColumn(int32_t col) {
    // The column is first read completely without changing anything, because one other mark, such
    // as a cross, shows that it is an ordinary key column and must be left to the caller's matrix
    // loop.
    if (rec.row(prkGroupKey) <= 0) return false;
    std::vector<int32_t> iRows, mzRows, oddRows;
    for (int32_t row = rec.firstDataRow; row < grid.rowCount(); ++row) {
      const uint8_t mark = classifyPlanMark(grid.cell(col, row));
      // Odd cells are held back until the column is accepted; if it is refused, the matrix loop
      // meets the same cells and would report them a second time.
      if (mark == kPlanNotMark) oddRows.push_back(row);
      if (!isPlanMark(mark)) continue;
      if (mark == 'I') iRows.push_back(row);
      else if (mark == 'M' || mark == 'Z') mzRows.push_back(row);
      else return false;
    }
    if (mzRows.empty()) return false;
    // A cell of the column that is no mark is told as in any other column
    // of the matrix: the link it may have meant is not made.
    for (int32_t row : oddRows) oddCell(col, row);
    // "M" or "Z" marks without any "I" have no key to link, but the column still counts as
    // handled, so that no group key is made from its heading.
    if (iRows.empty()) return true;
    std::set<std::pair<int64_t, int64_t>> done;
    for (int32_t mzRow : mzRows) {
      const int64_t cyl = rowCylinder[size_t(mzRow)];
      if (!cyl) continue;
      DB->setValue(cyl, "k605", classifyPlanMark(grid.cell(col, mzRow)) == 'M' ? "M" : "Z");
      for (int32_t iRow : iRows) {
        const int64_t key = rowKey[size_t(iRow)];
        // Several rows can lead to the same key or cylinder; the set lets each pair be linked once
        // per column.
        if (key && done.insert({key, cyl}).second) link(key, cyl, kClassKey, kClassCylinder);
      }
    }
    return true;
  }

  // Names the cell as the sheet shows it: grid column 3, row 7 with the text "?" becomes "C7: ?".
  void oddCell(int32_t col, int32_t row) {
    ++report.oddCells;
    if (report.oddCellNames.size() < kNamedAtMost)
      report.oddCellNames.push_back(columnLetters(col) + std::to_string(row) + ": " + trimStr(grid.cell(col, row)));
  }
};

}  // namespace

std::string planImportPhrase(int32_t number) { return phrases()->getLngStr(number).text; }

// The list follows the order of the naming values, so a new naming needs its phrase at the
// matching place. Value 4, for example, gives phrase 25. A value outside the range gives an empty
// text.
std::string planCylinderNamingText(int32_t naming) {
  static constexpr int32_t kPhrases[kPlanCylinderNamingCount] = {8, 14, 15, 16, 25, 26};
  return naming >= 0 && naming < kPlanCylinderNamingCount ? planImportPhrase(kPhrases[naming]) : std::string();
}

// Compares the text up to the first blank, with upper and lower case kept distinct: "GS 3" gives
// 2, while "GS3" and "gs" give 0 for not recognised. Callers wanting case ignored must convert the
// text first.
int32_t keyTypeFromText(const std::string &text) {
  const std::string word = text.substr(0, text.find(' '));
  if (word == "E" || word == "ES") return 1;
  if (word == "GS") return 2;
  if (word == "GHS") return 5;
  if (word == "I" || word == "Z") return 8;
  if (word == "M") return 9;
  return 0;
}

// Tests the columns from which importPlanCylinder builds the name. One length column is enough,
// and a door name may come from any of the three columns planDoorName uses. Naming without
// cylinders needs no column.
bool planNamingColumnsPresent(const TPlanRecognition &r, int32_t naming) {
  const bool length = r.col(pckLengthA) > 0 || r.col(pckLengthB) > 0;
  switch (naming) {
    case pcnLockingAndLength: return r.col(pckLocking) > 0 && length;
    case pcnDoorName: return r.col(pckDoor) > 0 || r.col(pckRoom) > 0 || r.col(pckRoomNumber) > 0;
    case pcnLockingAndDoor: return r.col(pckLocking) > 0 && r.col(pckDoor) > 0;
    case pcnCylinderColumn: return r.col(pckCylinder) > 0;
    case pcnCylinderColumnAndLength: return r.col(pckCylinder) > 0 && length;
    default: return true;
  }
}

// The same rules as planNamingColumnsPresent, told as a list of what is absent; the two switches
// have to be changed together, or a refusal would name no column.
std::vector<std::string> planNamingMissingColumns(const TPlanRecognition &r, int32_t naming) {
  std::vector<std::string> missing;
  // One present kind of the group satisfies it. Otherwise the whole group becomes one entry, its
  // captions quoted and joined by phrase 31, as in "X" oder "Y".
  auto need = [&](std::initializer_list<int32_t> anyOf) {
    for (int32_t kind : anyOf)
      if (r.col(kind) > 0) return;
    std::string entry;
    for (int32_t kind : anyOf)
      entry += (entry.empty() ? "\"" : "\" " + planImportPhrase(31) + " \"") + planKindCaption(kPlanColumnKind, kind);
    missing.push_back(entry + "\"");
  };
  switch (naming) {
    case pcnLockingAndLength:
      need({pckLocking});
      need({pckLengthA, pckLengthB});
      break;
    case pcnDoorName: need({pckDoor, pckRoom, pckRoomNumber}); break;
    case pcnLockingAndDoor:
      need({pckLocking});
      need({pckDoor});
      break;
    case pcnCylinderColumn: need({pckCylinder}); break;
    case pcnCylinderColumnAndLength:
      need({pckCylinder});
      need({pckLengthA, pckLengthB});
      break;
    default: break;
  }
  return missing;
}

// Besides the missing columns it offers the namings this table does allow. Naming without
// cylinders is among them whenever another one was refused, so the list is not empty then.
std::string planNamingRefusalText(const TPlanRecognition &r, int32_t naming) {
  std::string missing;
  for (const std::string &column : planNamingMissingColumns(r, naming)) missing += (missing.empty() ? "" : ", ") + column;
  std::string text = planImportPhrase(17) + "\r\r" + phrases()->getText1(29, missing) + "\r\r" + planImportPhrase(30);
  for (int32_t other = 0; other < kPlanCylinderNamingCount; ++other)
    if (other != naming && planNamingColumnsPresent(r, other)) text += "\r- " + planCylinderNamingText(other);
  return text;
}

// Returns true when the passes were not stopped by the person and the data was saved. reportOut
// may be null; otherwise it is reset first, so no figures of an earlier run remain.
bool importLockingPlan(const TStringGridModel &grid, const TPlanRecognition &recognition,
                       const TPlanImportOptions &options, TPlanImportReport *reportOut) {
  TPlanImportReport localReport;
  TPlanImportReport &report = reportOut ? *reportOut : localReport;
  report = TPlanImportReport();
  if (!checkImportRights({3, 1}, false)) return false;
  // Checked before the database is opened or locked, so a refusal here leaves everything
  // unchanged.
  if (!planNamingColumnsPresent(recognition, options.cylinderNaming)) {
    uiHooks().showMessage(TMsgKind::Error, "", planNamingRefusalText(recognition, options.cylinderNaming));
    return false;
  }
  if (!openDatabaseIfNeeded() || !DB) return false;
  // A stop request left from an earlier import would otherwise end this one after its first row.
  clearImportStop();
  TImportLock lock(DB);
  if (!lock.acquire(false, false)) return false;
  // From here on there is no early return before endWait, which closes the wait display again.
  uiHooks().beginWait(UnitVT100::phraseText(15), false);

  TPlanRun run(grid, recognition, options, report);
  // Has to be set before buildIndexes, which filters by it. A missing choice falls back to key
  // system 1.
  run.keysystem = options.keysystem > 0 ? options.keysystem : 1;
  run.buildIndexes();
  const size_t rows = size_t(std::max(grid.rowCount(), 0));
  run.rowDoor.assign(rows, 0);
  run.rowCylinder.assign(rows, 0);
  run.rowKey.assign(rows, 0);
  TImportPump pump;
  // Grid row 0 holds the row of column letters and must not be read as a door, even when no first
  // data row was recognised.
  const int32_t firstRow = std::max(recognition.firstDataRow, 1);

  // The door rows.
  int32_t lastRowDone = firstRow - 1;
  for (int32_t row = firstRow; row < grid.rowCount() && !run.stopLoops; ++row) {
    if (pump.poll()) uiHooks().progress("", row, grid.rowCount());
    const int64_t door = run.importPlanDoor(row);
    if (run.stopLoops) break;
    const int64_t cyl = run.importPlanCylinder(row, run.planDoorName(row));
    if (run.stopLoops) break;
    const int64_t key = run.importPlanIndividualKey(row);
    run.rowDoor[size_t(row)] = door;
    run.rowCylinder[size_t(row)] = cyl;
    run.rowKey[size_t(row)] = key;
    // The old cylinder links go before the new one is made, unless a door may have several
    // cylinders.
    if (door && cyl) {
      if (!options.multiCylsPerDoor) run.replaceCylinders(door, cyl);
      run.link(door, cyl, kClassDoor, kClassCylinder);
    }
    // A cylinder that takes no keys counts as absent here, so the key is linked to the door
    // instead.
    const int64_t keyCylinder = run.takesKeys(cyl) ? cyl : 0;
    if (keyCylinder && key) run.link(keyCylinder, key, kClassCylinder, kClassKey);
    else if (door && key) run.link(door, key, kClassDoor, kClassKey);
    // The stop request is looked at after the row's links are made, so a row is finished whole and
    // this number can be told to the person as the last one done.
    lastRowDone = row;
    if (importStopRequested()) {
      report.stopped = true;
      break;
    }
  }
  run.createdThisRun.clear();

  // The key columns of the matrix.
  run.batching = true;
  // The matrix is skipped after a stop, as the rows not reached have no door or cylinder to link.
  if (recognition.firstKeyColumn > 0 && !run.stopLoops && !report.stopped) {
    for (int32_t col = recognition.firstKeyColumn; col < grid.colCount(); ++col) {
      if (pump.poll()) uiHooks().progress("", col, grid.colCount());
      if (importStopRequested()) {
        report.stopped = true;
        break;
      }
      // Must come before importPlanGroupKey, which would create a group key from the heading of an
      // I/M/Z column.
      if (run.importPlanMarkColumn(col)) continue;
      const int64_t key = run.importPlanGroupKey(col);
      // Read back from the record, because a key that existed before may have another type than
      // the table states.
      const int32_t keyType = key ? DB->getIntValue(key, "kt") : 0;
      int64_t group = 0;
      if (options.cylinderNaming != pcnNoCylinders) {
        std::string groupText = recognition.row(prkGroup) > 0 ? run.rowCell(prkGroup, col) : std::string();
        // A group key without a group text forms a group of its own name, so its cylinders are
        // linked through a group as well.
        if (groupText.empty() && keyType == 2 && key) groupText = nameOfRecord(key);
        if (!groupText.empty()) group = run.findOrCreatePlanGroup(groupText);
      }
      if (!group && !key) continue;
      if (group && key) run.link(group, key, kClassGroup, kClassKey);
      // A key of type 5 without a group gets no links from its marks.
      if (!group && keyType == 5) continue;
      for (int32_t row = firstRow; row < grid.rowCount(); ++row) {
        const uint8_t mark = classifyPlanMark(grid.cell(col, row));
        if (mark == kPlanNotMark) {
          run.oddCell(col, row);
          continue;
        }
        if (!isPlanMark(mark)) continue;
        const int64_t cyl = run.rowCylinder[size_t(row)];
        // With a group the cylinder is linked to the group, and the key reaches it through the
        // group's own link made above. A row without a usable cylinder links the key to its door.
        if (run.takesKeys(cyl)) {
          if (group) run.link(cyl, group, kClassCylinder, kClassGroup);
          else run.link(cyl, key, kClassCylinder, kClassKey);
        } else if (key) {
          run.link(run.rowDoor[size_t(row)], key, kClassDoor, kClassKey);
        }
      }
    }
  }

  // Flushing comes before the release, so the collected links are part of what is saved. The
  // totals wait until now because rows may still add to "imptotal" during the passes.
  run.batch.flush();
  applyImportedKeyTotals(options.addToStock);
  applyImportedCylinderTotals(options.addToStock);
  report.saved = lock.release();
  uiHooks().processMessages();
  DB->rebuildDescriptionCache();
  if (importRefreshPagesHook) importRefreshPagesHook(false);
  uiHooks().endWait();
  if (!report.saved) {
    uiHooks().showMessage(TMsgKind::Error, "", importPhrase(38));
    return false;
  }
  // A stopped import is saved up to this row all the same; the return value below is then false.
  if (report.stopped) uiHooks().showMessage(TMsgKind::Warning, "", importPhraseArg(36, std::to_string(lastRowDone)));
  std::string closing;
  // Adds one block per kind of trouble and nothing for a count of 0. The dots appear when the
  // count exceeds the names that were kept.
  auto named = [&](int32_t phrase, int32_t count, const std::vector<std::string> &names) {
    if (count <= 0) return;
    closing += phrases()->getText1(phrase, std::to_string(count));
    for (const std::string &name : names) closing += "\r" + name;
    if (count > int32_t(names.size())) closing += "\r...";
    closing += "\r\r";
  };
  named(27, report.oddCells, report.oddCellNames);
  named(28, report.refused, report.refusedNames);
  if (!closing.empty()) uiHooks().showMessage(TMsgKind::Warning, "", trimStr(closing));
  showImportSummary();
  return !report.stopped;
}

// ---- The window's logic ----------------------------------------------------------------------

TPlanImportStep planImportStep(int32_t step, bool turnedReadsBetter) {
  // Step 1 is checking the recognised areas, step 2 choosing the options, and any other value asks
  // for a table file. The advice to turn the table appears in step 1 alone, where the recognition
  // can be judged.
  TPlanImportStep s;
  switch (step) {
    case 1:
      s.infoHighlighted = true;
      s.continueVisible = true;
      s.info = planImportPhrase(24);
      if (turnedReadsBetter) {
        s.info += "\n" + planImportPhrase(32);
        s.turnVisible = true;
      }
      break;
    case 2:
      s.optionsHighlighted = true;
      s.optionsCollapsed = false;
      s.info = planImportPhrase(6);
      break;
    default:
      s.infoHighlighted = true;
      s.info = planImportPhrase(4);
      break;
  }
  return s;
}

// Gives the list index to select, -1 for an empty list. The person's choice is kept while its id
// is still listed. Otherwise a building column or a single entry selects 0, and else 1: ids {0, 7,
// 9} without a building column give 1.
int32_t planBuildingEntryAfterRefill(const std::vector<int64_t> &entryIds, bool buildingColumn, bool personChose,
                                     int64_t chosenId) {
  if (entryIds.empty()) return -1;
  if (personChose)
    if (auto it = std::find(entryIds.begin(), entryIds.end(), chosenId); it != entryIds.end())
      return int32_t(it - entryIds.begin());
  return buildingColumn || entryIds.size() < 2 ? 0 : 1;
}

TPlanCellRole planCellRole(const TPlanRecognition &r, const TIndiDefList &manual, int32_t col, int32_t row,
                           bool selected) {
  // The order of the tests is the priority: the selection hides everything, and manual definitions
  // show over recognised areas, so the person sees what was set by hand.
  if (selected) return TPlanCellRole::Selected;
  switch (manual.kindAtCell(col, row)) {
    case kPlanColumnKind: return TPlanCellRole::ManualColumnKind;
    case kPlanRowKind: return TPlanCellRole::ManualRowKind;
    default: break;
  }
  if (r.inMatrix(col, row)) return TPlanCellRole::Matrix;
  // kindRows and kindColumns may hold numbers for kinds that were not found; the tests for above 0
  // keep these from colouring the grid's own headings.
  if (r.firstKeyColumn > 0 && col >= r.firstKeyColumn &&
      std::find(r.kindRows.begin(), r.kindRows.end(), row) != r.kindRows.end() && row > 0)
    return TPlanCellRole::Data;
  if (r.firstDataRow > 0 && row >= r.firstDataRow &&
      std::find(r.kindColumns.begin(), r.kindColumns.end(), col) != r.kindColumns.end() && col > 0)
    return TPlanCellRole::Data;
  if (r.titles.kindAtCell(col, row)) return TPlanCellRole::Title;
  return TPlanCellRole::White;
}

// The text of step 1 calls the data areas green, so a change of these colours has to keep that
// true. White is the default.
uint32_t planCellRgb(TPlanCellRole role) {
  switch (role) {
    case TPlanCellRole::Title: return 0xFFAFAF;
    case TPlanCellRole::Data: return 0xE8FFF0;
    case TPlanCellRole::Matrix: return 0xE0E0FF;
    case TPlanCellRole::ManualColumnKind: return 0xFFFF00;
    case TPlanCellRole::ManualRowKind: return 0xFFCD17;
    case TPlanCellRole::Selected: return 0x316AC5;
    default: return 0xFFFFFF;
  }
}

// Every part is added with a CR at its end, so several kinds on one cell give several lines; the
// last CR is taken off again. The tests for above 0 keep kinds without a place from matching the
// grid's heading cells.
std::string planCellHint(const TPlanRecognition &r, const TIndiDefList &manual, int32_t col, int32_t row) {
  std::string hint = manual.hintAtCell(col, row);
  if (r.firstDataRow > 0 && row >= r.firstDataRow)
    for (int32_t kind = 0; kind < kPlanColumnKindCount; ++kind)
      if (r.col(kind) == col && col > 0) hint += "= " + planKindCaption(kPlanColumnKind, kind) + "\r";
  if (r.firstKeyColumn > 0 && col >= r.firstKeyColumn)
    for (int32_t kind = 0; kind < kPlanRowKindCount; ++kind)
      if (r.row(kind) == row && row > 0) hint += "= " + planKindCaption(kPlanRowKind, kind) + "\r";
  if (r.inMatrix(col, row)) hint += "= Matrix\r";
  if (!hint.empty()) hint.pop_back();
  return hint;
}

// Returns false with a text for the person in error. The reader's own message serves when no
// specific fault was recorded.
bool loadPlanTableIntoGrid(const std::string &fileName, TStringGridModel &grid, std::string &error) {
  TReadExcel reader;
  auto failed = [&](const std::string &reason) {
    error = translateText("Die Datei konnte nicht geladen werden.", lngGerman).text + "\r" + fileName;
    if (!reason.empty()) error += "\r" + reason;
    return false;
  };
  // Why the reader refused the file, in the person's language.
  auto reason = [&] {
    return reader.lastFault == rfNone ? reader.lastError
                                      : fileRefusalText("", reader.lastFault, reader.lastFaultLimit);
  };
  if (!reader.readFile(fileName) || !reader.worksheet) return failed(reason());
  // The grid keeps its former content when the sheet would exceed the
  // reader's limits, so they are checked before the grid is touched.
  const int64_t cells = (int64_t(reader.worksheet->lastCol()) + 2) * (int64_t(reader.worksheet->lastRow()) + 2);
  // Multiplied in 64 bits, so a large sheet cannot overflow the product before it is compared:
  // last column 9 and last row 99 count as 11 * 101 = 1111 cells.
  if (cells > reader.limits.maxCells) return failed(fileRefusalText("", rfTooManyCells, reader.limits.maxCells));
  // From here the former content is gone, even if the transfer fails. No return may come before
  // endUpdate.
  grid.beginUpdate();
  grid.setRowCount(0);
  grid.setColCount(0);
  grid.fixedCols = 1;
  grid.fixedRows = 1;
  // The sheet starts at grid cell 1,1, leaving column 0 and row 0 for the headings written below.
  const bool ok = reader.sheetToGrid(&grid, 1, 1, false);
  // Even an empty sheet keeps one ordinary cell beside the fixed heading column and row.
  grid.setColCount(std::max(grid.colCount(), 2));
  grid.setRowCount(std::max(grid.rowCount(), 2));
  for (int32_t col = 1; col < grid.colCount(); ++col) grid.setCell(col, 0, columnLetters(col));
  for (int32_t row = 1; row < grid.rowCount(); ++row) grid.setCell(0, row, std::to_string(row));
  grid.endUpdate();
  return ok ? true : failed(reason());
}
