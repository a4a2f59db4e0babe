// Another start of the program, as far as the hand-over goes.
//
//   HandOverHelper second [<end point>]
//       a second start: sends code 2 to the running program; prints "ok",
//       "noListener", "noAnswer", "refused" or "failed"
//   HandOverHelper loader
//       a start loader: listens on its end point, prints "listening", then
//       "code <n>" for every message (answered with 1); ends when its stdin
//       closes

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/wmCopyDataUnit.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "second") {
    static const char *const names[] = {"ok", "noListener", "noAnswer", "refused", "failed"};
    const TIpcSendResult r = sendSecondInstanceMessage(argc > 2 ? argv[2] : kCommWindowEndpoint);
    std::printf("%s\n", names[static_cast<int>(r)]);
    return r == TIpcSendResult::ok ? 0 : 1;
  }
  if (mode == "loader") {
    TIpcListener listener;
    if (!listener.open(kLoaderWindowEndpoint)) return 1;
    listener.setHandler([](const TIpcMessage &m) {
      std::printf("code %llu\n", static_cast<unsigned long long>(m.code));
      std::fflush(stdout);
      return 1;
    });
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
      pollfd p{0, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char c;
        if (::read(0, &c, 1) <= 0) return 0;
      }
      listener.serve(50);
    }
  }
  return 2;
}
