/*
 * Shows the files linked to one record in a grid within a modal inner window.
 * showLinkedFilesWindow() sets recordId, creates the grid, fills it and runs the window;
 * fillList() rebuilds the whole table from recordId. The popup and the double-click act on the
 * link of the current row, which they get from currentLink(). Copying and deleting fill the list
 * again afterwards, so the grid shows the new state.
 */
#include "tools/ui/LinkedFilesFrameUnitUi.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <algorithm>

#include "base/TableUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/LinkedFilesFrameUnit.h"

TLinkedFilesFrame::TLinkedFilesFrame(QWidget *owner) : TGridContentFrame(owner) {
  setObjectName("LinkedFilesFrame");
}

void TLinkedFilesFrame::createGrid() {
  // Called both directly and from fillList(); a second pass would add another popup and connect
  // the signals twice.
  if (grid) return;
  TGridContentFrame::createGrid();
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  GridPopup = new QMenu(this);
  GridPopup->setObjectName("GridPopup");
  OpenFolder1 = GridPopup->addAction(QString::fromUtf8("Ordner öffnen"));
  OpenFolder1->setObjectName("OpenFolder1");
  CopyToDatafolder1 = GridPopup->addAction(QString::fromUtf8("Datei in den Datenordner kopieren"));
  CopyToDatafolder1->setObjectName("CopyToDatafolder1");
  DeleteEntry1 = GridPopup->addAction(QString::fromUtf8("Eintrag löschen ..."));
  DeleteEntry1->setObjectName("DeleteEntry1");
  connect(OpenFolder1, &QAction::triggered, this, &TLinkedFilesFrame::OpenFolder1Click);
  connect(CopyToDatafolder1, &QAction::triggered, this, &TLinkedFilesFrame::CopyToDatafolder1Click);
  connect(DeleteEntry1, &QAction::triggered, this, &TLinkedFilesFrame::DeleteEntry1Click);
  // The row under the mouse becomes current before the popup's state is worked out, so that the
  // actions fit the clicked row. A click below the rows keeps the earlier current row.
  connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    const int32_t row = grid->rowAt(pos);
    if (row >= 0) grid->setCurrentRow(row);
    GridPopupPopup();
    GridPopup->exec(grid->viewport()->mapToGlobal(pos));
  });
  connect(grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });
  translateForm(this);
}

void TLinkedFilesFrame::fillList() {
  createGrid();
  // release() ends the smart pointer's ownership, so the table lives on in the grid after this
  // method returns.
  TTable *table = buildLinkedFilesTable(recordId).release();
  grid->fixedRows = 1;
  grid->setTable(table, true, true);
  grid->refreshFromTable(false);
  grid->autoSizeColumns(true, 500);
}

// Rows that are not data rows, such as the heading, also give 0, as do a missing grid or table.
// Callers treat 0 as "do nothing".
int64_t TLinkedFilesFrame::currentLink() const {
  if (!grid || !grid->table) return 0;
  const int32_t row = grid->currentRow();
  const TTableRow *r = row >= 0 ? grid->table->row(row) : nullptr;
  return r && r->kind == rkData ? r->idA : 0;
}

// Has to run just before the popup is shown, as the enabled actions depend on the current row.
void TLinkedFilesFrame::GridPopupPopup() {
  const TLinkedFilesPopupState state = linkedFilesPopupState(currentLink());
  OpenFolder1->setEnabled(state.openFolder);
  DeleteEntry1->setEnabled(state.deleteEntry);
  CopyToDatafolder1->setEnabled(state.copyToDataFolder);
}

void TLinkedFilesFrame::GridDblClick() {
  if (const int64_t link = currentLink()) openLinkedFile(link);
}

void TLinkedFilesFrame::OpenFolder1Click() {
  if (const int64_t link = currentLink()) openLinkedFileFolder(link);
}

void TLinkedFilesFrame::CopyToDatafolder1Click() {
  if (const int64_t link = currentLink()) copyLinkedFileToDataFolder(link);
  fillList();
}

void TLinkedFilesFrame::DeleteEntry1Click() {
  if (const int64_t link = currentLink()) deleteLinkedFileEntry(link);
  fillList();
}

void showLinkedFilesWindow(TContentForm *form, int64_t record, const std::string &handoverGuid) {
  if (!form || record <= 0) return;
  auto *frame = new TLinkedFilesFrame(nullptr);
  frame->recordId = record;
  frame->createGrid();
  if (TWindowFrame *window = frame->openInWindowFrame(form, 2, true)) {
    // A list with its own popup: closed by the window's close button.
    window->FootPanel->hide();
    frame->fillList();
    std::string title;
    if (DB) DB->getDisplayText(title, record);
    window->setTitle(title, lngFixed);
    window->fitToContent();
    zoomFormOrFrame(window, 1);
    window->centerInParent();
    // The row can only be looked up once fillList() has built the table; a negative result leaves
    // the current row alone.
    const int32_t row = rowOfHandover(frame->grid->table, handoverGuid);
    if (row >= 0) frame->grid->setCurrentRow(row);
    QPointer<TWindowFrame> guard(window);
    // The columns stretch to the grid's width, which is known only once the
    // window is laid out on screen.
    QTimer::singleShot(0, frame->grid, [frame, form] {
      // Runs from the event loop that showModal() starts below. With the grid as context object,
      // the call is dropped if the grid is gone by then.
      frame->grid->autoSizeColumns(true, 500);
      // The window widens to show the columns whole (the path of a file is
      // what the window is for), as far as the main window allows.
      TTableGrid *grid = frame->grid;
      // Example: columns of 900 in a viewport of 600 lack 300. A frame 620 wide would need 920,
      // but in a form 800 wide the limit is 740, so it becomes 740. The inner max keeps a narrow
      // form from giving less than the present width.
      const int missing = grid->horizontalHeader()->length() - grid->viewport()->width();
      if (missing > 0)
        frame->setMinimumWidth(std::min(frame->width() + missing, std::max(frame->width(), form->width() - 60)));
    });
    window->showModal(frame->grid);
    // The guard is null if the window was already destroyed while it was shown, and deleting null
    // does nothing.
    delete guard.data();
  }
  delete frame;
}
