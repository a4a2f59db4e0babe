#pragma once
// Moving every building, door, key, cylinder and group from one locking
// system to another, without the window (tools/ui/KsToolFormUnitUi).

#include <cstdint>

// Refused (shown) without the rights of the move; else true.
bool changeKeysystemAssignmentsAllowed();
// "Umstellen": nothing when the codes are equal; else the question, then
// under the guard of the mass changes (the same locks as every other)
// every active record of the five classes whose positive code is the old
// one gets the new code ("" for 0), and the message. The number changed;
// -1 when it did not run.
int32_t changeKeysystemOfRecords(int64_t oldCode, int64_t newCode);
