#pragma once
// Building the setup file: the program's own plain file with its install
// files appended as sections (setup/SelfLoadSectionsUnit.h).
//
// Run once in the build environment as "vaultra MakeSetup", without a
// window (scripts/make-setup prepares it). Inputs, in the program folder:
//   "Vaultra - Kopie"          a stripped copy of the program: the base of
//                              the setup; it must be smaller than the running
//                              program (that tells a real copy from the
//                              program itself) and is deleted once read
//   "ReadMe.txt", "vaultra-start", "vaultra"          section "PgmFiles"
//   System/Languages/* and System/* (no sub-folders)  section "MiscSysFiles"
//   System/Languages/de/**, System/Languages/en/**    "LngFiles:DE", "LngFiles:EN"
// Output: "Vaultra_v<version>" (mode 0755) on the user's desktop. The
// HTML-to-PDF route is an outside command: no library section is written.
// The builder reports through message boxes only.

#include <string>

class TCommandStr;
class TFileList_MultiFolders;

inline constexpr const char *kSetupBaseCopyName = "Vaultra - Kopie";

// True when the setup file was written.
bool makeSetup();
// The file-list bytes of every entry of the list, paths relative to the base
// folder; "" when the list is empty or any file cannot be read.
void buildFileListSection(std::string &out, TFileList_MultiFolders *list, const std::string &baseFolder);
// Reads a file and adds its name and content records; false (after the
// diagnostic box) when it cannot be read.
bool addFileToCommandStr(TCommandStr &stream, const std::string &fileName, const std::string &relativeName);
// The setup's file name for a version: "Vaultra_v<version>".
std::string setupFileName(const std::string &version);
