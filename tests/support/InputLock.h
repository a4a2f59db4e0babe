#pragma once

// A record page's edit as another workstation makes it, for the tests that
// check who may change a record while a change waits for its save.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "data/MiniDBUnit.h"

// Locks a record for input as a record page does: under the data-folder
// lock, after a reload. False when another workstation holds it.
inline bool lockForInput(TMiniDB &db, int64_t id) {
  int32_t token = 0;
  EXPECT_TRUE(db.lockDatabaseFile(nullptr, token));
  db.reloadDB();
  const bool granted = db.lockRecordForEdit(id, false, token, false);
  if (granted) db.unlockDatabaseFile(token);
  return granted;
}

// Locks the record for input, sets one field, saves and unlocks it; false,
// changing nothing, when the record was not free.
inline bool changeFieldAsInput(TMiniDB &db, int64_t id, const std::string &field, const std::string &value) {
  if (!lockForInput(db, id)) return false;
  db.setValue(id, field, value);
  EXPECT_TRUE(db.saveAndUnlockRecord(id));
  return true;
}
