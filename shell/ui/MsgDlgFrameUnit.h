#pragma once
// A message drawn in the system's own window frame on a dimmed content form.

#include <memory>
#include <string>

#include "shell/ui/ContentFrameUnit.h"

class TContentForm;
class TTextArea;
class TWindowFrame;

class TMsgDlgFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TMsgDlgFrame(QWidget *owner = nullptr);
  ~TMsgDlgFrame() override;

  std::unique_ptr<TTextArea> textArea;

  // Lays the text out and sizes the frame to it (40 pixels beside, 20 below).
  void setText(const std::string &text);

  // The text's labels are placed by hand: the window frame that holds this
  // one never makes it smaller than they reach, with the margin beside and
  // below them, whatever the font or the zoom made of them.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
};

// The prepared hidden window frame, or nullptr when the form cannot make one.
TWindowFrame *createMsgDlgWindow(TContentForm *form, const std::string &text);
void showInfoInWindowFrame(TContentForm *form, const std::string &text);
// OK 1, Cancel 2, 11 closed or when no window could be made.
int askInWindowFrame(TContentForm *form, const std::string &text);
