/*
 * Turns the stored pinning text into display rows and into an editable grid of cells, and the grid
 * back into text. Both readers go through splitPinningText and layerLines, so they agree on what
 * counts as a layer. In the model the sums are derived from the cells: load and setCell finish by
 * recomputing them, and the writers then read both without changing either. The first part is kept
 * aside so that it returns unaltered.
 */
#include "handover/PinningUnit.h"

#include "base/SLUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/StockCountUnit.h"

namespace {

// The ";"-separated lines of a layers text, empty ones left out.
std::vector<std::string> layerLines(std::string layers) {
  std::vector<std::string> lines;
  while (!layers.empty()) {
    std::string line = nextSemicolonItem(layers);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

void trimRightBlanks(std::string &text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TPinningParts splitPinningText(const std::string &text) {
  TPinningParts parts;
  const size_t first = text.find('\t');
  // Without a tab, first is npos and the whole text becomes the carried part.
  parts.carried = text.substr(0, first);
  if (first == std::string::npos) return parts;
  const size_t second = text.find('\t', first + 1);
  parts.sums = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second == std::string::npos) return parts;
  const size_t third = text.find('\t', second + 1);
  parts.layers = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  return parts;
}

std::vector<TPinningRow> pinningFrameRows(const std::string &text) {
  std::vector<TPinningRow> rows;
  const TPinningParts parts = splitPinningText(text);
  if (!parts.sums.empty() && !parts.layers.empty()) {
    const std::vector<std::string> lines = layerLines(parts.layers);
    if (!lines.empty()) {
      rows.push_back({"Summe", parts.sums});
      for (size_t i = lines.size() - 1; i >= 1; --i) rows.push_back({"Aufbaustifte", lines[i]});
      rows.push_back({"Rotorstifte", lines.front()});
    }
  }
  if (rows.empty()) rows.push_back({"-", ""});
  return rows;
}

void TPinningModel::clear() {
  carried_.clear();
  for (auto &chamber : cells_)
    for (auto &c : chamber) c.clear();
  updateSums();
}

void TPinningModel::load(const std::string &text) {
  // Blanks are skipped below, so without this the previous pins would remain in those cells.
  clear();
  const TPinningParts parts = splitPinningText(text);
  carried_ = parts.carried;
  const std::vector<std::string> lines = layerLines(parts.layers);
  for (size_t layer = 0; layer < lines.size() && layer < pinLayers; ++layer) {
    const std::string &line = lines[layer];
    for (size_t chamber = 0; chamber < line.size() && chamber < pinChambers; ++chamber)
      if (line[chamber] != ' ') cells_[chamber][layer] = std::string(1, line[chamber]);
  }
  updateSums();
}

const std::string &TPinningModel::cell(int32_t chamber, int32_t layer) const {
  // at() throws for an index outside the grid; a negative one turns into a huge unsigned value and
  // throws as well.
  return cells_.at(static_cast<size_t>(chamber)).at(static_cast<size_t>(layer));
}

std::string TPinningModel::normalisedCellText(const std::string &typed) {
  if (typed.empty()) return std::string();
  char c = typed[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const bool allowed = c == '-' || c == '?' || c == '/' || isDigit(c) || (c >= 'A' && c <= 'Z');
  return allowed ? std::string(1, c) : std::string();
}

int32_t TPinningModel::setCell(int32_t chamber, int32_t layer, const std::string &typed) {
  std::string &target = cells_.at(static_cast<size_t>(chamber)).at(static_cast<size_t>(layer));
  target = normalisedCellText(typed);
  updateSums();
  // The bound is tested before cellVisible is called, because chamber 6 has no next chamber and
  // the lookup would throw.
  if (target.empty() || chamber + 1 >= pinChambers || !cellVisible(chamber + 1, layer)) return -1;
  return chamber + 1;
}

bool TPinningModel::cellVisible(int32_t chamber, int32_t layer) const {
  if (layer == 0) return true;
  return !cell(chamber, layer).empty() || !cell(chamber, layer - 1).empty();
}

void TPinningModel::updateSums() {
  for (size_t chamber = 0; chamber < pinChambers; ++chamber) {
    int32_t sum = 0;
    bool anyPin = false, invalid = false;
    for (const std::string &c : cells_[chamber]) {
      if (c.empty()) continue;
      const char first = c[0];
      // These marks add nothing to the sum. A lower-case x can come from load, which stores
      // characters as they stand, while setCell turns letters upper-case.
      if (first == '-' || first == '/' || first == 'X' || first == 'x') continue;
      if (!isDigit(first)) {
        invalid = true;
        break;
      }
      sum += first - '0';
      anyPin = true;
    }
    // Pins 4 and 6 add up to 10 and give "0"; 5 and 6 make 11 and give "?".
    if (!anyPin) sums_[chamber].clear();
    else if (invalid || sum > 10) sums_[chamber] = "?";
    else sums_[chamber] = std::string(1, static_cast<char>('0' + sum % 10));
  }
}

std::string TPinningModel::sumsLine() const {
  std::string line;
  for (const std::string &s : sums_) line += s.empty() ? std::string(" ") : s;
  trimRightBlanks(line);
  return line;
}

std::string TPinningModel::layersText() const {
  std::string text;
  for (size_t layer = 0; layer < pinLayers; ++layer) {
    std::string line;
    for (size_t chamber = 0; chamber < pinChambers; ++chamber) {
      const std::string &c = cells_[chamber][layer];
      line += c.empty() ? ' ' : c[0];
    }
    // Inner blanks stay because a character's position is its chamber: pins 3 and 5 in chambers 0
    // and 2 give "3 5". Trailing blanks can go, as load leaves chambers past the line's end empty.
    trimRightBlanks(line);
    if (!line.empty()) text += line + ";";
  }
  return text;
}

std::string TPinningModel::pinningText() const { return carried_ + "\t" + sumsLine() + "\t" + layersText(); }

bool TPinningModel::keyCuts(TStrings *lines) const { return fillPinningTable(layersText(), false, lines); }
