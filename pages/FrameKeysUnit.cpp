/*
 * Runs the keys page: one current key or key bunch, held in the global currentKeyId, is loaded by
 * showKey into the editor values, cabinet rows, link tabs and holders grid. keyEditState tells
 * viewing, editing and creating apart, and jumps to another key are refused while it is not 0. An
 * edit locks its record first; the save then checks the input, takes the data-folder lock, writes
 * fields, cabinet rows and link panes in one update block, and gives its locks back once the data
 * reached the file. Handover and receipt commands start from the holder row selected in the grid.
 */
#include "pages/FrameKeysUnit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/LockedChangeUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "data/UserAuthUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/ReceiptServices.h"
#include "base/EncodingUnit.h"
#include "base/TableUnit.h"
#include "data/ListFieldsUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/MainWindowUnit.h"
#include "shell/UnitVT100Win.h"

// Id of the shown record, 0 when none is shown or a new one has not been created yet. It is
// global, so a second page object would share it with the first.
int64_t currentKeyId = 0;
// 0 means viewing, 1 editing a stored record, 2 entering a new one. A new record whose save got
// part of the way moves from 2 to 1, because its record exists by then.
int32_t keyEditState = 0;

namespace {

constexpr uint8_t kKeyClass = 4;
// Bunches are shown and edited on this same page, so the code asks for the class of the current id
// where the two kinds part ways.
constexpr uint8_t kBunchClass = 14;

// Whether some of the key's copies are on a key bunch.
bool heldByABunch(int64_t key) {
  // The list is owned here and may be null, which counts as not held; the loop condition tests it
  // before count().
  std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(key, 0, true));
  for (int32_t e = 0; holdings && e < holdings->count(); ++e)
    if (holdings->entry(e)->ownerType == owBunch) return true;
  return false;
}

TMLStringList *phrases = nullptr;

// Callers address a text by its number, so an entry has to keep its number when others come or go.
// Texts with %1 are fetched through frameKeysPhrase1, which takes the value to insert.
TMLStringList &phraseTable() {
  return pagePhraseTable(phrases, "FrameKeys",
                         {{1, "Dieser Schlüssel wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
                          {2, "Es gibt bereits einen Schlüssel mit diesem Namen."},
                          {3, "Es kann kein neuer Schlüssel angelegt werden."},
                          {4, "Dieser Schlüssel war bereits gelöscht."},
                          {5, "Der Schlüssel kann nicht gelöscht werden#13#solange er einem Besitzer zugeordnet ist."},
                          {6, "Schlüssel \"%1\" wirklich löschen?"},
                          {7, "Es ist bereits ein Transfer mit einem anderem Schlüssel gestartet.#13#Bitte beenden Sie zunächst den angezeigten Vorgang."},
                          {8, "Die Besitzerliste enthält keine Daten zum Drucken."},
                          {9, "Besitzer des Schlüssels %1"},
                          {10, "Schlüsselquittung"},
                          {11, "nur der angezeigte Schlüssel"},
                          {12, "die in der Liste angezeigten Schlüssel"},
                          {13, "Liste aller Besitzer"},
                          {14, "Liste aller Besitzer von"},
                          {15, "Quittung zur Ausgabe an"},
                          {16, "Ein Generalhauptschlüssel (GHS) schließt alle Zylinder einer Schließanlage.#13#Deshalb werden automatisch alle zugehörigen Türen als schließbar gekennzeichnet."},
                          {17, "Dem Bund sind noch Schlüssel zugeordnet."},
                          {18, "Die verfügbare Anzahl weicht von der Eingabe bei den Schränken ab (Summe %1)."},
                          {19, "Geben Sie bei der Neuanlage nur#13#die Gesamtzahl der Exemplare ein (rechts)."},
                          {20, "Die verfügbare Anzahl ändert sich#13#automatisch z.B. bei der Schlüsselausgabe."},
                          {21, "Die Gesamtzahl weicht von der Eingabe bei den Schränken ab (Summe %1)."},
                          {24, "Bitte beenden Sie zuerst die Eingabe auf der Schränke-Karteikarte."},
                          {25, "am Bund enthaltene Schlüssel"}});
}

void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }
void error(const std::string &text) { showBox(TMsgKind::Error, text); }
void inform(const std::string &text) { showBox(TMsgKind::Information, text); }
// Reads the program's shared phrases, while frameKeysPhrase reads the page's own table. The two
// number ranges overlap: core(19) and frameKeysPhrase(19) come from different tables.
std::string core(int32_t number) { return UnitVT100::phraseText(number); }

// A whole number, 0 when the text is none.
int64_t number0(const std::string &text) {
  if (!isWholeNumberText(text)) return 0;
  // from_chars accepts a minus sign but no plus, so a leading plus is skipped: "+12" gives 12 and
  // "-3" gives -3. A number too long for 64 bits sets an error and ends as 0.
  const char *first = text.data() + (text[0] == '+' ? 1 : 0);
  int64_t value = 0;
  const auto r = std::from_chars(first, text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0;
}

// The lines of a tab list as a record list of the class shows them: what
// the user may see (his hidden locking systems and buildings left out), in
// the order of the class's page list, not in the order the links were made.
TListEntries entriesOf(const TItemList &ids, uint8_t recordClass) {
  std::vector<std::pair<std::string, int64_t>> rows;
  rows.reserve(static_cast<size_t>(ids.count()));
  std::string text;
  for (int64_t id : ids) {
    // A hidden record is dropped before its text is fetched, so the result can hold fewer lines
    // than ids has entries.
    if (!recordVisibleToUser(id)) continue;
    DB->getCachedDescription(text, id, false);
    rows.emplace_back(text, id);
  }
  sortLikeRecordList(recordClass, rows);
  TListEntries out;
  out.reserve(rows.size());
  // The texts are moved out, so rows must not be read after this loop.
  for (auto &[line, id] : rows) out.push_back(TListEntry{std::move(line), id, false});
  return out;
}

// A total as the editor accepts it: a whole number of at least 0.
// A whole number of at least 0 that reads as a number: a longer one would be
// stored as typed while the stock moved by a total of 0.
bool validTotal(const std::string &text) {
  if (!isWholeNumberText(text) || text[0] == '-') return false;
  const char *first = text.data() + (text[0] == '+' ? 1 : 0);
  int64_t value = 0;
  return std::from_chars(first, text.data() + text.size(), value).ec == std::errc();
}

// The cabinets page holds an open edit.
bool cabinetsPageEditing() { return FrameCabinet && FrameCabinet->isEditing(); }

}  // namespace

std::string frameKeysPhrase(int32_t number) { return phraseOf(phraseTable(), number); }
std::string frameKeysPhrase1(int32_t number, const std::string &value) { return phraseOf1(phraseTable(), number, value); }

// Starts with nothing allowed and switches commands on by the owner type. No holding or an open
// edit leaves everything off, and an owner type without a case of its own keeps just the details
// and the owners print.
THolderActions holderActionsFor(const TOwnerInfo *holding, int32_t editState) {
  THolderActions a;
  if (!holding || editState != 0) return a;
  a.details = a.printOwners = true;
  switch (holding->ownerType) {
    case owAPerson:
    case owBunch:
      // A bunch shares this case because its copies can be returned or lost like a person's, but
      // within the case the jump to the holder is offered for a person alone.
      a.gotoHolder = holding->ownerType == owAPerson;
      a.returnKey = a.lost = true;
      a.printReceipt = a.printLendControl = true;
      break;
    case owLost:
      a.gotoHolder = a.found = true;
      a.printReceipt = a.printLendControl = true;
      break;
    case owDamaged: a.printReceipt = true; break;
    default: break;
  }
  return a;
}

// The search text must arrive trimmed and in lower case, as fillHoldersGrid passes it, because
// just the holder text and the copy id are lowered here. The switch for defect and lost copies is
// tested first, so a lost copy stays hidden even when the search would match it.
bool holdingMatches(const TOwnerInfo *holding, const std::string &holderText, const std::string &search,
                    bool showDefectAndLost) {
  if (!holding) return false;
  if (!showDefectAndLost && (holding->ownerType == owLost || holding->ownerType == owDamaged)) return false;
  if (search.empty()) return true;
  return lowerStr(holderText).find(search) != std::string::npos ||
         lowerStr(holding->copyId).find(search) != std::string::npos;
}

// Cuts the trimmed name at the first blank and looks up the type of that word, so "AB 12" is
// looked up as "AB". A code outside 1 to 9 gives 0, which KeyNameEdExit takes as no suggestion.
int32_t keyTypeFromName(const std::string &name) {
  std::string first = trimStr(name);
  const size_t blank = first.find(' ');
  if (blank != std::string::npos) first.erase(blank);
  if (first.empty()) return 0;
  const int32_t code = keyTypeCodeFromText(first);
  return code > 0 && code <= 9 ? code : 0;
}

// ---- the page ------------------------------------------------------------------------------

TFrameKeysCore::TFrameKeysCore() {
  ::currentKeyId = 0;
  keyEditState = 0;
}

TFrameKeysCore::~TFrameKeysCore() {
  // A page that goes while editing gives its locks back.
  if (DB && DB->isOpen) releaseEditLocks();
}

// Leaves the edit state without reloading the record or giving locks back; the record class passed
// in plays no part.
void TFrameKeysCore::setViewMode(int32_t recordClass) {
  (void)recordClass;
  keyEditState = 0;
  cabRows.endEditRows();
  syncView();
}

void TFrameKeysCore::setEditMode(uint8_t recordClass, int32_t state) {
  // The class is consulted when a record is created by the save, so an edit of a stored record
  // leaves it as it was.
  newRecordClass = state == 2 ? recordClass : newRecordClass;
  // A new edit counts from the key as it stands now.
  keyNotSaved_ = {};
  cabRows.startEditRows();
  keyEditState = state;
  syncView();
}

// No current key or no store answers true, so a caller that needs a real key has to test the id as
// well, as mayEditKey does for duplicateKey.
bool TFrameKeysCore::currentIsNotBunch() const {
  return !(DB && ::currentKeyId != 0 && DB->getRecordClass(::currentKeyId) == kBunchClass);
}

// The id goes to 0 before the holder search is reset, because that reset refills the holders grid
// from the current id and so empties it. No locks are given back here: a caller with an open edit
// has to deal with them first.
void TFrameKeysCore::clearEditor() {
  ::currentKeyId = 0;
  editor = TKeyEditorValues{};
  cabRows.resetRows(true);
  cabRows.endEditRows();
  tabs = TKeyLinkTabs{};
  keyEditState = 0;
  resetHolderSearch(true);
  if (view) view->showEditor(editor);
  syncView();
}

// Ends the edit state and takes over the stored values. startEditing therefore calls it before
// setEditMode; the other way round it would switch the new edit off again.
void TFrameKeysCore::showKey(int64_t id) {
  if (id == 0 || !DB) {
    clearEditor();
    return;
  }
  if (view) view->selectInList(id);
  ::currentKeyId = id;
  editor = TKeyEditorValues{};
  editor.name = fieldOfRecord(id, "n");
  editor.name2 = fieldOfRecord(id, "n2");
  editor.area = fieldOfRecord(id, "area");
  editor.keysystem = DB->getKeysystemCode(id);
  const std::string typeText = fieldOfRecord(id, "kt");
  const int64_t type = isWholeNumberText(typeText) ? number0(typeText) : 0;
  // A type that is no number or lies outside 1 to 9 is shown as 0: a stored "12" gives 0, a stored
  // "5" gives 5.
  editor.type = type > 0 && type < 10 ? static_cast<int32_t>(type) : 0;
  editor.lockNr = fieldOfRecord(id, "k603");
  getLocksmithValue(editor.cuts, id, "kc");
  editor.count = fieldOfRecord(id, "cnt");
  editor.minimum = fieldOfRecord(id, "min");
  editor.total = fieldOfRecord(id, "total");
  editor.remark = fieldOfRecord(id, "r");
  cabRows.showKeyCabinets(id);
  cabRows.endEditRows();
  keyEditState = 0;
  fillLinkTabs(id);
  if (view) view->showEditor(editor);
  // The refill is forced, since the grid still holds the previous key's holders even when no
  // search text was set.
  resetHolderSearch(true);
  syncView();
}

// Rebuilds the tab lines from the stored links. A bunch gets its groups and cylinders by way of
// the keys on it, a plain key its groups from its own links. An id of 0 leaves the tabs empty.
void TFrameKeysCore::fillLinkTabs(int64_t id) {
  tabs = TKeyLinkTabs{};
  if (!DB || id == 0) return;
  tabs.isBunch = DB->getRecordClass(id) == kBunchClass;
  const int64_t master = getMasterKeySystemId(DB, id);
  tabs.ghsVisible = master != 0;
  // A master key gets a single line with the name of its locking system, and the id 0 marks that
  // line as no door record. With ghsDetailed set the doors are listed one by one instead.
  if (master != 0 && !ghsDetailed) {
    std::string name;
    keysystemNameByCode(name, master);
    tabs.doors.push_back(TListEntry{core(19) + " " + name, 0, false});
  } else {
    auto doors = getDoorsOpenedBy(DB, id);
    TItemList kept;
    kept.ensureCapacity(doors->count());
    std::string nii;
    for (int64_t door : *doors) {
      // A door without an nii value is kept without decoding; one whose decoded value is 2 is left
      // out.
      DB->peekPlain(nii, door, "nii");
      if (nii.empty() || decodeStoredValue(nii) != "2") kept.add(door);
    }
    tabs.doors = entriesOf(kept, 3);
    // The bullet reports door links of the record itself and is worked out apart from the lines
    // listed above.
    tabs.doorsBullet = DB->hasLinks(id, 3);
  }
  if (tabs.isBunch) {
    auto groups = groupsOfItemKeys(id);
    // The closure extends the list in place, so it runs after the direct groups are collected and
    // before the list is turned into lines.
    addLinkedGroupsClosure(groups.get());
    tabs.groups = entriesOf(*groups, 7);
    tabs.cylindersOwnLinks = false;
    tabs.cylinders = entriesOf(*cylindersOfItemKeys(id), 6);
    auto keys = getLinkedKeys(DB, id);
    tabs.bunchKeys = entriesOf(*keys, 4);
    for (TListEntry &line : tabs.bunchKeys) {
      std::string copies;
      holderCopiesSuffix(copies, line.id, id);
      // The copies belong to the first column. A line "A", tab, "B" with the suffix " x" becomes
      // "A x", tab, "B"; adding it at the end would put it into the last column.
      const size_t tab = line.text.find('\t');
      if (tab == std::string::npos)
        line.text += copies;
      else
        line.text.insert(tab, copies);
    }
  } else {
    TItemList groups;
    DB->getLinkedIds(id, 7, &groups);
    addLinkedGroupsClosure(&groups);
    tabs.groups = entriesOf(groups, 7);
    tabs.groupsBullet = groups.count() > 0;
  }
}

// Just the tabs are rebuilt, not the editor, so values typed into an open edit are kept.
void TFrameKeysCore::GhsDoorsDetailedCheckClick(bool checked) {
  ghsDetailed = checked;
  if (::currentKeyId != 0) fillLinkTabs(::currentKeyId);
  syncView();
}

// A search text that hides the record is cleared first, or the selection made by showKey would
// have no line to mark. The ids are compared at the end because showKey empties the editor when
// there is no store.
bool TFrameKeysCore::showKeyById(int64_t id) {
  if (keyEditState != 0) return false;
  if (view && !view->listHas(id) && !trimStr(view->listSearchText()).empty()) view->clearListSearch();
  showKey(id);
  return ::currentKeyId == id;
}

void TFrameKeysCore::reshowCurrentKey() {
  if (keyEditState == 0) showKey(::currentKeyId);
}

bool TFrameKeysCore::userHasOwnCabinetsFilter() const {
  if (!DB || currentUserId == 0) return false;
  return !fieldOfRecord(currentUserId, "saco").empty();
}

bool TFrameKeysCore::ownCabinetsFilter(int64_t id) {
  TItemList cabinets;
  if (DB) DB->getLinkedIds(id, 8, &cabinets);
  return userAuth && userAuth->hasAssignedCabinet(&cabinets);
}

bool TFrameKeysCore::onlyBunchesFilter(int64_t id) { return DB && DB->getRecordClass(id) == kBunchClass; }

void TFrameKeysCore::focusPageStart() {
  if (!view) return;
  if (keyEditState != 0)
    view->focusName();
  else if (::currentKeyId != 0 && view->listHas(::currentKeyId))
    view->focusList();
}

// During an edit the list and the cabinet choices are refilled but the editor values stay, so
// typed input survives a refresh. In view state showKey reads the record again.
void TFrameKeysCore::refreshList() {
  if (!DB || !DB->isOpen) return;
  if (view) view->refillList();
  // A key that is no longer there (dropped, or gone from the file) is not
  // shown as if it were current; nor is one deleted meanwhile (by a bulk
  // run, another workstation) while the list leaves deleted entries out:
  // its editor would offer Edit, Delete and Issue.
  if (keyEditState == 0 && ::currentKeyId != 0 &&
      (DB->getRecordClass(::currentKeyId) == 0 || (!showDeleted && !DB->isActive(::currentKeyId))))
    clearEditor();
  else if (keyEditState == 0)
    showKey(::currentKeyId);
  else if (view)
    view->refillCabinetChoices();
  // Set at the end of a completed refresh; the early return for a closed store leaves it
  // unchanged.
  seenChangeCount = DB->changeCount;
}

// The caller owns the returned list. Without a view it is empty, not null.
std::unique_ptr<TItemList> TFrameKeysCore::listedKeyIds() const {
  auto list = std::make_unique<TItemList>();
  if (view)
    for (int64_t id : view->listedIds()) list->add(id);
  return list;
}

void TFrameKeysCore::setListViewMode(int32_t mode, bool store, bool refresh) {
  // An unknown mode falls back to 0 here, before it is used as an index into the three functions
  // below.
  if (mode < 0 || mode > 2) mode = 0;
  const bool changed = mode != listViewMode;
  listViewMode = mode;
  if (DB) {
    static const TDescriptionFunction functions[] = {keyDescriptionWithKeysystem, keyDescriptionWithLockId,
                                                     keyDescriptionWithArea};
    // Descriptions are cached, so a new function shows its effect after the class has been
    // refreshed. Both steps are skipped when the function is already set.
    if (DB->descriptionFunctions[kKeyClass] != functions[mode]) {
      DB->setDescriptionFunction(kKeyClass, functions[mode]);
      DB->refreshDescriptionsOfClass(kKeyClass);
    }
  }
  // Comes after the descriptions are renewed, so that the pages draw the new texts.
  if (changed && refresh) refreshAllPages(false);
  if (store && DB && currentUserId != 0) DB->setIniValueLocked(currentUserId, "KeyName", std::to_string(mode));
}

void TFrameKeysCore::loadListViewMode() {
  std::string text;
  if (DB && DB->isOpen) DB->getUserIniValue(text, "KeyName");
  // Takes the first character as the mode: "2" gives 2, while "7" passes as 7 and is set back to 0
  // by setListViewMode. An empty text or a letter gives 0.
  const int32_t mode = !text.empty() && text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0;
  // With store false, the value just read is not written back to the user's settings.
  setListViewMode(mode, false, false);
}

bool TFrameKeysCore::commandUsable(char letter) const {
  switch (letter) {
    case 'E': return keyEditState == 0 && ::currentKeyId != 0;
    case 'N': return keyEditState == 0;
    case 'S': return keyEditState != 0;
    default: return false;
  }
}

// True means the letter was taken, not that the command succeeded: a busy program or a refused
// right still gives true. An E, N or S that the current state forbids gives false.
bool TFrameKeysCore::execCommandLetter(char letter) {
  switch (letter) {
    case 'D': duplicateKey(); return true;
    case 'E':
      if (!commandUsable(letter)) return false;
      if (!warnIfBusy()) startEditing();
      return true;
    case 'N':
      if (!commandUsable(letter)) return false;
      if (!warnIfBusy()) newKey(kKeyClass, "", 0, 0);
      return true;
    case 'S':
      if (!commandUsable(letter)) return false;
      KeySaveBtnClick();
      return true;
    default: return false;
  }
}

// ---- editing ----------------------------------------------------------------------------

bool TFrameKeysCore::mayEditKey() {
  if (::currentKeyId == 0 || !userAuth) return false;
  if (userAuth->isForbiddenForItem(rightChangeKeys, ::currentKeyId, false)) return false;
  if (cabinetsPageEditing()) {
    error(frameKeysPhrase(24));
    return false;
  }
  return true;
}

// Reloads, tests the rights, locks the record and reloads again under the lock; then showKey reads
// the values and setEditMode opens the edit. A false return leaves no lock behind.
bool TFrameKeysCore::startEditing() {
  if (keyEditState != 0 || !DB || !mayBeginRecordInput(::currentKeyId)) return false;
  reloadDBAndRefreshIfChanged();
  if (!mayEditKey()) return false;
  // Read after the reload, because the refresh that may go with it can change the current key.
  const int64_t id = ::currentKeyId;
  if (refuseHiddenRecord(id)) return false;
  if (!DB->lockRecordForEdit(id, true, 0, false)) return false;
  // Another workstation may have saved the key since it was shown here, up
  // to the moment the lock was granted: the edit starts from the stored
  // values, or its save would write the shown ones back over that change.
  DB->reloadDB();
  if (!DB->isActive(id)) {
    // The lock was just granted and editLockCount_ does not count it yet, so it has to go back
    // right here.
    DB->saveAndUnlockRecord(id);
    error(frameKeysPhrase(1));
    return false;
  }
  showKey(id);
  // Counts the lock taken above; releaseEditLocks unlocks as many times as this says.
  editLockCount_ = 1;
  setEditMode(DB->getRecordClass(id), 1);
  if (view) view->focusName();
  return true;
}

void TFrameKeysCore::KeyListClick(int64_t id) {
  if (id == 0 || keyEditState != 0) return;
  reloadDBAndRefreshIfChanged();
  // The refresh above can run other page code, so the state is tested again before the editor is
  // overwritten.
  if (keyEditState == 0) showKey(id);
}

// Opens an empty editor in state 2. No record is created before the save, so currentKeyId stays 0
// and there is no lock. A class other than the bunch class is taken as a key.
bool TFrameKeysCore::newKey(uint8_t recordClass, const std::string &name, int64_t keysystem, int64_t door) {
  if (keyEditState != 0 || !DB || !mayBeginRecordInput(0)) return false;
  reloadDBAndRefreshIfChanged();
  if (!userAuth || userAuth->isForbiddenForItem(rightChangeKeys, 0, false)) return false;
  if (cabinetsPageEditing()) {
    error(frameKeysPhrase(24));
    return false;
  }
  clearEditor();
  if (view) view->selectInList(0);
  newRecordClass = recordClass == kBunchClass ? kBunchClass : kKeyClass;
  editLockCount_ = 0;
  editor.total = "1";
  // A locking system passed by the caller wins; otherwise a new key starts with that of the key
  // created last. A bunch keeps the value passed, also 0.
  if (keysystem == 0 && newRecordClass == kKeyClass) keysystem = lastKeySystem;
  editor.keysystem = keysystem;
  // Counts as a choice made in the editor, so that a second save, when the record already exists,
  // does not replace it with the stored system.
  editor.keysystemTouched = true;
  // The cabinet of the last new key is offered first; before there is one, the single cabinet
  // linked to the user.
  const int64_t cabinet = lastCabinet != 0 ? lastCabinet : DB->getOnlyLinkedId(currentUserId, 8);
  cabRows.preselectCabinet(cabinet);
  // A bunch opened without a name gets a ready-made one, while a key keeps the empty name, which
  // the save refuses.
  if (newRecordClass == kKeyClass || !name.empty())
    editor.name = name;
  else
    editor.name = core(85);
  setEditMode(newRecordClass, 2);
  if (view) {
    view->showEditor(editor);
    if (door != 0) view->startDoorLink(door);
    view->focusName();
  }
  return true;
}

// Copies the stored record, makes the copy current and opens it for editing. The copy exists
// before the edit begins, so cancelling the edit does not remove it.
void TFrameKeysCore::duplicateKey() {
  if (keyEditState != 0 || !currentIsNotBunch() || !mayEditKey() || !mayBeginRecordInput(::currentKeyId)) return;
  const int64_t copy = DB->copyRecord(::currentKeyId, true, false);
  if (copy == 0) {
    error(core(113));
    return;
  }
  ::currentKeyId = copy;
  refreshAllPages(false);
  // A page object other than the registered FrameKeys refreshes itself, so that it shows the new
  // data too.
  if (FrameKeys != static_cast<TFrameKeysPage *>(this)) refreshList();
  startEditing();
}

// Loops because an edit can hold several locks on its record: one from startEditing and a further
// one from a save attempt that did not reach the file.
void TFrameKeysCore::releaseEditLocks() {
  while (editLockCount_ > 0) releaseOneEditLock();
}

void TFrameKeysCore::releaseOneEditLock() {
  if (editLockCount_ <= 0) return;
  // Counted down before the unlock, so the count falls even without a record or store; otherwise
  // the loop in releaseEditLocks would not end.
  --editLockCount_;
  if (::currentKeyId != 0 && DB) saveAndUnlockOnceSaved(*DB, ::currentKeyId);
}

// Takes the token by reference and sets it to 0, which stands for no lock held, so a second call
// does nothing.
void TFrameKeysCore::releaseToken(int32_t &token) {
  if (token != 0 && DB) DB->unlockDatabaseFile(token);
  token = 0;
}

// Writes the editor's values into the record and queues the journal entries; the caller holds the
// record lock and has opened the update block. A false return comes from the cabinet rows, before
// the record's fields are touched, with the reason in cabinetRefusal.
bool TFrameKeysCore::saveEditor(int64_t id, uint8_t recordClass, const std::string &name, bool isNew,
                                std::string &cabinetRefusal) {
  // After a save of this edit that did not reach the file, the record in
  // memory holds that save's values already: this save counts from the key
  // as the edit found it.
  const bool retry = id != 0 && keyNotSaved_.id == id;
  const bool asNew = isNew || (retry && keyNotSaved_.isNew);
  // On a retry the record in memory has the typed total already. With a filed total of 5, a stock
  // of 3 and 7 typed, the difference must be 7 - 5 = 2 again; taken from memory it would be 7 - 7
  // = 0 and the stock would stay at 3.
  const std::string storedTotal = asNew ? std::string() : retry ? keyNotSaved_.total : fieldOfRecord(id, "total");
  const std::string oldName = retry ? keyNotSaved_.name : fieldOfRecord(id, "n");
  // Kept for saveReachedFile, which holds on to it when this save does not reach the file.
  thisSave_ = {id, asNew, oldName, storedTotal};
  // The key as the file holds it, unless an earlier change of it waits.
  const TKeyAsFiled asRead{id, isNew, fieldOfRecord(id, "n"), isNew ? std::string() : fieldOfRecord(id, "total")};
  const std::string typedTotal = trimStr(editor.total);
  // An invalid total keeps the old one: "abc" over a stored 5 saves 5. A new record has no old
  // total, so the text is then empty and counts as 0.
  const std::string totalText = validTotal(typedTotal) ? typedTotal : storedTotal;
  const int64_t newTotal = number0(totalText);
  std::string countText;
  int64_t difference = 0;
  if (asNew) {
    // Nothing of a new key is handed out yet, so its stock equals its total.
    countText = totalText;
  } else {
    countText = trimStr(editor.count);
    // The stock moves by the same amount as the total: from 5 to 7 with 3 in stock stores 5, from
    // 5 to 4 stores 2. Without a difference the editor's stock text is kept as it stands, also
    // when empty.
    difference = newTotal - number0(storedTotal);
    if (difference != 0) countText = std::to_string(number0(countText) + difference);
  }
  // The cabinet rows first: a refused link leaves the record as it was.
  cabRows.keyId = id;
  // This pass writes the rows; KeySaveBtnClick has already run the same method as a check. It can
  // still refuse, since time has passed and locks are needed now.
  if (!cabRows.checkAndSave(cabinetRefusal, false, recordClass)) return false;

  // The fields.
  DB->setValue(id, "n", name);
  DB->setKeysystemCode(id, editor.keysystem);
  DB->setValue(id, "n2", trimStr(editor.name2));
  DB->setValue(id, "area", trimStr(editor.area));
  DB->setValue(id, "kt", std::to_string(editor.type));
  DB->setValue(id, "k603", trimStr(editor.lockNr));
  DB->setValue(id, "cnt", countText);
  DB->setValue(id, "total", totalText);
  DB->setValue(id, "r", editor.remark);
  if (editor.type == 5) {
    // A system master key opens its system's doors without links.
    std::string refusal;
    TItemList none;
    DB->setLinks(refusal, id, recordClass, 3, &none, false);
  }
  // Rebuilt after the name and the locking system are written, because the cached text would
  // otherwise still show their old values.
  DB->refreshCachedDescription(id);
  const std::string stock = countText + " / " + totalText;
  if (locksmithDB) setLocksmithValue(id, "kc", trimStr(editor.cuts));
  DB->setValue(id, "min", trimStr(editor.minimum));
  // A change of the key that still waits in memory from an earlier edit is
  // journalled with this one, against the key as the file held it.
  const TKeyAsFiled inFile = waitingKeys_.inFile(*DB, id, asRead);
  const bool journalAsNew = inFile.isNew;
  const std::string journalOldName = inFile.name;
  // Can differ from the stock difference above, which counts from the start of this edit while
  // this one counts from the file. With 5 in the file, a waiting change to 6 and now 8, the stock
  // moves by 2 and the journal reports 3. A new record gets 0, as its own entry carries the stock.
  const int64_t journalDifference = journalAsNew ? 0 : newTotal - number0(inFile.total);
  std::string display;
  if (journalDifference != 0) DB->getDisplayText(display, id);
  // Journalled by the save that writes the change.
  waitingKeys_.journalOnceSaved(*DB, id, [=] {
    // The lambda works on copies, because it may run after this method has returned. A new record
    // gets a single entry, with no rename or total beside it.
    if (journalAsNew)
      journalLogNew(recordClass, id, name, stock);
    else if (journalOldName != name)
      journalLogRename(recordClass, id, journalOldName, name);
    if (journalDifference != 0)
      journalLogTotal(recordClass, id, display, static_cast<int32_t>(journalDifference), stock);
  });
  // Offered by the next newKey that is called without a locking system.
  if (isNew && recordClass == kKeyClass) lastKeySystem = editor.keysystem;
  rebuildKeysystemFilterList();
  return true;
}

// Tells whether the store has written the changes. Success forgets the starting values, so the
// next save reads them from the record again.
bool TFrameKeysCore::saveReachedFile(int64_t id) {
  if (changesWaitForSave(*DB)) {
    // The first save of the edit that failed knows the key as it was.
    if (keyNotSaved_.id != id) keyNotSaved_ = thisSave_;
    return false;
  }
  keyNotSaved_ = {};
  return true;
}

// Goes from questions to locks to writing: input checks first, then the data-folder token, the
// search for a duplicate name, the record lock and one update block. In an open edit a false
// return leaves the edit open. Exits after beginUpdate call endUpdate before they give locks back,
// and the record lock goes before the token.
bool TFrameKeysCore::KeySaveBtnClick() {
  if (keyEditState == 0 || warnIfBusy() || !DB) return false;
  if (view) view->readEditor(editor);
  const std::string name = trimStr(editor.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    if (view) view->focusName();
    return false;
  }
  TStatusMsgList::addStatus(globalStatusList, 1, rOk, "FrameKeys", "User clicked SAVE Key", "");
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return false;
  }
  // An id of 0 marks a new record. After a first save that got part of the way the id is set, so a
  // retry takes the path of a stored record.
  const bool isNew = ::currentKeyId == 0;
  const uint8_t recordClass = isNew ? newRecordClass : DB->getRecordClass(::currentKeyId);

  // Everything that asks or refuses comes before the data-folder lock.
  std::string message;
  if (!cabRows.checkAndSave(message, true, recordClass)) {
    error(message);
    return false;
  }
  auto cabinets = cabRows.getSelectedCabinets();
  // Becomes lastCabinet after a new key is saved. With no cabinet or several it is 0, as there is
  // then no single one to offer for the next key.
  const int64_t singleCabinet = cabinets->count() == 1 ? cabinets->get(0) : 0;
  // A user limited to his own cabinets has to choose at least one of them, or he could save a key
  // that his right no longer covers.
  if (userAuth && userAuth->values[rightChangeKeys] == rightOwnCabinets && !userAuth->hasAssignedCabinet(cabinets.get())) {
    error(core(122));
    return false;
  }
  // An untouched choice keeps the stored system, also one the user's list
  // does not show.
  if (!isNew && !editor.keysystemTouched) editor.keysystem = DB->getKeysystemCode(::currentKeyId);
  if (!isNew) {
    // Lowering the total below what is handed out makes the stock negative.
    const std::string typedTotal = trimStr(editor.total);
    if (validTotal(typedTotal)) {
      // The sum saveEditor will arrive at, worked out early so that the question comes before the
      // lock. With 1 in stock, a stored total of 5 and 3 typed it is 1 + 3 - 5 = -1; cancel is the
      // default answer.
      const int64_t after = number0(trimStr(editor.count)) + number0(typedTotal) - number0(fieldOfRecord(::currentKeyId, "total"));
      if (after < 0 &&
          uiHooks().askQuestion(TMsgKind::Error, "", core(111), {mrYes, mrCancel}, mrCancel) != mrYes)
        return false;
    }
  }
  // Type 5 passes false here and again to saveLinkFrames, in line with saveEditor, which empties
  // the door links for that type.
  if (view) view->prepareLinkTargets(::currentKeyId, editor.type != 5);

  // Once acquired, the token has to be released on the way out, except where the store has already
  // released it.
  int32_t token = 0;
  if (!acquireWriteAccess(token)) return false;
  const int64_t keysystem = editor.keysystem;
  std::string display;
  joinBracketSuffix(display, name, trimStr(editor.name2));
  std::string cached;
  if (!isNew) DB->getDisplayText(cached, ::currentKeyId);
  // An unchanged name and system skip the search, so a record that already shares its name can
  // still be saved after other edits.
  if (isNew || display != cached || keysystem != DB->getKeysystemCode(::currentKeyId)) {
    // Bunch names are compared among bunches, key names within one locking system, so two systems
    // may each have a key of the same name. The current id is passed along so that the record does
    // not match itself.
    const int64_t other = recordClass == kBunchClass
                              ? findItemByDisplayName(display, kBunchClass, ::currentKeyId)
                              : findItemByDisplayNameAndKeysystem(display, kKeyClass, keysystem, ::currentKeyId);
    if (other != 0) {
      releaseToken(token);
      error(frameKeysPhrase(2) + "\r" + core(119));
      if (view) view->focusName();
      return false;
    }
  }
  int64_t id = ::currentKeyId;
  if (isNew) {
    // The record lock needs an id, so the record is created first and has to be removed again when
    // the save fails.
    id = DB->newRecord(recordClass);
    if (id == 0) {
      releaseToken(token);
      error(frameKeysPhrase(3));
      return false;
    }
  }
  if (!DB->lockRecordForEdit(id, true, token, false)) {
    // The store gave the data-folder lock back and named the holder.
    if (isNew) {
      // The record just created must not stay behind without its data. The first file lock is
      // gone, so a fresh one is taken to delete it and save the file.
      int32_t again = 0;
      if (DB->lockDatabaseFile(nullptr, again)) {
        DB->deleteRecord(id);
        DB->flushCacheAndSaveDB();
        DB->unlockDatabaseFile(again);
      }
    }
    return false;
  }
  // On the first save of an edit, a stored key now has two locks, one from startEditing and this
  // one, and a new record has one.
  ++editLockCount_;
  ::currentKeyId = id;
  DB->beginUpdate();
  std::string refusal;
  if (!saveEditor(id, recordClass, name, isNew, refusal)) {
    // A refused new record is deleted and the id goes back to 0, so the next attempt starts
    // afresh. For a stored key just the lock of this save is given back, and the edit keeps its
    // own.
    if (isNew) {
      DB->deleteRecord(id);
      ::currentKeyId = 0;
    }
    DB->endUpdate();
    if (isNew) {
      DB->saveAndUnlockRecord(id);
      editLockCount_ = 0;
    } else {
      releaseOneEditLock();
    }
    releaseToken(token);
    if (cabRows.lockRefused)
      showEditRefusedMsg(refusal, true);
    else
      error(refusal);
    return false;
  }
  // The link panes come after the fields because they need the record's id. A refused link does
  // not undo the fields, so saveReachedFile still has to note whether they got to the file.
  if (view && !view->saveLinkFrames(id, editor.type != 5)) {
    DB->endUpdate();
    saveReachedFile(id);
    // The fields are saved; the edit stays open and keeps the lock of its
    // record (a new record is now an existing one).
    if (isNew)
      keyEditState = 1;
    else
      releaseOneEditLock();
    releaseToken(token);
    view->reportLinkRefusals();
    syncView();
    return false;
  }
  if (isNew && recordClass == kKeyClass && singleCabinet != 0) lastCabinet = singleCabinet;
  DB->endUpdate();
  if (!saveReachedFile(id)) {
    // Not saved (the store has told why): the edit stays open with the
    // input and keeps its locks, and no journal line claims the save. A new
    // key is an existing one from now on.
    if (isNew) keyEditState = 1;
    releaseToken(token);
    syncView();
    return false;
  }
  // The state goes to 0 before the refresh, because refreshList reloads the record in view state;
  // in an edit it would leave the typed values standing.
  keyEditState = 0;
  cabRows.endEditRows();
  releaseEditLocks();
  releaseToken(token);
  // The indexOf test keeps a second save of the same key from listing it twice.
  if (sharedItemList && sharedItemList->indexOf(id) < 0) sharedItemList->add(id);
  refreshAllPages(false);
  if (FrameKeys != static_cast<TFrameKeysPage *>(this)) refreshList();

  // The stock as typed against the cabinets' sums.
  int32_t sumCurrent = 0, sumTotal = 0;
  // Bit 1 stands for the stock and bit 2 for the total, so 3 brings both texts, parted by a
  // carriage return. The note informs and does not undo the save.
  const int32_t differs = sumKeyCabinetCounts(id, fieldOfRecord(id, "cnt"), fieldOfRecord(id, "total"), sumCurrent, sumTotal);
  std::string note;
  if (differs & 1) note += frameKeysPhrase1(18, std::to_string(sumCurrent)) + "\r";
  if (differs & 2) note += frameKeysPhrase1(21, std::to_string(sumTotal));
  if (!note.empty()) inform(note);
  warnIfOutsidePermittedScope(id);
  showDemoDatabaseInfo();
  if (view) view->focusList();
  return true;
}

// Drops the input by reading the stored record again: the state goes to 0 first, then the locks go
// back, then refreshList calls showKey. A new record not yet created has no lock, so emptying the
// editor is enough.
void TFrameKeysCore::KeyCancelBtnClick() {
  if (::currentKeyId != 0) {
    keyEditState = 0;
    cabRows.endEditRows();
    releaseEditLocks();
    refreshList();
    // refreshList returns early when the store is closed, and the controls would then stay in
    // their edit state.
    if (keyEditState == 0 && (!DB || !DB->isOpen)) syncView();
  } else {
    editLockCount_ = 0;
    clearEditor();
  }
  if (view) view->focusList();
}

// Tests the reasons against a deletion twice: before the question, and again after the file lock,
// the reload and the record locks, because links may have changed while the question was open. A
// copy needs its parent locked as well, since its stock goes back there.
void TFrameKeysCore::KeyKillBtnClick() {
  if (warnIfBusy() || !DB) return;
  const int64_t id = ::currentKeyId;
  if (id == 0) {
    clearEditor();
    return;
  }
  reloadDBAndRefreshIfChanged();
  if (!DB->isActive(id)) {
    inform(frameKeysPhrase(4));
    clearEditor();
    return;
  }
  if (!userAuth || userAuth->isForbiddenForItem(rightChangeKeys, id, false)) return;
  if (refuseHiddenRecord(id)) return;
  // What must hold before the question, and again under the lock.
  const auto refusal = [&]() -> std::string {
    if (DB->hasLinks(id, 11)) return core(76);
    if (DB->hasLinks(id, 5)) return frameKeysPhrase(5);
    // Copies on a bunch are held as by a person: deleting the key would
    // drop them from the bunch, and from every count, unreturned.
    if (DB->hasLinks(id, kBunchClass) && heldByABunch(id)) return frameKeysPhrase(5);
    if (DB->getRecordClass(id) == kBunchClass && DB->hasLinks(id, kKeyClass)) return frameKeysPhrase(17);
    // A copy gives all its stock back to its parent: none may be handed out.
    if (DB->getParentId(id) > 0 && stockCount(id, 0) < totalCount(id)) return core(77);
    return std::string();
  };
  std::string reason = refusal();
  if (!reason.empty()) {
    error(reason);
    // A refusal because of holders is followed by a refresh, since the pages may still show an
    // older state of them.
    if (reason == frameKeysPhrase(5)) refreshAllPages(false);
    return;
  }
  std::string name;
  DB->getDisplayText(name, id);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", frameKeysPhrase1(6, name), {mrYes, mrNo}, mrNo) != mrYes)
    return;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return;
  }
  DB->reloadDB();
  if (!DB->lockRecordForEdit(id, true, token, false)) return;  // the store released the file lock
  const int64_t parent = DB->getParentId(id);
  // When a record lock is refused, the store gives the file lock back itself, so this return does
  // not unlock the token; the lock already held on the key has to go back, though.
  if (parent > 0 && !DB->lockRecordForEdit(parent, true, token, false)) {
    DB->saveAndUnlockRecord(id);
    return;
  }
  reason = DB->isActive(id) ? refusal() : frameKeysPhrase(4);
  bool deleted = false;
  if (reason.empty()) {
    const uint8_t recordClass = DB->getRecordClass(id);
    DB->beginUpdate();
    TLogFilesList *journal = actionJournal().files();
    // The deferral encloses the update block, and endDefer follows endUpdate. Both calls are
    // skipped when there is no journal.
    if (journal) journal->beginDefer();
    if (parent > 0) {
      // The copy's stock goes back to its parent in the same block.
      const int32_t stock = stockCount(id, 0);
      setStockCountText(parent, std::to_string(stockCount(parent, 0) + stock), 0);
      setStockCountText(id, "0", 0);
      DB->setValue(id, "total", std::to_string(totalCount(id) - stock));
      DB->unlinkCopy(parent, id);
    }
    // Deactivating keeps the record, which is why ReactivateEntry1Click can bring it back.
    deleted = DB->deactivateRecord(id);
    if (deleted) journalDeleteOnceSaved(*DB, recordClass, id, name);
    DB->endUpdate();
    if (journal) journal->endDefer();
  }
  // A deletion that did not reach the file (the store has told why) keeps
  // the key and the parent locked until the save that writes it; the store
  // gives the locks back then.
  for (const int64_t locked : {parent, id})
    if (locked > 0) unlockAfterChange(*DB, locked);
  DB->unlockDatabaseFile(token);
  if (!reason.empty()) {
    error(reason);
    return;
  }
  if (deleted) clearEditor();
  refreshAllPages(false);
  if (FrameKeys != static_cast<TFrameKeysPage *>(this)) refreshList();
}

void TFrameKeysCore::ReactivateEntry1Click() {
  const int64_t id = ::currentKeyId;
  if (id == 0 || !DB) {
    clearEditor();
    return;
  }
  if (DB->isActive(id) || !userAuth || userAuth->isForbiddenForItem(rightChangeKeys, id, false)) return;
  if (!reactivateRecord(id)) return;
  refreshAllPages(false);
  if (FrameKeys != static_cast<TFrameKeysPage *>(this)) refreshList();
}

// Suggests a type from the name when none is set, so a type the user chose is not overwritten. The
// editor is read from the view first, as the name just typed is not in it yet.
void TFrameKeysCore::KeyNameEdExit() {
  if (keyEditState == 0) return;
  if (view) view->readEditor(editor);
  if (editor.type != 0) return;
  const int32_t type = keyTypeFromName(editor.name);
  if (type == 0) return;
  editor.type = type;
  if (view) view->showEditor(editor);
}

// Choosing a locking system is a further moment to suggest the key type; setting it back to 0
// suggests nothing.
void TFrameKeysCore::KeyKeysystemComboChange() {
  if (keyEditState == 0) return;
  if (view) view->readEditor(editor);
  if (editor.keysystem == 0) return;
  KeyNameEdExit();
}

// Remembers just the id of the source, so a later paste takes its links as they are then. A key
// without door, cylinder or group links leaves no source behind.
void TFrameKeysCore::CopyLinksMenuClick() {
  copiedLinksSource = 0;
  const int64_t id = ::currentKeyId;
  if (id == 0 || !DB) return;
  if (DB->hasLinks(id, 3) || DB->hasLinks(id, 6) || DB->hasLinks(id, 7))
    copiedLinksSource = id;
  else
    error(getPhraseByIDCR(286));
}

void TFrameKeysCore::PasteLinksMenuClick() {
  if (warnIfBusy() || !DB) return;
  const int64_t id = ::currentKeyId;
  if (copiedLinksSource == 0 || copiedLinksSource == id || id == 0) return;
  if (keyEditState != 0) {
    error(core(32));
    return;
  }
  // Pasting changes the key: the right to change keys and its edit lock.
  if (!userAuth || userAuth->isForbiddenForItem(rightChangeKeys, id, false)) return;
  if (!DB->lockRecordForEdit(id, true, 0, false)) return;
  const bool done = DB->takeOverFrom(copiedLinksSource, id);
  // Links that did not reach the file (the store has told why) keep the key
  // locked until the save that writes them; the store gives the lock back
  // then.
  unlockAfterChange(*DB, id);
  showKey(id);
  // A successful paste forgets the source, so the next one needs a new copy command; after a
  // failure the source stays for another try.
  if (done)
    copiedLinksSource = 0;
  else
    error(getPhraseByIDCR(287));
}

// ---- holders ------------------------------------------------------------------------------

void TFrameKeysCore::fillHoldersGrid() {
  // Without a current key an empty list is used, not null. Replacing the list ends the life of the
  // old one, so pointers taken from it earlier must not be used after this line.
  shownHoldings.reset(::currentKeyId != 0 && DB ? getOwnersInfoList(::currentKeyId, 0, true) : new TOwnersInfoList);
  holderRows.clear();
  const std::string search = lowerStr(trimStr(holderSearch));
  std::string text;
  for (int32_t i = 0; i < shownHoldings->count(); ++i) {
    const TOwnerInfo *h = shownHoldings->entry(i);
    ownerRefToText(text, h->holder());
    // Maps grid rows to list positions: when entries 1 and 4 of five match, holderRows is {1, 4}
    // and grid row 1 means entry 4.
    if (holdingMatches(h, text, search, showDefectAndLost)) holderRows.push_back(i);
  }
  // The first match becomes the selected row; -1 stands for none, which holdingOfRow answers with
  // null.
  holderRow = holderRows.empty() ? -1 : 0;
  if (view) view->showHolders();
}

// Clears the search and refills the grid once. When no search was set, refill decides: callers
// that changed the key or a filter switch pass true, those that just want the search gone pass
// false.
void TFrameKeysCore::resetHolderSearch(bool refill) {
  if (!holderSearch.empty()) {
    holderSearch.clear();
    fillHoldersGrid();
  } else if (refill) {
    fillHoldersGrid();
  }
}

void TFrameKeysCore::setHolderSearch(const std::string &text) {
  if (text == holderSearch) return;
  holderSearch = text;
  fillHoldersGrid();
}

void TFrameKeysCore::setHolderRow(int32_t row) {
  holderRow = row >= 0 && static_cast<size_t>(row) < holderRows.size() ? row : -1;
}

// Returns a pointer into shownHoldings, valid until fillHoldersGrid replaces that list. A row
// outside the filtered rows gives null.
const TOwnerInfo *TFrameKeysCore::holdingOfRow(int32_t row) const {
  if (!shownHoldings || row < 0 || static_cast<size_t>(row) >= holderRows.size()) return nullptr;
  return shownHoldings->entry(holderRows[static_cast<size_t>(row)]);
}

// The order of the six cells has to match holderHeaders, because holdersTable pairs them by
// position. A row without a holding gives six empty texts.
std::array<std::string, 6> TFrameKeysCore::holderCells(int32_t row) const {
  std::array<std::string, 6> cells;
  const TOwnerInfo *h = holdingOfRow(row);
  if (!h) return cells;
  ownerRefToText(cells[0], h->holder());
  cells[1] = h->quantity;
  cells[2] = h->copyId;
  cells[3] = isoDateTextToLocal(h->date);
  // The time shares the cell of the issue date, so the number of columns is the same with and
  // without it.
  if (someViewsLetters.find('A') != std::string::npos && !h->time.empty()) cells[3] += " " + h->time;
  cells[4] = isoDateTextToLocal(h->deadline);
  cells[5] = h->remark;
  return cells;
}

THolderActions TFrameKeysCore::holderActions() const { return holderActionsFor(holdingOfRow(holderRow), keyEditState); }

bool TFrameKeysCore::allEntriesShown() const {
  return trimStr(holderSearch).empty() && showDefectAndLost && shownHoldings && shownHoldings->status <= rOk;
}

void TFrameKeysCore::ShowAllOwners1Click() {
  showDefectAndLost = true;
  resetHolderSearch(true);
}

void TFrameKeysCore::ShowDefectAndLostKeysClick(bool checked) {
  showDefectAndLost = checked;
  fillHoldersGrid();
}

// The cast drops the const that holdingOfRow adds; the list belongs to this page and is not const
// itself. With ensureGuid set, a holding without a GUID gets one first, and null tells the caller
// to stop.
TOwnerInfo *TFrameKeysCore::selectedHolding(bool ensureGuid) {
  TOwnerInfo *h = const_cast<TOwnerInfo *>(holdingOfRow(holderRow));
  if (!h) return nullptr;
  if (ensureGuid && h->guid.empty() && !ensureHoldingGuid(h)) return nullptr;
  return h;
}

// Gives a holding a GUID and points the caller's reference at its new entry. The refresh can
// replace the list, so the reference is set to null beforehand and the holding is looked up again
// by its GUID; if that fails it stays null.
bool TFrameKeysCore::ensureHoldingGuid(TOwnerInfo *&holding) {
  if (!holding || !DB) return false;
  if (!holding->guid.empty()) return true;
  if (DB->saveState == 2 || DB->saveState == 3 || DB->damaged) {
    std::string text;
    DB->getStateErrorText(text);
    error(text);
    holding = nullptr;
    return false;
  }
  std::string guid;
  // Copied out before the refresh, because the entry they come from can go with the old list.
  const std::string line = holding->line;
  const int64_t item = holding->itemId;
  holding = nullptr;
  const bool given = ensureHandoverGuid(item, line, guid);
  refreshList();
  TOwnerInfo *found = given && !guid.empty() && shownHoldings ? TOwnersInfoList::findByGuid(shownHoldings.get(), guid) : nullptr;
  if (!found) {
    inform(getPhraseByIDCR(91));
    return false;
  }
  // The refill has put the selection on the first row; this moves it back to the holding.
  for (size_t r = 0; r < holderRows.size(); ++r)
    if (shownHoldings->entry(holderRows[r]) == found) holderRow = static_cast<int32_t>(r);
  holding = found;
  if (view) view->showHolders();
  return true;
}

// Returns 0 when no row fits or the key cannot be shown, 1 for a single hit and 2 for several. A
// date or document number narrows the search when given; an empty one is ignored.
int32_t TFrameKeysCore::gotoKeyHolderRowOf(int64_t key, int64_t holderId, const std::string &date,
                                           const std::string &docNo, int32_t mode) {
  if (key != ::currentKeyId) {
    if (keyEditState != 0) return 0;
    showKey(key);
    if (::currentKeyId != key) return 0;
  }
  resetHolderSearch(false);
  holderRow = -1;
  int32_t count = 0, first = -1;
  for (size_t r = 0; r < holderRows.size(); ++r) {
    const TOwnerInfo *h = shownHoldings->entry(holderRows[r]);
    if (h->holderId != holderId) continue;
    if (!date.empty() && h->date != date) continue;
    if (!docNo.empty() && h->documentNumber != docNo) continue;
    if (count++ == 0) first = static_cast<int32_t>(r);
  }
  holderRow = first;
  // A holder id of 0 names nobody, so even a single hit counts as 2 and mode 3 starts no return
  // for it.
  int32_t result = count >= 2 || holderId == 0 ? 2 : count;
  // With several hits the holder's name becomes the search text, so the grid shows his rows
  // together for the user to choose from; the refill selects the first row.
  if (count >= 2) {
    std::string name;
    DB->getDisplayText(name, holderId);
    holderSearch = name;
    fillHoldersGrid();
  }
  if (view) {
    view->showHolders();
    if (first >= 0) view->focusHolders();
  }
  // Mode 3 goes straight on to the return, but just for a single clear hit. In the other cases the
  // page comes to the front and the choice is left to the user.
  if (result == 1 && mode == 3)
    startReturn();
  else
    showPage(tabKeys, true);
  return result;
}

int32_t TFrameKeysCore::gotoKeyHolderRow(int64_t keyId, int64_t holderId, const TOwnerInfo *holding,
                                         const std::string &copy, int32_t flags) {
  (void)copy;
  return gotoKeyHolderRowOf(keyId, holderId, holding ? holding->date : std::string(),
                            holding ? holding->documentNumber : std::string(), flags);
}

// An empty GUID matches nothing, so a holding without one is not taken for another. Once the key
// is shown, the page comes to the front even without a hit.
bool TFrameKeysCore::gotoKeyHolding(int64_t key, const std::string &guid) {
  if (key != ::currentKeyId) {
    if (keyEditState != 0) return false;
    showKey(key);
    if (::currentKeyId != key) return false;
  }
  resetHolderSearch(false);
  holderRow = -1;
  for (size_t r = 0; r < holderRows.size() && holderRow < 0; ++r)
    if (!guid.empty() && shownHoldings->entry(holderRows[r])->guid == guid) holderRow = static_cast<int32_t>(r);
  if (view) {
    view->showHolders();
    if (holderRow >= 0) view->focusHolders();
  }
  showPage(tabKeys, true);
  return holderRow >= 0;
}

bool TFrameKeysCore::gotoKeyHolderByGuid(int64_t keyId, const std::string &guid, int32_t flags) {
  (void)flags;
  return gotoKeyHolding(keyId, guid);
}

void TFrameKeysCore::gotoHolder() {
  const TOwnerInfo *h = holdingOfRow(holderRow);
  if (h && (h->ownerType == owAPerson || h->ownerType == owLost)) gotoRecord(h->holderId, true);
}

// Hands a clone of the selected holding to the handover. The modes used here are 3 from
// startReturn, 5 from startLoss and 6 from startFind.
void TFrameKeysCore::startHandover(int32_t mode, bool showHolderFirst) {
  TOwnerInfo *h = selectedHolding(true);
  if (!h) return;
  // The grid may be refilled while the holder's page is shown.
  std::unique_ptr<TOwnerInfo> holding(TOwnerInfo::clone(h));
  // The clone is in no list, so its pointer to one is cut; it would otherwise point at a list that
  // a refill deletes.
  holding->ownerList = nullptr;
  // Read before gotoRecord can change the tab; -1 when there are no pages to ask.
  const int32_t startedOn = pageControl ? pageControl->activeTab() : -1;
  if (showHolderFirst) gotoRecord(holding->holderId, true);
  startTransferForRecord(mode, holding.get());
  // The holder's page shown on the way is not where the person came from:
  // the handover ends on the page it was started on.
  if (showHolderFirst && startedOn >= 0 && mainWindowAccess) mainWindowAccess->setPreviousTab(startedOn);
}

void TFrameKeysCore::startReturn() {
  if (keyEditState != 0 || !userAuth || userAuth->isForbidden(rightTakeKeysBack)) return;
  const TOwnerInfo *h = holdingOfRow(holderRow);
  if (!h) return;
  const uint8_t holderClass = DB ? DB->getRecordClass(h->holderId) : 0;
  // A bunch is shown on this same page, so going to it first would replace the key whose copy is
  // being returned.
  startHandover(3, holderClass != kBunchClass && holderClass != kKeyClass);
}

void TFrameKeysCore::startLoss() {
  if (keyEditState != 0 || !userAuth || userAuth->isForbidden(rightLossAndFind)) return;
  startHandover(5, true);
}

void TFrameKeysCore::startFind() {
  if (keyEditState != 0 || !userAuth || userAuth->isForbidden(rightLossAndFind)) return;
  startHandover(6, false);
}

void TFrameKeysCore::NotDamaged1Click() {
  if (keyEditState != 0 || !userAuth) return;
  // Booked as the handover engine books it: under the right for defects.
  if (userAuth->isForbiddenForItem(rightOfTransferAction(7), ::currentKeyId, false)) return;
  TOwnerInfo *h = selectedHolding(true);
  // Tested on the entry selectedHolding returned, because getting a GUID can reload the list and
  // with it the holding.
  if (!h || h->ownerType != owDamaged) return;
  // Cloned before the question, since a refill while it is open would replace the grid's entries.
  std::unique_ptr<TOwnerInfo> holding(TOwnerInfo::clone(h));
  holding->ownerList = nullptr;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", core(146), {mrYes, mrCancel}, mrCancel) != mrYes) return;
  revokeDefect(holding.get(), "");
  showKey(::currentKeyId);
}

void TFrameKeysCore::KeyTransferBtnClick() {
  if (keyEditState != 0 || ::currentKeyId == 0 || !userAuth) return;
  if (userAuth->isForbiddenForItem(rightIssueKeys, ::currentKeyId, false)) return;
  const std::string count = trimStr(editor.count);
  // An empty stock text asks nothing, while 0, a negative number or a text that is no number
  // brings the question, with cancel as the default answer.
  if (!count.empty() && number0(count) < 1 &&
      uiHooks().askQuestion(TMsgKind::Error, "", core(111), {mrYes, mrCancel}, mrCancel) != mrYes)
    return;
  const int64_t key = ::currentKeyId;
  const int64_t cabinet = cabRows.getMainCabinet();
  showPage(tabTransfer, true);
  if (!FrameTransfer) return;
  TFrameTransferPage::THoldingValues values;
  values.cabinetId = cabinet;
  FrameTransfer->prepareTransfer(2, key, values);
}

void TFrameKeysCore::ShowReceipt1Click() {
  const TOwnerInfo *h = holdingOfRow(holderRow);
  if (!h) return;
  std::string path = findReceiptFileOfEntry(h, true, false);
  // symlink_status does not follow links, so a symbolic link counts as no receipt. Passing the
  // error code keeps a failed lookup from throwing.
  std::error_code ec;
  // Only a plain file found inside the documents folder is handed on.
  if (!path.empty() && !std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
    path.clear();
  if (!path.empty()) {
    shellWindow().openDocument(path);
    return;
  }
  // None stored: a new one is offered where receipts can be made.
  if (!receiptServices) {
    inform(getPhraseByIDCR(97));
    return;
  }
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(97) + "\r" + core(153), {mrYes, mrCancel},
                            mrYes) == mrYes)
    PrintReceipt1Click();
}

bool TFrameKeysCore::detailsAvailable() { return static_cast<bool>(fristEdDialogRunner); }
bool TFrameKeysCore::stockCountAvailable() { return static_cast<bool>(stockCountDialogRunner); }
bool TFrameKeysCore::barcodeAvailable() { return static_cast<bool>(barcodeWindowRunner); }

void TFrameKeysCore::Frist1Click() {
  if (!detailsAvailable() || !userAuth) return;
  TOwnerInfo *h = selectedHolding(true);
  if (!h) return;
  if (userAuth->isForbiddenForItem(rightIssueKeys, h->itemId, false)) return;
  if (keyEditState != 0) {
    showFinishInputFirst();
    return;
  }
  std::unique_ptr<TOwnerInfo> holding(TOwnerInfo::clone(h));
  holding->ownerList = nullptr;
  if (!editKeyPossession(holding.get())) return;
  // The holding also appears among the persons and the limits, so those pages are brought up to
  // date with the grid.
  fillHoldersGrid();
  if (FramePersons) FramePersons->refreshList();
  if (FrameLimits) FrameLimits->fillLimitsGrid();
}

// Opens an edit of its own when none is running, for the lock and the fresh values, and ends it
// through KeyCancelBtnClick, which writes nothing from the editor. An edit already open is left
// open. State 2 is refused, as a new key has no stored count.
void TFrameKeysCore::Inventur1Click() {
  const int64_t id = ::currentKeyId;
  if (!stockCountAvailable() || id == 0 || !DB || DB->getRecordClass(id) != kKeyClass) return;
  if (keyEditState == 2) return;
  const bool startedHere = keyEditState == 0;
  if (startedHere && !startEditing()) return;
  if (showStockCountDialog(id)) {
    // The editor takes over the stored stock, or saving an edit that is still open would write the
    // earlier figure back.
    editor.count = fieldOfRecord(id, "cnt");
    if (view) view->showEditor(editor);
  }
  if (startedHere) KeyCancelBtnClick();
}

void TFrameKeysCore::EditBarcode1Click() {
  const int64_t id = ::currentKeyId;
  if (!barcodeAvailable() || id == 0 || !userAuth) return;
  if (userAuth->isForbiddenForItem(rightChangeKeys, id, false)) return;
  showBarcodeWindow(id);
}

void TFrameKeysCore::KeyHistoryBtnClick() {
  if (::currentKeyId == 0) return;
  showItemHistory(kKeyClass, ::currentKeyId, trimStr(editor.name));
}

// The current record is the bunch that holds the listed key. Its id is passed by value, so it
// still names the bunch after showKey has made the key current.
void TFrameKeysCore::LinkKeysListBoxDblClick(int64_t key) {
  if (key != 0) gotoKeyHolderRowOf(key, ::currentKeyId, "", "", 0);
}

// Like the double click, but mode 3 starts the return at once when the key has a single holding on
// this bunch.
void TFrameKeysCore::RemoveKeyFromBunch1Click(int64_t key) {
  if (key != 0) gotoKeyHolderRowOf(key, ::currentKeyId, "", "", 3);
}

bool TFrameKeysCore::createAsDoor1Click() {
  if (keyEditState != 0 || ::currentKeyId == 0) return false;
  // The outer trim removes the blank that is left over when one of the two names is empty.
  const std::string name = trimStr(trimStr(editor.name) + " " + trimStr(editor.name2));
  return createDoorOfSameName(name, editor.keysystem, ::currentKeyId);
}

TKeyBoxPreset TFrameKeysCore::lockLabelPreset() const {
  // An untouched choice stands for the stored code, which the person's list
  // may not show.
  int64_t keysystem = editor.keysystem;
  if (::currentKeyId != 0 && !editor.keysystemTouched && DB) keysystem = DB->getKeysystemCode(::currentKeyId);
  TKeyBoxPreset preset;
  preset.kind = kKeyClass;
  // Without a current record, no chosen system widens the preset to kKeyBoxAll; a stored key
  // without a system keeps 0.
  preset.keysystem = keysystem == 0 && ::currentKeyId == 0 ? kKeyBoxAll : keysystem;
  preset.lockSearch = keyBoxExactSearch(editor.lockNr);
  return preset;
}

// The page is created before it is looked up, since FrameKeys may not exist yet. newKey can still
// refuse, and its answer is passed on.
bool createKeyOfSameName(const std::string &name, int64_t keysystem, int64_t door) {
  createPageFrame(tabKeys);
  auto *page = dynamic_cast<TFrameKeysCore *>(FrameKeys);
  if (!page) return false;
  showPage(tabKeys, true);
  return page->newKey(kKeyClass, name, keysystem, door);
}

// True means the issue command was called; KeyTransferBtnClick can still stop at a missing right
// or at the question about the stock.
bool issueKeyOnKeysPage(int64_t key) {
  if (key == 0 || (FrameKeys && FrameKeys->isEditing())) return false;
  if (!gotoRecord(key, true)) return false;
  auto *page = dynamic_cast<TFrameKeysCore *>(FrameKeys);
  if (!page) return false;
  page->KeyTransferBtnClick();
  return true;
}

// ---- printing ------------------------------------------------------------------------------

std::vector<TPrintOption> TFrameKeysCore::keyListOptions() const {
  // The tags have to agree with printTitle, printSelection and runPrintOrder, which choose their
  // case by them. The listed keys are preselected; 10 needs a current record and 14 a bunch.
  return {{10, frameKeysPhrase(11), ::currentKeyId != 0, false},
          {11, frameKeysPhrase(12), true, true},
          {14, frameKeysPhrase(25), ::currentKeyId != 0 && !currentIsNotBunch(), false}};
}

std::string TFrameKeysCore::holdersListCaption() const {
  const std::string name = trimStr(editor.name);
  return name.empty() ? frameKeysPhrase(13) : frameKeysPhrase(14) + " " + name;
}

// The date text is appended as it comes, so the caller supplies the blank before it. A tag without
// a case gives an empty title.
std::string TFrameKeysCore::printTitle(int32_t tag, const std::string &dateText) const {
  switch (tag) {
    case 10: return className(kKeyClass, false).text + dateText;
    case 11:
    case 14: return className(kKeyClass, true).text + dateText;
    case 12: return translateText("Besitzer-Liste", lngGerman).text + dateText;
    default: return std::string();
  }
}

std::unique_ptr<TItemList> TFrameKeysCore::printSelection(int32_t tag) const {
  auto list = std::make_unique<TItemList>();
  switch (tag) {
    case 10:
      if (::currentKeyId != 0) list->add(::currentKeyId);
      break;
    case 11:
      if (view)
        for (int64_t id : view->listedIds()) list->add(id);
      break;
    case 14:
      // Taken from the tab's lines, which leave out records hidden from the user, so the print
      // leaves them out as well.
      for (const TListEntry &e : tabs.bunchKeys) list->add(e.id);
      break;
    default: break;
  }
  return list;
}

std::array<std::string, 6> TFrameKeysCore::holderHeaders() const {
  return {termHolder().text, core(114), core(115), termIssuedOn().text, core(49), core(10)};
}

std::unique_ptr<TTable> TFrameKeysCore::holdersTable() const {
  auto table = std::make_unique<TTable>();
  table->title = frameKeysPhrase1(9, trimStr(editor.name));
  TTableRow *header = table->addRow();
  header->kind = rkHeader;
  const auto captions = holderHeaders();
  for (size_t c = 0; c < captions.size(); ++c) header->setCellText(static_cast<int32_t>(c), captions[c]);
  // Runs over the filtered rows, so the search and the defect switch that shape the grid shape the
  // print too.
  for (int32_t r = 0; r < static_cast<int32_t>(holderRows.size()); ++r) {
    const auto cells = holderCells(r);
    TTableRow *row = table->addRow();
    for (size_t c = 0; c < cells.size(); ++c) row->setCellText(static_cast<int32_t>(c), cells[c]);
  }
  return table;
}

namespace {

// Made anew for every print: a list (not a handover) of the record kind,
// carried out by the page. The print holds it until its after-PDF window is
// gone: a print started again while that window is still open replaces the
// page's last order, never the document the window deletes or keeps.
std::shared_ptr<TPrintOrder> newListOrder(uint8_t recordKind, TFrameKeysCore *page) {
  auto order = std::make_shared<TPrintOrder>();
  order->guid = newGuid();
  order->dsKind = recordKind;
  order->transType = ttList;
  // The handler keeps a bare pointer to the page, so the order must not be carried out after the
  // page is gone.
  order->printHandler = [page](TPrintOrder *o) { return page->runPrintOrder(o); };
  return order;
}

// The print-or-export window confirmed and its order carried out; the
// after-output step follows a made document. A failure has been shown by the
// output step; the code only goes to the status log.
void runListOrder(TPrintSelectFrame &frame, TPrintOrder &order, const char *failureCode) {
  frame.finishLayout();
  if (runPrintSelectWindow(frame) != mrOk) return;
  // Reaches runPrintOrder through the handler set by newListOrder.
  if (order.printHandler(&order) != rOk) {
    TStatusMsgList::addStatus(globalStatusList, 0, rErr, "", failureCode, "");
    return;
  }
  showAfterPdfFrame(&order);
}

bool mayPrintLists() {
  if (!userAuth || userAuth->isForbidden(rightPrintAndExport)) return false;
  if (!DB || !DB->isOpen) {
    error(core(152));
    return false;
  }
  return true;
}

}  // namespace

void TFrameKeysCore::printKeyList(bool preselectExport) {
  if (!mayPrintLists()) return;
  // Held here as well as in the page's member, so this order lives to the end of the method even
  // if the member is replaced while the window is open.
  const std::shared_ptr<TPrintOrder> order = newListOrder(kKeyClass, this);
  keyListOrder = order;
  auto frame = createPrintSelectWindow(order.get(), false);
  if (!frame) return;
  frame->clearWhatOptions();
  for (const TPrintOption &o : keyListOptions()) frame->addWhatOption(o.caption, o.tag, o.enabled, true, o.chosen);
  frame->setColumns(getKeyColumns());
  if (preselectExport) frame->preselectListExport();
  // printKeyRecords notes the template of each print in this member, so the next window can offer
  // it again.
  frame->fillTemplateCombo(keyListTemplate);
  runListOrder(*frame, *order, "Err #54v1");
}

void TFrameKeysCore::printHoldersList() {
  if (!mayPrintLists()) return;
  const std::shared_ptr<TPrintOrder> order = newListOrder(5, this);
  holdersListOrder = order;
  auto frame = createPrintSelectWindow(order.get(), false);
  if (!frame) return;
  frame->clearWhatOptions();
  // Counts the holdings before filtering: with none the option is disabled, but a search that
  // hides the rows leaves it enabled.
  const bool any = shownHoldings && shownHoldings->count() > 0;
  // The list is the grid as shown, with the grid's columns: a field choice
  // would have nothing to act on.
  frame->addWhatOption(holdersListCaption(), 12, any, false, true);
  frame->fillTemplateCombo(holdersListTemplate);
  runListOrder(*frame, *order, "Err #54v2");
}

// Runs after the print window is confirmed. Failures are shown here or in printHoldersTable, so
// the caller gets just rOk or rErr and need not show them again.
TStandardResult TFrameKeysCore::runPrintOrder(TPrintOrder *order) {
  if (!order) return rErr;
  const int32_t tag = order->what;
  order->getValuesSampler()->title = printTitle(tag, " " + formatPackedDate(getTodayPacked()));
  switch (tag) {
    case 10:
    case 11:
    case 14:
      if (printKeyRecords(tag, tag == 14 ? ::currentKeyId : 0, order)) return rOk;
      showPrintError();
      return rErr;
    // The holders list reports its own failures.
    case 12: return printHoldersTable(order) ? rOk : rErr;
    default: showPrintError(); return rErr;
  }
}

bool TFrameKeysCore::printKeyRecords(int32_t tag, int64_t bunch, TPrintOrder *order) {
  if (tag == 0 || !order) return false;
  keyListTemplate = order->templ.ds.id;
  TTableCols *columns = getKeyColumns();
  // The wait panel appears when there is at least one visible column, and the same flag hides it
  // again, so the two calls stay paired.
  const bool waiting = columns && columns->visibleCount() > 0;
  if (waiting) showPrintOrExportWait(!order->exportFile.empty());
  std::unique_ptr<TItemList> ids = printSelection(tag);
  TDsInfoList list;
  list.addFromItemList(ids.get());
  std::string subtitle = termKeys().text;
  if (bunch != 0) {
    std::string name;
    DB->getDisplayText(name, bunch);
    subtitle = frameKeysPhrase(25) + " " + name;
  }
  TValuesSampler *sampler = order->getValuesSampler();
  // The sampler belongs to the order, so earlier values are cleared to leave the subtitle as its
  // single entry.
  sampler->values.Clear();
  sampler->values.Add(subtitle);
  // An empty selection makes no document.
  const bool printed = list.count() > 0 && printDatasetList(&list, columns, order, true);
  if (waiting) hideMainWaitPanel();
  return printed;
}

// Shows its own failures: a message when no key is current, the print error when the output fails.
// The wait panel is hidden before that error appears.
bool TFrameKeysCore::printHoldersTable(TPrintOrder *order) {
  if (!order) return false;
  holdersListTemplate = order->templ.ds.id;
  if (::currentKeyId == 0) {
    inform(frameKeysPhrase(8));
    return false;
  }
  showPrintOrExportWait(!order->exportFile.empty());
  std::unique_ptr<TTable> table = holdersTable();
  const bool ok = outputTableForPrintOrder(table.get(), order, true);
  hideMainWaitPanel();
  if (!ok) showPrintError();
  return ok;
}

namespace {

// The single receipt of a holding: the entry and a done-transfers list with
// the holding's item and GUID go to the documents side, which frees both.
void printReceiptOf(const TOwnerInfo *holding) {
  std::unique_ptr<TOwnerInfo> entry(TOwnerInfo::clone(holding));
  entry->ownerList = nullptr;
  auto list = std::make_unique<TDoneTransfersList>();
  // The GUID is converted from the entry's text, so it has to be there already; the callers see to
  // that through selectedHolding(true).
  list->addTransfer(entry->itemId, textToGuid(entry->guid), "");
  receiptServices->printEinzelquittung(entry.release(), true, list.release(), true);
}

}  // namespace

void TFrameKeysCore::PrintEinzelquittungsMenuClick() {
  if (!receiptServices) return;
  if (::currentKeyId == 0) {
    inform(translateText("Bitte wählen Sie erst einen Schlüssel.", lngGerman).text);
    return;
  }
  // Tested apart from selectedHolding, whose null can also mean a refusal already shown; this way
  // a missing selection gets its own message.
  if (!holdingOfRow(holderRow)) {
    inform(getPhraseByIDCR(55));
    return;
  }
  // A holding without a GUID gets one first; a refusal has been shown.
  if (const TOwnerInfo *h = selectedHolding(true)) printReceiptOf(h);
}

void TFrameKeysCore::PrintReceipt1Click() {
  if (!receiptServices || !DB || keyEditState != 0) return;
  const TOwnerInfo *h = holdingOfRow(holderRow);
  if (!h) return;
  if (!findReceiptFileOfEntry(h, true, false).empty() &&
      uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(90) + "\r" + core(153), {mrYes, mrNo},
                            mrNo) != mrYes)
    return;
  // An empty text means the store has no problem to report. Otherwise the receipt stops here,
  // before a GUID is asked for.
  std::string state;
  DB->getStateErrorText(state);
  if (!state.empty()) {
    error(state);
    return;
  }
  // The selection is looked up again instead of using h, because getting a GUID can replace the
  // list that h points into.
  if (const TOwnerInfo *selected = selectedHolding(true)) printReceiptOf(selected);
}

void TFrameKeysCore::PrintLendControl1Click() {
  if (!receiptServices || !DB || keyEditState != 0) return;
  const TOwnerInfo *h = holdingOfRow(holderRow);
  if (!h || h->holderId == 0 || DB->getRecordClass(h->holderId) != 5) return;
  // All of the person's handovers, not only those without a receipt.
  TDoneTransfersList *list = doneTransfersOfOwner(h->holderId, false);
  // The flag beside the list is the one printReceiptOf uses to hand over ownership, so it is set
  // just when there is a list to free.
  receiptServices->printHandoverProtocol(h->holderId, list, list != nullptr, true);
}
