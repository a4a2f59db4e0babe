#pragma once
// The open-file dialog of the linked files: one dialog for the whole run,
// accepting existing files only (tools/LinkedFilesStore calls it through
// linkedFileDialog).

#include <string>

bool pickLinkedFileDialog(const std::string &title, std::string &chosen);
void installLinkedFileDialog();
