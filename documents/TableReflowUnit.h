#pragma once
// The grid of a table block: rows and columns collected from the draw tree,
// the available width distributed over the columns, every cell set to its
// column's width, and, after wrapping, all cells of a row as high as the
// highest one.
//
// Cells are counted by position only (colspan and rowspan have no effect).
// The first row decides the table's width: a table whose first row has fewer
// cells than later rows is as wide as that first row.
//
// Runs inside the table block's setBlockWidth request (build, distribute) and
// at the end of its createWrappedLines request (equaliseRowHeights).

#include <cstdint>
#include <memory>
#include <vector>

#include "documents/ObjectArenaUnit.h"
#include "documents/OutputAdapterForCanvasUnit.h"

class TBlockElement;
class TDomTable;

// The cells of one row.
class TDomTableTR : public TArenaObject {
 public:
  TDomTable *table = nullptr;
  TBlockElement *rowBlock = nullptr;
  TArenaVector<TBlockElement *> cells;  // td and th blocks in order (not owned)
};

// The cells of one column, top to bottom.
class TDomTableColumn {
 public:
  TDomTable *table = nullptr;
  int32_t index = 0;
  int32_t minWidth = 0;  // the largest minimum of its cells
  int32_t maxWidth = 0;  // the largest maximum of its cells
  int32_t width = 0;     // the width given to the column
  std::vector<TBlockElement *> cells;
};

class TDomTableColumns {
 public:
  TDomTable *table = nullptr;
  std::vector<std::unique_ptr<TDomTableColumn>> items;
  int32_t count() const { return static_cast<int32_t>(items.size()); }
};

class TDomTable {
 public:
  TBlockElement *tableBlock = nullptr;
  TArenaVector<std::unique_ptr<TDomTableTR>> rows;
  TDomTableColumns columns;

  // Rows and columns from the tree below the table block.
  void build(TBlockElement *block);
  // Column widths for the available width.
  void distribute(TPixel availableWidth);
  // Width of one column and of its cells.
  void setColumnWidth(int32_t index, int32_t newWidth);
  // The sum of the cells' outer widths; the row block's width is set to it.
  TPixel rowWidth(TDomTableTR &row);
  // Row heights and the table's content height.
  void equaliseRowHeights();
};

// A cell's minimum: minimum content width plus horizontal extras.
int32_t cellMinimum(const TBlockElement &cell);
// A cell's maximum: its outer used width of kind 1.
int32_t cellMaximum(const TBlockElement &cell);
