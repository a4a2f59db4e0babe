/*
 * Holds a table's rows, cells and columns in memory, reads rows from CSV lines, sorts them and
 * writes them as HTML. Text for display and HTML comes from a cell's getText, while getSortText
 * gives the form used for ordering. Accessors such as getRow, getCell and getCol fill the list up
 * to the wanted index, whereas const ones such as cellAt and getCellText leave the table as it is.
 * Sorting takes two steps: buildSortKeys stores a key in the rows, then sortRows orders by the
 * stored keys, so keys must be built again after cells change. Header rows at the start and footer
 * rows at the end keep their places.
 */
#include "base/TableUnit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "base/BasicsUnit.h"
#include "base/CsvRecordsUnit.h"
#include "base/DateUnit.h"
#include "base/IntegerListUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "platform/Codepages.h"

namespace {

const char *const kCrLf = "\r\n";

bool isCsvSeparator(char c) { return c == '\t' || c == ',' || c == ';'; }

// "yyyy-mm-dd" of a date-time.
std::string isoDate(TDateTime date) {
  int year = 0, month = 0, day = 0;
  decodeDate(date, year, month, day);
  // The digit arithmetic gives one character per decimal place, so each part must fit its width: a
  // month of 100 would give a character past '9'. Dates outside these ranges take the printf way,
  // where a year of 12345 simply becomes five digits wide.
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
    // the common case without printf, which lists and exports ask for a
    // hundred thousand times
    const char text[10] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10),   '-',
                           char('0' + month / 10),  char('0' + month % 10),
                           '-',                     char('0' + day / 10),
                           char('0' + day % 10)};
    // The array has no terminating zero, so its length must be passed along.
    return std::string(text, sizeof text);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

// Reads an integer that is written exactly as its decimal form: an optional
// "-", then "0" alone or digits without a leading zero, within 64 bits.
bool parseExactInteger(const std::string &text, int64_t &value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // At most 19 digits are let through, and the largest such number, 9999999999999999999, still
  // fits 64 unsigned bits, so the sum below cannot overflow. An empty text and a lone "-" end here
  // too.
  if (i >= text.size() || text.size() - i > 19) return false;
  // "007", "-0" and "-05" are refused because writing the number back would not give the same
  // text.
  if (text[i] == '0' && (text.size() - i > 1 || negative)) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  // The negative side reaches one further than the positive: -9223372036854775808 is accepted,
  // 9223372036854775808 is not.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude > limit) return false;
  // Negating in unsigned arithmetic wraps as defined, so a magnitude of 2^63 turns into the
  // smallest int64_t without signed overflow.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The fixed width of 16 digits, highest first, makes the text order of two numbers match their
// order as unsigned values. Negative ones therefore come last: -1 becomes FFFFFFFFFFFFFFFF.
void appendHex16(std::string &out, int64_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto bits = static_cast<uint64_t>(value);
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(bits >> shift) & 15];
}

// UTF-8 to UTF-16; a byte that does not start a valid sequence stands for
// the character of the same number.
void appendUtf16(std::u16string &out, const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    // The loop has no step of its own and relies on nextUtf8CodePoint to move i forward, also past
    // a byte it rejects.
    long cp = nextUtf8CodePoint(s, i);
    if (cp < 0) cp = static_cast<unsigned char>(s[at]);
    // Characters beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
    // gives D83D and DE00. In a sort key such characters come before those from U+E000 to U+FFFF,
    // since units are compared and not code points.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
}

// The sort key of a text: German umlauts and sharp s folded into two
// letters (so Müller and Mueller sort alike), then upper-cased, as UTF-16.
std::u16string sortKeyOf(const std::string &text) {
  std::u16string key;
  key.reserve(text.size());
  // ASCII text has no umlauts to fold and gives one unit per byte, so the key is built directly
  // without the intermediate strings.
  if (isAscii(text)) {
    for (char c : text) key += static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return key;
  }
  std::string folded;
  folded.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 these seven letters share the lead byte C3, and the second byte tells them apart.
    // Any other letter with that lead, such as é (C3 A9), is copied byte by byte in two turns of
    // the loop.
    if (static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size()) {
      const char *pair = nullptr;
      switch (static_cast<unsigned char>(text[i + 1])) {
        case 0x84: pair = "AE"; break;  // Ä
        case 0x96: pair = "OE"; break;  // Ö
        case 0x9C: pair = "UE"; break;  // Ü
        case 0xA4: pair = "ae"; break;  // ä
        case 0xB6: pair = "oe"; break;  // ö
        case 0xBC: pair = "ue"; break;  // ü
        case 0x9F: pair = "ss"; break;  // ß
        default: break;
      }
      if (pair) {
        folded += pair;
        ++i;
        continue;
      }
    }
    folded += text[i];
  }
  appendUtf16(key, upperStr(folded));
  return key;
}

// Cell text for HTML: the five markup characters as entities, and line
// breaks inside the cell as <br>.
void appendCellHtml(std::string &out, const std::string &text) {
  const std::string utf8 = toUtf8Str(text);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '\'': out += "&apos;"; break;
      case '>': out += "&gt;"; break;
      case '<': out += "&lt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\r':
        // CR LF counts as one break, so "a\r\nb" gives a single <br>; a CR or LF on its own gives
        // one as well.
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
}

// Takes the index from the caller, so that the HTML writer, which knows it, need not search the
// row for every cell. With a negative index only the cell's own flag and type decide.
bool isRightAlignedAt(const TTableCell &cell, int32_t index) {
  if (cell.rightAlign || cell.type == ctInteger || cell.type == ctInt64) return true;
  if (!cell.row || !cell.row->table || index < 0) return false;
  const TTableCol *col = cell.row->table->getCol(index);
  return col && col->rightAlign;
}

}  // namespace

// --- TTableCell -----------------------------------------------------------------

std::string TTableCell::getText() const {
  // Numbers and dates keep no text; it is made anew at each call. A date passes through
  // "yyyy-mm-dd", so its time of day does not show although the cell still holds it.
  switch (type) {
    case ctInteger:
    case ctInt64: return std::to_string(value);
    case ctDate: return isoDateTextToLocal(isoDate(getDate()));
    default: return text;
  }
}

// The year-first form makes text order the order of time, 2024-03-07 before 2024-11-01, which the
// local form need not do. Two moments of one day give the same sort text.
std::string TTableCell::getSortText() const {
  if (type == ctDate) return isoDate(getDate());
  return padDigitRuns(getText());
}

// Becomes a number only if getText would give back exactly the same characters: "42" turns into an
// integer, while "0042", "+42" and " 42" stay text. Codes with leading zeros thus survive reading
// from CSV.
void TTableCell::setTextAuto(std::string newText) {
  int64_t number = 0;
  if (parseExactInteger(newText, number)) {
    setInteger(number);
    return;
  }
  type = ctText;
  value = 0;
  text = std::move(newText);
}

// The value alone picks the type: 2147483647 is still ctInteger, 2147483648 becomes ctInt64.
void TTableCell::setInteger(int64_t newValue) {
  value = newValue;
  type = newValue >= std::numeric_limits<int32_t>::min() && newValue <= std::numeric_limits<int32_t>::max() ? ctInteger
                                                                                                             : ctInt64;
  text.clear();
}

void TTableCell::setDate(TDateTime date) {
  type = ctDate;
  // What is stored are the bits of the double, not a rounded number, so the fraction for the time
  // of day is kept. The value of a date cell must therefore be read through getDate and not used
  // as an integer.
  value = std::bit_cast<int64_t>(static_cast<double>(date));
  text.clear();
}

// Has meaning only while type is ctDate; the bits of an integer cell would be read as an unrelated
// double.
TDateTime TTableCell::getDate() const { return std::bit_cast<double>(value); }

bool TTableCell::isRightAligned() const {
  return isRightAlignedAt(*this, row ? row->indexOf(this) : -1);
}

// --- TTableCols ------------------------------------------------------------------

TTableCol *TTableCols::getCol(int32_t index) {
  // Missing columns are added up to the index: with two columns, asking for index 4 adds three. A
  // negative index, or an add that fails, gives nullptr; columns added before the failure stay.
  if (index < 0) return nullptr;
  while (count() <= index)
    if (add(std::make_unique<TTableCol>()) < 0) return nullptr;
  return col(index);
}

// The larger index is filled up first so that both places exist. Exchanging 0 and 5 in a list of
// three columns makes it six long.
void TTableCols::exchangeCols(int32_t a, int32_t b) {
  if (a == b || a < 0 || b < 0) return;
  if (!getCol(std::max(a, b))) return;
  exchange(a, b);
}

// An index without a column counts as visible, so cells beyond the described columns are still
// shown. visibleCount differs here: it counts existing column objects only.
bool TTableCols::isColVisible(int32_t index) const {
  const TTableCol *c = col(index);
  return !c || !c->hidden;
}

int32_t TTableCols::visibleCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count(); ++i)
    if (col(i) && !col(i)->hidden) ++n;
  return n;
}

// A null object finds nothing, so it cannot match a column that has no linked object.
TTableCol *TTableCols::findColByObject(const TObject *object) const {
  if (!object) return nullptr;
  for (int32_t i = 0; i < count(); ++i)
    if (col(i) && col(i)->linkedObject == object) return col(i);
  return nullptr;
}

TTableCol *TTableCols::colForObject(TObject *object) {
  if (TTableCol *found = findColByObject(object)) return found;
  auto made = std::make_unique<TTableCol>();
  made->linkedObject = object;
  // The plain pointer is taken before the move empties made, and is handed out only if the list
  // accepted the column.
  TTableCol *result = made.get();
  return add(std::move(made)) >= 0 ? result : nullptr;
}

namespace {
// Names are compared trimmed and in lower case, so " Price " and "price" mean one column.
// colForName stores this form, and findColByName relies on it: a column whose name was set with
// capitals elsewhere is not found.
std::string columnName(const std::string &name) {
  std::string n = trimStr(name);
  lowerStrInPlace(n);
  return n;
}
}  // namespace

TTableCol *TTableCols::findColByName(const std::string &name) const {
  const std::string wanted = columnName(name);
  if (wanted.empty()) return nullptr;
  for (int32_t i = 0; i < count(); ++i)
    if (col(i) && col(i)->name == wanted) return col(i);
  return nullptr;
}

TTableCol *TTableCols::colForName(const std::string &name) {
  const std::string wanted = columnName(name);
  if (wanted.empty()) return nullptr;
  if (TTableCol *found = findColByName(wanted)) return found;
  auto made = std::make_unique<TTableCol>();
  made->name = wanted;
  TTableCol *result = made.get();
  return add(std::move(made)) >= 0 ? result : nullptr;
}

// --- TTableRow -------------------------------------------------------------------

void TTableRow::setLinkedObject(TObject *object) { setOwned(linkedObject, object); }

TTableCell *TTableRow::getCell(int32_t index) {
  if (index < 0) return nullptr;
  while (count() <= index)
    if (!addCell()) return nullptr;
  return cell(index);
}

// The new cell is given its row, through which isRightAligned later reaches the table and the
// column's alignment.
TTableCell *TTableRow::addCell() {
  auto made = std::make_unique<TTableCell>(this);
  TTableCell *result = made.get();
  return add(std::move(made)) >= 0 ? result : nullptr;
}

std::string TTableRow::getCellText(int32_t index) const {
  const TTableCell *c = cell(index);
  return c ? c->getText() : std::string();
}

// Stores the text as it is, without the number detection of setTextAuto: "42" set here stays a
// text cell and is not right-aligned by its type.
void TTableRow::setCellText(int32_t index, const std::string &text) {
  if (TTableCell *c = getCell(index)) {
    c->type = ctText;
    c->value = 0;
    c->text = text;
  }
}

void TTableRow::setCellInteger(int32_t index, int32_t value) {
  if (TTableCell *c = getCell(index)) c->setInteger(value);
}

void TTableRow::setCellDate(int32_t index, TDateTime date) {
  if (TTableCell *c = getCell(index)) c->setDate(date);
}

void TTableRow::exchangeCells(int32_t a, int32_t b) {
  if (a == b || a < 0 || b < 0) return;
  if (!getCell(std::max(a, b))) return;
  exchange(a, b);
}

// Compares the whole cell without regard to case, not a part of it. Cells holding numbers or dates
// are left alone, even if their text would match.
void TTableRow::replaceText(const std::string &oldText, const std::string &newText) {
  const std::string wanted = upperStr(oldText);
  for (int32_t i = 0; i < count(); ++i) {
    TTableCell *c = cell(i);
    if (c && c->type == ctText && upperStr(c->text) == wanted) c->text = newText;
  }
}

// Empty cells leave the caption as it was and do not cause a column to be made.
void TTableRow::copyCaptionsTo(TTableCols *cols) const {
  if (!cols) return;
  for (int32_t i = 0; i < count(); ++i) {
    const TTableCell *c = cell(i);
    if (!c) continue;
    std::string caption = c->getText();
    if (!caption.empty())
      if (TTableCol *col = cols->getCol(i)) col->caption = std::move(caption);
  }
}

// Appends behind the cells already in the row. The separator goes both ways: 0 means unknown, and
// the first one found is handed back for the next line.
int32_t TTableRow::readCsvLine(const std::string &line, char &separator) {
  std::vector<std::string> fields;
  splitCsvLine(line, separator, fields);
  setCapacity(count() + static_cast<int32_t>(fields.size()));
  for (std::string &field : fields)
    if (TTableCell *c = addCell()) c->setTextAuto(std::move(field));
  return static_cast<int32_t>(fields.size());
}

// --- TTable ----------------------------------------------------------------------

TTable::TTable(TTableRowClass rowClassIn) : rowClass(std::move(rowClassIn)), cols(std::make_unique<TTableCols>()) {
  if (!rowClass) rowClass = [](TTable *table) { return new TTableRow(table); };
}

TTable::~TTable() {
  // The rows are cleared here, while the table's other members still exist, rather than in the
  // base destructor after they are gone. cols is already null at that point, so nothing run by the
  // clearing may count on it.
  cols.reset();
  TObjectOwnerList::clear();
}

// Only the rows go, and the title on request; the columns with their captions and flags stay.
void TTable::clear(bool clearTitle) {
  TObjectOwnerList::clear();
  if (clearTitle) title.clear();
}

void TTable::takeRowsFrom(TTable *other) {
  // Taking rows from itself would never end, since each add raises the count the loop runs to.
  if (!other || other == this) return;
  setCapacity(count() + other->count());
  for (int32_t i = 0; i < other->count(); ++i) {
    TTableRow *r = other->row(i);
    // Without the new back pointer the cells would go on asking the former table for their
    // column's alignment.
    if (r) r->table = this;
    add(r);
  }
  other->setCount(0);  // the rows now belong to this table
}

// Rows are made by rowClass, so filling up also gives the row type chosen at construction. If it
// returns null the filling stops, and rows made until then remain.
TTableRow *TTable::getRow(int32_t index) {
  if (index < 0) return nullptr;
  while (count() <= index) {
    std::unique_ptr<TTableRow> made(rowClass(this));
    if (!made || add(std::move(made)) < 0) return nullptr;
  }
  return row(index);
}

TTableCell *TTable::cellAt(int32_t column, int32_t rowIndex) const {
  const TTableRow *r = row(rowIndex);
  return r ? r->cell(column) : nullptr;
}

void TTable::setCellTextAt(int32_t column, int32_t rowIndex, const std::string &text) {
  // Checked before getRow, so that a negative column does not leave newly made rows behind.
  if (column < 0) return;
  if (TTableRow *r = getRow(rowIndex)) r->setCellText(column, text);
}

void TTable::deleteEmptyRows() {
  // One pass that keeps the order of the other rows, instead of deleting
  // one row at a time.
  std::vector<TObject *> kept, dropped;
  // Empty means having no cells at all; a row whose cells hold empty text is kept, and so is a
  // null entry.
  kept.reserve(items.size());
  for (TObject *o : items) {
    const auto *r = static_cast<TTableRow *>(o);
    (r && r->count() == 0 ? dropped : kept).push_back(o);
  }
  if (dropped.empty()) return;
  // The kept pointers are never more than items holds, so they fit in place. The list is shortened
  // before the dropped rows are deleted, so it holds no pointer to a deleted row.
  std::copy(kept.begin(), kept.end(), items.begin());
  setCount(static_cast<int32_t>(kept.size()));
  for (TObject *o : dropped) delete o;
}

void TTable::deleteRowsAt(const TIntegerList *rowIndices) {
  if (!rowIndices || rowIndices->count() == 0) return;
  // Marking first makes all indices refer to the positions before any deletion, and makes their
  // order and repeats irrelevant. For five rows, the indices 3, 1, 1 and 9 remove the second and
  // the fourth row.
  std::vector<bool> doomed(static_cast<size_t>(count()), false);
  bool any = false;
  for (int32_t i = 0; i < rowIndices->count(); ++i) {
    const int32_t index = rowIndices->get(i);
    if (index >= 0 && index < count()) doomed[static_cast<size_t>(index)] = any = true;
  }
  if (!any) return;
  std::vector<TObject *> kept, dropped;
  for (size_t i = 0; i < items.size(); ++i) (doomed[i] ? dropped : kept).push_back(items[i]);
  std::copy(kept.begin(), kept.end(), items.begin());
  setCount(static_cast<int32_t>(kept.size()));
  for (TObject *o : dropped) delete o;
}

// Counts only the unbroken run at the top; a header row further down ends nothing and is treated
// as part of the sorted range. firstHeaderRow, by contrast, finds one at any position.
int32_t TTable::headerRowCount() const {
  int32_t n = 0;
  while (n < count() && row(n) && row(n)->kind == rkHeader) ++n;
  return n;
}

int32_t TTable::footerRowCount() const {
  int32_t n = 0;
  while (n < count() && row(count() - 1 - n) && row(count() - 1 - n)->kind == rkFooter) ++n;
  return n;
}

TTableRow *TTable::firstHeaderRow() const {
  for (int32_t i = 0; i < count(); ++i)
    if (row(i) && row(i)->kind == rkHeader) return row(i);
  return nullptr;
}

int32_t TTable::dataRowCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count(); ++i)
    if (row(i) && row(i)->kind == rkData) ++n;
  return n;
}

// The width comes from the longest row of any kind and not from cols, so the two can differ.
int32_t TTable::columnCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count(); ++i)
    if (row(i)) n = std::max(n, row(i)->count());
  return n;
}

void TTable::exchangeColumns(int32_t a, int32_t b, bool withCols) {
  if (a == b || a < 0 || b < 0) return;
  for (int32_t i = 0; i < count(); ++i)
    if (row(i)) row(i)->exchangeCells(a, b);
  if (withCols && cols) cols->exchangeCols(a, b);
}

// Rows shorter than the column are filled up by getCell. A negative column gives no cell, so the
// key then consists of the requested ids alone.
void TTable::buildSortKeys(int32_t column, bool withIdA, bool withIdB) {
  std::string key;
  for (int32_t i = headerRowCount(); i < count(); ++i) {
    TTableRow *r = row(i);
    if (!r) continue;
    const TTableCell *c = r->getCell(column);
    key = c ? c->getSortText() : std::string();
    // The ids decide between rows with the same text, idA before idB. Their fixed width keeps them
    // aligned in such keys, and being upper-case ASCII they pass through sortKeyOf unchanged.
    if (withIdA) appendHex16(key, r->idA);
    if (withIdB) appendHex16(key, r->idB);
    r->sortKey = sortKeyOf(key);
  }
}

namespace {

// Sorting by keys: rows are sorted through an array of entries that carry
// four UTF-16 units of the key at a time, most-significant first: the array
// is sorted stably by the units at the current offset, and every run of
// entries that agree there is sorted by the next four units, and so on. Most
// comparisons thus stay within the array instead of reaching each row's key.
struct TSortEntry {
  uint64_t chunk;
  // Points at the key inside the row, so keys must not change while the entries are being sorted.
  const std::u16string *key;
  TObject *row;
};

// The first unit lands in the highest 16 bits, so one integer comparison equals comparing four
// units in turn. "AB" gives 0x0041004200000000: places past the end are 0, which puts the shorter
// key first.
uint64_t keyChunk(const std::u16string &key, size_t offset) {
  uint64_t chunk = 0;
  for (size_t k = offset; k < offset + 4; ++k) chunk = (chunk << 16) | (k < key.size() ? key[k] : 0);
  return chunk;
}

// Sorts the half-open range lo to hi, whose entries must already agree in all units before offset.
// "MUELLER" and "MUELLIN" tie on "MUEL" at offset 0 and are told apart by "LER" and "LIN" at
// offset 4.
void sortEntries(std::vector<TSortEntry> &entries, size_t lo, size_t hi, size_t offset) {
  for (;;) {
    for (size_t i = lo; i < hi; ++i) entries[i].chunk = keyChunk(*entries[i].key, offset);
    std::stable_sort(entries.begin() + static_cast<ptrdiff_t>(lo), entries.begin() + static_cast<ptrdiff_t>(hi),
                     [](const TSortEntry &a, const TSortEntry &b) { return a.chunk < b.chunk; });
    const size_t next = offset + 4;
    size_t single = SIZE_MAX;  // a run that covers the whole range continues in this loop
    for (size_t a = lo; a < hi;) {
      size_t b = a + 1;
      while (b < hi && entries[b].chunk == entries[a].chunk) ++b;
      if (b - a > 1) {
        bool longer = false;
        // One key that goes on is enough to look further; those that have ended give zeros there
        // and move to the front.
        for (size_t i = a; i < b && !longer; ++i) longer = entries[i].key->size() > next;
        if (longer) {
          // A run that fills the whole range is handled by the loop, so a long beginning common to
          // all keys does not add a level of recursion for every four units.
          if (a == lo && b == hi) single = a;
          else sortEntries(entries, a, b, next);
        } else {
          // The keys end within these units; units of 0 and a shorter key
          // look alike in a chunk, so the whole keys decide.
          std::stable_sort(entries.begin() + static_cast<ptrdiff_t>(a), entries.begin() + static_cast<ptrdiff_t>(b),
                           [](const TSortEntry &x, const TSortEntry &y) { return *x.key < *y.key; });
        }
      }
      a = b;
    }
    if (single == SIZE_MAX) return;
    offset = next;
  }
}

}  // namespace

void TTable::sortDataRange() {
  // Everything between the leading headers and the trailing footers takes part, whatever its kind,
  // so a text block among the data rows is moved by its key too.
  const int32_t first = headerRowCount();
  const int32_t last = count() - footerRowCount();  // exclusive
  if (last - first < 2) return;
  // Stable: rows with equal keys keep their order. Rows are moved as
  // pointers only.
  std::vector<TSortEntry> entries;
  entries.reserve(static_cast<size_t>(last - first));
  for (int32_t i = first; i < last; ++i) {
    TObject *r = items[static_cast<size_t>(i)];
    entries.push_back({0, &static_cast<TTableRow *>(r)->sortKey, r});
  }
  sortEntries(entries, 0, entries.size(), 0);
  // items keeps the old order until the sort is done; then the same pointers are written back in
  // the new one, and no row is copied or deleted.
  for (size_t i = 0; i < entries.size(); ++i) items[static_cast<size_t>(first) + i] = entries[i].row;
}

// Both functions do the same and read the keys as they stand; a row with an empty key ends up
// ahead of those with text.
void TTable::sortRows() { sortDataRange(); }
void TTable::sortRowsSimple() { sortDataRange(); }

// --- HTML --------------------------------------------------------------------------

void htmlEscape(std::string &out, const std::string &text) {
  // Leaves apostrophes and line breaks as they are, which appendCellHtml does not, so it suits
  // titles and attributes in double quotes. The result replaces out, and out may be the same
  // string as text.
  const std::string utf8 = toUtf8Str(text);
  std::string result;
  result.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '"': result += "&quot;"; break;
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      default: result += c;
    }
  }
  out = std::move(result);
}

// Appends to buffer and returns how many rows were written. The table element is opened by the
// first header or data row, so a table of text blocks alone writes none. A text block closes it,
// and a later row opens a new one with the same attributes.
int32_t TTable::writeHtmlTable(const std::string &tableAttributes, std::string &buffer) const {
  bool tableOpen = false, headOpen = false, bodyOpen = false;
  std::string attributes = tableAttributes;
  while (!attributes.empty() && static_cast<unsigned char>(attributes.back()) <= ' ') attributes.pop_back();

  auto openTable = [&] {
    if (tableOpen) return;
    buffer += "<table";
    if (!attributes.empty()) buffer += ' ' + attributes;
    buffer += '>';
    buffer += kCrLf;
    tableOpen = true;
  };
  auto closeAll = [&] {
    if (headOpen) buffer += "</thead>\r\n", headOpen = false;
    if (bodyOpen) buffer += "</tbody>\r\n", bodyOpen = false;
    if (tableOpen) buffer += "</table>\r\n", tableOpen = false;
  };
  auto writeCells = [&](const TTableRow &r, bool header) {
    // The section has been opened by the time this is reached; a row without cells adds nothing to
    // it and is not counted.
    if (r.count() == 0) return false;
    buffer += "<tr>";
    bool first = true;
    for (int32_t i = 0; i < r.count(); ++i) {
      if (cols && !cols->isColVisible(i)) continue;
      const TTableCell *c = r.cell(i);
      // The flag first, and not the index, decides on the tab, since hidden columns may come
      // before the first written cell.
      if (!first) buffer += '\t';
      first = false;
      const bool right = c && isRightAlignedAt(*c, i);
      if (header) buffer += right ? "<th style=\"text-align:right;\">" : "<th style=\"text-align:left;\">";
      else buffer += right ? "<td style=\"text-align:right;\">" : "<td>";
      if (c) appendCellHtml(buffer, c->getText());
      buffer += header ? "</th>" : "</td>";
    }
    buffer += "</tr>\r\n";
    return true;
  };

  int32_t written = 0;
  for (int32_t i = 0; i < count(); ++i) {
    const TTableRow *r = row(i);
    if (!r) continue;
    // A row of another kind ends the open section, so thead and tbody are never open together. A
    // header row between data rows starts a new thead within the same table.
    if (r->kind != rkHeader && headOpen) buffer += "</thead>\r\n", headOpen = false;
    if (r->kind != rkData && bodyOpen) buffer += "</tbody>\r\n", bodyOpen = false;
    switch (r->kind) {
      case rkData:
        if (!bodyOpen) {
          openTable();
          buffer += "<tbody>\r\n";
          bodyOpen = true;
        }
        if (writeCells(*r, false)) ++written;
        break;
      case rkHeader:
        if (!headOpen) {
          openTable();
          buffer += "<thead>\r\n";
          headOpen = true;
        }
        if (writeCells(*r, true)) ++written;
        break;
      case rkTextBlock: {
        closeAll();
        // Cell 1 is taken as finished HTML and written unchanged, so any plain text belongs in
        // cell 2, which is escaped and used only if cell 1 is empty. Cell 0 names the CSS class.
        std::string html = r->getCellText(1);
        if (html.empty()) {
          const std::string plain = r->getCellText(2);
          if (!plain.empty()) appendCellHtml(html, plain);
        }
        if (html.empty()) break;
        // A block that brings its own div is not wrapped in another, and its class cell is then
        // not used.
        if (lowerStr(html.substr(0, 4)) == "<div") {
          buffer += html;
        } else {
          const std::string cssClass = r->getCellText(0);
          if (!cssClass.empty()) {
            // The class name goes into an attribute: escaped, so it cannot end it.
            std::string escaped;
            htmlEscape(escaped, cssClass);
            buffer += "<div class=\"" + escaped + "\">";
          } else {
            buffer += "<div>";
          }
          buffer += html;
          buffer += "</div>";
        }
        buffer += kCrLf;
        ++written;
        break;
      }
      default:  // footer rows write nothing
        break;
    }
  }
  closeAll();
  return written;
}

void TTable::toHtmlTable(std::string &html, const std::string &tableAttributes) const {
  html.clear();
  writeHtmlTable(tableAttributes, html);
}

void TTable::toHtmlPage(std::string &html, const std::string &title) const {
  html.clear();
  html.reserve(100000);
  writeHtmlPage(title, html, 12);
}

// Appends a whole page, with fontSize in points; unlike toHtmlPage it does not empty the buffer
// first. With an empty title the title element is left out.
void TTable::writeHtmlPage(const std::string &pageTitle, std::string &buffer, int32_t fontSize) const {
  buffer += "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n";
  if (!pageTitle.empty()) {
    std::string escaped;
    htmlEscape(escaped, pageTitle);
    buffer += "<title>" + escaped + "</title>\r\n";
  }
  buffer += "<style type=\"text/css\">body {font-family:Arial,Helvetica; font-size:";
  buffer += std::to_string(fontSize);
  buffer += "pt;} td,th {vertical-align:top; padding-right:1em;}</style>\r\n</head>\r\n<body>\r\n";
  writeHtmlTable("width=\"100%\"", buffer);
  buffer += "</body></html>";
}

// --- CSV -------------------------------------------------------------------------------
//
// Reading one field (readNextField):
//  1. The field is emptied; a position below 1 becomes 1; at the end of the
//     line nothing more happens.
//  2. A field that begins with a double quote runs to the next double quote
//     that is not doubled; a doubled one gives one double quote. A character
//     after the closing quote becomes the separator and is skipped; one other
//     than TAB, "," or ";" sets error.
//  3. Any other field runs to the separator (while it is unknown, to the first
//     TAB, "," or ";", which becomes the separator). A double quote directly
//     after another one is dropped.

namespace {

// Positions count from 1 and end up behind the separator. For "a;b" with an unknown separator the
// first call gives "a", sets ";" and position 3; the second gives "b" and position 4, past the
// length of 3, which ends the callers' loops.
void readField(std::string_view line, int64_t &position, char &separator, bool &error, std::string &field) {
  field.clear();
  if (position < 1) position = 1;
  const size_t n = line.size();
  size_t i = static_cast<size_t>(position - 1);
  if (i >= n) return;

  if (line[i] == '"') {
    ++i;
    bool closed = false;
    while (i < n) {
      const size_t quote = line.find('"', i);
      if (quote == std::string_view::npos) {
        // Without a closing quote the rest of the line belongs to the field, and error is not set.
        field.append(line.substr(i));
        i = n;
        break;
      }
      field.append(line.substr(i, quote - i));
      if (quote + 1 < n && line[quote + 1] == '"') {
        // In the line "a""b";c with its quotes, the doubled quote adds one quote and the search
        // goes on behind both, giving a"b.
        field += '"';
        i = quote + 2;
        continue;
      }
      i = quote + 1;
      closed = true;
      break;
    }
    if (closed && i < n) {
      const char c = line[i++];
      // Overwrites even a known separator, which is why the callers pass a copy and compare it
      // afterwards. If the line ends at the closing quote, the separator stays as it was.
      separator = c;
      if (!isCsvSeparator(c)) error = true;
    }
    position = static_cast<int64_t>(i) + 1;
    return;
  }

  size_t end = i;
  // Once the separator is known, the other two are ordinary characters: with ";" the line "1,5;2"
  // begins with the field "1,5", but while it is unknown the comma splits it and becomes the
  // separator.
  if (separator) {
    end = line.find(separator, i);
  } else {
    end = line.find_first_of("\t,;", i);
    if (end != std::string_view::npos) separator = line[end];
  }
  if (end == std::string_view::npos) end = n;
  const std::string_view raw = line.substr(i, end - i);
  if (raw.find("\"\"") == std::string_view::npos) {
    field.assign(raw);
  } else {
    // In a run of quotes only the first is kept, however long the run: a"""b becomes a"b.
    for (size_t k = 0; k < raw.size(); ++k)
      if (!(raw[k] == '"' && k > 0 && raw[k - 1] == '"')) field += raw[k];
  }
  position = static_cast<int64_t>(end == n ? n : end + 1) + 1;
}

void splitFields(std::string_view line, char &separator, std::vector<std::string> &fields) {
  fields.clear();
  int64_t position = 1;
  bool error = false;
  std::string field;
  const int64_t length = static_cast<int64_t>(line.size());
  // A separator at the very end adds no empty field: "a;" gives one field, while "a;;b" gives
  // three. An empty line gives none.
  while (position <= length) {
    char found = separator;
    readField(line, position, found, error, field);
    fields.push_back(std::move(field));
    // A changed separator can only come from a quoted field, as in a;"b",c where "," follows "b".
    // Reading the line stops there, but the fields so far, including that one, stay in the result.
    if (error || (separator && found != separator)) {
      uiHooks().showMessage(TMsgKind::Custom, "",
                            "CSV separator is not distinct (pos " + std::to_string(position) + ")\r" +
                                std::string(line));
      return;
    }
    if (!separator && found) separator = found;
  }
}

}  // namespace

void readNextField(TCsvCol &col) { readField(col.line, col.position, col.separator, col.error, col.field); }

void splitCsvLine(const std::string &line, char &separator, std::vector<std::string> &fields) {
  splitFields(line, separator, fields);
}

// Reads like splitFields but stores nothing and stays silent on a wrong separator, where it just
// stops. textBytes is added to, not reset, with one extra byte per field, so it can run over many
// lines.
int64_t countCsvLineFields(const std::string &line, char &separator, int64_t maxFields, int64_t &textBytes) {
  int64_t position = 1, fields = 0;
  bool error = false;
  std::string field;
  const int64_t length = static_cast<int64_t>(line.size());
  while (position <= length) {
    char found = separator;
    readField(line, position, found, error, field);
    ++fields;
    textBytes += static_cast<int64_t>(field.size()) + 1;
    if (error || (separator && found != separator)) break;
    if (!separator && found) separator = found;
    // Stops one past the limit, which is enough for the caller to see it was exceeded: ten fields
    // with maxFields 3 return 4.
    if (fields > maxFields) break;
  }
  return fields;
}

template <class GetLine>
void TTable::readCsvLinesFrom(int32_t lineCount, GetLine getLine) {
  // Every record handed over becomes a new row behind the existing ones; false reports that no row
  // could be made. The separator is passed by reference, so one found in a record goes back to
  // readCsvRecords.
  readCsvRecords(lineCount, getLine, [this](const std::string &record, char &separator) {
    TTableRow *r = addRow();
    if (!r) return false;
    r->readCsvLine(record, separator);
    return true;
  });
}

void TTable::readCsvLines(const TStrings *lines) {
  if (!lines) return;
  readCsvLinesFrom(lines->GetCount(), [lines](int32_t i) { return lines->Get(i); });
}

void TTable::readCsvLines(const std::vector<std::string> &lines) {
  // Lines are fetched by index when asked for, so both overloads share one reader without first
  // copying all lines into a common list.
  readCsvLinesFrom(static_cast<int32_t>(lines.size()), [&lines](int32_t i) { return lines[static_cast<size_t>(i)]; });
}
