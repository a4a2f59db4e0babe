#pragma once
// Installs what the documents give the rest of the program once its main
// window exists: the documents' windows on that window, the receipt services
// of the handover, the print templates of the settings dialog's combos and
// the template editor behind its template buttons. Null uninstalls them all.

class TContentForm;

void installDocuments(TContentForm *mainForm);
// The same for the program, before its main window exists: the windows open
// on the main window whenever one is shown.
void installDocumentsForProgram();
