/*
 * Checks what was entered for a run of demo records, starts the run and reports its result.
 * runDemoDataCreation goes through rights, database, number fields and name prefix in that order,
 * and the first failure returns -1 before the shell is disabled or the wait panel opens.
 * demoDataTotal gathers the results of the runs and decides about the notice on closing.
 */
#include "tools/DemoDataFormUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "tools/DemoDataGenerator.h"

int32_t demoDataTotal = 0;

namespace {
// A whole decimal number; 0 for anything else.
int64_t numberOr0(const std::string &text) { return wholeNumberOr(trimStr(text), 0, true); }
}  // namespace

const std::vector<TDemoClassEntry> &demoClassEntries() {
  static const std::vector<TDemoClassEntry> entries = {
      {4, "Schlüssel", "Keys"}, {6, "Schließzylinder", "Lock cylinders"}, {3, "Türen", "Doors"}, {5, "Personen", "Persons"}};
  return entries;
}

std::string demoClassCaption(const TDemoClassEntry &entry) {
  return getLngStrDeEn(entry.caption, entry.englishCaption).text;
}

int32_t demoClassIndexOf(uint8_t recordClass) {
  const auto &entries = demoClassEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].recordClass == recordClass) return int32_t(i);
  return 0;
}

bool checkDemoDataInput(TDemoDataInput &input, int32_t &count, int32_t &firstNumber) {
  const int64_t c = numberOr0(input.countText);
  if (c < 1) {
    input.countText = "1";
    return false;
  }
  // An entry of 25000 runs with 20000, and the field's text is changed to match, so the person
  // sees the number used.
  count = c > kMaxDemoRecords ? kMaxDemoRecords : int32_t(c);
  if (c > kMaxDemoRecords) input.countText = std::to_string(kMaxDemoRecords);
  const int64_t f = numberOr0(input.firstText);
  // The upper bound leaves room for a full run: the first number plus 20000 still fits an int32_t.
  if (f < 1 || f > INT32_MAX - kMaxDemoRecords) {
    input.firstText = "1";
    return false;
  }
  firstNumber = int32_t(f);
  return true;
}

int32_t runDemoDataCreation(TDemoDataInput &input, TDemoDataShell &shell) {
  // The window outlives logins: the rights are those of the user now.
  for (int32_t right : {rightChangeBuildings, rightChangePersons, rightChangeKeys, rightChangeDoors})
    if (!userAuth || userAuth->isForbidden(right)) return -1;
  if (!openDatabaseIfNeeded()) {
    shell.showCannotCreateDatabase();
    return -1;
  }
  int32_t count = 0, firstNumber = 0;
  if (!checkDemoDataInput(input, count, firstNumber)) return -1;
  std::string prefix = trimStr(input.prefix);
  if (!shell.checkNameText(prefix, translateText("Bezeichnung", lngGerman).text)) return -1;
  // The prefix was trimmed before, so "Tür" and "Tür " both lead to "Tür 1".
  if (!prefix.empty()) prefix += " ";

  shell.beginCreation();
  uiHooks().beginWait(UnitVT100::phraseText(147), true);
  uiHooks().processMessages();
  const int32_t made = createDemoRecords(firstNumber, count, input.recordClass, prefix, trimStr(input.remark),
                                         input.keysystem, input.building, input.randomLinks);
  uiHooks().endWait();
  shell.endCreation();
  // made can be below count: names already taken are passed over and the person can cancel.
  demoDataTotal += made;
  uiHooks().showMessage(TMsgKind::Information, "", getPhraseByIDInt(28, made));
  return made;
}

bool demoDataCloseNoticeDue() { return demoDataTotal > 5000; }
