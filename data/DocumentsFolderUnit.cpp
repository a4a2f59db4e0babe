/*
 * Builds paths for generated documents below the documents folder and finds such files again by
 * the tail of their names. Path making and searching both get their folder from
 * getDocumentsSubfolder, and an empty result from it stops the one and makes the other skip that
 * folder. The receipt search is two calls of findDocumentFile, first by GUID and then by number.
 * Template paths and log file names are globals that must be filled beforehand; while they are
 * empty, template lookup gives '' and the log writers do nothing.
 */
#include "data/DocumentsFolderUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/SLUnit.h"
#include "base/SettingsUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "platform/Codepages.h"

std::string documentsPathSetting;
std::array<std::string, 6> templatePaths;
std::string errorLogFile;
std::string successLogFile;

namespace {

// True when the path exists as a symbolic link (not followed).
bool isSymbolicLink(const std::string &path) {
  // Callers pass folders ending in "/", and lstat on "link/" would follow the link and report its
  // target, so the delimiters go first. A lone "/" stays.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFolder(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string pad2(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string pad4(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// "yyyy-mm-dd" + sep + "hh" + timeSep + "nn" [+ timeSep + "ss"]
std::string formatDateTime(TDateTime value, char timeSep, bool seconds) {
  int y, m, d, h, n, s, ms;
  decodeDate(value, y, m, d);
  decodeTime(value, h, n, s, ms);
  std::string out = pad4(y) + "-" + pad2(m) + "-" + pad2(d) + " " + pad2(h) + timeSep + pad2(n);
  if (seconds) out += timeSep + pad2(s);
  return out;
}

// A document's name is "yyyy-mm-dd hh.nn #" + part 1 + " " + part 2 + " "
// + the braced GUID + ".docx" at the longest; a file name holds at most 255
// bytes, so each part gets half of what the fixed pieces leave.
constexpr size_t kFileNameMaxBytes = 255;
// Date and time 16, " #" 2, two blanks, the braced GUID 38 and ".docx" 5 make 63 bytes, which
// leaves (255 - 63) / 2 = 96 for each part.
constexpr size_t kFixedNameBytes = 16 + 2 + 1 + 1 + 38 + 5;
constexpr size_t kPartMaxBytes = (kFileNameMaxBytes - kFixedNameBytes) / 2;

// Trimmed, file-safe, at most 50 characters and at most kPartMaxBytes bytes
// (50 Cyrillic or Greek letters take 100), cut at a character boundary.
std::string fileSafePart(const std::string &part) {
  std::string out;
  replaceInvalidFileNameChars(out, trimStr(part), U'_', 50);
  // The limit of 50 counts characters, so bytes need a cut of their own: 50 Cyrillic letters are
  // 100 bytes and shrink to 48 letters, 96 bytes.
  cutUtf8ToBytes(out, kPartMaxBytes);
  return out;
}

// upperName must already be in upper case, as only fileName is converted here. What stands before
// the name is free: "4711" matches "2024-03-05 14.07 4711.pdf" but not "47110.pdf".
bool endsWithNameNoCase(const std::string &fileName, const std::string &upperName) {
  // The name followed by the end or by "." (the pattern "*" + name + ".*").
  std::string upper = upperStr(fileName);
  size_t pos = upper.find(upperName);
  while (pos != std::string::npos) {
    size_t end = pos + upperName.size();
    if (end == upper.size() || upper[end] == '.') return true;
    // An early hit may be followed by other text, so the search goes on one byte further: in "4711
    // 4711.pdf" only the second hit counts.
    pos = upper.find(upperName, pos + 1);
  }
  return false;
}

// The first regular file of the folder (in name order) that matches; ''.
std::string findInFolder(const std::string &folder, const std::string &name) {
  TStringList entries;
  listFolder(folder, "*", &entries, false);
  std::vector<std::string> names;
  for (int32_t i = 0; i < entries.Count(); ++i) names.push_back(entries.Strings(i));
  // Sorting makes the choice independent of the listing order. As document names begin with the
  // date, the oldest match wins.
  std::sort(names.begin(), names.end());
  std::string upperName = upperStr(name);
  for (const std::string &n : names) {
    if (!endsWithNameNoCase(n, upperName)) continue;
    std::string full = folder + n;
    struct stat st {};
    // lstat describes a link itself, so a symbolic link is not a regular file here and is passed
    // over.
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    return full;
  }
  return "";
}

// Replaces byte for byte, so a CR LF pair becomes two blanks. Bytes of multi-byte UTF-8 characters
// are never equal to these three and stay intact.
std::string oneLine(const std::string &s) {
  std::string out = s;
  for (char &c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return out;
}

}  // namespace

void getDocumentsFolder(std::string &out) {
  if (!documentsPathSetting.empty()) {
    withTrailingBackslash(out, toSystemPath(documentsPathSetting));
    return;
  }
  const std::string &data = getPgmSet().dataFolder;
  if (data.empty()) {
    out.clear();
    return;
  }
  std::string folder;
  withTrailingBackslash(folder, toSystemPath(data));
  out = folder + "Documents/";
}

bool isPlainDocumentName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // Refuses two dots anywhere in the name, so "a..b" is turned down as well.
  if (name.find("..") != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // The unsigned type matters: with a signed char the UTF-8 bytes from 128 up would be negative
  // and count as control characters.
  for (unsigned char c : name)
    if (c < 32) return false;
  return true;
}

// out is cleared first and set only at the end, so every early return means ''. Without create the
// folder need not exist; a caller that reads from it has to test that itself.
void getDocumentsSubfolder(std::string &out, const std::string &name, bool create) {
  out.clear();
  if (!isPlainDocumentName(name)) return;
  std::string base;
  getDocumentsFolder(base);
  if (base.empty()) return;
  std::string folder = base + name + "/";
  if (isSymbolicLink(folder)) return;
  if (create && !isFolder(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The state on disk decides, not ec: a folder that another process made in the meantime is
    // accepted, while a link that turned up is refused.
    if (!isFolder(folder) || isSymbolicLink(folder)) return;
  }
  out = folder;
}

void getYearDocumentsFolder(std::string &out, bool attached, bool create) {
  std::string name = pad4(getCurrentYearChecked());
  if (attached) name += " attached files";
  getDocumentsSubfolder(out, name, create);
}

void makeDocumentFilePath(std::string &path, const std::string &part1, const std::string &part2, TDateTime &date,
                          TGUID &guid, bool asWord) {
  path.clear();
  // date and guid are filled before anything can fail, so the caller gets them back even when path
  // stays ''. Only the folder is created here, not the document.
  if (date == 0) date = sysNow();
  if (isNullGuid(guid)) guid = newGuid();
  int y, m, d;
  decodeDate(date, y, m, d);
  std::string folder;
  getDocumentsSubfolder(folder, pad4(y), true);
  if (folder.empty()) return;
  // The time is written with "." because ":" is not allowed in Windows file names. With part 1
  // "Key 12" and an empty part 2 the name becomes "2024-03-05 14.07 #Key 12 {...}.pdf".
  std::string name = formatDateTime(date, '.', false);
  std::string p1 = fileSafePart(part1), p2 = fileSafePart(part2), g = guidToText(guid);
  if (!p1.empty()) name += " #" + p1;
  if (!p2.empty()) name += " " + p2;
  if (!g.empty()) name += " " + g;
  path = folder + name + (asWord ? ".docx" : ".pdf");
}

void findDocumentFile(std::string &path, const std::string &name, const std::string &subfolder1,
                      const std::string &subfolder2, bool showMessage) {
  path.clear();
  if (name.empty()) return;
  if (!isPlainDocumentName(name)) return;
  std::string firstFolder;
  for (const std::string *sub : {&subfolder1, &subfolder2}) {
    std::string folder;
    getDocumentsSubfolder(folder, *sub, false);
    // An empty subfolder text gives '' here and is skipped, so callers may pass a year they do not
    // know.
    if (folder.empty() || !isFolder(folder)) continue;
    if (firstFolder.empty()) firstFolder = folder;
    path = findInFolder(folder, name);
    if (!path.empty()) return;
  }
  if (showMessage) {
    uiHooks().showText(UnitVT100::phraseText(43), firstFolder + "*" + name + ".*");
  }
}

void findHoldingReceiptFile(std::string &path, const std::string &receiptGuid, const std::string &receiptDate,
                            const std::string &documentNumber, const std::string &handoverDate, bool showMessage) {
  path.clear();
  // The GUID is taken only in its own braced form: a stored text is never
  // used as a name as it stands.
  const TGUID guid = textToGuid(receiptGuid);
  const bool byNumber = !documentNumber.empty();
  if (!isNullGuid(guid)) {
    // The first four characters of a date text are its year: "2024-05-17" gives "2024", and an
    // empty date gives ''. The message is held back while a search by number is still to come, so
    // the user sees one message at most.
    findDocumentFile(path, guidToText(guid), receiptDate.substr(0, 4), handoverDate.substr(0, 4),
                     showMessage && !byNumber);
    if (!path.empty() || !byNumber) return;
  }
  // Here the handover year is searched first, the reverse of the GUID search. An empty document
  // number ends at once with '' and no message.
  findDocumentFile(path, documentNumber, handoverDate.substr(0, 4), receiptDate.substr(0, 4), showMessage);
}

void loadFormTemplatePaths(int32_t storeKind) {
  TIniFileStore *program = getIniStore(false);
  if (!program || program->fileName.empty() || !isAbsolutePath(program->fileName)) return;
  std::string folder = program->fileName;
  size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  for (int n = 1; n <= 5; ++n) {
    // An entry that is already set is kept, so with calls for several store kinds the first one
    // that has a value wins.
    if (!templatePaths[n].empty()) continue;
    std::string value = trimStr(readSetting(storeKind, "FormTemplate" + std::to_string(n)));
    if (value.empty()) continue;
    makePathAbsoluteA(folder, value);
    templatePaths[n] = value;
  }
}

// Transfer kind 6 matters only for classes 4 and 5, which then take template 5 instead of 3.
// Classes without a template fall to index 0 and so give ''.
void templateFileForClass(std::string &out, int32_t transferKind, int32_t recordClass) {
  int index = 0;
  if (transferKind == 6 && (recordClass == 4 || recordClass == 5)) {
    index = 5;
  } else {
    switch (recordClass) {
      case 2: index = 1; break;
      case 3:
      case 6: index = 2; break;
      case 4:
      case 5: index = 3; break;
      default: index = 0;
    }
  }
  out = templatePaths[index];
  if (!out.empty() && !fileExistsW(out)) out.clear();
}

void appendLogLine(const std::string &logFile, const std::string &kind, const std::string &text,
                   const std::string &fileName) {
  if (logFile.empty() || kind.empty() || text.empty()) return;
  std::string file = toSystemPath(logFile);
  size_t slash = file.find_last_of('/');
  // A file directly below the root, such as "/a.log", has its slash at 0 and needs no folder
  // created.
  if (slash != std::string::npos && slash > 0) {
    std::error_code ec;
    std::filesystem::create_directories(file.substr(0, slash), ec);
  }
  std::string line = formatDateTime(sysNow(), ':', true) + "\t" + oneLine(kind) + "\t" + oneLine(text) + "\t" +
                     oneLine(fileName) + "\r\n";
  std::string bytes;
  // Text that cannot be converted to the ANSI code page is written as UTF-8, so the line is not
  // lost.
  if (!utf8ToAnsi(line, bytes)) bytes = line;
  // O_APPEND puts each write at the current end of the file, so programs sharing the log do not
  // overwrite each other's lines.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  // write may take only part of the bytes, so the loop continues with the rest; on an error the
  // remainder is dropped.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void writeErrorLogLine(const std::string &text, const std::string &fileName) {
  appendLogLine(errorLogFile, "Error", text, fileName);
}

void logFileNotLoaded(const std::string &fileName) {
  writeErrorLogLine("File could not be loaded:", fileName);
}

void writeSuccessLogLine(const std::string &text, const std::string &fileName) {
  appendLogLine(successLogFile, "OK", text, fileName);
}
