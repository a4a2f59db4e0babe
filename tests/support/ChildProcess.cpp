/*
 * Runs a helper process over two pipes, one to its stdin and one from its stdout. start() leaves
 * the test's ends in toChild and fromChild and the process in pid, which the other methods share.
 * finish() closes and resets all three, so calling it again, as the destructor does, only returns
 * -1.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char **environ;

bool TChildProcess::start(const std::string &programName, const std::vector<std::string> &args) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / programName;
  // Close-on-exec, so that no other helper started meanwhile keeps our ends
  // open; the helper gets its own ends as stdin and stdout.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made on 0 and 1 lack the close-on-exec flag, so they survive into the helper while
  // the original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The helper's ends must be closed here too: while this process held out[1], reading would never
  // reach the end of the output.
  close(in[0]);
  close(out[1]);
  // Stored even when the spawn failed, so that finish() closes them; pid -1 then keeps it from
  // waiting.
  toChild = in[1];
  fromChild = fdopen(out[0], "r");
  if (r != 0) pid = -1;
  return r == 0;
}

std::string TChildProcess::readLine() {
  if (!fromChild) return {};
  char *buffer = nullptr;
  size_t size = 0;
  const ssize_t n = getline(&buffer, &size, fromChild);
  std::string line = n > 0 ? std::string(buffer, size_t(n)) : std::string();
  std::free(buffer);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string TChildProcess::readAll() {
  std::string text;
  if (!fromChild) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fromChild)) > 0) text.append(buffer, n);
  return text;
}

void TChildProcess::send(const std::string &text) {
  if (toChild >= 0 && write(toChild, text.data(), text.size()) < 0) {
    // the helper has ended; what it says next tells the test
  }
}

int TChildProcess::finish() {
  // Closing comes before waiting, since a helper that reads stdin to its end would otherwise never
  // exit.
  if (toChild >= 0) close(toChild);
  toChild = -1;
  int status = 0;
  const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
  pid = -1;
  if (fromChild) fclose(fromChild);
  fromChild = nullptr;
  return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> TChildProcess::kill() {
  if (pid > 0) ::kill(pid, SIGKILL);
  if (toChild >= 0) close(toChild);
  toChild = -1;
  std::vector<std::string> rest;
  // The kill above closes the helper's stdout, so this loop drains what the pipe still holds and
  // then ends.
  for (std::string line = readLine(); !line.empty(); line = readLine()) rest.push_back(line);
  finish();
  return rest;
}
