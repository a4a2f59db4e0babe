/*
 * Asks for a KWD file and imports it, offering the previously chosen file on the next call.
 */
#include "exchange/ui/ImportKwd2015UnitUi.h"

#include <string>

#include "base/LngUnit.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportUnit.h"
#include "exchange/ui/ImportUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"

bool importKwdFileUi() {
  static std::string lastFile;
  const std::string file =
      chooseFileName(appMainWindow, false, translateText("KWD importieren", lngGerman).text,
                     "KWD  (*.kwd)|*.kwd|all files|*.*", lastFile.empty() ? importDefaultFolder : lastFile, "kwd");
  if (file.empty()) return false;
  // Stored before the import runs, so the file is offered again even if its import fails.
  lastFile = file;
  return importKwdFile(file);
}
