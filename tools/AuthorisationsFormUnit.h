#pragma once
// The user rights dialog without a window: the twelve rights of one user as
// the dialog's choices, loaded from and built into the sealed rights text
// "rg", and the user's "saco" flag (only keys from assigned cabinets). The
// window is tools/ui/AuthorisationsFormUnitUi (TAuthorisationsForm).
//
// The rights are the right indexes of data/UserAuthUnit.h (rightChangePersons
// ... rightPrintAndExport); the dialog shows right index i in row i + 1. No
// other numbering is passed between the dialog and the rights.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "data/UserAuthUnit.h"

std::string authorisationsPhrase(int32_t number);

// The rights the dialog edits, in the dialog's order.
inline constexpr int32_t kDialogRightCount = 12;

struct TDialogRight {
  int32_t rightIndex;       // a right index of TUserAuth
  const char *group;        // "Stammdaten ändern", "Übergabe", "Sonstiges"
  const char *label;        // German label
  bool cabinetChoice;       // three choices: no, all cabinets, assigned cabinets
};
const std::array<TDialogRight, kDialogRightCount> &dialogRights();
// The dialog row of a right index (1 based), 0 for a right the dialog does
// not show.
int32_t dialogRowOfRight(int32_t rightIndex);

// Choice codes: 0 no choice, 1 "Nein", 2 "Ja" / all cabinets, 3 assigned
// cabinets only.
using TRightChoices = std::array<int32_t, kDialogRightCount>;

// The choices of a stored rights text, as the login reads it: every right
// "Ja" while no user has a rights text yet; a right not set, and every right
// of a text that does not unseal, "Nein".
TRightChoices rightChoicesOfText(const std::string &rgText, bool rightsInUse);
// The sealed rights text of the choices (the thirteenth value kept from the
// stored text).
std::string rightsTextOfChoices(const TRightChoices &choices, const std::string &storedText);
// The choice texts of a right ("Nein;Ja" or the three with cabinets).
std::vector<std::string> choiceTextsOf(int32_t row, int32_t code);

// What the dialog edits; the window half shows it.
struct TAuthorisationsState {
  int64_t userId = 0;
  std::string userName;
  TRightChoices choices{};
  bool onlyAssignedCabinets = false;
};
TAuthorisationsState loadAuthorisations(int64_t userId, const std::string &rgText);
// On OK: the new rights text, and "saco" set to "y" or removed (under the
// store's locks). False when "saco" could not be written; when a lock was
// refused (told) the rights text stays as it was.
bool applyAuthorisations(const TAuthorisationsState &state, std::string &rgText);

// The dialog, installed by the window half (none: no dialog can be shown,
// the answer is cancel). True on OK with the edited state.
using TAuthorisationsDialog = std::function<bool(TAuthorisationsState &state)>;
void setAuthorisationsDialog(TAuthorisationsDialog dialog);
// Shows the dialog for the user on the rights text; on OK the text is
// replaced and "saco" written; true for OK. False, nothing changed, when
// the locks refused the change (told).
bool editUserAuthorisations(int64_t userId, std::string &rgText);
