#pragma once
// File and folder helpers: whole-file reads and writes, byte-order marks,
// copying, deleting and renaming with retries, the delete-later list,
// temporary names, name and path tests, and small file facts.
//
// Names are UTF-8. Both "/" and "\" are accepted as separators on input and
// "/" is written. A path is absolute when it begins with "/"; a stored
// drive-letter ("C:\...") or UNC ("\\server\...") path counts as absolute but
// cannot be reached here, so using it gives "not found". A single leading
// "\" (a stored Windows path from the top of its drive) is relative: it is
// put behind the folder it is read against. Where an existing
// file is looked up (exists, size, stamp, open) and the exact name is
// missing, the folder is searched for a name that differs only in case, as
// the file systems our data files come from would have found it. A write,
// backup, rename or delete of such a file uses the name found, so a file read
// as "DATA.QDA" is saved back as "DATA.QDA", never beside it as "Data.qda".
//
// Every whole-file write goes through platform/Files: a temporary file in the
// same folder, flushed, then renamed over the target, so a crash or a full
// disk never leaves half a file. Descriptors are close-on-exec.
//
// "Read-only" is the owner's write permission bit.

#include <cstdint>
#include <string>

#include "base/ErrorUnit.h"
#include "platform/RtlDate.h"

class TStrings;

// What a byte-order mark test reports.
enum BOMType : uint8_t {
  bomNotTested = 0,
  bomFileErr = 1,
  bomNoBOM = 2,
  bomNoBOM_useCodepage = 3,
  bomNoBOM_useUtf8 = 4,
  bomUTF8 = 5,
  bomUTF16LE = 6,
  bomUTF16BE = 7,
  bomUTF32LE = 8,
  bomUTF32BE = 9,
};

// Size and last-write time of a file, to notice that another workstation
// changed it. lastWrite is in nanoseconds since 1970-01-01 UTC (0 unknown).
struct TFileStamp {
  int64_t size = -1;
  int64_t lastWrite = 0;
};

// A directory entry.
struct TFindData {
  std::string name;        // the entry's own name (as found on disk)
  bool isFolder = false;
  bool isLink = false;     // a symbolic link (not followed)
  bool readOnly = false;
  int64_t size = -1;
  int64_t lastWrite = 0;   // as TFileStamp
};

// An open file descriptor; invalidHandle when none.
using THandle = int;
constexpr THandle invalidHandle = -1;
void closeHandle(THandle &handle);

// Sleeps the given milliseconds, going on after a signal.
void pauseMs(int ms);

// --- Reading and writing whole files --------------------------------------------

TStandardResult loadFileToStringMax(const std::string &name, std::string &bytes, int64_t maxBytes);
TStandardResult loadFileToString(std::string &bytes, const std::string &name);
// Reads and converts by the byte-order mark (convertToUtf8ByBOM); code gets the mark found.
TStandardResult loadTextFileAsUtf8(std::string &text, const std::string &name, BOMType &code, int64_t maxBytes);
// Replaces the whole file with the bytes (length 0 leaves an empty file).
TStandardResult saveBufferToFile(const std::string &name, const void *data, int64_t length);
TStandardResult saveStringToFile(const std::string &name, const std::string &bytes);
// A descriptor opened for writing on a new or truncated file; invalidHandle
// for a name that fails isValidFilePath. Only for files written piece by piece
// (logs); whole files are replaced with saveBufferToFile.
THandle createFileForWrite(const std::string &name);
// Opens an existing file (read and write when forWrite, else read only) and
// gives its size. tries attempts with 200 ms pauses; a missing file is
// reported at once (rFileNotFound).
TStandardResult openFileWithSize(const std::string &name, bool forWrite, int tries, THandle &handle, int64_t &size);

// --- Byte-order marks ---------------------------------------------------------------

BOMType detectBOMBytes(const void *data, int64_t length, int &markLength);
BOMType detectBOM(const std::string &bytes, int &markLength);
// Reads the first min(4, size) bytes and leaves the position behind the mark.
BOMType readBOMFromHandle(THandle handle, int64_t fileSize, int &markLength);
// Removes the mark and converts the rest to UTF-8: UTF-8 stays, UTF-16 LE is
// converted (an odd byte count empties the text: bomFileErr), everything else
// is read as the system ANSI code page (Windows-1252).
BOMType convertToUtf8ByBOM(std::string &text);

// --- Copying, deleting, renaming -------------------------------------------------------

// Copies through a temporary file beside the target, so a copy that ends
// short never leaves a half target.
bool copyFileBuffered(const std::string &source, const std::string &target, bool createFolder, bool overwrite,
                      bool keepTime);
// Up to 4 attempts, 300 ms apart (pending events processed); true when the
// file is gone (or no name was given).
bool deleteFileRetry(const std::string &name);
bool moveFileRetry(const std::string &source, const std::string &target);
bool deleteFileEvenIfReadOnly(const std::string &name, TResultRec &rec);
bool forcedRenameFile(const std::string &source, const std::string &target, bool keepBackup, TResultRec &rec);
// rFileNotFound, rOk (read-only mark removed), rErr (could not), rOk_NotChanged.
TStandardResult removeReadOnlyAttr(const std::string &name);
bool deleteFileOrLater(const std::string &name);
void addFileToDeleteLater(const std::string &name);
void removeFromDeleteLater(const std::string &name);
// Runs at program end; also callable earlier. Files that still cannot be
// deleted stay on the list.
void processDeleteLater();
// The names on the delete-later list (for tests and diagnostics).
int32_t deleteLaterCount();

// --- Temporary and test files ----------------------------------------------------------

// A new file name: the folder (the system temporary folder when it is not
// absolute), the prefix ("Tmp"), a running number and the extension (".tmp").
// The file is created empty with mode 0600 before the name is returned, so
// nobody else can take the name in between. '' when the file cannot be made.
std::string makeTempFileName(const std::string &folder, const std::string &prefix, const std::string &extension);
TStandardResult testFolderWritable(const std::string &folder, bool create);
// Makes the folder and its missing parents; true when it is a folder afterwards.
bool ensureFolder(const std::string &folder);

// --- Names and paths -----------------------------------------------------------------------

// The nine characters forbidden in a file name, and the ones forbidden in the
// folder part of a path (both separators and the colon allowed there).
extern const char *const fileNameForbiddenChars;    // "/*?\"<>|\\:"
extern const char *const folderPartForbiddenChars;  // "*?\"<>|"

bool fileExistsW(const std::string &name);
inline bool fileExistsA(const std::string &name) { return fileExistsW(name); }
bool hasDriveOrUncPrefix(const std::string &path);
bool isAbsolutePath(const std::string &path);
inline bool isAbsolutePathA(const std::string &path) { return isAbsolutePath(path); }
bool isValidFileName(const std::string &name);
bool isValidFolderPart(const std::string &text);
bool isValidFilePath(const std::string &path);
inline bool isValidFilePathA(const std::string &path) { return isValidFilePath(path); }
bool containsAnyOf(const std::string &text, const std::string &set);
bool containsCharNotIn(const std::string &text, const std::string &set);
// Control characters and forbidden characters replaced (replacement 0
// deletes them); cut to maxLength code points when above 0. True when the
// name changed.
bool replaceInvalidFileNameChars(std::string &out, const std::string &name, char32_t replacement, int32_t maxLength);
// Free text made into a file name that looks the same (look-alike characters).
void makeFileNameSafe(std::string &out, const std::string &name, int32_t maxLength);
void excludeTrailingDelimiters(std::string &out, const std::string &path);
// The path with one trailing delimiter ("/" is added; one already there stays).
void withTrailingBackslash(std::string &out, const std::string &path);
void makePathAbsolute(const std::string &baseFolder, std::string &path);
inline void makePathAbsoluteA(const std::string &baseFolder, std::string &path) { makePathAbsolute(baseFolder, path); }
// The path as the system takes it: "\" turned into "/".
std::string toSystemPath(const std::string &path);
// The existing file's real name: the path itself when it exists, else a
// name in the same folder that differs only in case, else the path itself.
std::string findFileNameNoCase(const std::string &path);

// --- Information ------------------------------------------------------------------------------

int64_t getFileSize64(const std::string &name);
bool getFileSizeAndTime(const std::string &name, TFileStamp &stamp);
// rFileNotFound, rFileTimeUnchanged or rFileTimeChanged.
TStandardResult checkFileChanged(const std::string &name, const TFileStamp &oldStamp, TFileStamp &newStamp);
bool findFileData(const std::string &name, TFindData &data);
// A TFileStamp time as local date and time; false for 0.
bool fileTimeToDateTime(int64_t fileTime, TDateTime &dateTime);
// Adds the name of every entry of folder (ending with a delimiter) that
// matches the mask ("*", "*.*", "*.lng"; case ignored), folders included,
// without "." and ".." and, unless withLinks, without symbolic links.
void listFolder(const std::string &folder, const std::string &mask, TStrings *strings, bool withLinks);

// Drive types: 0 unknown, 1 no root folder, 2 removable, 3 fixed, 4 remote
// (network share), 5 optical disc, 6 RAM disk. A drive letter cannot be
// resolved here (false); for a path beginning with "/" the type is the file
// system's that holds it. Positive answers are cached per file system.
bool isDriveOfType(const std::string &path, int32_t driveType);
void clearDriveTypeCache();

// Shell folders by their Windows folder number (5 documents, 16 desktop,
// 25 common desktop, 26 application data, ...); '' when unknown.
void getSpecialFolder(std::string &out, void *window, int32_t folderId);
void getDesktopFolder(std::string &out, bool allUsers);
void getMyDocumentsFolder(std::string &out);
