#pragma once
// TFloorPlanFrame: the floor plan of one floor of one building, the picture
// with its door symbols, zoomable and turnable, scrolled by dragging, with a
// hint for the symbol under the pointer, the file menu and the symbol
// editor. The rules are tools/FloorplanFrameUnit's; this frame shows,
// collects and forwards. One instance lives on the doors page and moves into
// the full-screen window (tools/ui/FloorplanFormUnit) on demand.
//
// The picture control paints only the part of the rendered view that is
// exposed, in tiles made from the view when first exposed, in the screen's
// 32-bit pixels (tools/FloorplanPictureUnit makes a view's pixels only where
// asked). The tiles are kept while they are used, at most about as many as
// cover the visible area, so painting a part again (a drag, a hover, a
// window moved over it) is a plain copy, and a plan costs its picture and
// the visible area, whatever the zoom and turn. Dragging moves the picture
// once per step, both directions at once.

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <unordered_map>

#include "shell/ui/WaitPanelUnit.h"
#include "tools/FloorplanFrameUnit.h"

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TFloorPlanFrame;

// Two arrow buttons: "next" (up, or right) and "previous".
class TUpDownButtons : public QWidget {
  Q_OBJECT
 public:
  TUpDownButtons(Qt::Orientation orientation, QWidget *parent);
  QToolButton *nextButton = nullptr;
  QToolButton *previousButton = nullptr;
 signals:
  void stepped(bool next);
};

// The picture control: shows a rendered view, painting only what is exposed.
class TPlanImage : public QWidget {
  Q_OBJECT
 public:
  // The side of a tile (256 KB each).
  static constexpr int kTileSide = 256;

  TPlanImage(TFloorPlanFrame *frame, QWidget *parent);
  // Shows the view (nullptr: none); the control takes the view's size.
  void setView(TSharedView view);
  const TSharedView &view() const { return view_; }
  QSize sizeHint() const override;
  // How many tiles are kept at most (those of the paint under way stay even
  // beyond it); 0: as many as cover the visible area.
  size_t tileCap = 0;
  size_t tileCount() const { return tiles_.size(); }
  // The cap in force: tileCap, or the tiles that cover the visible area
  // (the scroll box's viewport) at any scroll position.
  size_t tileLimit() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  struct TTile {
    QImage image;
    uint64_t lastUse = 0;
  };
  struct TTileKey {
    uint64_t serial = 0;  // the view's
    int tx = 0, ty = 0;
    bool operator==(const TTileKey &) const = default;
  };
  struct TTileKeyHash {
    size_t operator()(const TTileKey &key) const {
      return std::hash<uint64_t>()(key.serial * 0x9E3779B97F4A7C15ull ^ (uint64_t(uint32_t(key.ty)) << 32 | uint32_t(key.tx)));
    }
  };
  // The view's tile at column tx, row ty, made when missing.
  const QImage &tile(int tx, int ty);
  // Lets the tiles used least recently go beyond the limit.
  void trimTiles();

  TFloorPlanFrame *frame_;
  TSharedView view_;
  std::unordered_map<TTileKey, TTile, TTileKeyHash> tiles_;
  uint64_t tileClock_ = 0;
  QPoint dragPoint_{-1, -1};  // global position at the last drag step; x -1 when no drag
  bool dragged_ = false;
};

// A scroll bar of the picture's box. A new value repaints only where the
// slider was and is now, and nothing when the slider stays on the same
// pixels: a drag step moves the picture by a few pixels, the slider by one
// or none.
class TPlanScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  TPlanScrollBar(Qt::Orientation orientation, QWidget *parent);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QRect sliderRect() const;
  // Whether the value is at the start or the end (a style may draw the
  // arrows then as disabled).
  int edges() const;
  QRect shownSlider_;  // where the slider is drawn once pending paints are done
  int shownEdges_ = -1;
};

// The scroll box of the picture: scrollTo sets both scroll positions and
// then moves the picture once, so the screen is scrolled once per step
// instead of once per direction.
class TPlanScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TPlanScrollBox(QWidget *parent);
  void scrollTo(int x, int y);

 protected:
  void scrollContentsBy(int dx, int dy) override;

 private:
  bool holding_ = false;
};

class TFloorPlanFrame : public QFrame, public TFloorPlanFrameView {
  Q_OBJECT
 public:
  explicit TFloorPlanFrame(QWidget *parent = nullptr);
  ~TFloorPlanFrame() override;

  TFloorPlanFrameLogic logic{this};

  // What the host page gives the frame (empty: not available).
  struct THost {
    // Fills the building choice and selects the building.
    std::function<void(QComboBox *combo, int64_t building)> fillBuildings;
    std::function<bool(int64_t door)> gotoDoor;
    std::function<bool()> doorsPageEditing;
    std::function<void()> doorsPageClearEditor;
    // CloseBtn on the page.
    std::function<void()> closeOnPage;
  } host;

  QFrame *TopPanel, *TopPanel2, *NoPlanPanel, *HintPanel, *EdPanel, *LinkPanel;
  QLabel *Label8, *ZoomLabel, *RotationLabel, *InfoLabel1, *InfoLabel2, *InfoLabel3;
  QLabel *HintLabel1, *HintLabel2, *HintLabel3, *HintLabel4;
  QLabel *Label3, *Label4, *Label5, *Label6, *Label7;
  QPushButton *FullScreenBtn, *FileBtn, *CloseBtn, *SelectDoorBtn, *EdSaveBtn, *EdCancelBtn;
  QComboBox *HouseCombo, *FloorCombo;
  TUpDownButtons *ScreenZoomUpDown, *ScreenRotateUpDown, *SizeUpDown, *PosLeftRight, *PosUpDown, *RotateUpDown;
  TPlanScrollBox *ScrollBox;
  TPlanImage *TheDisplayImage;
  QLineEdit *DoorEd, *HintEd;
  QMenu *FilePopup2, *ImagePopup;
  QAction *AddPlan1, *DelPlan1, *AddLink1, *DelLink1;
  QAction *ZoomIn1, *ZoomOut1, *Rotate90r1, *Rotate90ccw1, *InsertDoorSymbol1, *EditDoorSymbol1,
      *DeleteDoorSymbol1, *FloorplanProps1;
  QFileDialog *PlanOpenDialog;

  // Called once by the host after creation.
  void setup();
  // After a language switch: the note on a missing plan in the new language.
  void applyLanguage() { logic.retranslateNote(); }
  // True when a plan picture is shown; the wait panel goes on waitParent.
  bool showPlan(int64_t building, const std::string &floor, int64_t door, QWidget *waitParent = nullptr);
  void newVisual() { logic.newVisual(); }
  bool selectDoorSymbol(int64_t door, bool centre) { return logic.selectDoorSymbol(door, centre); }
  // Keys the host forwards; true when consumed.
  bool keyPress(const QString &text);
  bool keyDown(int key);
  // The full-screen window this frame sits on, or nullptr (on the page).
  QWidget *hostingForm() const;

  void FileBtnClick();
  void AddPlan1Click();
  void DelPlan1Click();
  void AddLink1Click();
  void DelLink1Click();
  void HouseComboSelect();
  void FloorComboSelect();
  void FullScreenBtnClick();
  void CloseBtnClick();
  void SelectDoorBtnClick();
  void FloorplanProps1Click();
  void imageClicked(QPoint viewPoint);
  void imageHovered(QPoint viewPoint);
  void imageMenu(QPoint viewPoint, QPoint globalPoint);

  // ---- TFloorPlanFrameView ----
  void showNoPlanPanel(const std::string &line1, const std::string &line2, const std::string &line3) override;
  void setInfoLine3(const std::string &text) override;
  void showPicture(const TSharedView &shown) override;
  void hidePicture() override;
  bool pictureShown() const override;
  void setZoomLabels(int32_t zoom, int32_t rotation) override;
  int32_t scrollX() const override;
  int32_t scrollY() const override;
  void setScroll(int32_t x, int32_t y) override;
  int32_t viewportWidth() const override;
  int32_t viewportHeight() const override;
  void fillPlaceChoices(int64_t building, const std::string &floor) override;
  void showHintPanel(const std::vector<std::string> &lines, int32_t x, int32_t y) override;
  void moveHintPanel(int32_t x, int32_t y) override;
  void hideHintPanel() override;
  bool hintPanelShown() const override;
  void showEditor(const std::string &hint, const std::string &doorText, int32_t x, int32_t y) override;
  void moveEditor(int32_t x, int32_t y, bool scrollIntoView) override;
  void setEditorDoorText(const std::string &text) override;
  void hideEditor() override;
  bool editorShown() const override;
  std::string editorHint() const override;
  int64_t pickDoor(int64_t building, const std::string &floor) override;
  bool gotoDoor(int64_t door) override;
  bool onForm() const override;
  bool doorsPageEditing() const override;
  void doorsPageClearEditor() override;
  void beginWait() override;
  void endWait() override;
  void ensureVisible(int32_t x, int32_t y) override;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void centreNoPlanPanel();
  // The file the open dialog chose; '' when cancelled.
  std::string chooseFile(const QString &filter);
  QPointer<QWidget> waitParent_;
  QPointer<TWaitPanel> waitPanel_;
  int waitDepth_ = 0;
};
