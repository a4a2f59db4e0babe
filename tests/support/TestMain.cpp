// main() of every core test program: the run gets its own configuration,
// data and runtime folders, so no test reads or changes the real user's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "tests/support/TestRunFolders.h"

int main(int argc, char **argv) {
  std::filesystem::path root = prepareTestRunFolders();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
