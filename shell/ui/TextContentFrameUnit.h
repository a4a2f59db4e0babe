#pragma once
// A text shown in a memo inside a dimmed window frame (licence notices and
// other long texts).

#include <string>

#include "shell/ui/WindowFrameUnit.h"

class TContentForm;

// A text in a memo inside a window frame.
class TTextContentFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TTextContentFrame(QWidget *owner = nullptr);
  ~TTextContentFrame() override;

  QPlainTextEdit *LicMemo;

  static void setMemoMargins(QPlainTextEdit *memo, int left, int right);
  // Shows the text modally in a dimmed window frame on the form.
  void showText(TContentForm *form, const std::string &title, const std::string &text, bool readOnly,
                bool wordWrap);
};
