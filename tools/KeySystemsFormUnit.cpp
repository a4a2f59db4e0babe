#include "tools/KeySystemsFormUnit.h"

#include <map>
#include <set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"

namespace {

std::string german(const char *text) { return translateText(text, lngGerman).text; }

void show(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

// The codes 1 to 500 that an active record names in "ks" exactly as the
// decimal number (one pass over the records instead of one per code).
std::set<int32_t> codesInUse() {
  std::set<int32_t> used;
  if (!DB) return used;
  TItemList ids;
  DB->getAllIds(&ids, true);
  std::string value;
  for (int64_t id : ids) {
    DB->getValue(value, id, "ks");
    if (value.empty() || value.size() > 3 || value[0] == '0') continue;
    int32_t code = 0;
    bool digits = true;
    for (char c : value) {
      if (c < '0' || c > '9') digits = false;
      code = code * 10 + (c - '0');
    }
    if (digits && code >= 1 && code <= kKeysystemNameSlots) used.insert(code);
  }
  return used;
}

}  // namespace

bool keySystemsMayOpen() {
  handoverShell().reloadDBAndRefreshIfChanged();
  if (userAuth && userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->count() > 0) {
    show(TMsgKind::Error, german("Sie haben keine Berechtigung für diese Funktion."));
    return false;
  }
  if (userAuth) userAuth->isForbidden(rightChangeBuildings);
  return true;
}

void loadKeysystemNameFields(TKeysystemNameFields &fields) {
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) fields[size_t(code)] = keysystemNames[size_t(code)];
}

bool collectKeysystemNames(TKeysystemNameFields &fields) {
  const std::set<int32_t> used = codesInUse();
  std::vector<std::string> names(kKeysystemNameSlots + 1);
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) {
    std::string name = trimStr(fields[size_t(code)]);
    // A code in use keeps its name (one that never had a name has none to keep).
    if (name.empty() && used.count(code) && !keysystemNames[size_t(code)].empty()) {
      name = keysystemNames[size_t(code)];
      fields[size_t(code)] = name;
      std::string text = german("Schließanlage %1 wird noch verwendet#13#und muss einen Namen behalten.");
      replaceAllText(text, "#13#", "\r");
      replaceAllText(text, "%1", name);
      show(TMsgKind::Information, text);
    }
    names[size_t(code)] = name;
  }
  // The first name in list order that a later one repeats (letter case
  // ignored), with the first name that repeats it: "A", "B", "b", "a" name
  // codes 1 and 4, not 2 and 3 where the first repeat happens to be seen.
  std::map<std::string, int32_t> firstCode;
  int32_t first = 0, repeat = 0;
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) {
    if (names[size_t(code)].empty()) continue;
    auto [it, fresh] = firstCode.emplace(upperStr(names[size_t(code)]), code);
    if (!fresh && (first == 0 || it->second < first)) {
      first = it->second;
      repeat = code;
    }
  }
  if (first != 0) {
    show(TMsgKind::Warning, german("Ein Name wird doppelt verwendet. Bitte ändern.") + "\r" + names[size_t(repeat)] +
                                "\r" + std::to_string(first) + " + " + std::to_string(repeat));
    return false;
  }
  for (int32_t code = 1; code <= kKeysystemNameSlots; ++code) keysystemNames[size_t(code)] = names[size_t(code)];
  return true;
}

bool saveKeysystemNameFields(TKeysystemNameFields &fields) {
  if (!userAuth || userAuth->isForbidden(rightChangeBuildings)) return false;
  uiHooks().processMessages();
  // Whether a code is in use is asked of what the other workstations saved
  // while the window was open: a code one of them has started to use since
  // must not lose its name here.
  if (DB) DB->reloadDB();
  if (!collectKeysystemNames(fields)) return false;
  if (!openDatabaseIfNeeded()) {
    show(TMsgKind::Error, german("Die Datenbank konnte nicht geöffnet oder angelegt werden."));
    loadKeysystemNames();
    loadKeysystemNameFields(fields);
    return false;
  }
  if (!saveKeysystemNames()) {
    // Memory and file must not differ: the stored names come back, the
    // person sees what is stored and can try again.
    show(TMsgKind::Error, german("Die Namen der Schließanlagen konnten nicht gespeichert werden."));
    loadKeysystemNames();
    loadKeysystemNameFields(fields);
    return false;
  }
  loadKeysystemNames();
  handoverShell().refreshAllPages(false);
  return true;
}

bool importKeysystemNameLines(const std::string &text, TKeysystemNameFields &fields) {
  if (!hasNonBlank(text)) {
    show(TMsgKind::Error, german("Die Zwischenablage enthält keinen Text"));
    return false;
  }
  bool changed = false;
  std::string rest = trimStr(text);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\r\n", start);
    if (end == std::string::npos) end = rest.size();
    const std::string line = trimStr(rest.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    bool present = false;
    for (int32_t code = 1; code <= kKeysystemNameSlots && !present; ++code) present = fields[size_t(code)] == line;
    if (present) continue;
    int32_t free = 0;
    for (int32_t code = 1; code <= kKeysystemNameSlots && free == 0; ++code)
      if (!hasNonBlank(fields[size_t(code)])) free = code;
    if (free == 0) {
      show(TMsgKind::Error, "Cannot add \"" + line + "\" (and the following)");
      return changed;
    }
    fields[size_t(free)] = line;
    changed = true;
  }
  return changed;
}
