/*
 * Makes phrase tables on first use and looks texts up in them, giving the German source instead of
 * the current language while at least one TDesignedTextsScope is open.
 */
#include "pages/PagePhrasesUnit.h"

#include <optional>

#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"

namespace {
int designedWindows = 0;

// The German source of entry n while a window is designed, else nothing.
std::optional<std::string> designedText(const TMLStringList &table, int32_t number) {
  if (designedWindows == 0) return std::nullopt;
  const std::string *source = table.sourceText(number);
  // An unknown number gives an empty text and not nullopt, so the callers do not fall back to the
  // translation.
  std::string text = source ? *source : std::string();
  replaceLineBreakMarks(text, "\r");
  return text;
}
}  // namespace

TDesignedTextsScope::TDesignedTextsScope() { ++designedWindows; }
TDesignedTextsScope::~TDesignedTextsScope() { end(); }
void TDesignedTextsScope::end() {
  // open_ lets each scope count down once, so an explicit end() followed by the destructor does
  // not lower the shared counter twice.
  if (open_) --designedWindows;
  open_ = false;
}

TMLStringList &pagePhraseTable(TMLStringList *&slot, const char *section, TPhraseSeed texts) {
  if (!slot) {
    slot = createMLStringList(lngGerman);
    slot->addPhrase(section, 0);
    for (const auto &[number, text] : texts) slot->addPhrase(text, number);
  }
  return *slot;
}

std::string phraseOf(const TMLStringList &table, int32_t number) {
  if (auto text = designedText(table, number)) return *text;
  return table.getLngStr(number).text;
}

std::string phraseOf1(const TMLStringList &table, int32_t number, const std::string &value) {
  if (auto text = designedText(table, number)) {
    replacePlaceholders(*text, value);
    return *text;
  }
  return table.getText1(number, value);
}
