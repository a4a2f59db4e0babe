// Table imports over records they made before: the same file once more
// changes nothing that is stored.
#include <string>

#include "exchange/ImportUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

// Imports one table twice into the same store and compares the stored files after both runs. Each
// case starts on an empty folder, and stored() takes the snapshot after each import.
class ImportUpdateTest : public ImportTest {
 protected:
  // The store and its time-travel journal as they stand after a run.
  TRunTrace stored() {
    TRunTrace trace = runTrace();
    // rfind with position 0 tests for a name beginning with "TimeTravel"; everything else but the
    // data file is dropped from the comparison.
    std::erase_if(trace, [](const auto &entry) {
      return entry.first != "Data.qda" && entry.first.rfind("TimeTravel", 0) != 0;
    });
    return trace;
  }
};

TEST_F(ImportUpdateTest, TheSameFileAgainChangesNothing) {
  struct Case {
    const char *what;
    int32_t type;
    const char *fields, *csv;
  } cases[] = {
      {"persons with building, remark and external id", 5, "166;169;170;179;176;177;",
       "Anna Alt;Einkauf;007;Haus A;erste<br>zweite;E1\r\nBert Berg;;12;;;E2\r\nCarl Cord;Lager;;Haus A;;\r\n"},
      {"persons by first and last name", 5, "167;168;169;", "Hans;Müller;Einkauf\r\nAnna;Berg;\r\n"},
      {"keys in a cabinet with counts and a piece", 4, "147;149;151;152;153;163;160;161;162;164;155;",
       "K1;Anlage A;0815;2;2;Schrank A;H1;2;3;017;Bem\r\nK2;Anlage A;;5;;Schrank A;H2;;*;;\r\n"},
      {"doors in a building with their cylinder", 3, "135;136;137;138;144;146;141;",
       "T1;Haus A;EG;Raum 1;Z1;Anlage A;Bem\r\nT2;;1. OG;;;;\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The third case's rows name this cabinet, so it is there before the first run.
    startOnEmptyFolder(false, [&] { make(8, "Schrank A"); });
    // A new TTableImport for each run, so the second knows the records only from the store.
    auto importFile = [&] {
      TTableImport imp;
      imp.options.canCreateKS = true;
      setUpImport(imp, c.type, c.fields, writeText("rows.csv", c.csv));
      return imp.importTable(false, false);
    };
    ASSERT_TRUE(importFile()) << hooks.texts().size();
    // The first run may create records; only what the second adds or alters counts.
    const TRunTrace first = stored();
    ASSERT_TRUE(importFile()) << hooks.texts().size();
    expectSameTraces(first, stored());
  }
}

}  // namespace
