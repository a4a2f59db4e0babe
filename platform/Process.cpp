/*
 * Starts child programs, waits for them or reaps them later, and passes short-lived secrets
 * between programs as one-time files. Two process-wide tables tie the process part together: a
 * list of children still to be reaped and a map of watched children whose exit codes are kept. A
 * child started without waiting, or whose wait ran out, goes on the list; reapEndedChildren later
 * takes it off and stores its code in the map if it is watched. Neither table is locked, so calls
 * that touch them must not overlap. A one-time file is written, its name handed over, and the file
 * read once or removed by a forked helper.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <thread>

#include "platform/Files.h"

extern char **environ;

namespace {

// Children started without waiting, reaped as soon as they have ended.
std::vector<pid_t> &detachedChildren() {
  static std::vector<pid_t> pids;
  return pids;
}

// Watched children: no value while they run, their exit code once reaped.
std::map<pid_t, std::optional<int>> &watchedChildren() {
  static std::map<pid_t, std::optional<int>> children;
  return children;
}

// Follows the shell's convention for signals: a child ended by SIGKILL (9) gives 137, so a code
// above 128 may mean a signal or the program's own exit code.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

void reapEndedChildren() {
  auto &pids = detachedChildren();
  pids.erase(std::remove_if(pids.begin(), pids.end(),
                            [](pid_t pid) {
                              int status = 0;
                              pid_t r = ::waitpid(pid, &status, WNOHANG);
                              // ECHILD means the child was already collected elsewhere. It counts
                              // as ended, or its pid would stay on the list for good, but its exit
                              // code is lost and a watcher gets -1.
                              const bool ended = r == pid || (r < 0 && errno == ECHILD);
                              if (ended) {
                                auto watched = watchedChildren().find(pid);
                                if (watched != watchedChildren().end())
                                  watched->second = r == pid ? exitCodeOf(status) : -1;
                              }
                              return ended;
                            }),
             pids.end());
}

size_t childrenStartedWithoutWait() { return detachedChildren().size(); }

// The exit code is filled in only by reapEndedChildren, so the pid has to be on the detached list
// as well. Watching a pid twice keeps the first entry, with any code already stored in it.
void watchChild(pid_t pid) {
  if (pid > 0) watchedChildren().emplace(pid, std::nullopt);
}

// Reports an end once: the entry is erased with the true result, and a later call for the same pid
// returns false. False also covers a child still running and a pid that is not watched; exitCode
// is -1 then.
bool watchedChildEnded(pid_t pid, int &exitCode) {
  exitCode = -1;
  auto &watched = watchedChildren();
  auto it = watched.find(pid);
  if (it == watched.end()) return false;
  if (!it->second) {
    reapEndedChildren();
    it = watched.find(pid);
  }
  if (!it->second) return false;
  exitCode = *it->second;
  watched.erase(it);
  return true;
}

// Only the interest in the exit code ends here; the pid stays on the detached list and is still
// reaped.
void unwatchChild(pid_t pid) { watchedChildren().erase(pid); }

// A negative timeout blocks until the child ends, 0 takes a single look, and a positive one polls.
// exitCode is -1 whenever the result is false.
bool waitForProcess(pid_t pid, int timeoutMs, int &exitCode) {
  exitCode = -1;
  if (pid <= 0) return false;
  auto &pids = detachedChildren();
  // While this call waits, the pid must not be on the list too. Taking it off first also keeps
  // repeated waits that run out from listing it twice.
  pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
  int status = 0;
  if (timeoutMs < 0) {
    for (;;) {
      pid_t r = ::waitpid(pid, &status, 0);
      if (r == pid) break;
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    exitCode = exitCodeOf(status);
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      exitCode = exitCodeOf(status);
      return true;
    }
    // Nothing is left to reap after such an error, so the pid does not go back on the list. An
    // interrupted call goes on to the deadline check instead.
    if (r < 0 && errno != EINTR) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      pids.push_back(pid);  // still ours to reap later
      return false;
    }
    // The pauses grow 1, 2, 4, 8, 16 and then 20 ms, so short programs are noticed quickly and
    // long ones cost little. The last pause is cut so that it does not run past the deadline.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

TProcessResult startProcess(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingFolder, int waitMs) {
  TProcessResult result;
  reapEndedChildren();
  if (program.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<char *> argv;
  // The pointers refer to the caller's strings, which outlive the spawn call; posix_spawn takes
  // non-const pointers but does not change the text.
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only. It happens before the program is executed, so a relative
  // program path containing a slash is resolved from workingFolder.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Belt and braces beside close-on-exec: nothing but 0-2 reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked or ignored signal would stay so in the new program. The child therefore starts with
  // an empty mask and with SIGPIPE and SIGCHLD at their defaults.
  sigset_t noSignals, defaults;
  sigemptyset(&noSignals);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &noSignals);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags the mask and the default set above have no effect.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  bool searchPath = program.find('/') == std::string::npos;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn functions return the error number itself and do not report through errno.
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.started = true;
  result.pid = pid;
  if (waitMs == kNoWait) {
    detachedChildren().push_back(pid);
    return result;
  }
  int exitCode = -1;
  if (waitForProcess(pid, waitMs, exitCode)) {
    result.exited = true;
    result.exitCode = exitCode;
  } else {
    // The child is not killed when the wait runs out: it keeps running, and waitForProcess has put
    // it on the list for a later reap.
    result.timedOut = true;
  }
  return result;
}

std::string findProgramInPath(const std::string &name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char *path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // With PATH "/a:/b" (length 5) the rounds start at 0 and 3; the next start, 6, ends the loop.
  // Empty entries are skipped, not taken as the current folder.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(start, colon - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      struct stat st {};
      // Folders can pass the X_OK test as well, hence the check for a regular file.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = colon + 1;
  }
  return std::string();
}

// Waits in slices of 50 ms and runs pump between them. The time limit is looked at only after a
// slice and its pump, so the wait can exceed timeoutMs by that much; a negative timeoutMs sets no
// limit.
TProcessResult waitForProcessPumping(pid_t pid, int timeoutMs, const std::function<void()> &pump) {
  TProcessResult result;
  if (pid <= 0) return result;
  result.started = true;
  result.pid = pid;
  const auto begin = std::chrono::steady_clock::now();
  for (;;) {
    if (waitForProcess(pid, 50, result.exitCode)) {
      result.exited = true;
      return result;
    }
    if (pump) pump();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    if (timeoutMs >= 0 && elapsed > timeoutMs) {
      ::kill(pid, SIGKILL);
      // The killed child still has to be reaped. If that takes longer than 5 seconds,
      // waitForProcess leaves the pid on the detached list.
      int ignored = 0;
      waitForProcess(pid, 5000, ignored);
      result.timedOut = true;
      result.exitCode = -1;
      return result;
    }
  }
}

bool openDocument(const std::string &target) {
  if (target.empty()) return false;
  // A name starting with "-" would be read as an option of xdg-open.
  std::string arg = target[0] == '-' ? "./" + target : target;
  // True means that xdg-open was started, not that it could open the target.
  return startProcess("xdg-open", {arg}).started;
}

// Splits at whitespace outside quotes, with the Windows rules for backslashes before a quote. A
// quote left open runs to the end of the line.
std::vector<std::string> splitCommandLine(const std::string &commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  size_t i = 0, n = commandLine.size();
  while (i < n) {
    char c = commandLine[i];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (inArg) {
        args.push_back(current);
        current.clear();
        inArg = false;
      }
      ++i;
      continue;
    }
    // Set before the character is looked at, so that a bare pair of quotes yields an empty
    // argument.
    inArg = true;
    if (c == '\\') {
      size_t count = 0;
      while (i < n && commandLine[i] == '\\') {
        ++count;
        ++i;
      }
      // Backslashes are special only before a quote, where each pair gives one. Three and a quote
      // give one backslash and a literal quote; two and a quote give one backslash, and the quote
      // opens or closes a quoted part.
      if (i < n && commandLine[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2) {
          current += '"';
          ++i;
        }
        // even: the quote is handled by the next round
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote and the quoted part goes on: "a""b"
      // gives a"b.
      if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArg) args.push_back(current);
  return args;
}

std::string getOwnExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero; its return value is the length.
  buffer.resize(size_t(n));
  return buffer;
}

std::vector<std::string> getOwnArguments() {
  std::vector<std::string> args;
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
  }
  ::close(fd);
  size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) end = bytes.size();
    // The arguments are separated by zero bytes, and the first, the program's name, is left out.
    // Empty arguments are kept: prog, -x and an empty one give "-x" and "".
    if (!first) args.push_back(bytes.substr(pos, end - pos));
    first = false;
    pos = end + 1;
  }
  return args;
}

bool setProcessPriorityClass(int priorityClass) {
  // Going below the current nice value needs a privilege on Linux, so a request for high priority
  // returns false for an ordinary user.
  int nice = priorityClass == kHighPriorityClass ? -5 : 0;
  return ::setpriority(PRIO_PROCESS, 0, nice) == 0;
}

// Writer and reader each work the folder out from their own environment, so both need the same
// variables to meet in one place. Relative values are passed over, and the result ends with a
// slash.
std::string oneTimeFileFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = (runtime && runtime[0] == '/') ? runtime : "";
  if (folder.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

namespace {
// Used both for the reader's age check and for the remover's deadline, which lies one second
// later: 31 seconds by default.
int oneTimeLifetimeSeconds = 30;
}  // namespace

int oneTimeFileLifetime() { return oneTimeLifetimeSeconds; }
void setOneTimeFileLifetime(int seconds) { oneTimeLifetimeSeconds = std::max(1, seconds); }

pid_t removeOneTimeFileLater(const std::string &fileName) {
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") return -1;
  // Built before the fork, because the child must not allocate memory.
  const std::string path = oneTimeFileFolder() + fileName;
  // One second beyond the lifetime: by then the receiver refuses the file
  // anyway (its age is counted in whole seconds), so this never takes away
  // a file that could still be accepted.
  struct timespec until {};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += oneTimeLifetimeSeconds + 1;
  reapEndedChildren();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child of a program with threads may only make plain system calls.
    // It first lets go of every descriptor, so that it keeps no lock and no
    // file of ours alive while it waits.
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_NAME, "vaultra-cleanup", 0, 0, 0);
    // The receiver takes the file at its start: from then on there is
    // nothing to remove, and the child ends instead of staying on as a
    // process of ours long after the other program's window has closed.
    const auto earlier = [](const timespec &a, const timespec &b) {
      return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    };
    for (;;) {
      struct stat st {};
      // Only a missing file ends the wait early; after another error the child keeps looking until
      // the deadline.
      if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) ::_exit(0);
      struct timespec next {};
      ::clock_gettime(CLOCK_MONOTONIC, &next);
      if (!earlier(next, until)) break;
      next.tv_nsec += 200'000'000;  // a look every fifth of a second
      // The sleep refuses a nanosecond part of a full second or more: 900,000,000 plus 200,000,000
      // becomes one second and 100,000,000.
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      if (earlier(until, next)) next = until;
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    ::unlink(path.c_str());
    ::_exit(0);
  }
  // With no child to do it later, the file is removed at once and the receiver will not find it.
  if (pid < 0) {
    ::unlink(path.c_str());
    return -1;
  }
  detachedChildren().push_back(pid);
  return pid;
}

// The name is "vaultra-" and 32 hex digits from 16 random bytes. fileName receives it without the
// folder, as readOneTimeFile expects, and stays empty on failure.
bool writeOneTimeFile(const std::string &secret, std::string &fileName) {
  fileName.clear();
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) return false;
  static const char hex[] = "0123456789abcdef";
  std::string name = "vaultra-";
  for (unsigned char b : random) {
    name += hex[b >> 4];
    name += hex[b & 15];
  }
  std::string path = oneTimeFileFolder() + name;
  // O_EXCL makes the call fail rather than write into an existing file. Mode 0600 matches the
  // reader, which refuses a file that group or others have rights to.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fsWriteAll(fd, secret.data(), secret.size(), path, nullptr);
  // Some write errors show only at close, so a failed close also discards the file.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return false;
  }
  fileName = name;
  return true;
}

bool readOneTimeFile(const std::string &fileName, std::string &secret) {
  secret.clear();
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
    return false;
  std::string path = oneTimeFileFolder() + fileName;
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the check for a regular
  // file then turns it away.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer is about the very file that will be
  // read. A file refused here is left in place.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    return false;
  }
  ::unlink(path.c_str());  // once only, whatever follows
  // With a lifetime of 30 an age of 30 seconds passes and 31 does not. A modification time up to 2
  // seconds ahead of the clock is accepted.
  bool fresh = std::time(nullptr) - st.st_mtime <= oneTimeLifetimeSeconds && st.st_mtime - std::time(nullptr) <= 2;
  if ((st.st_mode & 077) != 0 || !fresh || st.st_size > (1 << 20)) {
    ::close(fd);
    return false;
  }
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, size_t(n));
  }
  ::close(fd);
  // Assigned only after a complete read, so secret is empty whenever the result is false.
  secret = std::move(bytes);
  return true;
}
