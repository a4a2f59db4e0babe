#pragma once
// Joining two neighbouring columns of the loaded import grid into one before
// the columns are mapped: a name and a second name become "name [second]"
// (the form the "(n12)" columns split again), "name second" or
// "name, second".
//
// The join works on the table import's grid as loaded: the chosen column
// and the one after it, every data row (however many), texts trimmed; the
// joined text keeps the leading blank every loaded cell has, and the second
// cell stays as it is. Rows whose second cell is empty are left alone. The
// headings are renewed afterwards.

#include <cstdint>
#include <string>
#include <vector>

class TTableImport;
class TStringGridModel;

// The dialog's joining styles (radio buttons 1 to 3).
enum TConcatStyle : int32_t { csBlank = 0, csComma = 1, csBrackets = 2 };

// The letters of the column choice: "A" to "Z".
std::vector<std::string> concatColumnLetters();
// The joined text of two trimmed texts ('' second: the first unchanged).
std::string joinCellTexts(const std::string &first, const std::string &second, TConcatStyle style);
// Joins column `column` (0 = "A") with the next in every row from firstRow
// on; the number of rows changed.
int32_t joinGridColumns(TStringGridModel &grid, int32_t column, TConcatStyle style, int32_t firstRow);
// The same on the table import's grid (data rows only, headings renewed).
int32_t joinSheetColumns(TTableImport &import, int32_t column, TConcatStyle style);
