#pragma once
// The import journal list ("Buchungen", heading "Änderungsprotokoll"): the
// table of changed keys and cylinders that an import writes into the data
// folder's "ImportJournal" folder, shown in a read-only grid.
//
// The grid: column 0 holds the line number of lines 1 onwards, the tab
// separated fields of line i fill row i from column 1; the heading line
// fills row 0. A journal with only its heading shows one empty data row.
//
// Journal files are read by their byte-order mark, else as Windows-1252
// (what the journal writer writes when every character fits).
//
// The window (exchange/ui/BookingUnitUi) installs the two hooks below; until
// it does, nothing is shown and no file is asked for.

#include <cstdint>
#include <string>

class TStrings;
class TStringGridModel;

// Shows the lines in the journal window (modal).
extern void (*showImportJournalWindowHook)(const TStrings &lines);
// Asks for a journal file in the folder ("ChangeLog|*.csv"); '' when cancelled.
extern std::string (*chooseImportJournalFileHook)(const std::string &folder);

// The phrase of the unit's table (section "BookingUnit").
std::string bookingPhrase(int32_t number);
// The "ImportJournal" folder of the current tenant's data folder.
std::string importJournalFolder();
// Fills the grid from the lines (see the file comment); 8 columns at least,
// more when a line has more fields.
void fillImportJournalGrid(const TStrings &lines, TStringGridModel &grid);
// The lines of a journal file; false (lines emptied) when it cannot be read.
bool loadImportJournalFile(const std::string &fileName, TStrings &lines);
// Shows the lines in the window.
void showImportJournalLines(const TStrings &lines);
// Shows a journal file; with no name, asks for one in importJournalFolder()
// ("Keine Dateien gefunden." when that folder does not exist). A file that
// cannot be read is reported; an empty one shows nothing.
void showImportJournalFile(const std::string &fileName);
// The menu command "Änderungsprotokolle anzeigen".
inline void showImportChangeLogs() { showImportJournalFile(std::string()); }
