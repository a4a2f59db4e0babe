/*
 * Checks the field dictionary from the reading of Fields.csv up to the values and table columns
 * built on it. The first tests write small files of their own into a temporary system folder, and
 * another loads the shipped file into a separate dictionary. The value tests copy the shipped file
 * into that folder, put a small store behind the global DB and resolve paths, computed values and
 * column sets against it. Dictionary, system folder and DB are shared by the whole process, so the
 * fixtures set them before each test and put them back afterwards.
 */
#include <filesystem>
#include <memory>
#include <set>

#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Eleven cells. Data lines may be shorter: several rows below end at the ID and have neither table
// nor column.
const std::string kHeader = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tTable\tColumn\r\n";

// Gives each test an empty dictionary and a system folder of its own.
class FieldsTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // Needed before each test because a dictionary that is already loaded is not read again, and
    // the file written by the test would be ignored.
    resetFieldDefinitions();
    savedSystemFolder = getPgmSet().systemFolder;
    // The path ends with a slash, and the loader is expected to find System/Fields.csv below it.
    getPgmSet().systemFolder = tempDir.string() + "/";
    fs::create_directories(tempDir / "System");
  }
  void TearDown() override {
    resetFieldDefinitions();
    getPgmSet().systemFolder = savedSystemFolder;
    VaultraTest::TearDown();
  }
  void writeFields(const std::string &body, bool bom = true) {
    writeFileBytes(tempDir / "System" / "Fields.csv", (bom ? "\xEF\xBB\xBF" : "") + kHeader + body);
  }
  TFields &f() { return *fieldDefinitions; }
  std::string savedSystemFolder;
};

// Covers the cell rules in one file: quoting, status words found inside longer words, and table
// words that pass from one line to the next.
TEST_F(FieldsTest, ReadsCellsStatusAndPathWords) {
  writeFields(
      "5\tPerson\t0\tName\tn\tchk\tdv\t\t166\tPerson\tName\r\n"
      "5\tPerson\t0\t\"Ab\tteilung\"\tAbt\t\t\tReadOnly Virtual\t169\t\tDept\r\n"
      "5\tPerson\t0\tAlt\tx\t\t\tnonobsolete\t300\t-\tx\r\n"
      "\r\n"
      "4\tKey\t8\tSchrank\tn\t\t\twriteonly\t7\tKEY\tcab\r\n");
  ASSERT_TRUE(TFields::loadFromCsv(&f(), false));
  EXPECT_TRUE(hooks.entries.empty());  // with BOM, no bad line
  ASSERT_EQ(f().count(), 6);  // placeholder, four lines, the empty line
  const TField *p = f().field(0);
  EXPECT_TRUE(p->isObsolete && p->isReadOnly && p->isVirtual);
  // Index 0 is the placeholder, so the first data row has index 1. Its key joins the table and
  // column words in lower case: "Person" and "Name" give "person.name".
  const TField *name = f().field(1);
  EXPECT_EQ(name->classId, 5);
  EXPECT_EQ(name->id, 166);
  EXPECT_EQ(name->caption, "Name");
  EXPECT_EQ(name->check, "chk");
  EXPECT_EQ(name->docVar, "dv");
  EXPECT_EQ(name->key, "person.name");
  const TField *dept = f().field(2);
  EXPECT_EQ(dept->fieldName, "Ab\tteilung");  // quoted cell with a TAB inside
  EXPECT_TRUE(dept->isReadOnly && dept->isVirtual && !dept->isObsolete);
  EXPECT_EQ(dept->key, "person.dept");       // table word carried down
  const TField *alt = f().field(3);
  EXPECT_TRUE(alt->isObsolete);               // "nonobsolete" holds the word
  EXPECT_EQ(alt->key, "");                    // "-" cleared the table word
  EXPECT_EQ(f().field(4)->classId, 0);        // the empty line is an empty entry
  EXPECT_EQ(f().field(4)->key, "");
  EXPECT_EQ(f().field(5)->key, "key.cab");
  EXPECT_EQ(f().field(5)->refClass, 8);

  EXPECT_EQ(TFields::findById(&f(), 169), dept);
  EXPECT_EQ(TFields::findById(&f(), 0), f().field(4));  // the empty entry, never the placeholder
  EXPECT_EQ(TFields::findByKey(&f(), "person.dept"), dept);
  EXPECT_EQ(TFields::findByColumn(&f(), 5, "name"), name);
  // The class limits the search: "name" exists as a column word of class 5 but not of class 4,
  // whose only row here has "cab".
  EXPECT_EQ(TFields::findByColumn(&f(), 4, "name"), nullptr);
  // Database field names are matched without regard to case, so "ABT" finds "Abt".
  EXPECT_EQ(TFields::findByDbField(&f(), 5, "ABT"), dept);
  EXPECT_EQ(TFields::findByDbField(&f(), 5, ""), nullptr);

  TStringList list;
  // Class 5 has three fields. Dept drops out, which leaves Name and also Alt, although Alt is
  // obsolete.
  EXPECT_EQ(TFields::listFieldsOfClass(&f(), 5, true, true, true, false, &list), 2);  // not the read-only one
  EXPECT_EQ(list.Get(0), "Name");
  EXPECT_EQ(list.Objects(0), name);
  list.Clear();
  // Class 0 does not restrict the listing to one class: Name belongs to class 5 and is still
  // counted.
  EXPECT_EQ(TFields::listFieldsOfClass(&f(), 0, false, false, false, true, &list), 2);  // name and empty line
}

// The five faulty rows are a class of 300, a class that is no number, an ID of 70000, a negative
// reference class and a repeated ID. They stand between two good rows, to show that loading goes
// on after them.
TEST_F(FieldsTest, BadLinesAreLeftOutAndReportedTheRestLoads) {
  writeFields(
      "5\tPerson\t0\tName\tn\t\t\t\t1\tperson\tname\r\n"
      "300\tX\t0\tBad class\tn\t\t\t\t2\r\n"
      "x\tX\t0\tBad class\tn\t\t\t\t3\r\n"
      "5\tX\t0\tBad id\tn\t\t\t\t70000\r\n"
      "5\tX\t-1\tBad ref\tn\t\t\t\t4\r\n"
      "5\tX\t0\tTwice\tn\t\t\t\t1\r\n"
      "5\tPerson\t0\tNr.\tNr\t\t\t\t5\t\tnumber\r\n");
  ASSERT_TRUE(TFields::loadFromCsv(&f(), false));
  ASSERT_EQ(f().count(), 3);
  EXPECT_EQ(f().field(2)->key, "person.number");  // the table word is carried past bad lines
  EXPECT_EQ(f().badLines.size(), 5u);
  EXPECT_TRUE(hooks.saw("line 3:"));  // line 1 is the header
  EXPECT_TRUE(hooks.saw("line 7: ID 1 used twice"));
  EXPECT_FALSE(hooks.saw("line 8:"));
}

TEST_F(FieldsTest, ALargeFileIsReadToItsLastLine) {
  // Long cells reach 17 MiB with little more than two thousand rows, which keeps the test quick
  // while passing the 16 MiB mark.
  const std::string longCheck(8192, 'c');
  std::string body;
  for (int i = 0; body.size() < 17 * 1024 * 1024; ++i)
    body += "4\tKey\t0\tF" + std::to_string(i) + "\tn\t" + longCheck + "\t\t\t0\r\n";
  body += "5\tPerson\t0\tLast\tn\t\t\t\t4242\tperson\tlast\r\n";
  writeFields(body);
  ASSERT_TRUE(TFields::loadFromCsv(&f(), false));
  const TField *last = TFields::findById(&f(), 4242);
  ASSERT_NE(last, nullptr) << "the line beyond 16 MiB is read";
  EXPECT_EQ(last->key, "person.last");
  // The filler rows all carry ID 0, so this also shows that a repeated 0 is not reported as used
  // twice.
  EXPECT_TRUE(f().badLines.empty());
}

// Each step leaves the dictionary empty until the load without BOM succeeds. The order matters,
// since after that success no further file would be read.
TEST_F(FieldsTest, FileProblems) {
  // No file: reported, nothing loaded, tried again next time.
  EXPECT_FALSE(TFields::loadFromCsv(&f(), false));
  EXPECT_TRUE(hooks.saw("Fields.csv"));
  EXPECT_TRUE(hooks.saw("Datei nicht gefunden:"));
  EXPECT_EQ(f().count(), 0);
  // Wrong header: refused; a twelfth header cell is free.
  writeFileBytes(tempDir / "System" / "Fields.csv", "\xEF\xBB\xBFKlasse\tClassName\r\n5\tx\r\n");
  // Drops the messages of the missing file, so the next check can only be met by the new load.
  hooks.entries.clear();
  EXPECT_FALSE(TFields::loadFromCsv(&f(), false));
  EXPECT_TRUE(hooks.saw("Wrong file version"));
  EXPECT_FALSE(TFields::loadFromCsv(&f(), true));  // quiet: nothing shown
  EXPECT_EQ(f().count(), 0);
  // Only the header: nothing to load, read again on the next call.
  writeFields("");
  // A false result here means the dictionary does not count as loaded; the next load in this test
  // depends on that.
  EXPECT_FALSE(TFields::loadFromCsv(&f(), false));
  // Without BOM: said so, loaded anyway (read as Windows-1252).
  writeFileBytes(tempDir / "System" / "Fields.csv",
                 std::string("Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tExtra\r\n") +
                     "5\tP\t0\tGeb\xE4ude\tn\t\t\t\t9\r\n");
  hooks.entries.clear();
  ASSERT_TRUE(TFields::loadFromCsv(&f(), false));
  EXPECT_TRUE(hooks.saw("Fields.csv without BOM"));
  // The byte E4 is "ä" in Windows-1252, and the dictionary is expected to hold it as UTF-8. The
  // header of this file also ends in a free cell instead of the table and column cells.
  EXPECT_EQ(f().field(1)->fieldName, "Gebäude");
  // Loaded once: later calls do not read again.
  fs::remove(tempDir / "System" / "Fields.csv");
  // The file is gone, so true can only come from the entries already in memory.
  EXPECT_TRUE(TFields::loadFromCsv(&f(), false));
}

TEST(FieldPaths, ClassOfTableName) {
  // Only the word before the dot counts, without regard to case or blanks around it: " cyl .x"
  // gives 6 and "Keys.name" gives 4. Several words may share a class, as handover, Issues and
  // transfer do with 15. Unknown words, a bare "s" and "item" give 0.
  struct Case {
    const char *text;
    int cls;
  } cases[] = {{"Keys.name", 4},   {"KEYSYSTEMS", 9}, {"cylinders", 6}, {"Issues", 15}, {"s", 0},
               {"item", 0},        {"", 0},           {"door", 3},      {"depot", 8},   {"house", 2},
               {"handover", 15},   {"lock", 6},       {"lockgroup", 7}, {"person", 5},  {"transfer", 15},
               {"user", 1},        {" cyl .x", 6},    {"dept", 0}};
  for (const Case &c : cases) EXPECT_EQ(classOfTableName(c.text), c.cls) << c.text;
}

TEST(ShippedFields, LoadCleanlyAndCarryWhatListsAndImportsNeed) {
  const std::string shipped = std::string(VAULTRA_FIXTURES) + "/../../resources/System/Fields.csv";
  // A local dictionary, so the global one is neither needed nor changed here.
  TFields fields;
  TRecordingUiHooks hooks;
  TUiHooks *old = setUiHooks(&hooks);
  std::string text = readFileBytes(shipped);
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  // The mark is checked first and then cut off, because the text goes straight to loadFromText and
  // not through the file reader.
  text.erase(0, 3);
  ASSERT_TRUE(TFields::loadFromText(&fields, text, shipped, false));
  setUiHooks(old);
  EXPECT_TRUE(fields.badLines.empty());
  EXPECT_TRUE(hooks.entries.empty());
  // Every column word the list column sets use.
  for (const char *key : {"person.name", "person.dept", "person.number", "person.address", "person.phone",
                          "person.email", "person.remark", "person.extid", "person.ownsitems", "key.name",
                          "key.lockid", "key.area", "key.keysystem", "key.level", "key.instock", "key.total",
                          "key.remark", "door.name", "door.floor", "door.roomno", "door.room", "door.remark",
                          "lock.name", "lock.keysystem", "lock.lockid", "lock.type", "lock.pos", "lock.length",
                          "lock.total", "lock.remark", "depot.name"})
    EXPECT_NE(TFields::findByKey(&fields, key), nullptr) << key;
  // The import's default column lists, by content type.
  const struct {
    int contentType;
    std::vector<int> ids;
  } defaults[] = {{4, {147, 151, 149, 152, 155}},
                  {5, {166, 169, 170, 171, 172}},
                  {3, {135, 136, 137, 139, 144, 145, 141}},
                  {15, {191, 195, 1002, 184, 188, 187, 181, 182, 196}}};
  // A default column has to belong to the content type it is offered for, and must be neither
  // obsolete nor read-only. Changing an ID in the shipped file breaks these lists.
  for (const auto &d : defaults)
    for (int id : d.ids) {
      const TField *field = TFields::findById(&fields, id);
      ASSERT_NE(field, nullptr) << id;
      EXPECT_EQ(field->classId, d.contentType) << id;
      EXPECT_FALSE(field->isObsolete || field->isReadOnly) << id;
    }
  EXPECT_EQ(TFields::findById(&fields, 182)->dbField, "backdate");
  // The extra values the import reads by name exist as virtual fields of their class.
  const struct {
    int cls;
    const char *name;
  } extras[] = {{15, "transcnt"}, {15, "transdate"}, {15, "backdate"}, {15, "deadline"}, {15, "transtype"},
                {15, "BigKeyFlag"}, {15, "rem"},     {15, "rem2"},     {15, "keyemboss"}, {4, "Hook"},
                {4, "CabQty"},     {4, "CabMax"},    {4, "keyemboss"}, {5, "persname1"}, {5, "persname2"},
                {1, "template"},   {65, "newName"},  {65, "newSystem"}, {68, "KeyLocking"}, {68, "CylLocking"}};
  for (const auto &e : extras) {
    const TField *field = TFields::findByDbField(&fields, static_cast<uint8_t>(e.cls), e.name);
    ASSERT_NE(field, nullptr) << e.name;
    // Virtual is required for each of these names; an entry of the right name without that status
    // fails.
    EXPECT_TRUE(field->isVirtual) << e.name;
  }
  // Matching columns of the import.
  for (int cls : {2, 3, 4, 5, 6, 7, 8, 14}) {
    EXPECT_NE(TFields::findByDbField(&fields, static_cast<uint8_t>(cls), "DbID"), nullptr) << cls;
    EXPECT_NE(TFields::findByDbField(&fields, static_cast<uint8_t>(cls), "extID"), nullptr) << cls;
  }
}

// ---- Values on a store ----

class FieldValuesTest : public FieldsTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the System folder that the copy below goes into.
    FieldsTest::SetUp();
    fs::copy_file(std::string(VAULTRA_FIXTURES) + "/../../resources/System/Fields.csv",
                  tempDir / "System" / "Fields.csv");
    savedDB = DB;
    store = std::make_unique<TMiniDB>();
    ASSERT_TRUE(store->openDatabase(tempDir.string() + "/", "Data", "Vaultra"));
    DB = store.get();
    int32_t token = 0;
    // The lock is held around the whole update and released with the same token after endUpdate.
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->beginUpdate();
    person = DB->newRecord(5);
    DB->setValue(person, "n", "Müller, Hans");
    DB->setValue(person, "Abt", "IT");
    key = DB->newRecord(4);
    DB->setValue(key, "n", "K1");
    DB->setValue(key, "area", "Nord");
    DB->setValue(key, "total", "4");
    cyl = DB->newRecord(6);
    DB->setValue(cyl, "n", "Z1");
    DB->setValue(cyl, "k603", "HS-7");
    door = DB->newRecord(3);
    DB->setValue(door, "n", "Eingang");
    DB->link(door, cyl, 3, 6);
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
    ASSERT_TRUE(TFields::loadFromCsv(fieldDefinitions, false));
  }
  void TearDown() override {
    // The global pointer is put back before the store is destroyed, so DB does not point to a
    // deleted object in between.
    DB = savedDB;
    store.reset();
    FieldsTest::TearDown();
  }
  // Without objects, a path can only start from the record itself and what is linked to it.
  std::string path(const std::string &p, int64_t record, const TObjectsByClass *objects = nullptr) {
    std::string out;
    getPathValue(out, p, record, objects);
    return out;
  }
  TMiniDB *savedDB = nullptr;
  std::unique_ptr<TMiniDB> store;
  int64_t person = 0, key = 0, cyl = 0, door = 0;
};

TEST_F(FieldValuesTest, PathsReachLinkedRecords) {
  EXPECT_EQ(path("person.name", key), "");  // a key row without objects
  // The array is indexed by record class and starts out zeroed. Entry 5 supplies the person that a
  // path beginning with "person" needs when the row is a key.
  TObjectsByClass objects{};
  objects[5] = person;
  EXPECT_EQ(path("person.name", key, &objects), "Müller, Hans");
  // Words in paths are matched without regard to case.
  EXPECT_EQ(path("Person.Dept", person), "IT");
  // "item" stands for the record itself, as does an empty word before the dot in the next path.
  EXPECT_EQ(path("item.area", key), "Nord");
  EXPECT_EQ(path(".total", key), "4");
  // Takes two steps: from the door to its linked cylinder, then to the column "lockid", whose
  // value is stored there under "k603".
  EXPECT_EQ(path("door.lock.lockid", door), "HS-7");
  EXPECT_EQ(path("area", key), "Nord");  // no table word: a column word of the record's class
  EXPECT_EQ(path("key.nothing", key), "");
}

// Names in parentheses are computed instead of read. The same string is reused throughout, so an
// expected empty result also proves that an earlier value is cleared.
TEST_F(FieldValuesTest, ComputedValues) {
  std::string v;
  getDbFieldValue(v, key, "(DbID)", 0);
  EXPECT_EQ(v, std::to_string(key));
  // Unlike plain field names, the computed names depend on case.
  getDbFieldValue(v, key, "(dbid)", 0);
  EXPECT_EQ(v, "");
  getDbFieldValue(v, key, "(total)", 0);
  EXPECT_EQ(v, "4");
  getDbFieldValue(v, door, "(LonelyRef)", 6);
  // rfind with position 0 tests for a beginning only; text may follow the name of the linked
  // cylinder.
  EXPECT_EQ(v.rfind("Z1", 0), 0u) << v;
  getDbFieldValue(v, key, "(", 0);
  EXPECT_EQ(v, "");
  getDbFieldValue(v, key, "(unknown)", 0);
  EXPECT_EQ(v, "");
  getDbFieldValue(v, 0, "n", 0);
  EXPECT_EQ(v, "");
}

TEST_F(FieldValuesTest, ColumnSetsTakeTheirFieldsFromTheDictionary) {
  TTableCols *keys = getKeyColumns();
  ASSERT_NE(keys, nullptr);
  // The second call returns the same object, so changes to a column, such as hiding it, last from
  // one call to the next.
  EXPECT_EQ(getKeyColumns(), keys);  // built once
  ASSERT_EQ(keys->count(), 8);
  const TTableCol *area = keys->col(2);
  // A column found in the dictionary carries its field in linkedObject, which is where its caption
  // and value come from.
  EXPECT_NE(dynamic_cast<const TField *>(area->linkedObject), nullptr);
  EXPECT_EQ(area->caption, "Bereich");
  EXPECT_TRUE(keys->col(5)->rightAlign);  // in stock is numeric
  std::string v;
  getColumnValue(v, area, key);
  EXPECT_EQ(v, "Nord");
  TTableCols *doors = getDoorColumns();
  ASSERT_NE(doors, nullptr);
  getColumnValue(v, doors->col(6), door);  // "door.lock.lockid": a plain path column
  EXPECT_EQ(v, "HS-7");
  // A missing column list and a blank path both give null; for the blank path a message is also
  // reported.
  EXPECT_EQ(addField(nullptr, "x", "", true), nullptr);
  TTableCols cols;
  EXPECT_EQ(addField(&cols, "  ", "", true), nullptr);
  EXPECT_TRUE(hooks.saw("Field not added"));
  // With false as the last argument the column is still added, only hidden.
  TTableCol *hidden = addField(&cols, "person.phone", "", false);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->hidden);
}

// A print after a language switch offers the columns in the new language,
// with the columns hidden before still hidden.
TEST_F(FieldValuesTest, ColumnSetsFollowALanguageSwitchKeepingHiddenColumns) {
  TLngEnvironment lng;
  // Puts the global pointer back even when a failed ASSERT leaves the test early. It is declared
  // after lng and so destroyed before it, which means the global does not outlive the object it
  // points to.
  struct TRestore {
    TLngEnvironment *saved = lngEnvironment;
    ~TRestore() { lngEnvironment = saved; }
  } restore;
  lngEnvironment = &lng;
  ASSERT_NE(lng.loadLngFile(std::string(VAULTRA_FIXTURES) + "/../../resources/System/Languages/Vaultra.lng", false),
            nullptr);
  lng.setLanguage(lngGerman, lngEnglish);
  TTableCols *keys = getKeyColumns();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->col(2)->caption, "Bereich");
  EXPECT_EQ(keys->col(6)->caption, "Gesamtanzahl");
  // One column is shown and the other hidden, so a rebuild that resets all columns to a single
  // state fails one of the last two checks.
  keys->col(2)->hidden = false;
  keys->col(6)->hidden = true;
  lng.setLanguage(lngEnglish, lngEnglish);
  // Fetched again after the switch, because the new captions are promised for the set returned by
  // this call, not for the pointer held before.
  keys = getKeyColumns();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->col(2)->caption, "Area");
  EXPECT_EQ(keys->col(6)->caption, "Total");
  EXPECT_FALSE(keys->col(2)->hidden);
  EXPECT_TRUE(keys->col(6)->hidden);
}

}  // namespace
