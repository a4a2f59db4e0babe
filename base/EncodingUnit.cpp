#include "base/EncodingUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/FileCtrl2.h"
#include "base/SysEnvUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"

namespace fs = std::filesystem;

// ---- Conversions ----------------------------------------------------------

namespace {

constexpr unsigned char kMarker = 30;  // record separator: "this text holds references"

bool hasPrefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool hasUtf8Bom(const std::string &b) { return hasPrefix(b, "\xEF\xBB\xBF"); }
bool hasUtf16LeBom(const std::string &b) { return hasPrefix(b, "\xFF\xFE"); }

// The digits at the start of s, as a number; -1 when none. Values beyond the
// 16 bits of a code page number give -1 too.
long leadingNumber(std::string_view s) {
  long value = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > 65535) return -1;
  }
  return i == 0 ? -1 : value;
}

}  // namespace

std::u16string bytesToWideByCodePage(const std::string &bytes, int codePage) {
  if (bytes.empty()) return {};
  return codePageToUtf16(bytes, codePage == 0 ? CP_ACP : codePage);
}

std::u16string bomTextToWide(const std::string &bytes) {
  if (hasUtf8Bom(bytes)) return utf8ToUtf16(std::string_view(bytes).substr(3));
  // UTF-32 LE shares its first two bytes with the UTF-16 LE mark.
  if (hasPrefix(bytes, std::string_view("\xFF\xFE\0\0", 4)) || hasPrefix(bytes, std::string_view("\0\0\xFE\xFF", 4)) ||
      hasPrefix(bytes, "\xFE\xFF"))
    return {};
  return codePageToUtf16(hasUtf16LeBom(bytes) ? std::string_view(bytes).substr(2) : std::string_view(bytes),
                         cpUtf16LE);
}

std::string detectCharsetName(const std::string &bytes) {
  std::string text;
  const size_t n = std::min<size_t>(bytes.size(), 4000);
  text.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 33) continue;
    text.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b));
  }
  if (text.size() <= 9) return {};
  std::string_view rest(text);
  for (;;) {
    size_t match = rest.find("CHARSET=");
    size_t length = 8;
    if (match == std::string_view::npos) {
      match = rest.find("ENCODING=");
      length = 9;
    }
    if (match == std::string_view::npos) return {};
    rest = rest.substr(match + length);
    std::string_view name = rest.substr(0, 20);
    while (!name.empty() && (name.front() == ' ' || name.front() == '"' || name.front() == '\''))
      name.remove_prefix(1);
    size_t end = 0;
    while (end < name.size() &&
           (name[end] == '-' || (name[end] >= '0' && name[end] <= '9') || (name[end] >= 'A' && name[end] <= 'Z')))
      ++end;
    name = name.substr(0, end);
    if (hasPrefix(name, "ISO-") || hasPrefix(name, "WINDOWS-") || hasPrefix(name, "UTF-"))
      return std::string(name);
  }
}

int charsetToCodePage(const std::string &name) {
  std::string upper = trimStr(name);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (hasPrefix(upper, "ISO-8859-")) {
    const long part = leadingNumber(std::string_view(upper).substr(9));
    if (part < 0) return upper.size() == 9 || !(upper[9] >= '0' && upper[9] <= '9') ? 28590 : 0;
    return part + 28590 <= 65535 ? static_cast<int>(28590 + part) : 0;
  }
  if (hasPrefix(upper, "WINDOWS-")) {
    const long number = leadingNumber(std::string_view(upper).substr(8));
    return number < 0 ? 0 : static_cast<int>(number);
  }
  if (upper == "UTF-7") return CP_UTF7;
  if (upper == "UTF-8") return CP_UTF8;
  if (upper == "UTF-16") return cpUtf16LE;
  return 0;
}

bool looksLikeUtf8(const std::string &bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (b >= 192 && next >= 128 && next <= 191) return true;
  }
  return false;
}

int detectTextCodePage(const std::string &bytes) {
  if (hasUtf16LeBom(bytes)) return cpUtf16LE;
  if (hasUtf8Bom(bytes)) return CP_UTF8;
  const int declared = charsetToCodePage(detectCharsetName(bytes));
  if (declared == 0 && looksLikeUtf8(bytes)) return CP_UTF8;
  return declared;
}

std::u16string decodeTextToWide(const std::string &bytes) {
  if (bytes.empty()) return {};
  if (hasUtf8Bom(bytes) || hasUtf16LeBom(bytes)) return bomTextToWide(bytes);
  const int declared = charsetToCodePage(detectCharsetName(bytes));
  if (declared == CP_UTF8) return utf8ToUtf16(bytes);
  // A declared code page we cannot convert counts as no declaration.
  if (declared != 0 && isCodePageSupported(declared)) return codePageToUtf16(bytes, declared);
  if (looksLikeUtf8(bytes)) return utf8ToUtf16(bytes);
  return codePageToUtf16(bytes, CP_ACP);
}

// ---- Entity escape --------------------------------------------------------

bool wideToEntityText(const std::u16string &text, const std::u16string &alsoEscape,
                      const std::u16string &neverEscape, std::string &result, bool withMarker) {
  std::array<bool, 128> also{}, never{};
  for (char16_t u : alsoEscape)
    if (u < 128) also[u] = true;
  for (char16_t u : neverEscape)
    if (u < 128) never[u] = true;

  result.clear();
  result.reserve(text.size() + 16);
  if (withMarker) result.push_back(static_cast<char>(kMarker));  // dropped again when nothing is escaped
  bool escaped = false;
  for (char16_t u : text) {
    const bool escape = u < 128 ? !never[u] && (u < 32 || also[u]) : true;
    if (!escape) {
      result.push_back(static_cast<char>(u));
      continue;
    }
    escaped = true;
    char digits[8];
    int n = 0;
    unsigned value = u;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    result.push_back('&');
    result.push_back('#');
    while (n > 0) result.push_back(digits[--n]);
    result.push_back(';');
  }
  if (withMarker && !escaped) result.erase(0, 1);
  return escaped;
}

std::string wideToEntityTextAmp(const std::u16string &text) {
  std::string result;
  wideToEntityText(text, u"&", u"", result, false);
  return result;
}

namespace {

inline int digitValue(char16_t c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// The reference "&#...;" that starts at text[i] (text[i] is "&"): its unit
// and the position behind its ";". False for anything that is no valid
// reference of at most 65535; the "&" then stays an ordinary character.
template <class CharT>
bool readReference(const CharT *text, size_t n, size_t i, char16_t &unit, size_t &next) {
  size_t j = i + 1;
  if (j >= n || text[j] != '#') return false;
  ++j;
  const bool hex = j < n && text[j] == 'x';
  if (hex) ++j;
  const size_t start = j;
  unsigned long value = 0;
  for (; j < n; ++j) {
    const int d = digitValue(static_cast<char16_t>(text[j]), hex);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + d;
    if (value > 65535) value = 65536;  // stays too large, no overflow
  }
  if (j == start || j >= n || text[j] != ';' || value > 65535) return false;
  unit = static_cast<char16_t>(value);
  next = j + 1;
  return true;
}

// Bytes of the program's 8-bit text as UTF-16: UTF-8 where the bytes form a
// valid sequence, else each byte as Windows-1252. Writes at most one unit per
// byte and returns the position behind the last one written.
char16_t *putBytesAsWide(char16_t *out, std::string_view run) {
  size_t i = 0;
  while (i < run.size()) {
    const auto b = static_cast<unsigned char>(run[i]);
    if (b < 0x80) {
      *out++ = b;
      ++i;
      continue;
    }
    const size_t at = i;
    const long cp = nextUtf8CodePoint(run, i);
    if (cp < 0) {
      *out++ = ansiByteToUtf16(static_cast<unsigned char>(run[at]));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char16_t>(cp);
    } else {
      *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

char16_t *putUnitsAsWide(char16_t *out, std::u16string_view run) {
  std::memcpy(out, run.data(), run.size() * sizeof(char16_t));
  return out + run.size();
}

// The common decoder for 8-bit and UTF-16 text. The result is never longer
// than the text (a reference is longer than its unit, a UTF-8 sequence at
// least as long as its units), so it is written into a buffer of that size.
template <class CharT, class PutRun>
bool decodeEntities(std::basic_string_view<CharT> text, std::u16string &wide, PutRun putRun) {
  wide.clear();
  if (text.empty()) return false;
  bool decoded = false;
  size_t i = 0;
  if (static_cast<char16_t>(static_cast<std::make_unsigned_t<CharT>>(text[0])) == kMarker) {
    decoded = true;
    i = 1;
  } else if (text.find(CharT('&')) == text.npos) {
    return false;
  }
  wide.resize(text.size());
  char16_t *const begin = wide.data();
  char16_t *out = begin;
  const CharT *data = text.data();
  const size_t n = text.size();
  while (i < n) {
    const size_t amp = text.find(CharT('&'), i);
    const size_t runEnd = amp == text.npos ? n : amp;
    if (runEnd > i) out = putRun(out, text.substr(i, runEnd - i));
    if (amp == text.npos) break;
    char16_t unit;
    size_t next;
    if (readReference(data, n, amp, unit, next)) {
      *out++ = unit;
      decoded = true;
      i = next;
    } else {
      *out++ = u'&';
      i = amp + 1;
    }
  }
  wide.resize(static_cast<size_t>(out - begin));
  return decoded;
}

}  // namespace

bool entityTextToWide(const std::string &text, std::u16string &wide) {
  return decodeEntities<char>(text, wide, putBytesAsWide);
}

std::u16string entityOrPlainToWide(const std::string &text) {
  std::u16string wide;
  if (!entityTextToWide(text, wide)) {
    wide.resize(text.size());
    wide.resize(static_cast<size_t>(putBytesAsWide(wide.data(), text) - wide.data()));
  }
  return wide;
}

bool decodeNumericEntitiesW(const std::u16string &text, std::u16string &wide) {
  return decodeEntities<char16_t>(text, wide, putUnitsAsWide);
}

// ---- GUIDs ------------------------------------------------------------------

bool isNullGuid(const TGUID &guid) {
  if (guid.D1 != 0 || guid.D2 != 0 || guid.D3 != 0) return false;
  for (uint8_t b : guid.D4)
    if (b != 0) return false;
  return true;
}

std::string guidToText(const TGUID &guid) {
  if (isNullGuid(guid)) return {};
  return guidToString(guid);
}

TGUID textToGuid(const std::string &text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return {};
  unsigned char bytes[16];
  size_t k = 0;
  for (size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return {};
      ++i;
      continue;
    }
    const int high = digitValue(static_cast<unsigned char>(text[i]), true);
    const int low = digitValue(static_cast<unsigned char>(text[i + 1]), true);
    if (high < 0 || low < 0) return {};
    bytes[k++] = static_cast<unsigned char>(high * 16 + low);
    i += 2;
  }
  TGUID guid;
  guid.D1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  guid.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.D3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.D4, bytes + 8, 8);
  return guid;
}

// ---- Instance temp folder ---------------------------------------------------
//
// Rules that keep one instance from deleting another one's folder:
//  1. A folder is live while its marker "FolderId.ini" carries an exclusive
//     F_OFD_SETLK lock. The lock belongs to the one open file description, so
//     nothing else in this process can drop it by closing another descriptor
//     of the file, and it ends when the process ends, crash or not. The
//     descriptor is close-on-exec: a program we start must not keep it alive.
//  2. The marker appears only already locked: it is written under another
//     name, locked, and then renamed to "FolderId.ini". A cleaner that finds
//     no marker leaves the folder alone, so a folder being made is never taken
//     for a stale one.
//  3. A cleaner removes a folder only after taking the marker's lock itself,
//     and deletes the marker before the rest, so that the folder is never
//     marked and unlocked while it goes. When deleting the rest fails, it puts
//     an unlocked marker back, so a later run tries again.
//  4. Only the process that made the folder removes it at exit (a forked child
//     that exits normally must not take its parent's folder with it).

namespace {

const char *const kMarkerName = "FolderId.ini";
const char *const kMarkerContent = "Folder.Id=InstanceTemp\r\n";
const char *const kFolderTag = "InstanceTemp {";

struct TInstanceTempState {
  std::string baseFolder;      // with trailing "/"; '' until known
  std::string instanceFolder;  // with trailing "/"; '' while none exists
  std::unique_ptr<TFsLockFile> marker;
  pid_t owner = 0;
  bool numberSeeded = false;
  uint32_t runningNumber = 0;

  void removeFolder();
  ~TInstanceTempState() { removeFolder(); }
};

TInstanceTempState &tempState() {
  static TInstanceTempState state;
  return state;
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

bool entryExists(const std::string &path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The base folder as set, else the user's temporary folder (which on Linux
// always exists: /tmp when the environment names none).
void ensureBaseFolder() {
  auto &state = tempState();
  if (!state.baseFolder.empty()) return;
  for (const char *name : {"TMPDIR", "TEMP", "TMP"}) {
    const char *value = std::getenv(name);
    if (value && *value) {
      state.baseFolder = withSlash(value);
      return;
    }
  }
  state.baseFolder = "/tmp/";
}

int32_t nextRunningNumber() {
  auto &state = tempState();
  if (!state.numberSeeded) {
    state.runningNumber = static_cast<uint32_t>(millisecondsOfDay());
    state.numberSeeded = true;
  }
  ++state.runningNumber;
  return static_cast<int32_t>(state.runningNumber);
}

// Puts an unlocked marker into a folder that could not be removed.
void leaveMarkerBehind(const std::string &folder) {
  TFsError err;
  const int fd = fsOpen(folder + kMarkerName, O_WRONLY | O_CREAT | O_TRUNC, 0666, &err);
  if (fd < 0) return;
  fsWriteAll(fd, kMarkerContent, std::strlen(kMarkerContent), folder + kMarkerName, &err);
  fsClose(fd, folder + kMarkerName, &err);
}

bool removeFolderTree(const std::string &folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  return !ec && !entryExists(folder);
}

// Removes one folder of an ended instance; leaves a live one alone.
void removeIfStale(const std::string &folder) {
  // The temp folder may be shared by all users of the machine: another
  // user's folders are none of this program's business.
  struct stat folderStat{};
  if (lstat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) || folderStat.st_uid != geteuid())
    return;
  const std::string markerPath = folder + kMarkerName;
  // Never create a marker here: a folder without one is being made (rule 2).
  TFsStamp stamp;
  if (!fsGetStamp(markerPath, stamp, false, nullptr) || stamp.isFolder || stamp.isLink) return;
  TFsLockFile lock;
  if (!lock.open(markerPath, nullptr)) return;
  if (lock.tryLock(true, nullptr) != fsLocked) return;  // its instance still runs
  if (fsRemove(markerPath, nullptr) != fsRemoved) return;
  lock.close();
  if (!removeFolderTree(folder)) leaveMarkerBehind(folder);
}

// Writes the marker under a temporary name, locks it and renames it into place.
std::unique_ptr<TFsLockFile> makeMarker(const std::string &folder) {
  const std::string temporary = folder + ".~" + kMarkerName;
  auto lock = std::make_unique<TFsLockFile>();
  TFsError err;
  if (!lock->open(temporary, &err)) return nullptr;
  if (lock->tryLock(true, &err) != fsLocked ||
      !fsWriteAll(lock->fd(), kMarkerContent, std::strlen(kMarkerContent), temporary, &err) ||
      !fsRename(temporary, folder + kMarkerName, &err)) {
    lock->close();
    fsRemove(temporary, nullptr);
    return nullptr;
  }
  return lock;
}

// Drops what cannot stand in a file name and keeps at most 255 characters,
// and no more bytes than leave room for a numbering suffix within the
// 255-byte limit of a Linux file name.
std::string cleanFolderName(const std::string &name) {
  constexpr size_t kMaxBytes = 240;
  std::string clean;
  replaceInvalidFileNameChars(clean, name, 0, 255);
  cutUtf8ToBytes(clean, kMaxBytes);
  return clean;
}

bool makeFolder(const std::string &path) {
  std::error_code ec;
  return fs::create_directory(path, ec) && !ec;
}

}  // namespace

void setTempBaseFolder(const std::string &folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (fs::is_directory(folder, ec)) tempState().baseFolder = withSlash(folder);
}

bool createInstanceTempFolder() {
  auto &state = tempState();
  if (!state.instanceFolder.empty()) return true;
  ensureBaseFolder();
  int year, month, day;
  decodeDate(sysToday(), year, month, day);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  std::string folder;
  do {
    folder = state.baseFolder + date + " InstanceTemp " + guidToText(newGuid());
  } while (entryExists(folder));
  std::error_code ec;
  fs::create_directories(fs::path(folder).parent_path(), ec);
  // Only its owner may look into it: documents and exports of key holders
  // pass through it, and the temp folder may be shared by all users.
  if (mkdir(folder.c_str(), 0700) != 0 || !fs::is_directory(folder, ec)) return false;
  state.instanceFolder = folder + "/";
  state.owner = getpid();
  state.marker = makeMarker(state.instanceFolder);
  return state.marker != nullptr;
}

void removeStaleInstanceFolders() {
  ensureBaseFolder();
  const auto &state = tempState();
  std::error_code ec;
  for (fs::directory_iterator it(state.baseFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(kFolderTag) == std::string::npos) continue;
    std::error_code statusError;
    if (!it->is_directory(statusError) || it->is_symlink(statusError)) continue;
    const std::string folder = state.baseFolder + name + "/";
    if (folder == state.instanceFolder) continue;
    removeIfStale(folder);
  }
}

void TInstanceTempState::removeFolder() {
  if (!instanceFolder.empty() && owner == getpid()) {
    if (marker) marker->close();
    if (!removeFolderTree(instanceFolder)) leaveMarkerBehind(instanceFolder);
  }
  marker.reset();
  instanceFolder.clear();
  baseFolder.clear();
}

void removeInstanceTempFolder() { tempState().removeFolder(); }

std::string getInstanceTempFolder(bool create) {
  auto &state = tempState();
  if (state.instanceFolder.empty() && create) {
    removeStaleInstanceFolders();
    createInstanceTempFolder();
  }
  return state.instanceFolder;
}

std::string newInstanceTempFileName(const std::string &extension) {
  const std::string folder = getInstanceTempFolder(true);
  if (folder.empty()) return {};
  const std::string ext = hasPrefix(extension, ".") ? extension : ".tmp";
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string name = folder + std::to_string(nextRunningNumber()) + ext;
    if (!entryExists(name)) return name;
  }
  return {};
}

std::string newInstanceTempSubfolder(const std::string &name) {
  const std::string folder = getInstanceTempFolder(true);
  if (folder.empty()) return {};
  std::string clean = trimStr(cleanFolderName(trimStr(name)));
  if (!clean.empty() && !entryExists(folder + clean))
    return makeFolder(folder + clean) ? folder + clean + "/" : std::string();
  if (clean.empty()) clean = "Temp";
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string candidate = folder + clean + " " + std::to_string(nextRunningNumber());
    if (!entryExists(candidate)) return makeFolder(candidate) ? candidate + "/" : std::string();
  }
  return {};
}
