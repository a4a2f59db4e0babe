#pragma once
// A packed file list as the setup builder writes it: a name record and a data
// record for each file, in the order given.

#include <string>
#include <utility>
#include <vector>

#include "base/CommandStrUnit.h"
#include "setup/SelfLoadSectionsUnit.h"

inline std::string fileList(const std::vector<std::pair<std::string, std::string>> &files) {
  TCommandStr stream;
  stream.reset(0);
  for (const auto &[name, bytes] : files) {
    stream.addRec(kFileListGroup, kFileListNameId, 0, name);
    stream.addRec(kFileListGroup, kFileListDataId, 0, bytes);
  }
  return stream.buffer;
}
