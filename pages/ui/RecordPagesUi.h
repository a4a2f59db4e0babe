#pragma once
// Puts the record pages into the main window: the makers of their tabs, the
// dialogs the users page opens, and the help page's source of addresses. The
// program installs them at start; the end-to-end tests install the same.

void installRecordPages();
