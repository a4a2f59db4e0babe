#pragma once
// Where and as what the program runs: one process-wide record, plus starting
// other programs (and the program itself again), the process priority, and
// paths kept relative to the data folder with the "*DataPath*" placeholder so
// that they survive a move of the data folder.
//
// Programs are started with an argument vector, never through a shell; a
// parameter text is split into arguments by the usual command-line quoting
// rules (platform/Process.h), and no character in it has any other meaning.
// Logins and other secrets never go on a command line: pass them through a
// one-time file instead.

#include <cstdint>
#include <string>
#include <vector>

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", upper-case hexadecimal.
std::string guidToString(const TGUID &guid);
// A new random GUID (version 4).
TGUID newGuid();

// The program environment. Texts are UTF-8; folders end with "/".
struct TPgmSet {
  std::string programFile;      // full name of the program file
  std::string programFolder;    // its folder
  std::string systemFolder;     // the folder whose "System" sub-folder holds the system files
  std::string commWindowName;   // the communication window's title, "Quelm Vaultra Comm"
  bool isFirstInstance = false; // no other instance's window existed when it was set
  bool lngFileBesideProgram = false;
  std::string productName;      // "Vaultra"
  std::string versionText;      // "2026-05"
  std::string registryKey;      // "\Software\Quelm\Vaultra"
  std::string dataFolder;       // the data folder in use ("" until a database is open)
  bool memoryError = false;     // a guarded allocation failed
  TGUID processGuid;            // identifies this run of the program
};

// The program's one TPgmSet, cleared and filled (fillPgmSet) on first use.
TPgmSet &getPgmSet();

// The title of the communication window through which a second instance
// talks to the first.
inline constexpr const char *kCommWindowName = "Quelm Vaultra Comm";

std::string getProgramFileName();
// programFile from the running program (/proc/self/exe), programFolder and
// systemFolder its folder, a new processGuid.
void fillPgmSet(TPgmSet &record);

// The start-up entries of the setup layer: shows "Error: PgmSet not
// initialized" when programFile is empty, sets commWindowName and, unless
// already set, isFirstInstance when no window of that title exists (asked
// through the window probe).
void setupPgmSetEntries(TPgmSet &record);
// Whether a top-level window (communication end point) of that title exists.
// The inter-process layer installs the real probe; until then none is known.
using TWindowProbe = bool (*)(const std::string &windowName);
TWindowProbe setWindowProbe(TWindowProbe probe);

// Show commands (how the started program's window is shown; the desktop
// decides on Linux, the value is passed on for callers that care).
constexpr int swHide = 0;
constexpr int swShowNormal = 1;
constexpr int swShow = 5;

// Starts exe with the parameters (split into arguments), working folder the
// exe's folder. With wait, waits without limit for the end. True when the
// process was created; False for an empty exe or a failed start.
bool runProgram(const std::string &exe, const std::string &params, int showCommand, bool wait);
// The same with the arguments already apart.
bool runProgram(const std::string &exe, const std::vector<std::string> &args, int showCommand, bool wait);
// Starts the file "with raised rights" (the same user here), not waiting.
bool runProgramAsAdmin(const std::string &file, const std::string &params);
// Fills the record when programFile is empty; with addMultistart appends
// " multistart" unless the parameters already contain it (any case); then
// starts programFile with them, not waiting.
bool restartProgram(TPgmSet &record, std::string params, bool addMultistart);

// Seam for tests and for the shell: what actually starts a process. The
// default is platform/Process's startProcess; returns whether it started.
using TProgramStarter = bool (*)(const std::string &exe, const std::vector<std::string> &args,
                                 const std::string &workingFolder, bool wait);
TProgramStarter setProgramStarter(TProgramStarter starter);

// The own process's priority class (32 normal, 128 high). The class last set
// is remembered; setting it again does nothing.
void setHighPriority();
void setNormalPriority();
using TPrioritySetter = bool (*)(int priorityClass);
TPrioritySetter setPrioritySetter(TPrioritySetter setter);

// "*DataPath*" + the rest of the path (from the data folder's trailing
// delimiter on) when the path lies in the data folder; else the path.
void replaceDataPathByPlaceholder(std::string &out, const std::string &path);
// True when the path begins with "*DataPath*" (any case).
bool hasDataPathPlaceholder(const std::string &path);
// A path with the placeholder: the rest (less one leading separator) behind
// the folder; the folder alone when nothing is left or the folder is empty.
// Other paths unchanged. Backslashes in the rest become "/".
void expandDataPathPlaceholder(std::string &out, const std::string &path, const std::string &folder);

// The login name of the user (at most 256 characters); "" when unknown.
void getWindowsUserName(std::string &out);
// Replaces every "*UserName*" (any case) by the user's login name, when the
// text holds a "*" and the name is known.
void replaceUserNamePlaceholder(std::string &text);

// Appends a blank and the parameter, in double quotes when it holds a
// character of code 32 or less and does not begin with a double quote;
// nothing for an empty parameter.
void appendQuotedParam(std::string &commandLine, const std::string &param);
