#pragma once
// The language environment: the table of known languages, the loaded phrase
// files, the translators of the open forms and frames, the language in force
// and the fallback language.
//
// The program's own texts are German. Every other language comes from phrase
// files (LngFileUnit). A text is found by its number (getPhrase) or by its
// source text (translate); forms and frames are translated through their
// TFormTranslator (FormTranslatorUnit), unit phrase tables through
// TMLStringList (MLStringListUnit).
//
// Everything here lives for the whole run: the table, the environment and the
// list of phrase tables are made at start-up; files are only ever added, so
// pointers to blocks and phrases stay valid.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/LngFileUnit.h"

class TFormTranslator;
class TMLStringList;

// An opaque handle of a component of the window layer: a form, frame,
// control or menu item. Core code never looks inside; the window layer
// reaches it through TUiComponentAccess (FormTranslatorUnit).
struct TUiComponentTag;
using TUiComponent = TUiComponentTag *;

// One row of the language table.
class TRootLanguage {
 public:
  std::string code;         // at most 3 characters, upper case
  std::string nativeName;   // the English name when the table gives no native one
  std::string englishName;
  uint8_t language = lngNone;
  uint8_t variant = 0;      // 0, or 161 for the row standing for US English
};

// The known languages, in an order that matters: a language byte maps back to
// the first row holding it (so English gives the code "US").
class TRootLanguagesList {
 public:
  std::vector<std::unique_ptr<TRootLanguage>> items;

  int32_t count() const { return static_cast<int32_t>(items.size()); }
  TRootLanguage *get(int32_t index) const;

  // Trimmed, upper-cased, cut to 3 characters, compared from the first row;
  // 0 when unknown or empty.
  uint8_t getLanguageByCode(std::string_view code) const;
  // The code of the first row with that byte; "" for 0 or an unknown byte.
  std::string getCodeByLanguage(uint8_t language) const;
  // The first row with that byte, nullptr when none.
  TRootLanguage *findByLanguage(uint8_t language) const;
  // Appends a row; nothing when the trimmed code is empty.
  void addLanguage(const std::string &code, const std::string &englishName, const std::string &nativeName,
                   uint8_t language, uint8_t variant = 0);
  // The 19 rows the program knows.
  void fillStandardLanguages();
};

// One entry of the language menu.
struct TLanguageMenuEntry {
  std::string text;            // "Deutsch (German)", "English"
  TRootLanguage *row = nullptr;
};

class TLngEnvironment {
 public:
  TLngEnvironment();
  ~TLngEnvironment();
  TLngEnvironment(const TLngEnvironment &) = delete;
  TLngEnvironment &operator=(const TLngEnvironment &) = delete;

  std::vector<std::unique_ptr<TLngFile>> files;                  // load order
  std::vector<std::unique_ptr<TFormTranslator>> translators;     // open forms and frames
  uint8_t currentLanguage = lngNone;   // the language in force; 0 until first needed
  uint8_t fallbackLanguage = lngEnglish;
  uint8_t chosenLanguage = lngNone;    // last set with setLanguage

  // --- Files -----------------------------------------------------------------
  // The file already loaded under that name (case-insensitive), else a new
  // one read from disk. A file that cannot be read is kept (empty) only with
  // keepIfFailed, else nullptr. Problems found in a file go to the global
  // status list.
  TLngFile *loadLngFile(const std::string &fileName, bool keepIfFailed);
  // A file parsed from text held in memory (UTF-8).
  TLngFile *addLngText(const std::string &text);

  bool hasLanguage(uint8_t language) const;
  // 0 without files; the user's language when some file has it; else English
  // when some file has it; else 0.
  uint8_t getDefaultLanguage() const;
  // Nothing without files; else sets the language in force, the chosen one
  // and the fallback, and re-translates every open form and frame.
  void setLanguage(uint8_t language, uint8_t fallback);
  // The language in force, first set from getDefaultLanguage when still 0.
  uint8_t languageInForce();

  // --- Look-up by number -----------------------------------------------------
  TLngStrRec getPhrase(int32_t id);
  TLngStrRec getPhraseCR(int32_t id);    // "#13#" -> CR, language 176 when replaced
  TLngStrRec getPhraseCRLF(int32_t id);  // "#13#" -> CR LF
  void getPhrase(TLngStrRec &out, int32_t id) { out = getPhrase(id); }
  void getPhraseCR(TLngStrRec &out, int32_t id) { out = getPhraseCR(id); }
  void getPhraseCRLF(TLngStrRec &out, int32_t id) { out = getPhraseCRLF(id); }

  // --- Look-up by source text -----------------------------------------------
  // Into the language in force with the fallback language.
  TLngStrRec translate(const std::string &text, uint8_t sourceLanguage);
  void translate(TLngStrRec &out, const std::string &text, uint8_t sourceLanguage) {
    out = translate(text, sourceLanguage);
  }
  TLngStrRec translateTo(const std::string &text, uint8_t sourceLanguage, uint8_t target, uint8_t fallback);
  // Three passes over all files in load order: exact text; core (only when
  // the text has a head or tail, which are returned); upper-cased text.
  TTranslationsGroup *findGroupByText(uint8_t sourceLanguage, const std::string &text, std::string &head,
                                      std::string &tail) const;

  // --- Language menu ---------------------------------------------------------
  // The languages of the loaded files as menu entries, sorted by text: no
  // remark row, no row with a variant, developer English only when asked.
  std::vector<TLanguageMenuEntry> languageMenuEntries(bool withDeveloperEnglish) const;
  // The caption of the language menu entry: "Language" in the language in
  // force, " (", the same word in the user's language, ")". Empty when the
  // two words are equal or either is empty (the caption then stays).
  std::string languageMenuCaption();

  // --- Form translation ------------------------------------------------------
  // Called at the end of every form and frame constructor: the form's
  // translator (made when missing, with ownFile stored when given), after
  // translating the form into the language in force.
  TFormTranslator *translateForm(TUiComponent form, uint8_t sourceLanguage = lngGerman, TLngFile *ownFile = nullptr);
  TFormTranslator *findFormTranslator(TUiComponent form) const;
  // Called when a form or frame is destroyed.
  void removeFormTranslator(TUiComponent form);
  // Drops what translators remember of a control before it is freed.
  void forgetControl(TUiComponent control);
  // Sets a caption by code so that it follows later language changes; text
  // is in language (0 or 177: the language in force; 176: fixed text).
  void setControlCaption(TUiComponent control, const std::string &text, uint8_t language);

 private:
  // Phrases by number as resolved under the files and languages of the
  // stamp: a look-up reads one small entry and a compact run of texts, so
  // its time does not grow with the size of the files. Rebuilt lazily when
  // a file gains blocks or the languages change.
  struct TNumberedPhrase {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t language = lngNone;
    bool known = false;
  };
  struct TNumberedStamp {
    size_t files = 0;
    uint64_t revision = 0;
    uint8_t current = lngNone;
    uint8_t fallback = lngNone;
    bool operator==(const TNumberedStamp &) const = default;
  };
  std::vector<TNumberedPhrase> numbered_;  // index: phrase number
  std::string numberedTexts_;
  TNumberedStamp numberedStamp_;
  TLngStrRec resolvePhrase(int32_t id);
};

// --- Globals of the unit ------------------------------------------------------
extern uint8_t userLanguage;      // primary language of the user's environment (7 for "de_DE")
extern uint8_t userSubLanguage;   // its sub-language (1 for en_US, 2 for en_GB, 4 for en_CA)
extern TRootLanguagesList *rootLanguages;
extern TLngEnvironment *lngEnvironment;
extern std::vector<std::unique_ptr<TMLStringList>> *phraseLists;

// Reads userLanguage and userSubLanguage from sysEnv().userLanguage(), a
// locale name such as "de_DE" or "en_US.UTF-8". Done at start-up and again
// wherever the user's language decides something (default language, US
// variant, language menu caption), so an installed environment always counts.
void readUserLanguage();
// The language byte and sub-language of a locale name; 0 and 0 when unknown.
void localeToLanguage(const std::string &locale, uint8_t &language, uint8_t &subLanguage);

// --- Routines on the global environment ---------------------------------------
// The language in force: the chosen one, else the current one, else the default.
uint8_t getCurrentLanguage();
// Its table code ("US" for English, "DE" for German).
std::string getCurrentLanguageCode();
// English becomes US English (161) when the user's environment is US or
// Canadian English; every other byte is returned unchanged.
uint8_t resolveLanguageVariant(uint8_t language);

// Phrases by number. "%1"/"%2" are replaced once per occurrence; an inserted
// value is never searched again. A replacement marks the record 176.
std::string getPhraseByID(int32_t id);           // "#13#" kept
std::string getPhraseByIDCR(int32_t id);         // "#13#" -> CR
TLngStrRec getPhraseRecByID(int32_t id);         // getPhraseCR
TLngStrRec getPhraseRecByID1(int32_t id, const std::string &value);
std::string getPhraseByID1(int32_t id, const std::string &value);
std::string getPhraseByIDInt(int32_t id, int64_t value);
TLngStrRec getPhraseRecByID2(int32_t id, const std::string &value1, const std::string &value2);
inline void getPhraseByID(std::string &out, int32_t id) { out = getPhraseByID(id); }
inline void getPhraseByIDCR(std::string &out, int32_t id) { out = getPhraseByIDCR(id); }
inline void getPhraseRecByID(TLngStrRec &out, int32_t id) { out = getPhraseRecByID(id); }
inline void getPhraseRecByID1(TLngStrRec &out, int32_t id, const std::string &value) {
  out = getPhraseRecByID1(id, value);
}
inline void getPhraseByID1(std::string &out, int32_t id, const std::string &value) { out = getPhraseByID1(id, value); }
inline void getPhraseByIDInt(std::string &out, int32_t id, int64_t value) { out = getPhraseByIDInt(id, value); }
inline void getPhraseRecByID2(TLngStrRec &out, int32_t id, const std::string &value1, const std::string &value2) {
  out = getPhraseRecByID2(id, value1, value2);
}

// Text by source text on the global environment (the text itself, in its
// source language, when there is no environment).
TLngStrRec translateText(const std::string &text, uint8_t sourceLanguage);

// Small text helpers the phrase routines share.
// Every "#13#" replaced by lineBreak; true when one was replaced.
bool replaceLineBreakMarks(std::string &text, std::string_view lineBreak);
// Every "%1" by value1 and (when value2 is given) every "%2" by value2, in
// one pass; true when one was replaced.
bool replacePlaceholders(std::string &text, const std::string &value1, const std::string *value2 = nullptr);

// Captions set by code (see TLngEnvironment::setControlCaption).
void setLngCaption(TUiComponent control, const std::string &text, uint8_t language);
void setLngCaptionRec(TUiComponent control, const TLngStrRec &rec);
void setLngCaptionByID(TUiComponent control, int32_t id);
void setLngCaptionWithColon(TUiComponent control, const TLngStrRec &rec);
// The text up to its first CR (trimmed) to control1, the rest (trimmed) to
// control2; both fixed, never translated.
void setCaptionsSplitAtCR(const std::string &text, TUiComponent control1, TUiComponent control2);

// German in force: the German text (7); English in force: the English text
// (9); any other language: the English text translated from English.
TLngStrRec getLngStrDeEn(const std::string &germanText, const std::string &englishText);

// The German standard caption of a bitmap button kind 1..12; "" otherwise.
std::string getBitBtnKindCaption(int32_t kind);
