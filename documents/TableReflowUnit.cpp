#include "documents/TableReflowUnit.h"

#include <algorithm>
#include <cmath>

#include "documents/DOMUnit.h"

int32_t cellMinimum(const TBlockElement &cell) {
  const TPixel content = cell.widths.minContent.known ? cell.widths.minContent.value : 0;
  return static_cast<int32_t>(std::lround(content)) + cell.horizontalExtras();
}

int32_t cellPieceMinimum(const TBlockElement &cell) {
  const TPixel content =
      std::min(cell.minPieceContent, cell.widths.minContent.known ? cell.widths.minContent.value : 0);
  return static_cast<int32_t>(std::lround(content)) + cell.horizontalExtras();
}

int32_t cellMaximum(const TBlockElement &cell) {
  return static_cast<int32_t>(std::lround(outerUsedWidth(cell.widths, uwMaximum)));
}

void TDomTable::build(TBlockElement *block) {
  tableBlock = block;
  rows.clear();
  columns.items.clear();
  columns.table = this;
  if (!block || !block->children) return;
  rows.reserve(block->children->items.size());
  for (auto &child : block->children->items) {
    TBlockElement *rowBlock = child->asBlock();
    if (!rowBlock || rowBlock->tagId() != tagTr) continue;
    auto row = std::make_unique<TDomTableTR>();
    row->table = this;
    row->rowBlock = rowBlock;
    row->cells.reserve(rowBlock->children->items.size());
    for (auto &cellChild : rowBlock->children->items) {
      TBlockElement *cell = cellChild->asBlock();
      if (cell && cell->isTableCell()) row->cells.push_back(cell);
    }
    rows.push_back(std::move(row));
  }
  for (int32_t index = 0;; ++index) {
    auto column = std::make_unique<TDomTableColumn>();
    column->table = this;
    column->index = index;
    for (auto &row : rows) {
      if (index >= static_cast<int32_t>(row->cells.size())) continue;
      TBlockElement *cell = row->cells[static_cast<size_t>(index)];
      cell->widths.own.known = false;
      column->minWidth = std::max(column->minWidth, cellMinimum(*cell));
      column->maxWidth = std::max(column->maxWidth, cellMaximum(*cell));
      column->pieceMinWidth = std::max(column->pieceMinWidth, cellPieceMinimum(*cell));
      column->cells.push_back(cell);
    }
    if (column->cells.empty()) break;
    columns.items.push_back(std::move(column));
  }
}

void TDomTable::setColumnWidth(int32_t index, int32_t newWidth) {
  if (index < 0 || index >= columns.count()) return;
  TDomTableColumn &column = *columns.items[static_cast<size_t>(index)];
  column.width = newWidth;
  for (TBlockElement *cell : column.cells) {
    cell->widths.own.known = true;
    cell->widths.own.value = static_cast<TPixel>(newWidth - cell->horizontalExtras());
    cell->contentWidth = usedWidth(cell->widths, uwMinimum);
    cell->outerWidth = outerUsedWidth(cell->widths, uwMinimum);
  }
}

TPixel TDomTable::rowWidth(TDomTableTR &row) {
  TPixel sum = 0;
  for (TBlockElement *cell : row.cells)
    if (cell->widths.own.known) sum += cell->outerWidth;
  if (row.rowBlock) {
    row.rowBlock->contentWidth = sum;
    row.rowBlock->outerWidth = sum + static_cast<TPixel>(row.rowBlock->horizontalExtras());
  }
  return sum;
}

namespace {
// Layout widths are sums of measured lengths: a hair's breadth is no overflow.
constexpr TPixel kRoomSlack = 0.01f;

// Lets the content of a cell, and of the blocks in it, narrow down to its
// longest piece: a long word then breaks where its line ends. Tables inside
// keep their own widths.
void allowPieces(TBlockElement &block) {
  if (block.widths.minContent.known)
    block.widths.minContent.value = std::min(block.widths.minContent.value, block.minPieceContent);
  if (!block.children) return;
  for (auto &child : block.children->items)
    if (TBlockElement *inner = child->asBlock(); inner && inner->tagId() != tagTable) allowPieces(*inner);
}
}  // namespace

TPixel TDomTable::rowWidthFor(const TDomTableTR &row, const std::vector<int32_t> &columnWidths, bool pieces) const {
  // A cell is as wide as its column unless its declared width, min-width or
  // max-width says otherwise (a column of width 0 never got a width, and
  // such cells count 0).
  TPixel sum = 0;
  for (size_t i = 0; i < row.cells.size() && i < columnWidths.size(); ++i) {
    const int32_t w = columnWidths[i];
    if (w == 0 && columns.items[i]->width == 0) continue;
    const TBlockElement &cell = *row.cells[i];
    TBlockWidths cellWidths = cell.widths;
    cellWidths.own.known = true;
    cellWidths.own.value = static_cast<TPixel>(w - cell.horizontalExtras());
    if (pieces && cellWidths.minContent.known)
      cellWidths.minContent.value = std::min(cellWidths.minContent.value, cell.minPieceContent);
    sum += outerUsedWidth(cellWidths, uwMinimum);
  }
  return sum;
}

TPixel TDomTable::widestRowFor(const std::vector<int32_t> &columnWidths, bool pieces) const {
  TPixel widest = 0;
  for (const auto &row : rows) widest = std::max(widest, rowWidthFor(*row, columnWidths, pieces));
  return widest;
}

std::vector<int32_t> TDomTable::bandStarts(const TPageRoom &room) const {
  std::vector<int32_t> starts;
  const int32_t n = columns.count();
  if (!tableBlock || n < 2 || !room.known()) return starts;
  std::vector<int32_t> minima(static_cast<size_t>(n)), pieces(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    minima[static_cast<size_t>(i)] = columns.items[static_cast<size_t>(i)]->minWidth;
    pieces[static_cast<size_t>(i)] = columns.items[static_cast<size_t>(i)]->pieceMinWidth;
  }
  if (widestRowFor(minima) <= room.paper + kRoomSlack || widestRowFor(pieces, true) <= room.printable + kRoomSlack)
    return starts;
  // Whether the columns from first to before end fit the room at their
  // pieces' minima.
  std::vector<int32_t> band(static_cast<size_t>(n), 0);
  auto fits = [&](int32_t first, int32_t end) {
    std::fill(band.begin(), band.end(), 0);
    for (int32_t k = first; k < end; ++k) band[static_cast<size_t>(k)] = pieces[static_cast<size_t>(k)];
    return widestRowFor(band, true) <= room.printable + kRoomSlack;
  };
  // As few bands as hold the columns, each taking as many as fit (one too
  // wide alone has a band of its own) ...
  int32_t first = 0;
  for (int32_t i = 1; i < n; ++i)
    if (!fits(first, i + 1)) {
      starts.push_back(i);
      first = i;
    }
  // ... and as many columns in each as the count allows, so that the last
  // band is not left with a few.
  const size_t bands = starts.size() + 1;
  std::vector<int32_t> even;
  for (size_t b = 1; b < bands; ++b)
    even.push_back(static_cast<int32_t>((int64_t(n) * int64_t(b) + int64_t(bands) / 2) / int64_t(bands)));
  for (size_t b = 0; b < bands; ++b) {
    const int32_t from = b == 0 ? 0 : even[b - 1], to = b + 1 < bands ? even[b] : n;
    if (!fits(from, to)) return starts;
  }
  return even;
}

void TDomTable::distribute(TPixel availableWidth, const TPageRoom &room) {
  if (!tableBlock) return;
  const int32_t n = columns.count();
  // 1. The declared width.
  TPixel declared = usedWidth(tableBlock->widths, uwDeclared);
  if (declared > 0) {
    declared -= static_cast<TPixel>(tableBlock->horizontalExtras());
    setSizePixels(tableBlock->blockStyle.width, static_cast<int32_t>(std::lround(declared)));
  }
  // 2. The target.
  const TPixel target = declared > 0 && declared < availableWidth ? declared : availableWidth;

  // The narrowest each column goes: its minimum; its pieces' minimum when a
  // row would reach past the paper even so (past the printable area for a
  // table in bands). The first row's width decides how far the columns
  // narrow; once long words are cut, the widest row.
  std::vector<int32_t> minima(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) minima[static_cast<size_t>(i)] = columns.items[static_cast<size_t>(i)]->minWidth;
  const TPixel edge = banded || tableBlock->bandOf ? room.printable : room.paper;
  bool cutWords = false;
  if (n > 0 && room.known() && widestRowFor(minima) > edge + kRoomSlack) {
    cutWords = true;
    for (auto &row : rows)
      for (TBlockElement *cell : row->cells) allowPieces(*cell);
    for (int32_t i = 0; i < n; ++i)
      minima[static_cast<size_t>(i)] =
          std::min(minima[static_cast<size_t>(i)], columns.items[static_cast<size_t>(i)]->pieceMinWidth);
  }
  std::vector<int32_t> widths(static_cast<size_t>(n), 0);
  auto measured = [&] {
    if (cutWords) return widestRowFor(widths);
    return rows.empty() ? TPixel(0) : rowWidthFor(*rows.front(), widths);
  };
  auto widthsFor = [&](int64_t k) {
    for (int32_t i = 0; i < n; ++i) {
      const TDomTableColumn &c = *columns.items[static_cast<size_t>(i)];
      widths[static_cast<size_t>(i)] =
          static_cast<int32_t>(std::max<int64_t>(minima[static_cast<size_t>(i)], c.maxWidth - k));
    }
    return measured();
  };

  // 3. Shrink: all columns one pixel at a time from their maximum, each down
  // to its minimum, until the first row fits or no column can give more.
  // The first row's width never grows with k, so the k where the one-pixel
  // loop would stop is found by halving.
  int64_t maxGap = 0;
  for (int32_t i = 0; i < n; ++i)
    maxGap = std::max<int64_t>(maxGap,
                               int64_t(columns.items[static_cast<size_t>(i)]->maxWidth) - minima[static_cast<size_t>(i)]);
  int64_t low = 0, high = maxGap;
  while (low < high) {
    int64_t mid = low + (high - low) / 2;
    if (widthsFor(mid) <= target)
      high = mid;
    else
      low = mid + 1;
  }
  widthsFor(low);
  auto applyWidths = [&] {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t w = widths[static_cast<size_t>(i)];
      if (w != columns.items[static_cast<size_t>(i)]->width || w != 0) setColumnWidth(i, w);
    }
    TPixel first = rows.empty() ? 0 : rowWidth(*rows.front());
    tableBlock->widths.tableWidth.known = true;
    // A table with bands gives them the width it has.
    tableBlock->widths.tableWidth.value = banded && declared <= 0 ? std::max(first, target) : first;
    for (size_t r = 1; r < rows.size(); ++r) rowWidth(*rows[r]);
    return first;
  };
  // 4. The table takes the first row's width.
  TPixel tableWidth = applyWidths();

  // 5. Grow to the declared width: the rest is shared equally; what does not
  // divide evenly stays unused. The columns grow from the widths the shrink
  // gave them, never from their maxima: a table that had to be narrowed and
  // ended a few pixels short would otherwise spring back to the sum of its
  // maxima, past its own width and the page, and lose the words beyond the
  // edge.
  if (declared > 0 && tableWidth < declared && n > 0) {
    const std::vector<int32_t> base = widths;
    std::vector<int32_t> best = widths;
    int64_t extra = 0;
    // The rounds settle in a few steps; the bound keeps a first row with
    // fewer cells than columns from alternating for ever.
    for (int round = 0; round < 64; ++round) {
      for (int32_t i = 0; i < n; ++i)
        widths[static_cast<size_t>(i)] =
            static_cast<int32_t>(std::min<int64_t>(int64_t(base[static_cast<size_t>(i)]) + extra, maxStylePixels));
      const int64_t sum = static_cast<int64_t>(std::ceil(measured() - 1e-4f));
      // Cells with a declared width or min-width may not follow their
      // column: a round that would pass the declared width is not taken.
      if (sum > static_cast<int64_t>(std::floor(declared))) break;
      best = widths;
      int64_t next = extra + (static_cast<int64_t>(std::floor(declared)) - sum) / n;
      if (next <= extra) break;
      extra = next;
    }
    widths = best;
    applyWidths();
  }
}

void TDomTable::equaliseRowHeights() {
  if (!tableBlock) return;
  TPixel total = 0;
  for (auto &row : rows) {
    TPixel h = 0;
    for (TBlockElement *cell : row->cells) h = std::max(h, cell->outerHeight);
    for (TBlockElement *cell : row->cells) cell->setOuterHeight(h);
    if (row->rowBlock) {
      row->rowBlock->contentHeight = h;
      row->rowBlock->outerHeight = h + static_cast<TPixel>(row->rowBlock->extraVertical);
      total += row->rowBlock->outerHeight;
    }
  }
  // What stands between the rows outside any cell (a heading, a rule, a line
  // break) is placed there as well: the table is as high as all of it, or
  // whatever follows the table would be drawn over its last rows.
  if (tableBlock->children && tableBlock->children->fullLines)
    for (const TFullLineItem &item : tableBlock->children->fullLines->items) {
      if (item.block && item.block->tagId() != tagTr) {
        total += item.block->outerHeight;
      } else if (item.text && item.text->wrapped) {
        TPixel width = 0, height = 0;
        item.text->wrapped->wrappedSize(width, height);
        total += height;
      }
    }
  tableBlock->setContentHeight(total);
}
