// Fuzz target of the field dictionary (System/Fields.csv): any bytes loaded
// as its text and the fields looked up as the lists and documents do. Only
// crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/SLUnit.h"
#include "data/ListFieldsUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TFields fields;
  TFields::loadFromText(&fields, std::string(reinterpret_cast<const char *>(data), size), "Fields.csv", true);
  for (int32_t id : {0, 1, 100, 1000}) TFields::findById(&fields, id);
  for (uint8_t classId : {uint8_t(2), uint8_t(3), uint8_t(6)}) {
    TFields::findByColumn(&fields, classId, "name");
    TFields::findField(&fields, classId, "nr");
    TStringList names;
    TFields::listFieldsOfClass(&fields, classId, true, true, true, true, &names);
  }
  TFields::findByKey(&fields, "door.lock.lockid");
  for (int32_t i = 0; i < fields.count() && i < 1000; ++i) {
    std::string title;
    fields.field(i)->columnTitle(title);
  }
  return 0;
}
