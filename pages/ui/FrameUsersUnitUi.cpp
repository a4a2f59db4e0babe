/*
 * Builds the users page and carries out what its core class asks of the widgets. The constructor
 * makes the list, the button row and the editor, then wires the signals; clicks go to core methods
 * such as startEditUser, and the overrides here move text between fields and TUserInput, lock or
 * unlock the fields and set the selection. The core's selectedUserId, usersEditState and
 * servesTransfer decide which buttons show and what a click does. setupPage comes after
 * construction and sets the texts, the view mode and the list, in that order.
 */
#include "pages/ui/FrameUsersUnitUi.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameMotherUnit.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/PageCommonUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// The name becomes the Qt object name. With an empty hint no tooltip of its own is set.
QToolButton *button(QWidget *parent, const char *name, const std::string &text, const std::string &hint = "") {
  auto *b = new TPageButton(parent, 72);
  b->setObjectName(name);
  b->setText(toQ(text));
  if (!hint.empty()) b->setToolTip(toQ(hint));
  return b;
}
}  // namespace

TFrameUsers::TFrameUsers(QWidget *parent) : QFrame(parent) {
  setObjectName("FrameUsers");
  ListingFrame = new TListingFrame(this);
  ListingFrame->setItemKinds(1, 0, 0, 0);
  UserBtnPanel = new QFrame(this);
  UserBtnPanel->setObjectName("UserBtnPanel");
  UserTransferBtn = button(UserBtnPanel, "UserTransferBtn", frameMotherPhrase(11), frameMotherPhrase(12));
  UserNewBtn = button(UserBtnPanel, "UserNewBtn", frameMotherPhrase(3));
  UserEdBtn = button(UserBtnPanel, "UserEdBtn", frameMotherPhrase(4), "Bearbeiten");
  UserSaveBtn = button(UserBtnPanel, "UserSaveBtn", frameMotherPhrase(8));
  UserCancelBtn = button(UserBtnPanel, "UserCancelBtn", frameMotherPhrase(6));
  UserKillBtn = button(UserBtnPanel, "UserKillBtn", frameMotherPhrase(7));
  UserHistoryBtn = button(UserBtnPanel, "UserHistoryBtn", frameMotherPhrase(9), frameMotherPhrase(10));
  auto *row = new QHBoxLayout(UserBtnPanel);
  row->setContentsMargins(0, 0, 0, 0);
  for (QToolButton *b : {UserTransferBtn, UserNewBtn, UserEdBtn, UserSaveBtn, UserCancelBtn, UserKillBtn, UserHistoryBtn})
    row->addWidget(b);
  row->addStretch(1);

  auto *editor = new QWidget(this);
  auto *grid = new QGridLayout(editor);
  auto label = [&](const char *name, const char *text) {
    auto *l = new QLabel(toQ(text), editor);
    l->setObjectName(name);
    return l;
  };
  LabelName = label("LabelName", "Login-Name:");
  UserNameEd = new QLineEdit(editor);
  UserNameEd->setObjectName("UserNameEd");
  LabelNice = label("LabelNice", "Ausgabename:");
  RealNameEd = new QLineEdit(editor);
  RealNameEd->setObjectName("RealNameEd");
  LabelNice->setToolTip(toQ(frameUsersPhrase(11)));
  RealNameEd->setToolTip(toQ(frameUsersPhrase(11)));
  LabelRem = label("LabelRem", "Bemerkung:");
  UserRemMemo = new QPlainTextEdit(editor);
  UserRemMemo->setObjectName("UserRemMemo");
  UserRemMemo->setMaximumHeight(90);
  LabelPW1 = label("LabelPW1", "Passwort:");
  UserPW1Ed = new QLineEdit(editor);
  UserPW1Ed->setObjectName("UserPW1Ed");
  LabelPW2 = label("LabelPW2", "Wiederholung:");
  UserPW2Ed = new QLineEdit(editor);
  UserPW2Ed->setObjectName("UserPW2Ed");
  // Both password fields mask what is typed and stop at 127 characters; Qt cuts longer text,
  // pasted text included. They share one loop so that their limits stay equal, as a differing
  // limit would make equal long entries compare as different.
  for (QLineEdit *pw : {UserPW1Ed, UserPW2Ed}) {
    pw->setEchoMode(QLineEdit::Password);
    pw->setMaxLength(127);
  }
  AuthorisationsBtn = new QPushButton(toQ("Berechtigungen ..."), editor);
  AuthorisationsBtn->setObjectName("AuthorisationsBtn");
  // r counts the grid rows: the label uses r, and the field on the same row then moves it on. The
  // five pairs fill rows 0 to 4, so the authorisations button lands in row 5 and the stretch in
  // row 6 takes the spare height. A further pair needs no other number changed.
  int r = 0;
  for (auto [l, w] : std::initializer_list<std::pair<QLabel *, QWidget *>>{
           {LabelName, UserNameEd}, {LabelNice, RealNameEd}, {LabelRem, UserRemMemo}, {LabelPW1, UserPW1Ed},
           {LabelPW2, UserPW2Ed}}) {
    grid->addWidget(l, r, 0, Qt::AlignTop);
    grid->addWidget(w, r++, 1);
  }
  grid->addWidget(AuthorisationsBtn, r, 1, Qt::AlignLeft);
  grid->setRowStretch(r + 1, 1);

  auto *right = new QVBoxLayout;
  right->addWidget(UserBtnPanel);
  right->addWidget(editor, 1);
  auto *columns = new QHBoxLayout(this);
  columns->setContentsMargins(12, 12, 8, 8);
  columns->setSpacing(16);
  columns->addWidget(ListingFrame, 1);
  columns->addLayout(right, 1);

  UserPopup = new QMenu(this);
  UserPopup->setObjectName("UserPopup");
  UserEd1 = UserPopup->addAction(toQ(frameMotherPhrase(14)));
  UserEd1->setObjectName("UserEd1");
  ListingFrame->ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  // The edit entry is enabled afresh on each opening, since the selection may have changed; an id
  // of 0 stands for no selected user. The position arrives in viewport coordinates, so the
  // viewport has to map it to the screen.
  connect(ListingFrame->ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    UserEd1->setEnabled(ListingFrame->ListBox->selectedId() != 0);
    UserPopup->popup(ListingFrame->ListBox->viewport()->mapToGlobal(at));
  });
  connect(UserEd1, &QAction::triggered, this, [this] { startEditUser(); });
  connect(ListingFrame, &TListingFrame::listBoxClicked, this,
          [this] { UserListClick(ListingFrame->ListBox->selectedId()); });
  // A double click acts as a press of the transfer button, so the check for a selected user stays
  // in that button's own handler. The visibility test keeps it without effect while the button is
  // hidden, as it is during editing.
  connect(ListingFrame, &TListingFrame::listBoxDoubleClicked, this, [this] {
    if (servesTransfer && UserTransferBtn->isVisible()) UserTransferBtn->click();
  });
  connect(UserNewBtn, &QToolButton::clicked, this, [this] { UserNewBtnClick(); });
  connect(UserEdBtn, &QToolButton::clicked, this, [this] {
    if (!warnIfBusy()) startEditUser();
  });
  connect(UserSaveBtn, &QToolButton::clicked, this, [this] { UserSaveBtnClick(); });
  connect(UserCancelBtn, &QToolButton::clicked, this, [this] { UserCancelBtnClick(); });
  connect(UserKillBtn, &QToolButton::clicked, this, [this] { UserKillBtnClick(); });
  connect(AuthorisationsBtn, &QPushButton::clicked, this, [this] { AuthorisationsBtnClick(); });
  connect(UserHistoryBtn, &QToolButton::clicked, this, [this] { UserHistoryBtnClick(); });
  // With no user selected (id 0), or when the page does not serve the transfer, the click does
  // nothing.
  connect(UserTransferBtn, &QToolButton::clicked, this, [this] {
    if (servesTransfer && selectedUserId) showPage(tabTransfer, false);
  });
  // These fields report their key presses to eventFilter, which answers attempts to type outside
  // editing. A new text field needs to be added here to get the same response.
  for (QWidget *w : std::initializer_list<QWidget *>{UserNameEd, RealNameEd, UserRemMemo, UserPW1Ed, UserPW2Ed})
    w->installEventFilter(this);
  // The scope was opened by the member's construction, ahead of the widgets made in this body, and
  // is ended before the form is translated. Widgets made below this point would fall outside it.
  designing_.end();
  translateForm(this);
  setViewMode();
}

// Undoes the registration made by translateForm in the constructor, while this object still
// exists.
TFrameUsers::~TFrameUsers() { removeFormTranslator(this); }

void TFrameUsers::setupPage() {
  applyTexts();
  setViewMode();
  refreshUserList();
}

// The caption starts from its German wording each time and not from the label's current text, so
// the method can be called again after a change of language.
void TFrameUsers::applyTexts() {
  ListingFrame->CaptionLabel->setText(toQ(translateText("Software-Benutzer", lngGerman).text));
  ListingFrame->showSearchHint();
}

TListingCore *TFrameUsers::listing() { return ListingFrame; }

// passwordsEditable is read from the first password field alone; that is enough because
// setViewEditable switches both fields in one loop.
TUserInput TFrameUsers::readInput() const {
  TUserInput input;
  input.name = fromQ(UserNameEd->text());
  input.nice = fromQ(RealNameEd->text());
  input.remark = fromQ(UserRemMemo->toPlainText());
  input.password1 = fromQ(UserPW1Ed->text());
  input.password2 = fromQ(UserPW2Ed->text());
  input.passwordsEditable = !UserPW1Ed->isReadOnly();
  return input;
}

// Both password fields are emptied whatever the input holds; text gets into them through
// setPasswordFields instead. The edit and delete buttons follow selectedUserId, not the input, so
// that id has to be set before this call.
void TFrameUsers::showInput(const TUserInput &input) {
  UserNameEd->setText(toQ(input.name));
  RealNameEd->setText(toQ(input.nice));
  UserRemMemo->setPlainText(toQ(input.remark));
  UserPW1Ed->clear();
  UserPW2Ed->clear();
  UserEdBtn->setEnabled(selectedUserId != 0);
  UserKillBtn->setEnabled(selectedUserId != 0);
  showFieldsFromStart(this);
}

void TFrameUsers::setPasswordFields(const std::string &text) {
  UserPW1Ed->setText(toQ(text));
  UserPW2Ed->setText(toQ(text));
}

// Switches between two sets of buttons: save and cancel while editing, the others while viewing.
// userShown counts only while viewing; with editing and userShown both false, only the new button
// remains. The list is disabled during editing so that the user cannot pick another record under a
// half-finished entry.
void TFrameUsers::setViewEditable(bool editing, bool userShown) {
  ListingFrame->ListBox->setEnabled(!editing);
  UserNewBtn->setVisible(!editing);
  UserEdBtn->setVisible(!editing && userShown);
  UserKillBtn->setVisible(!editing && userShown);
  UserHistoryBtn->setVisible(!editing && userShown);
  UserTransferBtn->setVisible(!editing && userShown && servesTransfer);
  UserSaveBtn->setVisible(editing);
  UserCancelBtn->setVisible(editing);
  for (QWidget *w : std::initializer_list<QWidget *>{UserNameEd, RealNameEd, UserRemMemo}) setControlEditable(w, editing);
  for (QLineEdit *pw : {UserPW1Ed, UserPW2Ed}) {
    if (editing)
      setEditEditable(pw);
    else
      setEditReadOnlyGrey(pw);
  }
  // Showing and hiding buttons only marks the row for a later layout pass. Activating the layout
  // here places the buttons at once, before control returns to the event loop.
  UserBtnPanel->layout()->invalidate();
  UserBtnPanel->layout()->activate();
}

// An id of 0 means no user. Clearing the selection alone would leave Qt's current row in place, so
// the current index is reset as well.
void TFrameUsers::selectInList(int64_t id) {
  if (id == 0) {
    ListingFrame->ListBox->clearSelection();
    ListingFrame->ListBox->setCurrentIndex(QModelIndex());
  } else {
    ListingFrame->ListBox->selectId(id);
  }
}

// Maps E, N and S to edit, new and save; for another letter b stays null and the answer is false.
// isVisibleTo(this) looks at the button's state within the page, so the answer does not depend on
// whether the page itself is on screen. While viewing, S gives false because the save button is
// hidden.
bool TFrameUsers::commandButtonUsable(char letter) const {
  const QToolButton *b = letter == 'E' ? UserEdBtn : letter == 'N' ? UserNewBtn : letter == 'S' ? UserSaveBtn : nullptr;
  return b && b->isVisibleTo(this) && b->isEnabled();
}

void TFrameUsers::focusName() { focusIfShowing(UserNameEd); }
void TFrameUsers::focusPassword() { focusIfShowing(UserPW1Ed); }
void TFrameUsers::focusList() { focusIfShowing(ListingFrame->ListBox); }

// Only key presses that yield exactly one character are looked at, so arrow keys, whose text is
// empty, cause no message. In state 0 a letter that countsAsTyping accepts brings up the notice.
// The event is passed on in either case, so shortcuts and copying still reach the field.
bool TFrameUsers::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && usersEditState == 0) {
    const QString text = static_cast<QKeyEvent *>(event)->text();
    if (text.size() == 1 && countsAsTyping(text.at(0).unicode())) showNotInEditMode();
  }
  return QFrame::eventFilter(watched, event);
}

QWidget *createFrameUsers(QWidget *owner) { return new TFrameUsers(owner); }
