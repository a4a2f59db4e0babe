#pragma once
// The deadlines page (tab 9 of the main window): the period and department
// choice, the grid of due holdings and the commands to go to the key or the
// holder, export and print. The rules are in handover/FrameLimitsUnit.

#include <QFrame>

#include "handover/FrameLimitsUnit.h"
#include "shell/PageFramesUnit.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class TStringGrid;

class TFrameLimits : public QFrame, public TFrameLimitsPage {
  Q_OBJECT
 public:
  explicit TFrameLimits(QWidget *owner = nullptr);

  QLabel *SeekLabel, *DeptLabel, *LimitsInfoPanel, *LimitsNoResultsPanel;
  QComboBox *LimitsDaysCombo, *DeptCombo;
  QPushButton *SeekBtn, *LimitsGotoKeyBtn, *LimitsGotoMaBtn, *ExportBtn, *LimitsPrintBtn;
  TStringGrid *LimitsGrid;
  QMenu *LimitsPopup;
  QAction *LimitsGotoKey1, *LimitsGotoMa1;

  // TFrameLimitsPage
  void setupPage() override;
  void applyTexts() override { setupTexts(); }
  int32_t fillLimitsGrid() override;
  void setInfoPanelVisible(bool visible) override;
  void printList() override;

  void setupTexts();
  // The column widths for the grid's width.
  void layoutColumns();
  void SeekBtnClick() { fillLimitsGrid(); }
  void LimitsDaysComboSelect(int index);
  void DeptComboDropDown();
  void LimitsGridClick();
  void LimitsGridDblClick();
  void LimitsGotoKey1Click();
  void LimitsGotoMa1Click();
  void ExportBtnClick();
  // The holding of the current row, nullptr when none.
  TOwnerInfo *currentEntry() const;
  const TLimitsList &list() const { return list_; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  TLimitsList list_;
};

QWidget *createFrameLimits(QWidget *owner);
