#pragma once
// An almost fully transparent window laid over a screen rectangle while the
// main window zooms with Ctrl + mouse wheel, so the wheel keeps reaching the
// program while the windows below are rebuilt.

#include <QRect>
#include <QWidget>

class TTransparentForm : public QWidget {
  Q_OBJECT
 public:
  TTransparentForm();
};

extern TTransparentForm *transparentOverlay;
void showTransparentOverlay(const QRect &screenRect);
void hideTransparentOverlay();
