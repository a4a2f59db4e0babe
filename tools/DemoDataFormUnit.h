#pragma once
// The rules of the window "Datensätze erzeugen" without the window: the
// classes it offers, the checks of its entries, the creation run with its
// rights, wait panel and result, and the running total of records made
// through it. The window itself (tools/ui/DemoDataFormUnitUi) shows,
// collects and forwards.
//
// The window stays open without blocking the main window, also across a
// logout and the next login; so every run checks the rights again (the
// buildings and locking systems, persons, keys and doors rights) and the
// window is hidden at logout, so that no entry of one tenant's database
// stays for another.

#include <cstdint>
#include <string>
#include <vector>

// The largest number of records one run makes.
inline constexpr int32_t kMaxDemoRecords = 20000;

// The entries of the class list: the class and its caption in German and
// English. Both name a plural phrase of the phrase tables; the German word
// alone is not enough, as "Schlüssel" and "Schließzylinder" stand there for
// the singular too.
struct TDemoClassEntry {
  uint8_t recordClass;
  const char *caption;
  const char *englishCaption;
};
const std::vector<TDemoClassEntry> &demoClassEntries();
// The entry's caption in the language in force.
std::string demoClassCaption(const TDemoClassEntry &entry);
// The index of the entry for a record class, else 0 (the first).
int32_t demoClassIndexOf(uint8_t recordClass);

// What the window's entries hold when "Datensätze erzeugen" is pressed;
// countText and firstText are set back as the checks decide.
struct TDemoDataInput {
  std::string countText = "100";
  std::string firstText = "1";
  std::string prefix;
  std::string remark;
  uint8_t recordClass = 4;
  int64_t keysystem = 0;
  int64_t building = 0;
  bool randomLinks = false;
};

// What the run needs of the shell and the main window.
class TDemoDataShell {
 public:
  virtual ~TDemoDataShell() = default;
  // The name check of the shell's services (a message when refused).
  virtual bool checkNameText(const std::string &text, const std::string &fieldName) = 0;
  // The error that no database could be opened.
  virtual void showCannotCreateDatabase() = 0;
  // Before the run: the main window and the window's controls disabled.
  virtual void beginCreation() = 0;
  // After it: enabled again, the doors page shown, every page refreshed.
  virtual void endCreation() = 0;
};

// The number of records made through the window since the program started.
extern int32_t demoDataTotal;

// The entries' checks: a count below 1 or no number sets countText to "1"
// and stops, above 20,000 makes 20,000 (countText "20000"); a first number
// below 1 sets firstText to "1" and stops. False when stopped.
bool checkDemoDataInput(TDemoDataInput &input, int32_t &count, int32_t &firstNumber);

// The whole run of "Datensätze erzeugen": rights, database, entries, name
// prefix, then the records with a wait panel that can cancel, and the
// message of how many were made. The number made; -1 when it did not run.
int32_t runDemoDataCreation(TDemoDataInput &input, TDemoDataShell &shell);

// Closing the window: true when the running total is above 5,000, so the
// window is hidden first and the notice (phrase 27) shown.
bool demoDataCloseNoticeDue();
