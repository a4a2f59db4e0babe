/*
 * Runs the persons page without its window and supplies the helpers around it: reading and writing
 * a person's fields, free numbers, mail links, doors and rooms, final deletion. State hangs on
 * currentId_ (0 means no stored person) and editState_: showItem sets the id first and then fills
 * fields, holdings, doors and photo from it. An edit starts in startEditing or NewBtnClick and
 * ends in SaveBtnClick, which writes under the write access and refreshes the pages after giving
 * it back. Holdings handed out by selectedHolding belong to holdingsTable, so a rebuild of the
 * grid ends their life.
 */
#include "pages/FramePersonsUnit.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/LockedChangeUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "data/StockCountUnit.h"
#include "data/UserAuthUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ReceiptServices.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "data/ListFieldsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "pages/PersonPhotoUnit.h"
#include "handover/FristEdUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/PageFramesUnit.h"
#include "tools/ExtraDbLinkUnit.h"
#include "tools/LinkedFilesFrameUnit.h"
#include "tools/LinkedFilesStore.h"
#include "shell/UnitVT100Win.h"

namespace {

// A stored text that cannot be read as a date gives packed date 0 and so an empty text, not an
// error; the field then looks the same as one never filled.
std::string displayDateOfStored(const std::string &stored) {
  const TPackedDate date = strToPackedDate(stored, true, false);
  return date ? formatPackedDate(date) : std::string();
}

// A whole number above 0 written as nothing but digits (an optional "+").
bool positiveNumber(const std::string &text, int32_t &out) {
  // The whole text must be used up: "+12" gives 12, while "12a" stops early and "0" or "+-5" fails
  // the test above 0. On false, out may still have been changed ("-5" leaves -5 in it), so callers
  // must look at the result before using it.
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
  // Cleared before the checks, so a zero id or a closed database hands back empty fields and no
  // leftovers of the person read before.
  out = TPersonFields();
  if (!DB || id == 0) return;
  DB->getName(out.name, id);
  out.department = fieldOfRecord(id, "Abt");
  out.number = fieldOfRecord(id, "Nr");
  out.company = fieldOfRecord(id, "Firm");
  out.external = fieldOfRecord(id, "ext") == "1";
  out.room = fieldOfRecord(id, "Room");
  out.address = fieldOfRecord(id, "Adr");
  out.phone = fieldOfRecord(id, "Tel");
  out.email = fieldOfRecord(id, "eMail");
  out.leaving = displayDateOfStored(fieldOfRecord(id, "Out"));
  out.inspection = displayDateOfStored(fieldOfRecord(id, "Insp"));
  DB->getRemark(out.remark, id);
  // A person shows one building only: the first linked record of class 2, or 0 without a link.
  // SaveBtnClick writes it with setSingleLink, not through writePersonFields.
  TItemList buildings;
  DB->getLinkedIds(id, 2, &buildings);
  out.building = buildings.count() > 0 ? buildings.get(0) : 0;
}

// Writes all fields but the building, so the caller has to set that link itself. SaveBtnClick
// calls it between beginUpdate and endUpdate while it holds the record's edit lock. The texts are
// trimmed except the remark, which keeps its blanks and line ends.
void writePersonFields(int64_t id, const TPersonFields &in) {
  DB->setValue(id, "n", trimStr(in.name));
  DB->setValue(id, "r", in.remark);
  DB->setValue(id, "Abt", trimStr(in.department));
  DB->setValue(id, "Nr", trimStr(in.number));
  DB->setValue(id, "Firm", trimStr(in.company));
  // The flag is stored by being there: "1" for an external person, no value at all otherwise.
  // readPersonFields compares with "1", so both sides must change together.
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

// An empty field is valid because the dates are optional; otherwise the text must pass the same
// reader, with the same options, that isoDateOfInput uses when it stores the date.
bool dateInputValid(const std::string &text) {
  const std::string t = trimStr(text);
  return t.empty() || strToPackedDate(t, true, false) != 0;
}

// An empty or unreadable field counts from today, so a step up there gives tomorrow and a step
// down yesterday.
std::string stepDateInput(const std::string &text, bool up) {
  TPackedDate date = strToPackedDate(trimStr(text), true, false);
  if (!date) date = getTodayPacked();
  // Stepped on the calendar fields: the reader lets a day past the month's
  // end (31.02.) and years before 1900 through, which have no day number.
  return formatPackedDate(up ? nextDayPacked(date) : prevDayPacked(date));
}

// ---- numbers ----

TFreePersonNumbers freePersonNumbers() {
  // The set sorts the numbers and drops duplicates, which the search for the gap below relies on.
  // Person numbers that are not plain positive numbers, such as "A17", are passed over and block
  // nothing.
  std::set<int32_t> used;
  if (DB) {
    TItemList persons;
    itemsOfClassWhere(5, true, &persons, [](int64_t) { return true; });
    for (int32_t i = 0; i < persons.count(); ++i) {
      int32_t n = 0;
      if (positiveNumber(fieldOfRecord(persons.get(i), "Nr"), n)) used.insert(n);
    }
  }
  TFreePersonNumbers result;
  // Climbs as long as the used numbers follow one another. With 1, 2 and 4 in use and lowest
  // starting at 1, it passes 1 and 2, stops at 4 and leaves 3 as the lowest free number; the
  // highest is then 4 + 1 = 5.
  for (int32_t n : used) {
    if (n != result.lowest) break;
    ++result.lowest;
  }
  // Widened before the addition: with 2147483647 in use, adding 1 in 32 bits would overflow. When
  // no number is in use, nextHighest keeps its initial value.
  if (!used.empty()) result.nextHighest = int64_t(*used.rbegin()) + 1;
  return result;
}

int64_t nextFreePersonNumber(bool highest) {
  const TFreePersonNumbers numbers = freePersonNumbers();
  return highest ? numbers.nextHighest : numbers.lowest;
}

// Replaces the number in a menu caption rather than adding another one: "Lowest (3)" with 7
// becomes "Lowest  (7)". A caption without a bracket is kept whole, since substr with npos takes
// everything.
std::string numberEntryCaption(const std::string &caption, int64_t number) {
  std::string head = caption.substr(0, caption.find('('));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + "  (" + std::to_string(number) + ")";
}

// ---- e-mail ----

bool canComposeEMail(const std::string &text) {
  // The search starts at the second character, so at least one character must stand before the
  // "@": "@home" is refused, "a@" passes. This is a test for offering the command, not a check of
  // the address.
  const std::string t = trimStr(text);
  return t.find('@', 1) != std::string::npos;
}

// Builds the link from the address alone. A "mailto:" typed by the user is taken off in any letter
// case and put back as typed, and everything from the first "?" on is dropped: "mailto:jo
// hn@x?subject=a" becomes "mailto:jo%20hn@x". An empty result means there is nothing to open.
std::string personMailtoLink(const std::string &text) {
  std::string t = trimStr(text);
  if (!canComposeEMail(t)) return std::string();
  std::string prefix = "mailto:";
  if (lowerStr(t.substr(0, 7)) == "mailto:") {
    prefix = t.substr(0, 7);
    t.erase(0, 7);
  }
  t = t.substr(0, t.find('?'));
  // Asked again after the cut: in "a?b@c" the only "@" stood behind the question mark, so just "a"
  // is left and no link is made.
  if (t.find('@') == std::string::npos) return std::string();
  static const char hex[] = "0123456789ABCDEF";
  std::string out = prefix;
  // The bytes are taken unsigned because isalnum must not be given negative values and c >> 4 has
  // to stay within 0 to 15 as an index into hex. A blank (hex 20) becomes "%20".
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
  // Only the first character counts: "2" gives 2, while an empty text, "0" or a letter falls back
  // to view 3. Digits above 4 are passed on, and personViewFunction then has no function for them.
  if (value.empty() || value[0] < '0' || value[0] > '9') return 3;
  const int32_t view = value[0] - '0';
  return view < 1 ? 3 : view;
}

// The null result tells setPersonNameView to leave the present view alone. A further view needs
// its case here and must stay a single digit, because personNameViewOfValue reads one character.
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
  // Counts rows whose linked object is a TOwnerInfo; rows without one, such as headings, fail the
  // cast and are skipped. Lost items are left out, so a person who has only lost keys on record
  // can still be deleted, as deleteRefusal builds on this count.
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
  // Works in stages: collect the person's visible keys and bunches, note their master key systems,
  // gather the doors they open, then turn the doors into sorted lines and a set of rooms. Without
  // detailed, a master key is not spelled out door by door but gets one summary line per system.
  out = TDoorsAndRooms();
  if (!DB || person == 0) return;
  // The list is walked from its end when entries are removed, so that a deletion does not shift
  // the ones still to be looked at. The master systems are collected only after that, hence a
  // hidden key adds no system either.
  std::unique_ptr<TItemList> items = linkedKeysAndBunches(person);
  if (!items) return;
  // As in the keys grid, the keys the user may not see (his hidden buildings
  // and locking systems) open nothing here.
  for (int32_t i = items->count() - 1; i >= 0; --i)
    if (!recordVisibleToUser(items->get(i))) items->deleteAt(i);
  for (int32_t i = 0; i < items->count(); ++i) {
    const int64_t system = getMasterKeySystemId(DB, items->get(i));
    if (system && std::find(out.masterSystems.begin(), out.masterSystems.end(), system) == out.masterSystems.end())
      out.masterSystems.push_back(system);
  }
  std::vector<int64_t> doors;
  std::set<int64_t> seen;
  for (int32_t i = 0; i < items->count(); ++i) {
    const int64_t item = items->get(i);
    // A key whose own system code is among the master systems found above is skipped here, because
    // the summary line of that system stands for its doors. In the detailed view its doors are
    // listed like those of other keys.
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
    // Both lists, as every list of records, leave out what the user may not
    // see (his hidden buildings and locking systems): a hidden door gives
    // neither its line nor its room.
    if (!recordVisibleToUser(door)) continue;
    std::string text;
    DB->getDescription(text, door, false, 9);
    out.doors.emplace_back(text, door);
    std::string room;
    roomNumberAndName(room, door);
    // A door without a room stands in the room list under its own name, so it does not vanish
    // there. As rooms is a set of texts, several doors of one room give a single entry.
    if (room.empty()) DB->getName(room, door);
    rooms.insert(room);
  }
  // In the order of the doors page's list, not in the order they were found.
  sortLikeRecordList(3, out.doors);
  DB->swapDescriptionFunction(3, previous);
  out.rooms.assign(rooms.begin(), rooms.end());
  if (!detailed) {
    std::vector<std::string> summaries;
    for (const int64_t system : out.masterSystems) {
      std::string name;
      keysystemNameByCode(name, system);
      summaries.push_back(UnitVT100::phraseText(19) + " " + name);
    }
    // Runs backwards because each summary goes in at the front: for systems A and B, B is inserted
    // first and A before it, so the lists start with A, B. The id 0 marks a line that is no door
    // record.
    for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) {
      out.doors.insert(out.doors.begin(), {*it, 0});
      out.rooms.insert(out.rooms.begin(), *it);
    }
  }
}

// ---- final deletion ----

TFinalDeletionResult finallyDeletePerson(int64_t person) {
  // Removes a person together with the traces in journal, time travel and documents. The person
  // must have been deleted in the ordinary way before: an active one gives fdStillActive and a
  // record of another class fdFailed, both without a change. The steps run on the data as reloaded
  // under the lock, since another workstation may have changed the record meanwhile.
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
  // A record that is already gone does not end the work: its traces may still be there, so the
  // cleaning steps run and only deleteRecord is left out.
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
    // The photo goes last and only after all the other steps succeeded. Whether its removal worked
    // does not change the result.
    if (!done) result = fdFailed;
    else if (openPhotoStore(false)) deletePersonPhoto(person, true);
  }
  // Reached on every path that got the lock, after a failure too, so the steps done up to then are
  // written. The flush has to come before the unlock, while no one else can write.
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);
  uiHooks().processMessages();
  return result;
}

// ---- the page ----

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FramePersons",
      {{1, "Diese Person wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "Ausgeben des Schlüssels: %1"},
       {7, "nur die angezeigte Person"},
       {8, "die in der Liste angezeigten Personen"},
       {12, "Es gibt bereits eine Person mit diesem Namen."},
       {13, "Es kann keine neue Person angelegt werden."},
       {14, "Foto laden"},
       {15, "Die Person kann nicht gelöscht werden#13#solange ihr Schlüssel zugeordnet sind."},
       {17, "Ansicht: Abteilung: Name (Nummer)"},
       {18, "Ansicht: Nummer: Name (Abteilung)"},
       {19, "Ansicht: Name (Abteilung/Nummer)"},
       {20, "Bitte speichern Sie den Mitarbeiter zunächst.#13#Anschließend können Sie ein Foto hinzufügen."},
       {21, "Kein Zugriff auf die Foto-Datenbank."},
       {22, "Die eingegebene Nummer wird bereits verwendet#13#bei Person: %1"},
       {23, "Möchten Sie das Foto wirklich löschen?"}});
}

void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

}  // namespace

std::string framePersonsPhrase(int32_t number) { return phraseOf(table(), number); }
std::string framePersonsPhrase1(int32_t number, const std::string &value) {
  return phraseOf1(table(), number, value);
}

// Holds the answer of warnNumberInUse. Once it is true, later saves no longer look for another
// person with the same number.
bool personNumberWarningOff = false;
// Whether the holdings grid also lists what is on a bunch; fillKeysGrid passes it on at each
// rebuild, so a change shows only after the next one.
bool listBunchContents = false;
// True while the handover page waits for a person to be picked here. TransferBtnClick works only
// while it is set and clears it, as hideBackToTransferButton does when the pick is given up.
bool personPickForTransfer = false;

TFramePersonsCore::TFramePersonsCore()
    : TFrameMotherCore(5, rightChangePersons), holdingsTable(std::make_unique<TItemTableOfAPerson>()) {}

TFramePersonsCore::~TFramePersonsCore() = default;

// Sets currentId_ to 0 first, because the holdings grid is filled from it and must come out empty.
// The lock count is merely set to 0 here and no lock is given back, so an edit's locks have to be
// released before this is called.
void TFramePersonsCore::clearEditor() {
  currentId_ = 0;
  editLockCount_ = 0;
  showInput(TPersonFields());
  fillKeysGrid();
  doorsAndRooms = TDoorsAndRooms();
  showDoorsAndRooms();
  hidePhoto(true);
  leaveEditMode();
}

// An id that is 0 or not of class 5 clears the page, so callers may pass an id whose record has
// been deleted meanwhile. Editing ends here without a question; reshowCurrentPerson therefore
// calls it only while viewing.
void TFramePersonsCore::showItem(int64_t id) {
  if (id == 0 || !DB || DB->getRecordClass(id) != 5) {
    clearEditor();
    return;
  }
  if (view) view->selectIdInView(id);
  // Set before the fills below, since the holdings, the doors and the photo are all looked up by
  // currentId_ and would otherwise belong to the person shown before.
  currentId_ = id;
  loadCountSeen = recordLineCount();
  leaveEditMode();
  TPersonFields fields;
  readPersonFields(id, fields);
  showInput(fields);
  fillKeysGrid();
  fillDoorsAndRooms();
  showPhoto();
}

void TFramePersonsCore::reshowCurrentPerson() {
  if (editState_ == 0 && currentId_ != 0) showItem(currentId_);
}

void TFramePersonsCore::refreshList() {
  TFrameMotherCore::refreshList();
  refillFilters();
  // Return and loss compare against the number of records the page has seen.
  loadCountSeen = recordLineCount();
}

bool TFramePersonsCore::startEditing() {
  if (!startEditingStandard(phraseOf(table(), 1))) return false;
  focusName();
  return true;
}

// Makes no record yet: currentId_ stays 0 until SaveBtnClick creates one, and that 0 is how the
// save recognises a new person. clearEditor has to come before enterEditMode because it ends by
// leaving the edit mode.
void TFramePersonsCore::NewBtnClick() {
  if (warnIfBusy() || userAuth->isForbidden(rightIndex) || !mayBeginRecordInput(0)) return;
  clearEditor();
  if (view) view->selectIdInView(0);
  reloadDBAndRefreshIfChanged();
  enterEditMode();
  editState_ = 2;
  focusName();
}

// The order matters: input checks, write access, a record for a new person, its lock, the building
// link, the fields, then saving and releasing. Every early return after acquireWriteAccess must
// leave neither the write access nor an unfinished new record behind. The checks for a double name
// or number come after the save and only warn.
void TFramePersonsCore::SaveBtnClick() {
  if (warnIfBusy() || editState_ == 0) return;
  const TPersonFields input = readInput();
  const std::string name = trimStr(input.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return;
  }
  TStatusMsgList::addStatus(globalStatusList, 0, rOk, "", "User clicked: SAVE Person", "");
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return;
  }
  int32_t token = 0;
  if (!acquireWriteAccess(token)) return;
  const bool isNew = currentId_ == 0;
  TPersonAsFiled asRead{isNew, "", "", ""};
  if (isNew) {
    // The record is made before the lock because lockForSave needs an id to lock. From here until
    // the fields are written it has no name, so each way out in between has to remove it again.
    currentId_ = DB->newRecord(5);
    if (currentId_ == 0) {
      releaseToken(token);
      showSaveRefused(phraseOf(table(), 13));
      return;
    }
  } else {
    DB->getName(asRead.name, currentId_);
    DB->getValue(asRead.number, currentId_, "Nr");
    DB->getValue(asRead.department, currentId_, "Abt");
  }
  // After a save that did not reach the file, the record in memory holds the
  // new values already: the journal, the number and the department compare
  // with the file.
  const TPersonAsFiled inFile = notSaved_.inFile(*DB, currentId_, asRead);
  const std::string &oldNumber = inFile.number;
  if (!lockForSave(token, isNew, false)) return;
  DB->beginUpdate();
  // The link comes first since it is the step that can be refused: nothing has been written to the
  // fields by then, so an existing person keeps the old values.
  if (!DB->setSingleLink(currentId_, input.building, 5, 2, token)) {
    DB->endUpdate();
    // Gives back only the count this save took. The count of the edit itself stays, so an existing
    // person remains open for input and the user can save again.
    releaseOneEditLock();
    if (isNew) {
      // The record was made for this save only: no nameless person stays.
      DB->deleteRecord(currentId_);
      DB->flushCacheAndSaveDB();
      // Back to 0, so that the next click on save makes a fresh record instead of writing to the
      // deleted one.
      currentId_ = 0;
    }
    releaseToken(token);
    return;
  }
  // Kept for RenameDept1Click, which can carry this change over to the other persons. If the
  // department went from "Sales" to "Trade", the menu command then offers to rename "Sales"
  // everywhere.
  newDepartment = trimStr(input.department);
  oldDepartment = inFile.department;
  writePersonFields(currentId_, input);
  // Takes isNew and the old name from inFile, not from the local values: on a second try after a
  // failed save, currentId_ is already set and isNew is false, though the file may not know the
  // person yet.
  notSaved_.journalOnceSaved(*DB, currentId_, journalLineOf(5, currentId_, inFile.isNew, inFile.name, name));
  uiHooks().processMessages();
  DB->endUpdate();
  saveAndReleaseRecord();
  if (saveDidNotReachFile()) {
    // Not saved (the store has told why): the page stays in edit mode with
    // the input, and no journal line claims the save. The person record
    // made for a new person is edited from now on.
    releaseToken(token);
    return;
  }
  leaveEditMode();
  const std::string number = trimStr(input.number);
  releaseToken(token);
  DB->refreshCachedDescription(currentId_);
  refreshAllPages(false);
  if (isNew) transferPage().refreshPersonChoice();
  // Equal names are allowed, since two people can share one; the user is told only after the save
  // went through. The person's own id is passed along so that the record does not find itself.
  if (DB->findByName(name, 5, currentId_) != 0) showBox(TMsgKind::Warning, phraseOf(table(), 12));
  // Only a number that differs from the one in the file is checked, ignoring letter case. Someone
  // who edits the phone number of a person with a known double number is not warned again.
  if (!number.empty() && !personNumberWarningOff && upperStr(number) != upperStr(oldNumber)) {
    const int64_t other = findPersonByNumber(number, currentId_);
    if (other != 0) {
      std::string otherName;
      DB->getName(otherName, other);
      personNumberWarningOff = warnNumberInUse(phraseOf1(table(), 22, otherName));
    }
  }
  showDemoDatabaseInfo();
  focusList();
}

std::string TFramePersonsCore::deleteRefusal() {
  if (currentId_ == 0) return std::string();
  return heldHoldingCount(currentId_) > 0 ? phraseOf(table(), 15) : std::string();
}

// The neighbour in the list and the description are fetched before the base deletes, because
// afterwards the list no longer holds the person and the record may not give its text. With 11,
// 12, 13 listed and 12 shown, next is 13; for the last entry it stays 0.
void TFramePersonsCore::KillBtnClick() {
  if (warnIfBusy()) return;
  const int64_t shown = currentId_;
  int64_t next = 0;
  if (view) {
    const std::vector<int64_t> listed = view->listedIdsOfView();
    for (size_t i = 0; i + 1 < listed.size(); ++i)
      if (listed[i] == shown) next = listed[i + 1];
  }
  std::string description;
  if (shown) DB->getDescription(description, shown, false, 40);
  TFrameMotherCore::KillBtnClick();
  // An id that was set before and is 0 now means the record was really deleted and the editor
  // cleared; after a refusal or a "no" the id is still there, and photo and message are left
  // alone.
  if (shown != 0 && currentId_ == 0) {
    deletePersonPhoto(shown, false);
    showBox(TMsgKind::Information, getPhraseRecByID1(160, description).text + "\r" + getPhraseByIDCR(161) + "\r" +
                                       getPhraseByIDCR(162) + "\r" + getPhraseByIDCR(163));
  }
  if (next != 0 && next != shown) selectItem(next);
}

// At logout: the photo store closes and the next user does not rename the
// departments this user saved.
void TFramePersonsCore::releaseCache() {
  freePhotoStore();
  oldDepartment.clear();
  newDepartment.clear();
}

void TFramePersonsCore::hideBackToTransferButton() {
  personPickForTransfer = false;
  setViewEditable(editState_ != 0);
}

void TFramePersonsCore::startPickForTransfer() {
  personPickForTransfer = true;
  setViewEditable(editState_ != 0);
}

void TFramePersonsCore::linkToOtherDatabase() {
  if (currentId_ == 0) {
    showBox(TMsgKind::Information, getPhraseByIDCR(187));
    return;
  }
  if (!showOtherDatabaseLinkWindow) {
    showBox(TMsgKind::Information, comesLaterHint());
    return;
  }
  showOtherDatabaseLinkWindow(currentId_);
}

void TFramePersonsCore::TransferBtnClick() {
  if (!checkReadyForCommand() || !personPickForTransfer || currentId_ == 0) return;
  // Copied before the page switch, so the person handed over is the one shown at the click,
  // whatever the switch does to this page.
  const int64_t person = currentId_;
  personPickForTransfer = false;
  setViewEditable(false);
  showPage(tabTransfer, true);
  transferPage().takeOverPickedPerson(person);
  if (FrameTransfer) FrameTransfer->applyTexts();
}

// ---- print ----

bool TFramePersonsCore::doPrintItem(bool listMode) {
  printPersons(listMode);
  return true;
}

void TFramePersonsCore::printPersons(bool listMode) {
  if (userAuth->isForbidden(rightPrintAndExport)) return;
  if (!DB || !DB->isOpen) {
    showBox(TMsgKind::Error, UnitVT100::phraseText(152));
    return;
  }
  // The print holds its own order until its after-PDF window is gone: a
  // print started again while that window is still open replaces the
  // page's last order, never the document the window deletes or keeps.
  const std::shared_ptr<TPrintOrder> order = std::make_shared<TPrintOrder>();
  printOrder = order;
  order->dsKind = 5;
  order->transType = ttList;
  order->guid = newGuid();
  std::unique_ptr<TPrintSelectFrame> frame = createPrintSelectWindow(order.get(), false);
  if (!frame) return;
  frame->clearWhatOptions();
  // The numbers 0 and 1 come back in order->what and are read by printChosenPersons, so both
  // places must agree. The choice of the shown person is open only while there is one.
  frame->addWhatOption(phraseOf(table(), 7), 0, currentId_ != 0, true, false);
  frame->addWhatOption(phraseOf(table(), 8), 1, true, true, true);
  frame->setColumns(getPersonColumns());
  if (listMode) frame->preselectListExport();
  frame->fillTemplateCombo(lastListTemplate);
  frame->finishLayout();
  if (runPrintSelectWindow(*frame) != mrOk) return;
  const TStandardResult printed = printChosenPersons(order.get());
  // A failed or empty print: there is no file to show (a failure was told).
  if (printed == rErr_Handled) return;
  if (printed != rOk) {
    showBox(TMsgKind::Error, "Err #58b");
    return;
  }
  showAfterPdfFrame(order.get());
}

// Prints the shown person (what 0) or the persons listed in the window (what 1). rErr_Handled
// means there is nothing more to say, either because the failure was shown or because no column is
// visible; printPersons reports the other errors itself.
TStandardResult TFramePersonsCore::printChosenPersons(TPrintOrder *order) {
  if (!order || (order->what != 0 && order->what != 1)) return rErr;
  const bool onlyShown = order->what == 0;
  order->getValuesSampler()->title = className(5, !onlyShown).text + " " + formatPackedDate(getTodayPacked());
  // Remembered before printing starts, so the next print window offers this template again even if
  // this print fails.
  lastListTemplate = order->templ.ds.id;
  TTableCols *columns = getPersonColumns();
  if (!columns || columns->visibleCount() == 0) return rErr_Handled;
  TItemList ids;
  if (onlyShown) {
    if (currentId_ != 0) ids.add(currentId_);
  } else if (view) {
    for (int64_t id : view->listedIdsOfView()) ids.add(id);
  }
  TDsInfoList list;
  list.addFromItemList(&ids);
  order->getValuesSampler()->values.Add("persons.term=" + (personsTerm.text.empty() ? className(5, true).text : personsTerm.text));
  uiHooks().beginWait(order->exportFile.empty() ? "Ausdruck läuft ..." : "Export läuft ...", false);
  const bool printed = printDatasetList(&list, columns, order, true);
  uiHooks().endWait();
  if (!printed) {
    showPrintError();
    return rErr_Handled;
  }
  return rOk;
}

// ---- keys and doors ----

void TFramePersonsCore::fillKeysGrid() {
  // The new table replaces the old one and frees its rows: every TOwnerInfo pointer taken from the
  // grid before is invalid after this call. Code that needs a holding later must copy its values
  // or find it again by GUID.
  holdingsTable = std::make_unique<TItemTableOfAPerson>();
  std::string fields;
  getHandoverProtocolFields(fields);
  holdingsTable->fill(currentId_, fields, true, listBunchContents, false, false);
  if (holdingsTable->count() > 0) shortenHoldingHeaders(holdingsTable->row(0));
  showHoldings();
}

void TFramePersonsCore::fillDoorsAndRooms() {
  buildDoorsAndRooms(currentId_, ghsDetailed(), doorsAndRooms);
  showDoorsAndRooms();
}

// Gives null for the heading rows, for no selection and for rows without a holding. The result
// belongs to the grid and must not be deleted or kept. With ensureGuid the grid may be rebuilt on
// the way, and the pointer returned is then the one from the new grid.
TOwnerInfo *TFramePersonsCore::selectedHolding(bool ensureGuid) {
  const int32_t row = selectedTableRow();
  if (!holdingsTable || row < holdingsTable->fixedRowCount || row >= holdingsTable->count()) return nullptr;
  auto *holding = dynamic_cast<TOwnerInfo *>(holdingsTable->row(row)->linkedObject);
  if (holding && ensureGuid && !ensureHoldingGuid(holding)) return nullptr;
  return holding;
}

TOwnerInfo *TFramePersonsCore::findHoldingByGuid(const std::string &guid) const {
  // An empty GUID is refused at once; otherwise it would match the first holding that has none
  // yet.
  if (!holdingsTable || guid.empty()) return nullptr;
  for (int32_t r = holdingsTable->fixedRowCount; r < holdingsTable->count(); ++r) {
    auto *holding = dynamic_cast<TOwnerInfo *>(holdingsTable->row(r)->linkedObject);
    if (holding && holding->guid == guid) return holding;
  }
  return nullptr;
}

// The pointer is passed by reference because it may change: a holding without a GUID gets one in
// the database, the page is refreshed, and holding then points to the matching row of the new
// grid. After false it can be null, so callers must stop there.
bool TFramePersonsCore::ensureHoldingGuid(TOwnerInfo *&holding) {
  if (!holding) return false;
  if (!holding->guid.empty()) return true;
  std::string state;
  DB->getStateErrorText(state);
  if (!state.empty()) {
    showBox(TMsgKind::Error, state);
    return false;
  }
  std::string guid;
  // The rebuild below frees the holding: only its values are used from here.
  const int64_t item = holding->itemId;
  const std::string line = holding->key;
  holding = nullptr;
  if (!ensureHandoverGuid(item, line, guid) || guid.empty()) return false;
  refreshList();
  holding = findHoldingByGuid(guid);
  if (!holding) {
    showBox(TMsgKind::Information, getPhraseByIDCR(91));
    return false;
  }
  // The rebuild need not keep the selection, so the row of the same holding is selected again;
  // later commands ask selectedTableRow and would otherwise act on another row.
  for (int32_t r = holdingsTable->fixedRowCount; r < holdingsTable->count(); ++r)
    if (holdingsTable->row(r)->linkedObject == holding) selectTableRow(r);
  return true;
}

void TFramePersonsCore::gotoSelectedKey() {
  if (const TOwnerInfo *holding = selectedHolding(false)) gotoKeyOfEntry(holding, 0);
}

// Leads a return or a loss to the handover page with the values of the selected holding; nothing
// is booked here. Each of the two has its own right, and the work stops if the number of records
// has changed since the page last loaded, because the grid may then be out of date.
void TFramePersonsCore::startHoldingTransfer(bool loss) {
  if (!checkReadyForCommand() || !verifyRecordCountUnchanged(loadCountSeen)) return;
  if (userAuth->isForbidden(loss ? rightLossAndFind : rightTakeKeysBack)) return;
  const TOwnerInfo *holding = selectedHolding(false);
  if (!holding || holding->itemId == 0) return;
  // A key that is open for input on the Keys page is refused, since the transfer would change the
  // record under that edit.
  if (FrameKeys && FrameKeys->isEditing() && FrameKeys->currentKeyId() == holding->itemId) {
    showBox(TMsgKind::Error, UnitVT100::phraseText(100));
    return;
  }
  // The values are copied before the page switch, which may rebuild the grid.
  TFrameTransferPage::THoldingValues values;
  values.holderId = holding->holderId;
  values.cabinetId = loss ? 0 : holding->cabinetId;
  values.date = holding->date;
  values.documentNumber = holding->documentNumber;
  values.copyId = holding->copyId;
  int32_t quantity = 0;
  // The result of positiveNumber decides, not the variable: "-2" would leave -2 in quantity
  // although it is refused. "3" gives 3; an empty or unreadable text gives 0.
  values.quantity = positiveNumber(trimStr(holding->quantity), quantity) ? quantity : 0;
  values.guid = holding->guid;
  const int64_t key = holding->itemId;
  showPage(tabTransfer, true);
  if (FrameTransfer) FrameTransfer->prepareTransfer(loss ? 5 : 3, key, values);
}

void TFramePersonsCore::TakeBackAllMenu1Click() {
  if (!checkReadyForCommand()) return;
  if (currentId_ == 0) {
    showBox(TMsgKind::Information, getPhraseByIDCR(187));
    return;
  }
  std::unique_ptr<TDoneTransfersList> list(doneTransfersOfOwner(currentId_, false));
  if (list) addReturnsToBasket(list.get());
  refreshAfterTransfer();
}

int64_t TFramePersonsCore::keyToIssue() const { return FrameKeys ? FrameKeys->currentKeyId() : 0; }

void TFramePersonsCore::IssueKey1Click() {
  // The Keys page's own issue command: it checks its editing state and the
  // right, and the handover page takes the person shown here as receiver.
  auto *keys = dynamic_cast<TFrameKeysCore *>(FrameKeys);
  if (!keys || keyToIssue() == 0 || currentId_ == 0) return;
  keys->KeyTransferBtnClick();
}

void TFramePersonsCore::EdKeyDetails1Click() {
  TOwnerInfo *holding = selectedHolding(false);
  if (!holding || userAuth->isForbidden(rightIssueKeys)) return;
  // Giving the holding a GUID rebuilds the grid: the holding is looked up again.
  if (!ensureHoldingGuid(holding)) return;
  if (!editKeyPossession(holding)) return;
  // Rebuilds the grid, so holding must not be used from here on. Keys page and time limits show
  // the same possession and are refreshed too.
  reshowCurrentPerson();
  if (FrameKeys) FrameKeys->refreshList();
  if (FrameLimits) FrameLimits->fillLimitsGrid();
}

void TFramePersonsCore::AddLinkedFile1Click() {
  if (!checkReadyForCommand()) return;
  TOwnerInfo *holding = selectedHolding(false);
  if (currentId_ == 0 || !holding) {
    showBox(TMsgKind::Information, getPhraseByIDCR(187));
    return;
  }
  // The right is asked first: the second test can write a new GUID to the database, which a user
  // without the right must not set off.
  if (userAuth->isForbidden(rightIssueKeys) || !ensureHoldingGuid(holding)) return;
  std::string title;
  DB->getDisplayText(title, holding->itemId);
  if (!holding->copyId.empty()) title += "  " + holding->copyId;
  const std::string guid = holding->guid, date = holding->date;
  if (addLinkedFileToHandover(currentId_, date, guid, title) != 0 && showLinkedFilesWindowFor)
    showLinkedFilesWindowFor(currentId_, "");
}

void TFramePersonsCore::ShowLinkedFiles1Click() {
  if (!checkReadyForCommand()) return;
  const TOwnerInfo *holding = selectedHolding(false);
  if (currentId_ == 0 || !holding) {
    showBox(TMsgKind::Information, getPhraseByIDCR(187));
    return;
  }
  // A holding without a GUID cannot have linked files, as AddLinkedFile1Click gives it one before
  // it links. So none is created just for looking.
  if (holding->guid.empty() || findEntryByHandover(currentId_, holding->guid) == 0) {
    showBox(TMsgKind::Information, translateText("keine Einträge gefunden", lngGerman).text);
    return;
  }
  // The window selects the first file of this handover.
  if (showLinkedFilesWindowFor) showLinkedFilesWindowFor(currentId_, holding->guid);
}

std::string TFramePersonsCore::personLinkedFile() const {
  return currentId_ != 0 && DB ? linkedFileTextOfRecord(currentId_) : std::string();
}

// Tells whether the person's first linked file can be used. True does not promise that the file
// exists: with toOpen a missing file passes as well, so that the caller can say so. Only a file
// that is there is put to openRefusal; lstat looks at the entry itself, so a symbolic link with a
// lost target counts as there.
bool TFramePersonsCore::personLinkedFileUsable(std::string &path, bool toOpen) const {
  path.clear();
  if (currentId_ == 0 || !DB) return false;
  const int64_t file = fileOfLink(DB->getFirstLinkedId(currentId_, classFileLink));
  if (file == 0 || !checkedPathOfFile(file, path)) return false;
  // A file that is not there is the caller's to report.
  struct stat st {};
  return !toOpen || ::lstat(path.c_str(), &st) != 0 || openRefusal(path).empty();
}

// When no receipt can be opened, the user is offered to print one. PrintReceipt1Click then fetches
// the selected holding afresh, because giving it a GUID may rebuild the grid and end the life of
// the pointer held here.
void TFramePersonsCore::ShowReceipt1Click() {
  const TOwnerInfo *holding = selectedHolding(false);
  if (!holding) return;
  if (openReceiptOfEntry(holding, false)) return;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "",
                            getPhraseByIDCR(97) + "\r" + UnitVT100::phraseText(153), {mrYes, mrCancel},
                            mrYes) == mrYes)
    PrintReceipt1Click();
}

void TFramePersonsCore::PrintReceipt1Click() {
  TOwnerInfo *holding = selectedHolding(true);
  if (!holding || !receiptServices) return;
  // Printing works on a copy of its own, so a rebuild of the grid during the questions or the
  // print does not pull the holding away.
  std::unique_ptr<TOwnerInfo> copy(TOwnerInfo::clone(holding));
  if (!findReceiptFileOfEntry(copy.get(), true, false).empty() &&
      uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(90) + "\r" + UnitVT100::phraseText(153),
                            {mrYes, mrNo}, mrNo) != mrYes)
    return;
  std::string state;
  DB->getStateErrorText(state);
  if (!state.empty()) {
    showBox(TMsgKind::Error, state);
    return;
  }
  // The holding's own GUID: a kept receipt is written into the holding.
  auto *list = new TDoneTransfersList();
  list->addTransfer(copy->itemId, textToGuid(copy->guid), "");
  // The copy and the list are handed over here and not freed afterwards. All returns therefore
  // stand before the list is created; one added in between would have to delete it.
  receiptServices->printEinzelquittung(copy.release(), true, list, true);
}

void TFramePersonsCore::ShowAllDocuments1Click() {
  if (currentId_ == 0) return;
  const std::string folder = collectPersonDocuments(currentId_);
  if (folder.empty()) return;
  showBox(TMsgKind::Information, getPhraseByIDCR(288) + "\r" + getPhraseByIDCR(289));
  shellWindow().exploreFolder(folder);
}

void TFramePersonsCore::LendControl1Click() {
  if (currentId_ == 0 || !receiptServices) return;
  // The loan overview is a printed list: it needs the print right too.
  if (userAuth->isForbidden(rightPrintAndExport)) return;
  TDoneTransfersList *list = doneTransfersOfOwner(currentId_, false);
  receiptServices->printHandoverProtocol(currentId_, list, list != nullptr, true);
}

void TFramePersonsCore::ListBunchContent1Click(bool checked) {
  listBunchContents = checked;
  fillKeysGrid();
}

// ---- views and aids ----

void TFramePersonsCore::setPersonNameView(int32_t view, bool save) {
  const TDescriptionFunction function = personViewFunction(view);
  if (!function) return;
  showViewChecked(view);
  if (!DB) return;
  if (DB->descriptionFunctions[5] != function || personView != view) {
    DB->setDescriptionFunction(5, function);
    personView = view;
  }
  if (save && currentUserId > 0) {
    DB->setIniValueLocked(currentUserId, "PersonName", std::to_string(view));
    refreshAllPages(false);
  }
}

// Without a logged-in user the value stays empty, and personNameViewOfValue turns that into view
// 3.
void TFramePersonsCore::loadPersonNameView() {
  if (!DB || !DB->isOpen) return;
  std::string value;
  if (currentUserId > 0) DB->getIniValue(value, currentUserId, "PersonName");
  setPersonNameView(personNameViewOfValue(value), false);
}

// Offers to carry the department change of the last save over to all persons. Equal names mean
// there is nothing to rename, which also covers the state after logout or after a finished rename,
// when both are empty. If the rename fails, both names are kept and the command can be tried
// again.
void TFramePersonsCore::RenameDept1Click() {
  if (oldDepartment == newDepartment) {
    showBox(TMsgKind::Information, getPhraseByIDCR(174));
    return;
  }
  if (warnIfInputActive()) return;
  // Renaming changes persons: the right to change persons.
  if (userAuth->isForbidden(rightChangePersons)) return;
  const std::string question = translateText("alter Name", lngGerman).text + ": " + oldDepartment + "\r" +
                               translateText("neuer Name", lngGerman).text + ": " + newDepartment + "\r" +
                               getPhraseByIDCR(173);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", question, {mrYes, mrCancel}, mrCancel) != mrYes) return;
  if (renameDepartmentInAllPersons(oldDepartment, newDepartment)) {
    oldDepartment.clear();
    newDepartment.clear();
    refreshList();
  }
}

// Only fills the input field and reserves nothing: the number counts as used once the person is
// saved, and SaveBtnClick warns if someone else has it by then.
void TFramePersonsCore::insertPersonNumber(bool highest) {
  if (editState_ == 0) return;
  setNumberText(std::to_string(nextFreePersonNumber(highest)));
}

// Takes the address from the input, not from the record, so one just typed and not yet saved can
// be used too.
void TFramePersonsCore::SendEMail1Click() {
  const std::string link = personMailtoLink(readInput().email);
  if (!link.empty()) UnitVT100Win::openUrl(link);
}

void TFramePersonsCore::FinallyDeletePerson1Click() {
  if (currentId_ == 0 || userAuth->isForbidden(rightChangePersons)) return;
  std::string description;
  DB->getDescription(description, currentId_, false, 40);
  const std::string question = getPhraseRecByID1(160, description).text + "\r" + getPhraseByIDCR(164) + "\r" +
                               getPhraseByIDCR(165);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, translateText("Bestätigung", lngGerman).text, question,
                            {mrYes, mrCancel}, mrCancel) != mrYes)
    return;
  if (FrameHistory) FrameHistory->clearHistoryGrid();
  uiHooks().processMessages();
  const int64_t person = currentId_;
  // The page is closed for input because finallyDeletePerson processes window messages while it
  // works; a click let through there could start another command on the person being removed.
  setPageEnabled(false);
  const TFinalDeletionResult result = finallyDeletePerson(person);
  setPageEnabled(true);
  // Silent, because finallyDeletePerson has already shown that the file is blocked. The other
  // failures, a still active person among them, share the one message at the end.
  if (result == fdLocked) return;
  if (result == fdDone) {
    clearEditor();
    refreshAllPages(false);
    return;
  }
  showBox(TMsgKind::Error, getPhraseByIDCR(166));
}

// ---- photo ----

void TFramePersonsCore::addPhotoPicture(const TBitmap24 &picture) {
  // A photo is stored under the person's id, so a new person has to be saved before one can be
  // added.
  if (currentId_ == 0) return;
  if (!storePersonPhoto(currentId_, picture)) {
    showBox(TMsgKind::Error, phraseOf(table(), 21));
    return;
  }
  showPhoto();
}

void TFramePersonsCore::deletePhoto() {
  if (currentId_ == 0 || userAuth->isForbidden(rightChangePersons) || !openPhotoStore(false)) return;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", phraseOf(table(), 23), {mrYes, mrCancel}, mrCancel) != mrYes)
    return;
  hidePhoto(true);
  // A removal the store could not write is still to be written: the photo
  // is in the file until then.
  if (!deletePersonPhoto(currentId_, true)) showBox(TMsgKind::Error, phraseOf(table(), 21));
}
