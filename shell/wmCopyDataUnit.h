#pragma once
// The messages between the program's processes, as the shell sees them.
//
// The running main program receives through a receive window: an end point
// named "VaultraCommForm" (platform/Ipc.h) that the main window opens when
// its loader timer fires. A second start of the program finds it there and
// sends code 2 (bring the running program to the front); the main program
// itself sends code 1 to the start loader's end point "TVaultraLoaderForm"
// (the program is up, the splash may close).
//
// Every received message with a code other than 0, or with data, is kept in
// the receive window's list (its data as text, its code beside it) and the
// window's OnReceive runs. The main window reacts to code 2 only; other
// lines stay in the list until a code 2 clears it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ipc.h"

inline constexpr const char *kCommWindowEndpoint = "VaultraCommForm";
inline constexpr const char *kLoaderWindowEndpoint = "TVaultraLoaderForm";
inline constexpr uint64_t kCopyDataProgramUp = 1;
inline constexpr uint64_t kCopyDataBringToFront = 2;

struct TReceivedLine {
  std::string text;   // the message's data
  uint64_t code = 0;  // its code
};

class TReceiveForm {
 public:
  TReceiveForm() = default;
  TReceiveForm(const TReceiveForm &) = delete;
  TReceiveForm &operator=(const TReceiveForm &) = delete;
  // Stops listening and leaves the list of listening receive windows.
  ~TReceiveForm();

  std::unique_ptr<std::vector<TReceivedLine>> received;  // made on the first stored message
  std::function<void(TReceiveForm *form)> OnReceive;
  bool listening = false;
  std::string windowName;  // the end point's name once listening
  TIpcListener listener;
};

// The phrase table of the unit ("wmCopyDataUnit").
std::string getCopyDataPhrase(int32_t entry);

// Starts listening under the name. Nothing when the form is missing, the
// name is empty or the form already listens (the first name stays). False
// when the end point is held by another process (it then does not listen).
bool startReceiving(TReceiveForm *form, const std::string &name);
// A received message: stored when its code is not 0 or its data is not
// empty, then OnReceive. The answer sent back is 0.
int32_t receiveCopyData(TReceiveForm *form, uint64_t code, const std::string &data);
// The listening receive window on that descriptor (its listener's), or none.
TReceiveForm *findReceiveForm(int handle);
void clearReceived(TReceiveForm *form);
// The index of the first line with the code; -1 when none or nothing was
// received.
int32_t indexOfReceivedCode(const TReceiveForm *form, uint64_t code);

// The main window's reaction: when a code 2 was received, the list is
// emptied and bringToFront runs. True when it ran.
bool onCopyDataReceived(TReceiveForm *form, const std::function<void()> &bringToFront);

// Sends code 1 to the start loader when one listens (waiting at most 5
// seconds for it; the program goes on either way).
void closeLoaderSplash();
// Sends code 2 to the running program's end point; ok when it answered.
TIpcSendResult sendSecondInstanceMessage(const std::string &name = kCommWindowEndpoint);
