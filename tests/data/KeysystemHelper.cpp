// A second workstation naming key systems.
//
//   KeysystemHelper name <data folder> <prefix> <n>
//       opens the database "Data" of the folder, prints "ready", waits for a
//       line on stdin, then names the key systems "<prefix>0" .. "<prefix>n-1"
//       one by one (keysystemCodeForName), printing "<name>=<code>" for each;
//       prints "done"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

int main(int argc, char **argv) {
  if (argc < 5 || std::string(argv[1]) != "name") return 2;
  startUpUnitVT100();
  if (!DB->openDatabase(argv[2], "Data", "Vaultra")) return 3;
  loadKeysystemNames();
  std::printf("ready\n");
  std::fflush(stdout);
  char buffer[64];
  if (!std::fgets(buffer, sizeof buffer, stdin)) return 4;
  const int n = std::atoi(argv[4]);
  for (int i = 0; i < n; ++i) {
    const std::string name = std::string(argv[3]) + std::to_string(i);
    std::printf("%s=%lld\n", name.c_str(), static_cast<long long>(keysystemCodeForName(name)));
    std::fflush(stdout);
  }
  std::printf("done\n");
  std::fflush(stdout);
  finishUnitVT100();
  return 0;
}
