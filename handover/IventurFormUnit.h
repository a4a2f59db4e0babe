#pragma once
// The stock count of one key: the counted available copies ("cnt") after a
// count in the cabinets, booked at once with an inventory line in the
// action journal. The total ("total") is shown, never changed.
//
// The dialog (handover/ui/IventurFormUnitUi) installs stockCountDialogRunner
// and calls saveStockCount from its save button.

#include <cstdint>
#include <functional>
#include <string>

struct TStockCountFields {
  std::string keyText;  // the key's description
  std::string count;    // "cnt" as stored
  std::string total;    // "total" as stored
};

// Runs the dialog modally for the key; its modal result.
using TStockCountDialogRunner = std::function<int(int64_t keyId, const TStockCountFields &fields)>;
extern TStockCountDialogRunner stockCountDialogRunner;

// True when the count was saved. Needs right 1 for the key (keys).
bool showStockCountDialog(int64_t keyId);

// The count field holds a whole number of 0 or more.
bool stockCountTextValid(const std::string &text);

enum TStockCountSaveResult : int32_t {
  scSaved = 0,    // booked; the dialog closes with OK
  scInvalid = 1,  // not a whole number of 0 or more: nothing written, the field is marked
  scBlocked = 2,  // the data folder or the key is locked by another workstation
};
TStockCountSaveResult saveStockCount(int64_t keyId, const std::string &countText, const std::string &remarkText);
