// Fuzz target of the Word template filling: any bytes opened as a .docx and
// filled as a receipt fills it, every placeholder found and replaced (a
// value with a line break, a long one, and the list as a table), then
// saved; nothing else touches the disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/TableUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/WordDocOLEUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  const std::string file = fuzzInputFile(data, size, "vorlage.docx");
  TWordOLE word;
  if (!word.open(file, false)) return 0;
  TTable table;
  table.setCellTextAt(0, 0, "Schlüssel");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Haupt");
  table.row(1)->getCell(1)->setInteger(3);
  const std::string values[] = {"15.06.2026", "Zeile 1\r\nZeile 2\rZeile 3\n", std::string(300, 'x'), "#Datum#"};
  size_t next = 0;
  for (const TPlaceholder &p : placeholderList()) {
    for (const std::string *name : {&p.germanName, &p.englishName}) {
      if (name->empty()) continue;
      const std::string search = "#" + *name + "#";
      if (p.key == "list") {
        if (word.find(search)) word.insertTable(&table);
      } else {
        word.replaceAll(search, values[next++ % 4]);
      }
    }
  }
  word.saveAs(fuzzFolder() + "ergebnis.docx", wdFormatDocumentDefault);
  return 0;
}
