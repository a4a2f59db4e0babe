/*
 * Merges one grid column into its left neighbour, row by row. joinSheetColumns passes the import's
 * grid to joinGridColumns, which has joinCellTexts build each text, then renews headings and
 * notifies. Because the second cell survives, repeating a join appends its text again.
 */
#include "exchange/ConcatCellsUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/StringGridUnit.h"

std::vector<std::string> concatColumnLetters() {
  std::vector<std::string> letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
  return letters;
}

std::string joinCellTexts(const std::string &first, const std::string &second, TConcatStyle style) {
  const std::string a = trimStr(first);
  const std::string b = trimStr(second);
  if (b.empty()) return a;
  switch (style) {
    case csBlank:
      // The outer trim matters when the first text is empty: "" and "Ann" give "Ann", without a
      // leading blank.
      return trimStr(a + " " + b);
    case csComma:
      return trimStr(a + ", " + b);
    case csBrackets:
    default:
      return trimStr(a + " [" + b + "]");
  }
}

int32_t joinGridColumns(TStringGridModel &grid, int32_t column, TConcatStyle style, int32_t firstRow) {
  // The last column has no right neighbour, so it returns 0 before any update begins.
  if (column < 0 || column + 1 >= grid.colCount()) return 0;
  int32_t changed = 0;
  grid.beginUpdate();
  for (int32_t row = std::max(0, firstRow); row < grid.rowCount(); ++row) {
    const std::string second = trimStr(grid.cell(column + 1, row));
    if (second.empty()) continue;
    // Loaded cells carry a leading blank; the joined one keeps it.
    grid.setCell(column, row, " " + joinCellTexts(grid.cell(column, row), second, style));
    ++changed;
  }
  grid.endUpdate();
  return changed;
}

int32_t joinSheetColumns(TTableImport &import, int32_t column, TConcatStyle style) {
  const int32_t changed = joinGridColumns(import.grid, column, style, import.grid.fixedRows);
  import.refreshGridHeadings();
  // Runs even when no row changed.
  if (import.onChanged) import.onChanged();
  return changed;
}
