#pragma once
// Runs several DataWorkstationHelper processes at once and collects what
// each printed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

struct THelperRun {
  std::string output;
  int exitCode = -1;
};

inline std::vector<THelperRun> runHelpersTogether(const std::vector<std::vector<std::string>> &argLists) {
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "DataWorkstationHelper";
  struct TChild {
    pid_t pid = -1;
    int out = -1;
  };
  std::vector<TChild> children;
  for (const auto &args : argLists) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    TChild child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    child.out = fds[0];
    children.push_back(child);
  }
  std::vector<THelperRun> results(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(children[i].out, buffer, sizeof buffer)) > 0) results[i].output.append(buffer, size_t(n));
    close(children[i].out);
    int status = 0;
    if (children[i].pid > 0 && waitpid(children[i].pid, &status, 0) == children[i].pid && WIFEXITED(status))
      results[i].exitCode = WEXITSTATUS(status);
  }
  return results;
}
