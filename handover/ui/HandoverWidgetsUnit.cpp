/*
 * Makes named controls for the handover windows and turns the texts of a grid into a TTable for
 * export and print. The TStringGrid versions pass the grid's model to the QAbstractItemModel
 * versions, so both kinds of grid take the same path through gridListTable. Export and print build
 * a fresh table on each call and free it when they return.
 */
#include "handover/ui/HandoverWidgetsUnit.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GridHelpers.h"

std::string germanText(const char *text) { return translateText(text, lngGerman).text; }

QLabel *namedLabel(QWidget *owner, const char *name, const std::string &text) {
  auto *l = new QLabel(QString::fromStdString(text), owner);
  l->setObjectName(name);
  return l;
}

QLineEdit *namedEdit(QWidget *owner, const char *name) {
  auto *e = new QLineEdit(owner);
  e->setObjectName(name);
  return e;
}

QPushButton *namedButton(QWidget *owner, const char *name, const std::string &text) {
  auto *b = new QPushButton(QString::fromStdString(text), owner);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default by themselves; with that off, a focused button does
  // not take Enter away from the default one.
  b->setAutoDefault(false);
  return b;
}

QCheckBox *namedCheck(QWidget *owner, const char *name, const std::string &text, bool checked) {
  auto *c = new QCheckBox(QString::fromStdString(text), owner);
  c->setObjectName(name);
  c->setChecked(checked);
  return c;
}

// A string grid's texts are its model's.
std::unique_ptr<TTable> gridListTable(TStringGrid *grid) { return gridListTable(grid->model()); }

void exportGridList(TStringGrid *grid, QWidget *waitWindow) { exportGridList(grid->model(), waitWindow); }

void printGridList(TStringGrid *grid) { printGridList(grid->model()); }

std::unique_ptr<TTable> gridListTable(const QAbstractItemModel *rows) {
  auto table = std::make_unique<TTable>();
  // Cuts blanks and tabs at both ends: in "\t ab " first is 2 and last is 3, so two characters
  // remain. A text of blanks alone has no first and gives an empty text.
  const auto trimmed = [](const std::string &text) {
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  for (int r = 0; r < rows->rowCount(); ++r) {
    TTableRow *row = table->addRow();
    for (int c = 0; c < rows->columnCount(); ++c)
      row->addCell()->text = trimmed(fromQ(rows->data(rows->index(r, c)).toString()));
  }
  // A model without rows gives an empty table, which has no row 0 to mark.
  if (table->count() > 0) table->row(0)->kind = rkHeader;
  return table;
}

void exportGridList(const QAbstractItemModel *rows, QWidget *waitWindow) {
  exportTableToFile(gridListTable(rows).get(), 0, 0, waitWindow);
}

void printGridList(const QAbstractItemModel *rows) {
  if (userAuth && userAuth->isForbidden(11)) return;
  printListTable(gridListTable(rows).get());
}

void clickOnEnter(QPushButton *button, std::initializer_list<QWidget *> fields) {
  clickOnKeys(button, {Qt::Key_Return, Qt::Key_Enter}, fields);
}
