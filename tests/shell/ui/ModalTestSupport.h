#pragma once
// Driving modal windows from a test: the test arms onModal, then calls the
// routine that opens the window; the action runs once the window shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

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

// Answers the next file dialog with the file. The dialog leaves a name box
// that has the focus alone, and the focus comes when the machine gets to it:
// taken away first, so the name is always set; accepted directly, past the
// dialog's own checks.
inline void answerFileDialog(const std::string &file) {
  onModal([file](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr) << "a file dialog";
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    dialog->selectFile(QString::fromStdString(file));
    static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
  });
}
