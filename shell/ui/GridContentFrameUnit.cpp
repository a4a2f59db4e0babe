/*
 * Fills a content frame with one table grid, made by createGrid rather than by the constructor,
 * and ends the frame's translator with the frame.
 */
#include "shell/ui/GridContentFrameUnit.h"

#include <QVBoxLayout>

#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/ZoomUnit.h"

TGridContentFrame::TGridContentFrame(QWidget *owner) : TContentFrame(owner) {
  resize(668, 415);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  translateForm(this);
}

TGridContentFrame::~TGridContentFrame() {
  delete grid;
  grid = nullptr;
  removeFormTranslator(this);
}

void TGridContentFrame::createGrid() {
  // A second call keeps the existing grid, its layout and the zoom registration.
  if (grid) return;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  grid = new TTableGrid(this);
  grid->setObjectName("grid");
  grid->setFont(font());
  layout->addWidget(grid);
  zoomFormOrFrame(this, 2);
}
