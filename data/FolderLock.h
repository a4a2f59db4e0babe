#pragma once
// A short-lived hold of the data-folder lock of the global store, taken
// before reading what is then changed and released when it goes out of
// scope. Without a store, or when another workstation keeps the lock, it
// holds nothing: held() tells.

#include <cstdint>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

class TFolderLock {
 public:
  TFolderLock() { held_ = DB && DB->lockDatabaseFile(nullptr, token_); }
  ~TFolderLock() {
    if (held_) DB->unlockDatabaseFile(token_);
  }
  TFolderLock(const TFolderLock &) = delete;
  TFolderLock &operator=(const TFolderLock &) = delete;
  bool held() const { return held_; }

 private:
  int32_t token_ = 0;
  bool held_ = false;
};
