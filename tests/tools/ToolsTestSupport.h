#pragma once
// A data folder of its own per test with the application core started, the
// program's store (DB) and action journal on it, every right granted, and a
// second workstation on demand: another user and computer with its own
// store on the same folder.

#include <png.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/RtlDate.h"
#include "tests/base/LngTestFixture.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TimeTravelCheck.h"

// The actions ("a") of the action journal's lines of a record, oldest first.
inline std::vector<std::string> journalActionsOf(uint8_t recordClass, int64_t id) {
  actionJournal().files()->flushAll(true, false);
  TStringList lines;
  readActionJournalAllYears(recordClass, id, &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    std::vector<std::pair<std::string, std::string>> items;
    splitJournalLine(lines.Strings(i), items);
    for (const auto &item : items)
      if (item.first == "a") out.push_back(item.second);
  }
  return out;
}

class ToolsDataTest : public LngTest {
 protected:
  void SetUp() override {
    LngTest::SetUp();
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    env.user = "tester";
    env.computer = "testhost";
    setLockIdentity(false);
    // German and English exist, so German can be the language in force.
    addBlocks({{"DE=Tür", "EN=Door"}});
    lng.setLanguage(lngGerman, lngEnglish);
    startUpUnitVT100();
    startUpDisplayTextUnit();
    savedDB_ = DB;
    savedDataFolder_ = programDataFolder;
    savedTenant_ = currentTenant;
    savedRights_ = userAuth->values;
    savedUser_ = currentUserId;
    folder = tempDir.string() + "/";
    programDataFolder = folder;
    currentTenant = nullptr;
    userAuth->setAll(rightYes);
    readOnlyMode = false;
    currentUserId = 0;
    ws1 = openStore();
    DB = ws1.get();
    setJournalFolder(folder);
    actionJournal().files()->setAccessProtection(ws1->accessProtection);
  }
  void TearDown() override {
    actionJournal().files()->closeAll();
    actionJournal().files()->setAccessProtection(nullptr);
    setJournalFolder("");
    DB = savedDB_;
    ws2.reset();
    ws1.reset();
    programDataFolder = savedDataFolder_;
    currentTenant = savedTenant_;
    userAuth->values = savedRights_;
    currentUserId = savedUser_;
    finishUnitVT100();
    LngTest::TearDown();
  }

  std::unique_ptr<TMiniDB> openStore() {
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Vaultra"));
    return db;
  }
  // The other workstation: another user and computer, its own store.
  TMiniDB *otherWorkstation() {
    asOtherWorkstation(env, [&] { ws2 = openStore(); });
    return ws2.get();
  }
  // Runs body as the other workstation (its identity and store as DB).
  template <class F>
  void asOther(F body) {
    if (!ws2) otherWorkstation();
    asOtherWorkstation(env, [&] {
      TMiniDB *mine = DB;
      DB = ws2.get();
      body(*ws2);
      DB = mine;
    });
  }
  // A change of the store under the data-folder lock, saved at its end.
  template <class F>
  void change(F body, TMiniDB *db = nullptr) {
    if (!db) db = DB;
    changeUnderFolderLock(*db, [&] { body(*db); });
  }
  int64_t named(uint8_t cls, const std::string &name, TMiniDB *db = nullptr) {
    if (!db) db = DB;
    const int64_t id = db->newRecord(cls);
    db->setValue(id, "n", name);
    return id;
  }
  std::string value(int64_t id, const std::string &field, TMiniDB *db = nullptr) {
    std::string v;
    (db ? db : DB)->getValue(v, id, field);
    return v;
  }
  std::vector<int64_t> linked(int64_t id, uint8_t cls, TMiniDB *db = nullptr) {
    TItemList list;
    (db ? db : DB)->getLinkedIds(id, cls, &list);
    return std::vector<int64_t>(list.begin(), list.end());
  }

  // Writes a picture file: JPEG by encodeJpeg, PNG through libpng.
  static void writeJpeg(const std::filesystem::path &path, const TBitmap24 &bitmap) {
    writeFileBytes(path, encodeJpeg(bitmap, 90));
  }
  static void writePng(const std::filesystem::path &path, const TBitmap24 &bitmap) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(bitmap.width);
    image.height = uint32_t(bitmap.height);
    image.format = PNG_FORMAT_BGR;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bitmap.data.data(), 0, nullptr));
  }

  // The shipped field dictionary, loaded into fieldDefinitions.
  static void loadShippedFields() {
    resetFieldDefinitions();
    std::string csv = readFileBytes(std::filesystem::path(VAULTRA_FIXTURES).parent_path().parent_path() /
                                    "resources/System/Fields.csv");
    if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv.erase(0, 3);
    ASSERT_TRUE(TFields::loadFromText(fieldDefinitions, csv, "Fields.csv", true));
  }

  std::string folder;  // with a trailing slash
  std::unique_ptr<TMiniDB> ws1, ws2;

 private:
  TMiniDB *savedDB_ = nullptr;
  std::string savedDataFolder_;
  TMandantInfoRec *savedTenant_ = nullptr;
  TUserAuthValues savedRights_{};
  int64_t savedUser_ = 0;
};
