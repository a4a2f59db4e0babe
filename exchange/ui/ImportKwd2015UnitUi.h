#pragma once
// The open dialog of the KWD import ("KWD importieren"): asks for the file
// and runs the import of exchange/ImportKwd2015Unit on it.

// True when a file was chosen and its check pass succeeded.
bool importKwdFileUi();
