/*
 * Checks how the language in force is found and which texts follow from it: codes, locales,
 * default language, menu, German and English pairs, button captions and phrase tables. The user's
 * language sits in globals filled by readUserLanguage, and the default language is worked out from
 * it together with the languages of the loaded files. A look-up made before any setLanguage
 * settles the language, so locale and files must be in place by then. The last test applies the
 * same calls to the phrase file the program ships.
 */
#include "base/LngUnit.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "base/MLStringListUnit.h"
#include "base/SysEnvUnit.h"
#include "tests/base/LngTestFixture.h"

namespace {

class LngUnitTest : public LngTest {
 protected:
  // The first block supplies both words that languageMenuCaption shows.
  void addGermanEnglish() {
    addBlocks({{"// ID=1", "DE=Sprache", "EN=Language"}, {"DE=Speichern", "EN=Save"}, {"// remark only"}});
  }
};

// Codes are trimmed and compared without case, but only as a whole: "DEU" does not match "DE". An
// unknown code gives 0.
TEST_F(LngUnitTest, LanguageCodes) {
  struct Case {
    const char *code;
    uint8_t language;
  } cases[] = {{"de", 7},  {"DE", 7},   {"  de ", 7}, {"US", 9}, {"EN", 9}, {"//", 160}, {"E_", 164},
               {"BR", 162}, {"XX", 0}, {"", 0},      {"DEU", 0}, {"ZH", 4}};
  for (const auto &c : cases) EXPECT_EQ(rootLanguages->getLanguageByCode(c.code), c.language) << c.code;

  // US and EN both stand for 9, so the way back from number to code has to settle on one of them,
  // and that is "US".
  EXPECT_EQ(rootLanguages->getCodeByLanguage(9), "US");
  EXPECT_EQ(rootLanguages->getCodeByLanguage(7), "DE");
  EXPECT_EQ(rootLanguages->getCodeByLanguage(176), "");
  EXPECT_EQ(rootLanguages->getCodeByLanguage(0), "");
  EXPECT_EQ(rootLanguages->count(), 19);
  EXPECT_EQ(rootLanguages->get(18)->nativeName, "中文");
  EXPECT_EQ(rootLanguages->get(6)->nativeName, "English");

  TRootLanguagesList list;
  // A row with a blank code is not added, which is why the count below is 1. In the next row the
  // code is stored trimmed.
  list.addLanguage("  ", "Nothing", "", 1);
  list.addLanguage(" da ", "Danish", "Dansk", 6);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.getLanguageByCode("Da"), 6);
}

TEST_F(LngUnitTest, UserLanguageFromTheLocale) {
  // Codeset and modifier, as in ".UTF-8" and "@euro", are ignored. A language without a region
  // gets sub-language 1, and an unknown language gives 0 for both values even when its region is
  // known, as in "br_FR".
  struct Case {
    const char *locale;
    uint8_t language, subLanguage;
  } cases[] = {{"de_DE", 7, 1},  {"de_AT.UTF-8", 7, 3}, {"en_US.UTF-8", 9, 1}, {"en_GB", 9, 2},
               {"en_CA", 9, 4},  {"en", 9, 1},          {"pt_BR", 22, 1},      {"br_FR", 0, 0},
               {"C", 0, 0},      {"POSIX", 0, 0},       {"", 0, 0},            {"fr_FR@euro", 12, 1}};
  for (const auto &c : cases) {
    // Starting at 99 shows that both outputs are written even when the locale names no language.
    uint8_t language = 99, sub = 99;
    localeToLanguage(c.locale, language, sub);
    EXPECT_EQ(language, c.language) << c.locale;
    EXPECT_EQ(sub, c.subLanguage) << c.locale;
  }
}

// The real environment, not the fixed one of the fixture: LC_ALL before
// LC_MESSAGES before LANG, and the C/POSIX locale names no language.
TEST_F(LngUnitTest, UserLanguageComesFromTheProcessEnvironment) {
  const char *const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The flag keeps "not set" apart from "set to empty", so the variables can be restored exactly.
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  std::vector<std::pair<bool, std::string>> saved;
  for (const char *name : names) {
    const char *v = std::getenv(name);
    saved.emplace_back(v != nullptr, v ? v : "");
  }
  TSysEnv real;
  TSysEnv *fixed = setSysEnv(&real);
  addGermanEnglish();

  // The first variable that is set decides, even when it names no language: LC_ALL "C" hides the
  // German LANG, gives 0, and the default language then falls to English.
  struct Case {
    const char *all, *messages, *lang;
    uint8_t language, subLanguage, defaultLanguage;
  } cases[] = {
      {"", "", "de_AT.UTF-8", 7, 3, lngGerman},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", 12, 1, lngEnglish},
      {"en_US.UTF-8", "de_DE", "de_DE", 9, 1, lngEnglish},
      {"C", "", "de_DE.UTF-8", 0, 0, lngEnglish},
      {"", "C.UTF-8", "de_DE.UTF-8", 0, 0, lngEnglish},
      {"", "POSIX", "", 0, 0, lngEnglish},
      {"", "", "de_DE@euro", 7, 1, lngGerman},
      {"", "", "", 0, 0, lngEnglish},
  };
  for (const Case &c : cases) {
    const char *values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (*values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    readUserLanguage();
    std::string where = std::string(c.all) + "|" + c.messages + "|" + c.lang;
    EXPECT_EQ(userLanguage, c.language) << where;
    EXPECT_EQ(userSubLanguage, c.subLanguage) << where;
    EXPECT_EQ(lng.getDefaultLanguage(), c.defaultLanguage) << where;
  }
  setenv("LC_ALL", "en_US.UTF-8", 1);
  // readUserLanguage is not called after this setenv, and the last row above left no user
  // language, so resolveLanguageVariant has to read the locale by itself.
  EXPECT_EQ(resolveLanguageVariant(lngEnglish), lngUSEnglish);
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  EXPECT_EQ(resolveLanguageVariant(lngEnglish), lngEnglish);

  for (int i = 0; i < 3; ++i) {
    if (saved[static_cast<size_t>(i)].first) setenv(names[i], saved[static_cast<size_t>(i)].second.c_str(), 1);
    else unsetenv(names[i]);
  }
  // The local object real must be out of use before it goes out of scope, and the user language is
  // then read again from the fixed environment.
  setSysEnv(fixed);
  readUserLanguage();
}

TEST_F(LngUnitTest, DefaultLanguageFollowsTheUserThenEnglish) {
  EXPECT_EQ(lng.getDefaultLanguage(), lngNone);  // no file loaded
  addGermanEnglish();
  setUserLocale("de_DE");
  EXPECT_EQ(lng.getDefaultLanguage(), lngGerman);
  setUserLocale("fr_FR");
  EXPECT_EQ(lng.getDefaultLanguage(), lngEnglish);
  setUserLocale("C");
  EXPECT_EQ(lng.getDefaultLanguage(), lngEnglish);

  TLngEnvironment dutchOnly;
  dutchOnly.addLngText(lngText({{"NL=Opslaan"}}));
  setUserLocale("fr_FR");
  // With neither the user's French nor English loaded there is no default; the only loaded
  // language, Dutch, is not taken instead.
  EXPECT_EQ(dutchOnly.getDefaultLanguage(), lngNone);
}

// The user's French is not in the file, so the first translate settles on English and stores it in
// currentLanguage.
TEST_F(LngUnitTest, FirstLookupFixesTheLanguageInForce) {
  addGermanEnglish();
  setUserLocale("fr_FR");
  EXPECT_EQ(lng.currentLanguage, lngNone);
  EXPECT_EQ(lng.translate("Speichern", lngGerman).text, "Save");
  EXPECT_EQ(lng.currentLanguage, lngEnglish);
  EXPECT_EQ(getCurrentLanguage(), lngEnglish);
  EXPECT_EQ(getCurrentLanguageCode(), "US");
}

// Without files the call is ignored as a whole: even the fallback keeps its initial English. Once
// a file is loaded, 12 is accepted although no block has a French line.
TEST_F(LngUnitTest, SetLanguageWithoutFilesChangesNothing) {
  lng.setLanguage(lngEnglish, lngGerman);
  EXPECT_EQ(lng.currentLanguage, lngNone);
  EXPECT_EQ(lng.chosenLanguage, lngNone);
  EXPECT_EQ(lng.fallbackLanguage, lngEnglish);
  addGermanEnglish();
  lng.setLanguage(12, lngGerman);
  EXPECT_EQ(lng.currentLanguage, 12);
  EXPECT_EQ(lng.chosenLanguage, 12);
  EXPECT_EQ(lng.fallbackLanguage, lngGerman);
  EXPECT_EQ(getCurrentLanguageCode(), "FR");
}

// EN and us lines give one entry, and remarks give none. The native name comes first with the
// English name in brackets, which are dropped when both are the same.
TEST_F(LngUnitTest, LanguageMenuListsLoadedLanguagesSorted) {
  addBlocks({{"// remark", "EN=Save", "DE=Speichern", "us=Save"}});
  auto texts = [&](bool developer) {
    std::vector<std::string> out;
    for (const auto &e : lng.languageMenuEntries(developer)) out.push_back(e.text);
    return out;
  };
  EXPECT_EQ(texts(false), (std::vector<std::string>{"Deutsch (German)", "English"}));
  EXPECT_EQ(texts(true), (std::vector<std::string>{"Deutsch (German)", "English"}));
  // The E_ line adds an entry only to the developer's menu, where "Developer English" sorts after
  // "Deutsch" because v follows u.
  addBlocks({{"E_=Save (dev)", "FR=Enregistrer"}});
  EXPECT_EQ(texts(false), (std::vector<std::string>{"Deutsch (German)", "English", "Français (French)"}));
  EXPECT_EQ(texts(true), (std::vector<std::string>{"Deutsch (German)", "Developer English", "English",
                                                   "Français (French)"}));
  EXPECT_EQ(lng.languageMenuEntries(false)[0].row->code, "DE");
}

// The word in the language in force comes first and the user's own follows in brackets. The last
// check changes only the locale, so the caption is worked out anew on each call.
TEST_F(LngUnitTest, LanguageMenuCaptionNamesBothLanguages) {
  addGermanEnglish();
  setUserLocale("en_GB");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(lng.languageMenuCaption(), "Sprache (Language)");
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(lng.languageMenuCaption(), "");  // the same word twice
  setUserLocale("de_DE");
  EXPECT_EQ(lng.languageMenuCaption(), "Language (Sprache)");
}

// Only English changes, and only by the user's region: en_US and en_CA give 161, en_GB keeps 9,
// and German stays 7 even for a US user.
TEST_F(LngUnitTest, UsEnglishVariant) {
  struct Case {
    const char *locale;
    uint8_t in, out;
  } cases[] = {{"en_US", 9, 161}, {"en_CA", 9, 161}, {"en_GB", 9, 9}, {"en_US", 7, 7}, {"de_DE", 9, 9}};
  for (const auto &c : cases) {
    setUserLocale(c.locale);
    EXPECT_EQ(resolveLanguageVariant(c.in), c.out) << c.locale << " " << int(c.in);
  }
  // US English in force reads the English lines.
  addGermanEnglish();
  lng.setLanguage(lngUSEnglish, lngEnglish);
  EXPECT_EQ(lng.translate("Speichern", lngGerman).text, "Save");
  // No loaded block has "Haus", so the English text comes straight from the argument.
  EXPECT_EQ(getLngStrDeEn("Haus", "House").text, "House");
}

TEST_F(LngUnitTest, GermanOrEnglishPairs) {
  addBlocks({{"DE=Haus", "EN=House", "FR=Maison"}});
  lng.setLanguage(lngGerman, lngEnglish);
  TLngStrRec r = getLngStrDeEn("Haus", "House");
  EXPECT_EQ(r.text, "Haus");
  EXPECT_EQ(r.language, lngGerman);
  lng.setLanguage(lngEnglish, lngEnglish);
  r = getLngStrDeEn("Haus", "House");
  EXPECT_EQ(r.text, "House");
  EXPECT_EQ(r.language, lngEnglish);
  // For a language other than these two, the pair is looked up in the files, which gives "Maison".
  // Spanish has no line in the block, so the English text is given.
  lng.setLanguage(12, lngEnglish);
  r = getLngStrDeEn("Haus", "House");
  EXPECT_EQ(r.text, "Maison");
  EXPECT_EQ(r.language, 12);
  lng.setLanguage(10, lngEnglish);
  EXPECT_EQ(getLngStrDeEn("Haus", "House").text, "House");
}

// Kinds outside 1 to 12 give an empty caption. The captions are German and serve as look-up keys
// when translated.
TEST_F(LngUnitTest, BitBtnKindCaptions) {
  EXPECT_EQ(getBitBtnKindCaption(6), "Schließen");
  EXPECT_EQ(getBitBtnKindCaption(1), "Ok");
  EXPECT_EQ(getBitBtnKindCaption(12), "Alles bestätigen");
  EXPECT_EQ(getBitBtnKindCaption(0), "");
  EXPECT_EQ(getBitBtnKindCaption(13), "");
}

// Every routine has to accept a null global: numbers give an empty text, and texts come back with
// the language they were passed in. TearDown restores the pointer.
TEST_F(LngUnitTest, NoEnvironmentGivesTextsUnchanged) {
  lngEnvironment = nullptr;
  EXPECT_EQ(getPhraseByID(1), "");
  TLngStrRec r = translateText("Speichern", lngGerman);
  EXPECT_EQ(r.text, "Speichern");
  EXPECT_EQ(r.language, lngGerman);
  EXPECT_EQ(getCurrentLanguage(), lngNone);
}

// --- Unit phrase tables ---------------------------------------------------------------

TEST_F(LngUnitTest, PhraseTableEntriesTranslated) {
  addBlocks({{"DE=Schlüssel", "EN=Key"}, {"DE=Tür", "EN=Door"}, {"DE=%1 Schlüssel", "EN=%1 keys"}});
  TMLStringList *table = createMLStringList(lngGerman);
  // phraseLists owns the table; the pointer returned here is only borrowed.
  ASSERT_EQ(phraseLists->back().get(), table);
  table->setCapacity(5);
  table->addPhrase("TestUnit", 0);
  table->addPhrase("Schlüssel", 1);
  table->addPhrase("Erste Zeile#13#zweite Zeile", 2);
  table->addPhrase("%1 Schlüssel", 3);
  table->addPhrase("Tür", 5);

  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(table->getLngStr(1).text, "Key");
  EXPECT_EQ(table->getLngStr(1).language, lngEnglish);
  EXPECT_EQ(table->getLngStr(5).text, "Door");
  TLngStrRec lines = table->getLngStr(2);
  EXPECT_EQ(lines.text, "Erste Zeile\rzweite Zeile");
  EXPECT_EQ(lines.language, lngFixed);
  // Index 4 was never filled, so it answers like an unknown phrase number.
  TLngStrRec missing = table->getLngStr(4);
  EXPECT_EQ(missing.text, "");
  EXPECT_EQ(missing.language, lngNone);
  EXPECT_EQ(table->getText1(3, "%1"), "%1 keys");
  lng.setLanguage(lngGerman, lngEnglish);
  // The entry is looked up with its placeholder still in place and filled afterwards; "4
  // Schlüssel" itself is in no file. The text also follows the language switch, so the table
  // cannot keep its earlier translation.
  EXPECT_EQ(table->getText1(3, "4"), "4 Schlüssel");
  EXPECT_EQ(table->getLngStr(0).text, "TestUnit");
}

}  // namespace

namespace {

// The phrase file the program ships: sound, German and English in every
// block, and the texts of this unit translated.
TEST_F(LngUnitTest, ShippedPhraseFileIsSoundAndComplete) {
  std::filesystem::path shipped =
      std::filesystem::path(VAULTRA_FIXTURES).parent_path().parent_path() / "resources/System/Languages/Vaultra.lng";
  TLngFile *f = lng.loadLngFile(shipped.string(), false);
  ASSERT_NE(f, nullptr) << shipped;
  // The message is built only when the check fails, so front() is not reached on an empty list.
  EXPECT_TRUE(f->problems.empty()) << f->problems.front();
  std::string bytes = readFileBytes(shipped);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  for (const auto &g : f->groups) {
    // Blocks that hold a single remark carry no phrase to translate and are exempt from the German
    // and English rule.
    bool remarkOnly = g->phrases.size() == 1 && g->phrases[0]->language == lngRemark;
    if (remarkOnly) continue;
    EXPECT_NE(g->findPhrase(lngGerman), nullptr) << g->phrases[0]->text;
    EXPECT_NE(g->findPhrase(lngEnglish), nullptr) << g->phrases[0]->text;
  }
  lng.setLanguage(lngEnglish, lngEnglish);
  for (int kind = 1; kind <= 12; ++kind) {
    TLngStrRec r = lng.translate(getBitBtnKindCaption(kind), lngGerman);
    // The language is checked, not the text, since a translation may be spelled like its source;
    // only a caption that was found comes back as English.
    EXPECT_EQ(r.language, lngEnglish) << getBitBtnKindCaption(kind);
  }
  EXPECT_EQ(lng.translate("Schließen", lngGerman).text, "Close");
  setUserLocale("de_DE");
  EXPECT_EQ(lng.languageMenuCaption(), "Language (Sprache)");
}

}  // namespace
