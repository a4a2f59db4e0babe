#include "handover/ui/HandoverWidgetsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectUnit.h"
#include "shell/UnitVT100Win.h"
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

namespace {

class TEnterClicks : public QObject {
 public:
  explicit TEnterClicks(QPushButton *button) : QObject(button), button_(button) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !button_->isEnabled() ||
        !button_->isVisible())
      return QObject::eventFilter(watched, event);
    button_->click();
    return true;
  }

 private:
  QPushButton *button_;
};

}  // namespace

void clickOnEnter(QPushButton *button, std::initializer_list<QWidget *> fields) {
  if (!button) return;
  auto *filter = new TEnterClicks(button);
  for (QWidget *field : fields) {
    if (!field) continue;
    field->installEventFilter(filter);
    // The text of an editable combo box takes the key before the box.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
      combo->lineEdit()->installEventFilter(filter);
  }
}
