/*
 * Fills the searchable list of keys, key bunches or lock cylinders with their stock, cabinets,
 * holders and remarks. fillKeyBox first lays out the columns, then filters and sorts the
 * candidates, and finally turns each kept record into one or more lines while adding up the sums.
 * The view number steers these steps: above 9 means cylinders, 4 adds the holder column, and 0
 * gives the titles alone. Text searches run through matchers that keyBoxMatcherFactory can supply,
 * and showKeyBox hands over to keyBoxRunner once the user's right is checked.
 */
#include "handover/KeyBoxUnit.h"

#include <algorithm>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/RecordPeekUnit.h"

TKeyBoxMatcherFactory keyBoxMatcherFactory;
TKeyBoxRunner keyBoxRunner;

namespace {

TMLStringList *phrases = nullptr;

// The list is created on first use and kept from then on. The numbers are the keys by which the
// callers fetch their texts, so they must not be shifted.
TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("KeyBoxUnit", 0);
    phrases->addPhrase("Typ", 1);
    phrases->addPhrase("verfügbar", 2);
    phrases->addPhrase("Keine entsprechenden Schlüssel gefunden", 3);
    phrases->addPhrase("ohne Anlage", 4);
    phrases->addPhrase("alle Anlagen", 5);
    phrases->addPhrase("%1 Einträge gefunden.", 6);
    phrases->addPhrase("Summe aller Exemplare: %1", 7);
    phrases->addPhrase("Keine entsprechenden Zylinder gefunden", 8);
    phrases->addPhrase("Schließung", 9);
    phrases->addPhrase("verfügbare Schlüssel", 10);
    phrases->addPhrase("Schlüssel aufrufen", 12);
    phrases->addPhrase("Zylinder aufrufen", 13);
    phrases->addPhrase("Länge", 14);
    phrases->addPhrase("Summe verfügbarer Exemplare: %1", 15);
    phrases->addPhrase("Schlüssel unter Mindestbestand", 16);
    phrases->addPhrase("ausgegebene Schlüssel", 17);
    phrases->addPhrase("verlorene Schlüssel", 18);
    phrases->addPhrase("defekte Schlüssel", 19);
    phrases->addPhrase("verfügbare Zylinder", 20);
    phrases->addPhrase("ausgemusterte Zylinder", 21);
  }
  return *phrases;
}
std::string own(int32_t n) { return ownPhrases().getLngStr(n).text; }

// 0 when the text is no whole number.
bool readNumber(const std::string &text, int64_t &value) {
  value = 0;
  return parseWholeNumber(trimStr(text), value);
}

// A blank expression gives an empty matcher, which fillKeyBox takes as "no filter". Without a
// factory the match is a plain substring search.
TKeyBoxMatcher matcherFor(const std::string &expression, bool safeCharacters) {
  if (trimStr(expression).empty()) return nullptr;
  if (keyBoxMatcherFactory) return keyBoxMatcherFactory(expression, safeCharacters);
  // Compared letter by letter (ASCII case ignored), without an upper-case
  // copy of every record's text per keystroke.
  const std::string wanted = upperStr(trimStr(expression));
  // The wanted text is captured by value because the matcher outlives this call. Only the searched
  // text is raised letter by letter; the wanted text is already in upper case.
  return [wanted](const std::string &text) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    return std::search(text.begin(), text.end(), wanted.begin(), wanted.end(),
                       [&upper](char a, char b) { return upper(a) == b; }) != text.end();
  };
}

std::string severalMarker() { return " (" + translateText("mehrere", lngGerman).text + ")"; }

bool hasHoldingOfType(int64_t id, OwnerType type) { return countHoldingsOfType(id, type, false) > 0; }

// Decides whether a record belongs in the view; the numbers are those handed out by keyBoxViews.
// The class is passed in because the candidates of a key view can include bunches.
bool passesView(int32_t view, int64_t id, uint8_t cls) {
  switch (view) {
    case 1:
    case 10: return true;
    case 2:
    case 11: return stockCount(id, cls) > 0;
    case 3: return isBelowMinimumStock(id, true);
    case 4: return hasHoldingOfType(id, owAPerson);
    case 5: return hasHoldingOfType(id, owLost);
    case 6:
    case 12: return hasHoldingOfType(id, owDamaged);
    // An unknown view lets nothing through, so the list comes out empty.
    default: return false;
  }
}

}  // namespace

namespace KeyBoxUnit {
std::string phraseText(int32_t number) { return own(number); }
std::string phraseTextWithArg(int32_t number, const std::string &value) { return ownPhrases().getText1(number, value); }
}  // namespace KeyBoxUnit

// Pairs each menu text with its view number. The minimum stock view appears only when that feature
// is on, and the other numbers do not move when it is missing.
std::vector<std::pair<std::string, int32_t>> keyBoxViews(bool minimumStockOn) {
  std::vector<std::pair<std::string, int32_t>> views{{termKeys().text, 1}, {own(10), 2}};
  if (minimumStockOn) views.emplace_back(own(16), 3);
  // The empty entry with number 0 separates key views from cylinder views; fillKeyBox returns no
  // lines for it.
  views.insert(views.end(), {{own(17), 4}, {own(18), 5}, {own(19), 6}, {"", 0}, {termLockCylinders().text, 10},
                             {own(20), 11}, {own(21), 12}});
  return views;
}

// The absolute difference also makes a reload due when the clock value has jumped back. From 100,
// a value of 110 is not yet due, while 111 or 89 is.
bool keyBoxReloadDue(int32_t lastSeconds, int32_t nowSeconds) { return std::abs(nowSeconds - lastSeconds) > 10; }

// A text of just two quotation marks, which keyBoxExactSearch produces for an empty value, becomes
// an empty search and so filters nothing.
std::string keyBoxPresetSearch(const std::string &text) { return text == "\"\"" ? std::string() : text; }

std::string keyBoxExactSearch(const std::string &value) { return "\"" + trimStr(value) + "\""; }

TKeyBoxList fillKeyBox(const TKeyBoxFilter &f) {
  TKeyBoxList list;
  const int32_t view = f.view;
  list.cylinders = view > 9;
  const uint8_t cls = list.cylinders ? 6 : 4;
  // Cylinders have no minimum column, even when the minimum stock feature is on.
  const bool withMin = !list.cylinders && f.minimumStockOn;

  // Columns.
  list.titles = {" " + (list.cylinders ? termLockCylinder().text : termKey().text), " " + own(9),
                 " " + own(list.cylinders ? 14 : 1), " " + UnitVT100::phraseText(1), own(2) + " "};
  if (withMin) {
    // Optional columns shift those after them, so their positions are recorded as they are added.
    // View 4 with minimum stock gives minimum 5, holders 6, cabinet 7, hooks 8 and remark 9; a
    // cylinder view has cabinet 5, hooks 6 and remark 7.
    list.minColumn = int32_t(list.titles.size());
    list.titles.push_back("min. ");
  }
  if (view == 4) {
    list.holderColumn = int32_t(list.titles.size());
    list.titles.push_back(" " + termHolders().text);
  }
  list.cabinetColumn = int32_t(list.titles.size());
  list.titles.push_back(" " + termKeyCabinet().text);
  // The hook column must directly follow the cabinet column, as it is addressed below as
  // cabinetColumn + 1.
  list.titles.push_back(" " + UnitVT100::phraseText(99));
  list.remarkColumn = int32_t(list.titles.size());
  list.titles.push_back(" " + UnitVT100::phraseText(10));
  const size_t columns = list.titles.size();

  // The titles are already in place, so the caller can still show an empty list with its headings.
  if (view == 0 || !DB) return list;

  const TKeyBoxMatcher byName = matcherFor(f.name, false), byLock = matcherFor(f.lock, false),
                       byLength = list.cylinders ? matcherFor(f.length, true) : nullptr;
  // View 4 splits records by holder, never by cabinet, so the two kinds of splitting cannot meet
  // in one list.
  const bool multiCabinets = f.cabinetsMultiLine && view != 4;
  const bool multiHolders = f.holdersMultiLine && list.holderColumn >= 0;

  TItemList candidates;
  DB->getActiveIdsOfClass(cls, &candidates);
  if (!list.cylinders && f.withBunches) {
    TItemList bunches;
    DB->getActiveIdsOfClass(14, &bunches);
    candidates.addList(&bunches);
  }

  // Each sort key is built once per record and kept beside the id, instead of being worked out
  // again in the comparisons.
  std::vector<std::pair<std::string, int64_t>> kept;
  std::string display, text;
  for (int64_t id : candidates) {
    DB->getDisplayText(display, id);
    if (byName && !byName(display)) continue;
    if (byLock) {
      DB->getValue(text, id, "k603");
      if (!byLock(text)) continue;
    }
    if (byLength) {
      DB->getValue(text, id, "len");
      if (!byLength(text)) continue;
    }
    if (f.keysystem != kKeyBoxAll && DB->getKeysystemCodeIfPositive(id) != f.keysystem) continue;
    // For group and building, 0 means no filter; the locking system has its own value for that,
    // kKeyBoxAll.
    if (f.group != 0 && !DB->isLinked(id, 7, f.group)) continue;
    if (f.building != 0 && !isInBuildings(DB, id, f.building, nullptr)) continue;
    // What the user may not see (his hidden locking systems and buildings)
    // is neither listed nor counted.
    if (!recordVisibleToUser(id)) continue;
    // The class from the index: reading it from the record would select
    // every candidate once more just for that.
    const uint8_t recordClass = indexedRecordClass(id);
    if (!passesView(view, id, recordClass)) continue;
    std::string key;
    naturalSortKey(key, recordClass, display);
    kept.emplace_back(std::move(key), id);
  }
  // Stable, so records with equal sort keys keep the order of the candidates, with keys before
  // bunches.
  std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

  const std::string separator = " " + UnitVT100::phraseText(97) + " ";
  const std::string several = severalMarker();
  // Both sums grow once per record, outside the loop over its lines, so a key shown on three lines
  // is still counted once.
  int64_t sumTotals = 0, sumAvailable = 0;
  for (const auto &[sortKey, id] : kept) {
    ++list.records;
    const uint8_t recordClass = indexedRecordClass(id);
    TItemList cabinets;
    DB->getLinkedIds(id, 8, &cabinets);
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(id, 0, true));
    // Distinct visible holders in the order of the holdings; someone with two holdings of the same
    // key appears once.
    std::vector<int64_t> personHolders;
    // A holder the user may not see is named neither on a line of his own
    // nor among the several.
    for (int32_t i = 0; i < holdings->count(); ++i) {
      const TOwnerInfo *h = holdings->entry(i);
      if (h->ownerType == owAPerson && std::find(personHolders.begin(), personHolders.end(), h->holderId) ==
                                           personHolders.end() &&
          recordVisibleToUser(h->holderId))
        personHolders.push_back(h->holderId);
    }

    // The lines: per cabinet, per holder, or one.
    struct TLinePlan {
      int64_t cabinet = 0;
      bool severalCabinets = false;
      int64_t holder = 0;
      bool holderLine = false;
    };
    std::vector<TLinePlan> plans;
    const bool cabinetSeveral = cabinets.count() > 1;
    // If no holder is visible, the record falls through to the other branches and still gets a
    // line.
    if (multiHolders && !personHolders.empty()) {
      for (int64_t holder : personHolders) {
        TLinePlan p;
        p.holder = holder;
        p.holderLine = true;
        p.severalCabinets = cabinetSeveral;
        // With several cabinets no single one can be named, so 0 is stored and severalCabinets
        // makes the line show the marker.
        p.cabinet = cabinetSeveral ? 0 : cabinets.get(0);
        plans.push_back(p);
      }
    } else if (cabinetSeveral && multiCabinets) {
      // Each line names one cabinet, so the marker flag stays false although the record has
      // several.
      for (int64_t cabinet : cabinets) plans.push_back({cabinet, false, 0, false});
    } else {
      plans.push_back({cabinetSeveral ? 0 : cabinets.get(0), cabinetSeveral, 0, false});
    }

    std::string stock, total, lock, second, system, remark, hooks;
    stockCountText(stock, id, recordClass);
    totalTextForClass(total, id);
    // A cylinder without a piece count is one piece, and its available
    // count is figured from that: its total reads the same, not 0.
    if (list.cylinders && total.empty()) total = std::to_string(totalCount(id));
    DB->getDisplayText(display, id);
    DB->getValue(lock, id, "k603");
    if (list.cylinders) DB->getValue(second, id, "len");
    else keyTypeNameOfItem(second, id);
    keysystemNameOfItem(system, id);
    getRemarkText(remark, id);
    int64_t available = 0, totalNumber = 0;
    const bool availableIsNumber = readNumber(stock, available);
    if (readNumber(total, totalNumber)) sumTotals += totalNumber;
    // Negative stock is left out of the sum: available counts of 5 and -2 add up to 5, not 3.
    if (availableIsNumber && available > 0) sumAvailable += available;

    for (size_t l = 0; l < plans.size(); ++l) {
      const TLinePlan &p = plans[l];
      TKeyBoxLine line;
      line.recordId = id;
      line.cells.assign(columns, std::string());
      line.cells[0] = " " + display;
      line.cells[1] = " " + lock;
      line.cells[2] = " " + second;
      line.cells[3] = " " + system;
      // Stock and minimum appear on the first line of a record only, so a split record does not
      // seem to have its stock several times.
      if (l == 0) {
        // A one-digit total gets two leading blanks, so "7" becomes "  7" while "12" stays as it
        // is; an empty total reads as 0.
        const std::string totalText = total.empty() ? "  0" : (total.size() == 1 ? "  " + total : total);
        line.cells[4] = (stock.empty() ? "0" : stock) + separator + totalText + " ";
        // A stock of exactly 0 keeps the default colour.
        if (available > 0) line.stockColour = kKeyBoxGreen;
        else if (available < 0) line.stockColour = kKeyBoxRed;
        if (withMin) {
          std::string minimum;
          DB->getValue(minimum, id, "min");
          line.cells[size_t(list.minColumn)] = minimum + " ";
          int64_t minNumber = 0, cnt = 0;
          std::string cntText;
          DB->getValue(cntText, id, "cnt");
          readNumber(cntText, cnt);
          // The comparison uses the stored "cnt", not the available text of the stock cell. With a
          // minimum of 3, a count of 2 turns red and a count of 3 does not. Without a readable
          // minimum there is no colour.
          if (readNumber(minimum, minNumber) && cnt < minNumber) line.minColour = kKeyBoxRed;
        }
      }
      if (list.holderColumn >= 0) {
        if (p.holderLine) {
          DB->getDisplayText(text, p.holder);
          line.cells[size_t(list.holderColumn)] = text;
          // The line carries the holder's id as well as the name; when several holders share one
          // line, no id is set.
          line.holderId = p.holder;
        } else if (personHolders.size() == 1) {
          DB->getDisplayText(text, personHolders[0]);
          line.cells[size_t(list.holderColumn)] = text;
          line.holderId = personHolders[0];
        } else if (personHolders.size() > 1) {
          line.cells[size_t(list.holderColumn)] = several;
        }
      } else if (personHolders.size() == 1) {
        // Views without a holder column still carry the id of a single visible holder.
        line.holderId = personHolders[0];
      }
      if (p.severalCabinets) {
        line.cells[size_t(list.cabinetColumn)] = several;
      } else if (p.cabinet != 0) {
        DB->getDisplayText(text, p.cabinet);
        line.cells[size_t(list.cabinetColumn)] = " " + text;
        hookNumbersInCabinet(hooks, id, p.cabinet);
        line.cells[size_t(list.cabinetColumn) + 1] = " " + hooks;
      }
      if (p.holderLine) {
        // The remark all of this holder's entries share, else the marker.
        std::string shared;
        // The first entry of the holder sets the remark and later ones are compared with it: "A"
        // and "A" show "A", while "A" and "B" show the marker.
        bool first = true, differ = false;
        for (int32_t i = 0; i < holdings->count(); ++i) {
          const TOwnerInfo *h = holdings->entry(i);
          if (h->ownerType != owAPerson || h->holderId != p.holder) continue;
          if (first) shared = h->remark;
          else if (h->remark != shared) differ = true;
          first = false;
        }
        line.cells[size_t(list.remarkColumn)] = differ ? several : " " + shared;
      } else {
        line.cells[size_t(list.remarkColumn)] = " " + remark;
      }
      list.lines.push_back(std::move(line));
    }
  }

  // The first number counts records, not lines, so it can be smaller than the number of lines
  // shown.
  list.summary = KeyBoxUnit::phraseTextWithArg(6, std::to_string(list.records)) + " " +
                 KeyBoxUnit::phraseTextWithArg(7, std::to_string(sumTotals)) + ", " +
                 KeyBoxUnit::phraseTextWithArg(15, std::to_string(sumAvailable));
  if (list.lines.empty()) list.noResults = own(list.cylinders ? 8 : 3);
  return list;
}

// Returns what the runner returns, or 0 when right 11 is forbidden or no runner is installed. The
// data is refreshed before the right is checked, so the check follows the reload.
int64_t showKeyBox() {
  handoverShell().reloadDBAndRefreshIfChanged();
  if (userAuth && userAuth->isForbidden(11)) return 0;
  return keyBoxRunner ? keyBoxRunner() : 0;
}
