/*
 * Keeps person photos as scaled, scrambled JPEG blobs in one shared store object and turns them
 * back into bitmaps. Loading, looking up, storing and deleting each call openPhotoStore first, and
 * they use the store only when it reports success. Storing scales, encodes, scrambles, puts the
 * blob and flushes, in that order.
 */
#include "pages/PersonPhotoUnit.h"

#include "base/FileCtrl2.h"
#include "data/BinDatabaseUnit.h"
#include "data/MandantUnit.h"
#include "tools/PictureFileHelpers.h"

namespace {

constexpr int32_t maxPhotoWidth = 600;
constexpr int32_t maxPhotoHeight = 500;

std::unique_ptr<TBinDatabase> store;
bool storeOpened = false;

}  // namespace

std::string photoStoreFileName() {
  std::string folder;
  getMandantSubfolderPath(folder, currentTenant, "Images");
  return folder.empty() ? std::string() : folder + "Persons.bdb";
}

bool openPhotoStore(bool create) {
  if (store) return storeOpened;
  const std::string fileName = photoStoreFileName();
  if (fileName.empty()) return false;
  // Returns before the object is made, so a missing file is not remembered as a failure and a
  // later call can still open or create it.
  if (!create && !fileExistsA(fileName)) return false;
  store = std::make_unique<TBinDatabase>();
  storeOpened = OpenSingleFile(store.get(), fileName);
  return storeOpened;
}

void freePhotoStore() {
  store.reset();
  storeOpened = false;
}

TBinDatabase *photoStore() { return store && storeOpened ? store.get() : nullptr; }

void photoTargetSize(int32_t width, int32_t height, int32_t &outWidth, int32_t &outHeight) {
  const double factor = fitScaleFactor(width, height, maxPhotoWidth, maxPhotoHeight);
  // The cast cuts down to whole percent, so the result cannot grow past the limits: 1800 x 1000
  // has a factor of 0.333, which becomes 33 and gives 594 x 330.
  const int32_t percent = static_cast<int32_t>(factor * 100);
  outWidth = scaledSide(width, percent);
  outHeight = scaledSide(height, percent);
}

int64_t photoJpegSizeLimit(int32_t width, int32_t height) {
  // 600 x 500 gives 120000 + 1000 = 121000 bytes.
  return static_cast<int64_t>(double(width) * double(height) * 0.4) + 1000;
}

std::unique_ptr<TBitmap24> loadPersonPhoto(int64_t personId) {
  if (personId < 1 || !openPhotoStore(false)) return nullptr;
  std::string bytes;
  if (!store->getBlob(static_cast<int32_t>(personId), bytes) || bytes.empty()) return nullptr;
  // A plain JPEG must skip this step, which would garble it. The check after it drops data that is
  // still no JPEG once unscrambled.
  if (!isPlainJpeg(bytes)) scrambleBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), personId);
  if (!isPlainJpeg(bytes)) return nullptr;
  auto picture = std::make_unique<TBitmap24>();
  if (!jpegBytesToBitmap(bytes, *picture)) return nullptr;
  return picture;
}

bool personPhotoExists(int64_t personId) {
  if (personId < 1 || !openPhotoStore(false)) return false;
  for (const TFatEntryRec &entry : store->fat)
    if (entry.id == personId) return true;
  return false;
}

bool storePersonPhoto(int64_t personId, const TBitmap24 &picture) {
  // Blob ids are 32 bits wide, so a larger person id is refused here instead of being cut down to
  // another number by the cast below.
  if (personId < 1 || personId > INT32_MAX || picture.width < 1 || picture.height < 1) return false;
  if (!openPhotoStore(true)) return false;
  const double factor = fitScaleFactor(picture.width, picture.height, maxPhotoWidth, maxPhotoHeight);
  std::unique_ptr<TBitmap24> scaled = scaleBitmap(picture, static_cast<int32_t>(factor * 100));
  if (!scaled) return false;
  std::string bytes = bitmapToJpegBytes(*scaled, photoJpegSizeLimit(scaled->width, scaled->height));
  if (bytes.empty()) return false;
  // The start value must be the same person id that loadPersonPhoto uses, or the photo cannot be
  // read back.
  scrambleBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), personId);
  int32_t id = static_cast<int32_t>(personId);
  if (!PutBlob(store.get(), id, 0, 0, bytes.data(), static_cast<int32_t>(bytes.size()))) return false;
  return store->flush();
}

bool deletePersonPhoto(int64_t personId, bool flushNow) {
  if (personId < 1 || !openPhotoStore(false)) return false;
  // Having no entry counts as success, and the store is then not flushed.
  if (!personPhotoExists(personId)) return true;
  store->deleteBlob(static_cast<int32_t>(personId));
  return !flushNow || store->flush();
}
