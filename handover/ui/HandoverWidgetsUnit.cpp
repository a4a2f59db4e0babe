#include "handover/ui/HandoverWidgetsUnit.h"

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
  b->setAutoDefault(false);
  return b;
}

QCheckBox *namedCheck(QWidget *owner, const char *name, const std::string &text, bool checked) {
  auto *c = new QCheckBox(QString::fromStdString(text), owner);
  c->setObjectName(name);
  c->setChecked(checked);
  return c;
}

std::unique_ptr<TTable> gridListTable(TStringGrid *grid) {
  auto table = std::make_unique<TTable>();
  copyGridToTable(grid, table.get(), 0, 0, false);
  if (table->count() > 0) table->row(0)->kind = rkHeader;
  return table;
}

void exportGridList(TStringGrid *grid, QWidget *waitWindow) {
  exportTableToFile(gridListTable(grid).get(), 0, 0, waitWindow);
}

void printGridList(TStringGrid *grid) {
  if (userAuth && userAuth->isForbidden(11)) return;
  printListTable(gridListTable(grid).get());
}

void clickOnEnter(QPushButton *button, std::initializer_list<QWidget *> fields) {
  clickOnKeys(button, {Qt::Key_Return, Qt::Key_Enter}, fields);
}
