#pragma once
// Pieces of a lock cylinder booked as defect (destroyed) or lost, and such a
// booking revoked again.
//
// A booking is a new holder entry of the cylinder on the defect list (kind 6)
// or the lost list (kind 5) with quantity, date, remark and a document number
// drawn from the running form number; the cylinder's available count drops
// by the quantity. No handover journal line and no receipt are made.
//
// Inputs are checked before anything is drawn or written: a refused input
// uses up no form number. A booking that the store refuses (data-folder or
// record lock held elsewhere) is reported by the store's own message and
// counts as not booked, so the dialog stays open.
//
// A revoke books the entry's quantity back by the entry's GUID. Entries
// written by older versions have none; the cylinder's entries get one first,
// so that the booking can never reduce another entry of the same holder that
// shares the document number or date.

#include <cstdint>
#include <string>

class TOwnerInfo;

// The two actions of the dialog, in the order of its drop-down list.
enum TDefectCylAction : int32_t { dcaNone = -1, dcaDefect = 0, dcaLoss = 1 };

struct TDefectCylInput {
  std::string quantityText;
  TDefectCylAction action = dcaNone;
  std::string dateText;
  std::string remark;
};

enum TDefectCylResult : int32_t {
  dcrBooked = 0,
  dcrNoAction = 1,    // information phrase 232 shown
  dcrBadQuantity = 2, // error phrase 233 shown
  dcrBadDate = 3,     // error phrase 230 shown
  dcrRefused = 4,     // the store refused the booking (its message shown)
};

// Checks the input, draws the next form number and books the pieces on the
// cylinder. documentNumber: the number used ('' when none could be drawn).
TDefectCylResult bookDefectCylinder(int64_t cylinder, const TDefectCylInput &input, std::string &documentNumber);

// The dialog's date after one step of its up/down buttons, in display form:
// the text up to its first blank read as a date with a day (today when it is
// none), then the next (up) or previous day.
std::string stepDefectCylDate(const std::string &dateText, bool up);
// Today in display form (the dialog's starting date).
std::string todayDisplayText();

// True when the entry is a defect or loss that can be revoked.
bool isRevocableCylinderEntry(const TOwnerInfo *entry);
// "Defekt/Verlust widerrufen": needs right 3 and a defect or lost entry of
// the cylinder; asks first; books the entry's quantity back by its GUID
// (removing the entry at 0). True when the entry was changed.
bool revokeCylinderEntry(int64_t cylinder, const TOwnerInfo *entry);

// An entry of the unit's phrase table (entry 0 registers the table).
std::string defectCylPhrase(int32_t number);
