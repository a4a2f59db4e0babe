#pragma once
// The linked files window: the files attached to one record in a grid inside
// an inner window of the calling form, with a popup to open a file's folder,
// copy it into the data folder or delete the entry; a double-click opens the
// file (tools/LinkedFilesFrameUnit holds the rows and the disk actions).

#include <QPointer>
#include <cstdint>
#include <string>

#include "shell/ui/GridContentFrameUnit.h"

class QAction;
class QMenu;
class TContentForm;

class TLinkedFilesFrame : public TGridContentFrame {
  Q_OBJECT
 public:
  explicit TLinkedFilesFrame(QWidget *owner = nullptr);

  int64_t recordId = 0;
  QMenu *GridPopup = nullptr;
  QAction *OpenFolder1 = nullptr, *CopyToDatafolder1 = nullptr, *DeleteEntry1 = nullptr;

  void createGrid() override;
  void fillList();
  // The link record of the current row; 0 when none.
  int64_t currentLink() const;
  void GridPopupPopup();
  void GridDblClick();
  void OpenFolder1Click();
  void CopyToDatafolder1Click();
  void DeleteEntry1Click();
};

// Shows the record's files modally in a window frame of the form; the row
// of the handover entry with the GUID is selected when one is given.
void showLinkedFilesWindow(TContentForm *form, int64_t record, const std::string &handoverGuid);
