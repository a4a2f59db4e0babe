#pragma once
// Journal files: append-only text journals kept as a family of files, one
// file per key (a year "yyyy" for the action journal, a month "yyyy-mm" for
// the time-travel journal).
//
// TLogFilesList names the files from a folder, a prefix, the key and an
// extension (optionally in one sub-folder per year), owns one TLogFile per
// key, collects new lines in memory and appends them under the database's
// ".wpf" lock (AccessProtectUnit), so lines of several workstations
// interleave whole. A file that another workstation changed (size or
// last-write time differ from what this object last saw) is read again
// before the next line is added or the lines are handed out. As the files
// are only appended to, a file that grew is read only from where the last
// read ended; one that was replaced or cut, or changed where that read
// looked, is read whole.
//
// File format (8-bit, lines end in CR LF):
//  - A new file begins with the bytes 01 0D 0A (read back as a first line
//    holding the single character 1).
//  - Each line is 7-bit entity text: every UTF-16 unit below 32 or of 128 and
//    above is written as "&#<decimal>;", except TAB and the character 30. No
//    marker byte. A plain "&" stays as it is; an "&" that starts "&#" is
//    written as "&#38;", so a text that itself looks like a reference reads
//    back unchanged. CR and LF inside a text are written as references too,
//    so a text never breaks its line.
//  - A scrambled line is "z=" and upper-case hex of the enciphered bytes of
//    the line's entity text followed by its two-digit check value (journal
//    line cipher, base/CryUnit.h). Reading stops the hex at a ",". A line
//    whose hex or check value is wrong reads back as ''.
//  - A journal still in the former UTF-16 form is converted when it is read
//    (the old file is kept as name + ".bak").
// In memory, lines are UTF-8.
//
// Whole-file rewrites replace the file atomically (temporary file, flush,
// rename). The journal unit lives in data/ because it appends under the
// data-folder lock, which is a data-layer unit.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/FileCtrl2.h"
#include "base/ListUnit.h"
#include "base/SLUnit.h"
#include "platform/RtlDate.h"

class TAccessProtection;
class TLogFilesList;

class TLogFile : public TObject {
 public:
  TLogFile();
  TLogFile(const TLogFile &) = delete;
  TLogFile &operator=(const TLogFile &) = delete;
  // Writes pending lines (quietly).
  ~TLogFile() override;

  std::string fileName;                  // full path; '' for none
  std::string key;
  TLogFilesList *owner = nullptr;
  std::unique_ptr<TQStringList> lines;   // decoded lines (UTF-8); none before the first read
  bool writeDisabled = false;
  bool broken = false;                   // the file could not be read; never written again
  TFileStamp stamp;                      // as last read or written; size -1: the file did not exist
  std::string pending;                   // encoded lines not yet written, each followed by CR LF
  std::unique_ptr<TObject> cache;        // a user's parsed form of the lines; freed on every read

  // Pending text beyond this is written at once, which bounds the memory it
  // holds.
  static constexpr size_t kPendingLimit = 80000;

  // Adds a line (read the file again first when it changed). An empty text
  // does nothing (true). False for a broken file (with an error box). When
  // more than 80,000 bytes are pending they are written at once.
  bool addLine(const std::string &text, bool scramble);
  // The lines; when the file changed on disk, pending lines are written and
  // the file is read again first. Never null.
  TQStringList *getLines();
  // Appends the pending lines under the lock and syncs the file (which also
  // makes bytes written before without a sync durable). True when every
  // byte was written and synced; a failure keeps the lines pending (and the
  // file as it was) and the file marked as holding unsynced bytes.
  bool flush(bool quiet);
  // The same without the sync: the pending lines are written and their
  // write to the disk started, the file marked as holding unsynced bytes
  // (syncWritten waits for them). A failure keeps the lines pending and
  // the file as it was, as flush does; so does a failure of the sync that
  // follows (the lines are taken out of the file again and wait in pending
  // for the next append).
  bool writeAhead(bool quiet);
  // The append the 80,000-byte bound forces, when pending passed it (not
  // for lines held until a save). While the owner's deferral is open the
  // bytes are written but not synced: the flush at the deferral's end syncs
  // them once.
  void flushWhenFull();
  // Syncs bytes written without a sync; true when none are left unsynced.
  // (A file that is gone has nothing left to sync.)
  bool syncWritten();
  bool hasUnsyncedBytes() const { return unsynced_; }
  // Reads the file when it changed since the last read or write.
  bool load();
  // Writes the whole file anew from lines (pending discarded); true when
  // the file was replaced.
  bool rewrite(bool scramble);

  // True when the file's size or time differ from stamp (or lines are missing).
  bool changedOnDisk() const;
  // The lock object its appends are made under.
  TAccessProtection *lockObject() const;

 private:
  void convertFormerUtf16();
  bool appendPending(bool quiet, bool sync);
  // Reads what was appended since the last read into lines; false (lines
  // as they were) when the file is not the one read then, grown by appends.
  bool readAppended();
  // Notes where the file, as just read whole, ends.
  void markWholeRead(const TFileStamp &read);
  // Appends pending through the descriptor kept from the append before;
  // false (nothing written) when it cannot be used (see keptFd_).
  bool appendToKept(TAccessProtection *lock, bool sync, bool &ok);
  void closeKept();
  bool unsynced_ = false;  // written bytes not yet synced
  bool writeBehind_ = false;  // the append at hand starts the disk write of its bytes (writeAhead)
  // The lines writeAhead appended, until a sync covers them: a sync that
  // fails takes them out of the file again (from aheadFrom_ on; the whole
  // file when the append made it) and back into pending, as a failed flush
  // leaves them, so that they are written anew, never left to a sync
  // retried over pages the failure may have dropped. aheadFrom_ -1: none.
  std::string ahead_;
  int64_t aheadFrom_ = -1;
  bool aheadMadeFile_ = false, aheadMadeHeader_ = false;
  void keepAhead(int64_t from, bool madeFile, bool madeHeader);
  void dropAhead();
  void takeBackAhead();

  // The file as the last append left it open, for the next append the
  // bound forces (a long change block makes dozens): it stays open only
  // while the lock the append was made under stays held, by a hold taken
  // before it, and is used again only when no journal file of the process
  // was written through that lock since (so nobody else changed the file,
  // and the file still ends where the append ended). -1: none.
  int keptFd_ = -1;
  uint64_t keptHold_ = 0, keptWrites_ = 0;
  int64_t keptEnd_ = 0;  // where the file ended after the append

  // Where the last read ended: the file's first `bytes` bytes (whole lines,
  // the last ending in CR LF) read as the first `lines` lines, with the
  // file's identity and the bytes seen at its start and before that place.
  // bytes -1: no such place; the next read is a whole one.
  struct TReadMark {
    int64_t bytes = -1;
    int32_t lines = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string head, tail;
  };
  TReadMark read_;
};

class TLogFilesList : public TObjectOwnerList {
 public:
  TLogFilesList() = default;
  // Writes pending lines of every file.
  ~TLogFilesList() override;

  std::string folder;       // with trailing "/"
  std::string prefix;
  std::string extension;    // including the dot
  bool yearFolders = false;
  int32_t deferCount = 0;
  bool writeDisabled = false;
  // Lines are held until a save of the store they record writes them
  // (writeHeldJournalLines): neither the end of a deferral, nor an add
  // outside one, nor the memory bound writes them. Written before the save
  // began its intent, a crash or a failed save would leave entries of
  // states that never reached the store, and nothing could cut them off.
  bool holdUntilSaved = false;

  // The lock the files are written under: the object of the given lock-file
  // path (attached, reference-counted); without one the process's default
  // data-folder lock (normally that of the first database opened).
  void setAccessProtection(TAccessProtection *protection);
  TAccessProtection *accessProtection() const;

  // When any value differs: all file objects are freed (writing their
  // pending lines), then the values are stored.
  void setup(const std::string &folder, const std::string &prefix, const std::string &extension,
             bool yearFolders);
  // folder [+ first 4 characters of the key + "/"] + prefix + key + extension;
  // '' when folder, key or extension is empty.
  void fileNameOf(std::string &name, const std::string &key) const;
  // The file object of the key (exact comparison); made when create is set.
  TLogFile *getLogFile(const std::string &key, bool create);
  // Adds a line to the key's file; written at once unless deferred (then the
  // result is that of the write).
  bool addLine(const std::string &key, const std::string &text, bool scramble);
  TQStringList *getLines(const std::string &key);
  // While writeDisabled only bytes written before are synced; resetDefer
  // sets deferCount to 0; while deferred only a forced call writes.
  void flushAll(bool force, bool resetDefer);
  void setWriteEnabled(bool enabled);
  void beginDefer();
  void endDefer();
  // Frees every file object (each writes its pending lines first).
  void closeAll();

 private:
  TAccessProtection *protection_ = nullptr;
};

inline void TLogFile::flushWhenFull() {
  if (pending.size() > kPendingLimit && !(owner && owner->holdUntilSaved))
    appendPending(false, !(owner && owner->deferCount > 0));
}

// Syncs every journal file of the process that holds bytes written without
// a sync (the bound's appends inside a deferral). The store calls it before
// it writes its own file, so the journal lines already written are on disk
// before the changes they record. True when none is left unsynced.
bool syncWrittenJournals();
// Writes and syncs the lines the journal files kept under the lock object
// still hold back (a deferral's, such as a change block's or a handover's).
// The store calls it with its own lock, held, before it writes its own
// file, so that a crash after the save cannot leave changes on disk whose
// entries were only in memory. Journals under other locks are left to their
// own deferral (taking another lock here could wait on another workstation).
// A file whose writing is off keeps its lines; one that cannot be written
// keeps them for its deferral's end, which tells of it.
// syncNow false: the lines are only written, their disk write started
// (TLogFile::writeAhead); the store then calls syncWrittenJournals before
// its file takes the place of the old one, while their bytes went to the
// disk as it wrote its own.
void writeHeldJournalLines(const TAccessProtection *lock, bool syncNow = true);

// ---- Save intents ----
// A save writes the journal lines of its changes ahead of the snapshot, so
// that a crash after the snapshot was replaced never leaves a change without
// its entry. While it does, under the data-folder lock, an intent file
// beside the lock file (".wpj" in place of ".wpf") names the snapshot as it
// was before and, for each journal file with lines to write, its size
// before the append. The save removes it once the snapshot is replaced
// (saved) or the snapshot could not be written (then the appends to the
// files of rollBack are cut off again: those entries record no saved state).
// An intent that anyone else finds under the lock belongs to a save that
// died: when the snapshot is still the one named, the appends are cut off
// (the journals carry only what the snapshot got); otherwise they stay.
// beginSaveIntent is false (and writes nothing) when no journal file under
// the lock holds lines to write.
bool beginSaveIntent(TAccessProtection *lock, const std::string &snapshot);
void endSaveIntent(TAccessProtection *lock, bool saved, const TLogFilesList *rollBack);
// Settles an intent left by a save that died; called by every writer of the
// journals and the snapshot with the lock held, before it writes.
void resolveStaleSaveIntent(TAccessProtection *lock);
// The intent file of a lock file.
std::string saveIntentFileOf(const std::string &lockFile);

// Whether two file keys are the same text. The keys are short ("yyyy",
// "yyyy-mm") and compared once per journal line: two overlapping loads tell
// it without a call.
inline bool sameFileKey(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 4 || n > 8) return a == b;
  uint32_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 4);
  std::memcpy(&a1, a.data() + n - 4, 4);
  std::memcpy(&b0, b.data(), 4);
  std::memcpy(&b1, b.data() + n - 4, 4);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Encodes one journal line as stored (without CR LF).
std::string encodeJournalLine(const std::string &text, bool scramble);
// encodeJournalLine(text, false) appended to out.
void appendJournalLine(std::string &out, std::string_view text);
// The stored form of the rest of a line whose start (ASCII, not ending in
// "&") is already in out, appended: what encoding the whole line would add
// for it. False (out as it was) when the rest is not ASCII: then the whole
// line must be encoded.
bool appendJournalLineTail(std::string &out, std::string_view text);
// Decodes one stored line to UTF-8 ("z=" lines deciphered; '' when they fail
// their check).
std::string decodeJournalLine(const std::string &stored);

// The local time as "yyyy-mm-dd", a no-break space, "hh:nn:ss".
std::string journalTimeStamp();
// The same text of a given local date-time.
std::string journalTimeStampOf(TDateTime local);
// The UTC date-time as base-32 text.
std::string utcTimeCode();
