/*
 * Maps result codes to English texts, joins the parts of a result record into one message, and
 * keeps a list of errors. getResultText is the base: the message composer, the null-list box and
 * list entries without a text of their own take their wording from it. Boxes are shown through
 * uiHooks().showMessage, so nothing here builds a window. A TErrorList holds two vectors, lines
 * and error objects, which grow and shrink together, so one index serves both. Messages separate
 * their parts with CR, whereas the list's joined text uses line feeds.
 */
#include "base/ErrorUnit.h"

#include <array>
#include <climits>

#include "base/UiHooks.h"

namespace {

// The numeric code is the index, so the order must follow the enum exactly: entry 33 is "Invalid
// date" because rDateErr is 33. The array size is fixed by standardResultCount; a missing entry
// would still compile and leave a null pointer at the end, which getResultText cannot turn into a
// string.
constexpr std::array<const char *, standardResultCount> resultTexts = {
    "No error",                      // rNoErr
    "Function call",                 // rFctCall
    "Not started",                   // rNotStarted
    "Running",                       // rRunning
    "Paused",                        // rPaused
    "To terminate",                  // rToTerminate
    "Terminated",                    // rOk_Terminated
    "Finished",                      // rOk_Finished
    "Not changed",                   // rOk_NotChanged
    "Ok",                            // rOk
    "Error",                         // rErr
    "Error",                         // rErr_Handled
    "Error",                         // rErr_seeOther
    "Parameter error",               // rParametersErr
    "Object undefined",              // rObjectNIL
    "Internal error",                // rInternalErr
    "Name unknown",                  // rUnknownName
    "Error tracker missing",         // rErrorTrackerMissing
    "Out of memory",                 // rOutOfMemoryErr
    "Invalid length",                // rInvalidLength
    "Data error",                    // rDataError
    "No data",                       // rNoData
    "Incomplete data",               // rDataIncomplete
    "Data contains zeros",           // rDataContainsZeros
    "Empty string",                  // rEmptyString
    "Line too long",                 // rLineTooLong
    "Line end not found",            // rNoCrLfFound
    "Invalid encoding",              // rInvalidEncoding
    "Expression is not a number",    // rNotANumber
    "Number is zero",                // rNumberIsZero
    "Number is zero or negative",    // rNumberIsZeroOrNegative
    "Number is negative",            // rNumberIsNegative
    "Number is too big",             // rNumberTooBig
    "Invalid date",                  // rDateErr
    "Filename missing",              // rNoFilename
    "Invalid filename",              // rInvalidFilename
    "Path missing",                  // rNoPath
    "Invalid file path",             // rInvalidPath
    "File not found",                // rFileNotFound
    "File already exists",           // rFileAlreadyExists
    "Cannot open file",              // rCannotOpenFile
    "Cannot create file",            // rCannotCreateFile
    "File is not open",              // rFileNotOpen
    "File is already open",          // rFileAlreadyOpen
    "File is empty",                 // rFileEmpty
    "File read error",               // rFileReadErr
    "File write error",              // rFileWriteErr
    "Position outside file size",    // rPosOutsideFileSize
    "File time changed",             // rFileTimeChanged
    "File time unchanged",           // rFileTimeUnchanged
    "Cannot delete file",            // rCannotDeleteFile
    "Cannot rename file",            // rCannotRenameFile
    "Cannot read file attributes",   // rCannotReadFileAttributes
    "Cannot set file attributes",    // rCannotSetFileAttributes
    "Cannot copy file",              // rCannotCopyFile
    "Folder not found",              // rFolderNotFound
    "Cannot create folder",          // rCannotCreateFolder
    "Registry write error",          // rRegistryWriteErr
    "Duplicate ID",                  // rDuplicateID
    "Different ID",                  // rDifferentID
    "Database not found",            // rDatabaseNotFound
    "Data table not found",          // rDataTableNotFound
    "Dataset not found",             // rDatasetNotFound
    "Wrong affiliation",             // rWrongAffiliation
    "Wrong checksum",                // rWrongChecksum
    "DLL not found",                 // rDLLNotFound
    "DLL function not found",        // rDLLFunctionNotFound
    "DLL error",                     // rDLLError
    "XML tag missing",               // rXmlTagMissing
    "HTML tag missing",              // rHtmlTagMissing
    "BODY tag missing",              // rBodyTagMissing
    "Start tag missing",             // rStartTagMissing
    "End tag missing",               // rEndTagMissing
    "Structure error",               // rStructureErr
    "Forbidden tag",                 // rForbiddenTag
    "Unknown style",                 // rUnknownStyle
    "Invalid style",                 // rInvalidStyle
};

constexpr char CR = '\r';

// The plain box with only an OK button.
void showPlainMessage(const std::string &text) { uiHooks().showMessage(TMsgKind::Custom, "", text); }

}  // namespace

std::string getResultText(TStandardResult code) {
  // The enum has int32_t as its base and can hold numbers without a name. The range test keeps
  // those away from the table: -1 and 77 both give an empty text.
  const auto index = static_cast<int32_t>(code);
  if (index < 0 || index >= standardResultCount) return std::string();
  return resultTexts[static_cast<size_t>(index)];
}

std::string getResultTextWithDetail(TStandardResult code, const std::string &detail) {
  std::string text = getResultText(code);
  // rFileNotFound with detail "a.txt" gives "File not found", CR, "a.txt"; without a detail no CR
  // is left hanging.
  if (!detail.empty()) {
    text += CR;
    text += detail;
  }
  return text;
}

// Because where, detail and fileName survive, a record used again still shows its old texts in
// getResultMessage unless the caller overwrites them.
void initResultRec(TResultRec &rec) {
  rec.code = rOk;
  rec.shown = false;
  rec.value1 = 0;
  rec.value2 = 0;
}

void setResultFileName(TResultRec &rec, const std::string &name) { rec.fileName = name; }

// With where "saveToQDA()", no detail, code rFileWriteErr and fileName "/x/a.txt" the result is
// "saveToQDA()", CR, "File write error", CR, "/x/a.txt". The CR follows the parts before the code
// text but precedes the file name, so the message does not end in a CR when the code has a text.
std::string getResultMessage(const TResultRec &rec) {
  std::string message;
  if (!rec.where.empty()) {
    message += rec.where;
    message += CR;
  }
  if (!rec.detail.empty()) {
    message += rec.detail;
    message += CR;
  }
  message += getResultText(rec.code);
  if (!rec.fileName.empty()) {
    message += CR;
    message += rec.fileName;
  }
  return message;
}

void showResultMessage(TResultRec &rec, const std::string &prefix) {
  std::string text = getResultMessage(rec);
  if (!prefix.empty()) text = prefix + CR + text;
  // Set before the box opens, so code that runs while the box is up already finds the record
  // marked as shown.
  rec.shown = true;
  showPlainMessage(text);
}

// Adds exactly one line and one error per call, which keeps both vectors at the same length. The
// returned pointer belongs to the list; it stays valid while the list grows, because the vector
// moves the unique_ptr and not the object, and ends with clear() or the list.
TError *TErrorList::addError(TStandardResult code, const std::string &text) {
  auto error = std::make_unique<TError>();
  error->rec.code = code;
  if (text.empty()) {
    // The detail stays empty here, otherwise getResultMessage would print the code's text twice.
    lines_.push_back(getResultText(code));
  } else {
    lines_.push_back(text);
    error->rec.detail = text;
  }
  errors_.push_back(std::move(error));
  return errors_.back().get();
}

TError *TErrorList::addError(TErrorList *list, TStandardResult code, const std::string &text) {
  if (list == nullptr) {
    showPlainMessage(getResultText(code) + CR + text);
    return nullptr;
  }
  return list->addError(code, text);
}

TError *TErrorList::getError(int32_t index) const {
  if (errors_.empty() || index < 0) return nullptr;
  // Must come before the count test, which would reject this value as out of range. The empty test
  // above is what makes back() permissible.
  if (index == INT32_MAX) return errors_.back().get();
  if (index >= count()) return nullptr;
  return errors_[static_cast<size_t>(index)].get();
}

std::string TErrorList::text() const {
  std::string all;
  for (const auto &line : lines_) {
    all += line;
    all += '\n';
  }
  return all;
}

// Destroys the TError objects too, so pointers obtained from addError or getError must not be used
// afterwards.
void TErrorList::clear() {
  lines_.clear();
  errors_.clear();
}
