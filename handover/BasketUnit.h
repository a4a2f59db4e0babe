#pragma once
// The basket ("Gemerkte Datensätze / Warenkorb"): a program-wide table of
// remembered records, mostly keys and key bunches, that are later issued to
// a person, hung on a bunch or taken back in one run.
//
// Row 0 is the title row; data rows follow. A fresh table holds one empty
// data row without a record, the placeholder that the first added record
// fills. Rows made from a holder entry keep a copy of it: such a row stands
// for copies that are out and go back into a cabinet.
//
// TBasketApply is the logic of the window's "Ausführen": the checks, the
// questions with their own buttons, the run of the orders and what follows.
// It asks nothing itself: run() stops with the question that is due, the
// window asks it and calls answer(), then run() again. No question is asked
// while the data-folder lock is held.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/IntegerListUnit.h"
#include "base/TableUnit.h"
#include "handover/DoneTransfersUnit.h"

class TOwnerInfo;

struct TBasketStatisticsRec {
  int32_t rows = 0;
  int32_t keys = 0;
  int32_t bunches = 0;
  int32_t others = 0;
  int32_t heldByPerson = 0;
  int32_t notHeldByPerson = 0;
  int32_t withoutStock = 0;
};

class TBasketRow : public TTableRow {
 public:
  explicit TBasketRow(TTable *table) : TTableRow(table) {}
  ~TBasketRow() override;

  uint8_t recordClass = 0;
  int64_t itemId = 0;     // 0 only in the placeholder row
  int64_t cabinetId = 0;  // taken from or returned to; 0 none
  TOwnerInfo *holderInfo = nullptr;  // owned: the holding the row takes back

  void setCabinet(int64_t cabinet);
};

class TBasketTable : public TTable {
 public:
  TBasketTable();

  TBasketRow *basketRow(int32_t index) const { return dynamic_cast<TBasketRow *>(row(index)); }

  // The title row in the current language (made when the table is empty).
  bool writeHeader();
  // A row for the record; nullptr for a record the user may not see (his
  // hidden locking systems and buildings), as for no record.
  TBasketRow *addRecord(int64_t item, const std::string &engraving, int64_t cabinet, bool hasQuantity,
                        int32_t quantity);
  // A row for a holder entry; the row that already stands for it when there
  // is one; nullptr for the holding of a key the user may not see.
  TBasketRow *addHolding(const TOwnerInfo *entry);
  TBasketRow *findHoldingRow(const TOwnerInfo *entry) const;
  TBasketRow *emptyPlaceholderRow() const;
  // More than one data row, or one that is not the empty placeholder.
  bool hasAnyItems() const;
  // The data row indices (from 1 on) that hold a record.
  void allDataRows(TIntegerList &rows) const;
  TBasketRow *getRowTexts(int32_t index, std::string &engraving, std::string &quantity, std::string &deadline,
                          std::string &remark) const;
  // rOk with the order of the row, else rParametersErr (no row), 
  // rNumberIsZeroOrNegative, rNumberTooBig (more than the holding holds) or
  // rDateErr (a "Frist" that is no date), and no order.
  TStandardResult makeTransferOrder(int32_t index, std::unique_ptr<TTransferOrder> &order) const;
  // Orders of the rows (every row without marked); stops at the first failing row.
  TStandardResult fillTransferOrderList(TTransferOrderList *orders, const TIntegerList *marked,
                                        int32_t &failedRow) const;
  void makeStatistics(const TIntegerList *marked, TBasketStatisticsRec &m, TBasketStatisticsRec &u) const;
  // The check of an edit in place: "Menge" of a key or bunch row takes only
  // a whole number that is not negative.
  bool acceptsCellText(int32_t column, int32_t rowIndex, const std::string &text) const;
  // Every marked key or bunch row gets the cabinet; true when any changed.
  bool assignCabinets(const TIntegerList *marked, int64_t cabinet);
  // Deletes the listed rows (title kept).
  void deleteDataRows(const TIntegerList *rows);
  // Empties the data rows (title kept).
  void clearDataRows();
  // The remembered returns, each once, as rows; the list is freed. The number added.
  int32_t addRememberedReturns();
  // The holdings behind a list of done transfers (of its holder). The number added.
  int32_t addReturnsOfPerson(const TDoneTransfersList *list);
};

// The entries of "neuer Besitzer" in the modes issue (persons, class 5) and
// hang on a bunch (key bunches, class 14): the active records of the class
// that the user may see, with their display texts, in the order of the
// page that lists them.
std::vector<std::pair<std::string, int64_t>> basketOwnerChoices(uint8_t recordClass);

// The one basket of the program, made on first use and kept for the run.
TBasketTable *basketTable();

// ---- Ausführen ----

// The modes of the window: 1 issue to a person, 2 hang on a bunch, 3 return.
struct TBasketApplyInput {
  int32_t mode = 0;
  int64_t owner = 0;  // the chosen new holder; 0 none
  std::string dateText;
  bool printSingle = false;
  bool printOverview = false;
  bool overviewForAll = false;
  std::vector<int32_t> marked;  // the marked row indices
};

class TBasketApply {
 public:
  // The questions with own buttons; the phrase numbers are the text's.
  enum TQuestion : int32_t {
    bqNone = 0,
    bqNoRowMarked = 231,     // button 237: mark all and repeat
    bqUnmarkedRemain = 235,  // buttons 236 (only the marked), 237 (all)
    bqStockTooSmall = 226,   // button 227: go on
    bqCopyHeld = 246,        // button 247: go on
  };
  struct TPending {
    TQuestion question = bqNone;
    std::string text;
    std::vector<std::string> buttons;  // own buttons; the box adds Cancel
  };

  TBasketApply(TBasketTable *table, const TBasketApplyInput &input);
  ~TBasketApply();

  // Runs on until it ends or a question is due; true when a question is due
  // (pending()). The answer: 1 the first own button, 2 the second, 0 any other.
  bool run();
  void answer(int32_t button);
  const TPending &pending() const { return pending_; }

  // What the window shows afterwards.
  bool finished() const { return step_ == sEnd; }
  bool executed() const { return executed_; }     // orders were run (some may have failed)
  bool markedAll() const { return markedAll_; }   // the window marks all rows
  bool showCabinetPanel() const { return showCabinetPanel_; }
  bool hideWindow() const { return hideWindow_; }  // no row left
  // Called as soon as the execution has left no row: the window hides then,
  // before the receipts are printed, so that their print choice, which opens
  // in the main window, is not covered by it.
  std::function<void()> whenEmptied;
  // Called right before a receipt is printed: its print choice opens in the
  // main window, so a window that still shows rows steps back meanwhile.
  std::function<void()> whenPrinting;
  bool leaveMode() const { return executed_; }     // back to mode 0
  const TIntegerList &marked() const { return marked_; }
  int32_t doneCount() const { return doneCount_; }

 private:
  enum TStep : int32_t { sRights, sChooseRows, sOrders, sStock, sTexts, sCopies, sDoubleLock, sExecute, sEnd };
  void stop() { step_ = sEnd; }
  void ask(TQuestion question, const std::string &text, std::vector<std::string> buttons);
  void stepRights();
  void stepChooseRows();
  void stepOrders();
  void stepStock();
  void stepCopies();
  void stepExecute();
  void afterExecution();
  void printReceipts();

  TBasketTable *table_;
  TBasketApplyInput input_;
  TIntegerList marked_;
  TStep step_ = sRights;
  TPending pending_;
  THolderRef destination_;
  TPackedDate date_ = 0;
  std::unique_ptr<TTransferOrderList> orders_;
  std::unique_ptr<TDoneTransfersList> done_;
  TOrderListRecheck recheck_;
  bool stockAsked_ = false;
  bool executed_ = false;
  bool markedAll_ = false;
  bool showCabinetPanel_ = false;
  bool hideWindow_ = false;
  int32_t doneCount_ = 0;
};
