#include "data/DatabaseFilesUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/AccessProtectUnit.h"
#include "data/HistoryUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"

TMiniDB *locksmithDB = nullptr;
std::string someViewsLetters;

namespace {

constexpr uint8_t kLocksmithPartnerClass = 16;
constexpr size_t kMaxViewLetters = 7;
constexpr int32_t kFirstTimeTravelYear = 2004;
constexpr const char *kLocksmithDefaultFile = "Locksmith.qda";
constexpr const char *kLocksmithAppName = "VaultraLocksmith";

int64_t positiveIdOf(const std::string &text) {
  const int64_t n = strToInt64OrMinus1(trimStr(text));
  return n > 0 ? n : 0;
}

// Reads a file line by line (LF, CR LF or a lone CR at the end), calling
// onLine with each line's text and its terminator. False when the file
// could not be read (err filled); a missing file gives false with ENOENT.
template <typename F>
bool streamLines(const std::string &fileName, TFsError &err, F onLine) {
  const int fd = fsOpen(fileName, O_RDONLY, 0, &err);
  if (fd < 0) return false;
  std::string line;
  char buffer[65536];
  bool ok = true;
  while (true) {
    const int64_t n = fsReadAll(fd, buffer, sizeof buffer, fileName, &err);
    if (n < 0) {
      ok = false;
      break;
    }
    for (int64_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        std::string terminator = "\n";
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
          terminator = "\r\n";
        }
        if (!onLine(line, terminator)) {
          fsClose(fd, fileName, nullptr);
          return true;
        }
        line.clear();
      } else {
        line += c;
      }
    }
    if (n < static_cast<int64_t>(sizeof buffer)) break;
  }
  fsClose(fd, fileName, nullptr);
  if (!ok) return false;
  if (!line.empty()) {
    std::string terminator;
    if (line.back() == '\r') {
      line.pop_back();
      terminator = "\r";
    }
    onLine(line, terminator);
  }
  return true;
}

bool isRecordLine(const std::string &line, const std::string &marker) {
  if (line.compare(0, marker.size(), marker) == 0) return true;
  return line.find("\t" + marker) != std::string::npos;
}

void addFailure(const std::string &where, const std::string &message, const std::string &fileName) {
  TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, where, message, fileName);
}

// The folder of the open main database's data.
std::string dataFolderOfPgm() { return getPgmSet().dataFolder; }

// The full path of a file that a record names in the data folder, or ''
// when the name leads elsewhere. A record is written by every workstation
// (and by imports), so its file name may only be a plain name, a relative
// path that stays inside the data folder, or an absolute path inside it;
// no part below the data folder may be a symbolic link. Otherwise the store
// would append to, back up and lock any file the user can write.
std::string fileInsideDataFolder(const std::string &dataFolder, const std::string &stored) {
  namespace fs = std::filesystem;
  if (dataFolder.empty() || stored.empty() || hasDriveOrUncPrefix(stored)) return "";
  std::string folder;
  withTrailingBackslash(folder, toSystemPath(dataFolder));
  if (!isAbsolutePath(folder)) return "";
  const fs::path base = fs::path(folder).lexically_normal().parent_path();
  const std::string name = toSystemPath(stored);
  const fs::path full = (isAbsolutePath(name) ? fs::path(name) : base / name).lexically_normal();
  if (!full.has_filename()) return "";
  const fs::path inside = full.lexically_relative(base);
  if (inside.empty() || *inside.begin() == ".." || inside == ".") return "";
  fs::path part = base;
  for (const fs::path &step : inside) {
    part /= step;
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) break;  // not there yet: made inside the folder
    if (S_ISLNK(st.st_mode)) return "";
  }
  return full.generic_string();
}

}  // namespace

// ---- Sandbox ----

bool copyDatabaseTo(const std::string &folder) {
  if (!DB || !DB->isOpen || DB->fileName.empty() || folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path target(toSystemPath(folder));
  if (!std::filesystem::is_directory(target, ec)) {
    std::filesystem::create_directories(target, ec);
    if (!std::filesystem::is_directory(target, ec)) return false;
  }
  int32_t token = 0;
  // The lock of the open database (the default object is normally that one,
  // but after another folder was opened first it may belong to that folder).
  TAccessProtection *protection = DB->accessProtection ? DB->accessProtection : defaultAccessProtection();
  if (!TAccessProtection::Start(protection, nullptr, token)) return false;
  std::string withSlash;
  withTrailingBackslash(withSlash, toSystemPath(folder));
  const std::string name = std::filesystem::path(toSystemPath(DB->fileName)).filename().string();
  bool result = DB->saveCopyAs(withSlash + name);
  if (result) result = copyActionJournalFiles(withSlash);
  TAccessProtection::Stop(protection, token);
  return result;
}

bool createSandboxDatabase() {
  std::string folder;
  makeSandboxFolder(folder);
  if (folder.empty() || !copyDatabaseTo(folder)) return false;
  return createSandboxTenant(folder);
}

bool removeSandboxTenant() {
  if (!currentTenant || !currentTenant->isSandbox) return false;
  if (currentTenant->dataFolder.find("Sandbox") == std::string::npos) return false;
  return deleteSandboxFolderOfTenant(*currentTenant);
}

// ---- Tenant name and view letters ----

void getTenantName(std::string &out) {
  out.clear();
  if (!DB) return;
  const int64_t settings = DB->getSettingsRecordId(false);
  if (settings > 0) DB->getValue(out, settings, "MandantName");
}

void loadSomeViewsLetters() {
  someViewsLetters = readSetting(skDataFolder, "SomeViews");
  if (someViewsLetters.size() > kMaxViewLetters) someViewsLetters.resize(kMaxViewLetters);
}

void setSomeViewsFlag(char letter, int32_t value) {
  if (value < 0) return;
  const size_t at = someViewsLetters.find(letter);
  bool changed = false;
  if (value >= 1 && at == std::string::npos) {
    if (someViewsLetters.size() < kMaxViewLetters) {
      someViewsLetters += letter;
      changed = true;
    }
  } else if (value == 0 && at != std::string::npos) {
    someViewsLetters.erase(at, 1);
    changed = true;
  }
  if (changed) storeSetting(skDataFolder, "SomeViews", someViewsLetters);
}

void toggleSomeViewsFlag(char letter) {
  setSomeViewsFlag(letter, someViewsLetters.find(letter) == std::string::npos ? 1 : 0);
}

// ---- Locksmith database ----

bool openLocksmithDatabase(bool create) {
  if (locksmithDB) return true;
  if (!DB || !DB->isOpen) return false;
  const std::string dataFolder = dataFolderOfPgm();
  if (dataFolder.empty()) create = false;
  const int64_t settings = DB->getSettingsRecordId(create);
  std::string use;
  std::string fileName;
  if (settings > 0) {
    DB->getValue(use, settings, "LmDbUse");
    DB->getValue(fileName, settings, "LmDbFn");
  }
  if (fileName.empty() || use != "1") {
    if (!create || settings <= 0) return false;
    // Written under the data-folder lock after a reload, so another
    // workstation's settings are not overwritten.
    int32_t token = 0;
    if (!lockForChangeIfReadable(*DB, token, nullptr)) return false;
    DB->getValue(use, settings, "LmDbUse");
    DB->getValue(fileName, settings, "LmDbFn");
    if (use != "1") DB->setValue(settings, "LmDbUse", "1");
    if (fileName.empty()) {
      fileName = kLocksmithDefaultFile;
      DB->setValue(settings, "LmDbFn", fileName);
    }
    DB->flushCacheAndSaveDB();
    DB->unlockDatabaseFile(token);
  }
  const std::string path = fileInsideDataFolder(dataFolder, fileName);
  if (path.empty()) {
    TStatusMsgList::addStatus(globalStatusList, 3, rInvalidPath, "openLocksmithDatabase()",
                              "File name outside the data folder", fileName);
    uiHooks().showMessage(
        TMsgKind::Error, "",
        translateText("Die Datei der Schlüsseldienst-Datenbank liegt nicht im Datenordner und wird nicht geöffnet:",
                      lngGerman)
                .text +
            "\r" + fileName);
    return false;
  }
  if (!(create || fileExistsW(path))) return false;
  auto *store = new TMiniDB();
  if (!store->openFile(path, kLocksmithAppName)) {
    delete store;
    return false;
  }
  locksmithDB = store;
  return true;
}

void closeLocksmithDatabase() {
  delete locksmithDB;
  locksmithDB = nullptr;
}

void getLocksmithValue(std::string &out, int64_t id, const std::string &key) {
  out.clear();
  if (!locksmithDB || !DB) return;
  std::string text;
  DB->getValue(text, id, "lmi");
  const int64_t partner = positiveIdOf(text);
  if (partner > 0) locksmithDB->getValue(out, partner, key);
}

bool setLocksmithValue(int64_t id, const std::string &key, const std::string &value) {
  if (!locksmithDB || !DB) return false;
  // Both stores under their locks and reloaded, so that two workstations
  // never give one record two partners.
  int32_t mainToken = 0;
  int32_t partnerToken = 0;
  if (!DB->lockDatabaseFile(nullptr, mainToken)) return false;
  if (!locksmithDB->lockDatabaseFile(nullptr, partnerToken)) {
    DB->unlockDatabaseFile(mainToken);
    return false;
  }
  DB->reloadDB();
  locksmithDB->reloadDB();
  std::string text;
  DB->getValue(text, id, "lmi");
  int64_t partner = positiveIdOf(text);
  if (partner > 0 && locksmithDB->getRecordClass(partner) == 0) partner = 0;  // partner gone
  bool result = true;
  if (partner == 0 && !value.empty()) {
    std::string name;
    DB->getName(name, id);
    partner = locksmithDB->newNamedRecord(kLocksmithPartnerClass, name, "");
    if (partner > 0) {
      DB->setValue(id, "lmi", std::to_string(partner));
      DB->flushCacheAndSaveDB();
      locksmithDB->setValue(partner, "id1", std::to_string(id));
    } else {
      result = false;
    }
  }
  if (partner > 0) {
    std::string old;
    locksmithDB->getValue(old, partner, key);
    if (old != value) locksmithDB->setValue(partner, key, value);
  }
  locksmithDB->flushCacheAndSaveDB();
  locksmithDB->unlockDatabaseFile(partnerToken);
  DB->unlockDatabaseFile(mainToken);
  return result;
}

// ---- Erasure ----

bool removeRecordLinesFromFile(const std::string &fileName, int64_t id) {
  const std::string marker = "i=" + std::to_string(id) + ",";
  TFsError err;
  bool found = false;
  if (!streamLines(fileName, err, [&](const std::string &line, const std::string &) {
        if (isRecordLine(line, marker)) found = true;
        return !found;
      })) {
    if (err.err == ENOENT) return true;
    TStatusMsgList::addStatus(globalStatusList, 4, rFileReadErr, "removeRecordLinesFromFile()", err.text(),
                              fileName);
    return false;
  }
  if (!found) return true;
  // Journals are appended under the data-folder lock: the rewrite takes it
  // too, reads the file again and replaces it whole before giving it back.
  TAccessProtection *protection = DB && DB->accessProtection ? DB->accessProtection : defaultAccessProtection();
  int32_t token = 0;
  if (!TAccessProtection::Start(protection, nullptr, token)) {
    addFailure("removeRecordLinesFromFile()", "Data folder locked", fileName);
    return false;
  }
  TFsReplaceWriter writer;
  bool ok = writer.begin(fileName);
  if (ok) {
    err.clear();
    const bool read = streamLines(fileName, err, [&](const std::string &line, const std::string &terminator) {
      if (!isRecordLine(line, marker)) ok = writer.write(line.data(), line.size()) && ok;
      ok = writer.write(terminator.data(), terminator.size()) && ok;
      return ok;
    });
    if (!read) ok = false;
  }
  if (ok) ok = writer.commit();
  else writer.abandon();
  TAccessProtection::Stop(protection, token);
  if (!ok)
    addFailure("removeRecordLinesFromFile()", writer.error().failed() ? writer.error().text() : err.text(),
               fileName);
  return ok;
}

bool erasePersonFromTimeTravel(int64_t id, std::vector<std::string> *failedFiles) {
  if (failedFiles) failedFiles->clear();
  if (id == 0) return true;
  std::string folder;
  getMandantSubfolderPath(folder, currentTenant, "TimeTravel");
  if (folder.empty()) return true;
  // The journal writes what it holds and closes its files, so nothing of the
  // record is written after the erasure and no open file keeps old lines.
  if (DB && DB->timebackLog) {
    if (auto *journal = dynamic_cast<TTimebackLog *>(DB->timebackLog.get())) {
      journal->flushAll(true, false);
      journal->closeAll();
    }
  }
  // Start with the month of tomorrow's UTC date (a change written just
  // before midnight UTC may already sit in the next month's file).
  int year = 0;
  int month = 0;
  int day = 0;
  const TPackedDate today = getTodayPackedUtc();
  const TDateTime tomorrow = encodeDate(packedYear(today), packedMonth(today), packedDay(today)) + 1;
  decodeDate(tomorrow, year, month, day);
  const long long total = static_cast<long long>(year - kFirstTimeTravelYear) * 12 + month;
  long long done = 0;
  std::vector<std::string> failed;
  uiHooks().beginWait("", true);
  bool cancelled = false;
  for (int y = year, m = month; y > kFirstTimeTravelYear || (y == kFirstTimeTravelYear && m >= 1);) {
    char key[16];
    snprintf(key, sizeof key, "%04d-%02d", y, m);
    const std::string base = folder + std::string(key, 4) + "/" + key;
    for (const char *extension : {".qda", ".tbl"}) {
      const std::string file = base + extension;
      if (!removeRecordLinesFromFile(file, id)) failed.push_back(file);
      uiHooks().processMessages();
    }
    uiHooks().progress(key, ++done, total);
    if (uiHooks().cancelRequested()) {
      cancelled = true;
      break;
    }
    if (--m == 0) {
      m = 12;
      --y;
    }
  }
  uiHooks().endWait();
  if (!failed.empty()) {
    std::string text = translateText("Diese Zeitreise-Dateien konnten nicht geändert werden:", lngGerman).text;
    for (const std::string &f : failed) text += "\r" + f;
    uiHooks().showMessage(TMsgKind::Error, "", text);
  }
  if (failedFiles) *failedFiles = failed;
  return !cancelled && failed.empty();
}
