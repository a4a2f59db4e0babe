/*
 * Scales forms and their controls when the program's font size changes. zoomTo measures the new
 * font, raises zoomGeneration and calls _zoomForm on the registered form zoomers, which pass the
 * font down to nested containers and let each component info apply it to its control. The infos
 * hang on the widgets through componentMap, and a control finds its factors by climbing to the
 * nearest zoomer. Bounds are computed from the stored unzoomed ones, so rounding doesn't add up
 * over several steps. A stamp equal to zoomGeneration marks what this step has already done.
 */
#include "shell/ui/ZoomUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <cmath>

#include "base/BasicsUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

uint16_t zoomGeneration = 0;
uint16_t zoomBusy = 0;

static void internalError(const std::string &text) {
  TStatusMsgList::addStatus(globalStatusList, 4, rInternalErr, "ZoomUnit", text, "");
}

// Rounding to the nearest integer, halves to the even neighbour.
static int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// pointSize() is not positive for a font set in pixels. Its pixel size is then converted at 96
// dots per inch, so 16 pixels count as 12 points.
static int fontSizeOf(const QFont &f) {
  int s = f.pointSize();
  return s > 0 ? s : (f.pixelSize() > 0 ? f.pixelSize() * 3 / 4 : 10);
}

// The factors come from measured character sizes, not from point sizes, so controls grow as their
// text really does: a width of 20 at the original font and 25 now gives 1.25. Only a current font
// sets them, and only once the original has been measured. The fallback sizes keep the divisors
// above zero.
void TZoomInfo::measureZoomFont(const QFont &font, bool cur) {
  TZoomFont &z = cur ? curFont : origFont100;
  z.font = std::make_unique<QFont>(font);
  QFontMetrics fm(font);
  z.charWidth = fm.horizontalAdvance(QStringLiteral("X,"));
  z.charHeight = fm.height();
  if (z.charWidth <= 0) z.charWidth = 9;
  if (z.charHeight <= 0) z.charHeight = 16;
  if (cur && origFont100.charWidth > 0 && origFont100.charHeight > 0) {
    widthFactor = static_cast<double>(curFont.charWidth) / origFont100.charWidth;
    heightFactor = static_cast<double>(curFont.charHeight) / origFont100.charHeight;
  }
}

int32_t getZoomInfoFontSize(const TZoomInfo &info) {
  if (info.curFont.font) return fontSizeOf(*info.curFont.font);
  if (info.origFont100.font) return fontSizeOf(*info.origFont100.font);
  return 10;
}

// --- Component info ----------------------------------------------------------

TZoomComponentInfo::TZoomComponentInfo(QWidget *component) : component(component) {
  ownedByMount = true;
  isForm = component->isWindow();
  isStringGrid = qobject_cast<QTableView *>(component) != nullptr;
  isComboBox = qobject_cast<QComboBox *>(component) != nullptr;
  isListBox = qobject_cast<QListWidget *>(component) != nullptr;
  isSingleLineEdit = qobject_cast<QLineEdit *>(component) != nullptr;
  // The geometry at registration counts as the unzoomed one. For a control placed while a zoom is
  // in force, storeOriginalBounds with divide has to correct it.
  origBounds = component->geometry();
  boundsValid = true;
  if (component->testAttribute(Qt::WA_SetFont)) {
    origFontSize = fontSizeOf(component->font());
    // 0 means that the control follows the form's size. Only another explicitly set size, such as
    // 14 for a heading, is kept and later shifted by the font size difference.
    if (origFontSize == 10) origFontSize = 0;
  }
}

TZoomComponentInfo::~TZoomComponentInfo() {
  // Detach from the mount; ignored while the mount itself is being freed.
  if (mount) componentMap().removeAttachment(component, zoomAttachmentKind);
}

// The search starts at the component itself, so a container is scaled by its own zoomer and a
// plain control by that of the container around it.
static TFormZoomer *findFormZoomerOfInfo(TZoomComponentInfo *info) {
  return info ? zoomEnvironment().findFormZoomer(info->component) : nullptr;
}

namespace {

// Gives every item of a list box, or of a combo box's list, the program's
// list row height; painting and editing stay with the delegate it wraps
// (owner-drawn lists keep their look).
class TRowHeightDelegate : public QAbstractItemDelegate {
 public:
  TRowHeightDelegate(QAbstractItemDelegate *inner, QObject *parent)
      : QAbstractItemDelegate(parent), inner_(inner ? inner : new QStyledItemDelegate(this)) {
    // The view listens only to the delegate it was given, which is the wrapper. Without passing
    // these signals on, an editor of the inner delegate could neither commit its data nor close.
    connect(inner_, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
    connect(inner_, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData);
    connect(inner_, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor);
  }
  int rowHeight = 0;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    inner_->paint(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = inner_->sizeHint(option, index);
    // A height of 0 leaves the inner delegate's own row height.
    if (rowHeight > 0) size.setHeight(rowHeight);
    return size;
  }
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return inner_->createEditor(parent, option, index);
  }
  void destroyEditor(QWidget *editor, const QModelIndex &index) const override { inner_->destroyEditor(editor, index); }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override { inner_->setEditorData(editor, index); }
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
    inner_->setModelData(editor, model, index);
  }
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override {
    inner_->updateEditorGeometry(editor, option, index);
  }
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    return inner_->editorEvent(event, model, option, index);
  }
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    return inner_->helpEvent(event, view, option, index);
  }

 private:
  QAbstractItemDelegate *inner_;  // the view's own delegate; it stays owned where it was
};

void setItemRowHeight(QAbstractItemView *view, int height) {
  if (!view) return;
  // An existing wrapper is used again, so repeated zoom steps don't stack one wrapper on another.
  // setItemDelegate doesn't delete the delegate it replaces, so the inner one stays valid.
  auto *wrapper = dynamic_cast<TRowHeightDelegate *>(view->itemDelegate());
  if (!wrapper) {
    wrapper = new TRowHeightDelegate(view->itemDelegate(), view);
    view->setItemDelegate(wrapper);
  }
  if (wrapper->rowHeight == height) return;
  wrapper->rowHeight = height;
  // The view can't notice a change of the wrapper's field, so its rows have to be laid out again
  // explicitly.
  view->doItemsLayout();
}

}  // namespace

// A control placed by a layout: its bounds are the layout's business.
static bool isLaidOut(QWidget *w) {
  QWidget *p = w->parentWidget();
  return p && !w->isWindow() && p->layout() && p->layout()->indexOf(w) >= 0;
}

// A window stands where the window system or the user put it: the position
// it had when it was registered, before it was ever shown, is no place (it
// is the screen's corner), and scaling a screen position moves the window
// away from where it was left. So only its size follows the zoom: the size
// the program gave it, scaled, or, for a window its layout sizes, the size
// the layout asks for at the new font. A window not yet shown keeps no
// place, so that it still opens over its parent.
static void zoomWindowSize(QWidget *w, QSize normal, TFormZoomer *z) {
  // A maximised or minimised window keeps the size the window system gave it.
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  // The layout's minimum must be the one of the new font before the window
  // is sized, or a step back to a smaller font keeps the larger minimum.
  if (QLayout *layout = w->layout()) layout->activate();
  // Qt marks a window the program sized; one sized by its layout when shown
  // is left unmarked (and so is it here).
  if (w->testAttribute(Qt::WA_Resized)) {
    // The normal size is scaled and then kept 20 pixels below the work area: 900 wide at factor
    // 1.25 would be 1125, but a work area of 1024 limits it to 1004.
    QSize size(roundEven(normal.width() * z->widthFactor), roundEven(normal.height() * z->heightFactor));
    // Room for the title bar, whose height the main window shows.
    QRect area = workAreaOf(w);
    area.setHeight(area.height() - titleBarHeight(z->environment->mainWindow ? z->environment->mainWindow->window()
                                                                             : nullptr));
    if (area.width() > 0 && size.width() > area.width() - 20) size.setWidth(area.width() - 20);
    if (area.height() > 0 && size.height() > area.height() - 20) size.setHeight(area.height() - 20);
    w->resize(size);
  } else if (w->isVisible()) {
    w->adjustSize();
    // Still sized by its layout: the next time it opens, it takes the size
    // its texts need then.
    w->setAttribute(Qt::WA_Resized, false);
  }
  if (w->isVisible() || w->testAttribute(Qt::WA_Moved)) fitFormToMonitor(w);
}

void TZoomComponentInfo::applyZoom() {
  // A control is scaled at most once per zoom step. Without a zoomer the method leaves before the
  // stamp is set, so a later call in the same step can still do the work.
  if (zoomStamp == zoomGeneration) return;
  if (zoomMode == 0) zoomMode = 1;
  TFormZoomer *z = findFormZoomerOfInfo(this);
  if (!z) return;
  QWidget *w = component;
  if (auto *grid = qobject_cast<QTableView *>(w))
    grid->verticalHeader()->setDefaultSectionSize(roundEven(22 * z->heightFactor));
  // An own size keeps its distance from the form's font: 14 with a form going from 10 to 13
  // becomes 17. The other branch handles an own font of size 10, which takes the zoomed size
  // directly; the form is left out there because _zoomForm has already set its font.
  if (origFontSize > 0) {
    QFont f = w->font();
    f.setPointSize(std::max(1, origFontSize + z->fontSizeDelta));
    w->setFont(f);
  } else if (w->testAttribute(Qt::WA_SetFont) && w != z->FormOrFrame) {
    QFont f = w->font();
    f.setPointSize(getZoomInfoFontSize(z->zoomInfo));
    w->setFont(f);
  }
  if (isListBox) setItemRowHeight(qobject_cast<QAbstractItemView *>(w), listRowHeight);
  if (isComboBox) setItemRowHeight(qobject_cast<QComboBox *>(w)->view(), listRowHeight);
  if (auto *grid = qobject_cast<QTableView *>(w)) {
    // Columns are scaled from their present width by the change since the last step, so widths the
    // user dragged are kept in proportion. Going from factor 1.25 to 1.5 gives 1.2, and 125
    // becomes 150.
    double ratio = z->prevWidthFactor != 0 ? z->widthFactor / z->prevWidthFactor : 0;
    if (ratio > 0 && ratio != 1.0)
      for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        grid->setColumnWidth(c, roundEven(grid->columnWidth(c) * ratio));
  }
  if (boundsValid && zoomMode == 1 && w->isWindow()) {
    zoomWindowSize(w, origBounds.size(), z);
  } else if (boundsValid && zoomMode == 1 && !isLaidOut(w)) {
    QRect o = origBounds;
    // The edges are scaled and the size is taken from them, so controls that touch still touch.
    // Left 10 and width 15 at factor 1.5 give edges 15 and 38, and a neighbour starting at 25 also
    // starts at 38; scaling the width alone would end at 37.
    int l = roundEven(o.left() * z->widthFactor), t = roundEven(o.top() * z->heightFactor);
    int r = roundEven((o.left() + o.width()) * z->widthFactor), b = roundEven((o.top() + o.height()) * z->heightFactor);
    // Combo boxes and single-line edits take the height their font asks for instead of a scaled
    // one.
    if (isComboBox || isSingleLineEdit) w->setGeometry(l, t, r - l, w->sizeHint().height());
    else w->setGeometry(l, t, r - l, b - t);
  }
  zoomStamp = zoomGeneration;
}

// --- Form zoomer -------------------------------------------------------------

TFormZoomer::TFormZoomer(TZoomEnvironment *environment, QWidget *formOrFrame, TZoomComponentInfo *info)
    : environment(environment), FormOrFrame(formOrFrame), info(info) {
  // The font the form has at this moment becomes its 100 percent reference, so the zoomer should
  // be made before a zoomed font reaches the form.
  QFont f = formOrFrame->font();
  zoomInfo.measureZoomFont(f, false);
}

// The class name is compared exactly, so QFrame descendants such as QLabel are not containers. A
// QWidget subclass without Q_OBJECT reports "QWidget" and does count as one.
static bool isContainer(QWidget *w) {
  if (qobject_cast<QGroupBox *>(w) || qobject_cast<QTabWidget *>(w) || qobject_cast<QStackedWidget *>(w)) return true;
  if (isMarkedAsFrame(w)) return true;
  const char *name = w->metaObject()->className();
  return qstrcmp(name, "QWidget") == 0 || qstrcmp(name, "QFrame") == 0;
}

// Child windows are left out: they have a parent but are not placed inside it, and are scaled
// through their own zoomer if they have one.
static QList<QWidget *> directChildren(QWidget *w) {
  QList<QWidget *> result;
  for (QObject *o : w->children())
    if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow()) result.push_back(c);
  return result;
}

void TFormZoomer::registerChildren() {
  if (!FormOrFrame) {
    internalError("Error: FormOrFrame == null");
    return;
  }
  // The flag is set before descending, so each container registers its children once. Containers
  // get a zoomer of their own, other controls only an info, and the children of those other
  // controls are not visited.
  childrenRegistered = true;
  for (QWidget *c : directChildren(FormOrFrame)) {
    if (isContainer(c)) {
      TFormZoomer *z = ensureFormZoomer(c, 1);
      if (z && !z->childrenRegistered) z->registerChildren();
    } else {
      ensureComponentInfo(c);
    }
  }
}

// The zoom mode decides how far this goes. Mode 4 changes nothing; mode 3 sets the font and
// factors but leaves the children and bounds alone; mode 1 also scales children and bounds. Other
// modes scale the children, keep the form's own bounds and call its zoomResized() if there is one.
void TFormZoomer::_zoomForm(const QFont &fontIn) {
  if (zoomInfo.origFont100.charWidth == 0) return internalError("_zoomForm() OrigFont100.CharWidth == 0");
  if (!FormOrFrame) return internalError("_zoomForm() self.FormOrFrame == nil");
  if (!findComponentInfo(FormOrFrame)) return internalError("_zoomForm() findComponentInfo(f) == nil");
  if (zoomStamp == zoomGeneration) return;
  zoomStamp = zoomGeneration;
  int mode = info->zoomMode == 0 ? 1 : info->zoomMode;
  if (mode == 4) return;
  // This has to happen before setFont below. Nested containers take their reference font when they
  // are registered, and one that inherits the form's font would otherwise measure the zoomed font
  // as its original.
  if (!childrenRegistered) registerChildren();
  QFont font = fontIn;
  int size = fontSizeOf(font);
  if (size < 1) size = 10;
  if (size < 6) size = 6;
  if (size > 36) size = 36;
  font.setPointSize(size);
  // The old factors are kept for the table columns, which are scaled by the ratio of new to old.
  prevWidthFactor = widthFactor;
  prevHeightFactor = heightFactor;
  zoomInfo.measureZoomFont(font, true);
  widthFactor = zoomInfo.widthFactor;
  heightFactor = zoomInfo.heightFactor;
  fontSizeDelta = getZoomInfoFontSize(zoomInfo) - fontSizeOf(*zoomInfo.origFont100.font);
  // Only the size changes, so a form with its own font family or style keeps it.
  QFont own = FormOrFrame->font();
  own.setPointSize(size);
  FormOrFrame->setFont(own);
  measureFontMetrics(font);
  if (mode != 3) {
    // Nested containers get this form's font and are stamped here, so the loop in zoomTo passes
    // over them. The form's own info comes after its children, so that a layout asked for its size
    // already sees their new fonts.
    for (QWidget *c : directChildren(FormOrFrame)) {
      if (isContainer(c)) zoomFormOrFrame(c, 1, {}, &font);
      else if (TZoomComponentInfo *ci = ensureComponentInfo(c)) ci->applyZoom();
    }
    info->applyZoom();
    // A form or frame that lays itself out has a zoomResized() method.
    if (mode != 1 && FormOrFrame->metaObject()->indexOfMethod("zoomResized()") >= 0)
      QMetaObject::invokeMethod(FormOrFrame, "zoomResized", Qt::DirectConnection);
  }
  if (afterZoom) afterZoom(this);
}

void TFormZoomer::storeAllBounds(bool withChildren, bool divide) {
  if (!FormOrFrame) return;
  environment->storeOriginalBounds(FormOrFrame, divide);
  if (withChildren)
    for (QWidget *c : directChildren(FormOrFrame))
      if (findComponentInfo(c)) environment->storeOriginalBounds(c, divide);
}

// --- Environment -------------------------------------------------------------

TZoomEnvironment::TZoomEnvironment() {
  QFont f = QApplication::font();
  zoomInfo.measureZoomFont(f, false);
}

// Makes the window's font the reference and forgets any current font, so currentZoomSize() returns
// the window's own size again. The screen factor is relative to 96 dots per inch: 120 gives 1.25.
void TZoomEnvironment::setup(QWidget *window) {
  mainWindow = window;
  QFont f = window ? window->font() : QApplication::font();
  zoomInfo.measureZoomFont(f, false);
  zoomInfo.curFont.font.reset();
  zoomInfo.widthFactor = zoomInfo.heightFactor = 1.0;
  ppiFactor = 1.0;
  if (window && window->screen()) {
    double dpi = window->screen()->logicalDotsPerInch();
    if (dpi > 0 && dpi != 96.0) ppiFactor = dpi / 96.0;
  }
}

// Returns the nearest zoomer, beginning with the control itself. Controls that have an info but no
// zoomer are passed over on the way up.
TFormZoomer *TZoomEnvironment::findFormZoomer(QWidget *control) const {
  for (QWidget *w = control; w; w = w->parentWidget()) {
    TComponentAttachment *a = componentMap().getAttachment(w, zoomAttachmentKind);
    if (!a) continue;
    auto *info = dynamic_cast<TZoomComponentInfo *>(a);
    if (!info) {
      internalError("is NOT TZoomComponentInfo");
      continue;
    }
    if (info->formZoomer) return info->formZoomer.get();
  }
  return nullptr;
}

void TZoomEnvironment::storeOriginalBounds(QWidget *control, bool divide) {
  TZoomComponentInfo *info = ensureComponentInfo(control);
  if (!info) return;
  QRect r = control->geometry();
  // A control's position is scaled by the zoomer around it, so the search begins at the parent.
  TFormZoomer *z = divide ? findFormZoomer(control->parentWidget() ? control->parentWidget() : control) : nullptr;
  if (z && z->widthFactor != 1.0 && z->widthFactor > 0 && z->heightFactor > 0) {
    // Reverses the scaling in applyZoom edge by edge. At factor 1.5, left 15 and width 23 have
    // edges 15 and 38, which give 10 and 25, so a width of 15 is stored.
    int l = roundEven(r.left() / z->widthFactor), t = roundEven(r.top() / z->heightFactor);
    int rr = roundEven((r.left() + r.width()) / z->widthFactor), b = roundEven((r.top() + r.height()) / z->heightFactor);
    r = QRect(l, t, rr - l, b - t);
  }
  info->origBounds = r;
  info->boundsValid = true;
}

TZoomEnvironment &zoomEnvironment() {
  // The object is never deleted, so it can still be used while other static objects are destroyed
  // at exit. The first call needs an existing QApplication, because the constructor reads its
  // font.
  static TZoomEnvironment *env = new TZoomEnvironment;
  return *env;
}

// These use the program-wide factors, not those of a single form. At factor 1.25, zoomX(150) is
// 187.5 and gives 188, and zoomX(50) is 62.5 and gives 62.
int zoomX(int pixels) { return roundEven(pixels * zoomEnvironment().zoomInfo.widthFactor); }
int zoomY(int pixels) { return roundEven(pixels * zoomEnvironment().zoomInfo.heightFactor); }

TZoomComponentInfo *findComponentInfo(QWidget *control) {
  if (!control) return nullptr;
  return dynamic_cast<TZoomComponentInfo *>(componentMap().getAttachment(control, zoomAttachmentKind));
}

TZoomComponentInfo *ensureComponentInfo(QWidget *control) {
  if (!control) return nullptr;
  TComponentAttachment *a = componentMap().getAttachment(control, zoomAttachmentKind);
  // An attachment of another type under this kind is not replaced; the caller gets nullptr and
  // must expect it.
  if (a) return dynamic_cast<TZoomComponentInfo *>(a);
  auto *info = new TZoomComponentInfo(control);
  componentMap().setAttachment(control, zoomAttachmentKind, info);
  return info;
}

TFormZoomer *ensureFormZoomer(QWidget *control, int32_t mode) {
  TZoomComponentInfo *info = ensureComponentInfo(control);
  if (!info) return nullptr;
  if (!info->formZoomer) info->formZoomer = std::make_unique<TFormZoomer>(&zoomEnvironment(), control, info);
  // A mode chosen earlier is kept; setZoomMode is the way to overwrite it.
  if (info->zoomMode == 0) info->zoomMode = mode;
  return info->formZoomer.get();
}

void setZoomMode(QWidget *control, int32_t mode) {
  if (TZoomComponentInfo *info = ensureComponentInfo(control)) info->zoomMode = mode;
}

TFormZoomer *zoomFormOrFrame(QWidget *control, int32_t mode, std::function<void(TFormZoomer *)> afterZoom,
                             const QFont *font) {
  if (!control) return nullptr;
  TFormZoomer *z = ensureFormZoomer(control, mode);
  if (!z) return nullptr;
  // A more specific mode replaces the plain mode 1, but a later call with mode 1 doesn't take it
  // back. This lets the walk through nested containers, which passes 1, leave their chosen modes
  // alone.
  if (z->info->zoomMode == 0 || (z->info->zoomMode == 1 && mode > 1)) z->info->zoomMode = mode;
  if (afterZoom) z->afterZoom = std::move(afterZoom);
  TZoomEnvironment &env = zoomEnvironment();
  const QFont *use = font ? font : env.zoomInfo.curFont.font.get();
  // Before the first zoom step the form keeps its own design font.
  if (use) z->_zoomForm(*use);
  return z;
}

int32_t currentZoomSize() { return getZoomInfoFontSize(zoomEnvironment().zoomInfo); }

void zoomTo(int32_t size, bool lock) {
  // The busy flag stops a handler that runs during a step from starting another one. Sizes outside
  // 6 to 100 are ignored, not clamped.
  if (zoomBusy || size <= 5 || size > 100) return;
  TZoomEnvironment &env = zoomEnvironment();
  if (!env.zoomInfo.origFont100.font) return internalError("ZoomInfo.OrigFont100.Font == NIL");
  QFont font = env.zoomInfo.curFont.font ? *env.zoomInfo.curFont.font : *env.zoomInfo.origFont100.font;
  font.setPointSize(size);
  zoomBusy = 1;
  // The program-wide factors are renewed before any form is visited, so zoomX and zoomY already
  // give new values in afterZoom and zoomResized(). The generation must also rise first, or every
  // form would look finished.
  env.zoomInfo.measureZoomFont(font, true);
  measureFontMetrics(font);
  ++zoomGeneration;
  if (zoomGeneration == 0) ++zoomGeneration;  // 0 is the stamp of "never zoomed"
  if (lock && env.mainWindow) lockRedraw(env.mainWindow);
  for (TComponentAttachment *a : componentMap().listAttachments(zoomAttachmentKind)) {
    auto *info = dynamic_cast<TZoomComponentInfo *>(a);
    if (info && info->formZoomer) info->formZoomer->_zoomForm(font);
  }
  if (lock && env.mainWindow) unlockRedraw(env.mainWindow, true);
  zoomBusy = 0;
}

void zoomBy(int32_t delta, bool lock) { zoomTo(currentZoomSize() + delta, lock); }

void fitZoomToScreenHeight(int height) {
  TZoomEnvironment &env = zoomEnvironment();
  if (height < 400 || !env.mainWindow) return;
  QScreen *s = env.mainWindow->screen();
  if (!s) return;
  // At most 700 pixels of the height count, plus 40: 800 gives 740. The size then falls by 2 until
  // that height, zoomed, is below the available screen height.
  int h = std::min(height, 700) + 40;
  while (currentZoomSize() > 6 && zoomY(h) >= s->availableGeometry().height()) {
    processMessagesCounted();
    int before = currentZoomSize();
    zoomBy(-2, true);
    // zoomTo may refuse a step, and the loop would then never end. From size 7 the next step would
    // be 5, which is refused, so 7 stays.
    if (currentZoomSize() == before) break;
  }
}

// Updates are a simple switch and not counted, so with nested locks the first unlock turns drawing
// on again.
void lockRedraw(QWidget *control) {
  if (control) control->setUpdatesEnabled(false);
}

void unlockRedraw(QWidget *control, bool invalidate) {
  if (!control) return;
  control->setUpdatesEnabled(true);
  if (invalidate) control->update();
}
