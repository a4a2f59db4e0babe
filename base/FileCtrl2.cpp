/*
 * Reads, writes, copies, renames, deletes and inspects files on Linux for callers whose names may
 * carry backslashes or another letter case than the disk. Most file operations first pass the name
 * through findFileNameNoCase, which turns the separators and looks for the existing spelling, and
 * then work through the fs functions or direct system calls. Failures come back as a
 * TStandardResult, a bool or a filled TResultRec, and the deleting and renaming routines retry
 * after short waits. The delete-later list, the temp name counter, the drive type cache and the
 * documents folder are process-wide and have no lock, so calls that touch them must not overlap
 * between threads.
 */
#include "base/FileCtrl2.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/ShellFolders.h"

const char *const fileNameForbiddenChars = "/*?\"<>|\\:";
// Lacks the two separators and the colon, since a folder part contains separators and may start
// with a drive such as "C:".
const char *const folderPartForbiddenChars = "*?\"<>|";

namespace {

constexpr int kCopyBlock = 64512;

// Waits while the window keeps processing its events.
void pauseWithMessages(int ms) {
  // Event handlers run inside this call, so a caller in a retry loop must expect the program's
  // state, and the file itself, to have changed when it returns.
  uiHooks().processMessages();
  pauseMs(ms);
  uiHooks().processMessages();
}

bool isSep(char c) { return c == '/' || c == '\\'; }

// Next code point of UTF-8 text; a byte that starts no valid sequence is
// taken as itself (so nothing is ever lost).
char32_t nextCodePoint(const std::string &s, size_t &i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 110xxxxx means 2 bytes, 1110xxxx 3 and 11110xxx 4. Length 0
  // marks a continuation byte or another byte that cannot start a sequence. The caller must pass
  // an i below s.size().
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len <= 1 || i + len > s.size()) {
    ++i;
    return c;
  }
  // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, which leaves 3; shifting
  // by 6 and adding 0x29 gives 0xE9.
  char32_t cp = c & (0xff >> (len + 1));
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    // A broken sequence uses up its first byte only, so the following byte is examined afresh and
    // may start a valid character.
    if ((d & 0xc0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (d & 0x3f);
  }
  i += len;
  return cp;
}

std::u32string toCodePoints(const std::string &s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out += nextCodePoint(s, i);
  return out;
}

std::string fromCodePoints(const std::u32string &cps) {
  std::string out;
  for (char32_t cp : cps) appendUtf8(out, cp);
  return out;
}

// Case folding for file names: ASCII and the Latin-1 letters (the names
// our data files carry).
char32_t foldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Capital and small letters lie 32 apart here as in ASCII: 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign, and adding 32 would make it equal to the division sign. Folding leaves
  // the UTF-8 length of a character unchanged, which findFileNameNoCase relies on.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

bool equalNoCase(const std::string &a, const std::string &b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j))) return false;
  return i == a.size() && j == b.size();
}

// Looks at a link itself and not at what it points to, so a link with a missing target still
// counts as present.
bool lstatPath(const std::string &path, struct stat &st) { return ::lstat(path.c_str(), &st) == 0; }

std::string fileNamePart(const std::string &path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Empty both for a bare name and for a file directly below "/", so callers cannot tell the two
// apart from this result alone.
std::string folderPart(const std::string &path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

}  // namespace

// The answer comes from the final folder test and not from the creation, so a folder that already
// existed counts as success. The error_code overloads keep file system errors from being thrown.
bool ensureFolder(const std::string &folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

void pauseMs(int ms) {
  // 1,300 ms becomes 1 s and 300,000,000 ns. When a signal interrupts the sleep, nanosleep stores
  // the remaining time in t, so the loop waits just the rest and not the full time again.
  struct timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Resetting the handle makes a second call harmless; closing the same number twice could close a
// descriptor opened elsewhere in between.
void closeHandle(THandle &handle) {
  if (handle >= 0) ::close(handle);
  handle = invalidHandle;
}

std::string toSystemPath(const std::string &path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// An exact hit wins without reading the folder. Otherwise the folder is searched for an entry that
// differs in case; just the last part is matched this way, the folders above must be spelled as on
// disk. When nothing fits, the path comes back with its separators turned, so the result also
// serves as the name of a file still to be created.
std::string findFileNameNoCase(const std::string &path) {
  std::string sys = toSystemPath(path);
  struct stat st;
  if (sys.empty() || lstatPath(sys, st)) return sys;
  size_t slash = sys.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : sys.substr(0, slash));
  std::string name = slash == std::string::npos ? sys : sys.substr(slash + 1);
  if (name.empty()) return sys;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return sys;
  std::string best;
  while (struct dirent *e = ::readdir(dir)) {
    std::string candidate = e->d_name;
    // Comparing sizes first is a cheap filter that loses nothing, because folding keeps the byte
    // length. Of several matches the smallest in byte order is taken, since readdir has no fixed
    // order: for "report.txt" with "Report.txt" and "REPORT.TXT" present it is "REPORT.TXT".
    if (candidate.size() == name.size() && equalNoCase(candidate, name) && (best.empty() || candidate < best))
      best = candidate;
  }
  ::closedir(dir);
  if (best.empty()) return sys;
  return slash == std::string::npos ? best : sys.substr(0, slash + 1) + best;
}

namespace {

// Where a rename goes: a file found under another spelling of the target's
// name is replaced under that spelling, so one file never splits into two;
// a rename that only changes the spelling of the source's own name keeps the
// spelling asked for.
std::string renameTargetOf(const std::string &source, const std::string &targetName) {
  // The source must already be resolved, as it is compared by text. Renaming "/d/a.txt" to
  // "/d/A.txt" finds the source itself and returns "/d/A.txt"; if "/d/B.txt" exists, a rename to
  // "/d/b.txt" goes to "/d/B.txt".
  const std::string found = findFileNameNoCase(targetName);
  return found == source ? toSystemPath(targetName) : found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------

TStandardResult openFileWithSize(const std::string &name, bool forWrite, int tries, THandle &handle, int64_t &size) {
  // Both outputs get defined values before the first return, so a failed call leaves nothing to
  // close. On rOk the caller owns the handle, which stands at offset 0.
  handle = invalidHandle;
  size = 0;
  if (name.empty()) return rNoFilename;
  const std::string path = findFileNameNoCase(name);
  for (int attempt = 1;; ++attempt) {
    TFsError err;
    int fd = fsOpen(path, forWrite ? O_RDWR : O_RDONLY, 0, &err);
    if (fd >= 0) {
      struct stat st;
      // open() with O_RDONLY succeeds on a folder too, so folders have to be turned away here.
      if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return rCannotOpenFile;
      }
      off_t end = ::lseek(fd, 0, SEEK_END);
      if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return rCannotOpenFile;
      }
      handle = fd;
      size = int64_t(end);
      return rOk;
    }
    // A missing file is reported at once, because waiting would not help. Other errors are tried
    // again after 200 ms; 3 tries mean at most two waits, 400 ms.
    if (err.err == ENOENT || err.err == ENOTDIR) return rFileNotFound;
    if (attempt >= tries) return rCannotOpenFile;
    pauseMs(200);
  }
}

TStandardResult loadFileToStringMax(const std::string &name, std::string &bytes, int64_t maxBytes) {
  bytes.clear();
  if (name.empty()) return rNoFilename;
  THandle h;
  int64_t size;
  TStandardResult r = openFileWithSize(name, false, 3, h, size);
  if (r != rOk) return r;
  if (size == 0) {
    closeHandle(h);
    return rOk;
  }
  // The limit of 2 GiB applies to the whole file, even when maxBytes asks for just its first few
  // bytes.
  if (size >= (int64_t(1) << 31)) {
    closeHandle(h);
    return rInvalidLength;
  }
  int64_t count = size;
  // A maxBytes of 0 or below reads the whole file; a value beyond the file's size has no effect.
  if (maxBytes > 0 && maxBytes < count) count = maxBytes;
  try {
    bytes.resize(size_t(count));
  } catch (const std::bad_alloc &) {
    closeHandle(h);
    return rOutOfMemoryErr;
  }
  TFsError err;
  int64_t got = fsReadAll(h, bytes.data(), size_t(count), name, &err);
  closeHandle(h);
  // A file that became shorter since its size was taken ends here. The buffer is emptied so that
  // no caller works with half a file.
  if (got != count) {
    bytes.clear();
    return rFileReadErr;
  }
  return rOk;
}

TStandardResult loadFileToString(std::string &bytes, const std::string &name) {
  return loadFileToStringMax(name, bytes, 0);
}

TStandardResult loadTextFileAsUtf8(std::string &text, const std::string &name, BOMType &code, int64_t maxBytes) {
  code = bomNotTested;
  TStandardResult r = loadFileToStringMax(name, text, maxBytes);
  // rOk speaks of the reading alone: the conversion can still empty the text and set code to
  // bomFileErr. With maxBytes 101, a longer UTF-16 LE file leaves 99 bytes after its mark, an odd
  // number, and ends that way. Callers therefore need to look at code as well.
  if (r == rOk) code = convertToUtf8ByBOM(text);
  return r;
}

TStandardResult saveBufferToFile(const std::string &name, const void *data, int64_t length) {
  if (name.empty()) return rNoFilename;
  // A null pointer is accepted together with length 0, which writes an empty file.
  if (length < 0 || (!data && length > 0)) return rParametersErr;
  if (!isValidFilePath(name)) return rCannotCreateFile;
  TFsReplaceWriter writer;
  // Saving "data.txt" where "Data.txt" exists replaces that file under its present spelling and
  // does not create a second one beside it.
  if (!writer.begin(findFileNameNoCase(name))) return rCannotCreateFile;
  if (!writer.write(data, size_t(length)) || !writer.commit()) return rFileWriteErr;
  return rOk;
}

TStandardResult saveStringToFile(const std::string &name, const std::string &bytes) {
  return saveBufferToFile(name, bytes.data(), int64_t(bytes.size()));
}

THandle createFileForWrite(const std::string &name) {
  if (!isValidFilePath(name)) return invalidHandle;
  const std::string path = findFileNameNoCase(name);
  TFsError err;
  int fd = fsOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, &err);
  // The second attempt runs only if the write permission was really missing and could be added:
  // rOk_NotChanged means the cause lies elsewhere. O_TRUNC has emptied an existing file by the
  // time this returns, and the caller must close the descriptor.
  if (fd < 0 && removeReadOnlyAttr(path) == rOk) {
    pauseMs(50);
    fd = fsOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, &err);
  }
  return fd;
}

// ---------------------------------------------------------------------------
// Byte-order marks
// ---------------------------------------------------------------------------

BOMType detectBOMBytes(const void *data, int64_t length, int &markLength) {
  markLength = 0;
  if (!data || length < 2) return bomNoBOM;
  const auto *b = static_cast<const unsigned char *>(data);
  // The four-byte marks must be tested first: FF FE 00 00 starts with FF FE and would otherwise be
  // taken for UTF-16 LE. Texts of 2 or 3 bytes go straight to the shorter marks.
  if (length >= 4) {
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
      markLength = 4;
      return bomUTF32LE;
    }
    if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
      markLength = 4;
      return bomUTF32BE;
    }
  }
  if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    markLength = 3;
    return bomUTF8;
  }
  if (b[0] == 0xFF && b[1] == 0xFE) {
    markLength = 2;
    return bomUTF16LE;
  }
  if (b[0] == 0xFE && b[1] == 0xFF) {
    markLength = 2;
    return bomUTF16BE;
  }
  return bomNoBOM;
}

BOMType detectBOM(const std::string &bytes, int &markLength) {
  markLength = 0;
  if (bytes.size() < 2) return bomNoBOM;
  return detectBOMBytes(bytes.data(), int64_t(bytes.size()), markLength);
}

BOMType readBOMFromHandle(THandle handle, int64_t fileSize, int &markLength) {
  markLength = 0;
  if (handle < 0) return bomFileErr;
  if (fileSize < 2) return bomNoBOM;
  unsigned char head[4];
  // Bounded by the file size, so that a file of 2 or 3 bytes is not mistaken for a read error.
  size_t n = size_t(std::min<int64_t>(4, fileSize));
  TFsError err;
  if (::lseek(handle, 0, SEEK_SET) != 0 || fsReadAll(handle, head, n, "", &err) != int64_t(n)) {
    ::lseek(handle, 0, SEEK_SET);
    return bomFileErr;
  }
  BOMType type = detectBOMBytes(head, int64_t(n), markLength);
  // Leaves the handle directly behind the mark, ready for reading the text; without a mark that is
  // offset 0. The failure branches try to return to the start.
  if (::lseek(handle, markLength, SEEK_SET) != markLength) {
    ::lseek(handle, 0, SEEK_SET);
    markLength = 0;
    return bomFileErr;
  }
  return type;
}

BOMType convertToUtf8ByBOM(std::string &text) {
  int mark = 0;
  BOMType type = detectBOM(text, mark);
  if (mark > 0) text.erase(0, size_t(mark));
  switch (type) {
    case bomUTF8:
      break;
    case bomUTF16LE:
      // UTF-16 needs whole pairs. The two-byte mark is gone by now, so an odd length means the
      // text was cut, and it is dropped, not half converted.
      if (text.size() % 2 != 0) {
        text.clear();
        return bomFileErr;
      }
      text = codePageToUtf8(text, cpUtf16LE);
      break;
    default:
      // Text without a mark lands here, also when its bytes would be valid UTF-8; no guess is made
      // from the content.
      text = ansiToUtf8(text);
      break;
  }
  return type;
}

// ---------------------------------------------------------------------------
// Copying
// ---------------------------------------------------------------------------

bool copyFileBuffered(const std::string &sourceName, const std::string &targetName, bool createFolder, bool overwrite,
                      bool keepTime) {
  // Both names need a separator, so bare file names are refused and nothing is resolved against
  // the current folder.
  if (sourceName.find_first_of("/\\") == std::string::npos || targetName.find_first_of("/\\") == std::string::npos)
    return false;
  const std::string source = findFileNameNoCase(sourceName);
  const std::string target = findFileNameNoCase(targetName);
  if (!overwrite && fileExistsW(target)) return false;
  TFsStamp sourceStamp;
  // Folders and missing files stop here. The size in this stamp is the measure against which the
  // finished copy is checked below.
  if (!fsGetStamp(source, sourceStamp, true, nullptr) || sourceStamp.isFolder || sourceStamp.size < 0) return false;

  std::string folder = folderPart(target);
  if (!folder.empty()) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
      // Without createFolder a missing target folder ends the copy before the source is opened.
      if (!createFolder) return false;
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) return false;
    } else if (!S_ISDIR(st.st_mode)) {
      return false;
    }
  }

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlock]);
  if (!buffer) return false;

  int in = -1;
  for (int attempt = 0; attempt < 4 && in < 0; ++attempt) {
    TFsError err;
    in = fsOpen(source, O_RDONLY, 0, &err);
    if (in < 0) pauseMs(10);
  }
  if (in < 0) return false;

  TFsReplaceWriter writer;
  if (!writer.begin(target)) {
    ::close(in);
    return false;
  }
  int64_t written = 0;
  bool readFailed = false;
  for (;;) {
    TFsError err;
    int64_t got = fsReadAll(in, buffer.get(), kCopyBlock, source, &err);
    if (got < 0) readFailed = true;
    if (got <= 0) break;
    if (!writer.write(buffer.get(), size_t(got))) break;
    written += got;
  }
  ::close(in);
  // A source that grew or shrank during the copy does not match its stamp, so commit is not
  // reached. A failed write leaves the loop before its block is counted, which makes the sum fall
  // short.
  if (readFailed || written != sourceStamp.size) {
    writer.abandon();
    return false;
  }
  // The time has to be set before commit, while the writer still holds the new file.
  if (keepTime && !writer.setLastWrite(sourceStamp.lastWriteNs)) return false;
  return writer.commit();
}

// ---------------------------------------------------------------------------
// Deleting and renaming
// ---------------------------------------------------------------------------

bool deleteFileRetry(const std::string &name) {
  if (name.empty()) return true;
  const std::string path = findFileNameNoCase(name);
  for (int attempt = 1;; ++attempt) {
    TFsError err;
    TFsRemoveResult r = fsRemove(path, &err);
    if (r != fsRemoveFailed) return true;
    struct stat st;
    // A failed removal still counts as success when the file is gone by now, for instance because
    // another process deleted it. Otherwise there are four attempts with three waits of 300 ms,
    // about 0.9 s in total, during which window events are processed.
    if (!lstatPath(path, st)) return true;
    if (attempt >= 4) return false;
    pauseWithMessages(300);
  }
}

bool moveFileRetry(const std::string &sourceName, const std::string &targetName) {
  if (sourceName.empty() || targetName.empty()) return false;
  // The source is resolved first because renameTargetOf compares the target with its real
  // spelling.
  const std::string source = findFileNameNoCase(sourceName), target = renameTargetOf(source, targetName);
  struct stat st;
  if (!lstatPath(source, st)) return false;
  for (int attempt = 1;; ++attempt) {
    TFsError err;
    if (fsRename(source, target, &err)) return true;
    if (attempt >= 4) return false;
    pauseWithMessages(300);
  }
}

TStandardResult removeReadOnlyAttr(const std::string &name) {
  const std::string path = findFileNameNoCase(name);
  struct stat st;
  // stat() follows links, and so does chmod() below: for a link both deal with the file it points
  // to.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return rFileNotFound;
  if (st.st_mode & S_IWUSR) return rOk_NotChanged;
  // Adds write permission for the owner alone and keeps the other mode bits: 0444 becomes 0644.
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return rErr;
  return rOk;
}

// Returns true when the file is gone afterwards, including when it was not there to begin with.
// False for an empty name or a folder leaves rec as it was; the other failures fill code, fileName
// and where. forcedRenameFile depends on this difference.
bool deleteFileEvenIfReadOnly(const std::string &name, TResultRec &rec) {
  if (name.empty()) return false;
  auto failWith = [&](TStandardResult code) {
    rec.code = code;
    rec.fileName = name;
    rec.where = "FileCtrl2.deleteFileEvenIfReadOnly()";
    return false;
  };
  if (!isValidFilePath(name)) return failWith(rInvalidFilename);
  const std::string path = findFileNameNoCase(name);
  struct stat st;
  if (!lstatPath(path, st)) return true;
  if (S_ISDIR(st.st_mode)) return false;
  // Links are left out because changing the mode would hit the linked file, while the deletion
  // removes the link. Just rErr stops here; a file that vanished in between is dealt with by the
  // deletion.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && removeReadOnlyAttr(path) == rErr)
    return failWith(rCannotSetFileAttributes);
  if (deleteFileRetry(path)) return true;
  return failWith(rCannotDeleteFile);
}

// Checks both names, resolves their spelling, optionally saves the old target under ".bak" and
// then renames with retries. On failure rec names the file concerned and this routine.
bool forcedRenameFile(const std::string &sourceName, const std::string &targetName, bool keepBackup,
                      TResultRec &rec) {
  auto failWith = [&](TStandardResult code, const std::string &file) {
    rec.code = code;
    rec.fileName = file;
    rec.where = "FileCtrl2.forcedRenameFile()";
    return false;
  };
  if (!isValidFilePath(sourceName)) return failWith(rInvalidFilename, sourceName);
  if (!isValidFilePath(targetName)) return failWith(rInvalidFilename, targetName);
  const std::string source = findFileNameNoCase(sourceName), target = renameTargetOf(source, targetName);
  struct stat st;
  if (!lstatPath(source, st)) return failWith(rFileNotFound, sourceName);

  if (keepBackup) {
    // For "/d/a.txt" this is "/d/a.txt.bak". An earlier backup must go first, because a hard link
    // cannot be made under a name that exists.
    const std::string bak = findFileNameNoCase(target + ".bak");
    if (!deleteFileEvenIfReadOnly(bak, rec)) {
      // A folder in the backup's place leaves the record untouched: the
      // failure must still carry a failure code.
      if (rec.code <= rOk) return failWith(rCannotDeleteFile, bak);
      // Replaces the deleter's name, so that the report points to the operation the caller asked
      // for; code and fileName are kept.
      rec.where = "FileCtrl2.forcedRenameFile()";
      return false;
    }
    // The backup is a second name of the old target (hard link), so the
    // target never goes missing; renaming aside is the fallback.
    if (lstatPath(target, st) && !S_ISDIR(st.st_mode)) {
      // The mode belongs to the file and not to its name, so the backup linked next is writable as
      // well.
      removeReadOnlyAttr(target);
      TFsError err;
      if (!fsLink(target, bak, &err)) moveFileRetry(target, bak);
    }
  }
  // rename() replaces the target in one step; removing it first (as a
  // system without atomic replace must) would open a window without any
  // file, so the old target is only removed when it is in the way (a folder
  // is never removed here).
  if (lstatPath(target, st) && S_ISDIR(st.st_mode)) return failWith(rCannotRenameFile, targetName);
  if (moveFileRetry(source, target)) {
    TFsError err;
    // The rename has already happened, so a failure of this step does not turn the result into an
    // error.
    fsSyncFolder(fsFolderOf(target), &err);
    return true;
  }
  return failWith(rCannotRenameFile, targetName);
}

// --- delete-later list ----------------------------------------------------------

namespace {

// Null while nothing is waiting; created by the first addition and released once the last entry is
// gone.
std::unique_ptr<std::vector<std::string>> gDeleteLater;

// Gives the waiting files a last attempt when the program ends. It must stay below gDeleteLater:
// static objects of one source file are destroyed in reverse order, so the list still exists when
// this destructor runs.
struct TDeleteLaterAtExit {
  ~TDeleteLaterAtExit() { processDeleteLater(); }
} gDeleteLaterAtExit;

void dropDeleteLaterWhenEmpty() {
  if (gDeleteLater && gDeleteLater->empty()) gDeleteLater.reset();
}

}  // namespace

void addFileToDeleteLater(const std::string &name) {
  if (name.empty()) return;
  if (!gDeleteLater) gDeleteLater = std::make_unique<std::vector<std::string>>();
  if (std::find(gDeleteLater->begin(), gDeleteLater->end(), name) == gDeleteLater->end())
    gDeleteLater->push_back(name);
}

void removeFromDeleteLater(const std::string &name) {
  if (!gDeleteLater) return;
  auto &list = *gDeleteLater;
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
  // Runs from the back, so that erasing an entry does not shift those still to be visited. Entries
  // that differ from the name in letter case are taken out as well.
  for (size_t i = list.size(); i-- > 0;)
    if (equalNoCase(list[i], name)) list.erase(list.begin() + long(i));
  dropDeleteLaterWhenEmpty();
}

bool deleteFileOrLater(const std::string &name) {
  TFsError err;
  // One attempt without waiting, on the name as spelled apart from its separators. An empty name
  // ends in false and is not queued, as addFileToDeleteLater ignores it.
  if (!name.empty() && fsRemove(toSystemPath(name), &err) != fsRemoveFailed) {
    removeFromDeleteLater(name);
    return true;
  }
  addFileToDeleteLater(name);
  return false;
}

void processDeleteLater() {
  if (!gDeleteLater) return;
  auto &list = *gDeleteLater;
  for (size_t i = list.size(); i-- > 0;) {
    TFsError err;
    // Entries that still cannot be removed stay in the list for the next call.
    if (fsRemove(toSystemPath(list[i]), &err) != fsRemoveFailed) list.erase(list.begin() + long(i));
  }
  dropDeleteLaterWhenEmpty();
}

int32_t deleteLaterCount() { return gDeleteLater ? int32_t(gDeleteLater->size()) : 0; }

// ---------------------------------------------------------------------------
// Temporary and test files
// ---------------------------------------------------------------------------

namespace {
bool gTempCounterStarted = false;
uint32_t gTempCounter = 0;
}  // namespace

std::string makeTempFileName(const std::string &folderIn, const std::string &prefixIn,
                             const std::string &extensionIn) {
  std::string folder = folderIn;
  // isAbsolutePath also accepts "C:/x" and "//server", which name no local folder here, hence the
  // second test. Such folders, like relative and empty ones, are replaced by the temp folder.
  if (!isAbsolutePath(folder) || hasDriveOrUncPrefix(folder)) {
    folder = getShellFolder(sfTemp);
    if (folder.empty()) return std::string();
  }
  withTrailingBackslash(folder, toSystemPath(folder));
  std::string prefix = prefixIn.empty() ? "Tmp" : prefixIn;
  std::string extension = extensionIn.empty() ? ".tmp" : extensionIn;
  if (extension[0] != '.') extension = "." + extension;
  if (!gTempCounterStarted) {
    // Starting from the time of day makes it likely that processes started at different moments
    // begin with different numbers and seldom meet on a name.
    gTempCounter = uint32_t(millisecondsOfDay());
    gTempCounterStarted = true;
  }
  // The name is foreseeable and the folder is usually shared by every user of
  // the machine, so the file is made here, exclusively and for the owner
  // only: a name somebody placed a file or link under is passed over, and the
  // caller's later open by name finds our own empty file.
  for (;;) {
    ++gTempCounter;
    std::string name = folder + prefix + std::to_string(gTempCounter) + extension;
    TFsError err;
    const int fd = fsOpen(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, &err);
    if (fd >= 0) {
      fsClose(fd, name, nullptr);
      return name;
    }
    // Only a taken name is worth the next number. Other errors, such as a missing folder or no
    // permission, would come back for each number and keep the loop going forever.
    if (err.err != EEXIST) return std::string();
  }
}

// Writes and deletes a real file, because mode bits alone do not reveal a read-only mount or a
// full disk.
TStandardResult testFolderWritable(const std::string &folderIn, bool create) {
  if (folderIn.empty()) return rParametersErr;
  std::string folder;
  withTrailingBackslash(folder, toSystemPath(folderIn));
  struct stat st;
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return rCannotCreateFolder;
  } else if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return rFolderNotFound;
  }
  static std::minstd_rand rng(std::random_device{}());
  std::string name;
  for (int i = 0; i < 100 && name.empty(); ++i) {
    // Looks for a free name from "Temp0.tmp" to "Temp9999.tmp", at most 100 times. The check just
    // picks a candidate; the exclusive creation below decides whether the name is still free.
    std::string candidate = folder + "Temp" + std::to_string(rng() % 10000) + ".tmp";
    if (!lstatPath(candidate, st)) name = candidate;
  }
  if (name.empty()) return rInternalErr;
  TFsError err;
  int fd = fsCreateExclusive(name, 0600, &err);
  if (fd < 0) return rCannotCreateFile;
  bool written = fsWriteAll(fd, "    ", 4, name, &err);
  ::close(fd);
  // The test file is removed even when writing failed. The write error is reported first, as it is
  // what the caller asked about.
  bool deleted = fsRemove(name, &err) != fsRemoveFailed;
  if (!written) return rFileWriteErr;
  if (!deleted) return rCannotDeleteFile;
  return rOk;
}

// ---------------------------------------------------------------------------
// Names and paths
// ---------------------------------------------------------------------------

bool fileExistsW(const std::string &name) {
  if (name.empty()) return false;
  struct stat st;
  // Folders do not count as files here, but a link does, whatever it points to, since lstat does
  // not follow it.
  return lstatPath(findFileNameNoCase(name), st) && !S_ISDIR(st.st_mode);
}

bool hasDriveOrUncPrefix(const std::string &path) {
  if (path.size() < 2) return false;
  unsigned char a = static_cast<unsigned char>(path[0]), b = static_cast<unsigned char>(path[1]);
  // A byte of 128 or above starts a character beyond 255 only from 0xC4 on;
  // Latin-1 characters (C2/C3 lead bytes) are no letter A-Z and no slash, so
  // the answer is False for every non-ASCII start.
  if (a >= 0x80 || b >= 0x80) return false;
  if (((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')) && b == ':') return true;
  // Both separators must be the same: "//" and two backslashes qualify, a slash followed by a
  // backslash does not.
  return isSep(char(a)) && a == b;
}

// Judges the form of the text and not whether the path exists. "/x", "//srv" and "C:/x" are
// absolute; "C:" and "C:x" are not, because a separator must follow the colon, and "//?x" fails on
// its third character.
bool isAbsolutePath(const std::string &path) {
  if (path.empty()) return false;
  if (isSep(path[0])) {
    // "//x" and "\\x": a share name must not start with a forbidden character.
    if (path.size() >= 3 && path[1] == path[0]) return !containsAnyOf(path.substr(2, 1), fileNameForbiddenChars);
    // "/x" is a path of this system. A single "\" in front comes from a
    // stored Windows path and meant "from the top of the data drive": it is
    // relative to the folder it is read against (makePathAbsolute).
    return path[0] == '/';
  }
  // A stored drive path: absolute, though not reachable here.
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && isSep(path[2]);
}

bool containsAnyOf(const std::string &text, const std::string &set) {
  return text.find_first_of(set) != std::string::npos;
}

bool containsCharNotIn(const std::string &text, const std::string &set) {
  return text.find_first_not_of(set) != std::string::npos;
}

bool isValidFileName(const std::string &name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = nextCodePoint(name, i);
    chars += cp >= 0x10000 ? 2 : 1;  // counted in UTF-16 units, as the limit was set
  }
  // Up to 255 UTF-16 units pass; a character outside the basic plane counts as 2. As the last test
  // excludes forbidden characters, the middle one serves to refuse an empty name.
  return chars < 256 && containsCharNotIn(name, fileNameForbiddenChars) &&
         !containsAnyOf(name, fileNameForbiddenChars);
}

bool isValidFolderPart(const std::string &text) {
  // At least one character must be something other than a forbidden one, so a text made up of
  // separators alone, such as "//", is no folder part.
  return containsCharNotIn(text, fileNameForbiddenChars) && !containsAnyOf(text, folderPartForbiddenChars);
}

bool isValidFilePath(const std::string &path) {
  if (!isAbsolutePath(path)) return false;
  if (!isValidFileName(fileNamePart(path))) return false;
  std::string folder = folderPart(path);
  if (folder.empty()) return true;  // a file directly below "/"
  // The drive letter's colon belongs to the folder part and is allowed there.
  return isValidFolderPart(folder);
}

bool replaceInvalidFileNameChars(std::string &out, const std::string &name, char32_t replacement,
                                 int32_t maxLength) {
  std::u32string cps = toCodePoints(name);
  bool changed = false;
  // Runs from the back, so that erasing a character leaves the positions still to be visited
  // unchanged.
  for (size_t i = cps.size(); i-- > 0;) {
    char32_t c = cps[i];
    // The test for c < 128 must come before the cast: U+012F cut to one byte would be 0x2F, the
    // slash, and a harmless letter would be replaced.
    bool bad = c < 32 || (c < 128 && std::string(fileNameForbiddenChars).find(char(c)) != std::string::npos);
    if (!bad) continue;
    changed = true;
    if (replacement == 0)
      cps.erase(i, 1);
    else
      cps[i] = replacement;
  }
  // Counts code points, unlike isValidFileName and makeFileNameSafe, which count UTF-16 units.
  if (maxLength > 0 && cps.size() > size_t(maxLength)) {
    cps.resize(size_t(maxLength));
    changed = true;
  }
  // An unchanged name is returned byte for byte and not encoded again, so invalid UTF-8 in it is
  // preserved.
  out = changed ? fromCodePoints(cps) : name;
  return changed;
}

void makeFileNameSafe(std::string &out, const std::string &name, int32_t maxLength) {
  std::u32string cps = toCodePoints(trimStr(name));
  for (char32_t &c : cps) {
    // Forbidden characters become similar-looking ones outside ASCII and are not dropped, so the
    // name stays readable and "a/b" and "a:b" remain two different names. Control characters
    // become blanks, which the next step may merge.
    switch (c) {
      case '"': c = 0x201C; break;
      case '*': c = 0xFE61; break;
      case '/': c = 0x2044; break;
      case ':': c = 0x02D0; break;
      case '<': c = 0xFE64; break;
      case '>': c = 0xFE65; break;
      case '?': c = 0xFE56; break;
      case '\\': c = 0x2216; break;
      case '|': c = 0x2F01; break;
      default:
        if (c < 32) c = ' ';
    }
  }
  // Two blanks become one, in one pass from the left.
  std::u32string reduced;
  // The second blank of a pair is skipped and not looked at again, so three blanks leave two, and
  // four also leave two.
  for (size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] == ' ' && i + 1 < cps.size() && cps[i + 1] == ' ') {
      reduced += ' ';
      ++i;
    } else {
      reduced += cps[i];
    }
  }
  // The limit counts UTF-16 units; a character outside the basic plane is
  // never cut in half.
  if (maxLength > 0) {
    // With a limit of 3, "ab" plus an emoji stops after 2 units, because the emoji needs 2 more
    // and would make 4. A maxLength of 0 or below sets no limit.
    size_t units = 0, keep = 0;
    for (; keep < reduced.size(); ++keep) {
      size_t w = reduced[keep] >= 0x10000 ? 2 : 1;
      if (units + w > size_t(maxLength)) break;
      units += w;
    }
    if (keep < reduced.size()) {
      reduced.resize(keep);
      while (!reduced.empty() && reduced.back() == ' ') reduced.pop_back();
    }
  }
  out = fromCodePoints(reduced);
}

void excludeTrailingDelimiters(std::string &out, const std::string &path) {
  // Works on a copy, so out and path may be the same string. Blanks and separators are removed in
  // any mixture; a path of "/" becomes empty.
  std::string s = trimStr(path);
  while (!s.empty() && (s.back() == ' ' || isSep(s.back()))) s.pop_back();
  out = s;
}

void withTrailingBackslash(std::string &out, const std::string &path) {
  if (path.empty()) {
    out.clear();
    return;
  }
  // A path that already ends in either separator is kept as it is, even with a backslash;
  // otherwise "/" is added after trimming, and a path of blanks gives an empty result. Out may be
  // the same string as path, since out is written last.
  if (isSep(path.back())) {
    out = path;
    return;
  }
  std::string s;
  excludeTrailingDelimiters(s, path);
  out = s.empty() ? s : s + "/";
}

void makePathAbsolute(const std::string &baseFolder, std::string &path) {
  if (path.empty() || baseFolder.empty() || isAbsolutePath(path)) return;
  std::string rest = path;
  // Removes one leading separator so that none is doubled at the joint: base "/data" and path
  // "\sub" give "/data/sub". Further backslashes inside the path are not converted.
  if (isSep(rest[0])) rest.erase(0, 1);
  std::string base = baseFolder;
  if (!isSep(base.back())) base += '/';
  path = base + rest;
}

// ---------------------------------------------------------------------------
// Information
// ---------------------------------------------------------------------------

int64_t getFileSize64(const std::string &name) {
  if (name.empty()) return -1;
  struct stat st;
  // For a link this is the size of the link itself, not of the file it points to.
  if (!lstatPath(findFileNameNoCase(name), st)) return -1;
  return int64_t(st.st_size);
}

bool getFileSizeAndTime(const std::string &name, TFileStamp &stamp) {
  // Reset first, so that a failed call does not leave the values of an earlier file behind.
  stamp = TFileStamp();
  if (name.empty()) return false;
  TFsStamp s;
  if (!fsGetStamp(findFileNameNoCase(name), s, false, nullptr)) return false;
  stamp.size = s.size;
  stamp.lastWrite = s.lastWriteNs;
  return true;
}

TStandardResult checkFileChanged(const std::string &name, const TFileStamp &oldStamp, TFileStamp &newStamp) {
  if (!getFileSizeAndTime(name, newStamp)) return rFileNotFound;
  // A different time counts as changed in either direction, so restoring an older copy is noticed
  // too. Both outcomes are numbers above rOk, so the usual "code <= rOk" test cannot be applied
  // here; callers must compare with the two codes.
  if (newStamp.size == oldStamp.size && newStamp.lastWrite == oldStamp.lastWrite) return rFileTimeUnchanged;
  return rFileTimeChanged;
}

bool findFileData(const std::string &name, TFindData &data) {
  data = TFindData();
  if (name.empty()) return false;
  std::string path = findFileNameNoCase(name);
  TFsStamp s;
  if (!fsGetStamp(path, s, false, nullptr)) return false;
  // Taken from the resolved path, so the caller learns the spelling on disk and not the one it
  // asked for.
  data.name = fileNamePart(path);
  data.isFolder = s.isFolder;
  data.isLink = s.isLink;
  data.readOnly = !s.writable;
  data.size = s.size;
  data.lastWrite = s.lastWriteNs;
  return true;
}

bool fileTimeToDateTime(int64_t fileTime, TDateTime &dateTime) {
  if (fileTime == 0) return false;
  time_t seconds = time_t(fileTime / 1000000000);
  int64_t ns = fileTime % 1000000000;
  // Division rounds toward zero, so times before 1970 need a correction: -1 ns gives second 0 and
  // remainder -1, which become second -1 and 999,999,999 ns.
  if (ns < 0) {
    ns += 1000000000;
    --seconds;
  }
  struct tm local;
  if (!localtime_r(&seconds, &local)) return false;
  TDateTime d, t;
  if (!tryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d)) return false;
  // localtime_r may report second 60 for a leap second; it is held at 59 to stay within an
  // ordinary minute.
  if (!tryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(ns / 1000000), t)) return false;
  dateTime = d + t;
  return true;
}

void listFolder(const std::string &folderIn, const std::string &maskIn, TStrings *strings, bool withLinks) {
  if (folderIn.empty() || !strings) return;
  const std::string folder = toSystemPath(folderIn);
  // "*.*" matches every name, also one without a dot.
  std::string mask = maskIn.empty() || maskIn == "*.*" ? "*" : maskIn;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (struct dirent *e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // The mask ignores letter case. Without FNM_PERIOD, "*" also matches names that start with a
    // dot. Folders are listed like files.
    if (::fnmatch(mask.c_str(), n.c_str(), FNM_CASEFOLD) != 0) continue;
    if (!withLinks) {
      struct stat st;
      if (lstatPath(folder + (isSep(folder.back()) ? "" : "/") + n, st) && S_ISLNK(st.st_mode)) continue;
    }
    names.push_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // a stable order, as the directory gives none
  for (auto &n : names) strings->Add(n);
}

// --- drive types ------------------------------------------------------------------

namespace {
std::array<std::string, 7> gDriveTypeCache;  // per type: the file system ids found of that type

// Gives 4 for network file systems, 6 for those in memory, 5 for optical discs and 3 for the rest,
// so a file system not listed here counts as 3.
int32_t driveTypeOfFileSystem(const struct statfs &sf) {
  switch (static_cast<unsigned long>(sf.f_type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x564c:      // NCP
    case 0x6B414653:  // AFS
      return 4;
    case 0x01021994:  // tmpfs
    case 0x858458f6:  // ramfs
      return 6;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return 5;
    default:
      return 3;
  }
}
}  // namespace

// A device number may be given to another file system after an unmount, so answers stored under it
// can go stale.
void clearDriveTypeCache() {
  for (auto &c : gDriveTypeCache) c.clear();
}

bool isDriveOfType(const std::string &pathIn, int32_t driveType) {
  if (pathIn.empty()) return false;
  const std::string path = toSystemPath(pathIn);
  if (path[0] != '/') return false;  // drive letters and relative paths cannot be resolved here
  struct stat st;
  std::string probe = path;
  // The nearest existing folder on the way up tells the file system.
  while (::stat(probe.c_str(), &st) != 0) {
    // Reached when not even "/" can be examined, which ends the climb; the path then counts as
    // type 1.
    if (probe == "/") return driveType == 1;
    probe = fsFolderOf(probe);
  }
  // The brackets delimit the number, so that a search for "<12>" does not hit "<112>".
  const std::string key = "<" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ">";
  if (driveType >= 0 && driveType <= 6 && gDriveTypeCache[size_t(driveType)].find(key) != std::string::npos)
    return true;
  struct statfs sf;
  if (::statfs(probe.c_str(), &sf) != 0) return driveType == 0;
  int32_t type = driveTypeOfFileSystem(sf);
  if (type != driveType) return false;
  // Only types 3 to 6 get this far, as the type found equals the one asked for, so the index fits
  // the array. Negative answers are not stored and are worked out again next time.
  gDriveTypeCache[size_t(driveType)] += key;
  return true;
}

// --- shell folders ---------------------------------------------------------------------

void getSpecialFolder(std::string &out, void *window, int32_t folderId) {
  (void)window;
  out.clear();
  // The ids for one user and for all users share a folder in most groups; application data keeps
  // them apart. An unknown id leaves the result empty.
  switch (folderId) {
    case 0x0000:  // desktop
    case 0x0010:  // desktop folder
    case 0x0019:  // common desktop
      out = getShellFolder(sfDesktop);
      break;
    case 0x0005:  // documents
    case 0x002E:  // common documents
      out = getShellFolder(sfDocuments);
      break;
    case 0x001A:  // application data
      out = getShellFolder(sfAppData);
      break;
    case 0x001C:  // local application data
      out = getShellFolder(sfLocalAppData);
      break;
    case 0x0023:  // common application data
      out = getShellFolder(sfCommonAppData);
      break;
    case 0x0002:  // programs menu
    case 0x0017:  // common programs menu
      out = getShellFolder(sfPrograms);
      break;
    case 0x0007:  // start-up
    case 0x0018:  // common start-up
      out = getShellFolder(sfStartup);
      break;
    default:
      break;
  }
  // A path of more than 260 bytes is treated as if there were no such folder.
  if (out.size() > 260) out.clear();
}

void getDesktopFolder(std::string &out, bool allUsers) {
  // Installs go to the user's folders; there is no common desktop.
  getSpecialFolder(out, nullptr, allUsers ? 0x0019 : 0x0010);
  if (!out.empty()) withTrailingBackslash(out, out);
}

void getMyDocumentsFolder(std::string &out) {
  static std::string cached;
  static bool looked = false;
  // Only a successful lookup is remembered; while the folder is empty, each call tries again.
  if (!looked) {
    getSpecialFolder(cached, nullptr, 0x0005);
    if (!cached.empty()) withTrailingBackslash(cached, cached);
    looked = !cached.empty();
  }
  out = cached;
}
