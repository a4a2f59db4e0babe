/*
 * Turns a refusal code and its limit into one message: the code picks a phrase number, a table
 * built on first use supplies the German text, and the limit replaces its %1.
 */
#include "exchange/FileBudgetUnit.h"

#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"

namespace {

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("FileBudgetUnit", 0);
  // fileRefusalText asks for these phrases by number, so renumbering one means changing its case
  // there too.
  table->addPhrase("Die Datei kann nicht geöffnet oder gelesen werden.", 1);
  table->addPhrase("Die Datei ist beschädigt, unvollständig oder in keinem lesbaren Format.", 2);
  table->addPhrase("Die Datei ist mit einem Kennwort geschützt und kann nicht gelesen werden.", 3);
  table->addPhrase("Die Datei ist größer als %1 und wird nicht gelesen.", 4);
  table->addPhrase("Ein Teil der Datei wäre entpackt größer als %1; die Datei wird nicht gelesen.", 5);
  table->addPhrase("Die Datei hat mehr als %1 Zellen und wird nicht gelesen.", 6);
  table->addPhrase("Die Datei enthält mehr als %1 Text und wird nicht gelesen.", 7);
  table->addPhrase("Die Datei hat mehr als %1 Elemente und wird nicht gelesen.", 8);
  return table;
}

// Rounds up to whole MB, so a limit of 1 byte shows as 1 MB and 1048577 bytes as 2 MB; exact
// multiples stay as they are.
std::string megabytes(int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::string fileRefusalText(const std::string &fileName, int32_t fault, int64_t limit) {
  std::string text;
  switch (fault) {
    case rfUnreadable: text = phrases()->getLngStr(1).text; break;
    case rfPassword: text = phrases()->getLngStr(3).text; break;
    case rfFileTooLarge: text = phrases()->getText1(4, megabytes(limit)); break;
    case rfPartTooLarge: text = phrases()->getText1(5, megabytes(limit)); break;
    case rfTooManyCells: text = phrases()->getText1(6, std::to_string(limit)); break;
    case rfTooMuchText: text = phrases()->getText1(7, megabytes(limit)); break;
    case frTooManyElements: text = phrases()->getText1(8, std::to_string(limit)); break;
    // Any code without its own case is reported as a damaged or unreadable format, and limit is
    // ignored.
    default: text = phrases()->getLngStr(2).text; break;
  }
  return fileName.empty() ? text : text + "\r" + fileName;
}
