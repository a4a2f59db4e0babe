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
#include <string_view>
#include <vector>

class TStrings;

// The unit's phrase table (section "ImportKwdUnit").
std::string kwdPhrase(int32_t number);
std::string kwdPhraseWithArg(int32_t number, const std::string &text);

// Files above this size are refused (see FileBudgetUnit).
inline constexpr int64_t kMaxKwdFileBytes = int64_t(64) << 20;

// One record of the table: a line that is not blank. Its fields stand in
// the table's text, each ending with a zero byte, field 0 (the kind letter)
// first; the record only points there, so a table takes little more than
// its text.
struct TKwdRecord {
  const char *data = nullptr;  // the record's fields in the table's text
  // Where each field starts after data, and one past the last field's zero
  // byte (fieldCount + 1 entries): bytes (uint8_t) for a record shorter
  // than 256 bytes, else uint32_t (wide); null: a record of no table, with
  // no fields.
  const void *starts = nullptr;
  int32_t fieldBase = 0;
  uint8_t fieldCount = 0;  // fields given; fields past the last one read ''
  char kind = 0;
  bool done = false;
  bool wide = false;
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

// Small rules of the records (see the .cpp).
std::string kwdPositionDigits(std::string_view text);
void parseKwdLengthList(std::string_view text, std::string &length, std::string &offsetLength,
                        std::string &cylinderType);
int32_t kwdKeyTypeCode(const std::string &type);

// The group information of a reference: found, the group text and type.
struct TKwdGroupInfo {
  bool found = false;
  std::string text, type;
};

// The record table of one import with the indexes of its look-ups, built
// once: each answer is the first in file order, as a scan of the table
// gives it. The records point into the table's own text, so a table is
// never copied.
class TKwdFile {
 public:
  TKwdFile() = default;
  TKwdFile(const TKwdFile &) = delete;
  TKwdFile &operator=(const TKwdFile &) = delete;

  // One per line that is not blank, in file order.
  std::vector<TKwdRecord> records;
  bool hasARecords = false;
  bool headerFound = false;  // by the last parse
  char separator = 0;        // the header's second character

  // Reads the lines into the records and builds the indexes; false without
  // header line (the table is empty then). The header is the first line
  // that, without its blanks, begins with "O", the separator and "KWD".
  bool parse(const std::vector<std::string> &lines);
  // The same from a file's bytes, split as splitKwdLines does, without
  // holding the lines; false for bytes with a zero byte or without header.
  bool parseBytes(const std::string &bytes);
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
  // total count; -1 when a count or the total is no whole number from 0 to
  // kMaxImportedCount. Without withNumbers, numbers stays empty (a pass that
  // only checks the counts).
  void mergeKwdKeyRecords(std::string_view name, std::string_view reference, std::string &numbers,
                          int64_t &total, bool withNumbers = true);
  // True when no field 205 value occurs in two "D" records.
  bool checkKwdPositionsUnique() const;

 private:
  template <class ForEachLine>
  bool parseFrom(ForEachLine forEachLine, size_t textBytes, size_t lineCount);
  void buildIndexes();
  std::string text_;  // every record's fields
  // The records' field starts (TKwdRecord::starts), in blocks.
  std::vector<std::unique_ptr<uint32_t[]>> starts_;
  // The indexes hold views of the fields in text_.
  std::unordered_map<std::string_view, size_t> acByFirst_, cBy603_;
  std::unordered_map<std::string_view, std::vector<size_t>> efByFirst_, fBySecond_;
  // Usable "K" records of equal name and reference, each such key found
  // through one table of open addressing (a plan has thousands of keys, most
  // of one record): where both texts stand in text_ (those of its first
  // record) and its records in file order, chained through keyNext_.
  struct TKeyGroup {
    uint32_t name, nameLength, reference, referenceLength;
    uint32_t first, last;  // record indexes
  };
  std::vector<TKeyGroup> keyGroups_;
  // A power of two of slots, at most half used: the upper half of the key's
  // hash and 1 + its group's index; 0 a free slot.
  std::vector<uint64_t> keySlots_;
  std::vector<uint32_t> keyNext_;  // per record: the next record of its key; kNoRecord none
  static constexpr uint32_t kNoRecord = 0xffffffffu;
  std::string_view view(uint32_t at, uint32_t length) const { return std::string_view(text_).substr(at, length); }
  static uint64_t keyHash(std::string_view name, std::string_view reference);
  // The key's slot, or the free one it would take.
  size_t keySlot(std::string_view name, std::string_view reference, uint64_t hash) const;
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
  int32_t refusedCounts = 0;  // records whose count is no piece count
};

// Reads the file into the record table as the import does: true when it
// could be read (the table says whether it has a header line); false with
// the message the person sees (naming the file) when it cannot be read or
// is too large.
bool readKwdFile(const std::string &fileName, TKwdFile &file, std::string &error);

// The whole import of one file (the open dialog is the window's): rights 3
// and 1, the store's ability to save, both passes, the journal file and the
// booking list. True when the check pass succeeded.
bool importKwdFile(const std::string &fileName, TKwdImportReport *report = nullptr);
// The journal file name of an import at that local time: "yyyy-mm-dd
// hh.nn.ss.csv" in the folder, " (2)", " (3)" ... before ".csv" when taken.
std::string kwdJournalFileName(const std::string &folder, double localTime);
