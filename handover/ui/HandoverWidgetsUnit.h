#pragma once
// Small makers the handover windows share: controls that carry the names
// the tests and the translation find them by, and the list of a string grid
// as the table that export and print take.

#include <QString>
#include <memory>
#include <string>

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

// Every row of the grid, header included, its first row marked as header.
std::unique_ptr<TTable> gridListTable(TStringGrid *grid);
// Export (right 11, wait panel on the window) and print (right 11) of it.
void exportGridList(TStringGrid *grid, QWidget *waitWindow);
void printGridList(TStringGrid *grid);
