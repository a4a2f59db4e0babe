/*
 * Hands out numbered source texts in translated form: a number leads through the map to its line,
 * and that line's text goes through translateText before marks and placeholders are replaced.
 */
#include "base/MLStringListUnit.h"

void TMLStringList::setCapacity(int32_t capacity) {
  if (capacity > 0) {
    lines_.reserve(static_cast<size_t>(capacity));
    byIndex_.reserve(static_cast<size_t>(capacity));
  }
}

void TMLStringList::addPhrase(const std::string &text, int32_t index) {
  // Must run before push_back, while lines_.size() is still the new line's position; emplace
  // leaves a number already present alone.
  byIndex_.emplace(index, lines_.size());
  lines_.push_back({text, index});
}

const std::string *TMLStringList::sourceText(int32_t index) const {
  auto it = byIndex_.find(index);
  return it == byIndex_.end() ? nullptr : &lines_[it->second].text;
}

TLngStrRec TMLStringList::getLngStr(int32_t index) const {
  const std::string *source = sourceText(index);
  if (!source) return {};
  TLngStrRec r = translateText(*source, sourceLanguage);
  if (replaceLineBreakMarks(r.text, "\r")) r.language = lngFixed;
  return r;
}

std::string TMLStringList::getText1(int32_t index, const std::string &value) const {
  TLngStrRec r = getLngStr(index);
  replacePlaceholders(r.text, value);
  return r.text;
}

TMLStringList *createMLStringList(uint8_t sourceLanguage) {
  auto list = std::make_unique<TMLStringList>(sourceLanguage);
  // Taken before the move below, which leaves list empty.
  TMLStringList *result = list.get();
  if (phraseLists) phraseLists->push_back(std::move(list));
  else list.release();  // no registry (only while the program shuts down): kept for the rest of the run
  return result;
}
