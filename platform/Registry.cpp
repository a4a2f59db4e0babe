/*
 * Maps a hive and key path to one text file and reads or rewrites that file for value operations.
 * Opening a key only fixes the file, the key path and the read-only flag; no values are held
 * between calls. Reads go through load, which parses the file into a map that ignores case, and
 * changes load that map, edit it and save it whole. Text is escaped on the way out and unescaped
 * on the way in, so the two functions must stay exact inverses. Values need an open key, while
 * keyExists, deleteKey and getKeyNames take a path instead.
 */
#include "platform/Registry.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

fs::path configHome() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, since it would make the keys depend on the current
  // folder.
  if (xdg && xdg[0] == '/') return fs::path(xdg);
  const char *home = std::getenv("HOME");
  return fs::path(home && home[0] ? home : "/tmp") / ".config";
}

// Splits a key path at both separators; false for "." or ".." parts.
bool splitKeyPath(const std::string &keyPath, std::vector<std::string> &parts) {
  parts.clear();
  std::string part;
  auto flush = [&]() -> bool {
    // Empty parts are skipped, so leading, doubled and trailing separators do not matter:
    // "\Software\\Quelm\" gives "Software" and "Quelm".
    if (part.empty()) return true;
    if (part == "." || part == "..") return false;
    parts.push_back(part);
    part.clear();
    return true;
  };
  for (char c : keyPath) {
    if (c == '\\' || c == '/') {
      if (!flush()) return false;
    } else if (c == '\0') {
      // A zero byte would end the path early in the system calls and so name another file.
      return false;
    } else {
      part += c;
    }
  }
  return flush() && !parts.empty();
}

const char kHex[] = "0123456789abcdef";

// Escapes bytes that would break a line ("\", control bytes) and, in names,
// the separators "=" and ":".
std::string escapeText(const std::string &text, bool isName) {
  std::string out;
  out.reserve(text.size());
  // The bytes must be unsigned: as negative chars, those from 0x80 up would pass the control byte
  // test and index kHex out of range.
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f || (isName && (c == '=' || c == ':'))) {
      // Always two digits, as unescapeText expects: "=" in a name becomes "\x3d".
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses escapeText in one pass from the left. A backslash that starts no complete, known escape
// is kept as it stands, so "\q" or a final "\" in a file edited by hand survives.
std::string unescapeText(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      // The pair is consumed together, so an escaped backslash followed by "x41" yields the text
      // "\x41" and not "A".
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (text[i + 1] == 'x' && i + 3 < text.size()) {
        int hi = hexDigit(text[i + 2]), lo = hexDigit(text[i + 3]);
        if (hi >= 0 && lo >= 0) {
          out += char(hi * 16 + lo);
          i += 3;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

std::string toHex(const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Empty text is a valid, empty value. After a failure bytes may hold the part decoded so far, so
// the result must be checked.
bool fromHex(const std::string &text, std::string &bytes) {
  bytes.clear();
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += char(hi * 16 + lo);
  }
  return true;
}

// Creates the folder and its parents with mode 0700.
bool makeFolders(const fs::path &folder, int &error) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // Parents come first, because mkdir creates one level only; the comparison with the parent ends
  // the recursion at the root.
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !makeFolders(folder.parent_path(), error))
    return false;
  // EEXIST is no failure: another instance may have created the folder since the check above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return false;
  }
  return true;
}

// Replaces the whole key file (platform/Files: temporary file, flush, rename,
// folder flush); the old file stays as it was on any failure. A key file that
// does not exist yet is first created empty with mode 0600, so that the
// replacement, which keeps the old file's mode, keeps it private.
bool writeKeyFile(const fs::path &target, const std::string &bytes, int &error) {
  if (!makeFolders(target.parent_path(), error)) return false;
  TFsError err;
  int fd = fsCreateExclusive(target.string(), 0600, &err);
  if (fd >= 0) {
    fsClose(fd, target.string(), nullptr);
  } else if (err.err != EEXIST) {
    error = err.err;
    return false;
  }
  // Drops the EEXIST left by the creation attempt, so that it cannot be taken for the error of the
  // replacement.
  err.clear();
  if (!fsReplaceFile(target.string(), bytes.data(), bytes.size(), TFsReplaceOptions(), &err)) {
    // A failure must never be reported as error 0, which lastError uses for "none".
    error = err.err ? err.err : EIO;
    return false;
  }
  return true;
}

bool readFile(const fs::path &file, std::string &bytes, int &error) {
  bytes.clear();
  TFsError err;
  int fd = fsOpen(file.string(), O_RDONLY, 0, &err);
  if (fd < 0) {
    error = err.err;
    return false;
  }
  char buffer[8192];
  for (;;) {
    int64_t n = fsReadAll(fd, buffer, sizeof buffer, file.string(), &err);
    if (n < 0) {
      error = err.err;
      fsClose(fd, file.string(), nullptr);
      return false;
    }
    bytes.append(buffer, size_t(n));
    // A block that is not full marks the end of the file. A file of exactly 8192 bytes takes a
    // second round, which reads 0 bytes.
    if (size_t(n) < sizeof buffer) break;
  }
  fsClose(fd, file.string(), nullptr);
  return true;
}

}  // namespace

// Orders names by their lowered bytes, a shorter name before a longer one that starts with it.
// "Path" and "PATH" compare as equal and so share one map entry.
bool TRegistry::TNoCaseLess::operator()(const std::string &a, const std::string &b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = (unsigned char)lowerAscii(a[i]), y = (unsigned char)lowerAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

fs::path registryRootFolder() { return configHome() / "Quelm" / "Vaultra" / "Registry"; }

fs::path registryKeyFile(TRegHive hive, const std::string &keyPath) {
  std::vector<std::string> parts;
  if (!splitKeyPath(keyPath, parts)) return {};
  fs::path file = registryRootFolder() / (hive == rhLocalMachine ? "LocalMachine" : "CurrentUser");
  for (size_t i = 0; i + 1 < parts.size(); ++i) file /= parts[i];
  // The suffix is appended as text, because replacing an extension would turn a key named "v1.2"
  // into "v1.reg". For the current user "\A\B" ends in "CurrentUser/A/B.reg".
  file /= parts.back() + ".reg";
  return file;
}

bool TRegistry::openKey(const std::string &keyPath, bool canCreate) {
  // The previous key is closed first, so after a failed open no key is open and writes are
  // refused.
  closeKey();
  fs::path file = registryKeyFile(hive_, keyPath);
  if (file.empty()) {
    lastError_ = EINVAL;
    return false;
  }
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (!canCreate) {
      lastError_ = ENOENT;
      return false;
    }
    int error = 0;
    // The path is escaped so that a line break in it cannot end the comment line and start a value
    // line.
    if (!writeKeyFile(file, "# " + escapeText(keyPath, false) + "\n", error)) {
      lastError_ = error;
      return false;
    }
  }
  file_ = file;
  keyPath_ = keyPath;
  readOnly_ = false;
  lastError_ = 0;
  return true;
}

bool TRegistry::openKeyReadOnly(const std::string &keyPath) {
  closeKey();
  fs::path file = registryKeyFile(hive_, keyPath);
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) {
    lastError_ = file.empty() ? EINVAL : ENOENT;
    return false;
  }
  file_ = file;
  keyPath_ = keyPath;
  readOnly_ = true;
  lastError_ = 0;
  return true;
}

// lastError_ is left alone, so the reason of an earlier failure can still be read after closing.
void TRegistry::closeKey() {
  file_.clear();
  keyPath_.clear();
  readOnly_ = false;
}

// Looks for the key's own file only: a key that exists merely as a folder of sub-keys gives false
// here, although getKeyNames lists its sub-keys.
bool TRegistry::keyExists(const std::string &keyPath) const {
  fs::path file = registryKeyFile(hive_, keyPath);
  std::error_code ec;
  return !file.empty() && fs::is_regular_file(file, ec);
}

bool TRegistry::deleteKey(const std::string &keyPath) {
  fs::path file = registryKeyFile(hive_, keyPath);
  if (file.empty()) return false;
  if (file == file_) closeKey();
  // The sub-keys live in a folder of the key's own name beside its file.
  fs::path subKeys = file.parent_path() / file.stem();
  std::error_code ec;
  // symlink_status judges the entry itself, so a link to a folder is not taken for the folder of
  // sub-keys.
  if (fs::is_directory(fs::symlink_status(subKeys, ec))) {
    fs::remove_all(subKeys, ec);  // removes links themselves, never what they point to
    if (ec) {
      lastError_ = ec.value();
      return false;
    }
  }
  // The file goes after the sub-keys, so a failure among them leaves the key itself in place.
  // ENOENT is accepted, as the key may have had sub-keys but no file.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    lastError_ = errno;
    return false;
  }
  // Drop the key folders above that are empty now, so that a parent key
  // held only by this one vanishes with it, as it would from the registry.
  const fs::path hiveFolder = registryRootFolder() / (hive_ == rhLocalMachine ? "LocalMachine" : "CurrentUser");
  // Walks upwards and stops at the hive folder. After deleting "A\B\C", folder "A/B" goes if it is
  // empty and "A/B.reg" does not exist, then "A" is tried the same way.
  for (fs::path folder = file.parent_path(); folder != hiveFolder && folder.has_relative_path();
       folder = folder.parent_path()) {
    fs::path keyFileOfFolder = folder;
    keyFileOfFolder += ".reg";
    if (fs::exists(keyFileOfFolder, ec)) break;  // the folder belongs to a key of its own
    if (::rmdir(folder.c_str()) != 0) break;     // not empty (or not ours to remove)
  }
  return true;
}

bool TRegistry::getKeyNames(const std::string &keyPath, std::vector<std::string> &names) const {
  names.clear();
  fs::path file = registryKeyFile(hive_, keyPath);
  if (file.empty()) return false;
  std::error_code ec;
  const bool hasFile = fs::is_regular_file(file, ec);
  fs::path folder = file.parent_path() / file.stem();
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return hasFile;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    const fs::file_status status = it->symlink_status(ec);
    std::string name;
    if (fs::is_regular_file(status) && entry.extension() == ".reg") {
      name = entry.stem().string();
    } else if (fs::is_directory(status)) {
      name = entry.filename().string();
    }
    if (name.empty()) continue;
    bool listed = false;
    // A sub-key with both a file and a folder of its own turns up twice in the listing but is
    // named once.
    for (const std::string &n : names) listed = listed || n == name;
    if (!listed) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), TNoCaseLess());
  return hasFile || !names.empty();
}

// Lines without "=", with an unknown kind or with a malformed number or hex text are skipped. As
// save writes only what is in the map, such lines and added comments are gone after the next
// change.
bool TRegistry::load(TValueMap &values) {
  values.clear();
  if (file_.empty()) return false;
  std::string bytes;
  int error = 0;
  if (!readFile(file_, bytes, error)) {
    lastError_ = error;
    return false;
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    // Tolerates files with CR LF line ends. A carriage return that belongs to a value is not lost,
    // because it is stored as "\x0d".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Names have "=" and ":" escaped, so the first raw ones are the separators. "a\x3db:dword=5"
    // gives kind "dword", body "5" and the name "a=b"; unescaping must therefore wait until after
    // the split.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string head = line.substr(0, eq), body = line.substr(eq + 1);
    std::string kind;
    size_t colon = head.find(':');
    if (colon != std::string::npos) {
      kind = head.substr(colon + 1);
      head.resize(colon);
    }
    TRegValue value;
    if (kind.empty()) {
      value.type = rdString;
      value.data = unescapeText(body);
    } else if (kind == "expand") {
      value.type = rdExpandString;
      value.data = unescapeText(body);
    } else if (kind == "binary") {
      value.type = rdBinary;
      if (!fromHex(body, value.data)) continue;
    } else if (kind == "dword") {
      char *stop = nullptr;
      long long n = std::strtoll(body.c_str(), &stop, 10);
      // The whole body must be a number, so "12x" is skipped. Larger numbers keep their low 32
      // bits: 4294967295 is read as -1.
      if (body.empty() || *stop) continue;
      value.type = rdInteger;
      value.data = std::to_string(int32_t(n));
    } else {
      continue;  // a kind this program does not know: left out
    }
    // When two lines name the same value, the later one supplies the data.
    values[unescapeText(head)] = std::move(value);
  }
  return true;
}

bool TRegistry::save(const TValueMap &values) {
  std::string bytes = "# " + escapeText(keyPath_, false) + "\n";
  for (const auto &[name, value] : values) {
    bytes += escapeText(name, true);
    switch (value.type) {
      case rdExpandString: bytes += ":expand=" + escapeText(value.data, false); break;
      case rdBinary: bytes += ":binary=" + toHex(value.data); break;
      // Integer data is written unescaped, so it must already be decimal text, as writeInteger
      // makes it.
      case rdInteger: bytes += ":dword=" + value.data; break;
      default: bytes += "=" + escapeText(value.data, false); break;
    }
    bytes += '\n';
  }
  int error = 0;
  if (!writeKeyFile(file_, bytes, error)) {
    lastError_ = error;
    return false;
  }
  return true;
}

bool TRegistry::valueExists(const std::string &name) {
  TRegValue value;
  return readValue(name, value);
}

TRegDataType TRegistry::getDataType(const std::string &name) {
  TRegValue value;
  return readValue(name, value) ? value.type : rdNone;
}

bool TRegistry::readValue(const std::string &name, TRegValue &value) {
  // Clears the result first, so a caller never sees old data after a failure.
  value = TRegValue();
  TValueMap values;
  if (!load(values)) return false;
  auto it = values.find(name);
  if (it == values.end()) return false;
  value = it->second;
  return true;
}

std::string TRegistry::readString(const std::string &name) {
  TRegValue value;
  if (!readValue(name, value)) return {};
  return (value.type == rdString || value.type == rdExpandString) ? value.data : std::string();
}

std::vector<std::string> TRegistry::getValueNames() {
  std::vector<std::string> names;
  TValueMap values;
  if (load(values))
    for (const auto &entry : values) names.push_back(entry.first);
  return names;
}

bool TRegistry::writeValue(const std::string &name, const TRegValue &value) {
  if (file_.empty() || readOnly_) {
    lastError_ = file_.empty() ? EBADF : EACCES;
    return false;
  }
  TValueMap values;
  std::error_code ec;
  // A key file removed behind our back is written anew; an unreadable one is
  // not overwritten, so no other value is lost.
  if (fs::exists(file_, ec) && !load(values)) return false;
  auto it = values.find(name);
  if (it != values.end()) values.erase(it);  // keeps the new spelling of the name
  values[name] = value;
  return save(values);
}

bool TRegistry::writeString(const std::string &name, const std::string &value) {
  return writeValue(name, TRegValue{rdString, value});
}

bool TRegistry::writeExpandString(const std::string &name, const std::string &value) {
  return writeValue(name, TRegValue{rdExpandString, value});
}

bool TRegistry::writeBinaryData(const std::string &name, const std::string &bytes) {
  return writeValue(name, TRegValue{rdBinary, bytes});
}

bool TRegistry::writeInteger(const std::string &name, int32_t value) {
  return writeValue(name, TRegValue{rdInteger, std::to_string(value)});
}

bool TRegistry::deleteValue(const std::string &name) {
  if (file_.empty() || readOnly_) {
    lastError_ = file_.empty() ? EBADF : EACCES;
    return false;
  }
  TValueMap values;
  if (!load(values)) return false;
  auto it = values.find(name);
  // Nothing to remove counts as success, and the file is not rewritten.
  if (it == values.end()) return true;
  values.erase(it);
  return save(values);
}
