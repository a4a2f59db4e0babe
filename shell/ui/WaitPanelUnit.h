#pragma once
// The wait panel shown while a long operation runs: teal with white bold
// text, centred on its parent, optionally with a progress bar and a cancel
// button whose click sets a flag that the running loop polls. Beside it, two
// routines that disable the enabled controls of a parent during the
// operation and enable exactly those again afterwards.

#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

class TWaitPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TWaitPanel(QWidget *parent);

  QLabel *messageLabel = nullptr;
  QProgressBar *progressBar = nullptr;
  QPushButton *cancelButton = nullptr;
  int32_t progressPosition = 0;
  int32_t progressMax = 0;
  bool cancelled = false;

  void setMessage(const std::string &text);
  void addCancelButton(const std::string &caption);
  void setProgressMax(int32_t n);
  void setProgressPosition(int32_t n);
  void createProgressBar();
  void layoutButton();
  // Sizes the panel to its contents and centres it in the parent.
  void updateHeight();

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

// A panel on the parent with the text and, for a non-empty caption, a
// cancel button; shown, centred and raised. The caller frees it.
TWaitPanel *showWaitPanel(QWidget *parent, const std::string &text, const std::string &buttonCaption);

using TControlList = std::vector<QPointer<QWidget>>;
// Disables every enabled control of the parent (plain container widgets are
// searched, not disabled) and remembers it in the list.
void disableEnabledControls(QWidget *parent, TControlList &list);
// Enables again the controls of the list found under the parent.
void reenableControls(QWidget *parent, TControlList &list, bool clearList);
