#pragma once
// The receipt for one handover (issue, return, loss, find, defect): the
// print-or-export window with a single "what" option, then the document
// through the order's print handler and the after-PDF window.
//
// Also the documents side of handover/ReceiptServices: the receipt data a
// kept document hands to the done transfers, and the receipt and protocol
// entries the handover windows call (installDocumentsReceiptServices).

#include <cstdint>

#include "base/ErrorUnit.h"
#include "handover/ReceiptServices.h"

class TDoneTransfersList;
class TOwnerInfo;
class TPrintOrder;

// The "what" tag of the single receipt.
inline constexpr int32_t whatSingleReceipt = 20;

// The owner of the single receipt's print handler (one instance).
class TPrintWhat_forEinzelquittung {
 public:
  // what 20: the document, then the after-output step; 9 made, 10 failed,
  // 11 without order.
  TStandardResult printWhatHandler(TPrintOrder *order);
};
TPrintWhat_forEinzelquittung *singleReceiptPrintWhat();

// Prints a receipt for the holder entry (see ReceiptServices.h for what is
// handed over); nothing for no entry or without the right to print.
bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *doneTransfers, bool ownTransfers);

class TDocumentsReceiptServices : public TReceiptServices {
 public:
  bool printOrderReceiptInfo(TObject *sender, std::string &documentNumber, TDateTime &documentDateTime,
                             TGUID &pdfGuid, int32_t &transferType) override;
  bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *doneTransfers,
                           bool ownTransfers) override;
  bool printHandoverProtocol(int64_t person, TDoneTransfersList *transfers, bool ownTransfers,
                             bool listHeldItems) override;
  bool signaturePadInstalled() override;
};
// Makes the documents side the program's receipt services.
void installDocumentsReceiptServices();
