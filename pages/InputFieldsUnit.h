#pragma once
// The input-field list of a record page: created by the page for its record
// class and its editor panel. Every list registers itself in one process-wide
// registry while it lives; destroying it frees the objects it holds. The
// pages of this program leave it empty.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/OwnedObjectUnit.h"

class TFieldList {
 public:
  // owner: the editor panel (opaque to the list).
  TFieldList(uint8_t recordClass, void *owner);
  ~TFieldList();
  TFieldList(const TFieldList &) = delete;
  TFieldList &operator=(const TFieldList &) = delete;

  uint8_t recordClass = 0;
  void *owner = nullptr;
  void *reference1 = nullptr;
  void *reference2 = nullptr;
  std::vector<std::unique_ptr<TObject>> items;
};

// The lists alive now, in order of creation.
const std::vector<TFieldList *> &fieldListRegistry();
