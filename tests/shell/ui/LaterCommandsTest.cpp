// What the program still greys as coming later, seen as its user sees it: the
// whole program installed as its main() installs it, a fresh data folder,
// logged in with every right; every menu of the main window, every page with
// each of its context menus opened, and the tool windows that carry such a
// command. Whatever carries the "comes later" tip is listed, and the list
// must be exactly the table below: a command built without taking its tip
// away, or a tip left on a command that works, fails here.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <string>
#include <vector>

#include "data/MiniDBUnit.h"
#include "data/UserAuthUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ui/ProgramParts.h"
#include "shell/ui/Unit1.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace {

// Gathers "<where>: <object name>" of every action and control under a
// window that carries the tip, and those among them that can still be used.
struct TLaterCommands {
  std::vector<std::string> listed;
  std::vector<std::string> usable;

  void addAction(const std::string &where, QAction *a) {
    if (a->toolTip().toStdString() != comesLaterHint()) return;
    add(where, a->objectName());
    if (a->isEnabled() && a->isVisible()) usable.push_back(where + ": " + a->objectName().toStdString());
  }
  void addWidgetTree(const std::string &where, QWidget *root) {
    for (QAction *a : root->findChildren<QAction *>()) addAction(where, a);
    for (QWidget *w : root->findChildren<QWidget *>()) {
      if (w->toolTip().toStdString() != comesLaterHint()) continue;
      add(where, w->objectName());
      // A label only explains; a button under the tip must not do anything.
      if (qobject_cast<QAbstractButton *>(w) && w->isEnabled())
        usable.push_back(where + ": " + w->objectName().toStdString());
    }
  }
  std::vector<std::string> sorted() const {
    std::vector<std::string> out = listed;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  void add(const std::string &where, const QString &name) { listed.push_back(where + ": " + name.toStdString()); }
};

// A menu as its user opens it: its items set up for the moment, then read;
// its submenus too.
void walkMenu(const std::string &where, QMenu *menu, TLaterCommands &later) {
  emit menu->aboutToShow();
  for (QAction *a : menu->actions()) {
    if (a->menu()) walkMenu(where, a->menu(), later);
    else if (!a->isSeparator()) later.addAction(where, a);
  }
  emit menu->aboutToHide();
}

// Opens every context menu of the page once, as a right click does, so the
// items that are set up only then are set up, and closes them again.
void openContextMenus(QWidget *page) {
  for (QWidget *w : page->findChildren<QWidget *>()) {
    if (w->contextMenuPolicy() != Qt::CustomContextMenu) continue;
    emit w->customContextMenuRequested(QPoint(1, 1));
    while (QWidget *popup = QApplication::activePopupWidget()) popup->close();
  }
  for (QMenu *menu : page->findChildren<QMenu *>()) emit menu->aboutToShow();
  while (QWidget *popup = QApplication::activePopupWidget()) popup->close();
}

// The tool window a main-menu command opens, read and closed again.
void walkModalWindow(const char *command, TProgramWindowRun &run, TLaterCommands &later) {
  bool shown = false;
  onModal([&](QWidget *w) {
    shown = true;
    later.addWidgetTree(command, w);
    if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
    else w->close();
  });
  QAction *item = run.action(command);
  ASSERT_NE(item, nullptr) << command;
  ASSERT_TRUE(item->isEnabled()) << command;
  item->trigger();
  EXPECT_TRUE(shown) << command;
}

const struct {
  int32_t tab;
  const char *name;
} kPages[] = {
    {tabBuildings, "Buildings"}, {tabDoors, "Doors"},         {tabCylinders, "Cylinders"},
    {tabGroups, "Groups"},       {tabKeys, "Keys"},           {tabCabinets, "Cabinets"},
    {tabPersons, "Persons"},     {tabTransfer, "Handover"},   {tabDeadlines, "Deadlines"},
    {tabHistory, "Journal"},     {tabUsers, "Users"},         {tabHelp, "Help"},
};

TEST(LaterCommandsTest, OnlyWhatTheReadmeNamesAsNotBuiltIsGreyedAsComingLater) {
  TProgramWindowRun run("vaultra-later-");
  installProgramParts();
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);
  ASSERT_NE(DB, nullptr);
  ASSERT_TRUE(DB->isOpen);
  for (int32_t right = 0; right < kRightCount - 1; ++right)
    EXPECT_FALSE(userAuth->isForbidden(right)) << "right " << right;
  TVaultraForm *form = run.window->form;
  TLaterCommands later;

  for (QAction *top : form->MainMenu1->actions())
    if (top->menu()) walkMenu("Main menu", top->menu(), later);
  walkMenu("Tab menu", form->TabPopup, later);

  for (const auto &page : kPages) {
    showPage(page.tab, true);
    QApplication::processEvents();
    QWidget *widget = form->pageWidgets[page.tab];
    ASSERT_NE(widget, nullptr) << page.name;
    openContextMenus(widget);
    later.addWidgetTree(page.name, widget);
  }

  walkModalWindow("MassRename1", run, later);
  walkModalWindow("Plan1", run, later);

  // Every command is built: a "comes later" tip anywhere is a leftover.
  const std::vector<std::string> expected = {};
  EXPECT_EQ(later.sorted(), expected);
  EXPECT_EQ(later.usable, std::vector<std::string>{}) << "offered although its tip says it comes later";
  EXPECT_TRUE(run.window->close());
}

}  // namespace
