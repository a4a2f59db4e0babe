// Started by the section tests as a copy with sections appended: reports what
// it finds in its own file, one name=value line each, into the file argv[1].

#include <fstream>
#include <iostream>
#include <string>

#include "setup/SelfLoadSectionsUnit.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::ofstream report(argv[1], std::ios::binary);
  TFileSections &self = getSelfFileSections();
  report << "loaded=" << (self.isLoaded() ? 1 : 0) << "\n";
  report << "hasMisc=" << (self.hasSection(kSectionMiscSysFiles) ? 1 : 0) << "\n";

  TResultRec result;
  std::string version;
  self.extractSection(result, kSectionPgmVersion, false, version);
  report << "version=" << version << "\n";
  report << "versionCode=" << result.code << "\n";

  std::string file;
  extractSysFileFromSection(file, kSectionMiscSysFiles, "C:\\Programs\\App\\System\\Languages\\Vaultra.lng");
  report << "windowsPath=" << file << "\n";
  extractSysFileFromSection(file, kSectionMiscSysFiles, "/opt/vaultra/System/Fields.csv");
  report << "linuxPath=" << file << "\n";
  extractSysFileFromSection(file, kSectionMiscSysFiles, "System/Languages/missing.lng");
  report << "missing=" << file << "\n";

  std::string plain;
  self.getFileWithoutSections(plain);
  report << "withoutSize=" << plain.size() << "\n";
  return report.good() ? 0 : 1;
}
