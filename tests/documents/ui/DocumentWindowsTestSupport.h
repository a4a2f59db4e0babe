#pragma once
// Driving the documents' windows from a test: they run as window frames on a
// content form with a loop of their own.

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>

#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/support/ui/TopFrameRunner.h"

// The child widget of that object name (a test failure when there is none).
template <class T>
T *find(QWidget *window, const char *name) {
  T *w = window->findChild<T *>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
