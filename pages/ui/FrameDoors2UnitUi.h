#pragma once
// The doors page (tab 2): the window half of pages/FrameDoors2Unit. Under
// the listing and the editor, over the page's full width, the grid of the
// keys that open the shown door; in place of the listing, on demand, the
// floor plan of the door's building and floor.

#include <QLabel>
#include <functional>

#include "pages/FrameDoors2Unit.h"
#include "pages/ui/FrameMotherUnitUi.h"
#include "shell/ui/UnitVT100WinUi.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TFloorPlanFrame;
class TTableGrid;
class TTable;

// A label that acts on a click (underlined while the mouse is over it).
class TClickLabel : public QLabel {
 public:
  explicit TClickLabel(QWidget *parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
};

// Editor widgets of the doors and cylinders pages, made with their object name.
QLabel *namedLabel(QWidget *parent, const char *name, const char *text);
QLineEdit *namedEdit(QWidget *parent, const char *name, const char *hint = nullptr);

class TFrameDoors2 : public TFrameMother, public TFrameDoors2Core {
  Q_OBJECT
 public:
  explicit TFrameDoors2(QWidget *parent = nullptr);
  ~TFrameDoors2() override;

  QLabel *NameLabel, *BuildingLabel, *FloorLabel, *RoomNrLabel, *RoomLabel, *PosLabel, *KsLabel, *LenLabel,
      *CylPosLabel, *RemLabel;
  TClickLabel *CylLabel, *LockLabel;
  QLineEdit *DoorNameEd, *FloorEd, *RoomNrEd, *RoomEd, *DoorPosEd, *CylLenEd, *CylLockEd, *CylPosEd;
  QComboBox *BuildingCombo, *KeysystemCombo, *CylCombo;
  QCheckBox *InterestingCheck;
  QPlainTextEdit *DoorRemMemo;
  QPushButton *FloorPlanBtn;
  QTableWidget *MultiCylsGrid;
  TTableGrid *KeysGrid;
  TFloorPlanFrame *FloorPlanFrame;
  QMenu *KeysPopup;
  QAction *DoorGotoKey1, *IssueKey1;
  QAction *createAsKey1, *OnlyDoorsWithoutCyls1, *OnlyDoorsWithMultiCyls1, *ListnamePure1, *ListnameWithBuilding1,
      *ListnameWithKS1, *ShowInFloorplan1, *CountLine1;

  // TPage / TFrameMotherPage
  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;
  TChoiceBox *keysystemCombo() override { return &keysystemBox_; }
  TChoiceBox *buildingFilterCombo() override { return &houseBox_; }
  void keyPress(int32_t &key) override;
  // TFrameDoorsPage
  void FloorPlanBtnClick() override;
  void handleKeyDown(int32_t &key, int32_t shift) override;
  bool floorPlanVisible() const override;

  void hideFloorPlan();
  // The key of the keys grid's current row; 0 when none.
  int64_t selectedKey() const;
  void KeysGridDblClick();
  void CylLabelClick();
  void CylComboEnter();
  void MultiCylsGridDblClick();

 protected:
  TDoorInput readInput() const override;
  void showInput(const TDoorInput &input) override;
  void showKeyRows(const std::vector<TDoorKeyRow> &rows) override;
  void showCylinderRows(const std::vector<TDoorCylinderRow> &rows) override;
  void setViewEditable(bool editing) override;
  void setKeysystemEditable(bool editable) override;
  void setFloorPlanCaption(const std::string &caption) override;
  void hideFloorPlanView() override { hideFloorPlan(); }
  void refillBuildingCombo() override;
  void focusName() override;
  void focusKeysystem() override;
  void showCylinderFields(const std::string &position, const std::string &length,
                          const std::string &lockNumber) override;
  void ListPopupPopup() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void writeKeysHeader();
  TComboChoiceBox keysystemBox_;
  TComboChoiceBox houseBox_;
  TTable *keysTable_ = nullptr;
  bool filling_ = false;
};

// The page factory of the main window's tab.
QWidget *createFrameDoors2(QWidget *owner);
