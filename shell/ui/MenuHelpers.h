#pragma once
// Building menus item by item: every item carries the UTF-8 caption it shows
// and the object name by which tests and a window's translation find it.
// A nullptr name leaves the object unnamed; a nullptr menu or bar makes each
// routine do nothing and return nullptr.

class QAction;
class QLayout;
class QMenu;
class QMenuBar;
class QWidget;

// A dialog's own menu bar "MainMenu", set above the rest of its layout.
QMenuBar *addDialogMenuBar(QWidget *form, QLayout *layout);
// A menu of the bar.
QMenu *addNamedMenu(QMenuBar *bar, const char *name, const char *caption);
// A plain item of the menu.
QAction *addNamedMenuItem(QMenu *menu, const char *name, const char *caption);
// A check item of the menu, checked or not.
QAction *addNamedMenuOption(QMenu *menu, const char *name, const char *caption, bool checked);

// Gives each item of the bar (its menus' titles) or of the menu a letter of
// its own that Alt (on the bar) or the plain key (in an open menu) reaches:
// the initial of its caption where free, else the initial letter of a later
// word, else any free letter, and a digit only when no letter is free. Captions are taken as plain text ("&"
// stays a visible "&"); run again after the captions changed, as a caption
// this routine marked is recognised and marked anew.
void assignMenuMnemonics(QMenuBar *bar);
void assignMenuMnemonics(QMenu *menu);
