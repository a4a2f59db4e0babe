#pragma once
// Hand-made locking plans for the recognition and import tests: a grid model
// built from rows of tab-separated cells (grid column 1 is the first cell,
// grid row 1 the first row), and the heading words of the shipped file.

#include <string>
#include <vector>

#include "base/LngUnit.h"
#include "exchange/PlanRecognitionUnit.h"
#include "exchange/StringGridUnit.h"

inline void fillPlanGrid(TStringGridModel &grid, const std::vector<std::string> &rows) {
  size_t cols = 0;
  std::vector<std::vector<std::string>> cells;
  for (const std::string &row : rows) {
    std::vector<std::string> line;
    size_t start = 0;
    while (true) {
      const size_t tab = row.find('\t', start);
      line.push_back(row.substr(start, tab == std::string::npos ? tab : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    cols = std::max(cols, line.size());
    cells.push_back(std::move(line));
  }
  grid.fixedCols = 1;
  grid.fixedRows = 1;
  grid.setColCount(int32_t(cols) + 1);
  grid.setRowCount(int32_t(rows.size()) + 1);
  for (size_t r = 0; r < cells.size(); ++r)
    for (size_t c = 0; c < cells[r].size(); ++c) grid.setCell(int32_t(c) + 1, int32_t(r) + 1, cells[r][c]);
}

// What a recognition found, as one comparable value.
inline std::vector<int32_t> planRecognitionFigures(const TPlanRecognition &r) {
  std::vector<int32_t> figures(r.kindColumns.begin(), r.kindColumns.end());
  figures.insert(figures.end(), r.kindRows.begin(), r.kindRows.end());
  figures.insert(figures.end(), {r.headingRow, r.keyHeadingColumn, r.firstDataRow, r.firstKeyColumn, r.matrixLeft,
                                 r.matrixTop, r.matrixRight, r.matrixBottom, r.titles.count()});
  return figures;
}

// The shipped heading words in German.
inline TPlanWords shippedPlanWords() {
  TLngEnvironment language;
  language.loadLngFile(std::string(VAULTRA_FIXTURES) + "/../../resources/System/Languages/LockingPlan.lng", false);
  language.setLanguage(lngGerman, lngEnglish);
  return planWordsFrom(language);
}
