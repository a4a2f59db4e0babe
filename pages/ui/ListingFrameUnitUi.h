#pragma once
// The listing pane of the record pages: a search box, up to four filter
// rows and the sorted list of record names (a list view over a model, each
// row drawn with drawTabbedListItem). The rules are pages/ListingFrameUnit.

#include <QFrame>

#include "pages/ListingFrameUnit.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class TRecordListBox;

// The search box of a listing pane: editable, nothing inserted on Enter.
QComboBox *makeSeekCombo(QWidget *parent);
// The grey hint lying over an empty search box; a click on it focuses the
// box. It shows while the box is shown and empty.
QLabel *makeSearchHint(QComboBox *search);
// Writes the hint in the language in force and places it in the box.
void showSearchHintIn(QLabel *hint, QComboBox *search);

class TListingFrame : public QFrame, public TListingCore {
  Q_OBJECT
 public:
  explicit TListingFrame(QWidget *parent = nullptr);

  QFrame *TopPanel;
  QLabel *CaptionLabel;
  QComboBox *SeekCombo;
  TRecordListBox *ListBox;
  QLabel *InHouseLabel;
  QComboBox *HouseCombo;
  QLabel *InSysLabel;
  QComboBox *SysCombo;
  QLabel *InDeptLabel;
  QComboBox *DeptCombo;
  QLabel *InCompanyLabel;
  QComboBox *CompanyCombo;
  QComboBox *ExternCombo;
  QMenu *ListingPopup;
  QAction *SeekBuildings1;
  QLabel *hintLabel;

  // Both kinds; a width or height above 0 also sizes the pane.
  void setItemKinds(uint8_t first, uint8_t second, int width, int height);
  // The search hint in the language in force, put into the search box and
  // shown while the box is empty.
  void showSearchHint();
  void setSearchVisible(bool visible);
  void setBuildingRowVisible(bool visible);
  void setKeysystemRowVisible(bool visible);
  // With entries and none selected: selects the first and reports the click.
  void selectFirstEntry();

 signals:
  // A list entry was clicked (also by a right click on an entry).
  void listBoxClicked();
  void listBoxDoubleClicked();

 protected:
  void readFilterState(TListingFilterState &state) override;
  void showCandidates(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void SeekComboChange();
  void filterChanged(QComboBox *combo);
  bool filling_ = false;
};
