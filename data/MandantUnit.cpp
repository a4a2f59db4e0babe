#include "data/MandantUnit.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/SettingsUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/RtlDate.h"
#include "platform/ShellFolders.h"
#include "platform/Spreadsheet.h"

std::string programDataFolder;
bool programDataFolderCreated = false;
std::string sharedTenantRegister;
TMandantInfosArray tenants;
TMandantInfoRec *currentTenant = nullptr;
bool sandboxCreatedThisRun = false;

namespace {

constexpr int32_t kMaxTenantNameChars = 31;

// The next code point of UTF-8 text at i (advancing i); U+FFFD for a broken
// sequence (one byte consumed).
char32_t nextCodePoint(const std::string &s, size_t &i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

// The text cut to at most n code points.
std::string cutToChars(const std::string &s, int32_t n) {
  size_t i = 0;
  for (int32_t count = 0; i < s.size() && count < n; ++count) nextCodePoint(s, i);
  return s.substr(0, i);
}

std::string withSlash(const std::string &folder) {
  std::string out;
  withTrailingBackslash(out, folder);
  return out;
}

// Separators made "/", "." and ".." parts resolved (textually), trailing "/"
// kept when there was one.
std::string normalPath(const std::string &path) {
  if (path.empty()) return path;
  std::string p = toSystemPath(path);
  bool trailing = p.back() == '/';
  std::string out = std::filesystem::path(p).lexically_normal().generic_string();
  if (trailing && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

bool isFolder(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that the command line or a setting names, made absolute against
// the program folder; '' for a path that cannot be used here.
std::string absoluteFromProgram(std::string path) {
  replaceUserNamePlaceholder(path);
  if (path.empty() || hasDriveOrUncPrefix(path)) return std::string();
  makePathAbsolute(getPgmSet().programFolder, path);
  if (!isAbsolutePath(path)) return std::string();
  return normalPath(path);
}

void setProgramDataFolder(const std::string &folder) { programDataFolder = withSlash(normalPath(folder)); }

bool isSpreadsheetName(const std::string &fileName, bool onlyExcel) {
  std::string base = std::filesystem::path(toSystemPath(fileName)).filename().string();
  size_t dot = base.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = upperStr(base.substr(dot + 1, 3));
  return ext == "XLS" || (!onlyExcel && ext == "ODS");
}

// The register's lines: a spreadsheet's first sheet one line per row with
// TAB between the cells, a text file read with byte-order detection and put
// into TAB-separated form.
TStandardResult readRegisterLines(const std::string &fileName, TQStringList &lines, TQStringList *raw = nullptr) {
  if (isSpreadsheetName(fileName, false)) {
    if (!fileExistsW(fileName)) return rFileNotFound;
    TSpreadsheetWorkbook book;
    if (!book.readFile(findFileNameNoCase(toSystemPath(fileName))) || book.sheets.empty()) {
      TStatusMsgList::addStatus(globalStatusList, 3, rCannotOpenFile, "loadTenantRegister()", book.error, fileName);
      return rCannotOpenFile;
    }
    const TSpreadsheetSheet &sheet = *book.sheets.front();
    uint32_t next = 0;
    for (const TSheetRow &row : sheet.rows()) {
      for (; next < row.row; ++next) lines.Add(std::string());
      std::string line;
      uint32_t col = 0;
      for (const TSheetCell &cell : row.cells) {
        for (; col < cell.col; ++col) line += '\t';
        line += cell.text;
      }
      lines.Add(line);
      next = row.row + 1;
    }
    return rOk;
  }
  TStandardResult result = loadFileToStringlist(fileName, &lines, true, true, 0);
  if (result != rOk) return result;
  if (raw) raw->Assign(lines);
  toTabSeparatedLines(&lines);
  return rOk;
}

std::vector<std::string> splitTabs(const std::string &line) {
  std::vector<std::string> cols;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      cols.push_back(line.substr(start));
      return cols;
    }
    cols.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The line without its line-end and trailing blanks. Leading blanks and TABs
// are kept: an empty first column (the default tenant, the heading line) is a
// leading TAB, and cutting it would move every column one place left.
std::string withoutTrailingBlanks(const std::string &line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  return line.substr(0, end);
}

std::string upperDisplayLine(const TMandantInfoRec &entry) {
  std::string line;
  mandantDisplayLine(line, &entry);
  return upperStr(line);
}

void nowAsFolderStamp(std::string &out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  TDateTime now = sysNow();
  decodeDate(now, y, mo, d);
  decodeTime(now, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d.%02d.%02d", y, mo, d, h, mi, s);
  out = buf;
}

// "Sandbox yyyy-mm-dd hh.nn.ss", as makeSandboxFolder names the folders.
bool isDatedSandboxName(const std::string &name) {
  static const char pattern[] = "dddd-dd-dd dd.dd.dd";
  const std::string prefix = kSandboxFolderPrefix;
  if (name.size() != prefix.size() + sizeof pattern - 1 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = 0; i + 1 < sizeof pattern; ++i) {
    char c = name[prefix.size() + i];
    if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i]) return false;
  }
  return true;
}

}  // namespace

void initMandantUnit() {
  if (!sharedTenantRegister.empty()) return;
  std::string value;
  readSetting(value, skProgram, "MultiSubscriber");
  if (value.empty() || hasDriveOrUncPrefix(value)) return;
  std::string base;
  getIniFolder(base);
  makePathAbsolute(base, value);
  if (isAbsolutePath(value)) sharedTenantRegister = normalPath(value);
}

bool isValidTenantName(const std::string &name) {
  size_t i = 0;
  int32_t count = 0;
  while (i < name.size()) {
    char32_t c = nextCodePoint(name, i);
    if (++count > kMaxTenantNameChars) return false;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '.' || (c >= 0xC0 && c <= 0xFF);
    if (!ok) return false;
  }
  return true;
}

void mandantDisplayLine(std::string &line, const TMandantInfoRec *entry) {
  line.clear();
  if (!entry) return;
  std::string path;
  getMandantDataPath(path, entry);
  line = entry->name + "\t" + path;
}

void tenantRegisterLine(std::string &line, const TMandantInfoRec &entry) {
  line = entry.name + "\t" + entry.title + "\t" + entry.note1 + "\t" + entry.note2 + "\t" + entry.dataFolder +
         "\t" + (entry.isSandbox ? "1" : "0");
}

bool determineDataFolder(bool checkFiles, bool mayCreate) {
  if (!programDataFolder.empty()) return true;
  // 1. The command line.
  std::string value;
  if (getPgmParams().findParam("datapath", value) > 0) {
    std::string folder = absoluteFromProgram(value);
    if (!folder.empty()) {
      folder = withSlash(folder);
      if (!checkFiles || fileExistsW(folder + "Data.qda")) {
        setProgramDataFolder(folder);
        return true;
      }
    }
  }
  value.clear();
  if (getPgmParams().findParam("datafile", value) > 0) {
    std::string file = absoluteFromProgram(value);
    if (!file.empty() && file.back() != '/' && (!checkFiles || fileExistsW(file))) {
      setProgramDataFolder(std::filesystem::path(file).parent_path().generic_string());
      return true;
    }
  }
  // 2. The program setting "DataPath".
  std::string folder;
  getDataFolder(folder, checkFiles);
  if (!folder.empty()) {
    setProgramDataFolder(folder);
    return true;
  }
  // 3. An existing data folder in the common, then the user's application data.
  for (TShellFolder kind : {sfCommonAppData, sfAppData}) {
    std::string base = getShellFolder(kind);
    if (base.empty()) continue;
    std::string candidate = withSlash(base) + "Quelm/Vaultra/Data/";
    if (fileExistsW(candidate + "Data.qda")) {
      setProgramDataFolder(candidate);
      return true;
    }
  }
  // 4. "Data/" or "DemoData/" beside the settings file.
  getDefaultDataFolder(folder);
  if (!folder.empty()) {
    setProgramDataFolder(folder);
    return true;
  }
  // 5. A new folder.
  return mayCreate && createDefaultDataFolder();
}

bool createDefaultDataFolder() {
  for (TShellFolder kind : {sfLocalAppData, sfCommonAppData, sfAppData}) {
    std::string base = getShellFolder(kind);
    if (base.empty()) continue;
    TStandardResult probe = testFolderWritable(base, true);
    // A probe file that was written but could not be deleted still shows
    // that the folder takes files.
    if (probe != rOk && probe != rCannotDeleteFile) continue;
    std::string folder = withSlash(base) + "Quelm/Vaultra/Data/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!isFolder(folder)) continue;
    setProgramDataFolder(folder);
    programDataFolderCreated = true;
    return true;
  }
  return false;
}

void getMandantDataPath(std::string &path, const TMandantInfoRec *entry) {
  if (!entry || entry->dataFolder.empty()) {
    path = programDataFolder;
    return;
  }
  path.clear();
  std::string folder = entry->dataFolder;
  if (hasDriveOrUncPrefix(folder)) return;
  folder = toSystemPath(folder);
  makePathAbsolute(programDataFolder, folder);
  if (!isAbsolutePath(folder)) return;
  path = withSlash(normalPath(folder));
}

void getMandantDataFileName(std::string &name, const std::string &tenantName) {
  name = tenantName.empty() ? "Data" : "Data-" + tenantName;
}

void getMandantSubfolderPath(std::string &path, const TMandantInfoRec *entry, const std::string &subFolder) {
  std::string dataPath;
  getMandantDataPath(dataPath, entry);
  path.clear();
  if (dataPath.empty()) return;
  std::string sub = subFolder;
  if (!sub.empty() && (sub.front() == '/' || sub.front() == '\\')) sub.erase(0, 1);
  if (!sub.empty() && (sub.back() == '/' || sub.back() == '\\')) sub.pop_back();
  if (entry && !entry->name.empty()) sub += "-" + entry->name;
  path = dataPath + toSystemPath(sub) + "/";
}

void tenantRegisterFileName(std::string &name, bool shared) {
  if (shared)
    name = sharedTenantRegister;
  else
    name = programDataFolder.empty() ? std::string() : programDataFolder + kTenantRegisterName;
}

namespace {

// The entries of a register's lines, appended to entries (line 1, the
// heading, only when entries is empty); lineOfEntry, when given, receives
// the line index of every entry appended.
void parseRegisterLines(const TQStringList &lines, bool shared, TMandantInfosArray &entries,
                        std::vector<int32_t> *lineOfEntry) {
  int32_t first = entries.empty() ? 1 : 2;
  for (int32_t i = first; i < lines.Count(); ++i) {
    std::string line = withoutTrailingBlanks(lines.Strings(i));
    if (trimStr(line).empty()) continue;
    std::vector<std::string> cols = splitTabs(line);
    auto col = [&cols](size_t k) { return k < cols.size() ? cols[k] : std::string(); };
    std::string name = trimStr(col(0));
    if (i >= 2 && !isValidTenantName(name)) continue;
    TMandantInfoRec entry;
    entry.name = cutToChars(name, kMaxTenantNameChars);
    entry.title = trimStr(col(1));
    entry.note1 = trimStr(col(2));
    entry.note2 = trimStr(col(3));
    entry.dataFolder = col(4);
    entry.fromSharedRegister = shared;
    entry.isSandbox = trimStr(col(5)) == "1";
    entries.push_back(std::move(entry));
    if (lineOfEntry) lineOfEntry->push_back(i);
  }
}

}  // namespace

TStandardResult loadTenantRegister(bool shared, TMandantInfosArray &target) {
  std::string fileName;
  tenantRegisterFileName(fileName, shared);
  if (fileName.empty()) return rFileNotFound;
  TQStringList lines;
  TStandardResult result = readRegisterLines(fileName, lines);
  if (result != rOk) return result;

  // Work on a copy, so that a register that cannot be taken in leaves the
  // array as it was.
  TMandantInfosArray entries = target;
  parseRegisterLines(lines, shared, entries, nullptr);
  if (entries.size() == 1) entries.clear();
  target = std::move(entries);
  return rOk;
}

void loadMandantList() {
  currentTenant = nullptr;
  tenants.clear();
  loadTenantRegister(true, tenants);
  bool sharedGaveNone = tenants.empty();
  loadTenantRegister(false, tenants);
  if (sharedGaveNone && !tenants.empty()) addDefaultTenant(tenants);
}

bool addTenantIfMissing(const TMandantInfoRec &entry, TMandantInfosArray &target, int32_t &index) {
  std::string wanted = upperDisplayLine(entry);
  for (size_t i = 1; i < target.size(); ++i) {
    if (upperDisplayLine(target[i]) == wanted) {
      index = static_cast<int32_t>(i);
      return false;
    }
  }
  target.push_back(entry);
  index = static_cast<int32_t>(target.size() - 1);
  return true;
}

void addHeaderEntry(TMandantInfosArray &target) {
  TMandantInfoRec header;
  header.title = "Title";
  target.push_back(std::move(header));
}

void addDefaultTenant(TMandantInfosArray &target) {
  if (target.empty()) addHeaderEntry(target);
  TMandantInfoRec entry;
  entry.title = UnitVT100::phraseText(123);
  int32_t index = 0;
  addTenantIfMissing(entry, target, index);
}

namespace {

// The register's file when it may be written; '' without one, and '' with
// a message for a spreadsheet register, which is only ever read (writing
// text into it would destroy it; this holds for ".ods" as much as ".xls").
std::string writableRegisterFile(bool shared) {
  std::string fileName;
  tenantRegisterFileName(fileName, shared);
  if (!fileName.empty() && isSpreadsheetName(fileName, false)) {
    uiHooks().showMessage(TMsgKind::Error, "", "An Excel file cannot be saved.");
    fileName.clear();
  }
  return fileName;
}

// A data folder's register without tenants is removed.
bool deleteRegisterFile(const std::string &fileName) {
  TResultRec rec;
  return !fileExistsW(fileName) || deleteFileEvenIfReadOnly(findFileNameNoCase(fileName), rec);
}

}  // namespace

bool saveTenantRegister(const TMandantInfosArray &source, bool shared) {
  const std::string fileName = writableRegisterFile(shared);
  if (fileName.empty()) return false;
  if (!shared && source.size() <= 1) return deleteRegisterFile(fileName);
  TQStringList lines;
  lines.Add(std::string());
  for (const TMandantInfoRec &entry : source) {
    if (entry.fromSharedRegister != shared) continue;
    std::string line;
    tenantRegisterLine(line, entry);
    lines.Add(line);
  }
  return saveToFile_asAnsi(&lines, fileName);
}

namespace {

// A register changed by one line. Adding or removing a tenant rewrites the
// file with every other line as it was: lines the program cannot read as a
// tenant (a name that breaks the name rule, a comment a person added) are
// the register author's and stay. The edit gets the tenants read (entry 0
// the heading) with the index of each one's line, and changes the lines;
// it returns false when nothing is to be written. The result is false when
// the register cannot be read or written.
template <typename TEdit>
bool changeRegisterLines(bool shared, TEdit edit) {
  const std::string fileName = writableRegisterFile(shared);
  if (fileName.empty()) return false;
  TQStringList lines, raw;
  const TStandardResult result = readRegisterLines(fileName, lines, &raw);
  if (result != rOk && result != rFileNotFound) return false;
  TMandantInfosArray entries;
  std::vector<int32_t> lineOfEntry;
  parseRegisterLines(lines, shared, entries, &lineOfEntry);
  // A register that uses TAB keeps its lines byte for byte; one that uses
  // ";" is written in TAB form, each line with the same columns, since a
  // new TAB line would make every ";" line unreadable.
  bool tabs = false;
  for (int32_t i = 0; i < raw.Count() && !tabs; ++i) tabs = raw.Strings(i).find('\t') != std::string::npos;
  TQStringList &kept = tabs ? raw : lines;
  if (!edit(entries, lineOfEntry, kept)) return true;
  bool anyTenantLine = false;
  for (int32_t i = 2; i < kept.Count() && !anyTenantLine; ++i) anyTenantLine = !trimStr(kept.Strings(i)).empty();
  if (!shared && !anyTenantLine) return deleteRegisterFile(fileName);
  return saveToFile_asAnsi(&kept, fileName);
}

}  // namespace

bool addTenantToRegister(const TMandantInfoRec &entry, bool shared) {
  TMandantInfoRec added = entry;
  added.fromSharedRegister = shared;
  bool missing = false;
  const bool written = changeRegisterLines(
      shared, [&](TMandantInfosArray &entries, std::vector<int32_t> &, TQStringList &lines) {
        std::string line;
        if (entries.empty()) {
          // A new register: the empty line 0 and the heading first.
          while (lines.Count() < 2) lines.Add(std::string());
          addHeaderEntry(entries);
          tenantRegisterLine(line, entries.front());
          lines.Put(1, line);
        }
        int32_t index = 0;
        missing = addTenantIfMissing(added, entries, index);
        if (!missing) return false;
        tenantRegisterLine(line, added);
        lines.Add(line);
        return true;
      });
  return written && missing;
}

bool removeTenantFromRegister(const TMandantInfoRec &entry, bool shared) {
  std::string wanted;
  mandantDisplayLine(wanted, &entry);
  std::string fileName;
  tenantRegisterFileName(fileName, shared);
  if (fileName.empty() || !fileExistsW(fileName)) return true;
  return changeRegisterLines(
      shared, [&](TMandantInfosArray &entries, std::vector<int32_t> &lineOfEntry, TQStringList &lines) {
        for (size_t i = 1; i < entries.size(); ++i) {
          std::string line;
          mandantDisplayLine(line, &entries[i]);
          if (line == wanted) {
            lines.Delete(lineOfEntry[i]);
            return true;
          }
        }
        return false;
      });
}

void makeSandboxFolder(std::string &folder) {
  folder.clear();
  if (programDataFolder.empty()) return;
  std::string stamp;
  nowAsFolderStamp(stamp);
  std::string candidate = programDataFolder + kSandboxFolderPrefix + stamp;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return;
  if (!std::filesystem::create_directory(candidate, ec) || ec) return;
  folder = candidate + "/";
}

bool createSandboxTenant(const std::string &folder) {
  TMandantInfoRec entry;
  if (currentTenant) entry = *currentTenant;
  entry.title = trimStr(entry.title + " " + upperStr(UnitVT100::phraseText(81)));
  entry.dataFolder = folder;
  entry.isSandbox = true;
  entry.fromSharedRegister = false;
  bool added = addTenantToRegister(entry, false);
  if (added) {
    sandboxCreatedThisRun = true;
    std::string line;
    mandantDisplayLine(line, &entry);
    regWriteStr(false, "LastSubscriber", line);
  }
  return added;
}

std::string removableSandboxFolder(const TMandantInfoRec &entry) {
  if (!entry.isSandbox || programDataFolder.empty() || entry.dataFolder.empty()) return std::string();
  std::string path;
  getMandantDataPath(path, &entry);
  if (path.empty()) return std::string();

  // The data folder's own register must hold it as a sandbox; the shared
  // register and the in-memory list do not count.
  std::string wanted;
  mandantDisplayLine(wanted, &entry);
  TMandantInfosArray list;
  if (loadTenantRegister(false, list) != rOk) return std::string();
  bool registered = false;
  for (size_t i = 1; i < list.size() && !registered; ++i) {
    std::string line;
    mandantDisplayLine(line, &list[i]);
    registered = list[i].isSandbox && line == wanted;
  }
  if (!registered) return std::string();

  // A real folder named "Sandbox ..." directly inside the program data
  // folder, compared after resolving links, so that no link and no ".."
  // leads the deletion elsewhere.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::path(path.substr(0, path.size() - 1));
  fs::file_status status = fs::symlink_status(target, ec);
  if (ec || !fs::is_directory(status)) return std::string();
  if (!isDatedSandboxName(target.filename().string())) return std::string();
  fs::path realTarget = fs::canonical(target, ec);
  if (ec) return std::string();
  fs::path realData = fs::canonical(fs::path(programDataFolder), ec);
  if (ec) return std::string();
  if (realTarget.parent_path() != realData || realTarget == realData) return std::string();
  return realTarget.generic_string() + "/";
}

bool deleteSandboxFolderOfTenant(const TMandantInfoRec &entry) {
  std::string folder = removableSandboxFolder(entry);
  if (folder.empty()) {
    TStatusMsgList::addStatus(globalStatusList, 3, rInvalidPath, "deleteSandboxFolderOfTenant()",
                              "Not a registered sandbox folder; nothing deleted", entry.dataFolder);
    return false;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);  // links inside are removed, not followed
  if (ec || std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
    TStatusMsgList::addStatus(globalStatusList, 3, rCannotDeleteFile, "deleteSandboxFolderOfTenant()",
                              "Sandbox folder not removed completely", folder);
    return false;
  }
  return removeTenantFromRegister(entry, false);
}

int32_t getStartItemClass(TMiniDB *store) {
  if (!store || !store->isOpen) return 4;
  std::string value;
  store->getUserIniValue(value, "stic");
  int64_t number = strToInt64OrMinus1(trimStr(value));
  if (number <= 0 || number > 255) return 4;
  return static_cast<int32_t>(number);
}
