#pragma once
// Transfer orders: one movement of copies of one key (or key bunch) between
// two holders, and its execution on the global record store.
//
// Actions and their sides (sign = direction of the key's stock change):
//   1 order (delivery)  maker -> cabinet                         +1
//   2 issue             cabinet -> person or bunch               -1
//   3 return            person or bunch -> cabinet               +1
//   4 defect            cabinet -> defect pile                   -1
//   5 lost              person -> lost pile (id = the person)    -1
//   6 found             lost pile -> cabinet                     +1
//   7 defect revoked    defect pile -> the entry's cabinet       +1
//
// execute() changes, under the data-folder lock and the record locks of the
// key and the record-backed sides: the key's "cnt" and "total", the
// key-cabinet link values "ct" and "tl", the key's holder entries, on an
// issue the engraving list and the unique piece, and writes one action
// journal line. The data-folder lock, the change block and the record locks
// nest (record locks are counted per holder), so a caller that holds them
// for a list of orders keeps them all through the list and the store is
// saved once at its end.
//
// execute() makes no rights check: its callers check the right of the
// action before they call it.

#include <cstdint>
#include <string>

#include "base/DateUnit.h"
#include "base/ListUnit.h"
#include "data/HolderUnit.h"

class TMiniDB;
class TQStringList;

struct THolderRef {
  OwnerType kind = owUnknown;
  int64_t id = 0;
};

class TTransferOrder : public TObject {
 public:
  int32_t action = 0;
  int64_t keyId = 0;
  std::string copyId;
  int64_t cabinetId = 0;
  std::string remark;
  std::string prevDateText;  // the worked-on entry's date "yyyy-mm-dd"
  std::string prevDocNo;
  std::string prevGuid;
  int64_t clerkId = 0;
  THolderRef source;
  THolderRef destination;
  TPackedDate issueDate = 0;
  // "yyyy-mm-dd", optionally a no-break space and the time; may be empty.
  std::string dateTimeText;
  TPackedDate deadline = 0;
  int32_t quantity = 0;
  int32_t maximum = 999;
  int32_t sign = 1;
  std::string docNo;
  std::string protocolId;
  int32_t basketRow = 0;
  bool done = false;
  std::string newGuid;  // the changed entry's GUID; '' when used up

  // Carries the order out; true when done. A refused lock, a key or a
  // receiving person or bunch that is missing or deleted, a holding that is
  // gone or holds fewer copies than asked, or an unknown action is shown
  // and changes nothing. locksHeld: the caller already holds the data-folder
  // lock and the record locks of this order's key and record-backed sides
  // (a list run under one lock), so they are not taken once more.
  bool execute(bool locksHeld = false);
};

// The earliest back-dated handover journaled since the program started,
// and whether a back-dating warning is due (0 nothing, 1 due, 2 shown).
extern TPackedDate earliestBackdatedDate;
extern int32_t backdatedWarningState;

// A count as stored (a key's "cnt", an entry's quantity); text that is not
// a whole number counts as 0.
int64_t storedCount(const std::string &text);
// A side that is a record (a cabinet, a storage, a person or a bunch), which
// is locked while an order is carried out.
bool isRecordSide(const THolderRef &side);
// A text for a value of a holder entry: cleaned, and the entry's separators
// ";" and "|" replaced by "," and "/".
std::string entryValueText(const std::string &text);

// The locks orders are carried out under: the data-folder lock, the store
// reloaded, then the record locks of the ids. A refusal is shown, and then
// nothing is held and the result is false.
bool lockForTransfer(TMiniDB *db, const TQStringList &ids, int32_t &token);
// Gives back the data-folder lock, and the record locks of the ids once
// their change is in the file (the store keeps them until then).
void unlockAfterTransfer(TMiniDB *db, TQStringList &ids, int32_t token);

// The journal line of a carried-out order (called by execute).
void writeTransferJournalLine(const TTransferOrder *order);

// A handover date with an optional time ("1.5.2024 9:05"): the packed date
// and, with a time, "yyyy-mm-dd" + no-break space + "hh:mm". False for a
// missing or invalid date or time.
bool parseHandoverDateTime(const std::string &text, TPackedDate &date, std::string &dateTimeText);

// Removes control characters from a text that goes into a record field or a
// journal line (line breaks and tabs become blanks).
std::string cleanTransferText(const std::string &text);
