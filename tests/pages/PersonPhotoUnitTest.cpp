/*
 * Checks that person photos are scaled, scrambled, stored, read back and deleted correctly, using
 * a real store file in a test folder. The fixture points the program's global folder and tenant
 * there and drops the open photo store on both sides of a test, so the next photo call opens it
 * afresh. The tests use the photo functions, then reach past them through photoStore() to inspect
 * or plant raw entries.
 */
#include "pages/PersonPhotoUnit.h"

#include <sys/wait.h>
#include <unistd.h>

#include "data/AccessProtectUnit.h"
#include "data/BinDatabaseUnit.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "base/FileCtrl2.h"
#include "tests/support/DataFolderFixture.h"
#include "tools/PictureFileHelpers.h"

namespace {

class PersonPhotoTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    savedFolder = programDataFolder;
    savedTenant = currentTenant;
    programDataFolder = folder;
    currentTenant = nullptr;
    freePhotoStore();
    // As after a login: photo writes take the data folder's lock.
    ws1 = openStore();
    setDefaultAccessProtection(ws1->accessProtection);
  }
  void TearDown() override {
    // The store goes first, while the folder and the access protection it worked with are still
    // set.
    freePhotoStore();
    setDefaultAccessProtection(nullptr);
    programDataFolder = savedFolder;
    currentTenant = savedTenant;
    DataFolderTest::TearDown();
  }
  // A picture with a colour gradient, so the JPEG has something to keep.
  static TBitmap24 picture(int32_t width, int32_t height) {
    TBitmap24 b = newBitmap(width, height, 0xFFFFFF);
    // Only the first byte of a pixel varies, wrapping at 256: x = 40, y = 0 gives 280, stored as
    // 24.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) b.pixel(x, y)[0] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    return b;
  }
  std::string savedFolder;
  TMandantInfoRec *savedTenant = nullptr;
};

TEST_F(PersonPhotoTest, NewPhotosAreFittedNeverEnlargedAndKeepFourPixels) {
  // 1200 x 800 is halved; 6000 x 10 shrinks tenfold to 600 x 1, and the height is then raised to
  // 4.
  struct Case {
    int32_t width, height, storedWidth, storedHeight;
  } cases[] = {{1200, 800, 600, 400}, {300, 200, 300, 200}, {6000, 10, 600, 4}, {500, 1000, 250, 500}};
  int64_t person = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    int32_t w = 0, h = 0;
    photoTargetSize(c.width, c.height, w, h);
    EXPECT_EQ(w, c.storedWidth);
    EXPECT_EQ(h, c.storedHeight);
    ASSERT_TRUE(storePersonPhoto(++person, picture(c.width, c.height)));
    auto back = loadPersonPhoto(person);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, c.storedWidth);
    EXPECT_EQ(back->height, c.storedHeight);
    std::string bytes;
    ASSERT_TRUE(photoStore()->getBlob(int32_t(person), bytes));
    EXPECT_FALSE(isPlainJpeg(bytes));  // stored scrambled
    EXPECT_LE(int64_t(bytes.size()), photoJpegSizeLimit(c.storedWidth, c.storedHeight));
  }
}

// Only adding creates the store; showing and deleting never do. A plain JPEG
// entry is read as it is; data that is no JPEG either way gives no photo.
TEST_F(PersonPhotoTest, StoreIsMadeOnlyByAddingAndPlainEntriesAreRead) {
  // These calls must precede the first add, because the check after them expects no store file.
  EXPECT_EQ(loadPersonPhoto(7), nullptr);
  EXPECT_FALSE(personPhotoExists(7));
  EXPECT_FALSE(deletePersonPhoto(7, true));
  EXPECT_FALSE(fileExistsA(photoStoreFileName()));
  ASSERT_TRUE(storePersonPhoto(7, picture(40, 30)));
  EXPECT_TRUE(fileExistsA(photoStoreFileName()));

  std::string plain = bitmapToJpegBytes(picture(20, 10), 0);
  ASSERT_TRUE(isPlainJpeg(plain));
  int32_t id = 8;
  // PutBlob bypasses storePersonPhoto, so the bytes land unscrambled.
  ASSERT_TRUE(PutBlob(photoStore(), id, 0, 0, plain.data(), int32_t(plain.size())));
  std::string junk = "no picture at all";
  id = 9;
  ASSERT_TRUE(PutBlob(photoStore(), id, 0, 0, junk.data(), int32_t(junk.size())));
  auto plainBack = loadPersonPhoto(8);
  ASSERT_NE(plainBack, nullptr);
  EXPECT_EQ(plainBack->width, 20);
  EXPECT_EQ(loadPersonPhoto(9), nullptr);
  // Existence means an entry is there, not that it decodes: 9 exists but loads as null.
  EXPECT_TRUE(personPhotoExists(9));
  ASSERT_NE(loadPersonPhoto(7), nullptr);

  EXPECT_TRUE(deletePersonPhoto(7, true));
  EXPECT_FALSE(personPhotoExists(7));
  // Reopening shows that the deletion reached the file.
  freePhotoStore();
  EXPECT_EQ(loadPersonPhoto(7), nullptr);
  EXPECT_NE(loadPersonPhoto(8), nullptr);
}

// Two program runs add photos at the same time: both stay.
TEST_F(PersonPhotoTest, PhotosOfTwoProcessesBothStay) {
  ASSERT_TRUE(storePersonPhoto(1, picture(30, 30)));
  // Closed before the fork so that the two processes don't share one open store.
  freePhotoStore();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freePhotoStore();
    bool ok = true;
    for (int64_t p = 100; p < 110; ++p) ok = ok && storePersonPhoto(p, picture(40, 20));
    // The exit code carries the result to the parent; _exit skips the test program's own cleanup
    // in the child.
    _exit(ok ? 0 : 1);
  }
  bool ok = true;
  for (int64_t p = 200; p < 210; ++p) ok = ok && storePersonPhoto(p, picture(20, 40));
  // EXPECT rather than ASSERT, so a failure here still reaches waitpid.
  EXPECT_TRUE(ok);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Reopened so that the child's entries are read from the file.
  freePhotoStore();
  for (int64_t p : {int64_t(1), int64_t(100), int64_t(109), int64_t(200), int64_t(209)}) {
    auto back = loadPersonPhoto(p);
    ASSERT_NE(back, nullptr) << p;
  }
}

}  // namespace
