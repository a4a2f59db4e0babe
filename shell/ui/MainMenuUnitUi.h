#pragma once
// The main window's menus: built from the command list of
// shell/MainMenuUnit, each item named as its command, with its shortcut.
// Opening a menu sets its items' states; an item whose target is not part
// of this program is greyed with a tool tip saying that it comes later.
// Triggering an item runs the command through its guard; the commands that
// only concern the window (sizes, zoom, screenshot, licence window, tab
// wording) are handled here.

#include <QObject>
#include <QPoint>
#include <array>

#include "shell/MainMenuUnit.h"

class QAction;
class QMenu;
class QMenuBar;
class TVaultraForm;

class TMainMenuUi : public QObject {
  Q_OBJECT
 public:
  explicit TMainMenuUi(TVaultraForm *form);

  TVaultraForm *form;
  QMenuBar *bar = nullptr;
  std::array<QMenu *, 9> menus{};
  QMenu *Language1 = nullptr;
  QMenu *tabPopup = nullptr;
  std::array<QAction *, mcCommandCount> actions{};

  void build(QMenuBar *menuBar);
  QAction *action(TMenuCommand command) const { return actions[static_cast<size_t>(command)]; }
  // Sets the items' states as the menu's opening does.
  void updateMenu(TMainMenu menu);
  // Back to the states without the situation of the moment: only items
  // whose target is missing stay greyed (so their shortcuts stay off).
  void resetMenu(TMainMenu menu);
  void trigger(TMenuCommand command);
  void fillLanguageMenu();
  void applyLanguage();
  void popupTabMenu(const QPoint &globalPosition);
  void assignMnemonics();

  // The commands of the window itself.
  void screenshot();
  void smallWindow();
  void toggleForeground();
  void componentLicenses();
  void renameTab();
};
