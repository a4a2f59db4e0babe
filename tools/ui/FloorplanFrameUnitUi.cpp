/*
 * Builds the floor plan frame and joins its widgets to logic, which holds the plan's state and
 * works back on the widgets through the TFloorPlanFrameView methods. Clicks and the context menu
 * reach logic in plan coordinates, hovering in view coordinates. The picture is a shared view that
 * TPlanImage renders in tiles as they are exposed, while TPlanScrollBox moves both scroll
 * positions in one step. The same frame serves a page and the floor plan window, so several
 * methods first ask whether a window hosts it or whether host supplies a callback. After the
 * constructor, setup() has to run before the frame is used.
 */
#include "tools/ui/FloorplanFrameUnitUi.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/ui/FloorplanFormUnit.h"
#include "tools/ui/FloorplanPropsFormUnit.h"
#include "tools/ui/PictureFileHelpersUi.h"

namespace {

// The panels of the frame are cream: $F0FBFF.
const QColor kCream(255, 251, 240);

QFrame *creamPanel(QWidget *parent, const char *name) {
  auto *panel = new QFrame(parent);
  panel->setObjectName(name);
  // A child widget does not paint its own background by default; without this the cream colour
  // would not show.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, kCream);
  panel->setPalette(palette);
  panel->setFrameShape(QFrame::Box);
  return panel;
}

QLabel *label(QWidget *parent, const char *name, const char *text = "") {
  auto *l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  return l;
}

QPushButton *button(QWidget *parent, const char *name, const char *text, const char *hint = nullptr) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  // A click leaves the keyboard focus where it was, so the frame's keys go on working after a
  // button is used.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QAction *action(QMenu *menu, const char *name, const char *text) {
  QAction *a = menu->addAction(QString::fromUtf8(text));
  a->setObjectName(name);
  return a;
}

}  // namespace

// ---- Up-down buttons ------------------------------------------------------------------------

TUpDownButtons::TUpDownButtons(Qt::Orientation orientation, QWidget *parent) : QWidget(parent) {
  // The casts give both branches one type; the two layout classes do not convert to each other.
  QBoxLayout *layout = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                                   : static_cast<QBoxLayout *>(new QHBoxLayout(this));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  nextButton = new QToolButton(this);
  previousButton = new QToolButton(this);
  nextButton->setObjectName("Next");
  previousButton->setObjectName("Previous");
  nextButton->setArrowType(orientation == Qt::Vertical ? Qt::UpArrow : Qt::RightArrow);
  previousButton->setArrowType(orientation == Qt::Vertical ? Qt::DownArrow : Qt::LeftArrow);
  for (QToolButton *b : {nextButton, previousButton}) {
    // Holding the button down repeats clicked, and with it stepped, so a value can be run through
    // without many clicks.
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(orientation == Qt::Vertical ? QSize(18, 11) : QSize(14, 22));
  }
  // Up or right is "next"; for the horizontal buttons left comes first.
  if (orientation == Qt::Vertical) {
    layout->addWidget(nextButton);
    layout->addWidget(previousButton);
  } else {
    layout->addWidget(previousButton);
    layout->addWidget(nextButton);
  }
  // The signal only tells next from previous. What a step means, a zoom or a turn for example, is
  // decided where it is connected.
  connect(nextButton, &QToolButton::clicked, this, [this] { emit stepped(true); });
  connect(previousButton, &QToolButton::clicked, this, [this] { emit stepped(false); });
}

// ---- The picture control ------------------------------------------------------------------

TPlanImage::TPlanImage(TFloorPlanFrame *frame, QWidget *parent) : QWidget(parent), frame_(frame) {
  setObjectName("TheDisplayImage");
  setCursor(Qt::PointingHandCursor);
  // Without tracking, moves would arrive only while a button is held, and hovering would never be
  // noticed.
  setMouseTracking(true);
  // Qt no longer clears the background before painting. That works because the widget has the size
  // of the view, and paintEvent covers the exposed part of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlanImage::setView(TSharedView view) {
  // Tiles are kept by the view's serial: a view shown again (a zoom or turn
  // back) finds its tiles while they last, and the tiles of a view made
  // anew never show for it.
  view_ = std::move(view);
  if (!view_) tiles_.clear();
  // The scroll ranges follow from the widget's size, so it has to match the view exactly.
  if (view_) resize(view_->width, view_->height);
  // Needed for a new view of the same size, where resize() alone would cause no repaint.
  update();
}

QSize TPlanImage::sizeHint() const { return view_ ? QSize(view_->width, view_->height) : QSize(0, 0); }

// A set tileCap wins; otherwise the limit follows from the area seen through the parent, the
// viewport of the scroll box. With tiles of 256 pixels, for example, a width of 1,000 gives (1000
// + 255) / 256 + 1 = 5 columns, enough even when the view starts in the last pixel of a tile.
size_t TPlanImage::tileLimit() const {
  if (tileCap > 0) return tileCap;
  const QSize visible = parentWidget() ? parentWidget()->size() : size();
  // Wherever it is scrolled to, the visible area touches at most one more
  // column and row of tiles than its size holds.
  const auto across = [](int length) { return size_t((std::max(0, length) + kTileSide - 1) / kTileSide + 1); };
  return across(visible.width()) * across(visible.height());
}

void TPlanImage::paintEvent(QPaintEvent *event) {
  if (!view_ || view_->width <= 0 || view_->height <= 0) return;
  const QRect whole(0, 0, view_->width, view_->height);
  QPainter painter(this);
  // One tick for each paint: the tiles used in it share this stamp, by which trimTiles knows them.
  ++tileClock_;
  for (const QRect &exposed : event->region()) {
    const QRect part = exposed & whole;
    if (part.isEmpty()) continue;
    // One rectangle of the exposed region at a time: clipped to a rectangle
    // the copy is a plain one, not tested against the region line by line
    // (a hint panel over the picture makes the region more than one).
    painter.setClipRect(part);
    // bottom() and right() are the last pixels inside the rectangle, hence the comparison with <=.
    for (int ty = part.top() / kTileSide; ty <= part.bottom() / kTileSide; ++ty)
      for (int tx = part.left() / kTileSide; tx <= part.right() / kTileSide; ++tx) {
        const QPoint origin(tx * kTileSide, ty * kTileSide);
        const QImage &image = tile(tx, ty);
        // Cut to the image's real size, which need not be a full tile.
        const QRect piece = part & QRect(origin, image.size());
        // The source rectangle is counted from the tile's own corner. With tiles of 256 pixels, an
        // exposed part that starts at x = 300 lies in column 1 and is read from x = 44 of that
        // tile.
        painter.drawImage(piece.topLeft(), image, piece.translated(-origin));
      }
  }
  // Trimmed only after all rectangles are drawn, so no tile is thrown away and rendered again
  // within one paint.
  trimTiles();
}

// Returns the tile from the store, rendering it on first use. The serial in the key keeps tiles of
// different views apart although their column and row are equal.
const QImage &TPlanImage::tile(int tx, int ty) {
  // A missing key creates an entry with a null image, which is the sign below that the tile still
  // has to be rendered.
  TTile &entry = tiles_[TTileKey{view_->serial(), tx, ty}];
  entry.lastUse = tileClock_;
  if (!entry.image.isNull()) return entry.image;
  TBitmap24 pixels;
  view_->renderArea(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide, pixels);
  entry.image = QImage(pixels.width, pixels.height, QImage::Format_RGB32);
  // The view's bytes are blue, green, red; the screen's pixel is 0xffRRGGBB.
  for (int y = 0; y < pixels.height; ++y) {
    const uint8_t *from = pixels.pixel(0, y);
    auto *to = reinterpret_cast<uint32_t *>(entry.image.scanLine(y));
    // The bytes 10, 20, 30 (blue, green, red) become 0xFF1E140A.
    for (int x = 0; x < pixels.width; ++x, from += 3)
      to[x] = 0xFF000000u | uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
  }
  return entry.image;
}

// Drops the tiles unused for longest until the limit holds. With a limit of 35, 40 tiles kept and
// 30 of them used in this paint, the five oldest of the other ten go.
void TPlanImage::trimTiles() {
  const size_t limit = tileLimit();
  if (tiles_.size() <= limit) return;
  // Tiles of the present paint are left out, so they survive even if they alone exceed the limit.
  std::vector<std::pair<uint64_t, TTileKey>> older;  // last use, key
  for (const auto &[key, entry] : tiles_)
    if (entry.lastUse != tileClock_) older.emplace_back(entry.lastUse, key);
  std::sort(older.begin(), older.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t i = 0; i < older.size() && tiles_.size() > limit; ++i) tiles_.erase(older[i].second);
}

void TPlanImage::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // Global coordinates are used because the widget itself moves under the pointer while it is
    // dragged; local ones would shift along with it.
    dragPoint_ = event->globalPosition().toPoint();
    dragged_ = false;
  }
  QWidget::mousePressEvent(event);
}

void TPlanImage::mouseMoveEvent(QMouseEvent *event) {
  if (event->buttons() & Qt::LeftButton) {
    const QPoint now = event->globalPosition().toPoint();
    // The first move of a drag only records where it starts.
    if (dragPoint_.x() >= 0 && now != dragPoint_) {
      const QPoint delta = now - dragPoint_;
      // The picture follows the pointer: a move of 10 pixels to the right lowers the scroll
      // position by 10.
      frame_->setScroll(frame_->scrollX() - delta.x(), frame_->scrollY() - delta.y());
      // Marks the gesture as a drag, so the release at its end is not taken as a click.
      dragged_ = true;
    }
    dragPoint_ = now;
    return;
  }
  // A drag point that is still set while the left button is up means the release did not arrive
  // here. This move only ends the drag; hovering starts with the next one.
  if (dragPoint_.x() >= 0) {
    dragPoint_ = QPoint(-1, -1);
    if (!containsFocus(frame_)) focusIfShowing(frame_);
    return;
  }
  frame_->imageHovered(event->position().toPoint());
}

void TPlanImage::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // The drag state is read and reset before the click is passed on, so that nothing the click
    // sets off meets a half finished drag.
    const bool wasDrag = dragged_;
    dragPoint_ = QPoint(-1, -1);
    dragged_ = false;
    // A click counts on release, and only if the picture was not moved since the press.
    if (!wasDrag) frame_->imageClicked(event->position().toPoint());
  }
  QWidget::mouseReleaseEvent(event);
}

// The local position finds the place on the plan, the global one places the menu.
void TPlanImage::contextMenuEvent(QContextMenuEvent *event) { frame_->imageMenu(event->pos(), event->globalPos()); }

// ---- The scroll box ---------------------------------------------------------------------------

TPlanScrollBar::TPlanScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

// Asks the style where it draws the slider at the present value, as its place and size depend on
// the style.
QRect TPlanScrollBar::sliderRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// Bit 1 stands for the lower end, bit 2 for the upper. An empty range gives 3, a value between the
// ends 0.
int TPlanScrollBar::edges() const { return (value() == minimum() ? 1 : 0) | (value() == maximum() ? 2 : 0); }

// Limits the repaint to the slider while it merely moves. A change of range, or reaching or
// leaving an end, takes the full path: going from 0 to 5 in a range of 0 to 100 turns the edges
// from 1 to 0.
void TPlanScrollBar::sliderChange(SliderChange change) {
  const QRect slider = sliderRect();
  const int edges = this->edges();
  if (change != SliderValueChange || edges != shownEdges_) {
    QScrollBar::sliderChange(change);
  } else if (slider != shownSlider_) {
    // Styles draw the slider's edge a pixel or two beyond its rectangle.
    const int m = 4;
    // The old and the new place are repainted together, otherwise the slider would leave a trace
    // where it was.
    update(shownSlider_.adjusted(-m, -m, m, m) | slider.adjusted(-m, -m, m, m));
  }
  shownSlider_ = slider;
  shownEdges_ = edges;
}

void TPlanScrollBar::paintEvent(QPaintEvent *event) {
  // Records what is really on the screen, which is what the next sliderChange has to compare with.
  shownSlider_ = sliderRect();
  shownEdges_ = edges();
  QScrollBar::paintEvent(event);
}

TPlanScrollBox::TPlanScrollBox(QWidget *parent) : QScrollArea(parent) {
  setHorizontalScrollBar(new TPlanScrollBar(Qt::Horizontal, this));
  setVerticalScrollBar(new TPlanScrollBar(Qt::Vertical, this));
}

void TPlanScrollBox::scrollTo(int x, int y) {
  // Each setValue would otherwise move the picture at once, first sideways and then up or down.
  // While held, scrollContentsBy ignores these calls; the base class then reads both bars itself,
  // so its arguments may be zero. Values outside a bar's range are clipped by the bar.
  holding_ = true;
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
  holding_ = false;
  // One move for both scroll positions (none when neither changed).
  QScrollArea::scrollContentsBy(0, 0);
}

void TPlanScrollBox::scrollContentsBy(int dx, int dy) {
  // Moves that do not come from scrollTo, such as those made with the bars themselves, pass
  // straight through.
  if (!holding_) QScrollArea::scrollContentsBy(dx, dy);
}

// ---- The frame ------------------------------------------------------------------------------

TFloorPlanFrame::TFloorPlanFrame(QWidget *parent) : QFrame(parent) {
  // Plans in BMP, GIF or TIFF come through Qt's readers.
  installPictureReader();
  setObjectName("FloorPlanFrame");
  markAsFrame(this);
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TopPanel = new QFrame(this);
  TopPanel->setObjectName("TopPanel");
  auto *top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(6, 3, 6, 3);
  Label8 = label(TopPanel, "Label8", "Grundriss");
  QFont bold = Label8->font();
  bold.setBold(true);
  Label8->setFont(bold);
  top->addWidget(Label8);
  TopPanel2 = new QFrame(TopPanel);
  TopPanel2->setObjectName("TopPanel2");
  auto *top2 = new QHBoxLayout(TopPanel2);
  top2->setContentsMargins(0, 0, 0, 0);
  HouseCombo = new QComboBox(TopPanel2);
  HouseCombo->setObjectName("HouseCombo");
  HouseCombo->setMinimumWidth(180);
  FloorCombo = new QComboBox(TopPanel2);
  FloorCombo->setObjectName("FloorCombo");
  FloorCombo->setMinimumWidth(100);
  // Zoom and rotation are filled in when a plan shows.
  ZoomLabel = label(TopPanel2, "ZoomLabel");
  ScreenZoomUpDown = new TUpDownButtons(Qt::Vertical, TopPanel2);
  ScreenZoomUpDown->setObjectName("ScreenZoomUpDown");
  RotationLabel = label(TopPanel2, "RotationLabel");
  ScreenRotateUpDown = new TUpDownButtons(Qt::Horizontal, TopPanel2);
  ScreenRotateUpDown->setObjectName("ScreenRotateUpDown");
  top2->addWidget(HouseCombo);
  top2->addWidget(FloorCombo);
  top2->addSpacing(12);
  top2->addWidget(label(TopPanel2, "ZoomCaption", "Zoom:"));
  top2->addWidget(ZoomLabel);
  top2->addWidget(ScreenZoomUpDown);
  top2->addSpacing(12);
  top2->addWidget(label(TopPanel2, "RotationCaption", "Drehung:"));
  top2->addWidget(RotationLabel);
  top2->addWidget(ScreenRotateUpDown);
  // Hidden while the frame sits on a page; showFullScreen shows it for the time in the window.
  TopPanel2->hide();
  top->addWidget(TopPanel2);
  top->addStretch(1);
  FullScreenBtn = button(TopPanel, "FullScreenBtn", "Vollbild", "[F8]");
  FileBtn = button(TopPanel, "FileBtn", "Datei");
  CloseBtn = button(TopPanel, "CloseBtn", "Schließen", "[ESC]");
  top->addWidget(FullScreenBtn);
  top->addWidget(FileBtn);
  top->addWidget(CloseBtn);
  layout->addWidget(TopPanel);

  ScrollBox = new TPlanScrollBox(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setAlignment(Qt::AlignCenter);
  // The picture keeps the size of its view instead of being stretched to the viewport. If it is
  // smaller, the alignment above centres it.
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setFocusPolicy(Qt::NoFocus);
  // Made without a parent, since setWidget below takes it over.
  TheDisplayImage = new TPlanImage(this, nullptr);
  ScrollBox->setWidget(TheDisplayImage);
  TheDisplayImage->hide();
  layout->addWidget(ScrollBox, 1);

  // Lies on the viewport outside any layout, so centreNoPlanPanel has to place it. The event
  // filter set on the viewport below reports its changes of size.
  NoPlanPanel = creamPanel(ScrollBox->viewport(), "NoPlanPanel");
  auto *info = new QVBoxLayout(NoPlanPanel);
  info->setContentsMargins(16, 12, 16, 12);
  InfoLabel1 = label(NoPlanPanel, "InfoLabel1");
  InfoLabel1->setFont(bold);
  InfoLabel2 = label(NoPlanPanel, "InfoLabel2");
  InfoLabel3 = label(NoPlanPanel, "InfoLabel3");
  for (QLabel *l : {InfoLabel1, InfoLabel2, InfoLabel3}) info->addWidget(l);
  ScrollBox->viewport()->installEventFilter(this);

  // As a child of the picture the panel scrolls with it, and its position is given in view
  // coordinates. The same holds for EdPanel.
  HintPanel = creamPanel(TheDisplayImage, "HintPanel");
  auto *hint = new QVBoxLayout(HintPanel);
  hint->setContentsMargins(8, 4, 8, 4);
  hint->setSpacing(0);
  HintLabel1 = label(HintPanel, "HintLabel1");
  HintLabel2 = label(HintPanel, "HintLabel2");
  HintLabel3 = label(HintPanel, "HintLabel3");
  HintLabel4 = label(HintPanel, "HintLabel4");
  for (QLabel *l : {HintLabel1, HintLabel2, HintLabel3, HintLabel4}) {
    hint->addWidget(l);
    // A press on a line of text reaches the label before the panel, so the labels are watched too.
    l->installEventFilter(this);
  }
  HintPanel->installEventFilter(this);
  HintPanel->hide();

  EdPanel = creamPanel(TheDisplayImage, "EdPanel");
  auto *ed = new QGridLayout(EdPanel);
  ed->setContentsMargins(8, 6, 8, 6);
  Label6 = label(EdPanel, "Label6", "Größe");
  SizeUpDown = new TUpDownButtons(Qt::Vertical, EdPanel);
  SizeUpDown->setObjectName("SizeUpDown");
  Label4 = label(EdPanel, "Label4", "Position");
  PosLeftRight = new TUpDownButtons(Qt::Horizontal, EdPanel);
  PosLeftRight->setObjectName("PosLeftRight");
  PosUpDown = new TUpDownButtons(Qt::Vertical, EdPanel);
  PosUpDown->setObjectName("PosUpDown");
  Label3 = label(EdPanel, "Label3", "Drehung");
  RotateUpDown = new TUpDownButtons(Qt::Horizontal, EdPanel);
  RotateUpDown->setObjectName("RotateUpDown");
  ed->addWidget(Label6, 0, 0);
  ed->addWidget(SizeUpDown, 0, 1);
  ed->addWidget(Label4, 0, 2);
  ed->addWidget(PosLeftRight, 0, 3);
  ed->addWidget(PosUpDown, 0, 4);
  ed->addWidget(Label3, 0, 5);
  ed->addWidget(RotateUpDown, 0, 6);
  LinkPanel = new QFrame(EdPanel);
  LinkPanel->setObjectName("LinkPanel");
  auto *link = new QHBoxLayout(LinkPanel);
  link->setContentsMargins(0, 0, 0, 0);
  Label7 = label(LinkPanel, "Label7", "Tür:");
  DoorEd = new QLineEdit(LinkPanel);
  DoorEd->setObjectName("DoorEd");
  DoorEd->setReadOnly(true);
  SelectDoorBtn = button(LinkPanel, "SelectDoorBtn", "...", "Tür auswählen");
  SelectDoorBtn->setMaximumWidth(32);
  link->addWidget(Label7);
  link->addWidget(DoorEd, 1);
  link->addWidget(SelectDoorBtn);
  ed->addWidget(LinkPanel, 1, 0, 1, 7);
  Label5 = label(EdPanel, "Label5", "Hinweis:");
  HintEd = new QLineEdit(EdPanel);
  HintEd->setObjectName("HintEd");
  HintEd->setMinimumWidth(220);
  ed->addWidget(Label5, 2, 0, 1, 2);
  ed->addWidget(HintEd, 2, 2, 1, 5);
  auto *buttons = new QHBoxLayout();
  EdSaveBtn = button(EdPanel, "EdSaveBtn", "Übernehmen");
  EdCancelBtn = button(EdPanel, "EdCancelBtn", "Abbrechen");
  buttons->addStretch(1);
  buttons->addWidget(EdSaveBtn);
  buttons->addWidget(EdCancelBtn);
  ed->addLayout(buttons, 3, 0, 1, 7);
  EdPanel->installEventFilter(this);
  EdPanel->hide();

  FilePopup2 = new QMenu(this);
  FilePopup2->setObjectName("FilePopup2");
  AddPlan1 = action(FilePopup2, "AddPlan1", "Grundriss hinzufügen/ändern ...");
  DelPlan1 = action(FilePopup2, "DelPlan1", "Grundriss entfernen");
  FilePopup2->addSeparator();
  AddLink1 = action(FilePopup2, "AddLink1", "Verknüpfung zu externer Datei einrichten ...");
  DelLink1 = action(FilePopup2, "DelLink1", "Verknüpfung entfernen");
  ImagePopup = new QMenu(this);
  ImagePopup->setObjectName("ImagePopup");
  ZoomIn1 = action(ImagePopup, "ZoomIn1", "Zoom +");
  ZoomOut1 = action(ImagePopup, "ZoomOut1", "Zoom -");
  ImagePopup->addSeparator();
  Rotate90r1 = action(ImagePopup, "Rotate90r1", "Drehung 90° rechts");
  Rotate90ccw1 = action(ImagePopup, "Rotate90ccw1", "Drehung 90° links");
  ImagePopup->addSeparator();
  InsertDoorSymbol1 = action(ImagePopup, "InsertDoorSymbol1", "Tür-Symbol einfügen ...");
  EditDoorSymbol1 = action(ImagePopup, "EditDoorSymbol1", "Tür-Symbol bearbeiten ...");
  DeleteDoorSymbol1 = action(ImagePopup, "DeleteDoorSymbol1", "Tür-Symbol entfernen");
  ImagePopup->addSeparator();
  FloorplanProps1 = action(ImagePopup, "FloorplanProps1", "Grundriss Eigenschaften ...");

  connect(FileBtn, &QPushButton::clicked, this, [this] { FileBtnClick(); });
  connect(FullScreenBtn, &QPushButton::clicked, this, [this] { FullScreenBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  connect(AddPlan1, &QAction::triggered, this, [this] { AddPlan1Click(); });
  connect(DelPlan1, &QAction::triggered, this, [this] { DelPlan1Click(); });
  connect(AddLink1, &QAction::triggered, this, [this] { AddLink1Click(); });
  connect(DelLink1, &QAction::triggered, this, [this] { DelLink1Click(); });
  connect(ZoomIn1, &QAction::triggered, this, [this] { logic.zoomIn(); });
  connect(ZoomOut1, &QAction::triggered, this, [this] { logic.zoomOut(); });
  connect(Rotate90r1, &QAction::triggered, this, [this] { logic.rotateRight(); });
  connect(Rotate90ccw1, &QAction::triggered, this, [this] { logic.rotateLeft(); });
  connect(InsertDoorSymbol1, &QAction::triggered, this, [this] { logic.insertDoorSymbol(); });
  connect(EditDoorSymbol1, &QAction::triggered, this, [this] { logic.openSymbolEditor(); });
  connect(DeleteDoorSymbol1, &QAction::triggered, this, [this] { logic.deleteSymbol(); });
  connect(FloorplanProps1, &QAction::triggered, this, [this] { FloorplanProps1Click(); });
  // Up means a larger zoom here, and right a turn to the right in the connection that follows.
  connect(ScreenZoomUpDown, &TUpDownButtons::stepped, this, [this](bool next) {
    if (next)
      logic.zoomIn();
    else
      logic.zoomOut();
  });
  connect(ScreenRotateUpDown, &TUpDownButtons::stepped, this, [this](bool next) {
    if (next)
      logic.rotateRight();
    else
      logic.rotateLeft();
  });
  connect(SizeUpDown, &TUpDownButtons::stepped, this, [this](bool next) { logic.editorSize(next); });
  connect(PosLeftRight, &TUpDownButtons::stepped, this, [this](bool next) { logic.editorX(next); });
  connect(PosUpDown, &TUpDownButtons::stepped, this, [this](bool next) { logic.editorY(next); });
  connect(RotateUpDown, &TUpDownButtons::stepped, this, [this](bool next) { logic.editorRotation(next); });
  connect(SelectDoorBtn, &QPushButton::clicked, this, [this] { SelectDoorBtnClick(); });
  connect(EdSaveBtn, &QPushButton::clicked, this, [this] { logic.saveSymbol(); });
  connect(EdCancelBtn, &QPushButton::clicked, this, [this] { logic.cancelEditor(); });
  // activated comes only from a choice by the user. Filling the lists or setting an index from
  // code therefore does not load a plan, which fillPlaceChoices relies on.
  connect(HouseCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { HouseComboSelect(); });
  connect(FloorCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { FloorComboSelect(); });

  // Comes last, when the widgets and menu entries it is to translate exist; the destructor takes
  // the frame off again.
  translateForm(this);
}

TFloorPlanFrame::~TFloorPlanFrame() { removeFormTranslator(this); }

// A separate step after construction: floorPlanFrameForWindow, for example, calls it once when it
// makes a frame of its own.
void TFloorPlanFrame::setup() {
  logic.setup();
  zoomFormOrFrame(this, 1);
}

bool TFloorPlanFrame::showPlan(int64_t building, const std::string &floor, int64_t door, QWidget *waitParent) {
  // Holds only for this call and tells beginWait where to put the wait panel. The frame may not be
  // visible yet: showFloorplanWindow loads the plan before the window opens and passes the main
  // window.
  waitParent_ = waitParent;
  const bool shown = logic.showPlan(building, floor, door);
  waitParent_ = nullptr;
  return shown;
}

QWidget *TFloorPlanFrame::hostingForm() const { return floorplanFormHosting(this); }

bool TFloorPlanFrame::keyPress(const QString &text) {
  // While a hint is typed, characters belong to the text field. Keys without a single character,
  // such as the function keys, are no commands here either.
  if (HintEd->hasFocus() || text.size() != 1) return false;
  return logic.keyPress(text.at(0).toLatin1());
}

// Also called by the floor plan window, which offers keys to the frame it hosts first. True means
// the key is used up.
bool TFloorPlanFrame::keyDown(int key) {
  switch (key) {
    case Qt::Key_PageUp: logic.zoomIn(); return true;
    case Qt::Key_PageDown: logic.zoomOut(); return true;
    case Qt::Key_F8:
    case Qt::Key_F11:
      // Runs after the key's own handling has ended.
      QMetaObject::invokeMethod(FullScreenBtn, &QPushButton::click, Qt::QueuedConnection);
      return true;
    default: return false;
  }
}

void TFloorPlanFrame::keyPressEvent(QKeyEvent *event) {
  if (keyDown(event->key()) || keyPress(event->text())) {
    event->accept();
    return;
  }
  // Keys not used here go on to the parent widgets.
  QFrame::keyPressEvent(event);
}

void TFloorPlanFrame::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  centreNoPlanPanel();
}

// Watches the viewport for its size, and both panels on the picture for presses of the mouse.
bool TFloorPlanFrame::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize) centreNoPlanPanel();
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == EdPanel) {
      // A press on the panel's free area brings it fully into view and takes the focus out of
      // HintEd, which ends the block on single characters in keyPress.
      ScrollBox->ensureWidgetVisible(EdPanel);
      EdPanel->setFocus();
    } else if (watched == HintPanel || watched->parent() == HintPanel) {
      // A press on the hint closes it and is used up, so the picture below does not take it as the
      // start of a click or drag.
      HintPanel->hide();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void TFloorPlanFrame::centreNoPlanPanel() {
  // Lines without text take no room.
  for (QLabel *l : {InfoLabel1, InfoLabel2, InfoLabel3}) l->setVisible(!l->text().isEmpty());
  // The size is worked out after empty lines are hidden, otherwise they would still count.
  NoPlanPanel->adjustSize();
  const QSize area = ScrollBox->viewport()->size();
  // In a viewport 800 wide, a panel of 300 starts at 250. In one of 200 the result would be -50,
  // and the limit of 0 keeps the start of the text in view.
  NoPlanPanel->move(std::max(0, (area.width() - NoPlanPanel->width()) / 2),
                    std::max(0, (area.height() - NoPlanPanel->height()) / 2));
}

std::string TFloorPlanFrame::chooseFile(const QString &filter) {
  return shellWindow().chooseOpenFile(UnitVT100::phraseText(135), filter.toStdString(), std::string());
}

// ---- File menu ------------------------------------------------------------------------------

void TFloorPlanFrame::FileBtnClick() { FilePopup2->popup(QCursor::pos()); }

void TFloorPlanFrame::AddPlan1Click() {
  // A plan belongs to a building's floor: without a building no file is asked for.
  if (!logic.mayChangeDoors() || logic.building <= 0) return;
  const std::string file = chooseFile(toQ(makePictureFileFilter(";*.?mf", "|WMF/EMF|*.?mf")));
  if (file.empty()) return;
  // Adding a picture can take time; until the call returns, the wait panel belongs over the scroll
  // area.
  waitParent_ = ScrollBox;
  logic.addPlanPicture(file);
  waitParent_ = nullptr;
}

void TFloorPlanFrame::DelPlan1Click() { logic.removePlan(); }

void TFloorPlanFrame::AddLink1Click() {
  // Checked before the file dialog, so nobody picks a file for a link that cannot be set.
  if (!logic.mayChangeDoors() || logic.building <= 0 || !logic.linkKeyFits()) return;
  const std::string file = chooseFile(toQ(UnitVT100::phraseText(53) + "|*.*"));
  if (!file.empty()) logic.setPlanLink(file);
}

void TFloorPlanFrame::DelLink1Click() { logic.deletePlanLink(); }

// Choosing a building loads no plan yet. It refills the floor list and opens it, and the plan
// follows in FloorComboSelect.
void TFloorPlanFrame::HouseComboSelect() {
  logic.buildingChosen();
  const int64_t building = HouseCombo->currentData().toLongLong();
  FloorCombo->clear();
  TStringList floors;
  listFloorsOfBuilding(building, &floors);
  for (int32_t i = 0; i < floors.Count(); ++i) FloorCombo->addItem(toQ(floors.Strings(i)));
  // If the new building has a floor of the same name it is preselected; otherwise findText gives
  // -1 and no floor is chosen.
  FloorCombo->setCurrentIndex(FloorCombo->findText(toQ(logic.floor)));
  FloorCombo->showPopup();
}

void TFloorPlanFrame::FloorComboSelect() {
  // Without a chosen floor there is nothing to load, and the plan shown stays.
  if (FloorCombo->currentIndex() < 0) return;
  NoPlanPanel->hide();
  waitParent_ = this;
  // The building is read from the combo, where it may have been changed since the present plan was
  // loaded.
  logic.floorChosen(HouseCombo->currentData().toLongLong(), FloorCombo->currentText().toStdString());
  waitParent_ = nullptr;
}

// Works as a switch. In the window it only closes that; the frame moves back to its page inside
// showFullScreen, once exec() there has returned.
void TFloorPlanFrame::FullScreenBtnClick() {
  if (QWidget *form = hostingForm()) {
    form->close();
    return;
  }
  ::showFullScreen(this);
  // Reached only after the window has closed, as the call above blocks until then.
  focusIfShowing(this);
}

void TFloorPlanFrame::CloseBtnClick() {
  // In the window this closes the window. On a page host decides, and without a callback nothing
  // happens.
  if (QWidget *form = hostingForm())
    form->close();
  else if (host.closeOnPage)
    host.closeOnPage();
}

void TFloorPlanFrame::SelectDoorBtnClick() { logic.chooseDoor(); }

void TFloorPlanFrame::FloorplanProps1Click() {
  // logic supplies the settings and gets the dialog as a callback, which edits them in place and
  // reports its result as a bool.
  logic.planProperties([this](TFloorplanPropsRec &settings) { return editPlanSettings(settings, this); });
}

// ---- The picture ----------------------------------------------------------------------------

void TFloorPlanFrame::imageClicked(QPoint viewPoint) {
  // The focus is fetched only if it lies outside the frame, so a click does not take it from a
  // field inside.
  if (!containsFocus(this)) focusIfShowing(this);
  int32_t x = viewPoint.x(), y = viewPoint.y();
  // Converts x and y in place, undoing zoom and rotation, because logic expects plan coordinates
  // for a click.
  logic.visual->viewToPlan(x, y);
  logic.imageClick(x, y);
}

// Unlike clicks, hover positions are passed on as they are, in view coordinates.
void TFloorPlanFrame::imageHovered(QPoint viewPoint) { logic.hover(viewPoint.x(), viewPoint.y()); }

void TFloorPlanFrame::imageMenu(QPoint viewPoint, QPoint globalPoint) {
  int32_t x = viewPoint.x(), y = viewPoint.y();
  logic.visual->viewToPlan(x, y);
  // The place of the click decides which entries apply. The zoom entries are not touched and stay
  // as they are.
  const TImagePopupState state = logic.popupOpened(x, y);
  Rotate90r1->setEnabled(state.rotate);
  Rotate90ccw1->setEnabled(state.rotate);
  FloorplanProps1->setEnabled(state.rotate);
  InsertDoorSymbol1->setEnabled(state.insert);
  EditDoorSymbol1->setEnabled(state.edit);
  DeleteDoorSymbol1->setEnabled(state.edit);
  ImagePopup->popup(globalPoint);
}

// ---- TFloorPlanFrameView --------------------------------------------------------------------

void TFloorPlanFrame::showNoPlanPanel(const std::string &line1, const std::string &line2, const std::string &line3) {
  HintPanel->hide();
  EdPanel->hide();
  TheDisplayImage->hide();
  // Dropping the view also empties the tile store, so a removed plan holds no memory there.
  TheDisplayImage->setView(nullptr);
  InfoLabel1->setText(toQ(line1));
  InfoLabel2->setText(toQ(line2));
  InfoLabel3->setText(toQ(line3));
  NoPlanPanel->show();
  // Has to follow the new texts, since they determine the panel's size.
  centreNoPlanPanel();
}

void TFloorPlanFrame::setInfoLine3(const std::string &text) {
  InfoLabel3->setText(toQ(text));
  centreNoPlanPanel();
}

void TFloorPlanFrame::showPicture(const TSharedView &shown) {
  NoPlanPanel->hide();
  // The view is set while the picture is still hidden when coming from the empty state, so it
  // appears at once in its new size.
  TheDisplayImage->setView(shown);
  TheDisplayImage->show();
}

void TFloorPlanFrame::hidePicture() {
  TheDisplayImage->hide();
  TheDisplayImage->setView(nullptr);
}

// isHidden asks about this widget alone. isVisible would also be false whenever the page around
// the frame is not showing. The hint panel and the editor are asked the same way.
bool TFloorPlanFrame::pictureShown() const { return !TheDisplayImage->isHidden(); }

void TFloorPlanFrame::setZoomLabels(int32_t zoom, int32_t rotation) {
  ZoomLabel->setText(QString::number(zoom) + "%");
  RotationLabel->setText(QString::number(rotation) + QString::fromUtf8("°"));
}

// Scrolled by 120, the picture lies at x = -120 and the result is 120. A picture centred in a
// wider viewport lies at a positive x, so the result is then negative.
int32_t TFloorPlanFrame::scrollX() const { return -TheDisplayImage->x(); }
int32_t TFloorPlanFrame::scrollY() const { return -TheDisplayImage->y(); }

void TFloorPlanFrame::setScroll(int32_t x, int32_t y) { ScrollBox->scrollTo(x, y); }

int32_t TFloorPlanFrame::viewportWidth() const { return ScrollBox->viewport()->width(); }
int32_t TFloorPlanFrame::viewportHeight() const { return ScrollBox->viewport()->height(); }

void TFloorPlanFrame::fillPlaceChoices(int64_t building, const std::string &floor) {
  // The host may fill the building list by its own rules; otherwise the common list is used with
  // this building.
  if (host.fillBuildings) {
    host.fillBuildings(HouseCombo, building);
  } else {
    TComboChoiceBox houses(HouseCombo);
    fillBuildingComboByKeysystem(&houses, building, 0);
  }
  FloorCombo->clear();
  TStringList floors;
  listFloorsOfBuilding(building, &floors);
  for (int32_t i = 0; i < floors.Count(); ++i) FloorCombo->addItem(toQ(floors.Strings(i)));
  // A floor that is not in the list leaves the combo without a choice.
  FloorCombo->setCurrentIndex(FloorCombo->findText(toQ(floor)));
}

void TFloorPlanFrame::showHintPanel(const std::vector<std::string> &lines, int32_t x, int32_t y) {
  QLabel *labels[4] = {HintLabel1, HintLabel2, HintLabel3, HintLabel4};
  // Limits the width of the text, to which a margin is added below. At a zoom that changes
  // nothing, a widest line of 180 gives a panel of 200, one of 500 a panel of 320.
  const int32_t maxWidth = zoomX(300);
  int32_t width = 0;
  for (size_t i = 0; i < 4; ++i) {
    // There are four labels: shorter lists hide the rest, and lines past the fourth are not shown.
    const bool used = i < lines.size();
    labels[i]->setVisible(used);
    labels[i]->setText(used ? toQ(lines[i]) : QString());
    if (used) width = std::max(width, labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()));
  }
  // A line wider than the panel is cut at its edge.
  HintPanel->setFixedSize(std::min(width, maxWidth) + zoomX(20), zoomY(hintPanelHeight(int32_t(lines.size()))));
  HintPanel->move(x, y);
  HintPanel->show();
  // The editor panel has the same parent and could otherwise cover the hint.
  HintPanel->raise();
}

void TFloorPlanFrame::moveHintPanel(int32_t x, int32_t y) { HintPanel->move(x, y); }
void TFloorPlanFrame::hideHintPanel() { HintPanel->hide(); }
bool TFloorPlanFrame::hintPanelShown() const { return !HintPanel->isHidden(); }

void TFloorPlanFrame::showEditor(const std::string &hint, const std::string &doorText, int32_t x, int32_t y) {
  HintEd->setText(toQ(hint));
  DoorEd->setText(toQ(doorText));
  // The panel is sized before it is shown, so it appears at its place in its final size.
  EdPanel->adjustSize();
  EdPanel->move(x, y);
  EdPanel->show();
  EdPanel->raise();
  // The focus goes to the panel and not to HintEd, so single characters still work as commands
  // until the user clicks into the field.
  EdPanel->setFocus();
}

void TFloorPlanFrame::moveEditor(int32_t x, int32_t y, bool scrollIntoView) {
  EdPanel->move(x, y);
  // Asked for only when wanted, because it can scroll the plan.
  if (scrollIntoView) ScrollBox->ensureWidgetVisible(EdPanel);
}

void TFloorPlanFrame::setEditorDoorText(const std::string &text) { DoorEd->setText(toQ(text)); }
void TFloorPlanFrame::hideEditor() { EdPanel->hide(); }
bool TFloorPlanFrame::editorShown() const { return !EdPanel->isHidden(); }
std::string TFloorPlanFrame::editorHint() const { return HintEd->text().toStdString(); }

int64_t TFloorPlanFrame::pickDoor(int64_t building, const std::string &floor) {
  return selectDoorOfBuildingFloor(building, floor);
}

bool TFloorPlanFrame::gotoDoor(int64_t door) { return host.gotoDoor ? host.gotoDoor(door) : gotoRecord(door, false); }

bool TFloorPlanFrame::onForm() const { return hostingForm() != nullptr; }

bool TFloorPlanFrame::doorsPageEditing() const {
  // A host callback replaces the question to the doors page. Without either, the answer is false.
  if (host.doorsPageEditing) return host.doorsPageEditing();
  return FrameDoors2 && FrameDoors2->isEditing();
}

void TFloorPlanFrame::doorsPageClearEditor() {
  if (host.doorsPageClearEditor)
    host.doorsPageClearEditor();
  else if (FrameDoors2)
    FrameDoors2->clearEditor();
}

void TFloorPlanFrame::beginWait() {
  // Calls may be nested: only the outermost one shows a panel, the others just count.
  if (waitDepth_++ > 0) return;
  QWidget *parent = waitParent_ ? waitParent_.data() : ScrollBox;
  waitPanel_ = showWaitPanel(parent, translateText("Bitte warten", lngGerman).text, std::string());
  // Lets the new panel be painted before the long work begins, during which no events would be
  // handled.
  processMessagesCounted();
}

void TFloorPlanFrame::endWait() {
  // An end without a beginning is ignored. After two calls of beginWait the first endWait lowers
  // the count to 1 and keeps the panel, the second removes it.
  if (waitDepth_ == 0 || --waitDepth_ > 0) return;
  // If the parent has already deleted the panel the pointer is null, and deleting that does
  // nothing.
  delete waitPanel_.data();
}

// The point is given in the picture's coordinates; Qt keeps its default margin of 50 pixels around
// it where the range allows.
void TFloorPlanFrame::ensureVisible(int32_t x, int32_t y) { ScrollBox->ensureVisible(x, y); }
