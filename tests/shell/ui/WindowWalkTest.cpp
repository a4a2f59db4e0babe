// Every window of the program as a person sees it, under a real X server
// with the fonts the desktop has: the whole program on a demo data set,
// logged in with every right, each window opened in German and in English
// and once more at a font two points larger. For every visible control the
// walk checks that it is not smaller than it needs, lies inside its parent,
// covers no sibling, shows its whole text and, when disabled, still shows it
// readably. A failure names the window, the widget path, the language and
// the fault. With VAULTRA_GRAB_DIR set, each window is written as a PNG.
// A walk that stops moving on (a window nobody answers) ends the program
// after a while, naming the window it hangs in.
//
// Offscreen there are no real fonts and no window system: the walk then
// skips (scripts/test runs it under Xvfb).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "data/HistoryUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "documents/AfterPDFFrameUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/StringGridUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "handover/ui/DoubleLockFormUnitUi.h"
#include "handover/ui/PinningFormUnit.h"
#include "handover/ui/StampedKeysFrameUnitUi.h"
#include "pages/ui/CategFormUnitUi.h"
#include "setup/InstallUnit.h"
#include "setup/SetupServices.h"
#include "setup/ui/InstallFormUnitUi.h"
#include "shell/DemoTourUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/DemoTourUnitUi.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/ProgramParts.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tools/DemoDataGenerator.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/LinkedFilesStore.h"
#include "tools/ui/LinkedFilesFrameUnitUi.h"
#include "tests/exchange/PlanTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/LanguageScan.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

constexpr uint8_t classDoor = 3, classKey = 4, classPerson = 5, classCylinder = 6;

// ---- Looking at one window --------------------------------------------------------------------------------

std::string nameOf(const QWidget *w) {
  return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

std::string pathOf(const QWidget *w, const QWidget *root) {
  std::string path = nameOf(w);
  for (const QWidget *p = w->parentWidget(); p && w != root; p = p->parentWidget()) {
    path = nameOf(p) + "/" + path;
    if (p == root) break;
  }
  return path;
}

// Inner parts of a composite control (the line edit of a spin box, the
// viewport and headers of a list) belong to that control's own drawing.
bool insideComposite(const QWidget *w, const QWidget *root) {
  // A note the program lays over a list, alone or in a panel of its own,
  // is its own, not the list's.
  if (qobject_cast<const QLabel *>(w)) {
    const QWidget *p = w->parentWidget();
    if (qobject_cast<const QAbstractItemView *>(p)) return false;
    if (auto *panel = qobject_cast<const QFrame *>(p); panel && !qobject_cast<const QAbstractScrollArea *>(panel))
      if (auto *view = qobject_cast<const QAbstractItemView *>(panel->parentWidget()); view && view->viewport() != panel)
        return false;
  }
  for (const QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
    if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p) ||
        qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QTabBar *>(p) ||
        qobject_cast<const QScrollBar *>(p) || qobject_cast<const QFileDialog *>(p))
      return true;
  }
  return false;
}

// Placed in a scrolled area: it may reach beyond what the area shows.
bool inScrolledArea(const QWidget *w) {
  const QWidget *p = w->parentWidget();
  return p && p->parentWidget() && qobject_cast<const QAbstractScrollArea *>(p->parentWidget()) &&
         static_cast<const QAbstractScrollArea *>(p->parentWidget())->viewport() == p;
}

QString plainText(const QLabel *l) {
  if (l->textFormat() == Qt::PlainText || (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text())))
    return l->text();
  QTextDocument doc;
  doc.setHtml(l->text());
  return doc.toPlainText();
}

QString shownText(const QWidget *w) {
  if (auto *l = qobject_cast<const QLabel *>(w)) return l->pixmap().isNull() ? plainText(l) : QString();
  if (auto *b = qobject_cast<const QAbstractButton *>(w)) return b->text();
  if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->text();
  if (auto *c = qobject_cast<const QComboBox *>(w)) return c->currentText();
  if (auto *g = qobject_cast<const QGroupBox *>(w)) return g->title();
  return QString();
}

// A button's caption as drawn: "&" marks the shortcut letter.
QString captionOf(const QAbstractButton *b) {
  QString caption = b->text();
  caption.remove(QRegularExpression("&(?!&)"));
  return caption;
}

bool isControl(const QWidget *w) {
  return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
         qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
         qobject_cast<const QComboBox *>(w) || qobject_cast<const QGroupBox *>(w);
}

// A picture without text (a gradient, a photo) or a bare frame line may lie
// under other controls.
bool isPicture(const QWidget *w) {
  if (auto *l = qobject_cast<const QLabel *>(w)) return plainText(l).trimmed().isEmpty();
  return w->metaObject() == &QFrame::staticMetaObject && w->findChildren<QWidget *>().isEmpty();
}

double luminance(const QColor &c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour the control's text is drawn on: its own base for input
// fields, else the first ancestor that fills its background.
QColor backgroundBehind(const QWidget *w) {
  const bool field = qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
                     (qobject_cast<const QComboBox *>(w) && static_cast<const QComboBox *>(w)->isEditable());
  if (field) return w->palette().color(QPalette::Disabled, QPalette::Base);
  if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w) ||
      qobject_cast<const QComboBox *>(w))
    return w->palette().color(QPalette::Disabled, QPalette::Button);
  for (const QWidget *p = w; p; p = p->parentWidget())
    if (p->autoFillBackground() || p->isWindow())
      return p->palette().color(p->isEnabled() ? QPalette::Active : QPalette::Disabled, p->backgroundRole());
  return w->palette().color(QPalette::Disabled, QPalette::Window);
}

QColor textColour(const QWidget *w) {
  const bool field = qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
                     (qobject_cast<const QComboBox *>(w) && static_cast<const QComboBox *>(w)->isEditable());
  if (field) return w->palette().color(QPalette::Disabled, QPalette::Text);
  if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w) ||
      qobject_cast<const QComboBox *>(w))
    return w->palette().color(QPalette::Disabled, QPalette::ButtonText);
  return w->palette().color(QPalette::Disabled, w->foregroundRole());
}

// The faults of one control: its size, its text and its colours.
void checkControl(QWidget *w, const std::string &where, std::vector<std::string> &faults) {
  auto fault = [&](const std::string &what) { faults.push_back(where + ": " + what); };
  const QString text = shownText(w);
  auto *label = qobject_cast<QLabel *>(w);
  const bool wrapped = label && label->wordWrap();
  QSize min = w->minimumSizeHint();
  // A push button needs room for its caption; the width a style gives every
  // captioned button as a minimum is its taste, not a need.
  if (auto *b = qobject_cast<QPushButton *>(w); b && !b->text().isEmpty()) {
    const int margin = 2 * (b->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                            b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    const int need = w->fontMetrics().horizontalAdvance(captionOf(b)) + margin +
                     (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
    min.setWidth(std::min(min.width(), need));
  }
  // A field for a few characters needs room for those, not for the style's
  // usual few letters of the widest glyph.
  if (auto *e = qobject_cast<QLineEdit *>(w); e && e->maxLength() < 4) {
    const int frame = 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 4;
    min.setWidth(std::min(min.width(), e->maxLength() * w->fontMetrics().horizontalAdvance('W') + frame));
  }
  // Pictures and arrow buttons without text are drawn to the size they get.
  const bool drawnToSize = isPicture(w) || (qobject_cast<QToolButton *>(w) && text.isEmpty());
  if (!wrapped && !drawnToSize && min.isValid() && (w->width() < min.width() || w->height() < min.height()))
    fault("smaller than it needs (" + std::to_string(w->width()) + "x" + std::to_string(w->height()) + " < " +
          std::to_string(min.width()) + "x" + std::to_string(min.height()) + ")");
  if (text.trimmed().isEmpty()) return;
  const QFontMetrics fm = w->fontMetrics();
  if (label) {
    const QRect r = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                   -label->margin());
    if (wrapped) {
      if (label->heightForWidth(label->width()) > label->height())
        fault("wrapped text needs " + std::to_string(label->heightForWidth(label->width())) + " px of height, has " +
              std::to_string(label->height()));
    } else {
      const QStringList lines = text.split('\n');
      int widest = 0;
      for (const QString &line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
      if (widest > r.width() || static_cast<int>(lines.size()) * fm.height() > r.height() + 1)
        fault("text \"" + text.toStdString() + "\" does not fit (" + std::to_string(widest) + " px in " +
              std::to_string(r.width()) + ")");
    }
  } else if (auto *b = qobject_cast<QPushButton *>(w)) {
    const QString caption = captionOf(b);
    const int room = b->contentsRect().width() - (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
    if (fm.horizontalAdvance(caption) > room)
      fault("caption \"" + caption.toStdString() + "\" does not fit (" + std::to_string(fm.horizontalAdvance(caption)) +
            " px in " + std::to_string(room) + ")");
  }
  if (!w->isEnabled() && contrast(textColour(w), backgroundBehind(w)) < 2.5)
    fault("disabled text \"" + text.toStdString() + "\" hardly differs from its background (" +
          textColour(w).name().toStdString() + " on " + backgroundBehind(w).name().toStdString() + ")");
}

// The columns of a list: every heading readable, no column squeezed below
// its content while the list leaves no room to show it.
// Record lists of the pages hold entries of any length in columns of the
// widths their users set; a window's list is laid out for what it shows.
void checkColumns(QAbstractItemView *view, bool entries, const std::string &where,
                  std::vector<std::string> &faults) {
  // A plain list whose entries are wider than the list scrolls sideways.
  if (qobject_cast<QListView *>(view) && view->horizontalScrollBar()->isVisible())
    faults.push_back(where + ": the list's entries are wider than the list");
  QHeaderView *header = nullptr;
  if (auto *t = qobject_cast<QTableView *>(view)) header = t->horizontalHeader();
  if (auto *t = qobject_cast<QTreeView *>(view)) header = t->header();
  if (!header || header->isHidden() || !view->model()) return;
  const QFontMetrics fm = header->fontMetrics();
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
    const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
    // A column narrower than its entries shows them cut.
    if (entries && view->sizeHintForColumn(c) > header->sectionSize(c) + 1)
      faults.push_back(where + ": column " + std::to_string(c) + " cuts its entries (" +
                       std::to_string(header->sectionSize(c)) + " px for " +
                       std::to_string(view->sizeHintForColumn(c)) + ")");
    if (fm.horizontalAdvance(title) + 6 > header->sectionSize(c))
      faults.push_back(where + ": column " + std::to_string(c) + " heading \"" + title.toStdString() + "\" is cut (" +
                       std::to_string(header->sectionSize(c)) + " px)");
  }
}

// The tabs of a tab row: each shows its whole caption, none lies beyond the
// row or behind its scroll arrows.
void checkTabs(QTabBar *bar, const std::string &where, std::vector<std::string> &faults) {
  const QFontMetrics fm = bar->fontMetrics();
  const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
  bool arrows = false;
  for (QToolButton *b : bar->findChildren<QToolButton *>())
    if (b->isVisible()) arrows = true;
  if (arrows) faults.push_back(where + ": not every tab fits the row (it shows scroll arrows)");
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i)) continue;
    QString text = bar->tabText(i);
    text.remove(QRegularExpression("&(?!&)"));
    const QRect r = bar->tabRect(i);
    const int need = fm.horizontalAdvance(text.trimmed()) + space / 2;
    if (r.width() < need || r.left() < 0 || r.right() >= bar->width())
      faults.push_back(where + ": tab \"" + text.trimmed().toStdString() + "\" is cut (" + std::to_string(r.width()) +
                       " px at " + std::to_string(r.left()) + " in " + std::to_string(bar->width()) + ", needs " +
                       std::to_string(need) + ")");
  }
}

// A window's title stands in the window system's title bar beside an icon
// and a few buttons; the window must be wide enough to show it whole. The
// title bar's font is the desktop's: measured here in the program's font made
// bold, with room for an icon, four buttons and the frame's edges. The title
// bar shows the program's name after the window's own title.
void checkTitle(QWidget *window, const std::string &where, std::vector<std::string> &faults) {
  const QString title = windowSystemTitle(window);
  if (title.isEmpty()) return;
  QFont font = window->font();
  font.setBold(true);
  const QFontMetrics fm(font);
  const int need = fm.horizontalAdvance(title) + 6 * (fm.height() + 8);
  if (window->width() < need)
    faults.push_back(where + ": title \"" + title.toStdString() + "\" does not fit the window's title bar (" +
                     std::to_string(window->width()) + " px, needs " + std::to_string(need) + ")");
}

// Checks one window and everything visible on it.
std::vector<std::string> checkWindow(QWidget *root, const std::string &window) {
  std::vector<std::string> faults;
  if (root->isWindow()) checkTitle(root, window, faults);
  // A file dialog opens in a folder of the person's, never in the working
  // folder (for a program started from the desktop that is "/").
  if (auto *files = qobject_cast<QFileDialog *>(root)) {
    const QString folder = files->directory().absolutePath();
    if (folder == "/" || (folder == QDir::currentPath() && folder != QDir::homePath()))
      faults.push_back(window + ": the file dialog opens in the working folder " + folder.toStdString());
  }
  std::vector<QWidget *> shown;
  for (QWidget *w : root->findChildren<QWidget *>())
    if (w->isVisible() && !w->isWindow() && !insideComposite(w, root)) shown.push_back(w);
  auto at = [&](QWidget *w) { return window + " " + pathOf(w, root); };
  if (!root->isWindow() && root->parentWidget() && !root->parentWidget()->rect().contains(root->geometry()))
    faults.push_back(window + ": reaches beyond the main window (" + std::to_string(root->x()) + "," +
                     std::to_string(root->y()) + " " + std::to_string(root->width()) + "x" +
                     std::to_string(root->height()) + " in " + std::to_string(root->parentWidget()->width()) + "x" +
                     std::to_string(root->parentWidget()->height()) + ")");
  for (QWidget *w : shown) {
    if (isControl(w)) checkControl(w, at(w), faults);
    if (auto *view = qobject_cast<QAbstractItemView *>(w))
      checkColumns(view, !qobject_cast<QMainWindow *>(root), at(w), faults);
    if (auto *bar = qobject_cast<QTabBar *>(w)) checkTabs(bar, at(w), faults);
    QWidget *p = w->parentWidget();
    if (!p || inScrolledArea(w) || qobject_cast<QStackedWidget *>(p)) continue;
    if (!p->rect().contains(w->geometry())) {
      const QRect g = w->geometry();
      faults.push_back(at(w) + ": lies outside its parent (" + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
                       std::to_string(g.width()) + "x" + std::to_string(g.height()) + " in " +
                       std::to_string(p->width()) + "x" + std::to_string(p->height()) + ")");
    }
  }
  // Siblings that overlap: a picture may lie under others, a note may lie
  // wholly over a list (its empty-list text); anything else covers a control.
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      QWidget *a = shown[i], *b = shown[j];
      if (a->parentWidget() != b->parentWidget() || inScrolledArea(a)) continue;
      if (qobject_cast<QStackedWidget *>(a->parentWidget())) continue;
      const QRect overlap = a->geometry().intersected(b->geometry());
      if (overlap.width() <= 0 || overlap.height() <= 0) continue;
      if (isPicture(a) || isPicture(b)) continue;
      auto overList = [](QWidget *note, QWidget *list) {
        return qobject_cast<QLabel *>(note) && qobject_cast<QAbstractScrollArea *>(list) &&
               list->geometry().contains(note->geometry());
      };
      if (overList(a, b) || overList(b, a)) continue;
      // Word labels set edge to edge may share the pixel of a glyph's overhang.
      if (qobject_cast<QLabel *>(a) && qobject_cast<QLabel *>(b) && std::min(overlap.width(), overlap.height()) <= 2)
        continue;
      faults.push_back(at(a) + ": overlaps " + nameOf(b) + " (" + std::to_string(overlap.width()) + "x" +
                       std::to_string(overlap.height()) + ")");
    }
  }
  return faults;
}

// ---- Catching the windows a command opens -----------------------------------------------------------------

// A walk that hangs (a window nobody answers, a loop that never ends) fails
// by itself, naming where it hangs, instead of waiting for the test runner's
// limit: a thread of its own watches that the walk still moves on.
class TWalkWatchdog {
 public:
  explicit TWalkWatchdog(std::string language) : language_(std::move(language)) {
    moved("the start of the walk");
    thread_ = std::thread([this] { watch(); });
  }
  ~TWalkWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // The walk is at a new place (a window opened or closed).
  void moved(const std::string &where) {
    std::lock_guard<std::mutex> lock(mutex_);
    where_ = where;
    since_ = std::chrono::steady_clock::now();
  }

  static constexpr std::chrono::seconds kPatience{90};

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      wake_.wait_for(lock, std::chrono::seconds(1));
      if (stopped_ || std::chrono::steady_clock::now() - since_ < kPatience) continue;
      std::fprintf(stderr, "window walk [%s]: hangs at %s (nothing moved for %lld s)\n", language_.c_str(),
                   where_.c_str(), static_cast<long long>(kPatience.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  std::string language_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string where_;
  std::chrono::steady_clock::time_point since_;
  bool stopped_ = false;
  std::thread thread_;
};

// The windows that appear while a step runs: each window shown (a top-level
// window or a window frame inside the main window) is handed to the visit
// of the innermost open step, from a timer inside the window's own loop.
class TWindowCatcher : public QObject {
 public:
  struct TStep {
    std::string name;
    std::function<void(QWidget *)> visit;
    bool seen = false;
  };

  TWindowCatcher(QWidget *mainWindow, TWalkWatchdog &watchdog) : mainWindow_(mainWindow), watchdog_(watchdog) {
    qApp->installEventFilter(this);
    poll();
  }
  ~TWindowCatcher() override {
    stopped_ = true;
    qApp->removeEventFilter(this);
  }

  // Runs trigger, which opens the window called name; its visit runs once
  // the window shows. False when no window came within 8 s.
  bool open(const std::string &name, const std::function<void()> &trigger,
            const std::function<void(QWidget *)> &visit) {
    TStep step{name, visit};
    steps_.push_back(&step);
    watchdog_.moved("the window " + where());
    trigger();
    QElapsedTimer t;
    t.start();
    while (!step.seen && t.elapsed() < 8000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    steps_.pop_back();
    watchdog_.moved("the step after the window " + name);
    return step.seen;
  }
  // A look at a window or a part of one is a step too.
  void looked(const std::string &name) { watchdog_.moved("the look at " + name + " in " + where()); }
  std::vector<std::string> strays;  // windows that came when none was awaited

  // The windows open now, outermost first ("ImportPlan > ImportPlanFile").
  std::string where() const {
    std::string path;
    for (const TStep *s : steps_) path += (path.empty() ? "" : " > ") + s->name;
    return path;
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(watched);
    const bool frame = qobject_cast<TWindowFrame *>(w) != nullptr;
    const bool window = w->isWindow() && w != mainWindow_ && !qobject_cast<QMenu *>(w) &&
                        w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup &&
                        w->windowType() != Qt::Desktop && !w->inherits("QComboBoxPrivateContainer");
    if ((frame || window) && std::find(appeared_.begin(), appeared_.end(), w) == appeared_.end())
      appeared_.push_back(w);
    return false;
  }

 private:
  // A fresh single-shot each time: a visit may open a window of its own,
  // whose loop must be polled while the visit still runs.
  void poll() {
    if (stopped_) return;
    QTimer::singleShot(30, this, [this] { poll(); });
    while (!appeared_.empty() && !appeared_.front()) appeared_.erase(appeared_.begin());
    if (appeared_.empty()) return;
    QWidget *w = appeared_.front();
    if (!w->isVisible()) {
      appeared_.erase(appeared_.begin());
      return;
    }
    appeared_.erase(appeared_.begin());
    TStep *step = nullptr;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
      if (!(*it)->seen) {
        step = *it;
        break;
      }
    if (!step) {
      strays.push_back(nameOf(w) + " (" + w->windowTitle().toStdString() + ")");
      closeWindow(w);
      return;
    }
    step->seen = true;
    QPointer<QWidget> guard(w);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (guard) step->visit(guard);
  }

 public:
  static void closeWindow(QWidget *w) {
    if (!w || !w->isVisible()) return;
    if (auto *frame = qobject_cast<TWindowFrame *>(w)) frame->closeWindow(11);
    else if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
    else w->close();
  }

 private:
  QWidget *mainWindow_;
  TWalkWatchdog &watchdog_;
  std::vector<QPointer<QWidget>> appeared_;
  std::vector<TStep *> steps_;
  bool stopped_ = false;
};

// Journal lines are written a moment after a change; commands wait for them.
void settleJournal() {
  if (TLogFilesList *files = actionJournal().files()) files->flushAll(true, true);
}

// ---- The walk ---------------------------------------------------------------------------------------------

struct TWalkRun;
using TOpen = std::function<void(TWalkRun &)>;

struct TWalkRun {
  TProgramWindowRun &program;
  TWindowCatcher &catcher;
  std::string language;
  uint8_t shownLanguage;
  std::vector<std::string> faults;
  // Texts of files the walk loads into windows: data, in whatever language.
  std::set<std::string> dataTexts;

  TVaultraForm *form() const { return program.window->form; }

  // VAULTRA_WALK_ONLY=<part of a window name> walks those windows alone,
  // for a quick look while mending one.
  static bool wanted(const std::string &name) {
    const char *only = std::getenv("VAULTRA_WALK_ONLY");
    return !only || !*only || name.find(only) != std::string::npos;
  }
  // Checks the window as it stands, writes its picture.
  void look(QWidget *w, const std::string &name) {
    if (!wanted(name)) return;
    catcher.looked(name);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    for (const std::string &f : checkWindow(w, name)) faults.push_back("[" + language + "] " + f);
    std::set<std::string> data = recordNames();
    data.insert(dataTexts.begin(), dataTexts.end());
    for (const std::string &f : TLanguageScan(shownLanguage, data).scan(w))
      faults.push_back("[" + language + "] " + name + " shows a text of the other language: " + f);
    grabTo(w, (name + "-" + language).c_str());
  }
  // Escape on an open choice list closes the list and leaves the window
  // open, as a person presses it: to the window that has the keyboard.
  void escapeOnOpenList(QWidget *w, const std::string &name) {
    QComboBox *combo = nullptr;
    for (QComboBox *c : w->findChildren<QComboBox *>())
      if (c->isVisible() && c->isEnabled() && c->count() > 0 && !qobject_cast<QFileDialog *>(w)) {
        combo = c;
        break;
      }
    if (!combo || !wanted(name)) return;
    QPointer<QWidget> guard(w);
    combo->showPopup();
    QElapsedTimer t;
    t.start();
    while (!QApplication::activePopupWidget() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    pressEscapeOnList(guard, name + " " + pathOf(combo, w));
  }
  // Escape pressed on the list that is open now.
  void pressEscapeOnList(QPointer<QWidget> w, const std::string &where) {
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup) {
      faults.push_back("[" + language + "] " + where + ": its list did not open");
      return;
    }
    QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!w || !w->isVisible()) faults.push_back("[" + language + "] " + where + ": Escape on its open list closed the window");
    if (QWidget *still = QApplication::activePopupWidget()) {
      faults.push_back("[" + language + "] " + where + ": Escape left its list open");
      still->close();
    }
  }
  // Opens a window by the trigger, checks it and closes it again; inner
  // steps run on the open window before it closes. A trigger that may open
  // no window (a button that opens one only for some records) is no fault
  // when nothing comes.
  void window(const std::string &name, const std::function<void()> &trigger,
              const std::function<void(QWidget *)> &inner = nullptr, bool mustCome = true) {
    if (!wanted(name)) return;
    const bool came = catcher.open(name, trigger, [&](QWidget *w) {
      QPointer<QWidget> guard(w);
      look(w, name);
      if (inner && guard) inner(guard);
      if (guard && guard->isVisible()) escapeOnOpenList(guard, name);
      TWindowCatcher::closeWindow(guard);
    });
    if (!came && mustCome) {
      std::string told;
      for (const auto &e : program.hooks.entries) told += " | " + e.what + ": " + e.text;
      faults.push_back("[" + language + "] " + name + ": did not open" + told);
    }
    program.hooks.entries.clear();
  }
  void menu(const std::string &name, const char *action, const std::function<void(QWidget *)> &inner = nullptr) {
    if (!wanted(name)) return;
    window(name, [this, name, action] {
      QAction *a = program.action(action);
      if (!a) {
        faults.push_back(std::string("no menu item ") + action);
        return;
      }
      // As a person does: the menu opens (its items set up), the item is chosen.
      auto *parentMenu = qobject_cast<QMenu *>(a->parent());
      if (parentMenu) emit parentMenu->aboutToShow();
      if (!a->isEnabled() || !a->isVisible()) faults.push_back("[" + language + "] " + name + ": menu item " + action + " is off");
      else a->trigger();
      if (parentMenu) emit parentMenu->aboutToHide();
    }, inner);
  }
  // A popup menu item, as a person chooses it: the context menu of the
  // widget opens at the point (its items set up), the item is chosen.
  void popupItem(QWidget *on, const QPoint &at, const std::string &name, const char *action) {
    if (!wanted(name)) return;
    window(name, [&] {
      emit on->customContextMenuRequested(at);
      QApplication::processEvents();
      if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
      QAction *a = program.action(action);
      if (!a || !a->isEnabled() || !a->isVisible())
        faults.push_back("[" + language + "] " + name + ": menu item " + action + " is off");
      else a->trigger();
    });
  }
  // The file dialog the trigger opens, answered with the file as a person
  // picks it. The dialog leaves a name box that has the focus alone, and the
  // focus comes when the machine gets to it: taken away first, so the name
  // is always set; accepted directly, past the dialog's own checks.
  void answerFile(const std::string &name, const std::function<void()> &trigger, const std::string &file) {
    window(name, trigger, [&](QWidget *w) {
      auto *dialog = qobject_cast<QFileDialog *>(w);
      if (!dialog) {
        faults.push_back("[" + language + "] " + name + ": " + nameOf(w) + " came instead of a file dialog");
        return;
      }
      if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
      dialog->selectFile(QString::fromStdString(file));
      static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
  }
  void clickIn(QWidget *root, const char *button) {
    auto *b = root->findChild<QAbstractButton *>(button);
    if (b && b->isVisible() && b->isEnabled()) b->click();
    else faults.push_back("[" + language + "] no usable button " + std::string(button));
  }
};

struct TPage {
  int32_t tab;
  const char *name;
};
const TPage kPages[] = {
    {tabBuildings, "Buildings"}, {tabDoors, "Doors"},       {tabCylinders, "Cylinders"}, {tabGroups, "Groups"},
    {tabKeys, "Keys"},           {tabCabinets, "Cabinets"}, {tabPersons, "Persons"},     {tabTransfer, "Handover"},
    {tabDeadlines, "Deadlines"}, {tabHistory, "Journal"},   {tabUsers, "Users"},         {tabHelp, "Help"},
};

// Every page of the main window, viewing a record and, where it can be
// edited, in its edit state.
void walkPages(TWalkRun &run) {
  for (const TPage &page : kPages) {
    run.form()->showPage(page.tab, true);
    QApplication::processEvents();
    QWidget *widget = run.form()->pageWidgets[page.tab];
    if (!widget) {
      run.faults.push_back(std::string("no page ") + page.name);
      continue;
    }
    // The page shows its first record, as after a click into its list.
    QWidget *listing = widget->findChild<QWidget *>("ListingFrame");
    auto *list = (listing ? listing : widget)->findChild<TRecordListBox *>();
    if (list && list->model() && list->model()->rowCount() > 0) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
      QApplication::processEvents();
    }
    run.look(run.program.window.get(), std::string("Page") + page.name);
    // The doors page shows the door's floor plan in a frame of its own.
    if (auto *plan = widget->findChild<QPushButton *>("FloorPlanBtn"); plan && plan->isVisible() && plan->isEnabled()) {
      plan->click();
      QApplication::processEvents();
      run.look(run.program.window.get(), std::string("Page") + page.name + "Floorplan");
    }
    // The edit state: the page's change button, then its cancel button.
    auto shownButton = [&](const char *a, const char *b) -> QAbstractButton * {
      for (const char *name : {a, b})
        if (auto *w = widget->findChild<QAbstractButton *>(name); w && w->isVisible() && w->isEnabled()) return w;
      return nullptr;
    };
    if (QAbstractButton *edit = shownButton("EdBtn", "KeyEdBtn")) {
      edit->click();
      QApplication::processEvents();
      run.look(run.program.window.get(), std::string("Page") + page.name + "Edit");
      // A list of links in the edit state turns into its check list.
      for (QWidget *links : widget->findChildren<QWidget *>()) {
        if (!links->inherits("TLinkingFrame") || !links->isVisible()) continue;
        auto *begin = links->findChild<QAbstractButton *>("EdBtn");
        if (!begin || !begin->isVisible()) continue;
        begin->click();
        QApplication::processEvents();
        run.look(run.program.window.get(), std::string("Page") + page.name + "EditLinks");
        break;
      }
      if (QAbstractButton *cancel = shownButton("CancelBtn", "KeyCancelBtn")) cancel->click();
      QApplication::processEvents();
    }
  }
}

// The pages again in the program's small window (its "small window" command):
// the tab row and each page, and the doors page's floor plan frame, as a
// person sees them on a small screen.
void walkSmallWindow(TWalkRun &run) {
  QMainWindow *main = run.program.window.get();
  const QSize large = main->size();
  main->resize(795, 583);
  QApplication::processEvents();
  for (const TPage &page : kPages) {
    run.form()->showPage(page.tab, true);
    QApplication::processEvents();
    QWidget *widget = run.form()->pageWidgets[page.tab];
    if (!widget) continue;
    run.look(main, std::string("Small") + page.name);
    if (auto *plan = widget->findChild<QPushButton *>("FloorPlanBtn"); plan && plan->isVisible() && plan->isEnabled()) {
      if (auto *frame = widget->findChild<QWidget *>("FloorPlanFrame"); frame && frame->isVisible()) plan->click();
      plan->click();
      QApplication::processEvents();
      run.look(main, std::string("Small") + page.name + "Floorplan");
      plan->click();
      QApplication::processEvents();
    }
  }
  main->resize(large);
  QApplication::processEvents();
}

// The windows of the menus and of the pages' buttons; a window listed here
// by its menu item opens straight from the main window.
struct TMenuWindow {
  const char *name;
  int32_t tab;  // the page shown when the command runs
  const char *action;
};
const TMenuWindow kMenuWindows[] = {
    {"PrintOrExport", tabPersons, "Print1"},
    {"KeySystems", tabKeys, "Keysystems1"},
    {"SpecialFunctions", tabKeys, "SpecialFunctions1"},
    {"MassRename", tabKeys, "MassRename1"},
    {"FieldEditor", tabKeys, "DBAdmin1"},
    {"Barcode", tabKeys, "Barcode1"},
    {"StockList", tabKeys, "KeyBox1"},
    {"KeysAndHolders", tabKeys, "KeysAndHoldersMenu1"},
    {"Relations", tabKeys, "Relations1"},
    {"ChangeLog", tabKeys, "ChangeLog1"},
    {"Basket", tabKeys, "ShowMem1"},
    {"DemoData", tabKeys, "RandomData1"},
    {"DatabaseExport", tabKeys, "DBExport1"},
    {"Contact", tabKeys, "Kontakt1"},
    {"ComponentLicenses", tabKeys, "ComponentLicensesMenu"},
    {"ImportPersons", tabPersons, "ImportPersons1"},
    {"ImportKeys", tabKeys, "ImportKeys1"},
    {"ImportDoors", tabDoors, "ImportDoors1"},
    {"ImportTransfer", tabKeys, "ImportTransfer1"},
    {"ImportNew", tabKeys, "ImportNew1"},
    {"ImportInventory", tabKeys, "ImportInventoryTaking1"},
};

// The locking plan as it opens, then of the first locking system with its
// crosses under the keys' turned names, then of a locking system without
// any (its note instead), as it opens and shrunk to the least size its
// window allows.
void walkLockingPlan(TWalkRun &run) {
  run.form()->showPage(tabKeys, true);
  QApplication::processEvents();
  run.menu("LockingPlan", "Plan1", [&](QWidget *w) {
    auto *systems = w->findChild<QComboBox *>("KeysystemCombo");
    auto choose = [&](int at, const char *what) {
      if (!systems || at < 0) {
        run.faults.push_back("[" + run.language + "] LockingPlan: no " + what + " to choose");
        return false;
      }
      systems->setCurrentIndex(at);
      emit systems->activated(at);
      QApplication::processEvents();
      return true;
    };
    if (choose(systems ? systems->findData(qlonglong(1)) : -1, "first locking system"))
      run.look(w, "LockingPlanCrosses");
    if (!choose(systems ? systems->findText(QString::fromUtf8("Nebengebäude")) : -1, "locking system without crosses"))
      return;
    run.look(w, "LockingPlanEmpty");
    w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
    QApplication::processEvents();
    run.look(w, "LockingPlanEmptySmall");
  });
}

// Windows that open for a record or without a menu item of their own.
void walkDirectWindows(TWalkRun &run) {
  TItemList keys;
  DB->getActiveIdsOfClass(classKey, &keys);
  if (keys.count() > 0) {
    // A file in a folder of a long name, linked to the first key.
    const std::filesystem::path folder = run.program.home / "Verträge und Übergabeprotokolle der Verwaltung";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "Schlüsselübergabe Verwaltung Büro 1.pdf").string();
    std::FILE *f = std::fopen(file.c_str(), "w");
    if (f) std::fclose(f);
    TRealFileNameRec rec;
    if (readRealFileName(file, rec)) addPickedFileToRecord(keys.get(0), rec, "", "", false);
    run.window("LinkedFiles", [&] { showLinkedFilesWindow(run.form(), keys.get(0), ""); });
  }
  TItemList cylinders;
  DB->getActiveIdsOfClass(classCylinder, &cylinders);
  if (cylinders.count() > 0) run.window("DefectCylinder", [&] { retireCylinder(cylinders.get(0)); });
  TInstallOptions options;
  run.window("Install", [&] { showInstallDialog(options); });
  if (keys.count() > 0) {
    run.window("Copies", [&] { showStampedKeys(keys.get(0)); });
    run.window("DoubleLocks", [&] { showDoubleLocks(keys.get(0)); });
  }
  if (cylinders.count() > 0) {
    std::string pinning;
    run.window("Pinning", [&] { editPinning(pinning, cylinders.get(0), ""); });
  }
  TItemList chosen;
  run.window("Category", [&] { showCategDialog(classKey, false, nullptr, &chosen); });

}

// The windows a page's own buttons and popup menus open for its record.
void walkPageCommands(TWalkRun &run) {
  run.form()->showPage(tabKeys, true);
  QApplication::processEvents();
  QWidget *keys = run.form()->pageWidgets[tabKeys];
  QWidget *listing = keys->findChild<QWidget *>("ListingFrame");
  auto *list = (listing ? listing : keys)->findChild<TRecordListBox *>();
  auto *holders = keys->findChild<QTableView *>("OwnersGrid");
  if (!list || !holders) {
    run.faults.push_back("no key list or holder list on the keys page");
    return;
  }
  // The first key someone holds, its first holder chosen.
  bool held = false;
  for (int row = 0; row < list->model()->rowCount() && !held; ++row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QApplication::processEvents();
    held = keys->findChild<QAbstractButton *>("KeyReturnBtn") &&
           keys->findChild<QAbstractButton *>("KeyReturnBtn")->isEnabled();
  }
  if (!held) run.faults.push_back("no key with a holder");
  else {
    const QPoint first = holders->visualRect(holders->model()->index(0, 0)).center();
    QTest::mouseClick(holders->viewport(), Qt::LeftButton, {}, first);
    run.popupItem(holders, first, "DeadlineEditor", "Frist1");
  }
  if (auto *count = keys->findChild<QWidget *>("KeyInventoryEd"))
    run.popupItem(count, count->rect().center(), "StockCount", "Inventur1");
  else run.faults.push_back("no stock field on the keys page");

  run.form()->showPage(tabUsers, true);
  QApplication::processEvents();
  QWidget *users = run.form()->pageWidgets[tabUsers];
  // A fresh database has no user yet: one is made first, as a person does.
  if (run.wanted("Rights")) {
    run.clickIn(users, "UserNewBtn");
    if (auto *name = users->findChild<QLineEdit *>("UserNameEd")) name->setText("Bert");
    for (const char *pw : {"UserPW1Ed", "UserPW2Ed"})
      if (auto *ed = users->findChild<QLineEdit *>(pw)) ed->setText("geheim");
    run.clickIn(users, "UserSaveBtn");
    QApplication::processEvents();
  }
  run.window("Rights", [&] { run.clickIn(users, "AuthorisationsBtn"); });
  if (QAbstractButton *cancel = users->findChild<QAbstractButton *>("UserCancelBtn"); cancel && cancel->isVisible() && cancel->isEnabled())
    cancel->click();
  QApplication::processEvents();
}

// The windows a page's own buttons and popup menus open: every button and
// menu item whose caption ends in "..." (the sign of a command that asks
// first), for the page's first record. A command that opens nothing for
// that record is no fault; what opens is looked at, its lists tried with
// Escape, and cancelled.
bool asksFirst(const QString &caption) {
  const QString c = caption.trimmed();
  return c.endsWith("...") || c.endsWith(QChar(0x2026));
}

void walkPageDialogs(TWalkRun &run) {
  for (const TPage &page : kPages) {
    run.form()->showPage(page.tab, true);
    QApplication::processEvents();
    QWidget *widget = run.form()->pageWidgets[page.tab];
    if (!widget) continue;
    QWidget *listing = widget->findChild<QWidget *>("ListingFrame");
    if (auto *list = (listing ? listing : widget)->findChild<TRecordListBox *>();
        list && list->model() && list->model()->rowCount() > 0) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
      QApplication::processEvents();
    }
    std::vector<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *b : widget->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->isEnabled() && asksFirst(b->text()) && b->objectName() != "AuthorisationsBtn")
        buttons.push_back(b);
    for (const QPointer<QAbstractButton> &b : buttons) {
      if (!b || !b->isVisible() || !b->isEnabled()) continue;
      run.window(std::string("Page") + page.name + "." + nameOf(b), [&] { b->click(); }, nullptr, false);
      settleJournal();
      run.form()->showPage(page.tab, true);
      QApplication::processEvents();
    }
    // The page's popup menus, their items set up as when they open.
    for (QMenu *popup : widget->findChildren<QMenu *>()) {
      emit popup->aboutToShow();
      std::vector<QPointer<QAction>> items;
      for (QAction *a : popup->actions())
        if (!a->menu() && a->isVisible() && a->isEnabled() && asksFirst(a->text())) items.push_back(a);
      emit popup->aboutToHide();
      for (const QPointer<QAction> &a : items) {
        if (!a || !a->isEnabled()) continue;
        const std::string item = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
        run.window(std::string("Page") + page.name + "." + item, [&] { a->trigger(); }, nullptr, false);
        settleJournal();
        run.form()->showPage(page.tab, true);
        QApplication::processEvents();
      }
    }
  }
  // A command that began an edit (on its page or another) leaves the pages
  // as it found them.
  for (const TPage &page : kPages) {
    run.form()->showPage(page.tab, true);
    QApplication::processEvents();
    if (QWidget *widget = run.form()->pageWidgets[page.tab])
      for (const char *cancel : {"CancelBtn", "KeyCancelBtn", "UserCancelBtn"})
        if (auto *b = widget->findChild<QAbstractButton *>(cancel); b && b->isVisible() && b->isEnabled()) b->click();
    QApplication::processEvents();
  }
}

// The journal's time travel: the date it travels to is asked first.
void walkTimeTravel(TWalkRun &run) {
  run.form()->showPage(tabHistory, true);
  QApplication::processEvents();
  QWidget *journal = run.form()->pageWidgets[tabHistory];
  auto *grid = journal ? journal->findChild<QTableView *>("HistoryGrid") : nullptr;
  if (grid && grid->model() && grid->model()->rowCount() > 1) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QApplication::processEvents();
  }
  run.window("TimeTravelDate", [&] { run.clickIn(journal, "TimeBackBtn"); });
}

// The first door is put on a floor of a building through the doors page,
// as a person does, and the floor gets a small plan picture: a few rooms.
void planTheFirstDoor(TWalkRun &run) {
  run.form()->showPage(tabDoors, true);
  QApplication::processEvents();
  QWidget *doors = run.form()->pageWidgets[tabDoors];
  QWidget *listing = doors->findChild<QWidget *>("ListingFrame");
  auto *list = (listing ? listing : doors)->findChild<TRecordListBox *>();
  auto *building = doors->findChild<QComboBox *>("BuildingCombo");
  auto *floorEd = doors->findChild<QLineEdit *>("FloorEd");
  if (!list || list->model()->rowCount() == 0 || !building || !floorEd) {
    run.faults.push_back("no door to put on a floor");
    return;
  }
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
  QApplication::processEvents();
  const int64_t door = list->selectedId();
  run.clickIn(doors, "EdBtn");
  if (building->count() > 1 && building->currentIndex() <= 0) building->setCurrentIndex(1);
  floorEd->setText("EG");
  run.clickIn(doors, "SaveBtn");
  QApplication::processEvents();
  settleJournal();
  int64_t house = 0;
  std::string floor;
  buildingAndFloorOfDoor(door, house, floor);
  if (house == 0 || trimStr(floor).empty()) {
    run.faults.push_back("the first door is on no floor of a building");
    return;
  }
  std::string file;
  floorplanPictureFile(file, house, trimStr(floor));
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  QImage plan(480, 320, QImage::Format_RGB32);
  plan.fill(Qt::white);
  QPainter painter(&plan);
  painter.setPen(QPen(Qt::black, 4));
  for (int room = 0; room < 4; ++room) painter.drawRect(10 + room * 115, 10, 110, 140);
  painter.drawRect(10, 190, 455, 120);
  painter.end();
  if (!plan.save(toQ(file), "PNG")) run.faults.push_back("no plan picture at " + file);
}

// The floor plan window, from the doors page's plan of the door shown.
void walkFloorplan(TWalkRun &run) {
  if (!run.wanted("Floorplan")) return;
  run.form()->showPage(tabDoors, true);
  QApplication::processEvents();
  QWidget *doors = run.form()->pageWidgets[tabDoors];
  auto *plan = doors->findChild<QPushButton *>("FloorPlanBtn");
  auto *frame = doors->findChild<QWidget *>("FloorPlanFrame");
  if (!plan || !frame) {
    run.faults.push_back("no floor plan on the doors page");
    return;
  }
  QWidget *listing = doors->findChild<QWidget *>("ListingFrame");
  if (auto *list = (listing ? listing : doors)->findChild<TRecordListBox *>(); list && !frame->isVisible()) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QApplication::processEvents();
  }
  if (!frame->isVisible()) plan->click();
  QApplication::processEvents();
  run.menu("Floorplan", "Floorplan1", [&](QWidget *w) {
    // A building chosen in its list opens the list of its floors; Escape
    // there closes that list only.
    auto *houses = w->findChild<QComboBox *>("HouseCombo");
    if (!houses || houses->count() == 0) {
      run.faults.push_back("[" + run.language + "] Floorplan: no building to choose");
      return;
    }
    QPointer<QWidget> guard(w);
    // The first building with floors, chosen with the keys in its open list.
    for (int i = 0; i < houses->count() && guard && !QApplication::activePopupWidget(); ++i) {
      houses->showPopup();
      QApplication::processEvents();
      QAbstractItemView *list = houses->view();
      list->setCurrentIndex(list->model()->index(i, 0));
      QTest::keyClick(list->window()->windowHandle(), Qt::Key_Return);
      QElapsedTimer t;
      t.start();
      while (!QApplication::activePopupWidget() && t.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    run.pressEscapeOnList(guard, "Floorplan FloorCombo");
  });
  QApplication::processEvents();
  if (frame->isVisible()) plan->click();
  QApplication::processEvents();
}

// The locking plan import, empty, with a plan table read through its file
// dialog, and with its import options.
void walkPlanImport(TWalkRun &run) {
  if (!run.wanted("ImportPlan")) return;
  TStringGridModel sheet;
  const std::vector<std::string> lines = {
      "\t\t\t\t\tGruppenschlüssel\tHS\tGS 1\tGS 2",
      "Pos\tTür\tRaum\tSchließung\tZylinder-Anzahl",
      "1\t1.01\tBesprechungsraum Verwaltung\t12\t1\t\tX\tX\t",
      "2\t1.02\tLager\t13\t2\t\tX\t\tX",
  };
  fillPlanGrid(sheet, lines);
  // The plan's cells are the file's data, German in every language.
  for (const std::string &line : lines)
    for (const QString &cell : QString::fromStdString(line).split('\t')) run.dataTexts.insert(cell.toStdString());
  const std::string file = (run.program.home / "Schließplan.xlsx").string();
  if (!exportGridToSpreadsheet(&sheet, 1, 1, file, sfByExtension)) {
    run.faults.push_back("no plan file for the plan import");
    return;
  }
  run.form()->showPage(tabKeys, true);
  QApplication::processEvents();
  run.window("ImportPlan", [&] { run.program.action("ImportPlan1")->trigger(); }, [&](QWidget *w) {
    auto *open = w->findChild<QAbstractButton *>("OpenBtn");
    if (!open) {
      run.faults.push_back("[" + run.language + "] ImportPlan: no button OpenBtn");
      return;
    }
    run.answerFile("ImportPlanFile", [&] { open->click(); }, file);
    QApplication::processEvents();
    run.look(w, "ImportPlanRead");
    run.clickIn(w, "ContinueBtn");
    QApplication::processEvents();
    run.look(w, "ImportPlanOptions");
  });
}

// The extended search, empty and with the records it found.
void walkSearch(TWalkRun &run) {
  run.form()->showPage(tabKeys, true);
  run.window("ExtendedSearch", [&] { run.program.action("Seek1")->trigger(); },
             [&](QWidget *w) {
               auto *text = w->findChild<QComboBox *>("SeekCombo");
               auto *seek = w->findChild<QAbstractButton *>("SeekBtn");
               if (!text || !seek) return;
               text->setEditText("S");
               seek->click();
               QApplication::processEvents();
               run.look(w, "ExtendedSearchFound");
             });
}

// The settings dialog with each of its pages.
void walkSettings(TWalkRun &run) {
  run.form()->showPage(tabKeys, true);
  run.window("Settings", [&] { run.program.action("Settings1")->trigger(); },
             [&](QWidget *w) {
               auto *pages = w->findChild<QListWidget *>("ListBox");
               if (!pages) return;
               for (int i = 1; i < pages->count(); ++i) {
                 pages->setCurrentRow(i);
                 run.look(w, "Settings" + std::to_string(i + 1));
               }
             });
}

// The window after a document was made: keep, rename or delete it.
void walkKeepDocument(TWalkRun &run) {
  TPrintOrder order;
  order.guid = newGuid();
  TResultRec result;
  if (renderPrintOrderToPdf(result, "<html><body>Beleg</body></html>", &order) != rOk) {
    run.faults.push_back("no document for the keep-document window");
    return;
  }
  run.window("KeepDocument", [&] { showAfterPdfFrame(&order); });
}

// A message box with the longest message of the phrase table (a sentence;
// lists of choices separated by ";" are no messages).
void walkMessageBoxes(TWalkRun &run) {
  std::string longest;
  for (int32_t i = 0; i < 400; ++i) {
    const std::string text = UnitVT100::phraseText(i);
    if (text.find(';') == std::string::npos && std::count(text.begin(), text.end(), ' ') >= 3 &&
        text.size() > longest.size())
      longest = text;
  }
  run.window("MessageBox", [&] { showMsgDlg(longest, 0, 3); });
}

// The tour, step by step: each step's box over its page, and the notice
// that the database holds generated demo data, which comes with the step
// that makes the demo records while keys are there already. The tour ends,
// and its demo records go, so the pages are free again.
void walkTour(TWalkRun &run) {
  if (!startDemoTour() && !demoTourObject()) {
    run.faults.push_back("[" + run.language + "] the tour did not start");
    return;
  }
  QApplication::processEvents();
  TDemoTourUi *tour = demoTourObject();
  for (int32_t shown = 0; tour && shown < kTourStepCount; ++shown) {
    if (!tour->TourPanel->isVisible()) {
      run.faults.push_back("[" + run.language + "] the tour shows no box at its step " + std::to_string(shown));
      break;
    }
    run.look(tour->TourPanel, "Tour" + std::to_string(shown));
    if (!tour->NextBtn->isEnabled()) break;
    const int32_t next = tour->tour.step;
    if (next < kTourStepCount && tourSteps()[size_t(next)].action == taDemoData)
      run.window("TourDemoNotice", [&] { tour->NextBtn->click(); });
    else tour->NextBtn->click();
    QApplication::processEvents();
  }
  endDemoTour();
  QApplication::processEvents();
}

// The question before an uninstall (the start switch action=uninstall), a
// message box without a window of its own; asked only where the program
// was installed, so the walk lends it an install log. The box is cancelled.
void walkUninstall(TWalkRun &run) {
  if (!run.wanted("Uninstall")) return;
  const std::filesystem::path folder = run.program.home / "Programm";
  std::filesystem::create_directories(folder / "System");
  if (std::FILE *f = std::fopen((folder / "System/install.log").string().c_str(), "w")) std::fclose(f);
  const std::string systemFolder = getPgmSet().systemFolder;
  bool (*const job)() = runUninstallJobHook;
  getPgmSet().systemFolder = folder.string() + "/";
  runUninstallJobHook = [] { return false; };
  // Asked as the program asks it, through its own message boxes.
  TQtUiHooks boxes;
  TUiHooks *recording = setUiHooks(&boxes);
  run.window("Uninstall", [] { runUninstall(); });
  setUiHooks(recording);
  runUninstallJobHook = job;
  getPgmSet().systemFolder = systemFolder;
}

void walkAll(TWalkRun &run) {
  planTheFirstDoor(run);
  walkPages(run);
  walkSmallWindow(run);
  for (const TMenuWindow &entry : kMenuWindows) {
    run.form()->showPage(entry.tab, true);
    QApplication::processEvents();
    // A table import asks for its file first: the file dialog as it opens.
    auto inner = [&](QWidget *w) {
      if (auto *open = w->findChild<QAbstractButton *>("OpenBtn"); open && open->isVisible() && open->isEnabled())
        run.window(std::string(entry.name) + "File", [&] { open->click(); });
    };
    const bool asksForFile = std::string(entry.name).rfind("Import", 0) == 0;
    run.menu(entry.name, entry.action, asksForFile ? std::function<void(QWidget *)>(inner) : nullptr);
    settleJournal();
  }
  walkLockingPlan(run);
  walkSearch(run);
  walkPageCommands(run);
  walkTimeTravel(run);
  walkPageDialogs(run);
  walkFloorplan(run);
  walkPlanImport(run);
  walkDirectWindows(run);
  walkSettings(run);
  walkKeepDocument(run);
  walkMessageBoxes(run);
  walkUninstall(run);
}

struct TWalkCase {
  const char *name;
  uint8_t language;
  int fontGrowth;  // points added to the application font
};

class WindowWalkTest : public ::testing::TestWithParam<TWalkCase> {};

TEST_P(WindowWalkTest, EveryWindowShowsAllItsTextsAndControls) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server (scripts/test starts one)";
  const TWalkCase &c = GetParam();
  const QFont savedFont = QApplication::font();
  if (c.fontGrowth != 0) {
    QFont bigger = savedFont;
    bigger.setPointSizeF(savedFont.pointSizeF() + c.fontGrowth);
    QApplication::setFont(bigger);
  }
  {
    TProgramWindowRun program("vaultra-walk-");
    installProgramParts();
    ASSERT_TRUE(program.open());
    program.window->resize(1400, 900);
    program.window->show();
    program.login();
    ASSERT_TRUE(loggedIn);
    seedDemoRandom(37);
    // A few records of each kind in the first locking system: keys linked
    // to cylinders, cylinders to doors, so that lists, editors, prints and
    // the locking plan have content.
    ASSERT_GT(createDemoRecords(1, 4, classCylinder, "Z ", "", 1, 0, false), 0);
    ASSERT_GT(createDemoRecords(1, 8, classKey, "S ", "", 1, 0, true), 0);
    // Group keys, each closing a few of the cylinders: the crosses of the
    // locking plan, under turned headings of names of different lengths.
    TItemList cylinders;
    activeItemsOfClassWithKeysystem(classCylinder, 1, &cylinders);
    changeUnderFolderLock(*DB, [&] {
      const char *groupKeys[] = {"GHS", "GS 7", "GS 11", "GS 12 Hausmeisterei und Technik"};
      for (const char *name : groupKeys) createDemoKey(name, 1, 2, 0, "", &cylinders);
    });
    // A second locking system, without keys or cylinders yet.
    ASSERT_GT(keysystemCodeForName("Nebengebäude"), 0);
    refillKeysystemCombos();
    ASSERT_GT(createDemoRecords(1, 4, classDoor, "Büro ", "", 1, 0, true), 0);
    settleJournal();
    ASSERT_TRUE(setProgramLanguage(c.language));
    refreshAllPages(true);
    QApplication::processEvents();
    TWalkWatchdog watchdog(c.name);
    TWindowCatcher catcher(program.window.get(), watchdog);
    TWalkRun run{program, catcher, c.name, c.language, {}, {}};
    // The tour while there are keys but no persons yet: it makes its demo
    // records and says so.
    walkTour(run);
    // Persons holding keys.
    ASSERT_GT(createDemoRecords(1, 8, classPerson, "", "", 1, 0, true), 0);
    settleJournal();
    refreshAllPages(true);
    QApplication::processEvents();
    walkAll(run);
    for (const std::string &stray : catcher.strays) run.faults.push_back("[" + run.language + "] stray window " + stray);
    std::string all;
    for (const std::string &f : run.faults) all += f + "\n";
    EXPECT_TRUE(run.faults.empty()) << run.faults.size() << " faults:\n" << all;
  }
  QApplication::setFont(savedFont);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowWalkTest,
                         ::testing::Values(TWalkCase{"de", lngGerman, 0}, TWalkCase{"en", lngEnglish, 0},
                                           TWalkCase{"de+2pt", lngGerman, 2}),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '+', '_');
                           return n;
                         });

}  // namespace
