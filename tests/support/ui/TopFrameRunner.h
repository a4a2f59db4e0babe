#pragma once
// For window tests: runs a step on the window frame a modal command opens,
// once that frame runs its own message loop.

#include <QTimer>
#include <functional>

#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"

// Runs f on the top window frame of the form once one runs its loop (the
// form may still be busy making it when a plain timer fires).
inline void onTopFrame(TContentForm *form, std::function<void(TWindowFrame *)> f) {
  auto *timer = new QTimer(form);
  QObject::connect(timer, &QTimer::timeout, [timer, form, f] {
    TWindowFrame *top = form->topWindowFrame();
    if (!top || !top->loopStatus || !top->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    f(top);
  });
  timer->start(10);
}
