#pragma once
// The table "Schlüssel und Besitzer": one row per holding of a key or key
// bunch by a person, per lost and per defect holding, optionally with the
// stock lying in a chosen cabinet, in the column order used when sorting by
// keys (17 columns, header row 0). Every data row remembers its key (idA)
// and its holder (idB).

#include <cstdint>
#include <string>

class TTable;

// The column indexes when sorted by keys.
enum TKeysAndHoldersColumn : int32_t {
  khKey = 0, khCopyId, khKeysystem, khKeyType, khStock, khTotal, khIssued, khAction, khQuantity, khHolder,
  khDepartment, khNumber, khRemark, khDoor, khBuilding, khCabinet, khHooks, khColumnCount
};

// keysystem: a locking-system code, 2147483647 for all. showLostAndDefect:
// unchecked leaves out lost and defect holdings. cabinet 0: any.
void buildKeysAndHoldersTable(TTable *table, int64_t keysystem, bool showLostAndDefect, bool departmentFilterOn,
                              const std::string &department, int64_t cabinet, bool stockRows);

// An integer cell's text rule: a plain whole number is an optional minus
// sign and digits without a leading zero ("0" itself included); a text of
// more than 9 characters counts only when it converts back to itself.
bool isPlainWholeNumber(const std::string &text);
