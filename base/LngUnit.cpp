/*
 * Holds the loaded phrase files and answers three kinds of request from them: a phrase by its
 * number, a translation of a source text, and the captions of whole forms. Static start-up code
 * builds the global language table and environment. The free functions at the end are thin
 * wrappers that go through that environment and mostly degrade to empty or untranslated text
 * without it. Where several files hold a match of the same kind, the first in load order wins. The
 * language in force is settled on first need from the user's locale and the loaded files, or set
 * by setLanguage, which then retranslates every registered form. Texts that were altered after
 * look-up are marked lngFixed so that later steps leave them alone.
 */
#include "base/LngUnit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/BasicsUnit.h"
#include "base/FormTranslatorUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SysEnvUnit.h"

uint8_t userLanguage = lngNone;
uint8_t userSubLanguage = 0;
TRootLanguagesList *rootLanguages = nullptr;
TLngEnvironment *lngEnvironment = nullptr;
std::vector<std::unique_ptr<TMLStringList>> *phraseLists = nullptr;

namespace {

// Touches only a to z, so the bytes of UTF-8 multi-byte characters pass through unchanged.
std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Language numbers of the user's environment, as the primary language ids
// the phrase files and stored settings use. Languages the table does not
// know still get their number, so a file carrying them is recognised.
struct TLocaleLanguage {
  const char *iso;
  uint8_t language;
};
// Codes are lower-case because localeToLanguage lowers its input before comparing. Several codes
// may share a number: "nb", "no" and "nn" all give 20.
constexpr TLocaleLanguage localeLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"nn", 20}, {"pl", 21}, {"pt", 22},
    {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31},
    {"id", 33}, {"uk", 34}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"af", 54},
};

// Sub-language numbers of the English regions (US 1 .. Singapore 18).
struct TRegion {
  const char *region;
  uint8_t subLanguage;
};
constexpr TRegion englishRegions[] = {
    {"US", 1},  {"GB", 2},  {"AU", 3},  {"CA", 4},  {"NZ", 5},  {"IE", 6},  {"ZA", 7},  {"JM", 8},
    {"BZ", 10}, {"TT", 11}, {"ZW", 12}, {"PH", 13}, {"IN", 16}, {"MY", 17}, {"SG", 18},
};
constexpr TRegion germanRegions[] = {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}};

std::string upperForCompare(const std::string &s) { return upperStr(s); }

// Makes the unit's globals at start-up, in the order the program relies on:
// the user's language, the table, the environment, the phrase tables.
struct TLngUnitInit {
  // The table object must exist before it is filled. The environment starts without files, so no
  // language is in force until a file is loaded and something asks for it.
  TLngUnitInit() {
    readUserLanguage();
    rootLanguages = new TRootLanguagesList();
    rootLanguages->fillStandardLanguages();
    lngEnvironment = new TLngEnvironment();
    phraseLists = new std::vector<std::unique_ptr<TMLStringList>>();
  }
  // Left alive on purpose: other units' finishing code may still ask for
  // phrases while static objects are destroyed.
};
TLngUnitInit lngUnitInit;

// Caps the messages per file so that a badly damaged file cannot flood the status list: 53
// problems give 50 messages and one more saying "3 further problems".
void reportProblems(const TLngFile &file, const std::string &where) {
  constexpr size_t maxReported = 50;
  size_t n = std::min(file.problems.size(), maxReported);
  for (size_t i = 0; i < n; ++i)
    TStatusMsgList::addStatus(globalStatusList, 2, rDataError, where, file.problems[i], file.fileName);
  if (file.problems.size() > maxReported)
    TStatusMsgList::addStatus(globalStatusList, 2, rDataError, where,
                              std::to_string(file.problems.size() - maxReported) + " further problems",
                              file.fileName);
}

}  // namespace

// --- Locale ---------------------------------------------------------------------

void localeToLanguage(const std::string &locale, uint8_t &language, uint8_t &subLanguage) {
  // Splits a locale name into language and region. "de_AT.UTF-8" is cut at "_", giving iso "de"
  // and region "AT", hence language 7 and sub-language 3. "C.UTF-8" gives iso "c", which is not in
  // the table, so both results stay 0.
  language = lngNone;
  subLanguage = 0;
  std::string_view s = trimView(locale);
  size_t cut = s.find_first_of("_-.@");
  std::string iso(s.substr(0, cut));
  for (char &c : iso) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string region;
  // Only "_" and "-" introduce a region; in "de.UTF-8" the part after the dot is an encoding and
  // the region stays empty.
  if (cut != std::string_view::npos && (s[cut] == '_' || s[cut] == '-')) {
    std::string_view rest = s.substr(cut + 1);
    region = asciiUpper(rest.substr(0, rest.find_first_of(".@")));
  }
  for (const auto &l : localeLanguages)
    if (iso == l.iso) language = l.language;
  if (language == lngNone) return;
  // Stays 1 when the region is absent or not listed, so plain "en" gets the same sub-language as
  // "en_US".
  subLanguage = 1;  // the default region of every language
  auto pick = [&](const auto &regions) {
    for (const auto &r : regions)
      if (region == r.region) subLanguage = r.subLanguage;
  };
  if (language == lngEnglish) pick(englishRegions);
  if (language == lngGerman) pick(germanRegions);
}

// Overwrites both globals on each call. Callers below run it again before relying on them, so a
// change in what sysEnv reports is picked up.
void readUserLanguage() { localeToLanguage(sysEnv().userLanguage(), userLanguage, userSubLanguage); }

// --- Language table ----------------------------------------------------------------

TRootLanguage *TRootLanguagesList::get(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items[static_cast<size_t>(index)].get();
}

// Codes are stored in upper case with at most three characters, so the argument is brought to the
// same form first. A variant row yields its base language: "US" returns lngEnglish, just as "EN"
// does.
uint8_t TRootLanguagesList::getLanguageByCode(std::string_view code) const {
  std::string key = asciiUpper(trimView(code));
  if (key.size() > 3) key.resize(3);
  if (key.empty()) return lngNone;
  for (const auto &row : items)
    if (row->code == key) return row->language;
  return lngNone;
}

// Compares the language field only, not the variant, and the first row added wins. Row order
// therefore matters wherever two rows share a language, as US and EN do.
TRootLanguage *TRootLanguagesList::findByLanguage(uint8_t language) const {
  if (language == lngNone) return nullptr;
  for (const auto &row : items)
    if (row->language == language) return row.get();
  return nullptr;
}

std::string TRootLanguagesList::getCodeByLanguage(uint8_t language) const {
  TRootLanguage *row = findByLanguage(language);
  return row ? row->code : std::string();
}

// An empty code is ignored, but a duplicate is not checked for; the earlier row would keep winning
// the look-ups.
void TRootLanguagesList::addLanguage(const std::string &code, const std::string &englishName,
                                     const std::string &nativeName, uint8_t language, uint8_t variant) {
  std::string key = asciiUpper(trimView(code));
  if (key.empty()) return;
  if (key.size() > 3) key.resize(3);
  auto row = std::make_unique<TRootLanguage>();
  row->code = key;
  row->englishName = englishName;
  // Equal names tell languageMenuEntries to leave out the English name in parentheses.
  row->nativeName = nativeName.empty() ? englishName : nativeName;
  row->language = language;
  row->variant = variant;
  items.push_back(std::move(row));
}

// The order of these calls is the search order of the look-ups above.
void TRootLanguagesList::fillStandardLanguages() {
  addLanguage("//", "Remark", "", lngRemark);
  // Carries lngEnglish as its language and the US number only as variant, which keeps it out of
  // the language menu.
  addLanguage("US", "US-English", "", lngEnglish, lngUSEnglish);
  addLanguage("BR", "Portuguese", "Português brasileiro", lngBrazilian);
  addLanguage("EO", "Esperanto", "", lngEsperanto);
  addLanguage("E_", "Developer English", "", lngDeveloperEnglish);
  addLanguage("DE", "German", "Deutsch", lngGerman);
  addLanguage("EN", "English", "", lngEnglish);
  addLanguage("ES", "Spanish", "Español", 10);
  addLanguage("FR", "French", "Français", 12);
  addLanguage("IT", "Italian", "Italiano", 16);
  addLanguage("NL", "Dutch", "Nederlands", 19);
  addLanguage("PT", "Portuguese", "Português", 22);
  addLanguage("AF", "Afrikaans", "", 54);
  addLanguage("SV", "Swedish", "Svenska", 29);
  addLanguage("CS", "Czech", "Český", 5);
  addLanguage("TR", "Turkish", "Türkçe", 31);
  addLanguage("EL", "Greek", "", 8);
  addLanguage("SQ", "Albanian", "Shqip", 28);
  addLanguage("ZH", "Chinese", "中文", 4);
}

// --- Environment -------------------------------------------------------------------

TLngEnvironment::TLngEnvironment() = default;
TLngEnvironment::~TLngEnvironment() = default;

// Loading a name again returns the file already held, without reading it anew. Names are compared
// as text regardless of case, so two different paths to one file count as two files. The
// environment owns the result; the pointer stays valid when more files are added, since the list
// holds owning pointers.
TLngFile *TLngEnvironment::loadLngFile(const std::string &fileName, bool keepIfFailed) {
  std::string key = upperForCompare(fileName);
  for (const auto &f : files)
    if (!f->fileName.empty() && upperForCompare(f->fileName) == key) return f.get();
  auto file = std::make_unique<TLngFile>(this);
  bool ok = file->loadFromFile(fileName);
  if (!ok) {
    TStatusMsgList::addStatus(globalStatusList, 4, rCannotOpenFile, "LngUnit.loadLngFile()", "", fileName);
    // With keepIfFailed the caller still gets a file object, and it joins the list like a loaded
    // one; otherwise the object is destroyed here.
    if (!keepIfFailed) return nullptr;
  } else {
    reportProblems(*file, "LngUnit.loadLngFile()");
  }
  files.push_back(std::move(file));
  return files.back().get();
}

// Text from memory has no file name, so loadLngFile never takes it for an already loaded file, and
// adding the same text twice adds two files.
TLngFile *TLngEnvironment::addLngText(const std::string &text) {
  auto file = std::make_unique<TLngFile>(this);
  std::string_view body(text);
  // parseText expects plain UTF-8, and a byte-order mark left in place would become part of the
  // first line.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  file->parseText(std::string(body));
  reportProblems(*file, "LngUnit.addLngText()");
  files.push_back(std::move(file));
  return files.back().get();
}

bool TLngEnvironment::hasLanguage(uint8_t language) const {
  for (const auto &f : files)
    if (f->hasLanguage(language)) return true;
  return false;
}

// Prefers the user's language, then English, but only if a loaded file contains it. A French user
// with files in German and English gets English; with German alone the result is lngNone.
uint8_t TLngEnvironment::getDefaultLanguage() const {
  if (files.empty()) return lngNone;
  readUserLanguage();
  if (userLanguage != lngNone && hasLanguage(userLanguage)) return userLanguage;
  if (hasLanguage(lngEnglish)) return lngEnglish;
  return lngNone;
}

uint8_t TLngEnvironment::languageInForce() {
  // The default is kept once found, so files loaded later do not change it. While it is still
  // lngNone, the next call tries again.
  if (currentLanguage == lngNone) currentLanguage = getDefaultLanguage();
  return currentLanguage;
}

void TLngEnvironment::setLanguage(uint8_t language, uint8_t fallback) {
  // Without files the call has no effect at all; the choice is not remembered for files loaded
  // later.
  if (files.empty()) return;
  // The fields are set before the loop so that anything asking for the language during
  // retranslation already sees the new one.
  currentLanguage = language;
  chosenLanguage = language;
  fallbackLanguage = fallback;
  // Retranslating a form may add translators for its frames: index, not iterators.
  for (size_t i = 0; i < translators.size(); ++i) translators[i]->retranslate(language, fallback);
}

// Keeps resolved phrases in an array indexed by number, filled on demand, so repeated requests
// skip the file search. Numbers outside the kept range, and calls made before a language is in
// force, take the slow path through resolvePhrase.
TLngStrRec TLngEnvironment::getPhrase(int32_t id) {
  // Numbers beyond this are looked up in the files each time.
  constexpr int32_t maxKeptNumber = 1 << 20;
  if (id <= 0 || id > maxKeptNumber || currentLanguage == lngNone) return resolvePhrase(id);
  // The kept answers hold for one combination of file count, highest file revision, language and
  // fallback. When any of these differs, everything is dropped and the array is sized anew.
  TNumberedStamp stamp{files.size(), 0, currentLanguage, fallbackLanguage};
  for (const auto &f : files) stamp.revision = std::max(stamp.revision, f->revision());
  if (!(stamp == numberedStamp_)) {
    numberedStamp_ = stamp;
    numberedTexts_.clear();
    int32_t highest = 0;
    for (const auto &f : files) highest = std::max(highest, f->maxPhraseID());
    // One extra slot lets the number serve directly as index: with 340 as highest number there are
    // 341 slots, and slot 0 is never used.
    numbered_.assign(size_t(std::min(highest, maxKeptNumber)) + 1, TNumberedPhrase{});
  }
  if (size_t(id) >= numbered_.size()) return {};  // above every file's highest number
  TNumberedPhrase &entry = numbered_[size_t(id)];
  if (!entry.known) {
    TTranslationsGroup *group = nullptr;
    for (const auto &f : files)
      if ((group = f->findGroupByID(id))) break;
    // A block of a file made for another environment follows that one's languages.
    if (group && (group->file && group->file->environment ? group->file->environment : lngEnvironment) != this)
      return resolvePhrase(id);
    // Texts lie end to end in one string and entries store positions rather than pointers, which
    // stay right when the string grows. "Save" and then "Cancel" take offset 0, size 4 and offset
    // 4, size 6.
    if (const TLngPhrase *p = group ? group->bestPhrase() : nullptr) {
      entry.offset = uint32_t(numberedTexts_.size());
      entry.size = uint32_t(p->text.size());
      entry.language = p->language;
      numberedTexts_ += p->text;
    }
    // Also set when nothing was found, so a missing number is searched for only once per stamp.
    entry.known = true;
  }
  return {numberedTexts_.substr(entry.offset, entry.size), entry.language};
}

// The first file with a block of that number decides. If that block has no phrase to show, the
// result is empty and later files are not tried.
TLngStrRec TLngEnvironment::resolvePhrase(int32_t id) {
  for (const auto &f : files) {
    if (TTranslationsGroup *g = f->findGroupByID(id)) {
      if (TLngPhrase *p = g->bestPhrase()) return {p->text, p->language};
      return {};
    }
  }
  return {};
}

TLngStrRec TLngEnvironment::getPhraseCR(int32_t id) {
  TLngStrRec r = getPhrase(id);
  // The text no longer equals the phrase in the file, so a later look-up could miss it; lngFixed
  // makes translateTo hand it back as it is. Without a mark the phrase keeps its language and can
  // still be translated.
  if (replaceLineBreakMarks(r.text, "\r")) r.language = lngFixed;
  return r;
}

TLngStrRec TLngEnvironment::getPhraseCRLF(int32_t id) {
  TLngStrRec r = getPhrase(id);
  if (replaceLineBreakMarks(r.text, "\r\n")) r.language = lngFixed;
  return r;
}

TLngStrRec TLngEnvironment::translate(const std::string &text, uint8_t sourceLanguage) {
  uint8_t target = languageInForce();
  return translateTo(text, sourceLanguage, target, fallbackLanguage);
}

// Returns the text with its source language unchanged when there is nothing to translate or no
// match, so callers can display the result either way.
TLngStrRec TLngEnvironment::translateTo(const std::string &text, uint8_t sourceLanguage, uint8_t target,
                                        uint8_t fallback) {
  if (text.empty() || sourceLanguage == lngNone || sourceLanguage == lngFixed || target == lngNone ||
      target == lngFixed)
    return {text, sourceLanguage};
  std::string head, tail;
  if (TTranslationsGroup *g = findGroupByText(sourceLanguage, text, head, tail)) {
    TLngPhrase *p = g->findPhrase(target);
    // If neither target nor fallback is in the block, the original text is returned.
    if (!p && fallback != lngNone) p = g->findPhrase(fallback);
    if (p) {
      if (head.empty() && tail.empty()) return {p->text, p->language};
      // Uses the core of the translation with the surroundings of the request. Given DE=Speichern
      // and EN=Save, the German "Speichern:" matches by core and becomes "Save" plus ":". Using
      // the whole phrase text could double such characters.
      return {head + p->core + tail, p->language};
    }
  }
  return {text, sourceLanguage};
}

TTranslationsGroup *TLngEnvironment::findGroupByText(uint8_t sourceLanguage, const std::string &text,
                                                     std::string &head, std::string &tail) const {
  // Tries the strictest comparison across all files before a looser one, so an exact match in a
  // later file beats a core match in an earlier one. Head and tail are non-empty only after a core
  // match, which is how translateTo knows it has to put them back.
  head.clear();
  tail.clear();
  for (const auto &f : files)
    if (TTranslationsGroup *g = f->findExact(sourceLanguage, text)) return g;
  std::string h, core, t;
  splitLngCore(text, h, core, t);
  // A text without surroundings skips this step: "Name" does not find a phrase stored as "Name:".
  if (!h.empty() || !t.empty()) {
    for (const auto &f : files)
      if (TTranslationsGroup *g = f->findByCore(sourceLanguage, core)) {
        head = h;
        tail = t;
        return g;
      }
  }
  std::string upper = lngUpper(text);
  for (const auto &f : files)
    if (TTranslationsGroup *g = f->findByUpperText(sourceLanguage, upper)) return g;
  return nullptr;
}

std::vector<TLanguageMenuEntry> TLngEnvironment::languageMenuEntries(bool withDeveloperEnglish) const {
  std::vector<TLanguageMenuEntry> entries;
  if (!rootLanguages) return entries;
  for (const auto &row : rootLanguages->items) {
    if (row->language == lngRemark) continue;
    if (row->language == lngDeveloperEnglish && !withDeveloperEnglish) continue;
    // A variant shares its language with a base row, so listing it would show that language twice.
    if (row->variant != 0) continue;
    if (!hasLanguage(row->language)) continue;
    TLanguageMenuEntry e;
    e.text = row->nativeName;
    // Gives "Deutsch (German)", but plain "English" where both names are equal.
    if (row->englishName != row->nativeName) e.text += " (" + row->englishName + ")";
    // Points into rootLanguages, which keeps ownership, so an entry must not outlive its row.
    e.row = row.get();
    entries.push_back(std::move(e));
  }
  // The stable sort leaves entries with equal captions in table order.
  std::stable_sort(entries.begin(), entries.end(), [](const TLanguageMenuEntry &a, const TLanguageMenuEntry &b) {
    return upperStr(a.text) < upperStr(b.text);
  });
  return entries;
}

// Shows the word in the language in force and, if different, in the user's own, such as "Sprache
// (Langue)". It is empty when both are the same.
std::string TLngEnvironment::languageMenuCaption() {
  readUserLanguage();
  std::string inForce = translate("Language", lngEnglish).text;
  // No fallback is passed, so a user language absent from the files yields the English word
  // itself.
  std::string inUsers = translateTo("Language", lngEnglish, userLanguage, lngNone).text;
  if (inForce.empty() || inUsers.empty() || inForce == inUsers) return "";
  return inForce + " (" + inUsers + ")";
}

// --- Form translation (the translators themselves are in FormTranslatorUnit) -------

TFormTranslator *TLngEnvironment::translateForm(TUiComponent form, uint8_t sourceLanguage, TLngFile *ownFile) {
  if (!form) return nullptr;
  // A form gets one translator, reused by later calls; sourceLanguage counts only when it is
  // created, while a given ownFile replaces the earlier one each time.
  TFormTranslator *t = findFormTranslator(form);
  if (!t) {
    translators.push_back(std::make_unique<TFormTranslator>(this, form, sourceLanguage));
    t = translators.back().get();
    if (TUiComponentAccess *ui = uiComponentAccess()) ui->componentRemembered(form);
  }
  if (ownFile) t->ownFile = ownFile;
  uint8_t language = languageInForce();
  // Runs last so that it already uses ownFile. It may add translators for frames, yet t stays
  // valid because the list stores owning pointers.
  t->retranslate(language, fallbackLanguage);
  return t;
}

TFormTranslator *TLngEnvironment::findFormTranslator(TUiComponent form) const {
  if (!form) return nullptr;
  for (const auto &t : translators)
    if (t->form == form) return t.get();
  return nullptr;
}

void TLngEnvironment::removeFormTranslator(TUiComponent form) {
  if (!form) return;
  auto it = std::find_if(translators.begin(), translators.end(), [&](const auto &t) { return t->form == form; });
  // Destroys the translator, so pointers obtained from translateForm or findFormTranslator for
  // this form become invalid.
  if (it != translators.end()) translators.erase(it);
}

void TLngEnvironment::forgetControl(TUiComponent control) {
  if (!control) return;
  for (const auto &t : translators) t->forget(control);
}

void TLngEnvironment::setControlCaption(TUiComponent control, const std::string &text, uint8_t language) {
  if (!control) return;
  // Both markers are replaced by a real language here, since the code below needs one to look the
  // text up.
  if (language == lngNone || language == lngInForce) language = languageInForce();
  TUiComponentAccess *ui = uiComponentAccess();
  if (!ui) return;
  TFormTranslator *t = nullptr;
  // Looks for the responsible translator from the owner form, then a parent that is a form or
  // frame, then the control itself.
  if (TUiComponent owner = ui->ownerForm(control)) t = findFormTranslator(owner);
  if (!t) {
    TUiComponent parent = ui->parentOf(control);
    if (parent && ui->isFormOrFrame(parent)) t = findFormTranslator(parent);
  }
  // A form's own caption set by code (a window title) belongs to the form's
  // translator too, or the next language switch would put the designed one back.
  if (!t && ui->isFormOrFrame(control)) t = findFormTranslator(control);
  if (t) {
    t->setControlCaption(control, text, language, true);
  } else if (language == lngFixed) {
    // Without a translator the caption is written once; setLanguage only reaches registered
    // translators and will not update it.
    ui->setText(control, utkCaption, text);
  } else {
    ui->setText(control, utkCaption, translate(text, language).text);
  }
}

// --- Routines on the global environment ----------------------------------------------

uint8_t getCurrentLanguage() {
  if (!lngEnvironment) return lngNone;
  // Unlike languageInForce, this only reads: a default worked out here is not stored.
  if (lngEnvironment->chosenLanguage != lngNone) return lngEnvironment->chosenLanguage;
  if (lngEnvironment->currentLanguage != lngNone) return lngEnvironment->currentLanguage;
  return lngEnvironment->getDefaultLanguage();
}

std::string getCurrentLanguageCode() {
  return rootLanguages ? rootLanguages->getCodeByLanguage(getCurrentLanguage()) : std::string();
}

uint8_t resolveLanguageVariant(uint8_t language) {
  readUserLanguage();
  // Sub-languages 1 and 4 are the US and Canada in englishRegions; 1 also stands for English
  // without a known region.
  if (language == lngEnglish && userLanguage == lngEnglish && (userSubLanguage == 1 || userSubLanguage == 4))
    return lngUSEnglish;
  return language;
}

// Returns whether anything was replaced, and leaves the text untouched if not. The search resumes
// behind each mark in the original text, so marks cannot overlap: "#13#13#" becomes one line break
// followed by "13#".
bool replaceLineBreakMarks(std::string &text, std::string_view lineBreak) {
  size_t pos = text.find("#13#");
  if (pos == std::string::npos) return false;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (pos != std::string::npos) {
    out.append(text, from, pos - from);
    out.append(lineBreak);
    from = pos + 4;
    pos = text.find("#13#", from);
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
  return true;
}

// Works in a single pass, so placeholders inside inserted values are not expanded: "%1 of %2" with
// "3" and "%1" gives "3 of %1". Only one digit is read, so "%10" becomes the first value followed
// by "0". Without value2, "%2" stays in the text.
bool replacePlaceholders(std::string &text, const std::string &value1, const std::string *value2) {
  bool replaced = false;
  std::string out;
  out.reserve(text.size() + value1.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '1') {
        out += value1;
        ++i;
        replaced = true;
        continue;
      }
      if (value2 && text[i + 1] == '2') {
        out += *value2;
        ++i;
        replaced = true;
        continue;
      }
    }
    out += text[i];
  }
  if (replaced) text.swap(out);
  return replaced;
}

// Returns the phrase as stored, with any "#13#" marks still in it; the variants below turn them
// into carriage returns.
std::string getPhraseByID(int32_t id) { return lngEnvironment ? lngEnvironment->getPhrase(id).text : std::string(); }

std::string getPhraseByIDCR(int32_t id) {
  return lngEnvironment ? lngEnvironment->getPhraseCR(id).text : std::string();
}

TLngStrRec getPhraseRecByID(int32_t id) { return lngEnvironment ? lngEnvironment->getPhraseCR(id) : TLngStrRec{}; }

TLngStrRec getPhraseRecByID1(int32_t id, const std::string &value) {
  TLngStrRec r = getPhraseRecByID(id);
  // Once a value is inserted, the text matches no stored phrase, hence lngFixed. A phrase without
  // placeholder keeps its language.
  if (replacePlaceholders(r.text, value)) r.language = lngFixed;
  return r;
}

std::string getPhraseByID1(int32_t id, const std::string &value) { return getPhraseRecByID1(id, value).text; }

std::string getPhraseByIDInt(int32_t id, int64_t value) { return getPhraseByID1(id, std::to_string(value)); }

TLngStrRec getPhraseRecByID2(int32_t id, const std::string &value1, const std::string &value2) {
  TLngStrRec r = getPhraseRecByID(id);
  if (replacePlaceholders(r.text, value1, &value2)) r.language = lngFixed;
  return r;
}

TLngStrRec translateText(const std::string &text, uint8_t sourceLanguage) {
  if (!lngEnvironment) return {text, sourceLanguage};
  return lngEnvironment->translate(text, sourceLanguage);
}

void setLngCaption(TUiComponent control, const std::string &text, uint8_t language) {
  if (!control) return;
  if (lngEnvironment) {
    lngEnvironment->setControlCaption(control, text, language);
  } else if (TUiComponentAccess *ui = uiComponentAccess()) {
    ui->setText(control, utkCaption, text);
  }
}

void setLngCaptionRec(TUiComponent control, const TLngStrRec &rec) { setLngCaption(control, rec.text, rec.language); }

void setLngCaptionByID(TUiComponent control, int32_t id) { setLngCaptionRec(control, getPhraseRecByID(id)); }

void setLngCaptionWithColon(TUiComponent control, const TLngStrRec &rec) {
  // Keeping the language works because the colon counts as tail: the look-up finds the phrase by
  // its core and puts the colon back.
  setLngCaption(control, rec.text + ":", rec.language);
}

// Splits at the first carriage return only; later ones stay in the second caption. Without one,
// control2 gets an empty caption. Both halves are set as lngFixed because neither is a phrase of
// its own.
void setCaptionsSplitAtCR(const std::string &text, TUiComponent control1, TUiComponent control2) {
  size_t cr = text.find('\r');
  std::string first = cr == std::string::npos ? text : text.substr(0, cr);
  std::string rest = cr == std::string::npos ? std::string() : text.substr(cr + 1);
  setLngCaption(control1, std::string(trimView(first)), lngFixed);
  setLngCaption(control2, std::string(trimView(rest)), lngFixed);
}

TLngStrRec getLngStrDeEn(const std::string &germanText, const std::string &englishText) {
  uint8_t language = getCurrentLanguage();
  if (language == lngGerman) return {germanText, lngGerman};
  if (language == lngEnglish || language == lngUSEnglish) return {englishText, lngEnglish};
  // For other languages the English text serves as the key, and it is also what appears if no
  // translation is found.
  return translateText(englishText, lngEnglish);
}

std::string getBitBtnKindCaption(int32_t kind) {
  static const char *const captions[] = {"Ok",          "Abbrechen", "Hilfe", "Ja",         "Nein",
                                         "Schließen",   "Abbruch",   "Wiederholen",       "Übergehen",
                                         "Alle",        "Immer Nein", "Alles bestätigen"};
  // Kinds count from 1, so 1 gives "Ok" and 12 "Alles bestätigen". The captions are German source
  // texts, returned untranslated.
  if (kind < 1 || kind > 12) return "";
  return captions[kind - 1];
}
