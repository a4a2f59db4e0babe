#include "tools/ChangeLogUnit.h"

#include <array>
#include <cmath>
#include <unordered_map>
#include <cstdio>
#include <fstream>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/RtlDate.h"

int64_t (*showChangeLogWindow)(TChangeLog &log) = nullptr;

namespace {

// The UTC second of the day of the last reload done for the change log.
int32_t lastReloadSecond = 0;

std::string german(const char *text) { return translateText(text, lngGerman).text; }

std::string qdaToTbl(const std::string &name) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".tbl";
}

bool fileThere(const std::string &name) { return !name.empty() && fileExistsW(name); }

// The record id of a journal's first entry (0 when none): the id stands in
// plain digits between the first and the second ";".
int64_t firstJournalId(const std::string &journal) {
  std::ifstream in(journal, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || !std::getline(in, line)) return 0;
  const size_t a = line.find(';');
  const size_t b = a == std::string::npos ? a : line.find(';', a + 1);
  if (b == std::string::npos) return 0;
  int64_t id = 0;
  for (size_t i = a + 1; i < b; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    id = id * 10 + (line[i] - '0');
    if (id > 2147483647) return 0;
  }
  return id;
}

}  // namespace

uint32_t changeLogCellColour(uint32_t band, int32_t column) {
  if (column % 4 == 0 || column % 4 == 1) return band - 0x10;
  return band;
}

bool changeLogFieldCaption(uint8_t recordClass, const std::string &key, std::string &caption, bool &showsValue) {
  showsValue = false;
  if (key == "v") {
    caption = german("Datensatz gelöscht");
    return true;
  }
  if (key == "ini" || key == "pw" || key == "pw2" || key == "GUID") return false;
  if (key == "own") {
    caption = german("Ausgabe/Rücknahme");
    return true;
  }
  if (const TField *field = fieldDefinitions ? TFields::findField(fieldDefinitions, recordClass, key) : nullptr) {
    caption = german(field->caption.c_str());
    showsValue = true;
    return true;
  }
  // Fields the store and the handover write into every record or piece,
  // which the field dictionary does not list: named, not shown as keys.
  if (key == "cd" || key == "cu") {
    caption = german(key == "cd" ? "Angelegt am" : "Angelegt von");
    showsValue = true;
    return true;
  }
  if (key == "emb") {
    caption = UnitVT100::phraseText(94);
    showsValue = true;
    return true;
  }
  if (key.size() > 1 && key[0] == 'l' && key[1] >= '0' && key[1] <= '9') {
    int32_t n = 0;
    for (size_t i = 1; i < key.size() && key[i] >= '0' && key[i] <= '9' && n < 1000; ++i) n = n * 10 + (key[i] - '0');
    caption = german("Verknüpfung") + " " + defaultClassName(uint8_t(n > 255 ? 0 : n), false).text;
    return true;
  }
  caption = key;
  showsValue = true;
  return true;
}

TChangeLog::TChangeLog() : moment(nowUtc()), changes(std::make_unique<TQStringList>()) {}

TChangeLog::~TChangeLog() { freeChanges(); }

void TChangeLog::freeChanges() {
  if (changes) freeJournalDiffList(changes.get());
  rows.clear();
  spareRows_.clear();
}

std::string TChangeLog::monthLabel() const {
  int y = 0, m = 0, d = 0;
  decodeDate(moment, y, m, d);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d/%04d", m, y);
  return german("Monat") + " " + buffer;
}

void TChangeLog::stepMonth(int32_t delta) {
  int y = 0, m = 0, d = 0;
  decodeDate(moment, y, m, d);
  m += delta > 0 ? 1 : -1;
  if (m > 12) {
    m = 1;
    ++y;
  } else if (m < 1) {
    m = 12;
    --y;
  }
  moment = encodeDateTime(y, m, daysInMonth(y, m), 23, 59, 59, 999);
}

void TChangeLog::takeNowIfCurrentMonth() {
  const double now = nowUtc();
  if (monthKeyOf(moment) == monthKeyOf(now)) moment = now;
}

bool TChangeLog::loadMonth() {
  freeChanges();
  notShownBefore = 0;
  const auto *journal = DB ? dynamic_cast<const TTimebackLog *>(DB->timebackLog.get()) : nullptr;
  std::string snapshot;
  monthlySnapshotName(journal, snapshot, moment);
  if (!fileThere(snapshot)) return false;
  int y = 0, m = 0, d = 0;
  decodeDate(moment, y, m, d);
  std::string before;
  monthlySnapshotName(journal, before, encodeDate(y, m, 1) - 1.0);

  // A store of its own on the copies that never writes: no lock file, no
  // journal, saving off.
  TMiniDB store;
  store.saveState = 4;  // a read-only copy: its replayed lines are never saved, and that is no news
  store.autoSave = false;
  store.journalSuppressedId = journalSuppressAll;
  const bool fromBefore = fileThere(before);
  store.fileName = fromBefore ? before : snapshot;
  if (store.loadFromQDA() != rOk) return false;
  // Open for the replay's write-backs into its lines; with saving off and no
  // lock-file objects nothing of it reaches the disk.
  store.isOpen = true;
  if (fromBefore) {
    store.replayJournalFile(qdaToTbl(before), 2958465.0, true, nullptr, nullptr);
  } else if (const int64_t first = firstJournalId(qdaToTbl(snapshot))) {
    // The snapshot already holds the first change: without the state
    // before it, that change shows all its fields as new.
    const uint8_t cls = store.classOfId(first);
    if (cls != 0) store.setRecordFromLine(first, "c=" + std::to_string(cls));
  }
  store.replayJournalFile(qdaToTbl(snapshot), moment, true, nullptr, changes.get());
  // A month copy made again after it was lost holds the state of that
  // moment: the month's earlier changes would be compared with a later
  // state, so they are left out and the person is told.
  if (!fromBefore) {
    const double validFrom = monthCopyValidFrom(snapshot);
    if (validFrom > 0) {
      notShownBefore = validFrom;
      for (int32_t i = changes->Count() - 1; i >= 0; --i) {
        const auto *change = static_cast<const TJournalChange *>(changes->Objects(i));
        if (change && change->moment >= validFrom) continue;
        delete change;
        changes->Delete(i);
      }
    }
  }
  return true;
}

std::string TChangeLog::notice() const {
  if (notShownBefore <= 0) return std::string();
  std::string text = german(
      "Änderungen vor dem %1 können in diesem Monat nicht gezeigt werden: die Monatskopie der Zeitreise fehlte "
      "und wurde erst dann neu angelegt.");
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, localMomentText(notShownBefore));
  return text;
}

void TChangeLog::fill() {
  // The rows of the last fill are written over (their cells keep their
  // room); those not needed now are kept aside for the next fill.
  for (TChangeLogRow &row : rows) spareRows_.push_back(std::move(row));
  rows.clear();
  if (!DB) return;
  const int32_t nowSecond = int32_t(std::fmod(nowUtc(), 1.0) * 86400.0);
  if (std::abs(nowSecond - lastReloadSecond) > 10) {
    DB->reloadDB();
    lastReloadSecond = nowSecond;
  }
  columnCount = 6;
  bool green = false;
  TQStringList items;
  // Class and user names, captions and minutes repeat from row to row:
  // looked up once per fill.
  std::array<std::string, 256> classNames;
  std::array<bool, 256> classNameKnown{};
  std::unordered_map<int64_t, std::string> userNames;
  struct TCaption {
    bool shown = false;
    bool showsValue = false;
    std::string caption;
  };
  std::unordered_map<std::string, TCaption> captions;
  std::string captionKey;
  double shownMoment = -1;
  std::string shownMomentText;
  std::string key, raw, value, text;
  const size_t expected = changes ? size_t(changes->Count()) * (twoLines ? 2 : 1) : 0;
  if (rows.capacity() < expected) rows.reserve(expected);
  // A row taken for an entry: a spare one emptied, or a new one.
  auto takeRow = [this]() {
    TChangeLogRow row;
    if (!spareRows_.empty()) {
      row = std::move(spareRows_.back());
      spareRows_.pop_back();
      for (std::string &cell : row.cells) cell.clear();
    }
    row.recordId = row.userId = 0;
    row.band = 0xFFFFFF;
    row.firstOfEntry = false;
    return row;
  };
  // Cells are written with a leading blank into the room they already have.
  auto setCell = [](TChangeLogRow &row, int32_t column, std::string_view shown) {
    std::string &cell = row.cells[size_t(column)];
    cell.assign(1, ' ');
    cell.append(shown);
  };
  TChangeLogRow first, second;
  bool haveRows = false;
  for (int32_t i = 0; changes && i < changes->Count(); ++i) {
    const auto *change = static_cast<const TJournalChange *>(changes->Objects(i));
    if (!change) continue;
    if ((recordFilter != 0 && change->id != recordFilter) || (userFilter != 0 && change->userId != userFilter))
      continue;
    items.Clear();
    recordLineToFields(changes->Strings(i), &items);
    if (!haveRows) {
      first = takeRow();
      second = takeRow();
      haveRows = true;
    }
    int32_t column = 4;
    bool used = false, usesTwo = false;
    for (int32_t k = 0; k < items.Count(); ++k) {
      const std::string &item = items.items()[size_t(k)].text;
      const size_t eq = item.find('=', 1);
      if (eq == std::string::npos || eq + 1 >= item.size()) continue;
      key.assign(item, 0, eq);
      raw.assign(item, eq + 1);
      if (raw == "(entfernt)") value = raw;
      else value = decodeStoredValue(raw);
      if (key.size() > 4 && key.compare(key.size() - 4, 4, "_old") == 0) {
        const std::string base = key.substr(0, key.size() - 4);
        if (items.IndexOfName(base) >= 0 && !items.ValueFromIndex(items.IndexOfName(base)).empty()) continue;
        key = base;
        value.clear();
      }
      captionKey.assign(1, char(change->recordClass));
      captionKey += key;
      auto found = captions.find(captionKey);
      if (found == captions.end()) {
        TCaption c;
        c.shown = changeLogFieldCaption(change->recordClass, key, c.caption, c.showsValue);
        found = captions.emplace(captionKey, std::move(c)).first;
      }
      const TCaption &caption = found->second;
      if (!caption.shown) continue;
      used = true;
      if (int32_t(first.cells.size()) < column + 2) first.cells.resize(size_t(column + 2));
      setCell(first, column, caption.caption);
      if (caption.showsValue) {
        if (key == "r" && value != "(entfernt)") text = remarkAsOneLine(value);
        else text = value;
        if (text.empty()) setCell(first, column + 1, german("(leer)"));
        else setCell(first, column + 1, text);
        if (twoLines) {
          usesTwo = true;
          std::string old;
          const int32_t at = items.IndexOfName(key + "_old");
          if (at >= 0) old = decodeStoredValue(items.ValueFromIndex(at));
          if (key == "r") old = remarkAsOneLine(old);
          if (int32_t(second.cells.size()) < column + 2) second.cells.resize(size_t(column + 2));
          setCell(second, column, german("bisher"));
          setCell(second, column + 1, old.empty() ? german("(leer)") : old);
        }
      }
      column += 2;
      columnCount = std::max(columnCount, column);
    }
    if (!used) {
      // Written to, but not taken: emptied for the next entry.
      for (std::string &cell : first.cells) cell.clear();
      for (std::string &cell : second.cells) cell.clear();
      continue;
    }
    green = !green;
    const uint32_t band = green ? kChangeLogGreen : 0xFFFFFF;
    if (first.cells.size() < 4) first.cells.resize(4);
    if (change->moment != shownMoment) {
      const double local = utcToLocalDateTime(change->moment);
      int yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0, ms = 0;
      decodeDate(local, yy, mo, dd);
      decodeTime(local, hh, mi, ss, ms);
      shownMomentText = std::to_string(yy) + "-" + twoDigits(mo) + "-" + twoDigits(dd) + "  " + twoDigits(hh) +
                        ":" + twoDigits(mi);
      shownMoment = change->moment;
    }
    first.cells[0] = shownMomentText;
    auto user = userNames.find(change->userId);
    if (user == userNames.end()) {
      std::string userName;
      if (change->userId > 0) DB->getName(userName, change->userId);
      user = userNames.emplace(change->userId, userName).first;
    }
    setCell(first, 1, user->second);
    if (!classNameKnown[change->recordClass]) {
      classNames[change->recordClass] = className(change->recordClass, false).text;
      classNameKnown[change->recordClass] = true;
    }
    setCell(first, 2, classNames[change->recordClass]);
    DB->getDisplayText(text, change->id);
    setCell(first, 3, text);
    first.firstOfEntry = true;
    for (TChangeLogRow *row : {&first, &second}) {
      row->recordId = change->id;
      row->userId = change->userId;
      row->band = band;
    }
    rows.push_back(std::move(first));
    if (usesTwo) {
      rows.push_back(std::move(second));
      second = takeRow();
    } else {
      // Unused: its cells are still empty.
      second.recordId = second.userId = 0;
      second.band = 0xFFFFFF;
    }
    first = takeRow();
  }
  if (haveRows) {
    spareRows_.push_back(std::move(first));
    spareRows_.push_back(std::move(second));
  }
  for (TChangeLogRow &row : rows) row.cells.resize(size_t(columnCount));
  titles.assign(size_t(columnCount), std::string());
  titles[0] = german("Datum und Zeit");
  titles[1] = " " + termUser().text;
  titles[2] = " " + german("Typ");
  titles[3] = " " + german("Bezeichnung");
  for (int32_t c = 4; c < columnCount; ++c)
    titles[size_t(c)] = " " + german(c % 2 == 0 ? "Feld oder Aktion" : "Inhalt");
}

TChangeLog &changeLog() {
  static TChangeLog log;
  return log;
}

int64_t showChangeLog() {
  if (userAuth->isForbiddenForItem(rightPrintAndExport, 0, false)) return 0;
  if (fieldDefinitions && fieldDefinitions->count() == 0) TFields::loadFromCsv(fieldDefinitions, true);
  if (DB && DB->timebackLog)
    if (auto *journal = dynamic_cast<TTimebackLog *>(DB->timebackLog.get())) journal->flushAll(true, false);
  TChangeLog &log = changeLog();
  log.takeNowIfCurrentMonth();
  log.loadMonth();
  log.fill();
  const int64_t id = showChangeLogWindow ? showChangeLogWindow(log) : 0;
  log.freeChanges();
  return id;
}
