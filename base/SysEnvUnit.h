#pragma once
// The clock and the machine facts the program reads from its surroundings:
// local time, UTC, today's date, the user and computer names, the locale's
// date order and the user's language. Everything reads them from here, so a
// test can fix them by installing its own TSysEnv.

#include <cstdint>
#include <string>

#include "platform/RtlDate.h"

class TSysEnv {
 public:
  virtual ~TSysEnv() = default;
  virtual TDateTime now();            // local date and time
  virtual TDateTime nowUTC();         // the same moment in UTC
  virtual std::string userName();     // login name of the person
  virtual std::string computerName(); // host name
  // Short date format in the notation "dd.mm.yyyy" / "mm/dd/yyyy" / "yyyy-mm-dd",
  // derived from the locale's date order and separator.
  virtual std::string shortDateFormat();
  // The user's language as the locale names it, such as "de_DE" or "en_US"
  // ("" when none is set, or the C/POSIX locale).
  virtual std::string userLanguage();
};

// A fixed environment for tests: every value is a plain field.
class TFixedSysEnv : public TSysEnv {
 public:
  TDateTime localNow = 0;
  double utcOffsetHours = 0;  // local minus UTC
  std::string user = "tester";
  std::string computer = "testhost";
  std::string dateFormat = "dd.mm.yyyy";
  std::string language = "de_DE";

  TDateTime now() override { return localNow; }
  TDateTime nowUTC() override { return localNow - utcOffsetHours / 24.0; }
  std::string userName() override { return user; }
  std::string computerName() override { return computer; }
  std::string shortDateFormat() override { return dateFormat; }
  std::string userLanguage() override { return language; }
};

// The installed environment (the real one unless a test installed another).
TSysEnv &sysEnv();
// Installs an environment (not owned); nullptr restores the real one.
// Returns the one installed before.
TSysEnv *setSysEnv(TSysEnv *env);
// Raised by every setSysEnv: what was read from the environment before may
// have changed (values cached from it are read again).
uint64_t sysEnvGeneration();

// Shorthands.
inline TDateTime sysNow() { return sysEnv().now(); }
inline TDateTime sysNowUTC() { return sysEnv().nowUTC(); }
TDateTime sysToday();  // the local date without time of day
