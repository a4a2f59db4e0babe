#pragma once
// The documents folder of a data folder, the names of generated documents,
// finding a document again by its identifier, the receipt templates and the
// two plain log files (errors and successes).
//
// Documents lie in one sub-folder per year of the documents folder
// ("Documents/" in the data folder unless the setting "DocPath" names
// another). Sub-folder and document names reach this unit from journal lines
// and stored records, which other workstations write: a name is used only
// when it is a plain name (no separator, no "..", not absolute), and a folder
// or file that is a symbolic link is not followed, so no path built here
// leaves the documents folder.
//
// Paths are UTF-8, folders end with "/".

#include <array>
#include <cstdint>
#include <string>

#include "base/PgmSetUnit.h"
#include "platform/RtlDate.h"

// Set by the shell from "DocPath" (a command-line "DOCPATH" wins), with a
// trailing delimiter; '' when not set.
extern std::string documentsPathSetting;
// The five receipt templates, index 1 to 5 (index 0 stays '').
extern std::array<std::string, 6> templatePaths;
// Set by the shell from "ErrorLogFile" and "SuccessLogFile"; '' = no log.
extern std::string errorLogFile;
extern std::string successLogFile;

// documentsPathSetting, else the data folder + "Documents/", else ''.
void getDocumentsFolder(std::string &out);
// Whether a text may stand as one folder or file name below the documents
// folder: not empty, no "/" or "\", not "." or "..", no control character,
// not a drive ("C:").
bool isPlainDocumentName(const std::string &name);
// documents folder + name + "/"; '' for an empty or unsafe name, without a
// documents folder, when the sub-folder is a symbolic link, or (with create)
// when it cannot be created.
void getDocumentsSubfolder(std::string &out, const std::string &name, bool create);
// The sub-folder of the current year; with attached the folder of files
// attached by users ("2026 attached files").
void getYearDocumentsFolder(std::string &out, bool attached, bool create);
// A new document's full name: year folder of the date + "yyyy-mm-dd hh.nn"
// [+ " #" part1] [+ " " part2] [+ " " GUID] + ".pdf" / ".docx". A date of 0
// becomes now and a zero GUID a new one, both given back. '' when the year
// folder cannot be had.
void makeDocumentFilePath(std::string &path, const std::string &part1, const std::string &part2, TDateTime &date,
                          TGUID &guid, bool asWord);
// The first file (in name order) whose name ends with the name, with any or
// no extension, in the documents sub-folder subfolder1, then subfolder2.
// Links are not followed. '' when none, for an empty or unsafe name; with
// showMessage the read-only text window shows "Datei nicht gefunden." with
// the first existing folder and the pattern.
void findDocumentFile(std::string &path, const std::string &name, const std::string &subfolder1,
                      const std::string &subfolder2, bool showMessage);
// The stored receipt of a holding. A receipt kept by the program is named
// by its GUID (receiptGuid, the holding's "pdfGuid") and lies in the year
// folder of its date (receiptDate): that file first, then the year folder of
// the handover date. Without a receipt GUID, or when no such file is there,
// the file ending with the document number in the year folders of the
// handover date and the receipt date. showMessage as for findDocumentFile,
// for the last search made.
void findHoldingReceiptFile(std::string &path, const std::string &receiptGuid, const std::string &receiptDate,
                            const std::string &documentNumber, const std::string &handoverDate, bool showMessage);

// Fills the empty entries 1 to 5 of templatePaths from the settings
// "FormTemplate1" to "FormTemplate5" of the store kind, made absolute against
// the folder of the program settings file (only when that file's name is
// absolute).
void loadFormTemplatePaths(int32_t storeKind);
// The template of a transfer kind and record class; '' when that file does
// not exist.
void templateFileForClass(std::string &out, int32_t transferKind, int32_t recordClass);

// Appends "yyyy-mm-dd hh:nn:ss" TAB kind TAB text TAB file name CR LF when
// the log file, kind and text are set; failures are skipped silently. Line
// breaks and tabs inside the values become blanks, so one call stays one
// line.
void appendLogLine(const std::string &logFile, const std::string &kind, const std::string &text,
                   const std::string &fileName);
void writeErrorLogLine(const std::string &text, const std::string &fileName);
void logFileNotLoaded(const std::string &fileName);
void writeSuccessLogLine(const std::string &text, const std::string &fileName);
