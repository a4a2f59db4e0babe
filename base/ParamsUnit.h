#pragma once
// The program's start-up switches, read through one object.
//
// Every command-line item is one line, exactly as given (not trimmed, not
// upper-cased). An item may start with "-", "/" or "\" (ignored); its name is
// everything up to the first ":" or "=", whichever comes first, and its value
// everything after that character. An item without either is a bare switch
// with an empty value. Names are compared without regard to case and are not
// trimmed: "Lng " is not "Lng". Of several items with the same name, every
// lookup and change sees only the first.
//
// The list may be edited (renamed, replaced, deleted items) before it is
// handed on, for example when the program restarts itself.

#include <cstdint>
#include <string>
#include <vector>

#include "base/SLUnit.h"

// One line per command-line item (the list methods are TStringList's).
class TPgmParams : public TStringList {
 public:
  // The arguments of the running program, without its own file name.
  TPgmParams();
  explicit TPgmParams(const std::vector<std::string> &items) { setItems(items); }

  // All items, and all items replaced (for tests and hand-over).
  std::vector<std::string> items() const;
  void setItems(const std::vector<std::string> &items);

  // --- lookups --------------------------------------------------------------
  // The 1-based index of the first item with that name, 0 when none (and for
  // an empty name); value receives its value part ("" for a bare switch or
  // when absent). The name may itself start with "-", "/" or "\".
  int32_t findParam(const std::string &name, std::string &value) const;
  // The same with the arguments the other way round.
  int32_t getParamValue(std::string &value, const std::string &name) const;
  // Just the value ("" when absent or bare).
  std::string getParamValue(const std::string &name) const;
  // True for a bare switch or a value that reads as the integer 1 ("1", "01").
  bool ParamExistsSimpleOrIs1(const std::string &name) const;
  // 255 absent; 1 bare or reading as 1; 0 reading as 0; 254 anything else.
  uint8_t ParamStatus(const std::string &name) const;

  // --- changes --------------------------------------------------------------
  // Removes the first item of that name; nothing when absent.
  void deleteParam(const std::string &name);
  // The first item of oldName becomes newName=value (newName alone when it had
  // no value); its leading "-", "/" or "\" is not kept. Nothing when absent.
  void RenameParam(const std::string &oldName, const std::string &newName);
  // With deleteIfEmpty and an empty value the item is deleted. Otherwise the
  // first item of that name, or a new last item, becomes name=value (name
  // alone for an empty value).
  void ParamReplaceValue(const std::string &name, const std::string &value, bool deleteIfEmpty);
  // ParamReplaceValue(newName, the value of sourceName, deleteIfEmpty).
  void ParamCopyAs(const std::string &sourceName, const std::string &newName, bool deleteIfEmpty);
};

// The program's single TPgmParams, created from the command line on first use.
TPgmParams &getPgmParams();
