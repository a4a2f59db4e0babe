#pragma once
// Named data sections appended to the program file.
//
// A setup of the program is the program file itself with sections appended
// behind its ELF image: the program files, the system and language files and
// the HTML-to-PDF library, each packed with zlib. This unit owns their byte
// format, the reader of the running program's own file, the writer that
// appends sections to a buffer, and the services built on them.
//
// Stream format. Sections follow each other without gaps; the first is the
// empty section "Section:BeginningMark". One section is
//   0xF7, the name's bytes each XOR kSectionScrambleByte, 0xF7   (the marker)
//   signed 32-bit little-endian data length L
//   L data bytes: raw, or one zlib stream (compress2, level 9) when packed.
// Whether a section is packed is not stored: writer and reader agree per name.
//
// Finding a section means finding the first occurrence of its marker. In the
// running program the search for "Section:BeginningMark" starts behind the
// ELF image (end of the section header table or of the last program segment,
// whichever lies further), so the program's own bytes never count as a
// section; setSectionSearchStart() may fix another offset.
//
// File lists. A file-list section (after unpacking) is a command-record
// stream (base/CommandStrUnit.h) in group kFileListGroup holding per file a
// record kFileListNameId with the path relative to the program folder
// (UTF-8, "\" or "/" as separator, never leading) and then a record
// kFileListDataId with the file's bytes.
//
// Stored paths are outside input: a setup file may come from anywhere.
// Whatever writes files named in a file list goes through
// saveStoredFileBelow(), which refuses "..", absolute paths and links and
// never leaves a half-written file under the final name.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"

class TGrowingMem;

// Value combined with every name byte of a marker.
inline constexpr uint8_t kSectionScrambleByte = 0x6B;
inline constexpr uint8_t kSectionMarkByte = 0xF7;

// The section names the program writes and reads, in the order they stand.
inline constexpr const char *kSectionBeginningMark = "Section:BeginningMark";
inline constexpr const char *kSectionPgmVersion = "PgmVersion";          // raw
inline constexpr const char *kSectionPgmFiles = "PgmFiles";              // packed file list
inline constexpr const char *kSectionMiscSysFiles = "MiscSysFiles";      // packed file list
inline constexpr const char *kSectionLngFilesDE = "LngFiles:DE";         // packed file list
inline constexpr const char *kSectionLngFilesEN = "LngFiles:EN";         // packed file list
inline constexpr const char *kSectionHtmlToPdfLibrary = "wkHtmlToX64.dll";  // packed bytes

// Records of a file list.
inline constexpr uint8_t kFileListGroup = 1;
inline constexpr uint8_t kFileListNameId = 3;
inline constexpr uint8_t kFileListDataId = 4;

// The HTML-to-PDF library below a program folder.
inline constexpr const char *kHtmlToPdfLibraryPath = "System/wkHtmlToX64.dll";

// The marker of a section name: 0xF7, the scrambled name, 0xF7.
std::string sectionMarker(const std::string &name);

// Offset at which the search for the first section begins in the program
// file. kSearchStartElfEnd (the default) means "behind the file's ELF image".
inline constexpr int64_t kSearchStartElfEnd = -1;
void setSectionSearchStart(int64_t offset);
int64_t sectionSearchStart();
// End of the ELF image held in bytes (0 when the bytes are no ELF file or its
// headers are damaged, so that the search starts at the beginning).
int64_t elfImageEnd(const std::string &bytes);

// The sections of one file, read once. A plain object; the shared one of the
// running program comes from getSelfFileSections().
class TFileSections {
 public:
  enum TState : int32_t { fsNotRead = 0, fsRead = 1, fsReadFailed = 2 };

  std::string fileName;             // the file to read
  int32_t state = fsNotRead;        // fsReadFailed also while reading
  std::string sectionArea;          // from the first "Section:BeginningMark" to the end; "" without

  // Reads the file once. rOk (also when already read), rNoFilename,
  // rFileReadErr (file unreadable or empty; the state stays fsReadFailed and
  // is not retried). Where text "TFileSections.loadSelf()".
  bool loadSelf(TResultRec &result);
  // True when the section area is there (reads the file on the first call).
  bool isLoaded();
  bool hasSection(const std::string &name);
  // The section's data, inflated with unpack. On failure false, empty out and
  // rNoData with the section name as the file name ("extractSection()"): no
  // sections, no such section, a length field cut off, a negative length,
  // data cut off, an inflate error or a packed section inflating to nothing.
  // A section of length 0 is a success with empty data.
  bool extractSection(TResultRec &result, const std::string &name, bool unpack, std::string &out);
  // The file's bytes before its first "Section:BeginningMark" (the whole
  // file without sections, "" when unreadable). Reads the file each time;
  // fills the section area when it is still empty.
  void getFileWithoutSections(std::string &out);
};

// The shared sections of the running program (/proc/self/exe), created on
// first use and kept until the process ends.
TFileSections &getSelfFileSections();

// --- writing -----------------------------------------------------------------

// Appends one section to output; with pack and non-empty data the data is
// packed first (a failure shows "Err #83" and writes nothing). False for no
// output or an empty name.
bool appendSection(const std::string &name, const std::string &data, bool pack, TGrowingMem *output);
// Reads a whole file and appends it as a section (an empty file gives an
// empty section). A read failure shows "Warning: Empty file or read error".
bool appendFileAsSection(const std::string &name, const std::string &fileName, bool pack, TGrowingMem *output);

// --- zlib ----------------------------------------------------------------------

// Appends the zlib stream (level 9) of the source to dest. False (dest
// unchanged, packedLength 0) for no source, a length <= 0 or a zlib error.
bool packBytes(const void *source, int64_t length, std::string &dest, int64_t &packedLength);
// Inflates a zlib stream into out. Length 0: true and "". The output buffer
// starts at the size hint when that is above length, else 6 x length, and
// grows by 2 x length up to 31 times while zlib runs out of room. Any other
// error, too little room after 31 tries, or too little memory: false and "".
bool unpackBytes(const void *data, int64_t length, int64_t sizeHint, std::string &out);
bool unpackString(std::string &out, const std::string &packed);

// --- file lists ------------------------------------------------------------------

// The bytes of one file of a file list, its path compared without regard to
// case or separator. True with "" when the file is not listed (callers treat
// "" as missing). False for no list or path, a data record without a name
// before it, two name records in a row, or a stream that breaks off.
bool getFileFromCommandStr(const std::string &fileList, const std::string &path, std::string &out);

// One system file from a packed file-list section of the running program.
// A path holding "/System/" (or "\System\") is first cut to the part from
// "System" on. "" on any failure.
void extractSysFileFromSection(std::string &out, const std::string &sectionName, const std::string &path);

// True when a path stored in a file list may be written below a target
// folder: not empty, relative (no leading separator, no drive "C:"), no
// empty, "." or ".." part, no control character and no ':'.
bool isSafeStoredPath(const std::string &storedPath);

// Writes bytes as targetFolder + storedPath. Refused with rInvalidPath when
// the stored path is not safe or a folder or the file on the way below the
// target folder is a symbolic link (or no folder); missing folders are
// created with folderMode (each one appended to createdFolders when given,
// parents first). The bytes go to a temporary file in the final folder,
// which gets fileMode, is flushed and renamed over the final name only when
// complete, so a failure never leaves a partial file under that name.
// writtenPath (when given) gets the full path. The modes are set as given,
// whatever the process's umask. Codes: rOk, rParametersErr, rInvalidPath,
// rCannotCreateFolder, rCannotCreateFile, rFileWriteErr, rCannotRenameFile.
// Where text "saveStoredFileBelow()".
inline constexpr unsigned kStoredFileMode = 0644;
inline constexpr unsigned kStoredProgramMode = 0755;
inline constexpr unsigned kStoredFolderMode = 0755;
bool saveStoredFileBelow(TResultRec &result, const std::string &targetFolder, const std::string &storedPath,
                         const std::string &bytes, std::vector<std::string> *createdFolders = nullptr,
                         std::string *writtenPath = nullptr, unsigned fileMode = kStoredFileMode,
                         unsigned folderMode = kStoredFolderMode);

// --- extraction ------------------------------------------------------------------

// How an installer takes an extracted file (it creates folders and records
// the file for its log): fills the result like TInstall::saveFile.
using TInstallSaveFile = std::function<void(TResultRec &result, const std::string &fileName,
                                            const std::string &bytes)>;

// Extracts a packed section and, with save, writes it as targetPath:
// through installerSave when given, else through saveStoredFileBelow with
// the path's folder (which must be absolute) and name, so a link as target
// is refused and the file appears whole or not at all. sections nullptr takes
// the running program's. An error gets the where text
// "extractAndSaveFile()", the section name as detail and the target path as
// file name.
bool extractAndSaveFile(TResultRec &result, bool save, TFileSections *sections,
                        const TInstallSaveFile *installerSave, const std::string &sectionName,
                        const std::string &targetPath);

// The path of the HTML-to-PDF library below the program folder, else below
// the second program folder, else extracted from its section to the second
// folder (or the program folder when they are the same). The path is set in
// any case.
bool locateHtmlToPdfLibrary(TResultRec &result, std::string &path);
// The same with the two folders and the sections given (nullptr: the running
// program's); locateHtmlToPdfLibrary takes them from the program settings.
bool locateHtmlToPdfLibraryIn(TResultRec &result, const std::string &programFolder,
                              const std::string &secondFolder, TFileSections *sections, std::string &path);
