// Fuzz target of the record store's snapshot reader: any bytes as the data
// folder's Data.qda, opened as the program opens it, every record read, and
// the file taken in again. Nothing is saved. Only crashes, sanitizer
// reports, hangs and memory beyond the file's size count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ItemListUnit.h"
#include "data/MiniDBUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  fuzzInputFile(data, size, "Data.qda");
  TMiniDB db;
  if (db.openDatabase(fuzzFolder(), "Data", "Vaultra")) {
    TItemList ids;
    db.getAllIds(&ids, false);
    std::string text;
    for (int32_t i = 0; i < ids.count() && i < 2000; ++i) {
      const int64_t id = ids.get(i);
      db.getRecordText(id, true, text);
      db.getValue(text, id, "name");
    }
    db.reloadDB();
  }
  db.closeDatabase();
  return 0;
}
