#pragma once
// Handovers from a table: a row of the table import whose content is
// "Schlüsselübergabe" names a key (or key bunch), a person (or key bunch),
// dates and a kind, and becomes up to three transfer orders, carried out as
// the handover page carries them out: an issue, then a return or a loss,
// then a defect.
//
// The row's values are the extra values of class 15 that the row pass
// collected ("transcnt", "transdate", "backdate", "deadline", "transtype",
// "BigKeyFlag", "rem", "rem2", "keyemboss"); its records are the row's slots
// of keys, persons, key bunches and cabinets, found or created before.
//
// The check run and the real run apply the same rules (checkHandoverRow)
// before a row writes anything: a row that names no key, no person, no date,
// or whose dates, count or kind cannot be read, is refused in both. No row
// drives a key's stock below zero: an issue or a defect of more copies than
// the key has in stock fails the row, in the check run as in the real run (a
// key the real run creates has none); nor does a return or a loss take more
// copies from a holder than it holds.
//
// Rights are checked per order before any order of the row is carried out,
// as the handover page checks them: the right of the action for the key,
// the cabinets the user may not use for it, and for an issue the double
// locks of the receiving holder. A refusal, and an order that the transfer
// itself refuses, fail the row; orders of earlier rows stay carried out.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/DateUnit.h"
#include "exchange/ImportCommon.h"

class TQStringList;
class TTransferOrder;
class TTransferOrderList;

// What a handover run keeps across its rows.
struct THandoverImportRun {
  bool checkOnly = false;
  // "bei Bedarf als Übergabe-Datum den 01.01.2020 nehmen".
  bool fictitiousDate = false;
  // The return-date column is among the chosen columns.
  bool returnDateColumnChosen = false;
  // A check run carries nothing out: the stock ("cnt") each key would have
  // after the rows checked so far, and the copies of each key each holder
  // would hold ("key|holder"). A record is named by its class and id, or, one
  // the real run creates (which starts without copies), by its class, "+"
  // and its upper-cased name until the check gives it the id the rows after
  // it find it by.
  std::map<std::string, int64_t> stockAfterRows;
  std::map<std::string, int64_t> heldAfterRows;
  // The orders carried out by a real run.
  int32_t ordersDone = 0;
};

// The kinds a "transtype" text names.
enum THandoverKind : int32_t { hkNone = 0, hkIssue = 1, hkReturn = 2, hkDefect = 3, hkLost = 4 };

// The date inside a cell text: from its first digit up to the first
// character that is no digit, "-", "." or "/", read in the date order in
// force (day required). 0 when there is none.
TPackedDate parseImportDate(const std::string &text);
// The kind named by a "transtype" text (a later kind wins over an earlier
// one); -1 for a non-empty text that names none.
int32_t handoverKindOfText(const std::string &text);
// Binds the order to the cabinet (or, without one, to the key's only
// cabinet): storage sides of kind 2 become kind 3 with the cabinet's id. A
// cabinet the key is not linked to changes nothing.
void setOrderCabinet(TTransferOrder &order, int64_t cabinet);

// The rules a row must pass before anything of it is written, the same in
// the check run and the real run: a slot counts with its record, or, when it
// has none yet, with the names the run finds or makes it by. False with the
// reason in error. A check run notes the stock the row leaves its key.
// A row without handover values passes.
bool checkHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                      THandoverImportRun &run);
// A check run gives a key, person or key bunch it will create an id (under
// which the rows after it find the record): what the rows so far left it
// moves there.
void noteCheckedNewRecord(THandoverImportRun &run, uint8_t recordClass, const std::string &name, int64_t id);
// The rights of the orders the row makes with the records it has: the
// right of the action for the key, the cabinets the user may not use for
// it, and for an issue the double locks of the receiving holder. False with
// the reason in error.
bool checkHandoverRights(std::string &error, const TQStringList &values, const TImportSlots &slots,
                         THandoverImportRun &run);
// One row of a real run, after checkHandoverRow passed and its records were
// found or made: the rights are checked and the orders carried out. error
// stays '' on success. A row without handover values does nothing.
bool importHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                       THandoverImportRun &run);
// The orders a row makes with the records of its slots (checkHandoverRow
// passed), in the order they are carried out; nullptr with the reason in
// error when the row fails, an empty list when it makes none.
std::unique_ptr<TTransferOrderList> buildHandoverOrders(std::string &error, const TQStringList &values,
                                                        const TImportSlots &slots, THandoverImportRun &run);
