/*
 * Lets the user pick one existing file, through a dialog that is created once and reused;
 * installLinkedFileDialog() must run first to hook it into linkedFileDialog.
 */
#include "tools/ui/LinkedFilesStoreUi.h"

#include <QFileDialog>
#include <QPointer>

#include "shell/ui/BasicsWinUnit.h"
#include "tools/LinkedFilesStore.h"

namespace {
QPointer<QFileDialog> dialog;
}

bool pickLinkedFileDialog(const std::string &title, std::string &chosen) {
  chosen.clear();
  if (!dialog) {
    dialog = new QFileDialog(appMainWindow.data());
    dialog->setObjectName("LinkedFileDialog");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Preset only at creation, so later openings do not reset the folder.
    presetStartFolder(dialog, std::string());
  }
  dialog->setWindowTitle(toQ(title));
  // On cancel, chosen stays empty.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  chosen = fromQ(dialog->selectedFiles().first());
  return true;
}

void installLinkedFileDialog() { linkedFileDialog = pickLinkedFileDialog; }
