// Fuzz target of the record store's snapshot reader: any bytes as the data
// folder's Data.qda, opened as the program opens it, every record read, and
// the file taken in again, then its lines handed to it as a read-only copy
// replays them. Nothing is saved. Crashes, sanitizer reports, hangs and
// memory beyond the file's size count, and so does a difference between the
// read-only copy, which puts each line in place at once, and a store that
// may save, which selects, fills and writes the record back: after every
// line the record's line, class, active flag and texts are the same in
// both, and at the end every line of the two stores.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/MiniDBUnit.h"
#include "tests/support/FuzzSupport.h"

namespace {

// Class 3 gets its display text and description from routines, which must
// see the same fields either way; the others show their name.
void showFields(std::string &out, int64_t id, TQStringList *fields, uint8_t) {
  std::string name;
  fields->getValue(name, 'n');
  out = std::to_string(id) + ":" + std::to_string(fields->Count()) + ":" + decodeStoredValue(name);
}

void describeFields(std::string &out, int64_t, TQStringList *fields, uint8_t variant) {
  out = fieldsToRecordLine(fields) + "/" + std::to_string(variant);
}

[[noreturn]] void differ(const char *what, int64_t id, const std::string &plain, const std::string &copy) {
  std::fprintf(stderr, "read-only copy differs from the plain store: %s of id %lld\nplain: %s\ncopy:  %s\n", what,
               static_cast<long long>(id), plain.c_str(), copy.c_str());
  std::abort();
}

void compareRecord(TMiniDB &plain, TMiniDB &copy, int64_t id) {
  std::string a, b;
  const bool inPlain = plain.getRecordLine(id, a), inCopy = copy.getRecordLine(id, b);
  if (inPlain != inCopy || a != b) differ("line", id, a, b);
  if (plain.lineOfId(id) != copy.lineOfId(id))
    differ("line number", id, std::to_string(plain.lineOfId(id)), std::to_string(copy.lineOfId(id)));
  if (plain.classOfId(id) != copy.classOfId(id))
    differ("class", id, std::to_string(plain.classOfId(id)), std::to_string(copy.classOfId(id)));
  if (plain.isActive(id) != copy.isActive(id))
    differ("active flag", id, std::to_string(plain.isActive(id)), std::to_string(copy.isActive(id)));
  plain.getDisplayText(a, id);
  copy.getDisplayText(b, id);
  if (a != b) differ("display text", id, a, b);
  plain.getCachedDescription(a, id, false);
  copy.getCachedDescription(b, id, false);
  if (a != b) differ("description", id, a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  fuzzInputFile(data, size, "Data.qda");
  // The plain store's own folder, with the same file.
  const std::string plainFolder = fuzzFolder() + "plain/";
  std::error_code ec;
  std::filesystem::remove_all(plainFolder, ec);
  std::filesystem::create_directories(plainFolder, ec);
  std::ofstream(plainFolder + "Data.qda", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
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
    TMiniDB plain;
    const bool compare = plain.openDatabase(plainFolder, "Data", "Vaultra");
    plain.autoSave = false;
    for (TMiniDB *store : {&db, &plain}) {
      store->setDisplayFunction(3, showFields);
      store->setDescriptionFunction(3, describeFields);
    }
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
      if (id <= 0) id = 1 + count % 50;
      db.setRecordFromLine(id, line);
      if (compare) {
        plain.setRecordFromLine(id, line);
        db.unselectRecord();
        plain.unselectRecord();
        compareRecord(plain, db, id);
      }
      from = end + 1;
    }
    db.unselectRecord();
    if (compare) {
      plain.unselectRecord();
      if (!plain.lines != !db.lines) std::abort();
      const int32_t n = plain.lines ? plain.lines->Count() : 0;
      if (db.lines && db.lines->Count() != n)
        differ("line count", 0, std::to_string(n), std::to_string(db.lines->Count()));
      for (int32_t i = 0; i < n; ++i)
        if (plain.lines->Strings(i) != db.lines->Strings(i))
          differ("stored line", i, plain.lines->Strings(i), db.lines->Strings(i));
      if (plain.lastId != db.lastId) differ("last id", 0, std::to_string(plain.lastId), std::to_string(db.lastId));
      for (int64_t id = 1; id <= std::min<int64_t>(plain.lastId, 5000); ++id) compareRecord(plain, db, id);
    }
    plain.closeDatabase();
  }
  db.closeDatabase();
  return 0;
}
