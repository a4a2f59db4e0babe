#include "pages/PagePhrasesUnit.h"

#include "base/MLStringListUnit.h"

TMLStringList &pagePhraseTable(TMLStringList *&slot, const char *section, TPhraseSeed texts) {
  if (!slot) {
    slot = createMLStringList(lngGerman);
    slot->addPhrase(section, 0);
    for (const auto &[number, text] : texts) slot->addPhrase(text, number);
  }
  return *slot;
}

std::string phraseOf(const TMLStringList &table, int32_t number) { return table.getLngStr(number).text; }

std::string phraseOf1(const TMLStringList &table, int32_t number, const std::string &value) {
  return table.getText1(number, value);
}
