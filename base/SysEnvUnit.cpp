#include "base/SysEnvUnit.h"

#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {
TSysEnv realEnv;
TSysEnv *installedEnv = nullptr;

TDateTime fromTm(const std::tm &t, int msec) {
  return encodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                        t.tm_sec > 59 ? 59 : t.tm_sec, msec);
}

void clockNow(std::time_t &secs, int &msec) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  secs = static_cast<std::time_t>(ms / 1000);
  msec = static_cast<int>(ms % 1000);
}

// The locale named by the environment for one category, as setlocale would
// choose it, without changing the process's own locale.
std::string envLocale(const char *category) {
  for (const char *name : {"LC_ALL", category, "LANG"}) {
    const char *v = std::getenv(name);
    if (v && *v) return v;
  }
  return "";
}

// No locale of a country: unset, "C", "POSIX" or a C locale with a character
// set ("C.UTF-8", "C.utf8", the default of containers and minimal systems).
bool isNeutralLocale(const std::string &name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The calendar fields of the last second asked for, kept per thread: the
// clock is read at every change the store makes and every message it logs,
// and the conversion costs many times the reading. The local one is taken
// again when the time zone was set anew since (tzset changes these globals).
struct TSecondCache {
  std::time_t secs = -1;
  long zone = 0;
  int daylight = 0;
  const char *name = nullptr;
  std::tm t{};
  // The date part encodeDateTime gives t's day (valid: it has one).
  bool dateValid = false;
  TDateTime date = 0;
  // The millisecond of the second last asked for (-1: none) and the moment
  // it gave: the store reads the clock for every line it journals, many of
  // them within one millisecond.
  int msec = -1;
  TDateTime moment = 0;
};

// fromTm(cache.t, msec) with the day encoded once per second (a long import
// reads the clock for every record it makes).
TDateTime fromCachedTm(TSecondCache &cache, bool secondChanged, int msec) {
  const std::tm &t = cache.t;
  if (secondChanged) cache.dateValid = tryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, cache.date);
  TDateTime time = 0;
  if (!cache.dateValid || !tryEncodeTime(t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec, msec, time)) return 0;
  return joinDateAndTime(cache.date, time);
}

}  // namespace

TDateTime TSysEnv::now() {
  std::time_t secs;
  int msec;
  clockNow(secs, msec);
  thread_local TSecondCache cache;
  if (cache.secs != secs || cache.zone != ::timezone || cache.daylight != ::daylight || cache.name != ::tzname[0]) {
    std::tm t{};
    localtime_r(&secs, &t);
    cache.t = t;
    cache.secs = secs;
    cache.zone = ::timezone;
    cache.daylight = ::daylight;
    cache.name = ::tzname[0];
  }
  return fromTm(cache.t, msec);
}

TDateTime TSysEnv::nowUTC() {
  std::time_t secs;
  int msec;
  clockNow(secs, msec);
  thread_local TSecondCache cache;
  const bool changed = cache.secs != secs;
  if (!changed && cache.msec == msec) return cache.moment;
  if (changed) {
    std::tm t{};
    gmtime_r(&secs, &t);
    cache.t = t;
    cache.secs = secs;
  }
  cache.moment = fromCachedTm(cache, changed, msec);
  cache.msec = msec;
  return cache.moment;
}

std::string TSysEnv::userName() {
  if (const char *u = std::getenv("USER"); u && *u) return u;
  if (const passwd *pw = getpwuid(getuid())) return pw->pw_name;
  return "";
}

std::string TSysEnv::computerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string TSysEnv::shortDateFormat() {
  // Ask the time locale of the environment for its date pattern (e.g. "%d.%m.%Y").
  std::string name = envLocale("LC_TIME");
  std::string pattern;
  if (locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0))) {
    pattern = nl_langinfo_l(D_FMT, loc);
    freelocale(loc);
  }
  if (pattern.empty() || (pattern == "%m/%d/%y" && isNeutralLocale(name))) {
    return "dd.mm.yyyy";
  }
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'd': case 'e': out += "dd"; break;
      case 'm': out += "mm"; break;
      case 'y': case 'Y': out += "yyyy"; break;
      case 'F': out += "yyyy-mm-dd"; break;
      case 'D': out += "mm/dd/yyyy"; break;
      default: break;
    }
  }
  return out.empty() ? "dd.mm.yyyy" : out;
}

std::string TSysEnv::userLanguage() {
  std::string name = envLocale("LC_MESSAGES");
  if (isNeutralLocale(name)) return "";
  size_t cut = name.find_first_of(".@");
  return cut == std::string::npos ? name : name.substr(0, cut);
}

TSysEnv &sysEnv() { return installedEnv ? *installedEnv : realEnv; }

namespace {
uint64_t installedGeneration = 0;
}

TSysEnv *setSysEnv(TSysEnv *env) {
  TSysEnv *before = installedEnv ? installedEnv : &realEnv;
  installedEnv = env;
  ++installedGeneration;
  return before;
}

uint64_t sysEnvGeneration() { return installedGeneration; }

TDateTime sysToday() { return std::floor(sysNow()); }
