// What loading an import table costs in memory, counted: this program
// replaces the allocator's entry points, so the most bytes held during a
// load show as a figure, without timing anything.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "exchange/ImportUnit.h"
#include "platform/Spreadsheet.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

int64_t heldBytes = 0, peakBytes = 0;

void noteAllocated(void *p) {
  heldBytes += int64_t(malloc_usable_size(p));
  peakBytes = std::max(peakBytes, heldBytes);
}

void *allocate(size_t n) {
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  noteAllocated(p);
  return p;
}

void release(void *p) {
  if (!p) return;
  heldBytes -= int64_t(malloc_usable_size(p));
  std::free(p);
}

// The most bytes held above the start while `load` runs.
template <class Load>
int64_t peakAbove(Load load) {
  const int64_t start = heldBytes;
  peakBytes = heldBytes;
  load();
  return peakBytes - start;
}

}  // namespace

void *operator new(size_t n) { return allocate(n); }
void *operator new[](size_t n) { return allocate(n); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }

namespace {

class ImportMemoryTest : public ImportTest {};

// A table whose one line is a long run of separators is refused at the cell
// limit with memory a small multiple of the file, not a cell's worth per
// byte; the handover import loads its tables the same way.
TEST_F(ImportMemoryTest, ALineOfSeparatorsIsRefusedAtTheCellLimitWithoutItsCells) {
  const std::string line(size_t(TSpreadsheetReadOptions().maxCells) + 1000, ';');
  const std::string file = writeText("semikolons.csv", "Name;Vorname\r\n" + line + "\r\n");
  for (int32_t content : {int32_t(kClassPerson), int32_t(kContentHandover)}) {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    imp.selectContentType(content, defaultImportFields(content));
    hooks.entries.clear();
    bool loaded = true;
    const int64_t peak = peakAbove([&] { loaded = imp.loadImportData(file, false); });
    EXPECT_FALSE(loaded) << content;
    EXPECT_TRUE(hooks.saw("2000000 Zellen")) << content;
    EXPECT_LT(peak, 4 * int64_t(line.size())) << content << ": " << peak << " bytes for a file of " << line.size();
  }
  // A file within the limits still reads whole.
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  ASSERT_TRUE(imp.loadImportData(writeText("klein.csv", "a;b;;c\r\n;;x\r\n"), false));
  EXPECT_EQ(imp.grid.colCount(), 4);
  EXPECT_EQ(imp.grid.cell(3, 1), " c");
  EXPECT_EQ(imp.grid.cell(2, 2), " x");
}

}  // namespace
