/*
 * Turns a user's sealed rights text into one choice for each dialog row and back, and keeps the
 * "saco" flag of the user's record in step with it. editUserAuthorisations() loads a state, lets
 * the installed dialog edit it in place and then applies it under the store's locks. Choices are
 * ordered by dialog row but decoded values by right index, and dialogRowOfRight() translates
 * between the two. The new rights text is not stored here: it goes back to the caller through
 * rgText. A dialog must have been installed before, or editing ends as if cancelled.
 */
#include "tools/AuthorisationsFormUnit.h"

#include "base/BasicsUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

namespace {

TMLStringList *phrases = nullptr;
TAuthorisationsDialog dialog;

// Builds the phrase list at the first call and returns the same list afterwards. In phrases 1 and
// 2 the order of the parts matters: the part at position n (from 0) is the text of choice code n +
// 1.
TMLStringList &table() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("AuthorisationsForm", 0);
    phrases->addPhrase("Nein;für alle Schlüsselschränke;nur zugewiesene Schränke", 1);
    phrases->addPhrase("Nein;Ja", 2);
    phrases->addPhrase("Benutzer-Berechtigungen für %1", 3);
    phrases->addPhrase("Dem Benutzer nur Schlüssel aus zugewiesenen Schränken anzeigen", 4);
    phrases->addPhrase("Ansicht einschränken ...", 5);
    phrases->addPhrase("Stammdaten ändern", 6);
    phrases->addPhrase("Übergabe", 7);
    phrases->addPhrase("Sonstiges", 8);
  }
  return *phrases;
}

// Gives at least one part, even for an empty text, and keeps empty parts. For "Nein;Ja" the first
// ";" is at 4, so "Nein" is taken, start becomes 5 and the rest, "Ja", is the last part.
std::vector<std::string> splitSemicolons(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::string authorisationsPhrase(int32_t number) { return table().getLngStr(number).text; }

// The position in this table fixes the dialog row, and the loops that read and write rights run
// over it. A right without an entry here is neither shown nor taken from the choices.
const std::array<TDialogRight, kDialogRightCount> &dialogRights() {
  static const std::array<TDialogRight, kDialogRightCount> rights{{
      {rightChangePersons, "Stammdaten ändern", "Personen", false},
      {rightChangeKeys, "Stammdaten ändern", "Schlüssel", true},
      {rightChangeDoors, "Stammdaten ändern", "Türen", false},
      {rightChangeBuildings, "Stammdaten ändern", "Gebäude / Schließanlagen", false},
      {rightManageUsers, "Stammdaten ändern", "Benutzer + Benutzerrechte", false},
      {rightIssueKeys, "Übergabe", "Schlüssel ausgeben", true},
      {rightTakeKeysBack, "Übergabe", "Schlüssel zurücknehmen", true},
      {rightLossAndFind, "Übergabe", "Verlust / Gefunden", true},
      {rightDefectsAndOrders, "Übergabe", "Defekt / Nachlieferungen", true},
      {rightChangeSettings, "Sonstiges", "Einstellungen ändern", false},
      {rightConfigurePrints, "Sonstiges", "Ausdrucke konfigurieren", false},
      {rightPrintAndExport, "Sonstiges", "Listen drucken/exportieren", false},
  }};
  return rights;
}

// Example: rightIssueKeys is the sixth entry, so i is 5 and the row is 6. Callers that index with
// row - 1 must rule out 0 first; those in this file pass only rights taken from the table.
int32_t dialogRowOfRight(int32_t rightIndex) {
  const auto &rights = dialogRights();
  for (size_t i = 0; i < rights.size(); ++i)
    if (rights[i].rightIndex == rightIndex) return static_cast<int32_t>(i) + 1;
  return 0;
}

TRightChoices rightChoicesOfText(const std::string &rgText, bool rightsInUse) {
  TRightChoices choices{};
  if (!rightsInUse) {
    choices.fill(rightYes);
    return choices;
  }
  TUserAuthValues values{};
  // An empty text is not an error and leaves the values at zero. A text that fails to decode has
  // all values reset, so nothing half decoded gets into the choices.
  if (!rgText.empty() && !decodeUserRights(rgText, values)) values.fill(rightNotSet);
  for (const TDialogRight &right : dialogRights()) {
    const int32_t code = values[static_cast<size_t>(right.rightIndex)];
    // A right never set (or a text that does not unseal) is refused at the
    // login: the dialog says so instead of showing no choice.
    choices[static_cast<size_t>(dialogRowOfRight(right.rightIndex) - 1)] =
        code >= rightNo && code <= rightOwnCabinets ? code : rightNo;
  }
  return choices;
}

std::string rightsTextOfChoices(const TRightChoices &choices, const std::string &storedText) {
  TUserAuthValues values{};
  TUserAuthValues stored{};
  // The dialog has no row for rightOtherHandover, so its value is carried over from the stored
  // text; otherwise each OK would reset it to zero. With an empty or undecodable stored text it
  // stays zero.
  if (!storedText.empty() && decodeUserRights(storedText, stored)) values[rightOtherHandover] = stored[rightOtherHandover];
  for (const TDialogRight &right : dialogRights())
    values[static_cast<size_t>(right.rightIndex)] = choices[static_cast<size_t>(dialogRowOfRight(right.rightIndex) - 1)];
  return encodeUserRights(values);
}

std::vector<std::string> choiceTextsOf(int32_t row, int32_t code) {
  // The row is checked before it is used as an index. A stored code of rightOwnCabinets gets the
  // three texts even in a row that does not offer cabinets, so that the code has a text: row 1 has
  // two texts with code 2, but three with code 3.
  const bool three = (row >= 1 && row <= kDialogRightCount && dialogRights()[static_cast<size_t>(row - 1)].cabinetChoice) ||
                     code == rightOwnCabinets;
  return splitSemicolons(authorisationsPhrase(three ? 1 : 2));
}

TAuthorisationsState loadAuthorisations(int64_t userId, const std::string &rgText) {
  TAuthorisationsState state;
  state.userId = userId;
  // Without a database the state holds only the user id, and its choices stay at 0, "no choice".
  if (!DB) return state;
  DB->getValue(state.userName, userId, "n");
  state.choices = rightChoicesOfText(rgText, userRightsInUse(DB));
  std::string saco;
  DB->getValue(saco, userId, "saco");
  // Whatever text is stored counts as set, not just the "y" written on applying.
  state.onlyAssignedCabinets = !saco.empty();
  return state;
}

namespace {

// Writes "saco" under the store's locks, then builds the rights text. Refused,
// "saco" stayed as it was: so does the rights text, or the page would store
// the rights later while the cabinet choice made with them is lost. A change
// whose save failed waits in memory for the next save, as every other change
// does (the save told the person); the rights go with it.
TLockedChange applyUnderLocks(const TAuthorisationsState &state, std::string &rgText) {
  // Reported like a refused lock, so callers treat it as nothing changed.
  if (!DB) return lcFileLockRefused;
  const TLockedChange result = changeRecordLocked(*DB, state.userId, [&] {
    if (state.onlyAssignedCabinets)
      DB->setValue(state.userId, "saco", "y");
    else
      DB->deleteValue(state.userId, "saco");
  });
  if (result == lcFileLockRefused) showFileAccessBlocked();
  // rgText is input and output: the old text is read for the value the dialog does not show before
  // the new one replaces it.
  if (result != lcFileLockRefused && result != lcRecordLockRefused)
    rgText = rightsTextOfChoices(state.choices, rgText);
  return result;
}

}  // namespace

// Stricter than editUserAuthorisations(): a change made in memory whose save failed gives false
// here, although rgText already holds the new rights.
bool applyAuthorisations(const TAuthorisationsState &state, std::string &rgText) {
  return applyUnderLocks(state, rgText) == lcChanged;
}

void setAuthorisationsDialog(TAuthorisationsDialog installed) { dialog = std::move(installed); }

bool editUserAuthorisations(int64_t userId, std::string &rgText) {
  if (!dialog) return false;
  TAuthorisationsState state = loadAuthorisations(userId, rgText);
  if (!dialog(state)) return false;
  // A refused change was told and leaves the rights text as it was.
  const TLockedChange result = applyUnderLocks(state, rgText);
  return result != lcFileLockRefused && result != lcRecordLockRefused;
}
