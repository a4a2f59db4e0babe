#pragma once
// The key inventory through a spreadsheet: a counting list of every active
// key (locking system, key, stored available count, an empty column for the
// counted number) is written, filled in, and read back. Every row is checked
// before anything is booked; then all counted keys are booked under the
// data-folder lock and the whole-database lock, in one change block with one
// journal deferral: either every row is booked or none is.

#include <cstdint>
#include <string>

#include "base/ListUnit.h"

class TTable;

class TInvLine : public TObject {
 public:
  int64_t keyId = 0;
  int64_t keysystemCode = 0;  // 0: no locking system
  int64_t count = 0;          // the counted number, 0 or more
  int32_t row = 0;            // the sheet's row (the header is row 1)
};

class TInvLinesList : public TObjectOwnerList {
 public:
  int32_t emptyRows = 0;       // B and D both empty
  int32_t rowsWithoutCount = 0;
  int32_t linesRead = 0;
  TInvLine *line(int32_t index) const { return static_cast<TInvLine *>(get(index)); }
  void clear() override;
};

// The file the export wrote last (offered by the import).
extern std::string lastInventoryFile;

// A new table with the counting list (the caller frees it).
TTable *buildInventoryTable();
// Asks for a file and writes the counting list; needs right 11.
bool exportInventoryTemplate();
// Writes the counting list to the file (xlsx, ods or csv by its extension).
bool writeInventoryFile(const std::string &fileName);
// Asks for a file, reads, checks, confirms and books it; needs right 3.
bool importInventoryTaking();
// The same on a file already chosen (the question is still asked). False
// also when the booking could not be saved: it then waits in memory, with
// the whole database locked, for the store's next save.
bool importInventoryFile(const std::string &fileName);

// Checks every row of the sheet (the first row is the header); the first
// bad row is shown and false returned, nothing else happens.
bool readInvLines(TInvLinesList *list, const TTable *table);
// Books the lines in one change block; false when a key is no longer
// active (nothing booked then). The caller holds the locks.
bool applyInvLines(TInvLinesList *list);
bool applyInvLine(TInvLine *line);
