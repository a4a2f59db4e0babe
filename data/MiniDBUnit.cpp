// The record store: record lines, value coding, loading, saving and the
// edit cycle.
//
// NOTES ON THE DESIGN OF THE STORE
//
// 1. The snapshot file is only ever read whole and replaced whole (temporary
//    file, fsync, rename, folder fsync; ".bak" made before the rename). A
//    reader or a crash sees the whole old file or the whole new one.
//
// 2. Which file stamp tells a workstation to reload: the file's size and
//    last-write time (nanoseconds) as last loaded or saved (fileStamp), and
//    its inode. On a network share the time may be as coarse as one or two
//    seconds, so two saves of the same size within that time look alike by
//    size and time; but every save replaces the file by a new inode (write
//    to a temporary file, rename), so the inode tells them apart. After our
//    own save we take the stamp and inode of the file we wrote, never a
//    guess.
//
// 3. A save re-reads the snapshot under the lock: saveDB takes the ".wpf"
//    lock, compares the stamp once more and reloads when another workstation
//    saved since our last look, so a save never writes back an old copy of
//    records that this store did not change.
//
// 4. reloadDB never discards unsaved lines. Every line written back by a
//    flush since the last successful save is remembered (pendingIds_); a
//    reload puts those lines back on top of what it read. Inside a change
//    block (where saving waits for the block's end) a reload therefore keeps
//    the block's earlier changes. A new record whose id another workstation
//    has meanwhile used is appended as a second line of that id (the later
//    line is the record) and reported, so the other record stays in the file.
//
// 5. A vanished file blocks saving. Once a snapshot file was loaded, its
//    absence is an error (fileVanished), never a new empty database: the
//    lines in memory stay, saving is refused until the file is back, and the
//    reload that finds it again keeps the unsaved lines (4). Only the first
//    opening of a file may start a new database.
//
// 6. A flush whose record id lies beyond the reloaded store (another
//    workstation put back an older file) is kept: the record's line is
//    appended with its id, "LastID" raised, and the event reported in the
//    status list.
//
// 7. A record lock is released only by the caller that took it: the ".wpi"
//    file counts locks per process (ItemLockUnit); the store asks for the ids
//    it needs and gives back exactly those.
//
// 8. Nothing in a store object is process-wide except the lock-file object,
//    which is shared per path on purpose (the lock is re-entrant within the
//    process). The login state (currentUserId) is read, never written.
//
// 9. The index build is linear: one pass over the lines fills the arrays,
//    the display texts that routines make and the descriptions of classes
//    without a description routine, reading each line once while it is in
//    the cache (lines whose id lies above "LastID" are indexed after the
//    arrays have grown, in line order); the description routines then run
//    in one pass over the ids, once every display text is known. Only the
//    index items of a line are looked at, and nothing of it is copied. A
//    display text that is the record's name is decoded from its line when
//    it is first asked for, or before the line changes by other means than
//    a write of the texts: it is always the text the line gave.
//
// 10. A reload under the data-folder lock looks at the file once per hold.
//    While this process holds the lock no other workstation can save, so a
//    file found unchanged (or loaded, or saved) in a hold stays so until the
//    lock is given back; the next reload after that looks again. Other store
//    objects of this process share the lock (two stores on one file), so
//    each write of the file by a store is counted on the shared lock object
//    and makes the others look again too.
//
// 11. A link added to a long record costs the link, not the record. Such a
//    record comes back again and again (a building that every new person
//    links to): its fields are kept when another record is selected (as
//    are those of the few records left most recently, each as long as its
//    line is untouched; work that moves between a few records reads none
//    of their lines again), the ids of
//    the list appended to are kept in a set, and the appended text is
//    spliced into the written line in place. Whatever else changes the
//    fields or the line drops what was known, and the next change takes the
//    long way again: the file's bytes are always those that writing the
//    whole line gives. Splicing waits for a hold of the lock in which the
//    file was looked at (10), so the reload before a write-back never
//    replaces the line under it.
//
// 12. Every record line that changes is noted with a sequence number, so a
//    cache can ask which records changed since it was made
//    (changedRecordsSince): a write-back and a new record note their id
//    (markPending), a reload compares the lines it read with those it
//    replaces place by place, and every other replacement of the lines (a
//    load that was not compared, a closing) tells that nothing before it
//    can be answered. A store notes (and compares) only once somebody
//    follows its changes (recordChangeSequence was asked).
//
// 13. A read-only copy (save state 4, no automatic save) never saves,
//    journals or looks at its file before a write-back, so a whole record
//    line handed to it (setRecordFromLine, the time-travel replay) is put in
//    place at once (replaceRecordInPlace) instead of being selected, filled
//    and written back by the next flush: the lines, the index, the caches
//    and the pending marks come out as the long way leaves them.
//
// 14. The journals hold only states that reached the snapshot. The
//    time-travel entries of a store's changes are held in memory until the
//    save that writes them (holdUntilSaved); the save writes them, and the
//    action journal's lines its callers defer, ahead of the snapshot under
//    an intent file (LogFilesUnit's beginSaveIntent), so a crash after the
//    snapshot was replaced never leaves a change without its entry. A save
//    that fails cuts its time-travel entries off again and drops those
//    still held; a save that is refused drops them; the next save that
//    reaches the file journals the unsaved lines as they stand then. A
//    save that dies before it replaced the snapshot leaves its intent: the
//    next holder of the lock (at the latest the next opening of the folder)
//    cuts the appends it names off again.

#include "data/MiniDBUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/RtlDate.h"

int64_t currentUserId = 0;
void (*miniDBDestroyHook)(TMiniDB *db) = nullptr;

namespace {

const char *const whereLoad = "DB.loadFromQDA()";
const char *const whereReload = "DB.reloadDB()";
const char *const whereSave = "DB.saveDB()";
const char *const whereFlush = "DB.flushCache()";
const char *const whereFlushSave = "DB.flushCacheAndSaveDB()";

// The generations of all stores of the process come from one counter.
uint64_t nextStoreGeneration() {
  static uint64_t last = 0;
  return ++last;
}

void status(int32_t level, TStandardResult code, const char *where, const std::string &message,
            const std::string &data) {
  TStatusMsgList::addStatus(globalStatusList, level, code, where, message, data);
}

// The entry every flush leaves, from texts made once: a time-travel replay
// flushes once per journal entry, tens of thousands of times in a row. The
// texts are never destroyed, so a store that a global holds still flushes
// safely while the program ends.
void flushStatus() {
  static const std::string &where = *new std::string(whereFlush);
  static const std::string &none = *new std::string();
  TStatusMsgList::addStatus(globalStatusList, 0, rFctCall, where, none, none);
}

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (!table) {
    table = createMLStringList(lngGerman);
    table->addPhrase("MultiItemsDB", 0);
    table->addPhrase("Speichern der Datenbank fehlgeschlagen.", 1);
    table->addPhrase("Das Speichern wurde abgewiesen.", 2);
    table->addPhrase("Die Bearbeitung wurde abgewiesen.", 3);
    table->addPhrase("Es konnte kein Schreibzugriff reserviert werden.", 4);
    table->addPhrase("Ein betreffender Datensatz wird gerade am Arbeitsplatz %1 geändert.", 5);
    table->addPhrase("Bitte versuchen Sie es später nochmal.", 6);
    table->addPhrase("Datenbank-Ladefehler! Beenden Sie das Programm und reparieren Sie die Datei.", 7);
    table->addPhrase("Fehlerhaftes Dateiformat oder falsche Verschlüsselung.", 8);
    table->addPhrase(
        "Es konnte kein exklusiver Datenbankzugriff reserviert werden.#13#Warten Sie bis die Eingabe am "
        "Arbeitsplatz %1 beendet wurde.",
        9);
    // Damaged, cut or missing snapshot files, refused saves.
    table->addPhrase("Die Datenbankdatei ist beschädigt:", 10);
    table->addPhrase("Die Datei ist leer.", 11);
    table->addPhrase("Die Datei hat keinen Kopf (die Zeile LastID fehlt).", 12);
    table->addPhrase("Die Datei endet mitten in einer Zeile: sie wurde abgeschnitten.", 13);
    table->addPhrase("Die Datei enthält Null-Bytes.", 14);
    table->addPhrase("Zeilen, die nicht gelesen werden können: %1 (Zeilen-Nr. %2)", 15);
    table->addPhrase("Datensätze, die damit fehlen: %1", 16);
    table->addPhrase("Datensatz-Nummern liegen über LastID=%1 (bis %2).", 17);
    table->addPhrase("Eine Sicherung mit %1 Datensätzen liegt daneben:", 18);
    table->addPhrase("Ja: die Datenbank so wiederherstellen.", 19);
    table->addPhrase("Nein: die Datenbank nur lesen; es wird nichts gespeichert.", 20);
    table->addPhrase(
        "Übergehen: mit den lesbaren Daten weiterarbeiten. Die beschädigte Datei bleibt als Kopie erhalten.", 21);
    table->addPhrase("Es gibt keine brauchbare Sicherung (.bak) dieser Datei.", 22);
    table->addPhrase("Die Datenbank wurde aus der Sicherung wiederhergestellt:", 23);
    table->addPhrase("Die beschädigte Datei bleibt erhalten als:", 24);
    table->addPhrase("Die Datenbankdatei fehlt:", 25);
    table->addPhrase("Der Ordner enthält Daten dieser Datenbank; es wird keine neue, leere Datenbank angelegt:", 26);
    table->addPhrase("Nein: die Datenbank nicht öffnen.", 27);
    table->addPhrase("Zeilen mit Bytes, die kein UTF-8 sind, wurden als Windows-1252 gelesen: %1", 28);
    table->addPhrase("Die Änderungen wurden nicht gespeichert.", 29);
    table->addPhrase("Der Datenordner ist gerade an einem anderen Arbeitsplatz belegt; die Datenbank konnte nicht gelesen werden:",
                     30);
    table->addPhrase("Die Sicherung konnte nicht zurückgeholt werden:", 31);
    table->addPhrase("Die Datenbank wird mit den lesbaren Daten weitergeführt. Die beschädigte Datei bleibt erhalten als:", 32);
    // What a restore brings back, and from which copy.
    table->addPhrase("Eine Monatskopie der Zeitreise mit %1 Datensätzen liegt daneben:", 33);
    table->addPhrase("Dieser Arbeitsplatz hält eine unbeschädigte, neuere Kopie mit %1 Datensätzen im Speicher.", 34);
    table->addPhrase("Aus dem Zeitreise-Journal kommen %1 neuere Datensatz-Stände dazu, bis zur letzten gespeicherten Änderung vom %2.",
                     35);
    table->addPhrase("Zurück kommen %1 Datensätze; neue Datensätze erhalten Nummern ab %2.", 36);
    table->addPhrase("Was nach dem Stand dieser Kopie gespeichert wurde, kann nicht zurückgeholt werden: kein Zeitreise-Journal schließt an sie an.",
                     37);
    table->addPhrase("Die Kopfzeilen der Datei (keine Datensätze) kommen im Stand dieser Kopie zurück.", 38);
    table->addPhrase("Die beschädigte Datei bleibt als Kopie erhalten.", 39);
    table->addPhrase("Ja: diese Kopie aus dem Speicher zurückschreiben.", 40);
    table->addPhrase("Die Datenbank wurde aus der Kopie im Speicher dieses Arbeitsplatzes wiederhergestellt.", 41);
    table->addPhrase(
        "Sie bleiben in diesem Programm erhalten und werden beim nächsten Speichern geschrieben, sobald in den "
        "Datenordner wieder geschrieben werden kann (Schreibrechte, freier Platz auf dem Datenträger).",
        42);
    table->addPhrase("An der Stelle der Datenbankdatei steht ein Ordner.", 43);
    table->addPhrase(
        "Die Monatskopie der Zeitreise für %1 fehlte und wurde aus dem Stand vom %2 neu angelegt. Die Zeit davor "
        "in diesem Monat kann nicht wiederhergestellt werden: Zeitreise und Änderungsprotokoll zeigen sie nicht.",
        45);
    table->addPhrase("Die Datenbank ist nur zum Lesen geöffnet: es wird nichts gespeichert.", 47);
    table->addPhrase(
        "Die Zeitreise zum %1 ist nicht möglich: die Monatskopie dieses Monats fehlte und wurde am %2 neu angelegt. "
        "Die Zeit davor in diesem Monat kann nicht wiederhergestellt werden; eine Zeitreise ist ab dem %2 möglich.",
        46);
    table->addPhrase(
        "Änderungen werden nicht für die Zeitreise aufgezeichnet: das Zeitreise-Journal kann nicht geschrieben werden. "
        "Es wird bei jeder Änderung wieder versucht.",
        44);
    // What a restore takes from the damaged file, and a journal that missed saves.
    table->addPhrase(
        "Aus der beschädigten Datei kommen %1 Datensätze in dem Stand zurück, in dem sie zuletzt gespeichert wurden "
        "(ganze Zeilen, die keine Kopie und kein Journal neuer hat).",
        60);
    table->addPhrase(
        "Das Zeitreise-Journal hat eine Lücke ab dem %1: Änderungen, die gespeichert wurden, während es nicht "
        "geschrieben werden konnte, fehlen darin. Sie kommen nur zurück, soweit die Kopie oder die beschädigte Datei "
        "sie enthält; ältere Stände aus dem Journal werden nicht darübergelegt.",
        61);
  }
  return table;
}

bool asciiEqualNoCase(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The next item of a record line, by the comma-text reading rules: blanks
// (codes 0 to 32) before an item are skipped; a quoted item runs to the next
// single quote with doubled quotes turned into one; any other item runs to
// the next comma or blank; one comma after an item is skipped; a comma at the
// very end gives an empty last item. False when the line is used up.
// The characters that end an unquoted item: a comma and codes 0 to 32.
constexpr std::array<bool, 256> endsPlainItem = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c <= ' '; ++c) table[static_cast<size_t>(c)] = true;
  table[static_cast<size_t>(',')] = true;
  return table;
}();

// Where an unquoted item of a record line ends: the first comma or code 0
// to 32 from `at` on, eight bytes at a time (most items are unquoted). The lowest byte a word flags
// is exact (a borrow only flags bytes above a true one).
size_t endOfPlainItem(std::string_view line, size_t at) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const size_t n = line.size();
  const char *p = line.data();
  while (at + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + at, 8);
    const uint64_t commas = word ^ (ones * ',');
    const uint64_t flagged = (((word - ones * 0x21) & ~word) | ((commas - ones) & ~commas)) & highs;
    if (flagged != 0) return at + static_cast<size_t>(__builtin_ctzll(flagged) / 8);
    at += 8;
  }
  while (at < n && !endsPlainItem[static_cast<unsigned char>(p[at])]) ++at;
  return at;
}

// The first quote at or after `from`; the line's size when there is none.
// The quoted items before a name are short (coded dates and names): looked
// for sixteen bytes at a time in place, without a call per item.
inline size_t nextQuote(std::string_view line, size_t from) {
  const size_t n = line.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  for (; from + 16 <= n; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line.data() + from));
    if (const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))); hits != 0)
      return from + static_cast<size_t>(__builtin_ctz(hits));
  }
#endif
  if (from >= n) return n;
  const void *at = std::memchr(line.data() + from, '"', n - from);
  return at ? static_cast<size_t>(static_cast<const char *>(at) - line.data()) : n;
}

// The rest of a quoted item from i, just past its opening quote: returns
// where its text ends (the closing quote, or the line's end without one)
// and moves i past the closing quote; doubled tells whether the text holds
// doubled quotes.
inline size_t endOfQuotedItem(std::string_view s, size_t &i, bool &doubled) {
  const size_t n = s.size();
  while (i < n) {
    const size_t q = nextQuote(s, i);
    if (q >= n) break;
    if (q + 1 < n && s[q + 1] == '"') {
      doubled = true;
      i = q + 2;
      continue;
    }
    i = q + 1;
    return q;
  }
  i = n;
  return n;
}

struct TLineItems {
  std::string_view s;
  size_t i = 0;
  bool trailingEmpty = false;
  bool started = false;

  explicit TLineItems(std::string_view line) : s(line) {}

  // The next item's place in the line without copying it: [begin, end) is
  // its text, for a quoted item the text between the quotes with any doubled
  // quotes still doubled (`doubled` tells whether there are any).
  bool nextSpan(size_t &begin, size_t &end, bool &doubled) {
    doubled = false;
    const size_t n = s.size();
    if (!started) {
      started = true;
      while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    }
    if (trailingEmpty) {
      trailingEmpty = false;
      begin = end = i;
      return true;
    }
    if (i >= n) return false;
    if (s[i] == '"') {
      begin = ++i;
      end = endOfQuotedItem(s, i, doubled);
    } else {
      begin = i;
      end = i = endOfPlainItem(s, i);
    }
    while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    if (i < n && s[i] == ',') {
      ++i;
      while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
      if (i >= n) trailingEmpty = true;
    }
    return true;
  }

  // The text of a span found by nextSpan.
  void spanText(std::string &item, size_t begin, size_t end, bool doubled) const {
    item.assign(s.data() + begin, end - begin);
    if (!doubled) return;
    // Every doubled quote becomes one: the text between them moves down.
    const size_t n = item.size();
    size_t out = 0, k = 0;
    while (k < n) {
      const size_t q = item.find('"', k);
      const size_t stop = q == std::string::npos ? n : q + 1;
      if (out != k) std::memmove(&item[out], &item[k], stop - k);
      out += stop - k;
      if (q == std::string::npos) break;
      k = q + 1 < n && item[q + 1] == '"' ? q + 2 : q + 1;
    }
    item.resize(out);
  }

  bool next(std::string &item) {
    size_t begin = 0, end = 0;
    bool doubled = false;
    if (!nextSpan(begin, end, doubled)) {
      item.clear();
      return false;
    }
    spanText(item, begin, end, doubled);
    return true;
  }
};

// True when the item is "key=..." (key's ASCII letters without case); value
// gets the rest.
bool itemIsKey(const std::string &item, const char *key, size_t keyLength) {
  return item.size() > keyLength && item[keyLength] == '=' && asciiEqualNoCase(item.data(), key, keyLength);
}

// Decimal text as a 64-bit number; false when it is not one.
bool parseInt64(const std::string &text, int64_t &value) {
  // Ids and classes are plain digits: read those at once (up to 18 digits
  // cannot overflow); anything else (signs, blanks, prefixes) goes the
  // general way.
  if (plainDigits(text, value)) return true;
  const int64_t v = strToInt64OrMinus1(text);
  if (v == -1 && trimStr(text) != "-1") return false;
  value = v;
  return true;
}

int64_t int64Or0(const std::string &text) {
  int64_t v = 0;
  return parseInt64(text, v) ? v : 0;
}

uint8_t classFromText(const std::string &text) {
  int64_t v = 0;
  if (!parseInt64(text, v) || v < 0 || v > 255) return 0;
  return static_cast<uint8_t>(v);
}

// What the index needs of a record line: its id, class, active flag and
// where its name is (the stored name is taken from the line only when it is
// needed).

struct TLineFacts {
  int64_t id = 0;
  uint8_t recordClass = 0;
  bool active = true;
  bool hasName = false;
  bool nameDoubled = false;  // the quoted name holds doubled quotes
  uint32_t nameBegin = 0;    // the name's value in the line: [nameBegin, nameEnd)
  uint32_t nameEnd = 0;
};

// True when "v=" or "V=" may stand in the line at or after `from` (never
// false when it does). Eight bytes at a time: every "=" whose byte before is
// "v" or "V" is found at once, where a search for the letters or the signs
// would stop at each of the many that coded values hold.
bool holdsActiveKey(std::string_view line, size_t from) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const auto zeroBytes = [](uint64_t w) { return (w - ones) & ~w & highs; };
  const char *p = line.data();
  const size_t n = line.size();
  size_t i = from + 1;  // the "=" behind the earliest "v"
#if defined(__SSE2__)
  // Sixteen at a time where the processor has it (every x86-64 one does).
  const __m128i sign = _mm_set1_epi8('='), letter = _mm_set1_epi8('v'), lower = _mm_set1_epi8(0x20);
  const auto hits = [&](size_t at) {
    const __m128i signs = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
    const __m128i letters = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(signs, sign), _mm_cmpeq_epi8(_mm_or_si128(letters, lower), letter));
  };
  for (; i + 64 <= n; i += 64)
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hits(i), hits(i + 16)), _mm_or_si128(hits(i + 32), hits(i + 48)))))
      return true;
  for (; i + 16 <= n; i += 16)
    if (_mm_movemask_epi8(hits(i)) != 0) return true;
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t signs, letters;
    std::memcpy(&signs, p + i, 8);
    std::memcpy(&letters, p + i - 1, 8);
    // Each of the two tests may also mark a byte above a true hit in its
    // word, never miss one: a mark here only means a closer look.
    if ((zeroBytes(signs ^ (ones * '=')) & zeroBytes((letters | (ones * 0x20)) ^ (ones * 'v'))) != 0) return true;
  }
  for (; i < n; ++i)
    if (p[i] == '=' && (p[i - 1] | 0x20) == 'v') return true;
  return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// holdsActiveKey from the line's start, 64 bytes at a time where the
// processor has the 512-bit byte instructions: the loader asks it of every
// line of the file, and the last piece of a line is read masked, without a
// byte-by-byte tail.
__attribute__((target("avx512f,avx512bw"))) bool holdsActiveKey512(std::string_view line) {
  const char *p = line.data();
  const size_t n = line.size();
  const __m512i sign = _mm512_set1_epi8('='), letter = _mm512_set1_epi8('v'), lower = _mm512_set1_epi8(0x20);
  size_t i = 1;  // the "=" behind the first byte
  for (; i + 64 <= n; i += 64) {
    const __m512i signs = _mm512_loadu_si512(p + i), letters = _mm512_loadu_si512(p + i - 1);
    if ((_mm512_cmpeq_epi8_mask(signs, sign) & _mm512_cmpeq_epi8_mask(_mm512_or_si512(letters, lower), letter)) != 0)
      return true;
  }
  if (i >= n) return false;
  const __mmask64 rest = (__mmask64(1) << (n - i)) - 1;  // n - i < 64
  const __m512i signs = _mm512_maskz_loadu_epi8(rest, p + i), letters = _mm512_maskz_loadu_epi8(rest, p + i - 1);
  return (_mm512_cmpeq_epi8_mask(signs, sign) & _mm512_cmpeq_epi8_mask(_mm512_or_si512(letters, lower), letter)) != 0;
}
#endif

// holdsActiveKey(line, 0), by the widest means the processor has.
bool lineMayHoldActiveKey(std::string_view line) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasWideByteOps()) return holdsActiveKey512(line);
#endif
  return holdsActiveKey(line, 0);
}

// The id and class of a line that begins "i=<up to 18 digits>,c=<up to 3
// digits>" followed by a comma or the end, read as the item rules read
// them; the items then stand behind them. False (nothing changed) for any
// other line.
bool readIdAndClass(const std::string &line, TLineFacts &facts, TLineItems &items) {
  const size_t n = line.size();
  // A digit's value, or 10 and more for any other byte.
  const auto digitAt = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(line[k]) - '0'); };
  if (n < 7 || (line[0] | 0x20) != 'i' || line[1] != '=') return false;
  size_t k = 2;
  int64_t id = 0;
  for (const size_t stop = std::min<size_t>(20, n); k < stop;) {
    const unsigned d = digitAt(k);
    if (d > 9) break;
    id = id * 10 + d;
    ++k;
  }
  if (k == 2 || k + 3 >= n || line[k] != ',' || (line[k + 1] | 0x20) != 'c' || line[k + 2] != '=') return false;
  const size_t classFrom = k + 3;
  k = classFrom;
  int64_t cls = 0;
  for (const size_t stop = std::min(classFrom + 3, n); k < stop;) {
    const unsigned d = digitAt(k);
    if (d > 9) break;
    cls = cls * 10 + d;
    ++k;
  }
  if (k == classFrom || (k < n && line[k] != ',')) return false;
  facts.id = id;
  facts.recordClass = cls <= 255 ? static_cast<uint8_t>(cls) : 0;
  items.started = true;
  items.i = k;
  if (k < n) {
    ++items.i;
    while (items.i < n && static_cast<unsigned char>(line[items.i]) <= ' ') ++items.i;
    if (items.i >= n) items.trailingEmpty = true;
  }
  return true;
}

// Reads the facts without copying the line's items: only the first "i",
// "c", "v" and (when wanted) "n" items are looked at, by their first two
// characters, which for a quoted item follow the opening quote unchanged.
// mayHoldActive false: the line is known to hold no "v=" (a look while it
// was loaded), so the rest of it is not searched for one.
void scanLineFacts(const std::string &line, TLineFacts &facts, bool wantName, bool mayHoldActive = true) {
  facts = TLineFacts();
  TLineItems items(line);
  std::string item;
  bool haveId = false, haveClass = false, haveActive = false;
  // The usual line begins with "i=<id>,c=<class>": both are read where they
  // stand, and the items go on behind them.
  if (readIdAndClass(line, facts, items)) {
    haveId = haveClass = true;
    if (!wantName && (!mayHoldActive || !holdsActiveKey(line, items.i))) return;
    // The usual items behind them are plain or quoted, and one comma apart:
    // walked here without the general reader's cases, up to the name or the
    // first item that is not so (no closing quote, followed by a blank or by
    // the line's end, a "v" item), which the general reader then reads.
    const size_t n = line.size();
    while (wantName && !items.trailingEmpty && items.i < n) {
      size_t b = items.i, e = 0, next = 0;
      bool doubled = false;
      const auto first = static_cast<unsigned char>(line[b]);
      if (first == '"') {
        ++b;
        for (size_t from = b;;) {
          e = nextQuote(line, from);
          if (e + 1 >= n || line[e + 1] != '"') break;
          doubled = true;
          from = e + 2;
        }
        if (e >= n) break;
        next = e + 1;
      } else {
        if (first <= ' ') break;
        e = next = endOfPlainItem(line, b);
      }
      if (next + 1 >= n || line[next] != ',' || static_cast<unsigned char>(line[next + 1]) <= ' ') break;
      const char key = e - b >= 2 && line[b + 1] == '=' ? static_cast<char>(line[b] | 0x20) : '\0';
      if (key == 'v') break;
      items.i = next + 1;
      if (key == 'n') {
        facts.hasName = true;
        facts.nameBegin = static_cast<uint32_t>(b + 2);
        facts.nameEnd = static_cast<uint32_t>(e);
        facts.nameDoubled = doubled;
        if (!mayHoldActive || !holdsActiveKey(line, items.i)) return;
        break;
      }
    }
  }
  size_t begin = 0, end = 0;
  bool doubled = false;
  while (items.nextSpan(begin, end, doubled)) {
    if (end - begin < 2 || line[begin + 1] != '=') continue;
    const char key = static_cast<char>(line[begin] | 0x20);
    if (key == 'i') {
      if (haveId) continue;
      haveId = true;
      items.spanText(item, begin + 2, end, doubled);
      facts.id = int64Or0(item);
    } else if (key == 'c') {
      if (haveClass) continue;
      haveClass = true;
      items.spanText(item, begin + 2, end, doubled);
      facts.recordClass = classFromText(item);
    } else if (key == 'v') {
      if (haveActive) continue;
      haveActive = true;
      items.spanText(item, begin + 2, end, doubled);
      facts.active = item != "0";
    } else if (key == 'n') {
      if (!wantName || facts.hasName) continue;
      facts.hasName = true;
      facts.nameBegin = static_cast<uint32_t>(begin + 2);
      facts.nameEnd = static_cast<uint32_t>(end);
      facts.nameDoubled = doubled;
    }
    if (haveId && haveClass && (facts.hasName || !wantName)) {
      if (haveActive) break;
      // Most records have no "v": any later "v" item shows as "v=" in the rest
      // of the line, so without one there is nothing left to find.
      if (!mayHoldActive || !holdsActiveKey(line, items.i)) break;
    }
  }
}

// The lookup of "key=" in the first item lines that begin with it, as the
// name=value lists do it.
bool fieldValueOfLine(const std::string &line, const std::string &key, std::string &value) {
  TLineItems items(line);
  if (key.find('"') == std::string::npos) {
    // Each item is compared where it stands and only the value found is
    // copied: a key without quotes is the start of an item exactly when it
    // is the start of the item's text with its doubled quotes made single.
    const size_t n = key.size();
    size_t begin = 0, end = 0;
    bool doubled = false;
    while (items.nextSpan(begin, end, doubled))
      if (end - begin > n && line[begin + n] == '=' && asciiEqualNoCase(line.data() + begin, key.data(), n)) {
        items.spanText(value, begin + n + 1, end, doubled);
        return true;
      }
    value.clear();
    return false;
  }
  std::string item;
  while (items.next(item))
    if (itemIsKey(item, key.data(), key.size())) {
      value = item.substr(key.size() + 1);
      return true;
    }
  value.clear();
  return false;
}

// The number's decimal digits, at least `width` of them (zeros in front).
void appendPadded(std::string &out, unsigned value, size_t width) {
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; n < width; ++n) digits[n] = '0';
  while (n > 0) out += digits[--n];
}

// "yyyy-mm-dd hh:nn:ss": written for every new record, so without a format
// parser.
std::string formatUtcStamp(TDateTime t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  decodeDate(t, y, mo, d);
  decodeTime(t, h, mi, s, ms);
  std::string out;
  out.reserve(19);
  appendPadded(out, unsigned(y), 4);
  out += '-';
  appendPadded(out, unsigned(mo), 2);
  out += '-';
  appendPadded(out, unsigned(d), 2);
  out += ' ';
  appendPadded(out, unsigned(h), 2);
  out += ':';
  appendPadded(out, unsigned(mi), 2);
  out += ':';
  appendPadded(out, unsigned(s), 2);
  return out;
}

std::string idText(int64_t id) { return std::to_string(id); }

bool startsWithC(const std::string &s, char c) { return !s.empty() && s[0] == c; }

bool hasValidEntity(std::string_view text) {
  size_t pos = 0;
  while ((pos = text.find("&#", pos)) != std::string_view::npos) {
    size_t i = pos + 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    size_t digits = 0;
    while (i < text.size() && (hex ? isxdigit(static_cast<unsigned char>(text[i])) != 0
                                   : (text[i] >= '0' && text[i] <= '9'))) {
      ++i;
      ++digits;
    }
    if (digits > 0 && i < text.size() && text[i] == ';') return true;
    pos += 2;
  }
  return false;
}

// How many lines ahead a walk over the loaded lines asks for a line's start.
constexpr size_t kLineLookAhead = 8;

// A load that shows its progress: where on the scale its reading of the
// file ends and its indexing of the lines, the description routines taking
// the rest; the bytes read and the lines gone through between two reports.
constexpr int64_t kLoadReadEnd = 200;
constexpr int64_t kLoadIndexEnd = 500;
constexpr int64_t kLoadProgressStep = int64_t(1) << 18;
constexpr int32_t kLoadProgressLines = 16383;

// The kinds of lines a snapshot file holds.
enum TLineKind : uint8_t { lkEmpty, lkHeaderMark, lkRecord, lkOption, lkUnreadable };

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// The id of a line that begins with its plain id ("i=" or "I=", digits,
// then a comma or the line's end), as kindOfLine reads it; -1 for any other
// line. Only ASCII bytes decide, so the bytes of a line before it is decoded
// give the same. end (when given) gets where the digits end.
int64_t plainIdOfLine(std::string_view line, size_t *end = nullptr) {
  const size_t n = line.size();
  if (n > 2 && (line[0] == 'i' || line[0] == 'I') && line[1] == '=' && line[2] >= '0' && line[2] <= '9') {
    size_t k = 2;
    int64_t v = 0;
    // Up to twelve digits the value stays below the bound the loop stops
    // at: those are read without asking for it.
    for (const size_t stop = std::min<size_t>(n, 2 + 11); k < stop;) {
      const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(line[k]) - '0');
      if (d > 9) break;
      v = v * 10 + d;
      ++k;
    }
    while (k < n && line[k] >= '0' && line[k] <= '9' && v < 100000000000LL) v = v * 10 + (line[k++] - '0');
    if (k == n || line[k] == ',') {
      if (end) *end = k;
      return v;
    }
  }
  return -1;
}

// What the loader sees of a line while it is in the cache, in one number:
// its plain id (plainIdOfLine) shifted by kProbeIdShift; when the line begins
// with that id and its class ("i=<id>,c=<class>" followed by a comma or
// the end, as readIdAndClass reads them) and holds no active flag, plus
// kProbeFactsKnown and the class as scanLineFacts gives it. Such a line
// tells the index everything it needs of it: the index walk reads no more
// of it. The class and the flag are ASCII, so the bytes before decoding
// give the same.
constexpr int kProbeIdShift = 9;
constexpr int64_t kProbeFactsKnown = 256;

int64_t probeLine(std::string_view line) {
  size_t k = 0;
  const int64_t id = plainIdOfLine(line, &k);
  const int64_t seen = id * (int64_t(1) << kProbeIdShift);
  // (An id of 0 is no record; a line whose id ends it has no class; else a
  // comma stands behind the id.)
  const size_t n = line.size();
  if (id <= 0 || k + 3 >= n || (line[k + 1] | 0x20) != 'c' || line[k + 2] != '=') return seen;
  const size_t classFrom = k + 3;
  unsigned cls = 0;
  for (k = classFrom; k < std::min(classFrom + 3, n); ++k) {
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(line[k]) - '0');
    if (d > 9) break;
    cls = cls * 10 + d;
  }
  if (k == classFrom || (k < n && line[k] != ',') || lineMayHoldActiveKey(line)) return seen;
  return seen + kProbeFactsKnown + (cls <= 255 ? cls : 0);
}

int64_t probedPlainId(int64_t seen) { return seen >> kProbeIdShift; }  // (-1 stays -1)
bool probedFactsKnown(int64_t seen) { return (seen & kProbeFactsKnown) != 0; }
uint8_t probedClass(int64_t seen) { return static_cast<uint8_t>(seen & 0xFF); }

// A line's kind, and its record id (0 when it is no record).
TLineKind kindOfLine(const std::string &line, int64_t &id) {
  id = 0;
  if (line.empty()) return lkEmpty;
  if (line.size() == 1 && line[0] == '\x01') return lkHeaderMark;
  // The usual record line begins with its plain id.
  if (const int64_t v = plainIdOfLine(line); v >= 0) {
    id = v;
    return v > 0 ? lkRecord : lkOption;
  }
  TLineFacts facts;
  scanLineFacts(line, facts, false);
  if (facts.id > 0) {
    id = facts.id;
    return lkRecord;
  }
  // "name=value": an option line (and the record-like lines without an id).
  const char first = line[0];
  if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_') {
    size_t k = 1;
    while (k < line.size() && k < 64 && nameChar(line[k])) ++k;
    if (k < line.size() && line[k] == '=') return lkOption;
  }
  return lkUnreadable;
}

// Sorted numbers as ranges: "3-5, 9, 12-20"; after maxRanges ranges "...".
std::string rangesText(const std::vector<int64_t> &numbers, size_t maxRanges = 12) {
  std::string out;
  size_t ranges = 0;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (ranges == maxRanges) {
      out += ", ...";
      break;
    }
    if (!out.empty()) out += ", ";
    out += std::to_string(numbers[i]);
    if (j > i) out += "-" + std::to_string(numbers[j]);
    ++ranges;
    i = j + 1;
  }
  return out;
}

// Looks at the lines of a snapshot file as read: their kinds, ids and
// zero bytes, and which ids went missing where lines cannot be read (the
// ids between the record lines before and after such lines that have no
// line anywhere; records are appended in id order, so a garbled block takes
// exactly those). probed, when given, holds probeLine of every line, found
// while they were loaded: the lines it knows are not read again.
void checkSnapshotLines(const TQStringList &lines, TSnapshotCheck &check, bool lookForZeros,
                        const std::vector<int64_t> *probed = nullptr) {
  const auto &items = lines.items();
  if (probed && probed->size() != items.size()) probed = nullptr;
  struct TBlock {
    int64_t before, after;
  };
  std::vector<TBlock> blocks;
  std::vector<int64_t> unreadable;
  int64_t lastRecordId = 0;
  bool inBlock = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string &line = items[i].text;
    // Each line lies in its own place in memory, and only its first bytes
    // are read: asking for a later line's start early hides the wait for it.
    if (i + kLineLookAhead < items.size() && (!probed || probedPlainId((*probed)[i + kLineLookAhead]) < 0))
      __builtin_prefetch(items[i + kLineLookAhead].text.data());
    if (lookForZeros && !check.zeroBytes && std::memchr(line.data(), 0, line.size())) check.zeroBytes = true;
    int64_t id = probed ? probedPlainId((*probed)[i]) : -1;
    const TLineKind kind = id > 0 ? lkRecord : id == 0 ? lkOption : kindOfLine(line, id);
    if (kind == lkUnreadable) {
      unreadable.push_back(static_cast<int64_t>(i) + 1);
      if (!inBlock) blocks.push_back({lastRecordId, 0});
      inBlock = true;
      continue;
    }
    if (kind == lkOption && line.size() > 7 && asciiEqualNoCase(line.data(), "LastID=", 7) && !check.hasHeader) {
      check.hasHeader = true;
      int64_t v = 0;
      if (parseInt64(line.substr(7), v) && v > 0) check.headerLastId = v;
    }
    if (kind != lkRecord) continue;
    ++check.records;
    if (id > check.highestId) check.highestId = id;
    if (inBlock) blocks.back().after = id;
    inBlock = false;
    lastRecordId = id;
  }
  check.unreadable = static_cast<int32_t>(unreadable.size());
  check.unreadableAt = rangesText(unreadable);
  if (blocks.empty()) return;
  // The ids that have a line, to tell the lost ones among the gaps.
  std::vector<int64_t> present;
  present.reserve(static_cast<size_t>(check.records));
  for (const auto &item : items) {
    int64_t id = 0;
    if (kindOfLine(item.text, id) == lkRecord) present.push_back(id);
  }
  std::sort(present.begin(), present.end());
  std::vector<int64_t> lost;
  for (const TBlock &b : blocks) {
    const int64_t last = b.after > 0 ? b.after - 1 : std::max(check.headerLastId, check.highestId);
    // A gap larger than the file could have held is no run of lost records.
    if (last - b.before > 1000000) continue;
    for (int64_t id = b.before + 1; id <= last; ++id)
      if (!std::binary_search(present.begin(), present.end(), id)) lost.push_back(id);
  }
  std::sort(lost.begin(), lost.end());
  lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
  check.lostIds = rangesText(lost);
}

// True when the file's last byte ends a line (or the file is empty).
bool endsWithLineEnd(const std::string &file) {
  TFsError err;
  const int fd = fsOpen(findFileNameNoCase(file), O_RDONLY, 0, &err);
  if (fd < 0) return true;  // the read itself reports what is wrong
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  fsClose(fd, file, nullptr);
  return last == '\n' || last == '\r';
}

// A free name beside the file for a copy of it as it was found damaged:
// "<file>.damaged-<date>-<time>".
std::string damagedCopyName(const std::string &file) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  const TDateTime now = sysNow();
  decodeDate(now, y, mo, d);
  decodeTime(now, h, mi, sec, ms);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", y, mo, d, h, mi, sec);
  std::string name = file + ".damaged-" + stamp;
  for (int n = 2; fileExistsW(name); ++n) name = file + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

// Keeps the file under a second name (a hard link, else a copy); '' when
// that failed.
std::string keepCopyOf(const std::string &file) {
  const std::string found = findFileNameNoCase(file);
  const std::string copy = damagedCopyName(found);
  TFsError err;
  // A folder in the file's place is moved aside whole: the place is needed.
  std::error_code ec;
  if (std::filesystem::is_directory(found, ec)) return fsRename(found, copy, &err) ? copy : std::string();
  if (fsLink(found, copy, &err) || copyFileBuffered(found, copy, false, false, true)) return copy;
  return std::string();
}

}  // namespace

void restoreMarker(std::string &field) {
  size_t pos = 0;
  while ((pos = field.find("=&#30;", pos)) != std::string::npos) {
    field.replace(pos, 6, std::string("=\x1e"));
    pos += 2;
  }
}

// ---- value coding --------------------------------------------------------------------

void codePageToUtf8(std::string &out, const std::string &text) {
  if (startsWithC(text, '\x1e') || hasValidEntity(text)) {
    std::u16string wide;
    entityTextToWide(text, wide);
    out = utf16ToUtf8(wide);
    return;
  }
  // The lines in memory are UTF-8 (the loader decodes the file); text that is
  // not valid UTF-8 came in raw and is read as Windows-1252.
  out = toUtf8Str(text);
}

void codePageToUtf8InPlace(std::string &text) {
  std::string out;
  codePageToUtf8(out, text);
  text = std::move(out);
}

std::string codeStoredValue(const std::u16string &text) {
  std::string entity;
  wideToEntityText(text, u"&", u"", entity, true);
  return shiftScramble(entity);
}

namespace {

// codeStoredValue of UTF-8 text (raw bytes taken as Windows-1252). Text of
// printable ASCII without "&" (stamps, numbers, most names) has no entity to
// write: it is only shifted, without the round trip through 16-bit text.
// Into out, its room reused (a text standing in that room is copied before
// out is written).
void codeStoredTextInto(std::string &out, std::string_view text) {
  const auto at = reinterpret_cast<uintptr_t>(text.data()), room = reinterpret_cast<uintptr_t>(out.data());
  if (!text.empty() && at >= room && at <= room + out.capacity()) {
    const std::string copy(text);
    codeStoredTextInto(out, copy);
    return;
  }
  // Plain text is only shifted (in the pass that checks it).
  if (shiftScramblePlainInto(out, text)) return;
  out = codeStoredValue(utf8ToUtf16(toValidUtf8(std::string(text))));
}

std::string codeStoredText(const std::string &text) {
  std::string out;
  codeStoredTextInto(out, text);
  return out;
}

}  // namespace

std::string decodeStoredValue(const std::string &stored) {
  std::string out;
  codePageToUtf8(out, shiftUnscramble(stored));
  return out;
}

namespace {

// The references of an ASCII text that holds the marker or a valid
// reference, decoded straight into UTF-8 (the round trip through 16-bit text
// gives the same bytes): the marker in front is dropped, "&#<decimal>;" and
// "&#x<hex>;" of at most 65535 become their character, and any other "&"
// stays. False, with out unspecified, for a reference to a surrogate, which
// only the round trip pairs or replaces.
bool asciiEntityTextToUtf8(std::string &out, std::string_view text) {
  // The text is never longer decoded: a reference of at most 65535 takes at
  // least as many bytes as its character in UTF-8 ("&#9;" 1, "&#128;" 2,
  // "&#2048;" and "&#x800;" 3), and the rest stays or goes. So it is written
  // into room of the text's size (on the stack for a name) and put into out
  // at once, instead of out growing by each run and byte.
  const size_t n = text.size();
  char small[256];
  std::string large;
  if (n > sizeof small) large.resize(n);
  char *const begin = n > sizeof small ? large.data() : small;
  char *at = begin;
  size_t i = !text.empty() && text[0] == '\x1e' ? 1 : 0;
  while (i < n) {
    const void *found = std::memchr(text.data() + i, '&', n - i);
    const size_t amp = found ? static_cast<size_t>(static_cast<const char *>(found) - text.data()) : n;
    std::memcpy(at, text.data() + i, amp - i);
    at += amp - i;
    if (amp == n) break;
    size_t j = amp + 1;
    bool reference = false;
    unsigned long value = 0;
    if (j < n && text[j] == '#') {
      ++j;
      const bool hex = j < n && text[j] == 'x';
      if (hex) ++j;
      const size_t start = j;
      for (; j < n; ++j) {
        const char c = text[j];
        int d = -1;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (value > 65535) value = 65536;
      }
      reference = j > start && j < n && text[j] == ';' && value <= 65535;
    }
    if (!reference) {
      *at++ = '&';
      i = amp + 1;
      continue;
    }
    if (value >= 0xD800 && value <= 0xDFFF) return false;
    at = writeUtf8(at, static_cast<char32_t>(value));
    i = j + 1;
  }
  out.assign(begin, static_cast<size_t>(at - begin));
  return true;
}

// decodeStoredValue with the stored text already in the target: the usual
// plain ASCII name is decoded where it stands, without a copy; scratch is
// working memory.
void decodeStoredValueInPlace(std::string &text, std::string &scratch) {
  shiftUnscrambleInPlace(text);
  const bool ascii = isAscii(text);
  if (ascii) {
    // The usual coded value: the marker and ASCII without "&", which
    // loses only the marker.
    if (startsWithC(text, '\x1e') && std::memchr(text.data(), '&', text.size()) == nullptr) {
      text.erase(0, 1);
      return;
    }
    if (!startsWithC(text, '\x1e') && !hasValidEntity(text)) return;
    scratch.swap(text);
    if (asciiEntityTextToUtf8(text, scratch)) return;
  } else {
    scratch.swap(text);
  }
  codePageToUtf8(text, scratch);
}

// Per position class (the 1-based position mod 16) and stored byte: the
// decoded byte, with kUnshiftHigh above it where that byte is beyond ASCII
// and kUnshiftAmpersand where it is an "&". The shift moves bytes only
// inside their classes, so each row of the coding table is turned round.
constexpr uint16_t kUnshiftHigh = 0x100, kUnshiftAmpersand = 0x200;
using TUnshiftTable = std::array<std::array<uint16_t, 256>, 16>;
const TUnshiftTable &unshiftTable() {
  static const TUnshiftTable table = [] {
    TUnshiftTable made{};
    const TPlainShiftTable &code = plainShiftTable();
    for (size_t r = 0; r < 16; ++r)
      for (unsigned b = 0; b < 256; ++b)
        made[r][code[r][b] & 0xFF] =
            static_cast<uint16_t>(b | (b >= 0x80 ? kUnshiftHigh : 0) | (b == '&' ? kUnshiftAmpersand : 0));
    return made;
  }();
  return table;
}

// decodeStoredValue of a stored value into out; doubled: the value as a
// quoted item holds it, its doubled quotes not yet made single. A short
// ASCII one (the usual name: maybe the marker, then ASCII, maybe with
// references) is unshifted in one pass from where it stands and taken as
// decodeStoredValueInPlace takes such a text; any other goes that way whole
// (scratch is working memory).
void decodeStoredNameTo(std::string &out, std::string_view stored, bool doubled, std::string &scratch) {
  constexpr size_t kShort = 64;
  const size_t n = stored.size();
  if (n > 0 && n <= kShort) {
    char decoded[kShort];
    const TUnshiftTable &table = unshiftTable();
    const auto *in = reinterpret_cast<const unsigned char *>(stored.data());
    unsigned flags = 0;
    size_t k = 0;
    if (!doubled) {
      for (; k < n; ++k) {
        const uint16_t e = table[(k + 1) & 15][in[k]];
        flags |= e;
        decoded[k] = static_cast<char>(e);
      }
    } else {
      for (size_t j = 0; j < n; ++j, ++k) {
        // (Of two quotes in a row the first stands for both.)
        if (in[j] == '"' && j + 1 < n && in[j + 1] == '"') ++j;
        const uint16_t e = table[(k + 1) & 15][in[j]];
        flags |= e;
        decoded[k] = static_cast<char>(e);
      }
    }
    if ((flags & kUnshiftHigh) == 0) {
      const size_t marker = decoded[0] == '\x1e' ? 1 : 0;
      if ((flags & kUnshiftAmpersand) == 0) {
        out.assign(decoded + marker, k - marker);  // only the marker goes
        return;
      }
      const std::string_view text(decoded, k);
      if (marker == 0 && !hasValidEntity(text)) {
        out.assign(text);
        return;
      }
      if (asciiEntityTextToUtf8(out, text)) return;
    }
  }
  if (doubled) {
    TLineItems(stored).spanText(out, 0, n, true);
  } else {
    out.assign(stored);
  }
  decodeStoredValueInPlace(out, scratch);
}

}  // namespace

void decodeStoredValueOf(std::string &out, std::string_view stored) {
  // Letters and digits stay letters and digits when unscrambled, and such a
  // text is taken as it stands: the many short values (positions, counts,
  // types) need nothing more.
  if (std::all_of(stored.begin(), stored.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      })) {
    out.assign(stored);
    shiftUnscrambleInPlace(out);
    return;
  }
  // Any other (a name with the marker and references, say) as a name is
  // decoded: a short one in one pass, without the copy and second scans.
  std::string scratch;
  decodeStoredNameTo(out, stored, false, scratch);
}

std::u16string decodeStoredValueW(const std::string &stored) {
  const std::string plain = shiftUnscramble(stored);
  std::u16string wide;
  if (entityTextToWide(plain, wide)) return wide;
  return utf8ToUtf16(toUtf8Str(plain));
}

namespace {

// True when the word holds a byte of codes 0 to 32, a double quote or a
// comma (exact for bytes below 128; a byte from 128 up is never below).
inline bool wordNeedsQuotes(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const uint64_t low = (w - ones * 33) & ~w;
  const uint64_t q = w ^ (ones * '"'), c = w ^ (ones * ',');
  return ((low | ((q - ones) & ~q) | ((c - ones) & ~c)) & highs) != 0;
}

// True when the text holds a byte of codes 0 to 32, a double quote or a
// comma: eight bytes at a time, as every field of every written line asks.
// The last word ends at the text's end (overlapping the one before); a text
// shorter than a word is filled up with letters.
bool needsQuotes(std::string_view s) {
  const char *p = s.data();
  const size_t n = s.size();
  uint64_t w = 0x4141414141414141ull;
  if (n < 8) {
    // Four bytes from each end (overlapping), or the bytes one by one.
    if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      w = uint64_t(head) | uint64_t(tail) << 32;
    } else {
      for (size_t i = 0; i < n; ++i) w = (w << 8) | static_cast<unsigned char>(p[i]);
    }
    return wordNeedsQuotes(w);
  }
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&w, p + i, 8);
    if (wordNeedsQuotes(w)) return true;
  }
  std::memcpy(&w, p + n - 8, 8);
  return wordNeedsQuotes(w);
}

// memcpy, short runs (most fields of a line) copied with fixed-size moves
// from both ends instead of a call.
inline void copyBytes(char *to, const char *from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

void appendRecordField(std::string &out, std::string_view s, bool only) {
  const bool quote = (s.empty() && only) || needsQuotes(s);
  if (!quote) {
    out += s;
    return;
  }
  out += '"';
  size_t from = 0;
  for (size_t q = s.find('"'); q != std::string_view::npos; q = s.find('"', q + 1)) {
    out.append(s.substr(from, q + 1 - from));
    out += '"';
    from = q + 1;
  }
  out.append(s.substr(from));
  out += '"';
}

}  // namespace

std::string fieldsToRecordLine(const TStrings *fields) {
  if (!fields) return std::string();
  std::string out;
  const int32_t n = fields->Count();
  // The store's own field lists are read in place; other lists through
  // their getter.
  if (const auto *list = dynamic_cast<const TStringList *>(fields)) {
    const auto &items = list->items();
    size_t bytes = 0;
    for (const auto &item : items) bytes += item.text.size() + 3;
    out.reserve(bytes);
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ',';
      appendRecordField(out, items[i].text, n == 1);
    }
    return out;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    appendRecordField(out, fields->Strings(i), n == 1);
  }
  return out;
}

void recordLineToFields(const std::string &line, TStrings *fields) {
  if (!fields) return;
  fields->BeginUpdate();
  fields->Clear();
  TLineItems items(line);
  std::string item;
  while (items.next(item)) fields->Add(item);
  fields->EndUpdate();
}

namespace {

// recordLineToFields into a list that is filled again and again (the index
// build, the edit record): its lines are overwritten in place, so their
// memory is used again instead of being freed and allocated for every record.
void lineToFieldsReusing(const std::string &line, TQStringList &fields, std::string &item) {
  TLineItems items(line);
  size_t begin = 0, end = 0;
  bool doubled = false;
  int32_t k = 0;
  while (items.nextSpan(begin, end, doubled)) {
    items.spanText(item, begin, end, doubled);
    if (k < fields.Count())
      fields.Put(k, item);
    else
      fields.Add(item);
    ++k;
  }
  while (fields.Count() > k) fields.Delete(fields.Count() - 1);
}

// recordLineToFields into the edit record, whose lines (those of the record
// selected before) are overwritten in place.
void fillFieldsFromLine(TQStringList &fields, const std::string &line, std::string &item) {
  for (const auto &field : fields.items())
    if (field.object) {
      recordLineToFields(line, &fields);
      return;
    }
  fields.BeginUpdate();
  lineToFieldsReusing(line, fields, item);
  fields.EndUpdate();
}

}  // namespace

void recordLineToFieldsReusing(const std::string &line, TQStringList &fields) {
  // Single-threaded: the item's room is kept from call to call.
  static std::string item;
  fillFieldsFromLine(fields, line, item);
}

// ---- messages ------------------------------------------------------------------------------

void getMultiItemsDBText(std::string &out, int32_t number) { out = phrases()->getLngStr(number).text; }

void getMultiItemsDBTextWith(std::string &out, int32_t number, const std::string &argument) {
  out = phrases()->getText1(number, argument);
}

void showDbErrorBox(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

void showEditRefusedMsg(const std::string &holder, bool isSave) {
  std::string who = holder;
  const size_t at = who.find("@@");
  if (at != std::string::npos) who.erase(at);
  std::string text, part;
  getMultiItemsDBText(text, isSave ? 2 : 3);
  text += '\r';
  if (who.empty() || who == "*")
    getMultiItemsDBText(part, 4);
  else
    getMultiItemsDBTextWith(part, 5, who);
  text += part;
  getMultiItemsDBText(part, 6);
  text += "\r\r" + part;
  showDbErrorBox(text);
}

void showNoExclusiveAccessMsg(const std::string &workstation) {
  std::string text;
  getMultiItemsDBTextWith(text, 9, workstation);
  showDbErrorBox(text);
}

void showSaveFailedMsg(const TMiniDB *db) {
  std::string text;
  getMultiItemsDBText(text, 1);
  showDbErrorBox(text + "\r" + (db ? db->fileName : std::string()));
}

void unselectRecord(TMiniDB *db) {
  if (db) db->unselectRecord();
}

void flushRecord(TMiniDB *db, int64_t id) {
  if (db) db->flushRecord(id);
}

void getNameIfActive(std::string &out, int64_t id, TMiniDB *db) {
  out.clear();
  if (db) db->getNameIfActive(out, id);
}

// ---- construction --------------------------------------------------------------------------

TMiniDB::TMiniDB() {
  lines = nullptr;
  editRecord = newFieldList();
  classCountHints.fill(-1);
  noteAllRecordsChanged();
}

std::unique_ptr<TQStringList> TMiniDB::newFieldList() {
  auto list = std::make_unique<TQStringList>();
  list->OnChange = [this](TStringList &) { ++editChanges_; };
  return list;
}

TMiniDB::~TMiniDB() {
  closeDatabase();
  if (miniDBDestroyHook) miniDBDestroyHook(this);
  editRecord.reset();
  resetIndex(0);
}

// ---- the index of ids -------------------------------------------------------------------------

int64_t TMiniDB::denseLimit() const { return 2 * static_cast<int64_t>(lines ? lines->Count() : 0) + 1024; }

const TMiniDB::TIdSlot *TMiniDB::findSlot(int64_t id) const {
  if (id < 0) return nullptr;
  if (static_cast<size_t>(id) < dense_.size()) return &dense_[static_cast<size_t>(id)];
  if (sparse_.empty()) return nullptr;
  const auto it = sparse_.find(id);
  return it == sparse_.end() ? nullptr : &it->second;
}

TMiniDB::TIdSlot *TMiniDB::findSlot(int64_t id) {
  return const_cast<TIdSlot *>(static_cast<const TMiniDB *>(this)->findSlot(id));
}

TMiniDB::TIdSlot &TMiniDB::slotFor(int64_t id) {
  const size_t i = static_cast<size_t>(id);
  if (i < dense_.size()) return dense_[i];
  const int64_t limit = denseLimit();
  if (id > limit) return sparse_[id];
  // The array grows by half at a time, never beyond the limit; entries the
  // map held below its new end move into it. Room reserved for the id (see
  // reserveCapacity) is filled first: growing past it would move every slot
  // to new memory at the first new record of a long run.
  size_t grown = std::max(i + 1, std::min(dense_.size() + dense_.size() / 2 + 16, static_cast<size_t>(limit) + 1));
  if (i < dense_.capacity()) grown = std::min(grown, dense_.capacity());
  dense_.resize(grown);
  for (auto it = sparse_.begin(); it != sparse_.end() && static_cast<size_t>(it->first) < grown;) {
    dense_[static_cast<size_t>(it->first)] = std::move(it->second);
    it = sparse_.erase(it);
  }
  return dense_[i];
}

void TMiniDB::resetIndex(int64_t highestId) {
  dense_.clear();
  displaysFromLines_ = false;
  sparse_.clear();
  const int64_t size = std::min(std::max<int64_t>(highestId, 0), denseLimit()) + 1;
  // The slots are written at once: a large index (48 bytes an id) on huge
  // pages takes a few page faults instead of one per 4 KB.
  reserveAdvised(dense_, static_cast<size_t>(size) + 100);
  dense_.resize(static_cast<size_t>(size));
}

template <class F>
void TMiniDB::forEachRecordSlot(F &&f) const {
  for (size_t id = 1; id < dense_.size(); ++id)
    if (dense_[id].recordClass != 0) f(static_cast<int64_t>(id), dense_[id]);
  for (const auto &[id, slot] : sparse_)
    if (slot.recordClass != 0) f(id, slot);
}

int32_t TMiniDB::lineOfId(int64_t id) const {
  const TIdSlot *slot = findSlot(id);
  return slot ? slot->line : -1;
}

uint8_t TMiniDB::classOfId(int64_t id) const {
  const TIdSlot *slot = findSlot(id);
  return slot ? slot->recordClass : 0;
}

void TMiniDB::setActiveOfId(int64_t id, bool active) {
  if (TIdSlot *slot = findSlot(id)) slot->active = active ? 1 : 0;
}

int64_t TMiniDB::nextRecordId(int64_t after) const {
  size_t i = after < 0 ? 1 : static_cast<size_t>(after) + 1;
  for (; i < dense_.size(); ++i)
    if (dense_[i].recordClass != 0) return static_cast<int64_t>(i);
  const int64_t from = std::max<int64_t>(after, static_cast<int64_t>(dense_.size()) - 1);
  for (auto it = sparse_.upper_bound(from); it != sparse_.end(); ++it)
    if (it->second.recordClass != 0) return it->first;
  return 0;
}

size_t TMiniDB::indexEntries() const { return dense_.size() + sparse_.size(); }

// ---- caches -----------------------------------------------------------------------------------

void TMiniDB::computeDisplayText(int64_t id, uint8_t recordClass, const std::string &line) {
  std::string text;
  if (displayFunctions[recordClass]) {
    TQStringList fields;
    recordLineToFields(line, &fields);
    displayFunctions[recordClass](text, id, &fields, recordClass);
  } else {
    std::string stored;
    fieldValueOfLine(line, "n", stored);
    text = decodeStoredValue(stored);
  }
  if (id >= 0) slotFor(id).newDisplay() = std::move(text);
}

void TMiniDB::refreshCachedDisplayText(int64_t id, uint8_t recordClass, TQStringList *fields) {
  if (id < 1) return;
  std::string text;
  if (displayFunctions[recordClass]) {
    displayFunctions[recordClass](text, id, fields, recordClass);
  } else if (fields) {
    std::string stored;
    fields->getValue(stored, 'n');
    text = decodeStoredValue(stored);
  }
  slotFor(id).newDisplay() = std::move(text);
}

const std::string &TMiniDB::displayOf(const TIdSlot &slot) const {
  if (!slot.displayFromLine) return slot.display;
  slot.displayFromLine = 0;
  slot.display.clear();
  if (!lines || slot.line < 0 || slot.line >= lines->Count()) return slot.display;
  // The name as the index walk finds it, decoded as it decodes it.
  const std::string &line = lines->items()[static_cast<size_t>(slot.line)].text;
  TLineFacts facts;
  scanLineFacts(line, facts, true);
  if (facts.hasName) {
    std::string scratch;
    decodeStoredNameTo(slot.display, std::string_view(line).substr(facts.nameBegin, facts.nameEnd - facts.nameBegin),
                       facts.nameDoubled, scratch);
  }
  return slot.display;
}

void TMiniDB::settleDisplayOf(int64_t id) {
  if (const TIdSlot *slot = id > 0 ? findSlot(id) : nullptr) displayOf(*slot);
}

void TMiniDB::settleAllDisplays() {
  if (!displaysFromLines_) return;
  displaysFromLines_ = false;
  for (const TIdSlot &slot : dense_) displayOf(slot);
  for (const auto &entry : sparse_) displayOf(entry.second);
}

void TMiniDB::refreshCachedDescription(int64_t id) {
  if (id < 1) return;
  const uint8_t cls = classOfId(id);
  const int32_t line = lineOfId(id);
  std::string text;
  if (descriptionFunctions[cls] && lines && line >= 0) {
    // The current record's own list, as the display routines get it: the
    // routines read their list and never move the edit buffer, and a copy
    // would cost a long record its whole length at every change.
    if (id == currentId) {
      descriptionFunctions[cls](text, id, editRecord.get(), 9);
    } else {
      TQStringList fields;
      recordLineToFields(lines->Strings(line), &fields);
      descriptionFunctions[cls](text, id, &fields, 9);
    }
  } else if (findSlot(id)) {
    TIdSlot &slot = slotFor(id);
    slot.description.clear();
    slot.descriptionIsDisplay = 1;
    return;
  }
  TIdSlot &slot = slotFor(id);
  slot.description = std::move(text);
  slot.descriptionIsDisplay = 0;
}

void TMiniDB::refreshCurrentRecordCaches() {
  if (currentId < 1) return;
  refreshCachedDisplayText(currentId, classOfId(currentId), editRecord.get());
  refreshCachedDescription(currentId);
}

void TMiniDB::rebuildDescriptionCache() {
  // A record of a class without a description routine has its display
  // text as its description: that is set at once (an import ends with tens
  // of thousands of them); the others get theirs in the order of their ids.
  bool routines = false;
  for (size_t i = 0; i < dense_.size(); ++i) {
    TIdSlot &slot = dense_[i];
    slot.description.clear();
    const bool plain = i > 0 && slot.recordClass != 0 && !descriptionFunctions[slot.recordClass];
    slot.descriptionIsDisplay = plain ? 1 : 0;
    routines = routines || (i > 0 && slot.recordClass != 0 && !plain);
  }
  for (auto &entry : sparse_) {
    entry.second.description.clear();
    entry.second.descriptionIsDisplay = 0;
  }
  if (routines)
    for (size_t i = 1; i < dense_.size(); ++i)
      if (dense_[i].recordClass != 0 && descriptionFunctions[dense_[i].recordClass])
        refreshCachedDescription(static_cast<int64_t>(i));
  const int64_t denseEnd = std::max<int64_t>(0, static_cast<int64_t>(dense_.size()) - 1);
  for (int64_t id = nextRecordId(denseEnd); id != 0; id = nextRecordId(id)) refreshCachedDescription(id);
}

void TMiniDB::refreshDescriptionsOfClass(uint8_t recordClass) {
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id))
    if (classOfId(id) == recordClass) refreshCachedDescription(id);
}

void TMiniDB::setDisplayFunction(uint8_t recordClass, TDisplayFunction function) {
  displayFunctions[recordClass] = function;
}

void TMiniDB::setDescriptionFunction(uint8_t recordClass, TDescriptionFunction function) {
  descriptionFunctions[recordClass] = function;
  refreshDescriptionsOfClass(recordClass);
}

TDescriptionFunction TMiniDB::swapDescriptionFunction(uint8_t recordClass, TDescriptionFunction function) {
  TDescriptionFunction old = descriptionFunctions[recordClass];
  setDescriptionFunction(recordClass, function);
  return old;
}

// ---- record lines ------------------------------------------------------------------------------

bool TMiniDB::getRecordLine(int64_t id, std::string &line) {
  line.clear();
  if (!selectRecord(id)) return false;
  line = fieldsToRecordLine(editRecord.get());
  return true;
}

bool TMiniDB::getRecordText(int64_t id, bool readable, std::string &text) {
  text.clear();
  if (!selectRecord(id)) return false;
  const int32_t n = editRecord->Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::string field = editRecord->Strings(i);
    if (!readable) {
      if (i > 0) text += "\r\n";
      text += field;
      continue;
    }
    const size_t eq = field.find('=');
    if (eq == std::string::npos) {
      text += field + "\r\n";
      continue;
    }
    text += field.substr(0, eq + 1) + decodeStoredValue(field.substr(eq + 1)) + "\r\n";
  }
  return true;
}

namespace {

// True when the line holds "=&#30;" (a marker the journal wrote as text).
bool holdsMarker(std::string_view line) {
  // Looked for by its "&", which record lines hold far less often than "=".
  for (size_t at = line.find("&#30;"); at != std::string_view::npos; at = line.find("&#30;", at + 1))
    if (at > 0 && line[at - 1] == '=') return true;
  return false;
}

// True when writing the fields gives the line itself, but for every
// "=&#30;" in it turned into "=" and the marker byte: each field begins
// right behind the comma of the one before, is quoted exactly when writing
// quotes it, and the last one ends the line. The fields are those read from
// the spans (the doubled quotes made single, the markers put back), none
// of them replaced otherwise. Writing a quoted field doubles its quotes
// again, and neither step touches what the other changes, so such a field
// is written as its span with the markers put back. In a line without any
// quote (`quoteless`) a field that is its span's own text holds no quote,
// comma or code up to 32 (where an unquoted item ends), so it is written
// without quotes: it is not looked at again.
template <class Spans>
bool isWrittenForm(std::string_view line, const Spans &spans, const std::vector<std::string_view> &fields,
                   bool quoteless) {
  const size_t n = line.size(), count = spans.size();
  if (fields.size() != count) return false;
  size_t at = 0;  // where the next field's text must begin
  for (size_t k = 0; k < count; ++k) {
    const auto &span = spans[k];
    const std::string_view f = fields[k];
    const bool asSpan = quoteless && f.data() == line.data() + span.begin && f.size() == span.end - span.begin;
    const bool quotes = span.doubled || (f.empty() && count == 1) || (!asSpan && needsQuotes(f));
    size_t next = 0;
    if (quotes) {
      if (at >= n || line[at] != '"' || span.begin != at + 1 || span.end >= n || line[span.end] != '"') return false;
      next = span.end + 1;
    } else {
      if (span.begin != at) return false;
      next = span.end;
    }
    if (k + 1 == count) return next == n;
    if (next >= n || line[next] != ',') return false;
    at = next + 1;
  }
  return count == 0 && n == 0;
}

// The places of the bytes a written line's items turn on, a bit per byte:
// quotes, and the bytes that end a plain item or make writing quote one
// (quotes, commas, bytes up to the blank); bits beyond the line are 0.
// False when the line holds a byte the short way leaves to the long one
// (beyond ASCII, or "&", with which every marker "=&#30;" and every
// reference begins).
#if defined(__x86_64__) && defined(__GNUC__)
// markLineBytes 64 bytes at a time where the processor has the 512-bit byte
// instructions, the last piece read masked.
__attribute__((target("avx512f,avx512bw"))) bool markLineBytes512(const char *p, size_t n, uint64_t *quotes,
                                                                  uint64_t *stops) {
  const __m512i quote = _mm512_set1_epi8('"'), comma = _mm512_set1_epi8(','), amp = _mm512_set1_epi8('&'),
                blank = _mm512_set1_epi8(' ');
  for (size_t i = 0; i < n; i += 64) {
    const __mmask64 here = n - i >= 64 ? ~__mmask64(0) : (__mmask64(1) << (n - i)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(here, p + i);
    if ((_mm512_movepi8_mask(v) | _mm512_cmpeq_epi8_mask(v, amp)) != 0) return false;
    const __mmask64 q = _mm512_cmpeq_epi8_mask(v, quote) & here;
    quotes[i / 64] = q;
    stops[i / 64] = (q | _mm512_cmpeq_epi8_mask(v, comma) | _mm512_cmple_epu8_mask(v, blank)) & here;
  }
  return true;
}
#endif

bool markLineBytes(std::string_view line, std::vector<uint64_t> &quotes, std::vector<uint64_t> &stops) {
  const size_t n = line.size(), words = (n + 63) / 64;
  if (quotes.size() < words) {
    quotes.resize(words);
    stops.resize(words);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasWideByteOps()) return markLineBytes512(line.data(), n, quotes.data(), stops.data());
#endif
  const auto *p = reinterpret_cast<const unsigned char *>(line.data());
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), comma = _mm_set1_epi8(','), amp = _mm_set1_epi8('&'),
                aboveBlank = _mm_set1_epi8(0x21);
  // The marks of 64 bytes; false for a byte left to the long way.
  const auto mark = [&](const unsigned char *bytes, uint64_t &q, uint64_t &stop) {
    unsigned bad = 0;
    // Gathered here and stored once (the marks are words of a vector).
    uint64_t quotesHere = 0, stopsHere = 0;
    for (size_t k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
      // A byte from 128 up is negative here: caught by its top bit.
      bad |= static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, amp)));
      const __m128i isQuote = _mm_cmpeq_epi8(v, quote);
      const __m128i isStop =
          _mm_or_si128(isQuote, _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmplt_epi8(v, aboveBlank)));
      quotesHere |= uint64_t(static_cast<unsigned>(_mm_movemask_epi8(isQuote))) << k;
      stopsHere |= uint64_t(static_cast<unsigned>(_mm_movemask_epi8(isStop))) << k;
    }
    q = quotesHere;
    stop = stopsHere;
    return bad == 0;
  };
  for (; i + 64 <= n; i += 64)
    if (!mark(p + i, quotes[i / 64], stops[i / 64])) return false;
  if (i < n) {
    // The last piece from a copy with zeros behind it; the marks of the
    // zeros are dropped.
    unsigned char last[64] = {};
    std::memcpy(last, p + i, n - i);
    if (!mark(last, quotes[i / 64], stops[i / 64])) return false;
    const uint64_t keep = (uint64_t(1) << (n - i)) - 1;  // n - i < 64
    quotes[i / 64] &= keep;
    stops[i / 64] &= keep;
  }
#else
  for (; i < n; i += 64) {
    uint64_t q = 0, stop = 0;
    for (size_t k = 0; k < 64 && i + k < n; ++k) {
      const unsigned char c = p[i + k];
      if (c >= 0x80 || c == '&') return false;
      q |= uint64_t(c == '"') << k;
      stop |= uint64_t(c == '"' || c == ',' || c <= ' ') << k;
    }
    quotes[i / 64] = q;
    stops[i / 64] = stop;
  }
#endif
  return true;
}

// Reads a line in one walk over its marked bytes when writing the fields
// it reads as gives the line itself and nothing in it needs a second look:
// ASCII without "&" (no marker to put back, nothing decoded), every item
// not empty, quoted exactly when writing quotes it (a quoted one holds a
// blank or lower byte, a comma or a doubled quote), one comma between two
// items and none at the end, the first "i" field the entry's id as written,
// the first "c" field a class from 1 to 255 in plain digits. The items'
// places go to spans. False for any other line, which the item reader
// then reads. The class, and the first "v" and "n" fields, go to facts.
struct TWrittenFacts {
  uint8_t recordClass = 0;
  bool active = true;        // no "v" field, or one other than "0"
  bool haveName = false;
  bool nameDoubled = false;  // the name's quotes still doubled
  std::string_view name;     // the first "n" field's value as it stands
};

template <class Spans>
bool readWrittenLine(std::string_view line, int64_t id, std::vector<uint64_t> &quoteMarks,
                     std::vector<uint64_t> &stopMarks, Spans &spans, TWrittenFacts &facts) {
  const size_t n = line.size();
  if (n == 0 || !markLineBytes(line, quoteMarks, stopMarks)) return false;
  const size_t words = (n + 63) / 64;
  const uint64_t *quotes = quoteMarks.data(), *stops = stopMarks.data();
  spans.clear();
  bool haveId = false, haveClass = false, haveActive = false;
  facts = TWrittenFacts();
  size_t at = 0;
  for (;;) {
    size_t begin = at, end = 0, next = 0;
    bool doubled = false;
    if (line[at] == '"') {
      begin = at + 1;
      for (size_t from = begin;;) {
        end = nextMarkedPlace(quotes, words, from, n);
        if (end >= n) return false;  // no closing quote
        if (end + 1 < n && line[end + 1] == '"') {
          doubled = true;
          from = end + 2;
          continue;
        }
        break;
      }
      // Writing quotes it: a doubled quote, or a comma or low byte before
      // the closing quote (the first quote behind the opening one, when no
      // quote is doubled).
      if (!doubled && nextMarkedPlace(stops, words, begin, n) >= end) return false;
      next = end + 1;
    } else {
      // Not empty, and ended by a comma or the line's end: nothing in it
      // that writing would quote.
      end = next = nextMarkedPlace(stops, words, at, n);
      if (end == at || (end < n && line[end] != ',')) return false;
    }
    // The key's two bytes are the field's own: neither is a quote here.
    if (end - begin >= 2 && line[begin + 1] == '=') {
      const char key = static_cast<char>(line[begin] | 0x20);
      const std::string_view value = line.substr(begin + 2, end - begin - 2);
      if (key == 'i' && !haveId) {
        haveId = true;
        // The id as written: its digits, without a leading zero.
        int64_t written = 0;
        if (!plainDigits(value, written) || value[0] == '0' || written != id) return false;
      } else if (key == 'c' && !haveClass) {
        haveClass = true;
        if (value.empty() || value.size() > 3) return false;
        unsigned cls = 0;
        for (const char c : value) {
          if (c < '0' || c > '9') return false;
          cls = cls * 10 + static_cast<unsigned>(c - '0');
        }
        if (cls == 0 || cls > 255) return false;
        facts.recordClass = static_cast<uint8_t>(cls);
      } else if (key == 'v' && !haveActive) {
        haveActive = true;
        facts.active = value != "0";
      } else if (key == 'n' && !facts.haveName) {
        facts.haveName = true;
        facts.name = value;
        facts.nameDoubled = doubled;
      }
    }
    spans.push_back({begin, end, doubled});
    if (next == n) break;
    if (line[next] != ',' || next + 1 == n) return false;
    at = next + 1;
  }
  return haveId && haveClass;
}

}  // namespace

bool TMiniDB::replaceRecordInPlace(int64_t id, std::string_view line) {
  // Only a copy that nothing is written from: there the write-back that the
  // plain way leaves to the next flush does nothing but put the line in
  // place, so it can be done at once.
  if (saveState != 4 || autoSave || !isOpen || !lines || id <= 0 || id > 2147483647 || line.empty()) return false;
  // The record's slot and line lie at random places in a large store: each
  // is asked for from memory while the entry is read, so that it is there
  // when the line is put in place.
  if (static_cast<size_t>(id) < dense_.size()) __builtin_prefetch(&dense_[static_cast<size_t>(id)]);
  // The fields as the plain way reads them, where they stand in the line;
  // only a field that reads otherwise (doubled quotes, a marker to put back,
  // the id) gets a text of its own, kept for the next record.
  std::vector<std::string_view> &fields = replayFields_;
  std::vector<TReplaySpan> &spans = replaySpans_;
  // The usual entry (every line this program journals without a marker or
  // a reference) is read in one walk and taken as it stands.
  TWrittenFacts facts;
  const bool usual = readWrittenLine(line, id, replayQuotes_, replayStops_, spans, facts);
  uint8_t cls = usual ? facts.recordClass : 0;
  if (!usual && !isAscii(line) && !isValidUtf8(line)) return false;
  bool haveClass = false;
  size_t idField = std::string::npos;
  if (!usual) {
    spans.clear();
    TLineItems items(line);
    TReplaySpan span{};
    while (items.nextSpan(span.begin, span.end, span.doubled)) spans.push_back(span);
  }
  int32_t target = -1;
  if (const TIdSlot *known = findSlot(id); known && known->line >= 0 && known->line < lines->Count()) {
    target = known->line;
    __builtin_prefetch(&lines->items()[static_cast<size_t>(target)]);
    // The display text is written again below.
    __builtin_prefetch(known->display.data(), 1);
  }
  if (static_cast<size_t>(id) < pendingDense_.size()) __builtin_prefetch(&pendingDense_[static_cast<size_t>(id)], 1);
  const bool markers = !usual && holdsMarker(line);
  const size_t count = spans.size();
  if (replayOwned_.size() < count + 1) replayOwned_.resize(count + 1);
  // Of a usual line only a class's routines want the fields: its name and
  // active flag are read where they stand.
  const bool wantFields = !usual || displayFunctions[cls] || descriptionFunctions[cls];
  fields.resize(wantFields ? count : 0);
  for (size_t k = 0; wantFields && k < count; ++k) {
    const TReplaySpan &span = spans[k];
    std::string_view f = line.substr(span.begin, span.end - span.begin);
    if (span.doubled) {
      TLineItems(line).spanText(replayOwned_[k], span.begin, span.end, true);
      f = replayOwned_[k];
    }
    fields[k] = f;
    if (usual) continue;  // its keys are ASCII, its class and id were read
    // The field list finds a name that holds other than ASCII by its own
    // comparison: such a line goes the plain way.
    // (Keys are short: looked at byte by byte up to the "=".)
    bool keyHigh = false;
    size_t eq = 0;
    while (eq < f.size() && f[eq] != '=') keyHigh |= static_cast<unsigned char>(f[eq++]) >= 0x80;
    if (eq < f.size() && keyHigh) return false;
    if (f.size() >= 2 && f[1] == '=') {
      const char key = static_cast<char>(f[0] | 0x20);
      if (key == 'c' && !haveClass) {
        haveClass = true;
        cls = classFromText(std::string(f.substr(2)));
      } else if (key == 'i' && idField == std::string::npos) {
        idField = k;
      }
    }
  }
  // Between the entries of a replay nothing is current: the flush then
  // leaves its status entry and nothing else, and the select below only
  // drops kept fields of the id (nothing in between makes a record
  // current). Otherwise the whole cycle runs.
  const bool idle = nothingCurrent();
  if (idle)
    flushStatus();
  else
    unselectRecord();
  if (cls == 0) return true;
  if (markers)
    for (size_t k = 0; k < count; ++k) {
      if (fields[k].find("=&#30;") == std::string_view::npos) continue;
      std::string &own = replayOwned_[k];
      if (own.data() != fields[k].data()) own.assign(fields[k]);
      restoreMarker(own);
      fields[k] = own;
    }
  // The id the entry belongs to is the record's "i" (set as the value
  // setter sets it: a field that holds it already stays as it is).
  const std::string idValue = usual ? std::string() : idText(id);
  const bool idReplaced = !usual && (idField == std::string::npos || fields[idField].substr(2) != idValue);
  if (idReplaced) {
    const size_t k = idField == std::string::npos ? count : idField;
    replayOwned_[k] = "i=" + idValue;
    if (k == count)
      fields.push_back(replayOwned_[k]);
    else
      fields[k] = replayOwned_[k];
  }
  const size_t n = fields.size();
  std::string &text = replayLine_;
  text.clear();
  // A line that is already what writing its fields gives (every line this
  // program journals, but for the markers) is taken as it stands.
  const bool asWritten = usual || (!idReplaced && isWrittenForm(line, spans, fields,
                                                                std::memchr(line.data(), '"', line.size()) == nullptr));
  if (target >= 0) {
    // The old line's memory is written over only where the new one fits;
    // otherwise only its start is touched, should it be freed.
    const std::string &old = lines->items()[static_cast<size_t>(target)].text;
    const size_t reach = old.capacity() >= line.size() ? line.size() : 1;
    for (size_t at = 0; at < reach; at += 64) __builtin_prefetch(old.data() + at, 1);
  }
  if (asWritten && markers) {
    // Every "=&#30;" of the line back to "=" and the marker, as restoreMarker
    // does it field by field.
    size_t from = 0;
    for (size_t at = line.find("=&#30;"); at != std::string_view::npos; at = line.find("=&#30;", at + 6)) {
      text.append(line, from, at - from);
      text += "=\x1e";
      from = at + 6;
    }
    text.append(line, from, std::string_view::npos);
  }
  // A usual line's active flag and name were read with its items (the
  // name with its quotes still doubled).
  bool active = !usual || facts.active;
  bool haveActive = false, haveName = false;  // found by the walk below (a line read otherwise)
  std::string_view name = usual ? facts.name : std::string_view();
  const bool nameDoubled = usual && facts.nameDoubled;
  // The stored name decoded (its doubled quotes made single).
  const auto decodedName = [&](std::string &out) { decodeStoredNameTo(out, name, nameDoubled, replayName_); };
  for (size_t k = 0; !usual && k < n; ++k) {
    const std::string_view f = fields[k];
    if (!asWritten) {
      if (k > 0) text += ',';
      appendRecordField(text, f, n == 1);
    }
    if (f.size() < 2 || f[1] != '=') continue;
    const char key = static_cast<char>(f[0] | 0x20);
    if (key == 'v' && !haveActive) {
      haveActive = true;
      active = f.substr(2) != "0";
    } else if (key == 'n' && !haveName) {
      haveName = true;
      name = f.substr(2);
    }
  }
  if (lineOfId(id) < 0) createRecordWithId(id, cls);
  // As the plain way selects it (a kept copy of its fields is dropped), but
  // nothing stays selected: the line is written now.
  const int32_t at = lineOfId(id);
  if (idle) {
    // What makeCurrent(id, false) changes when nothing is current.
    if (!parked_.empty()) unpark(id, -1);
    if (at < 0 || at >= lines->Count()) return true;
    editStale_ = false;
  } else {
    if (!makeCurrent(id, false)) return true;
    currentId = 0;
  }
  // A class's display routine runs before the record's texts are set anew:
  // should it read the record's own display text, it gets the text it had
  // before this entry, so a text left to the line is taken from the line
  // this entry replaces. (A description routine runs after the new text is
  // set: nothing needs the old one then.)
  if (displayFunctions[cls]) settleDisplayOf(id);
  // Into the line's own memory where it fits (no allocation and no freeing
  // per entry), else a copy of the text moves over: the line's old memory is
  // not kept as the buffer of the next entry, which would then be written
  // into memory far from the cache. In a replay the copy goes into a room
  // another line outgrew where one fits, and the old room is kept for a
  // later line in turn (takeReplayRoom); otherwise it is freed.
  // A line as written is copied from the entry itself.
  const std::string_view newText = asWritten && !markers ? line : std::string_view(text);
  if (lines->items()[static_cast<size_t>(at)].text.capacity() >= newText.size()) {
    lines->assignLineText(at, newText);
  } else {
    std::string moved;
    if (takeReplayRoom(moved, newText.size()))
      moved.assign(newText);
    else
      moved = std::string(newText);
    lines->swapLineText(at, moved);
    keepReplayRoom(moved);
  }
  markPending(id, false);
  modified = true;
  TIdSlot &slot = slotFor(id);
  slot.recordClass = cls;
  slot.active = active ? 1 : 0;
  if (!displayFunctions[cls] && !descriptionFunctions[cls]) {
    // The name is the display text and the description. A usual line is the
    // entry's line as it stands, and its name is read from it as the walk
    // above read it: it is decoded when it is asked for (or the line changes
    // again by other means). Any other is decoded now, into the cache's own
    // memory.
    if (usual) {
      slot.displayFromLine = 1;
      displaysFromLines_ = true;
    } else {
      decodedName(slot.newDisplay());
    }
    slot.description.clear();
    slot.descriptionIsDisplay = 1;
    return true;
  }
  // The caches from the same fields the routines would get as the edit
  // record.
  TQStringList *list = nullptr;
  if (displayFunctions[cls] || descriptionFunctions[cls]) {
    if (!replayList_) replayList_ = std::make_unique<TQStringList>();
    list = replayList_.get();
    list->Clear();
    for (size_t k = 0; k < n; ++k) list->appendUnchecked(std::string(fields[k]));
  }
  std::string display;
  if (displayFunctions[cls]) {
    displayFunctions[cls](display, id, list, cls);
  } else {
    decodedName(display);
  }
  // The display text first: a description routine starts from the record's
  // own text (a door's does), and must get the entry's, as when the record
  // is written, not the one before it.
  slotFor(id).newDisplay() = std::move(display);
  std::string description;
  if (descriptionFunctions[cls]) descriptionFunctions[cls](description, id, list, 9);
  TIdSlot &cached = slotFor(id);
  cached.description = std::move(description);
  cached.descriptionIsDisplay = descriptionFunctions[cls] ? 0 : 1;
  return true;
}

const std::string *TMiniDB::replayRoomFor(size_t size) const {
  if (replayRooms_.empty()) return nullptr;
  const size_t first = size / kRoomStep;
  for (size_t k = first; k < std::min(first + 4, kRoomClasses); ++k) {
    const std::vector<std::string> &kept = replayRooms_[k];
    // Rooms of the first class may be smaller than the size: the last few
    // are looked at. Every room of a later class is large enough.
    for (size_t n = kept.size(), looked = 0; n > 0 && looked < 4; --n, ++looked)
      if (kept[n - 1].capacity() >= size) return &kept[n - 1];
  }
  return nullptr;
}

bool TMiniDB::takeReplayRoom(std::string &room, size_t size) {
  const std::string *found = replayRoomFor(size);
  if (!found) return false;
  std::vector<std::string> &kept = replayRooms_[found->capacity() / kRoomStep];
  std::string &taken = kept[static_cast<size_t>(found - kept.data())];
  room.swap(taken);
  taken.swap(kept.back());
  kept.pop_back();
  return true;
}

void TMiniDB::keepReplayRoom(std::string &room) {
  const size_t k = room.capacity() / kRoomStep;
  if (replayRooms_.empty() || k == 0 || k >= kRoomClasses) return;
  if (replayRooms_[k].size() >= kRoomsPerClass) return;
  replayRooms_[k].push_back(std::move(room));
}

bool TMiniDB::setRecordFromLine(int64_t id, const std::string &line) {
  if (id == 0 || line.empty()) return false;
  if (replaceRecordInPlace(id, line)) return false;
  unselectRecord();
  TQStringList fields;
  // A line that is UTF-8 already (every line this program journals) is
  // read where it stands.
  if (isValidUtf8(line))
    recordLineToFields(line, &fields);
  else
    recordLineToFields(toValidUtf8(line), &fields);
  std::string classText;
  fields.getValue(classText, 'c');
  const uint8_t cls = classFromText(classText);
  if (cls == 0) return false;
  if (id < 0) return false;
  if (lineOfId(id) < 0) createRecordWithId(id, cls);
  // The journal's fields replace the record's whole: its line is not read.
  if (!makeCurrent(id, false)) return false;
  editRecord->BeginUpdate();
  editRecord->Clear();
  // The fields move over without a copy (the list is a plain unsorted one,
  // as Add would fill it); the end of the update tells the change.
  std::string field;
  for (int32_t i = 0; i < fields.Count(); ++i) {
    fields.swapLineText(i, field);
    restoreMarker(field);
    editRecord->appendUnchecked(std::move(field));
    field = std::string();
  }
  editRecord->EndUpdate();
  editRecord->setValueX("i", idText(id));
  editDirty = true;
  std::string v;
  editRecord->getValue(v, 'v');
  TIdSlot &slot = slotFor(id);
  slot.recordClass = cls;
  slot.active = v != "0" ? 1 : 0;
  refreshCurrentRecordCaches();
  return false;
}

// ---- opening and closing -------------------------------------------------------------------

namespace {

// A folder given relative to the working folder, made absolute: every name
// the store makes from it (the temporary file of a save, the lock files) must
// point at the same place whatever the working folder is later. A stored
// drive-letter or UNC path stays as it is (it cannot be reached here, and is
// reported as missing).
std::string absoluteFolder(const std::string &folder) {
  std::string path = toSystemPath(folder);
  if (path.empty() || path[0] == '/' || hasDriveOrUncPrefix(path)) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

bool TMiniDB::openFile(const std::string &fullFileName, const std::string &applicationName) {
  const std::string path = toSystemPath(fullFileName);
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  std::string ext;
  if (dot != std::string::npos && dot > 0) {
    ext = name.substr(dot);
    name.erase(dot);
  }
  extension = ext;
  return openDatabase(dir, name, applicationName);
}

bool TMiniDB::openDatabase(const std::string &dataFolder, const std::string &name,
                           const std::string &applicationName) {
  closeDatabase();
  if (dataFolder.empty() || name.empty()) return false;
  appName = applicationName;
  baseName = name;
  folder = absoluteFolder(dataFolder);
  if (folder.back() != '/') folder += '/';
  fileName = folder + baseName + extension;
  // A database found under another spelling of its name is that file: its
  // saves, its lock file and its record-lock file take the spelling found,
  // so every workstation locks the same lock file for it.
  if (const std::string found = findFileNameNoCase(fileName); found.size() == fileName.size() && found != fileName) {
    baseName = found.substr(folder.size(), baseName.size());
    extension = found.substr(folder.size() + baseName.size());
    fileName = found;
  }
  if (!fileExistsW(fileName) && fileExistsW(fileName + "X")) {
    extension += "X";
    fileName += "X";
  }
  fileName = findFileNameNoCase(fileName);
  if (saveMethod != 2 && upperStr(folder.substr(0, 2)) == "C:" && testFolderWritable(folder, false) != rOk)
    saveMethod = 2;
  // A missing data folder is made now, as the first reload would make it:
  // the record-lock file in it is read before that reload, and waiting out
  // the lock retries on a folder that is not there only delays the same
  // outcome by seconds. One that cannot be made fails the opening at once.
  if (!ensureFolder(folder)) {
    status(4, rCannotCreateFolder, whereReload, "", folder);
    showDbErrorBox(getResultText(rCannotCreateFolder) + "\r" + folder);
    fileName.clear();
    return false;
  }
  attachAccessProtection(lockFileOfCopy.empty() ? folder + baseName + ".wpf" : lockFileOfCopy, accessProtection);
  fileStamp.size = -1;
  isOpen = true;
  openGeneration = nextStoreGeneration();
  contentGeneration = openGeneration;
  tempsCleaned_ = false;
  demoRefusalShown_ = false;
  const int32_t r = reloadDB();
  isOpen = r == 0 || r == 1 || r == 2 || (r == 4 && damaged);
  // The record-lock file is opened once the database is: a folder that
  // another workstation keeps busy is waited for (and reported) once.
  // A database opened read-only by the person's answer takes no record
  // lock and writes nothing into the record-lock file.
  if (isOpen && !readOnlyByAnswer) {
    itemsLock = std::make_unique<TItemsLock>(folder + baseName + ".wpi", accessProtection);
    itemsLock->releaseAllLocks();
  }
  return isOpen;
}

void TMiniDB::closeDatabase() {
  autoSave = true;
  // A change block left open ends here: its changes are saved, not dropped
  // with the lines.
  updateDepth = 0;
  unselectRecord();
  saveDB();
  // Lines of changes this last save did not write go with them.
  if (!hasUnsavedChanges()) journalSavedChanges();
  linesUntilSaved_.clear();
  timebackLog.reset();
  isOpen = false;
  fileWasMissing = false;
  fileVanished = false;
  idsReadSinceVanished_ = false;
  // Damage belongs to the file: the next one opened is looked at anew.
  damaged = false;
  if (saveStateFromDamage_ || readOnlyByAnswer) saveState = 0;
  saveStateFromDamage_ = false;
  readOnlyByAnswer = false;
  check_ = TSnapshotCheck();
  changeCount = 0;
  contentGeneration = nextStoreGeneration();
  openGeneration = 0;
  settingsId = 0;
  lastId = 0;
  itemsUntilSaved_.clear();
  allUntilSaved_ = 0;
  itemsLock.reset();
  if (accessProtection) releaseAccessProtection(accessProtection);
  accessProtection = nullptr;
  lines.reset();
  lineChanged(-1);
  noteAllRecordsChanged();
  resetIndex(0);
  clearPending();
  pendingHeaders_.clear();
  modified = false;
  updateDepth = 0;
  fileName.clear();
}

// ---- loading --------------------------------------------------------------------------------------

TStandardResult TMiniDB::loadFromQDA() {
  if (fileName.empty()) {
    status(4, rParametersErr, whereLoad, "", fileName);
    return rParametersErr;
  }
  const int32_t oldCount = lines ? lines->Count() : 0;
  if (!lines) {
    lines = std::make_unique<TQStringList>();
  } else {
    // Slots that stay beside other lines (a load that fails is not indexed)
    // keep the texts their lines gave.
    if (lines->Count() > 0) settleAllDisplays();
    lines->Clear();
  }
  if (!comparingLoad_) noteAllRecordsChanged();
  lines->SetCapacity((oldCount < 1 ? 200 : oldCount) + 20);
  check_ = TSnapshotCheck();
  // A line's plain id, class and whether it may hold an active flag are
  // seen as it is read, while it is in the cache: the check of the lines and
  // the index walk after the load then read no more of a line than they
  // need.
  probedLines_ = lines.get();
  probed_.clear();
  // The bytes of the file are told as they are read, every few hundred
  // kilobytes.
  const int64_t fileBytes = loadShowsProgress ? std::max<int64_t>(getFileSize64(fileName), 1) : 0;
  int64_t bytesSeen = 0, nextReport = 0;
  if (fileBytes > 0) uiHooks().progress(std::string(), 0, kLoadProgressScale);
  const TLineProbe probe = [this, fileBytes, &bytesSeen, &nextReport](std::string_view bytes) {
    // The reader sizes the list from its first block before it shows the
    // first line: what is seen of the lines takes the same room at once.
    if (probed_.empty()) probed_.reserve(static_cast<size_t>(std::max(lines->GetCapacity(), 0)));
    probed_.push_back(probeLine(bytes));
    if (fileBytes == 0 || (bytesSeen += static_cast<int64_t>(bytes.size()) + 2) < nextReport) return;
    nextReport = bytesSeen + kLoadProgressStep;
    uiHooks().progress(std::string(), kLoadReadEnd * std::min(bytesSeen, fileBytes) / fileBytes,
                       kLoadProgressScale);
  };
  // A byte-order mark is honoured: a file with text outside Windows-1252 is
  // written as UTF-8 with a mark, and must read back unchanged.
  TStandardResult r = loadFileToStringlist(fileName, lines.get(), false, true, 0, probe);
  if (r == rParametersErr || r == rFileNotFound) return r;
  if (r == rInvalidEncoding) {
    probed_.clear();  // read again below, unprobed
    // A file marked UTF-8 with bytes that are not: the lines are read again
    // with those bytes taken as Windows-1252, so nothing of them is lost and
    // what is saved later reads back the same.
    std::string bytes;
    if (loadFileToString(bytes, fileName) == rOk) {
      int mark = 0;
      detectBOM(bytes, mark);
      lines->Clear();
      size_t from = static_cast<size_t>(mark);
      std::vector<int64_t> at;
      while (from < bytes.size()) {
        size_t cr = bytes.find('\r', from);
        if (cr == std::string::npos) cr = bytes.size();
        std::string line = bytes.substr(from, cr - from);
        if (!isValidUtf8(line)) {
          at.push_back(lines->Count() + 1);
          line = toValidUtf8(line);
        }
        lines->appendUnchecked(std::move(line));
        from = cr + 1;
        if (from < bytes.size() && bytes[from] == '\n') ++from;
      }
      check_.reencoded = static_cast<int32_t>(at.size());
      check_.reencodedAt = rangesText(at);
      r = std::memchr(bytes.data(), 0, bytes.size()) ? rDataContainsZeros : rOk;
    }
  }
  if (r == rOk || r == rDataContainsZeros) checkLoadedLines(r);
  if (r == rOk && check_.damaged()) r = check_.zeroBytes ? rDataContainsZeros : rDataError;
  if (r == rOk) return r;
  // Damage disables saving where nothing else did, so that a restore can
  // lift it again; any other failure disables it for good.
  const bool fromDamage = check_.damaged();
  if (!fromDamage || saveState == 0 || saveStateFromDamage_) {
    saveState = r == rDataContainsZeros ? 3 : 2;
    saveStateFromDamage_ = fromDamage;
  }
  status(4, rFileReadErr, whereLoad, "SaveDisabled=TRUE", fileName);
  return r;
}

void TMiniDB::checkLoadedLines(TStandardResult loadResult) {
  checkSnapshotLines(*lines, check_, loadResult == rDataContainsZeros,
                     probedLines_ == lines.get() ? &probed_ : nullptr);
  check_.cut = !endsWithLineEnd(fileName);
  // A file without records and header is a new database only where no
  // earlier data of it lies beside; one without header only when no ".bak"
  // with records does.
  if (check_.records == 0 && !check_.hasHeader) {
    check_.empty = !earlierDataBeside().empty();
  } else if (!check_.hasHeader) {
    const std::string bak = findFileNameNoCase(fileName + ".bak");
    TQStringList bakLines;
    TSnapshotCheck bakCheck;
    const TStandardResult r = fileExistsW(bak) ? loadFileToStringlist(bak, &bakLines, false, true, 0) : rFileNotFound;
    if (r == rOk || r == rInvalidEncoding || r == rDataContainsZeros) {
      checkSnapshotLines(bakLines, bakCheck, false);
      check_.noHeader = bakCheck.records > 0;
    }
  }
}

void TMiniDB::buildIndex() {
  lineChanged(-1);
  const int32_t n = lines->Count();
  const auto &items = lines->items();
  // The array of slots is made as the lines fill it, each slot right before
  // its line's facts go in (lines mostly come in rising id order), instead
  // of all at once beforehand and then once more, out of the cache, line by
  // line. A slot not made yet reads as an empty one (no line, no class).
  // At the end it holds what resetIndex(lastId) and the lines give.
  resetIndex(0);
  const size_t made = static_cast<size_t>(std::min(std::max<int64_t>(lastId, 0), denseLimit())) + 1;
  reserveAdvised(dense_, made + 100);
  const auto slotOfLine = [&](int64_t id) -> TIdSlot & {
    const auto at = static_cast<size_t>(id);
    if (at < dense_.size()) return dense_[at];
    if (at < made) {
      if (at == dense_.size()) return dense_.emplace_back();
      dense_.resize(at + 1);
      return dense_[at];
    }
    if (dense_.size() < made) dense_.resize(made);
    return slotFor(id);
  };
  headerLastId_ = lastId;
  int32_t duplicates = 0;
  int32_t tooLarge = 0;
  std::string name, text;
  TQStringList scratch;
  // Each line is indexed while it is read (one pass, the line still in the
  // cache); the later of two lines with one id wins.
  int64_t maxId = lastId;
  TLineFacts f;
  // What the load saw of each line holds for exactly the lines it read. A
  // line whose facts it saw whole is read again only by a display routine.
  const bool probed = probedLines_ == lines.get() && probed_.size() == static_cast<size_t>(n);
  const auto readAgain = [&](size_t at) {
    return !probed || !probedFactsKnown(probed_[at]) || displayFunctions[probedClass(probed_[at])];
  };
  const bool showsProgress = loadShowsProgress && n > 0;
  const auto showProgress = [n](int64_t from, int64_t to, int64_t done) {
    uiHooks().progress(std::string(), from + (to - from) * std::min<int64_t>(done, n) / n, kLoadProgressScale);
  };
  if (showsProgress) showProgress(kLoadReadEnd, kLoadIndexEnd, 0);
  for (int32_t i = 2; i < n; ++i) {
    const std::string &line = items[static_cast<size_t>(i)].text;
    if (showsProgress && (i & kLoadProgressLines) == 0) showProgress(kLoadReadEnd, kLoadIndexEnd, i);
    if (static_cast<size_t>(i) + kLineLookAhead < items.size() && readAgain(static_cast<size_t>(i) + kLineLookAhead))
      __builtin_prefetch(items[static_cast<size_t>(i) + kLineLookAhead].text.data());
    if (const int64_t seen = probed ? probed_[static_cast<size_t>(i)] : 0; probedFactsKnown(seen)) {
      f = TLineFacts();
      f.id = probedPlainId(seen);
      f.recordClass = probedClass(seen);
    } else {
      scanLineFacts(line, f, false);
    }
    if (f.id <= 0) continue;
    if (f.id > 2147483647) {
      ++tooLarge;  // no id the store can hold: the line stays as it is
      continue;
    }
    if (f.id > maxId) maxId = f.id;
    if (displayFunctions[f.recordClass]) {
      lineToFieldsReusing(line, scratch, name);
      text.clear();
      displayFunctions[f.recordClass](text, f.id, &scratch, f.recordClass);
    }
    TIdSlot &slot = slotOfLine(f.id);
    if (slot.line >= 0) ++duplicates;
    slot.line = i;
    slot.recordClass = f.recordClass;
    slot.active = f.active ? 1 : 0;
    if (displayFunctions[f.recordClass]) {
      slot.newDisplay().swap(text);  // text is cleared before its next use
    } else {
      // The stored name, decoded when it is first asked for: most records of
      // a large store are never shown.
      slot.display.clear();
      slot.displayFromLine = 1;
      displaysFromLines_ = true;
    }
    // A class without a description routine describes its records by their
    // display text: taken now, while it is at hand. The routines run once
    // every display text is known.
    slot.description.clear();
    slot.descriptionIsDisplay = f.recordClass != 0 && !descriptionFunctions[f.recordClass] ? 1 : 0;
  }
  if (dense_.size() < made) dense_.resize(made);
  probedLines_ = nullptr;
  // What the load saw (a number per line) is needed no more: its memory,
  // written by this load, goes back at once, so that what follows (a
  // journal replayed into a copy) takes it instead of memory the process
  // never touched, which costs a page fault per 4 KB.
  std::vector<int64_t>().swap(probed_);
  highestId_ = maxId;
  if (maxId > lastId) {
    status(3, rDataError, whereReload, "LastID raised from " + idText(lastId) + " to " + idText(maxId), fileName);
    lastId = static_cast<int32_t>(maxId);
    lines->setValueX("LastID", idText(lastId));
  }
  if (tooLarge > 0)
    status(3, rDataError, whereReload,
           idText(tooLarge) + " record lines carry an id beyond 2147483647; left as they are, unindexed", fileName);
  if (duplicates > 0)
    status(3, rDuplicateID, whereReload, idText(duplicates) + " record lines repeat an id; the later line is used",
           fileName);
  if (showsProgress) showProgress(kLoadReadEnd, kLoadIndexEnd, n);
  // The description routines, in ascending id order. A routine may read the
  // store, so each slot is looked up again after its call.
  const bool anyDescription =
      std::any_of(descriptionFunctions.begin(), descriptionFunctions.end(), [](auto f) { return f != nullptr; });
  int32_t walked = 0;
  for (int64_t id = anyDescription ? nextRecordId(0) : 0; id != 0; id = nextRecordId(id)) {
    if (showsProgress && (++walked & kLoadProgressLines) == 0)
      showProgress(kLoadIndexEnd, kLoadProgressScale, walked);
    const TIdSlot *slot = findSlot(id);
    const uint8_t cls = slot->recordClass;
    if (!descriptionFunctions[cls]) continue;
    // Only a changed current record's fields are newer than its line: an
    // unchanged one may hold what the line said before it was read anew.
    if (id == currentId && editDirty) {
      refreshCachedDescription(id);  // from the edit record
      continue;
    }
    lineToFieldsReusing(items[static_cast<size_t>(slot->line)].text, scratch, name);
    text.clear();
    descriptionFunctions[cls](text, id, &scratch, 9);
    TIdSlot &described = slotFor(id);
    described.description = text;
    described.descriptionIsDisplay = 0;
  }
  if (showsProgress) showProgress(kLoadIndexEnd, kLoadProgressScale, n);
}

int32_t TMiniDB::reloadDB() { return reloadInternal(true); }

namespace {

uint64_t inodeOf(const std::string &file) {
  struct stat st {};
  return ::stat(toSystemPath(file).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// The header of a database that holds no record yet.
void addEmptyDatabaseHeader(TQStringList &lines, const std::string &appName) {
  lines.Add(std::string(1, '\x01'));
  lines.Add("LastID=0");
  lines.Add("FileTitle=");
  lines.Add("AppName=" + appName);
  lines.Add("AppOptions=");
}

}  // namespace

int32_t TMiniDB::reloadInternal(bool tellBusy) {
  if (!isOpen || fileName.empty()) {
    status(4, rParametersErr, whereReload, "", fileName);
    return 5;
  }
  // Under the lock, looked at in this hold already: unchanged (invariant 10).
  if (lines && !fileVanished && fileVerifiedUnderLock()) return 0;
  // The common case, nothing saved since our last look, with one status
  // call: every flush and selection of a changed record asks this, and the
  // full check below looks the file up three times.
  if (lines && !fileVanished && fileStampUnchanged()) {
    noteFileVerified();
    return 0;
  }
  {
    // A folder where the file should be is damage like any other, told
    // when the database opens, not first when a save fails.
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) {
      if (damaged && check_.folder) return 4;
      const bool keep = lines && !damaged && loadedFile_ == fileName;
      if (!lines) {
        lines = std::make_unique<TQStringList>();
        addEmptyDatabaseHeader(*lines, appName);
        lastId = 0;
        buildIndex();
      }
      check_ = TSnapshotCheck();
      check_.folder = true;
      return resolveDamage(keep, tellBusy);
    }
  }
  TFileStamp newStamp;
  const TStandardResult changed = checkFileChanged(fileName, fileStamp, newStamp);
  if (changed == rFileTimeUnchanged && lines && !fileVanished && sameFileIdentity()) {
    noteFileVerified();
    return 0;
  }
  // A damaged file that was reported stays as it is until it changes.
  if (damaged && lines && changed != rFileNotFound && newStamp.size == damagedStamp_.size &&
      newStamp.lastWrite == damagedStamp_.lastWrite && inodeOf(fileName) == damagedInode_)
    return 4;
  if (changed == rFileNotFound) {
    if (fileWasMissing) return 0;
    if ((lines && fileStamp.size >= 0) || (!loadedFile_.empty() && loadedFile_ == fileName)) {
      // Loaded (or saved) before and now gone: an error, never a new database.
      if (!fileVanished) status(4, rFileNotFound, whereReload, "Database file vanished; saving refused", fileName);
      fileVanished = true;
      return 4;
    }
    if (!ensureFolder(folder)) {
      status(4, rCannotCreateFolder, whereReload, "", folder);
      return 3;
    }
    // Only a folder without earlier data of this database may start a new
    // one: a missing file beside its ".bak" or month copies is damage.
    if (!resolvingDamage_ && !earlierDataBeside().empty()) {
      check_ = TSnapshotCheck();
      return resolveDamage(false, tellBusy);
    }
  }
  int32_t token = 0;
  if (!lockQuietly(token)) {
    if (tellBusy) {
      std::string text;
      getMultiItemsDBText(text, 30);
      showDbErrorBox(text + "\r" + folder);
    }
    return 3;
  }
  // An intent of a save that died here settles before anything is read.
  resolveStaleSaveIntent(accessProtection);
  if (!tempsCleaned_) {
    // Temporary files that saves of this file and of the record-lock file
    // left when they were cut off (a crash, a kill): removed under the lock,
    // which every writer of both holds, while no save of ours runs.
    tempsCleaned_ = true;
    TFsError err;
    const int removed =
        fsRemoveAbandonedTemps(fileName, &err) + fsRemoveAbandonedTemps(folder + baseName + ".wpi", &err);
    if (removed > 0)
      status(2, rOk, whereReload, idText(removed) + " temporary files of interrupted saves removed", folder);
  }
  // Unsaved lines are put back on top of what is read (invariant 4).
  std::vector<TPendingLine> pending;
  if (lines && !pendingIds_.empty()) {
    pending.reserve(pendingIds_.size());
    for (int64_t id : pendingIds_)
      if (const int32_t line = lineOfId(id); line >= 0)
        pending.push_back({id, lines->Strings(line), pendingMarkOf(id) == 2});
  }
  // An option line set back by other means since (a caller undoing a change
  // it could not save) is no longer pending.
  if (lines)
    for (auto it = pendingHeaders_.begin(); it != pendingHeaders_.end();) {
      std::string now;
      lines->getValue(now, it->first);
      it = now == it->second ? it + 1 : pendingHeaders_.erase(it);
    }
  // What was read before stays at hand: a file that has turned out damaged
  // since is not taken in over it.
  std::unique_ptr<TQStringList> before;
  const bool hadSoundLines = lines && !damaged && loadedFile_ == fileName;
  lineChanged(-1);
  if (hadSoundLines) {
    before = std::move(lines);
    lines = std::make_unique<TQStringList>();
    lines->SetCapacity(before->Count() + 20);
  }
  const bool wasModified = modified;
  const int64_t wasSettingsId = settingsId;
  int32_t result = 1;
  modified = false;
  settingsId = 0;
  comparingLoad_ = before && changesFollowed_;
  const TStandardResult r = loadFromQDA();
  comparingLoad_ = false;
  const bool damage = check_.damaged() && (r == rDataError || r == rDataContainsZeros);
  if (r == rOk) {
    TFileStamp now;
    if (getFileSizeAndTime(fileName, now)) fileStamp = now;
    fileVanished = false;
    idsReadSinceVanished_ = false;
    loadedFile_ = fileName;
    rememberFileIdentity();
    noteFileVerified();
  } else if (damage) {
    getFileSizeAndTime(fileName, damagedStamp_);
    damagedInode_ = inodeOf(fileName);
  }
  unlockDatabaseFile(token);
  if (damage && before) {
    // The file went bad while it was open: what was read before stays, and
    // nothing is saved until the person has decided. What the load saw
    // belongs to the lines dropped here: a later list may take their place
    // in memory and must not be indexed by it.
    lines = std::move(before);
    probedLines_ = nullptr;
    probed_.clear();
    modified = wasModified;
    settingsId = wasSettingsId;
    ++changeCount;
    return resolveDamage(true, tellBusy);
  }
  if (r == rFileNotFound) {
    result = 2;
  } else if (r == rFileReadErr) {
    saveState = 2;
    std::string text;
    getStateErrorText(text);
    showDbErrorBox(text);
    result = 4;
  } else if (damage) {
    result = 4;
  } else if (r != rOk && r != rParametersErr) {
    result = 1;
  }
  if (r == rOk && damaged) {
    // A sound file again (restored, or put back by hand): saving is allowed
    // again where only the damage had stopped it.
    damaged = false;
    if (saveStateFromDamage_ && !readOnlyByAnswer) saveState = 0;
    saveStateFromDamage_ = false;
  }
  ++changeCount;
  contentGeneration = nextStoreGeneration();
  // Empty lines go, in one pass; the lines are copied only when there is one.
  {
    const auto &all = lines->items();
    const bool anyEmpty =
        std::any_of(all.begin(), all.end(), [](const auto &item) { return item.text.empty(); });
    if (anyEmpty) {
      std::vector<std::string> kept;
      kept.reserve(all.size());
      for (const auto &item : all)
        if (!item.text.empty()) kept.push_back(item.text);
      lines->Clear();
      lines->insertLines(0, std::move(kept));
    }
  }
  if (lines->Count() == 0) {
    addEmptyDatabaseHeader(*lines, appName);
    lastId = 0;
    fileWasMissing = result == 2;
  } else {
    std::string v;
    lines->getValue(v, "LastID");
    int64_t last = 0;
    lastId = parseInt64(v, last) && last > 0 && last <= 2147483647 ? static_cast<int32_t>(last) : 0;
    // Every id handed out has a line that stays, so a "LastID" far beyond
    // the line count is damage; taking it would leave no id to hand out.
    if (lastId > 4000000 + 16 * static_cast<int64_t>(lines->Count())) {
      status(3, rDataError, whereReload, "LastID " + idText(lastId) + " is too large for the file; taken from the lines",
             fileName);
      lastId = 0;
    }
    fileWasMissing = false;
  }
  buildIndex();
  if (!pending.empty()) reapplyPending(pending);
  reapplyPendingHeaders();
  if (before && changesFollowed_) noteReloadedLines(*before);
  // An unchanged edit record may now be older than its line: the next
  // selection reads the line again.
  editStale_ = true;
  if (damage) return resolveDamage(false, tellBusy);
  if (r == rOk && check_.reencoded > 0 && !resolvingDamage_) {
    // Read whole, but not as written: the person hears of it once.
    std::string text;
    getMultiItemsDBTextWith(text, 28, check_.reencodedAt);
    status(3, rInvalidEncoding, whereLoad, text, fileName);
    uiHooks().showMessage(TMsgKind::Warning, "", text + "\r" + fileName);
  }
  return result;
}

// ---- damaged, cut or missing snapshot files ------------------------------------------------------

bool TMiniDB::lockQuietly(int32_t &token) {
  token = 0;
  return accessProtection && TAccessProtection::Start(accessProtection, nullptr, token, true);
}

std::string TMiniDB::soundBackup(int32_t &records) const {
  records = 0;
  if (fileName.empty()) return std::string();
  const std::string bak = findFileNameNoCase(fileName + ".bak");
  if (!fileExistsW(bak)) return std::string();
  TQStringList bakLines;
  const TStandardResult r = loadFileToStringlist(bak, &bakLines, false, true, 0);
  if (r != rOk && r != rInvalidEncoding) return std::string();
  TSnapshotCheck c;
  checkSnapshotLines(bakLines, c, false);
  c.cut = !endsWithLineEnd(bak);
  if (c.damaged() || c.records == 0) return std::string();
  records = c.records;
  return bak;
}

std::string TMiniDB::timeTravelFolderBeside() const {
  // The month copies and the journal of time travel lie in "TimeTravel"
  // (a tenant's "Data-<name>" has "TimeTravel-<name>"); other databases of
  // the folder have none.
  if (fileName.empty() || baseName.size() < 4 || !asciiEqualNoCase(baseName.data(), "Data", 4)) return std::string();
  const std::string suffix = baseName.substr(4);
  if (!suffix.empty() && suffix[0] != '-') return std::string();
  const std::string travel = findFileNameNoCase(folder + "TimeTravel" + suffix);
  std::error_code ec;
  return std::filesystem::is_directory(travel, ec) ? travel + "/" : std::string();
}

namespace {

// The plain files of a time-travel folder and its year folders (no deeper),
// handed to visit until it answers false.
void forEachTimeTravelFile(const std::string &travel,
                           const std::function<bool(const std::filesystem::path &)> &visit) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(travel, ec), end; !ec && it != end; it.increment(ec)) {
    if (it.depth() > 1) {
      it.pop(ec);
      if (ec) break;
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    if (!visit(it->path())) break;
  }
}

}  // namespace

std::vector<std::string> TMiniDB::earlierDataBeside() const {
  std::vector<std::string> found;
  if (fileName.empty()) return found;
  const std::string bak = findFileNameNoCase(fileName + ".bak");
  if (getFileSize64(bak) > 0) found.push_back(bak);
  const std::string travel = timeTravelFolderBeside();
  if (travel.empty()) return found;
  bool any = false;
  forEachTimeTravelFile(travel, [&](const std::filesystem::path &path) {
    const std::string ext = upperStr(path.extension().string());
    any = ext == ".QDA" || ext == ".TBL";
    return !any;
  });
  if (any) found.push_back(travel);
  return found;
}

namespace {

// The lines of a snapshot copy when it is sound and holds records; its
// record count in records (0 when it is not usable).
// A month copy of a database that had no records yet is sound with its
// header alone (allowEmpty).
std::unique_ptr<TQStringList> loadSoundCopy(const std::string &file, int32_t &records, bool allowEmpty) {
  records = 0;
  auto lines = std::make_unique<TQStringList>();
  if (!fileExistsW(file)) return nullptr;
  const TStandardResult r = loadFileToStringlist(file, lines.get(), false, true, 0);
  if (r != rOk && r != rInvalidEncoding) return nullptr;
  TSnapshotCheck c;
  checkSnapshotLines(*lines, c, false);
  c.cut = !endsWithLineEnd(file);
  if (c.damaged() || (c.records == 0 && !(allowEmpty && c.hasHeader))) return nullptr;
  records = c.records;
  return lines;
}

int64_t lastWriteNs(const std::string &file) {
  TFileStamp stamp;
  return getFileSizeAndTime(file, stamp) ? stamp.lastWrite : 0;
}

// A phrase with its "%2" replaced.
std::string withSecondArgument(std::string text, const std::string &second) {
  const size_t at = text.find("%2");
  if (at != std::string::npos) text.replace(at, 2, second);
  return text;
}

}  // namespace

std::string localMomentText(double utc) {
  const TDateTime local = utcToLocalDateTime(utc);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  decodeDate(local, y, mo, d);
  decodeTime(local, h, mi, sec, ms);
  char text[32];
  snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, sec);
  return text;
}

namespace {

// A record line as the replay of time travel applies it: its fields with
// the marker byte restored and the id set; '' for a line without a class.
std::string replayedRecordLine(const std::string &recordLine, int64_t id, TQStringList &fields) {
  fields.Clear();
  recordLineToFields(toValidUtf8(recordLine), &fields);
  std::string classText;
  fields.getValue(classText, 'c');
  if (classFromText(classText) == 0) return std::string();
  for (int32_t i = 0; i < fields.Count(); ++i) {
    std::string field = fields.Strings(i);
    if (field.find("=&#30;") == std::string::npos) continue;
    restoreMarker(field);
    fields.Put(i, field);
  }
  fields.setValueX("i", idText(id));
  return fieldsToRecordLine(&fields);
}

}  // namespace

bool TMiniDB::planRestore(TRestorePlan &plan, const TQStringList *memory, int64_t memoryWrittenNs) const {
  plan = TRestorePlan();
  // The month copies and journals of time travel, by month ("yyyy-mm").
  struct TMonth {
    std::string copy, journal;
    int64_t copyWritten = 0;
  };
  std::map<std::string, TMonth> months;
  const std::string travel = timeTravelFolderBeside();
  if (!travel.empty()) {
    forEachTimeTravelFile(travel, [&](const std::filesystem::path &path) {
      const std::string key = path.stem().string();
      const std::string ext = upperStr(path.extension().string());
      if (key.size() != 7 || key[4] != '-') return true;
      if (ext == ".QDA") {
        months[key].copy = path.string();
        months[key].copyWritten = lastWriteNs(months[key].copy);
      } else if (ext == ".TBL") {
        months[key].journal = path.string();
      }
      return true;
    });
  }
  // The newest sound copy: the lines in memory, the ".bak" or the newest
  // sound month copy, by the time their files were written.
  int32_t bakRecords = 0;
  const std::string bak = soundBackup(bakRecords);
  std::string monthCopy, monthKey;
  int32_t monthRecords = 0;
  std::unique_ptr<TQStringList> monthLines;
  for (auto it = months.rbegin(); it != months.rend() && !monthLines; ++it) {
    if (it->second.copy.empty()) continue;
    monthLines = loadSoundCopy(it->second.copy, monthRecords, true);
    if (monthLines) {
      monthCopy = it->second.copy;
      monthKey = it->first;
    }
  }
  int64_t baseWritten = -1;
  auto consider = [&](TRestorePlan::TBase kind, int64_t written) {
    if (written > baseWritten) {
      plan.base = kind;
      baseWritten = written;
    }
  };
  if (memory) consider(TRestorePlan::rbMemory, memoryWrittenNs);
  if (!bak.empty()) consider(TRestorePlan::rbBackup, lastWriteNs(bak));
  if (monthLines) consider(TRestorePlan::rbMonthCopy, months[monthKey].copyWritten);
  if (plan.base == TRestorePlan::rbNone) return false;
  auto highest = [&](int64_t id) {
    if (id > plan.highestUsedId) plan.highestUsedId = id;
  };
  auto lastIdOf = [](const TQStringList &l) {
    std::string v;
    l.getValue(v, "LastID");
    int64_t n = 0;
    return parseInt64(v, n) && n > 0 ? n : int64_t(0);
  };
  if (plan.base == TRestorePlan::rbMemory) {
    plan.lines = std::make_unique<TQStringList>();
    for (const auto &item : memory->items()) plan.lines->Add(item.text);
  } else if (plan.base == TRestorePlan::rbBackup) {
    plan.baseFile = bak;
    int32_t records = 0;
    plan.lines = loadSoundCopy(bak, records, false);
    if (!plan.lines) return false;
  } else {
    plan.baseFile = monthCopy;
    plan.lines = std::move(monthLines);
  }
  // Every id any copy used stays used.
  if (memory) highest(lastIdOf(*memory));
  if (!bak.empty()) {
    TQStringList bakLines;
    if (loadFileToStringlist(bak, &bakLines, false, true, 0) == rOk) highest(lastIdOf(bakLines));
  }
  for (const auto &m : months) {
    if (m.second.copy.empty()) continue;
    TQStringList copyLines;
    if (loadFileToStringlist(m.second.copy, &copyLines, false, true, 0) == rOk) highest(lastIdOf(copyLines));
  }
  // What the damaged file still shows of its ids, where that can be true of
  // a file of its size.
  const int64_t plausible = 4000000 + 16 * static_cast<int64_t>(lines ? lines->Count() : 0);
  if (check_.headerLastId <= plausible) highest(check_.headerLastId);
  if (check_.highestId <= plausible) highest(check_.highestId);

  // The journal continues from the copy when a month copy was written no
  // later than it (the journal runs from each month copy on); it is then
  // replayed from that month. A journal that began only after the copy is
  // replayed whole: all of it is newer.
  std::string firstMonth;
  const int64_t tolerance = 2000000000;  // coarse time stamps of a share
  for (const auto &m : months)
    if (!m.second.copy.empty() && m.second.copyWritten <= baseWritten + tolerance) firstMonth = m.first;
  if (plan.base == TRestorePlan::rbMonthCopy) firstMonth = monthKey;
  plan.journalContinues = !firstMonth.empty();
  // A gap in the journal from those months on (saves it could not take) is
  // named; what it lacks comes back only as far as a copy holds it.
  if (plan.journalContinues)
    for (const double from : openJournalGaps(travel))
      if (monthKeyOf(from) >= firstMonth) {
        plan.gapFrom = from;
        break;
      }

  std::unordered_map<int64_t, int32_t> lineOf;
  int32_t baseRecords = 0;
  for (int32_t i = 0; i < plan.lines->Count(); ++i) {
    int64_t id = 0;
    if (kindOfLine(plan.lines->Strings(i), id) != lkRecord) continue;
    if (lineOf.find(id) == lineOf.end()) ++baseRecords;
    lineOf[id] = i;
    highest(id);
  }
  plan.baseRecords = baseRecords;

  // The saved states of the journal from that month on, in the order they
  // were written; a cut or garbled line is none, though its id was handed out.
  struct TEntry {
    int64_t id;
    double moment;
    std::string text;  // the record line as the replay writes it
  };
  std::vector<TEntry> entries;
  std::vector<int64_t> heldIds;
  TQStringList fields;
  for (const auto &m : months) {
    if (m.first < firstMonth || m.second.journal.empty()) continue;
    forEachSavedJournalEntry(
        m.second.journal,
        [&](double moment, int64_t id, const std::string &recordLine) {
          highest(id);
          std::string text = replayedRecordLine(recordLine, id, fields);
          if (!text.empty()) entries.push_back({id, moment, std::move(text)});
        },
        &heldIds);
  }
  for (const int64_t id : heldIds)
    if (id <= plausible) highest(id);

  // Where the copy stands in the journal: the copy holds the states up to
  // some entry and none after it. That entry is found record by record, by
  // which states the copy holds, not by clocks (the journal's moments and
  // the files' times come from different clocks): the cut after which the
  // fewest records disagree with the copy, the latest of those. A state the
  // copy holds that the journal lacks (saved while the journal could not be
  // written) thus keeps older entries of its record from counting as newer.
  std::unordered_map<int64_t, std::string> baseText;  // the copy's line, as the replay writes it
  auto baseLineOf = [&](int64_t id) -> const std::string * {
    auto known = baseText.find(id);
    if (known == baseText.end()) {
      const auto at = lineOf.find(id);
      known = baseText
                  .emplace(id, at == lineOf.end() ? std::string()
                                                  : replayedRecordLine(plan.lines->Strings(at->second), id, fields))
                  .first;
    }
    return known->second.empty() ? nullptr : &known->second;
  };
  std::vector<char> holds(entries.size(), 0);            // the copy holds this state of its record
  std::unordered_map<int64_t, char> agrees;              // the record agrees with the copy at the cut
  for (size_t j = 0; j < entries.size(); ++j) {
    const std::string *base = baseLineOf(entries[j].id);
    holds[j] = base && *base == entries[j].text;
    agrees.emplace(entries[j].id, 1);
    if (holds[j]) agrees[entries[j].id] = 0;  // the copy is past this record's first entries
  }
  int64_t disagreeing = 0;
  for (const auto &a : agrees) disagreeing += a.second ? 0 : 1;
  int64_t fewest = disagreeing;
  size_t newerFrom = 0;  // the first entry newer than the copy
  for (size_t j = 0; j < entries.size(); ++j) {
    char &a = agrees[entries[j].id];
    if (a != holds[j]) {
      disagreeing += holds[j] ? -1 : 1;
      a = holds[j];
    }
    if (disagreeing <= fewest) {
      fewest = disagreeing;
      newerFrom = j + 1;
    }
  }
  std::unordered_map<int64_t, size_t> newest;  // each record's newest entry newer than the copy
  for (size_t j = newerFrom; j < entries.size(); ++j) newest[entries[j].id] = j;
  std::unordered_map<int64_t, std::vector<size_t>> entriesOf;  // of the records with newer entries
  for (size_t j = 0; j < entries.size(); ++j)
    if (newest.count(entries[j].id)) entriesOf[entries[j].id].push_back(j);

  // The damaged file's whole record lines, where no sound copy is newer than
  // it: each is its record's last saved state, unless the journal holds that
  // state and a newer one after it.
  std::unordered_map<int64_t, std::string> damagedLines;
  if (!fileName.empty() && !check_.folder && fileExistsW(fileName) && lastWriteNs(fileName) >= baseWritten) {
    TQStringList found;
    const TStandardResult r = loadFileToStringlist(fileName, &found, false, true, 0);
    if (r == rOk || r == rInvalidEncoding || r == rDataContainsZeros) {
      int32_t count = found.Count();
      if (count > 0 && !endsWithLineEnd(fileName)) --count;  // the last line is cut
      for (int32_t i = 0; i < count; ++i) {
        const std::string &line = found.Strings(i);
        int64_t id = 0;
        if (line.find('\0') != std::string::npos || kindOfLine(line, id) != lkRecord || id > plausible) continue;
        fields.Clear();
        recordLineToFields(line, &fields);
        std::string classText;
        fields.getValue(classText, 'c');
        if (classFromText(classText) == 0) continue;
        damagedLines[id] = line;
        highest(id);
      }
    }
  }

  // Each record's last saved state; what comes back is counted as it comes.
  std::unordered_map<int64_t, const std::string *> result;
  for (const auto &n : newest) result[n.first] = &entries[n.second].text;
  std::unordered_set<int64_t> fromDamaged;
  for (const auto &d : damagedLines) {
    const std::string text = replayedRecordLine(d.second, d.first, fields);
    const auto journalled = newest.find(d.first);
    if (journalled != newest.end()) {
      // The journal's newer state wins only when it follows the damaged
      // line's own state in the journal.
      bool followed = false;
      for (const size_t j : entriesOf[d.first]) followed = followed || entries[j].text == text;
      if (followed) continue;
    }
    const std::string *base = baseLineOf(d.first);
    if (base && *base == text) {
      result.erase(d.first);
      continue;
    }
    result[d.first] = &d.second;
    fromDamaged.insert(d.first);
  }
  for (const auto &r : result) {
    const std::string *base = baseLineOf(r.first);
    if (base && *base == *r.second) continue;
    if (fromDamaged.count(r.first)) {
      ++plan.fromDamaged;
    } else {
      ++plan.newerRecords;
      ++plan.entries;
      const double moment = entries[newest[r.first]].moment;
      if (moment > plan.newestEntry) plan.newestEntry = moment;
    }
    const auto at = lineOf.find(r.first);
    if (at == lineOf.end())
      lineOf[r.first] = plan.lines->Add(*r.second);
    else
      plan.lines->Put(at->second, *r.second);
  }
  plan.records = static_cast<int32_t>(lineOf.size());
  if (plan.highestUsedId > 2147483647) plan.highestUsedId = 2147483647;
  plan.lines->setValueX("LastID", idText(plan.highestUsedId));
  return true;
}

bool TMiniDB::writeRestored(const TRestorePlan &plan) {
  if (!plan.lines) return false;
  int32_t token = 0;
  if (!lockQuietly(token)) {
    showSaveFailedMsg(this);
    return false;
  }
  // The damaged file stays beside as it was found; the ".bak" and the month
  // copies stay too.
  std::string copy;
  const bool present = fileExistsW(fileName) || check_.folder;
  if (present) copy = keepCopyOf(fileName);
  noteOwnFileWritten();
  const bool ok = (!present || !copy.empty()) && saveToFile_asAnsi(plan.lines.get(), fileName);
  unlockDatabaseFile(token);
  std::string text;
  const std::string from = plan.base == TRestorePlan::rbMemory ? std::string("memory") : plan.baseFile;
  if (!ok) {
    getMultiItemsDBText(text, 31);
    status(4, rCannotCopyFile, whereReload, text, from);
    showDbErrorBox(text + "\r" + (plan.base == TRestorePlan::rbMemory ? fileName : plan.baseFile));
    return false;
  }
  status(2, rOk, whereReload,
         "Restored from " + from + " with " + idText(plan.entries) + " journal entries replayed" +
             (copy.empty() ? "" : "; damaged file kept as " + copy),
         fileName);
  getMultiItemsDBText(text, plan.base == TRestorePlan::rbMemory ? 41 : 23);
  if (plan.base != TRestorePlan::rbMemory) text += "\r" + plan.baseFile;
  if (plan.newerRecords > 0) {
    std::string replayed;
    getMultiItemsDBTextWith(replayed, 35, idText(plan.newerRecords));
    text += "\r" + withSecondArgument(replayed, localMomentText(plan.newestEntry));
  }
  if (plan.fromDamaged > 0) {
    std::string kept;
    getMultiItemsDBTextWith(kept, 60, idText(plan.fromDamaged));
    text += "\r" + kept;
  }
  if (!copy.empty()) {
    std::string kept;
    getMultiItemsDBText(kept, 24);
    text += "\r\r" + kept + "\r" + copy;
  }
  uiHooks().showMessage(TMsgKind::Information, "", text);
  return true;
}

int32_t TMiniDB::resolveDamage(bool keptOldLines, bool tellBusy) {
  if (resolvingDamage_) return 4;
  // The person decided already: read only, and not asked again.
  if (readOnlyByAnswer) return 4;
  const bool missing = !fileExistsW(fileName) && !check_.folder;
  // The lines in memory are a sound copy only when they are the file's as
  // last read or saved here (the file went bad while it was open).
  TRestorePlan plan;
  const bool canRestore = planRestore(plan, keptOldLines ? lines.get() : nullptr, fileStamp.lastWrite);
  auto phrase = [](int32_t n) {
    std::string t;
    getMultiItemsDBText(t, n);
    return t;
  };
  auto phraseWith = [](int32_t n, const std::string &argument) {
    std::string t;
    getMultiItemsDBTextWith(t, n, argument);
    return t;
  };
  std::string text, what;
  if (missing) {
    text = phrase(25) + "\r" + fileName + "\r\r" + phrase(26);
    for (const std::string &f : earlierDataBeside()) text += "\r" + f;
    what = "Database file missing beside earlier data";
  } else {
    text = phrase(10) + "\r" + fileName;
    std::vector<std::string> found;
    if (check_.folder) found.push_back(phrase(43));
    if (check_.empty) found.push_back(phrase(11));
    if (check_.noHeader) found.push_back(phrase(12));
    if (check_.cut) found.push_back(phrase(13));
    if (check_.zeroBytes) found.push_back(phrase(14));
    if (check_.unreadable > 0)
      found.push_back(withSecondArgument(phraseWith(15, idText(check_.unreadable)), check_.unreadableAt));
    if (!check_.lostIds.empty()) found.push_back(phraseWith(16, check_.lostIds));
    if (check_.idsAboveLastId())
      found.push_back(withSecondArgument(phraseWith(17, idText(check_.headerLastId)), idText(check_.highestId)));
    for (const std::string &f : found) {
      text += "\r" + f;
      what += (what.empty() ? "" : " ") + f;
    }
    damaged = true;
  }
  status(4, rDataError, whereReload, what, fileName);
  text += "\r\r";
  std::vector<int> buttons;
  if (canRestore) {
    // Which copy, what the journal adds to it, what comes back and what
    // cannot.
    if (plan.base == TRestorePlan::rbMemory)
      text += phraseWith(34, idText(plan.baseRecords));
    else
      text += phraseWith(plan.base == TRestorePlan::rbBackup ? 18 : 33, idText(plan.baseRecords)) + "\r" + plan.baseFile;
    if (plan.newerRecords > 0)
      text += "\r" + withSecondArgument(phraseWith(35, idText(plan.newerRecords)), localMomentText(plan.newestEntry));
    if (plan.fromDamaged > 0) text += "\r" + phraseWith(60, idText(plan.fromDamaged));
    if (plan.gapFrom > 0) text += "\r" + phraseWith(61, localMomentText(plan.gapFrom));
    text += "\r" + withSecondArgument(phraseWith(36, idText(plan.records)), idText(plan.highestUsedId + 1));
    if (!plan.journalContinues) text += "\r" + phrase(37);
    if (plan.base != TRestorePlan::rbMemory) text += "\r" + phrase(38);
    text += "\r\r" + phrase(plan.base == TRestorePlan::rbMemory ? 40 : 19);
    if (!missing) text += " " + phrase(39);
    text += "\r" + phrase(missing ? 27 : 20);
    buttons = {mrYes, mrNo};
  } else {
    text += phrase(22);
    // Going on with what could be read is offered where nothing better is
    // left and the lines in memory are the file's own.
    if (!missing && !keptOldLines) {
      text += "\r\r" + phrase(21) + "\r" + phrase(20);
      buttons = {mrIgnore, mrNo};
    }
  }
  resolvingDamage_ = true;
  int answer = mrNo;
  if (buttons.empty())
    showDbErrorBox(text);
  else
    answer = uiHooks().askQuestion(TMsgKind::Error, "", text, buttons, mrNo);
  bool resolved = false;
  if (answer == mrYes && canRestore)
    resolved = writeRestored(plan);
  else if (answer == mrIgnore && !buttons.empty() && buttons[0] == mrIgnore)
    resolved = acceptDamagedFile();
  resolvingDamage_ = false;
  if (!resolved) {
    // "Nein" (or a box without a choice) promised that nothing is saved:
    // read-only until the database is closed, whatever the file does.
    if (answer != mrYes && answer != mrIgnore && !buttons.empty()) {
      readOnlyByAnswer = true;
      if (saveState == 0) saveState = 2;
      status(3, rErr, whereReload, "Opened read-only by the person's answer; nothing is saved", fileName);
    }
    return 4;
  }
  fileStamp.size = -1;
  return reloadInternal(tellBusy);
}

bool TMiniDB::restoreFromBackup() {
  TRestorePlan plan;
  if (!planRestore(plan, nullptr, 0) || !writeRestored(plan)) return false;
  if (!resolvingDamage_) {
    fileStamp.size = -1;
    reloadInternal(true);
  }
  return true;
}

bool TMiniDB::acceptDamagedFile() {
  int32_t token = 0;
  if (!lockQuietly(token)) {
    showSaveFailedMsg(this);
    return false;
  }
  // Both files stay beside as they were: the damaged one, and the ".bak"
  // that the saves from now on replace.
  const std::string copy = keepCopyOf(fileName);
  const std::string bak = findFileNameNoCase(fileName + ".bak");
  if (fileExistsW(bak)) keepCopyOf(bak);
  bool ok = !copy.empty();
  if (ok) {
    // What is read is kept; what cannot be read is in the copy.
    std::vector<std::string> kept;
    kept.reserve(static_cast<size_t>(lines->Count()));
    for (const auto &item : lines->items()) {
      std::string line = item.text;
      line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
      int64_t id = 0;
      const TLineKind kind = kindOfLine(line, id);
      if (kind != lkEmpty && kind != lkUnreadable) kept.push_back(std::move(line));
    }
    TQStringList sound;
    sound.insertLines(0, std::move(kept));
    sound.setValueX("LastID", idText(lastId));
    noteOwnFileWritten();
    ok = saveToFile_asAnsi(&sound, fileName);
  }
  unlockDatabaseFile(token);
  if (!ok) {
    showSaveFailedMsg(this);
    return false;
  }
  std::string text;
  getMultiItemsDBText(text, 32);
  status(3, rDataError, whereReload, "Damaged file accepted; kept as " + copy, fileName);
  uiHooks().showMessage(TMsgKind::Information, "", text + "\r" + copy);
  return true;
}

bool TMiniDB::reapplyPending(std::vector<TPendingLine> &pending) {
  clearPending();
  for (TPendingLine &p : pending) {
    TLineFacts facts;
    scanLineFacts(p.text, facts, false);
    if (p.id > lastId) {
      lastId = static_cast<int32_t>(p.id);
      setHeaderLine("LastID", idText(lastId));
    }
    const int32_t line = lineOfId(p.id);
    int32_t at = line;
    if (line >= 0 && !p.isNew) {
      lines->Put(line, p.text);
    } else {
      if (line >= 0)
        status(4, rDuplicateID, whereReload,
               "New record " + idText(p.id) + " has an id that another workstation used meanwhile; both lines kept",
               fileName);
      at = lines->Add(p.text);
    }
    TIdSlot &slot = slotFor(p.id);
    slot.line = at;
    slot.recordClass = facts.recordClass;
    slot.active = facts.active ? 1 : 0;
    computeDisplayText(p.id, facts.recordClass, p.text);
    refreshCachedDescription(p.id);
    markPending(p.id, p.isNew);
  }
  modified = !pendingIds_.empty();
  return modified;
}

void TMiniDB::markPending(int64_t id, bool isNew) {
  if (id <= 0) return;
  if (changesFollowed_) noteRecordChanged(id);
  uint8_t &mark = pendingMarkOf(id);
  if (mark == 0) pendingIds_.push_back(id);
  if (isNew || mark == 0) mark = isNew ? 2 : 1;
}

uint8_t &TMiniDB::pendingMarkOf(int64_t id) {
  const size_t i = static_cast<size_t>(id);
  if (i < pendingDense_.size()) [[likely]] return pendingDense_[i];
  return pendingMarkBeyond(id);
}

uint8_t &TMiniDB::pendingMarkBeyond(int64_t id) {
  const size_t i = static_cast<size_t>(id);
  if (id >= denseLimit()) return pendingMark_[id];
  // The array grows over the id; marks the map held below its new end move in.
  pendingDense_.resize(std::max(i + 1, pendingDense_.size() + pendingDense_.size() / 2));
  for (auto it = pendingMark_.begin(); it != pendingMark_.end();) {
    if (static_cast<size_t>(it->first) >= pendingDense_.size()) {
      ++it;
      continue;
    }
    pendingDense_[static_cast<size_t>(it->first)] = it->second;
    it = pendingMark_.erase(it);
  }
  return pendingDense_[i];
}

void TMiniDB::clearPending() {
  pendingIds_.clear();
  pendingMark_.clear();
  pendingDense_.clear();
}

void TMiniDB::rememberFileIdentity() {
  struct stat st {};
  if (::stat(toSystemPath(fileName).c_str(), &st) == 0) {
    fileDevice_ = static_cast<uint64_t>(st.st_dev);
    fileInode_ = static_cast<uint64_t>(st.st_ino);
  } else {
    fileDevice_ = fileInode_ = 0;
  }
}

bool TMiniDB::fileStampUnchanged() const {
  // The file as named, not through a link: then the stamp (taken without
  // following links) and the identity (taken through them) are both this
  // one status. Anything else is left to the full check.
  struct stat st {};
  if (::lstat(toSystemPath(fileName).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  const int64_t lastWrite = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return int64_t(st.st_size) == fileStamp.size && lastWrite == fileStamp.lastWrite &&
         static_cast<uint64_t>(st.st_dev) == fileDevice_ && static_cast<uint64_t>(st.st_ino) == fileInode_;
}

void TMiniDB::noteFileVerified() {
  if (accessProtection && accessProtection->held && accessProtection->holdId != 0 && fileStamp.size >= 0) {
    verifiedHoldId_ = accessProtection->holdId;
    verifiedWrites_ = accessProtection->writeCount;
    verifiedStamp_ = fileStamp;
  } else {
    verifiedHoldId_ = 0;
  }
}

bool TMiniDB::fileVerifiedUnderLock() const {
  return verifiedHoldId_ != 0 && accessProtection && accessProtection->held &&
         accessProtection->holdId == verifiedHoldId_ && accessProtection->writeCount == verifiedWrites_ &&
         fileStamp.size == verifiedStamp_.size && fileStamp.lastWrite == verifiedStamp_.lastWrite;
}

void TMiniDB::noteOwnFileWritten(bool syncJournals) {
  // Journal lines reach the disk before the changes they record do: those
  // a deferral still holds under the store's lock are written now, and
  // those it wrote without a sync are synced (without syncJournals the
  // caller syncs them before its file replaces the old one).
  writeHeldJournalLines(accessProtection, syncJournals);
  if (syncJournals) syncWrittenJournals();
  verifiedHoldId_ = 0;
  if (accessProtection) ++accessProtection->writeCount;
}

bool TMiniDB::sameFileIdentity() const {
  struct stat st {};
  if (::stat(toSystemPath(fileName).c_str(), &st) != 0) return true;  // the stamp check decides
  return static_cast<uint64_t>(st.st_dev) == fileDevice_ && static_cast<uint64_t>(st.st_ino) == fileInode_;
}

// ---- saving ------------------------------------------------------------------------------------------

bool TMiniDB::saveToQDA(const std::string &targetName, TResultRec &rec, TFileStamp *stamp) {
  const std::string target = targetName.empty() ? fileName : targetName;
  if (!lines) {
    rec.code = rNoData;
    return false;
  }
  const bool own = target == fileName;
  if (own) {
    // The journal lines of the changes are written ahead of the file, under
    // an intent that lets the next holder of the lock cut them off again
    // when this save dies before the file is replaced (invariant 14).
    resolveStaleSaveIntent(accessProtection);
    beginSaveIntent(accessProtection, fileName);
    // Written or not, the file may have changed: whoever trusted it looks again.
    // (The journal lines go to the disk while the file's text is made and
    // written: they are synced before the file is.)
    noteOwnFileWritten(false);
  }
  const auto syncJournals = [] { syncWrittenJournals(); };
  bool ok = false;
  bool tried = false;
  if (!getDirectSaveMethod()) {
    tried = true;
    ok = saveToFile_asAnsi_detourTMP(lines.get(), target, true, rec, stamp,
                                     own ? std::function<void()>(syncJournals) : std::function<void()>());
    if (!ok && rec.code == rCannotDeleteFile && upperStr(target.substr(0, 2)) == "C:") {
      saveMethod = 2;
      tried = false;
    }
  }
  if (!tried) {
    if (own) syncJournals();
    ok = saveToFile_asAnsi(lines.get(), target);
    if (ok && stamp) getFileSizeAndTime(target, *stamp);
    if (!ok) {
      rec.code = rFileWriteErr;
      rec.fileName = target;
      rec.where = "saveToQDA()";
    }
  }
  // (A save that stopped before its flush syncs them now.)
  if (own) syncJournals();
  if (own)
    endSaveIntent(accessProtection, ok,
                  timebackLog ? dynamic_cast<const TLogFilesList *>(timebackLog.get()) : nullptr);
  return ok;
}

bool TMiniDB::saveDirectTo(const std::string &targetName) {
  const int32_t old = saveMethod;
  saveMethod = 2;
  TResultRec rec;
  const bool ok = saveToQDA(targetName, rec, nullptr);
  saveMethod = old;
  return ok;
}

bool TMiniDB::saveMonthCopy(const std::string &targetName, double validFrom) {
  if (beforeMonthCopyOutside) beforeMonthCopyOutside();
  // The copy is a snapshot file of its own: its "LastID" must cover the
  // records made since the last save (as the save's own does), or every
  // reader of the copy (time travel, a restore) takes it for damaged.
  setHeaderLine("LastID", idText(lastId));
  if (validFrom <= 0) return saveDirectTo(targetName);
  TQStringList copy;
  std::vector<std::string> all;
  all.reserve(static_cast<size_t>(lines ? lines->Count() : 0) + 1);
  if (lines)
    for (const auto &item : lines->items()) all.push_back(item.text);
  copy.insertLines(0, std::move(all));
  copy.setValueX(kMonthCopyValidFrom, doubleToBase32Str(validFrom));
  const bool ok = saveToFile_asAnsi(&copy, targetName);
  std::string text;
  getMultiItemsDBTextWith(text, 45, monthKeyOf(validFrom));
  status(3, rDataError, whereFlush, "Month copy made again; valid from " + localMomentText(validFrom), targetName);
  uiHooks().showMessage(TMsgKind::Warning, "", withSecondArgument(text, localMomentText(validFrom)) + "\r" + targetName);
  return ok;
}

bool TMiniDB::beginGeneratedDemoData() {
  if (demoHeld_ || !isOpen || !lines || saveState != 0) return false;
  // What the person made before stays: it is saved now, and a new database
  // gets its file, so that the end of the demo set has a file to go back to.
  if (fileWasMissing) modified = true;
  flushCacheAndSaveDB();
  if (saveState != 0 || modified || !fileExistsW(fileName)) return false;
  demoHeld_ = true;
  demoAutoSave_ = autoSave;
  demoJournalSuppressedId_ = journalSuppressedId;
  demoRefusalShown_ = false;
  saveState = 5;
  autoSave = false;
  journalSuppressedId = journalSuppressAll;
  return true;
}

void TMiniDB::markDemoDataMade() {
  // The demo set is not the person's work: only a change made after it is
  // reported as not saved.
  if (demoHeld_) modified = false;
}

void TMiniDB::endGeneratedDemoData() {
  if (!demoHeld_) return;
  demoHeld_ = false;
  editDirty = false;
  if (editRecord) editRecord->Clear();
  currentId = 0;
  clearPending();
  pendingHeaders_.clear();
  modified = false;
  saveState = 0;
  autoSave = demoAutoSave_;
  journalSuppressedId = demoJournalSuppressedId_;
  demoRefusalShown_ = false;
  // The file is read again whatever its stamp says.
  fileStamp = TFileStamp{};
  verifiedHoldId_ = 0;
  reloadDB();
}

namespace {

// Tells the person that changes were not saved, and why.
void showRefusedSave(const TMiniDB *db) {
  std::string text, reason;
  getMultiItemsDBText(text, 29);
  db->getStateErrorText(reason);
  showDbErrorBox(reason.empty() ? text : text + "\r" + reason);
}

}  // namespace

bool TMiniDB::firstFailureOfCycle() {
  const uint64_t hold = accessProtection && accessProtection->held ? accessProtection->holdId : 0;
  if (hold != 0 && hold == failedSaveHold_) return false;
  failedSaveHold_ = hold;
  return true;
}

void TMiniDB::journalNotSaved() {
  // The entries held for this save record no saved state: they go, and the
  // next save that reaches the file journals the unsaved lines as they
  // stand then.
  if (!timebackLog) return;
  timebackLog->afterSave(false);
  journalAgainOnSave_ = true;
}

void TMiniDB::saveDB() {
  if (updateDepth >= 1) return;
  if (saveState != 0) {
    status(3, rErr, whereSave, "(Saving is disabled)", fileName);
    journalNotSaved();
    // Changes that are not saved are never dropped without a word. A
    // read-only copy (time travel) changes its lines by design and is
    // read-only by the person's choice; demo data says it once; the rest
    // once per edit cycle.
    if (modified && saveState != 4 && !(saveState == 5 && demoRefusalShown_) && firstFailureOfCycle()) {
      demoRefusalShown_ = demoRefusalShown_ || saveState == 5;
      showRefusedSave(this);
    }
    return;
  }
  if (!modified) {
    status(0, rFctCall, whereSave, "(DB not modified)", "");
    return;
  }
  ++changeCount;
  contentGeneration = nextStoreGeneration();
  if (!isOpen || !lines || fileName.empty()) {
    modified = false;
    status(4, rNoData, whereSave, "", fileName);
    return;
  }
  status(0, rFctCall, whereSave, "", fileName);
  int32_t token = 0;
  if (!lockQuietly(token)) {
    journalNotSaved();
    if (firstFailureOfCycle()) showSaveFailedMsg(this);
    return;
  }
  // A save that failed in this edit cycle is not tried again before the
  // cycle ends (the data-folder lock is given back): the person was told
  // once, and the changes wait in memory for the next cycle.
  const uint64_t hold = accessProtection ? accessProtection->holdId : 0;
  if (hold != 0 && hold == failedSaveHold_) {
    unlockDatabaseFile(token);
    journalNotSaved();
    status(3, rFileWriteErr, whereSave, "(Not tried again in this edit cycle)", fileName);
    return;
  }
  // Under the lock: take in what another workstation saved since our last
  // look, keeping our own unsaved lines (invariants 3 and 4).
  if (reloadInternal(false) == 4 && fileVanished) {
    const bool tell = firstFailureOfCycle();
    unlockDatabaseFile(token);
    journalNotSaved();
    status(4, rFileNotFound, whereSave, "(Database file is missing; not saved)", fileName);
    if (tell) showSaveFailedMsg(this);
    return;
  }
  if (saveState != 0) {
    const bool tell = firstFailureOfCycle();
    unlockDatabaseFile(token);
    journalNotSaved();
    status(3, rErr, whereSave, "(Saving is disabled)", fileName);
    if (modified && tell) showRefusedSave(this);
    return;
  }
  setHeaderLine("LastID", idText(lastId));
  journalPendingAgain();
  if (journalAgainOnSave_ && timebackLog) {
    // Entries dropped with a save that did not reach the file: the unsaved
    // lines as they stand now take their place (and that of the entries
    // held since, which they repeat).
    journalAgainOnSave_ = false;
    timebackLog->afterSave(false);
    if (pendingJournalPeriod_.empty()) pendingJournalPeriod_ = timebackLog->currentPeriod();
    journalPendingHeaders();
    journalPendingLines();
  }
  TResultRec rec;
  TFileStamp stamp;
  if (saveToQDA("", rec, &stamp)) {
    if (timebackLog) timebackLog->afterSave(true);
    modified = false;
    pendingJournalPeriod_.clear();
    fileStamp = stamp;
    fileWasMissing = false;
    loadedFile_ = fileName;
    rememberFileIdentity();
    noteFileVerified();
    clearPending();
    pendingHeaders_.clear();
    releaseLocksOfSavedChanges();
    unlockDatabaseFile(token);
    return;
  }
  failedSaveHold_ = hold;
  unlockDatabaseFile(token);
  journalNotSaved();
  // One message: what failed, which records were not saved, what to do.
  std::string text = "Error #81 c\r" + getResultMessage(rec), line;
  getMultiItemsDBText(line, 29);
  text += "\r\r" + line;
  int32_t named = 0;
  for (int64_t id : pendingIds_) {
    std::string display;
    getDisplayText(display, id);
    if (display.empty()) display = "#" + idText(id);
    if (++named > 5) {
      text += "\r...";
      break;
    }
    text += "\r- " + display;
  }
  getMultiItemsDBText(line, 42);
  text += "\r\r" + line;
  showDbErrorBox(text);
}

bool TMiniDB::saveCopyAs(const std::string &targetName) {
  if (!isOpen || !lines) return false;
  flushCache();
  // The copy is the file as it stands, with what other workstations saved
  // since our last look: under the lock, that is taken in first (our own
  // unsaved lines kept). A store that is never saved (time travel, a
  // read-only copy) is copied as it is shown.
  int32_t token = 0;
  const bool locked = saveState == 0 && lockQuietly(token);
  if (locked) reloadDB();
  saveDB();
  TResultRec rec;
  const bool ok = saveToQDA(targetName, rec, nullptr);
  if (locked) unlockDatabaseFile(token);
  if (!ok) showDbErrorBox(getResultMessage(rec));
  return ok;
}

bool TMiniDB::getDirectSaveMethod() {
  if (saveMethod == 1) return false;
  if (saveMethod == 2) return true;
  // Read straight from the settings record's line: selecting it here would
  // disturb the current record in the middle of a save.
  std::string value;
  if (lines)
    for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id))
      if (classOfId(id) == classSettings && lineOfId(id) >= 0) {
        std::string stored;
        fieldValueOfLine(lines->Strings(lineOfId(id)), "SaveMethod", stored);
        value = decodeStoredValue(stored);
        break;
      }
  saveMethod = value == "1" ? 2 : 1;
  return saveMethod == 2;
}

void TMiniDB::setDirectSaveMethod(bool direct) {
  saveMethod = direct ? 2 : 1;
  setSetting("SaveMethod", direct ? "1" : "");
}

// ---- flushing --------------------------------------------------------------------------------------

bool TMiniDB::journalsFlushOf(int64_t id) const {
  // A change that cannot be saved never happened for time travel either.
  return timebackLog && journalSuppressedId != id && journalSuppressedId != journalSuppressAll && saveState == 0;
}

void TMiniDB::writeJournalFor(const std::string &lineText) {
  if (journalsFlushOf(currentId)) writeJournalEntry(currentId, lineText);
}

void TMiniDB::writeJournalEntry(int64_t id, const std::string &lineText) {
  // The month's copy the entry asks for is made before the entry reaches
  // the disk: a crash between the two must not leave the month's first
  // entry without its copy, which the next start would take for a lost
  // copy (and time travel before it for impossible). Inside a change block
  // the entry waits for the block's save anyway.
  const bool holdBack = updateDepth == 0;
  if (pendingJournalPeriod_.empty()) pendingJournalPeriod_ = timebackLog->currentPeriod();
  if (holdBack) timebackLog->beginDefer();
  writeMonthCopyOutside(timebackLog->writeJournalLine(id, lineText));
  if (holdBack) timebackLog->endDefer();
}

void TMiniDB::journalPendingAgain() {
  if (!timebackLog || pendingJournalPeriod_.empty() || (pendingIds_.empty() && pendingHeaders_.empty()) || !lines)
    return;
  const std::string now = timebackLog->currentPeriod();
  if (now.empty() || now == pendingJournalPeriod_) return;
  pendingJournalPeriod_ = now;
  // Lines journalled in an earlier month reach the file only now (a change
  // block or a failed save spanned the month's end): this month's copy may
  // have been taken meanwhile, by another workstation, without them, and
  // their entries lie in the earlier month's journal. This month's journal
  // gets them again, so that time travel rebuilds them from this month's
  // copy; replaying an entry over a copy that already holds it changes
  // nothing.
  journalPendingHeaders();
  journalPendingLines();
}

void TMiniDB::flushCache() {
  flushStatus();
  if (!editDirty) return;
  editDirty = false;
  if (!isOpen || currentId == 0 || !lines) return;
  const int64_t id = currentId;
  // A long record changed only by ids appended to one link list gets the
  // appended text spliced into its line, in place (invariant 11).
  const int32_t splice = lineForSplice();
  std::string text;
  if (splice < 0) text = fieldsToRecordLine(editRecord.get());
  // Quiet: a folder that is busy now is reported by the save that follows.
  // (Where splicing is possible the file was looked at in this hold: the
  // reload returns at once.) A read-only copy never saves, so nothing of
  // the file on disk can be lost under its lines: it does not look (a
  // time-travel replay writes back tens of thousands of records in a row).
  if (saveState != 4) reloadInternal(false);
  // The line as written, for the journal.
  const std::string *written = &text;
  // The display text left to the line is taken from the line it was read
  // from (a change of the name writes the text anew).
  settleDisplayOf(id);
  if (splice >= 0 && lineOfId(id) == splice) {
    const size_t at = lines->items()[static_cast<size_t>(splice)].text.size() - current_.bytesAfterList;
    lines->insertIntoLine(splice, at, current_.tail);
    current_.tail.clear();
    current_.parsed = true;
    written = &lines->items()[static_cast<size_t>(splice)].text;
  } else if (const int32_t line = lineOfId(id); line >= 0) {
    if (splice >= 0) text = fieldsToRecordLine(editRecord.get());
    // The new text goes into the line without a copy (text gets the old).
    lines->swapLineText(line, text);
    written = &lines->items()[static_cast<size_t>(line)].text;
    // The line is now the fields as written; what is known of the list stays.
    if (current_.id != id || current_.changes != editChanges_) {
      current_ = TFieldsState();
      current_.id = id;
      current_.changes = editChanges_;
    }
    current_.line = line;
    current_.parsed = current_.written = true;
    current_.tail.clear();
  } else {
    if (splice >= 0) text = fieldsToRecordLine(editRecord.get());
    // The id lies beyond the reloaded store: keep the record (invariant 6).
    status(4, rDatasetNotFound, whereFlush, "Record " + idText(id) + " was not in the reloaded file; appended",
           fileName);
    if (id > lastId) {
      lastId = static_cast<int32_t>(id);
      setHeaderLine("LastID", idText(lastId));
    }
    const int32_t at = lines->Add(text);
    TLineFacts facts;
    scanLineFacts(text, facts, false);
    TIdSlot &slot = slotFor(id);
    slot.line = at;
    slot.recordClass = facts.recordClass;
    slot.active = facts.active ? 1 : 0;
    refreshCurrentRecordCaches();
  }
  if (id == currentId) editStale_ = false;
  markPending(id, false);
  writeJournalFor(*written);
  modified = true;
  if (autoSave) saveDB();
}

void TMiniDB::flushCacheAndSaveDB() {
  status(0, rFctCall, whereFlushSave, "", "");
  // The flush and the save are one edit cycle: a save that fails in the
  // flush is not tried (and told) a second time here. Only a store that
  // saves now takes the lock for it.
  int32_t token = 0;
  const bool locked = (editDirty || modified) && saveState == 0 && updateDepth == 0 && isOpen && lockQuietly(token);
  if (editDirty) flushCache();
  if (modified) saveDB();
  if (updateDepth == 0 && (saveState != 0 || !hasUnsavedChanges())) releaseLocksOfSavedChanges();
  if (updateDepth == 0 && (!hasUnsavedChanges() || holdsGeneratedDemoData())) journalSavedChanges();
  if (locked) unlockDatabaseFile(token);
}

void TMiniDB::unselectRecord() {
  flushCache();
  editRecord->Clear();
  currentId = 0;
}

void TMiniDB::flushRecord(int64_t id) {
  if (!selectRecord(id)) return;
  editDirty = true;
  flushCache();
}

void TMiniDB::beginUpdate() {
  ++updateDepth;
  if (timebackLog) timebackLog->beginDefer();
}

void TMiniDB::endUpdate() {
  if (updateDepth > 0) --updateDepth;
  if (updateDepth == 0) flushCacheAndSaveDB();
  if (timebackLog) timebackLog->endDefer();
}

// ---- locks ----------------------------------------------------------------------------------------

bool TMiniDB::lockDatabaseFile(void *waitForm, int32_t &token) {
  token = 0;
  if (!accessProtection) return false;
  return TAccessProtection::Start(accessProtection, waitForm, token);
}

void TMiniDB::unlockDatabaseFile(int32_t token) {
  if (accessProtection) TAccessProtection::Stop(accessProtection, token);
}

bool TMiniDB::hasWriteLock() const { return accessProtection && accessProtection->held; }

bool TMiniDB::lockItems(std::string &refusal, TStrings *items) {
  refusal.clear();
  if (!itemsLock) {
    refusal = "*";
    return false;
  }
  // A copy goes to the lock file, so that the caller's list stays whole for
  // giving back exactly what was taken.
  TQStringList asked;
  if (items) asked.Assign(*items);
  itemsLock->setDBAccess(refusal, dbaLock, &asked);
  return refusal.empty();
}

void TMiniDB::unlockItems(TStrings *items) {
  if (!itemsLock || !items) return;
  std::string message;
  itemsLock->setDBAccess(message, dbaUnlock, items);
}

bool TMiniDB::lockAllOrItems(std::string &refusal, TStrings *items, bool &haveAll) {
  std::string blocker;
  if (itemsLock) itemsLock->lockAll(blocker);
  haveAll = itemsLock && blocker.empty();
  return haveAll || lockItems(refusal, items);
}

void TMiniDB::unlockOnceSaved(bool all, TStrings *items) {
  if (!itemsLock) return;
  // Inside a change block the save comes at its end. Changes that are never
  // saved (saving disabled) keep nothing.
  const bool waits = saveState == 0 && isOpen && (updateDepth > 0 || hasUnsavedChanges());
  if (!waits) {
    if (all)
      itemsLock->unlockAll();
    else
      unlockItems(items);
    return;
  }
  if (all)
    ++allUntilSaved_;
  else if (items)
    for (int32_t i = 0; i < items->Count(); ++i) itemsUntilSaved_.push_back(items->Strings(i));
}

void TMiniDB::releaseLocksOfSavedChanges() {
  if (itemsLock) {
    if (!itemsUntilSaved_.empty()) {
      TQStringList items;
      for (const std::string &item : itemsUntilSaved_) items.Add(item);
      unlockItems(&items);
    }
    for (; allUntilSaved_ > 0; --allUntilSaved_) itemsLock->unlockAll();
  }
  itemsUntilSaved_.clear();
  allUntilSaved_ = 0;
}

void TMiniDB::journalOnceSaved(const void *owner, int64_t id, std::function<void()> line) {
  if (!line) return;
  // Generated demo data is never saved, by design: its changes count as
  // saved.
  const bool waits = isOpen && (updateDepth > 0 || (hasUnsavedChanges() && !holdsGeneratedDemoData()));
  if (!waits) {
    line();
    return;
  }
  if (owner)
    for (TLineUntilSaved &waiting : linesUntilSaved_)
      if (waiting.owner == owner && waiting.id == id) {
        waiting.line = std::move(line);
        return;
      }
  linesUntilSaved_.push_back({owner, id, std::move(line)});
}

bool TMiniDB::journalWaits(const void *owner, int64_t id) const {
  for (const TLineUntilSaved &waiting : linesUntilSaved_)
    if (waiting.owner == owner && waiting.id == id) return true;
  return false;
}

void TMiniDB::journalSavedChanges() {
  // A line may give another one (which then is written at once).
  auto lines = std::move(linesUntilSaved_);
  linesUntilSaved_.clear();
  for (TLineUntilSaved &waiting : lines) waiting.line();
}

int64_t TMiniDB::suppressJournalFor(int64_t id) {
  // "Nothing is journalled" (demo data, time travel) must survive this.
  const int64_t old = journalSuppressedId;
  if (old != journalSuppressAll) journalSuppressedId = id;
  return old;
}

void TMiniDB::resumeJournal(int64_t oldSuppressed) {
  journalSuppressedId = oldSuppressed == journalSuppressAll ? journalSuppressAll : 0;
}

bool TMiniDB::lockRecordForEdit(int64_t id, bool showMessage, int32_t databaseLockToken, bool endUpdateOnRefusal) {
  autoSave = true;
  TQStringList items;
  items.Add(idText(id));
  std::string refusal;
  if (lockItems(refusal, &items)) return true;
  if (endUpdateOnRefusal) endUpdate();
  unlockDatabaseFile(databaseLockToken);
  if (showMessage) showEditRefusedMsg(refusal, false);
  return false;
}

bool TMiniDB::saveAndUnlockRecord(int64_t id) {
  autoSave = true;
  int32_t token = 0;
  if (!lockQuietly(token)) {
    showSaveFailedMsg(this);
    return false;
  }
  flushCacheAndSaveDB();
  // A change that did not reach the file waits in memory for a later save:
  // the record stays locked until then, or another workstation could change
  // it meanwhile, be told its change was saved, and have that later save
  // write this workstation's older line over it.
  if (updateDepth == 0 && saveState == 0 && hasUnsavedChanges()) {
    unlockDatabaseFile(token);
    return false;
  }
  TQStringList items;
  items.Add(idText(id));
  unlockItems(&items);
  unlockDatabaseFile(token);
  return true;
}

void TMiniDB::getStateErrorText(std::string &text) const {
  if (readOnlyByAnswer) {
    getMultiItemsDBText(text, 47);
    text += "\r" + fileName;
    return;
  }
  switch (saveState) {
    case 0:
      text.clear();
      return;
    case 2:
      getMultiItemsDBText(text, 7);
      text += "\r" + fileName;
      return;
    case 3:
      text = getPhraseByIDCR(110) + "\r" + fileName;
      return;
    case 4:
      // The time-travel view: a past moment, shown for reading only.
      text = getPhraseByIDCR(timeTravelActive ? 341 : 98);
      return;
    case 5:
      text = getPhraseByIDCR(100);
      return;
    default:
      text = getPhraseByIDCR(98);
  }
}

// ---- option lines ----------------------------------------------------------------------------------

void TMiniDB::getHeaderValue(std::string &value, const std::string &name) const {
  value.clear();
  if (!lines || name.size() > 31) return;
  lines->getValue(value, name);
}

void TMiniDB::setHeaderValue(const std::string &name, const std::string &value) {
  if (!lines) return;
  flushCache();
  const std::string text = toValidUtf8(value);
  setHeaderLine(name, text);
  // Journalled like a record line, under the id 0 that no record has: some
  // option lines hold data (the names of the locking systems), and time
  // travel shows them as they stood at its moment.
  if (timebackLog && journalSuppressedId != journalSuppressAll && saveState == 0)
    writeJournalEntry(0, name + "=" + text);
  // Kept until saved, like a flushed record line: a reload before the save
  // (the save's own, or a flush's) puts it back on top of what it read.
  auto same = [&](const std::pair<std::string, std::string> &p) {
    return p.first.size() == name.size() && asciiEqualNoCase(p.first.c_str(), name.c_str(), name.size());
  };
  pendingHeaders_.erase(std::remove_if(pendingHeaders_.begin(), pendingHeaders_.end(), same), pendingHeaders_.end());
  pendingHeaders_.emplace_back(name, text);
  modified = true;
  saveDB();
}

void TMiniDB::setOptionLineFromJournal(std::string_view line) {
  if (!lines) return;
  const std::string text = toValidUtf8(std::string(line));
  // Only a true option line: never a record line, not even one of id 0.
  int64_t id = 0;
  if (kindOfLine(text, id) != lkOption || plainIdOfLine(text) >= 0) return;
  const size_t eq = text.find('=');
  setHeaderLine(text.substr(0, eq), text.substr(eq + 1));
}

void TMiniDB::reapplyPendingHeaders() {
  if (pendingHeaders_.empty() || !lines) return;
  for (const auto &[name, value] : pendingHeaders_) setHeaderLine(name, value);
  modified = true;
}

void TMiniDB::reserveCapacity(int32_t n) {
  if (n < 5) return;
  if (lines) lines->SetCapacity(lines->Count() + n);
  reserveAdvised(dense_, dense_.size() + static_cast<size_t>(n));
}

// ---- selecting and reading ------------------------------------------------------------------------

bool TMiniDB::selectRecord(int64_t id) {
  // The current record with unsaved changes stays as it is: it is written
  // back (and saved) by the flush that ends the edit, once, not by every
  // setter that selects it again. A record holding half of its changes must
  // never reach the file, where other workstations would read it.
  if (id == currentId && id > 0 && (editDirty || !editStale_)) return true;
  return makeCurrent(id, true);
}

bool TMiniDB::nothingCurrent() const {
  // What makeCurrent(0, false) leaves.
  const TFieldsState &c = current_;
  return !editDirty && currentId == 0 && c.id == 0 && c.changes == 0 && c.line == -1 && !c.parsed && !c.written &&
         c.tail.empty() && c.listField == -1 && c.listNumber == 0 && c.listIds.empty() &&
         c.bytesAfterList == std::string::npos && editRecord && editRecord->items().empty();
}

bool TMiniDB::makeCurrent(int64_t id, bool readLine) {
  if (editDirty) flushCache();
  parkCurrent();
  currentId = 0;
  // Nothing known, as a new state; the room of an empty tail and id set is
  // kept (an import selects tens of thousands of records in turn).
  current_.id = 0;
  current_.changes = 0;
  current_.line = -1;
  current_.parsed = current_.written = false;
  current_.tail.clear();
  current_.listField = -1;
  current_.listNumber = 0;
  if (!current_.listIds.empty()) current_.listIds = std::unordered_set<int64_t>();
  current_.bytesAfterList = std::string::npos;
  if (id <= 0 || !lines) {
    editRecord->Clear();
    return false;
  }
  const int32_t index = lineOfId(id);
  // Kept fields of the id are taken back, or dropped when they cannot be.
  // (The edit record given up for them is filled or emptied before use.)
  const bool kept = unpark(id, readLine ? index : -1);
  const bool hasLine = index >= 0 && index < lines->Count();
  if (!kept) {
    if (readLine && hasLine)
      fillFieldsFromLine(*editRecord, lines->items()[static_cast<size_t>(index)].text, fieldScratch_);
    else
      editRecord->Clear();
  }
  if (!hasLine) return false;
  if (readLine && !kept) {
    current_.id = id;
    current_.line = index;
    current_.parsed = true;
    current_.changes = editChanges_;
  }
  currentId = id;
  editStale_ = false;
  return true;
}

// ---- long records: kept fields and links appended in place --------------------------------------

namespace {

// Records recently left keep their fields when another record is selected,
// at most this many of them: work that moves between a few records (a key,
// its door and the key merged into it) reads none of their lines again.
constexpr size_t kKeptRecords = 16;
// Lists at least this long get their ids put in a set; shorter ones are
// searched where they stand.
constexpr size_t kIndexedListBytes = 256;

std::string linkKey(uint8_t n);

// The length of a field as fieldsToRecordLine writes it in a record of more
// than one field.
size_t writtenLength(const std::string &field) {
  size_t quotes = 0;
  bool quote = false;
  for (const char c : field) {
    if (c == '"') ++quotes;
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') quote = true;
  }
  return quote ? field.size() + 2 + quotes : field.size();
}

// Ids of fewer than 19 digits, those plainDecimalId reads.
constexpr int64_t kPlainIdLimit = 1000000000000000000;

// Puts the value of every element of a ';'-list that is an id in plain
// decimal into the set.
template <class IdSet>
void insertPlainDecimalIds(std::string_view list, IdSet &ids) {
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    int64_t value = 0;
    if (plainDecimalId(list.substr(start, end - start), value)) ids.insert(value);
    start = end + 1;
  }
}

}  // namespace

bool plainDecimalId(std::string_view text, int64_t &value) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - i;
  if (digits == 0 || digits > 18 || text[i] == '0') return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

void TMiniDB::lineChanged(int32_t index) {
  if (index < 0 || current_.line == index) {
    current_.line = -1;
    current_.parsed = current_.written = false;
    current_.tail.clear();
  }
  // (An import writes tens of thousands of lines that no kept record has.)
  if (index >= 0 && (parkedLines_ & parkedLineBit(index)) == 0) return;
  uint64_t left = 0;
  for (auto it = parked_.begin(); it != parked_.end();) {
    if (index < 0 || it->state.line == index) {
      it = parked_.erase(it);
    } else {
      left |= parkedLineBit(it->state.line);
      ++it;
    }
  }
  parkedLines_ = left;
}

void TMiniDB::setHeaderLine(const std::string &name, const std::string &value) {
  if (!lines) return;
  const int32_t at = lines->IndexOfName(name);
  if (lines->setValueX(name, value) && at >= 0) lineChanged(at);
}

void TMiniDB::parkCurrent() {
  const int64_t id = currentId;
  if (id <= 0 || !lines || current_.id != id || current_.changes != editChanges_) return;
  // Only fields that read back from the line as they stand.
  if (!current_.parsed && !(current_.written && current_.tail.empty())) return;
  const int32_t line = current_.line;
  if (line < 0 || line >= lines->Count() || lineOfId(id) != line) return;
  if (parked_.size() >= kKeptRecords) {
    // The longest kept gives its fields to the next record and its place
    // (the list's node, so nothing is allocated) to this one.
    spareFields_ = std::move(parked_.front().fields);
    parked_.splice(parked_.end(), parked_, parked_.begin());
  } else {
    parked_.emplace_back();
  }
  TParkedRecord &kept = parked_.back();
  kept.fields = std::move(editRecord);
  kept.state = std::move(current_);
  kept.state.parsed = true;
  parkedLines_ |= parkedLineBit(line);
  current_ = TFieldsState();
  editRecord = spareFields_ ? std::move(spareFields_) : newFieldList();
}

bool TMiniDB::unpark(int64_t id, int32_t line) {
  for (auto it = parked_.begin(); it != parked_.end(); ++it) {
    if (it->state.id != id) continue;
    if (line < 0 || it->state.line != line || !it->state.parsed) {
      spareFields_ = std::move(it->fields);
      parked_.erase(it);
      return false;
    }
    spareFields_ = std::move(editRecord);
    editRecord = std::move(it->fields);
    current_ = std::move(it->state);
    parked_.erase(it);
    // The list was not touched while it was kept.
    current_.changes = editChanges_;
    return true;
  }
  return false;
}

int32_t TMiniDB::lineForSplice() const {
  const int32_t line = current_.line;
  if (current_.id != currentId || current_.changes != editChanges_ || !current_.written || !lines) return -1;
  if (line < 0 || line >= lines->Count() || lineOfId(currentId) != line) return -1;
  if (!current_.tail.empty() && (current_.listField < 0 || current_.bytesAfterList == std::string::npos)) return -1;
  if (lines->items()[static_cast<size_t>(line)].text.size() < current_.bytesAfterList) return -1;
  // The reload before the write must not take in anything: only when the
  // file was looked at in this hold of the lock (invariant 10).
  if (!isOpen || fileName.empty() || fileVanished || !fileVerifiedUnderLock()) return -1;
  return line;
}

bool TMiniDB::appendLinkInPlace(int64_t id, int64_t otherId, uint8_t n) {
  if (currentId != id || otherId <= -kPlainIdLimit || otherId >= kPlainIdLimit) return false;
  if (current_.id != id || current_.changes != editChanges_) {
    // What was known belongs to other fields: start again (the line's
    // relation to the fields is unknown now).
    current_ = TFieldsState();
    current_.id = id;
    current_.changes = editChanges_;
  }
  const std::string key = linkKey(n);
  if (current_.listField < 0 || current_.listNumber != n) {
    // Learn the list once: its field (the one the value getter and setter
    // find, its key written as the setter writes it), its ids, and what
    // follows it in the written line. A list that the setter would rewrite
    // otherwise (not valid UTF-8) or that must be quoted goes the long way.
    current_.listField = -1;
    current_.listIds.clear();
    current_.bytesAfterList = std::string::npos;
    if (!current_.tail.empty()) {
      // Ids appended to another list are not in the line yet: the tail can
      // be spliced in at one place only, so the whole line is written.
      current_.tail.clear();
      current_.written = false;
    }
    const auto &fields = editRecord->items();
    const size_t k = key.size();
    int32_t found = -1;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string &f = fields[i].text;
      if (f.size() > k && f[k] == '=' && equalsNoCaseAscii(std::string_view(f).substr(0, k), key)) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
    if (found < 0) return false;
    const std::string &field = fields[static_cast<size_t>(found)].text;
    if (field.compare(0, k, key) != 0 || writtenLength(field) != field.size()) return false;
    if (!isValidUtf8(std::string_view(field).substr(k + 1))) return false;
    size_t after = 0;
    for (size_t i = static_cast<size_t>(found) + 1; i < fields.size(); ++i) after += 1 + writtenLength(fields[i].text);
    current_.listField = found;
    current_.listNumber = n;
    current_.bytesAfterList = after;
  }
  const std::string &field = editRecord->items()[static_cast<size_t>(current_.listField)].text;
  const std::string_view list = std::string_view(field).substr(key.size() + 1);
  // A long list is looked up in a set of its ids, made once (lists only
  // grow while what is known stays: once made, the set gets every id added;
  // a long list without one plain id is simply looked at again).
  const bool indexed = list.size() >= kIndexedListBytes;
  if (indexed && current_.listIds.empty()) insertPlainDecimalIds(list, current_.listIds);
  const std::string other = idText(otherId);
  // Already linked: nothing changes.
  if (indexed ? current_.listIds.count(otherId) > 0 : inSemicolonList(other, std::string(list))) return true;
  // As appendToSemicolonList appends: a ";" unless the list is empty or ends
  // in one.
  std::string piece = field.size() == key.size() + 1 || field.back() == ';' ? std::string() : std::string(";");
  piece += other;
  editRecord->insertIntoLine(current_.listField, field.size(), piece);
  editDirty = true;
  if (indexed) current_.listIds.insert(otherId);
  current_.tail += piece;
  current_.parsed = false;
  current_.changes = editChanges_;
  // A record's texts may show what it is linked to (a door its building).
  refreshCurrentRecordCaches();
  return true;
}

void TMiniDB::peekPlain(std::string &out, int64_t id, const std::string &key) const {
  peekPlainFields(id, &key, &out, 1);
}

void TMiniDB::peekPlainFields(int64_t id, const std::string *keys, std::string *values, size_t count) const {
  for (size_t k = 0; k < count; ++k) values[k].clear();
  if (id <= 0) return;
  // As selectRecord: changes not yet written back stand in the edit buffer
  // alone, also after a reload has marked it older than the line.
  if (id == currentId && (editDirty || !editStale_)) {
    for (size_t k = 0; k < count; ++k)
      if (!keys[k].empty()) editRecord->getValue(values[k], keys[k]);
    return;
  }
  if (!lines) return;
  const int32_t index = lineOfId(id);
  if (index < 0 || index >= lines->Count()) return;
  // Each field's first item "key=..." (letters compared without case), as
  // the edit buffer's look-up finds it.
  const std::string &line = lines->items()[static_cast<size_t>(index)].text;
  TLineItems items(line);
  // Which keys have their value: bits on the stack for the few keys a
  // caller asks at once (lists and plans read many thousand records this
  // way), a heap array only for an unusually long list of keys.
  constexpr size_t kStackKeys = 256;
  uint64_t stackFound[kStackKeys / 64] = {};
  std::vector<uint64_t> heapFound;
  uint64_t *found = stackFound;
  if (count > kStackKeys) {
    heapFound.assign((count + 63) / 64, 0);
    found = heapFound.data();
  }
  size_t left = count, begin = 0, end = 0;
  bool doubled = false;
  while (left > 0 && items.nextSpan(begin, end, doubled)) {
    for (size_t k = 0; k < count; ++k) {
      const size_t n = keys[k].size();
      const uint64_t bit = uint64_t(1) << (k % 64);
      if ((found[k / 64] & bit) != 0 || n == 0 || end - begin <= n || line[begin + n] != '=' ||
          !equalsNoCaseAscii(std::string_view(line).substr(begin, n), keys[k]))
        continue;
      if (doubled) {
        items.spanText(values[k], begin, end, doubled);
        values[k].erase(0, n + 1);
      } else {
        // The value alone, straight from the line.
        values[k].assign(line, begin + n + 1, end - begin - n - 1);
      }
      found[k / 64] |= bit;
      --left;
      break;
    }
  }
}

void TMiniDB::getPlain(std::string &out, int64_t id, const std::string &key) {
  out.clear();
  if (key.empty() || !selectRecord(id)) return;
  editRecord->getValue(out, key);
}

void TMiniDB::decodedValueOfEdit(std::string &out, const std::string &key) const {
  std::string stored;
  editRecord->getValue(stored, key);
  out = decodeStoredValue(stored);
}

void TMiniDB::getValue(std::string &out, int64_t id, const std::string &key) {
  out.clear();
  if (key.empty() || !selectRecord(id)) return;
  decodedValueOfEdit(out, key);
}

void TMiniDB::getValueW(std::u16string &out, int64_t id, const std::string &key) {
  out.clear();
  if (key.empty() || !selectRecord(id)) return;
  std::string stored;
  editRecord->getValue(stored, key);
  out = decodeStoredValueW(stored);
}

void TMiniDB::getValueByChar(std::string &out, int64_t id, char letter) {
  out.clear();
  if (!selectRecord(id)) return;
  std::string stored;
  editRecord->getValue(stored, letter);
  out = decodeStoredValue(stored);
}

bool TMiniDB::hasValue(int64_t id, const std::string &key) {
  std::string stored;
  getPlain(stored, id, key);
  return !stored.empty();
}

namespace {

uint64_t loweredAsciiByte(char c) {
  return static_cast<uint64_t>(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
}

// A key of up to eight letters is compared as one number of its bytes,
// letters in lower case; a longer one letter by letter.
uint64_t packedPeekKey(std::string_view key) {
  uint64_t packed = 0;
  for (size_t j = 0; j < key.size() && j < 8; ++j) packed |= loweredAsciiByte(key[j]) << (8 * j);
  return packed;
}

// The first items of a line whose keys are the asked ones, as peekPlainFields
// takes them with TLineItems' reading rules: keys hold no "=", so an item is
// a key's when its first "=" stands where the key ends and the letters before
// it are the key's without regard to case. False where such an item holds
// doubled quotes. firstLetters: a bit per byte value that begins a key in
// lower case; an item beginning with another one is passed over at once.
// The items are walked here as TLineItems::nextSpan walks them (an empty
// item after a last comma holds no key), the usual comma between two items
// taken in one step.
template <class Key>
bool peekViewsOfLine(std::string_view line, const Key *keys, const uint64_t *packed, const uint64_t *firstLetters,
                     size_t count, std::string_view *values) {
  const char *const s = line.data();
  const size_t n = line.size();
  const auto blank = [s](size_t at) { return static_cast<unsigned char>(s[at]) <= ' '; };
  uint64_t found = 0;
  size_t left = count, i = 0;
  while (i < n && blank(i)) ++i;
  while (left > 0 && i < n) {
    size_t begin, end;
    bool doubled = false;
    if (s[i] == '"') {
      begin = ++i;
      end = endOfQuotedItem(line, i, doubled);
    } else {
      begin = i;
      end = i = endOfPlainItem(line, i);
    }
    if (i + 1 < n && s[i] == ',' && !blank(i + 1)) {
      ++i;
    } else {
      while (i < n && blank(i)) ++i;
      if (i < n && s[i] == ',') {
        ++i;
        while (i < n && blank(i)) ++i;
      }
    }
    if (begin >= end) continue;
    const auto first = static_cast<uint8_t>(loweredAsciiByte(s[begin]));
    if ((firstLetters[first / 64] & (uint64_t(1) << (first % 64))) == 0) continue;
    size_t equals = begin;
    uint64_t itemKey = 0;
    for (; equals < end && s[equals] != '='; ++equals)
      if (equals - begin < 8) itemKey |= loweredAsciiByte(s[equals]) << (8 * (equals - begin));
    if (equals >= end || equals == begin) continue;
    const std::string_view key = line.substr(begin, equals - begin);
    for (size_t k = 0; k < count; ++k) {
      const uint64_t bit = uint64_t(1) << k;
      if (packed[k] != itemKey || keys[k].size() != key.size() || (found & bit) != 0 ||
          (key.size() > 8 && !equalsNoCaseAscii(key, keys[k])))
        continue;
      if (doubled) return false;
      values[k] = line.substr(equals + 1, end - equals - 1);
      found |= bit;
      --left;
      break;
    }
  }
  return true;
}

void markFirstLetter(uint64_t *firstLetters, uint64_t packedKey) {
  const auto first = static_cast<uint8_t>(packedKey & 0xFF);
  firstLetters[first / 64] |= uint64_t(1) << (first % 64);
}

}  // namespace

const std::string *TMiniDB::lineForViews(int64_t id, bool &answer) const {
  answer = id <= 0 || id != currentId || (editStale_ && !editDirty);
  if (id <= 0 || !answer || !lines) return nullptr;
  const int32_t index = lineOfId(id);
  if (index < 0 || index >= lines->Count()) return nullptr;
  return &lines->items()[static_cast<size_t>(index)].text;
}

// The line's item reader is worked into the walk.
[[gnu::flatten]] bool TMiniDB::peekPlainFieldViews(int64_t id, const std::string_view *keys,
                                                   std::string_view *values, size_t count) const {
  for (size_t k = 0; k < count; ++k) values[k] = {};
  if (count > 64) return false;
  bool answer = true;
  const std::string *line = lineForViews(id, answer);
  if (!line) return answer;
  uint64_t packed[64], firstLetters[4] = {};
  for (size_t k = 0; k < count; ++k) {
    packed[k] = packedPeekKey(keys[k]);
    markFirstLetter(firstLetters, packed[k]);
  }
  return peekViewsOfLine(*line, keys, packed, firstLetters, count, values);
}

TMiniDB::TPeekKeys::TPeekKeys(const std::string_view *list, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    keys.emplace_back(list[k]);
    packed.push_back(packedPeekKey(list[k]));
    markFirstLetter(firstLetters, packed.back());
  }
}

// The walk of peekPlainFieldViews with the keys' numbers made once.
[[gnu::flatten]] bool TMiniDB::peekPlainFieldViews(int64_t id, const TPeekKeys &prepared,
                                                   std::string_view *values) const {
  const size_t count = prepared.keys.size();
  for (size_t k = 0; k < count; ++k) values[k] = {};
  if (count > 64) return false;
  bool answer = true;
  const std::string *line = lineForViews(id, answer);
  if (!line) return answer;
  return peekViewsOfLine(*line, prepared.keys.data(), prepared.packed.data(), prepared.firstLetters, count, values);
}

void TMiniDB::prefetchLineForViews(int64_t id) const {
  if (id <= 0 || static_cast<size_t>(id) >= dense_.size() || !lines) return;
  const int32_t index = dense_[static_cast<size_t>(id)].line;
  if (index < 0 || index >= lines->Count()) return;
  const std::string &line = lines->items()[static_cast<size_t>(index)].text;
  __builtin_prefetch(line.data());
  if (line.size() > 64) __builtin_prefetch(line.data() + 64);
}

int32_t TMiniDB::getIntValue(int64_t id, const std::string &key) {
  std::string v;
  getValue(v, id, key);
  int64_t n = 0;
  if (!parseInt64(v, n) || n < INT32_MIN || n > INT32_MAX) return 0;
  return static_cast<int32_t>(n);
}

int32_t TMiniDB::getKeysystemCode(int64_t id) {
  const int32_t code = getIntValue(id, "ks");
  return code < 0 ? 0 : code;
}

int64_t TMiniDB::getKeysystemCodeIfPositive(int64_t id) {
  std::string v;
  getValue(v, id, "ks");
  int64_t n = 0;
  return parseInt64(v, n) && n >= 1 ? n : 0;
}

void TMiniDB::setKeysystemCode(int64_t id, int64_t code) {
  if (code == 0)
    deleteValue(id, "ks");
  else
    setValue(id, "ks", idText(code));
}

void TMiniDB::getName(std::string &out, int64_t id) { getValueByChar(out, id, 'n'); }

void TMiniDB::getNameIfActive(std::string &out, int64_t id) {
  out.clear();
  if (isActive(id)) getName(out, id);
}

void TMiniDB::getRemark(std::string &out, int64_t id) { getValueByChar(out, id, 'r'); }

uint8_t TMiniDB::getRecordClass(int64_t id) {
  std::string stored;
  if (!selectRecord(id)) return 0;
  editRecord->getValue(stored, 'c');
  return classFromText(stored);
}

bool TMiniDB::isGone(int64_t id) {
  const uint8_t cls = getRecordClass(id);
  return cls == 0 || cls == classDeleted;
}

bool TMiniDB::isActive(int64_t id) const {
  const TIdSlot *slot = id > 0 ? findSlot(id) : nullptr;
  return slot && slot->active == 1;
}

void TMiniDB::getDisplayText(std::string &out, int64_t id) const { out.assign(displayTextView(id)); }

std::string_view TMiniDB::displayTextView(int64_t id) const {
  const TIdSlot *slot = id > 0 ? findSlot(id) : nullptr;
  return slot ? std::string_view(displayOf(*slot)) : std::string_view();
}

void TMiniDB::getDisplayTextIfActive(std::string &out, int64_t id) const {
  out.clear();
  if (isActive(id)) getDisplayText(out, id);
}

void TMiniDB::getDescription(std::string &out, int64_t id, bool onlyActive, uint8_t variant) {
  out.clear();
  if (onlyActive && !isActive(id)) return;
  const uint8_t cls = id > 0 ? classOfId(id) : 0;
  if (descriptionFunctions[cls] && selectRecord(id)) {
    TQStringList fields;
    fields.Assign(*editRecord);
    descriptionFunctions[cls](out, id, &fields, variant);
    return;
  }
  getDisplayText(out, id);
}

void TMiniDB::getCachedDescription(std::string &out, int64_t id, bool onlyActive) const {
  out.clear();
  const TIdSlot *slot = id >= 1 ? findSlot(id) : nullptr;
  if (!slot) return;
  if (onlyActive && !isActive(id)) return;
  out = slot->descriptionIsDisplay ? displayOf(*slot) : slot->description.str();
}

bool TMiniDB::copyFieldsTo(int64_t id, TStrings *list) {
  if (!list) return false;
  if (!selectRecord(id)) {
    list->Clear();
    return false;
  }
  list->Assign(*editRecord);
  return true;
}

// ---- changing -----------------------------------------------------------------------------------------

bool TMiniDB::setFieldPlain(int64_t id, const std::string &key, const std::string &value) {
  if (!selectRecord(id)) return false;
  const bool changed = isValidUtf8(std::string_view(value)) ? editRecord->setValueX(key, value)
                                                            : editRecord->setValueX(key, toValidUtf8(value));
  if (!changed) return false;
  editDirty = true;
  return true;
}

namespace {

// The keys whose values make a record's display text ("n", "n2", without
// case).
bool isNameKey(const std::string &key) {
  if (!isAscii(key)) {
    const std::string upper = upperStr(key);
    return upper == "N" || upper == "N2";
  }
  return (key.size() == 1 && (key[0] == 'n' || key[0] == 'N')) ||
         (key.size() == 2 && (key[0] == 'n' || key[0] == 'N') && key[1] == '2');
}

}  // namespace

void TMiniDB::setCodedField(const std::string &key, const std::string &coded) {
  // As the field list's setValueX sets it, the field's new text made in
  // memory kept from call to call: a changed field takes it into its own.
  if (key.empty()) return;
  const char separator = editRecord->NameValueSeparator;
  const int32_t i = editRecord->IndexOfName(key);
  if (i >= 0) {
    const std::string &field = editRecord->items()[static_cast<size_t>(i)].text;
    if (field.compare(field.find(separator) + 1, std::string::npos, coded) == 0) return;
  } else if (coded.empty()) {
    return;
  }
  fieldLine_.assign(key);
  fieldLine_ += separator;
  fieldLine_ += coded;
  if (i >= 0)
    editRecord->Put(i, fieldLine_);
  else
    editRecord->Add(fieldLine_);
  editDirty = true;
  if (isNameKey(key)) refreshCurrentRecordCaches();
}

void TMiniDB::setValueW(int64_t id, const std::string &key, const std::u16string &text) {
  if (key.empty() || !selectRecord(id)) return;
  setCodedField(key, codeStoredValue(text));
}

void TMiniDB::setValue(int64_t id, const std::string &key, const std::string &text) {
  // Raw bytes (an import, an older file) are taken as Windows-1252, never
  // turned into replacement characters.
  if (key.empty() || !selectRecord(id)) return;
  setCodedField(key, codeStoredText(text));
}

void TMiniDB::setIntValue(int64_t id, const std::string &key, int64_t number) { setValue(id, key, idText(number)); }

void TMiniDB::setValueIfEmpty(int64_t id, const std::string &key, const std::string &text) {
  if (key.empty() || text.empty()) return;
  std::string old;
  getValue(old, id, key);
  if (old.empty()) setValue(id, key, text);
}

void TMiniDB::setValueIfNotEmpty(int64_t id, const std::string &key, const std::string &text) {
  if (!text.empty()) setValue(id, key, text);
}

void TMiniDB::setValueIfChanged(int64_t id, const std::string &key, const std::string &text) {
  std::string old;
  getValue(old, id, key);
  if (old != text) setValue(id, key, text);
}

void TMiniDB::deleteValue(int64_t id, const std::string &key) {
  if (key.empty() || !selectRecord(id)) return;
  if (editRecord->deleteValue(key)) editDirty = true;
  if (upperStr(key) == "V") setActiveOfId(id, true);
  if (isNameKey(key)) refreshCurrentRecordCaches();
}

void TMiniDB::getIniValue(std::string &out, int64_t id, const std::string &key) {
  out.clear();
  if (id == 0) id = getSettingsRecordId(false);
  if (id == 0) return;
  std::string ini;
  getValue(ini, id, "ini");
  if (ini.empty()) return;
  TQStringList list;
  list.SetCommaText(ini);
  list.getValue(out, key);
}

void TMiniDB::getUserIniValue(std::string &out, const std::string &key) {
  getIniValue(out, currentUserId, key);
  if (out.empty() && currentUserId != 0) getIniValue(out, 0, key);
}

bool TMiniDB::setIniValue(int64_t id, const std::string &key, const std::string &value) {
  if (id == 0) id = getSettingsRecordId(true);
  if (id == 0 || !selectRecord(id)) return false;
  std::string ini;
  decodedValueOfEdit(ini, "ini");
  TQStringList list;
  list.SetCommaText(ini);
  if (list.setValueX(key, value)) setValue(id, "ini", list.CommaText());
  return true;
}

bool TMiniDB::setIniValueLocked(int64_t id, const std::string &key, const std::string &value) {
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  reloadDB();
  beginUpdate();
  const bool ok = setIniValue(id, key, value);
  endUpdate();
  unlockDatabaseFile(token);
  return ok;
}

// ---- ids and counts -------------------------------------------------------------------------------

namespace {

void startListing(TItemList *list, int32_t hint, size_t indexSize) {
  list->clear();
  list->setCapacity(hint >= 0 ? hint + 10 : static_cast<int32_t>(indexSize / 2 + 1));
}

void addListed(TItemList *list, int64_t id) {
  // Grown by half at least: a list past its hint (or the first listing of
  // a class that holds most records) is not copied again every 100 ids.
  if (list->count() >= list->capacity())
    list->setCapacity(std::min(maxListSize, list->capacity() + std::max(100, list->capacity() / 2)));
  list->add(id);
}

}  // namespace

bool TMiniDB::getIdsOfClass(uint8_t recordClass, TItemList *list) {
  if (!list) return false;
  startListing(list, classCountHints[recordClass], indexEntries());
  forEachRecordSlot([&](int64_t id, const TIdSlot &slot) {
    if (slot.recordClass == recordClass) addListed(list, id);
  });
  list->setCapacity(list->count());
  classCountHints[recordClass] = list->count();
  return true;
}

TItemList *TMiniDB::newIdListOfClass(uint8_t recordClass) {
  auto *list = new TItemList();
  getIdsOfClass(recordClass, list);
  return list;
}

bool TMiniDB::getActiveIdsOfClass(uint8_t recordClass, TItemList *list) {
  if (!list) return false;
  startListing(list, classCountHints[recordClass], indexEntries());
  int32_t total = 0;
  forEachRecordSlot([&](int64_t id, const TIdSlot &slot) {
    if (slot.recordClass != recordClass) return;
    ++total;
    if (slot.active == 1) addListed(list, id);
  });
  list->setCapacity(list->count());
  classCountHints[recordClass] = total;
  return true;
}

void TMiniDB::getActiveIdsOfClasses(const uint8_t *classes, TItemList *const *lists, size_t count) {
  std::array<int32_t, 256> listOfClass;
  listOfClass.fill(-1);
  std::vector<int32_t> totals(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (!lists[i]) continue;
    startListing(lists[i], classCountHints[classes[i]], indexEntries());
    listOfClass[classes[i]] = static_cast<int32_t>(i);
  }
  forEachRecordSlot([&](int64_t id, const TIdSlot &slot) {
    const int32_t i = listOfClass[slot.recordClass];
    if (i < 0) return;
    ++totals[static_cast<size_t>(i)];
    if (slot.active == 1) addListed(lists[i], id);
  });
  for (size_t i = 0; i < count; ++i) {
    if (!lists[i]) continue;
    lists[i]->setCapacity(lists[i]->count());
    classCountHints[classes[i]] = totals[i];
  }
}

void TMiniDB::getAllIds(TItemList *list, bool onlyActive) {
  if (!list) return;
  startListing(list, -1, indexEntries());
  forEachRecordSlot([&](int64_t id, const TIdSlot &slot) {
    if (!onlyActive || slot.active == 1) addListed(list, id);
  });
  list->setCapacity(list->count());
}

int64_t TMiniDB::firstActiveIdOfClass(uint8_t recordClass) const {
  if (recordClass == 0) return 0;
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id))
    if (classOfId(id) == recordClass && isActive(id)) return id;
  return 0;
}

int32_t TMiniDB::countActiveOfClass(uint8_t recordClass) const {
  int32_t n = 0;
  forEachRecordSlot([&](int64_t, const TIdSlot &slot) {
    if (slot.recordClass == recordClass && slot.active == 1) ++n;
  });
  return n;
}

int32_t TMiniDB::countActiveInList(const TItemList *list) const {
  if (!list) return 0;
  int32_t n = 0;
  for (int64_t id : *list)
    if (isActive(id)) ++n;
  return n;
}

void TMiniDB::fillStringsWithClass(TStrings *strings, uint8_t recordClass) {
  if (!strings) return;
  strings->BeginUpdate();
  strings->Clear();
  const int32_t hint = classCountHints[recordClass];
  strings->SetCapacity((hint > 0 ? hint : 0) + 2);
  forEachRecordSlot([&](int64_t id, const TIdSlot &slot) {
    if (slot.recordClass == recordClass && slot.active == 1)
      strings->AddObject(displayOf(slot), reinterpret_cast<TObject *>(static_cast<intptr_t>(id)));
  });
  strings->EndUpdate();
}

void TMiniDB::displayTextsOfList(std::string &out, const TItemList *list, int32_t maxCount) const {
  out.clear();
  if (!list) return;
  int32_t counter = 0;
  for (int64_t id : *list) {
    std::string text;
    getDisplayText(text, id);
    if (text.empty()) continue;
    const bool more = counter > maxCount;
    if (more) text = "...";
    out += "\r" + text;
    if (more) break;
    ++counter;
  }
}

// ---- new records ----------------------------------------------------------------------------------

namespace {

// Writes a new record's line "i=<id>,c=<class>" at text (room for 48
// bytes), made in place (an import adds tens of thousands), and returns its
// end; comma: where the comma stands.
char *writeFirstRecordLine(char *text, int64_t id, uint8_t recordClass, char *&comma) {
  text[0] = 'i';
  text[1] = '=';
  comma = writeDecimal(text + 2, id);
  char *end = comma;
  *end++ = ',';
  *end++ = 'c';
  *end++ = '=';
  return writeUpTo4Digits(end, recordClass);
}

std::string firstRecordLine(int64_t id, uint8_t recordClass) {
  char text[48];
  char *comma = nullptr;
  const char *end = writeFirstRecordLine(text, id, recordClass, comma);
  return std::string(text, size_t(end - text));
}

}  // namespace

int64_t TMiniDB::appendNewRecordLine(uint8_t recordClass) {
  if (!lines || recordClass == 0 || lastId >= 2147483647) return 0;
  // A database the person chose to only read hands out no id: a record
  // that can never be saved needs none.
  if (readOnlyByAnswer) {
    status(3, rErr, whereFlush, "(No new record: the database is open read-only)", fileName);
    return 0;
  }
  // While the file is gone another workstation may have saved records with
  // ids beyond ours: none is handed out before the highest id that the
  // copies and the journal name has been read.
  if (fileVanished && !idsReadSinceVanished_) {
    TRestorePlan plan;
    planRestore(plan, lines.get(), 0);
    if (plan.highestUsedId > lastId) lastId = static_cast<int32_t>(std::min<int64_t>(plan.highestUsedId, 2147483646));
    idsReadSinceVanished_ = true;
  }
  ++lastId;
  const int64_t id = lastId;
  char *const text = newLine_.text;
  char *comma = nullptr;
  const char *end = writeFirstRecordLine(text, id, recordClass, comma);
  newLine_.size = uint8_t(end - text);
  newLine_.comma = uint8_t(comma - text);
  const std::string_view line(text, newLine_.size);
  int32_t at = lines->Count();
  // The store's lines are neither sorted nor watched: the line is simply
  // appended (an import adds tens of thousands).
  if (!lines->sorted() && !lines->OnChanging && !lines->OnChange) lines->appendUnchecked(line);
  else at = lines->Add(std::string(line));
  // (The index has room for the ids of the new records an import makes.)
  TIdSlot &slot = static_cast<size_t>(id) < dense_.size() ? dense_[static_cast<size_t>(id)] : slotFor(id);
  slot.line = at;
  modified = true;
  slot.recordClass = recordClass;
  slot.active = 1;
  if (classCountHints[recordClass] >= 0) ++classCountHints[recordClass];
  markPending(id, true);
  return id;
}

int64_t TMiniDB::newRecord(uint8_t recordClass) {
  const int64_t id = appendNewRecordLine(recordClass);
  if (id == 0) return 0;
  // The new record becomes the current one with the fields its line holds
  // and the two the value setters would add: the creation stamp and user.
  if (!makeCurrent(id, false)) return id;
  editRecord->BeginUpdate();
  editRecord->Add("i=" + idText(id));
  editRecord->Add("c=" + idText(recordClass));
  editRecord->Add("cd=" + codeStoredText(formatUtcStamp(sysNowUTC())));
  editRecord->Add("cu=" + codeStoredText(idText(currentUserId)));
  editRecord->EndUpdate();
  editDirty = true;
  return id;
}

int64_t TMiniDB::newNamedRecord(uint8_t recordClass, const std::string &name, const std::string &secondName) {
  const int64_t id = newRecord(recordClass);
  if (id == 0) return 0;
  setValue(id, "n", name);
  if (!secondName.empty()) setValue(id, "n2", secondName);
  return id;
}

bool TMiniDB::createRecordWithId(int64_t id, uint8_t recordClass) {
  if (!lines || id <= 0 || id > 2147483647 || recordClass == 0) return false;
  if (id > lastId) lastId = static_cast<int32_t>(id);
  if (lineOfId(id) < 0) {
    const int32_t at = lines->Add(firstRecordLine(id, recordClass));
    slotFor(id).line = at;
    modified = true;
    markPending(id, true);
  }
  TIdSlot &slot = slotFor(id);
  slot.recordClass = recordClass;
  slot.active = 1;
  noteRecordChanged(id);
  if (classCountHints[recordClass] >= 0) ++classCountHints[recordClass];
  return true;
}

int64_t TMiniDB::copyRecord(int64_t id, bool markAsCopy, bool withClass3LinksOfClass6) {
  if (id == 0) return 0;
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return 0;
  reloadDB();
  beginUpdate();
  int64_t newId = 0;
  const uint8_t cls = getRecordClass(id);
  if (cls != 0 && selectRecord(id)) {
    std::vector<std::pair<uint8_t, std::unique_ptr<TItemList>>> links;
    TQStringList lockList;
    for (int n = 0; n <= 255; ++n) {
      if (n == 5 || n == 10 || n == 11) continue;
      if (n == 3 && cls == 6 && !withClass3LinksOfClass6) continue;
      // A person's keys and bunches are what the person was handed; the copy
      // holds none of them ("own" is not copied either), so it gets no links
      // that would name it as their holder.
      if (cls == 5 && (n == 4 || n == 14)) continue;
      auto ids = std::make_unique<TItemList>();
      getLinkedIds(id, static_cast<uint8_t>(n), ids.get());
      if (ids->count() == 0) continue;
      for (int64_t other : *ids) lockList.Add(idText(other));
      links.emplace_back(static_cast<uint8_t>(n), std::move(ids));
    }
    std::string refusal;
    if (lockList.Count() == 0 || lockItems(refusal, &lockList)) {
      TQStringList fields;
      copyFieldsTo(id, &fields);
      // The new record has its own "cd" and "cu" (set by newRecord); the
      // original's would stand a second time behind them (as would those of
      // an original that is itself such a copy).
      for (const char *key : {"i", "c", "cd", "cu", "bc", "GUID", "extID", "own"})
        while (fields.deleteValue(key)) {
        }
      for (int32_t i = fields.Count() - 1; i >= 0; --i) {
        const std::string f = fields.Strings(i);
        const size_t eq = f.find('=');
        if (eq >= 2 && eq <= 4 && (f[0] == 'l' || f[0] == 'L') &&
            std::all_of(f.begin() + 1, f.begin() + static_cast<long>(eq), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::stoi(f.substr(1, eq - 1)) <= 255)
          fields.Delete(i);
      }
      std::string cnt;
      fields.getValue(cnt, "cnt");
      if (!cnt.empty()) {
        std::string total;
        fields.getValue(total, "total");
        fields.setValueX("cnt", total);
        if (total.empty()) fields.deleteValue("cnt");
      }
      newId = newRecord(cls);
      if (newId != 0 && selectRecord(newId)) {
        for (int32_t i = 0; i < fields.Count(); ++i) editRecord->Add(fields.Strings(i));
        editDirty = true;
        if (markAsCopy) {
          std::string name;
          decodedValueOfEdit(name, "n");
          name += " *" + translateText("Kopie", lngGerman).text + "*";
          editRecord->setValueX("n", codeStoredValue(utf8ToUtf16(name)));
        }
        refreshCurrentRecordCaches();
        for (auto &[n, ids] : links) {
          std::string linkRefusal;
          setLinks(linkRefusal, newId, cls, n, ids.get(), false);
        }
      }
      if (lockList.Count() > 0) unlockOnceSaved(false, &lockList);
    }
  }
  endUpdate();
  unlockDatabaseFile(token);
  return newId;
}

void TMiniDB::ensureGUID(std::string &out, int64_t id, const std::string &identifier) {
  out.clear();
  if (!selectRecord(id)) return;
  decodedValueOfEdit(out, "GUID");
  if (!out.empty() && identifier.empty()) return;
  if (!identifier.empty()) {
    out = identifier;
  } else {
    const double now = sysNow();
    uint64_t bits = 0;
    std::memcpy(&bits, &now, sizeof bits);
    char buf[48];
    snprintf(buf, sizeof buf, "%04llX.%016llX", static_cast<unsigned long long>(id),
             static_cast<unsigned long long>(bits));
    out = buf;
  }
  setValue(id, "GUID", out);
}

int64_t TMiniDB::importRecordByGUID(uint8_t recordClass, const std::string &identifier, TStrings *fields) {
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return 0;
  reloadDB();
  beginUpdate();
  int64_t id = findByGUID(identifier, recordClass);
  if (id == 0) {
    id = newRecord(recordClass);
    if (id != 0) setValue(id, "GUID", identifier);
  }
  // A refused overwrite is a failure, not an import.
  if (id != 0 && !overwriteRecordFields(fields, id)) id = 0;
  endUpdate();
  unlockDatabaseFile(token);
  return id;
}

bool TMiniDB::overwriteRecordFields(TStrings *fields, int64_t id) {
  if (id == 0 || !fields) return false;
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  reloadDB();
  if (!selectRecord(id)) {
    unlockDatabaseFile(token);
    return false;
  }
  TQStringList lockList;
  lockList.Add(idText(id));
  std::string refusal;
  if (!lockItems(refusal, &lockList)) {
    unlockDatabaseFile(token);
    return false;
  }
  TQStringList given;
  given.Assign(*fields);
  given.deleteValue("i");
  given.deleteValue("c");
  given.deleteValue("GUID");
  std::vector<std::string> linkKeys;
  linkKeys.reserve(256);
  for (int n = 0; n <= 255; ++n) {
    linkKeys.push_back("l" + std::to_string(n));
    while (given.deleteValue(linkKeys.back())) {
    }
  }
  selectRecord(id);
  std::string i, c, guid;
  editRecord->getValue(i, 'i');
  editRecord->getValue(c, 'c');
  editRecord->getValue(guid, "GUID");
  std::vector<std::string> keptLinks;
  for (const std::string &key : linkKeys) {
    std::string v;
    editRecord->getValue(v, key);
    if (!v.empty()) keptLinks.push_back(key + "=" + v);
  }
  editRecord->BeginUpdate();
  editRecord->Clear();
  if (!i.empty()) editRecord->Add("i=" + i);
  if (!c.empty()) editRecord->Add("c=" + c);
  if (!guid.empty()) editRecord->Add("GUID=" + guid);
  // Text entering the store is valid UTF-8: raw bytes as Windows-1252.
  for (int32_t k = 0; k < given.Count(); ++k) editRecord->Add(toValidUtf8(given.Strings(k)));
  for (const std::string &l : keptLinks) editRecord->Add(l);
  editRecord->EndUpdate();
  editDirty = true;
  std::string v;
  editRecord->getValue(v, 'v');
  setActiveOfId(id, v != "0");
  refreshCurrentRecordCaches();
  flushCacheAndSaveDB();
  unlockOnceSaved(false, &lockList);
  unlockDatabaseFile(token);
  return true;
}

// ---- deactivating and deleting --------------------------------------------------------------------

bool TMiniDB::deactivateRecord(int64_t id) {
  if (id < 1) return true;
  if (!selectRecord(id)) return false;
  beginUpdate();
  bool ok = false;
  if (removeAllLinks(id, false) && selectRecord(id)) {
    editRecord->setValueX("v", "0");
    editDirty = true;
    setActiveOfId(id, false);
    ok = true;
  }
  endUpdate();
  return ok;
}

bool TMiniDB::deactivateRecordLocked(int64_t id) {
  if (id < 1) return true;
  bool ok = false;
  return changeRecordLocked(*this, id, [&] { ok = deactivateRecord(id); }) == lcChanged && ok;
}

bool TMiniDB::deleteRecord(int64_t id) {
  if (id <= 0) return true;
  if (!selectRecord(id)) return false;
  beginUpdate();
  bool ok = false;
  if (removeAllLinks(id, true) && selectRecord(id)) {
    const uint8_t former = classOfId(id);
    editRecord->BeginUpdate();
    editRecord->Clear();
    editRecord->Add("i=" + idText(id));
    editRecord->Add("c=99");
    editRecord->Add("v=0");
    editRecord->Add("co=" + idText(former));
    editRecord->Add("utc=" + doubleToBase32Str(sysNowUTC()));
    editRecord->Add("ui=" + idText(currentUserId));
    editRecord->EndUpdate();
    editDirty = true;
    TIdSlot &slot = slotFor(id);
    slot.recordClass = classDeleted;
    slot.active = 0;
    slot.newDisplay().clear();
    slot.description.clear();
    slot.descriptionIsDisplay = 0;
    ok = true;
  }
  endUpdate();
  return ok;
}

int32_t TMiniDB::deleteInactiveRecords(bool silent) {
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) {
    if (!silent) showNoExclusiveAccessMsg("");
    return 0;
  }
  std::string blocker;
  if (itemsLock) itemsLock->lockAll(blocker);
  if (!itemsLock || !blocker.empty()) {
    unlockDatabaseFile(token);
    if (!silent) showNoExclusiveAccessMsg(itemsLock ? blocker : std::string("*"));
    return 0;
  }
  reloadDB();
  autoSave = false;
  int32_t count = 0;
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id)) {
    // Tombstones stay as they are: deleting them again would only rewrite
    // their moment and user of deletion.
    if (classOfId(id) == classDeleted || isActive(id)) continue;
    if (deleteRecord(id)) ++count;
  }
  autoSave = true;
  flushCacheAndSaveDB();
  unlockOnceSaved(true, nullptr);
  unlockDatabaseFile(token);
  return count;
}

// ---- searching ------------------------------------------------------------------------------------

int64_t TMiniDB::findByName(const std::string &name, uint8_t recordClass, int64_t exceptId) {
  const std::string key = upperStr(trimStr(name));
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id)) {
    if (classOfId(id) != recordClass || id == exceptId || !isActive(id)) continue;
    std::string n;
    getName(n, id);
    if (upperStr(n) == key) return id;
  }
  return 0;
}

int64_t TMiniDB::findByValue(uint8_t recordClass, const std::string &key, const std::string &value, bool exact) {
  const std::string wanted = exact ? value : upperStr(value);
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id)) {
    if (!isActive(id)) continue;
    if (recordClass != 0 && classOfId(id) != recordClass) continue;
    std::string v;
    getValue(v, id, key);
    if ((exact ? v : upperStr(v)) == wanted) return id;
  }
  return 0;
}

int64_t TMiniDB::findInListByValue(const TItemList *list, const std::string &key, const std::string &value) {
  if (!list) return 0;
  for (int64_t id : *list) {
    std::string v;
    getValue(v, id, key);
    if (v == value) return id;
  }
  return 0;
}

int64_t TMiniDB::findByGUID(const std::string &identifier, uint8_t recordClass) {
  if (identifier.empty()) return 0;
  const size_t dot = identifier.find('.');
  if (dot != std::string::npos && dot >= 1 && dot <= 16) {
    bool hex = true;
    uint64_t v = 0;
    for (size_t i = 0; i < dot; ++i) {
      const char c = identifier[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) {
        hex = false;
        break;
      }
      v = v * 16 + static_cast<uint64_t>(d);
    }
    if (hex && v >= 1 && v <= 2147483647) {
      std::string guid;
      getValue(guid, static_cast<int64_t>(v), "GUID");
      if (guid == identifier) return static_cast<int64_t>(v);
    }
  }
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id)) {
    if (recordClass != 0 && classOfId(id) != recordClass) continue;
    std::string guid;
    getValue(guid, id, "GUID");
    if (guid == identifier) return id;
  }
  return 0;
}

void TMiniDB::reportDuplicateExtIDs(std::string &out) {
  out.clear();
  std::unordered_map<std::string, int64_t> seen;
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id)) {
    std::string ext;
    getValue(ext, id, "extID");
    if (ext.empty()) continue;
    auto [it, inserted] = seen.emplace(upperStr(ext), id);
    if (inserted) continue;
    std::string thisName, firstName;
    getName(thisName, id);
    getName(firstName, it->second);
    out += "Ext.ID. " + ext + " :   " + thisName + "  <=>  " + firstName + "\r";
  }
}

// ---- settings record ------------------------------------------------------------------------------

int64_t TMiniDB::getSettingsRecordId(bool create) {
  if (!isOpen || !lines) return 0;
  if (settingsId >= 1 && classOfId(settingsId) == classSettings) return settingsId;
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return 0;
  reloadDB();
  settingsId = 0;
  for (int64_t id = nextRecordId(0); id != 0; id = nextRecordId(id))
    if (classOfId(id) == classSettings) {
      settingsId = id;
      break;
    }
  if (settingsId == 0 && create) {
    settingsId = newRecord(classSettings);
    if (settingsId != 0) {
      std::string guid;
      ensureGUID(guid, settingsId, "");
      flushCacheAndSaveDB();
    }
  }
  unlockDatabaseFile(token);
  return settingsId;
}

bool TMiniDB::setSetting(const std::string &key, const std::string &value) {
  if (key.empty()) return false;
  const int64_t known = settingsId != 0 ? settingsId : getSettingsRecordId(false);
  if (known != 0) {
    std::string old;
    getValue(old, known, key);
    if (old == value) return true;
  }
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  reloadDB();
  const int64_t id = getSettingsRecordId(true);
  if (id != 0) {
    std::string old;
    getValue(old, id, key);
    if (old != value) {
      setValue(id, key, value);
      flushCacheAndSaveDB();
    }
  }
  unlockDatabaseFile(token);
  return id != 0;
}

bool TMiniDB::takeOverFrom(int64_t sourceId, int64_t targetId) {
  if (sourceId == 0 || targetId == 0 || sourceId == targetId) return false;
  const int64_t sourceKs = getKeysystemCodeIfPositive(sourceId);
  const int64_t targetKs = getKeysystemCodeIfPositive(targetId);
  if (targetKs != 0 && targetKs != sourceKs) return false;
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  reloadDB();
  beginUpdate();
  if (sourceKs > 0) setValue(targetId, "ks", idText(sourceKs));
  const int32_t sourceTotal = getIntValue(sourceId, "total");
  if (sourceTotal > 0 && getIntValue(targetId, "total") == 0) {
    const int32_t targetCnt = getIntValue(targetId, "cnt");
    setValue(targetId, "total", idText(sourceTotal));
    setValue(targetId, "cnt", idText(int64_t(sourceTotal) + targetCnt));
  }
  const uint8_t targetClass = getRecordClass(targetId);
  for (uint8_t n : {uint8_t(3), uint8_t(6), uint8_t(7)}) {
    TItemList ids;
    getLinkedIds(sourceId, n, &ids);
    std::string refusal;
    setLinks(refusal, targetId, targetClass, n, &ids, false);
  }
  endUpdate();
  unlockDatabaseFile(token);
  return true;
}

// ---- links ----------------------------------------------------------------------------------------

namespace {

std::string linkKey(uint8_t n) { return "l" + std::to_string(n); }

// Calls back with every element of a ';'-list.
template <class F>
void forEachElement(const std::string &list, F f) {
  size_t start = 0;
  if (list.empty()) return;
  for (;;) {
    const size_t end = list.find(';', start);
    f(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

int64_t positiveIdOr0(const std::string &text) {
  int64_t v = 0;
  return parseInt64(text, v) && v > 0 ? v : 0;
}

}  // namespace

void splitLinkList(std::string_view list, std::vector<std::string_view> &elements, std::vector<int64_t> &ids) {
  elements.clear();
  ids.clear();
  for (size_t start = 0;;) {
    const size_t end = list.find(';', start);
    const std::string_view element = list.substr(start, end == std::string_view::npos ? end : end - start);
    int64_t number = -1;
    if (!element.empty() && element[0] != '0') {
      const auto [ptr, ec] = std::from_chars(element.data(), element.data() + element.size(), number);
      if (ec != std::errc() || ptr != element.data() + element.size() || number <= 0) number = -1;
    }
    elements.push_back(element);
    ids.push_back(number);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void getLinkListText(std::string &out, TMiniDB *db, int64_t id, uint8_t n) {
  out.clear();
  if (!db || !db->selectRecord(id)) return;
  db->editRecord->getValue(out, linkKey(n));
}

void TMiniDB::addLinkedId(int64_t id, int64_t otherId, uint8_t n) {
  if (id == 0 || otherId == 0 || id == otherId || !selectRecord(id)) return;
  if (appendLinkInPlace(id, otherId, n)) return;
  std::string list;
  editRecord->getValue(list, linkKey(n));
  const std::string other = idText(otherId);
  if (inSemicolonList(other, list)) return;
  appendToSemicolonList(list, other);
  // A record's texts may show what it is linked to (a door its building).
  if (setFieldPlain(id, linkKey(n), list)) refreshCurrentRecordCaches();
}

namespace {

// The ids of a link list and those added to it, in one table of open
// addressing whose room is kept from call to call (single-threaded): an
// import adds tens of thousands of ids, and a node per id would cost more
// than the rest of the work. When the ids looked for lie in a narrow span
// (an import's new records), a bit per id of the span takes their place:
// a few pages instead of a table of twice their number.
class TIdSet {
 public:
  // Room for about `expected` ids, of which only those in [low, high] are
  // ever looked for (none when low > high).
  void reset(size_t expected, int64_t low, int64_t high) {
    size_t room = 16;
    while (room < 2 * expected) room *= 2;
    bitsFor_ = low <= high && uint64_t(high) - uint64_t(low) < 64 * room;
    if (bitsFor_) {
      low_ = low;
      high_ = high;
      bits_.assign(size_t((uint64_t(high) - uint64_t(low)) / 64 + 1), 0);
      return;
    }
    slots_.assign(room, kEmpty);
    mask_ = room - 1;
  }
  // False when the id was there already (an id outside the span is never
  // looked for: it is not kept).
  bool insert(int64_t id) {
    if (bitsFor_) {
      if (id < low_ || id > high_) return true;
      const uint64_t at = uint64_t(id) - uint64_t(low_);
      uint64_t &word = bits_[size_t(at / 64)];
      const uint64_t bit = uint64_t(1) << (at % 64);
      if (word & bit) return false;
      word |= bit;
      return true;
    }
    size_t at = size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (slots_[at] != kEmpty) {
      if (slots_[at] == id) return false;
      at = (at + 1) & mask_;
    }
    slots_[at] = id;
    return true;
  }

 private:
  static constexpr int64_t kEmpty = INT64_MIN;  // never a plain decimal id
  std::vector<int64_t> slots_;
  size_t mask_ = 0;
  bool bitsFor_ = false;
  int64_t low_ = 0, high_ = -1;
  std::vector<uint64_t> bits_;
};

// The ids are plain ids in strictly rising order, the first above every
// element of the list that is a plain decimal id.
bool risingAboveList(std::string_view list, const std::vector<int64_t> &ids) {
  if (ids.empty() || ids.front() <= -kPlainIdLimit || ids.back() >= kPlainIdLimit) return false;
  for (size_t i = 1; i < ids.size(); ++i)
    if (ids[i] <= ids[i - 1]) return false;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    int64_t value = 0;
    if (plainDecimalId(list.substr(start, end - start), value) && value >= ids.front()) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool appendNewLinkedIds(std::string &list, int64_t selfId, const std::vector<int64_t> &others) {
  // An id's text is plain decimal, so only the elements written so can be
  // one of the ids: the list is known by their values. (Ids too long for
  // that are looked for in the text.)
  static TIdSet present;
  // The new elements are gathered here and appended at once (in room that
  // is not filled first: only what is written is touched).
  static std::unique_ptr<char[]> added;
  static size_t addedRoom = 0;
  // Ids rising, each above every id of the list (an import links a record
  // to records it made one after another): none can be there already, and
  // none is asked of a table.
  const bool rising = risingAboveList(list, others);
  // A few ids (a record linked to a few others at once) are looked for
  // among those met, without a table: the list's and those added, at most
  // as many as its elements and the others.
  constexpr size_t kFew = 32;
  int64_t few[kFew];
  size_t met = 0;
  // (An id above every one met is none of them: only the others are looked
  // for.)
  int64_t highest = INT64_MIN;
  const size_t elements = rising ? 0 : size_t(std::count(list.begin(), list.end(), ';')) + 1;
  const bool inFew = !rising && elements + others.size() <= kFew;
  if (inFew) {
    for (size_t start = 0; start < list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      int64_t value = 0;
      if (plainDecimalId(std::string_view(list).substr(start, end - start), value)) {
        few[met++] = value;
        highest = std::max(highest, value);
      }
      start = end + 1;
    }
  } else if (!rising) {
    // (The span of the ids looked for: those the loop below inserts.)
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (const int64_t otherId : others)
      if (otherId != 0 && otherId != selfId && otherId > -kPlainIdLimit && otherId < kPlainIdLimit) {
        low = std::min(low, otherId);
        high = std::max(high, otherId);
      }
    present.reset(elements + others.size(), low, high);
    insertPlainDecimalIds(list, present);
  }
  const size_t before = list.size();
  // Each id is written with the ';' before it, which the first one leaves
  // out after an empty list or a ';' at its end.
  bool separate = !list.empty() && list.back() != ';';
  if (addedRoom < 24 * others.size() + 24) {
    addedRoom = 24 * others.size() + 24;
    added = std::make_unique_for_overwrite<char[]>(addedRoom);
  }
  char *const start = added.get();
  char *out = start;
  const auto appendAdded = [&] {
    if (out == start) return;
    const char *const from = separate ? start : start + 1;
    list.append(from, size_t(out - from));
    separate = true;
    out = start;
  };
  for (int64_t otherId : others) {
    if (otherId == 0 || otherId == selfId) continue;
    if (otherId > -kPlainIdLimit && otherId < kPlainIdLimit) {
      if (inFew) {
        if (otherId > highest) highest = otherId;
        else if (std::find(few, few + met, otherId) != few + met) continue;
        few[met++] = otherId;
      } else if (!rising && !present.insert(otherId)) {
        continue;
      }
      *out = ';';
      out = writeDecimal(out + 1, otherId);
      continue;
    }
    // Looked for in the list with what was added so far.
    appendAdded();
    char text[24];
    char *const end = std::to_chars(text, text + sizeof text, otherId).ptr;
    if (inSemicolonList(std::string(text, end), list)) continue;
    *out = ';';
    std::memcpy(out + 1, text, size_t(end - text));
    out += 1 + (end - text);
  }
  appendAdded();
  return list.size() != before;
}

void TMiniDB::addLinkedIds(int64_t id, const std::vector<int64_t> &others, uint8_t n) {
  if (id == 0 || others.empty() || !selectRecord(id)) return;
  std::string list;
  editRecord->getValue(list, linkKey(n));
  if (appendNewLinkedIds(list, id, others) && setFieldPlain(id, linkKey(n), list)) refreshCurrentRecordCaches();
}

void TMiniDB::removeLinkedId(int64_t id, int64_t otherId, uint8_t n) {
  if (!selectRecord(id)) return;
  std::string list;
  editRecord->getValue(list, linkKey(n));
  const std::string other = idText(otherId);
  if (!inSemicolonList(other, list)) return;
  removeFromSemicolonList(list, other);
  if (setFieldPlain(id, linkKey(n), list)) refreshCurrentRecordCaches();
}

void TMiniDB::link(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther) {
  beginUpdate();
  addLinkedId(id, otherId, classOfOther);
  addLinkedId(otherId, id, classOfThis);
  endUpdate();
}

void TMiniDB::unlink(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther) {
  beginUpdate();
  removeLinkedId(id, otherId, classOfOther);
  removeLinkedId(otherId, id, classOfThis);
  removeLinkValues(id, otherId, true);
  endUpdate();
}

void TMiniDB::getLinkedIds(int64_t id, uint8_t n, TItemList *list) {
  if (!list) return;
  list->clear();
  std::string text;
  getLinkListText(text, this, id, n);
  if (text.empty()) return;
  list->setCapacity(static_cast<int32_t>(text.size() / 2 + 1));
  forEachElement(text, [&](const std::string &e) {
    const int64_t v = positiveIdOr0(e);
    if (v > 0) list->add(v);
  });
}

bool TMiniDB::hasLinks(int64_t id, uint8_t n) {
  std::string text;
  getLinkListText(text, this, id, n);
  return !text.empty();
}

bool TMiniDB::hasAnyLinks(int64_t id) {
  if (!selectRecord(id)) return false;
  for (int n = 0; n <= 255; ++n) {
    std::string text;
    editRecord->getValue(text, linkKey(static_cast<uint8_t>(n)));
    if (!text.empty()) return true;
  }
  return false;
}

bool TMiniDB::isLinked(int64_t id, uint8_t n, int64_t otherId) {
  std::string text;
  getLinkListText(text, this, id, n);
  bool found = false;
  forEachElement(text, [&](const std::string &e) {
    int64_t v = 0;
    if (!parseInt64(e, v)) v = -1;
    if (v == otherId) found = true;
  });
  return found;
}

int32_t TMiniDB::countLinks(int64_t id, uint8_t n) {
  std::string text;
  getLinkListText(text, this, id, n);
  int32_t count = 0;
  forEachElement(text, [&](const std::string &e) {
    if (positiveIdOr0(e) > 0) ++count;
  });
  return count;
}

int64_t TMiniDB::getFirstLinkedId(int64_t id, uint8_t n) {
  if (n == 0) return 0;
  std::string text;
  getLinkListText(text, this, id, n);
  return positiveIdOr0(text.substr(0, text.find(';')));
}

int64_t TMiniDB::getOnlyLinkedId(int64_t id, uint8_t n) {
  if (n == 0) return 0;
  std::string text;
  getLinkListText(text, this, id, n);
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (text.find(';') != std::string::npos) return 0;
  return positiveIdOr0(text);
}

bool TMiniDB::haveSameLinks(int64_t idA, int64_t idB, uint8_t n) {
  TItemList a, b;
  getLinkedIds(idA, n, &a);
  getLinkedIds(idB, n, &b);
  if (a.count() != b.count()) return false;
  std::vector<int64_t> va(a.begin(), a.end()), vb(b.begin(), b.end());
  std::sort(va.begin(), va.end());
  std::sort(vb.begin(), vb.end());
  return va == vb;
}

int64_t TMiniDB::getParentId(int64_t id) { return getFirstLinkedId(id, 10); }

int64_t TMiniDB::firstIdOfList(const std::string &list) { return positiveIdOr0(list.substr(0, list.find(';'))); }

void TMiniDB::appendIdsOfList(const std::string &list, std::vector<int64_t> &ids) {
  // The elements as forEachElement gives them; plain digits (as parseInt64
  // reads them at once) are read where they stand.
  const std::string_view all(list);
  if (all.empty()) return;
  for (size_t start = 0;;) {
    const size_t end = std::min(all.find(';', start), all.size());
    const std::string_view e = all.substr(start, end - start);
    int64_t v = 0;
    if (!plainDigits(e, v)) v = positiveIdOr0(std::string(e));
    if (v > 0) ids.push_back(v);
    if (end == all.size()) break;
    start = end + 1;
  }
}

void linkCopy(TMiniDB *db, int64_t parentId, int64_t copyId) {
  if (!db || parentId == 0 || copyId == 0 || parentId == copyId) return;
  db->addLinkedId(parentId, copyId, 11);
  db->addLinkedId(copyId, parentId, 10);
}

void TMiniDB::unlinkCopy(int64_t parentId, int64_t copyId) {
  if (parentId == 0) parentId = getParentId(copyId);
  if (parentId == 0 || copyId == 0) return;
  removeLinkedId(parentId, copyId, 11);
  removeLinkedId(copyId, parentId, 10);
}

void TMiniDB::setParentId(int64_t id, int64_t newParent) {
  if (id == 0) return;
  const int64_t old = getParentId(id);
  if (old == newParent) return;
  if (old != 0) unlinkCopy(old, id);
  linkCopy(this, newParent, id);
}

void TMiniDB::getParentAndCopies(int64_t id, TItemList *list) {
  if (!list) return;
  int64_t parent = getParentId(id);
  if (parent == 0) parent = id;
  getLinkedIds(parent, 11, list);
  if (list->indexOf(parent) < 0) list->add(parent);
  if (list->indexOf(id) < 0) list->add(id);
}

void TMiniDB::getLinkValue(std::string &out, int64_t id, int64_t otherId, const std::string &key) {
  out.clear();
  if (id == 0 || otherId == 0 || key.empty()) return;
  std::string attributes;
  getValue(attributes, id, "o" + idText(otherId));
  if (attributes.empty()) return;
  TQStringList list;
  list.SetCommaText(attributes);
  list.getValue(out, key);
}

bool TMiniDB::setLinkValue(int64_t id, int64_t otherId, const std::string &key, const std::string &value) {
  if (id == 0 || otherId == 0 || key.empty() || !selectRecord(id)) return false;
  const std::string field = "o" + idText(otherId);
  std::string attributes;
  decodedValueOfEdit(attributes, field);
  TQStringList list;
  list.SetCommaText(attributes);
  if (list.setValueX(key, value)) setValue(id, field, list.CommaText());
  return true;
}

void TMiniDB::removeLinkValues(int64_t id, int64_t otherId, bool bothWays) {
  if (hasValue(id, "o" + idText(otherId)) && editRecord->deleteValue("o" + idText(otherId))) editDirty = true;
  if (bothWays && hasValue(otherId, "o" + idText(id)) && editRecord->deleteValue("o" + idText(id)))
    editDirty = true;
}

void TMiniDB::setLinks(std::string &refusal, int64_t id, uint8_t classOfThis, uint8_t n, const TItemList *ids,
                       bool oneWay) {
  refusal = "[No Dataset]";
  if (!selectRecord(id)) return;
  refusal.clear();
  TItemList empty;
  if (!ids) ids = &empty;
  TItemList current;
  getLinkedIds(id, n, &current);
  std::vector<int64_t> toUnlink;
  for (int32_t i = current.count() - 1; i >= 0; --i)
    if (ids->indexOf(current.get(i)) < 0) toUnlink.insert(toUnlink.begin(), current.get(i));
  TQStringList lockList;
  lockList.Add(idText(id));
  for (int64_t v : *ids) lockList.Add(idText(v));
  for (int64_t v : toUnlink) lockList.Add(idText(v));
  bool haveAll = false;
  if (!lockAllOrItems(refusal, &lockList, haveAll)) return;
  const bool oldAutoSave = autoSave;
  autoSave = false;
  const int64_t oldSuppressed = suppressJournalFor(id);
  for (int64_t other : toUnlink) unlink(id, other, classOfThis, n);
  for (int64_t other : *ids) {
    addLinkedId(id, other, n);
    if (!oneWay) addLinkedId(other, id, classOfThis);
  }
  autoSave = oldAutoSave;
  resumeJournal(oldSuppressed);
  flushRecord(id);
  unlockOnceSaved(haveAll, &lockList);
}

uint8_t reverseLinkList(uint8_t n, uint8_t recordClass) {
  if (n == 10) return 11;
  if (n == 11) return 10;
  return recordClass;
}

bool TMiniDB::removeAllLinks(int64_t id, bool includeClass66) {
  if (id == 0 || !selectRecord(id)) return false;
  std::string classText;
  editRecord->getValue(classText, 'c');
  int64_t cls = 0;
  if (!parseInt64(classText, cls) || cls < 0 || cls > 255) return false;
  // Each taken list with its number: an entry is removed from the list it
  // stands in, and the record from the list of the other record that names
  // it. (Looking an entry up in the list named after the other record's
  // class missed the copy lists: a deleted copy stayed in its parent's.)
  std::vector<std::pair<uint8_t, std::string>> taken;
  for (int32_t i = editRecord->Count() - 1; i >= 0; --i) {
    const std::string f = editRecord->Strings(i);
    const size_t eq = f.find('=');
    if (eq == std::string::npos || eq < 2 || eq + 1 >= f.size()) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!isdigit(static_cast<unsigned char>(f[1])) || !isdigit(static_cast<unsigned char>(f[eq - 1]))) continue;
    int64_t n = 0;
    if (!parseInt64(f.substr(1, eq - 1), n) || n > 255) continue;
    if (n == 66 && !includeClass66) continue;
    taken.emplace_back(static_cast<uint8_t>(n), f.substr(eq + 1));
  }
  // A sub-group link is stored on the group above only: the groups that
  // list this one lose it with the rest of its links.
  if (cls == 7) {
    std::unordered_set<int64_t> listed;
    for (const auto &[n, list] : taken)
      forEachElement(list, [&](const std::string &e) { listed.insert(positiveIdOr0(e)); });
    TItemList groups, subGroups;
    getIdsOfClass(7, &groups);
    for (int64_t group : groups) {
      if (group == id || listed.count(group)) continue;
      getLinkedIds(group, 7, &subGroups);
      if (subGroups.indexOf(id) < 0) continue;
      taken.emplace_back(uint8_t(7), idText(group));
    }
  }
  if (taken.empty()) return true;
  int32_t token = 0;
  if (!lockDatabaseFile(nullptr, token)) return false;
  TQStringList lockList;
  lockList.Add(idText(id));
  for (const auto &[n, list] : taken) forEachElement(list, [&](const std::string &e) { lockList.Add(e); });
  bool haveAll = false;
  std::string refusal;
  if (!lockAllOrItems(refusal, &lockList, haveAll)) {
    unlockDatabaseFile(token);
    showEditRefusedMsg(refusal, false);
    return false;
  }
  const int64_t oldSuppressed = suppressJournalFor(id);
  beginUpdate();
  for (const auto &entry : taken) {
    const auto &n = entry.first;  // named apart: clang lets no lambda capture a structured binding
    forEachElement(entry.second, [&](const std::string &e) {
      const int64_t other = positiveIdOr0(e);
      if (other <= 0) return;
      beginUpdate();
      removeLinkedId(id, other, n);
      removeLinkedId(other, id, reverseLinkList(n, static_cast<uint8_t>(cls)));
      removeLinkValues(id, other, true);
      endUpdate();
    });
  }
  resumeJournal(oldSuppressed);
  flushRecord(id);
  endUpdate();
  unlockOnceSaved(haveAll, &lockList);
  unlockDatabaseFile(token);
  return true;
}

bool TMiniDB::setSingleLink(int64_t id, int64_t newOtherId, uint8_t classOfThis, uint8_t n,
                            int32_t databaseLockToken) {
  const int64_t current = getFirstLinkedId(id, n);
  if (current == newOtherId && getOnlyLinkedId(id, n) == current) return true;
  TQStringList lockList;
  lockList.Add(idText(id));
  if (current != 0) lockList.Add(idText(current));
  if (newOtherId != 0) lockList.Add(idText(newOtherId));
  std::string refusal;
  if (!lockItems(refusal, &lockList)) {
    unlockDatabaseFile(databaseLockToken);
    showEditRefusedMsg(refusal, true);
    return false;
  }
  beginUpdate();
  if (current != 0) unlink(id, current, classOfThis, n);
  if (newOtherId != 0) link(id, newOtherId, classOfThis, n);
  endUpdate();
  unlockOnceSaved(false, &lockList);
  return true;
}

// ---- which records changed ------------------------------------------------------------------------

namespace {

// Notes kept for changedRecordsSince: a cache further behind builds anew,
// which costs less than reading this many notes would save.
constexpr size_t kKeptChangeNotes = 32768;

}  // namespace

void TMiniDB::noteRecordChanged(int64_t id) {
  if (!changesFollowed_) return;
  changeSequence_ = nextStoreGeneration();
  // A record changed again at once (a flush per field of one record) is
  // one note, moved to the later sequence.
  if (!changeNotes_.empty() && changeNotes_.back().second == id) {
    changeNotes_.back().first = changeSequence_;
    return;
  }
  changeNotes_.emplace_back(changeSequence_, id);
  if (changeNotes_.size() < 2 * kKeptChangeNotes) return;
  // The older half goes; what it told cannot be told any more.
  const size_t dropped = changeNotes_.size() - kKeptChangeNotes;
  changeFloor_ = changeNotes_[dropped - 1].first;
  changeNotes_.erase(changeNotes_.begin(), changeNotes_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

void TMiniDB::noteAllRecordsChanged() {
  changeSequence_ = changeFloor_ = nextStoreGeneration();
  changeNotes_.clear();
}

void TMiniDB::noteReloadedLines(const TQStringList &before) {
  // Lines keep their places between loads (records are changed in place and
  // added at the end; only a load drops or moves lines), so a record whose
  // line changed, came or went differs from before at some place: at its
  // line now or at its line then. Both records of such a place are noted.
  const auto &was = before.items();
  const auto &now = lines->items();
  const size_t places = std::max(was.size(), now.size());
  size_t noted = 0;
  int64_t id = 0;
  for (size_t i = 0; i < places; ++i) {
    if (i < was.size() && i < now.size() && was[i].text == now[i].text) continue;
    if (noted > kKeptChangeNotes) {
      noteAllRecordsChanged();
      return;
    }
    if (i < was.size() && kindOfLine(was[i].text, id) == lkRecord) {
      noteRecordChanged(id);
      ++noted;
    }
    if (i < now.size() && kindOfLine(now[i].text, id) == lkRecord) {
      noteRecordChanged(id);
      ++noted;
    }
  }
}

bool TMiniDB::changedRecordsSince(uint64_t sequence, std::vector<int64_t> &ids) const {
  ids.clear();
  if (sequence < changeFloor_ || sequence > changeSequence_) return false;
  auto from = std::upper_bound(changeNotes_.begin(), changeNotes_.end(), sequence,
                               [](uint64_t s, const std::pair<uint64_t, int64_t> &note) { return s < note.first; });
  ids.reserve(static_cast<size_t>(changeNotes_.end() - from));
  for (; from != changeNotes_.end(); ++from) ids.push_back(from->second);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return true;
}

// ---- records a long import builds outside the edit buffer ----------------------------------------

int64_t TMiniDB::newRecordOutside(uint8_t recordClass, std::vector<std::string> &fields) {
  fields.clear();
  std::array<std::string_view, 4> views;
  const int64_t id = newRecordOutside(recordClass, views);
  if (id == 0) return 0;
  fields.reserve(16);
  fields.assign(views.begin(), views.end());
  return id;
}

int64_t TMiniDB::newRecordOutside(uint8_t recordClass, std::array<std::string_view, 4> &fields) {
  const int64_t id = appendNewRecordLine(recordClass);
  if (id == 0) return 0;
  // As newRecord selects the new record: the current one is written back
  // (nothing to do when no record is current and nothing is known of one,
  // as between the new records of a run that holds them).
  if (!nothingCurrent()) makeCurrent(0, false);
  // Its "i=<id>" and "c=<class>" fields as the line was written.
  const std::string_view written(newLine_.text, newLine_.size);
  fields[0] = written.substr(0, newLine_.comma);
  fields[1] = written.substr(newLine_.comma + 1u);
  TOutsideFields &known = outsideFields_;
  // The stamp's text tells only the second (a clock read again within the
  // same millisecond gives the same moment).
  const TDateTime now = sysNowUTC();
  if (known.stamp.empty() || now != known.moment) {
    const int64_t ms = dateTimeToMs(now);
    const int64_t second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (known.stamp.empty() || known.second != second) {
      known.stamp = "cd=" + codeStoredText(formatUtcStamp(now));
      known.second = second;
    }
    known.moment = now;
  }
  if (known.userField.empty() || known.user != currentUserId) {
    known.userField = "cu=" + codeStoredText(idText(currentUserId));
    known.user = currentUserId;
  }
  fields[2] = known.stamp;
  fields[3] = known.userField;
  return id;
}

void TMiniDB::reserveForNewRecords(int32_t n) {
  if (n <= 0) return;
  reserveCapacity(n);
  pendingIds_.reserve(pendingIds_.size() + static_cast<size_t>(n));
  // (The marks of new ids stand in pendingDense_, which grows by half at a
  // time; the map takes only ids far beyond the lines.)
}

std::string TMiniDB::journalRecordOutside(int64_t id, std::string_view line) {
  if (!journalsFlushOf(id)) return std::string();
  return timebackLog->writeJournalLine(id, line);
}

void TMiniDB::journalPendingLines() {
  timebackLog->beginDefer();
  // The lines the save writes, as they stand at one moment.
  timebackLog->beginBatch();
  size_t next = 0;
  // One by one while an entry may ask for the month's copy (made at once,
  // from the lines as they stand then).
  for (; next < pendingIds_.size() && !timebackLog->batchAsksForNoCopy(); ++next) {
    const int64_t id = pendingIds_[next];
    const int32_t line = lineOfId(id);
    if (line < 0 || !journalsFlushOf(id)) continue;
    // (Read where it stands: a save journals tens of thousands of lines.)
    writeMonthCopyOutside(timebackLog->writeJournalLine(id, lines->items()[static_cast<size_t>(line)].text));
  }
  // The others at once: the journal takes them in one go.
  if (next < pendingIds_.size()) {
    std::vector<std::pair<int64_t, std::string_view>> entries;
    entries.reserve(pendingIds_.size() - next);
    for (; next < pendingIds_.size(); ++next) {
      const int64_t id = pendingIds_[next];
      const int32_t line = lineOfId(id);
      if (line >= 0 && journalsFlushOf(id)) entries.emplace_back(id, lines->items()[static_cast<size_t>(line)].text);
    }
    timebackLog->writeJournalLines(entries);
  }
  timebackLog->endBatch();
  timebackLog->endDefer();
}

void TMiniDB::journalPendingHeaders() {
  if (!timebackLog || !lines || journalSuppressedId == journalSuppressAll || saveState != 0) return;
  for (const auto &[name, value] : pendingHeaders_) writeJournalEntry(0, name + "=" + value);
}

void TMiniDB::journalUnsavedRecords() {
  if (!timebackLog || !lines) return;
  // The current record's last change is one of those journalled below.
  const int64_t oldSuppressed = journalSuppressedId;
  journalSuppressedId = journalSuppressAll;
  flushCache();
  journalSuppressedId = oldSuppressed;
  // The option lines the run changed: they hold data too (the names of the
  // locking systems it made), which time travel shows as saved.
  journalPendingHeaders();
  if (pendingIds_.empty()) return;
  if (pendingJournalPeriod_.empty()) pendingJournalPeriod_ = timebackLog->currentPeriod();
  journalPendingLines();
}

void TMiniDB::writeMonthCopyOutside(const std::string &snapshot) {
  if (snapshot.empty() || !timebackLog) return;
  const std::string snapFolder = fsFolderOf(snapshot);
  std::error_code ec;
  std::filesystem::create_directories(snapFolder, ec);
  if (!std::filesystem::is_directory(snapFolder, ec)) {
    showDbErrorBox(getResultText(rCannotCreateFolder) + "\r" + snapFolder);
    return;
  }
  saveMonthCopy(snapshot, timebackLog->lateSnapshotFrom());
}

bool TMiniDB::writeRecordLineSameNameOutside(int64_t id, std::string &line, bool isNew) {
  const int32_t index = lineOfId(id);
  if (!lines || index < 0 || index >= lines->Count()) return false;
  putRecordLineOutside(id, index, line, isNew);
  return true;
}

void TMiniDB::placeRecordLine(int64_t id, int32_t index, std::string &line) {
  lines->swapLineText(index, line);
  lineChanged(index);
  if (id == currentId) editStale_ = true;
}

void TMiniDB::putRecordLineOutside(int64_t id, int32_t index, std::string &line, bool isNew) {
  placeRecordLine(id, index, line);
  markPending(id, isNew);
  modified = true;
}

bool TMiniDB::writeRecordLineOutside(int64_t id, std::string &line, bool isNew, bool refreshTexts) {
  const int32_t index = lineOfId(id);
  if (!lines || index < 0 || index >= lines->Count()) return false;
  if (!refreshTexts) {
    settleDisplayOf(id);
    putRecordLineOutside(id, index, line, isNew);
    return true;
  }
  placeRecordLine(id, index, line);
  // The display text and the description from one reading of the line.
  const uint8_t cls = classOfId(id);
  const std::string &written = lines->items()[static_cast<size_t>(index)].text;
  TIdSlot &slot = slotFor(id);
  if (displayFunctions[cls] || descriptionFunctions[cls]) {
    // Single-threaded: one list whose room is kept from call to call.
    static TQStringList fields;
    recordLineToFields(written, &fields);
    std::string text;
    if (displayFunctions[cls]) {
      displayFunctions[cls](text, id, &fields, cls);
    } else {
      fields.getValue(text, 'n');
      text = decodeStoredValue(text);
    }
    slotFor(id).newDisplay() = std::move(text);
    text.clear();
    if (descriptionFunctions[cls]) descriptionFunctions[cls](text, id, &fields, 9);
    else text = slotFor(id).display;
    slotFor(id).description = std::move(text);
  } else {
    std::string stored;
    fieldValueOfLine(written, "n", stored);
    slot.newDisplay() = decodeStoredValue(stored);
    // The description is the display text, kept once.
    slot.description.clear();
    slot.descriptionIsDisplay = 1;
  }
  markPending(id, isNew);
  modified = true;
  return true;
}

bool TMiniDB::writeRecordLineWithNameOutside(int64_t id, std::string &line, bool isNew, const std::string &storedName) {
  const uint8_t cls = classOfId(id);
  if (displayFunctions[cls] || descriptionFunctions[cls]) return writeRecordLineOutside(id, line, isNew, true);
  const int32_t index = lineOfId(id);
  if (!lines || index < 0 || index >= lines->Count()) return false;
  // The texts are written anew from the name given: the old line's name
  // need not be decoded first. (Nothing that puts the line in place reads
  // them.)
  TIdSlot &slot = slotFor(id);
  decodeStoredValueOf(slot.newDisplay(), storedName);
  slot.description.clear();
  slot.descriptionIsDisplay = 1;
  putRecordLineOutside(id, index, line, isNew);
  return true;
}

bool TMiniDB::writeRecordLineWithDisplayOutside(int64_t id, std::string &line, bool isNew, std::string_view name) {
  // (An import writes back every record it made this way: the slot is
  // looked up once, for the class, the line and the texts.)
  TIdSlot *slot = findSlot(id);
  const uint8_t cls = slot ? slot->recordClass : 0;
  if (displayFunctions[cls] || descriptionFunctions[cls]) return writeRecordLineOutside(id, line, isNew, true);
  const int32_t index = slot ? slot->line : -1;
  if (!lines || index < 0 || index >= lines->Count()) return false;
  // The texts first: nothing below moves the slot, but a watcher of the
  // lines might.
  slot->newDisplay() = name;
  slot->description.clear();
  slot->descriptionIsDisplay = 1;
  placeRecordLine(id, index, line);
  // (A record the run made is marked already, as new: nothing to do then.)
  const size_t at = static_cast<size_t>(id);
  const uint8_t mark = at < pendingDense_.size() ? pendingDense_[at] : 0;
  if (changesFollowed_ || mark == 0 || (isNew && mark != 2)) markPending(id, isNew);
  modified = true;
  return true;
}

bool TMiniDB::rewriteRecordLineOutside(int64_t id) {
  const int32_t index = lineOfId(id);
  if (!lines || index < 0 || index >= lines->Count()) return false;
  std::string line = lines->items()[static_cast<size_t>(index)].text;
  return writeRecordLineOutside(id, line, false, true);
}

bool TMiniDB::appendToRecordLineOutside(int64_t id, const std::string *fields, size_t count, bool refreshTexts) {
  const int32_t index = lineOfId(id);
  if (!lines || index < 0 || index >= lines->Count()) return false;
  std::string line = lines->items()[static_cast<size_t>(index)].text;
  for (size_t i = 0; i < count; ++i) {
    line += ',';
    appendRecordField(line, fields[i], false);
  }
  return writeRecordLineOutside(id, line, false, refreshTexts);
}

bool TMiniDB::selectRecordAsChanged(int64_t id) {
  if (!makeCurrent(id, true)) return false;
  editDirty = true;
  return true;
}

std::string codeStoredTextOutside(const std::string &text) { return codeStoredText(text); }

void codeStoredTextOutside(std::string &out, std::string_view text) { codeStoredTextInto(out, text); }

void appendRecordFieldOutside(std::string &out, std::string_view field, bool only) {
  appendRecordField(out, field, only);
}

bool recordFieldNeedsQuotesOutside(std::string_view text) { return needsQuotes(text); }

std::string fieldsToRecordLine(const std::vector<std::string> &fields) {
  std::string out;
  const size_t n = fields.size();
  if (n <= 1) {
    if (n == 1) appendRecordField(out, fields[0], true);
    return out;
  }
  // The line's exact length first, then every byte put in its place: one
  // allocation and one copy per field (a run writes tens of thousands of
  // lines at its end).
  // Which fields are quoted, asked once (the first 64; the rest again).
  uint64_t quoted = 0;
  size_t bytes = n - 1;
  for (size_t i = 0; i < n; ++i) {
    const std::string &field = fields[i];
    bytes += field.size();
    if (!needsQuotes(field)) continue;
    if (i < 64) quoted |= uint64_t(1) << i;
    bytes += 2 + size_t(std::count(field.begin(), field.end(), '"'));
  }
  out.resize(bytes);
  char *at = out.data();
  for (size_t i = 0; i < n; ++i) {
    const std::string &field = fields[i];
    if (i > 0) *at++ = ',';
    if (i < 64 ? (quoted >> i & 1) == 0 : !needsQuotes(field)) {
      copyBytes(at, field.data(), field.size());
      at += field.size();
      continue;
    }
    *at++ = '"';
    // Each double quote doubled: the runs between them copied whole.
    const char *from = field.data();
    const char *const end = from + field.size();
    while (from < end) {
      const char *q = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
      const char *stop = q ? q + 1 : end;
      std::memcpy(at, from, size_t(stop - from));
      at += stop - from;
      if (q) *at++ = '"';
      from = stop;
    }
    *at++ = '"';
  }
  return out;
}
