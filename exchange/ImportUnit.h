#pragma once
// The table import: a spreadsheet or CSV file read into a grid, a column
// mapping (which record field each column holds, kept as an ".ipo" profile),
// a check run and a real run that write the rows into the record store, and
// the window-less run of the "autoImport" switch.
//
// TTableImport holds everything the window " Tabelle importieren" shows:
// the content type, the available and chosen columns, the locking-system,
// building, date-format and record-type choices, the options, the grid and
// which buttons are enabled. The window (exchange/ui/ImportUnitUi) only
// shows this state and forwards clicks; every rule runs here, so the whole
// import runs and is tested without a display.
//
// Grid layout: row 0 is the heading row (the chosen column captions, each
// cell tagged with its TField); with "die 1. Zeile in der Datei enthält
// Überschriften" the file's first line is a second fixed row. Data cells
// the run took up are tagged with takenCellMark (painted green).
//
// The repeat marker in the chosen columns ("(ab hier wiederholen bis
// Ende)") makes the columns after it repeat to the end of the grid: with
// columns A, B, marker, C, D a grid of 9 columns reads A B C D C D C D C,
// and a row is imported once per group of C and D, each time with A and B.
//
// Rights are checked when a run starts (the content type's class, and every
// class the chosen columns write) and per row (creating a record of another
// class needs its class's right; handovers are checked per order).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/StringGridUnit.h"

class TField;
class TStringList;

// The tag of a data cell that the run took up.
extern TObject *const takenCellMark;
// The repeat marker's id in profiles and column lists.
inline constexpr int32_t kRepeatMarkerId = 2147483647;

// Content types that are no record class.
inline constexpr int32_t kContentHandover = 15;
inline constexpr int32_t kContentRenaming = 65;
inline constexpr int32_t kContentLockingFunctions = 68;

struct TImportChoice {
  std::string text;
  int64_t id = 0;
};

// An entry of the column lists.
struct TImportColumn {
  std::string caption;
  TField *field = nullptr;  // none for "(ignorieren)" and the repeat marker
  bool repeatMarker = false;
  // The id stored in profiles: the field's, 0 for "(ignorieren)", the
  // repeat marker's.
  int32_t profileId() const;
};

// The "Optionen" menu.
struct TImportOptions {
  bool canCreateKeys = true;
  bool canCreatePersons = true;
  bool canCreateDoors = true;
  bool canCreateCyls = true;
  bool canCreateHouses = true;
  bool canCreateKS = false;
  bool removeUnlistedPersons = false;
  bool fictitiousDate = false;  // "bei Bedarf als Übergabe-Datum den 01.01.2020 nehmen"
  bool overwriteDoors = false;
};

// The button whose caption is bold: the next step.
enum TImportStep : int32_t { isOpenFile = 0, isCheck = 1, isImport = 2 };

class TTableImport {
 public:
  TTableImport();

  // ---- what the window shows ----
  std::vector<TImportChoice> contentTypes;  // entry 0 "Bitte wählen" (id -1)
  int32_t contentIndex = 0;
  std::vector<TImportColumn> available;
  std::vector<TImportColumn> chosen;
  std::vector<TImportChoice> keysystems;  // entry 0 "laut Tabelle"
  int32_t keysystemIndex = 0;
  std::vector<TImportChoice> buildings;   // entry 0 "laut Tabelle"
  int32_t buildingIndex = 0;
  std::vector<std::string> dateFormats;
  int32_t dateFormatIndex = -1;
  std::vector<TImportChoice> recordTypes;  // shown only for renaming
  int32_t recordTypeIndex = -1;
  bool headlines = true;
  TImportOptions options;
  std::string fileName;       // the data file loaded ('' none)
  std::string fileNameShown;  // the file-name box
  TStringGridModel grid;
  bool checkEnabled = false;
  bool importEnabled = false;
  bool cancelEnabled = true;
  bool busy = false;  // a run is going on: every control is disabled
  TImportStep nextStep = isOpenFile;
  std::string profileFolder;  // start folder of the profile dialogs
  int32_t selectedRow = 1;    // the grid's current row
  // Results of the last real run.
  int32_t usersCreated = 0;
  // What the last run (check or real) said in its account: the rows it
  // read, the rows it wrote (or will write), the rows it skipped (or will
  // skip) with their reasons, and (real run) the records it made and the
  // records it changed.
  struct TSkippedRow {
    int32_t row = 0;
    std::string reason;
  };
  struct TAccount {
    int32_t rowsRead = 0;
    int32_t rowsWritten = 0;
    std::vector<TSkippedRow> skipped;
    int32_t recordsMade = 0;
    int32_t recordsChanged = 0;
    int32_t handoversBooked = 0;
    // The rows skipped, each once.
    int32_t rowsSkipped() const;
  };
  TAccount account;

  // Called after the state changed (the window shows it again) and when the
  // run moves the selection.
  std::function<void()> onChanged;
  std::function<void(int32_t row)> onRowSelected;

  int32_t contentType() const;  // 0 when nothing is chosen
  int32_t recordType() const;   // 0 when none
  int64_t selectedKeysystem() const;
  int64_t selectedBuilding() const;
  bool recordTypeVisible() const { return contentType() == kContentRenaming; }

  // Loads the field dictionary (false when it cannot be had), refills the
  // choices and resets the buttons for a new opening.
  bool prepare(bool quiet);
  // The window is about to open with a content type (0 free choice); the
  // types 4, 5, 3 and 15 come with their default columns.
  bool prepareShow(int32_t type);
  // The window was closed: grid and file name emptied, Import and Cancel
  // disabled for the next opening.
  void afterShow();
  void refillChoices();
  void selectContentType(int32_t type, const std::string &fieldIds);
  // A manual choice in the content combo.
  void chooseContentIndex(int32_t index);
  void chooseRecordTypeIndex(int32_t index);
  void chooseKeysystemIndex(int32_t index);
  void setChosenFieldsFromIds(const std::string &fieldIds);
  // "id;id;...;" of the chosen columns, as profiles store them.
  std::string chosenFieldIds() const;
  void refreshGridHeadings();
  void addColumn(int32_t availableIndex);
  void removeColumn(int32_t chosenIndex);
  // Moves a chosen column one place up (-1) or down (+1); false at the end.
  bool moveColumn(int32_t chosenIndex, int32_t delta);
  void setHeadlines(bool on);
  void clearData();

  // Loads a data file into the grid: xlsx, ods, xls through the spreadsheet
  // reader, csv and txt as text (byte-order mark, else UTF-8 when the bytes
  // are UTF-8, else Windows-1252). A file that cannot be loaded is reported
  // with its name (quiet: the error log) and changes nothing but the grid.
  bool loadImportData(const std::string &file, bool quiet);
  // Reads an ".ipo" profile (see the .cpp); the result of the data load it
  // asks for, true when none.
  bool loadImportProfile(const std::string &file, bool noQuestions, bool quiet);
  // The bytes of the profile of the present choice.
  std::string profileText() const;
  // Writes the profile (message on failure); false also when nothing is
  // chosen yet (with phrase 24).
  bool saveImportProfile(const std::string &file);
  bool canSaveProfile() const;
  // The open button's file: a profile (".ipo") or a data file.
  bool openChosenFile(const std::string &file);

  // The run: a check run writes nothing; a real run saves once. Both apply
  // one set of rules to each row before anything of it is written: a row
  // that breaks one is named in the check run (OK goes on, Cancel ends the
  // check) and skipped in the real run. Each run ends with its account (see
  // TAccount). True when every row was reached and (real run) the store
  // saved; the rows skipped on the way are in the account.
  bool importTable(bool checkOnly, bool quiet);
  // What a run reads from one row before it looks at the store (names,
  // external ids, locking systems, buildings, extra values), with no record
  // written and nothing shown; false when the row would fail there. The
  // fuzz target of table data drives it.
  bool checkRowValues(int32_t row);

 private:
  struct TRun;
  // 1 read, 0 a blank row, -1 refused (the run holds the reason).
  int32_t firstPass(TRun &run);
  bool importRow(TRun &run);
  // The reason a row (a pass over it) breaks one of the run's rules, '' when
  // it breaks none: the same rules in the check run and the real run, asked
  // before anything of the row is written. notFound: the slots whose record
  // was looked for and not found.
  std::string rowVerdict(TRun &run, const uint8_t *given, size_t givenCount, std::array<bool, 256> &notFound);
  // writeImportValue through the run's held records.
  bool writeRowValue(TRun &run, int64_t record, const TField *field, const std::string &text,
                     bool totalAndStock = false);
  // A row that breaks a rule: a check run names it and asks whether to go
  // on (true on OK); a real run skips it. Either way the account lists it.
  bool skipRow(TRun &run, const std::string &reason);
  // The account at the end of a run (see TAccount).
  void showAccount(TRun &run, bool stopped, int32_t lastRowDone);
  void notify();
  void selectRow(int32_t row);
  void fillAvailable();
  TImportColumn columnOfField(TField *field) const;
};

// The one import of the program.
TTableImport &tableImport();

// The default columns of a content type ('' for none).
std::string defaultImportFields(int32_t contentType);
// The caption a column list shows for a field.
std::string importFieldCaption(const TField *field);

// The window-less import of the "autoImport" switch: the profile (relative
// names are taken in importDefaultFolder) loaded without questions and
// imported for real. Only with a logged-in user (else "Login missing" in
// the error log). While it runs every message goes to the error log and
// every question gets its cautious answer (Cancel, else No). "Import
// successful" (success log) only when the run went through, skipped no row
// and saved; a run that saved what it could but skipped rows writes its
// account and "Import incomplete" with the number of rows skipped;
// otherwise "Import failed" with the reason (error log). The result (true
// only for a successful import) decides the program's exit code.
bool runAutoImport(const std::string &profileFile, bool quiet);
// The default folder of the import windows (setting "ImportPath").
extern std::string importDefaultFolder;

// The information after a locking-plan, XML or KWD import.
void showImportSummary();

// Refreshes the record pages after a real run (installed by the shell).
extern void (*importRefreshPagesHook)(bool withDeadlines);
