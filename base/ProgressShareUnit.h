#pragma once
// One bar over a work made of several steps, each reporting on its own scale.

#include <string>
#include <vector>

#include "base/UiHooks.h"

// One step of a longer work that shows one bar: while it lives, the progress
// the step reports on its own scale goes on to the hooks installed before as
// the part from..to of the whole work's maximum; everything else passes
// through unchanged. A step that reports nothing leaves the bar where it is.
class TProgressShare : public TUiHooks {
 public:
  TProgressShare(long long from, long long to, long long maximum);
  ~TProgressShare() override;
  TProgressShare(const TProgressShare &) = delete;
  TProgressShare &operator=(const TProgressShare &) = delete;

  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override {
    outer_->showMessage(kind, caption, text);
  }
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                  const std::vector<int> &buttons, int defaultResult) override {
    return outer_->askQuestion(kind, caption, text, buttons, defaultResult);
  }
  bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override {
    return outer_->inputQuery(caption, prompt, value);
  }
  void showText(const std::string &caption, const std::string &text) override { outer_->showText(caption, text); }
  void processMessages() override { outer_->processMessages(); }
  void beginWait(const std::string &text, bool canCancel) override { outer_->beginWait(text, canCancel); }
  void endWait() override { outer_->endWait(); }
  void progress(const std::string &text, long long position, long long maximum) override;
  bool cancelRequested() override { return outer_->cancelRequested(); }

 private:
  TUiHooks *outer_;
  long long from_, to_, maximum_;
};

