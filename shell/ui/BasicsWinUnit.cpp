/*
 * Gives the Qt windows their shared helpers for save and open dialogs, opening links and folders,
 * placing and sizing, field states, combo and list selection, focus, and painting of list rows.
 * Text crosses between UTF-8 std::string and QString through toQ and fromQ, and list entries carry
 * a 64-bit object id as item data, which the selection helpers search for. measureFontMetrics
 * fills the metric variables that the row painting reads, so it has to run again after a font
 * change. Links, folders and clickable labels end in openUrl, which calls the exchangeable
 * urlOpener. Waiting code pumps messages through processMessagesCounted, so event handlers can run
 * in the middle of such a call.
 */
#include "shell/ui/BasicsWinUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QSpacerItem>
#include <QFileInfo>
#include <QGridLayout>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cmath>

#include "base/LngUnit.h"
#include "data/OpenDocumentUnit.h"
#include "platform/Process.h"
#include "shell/FileDialogFolder.h"
#include "shell/ui/FormTranslatorQt.h"

// A QPointer, so it turns null by itself once the main window is destroyed.
QPointer<QWidget> appMainWindow;
// Set while executeFileDialog runs a dialog and null otherwise; closeOpenFileDialog uses it to
// find the dialog to reject.
QFileDialog *openFileDialog = nullptr;
// Starting values in pixels until measureFontMetrics replaces them. They fit each other: a text
// height of 16 times 1.17 rounds to a row height of 19.
int32_t charWidthX = 8;
int32_t textHeightX = 16;
int32_t listRowHeight = 19;
int32_t textTopOffset = 1;

// The length is passed along, so a text with an embedded zero byte is converted whole instead of
// ending there.
QString toQ(const std::string &text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string fromQ(const QString &text) { return text.toUtf8().toStdString(); }
// For captions where Qt takes "&" as the mark of a shortcut letter: "Smith & Co" becomes "Smith &&
// Co" and shows a single "&".
QString toQCaption(const std::string &text) { return toQ(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// False without an application object and also with a plain QCoreApplication, where creating a
// widget would abort the program.
bool haveWindows() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// QApplication takes over the locale of the environment on Unix, after which C functions such as
// strtod may expect a decimal comma. This puts the decimal point back and leaves the other locale
// categories alone.
void resetNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

void processMessagesCounted() {
  // The counter is above zero while messages are pumped from inside a call, and nested pumping
  // raises it further. The increment and the decrement must stay paired.
  ++messageLoopDepth;
  // Objects deleted later stay until the loop that asked for it runs again:
  // a handler further up the stack may still be inside one of them.
  QApplication::processEvents(QEventLoop::AllEvents);
  --messageLoopDepth;
}

// --- File dialogs ------------------------------------------------------------

bool executeFileDialog(QFileDialog *dialog) {
  if (!dialog) return false;
  openFileDialog = dialog;
  bool ok = dialog->exec() == QDialog::Accepted;
  openFileDialog = nullptr;
  return ok;
}

void closeOpenFileDialog() {
  // The dialog is our own widget: it is rejected directly instead of being
  // looked up by its caption among the desktop's windows.
  QFileDialog *dialog = openFileDialog;
  // Cleared first, so a second call before the dialog has ended does nothing. The reject is queued
  // and takes effect when the dialog's own loop gets control again; executeFileDialog then returns
  // false.
  openFileDialog = nullptr;
  if (dialog) QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
}

// Splits at the last separator, with backslashes counted as slashes. "C:\a\b.txt" gives the folder
// "C:/a/" and the name "b.txt"; a text without a separator is all name and has an empty folder.
static void splitPath(const std::string &path, QString &folder, QString &name) {
  QString p = toQ(path);
  p.replace('\\', '/');
  int slash = p.lastIndexOf('/');
  folder = slash >= 0 ? p.left(slash + 1) : QString();
  name = slash >= 0 ? p.mid(slash + 1) : p;
}

void presetStartFolder(QFileDialog *dialog, const std::string &path) {
  if (!dialog) return;
  const std::string folder = fileDialogStartFolder(path);
  if (!folder.empty()) dialog->setDirectory(toQ(folder));
}

// Besides selecting the name in the dialog, it keeps the name in a property of the dialog, from
// which proposedFileName and later proposeName read it back.
void presetFileDialogPath(QFileDialog *dialog, const std::string &path) {
  if (!dialog) return;
  QString folder, name;
  splitPath(path, folder, name);
  presetStartFolder(dialog, path);
  dialog->selectFile(name);
  dialog->setProperty("vaultraFileName", name);
}

void presetOpenDialogPath(QFileDialog *dialog, const std::string &path) { presetFileDialogPath(dialog, path); }

std::string proposedFileName(QFileDialog *dialog) {
  return dialog ? fromQ(dialog->property("vaultraFileName").toString()) : std::string();
}

// The first extension a name filter names ("Excel (*.xlsx)" gives ".xlsx"),
// every extension of a filter list, in lower case.
static const QRegularExpression filterExtensionPattern("\\*(\\.[A-Za-z0-9]+)");
static QStringList extensionsOfFilters(const QString &filters) {
  QStringList extensions;
  for (auto it = filterExtensionPattern.globalMatch(filters); it.hasNext();)
    extensions << it.next().captured(1).toLower();
  return extensions;
}

// Makes the default suffix follow the chosen filter. It reads the current suffix as the dialog's
// own one, so suffix and filters must be set before the call, and it should run once per dialog.
// With the own suffix "xlsx", choosing "Text/CSV (*.csv)" sets "csv", and a filter without an
// extension, such as "*", brings "xlsx" back.
void addFilterExtensionOnSave(QFileDialog *dialog) {
  if (!dialog) return;
  const QString own = dialog->defaultSuffix();
  auto follow = [dialog, own](const QString &filter) {
    const QRegularExpressionMatch m = filterExtensionPattern.match(filter);
    const QString extension = m.hasMatch() ? m.captured(1).mid(1) : QString();
    // The dialog's own suffix stays in its own spelling for its own filter.
    dialog->setDefaultSuffix(extension.isEmpty() || extension.compare(own, Qt::CaseInsensitive) == 0 ? own : extension);
  };
  follow(dialog->selectedNameFilter());
  // The dialog is the context object of the connection, so the connection ends with it and the
  // captured pointer is not used after that.
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog, follow);
}

// Builds a save dialog without a parent, so no window's destruction takes it along; the callers
// keep it in a static variable. The steps have an order: addFilterExtensionOnSave reads both the
// filter and the default suffix set before it.
static QFileDialog *makeSaveDialog(const QString &title, const QString &filter, const QString &defaultSuffix,
                                   const std::string &fileName) {
  auto *d = new QFileDialog(nullptr, title);
  presetStartFolder(d, fileName);
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setNameFilter(filter);
  d->setDefaultSuffix(defaultSuffix);
  addFilterExtensionOnSave(d);
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setObjectName("saveDialog");
  return d;
}

// Later calls: the name part of the given (or current) name; the name
// without the extension when the extension is one of the dialog's own.
static void proposeName(QFileDialog *d, const std::string &fileName, const QStringList &extensions) {
  QString folder, name;
  splitPath(fileName.empty() ? proposedFileName(d) : fileName, folder, name);
  int dot = name.lastIndexOf('.');
  if (dot < 0) return;
  QString ext = name.mid(dot).toLower();
  if (!extensions.contains(ext)) return;
  // Without its extension the name can take the suffix of whichever filter is chosen: "Liste.xlsx"
  // is proposed as "Liste" and is saved as "Liste.csv" under the CSV filter.
  name = name.left(dot);
  d->selectFile(name);
  d->setProperty("vaultraFileName", name);
}

// The file a save dialog was left with. A name whose last dot begins none of
// the dialog's extensions gets the chosen filter's: the dialog adds its
// default one only to names without any dot, and a proposed name ending in a
// date ("Tabelle 14.12.2026") would be written without one.
std::string chosenSaveFile(QFileDialog *dialog) {
  if (!dialog || dialog->selectedFiles().isEmpty()) return std::string();
  QString file = dialog->selectedFiles().first();
  const QStringList chosen = extensionsOfFilters(dialog->selectedNameFilter()),
                    all = extensionsOfFilters(dialog->nameFilters().join(";;"));
  // A dot inside a folder name is no extension: for "/data.old/Liste" the last dot lies before the
  // last slash, so the extension stays empty.
  const int dot = file.lastIndexOf('.'), slash = file.lastIndexOf('/');
  const QString extension = dot > slash ? file.mid(dot).toLower() : QString();
  // An extension of another filter of the same dialog is kept, so "a.csv" stays as typed under the
  // Excel filter. "Tabelle 14.12.2026" ends in ".2026", which no filter names, and gets the chosen
  // filter's first extension. A filter that names no extension leaves the file name unchanged.
  if (!chosen.isEmpty() && !all.contains(extension)) file += chosen.first();
  return fromQ(file);
}

// The dialog is built on the first call and reused later, so folder and filter stay as the user
// left them. Later calls renew the title and propose a name but ignore the folder part of
// fileName. An empty name becomes "Export" on the first call.
QFileDialog *getExportSaveDialog(const std::string &fileName) {
  static QFileDialog *dialog = nullptr;
  // The title in the language in force at each call.
  const QString title = toQ(translateText("Export as Excel or CSV file", lngEnglish).text);
  if (!dialog) {
    dialog = makeSaveDialog(title, "Excel (*.xlsx);;Text/CSV (*.csv)", "xlsx", fileName);
    QString folder, name;
    splitPath(fileName, folder, name);
    if (name.isEmpty()) name = "Export";
    dialog->selectFile(name);
    dialog->setProperty("vaultraFileName", name);
    return dialog;
  }
  dialog->setWindowTitle(title);
  proposeName(dialog, fileName, {".xlsx", ".csv"});
  return dialog;
}

// Works like getExportSaveDialog with a dialog of its own, so the PDF folder and the export folder
// are remembered apart. An empty name becomes the translated word for "document" on the first
// call.
QFileDialog *getPdfSaveDialog(const std::string &fileName) {
  static QFileDialog *dialog = nullptr;
  const QString title = toQ(translateText("PDF speichern", lngGerman).text);
  if (!dialog) {
    dialog = makeSaveDialog(title, "PDF (*.pdf)", "pdf", fileName);
    QString folder, name;
    splitPath(fileName, folder, name);
    if (name.isEmpty()) name = toQ(translateText("Dokument", lngGerman).text);
    dialog->selectFile(name);
    dialog->setProperty("vaultraFileName", name);
    return dialog;
  }
  dialog->setWindowTitle(title);
  proposeName(dialog, fileName, {".pdf"});
  return dialog;
}

// --- File manager ------------------------------------------------------------

// What nothing could open is said, naming it and why.
static bool defaultOpener(const std::string &url) { return openDocumentOrTell(url); }
static TUrlOpener urlOpener = &defaultOpener;

// Returns the previous opener so that the caller can put it back. A null opener restores the
// default one, which is why openUrl can call through the pointer without a check.
TUrlOpener setUrlOpener(TUrlOpener opener) {
  TUrlOpener old = urlOpener;
  urlOpener = opener ? opener : &defaultOpener;
  return old;
}

bool openUrl(const std::string &url) { return urlOpener(url); }

void exploreFolder(const std::string &folder) {
  if (folder.empty() || folder[0] != '/') return;  // only absolute paths
  openUrl(folder);
}

// A path that is not absolute is ignored without a message. For "/home/x/a.pdf" the folder
// "/home/x/" is opened.
void showFileInExplorer(const std::string &file) {
  if (file.empty() || file[0] != '/') return;
  QString folder, name;
  splitPath(file, folder, name);
  // The desktop's file managers have no common "select this file" request:
  // the folder that holds the file is opened.
  openUrl(fromQ(folder));
}

// --- Placing -----------------------------------------------------------------

void centerControlInParent(QWidget *control) {
  if (!control || !control->parentWidget()) return;
  QRect pc = control->parentWidget()->contentsRect();
  control->setGeometry((pc.width() - control->width()) / 2, (pc.height() - control->height()) / 2, control->width(),
                       control->height());
}

// Uses the reference's position as it is, so both widgets must have the same parent, or both be
// windows. With the reference at x 100 and 200 wide, a control 50 wide lands at x 175.
void centerControlOver(QWidget *control, QWidget *reference) {
  if (!control || !reference) return;
  control->move((reference->width() - control->width()) / 2 + reference->x(),
                (reference->height() - control->height()) / 2 + reference->y());
}

// Moves the direct children and leaves their x as it is. Children that are windows of their own,
// such as dialogs, are passed over because their position is counted on the screen and not in the
// panel.
void centerChildrenVertically(QWidget *panel) {
  if (!panel) return;
  for (QObject *o : panel->children())
    if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow())
      w->move(w->x(), (panel->contentsRect().height() - w->height()) / 2);
}

void centerVerticallyOn(QWidget *control, QWidget *reference) {
  if (!control || !reference) return;
  control->move(control->x(), reference->y() + (reference->height() - control->height()) / 2);
}

// Lines up a row by its edit field; all three need the same parent. With the edit at y 10 and 20
// high, the 4 pixel bevel covers the edit's last 4 rows from y 26, and a label 14 high goes to y
// 13. Bevel and label may be null.
void alignEditPanelRow(QWidget *label, QWidget *bevel, QWidget *edit) {
  if (!edit) return;
  if (bevel) bevel->setGeometry(bevel->x(), edit->y() + edit->height() - 4, bevel->width(), 4);
  if (label) label->move(label->x(), edit->y() + (edit->height() - label->height()) / 2);
}

// The screen's area without task bars and docks. A null widget gets the primary screen, and
// without any screen the result is an empty rectangle that callers have to expect.
QRect workAreaOf(const QWidget *widget) {
  QScreen *s = widget ? widget->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

// Frame height minus client height, so a bottom border is counted too. Until the window system has
// given the window a frame the result is 0.
int titleBarHeight(const QWidget *window) {
  return window ? std::max(0, window->frameGeometry().height() - window->height()) : 0;
}

QString windowSystemTitle(const QWidget *window) {
  if (!window) return {};
  const QString title = window->windowTitle().trimmed();
  // The toolkit hands the title to the window system with the program's
  // display name after a dash, unless the title already ends with it; the
  // title bar shows that longer text.
  const QString program = QGuiApplication::applicationDisplayName();
  // Qt returns the application name when no display name was set, so two equal names are treated
  // as no display name at all.
  const bool ownDisplayName = !program.isEmpty() && program != QCoreApplication::applicationName();
  if (title.isEmpty() || !ownDisplayName || title.endsWith(program)) return title;
  return title + QString::fromUtf8(" \u2014 ") + program;
}

// Estimates the width at which a title bar shows the whole title, from the window's own font in
// bold. With a font height of 16, the room beside the text is 6 * (16 + 8) = 144 pixels. An
// untitled window gives 0.
int titleBarWidthFor(const QWidget *window) {
  if (!window) return 0;
  const QString title = windowSystemTitle(window);
  if (title.isEmpty()) return 0;
  QFont font = window->font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // An icon, up to four buttons and the frame's edges.
  return metrics.horizontalAdvance(title) + 6 * (metrics.height() + 8);
}

// Widens a window whose title would be cut off and never narrows one. A window already wide
// enough, by its minimum width or its minimum size hint, is left alone, so a repeated call with
// the same title adds no second spacer.
void keepTitleWhole(QWidget *window) {
  if (!window) return;
  const int need = titleBarWidthFor(window);
  if (need <= window->minimumSizeHint().width() || need <= window->minimumWidth()) return;
  // A window that fixes its own width to its content (a message box) is
  // widened as a whole; any other keeps the most it allows.
  if (window->minimumWidth() == window->maximumWidth()) {
    // Its layout holds the width, as the window sizes itself from it again.
    // In a grid (a message box's) the holder spans a row of its own across
    // every column: in the first free cell it would widen the icon's column
    // and leave the text too little room whenever the window keeps the
    // width asked here rather than the one its layout then wants.
    if (QLayout *layout = window->layout()) {
      // The layout adds its margins around the spacer again, so they are taken off first: for 400
      // pixels and margins of 9 on both sides the spacer is 382 wide.
      const QMargins m = layout->contentsMargins();
      auto *holder = new QSpacerItem(need - m.left() - m.right(), 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
      if (auto *grid = qobject_cast<QGridLayout *>(layout))
        grid->addItem(holder, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
      else
        layout->addItem(holder);
    }
    window->setFixedWidth(need);
  } else if (need <= window->maximumWidth()) window->setMinimumWidth(need);
}

// Centres the form in the work area, cut to its size; reserve is a width kept free on the right.
// In an area 1920 wide, a form of 1000 with a reserve of 300 starts at 310, and a reserve too
// large for the room gives 0.
void placeFormInWorkArea(QWidget *form, int width, int height, int reserve) {
  if (!form) return;
  // A maximized or minimized form has to return to the normal state first, or the geometry set
  // below would not be what it shows.
  if (form->windowState() != Qt::WindowNoState) form->setWindowState(Qt::WindowNoState);
  QRect wa = workAreaOf(form);
  int W = wa.width(), H = wa.height();
  int w = std::min(width, W), h = std::min(height, H);
  // A form that takes the full height but not the full width is made 20 pixels lower, which leaves
  // 10 free above and below.
  if (w < W && h == H) h -= 20;
  int left = std::max(0, (W - w - reserve) / 2);
  form->setGeometry(wa.left() + left, wa.top() + (H - h) / 2, w, h);
}

// Gives the parts of the work area left and right of the form. QRect's right edge is inclusive,
// hence the minus one: a form at x 500 in an area from 0 leaves 0 to 499. A form at the very edge
// leaves a width of 0 on that side, so callers must check the width. With a null form both results
// stay unchanged.
void workAreaBesideForm(QWidget *form, QRect &leftArea, QRect &rightArea) {
  if (!form) return;
  leftArea = rightArea = workAreaOf(form);
  leftArea.setRight(form->x() - 1);
  rightArea.setLeft(form->x() + form->width());
}

// Shrinks the form to 20 pixels less than the work area where it is larger, then pulls it back
// when its right or bottom edge sticks out. In an area 1280 wide, a form at 900 with a width of
// 500 moves to 780. Maximized and minimized forms are not touched.
void fitFormToMonitor(QWidget *form) {
  if (!form || form->windowState() != Qt::WindowNoState) return;
  QRect wa = workAreaOf(form);
  if (wa.width() <= 0 || wa.height() <= 0) return;
  QRect r = form->geometry();
  if (wa.width() < r.width()) r.setWidth(wa.width() - 20);
  if (wa.height() < r.height()) r.setHeight(wa.height() - 20);
  // Computed from left plus width because QRect::right() is one less than the real edge.
  int right = wa.left() + wa.width(), bottom = wa.top() + wa.height();
  if (r.left() + r.width() > right) r.moveLeft(right - r.width());
  if (r.top() + r.height() > bottom) r.moveTop(bottom - r.height());
  form->setGeometry(r);
}

// --- Field colours -----------------------------------------------------------

QColor bgrColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Sets Base, which text fields paint their background with, and Button, which combo boxes use in
// many styles, so the same call serves both kinds of field.
static void setFieldColour(QWidget *w, uint32_t bgr) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, bgrColor(bgr));
  p.setColor(QPalette::Button, bgrColor(bgr));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// An invalid colour removes the mark by going back to the application's colour for this kind of
// widget. Nothing is set when the colour is already right, which spares a palette change event and
// a repaint.
void setMarkColour(QWidget *control, const QColor &colour) {
  if (!control) return;
  const QColor wanted = colour.isValid() ? colour : QApplication::palette(control).color(QPalette::Base);
  QPalette p = control->palette();
  if (p.color(QPalette::Base) == wanted) return;
  p.setColor(QPalette::Base, wanted);
  control->setPalette(p);
}

// name() gives "#rrggbb", so a transparency in the colour is lost.
QString colouredComboStyle(const QColor &colour) {
  return QString("QComboBox { background-color: %1; }"
                 " QComboBox::item:selected { background-color: palette(highlight);"
                 " color: palette(highlighted-text); }")
      .arg(colour.name());
}

QColor fieldColor(const QWidget *control) { return control ? control->palette().color(QPalette::Base) : QColor(); }

void setEditEditable(QLineEdit *e) { if (e) { e->setReadOnly(false); setFieldColour(e, clEditable); } }
void setEditReadOnly(QLineEdit *e) { if (e) { e->setReadOnly(true); setFieldColour(e, clReadOnly); } }
// Moves the cursor to the start, so a text longer than its field shows its beginning. Fields at
// any depth below the panel are reached, and the field with the focus is left alone so that typing
// is not disturbed. The panel must not be null.
void showFieldsFromStart(QWidget *panel) {
  // The lists' search boxes keep their cursor, so typing on goes on at the
  // end of the search text.
  for (QLineEdit *edit : panel->findChildren<QLineEdit *>()) {
    auto *combo = qobject_cast<QComboBox *>(edit->parentWidget());
    if (!edit->hasFocus() && !(combo && combo->objectName() == "SeekCombo")) edit->setCursorPosition(0);
  }
}

void setEditReadOnlyGrey(QLineEdit *e) { if (e) { e->setReadOnly(true); setFieldColour(e, clLocked); } }
void setComboEditable(QComboBox *c) { if (c) { c->setEnabled(true); setFieldColour(c, clEditable); } }
// A QComboBox has no read-only state, so it is disabled instead, while a QLineEdit stays enabled
// and its text can still be selected and copied.
void setComboReadOnly(QComboBox *c) { if (c) { c->setEnabled(false); setFieldColour(c, clReadOnly); } }
void setComboReadOnlyGrey(QComboBox *c) { if (c) { c->setEnabled(false); setFieldColour(c, clLocked); } }

// Serves both kinds of multi-line field; any other widget is left before its colour changes.
static void setMemoState(QWidget *memo, bool readOnly, uint32_t colour) {
  if (auto *p = qobject_cast<QPlainTextEdit *>(memo)) p->setReadOnly(readOnly);
  else if (auto *t = qobject_cast<QTextEdit *>(memo)) t->setReadOnly(readOnly);
  else return;
  setFieldColour(memo, colour);
}
void setMemoEditable(QWidget *memo) { setMemoState(memo, false, clEditable); }
void setMemoReadOnly(QWidget *memo) { setMemoState(memo, true, clReadOnly); }

static bool isMemo(QWidget *w) { return qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w); }

// Picks the setter by the control's type; a control that is neither an edit, a combo nor a memo is
// ignored, and so is null.
void setControlEditable(QWidget *control, bool editable) {
  if (auto *e = qobject_cast<QLineEdit *>(control)) editable ? setEditEditable(e) : setEditReadOnly(e);
  else if (auto *c = qobject_cast<QComboBox *>(control)) editable ? setComboEditable(c) : setComboReadOnly(c);
  else if (isMemo(control)) editable ? setMemoEditable(control) : setMemoReadOnly(control);
}

// Differs from setControlEditable in the locked colour of edits and combos. Memos have no grey
// variant and take the ordinary read-only colour.
void setControlEditableGrey(QWidget *control, bool editable) {
  if (auto *e = qobject_cast<QLineEdit *>(control)) editable ? setEditEditable(e) : setEditReadOnlyGrey(e);
  else if (auto *c = qobject_cast<QComboBox *>(control)) editable ? setComboEditable(c) : setComboReadOnlyGrey(c);
  else setControlEditable(control, editable);
}

// white chooses between the read-only and the locked colour for edits and combos; for memos it has
// no effect.
void setControlReadOnly(QWidget *control, bool white) {
  if (auto *e = qobject_cast<QLineEdit *>(control)) white ? setEditReadOnly(e) : setEditReadOnlyGrey(e);
  else if (auto *c = qobject_cast<QComboBox *>(control)) white ? setComboReadOnly(c) : setComboReadOnlyGrey(c);
  else setControlEditable(control, false);
}

// --- Combo and list boxes ----------------------------------------------------

static int64_t itemObject(const QVariant &v) { return v.isValid() ? v.toLongLong() : 0; }

// The default stands for "nothing selected" only. A selected item without data gives 0, not the
// default.
int64_t getComboSelectedObject(QComboBox *combo, int64_t defaultObject) {
  if (!combo || combo->currentIndex() < 0) return defaultObject;
  return itemObject(combo->itemData(combo->currentIndex()));
}

// The result says whether the object is in the list, not whether the selection changed. Without a
// match the selection stays as it was.
bool selectComboObject(QComboBox *combo, int64_t object, bool fit) {
  if (!combo) return false;
  int i = combo->findData(QVariant::fromValue<qlonglong>(object));
  if (i < 0) return false;
  if (combo->currentIndex() != i) {
    combo->setCurrentIndex(i);
    if (fit) fitComboFontToText(combo);
  }
  return true;
}

// A fallback of -1 passes the count check and clears the selection; a fallback past the end leaves
// the selection alone.
void selectComboObjectOrIndex(QComboBox *combo, int64_t object, int fallbackIndex) {
  if (!combo) return;
  int i = combo->findData(QVariant::fromValue<qlonglong>(object));
  if (i >= 0) combo->setCurrentIndex(i);
  else if (fallbackIndex < combo->count()) combo->setCurrentIndex(fallbackIndex);
}

// An unknown object clears the selection, except object 0, which leaves the current row as it is.
// Both return false.
bool selectListBoxObject(QListWidget *list, int64_t object) {
  if (!list) return false;
  int current = list->currentRow();
  // The current row is tested first, so among several rows with the same object the selection does
  // not jump to the first one.
  if (current >= 0 && itemObject(list->item(current)->data(Qt::UserRole)) == object) return true;
  int found = -1;
  for (int i = 0; i < list->count(); ++i)
    if (itemObject(list->item(i)->data(Qt::UserRole)) == object) {
      found = i;
      break;
    }
  if ((found >= 0 || object != 0) && found != current) list->setCurrentRow(found);
  return found >= 0;
}

// Order counts: the same entries in another order are different. The ids are compared in a pass of
// their own first, since that is cheaper than comparing texts.
bool sameStringLists(const TComboEntries *a, const TComboEntries *b) {
  if (a == b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if ((*a)[i].object != (*b)[i].object) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if ((*a)[i].text != (*b)[i].text) return false;
  return true;
}

TComboEntries comboEntries(QComboBox *combo) {
  TComboEntries result;
  if (!combo) return result;
  for (int i = 0; i < combo->count(); ++i) result.push_back({fromQ(combo->itemText(i)), itemObject(combo->itemData(i))});
  return result;
}

// Refills the combo only when its entries differ and then selects objectToSelect, or keeps the
// present selection when given keepComboSelection. Null items mean that the entries stay and just
// the selection changes, to nothing if the object is missing.
void fillComboIfChanged(QComboBox *combo, const TComboEntries *items, int64_t objectToSelect) {
  if (!combo) return;
  if (!items) {
    selectComboObjectOrIndex(combo, objectToSelect, -1);
    return;
  }
  TComboEntries current = comboEntries(combo);
  bool same = sameStringLists(items, &current);
  bool selectNothing = false;
  if (objectToSelect == keepComboSelection) {
    if (same) return;
    // The selected id must be read before the combo is cleared below. If nothing was selected,
    // that is remembered apart, because object 0 may be a real entry.
    if (combo->currentIndex() >= 0) objectToSelect = getComboSelectedObject(combo, 0);
    else selectNothing = true;
  }
  if (!same) {
    // Clearing and adding would each report a selection change to the handlers. The blocker ends
    // with this block, so the selection made at the end is reported.
    QSignalBlocker block(combo);
    combo->clear();
    for (const TComboEntry &e : *items) combo->addItem(toQ(e.text), QVariant::fromValue<qlonglong>(e.object));
    // Qt selects the first item added to an empty combo by itself; this undoes that, so an object
    // missing from the new list ends with nothing selected.
    combo->setCurrentIndex(-1);
  }
  if (selectNothing) return;
  int i = combo->findData(QVariant::fromValue<qlonglong>(objectToSelect));
  if (i >= 0) combo->setCurrentIndex(i);
}

void fitComboFontToText(QComboBox *) {}

// --- Focus, parents and fonts ------------------------------------------------

bool isShowingAndEnabled(QWidget *control) {
  for (QWidget *w = control; w; w = w->parentWidget()) {
    if (!w->isEnabled() || w->isHidden()) return false;
    if (w->isWindow()) return w->isVisible();
  }
  return false;
}

bool focusIfShowing(QWidget *control) {
  if (!isShowingAndEnabled(control)) return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

// Remembers the active window and the focused widget; the destructor gives them back. Keep the
// object in a scope around whatever takes the focus away, such as a dialog.
TFocusReturn::TFocusReturn() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}

TFocusReturn::~TFocusReturn() {
  if (!window_ || !window_->isVisible()) return;
  if (QApplication::activeWindow() != window_) window_->activateWindow();
  // The widget may have moved to another window or been disabled or hidden meanwhile; then the
  // window is activated but the focus is left alone.
  if (focus_ && focus_->window() == window_ && isShowingAndEnabled(focus_)) focus_->setFocus(Qt::ActiveWindowFocusReason);
}

bool containsFocus(QWidget *control) {
  if (!control) return false;
  QWidget *f = QApplication::focusWidget();
  // isAncestorOf stays within one window, so focus in a dialog owned by the control does not
  // count.
  return f && (f == control || control->isAncestorOf(f));
}

QWidget *parentFormOf(QWidget *control) { return control ? control->window() : nullptr; }

// Climbs to the nearest widget marked as a frame and does not stop at windows: from a dialog it
// goes on through the dialog's parent.
QWidget *parentFrameOf(QWidget *control, bool includeSelf) {
  if (!control) return nullptr;
  for (QWidget *w = includeSelf ? control : control->parentWidget(); w; w = w->parentWidget())
    if (isMarkedAsFrame(w)) return w;
  return nullptr;
}

// Unlike parentFrameOf it stops at the first window, so a dialog opened from a frame gives the
// dialog and not the frame.
QWidget *parentFrameOrFormOf(QWidget *control, bool includeSelf) {
  if (!control) return nullptr;
  for (QWidget *w = includeSelf ? control : control->parentWidget(); w; w = w->parentWidget())
    if (isMarkedAsFrame(w) || w->isWindow()) return w;
  return nullptr;
}

QFont fontOf(QWidget *control) { return control ? control->font() : QApplication::font(); }

QFont effectiveFontOf(QWidget *control) { return control ? control->font() : QApplication::font(); }

// Fills the shared metrics for the font that the lists are drawn in. "X," reaches from a capital's
// top to below the base line; if that yields no height, the font's full height is used.
void measureFontMetrics(const QFont &font) {
  QFontMetrics fm(font);
  charWidthX = fm.horizontalAdvance('X');
  textHeightX = fm.boundingRect("X,").height();
  if (textHeightX <= 0) textHeightX = fm.height();
  listRowHeight = static_cast<int32_t>(std::lround(textHeightX * 1.17));
  textTopOffset = 1;
}

// Tells how many letters "X" fit across the whole screen at this font size. 0 means it cannot be
// told: no control, no screen, or a size below 6.
int countCharsAcrossMonitor(QWidget *control, int fontSize) {
  if (!control || fontSize < 6) return 0;
  QScreen *s = control->screen();
  if (!s) return 0;
  QFont f = control->font();
  f.setPointSize(fontSize);
  int w = QFontMetrics(f).horizontalAdvance('X');
  return w > 0 ? s->geometry().width() / w : 0;
}

// Assumes that letter width grows in proportion to the size and scales from 10 points. If 240
// letters fit at 10 points, 120 letters need size 20 and 300 need size 8. The division rounds
// down, so the letters asked for still fit; 0 means no answer.
int fontSizeForCharsAcross(QWidget *control, int n) {
  int c = countCharsAcrossMonitor(control, 10);
  if (c == 0 || n <= 0) return 0;
  return c * 10 / n;
}

// --- Painting and menus ------------------------------------------------------

bool paintFormClientToBitmap(QWidget *form, QImage *bitmap) {
  if (!form || !bitmap) return false;
  *bitmap = form->grab(form->contentsRect()).toImage().convertToFormat(QImage::Format_RGB888);
  return true;
}

bool paintControlIntoFormBitmap(QWidget *form, QWidget *control, QImage *bitmap) {
  if (!form || !control || !bitmap) return false;
  // The bitmap begins at the corner of the form's contents, as paintFormClientToBitmap makes it,
  // so that corner is subtracted. mapTo requires the form to be an ancestor of the control.
  QPoint at = control->mapTo(form, QPoint(0, 0)) - form->contentsRect().topLeft();
  QPainter p(bitmap);
  control->render(&p, at);
  return true;
}

// Disables the entries of the menu bar itself and collects those that were enabled. Entries
// already disabled are not collected, so enableMenuItems will not switch them on by mistake.
void disableMenuItems(QMenuBar *menu, std::vector<QPointer<QAction>> &list) {
  if (!menu) return;
  for (QAction *a : menu->actions())
    if (a->isEnabled()) {
      a->setEnabled(false);
      list.emplace_back(a);
    }
}

// Empties the list on the way, so a second call changes nothing. An action deleted meanwhile has
// become null in its QPointer and is skipped.
void enableMenuItems(std::vector<QPointer<QAction>> &list) {
  while (!list.empty()) {
    if (QAction *a = list.back()) a->setEnabled(true);
    list.pop_back();
  }
}

QMenuBar *detachMainMenu(QMainWindow *form) {
  if (!form) return nullptr;
  auto *bar = qobject_cast<QMenuBar *>(form->menuWidget());
  if (!bar) return nullptr;
  form->setMenuWidget(nullptr);  // would delete it: take it out first
  return bar;
}

// --- Links -------------------------------------------------------------------

namespace {
// Carries the click handlers of link and folder labels.
class TAWinObj : public QObject {
 public:
  // The tool tip holds the target, and the folder property decides how it is opened. A release
  // outside the label does nothing, so a press can still be taken back by dragging away.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto *label = qobject_cast<QLabel *>(watched);
      auto *me = static_cast<QMouseEvent *>(event);
      if (label && me->button() == Qt::LeftButton && label->rect().contains(me->position().toPoint())) {
        // Copied out of the label before opening, since messages are pumped meanwhile and the
        // label may be gone afterwards.
        std::string target = fromQ(label->toolTip());
        if (label->property("vaultraFolderLabel").toBool()) exploreFolder(target);
        else openUrlWithFeedback(label, target);
        return true;
      }
    }
    return false;
  }
};
// One filter object, made on first use, serves all labels; it keeps no data of its own about them.
TAWinObj *winObj() {
  static TAWinObj *obj = new TAWinObj;
  return obj;
}
}  // namespace

// Can be called again on the same label to change the target, which lives in the tool tip. Code
// that sets another tool tip later changes where the click leads.
void makeLinkLabel(QLabel *label, const std::string &url) {
  if (!label) return;
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
  label->setPalette(p);
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(toQ(url));
  label->removeEventFilter(winObj());
  label->installEventFilter(winObj());
}

void makeFolderLabel(QLabel *label, const std::string &folder) {
  if (!label) return;
  makeLinkLabel(label, folder);
  label->setProperty("vaultraFolderLabel", true);
}

// Waits at least ms milliseconds while the windows keep reacting; the short sleep keeps the loop
// from using a whole processor core.
static void waitWithMessages(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    processMessagesCounted();
    QThread::msleep(10);
  }
}

// Opens the link and keeps the control disabled for about 400 milliseconds more. Handlers run
// during that time, so callers must expect their own widgets to have changed or gone when it
// returns.
void openUrlWithFeedback(QWidget *control, const std::string &url) {
  if (url.empty()) return;
  if (!control) {
    openUrl(url);
    return;
  }
  // The label greys out for a moment while the browser starts.
  QPointer<QWidget> guard(control);
  control->setEnabled(false);
  // Lets the disabled look be painted before openUrl, which may take a while, holds up the window.
  processMessagesCounted();
  openUrl(url);
  waitWithMessages(200);
  waitWithMessages(200);
  // The control may have been destroyed while messages were handled; the guard is null then.
  if (guard) guard->setEnabled(true);
}

// A control that is neither a label nor an edit gets the text as its window title, and null
// changes nothing. The result is true in every case and says nothing about success.
bool setTextReturnTrue(QWidget *control, const std::string &text) {
  if (auto *l = qobject_cast<QLabel *>(control)) l->setText(toQ(text));
  else if (auto *e = qobject_cast<QLineEdit *>(control)) e->setText(toQ(text));
  else if (control) control->setWindowTitle(toQ(text));
  return true;
}

// --- Owner-drawn list items --------------------------------------------------

namespace {

// Draws one part of a tabbed text (width: its advance) in its own rectangle.
// A part wider than its rectangle is shortened with "…" at its end, so that
// its first letters stay readable and it never runs into the other part or
// past the item's edge; a rectangle without room for one letter draws
// nothing, since a lone "…" tells nothing.
void drawTextPart(QPainter *painter, const QRect &r, int align, const QString &part, int width) {
  // Happens when the first part of a tabbed text has used up the row, so nothing is left for the
  // second.
  if (r.width() <= 0) return;
  const QString shown = width > r.width() ? painter->fontMetrics().elidedText(part, Qt::ElideRight, r.width()) : part;
  if (!shown.isEmpty() && shown != QString(QChar(0x2026))) painter->drawText(r, align, shown);
}

}  // namespace

// Draws the text before the first tab by align and the rest at the right edge; further tabs stay
// in the rest. rightInset moves the right part alone.
void drawTabbedText(QPainter *painter, QRect r, int align, const QString &text, int rightInset) {
  int tab = text.indexOf('\t');
  QString first = tab >= 0 ? text.left(tab) : text;
  const int firstWidth = painter->fontMetrics().horizontalAdvance(first);
  drawTextPart(painter, r, align, first, firstWidth);
  if (tab < 0) return;
  QString rest = text.mid(tab + 1);
  if (rest.isEmpty()) return;
  // The second part gets what the first leaves, less a gap of 8 pixels: with a left edge of 2 and
  // a first part 40 wide it may begin at 50. A first part too long for the row makes this
  // rectangle empty, and the rest is dropped.
  r.setLeft(r.left() + firstWidth + 8);
  r.setRight(r.right() - rightInset);
  drawTextPart(painter, r, Qt::AlignRight | (align & Qt::AlignVertical_Mask) | Qt::TextSingleLine, rest,
               painter->fontMetrics().horizontalAdvance(rest));
}

// Paints a whole row: background, optional check box, then the text. checkState is -1 for no box,
// 0 for an empty one and above 0 for a ticked one, so a partly checked item looks ticked. enabled
// affects the box and not the text.
void drawTabbedListItem(QPainter *painter, const QRect &rect, int index, const QString &text, bool selected,
                        bool parentColour, const QColor &ownColour, int checkState, bool enabled) {
  if (!painter) return;
  // Every second row is tinted, starting with index 1, unless the caller supplies its own colour;
  // the selection below overrides both.
  QColor background = parentColour ? ownColour : (index % 2 == 1 ? bgrColor(0xF0FFE8) : QColor(Qt::white));
  QColor foreground = Qt::black;
  if (selected) {
    background = bgrColor(0x800000);
    foreground = Qt::white;
  }
  painter->save();
  painter->fillRect(rect, background);
  QRect r = rect;
  if (checkState >= 0) {
    int d = rect.height() - 2;
    QStyleOptionButton opt;
    opt.rect = QRect(rect.left() + 2, rect.top() + 2, d, d);
    opt.state = (checkState ? QStyle::State_On : QStyle::State_Off) |
                (enabled ? QStyle::State_Enabled : QStyle::State_None);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, painter);
    // Makes room for the box in step with the font: at a letter width of 8 the text moves 8 * 20 /
    // 9 = 17 pixels, the side of the box in a row 19 high.
    r.setLeft(r.left() + charWidthX * 20 / 9);
  }
  r.setLeft(r.left() + 2);
  r.setTop(r.top() + textTopOffset);
  painter->setPen(foreground);
  drawTabbedText(painter, r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter->restore();
}

void TTabbedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  // An item that never got a check state returns an invalid value here, which becomes -1 and draws
  // no box.
  QVariant check = index.data(Qt::CheckStateRole);
  drawTabbedListItem(painter, option.rect, index.row(), index.data(Qt::DisplayRole).toString(),
                     option.state & QStyle::State_Selected, false, QColor(), check.isValid() ? check.toInt() : -1,
                     option.state & QStyle::State_Enabled);
}

namespace {

class TKeyClicks : public QObject {
 public:
  // The filter is a child of the button and is destroyed with it, so button_ cannot outlive its
  // button and the fields lose the filter by themselves.
  TKeyClicks(QAbstractButton *button, std::initializer_list<int> keys) : QObject(button), button_(button), keys_(keys) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // With the button disabled or hidden the key goes on to the field as usual. Modifiers are not
    // looked at, so Shift with the key clicks too, and a key held down clicks repeatedly.
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end() || !button_->isEnabled() || !button_->isVisible())
      return QObject::eventFilter(watched, event);
    button_->click();
    return true;
  }

 private:
  QAbstractButton *button_;
  std::vector<int> keys_;
};

}  // namespace

// Lets keys pressed in the fields click the button. Null fields are skipped. A combo box must
// already be editable at this call, because its text field exists only then.
void clickOnKeys(QAbstractButton *button, std::initializer_list<int> keys, std::initializer_list<QWidget *> fields) {
  if (!button) return;
  auto *filter = new TKeyClicks(button, keys);
  for (QWidget *field : fields) {
    if (!field) continue;
    field->installEventFilter(filter);
    // The text of an editable combo box takes the key before the box.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
      combo->lineEdit()->installEventFilter(filter);
  }
}

// The arrow keys follow the state of their buttons: while a button is disabled, its key does not
// step. Either button may be null.
void stepWithArrowKeys(QLineEdit *field, QToolButton *up, QToolButton *down) {
  clickOnKeys(up, {Qt::Key_Up}, {field});
  clickOnKeys(down, {Qt::Key_Down}, {field});
}

// The panel owns both buttons, so up and down are valid as long as the panel lives. Up comes
// first, above or to the left of Down depending on the orientation; connecting the clicks is left
// to the caller.
QWidget *makeUpDownButtons(QWidget *parent, Qt::Orientation orientation, QToolButton *&up, QToolButton *&down) {
  auto *panel = new QWidget(parent);
  panel->setObjectName("UpDown");
  auto *layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, panel);
  layout->setContentsMargins(0, 0, 0, 0);
  up = new QToolButton(panel);
  up->setObjectName("UpBtn");
  up->setArrowType(Qt::UpArrow);
  down = new QToolButton(panel);
  down->setObjectName("DownBtn");
  down->setArrowType(Qt::DownArrow);
  layout->addWidget(up);
  layout->addWidget(down);
  return panel;
}
