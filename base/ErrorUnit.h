#pragma once
// Result codes, their English texts, the result record with its message
// composer, and the error list that the document engine fills while it works.
//
// The numbering of TStandardResult is fixed: codes up to and including rOk (9)
// are success or a state that is no failure, codes from rErr (10) on are
// failures. Callers test "code <= rOk" for success, so never insert a value.
// The texts are English and are never translated.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/OwnedObjectUnit.h"

enum TStandardResult : int32_t {
  rNoErr = 0,
  rFctCall = 1,
  rNotStarted = 2,
  rRunning = 3,
  rPaused = 4,
  rToTerminate = 5,
  rOk_Terminated = 6,
  rOk_Finished = 7,
  rOk_NotChanged = 8,
  rOk = 9,
  rErr = 10,
  rErr_Handled = 11,
  rErr_seeOther = 12,
  rParametersErr = 13,
  rObjectNIL = 14,
  rInternalErr = 15,
  rUnknownName = 16,
  rErrorTrackerMissing = 17,
  rOutOfMemoryErr = 18,
  rInvalidLength = 19,
  rDataError = 20,
  rNoData = 21,
  rDataIncomplete = 22,
  rDataContainsZeros = 23,
  rEmptyString = 24,
  rLineTooLong = 25,
  rNoCrLfFound = 26,
  rInvalidEncoding = 27,
  rNotANumber = 28,
  rNumberIsZero = 29,
  rNumberIsZeroOrNegative = 30,
  rNumberIsNegative = 31,
  rNumberTooBig = 32,
  rDateErr = 33,
  rNoFilename = 34,
  rInvalidFilename = 35,
  rNoPath = 36,
  rInvalidPath = 37,
  rFileNotFound = 38,
  rFileAlreadyExists = 39,
  rCannotOpenFile = 40,
  rCannotCreateFile = 41,
  rFileNotOpen = 42,
  rFileAlreadyOpen = 43,
  rFileEmpty = 44,
  rFileReadErr = 45,
  rFileWriteErr = 46,
  rPosOutsideFileSize = 47,
  rFileTimeChanged = 48,
  rFileTimeUnchanged = 49,
  rCannotDeleteFile = 50,
  rCannotRenameFile = 51,
  rCannotReadFileAttributes = 52,
  rCannotSetFileAttributes = 53,
  rCannotCopyFile = 54,
  rFolderNotFound = 55,
  rCannotCreateFolder = 56,
  rRegistryWriteErr = 57,
  rDuplicateID = 58,
  rDifferentID = 59,
  rDatabaseNotFound = 60,
  rDataTableNotFound = 61,
  rDatasetNotFound = 62,
  rWrongAffiliation = 63,
  rWrongChecksum = 64,
  rDLLNotFound = 65,
  rDLLFunctionNotFound = 66,
  rDLLError = 67,
  rXmlTagMissing = 68,
  rHtmlTagMissing = 69,
  rBodyTagMissing = 70,
  rStartTagMissing = 71,
  rEndTagMissing = 72,
  rStructureErr = 73,
  rForbiddenTag = 74,
  rUnknownStyle = 75,
  rInvalidStyle = 76,
};

// Number of values of TStandardResult (0 .. 76).
inline constexpr int32_t standardResultCount = 77;

// A result with the routine that produced it, a detail text and the file,
// folder, section or item it refers to. A plain value: copy it freely.
struct TResultRec {
  TStandardResult code = rOk;
  bool shown = false;     // the message has been shown; callers up the chain skip it
  std::string where;      // producing routine with parentheses, such as "saveToQDA()"
  std::string detail;     // free detail text
  std::string fileName;   // file, folder, section or item concerned
  int64_t value1 = 0;     // free for the producer; nothing in the base library reads it
  int64_t value2 = 0;
};

// The English text of a code ("" for a value outside 0 .. 76).
std::string getResultText(TStandardResult code);
// The code's text; when detail is not empty, followed by CR and the detail.
std::string getResultTextWithDetail(TStandardResult code, const std::string &detail);

// Sets code to rOk, shown to false and value1/value2 to 0; leaves the texts.
void initResultRec(TResultRec &rec);
void setResultFileName(TResultRec &rec, const std::string &name);

// "where CR detail CR code-text CR fileName"; every empty part drops out
// together with its CR.
std::string getResultMessage(const TResultRec &rec);
// Shows the message (prefix and CR before it when the prefix is not empty) in
// a plain box with an OK button and sets shown. Does not look at shown itself.
void showResultMessage(TResultRec &rec, const std::string &prefix = "");

// One entry of a TErrorList.
class TError : public TObject {
 public:
  TResultRec rec;
};

// A list of error texts, each line with its TError attached (owned).
class TErrorList {
 public:
  TErrorList() = default;
  TErrorList(const TErrorList &) = delete;
  TErrorList &operator=(const TErrorList &) = delete;

  // Adds a line (the text, or the code's text when the text is empty) with a
  // new TError whose code is set and whose detail holds a non-empty text.
  TError *addError(TStandardResult code, const std::string &text);
  // As above; on a null list nothing is stored: the code's text, CR and the
  // text are shown in a plain box at once and nullptr is returned.
  static TError *addError(TErrorList *list, TStandardResult code, const std::string &text);

  // The error at index; 2147483647 means the last one. nullptr for a negative
  // index, an index at or beyond the count, and on an empty list.
  TError *getError(int32_t index) const;

  int32_t count() const { return static_cast<int32_t>(lines_.size()); }
  const std::string &strings(int32_t index) const { return lines_.at(static_cast<size_t>(index)); }
  TError *objects(int32_t index) const { return errors_.at(static_cast<size_t>(index)).get(); }
  // All lines, each followed by a line break.
  std::string text() const;
  void clear();

 private:
  std::vector<std::string> lines_;
  std::vector<std::unique_ptr<TError>> errors_;
};
