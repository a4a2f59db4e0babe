#pragma once
// A fresh temporary folder of the benchmark run, named by the benchmark.

#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path benchFolder(const std::string &name) {
  std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("vaultra-bench-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}
