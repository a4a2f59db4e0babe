/*
 * Turns a plan grid into a map of its parts: it classifies cells as marks, searches the block of
 * marks, finds the heading row and key heading column by their words, gives kinds of data a column
 * or row, and cuts trailing rows. analysePlanTable runs these steps in a fixed order, because the
 * turned-table test and the heading detection read the matrix edges that findLockingMatrix leaves
 * in the shared TPlanRecognition. Places the person defined win over searched ones. The words in
 * force live in function-local statics, but the recognition routines take them as a parameter. Two
 * separate tools mirror the grid or split list cells into rows.
 */
#include "exchange/PlanRecognitionUnit.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "exchange/StringGridUnit.h"

namespace {

constexpr const char *kLockingPlanFile = "System/Languages/LockingPlan.lng";

// Stays null until a load succeeds: loadLockingPlanWords stores the environment only after the
// file was read. Null therefore doubles as "not loaded", and a failed load is tried again at the
// next call.
std::unique_ptr<TLngEnvironment> &lockingPlanLanguage() {
  static std::unique_ptr<TLngEnvironment> environment;
  return environment;
}

TPlanWords &wordsInForce() {
  static TPlanWords words;
  return words;
}

// Counts characters instead of bytes by passing over UTF-8 continuation bytes (10xxxxxx). "Ü" has
// two bytes but counts as 1, so the length limits in classifyPlanMark are limits in characters.
size_t utf8Length(const std::string &text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Every run of blanks made one.
void collapseBlanks(std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  text.swap(out);
}

// A heading cell as the searches compare it: trimmed, control characters
// made blanks, runs of blanks made one, upper-cased.
std::string headingKey(const std::string &text) {
  std::string key = trimStr(text);
  for (char &c : key)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  collapseBlanks(key);
  return upperStr(key);
}

void removeDashesAndDots(std::string &text) {
  std::erase_if(text, [](char c) { return c == '-' || c == '.'; });
}

// An empty word is refused because find would report it at position 0 of every text, and a single
// empty probe word would then match whichever row or column is tested first.
bool contains(const std::string &text, const std::string &word) {
  return !word.empty() && text.find(word) != std::string::npos;
}

bool contains(const std::string &text, const std::vector<std::string> &words) {
  return std::any_of(words.begin(), words.end(), [&](const std::string &word) { return contains(text, word); });
}

bool toInt(const std::string &text, int64_t &value) { return parseWholeNumber(text, value); }

// The lines of a heading-word text, upper-cased, empty ones dropped.
std::vector<std::string> headingLines(const std::string &words) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test is "<=" because a text ending in a line break leaves start equal to the size; substr
  // still accepts that position and yields an empty piece, which is dropped. The empty piece
  // between "\r" and "\n" goes the same way, so both styles of line break work.
  while (start <= words.size()) {
    size_t end = words.find_first_of("\r\n", start);
    const std::string line = upperStr(trimStr(words.substr(start, end == std::string::npos ? end : end - start)));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string phraseWords(TLngEnvironment &language, int32_t phrase) {
  std::string text = language.getPhrase(phrase).text;
  std::replace(text.begin(), text.end(), '|', '\n');
  return trimStr(text);
}

// Accepted headings of a kind: its manual title text, else its phrase lines.
std::vector<std::string> acceptedHeadings(const TIndiDefList &manual, const TPlanWords &words, uint8_t kindClass,
                                          int32_t index) {
  // A manual title replaces the phrase's words instead of joining them: with "Tor" given, a cell
  // "Tür" no longer matches even if the phrase lists it. A kind without a phrase above 0 yields an
  // empty list, on which both searches give up.
  const std::string title = manual.titleTextOfKind(kindClass, index);
  if (!title.empty()) return {upperStr(title)};
  const int32_t phrase = planKindPhrase(kindClass, index);
  return phrase > 0 ? words.headings[size_t(phrase)] : std::vector<std::string>{};
}

// Compares the whole cell, unlike the substring tests of the two detect routines: the word
// "ZYLINDER" does not accept a cell "Zylinder Typ".
bool isAccepted(const std::vector<std::string> &accepted, const std::string &key) {
  return std::find(accepted.begin(), accepted.end(), key) != accepted.end();
}

// A heading cell found by a search, or none (col -1).
struct TTitleCell {
  int32_t col = -1, row = -1;
  bool is(int32_t c, int32_t r) const { return col == c && row == r; }
};

int32_t findKindColumn(const TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                       int32_t index, const TPlanRecognition &result, TTitleCell &title) {
  title = TTitleCell();
  // A manual column is returned with the title cell left at -1. Later steps read that as "no
  // heading cell recognised", so such a column is neither recorded in the titles nor dropped when
  // a key row claims a heading cell.
  const int32_t manualCol = manual.dataColumnOfKind(kPlanColumnKind, index);
  if (manualCol > 0) return manualCol;
  const std::vector<std::string> accepted = acceptedHeadings(manual, words, kPlanColumnKind, index);
  if (accepted.empty()) return -1;
  // The heading row is searched completely before the row above it, so a match in the heading row
  // wins wherever it stands. With no heading row (-1) both candidates are below 1 and are skipped.
  for (int32_t row : {result.headingRow, result.headingRow - 1}) {
    if (row < 1 || row >= grid.rowCount()) continue;
    for (int32_t col = 1; col < grid.colCount(); ++col) {
      const std::string text = grid.cell(col, row);
      if (text.empty()) continue;
      if (isAccepted(accepted, headingKey(text))) {
        title = {col, row};
        return col;
      }
    }
  }
  return -1;
}

// `taken` tells the cells the search passes over.
template <class Taken>
int32_t findKindRow(const TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                    int32_t index, const std::vector<std::string> *overrideWords, const TPlanRecognition &result,
                    const Taken &taken, TTitleCell &title) {
  title = TTitleCell();
  const int32_t manualRow = manual.dataRowOfKind(kPlanRowKind, index);
  if (manualRow > 0) return manualRow;
  if (result.keyHeadingColumn < 1) return -1;
  const std::vector<std::string> accepted =
      overrideWords ? *overrideWords : acceptedHeadings(manual, words, kPlanRowKind, index);
  if (accepted.empty()) return -1;
  // Starts at the key heading column and moves left, reading each column from top to bottom. A
  // label in the column nearest the keys thus beats the same word further left, even if that one
  // stands higher.
  for (int32_t col = std::min(result.keyHeadingColumn, grid.colCount() - 1); col >= 1; --col) {
    for (int32_t row = 1; row < grid.rowCount(); ++row) {
      const std::string text = grid.cell(col, row);
      if (text.empty() || taken(col, row)) continue;
      if (isAccepted(accepted, headingKey(text))) {
        title = {col, row};
        return row;
      }
    }
  }
  return -1;
}

// The run of marks of one column: its first and last row, or false.
bool analyseMarkColumn(const TPlanRecognition &result, int32_t col, int32_t lastRow, int32_t &first, int32_t &last) {
  const std::vector<uint8_t> &marks = result.markMap[size_t(col)];
  last = -1;
  // Works from the bottom up, so a column with several separate runs is judged by its lowest one.
  // At least one real mark is needed; a column of blank cells alone is no run.
  for (int32_t row = lastRow; row >= 2; --row)
    if (isPlanMark(marks[size_t(row)])) {
      last = row;
      break;
    }
  if (last < 0) return false;
  // Blank cells belong to a run and only kPlanNotMark ends it. If rows 2 to 6 hold a text, X,
  // blank, X, blank, the search stops at row 5, widens up to row 3 and down to row 6, and the run
  // is 3 to 6. A run of one row is refused.
  first = last;
  while (first - 1 >= 2 && marks[size_t(first - 1)] != kPlanNotMark) --first;
  while (last + 1 <= lastRow && marks[size_t(last + 1)] != kPlanNotMark) ++last;
  return first < last;
}

}  // namespace

// ---- Marks -----------------------------------------------------------------------------------

uint8_t classifyPlanMark(const std::string &text) {
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  if (start == text.size()) return kPlanNoMark;
  const std::string mark = text.substr(start);
  const size_t length = utf8Length(mark);
  // The size test admits one-byte characters only, since the switch looks at a single byte. A lone
  // umlaut has length 1 but two bytes; it passes on to the length test below and becomes
  // kPlanNotMark.
  if (length == 1 && mark.size() == 1) {
    switch (mark[0]) {
      case 'X': case 'x': case 'O': case 'o': case 'U': case 'u': return kPlanLocks;
      // The letter marks are returned as their character codes. These lie between 1 and 254, so
      // isPlanMark accepts them and they stay distinct from kPlanLocks.
      case 'C': case 'c': case 'Z': case 'z': return 'Z';
      case 'I': case 'i': return 'I';
      case 'M': case 'm': return 'M';
      default: return kPlanNotMark;
    }
  }
  if (length < 2 || length > 7) return kPlanNotMark;
  std::string upper = mark;
  upperStrInPlace(upper);
  // Only the first digit is checked: "Z1" and "z12" both give 'Z', whatever follows within the
  // limit of seven characters.
  if (upper[0] == 'Z' && upper.size() > 1 && upper[1] >= '0' && upper[1] <= '9') return 'Z';
  // The words for "no" count as a blank cell and not as foreign text, so a column filled with TRUE
  // and FALSE forms one unbroken run.
  if (upper == "FALSE" || upper == "NEIN" || upper == "NO") return kPlanNoMark;
  if (upper == "TRUE" || upper == "JA" || upper == "YES") return kPlanLocks;
  return kPlanNotMark;
}

std::string normalisePlanCell(const std::string &text) {
  std::string out = trimStr(text);
  std::replace(out.begin(), out.end(), '\v', ' ');
  collapseBlanks(out);
  return out;
}

// ---- Heading words ---------------------------------------------------------------------------

std::string lockingPlanFilePath() { return getPgmSet().systemFolder + kLockingPlanFile; }

TPlanWords planWordsFrom(TLngEnvironment &language) {
  TPlanWords words;
  for (int32_t phrase = 1; phrase <= 22; ++phrase)
    words.headings[size_t(phrase)] = headingLines(phraseWords(language, phrase));
  // Builds the probe list with the translated word first. The German word is compared before the
  // blanks are added, so under German, where both are equal, the list has one entry. The blanks
  // make a match mean a whole word: " POS " is not found in " POSTEN ".
  auto both = [](std::string translated, const char *german, bool wrap) {
    std::vector<std::string> list{upperStr(translated)};
    const std::string source = upperStr(german);
    if (source != list.front()) list.push_back(source);
    if (wrap)
      for (std::string &word : list) word = blankWrap(word);
    return list;
  };
  auto probe = [&](const char *german, bool wrap = false) {
    return both(language.translate(german, lngGerman).text, german, wrap);
  };
  words.door = probe("Tür");
  words.cylinder = probe("Zylinder");
  words.roomName = probe("Raumbezeichnung");
  // The floor's word comes from the program's own language files.
  words.floor = both(translateText("Stockwerk", lngGerman).text, "Stockwerk", false);
  words.pos = probe("Pos", true);
  words.sla = probe("SLA", true);
  words.zya = probe("ZYA", true);
  words.groupKey = probe("Gruppenschlüssel");
  return words;
}

bool loadLockingPlanWords() {
  auto &language = lockingPlanLanguage();
  // The file is read only while no environment is held; later calls skip straight to the language
  // choice below.
  if (!language) {
    auto environment = std::make_unique<TLngEnvironment>();
    if (!environment->loadLngFile(lockingPlanFilePath(), false)) {
      uiHooks().showMessage(TMsgKind::Error, "",
                            translateText("Datei nicht gefunden:", lngGerman).text + "\n" + lockingPlanFilePath());
      return false;
    }
    language = std::move(environment);
  }
  // The program's language; German, the words' source, while it has none.
  const uint8_t current = getCurrentLanguage();
  language->setLanguage(current != lngNone && language->hasLanguage(current) ? current : lngGerman, lngGerman);
  // The words are rebuilt at every successful call, so a changed program language takes effect
  // once this is called again. The assignment replaces the contents of the same object, and
  // references obtained from planWords see the new words.
  wordsInForce() = planWordsFrom(*language);
  return true;
}

std::string lockingPlanWords(int32_t phrase) {
  auto &language = lockingPlanLanguage();
  return language ? phraseWords(*language, phrase) : std::string();
}

const TPlanWords &planWords() { return wordsInForce(); }

// ---- The result ------------------------------------------------------------------------------

void TPlanRecognition::reset() {
  kindColumns.fill(-1);
  kindRows.fill(-1);
  headingRow = keyHeadingColumn = firstDataRow = firstKeyColumn = -1;
  matrixLeft = matrixTop = matrixRight = matrixBottom = -1;
  markMap.clear();
  titles.clearAll();
  turnedReadsBetter = false;
}

uint8_t TPlanRecognition::mark(int32_t col, int32_t row) const {
  // Positions outside the map answer kPlanNotMark, the value that ends a matrix, so callers may
  // ask about neighbours beyond the edge or before the map is built.
  if (col < 0 || size_t(col) >= markMap.size()) return kPlanNotMark;
  const auto &marks = markMap[size_t(col)];
  return row >= 0 && size_t(row) < marks.size() ? marks[size_t(row)] : kPlanNotMark;
}

// ---- Matrix ----------------------------------------------------------------------------------

void buildMarkMap(const TStringGridModel &grid, TPlanRecognition &result) {
  const int32_t cols = grid.colCount(), rows = grid.rowCount();
  result.markMap.assign(size_t(std::max(cols, 0)), std::vector<uint8_t>());
  for (int32_t col = 0; col < cols; ++col) {
    std::vector<uint8_t> &marks = result.markMap[size_t(col)];
    marks.assign(size_t(std::max(rows, 0)), kPlanNotMark);
    // Columns 0 and 1 and row 0 keep kPlanNotMark whatever they contain. A found matrix therefore
    // has at least one data column to its left, where headings and labels can stand.
    if (col < 2) continue;
    for (int32_t row = 1; row < rows; ++row) marks[size_t(row)] = classifyPlanMark(grid.cell(col, row));
  }
}

void findLockingMatrix(const TStringGridModel &grid, TPlanRecognition &result) {
  buildMarkMap(grid, result);
  result.matrixLeft = result.matrixTop = result.matrixRight = result.matrixBottom = -1;
  const int32_t cols = grid.colCount(), rows = grid.rowCount();
  if (rows <= 3 || cols <= 3) return;
  struct TRun {
    bool valid = false;
    int32_t first = 0, last = 0;
  };
  std::vector<TRun> runs(static_cast<size_t>(cols));
  int64_t total = 0, count = 0;
  for (int32_t col = 2; col < cols; ++col) {
    TRun &run = runs[size_t(col)];
    run.valid = analyseMarkColumn(result, col, rows - 1, run.first, run.last);
    if (!run.valid) continue;
    total += run.last - run.first + 1;
    ++count;
  }
  if (count == 0) return;
  // The average run length separates key columns from columns that merely contain a few mark-like
  // texts. Runs of 10, 10 and 4 rows average 8, so the third is dropped; runs equal to the average
  // stay.
  const int64_t average = total / count;
  int32_t right = -1;
  for (int32_t col = 2; col < cols; ++col) {
    TRun &run = runs[size_t(col)];
    if (run.valid && run.last - run.first + 1 < average) run.valid = false;
    if (run.valid) right = col;
  }
  if (right < 0) return;
  int32_t left = right, top = 2, bottom = rows - 1;
  // From the rightmost remaining run, walks left until the first column without one. The matrix
  // gets the rows all these columns share: runs 4 to 20 and 5 to 18 give top 5 and bottom 18.
  for (int32_t col = right; col >= 2 && runs[size_t(col)].valid; --col) {
    left = col;
    top = std::max(top, runs[size_t(col)].first);
    bottom = std::min(bottom, runs[size_t(col)].last);
  }
  // A single column of marks is not accepted as a matrix; the edges stay at -1.
  if (left == right) return;
  result.matrixLeft = left;
  result.matrixTop = top;
  result.matrixRight = right;
  result.matrixBottom = bottom;
}

// ---- Orientation -----------------------------------------------------------------------------

bool planTurnedReadsBetter(const TStringGridModel &grid, const TPlanRecognition &m, const TPlanWords &words) {
  if (!m.hasMatrix()) return false;
  // Each heading word with the phrase it heads and whether that is door
  // data (1) or key data (2); a word of both tells nothing (0).
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> side;
  // A word heading several phrases of the same side keeps the phrase learnt first, so it counts as
  // one kind. A word met again under another side drops to 0 and is ignored from then on.
  auto learn = [&](int32_t phrase, int32_t which) {
    for (const std::string &word : words.headings[size_t(phrase)]) {
      auto [it, fresh] = side.try_emplace(word, phrase, which);
      if (!fresh && it->second.second != which) it->second.second = 0;
    }
  };
  for (int32_t kind : {pckLocking, pckDoor, pckRoom, pckRoomNumber, pckCylinder, pckCylinderCount, pckCylinderType,
                       pckLengthA, pckLengthB, pckSurface, pckBuilding, pckFloor, pckCylinderRemark, pckDoorRemark})
    learn(planKindPhrase(kPlanColumnKind, kind), 1);
  for (int32_t kind : {prkGroupKey, prkKeyType, prkGroupKeyCount, prkGroup}) learn(planKindPhrase(kPlanRowKind, kind), 2);
  // These kinds are learnt last and with side 0, which also neutralises any of their words already
  // filed as door or key data.
  for (int32_t kind : {pckPosition, pckIndividualKey, pckKeyCount, pckKeyRemark})
    learn(planKindPhrase(kPlanColumnKind, kind), 0);
  // The headings of a plan stand above and left of its matrix, whichever
  // way it is turned: the distinct kinds of each side per row and column.
  const int32_t lastRow = std::min(m.matrixTop, grid.rowCount() - 1), lastCol = m.matrixLeft - 1;
  std::vector<std::set<int32_t>> doorInRow(size_t(lastRow + 1)), keyInRow(size_t(lastRow + 1));
  std::vector<std::set<int32_t>> doorInCol(size_t(std::max(lastCol, 0) + 1)), keyInCol(size_t(std::max(lastCol, 0) + 1));
  for (int32_t row = 1; row <= lastRow; ++row)
    for (int32_t col = 1; col <= lastCol; ++col) {
      const std::string text = grid.cell(col, row);
      if (text.empty()) continue;
      auto it = side.find(headingKey(text));
      if (it == side.end() || it->second.second == 0) continue;
      const int32_t phrase = it->second.first;
      if (it->second.second == 1) {
        doorInRow[size_t(row)].insert(phrase);
        doorInCol[size_t(col)].insert(phrase);
      } else {
        keyInRow[size_t(row)].insert(phrase);
        keyInCol[size_t(col)].insert(phrase);
      }
    }
  // Takes the fullest single line, not the sum over all lines. The sets hold phrases, so a heading
  // repeated along a line counts once.
  auto most = [](const std::vector<std::set<int32_t>> &lines) {
    size_t n = 0;
    for (const auto &line : lines) n = std::max(n, line.size());
    return n;
  };
  // Four door words in one row and two key words in one column give 4 + 2 for the upright reading
  // against 1 + 1 for the turned one, so the result is false. A tie also leaves the table as it
  // is.
  return most(doorInCol) + most(keyInRow) > most(doorInRow) + most(keyInCol);
}

// ---- Headings --------------------------------------------------------------------------------

int32_t detectHeadingRow(const TStringGridModel &grid, const TPlanRecognition &result, const TPlanWords &words) {
  // With a matrix, only the columns left of it are read, which keeps texts above the key columns
  // from passing for column headings.
  const int32_t lastCol = result.hasMatrix() ? result.matrixLeft - 1 : grid.colCount() - 1;
  int32_t candidate = -1, found = -1;
  for (int32_t row = 1; row < grid.rowCount(); ++row) {
    // The leading blank and the one after each cell let the blank-wrapped words match in the first
    // and last cell as well. Dashes and dots are removed first, so "Pos." is found as " POS ".
    std::string line = " ";
    for (int32_t col = 1; col <= lastCol; ++col) line += grid.cell(col, row) + " ";
    removeDashesAndDots(line);
    line = upperStr(line);
    if (candidate < 0 && (contains(line, words.door) || contains(line, words.cylinder) ||
                          contains(line, words.roomName) || contains(line, words.floor)))
      candidate = row;
    // A position word counts only in or below the first row with a door, cylinder, room or floor
    // word. The last of consecutive position rows wins; the row after it is taken only if it names
    // both SLA and ZYA, and the search then ends. With "Tür" in row 3 and "Pos" in row 4, the
    // result is 4. Without a position row, the candidate is used.
    if ((contains(line, words.pos) || contains(line, " POSIT")) && candidate > 0) {
      found = row;
    } else if (found > 0 && row == found + 1) {
      if (contains(line, words.sla) && contains(line, words.zya)) found = row;
      break;
    }
  }
  return found > 0 ? found : candidate;
}

int32_t detectKeyHeadingColumn(const TStringGridModel &grid, const TPlanRecognition &result,
                               const TPlanWords &words) {
  const int32_t lastCol = result.hasMatrix() ? result.matrixLeft - 1 : grid.colCount() - 1;
  const int32_t lastRow = result.hasMatrix() ? result.matrixTop - 1 : grid.rowCount() - 1;
  int32_t candidate = -1, found = -1;
  for (int32_t col = 1; col <= lastCol; ++col) {
    std::string text = " ";
    for (int32_t row = 1; row <= lastRow; ++row) text += grid.cell(col, row) + " ";
    removeDashesAndDots(text);
    // This test and the next compare the text as written, since it is upper-cased only afterwards.
    // Their literals contain no dots because removeDashesAndDots has already taken those out of
    // the cells.
    if (candidate < 0 && (contains(text, "Färbungen") || contains(text, "Verwender"))) candidate = col;
    if (contains(text, "Nummerierung\vübergeordneter Schlüssel >") ||
        (contains(text, " Abw Lieferadresse: ") && contains(text, " A1 ")))
      return col;
    text = upperStr(text);
    if (contains(text, words.groupKey)) return col;
    // A count word together with a key word is weaker evidence than the tests that return at once:
    // the search goes on, and the rightmost such column wins. The candidate noted above serves
    // only if none is found.
    if ((contains(text, " ANZ ") || contains(text, "ANZAHL")) &&
        (contains(text, "SCHLÜSSEL") || contains(text, "BEZEICHNUNG")))
      found = col;
  }
  return found > 0 ? found : candidate;
}

bool isGroupRow(const TStringGridModel &grid, int32_t row, int32_t firstCol, int32_t lastCol) {
  if (firstCol < 0 || lastCol < firstCol) return false;
  bool hadA = false;
  for (int32_t col = firstCol; col <= lastCol; ++col) {
    std::string text = trimStr(grid.cell(col, row));
    if (text.empty()) continue;
    // One "A" is removed before the number test, so "A1", "A2", "3" pass. A row of plain numbers,
    // such as a count row, is refused at the end because no cell had the letter.
    if (text[0] == 'A') {
      text.erase(0, 1);
      hadA = true;
    }
    int64_t number = 0;
    if (!toInt(text, number) || number < 1) return false;
  }
  return hadA;
}

bool recognisePlanHeadings(const TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                           TPlanRecognition &r) {
  r.headingRow = manual.headingRow();
  if (r.headingRow < 1) r.headingRow = detectHeadingRow(grid, r, words);
  r.keyHeadingColumn = manual.keyHeadingColumn();
  if (r.keyHeadingColumn < 1) r.keyHeadingColumn = detectKeyHeadingColumn(grid, r, words);
  r.firstDataRow = manual.firstDataRow();
  // With no heading row this gives 0, not -1, and the first key column below does the same without
  // a key heading column. Later tests therefore ask for values above 0.
  if (r.firstDataRow < 1) r.firstDataRow = r.headingRow + 1;
  r.firstKeyColumn = manual.firstKeyColumn();
  if (r.firstKeyColumn < 1) r.firstKeyColumn = r.keyHeadingColumn + 1;
  if (!(r.headingRow > 0 || r.firstDataRow > 0)) return false;

  // In the order of their phrases 1 to 14, 18, 15, 16, 17.
  static constexpr int32_t kColumnOrder[kPlanColumnKindCount] = {
      pckPosition, pckCylinder, pckDoor, pckRoom, pckRoomNumber, pckIndividualKey, pckKeyCount, pckCylinderCount,
      pckCylinderType, pckLocking, pckLengthA, pckLengthB, pckSurface, pckBuilding, pckFloor, pckKeyRemark,
      pckCylinderRemark, pckDoorRemark};
  std::array<TTitleCell, kPlanColumnKindCount> columnTitles;
  for (int32_t kind : kColumnOrder)
    r.kindColumns[size_t(kind)] = findKindColumn(grid, manual, words, kind, r, columnTitles[size_t(kind)]);
  auto &c = r.kindColumns;

  // The key rows. A heading of the heading row that names a column is no
  // key row's label, though its word may be one of both ("Anzahl
  // Schlüssel" over a column of counts).
  auto columnTitleInHeadingRow = [&](int32_t col, int32_t row) {
    return row == r.headingRow &&
           std::any_of(columnTitles.begin(), columnTitles.end(), [&](const TTitleCell &t) { return t.is(col, row); });
  };
  std::array<TTitleCell, kPlanRowKindCount> rowTitles;
  auto &k = r.kindRows;
  // All row searches share the filter on column titles, so the columns must have been searched
  // before the first call.
  auto findRow = [&](int32_t kind, const std::vector<std::string> *overrideWords = nullptr) {
    return findKindRow(grid, manual, words, kind, overrideWords, r, columnTitleInHeadingRow, rowTitles[size_t(kind)]);
  };
  k[prkGroupKey] = findRow(prkGroupKey);
  if (k[prkGroupKey] < 0) {
    const std::vector<std::string> colourings{upperStr("Färbungen")};
    k[prkGroupKey] = findRow(prkGroupKey, &colourings);
  }
  k[prkKeyType] = findRow(prkKeyType);
  k[prkGroupKeyCount] = findRow(prkGroupKeyCount);
  k[prkGroup] = findRow(prkGroup);
  // A cell above the heading row found both as the second line of a column
  // heading and as the label of a key row is the label when its row holds
  // key data (numbers in a count row): the column kind then goes, before its
  // fallbacks, or a count row's label would make a column of individual
  // keys of the door names. Otherwise the column heading stays.
  for (int32_t kind : {prkGroupKey, prkKeyType, prkGroupKeyCount, prkGroup}) {
    TTitleCell &label = rowTitles[size_t(kind)];
    if (label.col < 1) continue;
    auto heading = std::find_if(columnTitles.begin(), columnTitles.end(),
                                [&](const TTitleCell &t) { return t.is(label.col, label.row); });
    if (heading == columnTitles.end()) continue;
    // The proof depends on the kind: a count row needs one whole number at or right of the first
    // key column, the other rows any non-blank text. If "Anzahl" above the heading row has 3 and 2
    // under the keys, it labels the count row and the column kind is dropped.
    bool keyData = false;
    for (int32_t col = std::max(r.firstKeyColumn, 1); col < grid.colCount() && !keyData; ++col) {
      const std::string text = trimStr(grid.cell(col, label.row));
      int64_t number = 0;
      keyData = kind == prkGroupKeyCount ? toInt(text, number) : !text.empty();
    }
    if (keyData) {
      c[size_t(heading - columnTitles.begin())] = -1;
      *heading = TTitleCell();
    } else {
      k[size_t(kind)] = -1;
      label = TTitleCell();
    }
  }
  // Titles are recorded after the conflicts are settled and before the fallbacks, so a kind that
  // merely borrows another kind's column below gets no title of its own.
  for (int32_t kind : kColumnOrder)
    if (columnTitles[size_t(kind)].col > 0)
      r.titles.addRecognisedTitle(kPlanColumnKind, columnTitles[size_t(kind)].col, columnTitles[size_t(kind)].row);
  for (int32_t kind : {prkGroupKey, prkKeyType, prkGroupKeyCount, prkGroup})
    if (rowTitles[size_t(kind)].col > 0)
      r.titles.addRecognisedTitle(kPlanRowKind, rowTitles[size_t(kind)].col, rowTitles[size_t(kind)].row);

  // The order of these fallbacks matters. With counts in column 6, cylinders in column 2 and
  // neither locking nor individual key found, the individual key becomes column 2 while locking
  // stays -1; filling the individual key first would give locking column 2 as well.
  if (c[pckLocking] < 0) c[pckLocking] = c[pckIndividualKey];
  if (c[pckRoom] < 0) c[pckRoom] = c[pckDoor];
  if (c[pckKeyCount] > 0 && c[pckIndividualKey] < 0)
    c[pckIndividualKey] = c[pckLocking] >= 0 ? c[pckLocking] : c[pckCylinder] >= 0 ? c[pckCylinder] : c[pckDoor];

  // The group row stands in for a missing group key row only when a key type or count row shows
  // that key data exists. The next step works the other way: the row below the group keys becomes
  // the group row if its cells look like "A1", "2".
  if (k[prkGroupKey] < 0 && (k[prkKeyType] >= 0 || k[prkGroupKeyCount] >= 0)) k[prkGroupKey] = k[prkGroup];
  if (k[prkGroupKey] > 0 && k[prkGroup] <= 0 &&
      isGroupRow(grid, k[prkGroupKey] + 1, r.firstKeyColumn, grid.colCount() - 1))
    k[prkGroup] = k[prkGroupKey] + 1;
  // An "A1" just left of the assumed first key column shows that the keys begin one column
  // earlier.
  if (k[prkGroup] > 0 && r.firstKeyColumn > 0 && grid.cell(r.firstKeyColumn - 1, k[prkGroup]) == "A1")
    --r.firstKeyColumn;
  return true;
}

bool analysePlanTable(TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                      TPlanRecognition &r) {
  r.titles.clearAll();
  r.kindColumns.fill(-1);
  r.kindRows.fill(-1);
  findLockingMatrix(grid, r);
  // Must run while the edges still come from the search for marks, because the end of this routine
  // replaces them with edges taken from the headings.
  r.turnedReadsBetter = planTurnedReadsBetter(grid, r, words);
  const bool found = recognisePlanHeadings(grid, manual, words, r);
  if (found && r.firstDataRow >= 1) {
    std::vector<int32_t> dataCols;
    for (int32_t kind = 0; kind < kPlanColumnKindCount; ++kind) {
      const int32_t col = r.kindColumns[size_t(kind)];
      // The position column is left out, also when another kind shares it, because a numbered but
      // otherwise empty row should not count as filled.
      if (col > 0 && kind != pckPosition && col != r.col(pckPosition)) dataCols.push_back(col);
    }
    // A row with marks right of the first key column is part of the plan
    // too (keys as rows hold nothing but their name and their marks); only
    // rows with a position at most are cut.
    const int32_t firstMarkCol =
        r.firstKeyColumn >= 1 ? r.firstKeyColumn : r.hasMatrix() ? r.matrixLeft : grid.colCount();
    // Looks upwards for the last filled row below the first data row and cuts what follows it. If
    // there is none, nothing is cut.
    for (int32_t row = grid.rowCount() - 1; row > r.firstDataRow; --row) {
      bool filled = std::any_of(dataCols.begin(), dataCols.end(),
                                [&](int32_t col) { return hasNonBlank(grid.cell(col, row)); });
      for (int32_t col = firstMarkCol; !filled && col < grid.colCount(); ++col)
        filled = hasNonBlank(grid.cell(col, row));
      if (filled) {
        if (row + 1 < grid.rowCount()) {
          grid.setRowCount(row + 1);
          // The mark map and the matrix bottom shrink with the grid, so neither refers to rows
          // that are gone.
          for (auto &marks : r.markMap) marks.resize(size_t(row + 1), kPlanNotMark);
          if (r.matrixBottom > row) r.matrixBottom = row;
        }
        break;
      }
    }
  }
  // Once both corners are known, the matrix extends from them to the grid's end, even where the
  // search for marks found other edges or none. Otherwise the searched edges stay.
  if (r.firstKeyColumn >= 1 && r.firstDataRow >= 1) {
    r.matrixLeft = r.firstKeyColumn;
    r.matrixTop = r.firstDataRow;
    r.matrixRight = grid.colCount() - 1;
    r.matrixBottom = grid.rowCount() - 1;
  }
  return found;
}

// ---- Grid tools ------------------------------------------------------------------------------

bool transposeGridAtCell(TStringGridModel &grid, int32_t col, int32_t row, int64_t maxCells) {
  const int32_t fc = grid.fixedCols, fr = grid.fixedRows;
  if (col < fc || row < fr || col >= grid.colCount() || row >= grid.rowCount()) return false;
  // Data coordinates after the insertion that puts the cell on the diagonal.
  const int32_t dc = col - fc, dr = row - fr;
  // At most one of the two is above 0. For data column 2 and data row 1, one row is inserted and k
  // is 2, so the cell lands on (2, 2).
  const int32_t insertCols = std::max(0, dr - dc), insertRows = std::max(0, dc - dr);
  const int32_t k = std::max(dc, dr);
  const int32_t width = grid.colCount() - fc + insertCols, height = grid.rowCount() - fr + insertRows;
  // Where a data cell stands after the insertion.
  auto shifted = [&](int32_t x, int32_t y) {
    if (x >= dc) x += insertCols;
    if (y >= dr) y += insertRows;
    return std::pair{x, y};
  };
  // The mirrored data: cells with both coordinates before k stay.
  const int32_t newWidth = std::max(height, std::min(k, width)), newHeight = std::max(width, std::min(k, height));
  // Checked in 64 bits and before the grid is touched, so a refusal leaves it unchanged.
  if (int64_t(newWidth + fc) * int64_t(newHeight + fr) > maxCells) return false;
  // The mirrored cells are gathered in a buffer, since writing into the grid directly would
  // overwrite texts not yet moved. In the example with k = 2, a shifted cell (4, 2) goes to (2,
  // 4), while (0, 1) stays.
  std::vector<std::string> cells(size_t(newWidth) * size_t(newHeight));
  for (int32_t y = 0; y < grid.rowCount() - fr; ++y)
    for (int32_t x = 0; x < grid.colCount() - fc; ++x) {
      std::string text = grid.cell(x + fc, y + fr);
      if (text.empty()) continue;
      auto [sx, sy] = shifted(x, y);
      if (sx >= k || sy >= k) std::swap(sx, sy);
      cells[size_t(sy) * size_t(newWidth) + size_t(sx)] = std::move(text);
    }
  grid.beginUpdate();
  // The data rows are removed before resizing because the loop below writes only non-empty texts
  // and does not clear old ones.
  grid.setRowCount(fr);
  grid.setColCount(newWidth + fc);
  grid.setRowCount(newHeight + fr);
  for (int32_t y = 0; y < newHeight; ++y)
    for (int32_t x = 0; x < newWidth; ++x) {
      std::string &text = cells[size_t(y) * size_t(newWidth) + size_t(x)];
      if (!text.empty()) grid.setCell(x + fc, y + fr, text);
    }
  grid.endUpdate();
  return true;
}

namespace {

constexpr int64_t kMaxRangeNumbers = 100000;

// The items of a list cell; one item "n-m" of integers stands for n to m.
std::vector<std::string> listItems(std::string text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string item = trimStr(text.substr(start, comma == std::string::npos ? comma : comma - start));
    const size_t dash = item.find('-');
    int64_t first = 0, last = 0;
    // A dash at the start is no range, so "-5" stays one item, as does the descending "6-3"; "3-6"
    // gives 3, 4, 5, 6. Empty items are kept: "1,,2" yields three.
    if (dash != std::string::npos && dash > 0 && toInt(trimStr(item.substr(0, dash)), first) &&
        toInt(trimStr(item.substr(dash + 1)), last) && first >= 0 && first <= last &&
        last - first < kMaxRangeNumbers) {
      for (int64_t n = first; n <= last; ++n) items.push_back(std::to_string(n));
    } else {
      items.push_back(item);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

bool splitCellListsToRows(TStringGridModel &grid, int32_t col, int64_t maxCells) {
  if (col < 0 || col >= grid.colCount()) return false;
  const int32_t cols = grid.colCount(), fr = grid.fixedRows;
  std::vector<std::vector<std::string>> expansion(size_t(grid.rowCount()));
  int64_t rows = grid.rowCount();
  // The first pass only plans: it collects the items and adds up the rows, so reaching the limit
  // returns before the grid has changed. Cells that give fewer than two items, such as "A-B" or
  // "5-5", keep their row and text.
  for (int32_t row = fr; row < grid.rowCount(); ++row) {
    std::string text = trimStr(grid.cell(col, row));
    if (text.compare(0, 3, "ES ") == 0) text = trimStr(text.substr(3));
    if (text.find(',') == std::string::npos && text.find('-') == std::string::npos) continue;
    std::vector<std::string> items = listItems(text);
    if (items.size() < 2) continue;
    rows += int64_t(items.size()) - 1;
    if (rows * cols > maxCells) return false;
    expansion[size_t(row)] = std::move(items);
  }
  if (rows == grid.rowCount()) return true;
  // Rebuild from the last row upwards into the grown grid.
  const int32_t oldRows = grid.rowCount();
  grid.beginUpdate();
  grid.setRowCount(int32_t(rows));
  int32_t target = int32_t(rows) - 1;
  // Going upwards, the target row is at or below the source row, so no row is overwritten before
  // it is read. The row is copied into line first because the two can coincide. With "1,2" in row
  // 1 and "x" in row 2, "x" moves to row 3, then "2" fills row 2 and "1" row 1.
  for (int32_t row = oldRows - 1; row >= fr; --row) {
    const auto &items = expansion[size_t(row)];
    const size_t copies = items.empty() ? 1 : items.size();
    std::vector<std::string> line(static_cast<size_t>(cols));
    for (int32_t c = 0; c < cols; ++c) line[size_t(c)] = grid.cell(c, row);
    for (size_t i = copies; i-- > 0;) {
      for (int32_t c = 0; c < cols; ++c) grid.setCell(c, target, line[size_t(c)]);
      if (!items.empty()) grid.setCell(col, target, items[i]);
      --target;
    }
  }
  grid.endUpdate();
  return true;
}
