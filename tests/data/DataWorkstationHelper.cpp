// A second (third ...) workstation for the tests of form numbers and the
// photo store: does its part on a shared folder and prints what it got.
//
//   DataWorkstationHelper formno <data folder> <count>
//       draws count form numbers, one per line
//   DataWorkstationHelper photo <photo file> <first id> <count>
//       stores count photos under the ids first id ...; prints "ok" or "fail"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/AccessProtectUnit.h"
#include "data/BinDatabaseUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  if (mode == "formno") {
    auto *store = new TMiniDB();
    if (!store->openDatabase(argv[2], "Data", "Vaultra")) return 3;
    DB = store;
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) std::printf("%d\n", nextFormSeqNo(true));
    std::fflush(stdout);
    DB = nullptr;
    delete store;
    return 0;
  }
  if (mode == "photo" && argc == 5) {
    const int first = std::atoi(argv[3]);
    const int n = std::atoi(argv[4]);
    // The data-folder lock every workstation takes to rewrite the file.
    TAccessProtection *lock = nullptr;
    attachAccessProtection(std::string(argv[2]) + ".wpf", lock);
    TBinDatabase store;
    store.protection = lock;
    if (!OpenSingleFile(&store, argv[2])) return 1;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
      // Stored the way the persons page does: put, then flush at once.
      std::string bytes(100 + i, static_cast<char>('a' + (first + i) % 26));
      int32_t id = first + i;
      ok = PutBlob(&store, id, 0, 0, bytes.data(), static_cast<int32_t>(bytes.size())) && store.flush() && ok;
    }
    store.close();
    std::printf(ok ? "ok\n" : "fail\n");
    return ok ? 0 : 1;
  }
  return 2;
}
