#pragma once
// Starting AccessProtectHelper as a second workstation, with its stdin and
// stdout connected to the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

struct TLockHelper {
  pid_t pid = -1;
  int toChild = -1;
  FILE *fromChild = nullptr;

  bool start(const std::vector<std::string> &args) {
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "AccessProtectHelper";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = fdopen(out[0], "r");
    if (r != 0) pid = -1;
    return r == 0;
  }
  std::string readLine() {
    char buffer[1024];
    if (!fromChild || !fgets(buffer, sizeof buffer, fromChild)) return {};
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Closes stdin (the helper then ends normally) and waits; the exit code.
  int finish() {
    if (toChild >= 0) close(toChild);
    toChild = -1;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    if (fromChild) fclose(fromChild);
    fromChild = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends the helper as a crash would: no clean-up of its own.
  void kill() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      pid = -1;
    }
    finish();
  }
  ~TLockHelper() { finish(); }
};
