#pragma once
// The phrase tables of the record pages: each unit keeps one table of German
// source texts under its section name, made on first use and kept for the
// program's run (the language files translate them by their German text).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/LngFileUnit.h"

class TMLStringList;

using TPhraseSeed = std::initializer_list<std::pair<int32_t, const char *>>;

// The table in slot, made from the section name and the numbered texts when
// slot is still empty.
TMLStringList &pagePhraseTable(TMLStringList *&slot, const char *section, TPhraseSeed texts);
// Entry n of the table in the current language, "#13#" as a line break; in
// German while a window is being designed (see TDesignedTextsScope).
std::string phraseOf(const TMLStringList &table, int32_t number);
// The same with every "%1" replaced by value.
std::string phraseOf1(const TMLStringList &table, int32_t number, const std::string &value);

// While a window is being built, the texts it is given are its designed texts:
// the German sources. Translating the window as a whole (translateForm) records
// each caption's source and shows it in the current language, and does so again
// after every change of language; a caption made in English would be recorded as
// if it were German and never change back. The scope ends when the window is
// translated (end()) or at the latest when it goes; scopes nest.
class TDesignedTextsScope {
 public:
  TDesignedTextsScope();
  ~TDesignedTextsScope();
  TDesignedTextsScope(const TDesignedTextsScope &) = delete;
  TDesignedTextsScope &operator=(const TDesignedTextsScope &) = delete;
  void end();

 private:
  bool open_ = true;
};
