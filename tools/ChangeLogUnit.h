#pragma once
// The detailed change log: every stored change of a record in one calendar
// month, with each changed field, its new value and (on request) its old
// value, filtered to one user or one record.
//
// A month is read from the time-travel folder into a second record store
// that never writes (saving off, no lock file, no journal) and is freed
// after the load; the data folder is never touched.
//
// A month's snapshot is written at the month's first change and already
// holds it, so replaying the month on it would drop that change. The load
// therefore starts from the state before it: the previous month's snapshot
// with its whole journal replayed. Without one, that first change is shown
// with all its fields as new values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQStringList;
class TJournalChange;

struct TChangeLogRow {
  std::vector<std::string> cells;
  int64_t recordId = 0;
  int64_t userId = 0;
  uint32_t band = 0xFFFFFF;  // RGB: white, or the light green of every other entry
  bool firstOfEntry = false;
};

// Light green band (RGB) and the colour of a cell of a row with that band:
// the column pairs 0-1, 4-5, 8-9 ... are a shade darker in blue.
inline constexpr uint32_t kChangeLogGreen = 0xE0FFE0;
uint32_t changeLogCellColour(uint32_t band, int32_t column);

class TChangeLog {
 public:
  TChangeLog();
  ~TChangeLog();
  TChangeLog(TChangeLog &&) = default;

  double moment = 0;  // the chosen moment (UTC date-time)
  int64_t userFilter = 0;
  int64_t recordFilter = 0;
  bool twoLines = false;

  // The loaded month: change texts with their TJournalChange objects.
  std::unique_ptr<TQStringList> changes;
  // The grid as filled: rows (without the title row) and the titles.
  std::vector<TChangeLogRow> rows;
  std::vector<std::string> titles;
  int32_t columnCount = 6;

  // "Monat 5/2026".
  std::string monthLabel() const;
  // +1 next month, -1 previous; the moment becomes the month's last moment.
  void stepMonth(int32_t delta);
  // A new opening: when the moment lies in the current month, it becomes
  // now, so changes made since the last opening are listed.
  void takeNowIfCurrentMonth();
  // Loads the chosen month. False when there is no snapshot of it (the list
  // stays empty).
  bool loadMonth();
  // After loadMonth: when the month's copy was made again after it was lost
  // (and no copy of the month before leads up to it), the moment (UTC) from
  // which its changes can be listed; the earlier ones are left out. 0 else.
  double notShownBefore = 0;
  // What the person is told about that; '' when everything is listed.
  std::string notice() const;
  // Fills rows and titles from the loaded changes and the filters.
  void fill();
  void freeChanges();

 private:
  // Rows of an earlier fill that the last one did not need: a refill writes
  // over rows instead of freeing and making them again.
  std::vector<TChangeLogRow> spareRows_;
};

// Field caption and display of a change item: false for hidden keys.
bool changeLogFieldCaption(uint8_t recordClass, const std::string &key, std::string &caption, bool &showsValue);

// The main window's entry: right 11, then the window's routine (installed
// by the window; none: nothing shown). Returns the record to go to, or 0.
extern int64_t (*showChangeLogWindow)(TChangeLog &log);
TChangeLog &changeLog();
int64_t showChangeLog();
