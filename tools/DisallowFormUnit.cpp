/*
 * Splits a user's locking systems and buildings into visible and hidden entries, lets entries move
 * between the two, and writes the hidden ids back to the user record. Loading builds the full list
 * of candidates first and then divides it by the stored ids, so both halves share one path. Moves
 * touch only the state in memory; saving writes both halves in one locked change and then
 * refreshes the running session if the user is the one logged in.
 */
#include "tools/DisallowFormUnit.h"

#include <set>

#include "base/MLStringListUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "base/BasicsUnit.h"
#include <algorithm>

TRestrictionsDialog showRestrictionsDialog = nullptr;

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("DisallowForm", 0);
    phrases->addPhrase("Restriktionen", 1);
    phrases->addPhrase("Für den Benutzer nicht sichtbar:", 2);
    phrases->addPhrase("Sperren", 3);
    phrases->addPhrase("Erlauben", 4);
    phrases->addPhrase("Übernehmen", 5);
    phrases->addPhrase("Rückgängig", 6);
    phrases->addPhrase("Fenster schließen", 7);
  }
  return *phrases;
}

// Returned as a set because split looks up every entry in it; repeated ids collapse into one.
std::set<int64_t> storedIds(int64_t userId, const char *key) {
  std::string text;
  DB->getValue(text, userId, key);
  TItemList ids;
  parseRestrictionIds(text, &ids);
  return std::set<int64_t>(ids.begin(), ids.end());
}

// Walks the full list, not the stored ids, so both parts keep its order and a stored id without an
// entry vanishes at the next save.
void split(TDisallowHalf &half, const TListEntries &all, const std::set<int64_t> &hidden) {
  half.visible.clear();
  half.hidden.clear();
  for (const TListEntry &entry : all) (hidden.count(entry.id) ? half.hidden : half.visible).push_back(entry);
}

// Ids 3 and 17 become "3;17"; an empty list gives an empty text, which is how a half with nothing
// hidden is stored.
std::string joined(const TListEntries &entries) {
  std::string out;
  for (const TListEntry &entry : entries) out += (out.empty() ? "" : ";") + std::to_string(entry.id);
  return out;
}

}  // namespace

std::string disallowPhrase(int32_t number) { return table().getLngStr(number).text; }

TDisallowState loadRestrictions(int64_t userId) {
  TDisallowState state;
  state.userId = userId;
  if (!DB) return state;
  TListEntries systems;
  for (int64_t code = 1; code <= 500; ++code)
    if (!keysystemNames[static_cast<size_t>(code)].empty())
      systems.push_back({keysystemNames[static_cast<size_t>(code)], code, false});
  split(state.keysystems, systems, storedIds(userId, "cnvks"));
  TListEntries buildings;
  TItemList ids;
  DB->getActiveIdsOfClass(2, &ids);
  for (int64_t id : ids) {
    std::string name;
    DB->getDisplayText(name, id);
    buildings.push_back({name, id, false});
  }
  // Compares upper-cased names, so case does not affect the order; buildings with equal names stay
  // in the order the database returned them.
  std::stable_sort(buildings.begin(), buildings.end(),
                   [](const TListEntry &a, const TListEntry &b) { return upperStr(a.text) < upperStr(b.text); });
  split(state.buildings, buildings, storedIds(userId, "cnvb"));
  return state;
}

// With hide true, index counts in the visible list, otherwise in the hidden one. An index out of
// range changes nothing and leaves the changed flag alone.
bool moveRestriction(TDisallowState &state, TDisallowHalf &half, bool hide, int32_t index) {
  TListEntries &from = hide ? half.visible : half.hidden;
  TListEntries &to = hide ? half.hidden : half.visible;
  if (index < 0 || index >= static_cast<int32_t>(from.size())) return false;
  to.push_back(from[static_cast<size_t>(index)]);
  from.erase(from.begin() + index);
  state.changed = true;
  return true;
}

bool saveRestrictions(TDisallowState &state) {
  const bool saved = changeRecordUnderLock(state.userId, [&] {
    DB->setValue(state.userId, "cnvks", joined(state.keysystems.hidden));
    DB->setValue(state.userId, "cnvb", joined(state.buildings.hidden));
  });
  // On failure the changed flag and the session's lists stay as they were, so the moves can be
  // saved again.
  if (!saved) return false;
  state.changed = false;
  if (state.userId == currentUserId) {
    userAuth->restrictedKeysystems->clear();
    for (const TListEntry &entry : state.keysystems.hidden) userAuth->restrictedKeysystems->add(entry.id);
    userAuth->restrictedBuildings->clear();
    for (const TListEntry &entry : state.buildings.hidden) userAuth->restrictedBuildings->add(entry.id);
    state.appliedToCurrentUser = true;
  }
  return true;
}
