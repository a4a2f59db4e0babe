/*
 * Installs the program into a folder, logs what was made there, and uninstalls by reading that log
 * back. One TInstall carries an install through both steps: doInstall_Begin checks rights, package
 * and target folder, then doInstall_Finish extracts, registers, makes shortcuts and writes the log
 * from the files, folders and values gathered so far. Whatever an uninstall shall remove must
 * therefore be recorded in the TInstall before writeInstallLog runs. Paths from a log are
 * normalised and checked before anything is deleted. Result codes above rOk are failures.
 */
#include "setup/InstallUnit.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/Base64Unit.h"
#include "base/BasicsUnit.h"
#include "base/CommandStrUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "platform/Registry.h"
#include "platform/RtlDate.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcuts.h"
#include "setup/SelfLoadSectionsUnit.h"

namespace fs = std::filesystem;

// Stays null until startUpInstallUnit sets it. While it is null, doInstall_Begin and
// doInstall_Finish answer a call with extract set with rParametersErr.
TInstallFilesExtractor installFilesExtractor = nullptr;

namespace {

// The product page of the maker.
const char *const kInfoAddress = "https://www.quelm.de/vaultra/";
const char *const kPublisher = "Quelm GmbH";
const char *const kUninstallActionName = "Deinstallieren";
const char *const kUninstallSwitch = "action=uninstall";
const char *const kIconPath = "System/Vaultra.png";

// The extensions of data files that an uninstall never deletes.
const char *const kKeptExtensions[] = {".qda", ".alg", ".filg", ".bdb"};

// An empty folder stays empty. Turning it into "/" would make the root the target of whatever is
// joined to it.
std::string withSlash(std::string folder) {
  folder = toSystemPath(folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The root "/" keeps its slash, because an empty result means "no folder" to the callers.
std::string withoutSlash(std::string folder) {
  folder = toSystemPath(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// "a/./b/../c/" becomes "a/c" (no file system access); "" for an empty path.
std::string lexicallyNormal(const std::string &path) {
  // lexically_normal leaves "a/" for "a/b/..", so the final slash is taken off as well. Two
  // spellings of one folder then compare equal as plain strings, which the sets and path checks
  // below rely on.
  std::string normal = fs::path(toSystemPath(path)).lexically_normal().string();
  return withoutSlash(normal);
}

// A pure text comparison, so both paths must be normalised by the caller: a ".." in path would not
// be noticed. The character after the common part has to be a slash, which keeps "/opt/ab" from
// counting as below "/opt/a". The root needs its own case because its slash is already part of the
// prefix. An empty folder contains nothing.
bool isBelowOrAt(const std::string &path, const std::string &folder, bool allowEqual) {
  const std::string f = withoutSlash(folder);
  if (f.empty()) return false;
  if (path == f) return allowEqual;
  return path.size() > f.size() && path.compare(0, f.size(), f) == 0 && (f == "/" || path[f.size()] == '/');
}

// True when no part of path below folder (path itself included) is a link,
// so that deleting it never acts on anything outside.
bool noLinkBelow(const std::string &folder, const std::string &path) {
  const std::string base = withoutSlash(folder);
  std::string walked = base;
  // For folder "/opt/a" and path "/opt/a/b/c" this leaves "b/c", and the loop tests "/opt/a/b" and
  // then "/opt/a/b/c". When path is the folder itself, min keeps substr in range, rest is empty
  // and the answer is true: the folder itself is not tested for being a link.
  const std::string rest = path.substr(std::min(path.size(), base.size() + (base == "/" ? 0 : 1)));
  size_t from = 0;
  while (from <= rest.size() && !rest.empty()) {
    const size_t to = rest.find('/', from);
    const std::string part = rest.substr(from, to == std::string::npos ? std::string::npos : to - from);
    walked += (walked == "/" ? "" : "/") + part;
    struct stat st{};
    // A failure other than ENOENT gives false, so a path that cannot be examined is left alone.
    if (::lstat(walked.c_str(), &st) != 0) return errno == ENOENT;  // gone: nothing to follow
    if (S_ISLNK(st.st_mode)) return false;
    if (to == std::string::npos) break;
    from = to + 1;
  }
  return true;
}

bool hasKeptExtension(const std::string &path) {
  const std::string lower = lowerStr(path);
  const size_t slash = lower.find_last_of('/');
  const size_t dot = lower.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "/x.qda/readme" has no extension here,
  // while "/x/DATA.QDA" is kept because the comparison uses lower case.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = lower.substr(dot);
  for (const char *kept : kKeptExtensions)
    if (ext == kept) return true;
  return false;
}

bool startsWithNoCase(const std::string &text, const std::string &prefix) {
  return text.size() >= prefix.size() && lowerStr(text.substr(0, prefix.size())) == lowerStr(prefix);
}

std::string twoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// The comparison is with the path below the target folder, so a file of the same name in a
// subfolder does not get the program's file mode in saveFile.
bool isProgramPath(const std::string &relative) {
  return relative == kProgramFileName || relative == kLoaderFileName;
}

// The largest install log that is read.
constexpr int64_t kInstallLogLimit = 16 * 1024 * 1024;

// The lines of a text, ended by CR LF, LF or CR.
std::vector<std::string> textLines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    size_t to = text.find_first_of("\r\n", from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
    // A CR LF pair counts as one line end: in "a\r\nb" the CR is at 1, from becomes 2, and the LF
    // there is skipped so that the next line starts at 3. Empty lines are kept, but a final line
    // end adds no further empty line.
    if (to < text.size() && text[to] == '\r' && from < text.size() && text[from] == '\n') ++from;
  }
  return lines;
}

// What an install log names.
struct TInstallLogEntries {
  std::string pgmPath;             // the folder it was written for
  std::vector<std::string> files;  // "File=" paths
  std::vector<std::string> dirs;   // "Dir=" paths
  std::vector<std::string> keys;   // "UninstallKey=" names
};

// The log is emptied first, so after false it holds nothing from an earlier call. Names are
// matched without regard to case and the numbers below are the lengths of the prefixes. Lines of
// other kinds are skipped, and a repeated PgmPath line replaces the one before.
bool readInstallLog(const std::string &programFolder, TInstallLogEntries &log) {
  log = TInstallLogEntries();
  std::string text;
  BOMType bom = bomNotTested;
  if (loadTextFileAsUtf8(text, withSlash(programFolder) + kInstallLogPath, bom, kInstallLogLimit) > rOk ||
      text.empty())
    return false;
  for (const std::string &line : textLines(text)) {
    if (startsWithNoCase(line, "file="))
      log.files.push_back(trimStr(line.substr(5)));
    else if (startsWithNoCase(line, "dir="))
      log.dirs.push_back(trimStr(line.substr(4)));
    else if (startsWithNoCase(line, "uninstallkey="))
      log.keys.push_back(trimStr(line.substr(13)));
    else if (startsWithNoCase(line, "pgmpath="))
      log.pgmPath = trimStr(line.substr(8));
  }
  return true;
}

// An installation of this program lives in the folder: its install log was
// written for this very folder (a log copied along with a folder names
// another one).
bool readOwnInstallLog(const std::string &programFolder, TInstallLogEntries &log) {
  if (!readInstallLog(programFolder, log)) return false;
  // Both sides are normalised, so a final slash or a "./" makes no difference. A log without a
  // PgmPath line belongs to no folder and gives false.
  return !log.pgmPath.empty() && lexicallyNormal(log.pgmPath) == lexicallyNormal(programFolder);
}

// Folders deepest first, so that each is empty when its turn comes.
void sortDeepestFirst(std::vector<std::string> &folders) {
  // Depth is the number of slashes: "/a/b/c" with three comes before "/a/b" with two. The paths
  // must come without a final slash, since that would count as one level more.
  std::stable_sort(folders.begin(), folders.end(), [](const std::string &a, const std::string &b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
}

// Uses lstat, so a link to a file is not a regular file here and is never unlinked on the strength
// of what it points to.
bool isRegularFile(const std::string &path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Like isRegularFile it looks at the entry itself: a link to a folder gives false. forceFolder, in
// contrast, uses stat and accepts such a link.
bool isFolder(const std::string &path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a logged path may be removed: inside the program folder, or one of
// the program's own entries in the menu and desktop folders; and never
// reached through a link.
bool mayRemoveFile(const std::string &path, const std::string &programFolder, const std::string &entryName) {
  // Inside the program folder this answer is final. Outside it, a file may go only if its name
  // equals the shortcut's file name, apart from case, and it lies below a menu folder or the
  // desktop. An empty entryName therefore allows nothing outside the program folder.
  if (isBelowOrAt(path, programFolder, false)) return noLinkBelow(programFolder, path);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (entryName.empty() || lowerStr(name) != lowerStr(entryName)) return false;
  for (const std::string &folder :
       {menuEntriesFolder(false), menuEntriesFolder(true), withoutSlash(getShellFolder(sfDesktop))})
    if (isBelowOrAt(path, folder, false) && noLinkBelow(folder, path)) return true;
  return false;
}

// Folders are only ever removed when empty (rmdir), so one outside the
// program folder may go when it lies on the way to the program folder, to a
// menu folder or to the registry's folder, or below one of these.
bool mayRemoveFolder(const std::string &path, const std::string &programFolder) {
  // For the program folder "/opt/a/b" the first test covers "/opt/a/b" and what lies below it, the
  // second covers its parents such as "/opt/a". The caller must use rmdir, as this check lets
  // shared parents through and counts on a folder with contents refusing to go.
  if (isBelowOrAt(path, programFolder, true)) return noLinkBelow(programFolder, path);
  if (isBelowOrAt(programFolder, path, false)) return true;
  for (const std::string &folder :
       {menuEntriesFolder(false), menuEntriesFolder(true), withoutSlash(registryRootFolder().string())})
    if (isBelowOrAt(path, folder, true) || isBelowOrAt(folder, path, false)) return true;
  return false;
}

}  // namespace

// --- places --------------------------------------------------------------------------

TInstallPlaces &installPlaces() {
  // Built at the first call and then shared: callers get a reference, so a changed folder, list or
  // isRoot function holds for later calls too. The listed folders are compared whole in
  // checkInstallRights, which refuses "/opt" as a target but not a folder below it.
  static TInstallPlaces places = [] {
    TInstallPlaces p;
    p.systemFolders = {"/bin",       "/boot",      "/dev",       "/etc",           "/home",
                       "/lib",       "/lib32",     "/lib64",     "/media",         "/mnt",
                       "/opt",       "/proc",      "/root",      "/run",           "/sbin",
                       "/srv",       "/sys",       "/tmp",       "/usr",           "/var",
                       "/usr/bin",   "/usr/lib",   "/usr/sbin",  "/usr/share",     "/usr/local",
                       "/usr/local/bin", "/usr/local/lib", "/usr/local/share", "/usr/local/sbin",
                       "/var/lib",   "/var/tmp",   "/opt/Quelm"};
    return p;
  }();
  return places;
}

bool runningAsRoot() {
  const TInstallPlaces &places = installPlaces();
  // A function set in the places decides instead of the system. Otherwise the effective user id
  // counts, which is 0 under sudo.
  return places.isRoot ? places.isRoot() : ::geteuid() == 0;
}

std::string allUsersProgramFolder(const std::string &appName) {
  const std::string base = withoutSlash(installPlaces().allUsersProgramsFolder);
  // Without a base folder the result is empty. Joining all the same would give a path right below
  // the root.
  return base.empty() ? std::string() : base + "/Quelm/" + appName + "/";
}

std::string thisUserProgramFolder(const std::string &appName) {
  const std::string base = getShellFolder(sfLocalAppData);
  return base.empty() ? std::string() : withoutSlash(base) + "/Quelm/" + appName + "/";
}

std::string menuEntriesFolder(bool allUsers) {
  // Comes without a final slash, because createStartMenuShortcut adds its own. It is empty when no
  // such folder is known, and then no menu entry is made.
  return withoutSlash(allUsers ? installPlaces().allUsersMenuFolder : getShellFolder(sfPrograms));
}

std::string rightsMessage() {
  const std::string text = getPhraseByIDCR(142);
  // Before a language file is loaded (window-less runs) the English text.
  return text.empty() ? "This installation needs administrator rights. Run the setup with sudo, or install for "
                        "this user only (into the user profile)."
                      : text;
}

void getInstallAppInfo(TInstallOptions &options) {
  // Starts from fresh options, so flags such as installed and started from an earlier run do not
  // survive. Name and version come from the program settings when those are filled. appName is
  // fixed, as it forms the start of the uninstall key's name that findUninstallKey looks for.
  options = TInstallOptions();
  const TPgmSet &set = getPgmSet();
  options.displayName = set.productName.empty() ? "Vaultra" : set.productName;
  options.version = set.versionText.empty() ? "2026-05" : set.versionText;
  options.appName = "Vaultra";
  options.programFileName = kProgramFileName;
  options.publisher = kPublisher;
  options.infoAddress = kInfoAddress;
  options.estimatedSize = 43008;
}

// --- TInstall ------------------------------------------------------------------------

std::string TInstall::targetFolder() const {
  // An empty result means that there is no target. Callers test for it before joining, since a
  // file name added to nothing would be a relative path.
  if (!order || order->DestPath8.empty()) return std::string();
  return withSlash(order->DestPath8);
}

void TInstall::logFile(const std::string &fileName) {
  const std::string name = toSystemPath(trimStr(fileName));
  if (name.empty()) return;
  // A file written twice is logged once, at its first place. The order matters beyond that:
  // uninstallProgram goes through the log backwards and removes the file logged last first.
  if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
}

// Replaces the line of the same name, compared without case, or adds one. The finished lines go
// unchanged into the log, so setting "UninstallKey" twice in one install leaves one key line from
// this install.
void TInstall::setValue(const std::string &name, const std::string &value) {
  const std::string prefix = name + "=";
  for (std::string &line : values) {
    if (startsWithNoCase(line, prefix)) {
      line = prefix + value;
      return;
    }
  }
  values.push_back(prefix + value);
}

void TInstall::getExePath(std::string &path) const {
  path.clear();
  const std::string target = targetFolder();
  // The path stays empty when the target or the program's file name is missing; createShortcutIn
  // and restartAfterInstall take an empty path as a reason to give up.
  if (!options || target.empty() || options->programFileName.empty()) return;
  path = target + options->programFileName;
}

// Makes the missing parents first by calling itself. With "/opt" present, "/opt/x/y" records
// "/opt/x/" and then "/opt/x/y/"; "/opt" is not recorded, so the log does not name a folder that
// was there before. A folder that another process makes in between is accepted but not recorded
// either. The chmod is needed because mkdir alone would leave the folder at its private mode.
// False when a file is in the way or a parent cannot be made.
bool TInstall::forceFolder(const std::string &folder) {
  const std::string f = withoutSlash(folder);
  if (f.empty()) return false;
  struct stat st{};
  if (::stat(f.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = f.find_last_of('/');
  if (slash == std::string::npos) return false;  // a relative name has no known parent
  const std::string parent = slash == 0 ? std::string("/") : f.substr(0, slash);
  if (parent == f || !forceFolder(parent)) return false;
  // Made private, then opened to its mode: nobody slips a file in between.
  if (::mkdir(f.c_str(), 0700) != 0) return errno == EEXIST && ::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  ::chmod(f.c_str(), mode_t(folderMode));
  folders.push_back(f + "/");
  return true;
}

void TInstall::saveFile(TResultRec &result, const std::string &fileName, const std::string &bytes) {
  initResultRec(result);
  result.where = "TInstall.saveFile()";
  result.fileName = toSystemPath(fileName);
  const std::string target = targetFolder();
  if (fileName.empty() || target.empty()) {
    result.code = rParametersErr;
    return;
  }
  const std::string name = toSystemPath(fileName);
  // The target ends with a slash and is compared in full, so for "/opt/a/" the neighbour
  // "/opt/ab/f" is refused. The length test refuses the folder itself, which would leave no
  // relative name.
  if (name.size() <= target.size() || name.compare(0, target.size(), target) != 0) {
    result.code = rInvalidPath;  // nothing is written outside the target folder
    return;
  }
  if (!forceFolder(target)) {
    result.code = rCannotCreateFolder;
    result.fileName = target;
    return;
  }
  const std::string relative = name.substr(target.size());
  std::vector<std::string> created;
  // The helper works from the target and the relative name and lists the folders it had to make.
  // The program and the loader get the program mode, other files the normal one.
  saveStoredFileBelow(result, target, relative, bytes, &created, nullptr,
                      isProgramPath(relative) ? kStoredProgramMode : kStoredFileMode, folderMode);
  // Done before the code is looked at: folders made for a file that then failed to write still
  // have to be removable later.
  for (const std::string &folder : created) folders.push_back(withSlash(folder));
  result.where = "TInstall.saveFile()";
  // Only a written file is logged, so the log does not claim a file that this install failed to
  // write.
  if (result.code <= rOk) logFile(name);
}

// --- extraction ------------------------------------------------------------------------

void saveFilesFromCommandStr(TResultRec &result, const std::string &fileList, const std::string &targetFolder,
                             TInstall *installer) {
  initResultRec(result);
  result.where = "saveFilesFromCommandStr()";
  if (targetFolder.empty() || !installer) {
    result.code = rParametersErr;
    return;
  }
  const std::string target = withSlash(targetFolder);
  TCommandStr stream;
  stream.setText(fileList);
  TCommandRec rec;
  // The list alternates between a record with a name and a record with that file's data; pending
  // holds the name in between. A second name before any data gives rDifferentID, data without a
  // name gives rNoFilename. A record of another kind drops the waiting name, so data after it
  // needs a new one.
  std::string pending;
  bool havePending = false;
  int r = stream.readRec(rec);
  for (; r == rrRecord; r = stream.readRec(rec)) {
    if (rec.id == kFileListNameId) {
      if (havePending) {
        result.code = rDifferentID;
        return;
      }
      commandRecDataToStr(rec, pending);
      havePending = true;
    } else if (rec.id == kFileListDataId) {
      if (!havePending) {
        result.code = rNoFilename;
        return;
      }
      std::string bytes;
      commandRecDataToStr(rec, bytes);
      // The stored name is outside input; TInstall::saveFile refuses any that
      // would leave the target folder.
      std::string stored = toSystemPath(pending);
      if (!isSafeStoredPath(stored)) {
        result.code = rInvalidPath;
        result.fileName = pending;
        return;
      }
      installer->saveFile(result, target + stored, bytes);
      // Stops at the first failure. The files written before it remain on disk and in the
      // installer's list.
      if (result.code > rOk) return;
      havePending = false;
      pending.clear();
    } else {
      havePending = false;
      pending.clear();
    }
  }
  // The last saveFile left its own place and file name in result, which must not show up in the
  // answer for the whole list.
  initResultRec(result);
  result.where = "saveFilesFromCommandStr()";
  // A list that breaks off, or ends with a name whose data never comes, is
  // damaged: its last files were not written, so this is no success.
  if (r == rrBroken || havePending) {
    result.code = rDataError;
    result.fileName = pending;
  }
}

// A new GUID is made at each call, so installing again over the same folder changes the file's
// content. The folder has to lie in the installer's target folder, or saveFile refuses it with
// rInvalidPath.
void saveFolderId(TResultRec &result, TInstall *installer, const std::string &folder) {
  initResultRec(result);
  result.where = "saveFolderId()";
  if (!installer || folder.empty()) {
    result.code = rParametersErr;
    return;
  }
  const std::string text = "Folder.Id=Quelm.Vaultra.System\r\nApp.Id=Quelm.Vaultra\r\nApp.Version=" +
                           getPgmSet().versionText + "\r\nFolder.GUID=" + guidToString(newGuid()) + "\r\n";
  installer->saveFile(result, withSlash(folder) + "FolderId.ini", text);
}

void extractAllVTInstallFiles(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save,
                              TFileSections *sections) {
  // Without given sections those of the running program are used. With save false the sections are
  // extracted but nothing is written, which lets doInstall_Begin find a missing or damaged section
  // before a folder is made.
  TFileSections &from = sections ? *sections : getSelfFileSections();
  if (!from.loadSelf(result)) return;
  initResultRec(result);
  // Starts as a failure and is cleared only at the ends that count as success, so an exit in
  // between cannot pass for one.
  result.code = rErr_seeOther;
  result.where = "extractAllVTInstallFiles()";
  std::string target;
  if (save) {
    if (!installer || !installer->order || installer->order->DestPath8.empty()) {
      result.code = rObjectNIL;
      return;
    }
    target = installer->targetFolder();
  }
  TResultRec step;
  auto failed = [&]() {
    result = step;
    // extractSection may give false without an error code in step; the call must still end as a
    // failure.
    if (result.code <= rOk) result.code = rErr_seeOther;
  };
  // Handles one section: extract it, then write its files if save is set. Both parts report
  // through step, and a false from here ends the extraction at once.
  auto takeList = [&](const char *section) {
    std::string list;
    if (!from.extractSection(step, section, true, list)) return false;
    if (save) saveFilesFromCommandStr(step, list, target, installer);
    return step.code <= rOk;
  };
  if (withProgramFiles && !takeList(kSectionPgmFiles)) return failed();
  for (const char *section : {kSectionMiscSysFiles, kSectionLngFilesDE, kSectionLngFilesEN})
    if (!takeList(section)) return failed();
  // The HTML-to-PDF route is an outside command here: no library section is
  // carried or extracted.
  if (!save) {
    initResultRec(result);
    return;
  }
  // Has to come after the lists were written: files of this install are then in installer->files
  // and are spared, even when the earlier log names them too.
  removeFilesOfEarlierInstall(installer, {"Anleitung_VAULTRA.pdf", "UserGuide.pdf"}, std::string());
  saveFolderId(step, installer, target + "System/");
  if (step.code > rOk) return failed();
  const std::string ini = target + "Vaultra.ini";
  struct stat st{};
  // The settings file is created empty only when nothing of that name exists, so an update keeps
  // the person's settings. lstat also counts a link as present, whatever it points to. A failure
  // here is ignored and does not stop the install.
  if (::lstat(ini.c_str(), &st) != 0) {
    TResultRec ignored;
    installer->saveFile(ignored, ini, std::string());
  }
  // Skipped when the program files are not extracted, as in the temporary unpacking of
  // installVtTEMP.
  if (withProgramFiles) removeOldFiles(installer);
  initResultRec(result);
  result.where = "extractAllVTInstallFiles()";
}

namespace {
// Fits the extraction to the hook's four parameters; the null stands for the sections of the
// running program.
void extractRunningProgram(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save) {
  extractAllVTInstallFiles(result, installer, withProgramFiles, save, nullptr);
}
}  // namespace

// Must run before the first install with extract set, as nothing else here fills the hook.
void startUpInstallUnit() { installFilesExtractor = extractRunningProgram; }

void removeFilesOfEarlierInstall(TInstall *installer, const std::vector<std::string> &relativeFiles,
                                 const std::string &relativeFolder) {
  if (!installer) return;
  const std::string target = installer->targetFolder();
  if (target.empty()) return;
  // Without an installation of this program in the folder nothing is old:
  // the folder's files are the person's own.
  TInstallLogEntries log;
  // This reads the log of the earlier install, so it has to happen before writeInstallLog replaces
  // that file.
  if (!readOwnInstallLog(target, log)) return;
  const std::string base = lexicallyNormal(target);
  std::set<std::string> logged, writtenNow;
  for (const std::string &file : log.files) logged.insert(lexicallyNormal(file));
  for (const std::string &file : installer->files) writtenNow.insert(lexicallyNormal(file));
  auto removeLogged = [&](const std::string &path) {
    // A file goes only when the earlier log names it, this install has not written it and it lies
    // below the target. If the old log lists "Help/a.htm" and the person added "Help/b.htm", the
    // first is removed and the second stays.
    if (!logged.count(path) || writtenNow.count(path) || !isBelowOrAt(path, base, false)) return;
    if (noLinkBelow(base, path) && isRegularFile(path)) ::unlink(path.c_str());
  };
  for (const std::string &relative : relativeFiles) removeLogged(lexicallyNormal(base + "/" + relative));
  if (relativeFolder.empty()) return;
  const std::string folder = lexicallyNormal(base + "/" + relativeFolder);
  // A relative folder such as "." or ".." resolves to the target itself or to a place outside it,
  // and then nothing more is removed.
  if (!isBelowOrAt(folder, base, false)) return;
  for (const std::string &path : logged)
    if (isBelowOrAt(path, folder, false)) removeLogged(path);
  // Only folders named in the earlier log are tried, after their files are gone. rmdir fails on
  // one that still holds something, which leaves the person's own files in place.
  std::vector<std::string> folders;
  for (const std::string &dir : log.dirs) {
    const std::string path = lexicallyNormal(dir);
    if (isBelowOrAt(path, folder, true) && noLinkBelow(base, path)) folders.push_back(path);
  }
  sortDeepestFirst(folders);
  for (const std::string &path : folders) ::rmdir(path.c_str());
}

// Clears what earlier installs left and this one no longer brings: one file and the whole "Help"
// folder first, then single files in "System". A name listed here that the current extraction has
// written again stays, because removeFilesOfEarlierInstall compares with installer->files.
void removeOldFiles(TInstall *installer) {
  removeFilesOfEarlierInstall(installer, {"uninstall.exe"}, "Help");
  removeFilesOfEarlierInstall(installer,
                              {"System/Vaultra.lng", "System/DemoTour.lng", "System/DemoData-DE-PL.csv",
                               "System/LockingPlan.lng", "System/SoCert.xml"},
                              std::string());
}

// Unpacks everything but the program files into a "Program/" folder of the instance's temporary
// folder, so that the program can run without being installed. No rights check, uninstall entry or
// log is involved.
void installVtTEMP(TResultRec &result, TFileSections *sections) {
  initResultRec(result);
  result.where = "installVtTEMP()";
  TInstallOptions options;
  getInstallAppInfo(options);
  TInstallOrderRec order;
  const std::string temp = getInstanceTempFolder(true);
  if (temp.empty()) {
    result.code = rCannotCreateFolder;
    return;
  }
  order.DestPath8 = withSlash(temp) + "Program/";
  TInstall installer(&options, &order);
  // Must be set before forceFolder, which applies the mode to the folders it makes; saveFile hands
  // the same mode on for subfolders.
  installer.folderMode = 0700;  // the extracted files are this process's alone
  if (!installer.forceFolder(order.DestPath8)) {
    result.code = rCannotCreateFolder;
    result.fileName = order.DestPath8;
    return;
  }
  extractAllVTInstallFiles(result, &installer, false, true, sections);
  // The program looks to the new folder only after a complete extraction; on failure the former
  // system folder remains set.
  if (result.code <= rOk) getPgmSet().systemFolder = order.DestPath8;
}

// --- install steps ------------------------------------------------------------------------

void checkInstallRights(TResultRec &result, const TInstallOrderRec &order) {
  initResultRec(result);
  result.where = "checkInstallRights()";
  result.fileName = order.DestPath8;
  if (!runningAsRoot()) {
    // Without root an install for all users is refused with advice on how to get the rights. For
    // the person alone the answer is yes at this point; whether the folder can be written is found
    // out later in doInstall_Begin.
    if (order.allUsers) {
      result.code = rCannotCreateFolder;
      result.detail = rightsMessage();
    }
    return;
  }
  // As root a wrong folder would damage the system: only a plain absolute
  // folder of its own.
  const std::string path = toSystemPath(order.DestPath8);
  // Looked for in the path as given, since normalising would hide it: "/opt/x/../../etc" turns
  // into "/etc". Whole segments are compared, so a folder called "a..b" passes while "/opt/x/../y"
  // is refused.
  bool dotDot = false;
  for (size_t from = 0; from <= path.size();) {
    const size_t to = path.find('/', from);
    if (path.substr(from, to == std::string::npos ? std::string::npos : to - from) == "..") dotDot = true;
    if (to == std::string::npos) break;
    from = to + 1;
  }
  const std::string normal = lexicallyNormal(path);
  bool system = normal.empty() || normal == "/";
  // Only an exact match is refused. A folder of its own below "/opt" is fine, "/opt" itself is
  // not, because the install would treat it as the program's folder.
  for (const std::string &folder : installPlaces().systemFolders) system = system || normal == folder;
  if (path.empty() || path[0] != '/' || dotDot || system) result.code = rInvalidPath;
}

void doInstall_Begin(TInstall *installer, TResultRec &result, bool extract) {
  initResultRec(result);
  result.where = "doInstall_Begin()";
  if (!installer || !installer->options || !installer->order) {
    result.code = rObjectNIL;
    return;
  }
  if (installer->order->DestPath8.empty()) {
    result.code = rNoPath;
    return;
  }
  // Comes before anything is extracted or created, so a refused install leaves no trace.
  checkInstallRights(result, *installer->order);
  if (result.code > rOk) return;
  result.where = "doInstall_Begin()";
  if (extract) {
    if (!installFilesExtractor) {
      result.code = rParametersErr;
      return;
    }
    // The last argument false makes this a trial: the sections are extracted without writing a
    // file.
    installFilesExtractor(result, installer, true, false);
    if (result.code > rOk) return;
  }
  initResultRec(result);
  result.where = "doInstall_Begin()";
  const std::string target = installer->targetFolder();
  const bool root = runningAsRoot();
  // This makes the folder and records it and its new parents in the installer. doInstall_Finish
  // must get the same object, or these folders would be missing from the log.
  if (!installer->forceFolder(target)) {
    result.code = rCannotCreateFolder;
    result.fileName = target;
    if (!root) result.detail = rightsMessage();
    return;
  }
  // A folder that existed before may still be closed to this person, which forceFolder does not
  // notice.
  result.code = testFolderWritable(target, false);
  if (result.code > rOk) {
    result.fileName = target;
    // The advice about rights is left out as root, where sudo could not help any further.
    if (!root) result.detail = rightsMessage();
  }
}

void doInstall_Finish(TInstall *installer, TResultRec &result, bool extract) {
  initResultRec(result);
  result.where = "doInstall_Finish()";
  if (!installer || !installer->options || !installer->order) {
    result.code = rObjectNIL;
    return;
  }
  if (extract) {
    if (!installFilesExtractor) {
      result.code = rParametersErr;
      return;
    }
    // The same extraction as in doInstall_Begin, this time with writing. After a failure the
    // function ends here, before an uninstall entry, a shortcut or a log is written.
    installFilesExtractor(result, installer, true, true);
    if (result.code > rOk) return;
    initResultRec(result);
    result.where = "doInstall_Finish()";
  }
  TInstallOrderRec &order = *installer->order;
  // Must come before the log is written, because it adds the key's name and the registry folders
  // it made to the installer.
  if (order.uninstallEntry && !writeUninstallEntry(installer)) {
    // The files are there: the log keeps them removable all the same.
    writeInstallLog(installer);
    result.code = rRegistryWriteErr;
    installer->options->installed = false;
    installer->options->started = false;
    return;
  }
  // The results of both shortcut calls are not looked at: an install without a desktop or menu
  // folder still counts as done.
  if (order.desktopIcon) createDesktopShortcut(installer);
  if (order.startMenuEntry) createStartMenuShortcut(installer);
  // Written after the shortcuts, since each of them adds its file, and the menu entry also its
  // folder, to what is logged.
  writeInstallLog(installer);
  installer->options->installed = result.code <= rOk;
  installer->options->started = false;
  // Never start the program as root: the caller shows the completion text.
  if (installer->options->installed && order.startProgram && !runningAsRoot()) {
    std::string exe;
    installer->getExePath(exe);
    // Stays false when the program could not be run, and the caller then shows the completion text
    // itself.
    installer->options->started = restartAfterInstall(exe);
  }
}

bool createShortcutIn(TInstall *installer, const std::string &folder, bool withUninstallAction) {
  if (!installer || !installer->options || folder.empty()) return false;
  std::string exe;
  installer->getExePath(exe);
  const std::string name = installer->options->displayName;
  const std::string fileName = shortcutFileName(name);
  // Without a program path or a usable file name there is nothing to start or to write, and no
  // file is made.
  if (exe.empty() || fileName.empty()) return false;
  TDesktopEntry entry;
  entry.name = name;
  entry.program = exe;
  entry.workingFolder = installer->targetFolder();
  entry.icon = installer->targetFolder() + kIconPath;
  std::string text;
  if (!desktopEntryText(entry, text)) return false;
  if (withUninstallAction) {
    // The action's Exec line is made by the same rules as the entry's own.
    TDesktopEntry action = entry;
    action.arguments = {kUninstallSwitch};
    std::string actionText, execLine;
    if (!desktopEntryText(action, actionText)) return false;
    // Takes the line beginning with "Exec=" out of the second entry text, without its line end.
    // That entry differs from the first only in its argument, so quoting of the program path is
    // the same in both lines.
    for (size_t from = 0; from < actionText.size();) {
      size_t to = actionText.find('\n', from);
      if (to == std::string::npos) to = actionText.size();
      if (actionText.compare(from, 5, "Exec=") == 0) execLine = actionText.substr(from, to - from);
      from = to + 1;
    }
    if (execLine.empty()) return false;
    // "Actions=" is a key of the main group and must stand before the new group's header. If the
    // text did not end with a line end, the key would be glued to the last line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "Actions=uninstall;\n\n[Desktop Action uninstall]\nName=" + std::string(kUninstallActionName) +
            "\n" + execLine + "\n";
  }
  TResultRec result;
  std::string written;
  // Launchers on a desktop must be executable to be trusted there.
  if (!saveStoredFileBelow(result, folder, fileName, text, nullptr, &written, kStoredProgramMode)) return false;
  // Logs the path the helper reports as written, so that the uninstall looks for the file where it
  // really is.
  installer->logFile(written);
  return true;
}

bool createDesktopShortcut(TInstall *installer) {
  if (!installer || !installer->order || installer->order->allUsers) return false;  // no common desktop
  const std::string desktop = getShellFolder(sfDesktop);
  struct stat st{};
  // The desktop has to exist already and is not created. stat is used so that a desktop folder
  // reached through a link is accepted.
  if (desktop.empty() || ::stat(desktop.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return createShortcutIn(installer, desktop, false);
}

bool createStartMenuShortcut(TInstall *installer) {
  if (!installer || !installer->options || !installer->order) return false;
  const std::string menu = menuEntriesFolder(installer->order->allUsers);
  if (menu.empty()) return false;
  // The entry gets a folder of its own, named after the displayed name. forceFolder records it
  // when it is new, and the uninstall can then remove it once it is empty.
  const std::string sub = menu + "/" + installer->options->displayName + "/";
  if (!installer->forceFolder(sub)) return false;
  return createShortcutIn(installer, sub, true);
}

namespace {

// Whether the uninstall key's "DisplayIcon" (a string value) lies exactly in
// the folder (given with "/").
bool uninstallKeyIconIn(const std::string &keyName, const std::string &folderWithSlash) {
  TRegistry reg(rhLocalMachine);
  if (keyName.empty() || !reg.openKeyReadOnly(std::string(kUninstallKeyPath) + "\\" + keyName)) return false;
  // The type is asked first, so a value that is no string counts as not matching instead of being
  // read as a path.
  const TRegDataType type = reg.getDataType("DisplayIcon");
  TRegValue icon;
  const bool read = (type == rdString || type == rdExpandString) && reg.readValue("DisplayIcon", icon);
  reg.closeKey();
  if (!read) return false;
  const std::string path = toSystemPath(icon.data);
  const size_t slash = path.find_last_of('/');
  // Compares the icon's folder as a whole: "/opt/a/prog" belongs to "/opt/a/", but
  // "/opt/a/bin/prog" does not. This ties a key to one installation when several have keys of the
  // same kind.
  return slash != std::string::npos && path.substr(0, slash + 1) == folderWithSlash;
}

}  // namespace

void findUninstallKey(std::string &keyName, const std::string &appName, const std::string &programFolder) {
  keyName.clear();
  if (appName.empty()) return;
  TRegistry reg(rhLocalMachine);
  std::vector<std::string> names;
  if (!reg.getKeyNames(kUninstallKeyPath, names)) return;
  // The blank belongs to the prefix: it separates the name from the date, so for "Abc" a key
  // "Abcdef 2026-01-02" is not taken.
  const std::string prefix = upperStr(appName) + " ";
  const std::string folder = withSlash(programFolder);
  for (const std::string &name : names) {
    if (name.size() < prefix.size() || upperStr(name.substr(0, prefix.size())) != prefix) continue;
    if (uninstallKeyIconIn(name, folder)) {
      // The first matching key is returned. Several may exist for one folder, as each install
      // writes its own, which is why deleteUninstallEntries calls this repeatedly.
      keyName = name;
      return;
    }
  }
}

bool writeUninstallEntry(TInstall *installer) {
  if (!installer || !installer->options) return false;
  const TInstallOptions &options = *installer->options;
  int year, month, day, hour, minute, second, msec;
  const TDateTime now = sysNow();
  decodeDate(now, year, month, day);
  decodeTime(now, hour, minute, second, msec);
  const std::string date = std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
  // Gives names such as "Abc 2026-05-07 09.03.05", the name being appName. The time makes a later
  // install write a key of its own rather than change the earlier one.
  const std::string keyName =
      options.appName + " " + date + " " + twoDigits(hour) + "." + twoDigits(minute) + "." + twoDigits(second);
  const std::string keyPath = std::string(kUninstallKeyPath) + "\\" + keyName;
  // The registry's folders that the key brings into being are this
  // install's own, for the uninstall to remove again.
  std::vector<std::string> missing;
  // Has to run before openKey, which may create these folders. Going up from the key's file, it
  // collects folders until one exists: if "/r" exists and "/r/a/b" is needed, missing becomes
  // "/r/a/b", "/r/a".
  for (fs::path folder = registryKeyFile(rhLocalMachine, keyPath).parent_path();
       !folder.empty() && folder != folder.root_path() && !isFolder(folder.string()); folder = folder.parent_path())
    missing.push_back(folder.string());
  TRegistry reg(rhLocalMachine);
  if (!reg.openKey(keyPath, true)) return false;
  // Turned round so that parents come first, the order in which forceFolder records. A folder that
  // did not come into being is left out.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (isFolder(*it)) installer->folders.push_back(withSlash(*it));
  // Set only after the key was opened, so the log does not name a key that could not be created.
  installer->setValue("UninstallKey", keyName);
  std::string exe;
  installer->getExePath(exe);
  reg.writeString("DisplayName", options.displayName);
  reg.writeString("UninstallString", "\"" + exe + "\" /action=uninstall");
  // More than a picture: uninstallKeyIconIn takes the folder from this value to tell whose key it
  // is. If it pointed outside the program folder, the key would no longer be found or removed.
  reg.writeString("DisplayIcon", exe);
  reg.writeString("Publisher", options.publisher);
  reg.writeString("URLInfoAbout", options.infoAddress);
  reg.writeString("DisplayVersion", options.version);
  reg.writeInteger("EstimatedSize", options.estimatedSize);
  // The same date without hyphens, for example "20260507".
  reg.writeString("InstallDate", std::to_string(year) + twoDigits(month) + twoDigits(day));
  reg.writeInteger("NoModify", 1);
  reg.writeInteger("NoRepair", 1);
  reg.closeKey();
  return true;
}

bool writeInstallLog(TInstall *installer) {
  if (!installer || !installer->options) return false;
  const std::string target = installer->targetFolder();
  if (target.empty()) return false;
  // An install into an installation of this program keeps what the earlier
  // installs made and is still there (files, folders, uninstall keys), so
  // that the uninstall removes every install's traces, not the last one's.
  std::vector<std::string> earlierFiles, earlierDirs, earlierKeys;
  TInstallLogEntries earlier;
  if (readOwnInstallLog(target, earlier)) {
    const std::string entryName = shortcutFileName(installer->options->displayName);
    // The sets start with what this install has recorded. insert(...).second is false for a path
    // already known, so each path appears once even when both logs name it.
    std::set<std::string> seenFiles, seenDirs, seenKeys;
    for (const std::string &file : installer->files) seenFiles.insert(lexicallyNormal(file));
    for (const std::string &dir : installer->folders) seenDirs.insert(lexicallyNormal(dir));
    for (const std::string &line : installer->values)
      if (startsWithNoCase(line, "UninstallKey=")) seenKeys.insert(line.substr(13));
    for (const std::string &file : earlier.files) {
      const std::string path = lexicallyNormal(file);
      if (path.empty() || path[0] != '/' || !seenFiles.insert(path).second) continue;
      // Earlier files are taken over only if they still exist and pass the same check as in the
      // uninstall, so stale or foreign lines do not pass from log to log.
      if (isRegularFile(path) && mayRemoveFile(path, target, entryName)) earlierFiles.push_back(path);
    }
    for (const std::string &dir : earlier.dirs) {
      const std::string path = lexicallyNormal(dir);
      if (path.empty() || path[0] != '/' || !seenDirs.insert(path).second) continue;
      if (isFolder(path) && mayRemoveFolder(path, target)) earlierDirs.push_back(withSlash(path));
    }
    const std::string folder = withSlash(lexicallyNormal(target));
    // A key is kept while it still exists and its icon lies in this folder; keys already removed
    // drop out here.
    for (const std::string &key : earlier.keys)
      if (!key.empty() && seenKeys.insert(key).second && uninstallKeyIconIn(key, folder)) earlierKeys.push_back(key);
  }
  // Starts with the UTF-8 byte order mark and an empty line; the lines end with CR LF.
  std::string text = "\xEF\xBB\xBF\r\n";
  text += std::string("LogFileType=") + kInstallLogFileType + "\tinstaller logfile\t3.0\r\n";
  // readOwnInstallLog compares this line with the folder the log lies in. Without it the next
  // install would not recognise this one and would neither clear old files nor take over entries.
  text += "PgmPath=" + installer->order->DestPath8 + "\r\n";
  text += "PgmVersion=" + installer->options->version + "\r\n";
  for (const std::string &key : earlierKeys) text += "UninstallKey=" + key + "\r\n";
  for (const std::string &line : installer->values) text += line + "\r\n";
  for (const std::string &file : earlierFiles) text += "File=" + file + "\r\n";
  for (const std::string &file : installer->files) text += "File=" + file + "\r\n";
  // Folders were recorded parents first, so they are written backwards, deepest first. The earlier
  // ones follow in their own order, which is why the uninstall sorts the folders once more.
  for (auto it = installer->folders.rbegin(); it != installer->folders.rend(); ++it) text += "Dir=" + *it + "\r\n";
  for (const std::string &dir : earlierDirs) text += "Dir=" + dir + "\r\n";
  TResultRec result;
  // Replaces the earlier log, which has been read above by now. The log does not list itself;
  // uninstallProgram removes it by its fixed name.
  return saveStoredFileBelow(result, target, kInstallLogPath, text);
}

void buildInstalledMessage(std::string &text, bool withRestartNote) {
  text = getPhraseByIDCR(74) + "\r";
  if (withRestartNote) text += getPhraseByIDCR(140) + "\r";
  const std::string program = getPgmSet().programFile;
  const size_t slash = program.find_last_of('/');
  // Phrase 141 gets the program's file name without its folder, in quotes. With no slash in the
  // path the whole text is used.
  text += "\r" + getPhraseByID1(141, "\"" + (slash == std::string::npos ? program : program.substr(slash + 1)) + "\"");
}

std::vector<std::string> restartArguments(const std::string &message) {
  std::vector<std::string> args = {"/multistart"};
  // The message holds line breaks and quotes; Base64 turns it into one plain argument.
  if (!message.empty()) args.push_back("/ShowMsg=" + encodeBase64(message));
  return args;
}

bool restartAfterInstall(const std::string &programPath) {
  // Refuses as root even when called directly, in addition to the check in doInstall_Finish. The
  // completion text goes along as an argument for the new program to show.
  if (programPath.empty() || runningAsRoot()) return false;
  std::string text;
  buildInstalledMessage(text, true);
  return runProgram(programPath, restartArguments(text), swShow, false);
}

// --- install order on the command line ----------------------------------------------

void installOrderToCommandStr(std::string &bytes, TInstallOrderRec &order) {
  // Seven bytes: two for this size, low byte first (7, 0), and five for the flags, each 0 or 1.
  // The caller's record is changed as well, and checkInstallOrderText later compares this number.
  order.SizeOfRec = 7;
  std::string payload;
  payload += char(order.SizeOfRec & 0xFF);
  payload += char(order.SizeOfRec >> 8);
  for (bool flag : {order.desktopIcon, order.startMenuEntry, order.allUsers, order.uninstallEntry, order.startProgram})
    payload += char(flag ? 1 : 0);
  // The folder stands between two tabs behind the fixed bytes, so its length need not be stored.
  payload += "\t" + order.DestPath8 + "\t";
  TCommandStr stream;
  stream.reset(0);
  stream.addRec(1, '(', 0, payload);
  bytes = stream.buffer;
}

bool commandStrToInstallOrder(const std::string &bytes, TInstallOrderRec &order) {
  TCommandStr stream;
  stream.setText(bytes);
  TCommandRec rec;
  for (int r = stream.readRec(rec); r == rrRecord; r = stream.readRec(rec)) {
    // Records of other kinds are skipped. The first one that fits decides the result, and any
    // after it are not read.
    if (rec.id != '(' || rec.group != 1) continue;
    uint8_t head[7] = {};
    std::string rest;
    if (!splitSizedStruct(rec, head, sizeof head, rest)) return false;
    order.SizeOfRec = uint16_t(head[0] | (head[1] << 8));
    order.desktopIcon = head[2] != 0;
    order.startMenuEntry = head[3] != 0;
    order.allUsers = head[4] != 0;
    order.uninstallEntry = head[5] != 0;
    order.startProgram = head[6] != 0;
    std::string ignored;
    // After the seven bytes the rest is "\t/opt/a/\t". The first call takes the empty field before
    // the tab, the second the folder. The flags are already set when an empty folder makes the
    // function return false, so order must not be used then.
    takeTabField(ignored, rest);
    std::string path = rest;
    takeTabField(path, rest);
    order.DestPath8 = path;
    return !order.DestPath8.empty();
  }
  return false;
}

// Reads the text back as the receiving run would and compares the size and the folder. The five
// flags are not part of the comparison.
bool checkInstallOrderText(const std::string &base64Text, const TInstallOrderRec &order) {
  std::string bytes;
  if (!decodeBase64(base64Text, bytes) || bytes.empty()) return false;
  TInstallOrderRec read;
  if (!commandStrToInstallOrder(bytes, read)) return false;
  return read.SizeOfRec == order.SizeOfRec && read.DestPath8 == order.DestPath8;
}

std::vector<std::string> elevatedInstallArguments(TInstallOrderRec &order) {
  std::string bytes;
  installOrderToCommandStr(bytes, order);
  if (bytes.empty()) return {};
  const std::string text = encodeBase64(bytes);
  // The encoded order is tried out before it is handed on. An empty list means that it could not
  // be passed, and runInstallElevated then starts nothing.
  if (text.empty() || !checkInstallOrderText(text, order)) return {};
  return {"/elevated=runas", "/multistart", "/action=install.cs", "/install.cs=" + text};
}

bool runInstallElevated(TInstallOrderRec &order) {
  const std::vector<std::string> args = elevatedInstallArguments(order);
  if (args.empty()) return false;
  return runProgram(getPgmSet().programFile, args, swShowNormal, false);
}

void doInstall_byCommandStr(TResultRec &result, const std::string &bytes, TInstallOptions *options) {
  initResultRec(result);
  result.where = "doInstall_byCommandStr()";
  if (bytes.empty() || !options) {
    result.code = rParametersErr;
    return;
  }
  TInstallOrderRec order;
  if (!commandStrToInstallOrder(bytes, order)) {
    result.code = rDataError;
    return;
  }
  // The installer points to order and options instead of owning them; both live until the two
  // steps are through. The caller finds installed and started in its options afterwards.
  TInstall installer(options, &order);
  doInstall_Begin(&installer, result, true);
  if (result.code <= rOk) doInstall_Finish(&installer, result, true);
}

void doInstall_byCommandlineParameter(TResultRec &result, TInstallOptions *options,
                                      const std::string *valueOverride) {
  initResultRec(result);
  result.where = "doInstall_byCommandlineParameter()";
  if (!options) {
    result.code = rObjectNIL;
    return;
  }
  // A given text replaces the command line's value. It is the Base64 text that
  // elevatedInstallArguments puts behind "/install.cs=".
  const std::string value = trimStr(valueOverride ? *valueOverride : getPgmParams().getParamValue("install.cs"));
  if (value.empty()) {
    result.code = rParametersErr;
    return;
  }
  std::string bytes;
  // Text that is no Base64, or that decodes to nothing, is damaged data (rDataError), whereas a
  // missing value counts as a wrong call (rParametersErr).
  if (!decodeBase64(value, bytes) || bytes.empty()) {
    result.code = rDataError;
    return;
  }
  doInstall_byCommandStr(result, bytes, options);
}

// --- uninstall -------------------------------------------------------------------------------

namespace {

// The program's own settings key of the person ("\Software\Quelm\Vaultra").
std::string programSettingsKey(const std::string &appName) {
  const std::string &key = getPgmSet().registryKey;
  return key.empty() ? "\\Software\\Quelm\\" + appName : key;
}

// Removes a registry hive's folder that the removal of a key left empty.
void removeEmptyHiveFolder(TRegHive hive) {
  ::rmdir((registryRootFolder() / (hive == rhLocalMachine ? "LocalMachine" : "CurrentUser")).c_str());
}

}  // namespace

TStandardResult uninstallProgram(TInstallOptions *options, TUninstallReport *report,
                                 const std::string &programFolderGiven) {
  TUninstallReport ownReport;
  // The report is optional; with a null pointer the results go into a local one, and the code
  // below need not ask.
  TUninstallReport &out = report ? *report : ownReport;
  out = TUninstallReport();
  std::string folder = programFolderGiven.empty() ? getPgmSet().systemFolder : programFolderGiven;
  folder = lexicallyNormal(folder);
  // Only an absolute folder is accepted, since a relative one would depend on the current folder.
  if (folder.empty() || folder[0] != '/') return rFileNotFound;
  const std::string logName = folder + "/" + kInstallLogPath;
  std::string text;
  BOMType bom = bomNotTested;
  // Without a readable log it is not known what was installed, so nothing is removed. The text
  // stays in memory, which is why the log file can be deleted before the folders.
  if (loadTextFileAsUtf8(text, logName, bom, kInstallLogLimit) > rOk || text.empty()) return rFileNotFound;
  // Without the right to change the program folder nothing is touched.
  if (::access(folder.c_str(), W_OK) != 0 || ::access((folder + "/System").c_str(), W_OK) != 0)
    return rCannotDeleteFile;

  const std::vector<std::string> lines = textLines(text);
  TInstallOptions info;
  getInstallAppInfo(info);
  const TInstallOptions &names = options ? *options : info;
  const std::string entryName = shortcutFileName(names.displayName);
  // Files, last written first.
  std::vector<std::string> dirs, keys;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (startsWithNoCase(*it, "file=")) {
      const std::string raw = trimStr(it->substr(5));
      if (raw.empty()) continue;
      const std::string path = lexicallyNormal(raw);
      // Data files are kept even when the log names them. Relative paths and places that
      // mayRemoveFile does not allow are passed over without a report.
      if (path.empty() || path[0] != '/' || hasKeptExtension(path) || !mayRemoveFile(path, folder, entryName))
        continue;
      // A file already gone, or replaced by a link or a folder, is no failure and is not reported.
      if (!isRegularFile(path)) continue;
      // One file that cannot be deleted does not stop the rest; it is noted for runUninstallJob to
      // show.
      if (::unlink(path.c_str()) != 0) out.resisted.push_back(path);
    } else if (startsWithNoCase(*it, "dir=")) {
      const std::string raw = trimStr(it->substr(4));
      const std::string path = lexicallyNormal(raw);
      // Only collected here: the folders can go once their files and the registry keys stored in
      // them are gone.
      if (!path.empty() && path[0] == '/' && mayRemoveFolder(path, folder)) dirs.push_back(path);
    } else if (startsWithNoCase(*it, "uninstallkey=")) {
      keys.push_back(trimStr(it->substr(13)));
    }
  }
  ::unlink(logName.c_str());
  // The registry keys before the folders: removing them empties the
  // registry's folders that the install made. Every install into this
  // folder left a key, named in the log; each goes when it is this folder's.
  TRegistry machine(rhLocalMachine);
  // The key's name comes from the log, so it is checked once more against this folder before
  // deletion.
  for (const std::string &key : keys)
    if (uninstallKeyIconIn(key, folder + "/") && machine.deleteKey(std::string(kUninstallKeyPath) + "\\" + key))
      ++out.removedKeys;
  // Finds further keys of this folder that the log does not name.
  out.removedKeys += deleteUninstallEntries(names.appName, folder + "/");
  // The settings the program keeps for the person, when this installation's
  // program wrote them last (another installation's stay).
  TRegistry user(rhCurrentUser);
  const std::string settingsKey = programSettingsKey(names.appName);
  if (user.openKeyReadOnly(settingsKey)) {
    const std::string exec = lexicallyNormal(user.readString("Exec"));
    user.closeKey();
    // The settings go only when the program path stored in them lies in this folder. With two
    // installations, the one whose program wrote last keeps its settings when the other is
    // removed.
    if (!exec.empty() && isBelowOrAt(exec, folder, false) && user.deleteKey(settingsKey))
      removeEmptyHiveFolder(rhCurrentUser);
  }
  // Deepest first, so that each folder is empty when its turn comes, however
  // the log orders them (an update adds the earlier installs' folders).
  sortDeepestFirst(dirs);
  // Failures are ignored: a folder still holding data files or the person's own files simply
  // stays.
  for (const std::string &dir : dirs) ::rmdir(dir.c_str());
  // Also returned when single files resisted, so callers have to look at the report as well.
  return rOk;
}

int deleteUninstallEntries(const std::string &appName, const std::string &programFolder) {
  int removed = 0;
  TRegistry reg(rhLocalMachine);
  // Removes at most three keys. Each round searches afresh, as the key found before is gone by
  // then. A failed deletion must end the loop, or the same key would be found again.
  for (int i = 0; i < 3; ++i) {
    std::string key;
    findUninstallKey(key, appName, programFolder);
    if (key.empty() || !reg.deleteKey(std::string(kUninstallKeyPath) + "\\" + key)) break;
    ++removed;
  }
  return removed;
}

std::vector<int> programProcessesIn(const std::string &programFolder) {
  std::vector<int> found;
  std::string folder = lexicallyNormal(programFolder);
  if (folder.empty() || folder[0] != '/') return found;
  // The folder as the system names a running program's file (links resolved).
  std::vector<std::string> folders = {folder};
  if (char *real = ::realpath(folder.c_str(), nullptr)) {
    // If "/opt/a" is a link to "/data/a", processes show up under "/data/a", so both names are
    // searched. realpath allocates its result, hence the free.
    if (real != folder) folders.push_back(real);
    std::free(real);
  }
  const auto exeOf = [](long pid) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so the text is built from the returned length. When a
    // process has ended or its link may not be read, the result is empty and the process is passed
    // over.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    std::string path(buffer, size_t(n));
    // A program file replaced or removed while it runs still runs.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    return path;
  };
  const long self = long(::getpid()), parent = long(::getppid());
  // The loader that started this run ends on its own; it is no running program.
  const std::string parentExe = exeOf(parent);
  const size_t slash = parentExe.find_last_of('/');
  // The parent is left out only when its file has the loader's name; any other parent running from
  // the folder counts as a running program.
  const bool parentIsLoader = slash != std::string::npos && parentExe.substr(slash + 1) == kLoaderFileName;
  DIR *proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent *entry = ::readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only entries that are numbers throughout are processes: "self" gives 0 and is skipped, and
    // "12x" stops at the "x". This run itself is left out too, or the uninstall would wait for its
    // own end.
    if (pid <= 0 || *end != '\0' || pid == self || (pid == parent && parentIsLoader)) continue;
    const std::string exe = exeOf(pid);
    if (exe.empty()) continue;
    for (const std::string &f : folders)
      if (isBelowOrAt(exe, f, false)) {
        found.push_back(int(pid));
        // One match is enough; without leaving the loop a process could be listed once for each of
        // the two folder names.
        break;
      }
  }
  ::closedir(proc);
  // The order in which /proc is read is not fixed, so sorting gives callers a stable list.
  std::sort(found.begin(), found.end());
  return found;
}

bool runUninstallJob() {
  TInstallOptions options;
  getInstallAppInfo(options);
  // A program still running from the folder keeps writing its settings and
  // would leave them behind: it ends first, or nothing is removed.
  const std::string folder = getPgmSet().systemFolder;
  // Looked up again after each OK, so the answer alone does not let the uninstall begin while a
  // program still runs.
  while (!programProcessesIn(folder).empty()) {
    std::string text = translateText(
        "Vaultra läuft noch aus diesem Ordner:#13#%1#13#Bitte beenden Sie das Programm und wählen Sie dann "
        "\"OK\". Solange es läuft, wird nichts entfernt.",
        lngGerman).text;
    replaceLineBreakMarks(text, "\r");
    replacePlaceholders(text, withoutSlash(folder));
    // Cancelling ends the job with true although nothing was removed: it is the person's choice
    // and no failure.
    if (uiHooks().askQuestion(TMsgKind::Warning, "", text, {mrOk, mrCancel}, mrCancel) != mrOk) return true;
  }
  TUninstallReport report;
  const TStandardResult code = uninstallProgram(&options, &report);
  // This code comes from the check for write access, made before the first deletion, so the
  // installation is still complete when the message appears.
  if (code == rCannotDeleteFile) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(144));
    return false;
  }
  if (code > rOk) return false;
  // Files that resisted are listed for the person, and the job still counts as done.
  if (!report.resisted.empty()) {
    std::string text = getPhraseByIDCR(143);
    for (const std::string &path : report.resisted) text += "\r" + path;
    uiHooks().showMessage(TMsgKind::Warning, "", text);
  }
  return true;
}

bool runInstallByCommandLine(TResultRec &result, bool &restarted) {
  TInstallOptions options;
  getInstallAppInfo(options);
  doInstall_byCommandlineParameter(result, &options);
  // Tells the caller whether the installed program was started. Success or failure of the install
  // is in result, since the return value is true either way.
  restarted = options.started;
  return true;
}
