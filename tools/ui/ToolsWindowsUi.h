#pragma once
// Puts the windows of the floor plans, the demo data, the demo tour and the
// contact window behind the main menu's routine variables (shell/
// MainMenuUnit): "Grundriss ..." (F8), "Daten automatisiert erzeugen ...",
// "Demo-Tour", "Info und Kontakt ..." (F2), "Spezialfunktionen ...",
// "Massenumbenennung ...", "Schließanlagen ..." (also the settings dialog's
// "Schließanlagen ..."). The tour lays its panel over
// mainForm, or, while that is nullptr (at start, before the main window
// exists), over the main window when it first starts.

class QWidget;

void installToolsWindows(QWidget *mainForm);
// The extended search (Ctrl+F), the relations, the change log, the linked
// files, the field editor, the link to another database and the tenant
// information behind their menu entries, settings button and entry points.
void installSearchAndRecordTools();
// The windows a logout must not leave open: the floor plan window with its
// properties dialog, the demo data window, the open modal tool windows
// (plan, special functions, pickers, names list, renaming); the tour ends.
void closeToolsWindows();
