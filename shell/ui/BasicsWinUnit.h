#pragma once
// Small routines every window, page and dialog uses: the counted message
// pump, the shared save dialogs, opening the file manager, field colours,
// combo and list helpers, focus and parent lookups, placing controls and
// forms, font metrics measured once for the program, painting a form into a
// picture, menus, link labels and list items with a right-aligned part.
//
// All run on the GUI thread; a nullptr argument makes each do nothing (or
// return nullptr, false, 0).

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/UiHooks.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QFileDialog;
class QFont;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenuBar;
class QPainter;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;
class QWidget;

// The main window, set by it once it exists: boxes are centred on it and
// wait panels laid on it. nullptr before (and in window-less runs).
extern QPointer<QWidget> appMainWindow;

// True when the program runs with windows (a QApplication exists); a
// window-less run answers through the core hooks instead and never blocks.
bool haveWindows();

// The "UpDown" pair of arrow buttons ("UpBtn", "DownBtn") that moves the
// current item of a list, laid out along orientation.
QWidget *makeUpDownButtons(QWidget *parent, Qt::Orientation orientation, QToolButton *&up, QToolButton *&down);
// A key pressed in one of the fields (an editable combo box's text
// included) clicks the button while it is shown and enabled.
void clickOnKeys(QAbstractButton *button, std::initializer_list<int> keys, std::initializer_list<QWidget *> fields);
// The up and down arrow keys in a field with an up-down pair beside it
// step the field as the pair's buttons do.
void stepWithArrowKeys(QLineEdit *field, QToolButton *up, QToolButton *down);
// The application object takes every locale category from the desktop, the
// numbers' too, after which strtod and printf read and write "7,5" under a
// German locale. Called once the application object exists, this puts the
// numbers' category back to "C", so file, format and record numbers never
// follow the desktop; collation, character classes and the rest stay the
// desktop's. Windows format numbers for the person on purpose (QLocale).
void resetNumericLocale();

// --- Message pump ------------------------------------------------------------
// Lets pending events run, counted in messageLoopDepth (base/UiHooks.h):
// commands refuse to start while it is above 0.
void processMessagesCounted();

// --- File dialogs ------------------------------------------------------------
extern QFileDialog *openFileDialog;  // the dialog executeFileDialog runs, or nullptr
bool executeFileDialog(QFileDialog *dialog);
void closeOpenFileDialog();
// Opens the dialog in the folder of the proposed path, else in the person's
// documents folder (fileDialogStartFolder), never in the working folder.
void presetStartFolder(QFileDialog *dialog, const std::string &path);
void presetFileDialogPath(QFileDialog *dialog, const std::string &path);
void presetOpenDialogPath(QFileDialog *dialog, const std::string &path);
// The shared export ("xlsx"/"csv") and PDF save dialogs, made on first use.
QFileDialog *getExportSaveDialog(const std::string &fileName);
QFileDialog *getPdfSaveDialog(const std::string &fileName);
// A name typed without an extension gets the one of the filter in force, as
// desktop save dialogs do: the dialog's default suffix follows the chosen
// filter (a filter naming no extension keeps the dialog's own suffix). Call it
// once the filters and the dialog's own suffix are set.
void addFilterExtensionOnSave(QFileDialog *dialog);
// The file chosen in a save dialog, with the chosen filter's extension added
// when its name ends in none of the filter's extensions.
std::string chosenSaveFile(QFileDialog *dialog);
// The file name a save dialog proposes (name part only).
std::string proposedFileName(QFileDialog *dialog);

// --- File manager ------------------------------------------------------------
// Only absolute paths are opened; anything else does nothing.
void exploreFolder(const std::string &folder);
// Opens the folder that holds the file.
void showFileInExplorer(const std::string &file);

// --- Placing controls and forms ----------------------------------------------
void centerControlInParent(QWidget *control);
void centerControlOver(QWidget *control, QWidget *reference);
void centerChildrenVertically(QWidget *panel);
void centerVerticallyOn(QWidget *control, QWidget *reference);
void alignEditPanelRow(QWidget *label, QWidget *bevel, QWidget *edit);
// The work area of the screen that shows the widget (the primary one when
// none is found); an empty rectangle without any screen.
QRect workAreaOf(const QWidget *widget);
// The title bar the window system adds above a window's own area, as the
// given shown window has it (0 without a window): a window sized to the
// whole work area would push its foot below the screen.
int titleBarHeight(const QWidget *window);
// The title as the window system shows it: the window's own with the
// program's display name after it, as the toolkit adds it.
QString windowSystemTitle(const QWidget *window);
// The width a window needs for the window system to show its title whole:
// the title in a bold font (as title bars draw it) and room for the icon and
// the buttons beside it, each a few pixels more than the text is high.
int titleBarWidthFor(const QWidget *window);
// Where the title needs more than the content, the window's least width
// becomes titleBarWidthFor (a window of a fixed width gets that width).
void keepTitleWhole(QWidget *window);
void placeFormInWorkArea(QWidget *form, int width, int height, int reserve);
void workAreaBesideForm(QWidget *form, QRect &leftArea, QRect &rightArea);
void fitFormToMonitor(QWidget *form);

// --- Field colours ($BBGGRR values) ------------------------------------------
constexpr uint32_t clEditable = 0xD0FFFF;
constexpr uint32_t clReadOnly = 0xFFFFFF;
constexpr uint32_t clLocked = 0xD0D0D0;
// A colour written as blue-green-red hexadecimal.
QColor bgrColor(uint32_t bgr);
// The background colour a field was given by the routines below.
QColor fieldColor(const QWidget *control);
// Marks a list or field by its background colour (an invalid colour gives back
// the usual one). Through the palette, not a style sheet: a style sheet set
// while the program runs drops the control to the toolkit's font instead of
// the zoomed font of its page.
void setMarkColour(QWidget *control, const QColor &colour);
// The style sheet that colours a choice box. A box's colour reaches the
// entries of its open list; the chosen entry keeps the highlight colours, or
// its white text would stand on the box's colour.
QString colouredComboStyle(const QColor &colour);
void setEditEditable(QLineEdit *edit);
void setEditReadOnly(QLineEdit *edit);
void setEditReadOnlyGrey(QLineEdit *edit);
// Shows every line edit below the panel (editable combo boxes included, the
// lists' search boxes not) that has no focus from the start of its text: a filled field too narrow for its text shows its beginning, not
// its end.
void showFieldsFromStart(QWidget *panel);
void setComboEditable(QComboBox *combo);
void setComboReadOnly(QComboBox *combo);
void setComboReadOnlyGrey(QComboBox *combo);
void setMemoEditable(QWidget *memo);  // QPlainTextEdit or QTextEdit
void setMemoReadOnly(QWidget *memo);
void setControlEditable(QWidget *control, bool editable);
void setControlEditableGrey(QWidget *control, bool editable);
void setControlReadOnly(QWidget *control, bool white);

// --- Combo and list boxes: the item's object is a 64-bit value (record id)
// kept as the item's Qt::UserRole data. -------------------------------------
struct TComboEntry {
  std::string text;
  int64_t object = 0;
  bool operator==(const TComboEntry &) const = default;
};
using TComboEntries = std::vector<TComboEntry>;
constexpr int64_t keepComboSelection = 2147483646;  // fillComboIfChanged: keep the current selection

int64_t getComboSelectedObject(QComboBox *combo, int64_t defaultObject);
bool selectComboObject(QComboBox *combo, int64_t object, bool fit);
void selectComboObjectOrIndex(QComboBox *combo, int64_t object, int fallbackIndex);
// object 0 plays the part of "no object" (nil).
bool selectListBoxObject(QListWidget *list, int64_t object);
bool sameStringLists(const TComboEntries *a, const TComboEntries *b);
TComboEntries comboEntries(QComboBox *combo);
void fillComboIfChanged(QComboBox *combo, const TComboEntries *items, int64_t objectToSelect);
void fitComboFontToText(QComboBox *combo);

// --- Focus, parents and fonts ------------------------------------------------
bool isShowingAndEnabled(QWidget *control);
bool focusIfShowing(QWidget *control);
bool containsFocus(QWidget *control);
// Held around a modal message or question. The box belongs to the main
// window, so closing it makes the window manager activate the main window;
// this gives the activation back to the window the person was working in
// (a separate window such as the stock or the demo data window) and the
// focus back to its field.
class TFocusReturn {
 public:
  TFocusReturn();
  ~TFocusReturn();
  TFocusReturn(const TFocusReturn &) = delete;
  TFocusReturn &operator=(const TFocusReturn &) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
};
QWidget *parentFormOf(QWidget *control);
// Frames are widgets marked with markAsFrame (content frames, page frames).
QWidget *parentFrameOf(QWidget *control, bool includeSelf);
QWidget *parentFrameOrFormOf(QWidget *control, bool includeSelf);
QFont fontOf(QWidget *control);
QFont effectiveFontOf(QWidget *control);

// Metrics of the program's font, set by measureFontMetrics.
extern int32_t charWidthX;      // width of "X"
extern int32_t textHeightX;     // height of "X,"
extern int32_t listRowHeight;   // textHeightX * 1.17, rounded
extern int32_t textTopOffset;   // 1
void measureFontMetrics(const QFont &font);
int countCharsAcrossMonitor(QWidget *control, int fontSize);
int fontSizeForCharsAcross(QWidget *control, int n);

// --- Painting and menus ------------------------------------------------------
bool paintFormClientToBitmap(QWidget *form, QImage *bitmap);
bool paintControlIntoFormBitmap(QWidget *form, QWidget *control, QImage *bitmap);
void disableMenuItems(QMenuBar *menu, std::vector<QPointer<QAction>> &list);
void enableMenuItems(std::vector<QPointer<QAction>> &list);
// Takes the menu bar away from the form; the caller keeps it and may give it
// back with QMainWindow::setMenuBar.
QMenuBar *detachMainMenu(QMainWindow *form);

// --- Links -------------------------------------------------------------------
// Blue, hand cursor, the url as tool tip; a click opens it.
void makeLinkLabel(QLabel *label, const std::string &url);
// A folder label: the folder (its tool tip) is opened on a click.
void makeFolderLabel(QLabel *label, const std::string &folder);
void openUrlWithFeedback(QWidget *control, const std::string &url);
bool setTextReturnTrue(QWidget *control, const std::string &text);
// Replaceable opener (tests): opens a url or a document; the default uses
// the desktop's handler.
using TUrlOpener = bool (*)(const std::string &url);
TUrlOpener setUrlOpener(TUrlOpener opener);
bool openUrl(const std::string &url);

// --- Owner-drawn list items --------------------------------------------------
// Draws the text before the first tab in r with the given alignment and the
// rest right-aligned in what is left of r, from the first part's end + 8 to
// r's right edge less rightInset, at the same height as the first part. A
// part wider than its room is shortened with "…", so neither part runs into
// the other or past r.
void drawTabbedText(QPainter *painter, QRect r, int align, const QString &text, int rightInset = 2);
// Draws one list item: alternate row colours (or the list's own colour when
// parentColour), navy when selected; the text before the first tab at the
// left and the rest right-aligned. With a check box the glyph comes first.
void drawTabbedListItem(QPainter *painter, const QRect &rect, int index, const QString &text, bool selected,
                        bool parentColour, const QColor &ownColour, int checkState /* -1 none, 0, 2 */,
                        bool enabled);

// A delegate that draws QListWidget items with drawTabbedListItem.
class TTabbedItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Text helpers shared by the shell.
QString toQ(const std::string &text);
// A caption made of words people choose (class names, the persons term) for
// a button, check box, tab, menu item or group box: Qt reads a single "&"
// there as an accelerator mark, so it is doubled to show as written.
QString toQCaption(const std::string &text);
std::string fromQ(const QString &text);
