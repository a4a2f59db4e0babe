#pragma once
// Starting other programs, and facts about the running one.
//
// A program is always started with an argument vector through posix_spawn,
// never through a shell, so no character of an argument can change what is
// run. The started program inherits no descriptor of ours beyond standard
// input, output and error (our files are close-on-exec as well), so it can
// never keep one of our lock files alive. Documents and links are opened with
// "xdg-open". "Elevated" starts run as the same user: the program installs
// into the user's own folders and needs no other rights.
//
// Programs started without waiting are reaped later (at the next start or
// wait), so none of them stays behind as a zombie.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct TProcessResult {
  bool started = false;   // the process was created
  pid_t pid = -1;
  bool exited = false;    // it ended while we waited
  bool timedOut = false;  // the wait ended before the process did
  int exitCode = -1;      // exit status; 128 + signal number when killed by a signal
  int error = 0;          // errno of a failed start
};

// Wait modes of startProcess.
constexpr int kNoWait = 0;
constexpr int kWaitForever = -1;

// Starts program (a path, or a bare name looked up in PATH) with the given
// arguments (not including the program itself, which becomes argument 0).
// workingFolder: "" keeps ours. waitMs: kNoWait, kWaitForever or a time limit
// in milliseconds.
TProcessResult startProcess(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingFolder = std::string(), int waitMs = kNoWait);

// Children started without waiting are reaped once they have ended: at the
// next start, and whenever the program calls reapEndedChildren (the window
// program does so about every second), so that none stays behind as a
// zombie. childrenStartedWithoutWait counts those not yet reaped.
void reapEndedChildren();
size_t childrenStartedWithoutWait();

// A child started without waiting whose end is wanted later: when the reaping
// finds it ended, its exit code is kept for watchedChildEnded. The code is -1
// when the child was reaped elsewhere (by waitForProcess, which tells it).
void watchChild(pid_t pid);
// True once the watched child has ended, with its exit code; it is no
// longer watched then. False while it runs, and for a child not watched.
bool watchedChildEnded(pid_t pid, int &exitCode);
// Stops watching a child; it is reaped as any other.
void unwatchChild(pid_t pid);

// Waits for a process started by startProcess; timeoutMs < 0 waits without
// limit. True when it ended (exitCode filled), False on timeout or error.
bool waitForProcess(pid_t pid, int timeoutMs, int &exitCode);

// Waits for a process started without waiting, calling pump (when given)
// about every 50 ms so that the windows stay painted meanwhile. A process
// still running after timeoutMs (< 0: no limit) is killed and reaped; the
// result then says timedOut. started is false for no process.
TProcessResult waitForProcessPumping(pid_t pid, int timeoutMs, const std::function<void()> &pump);

// The executable a program name stands for: a name with a "/" as it is
// (when it may be run), a bare name looked up in PATH (a regular file we may
// run); "" when there is none.
std::string findProgramInPath(const std::string &name);

// Opens a file, folder or link with the desktop's chosen program (xdg-open),
// without waiting. False when xdg-open could not be started or the target is
// empty.
bool openDocument(const std::string &target);

// Splits a command-line text into arguments by the usual rules of such texts:
// blanks and tabs separate, double quotes group (a doubled quote inside
// quotes is one quote), backslashes are literal except before a double quote
// (2n backslashes + quote: n backslashes and the quote groups; 2n+1: n
// backslashes and a literal quote). No variable, wildcard or other
// character has any meaning.
std::vector<std::string> splitCommandLine(const std::string &commandLine);

// Full path of the running program file (/proc/self/exe); "" when unknown.
std::string getOwnExecutablePath();
// The running program's command-line arguments without the program name
// (/proc/self/cmdline).
std::vector<std::string> getOwnArguments();

// Handing a secret (a login, a sealed user record, a link credential) to a
// program of our own that we start: it never goes on the command line, where
// every user of the machine can read it. The sender writes it into a one-time
// file with a random name and mode 0600 in the runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder) and passes only the file's
// name. The receiver takes a bare name only (no folder part), reads the file
// once and deletes it, and refuses a file that is older than 30 seconds, not
// its user's, readable by others, or a link.
// False when the file cannot be written.
bool writeOneTimeFile(const std::string &secret, std::string &fileName);
// False (secret empty) when the file is missing, refused or unreadable; a
// refused file is deleted all the same when it is the user's.
bool readOneTimeFile(const std::string &fileName, std::string &secret);
// The folder of the one-time files, with trailing "/".
std::string oneTimeFileFolder();
// The seconds a one-time file is valid (30); tests shorten it.
int oneTimeFileLifetime();
void setOneTimeFileLifetime(int seconds);
// The sender's side of "nothing secret stays on disk": removes the one-time
// file once its lifetime is over, unless the receiver took it before. A
// small child process waits (it holds no descriptor of ours), so the file
// goes even when this program ends first or the started program never reads
// it; the child ends as soon as the file is gone. Returns the child's id, -1 when none could be started (the file is
// then removed at once).
pid_t removeOneTimeFileLater(const std::string &fileName);

// Priority classes as the program names them.
constexpr int kNormalPriorityClass = 32;
constexpr int kHighPriorityClass = 128;
// Sets the own process's scheduling priority for the class (normal: nice 0,
// high: nice -5, which needs the right to raise priority). False when the
// system refused.
bool setProcessPriorityClass(int priorityClass);
