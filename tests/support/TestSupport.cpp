/*
 * Implements the scripted user interface, the per-test fixture, file and folder helpers, and two
 * scopes over process-wide state. A test fills the answer and input queues first, runs its code,
 * then reads the recorded entries through texts() or saw(). The fixture swaps in its hooks and
 * clock and puts the earlier ones back. The locale and time zone scopes save the old setting
 * before changing it, so nested ones must end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#ifndef VAULTRA_FIXTURES
#define VAULTRA_FIXTURES "tests/fixtures"
#endif

void TRecordingUiHooks::showMessage(TMsgKind kind, const std::string &caption, const std::string &text) {
  entries.push_back({"message", kind, caption, text});
}

// The question is recorded even when no answer is queued. Answers are taken in order and not
// checked against the offered buttons.
int TRecordingUiHooks::askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                                   const std::vector<int> &, int defaultResult) {
  entries.push_back({"question", kind, caption, text});
  if (answers.empty()) return defaultResult;
  int r = answers.front();
  answers.pop_front();
  return r;
}

// With no input queued the query counts as cancelled and value stays as the caller set it.
bool TRecordingUiHooks::inputQuery(const std::string &caption, const std::string &prompt, std::string &value) {
  entries.push_back({"input", TMsgKind::Custom, caption, prompt});
  if (inputs.empty()) return false;
  value = inputs.front();
  inputs.pop_front();
  return true;
}

void TRecordingUiHooks::showText(const std::string &caption, const std::string &text) {
  entries.push_back({"text", TMsgKind::Information, caption, text});
}

void TRecordingUiHooks::beginWait(const std::string &text, bool) {
  entries.push_back({"wait", TMsgKind::Information, "", text});
}

// Calls that only move the position, with an empty text, leave no entry.
void TRecordingUiHooks::progress(const std::string &text, long long, long long) {
  if (!text.empty()) entries.push_back({"progress", TMsgKind::Information, "", text});
}

// With cancelAfterPolls = 2 the first two polls return false and the third and later ones true; 0
// cancels at the first poll, a negative value never.
bool TRecordingUiHooks::cancelRequested() {
  ++polls;
  return cancelAfterPolls >= 0 && polls > cancelAfterPolls;
}

std::vector<std::string> TRecordingUiHooks::texts(const std::string &what) const {
  std::vector<std::string> out;
  for (const auto &e : entries)
    if (e.what == what) out.push_back(e.text);
  return out;
}

bool TRecordingUiHooks::saw(const std::string &fragment) const {
  for (const auto &e : entries)
    if (e.text.find(fragment) != std::string::npos || e.caption.find(fragment) != std::string::npos) return true;
  return false;
}

void VaultraTest::SetUp() {
  previousHooks_ = setUiHooks(&hooks);
  env.localNow = encodeDateTime(2026, 5, 14, 10, 30, 0, 0);
  env.utcOffsetHours = 2;
  previousEnv_ = setSysEnv(&env);
  tempDir = makeTempDir();
}

void VaultraTest::TearDown() {
  setUiHooks(previousHooks_);
  setSysEnv(previousEnv_);
  // The error code keeps a failed removal from throwing out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(tempDir, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFileBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path makeTempDir(const std::string &prefix) {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = base / (prefix + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns true only when this call made the folder, so a name already taken
    // leads to another try instead of a shared folder.
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

std::filesystem::path runDataFolder(const std::string &prefix) {
  static std::map<std::string, std::filesystem::path> folders;
  auto [it, made] = folders.try_emplace(prefix);
  if (made) it->second = makeTempDir(prefix);
  for (const auto &entry : std::filesystem::directory_iterator(it->second))
    if (entry.path().extension() != ".wpf") std::filesystem::remove_all(entry.path());
  return it->second;
}

std::filesystem::path fixturePath(const std::string &relative) {
  return std::filesystem::path(VAULTRA_FIXTURES) / relative;
}

TCommaLocale::TCommaLocale() {
  const char *current = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string behind the pointer.
  previous_ = current ? current : "C";
  if (!std::setlocale(LC_ALL, name)) {
    ADD_FAILURE() << "the locale " << name << " is not installed; scripts/setup generates it";
    return;
  }
  active_ = std::string(std::localeconv()->decimal_point) == ",";
  if (!active_) ADD_FAILURE() << "the locale " << name << " has no decimal comma";
}

TCommaLocale::~TCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

TTimeZone::TTimeZone(const std::string &zone) {
  if (const char *current = std::getenv("TZ")) {
    previous_ = current;
    hadPrevious_ = true;
  }
  // The C library takes an unknown zone name without an error, so the zone file is checked here.
  if (!std::filesystem::exists("/usr/share/zoneinfo/" + zone))
    ADD_FAILURE() << "the time zone " << zone << " is not installed";
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

TTimeZone::~TTimeZone() {
  // The flag tells a TZ that was set but empty from one that was unset.
  if (hadPrevious_)
    setenv("TZ", previous_.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library read the restored TZ again.
  tzset();
}
