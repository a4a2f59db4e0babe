// Fuzz target of the plan import's settings file (".pis"): any bytes are
// loaded, queried, saved and loaded again, which must give the same
// definitions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/ImportPlanDefUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TIndiDefList defs;
  if (!defs.loadFromFile(fuzzInputFile(data, size, "plan.pis"))) return 0;
  for (int32_t col = -1; col < 4; ++col)
    for (int32_t row = -1; row < 4; ++row) {
      defs.kindAtCell(col, row);
      defs.hintAtCell(col, row);
    }
  defs.headingRow();
  defs.keyHeadingColumn();
  defs.firstDataRow();
  defs.firstKeyColumn();
  for (uint8_t kind : {kPlanColumnKind, kPlanRowKind})
    for (int32_t index = -1; index < 20; ++index) {
      defs.dataColumnOfKind(kind, index);
      defs.dataRowOfKind(kind, index);
      defs.titleTextOfKind(kind, index);
    }
  const std::string saved = fuzzFolder() + "saved.pis";
  if (!defs.saveToFile(saved)) return 0;
  TIndiDefList again;
  if (!again.loadFromFile(saved) || again.toLines() != defs.toLines()) std::abort();
  return 0;
}
