/*
 * Holds the logic behind the settings pages. Loading fills the model from the database, the
 * settings stores and the program's global switches, and also decides whether the user may change
 * anything; the handlers that change a setting check that first. Some choices take effect at once
 * in their click handlers, while the locksmith database, the minimum stock warning, the start tab
 * and the password policy wait in the model until saving writes them under one database lock.
 * Loading therefore has to come before any click or save.
 */
#include "shell/SettingsUnit.h"

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/Files.h"
#include "shell/UnitVT100Win.h"


const TTemplateFamily kTemplateFamilies[7] = {
    {"TemplateBtn1", "Übersicht zu einer Person", 1, 4, 9, "ComboBox1"},
    {"TemplateBtn7", "Rückgabeübersicht", 2, 4, 8, "ComboBox2"},
    {"TemplateBtn2", "Schlüsselausgabe", 11, 4, 2, "ComboBox3"},
    {"TemplateBtn3", "Schlüsselrücknahme", 12, 4, 3, "ComboBox4"},
    {"TemplateBtn4", "Verlust", 13, 4, 5, "ComboBox5"},
    {"TemplateBtn5", "Defekt / Vernichtung", 14, 4, 4, "ComboBox6"},
    {"TemplateBtn6", "Defekt oder Verlust", 21, 6, 4, "ComboBox7"},
};

TSettingsWindows settingsWindows;

namespace {

TMLStringList *phrases = nullptr;

// Built at the first call and kept from then on. A text's position in the array is the number the
// code asks for: own(9) is "Mitarbeiter", own(16) the restart notice. Add new texts at the end,
// since one inserted earlier would shift the numbers after it.
TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->setCapacity(26);
    const char *texts[] = {
        "SettingsUnit",
        "Angaben",
        "Dateien",
        "Drucken",
        "Ein \"%1\"-Unterordner wird nicht als Datenordner akzeptiert.",
        "Nach dem Ändern des Verzeichnisses wird das Programm#13#beendet und muss von Ihnen neu gestartet werden.",
        "Die Daten-Dateien müssen zuvor von Hand umkopiert/verschoben werden.#13##13#Wollen Sie trotzdem "
        "fortfahren?",
        "Datenverzeichnis wählen",
        nullptr,
        "Mitarbeiter",
        "Mieter",
        "Kunden",
        "Personal",
        "Kennung",
        "Kunden-Nr.",
        "nie (immer Standard-Drucker);nur beim ersten Ausdruck;immer, für jeden Druck",
        "Es ist ein Neustart des Programms erforderlich, damit die Einstellungen aktiv werden.",
        "Sonstiges",
        "Firmen",
        "Bereich",
        "Datenbank prüfen",
        "Datenbank reparieren",
        "Journal neu aufbauen",
        "Alte Sicherungen löschen",
    };
    // The null entry at position 8 is skipped but still counted, which keeps 9 and the following
    // numbers in place.
    for (int32_t i = 0; i < int32_t(std::size(texts)); ++i)
      if (texts[i]) phrases->addPhrase(texts[i], i);
  }
  return *phrases;
}

std::string own(int32_t number) { return ownPhrases().getLngStr(number).text; }

bool databaseLoaded() { return DB && DB->lines && !DB->fileName.empty(); }

// Right 9, asked without a message.
bool userMayChangeSettings() { return userAuth && userAuth->values[rightChangeSettings] >= rightYes; }

}  // namespace

// An empty file name leaves only the write error's text, without a dangling line break.
void showSettingNotStored(const std::string &file) {
  uiHooks().showMessage(TMsgKind::Error, "", getResultText(rFileWriteErr) + (file.empty() ? "" : "\r" + file));
}

TLngStrRec getSettingsPhrase(int32_t number) { return ownPhrases().getLngStr(number); }
std::string getSettingsPhraseText(int32_t number) { return own(number); }

// Zero means no requirement could be read: " 8 " gives 8, while "-3", "0", "abc" and an empty
// field all give 0.
int32_t policyNumber(const std::string &text) {
  int32_t value = 0;
  return parseWholeNumber(trimStr(text), value) && value > 0 ? value : 0;
}

// Searches the whole path as plain text with case counted, so a folder "Backup2024" is refused
// with the word "Backup". "Sandbox" is looked for first and is the word reported when both occur.
bool acceptableDataFolder(const std::string &path, std::string &refusedWord) {
  refusedWord.clear();
  for (const char *word : {"Sandbox", "Backup"})
    if (path.find(word) != std::string::npos) {
      refusedWord = word;
      return false;
    }
  return true;
}

std::string autoLoginText(int64_t userId) {
  // 0xFFFFFFFF is the largest id that survives the cast to uint32_t below; 4294967296 would turn
  // into 0.
  if (!DB || userId <= 0 || userId > 0xFFFFFFFFLL) return std::string();
  std::string pw2, pw;
  DB->getValue(pw2, userId, "pw2");
  DB->getValue(pw, userId, "pw");
  if (!isCurrentPasswordHash(pw2) || pw.empty()) return std::string();
  return "autoLogin=" + std::to_string(userId) + ";" + sealText(uint32_t(userId), pw, true);
}

// The first entry of each list matters: loadSettings falls back to it when no term fits. It calls
// this only while personsTerms is empty, so later loads keep the texts made here.
void TSettingsModel::fillTermCombos() {
  personsTerms = {own(9), own(10), termHolders().text, own(11), UnitVT100::phraseText(133), own(18), own(12)};
  departmentTerms = {UnitVT100::phraseText(62), own(13), own(14), own(19)};
}

void TSettingsModel::loadSettings(bool showTemplates) {
  // Comes first so that the values read below come from the reloaded database.
  if (DB) DB->reloadDB();
  pageList = {{own(1), spGeneral}, {own(2), spFiles}, {own(17), spExtras},
              {translateText("Druckvorlagen", lngGerman).text, spTemplates}};
  if (showTemplates) page = spTemplates;
  mayChange = userMayChangeSettings();
  pageListEnabled = mayChange;

  minStoreKeys = minStockWarning;
  if (personsTerms.empty()) fillTermCombos();
  // Takes the active term when the list has it, otherwise keeps the model's earlier choice, and
  // uses the first entry only when there is none.
  auto pick = [](const std::vector<std::string> &list, const std::string &term, const std::string &current) {
    for (const std::string &entry : list)
      if (entry == term) return entry;
    return current.empty() && !list.empty() ? list.front() : current;
  };
  // The names with :: are the program's active terms, the plain ones the model's own fields.
  personsTerm = pick(personsTerms, ::personsTerm.text, personsTerm);
  departmentTerm = pick(departmentTerms, ::departmentTerm.text, departmentTerm);
  termTakeEnabled = false;

  startTabChoices.clear();
  for (uint8_t recordClass : {2, 3, 4, 5}) addClassEntry(recordClass, startTabChoices);
  startClass = getStartItemClass(DB);

  int32_t len = 0, low = 0, cap = 0, dig = 0, spc = 0;
  getPasswordPolicy(len, low, cap, dig, spc);
  pwLen = std::to_string(len);
  pwLow = std::to_string(low);
  pwCap = std::to_string(cap);
  pwDig = std::to_string(dig);
  pwSpc = std::to_string(spc);

  // The folder of the open database goes before the configured one, which may differ.
  dataDir = DB && !DB->folder.empty() ? DB->folder : getPgmSet().dataFolder;
  // A tenant with a data folder of its own fixes the folder, so it cannot be edited here.
  dataDirEditEnabled = mayChange && (!currentTenant || currentTenant->dataFolder.empty());
  docDir = documentsPathSetting.empty() ? "*DataPath*/Documents/*Year*/" : documentsPathSetting + "*Year*/";
  tempDir = getInstanceTempFolder(false);

  sigPad = signaturePadEnabled;
  // Derived from whether the locksmith database is open; saveSettings compares against the same
  // state to see a change.
  keyCut = locksmithDB != nullptr;
  webLinks = webLinksEnabled;
  randomUsername = trimStr(readSetting(skDataFolder, "AltBlocking")) == "1";
  saveWithoutBak = DB && DB->getDirectSaveMethod();
  autoLogin = loggedIn ? autoLoginText(currentUserId) : std::string();
}

// The page is taken from the entry's id, not its position. An index outside the list, such as -1,
// leaves the page as it was.
void TSettingsModel::ListBoxClick(int32_t index) {
  if (index >= 0 && index < int32_t(pageList.size())) page = int32_t(pageList[size_t(index)].id);
}

void TSettingsModel::PersonsTermTakeBtnClick() {
  if (!mayChange) return;
  // Both writes are tried before either result is checked, so one failure does not skip the other
  // and gives a single message. The German form is stored, while setHolderTerms gets the terms as
  // chosen. They apply even when storing failed.
  const bool persons = storeSetting(skDataFolder, "PersonsTerm", translateText(personsTerm, lngGerman).text);
  const bool departments = storeSetting(skDataFolder, "PersonsDeptTerm", translateText(departmentTerm, lngGerman).text);
  if (!persons || !departments) showSettingNotStored(getIniStore(true)->fileName);
  setHolderTerms(personsTerm, departmentTerm);
  termTakeEnabled = false;
}

// The switch applies to the running program at once, but it is stored only for a logged-in user.
// On is stored as an empty value and off as "0".
void TSettingsModel::SigPadCheckClick(bool checked) {
  if (!mayChange) return;
  sigPad = checked;
  signaturePadEnabled = checked;
  if (loggedIn && DB && currentUserId != 0) {
    uiHooks().processMessages();
    DB->setIniValueLocked(currentUserId, "SigPad", checked ? "" : "0");
  }
}

void TSettingsModel::WebLinksCheckClick(bool checked) {
  if (!mayChange) return;
  webLinks = checked;
  webLinksEnabled = checked;
  if (!storeSetting(skDataFolder, "WebLinks", checked ? "" : "0")) showSettingNotStored(getIniStore(true)->fileName);
}

void TSettingsModel::RandomUsernameCheckClick(bool checked) {
  if (!mayChange) return;
  randomUsername = checked;
  // Stored the other way round from "WebLinks": "1" is on and empty is off, which matches the test
  // in loadSettings. A failed write returns early, so the restart notice appears only for a stored
  // change.
  if (!storeSetting(skDataFolder, "AltBlocking", checked ? "1" : "")) {
    showSettingNotStored(getIniStore(true)->fileName);
    return;
  }
  uiHooks().showMessage(TMsgKind::Information, "", own(16));
}

void TSettingsModel::SaveWithoutBakCheckClick(bool checked) {
  if (!mayChange || !DB) return;
  saveWithoutBak = checked;
  DB->setDirectSaveMethod(checked);
}

// True only when the process for the other database was started; each refusal or cancelled choice
// gives false and leaves the current database in use.
bool TSettingsModel::DataDirEditBtnClick() {
  if (!mayChange) return false;
  if (sandboxActive) {
    uiHooks().showMessage(TMsgKind::Information, "", UnitVT100::phraseText(75));
    return false;
  }
  if (warnIfInputActive()) return false;
  const std::string file = selectDatabaseFile(false);
  // Choosing the database already open, compared without regard to case, counts as no change.
  if (file.empty() || (DB && lowerStr(file) == lowerStr(DB->fileName))) return false;
  std::string word;
  if (!acceptableDataFolder(file, word)) {
    uiHooks().showMessage(TMsgKind::Error, "", ownPhrases().getText1(4, word));
    return false;
  }
  uiHooks().processMessages();
  // The new process is given the folder with a closing slash, not the chosen file.
  return startOtherDatabaseProcess(fsFolderOf(file) + "/");
}

void TSettingsModel::DataDirOpenBtnClick() {
  if (!dataDir.empty()) shellWindow().exploreFolder(dataDir);
}

void TSettingsModel::PdfDirOpenBtnClick() {
  std::string folder;
  getYearDocumentsFolder(folder, false, true);
  if (folder.empty()) {
    // Asks again with the last argument false, only to name the folder in the message.
    std::string would;
    getYearDocumentsFolder(would, false, false);
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(169) + "\r" + would);
    return;
  }
  shellWindow().exploreFolder(folder);
}

void TSettingsModel::TempDirOpenBtnClick() {
  const std::string folder = getInstanceTempFolder(false);
  TFsStamp stamp;
  // A temporary folder that does not exist, or a path that is no folder, is passed over without a
  // message.
  if (!folder.empty() && fsGetStamp(folder, stamp, true, nullptr) && stamp.isFolder)
    shellWindow().exploreFolder(folder);
}

bool TSettingsModel::saveSettings() {
  if (!mayChange) return true;  // only the templates could be edited
  if (!databaseLoaded()) return false;
  int32_t token = 0;
  // Nothing has been changed yet when the lock is refused, so the caller can try again. Past this
  // point there must be no early return: the update would stay open and the file locked.
  if (!lockForChange(*DB, token)) return false;
  DB->beginUpdate();
  if (keyCut != (locksmithDB != nullptr)) {
    if (keyCut) {
      openLocksmithDatabase(true);
    } else {
      closeLocksmithDatabase();
      // Asked with false here, as there is only something to delete, and with true below, where a
      // value is to be written. Either way, 0 means no record and the step is skipped.
      const int64_t settings = DB->getSettingsRecordId(false);
      if (settings != 0 && DB->hasValue(settings, "LmDbUse")) DB->deleteValue(settings, "LmDbUse");
    }
  }
  // Compared with the running value, so an untouched box writes nothing and does not refresh the
  // keys frame.
  if (minStoreKeys != minStockWarning) {
    minStockWarning = minStoreKeys;
    const int64_t settings = DB->getSettingsRecordId(true);
    if (settings != 0) DB->setValue(settings, "MinStkKeys", minStoreKeys ? "1" : "");
    if (FrameKeys) FrameKeys->applyTexts();
  }
  DB->setIniValue(0, "stic", std::to_string(startClass));
  // The fields hold free text; policyNumber turns whatever is not a positive whole number into 0
  // before it reaches the policy.
  setPasswordPolicy(policyNumber(pwLen), policyNumber(pwLow), policyNumber(pwCap), policyNumber(pwDig),
                    policyNumber(pwSpc));
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
  return true;
}
