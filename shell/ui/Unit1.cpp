#include "shell/ui/Unit1.h"

#include "shell/ui/GraphicsHelpersQt.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ImportCommon.h"
#include "platform/Files.h"
#include "platform/qt/SleepWatcher.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupServices.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/wmCopyDataUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/FrameSwitchUnit.h"
#include "shell/ui/MainMenuUnitUi.h"
#include "shell/ui/MouseOverUnit.h"
#include "shell/ui/SettingsUnitUi.h"
#include "shell/ui/TransparentFormUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/WebBrowserLazUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

std::array<TPageFactory, kPageCount> pageFactories{};
std::vector<TMainWindowInstaller> mainWindowInstallers;
QPointer<TVaultraForm> vaultraForm;

namespace {

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

struct TTabDesign {
  const char *sheet;    // the tab's name
  const char *caption;  // its German caption
};
const TTabDesign kTabs[kPageCount] = {
    {"LoginSheet", "Login  "},    {"BuildingsSheet", "Gebäude "}, {"DoorsSheet", "Türen"},
    {"CylsSheet", "Zylinder"},    {"GroupsSheet", "Gruppen"},     {"KeysSheet", "Schlüssel"},
    {"CabinetSheet", "Schränke "}, {"PersonsSheet", "Mitarbeiter"}, {"TransferSheet", "Übergabe "},
    {"LimitsSheet", "Fristen "},  {"HistorySheet", "Journal "},   {"UsersSheet", "Benutzer"},
    {"HelpSheet", "Hilfe "},
};

QRect qRect(const TIntRect &r) { return QRect(r.left, r.top, r.width, r.height); }
TIntRect intRect(const QRect &r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Puts a top-level window's outer frame, title bar included, on the given
// bounds. Placed by its inside alone at the top of the work area, a window
// has its title bar above the screen, and with it the only way to move or
// close the window with the mouse. The frame's size is known only once the
// window manager has framed the shown window; until then the fit waits for
// the move that tells it (without a window manager there is no frame and
// nothing to fit).
class TFrameFit : public QObject {
 public:
  static void place(QWidget *window, const QRect &bounds) {
    delete window->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly);
    if (fit(window, bounds)) return;
    // Placed by its frame's corner, the window is moved once it is framed,
    // and that move tells the frame's size.
    window->resize(bounds.size());
    window->move(bounds.topLeft());
    if (window->isVisible()) new TFrameFit(window, bounds);
  }

 private:
  static constexpr const char *kName = "frameFit";
  TFrameFit(QWidget *window, const QRect &bounds) : QObject(window), window_(window), bounds_(bounds) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  // Whether the frame is known and the window was fitted.
  static bool fit(QWidget *window, const QRect &bounds) {
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isNull() || window->isMaximized() || window->isFullScreen()) return false;
    window->resize(bounds.size() - frame);
    window->move(bounds.topLeft());  // the frame's corner
    return true;
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
    if (window_->frameGeometry().size() == window_->geometry().size()) return false;
    window_->removeEventFilter(this);
    fit(window_, bounds_);
    deleteLater();
    return false;
  }
  QWidget *window_;
  QRect bounds_;
};

// The pixmap of the colour strip at the left: from the mode's colour to the
// panel colour, top to bottom.
QPixmap gradientStrip(uint32_t colour) {
  QImage image(32, 256, QImage::Format_RGB888);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 0, 256);
  gradient.setColorAt(0, bgrColor(colour));
  gradient.setColorAt(1, bgrColor(kColourGradientEnd));
  painter.fillRect(image.rect(), gradient);
  return QPixmap::fromImage(image);
}

}  // namespace

// ---- Placeholder page --------------------------------------------------------------------------

TPageNotBuiltFrame::TPageNotBuiltFrame(QWidget *owner) : QFrame(owner) {
  setObjectName("PageNotBuiltFrame");
  auto *layout = new QVBoxLayout(this);
  Notice = new QLabel(this);
  Notice->setObjectName("Notice");
  Notice->setAlignment(Qt::AlignCenter);
  Notice->setWordWrap(true);
  Notice->setText(QStringLiteral("Diese Seite folgt mit einer späteren Version des Programms."));
  layout->addWidget(Notice);
  markAsFrame(this);
  translateForm(this);
}

// ---- The top-level window ----------------------------------------------------------------------

TVaultraWindow::TVaultraWindow() {
  makeDisabledTextsReadable();
  setObjectName("VaultraWindow");
  form = new TVaultraForm(this);
  setCentralWidget(form);
}

TVaultraWindow::~TVaultraWindow() = default;

void TVaultraWindow::closeEvent(QCloseEvent *event) {
  if (form && !form->FormClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---- The tab row for the services --------------------------------------------------------------

int32_t TMainPageControl::activeTab() const { return form->PageControl->currentIndex(); }
bool TMainPageControl::isTabVisible(int32_t tab) const { return form->PageControl->isTabVisible(tab); }
void TMainPageControl::setTabVisible(int32_t tab, bool visible) {
  if (tab < 0 || tab >= kPageCount) return;
  form->PageControl->setTabVisible(tab, visible);
}
void TMainPageControl::setTabCaption(int32_t tab, const std::string &caption) {
  if (tab >= 0 && tab < kPageCount) form->PageControl->setTabText(tab, toQCaption(caption));
}
void TMainPageControl::setEnabled(bool enabled) { form->PageControl->setEnabled(enabled); }
int32_t TMainPageControl::previousTab() const { return form->previousTab_; }

// ---- The main form -----------------------------------------------------------------------------

TVaultraForm::TVaultraForm(TVaultraWindow *owner) : TContentForm(owner), window(owner) {
  setObjectName("VaultraForm");
  setAutoFillBackground(true);
  setAcceptDrops(true);
  BottomColorPanel = new QFrame(this);
  BottomColorPanel->setObjectName("BottomColorPanel");
  BottomColorPanel->setAutoFillBackground(true);
  BottomColorPanel->hide();
  LeftColorImage = new QLabel(this);
  LeftColorImage->setObjectName("LeftColorImage");
  LeftColorImage->setScaledContents(true);
  LeftColorImage->setFixedWidth(32);
  PageControl = new QTabBar(this);
  PageControl->setObjectName("PageControl");
  PageControl->setExpanding(false);
  PageControl->setDrawBase(false);
  for (const TTabDesign &t : kTabs) PageControl->addTab(toQ(t.caption));
  PageControl->setEnabled(false);
  PageControl->hide();
  PageControl->setContextMenuPolicy(Qt::CustomContextMenu);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Raised);
  Bevel1->hide();
  Bevel1->lower();
  LoaderEndTimer = new QTimer(this);
  LoaderEndTimer->setObjectName("LoaderEndTimer");
  LoaderEndTimer->setInterval(100);
  LoaderEndTimer->setSingleShot(true);
  ScrollZoomTimer = new QTimer(this);
  ScrollZoomTimer->setObjectName("ScrollZoomTimer");
  ScrollZoomTimer->setInterval(1);
  ScrollZoomTimer->setSingleShot(true);
  connect(LoaderEndTimer, &QTimer::timeout, this, &TVaultraForm::LoaderEndTimerTimer);
  connect(ScrollZoomTimer, &QTimer::timeout, this, &TVaultraForm::ScrollZoomTimerTimer);
  connect(PageControl, &QTabBar::currentChanged, this, &TVaultraForm::onTabChanged);

  // Both settings items open the settings dialog; the second one on its
  // print templates.
  showSettingsDialogHook = [](int32_t page) {
    if (vaultraForm) showSettingsDialog(vaultraForm, page == 1);
  };
  MainMenu1 = new QMenuBar(window);
  MainMenu1->setObjectName("MainMenu1");
  menu = std::make_unique<TMainMenuUi>(this);
  menu->build(MainMenu1);
  TabPopup = menu->tabPopup;
  connect(PageControl, &QTabBar::customContextMenuRequested, this,
          [this](const QPoint &at) { menu->popupTabMenu(PageControl->mapToGlobal(at)); });
  window->setMenuBar(MainMenu1);

  vaultraForm = this;
  mainWindowAccess = this;
  pageControl = &tabs;
  programLanguageChangedHook = [] {
    if (vaultraForm) vaultraForm->applyLanguage();
  };
  TPageHooks hooks;
  hooks.createPageFrame = [this](int32_t tab) { createPageFrame(tab); };
  hooks.showPage = [this](int32_t tab, bool makeVisible) { showPage(tab, makeVisible); };
  hooks.showPageArea = [this](bool visible) { showPageArea(visible); };
  installPageHooks(hooks);
  qApp->installEventFilter(this);
}

TVaultraForm::~TVaultraForm() {
  qApp->removeEventFilter(this);
  FormDestroy();
}

void TVaultraForm::afterFormCreate1() {
  setMainMenuAttached(false);
  appMainWindow = this;
  for (TMainWindowInstaller install : mainWindowInstallers) install(this);
  zoomEnvironment().setup(this);
  measureFontMetrics(font());
  frameSwitcher()->parent = this;
  if (storedWindowState.empty()) {
    readUserRegistrySetting(storedWindowState, "WindowState");
    if (storedWindowState.size() > 31) storedWindowState.resize(31);
  }
  if (getPgmParams().getParamValue("window") == "small")
    setOptimalWindowSize();
  else
    restoreWindowState(storedWindowState);
  window->show();
}

void TVaultraForm::afterFormCreate2() {
  translateForm(this);
  zoomFormOrFrame(this, 2, [this](TFormZoomer *) { afterZoom(); });
  setZoomMode(LeftColorImage, 4);
  setZoomMode(PageControl, 2);
  {
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const int monitorWidth = screen ? screen->geometry().width() : 1024;
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    QFont probe = font();
    probe.setPointSize(10);
    const int size = baseFontSize(scale, monitorWidth, zoomEnvironment().baseFontSize,
                                  QFontMetrics(probe).horizontalAdvance('X'));
    zoomEnvironment().baseFontSize = size;
    zoomTo(size, false);
  }
  BottomColorPanel->show();
  applyModeColour();
  sleepWatcher = std::make_unique<TSleepWatcher>([this] { powerEvent(); });
  readProgramSettings();
  createPageFrame(tabLogin);
  if (FrameLogin) FrameLogin->afterLogin = afterLogin;
  menu->fillLanguageMenu();
  if (QScreen *screen = window->screen(); screen && screen->geometry().width() < 800)
    showError(getUnit1Phrase(3));
  mouseEventsControls().addControlTree(this);
  // A setup copy of the program carries its install files: they are taken
  // out before the first login.
  TFileSections &sections = getSelfFileSections();
  if (sections.hasSection("MiscSysFiles")) {
    if (programDataFolder.empty() && !determineDataFolder(false, true)) {
      showError(translateText("Der Datenordner konnte nicht angelegt werden.", lngGerman).text);
      shellWindow().terminateApplication();
      return;
    }
    TResultRec result;
    if (installVtTEMPHook) {
      installVtTEMPHook(result);
    } else {
      result.code = rErr;
      result.detail = setupNotBuiltText("installVtTEMP");
    }
    if (result.code >= 10) {
      showError(translateText("Fehler beim Extrahieren von Dateien", lngGerman).text + "\r\r" +
                   getResultMessage(result));
      shellWindow().terminateApplication();
      return;
    }
    if (getPgmSet().dataFolder.empty()) getPgmSet().dataFolder = programDataFolder;
    if (!openDatabaseIfNeeded()) {
      showCannotCreateDatabase();
      shellWindow().terminateApplication();
      return;
    }
    bringToFront();
  }
  showLoginScreen(true);
  LoaderEndTimer->start();
}

// ---- Layout ------------------------------------------------------------------------------------

void TVaultraForm::resizeEvent(QResizeEvent *event) {
  TContentForm::resizeEvent(event);
  FormResize();
}

void TVaultraForm::FormResize() { layoutPageArea(); }

QSize TVaultraForm::minimumSizeHint() const {
  QSize page(0, 0);
  for (QWidget *widget : pageWidgets)
    if (widget) page = page.expandedTo(widget->minimumSizeHint());
  const QSize own = TContentForm::minimumSizeHint();
  // The tab row shows every tab shown whole, without scroll arrows that
  // would hide a tab's first letters.
  if (!PageControl->isHidden()) page.setWidth(std::max(page.width(), PageControl->sizeHint().width()));
  if (page.isEmpty()) return own;
  const TIntRect client = clientSizeForPages(page.width(), page.height(), zoomY(14));
  return QSize(client.width, client.height).expandedTo(own);
}

bool TVaultraForm::event(QEvent *event) {
  // A page whose needs changed (texts, buttons shown) asks its parent to lay
  // out again; the window's minimum follows.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return TContentForm::event(event);
}

void TVaultraForm::layoutPageArea() {
  // The page area grows with the zoomed font: measured in the font in force.
  const QFontMetrics metrics(font());
  const int charWidth = std::max(charWidthX, metrics.horizontalAdvance('X'));
  const int textHeight = std::max(textHeightX, metrics.boundingRect(QStringLiteral("X,")).height());
  const TPageAreaLayout l =
      ::layoutPageArea(width(), height(), charWidth, textHeight, zoomY(14), LeftColorImage->width());
  // The tabs stand on the page area's frame; the rest of the tab row's
  // height stays the window's colour.
  QRect tabRow = qRect(l.pageControl);
  // Never below the bar's own minimum: a bar made taller than its place
  // would reach down over the page.
  const int tabHeight =
      std::min(tabRow.height(), std::max(PageControl->sizeHint().height(), PageControl->minimumHeight()));
  tabRow.setTop(tabRow.bottom() + 1 - tabHeight);
  PageControl->setGeometry(tabRow);
  frameSwitcher()->setBounds(l.frames.left, l.frames.top, l.frames.width, l.frames.height);
  Bevel1->setGeometry(qRect(l.bevel));
  if (demoTourServices) demoTourServices->placeOverlay();
  BottomColorPanel->setGeometry(0, height() - std::max(0, l.bottomPanelHeight), width(),
                                std::max(0, l.bottomPanelHeight));
  LeftColorImage->setGeometry(qRect(l.leftImage));
}

void TVaultraForm::afterZoom() {
  PageControl->setMinimumHeight(zoomY(14) + 22);
  layoutPageArea();
}

void TVaultraForm::applyModeColour() {
  const uint32_t colour = modeColour();
  QPalette p = palette();
  p.setColor(QPalette::Window, bgrColor(colour));
  setPalette(p);
  if (shownColour_ != colour || LeftColorImage->pixmap().isNull()) {
    shownColour_ = colour;
    QPalette bottom = BottomColorPanel->palette();
    bottom.setColor(QPalette::Window, bgrColor(colour));
    BottomColorPanel->setPalette(bottom);
    LeftColorImage->setPixmap(gradientStrip(colour));
  }
}

std::string TVaultraForm::windowStateText() const {
  return ::windowStateText(window->isMaximized(), intRect(window->geometry()));
}

void TVaultraForm::restoreWindowState(const std::string &text) {
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect all = screen ? screen->geometry() : work;
  const TWindowPlacement p =
      restoreWindowPlacement(text, intRect(work), all.width(), all.height(), window->width(), window->height());
  switch (p.kind) {
    case TWindowPlacement::maximize:
      window->setGeometry(qRect(p.rect));
      window->setWindowState(window->windowState() | Qt::WindowMaximized);
      break;
    case TWindowPlacement::centre: window->move(p.rect.left, p.rect.top); break;
    case TWindowPlacement::bounds: window->setGeometry(qRect(p.rect)); break;
  }
}

void TVaultraForm::setOptimalWindowSize() {
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect bounds = qRect(optimalWindowBounds(intRect(work)));
  // A window not shown yet takes its bounds first. Shown at its default size
  // and resized then, it keeps the small size until the window system
  // answers, and what opens meanwhile (the wait panel of a past day's
  // rebuild) is laid out in a corner of the small window.
  if (!window->isVisible()) TFrameFit::place(window, bounds);
  window->showNormal();
  // The bounds are meant for the whole window, its frame included.
  TFrameFit::place(window, bounds);
}

// ---- Pages -------------------------------------------------------------------------------------

void TVaultraForm::createPageFrame(int32_t tab) {
  if (tab < 0 || tab >= kPageCount || pageWidgets[static_cast<size_t>(tab)]) return;
  QWidget *widget = pageFactories[static_cast<size_t>(tab)] ? pageFactories[static_cast<size_t>(tab)](this) : nullptr;
  if (!widget) widget = new TPageNotBuiltFrame(this);
  widget->hide();
  widget->setParent(this);
  pageWidgets[static_cast<size_t>(tab)] = widget;
  auto *page = dynamic_cast<TPage *>(widget);
  if (!page || !setPageFrame(tab, page)) return;
  if (tab == tabHelp) zoomFormOrFrame(widget, 2);
  page->setupPage();
  switch (tab) {
    case tabDoors:
    case tabCylinders:
    case tabKeys:
    case tabPersons: refillBuildingFilterCombos(); [[fallthrough]];
    case tabBuildings:
    case tabGroups:
    case tabCabinets: refillKeysystemCombos(); break;
    default: break;
  }
  if (tab == tabKeys && FrameKeys) {
    FrameKeys->setViewMode(4);
    FrameKeys->applyTexts();
    FrameKeys->refreshList();
  } else if (auto *mother = dynamic_cast<TFrameMotherPage *>(page)) {
    mother->refreshList();
  } else if (tab == tabTransfer && FrameTransfer) {
    FrameTransfer->createHelpBrowser();
  }
}

void TVaultraForm::showPage(int32_t tab, bool makeVisible) {
  if (tab < 0 || tab >= kPageCount) return;
  createPageFrame(tab);
  if (!PageControl->isTabVisible(tab)) {
    if (!makeVisible) return;
    PageControl->setTabVisible(tab, true);
  }
  if (PageControl->currentIndex() != tab) {
    PageControl->setCurrentIndex(tab);  // onTabChanged shows the frame
  } else {
    showPageFrame(tab, true);
  }
}

void TVaultraForm::showPageArea(bool visible) {
  PageControl->setVisible(visible);
  frameSwitcher()->setVisible(visible);
  Bevel1->setVisible(visible);
}

void TVaultraForm::onTabChanged(int tab) {
  // The tab left becomes the previous one unless it was Help.
  if (lastTab_ >= 0 && lastTab_ != tabHelp && lastTab_ != tab) previousTab_ = lastTab_;
  lastTab_ = tab;
  PageControlChange(tab);
}

void TVaultraForm::PageControlChange(int tab) {
  if (tab < 0) return;
  createPageFrame(tab);
  // The arrow keys on the focused tab bar go from page to page and leave the
  // focus there. Any other switch takes the focus into the page: it would
  // otherwise stay behind on the bar, or go with the page left to whatever
  // follows it. A click on a tab counts as another switch even when the bar
  // holds the focus already (an abort that disabled the focused button
  // passes it on to the bar).
  showPageFrame(tab, !steppingByTabKeys_);
}

void TVaultraForm::showPageFrame(int tab, bool focusInto) {
  frameSwitcher()->show(pageWidgets[static_cast<size_t>(tab)]);
  if (focusInto) focusPageStart(tab);
}

// The window's own focus widget is asked, not the application's: a page may
// be switched from another window (the demo data window), and its focus is
// then set for when the person comes back to the main window.
void TVaultraForm::focusPageStart(int tab) {
  QWidget *frame = pageWidgets[static_cast<size_t>(tab)];
  if (!frame || !frame->isVisible()) return;
  auto focusInFrame = [frame] {
    QWidget *focus = frame->window()->focusWidget();
    return focus && (focus == frame || frame->isAncestorOf(focus)) && isShowingAndEnabled(focus);
  };
  if (focusInFrame()) return;
  if (auto *page = dynamic_cast<TPage *>(frame)) page->focusPageStart();
  if (focusInFrame()) return;
  // The page's first field in the order Tab goes.
  for (QWidget *w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain())
    if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && isShowingAndEnabled(w)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
}

// ---- Language ----------------------------------------------------------------------------------

void TVaultraForm::applyLanguage() {
  menu->applyLanguage();
  for (int tab = 0; tab < kPageCount; ++tab)
    PageControl->setTabText(tab, toQ(translateText(kTabs[tab].caption, lngGerman).text));
  PageControl->setTabText(tabBuildings, toQCaption(className(2, true).text + " "));
  PageControl->setTabText(tabDoors, toQCaption(className(3, true).text + " "));
  PageControl->setTabText(tabCylinders, toQ(termCylinders().text + " "));
  PageControl->setTabText(tabKeys, toQ(termKeys().text + " "));
  PageControl->setTabText(tabPersons, toQCaption(className(5, true).text + " "));
  PageControl->setTabText(tabUsers, toQ(termUsers().text + " "));
  if (FrameLogin) FrameLogin->applyTexts();
  if (FrameUsers) FrameUsers->applyTexts();
  for (TFrameMotherPage *page : {static_cast<TFrameMotherPage *>(FrameBuildings2), static_cast<TFrameMotherPage *>(FrameDoors2),
                                 static_cast<TFrameMotherPage *>(FrameCyls), FrameGroups, FrameCabinet,
                                 static_cast<TFrameMotherPage *>(FramePersons)})
    if (page) page->applyLanguage();
  if (FrameKeys) FrameKeys->applyTexts();
  if (FrameTransfer) FrameTransfer->applyTexts();
  refreshTransferHelpPage();
  if (FrameLimits) FrameLimits->applyTexts();
  if (FrameHistory) FrameHistory->applyTexts();
  reshowHelpPage();
  updateWindowCaption();
  if (demoTourServices) demoTourServices->applyTexts();
  refillKeysystemCombos();
  refillBuildingFilterCombos();
  if (handoverServices) {
    handoverServices->retranslateBasketWindow();
    handoverServices->retranslateKeysAndHoldersWindow();
  }
  applyLanguageToWindowFrames();
}

void TVaultraForm::showHelpPage(const std::string &page) {
  const std::string path = getHelpFilePath(page, true);
  if (path.empty()) return;
  if (!helpBuffer) helpBuffer = std::make_unique<TUrlBuffer>();
  helpBuffer->url = path;
  if (helpBuffer->browser) helpBuffer->loadFile(path, true);
  helpPageName = page;
}

void TVaultraForm::reshowHelpPage() {
  if (helpPageName.empty()) return;
  if (!helpBuffer || getHelpFilePath(helpPageName, false) != helpBuffer->url) showHelpPage(helpPageName);
}

// ---- Closing -----------------------------------------------------------------------------------

bool TVaultraForm::FormClose() {
  if (importRunning()) {
    // The import below on the stack stops after its current row and saves;
    // the window stays until then.
    requestImportStop();
    return false;
  }
  if (!applicationTerminating) {
    if (auto *top = qobject_cast<TWindowFrame *>(topWindowFrame()); top && top->loopStatus) {
      top->requestClose(11);
      return false;
    }
  }
  if (!TContentForm::closeAllWindowFrames()) {
    QApplication::beep();
    return false;
  }
  if (!applicationTerminating) {
    if (warnIfInputActive()) return false;
    warnIfBusy();
  }
  std::string windowSwitch;
  if (getPgmParams().findParam("window", windowSwitch) == 0) {
    const std::string state = windowStateText();
    if (state != storedWindowState) {
      storeUserRegistrySetting("WindowState", state);
      storedWindowState = state;
    }
  }
  PageControl->setEnabled(false);
  return true;
}

void TVaultraForm::FormDestroy() {
  if (vaultraForm != this) return;
  destroying = true;
  TContentForm::closeAllWindowFrames();
  if (DB && DB->isOpen) DB->closeDatabase();
  closeLocksmithDatabase();
  if (TLogFilesList *files = actionJournal().files()) files->flushAll(true, true);
  vaultraForm = nullptr;
  if (mainWindowAccess == this) mainWindowAccess = nullptr;
  if (pageControl == &tabs) pageControl = nullptr;
  installPageHooks(TPageHooks());
  programLanguageChangedHook = nullptr;
  loadToolkitTranslations(lngEnglish);
  for (TMainWindowInstaller install : mainWindowInstallers) install(nullptr);
  showSettingsDialogHook = nullptr;
  for (int tab = 0; tab < kPageCount; ++tab)
    if (TPage *page = pageFrameOfTab(tab)) forgetPageFrame(page);
  if (appMainWindow == this) appMainWindow = nullptr;
  removeFormTranslator(this);
}

// ---- Timers and events -------------------------------------------------------------------------

void TVaultraForm::LoaderEndTimerTimer() {
  LoaderEndTimer->stop();
  closeLoaderSplash();
  receiveForm = std::make_unique<TReceiveForm>();
  receiveForm->OnReceive = [this](TReceiveForm *form) { onCopyDataReceived(form, [this] { bringToFront(); }); };
  startReceiving(receiveForm.get(), kCommWindowEndpoint);
}

void TVaultraForm::bringToFront() {
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

void TVaultraForm::powerEvent() {
  if (readOnlyMode || !vaultraForm) return;
  if (logout(true) || !importRunning()) return;
  // The running import was asked to stop after its current row: the logout
  // follows once it has saved and given its locks back.
  QTimer::singleShot(100, this, [this] { powerEvent(); });
}

void TVaultraForm::ScrollZoomTimerTimer() {
  ScrollZoomTimer->stop();
  if (pendingZoomStep == 0) return;
  showTransparentOverlay(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
  zoomBy(pendingZoomStep, true);
  hideTransparentOverlay();
  pendingZoomStep = 0;
}

bool TVaultraForm::eventFilter(QObject *watched, QEvent *event) {
  auto *widget = qobject_cast<QWidget *>(watched);
  // Every other window of the program opens wide enough for the window
  // system to show its whole title.
  if (event->type() == QEvent::Show && widget && widget->isWindow() && widget != window &&
      (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window || widget->windowType() == Qt::Tool) &&
      !(widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    keepTitleWhole(widget);
    // Again once the window sized itself while it showed (a message box does).
    QTimer::singleShot(0, widget, [widget] { keepTitleWhole(widget); });
  }
  if (!widget || widget->window() != window) return TContentForm::eventFilter(watched, event);
  if (watched == PageControl && stepTabsOverHidden(event)) return true;
  if (event->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (messageLoopDepth > 0) return true;
    if (wheel->modifiers() & Qt::ControlModifier) {
      if (!ScrollZoomTimer->isActive() && pendingZoomStep == 0) {
        pendingZoomStep = wheel->angleDelta().y() < 1 ? -2 : 2;
        ScrollZoomTimer->start();
      }
      return true;
    }
  } else if (event->type() == QEvent::KeyPress && (watched == QApplication::focusWidget() || watched == window)) {
    // Seen once, at its first receiver: a key passed on to a parent comes by again.
    auto *key = static_cast<QKeyEvent *>(event);
    bool handled = false;
    keyDown(key->key(), key->modifiers(), handled);
    if (handled) return true;
  }
  return TContentForm::eventFilter(watched, event);
}

// The tab bar's own arrow keys and wheel step onto hidden tabs too (pages
// the user switched off in the view menu, or the login page): they go to
// the next tab shown instead, and stay put at either end.
bool TVaultraForm::stepTabsOverHidden(QEvent *event) {
  int step = 0;
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    step = (key == Qt::Key_Left) != (PageControl->layoutDirection() == Qt::RightToLeft) ? -1 : 1;
  } else if (event->type() == QEvent::Wheel) {
    const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
    const int amount = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    if (amount == 0 || messageLoopDepth > 0 || (static_cast<QWheelEvent *>(event)->modifiers() & Qt::ControlModifier))
      return false;
    step = amount > 0 ? -1 : 1;
  } else {
    return false;
  }
  for (int tab = PageControl->currentIndex() + step; tab >= 0 && tab < PageControl->count(); tab += step)
    if (PageControl->isTabVisible(tab) && PageControl->isTabEnabled(tab)) {
      steppingByTabKeys_ = event->type() == QEvent::KeyPress;
      PageControl->setCurrentIndex(tab);
      steppingByTabKeys_ = false;
      break;
    }
  return true;
}

void TVaultraForm::keyDown(int key, Qt::KeyboardModifiers, bool &handled) {
  if (TWindowFrame *top = qobject_cast<TWindowFrame *>(topWindowFrame())) {
    int k = key == Qt::Key_Escape ? 27 : key;
    top->handleEscapeKey(k);
    handled = k == 0;
    return;
  }
  if (topWindowFrame() || (overlay && overlay->isVisible())) return;
  const int32_t tab = PageControl->currentIndex();
  if (key == Qt::Key_Escape) {
    handled = true;
    if (tab == tabKeys && FrameKeys && FrameKeys->isEditing()) {
      FrameKeys->KeyCancelBtnClick();
    } else if (tab == tabUsers && FrameUsers && FrameUsers->isEditing()) {
      FrameUsers->UserCancelBtnClick();
    } else if (tab >= tabBuildings && tab <= tabPersons && tab != tabKeys) {
      auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab));
      if (page && page->isEditing())
        page->CancelBtnClick();
      else
        showPreviousPage(tab);
    } else {
      showPreviousPage(tab);
    }
    return;
  }
  if (tab == tabDoors && FrameDoors2) {
    int32_t k = key;
    FrameDoors2->handleKeyDown(k, 0);
    if (k == 0) {
      handled = true;
      return;
    }
    FrameDoors2->keyPress(k);
    handled = k == 0;
  }
}

void TVaultraForm::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVaultraForm::dropEvent(QDropEvent *event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  uiHooks().showMessage(TMsgKind::Custom, "", std::to_string(urls.size()));
  uiHooks().showMessage(TMsgKind::Custom, "", fromQ(urls.first().toLocalFile()));
}

bool TVaultraForm::drawToBitmap(QImage *bitmap) {
  LeftColorImage->hide();
  BottomColorPanel->hide();
  const bool painted = paintFormClientToBitmap(this, bitmap);
  LeftColorImage->show();
  BottomColorPanel->show();
  return painted;
}

bool TVaultraForm::saveScreenshot(const QString &fileName) {
  QWidget *frame = frameSwitcher()->current;
  QRect area = frame ? frame->geometry() : rect();
  area.adjust(-2, -42, 4, 70);
  area = area.intersected(rect());
  const QImage image = grab(area).toImage().convertToFormat(QImage::Format_RGB888);
  // The picture is made in memory and then replaces the file whole, so a
  // failed write leaves an earlier file of that name as it was.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  TFsError err;
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG") ||
      !fsReplaceFile(fromQ(fileName), bytes.constData(), size_t(bytes.size()), TFsReplaceOptions(), &err)) {
    showError(getUnit1Phrase(17) + "\r" + fromQ(fileName));
    return false;
  }
  return true;
}

// ---- TMainWindowAccess -------------------------------------------------------------------------

void TVaultraForm::hideFrameUnlessLogin() {
  QWidget *login = pageWidgets[tabLogin];
  if (frameSwitcher()->current && frameSwitcher()->current != login) frameSwitcher()->current->hide();
}

void TVaultraForm::setMainMenuAttached(bool attached) { MainMenu1->setVisible(attached); }

void TVaultraForm::setWindowCaption(const std::string &caption) { window->setWindowTitle(toQ(caption)); }

bool TVaultraForm::closeAllWindowFrames(bool terminating) {
  const bool saved = applicationTerminating;
  if (terminating) applicationTerminating = true;
  const bool closed = TContentForm::closeAllWindowFrames();
  applicationTerminating = saved;
  return closed;
}

void TVaultraForm::closeOpenFileDialog() { ::closeOpenFileDialog(); }

void TVaultraForm::setPreviousTab(int32_t tab) { previousTab_ = tab; }

void TVaultraForm::focusLoginField() {
  QWidget *login = pageWidgets[tabLogin];
  if (!login) return;
  auto *combo = login->findChild<QWidget *>("LoginNameCombo");
  auto *password = login->findChild<QWidget *>("LoginPWEd");
  auto *comboBox = qobject_cast<QComboBox *>(combo);
  if (comboBox && comboBox->count() > 0)
    comboBox->setFocus();
  else if (password)
    password->setFocus();
}

void TVaultraForm::setMainWindowVisible(bool visible) {
  if (visible) {
    window->show();
    bringToFront();
  } else {
    window->hide();
  }
}

void TVaultraForm::setLeftColorImageVisible(bool visible) { LeftColorImage->setVisible(visible); }

bool TVaultraForm::pageBuildable(int32_t tab) const {
  return tab >= 0 && tab < kPageCount && pageFactories[static_cast<size_t>(tab)] != nullptr;
}

bool TVaultraForm::pageShown() const { return frameSwitcher()->current != nullptr; }

void TVaultraForm::closeMainWindow() { window->close(); }

void TVaultraForm::beginWait() {
  delete waitPanel_.data();
  waitPanel_ = showWaitPanel(this, UnitVT100::phraseText(45), "");
}

void TVaultraForm::endWait() { delete waitPanel_.data(); }
