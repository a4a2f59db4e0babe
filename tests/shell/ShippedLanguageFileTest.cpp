// The phrase file the program ships: it loads cleanly, every block carries
// German and English with the same placeholders, and every text the program
// looks up in it (unit phrase tables, phrases by number, field captions) has
// an English translation.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/GraphicsHelpers.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/MsgDlgUnit.h"
#include "tests/support/TestSupport.h"

namespace {

std::filesystem::path sourceRoot() { return std::filesystem::path(VAULTRA_FIXTURES).parent_path().parent_path(); }

std::filesystem::path shippedFile() { return sourceRoot() / "resources/System/Languages/Vaultra.lng"; }

// Units build their phrase tables on first use; asking each for an entry
// registers its table in phraseLists. A unit with a new table adds its call
// here, and the checks below then cover it without further change.
void registerPhraseTables() {
  UnitVT100::phraseText(0);
  std::string text;
  getMultiItemsDBText(text, 0);
  pictureLoadMessage(plrNotFound, "");
  initMsgDlgPhrases();
}

// Phrase numbers read through a named constant or a computed argument, which
// the source scan below cannot see.
const std::set<int32_t> kNumbersReadIndirectly = {11, 95, 221};

// Every phrase number the program's source passes as a literal to a routine
// that reads the program's language files by number. Methods of a language
// environment (getPhrase) are left out: the demo tour and the locking plan
// read their own files through them.
std::set<int32_t> phraseNumbersInSource() {
  static const std::regex call(
      R"(\b(?:getPhrase(?:ByID|ByIDCR|ByID1|ByIDInt|RecByID|RecByID1|RecByID2)|setLngCaptionByID|showInfoPhrase|showErrorPhrase|taskInfoPhrase)\s*\(([^()]*))");
  static const std::regex number(R"(\b(\d+)\b)");
  std::set<int32_t> numbers;
  for (const char *folder : {"base", "data", "handover", "documents", "exchange", "tools", "setup", "shell", "views",
                             "loader", "platform"}) {
    const auto dir = sourceRoot() / folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string name = entry.path().filename().string();
      // The look-up routines themselves.
      if (name.rfind("LngUnit.", 0) == 0 || name.rfind("LngFileUnit.", 0) == 0) continue;
      const std::string src = readFileBytes(entry.path());
      for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string args = (*it)[1];
        for (auto n = std::sregex_iterator(args.begin(), args.end(), number); n != std::sregex_iterator(); ++n)
          numbers.insert(std::stoi((*n)[1]));
      }
    }
  }
  return numbers;
}

int countOf(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

class ShippedLanguageFileTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    file = lng.loadLngFile(shippedFile().string(), false);
    ASSERT_NE(file, nullptr) << shippedFile();
  }

  // True when the source text finds a block with an English phrase.
  bool hasEnglish(const std::string &text, uint8_t sourceLanguage) {
    return lng.translateTo(text, sourceLanguage, lngEnglish, lngEnglish).language == lngEnglish;
  }

  TLngEnvironment lng;
  TLngFile *file = nullptr;
};

TEST_F(ShippedLanguageFileTest, EveryBlockHasGermanAndEnglishWithTheSamePlaceholders) {
  EXPECT_TRUE(file->problems.empty()) << file->problems.front();
  ASSERT_GT(file->groups.size(), 100u);
  std::set<int32_t> ids;
  for (const auto &group : file->groups) {
    bool onlyRemarks = true;
    for (const auto &phrase : group->phrases) onlyRemarks = onlyRemarks && phrase->language == lngRemark;
    if (onlyRemarks) continue;  // the file's heading
    const TLngPhrase *de = group->findPhrase(lngGerman);
    const TLngPhrase *en = group->findPhrase(lngEnglish);
    ASSERT_TRUE(de && en) << "block " << group->phraseID << ": " << (de ? de->text : en ? en->text : "");
    EXPECT_FALSE(de->text.empty() || en->text.empty()) << de->text;
    for (const char *mark : {"%1", "%2", "#13#"})
      EXPECT_EQ(countOf(de->text, mark), countOf(en->text, mark)) << mark << " in " << de->text << " / " << en->text;
    if (group->phraseID > 0) EXPECT_TRUE(ids.insert(group->phraseID).second) << "number used twice: " << group->phraseID;
  }
}

TEST_F(ShippedLanguageFileTest, EveryEntryOfEveryUnitPhraseTableHasEnglish) {
  registerPhraseTables();
  ASSERT_NE(phraseLists, nullptr);
  std::set<std::string> sections;
  for (const auto &table : *phraseLists) {
    for (int32_t line = 0; line < table->count(); ++line) {
      // Entry 0 is the unit's section name, never shown.
      if (table->objects(line) == 0) {
        sections.insert(table->strings(line));
        continue;
      }
      EXPECT_TRUE(hasEnglish(table->strings(line), table->sourceLanguage))
          << (table->sourceText(0) ? *table->sourceText(0) : "?") << " entry " << table->objects(line) << ": "
          << table->strings(line);
    }
  }
  for (const char *section : {"UnitVT100", "MultiItemsDB", "GraphicsHelpers", "MsgDlgUnit"})
    EXPECT_TRUE(sections.count(section)) << section;
}

TEST_F(ShippedLanguageFileTest, EveryPhraseNumberTheProgramReadsIsThere) {
  std::set<int32_t> numbers = phraseNumbersInSource();
  numbers.insert(kNumbersReadIndirectly.begin(), kNumbersReadIndirectly.end());
  // The scan must see the program's look-ups, or it proves nothing.
  for (int32_t known : {185, 186, 281}) EXPECT_TRUE(numbers.count(known)) << known;
  for (int32_t id : numbers) {
    const TTranslationsGroup *group = file->findGroupByID(id);
    ASSERT_NE(group, nullptr) << "phrase " << id;
    const TLngPhrase *en = group->findPhrase(lngEnglish);
    EXPECT_TRUE(en && !en->text.empty()) << "phrase " << id;
  }
}

TEST_F(ShippedLanguageFileTest, EveryFieldCaptionHasEnglish) {
  std::istringstream in(readFileBytes(sourceRoot() / "resources/System/Fields.csv"));
  std::string line;
  std::getline(in, line);  // header
  int captions = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream cellsIn(line);
    while (std::getline(cellsIn, cell, '\t')) cells.push_back(cell);
    if (cells.size() < 4 || cells[3].empty() || cells[3].rfind("name:", 0) == 0) continue;
    ++captions;
    EXPECT_TRUE(hasEnglish(cells[3], lngGerman)) << "field " << cells[3];
  }
  EXPECT_GT(captions, 50);
}

}  // namespace
