#pragma once
// Shows one page frame of the main window at a time, at the page area's
// bounds below the tab row. A frame hidden by a switch keeps its state.

#include <QPointer>
#include <QRect>
#include <QWidget>

class TFrameSwitcher {
 public:
  QPointer<QWidget> parent;   // the control the frames are placed on
  QRect bounds;               // the page area
  QPointer<QWidget> current;  // the frame shown now
  bool visible = true;

  // Hides the current frame when another one comes, then places the frame
  // on the parent at the bounds with the switcher's visibility, and lets it
  // lay itself out. Nothing for nullptr.
  void show(QWidget *frame);
  void setBounds(int left, int top, int width, int height);
  void setVisible(bool flag);
};

// The program's one switcher (visible from the start).
TFrameSwitcher *frameSwitcher();
