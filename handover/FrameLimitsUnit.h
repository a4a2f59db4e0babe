#pragma once
// The logic of the deadlines page: which holdings are due by a period or a
// typed date and a department, the texts of their rows, and the count of
// holdings due today that the window-less deadline check reports.
//
// The page itself (handover/ui/FrameLimitsUnitUi) only shows the rows this
// unit builds. A person holder is shown as its name with department and
// number ("n (Abt/Nr)"); that text is built here directly, so nothing of
// the store is swapped while the window processes events.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateUnit.h"
#include "data/HolderUnit.h"

namespace FrameLimitsUnit {
std::string phraseText(int32_t number);
std::string phraseTextWithArg(int32_t number, const std::string &value);
}  // namespace FrameLimitsUnit

// The entries of the period combo, in their order (today, 7 days, 30 days,
// "Datum eingeben ...").
std::vector<std::string> limitsPeriodEntries();

// What the period combo asks for. The typed text wins when it is a valid
// date (it is then rewritten in the user's date format); otherwise the
// selected entry decides, entry 0 when none is selected.
struct TLimitsPeriod {
  int32_t days = 0;
  TPackedDate limitDate = 0;   // a typed date; 0 = today + days
  int32_t selectedIndex = 0;   // the entry selected afterwards
  std::string comboText;       // the combo's text afterwards
  std::string emptyText;       // shown over an empty list
};
TLimitsPeriod limitsPeriodOf(const std::string &comboText, int32_t selectedIndex);

// A person holder's text on this page: its name "n", then " (" department
// "/" number ")" when both are set, only the one that is set otherwise.
std::string limitsPersonText(int64_t personId);

// The due holdings of one fill, sorted by deadline (undated first, equal
// deadlines in the order they were found), and the six texts of each row.
class TLimitsList {
 public:
  std::unique_ptr<TOwnersInfoList> holdings;

  // Refills; the number of holdings (0 without an open database).
  int32_t fill(const TLimitsPeriod &period, const std::string &department);
  int32_t count() const { return holdings ? holdings->count() : 0; }
  TOwnerInfo *entry(int32_t index) const;
  // Key (with copy id), quantity, holder, handover date, deadline, remark.
  std::array<std::string, 6> rowTexts(int32_t index) const;
};

// The go-to commands a row allows.
struct TLimitsGotoState {
  bool key = false;
  bool holder = false;
};
TLimitsGotoState limitsGotoState(const TOwnerInfo *entry);

// The six column headers.
std::array<std::string, 6> limitsColumnHeaders();

// The holdings due until today in the open database, all departments; what
// the window-less deadline check counts for each database.
int32_t countDueDeadlines();
