// Fuzz target of the KWD reading: any bytes read into the record table as
// the import reads a file, and the same bytes split into lines and read
// again, which must give the same records; every field and every record
// rule over every record (group information, master groups, members, the
// key merge, positions, length lists, key types); nothing touches a store
// or the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/ImportKwd2015Unit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  TKwdFile fromLines, file;
  const bool split = splitKwdLines(bytes, lines);
  const bool headerInLines = split && fromLines.parse(lines);
  if (file.parseBytes(bytes) != headerInLines) std::abort();
  if (!headerInLines) return 0;
  if (file.records.size() != fromLines.records.size()) std::abort();
  for (size_t i = 0; i < file.records.size(); ++i) {
    const TKwdRecord &a = file.records[i], &b = fromLines.records[i];
    if (a.kind != b.kind || a.fieldCount != b.fieldCount) std::abort();
    for (int32_t f = 0; f < a.fieldCount; ++f)
      if (GetKwdField(a, a.fieldBase + f) != GetKwdField(b, b.fieldBase + f)) std::abort();
  }
  file.checkKwdPositionsUnique();
  std::vector<std::string> list;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const TKwdRecord &r = file.records[i];
    for (int32_t f = 0; f < r.fieldCount; ++f) {
      const std::string value = GetKwdField(r, r.fieldBase + f);
      file.lookupKwdGroupInfo(value);
      file.resolveKwdMasterGroup(value);
      file.collectKwdGroupMembers(value, list);
      kwdPositionDigits(value);
      std::string length, offset, type;
      parseKwdLengthList(value, length, offset, type);
      kwdKeyTypeCode(value);
    }
    if (r.kind == 'K') {
      std::string name, number, ref, numbers;
      int64_t count = 0, total = 0;
      if (TKwdFile::readKwdKeyFields(r, name, number, ref, count) == 0)
        file.mergeKwdKeyRecords(name, ref, numbers, total);
    }
  }
  return 0;
}
