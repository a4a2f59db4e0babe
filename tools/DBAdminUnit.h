#pragma once
// The field editor: one field of every record of one class changed at once
// (copy, move, remove, assign), optionally only where a field has or has not
// a value. It works on raw field keys, below the pages, so it guards what a
// raw write could break:
//  - every key read or written is 1 to 31 letters, digits or "_";
//  - the keys that make a record's identity, active state, links, holdings,
//    sealed texts and two-sided link attributes ("i", "c", "v", "own",
//    "pw", "pw2", "rg", "GUID", "l<digits>", "o<digits>") are refused;
//  - the chosen class's edit right is needed, as its page checks it;
//  - a database that must not be written (time travel, saving off) refuses.
// Values go through the store's setters, so any text (commas, line breaks)
// is coded as every other value.

#include <cstdint>
#include <string>

class TMLStringList;

enum TFieldEditOperation : int32_t { feoCopy = 0, feoMove = 1, feoRemove = 2, feoAssign = 3 };
enum TFieldEditCondition : int32_t { fecNone = 0, fecEquals = 1, fecNotEquals = 2 };

struct TFieldEditOrder {
  uint8_t recordClass = 5;
  TFieldEditCondition condition = fecNone;
  std::string conditionField;  // trimmed by the caller
  std::string conditionValue;  // as typed
  std::string source;          // trimmed by the caller
  std::string target;
  std::string value;           // for feoAssign, as typed
  TFieldEditOperation operation = feoMove;
};

TMLStringList *dbAdminPhrases();

// A key that the editor may read or write (see the file comment).
bool isFieldEditorKey(const std::string &key);
// The right index a change of records of the class needs.
int32_t fieldEditorRightOfClass(uint8_t recordClass);
// Runs the order. True when it ran (the dialog closes); false when refused
// (the person was told, nothing changed). changed gets the number of
// records written.
bool runFieldEdit(const TFieldEditOrder &order, int32_t *changed = nullptr);
