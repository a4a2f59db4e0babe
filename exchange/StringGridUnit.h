#pragma once
// The grid model that imports and exports work on: a rectangle of cells, each
// with a text and a tag, with leading fixed rows and columns. Windows only
// show it (a Qt table view over this model); reading a sheet into it,
// splitting and transposing it and writing it out happen here, without Qt.
// It is not the window's string grid (TStringGrid of shell/ui/GridHelpers.h):
// both are linked into the program, so the two classes must never share a
// name.
//
// Coordinates are (column, row), 0-based, as the import code uses them.
// Reading outside the grid gives '' and no tag; writing outside it does
// nothing (grow it first with setColCount / setRowCount).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/OwnedObjectUnit.h"

class TTable;

class TStringGridModel : public TObject {
 public:
  struct TCell {
    std::string text;
    TObject *tag = nullptr;  // not owned
  };

  int32_t colCount() const { return colCount_; }
  int32_t rowCount() const { return int32_t(rows_.size()); }
  // Growing adds empty cells; shrinking drops cells.
  void setColCount(int32_t count);
  void setRowCount(int32_t count);
  int32_t fixedCols = 0;
  int32_t fixedRows = 0;

  std::string cell(int32_t col, int32_t row) const;
  // The same text without a copy; valid until the cell changes.
  const std::string &cellText(int32_t col, int32_t row) const;
  void setCell(int32_t col, int32_t row, const std::string &text);
  TObject *tag(int32_t col, int32_t row) const;
  void setTag(int32_t col, int32_t row, TObject *tag);
  // Empties every cell (texts and tags); the size stays.
  void clearCells();

  // Changes between begin and end are announced once, at the outermost end.
  void beginUpdate() { ++updateCount_; }
  void endUpdate();
  int32_t updateCount() const { return updateCount_; }
  // Called after a change outside an update, or at the end of the outermost one.
  std::function<void(TStringGridModel &)> onChanged;

 private:
  void changed();
  std::vector<std::vector<TCell>> rows_;
  int32_t colCount_ = 0;
  int32_t updateCount_ = 0;
  bool pending_ = false;
};

// Writes the table's rows into the grid from (startCol, startRow) on: the
// cells from there are emptied first, the grid grows to the table (at least
// one row beyond the fixed rows), blankPrefix puts a blank before each text.
void fillGridModelFromTable(const TTable *table, TStringGridModel *grid, int32_t startCol, int32_t startRow,
                            bool blankPrefix);
