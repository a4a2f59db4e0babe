#pragma once
// Barcodes of records (field "bc"): the state of the barcode window while a
// code is typed or scanned, the look-up of the record of a code, and saving
// a record's code.
//
// Saving takes the data-folder lock, reloads, takes the record's edit lock,
// checks again that no other active record carries the code (compared
// without regard to case, any length), sets it, saves and unlocks; a refusal
// at any step books nothing. The window (handover/ui/BarcodeFormUnitUi)
// shows the state and forwards typing and the buttons.

#include <cstdint>
#include <functional>
#include <string>

namespace BarcodeFormUnit {
std::string phraseText(int32_t number);
}  // namespace BarcodeFormUnit

// The first active record of any class other than exceptId whose "bc"
// equals the code (letter case ignored); 0 for none or an empty code.
int64_t findRecordByBarcode(const std::string &code, int64_t exceptId);

class TBarcodeState {
 public:
  int64_t recordId = 0;       // the record shown; 0 in look-up mode
  bool editable = false;
  bool loading = false;
  std::string objText;        // "Verknüpfter Datensatz"
  std::string code;           // the code field
  bool codeReadOnly = false;
  std::string status;
  bool gotoEnabled = false, editEnabled = false, saveEnabled = false;
  bool focusGoto = false;     // else the code field

  void loadRecord(int64_t id, bool editable);
  // The code field changed (ignored while loading).
  void codeChanged(const std::string &text);
  void editClicked();
};

// Saves the code for the record; needs right 1 for keys and key bunches,
// right 0 for persons. False (nothing written) when refused; a code another
// record carries is refused with phrase 3, a record deleted meanwhile with
// its own warning.
bool saveBarcode(int64_t recordId, const std::string &codeText);

// Runs the window for a record (0: look-up); the record when it was closed
// with "Gehe zu ...", else 0. Installed by the window half.
using TBarcodeWindowRunner = std::function<int64_t(int64_t recordId)>;
extern TBarcodeWindowRunner barcodeWindowRunner;
int64_t showBarcodeWindow(int64_t recordId);
