/*
 * Moves and stretches registered controls when the page size changes. Gaps and base sizes are
 * measured at registration; applyControlAnchors computes the change against the base size and lets
 * place follow the references. The order is setAnchorsBaseSize, then addControlAnchor with the gap
 * functions, then applyControlAnchors.
 */
#include "pages/ControlAnchors.h"

namespace {

TControlAnchor *findEntry(TControlAnchors &anchors, const TAnchorControl *control) {
  for (TControlAnchor &entry : anchors.entries)
    if (entry.control == control) return &entry;
  return nullptr;
}

// A change of 150 at 50 percent on a base of 200 gives 275; a change of -5 gives -250 / 100 = -2,
// so 198.
int32_t grown(int32_t change, int32_t percent, int32_t base) {
  // 64-bit product; the division truncates toward zero as C++ does.
  return static_cast<int32_t>(static_cast<int64_t>(change) * percent / 100 + base);
}

// References are placed first, so chains come out right in any order of
// registration; the placed flag ends cycles.
void place(TControlAnchors &anchors, TControlAnchor &entry) {
  if (entry.placed) return;
  entry.placed = true;
  if (entry.below) {
    if (TControlAnchor *reference = findEntry(anchors, entry.below)) place(anchors, *reference);
    // A reference at top 40 with height 20 and a gap of 8 puts the control at 68. A reference
    // without an entry is used where it stands.
    entry.control->setTop(entry.below->top() + entry.below->height() + entry.verticalGap);
  }
  if (entry.rightOf) {
    if (TControlAnchor *reference = findEntry(anchors, entry.rightOf)) place(anchors, *reference);
    entry.control->setLeft(entry.rightOf->left() + entry.rightOf->width() + entry.horizontalGap);
  }
  // Computed from the base width, not the present one, so repeated resizing does not add up.
  if (entry.widthPercent > 0)
    entry.control->setWidth(grown(anchors.widthChange, entry.widthPercent, entry.baseWidth));
  if (entry.heightPercent > 0)
    entry.control->setHeight(grown(anchors.heightChange, entry.heightPercent, entry.baseHeight));
}

}  // namespace

void setAnchorsBaseSize(TControlAnchors &anchors, int32_t width, int32_t height) {
  anchors.baseWidth = anchors.currentWidth = width;
  anchors.baseHeight = anchors.currentHeight = height;
  anchors.widthChange = anchors.heightChange = 0;
}

TControlAnchor *addControlAnchor(TControlAnchors &anchors, TAnchorControl *control) {
  if (!control) return nullptr;
  // Registering a control again leaves its base size, gaps and percentages untouched.
  if (TControlAnchor *entry = findEntry(anchors, control)) return entry;
  TControlAnchor entry;
  entry.control = control;
  entry.baseWidth = control->width();
  entry.baseHeight = control->height();
  anchors.entries.push_back(entry);
  return &anchors.entries.back();
}

void anchorBelow(TControlAnchor *entry, TAnchorControl *reference) {
  if (!entry || !reference) return;
  entry->below = reference;
  // Negative when the control overlaps the reference: top 50 against a bottom edge of 60 keeps a
  // gap of -10.
  entry->verticalGap = entry->control->top() - (reference->top() + reference->height());
}

void anchorToRightOf(TControlAnchor *entry, TAnchorControl *reference) {
  if (!entry || !reference) return;
  entry->rightOf = reference;
  entry->horizontalGap = entry->control->left() - (reference->left() + reference->width());
}

void applyControlAnchors(TControlAnchors &anchors, int32_t width, int32_t height, bool force) {
  if (!force && width == anchors.baseWidth && height == anchors.baseHeight) return;
  anchors.currentWidth = width;
  anchors.currentHeight = height;
  anchors.widthChange = width - anchors.baseWidth;
  anchors.heightChange = height - anchors.baseHeight;
  // Cleared for all entries first: a flag left from the previous run would make place skip a
  // reference that an earlier entry needs.
  for (TControlAnchor &entry : anchors.entries) entry.placed = false;
  for (TControlAnchor &entry : anchors.entries) place(anchors, entry);
}
