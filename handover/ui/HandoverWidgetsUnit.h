#pragma once
// Small makers the handover windows share: controls that carry the names
// the tests and the translation find them by, and the list of a string grid
// as the table that export and print take.

#include <QString>
#include <initializer_list>
#include <memory>
#include <string>

class QAbstractItemModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TStringGrid;
class TTable;

// The German source text in the language in force.
std::string germanText(const char *text);
QLabel *namedLabel(QWidget *owner, const char *name, const std::string &text = std::string());
QLineEdit *namedEdit(QWidget *owner, const char *name);
// Buttons of dialogs are never default unless the caller makes one so.
QPushButton *namedButton(QWidget *owner, const char *name, const std::string &text = std::string());
QCheckBox *namedCheck(QWidget *owner, const char *name, const std::string &text = std::string(),
                      bool checked = false);
// A page's default button: Enter or Return in one of the fields (an
// editable combo box's text included) clicks it while it is enabled. The
// default of a push button only works within a dialog, not on a page.
void clickOnEnter(QPushButton *button, std::initializer_list<QWidget *> fields);

// Every row of the grid, header included, its first row marked as header.
std::unique_ptr<TTable> gridListTable(TStringGrid *grid);
// Export (right 11, wait panel on the window) and print (right 11) of it.
void exportGridList(TStringGrid *grid, QWidget *waitWindow);
void printGridList(TStringGrid *grid);
// The same for a grid over a table model: every row of the model, its texts
// as a string grid gives them.
std::unique_ptr<TTable> gridListTable(const QAbstractItemModel *rows);
void exportGridList(const QAbstractItemModel *rows, QWidget *waitWindow);
void printGridList(const QAbstractItemModel *rows);
