#pragma once
// Putting all keys of one locking system into one key cabinet, without the
// window (tools/ui/CabinetToolFormUnitUi).

#include <cstdint>

bool assignKeysToCabinetAllowed();
// "Ausführen": the question, then under the guard of the mass changes
// every key (active or not) of the system, only those without a cabinet
// when onlyOrphans, gets the cabinet as its only one (0 takes it out of its
// cabinet), and the message. Only keys whose link was set count. -1 when it
// did not run.
int32_t assignKeysOfSystemToCabinet(int64_t keysystemCode, int64_t cabinet, bool onlyOrphans);
