/*
 * Keeps a whole photo store in memory as a table (fat) and one byte string (data), and writes it
 * back as one image. OpenSingleFile reads and parses the file; puts and deletes then change only
 * memory and queue the same change in pending_. flush takes the data-folder lock, and if the file
 * on disk is no longer the one remembered, it replays that queue on the newer image before
 * replacing the file. Table order must equal data order throughout, because merging, splitting and
 * appending all work out offsets from neighbouring entries. The scrambling functions stand apart:
 * the store neither scrambles nor unscrambles what it holds.
 */
#include "data/BinDatabaseUnit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/BuiltInKeys.h"
#include "base/FileCtrl2.h"
#include "data/AccessProtectUnit.h"
#include "platform/Files.h"

namespace {

// 64 bits wide so that sums with lengths taken from a file are done without 32-bit overflow.
constexpr int64_t kHeaderSize = 16;

// Builds the value from the highest byte down, so the result does not depend on the machine's byte
// order: 14 00 00 00 (hex) gives 20. The caller must know that four bytes are there; nothing is
// checked here.
int32_t readInt32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

uint16_t readUInt16(const std::string &s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

// Goes through unsigned so that negative values are split into bytes by plain shifts; readInt32
// turns them back.
void putInt32(std::string &s, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putUInt16(std::string &s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void note(const std::string &where, TStandardResult code, const std::string &message, const std::string &file) {
  TStatusMsgList::addStatus(globalStatusList, 4, code, where, message, file);
}

}  // namespace

// Each letter gives four bits, the first one the low half: "BC" is 1 and 2, so the byte is 0x21. A
// single letter left over at the end is dropped, and 40 letters make 20 bytes.
std::string letterPairsToBytes(const std::string &letters) {
  std::string bytes;
  for (size_t i = 0; i + 1 < letters.size(); i += 2) {
    const int low = (letters[i] - 'A') & 0x0F;
    const int high = (letters[i + 1] - 'A') & 0x0F;
    bytes += static_cast<char>(low | (high << 4));
  }
  return bytes;
}

std::string photoKeyA = letterPairsToBytes(builtInKeys().photoKeyAText);
std::string photoKeyB = letterPairsToBytes(builtInKeys().photoKeyBText);

namespace {

// The keys follow the built-in keys in force, which start-up may replace
// after this unit's globals were made.
void refreshPhotoKeys() {
  static std::string sourceA = builtInKeys().photoKeyAText;
  static std::string sourceB = builtInKeys().photoKeyBText;
  const TBuiltInKeys &keys = builtInKeys();
  if (keys.photoKeyAText != sourceA) {
    sourceA = keys.photoKeyAText;
    photoKeyA = letterPairsToBytes(sourceA);
  }
  if (keys.photoKeyBText != sourceB) {
    sourceB = keys.photoKeyBText;
    photoKeyB = letterPairsToBytes(sourceB);
  }
}

}  // namespace

// Running it again restores the bytes only with the same offset, since that sets both starting
// positions. With keys of 20 and 7 bytes and offset 10 it starts at A[10] and B[3], then goes on
// to A[11] and B[2]; the pairing repeats after 140 bytes.
void scrambleBuffer(void *bytes, int32_t count, int64_t offset) {
  refreshPhotoKeys();
  // An empty key would make the remainders below divide by zero.
  if (!bytes || count <= 0 || photoKeyA.empty() || photoKeyB.empty()) return;
  const int64_t a = static_cast<int64_t>(photoKeyA.size());
  const int64_t b = static_cast<int64_t>(photoKeyB.size());
  // The remainder of a negative offset is negative in C++; adding the key length and reducing
  // again brings it into range: -1 with 20 bytes gives 19.
  int64_t posA = ((offset % a) + a) % a;
  int64_t posB = ((offset % b) + b) % b;
  auto *p = static_cast<uint8_t *>(bytes);
  for (int32_t i = 0; i < count; ++i) {
    p[i] ^= static_cast<uint8_t>(photoKeyA[static_cast<size_t>(posA)]) ^
            static_cast<uint8_t>(photoKeyB[static_cast<size_t>(posB)]);
    if (++posA == a) posA = 0;
    if (--posB < 0) posB = b - 1;
  }
}

// The size is tested first because compare throws when its start lies behind the end of the
// string. Only this one marker counts, so a JPEG that carries another one there answers false.
bool isPlainJpeg(const std::string &bytes) { return bytes.size() >= 10 && bytes.compare(6, 4, "JFIF") == 0; }

// ---- TBinDatabase ----

TBinDatabase::~TBinDatabase() { close(); }

// Fills fat and data only after all header checks have passed, so a failure leaves both empty. The
// entries' own offsets and lengths are taken over unchecked; whoever uses them tests them first.
bool TBinDatabase::parseImage(const std::string &image) {
  fat.clear();
  data.clear();
  if (image.empty()) return true;
  if (static_cast<int64_t>(image.size()) <= kHeaderSize) {
    lastError = "File too short";
    return false;
  }
  const int32_t fatLength = readInt32(image, 0);
  const int32_t dataLength = readInt32(image, 4);
  if (fatLength < 0 || dataLength < 0 || fatLength % fatEntrySize != 0) {
    lastError = "Invalid header";
    return false;
  }
  // A table of 40 bytes and 300 bytes of data need 16 + 40 + 300 = 356 bytes. A longer file is
  // accepted and the surplus ignored.
  const int64_t need = kHeaderSize + int64_t(fatLength) + int64_t(dataLength);
  if (static_cast<int64_t>(image.size()) < need) {
    lastError = "File shorter than its header says";
    return false;
  }
  // Comes after the size check, so a wild length in a damaged header cannot ask for a huge
  // allocation.
  fat.reserve(static_cast<size_t>(fatLength / fatEntrySize));
  for (int64_t at = kHeaderSize; at < kHeaderSize + fatLength; at += fatEntrySize) {
    const size_t p = static_cast<size_t>(at);
    TFatEntryRec e;
    e.id = readInt32(image, p);
    e.kind = readUInt16(image, p + 4);
    e.reserved = readUInt16(image, p + 6);
    e.value = readInt32(image, p + 8);
    e.offset = readInt32(image, p + 12);
    e.length = readInt32(image, p + 16);
    fat.push_back(e);
  }
  data.assign(image, static_cast<size_t>(kHeaderSize + fatLength), static_cast<size_t>(dataLength));
  return true;
}

// Writes the fields in exactly the order and widths parseImage reads; a change to one needs the
// same change in the other.
std::string TBinDatabase::buildImage() const {
  std::string image;
  image.reserve(static_cast<size_t>(kHeaderSize) + fat.size() * fatEntrySize + data.size());
  putInt32(image, static_cast<int32_t>(fat.size() * fatEntrySize));
  putInt32(image, static_cast<int32_t>(data.size()));
  image.append(8, '\0');
  for (const TFatEntryRec &e : fat) {
    putInt32(image, e.id);
    putUInt16(image, e.kind);
    putUInt16(image, e.reserved);
    putInt32(image, e.value);
    putInt32(image, e.offset);
    putInt32(image, e.length);
  }
  image += data;
  return image;
}

// Free entries 0+10, 10+5 and 15+20 (offset+length) become one entry 0+35. Adding lengths is right
// only because neighbours in the table are also neighbours in the data. A merge sets fatDirty, so
// even a store that was merely opened is written at the next flush.
void TBinDatabase::mergeFreeEntries() {
  // Each run of neighbouring free entries becomes its first entry, with the
  // run's total length: the same as merging pair by pair from the end, in
  // one pass. Only entries that lie within the data area are added up; the
  // lengths of others would overflow or make no sense.
  std::vector<TFatEntryRec> merged;
  merged.reserve(fat.size());
  bool damaged = false;
  for (const TFatEntryRec &e : fat) {
    if (e.id == 0 && !merged.empty() && merged.back().id == 0) {
      TFatEntryRec &first = merged.back();
      const int64_t total = int64_t(first.length) + int64_t(e.length);
      if (inDataArea(first) && inDataArea(e) && int64_t(first.offset) + total <= static_cast<int64_t>(data.size())) {
        first.length = static_cast<int32_t>(total);
        fatDirty = true;
        continue;
      }
      damaged = true;
    }
    merged.push_back(e);
  }
  fat = std::move(merged);
  // Damage is reported but does not stop the opening: the odd entries stay in the table and are
  // written back as they were.
  if (damaged) {
    lastError = "Free table entries lie outside the data area";
    note("TBinDatabase.mergeFreeEntries()", rDataError, lastError, fileName);
  }
}

void TBinDatabase::computeMaxId() {
  maxId = 0;
  for (const TFatEntryRec &e : fat)
    if (e.id > maxId) maxId = e.id;
}

// A missing file is a success with exists false; false is kept for real read errors, with the
// reason in lastError.
bool TBinDatabase::readFileImage(std::string &image, bool &exists, struct stat *read) {
  image.clear();
  exists = false;
  TFsError err;
  const int fd = fsOpen(fileName, O_RDONLY, 0, &err);
  if (fd < 0) {
    if (err.err == ENOENT) return true;
    lastError = err.text();
    return false;
  }
  exists = true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fsClose(fd, fileName, nullptr);
    lastError = "fstat failed";
    return false;
  }
  image.resize(static_cast<size_t>(st.st_size));
  const int64_t n = fsReadAll(fd, image.data(), image.size(), fileName, &err);
  fsClose(fd, fileName, nullptr);
  if (n < 0) {
    lastError = err.text();
    return false;
  }
  // The file may have become shorter between fstat and the read, so the image is cut to the bytes
  // that really arrived.
  image.resize(static_cast<size_t>(n));
  if (read) *read = st;
  return true;
}

// Looks the file up by name, which is right only while the lock is held, as after the replacement
// in flush. Size -1 stands for "no file known".
void TBinDatabase::rememberFileIdentity() {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) {
    fileSize_ = -1;
    fileInode_ = 0;
    return;
  }
  rememberFileIdentity(st);
}

// Replacing by rename normally brings a new inode, but inode numbers can be used again, so size,
// device and time in nanoseconds are kept as well.
void TBinDatabase::rememberFileIdentity(const struct stat &st) {
  fileSize_ = st.st_size;
  fileTimeNs_ = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  fileInode_ = st.st_ino;
  fileDevice_ = st.st_dev;
}

// A file that is missing now and was missing before counts as unchanged. If one has appeared
// since, its size differs from the remembered -1 and it counts as changed.
bool TBinDatabase::fileChangedSinceRead() const {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return fileSize_ != -1;
  return st.st_size != fileSize_ || st.st_ino != fileInode_ || st.st_dev != fileDevice_ ||
         int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec != fileTimeNs_;
}

// The previous file is closed first, which writes its changes; this must come before fileName is
// set, because close clears it. On failure the store stays closed with an empty fileName, and
// lastError keeps the reason.
bool OpenSingleFile(TBinDatabase *store, const std::string &fileName) {
  if (!store) return false;
  store->close();
  store->lastError.clear();
  store->fileName = toSystemPath(fileName);
  std::error_code ec;
  const std::filesystem::path path(store->fileName);
  // An error is not looked at here: without the folder, making the file below fails and is
  // reported there.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // The identity remembered is the one of the file read (or made) here, not
  // of whatever the name shows a moment later: no lock is held, and another
  // workstation may replace the file in between. Taken from the name, that
  // newer file would count as read, and our next flush would write our older
  // image over its photos.
  std::string image;
  bool exists = false;
  struct stat read {};
  if (!store->readFileImage(image, exists, &read)) {
    note("TBinDatabase.OpenSingleFile()", rFileReadErr, store->lastError, store->fileName);
    store->fileName.clear();
    return false;
  }
  if (!exists) {
    // A new, empty store: the file is made now so that the folder is known
    // to be writable.
    TFsError err;
    // Exclusive creation cannot empty a file another workstation made since the read above. That
    // case shows as EEXIST, and the other file is then read like any existing one.
    const int fd = fsCreateExclusive(store->fileName, 0666, &err);
    if (fd < 0 && err.err != EEXIST) {
      store->lastError = err.text();
      note("TBinDatabase.OpenSingleFile()", rCannotCreateFile, store->lastError, store->fileName);
      store->fileName.clear();
      return false;
    }
    if (fd >= 0) {
      if (::fstat(fd, &read) == 0) store->rememberFileIdentity(read);
      fsClose(fd, store->fileName, nullptr);
    }
    if (fd < 0 && !store->readFileImage(image, exists, &read)) {
      store->fileName.clear();
      return false;
    }
  }
  if (exists) store->rememberFileIdentity(read);
  if (store->afterOpenRead) store->afterOpenRead();
  if (!store->parseImage(image)) {
    // Damaged: reported and left as it is, never replaced by an empty store.
    note("TBinDatabase.OpenSingleFile()", rDataError, store->lastError, store->fileName);
    store->fat.clear();
    store->data.clear();
    store->fileName.clear();
    return false;
  }
  store->isOpen = true;
  store->dataLoaded = true;
  store->mergeFreeEntries();
  store->computeMaxId();
  return true;
}

// In a sound file every entry lies within the data area. An entry of a
// damaged table may point far behind it; writing there would first fill
// the gap, up to two gigabytes of zeros, so such an entry is never written to.
bool TBinDatabase::writableAt(int64_t offset) const {
  // An offset equal to the data size is allowed, because that is where an append makes the data
  // grow.
  return offset >= 0 && offset <= static_cast<int64_t>(data.size());
}

// Stricter than writableAt, as the whole entry must fit: with 100 bytes of data, 90+10 is inside
// and 90+11 is not.
bool TBinDatabase::inDataArea(const TFatEntryRec &entry) const {
  return entry.offset >= 0 && entry.length >= 0 &&
         int64_t(entry.offset) + int64_t(entry.length) <= static_cast<int64_t>(data.size());
}

// Only the table grows here; applyPut extends the data afterwards. The place is the end of the
// last entry, used or free: behind 10+5 a new entry starts at 15.
bool TBinDatabase::appendEntry(TFatEntryRec &entry) {
  int64_t offset = 0;
  if (!fat.empty()) {
    const TFatEntryRec &last = fat.back();
    offset = int64_t(last.offset) + int64_t(last.length);
    const int64_t end = offset + int64_t(entry.length);
    // Nothing may reach the largest offset a 32-bit table can hold.
    if (offset < 0 || offset >= INT32_MAX || end < 0 || end >= INT32_MAX) return false;
    if (!writableAt(offset)) {
      lastError = "Table entry lies behind the data area";
      note("TBinDatabase.putEntry()", rDataError, lastError, fileName);
      return false;
    }
  }
  entry.offset = static_cast<int32_t>(offset);
  fat.push_back(entry);
  fatDirty = true;
  return true;
}

// An exact fit wins at once; otherwise the last larger free entry in the table is split, not the
// smallest. For 20 bytes with free lengths 30 and 50, the one of 50 is taken. An id below 1 is
// replaced by the next one after maxId.
bool TBinDatabase::allocateEntry(TFatEntryRec &entry) {
  if (entry.id < 1) {
    if (maxId >= INT32_MAX) return false;
    entry.id = maxId + 1 < 1 ? 1 : maxId + 1;
  }
  if (entry.id > maxId) maxId = entry.id;
  int64_t candidate = -1;
  for (size_t i = 0; i < fat.size(); ++i) {
    TFatEntryRec &e = fat[i];
    if (e.id != 0 || !inDataArea(e)) continue;
    if (e.length == entry.length) {
      entry.offset = e.offset;
      e = entry;
      fatDirty = true;
      return true;
    }
    if (e.length > entry.length) candidate = static_cast<int64_t>(i);
  }
  if (candidate >= 0) {
    // Free 100+50 with 20 bytes wanted becomes used 100+20 followed by free 120+30. The rest is
    // worked out before e is overwritten, and goes directly behind it to keep table and data in
    // the same order. The insert may move the vector, so e is not used after it.
    TFatEntryRec &e = fat[static_cast<size_t>(candidate)];
    TFatEntryRec rest;
    rest.offset = e.offset + entry.length;
    rest.length = e.length - entry.length;
    entry.offset = e.offset;
    e = entry;
    fat.insert(fat.begin() + static_cast<std::ptrdiff_t>(candidate + 1), rest);
    fatDirty = true;
    return true;
  }
  return appendEntry(entry);
}

// A blob of unchanged length is overwritten in place; otherwise its old entry is freed and a new
// one sought. The caller guarantees non-null bytes and a length of at least 1. Nothing is queued
// here, so flush can use it for the replay.
bool TBinDatabase::applyPut(TFatEntryRec entry, const void *bytes, int32_t &usedId) {
  entry.reserved = 0;
  TFatEntryRec *old = nullptr;
  if (entry.id >= 1)
    for (TFatEntryRec &e : fat)
      if (e.id == entry.id) {
        old = &e;
        break;
      }
  if (old && old->length == entry.length && writableAt(old->offset)) {
    old->kind = entry.kind;
    old->value = entry.value;
    entry.offset = old->offset;
    fatDirty = true;
  } else {
    // Freed before the search, so that the blob's own old space can be reused: a photo shrinking
    // from 50 to 30 bytes may stay where it was.
    if (old) old->id = 0;
    // An index is kept because allocateEntry may grow the vector and leave the pointer dangling.
    // When it fails it has inserted nothing, so the index still names the old entry.
    const size_t oldIndex = old ? static_cast<size_t>(old - fat.data()) : 0;
    if (!allocateEntry(entry)) {
      if (old) fat[oldIndex].id = entry.id;  // nothing changed
      return false;
    }
    if (old) fatDirty = true;
  }
  if (!writableAt(entry.offset)) return false;
  const size_t end = static_cast<size_t>(entry.offset) + static_cast<size_t>(entry.length);
  if (data.size() < end) data.resize(end, '\0');
  std::memcpy(data.data() + entry.offset, bytes, static_cast<size_t>(entry.length));
  dataDirty = true;
  usedId = entry.id;
  return true;
}

// Only the id is cleared; the bytes stay until the space is used again. Ids of 0 or less are
// turned away first, as 0 would match a free entry.
bool TBinDatabase::applyDelete(int32_t id) {
  if (id <= 0) return true;
  for (TFatEntryRec &e : fat)
    if (e.id == id) {
      e.id = 0;
      fatDirty = true;
      return true;
    }
  return false;
}

// Memory is changed first, and only a change that succeeded is queued. Missing bytes mean a
// deletion, which answers true even when the id was unknown and leaves usedId alone.
bool TBinDatabase::putEntry(TFatEntryRec entry, const void *bytes, int32_t &usedId) {
  if (!isOpen) return false;
  if (!bytes || entry.length < 1) {
    deleteBlob(entry.id);
    return true;
  }
  if (!applyPut(entry, bytes, usedId)) return false;
  TPendingOp op;
  op.entry = entry;
  // The id actually given is queued, so a replay stores the photo under the number the caller was
  // told. The bytes are copied because the caller's buffer may be gone by then.
  op.entry.id = usedId;
  op.bytes.assign(static_cast<const char *>(bytes), static_cast<size_t>(entry.length));
  pending_.push_back(std::move(op));
  return true;
}

// id changes only after a successful store; on failure or deletion the caller's value stays.
bool PutBlob(TBinDatabase *store, int32_t &id, uint16_t kind, int32_t value, const void *bytes, int32_t length) {
  if (!store) return false;
  if (!bytes || length < 1) {
    store->deleteBlob(id);
    return true;
  }
  TFatEntryRec entry;
  entry.id = id;
  entry.kind = kind;
  entry.value = value;
  entry.length = length;
  int32_t used = 0;
  if (!store->putEntry(entry, bytes, used)) return false;
  id = used;
  return true;
}

// An unknown id answers false and queues nothing, so there is no deletion to replay for it.
bool TBinDatabase::deleteBlob(int32_t id) {
  if (!isOpen) return false;
  if (id <= 0) return true;
  if (!applyDelete(id)) return false;
  TPendingOp op;
  op.isDelete = true;
  op.entry.id = id;
  pending_.push_back(std::move(op));
  return true;
}

// Answers from memory alone, so photos saved elsewhere appear only after a flush that reread the
// file or a new opening. True with empty bytes means a stored entry of length 0; false means not
// found or outside the data.
bool TBinDatabase::getBlob(int32_t id, std::string &bytes) const {
  bytes.clear();
  if (!isOpen || id <= 0) return false;
  for (const TFatEntryRec &e : fat) {
    if (e.id != id) continue;
    if (e.offset < 0 || e.length < 0) return false;
    if (e.length == 0) return true;
    if (int64_t(e.offset) + int64_t(e.length) > static_cast<int64_t>(data.size())) return false;
    bytes.assign(data, static_cast<size_t>(e.offset), static_cast<size_t>(e.length));
    return true;
  }
  return false;
}

// Once Start has succeeded, every path must reach Stop at the end, so failures below only set ok
// and never return early.
bool TBinDatabase::flush() {
  if (!isOpen || (!fatDirty && !dataDirty)) return true;
  TAccessProtection *lock = protection ? protection : defaultAccessProtection();
  int32_t token = 0;
  if (!TAccessProtection::Start(lock, nullptr, token)) {
    lastError = "Data folder locked";
    note("TBinDatabase.flush()", rFileWriteErr, lastError, fileName);
    return false;
  }
  bool ok = true;
  // Tested only under the lock; an answer from before it could be outdated by a writer that held
  // the lock in between.
  if (fileChangedSinceRead()) {
    // Another workstation replaced the file: our changes go on top of its
    // version, so none of its photos is lost.
    std::string image;
    bool exists = false;
    // Parsed into a separate store, so a damaged file leaves our own table, data and queue
    // untouched.
    TBinDatabase fresh;
    fresh.fileName = fileName;
    const bool readOk = readFileImage(image, exists);
    if (readOk && !exists) {
      // The file is gone: it is written again with everything we hold.
    } else if (!readOk || !fresh.parseImage(image)) {
      if (readOk) lastError = fresh.lastError;
      note("TBinDatabase.flush()", rDataError, "File damaged or unreadable; not written: " + lastError, fileName);
      ok = false;
    } else {
      fresh.isOpen = true;
      fresh.mergeFreeEntries();
      fresh.computeMaxId();
      // Replayed in the order the changes were made: a put of id 5 followed by its deletion must
      // leave it deleted. A deletion that finds nothing is fine, as another workstation may have
      // removed the photo already.
      for (const TPendingOp &op : pending_) {
        int32_t used = 0;
        if (op.isDelete) fresh.applyDelete(op.entry.id);
        else fresh.applyPut(op.entry, op.bytes.data(), used);
      }
      // If the write below fails, memory already holds the combined version, but the queue and the
      // old file identity remain, so the next flush rereads the file and replays again.
      fat = std::move(fresh.fat);
      data = std::move(fresh.data);
      computeMaxId();
      // Otherwise the destructor of fresh would close it and could start a flush of its own on the
      // same file.
      fresh.isOpen = false;
    }
  }
  if (ok) {
    const std::string image = buildImage();
    TFsError err;
    if (fsReplaceFile(fileName, image.data(), image.size(), TFsReplaceOptions{}, &err)) {
      fatDirty = false;
      dataDirty = false;
      pending_.clear();
      rememberFileIdentity();
    } else {
      lastError = err.text();
      note("TBinDatabase.flush()", rFileWriteErr, lastError, fileName);
      ok = false;
    }
  }
  TAccessProtection::Stop(lock, token);
  return ok;
}

// Everything is dropped even when flush failed, so a caller who must know whether the changes were
// saved calls flush first. protection, lastError and afterOpenRead outlive the closing.
void TBinDatabase::close() {
  if (isOpen) flush();
  fat.clear();
  data.clear();
  pending_.clear();
  isOpen = false;
  fatDirty = false;
  dataDirty = false;
  dataLoaded = false;
  maxId = 0;
  fileName.clear();
  fileSize_ = -1;
  fileInode_ = 0;
}
