#pragma once
// The table of what one person holds: one row per holding of a key or key
// bunch, optionally followed by rows for the keys on a held bunch, and one
// cell per chosen holding field (numbers 1 to 18, see the .cpp). The
// handover protocol prints it, from the person's current holdings or from the
// transfers just done.
//
// A field list text names the columns: ";"-separated base-32 codes, each a
// field number with bit 30 added when the field is shown; only shown codes
// make columns, in their order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateUnit.h"
#include "base/TableUnit.h"

class TDoneTransfersList;
class TOwnerInfo;

// The field numbers of the shown codes of a field list text.
std::vector<int32_t> parseFieldList(const std::string &text);
// The column title of a holding field ('' outside 1 to 18).
std::string holdingFieldTitle(int32_t field);

class TItemTableOfAPerson : public TTable {
 public:
  TItemTableOfAPerson() : TTable() {}

  int64_t personId = 0;

  // The person's current holdings (keys, then bunches, in stored order).
  // Both fills leave out the keys and bunches the user may not see (his
  // hidden locking systems and buildings).
  void fill(int64_t person, const std::string &fieldListText, bool withHeader, bool listBunchContents, bool listLost,
            bool ignoreCabinetRestriction);
  // The done transfers with the fixed fields 1, 2, 3, 4, 5 and 18.
  void fillFromTransfers(const TDoneTransfersList *transfers, bool withHeader, bool listBunchContents,
                         bool ignoreCabinetRestriction);
  // One row per holding of the person (owning its entry), no cells.
  void loadHoldings(int64_t person);
  void addHeaderRow(const std::vector<int32_t> &fields);
  void addItemCells(TTableRow *row, const std::vector<int32_t> &fields, int64_t item, int64_t person,
                    const TOwnerInfo *holding, bool indent, TPackedDate returnDate);
};

// One row per holding of the person that has a stored receipt document, its
// full path in cell 0; nullptr when there is none.
std::unique_ptr<TTable> collectHoldingDocuments(int64_t person);
// Deletes the receipt documents of all holdings of the person. Only regular
// files inside the documents folder go; a link among the receipts is left
// alone, never followed. False when a file that should go could not be
// deleted (the final deletion of a person stops there, so a retry finishes).
bool deleteHoldingDocuments(int64_t person);
