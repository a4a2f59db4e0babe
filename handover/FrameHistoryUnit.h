#pragma once
// The logic of the journal page: which journal lines a search shows, the nine
// texts of each row, the kind and engraving filters, the date of the
// matching return or issue of a handover line, the commands a line allows,
// deleting marked lines and finding a line's receipt document.
//
// Every action re-reads its line through the row's tag (year << 19 | index),
// never from the grid's texts. The page (handover/ui/FrameHistoryUnitUi)
// shows the rows and forwards the commands.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/HistoryUnit.h"

namespace FrameHistoryUnit {
std::string phraseText(int32_t number);
}  // namespace FrameHistoryUnit

// The words that ask for the whole journal (compared case-sensitively).
bool isWholeJournalWord(const std::string &name);
// The class combo's entry index → record class (0 keys 4, 1 persons 5, 2
// users 1; anything else 0) and back (-1 for 0).
uint8_t historyClassOfIndex(int32_t index);
int32_t historyIndexOfClass(uint8_t recordClass);

// The kind filters of the options panel and the engraving filter.
struct THistoryFilter {
  bool handover = true;  // "Ausgabe/Rücknahme "
  bool created = true;   // "Neu "
  bool renamed = true;   // "Umbenannt "
  bool deleted = true;   // "Löschung "
  bool quantity = true;  // "Anzahl "
  std::string engraving; // trimmed, upper case; only for keys
};

// A row of the journal page: its line's tag and its nine texts. The texts
// are kept by the fill that made the row (a year's rows repeat most of them)
// and stay valid as long as it does, also when it is moved.
struct THistoryRow {
  int32_t tag = 0;
  std::array<std::string_view, 9> cells;
};

// A line read into its parts; false for a line without "d".
bool readHistoryLineInfo(const std::string &line, TJournalLineRec &info);

// The rows of one search. fill() reads the journal of the class and id (0,
// 0: everything), keeps what the filters let through and builds the cells.
// It lets events through about every 100 ms; when *generation changes
// meanwhile (a new search started) it gives up and returns false.
class THistoryFill {
 public:
  THistoryFill() = default;
  THistoryFill(THistoryFill &&) = default;
  THistoryFill &operator=(THistoryFill &&) = default;
  // A copy's rows would name the texts of the original.
  THistoryFill(const THistoryFill &) = delete;
  THistoryFill &operator=(const THistoryFill &) = delete;

  uint8_t recordClass = 0;
  int64_t id = 0;
  std::string name;
  int32_t linesRead = 0;  // lines the journal delivered, before filtering
  std::vector<THistoryRow> rows;

  bool fill(uint8_t recordClass, int64_t id, const std::string &name, const THistoryFilter &filter,
            const int32_t *generation = nullptr);
  // Empties the rows (the header stays in the window).
  void clear();

 private:
  // The texts the rows name, the parts joined, kept in place.
  std::string_view keep(std::initializer_list<std::string_view> parts);
  std::vector<std::unique_ptr<char[]>> texts_;
  size_t textsUsed_ = 0, textsRoom_ = 0;  // of the last block
};

// The nine column headers.
std::array<std::string, 9> historyColumnHeaders();
// "2026-06-15 10:30:12" → local date + " 10:30".
std::string historyDateCell(const std::string &stamp);
// "3/5" → "3 / 5" (unless a blank stands before the slash or it leads).
std::string historyStockCell(const std::string &stock);
// The action text with its count (column 1); "" with skip set when the kind
// filter hides the line.
std::string historyActionCell(const std::string &action, const std::string &count, const THistoryFilter &filter,
                              bool &skip);
// The display text of an item of a line: the record's current text, else the
// stored name, "(deleted)" as language phrase 167, "-" for nothing.
std::string historyItemText(const TJournalItemRef &ref);

// The pairs of column 6 for a list of raw lines: for each line the index of
// the matching return (for an issue) or issue (for a return), -1 for none.
// Linear-logarithmic in the number of lines.
std::vector<int32_t> historyPairs(const std::vector<std::string> &lines);

// What the foot buttons and the popup offer for a line.
struct THistoryLineCommands {
  bool gotoKey = false, ret = false, gotoPerson = false;
  bool showReceipt = false, showSignature = false;
};
THistoryLineCommands historyLineCommands(int32_t tag);

// The search of the name combo: the whole journal, a refusal, or the items
// found for the typed name.
struct THistorySearch {
  enum Kind { whole, needClass, notFound, found } kind = notFound;
  uint8_t recordClass = 0;
  std::vector<std::pair<std::string, int64_t>> items;  // name, id
};
THistorySearch resolveHistorySearch(const std::string &typedName, int32_t classIndex);

// Deletes the lines of the marked rows of the year of the marked row nearest
// the end (tags in grid order). Needs right 3. False, with no tag given back,
// when the year's file could not be rewritten (told). Returns the lines emptied;
// marked rows of other years are counted in otherYears and named in a
// message, and a status entry names user, year and count.
struct THistoryDeletion {
  int32_t year = 0;
  int32_t emptied = 0;
  int32_t otherYears = 0;
  std::vector<int32_t> tags;  // the tags emptied
};
bool deleteHistoryRows(const std::vector<int32_t> &markedTags, THistoryDeletion &result);

// The receipt document of a line: the file in the documents folder named
// by the line's holding or its "a=Pdf" record; '' when none (the reason was
// shown). Only a regular file inside the documents folder is returned, never
// through a link, never a program or desktop entry.
std::string findHistoryReceipt(int32_t tag);
// Opens it with the desktop's program; false when there is none.
bool openHistoryReceipt(int32_t tag);
// The document number text of a line ("Beleg: ..."), '' when it has none.
std::string historyDocumentNumberText(int32_t tag);
// The text of "Unterschrift anzeigen ...": the line's signature protocol id.
std::string historySignatureText(int32_t tag);

// ---- The database as it was: time travel from the journal ----
// The local moment a journal time stamp "yyyy-mm-dd hh:nn:ss" (any one
// character between date and time) stands for, taken at the end of its
// second so that the line's own change is part of it; 0 when unreadable.
double historyStampMoment(const std::string &stamp);
// The local moment of a line (0 when it has none) and the ids of its item
// and partner, "id;id", for the instance to show first ('' none).
double historyLineMoment(int32_t tag);
// The UTC moment of the same line, the end of the second its "utc" names,
// when that is the moment of its local time stamp (a line written at its
// date); 0 otherwise.
double historyLineUtcMoment(int32_t tag);
std::string historyLineItems(int32_t tag);
// Starts the read-only instance of the program on the database as it was
// at the local moment (a later one is taken as now). lineUtc, when given
// (historyLineUtcMoment), is taken instead when it is that local moment: a
// local time of the hour repeated at the end of summer time names two
// moments. When there is nothing to go back to, or the program cannot be
// started, the person is told. True when it started.
bool startHistoryTimeTravel(double localMoment, const std::string &currentItems, double lineUtc = 0);
