#pragma once
// What every test may use: a recording stand-in for the user interface hooks,
// a fixed clock, and a fresh temporary folder per test.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"

// Records every message and answers questions from a queue (or with their
// default when the queue is empty).
class TRecordingUiHooks : public TUiHooks {
 public:
  struct Entry {
    std::string what;  // "message", "question", "input", "text", "wait", "progress"
    TMsgKind kind = TMsgKind::Information;
    std::string caption;
    std::string text;
  };
  std::vector<Entry> entries;
  std::deque<int> answers;          // next results of askQuestion
  std::deque<std::string> inputs;   // next values of inputQuery (none: cancelled)
  int processMessagesCalls = 0;
  int cancelAfterPolls = -1;        // >= 0: cancelRequested turns true after this many polls
  int polls = 0;

  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                  const std::vector<int> &buttons, int defaultResult) override;
  bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;
  void showText(const std::string &caption, const std::string &text) override;
  void processMessages() override { ++processMessagesCalls; }
  void beginWait(const std::string &text, bool canCancel) override;
  void endWait() override {}
  void progress(const std::string &text, long long position, long long maximum) override;
  bool cancelRequested() override;

  // The texts of all entries of one kind ("message", "question", ...).
  std::vector<std::string> texts(const std::string &what = "message") const;
  // True when some recorded text of any entry contains the fragment.
  bool saw(const std::string &fragment) const;
};

// Installs recording hooks and a fixed environment for the test's lifetime,
// and gives it a fresh temporary folder that is removed afterwards.
class VaultraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TRecordingUiHooks hooks;
  TFixedSysEnv env;
  std::filesystem::path tempDir;  // fresh, empty, removed after the test

  std::filesystem::path tempPath(const std::string &name) const { return tempDir / name; }

 private:
  TUiHooks *previousHooks_ = nullptr;
  TSysEnv *previousEnv_ = nullptr;
};

// Puts the whole process under a German desktop's locale, whose decimal
// separator is a comma, for the object's lifetime (as Qt does at start on
// such a desktop), and restores the previous locale afterwards. Number paths
// of files and formats are tested under it. Fails the running test when the
// locale is not installed (scripts/setup generates it).
class TCommaLocale {
 public:
  static constexpr const char *name = "de_DE.UTF-8";
  TCommaLocale();
  ~TCommaLocale();
  TCommaLocale(const TCommaLocale &) = delete;
  TCommaLocale &operator=(const TCommaLocale &) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

// Puts the process into a time zone (a name of the zone database such as
// "Europe/Berlin") for the object's lifetime and restores the zone before.
// Fails the running test when the zone database lacks the zone.
class TTimeZone {
 public:
  explicit TTimeZone(const std::string &zone);
  ~TTimeZone();
  TTimeZone(const TTimeZone &) = delete;
  TTimeZone &operator=(const TTimeZone &) = delete;

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

// Reads and writes whole files as bytes, for fixtures and checks.
std::string readFileBytes(const std::filesystem::path &path);
void writeFileBytes(const std::filesystem::path &path, const std::string &bytes);
// A fresh empty temporary folder (caller removes it).
std::filesystem::path makeTempDir(const std::string &prefix = "vaultra-test-");
// One data folder per run and prefix, emptied on each call but for its
// record-lock files: the first lock file a process attaches stays its default
// lock, which the journal takes, so tests on the global store keep to one
// folder.
std::filesystem::path runDataFolder(const std::string &prefix);
// Path of a committed fixture file under tests/fixtures.
std::filesystem::path fixturePath(const std::string &relative);
