/*
 * Builds the login page's widgets once, in the constructor, and places them by computed
 * coordinates in relayout(), which runs again after a resize and whenever hints or logo change.
 * prepareLogin() comes first: on answer 9 it shows the tenant grid, and the row chosen there goes
 * to chooseMandantRow(). Once the database is open, showUserLogin() fills the user list, tries an
 * automatic login and shows the hints. LoginOkBtnClick() then checks name and password and hands
 * over to afterLogin. The hint height and the welcome flag are kept as members because relayout()
 * needs them each time.
 */
#include "pages/ui/FrameLoginUnitUi.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameLoginUnit.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/wmCopyDataUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/WordWrapUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

// Base and Window are both set because Qt widgets differ in which of the two roles they paint as
// background. A plain child widget such as LogoPanel shows its palette colour only with
// autoFillBackground on.
void setBackground(QWidget *w, uint32_t bgr) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, bgrColor(bgr));
  p.setColor(QPalette::Window, bgrColor(bgr));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Either parameter is enough. Only whether it was found matters here, so the value read is
// dropped.
bool autoLoginGiven() {
  std::string value;
  return getPgmParams().findParam("autoLogin", value) > 0 || getPgmParams().findParam(kAutoLoginFileParam, value) > 0;
}

// Ends the program at once (a refused automatic start).
void endProgram() { shellWindow().terminateApplication(); }

}  // namespace

TFrameLogin::TFrameLogin(QWidget *owner) : QFrame(owner) {
  setObjectName("FrameLogin");
  LoginGroupBox = new QGroupBox(" Benutzer-Anmeldung ", this);
  LoginGroupBox->setObjectName("LoginGroupBox");
  UsernameLabel = new QLabel("Benutzer:", LoginGroupBox);
  UsernameLabel->setObjectName("UsernameLabel");
  LoginNameCombo = new QComboBox(LoginGroupBox);
  LoginNameCombo->setObjectName("LoginNameCombo");
  LoginNameCombo->setEditable(false);
  PwLabel = new QLabel("Passwort:", LoginGroupBox);
  PwLabel->setObjectName("PwLabel");
  LoginPWEd = new QLineEdit(LoginGroupBox);
  LoginPWEd->setObjectName("LoginPWEd");
  LoginPWEd->setEchoMode(QLineEdit::Password);
  LoginPWEd->setMaxLength(127);
  LoginOkBtn = new QPushButton("OK", LoginGroupBox);
  LoginOkBtn->setObjectName("LoginOkBtn");
  LoginOkBtn->setToolTip("Login");
  LoginOkBtn->setDefault(true);
  FillGroupBox = new QGroupBox(" ", this);
  FillGroupBox->setObjectName("FillGroupBox");
  LogoScrollBox = new QScrollArea(this);
  LogoScrollBox->setObjectName("LogoScrollBox");
  LogoScrollBox->setFrameShape(QFrame::NoFrame);
  setBackground(LogoScrollBox, 0xFFFFFF);
  // Made without a parent because setWidget() below gives the scroll area ownership of it.
  LogoPanel = new QWidget();
  LogoPanel->setObjectName("LogoPanel");
  setBackground(LogoPanel, 0xFFFFFF);
  LogoScrollBox->setWidget(LogoPanel);
  LogoScrollBox->setAlignment(Qt::AlignCenter);
  VTLabel = new QLabel("Vaultra", LogoPanel);
  VTLabel->setObjectName("VTLabel");
  QFont big("Arial");
  big.setPixelSize(72);
  big.setBold(true);
  VTLabel->setFont(big);
  QPalette navy = VTLabel->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  VTLabel->setPalette(navy);
  MandantPanel = new QGroupBox(" Mandanten-Auswahl ", this);
  MandantPanel->setObjectName("MandantPanel");
  MandantGrid = new TStringGrid(MandantPanel);
  MandantGrid->setObjectName("MandantGrid");
  MandantGrid->setFixedCols(0);
  MandantGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MandantGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  MandantGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MandantGrid->setToolTip("Doppelklick zum Auswählen");
  MandantGrid->installEventFilter(this);
  LoginPWEd->installEventFilter(this);
  MandantSelectBtn = new QPushButton("Auswählen", MandantPanel);
  MandantSelectBtn->setObjectName("MandantSelectBtn");
  // Stays hidden unless prepareLogin() gets the answer 9.
  MandantPanel->hide();

  connect(LoginOkBtn, &QPushButton::clicked, this, &TFrameLogin::LoginOkBtnClick);
  connect(LoginPWEd, &QLineEdit::returnPressed, this, &TFrameLogin::LoginOkBtnClick);
  connect(LoginNameCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { LoginPWEd->setFocus(); });
  connect(MandantGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { MandantGridDblClick(); });
  connect(MandantSelectBtn, &QPushButton::clicked, this, &TFrameLogin::MandantGridDblClick);
  markAsFrame(this);
  translateForm(this);
}

// The hint areas are released while the group boxes they were placed in still exist. The product
// text goes with the other members, which C++ destroys before QFrame deletes its child widgets.
TFrameLogin::~TFrameLogin() {
  freeLogoAndWelcome();
  noUsersHint_.reset();
  backupHint_.reset();
  removeFormTranslator(this);
}

QWidget *createFrameLogin(QWidget *owner) { return new TFrameLogin(owner); }

// relayout() is handed to the zoomer as its callback because all positions come from zoomX() and
// zoomY() and must be computed anew for another zoom. The direct call makes the first layout.
void TFrameLogin::setupPage() {
  zoomFormOrFrame(this, 1, [this](TFormZoomer *) { relayout(); });
  relayout();
}

void TFrameLogin::applyTexts() {
  // The hints were written in the language of their showing.
  if (noUsersHint_ || backupHint_) showHints();
  else relayout();
}

// isHidden() looks only at the panel's own state, so the answer is also right while the page
// around it is not on screen.
bool TFrameLogin::mandantPanelVisible() const { return !MandantPanel->isHidden(); }

bool TFrameLogin::eventFilter(QObject *watched, QEvent *event) {
  // The password field is light yellow while it has the focus and a user is
  // chosen, white otherwise.
  if (watched == LoginPWEd && event->type() == QEvent::FocusIn && !trimStr(fromQ(LoginNameCombo->currentText())).empty())
    setEditEditable(LoginPWEd);
  // setEditReadOnly() is wanted for its colour alone. Without the setReadOnly(false) after it, the
  // field would no longer take a password.
  if (watched == LoginPWEd && event->type() == QEvent::FocusOut) {
    setEditReadOnly(LoginPWEd);
    LoginPWEd->setReadOnly(false);
  }
  // Return chooses the tenant just as a double click does. Returning true keeps the key from the
  // grid itself.
  if (watched == MandantGrid && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      MandantGridDblClick();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void TFrameLogin::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  relayout();
}

// Answers other than 9 go back to the caller with the login groups left as they are. The welcome
// text is left out when an automatic login was asked for.
int32_t TFrameLogin::prepareLogin() {
  buildLogoPanel(!autoLoginGiven());
  const int32_t answer = prepareLoginState(getPgmParams());
  if (answer != 9) return answer;
  fillMandantGrid();
  LoginGroupBox->hide();
  FillGroupBox->hide();
  MandantPanel->show();
  showPageArea(true);
  relayout();
  return 9;
}

void TFrameLogin::fillMandantGrid() {
  std::string last;
  regReadStr(last, false, "LastSubscriber");
  TMandantGrid grid;
  buildMandantGrid(tenants, last, grid);
  clearGrid(MandantGrid);
  MandantGrid->setColCount(static_cast<int>(grid.headings.size()));
  // Row 0 is the heading, so the grid keeps at least one row below it even when there is nothing
  // to list. A heading with three tenants gives 4 rows, and an empty list still gives 2.
  MandantGrid->setRowCount(std::max<int>(2, static_cast<int>(grid.rows.size())));
  for (size_t row = 0; row < grid.rows.size(); ++row)
    for (size_t col = 0; col < grid.rows[row].size(); ++col)
      MandantGrid->setCells(static_cast<int>(col), static_cast<int>(row), grid.rows[row][col]);
  // Each tenant row carries its own number as the object of column 0. MandantGridDblClick() passes
  // on this stored number and not the grid's position.
  for (int row = 1; row < MandantGrid->RowCount(); ++row) MandantGrid->setObjects(0, row, row);
  // The register's heading is the column heading, no tenant to choose: it
  // looks like a heading and cannot be selected. The heading the program
  // writes itself ("Title") is shown in the language in force.
  MandantGrid->styleFixedCells();
  for (int col = 0; col < MandantGrid->ColCount() && col < int(grid.headings.size()); ++col)
    MandantGrid->setCells(col, 0, translateText(grid.headings[size_t(col)], lngEnglish).text);
  for (int col = 0; col < MandantGrid->ColCount(); ++col)
    if (QTableWidgetItem *heading = MandantGrid->item(0, col)) {
      // font() returns a copy, so the bold font has to be set back on the item. Cells without an
      // item are skipped by the test above.
      QFont font = heading->font();
      font.setBold(true);
      heading->setFont(font);
    }
  // Zero or less means there is no row to preselect, and the grid's own selection is left alone.
  if (grid.selectedRow > 0) MandantGrid->setRow(grid.selectedRow);
}

// Serves the double click, the select button and the Return key. Row 0 is the heading and chooses
// nothing.
void TFrameLogin::MandantGridDblClick() {
  const int row = MandantGrid->Row();
  if (row < 1) return;
  chooseMandantRow(static_cast<int32_t>(MandantGrid->Objects(0, row)));
}

void TFrameLogin::showUserLogin() {
  MandantPanel->hide();
  LoginGroupBox->show();
  FillGroupBox->show();
  relayout();
  // Checks that text conversion works at all: "a" must come back as that one character. A failure
  // is reported, but the login goes on.
  if (toQ("a") != QString(QChar('a'))) showError("Err AsciiToUnicode()");
  // OK stays disabled until the user list is filled. processMessagesCounted() below lets waiting
  // input through, and LoginOkBtnClick() returns at once while the button is disabled, so an early
  // Return key cannot start a login.
  LoginOkBtn->setEnabled(false);
  LoginNameCombo->setEnabled(true);
  LoginPWEd->setEnabled(true);
  LoginPWEd->clear();
  setEditReadOnly(LoginPWEd);
  LoginPWEd->setReadOnly(false);
  showPageArea(true);
  processMessagesCounted();

  // Taken before the users are listed, because its user id takes part in the selection below. If
  // the program is to end, the method leaves with OK still disabled.
  const TAutoLogin automatic = takeAutoLogin(getPgmParams(), DB);
  if (automatic.endProgram) {
    endProgram();
    return;
  }
  std::vector<TLoginUserEntry> users;
  listLoginUsers(DB, users);
  LoginNameCombo->clear();
  // Entries are added in the order of the vector, so the index that selectLoginUser() returns is
  // also the index in the combo box.
  for (const TLoginUserEntry &u : users) LoginNameCombo->addItem(toQ(u.text), QVariant::fromValue<qlonglong>(u.id));
  std::string lastUser;
  regReadStr(lastUser, false, "LastUser");
  const int32_t selected = selectLoginUser(users, automatic.userId, lastUser);
  // With a negative result no index is set. Qt then keeps the first entry current, or none if the
  // list is empty.
  if (selected >= 0) LoginNameCombo->setCurrentIndex(selected);

  noUsers_ = users.empty();
  showHints();
  LoginOkBtn->setEnabled(true);
  LoginOkBtn->setDefault(true);
  setNormalPriority();

  // A refused automatic start either ends the program, when autoLoginFailed() says so, or shows
  // the reason and leaves the page ready for a login by hand.
  if (automatic.failed) {
    // The automatic start was refused: the person may log in by hand.
    if (autoLoginFailed(getPgmParams())) {
      endProgram();
      return;
    }
    showError(loginFailureText());
  } else if (automatic.userId >= 0) {
    // Also without a user id: the starting instance was logged in without a
    // user, and a copy that has none either lets the login through as well.
    processMessagesCounted();
    // The click is put off until control is back in the event loop, so this method can finish
    // first. It takes the same path as a click by hand. The button is tested again because a login
    // may have succeeded in the meantime, which disables it.
    QTimer::singleShot(0, this, [this] {
      if (LoginOkBtn->isEnabled()) LoginOkBtn->click();
    });
  }
  // A message handed in by the start (after an install): shown as plain text.
  const std::string message = handedInMessage(getPgmParams());
  if (!message.empty()) {
    closeLoaderSplash();
    uiHooks().showMessage(TMsgKind::Information, "", message);
  }
}

// The Return key in the password field calls this directly, whatever the button's state, hence the
// first test. It also stops a second login after a successful one, since success disables the
// button.
void TFrameLogin::LoginOkBtnClick() {
  if (!LoginOkBtn->isEnabled()) return;
  const std::string name = trimStr(fromQ(LoginNameCombo->currentText()));
  const TLoginCheck check = checkLogin(DB, name, fromQ(LoginPWEd->text()));
  if (check.success) {
    // On success the login is completed first, then the fields are locked, the typed password is
    // cleared and its field turns grey. Pending messages are handled so that this shows before
    // afterLogin, which comes last and may be unset.
    completeLogin(check, name);
    LoginOkBtn->setDefault(false);
    LoginOkBtn->setEnabled(false);
    LoginNameCombo->setEnabled(false);
    LoginPWEd->setEnabled(false);
    LoginPWEd->clear();
    QPalette silver = LoginPWEd->palette();
    silver.setColor(QPalette::Base, bgrColor(0xC0C0C0));
    LoginPWEd->setPalette(silver);
    processMessagesCounted();
    if (afterLogin) afterLogin();
    return;
  }
  // In an automatic start, autoLoginFailed() may decide that the program ends without a message.
  // Otherwise the reason is shown and the focus returns to the password.
  if (autoLoginGiven() && autoLoginFailed(getPgmParams())) {
    endProgram();
    return;
  }
  showError(loginFailureText());
  LoginPWEd->setFocus();
}

// The hints above the login fields, in the language in force.
void TFrameLogin::showHints() {
  // Both hints are built anew on each call. The height goes back to 0 first, so that without a
  // hint relayout() puts the fields at their normal place.
  noUsersHint_.reset();
  noUsersHintHeight_ = 0;
  if (noUsers_) {
    noUsersHint_ = std::make_unique<TTextArea>();
    noUsersHint_->setArea(LoginGroupBox, zoomX(15), zoomY(24), zoomX(330));
    noUsersHint_->addLines(getPhraseByIDCR(66));
    // The height from the top of the area to the end of the last line. If top is 24, y ends at 56
    // and a line is 16 high, this gives 56 - 24 + 16 = 48, and relayout() moves the login fields
    // down by 48 and makes the box that much higher.
    noUsersHintHeight_ = noUsersHint_->y - noUsersHint_->top + noUsersHint_->lineHeight;
  }
  backupHint_.reset();
  const std::string reminder = backupReminderText(backupFlag);
  if (!reminder.empty()) {
    backupHint_ = std::make_unique<TTextArea>();
    // The lower limit of 100 keeps the text area usable while the group box is still narrow.
    backupHint_->setArea(FillGroupBox, zoomX(15), zoomY(24), std::max(100, FillGroupBox->width() - zoomX(30)));
    backupHint_->addLines(reminder);
    backupHint_->newLine();
    backupHint_->addText(translateText("Datensicherung", lngGerman).text);
    const std::string target = trimStr(getPhraseByID(79));
    // The address is captured by value because the click comes long after this method has
    // returned.
    backupHint_->makeLastLabelLink([target] { openWebLink(target); });
  }
  relayout();
}

void TFrameLogin::buildLogoPanel(bool withWelcome) {
  withWelcome_ = withWelcome;
  // A dealer's logo takes the product label's place.
  if (withWelcome && !traderLogo_) {
    // The program's own search comes first, then the ini folder. If no file is found or the
    // picture cannot be loaded, the product label stays.
    std::string path = getSystemFilePath("TraderLogo.bmp", true, true);
    if (path.empty()) {
      std::string folder;
      getIniFolder(folder);
      if (!folder.empty() && QFile::exists(toQ(folder + "TraderLogo.bmp"))) path = folder + "TraderLogo.bmp";
    }
    QPixmap logo;
    if (!path.empty() && logo.load(toQ(path))) {
      traderLogo_ = new QLabel(LogoPanel);
      traderLogo_->setObjectName("TraderLogo");
      traderLogo_->setPixmap(logo);
      traderLogo_->resize(logo.size());
      traderLogo_->move(zoomX(20), 0);
      setZoomMode(traderLogo_, 4);
      traderLogo_->show();
      VTLabel->hide();
    }
  }
  // Only an empty area is made here. relayout() writes the text into it, and does so again on each
  // run.
  productText_ = std::make_unique<TTextArea>();
  welcomeText_.reset();
  relayout();
}

// The flag must be cleared along with the text, or the next relayout() would create the welcome
// text again. With the logo pointer back at null, buildLogoPanel() can load a logo once more.
void TFrameLogin::freeLogoAndWelcome() {
  welcomeText_.reset();
  withWelcome_ = false;
  if (traderLogo_) {
    delete traderLogo_;
    traderLogo_ = nullptr;
    VTLabel->show();
  }
}

void TFrameLogin::relayout() {
  const int W = width(), H = height();
  const int margin = zoomX(20);
  // The panel takes the page less its margins, up to a limit. Unzoomed, a page 1000 wide gives
  // min(980, 900) = 900, and one 600 wide gives 580.
  MandantPanel->setGeometry(zoomX(10), zoomY(10), std::min(W - zoomX(20), zoomX(900)),
                            std::min(H - zoomY(20), zoomY(320)));
  // The 50 taken off at the bottom leaves room for the select button below the grid.
  const QRect inner = MandantPanel->contentsRect().adjusted(zoomX(10), zoomY(22), -zoomX(10), -zoomY(50));
  MandantGrid->setGeometry(inner);
  MandantSelectBtn->setGeometry(inner.right() - zoomX(120), inner.bottom() + zoomY(10), zoomX(120), zoomY(30));
  if (!MandantPanel->isHidden()) autoSizeGridColumns(MandantGrid, true, 300);

  const int hint = noUsersHintHeight_;
  const int boxHeight = zoomY(160) + hint;
  // The labels' column grows with their texts (a larger desktop font, a
  // longer translation); the fields and the box move right with it.
  const int labelWidth =
      std::max({zoomX(85), UsernameLabel->sizeHint().width(), PwLabel->sizeHint().width()});
  // Unzoomed, with labels 85 wide, the fields start at 105 and the box is 370 wide. The fields,
  // 245 wide, end at 350, and so does the OK button (105 + 145 + 100).
  const int fieldX = zoomX(20) + labelWidth, boxWidth = fieldX + zoomX(265);
  LoginGroupBox->setGeometry(margin, margin, boxWidth, boxHeight);
  UsernameLabel->setGeometry(zoomX(15), zoomY(32) + hint, labelWidth, zoomY(24));
  LoginNameCombo->setGeometry(fieldX, zoomY(30) + hint, zoomX(245), zoomY(28));
  PwLabel->setGeometry(zoomX(15), zoomY(72) + hint, labelWidth, zoomY(24));
  LoginPWEd->setGeometry(fieldX, zoomY(70) + hint, zoomX(245), zoomY(28));
  LoginOkBtn->setGeometry(fieldX + zoomX(145), zoomY(112) + hint, zoomX(100), zoomY(32));
  const int fillX = margin + boxWidth + zoomX(15);
  FillGroupBox->setGeometry(fillX, margin, std::max(zoomX(200), W - margin - fillX), boxHeight);

  // The logo area moves up to the margin while the login box is hidden. If the tenant panel is
  // showing, the area starts below that instead.
  const int logoTop = LoginGroupBox->isHidden() ? margin : margin + boxHeight + zoomY(15);
  LogoScrollBox->setGeometry(margin, MandantPanel->isHidden() ? logoTop : MandantPanel->geometry().bottom() + zoomY(15),
                             std::max(100, W - margin * 2), std::max(50, H - logoTop - margin));
  const int panelWidth = std::max(100, LogoScrollBox->width() - zoomX(20));
  VTLabel->adjustSize();
  VTLabel->move(zoomX(20), 0);
  // isVisible() is also false while the page itself is not shown, so a missing dealer's logo
  // counts as the label being in use.
  int y = VTLabel->isVisible() || !traderLogo_ ? VTLabel->height() : traderLogo_->height();
  if (productText_) {
    productText_->clear();
    productText_->setArea(LogoPanel, zoomX(24), y + zoomY(6), panelWidth - zoomX(48));
    const bool contact = showContactWindowHook != nullptr;
    auto openContact = [] {
      // The hook is tested again at the click, as it may have changed since the layout. Nothing
      // opens while messageLoopDepth is above zero.
      if (messageLoopDepth == 0 && showContactWindowHook) showContactWindowHook();
    };
    productText_->addText(translateText("Vaultra", lngGerman).text + " " + kVersionText);
    if (contact) productText_->makeLastLabelLink(openContact);
    productText_->newLine();
    productText_->addText(translateText("Hersteller: Quelm", lngGerman).text);
    if (contact) productText_->makeLastLabelLink(openContact);
    productText_->newLine();
    const std::string web = trimStr(UnitVT100::phraseText(67));
    productText_->addText(web);
    productText_->makeLastLabelLink([web] { openWebLink(web); });
    y = productText_->y + productText_->lineHeight;
  }
  if (withWelcome_) {
    welcomeText_ = std::make_unique<TTextArea>();
    welcomeText_->setArea(LogoPanel, zoomX(24), y + zoomY(12), panelWidth - zoomX(48));
    // DB may still be null at this point. The test then yields false, as if active records of
    // class 1 existed.
    welcomeText_->addLines(welcomeText(DB && DB->countActiveOfClass(1) == 0));
    y = welcomeText_->y + welcomeText_->lineHeight;
  }
  // The height follows the last text written, so the scroll area can scroll when the texts need
  // more room than it has.
  LogoPanel->resize(panelWidth, y + zoomY(10));
}
