#pragma once
// The data kinds of a locking plan and the cell definitions by which the
// person pins a kind to a cell of the loaded table, with the ".pis" settings
// file that keeps them from one use of the plan import to the next.
//
// Column kinds stand in columns (one value per door row), row kinds in rows
// (one value per key column). Grid coordinates count the grid's heading
// column and row: grid column 1 is sheet column A, grid row 1 is sheet row 1.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kind classes.
inline constexpr uint8_t kPlanColumnKind = 1;
inline constexpr uint8_t kPlanRowKind = 2;
inline constexpr int32_t kPlanColumnKindCount = 18;
inline constexpr int32_t kPlanRowKindCount = 4;

// Column kinds, by index.
enum TPlanColumnKind : int32_t {
  pckPosition = 0,
  pckLocking = 1,      // "Schließung": the locking number
  pckDoor = 2,
  pckRoom = 3,
  pckRoomNumber = 4,
  pckIndividualKey = 5,
  pckKeyCount = 6,
  pckCylinder = 7,
  pckCylinderCount = 8,
  pckCylinderType = 9,
  pckLengthA = 10,
  pckLengthB = 11,
  pckSurface = 12,
  pckBuilding = 13,
  pckFloor = 14,
  pckKeyRemark = 15,
  pckCylinderRemark = 16,
  pckDoorRemark = 17,
};

// Row kinds, by index.
enum TPlanRowKind : int32_t {
  prkGroupKey = 0,
  prkKeyType = 1,
  prkGroupKeyCount = 2,
  prkGroup = 3,
};

// The phrase of the locking-plan language file that holds the heading words
// of a kind; 0 for a kind that does not exist.
int32_t planKindPhrase(uint8_t kindClass, int32_t index);
// The kind's caption in the current language.
std::string planKindCaption(uint8_t kindClass, int32_t index);

// The unit's phrase table (section "ImportPlanDefUnit").
std::string planDefPhrase(int32_t number);

struct TIndiDefRec {
  uint8_t kind = 0;  // kPlanColumnKind or kPlanRowKind
  int32_t index = 0;
  std::string text;  // heading text of a defined title cell
  int32_t dataCol = -1, dataRow = -1;
  int32_t titleCol = -1, titleRow = -1;
};

class TIndiDefList {
 public:
  std::vector<std::unique_ptr<TIndiDefRec>> items;
  bool modified = false;
  std::string pisFileName;    // the settings file last loaded or saved
  std::string tableFileName;  // the table file last loaded

  int32_t count() const { return int32_t(items.size()); }

  // Each -1 when nothing fits (see the .cpp for the exact rules).
  int32_t dataColumnOfKind(uint8_t kind, int32_t index) const;
  int32_t dataRowOfKind(uint8_t kind, int32_t index) const;
  std::string titleTextOfKind(uint8_t kind, int32_t index) const;
  int32_t headingRow() const;
  int32_t keyHeadingColumn() const;
  int32_t firstDataRow() const;
  int32_t firstKeyColumn() const;
  // 1 or 2 for the first definition whose data or title cell this is; 0 none.
  uint8_t kindAtCell(int32_t col, int32_t row) const;
  // "manuelle Definition: Daten" / "…: Überschrift" lines, each ending in CR.
  std::string hintAtCell(int32_t col, int32_t row) const;

  void addRecognisedTitle(uint8_t kind, int32_t col, int32_t row);
  void clearAll();

  // The definition of that kind, appended when missing.
  TIndiDefRec &findOrAdd(uint8_t kind, int32_t index);
  // Takes every role of the cell away; a definition left with neither text
  // nor data column is deleted.
  void removeAtCell(int32_t col, int32_t row);
  // The cell is the title of the kind (cellText, trimmed, its heading; an
  // empty cell defines nothing) or its first data cell. The cell's former
  // roles are removed first.
  void defineTitle(uint8_t kind, int32_t index, const std::string &cellText, int32_t col, int32_t row);
  void defineData(uint8_t kind, int32_t index, int32_t col, int32_t row);

  // The ".pis" file; true on success. A file of another type leaves the list
  // empty. Saving writes the whole file at once.
  bool loadFromFile(const std::string &fileName);
  bool saveToFile(const std::string &fileName) const;
  // The file's lines (the form saveToFile writes) and the reading of lines.
  std::vector<std::string> toLines() const;
  bool fromLines(const std::vector<std::string> &lines);
};

// The manual definitions of the plan import: made at first use, kept until
// the program ends.
TIndiDefList &manualPlanDefinitions();
