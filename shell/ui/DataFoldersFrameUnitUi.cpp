/*
 * Lists the candidate data folders in a grid and shows them in a modal window frame.
 * fillDataFoldersGrid writes names and paths from row 1 on, and the buttons work on the path in
 * column 1 of the selected row. runDataFoldersCheck makes the frame, shows it and deletes it after
 * the modal run.
 */
#include "shell/ui/DataFoldersFrameUnitUi.h"

#include <QPushButton>

#include "base/LngUnit.h"
#include "shell/DataFoldersFrameUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

TDataFoldersFrame::TDataFoldersFrame(QWidget *owner) : TContentFrame(owner) {
  setObjectName("DataFoldersFrame");
  resize(1069, 336);
  Grid = new TStringGrid(this);
  Grid->setObjectName("Grid");
  Grid->setColCount(3);
  Grid->setRowCount(6);
  Grid->setFixedCols(0);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setGeometry(40, 40, 767, 244);
  OpenBtn = new QPushButton("open folder", this);
  OpenBtn->setObjectName("OpenBtn");
  OpenBtn->setGeometry(828, 40, 200, 29);
  WriteBtn = new QPushButton("check by writing test files", this);
  WriteBtn->setObjectName("WriteBtn");
  WriteBtn->setGeometry(828, 84, 200, 29);
  SetIniBtn = new QPushButton("set the selected path", this);
  SetIniBtn->setObjectName("SetIniBtn");
  SetIniBtn->setGeometry(828, 128, 200, 29);
  SetIniBtn->setEnabled(false);
  connect(OpenBtn, &QPushButton::clicked, this, &TDataFoldersFrame::OpenBtnClick);
  connect(WriteBtn, &QPushButton::clicked, this, &TDataFoldersFrame::WriteBtnClick);
  // Comes after the buttons are made, so that the translator finds them, and before their widths
  // are measured.
  translateForm(this, lngEnglish);
  // A translated caption may be longer than the designed button.
  for (QPushButton *b : {OpenBtn, WriteBtn, SetIniBtn})
    b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
  // As designed the right edge is 1027, and 1067 fits into 1069. A button 260 wide ends at 1087
  // and widens the frame to 1127.
  resize(std::max(width(), WriteBtn->geometry().right() + 40), height());
}

TDataFoldersFrame::~TDataFoldersFrame() { removeFormTranslator(this); }

void TDataFoldersFrame::OpenBtnClick() {
  const int row = Grid->Row();
  // Row 0 holds no folder, and a negative row means no selection.
  if (row <= 0) return;
  const std::string path = Grid->Cells(1, row);
  if (isRealFolderPath(path)) exploreFolder(path);
}

void TDataFoldersFrame::WriteBtnClick() {
  const int row = Grid->Row();
  if (row <= 0) return;
  const std::string path = Grid->Cells(1, row);
  if (!isRealFolderPath(path)) return;
  Grid->setCells(2, row, writeTestFolder(path));
}

void fillDataFoldersGrid(TDataFoldersFrame *frame) {
  if (!frame) return;
  TStringGrid *grid = frame->Grid;
  // Read before clearGrid and set again after it, so the grid keeps its rows however clearing
  // leaves it.
  const int rows = grid->RowCount();
  clearGrid(grid);
  grid->setRowCount(rows);
  int row = 1;
  for (const TDataFolderRow &r : dataFolderRows()) {
    // The six designed rows hold five folders; a sixth one goes to row 6 and makes the count 7.
    if (row >= grid->RowCount()) grid->setRowCount(row + 1);
    grid->setCells(0, row, r.name);
    grid->setCells(1, row, r.path);
    ++row;
  }
  autoSizeGridColumns(grid, true, 300);
}

void showDataFoldersWindow(TDataFoldersFrame *frame, TContentForm *form) {
  if (!frame || !form) return;
  TWindowFrame *w = frame->openInWindowFrame(form, 2, false);
  if (!w) return;
  w->FootPanel->hide();
  w->setTitle(translateText("Check possible data folders", lngEnglish).text, lngFixed);
  // Filling and zooming come before centring, which needs the final size.
  fillDataFoldersGrid(frame);
  zoomFormOrFrame(w, 1);
  w->centerInParent();
  // The window frame may be freed during the modal run; the guard is null then and the delete does
  // nothing.
  QPointer<TWindowFrame> guard(w);
  w->showModal();
  delete guard.data();
}

void runDataFoldersCheck(TContentForm *form) {
  auto *frame = new TDataFoldersFrame(nullptr);
  showDataFoldersWindow(frame, form);
  delete frame;
}
