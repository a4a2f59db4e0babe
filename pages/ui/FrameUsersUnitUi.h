/*
 * Joins a Qt frame to the users page's core: the core holds the logic and reaches the widgets
 * through the protected overrides, while the public pointers give access to the widgets
 * themselves.
 */
#pragma once
// The users page (tab 11): the window half of pages/FrameUsersUnit.

#include <QFrame>

#include "pages/FrameUsersUnit.h"
#include "pages/PagePhrasesUnit.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TListingFrame;

// QFrame has to stay the first base, because Qt's meta-object compiler expects the QObject branch
// there.
class TFrameUsers : public QFrame, public TFrameUsersCore {
  Q_OBJECT
 public:
  explicit TFrameUsers(QWidget *parent = nullptr);
  ~TFrameUsers() override;

  // The constructor creates the widgets below this frame, so Qt deletes them with it; the pointers
  // must not be deleted by hand.
  TListingFrame *ListingFrame;
  QFrame *UserBtnPanel;
  QToolButton *UserTransferBtn;
  QToolButton *UserNewBtn;
  QToolButton *UserEdBtn;
  QToolButton *UserSaveBtn;
  QToolButton *UserCancelBtn;
  QToolButton *UserKillBtn;
  QToolButton *UserHistoryBtn;
  QLabel *LabelName;
  QLineEdit *UserNameEd;
  QLabel *LabelNice;
  QLineEdit *RealNameEd;
  QLabel *LabelRem;
  QPlainTextEdit *UserRemMemo;
  QLabel *LabelPW1;
  QLineEdit *UserPW1Ed;
  QLabel *LabelPW2;
  QLineEdit *UserPW2Ed;
  QPushButton *AuthorisationsBtn;
  QMenu *UserPopup;
  QAction *UserEd1;

  void setupPage() override;
  void applyTexts() override;

 protected:
  TListingCore *listing() override;
  TUserInput readInput() const override;
  void showInput(const TUserInput &input) override;
  void setPasswordFields(const std::string &text) override;
  void setViewEditable(bool editing, bool userShown) override;
  void selectInList(int64_t id) override;
  bool commandButtonUsable(char letter) const override;
  void focusName() override;
  void focusPassword() override;
  void focusList() override;
  bool eventFilter(QObject *watched, QEvent *event) override;
 private:
  // Opened before any of the page's widgets is made.
  TDesignedTextsScope designing_;
};

// Returns a new page as a child of owner, which then deletes it; with a null owner the caller has
// to.
QWidget *createFrameUsers(QWidget *owner);
