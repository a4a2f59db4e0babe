// What a restore after damage takes back, on a real data folder with time
// travel on: only states that were saved. A journal line cut by a crash or
// garbled is none; a whole record line the damaged file still holds is its
// record's last saved state; the journal's older states are never laid over
// a newer copy, and a journal that missed saves says so. The question counts
// what really comes back.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "tests/support/DataFolderFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 205;

class RestoreSavedStatesTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    file = folder + "Data.qda";
    bak = file + ".bak";
  }

  void clearFolder() {
    for (auto &e : fs::directory_iterator(tempDir)) fs::remove_all(e.path());
    hooks.entries.clear();
    hooks.answers.clear();
  }

  // A workstation with time travel on that saved records "r1".."r205" in
  // five change blocks.
  std::unique_ptr<TMiniDB> workstationWithRecords() {
    auto ws = std::make_unique<TMiniDB>();
    EXPECT_TRUE(ws->openDatabase(folder, "Data", "Test"));
    attachTimebackLog(ws.get(), folder + "TimeTravel/");
    ws->saveMonthlySnapshotIfMissing();
    for (int block = 0; block < 5; ++block) {
      ws->beginUpdate();
      for (int i = 1; i <= kRecords / 5; ++i) ws->newNamedRecord(5, "r" + std::to_string(block * 41 + i), "");
      ws->endUpdate();
    }
    return ws;
  }

  std::string journalFile() const {
    for (auto &e : fs::recursive_directory_iterator(tempDir))
      if (e.path().extension() == ".tbl") return e.path().string();
    return std::string();
  }

  // Opens a fresh workstation that answers the question with yes.
  std::unique_ptr<TMiniDB> openAnsweringYes() {
    hooks.entries.clear();
    hooks.answers = {mrYes};
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Test"));
    return db;
  }

  std::string lastQuestion() const {
    const auto q = hooks.texts("question");
    return q.empty() ? std::string() : q.back();
  }

  static std::string nameOf(TMiniDB &db, int64_t id) {
    std::string name;
    if (db.classOfId(id) != 0) db.getName(name, id);
    return name;
  }

  std::string file, bak;
};

// The bytes with the line of record id garbled, its line end kept: a
// snapshot line "i=<id>,..." whole, a journal entry "...\ti=<id>,..." in its
// record line.
std::string garbleLineOf(const std::string &bytes, int64_t id, bool journal) {
  const std::string mark = (journal ? "\ti=" : "\r\ni=") + std::to_string(id) + ",";
  const size_t at = bytes.find(mark);
  if (at == std::string::npos) return bytes;
  const size_t from = journal ? at + mark.size() + 2 : at + 2;
  const size_t end = bytes.find("\r\n", from);
  std::string out = bytes;
  for (size_t i = from; i < end; ++i) out[i] = static_cast<char>(0x80 + (i * 37) % 0x70);
  return out;
}

std::string cutTail(const std::string &bytes, size_t n) { return bytes.substr(0, bytes.size() - n); }

}  // namespace

// Two saves, "step s1" and "step s2", are the last of a folder; then the
// journal and the snapshot are damaged by hand and a workstation answers
// "Ja". Neither a cut nor a garbled journal line comes back as a record;
// a record whose line the damaged file still holds whole comes back in that
// state; a record with no whole saved state anywhere does not come back and
// is not counted, and its id is not handed out again.
TEST_F(RestoreSavedStatesTest, OnlyWholeSavedLinesComeBack) {
  struct Case {
    const char *name;
    std::function<std::string(const std::string &)> journal;
    std::function<std::string(const std::string &)> snapshot;
    bool removeBak;
    const char *s1, *s2;  // the names that come back ('' none)
    int records;
    int fromDamaged;      // told as coming from the damaged file
  } cases[] = {
      {"journal without its last line end", [](const std::string &b) { return cutTail(b, 2); },
       [](const std::string &b) { return garbleLineOf(b, 100, false); }, false, "step s1", "step s2", 207, 1},
      {"journal cut 7 bytes into its last line", [](const std::string &b) { return cutTail(b, 7); },
       [](const std::string &b) { return garbleLineOf(b, 100, false); }, false, "step s1", "step s2", 207, 1},
      {"journal cut in the last entry's head",
       [](const std::string &b) { return b.substr(0, b.rfind("\r\n", b.size() - 3) + 2 + 15); },
       [](const std::string &b) { return garbleLineOf(b, 100, false); }, false, "step s1", "step s2", 207, 1},
      {"garbled middle journal line, no backup", [](const std::string &b) { return garbleLineOf(b, 206, true); },
       [](const std::string &b) { return garbleLineOf(b, 100, false); }, true, "step s1", "step s2", 207, 1},
      {"journal and snapshot both cut in the last record", [](const std::string &b) { return cutTail(b, 7); },
       [](const std::string &b) { return cutTail(b, 7); }, false, "step s1", "", 206, 0},
      {"sound journal", [](const std::string &b) { return b; },
       [](const std::string &b) { return garbleLineOf(b, 100, false); }, false, "step s1", "step s2", 207, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clearFolder();
    {
      auto ws = workstationWithRecords();
      ASSERT_EQ(ws->newNamedRecord(5, "step s1", ""), kRecords + 1);
      ws->flushCacheAndSaveDB();
      ASSERT_EQ(ws->newNamedRecord(5, "step s2", ""), kRecords + 2);
      ws->flushCacheAndSaveDB();
      ASSERT_FALSE(ws->modified);
    }
    const std::string journal = journalFile();
    ASSERT_FALSE(journal.empty());
    writeFileBytes(journal, c.journal(readFileBytes(journal)));
    writeFileBytes(file, c.snapshot(readFileBytes(file)));
    if (c.removeBak) fs::remove(bak);

    auto db = openAnsweringYes();
    const std::string question = lastQuestion();
    EXPECT_NE(question.find("Zur\u00fcck kommen " + std::to_string(c.records) +
                            " Datens\u00e4tze; neue Datens\u00e4tze erhalten Nummern ab 208"),
              std::string::npos)
        << question;
    const std::string damagedTold = "Aus der besch\u00e4digten Datei kommen ";
    if (c.fromDamaged > 0)
      EXPECT_NE(question.find(damagedTold + std::to_string(c.fromDamaged) + " "), std::string::npos) << question;
    else
      EXPECT_EQ(question.find(damagedTold), std::string::npos) << question;
    ASSERT_EQ(db->saveState, 0);
    EXPECT_FALSE(db->damaged);

    // Every record that came back holds a state that was saved.
    std::set<std::string> saved = {"step s1", "step s2"};
    for (int i = 1; i <= kRecords; ++i) saved.insert("r" + std::to_string(i));
    int records = 0;
    for (int64_t id = db->nextRecordId(0); id != 0; id = db->nextRecordId(id)) {
      ++records;
      EXPECT_TRUE(saved.count(nameOf(*db, id))) << id << " " << nameOf(*db, id);
    }
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(nameOf(*db, 100), "r100");
    EXPECT_EQ(nameOf(*db, kRecords + 1), c.s1);
    EXPECT_EQ(nameOf(*db, kRecords + 2), c.s2);
    EXPECT_EQ(db->newNamedRecord(5, "after restore", ""), kRecords + 3);
  }
}

// A save made while the journal could not be written is in the snapshot and
// its ".bak" but not in the journal. The snapshot is then cut. The restore
// starts from the ".bak" and lays no older journal state over it; a gap that
// was never closed is named in the question. Where the workstation wrote its
// entries after all, there is no gap to name.
TEST_F(RestoreSavedStatesTest, AJournalGapIsNamedAndNeverBridgedWithOlderStates) {
  struct Case {
    const char *name;
    bool journalBackBeforeEnd;  // the workstation writes its entries after all
  } cases[] = {
      {"gap left open", false},
      {"entries written late", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clearFolder();
    {
      auto ws = workstationWithRecords();
      ws->setValue(200, "r", "a");
      ws->flushCacheAndSaveDB();
      // The journal cannot be written: its name leads nowhere.
      const std::string journal = journalFile();
      ASSERT_FALSE(journal.empty());
      fs::rename(journal, journal + ".away");
      fs::create_symlink(folder + "nowhere/x.tbl", journal);
      ws->setValue(200, "r", "b");
      ws->flushCacheAndSaveDB();
      ws->setValue(10, "r", "c");
      ws->flushCacheAndSaveDB();
      ASSERT_FALSE(ws->modified);
      int told = 0;
      for (const std::string &m : hooks.texts("message"))
        told += m.find("nicht f\u00fcr die Zeitreise aufgezeichnet") != std::string::npos ? 1 : 0;
      EXPECT_EQ(told, 1);
      if (c.journalBackBeforeEnd) {
        fs::remove(journal);
        fs::rename(journal + ".away", journal);
      }
      ws.reset();
      if (!c.journalBackBeforeEnd) {
        fs::remove(journal);
        fs::rename(journal + ".away", journal);
      }
    }
    // The snapshot is cut before the line of record 200.
    std::string bytes = readFileBytes(file);
    bytes = bytes.substr(0, bytes.find("\r\ni=200,") + 10);
    writeFileBytes(file, bytes);

    auto db = openAnsweringYes();
    const std::string question = lastQuestion();
    EXPECT_EQ(question.find("hat eine L\u00fccke") != std::string::npos, !c.journalBackBeforeEnd) << question;
    if (!c.journalBackBeforeEnd) EXPECT_EQ(question.find("neuere Datensatz-St\u00e4nde"), std::string::npos) << question;
    EXPECT_NE(question.find("Zur\u00fcck kommen 205 Datens\u00e4tze"), std::string::npos) << question;
    ASSERT_EQ(db->saveState, 0);
    std::string remark;
    db->getValue(remark, 200, "r");
    EXPECT_EQ(remark, "b");
    db->getValue(remark, 10, "r");
    EXPECT_EQ(remark, "c");
  }
}
