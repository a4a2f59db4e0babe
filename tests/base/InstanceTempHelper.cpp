// A second program instance for the instance temp folder tests.
//
//   InstanceTempHelper hold <base>   makes its instance folder under <base>,
//                                    prints it, waits until stdin closes, then
//                                    ends normally (removing its folder)
//   InstanceTempHelper crash <base>  makes its folder, prints it and dies
//                                    without any clean-up, as a crash would
//   InstanceTempHelper fork <base>   makes its folder, lets a forked child end
//                                    normally, prints the folder and whether it
//                                    still exists ("kept" / "gone")

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/EncodingUnit.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  setTempBaseFolder(argv[2]);
  const std::string folder = getInstanceTempFolder(true);
  if (folder.empty()) return 3;
  if (mode == "fork") {
    const pid_t child = fork();
    if (child == 0) std::exit(0);  // runs the exit-time clean-up in the child
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("%s\n%s\n", folder.c_str(), std::filesystem::exists(folder) ? "kept" : "gone");
    return 0;
  }
  std::printf("%s\n", folder.c_str());
  std::fflush(stdout);
  if (mode == "crash") _exit(0);
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
  }
  return 0;
}
