// The XML locking-plan import on a fresh data folder: one hand-written file
// per dialect, in the encodings such files come in.

#include <filesystem>
#include <map>

#include "base/EncodingUnit.h"
#include "data/KeysystemUnit.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportXmlUnit.h"
#include "exchange/XmlUnit.h"
#include "platform/Codepages.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

std::string element(const std::string &name, const std::vector<std::pair<std::string, std::string>> &children) {
  std::string xml = "<" + name + ">";
  for (const auto &[child, text] : children) xml += "<" + child + ">" + text + "</" + child + ">";
  return xml + "</" + name + ">";
}

// A dialect-2 file: building, cylinders, keys, locking functions.
std::string portier(const std::string &body, const std::string &declaration = "UTF-8") {
  return "<?xml version=\"1.0\" encoding=\"" + declaration + "\"?>\n<portier><Gebaeude><Bezeichnung>Haus X</Bezeichnung>"
         "</Gebaeude>" + body + "</portier>";
}

const std::string kCylinder4711 = element("Schliessung", {{"SchluesselNummer", "4711"},
                                                          {"Zylinderanzahl", "3"},
                                                          {"aAussen", "30"},
                                                          {"bInnen", "35"},
                                                          {"Sortierung", "5"},
                                                          {"TuerNr", "Tür 1.01"},
                                                          {"ArtikelNummer", "DZ"}});

const std::string kBody =
    "<Zylinder>" + kCylinder4711 + kCylinder4711 +
    element("Schliessung", {{"SchluesselNummer", "9"}, {"Zylinderanzahl", "0"}, {"TuerNr", "Leer"}}) +
    "</Zylinder><Schluessel>" + element("Einzelschluessel", {{"SchluesselNummer", "E1"}, {"Anzahl", "2"}}) +
    element("Gruppenschluessel", {{"SchluesselNummer", "GS"}, {"Anzahl", "1"}}) + "</Schluessel><Funktion>" +
    element("Funktion", {{"SchluesselNummer_Aus", "GS"}, {"SchluesselNummer_In", "4711"}}) +
    element("Funktion", {{"SchluesselNummer_Aus", "NEU"}, {"SchluesselNummer_In", "E1"}}) + "</Funktion>";

// More cylinders, keys and doors than the import's look-up tables first
// make room for, some doors named twice.
std::string manyRecordsBody() {
  std::string many = "<Zylinder>";
  for (int i = 0; i < 70; ++i)
    many += element("Schliessung", {{"SchluesselNummer", "M" + std::to_string(i)},
                                    {"Zylinderanzahl", "1"},
                                    {"aAussen", std::to_string(i % 4)},
                                    {"TuerNr", "Tor " + std::to_string(i % 60)}});
  return many + "</Zylinder>";
}

class ImportXmlTest : public ImportTest {
 protected:
  bool import(const std::string &bytes) { return importXmlFile(writeText("plan.xml", bytes), &report); }
  int64_t one(uint8_t cls, const std::string &name) {
    const auto ids = withName(cls, name);
    EXPECT_EQ(ids.size(), 1u) << name;
    return ids.empty() ? 0 : ids[0];
  }
  TXmlImportReport report;
};

TEST_F(ImportXmlTest, GermanDialectInEveryEncoding) {
  std::string latin1;
  ASSERT_TRUE(utf8ToAnsi(portier(kBody, "ISO-8859-1"), latin1));
  const std::u16string wide = utf8ToUtf16(portier(kBody, "UTF-16"));
  std::string utf16 = "\xff\xfe";
  for (char16_t c : wide) utf16 += {char(c & 0xff), char(c >> 8)};
  const std::string files[] = {portier(kBody), "\xef\xbb\xbf" + portier(kBody), utf16, latin1};
  for (const std::string &bytes : files) {
    SCOPED_TRACE(bytes.substr(0, 12));
    hooks.answers.push_back(mrYes);  // create the building (check pass)
    ASSERT_TRUE(import(bytes));
    EXPECT_EQ(report.dialect, 2);
    EXPECT_TRUE(report.saved);
    const int64_t cyl = one(kClassCylinder, "4711  30/35");
    EXPECT_EQ(value(cyl, "k603"), "4711");
    EXPECT_EQ(value(cyl, "len"), "30/35");
    EXPECT_EQ(value(cyl, "ctyp"), "DZ");
    EXPECT_EQ(value(cyl, "ccnt"), "6");  // the element twice adds its count twice
    const int64_t door = one(kClassDoor, "Tür 1.01");
    EXPECT_EQ(value(door, "pos"), "5");
    EXPECT_TRUE(DB->isLinked(door, kClassCylinder, cyl));
    EXPECT_TRUE(DB->isLinked(door, kClassBuilding, one(kClassBuilding, "Haus X")));
    EXPECT_TRUE(DB->isLinked(one(kClassBuilding, "Haus X"), kClassDoor, door));
    EXPECT_TRUE(DB->isLinked(one(kClassKey, "4711"), kClassCylinder, cyl));
    EXPECT_TRUE(withName(kClassDoor, "Leer").empty());  // count 0: skipped entirely
    EXPECT_EQ(value(one(kClassKey, "E1"), "kt"), "1");
    EXPECT_EQ(value(one(kClassKey, "E1"), "total"), "2");
    const int64_t gs = one(kClassKey, "GS");
    EXPECT_EQ(value(gs, "kt"), "2");
    EXPECT_TRUE(DB->isLinked(gs, kClassCylinder, cyl));
    // A function whose cylinder key has no cylinders is skipped: no key "NEU".
    EXPECT_TRUE(withName(kClassKey, "NEU").empty());
    EXPECT_EQ(report.skippedElements, 2);
    EXPECT_TRUE(hooks.saw("Die Datei wurde verarbeitet."));
    // Start again on an empty store for the next encoding.
    change([&] {
      TItemList ids;
      DB->getAllIds(&ids, false);
      for (int64_t id : ids)
        if (id != clerk) DB->deleteRecord(id);
    });
  }
}

TEST_F(ImportXmlTest, FunctionSeesTheCylindersAnEarlierFunctionGaveItsKey) {
  const std::string body = "<Zylinder>" + kCylinder4711 + "</Zylinder><Funktion>" +
                           element("Funktion", {{"SchluesselNummer_Aus", "A"}, {"SchluesselNummer_In", "4711"}}) +
                           element("Funktion", {{"SchluesselNummer_Aus", "B"}, {"SchluesselNummer_In", "A"}}) +
                           "</Funktion>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  const int64_t cyl = one(kClassCylinder, "4711  30/35");
  EXPECT_TRUE(DB->isLinked(one(kClassKey, "A"), kClassCylinder, cyl));
  EXPECT_TRUE(DB->isLinked(one(kClassKey, "B"), kClassCylinder, cyl));
  EXPECT_TRUE(DB->isLinked(cyl, kClassKey, one(kClassKey, "B")));
}

// A cylinder is found again by its cylinder key and its length, lengths
// compared by their letters and digits: among cylinders of one key, the first
// of equal length, whether the store held it or the import made it.
TEST_F(ImportXmlTest, CylinderFoundByKeyAndLengthWrittenEitherWay) {
  const int64_t stored = make(kClassCylinder, "Alt", {{"k603", "7"}, {"len", "40.45"}, {"ks", "1"}});
  const auto cylinder = [](const std::string &key, const std::string &outer, const std::string &inner) {
    std::vector<std::pair<std::string, std::string>> children = {{"SchluesselNummer", key}, {"Zylinderanzahl", "1"}};
    if (!outer.empty()) children.push_back({"aAussen", outer});
    if (!inner.empty()) children.push_back({"bInnen", inner});
    return element("Schliessung", children);
  };
  const std::string body = "<Zylinder>" + cylinder("7", "40", "45") + cylinder("7", "30", "35") +
                           cylinder("7", "30.35", "") + cylinder("7", "", "30-35") + cylinder("7", "", "") +
                           cylinder("8", "30", "35") + "</Zylinder>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  EXPECT_EQ(value(stored, "ccnt"), "1");
  EXPECT_EQ(value(one(kClassCylinder, "7  30/35"), "ccnt"), "3");
  EXPECT_EQ(value(one(kClassCylinder, "7"), "ccnt"), "1");
  EXPECT_EQ(value(one(kClassCylinder, "8  30/35"), "ccnt"), "1");
  EXPECT_EQ(activeCount(kClassCylinder), 4);
}

// The counts become the records' counts also for the element written last
// (still the store's current record, not yet written back), and records the
// file does not name keep theirs.
TEST_F(ImportXmlTest, CountsOfTheLastElementsAndOfRecordsOutsideTheFile) {
  const int64_t outside = make(kClassKey, "Alt", {{"total", "5"}, {"cnt", "3"}, {"ks", "1"}});
  const std::string body =
      "<Zylinder>" + element("Schliessung", {{"SchluesselNummer", "Z"}, {"Zylinderanzahl", "4"}}) +
      "</Zylinder><Schluessel>" + element("Einzelschluessel", {{"SchluesselNummer", "E"}, {"Anzahl", "2"}}) +
      "</Schluessel>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  EXPECT_EQ(value(one(kClassCylinder, "Z"), "ccnt"), "4");
  EXPECT_EQ(value(one(kClassKey, "E"), "total"), "2");
  EXPECT_EQ(value(one(kClassKey, "E"), "imptotal"), "");
  EXPECT_EQ(value(outside, "total"), "5");
  EXPECT_EQ(value(outside, "cnt"), "3");
}

TEST_F(ImportXmlTest, SecondImportCreatesNothingAndCountsAreNotAdded) {
  const struct {
    std::string body, cylinder, count;
  } cases[] = {{kBody, "4711  30/35", "6"}, {manyRecordsBody(), "M65  1", "1"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cylinder);
    hooks.answers = {mrYes};
    ASSERT_TRUE(import(portier(c.body)));
    const size_t records = DB->indexEntries();
    const std::string stored = runTrace().at("Data.qda");
    ASSERT_TRUE(import(portier(c.body)));
    EXPECT_EQ(DB->indexEntries(), records);
    EXPECT_EQ(value(one(kClassCylinder, c.cylinder), "ccnt"), c.count);
    // Not a field of a record differs in the data file.
    EXPECT_EQ(runTrace().at("Data.qda"), stored);
  }
}

TEST_F(ImportXmlTest, RefusedFilesAndAnswers) {
  struct Case {
    const char *why;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"the document element is compared with its case", "<?xml version=\"1.0\"?><PORTIER><a>1</a></PORTIER>",
       "Bitte senden Sie Ihre XML-Datei"},
      {"more than seven characters before the declaration", "\n\n\n\n\n\n\n\n<?xml version=\"1.0\"?><portier/>",
       "Ladefehler!"},
      {"no XML at all", "Tür;Zylinder", "Ladefehler!"},
  };
  for (const Case &c : cases) {
    hooks.entries.clear();
    EXPECT_FALSE(import(c.bytes)) << c.why;
    EXPECT_TRUE(hooks.saw(c.message)) << c.why;
  }
  // Cancel at the building question: nothing happens.
  hooks.entries.clear();
  hooks.answers.push_back(mrCancel);
  EXPECT_FALSE(import(portier(kBody)));
  EXPECT_TRUE(hooks.saw("Die XML-Datei wurde nicht importiert."));
  EXPECT_EQ(activeCount(kClassCylinder) + activeCount(kClassBuilding), 0);
  // No: everything without building; the question comes again in the import pass.
  hooks.entries.clear();
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(kBody)));
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_EQ(activeCount(kClassBuilding), 0);
  EXPECT_EQ(activeCount(kClassDoor), 1);
}

TEST_F(ImportXmlTest, CancelDuringTheCheckPassLeavesNoCylinder) {
  std::string body = "<Zylinder>";
  for (int i = 0; i < 200; ++i)
    body += element("Schliessung", {{"SchluesselNummer", "Z" + std::to_string(i)}, {"Zylinderanzahl", "1"}});
  body += "</Zylinder>";
  hooks.answers.push_back(mrNo);
  hooks.cancelAfterPolls = 0;
  EXPECT_FALSE(import(portier(body)));
  EXPECT_TRUE(hooks.saw("Die XML-Datei wurde nicht importiert."));
  EXPECT_EQ(activeCount(kClassCylinder), 0);
}

TEST_F(ImportXmlTest, EnglishDialectMatchesPositionNumbersAgainstNamesAsTheFormatSays) {
  const std::string xml =
      "<?xml version=\"1.0\"?><ExportByKeyPlanner><Cylinders>" +
      element("Cylinder", {{"PositionNumber", "1"}, {"ShortDescription", "Z1"}, {"Pieces", "2"},
                           {"DoorDescription", "Door 1"}}) +
      "</Cylinders><Keys>" + element("Key", {{"ShortDescription", "K1"}, {"Pieces", "1"}}) + "</Keys><Locks>" +
      element("Lock", {{"KeyPositionNumber", "K1"}, {"CylinderPositionNumber", "Z1"}}) +
      element("Lock", {{"KeyPositionNumber", "7"}, {"CylinderPositionNumber", "Z1"}}) +
      element("Lock", {{"KeyPositionNumber", "8"}, {"CylinderPositionNumber", "1"}}) +
      "</Locks></ExportByKeyPlanner>";
  ASSERT_TRUE(import(xml));
  EXPECT_EQ(report.dialect, 4);
  const int64_t cyl = one(kClassCylinder, "Z1");
  EXPECT_EQ(value(cyl, "ccnt"), "2");
  const int64_t k1 = one(kClassKey, "K1");
  EXPECT_EQ(value(k1, "kt"), "");  // no key type in this dialect
  EXPECT_TRUE(DB->isLinked(k1, kClassCylinder, cyl));
  // The position number "7" is taken for a key name; the cylinder position
  // "1" names no cylinder's "k603", so that function is skipped.
  EXPECT_TRUE(DB->isLinked(one(kClassKey, "7"), kClassCylinder, cyl));
  EXPECT_TRUE(withName(kClassKey, "8").empty());
}

TEST_F(ImportXmlTest, DoorOfAnotherLockingSystemIsNotReused) {
  make(kClassDoor, "Tür 1.01");  // no code: reused
  const int64_t other = make(kClassDoor, "Tür 2");
  const int64_t foreign = make(kClassCylinder, "F", {{"ks", "2"}});
  change([&] { DB->link(other, foreign, kClassDoor, kClassCylinder); });
  // Three doors of one name: of another system, without code (reused), of
  // another system.
  const int64_t third[] = {make(kClassDoor, "Tür 3"), make(kClassDoor, "Tür 3"), make(kClassDoor, "Tür 3")};
  change([&] {
    DB->link(third[0], foreign, kClassDoor, kClassCylinder);
    DB->link(third[2], foreign, kClassDoor, kClassCylinder);
  });
  const std::string body = "<Zylinder>" + kCylinder4711 +
                           element("Schliessung", {{"SchluesselNummer", "5"}, {"Zylinderanzahl", "1"},
                                                   {"TuerNr", "Tür 2"}}) +
                           // The second door of that name is this system's.
                           element("Schliessung", {{"SchluesselNummer", "6"}, {"Zylinderanzahl", "1"},
                                                   {"TuerNr", "Tür 2"}}) +
                           // (Names compare in upper case.)
                           element("Schliessung", {{"SchluesselNummer", "7"}, {"Zylinderanzahl", "1"},
                                                   {"TuerNr", "TÜR 3"}}) +
                           "</Zylinder>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  EXPECT_EQ(withName(kClassDoor, "Tür 1.01").size(), 1u);
  ASSERT_EQ(withName(kClassDoor, "Tür 2").size(), 2u);
  const int64_t mine = withName(kClassDoor, "Tür 2")[0] == other ? withName(kClassDoor, "Tür 2")[1]
                                                                 : withName(kClassDoor, "Tür 2")[0];
  TItemList cylinders;
  DB->getLinkedIds(mine, kClassCylinder, &cylinders);
  EXPECT_EQ(cylinders.count(), 2);
  EXPECT_EQ(withName(kClassDoor, "Tür 3").size(), 3u);
  DB->getLinkedIds(third[1], kClassCylinder, &cylinders);
  EXPECT_EQ(cylinders.count(), 1);
}

}  // namespace

namespace {

// Counts are whole numbers from 0 to a million: any other number (and a sum
// of one record beyond it) is named in one message and nothing of that
// element is written; a text that is no number counts as 0 and its element
// is skipped as before.
TEST_F(ImportXmlTest, CountsOutsideTheirRangeAreNamedAndNotWritten) {
  auto cylinder = [](const std::string &name, const std::string &count) {
    return element("Schliessung", {{"SchluesselNummer", name}, {"Zylinderanzahl", count}, {"TuerNr", "T" + name}});
  };
  auto key = [](const std::string &name, const std::string &count) {
    return element("Einzelschluessel", {{"SchluesselNummer", name}, {"Anzahl", count}});
  };
  const std::string body = "<Zylinder>" + cylinder("Z1", "3") + cylinder("Z2", "-5") + cylinder("Z3", "2000000000") +
                           cylinder("Z4", "99999999999999999999") + "</Zylinder><Schluessel>" +
                           key("G", "2147483647") + key("G", "2147483647") + key("G", "2147483647") +
                           key("E", "600000") + key("E", "600000") + key("W", "zwei") + key("M", "1000000") +
                           "</Schluessel>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  EXPECT_EQ(value(one(kClassCylinder, "Z1"), "ccnt"), "3");
  for (const char *name : {"Z2", "Z3", "Z4"}) {
    EXPECT_TRUE(withName(kClassCylinder, name).empty()) << name;
    EXPECT_TRUE(withName(kClassDoor, std::string("T") + name).empty()) << name;
  }
  EXPECT_TRUE(withName(kClassKey, "G").empty());
  EXPECT_EQ(value(one(kClassKey, "E"), "total"), "600000");
  EXPECT_EQ(value(one(kClassKey, "M"), "total"), "1000000");
  EXPECT_TRUE(withName(kClassKey, "W").empty());
  EXPECT_EQ(report.skippedElements, 1);  // the count that is no number
  const std::vector<std::string> refused = {"Z2: -5", "Z3: 2000000000", "Z4: 99999999999999999999",
                                            "G: 2147483647", "G: 2147483647", "G: 2147483647", "E: 600000"};
  EXPECT_EQ(report.refusedCounts, refused);
  EXPECT_TRUE(hooks.saw("nicht zwischen 0 und 1000000"));
  EXPECT_TRUE(hooks.saw("Z3: 2000000000"));
}

// The import reads a compact form of the document; the reader's node tree
// of the same file gives the same store, journals and messages, byte for
// byte, imported once and again, also where texts hold references, CDATA, comments and several runs,
// and where an element repeats a child (its first one counts).
TEST_F(ImportXmlTest, CompactDocumentImportsAsTheNodeTreeDoes) {
  const std::string tricky =
      portier("<Anlage><Schliessanlage> Nord&amp;Süd </Schliessanlage></Anlage><Zylinder>\n"
              "<Schliessung a=\"1\"><SchluesselNummer>Z<!-- c -->1</SchluesselNummer><Zylinderanzahl>"
              "<![CDATA[2]]></Zylinderanzahl><TuerNr>T&lt;1&#x3E;<x/>b</TuerNr><aAussen>&#128512;</aAussen>"
              "</Schliessung><Schliessung/><Schliessung><SchluesselNummer>Z1</SchluesselNummer><Zylinderanzahl>"
              "-1</Zylinderanzahl></Schliessung><Schliessung><SchluesselNummer x='&gt;'>Z2</SchluesselNummer>"
              "<Zylinderanzahl>1</Zylinderanzahl><Raumbezeichnung>\tR 2\r\n</Raumbezeichnung></Schliessung>"
              "<Schliessung><TuerNr>T5</TuerNr><SchluesselNummer>Z5</SchluesselNummer><TuerNr>T6</TuerNr>"
              "<Zylinderanzahl>1</Zylinderanzahl><SchluesselNummer>Z6</SchluesselNummer><aAussen/></Schliessung>"
              "<Schliessung><Zylinderanzahl>3</Zylinderanzahl></Schliessung></Zylinder><Schluessel>"
              "<Gruppenschluessel><SchluesselNummer>Z1</SchluesselNummer><Anzahl>2</Anzahl></Gruppenschluessel>"
              "<Einzelschluessel><SchluesselNummer>E</SchluesselNummer><Anzahl>x</Anzahl></Einzelschluessel>"
              "</Schluessel><Funktion><Funktion><SchluesselNummer_Aus>Z1</SchluesselNummer_Aus>"
              "<SchluesselNummer_In>Z2</SchluesselNummer_In></Funktion></Funktion>");
  // Values of every form where the compact reader's run takes its quicker
  // steps: positions and lengths as numbers, blanks, signs, letters and
  // characters outside ASCII (lengths alike after safeNameCharacters find
  // one cylinder), cylinder keys several functions name, and counts added
  // to those a record got before.
  const char *const positions[] = {"7",  "007", " 5", "+5", "5x", "", "\u0661", "99999999999", "-3",
                                   "123456789", "1234567890", "12345678901", "&#xD800;", "٣", "42"};
  // (Five elements per cylinder key.)
  const char *const lengths[] = {"30/35", "30.35", "30 / 35", "30\t35", "30,35", "ä-1",  "ä.1",
                                 "&#128512;", "&#xD800;", " ", "3_0", "3.0", "A-z", "ab", "cd"};
  std::string forms = "<Anlage><Schliessanlage>Form</Schliessanlage></Anlage><Zylinder>";
  for (size_t i = 0; i < std::size(positions); ++i)
    forms += element("Schliessung", {{"SchluesselNummer", "K" + std::to_string(i / 5)},
                                     {"Zylinderanzahl", std::to_string(1 + i % 2)},
                                     {"aAussen", lengths[i]},
                                     {"Sortierung", positions[i]},
                                     {"TuerNr", "D" + std::to_string(i)}});
  // Doors named again (in another case, by a room alone) and cylinders
  // named again with their length, in the same file.
  const char *const doors[][3] = {{"K7", "30", "Tür A"}, {"K8", "30", "TÜR A"}, {"K7", "30", "tür a"},
                                  {"K9", "", "D3"},      {"K7", "31", "Tür A"}, {"K9", "", ""}};
  for (const auto &[key, length, door] : doors)
    forms += element("Schliessung", {{"SchluesselNummer", key},
                                     {"Zylinderanzahl", "1"},
                                     {"aAussen", length},
                                     {"TuerNr", door},
                                     {"Raumbezeichnung", *door ? "" : "R 9"}});
  forms += "</Zylinder><Schluessel>" + element("Gruppenschluessel", {{"SchluesselNummer", "K0"}, {"Anzahl", "2"}}) +
           element("Gruppenschluessel", {{"SchluesselNummer", "k0"}, {"Anzahl", "007"}}) +
           element("Einzelschluessel", {{"SchluesselNummer", "S"}, {"Anzahl", "1"}}) + "</Schluessel><Funktion>";
  // (Keys that open cylinders through a function and are named for their
  // own cylinders by later ones: their lists then hold both.)
  const char *const functions[][2] = {{"S", "K0"},  {"S", "K0"}, {"T", "K1"}, {"S", "K2"}, {"U", "K0"}, {"K2", "K1"},
                                      {"T", "K0"},  {"V", "K9"}, {"U", "K2"}, {"K0", "K2"}, {"V", "K0"}, {"W", "K2"},
                                      {"K1", "K0"}, {"W", "K1"}};
  for (const auto &[out, in] : functions)
    forms += element("Funktion", {{"SchluesselNummer_Aus", out}, {"SchluesselNummer_In", in}});
  forms += "</Funktion>";
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"body", portier(kBody)}, {"tricky", tricky}, {"forms", portier(forms)}, {"many", portier(manyRecordsBody())}};
  for (const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(VAULTRA_FIXTURES) / "fuzz" / "xmlplan"))
    inputs.emplace_back(entry.path().filename().string(), readFileBytes(entry.path()));
  ASSERT_GT(inputs.size(), 4u);
  const auto run = [&](const std::string &name, const std::string &bytes, TXmlPlanReader reader) {
    closeJournal();
    DB = nullptr;
    ws1.reset();
    folder = (tempDir / name).string() + "/";
    std::filesystem::create_directories(folder);
    resetImportCreateFlags();
    for (auto &n : keysystemNames) n.clear();
    openJournalledStore();
    attachTimebackLog(DB, folder + "TimeTravel/");
    change([&] { clerk = named(1, "Clerk"); });
    currentUserId = clerk;
    hooks.entries.clear();
    std::string result;
    // Twice: the second import finds what the first one made.
    for (int round = 0; round < 2; ++round) {
      hooks.answers = {mrYes, mrYes};
      report = TXmlImportReport();
      importXmlFile(writeText(name + ".xml", bytes), &report, reader);
      result += std::to_string(report.dialect) + char('0' + report.checkPassed) + char('0' + report.importPassed) +
                char('0' + report.saved) + " " + std::to_string(report.skippedElements) + "\n";
      for (const std::string &refused : report.refusedCounts) result += refused + "\n";
    }
    closeJournal();
    for (const auto &e : hooks.entries) result += e.what + ": " + e.text + "\n";
    std::map<std::string, std::string> files;
    for (const auto &file : std::filesystem::recursive_directory_iterator(folder))
      if (file.is_regular_file())
        files[std::filesystem::relative(file.path(), folder).string()] = readFileBytes(file.path());
    for (const auto &[path, content] : files) result += "== " + path + "\n" + content + "\n";
    return result;
  };
  // Held records, and every step through the store (where the order of
  // the writes shows in the time-travel journal).
  for (const bool held : {true, false}) {
    importHoldsNewRecords = held;
    for (const auto &[name, bytes] : inputs) {
      SCOPED_TRACE(name + (held ? " held" : " plain"));
      const std::string tag = name + (held ? "-held" : "-plain");
      const std::string plain = run(tag + "-tree", bytes, TXmlPlanReader::nodeTree);
      const std::string compact = run(tag + "-compact", bytes, TXmlPlanReader::compact);
      EXPECT_GT(plain.size(), 100u);
      EXPECT_EQ(compact, plain);
    }
  }
  importHoldsNewRecords = true;
}

// An import's time-travel journal gets each record the run changed once per
// save, as saved (the check pass saves what it makes: a building, a locking
// system), not at each of its write-backs: time travel to the run's end shows the saved store, to
// a moment before the run the store as the run found it. With the month's
// copy made before the run and by its first entry, records held by the run
// and written step by step, a run that makes records and runs that change
// them.
TEST_F(ImportXmlTest, TimeTravelShowsEachImportAsItWasSaved) {
  expectEachImportJournalledAsSaved(
      {portier(kBody), portier(kBody), portier(manyRecordsBody()), portier(kBody)},
      [&](const std::string &plan) {
        hooks.answers = {mrYes, mrYes};
        return import(plan) && report.saved;
      },
      true);
}

// A plan that makes a new locking system: time travel to the run's end
// names the system for the plan's keys and cylinders as the main window
// does, and a moment before the run knows no such system.
TEST_F(ImportXmlTest, TimeTravelNamesTheLockingSystemAPlanMade) {
  startOnEmptyFolder(false, [] {});
  const double before = sysNowUTC();
  env.localNow += 1.0 / 1440;
  hooks.answers = {mrYes, mrYes};
  ASSERT_TRUE(import(portier("<Anlage><Schliessanlage>XML-Anlage Nord</Schliessanlage></Anlage>" + kBody)));
  ASSERT_TRUE(report.saved);
  const int64_t key = one(kClassKey, "E1");
  const int64_t cylinder = one(kClassCylinder, "4711  30/35");
  for (const int64_t id : {key, cylinder}) {
    std::string shown;
    keysystemNameOfItem(shown, id);
    ASSERT_EQ(shown, "XML-Anlage Nord") << id;
    EXPECT_EQ(timeTravelKeysystemName(sysNowUTC(), id), "XML-Anlage Nord") << id;
  }
  expectTimeTravelNowShowsTheSavedStore(folder);
  std::map<int64_t, std::string> then;
  ASSERT_TRUE(timeTravelLines(before, then));
  EXPECT_EQ(then.count(key), 0u);
}

// A file beyond the size or element budget is refused before it is parsed,
// with the file and the limit named; one at the limit is read.
TEST_F(ImportXmlTest, FilesBeyondTheBudgetAreRefusedByName) {
  const std::string large = writeText("gross.xml", "<?xml version=\"1.0\"?><portier>");
  std::filesystem::resize_file(large, kMaxXmlFileBytes + 1);
  // Start tags up to the limit and one more, between end tags, comments and
  // instructions that do not count (their lengths move the tags to every
  // place of the counting's blocks), the last "<" without a tag after it.
  const auto crowded = [&](int64_t elements) {
    std::string many = "<?xml version=\"1.0\"?><portier><Zylinder>" +
                       element("Schliessung", {{"SchluesselNummer", "Z"}, {"Zylinderanzahl", "1"}});
    many.reserve(size_t(kMaxXmlPlanElements) * 6 + 100);
    for (int64_t i = 5; i < elements; ++i) {
      many += "<a/>";
      if (i % 7 == 0) many += "<!--x-->";
      if (i % 11 == 0) many += "<?p?>";
    }
    many += "</Zylinder></portier><";
    return writeText("voll" + std::to_string(elements) + ".xml", many);
  };
  const struct {
    std::string file, limit;
    bool refused;
  } cases[] = {{large, "64 MB", true},
               {crowded(kMaxXmlPlanElements + 1), "2000000 Elemente", true},
               {crowded(kMaxXmlPlanElements), "2000000 Elemente", false}};
  for (const auto &c : cases) {
    hooks.entries.clear();
    hooks.answers = {mrYes, mrYes};
    EXPECT_EQ(importXmlFile(c.file, &report), !c.refused) << c.file;
    EXPECT_EQ(hooks.saw(c.limit), c.refused) << c.file;
    EXPECT_EQ(hooks.saw(c.file), c.refused) << c.file;
  }
}

// A new database shows the placeholder systems "Anlage1" to "Anlage3": a
// plan's locking system gets a code of its own and leaves them, and a code
// named at another workstation, as they are.
TEST_F(ImportXmlTest, TheLockingSystemOfAPlanTakesNoNamedCode) {
  updateCoreLanguageTexts();
  ASSERT_EQ(keysystemCodeForName("Süd"), 4);
  const std::string body = "<Anlage><Schliessanlage>Nord</Schliessanlage></Anlage><Zylinder>" +
                           element("Schliessung", {{"SchluesselNummer", "Z"}, {"Zylinderanzahl", "1"}}) +
                           "</Zylinder>";
  hooks.answers = {mrNo, mrNo};
  ASSERT_TRUE(import(portier(body)));
  const int64_t code = DB->getKeysystemCode(one(kClassCylinder, "Z"));
  EXPECT_EQ(code, 5);
  EXPECT_EQ(keysystemNames[5], "Nord");
  for (int64_t placeholder : {1, 2, 3})
    EXPECT_EQ(keysystemNames[size_t(placeholder)], defaultKeysystemName(placeholder)) << placeholder;
  EXPECT_EQ(keysystemNames[4], "Süd");
}

}  // namespace
