#pragma once
// What the handover engine asks of the document side and of the windows,
// without depending on either: the documents library and the shell install
// their implementations at start. Nothing installed means no receipt data and
// no page refresh.

#include <cstdint>
#include <string>

#include "base/PgmSetUnit.h"
#include "platform/RtlDate.h"

class TDoneTransfersList;
class TObject;
class TOwnerInfo;

class TReceiptServices {
 public:
  virtual ~TReceiptServices() = default;
  // When sender is a print order: its value of the placeholder
  // "handover.documentnumber", the document's date-time, the PDF's GUID and
  // the transfer type; true. False for any other sender.
  virtual bool printOrderReceiptInfo(TObject *sender, std::string &documentNumber, TDateTime &documentDateTime,
                                     TGUID &pdfGuid, int32_t &transferType) = 0;
  // A receipt for one holder entry; the entry (ownEntry) and the done
  // transfers (ownTransfers, may be null) are handed over and freed by the
  // callee. False when no receipt was made (the base makes none).
  virtual bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *doneTransfers,
                                   bool ownTransfers);
  // The handover protocol (loan overview) of a person: the done transfers
  // behind it (the return overview when their action is 8, which the
  // callers set after returns) or, with listHeldItems, the keys the person
  // holds now. False when none was made.
  virtual bool printHandoverProtocol(int64_t person, TDoneTransfersList *transfers, bool ownTransfers,
                                     bool listHeldItems);
  // Whether a signature pad program is there to sign a document (none
  // without the documents side).
  virtual bool signaturePadInstalled() { return false; }
};

// Installed by the documents side; null until then (no receipt data).
extern TReceiptServices *receiptServices;

// Refreshes the pages that show holdings after a handover was applied;
// installed by the shell, null in window-less runs.
extern void (*refreshAfterTransferHook)();
