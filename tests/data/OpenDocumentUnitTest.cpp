#include "data/OpenDocumentUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Process.h"

#include "tests/base/LngTestFixture.h"

namespace {

// The desktop's opener replaced by a script of the case's behaviour, found
// first in the path; no opener at all when the path holds none.
class OpenDocumentTest : public LngTest {
 protected:
  void SetUp() override {
    LngTest::SetUp();
    addBlocks({{"DE=Tür", "EN=Door"}});
    lng.setLanguage(lngGerman, lngEnglish);
    const char *path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    bin_ = tempDir / "bin";
    std::filesystem::create_directories(bin_);
    setenv("PATH", bin_.string().c_str(), 1);
    document_ = (tempDir / "Quittung 7.pdf").string();
    writeFileBytes(document_, "%PDF-1.4\n");
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    LngTest::TearDown();
  }
  void opener(const std::string &script) {
    writeFileBytes(bin_ / "xdg-open", "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
  }
  std::filesystem::path bin_;
  std::string document_;

 private:
  std::string savedPath_;
};

TEST_F(OpenDocumentTest, WhatNothingCouldOpenIsSaidWithTheFileAndTheReason) {
  struct Case {
    const char *name;
    const char *script;  // nullptr: no opener in the path
    TOpenAnswer answer;
    int32_t exitCode;
    const char *reason;
  } cases[] = {
      {"opened", "exit 0", oaOpened, 0, ""},
      {"hands on and stays", "exec /bin/sleep 5", oaOpened, 0, ""},
      {"no opener", nullptr, oaNoOpener, 0, "Es ist kein Programm zum Öffnen installiert (xdg-open fehlt)."},
      {"no program for the kind", "exit 3", oaOpenerFailed, 3, "Für diese Art von Datei ist kein Programm eingerichtet."},
      {"program failed", "exit 4", oaOpenerFailed, 4, "Für diese Art von Datei ist kein Programm eingerichtet."},
      {"no such file", "exit 2", oaOpenerFailed, 2, "Die Datei ist nicht vorhanden."},
      {"other failure", "exit 1", oaOpenerFailed, 1, "Das Öffnen ist fehlgeschlagen (Fehlercode 1)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin_ / "xdg-open");
    if (c.script) opener(c.script);
    int32_t exitCode = -1;
    EXPECT_EQ(openWithDesktop(document_, 300, exitCode), c.answer);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(openFailureText(c.answer, exitCode), c.reason);

    hooks.entries.clear();
    EXPECT_EQ(openDocumentOrTell(document_), c.answer == oaOpened);
    const auto messages = hooks.texts();
    if (c.answer == oaOpened) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "Konnte nicht geöffnet werden:\r" + document_ + "\r" + c.reason);
    }
  }
}

// An opener still running after the wait is watched on: a failure it ends
// with later is told then, once; one that ends well stays silent.
TEST_F(OpenDocumentTest, AnOpenerThatFailsAfterTheWaitIsToldLater) {
  struct Case {
    const char *name;
    const char *script;
    const char *reason;  // "": nothing told
  } cases[] = {
      {"fails late", "/bin/sleep 3; exit 3", "Für diese Art von Datei ist kein Programm eingerichtet."},
      {"runs nothing late", "/bin/sleep 3; exit 127", "Es ist kein Programm zum Öffnen installiert (xdg-open fehlt)."},
      {"hands on late", "/bin/sleep 3; exit 0", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    opener(c.script);
    hooks.entries.clear();
    EXPECT_TRUE(openDocumentOrTell(document_));
    EXPECT_TRUE(hooks.texts().empty());
    // The opener ends about half a second after the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*c.reason ? 10 : 2);
    while (hooks.texts().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // A start of another process reaps the opener before it is asked.
      startProcess("/bin/true", {});
      tellLateOpenerFailures();
    }
    const auto messages = hooks.texts();
    if (!*c.reason) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "Konnte nicht geöffnet werden:\r" + document_ + "\r" + c.reason);
    }
  }
}

TEST_F(OpenDocumentTest, TheTargetIsOneArgumentAndNeverAnOption) {
  // The opener writes down what it was given.
  const std::string seen = (tempDir / "seen.txt").string();
  opener("printf '%s|' \"$@\" > '" + seen + "'");
  int32_t exitCode = 0;
  ASSERT_EQ(openWithDesktop(document_, 2000, exitCode), oaOpened);
  EXPECT_EQ(readFileBytes(seen), document_ + "|");
  ASSERT_EQ(openWithDesktop("--help", 2000, exitCode), oaOpened);
  EXPECT_EQ(readFileBytes(seen), "./--help|");
}

}  // namespace
