/*
 * Offers the columns of the loan overview with their default codes and stores the user's choice as
 * one database setting.
 */
#include "handover/HandoverProtocolFieldsUnit.h"

#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"

// The flag sits above the field number, so numbers must stay below 2^30: field 2 shown gives
// 1073741826, field 9 hidden stays 9.
int64_t fieldCode(int32_t field, bool shown) { return int64_t(field) | (shown ? int64_t(1) << 30 : 0); }

std::vector<std::pair<std::string, int64_t>> listHandoverProtocolFields() {
  // Catalogue order: field number and whether it is shown by default.
  static constexpr std::pair<int32_t, bool> catalogue[] = {
      {1, true},  {9, false},  {2, true},   {13, false}, {3, true},   {4, true},   {5, true},  {6, true},  {7, false},
      {8, false}, {14, false}, {15, false}, {16, false}, {12, false}, {10, false}, {11, false}, {17, false}};
  std::vector<std::pair<std::string, int64_t>> out;
  out.reserve(std::size(catalogue));
  for (const auto &[field, shown] : catalogue) out.emplace_back(holdingFieldTitle(field), fieldCode(field, shown));
  return out;
}

bool saveHandoverProtocolFields(const std::string &codes) {
  const bool stored = DB && DB->isOpen && DB->setSetting("PrtFieldsLendCtrl", codes);
  // A missing or closed database ends in the same message as a refused write.
  if (!stored) showFileAccessBlocked();
  // Runs after a failed store too.
  handoverShell().refreshAllPages(false);
  return stored;
}
