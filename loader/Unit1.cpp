/*
 * Shows the splash and starts the main program from a short timer, so that the event loop can
 * paint the window first. After the launch the end can come from the main program's message, from
 * the end of the child process or from a click. The first two go through endAfterMinimum, which
 * keeps the splash up for its least time, while a click closes at once. The flag terminating_
 * carries an end asked for during the "wait" delay over to the end of the launch.
 */
#include "loader/Unit1.h"

#include <QApplication>
#include <QBitmap>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <unistd.h>

#include "loader/LoaderRules.h"
#include "platform/Process.h"

// The splash picture is compiled into the loader's library.
static void initLoaderResources() { Q_INIT_RESOURCE(Loader); }

TVaultraLoaderForm::TVaultraLoaderForm(const std::string &loaderFile, const TPgmParams &params, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      loaderFile_(loaderFile),
      params_(params.items()) {
  // Must come before the picture is loaded below, as resources inside a static library are not
  // registered by themselves.
  initLoaderResources();
  setObjectName("VaultraLoaderForm");
  setWindowTitle("Loading Vaultra");
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(232, 232, 232));
  setPalette(palette);
  setAutoFillBackground(true);

  VTImage = new QLabel(this);
  VTImage->setObjectName("VTImage");
  VTImage->setPixmap(QPixmap(":/loader/Splash.jpg"));
  VTImage->adjustSize();

  ErrPanel = new QLabel("File not found", this);
  ErrPanel->setObjectName("ErrPanel");
  QFont font("Arial");
  font.setPixelSize(16);
  font.setBold(true);
  ErrPanel->setFont(font);
  ErrPanel->setAlignment(Qt::AlignCenter);
  ErrPanel->setStyleSheet("QLabel { color: #800000; background: white; border: none; }");
  ErrPanel->setGeometry(68, 180, 174, 37);
  ErrPanel->hide();

  ExecTimer = new QTimer(this);
  ExecTimer->setObjectName("ExecTimer");
  ExecTimer->setInterval(100);
  ExecTimer->setSingleShot(true);
  connect(ExecTimer, &QTimer::timeout, this, [this] { ExecTimerTimer(); });
  TerminateTimer = new QTimer(this);
  TerminateTimer->setObjectName("TerminateTimer");
  TerminateTimer->setSingleShot(true);
  // The splash's least time is a promise: a coarse timer may fire up to 5 %
  // early.
  TerminateTimer->setTimerType(Qt::PreciseTimer);
  connect(TerminateTimer, &QTimer::timeout, this, [this] { TerminateTimerTimer(); });
  ChildTimer = new QTimer(this);
  ChildTimer->setInterval(100);
  connect(ChildTimer, &QTimer::timeout, this, [this] { watchChild(); });

  // Comes last because it uses the picture label and starts ExecTimer.
  FormCreate();
}

TVaultraLoaderForm::~TVaultraLoaderForm() = default;

bool TVaultraLoaderForm::listen() {
  if (!listener_.open(kLoaderEndpoint)) return false;
  // The handler's result is the answer the sender gets.
  listener_.setHandler([this](const TIpcMessage &message) { return WMCopyData(message.code); });
  return true;
}

void TVaultraLoaderForm::FormCreate() {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  VTImage->move(0, 0);
  // When the picture cannot be loaded, the window still gets a usable size of 320 by 320.
  const QSize size = VTImage->pixmap().isNull() ? QSize(320, 320) : VTImage->pixmap().size();
  setFixedSize(size);
  // A round window; without a mask the splash stays square.
  setMask(QRegion(0, 0, size.width() + 1, size.height() + 1, QRegion::Ellipse));
  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  // The least display time counts from here, so the 100 ms before the launch and any "wait" delay
  // are part of it.
  startTime_ = monotonicMs();
  ExecTimer->start();
}

void TVaultraLoaderForm::ExecTimerTimer() {
  ExecTimer->stop();  // from now on a click closes the splash
  waitSteps_ = handleWaitParam(params_);
  if (waitSteps_ > 0) {
    setProcessPriorityClass(kNormalPriorityClass);
    // Each step sleeps 250 ms and then handles pending events, so a click or message takes effect
    // after at most about one step. It ends the waiting, but the main program is still started
    // below.
    for (int i = 0; i < waitSteps_ && !terminating_; ++i) {
      QThread::msleep(kWaitStepMs);
      QApplication::processEvents();
    }
  }
  const std::string program = mainProgramPath(loaderFile_);
  // A missing or non-executable program shows the error panel; no timer is started, so the splash
  // stays.
  if (::access(program.c_str(), X_OK) != 0) {
    ErrPanel->show();
    ErrPanel->raise();
    QApplication::restoreOverrideCursor();
    return;  // stays until clicked
  }
  arguments_ = mainProgramArguments(params_);
  const TProcessResult result = startProcess(program, arguments_);
  setProcessPriorityClass(kNormalPriorityClass);
  if (result.started) {
    childPid_ = result.pid;
    // The child is polled from now on, in case it ends without sending its message.
    ChildTimer->start();
  } else {
    endAfterMinimum();  // nothing will ever signal
  }
  // An end asked for during the delay is completed here, after the launch.
  if (terminating_) terminate();
}

void TVaultraLoaderForm::watchChild() {
  int exitCode = 0;
  if (childPid_ > 0 && waitForProcess(childPid_, 0, exitCode)) {
    ChildTimer->stop();
    // Marks the child as finished, so started() is false from now on and the process is not waited
    // for twice.
    childPid_ = 0;
    endAfterMinimum();  // ended without its message
  }
}

int32_t TVaultraLoaderForm::WMCopyData(uint64_t code) {
  if (code == kCodeMainProgramUp) endAfterMinimum();
  return 1;
}

void TVaultraLoaderForm::endAfterMinimum() {
  // After 300 ms the timer gets 900 ms. A second call at 500 ms restarts it with 700, so the end
  // still falls at 1200.
  const int64_t rest = terminateDelayMs(monotonicMs() - startTime_);
  if (rest <= 0) {
    terminate();
  } else {
    TerminateTimer->setInterval(int(rest));
    TerminateTimer->start();
  }
}

void TVaultraLoaderForm::TerminateTimerTimer() {
  TerminateTimer->stop();
  terminate();
}

void TVaultraLoaderForm::terminate() {
  // Set before the check, so that a message arriving before the launch is remembered and the
  // launch code finishes the job.
  terminating_ = true;
  if (ExecTimer->isActive()) return;  // the launch still runs; it ends the loader afterwards
  ChildTimer->stop();
  QApplication::restoreOverrideCursor();
  close();
  QApplication::exit(0);
}

void TVaultraLoaderForm::FormClick() {
  if (ExecTimer->isActive()) return;  // the first 100 ms
  // Also stops a running "wait" loop. The least display time does not apply to a click.
  terminating_ = true;
  close();
  QApplication::exit(0);
}

void TVaultraLoaderForm::mousePressEvent(QMouseEvent *event) {
  QWidget::mousePressEvent(event);
  FormClick();
}
