#include "shell/ui/FrameSwitchUnit.h"

#include <QResizeEvent>
#include <QCoreApplication>

void TFrameSwitcher::show(QWidget *frame) {
  if (!frame) return;
  if (frame != current) {
    if (current) current->hide();
    current = frame;
  }
  if (parent && frame->parentWidget() != parent) frame->setParent(parent);
  frame->setGeometry(bounds);
  frame->setVisible(visible);
  // The frame lays itself out for its new size even when the size did not
  // change (it may have been laid out for another zoom while hidden).
  QResizeEvent event(frame->size(), frame->size());
  QCoreApplication::sendEvent(frame, &event);
}

void TFrameSwitcher::setBounds(int left, int top, int width, int height) {
  bounds = QRect(left, top, width, height);
  if (current) current->setGeometry(bounds);
}

void TFrameSwitcher::setVisible(bool flag) {
  visible = flag;
  if (current) current->setVisible(flag);
}

TFrameSwitcher *frameSwitcher() {
  static TFrameSwitcher switcher;
  return &switcher;
}
