/*
 * Shows the demo tour on top of the host window. The tour object decides on the steps and calls
 * back through the view methods here, while the two buttons drive it with runStep and end.
 * showText builds the labels and sizes the panel, outline picks the controls to point at, and
 * layout puts panel, buttons and bars in place from that state. The event filter repeats the
 * layout when the host is resized or a target is shown or hidden. theTour is the single instance,
 * reached through liveTour, which drops it once its host is gone.
 */
#include "shell/ui/DemoTourUnitUi.h"

#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/ZoomUnit.h"

namespace {

std::unique_ptr<TDemoTourUi> theTour;

QFrame *yellow(QWidget *parent, const char *name) {
  auto *f = new QFrame(parent);
  f->setObjectName(name);
  f->setAutoFillBackground(true);
  QPalette palette = f->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 0));
  f->setPalette(palette);
  f->hide();
  return f;
}

// A null page frame, or one that is no widget, gives nullptr, which the callers test for.
QWidget *pageWidget(int32_t tab) { return dynamic_cast<QWidget *>(pageFrameOfTab(tab)); }

// Zooming works in whole pixels, so 1000 is zoomed to keep three decimals: 1250 gives 1.25.
double zoomFactor() { return zoomX(1000) / 1000.0; }

}  // namespace

QWidget *tourTargetWidget(const TTourTarget &target) {
  if (target.none()) return nullptr;
  QWidget *page = pageWidget(target.tab);
  if (!page) return nullptr;
  QWidget *w = page->findChild<QWidget *>(QString::fromUtf8(target.name));
  // Visibility is judged relative to the page, so a control counts even while its whole page is
  // hidden; one hidden within the page does not.
  return w && w->isVisibleTo(page) ? w : nullptr;
}

TDemoTourUi::TDemoTourUi(QWidget *hostWidget) : host(hostWidget) {
  TourPanel = yellow(hostWidget, "TourPanel");
  TourPanel->setFont(hostWidget->font());
  TourPanel->resize(700, 200);
  NextBtn = new QPushButton(QString::fromStdString(demoTourPhrase(1)), TourPanel);
  NextBtn->setObjectName("NextBtn");
  EndBtn = new QPushButton(QString::fromStdString(demoTourPhrase(2)), TourPanel);
  EndBtn->setObjectName("EndBtn");
  const char *names[4] = {"TourBarTop", "TourBarLeft", "TourBarRight", "TourBarBottom"};
  for (size_t i = 0; i < 4; ++i) {
    bars[i] = yellow(hostWidget, names[i]);
    bars[i]->resize(12, 12);
  }
  connect(NextBtn, &QPushButton::clicked, this, [this] { tour.runStep(); });
  connect(EndBtn, &QPushButton::clicked, this, [this] { tour.end(); });
  hostWidget->installEventFilter(this);
}

TDemoTourUi::~TDemoTourUi() {
  // The host may have died first, in which case the pointer is null and there is no filter to
  // remove.
  if (host) host->removeEventFilter(this);
}

bool TDemoTourUi::eventFilter(QObject *watched, QEvent *event) {
  if (watched == host && event->type() == QEvent::Resize) layout();
  // A page made while the tour runs (the person clicks its tab) lands on top
  // of the window's children: the panel and the outline stay above it.
  if (watched == host && event->type() == QEvent::ChildAdded) raiseOverlay();
  // The outline goes with the page of its control and comes back with it.
  if ((watched == target || watched == secondTarget) &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    layout();
  // The filter only watches: the events still reach their widgets.
  return QObject::eventFilter(watched, event);
}

void TDemoTourUi::raiseOverlay() {
  for (QFrame *bar : bars)
    if (bar && bar->isVisible()) bar->raise();
  if (TourPanel && TourPanel->isVisible()) TourPanel->raise();
}

void TDemoTourUi::layout() {
  if (!host) return;
  QRect area;
  if (pageArea) {
    area = pageArea();
  } else {
    QWidget *tabs = host->findChild<QWidget *>("PageControl");
    // With a visible tab row at 40 in a host 800 high, the area starts at 40 and is 760 high.
    // Without one it is the whole host.
    const int top = tabs && tabs->isVisible() ? tabs->geometry().top() : 0;
    area = QRect(0, top, host->width(), host->height() - top);
  }
  const double zoom = zoomFactor();
  const int offset = tourPanelOffset(mode, area.height(), TourPanel->height());
  TourPanel->move((host->width() - TourPanel->width()) / 2, area.top() + offset);
  // A control on a page that is not shown is no place to point at.
  const bool outlineShown = outlined && target && target->isVisibleTo(host);
  for (QFrame *bar : bars) bar->setVisible(outlineShown);
  if (outlineShown) {
    QWidget *outer = target;
    // The target may sit deep inside its page while the bars are children of the host, so its
    // corner is mapped to host coordinates.
    QRect r(outer->mapTo(host, QPoint(0, 0)), outer->size());
    // A tab widget's own bounds already take in its tab row.
    if (secondTarget) {
      const QRect second(secondTarget->mapTo(host, QPoint(0, 0)), secondTarget->size());
      r.setBottomRight(second.bottomRight());
    }
    // QRect's right and bottom are the last pixels inside, while the bars are reckoned from the
    // edge after them: left 10 and width 100 give 109, and 110 is passed.
    const auto placed = tourBars({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    for (size_t i = 0; i < 4; ++i)
      bars[i]->setGeometry(placed[i].left, placed[i].top, placed[i].right - placed[i].left,
                           placed[i].bottom - placed[i].top);
  }
  int32_t nextLeft = 0, endLeft = 0;
  // Only the left positions are set here, because they depend on the panel's width; the tops come
  // from showText.
  tourButtonLefts(TourPanel->width(), NextBtn->width(), zoom, nextLeft, endLeft);
  NextBtn->move(nextLeft, NextBtn->y());
  EndBtn->move(endLeft, EndBtn->y());
}

bool TDemoTourUi::showTab(int32_t tab) { return showTabForAWhile(tab); }

void TDemoTourUi::hideTab(int32_t tab) { hideTabShownForAWhile(tab); }

void TDemoTourUi::selectFirstEntry(int32_t tab) {
  // The page's list takes its first entry as a click would, so the page
  // shows it: what the step's text speaks of is on the screen.
  QWidget *page = pageWidget(tab);
  QWidget *listing = page ? page->findChild<QWidget *>("ListingFrame") : nullptr;
  auto *list = listing ? listing->findChild<TRecordListBox *>() : nullptr;
  if (list && list->model() && list->model()->rowCount() > 0) {
    // An entry the person has already chosen stays selected.
    if (list->selectedId() != 0) return;
    const QModelIndex first = list->model()->index(0, 0);
    list->setCurrentIndex(first);
    list->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    // Selecting by code does not send the click signal, so it is sent here for whatever loads the
    // entry on a click.
    emit list->clicked(first);
    return;
  }
  // Reached when the page has no such list or the list is empty.
  if (auto *mother = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab))) mother->selectFirstIfNone();
}

void TDemoTourUi::showText(uint8_t newMode, const std::vector<std::string> &lines) {
  // The labels of the step before are deleted at once and their pointers dropped before new ones
  // are made.
  for (QLabel *l : labels) delete l;
  labels.clear();
  QFont font("Arial");
  font.setPointSize(currentZoomSize() + 4);
  const double zoom = zoomFactor();
  // A line wider than the window allows wraps within it, so that every
  // word of the step stays on the screen.
  const int widestAllowed = host ? std::max(zoomX(200), host->width() - zoomX(80)) : QWIDGETSIZE_MAX;
  int widest = 0;
  for (const std::string &line : lines) {
    auto *l = new QLabel(QString::fromStdString(line), TourPanel);
    l->setFont(font);
    l->setWordWrap(false);
    l->adjustSize();
    // At zoom 1 a host 1000 wide allows 920. A label 1100 wide is fixed at 920, and its height is
    // then asked for that width, as wrapping adds lines.
    if (l->width() > widestAllowed) {
      l->setWordWrap(true);
      l->setFixedWidth(widestAllowed);
      l->setFixedHeight(l->heightForWidth(widestAllowed));
    }
    widest = std::max(widest, l->width());
    labels.push_back(l);
  }
  // The buttons get their size first because the panel layout and the button positions are worked
  // out from it.
  const QSize button(zoomX(120), zoomY(34));
  NextBtn->setFixedSize(button);
  EndBtn->setFixedSize(button);
  TTourPanelLayout l = tourPanelLayout(int32_t(lines.size()), widest, button.height(), zoom);
  // A line taller than its row (a larger font, a wrapped line) pushes the
  // lines below it and the buttons down.
  int extra = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    // Each label moves by the excess of those before it. At zoom 1 a row is 24 high, so a wrapped
    // label of 60 pushes the next labels, the buttons and the panel's lower edge down by 36.
    l.labelTops[i] += extra;
    extra += std::max(0, labels[i]->height() - int(std::lround(24 * zoom)));
  }
  l.buttonsTop += extra;
  l.height += extra;
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i]->move(l.labelLeft, l.labelTops[i]);
    labels[i]->show();
  }
  TourPanel->resize(l.width, l.height);
  NextBtn->move(NextBtn->x(), l.buttonsTop);
  EndBtn->move(EndBtn->x(), l.buttonsTop);
  // The mode and the panel's new size must both be in place before layout, which works out the
  // panel's offset from them.
  mode = newMode;
  layout();
  TourPanel->raise();
  TourPanel->show();
}

bool TDemoTourUi::outline(const TTourTarget &first, const TTourTarget &second) {
  // The old targets are let go before the pointers change; afterwards the filter could no longer
  // be taken off them.
  watchTargets(false);
  target = tourTargetWidget(first);
  secondTarget = second.none() ? nullptr : tourTargetWidget(second);
  // Without a first target there is nothing to outline, so the bars of the last step go too. A
  // missing second target just leaves the outline around the first.
  if (!target) {
    removeOutline();
    return false;
  }
  // Set before layout, which hides the bars while this is false.
  outlined = true;
  watchTargets(true);
  layout();
  for (QFrame *bar : bars) bar->raise();
  // The text stays readable where the outline crosses the panel.
  TourPanel->raise();
  return true;
}

void TDemoTourUi::removeOutline() {
  // The target pointers stay set; this flag alone keeps a later layout from showing the bars
  // again.
  outlined = false;
  watchTargets(false);
  for (QFrame *bar : bars) bar->hide();
}

void TDemoTourUi::watchTargets(bool watch) {
  for (QWidget *w : {target.data(), secondTarget.data()}) {
    // A control deleted with its page has left a null pointer here.
    if (!w) continue;
    if (watch)
      w->installEventFilter(this);
    else
      w->removeEventFilter(this);
  }
}

void TDemoTourUi::hidePanel() { TourPanel->hide(); }

void TDemoTourUi::setNextButton(bool enabled) {
  NextBtn->setEnabled(enabled);
  // Default and focus move to the End button while Next is disabled, so the keyboard rests on a
  // button that can be pressed.
  NextBtn->setDefault(enabled);
  EndBtn->setDefault(!enabled);
  (enabled ? NextBtn : EndBtn)->setFocus();
}

bool TDemoTourUi::showAllDoors(bool &checked) {
  QWidget *page = pageWidget(tabPersons);
  auto *box = page ? page->findChild<QCheckBox *>("ShowAllDoorsCheck") : nullptr;
  // False means there is no such box; checked is left as it was.
  if (!box) return false;
  checked = box->isChecked();
  return true;
}

void TDemoTourUi::setShowAllDoors(bool checked) {
  QWidget *page = pageWidget(tabPersons);
  if (auto *box = page ? page->findChild<QCheckBox *>("ShowAllDoorsCheck") : nullptr) box->setChecked(checked);
}

// The leading colons reach the global function; without them the name would find this method
// itself.
void TDemoTourUi::refreshAllPages() { ::refreshAllPages(false); }

void TDemoTourUi::showDemoDatabaseNotice() { showDemoDatabaseInfo(); }

void TDemoTourUi::cancelEdits() { cancelEditOnPages(kAllPages); }

bool TDemoTourUi::warnIfEditing() { return warnIfInputActive(); }

// The panel's widgets die with the main window that hosts them: a tour
// whose host is gone is dropped, never touched.
static TDemoTourUi *liveTour() {
  if (theTour && !theTour->host) theTour.reset();
  return theTour.get();
}

TDemoTourUi *createDemoTourObject(QWidget *mainForm) {
  liveTour();
  // An existing tour is kept, even when another form is passed in.
  if (!theTour && mainForm) theTour = std::make_unique<TDemoTourUi>(mainForm);
  return theTour.get();
}

TDemoTourUi *demoTourObject() { return liveTour(); }

bool startDemoTour() {
  // Without a main window and without a tour made earlier this gives nullptr, and the start
  // reports false.
  TDemoTourUi *ui = createDemoTourObject(appMainWindow.data());
  return ui && ui->tour.start();
}

void endDemoTour() {
  if (liveTour()) theTour->tour.end();
}

void layoutDemoTour() {
  if (liveTour()) theTour->layout();
}

void retranslateDemoTour() {
  if (!liveTour()) return;
  // The button texts were fixed when the panel was made, so they are set again here; the step's
  // own text is left to the tour.
  theTour->NextBtn->setText(QString::fromStdString(demoTourPhrase(1)));
  theTour->EndBtn->setText(QString::fromStdString(demoTourPhrase(2)));
  theTour->tour.retranslate();
}
