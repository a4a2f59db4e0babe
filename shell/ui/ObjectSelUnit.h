#pragma once
// The shared modal dialog for picking one record from a short list: a
// two-column grid of record numbers and names, OK, Cancel and optionally
// "all". Made on first use and kept for the rest of the run; each use fills
// the grid, runs the dialog and empties the grid again.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class TStringGrid;

class TObjectSelWin : public QDialog {
  Q_OBJECT
 public:
  explicit TObjectSelWin(QWidget *parent = nullptr);

  TStringGrid *Grid;
  QPushButton *ESCBtn;
  QPushButton *OkBtn;
  QPushButton *AllBtn;

  void GridClick();
  void GridDblClick();
};

extern QPointer<TObjectSelWin> objectSelWin;
TObjectSelWin *ensureObjectSelWin();

// One entry per record: its name and its id.
using TNamedIds = std::vector<std::pair<std::string, int64_t>>;
// The chosen id, -1 for "all", 0 when cancelled or nothing chosen (and at
// once for an empty list).
int64_t selectFromList(const TNamedIds &names, bool allowAll);
// The active buildings by display text; their id, or 0 (no "all").
int64_t selectBuilding();
// The active doors of the building whose floor field equals the floor;
// the chosen door's id, or 0.
int64_t selectDoorOfBuildingFloor(int64_t building, const std::string &floor);
// The id as shown: ids of up to three digits line up (7 gets six blanks,
// 42 two, 123 none).
std::string paddedIdText(int64_t id);
