#pragma once
// The only way core code reaches the person at the screen.
//
// Core units (everything outside shell/, views/, */ui/ and platform/qt/) never
// include a window toolkit. Where they must show a box, ask a question, keep
// the window alive during long work or report progress, they call the hooks
// installed here. The shell installs its Qt implementation at start, tests
// install a recording fake, and window-less runs keep the console form, which
// answers every question with its default and never blocks.

#include <cstdint>
#include <string>
#include <vector>

// Modal results, the same numbers in every dialog and window frame.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11,
};

// The kind of a box: decides its icon and caption.
enum class TMsgKind : int { Information, Warning, Error, Confirmation, Custom };

class TUiHooks {
 public:
  virtual ~TUiHooks() = default;

  // A box with an OK button.
  virtual void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) = 0;

  // A question with the given buttons (modal results). Returns the modal result
  // of the pressed button, mrClose when the box was closed otherwise. A run
  // without a window returns defaultResult at once.
  virtual int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                          const std::vector<int> &buttons, int defaultResult) = 0;

  // Asks for one line of text; false when cancelled (or no window).
  virtual bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) = 0;

  // A longer text in a window of its own (reports, logs).
  virtual void showText(const std::string &caption, const std::string &text) = 0;

  // Lets the window process pending events during long work.
  virtual void processMessages() = 0;

  // A wait panel with a text; beginWait/endWait nest.
  virtual void beginWait(const std::string &text, bool canCancel) = 0;
  virtual void endWait() = 0;

  // Progress of the current long operation: position of maximum; a maximum
  // of 0 means "unknown length", text may be empty to keep the last one.
  virtual void progress(const std::string &text, long long position, long long maximum) = 0;

  // True once the person has asked to cancel the current long operation.
  virtual bool cancelRequested() = 0;
};

// Writes messages to standard error and answers every question with its
// default. Installed until the shell or a test installs other hooks.
class TConsoleUiHooks : public TUiHooks {
 public:
  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                  const std::vector<int> &buttons, int defaultResult) override;
  bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;
  void showText(const std::string &caption, const std::string &text) override;
  void processMessages() override {}
  void beginWait(const std::string &, bool) override {}
  void endWait() override {}
  void progress(const std::string &, long long, long long) override {}
  bool cancelRequested() override { return false; }
};

// The installed hooks; never null (the console form when nothing else is set).
TUiHooks &uiHooks();
// Installs hooks (not owned); nullptr restores the console form. Returns the
// hooks that were installed before.
TUiHooks *setUiHooks(TUiHooks *hooks);

// Hooks that stand in front of the ones installed before them while they
// live, passing every call on; a kind that changes one call overrides it.
class TPassingUiHooks : public TUiHooks {
 public:
  TPassingUiHooks() : before_(setUiHooks(this)) {}
  ~TPassingUiHooks() override { setUiHooks(before_); }
  TPassingUiHooks(const TPassingUiHooks &) = delete;
  TPassingUiHooks &operator=(const TPassingUiHooks &) = delete;

  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override {
    before_->showMessage(kind, caption, text);
  }
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                  const std::vector<int> &buttons, int defaultResult) override {
    return before_->askQuestion(kind, caption, text, buttons, defaultResult);
  }
  bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override {
    return before_->inputQuery(caption, prompt, value);
  }
  void showText(const std::string &caption, const std::string &text) override { before_->showText(caption, text); }
  void processMessages() override { before_->processMessages(); }
  void beginWait(const std::string &text, bool canCancel) override { before_->beginWait(text, canCancel); }
  void endWait() override { before_->endWait(); }
  void progress(const std::string &text, long long position, long long maximum) override {
    before_->progress(text, position, maximum);
  }
  bool cancelRequested() override { return before_->cancelRequested(); }

 protected:
  TUiHooks &before() const { return *before_; }

 private:
  TUiHooks *before_;
};

// Raised by one while the window layer processes pending messages inside a
// running handler; commands refuse to start while it is above 0.
extern int32_t messageLoopDepth;
// Set when the program has been told to end: window frames refuse to run,
// running loops end, and the standard notices show nothing any more.
extern bool applicationTerminating;
