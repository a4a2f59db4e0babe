#include "exchange/StringGridUnit.h"

#include <algorithm>

#include "base/TableUnit.h"

void TStringGridModel::setColCount(int32_t count) {
  count = std::max(0, count);
  if (count == colCount_) return;
  colCount_ = count;
  for (auto &row : rows_) row.resize(size_t(count));
  changed();
}

void TStringGridModel::setRowCount(int32_t count) {
  count = std::max(0, count);
  if (count == rowCount()) return;
  rows_.resize(size_t(count), std::vector<TCell>(size_t(colCount_)));
  changed();
}

std::string TStringGridModel::cell(int32_t col, int32_t row) const { return cellText(col, row); }

const std::string &TStringGridModel::cellText(int32_t col, int32_t row) const {
  static const std::string none;
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount()) return none;
  return rows_[size_t(row)][size_t(col)].text;
}

void TStringGridModel::setCell(int32_t col, int32_t row, const std::string &text) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount()) return;
  rows_[size_t(row)][size_t(col)].text = text;
  changed();
}

TObject *TStringGridModel::tag(int32_t col, int32_t row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount()) return nullptr;
  return rows_[size_t(row)][size_t(col)].tag;
}

void TStringGridModel::setTag(int32_t col, int32_t row, TObject *tag) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount()) return;
  rows_[size_t(row)][size_t(col)].tag = tag;
  changed();
}

void TStringGridModel::clearCells() {
  for (auto &row : rows_)
    for (auto &c : row) c = TCell{};
  changed();
}

void TStringGridModel::endUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0 && pending_) {
    pending_ = false;
    if (onChanged) onChanged(*this);
  }
}

void TStringGridModel::changed() {
  if (updateCount_ > 0) {
    pending_ = true;
    return;
  }
  if (onChanged) onChanged(*this);
}

void fillGridModelFromTable(const TTable *table, TStringGridModel *grid, int32_t startCol, int32_t startRow,
                            bool blankPrefix) {
  if (!table || !grid) return;
  startCol = std::max(0, startCol);
  startRow = std::max(0, startRow);
  grid->beginUpdate();
  int32_t cols = startCol + 1;
  for (int32_t k = 0; k < table->count(); ++k) cols = std::max(cols, startCol + table->row(k)->count());
  if (grid->colCount() < cols) grid->setColCount(cols);
  grid->setRowCount(std::max(startRow + table->count(), grid->fixedRows + 1));
  for (int32_t r = startRow; r < grid->rowCount(); ++r)
    for (int32_t c = startCol; c < grid->colCount(); ++c) grid->setCell(c, r, std::string());
  for (int32_t k = 0; k < table->count(); ++k) {
    const TTableRow *row = table->row(k);
    for (int32_t i = 0; i < row->count(); ++i) {
      const std::string text = row->getCellText(i);
      if (!text.empty()) grid->setCell(startCol + i, startRow + k, blankPrefix ? " " + text : text);
    }
  }
  grid->endUpdate();
}
