#pragma once
// Reading records for long lists without selecting each one. Selecting a
// record writes back the current record's changes and splits the new one's
// line into fields; a list over tens of thousands of records that needs one
// or two fields of each reads them straight from the lines instead.

#include <cstdint>
#include <string>

// A record's class from the store's index; the store's own reading for an
// id the index does not know (no record, a deleted one).
uint8_t indexedRecordClass(int64_t id);

// The decoded values of the fields keys[0..count) of a record, as the
// store's getValue gives them ('' for an absent field or record), read in
// one pass over its line.
void peekDecodedFields(int64_t id, const std::string *keys, std::string *values, size_t count);

// The locking-system code a record's decoded "ks" text stands for, as the
// store's getKeysystemCode gives it (ifPositive: getKeysystemCodeIfPositive).
// Plain digits are read here; any other text goes the store's way.
int64_t keysystemCodeOfText(int64_t id, const std::string &ks, bool ifPositive);
