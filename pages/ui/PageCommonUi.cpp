/*
 * Fills a tab page by layout and widens a button's size hints.
 */
#include "pages/ui/PageCommonUi.h"

#include <QVBoxLayout>

#include <algorithm>

void fillTabWith(QWidget *sheet, QWidget *child) {
  auto *layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

QSize TPageButton::sizeHint() const {
  QSize size = QToolButton::sizeHint();
  // With leastWidth_ 80, a hint of 60 becomes 80 and 120 stays.
  size.setWidth(std::max(size.width(), leastWidth_));
  return size;
}

QSize TPageButton::minimumSizeHint() const { return sizeHint(); }
