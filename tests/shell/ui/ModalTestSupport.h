#pragma once
// Driving modal windows from a test: the test arms onModal, then calls the
// routine that opens the window; the action runs once the window shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

// Runs f on the next modal widget once it is shown; fails the test when
// none appears within 5 s (the window's own loop then stays open, so the
// failure is reported rather than hanging silently).
inline void onModal(std::function<void(QWidget *)> f) {
  auto *timer = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [timer, f, started] {
    QWidget *w = QApplication::activeModalWidget();
    if (!w && started->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    if (!w) {
      ADD_FAILURE() << "no modal window appeared";
      return;
    }
    f(w);
  });
  timer->start(10);
}

// Clicks the push button of that object name inside the window.
inline void clickButton(QWidget *window, const char *name) {
  auto *b = window->findChild<QPushButton *>(name);
  ASSERT_NE(b, nullptr) << name;
  b->click();
}
