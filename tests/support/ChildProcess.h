#pragma once
// A helper program that a test starts as a second process (another
// workstation, another program instance), with its stdin and stdout
// connected to the test.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class TChildProcess {
 public:
  TChildProcess() = default;
  TChildProcess(const TChildProcess &) = delete;
  TChildProcess &operator=(const TChildProcess &) = delete;
  // Closes stdin and waits: a helper that was not ended ends normally.
  ~TChildProcess() { finish(); }

  // Starts the program of that name from the test executable's own folder
  // with the arguments; false when it could not be started.
  bool start(const std::string &programName, const std::vector<std::string> &args);
  // The next line the helper printed, without its line break; empty once
  // the helper has closed its stdout.
  std::string readLine();
  // All the helper prints until it closes its stdout.
  std::string readAll();
  // Writes to the helper's stdin (a helper that has gone is not an error).
  void send(const std::string &text);
  // Closes stdin (the helpers then end normally) and waits; the exit code,
  // -1 when the helper did not exit normally or was never started.
  int finish();
  // Ends the helper as a crash would, no clean-up of its own; returns the
  // lines it wrote meanwhile that were not read yet.
  std::vector<std::string> kill();

  pid_t pid = -1;
  int toChild = -1;
  FILE *fromChild = nullptr;
};
