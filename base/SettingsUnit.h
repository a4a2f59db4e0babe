#pragma once
// The program's settings: name=value lines in four stores.
//
//   store kind 0  the program's settings file "Vaultra.ini" (beside the
//                 program, in the user's or the common application data
//                 folder, or where the registry value "Exec" points)
//   store kind 1  "Vaultra.ini" in the current data folder
//   user store    the registry value "ini" of the program's key (current user)
//   machine store the same value in the machine hive
//
// A command-line parameter of the same name with a value overrides every
// stored value (readSetting). "DataPath" always lives in the program store.
//
// Settings files are read with byte-order-mark detection (no mark: the system
// ANSI code page, Windows-1252) and written in Windows-1252 when every
// character fits, else as UTF-8 with a mark (base/SLUnit.h). A file is only
// ever replaced whole (temporary file, flush, rename): a save that fails
// leaves the old file as it was.
//
// Nothing is written in a sandbox tenant or while showing the past (time
// travel); the program block tells this unit about both modes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/SLUnit.h"
#include "platform/Registry.h"

// Store kinds of readSetting and storeSetting.
constexpr int32_t skProgram = 0;
constexpr int32_t skDataFolder = 1;

// Load states of a store.
constexpr int32_t ssNotLoaded = 0;
constexpr int32_t ssFileNotFound = 1;
constexpr int32_t ssLoadFailed = 2;
constexpr int32_t ssLoaded = 3;

class TSettingsStore {
 public:
  TSettingsStore() = default;
  TSettingsStore(const TSettingsStore &) = delete;
  TSettingsStore &operator=(const TSettingsStore &) = delete;
  virtual ~TSettingsStore() = default;

  int32_t state = ssNotLoaded;
  uint8_t flag = 0;      // nothing sets it
  int32_t loadTime = 0;  // seconds since local midnight at the last load
  TQStringList lines;    // the name=value lines
  std::string fileName;  // the file, or for a registry store the value name
  // The lines hold a change whose save failed: the file (or registry value)
  // differs from them.
  bool unsaved = false;

};

class TIniFileStore : public TSettingsStore {
 public:
  // Loads the file (a given name replaces the stored one). rParametersErr
  // without any name (nothing changes); rFileNotFound (state 1); another
  // failure (state 2, the lines stay); rOk (state 3, lines replaced).
  TStandardResult load(const std::string &name = std::string());
  // True when the file exists and is not the one the lines were last read
  // from or saved to (another instance of the program has replaced it).
  bool fileChangedSinceLoad() const;
  // Notes the file as it is now as the one the lines match.
  void noteFileStamp();

 private:
  // Identity of the file the lines match; known false when there was none.
  struct TFileStamp {
    bool known = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const TFileStamp &) const = default;
  };
  static TFileStamp stampOf(const std::string &name);
  TFileStamp stamp_;
};

class TRegistryIniStore : public TSettingsStore {};

// The registry class the settings unit reads with; no behaviour of its own.
class TRegistry2 : public TRegistry {
 public:
  using TRegistry::TRegistry;
};

// The data-folder store (dataFolder true) or the program store, loaded first
// when not loaded. A missing file counts as loaded and empty, so that the
// first storeSetting creates it.
TIniFileStore *getIniStore(bool dataFolder);
// The machine or the user registry store, re-read when older than 5 seconds.
TRegistryIniStore *getRegistryStore(bool localMachine);

// The setting: a command-line parameter of that name with a value, else the
// store's value. "DataPath" and "DocPath" are made absolute (see the .cpp).
void readSetting(std::string &value, int32_t storeKind, const std::string &key);
std::string readSetting(int32_t storeKind, const std::string &key);
// Stores the setting; True when it is stored (or equal already, or writing
// is off in sandbox and time-travel modes); False when it could not be
// written (the change then stays in memory only).
bool storeSetting(int32_t storeKind, const std::string &key, const std::string &value);

// Called after storeSetting changed a value (with its key) and after a
// settings file was read anew (with the key ''), so that a unit holding
// state derived from a setting can follow it. Observers are added once, at
// start-up, and never removed.
using TSettingObserver = void (*)(int32_t storeKind, const std::string &key);
void addSettingObserver(TSettingObserver observer);

void readUserRegistrySetting(std::string &value, const std::string &key);
void storeUserRegistrySetting(const std::string &key, const std::string &value);

// A string value of the program's registry key (registryKey of the program
// environment) in the user's or the machine's hive.
bool regWriteStr(bool localMachine, const std::string &name, const std::string &value);
// The registry data type read (0 when nothing): the text of a string value,
// the bytes of a binary one; "" for other types.
uint32_t regReadValue(bool localMachine, const std::string &name, std::string &value);
void regReadStr(std::string &value, bool localMachine, const std::string &name);

// The program's settings file; see the .cpp for the search order.
void getIniFileName(std::string &name, bool search, bool tryRegistry);
// Its folder with trailing "/" ("" when none).
void getIniFolder(std::string &folder);
void getProgramIniFileName(std::string &name);
// True when the settings file was found beside the program (a portable
// installation).
bool iniBesideProgram();

// "Data/" or "DemoData/" below the settings file's folder (or the program
// folder) when it holds "Data.qda"; else "".
void getDefaultDataFolder(std::string &folder);
// The data folder from "DataPath", with trailing "/"; with create, created
// when missing (see the .cpp); "" when none or when it cannot be used.
void getDataFolder(std::string &folder, bool create);

// The program block tells whether a sandbox tenant or time travel is active.
using TModeQuery = bool (*)();
void setSettingsModeQueries(TModeQuery sandboxActive, TModeQuery timeTravelActive);

// Forgets all loaded stores and the settings file found (for a new data
// folder in tests and after the settings file was moved).
void resetSettingsStores();
