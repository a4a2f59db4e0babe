#pragma once
// Whether the chosen entry of a choice box's open list can be read: its
// highlight must stand out from the white highlighted text, whatever colour
// the box itself carries.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "tests/support/ui/WindowGrab.h"

inline void expectChosenEntryReadable(QComboBox *combo, int row, const char *grabName = nullptr) {
  combo->showPopup();
  QAbstractItemView *view = combo->view();
  QTRY_VERIFY(view->isVisible());
  const QModelIndex current = combo->model()->index(row, 0);
  view->setCurrentIndex(current);
  QTest::qWait(50);
  const QImage shot = view->viewport()->grab().toImage();
  const QRect place = view->visualRect(current);
  ASSERT_TRUE(place.isValid());
  ASSERT_TRUE(QRect(QPoint(), shot.size()).contains(place.center()));
  if (grabName) grabTo(view->window(), grabName);
  // The background beside the text, at the right end of the row.
  const QColor back = shot.pixelColor(std::min(place.right(), shot.width() - 1) - 2, place.center().y());
  const QColor text = view->palette().color(QPalette::HighlightedText);
  EXPECT_GT(std::abs(qGray(back.rgb()) - qGray(text.rgb())), 100)
      << back.name().toStdString() << " behind " << text.name().toStdString();
  combo->hidePopup();
}
