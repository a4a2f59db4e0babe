/*
 * Keeps at most one overlay: the first show creates it, a repeated show only moves it, and hiding
 * destroys it.
 */
#include "shell/ui/TransparentFormUnit.h"

TTransparentForm *transparentOverlay = nullptr;

TTransparentForm::TTransparentForm() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
  setObjectName("TransparentForm");
  resize(320, 240);
  setWindowOpacity(1.0 / 255.0);
}

void showTransparentOverlay(const QRect &screenRect) {
  if (!transparentOverlay) transparentOverlay = new TTransparentForm;
  transparentOverlay->setGeometry(screenRect);
  transparentOverlay->show();
}

void hideTransparentOverlay() {
  delete transparentOverlay;
  // Reset so that the next show builds a new window.
  transparentOverlay = nullptr;
}
