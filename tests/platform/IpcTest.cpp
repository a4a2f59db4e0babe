/*
 * Drives the inter-process messages end to end, with the listener either in a helper process or in
 * the test itself. Well-formed messages go through ipcSend, while rawSend writes hand-built bytes
 * to the socket and rawAnswer collects the reply, so that broken messages can be sent too. Sending
 * waits for an answer, so when the listener lives in the test the sender runs in a thread of its
 * own while the main thread serves. The tests use different end point names, which keeps a
 * leftover of one from disturbing another.
 */
#include "platform/Ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds the 16 bytes before the data: 4 of mark, 8 of code, 4 of length, both numbers lowest byte
// first. header(2, 10) gives "VIPC", then 02 and seven zero bytes, then 0A 00 00 00. The length is
// written as given and need not match the data that follows.
std::string header(uint64_t code, uint32_t length, const char *magic = "VIPC") {
  std::string h(magic, 4);
  for (int i = 0; i < 8; ++i) h += static_cast<char>((code >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((length >> (8 * i)) & 0xFF);
  return h;
}

// Connects to the end point, writes the bytes and closes the writing side.
int rawSend(const std::string &name, const std::string &bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, ipcSocketPath(name).c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  // The listener may drop the connection before all is written (a length
  // it refuses): what it got by then decides.
  for (size_t sent = 0; sent < bytes.size();) {
    // Without MSG_NOSIGNAL, writing to a connection the listener has already closed would raise
    // SIGPIPE and end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  // The reading side stays open for the answer. The caller takes over the descriptor, and
  // rawAnswer closes it.
  return fd;
}

// The answer bytes the listener wrote back (empty: dropped without answer).
std::string rawAnswer(int fd) {
  std::string got;
  char buffer[16];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, size_t(n));
  ::close(fd);
  return got;
}

}  // namespace

TEST(IpcTest, AnotherProcessListensAndAnswersAndTheEndPointEndsWithIt) {
  const std::string name = "IpcTestLife";
  int32_t answer = -1;
  EXPECT_FALSE(ipcEndpointExists(name));
  EXPECT_EQ(ipcSend(name, 2, "", answer), TIpcSendResult::noListener);

  TChildProcess helper;
  ASSERT_TRUE(helper.start("IpcHelper", {"listen", name, "7"}));
  // Waiting for this line is what makes the following checks reliable: the helper prints it only
  // once its end point is open.
  ASSERT_EQ(helper.readLine(), "listening");
  EXPECT_TRUE(ipcEndpointExists(name));
  EXPECT_EQ(ipcSend(name, 2, "abc", answer), TIpcSendResult::ok);
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(helper.readLine(), "got 2 3 abc");

  // The end point has one listener: a second one does not listen.
  TIpcListener second;
  EXPECT_FALSE(second.open(name));
  EXPECT_FALSE(second.isOpen());

  EXPECT_EQ(helper.finish(), 0);
  EXPECT_FALSE(ipcEndpointExists(name));
  EXPECT_FALSE(std::filesystem::exists(ipcSocketPath(name)));
  EXPECT_TRUE(std::filesystem::exists(ipcLockPath(name)));  // never deleted
  // The lock file still lies there, so its mere existence must not count as a listener.
  EXPECT_TRUE(second.open(name));
}

TEST(IpcTest, SocketLeftByACrashedListenerIsReplacedByTheNextOne) {
  const std::string name = "IpcTestStale";
  TChildProcess helper;
  ASSERT_TRUE(helper.start("IpcHelper", {"listen", name, "1"}));
  ASSERT_EQ(helper.readLine(), "listening");
  // A killed process runs no destructors, so its socket file stays, unlike after finish() in the
  // test before.
  helper.kill();
  EXPECT_TRUE(std::filesystem::exists(ipcSocketPath(name)));  // left behind
  EXPECT_FALSE(ipcEndpointExists(name));
  int32_t answer = -1;
  EXPECT_EQ(ipcSend(name, 2, "", answer), TIpcSendResult::noListener);

  TIpcListener listener;
  ASSERT_TRUE(listener.open(name));
  uint64_t code = 0;
  listener.setHandler([&](const TIpcMessage &m) {
    code = m.code;
    return 5;
  });
  // ipcSend blocks until it is answered, so it cannot share a thread with serve().
  std::thread sender([&] { EXPECT_EQ(ipcSend(name, 9, "x", answer), TIpcSendResult::ok); });
  EXPECT_EQ(listener.serve(3000), 1);
  // The thread writes answer, so it may be read only after the join.
  sender.join();
  EXPECT_EQ(code, 9u);
  EXPECT_EQ(answer, 5);
}

TEST(IpcTest, SenderGivesUpAfterFiveSecondsWhenTheListenerDoesNotAnswer) {
  const std::string name = "IpcTestSilent";
  TChildProcess helper;
  ASSERT_TRUE(helper.start("IpcHelper", {"silent", name}));
  ASSERT_EQ(helper.readLine(), "listening");
  int32_t answer = -1;
  const auto start = std::chrono::steady_clock::now();
  // The helper never calls serve(), yet the end point is held, so the result is noAnswer and not
  // noListener.
  EXPECT_EQ(ipcSend(name, 2, "", answer), TIpcSendResult::noAnswer);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kIpcAnswerTimeoutMs - 50));
  EXPECT_LT(waited, std::chrono::seconds(60));  // it gave up, it did not hang
  EXPECT_EQ(helper.finish(), 0);
}

TEST(IpcTest, MalformedMessagesAreDroppedWithoutAnswerAndListeningGoesOn) {
  const std::string name = "IpcTestBad";
  TIpcListener listener;
  ASSERT_TRUE(listener.open(name));
  int calls = 0;
  std::string lastData;
  listener.setHandler([&](const TIpcMessage &m) {
    ++calls;
    lastData = m.data;
    return 1;
  });
  // Each case runs on the same listener, so an answered case after the dropped ones shows that
  // they did no harm. The too long message carries all its announced bytes, which leaves the
  // length as the only reason to drop it.
  struct Case {
    const char *what;
    std::string bytes;
    bool answered;
  } cases[] = {
      {"wrong mark", header(2, 0, "XIPC"), false},
      {"cut header", header(2, 0).substr(0, 10), false},
      {"data longer than 64 KiB", header(2, kIpcMaxData + 1) + std::string(kIpcMaxData + 1, 'a'), false},
      {"less data than announced", header(2, 10) + "abc", false},
      {"empty connection", "", false},
      {"64 KiB of data", header(3, kIpcMaxData) + std::string(kIpcMaxData, 'b'), true},
      {"code 0 without data", header(0, 0), true},
  };
  int expectedCalls = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer;
    // Sending and reading run beside serve(), because rawAnswer returns only when the listener
    // closes the connection.
    std::thread client([&] { answer = rawAnswer(rawSend(name, c.bytes)); });
    listener.serve(2000);
    client.join();
    if (c.answered) ++expectedCalls;
    EXPECT_EQ(calls, expectedCalls);
    // An answer is one 32-bit number, hence 4 bytes.
    EXPECT_EQ(answer.size(), c.answered ? 4u : 0u);
  }
  // The last case has no data, so it must have replaced the 64 KiB of the case before.
  EXPECT_EQ(lastData, "");
  int32_t answer = 0;
  // Nothing is serving now, so the refusal comes from the sending side.
  EXPECT_EQ(ipcSend(name, 2, std::string(kIpcMaxData + 1, 'c'), answer), TIpcSendResult::refused);
}

TEST(IpcTest, RuntimeFolderThatOthersCanEnterIsNotUsed) {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  // A copy is needed, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = runtime;
  std::filesystem::path open = makeTempDir();
  ::chmod(open.c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  const std::string folder = ipcFolder();
  // Put back before the checks, so that a failing ASSERT cannot leave the changed folder to later
  // tests.
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  // rfind with start 0 gives 0 only when the folder begins with the open one, so any other value
  // means another place was chosen.
  EXPECT_NE(folder.rfind(open.string(), 0), 0u);
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // With the variable restored the usual folder is back, so the choice is made anew on each call
  // and not remembered.
  EXPECT_EQ(ipcFolder(), saved + "/");
  std::filesystem::remove_all(open);
}
