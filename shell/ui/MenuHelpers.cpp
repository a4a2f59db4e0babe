#include "shell/ui/MenuHelpers.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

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
