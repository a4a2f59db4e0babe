#include "tools/SpecialDeleteUnit.h"

#include <string>

#include "data/ItemLockUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

int32_t removeLinksToInactiveBuildings(uint8_t recordClass) {
  if (!DB) return -1;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) return -1;
  std::string other;
  if (DB->itemsLock) DB->itemsLock->findOtherUsersLock(other);
  if (!other.empty()) {
    DB->unlockDatabaseFile(token);
    return -1;
  }
  DB->reloadDB();
  DB->beginUpdate();
  int32_t removed = 0;
  TItemList ids;
  DB->getActiveIdsOfClass(recordClass, &ids);
  for (int64_t id : ids) {
    const int64_t building = DB->getFirstLinkedId(id, 2);
    if (building == 0 || DB->isActive(building)) continue;
    DB->unlink(id, building, recordClass, 2);
    ++removed;
  }
  DB->endUpdate();
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);
  return removed;
}
