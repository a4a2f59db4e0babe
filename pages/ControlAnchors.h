#pragma once
// Control anchors: keep the controls of a page in place when the page is
// resized or zoomed. Each registered control may keep a fixed gap below or
// to the right of a reference control, and may grow by a share of the page's
// change in width or height.
//
// The anchors know controls only through TAnchorControl, so the rules run
// without a window; the window half adapts its widgets (pages/ui/
// ControlAnchorsUi). The owning page first stores its own size as the base
// size, then registers entries; applyControlAnchors places them for a new
// page size.

#include <cstdint>
#include <vector>

// A placed control as the anchors see it.
class TAnchorControl {
 public:
  virtual ~TAnchorControl() = default;
  virtual int32_t left() const = 0;
  virtual int32_t top() const = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual void setLeft(int32_t value) = 0;
  virtual void setTop(int32_t value) = 0;
  virtual void setWidth(int32_t value) = 0;
  virtual void setHeight(int32_t value) = 0;
};

struct TControlAnchor {
  TAnchorControl *control = nullptr;
  int32_t baseWidth = 0;
  int32_t baseHeight = 0;
  TAnchorControl *below = nullptr;
  int32_t verticalGap = 0;
  TAnchorControl *rightOf = nullptr;
  int32_t horizontalGap = 0;
  int32_t widthPercent = 0;   // 0: the width is not touched
  int32_t heightPercent = 0;  // 0: the height is not touched
  bool placed = false;
};

struct TControlAnchors {
  int32_t baseWidth = 0;
  int32_t baseHeight = 0;
  int32_t currentWidth = 0;
  int32_t currentHeight = 0;
  int32_t widthChange = 0;
  int32_t heightChange = 0;
  // Registration order; entries stay where they are (references into the
  // vector are kept only until the next registration).
  std::vector<TControlAnchor> entries;
};

// The page's own size as the size the entries are registered at.
void setAnchorsBaseSize(TControlAnchors &anchors, int32_t width, int32_t height);
// The control's entry, a new zeroed one with its current size when it has
// none; nullptr for no control.
TControlAnchor *addControlAnchor(TControlAnchors &anchors, TAnchorControl *control);
// Keeps the entry's control below the reference at today's gap.
void anchorBelow(TControlAnchor *entry, TAnchorControl *reference);
// Keeps the entry's control right of the reference at today's gap.
void anchorToRightOf(TControlAnchor *entry, TAnchorControl *reference);
// Places every entry for the page size; nothing when not forced and the
// size equals the base size.
void applyControlAnchors(TControlAnchors &anchors, int32_t width, int32_t height, bool force);
