/*
 * Stands in for the document side until one is installed: both hooks start null, and the print
 * methods only free what was handed to them and report that nothing was printed.
 */
#include "handover/ReceiptServices.h"

#include "handover/DoneTransfersUnit.h"

TReceiptServices *receiptServices = nullptr;
void (*refreshAfterTransferHook)() = nullptr;

bool TReceiptServices::printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *doneTransfers,
                                           bool ownTransfers) {
  if (ownEntry) delete entry;
  if (ownTransfers) delete doneTransfers;
  return false;
}

bool TReceiptServices::printHandoverProtocol(int64_t, TDoneTransfersList *transfers, bool ownTransfers, bool) {
  if (ownTransfers) delete transfers;
  return false;
}
