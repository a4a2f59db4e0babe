// A second workstation for the lock tests.
//
//   AccessProtectHelper hold <lock file> [<user> <computer> [announce]]
//       (as that user and computer) takes the data-folder lock, prints
//       "locked", waits until stdin closes, gives the lock back and prints
//       "released"; with "announce" it first prints "asking" just before it
//       asks for the lock
//   AccessProtectHelper count <lock file> <counter file> <n>
//       prints "ready", waits for a line on stdin, then
//       n times: takes the lock, reads the number in the counter file,
//       writes it plus one, gives the lock back; prints "done"
//   AccessProtectHelper journal <lock file> <folder> <tag> <n>
//       prints "ready", waits for a line on stdin, then appends the lines
//       "<tag> 0" .. "<tag> n-1" one by one to the journal "Log2026.txt" in
//       the folder (every second one scrambled); prints "done"
//   AccessProtectHelper busy <lock file> <stop file>
//       keeps the lock taken and frees it only for a moment, again and again
//       (50 ms held, 2 ms free), printing "ready" after the first round, until
//       the stop file exists; prints "done"
//   AccessProtectHelper items <.wpi file> <user> <computer> <id>...
//       as that user and computer, locks the records, prints "locked" (or the
//       refusal), waits until stdin closes, then closes the lock object
//       normally (which releases its records)

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LogFilesUnit.h"

namespace {

void waitForStdinClose() {
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
  }
}

std::string lockFileOf(const std::string &wpi) {
  const size_t dot = wpi.rfind('.');
  return wpi.substr(0, dot) + ".wpf";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  if (mode == "hold") {
    TFixedSysEnv env;
    if (argc >= 5) {
      env.user = argv[3];
      env.computer = argv[4];
      setSysEnv(&env);
      setLockIdentity(false);
    }
    TAccessProtection *lock = nullptr;
    attachAccessProtection(argv[2], lock);
    if (argc >= 6 && std::string(argv[5]) == "announce") {
      std::printf("asking\n");
      std::fflush(stdout);
    }
    int32_t token = 0;
    if (!TAccessProtection::Start(lock, nullptr, token)) return 3;
    std::printf("locked\n");
    std::fflush(stdout);
    waitForStdinClose();
    TAccessProtection::Stop(lock, token);
    std::printf("released\n");
    return 0;
  }
  if (mode == "count" && argc == 5) {
    TAccessProtection *lock = nullptr;
    attachAccessProtection(argv[2], lock);
    const int n = std::atoi(argv[4]);
    // Both workstations start counting together.
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (std::fgets(go, sizeof go, stdin) == nullptr) return 4;
    for (int i = 0; i < n; ++i) {
      int32_t token = 0;
      if (!TAccessProtection::Start(lock, nullptr, token)) return 3;
      long value = 0;
      {
        std::ifstream in(argv[3]);
        in >> value;
      }
      // Widen the window in which an unserialised writer would lose counts.
      struct timespec pause{0, 200000};
      nanosleep(&pause, nullptr);
      {
        std::ofstream out(argv[3], std::ios::trunc);
        out << value + 1;
      }
      TAccessProtection::Stop(lock, token);
    }
    std::printf("done\n");
    return 0;
  }
  if (mode == "journal" && argc == 6) {
    TAccessProtection *lock = nullptr;
    attachAccessProtection(argv[2], lock);
    TLogFilesList journal;
    journal.setAccessProtection(lock);
    journal.setup(argv[3], "Log", ".txt", false);
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (std::fgets(go, sizeof go, stdin) == nullptr) return 4;
    const int n = std::atoi(argv[5]);
    for (int i = 0; i < n; ++i)
      if (!journal.addLine("2026", std::string(argv[4]) + " " + std::to_string(i), i % 2 == 1)) return 3;
    std::printf("done\n");
    return 0;
  }
  if (mode == "busy" && argc == 4) {
    TAccessProtection *lock = nullptr;
    attachAccessProtection(argv[2], lock);
    bool first = true;
    while (std::ifstream(argv[3]).fail()) {
      int32_t token = 0;
      if (!TAccessProtection::Start(lock, nullptr, token)) return 3;
      struct timespec held{0, 50000000};
      nanosleep(&held, nullptr);
      TAccessProtection::Stop(lock, token);
      if (first) {
        std::printf("ready\n");
        std::fflush(stdout);
        first = false;
      }
      struct timespec free{0, 2000000};
      nanosleep(&free, nullptr);
    }
    std::printf("done\n");
    return 0;
  }
  if (mode == "items" && argc >= 5) {
    TFixedSysEnv env;
    env.user = argv[3];
    env.computer = argv[4];
    setSysEnv(&env);
    setLockIdentity(false);
    TAccessProtection *lock = nullptr;
    attachAccessProtection(lockFileOf(argv[2]), lock);
    {
      TItemsLock items(argv[2], lock);
      TStringList list;
      for (int i = 5; i < argc; ++i) list.Add(argv[i]);
      std::string message;
      items.setDBAccess(message, dbaLock, &list);
      std::printf("%s\n", message.empty() ? "locked" : message.c_str());
      std::fflush(stdout);
      waitForStdinClose();
    }
    releaseAccessProtection(lock);
    setSysEnv(nullptr);
    return 0;
  }
  return 2;
}
