#pragma once
// A small blob store in one file: the photo store "Persons.bdb" in the
// tenant's "Images" folder keeps each person's photo under the person's
// record id.
//
// File layout (integers little-endian):
//   0  int32  table length in bytes (a multiple of 20)
//   4  int32  data length in bytes
//   8  8      zero
//   16        the allocation table: 20-byte entries
//             {id int32 (0 = free), kind uint16, reserved uint16,
//              value int32, offset int32, length int32}
//   16 + table length: the data area
// An empty file is a valid, empty store. The entries tile the data area in
// table order, used and free alike; deleted space is reused by exact fit or
// by splitting a larger free entry, never by moving data.
//
// Several workstations (rules of this file):
//  1. The whole file is read at open and kept in memory; every change is
//     also remembered as a pending operation.
//  2. flush takes the data-folder lock, reads the file again when another
//     workstation replaced it since our last read or write (what counts as
//     read is the file of the descriptor read at open, which takes no lock:
//     the name may show a newer file a moment later), replays the
//     pending operations on that fresh image and replaces the file whole
//     (temporary file, fsync, rename, folder fsync) before giving the lock
//     back. So no photo another workstation stored is lost, and a reader
//     never sees half a file.
//  3. A damaged file (1 to 16 bytes, lengths that do not fit, a table that is
//     no multiple of 20) is never opened and never overwritten: opening
//     fails with a status entry and lastError, and a flush that finds the
//     file damaged writes nothing and keeps its changes for the next try.
//  4. A failed write leaves the change flags and pending operations set, so
//     the next flush tries again.
//  5. Offsets and lengths of the table come from the file: before any sum of
//     them, an entry is checked to lie within the data area. Free entries
//     outside it are never merged or reused; merging reports them as damage.
// New ids are handed out from the highest id in memory; callers that share a
// store between workstations use their own ids (the persons page uses record
// ids).

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TAccessProtection;
class TBinDatabase;

bool OpenSingleFile(TBinDatabase *store, const std::string &fileName);

struct TFatEntryRec {
  int32_t id = 0;  // 0 marks a free entry
  uint16_t kind = 0;
  uint16_t reserved = 0;
  int32_t value = 0;
  int32_t offset = 0;
  int32_t length = 0;
};

constexpr int32_t fatEntrySize = 20;

class TBinDatabase {
 public:
  TBinDatabase() = default;
  TBinDatabase(const TBinDatabase &) = delete;
  TBinDatabase &operator=(const TBinDatabase &) = delete;
  ~TBinDatabase();

  std::vector<TFatEntryRec> fat;
  std::string data;
  bool isOpen = false;
  bool fatDirty = false;
  bool dataDirty = false;
  bool dataLoaded = false;
  int32_t maxId = 0;
  std::string fileName;
  // The lock the file is rewritten under; none means the process's default
  // data-folder lock.
  TAccessProtection *protection = nullptr;
  // The last failure as text ('' when none).
  std::string lastError;
  // Called at open right after the file was read, before anything else is
  // looked at: tests let another workstation save in that moment.
  std::function<void()> afterOpenRead;

  bool deleteBlob(int32_t id);
  bool getBlob(int32_t id, std::string &bytes) const;
  // False when the changes could not be written (they stay pending).
  bool flush();
  void close();

  // Parts of the store, open for tests.
  bool parseImage(const std::string &image);
  std::string buildImage() const;
  void mergeFreeEntries();
  void computeMaxId();
  bool putEntry(TFatEntryRec entry, const void *bytes, int32_t &usedId);

 private:
  friend bool OpenSingleFile(TBinDatabase *store, const std::string &fileName);
  struct TPendingOp {
    bool isDelete = false;
    TFatEntryRec entry;
    std::string bytes;
  };
  bool allocateEntry(TFatEntryRec &entry);
  bool appendEntry(TFatEntryRec &entry);
  bool writableAt(int64_t offset) const;
  bool inDataArea(const TFatEntryRec &entry) const;
  bool applyPut(TFatEntryRec entry, const void *bytes, int32_t &usedId);
  bool applyDelete(int32_t id);
  // Reads the whole file; read (when given) receives the status of the
  // descriptor it was read from, so it always belongs to that image.
  bool readFileImage(std::string &image, bool &exists, struct stat *read = nullptr);
  void rememberFileIdentity();
  void rememberFileIdentity(const struct stat &st);
  bool fileChangedSinceRead() const;
  std::vector<TPendingOp> pending_;
  int64_t fileSize_ = -1;
  int64_t fileTimeNs_ = 0;
  uint64_t fileInode_ = 0;
  uint64_t fileDevice_ = 0;
};

// Opens (and creates, with its folder, when missing) the file; false for a
// damaged or unreadable file.
bool OpenSingleFile(TBinDatabase *store, const std::string &fileName);
// Stores the bytes under id (a new id when id is below 1; id receives the id
// used); no bytes or a length below 1 deletes the id's blob.
bool PutBlob(TBinDatabase *store, int32_t &id, uint16_t kind, int32_t value, const void *bytes, int32_t length);

// Photo scrambling: XOR with the two photo keys of the built-in keys
// (base/BuiltInKeys.h), walking key A forward and key B backward from the
// offset; applying it twice restores the bytes. photoKeyA and photoKeyB hold
// the keys in force as bytes.
extern std::string photoKeyA;  // 20 bytes
extern std::string photoKeyB;  // 7 bytes
// Letter pairs "A".."P" (low half first) to bytes.
std::string letterPairsToBytes(const std::string &letters);
void scrambleBuffer(void *bytes, int32_t count, int64_t offset);
// True when the blob looks like a plain JPEG ("JFIF" at bytes 7 to 10).
bool isPlainJpeg(const std::string &bytes);
