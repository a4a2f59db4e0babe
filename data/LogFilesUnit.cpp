// Journal files. See LogFilesUnit.h for the file format.
//
// Rules that keep several workstations' journals whole:
//  1. Every append and every read happens under the data-folder lock, so an
//     append is one open, seek to the end, write, flush and close that no other
//     workstation can interleave with.
//  1a. The flush to disk (fsync) is our own durability, not part of the
//     interleaving: the appends the 80,000-byte bound forces inside a
//     deferral skip it, and the deferral's end syncs the file once (an fsync
//     covers the file's earlier writes through other descriptors). Until then
//     the file is in a process-wide list, which the store syncs before it
//     writes its own file.
//  2. An append that fails part-way cuts the file back to its size before the
//     append, so a retry never leaves a half line; the lines stay pending.
//  3. After its own append an object takes the file's new stamp only when the
//     file was still as it last saw it; a change by someone else keeps the old
//     stamp and so causes a re-read before the lines are used again.
//  4. A whole rewrite replaces the file (temporary file, flush, rename).
//  5. An object that creates its file keeps the header line (character 1)
//     first in its lines, exactly as a read of the file gives it.
//  5a. A save's appends ahead of the snapshot are named in an intent file
//     while the save runs (see beginSaveIntent); every writer settles an
//     intent a dead save left before it writes, so nobody appends behind
//     bytes that may have to be cut off.
//  6. Under the lock the file is looked at once per hold: while this process
//     holds the data-folder lock no other workstation appends, so a stamp
//     found, read or written in a hold stays true until the lock is given
//     back or another journal object of the process writes (every write
//     raises the lock object's write counter).
//  7. A file that changed is read only from where the last read ended (a
//     line end), when it is still the same file (device and inode), grew,
//     and still holds the bytes seen at its start and before that place:
//     that is what appends leave. The lines read then are kept; the lines
//     this object added since (written or pending) are dropped and come
//     back from the file as every reader sees them, so the lines are those
//     a whole read gives. A file replaced (a rewrite, another workstation's
//     deletion of lines), cut, or changed at its start or before that place
//     is read whole. (A change of the same length inside a file that also
//     grew is not seen; nothing of the program writes a journal so.)
//     Without this, every workstation read the whole year's journal again
//     after each line another one added.

#include "data/LogFilesUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/CryUnit.h"
#include "base/EncodingUnit.h"
#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"

namespace {

constexpr size_t kPendingStep = 100000;
constexpr size_t kRewriteStep = 1000000;
constexpr char kHeader[] = "\x01\r\n";
constexpr int kJournalPhrase = 221;

void showJournalError(const std::string &code, const std::string &fileName, const std::string &prefix = "") {
  std::string text = prefix.empty() ? std::string() : prefix + "\r";
  text += code + "\r" + getPhraseByIDCR(kJournalPhrase) + "\r" + fileName;
  uiHooks().showMessage(TMsgKind::Error, "", text);
}

TFileStamp currentStamp(const std::string &name) {
  TFileStamp s;
  TFsStamp fs;
  if (fsGetStamp(name, fs, true, nullptr) && !fs.isFolder) {
    s.size = fs.size;
    s.lastWrite = fs.lastWriteNs;
  }
  return s;
}

// The stamp of the file open as fd (the one currentStamp gives its name,
// without looking the name up).
TFileStamp stampOfOpenFile(int fd, const std::string &name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return currentStamp(name);
  TFileStamp s;
  s.size = int64_t(st.st_size);
  s.lastWrite = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// Size -1: the file did not exist. Size -2 (never on disk): unknown, so the
// next use reads the file again.
bool sameStamp(const TFileStamp &a, const TFileStamp &b) {
  return a.size == b.size && (a.size < 0 || a.lastWrite == b.lastWrite);
}

void appendReference(std::string &out, unsigned value) {
  char text[12] = {'&', '#'};
  char *end = writeDecimal(text + 2, value);
  *end++ = ';';
  out.append(text, size_t(end - text));
}

// The 7-bit entity text of a line's 16-bit units, appended. Plain units are
// gathered in a small buffer and appended a run at a time.
template <class TUnits>
void appendEntityOfUnits(std::string &out, const TUnits &wide) {
  char run[256];
  size_t used = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    const bool reference = u >= 128 || (u < 32 && u != 9 && u != 30) || (u == 30 && i == 0);
    const bool ampersand = !reference && u == '&' && i + 1 < wide.size() && wide[i + 1] == '#';
    if (!reference && !ampersand) {
      run[used++] = static_cast<char>(u);
      if (used == sizeof run) {
        out.append(run, used);
        used = 0;
      }
      continue;
    }
    out.append(run, used);
    used = 0;
    // A leading 30 would read back as the entity marker and vanish; CR and
    // LF would split the line. An "&#" of the text is written as a reference,
    // or a text that looks like a reference would change on reading.
    if (reference)
      appendReference(out, u);
    else
      out += "&#38;";
  }
  out.append(run, used);
}

// The first place at or after `from` of an ASCII text that may need a
// reference: a control byte other than TAB and 30, an "&", or a byte of 128
// and above (which ends the ASCII way); n when there is none.
size_t nextSpecialByte(const unsigned char *p, size_t from, size_t n) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(32);
  const __m128i tab = _mm_set1_epi8(9);
  const __m128i marker = _mm_set1_epi8(30);
  const __m128i amp = _mm_set1_epi8('&');
  // A bit for each of the 16 bytes at q that may need a reference.
  const auto specialAt = [&](const unsigned char *q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    // Signed: bytes of 128 and above count as below 32 too.
    const __m128i low = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, marker)),
                                         _mm_cmplt_epi8(v, space));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, amp))));
  };
  // Most lines hold no such byte: 32 bytes at a time are passed over when
  // none of them is below 32, of 128 and above, or an "&" (a TAB or 30
  // among them is looked at again below).
  const auto mayBeSpecial32 = [&](const unsigned char *q) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(a, space), _mm_cmpeq_epi8(a, amp)),
                                   _mm_or_si128(_mm_cmplt_epi8(b, space), _mm_cmpeq_epi8(b, amp)));
    return _mm_movemask_epi8(m) != 0;
  };
  while (i + 32 <= n && !mayBeSpecial32(p + i)) i += 32;
  for (; i + 16 <= n; i += 16)
    if (const unsigned mask = specialAt(p + i); mask != 0) return i + size_t(__builtin_ctz(mask));
  // The last bytes of a text of 16 bytes or more: its last 16 bytes looked
  // at once, those before i left out of the mask.
  if (i < n && n >= 16) {
    const size_t last = n - 16;
    const unsigned mask = specialAt(p + last) >> (i - last);
    return mask != 0 ? i + size_t(__builtin_ctz(mask)) : n;
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c >= 128 || c == '&' || (c < 32 && c != 9 && c != 30)) return i;
  }
  return n;
}

// The entity text of an ASCII text appended, runs of plain bytes at once;
// lineStart: the text begins the line (a leading 30 needs a reference).
// False (out as it was) when the text is not ASCII.
bool appendAsciiEntity(std::string &out, std::string_view text, bool lineStart) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  const size_t before = out.size();
  size_t done = 0;  // the bytes before are in out
  if (lineStart && n > 0 && p[0] == 30) {
    out += "&#30;";
    done = 1;
  }
  // An "&" not followed by "#" stays as it is: the run goes on past it
  // (many record lines hold one).
  for (size_t from = done; from < n;) {
    const size_t at = nextSpecialByte(p, from, n);
    if (at == n) break;
    const unsigned char c = p[at];
    from = at + 1;
    if (c == '&' && !(from < n && p[from] == '#')) continue;
    if (c >= 128) {
      out.resize(before);
      return false;
    }
    out.append(text.data() + done, at - done);
    if (c == '&')
      out += "&#38;";
    else
      appendReference(out, c);
    done = from;
  }
  out.append(text.data() + done, n - done);
  return true;
}

// The line's 7-bit entity text, appended. A line of ASCII (the usual one) is
// its own 16-bit text, taken without converting it.
void appendEntityOfLine(std::string &out, std::string_view utf8) {
  if (appendAsciiEntity(out, utf8, true)) return;
  appendEntityOfUnits(out, utf8ToUtf16(utf8));
}

// The bytes a read of a file notes at its start and before where it ended.
constexpr size_t kMarkBytes = 64;

// The n bytes of the file at offset, into out; false when they cannot all
// be read.
bool readBytesAt(int fd, int64_t offset, size_t n, std::string &out) {
  out.assign(n, '\0');
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out.data() + done, n - done, off_t(offset + int64_t(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

bool endsWithLineEnd(const std::string &bytes) {
  return bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r' && bytes.back() == '\n';
}

// The stored lines from index `from` on decoded in place; a plain line (the
// reader gives it as it is) is left alone.
void decodeStoredLines(TQStringList &lines, int32_t from) {
  const int32_t n = lines.Count();
  for (int32_t i = from; i < n; ++i) {
    const std::string &stored = lines.items()[size_t(i)].text;
    const bool plain = stored.find('&') == std::string::npos && !(stored.size() >= 2 && stored[0] == 'z' &&
                                                                  stored[1] == '=') &&
                       !(!stored.empty() && static_cast<unsigned char>(stored[0]) == 30);
    if (plain) continue;
    std::string decoded = decodeJournalLine(stored);
    if (decoded != stored) lines.Put(i, decoded);
  }
}

std::string toUtf8Line(const std::string &bytes, bool utf16) {
  if (utf16) return utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2));
  return isValidUtf8(bytes) ? bytes : ansiToUtf8(bytes);
}

}  // namespace

// ---- Line coding ----------------------------------------------------------------

void appendJournalLine(std::string &out, std::string_view text) { appendEntityOfLine(out, text); }

bool appendJournalLineTail(std::string &out, std::string_view text) { return appendAsciiEntity(out, text, false); }

std::string encodeJournalLine(const std::string &text, bool scramble) {
  std::string entity;
  entity.reserve(text.size() + 8);
  appendEntityOfLine(entity, text);
  if (!scramble) return entity;
  std::string bytes = appendCheckHex(entity);
  if (!getJournalLineCry().encode(bytes)) return entity;
  return "z=" + strToHex(bytes);
}

std::string decodeJournalLine(const std::string &stored) {
  std::string line = stored;
  if (line.size() >= 2 && line[0] == 'z' && line[1] == '=') {
    const size_t comma = line.find(',', 2);
    const std::string hex = line.substr(2, comma == std::string::npos ? std::string::npos : comma - 2);
    std::string bytes;
    if (hex.size() <= 2 || !hexToStr(bytes, hex) || !getJournalLineCry().decode(bytes) || bytes.size() < 2)
      return std::string();
    if (!stripCheckHex(bytes)) return std::string();
    line = std::move(bytes);
  }
  if (!line.empty() && (static_cast<unsigned char>(line[0]) == 30 || line.find('&') != std::string::npos)) {
    std::u16string wide;
    if (entityTextToWide(line, wide)) return utf16ToUtf8(wide);
  }
  // (Returned by name: a conditional would copy the line.)
  if (isAscii(line) || isValidUtf8(line)) return line;
  return ansiToUtf8(line);
}

std::string journalTimeStamp() { return journalTimeStampOf(sysNow()); }

std::string journalTimeStampOf(TDateTime now) {
  int year, month, day, hour, minute, second, msec;
  decodeDate(now, year, month, day);
  decodeTime(now, hour, minute, second, msec);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\xC2\xA0%02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

std::string utcTimeCode() { return doubleToBase32Str(sysNowUTC()); }

// ---- TLogFile -----------------------------------------------------------------------

TAccessProtection *TLogFile::lockObject() const {
  return owner ? owner->accessProtection() : defaultAccessProtection();
}

namespace {

// What an object's stamp was found in (rule 6): the hold of the lock, the
// lock object's write count and the stamp then. Only objects whose stamp is
// trusted have an entry.
struct TTrustedStamp {
  uint64_t hold = 0;
  uint64_t writes = 0;
  TFileStamp stamp;
};

// Never freed: journal objects that live until the program ends ask it in
// their destructors.
std::unordered_map<const TLogFile *, TTrustedStamp> &trustedStamps() {
  static auto *map = new std::unordered_map<const TLogFile *, TTrustedStamp>();
  return *map;
}

void trustStamp(const TLogFile *file, const TAccessProtection *lock) {
  if (lock && lock->held && lock->holdId != 0)
    trustedStamps()[file] = TTrustedStamp{lock->holdId, lock->writeCount, file->stamp};
  else
    trustedStamps().erase(file);
}

bool stampTrusted(const TLogFile *file, const TAccessProtection *lock) {
  const auto &map = trustedStamps();
  const auto it = map.find(file);
  return it != map.end() && lock && lock->held && lock->holdId == it->second.hold &&
         lock->writeCount == it->second.writes && file->stamp.size == it->second.stamp.size &&
         file->stamp.lastWrite == it->second.stamp.lastWrite;
}

// Every write of a journal file makes every object look at its file again.
void noteWrite(const TLogFile *file, TAccessProtection *lock) {
  trustedStamps().erase(file);
  if (lock) ++lock->writeCount;
}

// Every file object of the process, for the bytes they wrote without a
// sync and the lines they hold back. Never freed, as the map above.
std::vector<TLogFile *> &liveFiles() {
  static auto *files = new std::vector<TLogFile *>();
  return *files;
}

}  // namespace

TLogFile::TLogFile() { liveFiles().push_back(this); }

bool syncWrittenJournals() {
  bool ok = true;
  // (A copy: a file object made or ended meanwhile must not move the list
  // under the loop.)
  const std::vector<TLogFile *> files = liveFiles();
  for (TLogFile *file : files)
    if (file->hasUnsyncedBytes()) ok = file->syncWritten() && ok;
  return ok;
}

void writeHeldJournalLines(const TAccessProtection *lock, bool syncNow) {
  if (!lock) return;
  // (A copy, as for the syncs.)
  const std::vector<TLogFile *> files = liveFiles();
  for (TLogFile *file : files)
    if (!file->pending.empty() && !file->writeDisabled && file->lockObject() == lock) {
      if (syncNow) file->flush(true);
      else file->writeAhead(true);
    }
}

TLogFile::~TLogFile() {
  flush(true);
  closeKept();
  // Gone with the object: what it could not sync stays as the append left it.
  trustedStamps().erase(this);
  std::erase(liveFiles(), this);
}

bool TLogFile::changedOnDisk() const {
  if (!lines) return true;
  return !sameStamp(currentStamp(fileName), stamp);
}

bool TLogFile::addLine(const std::string &text, bool scramble) {
  if (text.empty()) return true;
  load();
  if (!lines) lines = std::make_unique<TQStringList>();
  lines->appendUnchecked(std::string(text));
  if (broken) {
    showJournalError("#221c", fileName);
    return false;
  }
  if (pending.capacity() < kPendingStep) pending.reserve(kPendingStep);
  pending += encodeJournalLine(text, scramble);
  pending += "\r\n";
  flushWhenFull();
  return true;
}

TQStringList *TLogFile::getLines() {
  if (!fileName.empty() && changedOnDisk()) {
    flush(true);
    load();
  }
  if (!lines) lines = std::make_unique<TQStringList>();
  return lines.get();
}

bool TLogFile::flush(bool quiet) { return appendPending(quiet, true); }

bool TLogFile::writeAhead(bool quiet) {
  writeBehind_ = true;
  const bool ok = appendPending(quiet, false);
  writeBehind_ = false;
  return ok;
}

void TLogFile::keepAhead(int64_t from, bool madeFile, bool madeHeader) {
  if (aheadFrom_ < 0) {
    aheadFrom_ = from;
    aheadMadeFile_ = madeFile;
    aheadMadeHeader_ = madeHeader;
    ahead_.swap(pending);
  } else {
    ahead_ += pending;
  }
  pending.clear();
}

void TLogFile::dropAhead() {
  ahead_ = std::string();
  aheadFrom_ = -1;
  aheadMadeFile_ = aheadMadeHeader_ = false;
}

void TLogFile::takeBackAhead() {
  if (aheadFrom_ < 0) return;
  closeKept();
  if (aheadMadeFile_) {
    fsRemove(fileName, nullptr);
  } else if (const int fd = fsOpen(fileName, O_WRONLY, 0, nullptr); fd >= 0) {
    if (ftruncate(fd, off_t(aheadFrom_)) != 0) {
    }
    fsClose(fd, fileName, nullptr);
  }
  if (aheadMadeHeader_ && lines && lines->Count() > 0) lines->Delete(0);
  ahead_ += pending;
  pending.swap(ahead_);
  dropAhead();
  // The file is no longer as this object last saw it: read again before
  // its lines are used.
  noteWrite(this, lockObject());
  stamp = TFileStamp{};
  stamp.size = -2;
}

bool TLogFile::syncWritten() {
  closeKept();
  if (!unsynced_) return true;
  TFsError err;
  const int fd = fsOpen(fileName, O_WRONLY, 0, &err);
  const bool ok = fd >= 0 && fsFsync(fd, fileName, &err);
  if (fd >= 0) fsClose(fd, fileName, nullptr);
  if (ok || (fd < 0 && err.err == ENOENT)) {
    unsynced_ = false;
    dropAhead();
    return true;
  }
  takeBackAhead();
  TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "TLogFile.flush()", err.text(), fileName);
  return false;
}

void TLogFile::closeKept() {
  if (keptFd_ < 0) return;
  fsClose(keptFd_, fileName, nullptr);
  keptFd_ = -1;
}

bool TLogFile::appendToKept(TAccessProtection *lock, bool sync, bool &ok) {
  if (keptFd_ < 0) return false;
  if (!lock || !lock->held || lock->holdId != keptHold_ || lock->writeCount != keptWrites_) {
    closeKept();
    return false;
  }
  noteWrite(this, lock);
  TFsError err;
  ok = fsWriteAll(keptFd_, pending.data(), pending.size(), fileName, &err);
  if (ok && sync) ok = fsFsync(keptFd_, fileName, &err);
  if (!ok) {
    // No half line may stay behind for the retry to append to.
    if (ftruncate(keptFd_, off_t(keptEnd_)) != 0) {
    }
    closeKept();
    TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "TLogFile.flush()", err.text(), fileName);
    return true;
  }
  const int64_t from = keptEnd_;
  keptEnd_ += int64_t(pending.size());
  keptWrites_ = lock->writeCount;
  if (writeBehind_) fsStartDiskWrite(keptFd_, from, pending.size());
  // (Bytes appended behind lines written ahead go with them.)
  if (!sync && (writeBehind_ || aheadFrom_ >= 0)) keepAhead(from, false, false);
  if (sync) dropAhead();
  pending.clear();
  if (sync) {
    pending.shrink_to_fit();
    closeKept();
  } else if (writeBehind_) {
    // (The lines of a save: no more follow in this hold.)
    pending.shrink_to_fit();
  }
  unsynced_ = !sync;
  // (Kept only after an append that found the file as this object last
  // saw it: the stamp follows the file.)
  stamp = stampOfOpenFile(keptFd_, fileName);
  trustStamp(this, lock);
  return true;
}

bool TLogFile::appendPending(bool quiet, bool sync) {
  if (pending.empty()) {
    // The room an append inside a deferral kept is given back at its end.
    if (sync) {
      pending.shrink_to_fit();
      closeKept();
    }
    return !sync || syncWritten();
  }
  // Bytes this object wrote before are synced even when nothing more may be
  // written.
  if (writeDisabled || fileName.empty()) {
    closeKept();
    if (sync) syncWritten();
    return false;
  }
  if (broken) {
    closeKept();
    if (sync) syncWritten();
    if (!quiet) showJournalError("#221a", fileName);
    return false;
  }
  TAccessProtection *lock = lockObject();
  // Held before this append: the file may stay open for the next one.
  const bool heldBefore = lock && lock->held;
  int32_t token = 0;
  if (!TAccessProtection::Start(lock, nullptr, token)) {
    closeKept();
    return false;
  }
  if (bool written = false; appendToKept(lock, sync, written)) {
    TAccessProtection::Stop(lock, token);
    return written;
  }
  resolveStaleSaveIntent(lock);

  const TFileStamp before = currentStamp(fileName);
  const bool unchanged = sameStamp(before, stamp);
  noteWrite(this, lock);
  TFsError err;
  bool ok = false;
  int fd = -1;
  off_t startSize = 0;
  bool created = false;
  if (before.size < 0) {
    const std::string folder = fsFolderOf(fileName);
    if (ensureFolder(folder)) {
      fd = fsCreateExclusive(fileName, 0666, &err);
      if (fd >= 0) {
        created = true;
      } else if (err.err == EEXIST) {
        err.clear();
      }
    }
  }
  // What the file needs before the entries: an empty file its header line
  // (else the first entry would be read as the header and lost); a file that
  // ends inside a line (an append that died half-way) a line end, so the
  // first entry starts a line of its own and keeps its readable time.
  const char *lead = "";
  size_t leadLength = 0;
  if (fd < 0 && !created) {
    fd = fsOpen(fileName, O_RDWR, 0, &err);
    if (fd >= 0) {
      startSize = lseek(fd, 0, SEEK_END);
      char last = '\n';
      if (startSize == 0) {
        lead = kHeader;
        leadLength = 3;
      } else if (startSize < 0 || pread(fd, &last, 1, startSize - 1) != 1) {
        fsClose(fd, fileName, nullptr);
        fd = -1;
      } else if (last != '\n' && last != '\r') {
        lead = "\r\n";
        leadLength = 2;
      }
    }
  }
  if (fd >= 0) {
    ok = true;
    if (created) ok = fsWriteAll(fd, kHeader, 3, fileName, &err);
    if (ok && leadLength > 0) ok = fsWriteAll(fd, lead, leadLength, fileName, &err);
    if (ok) ok = fsWriteAll(fd, pending.data(), pending.size(), fileName, &err);
    if (ok && sync) ok = fsFsync(fd, fileName, &err);
    if (ok && writeBehind_) fsStartDiskWrite(fd, int64_t(startSize), (created ? 3 : leadLength) + pending.size());
    if (!ok) {
      // No half line may stay behind for the retry to append to.
      if (ftruncate(fd, startSize) != 0) {
      }
    }
    if (ok && !sync && unchanged && heldBefore && lock->held) {
      keptFd_ = fd;
      keptHold_ = lock->holdId;
      keptEnd_ = int64_t(startSize) + int64_t(created ? 3 : leadLength) + int64_t(pending.size());
    } else {
      fsClose(fd, fileName, nullptr);
    }
    if (!ok && created) fsRemove(fileName, nullptr);
  }
  if (ok) {
    if (!sync && (writeBehind_ || aheadFrom_ >= 0))
      keepAhead(int64_t(startSize), created, created || (startSize == 0 && leadLength > 0));
    if (sync) dropAhead();
    pending.clear();
    // An append the bound forces inside a deferral keeps the room for the
    // block's next lines: freed and taken again at every bound, it was
    // fresh memory each time a long block (an import) passed the bound.
    // (The lines a save writes ahead are the last of its hold.)
    if (sync || writeBehind_) pending.shrink_to_fit();
    // A sync of the file covers what was written before it.
    unsynced_ = !sync;
    if (created || (startSize == 0 && leadLength > 0)) {
      // The lines in memory are only the ones this object added; the header
      // line it just wrote comes first, so lines are numbered here as every
      // reader of the file numbers them.
      if (!lines) lines = std::make_unique<TQStringList>();
      lines->Insert(0, "\x01");
    }
    if (unchanged) {
      stamp = currentStamp(fileName);
      trustStamp(this, lock);
    }
    keptWrites_ = lock->writeCount;
  } else {
    TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "TLogFile.flush()", err.text(), fileName);
  }
  TAccessProtection::Stop(lock, token);
  return ok;
}

void TLogFile::convertFormerUtf16() {
  // Only a file that starts with the UTF-16 mark is read whole here.
  {
    const int fd = fsOpen(fileName, O_RDONLY, 0, nullptr);
    if (fd < 0) return;
    std::string mark;
    const bool marked = readBytesAt(fd, 0, 2, mark) && mark == "\xFF\xFE";
    fsClose(fd, fileName, nullptr);
    if (!marked) return;
  }
  std::string bytes;
  if (loadFileToString(bytes, fileName) != rOk) return;
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    return;
  std::string out;
  size_t p = 2;
  static const std::string wideBreak("\r\0\n\0", 4);
  while (p < bytes.size()) {
    const size_t a = bytes.find(wideBreak, p);
    const size_t b = bytes.find("\r\n", p);
    std::string line;
    if (a != std::string::npos && (b == std::string::npos || a <= b)) {
      line = toUtf8Line(bytes.substr(p, a - p), true);
      p = a + 4;
    } else if (b != std::string::npos) {
      line = toUtf8Line(bytes.substr(p, b - p), false);
      p = b + 2;
    } else {
      const std::string rest = bytes.substr(p);
      line = toUtf8Line(rest, rest.size() % 2 == 0 && rest.find('\0') != std::string::npos);
      p = bytes.size();
    }
    // Every line becomes 7-bit entity text; a former "z=" line is scrambled.
    const bool wasScrambled = line.size() >= 2 && line[0] == 'z' && line[1] == '=';
    out += encodeJournalLine(line, wasScrambled);
    out += "\r\n";
  }
  TFsReplaceOptions options;
  options.keepBak = true;
  TFsError err;
  noteWrite(this, lockObject());
  if (!fsReplaceFile(fileName, out.data(), out.size(), options, &err))
    TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "TLogFile.load()", err.text(), fileName);
}

bool TLogFile::load() {
  if (fileName.empty()) return false;
  if (lines && stampTrusted(this, lockObject())) return true;
  if (lines && sameStamp(currentStamp(fileName), stamp)) {
    trustStamp(this, lockObject());
    return true;
  }
  TAccessProtection *lock = lockObject();
  int32_t token = 0;
  if (!TAccessProtection::Start(lock, nullptr, token)) return false;
  resolveStaleSaveIntent(lock);

  const TFileStamp now = currentStamp(fileName);
  if (lines && readAppended()) {
    cache.reset();
    stamp = now;
    trustStamp(this, lock);
    TAccessProtection::Stop(lock, token);
    return true;
  }
  convertFormerUtf16();
  cache.reset();
  lines = std::make_unique<TQStringList>();
  const TFileStamp before = currentStamp(fileName);
  const TStandardResult r = loadFileToStringlist(fileName, lines.get(), false, false, 0);
  if (r == rOk) {
    stamp = before;
    trustStamp(this, lock);
    markWholeRead(before);
  } else if (r == rFileNotFound) {
    stamp = TFileStamp{};
    trustStamp(this, lock);
  } else {
    broken = true;
    writeDisabled = true;
    TAccessProtection::Stop(lock, token);
    showJournalError("#221b", fileName, getResultText(r));
    return false;
  }
  TAccessProtection::Stop(lock, token);
  decodeStoredLines(*lines, 0);
  return true;
}

void TLogFile::markWholeRead(const TFileStamp &read) {
  read_.bytes = -1;
  const int fd = fsOpen(fileName, O_RDONLY, 0, nullptr);
  if (fd < 0) return;
  struct stat st {};
  std::string head, tail;
  // Still the file as it was read: the same size and last-write time as
  // before the read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && int64_t(st.st_size) == read.size &&
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == read.lastWrite;
  const int64_t size = ok ? int64_t(st.st_size) : 0;
  const size_t n = size_t(std::min<int64_t>(size, int64_t(kMarkBytes)));
  ok = ok && readBytesAt(fd, 0, n, head) && readBytesAt(fd, size - int64_t(n), n, tail);
  fsClose(fd, fileName, nullptr);
  // A file that ends inside a line is read whole again next time (its last
  // line is not finished); so is one still in the former UTF-16 form.
  if (!ok || (size > 0 && !endsWithLineEnd(tail)) || head.rfind("\xFF\xFE", 0) == 0) return;
  read_.bytes = size;
  read_.lines = lines->Count();
  read_.device = uint64_t(st.st_dev);
  read_.inode = uint64_t(st.st_ino);
  read_.head = std::move(head);
  read_.tail = std::move(tail);
}

bool TLogFile::readAppended() {
  if (!lines || read_.bytes < 0 || read_.lines > lines->Count()) return false;
  const int fd = fsOpen(fileName, O_RDONLY, 0, nullptr);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == read_.device &&
            uint64_t(st.st_ino) == read_.inode && int64_t(st.st_size) > read_.bytes;
  const int64_t size = ok ? int64_t(st.st_size) : 0;
  std::string seen;
  ok = ok && readBytesAt(fd, 0, read_.head.size(), seen) && seen == read_.head;
  ok = ok && readBytesAt(fd, read_.bytes - int64_t(read_.tail.size()), read_.tail.size(), seen) && seen == read_.tail;
  TQStringList added;
  ok = ok && ::lseek(fd, off_t(read_.bytes), SEEK_SET) == off_t(read_.bytes) &&
       loadAnsiFileToStringlist(fd, size - read_.bytes, &added, 0) == rOk;
  // The new end, noted for the next read.
  std::string tail;
  const size_t n = size_t(std::min<int64_t>(size, int64_t(kMarkBytes)));
  ok = ok && readBytesAt(fd, size - int64_t(n), n, tail);
  fsClose(fd, fileName, nullptr);
  // Anything else (a zero byte, a read error) is left to the whole read,
  // which tells of it.
  if (!ok) return false;
  while (lines->Count() > read_.lines) lines->Delete(lines->Count() - 1);
  const int32_t from = lines->Count();
  for (int32_t i = 0; i < added.Count(); ++i) {
    std::string text;
    added.swapLineText(i, text);
    lines->appendUnchecked(std::move(text));
  }
  decodeStoredLines(*lines, from);
  if (endsWithLineEnd(tail)) {
    read_.bytes = size;
    read_.lines = lines->Count();
    read_.tail = std::move(tail);
  } else {
    read_.bytes = -1;
  }
  return true;
}

bool TLogFile::rewrite(bool scramble) {
  closeKept();
  pending.clear();
  // The lines were changed in memory: no read may build on them.
  read_.bytes = -1;
  if (fileName.empty() || writeDisabled) return false;
  std::string out;
  out.reserve(kRewriteStep);
  if (lines) {
    for (const auto &item : lines->items()) {
      if (out.capacity() - out.size() < item.text.size() * 2 + 64) out.reserve(out.capacity() + kRewriteStep);
      out += encodeJournalLine(item.text, scramble);
      out += "\r\n";
    }
  }
  TAccessProtection *lock = lockObject();
  int32_t token = 0;
  if (!TAccessProtection::Start(lock, nullptr, token)) return false;
  resolveStaleSaveIntent(lock);
  bool ok = ensureFolder(fsFolderOf(fileName));
  TFsError err;
  TFsStamp fresh;
  noteWrite(this, lock);
  if (ok) ok = fsReplaceFile(fileName, out.data(), out.size(), TFsReplaceOptions{}, &err, &fresh);
  if (ok) {
    stamp.size = fresh.size;
    stamp.lastWrite = fresh.lastWriteNs;
    // The replacement was synced; bytes appended to the old file went with it.
    unsynced_ = false;
  } else {
    // The lines in memory are not what the file holds: read it again next time.
    stamp = TFileStamp{};
    stamp.size = -2;
    TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "TLogFile.rewrite()", err.text(), fileName);
  }
  TAccessProtection::Stop(lock, token);
  return ok;
}

// ---- TLogFilesList -------------------------------------------------------------------

TLogFilesList::~TLogFilesList() {
  closeAll();
  if (protection_) releaseAccessProtection(protection_);
}

void TLogFilesList::setAccessProtection(TAccessProtection *protection) {
  if (protection_) releaseAccessProtection(protection_);
  protection_ = nullptr;
  if (protection) attachAccessProtection(protection->path, protection_);
}

TAccessProtection *TLogFilesList::accessProtection() const {
  return protection_ ? protection_ : defaultAccessProtection();
}

void TLogFilesList::setup(const std::string &newFolder, const std::string &newPrefix, const std::string &newExtension,
                          bool newYearFolders) {
  if (newFolder == folder && newPrefix == prefix && newExtension == extension && newYearFolders == yearFolders) return;
  closeAll();
  folder = newFolder;
  prefix = newPrefix;
  extension = newExtension;
  yearFolders = newYearFolders;
}

void TLogFilesList::fileNameOf(std::string &name, const std::string &key) const {
  name.clear();
  if (folder.empty() || key.empty() || extension.empty()) return;
  name = folder;
  if (name.back() != '/' && name.back() != '\\') name += '/';
  if (yearFolders) name += key.substr(0, 4) + "/";
  name += prefix + key + extension;
  name = toSystemPath(name);
}

TLogFile *TLogFilesList::getLogFile(const std::string &key, bool create) {
  for (TObject *object : *this) {
    auto *file = static_cast<TLogFile *>(object);
    if (file && sameFileKey(file->key, key)) return file;
  }
  if (!create) return nullptr;
  auto file = std::make_unique<TLogFile>();
  file->key = key;
  file->owner = this;
  fileNameOf(file->fileName, key);
  file->writeDisabled = writeDisabled;
  TLogFile *raw = file.get();
  if (add(std::move(file)) < 0) return nullptr;
  return raw;
}

bool TLogFilesList::addLine(const std::string &key, const std::string &text, bool scramble) {
  TLogFile *file = getLogFile(key, true);
  if (!file) return false;
  if (!file->addLine(text, scramble)) return false;
  if (deferCount == 0 && !holdUntilSaved) return file->flush(false);
  return true;
}

TQStringList *TLogFilesList::getLines(const std::string &key) {
  TLogFile *file = getLogFile(key, true);
  return file ? file->getLines() : nullptr;
}

void TLogFilesList::flushAll(bool force, bool resetDefer) {
  if (writeDisabled) {
    // Nothing is written, but what was written before is still synced.
    if (deferCount == 0 || force)
      for (TObject *object : *this)
        if (object) static_cast<TLogFile *>(object)->syncWritten();
    return;
  }
  if (resetDefer) deferCount = 0;
  if ((deferCount > 0 || holdUntilSaved) && !force) return;
  for (TObject *object : *this)
    if (object) static_cast<TLogFile *>(object)->flush(false);
}

void TLogFilesList::setWriteEnabled(bool enabled) {
  writeDisabled = !enabled;
  for (TObject *object : *this)
    if (object) static_cast<TLogFile *>(object)->writeDisabled = !enabled;
}

void TLogFilesList::beginDefer() { ++deferCount; }

void TLogFilesList::endDefer() {
  if (deferCount > 0) --deferCount;
  // (An inner block's end, the usual one, returns at once.)
  if (deferCount == 0) flushAll(false, false);
}

void TLogFilesList::closeAll() { clear(); }

// ---- Save intents ----------------------------------------------------------------------

namespace {

// The snapshot as the intent names it: device, inode, size and write time;
// "-" when there is none. Every save replaces the file by a new one, so an
// equal text means it was not replaced.
std::string snapshotIdentity(const std::string &snapshot) {
  struct stat st {};
  if (::stat(toSystemPath(snapshot).c_str(), &st) != 0) return "-";
  return std::to_string(uint64_t(st.st_dev)) + " " + std::to_string(uint64_t(st.st_ino)) + " " +
         std::to_string(int64_t(st.st_size)) + " " +
         std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

struct TIntentFile {
  std::string fileName;
  int64_t startSize = -1;  // -1: the file was not there
  TLogFile *file = nullptr;
};

// The intents of saves running in this process, by lock object.
struct TActiveIntent {
  std::string intentFile;
  std::string snapshot, identityBefore;
  std::vector<TIntentFile> files;
};
std::unordered_map<const TAccessProtection *, TActiveIntent> &activeIntents() {
  static auto *map = new std::unordered_map<const TAccessProtection *, TActiveIntent>();
  return *map;
}

// Cuts a journal file back to the size it had before an append (removes
// it when it was not there). Every object of the file reads it again.
void cutBack(const TIntentFile &f, TAccessProtection *lock) {
  const std::string path = toSystemPath(f.fileName);
  if (f.startSize < 0) {
    fsRemove(f.fileName, nullptr);
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && int64_t(st.st_size) > f.startSize) {
      TFsError err;
      const int fd = fsOpen(f.fileName, O_WRONLY, 0, &err);
      bool ok = fd >= 0 && ftruncate(fd, off_t(f.startSize)) == 0;
      if (ok) ok = fsFsync(fd, f.fileName, &err);
      if (fd >= 0) fsClose(fd, f.fileName, nullptr);
      if (!ok)
        TStatusMsgList::addStatus(globalStatusList, 4, rFileWriteErr, "resolveSaveIntent()", err.text(), f.fileName);
    }
  }
  for (TLogFile *file : liveFiles())
    if (file->fileName == f.fileName) {
      noteWrite(file, lock);
      file->stamp = TFileStamp{};
      file->stamp.size = -2;
    }
}

}  // namespace

std::string saveIntentFileOf(const std::string &lockFile) {
  if (lockFile.empty()) return std::string();
  const size_t dot = lockFile.rfind('.');
  const size_t slash = lockFile.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return lockFile + ".wpj";
  return lockFile.substr(0, dot) + ".wpj";
}

bool beginSaveIntent(TAccessProtection *lock, const std::string &snapshot) {
  if (!lock || lock->path.empty() || activeIntents().count(lock)) return false;
  TActiveIntent intent;
  intent.intentFile = saveIntentFileOf(lock->path);
  intent.snapshot = snapshot;
  intent.identityBefore = snapshotIdentity(snapshot);
  std::string text = "S\t" + intent.identityBefore + "\t" + snapshot + "\n";
  for (TLogFile *file : liveFiles()) {
    if (file->pending.empty() || file->writeDisabled || file->broken || file->fileName.empty() ||
        file->lockObject() != lock)
      continue;
    struct stat st {};
    const int64_t size = ::stat(toSystemPath(file->fileName).c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
    intent.files.push_back({file->fileName, size, file});
    text += "F\t" + std::to_string(size) + "\t" + file->fileName + "\n";
  }
  if (intent.files.empty()) return false;
  // Synced before the first append: whatever of the appends reaches the
  // disk, the intent naming them is there first.
  TFsError err;
  const int fd = fsOpen(intent.intentFile, O_WRONLY | O_CREAT | O_TRUNC, 0666, &err);
  bool ok = fd >= 0 && fsWriteAll(fd, text.data(), text.size(), intent.intentFile, &err) &&
            fsFsync(fd, intent.intentFile, &err);
  if (fd >= 0) fsClose(fd, intent.intentFile, nullptr);
  if (!ok)
    TStatusMsgList::addStatus(globalStatusList, 3, rFileWriteErr, "beginSaveIntent()", err.text(),
                              intent.intentFile);
  // (Kept even when it could not be written: the save still cuts off its
  // own appends when the snapshot cannot be written.)
  activeIntents()[lock] = std::move(intent);
  return true;
}

void endSaveIntent(TAccessProtection *lock, bool saved, const TLogFilesList *rollBack) {
  auto it = activeIntents().find(lock);
  if (it == activeIntents().end()) return;
  TActiveIntent intent = std::move(it->second);
  activeIntents().erase(it);
  // A save that replaced the file and then failed (the folder's sync) keeps
  // its entries: the file holds their changes.
  if (!saved && snapshotIdentity(intent.snapshot) == intent.identityBefore)
    for (const TIntentFile &f : intent.files) {
      const bool ofRollBack = rollBack && std::find(liveFiles().begin(), liveFiles().end(), f.file) !=
                                              liveFiles().end() && f.file->owner == rollBack;
      if (ofRollBack) cutBack(f, lock);
    }
  fsRemove(intent.intentFile, nullptr);
}

void resolveStaleSaveIntent(TAccessProtection *lock) {
  if (!lock || lock->path.empty() || activeIntents().count(lock)) return;
  const std::string intentFile = saveIntentFileOf(lock->path);
  struct stat st {};
  if (::stat(toSystemPath(intentFile).c_str(), &st) != 0) return;
  std::string text;
  if (loadFileToString(text, intentFile) != rOk) return;
  std::string snapshotBefore;
  std::vector<TIntentFile> files;
  bool whole = !text.empty() && text.back() == '\n';
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("S\t", 0) == 0) {
      snapshotBefore = line.substr(2);
    } else if (line.rfind("F\t", 0) == 0) {
      const size_t tab = line.find('\t', 2);
      if (tab == std::string::npos) continue;
      TIntentFile f;
      f.fileName = line.substr(tab + 1);
      f.startSize = wholeNumberOr(line.substr(2, tab - 2), -1);
      files.push_back(f);
    }
  }
  // Named in the intent, the snapshot is the one before the save: the save
  // died before it replaced it, and what it appended records no saved
  // state. (An intent cut short was never followed by an append: it is
  // synced before the first one.)
  std::string snapshot;
  const bool died = whole && !snapshotBefore.empty() && !files.empty();
  if (died) {
    // The first line names the snapshot: "<identity>\t<path>".
    const size_t tab = snapshotBefore.find('\t');
    if (tab != std::string::npos) {
      snapshot = snapshotBefore.substr(tab + 1);
      snapshotBefore.erase(tab);
    }
    if (!snapshot.empty() && snapshotIdentity(snapshot) == snapshotBefore) {
      for (const TIntentFile &f : files) cutBack(f, lock);
      TStatusMsgList::addStatus(globalStatusList, 3, rOk, "resolveSaveIntent()",
                                "Journal lines of a save that did not reach the snapshot were removed", snapshot);
    }
  }
  fsRemove(intentFile, nullptr);
}
