#pragma once
// The cabinet rows of a key or key bunch without a window: in which key
// cabinets (class 8) the record is kept, with the hook numbers, the count
// now in each cabinet and the total planned for it. The window half is
// pages/ui/CabInFrameUnitUi (TCabInFrame), which shows one line of four
// controls per row and writes what the person typed back into rows.
//
// Stored form: the key's "l8" lists its cabinets; the link values of each
// cabinet ("o<cabinet id>") hold "ct" (count), "tl" (total) and "po"
// (hooks). The older field "cabpos" held the hooks of a key in exactly one
// cabinet; it is read as a fallback and deleted by every save of the rows.
//
// Saving in two calls: the keys page checks the rows (checkOnly) before it
// takes any lock, shows a message and keeps the editor open; under the
// locks it saves them. A refused link (a cabinet held by another
// workstation) comes back as the message, and then nothing of the rows is
// written, so the caller can fail its save.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ItemListUnit.h"

// The phrase table of the frame ("CabInFrame").
std::string cabInPhrase(int32_t number);

// A whole number as the rows accept it: an optional sign and digits, nothing
// else (no blanks, no letters after the digits).
bool isWholeNumberText(const std::string &text);

// One row: the chosen cabinet (0 for "-") and the three texts as typed.
struct TCabInRow {
  int64_t cabinetId = 0;
  std::string hooks;
  std::string count;
  std::string total;
  bool operator==(const TCabInRow &) const = default;
};

class TCabInCore {
 public:
  TCabInCore();

  int64_t keyId = 0;
  bool isEditing = false;
  int32_t currentRow = -1;
  // The last checkAndSave failed because another workstation holds a
  // record (the message then names the holder).
  bool lockRefused = false;
  // Never empty: row 0 always exists.
  std::vector<TCabInRow> rows;
  // Rows were added or removed (the page lays out its editor again).
  std::function<void()> onRowsChanged;

  // Forgets the key; one empty row.
  void resetRows(bool notify);
  // One row per cabinet of the key, in the order of the cabinets' display
  // texts, or one empty row. True when the number of rows changed.
  bool showKeyCabinets(int64_t key);
  // Makes the row when missing and fills it from the key's link values.
  void fillRow(int32_t row, int64_t cabinet);
  // Editing on; an empty row is added at the end unless one has no cabinet.
  void startEditRows();
  void endEditRows() { isEditing = false; }
  // A new empty row at the end (the menu entry "neue Zeile / weiterer Schrank").
  void addRow();
  // The chosen cabinets in row order.
  std::unique_ptr<TItemList> getSelectedCabinets() const;
  // With no cabinet chosen yet, row 0 takes the cabinet.
  void preselectCabinet(int64_t cabinet);
  // The cabinet of currentRow, else the key's only cabinet; 0 when none.
  int64_t getMainCabinet() const;
  // Checks the rows (phrases 2, 3, 7) and, unless checkOnly, writes them for
  // keyId (recordClass 4 or 14). False with the message when a check or the
  // link change was refused; then nothing was written.
  bool checkAndSave(std::string &message, bool checkOnly, uint8_t recordClass);

 private:
  void notify() const {
    if (onRowsChanged) onRowsChanged();
  }
};
