#include <set>
#include <string>

#include "base/BasicsUnit.h"
#include "base/BuiltInKeys.h"
#include "data/AccessProtectUnit.h"
#include "data/BinDatabaseUnit.h"
#include "platform/Files.h"
#include "tests/data/HelperRun.h"
#include "tests/support/TestSupport.h"

namespace {

class PhotoStoreTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    file = (tempDir / "Images" / "Persons.bdb").string();
    attachAccessProtection(file + ".wpf", lock);
  }
  void TearDown() override {
    releaseAccessProtection(lock);
    VaultraTest::TearDown();
  }
  bool open(TBinDatabase &store) {
    store.protection = lock;
    return OpenSingleFile(&store, file);
  }
  static int32_t put(TBinDatabase &store, int32_t id, int32_t length, char fill) {
    std::string bytes(static_cast<size_t>(length), fill);
    EXPECT_TRUE(PutBlob(&store, id, 0, 0, bytes.data(), length));
    return id;
  }
  std::string file;
  TAccessProtection *lock = nullptr;
};

TEST_F(PhotoStoreTest, NewStoreRoundTripsThroughTheFile) {
  {
    TBinDatabase store;
    ASSERT_TRUE(open(store));  // folder and empty file made
    EXPECT_EQ(readFileBytes(file), "");
    int32_t id = 0;
    ASSERT_TRUE(PutBlob(&store, id, 3, 77, "abc", 3));
    EXPECT_EQ(id, 1);  // a new id
    EXPECT_EQ(put(store, 42, 5, 'x'), 42);
    EXPECT_TRUE(store.flush());
  }
  const std::string image = readFileBytes(file);
  ASSERT_EQ(image.size(), 16u + 40u + 8u);
  EXPECT_EQ(image.substr(0, 8), std::string("\x28\0\0\0\x08\0\0\0", 8));
  TBinDatabase again;
  ASSERT_TRUE(open(again));
  EXPECT_EQ(again.maxId, 42);
  std::string bytes;
  ASSERT_TRUE(again.getBlob(1, bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(again.fat[0].kind, 3);
  EXPECT_EQ(again.fat[0].value, 77);
  ASSERT_TRUE(again.getBlob(42, bytes));
  EXPECT_EQ(bytes, "xxxxx");
  EXPECT_FALSE(again.getBlob(7, bytes));
  EXPECT_FALSE(again.getBlob(0, bytes));
  EXPECT_FALSE(again.deleteBlob(7));
  EXPECT_TRUE(again.deleteBlob(0));
}

TEST_F(PhotoStoreTest, FreedSpaceIsReusedByExactFitOrSplit) {
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  put(store, 1, 6000, 'a');
  put(store, 2, 100, 'b');
  ASSERT_TRUE(store.deleteBlob(1));
  put(store, 3, 5000, 'c');  // into the 6000 bytes, 1000 left free behind it
  ASSERT_EQ(store.fat.size(), 3u);
  EXPECT_EQ(store.fat[0].id, 3);
  EXPECT_EQ(store.fat[0].offset, 0);
  EXPECT_EQ(store.fat[1].id, 0);
  EXPECT_EQ(store.fat[1].offset, 5000);
  EXPECT_EQ(store.fat[1].length, 1000);
  EXPECT_EQ(store.data.size(), 6100u);
  // Same length under an existing id: in place; another length: placed anew.
  put(store, 2, 100, 'B');
  EXPECT_EQ(store.fat[2].offset, 6000);
  put(store, 2, 1000, 'D');  // exact fit into the free 1000 bytes
  EXPECT_EQ(store.fat[1].id, 2);
  EXPECT_EQ(store.fat[2].id, 0);
  std::string bytes;
  ASSERT_TRUE(store.getBlob(2, bytes));
  EXPECT_EQ(bytes, std::string(1000, 'D'));
  // Deleting through PutBlob without bytes.
  int32_t id = 3;
  EXPECT_TRUE(PutBlob(&store, id, 0, 0, nullptr, 0));
  EXPECT_FALSE(store.getBlob(3, bytes));
}

TEST_F(PhotoStoreTest, NeighbouringFreeEntriesMergeOnOpen) {
  {
    TBinDatabase store;
    ASSERT_TRUE(open(store));
    put(store, 1, 10, 'a');
    put(store, 2, 20, 'b');
    put(store, 3, 30, 'c');
    store.deleteBlob(1);
    store.deleteBlob(2);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.fat.size(), 3u);
  }
  TBinDatabase again;
  ASSERT_TRUE(open(again));
  ASSERT_EQ(again.fat.size(), 2u);
  EXPECT_EQ(again.fat[0].id, 0);
  EXPECT_EQ(again.fat[0].length, 30);
  EXPECT_EQ(again.maxId, 3);
}

TEST_F(PhotoStoreTest, DamagedFilesAreReportedAndNeverReplaced) {
  auto image = [](int32_t fatLength, int32_t dataLength, const std::string &rest) {
    std::string s;
    for (int32_t v : {fatLength, dataLength})
      for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    s.append(8, '\0');
    return s + rest;
  };
  std::string entry(20, '\0');
  entry[0] = 5;        // id 5
  entry[16] = 50;      // length 50, but only 10 data bytes
  const std::string bad[] = {
      std::string("short"),
      std::string(16, '\0'),
      image(20, 100, entry + std::string(10, 'x')),  // fewer data bytes than the header says
      image(7, 0, std::string(7, 'x')),              // table no multiple of 20
      image(-20, 0, std::string(4, 'x')),
  };
  for (const std::string &bytes : bad) {
    writeFileBytes(file, bytes);
    TBinDatabase store;
    EXPECT_FALSE(open(store)) << bytes.size();
    EXPECT_FALSE(store.lastError.empty());
    int32_t id = 9;
    EXPECT_FALSE(PutBlob(&store, id, 0, 0, "abc", 3));
    store.close();
    EXPECT_EQ(readFileBytes(file), bytes);  // left as it was
  }
  // An entry whose data run past the data area is unreadable, the rest is fine.
  std::string entry2(20, '\0');
  entry2[0] = 6;
  entry2[12] = 5;   // offset 5
  entry2[16] = 10;  // length 10, data area 10
  writeFileBytes(file, image(20, 10, entry2 + std::string(10, 'y')));
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  std::string bytes;
  EXPECT_FALSE(store.getBlob(6, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(PhotoStoreTest, EntriesFarBehindTheDataAreaAreNeverWrittenTo) {
  // A damaged table: a free entry and photo 7 point 1.5 GB behind a data
  // area of 10 bytes. Writing there would first fill the gap with zeros.
  auto entryAt = [](int32_t id, int32_t offset, int32_t length) {
    std::string e;
    for (int32_t v : {id, 0 /* kind, reserved */, 0 /* value */, offset, length})
      for (int i = 0; i < 4; ++i) e += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return e;
  };
  std::string image;
  for (int32_t v : {60, 10})
    for (int i = 0; i < 4; ++i) image += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  image.append(8, '\0');
  image += entryAt(3, 0, 10) + entryAt(0, 1500000000, 3) + entryAt(7, 1600000000, 3) + std::string(10, 'd');
  writeFileBytes(file, image);
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  int32_t id = 0;
  EXPECT_FALSE(PutBlob(&store, id, 0, 0, "abc", 3));  // no sound place left
  id = 7;
  EXPECT_FALSE(PutBlob(&store, id, 0, 0, "xyz", 3));
  EXPECT_EQ(store.data.size(), 10u);
  EXPECT_FALSE(store.lastError.empty());
  ASSERT_EQ(store.fat.size(), 3u);
  EXPECT_EQ(store.fat[2].id, 7);  // left as it was
  std::string bytes;
  ASSERT_TRUE(store.getBlob(3, bytes));
  EXPECT_EQ(bytes, std::string(10, 'd'));
  // Photo 3 can still be replaced in place.
  id = 3;
  EXPECT_TRUE(PutBlob(&store, id, 0, 0, "0123456789", 10));
  ASSERT_TRUE(store.flush());
  store.close();
  EXPECT_LT(readFileBytes(file).size(), 200u);
}

TEST_F(PhotoStoreTest, FlushKeepsPhotosAnotherWorkstationStored) {
  TBinDatabase a, b;
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(open(b));
  put(a, 10, 300, 'a');
  ASSERT_TRUE(a.flush());
  put(b, 20, 200, 'b');  // b had read the file before a's photo
  ASSERT_TRUE(b.flush());
  a.deleteBlob(10);
  put(a, 11, 50, 'c');
  ASSERT_TRUE(a.flush());
  TBinDatabase c;
  ASSERT_TRUE(open(c));
  std::string bytes;
  EXPECT_FALSE(c.getBlob(10, bytes));
  ASSERT_TRUE(c.getBlob(20, bytes));
  EXPECT_EQ(bytes, std::string(200, 'b'));
  ASSERT_TRUE(c.getBlob(11, bytes));
  EXPECT_EQ(bytes, std::string(50, 'c'));
}

TEST_F(PhotoStoreTest, FlushRefusesToOverwriteAFileDamagedMeanwhile) {
  TBinDatabase a;
  ASSERT_TRUE(open(a));
  put(a, 1, 10, 'a');
  writeFileBytes(file, "garbage!");  // damaged by someone else
  EXPECT_FALSE(a.flush());
  EXPECT_EQ(readFileBytes(file), "garbage!");
  EXPECT_TRUE(a.fatDirty);
  EXPECT_FALSE(a.lastError.empty());
  fsRemove(file, nullptr);
  EXPECT_TRUE(a.flush());  // a vanished file is written again with what we have
}

TEST_F(PhotoStoreTest, AVanishedFileIsWrittenAgainWithEverything) {
  TBinDatabase a;
  ASSERT_TRUE(open(a));
  put(a, 1, 10, 'a');
  ASSERT_TRUE(a.flush());
  fsRemove(file, nullptr);
  put(a, 2, 10, 'b');
  ASSERT_TRUE(a.flush());
  TBinDatabase b;
  ASSERT_TRUE(open(b));
  std::string bytes;
  EXPECT_TRUE(b.getBlob(1, bytes));
  EXPECT_TRUE(b.getBlob(2, bytes));
}

TEST_F(PhotoStoreTest, FailedWritesKeepTheChangesForTheNextFlush) {
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  put(store, 1, 10, 'a');
  ASSERT_TRUE(store.flush());
  const std::string before = readFileBytes(file);
  put(store, 2, 10, 'b');
  for (int step = 1; step <= 6; ++step) {
    TFsFaultPlan plan;
    plan.failAt = step;
    TFsFaultPlan *old = fsSetFaultPlan(&plan);
    const bool ok = store.flush();
    fsSetFaultPlan(old);
    if (ok) break;
    EXPECT_EQ(readFileBytes(file), before) << step;  // the whole old file
    EXPECT_TRUE(store.fatDirty) << step;
  }
  EXPECT_TRUE(store.flush());
  TBinDatabase again;
  ASSERT_TRUE(open(again));
  std::string bytes;
  EXPECT_TRUE(again.getBlob(2, bytes));
}

TEST_F(PhotoStoreTest, AppendsNeverOverflowTheOffsets) {
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  TFatEntryRec big;
  big.id = 1;
  big.offset = 2147483000;
  big.length = 640;  // ends at 2147483640
  store.fat.push_back(big);
  int32_t id = 2;
  EXPECT_FALSE(PutBlob(&store, id, 0, 0, "0123456789", 10));  // would end past 2^31 - 1
  store.fat.back().length = 647;  // ends at 2147483647
  EXPECT_FALSE(PutBlob(&store, id, 0, 0, "x", 1));
  store.fat.clear();
  store.isOpen = false;
}

// A 56-byte store whose two neighbouring free entries claim 2^31 - 1 and 1
// bytes of an empty data area: merging them would overflow the length. They
// are reported and left apart; the store opens as other stores with damaged
// entries do, and nothing is ever written there.
TEST_F(PhotoStoreTest, FreeEntriesOutsideTheDataAreaAreReportedNotMerged) {
  const std::string bytes = readFileBytes(fixturePath("data/photo-store/free-entries-overflow.bdb"));
  ASSERT_EQ(bytes.size(), 56u);
  writeFileBytes(file, bytes);
  TBinDatabase store;
  const int32_t from = globalStatusList->count();
  ASSERT_TRUE(open(store));
  ASSERT_EQ(store.fat.size(), 2u);
  EXPECT_EQ(store.fat[0].length, 2147483647);
  EXPECT_EQ(store.fat[1].length, 1);
  ASSERT_GT(globalStatusList->count(), from);
  EXPECT_EQ(globalStatusList->get(globalStatusList->count() - 1)->code, rDataError);
  EXPECT_FALSE(store.lastError.empty());
  int32_t id = 0;
  EXPECT_FALSE(PutBlob(&store, id, 0, 0, "x", 1));
  store.close();
  EXPECT_EQ(readFileBytes(file), bytes);
}

TEST(PhotoScrambling, IsItsOwnInverseAndUsesBothKeys) {
  EXPECT_EQ(photoKeyA.size(), 20u);
  EXPECT_EQ(photoKeyB.size(), 7u);
  EXPECT_EQ(letterPairsToBytes("BAAP"), std::string("\x01\xF0", 2));
  std::string bytes = "0123456789";
  scrambleBuffer(bytes.data(), 10, 25);
  EXPECT_NE(bytes, "0123456789");
  scrambleBuffer(bytes.data(), 10, 25);
  EXPECT_EQ(bytes, "0123456789");
  // Byte i at offset o uses A[(o + i) mod 20] and B[(o - i) mod 7].
  std::string one(3, '\0');
  scrambleBuffer(one.data(), 3, 25);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<uint8_t>(one[i]),
              static_cast<uint8_t>(photoKeyA[(25 + i) % 20] ^ photoKeyB[((25 - i) % 7 + 7) % 7]))
        << i;
  // Photo files written elsewhere are read with the default keys.
  std::string zero(1, '\0');
  scrambleBuffer(zero.data(), 1, 0);
  EXPECT_EQ(static_cast<uint8_t>(zero[0]), 0x6D ^ 0x37);
  // Keys replaced at start-up are the keys used.
  const TBuiltInKeys saved = builtInKeys();
  TBuiltInKeys other = saved;
  other.photoKeyAText = "AAAA";
  other.photoKeyBText = "BA";
  setBuiltInKeys(other);
  zero.assign(3, '\0');
  scrambleBuffer(zero.data(), 3, 0);
  setBuiltInKeys(saved);
  EXPECT_EQ(zero, std::string(3, '\x01'));
  EXPECT_EQ(photoKeyB, std::string(1, '\x01'));
  scrambleBuffer(zero.data(), 0, 0);  // back to the defaults
  EXPECT_EQ(photoKeyA.size(), 20u);
  EXPECT_TRUE(isPlainJpeg(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)));
  EXPECT_FALSE(isPlainJpeg("short"));
}

TEST_F(PhotoStoreTest, PhotoStoredByAnotherWorkstationWhileThisOneOpensIsKept) {
  // Opening takes no lock: another workstation may replace the file right
  // after this one read it. Its photo must survive this one's next flush,
  // whether the file already existed or this open made it.
  for (const bool fileExists : {true, false}) {
    SCOPED_TRACE(fileExists ? "file exists" : "new file");
    std::filesystem::remove(file);
    if (fileExists) {
      TBinDatabase first;
      ASSERT_TRUE(open(first));
      put(first, 1, 10, 'f');
      ASSERT_TRUE(first.flush());
    }
    TBinDatabase other;  // the other workstation
    TBinDatabase store;
    store.afterOpenRead = [&] {
      ASSERT_TRUE(open(other));
      put(other, 102, 20, 'o');
      ASSERT_TRUE(other.flush());
    };
    ASSERT_TRUE(open(store));
    put(store, 17, 30, 's');
    ASSERT_TRUE(store.flush());
    other.close();

    TBinDatabase after;
    ASSERT_TRUE(open(after));
    std::string bytes;
    EXPECT_TRUE(after.getBlob(102, bytes));
    EXPECT_EQ(bytes, std::string(20, 'o'));
    EXPECT_TRUE(after.getBlob(17, bytes));
    EXPECT_EQ(bytes, std::string(30, 's'));
    EXPECT_EQ(after.getBlob(1, bytes), fileExists);
  }
}

TEST_F(PhotoStoreTest, SeveralWorkstationsStoringAtOnceLoseNoPhoto) {
  const auto runs = runHelpersTogether(
      {{"photo", file, "1", "20"}, {"photo", file, "101", "20"}, {"photo", file, "201", "20"}});
  for (const auto &run : runs) EXPECT_EQ(run.output, "ok\n");
  TBinDatabase store;
  ASSERT_TRUE(open(store));
  for (int first : {1, 101, 201})
    for (int i = 0; i < 20; ++i) {
      std::string bytes;
      ASSERT_TRUE(store.getBlob(first + i, bytes)) << first + i;
      EXPECT_EQ(bytes, std::string(100 + i, static_cast<char>('a' + (first + i) % 26)));
    }
}

}  // namespace
