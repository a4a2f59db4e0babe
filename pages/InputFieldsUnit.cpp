/*
 * Constructor and destructor keep the registry exact: each object's address is appended on
 * creation and erased on destruction, so no pointer to a dead list remains.
 */
#include "pages/InputFieldsUnit.h"

#include <algorithm>

namespace {
std::vector<TFieldList *> &registry() {
  static std::vector<TFieldList *> lists;
  return lists;
}
}  // namespace

TFieldList::TFieldList(uint8_t recordClass, void *owner) : recordClass(recordClass), owner(owner) {
  registry().push_back(this);
}

TFieldList::~TFieldList() {
  auto &lists = registry();
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

const std::vector<TFieldList *> &fieldListRegistry() { return registry(); }
