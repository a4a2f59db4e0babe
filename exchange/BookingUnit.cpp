/*
 * Reads import journals, text files with tab-separated fields, and lays them out in a grid.
 * showImportJournalFile leads the way: it finds a file if none is named, loads it and passes the
 * lines on for display. Choosing a file and showing the window go through two hooks, which the
 * user interface has to set; while they are null, those steps do nothing.
 */
#include "exchange/BookingUnit.h"

#include <algorithm>
#include <vector>

#include "base/FileCtrl2.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "exchange/StringGridUnit.h"

void (*showImportJournalWindowHook)(const TStrings &lines) = nullptr;
std::string (*chooseImportJournalFileHook)(const std::string &folder) = nullptr;

namespace {
TMLStringList *bookingPhrases() {
  // Built on the first call and kept for all later ones.
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("BookingUnit", 0);
  table->addPhrase("Keine Dateien gefunden.", 1);
  return table;
}

// Empty fields are kept, so columns do not shift: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty field.
std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return parts;
}
}  // namespace

std::string bookingPhrase(int32_t number) { return bookingPhrases()->getLngStr(number).text; }

std::string importJournalFolder() {
  std::string folder;
  getMandantSubfolderPath(folder, currentTenant, "ImportJournal");
  return folder;
}

void fillImportJournalGrid(const TStrings &lines, TStringGridModel &grid) {
  grid.beginUpdate();
  grid.clearCells();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size_t(lines.Count()));
  int32_t cols = 8;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    rows.push_back(splitTabs(lines.Strings(i)));
    // One column more than the fields, for the row numbers on the left: 9 fields need 10 columns,
    // while 7 or fewer stay at the minimum of 8.
    cols = std::max(cols, int32_t(rows.back().size()) + 1);
  }
  grid.setColCount(cols);
  // At least two rows, so that one remains below the fixed heading row even for an empty journal.
  grid.setRowCount(std::max<int32_t>(2, lines.Count()));
  grid.fixedRows = 1;
  grid.fixedCols = 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The first line of the file is the heading and gets no number; the line after it is number 1.
    if (i > 0) grid.setCell(0, int32_t(i), std::to_string(i));
    for (size_t k = 0; k < rows[i].size(); ++k) grid.setCell(int32_t(k + 1), int32_t(i), rows[i][k]);
  }
  grid.endUpdate();
}

bool loadImportJournalFile(const std::string &fileName, TStrings &lines) {
  lines.Clear();
  if (loadFileToStringlist(fileName, &lines, true, true, 0) == rOk) return true;
  // Drops anything read before the failure, so a caller never sees half a journal.
  lines.Clear();
  return false;
}

void showImportJournalLines(const TStrings &lines) {
  if (showImportJournalWindowHook) showImportJournalWindowHook(lines);
}

void showImportJournalFile(const std::string &fileName) {
  std::string file = fileName;
  if (file.empty()) {
    const std::string folder = importJournalFolder();
    TFindData data;
    // The folder is looked up without its last character; testing for empty first keeps size() - 1
    // from wrapping round.
    if (folder.empty() || !findFileData(folder.substr(0, folder.size() - 1), data) || !data.isFolder) {
      uiHooks().showMessage(TMsgKind::Information, "", bookingPhrase(1));
      return;
    }
    if (!chooseImportJournalFileHook) return;
    file = chooseImportJournalFileHook(folder);
    // An empty name from the chooser ends the call without a message.
    if (file.empty()) return;
  }
  TStringList lines;
  if (!loadImportJournalFile(file, lines)) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(91) + "\r" + file);
    return;
  }
  // A file that loads but has no lines opens no window.
  if (lines.Count() > 0) showImportJournalLines(lines);
}
