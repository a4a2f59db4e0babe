#pragma once
// Installing the program from the sections of its own file, and removing it.
//
// A setup is the program file with its install files appended as sections
// (setup/SelfLoadSectionsUnit.h). An install run fills a TInstallOptions and
// a TInstallOrderRec, creates one TInstall and calls doInstall_Begin (is
// everything there, can the target folder be written?) and doInstall_Finish
// (write the files, the uninstall entry, the menu and desktop entries, the
// install log, start the installed program). The same extraction, without
// the programs, fills a folder in the instance's temporary folder when a
// setup is only started (installVtTEMP).
//
// Where things go:
//   this user:  $XDG_DATA_HOME/Quelm/Vaultra/ (the "user profile" choice),
//               menu entry in $XDG_DATA_HOME/applications/Vaultra/,
//               desktop entry in XDG_DESKTOP_DIR
//   all users:  only as root: /opt/Quelm/Vaultra/ (the "programs folder"),
//               menu entry in /usr/local/share/applications/Vaultra/
//               (/usr/share/applications belongs to the packages), no
//               desktop entry (there is no desktop shared by all users)
// Nothing here ever gains rights: a run for all users, or into a folder the
// user cannot write, without root is refused with a message before anything
// is written.
//
// Every file named by a section is written through saveStoredFileBelow, so
// no stored path can leave the target folder or follow a link. Programs get
// mode 0755, other files 0644, created folders 0755 (the temporary program
// folder 0700).
//
// The install log "System/install.log" lists what the run wrote ("File=")
// and the folders it created, deepest first ("Dir="), the registry's folders
// that its uninstall key brought into being among them. An install into a
// folder that already holds an installation of this program keeps what the
// earlier log names and is still there, so the log always names what every
// install into the folder made. The uninstaller removes only what the log
// lists inside the program folder (and its own entries in the menu and
// desktop folders, and the registry's folders), never through a link, and
// keeps data files. An install never deletes a file that no log of an
// installation in its folder names.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"

class TFileSections;

// The run's identity (getInstallAppInfo).
struct TInstallOptions {
  std::string displayName;      // "Vaultra"
  std::string version;          // "2026-05"
  std::string appName;          // "Vaultra": folder names and the uninstall key
  std::string programFileName;  // "vaultra"
  std::string publisher;        // "Quelm GmbH"
  std::string infoAddress;      // the product page
  int32_t estimatedSize = 43008;  // kilobytes
  bool installed = false;       // the installation succeeded
  bool started = false;         // the installed program was started
};

// What the user chose in the install dialog, or what came on the command line.
struct TInstallOrderRec {
  uint16_t SizeOfRec = 0;       // 7 when serialised
  bool desktopIcon = false;
  bool startMenuEntry = false;
  bool allUsers = false;
  bool uninstallEntry = false;
  bool startProgram = false;
  int32_t windowHandle = 0;     // not transported
  std::string DestPath8;        // the target folder, UTF-8, ending with "/"
};

// The programs of the program folder (mode 0755); the start loader beside the
// main program.
inline constexpr const char *kProgramFileName = "vaultra";
inline constexpr const char *kLoaderFileName = "vaultra-start";
inline constexpr const char *kInstallLogPath = "System/install.log";
inline constexpr const char *kUninstallKeyPath = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char *kInstallLogFileType = "VaultraSetup";

// Where installs go; the fields exist so that tests can point them into a
// temporary folder and say whether the run counts as root.
struct TInstallPlaces {
  std::function<bool()> isRoot;                        // default: effective user id 0
  std::string allUsersProgramsFolder = "/opt";         // the "programs folder"
  std::string allUsersMenuFolder = "/usr/local/share/applications";
  // Folders a root install must never go to directly (besides "/").
  std::vector<std::string> systemFolders;
};
TInstallPlaces &installPlaces();
bool runningAsRoot();

// The program folder for all users ("/opt/Quelm/Vaultra/") and for this user
// ("$XDG_DATA_HOME/Quelm/Vaultra/"); "" when unknown.
std::string allUsersProgramFolder(const std::string &appName);
std::string thisUserProgramFolder(const std::string &appName);

// The record of one run.
void getInstallAppInfo(TInstallOptions &options);

class TInstall {
 public:
  std::vector<std::string> folders;  // created by this run, in creation order
  std::vector<std::string> files;    // written by this run, in writing order, no duplicates
  std::vector<std::string> values;   // name=value lines for the log
  TInstallOptions *options = nullptr;
  TInstallOrderRec *order = nullptr;
  unsigned folderMode = 0755;        // of the folders this run creates

  TInstall(TInstallOptions *options, TInstallOrderRec *order) : options(options), order(order) {}

  // The target folder with a trailing "/" ("" without order or folder).
  std::string targetFolder() const;
  // Writes one file below the target folder, creating its folders; records
  // the file and the created folders. A name outside the target folder, or a
  // path part that is a link, is refused (rInvalidPath). Where text
  // "TInstall.saveFile()".
  void saveFile(TResultRec &result, const std::string &fileName, const std::string &bytes);
  // True when the folder exists or was made with its missing parents; each
  // folder made is recorded.
  bool forceFolder(const std::string &folder);
  void logFile(const std::string &fileName);
  // Sets (or adds) the line name=value of the values list.
  void setValue(const std::string &name, const std::string &value);
  // Target folder + program file name; "" when something is missing.
  void getExePath(std::string &path) const;
};

// Writes every file of a file list below the target folder.
void saveFilesFromCommandStr(TResultRec &result, const std::string &fileList, const std::string &targetFolder,
                             TInstall *installer);
// Writes "FolderId.ini" into the folder.
void saveFolderId(TResultRec &result, TInstall *installer, const std::string &folder);
// Takes every install file out of the sections (of the running program when
// sections is nullptr) and, with save, writes them below the order's folder.
void extractAllVTInstallFiles(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save,
                              TFileSections *sections = nullptr);
// The routine the install steps extract through; set by startUpInstallUnit
// (the program's start-up) to the extraction from the running program.
using TInstallFilesExtractor = void (*)(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save);
extern TInstallFilesExtractor installFilesExtractor;
void startUpInstallUnit();
// Removes files that an earlier install into the order's folder made and
// this version no longer ships (the files given relative to the folder, and
// everything the earlier install made below relativeFolder when given).
// Only in a folder that holds an installation of this program (its install
// log, written for this folder), only what that log names and this run has
// not written, never through a link; a folder of the person's own keeps
// every file.
void removeFilesOfEarlierInstall(TInstall *installer, const std::vector<std::string> &relativeFiles,
                                 const std::string &relativeFolder);
// Removes files of older versions below the order's folder ("uninstall.exe",
// "Help/", the language files' old places) by removeFilesOfEarlierInstall.
void removeOldFiles(TInstall *installer);
// The start-up extraction into "<instance temp folder>/Program/" (0700),
// which then becomes the second program folder. sections nullptr: the
// running program's.
void installVtTEMP(TResultRec &result, TFileSections *sections = nullptr);

// --- install steps ----------------------------------------------------------

void doInstall_Begin(TInstall *installer, TResultRec &result, bool extract);
void doInstall_Finish(TInstall *installer, TResultRec &result, bool extract);
// A refusal of the order before anything is written: all users without root,
// or (as root) a target folder that is relative, holds "..", or is "/" or a
// system folder. rOk when the order may run; else the result carries
// rCannotCreateFolder (detail: rightsMessage()) or rInvalidPath; rightsMessage() tells the person what to do.
void checkInstallRights(TResultRec &result, const TInstallOrderRec &order);
std::string rightsMessage();

// A menu or desktop entry for the installed program named after the display
// name, recorded in the install log. The menu entry carries the action
// "Deinstallieren" that runs the program with "action=uninstall".
bool createShortcutIn(TInstall *installer, const std::string &folder, bool withUninstallAction);
bool createDesktopShortcut(TInstall *installer);
bool createStartMenuShortcut(TInstall *installer);
// The folder of the menu entries (all users or this user), "" when unknown.
std::string menuEntriesFolder(bool allUsers);

// The first uninstall key (in the registry's order) named after the
// application whose "DisplayIcon" lies exactly in the program folder.
void findUninstallKey(std::string &keyName, const std::string &appName, const std::string &programFolder);
bool writeUninstallEntry(TInstall *installer);
bool writeInstallLog(TInstall *installer);
// The text of a finished installation (phrases 74, 140, 141).
void buildInstalledMessage(std::string &text, bool withRestartNote);
// Starts the installed program with "/multistart" and "/ShowMsg=<Base64>";
// never as root (the caller shows the text instead).
bool restartAfterInstall(const std::string &programPath);
// The argument vector restartAfterInstall uses.
std::vector<std::string> restartArguments(const std::string &message);

// --- install order on the command line ----------------------------------------

void installOrderToCommandStr(std::string &bytes, TInstallOrderRec &order);
bool commandStrToInstallOrder(const std::string &bytes, TInstallOrderRec &order);
bool checkInstallOrderText(const std::string &base64Text, const TInstallOrderRec &order);
// The argument vector of the second start: "/elevated=runas", "/multistart",
// "/action=install.cs", "/install.cs=<Base64>"; empty when the order cannot
// be serialised and checked.
std::vector<std::string> elevatedInstallArguments(TInstallOrderRec &order);
// Starts the program file again with the order. It runs as the same user,
// so it gains no rights; true when it was started.
bool runInstallElevated(TInstallOrderRec &order);
void doInstall_byCommandStr(TResultRec &result, const std::string &bytes, TInstallOptions *options);
// Installs from the command-line value "install.cs" (value given, or read
// from the program's parameters when valueOverride is nullptr).
void doInstall_byCommandlineParameter(TResultRec &result, TInstallOptions *options,
                                      const std::string *valueOverride = nullptr);

// --- uninstall -------------------------------------------------------------------

// What an uninstall run did: files that could not be removed and the folders
// that stayed. Shown in one message by the caller.
struct TUninstallReport {
  std::vector<std::string> resisted;  // files or entries that could not be removed
  int removedKeys = 0;
};
// Removes what the install log of programFolder lists (the second program
// folder when empty): files inside the program folder and the program's own
// entries (named after the display name) in the menu and desktop folders,
// never through a link and never a data file (".qda", ".alg", ".filg",
// ".bdb"); then the uninstall keys the log names and up to three more found
// for the folder; the person's program settings key ("Vaultra.reg") when
// its "Exec" lies in the folder; then the listed folders that are empty,
// deepest first. rFileNotFound when the log is missing or empty;
// rCannotDeleteFile when the program folder cannot be changed by this user
// (nothing is deleted then). A running program file is simply deleted.
TStandardResult uninstallProgram(TInstallOptions *options, TUninstallReport *report = nullptr,
                                 const std::string &programFolder = std::string());
// Deletes up to three uninstall keys of this installation; their number.
int deleteUninstallEntries(const std::string &appName, const std::string &programFolder);

// The processes (ids) of programs whose file lies in the folder, this
// process aside, and the start loader that started it; as far as this user
// may see them.
std::vector<int> programProcessesIn(const std::string &programFolder);

// The uninstall job of "action=uninstall" (the caller has asked first):
// while a program of the second program folder runs, a warning asks to end
// it and go on (OK) or to stop (Cancel: nothing is removed, true); then
// uninstallProgram on that folder, then one message listing what resisted,
// or the rights message when nothing could be touched. True when it ran or
// the person stopped it.
bool runUninstallJob();
// The install order of the parameter "install.cs"; restarted tells whether
// the installed program was started with the completion message.
bool runInstallByCommandLine(TResultRec &result, bool &restarted);
