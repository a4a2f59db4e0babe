#pragma once
// Tenants: the program's data folder, the tenant register files and the
// sandbox copies of a tenant's data.
//
// One installation can keep the data of several tenants, each a database of
// its own. They are listed in the register "automaticRegister.csv" in the
// program's data folder and, optionally, in a shared register named by the
// program setting "MultiSubscriber" (a text file, or a spreadsheet that is
// only ever read).
//
// Register file: lines of TAB-separated columns (";" is accepted as well):
//   name, title, note1, note2, dataFolder, "1" for a sandbox ("0" otherwise).
// Line 0 is written empty and never read; line 1 is the heading entry (its
// texts are the column headings of the tenant choice); the tenants follow.
// In memory, entry 0 of a TMandantInfosArray is that heading entry; an array
// with only the heading is kept empty (single-database mode).
//
// A tenant is identified by its display line: name, TAB, its data folder made
// absolute against the program data folder.
//
// Sandboxes are dated copies of a tenant's data ("Sandbox yyyy-mm-dd hh.nn.ss"
// directly inside the program data folder). A register line is outside input
// (the shared register can be edited by anyone), so a sandbox folder is
// deleted only when the data folder's own register marks it as a sandbox and
// it is such a dated folder directly inside the program data folder; see
// deleteSandboxFolderOfTenant.
//
// Paths are UTF-8 with "/" written; folders end with "/".

#include <cstdint>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"

class TMiniDB;

struct TMandantInfoRec {
  std::string name;        // at most 31 characters; empty for the default tenant
  std::string title;       // shown in the tenant choice
  std::string note1;       // third register column
  std::string note2;       // fourth register column
  std::string dataFolder;  // absolute, or relative to programDataFolder; empty = programDataFolder
  bool fromSharedRegister = false;
  bool isSandbox = false;
};

using TMandantInfosArray = std::vector<TMandantInfoRec>;

// The file name of a tenant register in a data folder.
inline constexpr const char *kTenantRegisterName = "automaticRegister.csv";
// The name start of every sandbox folder.
inline constexpr const char *kSandboxFolderPrefix = "Sandbox ";

// ---- Unit state ----
extern std::string programDataFolder;   // with trailing "/"; '' until determined
extern bool programDataFolderCreated;    // createDefaultDataFolder made it
extern std::string sharedTenantRegister; // path of the shared register; '' for none
extern TMandantInfosArray tenants;       // entry 0 the heading entry
// Points into tenants (nullptr for none). loadMandantList clears it; nothing
// else changes tenants while it is set.
extern TMandantInfoRec *currentTenant;
// A sandbox was registered in this run: the login offers the tenant choice
// even when the start named the data folder ("datapath"), so that the
// person who asked for the sandbox can open it.
extern bool sandboxCreatedThisRun;

// Start-up: sharedTenantRegister from the program setting "MultiSubscriber"
// (relative to the settings file's folder), when it is still empty.
void initMandantUnit();

// ---- Names and lines ----
// At most 31 characters, each A-Z, a-z, 0-9, "-", "." or an accented letter
// (U+00C0 to U+00FF); '' passes.
bool isValidTenantName(const std::string &name);
void mandantDisplayLine(std::string &line, const TMandantInfoRec *entry);
void tenantRegisterLine(std::string &line, const TMandantInfoRec &entry);

// ---- Folders ----
// Finds programDataFolder when it is not yet set; true when one is set
// afterwards. See the .cpp for the order of the sources.
bool determineDataFolder(bool checkFiles, bool mayCreate);
// The last source of determineDataFolder: "Quelm/Vaultra/Data/" in the first
// writable of the local, common and user application data folders.
bool createDefaultDataFolder();
// The entry's data folder (absolute, trailing "/"); programDataFolder for a
// null entry or an empty folder; '' when the result is not usable here (not
// absolute, or a drive-letter or network path).
void getMandantDataPath(std::string &path, const TMandantInfoRec *entry);
// "Data", or "Data-" + name.
void getMandantDataFileName(std::string &name, const std::string &tenantName);
// data path + subFolder (one leading and trailing separator removed) + "-" +
// tenant name when the entry has one + "/"; '' without a data path.
void getMandantSubfolderPath(std::string &path, const TMandantInfoRec *entry, const std::string &subFolder);

// ---- Registers ----
void tenantRegisterFileName(std::string &name, bool shared);
// Appends the register's entries to tenants (the heading line only when the
// array is empty). rFileNotFound without a file name or file, rCannotOpenFile
// for a spreadsheet that cannot be read, the loader's code for a text file
// that cannot be read (tenants then stay as they were), else rOk.
TStandardResult loadTenantRegister(bool shared, TMandantInfosArray &tenants);
void loadMandantList();
// False with the index of the entry already there (display lines compared
// without case); else appends and gives the new index.
bool addTenantIfMissing(const TMandantInfoRec &entry, TMandantInfosArray &tenants, int32_t &index);
void addHeaderEntry(TMandantInfosArray &tenants);
void addDefaultTenant(TMandantInfosArray &tenants);
bool saveTenantRegister(const TMandantInfosArray &tenants, bool shared);
bool addTenantToRegister(const TMandantInfoRec &entry, bool shared);
bool removeTenantFromRegister(const TMandantInfoRec &entry, bool shared);

// ---- Sandboxes ----
// Creates programDataFolder + "Sandbox yyyy-mm-dd hh.nn.ss/" (local time);
// '' without a program data folder, when it exists already or cannot be made.
void makeSandboxFolder(std::string &folder);
bool createSandboxTenant(const std::string &folder);
// The entry's folder when it may be deleted as a sandbox, else '': the entry
// is marked as a sandbox, the data folder's own register holds it (same
// display line) marked as a sandbox, and the folder is a real folder (not a
// link) named "Sandbox yyyy-mm-dd hh.nn.ss" directly inside programDataFolder.
std::string removableSandboxFolder(const TMandantInfoRec &entry);
// Deletes the sandbox folder with its content and removes the entry from
// the data folder's register, only when removableSandboxFolder allows it.
// False (nothing deleted) otherwise, or when the folder could not be removed
// completely (the register entry then stays).
bool deleteSandboxFolderOfTenant(const TMandantInfoRec &entry);

// The record class of the page shown after login: the setting "stic" of the
// current user (else of the database); 4 (keys) when the store is not open,
// or the value is missing, not a number, 0 or above 255.
int32_t getStartItemClass(TMiniDB *store);
