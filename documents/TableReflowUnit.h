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
// A table may stick out past its block, even into the page's margin, as
// long as it stays on the paper. One whose rows would reach past the paper's
// edge even with every column at its minimum would lose the words there; it
// is laid out to the printable area instead, in two more steps:
//  1. Its long words may be cut (DOMUnit: a word longer than
//     kUnbreakableWordEms): the columns narrow down to their longest piece
//     that stays whole (pieceMinWidth), and a word wider than its cell breaks
//     inside the cell.
//  2. When even that is wider than the printable area, the table keeps as
//     many columns as fit and continues the others in bands below its rows
//     (TBlockElement::splitIntoBands), each band as many as fit; a band, and
//     a table with bands, takes the first step whenever it is wider than the
//     printable area.
//
// Runs inside the table block's setBlockWidth request (build, distribute) and
// at the end of its createWrappedLines request (equaliseRowHeights).

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "documents/ObjectArenaUnit.h"
#include "documents/OutputAdapterForCanvasUnit.h"

class TBlockElement;
class TDomTable;

// How far a table reaches on its page, measured from where its available
// width begins: to the paper's right edge and to the printable area's.
// Unknown (infinite) inside a table cell.
struct TPageRoom {
  TPixel paper = std::numeric_limits<TPixel>::infinity();
  TPixel printable = std::numeric_limits<TPixel>::infinity();
  bool known() const { return paper < std::numeric_limits<TPixel>::infinity(); }
};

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
  int32_t pieceMinWidth = 0;  // the largest minimum of its cells when long words may be cut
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
  // The table continues its columns in bands: it is as wide as the width
  // available to it, so that its bands have that width too.
  bool banded = false;

  // Rows and columns from the tree below the table block.
  void build(TBlockElement *block);
  // The columns at which bands begin, ascending: none when every row stays
  // on the paper with the columns at their minima, or fits the printable
  // area at the minima of their pieces.
  std::vector<int32_t> bandStarts(const TPageRoom &room) const;
  // Column widths for the available width.
  void distribute(TPixel availableWidth, const TPageRoom &room = TPageRoom());
  // Width of one column and of its cells.
  void setColumnWidth(int32_t index, int32_t newWidth);
  // The sum of the cells' outer widths; the row block's width is set to it.
  TPixel rowWidth(TDomTableTR &row);
  // Row heights and the table's content height.
  void equaliseRowHeights();

 private:
  // A row's width for a set of column widths, as rowWidth would measure it
  // once the widths are set; with pieces, as if its long words were cut.
  TPixel rowWidthFor(const TDomTableTR &row, const std::vector<int32_t> &columnWidths, bool pieces = false) const;
  // The widest row for a set of column widths.
  TPixel widestRowFor(const std::vector<int32_t> &columnWidths, bool pieces = false) const;
};

// A cell's minimum: minimum content width plus horizontal extras.
int32_t cellMinimum(const TBlockElement &cell);
// A cell's maximum: its outer used width of kind 1.
int32_t cellMaximum(const TBlockElement &cell);
// A cell's minimum when its long words may be cut: the minimum content
// width of its pieces plus horizontal extras.
int32_t cellPieceMinimum(const TBlockElement &cell);
