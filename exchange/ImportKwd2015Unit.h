#pragma once
// The KWD import: a locking plan exported as delimited text, one record per
// line, each beginning with a kind letter. The file is read into a table of
// records; a check pass looks everything up, then an import pass writes the
// locking system, buildings, cylinders with their doors, keys and key
// groups, links them, and records the changed piece counts as change
// entries, saved as an import journal file and shown in the booking list.
//
// Every look-up of a pass (group information, members, master groups, the
// merge of equal keys, the records of the store) comes from indexes built
// once per pass, giving the first answer in file or store order.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

class TStrings;

// The unit's phrase table (section "ImportKwdUnit").
std::string kwdPhrase(int32_t number);
std::string kwdPhraseWithArg(int32_t number, const std::string &text);

// Files above this size are refused.
inline constexpr int64_t kMaxKwdFileBytes = int64_t(256) << 20;

struct TKwdRecord {
  char kind = 0;  // 0 for an empty line
  bool done = false;
  int32_t lineIndex = 0;
  int32_t fieldBase = 0;
  // Field 0 the kind letter, then the values after the kind field (at most
  // 59); fields past the last one read '' (the record keeps only those given).
  std::vector<std::string> fields;
};

int32_t kwdFieldBase(char kind);
// The field of that number (by the record's base); '' for an unused field.
// A number outside the record's 60 fields shows "internal Error in
// GetKwdField-Method" and gives ''.
std::string GetKwdField(const TKwdRecord &record, int32_t number);

// The lines of a file's bytes (Windows-1252): a line ends at CR and an LF
// right after it is dropped; a file without any CR is split at LF. Each line
// is UTF-8. False for bytes holding a zero byte.
bool splitKwdLines(const std::string &bytes, std::vector<std::string> &lines);
// The record table of the lines; false without header line (the table is
// emptied then). separator gets the header's second character.
bool parseKwdLines(const std::vector<std::string> &lines, std::vector<TKwdRecord> &records, char &separator);

// Small rules of the records (see the .cpp).
std::string kwdPositionDigits(const std::string &text);
void parseKwdLengthList(const std::string &text, std::string &length, std::string &offsetLength,
                        std::string &cylinderType);
int32_t kwdKeyTypeCode(const std::string &type);

// The group information of a reference: found, the group text and type.
struct TKwdGroupInfo {
  bool found = false;
  std::string text, type;
};

// The record table of one pass with the indexes of its look-ups, built once:
// each answer is the first in file order, as a scan of the table gives it.
class TKwdFile {
 public:
  std::vector<TKwdRecord> records;
  bool hasARecords = false;

  // Reads the lines into the records and builds the indexes; false without
  // header line.
  bool parse(const std::vector<std::string> &lines);
  // Clears the marks of merged key records, for another pass over the same
  // table.
  void clearMergeMarks();
  TKwdGroupInfo lookupKwdGroupInfo(const std::string &reference) const;
  std::string resolveKwdMasterGroup(const std::string &reference) const;
  void collectKwdGroupMembers(const std::string &number, std::vector<std::string> &list) const;
  void collectKwdGroupPartners(const std::string &number, std::vector<std::string> &list) const;
  // 0 usable, 1 status "30", 2 no name.
  static int32_t readKwdKeyFields(const TKwdRecord &record, std::string &name, std::string &number,
                                  std::string &reference, int64_t &count);
  // Adds up the usable "K" records of one key not yet done (file order) and
  // marks them done: the distinct key numbers, each followed by ";", and the
  // total count.
  void mergeKwdKeyRecords(const std::string &name, const std::string &reference, std::string &numbers,
                          int64_t &total);
  // True when no field 205 value occurs in two "D" records.
  bool checkKwdPositionsUnique() const;

 private:
  void buildIndexes();
  std::unordered_map<std::string, size_t> acByFirst_, cBy603_;
  std::unordered_map<std::string, std::vector<size_t>> efByFirst_, fBySecond_;
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> keysByNameRef_;
};

// What an import did, for the tests and the closing message.
struct TKwdImportReport {
  bool checkPassed = false;
  bool importPassed = false;
  bool saved = false;
  std::string journalFile;  // the import journal written, '' when none
  int32_t unknownGroupCylinders = 0;
  int32_t unknownReferenceKeys = 0;
  int32_t messagesOfUnknownKinds = 0;
};

// The whole import of one file (the open dialog is the window's): rights 3
// and 1, the store's ability to save, both passes, the journal file and the
// booking list. True when the check pass succeeded.
bool importKwdFile(const std::string &fileName, TKwdImportReport *report = nullptr);
// The journal file name of an import at that local time: "yyyy-mm-dd
// hh.nn.ss.csv" in the folder, " (2)", " (3)" ... before ".csv" when taken.
std::string kwdJournalFileName(const std::string &folder, double localTime);
