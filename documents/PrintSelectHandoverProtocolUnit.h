#pragma once
// Handover protocols: for one person the keys the person holds (handover
// overview, the loan overview) or the keys just returned (return overview),
// through the print-or-export window; or, in one batch, one protocol PDF for
// every person the persons page lists, written into a chosen folder.
//
// A batch lists each person's own keys and draws one document number for all
// of its protocols; a file name that is taken gets " (2)" ... before ".pdf".

#include <cstdint>
#include <memory>

#include "base/ErrorUnit.h"

class TDoneTransfersList;
class TPrintOrder;

// "what" tags of the protocol window.
inline constexpr int32_t whatOneProtocol = 2;
inline constexpr int32_t whatProtocolBatch = 3;

class TSelWin_HandoverProtocol {
 public:
  int64_t person = 0;
  std::shared_ptr<TPrintOrder> order;  // the last order; its template is offered again

  // what 2: one protocol (9); what 3: the batch (7); other 10; 11 without order.
  TStandardResult protocolWhatHandler(TPrintOrder *order);
  // One protocol for the person into the order's file; true when made.
  bool printProtocolFor(int64_t person, TPrintOrder *order, bool withWait, bool withAfterOutput,
                        bool ownHoldings = false);
  // The batch over the persons the persons page lists.
  void printBatch(TPrintOrder *order);
};
// The one instance, made on the first call.
TSelWin_HandoverProtocol *handoverProtocolSelWin();

// Opens the protocol window for the person (class 5); transfers is the list
// behind the protocol (its action 8: a return overview), handed over with
// ownTransfers. False when nothing was printed.
bool printHandoverProtocol(int64_t person, TDoneTransfersList *transfers, bool ownTransfers, bool listHeldItems);

// The batch file name part of a person: "Nr" and display text, each cleaned
// (control and file-name characters to "_", at most 50 characters), joined
// with a blank; an empty "Nr" is "-".
std::string protocolFileNameOfPerson(int64_t person);
