// Stands in for the main program beside a loader under test: records its
// arguments (one per line, after a line "args") into $FAKE_VAULTRA_RECORD,
// then after $FAKE_VAULTRA_SIGNAL_MS sends the loader its "up" message
// (none when the value is negative) and records "signal <monotonic ms>",
// and ends after $FAKE_VAULTRA_STAY_MS more.
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "loader/LoaderRules.h"
#include "platform/Ipc.h"

namespace {
int envInt(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}
}  // namespace

int main(int argc, char **argv) {
  const char *recordName = std::getenv("FAKE_VAULTRA_RECORD");
  std::ofstream record(recordName ? recordName : "/dev/null", std::ios::app);
  record << "args\n";
  for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
  record.flush();
  const int signalMs = envInt("FAKE_VAULTRA_SIGNAL_MS", -1);
  if (signalMs >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(signalMs));
    int32_t answer = 0;
    const TIpcSendResult sent = ipcSend(kLoaderEndpoint, kCodeMainProgramUp, std::string(), answer);
    record << "signal " << monotonicMs() << " " << int(sent) << " " << answer << "\n";
    record.flush();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(envInt("FAKE_VAULTRA_STAY_MS", 0)));
  return 0;
}
