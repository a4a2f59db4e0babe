#pragma once
// The base record page: the listing pane on the left, the command buttons
// above the editor panel on the right, the list's pop-up menu. Each page
// derives from it and from its own logic (built on pages/FrameMotherUnit)
// and calls wireMother once its logic stands; pages put their own widgets
// into EdPanel's layout and below it (rightColumn).

#include <QFrame>

#include "pages/FrameMotherUnit.h"
#include "pages/PagePhrasesUnit.h"

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TListingFrame;

class TFrameMother : public QFrame, public TMotherView {
  Q_OBJECT
 public:
  explicit TFrameMother(QWidget *parent = nullptr);
  ~TFrameMother() override;

  QFrame *BtnPanel;
  QToolButton *NewBtn;
  QToolButton *EdBtn;
  QToolButton *CancelBtn;
  QToolButton *KillBtn;
  QToolButton *SaveBtn;
  QToolButton *JournalBtn;
  QToolButton *TransferBtn;
  QToolButton *PrintBtn;
  TListingFrame *ListingFrame;
  QScrollArea *EdPanel;
  QWidget *EdContent;  // the editor's widgets lie on it
  QMenu *ListPopup;
  QAction *Ed1;
  QAction *PrintList1;
  QAction *ShowDeletedEntries1;
  QAction *ReactivateEntry1;
  QMenu *FramePopup;
  QVBoxLayout *leftColumn;
  QVBoxLayout *rightColumn;

  // The editor panel asks for its editor's whole height, where there is
  // room; on a low page it still scrolls.
  void askForWholeEditor();
  // Lays the visible buttons of the row out again.
  void layoutButtonRow();
  // The buttons for viewing (a record shown or not) or editing.
  void showCommandButtons(bool editing, bool recordShown, bool printVisible);

  // TMotherView
  TListingCore *listing() override;
  bool commandButtonUsable(char letter) const override;
  std::vector<int64_t> listedIdsOfView() const override;
  int64_t selectedIdOfView() const override;
  void selectIdInView(int64_t id) override;
  void focusList() override;

 protected:
  // Ends the page's design (its texts so far are German sources) and
  // translates it as a whole; every page calls it once its widgets stand.
  void translatePage();

  // Connects the buttons, the list and its menu to the page's logic.
  void wireMother(TFrameMotherCore *core);
  // Before the list's menu opens; pages add their own items' states.
  virtual void ListPopupPopup();
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  TFrameMotherCore *motherCore_ = nullptr;
 private:
  // Opened before any of the page's widgets is made.
  TDesignedTextsScope designing_;
};
