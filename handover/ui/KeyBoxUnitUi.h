#pragma once
// The key and cylinder stock window " Schlüssel- und Zylinderbestände": the
// view list, the locking-system, group and building filters, three searches,
// the grid of lines with coloured stock cells and the summary. The rules are
// in handover/KeyBoxUnit; the window keeps its filters between uses.

#include <QDialog>
#include <cstdint>
#include <string>

#include "handover/KeyBoxUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStringGrid;

class TKeyBoxForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKeyBoxForm(QWidget *parent = nullptr);
  ~TKeyBoxForm() override;

  QComboBox *WhatBox, *KSCombo, *GroupCombo, *HouseCombo;
  QCheckBox *CabsMultiLineCheck, *HoldersMultiLineCheck, *withBunchesCheck;
  QLineEdit *SeekEd, *SeekLockEd, *SeekLenEd;
  TStringGrid *Grid;
  QLabel *SumLabel, *noResultsPanel;
  QPushButton *ExportBtn, *GotoKeyBtn, *GotoPersonBtn, *EscBtn;
  int32_t lastReload = -1000;  // seconds of the day (UTC) of the last reload

  void fillWhatBox();
  void fillKSCombo(int64_t select);
  void fillGroupCombo(int64_t select);
  void fillHouseCombo();
  void fillGrid();
  void seekChange();
  void GridClick();
  void GridDblClick();
  void ExportBtnClick();
  int64_t rowRecord() const;
  int64_t rowHolder() const;
  const TKeyBoxList &shown() const { return list_; }

 protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  TKeyBoxFilter filter() const;
  TKeyBoxList list_;
  bool filling_ = false;
};

// The window, made on first use.
TKeyBoxForm *keyBoxForm();
// Presets the window for one lock number (the pages' lock-number labels):
// kind 4 shows all keys, 6 all cylinders; keysystem 2147483647 all.
void openKeyBoxFor(int32_t kind, int64_t keysystem, int64_t group, const std::string &lockSearch,
                   const std::string &lengthSearch);
// The window preset by a page's label, then opened (showKeyBox: refused
// without right 11).
void showKeyBoxFor(const TKeyBoxPreset &preset);
// Installs the runner and the search matcher.
void installKeyBoxWindow();
