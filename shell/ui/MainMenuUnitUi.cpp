/*
 * Builds the menu bar and the tab popup from the command table of mainMenuCommands() and keeps
 * their items in step with program state and language. build must run first: it stores one QMenu
 * per menu id and one QAction per table row, and the other methods find them by enum value.
 * Opening a menu runs updateMenu, which sets the item states; closing it runs resetMenu, so that
 * an item greyed at the last opening does not go on blocking its shortcut. A chosen action reaches
 * trigger, which serves some commands here and passes the others to runMenuCommand.
 */
#include "shell/ui/MainMenuUnitUi.h"

#include <set>

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/MenuHelpers.h"
#include "shell/ui/TextContentFrameUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/WordingDialog.h"
#include "shell/ui/ZoomUnit.h"

TMainMenuUi::TMainMenuUi(TVaultraForm *owner) : QObject(owner), form(owner) {}

void TMainMenuUi::build(QMenuBar *menuBar) {
  bar = menuBar;
  for (int m = mmFile; m <= mmTabPopup; ++m) {
    auto *menu = new QMenu(toQ(translateText(mainMenuCaption(TMainMenu(m)), lngGerman).text), bar);
    menu->setObjectName(mainMenuName(TMainMenu(m)));
    menu->setToolTipsVisible(true);
    menus[static_cast<size_t>(m)] = menu;
    connect(menu, &QMenu::aboutToShow, this, [this, m] { updateMenu(TMainMenu(m)); });
    connect(menu, &QMenu::aboutToHide, this, [this, m] { resetMenu(TMainMenu(m)); });
  }
  Language1 = new QMenu(toQ(translateText("Sprache", lngGerman).text), bar);
  Language1->setObjectName("Language1");
  tabPopup = menus[mmTabPopup];
  // A key that two menus show for the same command (the basket's F9) must
  // belong to one action: two window-wide actions on one key cancel each
  // other and the key does nothing.
  std::set<QString> windowKeys;
  for (const TMenuCommandInfo &info : mainMenuCommands()) {
    QMenu *menu = menus[static_cast<size_t>(info.menu)];
    // The test for an empty menu keeps a separator from becoming its first entry.
    if (info.separatorBefore && !menu->isEmpty()) menu->addSeparator();
    auto *a = new QAction(toQ(translateText(info.caption, lngGerman).text), menu);
    a->setObjectName(info.name);
    const QString key = QString::fromLatin1(info.shortcut);
    if (!key.isEmpty()) a->setShortcut(QKeySequence(key));
    // Shortcuts work while the page area has the focus, not only in the menu;
    // a key already taken is only shown beside the second entry.
    const bool keyTaken = !key.isEmpty() && !windowKeys.insert(key).second;
    // Table order decides who owns a key: for the first F9 insert reports true and the action
    // works window-wide; for the next F9 it reports false and the action gets the widget context.
    a->setShortcutContext(keyTaken ? Qt::WidgetShortcut : Qt::WindowShortcut);
    const TMenuCommand command = info.command;
    connect(a, &QAction::triggered, this, [this, command] { trigger(command); });
    menu->addAction(a);
    actions[static_cast<size_t>(command)] = a;
  }
  // Stopping at mmInfo leaves the tab popup out of the bar, and Language1, which is not in menus,
  // is slotted in right after mmWindow.
  for (int m = mmFile; m <= mmInfo; ++m) {
    bar->addMenu(menus[static_cast<size_t>(m)]);
    if (m == mmWindow) bar->addMenu(Language1);
  }
  // The shortcuts must work with the menu hidden (login screen): the
  // window holds the actions too.
  for (QAction *a : actions)
    if (a && a->shortcutContext() == Qt::WindowShortcut) form->window->addAction(a);
  // No menu has been closed yet, so the closed state is set by hand once.
  for (int m = mmFile; m <= mmTabPopup; ++m) resetMenu(TMainMenu(m));
  assignMnemonics();
}

// Without letters marked neither the bar nor an open menu can be worked by
// keyboard (F10 is the logout); the letters follow every change of captions.
void TMainMenuUi::assignMnemonics() {
  assignMenuMnemonics(bar);
  for (QMenu *menu : menus) assignMenuMnemonics(menu);
  assignMenuMnemonics(Language1);
}

void TMainMenuUi::updateMenu(TMainMenu menu) {
  for (const TMenuCommandInfo &info : mainMenuCommands()) {
    if (info.menu != menu) continue;
    QAction *a = action(info.command);
    const TMenuItemState s = menuItemState(info.command);
    a->setVisible(s.visible);
    a->setEnabled(s.enabled);
    a->setCheckable(s.checkable);
    if (s.checkable) a->setChecked(s.checked);
    // An empty caption in the state means the present text stays.
    if (!s.caption.empty()) a->setText(toQCaption(s.caption));
    a->setToolTip(commandTargetInstalled(info.command) ? QString() : toQ(comesLaterHint()));
  }
  // The check mark comes from the window's real flag, and only after the loop, which may have made
  // the action uncheckable.
  if (menu == mmWindow) {
    QAction *top = action(mcWinForeground1);
    top->setCheckable(true);
    top->setChecked(form->window->windowFlags() & Qt::WindowStaysOnTopHint);
  }
  assignMenuMnemonics(menus[static_cast<size_t>(menu)]);
}

// Only enabling and tooltip are reset; visibility, caption and check mark stay as the last
// updateMenu left them.
void TMainMenuUi::resetMenu(TMainMenu menu) {
  for (const TMenuCommandInfo &info : mainMenuCommands()) {
    if (info.menu != menu) continue;
    QAction *a = action(info.command);
    const bool installed = commandTargetInstalled(info.command);
    a->setEnabled(installed);
    a->setToolTip(installed ? QString() : toQ(comesLaterHint()));
  }
}

void TMainMenuUi::trigger(TMenuCommand command) {
  switch (command) {
    case mcSmallWinSize1: smallWindow(); return;
    case mcOptWinSize1: form->setOptimalWindowSize(); return;
    case mcWinForeground1: toggleForeground(); return;
    case mcScreenshot1: screenshot(); return;
    case mcFontBiggerMenu: zoomBy(2, true); return;
    case mcFontSmallerMenu: zoomBy(-2, true); return;
    case mcFontNormalMenu: zoomTo(zoomEnvironment().baseFontSize, true); return;
    case mcComponentLicensesMenu: componentLicenses(); return;
    case mcRenameTabMenu: renameTab(); return;
    // A command added to the table without a case above lands here.
    default: runMenuCommand(command);
  }
}

// The callback may get a null row, and the language then stays as it is. Mnemonics come last
// because the entries and the caption have just changed.
void TMainMenuUi::fillLanguageMenu() {
  ::fillLanguageMenu(Language1, false, [](TRootLanguage *row) {
    if (row) chooseLanguageByCode(row->code);
  });
  setLanguageMenuCaption(Language1->menuAction());
  assignMnemonics();
}

void TMainMenuUi::applyLanguage() {
  for (int m = mmFile; m <= mmInfo; ++m)
    menus[static_cast<size_t>(m)]->setTitle(toQ(translateText(mainMenuCaption(TMainMenu(m)), lngGerman).text));
  for (const TMenuCommandInfo &info : mainMenuCommands())
    action(info.command)->setText(toQ(translateText(info.caption, lngGerman).text));
  // These captions use wording that can differ from the table's, so they must follow the loop,
  // which would overwrite them.
  action(mcViewBuildings1)->setText(toQCaption(className(2, true).text));
  action(mcViewUsers1)->setText(toQ(termUsers().text));
  action(mcViewCylinders1)->setText(toQ(termLockCylinders().text));
  action(mcUsers1)->setText(toQ(termUsers().text + " ..."));
  action(mcEditCylinders1)->setText(toQ(termLockCylinders().text + " ..."));
  Language1->setTitle(toQ(translateText("Sprache", lngGerman).text));
  setLanguageMenuCaption(Language1->menuAction());
  assignMnemonics();
}

void TMainMenuUi::popupTabMenu(const QPoint &globalPosition) {
  updateMenu(mmTabPopup);
  // popup returns at once; the choice arrives later through the action's triggered signal.
  tabPopup->popup(globalPosition);
}

void TMainMenuUi::screenshot() {
  if (messageLoopDepth != 0) return;
  const QString title = action(mcScreenshot1)->text();
  QFileDialog dialog(form, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("jpg");
  dialog.setNameFilter("JPEG (*.jpg)");
  addFilterExtensionOnSave(&dialog);
  presetStartFolder(&dialog, std::string());
  dialog.selectFile("Screenshot Vaultra.jpg");
  if (!executeFileDialog(&dialog) || dialog.selectedFiles().isEmpty()) return;
  // Pending events are handled between the dialog's end and the saving, so repaints still waiting
  // come before the picture.
  processMessagesCounted();
  form->saveScreenshot(dialog.selectedFiles().first());
}

void TMainMenuUi::smallWindow() {
  // A maximized or minimized window must return to its normal state before the fixed size is
  // applied.
  form->window->showNormal();
  form->window->resize(795, 583);
}

void TMainMenuUi::toggleForeground() {
  QMainWindow *w = form->window;
  const bool onTop = w->windowFlags() & Qt::WindowStaysOnTopHint;
  if (!onTop) w->showNormal();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, !onTop);
  // Qt hides a window whose flags change, so it has to be shown again.
  w->show();
  action(mcWinForeground1)->setCheckable(true);
  action(mcWinForeground1)->setChecked(!onTop);
}

void TMainMenuUi::componentLicenses() {
  auto *frame = new TTextContentFrame(nullptr);
  frame->showText(form, "Komponentenlizenzen", componentLicenseText(), true, true);
  // The frame has no parent to free it; deleting it here requires that showText is done with it on
  // return.
  delete frame;
}

// Does nothing unless the program is ready and the active page's class may be renamed. Once the
// edit reports success, the chosen language is set again, or 0 without a language environment.
void TMainMenuUi::renameTab() {
  if (!checkReadyForCommand()) return;
  const uint8_t recordClass = activePageRecordClass();
  if (!classMayBeRenamed(recordClass)) return;
  if (editClassWording(form, recordClass))
    setProgramLanguage(lngEnvironment ? lngEnvironment->chosenLanguage : 0);
}
