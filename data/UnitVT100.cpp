/*
 * Holds the program-wide database, item lists and translated terms, and supplies the texts built
 * from them. startUpUnitVT100 creates the owned objects and finishUnitVT100 frees them; in
 * between, openDatabaseIfNeeded opens the store and then hooks up journals and key-system names.
 * Texts come from a numbered German phrase table or from German source words, and
 * updateCoreLanguageTexts copies the frequently needed ones into globals, so it has to run before
 * those are read and again after a language change. Names for record classes are looked up in the
 * database first and fall back to the translated terms.
 */
#include "data/UnitVT100.h"

#include <memory>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/AccessProtectUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Process.h"
#include "platform/Registry.h"

// Owned here: created by startUpUnitVT100, deleted and set back to null by finishUnitVT100. The
// functions below test it for null because they can be called outside that span.
TMiniDB *DB = nullptr;
TItemList *sharedItemList = nullptr;
// Freed by finishUnitVT100 but not created or reset by startUpUnitVT100, so whoever fills it hands
// over ownership and null means that no list exists.
TItemList *gMarkedBuildings = nullptr;
bool remindSwitch = false;
// Indexed directly by key-system code, which limits codes to 0 to 500. An empty entry means that
// no name is known.
std::array<std::string, 501> keysystemNames;
// Entry 0 stays empty; entries 1 to 9 take the items of phrase 46 in order, so in German entry 1
// is "ES" and entry 9 is "M".
std::array<std::string, 10> keyTypeAbbreviations;
// Entry 0 is "-" and entry 13 is kept empty. The items of phrase 47 start at entry 1, which makes
// "Verlust" entry 5 in German.
std::array<std::string, 14> transferKindNames;
// Derived from personsTermSetting or phrase 63 by updateCoreLanguageTexts and empty until then.
// Assign the setting rather than this record, since the next language update overwrites it.
TLngStrRec personsTerm;
TLngStrRec departmentTerm;
// German wording that replaces the standard term; empty selects the standard. A new value shows
// only after updateCoreLanguageTexts has run again.
std::string personsTermSetting;
std::string departmentTermSetting;
std::string showAllText = "alle anzeigen";
namespace {
// updateCoreLanguageTexts has run since start-up: codes 1 to 3 have defaults.
bool defaultKeysystemNamesOn = false;
}  // namespace
// Kept in step with showAllText by updateCoreLanguageTexts; code that changes one has to change
// the other.
std::string showAllTextUpper = "ALLE ANZEIGEN";
std::string ofText = " von ";
TPackedDate lastLoginDate = 0;
std::array<uint8_t, 256> naturalSortFlags{};
std::array<int32_t, 256> sortModes{};
TSortKeyRoutine sortKeyRoutine = nullptr;
TQStringList *keysystemFilterList = nullptr;

bool readOnlyMode = false;
bool sandboxActive = false;
bool loggedIn = false;
std::string currentUserName;
bool signaturePadEnabled = true;

namespace {

constexpr int32_t kObjectAll = 2147483647;

// The manual pages of the two languages whose manual lives elsewhere; every
// other language's address is phrase 281 of the language files.
const char *const kManualAddressDanish = "https://www.quelm.de/vaultra/manual/da/";
const char *const kManualAddressDutch = "https://www.quelm.de/vaultra/manual/nl/";

// Builds the table on the first call and returns the same one afterwards. It is held for the rest
// of the process, so callers must not delete it.
TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->setCapacity(160);
  // Each phrase carries its own number, so gaps such as 26 do no harm and the order of rows is
  // free; renumbering a row would break the calls that use its number. In phrases 46 and 47 the
  // order of the items between semicolons matters too, because the position of an item becomes its
  // array index.
  static const struct {
    int32_t number;
    const char *text;
  } kPhrases[] = {
      {0, "UnitVT100"},
      {1, "Schließanlage"},
      {2, "Name"},
      {3, "Tür"},
      {4, "Formular"},
      {5, "Türen"},
      {6, "Anzahl"},
      {7, "Ausdruck läuft ..."},
      {8, "Schlüsseltyp"},
      {9, "Bezeichnung"},
      {10, "Bemerkung"},
      {11, "Der Import wird nicht gestartet."},
      {12, "Diese Namen existieren schon:%1Trotzdem starten? (Doppelte werden übersprungen)"},
      {13, "Die Angabe \"%1\" ist kein bekanntes Gebäude."},
      {14, "Die Angabe \"%1\" ist kein bekanntes Schließsystem."},
      {15, "Import läuft - bitte warten"},
      {16, "Die Angabe \"%1\" ist keine bekannte Anlage."},
      {17, "Die Angabe \"%1\" ist kein bekannter Schlüsseltyp (ES, GS, HGS, HS, GHS)."},
      {18, "Die Angabe \"%1\" ist kein gültiger Wert für die Anzahl."},
      {19, "alle von"},
      {20, "Gebäude [Singular]"},
      {21, "Gebäude [Plural]"},
      {22, "Zylinder [Singular]"},
      {23, "Zylinder [Plural]"},
      {24, "Schlüssel [Singular]"},
      {25, "Schlüssel [Plural]"},
      {27, "Der Dateizugriff wird derzeit von einem anderen Benutzer blockiert."},
      {28, "Druck wegen Dateifehler abgebrochen."},
      {29, "Fehler beim Drucken"},
      {30, "Bitte loggen Sie sich zunächst ein"},
      {31, "Bitte einen Namen eingeben oder Abbrechen wählen"},
      {32, "Bitte beenden Sie zuerst diese Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
      {33, "Programm unvollständig - Fehler #%1 bitte beim Softwarehersteller melden!"},
      {34, "Vaultra Erinnerung"},
      {35, "Position"},
      {36, "Zyl.-Länge"},
      {37, "Bitte ändern Sie die Schließanlage oder wählen Sie ein Gebäude dazu."},
      {38, "Das zugehörige Gebäude hat eine eigene Schließanlage.#13#Soll die Eingabe dieser Schließanlage "
           "zugeordnet werden?"},
      {39, "Es wird keine Schließanlage eingestellt."},
      {40, "Es wird die Schließanlage %1 vom Gebäude übernommen."},
      {41, "Das zugehörige Gebäude hat keine eigene Schließanlage."},
      {42, "Sie haben keine Befugnis Änderungen durchzuführen."},
      {43, "Datei nicht gefunden."},
      {45, "Bitte warten"},
      {46, "ES;GS;HGS;HS;GHS;OGS;GFS;I;M"},
      {47, "Bestellung;Ausgabe;Rücknahme;Defekt;Verlust;Wiedergefunden;Nicht defekt"},
      {48, "Datum"},
      {49, "Frist"},
      {50, "verloren"},
      {51, "verloren von"},
      {52, "Sie finden die Information im PDF-Dokument auf Seite %1.#13#Die Datei wird geladen nachdem Sie Ok "
           "angeklickt haben."},
      {53, "alle Dateien"},
      {54, "Suche läuft ..."},
      {55, "Stück"},
      {56, "Anlage"},
      {58, "unbekannt"},
      {59, "Hersteller"},
      {60, "Schlüsselschrank"},
      {61, "Nr."},
      {62, "Abteilung"},
      {63, "Mitarbeiter"},
      {64, "Bitte wenden Sie sich an einen der folgenden Benutzer:"},
      {65, "Sie haben keine Berechtigung für diese Übergabe."},
      {66, "Sie haben keine Berechtigung für Ausdrucke oder Exporte."},
      {67, "https://www.quelm.de/vaultra/"},
      {68, "support@quelm.de"},
      {70, "alle anzeigen"},
      {71, "alle Gebäude"},
      {72, "ohne Gebäude-Zuordnung"},
      {73, "Schließplan"},
      {74, "Fehler beim Export"},
      {75, "Diese Funktion ist im Sandkasten-Modus nicht verfügbar."},
      {76, "Der Datensatz kann nicht gelöscht werden, solange Kopien vorhanden sind."},
      {77, "Die in dieser Datensatzkopie gespeicherte Menge konnte nicht#13#an den übergeordneten Datensatz "
           "zurücktransferiert werden."},
      {78, "Eine Kopie kann nicht unterteilt werden.#13#Bitte wählen Sie den übergeordneten Datensatz."},
      {79, "Keine gültige JPG-Datei."},
      {81, "Sandkasten"},
      {82, "Einzelschließung;Gruppenschlüssel;Hauptgruppenschlüssel;Hauptschlüssel;Generalhauptschlüssel;"
           "Obergruppenschlüssel;Gefahrenschlüssel;Mitschließung"},
      {83, "geliefert;ausgegeben;zurückgegeben;vernichtet;verloren;wiedergefunden"},
      {84, "Bitte wählen Sie einen abgeleiteten Eintrag (Tochter)."},
      {85, "Schlüsselbund"},
      {86, "Bund"},
      {87, "Raum"},
      {88, "Stockwerk"},
      {89, "laut Tabelle"},
      {90, "Bitte wählen"},
      {91, "Die Datei konnte nicht geladen werden."},
      {92, "Schlüsselübergabe"},
      {94, "Kennung"},
      {95, "Bilder"},
      {96, "Grundriss"},
      {97, "von"},
      {98, "Tabelle"},
      {99, "Haken"},
      {100, "Bitte beenden Sie zuerst die Schlüssel-Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
      {101, "Bestand"},
      {102, "Info: In dieser Liste werden %1 Einträge angezeigt"},
      {103, "Vaultra Datenbank"},
      {104, "Das Bild konnte nicht geöffnet werden."},
      {106, "Für den gewählten Zeitpunkt ist keine Rücksprunginformation vorhanden."},
      {107, "Zeitreise"},
      {108, "Zeitreise zum Datenbankstand"},
      {109, "Rückgabefrist"},
      {110, "Tabelle öffnen"},
      {111, "Der neue Bestand wird negativ (kleiner Null).#13#Trotzdem fortsetzen? (nicht empfohlen!)"},
      {113, "Der Datensatz konnte nicht dupliziert werden.#13#Eventuell sind zur Zeit verknüpfte Datensätze in "
            "Bearbeitung."},
      {114, "Anz"},
      {115, "Kenn"},
      {116, "Hauptgebäude"},
      {117, "Hauptschrank"},
      {118, "Soll das Gebäude jetzt angelegt werden?"},
      {119, "Bitte den Namen ändern!"},
      {120, "Schließung"},
      {121, "Raum-Nr."},
      {122, "Sie haben keinen Schrank ausgewählt, für den Sie eine Zugriffserlaubnis haben.#13#Deshalb dürfen Sie "
            "diesen Datensatz so nicht speichern."},
      {123, "Original-Datenbank"},
      {124, "Suchbegriff"},
      {125, "Ausdruck"},
      {126, "Alle Datensätze (%1) jetzt umbenennen?"},
      {127, "Gruppenschlüssel"},
      {128, "Gruppe"},
      {129, "Gruppen"},
      {130, "Schließgruppe"},
      {131, "Schließgruppen"},
      {132, "Person"},
      {133, "Personen"},
      {134, "Fehler beim Speichern der Datei"},
      {135, "Datei öffnen"},
      {136, "Fehler beim Speichern der Unterschrift."},
      {137, "Keine Unterschrift gefunden."},
      {138, "Der Zahlenwert muss 1 oder höher sein."},
      {139, "Anschrift"},
      {140, "Telefon"},
      {141, "Austritt"},
      {142, "E-Mail"},
      {143, "Kontrolle"},
      {144, "alle Abteilungen"},
      {145, "Sie haben keine Berechtigung für diese Funktion."},
      {146, "Soll der markierte Eintrag entfernt werden?"},
      {147, "Datensätze werden erzeugt"},
      {148, "Abbrechen"},
      {149, "Keine neue Schließanlage erzeugbar."},
      {150, "Die Zwischenablage enthält keinen Text"},
      {151, "Es konnte keine neue Datenbank angelegt werden."},
      {152, "Es ist keine Datenbank geladen."},
      {153, "Möchten Sie eine neue Quittung erzeugen?"},
      {154, "Export läuft ..."},
  };
  for (const auto &p : kPhrases) table->addPhrase(p.text, p.number);
  return table;
}

// Looks a text up by its German wording instead of a phrase number, so changing the German literal
// at a call also changes what is searched for.
TLngStrRec fromGerman(const char *german) { return translateText(german, lngGerman); }

// The ";"-separated items of a text, one per entry from first on; entries
// beyond the last item become ''.
template <size_t N>
void fillFromItems(std::array<std::string, N> &target, size_t first, const std::string &text) {
  // A working copy that loses its front item on each round. An empty text starts with no items at
  // all, so every entry from first on is cleared.
  std::string rest = text;
  bool more = !rest.empty();
  // With "a;b", first 1 and four entries, entry 1 becomes "a", entry 2 "b" and entry 3 empty,
  // while entry 0 is left alone. Items that do not fit into the array are dropped.
  for (size_t i = first; i < N; ++i) {
    if (more) {
      size_t semi = rest.find(';');
      // No semicolon left means this is the last item. Empty items count: "a;;b" gives an empty
      // middle entry, so later items keep their positions.
      if (semi == std::string::npos) {
        target[i] = rest;
        more = false;
      } else {
        target[i] = rest.substr(0, semi);
        rest.erase(0, semi + 1);
      }
    } else {
      target[i].clear();
    }
  }
}

// Builds the settings key for one name form in one language, for example class 4, "Name1" and code
// "DE" give "Class4Name1de". Reading and writing both go through here, so the lower-casing and the
// cut affect both alike.
void customClassKey(std::string &key, uint8_t recordClass, const char *which, const std::string &code) {
  key = "Class" + std::to_string(recordClass) + which + lowerStr(code);
  // The fixed part takes at most 13 characters ("Class255Name1"), which leaves at least 18 of the
  // 31 for the language code.
  if (key.size() > 31) key.resize(31);
}

}  // namespace

namespace UnitVT100 {
std::string phraseText(int32_t number) { return phrases()->getLngStr(number).text; }
// Keeps the language that belongs to the text, which phraseText drops.
TLngStrRec phraseRec(int32_t number) { return phrases()->getLngStr(number); }
// Gives the wording from the table itself rather than a translation; a number without an entry
// yields an empty string instead of a null pointer.
std::string phraseSource(int32_t number) {
  const std::string *source = phrases()->sourceText(number);
  return source ? *source : std::string();
}
// Meant for phrases with a %1 placeholder, such as phrase 13, where the argument is the unknown
// building name.
std::string phraseTextWithArg(int32_t number, const std::string &text) { return phrases()->getText1(number, text); }
}  // namespace UnitVT100

using UnitVT100::phraseRec;
using UnitVT100::phraseText;

void showFileAccessBlocked() {
  // While the application is terminating the message is suppressed, so callers cannot count on the
  // user having seen it.
  if (!applicationTerminating) uiHooks().showMessage(TMsgKind::Error, "", phraseText(27));
}

// Returns true only if the change was carried out. A refused file lock is reported to the user
// here, so callers need not show it again; the other failures, including id 0 and a missing
// database, return false silently.
bool changeRecordUnderLock(int64_t id, const std::function<void()> &change) {
  if (!DB || id == 0) return false;
  const TLockedChange result = changeRecordLocked(*DB, id, change);
  if (result == lcFileLockRefused) showFileAccessBlocked();
  return result == lcChanged;
}

// Tells whether changes are on disk or will be written by an update block that is still open. With
// an unsaved change and updateDepth 0 the answer is false, because no pending block end would save
// it; a nonzero saveState or a vanished file also rules out a deferred save.
bool changesStoredOrDeferred(const TMiniDB *store) {
  if (!store) return false;
  if (!store->modified) return true;
  return store->updateDepth > 0 && store->saveState == 0 && !store->fileVanished;
}

// ---- Life cycle ---------------------------------------------------------------------------------

void startUpUnitVT100() {
  // Stores destroyed from here on tell the data-set representatives.
  startUpDsRepresentativesUnit();
  personsTerm = TLngStrRec();
  departmentTerm = TLngStrRec();
  // Deleting before creating lets start-up run again without leaking the earlier objects; on the
  // first run the pointer is null and delete does nothing.
  delete sharedItemList;
  sharedItemList = new TItemList();
  for (std::string &name : keysystemNames) name.clear();
  defaultKeysystemNamesOn = false;
  forgetKeysystemNamesOrigin();
  naturalSortFlags.fill(0);
  sortModes.fill(0);
  // The default sort-key routine belongs to the display-text unit, which
  // installs it below, together with the store's display routines.
  sortKeyRoutine = nullptr;
  std::string value;
  // The value text is ignored; only a positive result of findParam turns the switch on.
  remindSwitch = getPgmParams().findParam("remind", value) > 0;
  delete keysystemFilterList;
  keysystemFilterList = new TQStringList();
  // The random generator of the base library seeds itself on first use.
  TPgmSet &set = getPgmSet();
  // registryKey has to be set before writeProgramRegistryValues or storeLoginDate runs, since both
  // open the key named here.
  set.productName = kProductName;
  set.versionText = kVersionText;
  set.registryKey = kRegistryKey;
  delete DB;
  DB = new TMiniDB();
  // The display and description routines of the record classes
  // (nameWithSecondName for classes 2, 4, 6 and 14; descriptions for 3, 4,
  // 5, 6 and 7) and the default sort-key routine.
  startUpDisplayTextUnit();
  initMandantUnit();
}

void finishUnitVT100() {
  // The store goes first because its destruction notifies the data-set representatives, which are
  // shut down further below.
  delete DB;
  DB = nullptr;
  // The last database's lock object is no longer anybody's default.
  setDefaultAccessProtection(nullptr);
  finishDsRepresentativesUnit();
  delete sharedItemList;
  sharedItemList = nullptr;
  delete gMarkedBuildings;
  gMarkedBuildings = nullptr;
  delete keysystemFilterList;
  keysystemFilterList = nullptr;
  personsTerm = TLngStrRec();
  departmentTerm = TLngStrRec();
}

// ---- Terms --------------------------------------------------------------------------------------

TLngStrRec termBuilding() { return getLngStrDeEn("Gebäude", "Building"); }
// German uses one word for singular and plural here, so the German text alone could not select the
// right form. Passing the English text as well separates "Building" from "Buildings".
TLngStrRec termBuildings() { return getLngStrDeEn("Gebäude", "Buildings"); }
TLngStrRec termCylinder() { return getLngStrDeEn("Zylinder", "Cylinder"); }
TLngStrRec termCylinders() { return getLngStrDeEn("Zylinder", "Cylinders"); }
TLngStrRec termLockCylinder() { return getLngStrDeEn("Schließzylinder", "Lock Cylinder"); }
TLngStrRec termLockCylinders() { return getLngStrDeEn("Schließzylinder", "Lock Cylinders"); }
TLngStrRec termDoor() { return phraseRec(3); }
TLngStrRec termDoors() { return phraseRec(5); }
TLngStrRec termGroup() { return phraseRec(128); }
TLngStrRec termGroups() { return phraseRec(129); }
TLngStrRec termKey() { return getLngStrDeEn("Schlüssel", "Key"); }
TLngStrRec termKeys() { return getLngStrDeEn("Schlüssel", "Keys"); }
TLngStrRec termCabinet() { return getLngStrDeEn("Schrank", "Cabinet"); }
TLngStrRec termCabinets() { return getLngStrDeEn("Schränke", "Cabinets"); }
TLngStrRec termKeyCabinet() { return getLngStrDeEn("Schlüsselschrank", "Key Cabinet"); }
TLngStrRec termHolder() { return getLngStrDeEn("Besitzer", "Holder"); }
// A configured or translated persons term takes precedence, but only for the plural; termHolder
// keeps its own word. The fallback applies before updateCoreLanguageTexts has filled personsTerm.
TLngStrRec termHolders() {
  if (!personsTerm.text.empty()) return personsTerm;
  return getLngStrDeEn("Besitzer", "Holders");
}
TLngStrRec termUser() { return getLngStrDeEn("Benutzer", "User"); }
TLngStrRec termUsers() { return getLngStrDeEn("Benutzer", "Users"); }
TLngStrRec termIssuedOn() { return getLngStrDeEn("Ausgabe", "Issued on"); }

std::string termLockingSystemLabel() {
  std::string text = phraseText(1);
  // The length is counted in bytes, so umlauts may count more than once. "Schließanlage" stays
  // below the limit and is kept, while a longer translation is replaced by the word for "System"
  // to keep the label short.
  if (text.size() > 17) text = fromGerman("System").text;
  return text + ":";
}

// ---- Record class names -------------------------------------------------------------------------

TLngStrRec defaultClassName(uint8_t recordClass, bool plural) {
  // Classes from 9 on have one form and ignore plural, and so does class 5, whose text is empty
  // until updateCoreLanguageTexts has run. A number without a case gets a technical name such as
  // "Class77", marked lngNone because it belongs to no language.
  switch (recordClass) {
    case 1: return plural ? termUsers() : termUser();
    case 2: return plural ? termBuildings() : termBuilding();
    case 3: return plural ? termDoors() : termDoor();
    case 4: return plural ? termKeys() : termKey();
    case 5: return personsTerm;
    case 6: return plural ? termCylinders() : termCylinder();
    case 7: return plural ? termGroups() : termGroup();
    case 8: return plural ? termCabinets() : termCabinet();
    case 9: return phraseRec(1);
    case 12: return fromGerman("Einstellungen");
    case 14: return fromGerman("Schlüsselbund");
    case 61: return fromGerman("Grundriss");
    case 62: return fromGerman("Komponente");
    case 66: return fromGerman("Einzelstück");
    case 99: return fromGerman("(gelöscht)");
    default: {
      TLngStrRec rec;
      rec.text = "Class" + std::to_string(recordClass);
      rec.language = lngNone;
      return rec;
    }
  }
}

// Returns true when at least one of the two names is stored, so a caller still has to test the
// form it needs. Both outputs are cleared first and are empty on failure.
bool getCustomClassNames(uint8_t recordClass, const std::string &languageCode, std::string &singular,
                         std::string &plural) {
  singular.clear();
  plural.clear();
  if (!DB || languageCode.empty()) return false;
  std::string key;
  customClassKey(key, recordClass, "Name1", languageCode);
  DB->getIniValue(singular, 0, key);
  customClassKey(key, recordClass, "Name2", languageCode);
  DB->getIniValue(plural, 0, key);
  return !singular.empty() || !plural.empty();
}

bool setCustomClassNames(uint8_t recordClass, const std::string &languageCode, const std::string &singular,
                         const std::string &plural) {
  if (!DB || languageCode.empty()) return false;
  int32_t token = 0;
  // A database that cannot be read now is not written over.
  if (!lockForChangeIfReadable(*DB, token, nullptr)) return false;
  std::string key;
  // The update block joins both names into one change, so that they are not saved one at a time.
  DB->beginUpdate();
  customClassKey(key, recordClass, "Name1", languageCode);
  bool ok = DB->setIniValue(0, key, singular);
  if (ok) {
    customClassKey(key, recordClass, "Name2", languageCode);
    ok = DB->setIniValue(0, key, plural);
  }
  // Must run even if setting a name failed, to balance beginUpdate, and must come before the check
  // below: while this block is open, updateDepth would make an unsaved change look deferred.
  DB->endUpdate();
  // A save that failed leaves the store modified: not reported as success.
  // Inside a caller's change block the block saves the names at its end.
  if (!changesStoredOrDeferred(DB)) ok = false;
  // The file lock is held until the save has been attempted. The early return above needs no
  // unlock, because the lock was not obtained there.
  DB->unlockDatabaseFile(token);
  return ok;
}

TLngStrRec className(uint8_t recordClass, bool plural) {
  std::string singular, pluralName;
  if (getCustomClassNames(recordClass, getCurrentLanguageCode(), singular, pluralName)) {
    // Each form falls back by itself: if only a singular is stored for the current language, the
    // plural comes from defaultClassName.
    const std::string &chosen = plural ? pluralName : singular;
    if (!chosen.empty()) {
      TLngStrRec rec;
      rec.text = chosen;
      rec.language = lngFixed;
      return rec;
    }
  }
  return defaultClassName(recordClass, plural);
}

// classBytes is a string of class numbers, not readable text: the bytes 2 and 4 add the names of
// buildings and keys, in that order. An empty firstEntry or secondEntry leaves out that row.
void fillClassChoiceList(TStrings *strings, const std::string &firstEntry, const std::string &secondEntry,
                         const std::string &classBytes, bool plural) {
  if (!strings) return;
  strings->BeginUpdate();
  strings->Clear();
  // The list's objects carry numbers, as the combo boxes read them back.
  auto number = [](int64_t n) { return reinterpret_cast<TObject *>(static_cast<intptr_t>(n)); };
  if (!firstEntry.empty()) strings->AddObject(firstEntry, number(kObjectAll));
  if (!secondEntry.empty()) strings->AddObject(secondEntry, number(0));
  for (char c : classBytes) {
    // The cast keeps bytes above 127 positive on platforms where char is signed; 200 would
    // otherwise become -56.
    auto recordClass = static_cast<uint8_t>(c);
    strings->AddObject(className(recordClass, plural).text, number(recordClass));
  }
  strings->EndUpdate();
}

// ---- Database and journal -----------------------------------------------------------------------

bool openDatabaseIfNeeded() {
  if (!DB) return false;
  if (DB->isOpen) return true;
  TPgmSet &set = getPgmSet();
  // A folder already set wins, then programDataFolder, then a newly created default. The result is
  // stored in the program settings because initJournalAfterDbOpen reads it from there.
  if (set.dataFolder.empty()) {
    set.dataFolder = programDataFolder;
    if (set.dataFolder.empty()) {
      if (!createDefaultDataFolder()) return false;
      set.dataFolder = programDataFolder;
    }
  }
  std::string baseName;
  getMandantDataFileName(baseName, currentTenant ? currentTenant->name : std::string());
  bool opened = DB->openDatabase(set.dataFolder, baseName, kApplicationName);
  if (opened) {
    // The journal set-up comes first so that the default lock already belongs to this database
    // when the later steps run.
    initJournalAfterDbOpen();
    attachTimeTravelJournalIfNeeded();
    loadSomeViewsLetters();
    loadKeysystemNames();
  }
  return opened;
}

void attachTimeTravelJournalIfNeeded() {
  // The test of timebackLog makes repeated calls harmless, as a store that already has its journal
  // is left alone.
  if (!DB || !DB->isOpen || DB->timebackLog) return;
  // A read-only run, the sandbox and the time-travel instance itself keep no
  // time-travel journal.
  if (readOnlyMode || sandboxActive || timeTravelActive) return;
  std::string folder;
  getMandantSubfolderPath(folder, currentTenant, "TimeTravel");
  if (folder.empty()) return;
  attachTimebackLog(DB, folder);
  DB->saveMonthlySnapshotIfMissing();
}

// A tenant called "Nord" gives "Log-Nord " with a closing space, while no tenant or an unnamed one
// gives plain "Log". Changing this format would make the journal use other base names.
std::string journalBaseNameForTenant() {
  if (currentTenant && !currentTenant->name.empty()) return "Log-" + currentTenant->name + " ";
  return "Log";
}

void initJournalAfterDbOpen() {
  // The action journal appends under the process's default lock: it must be
  // the lock of the database open now, not of one opened before a tenant
  // switch.
  if (DB && DB->isOpen && DB->accessProtection) setDefaultAccessProtection(DB->accessProtection);
  const std::string &folder = getPgmSet().dataFolder;
  // Without a data folder the previous journal folder and base name stay in force, although the
  // default lock has already been switched.
  if (folder.empty()) return;
  setJournalFolder(folder);
  setJournalBaseName(journalBaseNameForTenant());
}

// ---- Language, registry, manual -----------------------------------------------------------------

std::string defaultKeysystemName(int64_t code) { return phraseText(56) + std::to_string(code); }

void fillDefaultKeysystemNames() {
  if (!defaultKeysystemNamesOn) return;
  // Only empty entries are filled, so a name that is already present is kept. Codes above 3 get no
  // default here.
  for (int code = 1; code <= 3; ++code)
    if (keysystemNames[code].empty()) keysystemNames[code] = defaultKeysystemName(code);
}

void updateCoreLanguageTexts() {
  showAllText = phraseText(70);
  showAllTextUpper = upperStr(showAllText);
  ofText = " " + phraseText(97) + " ";
  // A configured term is treated as German and translated, so it too follows the current language.
  personsTerm = personsTermSetting.empty() ? phraseRec(63) : fromGerman(personsTermSetting.c_str());
  departmentTerm = departmentTermSetting.empty() ? phraseRec(62) : fromGerman(departmentTermSetting.c_str());
  transferKindNames[0] = "-";
  fillFromItems(transferKindNames, 1, phraseText(47));
  // Keeps entry 13 empty even if a translation of phrase 47 has more than twelve items.
  transferKindNames[13].clear();
  keyTypeAbbreviations[0].clear();
  fillFromItems(keyTypeAbbreviations, 1, phraseText(46));
  defaultKeysystemNamesOn = true;
  fillDefaultKeysystemNames();
  // Has to follow the filling of transferKindNames, whose entries 5 and 4 are copied here. In
  // German, positions 5 and 6 become "Verlust" and "Defekt"; positions 2 and 3 deliberately share
  // phrase 60.
  ownerTypeTexts = {phraseText(58),         phraseText(59),         phraseText(60),
                    phraseText(60),         termHolder().text,      transferKindNames[5],
                    transferKindNames[4],   phraseText(85)};
}

void writeProgramRegistryValues() {
  // Nothing is written unless the ini file lies beside the program.
  if (!iniBesideProgram()) return;
  TRegistry reg(rhCurrentUser);
  if (!reg.openKey(getPgmSet().registryKey, true)) return;
  reg.writeString("Exec", getProgramFileName());
  reg.writeString("Ver", kVersionText);
}

void storeLoginDate() {
  // Set before the registry is touched, so the date is valid for this run even if the key cannot
  // be opened.
  lastLoginDate = getTodayPacked();
  TRegistry reg(rhCurrentUser);
  if (!reg.openKey(getPgmSet().registryKey, true)) return;
  reg.writeInteger("LoginDate", lastLoginDate);
}

std::string onlineManualAddress(uint8_t language) {
  if (language == 6) return kManualAddressDanish;
  if (language == 19) return kManualAddressDutch;
  // Trimming matters to openOnlineManual, whose prefix test would reject an address with a leading
  // blank.
  return trimStr(getPhraseByID(281));
}

void openOnlineManual() {
  std::string address = onlineManualAddress(getCurrentLanguage());
  // The address comes from a language file: only a web address is opened,
  // never a local file or program.
  std::string lower = lowerStr(address);
  // rfind with position 0 tests only the start of the text. The lower-case copy serves the
  // comparison alone, and the address is opened in its original spelling since paths can be
  // case-sensitive. An empty address fails the test and nothing happens.
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return;
  openDocument(address);
}

// The texts are built in rather than looked up, so the message works without language files.
// Language 0 means the current one, and if the user's language is unknown as well, the English
// default is returned.
std::string programFilesMissingText(uint8_t language) {
  const std::string english =
      "Some program files were not found. Possibly the program was not installed correctly. Please reinstall "
      "the program.";
  if (language == 0) language = getCurrentLanguage();
  // Without a usable language file the user's environment decides.
  if (language == 0) {
    readUserLanguage();
    language = userLanguage;
  }
  // The numbers match the Windows primary language identifiers, for example 7 for German and 12
  // for French.
  switch (language) {
    case 7:
      return "Einige Programmdateien wurden nicht gefunden. Eventuell wurde das Programm nicht richtig "
             "installiert. Bitte installieren Sie das Programm erneut.";
    case 10:
      return "No se encontraron algunos archivos de programa. Tal vez el programa no se instaló correctamente. "
             "Por favor, instale el programa de nuevo.";
    case 12:
      return "Certains fichiers de programme n'ont pas été trouvés. Peut-être que le programme n'a pas été "
             "installé correctement. Veuillez réinstaller le programme.";
    case 16:
      return "Alcuni file di programma non sono stati trovati. Forse il programma non è stato installato "
             "correttamente. Si prega di installare nuovamente il programma.";
    case 22:
      return "Alguns ficheiros de programas não foram encontrados. Talvez o programa não tenha sido instalado "
             "correctamente. Por favor, instale o programa novamente.";
    case 4:
      // For Chinese and Russian the English text follows after a carriage return, so the message
      // stays understandable if the first part cannot be read.
      return "有些程序文件没有找到。也许是程序安装不正确。请重新安装程序。\r" + english;
    case 25:
      return "Некоторые программные файлы не были найдены. Возможно, программа была установлена некорректно. "
             "Пожалуйста, установите программу еще раз.\r" +
             english;
    default:
      return english;
  }
}

void showProgramFilesMissing(uint8_t language) {
  uiHooks().showMessage(TMsgKind::Error, "", programFilesMissingText(language));
}

// Does nothing with its argument; it can stand wherever a start-up callback taking a string is
// required.
void emptyStartupHook(const std::string &) {}
