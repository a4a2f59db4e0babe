// Time travel: writing the monthly journal, replaying it, difference lists,
// rebuilding a database from the monthly copies and the start of the
// read-only time-travel instance.
//
// Why the entries bypass the journal files' in-memory line list: a
// TLogFile reads its whole file again before every added line when another
// workstation appended meanwhile, and keeps every line in memory. Nobody
// reads this journal's lines through the list (replay reads the file
// itself), so on a shared month file of tens of thousands of entries that
// would turn every flush into a read of the month. The entries therefore go
// straight into the file object's pending text and are appended by the same
// flush (under the same lock, with the same header for a new file and the
// same 80,000-byte limit, which the journal of a store's changes does not
// apply: they wait for the save), which leaves the file exactly as addLine
// would.
//
// Replay applies entries in file order; entries of several workstations may
// be slightly out of order by their moments, so reading goes on for 100 timed
// lines after the first one later than the target, still applying those that
// are not later.

#include "data/TimeBackUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/PgmSetUnit.h"
#include "base/ProgressShareUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/UnitVT100.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/RtlDate.h"

bool timeTravelActive = false;
double timeTravelMoment = 0;

namespace {

constexpr size_t kPendingStep = 100000;
constexpr size_t kReadBuffer = 64512;

// Set while a time-travel rebuild replays its journal: the replay reports its
// reading to the progress hook.
bool replayShowsProgress = false;

bool parseInt32(std::string_view text, int32_t &value) {
  // The usual id or user: plain digits, read at once.
  if (int64_t plain = 0; plainDigits(text, plain) && plain <= 2147483647) {
    value = static_cast<int32_t>(plain);
    return true;
  }
  value = 0;
  return parseWholeNumber(text, value, true);
}

int64_t parseInt64Or0(std::string_view text) { return wholeNumberOr(text, 0, true); }

// The file name with its extension replaced (the extension is what follows
// the last dot of the last path element).
std::string withExtension(const std::string &file, const std::string &extension) {
  const size_t slash = file.find_last_of("/\\");
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + extension;
  return file.substr(0, dot) + extension;
}

// Reads a text file line by line (CR, LF or CR LF end a line) through a
// fixed buffer, so that reading can stop early without touching the rest.
class TLineReader {
 public:
  explicit TLineReader(const std::string &file) : file_(file) { fd_ = fsOpen(file, O_RDONLY, 0, nullptr); }
  ~TLineReader() {
    if (fd_ >= 0) fsClose(fd_, file_, nullptr);
  }
  bool isOpen() const { return fd_ >= 0; }

  // From now on each filling of the buffer tells the progress hook how many
  // bytes of the file are read, and the window is let process its events
  // about every 100 ms: a month's journal can take seconds to read.
  void reportProgress() {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return;
    progressTotal_ = st.st_size > 0 ? st.st_size : 1;
    uiHooks().progress(std::string(), 0, progressTotal_);
    lastPump_ = std::chrono::steady_clock::now();
  }

  // The next line without its end; false when the file is used up.
  bool next(std::string &line) {
    std::string_view view;
    if (!nextView(view, line)) return false;
    if (view.data() != line.data()) line.assign(view);
    return true;
  }

  // next without a copy: the line is viewed where it stands in the read
  // buffer, or gathered in spill when it reaches over the buffer's end;
  // valid until the next call.
  bool nextView(std::string_view &line, std::string &spill) {
    bool plain = false;
    return nextView(line, spill, plain, [] {});
  }

  // nextView that also tells whether the line is ASCII without "&" (a
  // journal line with nothing to decode), found in the same look at its
  // bytes that finds its end, and calls beforeRefill before the read buffer
  // is filled again: views of earlier lines that stand in it end there.
  template <typename BeforeRefill>
  bool nextView(std::string_view &line, std::string &spill, bool &plain, BeforeRefill &&beforeRefill) {
    spill.clear();
    bool any = false;
    bool spilled = false;
    bool special = false;  // a byte from 128 up or "&" seen in the line so far
    for (;;) {
      if (pos_ >= size_) {
        if (eof_) {
          line = spill;  // the last line, without an end
          plain = !special;
          return any;
        }
        beforeRefill();
        const int64_t n = fsReadAll(fd_, buffer_.data(), buffer_.size(), file_, nullptr);
        pos_ = 0;
        size_ = n > 0 ? static_cast<size_t>(n) : 0;
        if (n < static_cast<int64_t>(buffer_.size())) eof_ = true;
        if (progressTotal_ > 0) progressRead(n > 0 ? n : 0);
        continue;
      }
      if (skipLF_) {
        skipLF_ = false;
        if (buffer_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      const char *start = buffer_.data() + pos_;
      const char *stop = buffer_.data() + size_;
      // The first CR or LF ends the line.
      const char *p = lineEnd(start, stop, special);
      any = true;
      if (p == stop) {
        spill.append(start, p);
        spilled = true;
        pos_ = size_;
        continue;
      }
      if (spilled) {
        spill.append(start, p);
        line = spill;
      } else {
        line = std::string_view(start, static_cast<size_t>(p - start));
      }
      plain = !special;
      skipLF_ = *p == '\r';
      pos_ = static_cast<size_t>(p - buffer_.data()) + 1;
      return true;
    }
  }

  // True when the text stands in the read buffer (a line viewed where it
  // stands there, not gathered in spill or elsewhere).
  bool holds(std::string_view text) const {
    const std::less<const char *> before;
    return !before(text.data(), buffer_.data()) && !before(buffer_.data() + buffer_.size(), text.data() + text.size());
  }

 private:
  void progressRead(int64_t n) {
    progressDone_ = std::min(progressDone_ + n, progressTotal_);
    uiHooks().progress(std::string(), eof_ ? progressTotal_ : progressDone_, progressTotal_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < std::chrono::milliseconds(100)) return;
    lastPump_ = now;
    uiHooks().processMessages();
  }

  // The first CR or LF from start on (stop when there is none); special
  // gets whether a byte before it is from 128 up or "&". Looked at 64
  // bytes at a time, and 16 at a time where the end lies.
  static const char *lineEnd(const char *start, const char *stop, bool &special) {
    const auto *p = reinterpret_cast<const unsigned char *>(start);
    const auto *end = reinterpret_cast<const unsigned char *>(stop);
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), amp = _mm_set1_epi8('&');
    // 64 bytes without a line end at a time; the piece that holds the end
    // is looked at again 16 bytes at a time below.
    const auto ends16 = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)); };
    const auto odd16 = [&](__m128i v) { return _mm_or_si128(v, _mm_cmpeq_epi8(v, amp)); };
    for (; end - p >= 64; p += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                    b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                    c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)),
                    d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
      const __m128i ends = _mm_or_si128(_mm_or_si128(ends16(a), ends16(b)), _mm_or_si128(ends16(c), ends16(d)));
      if (_mm_movemask_epi8(ends) != 0) break;
      const __m128i odd = _mm_or_si128(_mm_or_si128(odd16(a), odd16(b)), _mm_or_si128(odd16(c), odd16(d)));
      // A byte from 128 up is negative here: caught by its top bit.
      if (_mm_movemask_epi8(odd) != 0) special = true;
    }
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(ends16(v)));
      const unsigned odd = static_cast<unsigned>(_mm_movemask_epi8(odd16(v)));
      if (ends != 0) {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(ends));
        if ((odd & ((1u << at) - 1)) != 0) special = true;
        return reinterpret_cast<const char *>(p + at);
      }
      if (odd != 0) special = true;
    }
#endif
    for (; p < end; ++p) {
      if (*p == '\r' || *p == '\n') break;
      if (*p >= 0x80 || *p == '&') special = true;
    }
    return reinterpret_cast<const char *>(p);
  }

  std::string file_;
  int fd_ = -1;
  std::string buffer_ = std::string(kReadBuffer, '\0');
  size_t pos_ = 0;
  size_t size_ = 0;
  bool eof_ = false;
  bool skipLF_ = false;
  int64_t progressTotal_ = 0;  // the file's size once progress is reported, else 0
  int64_t progressDone_ = 0;
  std::chrono::steady_clock::time_point lastPump_;
};

}  // namespace

// ---- the journal -------------------------------------------------------------------------------

TTimebackLog::TTimebackLog(const std::string &timeTravelFolder, TAccessProtection *protection) {
  setup(timeTravelFolder, "", ".tbl", true);
  if (protection) setAccessProtection(protection);
}

TTimebackLog::~TTimebackLog() {
  if (writeDisabled) return;
  flushAll(true, true);
  noteGapState();
}

std::string monthKeyOf(double moment) {
  int year = 0, month = 0, day = 0;
  decodeDate(moment, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", year, month);
  return text;
}

const std::string &TTimebackLog::monthKeyFor(double moment) {
  const uint64_t bits = std::bit_cast<uint64_t>(moment);
  if (keptMomentValid_ && bits == keptMomentBits_) return keptMonthKey_;
  keptMomentBits_ = bits;
  keptMomentValid_ = true;
  // The key depends on the moment's day alone: decoded again only when the
  // day leaves the kept month.
  const int64_t ms = dateTimeToMs(moment);
  const int64_t dayNumber = ms / 86400000LL - (ms % 86400000LL < 0 ? 1 : 0);
  if (keptMonthEnd_ > keptMonthFirst_ && dayNumber >= keptMonthFirst_ && dayNumber < keptMonthEnd_)
    return keptMonthKey_;
  int year = 0, month = 0, day = 0;
  decodeDate(moment, year, month, day);
  keptMonthKey_ = monthKeyOf(moment);
  keptMonthFirst_ = keptMonthEnd_ = 0;
  if (day >= 1 && daysInMonth(year, month) > 0) {
    keptMonthFirst_ = dayNumber - (day - 1);
    keptMonthEnd_ = keptMonthFirst_ + daysInMonth(year, month);
  }
  return keptMonthKey_;
}

void TTimebackLog::useMomentText(double moment) {
  const uint64_t momentBits = std::bit_cast<uint64_t>(moment);
  if (lastMomentSize_ == 0 || momentBits != lastMomentBits_) {
    lastMomentSize_ = uint8_t(writeDoubleBase32(lastMomentText_, moment) - lastMomentText_);
    lastMomentBits_ = momentBits;
  }
}

void TTimebackLog::appendEntry(std::string &pending, int64_t id, std::string_view recordLine) const {
  char head[64];
  std::memcpy(head, lastMomentText_, sizeof lastMomentText_);
  char *end = head + lastMomentSize_;
  *end++ = ';';
  end = writeDecimal(end, id);
  *end++ = ';';
  end = writeDecimal(end, currentUserId);
  *end++ = '\t';
  const size_t before = pending.size();
  pending.append(head, size_t(end - head));
  if (!appendJournalLineTail(pending, recordLine)) {
    pending.resize(before);
    appendJournalLine(pending, std::string(head, end).append(recordLine));
  }
  // (Two bytes put one by one: no call for them.)
  pending.push_back('\r');
  pending.push_back('\n');
}

void TTimebackLog::beginBatch() {
  if (batchDepth_++ == 0) batchMoment_ = sysNowUTC();
}

void TTimebackLog::endBatch() {
  if (batchDepth_ > 0 && --batchDepth_ == 0) batchMoment_ = 0;
}

std::string TTimebackLog::writeJournalLine(int64_t id, std::string_view recordLine) {
  const double moment = batchDepth_ > 0 ? batchMoment_ : sysNowUTC();
  // Copied: a month change below must not alter the key this entry went to.
  const std::string key = monthKeyFor(moment);

  // A month copy that is missing although the month's journal already holds
  // entries was lost: made again now, it is valid only from now on.
  lateSnapshotFrom_ = 0;
  if (!sameFileKey(key, lastSnapshotKey)) {
    std::string copy;
    monthlySnapshotName(this, copy, moment);
    if (!copy.empty() && !fileExistsW(copy) && journalHasEntries(withExtension(copy, ".tbl")))
      lateSnapshotFrom_ = moment;
  }
  if (unwrittenFrom_ == 0) unwrittenFrom_ = moment;
  TLogFilesList::beginDefer();
  TLogFile *file = getLogFile(key, true);
  if (file) {
    std::string &pending = file->pending;
    if (pending.capacity() < kPendingStep) pending.reserve(kPendingStep);
    useMomentText(moment);
    appendEntry(pending, id, recordLine);
    file->flushWhenFull();
  }
  endDefer();

  if (sameFileKey(key, lastSnapshotKey)) return std::string();
  std::string snapshot;
  monthlySnapshotName(this, snapshot, moment);
  if (snapshot.empty()) return std::string();
  if (fileExistsW(snapshot)) {
    lastSnapshotKey = key;
    return std::string();
  }
  return snapshot;
}

bool TTimebackLog::batchAsksForNoCopy() {
  return batchDepth_ > 0 && !lastSnapshotKey.empty() && sameFileKey(monthKeyFor(batchMoment_), lastSnapshotKey);
}

void TTimebackLog::writeJournalLines(const std::vector<std::pair<int64_t, std::string_view>> &entries) {
  if (entries.empty()) return;
  TLogFile *file = batchAsksForNoCopy() ? getLogFile(monthKeyFor(batchMoment_), true) : nullptr;
  if (!file) {
    TRecordJournal::writeJournalLines(entries);
    return;
  }
  // What writeJournalLine does for each entry of a batch whose month copy
  // exists, done once: the moment, its period and file are the batch's.
  const double moment = batchMoment_;
  lateSnapshotFrom_ = 0;
  if (unwrittenFrom_ == 0) unwrittenFrom_ = moment;
  TLogFilesList::beginDefer();
  std::string &pending = file->pending;
  useMomentText(moment);
  // The room for all of them taken at once: a save of an import journals
  // tens of thousands of lines, and the text would move each time it grew.
  size_t room = pending.size();
  for (const auto &entry : entries) room += entry.second.size() + lastMomentSize_ + 48;
  if (pending.capacity() < room) pending.reserve(room);
  for (const auto &[id, recordLine] : entries) {
    appendEntry(pending, id, recordLine);
    file->flushWhenFull();
  }
  endDefer();
}

std::string TTimebackLog::currentPeriod() const { return monthKeyOf(sysNowUTC()); }

void TTimebackLog::endDefer() {
  TLogFilesList::endDefer();
  // Entries held for the store's save are looked at by afterSave.
  if (deferCount > 0 || writeDisabled || holdUntilSaved) return;
  noteGapState();
  if (failureTold_) return;
  for (TObject *object : *this) tellIfNotWritten(static_cast<TLogFile *>(object));
}

void TTimebackLog::afterSave(bool saved) {
  if (!saved) {
    for (TObject *object : *this)
      if (auto *file = static_cast<TLogFile *>(object)) file->pending.clear();
    return;
  }
  // The save wrote them ahead of the snapshot; what is left (entries of a
  // journal under another lock file than the store's) goes now.
  flushAll(true, false);
  if (writeDisabled) return;
  noteGapState();
  if (failureTold_) return;
  for (TObject *object : *this) tellIfNotWritten(static_cast<TLogFile *>(object));
}

void TTimebackLog::noteGapState() {
  bool unwritten = false;
  for (TObject *object : *this) {
    const auto *file = static_cast<TLogFile *>(object);
    unwritten = unwritten || !file->pending.empty() || file->hasUnsyncedBytes();
  }
  if (unwritten == gapNoted_) {
    if (!unwritten) unwrittenFrom_ = 0;
    return;
  }
  if (unwrittenFrom_ > 0) noteJournalGap(folder, unwrittenFrom_, unwritten);
  gapNoted_ = unwritten;
  if (!unwritten) unwrittenFrom_ = 0;
}

std::string journalGapFile(const std::string &timeTravelFolder) {
  std::string name = timeTravelFolder;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name.empty() ? std::string() : name + ".gap";
}

namespace {

// This workstation in a gap line: computer and process.
std::string gapOwner() {
  std::string owner = sysEnv().computerName() + "/" + std::to_string(getpid());
  std::replace(owner.begin(), owner.end(), ';', '_');
  std::replace(owner.begin(), owner.end(), '\r', '_');
  std::replace(owner.begin(), owner.end(), '\n', '_');
  return owner;
}

}  // namespace

void noteJournalGap(const std::string &timeTravelFolder, double from, bool open) {
  const std::string file = journalGapFile(timeTravelFolder);
  if (file.empty()) return;
  const std::string line = doubleToBase32Str(from) + ";" + gapOwner() + (open ? ";open\r\n" : ";closed\r\n");
  // One short append: lines of several workstations never mix.
  const int fd = fsOpen(file, O_WRONLY | O_CREAT | O_APPEND, 0644, nullptr);
  if (fd < 0) return;
  if (fsWriteAll(fd, line.data(), line.size(), file, nullptr)) fsFsync(fd, file, nullptr);
  fsClose(fd, file, nullptr);
}

std::vector<double> openJournalGaps(const std::string &timeTravelFolder) {
  std::vector<double> gaps;
  const std::string file = journalGapFile(timeTravelFolder);
  if (file.empty() || !fileExistsW(file)) return gaps;
  TLineReader reader(file);
  if (!reader.isOpen()) return gaps;
  std::map<std::string, double> open;  // "<moment>;<workstation>" -> moment
  std::string line;
  while (reader.next(line)) {
    const size_t last = line.rfind(';');
    if (last == std::string::npos) continue;
    const std::string gap = line.substr(0, last), state = line.substr(last + 1);
    const double from = base32StrToDouble(gap.substr(0, gap.find(';')));
    if (!(from > 0) || !std::isfinite(from)) continue;
    if (state == "open")
      open[gap] = from;
    else if (state == "closed")
      open.erase(gap);
  }
  for (const auto &g : open) gaps.push_back(g.second);
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

void TTimebackLog::tellIfNotWritten(TLogFile *file) {
  if (failureTold_ || !file || (file->pending.empty() && !file->hasUnsyncedBytes())) return;
  failureTold_ = true;
  std::string text;
  getMultiItemsDBText(text, 44);
  uiHooks().showMessage(TMsgKind::Warning, "", text + "\r" + file->fileName);
}

TTimebackLog *attachTimebackLog(TMiniDB *db, const std::string &timeTravelFolder) {
  if (!db) return nullptr;
  auto log = std::make_unique<TTimebackLog>(timeTravelFolder, db->accessProtection);
  // Its entries reach the disk only with the save that writes their changes.
  log->holdUntilSaved = true;
  TTimebackLog *raw = log.get();
  db->timebackLog = std::move(log);
  return raw;
}

void monthlySnapshotName(const TTimebackLog *journal, std::string &name, double moment) {
  name.clear();
  if (!journal) return;
  journal->fileNameOf(name, monthKeyOf(moment));
  if (!name.empty()) name = withExtension(name, ".qda");
}

namespace {

// Walks the entries of an open journal (its first line is a header) and hands
// each one not later than the moment to visit, as decoded text with its
// moment. Entries may stand slightly out of order, so the walk goes on for 100
// lines past the first later one. visit returns false to stop; the text it
// gets is valid until it returns.
template <typename Visit, typename BeforeRefill>
void walkJournalUpTo(TLineReader &reader, double moment, Visit visit, BeforeRefill beforeRefill) {
  int32_t countdown = 2147483647;
  std::string spill, decoded;
  std::string_view raw;
  bool first = true;
  bool plain = false;
  while (countdown > 0 && reader.nextView(raw, spill, plain, beforeRefill)) {
    if (first) {
      first = false;
      continue;
    }
    // Entity text back to UTF-8 ("=&#30;" gives the marker byte back); a
    // line of an older journal that is not UTF-8 is read as Windows-1252.
    // A line with nothing to decode (not ciphered, no entity or marker, UTF-8
    // already) is taken where it stands.
    std::string_view text = raw;
    const bool plainHead = !raw.empty() && raw[0] != '\x1e' && raw.substr(0, 2) != "z=";
    if (!plainHead ||
        (!plain && (raw.find('&') != std::string_view::npos || !isValidUtf8(raw)))) {
      decoded = decodeJournalLine(std::string(raw));
      text = decoded;
    }
    // The moment: at most 15 characters of the head (up to the tab), ending
    // at its first ";".
    const size_t headEnd = std::min(text.find('\t'), text.size());
    const double when = base32TextToDouble(text.substr(0, std::min<size_t>({text.find(';'), headEnd, 15})));
    if (when == 0) continue;
    if (std::isnan(when) || when > moment) {
      if (countdown > 100) countdown = 100;
    } else if (!visit(text, when)) {
      break;
    }
    --countdown;
  }
}

template <typename Visit>
void walkJournalUpTo(TLineReader &reader, double moment, Visit visit) {
  walkJournalUpTo(reader, moment, visit, [] {});
}

// True when the journal holds an entry not later than the moment.
bool journalHasEntryUpTo(const std::string &journalFile, double moment);

}  // namespace

bool journalHasEntries(const std::string &journalFile) {
  return fileExistsW(journalFile) && journalHasEntryUpTo(journalFile, 2958465.0);
}

double monthCopyValidFrom(const std::string &copyFile) {
  TLineReader reader(copyFile);
  if (!reader.isOpen()) return 0;
  const std::string prefix = std::string(kMonthCopyValidFrom) + "=";
  std::string line;
  while (reader.next(line))
    if (line.compare(0, prefix.size(), prefix) == 0) return base32StrToDouble(line.substr(prefix.size()));
  return 0;
}

namespace {

bool journalHasEntryUpTo(const std::string &journalFile, double moment) {
  TLineReader reader(journalFile);
  if (!reader.isOpen()) return false;
  bool found = false;
  walkJournalUpTo(reader, moment, [&](std::string_view, double) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace

bool forEachJournalEntry(const std::string &journalFile,
                         const std::function<void(double moment, int64_t id, const std::string &recordLine)> &visit) {
  if (journalFile.empty()) return false;
  TLineReader reader(journalFile);
  if (!reader.isOpen()) return false;
  std::string raw;
  bool first = true;
  while (reader.next(raw)) {
    if (first) {
      first = false;
      continue;
    }
    const std::string text = decodeJournalLine(raw);
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    const std::string head = text.substr(0, tab);
    const size_t semi1 = head.find(';');
    const double when = base32StrToDouble(head.substr(0, std::min<size_t>(semi1, 15)));
    if (when == 0 || std::isnan(when) || semi1 == std::string::npos) continue;
    const size_t semi2 = head.find(';', semi1 + 1);
    int32_t id = 0;
    parseInt32(head.substr(semi1 + 1, semi2 == std::string::npos ? std::string::npos : semi2 - semi1 - 1), id);
    if (id <= 0) continue;
    visit(when, id, text.substr(tab + 1));
  }
  return true;
}

namespace {

// The bytes a journal line holds: entity text (7-bit, with TAB and the
// marker byte), or UTF-8 where an older writer left it so; no other control
// byte.
bool journalBytesOnly(std::string_view raw) {
  bool high = false;
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && c != 30 && (c < 32 || c == 127)) return false;
    high = high || c > 127;
  }
  return !high || isValidUtf8(raw);
}

// The id of a journal line's head "<moment>;<id>;<user>" when it reads
// whole; 0 otherwise.
int64_t idOfWholeHead(std::string_view head, double &moment) {
  moment = 0;
  const size_t semi1 = head.find(';');
  if (semi1 == 0 || semi1 == std::string_view::npos || semi1 > 13) return 0;
  const size_t semi2 = head.find(';', semi1 + 1);
  if (semi2 == std::string_view::npos || semi2 == semi1 + 1 || semi2 - semi1 - 1 > 10) return 0;
  moment = base32StrToDouble(std::string(head.substr(0, semi1)));
  if (!(moment > 0) || !std::isfinite(moment)) return 0;
  int64_t id = 0;
  for (size_t k = semi1 + 1; k < semi2; ++k) {
    if (head[k] < '0' || head[k] > '9') return 0;
    id = id * 10 + (head[k] - '0');
  }
  std::string_view user = head.substr(semi2 + 1);
  if (!user.empty() && user[0] == '-') user.remove_prefix(1);
  if (user.empty() || user.size() > 19) return 0;
  for (const char c : user)
    if (c < '0' || c > '9') return 0;
  return id > 0 && id <= 2147483647 ? id : 0;
}

// A record line that reads whole: every quoted item is closed, no TAB (a
// line an append was glued to), and its fields name the id and a class.
bool recordLineReadsWhole(const std::string &line, int64_t id) {
  if (line.find('\t') != std::string::npos) return false;
  const size_t n = line.size();
  for (size_t k = 0; k < n;) {
    while (k < n && static_cast<unsigned char>(line[k]) <= 32) ++k;
    if (k >= n) break;
    if (line[k] == '"') {
      ++k;
      for (;;) {
        if (k >= n) return false;
        if (line[k] == '"') {
          if (k + 1 < n && line[k + 1] == '"') {
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        ++k;
      }
      if (k < n && line[k] != ',' && static_cast<unsigned char>(line[k]) > 32) return false;
    } else {
      while (k < n && line[k] != ',' && static_cast<unsigned char>(line[k]) > 32) ++k;
    }
    if (k < n && line[k] == ',') ++k;
  }
  TQStringList fields;
  recordLineToFields(line, &fields);
  std::string value;
  fields.getValue(value, 'i');
  if (value != std::to_string(id)) return false;
  fields.getValue(value, 'c');
  int64_t cls = 0;
  return plainDigits(value, cls) && cls >= 1 && cls <= 255;
}

}  // namespace

bool forEachSavedJournalEntry(const std::string &journalFile,
                              const std::function<void(double moment, int64_t id, const std::string &recordLine)> &visit,
                              std::vector<int64_t> *heldIds) {
  if (journalFile.empty()) return false;
  const int fd = fsOpen(journalFile, O_RDONLY, 0, nullptr);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  bool read = ::fstat(fd, &st) == 0;
  if (read && st.st_size > 0) {
    bytes.resize(static_cast<size_t>(st.st_size));
    const int64_t got = fsReadAll(fd, bytes.data(), bytes.size(), journalFile, nullptr);
    read = got >= 0;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  fsClose(fd, journalFile, nullptr);
  if (!read) return false;
  bool first = true;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find_first_of("\r\n", at);
    const bool ended = end != std::string::npos;
    const std::string_view raw(bytes.data() + at, (ended ? end : bytes.size()) - at);
    at = !ended ? bytes.size() : end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    if (first) {
      first = false;
      continue;
    }
    if (raw.empty()) continue;
    const bool bytesWhole = journalBytesOnly(raw);
    const std::string text = bytesWhole ? decodeJournalLine(std::string(raw)) : std::string(raw);
    const size_t tab = text.find('\t');
    double moment = 0;
    const int64_t id = idOfWholeHead(std::string_view(text).substr(0, std::min(tab, text.size())), moment);
    if (id == 0) continue;
    const std::string recordLine = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    if (ended && bytesWhole && recordLineReadsWhole(recordLine, id)) {
      visit(moment, id, recordLine);
    } else if (heldIds && tab != std::string::npos && journalBytesOnly(std::string_view(raw).substr(0, tab))) {
      heldIds->push_back(id);
    }
  }
  return true;
}

int32_t snapshotFileForTime(double moment, std::string &name) {
  name.clear();
  const auto *journal = DB ? dynamic_cast<const TTimebackLog *>(DB->timebackLog.get()) : nullptr;
  if (!journal) return 1;
  monthlySnapshotName(journal, name, moment);
  if (name.empty()) return 1;
  if (!fileExistsW(name)) {
    name.clear();
    return 2;
  }
  // A month's copy is kept at its first change and already holds it. A
  // moment before that change is shown from the month before instead: its
  // copy with the whole of its journal replayed is the database as it was
  // when this month began.
  if (!journalHasEntryUpTo(withExtension(name, ".tbl"), moment)) {
    int year = 0, month = 0, day = 0;
    decodeDate(moment, year, month, day);
    std::string before;
    monthlySnapshotName(journal, before, encodeDate(year, month, 1) - 1.0);
    if (!before.empty() && fileExistsW(before)) {
      name = before;
      return 0;
    }
  }
  // A copy made again after it was lost holds what was saved up to then:
  // an earlier moment of its month cannot be shown from it.
  const double validFrom = monthCopyValidFrom(name);
  if (validFrom > 0 && moment < validFrom) {
    name.clear();
    return 3;
  }
  return 0;
}

void TMiniDB::saveMonthlySnapshotIfMissing() {
  const auto *journal = dynamic_cast<const TTimebackLog *>(timebackLog.get());
  if (!journal) return;
  std::string name;
  const double now = sysNowUTC();
  monthlySnapshotName(journal, name, now);
  if (name.empty() || fileExistsW(name)) return;
  if (!ensureFolder(fsFolderOf(name))) return;
  saveMonthCopy(name, journalHasEntries(withExtension(name, ".tbl")) ? now : 0);
}

// ---- difference lists ----------------------------------------------------------------------------

void addJournalDiff(TMiniDB *db, TStrings *list, double moment, int64_t id, const std::string &recordLine,
                    int64_t userId) {
  if (!db || !list) return;
  auto change = std::make_unique<TJournalChange>();
  change->id = id;
  change->userId = userId;
  change->moment = moment;

  TQStringList oldFields;
  db->copyFieldsTo(id, &oldFields);
  oldFields.deleteValue("i");
  oldFields.deleteValue("c");

  TQStringList newFields;
  recordLineToFields(recordLine, &newFields);
  newFields.deleteValue("i");
  std::string value;
  newFields.getValue(value, "c");
  int32_t number = 0;
  parseInt32(value, number);
  change->recordClass = static_cast<uint8_t>(number);
  newFields.deleteValue("c");
  newFields.getValue(value, "ks");
  change->keysystemCode = parseInt64Or0(value);
  for (int32_t i = 0; i < newFields.Count(); ++i) {
    std::string field = newFields.Strings(i);
    if (field.find("=&#30;") == std::string::npos) continue;
    restoreMarker(field);
    newFields.Put(i, field);
  }

  for (int32_t i = oldFields.Count() - 1; i >= 0; --i) {
    const std::string key = oldFields.Names(i);
    if (key.empty()) continue;
    const std::string oldValue = oldFields.ValueFromIndex(i);
    const int32_t at = newFields.IndexOfName(key);
    const std::string newValue = at >= 0 ? newFields.ValueFromIndex(at) : std::string();
    if (newValue == oldValue) {
      if (at >= 0) newFields.Delete(at);
      continue;
    }
    if (newValue.empty()) {
      if (at >= 0)
        newFields.Put(at, key + "=(entfernt)");
      else
        newFields.Add(key + "=(entfernt)");
    }
    if (!oldValue.empty()) newFields.Add(key + "_old=" + oldValue);
  }
  list->AddObject(fieldsToRecordLine(&newFields), change.release());
}

void freeJournalDiffList(TStrings *list) {
  if (!list) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    delete list->Objects(i);
    list->PutObject(i, nullptr);
  }
  list->Clear();
}

// ---- replay ----------------------------------------------------------------------------------------

bool TMiniDB::replayJournalFile(const std::string &journalFile, double moment, bool apply, int64_t *userId,
                                TStrings *diffList) {
  if (journalFile.empty()) return false;
  if (userId) *userId = 0;
  TLineReader reader(journalFile);
  if (!reader.isOpen()) return false;
  if (replayShowsProgress) reader.reportProgress();
  if (diffList) diffList->BeginUpdate();
  const auto replay = [&](std::string_view text, double when) {
    // "<moment>;<id>;<user>" up to the tab, then the record line; both are
    // taken from the text in place.
    const size_t tab = text.find('\t');
    const std::string_view head = text.substr(0, std::min(tab, text.size()));
    std::string_view idPart, userPart;
    if (const size_t semi1 = head.find(';'); semi1 != std::string_view::npos) {
      const size_t semi2 = head.find(';', semi1 + 1);
      idPart = head.substr(semi1 + 1, semi2 == std::string_view::npos ? std::string_view::npos : semi2 - semi1 - 1);
      if (semi2 != std::string_view::npos) userPart = head.substr(semi2 + 1);
    }
    int32_t id = 0;
    parseInt32(idPart, id);
    // The id 0 carries an option line of the file (no record, so no change
    // of a record either).
    if (id == 0) {
      if (apply && tab != std::string::npos) setOptionLineFromJournal(text.substr(tab + 1));
    } else {
      // A read-only copy takes the record line where it stands.
      const bool inPlace = apply && !diffList && tab != std::string::npos &&
                           replaceRecordInPlace(id, text.substr(tab + 1));
      if (!inPlace) {
        const std::string recordLine(tab == std::string::npos ? std::string_view() : text.substr(tab + 1));
        if (diffList) {
          const int64_t user = parseInt64Or0(userPart);
          addJournalDiff(this, diffList, when, id, recordLine, user > 0 ? user : 0);
        }
        if (apply) setRecordFromLine(id, recordLine);
      }
    }
    if (userId) {
      int32_t user = 0;
      parseInt32(userPart, user);
      *userId = user;
    }
  };
  if (!apply || diffList || saveState != 4 || autoSave) {
    walkJournalUpTo(reader, moment, [&](std::string_view text, double when) {
      replay(text, when);
      return true;
    });
  } else {
    // A read-only copy puts each entry's line in place at once: the work
    // per entry is small beside the waits for the record's index slot, its
    // line's place and the line's memory, which lie at random places in a
    // large store, each found through the one before. Entries are therefore
    // replayed a few behind their reading, in the same order, and each
    // step of the way is asked for from memory while the entries before it
    // are replayed.
    constexpr size_t depth = 4;  // the entry replayed and three behind it
    // An entry's text is viewed where the reader holds it, and copied only
    // when it stands elsewhere (a decoded line, one gathered over the
    // buffer's end) or before the reader fills its buffer again.
    struct TAhead {
      std::string_view text;
      std::string own;
      double when = 0;
      int64_t id = 0;
      size_t lineSize = 0;  // of the record line behind the tab; 0 when not found
    };
    std::array<TAhead, depth> ahead;
    size_t first = 0, held = 0;
    // Every record the replay writes is marked once: room for a mark of
    // each record the copy holds, so that the list of marks is not moved
    // again and again while it grows (room never used is never touched).
    pendingIds_.reserve(pendingIds_.size() + dense_.size());
    // A line that outgrows its room takes the room another line outgrew
    // before it where one of about its size is left, instead of new memory,
    // and leaves its own room for a later one: the replay then allocates and
    // frees few lines. What is left over is freed when the replay ends.
    replayRooms_.resize(kRoomClasses);
    struct TRoomsGuard {
      TMiniDB &db;
      ~TRoomsGuard() { db.replayRooms_.clear(); }
    } roomsGuard{*this};
    // Step 0 asks for the record's slot, step 1 for its line's place (the
    // slot is there by then), step 2 for the line's memory.
    const auto prefetchStep = [&](const TAhead &entry, int step) {
      const int64_t id = entry.id;
      if (id <= 0 || static_cast<size_t>(id) >= dense_.size()) return;
      const TIdSlot &slot = dense_[static_cast<size_t>(id)];
      if (step == 0) {
        // A slot (and below, a line's item) may lie across two cache lines:
        // both are asked for.
        __builtin_prefetch(&slot);
        __builtin_prefetch(reinterpret_cast<const char *>(&slot + 1) - 1);
        return;
      }
      if (!lines || slot.line < 0 || slot.line >= lines->Count()) return;
      const std::string &line = lines->items()[static_cast<size_t>(slot.line)].text;
      if (step == 1) {
        __builtin_prefetch(&line);
        __builtin_prefetch(reinterpret_cast<const char *>(&line + 1) - 1);
        __builtin_prefetch(slot.display.data(), 1);
        return;
      }
      // A new line longer than the old one's room goes to other memory: of
      // the old one only the start is touched, should it be freed.
      const size_t reach = entry.lineSize > line.capacity() ? 1 : line.size();
      for (size_t at = 0; at < reach; at += 64) __builtin_prefetch(line.data() + at, 1);
      // The room the new line would take then is written over.
      if (reach == 1)
        if (const std::string *room = replayRoomFor(entry.lineSize))
          for (size_t at = 0; at < entry.lineSize; at += 64) __builtin_prefetch(room->data() + at, 1);
    };
    const auto replayFirst = [&] {
      const TAhead &entry = ahead[first];
      replay(entry.text, entry.when);
      first = (first + 1) % depth;
      --held;
    };
    const auto keep = [](TAhead &entry) {
      entry.own.assign(entry.text);
      entry.text = entry.own;
    };
    const auto beforeRefill = [&] {
      for (size_t k = 0; k < held; ++k) {
        TAhead &entry = ahead[(first + k) % depth];
        if (entry.text.data() != entry.own.data()) keep(entry);
      }
    };
    walkJournalUpTo(reader, moment, [&](std::string_view text, double when) {
      TAhead &entry = ahead[(first + held) % depth];
      entry.text = text;
      if (!reader.holds(text)) keep(entry);
      entry.when = when;
      // The id of the head "<moment>;<id>;...", for the look-ahead only.
      entry.id = 0;
      const size_t semi = text.find(';');
      size_t k = semi == std::string_view::npos ? text.size() : semi + 1;
      for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && entry.id < 100000000000LL; ++k)
        entry.id = entry.id * 10 + (text[k] - '0');
      // The record line's length, from the tab a few bytes on (the user's
      // number lies between).
      entry.lineSize = 0;
      for (const size_t stop = std::min(text.size(), k + 24); k < stop; ++k)
        if (text[k] == '\t') {
          entry.lineSize = text.size() - k - 1;
          break;
        }
      ++held;
      if (held < depth) return true;
      // The newest entry's slot, the one before's line place and the line
      // of the one replayed next; then the oldest is replayed.
      prefetchStep(ahead[(first + 3) % depth], 0);
      prefetchStep(ahead[(first + 2) % depth], 1);
      prefetchStep(ahead[(first + 1) % depth], 2);
      replayFirst();
      return true;
    }, beforeRefill);
    while (held > 0) replayFirst();
  }
  if (diffList) diffList->EndUpdate();
  return true;
}

bool TMiniDB::replayOwnJournal(double moment, bool apply, int64_t *userId, TStrings *diffList) {
  if (fileName.empty()) return false;
  return replayJournalFile(withExtension(fileName, ".tbl"), moment, apply, userId, diffList);
}

TTimeTravelRebuild::TTimeTravelRebuild(const std::string &copyFile, const std::string &waitText)
    : copyFile_(copyFile) {
  // The bar's two parts are the sizes of the two files: opening takes about
  // as long per byte of the copy as the replay per byte of the journal,
  // within a factor of two either way (both read and split lines and file
  // each by its record).
  const auto bytesOf = [](const std::string &file) {
    return file.empty() ? 0LL : std::max<long long>(getFileSize64(file), 0);
  };
  openPart_ = bytesOf(copyFile);
  // Without a copy named the journal is not known yet: the replay then takes
  // the whole of a bar of its own fine scale.
  whole_ = std::max(openPart_ + (copyFile.empty() ? 0LL : bytesOf(withExtension(copyFile, ".tbl"))), 1000LL);
  uiHooks().beginWait(waitText, false);
  uiHooks().progress(std::string(), 0, whole_);
}

TTimeTravelRebuild::~TTimeTravelRebuild() { uiHooks().endWait(); }

bool TTimeTravelRebuild::open(TMiniDB &db, const std::string &applicationName) {
  TProgressShare share(0, openPart_, whole_);
  db.loadShowsProgress = true;
  const bool opened = db.openFile(copyFile_, applicationName);
  db.loadShowsProgress = false;
  return opened;
}

bool TTimeTravelRebuild::replay(TMiniDB &db, double moment) {
  TProgressShare share(openPart_, whole_, whole_);
  replayShowsProgress = true;
  const bool read = db.replayOwnJournal(moment, true, nullptr, nullptr);
  replayShowsProgress = false;
  uiHooks().progress(std::string(), whole_, whole_);
  return read;
}

// ---- rebuild ---------------------------------------------------------------------------------------

bool TMiniDB::rebuildFromMonthlyJournals(const std::string &journalFolder, int32_t firstYear, int32_t firstMonth,
                                         int32_t lastYear, int32_t lastMonth) {
  // Nothing of the rebuild is journalled.
  timebackLog.reset();
  // Other workstations must not save while the file is rebuilt: a reload in
  // between would replace the half-rebuilt lines by their file.
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  flushCacheAndSaveDB();
  unselectRecord();

  std::string folderPath = toSystemPath(journalFolder);
  if (!folderPath.empty() && folderPath.back() != '/') folderPath += '/';
  auto monthFile = [&](int32_t year, int32_t month, const char *extension) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d-%02d", year, month);
    return folderPath + std::to_string(year) + "/" + key + extension;
  };

  const std::string ownFile = fileName;
  fileName = monthFile(firstYear, firstMonth, ".qda");
  const TStandardResult loaded = fileExistsW(fileName) ? loadFromQDA() : rFileNotFound;
  fileName = ownFile;
  if (loaded != rOk) {
    // The lines were emptied by the failed load: read the own file again so
    // that nothing is lost from memory either.
    fileStamp.size = -1;
    reloadDB();
    unlockDatabaseFile(token);
    return false;
  }
  std::string v;
  lines->getValue(v, "LastID");
  int32_t last = 0;
  parseInt32(v, last);
  lastId = last > 0 ? last : 0;
  clearPending();
  pendingHeaders_.clear();
  buildIndex();
  editStale_ = true;
  currentId = 0;
  editRecord->Clear();
  editDirty = false;

  const bool oldAutoSave = autoSave;
  autoSave = false;
  const double target = sysNowUTC() + 1.0;
  bool failed = false;
  for (int32_t year = firstYear; year <= lastYear; ++year) {
    const int32_t from = year == firstYear ? firstMonth : 1;
    const int32_t to = year == lastYear ? lastMonth : 12;
    for (int32_t month = from; month <= to; ++month) {
      if (!replayJournalFile(monthFile(year, month, ".tbl"), target, true, nullptr, nullptr)) {
        failed = true;
        break;
      }
    }
  }
  unselectRecord();
  autoSave = oldAutoSave;

  bool saved = false;
  if (!failed) {
    setHeaderLine("LastID", std::to_string(lastId));
    TResultRec rec;
    TFileStamp stamp;
    saved = saveToQDA("", rec, &stamp);
    if (saved) {
      fileStamp = stamp;
      loadedFile_ = fileName;
      rememberFileIdentity();
      clearPending();
      pendingHeaders_.clear();
      modified = false;
    }
  }
  saveState = 4;
  unlockDatabaseFile(token);
  return !failed && saved;
}

// ---- the time-travel instance ------------------------------------------------------------------------

std::string languageInForceArgument() {
  if (!lngEnvironment || !rootLanguages) return std::string();
  const std::string code = rootLanguages->getCodeByLanguage(lngEnvironment->currentLanguage);
  return code.empty() ? std::string() : "Lng=" + code;
}

int32_t buildTimeTravelArguments(double moment, const std::string &currentItems, std::vector<std::string> &args) {
  args.clear();
  std::string snapshot;
  const int32_t result = snapshotFileForTime(moment, snapshot);
  if (result != 0) return result;
  args.push_back("window=small");
  args.push_back("timetravel=" + doubleToBase32Str(moment));
  args.push_back("datafile=" + snapshot);
  args.push_back("datapath=" + getPgmSet().dataFolder);
  if (!currentItems.empty()) args.push_back("currentItems=" + currentItems);
  if (const std::string language = languageInForceArgument(); !language.empty()) args.push_back(language);
  // The user's sealed record goes through a one-time file, never the
  // command line, where every user of the machine could read it.
  std::string userLine;
  if (DB && currentUserId > 0) DB->getRecordLine(currentUserId, userLine);
  const std::string autoLogin = std::to_string(currentUserId) + ";;" +
                                sealText(static_cast<uint32_t>(currentUserId), userLine, true);
  std::string oneTimeName;
  if (writeOneTimeFile(autoLogin, oneTimeName)) args.push_back(std::string(kAutoLoginFileParam) + "=" + oneTimeName);
  args.push_back("multistart");
  return 0;
}

double monthCopyMadeAgainAfter(double moment) {
  const auto *journal = DB ? dynamic_cast<const TTimebackLog *>(DB->timebackLog.get()) : nullptr;
  if (!journal) return 0;
  std::string name;
  monthlySnapshotName(journal, name, moment);
  if (name.empty() || !fileExistsW(name)) return 0;
  const double validFrom = monthCopyValidFrom(name);
  return validFrom > moment ? validFrom : 0;
}

std::string timeTravelNotPossibleText(double moment, double validFrom) {
  std::string text;
  getMultiItemsDBTextWith(text, 46, localMomentText(moment));
  const std::string from = localMomentText(validFrom);
  for (size_t at = text.find("%2"); at != std::string::npos; at = text.find("%2", at + from.size()))
    text.replace(at, 2, from);
  return text;
}

int32_t buildTimeTravelStartLine(double moment, const std::string &currentItems) {
  std::vector<std::string> args;
  const int32_t result = buildTimeTravelArguments(moment, currentItems, args);
  if (result == 3) {
    // Every command that starts time travel gets this answer told here, so
    // none of them shows a wrong past or a bare refusal.
    uiHooks().showMessage(TMsgKind::Warning, "", timeTravelNotPossibleText(moment, monthCopyMadeAgainAfter(moment)));
    return result;
  }
  if (result != 0) return result;
  TPgmSet &pgm = getPgmSet();
  if (pgm.programFile.empty()) fillPgmSet(pgm);
  const bool started = runProgram(pgm.programFile, args, swShowNormal, false);
  const std::string prefix = std::string(kAutoLoginFileParam) + "=";
  for (const std::string &arg : args) {
    if (arg.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string oneTimeName = arg.substr(prefix.size());
    // Nobody will take the file when the start failed: remove it at once.
    // Otherwise the instance takes it at its start; should it never do so,
    // the file goes when its lifetime is over, so no secret stays on disk.
    if (!started) fsRemove(oneTimeFileFolder() + oneTimeName, nullptr);
    else removeOneTimeFileLater(oneTimeName);
  }
  return started ? result : 4;
}
