/*
 * Builds a window that lives as a child widget on a form, with a title bar, a client area and a
 * foot with OK and Cancel, and can run it modally. showModal registers the frame with its form and
 * processes events until modalResult is no longer 0, the application ends or the frame is
 * destroyed. closeWindow stores the result and hides the frame; the close handler and the
 * detaching then run in the modal loop if there is one, otherwise at once. loopStatus points to a
 * local variable of showModal, through which the destructor tells a running loop that the frame is
 * gone.
 */
#include "shell/ui/WindowFrameUnit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/ZoomUnit.h"

TWindowFrame::TWindowFrame(QWidget *owner) : TContentFrame(owner) {
  resize(506, 329);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The window is placed by hand on its form, but never smaller than its
  // content needs: it grows when a text, a language or the font grows.
  outer->setSizeConstraint(QLayout::SetMinimumSize);
  FullPanel = new QFrame(this);
  FullPanel->setObjectName("FullPanel");
  FullPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  FullPanel->setLineWidth(2);
  outer->addWidget(FullPanel);
  auto *panelLayout = new QVBoxLayout(FullPanel);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  panelLayout->setSpacing(0);

  WindowBar = new QWidget(FullPanel);
  WindowBar->setObjectName("WindowBar");
  WindowBar->setAutoFillBackground(true);
  QPalette bar = WindowBar->palette();
  bar.setColor(QPalette::Window, QColor(0, 0, 255));
  bar.setColor(QPalette::WindowText, Qt::white);
  WindowBar->setPalette(bar);
  auto *barLayout = new QHBoxLayout(WindowBar);
  barLayout->setContentsMargins(4, 4, 4, 4);
  TitleLabel = new QLabel(WindowBar);
  TitleLabel->setObjectName("TitleLabel");
  TitleLabel->setTextFormat(Qt::PlainText);
  QFont bold = TitleLabel->font();
  bold.setBold(true);
  TitleLabel->setFont(bold);
  FullscreenBtn = new QPushButton(QString::fromUtf8("□"), WindowBar);
  FullscreenBtn->setObjectName("FullscreenBtn");
  FullscreenBtn->hide();
  WindowCloseBtn = new QPushButton("X", WindowBar);
  WindowCloseBtn->setObjectName("WindowCloseBtn");
  barLayout->addWidget(TitleLabel, 1);
  barLayout->addWidget(FullscreenBtn);
  barLayout->addWidget(WindowCloseBtn);
  // Both are watched because the label takes the free width of the bar; eventFilter maps positions
  // from either one into the bar's coordinates.
  WindowBar->installEventFilter(this);
  TitleLabel->installEventFilter(this);
  panelLayout->addWidget(WindowBar);

  clientArea_ = new QWidget(FullPanel);
  clientArea_->setObjectName("ClientArea");
  auto *clientLayout = new QVBoxLayout(clientArea_);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(clientArea_, 1);

  FootPanel = new QWidget(FullPanel);
  FootPanel->setObjectName("FootPanel");
  auto *footLayout = new QHBoxLayout(FootPanel);
  footLayout->setContentsMargins(20, 12, 20, 12);
  ButtonBox = new QDialogButtonBox(FootPanel);
  ButtonBox->setObjectName("ButtonBox");
  ButtonBox->setCenterButtons(false);
  OkBtn = new QPushButton(ButtonBox);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setText("OK");
  CancelBtn = new QPushButton(ButtonBox);
  CancelBtn->setObjectName("CancelBtn");
  setBitBtnCaptionByKind(CancelBtn, 2);
  // handleEscapeKey works through this pointer, so Escape means Cancel until it is set to another
  // button.
  escapeButton = CancelBtn;
  ButtonBox->addButton(OkBtn, QDialogButtonBox::AcceptRole);
  ButtonBox->addButton(CancelBtn, QDialogButtonBox::RejectRole);
  footLayout->addWidget(ButtonBox);
  footLayout->addStretch(1);
  panelLayout->addWidget(FootPanel);

  applyZoomedSizes();
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(WindowCloseBtn, &QPushButton::clicked, this, [this] { WindowCloseBtnClick(); });
  connect(FullscreenBtn, &QPushButton::clicked, this, [this] { FullscreenBtnClick(); });
  translateForm(this);
}

TWindowFrame::~TWindowFrame() {
  destroying = true;
  // A showModal loop may still be on the stack. The value 2 makes it return 11 without touching
  // the destroyed frame.
  if (loopStatus && *loopStatus == 1) *loopStatus = 2;
  loopStatus = nullptr;
  removeFormTranslator(this);
  // The base destructor can no longer reach this override.
  TWindowFrame::detachFromHost();
  // Content that was not a child of this window is handed back hidden and without a parent;
  // otherwise Qt would delete it along with the client area.
  if (contentFrame && !ownsContent_) {
    TContentFrame *content = contentFrame;
    content->hide();
    content->setParent(nullptr);
    content->hostWindow = nullptr;
    contentFrame = nullptr;
  }
}

// Runs at construction and after every font change. The fixed heights set here are also what
// sizeToContent adds up.
void TWindowFrame::applyZoomedSizes() {
  WindowBar->setFixedHeight(zoomY(34));
  // The title bar's buttons keep their size unless their glyph needs more.
  for (QPushButton *b : {FullscreenBtn, WindowCloseBtn}) {
    // The larger value wins in each direction: a zoomed size of 31 by 25 and a minimum hint of 40
    // by 22 give 40 by 25.
    b->setFixedSize(QSize(zoomX(31), zoomY(25)).expandedTo(b->minimumSizeHint()));
  }
  FootPanel->setFixedHeight(zoomY(56));
  OkBtn->setMinimumSize(zoomX(117), zoomY(30));
  CancelBtn->setMinimumSize(zoomX(117), zoomY(30));
}

void TWindowFrame::changeEvent(QEvent *event) {
  TContentFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyZoomedSizes();
}

void TWindowFrame::detachFromHost() {
  // An id of 0 is passed on when the overlay is to be kept; overlayId then keeps its value for a
  // later removeOverlay.
  int32_t id = keepOverlay ? 0 : overlayId;
  auto *form = qobject_cast<TContentForm *>(parentWidget());
  if (form) {
    form->detachWindowFrame(this, destroying, id);
    if (id != 0) overlayId = 0;
  }
}

void TWindowFrame::setContentFrame(TContentFrame *content, bool fit) {
  if (!content) return;
  content->hostWindow = this;
  contentFrame = content;
  // Must be read before setParent below changes the parent. The destructor uses it to decide
  // whether the content dies with the window or is released.
  ownsContent_ = content->parent() == this;
  content->setParent(clientArea_);
  content->placementMode = 0;
  if (fit) fitToContent();
  content->show();
}

void TWindowFrame::fitToContent() {
  if (!contentFrame) return;
  if (clientArea_->layout()->indexOf(contentFrame) >= 0) return;  // already fills the client area
  QSize s = contentFrame->size();
  if (contentFrame->layout()) s = s.expandedTo(contentFrame->sizeHint());
  // The window is sized from the content's own size first; once in the layout, the content is
  // stretched to the client area instead.
  sizeToContent(s.width(), s.height());
  clientArea_->layout()->addWidget(contentFrame);
}

void TWindowFrame::sizeToContent(int width, int height) {
  // The 8 equals the panel's border of 2 plus its layout margin of 2, on both sides. Unzoomed,
  // content of 400 by 300 with bar (34) and foot (56) gives 408 by 398.
  width += 8;
  height += 8;
  // isHidden is true only for a part hidden explicitly, so the sum is also right before the window
  // is first shown.
  if (!WindowBar->isHidden()) height += WindowBar->maximumHeight();
  if (!FootPanel->isHidden()) height += FootPanel->maximumHeight();
  if (width != this->width() || height != this->height()) {
    resize(width, height);
    centerInOwner();
  }
}

void TWindowFrame::setTitle(const std::string &text, uint8_t language) {
  setLngCaption(TitleLabel, "  " + text, language);
}

std::string TWindowFrame::title() const { return fromQ(TitleLabel->text()); }

void TWindowFrame::requestClose(int result) {
  // A window already hidden by an earlier close is not asked again.
  if (!isVisible()) return;
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, result, canClose);
  if (canClose) closeWindow(result);
}

void TWindowFrame::closeWindow(int result) {
  modalResult = result;
  hide();
  // With a loop running, showModal does both steps itself after it sees modalResult, so they are
  // not done twice. It reads 0 as still open, so a modal close needs another result.
  if (!loopStatus) {
    if (OnClose) OnClose(this);
    detachFromHost();
  }
}

int TWindowFrame::showModal(QWidget *focusControl) {
  // No modal run starts while the application or the frame is going down; the caller gets 11, as
  // for a run cut short.
  if (applicationTerminating || QCoreApplication::closingDown() || destroying) {
    modalResult = 11;
    return 11;
  }
  int status = 1;
  loopStatus = &status;
  int result = 0;
  modalResult = 0;
  if (auto *form = qobject_cast<TContentForm *>(parentWidget())) form->pushWindowFrame(this);
  show();
  raise();
  if (focusControl) focusControl->setFocus(Qt::OtherFocusReason);
  processMessagesCounted();
  bool firstPass = true;
  for (;;) {
    // Has to come first after processing events: a handler may have deleted the frame, and only
    // the local status can then still be read.
    if (status != 1) return 11;  // the frame or its form is gone: touch nothing
    if (modalResult != 0) {
      result = modalResult;
      break;
    }
    if (applicationTerminating) {
      modalResult = 11;
      result = 11;
      break;
    }
    // The pause keeps the waiting loop from using a whole processor core; the first pass goes
    // without it so that the window reacts at once.
    if (!firstPass) QThread::msleep(10);
    firstPass = false;
    processMessagesCounted();
  }
  // Cleared before status goes out of scope, so that a later close or the destructor does not
  // write to a dead variable.
  loopStatus = nullptr;
  if (auto *form = qobject_cast<TContentForm *>(parentWidget())) form->popWindowFrame(this);
  if (OnClose) OnClose(this);
  detachFromHost();
  return result;
}

int showWindowFrameModal(TWindowFrame *frame, QWidget *focusControl) {
  return frame ? frame->showModal(focusControl) : 11;
}

void TWindowFrame::removeOverlay() {
  if (overlayId == 0) return;
  if (auto *form = qobject_cast<TContentForm *>(parentWidget())) form->removeOverlayById(overlayId);
}

void TWindowFrame::maximize() {
  // A second call would overwrite the saved bounds with the maximised ones.
  if (placementMode == 2) return;
  savedPlacementMode = placementMode;
  savedBounds = geometry();
  fillParent();
  placementMode = 2;
}

void TWindowFrame::restoreSize() {
  // A default QRect has right and bottom of -1, so this also refuses when no bounds were ever
  // saved.
  if (placementMode != 2 || savedBounds.right() <= 0 || savedBounds.bottom() <= 0) return;
  setGeometry(savedBounds);
  // The parent may have shrunk while the window was maximised, so the old bounds need not fit any
  // more.
  keepInParent(true);
  placementMode = savedPlacementMode;
  if (placementMode == 1) centerInParent();
}

void TWindowFrame::setLimitedSize(int width, int height) {
  QWidget *p = parentWidget();
  if (!p) return;
  // Leaves at least 40 pixels of the parent free in each direction: in a parent 800 wide, a width
  // of 900 becomes 760, while 500 stays 500.
  setGeometry(0, 0, std::min(width, p->contentsRect().width() - 40), std::min(height, p->contentsRect().height() - 40));
  zoomEnvironment().storeOriginalBounds(this, true);
}

void TWindowFrame::handleEscapeKey(int &key) {
  if (!isVisible() || !isEnabled() || key != Qt::Key_Escape) return;
  if (!escapeButton || escapeButton->isHidden() || !escapeButton->isEnabled()) return;
  if (escapeButton == CancelBtn) CancelBtnClick();
  else escapeButton->click();
  // Zero tells the caller that the key was used up; in the early returns above it keeps its value.
  key = 0;
}

void TWindowFrame::addFootGradient() {
  if (footGradient) return;
  footGradient = createGradientImage(FootPanel, 100, gradientTop, gradientBottom);
}

QWidget *TWindowFrame::addPanelBelowTitle() {
  auto *panel = new QWidget(FullPanel);
  panel->setObjectName("PanelBelowTitle");
  // Index 1 is the place right under the title bar, so a panel added later appears above the
  // earlier ones.
  static_cast<QVBoxLayout *>(FullPanel->layout())->insertWidget(1, panel);
  return panel;
}

QPlainTextEdit *TWindowFrame::addMemo() {
  auto *memo = new QPlainTextEdit(FullPanel);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Adding the memo to this layout also moves it from FullPanel to the client area.
  clientArea_->layout()->addWidget(memo);
  return memo;
}

void TWindowFrame::FullscreenBtnClick() {
  if (placementMode == 2) restoreSize();
  else maximize();
}

void TWindowFrame::WindowBarDblClick() {
  if (FullscreenBtn->isHidden() || !FullscreenBtn->isEnabled()) return;
  // 2147483647 means that no drag is under way. The first press of the double click started one,
  // and mouse moves still queued would otherwise shift the window while events are processed.
  dragX = 2147483647;
  processMessagesCounted();
  FullscreenBtnClick();
}

bool TWindowFrame::eventFilter(QObject *watched, QEvent *event) {
  if (watched != WindowBar && watched != TitleLabel) return false;
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      WindowBarDblClick();
      return true;
    case QEvent::MouseButtonPress: {
      QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
      // The label starts 4 pixels inside the bar, so a press at x 10 on the label counts as 14 on
      // the bar.
      p = static_cast<QWidget *>(watched)->mapTo(WindowBar, p);
      dragX = p.x();
      dragY = p.y();
      return true;
    }
    case QEvent::MouseMove: {
      auto *me = static_cast<QMouseEvent *>(event);
      if (dragX == 2147483647 || !(me->buttons() & Qt::LeftButton)) return false;
      QPoint p = static_cast<QWidget *>(watched)->mapTo(WindowBar, me->position().toPoint());
      // The grab point is not updated: grabbed at 14 with the pointer now at 20, the window moves
      // 6 to the right, which puts the pointer at 14 of the bar again.
      int dx = p.x() - dragX, dy = p.y() - dragY;
      if (dx != 0 || dy != 0) move(x() + dx, y() + dy);
      return true;
    }
    case QEvent::MouseButtonRelease:
      zoomEnvironment().storeOriginalBounds(this, true);
      if (dragX != 2147483647) {
        dragX = 2147483647;
        keepInParent(true);
      }
      return true;
    default:
      return false;
  }
}

void TWindowFrame::resizeEvent(QResizeEvent *event) {
  TContentFrame::resizeEvent(event);
  // In placement mode 1 the window stays centred, also when its layout makes it grow.
  if (placementMode == 1) centerInOwner();
}

void TWindowFrame::keyPressEvent(QKeyEvent *event) {
  int key = event->key();
  // Runs before the Enter check; an Escape used here sets key to 0, which skips that check and
  // accepts the event below.
  handleEscapeKey(key);
  // Enter: the default button of the foot.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && OkBtn->isDefault() && !OkBtn->isHidden() &&
      OkBtn->isEnabled()) {
    OkBtn->click();
    key = 0;
  }
  if (key == 0) event->accept();
  else TContentFrame::keyPressEvent(event);
}
