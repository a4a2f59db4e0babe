#pragma once
// The main window: a row of thirteen tabs with one page frame below it at a
// time, the main menu, the colour of the mode, the window's size and place
// between runs, the loader signal and the hand-over from a second start,
// and the forced logout before the computer sleeps.
//
// TVaultraForm is the content form the pages and window frames live on; it
// sits as the central widget in TVaultraWindow, the top-level window that
// carries the menu bar. The rules the window follows without needing a
// window are in shell/MainWindowUnit, the login cycle in
// shell/LoginLogoutUnit, the menu commands in shell/MainMenuUnit and
// shell/ui/MainMenuUnitUi; this unit wires them to the widgets.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shell/MainWindowUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ui/ContentFormUnit.h"

class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QTabBar;
class QTimer;
class TMainMenuUi;
class TReceiveForm;
class TSleepWatcher;
class TUrlBuffer;
class TVaultraForm;

// The page of a tab: made by the part of the program that builds it. The
// widget must implement the tab's page interface (PageFramesUnit.h). A tab
// without a factory keeps its place and shows a notice instead.
using TPageFactory = QWidget *(*)(QWidget *owner);
extern std::array<TPageFactory, kPageCount> pageFactories;

// Other parts of the program whose windows and services live on the main
// window: each is called with the main form once it exists and with nullptr
// when it goes. The program's main lists them.
using TMainWindowInstaller = void (*)(TContentForm *mainForm);
extern std::vector<TMainWindowInstaller> mainWindowInstallers;

// What a tab shows whose page is not built yet.
class TPageNotBuiltFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TPageNotBuiltFrame(QWidget *owner);
  QLabel *Notice;
};

// The top-level window: the menu bar and the main form.
class TVaultraWindow : public QMainWindow {
  Q_OBJECT
 public:
  TVaultraWindow();
  ~TVaultraWindow() override;
  TVaultraForm *form;

 protected:
  void closeEvent(QCloseEvent *event) override;
};

// The tab row as the shell's services see it.
class TMainPageControl : public TPageControlAccess {
 public:
  explicit TMainPageControl(TVaultraForm *form) : form(form) {}
  TVaultraForm *form;
  int32_t activeTab() const override;
  bool isTabVisible(int32_t tab) const override;
  void setTabVisible(int32_t tab, bool visible) override;
  void setTabCaption(int32_t tab, const std::string &caption) override;
  void setEnabled(bool enabled) override;
  int32_t previousTab() const override;
};

class TVaultraForm : public TContentForm, public TMainWindowAccess {
  Q_OBJECT
 public:
  explicit TVaultraForm(TVaultraWindow *window);
  ~TVaultraForm() override;

  TVaultraWindow *window;
  QFrame *BottomColorPanel;
  QLabel *LeftColorImage;
  QTabBar *PageControl;
  QFrame *Bevel1;
  QMenuBar *MainMenu1;
  QTimer *LoaderEndTimer;
  QTimer *ScrollZoomTimer;
  QMenu *TabPopup;
  std::unique_ptr<TMainMenuUi> menu;
  std::unique_ptr<TReceiveForm> receiveForm;
  std::unique_ptr<TSleepWatcher> sleepWatcher;
  std::unique_ptr<TUrlBuffer> helpBuffer;
  std::array<QPointer<QWidget>, kPageCount> pageWidgets;
  int32_t previousTab_ = -1;
  int32_t lastTab_ = -1;
  bool steppingByTabKeys_ = false;  // the arrow keys on the tab bar change the tab
  int32_t pendingZoomStep = 0;
  std::string storedWindowState;  // at most 31 characters
  std::string helpPageName;       // the help page shown last

  // Start-up, called by the program block.
  void afterFormCreate1();
  void afterFormCreate2();

  // Window events.
  void FormResize();
  // False keeps the window open.
  bool FormClose();
  void FormDestroy();
  void PageControlChange(int tab);
  // The page of the tab to the front, the focus into it (see the .cpp).
  void showPageFrame(int tab, bool focusInto);
  void focusPageStart(int tab);
  void afterZoom();
  void LoaderEndTimerTimer();
  void ScrollZoomTimerTimer();
  // The computer is about to sleep.
  void powerEvent();

  // The page hooks.
  void createPageFrame(int32_t tab);
  void showPage(int32_t tab, bool makeVisible);
  void showPageArea(bool visible);

  std::string windowStateText() const;
  void restoreWindowState(const std::string &text);
  void setOptimalWindowSize();
  void layoutPageArea();
  // The pages are placed by hand, so the window learns from them how small
  // it may become: no page is squeezed below what its texts need.
  QSize minimumSizeHint() const override;
  // Captions after a language change.
  void applyLanguage();
  void reshowHelpPage();
  // Raises the window after a second start asked for it.
  void bringToFront();
  bool drawToBitmap(QImage *bitmap) override;
  // The screenshot of the page area into a file; false (after a message)
  // when it could not be saved.
  bool saveScreenshot(const QString &fileName);

  // TMainWindowAccess
  void hideFrameUnlessLogin() override;
  void setMainMenuAttached(bool attached) override;
  void applyModeColour() override;
  void setWindowCaption(const std::string &caption) override;
  bool closeAllWindowFrames(bool terminating) override;
  void closeOpenFileDialog() override;
  void setPreviousTab(int32_t tab) override;
  void focusLoginField() override;
  void setMainWindowVisible(bool visible) override;
  void setLeftColorImageVisible(bool visible) override;
  bool pageBuildable(int32_t tab) const override;
  bool pageShown() const override;
  void closeMainWindow() override;
  void showHelpPage(const std::string &page) override;
  void beginWait() override;
  void endWait() override;

  TMainPageControl tabs{this};

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool stepTabsOverHidden(QEvent *event);
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void keyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
  void onTabChanged(int tab);
  QPointer<QWidget> waitPanel_;
  uint32_t shownColour_ = 0;
  bool changingTab_ = false;
};

// The main window of the program (nullptr before it exists and after it is gone).
extern QPointer<TVaultraForm> vaultraForm;
