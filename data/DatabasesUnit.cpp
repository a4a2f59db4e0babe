/*
 * Default answers that amount to an empty, read-only database: texts come back cleared, counts are
 * zero, settings and values written are dropped, and presence, ownership and saving report false.
 * Output parameters still end in a defined state, so a caller can invoke an operation a descendant
 * did not override.
 */
#include "data/DatabasesUnit.h"

#include "base/WideSLUnit.h"

TQuelmDatabaseBasis::~TQuelmDatabaseBasis() = default;

void TQuelmDatabaseBasis::getFileGuid(std::string &text) { text.clear(); }

bool TQuelmDatabaseBasis::isOwnGuid(const std::string &) { return false; }

void TQuelmDatabaseBasis::getTitle(std::string &text) { text.clear(); }

TDatasetBasis *TQuelmDatabaseBasis::createDataset(int32_t index) { return new TDatasetBasis(this, index); }

TObjectOwnerList *TQuelmDatabaseBasis::getTables() {
  // The unique_ptr stays the owner, so callers must not delete the list they receive.
  if (!tables) tables = std::make_unique<TObjectOwnerList>();
  return tables.get();
}

void TQuelmDatabaseBasis::listRecords(int32_t, bool, TWStringList *&list, bool &status) {
  // A list passed in keeps its content; nothing is cleared.
  if (!list) list = new TWStringList();
  status = false;
}

void TQuelmDatabaseBasis::readRecords(int32_t, int64_t, bool, TWStringList *&list) {
  if (!list) list = new TWStringList();
}

void TQuelmDatabaseBasis::getSetting(std::u16string &text, const std::u16string &) { text.clear(); }

void TQuelmDatabaseBasis::setSetting(const std::u16string &, const std::u16string &) {}

int32_t TQuelmDatabaseBasis::getItemCount() { return 0; }

bool TQuelmDatabaseBasis::save() { return false; }

void TDatasetBasis::getValue(std::string &text, const std::string &) { text.clear(); }

void TDatasetBasis::setValue(const std::string &, const std::string &) {}

bool TDatasetBasis::isPresent() { return false; }
