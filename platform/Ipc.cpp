/*
 * Passes one short message between processes of the same user over a Unix stream socket and brings
 * back a 32-bit answer. A name becomes a lock file and a socket file in a private folder. The
 * sender probes the lock, connects, checks the peer's user, writes header and data and reads four
 * bytes back. The listener takes the lock before it binds the socket, then accepts connections in
 * a loop, checks and reads each one, runs the handler and replies. Descriptors are non-blocking,
 * so waits go through poll against a deadline.
 */
#include "platform/Ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace {

// Built on first use, so it does not depend on the order in which statics are initialised. The
// listeners of the process share it.
TIpcWatchInstaller &watchInstaller() {
  static TIpcWatchInstaller installer;
  return installer;
}

// A folder that only this user can enter: a real folder (no link), owned by
// the user, without rights for group and others.
bool isPrivateFolder(const std::string &folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // Mode 0700 passes; 0750 leaves 050 after the mask and is rejected.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The steady clock keeps deadlines unaffected when the system time is changed.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits until the descriptor is ready for the events or the deadline passes.
bool waitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    // The rest is worked out anew on each round, so a signal that interrupts poll does not
    // lengthen the wait.
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    // An error or hang-up also counts as ready; the send or recv that follows then reports it.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A stream socket may take part of the data, so the loop moves on by what was accepted. The
// deadline is looked at only when the socket is full.
bool sendAll(int fd, const char *data, size_t n, int64_t deadline) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error result; the default SIGPIPE would end the
    // process.
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitReady(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Fills exactly n bytes or fails; on failure the buffer may be partly written.
bool recvAll(int fd, char *data, size_t n, int64_t deadline) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, data, n, 0);
    if (r > 0) {
      data += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return false;  // the other side closed early
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitReady(fd, POLLIN, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// The kernel supplies these credentials, so the peer cannot state a different user in its message.
bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

bool socketAddress(const std::string &path, sockaddr_un &address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path as long as sun_path itself is already too long.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Lowest byte first: 0x0102 written as 4 bytes gives 02 01 00 00.
void putLE(std::string &out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t getLE(const char *in, int bytes) {
  uint64_t value = 0;
  // Without the step through unsigned char, a byte such as 0x80 could be sign-extended and set the
  // higher bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

constexpr char kMagic[4] = {'V', 'I', 'P', 'C'};
// Magic (4), code (8) and data length (4).
constexpr size_t kHeaderSize = 16;

}  // namespace

std::string ipcFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = withSlash(runtime);
    if (isPrivateFolder(folder)) return folder;
  }
  const char *tmp = std::getenv("TMPDIR");
  std::string base = withSlash((tmp && tmp[0] == '/') ? tmp : "/tmp");
  std::string folder = base + "vaultra-" + std::to_string(::getuid()) + "/";
  // An existing folder is normal from the second call on. mkdir leaves its owner and mode as they
  // are, so they are checked afterwards.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // Someone else's folder (or a link) under that name is never used.
  return isPrivateFolder(folder) ? folder : "";
}

// The length limit counts 8 for "vaultra-" and 5 for either extension. With the folder
// "/run/user/1000/" (15 characters) and the 108 bytes of sun_path on Linux, a name may have up to
// 79 characters.
static std::string endpointPath(const std::string &name, const char *extension) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  const std::string folder = ipcFolder();
  if (folder.empty()) return "";
  std::string path = folder + "vaultra-" + name + extension;
  // Both files must fit a socket address, so the pair never splits.
  if (folder.size() + 8 + name.size() + 5 >= sizeof(sockaddr_un::sun_path)) return "";
  return path;
}

std::string ipcSocketPath(const std::string &name) { return endpointPath(name, ".sock"); }
std::string ipcLockPath(const std::string &name) { return endpointPath(name, ".lock"); }

bool ipcEndpointExists(const std::string &name) {
  const std::string path = ipcLockPath(name);
  if (path.empty()) return false;
  const int fd = fsOpen(path, O_RDONLY | O_NOFOLLOW, 0, nullptr);
  if (fd < 0) return false;
  // Zero start and length mean the whole file, and F_OFD_GETLK needs the zero l_pid. The kernel
  // changes l_type to F_UNLCK when nothing conflicts; otherwise it describes the lock in the way.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  // Closing this descriptor does not release a lock this process holds through its listener,
  // because such locks belong to the open file description.
  fsClose(fd, path, nullptr);
  return held;
}

TIpcSendResult ipcSend(const std::string &name, uint64_t code, const std::string &data, int32_t &answer,
                       int timeoutMs) {
  // Callers see 0 after a failure, which a handler may also answer; the result tells the two
  // apart.
  answer = 0;
  if (data.size() > kIpcMaxData) return TIpcSendResult::refused;
  if (!ipcEndpointExists(name)) return TIpcSendResult::noListener;
  sockaddr_un address;
  if (!socketAddress(ipcSocketPath(name), address)) return TIpcSendResult::failed;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return TIpcSendResult::failed;
  // One deadline covers connecting, sending and waiting for the answer together. A negative
  // timeout counts as 0.
  const int64_t deadline = nowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  TIpcSendResult result = TIpcSendResult::failed;
  int r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  if (r != 0 && errno == EINPROGRESS) {
    // A full backlog: wait for room within the time.
    if (waitReady(fd, POLLOUT, deadline)) {
      int error = 0;
      socklen_t len = sizeof error;
      r = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
    } else {
      ::close(fd);
      return TIpcSendResult::noAnswer;
    }
  }
  if (r != 0) {
    // The listener may end between the lock probe and the connect, so a refusing or missing socket
    // means nobody listens.
    const bool gone = errno == ECONNREFUSED || errno == ENOENT;
    ::close(fd);
    return gone ? TIpcSendResult::noListener : TIpcSendResult::failed;
  }
  // Checked before anything is written, so another user's process never receives the data.
  if (!peerIsThisUser(fd)) {
    ::close(fd);
    return TIpcSendResult::refused;
  }
  std::string message(kMagic, sizeof kMagic);
  putLE(message, code, 8);
  putLE(message, data.size(), 4);
  message += data;
  char reply[4];
  if (!sendAll(fd, message.data(), message.size(), deadline)) {
    result = TIpcSendResult::noAnswer;
  } else if (!recvAll(fd, reply, sizeof reply, deadline)) {
    result = TIpcSendResult::noAnswer;
  } else {
    // The step through uint32_t brings negative answers back: -1 travels as FF FF FF FF.
    answer = static_cast<int32_t>(static_cast<uint32_t>(getLE(reply, 4)));
    result = TIpcSendResult::ok;
  }
  ::close(fd);
  return result;
}

void setIpcWatchInstaller(TIpcWatchInstaller installer) { watchInstaller() = std::move(installer); }

// ---- listener ------------------------------------------------------------------------------------

TIpcListener::~TIpcListener() {
  *alive_ = false;
  close();
}

bool TIpcListener::open(const std::string &name) {
  // A lock still held by this object would conflict with the new one, even for the same name.
  close();
  const std::string lockPath = ipcLockPath(name);
  const std::string socketPath = ipcSocketPath(name);
  sockaddr_un address;
  if (lockPath.empty() || !socketAddress(socketPath, address)) return false;
  lockFd_ = fsOpen(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0600, nullptr);
  if (lockFd_ < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_OFD_SETLK does not wait: a held lock fails at once.
  if (::fcntl(lockFd_, F_OFD_SETLK, &lock) != 0) {
    // Another listener holds the end point.
    fsClose(lockFd_, lockPath, nullptr);
    lockFd_ = -1;
    return false;
  }
  // Holding the lock, a socket file can only be one left behind.
  ::unlink(socketPath.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The socket file gets its rights from the umask at bind, so group and others are shut out from
  // the start. The umask belongs to the whole process and is put back right after.
  const mode_t oldMask = ::umask(077);
  const bool bound = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  ::umask(oldMask);
  if (!bound || ::listen(fd_, 16) != 0) {
    if (fd_ >= 0) ::close(fd_);
    // Done before the lock is released, so the file removed is the one bound here.
    if (bound) ::unlink(socketPath.c_str());
    fd_ = -1;
    fsClose(lockFd_, lockPath, nullptr);
    lockFd_ = -1;
    return false;
  }
  name_ = name;
  socketPath_ = socketPath;
  // A handler set before open had no descriptor to watch; setting it again starts the watch now.
  if (handler_) setHandler(handler_);
  return true;
}

// May be called repeatedly. The handler is kept, so a later open serves with it again.
void TIpcListener::close() {
  // The watch ends before its descriptor is closed, since the number may be reused for another
  // file.
  watch_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    // Removed while the lock is still held, so no new listener's file goes.
    ::unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  name_.clear();
  socketPath_.clear();
}

void TIpcListener::setHandler(TIpcHandler handler) {
  handler_ = std::move(handler);
  watch_.reset();
  // The callback captures this object, so the watch must not outlive it; the destructor ends it
  // through close. It serves with no wait for new connections, though reading a slow sender can
  // still hold up the event loop.
  if (fd_ >= 0 && handler_ && watchInstaller()) watch_ = watchInstaller()(fd_, [this] { serve(0); });
}

int TIpcListener::serve(int waitMs, int readTimeoutMs) {
  int handled = 0;
  if (fd_ < 0) return 0;
  const std::shared_ptr<bool> alive = alive_;
  const int64_t waitUntil = nowMs() + (waitMs < 0 ? 0 : waitMs);
  bool accepted = false;
  for (;;) {
    const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) {
      if (errno == EINTR) continue;
      // Waits only for the first connection. Once one was accepted, an empty queue ends the call,
      // even if that message was dropped.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && !accepted && waitMs > 0 && waitReady(fd_, POLLIN, waitUntil))
        continue;
      return handled;
    }
    accepted = true;
    // Header and data share this deadline, so a sender that trickles bytes cannot extend it.
    const int64_t deadline = nowMs() + readTimeoutMs;
    char header[kHeaderSize];
    TIpcMessage message;
    bool ok = peerIsThisUser(conn) && recvAll(conn, header, sizeof header, deadline) &&
              std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (ok) {
      message.code = getLE(header + 4, 8);
      const uint64_t length = getLE(header + 12, 4);
      // Checked before the resize: the 4-byte field could ask for almost 4 GiB.
      ok = length <= kIpcMaxData;
      if (ok) {
        message.data.resize(length);
        ok = length == 0 || recvAll(conn, message.data.data(), length, deadline);
      }
    }
    if (ok) {
      // The handler may close or even destroy this listener: it runs on a
      // copy, and the object is looked at again only while it is alive.
      const TIpcHandler handler = handler_;
      // Without a handler the message is answered with 0 and still counts as handled.
      const int32_t answer = handler ? handler(message) : 0;
      std::string reply;
      putLE(reply, static_cast<uint32_t>(answer), 4);
      // The reply gets fresh time, as the handler may have used up the reading deadline. A failed
      // reply changes nothing here: the handler has already run.
      sendAll(conn, reply.data(), reply.size(), nowMs() + readTimeoutMs);
      ++handled;
    }
    ::close(conn);
    // The flag is read first, through the local shared copy, because fd_ no longer exists once the
    // handler has destroyed the listener.
    if (!*alive || fd_ < 0) return handled;
  }
}
