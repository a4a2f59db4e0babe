/*
 * Renames records in bulk by small string rules. The renames of a whole class hand their rule to
 * renameAll, which checks permission, asks, runs the rule on each id and counts the changes;
 * cutNamesAtWord drives its own TBulkRun over a given list and asks no question itself. A result
 * of -1 means no run took place, 0 that a run changed nothing.
 */
#include "tools/RenameFormUnit.h"

#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tools/BulkRunUnit.h"

namespace {

std::string field(int64_t id, const char *key) {
  std::string v;
  DB->getValue(v, id, key);
  return v;
}

bool confirmed(const std::string &term) {
  std::string text = UnitVT100::phraseText(126);
  const size_t at = text.find("%1");
  // Only the first %1 is filled in; a phrase without it is shown unchanged.
  if (at != std::string::npos) text.replace(at, 2, term);
  return uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrCancel}, mrCancel) == mrYes;
}

// The run of one rename: rule gives the new name ('' leaves the record).
template <class Rule>
int32_t renameAll(TBulkFunction function, uint8_t recordClass, const std::string &term, bool quiet, Rule rule) {
  TBulkRun run(function);
  // Permission is tested before the question, so a refused user is not asked, and the question
  // comes before start, so a declined rename never starts the run.
  if (!run.allowed()) return -1;
  if (!quiet && !confirmed(term)) return -1;
  if (!run.start(UnitVT100::phraseText(147), !quiet)) return -1;
  const int32_t count = run.forEach(bulkRunIds(recordClass), [&](int64_t id) -> int32_t { return rule(id) ? 1 : 0; });
  run.finish();
  if (run.cancelled()) uiHooks().showMessage(TMsgKind::Information, "", run.resultText("", count));
  return count;
}

}  // namespace

std::string personNameLastFirst(const std::string &name) {
  // A comma marks a name already turned around, so a second run leaves it alone: "Hans Peter"
  // becomes "Peter, Hans" and is then skipped.
  if (name.find(',') != std::string::npos) return std::string();
  const size_t blank = name.find(' ');
  if (blank == std::string::npos || blank == 0) return std::string();
  // Blanks only after the first name leave no last name to put first.
  const std::string rest = trimStr(name.substr(blank + 1));
  if (rest.empty()) return std::string();
  return rest + ", " + name.substr(0, blank);
}

std::string keyNameByLockNumber(const std::string &lockNumber, const std::string &oldName, int32_t style) {
  // With lock number "12" and old name "Main", style 1 gives "12 Main" and style 2 "Main 12";
  // trimming drops the joining blank when the old name is empty.
  switch (style) {
    case 1: return trimStr(lockNumber + " " + oldName);
    case 2: return trimStr(oldName + " " + lockNumber);
    default: return trimStr(lockNumber);
  }
}

std::string nameCutAtWord(const std::string &name, const std::string &word) {
  if (word.empty()) return std::string();
  const size_t at = name.find(word);
  if (at == std::string::npos) return std::string();
  // A word at the very start leaves an empty string, which the caller takes as no change, so a cut
  // never blanks a name.
  return trimStr(name.substr(0, at));
}

int32_t renamePersonsLastFirst(bool quiet) {
  return renameAll(bfRenamePersons, 5, termHolders().text, quiet, [](int64_t id) {
    const std::string name = personNameLastFirst(field(id, "n"));
    if (name.empty()) return false;
    DB->setValue(id, "n", name);
    return true;
  });
}

int32_t renameKeysByLockNumber(int32_t style, bool quiet) {
  return renameAll(bfRenameKeys, 4, termKeys().text, quiet, [style](int64_t id) {
    const std::string lockNumber = trimStr(field(id, "k603"));
    if (lockNumber.empty()) return false;
    // A key named so already is not renamed (nor counted as renamed).
    const std::string old = field(id, "n"), name = keyNameByLockNumber(lockNumber, old, style);
    if (name == old) return false;
    DB->setValue(id, "n", name);
    return true;
  });
}

int32_t renameCylindersByLockNumber(bool quiet) {
  return renameAll(bfRenameCylinders, 6, termLockCylinders().text, quiet, [](int64_t id) {
    const std::string lockNumber = trimStr(field(id, "k603"));
    if (lockNumber.empty()) return false;
    const std::string length = field(id, "len");
    const std::string name = length.empty() ? lockNumber : lockNumber + "  " + length;
    // The new name goes wholly into n, so a record with a leftover n2 still needs the change even
    // when n is already right.
    if (name == field(id, "n") && field(id, "n2").empty()) return false;
    DB->deleteValue(id, "n2");
    DB->setValue(id, "n", name);
    return true;
  });
}

int32_t cutNamesAtWord(const TItemList *records, const std::string &word, uint8_t pageClass) {
  if (word.empty() || !records || records->count() == 0) return -1;
  TBulkRun run(bfCutNames, pageClass);
  if (!run.allowed() || !run.start(UnitVT100::phraseText(147))) return -1;
  std::unordered_set<int64_t> seen;
  const std::vector<int64_t> ids(records->begin(), records->end());
  const int32_t count = run.forEach(ids, [&](int64_t id) -> int32_t {
    // A repeated id is skipped unread; it could not be cut further, as the text before the first
    // occurrence no longer holds the word.
    if (!seen.insert(id).second) return 0;
    const std::string name = nameCutAtWord(field(id, "n"), word);
    if (name.empty()) return 0;
    DB->setValue(id, "n", name);
    return 1;
  });
  run.finish();
  if (run.cancelled()) uiHooks().showMessage(TMsgKind::Information, "", run.resultText("", count));
  return count;
}
