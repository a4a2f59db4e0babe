#pragma once
// Printing or exporting the records of a list page (doors, cylinders): the
// print-or-export window offers the shown record or all records of the
// listing, the page's columns and the templates of the record kind; the
// chosen records go out as a table through the order's template or into a
// spreadsheet.
//
// Order of checks: the right to print lists first (its refusal is shown by
// the rights check), then an open database, then something to print. A
// choice that gives no record is said once and makes no document; a print
// that failed is said once and shows no after-output window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"

class TFrameMotherCore;
class TPrintOrder;
class TTableCols;

// What one page prints.
struct TRecordListPrintKind {
  uint8_t recordClass = 0;   // dataset kind of the order and the title's class name
  std::string shownOption;   // "what" option 0: the shown record
  std::string listedOption;  // "what" option 1: the records of the listing
  TTableCols *columns = nullptr;
  std::string firstValue;    // the first of the order's placeholder texts
  std::string errorText;     // shown for an unexpected result of the output step
};

// The records a choice stands for: tag 0 the shown record (when there is
// one), tag 1 the listed records in list order; none for any other tag.
std::vector<int64_t> recordsForPrintChoice(int32_t what, int64_t shown, const std::vector<int64_t> &listed);

// The title of a list print: today's date, a blank and the class name
// (singular for the shown record, plural for the list).
std::string recordListPrintTitle(uint8_t recordClass, bool plural);

class TRecordListPrinter {
 public:
  TRecordListPrinter();
  ~TRecordListPrinter();

  // Opens the print-or-export window for the page's shown record or its
  // listing (the spreadsheet preselected with exportFlag) and makes the
  // document; true when one was made.
  bool print(const TFrameMotherCore &page, const TRecordListPrintKind &kind, bool exportFlag);
  // The step after the window: the title, then the chosen records out.
  // rOk when the choice was known (printed tells whether a document was
  // made), rErr for an unknown choice.
  TStandardResult runPrintOrder(TPrintOrder *order, bool &printed);

  // The last order (replaced by every print) and the template chosen last,
  // which the next print preselects.
  TPrintOrder *printOrder() const { return order_.get(); }
  int64_t lastTemplate = 0;

 private:
  std::shared_ptr<TPrintOrder> order_;
  const TFrameMotherCore *page_ = nullptr;
  TRecordListPrintKind kind_;
  bool printed_ = false;
};
