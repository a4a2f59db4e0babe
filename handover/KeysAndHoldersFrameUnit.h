#pragma once
// The logic of the window "Schlüssel und Besitzer": the filter state, the
// rebuild of the table and its order and grouping by keys or by holders.
// The window (handover/ui/KeysAndHoldersFrameUnitUi) shows the table in a
// grid and forwards the controls.

#include <cstdint>
#include <memory>
#include <string>

class TTable;

struct TKeysAndHoldersOptions {
  bool byHolders = false;                 // RadioGroup1 item 1
  int64_t keysystem = 2147483647;         // SysCombo's id
  bool showLostAndDefect = true;          // ShowDefectCheck
  bool departmentFilterOn = false;        // DeptCombo beyond "alle Abteilungen"
  std::string department;
  int64_t cabinet = 0;                    // CabCombo's id (0 for "alle anzeigen")
  bool stockRows = false;                 // CabBestandCheck
};

// Sorts and groups a built table. By keys with a cabinet: by the hook
// column; by keys without one: in build order, grouped by key (key and
// locking-system cells of later rows hidden, the first key cell bold). By
// holders: columns rearranged to put the holder first, sorted by holder
// text with the holder's id as tie-break, grouped by holder id.
void arrangeKeysAndHoldersTable(TTable *table, bool byHolders, bool cabinetChosen);

// Builds and arranges a new table (the caller owns it). Lets events through
// between the build and the sort.
std::unique_ptr<TTable> makeKeysAndHoldersTable(const TKeysAndHoldersOptions &options);

// The export's default file name: "Tabelle" and today's date, no "/" in it.
std::string keysAndHoldersExportName();
// Writes the shown table to the file (needs right 11); false on failure
// (core phrase 74 shown).
bool exportKeysAndHoldersTable(const TTable *table, const std::string &fileName);
