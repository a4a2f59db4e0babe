/*
 * Stores named data blocks behind the end of a program file, reads them back and writes the files
 * they carry to disk. appendSection emits marker, length and payload; TFileSections loads the
 * whole file once, keeps the bytes from the beginning mark on, and finds each block there by the
 * marker built from its name. An unpacked block may itself be a file list, which
 * getFileFromCommandStr searches by path. extractAndSaveFile joins loading, unpacking and saving,
 * ending in saveStoredFileBelow unless the caller supplies its own save routine. The search start
 * is shared by all TFileSections objects and acts only on files loaded after it is set.
 */
#include "setup/SelfLoadSectionsUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <random>

#include "base/BasicsUnit.h"
#include "base/CacheUnit.h"
#include "base/CommandStrUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "platform/Files.h"

namespace {

// A negative value means that the search begins at the ELF end computed for each file; zero or
// more is a fixed byte offset.
std::atomic<int64_t> gSearchStart{kSearchStartElfEnd};

// Builds the value from the highest byte down, so the bytes 34 12 (hex) with width 2 give 0x1234.
// Nothing is checked here: the caller must make sure that at + width lies within the bytes.
uint64_t readLE(const std::string &bytes, uint64_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Where the search for the first section starts in these file bytes.
int64_t searchStartFor(const std::string &bytes) {
  int64_t start = gSearchStart.load();
  if (start < 0) start = elfImageEnd(bytes);
  return start;
}

// A start behind the end of the bytes counts as not found, so a fixed search start larger than a
// short file does no harm.
size_t findFrom(const std::string &haystack, const std::string &needle, int64_t start) {
  if (start < 0 || static_cast<uint64_t>(start) > haystack.size()) return std::string::npos;
  return haystack.find(needle, static_cast<size_t>(start));
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Paths of a file list compared as Windows would: without regard to case,
// and with either separator.
std::string pathCompareKey(const std::string &path) {
  // The result serves for comparison only: "Help\a.txt" and "help/A.TXT" give the same key. Files
  // are written under their stored spelling, never under this one.
  std::string key = upperStr(path);
  for (char &c : key)
    if (c == '\\') c = '/';
  return key;
}

// Empty parts are kept: "a//b" gives "a", "", "b", and "a/" gives "a", "". isSafeStoredPath relies
// on this to refuse doubled and trailing separators, so they must not be dropped here.
std::vector<std::string> splitStoredPath(const std::string &path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (isSeparator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Owns one open descriptor and closes it on every way out of a function. Copying is deleted
// because two owners would close the same number twice, and by then it could belong to another
// file.
class TFdCloser {
 public:
  explicit TFdCloser(int fd = -1) : fd_(fd) {}
  ~TFdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFdCloser(const TFdCloser &) = delete;
  TFdCloser &operator=(const TFdCloser &) = delete;
  int get() const { return fd_; }
  // Closes the old descriptor before taking the new one; the folder walk uses this to step down
  // while holding just one folder open.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool writeAllTo(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may take fewer bytes than offered, so the loop continues from what was accepted. An
    // interruption by a signal (EINTR) is repeated and not treated as a failure.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string tempNameFor(const std::string &name) {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  uint64_t r = generator();
  // Ten base-36 digits from one random number. Should the name exist all the same, the exclusive
  // create in saveStoredFileBelow fails and the existing file stays untouched.
  for (int i = 0; i < 10; ++i, r /= 36) suffix += digits[r % 36];
  // A name may be as long as the file system takes (255 bytes); the
  // temporary name keeps only its start, cut between characters, so that it
  // fits as well.
  size_t keep = std::min<size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  // Longest case: 2 + 200 + 1 + 10 + 4 = 217 bytes, below the limit of 255.
  return ".~" + name.substr(0, keep) + "." + suffix + ".tmp";
}

}  // namespace

// --- markers and the search start -------------------------------------------

std::string sectionMarker(const std::string &name) {
  // The writer and the reader both build their markers here, so changing either constant makes the
  // sections of existing setups impossible to find. The name is enclosed by mark bytes, so a 5
  // character name gives 7 bytes, and a search for a short name does not stop at a longer one that
  // begins with it.
  std::string marker;
  marker.reserve(name.size() + 2);
  marker += static_cast<char>(kSectionMarkByte);
  for (char c : name) marker += static_cast<char>(static_cast<uint8_t>(c) ^ kSectionScrambleByte);
  marker += static_cast<char>(kSectionMarkByte);
  return marker;
}

// Call this before the first load: an object that has already read its file keeps the section area
// it found then.
void setSectionSearchStart(int64_t offset) { gSearchStart.store(offset); }

int64_t sectionSearchStart() { return gSearchStart.load(); }

// Returns the offset just behind the last byte that the ELF headers account for, which is where
// appended data begins. 0 means that the bytes are no usable little-endian ELF file, and the
// search then covers the whole file.
int64_t elfImageEnd(const std::string &bytes) {
  const uint64_t size = bytes.size();
  // 52 bytes is the size of the 32-bit ELF header; the 64-bit one takes 64 and is checked below.
  // Without both checks the fixed offsets read next could lie outside the bytes.
  if (size < 52 || bytes.compare(0, 4, "\x7F" "ELF") != 0) return 0;
  const bool is64 = bytes[4] == 2;
  if ((bytes[4] != 1 && !is64) || bytes[5] != 1) return 0;  // little-endian only
  if (is64 && size < 64) return 0;
  const uint64_t phoff = is64 ? readLE(bytes, 32, 8) : readLE(bytes, 28, 4);
  const uint64_t shoff = is64 ? readLE(bytes, 40, 8) : readLE(bytes, 32, 4);
  const uint64_t ehsize = readLE(bytes, is64 ? 52 : 40, 2);
  const uint64_t phentsize = readLE(bytes, is64 ? 54 : 42, 2);
  const uint64_t phnum = readLE(bytes, is64 ? 56 : 44, 2);
  const uint64_t shentsize = readLE(bytes, is64 ? 58 : 46, 2);
  const uint64_t shnum = readLE(bytes, is64 ? 60 : 48, 2);

  // Damaged headers cannot be trusted for anything: search from the start.
  const uint64_t limit = uint64_t{1} << 48;
  // The limit also keeps the sums below from wrapping: counts and entry sizes are 16-bit values,
  // so a table adds less than 2^32 to an offset of at most 2^48.
  if (phoff > limit || shoff > limit) return 0;
  uint64_t end = ehsize;
  // The section header table commonly stands last in the file, behind everything the program
  // headers cover, so leaving it out would start the search too early. Its end needs no check
  // against the file size because its entries are not read and the result is capped below.
  if (shnum > 0) end = std::max(end, shoff + shnum * shentsize);
  if (phnum > 0) {
    const uint64_t tableEnd = phoff + phnum * phentsize;
    // The smallest entry that still holds the file size field read in the loop: 32 + 8 bytes for
    // 64-bit, 16 + 4 for 32-bit. Together with the check of tableEnd it keeps each read inside the
    // bytes. For example, 13 entries of 56 bytes from offset 64 end at 792.
    const uint64_t minEntry = is64 ? 40 : 20;
    if (phentsize < minEntry || tableEnd > size) return 0;
    end = std::max(end, tableEnd);
    for (uint64_t i = 0; i < phnum; ++i) {
      const uint64_t entry = phoff + i * phentsize;
      const uint64_t offset = is64 ? readLE(bytes, entry + 8, 8) : readLE(bytes, entry + 4, 4);
      const uint64_t fileSize = is64 ? readLE(bytes, entry + 32, 8) : readLE(bytes, entry + 16, 4);
      if (offset > limit || fileSize > limit) return 0;
      end = std::max(end, offset + fileSize);
    }
  }
  // Capped at the file size, so a truncated program gives a start at its end and simply no
  // sections.
  return static_cast<int64_t>(std::min(end, size));
}

// --- TFileSections ---------------------------------------------------------------

bool TFileSections::loadSelf(TResultRec &result) {
  initResultRec(result);
  result.where = "TFileSections.loadSelf()";
  // A file that was read is not read again. After a failure, a direct call tries once more,
  // whereas isLoaded reports the failure without touching the file.
  if (state == fsRead) return true;
  if (fileName.empty()) {
    result.code = rNoFilename;
    return false;
  }
  // Set before reading so that each early return leaves the failed state behind.
  state = fsReadFailed;
  std::string bytes;
  if (loadFileToString(bytes, fileName) != rOk || bytes.empty()) {
    result.code = rFileReadErr;
    setResultFileName(result, fileName);
    return false;
  }
  // The state says only that the file was read. A program without sections also gets here and
  // returns true with an empty area; isLoaded is the call that tells the two apart.
  state = fsRead;
  size_t at = findFrom(bytes, sectionMarker(kSectionBeginningMark), searchStartFor(bytes));
  if (at == std::string::npos) {
    sectionArea.clear();
  } else {
    // The area starts with the beginning mark itself, so the mark can be looked up like any other
    // section.
    sectionArea.assign(bytes, at, std::string::npos);
  }
  return true;
}

bool TFileSections::isLoaded() {
  if (state == fsRead) return !sectionArea.empty();
  if (state == fsReadFailed) return false;
  TResultRec result;
  return loadSelf(result) && !sectionArea.empty();
}

bool TFileSections::hasSection(const std::string &name) {
  if (name.empty() || !isLoaded()) return false;
  // Only the marker is looked for. A damaged or truncated section still counts as present;
  // extractSection is what checks the length and the data.
  return sectionArea.find(sectionMarker(name)) != std::string::npos;
}

// Takes the first section with this name. On failure out is empty and the result carries rNoData
// with the section name, whether the file could not be read, the section is absent or its data is
// damaged. Callers that need the read error call loadSelf first.
bool TFileSections::extractSection(TResultRec &result, const std::string &name, bool unpack, std::string &out) {
  initResultRec(result);
  result.where = "extractSection()";
  out.clear();
  bool ok = false;
  if (!name.empty() && isLoaded()) {
    const std::string marker = sectionMarker(name);
    const size_t at = sectionArea.find(marker);
    // The subtraction cannot wrap because at lies within the area, and it guarantees that the four
    // length bytes exist before they are read.
    if (at != std::string::npos && sectionArea.size() - at >= marker.size() + 4) {
      const size_t lengthAt = at + marker.size();
      // Read as a signed number: stored lengths from 0x80000000 up turn negative and fail the test
      // for length > 0 below.
      const int32_t length = static_cast<int32_t>(static_cast<uint32_t>(readLE(sectionArea, lengthAt, 4)));
      const size_t dataAt = lengthAt + 4;
      // An empty section is valid and is never unpacked, matching appendSection, which stores
      // empty data without packing it.
      if (length == 0) {
        ok = true;
      } else if (length > 0 && sectionArea.size() - dataAt >= static_cast<size_t>(length)) {
        if (unpack) {
          // Packed data that unpacks to nothing is refused, since the writer stores empty data
          // with length 0.
          ok = unpackBytes(sectionArea.data() + dataAt, length, 0, out) && !out.empty();
        } else {
          out.assign(sectionArea, dataAt, static_cast<size_t>(length));
          ok = true;
        }
      }
    }
  }
  if (!ok) {
    out.clear();
    result.code = rNoData;
    result.fileName = name;
  }
  return ok;
}

void TFileSections::getFileWithoutSections(std::string &out) {
  out.clear();
  if (fileName.empty()) return;
  // This method reads the file anew whatever the state was, because the bytes in front of the
  // sections are not kept by loadSelf. A failure here therefore also marks an object that was
  // loaded before as failed.
  state = fsReadFailed;
  if (loadFileToString(out, fileName) != rOk || out.empty()) {
    out.clear();
    return;
  }
  state = fsRead;
  size_t at = findFrom(out, sectionMarker(kSectionBeginningMark), searchStartFor(out));
  if (at == std::string::npos) {
    sectionArea.clear();
    return;
  }
  // An area loaded earlier stays as it is; otherwise this read also serves later section lookups.
  // It must be copied before out is cut at the mark.
  if (sectionArea.empty()) sectionArea.assign(out, at, std::string::npos);
  out.resize(at);
}

TFileSections &getSelfFileSections() {
  // Never freed: callers may hold on to it until the process ends.
  static TFileSections *sections = [] {
    auto *s = new TFileSections;
    // On Linux this link leads to the file of the running process, independent of the working
    // directory and of how the program was called.
    s->fileName = "/proc/self/exe";
    return s;
  }();
  return *sections;
}

// --- writing ---------------------------------------------------------------------

bool appendSection(const std::string &name, const std::string &data, bool pack, TGrowingMem *output) {
  // Nothing is added to the output until every check has passed, so a failed call leaves no half
  // section behind.
  if (output == nullptr || name.empty()) return false;
  const std::string *payload = &data;
  std::string packed;
  if (pack && !data.empty()) {
    int64_t packedLength = 0;
    if (!packBytes(data.data(), static_cast<int64_t>(data.size()), packed, packedLength)) {
      showDebugMessage("Err #83\rSection: " + name);
      return false;
    }
    payload = &packed;
  }
  // The reader takes the length as a signed 32-bit number, so a larger payload could not be read
  // back. The limit applies to the stored size, after packing.
  if (payload->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    showDebugMessage("Err #83\rSection: " + name);
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(payload->size());
  std::string head = sectionMarker(name);
  // Lowest byte first, independent of the machine: a length of 300 is stored as 2C 01 00 00 (hex).
  for (int i = 0; i < 4; ++i) head += static_cast<char>((length >> (8 * i)) & 0xFF);
  output->addBytesOf(head);
  output->addBytesOf(*payload);
  return true;
}

bool appendFileAsSection(const std::string &name, const std::string &fileName, bool pack, TGrowingMem *output) {
  std::string bytes;
  if (loadFileToStringMax(fileName, bytes, 0) != rOk) {
    showDebugMessage("Warning: Empty file or read error\r" + fileName);
    return false;
  }
  return appendSection(name, bytes, pack, output);
}

// --- zlib --------------------------------------------------------------------------

bool packBytes(const void *source, int64_t length, std::string &dest, int64_t &packedLength) {
  // Appends the packed bytes to dest and leaves what was there before; on failure dest gets back
  // its old length. packedLength counts only the new bytes.
  packedLength = 0;
  if (source == nullptr || length <= 0) return false;
  const size_t oldLength = dest.size();
  // zlib needs room for data that grows when packed. 100 bytes get 100 + 25 + 32 = 157, more than
  // the worst case of compress2.
  const uLong room = static_cast<uLong>(length + length / 4 + 32);
  try {
    dest.resize(oldLength + room);
  } catch (const std::bad_alloc &) {
    dest.resize(oldLength);
    return false;
  }
  uLongf written = room;
  int rc = compress2(reinterpret_cast<Bytef *>(dest.data() + oldLength), &written,
                     static_cast<const Bytef *>(source), static_cast<uLong>(length), 9);
  if (rc != Z_OK) {
    dest.resize(oldLength);
    return false;
  }
  dest.resize(oldLength + written);
  packedLength = static_cast<int64_t>(written);
  return true;
}

bool unpackBytes(const void *data, int64_t length, int64_t sizeHint, std::string &out) {
  out.clear();
  if (length == 0) return true;
  if (length < 0 || data == nullptr) return false;
  // The packed data carries no unpacked size, so the first buffer is a guess: the hint when it
  // exceeds the packed length, else six times that length.
  uint64_t size = sizeHint > length ? static_cast<uint64_t>(sizeHint) : 6 * static_cast<uint64_t>(length);
  try {
    for (int attempt = 0; attempt < 31; ++attempt) {
      out.resize(size);
      uLongf produced = static_cast<uLongf>(size);
      int rc = uncompress(reinterpret_cast<Bytef *>(out.data()), &produced, static_cast<const Bytef *>(data),
                          static_cast<uLong>(length));
      if (rc == Z_OK) {
        out.resize(produced);
        return true;
      }
      // Only a buffer that is too small is worth another attempt; damaged data would fail at any
      // size.
      if (rc != Z_BUF_ERROR) break;
      // Without a hint, 100 packed bytes are tried with 600, 800, 1000 and so on up to 6600 bytes
      // at the 31st attempt. Data that unpacks to more than 66 times its packed length therefore
      // needs a sizeHint.
      size += 2 * static_cast<uint64_t>(length);
    }
  } catch (const std::bad_alloc &) {
  }
  out.clear();
  out.shrink_to_fit();
  return false;
}

bool unpackString(std::string &out, const std::string &packed) {
  return unpackBytes(packed.data(), static_cast<int64_t>(packed.size()), 0, out);
}

// --- file lists ----------------------------------------------------------------------

bool getFileFromCommandStr(const std::string &fileList, const std::string &path, std::string &out) {
  // False means unusable arguments, a damaged list or no memory. True does not say that the path
  // was found: an absent path and an empty file both give true with an empty out.
  out.clear();
  if (fileList.empty() || path.empty()) return false;
  const std::string wanted = pathCompareKey(path);
  TCommandList list;
  list.ownedObject = std::make_unique<TCommandStr>();
  list.ownedObject->setText(fileList);
  // A list that breaks off is damaged: none of its entries is trusted.
  if (!list.loadFrom(list.ownedObject.get())) return false;
  bool pending = false;
  std::string pendingName;
  for (int i = 0; i < list.count(); ++i) {
    const TCommandRec &rec = list.get(i)->rec;
    if (rec.id == kFileListNameId) {
      // Each name must be followed by its data before the next name comes. Two names in a row, or
      // data without a name, end the search with false. The order is checked only as far as the
      // first match.
      if (pending) return false;
      commandRecDataToStr(rec, pendingName);
      pending = true;
    } else if (rec.id == kFileListDataId) {
      if (!pending) return false;
      if (pathCompareKey(pendingName) != wanted) {
        pending = false;
        continue;
      }
      if (rec.length > 0) {
        try {
          out.assign(rec.data, static_cast<size_t>(rec.length));
        } catch (const std::bad_alloc &) {
          out.clear();
          return false;
        }
      }
      return true;
    } else {
      // A record of another kind between name and data drops the name, so data following it is
      // refused as nameless.
      pending = false;
    }
  }
  return true;
}

void extractSysFileFromSection(std::string &out, const std::string &sectionName, const std::string &path) {
  out.clear();
  std::string relative = path;
  // Cuts an absolute path down to the form used in the list: "/opt/Quelm/Vaultra/System/a.dat"
  // becomes "System/a.dat". Separators are required on both sides so that "/MySystem/" does not
  // match; the first match wins, and a path without one is looked up unchanged.
  for (size_t at = path.find("System"); at != std::string::npos; at = path.find("System", at + 1)) {
    const size_t after = at + 6;
    if (at > 0 && isSeparator(path[at - 1]) && after < path.size() && isSeparator(path[after])) {
      relative = path.substr(at);
      break;
    }
  }
  std::string list;
  TResultRec result;
  if (!getSelfFileSections().extractSection(result, sectionName, true, list)) return;
  if (!getFileFromCommandStr(list, relative, out)) out.clear();
}

bool isSafeStoredPath(const std::string &storedPath) {
  // Refuses absolute paths. The test for empty must come first because the first character is
  // read.
  if (storedPath.empty() || isSeparator(storedPath[0])) return false;
  // The unsigned type matters: as signed characters, the bytes of UTF-8 letters would be negative
  // and fall under the test for c < 32.
  for (unsigned char c : storedPath)
    if (c < 32 || c == 127 || c == ':') return false;  // also refuses drive letters "C:"
  // Only whole parts are compared, so a name such as "a..b" is allowed while "a/../b" is not.
  for (const std::string &part : splitStoredPath(storedPath))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

bool saveStoredFileBelow(TResultRec &result, const std::string &targetFolder, const std::string &storedPath,
                         const std::string &bytes, std::vector<std::string> *createdFolders,
                         std::string *writtenPath, unsigned fileMode, unsigned folderMode) {
  initResultRec(result);
  result.where = "saveStoredFileBelow()";
  std::string folder = targetFolder;
  while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
  // Built before the checks so that a refusal can name the path too; writtenPath is likewise set
  // even when the call fails.
  std::string fullPath = folder + "/" + storedPath;
  for (char &c : fullPath)
    if (c == '\\') c = '/';
  result.fileName = fullPath;
  if (writtenPath) *writtenPath = fullPath;
  if (targetFolder.empty()) {
    result.code = rParametersErr;
    return false;
  }
  if (!isSafeStoredPath(storedPath)) {
    result.code = rInvalidPath;
    return false;
  }

  // Walk down from the target folder one name at a time without following
  // links, so a link planted below it cannot lead the write elsewhere.
  TFdCloser dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The target folder itself must already exist, and links in its own path are followed; only the
  // parts below it are walked without following any.
  if (dir.get() < 0) {
    result.code = rCannotCreateFolder;
    result.fileName = folder;
    return false;
  }
  const std::vector<std::string> parts = splitStoredPath(storedPath);
  std::string walked = folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    walked += "/" + parts[i];
    struct stat st{};
    bool created = false;
    if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || ::mkdirat(dir.get(), parts[i].c_str(), 0700) != 0) {
        result.code = rCannotCreateFolder;
        result.fileName = walked;
        return false;
      }
      created = true;
      // Recorded parents first, and before the folder is opened, so the caller learns of it even
      // if a later step fails.
      if (createdFolders) createdFolders->push_back(walked);
    } else if (!S_ISDIR(st.st_mode)) {
      result.code = rInvalidPath;  // a link or a file where a folder belongs
      result.fileName = walked;
      return false;
    }
    // The entry may have changed since fstatat looked at it, so O_NOFOLLOW and O_DIRECTORY check
    // again at the moment of opening.
    int next = ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      result.code = errno == ELOOP || errno == ENOTDIR ? rInvalidPath : rCannotCreateFolder;
      result.fileName = walked;
      return false;
    }
    // A new folder is made private first and opened up once it is ours.
    if (created) ::fchmod(next, mode_t(folderMode & 07777));
    dir.reset(next);
  }

  const std::string &name = parts.back();
  struct stat st{};
  // Nothing under the final name is fine, and an existing regular file will be replaced; links and
  // folders are refused before a temporary file is made.
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      result.code = rInvalidPath;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      result.code = rCannotCreateFile;
      return false;
    }
  }

  const std::string tempName = tempNameFor(name);
  // Created in the same folder as the target because rename cannot move a file between file
  // systems. O_EXCL ensures that the file is a new one.
  int fd = ::openat(dir.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.code = rCannotCreateFile;
    return false;
  }
  // fchmod sets the exact mode regardless of the umask. The data is synced before the rename, so
  // that after a crash the final name does not stand for a half-written file.
  bool written = ::fchmod(fd, mode_t(fileMode & 07777)) == 0 && writeAllTo(fd, bytes) && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; its own error counts as a write
  // failure too.
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlinkat(dir.get(), tempName.c_str(), 0);
    result.code = rFileWriteErr;
    return false;
  }
  // rename() replaces a directory entry; it never writes through a link that
  // might have appeared under the final name in the meantime.
  if (::renameat(dir.get(), tempName.c_str(), dir.get(), name.c_str()) != 0) {
    ::unlinkat(dir.get(), tempName.c_str(), 0);
    result.code = rCannotRenameFile;
    return false;
  }
  ::fsync(dir.get());
  return true;
}

// --- extraction ---------------------------------------------------------------------

bool extractAndSaveFile(TResultRec &result, bool save, TFileSections *sections,
                        const TInstallSaveFile *installerSave, const std::string &sectionName,
                        const std::string &targetPath) {
  TFileSections &from = sections ? *sections : getSelfFileSections();
  std::string bytes;
  // loadSelf runs first so that an unreadable file is reported as such and not as a missing
  // section. With save off, the call only tests that the section is there and unpacks.
  bool ok = from.loadSelf(result) && from.extractSection(result, sectionName, true, bytes);
  if (ok && save) {
    if (installerSave != nullptr && *installerSave) {
      (*installerSave)(result, targetPath, bytes);
    } else {
      // Even a path the program chose itself goes through the refusing
      // writer: no link is followed at the target, no half file is left.
      const size_t slash = targetPath.find_last_of("/\\");
      const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
      // Only the last name is passed as the stored path, so no folders are created here: the
      // folder of targetPath must exist already.
      const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
      if (targetPath.empty()) {
        initResultRec(result);
        result.code = rNoFilename;
      } else if (folder.empty() || !isSeparator(folder[0])) {
        initResultRec(result);
        result.code = rInvalidPath;
      } else {
        saveStoredFileBelow(result, folder, name, bytes);
      }
    }
    // Whichever way the file was saved, success is read from the result alone, so a save routine
    // must report its failure there.
    ok = result.code <= rOk;
  }
  if (result.code > rOk) {
    result.where = "extractAndSaveFile()";
    result.detail = sectionName;
    result.fileName = targetPath;
  }
  return ok;
}

bool locateHtmlToPdfLibraryIn(TResultRec &result, const std::string &programFolder,
                              const std::string &secondFolder, TFileSections *sections, std::string &path) {
  initResultRec(result);
  auto below = [](std::string folder) {
    if (!folder.empty() && !isSeparator(folder.back())) folder += '/';
    return folder + kHtmlToPdfLibraryPath;
  };
  path = below(programFolder);
  if (fileExistsA(path)) return true;
  // Equal folders are not searched twice. path keeps the last place tried, which is also where the
  // library is extracted: the second folder when it differs, else the program folder.
  const bool secondDiffers = !secondFolder.empty() && secondFolder != programFolder;
  if (secondDiffers) {
    path = below(secondFolder);
    if (fileExistsA(path)) return true;
  }
  return extractAndSaveFile(result, true, sections, nullptr, kSectionHtmlToPdfLibrary, path);
}

bool locateHtmlToPdfLibrary(TResultRec &result, std::string &path) {
  // Passing no sections makes the running program's own file the source when the library is in
  // neither folder.
  return locateHtmlToPdfLibraryIn(result, getPgmSet().programFolder, getPgmSet().systemFolder, nullptr, path);
}
