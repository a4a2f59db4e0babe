/*
 * Asks for an XML file and hands it to the XML import. The chosen path is kept for the run, so the
 * next dialog starts there.
 */
#include "exchange/ui/ImportXmlUnitUi.h"

#include <string>

#include "base/LngUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/ui/ImportUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"

bool importXmlFileUi() {
  static std::string lastFile;
  const std::string file =
      chooseFileName(appMainWindow, false, translateText("Importieren", lngGerman).text,
                     "XML  (*.xml)|*.xml|all files|*.*", lastFile.empty() ? importDefaultFolder : lastFile, "xml");
  if (file.empty()) return false;
  lastFile = file;
  return importXmlFile(file);
}
