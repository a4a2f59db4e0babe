#pragma once
// The listing pane with a grid (the keys of a cabinet): search box,
// building and locking-system rows, and a table grid over a table. The rules
// are pages/ListingGridFrameUnit.

#include <QFrame>
#include <functional>

#include "pages/ListingGridFrameUnit.h"

class QComboBox;
class QLabel;
class TTableGrid;

class TListingGridFrame : public QFrame, public TListingGridCore {
  Q_OBJECT
 public:
  explicit TListingGridFrame(QWidget *parent = nullptr);
  QFrame *TopPanel;
  QLabel *CaptionLabel;
  QComboBox *SeekCombo;
  // The grey hint over the empty search box.
  QLabel *hintLabel;
  QLabel *InHouseLabel;
  QComboBox *HouseCombo;
  QLabel *InSysLabel;
  QComboBox *SysCombo;
  TTableGrid *Grid;

  // The owner's filler: the grid, the candidates, the search combo, the
  // locking-system filter and the counter.
  std::function<void(TListingGridFrame *, const TItemList &, int64_t, const int32_t *)> gridFiller;
  // The record id of the selected data row, 0 none.
  int64_t selectedRowId() const;
  // Each column as wide as its widest text (at most 300 pixels), the last
  // one taking the width left over; when the columns are wider than the
  // grid, the widest gives way down to its heading, so that every column
  // stays in view.
  void fitColumns();
  // The search hint in the language in force.
  void showSearchHint();

 signals:
  void gridDoubleClicked();

 protected:
  void readFilterState(TListingFilterState &state) override;
  bool hasGridFiller() const override { return bool(gridFiller); }
  void runGridFiller(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) override;
  void emptyGrid() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool filling_ = false;
};
