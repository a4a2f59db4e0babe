#pragma once
// The action journal: what users did, one file per calendar year.
//
// Files: data folder + base name + year + ".alg"; the base name is "Log", or
// "Log-" + tenant name + " " for a named tenant (Log2026.alg, Log-Nord
// 2026.alg). Lines are always stored scrambled ("z=" lines of the journal
// files); this unit sees plain lines. Other workstations append to the same
// files; a file changed on disk is read again before it is read or added to.
//
// A line is the comma text of name=value items; an item holding a character
// at or below the blank, a double quote or a comma is quoted with inner
// quotes doubled. The first item is "a=" + action:
//   a=New    d, o, u?, stock?, utc        a=Del   d, o, u?, utc
//   a=Total  d, o, u?, cnt, stock, utc    a=Inv   d, utc, o, u?, stock, r?
//   a=Ren    d, o (new name), oldName, u?, utc
//   a=Login  d, o, u?, utc
//   a=Pdf    tt, utc, lig, pdfg, pdfdate, sqnr?
//   a=Trans<kind>  written by the handover logic through journalAppendLine
// Item references ("o", "src", "dest", "u2"): "c=" class ";i=" id ";n="
// scrambled name (a ";" in the name becomes ","); "u" is the logged-in
// user's reference without the class part (journalUserRef).
//
// A line read is handed out with a 32-bit tag: year << 19 | index of the line
// in its year file (tag 0 for an index of 2^19 or more). Deleting lines
// empties them in place, so every other tag stays valid.
//
// Lines come from other workstations: a line that does not parse is taken
// as far as it is sound (items without "=" are ignored, an unterminated
// quote runs to the end), never trusted further.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ListUnit.h"
#include "base/PgmSetUnit.h"

class TStrings;
class TStringList;
class TQStringList;
class TLogFilesList;
class TLogFile;

// A reference to a record inside a journal line.
struct TJournalItemRef {
  int64_t id = 0;
  uint8_t recordClass = 0;
  std::string name;  // unscrambled
};
void clearJournalItemRef(TJournalItemRef &ref);

// A journal line as the journal page shows it: the time stamp ("d"), the
// action ("a"), the engraving ("emb"), the item ("o"), the partner and the
// user ("u").
struct TJournalLineRec {
  std::string date;
  std::string action;
  std::string engraving;
  TJournalItemRef item;
  TJournalItemRef partner;
  TJournalItemRef user;
};
void clearJournalLineRec(TJournalLineRec &rec);

// One receipt document of a holding, from an "a=Pdf" line.
class TPdfGuidAndLineGuid : public TObject {
 public:
  TGUID lineGuid;  // the holding ("lig")
  TGUID pdfGuid;   // the document ("pdfg")
  std::string pdfDate;
  int32_t pdfKind = 0;
};

// A search result pointing into stores (does not own its records).
class TFoundPdfGuidsList : public TObjectList {
 public:
  TFoundPdfGuidsList() : TObjectList(false) {}
  TPdfGuidAndLineGuid *record(int32_t index) const { return static_cast<TPdfGuidAndLineGuid *>(get(index)); }
};

// The PDF index of one year file (owns its records).
class TPdfGuidStore : public TObjectOwnerList {
 public:
  TPdfGuidAndLineGuid *record(int32_t index) const { return static_cast<TPdfGuidAndLineGuid *>(get(index)); }
  // nullptr for a missing store, or a missing or invalid GUID text.
  static TPdfGuidAndLineGuid *add(TPdfGuidStore *store, const std::string &lineGuidText,
                                  const std::string &pdfGuidText, const std::string &pdfDate, int32_t kind);
  // A new list of the records of that holding; nullptr when none or for the zero GUID.
  static TFoundPdfGuidsList *findByLineGuid(const TPdfGuidStore *store, const TGUID &guid);
};

// The journal of one data folder. The program has one (actionJournal());
// a second object on the same folder behaves like another workstation.
class TActionJournal {
 public:
  TActionJournal();
  ~TActionJournal();
  TActionJournal(const TActionJournal &) = delete;
  TActionJournal &operator=(const TActionJournal &) = delete;

  std::string folder;             // with trailing "/"
  std::string baseName = "Log";
  std::string userRef;            // "i=<id>;n=<scrambled name>", '' = no "u" item
  // Year keys, ascending, ending with the current year, or with the next one
  // when its file exists already (a workstation in a zone where the year has
  // turned, or a handover dated into the next year).
  std::vector<std::string> years;
  int32_t earliestYear = 0;
  int32_t currentYear = 0;

  TLogFilesList *files() const { return files_.get(); }

  void setFolder(const std::string &folder);
  void setBaseName(const std::string &name);
  void rebuildYears();
  // rebuildYears when the list is missing, the year has turned, or the next
  // year's file has appeared since the list was made.
  void refreshYears();

  void appendLine(const std::string &yearKey, const std::string &line, bool scrambled);
  void logNew(uint8_t recordClass, int64_t id, const std::string &name, const std::string &stock);
  void logDelete(uint8_t recordClass, int64_t id, const std::string &name);
  void logTotal(uint8_t recordClass, int64_t id, const std::string &name, int32_t count, const std::string &stock);
  void logInventory(uint8_t recordClass, int64_t id, const std::string &name, const std::string &stock,
                    const std::string &remark);
  void logRename(uint8_t recordClass, int64_t id, const std::string &oldName, const std::string &newName);
  void logLogin(uint8_t recordClass, int64_t id, const std::string &name);
  void logPdf(const std::string &lineGuid, const std::string &pdfGuid, const std::string &pdfDate,
              const std::string &sqnr, int32_t kind);

  void readYear(uint8_t recordClass, int64_t id, const std::string &yearKey, TStrings *target);
  void readAllYears(uint8_t recordClass, int64_t id, TStrings *target);
  void getLine(std::string &line, int32_t tag);
  int32_t deleteLines(const std::string &yearKey, const std::vector<int32_t> &tags);
  void collectItemNames(uint8_t recordClass, const std::string &search, TStrings *target);
  TFoundPdfGuidsList *findPdfsOfLineGuid(const TGUID &guid);
  void collectPersonPdfFiles(int64_t personId, TStrings *target);
  // False when a year file could not be read or rewritten, or the work was
  // cancelled; unreachable files are listed in unreachable.
  bool anonymizePerson(int64_t personId, std::vector<std::string> *unreachable = nullptr);
  bool copyFiles(const std::string &targetFolder);

  // The PDF index of a year (built when missing); nullptr without a file.
  TPdfGuidStore *pdfStoreOfYear(int32_t year);

 private:
  TLogFile *yearFile(const std::string &yearKey);
  bool nextYearFileExists() const;
  // The file's lines as every workstation numbers them (see the .cpp).
  TQStringList *linesOf(TLogFile *file);
  std::unique_ptr<TLogFilesList> files_;
};

// The program's journal (made on first use).
TActionJournal &actionJournal();

// ---- The journal's routines, on the program's journal ----
// The logged-in user's reference, set at login (empty: no "u" item). A
// journal object with its own userRef uses that instead.
extern std::string journalUserRef;

void setJournalFolder(const std::string &folder);
void setJournalBaseName(const std::string &name);
void rebuildJournalYears();
// The year keys, ascending (built when empty).
const std::vector<std::string> &journalYears();
// The earliest year with a file and the current year, as the last rebuild of
// the year list found them (0 before the first).
int32_t journalEarliestYear();
int32_t journalCurrentYear();

void journalAppendLine(const std::string &yearKey, const std::string &line, bool scrambled);
// "c=" class ";i=" id ";n=" scrambled name.
void journalItemKey(std::string &out, uint8_t recordClass, int64_t id, const std::string &name);
// The same with class and display text from the record store.
void journalItemKeyOfId(std::string &out, int64_t id);
// The user reference the login keeps in journalUserRef.
void journalUserKey(std::string &out, int64_t userId, const std::string &userName);

void journalLogNew(uint8_t recordClass, int64_t id, const std::string &name, const std::string &stock);
void journalLogDelete(uint8_t recordClass, int64_t id, const std::string &name);
void journalLogTotal(uint8_t recordClass, int64_t id, const std::string &name, int32_t count,
                     const std::string &stock);
void journalLogInventory(uint8_t recordClass, int64_t id, const std::string &name, const std::string &stock,
                         const std::string &remark);
void journalLogRename(uint8_t recordClass, int64_t id, const std::string &oldName, const std::string &newName);
void journalLogLogin(uint8_t recordClass, int64_t id, const std::string &name);
void journalLogPdf(const std::string &lineGuid, const std::string &pdfGuid, const std::string &pdfDate,
                   const std::string &sqnr, int32_t kind);

// ---- Reading ----
void parseJournalItemKey(const std::string &text, TJournalItemRef &ref);
// The digit after "Trans" ("Trans2" gives 2); 0 otherwise.
int32_t journalTransferKind(const std::string &action);
// "=c=<class>;" and/or "i=<id>;"; '' when both are 0.
void journalItemSearchKey(std::string &out, uint8_t recordClass, int64_t id);
// Splits a journal line into its name=value items (unquoted).
void splitJournalLine(const std::string &line, std::vector<std::pair<std::string, std::string>> &items);
// Joins items into a journal line, quoting as the format asks.
std::string joinJournalItems(const std::vector<std::pair<std::string, std::string>> &items);
// The value of the first item of that name; '' when none.
std::string journalLineValue(const std::string &line, const std::string &name);

// A line's tag and back (the tag travels as the line's object in lists).
int32_t journalLineTag(int32_t year, int32_t index);
int32_t journalTagYear(int32_t tag);
int32_t journalTagIndex(int32_t tag);
inline TObject *journalTagToObject(int32_t tag) { return reinterpret_cast<TObject *>(static_cast<intptr_t>(tag)); }
inline int32_t journalObjectToTag(const TObject *object) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(object));
}

void readActionJournalYear(uint8_t recordClass, int64_t id, const std::string &yearKey, TStrings *target);
void readActionJournalAllYears(uint8_t recordClass, int64_t id, TStrings *target);
void getActionJournalLine(std::string &line, int32_t tag);
// Empties the tagged lines of the year's file; the number emptied, or -1
// (the person told, nothing deleted) when the file could not be rewritten.
int32_t deleteActionJournalLines(const std::string &yearKey, const std::vector<int32_t> &tags);
void collectJournalItemNames(uint8_t recordClass, const std::string &search, TStrings *target);
TFoundPdfGuidsList *findPdfsOfLineGuid(const TGUID &guid);
TPdfGuidAndLineGuid *findPdfOfKind(const TFoundPdfGuidsList *list, int32_t kind);
void collectPersonPdfFiles(int64_t personId, TStrings *target);

// Reads the journal again from its files (what an import added included)
// and then tells the journal page through actionJournalReloadedHook, which
// that page installs; nothing is told while it is null.
void reloadActionJournal();
extern void (*actionJournalReloadedHook)();

// ---- Maintenance ----
bool anonymizePersonInJournal(int64_t personId);
bool copyActionJournalFiles(const std::string &folder);
