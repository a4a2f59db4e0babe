// Fuzz target of the photo store: any bytes as the image of Persons.bdb,
// loaded as an opening would, every blob read, one stored and one deleted,
// and the image rebuilt and loaded again. Nothing is written to disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/BinDatabaseUnit.h"
#include "tests/support/FuzzSupport.h"

namespace {

void exercise(TBinDatabase &store) {
  store.isOpen = true;
  store.mergeFreeEntries();
  store.computeMaxId();
  std::string bytes;
  for (size_t i = 0; i < store.fat.size() && i < 1000; ++i) store.getBlob(store.fat[i].id, bytes);
  int32_t id = 0;
  const std::string photo(100, 'p');
  PutBlob(&store, id, 0, 0, photo.data(), int32_t(photo.size()));
  if (!store.fat.empty()) store.deleteBlob(store.fat.front().id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TBinDatabase store;
  if (store.parseImage(std::string(reinterpret_cast<const char *>(data), size))) {
    exercise(store);
    TBinDatabase again;
    if (again.parseImage(store.buildImage())) exercise(again);
    again.isOpen = false;  // never flushed
  }
  store.isOpen = false;
  return 0;
}
