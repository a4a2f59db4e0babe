#pragma once
// The start loader's splash window: a round picture in the middle of the
// screen, on top, while the main program starts.
//
// 100 ms after it is made it handles "wait", starts <its folder>/vaultra
// with its other parameters and waits for the main program's "up" message
// (code 1) on the end point "TVaultraLoaderForm"; then it ends, but never
// before it has shown for 1200 ms. Every message is answered 1. A click ends
// it (except in the first 100 ms). When the main program cannot be started,
// or ends without its message, the loader ends after the 1200 ms too: a
// splash on top of nothing would only be in the way.

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <sys/types.h>

#include "base/ParamsUnit.h"
#include "platform/Ipc.h"

class TVaultraLoaderForm : public QWidget {
 public:
  // loaderFile: the loader's own path (its folder holds the main program).
  TVaultraLoaderForm(const std::string &loaderFile, const TPgmParams &params, QWidget *parent = nullptr);
  ~TVaultraLoaderForm() override;

  QLabel *VTImage = nullptr;
  QLabel *ErrPanel = nullptr;
  QTimer *ExecTimer = nullptr;
  QTimer *TerminateTimer = nullptr;

  // Starts listening on the loader's end point; false when another loader
  // holds it.
  bool listen();

  void FormCreate();
  void ExecTimerTimer();
  void TerminateTimerTimer();
  void FormClick();
  // A message: answered 1; code 1 ends the loader (after the 1200 ms).
  int32_t WMCopyData(uint64_t code);

  int waitSteps() const { return waitSteps_; }
  bool started() const { return childPid_ > 0; }
  const std::vector<std::string> &startedArguments() const { return arguments_; }
  bool terminating() const { return terminating_; }

 protected:
  void mousePressEvent(QMouseEvent *event) override;

 private:
  // Ends the loader once the 1200 ms have passed (now or by TerminateTimer).
  void endAfterMinimum();
  void terminate();
  void watchChild();

  std::string loaderFile_;
  TPgmParams params_;
  int64_t startTime_ = 0;
  int waitSteps_ = 0;
  bool terminating_ = false;
  pid_t childPid_ = -1;
  QTimer *ChildTimer = nullptr;
  std::vector<std::string> arguments_;
  TIpcListener listener_;
};
