#pragma once
// What the import fuzz targets share: a small field dictionary of their own
// (the replay runs without the shipped files), and the input written to a
// private temporary file under a given extension, removed again.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/ListFieldsUnit.h"

inline void loadFuzzFieldDictionary() {
  if (fieldDefinitions->count() > 1) return;
  static const char *const kFields =
      "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tTable\tColumn\r\n"
      "2\tBuilding\t0\tGebäude\tn\t\t\t\t100\thouse\tname\r\n"
      "4\tKey\t0\tSchlüssel\tn\t\t\t\t147\tkey\tname\r\n"
      "4\tKey\t0\tSchließanlage\t(ks)\t\t\t\t149\t\tkeysystem\r\n"
      "4\tKey\t0\tHaken\tHook\t\t\tvirtual writeonly\t160\t\t\r\n"
      "4\tKey\t0\tName [Zusatzname]\t(n12)\t\t\t\t165\t\tfullname\r\n"
      "5\tPerson\t0\tName\tn\t\t\t\t166\tperson\tname\r\n"
      "5\tPerson\t0\tVorname\tpersname1\t\t\tvirtual writeonly\t167\t\t\r\n"
      "5\tPerson\t0\tNachname\tpersname2\t\t\tvirtual writeonly\t168\t\t\r\n"
      "5\tPerson\t0\tAbteilung\tAbt\t\t\t\t169\t\tdept\r\n"
      "5\tPerson\t0\textID\textID\t\t\t\t177\t\textid\r\n"
      "5\tPerson\t0\tDatensatz-ID\t(DbID)\t\t\t\t178\t\tdbid\r\n"
      "5\tPerson\t2\tGebäude\t(LonelyRef)\t\t\t\t179\t\t\r\n"
      "15\tHandover\t0\tAusgabedatum\ttransdate\t\t\tvirtual writeonly\t181\t-\t\r\n"
      "15\tHandover\t4\tSchlüssel\tn\t\t\t\t191\t\t\r\n"
      "15\tHandover\t5\tPerson\tn\t\t\t\t195\t\t\r\n";
  TFields::loadFromText(fieldDefinitions, kFields, "fuzz", true);
}

// Writes the bytes to a new temporary file ending in the extension; '' when
// that fails. The caller removes it.
inline std::string writeFuzzFile(const std::string &bytes, const std::string &extension) {
  std::string pattern = std::string(P_tmpdir) + "/vaultra-fuzz-XXXXXX" + extension;
  const int fd = mkstemps(pattern.data(), int(extension.size()));
  if (fd < 0) return std::string();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return pattern;
}
