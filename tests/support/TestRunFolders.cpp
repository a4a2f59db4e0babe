/*
 * Builds one temporary root and redirects the process's folder variables into its subfolders; the
 * caller removes the root.
 */
#include "tests/support/TestRunFolders.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

std::filesystem::path prepareTestRunFolders() {
  // Made before TMPDIR changes, so the root lies in the earlier temporary folder, while later
  // makeTempDir calls land in its "tmp".
  std::filesystem::path root = makeTempDir("vaultra-run-");
  auto sub = [&](const char *name) {
    std::filesystem::path p = root / name;
    std::filesystem::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
  };
  setenv("HOME", sub("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
  setenv("XDG_CACHE_HOME", sub("cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", sub("runtime").c_str(), 1);
  setenv("TMPDIR", sub("tmp").c_str(), 1);
  return root;
}
