#pragma once
// The open dialog of the XML import ("Importieren"): asks for the file and
// runs the import of exchange/ImportXmlUnit on it.

// True when a file was chosen and its check pass succeeded.
bool importXmlFileUi();
