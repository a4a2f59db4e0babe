#pragma once
// The tenant's name, branch and next form number: the three values of the
// settings record that printed forms use ("MandantName", "MandantBranch",
// "FormSeqNo"). The dialog shows and takes the NEXT number, the record keeps
// the last one used.
//
// Other workstations advance "FormSeqNo" whenever they print a form. A save
// therefore writes it only when the person changed the number in the dialog;
// when the stored number moved meanwhile, the person is shown the new value
// and asked before it is overwritten, so document numbers never repeat
// because a dialog stood open.

#include <cstdint>
#include <string>

class TMLStringList;

struct TTenantInfo {
  std::string name;
  std::string branch;
  std::string nextNumber;  // as the edit shows it: "0042", '' below 1
  // The stored "FormSeqNo" as found when the dialog was loaded.
  int32_t storedSeqNo = 0;
};

// The unit's phrase table ("MandantInfo").
TMLStringList *mandantInfoPhrases();

// The next form number as the dialog shows it: at least 4 digits, zero
// padded; '' for numbers below 1.
std::string formatNextFormNumber(int64_t next);
// The number edit's text as a 32-bit number; 0 for anything that is not one.
int32_t parseNextFormNumber(const std::string &text);

// Reads the values under the data-folder lock after a reload. False (the
// person told) when the lock is refused.
bool loadTenantInfo(TTenantInfo &info);
// Checks and stores the edited values; loaded is what loadTenantInfo gave.
// True when stored (the dialog closes); false keeps the dialog open (the
// person was told why, or declined to overwrite a number that moved).
bool saveTenantInfo(const TTenantInfo &loaded, const TTenantInfo &edited);
