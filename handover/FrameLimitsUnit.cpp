/*
 * Turns the chosen or typed period into a limit, collects the holdings due within it and supplies
 * the texts of a six-column list. A period from limitsPeriodOf goes into TLimitsList::fill, which
 * keeps the visible holdings sorted by deadline; entry and rowTexts then read them by index. The
 * period texts come from a phrase list built on first use.
 */
#include "handover/FrameLimitsUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("FrameLimits", 0);
    phrases->addPhrase("bis heute keine Fristüberschreitung gefunden", 1);
    phrases->addPhrase("bis in %1 Tagen keine Fristüberschreitung gefunden", 2);
    phrases->addPhrase("Rückgabefristen", 3);
    phrases->addPhrase("bis heute", 4);
    phrases->addPhrase("für die nächsten %1 Tage", 5);
    phrases->addPhrase("bis %1 keine Fristüberschreitung gefunden", 6);
  }
  return *phrases;
}

// Falls back to the ISO form while no formatPackedDate is set.
std::string localDate(TPackedDate date) {
  return formatPackedDate ? formatPackedDate(date) : packedDateToIsoStr(date);
}

}  // namespace

namespace FrameLimitsUnit {
std::string phraseText(int32_t number) { return ownPhrases().getLngStr(number).text; }
std::string phraseTextWithArg(int32_t number, const std::string &value) { return ownPhrases().getText1(number, value); }
}  // namespace FrameLimitsUnit

using FrameLimitsUnit::phraseText;
using FrameLimitsUnit::phraseTextWithArg;

// The order is tied to limitsPeriodOf, whose cases 0 to 2 stand for the first three entries; the
// fourth, index 3, only invites typing a date.
std::vector<std::string> limitsPeriodEntries() {
  return {phraseText(4), phraseTextWithArg(5, "7"), phraseTextWithArg(5, "30"),
          translateText("Datum eingeben ...", lngGerman).text};
}

// A readable date in the text sets limitDate, whatever entry is selected. Without one, a negative
// index becomes 0: empty text with index -1 gives days 0 and the text "bis heute".
TLimitsPeriod limitsPeriodOf(const std::string &comboText, int32_t selectedIndex) {
  TLimitsPeriod p;
  p.selectedIndex = selectedIndex;
  p.comboText = comboText;
  const TPackedDate typed = strToPackedDate(trimStr(comboText), true, false);
  if (typed != 0) {
    p.limitDate = typed;
    p.comboText = localDate(typed);
  } else if (selectedIndex < 0) {
    p.selectedIndex = 0;
  }
  switch (p.selectedIndex) {
    case 0: p.days = 0; p.emptyText = phraseText(1); break;
    case 1: p.days = 7; p.emptyText = phraseTextWithArg(2, "7"); break;
    case 2: p.days = 30; p.emptyText = phraseTextWithArg(2, "30"); break;
    default: p.days = 0; break;
  }
  // Only without a typed date, as that one has already put its local form into comboText.
  if (typed == 0 && p.selectedIndex >= 0 && p.selectedIndex <= 2) p.comboText = limitsPeriodEntries()[p.selectedIndex];
  // A typed date names itself when nothing is due, so the label never stands empty.
  if (typed != 0) p.emptyText = phraseTextWithArg(6, p.comboText);
  return p;
}

// Department and number are trimmed first, so blanks count as missing: "Name (Abt/12)" with both,
// "Name (Abt)" or "Name (12)" with one, else the bare name.
std::string limitsPersonText(int64_t personId) {
  if (!DB) return std::string();
  std::string name, dept, number;
  DB->getValue(name, personId, "n");
  DB->getValue(dept, personId, "Abt");
  DB->getValue(number, personId, "Nr");
  dept = trimStr(dept);
  number = trimStr(number);
  if (dept.empty() && number.empty()) return name;
  if (dept.empty()) return name + " (" + number + ")";
  if (number.empty()) return name + " (" + dept + ")";
  return name + " (" + dept + "/" + number + ")";
}

// The old list is dropped first, so entry pointers taken before a new fill must not be used
// afterwards. Without an open database the list stays empty.
int32_t TLimitsList::fill(const TLimitsPeriod &period, const std::string &department) {
  holdings.reset();
  if (!DB || !DB->isOpen) return 0;
  holdings.reset(getDueHoldings(period.days, period.limitDate, department));
  // Keys and persons the user may not see stay out of his list.
  if (holdings)
    for (int32_t i = holdings->count() - 1; i >= 0; --i) {
      const TOwnerInfo *e = holdings->entry(i);
      if (!recordVisibleToUser(e->itemId) || !recordVisibleToUser(e->holderId)) holdings->deleteAt(i);
    }
  TOwnersInfoList::sortByDeadline(holdings.get());
  return count();
}

TOwnerInfo *TLimitsList::entry(int32_t index) const {
  return holdings && index >= 0 && index < holdings->count() ? holdings->entry(index) : nullptr;
}

// An index out of range or a missing database gives six empty texts.
std::array<std::string, 6> TLimitsList::rowTexts(int32_t index) const {
  std::array<std::string, 6> cells;
  const TOwnerInfo *e = entry(index);
  if (!e || !DB) return cells;
  DB->getDisplayText(cells[0], e->itemId);
  if (!e->copyId.empty()) cells[0] += " (" + e->copyId + ")";
  cells[1] = e->quantity;
  // Only a holder that is a person record (class 5) gets department and number; others go through
  // ownerRefToText.
  if (e->ownerType == owAPerson && DB->getRecordClass(e->holderId) == 5) cells[2] = limitsPersonText(e->holderId);
  else ownerRefToText(cells[2], e->holder());
  cells[3] = isoDateTextToLocal(e->date);
  cells[4] = isoDateTextToLocal(e->deadline);
  cells[5] = e->remark;
  return cells;
}

TLimitsGotoState limitsGotoState(const TOwnerInfo *entry) {
  TLimitsGotoState s;
  if (!entry) return s;
  s.key = entry->itemId != 0;
  // The holder type alone is not enough, an id of 0 leaves nothing to go to.
  s.holder = (entry->ownerType == owAPerson || entry->ownerType == owLost) && entry->holderId != 0;
  return s;
}

// Must keep the order of the cells in rowTexts.
std::array<std::string, 6> limitsColumnHeaders() {
  return {termKey().text, UnitVT100::phraseText(6), termHolder().text, termIssuedOn().text,
          UnitVT100::phraseText(49), UnitVT100::phraseText(10)};
}

int32_t countDueDeadlines() {
  // The count owns the list it is handed and frees it on return; no list counts as 0.
  std::unique_ptr<TOwnersInfoList> due(getDueHoldings(0, 0, ""));
  return due ? due->count() : 0;
}
