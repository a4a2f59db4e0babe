/*
 * Joins the pages of the main window to the database and to the services around them: guards
 * before a command, jumps to a page or record, the filling of lists and combo boxes, and work with
 * files, links and other processes. The window is reached through shellWindow(), which answers
 * with a window-less object until one is installed, and messages go through uiHooks(). A writing
 * command passes the guards, takes the data-folder lock, reloads the database under it, changes,
 * saves and unlocks. Page refreshes are driven by the record-line count remembered from the last
 * refresh. startUpUnitVT100Win() sets the state shared here to its starting values and
 * finishUnitVT100Win() ends a wait panel still shown.
 */
#include "shell/UnitVT100Win.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Spreadsheet.h"
#include "tools/SearchLikeGoogleUnit.h"

bool minStockWarning = false;
bool webLinksEnabled = false;
bool oldInstallationFound = false;
bool handoverHintShown = false;
// One digit per switchable tab, at the place viewTabPosition() gives it: '1' is shown, '0' hidden.
// The text may be shorter than six characters; tabVisibilityFlag() pads it when a later place is
// asked for.
std::string viewTabText;

namespace {

// Id of the entry that switches a filter off. Zero cannot serve for that in the keysystem filters,
// because 0 is there the id of an ordinary choice.
constexpr int64_t kAllEntry = 2147483647;
// Stands for a building's own keysystem, and is also an offset: fillBuildingComboByKeysystem()
// turns the code of building 57 into 57 + 1001 = 1058 to tell one building's system from
// another's.
constexpr int64_t kBuildingOwnSystem = 1001;

// ---- phrases ----------------------------------------------------------------------------------

TMLStringList *phrases = nullptr;

// Built on the first call, so no order of unit starts matters. The number behind each text is the
// one own() asks for; a changed number would silently show another message at its callers.
TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("UnitVT100Win", 0);
    phrases->addPhrase(
        "Die Eingabemaske ist nicht im Bearbeitungsmodus.#13#Bitte klicken Sie zuvor auf \"Ändern\" oder \"Neu\".",
        1);
    phrases->addPhrase("eigene Anlage", 2);
    phrases->addPhrase("am Gebäude", 3);
    phrases->addPhrase("Eine Eingabe ist noch aktiv (gelbe Felder).#13#Bitte zunächst Speichern oder Abbrechen wählen.",
                       4);
    phrases->addPhrase("Internet-Links wurden vom Administrator gesperrt.", 7);
    phrases->addPhrase("Vaultra  -  Schlüsselverwaltung    © Quelm", 8);
    phrases->addPhrase("Export", 9);
    phrases->addPhrase("Der Datensatz wurde auf weitere %1 Datenbanken kopiert.", 10);
    phrases->addPhrase("Bei folgenden Datenbanken ist die Kopie jedoch FEHLGESCHLAGEN ...", 11);
    phrases->addPhrase("Kopiervorgang fehlgeschlagen.", 12);
    phrases->addPhrase("Datenbank öffnen", 13);
    phrases->addPhrase("Bitte beenden Sie zuerst die aktuelle Übergabe.", 14);
    phrases->addPhrase("Diese Adresse wird nicht geöffnet:", 15);
    phrases->addPhrase("Das Programm konnte nicht gestartet werden:", 16);
  }
  return *phrases;
}

std::string own(int32_t number) { return ownPhrases().getLngStr(number).text; }
std::string core(int32_t number) { return UnitVT100::phraseText(number); }
std::string language(int32_t number) { return getPhraseByIDCR(number); }

// Stays silent once the application is ending. Callers must therefore not take a shown message for
// granted; their return value alone carries the result.
void showBox(TMsgKind kind, const std::string &text) {
  if (!applicationTerminating) uiHooks().showMessage(kind, "", text);
}

// Never while this process holds the data-folder lock: a handler run from
// the pending messages could start a change of its own inside the locked one.
void pump() {
  if (!(DB && DB->hasWriteLock())) uiHooks().processMessages();
}

// Carries an id in the object slot of a string list. The pointer is only a number in disguise:
// objectId() turns it back, and it must never be dereferenced or freed.
TObject *idObject(int64_t id) { return reinterpret_cast<TObject *>(static_cast<intptr_t>(id)); }
int64_t objectId(const TObject *object) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }

// A database object alone is not enough: its lines must exist and a file must be named, otherwise
// the guards treat the database as not opened.
bool databaseLoaded() { return DB && DB->lines && !DB->fileName.empty(); }

// ---- the window-less seam ---------------------------------------------------------------------

TShellWindow windowLess;
// Not owned here. Null means that the window-less object answers instead, so callers of
// shellWindow() need no null test.
TShellWindow *installedWindow = nullptr;

bool mainWaitShown = false;
// The record-line count at the last refreshAllPages(). A different count after a reload is the
// sign that the pages show old lists.
int32_t lastRefreshCount = 0;
// The page name without folder, so that refreshTransferHelpPage() can find the same page again
// when the help folder has changed with the language.
std::string transferHelpPage;
// Cache behind globalKeysystemList(), written by refillKeysystemCombos(). Its entry 0 is the "-"
// with id 0; findKeysystemByName() and the import combo count on that.
std::unique_ptr<TListEntries> keysystemList;

}  // namespace

// ---- phrases --------------------------------------------------------------------------------------

TLngStrRec getVT100WinPhrase(int32_t number) { return ownPhrases().getLngStr(number); }
std::string getVT100WinPhraseText(int32_t number) { return own(number); }
std::string getVT100WinPhraseArg(int32_t number, const std::string &value) {
  return ownPhrases().getText1(number, value);
}

// ---- seam -----------------------------------------------------------------------------------------

void TShellWindow::exploreFolder(const std::string &folder) {
  // Only absolute paths are taken; an empty or relative one is dropped without a message.
  if (!folder.empty() && folder[0] == '/') openDocument(folder);
}

void TShellWindow::showFileInExplorer(const std::string &file) {
  if (!file.empty() && file[0] == '/' && fileExistsW(file)) exploreFolder(fsFolderOf(file));
}

// The leading :: picks the free function. Without it the method would call itself without end.
bool TShellWindow::openDocument(const std::string &target) { return ::openDocument(target); }

void TShellWindow::showInfoInWindowFrame(const std::string &text) { uiHooks().showText("", text); }

TShellWindow &shellWindow() { return installedWindow ? *installedWindow : windowLess; }

// Hands back the window installed before, so that a caller can put it back later. Ownership does
// not move, and null returns to the window-less object.
TShellWindow *setShellWindow(TShellWindow *window) { return std::exchange(installedWindow, window); }

int32_t previousPageTab() { return pageControl ? pageControl->previousTab() : -1; }

// ---- guards ---------------------------------------------------------------------------------------

uint8_t getBusyFlags() {
  // Each reason has its own bit, so several can be reported at once: a held lock together with
  // waiting journal lines gives 1 + 4 = 5.
  uint8_t flags = 0;
  if (DB && DB->hasWriteLock()) flags |= 1;
  if (DB && DB->updateDepth > 0) flags |= 2;
  // Lines of a journal whose writing is off (a read-only view of a past
  // moment, demo data) are never written: they keep nothing waiting.
  if (TLogFilesList *files = actionJournal().files(); files && !files->writeDisabled)
    for (int32_t i = 0; i < files->count(); ++i)
      if (auto *file = static_cast<TLogFile *>(files->get(i)); file && !file->writeDisabled && !file->pending.empty()) {
        // One waiting file settles the bit, so the rest need not be looked at.
        flags |= 4;
        break;
      }
  return flags;
}

// True means that the caller must stop; the user has then been told. The text gets one line for
// each bit set in the flags.
bool warnIfBusy() {
  const uint8_t flags = getBusyFlags();
  if (flags == 0) return false;
  std::string text = language(183) + "\r" + language(184);
  if (flags & 1) text += "\r" + language(203);
  if (flags & 2) text += "\r" + language(204);
  if (flags & 4) text += "\r" + language(205);
  showBox(TMsgKind::Error, text);
  return true;
}

// The order decides which message the user sees. A command arriving inside a nested message loop
// is refused without a word; after that come pending writes, the missing login, which also leads
// to the login page, and last the missing database.
bool checkReadyForCommand() {
  if (messageLoopDepth != 0) return false;
  if (warnIfBusy()) return false;
  if (!loggedIn) {
    showPleaseLogIn();
    return false;
  }
  if (!databaseLoaded()) {
    showBox(TMsgKind::Error, core(152));
    return false;
  }
  return true;
}

namespace {

// The record pages in the order the guards check them.
constexpr int32_t kEditCheckOrder[] = {tabBuildings, tabDoors, tabKeys,      tabUsers,
                                       tabPersons,   tabCylinders, tabGroups, tabCabinets};

// The keys and users pages are asked through their own pointers, the others as TFrameMotherPage. A
// null frame, or one of another type, counts as not editing.
bool pageIsEditing(int32_t tab) {
  if (tab == tabKeys) return FrameKeys && FrameKeys->isEditing();
  if (tab == tabUsers) return FrameUsers && FrameUsers->isEditing();
  auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
  return page && page->isEditing();
}

}  // namespace

// The active page wins if it is being edited. Otherwise the last editing page in the order of
// kEditCheckOrder is returned: with doors and persons both in edit mode behind the history page,
// the answer is persons. Returns -1 when no page is being edited.
int32_t findPageInEditMode() {
  const int32_t active = pageControl ? pageControl->activeTab() : -1;
  int32_t found = -1;
  for (int32_t tab : kEditCheckOrder) {
    if (!pageIsEditing(tab)) continue;
    if (tab == active) return tab;
    found = tab;
  }
  return found;
}

// True means that the caller must stop. The page with the open input is brought to the front
// first, so that the user sees the fields the message speaks of.
bool warnIfInputActive() {
  const int32_t tab = findPageInEditMode();
  if (tab <= 0) return false;
  showPage(tab, true);
  uiHooks().showMessage(TMsgKind::Warning, "", own(4));
  return true;
}

// Runs the page's own cancel handler instead of clearing fields, so each page leaves edit mode the
// same way as by a click. Pages that are not editing are left alone.
void cancelEditOnPages(int32_t tab) {
  for (int32_t page : kEditCheckOrder) {
    if ((tab != kAllPages && tab != page) || !pageIsEditing(page)) continue;
    // No null test is needed for the two frames: pageIsEditing() has just answered true, which it
    // cannot do for a missing frame.
    if (page == tabKeys) FrameKeys->KeyCancelBtnClick();
    else if (page == tabUsers) FrameUsers->UserCancelBtnClick();
    else if (auto *mother = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(page))) mother->CancelBtnClick();
  }
}

// True only for an opened database with save state 0, outside the sandbox and outside a view of a
// past moment. In the other cases one common message is shown.
bool checkNotSandbox() {
  if (sandboxActive || timeTravelActive || !databaseLoaded() || DB->saveState != 0) {
    showBox(TMsgKind::Error, core(75));
    return false;
  }
  return true;
}

// The limit counts bytes, not letters: 100 pass, 101 are refused. Only the first broken rule is
// reported, and the field name in the message is translated from its German form.
bool checkNameText(const std::string &text, const std::string &fieldName) {
  const std::string field = translateText(fieldName, lngGerman).text;
  if (text.size() > 100) {
    uiHooks().showMessage(TMsgKind::Warning, "", getPhraseRecByID1(11, field).text);
    return false;
  }
  if (text.find_first_of("|;") != std::string::npos) {
    uiHooks().showMessage(TMsgKind::Warning, "", getPhraseRecByID1(95, field).text);
    return false;
  }
  return true;
}

// On true the data-folder lock is held, and the caller must give it back with the token through
// unlockDatabaseFile(). On false the caller must not write; the user has already been told why.
bool acquireWriteAccess(int32_t &lockToken) {
  lockToken = 0;
  if (!databaseLoaded()) {
    showBox(TMsgKind::Error, core(152));
    return false;
  }
  if (!DB->lockDatabaseFile(nullptr, lockToken)) {
    showFileAccessBlocked();
    return false;
  }
  // Reloaded under the lock and not before it: otherwise another process could write between the
  // reading and the lock, and the caller would work on old records.
  reloadDBAndRefreshIfChanged();
  return true;
}

// The data-folder lock is taken for the check alone; a true result leaves the caller without it.
// No database at all counts as nothing locked.
bool checkNoForeignRecordLock() {
  if (!DB) return true;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  if (!noForeignRecordLock(*DB, token)) return false;
  DB->unlockDatabaseFile(token);
  return true;
}

int32_t recordLineCount() { return DB && DB->lines ? DB->lines->Count() : 0; }

// For a caller that noted the count before a longer step, such as an open dialog. If the reload
// brings another count, the pages are refreshed, the user is told, and false asks the caller to
// start again from the new state.
bool verifyRecordCountUnchanged(int32_t expected) {
  if (!DB) return true;
  DB->reloadDB();
  if (recordLineCount() == expected) return true;
  refreshAllPages(false);
  showBox(TMsgKind::Information, language(91));
  return false;
}

// Collects the low keys into one message instead of one box per key. Nothing appears when no key
// is below its minimum or when the warning is switched off.
void warnLowKeyStock(const TItemList *ids) {
  if (!minStockWarning || !ids || !DB) return;
  std::string lines;
  for (int64_t id : *ids) {
    if (!isBelowMinimumStock(id, false)) continue;
    std::string text;
    DB->getDisplayText(text, id);
    lines += "\r" + text;
  }
  if (!lines.empty()) showBox(TMsgKind::Information, language(222) + "\r" + lines);
}

// Lists the linked records one to a line, then the text stored under "n" as the reason, when there
// is one. It only informs; the caller has already decided on the refusal.
void showTransferBlockedReasons(int64_t id) {
  if (!DB) return;
  std::string text = language(47) + "\r\r";
  TItemList members;
  DB->getLinkedIds(id, 16, &members);
  for (int64_t member : members) {
    std::string description;
    DB->getDescription(description, member, false, 40);
    text += " *  " + description + "\r";
  }
  std::string reason;
  DB->getValue(reason, id, "n");
  if (!reason.empty()) text += "\r" + translateText("Reason", lngEnglish).text + ": " + reason;
  showBox(TMsgKind::Error, text);
}

// Only a warning: the action is not stopped. Both restrictions are tested, so the bracket can name
// the keysystem, the building, or both parted by a comma.
void warnIfOutsidePermittedScope(int64_t id) {
  if (!DB || !userAuth) return;
  std::string scope;
  if (userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->indexOf(keysystemOfItem(id)) >= 0)
    scope = core(1);
  if (userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0 && !itemInBuildingFilter(id)) {
    if (!scope.empty()) scope += ", ";
    scope += termBuilding().text;
  }
  if (!scope.empty()) uiHooks().showMessage(TMsgKind::Warning, "", language(283) + "\r(" + scope + ")");
}

void showSaveRefused(const std::string &text) { showBox(TMsgKind::Error, text); }

void showCannotCreateDatabase() { showBox(TMsgKind::Error, core(151) + "\r" + getPgmSet().dataFolder); }

void showPrintError() { showBox(TMsgKind::Error, core(29)); }

// Nothing may happen while the application ends, neither the message nor the change of page. The
// login page comes up first, so that it is already behind the message.
void showPleaseLogIn() {
  if (applicationTerminating) return;
  showPage(tabLogin, false);
  uiHooks().showMessage(TMsgKind::Information, "", core(30));
}

void showEnterNameOrCancel() { showBox(TMsgKind::Error, core(31)); }

void showFinishInputFirst() { showBox(TMsgKind::Error, core(32)); }

void showProgramIncomplete(int32_t number) {
  // Only the low byte of the number is shown: 259 appears as 3.
  showBox(TMsgKind::Error, UnitVT100::phraseTextWithArg(33, std::to_string(number & 255)));
}

void showNotInEditMode() {
  shellWindow().beep();
  uiHooks().showMessage(TMsgKind::Information, "", own(1));
}

// ---- page navigation ------------------------------------------------------------------------------

int32_t pageOfRecordClass(uint8_t recordClass) {
  // Classes 4 and 14 share the keys page, so the way back through recordClassOfPage() gives 4 for
  // both. The answer 0 means that the class has no page, which callers test before they ask for a
  // frame.
  switch (recordClass) {
    case 2: return tabBuildings;
    case 3: return tabDoors;
    case 6: return tabCylinders;
    case 7: return tabGroups;
    case 4:
    case 14: return tabKeys;
    case 8: return tabCabinets;
    case 5: return tabPersons;
    case 1: return tabUsers;
    default: return 0;
  }
}

// Answers 0 for pages without records. activeFrameMother() relies on that to tell record pages
// from the rest.
uint8_t recordClassOfPage(int32_t tab) {
  switch (tab) {
    case tabBuildings: return 2;
    case tabDoors: return 3;
    case tabCylinders: return 6;
    case tabGroups: return 7;
    case tabKeys: return 4;
    case tabCabinets: return 8;
    case tabPersons: return 5;
    case tabUsers: return 1;
    default: return 0;
  }
}

uint8_t activePageRecordClass() { return pageControl ? recordClassOfPage(pageControl->activeTab()) : 0; }

TPage *frameOfRecordClass(uint8_t recordClass) {
  const int32_t tab = pageOfRecordClass(recordClass);
  return tab > 0 ? pageFrameOfTab(tab) : nullptr;
}

TPage *frameOfPage(int32_t tab) { return pageFrameOfTab(tab); }

// Null without a page control, on a page without records, and for a frame that is not a
// TFrameMotherPage. Callers must test the result.
TFrameMotherPage *activeFrameMother() {
  if (!pageControl) return nullptr;
  const int32_t tab = pageControl->activeTab();
  if (recordClassOfPage(tab) == 0) return nullptr;
  return dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
}

namespace {

int64_t currentIdOfTab(int32_t tab) {
  if (tab == tabKeys) return FrameKeys ? FrameKeys->currentKeyId() : 0;
  if (tab == tabUsers) return FrameUsers ? FrameUsers->currentUserShown() : 0;
  // The range test relies on the page numbers of the record pages lying between tabBuildings and
  // tabPersons; a record page numbered outside that range would report 0 here.
  if (tab < tabBuildings || tab > tabPersons) return 0;
  auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
  return page ? page->currentId() : 0;
}

}  // namespace

int64_t currentRecordIdOfActivePage() { return pageControl ? currentIdOfTab(pageControl->activeTab()) : 0; }

// Set from outside to read a page's list. While it is null, listedRecordsOfActivePage() answers
// null, which means unknown and not an empty list.
std::unique_ptr<TItemList> (*listedRecordsOfPageHook)(TPage *page) = nullptr;

std::unique_ptr<TItemList> listedRecordsOfActivePage() {
  if (!pageControl || !listedRecordsOfPageHook) return nullptr;
  TPage *page = pageFrameOfTab(pageControl->activeTab());
  return page ? listedRecordsOfPageHook(page) : nullptr;
}

int64_t currentRecordIdOfClass(uint8_t recordClass) {
  if (!pageControl) return 0;
  const int32_t tab = pageOfRecordClass(recordClass);
  return tab > 0 ? currentIdOfTab(tab) : 0;
}

// True only when the wanted record ends up shown. The record is checked for its class and for
// being hidden from the user before a page is created or switched, so a refused jump leaves the
// screen as it was. With switchPage false the record is set on its page in the background.
bool gotoRecord(int64_t id, bool switchPage) {
  if (id == 0 || !DB) return false;
  const uint8_t recordClass = DB->getRecordClass(id);
  const int32_t tab = pageOfRecordClass(recordClass);
  if (tab == 0) return false;
  if (refuseHiddenRecord(id)) return false;
  createPageFrame(tab);
  if (switchPage) showPage(tab, true);
  switch (tab) {
    case tabBuildings:
    case tabGroups:
    case tabCabinets: {
      auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
      if (!page) return false;
      // An open edit is not replaced by another record. The comparison below then answers true
      // only if the record being edited happens to be the wanted one.
      if (!page->isEditing()) page->showItem(id);
      return page->currentId() == id;
    }
    case tabDoors:
    case tabCylinders:
    case tabPersons: {
      auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
      return page && page->selectItem(id);
    }
    case tabKeys: return FrameKeys && FrameKeys->selectAndShowKey(id);
    case tabUsers:
      if (!FrameUsers) return false;
      if (!FrameUsers->isEditing()) FrameUsers->showUser(id);
      return FrameUsers->currentUserShown() == id;
    default: return false;
  }
}

namespace {

// A decimal integer, 0 when the text is not one.
int64_t numberOr0(const std::string &text) { return wholeNumberOr(text, 0); }

}  // namespace

// Takes ids parted by semicolons and switches the page only for the last one. "12;57;103" sets 12
// and 57 on their pages in the background and then opens the page of 103. A piece that is no whole
// number becomes 0, an id gotoRecord() refuses.
void gotoRecordList(const std::string &text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t semi = text.find(';', start);
    pieces.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int64_t id = numberOr0(trimStr(pieces[i]));
    // The records of an earlier session: one the user may no longer see is left out quietly.
    if (!recordVisibleToUser(id)) continue;
    gotoRecord(id, i + 1 == pieces.size());
  }
}

void showItemHistory(int32_t kind, int64_t itemId, const std::string &name) {
  createPageFrame(tabHistory);
  if (FrameHistory) FrameHistory->showItemJournal(kind, itemId, name, name);
}

// Without a holding the transfer page starts with key 0 and default values. The cabinet is handed
// over only for action 3, and a quantity that is no whole number becomes 0.
int32_t startTransferForRecord(int32_t action, const TOwnerInfo *holding) {
  createPageFrame(tabTransfer);
  if (!FrameTransfer) return 0;
  TFrameTransferPage::THoldingValues values;
  int64_t keyId = 0;
  if (holding) {
    keyId = holding->itemId;
    values.holderId = holding->holderId;
    if (action == 3) values.cabinetId = holding->cabinetId;
    values.date = holding->date;
    values.documentNumber = holding->documentNumber;
    values.copyId = holding->copyId;
    values.quantity = static_cast<int32_t>(numberOr0(trimStr(holding->quantity)));
    values.remark = holding->remark;
    values.guid = holding->guid;
  }
  return FrameTransfer->prepareTransfer(action, keyId, values);
}

int32_t gotoKeyAndHolderRow(int64_t keyId, int64_t holderId, const std::string &copy, int32_t flags) {
  if (refuseHiddenRecord(keyId)) return 0;
  createPageFrame(tabKeys);
  return FrameKeys ? FrameKeys->gotoKeyHolderRow(keyId, holderId, nullptr, copy, flags) : 0;
}

int32_t gotoKeyOfEntry(const TOwnerInfo *holding, int32_t flags) {
  if (!holding || refuseHiddenRecord(holding->itemId)) return 0;
  createPageFrame(tabKeys);
  if (!FrameKeys) return 0;
  // A holding with a guid is looked up by it, which names one row exactly. The others are searched
  // by key, holder and copy.
  if (!holding->guid.empty()) return FrameKeys->gotoKeyHolderByGuid(holding->itemId, holding->guid, flags) ? 1 : 0;
  return FrameKeys->gotoKeyHolderRow(holding->itemId, holding->holderId, holding, holding->copyId, flags);
}

void refreshAllPages(bool withDeadlines) {
  if (!databaseLoaded()) return;
  // Noted before the first pump(): a message handled there may call refreshIfCountChanged(), which
  // would find the old count and start a second refresh inside this one.
  lastRefreshCount = recordLineCount();
  shellWindow().setBusyCursor(true);
  showPleaseWait();
  if (FrameKeys) FrameKeys->refreshList();
  if (FrameBuildings2) FrameBuildings2->refreshList();
  if (FrameCyls) FrameCyls->refreshList();
  pump();
  if (FrameGroups) FrameGroups->refreshList();
  pump();
  if (FrameDoors2) FrameDoors2->refreshList();
  pump();
  if (FrameCabinet) FrameCabinet->refreshList();
  if (FramePersons) FramePersons->refreshList();
  pump();
  if (FrameUsers) FrameUsers->refreshUserList();
  if (FrameTransfer) FrameTransfer->closeIfKeyDeleted();
  if (handoverServices) handoverServices->refreshBasketWindow();
  if (withDeadlines && FrameLimits) FrameLimits->fillLimitsGrid();
  // The filter combos follow the lists because buildings and keysystems may have been added or
  // renamed along with the records.
  refillBuildingFilterCombos();
  refillKeysystemCombos();
  hideMainWaitPanel();
  shellWindow().setBusyCursor(false);
}

int32_t lastRefreshRecordCount() { return lastRefreshCount; }

void refreshIfCountChanged() {
  if (DB && recordLineCount() != lastRefreshCount) refreshAllPages(false);
}

// The cheap way to stay current: the pages are rebuilt only when the reload has changed the number
// of record lines.
void reloadDBAndRefreshIfChanged() {
  if (!DB) return;
  DB->reloadDB();
  refreshIfCountChanged();
}

// A handover changes holdings, not the set of records, so it is enough to show the current records
// again. The full refreshAllPages() with its wait panel is not needed.
void refreshAfterTransfer() {
  if (!databaseLoaded()) return;
  if (FramePersons) FramePersons->reshowCurrentPerson();
  if (FrameKeys) FrameKeys->reshowCurrentKey();
  if (FrameCyls) FrameCyls->reshowCurrentCylinder();
  // The cabinet's key counts changed with the handover.
  if (FrameCabinet && FrameCabinet->currentId() != 0) FrameCabinet->selectItem(FrameCabinet->currentId());
}

void clearAllPages() {
  if (FrameKeys) FrameKeys->clearEditor();
  if (FrameUsers) FrameUsers->clearEditor();
  for (TFrameMotherPage *page : std::initializer_list<TFrameMotherPage *>{
           FrameBuildings2, FrameCyls, FrameGroups, FrameDoors2, FrameCabinet, FramePersons})
    if (page) page->clearEditor();
}

void hidePersonsBackToTransferButton() {
  if (FramePersons && FramePersons->backToTransferShown()) FramePersons->hideBackToTransferButton();
}

void hideUsersBackToTransferButton() {
  if (FrameUsers && FrameUsers->backToTransferShown()) FrameUsers->hideBackToTransferButton();
}

// A focused holding grid takes precedence over the record of the page. If that grid has no usable
// selection, the result is a beep and not the record instead, so the user does not get something
// into the basket that was not marked.
void addCurrentToBasket() {
  const int32_t active = pageControl ? pageControl->activeTab() : -1;
  if (!handoverServices) {
    shellWindow().beep();
    return;
  }
  auto addHolding = [](TOwnerInfo *holding) {
    if (holding && handoverServices->addHoldingToBasket(holding, true)) return;
    shellWindow().beep();
  };
  if (active == tabKeys && FrameKeys && FrameKeys->holdingGridFocused()) {
    addHolding(FrameKeys->getSelectedHolding(true));
    return;
  }
  if (active == tabPersons && FramePersons && FramePersons->holdingGridFocused()) {
    addHolding(FramePersons->getSelectedHolding(true));
    return;
  }
  const int64_t id = currentRecordIdOfActivePage();
  if (id == 0 || !handoverServices->addRecordToBasket(id, true)) shellWindow().beep();
}

// ---- view settings --------------------------------------------------------------------------------

namespace {

// The tabs shown for a while and not yet hidden again. A tab the user
// switches in the view menu meanwhile leaves the list: it is the user's
// choice from then on.
std::vector<int32_t> &tabsShownForAWhile() {
  static std::vector<int32_t> tabs;
  return tabs;
}

// Tells whether the tab was on the list. hideTabShownForAWhile() needs that answer to leave alone
// a tab the user has chosen meanwhile.
bool forgetTabShownForAWhile(int32_t tab) {
  auto &tabs = tabsShownForAWhile();
  const auto it = std::find(tabs.begin(), tabs.end(), tab);
  if (it == tabs.end()) return false;
  tabs.erase(it);
  return true;
}

}  // namespace

// Places count from 1 in the stored view text, and saveTabVisibility() writes its tabs in the same
// order. Changing one without the other would exchange tabs in settings already stored. Tabs with
// 0 are not part of the view setting.
int32_t viewTabPosition(int32_t tab) {
  switch (tab) {
    case tabBuildings: return 1;
    case tabDoors: return 2;
    case tabDeadlines: return 3;
    case tabHistory: return 4;
    case tabCylinders: return 5;
    case tabCabinets: return 6;
    default: return 0;
  }
}

// Reads and writes in one: 0 or 1 sets the flag, another value such as -1 only reads it. With
// viewTabText "1", asking for the deadlines tab at place 3 pads the text to "100" and answers 0. A
// tab without a place gives -1, and a character that is no digit counts as hidden.
int32_t tabVisibilityFlag(int32_t tab, int32_t value) {
  const int32_t position = viewTabPosition(tab);
  if (position == 0) return -1;
  while (int32_t(viewTabText.size()) < position) viewTabText += '0';
  char &c = viewTabText[size_t(position - 1)];
  if (value == 0 || value == 1) c = char('0' + value);
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

void applyTabVisibility() {
  if (!pageControl) return;
  // The view of the user logging in replaces any tab shown for a while.
  tabsShownForAWhile().clear();
  for (int32_t tab = 1; tab < kPageCount; ++tab) {
    // -1 only reads. Tabs without a place answer -1 as well and keep their present visibility.
    const int32_t flag = tabVisibilityFlag(tab, -1);
    if (flag >= 0) pageControl->setTabVisible(tab, flag == 1);
  }
}

void saveTabVisibility() {
  if (!pageControl) return;
  std::string text;
  // The order must match viewTabPosition(). With buildings, doors and history visible the text
  // becomes "110100".
  for (int32_t tab : {tabBuildings, tabDoors, tabDeadlines, tabHistory, tabCylinders, tabCabinets})
    text += pageControl->isTabVisible(tab) ? '1' : '0';
  viewTabText = text;
  // Without a user (the login before the first user exists) the settings
  // record holds the choice, where the login reads it back.
  if (DB) DB->setIniValueLocked(currentUserId, "ViewTab", text);
}

// A hidden previous page is refused, since showPage() is also the way by which
// toggleTabVisibility() brings a hidden tab back. On false the caller has to choose another page
// itself.
bool showPreviousPage(int32_t avoidTab) {
  if (!pageControl) return false;
  const int32_t previous = pageControl->previousTab();
  if (previous < 0 || previous == avoidTab || !pageControl->isTabVisible(previous)) return false;
  showPage(previous, false);
  return true;
}

// True only if the tab was hidden before and is visible now. It is then on the list, and the
// caller should later call hideTabShownForAWhile(). A tab that was visible anyway is just shown.
bool showTabForAWhile(int32_t tab) {
  const bool hidden = pageControl && !pageControl->isTabVisible(tab);
  showPage(tab, true);
  const bool shown = hidden && pageControl->isTabVisible(tab);
  if (shown) tabsShownForAWhile().push_back(tab);
  return shown;
}

void hideTabShownForAWhile(int32_t tab) {
  if (!forgetTabShownForAWhile(tab)) return;
  if (!pageControl || !pageControl->isTabVisible(tab)) return;
  // The page is left before its tab disappears. When there is no page to go back to, the keys page
  // is shown.
  if (pageControl->activeTab() == tab && !showPreviousPage(tab)) showPage(tabKeys, false);
  pageControl->setTabVisible(tab, false);
  // A view setting saved meanwhile took the tab in as shown.
  if (tabVisibilityFlag(tab, -1) == 1) saveTabVisibility();
}

// A switch by the user makes the tab his own choice, so it leaves the list of tabs shown for a
// while first. Without save the new state is not stored in the user's settings.
void toggleTabVisibility(int32_t tab, bool save) {
  if (!pageControl) return;
  forgetTabShownForAWhile(tab);
  if (pageControl->isTabVisible(tab)) {
    if (pageControl->activeTab() == tab) showPreviousPage(tab);
    pageControl->setTabVisible(tab, false);
  } else {
    showPage(tab, true);
  }
  if (save) {
    pump();
    saveTabVisibility();
  }
}

// One piece for each record class with a setting, closed by a tab: natural sorting on and mode 2
// for class 4 gives "4=12". Classes with both values 0 are left out. Both values take one
// character, so they must stay between 0 and 9.
std::string buildViewSortText() {
  std::string text;
  for (int32_t c = 0; c < 256; ++c) {
    const int32_t flag = naturalSortFlags[size_t(c)], mode = sortModes[size_t(c)];
    if (flag == 0 && mode == 0) continue;
    text += std::to_string(c) + "=" + char('0' + flag) + char('0' + mode) + '\t';
  }
  return text;
}

// Without a user (the login before the first user exists) the settings
// record holds the view settings, where the login reads them back.
void saveSortSettings() {
  if (DB) DB->setIniValueLocked(currentUserId, "ViewSort", buildViewSortText());
}

// ---- record lists ---------------------------------------------------------------------------------

std::string searchWordOf(const std::string &text) {
  // Gives the text before its last blank: "Main door 12" becomes "Main door". A tab met on the way
  // back discards the blank found behind it, so with "Main door", a tab and "Room 5" the result is
  // "Main". Without a blank there is no word. The length test also keeps size() - 1 from wrapping
  // round on an empty text.
  if (text.size() < 2) return std::string();
  size_t blank = std::string::npos;
  bool tabPassed = false;
  for (size_t i = text.size() - 1; i >= 1; --i) {
    if (text[i] == '\t') {
      blank = std::string::npos;
      tabPassed = true;
    } else if (text[i] == ' ') {
      if (blank == std::string::npos) blank = i;
      if (tabPassed) break;
    }
  }
  return blank == std::string::npos ? std::string() : trimStr(text.substr(0, blank));
}

void TKeyedRows::reserve(size_t count) {
  rows_.reserve(count);
  entries_.reserve(count);
}

// The key is lowered in the caller's own string, not in a copy. buildRecordNameList() uses that
// for the parent key, while sortByText() passes a copy to keep the shown text as it is.
void TKeyedRows::add(std::string &key, std::string text, int64_t id, bool checked) {
  lowerSortKey(key);
  // The key's first 16 bytes, big-endian in two numbers, sit in the row for
  // the sort; only keys equal that far are compared further, on the rest
  // kept in one buffer. Keys hold no zero byte, so a short key padded with
  // zeros still sorts first.
  unsigned char head[16] = {};
  std::memcpy(head, key.data(), std::min<size_t>(key.size(), 16));
  TRow row{0, 0, 0, 0, uint32_t(entries_.size())};
  // Each number takes eight bytes, the first byte highest, so comparing numbers orders like
  // comparing bytes. The key "ab" gives 0x6162000000000000 in high and 0 in low.
  for (int b = 0; b < 8; ++b) {
    row.high = row.high << 8 | head[b];
    row.low = row.low << 8 | head[b + 8];
  }
  // A key of 20 bytes puts its last four into tails_. Shorter keys keep begin and end at 0, an
  // empty tail that sorts ahead of longer keys with the same start.
  if (key.size() > 16) {
    row.tailBegin = uint32_t(tails_.size());
    tails_.append(key, 16, std::string::npos);
    row.tailEnd = uint32_t(tails_.size());
  }
  rows_.push_back(row);
  entries_.push_back(TListEntry{std::move(text), id, checked});
}

// Sorts the small rows and only then moves the entries, once each. Afterwards the object is empty,
// so it can be filled again.
TListEntries TKeyedRows::take() {
  const std::string_view tails(tails_);
  const bool latestFirst = latestFirst_;
  std::sort(rows_.begin(), rows_.end(), [tails, latestFirst](const TRow &a, const TRow &b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.tailEnd != a.tailBegin || b.tailEnd != b.tailBegin) {
      const int c = tails.substr(a.tailBegin, a.tailEnd - a.tailBegin)
                        .compare(tails.substr(b.tailBegin, b.tailEnd - b.tailBegin));
      if (c != 0) return c < 0;
    }
    // The entry number decides between equal keys. That makes the order complete, so std::sort,
    // which is not stable, still gives a fixed result: entries 3 and 7 with one key stay 3, 7, or
    // become 7, 3 with latestFirst.
    return latestFirst ? a.entry > b.entry : a.entry < b.entry;
  });
  // Each place takes the entry its row names, moved along the cycles of the
  // order in place: no second list of entries.
  constexpr uint32_t moved = UINT32_MAX;
  for (size_t start = 0; start < rows_.size(); ++start) {
    if (rows_[start].entry == moved) continue;
    // The first entry of a cycle is held aside so that its place can be overwritten. With rows
    // naming entries 2, 0, 1, place 0 takes entry 2, place 2 takes entry 1, and place 1 gets the
    // held entry 0. An entry already in its place is a cycle of one and simply goes back.
    TListEntry held = std::move(entries_[start]);
    size_t place = start;
    for (;;) {
      const size_t from = rows_[place].entry;
      rows_[place].entry = moved;
      if (from == start) {
        entries_[place] = std::move(held);
        break;
      }
      entries_[place] = std::move(entries_[from]);
      place = from;
    }
  }
  TListEntries out;
  out.swap(entries_);
  rows_.clear();
  tails_.clear();
  return out;
}

namespace {

// The search words of a fill, counted in a hash table (a word is the same
// word in any letter case, the first spelling kept) and handed to the word
// list at the end: the words seen at least twice, sorted as the list sorts,
// the show-all text first.
class TWordCounter {
 public:
  explicit TWordCounter(TStringList *words) : words_(words) {}
  void add(const std::string &text) {
    if (!words_) return;
    std::string word = searchWordOf(text);
    if (word.empty()) return;
    // The number kept counts repeats, not finds: the first find stores 0 and a word met three
    // times ends at 2. That is why finish() keeps the words with more than 0.
    auto [it, added] = index_.try_emplace(lowerStr(word), seen_.size());
    if (added) seen_.emplace_back(std::move(word), 0);
    else ++seen_[it->second].second;
  }
  void finish() {
    if (!words_) return;
    words_->Clear();
    // Sorting is switched off so that the show-all text stays at the top; the words are put in
    // order here with the list's own comparison instead.
    words_->setSorted(false);
    std::vector<const std::pair<std::string, int64_t> *> kept;
    for (const auto &entry : seen_)
      if (entry.second > 0) kept.push_back(&entry);
    std::stable_sort(kept.begin(), kept.end(), [this](const auto *a, const auto *b) {
      return words_->CompareStrings(a->first, b->first) < 0;
    });
    words_->AddObject(showAllText, idObject(0));
    for (const auto *entry : kept) words_->AddObject(entry->first, idObject(entry->second));
  }

 private:
  TStringList *words_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::pair<std::string, int64_t>> seen_;
};

// Marks on ids: a byte per id up to the largest id of a list (ids are dense:
// a list of 150,000 records then costs one block, not a hash node per id),
// a hash set for ids beyond.
class TIdMarks {
 public:
  // One byte more than the largest id, since the id itself is the index: 150,000 needs 150,001
  // bytes. Negative ids and those past the block go to the hash set, so a wrong or very small
  // largest costs speed but no mark.
  explicit TIdMarks(int64_t largest) : bytes_(size_t(std::clamp<int64_t>(largest + 1, 0, kDenseLimit)), 0) {}
  bool has(int64_t id) const { return dense(id) ? bytes_[size_t(id)] != 0 : rest_.count(id) != 0; }
  void mark(int64_t id) {
    if (dense(id)) bytes_[size_t(id)] = 1;
    else rest_.insert(id);
  }

 private:
  // Caps the block at 16,777,216 bytes, so that one stray huge id cannot ask for a huge amount of
  // memory.
  static constexpr int64_t kDenseLimit = int64_t(1) << 24;
  bool dense(int64_t id) const { return id >= 0 && size_t(id) < bytes_.size(); }
  std::vector<uint8_t> bytes_;
  std::unordered_set<int64_t> rest_;
};

// The text before the first tab.
std::string firstColumn(const std::string &text) { return text.substr(0, text.find('\t')); }

// The record's class as the store's index knows it (0: the sort-key routine
// asks the store).
uint8_t indexedClass(int64_t id) {
  return id > 0 ? DB->classOfId(id) : 0;
}

}  // namespace

// An empty result means that nothing is searched for. The show-all text chosen in the combo is
// treated the same way, whatever its letter case.
std::string effectiveSearchText(const std::string &comboText) {
  const std::string search = trimStr(comboText);
  return upperStr(search) == showAllTextUpper ? std::string() : search;
}

// Each record passes the filters for keysystem, restrictions and search before it gets a sort key;
// the sorting comes at the end. Null means that there was nothing to work on or that the fill was
// cancelled, and must not be taken for an empty list. With words given, it also receives the
// frequent search words, except after a cancel.
std::unique_ptr<TListEntries> buildRecordNameList(uint8_t recordClass, const TItemList *ids,
                                                  const std::string &search, bool onlyActive, bool noTabSplit,
                                                  uint32_t displayFlags, int64_t keysystemFilter,
                                                  const int32_t *cancelCounter, TStringList *words) {
  (void)displayFlags;
  if (!ids || !DB) return nullptr;
  // The value at the start is what counts. Any change made by a handler while messages are
  // processed tells this fill to give up.
  const int32_t startCounter = cancelCounter ? *cancelCounter : 0;
  selectSortKeyRoutine(recordClass);
  const TSortKeyRoutine sortKey = sortKeyRoutine ? sortKeyRoutine : defaultSortKey;
  TSearchLikeGoogle matcher;
  const std::string expression = effectiveSearchText(search);
  matcher.setExpression(expression);
  // The restriction by keysystem matters only while all systems are shown. With one system chosen,
  // that choice alone decides here; the restriction by building applies in both cases.
  const bool keysystemRestricted = keysystemFilter == kAllEntry && userAuth && userAuth->restrictedKeysystems &&
                                   userAuth->restrictedKeysystems->count() > 0;
  const bool buildingRestricted =
      userAuth && userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0;
  // Ids from sharedItemList are spared both restrictions below. The hash set replaces a search
  // through the list for each record.
  std::unordered_set<int64_t> savedSinceLogin;
  if (sharedItemList) savedSinceLogin.insert(sharedItemList->begin(), sharedItemList->end());
  TWordCounter wordCounter(words);

  TKeyedRows rows;
  rows.reserve(size_t(ids->count()));
  int64_t largest = 0;
  for (int64_t id : *ids) largest = std::max(largest, id);
  TIdMarks listed(largest);  // ids already in the result
  std::string text, key, parentText, parentKey;
  int32_t index = 0;
  for (int64_t id : *ids) {
    // Messages are handled at every 64th record, often enough for a cancel to get through without
    // slowing the fill much. During a data-folder lock pump() does nothing, so no cancel arrives
    // this way.
    if (cancelCounter && index++ % 64 == 0) {
      pump();
      if (*cancelCounter != startCounter) return nullptr;
    }
    DB->getCachedDescription(text, id, onlyActive);
    // An empty description drops the record when only active ones are wanted. Otherwise it gets a
    // substitute text, so that it still has a row to click on.
    if (text.empty()) {
      if (onlyActive) continue;
      text = "unknown";
    }
    if (keysystemFilter != kAllEntry) {
      // Records of class 3 are asked whether they use the chosen system; the other classes must
      // carry exactly that code themselves.
      const bool passes = recordClass == 3 ? itemUsesKeysystem(id, keysystemFilter)
                                           : DB->getKeysystemCode(id) == keysystemFilter;
      if (!passes) continue;
    }
    if ((keysystemRestricted || buildingRestricted) && !savedSinceLogin.count(id)) {
      if (keysystemRestricted && userAuth->restrictedKeysystems->indexOf(keysystemOfItem(id)) >= 0) continue;
      if (buildingRestricted && !itemInBuildingFilter(id)) continue;
    }
    // Counted before the search is applied, so the combo goes on offering the other words while a
    // search narrows the list.
    wordCounter.add(text);
    if (!expression.empty() && !matcher.matches(noTabSplit ? text : firstColumn(text))) continue;
    // An id can already be marked because a record listed earlier named it as its parent. With
    // links of kind 11 it gets no second row.
    if (listed.has(id) && DB->hasLinks(id, 11)) continue;
    uint8_t itemClass = indexedClass(id);
    int64_t parentId = 0;
    parentText.clear();
    sortKey(key, id, itemClass, text, true, parentId, parentText, parentKey);
    // The parent gets its row even if it would not pass the search itself, so that an indented
    // record never stands without the one it belongs to.
    if (parentId != 0 && !listed.has(parentId)) {
      rows.add(parentKey, parentText, parentId);  // the key lowered: the copy's key starts with it
      listed.mark(parentId);
    }
    if (parentId != 0) {
      // With the parent's key in front, the record sorts directly behind its parent: parent key
      // "a12" and own key "b3" give "a12b3".
      key.insert(0, parentKey);
      text.insert(0, " » ");
    }
    // The text is moved out here; the next round fills it anew before reading it.
    rows.add(key, std::move(text), id);
    listed.mark(id);
  }
  wordCounter.finish();
  return std::make_unique<TListEntries>(rows.take());
}

// Ticked records come in even when they are no longer active or belong to another keysystem, so an
// existing link does not vanish from view. The search and the building filter still apply to them.
// Unticked records must be active and pass all filters. A building filter of 0, like a keysystem
// filter of 0 or less, means no filter.
TListEntries buildLinkCheckList(uint8_t recordClass, const TItemList *ticked, const std::string &search,
                                bool withUnchecked, int64_t leaveOut, int64_t keysystemFilter,
                                int64_t buildingFilter, TStringList *words) {
  TListEntries none;
  if (!DB) return none;
  selectSortKeyRoutine(recordClass);
  const TSortKeyRoutine sortKey = sortKeyRoutine ? sortKeyRoutine : defaultSortKey;
  TSearchLikeGoogle matcher;
  const std::string expression = effectiveSearchText(search);
  matcher.setExpression(upperStr(expression));
  std::unordered_set<int64_t> tick;
  if (ticked) tick.insert(ticked->begin(), ticked->end());
  TItemList all;
  DB->getIdsOfClass(recordClass, &all);
  TWordCounter wordCounter(words);

  TKeyedRows rows;
  std::string text, key, parentText, parentKey;
  auto add = [&](int64_t id, bool checked) {
    uint8_t itemClass = indexedClass(id);
    int64_t parentId = 0;
    sortKey(key, id, itemClass, text, false, parentId, parentText, parentKey);
    rows.add(key, text, id, checked);
  };
  auto inBuilding = [&](int64_t id) { return buildingFilter == 0 || buildingOfItem(id) == buildingFilter; };
  // The two passes do not put the ticked records on top, because the rows are sorted by key at the
  // end. They only bring a ticked one ahead of an unticked one with the same key.
  for (int64_t id : all) {
    if (!tick.count(id) || !inBuilding(id)) continue;
    DB->getDisplayText(text, id);
    if (!expression.empty() && !matcher.matches(text)) continue;
    add(id, true);
  }
  for (int64_t id : all) {
    if (id == leaveOut || tick.count(id)) continue;
    if (keysystemFilter > 0 && DB->getKeysystemCode(id) != keysystemFilter) continue;
    if (!inBuilding(id)) continue;
    DB->getCachedDescription(text, id, true);
    if (text.empty()) continue;
    wordCounter.add(text);
    // Tested after the word has been counted: a list showing only the ticked records still offers
    // the search words of the others.
    if (!withUnchecked || (!expression.empty() && !matcher.matches(text))) continue;
    add(id, false);
  }
  wordCounter.finish();
  return rows.take();
}

// Changes only the ids that have an entry. A linked record that a search or filter keeps out of
// the list stays in ids, so saving a narrowed list does not drop links the user could not see.
void syncItemListFromEntries(const TListEntries &entries, TItemList *ids) {
  if (!ids) return;
  for (const TListEntry &entry : entries) {
    if (entry.id == 0) continue;
    const bool present = ids->indexOf(entry.id) >= 0;
    if (entry.checked && !present) ids->add(entry.id);
    if (!entry.checked && present) ids->remove(entry.id);
  }
}

// The group is the text before the first tab. "A" followed by a tab counts as the same group
// whatever comes behind it, and texts without a tab all belong to one nameless group.
bool startsNewGroup(const std::string &text, const std::string &nextText) {
  const size_t a = text.find('\t'), b = nextText.find('\t');
  const std::string first = a == std::string::npos ? std::string() : text.substr(0, a);
  const std::string next = b == std::string::npos ? std::string() : nextText.substr(0, b);
  return first != next;
}

// Gaps make sense only where the sorting keeps the groups together, which here means mode 2 for
// classes 4 and 6.
bool listShowsGroupGaps(uint8_t recordClass) {
  return (recordClass == 4 || recordClass == 6) && sortModes[recordClass] == 2;
}

void fillSearchComboWords(TChoiceBox *combo, const TStringList &words, const std::string &searchText) {
  if (!combo) return;
  // The position is read before the items are replaced. Only a selection behind the first entry is
  // looked for again, and by its text, because its place may have moved.
  const int32_t selected = combo->itemIndex();
  TListEntries entries;
  entries.reserve(size_t(words.Count()));
  for (int32_t i = 0; i < words.Count(); ++i) entries.push_back(TListEntry{words.Strings(i), 0, false});
  combo->setItems(entries);
  if (selected > 0)
    for (int32_t i = 0; i < combo->count(); ++i)
      if (combo->itemText(i) == searchText) {
        combo->setItemIndex(i);
        break;
      }
}

// Comparing first leaves the combo alone when nothing is new, so a user working in it is not
// disturbed.
void replaceComboWordsIfChanged(TChoiceBox *combo, const TStringList &words) {
  if (!combo) return;
  bool same = combo->count() == words.Count();
  for (int32_t i = 0; same && i < words.Count(); ++i) same = combo->itemText(i) == words.Strings(i);
  if (same) return;
  const bool wasEnabled = combo->isEnabled();
  // The combo is disabled during the exchange and enabled again only if it was so before.
  if (wasEnabled) combo->setEnabled(false);
  // Read before the items change. If the new words do not contain it, no entry is selected here.
  const std::string typed = combo->text();
  TListEntries entries;
  for (int32_t i = 0; i < words.Count(); ++i) entries.push_back(TListEntry{words.Strings(i), 0, false});
  combo->setItems(entries);
  for (int32_t i = 0; i < combo->count(); ++i)
    if (combo->itemText(i) == typed) {
      combo->setItemIndex(i);
      break;
    }
  if (wasEnabled) combo->setEnabled(true);
}

// ---- combo boxes ----------------------------------------------------------------------------------

int64_t keysystemOfItem(int64_t id) { return keysystemCodeOfItem(id); }

namespace {

// The object slot of each string is read as an id, so this fits only lists filled that way, as
// with idObject().
TListEntries entriesOf(const TStrings &strings) {
  TListEntries out;
  out.reserve(size_t(strings.Count()));
  for (int32_t i = 0; i < strings.Count(); ++i) out.push_back(TListEntry{strings.Strings(i), objectId(strings.Objects(i))});
  return out;
}

// Sorted by text without regard to letter case; entries of equal text keep
// their order (stable) or come latest first (as inserted into a sorted list).
void sortByText(TListEntries &entries, bool latestFirst) {
  TKeyedRows rows(latestFirst);
  rows.reserve(entries.size());
  std::string key;
  for (TListEntry &entry : entries) {
    // The copy is needed because add() lowers the key in place; the entry's own text must keep its
    // capital letters.
    key = entry.text;
    rows.add(key, std::move(entry.text), entry.id, entry.checked);
  }
  entries = rows.take();
}

// The pointer to a method lets one loop serve several pages and both kinds of keysystem combo.
// Pages not created yet are passed over.
void fillPageCombo(TPage *page, TChoiceBox *(TPage::*which)(), const TListEntries &list) {
  if (page) fillComboKeepSelection((page->*which)(), list);
}

int32_t indexOfId(const TChoiceBox *combo, int64_t id) {
  for (int32_t i = 0; i < combo->count(); ++i)
    if (combo->itemId(i) == id) return i;
  return -1;
}

// Selects the entry holding the combo's typed text, else entry 0.
void selectTypedOrFirst(TChoiceBox *combo, const std::string &typed) {
  if (combo->count() == 0) return;
  int32_t index = 0;
  if (!typed.empty())
    for (int32_t i = 0; i < combo->count(); ++i)
      if (combo->itemText(i) == typed) {
        index = i;
        break;
      }
  combo->setItemIndex(index);
}

// The typed text is read before the items are replaced and looked up afterwards. If the value no
// longer exists, the first entry is taken, which is the "all" text where one was given.
void fillValueCombo(TChoiceBox *combo, void (*lister)(TStringList *), const std::string &allText) {
  if (!combo) return;
  const std::string typed = combo->text();
  TStringList values;
  values.setSorted(true);
  lister(&values);
  TListEntries entries;
  if (!allText.empty()) entries.push_back(TListEntry{allText, 0});
  TListEntries found = entriesOf(values);
  entries.insert(entries.end(), found.begin(), found.end());
  combo->setItems(entries);
  selectTypedOrFirst(combo, typed);
}

}  // namespace

// Builds one list and reshapes it step by step for the different combos, so the order of the steps
// matters. Buildings and doors get "-", an entry for the own system and the named systems. Keys,
// cylinders and groups get the named systems merged with those of the buildings. The filters
// finally get two special entries on top.
void refillKeysystemCombos() {
  TStringList named;
  addKeysystemTableNames(&named, true);
  named.Sort();
  TListEntries list = entriesOf(named);
  list.insert(list.begin(), TListEntry{"-", 0});

  list.insert(list.begin() + 1, TListEntry{own(2), kBuildingOwnSystem});
  fillPageCombo(FrameBuildings2, &TPage::keysystemCombo, list);
  // The same id under another wording: what a building calls its own system is, seen from a door,
  // the one at the building.
  list[1] = TListEntry{own(3), kBuildingOwnSystem};
  fillPageCombo(FrameDoors2, &TPage::keysystemCombo, list);
  // Takes off "-" and the own-system entry, leaving only the named systems for the merged list.
  list.erase(list.begin(), list.begin() + 2);

  TStringList buildings;
  addBuildingKeysystems(&buildings, true);
  TListEntries global = entriesOf(buildings);
  global.insert(global.end(), list.begin(), list.end());
  // Of two systems with the same text, the named one was added later and so comes ahead of the
  // building's.
  sortByText(global, true);
  global.insert(global.begin(), TListEntry{"-", 0});
  // The cache is filled at this point, before the list is turned into the filter form below. Its
  // readers expect "-" in front and no entry for all.
  if (!keysystemList) keysystemList = std::make_unique<TListEntries>();
  *keysystemList = global;
  for (TPage *page : std::initializer_list<TPage *>{FrameKeys, FrameCyls, FrameGroups})
    fillPageCombo(page, &TPage::keysystemCombo, global);

  // In a filter, id 0 is a choice of its own and not the lack of one. "All" therefore needs the
  // separate entry with kAllEntry in front.
  global[0] = TListEntry{language(185), 0};
  global.insert(global.begin(), TListEntry{language(186), kAllEntry});
  for (TPage *page : std::initializer_list<TPage *>{FrameKeys, FrameCyls, FrameDoors2, FrameGroups, FrameCabinet})
    fillPageCombo(page, &TPage::keysystemFilterCombo, global);
}

// Built on the first request. The reference points into the cache, whose content changes with each
// refill, so copy what has to last longer.
const TListEntries &globalKeysystemList() {
  if (!keysystemList) refillKeysystemCombos();
  return *keysystemList;
}

void fillKeysystemComboForImport(TChoiceBox *combo, bool keepAll) {
  if (!combo) return;
  TListEntries copy = globalKeysystemList();
  // Without keepAll the "-" goes, so that a real keysystem must be chosen. It stays if it is the
  // only entry, because the combo should not end up empty.
  if (!keepAll && copy.size() > 1) copy.erase(copy.begin());
  if (copy.empty()) copy.push_back(TListEntry{"-", 0});
  fillComboKeepSelection(combo, copy);
  if (combo->itemIndex() < 0) combo->setItemIndex(0);
}

int64_t findKeysystemByName(const std::string &name) {
  const std::string wanted = upperStr(trimStr(name));
  const TListEntries &list = globalKeysystemList();
  // Starts behind the "-", which is no keysystem. Letter case and outer blanks do not matter, and
  // 0 means not found.
  for (size_t i = 1; i < list.size(); ++i)
    if (upperStr(list[i].text) == wanted) return list[i].id;
  return 0;
}

TListEntries makeBuildingList(bool withAll, bool onlyPermitted) {
  TListEntries list;
  if (DB) {
    TItemList ids;
    DB->getActiveIdsOfClass(2, &ids);
    // Holds the buildings the user may not see, not the permitted ones, so a hit leaves the
    // building out.
    const TItemList *hidden = userAuth ? userAuth->restrictedBuildings.get() : nullptr;
    std::string text;
    for (int64_t id : ids) {
      if (onlyPermitted && hidden && hidden->indexOf(id) >= 0) continue;
      DB->getDisplayText(text, id);
      list.push_back(TListEntry{text, id});
    }
  }
  sortByText(list, false);
  if (withAll) list.insert(list.begin(), TListEntry{core(71), 0});
  return list;
}

void refillBuildingFilterCombos() {
  TListEntries list = makeBuildingList(true, true);
  if (FrameKeys) fillComboKeepObject(FrameKeys->buildingFilterCombo(), list);
  if (FrameCyls) fillComboKeepObject(FrameCyls->buildingFilterCombo(), list);
  // Doors and persons get a second special entry behind the first. Inserting at place 1 is sound
  // only because withAll has put an entry at place 0.
  list.insert(list.begin() + 1, TListEntry{core(72), kAllEntry});
  if (FrameDoors2) fillComboKeepObject(FrameDoors2->buildingFilterCombo(), list);
  if (FramePersons) fillComboKeepObject(FramePersons->buildingFilterCombo(), list);
}

// Keeps the choice by id, as positions shift when the list changes. An empty list leaves the combo
// untouched, unlike fillComboKeepObject(), which then clears it.
void fillComboKeepSelection(TChoiceBox *combo, const TListEntries &list) {
  if (!combo || list.empty()) return;
  // A combo without a selection starts on "all" if the new list offers that in front. Passing
  // kBuildingOwnSystem as the substitute makes getComboSelectedId() return 1001 unchanged, so that
  // this entry can be found again.
  const int64_t keep = combo->itemIndex() < 0 && list.front().id == kAllEntry
                           ? kAllEntry
                           : getComboSelectedId(combo, kBuildingOwnSystem);
  combo->setItems(list);
  const int32_t index = indexOfId(combo, keep);
  combo->setItemIndex(index >= 0 ? index : 0);
}

void fillComboKeepObject(TChoiceBox *combo, const TListEntries &list) {
  if (!combo) return;
  const int32_t selected = combo->itemIndex();
  const int64_t keep = selected >= 0 ? combo->itemId(selected) : 0;
  combo->setItems(TListEntries());
  if (list.empty()) return;
  combo->setItems(list);
  const int32_t index = indexOfId(combo, keep);
  combo->setItemIndex(index >= 0 ? index : 0);
}

void fillComboWithRecords(TChoiceBox *combo, const TItemList *ids, bool withDash, bool withShowAll,
                          int64_t selectId) {
  if (!combo) return;
  TListEntries list;
  if (DB && ids) {
    std::string text;
    for (int64_t id : *ids) {
      // An inactive record is kept if it is the one to select. Otherwise an editor would lose the
      // stored value merely by filling its combo.
      if (!DB->isActive(id) && id != selectId) continue;
      DB->getDisplayText(text, id);
      list.push_back(TListEntry{text, id});
    }
  }
  sortByText(list, true);
  // Special entries go in after the sorting so that they stay on top. With both wanted, "-" stands
  // before the show-all text because it is inserted last.
  if (withShowAll) list.insert(list.begin(), TListEntry{showAllText, kAllEntry});
  if (withDash) list.insert(list.begin(), TListEntry{"-", 0});
  combo->setItems(list);
  selectComboItemById(combo, selectId);
}

void fillComboWithClass(TChoiceBox *combo, uint8_t recordClass, int64_t selectId) {
  TItemList ids;
  if (DB) DB->getIdsOfClass(recordClass, &ids);
  fillComboWithRecords(combo, &ids, true, false, selectId);
}

void fillBuildingComboByKeysystem(TChoiceBox *combo, int64_t selectId, int64_t keysystemCode) {
  TItemList ids, kept;
  if (DB) DB->getIdsOfClass(2, &ids);
  for (int64_t id : ids) {
    if (keysystemCode != 0) {
      int64_t code = DB->getKeysystemCode(id);
      // A building with its own system carries the common code 1001. For the comparison it becomes
      // the building's individual code, 1058 for id 57. A caller asking for 1001 itself gets the
      // buildings with an own system unchanged.
      if (code == kBuildingOwnSystem && keysystemCode != kBuildingOwnSystem) code = id + kBuildingOwnSystem;
      if (code != keysystemCode) continue;
    }
    kept.add(id);
  }
  fillComboWithRecords(combo, &kept, true, false, selectId);
}

// A combo with entries always ends with one selected. Id 0 and ids that are not found lead to the
// first entry, apart from the codes handled below.
void selectComboItemById(TChoiceBox *combo, int64_t id) {
  if (!combo || combo->count() == 0) return;
  if (id == 0) {
    combo->setItemIndex(0);
    return;
  }
  const int32_t index = indexOfId(combo, id);
  if (index > 0) {
    combo->setItemIndex(index);
    return;
  }
  // An individual own-system code such as 1058 has no entry of its own in a combo that knows only
  // the common one. It falls back to entry 1001 where that exists.
  if (id >= kBuildingOwnSystem) {
    const int32_t own1001 = indexOfId(combo, kBuildingOwnSystem);
    combo->setItemIndex(own1001 >= 0 ? own1001 : 0);
    return;
  }
  combo->setItemIndex(0);
}

// The caller says what 1001 is to become, for example the individual code of one building. Without
// a selection the answer is "all" if the combo begins with that entry, so an untouched filter lets
// everything through.
int64_t getComboSelectedId(const TChoiceBox *combo, int64_t valueFor1001) {
  if (!combo) return 0;
  const int32_t index = combo->itemIndex();
  if (index >= 0) {
    const int64_t id = combo->itemId(index);
    return id == kBuildingOwnSystem ? valueFor1001 : id;
  }
  return combo->count() > 0 && combo->itemId(0) == kAllEntry ? kAllEntry : 0;
}

void fillAreaCombo(TChoiceBox *combo) { fillValueCombo(combo, listKeyAreas, std::string()); }

void fillDepartmentCombo(TChoiceBox *combo, bool withAll) {
  fillValueCombo(combo, listPersonDepartments, withAll ? core(144) : std::string());
}

void fillCompanyCombo(TChoiceBox *combo, bool withAll) {
  fillValueCombo(combo, listPersonCompanies, withAll ? language(267) : std::string());
}

void fillExternFilterCombo(TChoiceBox *combo, bool withAll) {
  if (!combo) return;
  const int32_t selected = combo->itemIndex();
  TListEntries list;
  if (withAll) list.push_back(TListEntry{language(268), 0});
  list.push_back(TListEntry{language(269), 1});
  list.push_back(TListEntry{language(270), 2});
  combo->setItems(list);
  // Kept by position, since the entries are fixed. The ids are the same with and without the first
  // entry while the positions differ by one, so read the choice by id.
  combo->setItemIndex(selected >= 0 && selected < combo->count() ? selected : 0);
}

// Set from outside to supply the templates; while it is null the template combos stay empty.
TPrintTemplateLister printTemplateLister = nullptr;

void fillPrintTemplateCombo(TChoiceBox *combo, int32_t datasetKind, int32_t handoverKind, int64_t id) {
  if (!combo) return;
  const int32_t selected = combo->itemIndex();
  // An id handed in goes before the user's earlier choice, which is used only when the id is 0.
  const int64_t keep = id != 0 ? id : (selected >= 0 ? combo->itemId(selected) : 0);
  TListEntries list;
  if (printTemplateLister) printTemplateLister(datasetKind, handoverKind, list);
  combo->setItems(list);
  const int32_t index = indexOfId(combo, keep);
  if (combo->count() > 0) combo->setItemIndex(index >= 0 ? index : 0);
}

// A class without a name gets no entry, and false tells the caller that the list is unchanged.
bool addClassEntry(uint8_t recordClass, TListEntries &list) {
  const std::string name = className(recordClass, true).text;
  if (name.empty()) return false;
  list.push_back(TListEntry{name, recordClass});
  return true;
}

// ---- services for files, links, exports and other processes ----------------------------------------

namespace {

// The system folder replaces the program folder when it is set. Callers append "System/" directly,
// so both settings must end with a slash.
std::string programFolder() {
  const TPgmSet &set = getPgmSet();
  return set.systemFolder.empty() ? set.programFolder : set.systemFolder;
}

std::string lowerAscii(std::string text) {
  lowerStrInPlace(text);
  return text;
}

// Shows a "Bitte warten" panel on a window for the life of the object.
class TWaitOn {
 public:
  explicit TWaitOn(TWindowHandle window) : window_(window) {
    if (window_) shellWindow().beginWaitOn(window_, core(45));
    // Lets the window paint the panel before the long work starts.
    pump();
  }
  ~TWaitOn() {
    if (window_) shellWindow().endWaitOn(window_);
  }
  // A copy would end the wait a second time when it is destroyed.
  TWaitOn(const TWaitOn &) = delete;
  TWaitOn &operator=(const TWaitOn &) = delete;

 private:
  TWindowHandle window_;
};

// Copies one file; the target is created new, never through a link.
bool copyOneFile(const std::string &source, const std::string &target) {
  TFsError err;
  const int in = fsOpen(source, O_RDONLY, 0, &err);
  if (in < 0) return false;
  const int out = fsCreateExclusive(target, 0600, &err);
  if (out < 0) {
    fsClose(in, source, nullptr);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  while (ok) {
    const int64_t n = fsReadAll(in, buffer, sizeof buffer, source, &err);
    if (n < 0) ok = false;
    else if (n == 0) break;
    else ok = fsWriteAll(out, buffer, size_t(n), target, &err);
    // A block shorter than the buffer is the last one: 150,000 bytes are read as 65,536, 65,536
    // and 18,928. A file of exactly 65,536 bytes takes a second read, which returns 0.
    if (n < int64_t(sizeof buffer)) break;
  }
  ok = ok && fsFsync(out, target, &err);
  // The close stands before ok in the expression, so that it also runs after an earlier failure;
  // its own failure still spoils the result.
  ok = fsClose(out, target, &err) && ok;
  fsClose(in, source, nullptr);
  // A partial copy is removed, so a file left in the target folder is a complete one.
  if (!ok) fsRemove(target, nullptr);
  return ok;
}

std::string baseNameOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Without mustExist the first path is returned unchecked, as for a file still to be written. With
// it, the ini folder is the second place looked at, and an empty result means found in neither.
std::string getSystemFilePath(const std::string &name, bool mustExist, bool tryIniFolder) {
  std::string path = programFolder() + "System/" + name;
  if (!mustExist || fileExistsW(path)) return path;
  std::string iniFolder;
  if (tryIniFolder) getIniFolder(iniFolder);
  if (iniFolder.empty()) return std::string();
  path = iniFolder + "System/" + name;
  return fileExistsW(path) ? path : std::string();
}

std::string getHelpFolder() {
  // Languages other than German use the English help.
  const char *folder = getCurrentLanguage() == lngGerman ? "de" : "en";
  return programFolder() + "System/Languages/" + folder + "/Help/";
}

std::string getHelpFilePath(const std::string &page, bool mustExist) {
  if (page.empty()) return std::string();
  const std::string path = getHelpFolder() + page;
  return mustExist && !fileExistsW(path) ? std::string() : path;
}

void showTransferHelpPage(const std::string &page) {
  if (page.empty() || !FrameTransfer || !FrameTransfer->hasHelpBrowser()) return;
  // Remembered even when the file is missing, so that refreshTransferHelpPage() can still show the
  // page once a language offers it.
  transferHelpPage = page;
  const std::string path = getHelpFilePath("transfer/" + page, true);
  if (!path.empty()) FrameTransfer->showHelpFile(path);
}

void refreshTransferHelpPage() {
  if (transferHelpPage.empty() || !FrameTransfer || !FrameTransfer->hasHelpBrowser()) return;
  // The path contains the language folder, so it differs after a change of language and the page
  // is loaded anew. An unchanged path leaves the browser where the reader has scrolled to.
  if (FrameTransfer->helpFileShown() != getHelpFilePath("transfer/" + transferHelpPage, false))
    showTransferHelpPage(transferHelpPage);
}

bool isAllowedLink(const std::string &url) {
  const std::string lower = lowerAscii(trimStr(url));
  for (unsigned char c : lower)
    if (c < 32 || c == 127) return false;
  for (const char *scheme : {"http://", "https://", "mailto:"})
    if (lower.rfind(scheme, 0) == 0 && lower.size() > std::string(scheme).size()) return true;
  return false;
}

// The refused address is shown in the message instead of being opened. The test ignores outer
// blanks, so they are also cut off before opening.
void UnitVT100Win::openUrl(const std::string &url) {
  if (!isAllowedLink(url)) {
    showBox(TMsgKind::Information, own(15) + "\r\r" + url);
    return;
  }
  shellWindow().openDocument(trimStr(url));
}

void openWebLink(const std::string &url) {
  if (webLinksEnabled) UnitVT100Win::openUrl(url);
  else showBox(TMsgKind::Information, own(7) + "\r\r" + url);
}

std::string defaultExportFileName() {
  // A date format with "/" would make the date a folder path.
  std::string date = formatPackedDate(getTodayPacked());
  std::replace(date.begin(), date.end(), '/', '-');
  return translateText("Tabelle", lngGerman).text + " " + date + ".xlsx";
}

namespace {

template <class Grid, class Writer>
void exportToFile(const Grid *grid, int32_t firstCol, int32_t firstRow, TWindowHandle waitWindow, Writer write) {
  // A user without the right to export gets no dialog and no message; neither does a call without
  // a table or a login.
  if (!grid || !userAuth || userAuth->isForbidden(rightPrintAndExport)) return;
  const std::string file = shellWindow().chooseExportFile(defaultExportFileName());
  if (file.empty()) return;
  bool written;
  {
    // Lives only in this inner block, so the panel is gone before the folder or the error message
    // appears.
    TWaitOn wait(waitWindow);
    written = write(grid, firstCol, firstRow, file, sfByExtension);
  }
  if (written) shellWindow().showFileInExplorer(file);
  else showBox(TMsgKind::Error, core(74));
}

}  // namespace

void exportTableToFile(const TTable *table, int32_t firstCol, int32_t firstRow, TWindowHandle waitWindow) {
  exportToFile(table, firstCol, firstRow, waitWindow, exportTableToSpreadsheet);
}

// A label and its masks, parted by a bar. With anyDataName the masks are "Data*.qda;Data*.qdaX",
// otherwise only the plain name is offered.
std::string databaseFileFilter(bool anyDataName) {
  const std::string mask = anyDataName ? "Data*" : "Data";
  return core(103) + "|" + mask + ".qda;" + mask + ".qdaX";
}

std::string selectDatabaseFile(bool anyDataName) {
  return shellWindow().chooseOpenFile(own(13), databaseFileFilter(anyDataName), DB ? DB->fileName : std::string());
}

std::string otherDatabaseProgram() {
  // The starter program is preferred if it exists and may be executed. Otherwise the program
  // starts itself again.
  const std::string loader = getPgmSet().programFolder + "vaultra-start";
  if (::access(loader.c_str(), X_OK) == 0) return loader;
  return getPgmSet().programFile.empty() ? getOwnExecutablePath() : getPgmSet().programFile;
}

std::vector<std::string> otherDatabaseArguments(const std::string &folder) {
  // The wait switch is the one waitBySwitch() reads at the start: the new process pauses for two
  // seconds, which gives this one time to end. The folder is passed in full, whatever was stored
  // as the setting.
  return {"wait:2", "multistart", "DataPath=" + folder};
}

// Stores the folder for later starts, starts the program with it and then ends this process. On
// false this process goes on running, although the stored setting may already name the new folder.
bool startOtherDatabaseProcess(const std::string &folder) {
  const std::string program = getPgmSet().programFolder;
  std::string stored = folder;
  // A folder below the program folder is stored without that part: with the program in
  // "/opt/app/", "/opt/app/Data2/" becomes "Data2/". Letter case is ignored in the comparison.
  if (!program.empty() && folder.size() >= program.size() &&
      lowerStr(folder.substr(0, program.size())) == lowerStr(program))
    stored = folder.substr(program.size());
  // A failure here is only reported, because the start below passes the folder as an argument and
  // does not depend on the setting.
  if (!storeSetting(skProgram, "DataPath", stored))
    showBox(TMsgKind::Information, language(114) + "\r" + language(115) + "\r" + language(116));
  const std::string exe = otherDatabaseProgram();
  pump();
  // A start that failed must not end this process: the user would be left
  // with no program at all.
  if (!runProgram(exe, otherDatabaseArguments(folder), swShow, false)) {
    showBox(TMsgKind::Error, own(16) + "\r" + exe);
    return false;
  }
  pump();
  shellWindow().terminateApplication();
  return true;
}

void waitBySwitch() {
  std::string value;
  if (getPgmParams().findParam("wait", value) == 0) return;
  const int64_t seconds = numberOr0(trimStr(value));
  if (seconds <= 0) return;
  // Quarter seconds, at most ten seconds in all: "2" gives 8 steps and "60" gives 40. The short
  // steps keep messages flowing and let a closing application stop the wait early.
  const int64_t steps = std::min<int64_t>(seconds, 10) * 4;
  for (int64_t i = 0; i < steps && !applicationTerminating; ++i) {
    pauseMs(250);
    pump();
  }
}

std::string makePictureFileFilter(const std::string &extraMasks, const std::string &extraFilters) {
  // The two extra texts are appended as they are, so they must bring their own separators: a
  // semicolon before each mask and a bar before each filter.
  return core(95) + "|*.jp*;*.bmp;*.gif;*.png;*.tif*" + extraMasks +
         "|JPEG|*.jp*|BMP|*.bmp|GIF|*.gif|PNG|*.png|TIFF|*.tif*" + extraFilters;
}

std::string locateHandoverDocument(const std::string &name, const std::string &date1, const std::string &date2,
                                   bool showWait, bool reportMissing) {
  if (name.empty()) return std::string();
  if (showWait) showPleaseWait();
  std::string path;
  // Of each date only the first four characters are used for the search.
  findDocumentFile(path, name, leftStr(date1, 4), leftStr(date2, 4), reportMissing);
  if (showWait) hideMainWaitPanel();
  return path;
}

std::string findReceiptFileOfEntry(const TOwnerInfo *entry, bool showWait, bool reportMissing) {
  // An entry with neither a document number nor a PDF guid can have no receipt, so the wait panel
  // is not even shown.
  if (!entry || (entry->documentNumber.empty() && entry->pdfGuid.empty())) return std::string();
  if (showWait) showPleaseWait();
  std::string path;
  findHoldingReceiptFile(path, entry->pdfGuid, entry->pdfDate, entry->documentNumber, entry->date, reportMissing);
  if (showWait) hideMainWaitPanel();
  return path;
}

// True says that a file was found and passed on for opening; whether a viewer really appeared is
// not part of the answer.
bool openReceiptOfEntry(const TOwnerInfo *entry, bool reportMissing) {
  const std::string path = findReceiptFileOfEntry(entry, true, reportMissing);
  if (path.empty()) return false;
  shellWindow().openDocument(path);
  return true;
}

std::string safeFolderName(const std::string &name) {
  std::string out;
  replaceInvalidFileNameChars(out, name, U'_', 120);
  size_t start = 0;
  while (start < out.size() && (out[start] == '.' || out[start] == ' ')) ++start;
  out.erase(0, start);
  return out;
}

std::string collectPersonDocuments(int64_t personId) {
  if (personId == 0 || !DB) return std::string();
  showPleaseWait();
  TStringList files;
  collectPersonPdfFiles(personId, &files);
  std::string result, message;
  TMsgKind kind = TMsgKind::Error;
  if (files.Count() == 0) {
    kind = TMsgKind::Information;
    message = language(97);
  } else {
    std::string person;
    DB->getDisplayText(person, personId);
    const std::string folder =
        newInstanceTempSubfolder(safeFolderName(translateText("Documents", lngEnglish).text + " " + person));
    if (folder.empty()) {
      message = language(285);
    } else {
      std::vector<std::string> names;
      for (int32_t i = 0; i < files.Count(); ++i) names.push_back(files.Strings(i));
      const int32_t failed = copyFilesToFolder(names, folder);
      if (failed > 0) message = getPhraseRecByID1(284, std::to_string(failed)).text;
      // Some files are better than none: with 2 of 5 failed the folder is returned and the message
      // names the 2. Only when all have failed does the result stay empty.
      if (failed < files.Count()) result = folder;
    }
  }
  // The panel goes before the message, since the pages stay disabled as long as it is shown.
  hideMainWaitPanel();
  if (!message.empty()) showBox(kind, message);
  return result;
}

// Returns the number of failures and goes on after each one. Two files with the same name from
// different folders count as one copy and one failure, because a target is only ever created new.
int32_t copyFilesToFolder(const std::vector<std::string> &files, const std::string &folder) {
  int32_t failed = 0;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const std::string &file : files) {
    pump();
    const std::string name = baseNameOf(file);
    if (base.empty() || name.empty() || name == "." || name == ".." || !copyOneFile(file, base + name)) ++failed;
  }
  return failed;
}

// Reads the user and secures its identifier under the lock, gives the lock back, and only then
// visits the other databases one after another. A database that fails is listed in the final
// message and does not stop the others.
void copyUserToTenantDatabases(int64_t userId) {
  if (!DB || !userAuth || userAuth->isForbidden(rightManageUsers)) return;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return;
  }
  DB->reloadDB();
  if (!DB->lockRecordForEdit(userId, true, token, false)) {
    DB->unlockDatabaseFile(token);
    return;
  }
  const uint8_t recordClass = DB->getRecordClass(userId);
  std::string guid;
  // The identifier is what the record is known by in the other databases, so it must exist and be
  // saved before the first copy is made.
  DB->ensureGUID(guid, userId, std::string());
  TQStringList fields;
  DB->copyFieldsTo(userId, &fields);
  // A new identifier that did not reach the file (the store told why) may
  // never be kept: copies made under it would stand beside those of the
  // next try. The record stays locked until a later save writes it.
  const bool saved = saveAndUnlockOnceSaved(*DB, userId);
  // Released before the other databases are opened, so other users do not wait for the whole
  // round. The pump() in the loop also works only without the lock.
  DB->unlockDatabaseFile(token);
  if (!saved) return;
  if (guid.empty()) {
    showBox(TMsgKind::Error, own(12));
    return;
  }

  showPleaseWait();
  int32_t copied = 0;
  std::string failedTitles;
  // Entry 0 is left out, and the database now open is skipped below.
  for (size_t i = 1; i < tenants.size(); ++i) {
    TMandantInfoRec &tenant = tenants[i];
    if (&tenant == currentTenant) continue;
    pump();
    std::string folder, name;
    getMandantDataPath(folder, &tenant);
    getMandantDataFileName(name, tenant.name);
    // Only an existing database takes the copy: opening a missing one would
    // make a new, empty database in the tenant's folder.
    bool done = false;
    if (!folder.empty() && (fileExistsW(folder + name + ".qda") || fileExistsW(folder + name + ".qdaX"))) {
      TMiniDB store;
      if (store.openDatabase(folder, name, kApplicationName) && store.saveState == 0)
        done = store.importRecordByGUID(recordClass, guid, &fields) != 0;
      // Closed in every case, also when opening it has failed or its state did not allow the
      // import.
      store.closeDatabase();
    }
    if (done) ++copied;
    else failedTitles += "\r" + (tenant.title.empty() ? tenant.name : tenant.title);
  }
  hideMainWaitPanel();
  std::string text = getVT100WinPhraseArg(10, std::to_string(copied));
  if (!failedTitles.empty()) text += "\r\r" + own(11) + failedTitles;
  showBox(TMsgKind::Information, text);
}

// The whole change runs under one data-folder lock, on freshly loaded records. Names must match
// exactly, letter case included, and only active persons are changed. True means that the run was
// completed, even if no person had the old name.
bool renameDepartmentInAllPersons(const std::string &oldName, const std::string &newName) {
  if (!DB || !userAuth || userAuth->isForbidden(rightChangePersons)) return false;
  if (warnIfInputActive()) return false;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  if (!noForeignRecordLock(*DB, token)) return false;
  DB->reloadDB();
  TItemList persons;
  DB->getActiveIdsOfClass(5, &persons);
  // Holds back the saving while the loop runs, so that many changed persons cost one write. It
  // must be switched on again before the function is left.
  DB->autoSave = false;
  std::string department;
  for (int64_t id : persons) {
    DB->getValue(department, id, "Abt");
    if (department != oldName) continue;
    DB->setValue(id, "Abt", newName);
    // Lists read the cached description, which would otherwise still be the one made before the
    // change.
    DB->refreshCachedDescription(id);
  }
  DB->autoSave = true;
  DB->flushCacheAndSaveDB();
  keepRecordsLockedUntilSaved(*DB);
  DB->unlockDatabaseFile(token);
  return true;
}

// ---- window title, wait panels, holder terms and button layout -------------------------------------

std::string buildMainCaption(const std::string &extra) {
  std::string more = extra;
  // A text from the caller takes precedence over the moment of the time travel. That moment is
  // kept in UTC and shown in local time.
  if (timeTravelActive && timeTravelMoment != 0 && more.empty()) {
    const TDateTime local = utcToLocalDateTime(timeTravelMoment);
    int hour = 0, minute = 0, second = 0, msec = 0;
    decodeTime(local, hour, minute, second, msec);
    more = core(108) + " " + formatPackedDate(dateTimeToPacked(local)) + " " + twoDigits(hour) + ":" +
           twoDigits(minute);
  }
  std::string caption = own(8);
  if (!more.empty()) caption += "  -  " + more;
  std::string name;
  currentUserDisplayName(name);
  if (!name.empty()) caption += "  -  " + name;
  return caption;
}

void setApplicationTitle(const std::string &extra) {
  std::string more = extra;
  if (timeTravelActive && more.empty()) more = core(107);
  std::string title = kProductName;
  if (!more.empty()) title += "  -  " + more;
  shellWindow().setApplicationTitle(title);
}

// Disables the pages before messages are handled, so that a click waiting in the queue cannot
// reach them during the work. Calls are not counted: one hideMainWaitPanel() ends the panel
// however often it was shown, so an inner helper that hides it also ends the wait of its caller.
void showMainWaitPanel(const std::string &text) {
  if (pageControl) pageControl->setEnabled(false);
  shellWindow().showMainWaitPanel(text);
  mainWaitShown = true;
  pump();
}

void showPleaseWait() { showMainWaitPanel(core(45)); }
void showPrintingWait() { showMainWaitPanel(core(7)); }
void showExportingWait() { showMainWaitPanel(core(154)); }
void showPrintOrExportWait(bool exporting) { exporting ? showExportingWait() : showPrintingWait(); }

void hideMainWaitPanel() {
  if (mainWaitShown) shellWindow().hideMainWaitPanel();
  mainWaitShown = false;
  // Enabled even if no panel was up, so the pages cannot stay locked.
  if (pageControl) pageControl->setEnabled(true);
}

bool mainWaitPanelShown() { return mainWaitShown; }

// An empty argument leaves that term as it is, so a call with two empty texts just applies the
// present ones again. The terms are set before the pages are told, because applyHolderTerms() gets
// no arguments.
void setHolderTerms(const std::string &persons, const std::string &department) {
  if (!persons.empty()) {
    personsTermSetting = persons;
    personsTerm = translateText(persons, lngGerman);
  }
  if (!department.empty()) {
    departmentTermSetting = department;
    departmentTerm = translateText(department, lngGerman);
  }
  if (!personsTerm.text.empty()) ownerTypeTexts[owAPerson] = personsTerm.text;
  if (pageControl && !personsTerm.text.empty()) pageControl->setTabCaption(tabPersons, personsTerm.text);
  if (FrameHistory) FrameHistory->applyHolderTerms();
  if (FramePersons) FramePersons->applyHolderTerms();
}

// The largest width that is not an outlier, so that one very long caption does not widen all
// buttons. For 60, 62, 64, 66, 70, 200 the quartiles are 62 and 70, the limit is 70 + 1.5 * 8 =
// 82, and the answer is 70. With two widths the larger always lies within the limit.
int32_t robustMaxWidth(const std::vector<int32_t> &widths) {
  if (widths.empty()) return 0;
  if (widths.size() == 1) return widths.front();
  std::vector<int32_t> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size(), h = n / 2;
  double q1, q3;
  if (h % 2 == 0) {
    q1 = (sorted[h / 2 - 1] + sorted[h / 2]) / 2.0;
    q3 = (sorted[h / 2 + h - 1] + sorted[h / 2 + h]) / 2.0;
  } else {
    q1 = sorted[h / 2];
    q3 = sorted[h / 2 + h];
  }
  const double fence = std::nearbyint(q3 + 1.5 * (q3 - q1));  // halves to even
  int32_t best = -1;
  for (int32_t width : sorted)
    if (width <= fence) best = width;
  return best >= 0 ? best : sorted.back();
}

// Buttons get a common width, and only captions wider than that get more. With the captions 60,
// 62, 64, 66, 70, 200, a spacing of 10 and a minimum of 50, five buttons become 80 wide and the
// last 210, starting at 400. Hidden buttons take no room and keep their old values.
void layoutButtonSlots(std::vector<TButtonSlot> &buttons, int32_t spacing, int32_t minimumWidth) {
  std::vector<int32_t> widths;
  for (const TButtonSlot &slot : buttons)
    if (slot.visible) widths.push_back(slot.captionWidth);
  if (widths.empty()) return;
  const int32_t common = std::max(robustMaxWidth(widths), minimumWidth);
  int32_t left = 0;
  for (TButtonSlot &slot : buttons) {
    if (!slot.visible) continue;
    slot.width = (slot.captionWidth < common ? common : slot.captionWidth) + spacing;
    slot.left = left;
    left += slot.width;
  }
}

// Concerns save state 5 alone and returns whether the information was shown, so a caller can use
// it as a test as well.
bool showDemoDatabaseInfo() {
  if (!databaseLoaded() || DB->saveState != 5) return false;
  std::string text;
  DB->getStateErrorText(text);
  shellWindow().showInfoInWindowFrame(text);
  return true;
}

void checkOldInstallationVersion() {
  std::string version;
  if (regReadValue(false, "Ver", version) == 0) return;
  // Only the first four characters are compared, as text, so a version beginning with "2021" does
  // not count as old. The flag is only set here and never cleared.
  if (version.substr(0, 4) < "2021") oldInstallationFound = true;
}

// Appears at most once per run, and only with a normal, writable database. A start with the
// "autoImport" switch shows nothing and leaves the hint open.
void showOneTimeHandoverHint() {
  if (!oldInstallationFound || handoverHintShown || !databaseLoaded() || DB->saveState != 0) return;
  if (sandboxActive || timeTravelActive) return;
  std::string value;
  if (getPgmParams().findParam("autoImport", value) != 0) return;
  // Set before the message appears, so that a second call made while the box is open does not show
  // it again.
  handoverHintShown = true;
  uiHooks().showMessage(TMsgKind::Warning, "", language(117));
}

// ---- unit start and end -----------------------------------------------------------------------------

void startUpUnitVT100Win() {
  // Sets the values fresh so that a second start in the same process does not inherit the tabs,
  // counts and lists of the first. The phrase table and the installed window are left as they are.
  minStockWarning = false;
  webLinksEnabled = false;
  oldInstallationFound = false;
  handoverHintShown = false;
  viewTabText.clear();
  mainWaitShown = false;
  lastRefreshCount = 0;
  transferHelpPage.clear();
  keysystemList.reset();
}

void finishUnitVT100Win() {
  // Must run while the installed window still exists, because hiding the panel calls into it.
  if (mainWaitShown) hideMainWaitPanel();
  keysystemList.reset();
}
