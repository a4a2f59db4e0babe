#pragma once
// Stands in for the stock window's run while a test clicks a page's
// lock-number or length label: records what the window was preset with
// (view, locking system, the two searches) and puts the real run back at the
// end.

#include <QComboBox>
#include <QLineEdit>
#include <cstdint>
#include <string>

#include "handover/KeyBoxUnit.h"
#include "handover/ui/KeyBoxUnitUi.h"

struct TKeyBoxSeen {
  int32_t runs = 0;
  int32_t view = -1;
  int64_t keysystem = -1;
  std::string lock, length;
};

class TKeyBoxRecorder {
 public:
  TKeyBoxRecorder() : saved_(keyBoxRunner) {
    keyBoxRunner = [this]() -> int64_t {
      TKeyBoxForm *f = keyBoxForm();
      ++seen.runs;
      seen.view = f->WhatBox->currentData().toInt();
      seen.keysystem = f->KSCombo->currentData().toLongLong();
      seen.lock = f->SeekLockEd->text().toStdString();
      seen.length = f->SeekLenEd->text().toStdString();
      return 0;
    };
  }
  ~TKeyBoxRecorder() { keyBoxRunner = saved_; }
  TKeyBoxRecorder(const TKeyBoxRecorder &) = delete;
  TKeyBoxRecorder &operator=(const TKeyBoxRecorder &) = delete;

  TKeyBoxSeen seen;

 private:
  TKeyBoxRunner saved_;
};
