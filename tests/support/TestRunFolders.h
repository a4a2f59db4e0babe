#pragma once
#include <filesystem>

// Points HOME, the XDG folders and TMPDIR of this process at a fresh folder
// (the runtime folder with mode 0700) and returns that folder.
std::filesystem::path prepareTestRunFolders();
