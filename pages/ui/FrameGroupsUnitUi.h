/*
 * Declares the page that joins the common page window, TFrameMother, with the group logic in
 * TFrameGroupsCore. The protected overrides are how values, link panes and edit state pass between
 * the two, with panes addressed by number.
 */
#pragma once
// The locking groups page (tab 4): the window half of pages/FrameGroupsUnit.

#include "pages/FrameGroupsUnit.h"
#include "pages/ui/FrameMotherUnitUi.h"
#include "pages/ui/ControlAnchorsUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TLinkingFrame;

class TFrameGroups : public TFrameMother, public TFrameGroupsCore {
  Q_OBJECT
 public:
  explicit TFrameGroups(QWidget *parent = nullptr);
  ~TFrameGroups() override;

  QLineEdit *NameEd;
  QComboBox *KeysystemCombo;
  QPlainTextEdit *RemMemo;
  QTabWidget *LinkPageControl;
  QWidget *LinkSubgroupsSheet;
  QWidget *LinkCylsSheet;
  TLinkingFrame *LinkSubgroupsFrame;
  TLinkingFrame *LinkCylsFrame;
  QTabWidget *KeysPageControl;
  QWidget *LinkKeysSheet;
  TLinkingFrame *LinkKeysFrame;

  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;
  TChoiceBox *keysystemCombo() override { return &keysystemBox_; }
  TChoiceBox *keysystemFilterCombo() override { return &filterBox_; }

 protected:
  TLinkingCore *linkPane(int32_t pane) override;
  TGroupInput readInput() const override;
  void showInput(const TGroupInput &input) override;
  bool keysystemChoiceUnchanged() const override;
  void setViewEditable(bool editing) override;
  void showPaneCheckList(int32_t pane) override;
  void showPaneList(int32_t pane, bool pageEditing) override;
  void fixKeysystemChoice() override;
  void chooseLinkTab() override;
  void focusName() override;

 private:
  // Turns a pane number into its frame; linkPane() hands out the same object as its logic type.
  TLinkingFrame *frame(int32_t pane) const;
  // Both boxes wrap a combo they are given in the constructor: this one the editor's, filterBox_
  // the listing's.
  TComboChoiceBox keysystemBox_;
  TComboChoiceBox filterBox_;
  // Combo position at the last showInput(); -1 is also Qt's index for no choice.
  int shownKeysystemIndex_ = -1;
};

QWidget *createFrameGroups(QWidget *owner);
