#pragma once
// A content frame whose one job is to hold a table grid.

#include "shell/ui/ContentFrameUnit.h"

class TTableGrid;

class TGridContentFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TGridContentFrame(QWidget *owner = nullptr);
  ~TGridContentFrame() override;

  TTableGrid *grid = nullptr;
  // Makes the grid, filling the frame, and registers the frame with the zoom.
  virtual void createGrid();
};
