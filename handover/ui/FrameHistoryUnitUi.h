#pragma once
// The journal page (tab 10 of the main window): the search of a record's
// journal or all of it, the kind and engraving filters, the grid of lines
// and the commands of a line. The rules are in handover/FrameHistoryUnit.

#include <QFrame>

#include "handover/FrameHistoryUnit.h"
#include "shell/PageFramesUnit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class TStringGrid;

class TFrameHistory : public QFrame, public TFrameHistoryPage {
  Q_OBJECT
 public:
  explicit TFrameHistory(QWidget *owner = nullptr);

  QFrame *SeekPanel, *OptionsPanel, *FootPanel, *TipPanel;
  QLabel *TipStaticText, *HistoryInfoPanel, *HistoryNoResultsPanel, *KennLabel;
  QComboBox *ClassCombo, *HistNameCombo, *KennCombo;
  QPushButton *SeekBtn, *ExportBtn, *HistoryPrintBtn, *ReturnBtn, *GotoKeyBtn, *GotoPersonBtn, *TimeBackBtn;
  QCheckBox *ShowHandoverCheck, *ShowNewCheck, *ShowRenamedCheck, *ShowDeletedCheck, *ShowQtyCheck;
  TStringGrid *HistoryGrid;
  QMenu *GridPopup;
  QAction *ShowBeleg1, *ShowSig1, *ShowDetails1, *TimeBack1, *Delete1;

  // TFrameHistoryPage
  void setupPage() override;
  void applyTexts() override {
    fillClassCombo();
    layoutColumns();
    showRowsAgain();
  }
  void printList() override;
  void clearHistoryGrid() override;
  void showItemJournal(int32_t kind, int64_t itemId, const std::string &name, const std::string &label) override;
  void applyHolderTerms() override { fillClassCombo(); }

  void showJournalOf(uint8_t recordClass, int64_t id, const std::string &name, const std::string &engraving);
  void showHistory(uint8_t recordClass, int64_t id, const std::string &name);
  void clearIfShowing(int64_t id1, int64_t id2);
  void layoutColumns();
  void fillClassCombo();
  uint8_t selectedClass() const;

  void SeekBtnClick();
  void HistNameComboDropDown();
  void KennComboDropDown();
  void HistoryGridClick();
  void GridPopupPopup();
  void ShowBeleg1Click();
  void ShowSig1Click();
  void ShowDetails1Click();
  void Delete1Click();
  void GotoKeyBtnClick();
  void ReturnBtnClick();
  void GotoPersonBtnClick();
  void ExportBtnClick();
  // The database as it was at the current line's moment, or at a moment
  // the person chooses (starting from the current line's, else now).
  void TimeBack1Click();
  void TimeBackBtnClick();
  // The tag of the current row, 0 when none.
  int32_t currentTag() const;
  const THistoryFill &shown() const { return fill_; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  // A click on the tip hides it.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showRows();
  // The shown search read again, so that its rows speak the language in
  // force; the current line stays current.
  void showRowsAgain();
  void gotoKey(int32_t mode);
  THistoryFill fill_;
  THistoryFilter filter_;  // the filters of the shown search
  int32_t generation_ = 0;
};

QWidget *createFrameHistory(QWidget *owner);

// The choice of a past moment for time travel: a date and time no later
// than now. True with the local moment chosen, false when cancelled.
bool chooseTimeTravelMoment(QWidget *parent, double &localMoment);
