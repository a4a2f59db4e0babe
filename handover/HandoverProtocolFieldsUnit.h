#pragma once
// The columns of the loan overview: the catalogue of the holding fields a
// user may choose from and the chooser's logic. The choice is one text per
// database (setting "PrtFieldsLendCtrl", read by getHandoverProtocolFields):
// ";"-separated base-32 codes, each a field number of the person's holdings
// table (handover/ItemTableOfAPersonUnit) with bit 30 when shown, in column
// order. Both the persons page's keys grid and the printed overview use it.
// The chooser window is handover/ui/HandoverProtocolFieldsUi, on the
// documents side's field-choice frame.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The code of a field: its number, with bit 30 when shown.
int64_t fieldCode(int32_t field, bool shown);

// The seventeen fields offered, in catalogue order: caption and default code
// (bit 30 for the six shown by default). Field 18 (return date) is only
// printed for done transfers and not offered. Captions follow the current
// language, so the list is made anew for every load.
std::vector<std::pair<std::string, int64_t>> listHandoverProtocolFields();

// Stores the choice (only when it differs) and refreshes all pages, so the
// keys grid takes the new columns at once; without a database or with the
// file lock refused the file-access message is shown. False when not stored.
bool saveHandoverProtocolFields(const std::string &codes);
