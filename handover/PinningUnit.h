#pragma once
// A lock cylinder's pinning: which pins sit in each of its pin chambers.
//
// The pinning text (field "cp" of the cylinder's partner record in the
// locksmith database) has three parts separated by tabs:
//   1. a text carried through unchanged (never shown),
//   2. the sums line: per chamber the last digit of its pin sum, "?" for an
//      invalid sum, a blank for a chamber without digit pin,
//   3. the layers: ";"-terminated lines, the rotor pins first, then each
//      build-up layer upward, one character per chamber.
// Anything after a third tab is dropped. Stored texts come from other
// workstations and older versions: missing tabs, more than nine layers or
// lines longer than seven chambers load without fault (the surplus is cut).
//
// The frame rows (pinningFrameRows) show the pinning as a cross-section:
// sums on top, the highest build-up layer next, the rotor pins at the
// bottom. TPinningModel is the editor behind the pinning window: 7 chambers
// by 9 layers of one-character cells, the chamber sums, which cells are
// offered, and the key cuts that open a cylinder with that pinning.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TStrings;

constexpr int32_t pinChambers = 7;
constexpr int32_t pinLayers = 9;

struct TPinningParts {
  std::string carried;  // part 1
  std::string sums;     // part 2
  std::string layers;   // part 3
};

// Splits at the first three tabs; a missing tab leaves the later parts empty.
TPinningParts splitPinningText(const std::string &text);

struct TPinningRow {
  std::string caption;  // German source text ("Summe", "Aufbaustifte", "Rotorstifte", "-")
  std::string value;
};

// The rows of the pinning frame; the single row "-" when the text has no sums
// or no layers.
std::vector<TPinningRow> pinningFrameRows(const std::string &text);

class TPinningModel {
 public:
  // Keeps part 1, ignores part 2 (the sums are recomputed) and fills the
  // cells from part 3: non-empty lines in order, the first to the rotor
  // layer; lines beyond the ninth and characters beyond the seventh are cut,
  // a blank leaves its cell empty.
  void load(const std::string &text);
  void clear();

  // chamber 0..6, layer 0..8; "" for an empty cell.
  const std::string &cell(int32_t chamber, int32_t layer) const;
  // What a cell keeps of a typed text: a lower-case letter turns upper-case;
  // anything but "-", "?", "/", a digit or A-Z leaves the cell empty.
  static std::string normalisedCellText(const std::string &typed);
  // Stores the normalised text and recomputes the sums. Returns the cell to
  // move the focus to (same layer, next chamber) when the cell is now filled
  // and that cell is offered; -1 otherwise.
  int32_t setCell(int32_t chamber, int32_t layer, const std::string &typed);

  // Layer 0 is always offered; a build-up cell when it or the cell below is
  // filled, so each chamber offers one empty cell above its highest pin.
  bool cellVisible(int32_t chamber, int32_t layer) const;
  // "" without digit pin; "?" for an invalid sum or one above 10; else the
  // last digit of the sum.
  const std::string &sumText(int32_t chamber) const { return sums_[static_cast<size_t>(chamber)]; }

  // The sums line and the layers text as written back (see the file comment).
  std::string sumsLine() const;
  std::string layersText() const;
  // carried + tab + sums line + tab + layers text.
  std::string pinningText() const;
  // The key cuts that open the cylinder, one line of digits each; false when
  // the list was cut at its limit.
  bool keyCuts(TStrings *lines) const;

 private:
  void updateSums();

  std::string carried_;
  std::array<std::array<std::string, pinLayers>, pinChambers> cells_{};
  std::array<std::string, pinChambers> sums_{};
};
