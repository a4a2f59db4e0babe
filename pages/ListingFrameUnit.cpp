/*
 * Works out which records a list page offers and hands them to the window half. fillList reads the
 * filter controls, lets listingCandidates collect the ids of one or two classes and strike out
 * those that fail a filter, and then passes the rest on with the key system filter, which is not
 * applied here. refillCounter ties the steps together: a newer fill raises it, and the older one
 * then gives up.
 */
#include "pages/ListingFrameUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/PagePhrasesUnit.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(phrases, "ListingFrame",
                         {{1, "Name"},
                          {2, "Suchbegriff eingeben: Name oder Bestandteil suchen"},
                          {3, "in"},
                          {4, "nach Gebäude einschränken: Gebäude auswählbar"},
                          {5, "von"},
                          {6, "nach Schließanlage einschränken: Schließanlage auswählbar"},
                          {7, "alle Gebäude"},
                          {8, "alle Schließanlagen"},
                          {9, "alle Abteilungen"},
                          {10, "nach Gebäude einschränken"}});
}

// Runs from the end, since deleting an entry shifts only those already tested.
void keepIf(TItemList &list, const std::function<bool(int64_t)> &keep) {
  for (int32_t i = list.count() - 1; i >= 0; --i)
    if (!keep(list.get(i))) list.deleteAt(i);
}

// An "all" text (any letter case) or an empty text filters nothing.
bool filtersByText(const std::string &text, const std::string &allText) {
  const std::string upper = upperStr(text);
  return !upper.empty() && upper != upperStr(allText);
}

}  // namespace

std::string listingPhrase(int32_t number) { return phraseOf(table(), number); }

// The filters narrow the list one after another, so a record must pass all that are set; a hidden
// control filters nothing, whatever value it holds. Without a database the result is an empty
// list, not null.
std::unique_ptr<TItemList> listingCandidates(uint8_t kind1, uint8_t kind2, bool showDeleted,
                                             const TListingFilterState &state, const TRecordFilter &filter1,
                                             const TRecordFilter &filter2) {
  auto candidates = std::make_unique<TItemList>();
  if (!DB) return candidates;
  auto fetch = [&](uint8_t kind) {
    TItemList ids;
    if (showDeleted)
      DB->getIdsOfClass(kind, &ids);
    else
      DB->getActiveIdsOfClass(kind, &ids);
    candidates->addList(&ids);
  };
  fetch(kind1);
  if (kind2) fetch(kind2);

  if (state.houseVisible && state.houseId != 0) {
    std::unique_ptr<TItemList> daughters = getDaughterItems(DB, state.houseId, false);
    keepIf(*candidates, [&](int64_t id) { return isInBuildings(DB, id, state.houseId, daughters.get()); });
  }
  if (state.deptVisible && filtersByText(state.deptText, UnitVT100::phraseText(144))) {
    const std::string wanted = upperStr(state.deptText);
    // The whole text must match apart from letter case: "lager" finds "Lager" but not "Lager 2".
    keepIf(*candidates, [&](int64_t id) {
      std::string value;
      DB->getValue(value, id, "Abt");
      return upperStr(value) == wanted;
    });
  }
  if (state.companyVisible && filtersByText(state.companyText, getPhraseByID(267))) {
    const std::string wanted = upperStr(state.companyText);
    keepIf(*candidates, [&](int64_t id) {
      std::string value;
      DB->getValue(value, id, "Firm");
      return upperStr(value) == wanted;
    });
  }
  if (state.externVisible && (state.externIndex == 1 || state.externIndex == 2)) {
    // Index 1 keeps records whose "ext" is "1", index 2 all others, including those with no value;
    // any other index filters nothing.
    const bool wantExtern = state.externIndex == 1;
    keepIf(*candidates, [&](int64_t id) {
      std::string value;
      DB->getValue(value, id, "ext");
      return (value == "1") == wantExtern;
    });
  }
  if (filter1) keepIf(*candidates, filter1);
  if (filter2) keepIf(*candidates, filter2);
  return candidates;
}

bool TListingCore::fillList() {
  const int32_t mine = ++refillCounter;
  TListingFilterState state;
  readFilterState(state);
  std::unique_ptr<TItemList> candidates = listingCandidates(kind1, kind2, showDeleted, state, filter1, filter2);
  const int64_t keysystemFilter = state.sysVisible ? state.sysFilter : kNoKeysystemFilter;
  // Handling messages may start another fillList. If this call took 5 and the inner one 6, the
  // counter no longer equals mine, and the older candidates are dropped instead of covering the
  // newer list. While the write lock is held, no messages are handled here.
  if (!(DB && DB->hasWriteLock())) uiHooks().processMessages();
  if (refillCounter != mine) return false;
  showCandidates(*candidates, keysystemFilter, &refillCounter);
  return refillCounter == mine;
}
