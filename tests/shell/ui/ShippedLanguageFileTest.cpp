// The phrase file the program ships: it loads cleanly, every block carries
// German and English with the same placeholders, and every text the program
// looks up in it (unit phrase tables, phrases by number, texts translated
// from their source, designed window captions, field captions) has an English
// translation.
#include <QObject>
#include <QWidget>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "base/FormTranslatorUnit.h"
#include "base/GraphicsHelpers.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/DefectCylUnit.h"
#include "handover/FrameTransferUnit.h"
#include "pages/CabInFrameUnit.h"
#include "pages/CategFormUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FramePersonsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/FrameUsersUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/OnlyThisHouseUnit.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/FrameCabinetUnitUi.h"
#include "pages/ui/FrameGroupsUnitUi.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/FrameHelpUnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "pages/FrameLoginUnit.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "shell/MainWindowUnit.h"
#include "shell/wmCopyDataUnit.h"
#include "shell/ui/DataFoldersFrameUnitUi.h"
#include "exchange/ImportUnit.h"
#include "handover/ui/BarcodeFormUnitUi.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "handover/ui/FristEdUnitUi.h"
#include "handover/ui/IventurFormUnitUi.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "handover/ui/DoubleLockFormUnitUi.h"
#include "handover/ui/KeysAndHoldersFrameUnitUi.h"
#include "handover/ui/PinningFormUnit.h"
#include "exchange/ui/BookingUnitUi.h"
#include "exchange/ui/ConcatCellsUnitUi.h"
#include "exchange/ui/DBExportUnitUi.h"
#include "exchange/ui/ImportUnitUi.h"
#include "shell/ui/ContactUnit.h"
#include "setup/ui/InstallFormUnitUi.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/GridContentFrameUnit.h"
#include "shell/ui/MsgDlgFrameUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "documents/ui/AfterPDFFrameUnitUi.h"
#include "exchange/ui/ImportPlanDefUnitUi.h"
#include "exchange/ui/ImportPlanUnitUi.h"
#include "documents/ui/HtmlEditorFrameUnitUi.h"
#include "documents/ui/PrintFieldsFrameUnitUi.h"
#include "documents/ui/PrintSelectUnitUi.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/SettingsUnitUi.h"
#include "shell/ui/TextContentFrameUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/support/TestSupport.h"
#include "tools/ui/ChangeLogUnitUi.h"
#include "tools/ui/DBAdminUnitUi.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tools/ui/ExtraDbLinkUnitUi.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tools/ui/MandantInfoUnitUi.h"
#include "tools/ui/RelationsUnitUi.h"
#include "tools/ui/SeekUnitUi.h"
#include "tools/ui/FloorplanFormUnit.h"
#include "tools/ui/FloorplanFrameUnitUi.h"
#include "tools/ui/FloorplanPropsFormUnit.h"
#include "tools/ui/CabinetToolFormUnitUi.h"
#include "tools/ui/KeySystemsFormUnitUi.h"
#include "tools/ui/KsSelFormUnit.h"
#include "tools/ui/KsToolFormUnitUi.h"
#include "tools/ui/PlanUnitUi.h"
#include "tools/ui/RenameFormUnitUi.h"
#include "tools/ui/SpecialDeleteUnitUi.h"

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
  getUnit1Phrase(0);
  getFrameLoginPhrase(0);
  getCopyDataPhrase(0);
  transferPhrase(0);
  defectCylPhrase(0);
  getSettingsPhraseText(0);
  // The record pages' tables.
  categFormPhrase(0);
  frameBuildingsPhrase(0);
  frameDoorsPhrase(0);
  frameCylsPhrase(0);
  frameCabinetPhrase(0);
  frameGroupsPhrase(0);
  framePersonsPhrase(0);
  frameMotherPhrase(0);
  frameUsersPhrase(0);
  linkingPhrase(0);
  listingPhrase(0);
  onlyThisHousePhrase(0);
  frameKeysPhrase(0);
  cabInPhrase(0);
}

// Phrase numbers read through a named constant or a computed argument, which
// the source scan below cannot see.
const std::set<int32_t> kNumbersReadIndirectly = {11, 95, 221};

struct TSourceFile {
  std::string name;  // file name without folder
  std::string path;  // relative to the source root
  std::string text;
};

// The program's own source files (the language units themselves left out:
// they hold look-up routines and examples, not texts the program shows).
const std::vector<TSourceFile> &programSources() {
  static const std::vector<TSourceFile> files = [] {
    std::vector<TSourceFile> out;
    for (const char *folder : {"base", "data", "handover", "documents", "exchange", "tools", "setup", "shell",
                               "pages", "loader", "platform"}) {
      const auto dir = sourceRoot() / folder;
      if (!std::filesystem::exists(dir)) continue;
      for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind("LngUnit.", 0) == 0 || name.rfind("LngFileUnit.", 0) == 0 ||
            name.rfind("MLStringListUnit.", 0) == 0 || name.rfind("FormTranslator", 0) == 0)
          continue;
        out.push_back({name, std::filesystem::relative(entry.path(), sourceRoot()).string(),
                       readFileBytes(entry.path())});
      }
    }
    return out;
  }();
  return files;
}

void skipBlanks(const std::string &src, size_t &pos) {
  while (pos < src.size() && std::isspace(static_cast<unsigned char>(src[pos]))) ++pos;
}

// Reads one C++ string literal or several written one after the other
// (joined), starting at pos; false when none starts there.
bool readLiterals(const std::string &src, size_t &pos, std::string &text) {
  text.clear();
  bool any = false;
  for (;;) {
    skipBlanks(src, pos);
    if (src.compare(pos, 3, "u8\"") == 0) pos += 2;
    if (pos >= src.size() || src[pos] != '"') return any;
    any = true;
    for (++pos; pos < src.size() && src[pos] != '"'; ++pos) {
      if (src[pos] != '\\' || pos + 1 >= src.size()) {
        text += src[pos];
        continue;
      }
      const char c = src[++pos];
      text += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    ++pos;
  }
}

// Literal arguments of the calls "<name>(<literal>, <word>" in the source:
// the literal with the word behind it (a phrase number or a language name).
struct TLiteralCall {
  std::string text;
  std::string second;
};
std::vector<TLiteralCall> literalCalls(const std::string &src, const std::string &name, bool skipFirstArgument) {
  std::vector<TLiteralCall> calls;
  const std::string open = name + "(";
  for (size_t at = src.find(open); at != std::string::npos; at = src.find(open, at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(src[at - 1])) || src[at - 1] == '_')) continue;
    size_t pos = at + open.size();
    if (skipFirstArgument) {
      const size_t comma = src.find_first_of(",()", pos);
      if (comma == std::string::npos || src[comma] != ',') continue;
      pos = comma + 1;
    }
    TLiteralCall call;
    if (!readLiterals(src, pos, call.text)) continue;
    skipBlanks(src, pos);
    if (pos >= src.size() || src[pos] != ',') continue;
    ++pos;
    skipBlanks(src, pos);
    while (pos < src.size() && (std::isalnum(static_cast<unsigned char>(src[pos])) || src[pos] == '_'))
      call.second += src[pos++];
    calls.push_back(std::move(call));
  }
  return calls;
}

// Every phrase number the program's source passes as a literal to a routine
// that reads the program's language files by number. Methods of a language
// environment (getPhrase) are left out: the demo tour and the locking plan
// read their own files through them.
std::set<int32_t> phraseNumbersInSource() {
  static const std::regex call(
      R"(\b(?:getPhrase(?:ByID|ByIDCR|ByID1|ByIDInt|RecByID|RecByID1|RecByID2)|setLngCaptionByID|showInfoPhrase|showErrorPhrase|taskInfoPhrase)\s*\(([^()]*))");
  static const std::regex number(R"(\b(\d+)\b)");
  std::set<int32_t> numbers;
  for (const TSourceFile &file : programSources()) {
    const std::string &src = file.text;
    for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
      const std::string args = (*it)[1];
      for (auto n = std::sregex_iterator(args.begin(), args.end(), number); n != std::sregex_iterator(); ++n)
        numbers.insert(std::stoi((*n)[1]));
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
    if (group->phraseID > 0) {
      EXPECT_TRUE(ids.insert(group->phraseID).second) << "number used twice: " << group->phraseID;
    }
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

  // Tables that only a deep code path builds are read from the source: a
  // unit whose table was not registered above must build it from literal
  // texts, each of which then needs its English. A table of neither kind
  // fails here until registerPhraseTables asks it for an entry.
  int tablesInSource = 0;
  for (const TSourceFile &file : programSources()) {
    if (file.text.find("createMLStringList(") == std::string::npos) continue;
    // The record pages' common table maker: each page's table is registered above.
    if (file.name == "PagePhrasesUnit.cpp") continue;
    ++tablesInSource;
    bool registered = false;
    for (const std::string &section : sections)
      registered = registered || file.text.find("\"" + section + "\"") != std::string::npos;
    if (registered) continue;
    int entries = 0;
    bool hasSection = false;
    for (const TLiteralCall &call : literalCalls(file.text, "addPhrase", false)) {
      if (call.second == "0") {
        hasSection = true;
        continue;
      }
      ++entries;
      EXPECT_TRUE(hasEnglish(call.text, lngGerman)) << file.path << " entry " << call.second << ": " << call.text;
    }
    EXPECT_TRUE(hasSection && entries > 0) << "the phrase table of " << file.path << " is not checked";
  }
  EXPECT_GE(tablesInSource, 6);
}

TEST_F(ShippedLanguageFileTest, EveryTextTranslatedFromItsSourceHasEnglish) {
  int texts = 0;
  for (const TSourceFile &file : programSources()) {
    std::vector<TLiteralCall> calls = literalCalls(file.text, "translateText", false);
    for (TLiteralCall &call : literalCalls(file.text, "setTitle", false)) calls.push_back(std::move(call));
    for (TLiteralCall &call : literalCalls(file.text, "setLngCaption", true)) calls.push_back(std::move(call));
    for (const TLiteralCall &call : calls) {
      if (call.second != "lngGerman" && call.second != "lngEnglish") continue;
      ++texts;
      EXPECT_TRUE(hasEnglish(call.text, call.second == "lngGerman" ? lngGerman : lngEnglish))
          << file.path << ": " << call.text;
    }
  }
  EXPECT_GT(texts, 10);
  // The standard button captions are German source texts of every window.
  for (int32_t kind = 1; kind <= 12; ++kind)
    EXPECT_TRUE(hasEnglish(getBitBtnKindCaption(kind), lngGerman)) << getBitBtnKindCaption(kind);
}

// Every window and frame that translates itself, made with English in force:
// each designed caption and hint it remembers as German text needs an
// English block. A new translated window adds its maker here.
TEST_F(ShippedLanguageFileTest, EveryDesignedCaptionOfTheTranslatedWindowsHasEnglish) {
  const std::map<std::string, std::function<QWidget *()>> makers = {
      {"WindowFrameUnit.cpp", [] { return new TWindowFrame(); }},
      {"ObjectSelUnit.cpp", [] { return new TObjectSelWin(); }},
      {"GridContentFrameUnit.cpp", [] { return new TGridContentFrame(nullptr); }},
      {"TextContentFrameUnit.cpp", [] { return new TTextContentFrame(nullptr); }},
      {"MsgDlgFrameUnit.cpp", [] { return new TMsgDlgFrame(nullptr); }},
      {"PrintSelectUnitUi.cpp",
       [] {
         static TPrintOrder order;
         static TPrintSelectFrame frame(&order);
         return new TPrintSelectFrameUi(frame, nullptr);
       }},
      {"AfterPDFFrameUnitUi.cpp",
       [] {
         static TPrintOrder order;
         static TAfterPDFFrame frame(&order);
         return new TAfterPDFFrameUi(frame, nullptr);
       }},
      {"PrintFieldsFrameUnitUi.cpp",
       [] {
         static TPrintFieldsFrame frame;
         return new TPrintFieldsFrameUi(frame, nullptr);
       }},
      {"HtmlEditorFrameUnitUi.cpp",
       [] {
         static TPrintOrder order;
         static THtmlEditorFrame frame(&order);
         return new THtmlEditorFrameUi(frame, nullptr);
       }},
      {"Unit1.cpp", [] { return new TPageNotBuiltFrame(nullptr); }},
      {"DataFoldersFrameUnitUi.cpp", [] { return new TDataFoldersFrame(nullptr); }},
      {"FrameLoginUnitUi.cpp", [] { return new TFrameLogin(nullptr); }},
      {"FrameBuildings2UnitUi.cpp", [] { return new TFrameBuildings2(nullptr); }},
      {"FrameDoors2UnitUi.cpp", [] { return new TFrameDoors2(nullptr); }},
      {"FrameCylsUnitUi.cpp", [] { return new TFrameCyls(nullptr); }},
      {"FrameCabinetUnitUi.cpp", [] { return new TFrameCabinet(nullptr); }},
      {"FrameGroupsUnitUi.cpp", [] { return new TFrameGroups(nullptr); }},
      {"FrameHelpUnitUi.cpp", [] { return new TFrameHelp(nullptr); }},
      {"FramePersonsUnitUi.cpp", [] { return new TFramePersons(nullptr); }},
      {"FrameKeysUnitUi.cpp", [] { return new TFrameKeys(nullptr); }},
      {"FrameUsersUnitUi.cpp", [] { return new TFrameUsers(nullptr); }},
      {"ImportUnitUi.cpp", [] { return new TImportForm(tableImport()); }},
      {"ConcatCellsUnitUi.cpp", [] { return new TConcatCellsForm(); }},
      {"BookingUnitUi.cpp", [] { return new TBookingForm(); }},
      {"DBExportUnitUi.cpp", [] { return new TDBExportForm(); }},
      {"ImportPlanUnitUi.cpp", [] { return new TImportPlanForm(); }},
      {"ImportPlanDefUnitUi.cpp", [] { return new TImportPlanDefForm(); }},
      {"FloorplanFrameUnitUi.cpp", [] { return new TFloorPlanFrame(); }},
      {"FloorplanFormUnit.cpp", [] { return new TFloorplanForm(); }},
      {"FloorplanPropsFormUnit.cpp", [] { return new TFloorplanPropsForm(); }},
      {"DemoDataFormUnitUi.cpp", [] { return new TDemoDataForm(); }},
      {"SeekUnitUi.cpp", [] { return new TFindForm(); }},
      {"ChangeLogUnitUi.cpp", [] { return new TChangeLogForm(); }},
      {"RelationsUnitUi.cpp", [] { return new TRelationsForm(); }},
      {"DBAdminUnitUi.cpp", [] { return new TDBAdminForm(); }},
      {"ExtraDbLinkUnitUi.cpp", [] { return new TExtraDbLinkForm(); }},
      {"MandantInfoUnitUi.cpp", [] { return new TMandantForm(); }},
      {"LinkedFilesFrameUnitUi.cpp",
       [] {
         auto *frame = new TLinkedFilesFrame(nullptr);
         frame->createGrid();
         return frame;
       }},
      {"PlanUnitUi.cpp", [] { return new TPlanForm(nullptr); }},
      {"SpecialDeleteUnitUi.cpp", [] { return new TSpecialDeleteForm(nullptr); }},
      {"KsSelFormUnit.cpp", [] { return new TKsSelForm(nullptr); }},
      {"KsToolFormUnitUi.cpp", [] { return new TKsToolForm(nullptr); }},
      {"CabinetToolFormUnitUi.cpp", [] { return new TCabinetToolForm(nullptr); }},
      {"KeySystemsFormUnitUi.cpp", [] { return new TKeySystemsForm(nullptr); }},
      {"RenameFormUnitUi.cpp", [] { return new TRenameForm(nullptr); }},
      {"ContactUnit.cpp", [] { return new TContactForm(); }},
      {"PinningFormUnit.cpp", [] { return new TPinningForm(); }},
      {"DefectCylUnitUi.cpp", [] { return new TDefectCylForm(); }},
      {"DoubleLockFormUnitUi.cpp", [] { return new TDoubleLockForm(); }},
      {"BarcodeFormUnitUi.cpp", [] { return new TBarcodeForm(); }},
      {"FristEdUnitUi.cpp", [] { return new TFristEdForm(); }},
      {"IventurFormUnitUi.cpp", [] { return new TIventurForm(); }},
      {"KeyBoxUnitUi.cpp", [] { return new TKeyBoxForm(); }},
      {"KeysAndHoldersFrameUnitUi.cpp", [] { return new TKeysAndHoldersFrame(nullptr); }},
      {"SettingsUnitUi.cpp", [] { return new TSettingsFrame(); }},
      {"InstallFormUnitUi.cpp",
       [] {
         static TInstallOptions options;
         getInstallAppInfo(options);
         return new TInstallForm(&options);
       }},
  };
  for (const TSourceFile &file : programSources()) {
    // The base record page is translated through each page built on it.
    if (file.name.rfind("FrameMotherUnitUi.", 0) == 0) continue;
    if (file.text.find("translateForm(this") != std::string::npos ||
        file.text.find("translatePage()") != std::string::npos) {
      EXPECT_TRUE(makers.count(file.name)) << file.path << " translates a window this test does not make";
    }
  }

  TLngEnvironment *saved = lngEnvironment;
  lngEnvironment = &lng;
  lng.setLanguage(lngEnglish, lngGerman);
  int captions = 0;
  for (const auto &[name, make] : makers) {
    std::unique_ptr<QWidget> window(make());
    QList<QObject *> objects = window->findChildren<QObject *>();
    objects.prepend(window.get());
    for (QObject *object : objects) {
      for (const auto &translator : lng.translators) {
        const TComponentInfo *info = translator->findInfo(uiComponent(object));
        if (!info) continue;
        for (const TComponentText *text : {&info->caption, &info->hint}) {
          // One letter (a close button's "X") is a symbol, not a word.
          if (text->sourceLanguage != lngGerman || text->sourceText.size() < 2) continue;
          ++captions;
          EXPECT_TRUE(hasEnglish(text->sourceText, lngGerman))
              << name << " " << object->objectName().toStdString() << ": " << text->sourceText;
        }
      }
    }
  }
  lngEnvironment = saved;
  EXPECT_GE(captions, 5);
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

// Every phrase read by number with values has a placeholder for each value
// (a value without one is lost), and one read without values has its "%1"
// replaced by the caller right after (else the box shows "%1").
TEST_F(ShippedLanguageFileTest, EveryPhraseReadByNumberGetsAValueForEachPlaceholder) {
  static const std::regex call(
      R"(\b(getPhraseByID|getPhraseByIDCR|getPhraseRecByID|getPhraseByID1|getPhraseRecByID1|getPhraseByIDInt|getPhraseRecByID2)\s*\(\s*(\d+)\s*[,)])");
  int calls = 0;
  for (const TSourceFile &source : programSources()) {
    const std::string &src = source.text;
    for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
      const std::string routine = (*it)[1];
      const int32_t id = std::stoi((*it)[2]);
      const TTranslationsGroup *group = file->findGroupByID(id);
      if (!group || !group->findPhrase(lngGerman)) continue;  // a missing phrase fails above
      ++calls;
      const std::string &text = group->findPhrase(lngGerman)->text;
      const int values = routine == "getPhraseRecByID2" ? 2
                         : routine.back() == '1' || routine == "getPhraseByIDInt" ? 1
                                                                                   : 0;
      const std::string where = source.path + ": " + routine + "(" + std::to_string(id) + ") " + text;
      if (values >= 1) EXPECT_GT(countOf(text, "%1"), 0) << where;
      else if (countOf(text, "%1") > 0) EXPECT_LT(src.find("%1", it->position()) - it->position(), 400u) << where;
      EXPECT_EQ(countOf(text, "%2") > 0, values == 2) << where;
    }
  }
  EXPECT_GT(calls, 100);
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

// The persons term names the persons tab, the page and the class in both
// numbers ("Es wurden 3 Mitarbeiter gelöscht."): each term the settings offer
// reads in English as the word for many, as the German does.
TEST_F(ShippedLanguageFileTest, ThePersonsTermsTheSettingsOfferAreEnglishPlurals) {
  const std::pair<const char *, const char *> terms[] = {
      {"Mitarbeiter", "Employees"}, {"Mieter", "Tenants"}, {"Kunden", "Customers"},
      {"Personen", "Persons"},      {"Firmen", "Companies"}, {"Personal", "Staff"}};
  for (const auto &[german, english] : terms)
    EXPECT_EQ(lng.translateTo(german, lngGerman, lngEnglish, lngEnglish).text, english) << german;
}

// The help pages name buttons and page tabs in bold by their captions. A
// German name that the phrase file translates must appear on the English page
// as one of its English translations, so the help never names a button the
// English window does not show.
TEST_F(ShippedLanguageFileTest, TheEnglishHelpPagesNameButtonsByTheirEnglishCaptions) {
  std::map<std::string, std::set<std::string>> englishOf;
  for (const auto &group : file->groups) {
    const TLngPhrase *de = group->findPhrase(lngGerman);
    const TLngPhrase *en = group->findPhrase(lngEnglish);
    if (de && en) englishOf[de->text].insert(en->text);
  }
  static const std::regex bold("<b>([^<]*)</b>");
  const auto boldTexts = [](const std::filesystem::path &page) {
    const std::string html = readFileBytes(page);
    std::vector<std::string> texts;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), bold); it != std::sregex_iterator(); ++it)
      texts.push_back((*it)[1]);
    return texts;
  };
  const std::filesystem::path german = sourceRoot() / "resources/System/Languages/de/Help";
  const std::filesystem::path english = sourceRoot() / "resources/System/Languages/en/Help";
  int checked = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(german)) {
    if (entry.path().extension() != ".html") continue;
    const std::filesystem::path relative = std::filesystem::relative(entry.path(), german);
    const std::vector<std::string> de = boldTexts(entry.path());
    const std::vector<std::string> en = boldTexts(english / relative);
    ASSERT_EQ(de.size(), en.size()) << relative;
    for (size_t i = 0; i < de.size(); ++i) {
      const auto found = englishOf.find(de[i]);
      if (found == englishOf.end()) continue;
      ++checked;
      EXPECT_TRUE(found->second.count(en[i])) << relative << ": \"" << de[i] << "\" is \"" << *found->second.begin()
                                              << "\" in English, the page says \"" << en[i] << "\"";
    }
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
