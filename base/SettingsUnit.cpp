#include "base/SettingsUnit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"

namespace {

constexpr const char *kIniName = "Vaultra.ini";
constexpr size_t kMaxKeyLength = 255;  // keys are short strings
constexpr int32_t kRegistryStoreMaxAge = 5;

// --- the four stores and what was found ----------------------------------------------

struct TStores {
  TIniFileStore dataFolderStore;
  TIniFileStore programStore;
  TRegistryIniStore machineStore;
  TRegistryIniStore userStore;
  bool besideProgram = false;  // the settings file lies beside the program
  std::string dataFolderOfStore;  // the data folder whose settings file dataFolderStore holds
};

TStores &stores() {
  static TStores s;
  return s;
}

bool noMode() { return false; }
TModeQuery sandboxQuery = noMode;
TModeQuery timeTravelQuery = noMode;

bool writingSuppressed() { return sandboxQuery() || timeTravelQuery(); }

std::vector<TSettingObserver> &observers() {
  static std::vector<TSettingObserver> list;
  return list;
}

// Tells the observers that a setting may have a new value (key '' when the
// whole store was read anew).
void notifyObservers(int32_t storeKind, const std::string &key) {
  // An observer reads settings itself: that never notifies again.
  static bool notifying = false;
  if (notifying) return;
  notifying = true;
  for (TSettingObserver observer : observers()) observer(storeKind, key);
  notifying = false;
}

// --- small helpers -------------------------------------------------------------------

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string folderOf(const std::string &file) {
  size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string withDelimiter(std::string folder) {
  if (!folder.empty() && !isPathSeparator(folder.back())) folder += '/';
  return folder;
}

bool fileExists(const std::string &name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string &name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A known file that is missing is looked for in its folder without regard to case.
std::string existingFileNoCase(const std::string &path) {
  if (fileExists(path)) return path;
  std::string found = findFileNameNoCase(path);
  return fileExists(found) ? found : std::string();
}

// A drive-letter or UNC path from a Windows installation cannot be resolved here.
bool isWindowsOnlyPath(const std::string &path) {
  if (path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':')
    return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// A relative path is put behind the folder; stored paths may use "\".
std::string makeAbsolute(const std::string &folder, std::string path) {
  if (path.empty() || isWindowsOnlyPath(path)) return path;
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path[0] == '/' || folder.empty()) return path;
  return withDelimiter(folder) + path;
}

int32_t secondsSinceMidnight() {
  double now = sysNow();
  double fraction = now - std::floor(now);
  return static_cast<int32_t>(fraction * 86400.0 + 0.5) % 86400;
}

std::string registryKeyPath() { return getPgmSet().registryKey; }

enum TPathKey { pkNone, pkDataPath, pkDocPath };

TPathKey pathKeyOf(const std::string &key) {
  if (key.empty() || (key[0] != 'D' && key[0] != 'd')) return pkNone;
  std::string upper = key;
  upperStrInPlace(upper);
  if (upper == "DATAPATH") return pkDataPath;
  if (upper == "DOCPATH") return pkDocPath;
  return pkNone;
}

}  // namespace

// --- TIniFileStore -------------------------------------------------------------------

TStandardResult TIniFileStore::load(const std::string &name) {
  if (!name.empty()) fileName = name;
  if (fileName.empty()) return rParametersErr;
  loadTime = secondsSinceMidnight();
  // Taken before reading: a file replaced while it is read counts as changed.
  const TFileStamp before = stampOf(fileName);
  TQStringList fresh;
  TStandardResult result = loadFileToStringlist(fileName, &fresh, true, true, 0);
  if (result == rFileNotFound) {
    state = ssFileNotFound;
    stamp_ = TFileStamp();
  } else if (result != rOk) {
    state = ssLoadFailed;  // the lines it had stay
  } else {
    // A file edited on this system ends its lines with LF alone; the
    // reader keeps such a LF inside the line, so split there as well.
    lines.Clear();
    unsaved = false;
    for (int32_t i = 0; i < fresh.Count(); ++i) {
      std::string line = fresh.Strings(i);
      if (line.find('\n') == std::string::npos) {
        lines.Add(line);
        continue;
      }
      size_t start = 0;
      for (;;) {
        size_t lf = line.find('\n', start);
        std::string part = line.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (lf == std::string::npos) {
          if (!part.empty()) lines.Add(part);
          break;
        }
        lines.Add(part);
        start = lf + 1;
      }
    }
    state = ssLoaded;
    stamp_ = before;
  }
  return result;
}

TIniFileStore::TFileStamp TIniFileStore::stampOf(const std::string &name) {
  TFileStamp stamp;
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return stamp;
  stamp.known = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.seconds = st.st_mtim.tv_sec;
  stamp.nanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

bool TIniFileStore::fileChangedSinceLoad() const {
  const TFileStamp now = stampOf(fileName);
  return now.known && !(now == stamp_);
}

void TIniFileStore::noteFileStamp() { stamp_ = stampOf(fileName); }

// --- the stores ----------------------------------------------------------------------

TIniFileStore *getIniStore(bool dataFolder) {
  TStores &s = stores();
  TIniFileStore *store = dataFolder ? &s.dataFolderStore : &s.programStore;
  std::string name;
  if (dataFolder) {
    // The store follows the data folder in use: after a change of tenant it
    // must neither answer nor write with the previous folder's settings.
    const std::string &folder = getPgmSet().dataFolder;
    if (folder != s.dataFolderOfStore) {
      store->lines.Clear();
      store->unsaved = false;
      store->state = ssNotLoaded;
      store->fileName.clear();
      s.dataFolderOfStore = folder;
    }
    if (store->state == ssLoaded || folder.empty()) return store;
    name = withDelimiter(folder) + kIniName;
    if (std::string found = existingFileNoCase(name); !found.empty()) name = found;
  } else {
    if (store->state == ssLoaded) return store;
    if (store->fileName.empty()) getIniFileName(name, true, true);
  }
  store->load(name);
  // A missing file is an empty store; the first storeSetting creates it.
  if (store->state == ssFileNotFound) store->state = ssLoaded;
  if (store->state == ssLoaded) notifyObservers(dataFolder ? skDataFolder : skProgram, std::string());
  return store;
}

TRegistryIniStore *getRegistryStore(bool localMachine) {
  TStores &s = stores();
  TRegistryIniStore *store = localMachine ? &s.machineStore : &s.userStore;
  int32_t now = secondsSinceMidnight();
  // Counted in seconds since midnight: a store loaded "in the future" was
  // loaded before midnight and is re-read as well.
  int32_t age = now - store->loadTime;
  if (store->state == ssLoaded && age >= 0 && age < kRegistryStoreMaxAge) return store;
  store->fileName = "ini";
  std::string text;
  regReadStr(text, localMachine, "ini");
  store->lines.SetTextStr(text);
  store->unsaved = false;
  store->state = ssLoaded;
  store->loadTime = now;
  return store;
}

void readSetting(std::string &value, int32_t storeKind, const std::string &keyIn) {
  value.clear();
  std::string key = keyIn.substr(0, kMaxKeyLength);
  if (key.empty()) return;
  TPathKey pathKey = pathKeyOf(key);

  std::string param;
  getPgmParams().getParamValue(param, key);
  if (!param.empty()) {
    value = param;
    if (pathKey != pkNone) {
      replaceUserNamePlaceholder(value);
      value = makeAbsolute(getPgmSet().programFolder, value);
    }
    return;
  }

  TIniFileStore *store = getIniStore(pathKey == pkDataPath ? false : storeKind == skDataFolder);
  value = store->lines.Values(key);
  if (pathKey != pkNone && !value.empty()) {
    value = trimStr(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    value = trimStr(value);
    replaceUserNamePlaceholder(value);
    value = makeAbsolute(folderOf(store->fileName), value);
  }
}

std::string readSetting(int32_t storeKind, const std::string &key) {
  std::string value;
  readSetting(value, storeKind, key);
  return value;
}

bool storeSetting(int32_t storeKind, const std::string &keyIn, const std::string &value) {
  std::string key = keyIn.substr(0, kMaxKeyLength);
  if (key.empty()) return false;
  if (writingSuppressed()) return true;
  bool dataFolder = pathKeyOf(key) == pkDataPath ? false : storeKind == skDataFolder;
  TIniFileStore *store = getIniStore(dataFolder);
  // The file is saved whole from the lines: when another instance of the
  // program has written it since, its lines are read first, or this save
  // would take back what that instance stored.
  if (!store->unsaved && store->state == ssLoaded && store->fileChangedSinceLoad() && store->load() == rOk)
    notifyObservers(dataFolder ? skDataFolder : skProgram, std::string());
  // A value already in the lines is in the file too, unless a save failed.
  if (store->lines.Values(key) == value && !store->unsaved) return true;
  store->lines.SetValues(key, value);
  const bool saved = (store->state == ssFileNotFound || store->state == ssLoaded) && !store->fileName.empty() &&
                     saveToFile_asAnsi(&store->lines, store->fileName);
  store->unsaved = !saved;
  if (saved) store->noteFileStamp();
  notifyObservers(dataFolder ? skDataFolder : skProgram, key);
  return saved;
}

void addSettingObserver(TSettingObserver observer) {
  if (!observer) return;
  auto &list = observers();
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void readUserRegistrySetting(std::string &value, const std::string &key) {
  value = getRegistryStore(false)->lines.Values(key);
}

void storeUserRegistrySetting(const std::string &key, const std::string &value) {
  if (sandboxQuery()) return;
  TRegistryIniStore *store = getRegistryStore(false);
  // A value already in the lines is in the registry too, unless a save failed.
  if (store->lines.Values(key) == value && !store->unsaved) return;
  store->lines.SetValues(key, value);
  store->unsaved = !regWriteStr(false, "ini", store->lines.Text());
}

// --- registry ------------------------------------------------------------------------

bool regWriteStr(bool localMachine, const std::string &name, const std::string &value) {
  std::string keyPath = registryKeyPath();
  if (keyPath.empty()) return false;
  TRegistry reg(localMachine ? rhLocalMachine : rhCurrentUser);
  if (!reg.openKey(keyPath, true)) return false;
  return reg.writeString(name, value);
}

uint32_t regReadValue(bool localMachine, const std::string &name, std::string &value) {
  value.clear();
  std::string keyPath = registryKeyPath();
  if (keyPath.empty()) return rdNone;
  TRegistry2 reg(localMachine ? rhLocalMachine : rhCurrentUser);
  if (!reg.openKeyReadOnly(keyPath)) return rdNone;
  TRegValue data;
  if (!reg.readValue(name, data)) return rdNone;
  switch (data.type) {
    case rdString:
    case rdExpandString:
      if (data.data.empty()) return rdNone;
      value = data.data;
      return data.type;
    case rdBinary:
      value = data.data;
      return data.data.empty() ? rdNone : rdBinary;
    default:
      return data.type;
  }
}

void regReadStr(std::string &value, bool localMachine, const std::string &name) {
  uint32_t type = regReadValue(localMachine, name, value);
  if (type != rdString && type != rdExpandString) value.clear();
}

// --- the settings file ---------------------------------------------------------------

// The program folder's "Vaultra.ini"; when searching and it is not there: the
// first "Quelm/Vaultra/Vaultra.ini" under the user's, then the common
// application data folder; then (tryRegistry) the registry value "Exec" of
// the user's, then the machine's hive with the extension ".ini", when that
// file exists; else "".
void getIniFileName(std::string &name, bool search, bool tryRegistry) {
  TStores &s = stores();
  std::string beside = getPgmSet().programFolder + kIniName;
  name = existingFileNoCase(beside);
  if (!name.empty()) {
    s.besideProgram = true;
    return;
  }
  if (!search) {
    name = beside;
    return;
  }
  for (TShellFolder folder : {sfAppData, sfCommonAppData}) {
    std::string base = getShellFolder(folder);
    if (base.empty()) continue;
    name = existingFileNoCase(base + "/Quelm/Vaultra/" + kIniName);
    if (!name.empty()) return;
  }
  if (tryRegistry) {
    for (bool machine : {false, true}) {
      std::string exec;
      regReadStr(exec, machine, "Exec");
      if (exec.empty()) continue;
      size_t slash = exec.find_last_of("/\\"), dot = exec.rfind('.');
      std::string ini = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                            ? exec + ".ini"
                            : exec.substr(0, dot) + ".ini";
      if (fileExists(ini)) {
        name = ini;
        return;
      }
    }
  }
  // Only the portable flag follows the search. The data-folder store stays:
  // every look-up of a program setting comes here while no settings file
  // exists, and its values (unsaved ones included) must survive that.
  name.clear();
  s.besideProgram = false;
}

void getIniFolder(std::string &folder) {
  std::string name;
  getIniFileName(name, true, true);
  folder = folderOf(name);
}

void getProgramIniFileName(std::string &name) {
  TIniFileStore &store = stores().programStore;
  if (store.fileName.empty()) getIniStore(false);
  name = store.fileName;
}

bool iniBesideProgram() { return stores().besideProgram; }

void getDefaultDataFolder(std::string &folder) {
  std::string base;
  getIniFolder(base);
  if (base.empty()) base = getPgmSet().programFolder;
  folder.clear();
  if (base.empty()) return;
  for (const char *sub : {"Data/", "DemoData/"}) {
    if (!existingFileNoCase(base + sub + "Data.qda").empty()) {
      folder = base + sub;
      return;
    }
  }
}

// The data folder from "DataPath". With create: when the settings file lies
// beside the program (a portable installation) or the folder exists, a
// missing folder is created with its parents; a failure is shown and gives
// "". A configured folder that does not exist in an installed program gives
// "" (it may be a network folder that is not there yet; it is not made).
void getDataFolder(std::string &folder, bool create) {
  readSetting(folder, skProgram, "DataPath");
  if (folder.empty()) return;
  if (isWindowsOnlyPath(folder)) {
    TStatusMsgList::addStatus(globalStatusList, 3, rInvalidPath, "getDataFolder()",
                              "Drive letter or network name cannot be used here", folder);
    folder.clear();
    return;
  }
  folder = withDelimiter(folder);
  if (!create) return;
  if (iniBesideProgram() || folderExists(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!folderExists(folder)) {
      TStatusMsgList::addStatus(globalStatusList, 3, rCannotCreateFolder, "getDataFolder()",
                                "Cannot create DATA folder", folder);
      uiHooks().showMessage(TMsgKind::Error, "", "Cannot create DATA folder\r" + folder);
      folder.clear();
    }
    return;
  }
  folder.clear();
}

void setSettingsModeQueries(TModeQuery sandboxActive, TModeQuery timeTravelActive) {
  sandboxQuery = sandboxActive ? sandboxActive : noMode;
  timeTravelQuery = timeTravelActive ? timeTravelActive : noMode;
}

void resetSettingsStores() {
  TStores &s = stores();
  for (TSettingsStore *store :
       std::initializer_list<TSettingsStore *>{&s.dataFolderStore, &s.programStore, &s.machineStore, &s.userStore}) {
    store->state = ssNotLoaded;
    store->loadTime = 0;
    store->lines.Clear();
    store->fileName.clear();
    store->unsaved = false;
  }
  s.besideProgram = false;
  s.dataFolderOfStore.clear();
}
