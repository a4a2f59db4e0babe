#include "shell/ui/MenuHelpers.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <map>
#include <set>
#include <vector>

QMenuBar *addDialogMenuBar(QWidget *form, QLayout *layout) {
  if (!form || !layout) return nullptr;
  auto *bar = new QMenuBar(form);
  bar->setObjectName("MainMenu");
  layout->setMenuBar(bar);
  return bar;
}

QMenu *addNamedMenu(QMenuBar *bar, const char *name, const char *caption) {
  if (!bar) return nullptr;
  QMenu *menu = bar->addMenu(QString::fromUtf8(caption));
  if (name) menu->setObjectName(name);
  return menu;
}

QAction *addNamedMenuItem(QMenu *menu, const char *name, const char *caption) {
  if (!menu) return nullptr;
  QAction *action = menu->addAction(QString::fromUtf8(caption));
  if (name) action->setObjectName(name);
  return action;
}

QAction *addNamedMenuOption(QMenu *menu, const char *name, const char *caption, bool checked) {
  QAction *action = addNamedMenuItem(menu, name, caption);
  if (!action) return nullptr;
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

namespace {

constexpr const char *kPlainCaption = "mnemonicPlainCaption";
constexpr const char *kMarkedCaption = "mnemonicMarkedCaption";

// The caption as it reads, without the marking this routine gave it. A
// caption set anew since is Qt's caption text: "&&" stands for an "&" as
// written (names chosen by users are set so), a single "&" marks a letter.
QString plainCaption(const QAction *a) {
  const QVariant marked = a->property(kMarkedCaption);
  if (marked.isValid() && marked.toString() == a->text()) return a->property(kPlainCaption).toString();
  const QString text = a->text();
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '&') plain += text[i];
    else if (i + 1 < text.size() && text[i + 1] == '&') plain += text[++i];
  }
  return plain;
}

bool isWordStart(const QString &text, qsizetype i) { return i == 0 || !text[i - 1].isLetterOrNumber(); }

struct TMnemonicItem {
  QAction *action;
  QString plain;
  qsizetype at = -1;
};

// The positions that can carry the mark, letters before digits: a digit
// reads as part of a number ("1, 2, 3") rather than as the item's key.
std::vector<qsizetype> markablePositions(const QString &text) {
  std::vector<qsizetype> positions;
  for (const bool digits : {false, true})
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i].isLetterOrNumber() && text[i].isDigit() == digits) positions.push_back(i);
  return positions;
}

// The position of a free letter to mark: pass 0 the caption's initial only,
// pass 1 a later word's initial letter, pass 2 any letter, else a digit;
// -1 for none.
qsizetype freeLetter(const QString &text, const std::map<QChar, size_t> &owner, int pass) {
  if (pass == 0) {
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i].isLetterOrNumber()) return owner.count(text[i].toLower()) ? -1 : i;
    return -1;
  }
  for (const qsizetype i : markablePositions(text)) {
    if (owner.count(text[i].toLower())) continue;
    if (pass == 2 || (isWordStart(text, i) && !text[i].isDigit())) return i;
  }
  return -1;
}

// A long menu can run out of free letters although every item could have
// one: an item then takes a letter of another item that moves on to a
// further letter of its own (an augmenting path).
bool takeLetter(std::vector<TMnemonicItem> &items, size_t item, std::map<QChar, size_t> &owner,
                std::set<QChar> &visited) {
  const QString &text = items[item].plain;
  for (const qsizetype i : markablePositions(text)) {
    const QChar letter = text[i].toLower();
    if (!visited.insert(letter).second) continue;
    const auto held = owner.find(letter);
    if (held == owner.end() || takeLetter(items, held->second, owner, visited)) {
      items[item].at = i;
      owner[letter] = item;
      return true;
    }
  }
  return false;
}

void assignMnemonics(const QList<QAction *> &actions) {
  std::vector<TMnemonicItem> items;
  for (QAction *a : actions) {
    if (a->isSeparator()) continue;
    const QString plain = plainCaption(a);
    if (!plain.trimmed().isEmpty()) items.push_back({a, plain});
  }
  // Hidden items need no letter: a menu marks its items anew when it opens.
  std::map<QChar, size_t> owner;
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].at >= 0 || !items[i].action->isVisible()) continue;
      items[i].at = freeLetter(items[i].plain, owner, pass);
      if (items[i].at >= 0) owner[items[i].plain[items[i].at].toLower()] = i;
    }
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].at < 0 && items[i].action->isVisible()) {
      std::set<QChar> visited;
      takeLetter(items, i, owner, visited);
    }
  for (TMnemonicItem &item : items) {
    QString marked;
    for (qsizetype i = 0; i < item.plain.size(); ++i) {
      if (i == item.at) marked += '&';
      marked += item.plain[i];
      if (item.plain[i] == '&') marked += '&';
    }
    item.action->setProperty(kPlainCaption, item.plain);
    item.action->setProperty(kMarkedCaption, marked);
    if (item.action->text() != marked) item.action->setText(marked);
  }
}

}  // namespace

void assignMenuMnemonics(QMenuBar *bar) {
  if (bar) assignMnemonics(bar->actions());
}

void assignMenuMnemonics(QMenu *menu) {
  if (menu) assignMnemonics(menu->actions());
}
