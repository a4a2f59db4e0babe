// Another process on an end point of the inter-process messages.
//
//   IpcHelper listen <name> <answer>
//       listens; prints "listening" (or "busy" when another process holds
//       the end point), then "got <code> <data length> <data>" for each
//       message it answers with <answer>; ends when its stdin closes.
//   IpcHelper silent <name>
//       holds the end point and its socket but never answers; prints
//       "listening"; ends when its stdin closes.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Ipc.h"

static bool stdinOpen() {
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  char c;
  return ::read(0, &c, 1) > 0;
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  TIpcListener listener;
  if (!listener.open(argv[2])) {
    std::printf("busy\n");
    std::fflush(stdout);
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  if (mode == "silent") {
    while (stdinOpen()) ::usleep(20000);
    return 0;
  }
  const int answer = argc > 3 ? std::atoi(argv[3]) : 1;
  listener.setHandler([answer](const TIpcMessage &m) {
    std::printf("got %llu %zu %s\n", static_cast<unsigned long long>(m.code), m.data.size(),
                m.data.size() < 100 ? m.data.c_str() : "");
    std::fflush(stdout);
    return answer;
  });
  while (stdinOpen()) listener.serve(50);
  return 0;
}
