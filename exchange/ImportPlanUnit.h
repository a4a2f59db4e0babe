#pragma once
// The locking-plan import: the recognised table (PlanRecognitionUnit) becomes
// doors, buildings, cylinders, individual keys, group keys and key groups of
// one locking system, with the links that the door rows and the marks of the
// locking matrix describe. Existing records are found and completed rather
// than duplicated; counts read from the plan go to "imptotal" and become
// stock counts at the end.
//
// Every finder answers what a walk over the records in store order would
// answer, from indexes built once per run; records the run creates are
// learned at once.
//
// The window's own logic lives here as well: its steps, the colour of a grid
// cell, the hover text, and loading a table into the grid.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "exchange/PlanRecognitionUnit.h"

class TStringGridModel;

// The unit's phrase table (section "ImportPlanUnit").
std::string planImportPhrase(int32_t number);

// Cylinder naming (entries of the window's choice, in this order).
enum TPlanCylinderNaming : int32_t {
  pcnLockingAndLength = 0,
  pcnDoorName = 1,
  pcnLockingAndDoor = 2,
  pcnCylinderColumn = 3,
  pcnCylinderColumnAndLength = 4,
  pcnNoCylinders = 5,
};
inline constexpr int32_t kPlanCylinderNamingCount = 6;
std::string planCylinderNamingText(int32_t naming);

struct TPlanImportOptions {
  int64_t keysystem = 1;        // locking-system code; 0 or below: 1
  int64_t defaultBuilding = 0;  // building id of doors in tables without building column
  int32_t cylinderNaming = pcnLockingAndLength;
  bool addKeyCounts = true;         // counts of equal keys from all rows are added
  bool ignoreZeroCount = false;     // keys and cylinders with count 0 are not created
  bool addToStock = false;          // imported counts are added to the stock counts
  bool reportNewItems = false;      // a box for every door and cylinder created
  bool seekByPosition = false;      // doors and cylinders are found by "pos"
  bool multiCylsPerDoor = false;    // a door keeps its former cylinder links
  bool wantDoubleDoors = true;      // equal door names at other positions give a second door
};

// What a run did, for the closing message and the tests.
struct TPlanImportReport {
  int32_t doorsCreated = 0, buildingsCreated = 0, cylindersCreated = 0, keysCreated = 0, groupsCreated = 0;
  int32_t linksMade = 0;
  // Matrix cells that are neither a mark nor empty, and records the store
  // refused: counted, the first ones named.
  int32_t oddCells = 0, refused = 0;
  std::vector<std::string> oddCellNames, refusedNames;
  bool duplicatePosition = false;  // a finder stopped the row and matrix loops
  bool stopped = false;            // a stop request ended the run early
  bool saved = false;
};

// True when the chosen naming has its columns.
bool planNamingColumnsPresent(const TPlanRecognition &recognition, int32_t naming);
// The columns the naming needs and the recognition did not find, by their
// captions; one entry names the columns of which any one would do
// ("Zylinder-Länge A" or "Zylinder-Länge B").
std::vector<std::string> planNamingMissingColumns(const TPlanRecognition &recognition, int32_t naming);
// Why the run refuses a naming: the refusal, the missing columns and the
// namings whose columns the table has.
std::string planNamingRefusalText(const TPlanRecognition &recognition, int32_t naming);

// The whole run on the global store: rights 3 and 1, the naming columns, the
// lock guard (refused for a store that cannot save), the row loop, the
// matrix loop, the counts, one save, the summary. True when the run went
// through and saved.
bool importLockingPlan(const TStringGridModel &grid, const TPlanRecognition &recognition,
                       const TPlanImportOptions &options, TPlanImportReport *report = nullptr);

// The key type of a type word (its text up to the first blank): "E"/"ES" 1,
// "GS" 2, "GHS" 5, "I"/"Z" 8, "M" 9, else 0.
int32_t keyTypeFromText(const std::string &text);

// ---- The window's logic ----------------------------------------------------------------------

// Steps of the window: 0 no table, 1 table analysed, 2 options. A table
// that would be recognised better turned is told in step 1, with the offer
// to turn it.
struct TPlanImportStep {
  bool infoHighlighted = false;
  bool optionsHighlighted = false;
  bool optionsCollapsed = true;  // the options panel one pixel high
  bool continueVisible = false;
  bool turnVisible = false;
  std::string info;
};
TPlanImportStep planImportStep(int32_t step, bool turnedReadsBetter = false);

// The entry the building choice shows after it was filled anew, given the
// ids of its entries in list order (the first, id 0, is "-", or "laut
// Tabelle" for a table with a building column): the entry the person chose
// while the list holds it; else "laut Tabelle" for a table with a building
// column, else the first building. -1 for an empty list.
int32_t planBuildingEntryAfterRefill(const std::vector<int64_t> &entryIds, bool buildingColumn, bool personChose,
                                     int64_t chosenId);

// The colour role of a grid cell, later rules winning: white, recognised
// title, door-row data, key-column data, matrix, manual definition of a
// column kind or row kind, selected.
enum class TPlanCellRole { White, Title, Data, Matrix, ManualColumnKind, ManualRowKind, Selected };
TPlanCellRole planCellRole(const TPlanRecognition &recognition, const TIndiDefList &manual, int32_t col, int32_t row,
                           bool selected);
// Red, green and blue of a role (the selection's text is white).
uint32_t planCellRgb(TPlanCellRole role);
inline constexpr uint32_t kPlanStepPanelRgb = 0xB0D0B0;  // the panel that asks for the next action

// The hover text of a cell: manual-definition lines, "= " and the caption of
// each kind whose column or row it is, "= Matrix"; lines joined by CR.
std::string planCellHint(const TPlanRecognition &recognition, const TIndiDefList &manual, int32_t col, int32_t row);

// Reads a spreadsheet or CSV file into the grid (one fixed row of column
// letters, one fixed column of row numbers, data from column 1 and row 1),
// within the reader's cell and text limits. False with the reason in error
// (the grid keeps its former content then).
bool loadPlanTableIntoGrid(const std::string &fileName, TStringGridModel &grid, std::string &error);
