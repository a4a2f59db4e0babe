/*
 * Stacks a message, an optional progress bar and an optional cancel button in one vertical layout
 * and keeps the panel centred in its parent. Each part is made at most once: the message goes to
 * the top, the bar below it and the button last. Changing the message or adding a part ends in
 * updateHeight, which sizes the panel before centring it. The cancel button only sets a flag, so
 * the working loop has to process events and read it. The free routines at the end walk a parent's
 * children to disable controls and later enable the recorded ones.
 */
#include "shell/ui/WaitPanelUnit.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

TWaitPanel::TWaitPanel(QWidget *parent) : QFrame(parent) {
  setObjectName("WaitPanel");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, bgrColor(0x808000));
  p.setColor(QPalette::WindowText, Qt::white);
  setPalette(p);
  QFont f = parent ? parent->font() : font();
  f.setBold(true);
  setFont(f);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 30, 30, 30);
  layout->setSpacing(30);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Only through this filter does the panel learn that its parent was resized; eventFilter then
  // centres it again.
  if (parent) parent->installEventFilter(this);
}

void TWaitPanel::setMessage(const std::string &text) {
  if (!messageLabel) {
    messageLabel = new QLabel(this);
    messageLabel->setObjectName("WaitText");
    messageLabel->setTextFormat(Qt::PlainText);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, messageLabel);
  }
  messageLabel->setText(toQ(text));
  updateHeight();
}

void TWaitPanel::addCancelButton(const std::string &caption) {
  if (cancelButton) return;
  cancelButton = new QPushButton(toQ(caption), this);
  cancelButton->setObjectName("CancelBtn");
  cancelButton->setMinimumWidth(cancelButton->fontMetrics().horizontalAdvance(toQ(caption)) + zoomX(20));
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    cancelled = true;
    cancelButton->setEnabled(false);
    // Draws the disabled button at once, without waiting for the working loop to process events
    // again.
    cancelButton->repaint();
  });
  layoutButton();
}

void TWaitPanel::setProgressMax(int32_t n) {
  // A negative maximum becomes 0, and 0 creates no bar. A bar that already exists is set to the
  // range 0 to 0, which Qt shows as a busy indicator.
  progressMax = std::max(n, 0);
  if (progressBar) progressBar->setMaximum(progressMax);
  else if (progressMax > 0) createProgressBar();
}

void TWaitPanel::setProgressPosition(int32_t n) {
  progressPosition = std::max(n, 0);
  // Only the display is limited: position 150 with maximum 100 shows 100, while progressPosition
  // stays 150. A position set before the bar exists is picked up by createProgressBar.
  if (progressBar) progressBar->setValue(std::min(progressPosition, progressBar->maximum()));
}

void TWaitPanel::createProgressBar() {
  if (progressBar || progressMax <= 0) return;
  progressBar = new QProgressBar(this);
  progressBar->setObjectName("ProgressBar");
  progressBar->setMaximum(progressMax);
  progressBar->setValue(std::min(progressPosition, progressMax));
  progressBar->setMinimumWidth(zoomX(200));
  int at = messageLabel ? 1 : 0;
  static_cast<QVBoxLayout *>(layout())->insertWidget(at, progressBar);
  layoutButton();
}

void TWaitPanel::layoutButton() {
  if (cancelButton) {
    // On the first call the button is not in the layout yet and the removal does nothing; later it
    // keeps the button from being entered twice.
    layout()->removeWidget(cancelButton);
    static_cast<QVBoxLayout *>(layout())->addWidget(cancelButton, 0, Qt::AlignHCenter);
  }
  updateHeight();
}

void TWaitPanel::updateHeight() {
  // Pending layout changes must be applied before the size is taken, and the size must be final
  // before centring.
  layout()->activate();
  adjustSize();
  centerControlInParent(this);
}

// The panel is centred again whenever its size changes and whenever its
// parent's does. Its size changes outside updateHeight too: a bar or button
// added while the panel shows is shown a moment later, and the layout then
// grows the panel at once; and a window still taking its size at start-up
// (a past day's program replaying its journal) grows under the panel.
bool TWaitPanel::event(QEvent *event) {
  const bool result = QFrame::event(event);
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) centerControlInParent(this);
  return result;
}

bool TWaitPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) centerControlInParent(this);
  return QFrame::eventFilter(watched, event);
}

TWaitPanel *showWaitPanel(QWidget *parent, const std::string &text, const std::string &buttonCaption) {
  auto *panel = new TWaitPanel(parent);
  panel->setMessage(text);
  if (!buttonCaption.empty()) panel->addCancelButton(buttonCaption);
  panel->updateHeight();
  panel->show();
  panel->raise();
  return panel;
}

// Compares the exact class name, so a QLabel, though derived from QFrame, counts as a control and
// not as a container.
static bool isPlainContainer(QWidget *w) {
  const char *name = w->metaObject()->className();
  return qstrcmp(name, "QWidget") == 0 || qstrcmp(name, "QFrame") == 0;
}

void disableEnabledControls(QWidget *parent, TControlList &list) {
  if (!parent) return;
  for (QObject *o : parent->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    // Wait panels are skipped so that their cancel button stays usable.
    if (!w || w->isWindow() || qobject_cast<TWaitPanel *>(w)) continue;
    if (isPlainContainer(w)) disableEnabledControls(w, list);
    else if (w->isEnabled()) {
      w->setEnabled(false);
      // Controls that were already disabled are not recorded, so reenableControls leaves them
      // disabled.
      list.emplace_back(w);
    }
  }
}

void reenableControls(QWidget *parent, TControlList &list, bool clearList) {
  if (!parent) return;
  for (QObject *o : parent->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || w->isWindow()) continue;
    // Nested calls must not clear the list, because siblings still to be visited are looked up in
    // it.
    if (isPlainContainer(w)) reenableControls(w, list, false);
    else if (std::find(list.begin(), list.end(), w) != list.end()) w->setEnabled(true);
  }
  if (clearList) list.clear();
}
