/*
 * SetUp points the global lngEnvironment at the test's own lng and sets the user locale to de_DE;
 * TearDown puts the saved globals back before lng is destroyed, so no test inherits another's
 * language state.
 */
#pragma once
// A fresh language environment per test, and phrase-file text built from
// blocks of lines (CR LF line ends, blocks separated by an empty line).

#include <initializer_list>
#include <string>
#include <vector>

#include "base/LngUnit.h"
#include "tests/support/TestSupport.h"

using TLngBlock = std::vector<std::string>;

inline std::string lngText(std::initializer_list<TLngBlock> blocks) {
  std::string text;
  for (const auto &block : blocks) {
    if (!text.empty()) text += "\r\n";
    for (const auto &line : block) text += line + "\r\n";
  }
  return text;
}

class LngTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    savedEnvironment_ = lngEnvironment;
    savedUserLanguage_ = userLanguage;
    savedUserSubLanguage_ = userSubLanguage;
    lngEnvironment = &lng;
    setUserLocale("de_DE");
  }
  void TearDown() override {
    lngEnvironment = savedEnvironment_;
    userLanguage = savedUserLanguage_;
    userSubLanguage = savedUserSubLanguage_;
    VaultraTest::TearDown();
  }

  void setUserLocale(const std::string &locale) {
    // readUserLanguage has to follow each change of the locale, as it refreshes userLanguage and
    // userSubLanguage.
    env.language = locale;
    readUserLanguage();
  }

  TLngFile *addBlocks(std::initializer_list<TLngBlock> blocks) { return lng.addLngText(lngText(blocks)); }

  TLngEnvironment lng;

 private:
  TLngEnvironment *savedEnvironment_ = nullptr;
  uint8_t savedUserLanguage_ = 0;
  uint8_t savedUserSubLanguage_ = 0;
};
