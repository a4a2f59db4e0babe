#pragma once
// Messages between the program's own processes: the start loader, the main
// program and a second start of the main program.
//
// An end point is a name ("VaultraCommForm", "TVaultraLoaderForm"). Each
// lives in the user's runtime folder ($XDG_RUNTIME_DIR, which only the user
// may enter; without one a private folder "vaultra-<uid>" with mode 0700 in
// the temporary folder) as two files:
//   vaultra-<name>.lock   never deleted; its holder listens on the end point
//   vaultra-<name>.sock   the Unix stream socket the holder listens on
//
// Why a lock file beside the socket: a socket file stays behind when its
// listener crashes, and connecting to find out whether it is still alive
// races with a second listener doing the same. So a listener first takes an
// exclusive open-file-description lock on the lock file (platform/Files.h:
// the lock ends with the process, the file is never removed, so no one ever
// has to guess whether it is stale); only the lock's holder may remove a
// socket file left behind and bind a new one. Without the lock it does not
// listen. Whether an end point exists is asked of the lock, never of the
// socket file.
//
// A message is one connection: the sender writes
//   "VIPC", code (8 bytes, little endian), data length (4 bytes, little
//   endian, at most 64 KiB), data
// and waits for the answer, a 32-bit little-endian number, at most 5 seconds.
// The receiver refuses peers of other users (SO_PEERCRED; the sender checks
// the listener the same way) and drops a message that is malformed, too long
// or not complete within its time, without answering.
//
// Everything is single-threaded: a listener is served from the program's
// event loop through the watch installer that the window layer provides
// (platform/qt), or polled directly by window-less code and tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

inline constexpr size_t kIpcMaxData = 65536;
inline constexpr int kIpcAnswerTimeoutMs = 5000;

struct TIpcMessage {
  uint64_t code = 0;
  std::string data;
};

// The folder of the end points, with a trailing "/"; created when it is the
// private fallback folder. "" when no folder that only this user can enter
// is available (no end point then works).
std::string ipcFolder();
// The two files of an end point; "" when there is no folder or the name is
// empty, holds "/" or is too long for a socket address.
std::string ipcSocketPath(const std::string &name);
std::string ipcLockPath(const std::string &name);

// True when a process of this user listens on the end point (holds its lock).
// Takes no lock itself, so it never stands in a starting listener's way.
bool ipcEndpointExists(const std::string &name);

enum class TIpcSendResult : int {
  ok = 0,          // sent and answered
  noListener = 1,  // nobody listens on the end point
  noAnswer = 2,    // sent, but no answer within the time (or the connection was dropped)
  refused = 3,     // the listener is not this user's, or the message is too long
  failed = 4,      // any other error
};

// Sends one message and waits for its answer at most timeoutMs.
TIpcSendResult ipcSend(const std::string &name, uint64_t code, const std::string &data, int32_t &answer,
                       int timeoutMs = kIpcAnswerTimeoutMs);

// Called for each message received; its result is the answer sent back.
using TIpcHandler = std::function<int32_t(const TIpcMessage &message)>;

// How a listener is served inside an event loop: the installer watches the
// descriptor and calls onReadable whenever a connection waits. The returned
// object ends the watch when it is destroyed. None installed: listeners are
// only served by serve().
using TIpcWatch = std::shared_ptr<void>;
using TIpcWatchInstaller = std::function<TIpcWatch(int fd, std::function<void()> onReadable)>;
void setIpcWatchInstaller(TIpcWatchInstaller installer);

class TIpcListener {
 public:
  TIpcListener() = default;
  TIpcListener(const TIpcListener &) = delete;
  TIpcListener &operator=(const TIpcListener &) = delete;
  // Stops listening: the socket file is removed, the lock released (its file
  // stays).
  ~TIpcListener();

  // Takes the end point's lock, replaces a socket file left behind and
  // listens. False when another process holds the end point or anything
  // fails (nothing is then left behind).
  bool open(const std::string &name);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string &name() const { return name_; }
  int fd() const { return fd_; }

  // The handler of received messages; with a watch installer set, listening
  // is served from the event loop from now on.
  void setHandler(TIpcHandler handler);

  // Serves the connections that wait now, or that arrive within waitMs
  // (0: only those waiting). Each message is read within readTimeoutMs,
  // handed to the handler and answered. Returns the number of messages
  // handed to the handler (dropped ones do not count).
  int serve(int waitMs = 0, int readTimeoutMs = 1000);

 private:
  int fd_ = -1;
  int lockFd_ = -1;
  std::string name_;
  std::string socketPath_;
  TIpcHandler handler_;
  TIpcWatch watch_;
  // Cleared by the destructor: a handler may destroy its own listener.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
