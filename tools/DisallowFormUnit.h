#pragma once
// The view restrictions dialog without a window: which locking systems
// ("cnvks") and buildings ("cnvb") a user does not see. Two halves, each with
// the visible and the hidden items; moves, undo and save. The window is
// tools/ui/DisallowFormUnitUi (TDisallowForm).

#include <cstdint>
#include <string>

#include "shell/PageFramesUnit.h"  // TListEntries only (a header without code)

std::string disallowPhrase(int32_t number);

struct TDisallowHalf {
  TListEntries visible;
  TListEntries hidden;
};

struct TDisallowState {
  int64_t userId = 0;
  TDisallowHalf keysystems;
  TDisallowHalf buildings;
  bool changed = false;  // a move since the last load or save
  // The last save changed the logged-in user's restrictions: the pages'
  // choice lists must be refilled (the window half does it).
  bool appliedToCurrentUser = false;
};

// Both halves from the user record: the named locking systems 1 to 500 and
// the buildings sorted by name; stored ids without a record or name are
// dropped.
TDisallowState loadRestrictions(int64_t userId);
// Moves the entry at index from one list of the half to the end of the other.
bool moveRestriction(TDisallowState &state, TDisallowHalf &half, bool hide, int32_t index);
// Stores both halves ("cnvks" first) under the store's locks; for the
// logged-in user the restrictions take effect at once. False when the
// record could not be written.
bool saveRestrictions(TDisallowState &state);

using TRestrictionsDialog = void (*)(int64_t userId);
// The dialog, installed by the window half.
extern TRestrictionsDialog showRestrictionsDialog;
