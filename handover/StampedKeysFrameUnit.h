#pragma once
// The logic of the stamped keys window: the numbered copies of one key, one
// row per copy with its cabinet, hook and current holding; the popup's
// actions by the copy's holder kind; entering copies (a numbered range at
// once), changing a copy's cabinet and hook, deleting a copy. Choosing a
// handover action hands the action code and the copy back to the caller,
// which starts the handover (startStampedKeyAction).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "handover/UniquePiecesUnit.h"

// A numbered range "first-last": digits, one "-" after the first
// character, digits; 1 <= first < last and at most 100 steps. width: the
// number of characters before the "-" (the engravings keep leading zeros).
bool parseEngravingRange(const std::string &text, int64_t &first, int64_t &last, int32_t &width);
// The number with at least width digits (left-padded with "0").
std::string rangeEngraving(int64_t number, int32_t width);

// The popup entries a copy offers.
struct TStampedMenuState {
  bool issue = false, ret = false, lost = false, found = false, defect = false, notDefect = false;
  bool newEntry = true, editDepot = false, remove = false, showPerson = false;
};
// By the holder kind of the copy's holding; nullptr: no row selected.
TStampedMenuState stampedMenuState(const TUniquePieces_LineInfo *line);
// The condition under which an action code acts on the line.
bool stampedActionApplies(int32_t code, const TUniquePieces_LineInfo *line);

class TStampedKeys {
 public:
  int64_t keyId = 0;
  std::unique_ptr<TUniquePiecesList> pieces;
  int32_t chosenAction = 0;
  std::unique_ptr<TUniquePieces_LineInfo> chosenLine;  // the caller takes it

  // Reloads the copies of the key (0: the key shown), sorted by engraving.
  void fill(int64_t key);
  int32_t rowCount() const { return pieces ? pieces->count() : 0; }
  TUniquePieces_LineInfo *line(int32_t index) const { return pieces ? pieces->line(index) : nullptr; }
  // The six grid texts of a copy, each with one leading blank.
  std::array<std::string, 6> rowTexts(int32_t index) const;
  std::string keyNameText() const;
  std::string sumText() const;

  // A handover action of the popup: true when the line was taken out as
  // chosenLine (the window closes then).
  bool choose(int32_t code, int32_t index);
  // New, edit and delete change the key: right 1 for the key.
  bool mayChangeCopies() const;
  // Deletes the copy (phrase 290 for a handed-out one); true when deleted.
  bool deleteCopy(int32_t index);
  // Saves the editor: one engraving or a range (asked), with cabinet and
  // hook. False keeps the editor open (no engraving, refused lock).
  bool saveEditor(const std::string &engravingText, int64_t cabinet, const std::string &hookText,
                  const TUniquePieces_LineInfo *editedLine);

 private:
  // The cabinet and hook of a copy, its key's when it has none of its own.
  // The key's are looked up once per cabinet: the key's link list holds
  // all its copies, and reading it per row would cost the square of them.
  void copyHook(const TUniquePieces_LineInfo *line, int64_t &cabinet, std::string &hook) const;
  mutable std::map<int64_t, std::pair<int64_t, std::string>> keyHooks_;
};

// Starts what an action code of the window asks for on the copy: 2 an issue
// of the key with the engraving and the copy's cabinet, 3 the return of its
// holding, 4 a defect report with the engraving, 5 the loss and 6 the find
// of its holding, 7 the revoked defect, 12 the holder's record. True when
// something was started.
bool startStampedKeyAction(int32_t code, const TUniquePieces_LineInfo *line);
