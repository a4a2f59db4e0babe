/*
 * Reads classes, fields and locking-system codes by record id, without selecting the record;
 * without a store the results are 0 or empty texts.
 */
#include "handover/RecordPeekUnit.h"

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

uint8_t indexedRecordClass(int64_t id) {
  if (!DB) return 0;
  const uint8_t cls = DB->classOfId(id);
  return cls == 0 || cls == 99 ? DB->getRecordClass(id) : cls;
}

void peekDecodedFields(int64_t id, const std::string *keys, std::string *values, size_t count) {
  for (size_t k = 0; k < count; ++k) values[k].clear();
  if (!DB) return;
  DB->peekPlainFields(id, keys, values, count);
  for (size_t k = 0; k < count; ++k)
    if (!values[k].empty()) values[k] = decodeStoredValue(values[k]);
}

int64_t keysystemCodeOfText(int64_t id, const std::string &ks, bool ifPositive) {
  if (ks.empty()) return 0;
  // Up to nine digits cannot overflow stoll: "007" gives 7. With ifPositive, "0" gives 0, as does
  // any code below 1.
  if (ks.size() <= 9 && ks.find_first_not_of("0123456789") == std::string::npos) {
    const int64_t code = std::stoll(ks);
    return ifPositive && code < 1 ? 0 : code;
  }
  if (!DB) return 0;
  return ifPositive ? DB->getKeysystemCodeIfPositive(id) : DB->getKeysystemCode(id);
}
