#pragma once
// The in-memory text table behind every list that is shown in a grid,
// printed, exported or written as an HTML page, with its HTML writer and its
// CSV line reader.
//
// A TTable is a list of rows (owned); a row is a list of cells (owned); a cell
// holds a text, a 32- or 64-bit integer or a date. Column descriptions
// (TTableCols) name the columns, give their captions and mark columns as
// right-aligned or hidden. Rows have a kind: data, header, footer or text
// block.
//
// Sorting: buildSortKeys makes one key per row from one column (German
// umlauts folded to two letters, digit runs padded so that numbers order by
// value, upper-cased), and sortRows orders the rows between the leading header
// rows and the trailing footer rows by those keys, stably, in O(n log n).
//
// HTML: every text that comes from a cell is escaped, so a cell holding
// markup characters is shown as text. Only the HTML cell of a text block row
// (cell 1) is taken as HTML, by design of the code that builds such rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ListUnit.h"
#include "base/OwnedObjectUnit.h"
#include "platform/RtlDate.h"

class TTable;
class TTableRow;
class TTableCols;
class TIntegerList;
class TStrings;

// Kinds of rows.
enum TTableRowKind : int32_t { rkData = 0, rkHeader = 1, rkFooter = 2, rkTextBlock = 4 };
// Types of cells.
enum TTableCellType : int32_t { ctText = 0, ctInteger = 1, ctInt64 = 2, ctDate = 3 };

class TTableCell : public TObject {
 public:
  explicit TTableCell(TTableRow *row) : row(row) {}

  TTableRow *row;            // the owning row
  std::string text;          // the text of a text cell
  bool rightAlign = false;   // forces right alignment
  bool hidden = false;       // a grid neither draws nor measures a hidden cell
  bool bold = false;
  int32_t type = ctText;
  int64_t value = 0;         // the integer, or the bits of the date-time (a double)

  // Type 0 the text; 1 and 2 the integer in decimal; 3 the date in the
  // user's display order.
  std::string getText() const;
  void getText(std::string &out) const { out = getText(); }
  // Type 3 the date as "yyyy-mm-dd"; other types getText with every run of
  // digits padded to 7 digits, so that numbers inside texts order by value.
  std::string getSortText() const;
  void getSortText(std::string &out) const { out = getSortText(); }
  // An integer written exactly as its decimal form (no "+", no leading zeros,
  // no blanks) makes an integer cell; anything else a text cell.
  void setTextAuto(std::string newText);
  // Type 1 when the value fits in 32 bits, else type 2.
  void setInteger(int64_t newValue);
  void setDate(TDateTime date);
  TDateTime getDate() const;
  // rightAlign, an integer cell, or a right-aligned column description at the
  // cell's index in its row.
  bool isRightAligned() const;
};

class TTableCol : public TObject {
 public:
  TObject *linkedObject = nullptr;  // not owned
  std::string name;                 // trimmed and lower-case, such as "person.name"
  std::string caption;
  bool rightAlign = false;
  bool hidden = false;
};

class TTableCols : public TObjectOwnerList {
 public:
  // The description at the index, or nullptr (never appends).
  TTableCol *col(int32_t index) const { return static_cast<TTableCol *>(get(index)); }
  // The description at the index, appending empty ones up to it; nullptr for
  // a negative index.
  TTableCol *getCol(int32_t index);
  // Swaps two descriptions (made when missing); nothing for equal or
  // negative indices.
  void exchangeCols(int32_t a, int32_t b);
  // False only when the index lies within the list and that description is
  // hidden.
  bool isColVisible(int32_t index) const;
  // The number of descriptions that are not hidden.
  int32_t visibleCount() const;
  TTableCol *findColByObject(const TObject *object) const;
  TTableCol *colForObject(TObject *object);
  // The name is trimmed and lower-cased (ASCII) and compared exactly; an
  // empty name finds nothing (and colForName makes nothing for it).
  TTableCol *findColByName(const std::string &name) const;
  TTableCol *colForName(const std::string &name);
};

// The state of the CSV line reader.
struct TCsvCol {
  std::string line;       // the line being read
  int64_t position = 1;   // 1-based position of the next field
  char separator = 0;     // 0 while unknown; TAB, "," or ";" once known
  bool error = false;     // a quoted field was followed by a character that is not a separator
  std::string field;      // the field just read
};

// Reads the field at col.position (see the unit's .cpp for the rules).
void readNextField(TCsvCol &col);
// Splits a line into fields. separator: the one known (0 when unknown); a
// separator found while it was unknown is passed back. A separator conflict
// or a quoted field followed by another character shows the message "CSV
// separator is not distinct (pos n)" with the line, and the fields read so
// far are returned. A separator at the very end adds no empty last field.
void splitCsvLine(const std::string &line, char &separator, std::vector<std::string> &fields);
// The fields splitCsvLine gives a line, counted without keeping them (one
// field at a time in memory, no message): their number, where counting
// stops as soon as it is above maxFields, and in textBytes the bytes of
// their texts plus one per field. The separator is passed back as
// splitCsvLine passes it. A reader checks its cell limit with it before it
// splits a line, so a long run of separators costs no cells.
int64_t countCsvLineFields(const std::string &line, char &separator, int64_t maxFields, int64_t &textBytes);

// A copy with double quote, "&", "<" and ">" replaced by their entities; the
// result is UTF-8 (a text that is not valid UTF-8 is read as Windows-1252).
void htmlEscape(std::string &out, const std::string &text);

// Makes a new row for a table: TTableRow or a descendant.
using TTableRowClass = std::function<TTableRow *(TTable *table)>;

class TTableRow : public TObjectOwnerList {
 public:
  explicit TTableRow(TTable *table) : table(table) {}

  int32_t kind = rkData;
  TTable *table;                    // the owning table
  TObject *linkedObject = nullptr;  // owned: the object the row stands for
  std::u16string sortKey;           // built by TTable::buildSortKeys
  int64_t idA = 0, idB = 0;         // record ids callers may append to the sort key

  // The cell at the index, or nullptr (never appends).
  TTableCell *cell(int32_t index) const { return static_cast<TTableCell *>(get(index)); }
  // Stores the object and takes ownership (a former one owned by the row is freed).
  void setLinkedObject(TObject *object);
  // The cell at the index, appending empty cells up to it; nullptr for a
  // negative index.
  TTableCell *getCell(int32_t index);
  TTableCell *addCell();
  // '' for an index out of range.
  std::string getCellText(int32_t index) const;
  void getCellText(int32_t index, std::string &out) const { out = getCellText(index); }
  void setCellText(int32_t index, const std::string &text);
  void setCellInteger(int32_t index, int32_t value);
  void setCellDate(int32_t index, TDateTime date);
  // Swaps two cells (both made when missing); nothing for equal or negative indices.
  void exchangeCells(int32_t a, int32_t b);
  // Every text cell whose text equals oldText, compared upper-cased, gets newText.
  void replaceText(const std::string &oldText, const std::string &newText);
  // Every cell with a non-empty text gives it as caption to the column
  // description of the same index (made when missing).
  void copyCaptionsTo(TTableCols *cols) const;
  // Splits the line (splitCsvLine) and appends one cell per field, set with
  // setTextAuto. Returns the number of fields.
  int32_t readCsvLine(const std::string &line, char &separator);
};

class TTable : public TObjectOwnerList {
 public:
  explicit TTable(TTableRowClass rowClass = nullptr);
  // Frees the column list, then the rows.
  ~TTable() override;

  TTableRowClass rowClass;           // makes new rows
  std::string title;
  std::unique_ptr<TTableCols> cols;  // made by the constructor
  int32_t fixedColCount = 0;         // leading columns a grid shows as fixed
  int32_t fixedRowCount = 0;         // leading rows a grid shows as fixed

  // The row at the index, or nullptr (never appends).
  TTableRow *row(int32_t index) const { return static_cast<TTableRow *>(get(index)); }

  using TObjectOwnerList::clear;
  // Frees all rows; the title is cleared when asked.
  void clear(bool clearTitle);
  // Moves all rows of the other table to the end of this one.
  void takeRowsFrom(TTable *other);
  // The row at the index, appending rows of rowClass up to it; nullptr for a
  // negative index.
  TTableRow *getRow(int32_t index);
  TTableRow *addRow() { return getRow(count()); }
  // The cell or nullptr.
  TTableCell *cellAt(int32_t column, int32_t rowIndex) const;
  // Makes rows and cells up to the position and sets a text cell.
  void setCellTextAt(int32_t column, int32_t rowIndex, const std::string &text);
  // Frees every row that has no cells.
  void deleteEmptyRows();
  // Deletes the rows at the listed indices (repeated and out-of-range
  // indices are ignored).
  void deleteRowsAt(const TIntegerList *rowIndices);
  int32_t headerRowCount() const;   // leading rows of kind 1
  int32_t footerRowCount() const;   // trailing rows of kind 2
  TTableRow *firstHeaderRow() const;
  int32_t dataRowCount() const;     // rows of kind 0
  int32_t columnCount() const;      // the largest number of cells of any row
  // The column description at the index, or nullptr.
  TTableCol *getCol(int32_t index) const { return cols ? cols->col(index) : nullptr; }
  // Swaps the two cells in every row, and the two column descriptions when
  // withCols; nothing for equal or negative indices.
  void exchangeColumns(int32_t a, int32_t b, bool withCols);
  // Equal texts of consecutive cells already cost nothing extra here; kept
  // for the callers that ask for it after building a large table.
  void shareEqualTexts() {}

  // Builds every row's sortKey from the column (footer rows included, the
  // leading header rows left out). With withIdA / withIdB the row's idA / idB
  // follow as 16 upper-case hex digits.
  void buildSortKeys(int32_t column, bool withIdA, bool withIdB);
  // Orders the rows between the leading header rows and the trailing footer
  // rows by sortKey (ordinal UTF-16 comparison), keeping the order of equal
  // keys. Header and footer rows keep their places.
  void sortRows();
  // The same order; kept as its own entry for callers of small tables.
  void sortRowsSimple();

  // The table as an HTML fragment. Returns the number of rows written.
  int32_t writeHtmlTable(const std::string &tableAttributes, std::string &buffer) const;
  void toHtmlTable(std::string &html, const std::string &tableAttributes) const;
  // A whole UTF-8 page around the table (font size 12 pt).
  void toHtmlPage(std::string &html, const std::string &title) const;
  void writeHtmlPage(const std::string &title, std::string &buffer, int32_t fontSize) const;

  // Appends one row per record of the lines: the separator is found in the
  // first lines and holds for the rest. A byte-order mark before the first
  // line and a CR at the end of a line are dropped; a quoted field that runs
  // past the end of a line continues on the next (joined with a line feed).
  void readCsvLines(const TStrings *lines);
  void readCsvLines(const std::vector<std::string> &lines);

 private:
  template <class GetLine>
  void readCsvLinesFrom(int32_t lineCount, GetLine getLine);
  void sortDataRange();
};
