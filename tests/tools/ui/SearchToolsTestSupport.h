#pragma once
// What the window tests of the search and record tools share: running a
// step on a modal dialog once it shows, and grabbing a window to a picture
// when VAULTRA_GRAB_DIR names a folder.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "tests/support/ui/WindowGrab.h"

// Runs body on the dialog once it is shown (its modal loop then runs).
template <class Dialog, class Body>
void whenShown(QPointer<Dialog> &dialog, Body body) {
  auto *timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, &dialog, body] {
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    body(dialog.data());
  });
  timer->start(10);
}
