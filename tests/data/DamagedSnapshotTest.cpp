// The record store on damaged, cut, missing and oddly named files of a real
// data folder: the person is told what is wrong, nothing is overwritten, and
// a restore from the ".bak" brings every record back. Also the saves
// themselves: one whole-file save per edit cycle, never bytes that do not
// read back, no temporary files left behind, a busy folder said as such.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "base/BasicsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "tests/data/LockTestSupport.h"
#include "tests/support/DataFolderFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 60;

class DamagedSnapshotTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    file = folder + "Data.qda";
    bak = file + ".bak";
  }
  void TearDown() override {
    fsSetFaultPlan(nullptr);
    DataFolderTest::TearDown();
  }

  // A database of kRecords persons "r1" ... saved twice, so that its ".bak"
  // holds every record too.
  void makeDatabase() {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Test"));
    for (int i = 1; i <= kRecords; ++i) db.newNamedRecord(5, "r" + std::to_string(i), "");
    db.flushCacheAndSaveDB();
    db.setValue(1, "r", "second save");
    db.flushCacheAndSaveDB();
    ASSERT_TRUE(fs::exists(bak));
  }

  // Opens with the given answers to the store's questions.
  std::unique_ptr<TMiniDB> openAnswering(std::initializer_list<int> answers, bool &opened) {
    hooks.entries.clear();
    hooks.answers.assign(answers.begin(), answers.end());
    auto db = std::make_unique<TMiniDB>();
    opened = db->openDatabase(folder, "Data", "Test");
    return db;
  }

  static int namedRecords(TMiniDB &db) {
    int n = 0;
    for (int i = 1; i <= kRecords; ++i) {
      std::string name;
      db.getName(name, i);
      n += name == "r" + std::to_string(i) ? 1 : 0;
    }
    return n;
  }

  std::string lastQuestion() const {
    const auto q = hooks.texts("question");
    return q.empty() ? std::string() : q.back();
  }

  std::set<std::string> damagedCopies() const {
    std::set<std::string> names;
    for (auto &e : fs::directory_iterator(tempDir)) {
      const std::string name = e.path().filename().string();
      if (name.find(".damaged-") != std::string::npos) names.insert(name);
    }
    return names;
  }

  std::string file, bak;
};

// The bytes of the file with the lines of the records first..last (by id)
// replaced by garbage that has no line end.
std::string garbleRecords(const std::string &bytes, int first, int last) {
  const size_t from = bytes.find("\r\ni=" + std::to_string(first) + ",") + 2;
  const size_t to = bytes.find("\r\ni=" + std::to_string(last + 1) + ",");
  std::string garbage;
  for (size_t i = from; i < to; ++i) garbage += static_cast<char>(0x80 + (i * 37) % 0x70);
  return bytes.substr(0, from) + garbage + bytes.substr(to);
}

}  // namespace

// A cut, emptied or otherwise damaged snapshot is reported when it opens,
// the store stays read-only (neither the file nor its ".bak" is written), and
// the person's yes restores every record from the ".bak".
TEST_F(DamagedSnapshotTest, DamagedSnapshotIsReportedReadOnlyAndRestoredFromTheBackup) {
  struct Case {
    const char *name;
    std::function<std::string(const std::string &)> damage;
    std::string told;
    int32_t saveState;
  } cases[] = {
      {"emptied", [](const std::string &) { return std::string(); }, "Die Datei ist leer.", 2},
      {"cut in half",
       [](const std::string &b) {
         std::string cut = b.substr(0, b.size() / 2);
         while (!cut.empty() && (cut.back() == '\n' || cut.back() == '\r')) cut.pop_back();
         return cut;
       },
       "abgeschnitten", 2},
      {"cut at a line end after the header is gone",
       [](const std::string &b) { return b.substr(b.find("\r\ni=1,") + 2); }, "keinen Kopf", 2},
      {"ids above LastID",
       [](const std::string &b) {
         std::string s = b;
         s.replace(s.find("LastID=60"), 9, "LastID=55");
         return s;
       },
       "LastID=55 (bis 60)", 2},
      {"zero bytes",
       [](const std::string &b) {
         std::string s = b;
         s.replace(s.size() / 2, 40, std::string(40, '\0'));
         return s;
       },
       "Null-Bytes", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    makeDatabase();
    const std::string sound = readFileBytes(file);
    const std::string bakBytes = readFileBytes(bak);
    const std::string damaged = c.damage(sound);
    writeFileBytes(file, damaged);

    // No: read only. The person was told the file, what is wrong and the backup.
    bool opened = false;
    auto db = openAnswering({mrNo}, opened);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(db->damaged);
    EXPECT_EQ(db->saveState, c.saveState);
    const std::string question = lastQuestion();
    EXPECT_NE(question.find(file), std::string::npos) << question;
    EXPECT_NE(question.find(c.told), std::string::npos) << question;
    EXPECT_NE(question.find(bak), std::string::npos) << question;
    EXPECT_NE(question.find("60 Datens\u00e4tzen"), std::string::npos) << question;
    // Every later save is refused, and says so.
    hooks.entries.clear();
    EXPECT_EQ(db->newNamedRecord(5, "lost?", ""), 0);  // no id is handed out
    db->setHeaderValue("Option", "lost?");
    db->flushCacheAndSaveDB();
    db->closeDatabase();
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert.")) << c.name;
    EXPECT_EQ(readFileBytes(file), damaged);
    EXPECT_EQ(readFileBytes(bak), bakBytes);
    db.reset();

    // Yes: restored, every record back, the damaged file kept beside.
    db = openAnswering({mrYes}, opened);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(db->damaged);
    EXPECT_EQ(db->saveState, 0);
    EXPECT_EQ(namedRecords(*db), kRecords);
    EXPECT_TRUE(hooks.saw("wiederhergestellt"));
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFileBytes(folder + *copies.begin()), damaged);
    EXPECT_EQ(readFileBytes(bak), bakBytes);
    db->setValue(2, "r", "after restore");
    db->flushCacheAndSaveDB();
    db.reset();
    db = openAnswering({}, opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(hooks.texts("question").empty());
    std::string v;
    db->getValue(v, 2, "r");
    EXPECT_EQ(v, "after restore");
  }
}

// Lines that cannot be read are counted, and the records they took are named;
// saving waits for the person's decision. Without a backup the person may go
// on with what was read: the damaged file is kept, and the rest is saved.
TEST_F(DamagedSnapshotTest, UnreadableLinesAreReportedWithTheRecordsTheyTook) {
  makeDatabase();
  const std::string damaged = garbleRecords(readFileBytes(file), 20, 40);
  writeFileBytes(file, damaged);
  bool opened = false;
  auto db = openAnswering({mrNo}, opened);
  ASSERT_TRUE(opened);
  EXPECT_NE(lastQuestion().find("Zeilen, die nicht gelesen werden k\u00f6nnen: 1 (Zeilen-Nr. "), std::string::npos)
      << lastQuestion();
  EXPECT_NE(lastQuestion().find("Datens\u00e4tze, die damit fehlen: 20-40"), std::string::npos) << lastQuestion();
  EXPECT_EQ(db->lastCheck().lostIds, "20-40");
  EXPECT_NE(db->saveState, 0);
  db.reset();
  EXPECT_EQ(readFileBytes(file), damaged);

  // Without a backup: go on with what could be read.
  fs::remove(bak);
  db = openAnswering({mrIgnore}, opened);
  ASSERT_TRUE(opened);
  const auto questions = hooks.texts("question");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("Es gibt keine brauchbare Sicherung"), std::string::npos);
  EXPECT_NE(questions[0].find("\u00dcbergehen"), std::string::npos);
  EXPECT_EQ(db->saveState, 0);
  EXPECT_FALSE(db->damaged);
  EXPECT_EQ(namedRecords(*db), kRecords - 21);
  const auto copies = damagedCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readFileBytes(folder + *copies.begin()), damaged);
  // Ids stay unique: the lost ones are not handed out again.
  EXPECT_EQ(db->newNamedRecord(5, "new", ""), kRecords + 1);
  db->flushCacheAndSaveDB();
  db.reset();
  db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_EQ(namedRecords(*db), kRecords - 21);
  EXPECT_EQ(db->findByName("new", 5, 0), kRecords + 1);
}

// A missing snapshot beside its ".bak", month copies or the time-travel
// journal is no new database; only a folder without earlier data starts one.
TEST_F(DamagedSnapshotTest, MissingSnapshotBesideEarlierDataIsNoNewDatabase) {
  makeDatabase();
  const std::string bakBytes = readFileBytes(bak);
  fs::remove(file);
  bool opened = true;
  auto db = openAnswering({mrNo}, opened);
  EXPECT_FALSE(opened);
  EXPECT_NE(lastQuestion().find("Die Datenbankdatei fehlt:"), std::string::npos) << lastQuestion();
  EXPECT_NE(lastQuestion().find(bak), std::string::npos);
  EXPECT_FALSE(fs::exists(file));
  db->newNamedRecord(5, "x", "");
  db->flushCacheAndSaveDB();
  db.reset();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(readFileBytes(bak), bakBytes);

  db = openAnswering({mrYes}, opened);
  ASSERT_TRUE(opened);
  EXPECT_EQ(namedRecords(*db), kRecords);
  db.reset();

  // Month copies or a journal of time travel, without any ".bak".
  for (const char *left : {"TimeTravel/2026/2026-05.qda", "TimeTravel/2026/2026-05.tbl"}) {
    SCOPED_TRACE(left);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    fs::create_directories(folder + "TimeTravel/2026");
    writeFileBytes(folder + left, "\x01\r\n");
    db = openAnswering({}, opened);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(hooks.texts("question").empty());
    EXPECT_TRUE(hooks.saw("Die Datenbankdatei fehlt:"));
    EXPECT_TRUE(hooks.saw(folder + "TimeTravel/"));
    EXPECT_FALSE(fs::exists(file));
    // An emptied file there is no new database either.
    writeFileBytes(file, "");
    db = openAnswering({mrNo}, opened);
    EXPECT_TRUE(db->damaged);
    EXPECT_NE(lastQuestion().find("Die Datei ist leer."), std::string::npos);
  }
}

// A file marked UTF-8 that holds other bytes opens whole (those bytes read as
// Windows-1252) and says so; text entering the store becomes valid UTF-8, so
// the store never writes a file it cannot read back the same way.
TEST_F(DamagedSnapshotTest, BytesThatAreNotUtf8NeverStopSavingSilently) {
  TQStringList first;
  first.Add("i=1");
  first.Add("c=5");
  first.Add("n=" + codeStoredValue(u"Stra\u00dfe"));
  writeFileBytes(file, "\xEF\xBB\xBF\x01\r\nLastID=2\r\n" + fieldsToRecordLine(&first) + "\r\ni=2,c=5,x=M\xFCller\r\n");
  bool opened = false;
  auto db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  EXPECT_EQ(db->saveState, 0);
  EXPECT_TRUE(hooks.saw("als Windows-1252 gelesen: 4"));
  TQStringList fields;
  db->copyFieldsTo(2, &fields);
  std::string raw;
  fields.getValue(raw, 'x');
  EXPECT_EQ(raw, "M\u00fcller");
  std::string v;
  db->getName(v, 1);
  EXPECT_EQ(v, "Stra\u00dfe");

  // Raw bytes through a setter and an overwrite, and a plain field beyond
  // Windows-1252 that makes the whole file UTF-8.
  db->setValue(1, "r", "Gr\xF6\xDF" "e");
  db->setValue(1, "r2", "\u20ac 5");
  TQStringList given;
  given.Add("y=T\xFCr");
  given.Add("z=\u4e2d");
  EXPECT_TRUE(db->overwriteRecordFields(&given, 2));
  db->flushCacheAndSaveDB();
  const std::string saved = readFileBytes(file);
  ASSERT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(isValidUtf8(std::string_view(saved).substr(3)));
  db.reset();
  db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(hooks.entries.empty());
  db->getValue(v, 1, "r");
  EXPECT_EQ(v, "Gr\u00f6\u00dfe");
  db->getValue(v, 1, "r2");
  EXPECT_EQ(v, "\u20ac 5");
  db->copyFieldsTo(2, &fields);
  fields.getValue(raw, 'y');
  EXPECT_EQ(raw, "T\u00fcr");

  // A save that is refused for another reason says so too.
  db->saveState = 1;
  hooks.entries.clear();
  db->setValue(1, "r", "not saved");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
  db->saveState = 0;
}

// A snapshot found under another spelling of its name is saved, with its
// backup, under that spelling: the folder never holds a stale second file.
TEST_F(DamagedSnapshotTest, SnapshotFoundUnderAnotherSpellingIsSavedUnderIt) {
  makeDatabase();
  fs::rename(file, folder + "DATA.QDA");
  fs::remove(bak);
  bool opened = false;
  auto db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  EXPECT_EQ(namedRecords(*db), kRecords);
  db->setValue(3, "r", "changed");
  db->flushCacheAndSaveDB();
  db.reset();
  std::set<std::string> names;
  for (auto &e : fs::directory_iterator(tempDir))
    if (e.path().extension() != ".wpf" && e.path().extension() != ".wpi") names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"DATA.QDA", "DATA.QDA.bak"}));
  db = openAnswering({}, opened);
  std::string v;
  db->getValue(v, 3, "r");
  EXPECT_EQ(v, "changed");
}

// Temporary files of saves that were cut off are removed when the folder is
// opened, those of the snapshot and of the record-lock file alike; the one a
// live save is writing stays.
TEST_F(DamagedSnapshotTest, TemporaryFilesOfInterruptedSavesAreRemoved) {
  for (const char *name : {"Data.qda", "Data.wpi"}) {
    SCOPED_TRACE(name);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    makeDatabase();
    for (int i = 0; i < 60; ++i)
      writeFileBytes(folder + ".~" + name + ".t" + std::to_string(i) + ".tmp", std::string(4096, 'x'));
    TFsReplaceWriter live;
    ASSERT_TRUE(live.begin(folder + name));
    bool opened = false;
    auto db = openAnswering({}, opened);
    ASSERT_TRUE(opened);
    int left = 0;
    for (auto &e : fs::directory_iterator(tempDir)) left += e.path().extension() == ".tmp" ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(fs::exists(live.tempName()));
    live.abandon();
  }
}

// Nothing reaches the file before the flush that ends the edit: a new
// record is saved once, with its name, and so is a two-field change.
TEST_F(DamagedSnapshotTest, OneWholeFileSavePerEditCycle) {
  makeDatabase();
  bool opened = false;
  auto db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  auto renames = [&](const std::function<void()> &edit) {
    TFsFaultPlan plan;
    plan.steps = fsStepRename;
    fsSetFaultPlan(&plan);
    edit();
    fsSetFaultPlan(nullptr);
    return plan.count;
  };
  const std::string before = readFileBytes(file);
  EXPECT_EQ(renames([&] {
              const int64_t id = db->newNamedRecord(5, "named", "second");
              EXPECT_EQ(readFileBytes(file), before);  // nothing half-made on disk
              db->setValue(id, "r", "remark");
              db->flushCacheAndSaveDB();
            }),
            1);
  EXPECT_EQ(renames([&] {
              db->setValue(2, "r", "one");
              db->setValue(2, "r2", "two");
              db->flushCacheAndSaveDB();
            }),
            1);
  auto other = openAnswering({}, opened);
  std::string v;
  other->getValue(v, kRecords + 1, "n2");
  EXPECT_EQ(v, "second");
  other->getValue(v, 2, "r2");
  EXPECT_EQ(v, "two");
}

// A data folder given relative to the working folder is made absolute, so
// that saves reach it whatever the working folder is later.
TEST_F(DamagedSnapshotTest, RelativeDataFolderIsMadeAbsolute) {
  const fs::path previous = fs::current_path();
  fs::current_path(tempDir);
  auto db = std::make_unique<TMiniDB>();
  const bool opened = db->openDatabase("rel/data", "Data", "Test");
  fs::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(db->fileName, tempDir.string() + "/rel/data/Data.qda");
  db->newNamedRecord(5, "saved", "");
  db->flushCacheAndSaveDB();
  EXPECT_FALSE(db->modified);
  EXPECT_TRUE(fs::exists(tempDir / "rel/data/Data.qda"));
}

// A folder held by another workstation past the wait is said to be busy;
// nothing claims a file could not be written.
TEST_F(DamagedSnapshotTest, BusyFolderOnReadIsSaidToBeBusy) {
  makeDatabase();
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", folder + "Data.wpf"}));
  ASSERT_EQ(holder.readLine(), "locked");
  bool opened = true;
  auto db = openAnswering({}, opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(hooks.saw("gerade an einem anderen Arbeitsplatz belegt"));
  EXPECT_TRUE(hooks.saw(folder));
  EXPECT_FALSE(hooks.saw("Cannot write file"));
  EXPECT_EQ(holder.finish(), 0);
}

// A workstation saves record after record with time travel on; the file is
// then cut. The restore starts from the newest sound copy (the ".bak", the
// month copy, or the lines still in memory) and replays the journal over it:
// every save reported survives, the question says what comes back and what
// cannot, and no id is handed out a second time.
TEST_F(DamagedSnapshotTest, RestoreReplaysTheJournalSoNoSaveIsLostAndNoIdRepeats) {
  constexpr int kSaved = 205;
  struct Case {
    const char *name;
    bool journal;       // time travel on while saving
    bool removeBak;     // the ".bak" is gone too
    bool whileOpen;     // the saving workstation itself meets the damage
    const char *copyTold;
    bool stepAComesBack;
  } cases[] = {
      {"backup and journal", true, false, false, "Eine Sicherung mit 205 Datens\u00e4tzen", true},
      {"month copy and journal", true, true, false, "Eine Monatskopie der Zeitreise", true},
      {"memory of the saving workstation", true, false, true, "im Speicher", true},
      {"backup without journal", false, false, false, "Eine Sicherung mit 205 Datens\u00e4tzen", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    hooks.entries.clear();
    auto ws = std::make_unique<TMiniDB>();
    ASSERT_TRUE(ws->openDatabase(folder, "Data", "Test"));
    if (c.journal) {
      attachTimebackLog(ws.get(), folder + "TimeTravel/");
      ws->saveMonthlySnapshotIfMissing();
    }
    for (int block = 0; block < 5; ++block) {
      ws->beginUpdate();
      for (int i = 1; i <= kSaved / 5; ++i) ws->newNamedRecord(5, "r" + std::to_string(block * 41 + i), "");
      ws->endUpdate();
    }
    // Step a: one more record, reported saved.
    const int64_t stepA = ws->newNamedRecord(5, "step a", "");
    ASSERT_EQ(stepA, kSaved + 1);
    ws->flushCacheAndSaveDB();
    ASSERT_FALSE(ws->modified);
    if (c.removeBak) fs::remove(bak);

    std::string bytes = readFileBytes(file);
    bytes = bytes.substr(0, bytes.size() * 2 / 3);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    writeFileBytes(file, bytes);

    hooks.answers = {mrYes};
    std::unique_ptr<TMiniDB> db;
    if (c.whileOpen) {
      ws->reloadDB();
      db = std::move(ws);
    } else {
      ws.reset();
      bool opened = false;
      db = openAnswering({mrYes}, opened);
      ASSERT_TRUE(opened);
    }
    const std::string question = lastQuestion();
    EXPECT_NE(question.find(c.copyTold), std::string::npos) << question;
    EXPECT_NE(question.find("neue Datens\u00e4tze erhalten Nummern ab 207"), std::string::npos) << question;
    // What cannot come back is said where no journal continues from the copy.
    EXPECT_EQ(question.find("kann nicht zur\u00fcckgeholt werden") != std::string::npos, !c.journal) << question;
    if (c.journal && !c.whileOpen) EXPECT_NE(question.find("Zeitreise-Journal kommen"), std::string::npos) << question;
    EXPECT_FALSE(db->damaged);
    EXPECT_EQ(db->saveState, 0);
    EXPECT_EQ(damagedCopies().size(), 1u);

    std::set<std::string> names;
    for (int64_t id = db->nextRecordId(0); id != 0; id = db->nextRecordId(id)) {
      std::string name;
      db->getName(name, id);
      EXPECT_TRUE(names.insert(name).second) << name;
    }
    for (int i = 1; i <= kSaved; ++i) EXPECT_TRUE(names.count("r" + std::to_string(i))) << i;
    EXPECT_EQ(names.count("step a"), c.stepAComesBack ? 1u : 0u);

    // The next record takes an id nobody used: not step a's, not any the
    // journal holds.
    int64_t journalHighest = 0;
    for (auto &e : fs::recursive_directory_iterator(tempDir))
      if (e.path().extension() == ".tbl")
        forEachJournalEntry(e.path().string(), [&](double, int64_t id, const std::string &) {
          journalHighest = std::max(journalHighest, id);
        });
    const int64_t next = db->newNamedRecord(5, "after restore", "");
    db->flushCacheAndSaveDB();
    EXPECT_EQ(next, kSaved + 2);
    EXPECT_LT(journalHighest, next);
    db.reset();

    // Read back from the file: every id once.
    bool opened = false;
    db = openAnswering({}, opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(hooks.texts("question").empty());
    std::set<int64_t> ids;
    for (const auto &item : db->lines->items()) {
      if (item.text.rfind("i=", 0) != 0) continue;
      const int64_t id = std::stoll(item.text.substr(2));
      EXPECT_TRUE(ids.insert(id).second) << id;
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kSaved + (c.stepAComesBack ? 2 : 1)));
    EXPECT_EQ(db->findByName("step a", 5, 0), c.stepAComesBack ? stepA : 0);
    EXPECT_EQ(db->findByName("after restore", 5, 0), next);
  }
}

// A save that fails (a read-only folder, a full disk) is tried once per edit
// cycle and told once, with the records that were not saved; the changes stay
// in memory and reach the file with the first cycle that can write.
TEST_F(DamagedSnapshotTest, AFailedEditCycleWritesOnceAndIsToldOnce) {
  makeDatabase();
  bool opened = false;
  auto db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  struct Cycle {
    const char *name;
    std::function<void()> edit;
    const char *told;
  } cycles[] = {
      {"change in a block under the lock",
       [&] {
         int32_t token = 0;
         ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
         db->reloadDB();
         db->beginUpdate();
         db->setValue(3, "r", "kept");
         db->endUpdate();
         db->flushCacheAndSaveDB();
         db->unlockDatabaseFile(token);
       },
       "r3"},
      {"new record under the lock",
       [&] {
         int32_t token = 0;
         ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
         db->reloadDB();
         const int64_t id = db->newNamedRecord(5, "new one", "");
         db->flushCache();
         db->flushCacheAndSaveDB();
         db->flushCacheAndSaveDB();
         EXPECT_NE(id, 0);
         db->unlockDatabaseFile(token);
       },
       "new one"},
      {"one flush and save",
       [&] {
         db->setValue(4, "r", "also kept");
         db->flushCacheAndSaveDB();
       },
       "r4"},
  };
  for (const Cycle &c : cycles) {
    SCOPED_TRACE(c.name);
    hooks.entries.clear();
    TFsFaultPlan plan;
    plan.steps = fsStepRename;
    plan.failAt = 1;
    plan.persist = true;
    plan.err = ENOSPC;
    fsSetFaultPlan(&plan);
    c.edit();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(plan.count, 1);  // one snapshot write
    const auto told = hooks.texts("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Error #81 c"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("Die \u00c4nderungen wurden nicht gespeichert."), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("sobald in den Datenordner wieder geschrieben werden kann"), std::string::npos);
    EXPECT_TRUE(db->hasUnsavedChanges());
  }
  // Writable again: the next cycle saves everything.
  hooks.entries.clear();
  db->setValue(5, "r", "later");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(hooks.texts("message").empty());
  EXPECT_FALSE(db->hasUnsavedChanges());
  auto other = openAnswering({}, opened);
  std::string v;
  other->getValue(v, 3, "r");
  EXPECT_EQ(v, "kept");
  other->getValue(v, 4, "r");
  EXPECT_EQ(v, "also kept");
  EXPECT_NE(other->findByName("new one", 5, 0), 0);
}

// What the person is told, case by case: a folder in the snapshot's place is
// damage told at opening (and a restore moves it aside); a missing snapshot
// does not claim a damaged file is kept; a time-travel journal that cannot be
// written is told once, not at every change.
TEST_F(DamagedSnapshotTest, EachKindOfTroubleIsToldAtOnceAndTrue) {
  struct Case {
    const char *name;
    std::function<void()> damage;
    int answer;
    std::vector<std::string> told;
    std::vector<std::string> notTold;
  } cases[] = {
      {"a folder in the snapshot's place",
       [&] {
         fs::remove(file);
         fs::create_directories(file);
         writeFileBytes(file + "/inside", "x");
       },
       mrYes,
       {"An der Stelle der Datenbankdatei steht ein Ordner.", "Die besch\u00e4digte Datei bleibt als Kopie erhalten."},
       {"Die Datenbankdatei fehlt:"}},
      {"a missing snapshot", [&] { fs::remove(file); }, mrYes, {"Die Datenbankdatei fehlt:"},
       {"bleibt als Kopie erhalten"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    makeDatabase();
    c.damage();
    bool opened = false;
    auto db = openAnswering({c.answer}, opened);
    ASSERT_TRUE(opened);
    const std::string question = lastQuestion();
    for (const std::string &t : c.told) EXPECT_NE(question.find(t), std::string::npos) << question;
    for (const std::string &t : c.notTold) EXPECT_EQ(question.find(t), std::string::npos) << question;
    EXPECT_EQ(namedRecords(*db), kRecords);
    EXPECT_TRUE(fs::is_regular_file(file));
    db->setValue(2, "r", "saved");
    db->flushCacheAndSaveDB();
    EXPECT_FALSE(db->hasUnsavedChanges());
    // A folder goes aside whole, under a name of its own; a missing file
    // leaves nothing to keep.
    const auto copies = damagedCopies();
    if (c.damage == nullptr || std::string(c.name) == "a missing snapshot") {
      EXPECT_TRUE(copies.empty());
    } else {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(readFileBytes(folder + *copies.begin() + "/inside"), "x");
    }
  }

  // A journal that cannot be written: told once over many changes.
  for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
  makeDatabase();
  writeFileBytes(folder + "TimeTravel", "a file where the journal's folder belongs");
  bool opened = false;
  auto db = openAnswering({}, opened);
  ASSERT_TRUE(opened);
  attachTimebackLog(db.get(), folder + "TimeTravel/");
  hooks.entries.clear();
  for (int i = 0; i < 3; ++i) {
    db->setValue(3, "r", "change " + std::to_string(i));
    db->flushCacheAndSaveDB();
  }
  int told = 0;
  for (const std::string &t : hooks.texts("message"))
    told += t.find("nicht f\u00fcr die Zeitreise aufgezeichnet") != std::string::npos ? 1 : 0;
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(db->hasUnsavedChanges());  // the changes themselves are saved
}

namespace {

// Every plain file below the folder with its size and write time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> filesBelow(const std::string &folder) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  for (auto &e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
  return files;
}

}  // namespace

// "Nein" at the question about the snapshot opens the database for reading
// only: no id is handed out, nothing is written to any file of the folder
// (snapshot, ".bak", journals, record-lock file), also when the file then
// vanishes, and the person is not asked again; what is refused says that
// the database is open read-only.
TEST_F(DamagedSnapshotTest, AnsweredNoTheDatabaseIsOnlyReadAndNothingIsWritten) {
  makeDatabase();
  {
    bool opened = false;
    auto db = openAnswering({}, opened);
    ASSERT_TRUE(opened);
    attachTimebackLog(db.get(), folder + "TimeTravel/");
    db->saveMonthlySnapshotIfMissing();
    db->setValue(2, "r", "journalled");
    db->flushCacheAndSaveDB();
  }
  fs::remove(file);
  fs::create_directories(file);
  const auto before = filesBelow(folder);
  bool opened = false;
  auto db = openAnswering({mrNo}, opened);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(db->readOnlyByAnswer);
  attachTimebackLog(db.get(), folder + "TimeTravel/");
  hooks.entries.clear();
  EXPECT_EQ(db->newNamedRecord(5, "new one", ""), 0);
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->reloadDB();
  db->setHeaderValue("Option", "changed");
  db->flushCacheAndSaveDB();
  db->flushCacheAndSaveDB();
  db->unlockDatabaseFile(token);
  std::string reason;
  db->getStateErrorText(reason);
  EXPECT_NE(reason.find("nur zum Lesen"), std::string::npos) << reason;
  auto told = hooks.texts("message");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("nur zum Lesen"), std::string::npos) << told[0];

  // The folder removed by hand: still nothing written, nothing asked.
  fs::remove_all(file);
  hooks.entries.clear();
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->reloadDB();
  db->setHeaderValue("Option", "again");
  db->flushCacheAndSaveDB();
  EXPECT_EQ(db->newNamedRecord(5, "new one", ""), 0);
  db->unlockDatabaseFile(token);
  EXPECT_TRUE(hooks.texts("question").empty()) << hooks.texts("question").front();
  EXPECT_LE(hooks.texts("message").size(), 1u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(filesBelow(folder), before) << "a file of the folder was written";
  db->closeDatabase();
  EXPECT_EQ(filesBelow(folder), before) << "closing wrote a file of the folder";

  // So the next workstation is asked as this one was.
  auto next = openAnswering({mrNo}, opened);
  EXPECT_NE(lastQuestion().find("Die Datenbankdatei fehlt:"), std::string::npos) << lastQuestion();
}

// A step whose save is refused or fails, where the snapshot was answered
// "Nein" or has vanished, tells the person once, however many saves the
// step asks for.
TEST_F(DamagedSnapshotTest, ARefusedSaveIsToldOncePerStep) {
  struct Case {
    const char *name;
    std::function<void()> damage;
    std::vector<int> answers;
    bool damageAfterOpening;
  } cases[] = {
      {"answered no", [&] {
         const std::string bytes = readFileBytes(file);
         writeFileBytes(file, bytes.substr(0, bytes.size() - 3));
       }, {mrNo}, false},
      {"vanished", [&] { fs::remove(file); }, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    makeDatabase();
    if (!c.damageAfterOpening) c.damage();
    bool opened = false;
    hooks.entries.clear();
    hooks.answers.assign(c.answers.begin(), c.answers.end());
    auto db = std::make_unique<TMiniDB>();
    ASSERT_TRUE(db->openDatabase(folder, "Data", "Test"));
    (void)opened;
    attachTimebackLog(db.get(), folder + "TimeTravel/");
    if (c.damageAfterOpening) c.damage();
    for (int step = 0; step < 2; ++step) {
      hooks.entries.clear();
      int32_t token = 0;
      ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
      db->reloadDB();
      db->setValue(3, "r", "step " + std::to_string(step));
      db->flushCache();
      db->setValue(4, "r", "step " + std::to_string(step));
      db->flushCacheAndSaveDB();
      db->saveAndUnlockRecord(3);
      db->flushCacheAndSaveDB();
      db->unlockDatabaseFile(token);
      EXPECT_EQ(hooks.texts("message").size(), 1u) << "step " << step;
    }
  }
}
