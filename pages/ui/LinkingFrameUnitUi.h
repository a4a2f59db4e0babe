#pragma once
// The linking pane: the links of one record to the records of one class, a
// list while viewing and a check list of candidates while editing. The rules
// are pages/LinkingFrameUnit.

#include <QFrame>

#include "pages/LinkingFrameUnit.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class TRecordListBox;

class TLinkingFrame : public QFrame, public TLinkingCore {
  Q_OBJECT
 public:
  explicit TLinkingFrame(QWidget *parent = nullptr);

  QFrame *TopPanel;
  QLabel *TitleLabel;
  QLabel *TitleLabel2;
  QComboBox *HouseCombo;
  QComboBox *SeekCombo;
  TRecordListBox *Listbox;
  QFrame *EdPanel;
  QPushButton *EdBtn;
  TRecordListBox *CheckListBox;
  QPushButton *SelectAllBtn;
  QPushButton *SelectNoneBtn;
  QMenu *Popup;
  QAction *Goto1;
  QMenu *ChecklistPopup;
  QAction *SelectByClipboardLockNr1;

  // After creation: owner and filter cleared, one-way off, bullet on.
  void setup(uint8_t linkClass);
  // View mode; with the page editing, "bearbeiten" is offered.
  void showLinkedList(bool pageEditing);
  // Edit mode: the check list with its search box.
  void showCheckList();
  void fillHouseCombo();
  void SelectByClipboardLockNr1Click();

 protected:
  void showLinkedEntries(TListEntries entries) override;
  void showCandidateEntries(const TListEntries &entries) override;
  TListEntries candidateEntries() const override;
  std::string searchText() const override;
  int64_t chosenBuilding() const override;
  bool tabCaption(std::string &caption) const override;
  void setTabCaption(const std::string &caption) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void refilter();
  void gotoSelected(TRecordListBox *list);
  void tickAll(bool on);
  bool filling_ = false;
  // The linked list and the check list share one place; one of them shows.
  QStackedLayout *listStack_ = nullptr;
};
