// Fuzz target of the record store's snapshot reader: any bytes as the data
// folder's Data.qda, opened as the program opens it, every record read, and
// the file taken in again, then its lines handed to it as a read-only copy
// replays them. Nothing is saved. Only crashes, sanitizer
// reports, hangs and memory beyond the file's size count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    // The same bytes, line by line, as record lines handed to a read-only
    // copy, as a time-travel replay hands the journal's lines over.
    db.saveState = 4;
    db.autoSave = false;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    int64_t count = 0;
    for (size_t from = 0; from < bytes.size() && count < 2000; ++count) {
      const size_t end = std::min(bytes.find('\r', from), bytes.size());
      const std::string line(bytes.substr(from, end - from));
      // The line's own plain id where it begins with one (as a journal
      // entry's id mostly is), else one of a few.
      int64_t id = 0;
      for (size_t k = 2; line.size() > 2 && line.compare(0, 2, "i=") == 0 && k < line.size() && k < 8; ++k) {
        if (line[k] < '0' || line[k] > '9') break;
        id = id * 10 + (line[k] - '0');
      }
      db.setRecordFromLine(id > 0 ? id : 1 + count % 50, line);
      from = end + 1;
    }
    db.unselectRecord();
  }
  db.closeDatabase();
  return 0;
}
