// main() of the window tests: offscreen unless the caller chose a platform,
// and the same private folders as the core tests. Like the program, the
// tests put the numbers' locale back to "C" once the application object has
// taken the desktop's.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "tests/support/TestRunFolders.h"

int main(int argc, char **argv) {
  std::filesystem::path root = prepareTestRunFolders();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
