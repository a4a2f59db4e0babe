// The locking plan window, offscreen through its widgets.
#include <QAction>
#include <QCollator>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTableView>
#include <functional>

#include "data/KeysystemUnit.h"
#include "platform/Spreadsheet.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/tools/ToolsTestSupport.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/ui/PlanUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class TExportShellWindow : public TShellWindow {
 public:
  std::string chosen;
  std::string chooseExportFile(const std::string &) override { return chosen; }
  void showFileInExplorer(const std::string &) override {}
};

class PlanWindowTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      door = named(3, "Eingang");
      db.setValue(door, "pos", "1");
      door2 = named(3, "Keller");
      db.setValue(door2, "pos", "2");
      z1 = named(6, "Z1");
      z2 = named(6, "Z2");
      for (int64_t z : {z1, z2}) db.setValue(z, "ks", "1");
      db.setValue(z1, "k605", "I");
      db.setValue(z2, "k605", "Z");
      db.link(door, z1, 3, 6);
      db.link(door2, z2, 3, 6);
      key = named(4, "Haupt");
      db.setValue(key, "ks", "1");
      db.setValue(key, "kt", "2");
      db.setValue(key, "k605", "I");
      db.link(key, z1, 4, 6);
      db.link(key, z2, 4, 6);
      master = named(4, "General");
      db.setValue(master, "ks", "1");
      db.setValue(master, "kt", "5");
      user = named(1, "tester");
    });
    keysystemNames[1] = "Nord";
    currentUserId = user;
    refillKeysystemCombos();
    previousShell = setShellWindow(&shell);
  }
  void TearDown() override {
    setShellWindow(previousShell);
    delete planForm();
    planView = TPlanView();
    planViewSetting.clear();
    ToolsDataTest::TearDown();
  }
  // Sixty keys over eighty doors, so that the marks scroll under the fixed
  // rows and columns.
  void addManyKeysAndDoors() {
    change([&](TMiniDB &db) {
      std::vector<int64_t> keys;
      for (int i = 0; i < 60; ++i) {
        const int64_t k = named(4, "Key " + std::to_string(i));
        db.setValue(k, "ks", "1");
        db.setValue(k, "kt", "2");
        keys.push_back(k);
      }
      for (int i = 0; i < 80; ++i) {
        const int64_t d = named(3, "Tür " + std::to_string(i)), z = named(6, "Zyl " + std::to_string(i));
        db.setValue(z, "ks", "1");
        db.link(d, z, 3, 6);
        db.link(keys[size_t(i % 60)], z, 4, 6);
      }
    });
  }
  // Every descriptive column shown; body runs on the plan window once the
  // plan opens.
  void onPlanWithEveryColumn(std::function<void(TPlanForm *form)> body) {
    planView.shown.fill(true);
    onModal([body](QWidget *w) {
      auto *form = dynamic_cast<TPlanForm *>(w);
      ASSERT_NE(form, nullptr);
      body(form);
    });
  }
  TExportShellWindow shell;
  TShellWindow *previousShell = nullptr;
  int64_t door = 0, door2 = 0, z1 = 0, z2 = 0, key = 0, master = 0, user = 0;
};

// Where a view draws a cell, in the coordinates of the grid's viewport.
QRect cellOnGrid(QTableView *view, QTableView *grid, int row, int column) {
  const QRect r = view->visualRect(view->model()->index(row, column));
  return QRect(grid->viewport()->mapFromGlobal(view->viewport()->mapToGlobal(r.topLeft())), r.size());
}

TEST_F(PlanWindowTest, MarksSelectionFindsAndGoto) {
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->KeysystemCombo->currentText().toStdString(), "Nord");
    TPlanMatrix &m = form->matrix;
    ASSERT_EQ(m.rows().size(), 2u);
    const int32_t col = m.columnOfKey(key);
    EXPECT_EQ(m.mark(3, col), 'I');
    EXPECT_EQ(m.mark(4, col), 'Z');
    EXPECT_EQ(m.mark(4, m.columnOfKey(master)), 'X');
    grabTo(form, "plan");
    // The chosen cell stays current after a column is toggled.
    form->selectCell(4, col);
    form->viewItems[pcLock]->trigger();
    EXPECT_EQ(form->currentRow(), 4);
    EXPECT_EQ(form->matrix.keyOfColumn(form->currentColumn()), key);
    EXPECT_EQ(form->matrix.columns().size(), 4u);
    form->Mitschliessung1->trigger();
    EXPECT_EQ(form->currentRow(), 3);
    form->Zentralzylinder1->trigger();
    EXPECT_EQ(form->currentRow(), 4);
    EXPECT_FALSE(form->Find1->isEnabled());  // the extended search comes later
    // A press on a key's name in the fixed rows makes its column current.
    emit form->FixedTop->pressed(form->model->index(1, form->matrix.columnOfKey(master)));
    EXPECT_EQ(form->matrix.keyOfColumn(form->currentColumn()), master);
    EXPECT_EQ(form->currentRow(), 4);
    form->selectCell(3, form->matrix.columnOfKey(key));
    EXPECT_TRUE(form->GotoKeyBtn->isEnabled());
    form->GotoKeyBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), key);
  EXPECT_EQ(planViewSetting, "ACDI");

  // Absent: a building without these doors shows neither.
  int64_t house = 0;
  change([&](TMiniDB &db) {
    house = named(2, "Leer");
    db.link(door, house, 3, 2);
  });
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    form->HouseCombo->setCurrentIndex(form->HouseCombo->findData(qlonglong(house)));
    form->buildPlan();
    ASSERT_EQ(form->matrix.rows().size(), 1u);
    onModal([](QWidget *box) {
      EXPECT_TRUE(qobject_cast<QMessageBox *>(box)->text().contains("kein Zentralzylinder"));
      clickButton(box, "OkBtn");
    });
    form->Zentralzylinder1->trigger();
    form->selectCell(3, form->matrix.firstKeyColumn());
    form->GotoDoorBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), door);

  // A logout closes the plan.
  onModal([&](QWidget *) { closeToolsWindows(); });
  EXPECT_EQ(showLockingPlan(), 0);
}

TEST_F(PlanWindowTest, TheFixedRowsAndColumnsStayWhileTheMarksScroll) {
  addManyKeysAndDoors();
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    const TPlanMatrix &m = form->matrix;
    form->Grid->scrollTo(form->model->index(m.gridRowCount() - 1, m.gridColumnCount() - 1));
    QApplication::processEvents();
    EXPECT_GT(form->Grid->verticalScrollBar()->value(), 0);
    EXPECT_EQ(form->FixedLeft->verticalScrollBar()->value(), form->Grid->verticalScrollBar()->value());
    EXPECT_EQ(form->FixedTop->horizontalScrollBar()->value(), form->Grid->horizontalScrollBar()->value());
    EXPECT_EQ(form->FixedTop->height(), form->Grid->rowHeight(0) + form->Grid->rowHeight(1) + form->Grid->rowHeight(2));
    // Each key heading stands over its column of marks, scrolled and not.
    for (const int scroll : {form->Grid->horizontalScrollBar()->value(), 0}) {
      form->Grid->horizontalScrollBar()->setValue(scroll);
      QApplication::processEvents();
      for (int32_t c = 0; c < m.gridColumnCount(); ++c) {
        EXPECT_EQ(form->FixedTop->columnViewportPosition(c), form->Grid->columnViewportPosition(c)) << "column " << c;
        EXPECT_EQ(form->FixedTop->columnWidth(c), form->Grid->columnWidth(c)) << "column " << c;
      }
    }
    // The top left stays: the corner shows the titles.
    EXPECT_EQ(form->FixedCorner->indexAt(QPoint(5, form->FixedCorner->height() - 5)).row(), 2);
    grabTo(form, "plan-scrolled");
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
}

// The grid and the fixed views fill their grid lines themselves: every
// pixel as the view's own line drawing gives it, for the whole view and
// for parts of it, scrolled or not, with cells beyond the last ones and
// without.
TEST_F(PlanWindowTest, FilledGridLinesAreTheViewsOwnLines) {
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "many keys and doors" : "two doors");
    if (many) addManyKeysAndDoors();
    onModal([&](QWidget *w) {
      auto *form = dynamic_cast<TPlanForm *>(w);
      ASSERT_NE(form, nullptr);
      const TPlanMatrix &m = form->matrix;
      form->selectCell(4, m.firstKeyColumn());
      const auto drawn = [](QTableView *view, bool filled, const QRegion &region) {
        static_cast<TPlanTableView *>(view)->setFilledGridLines(filled);
        QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        view->viewport()->render(&image, QPoint(), region);
        return image;
      };
      for (const int scroll : {0, 1, 2}) {
        if (scroll == 1) form->Grid->scrollTo(form->model->index(m.gridRowCount() - 1, m.gridColumnCount() - 1));
        if (scroll == 2) {
          form->Grid->horizontalScrollBar()->setValue(form->Grid->horizontalScrollBar()->maximum() / 2 + 7);
          form->Grid->verticalScrollBar()->setValue(form->Grid->verticalScrollBar()->maximum() / 2 + 5);
        }
        QApplication::processEvents();
        for (QTableView *view : {form->Grid, form->FixedTop, form->FixedLeft, form->FixedCorner}) {
          const QRect all = view->viewport()->rect();
          const QRegion parts[] = {all, QRect(all.width() / 3, all.height() / 4, all.width() / 2 + 3, 31),
                                   QRegion(QRect(0, 0, 40, 40)) + QRect(all.width() / 2, all.height() / 2, 60, 25),
                                   QRect(all.right() - 10, all.bottom() - 10, 11, 11)};
          for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            view->setLayoutDirection(direction);
            for (const QRegion &part : parts) {
              SCOPED_TRACE(view->objectName().toStdString() + ", scroll " + std::to_string(scroll) + ", part at " +
                           std::to_string(part.boundingRect().x()) + "," + std::to_string(part.boundingRect().y()) +
                           (direction == Qt::RightToLeft ? ", right to left" : ""));
              EXPECT_TRUE(drawn(view, true, part) == drawn(view, false, part));
            }
          }
          view->setLayoutDirection(Qt::LeftToRight);
          static_cast<TPlanTableView *>(view)->setFilledGridLines(true);
        }
      }
      form->EscBtn->click();
    });
    EXPECT_EQ(showLockingPlan(), 0);
  }
}

// The key names and the row texts are drawn by the fixed views, the marks
// by the grid: each name must stand over its own column of marks, and each
// row's texts beside its marks, however the plan is zoomed and scrolled.
TEST_F(PlanWindowTest, KeyNamesStandOverTheirMarksAtEveryZoomAndScrollPosition) {
  addManyKeysAndDoors();
  const int base = currentZoomSize();
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    const TPlanMatrix &m = form->matrix;
    std::vector<std::string> misplaced;
    for (const int size : {base, base + 4, base + 9, base - 2}) {
      zoomTo(size, false);
      for (const double at : {0.0, 0.4, 1.0}) {
        QScrollBar *across = form->Grid->horizontalScrollBar(), *down = form->Grid->verticalScrollBar();
        across->setValue(int(across->maximum() * at));
        down->setValue(int(down->maximum() * at));
        QApplication::processEvents();
        const std::string where = "zoom " + std::to_string(size) + ", scrolled " + std::to_string(across->value()) +
                                  "/" + std::to_string(down->value());
        for (int32_t c = m.firstKeyColumn(); c < m.gridColumnCount(); ++c) {
          const QRect name = cellOnGrid(form->FixedTop, form->Grid, 1, c), mark = cellOnGrid(form->Grid, form->Grid, 3, c);
          if (name.left() != mark.left() || name.width() != mark.width())
            misplaced.push_back(where + ": key column " + std::to_string(c) + " name at " + std::to_string(name.left()) +
                                "+" + std::to_string(name.width()) + ", marks at " + std::to_string(mark.left()) + "+" +
                                std::to_string(mark.width()));
        }
        for (int32_t r = 3; r < m.gridRowCount(); ++r) {
          const QRect text = cellOnGrid(form->FixedLeft, form->Grid, r, 0);
          const QRect mark = cellOnGrid(form->Grid, form->Grid, r, m.firstKeyColumn());
          if (text.top() != mark.top() || text.height() != mark.height())
            misplaced.push_back(where + ": row " + std::to_string(r) + " text at " + std::to_string(text.top()) + ", marks at " +
                                std::to_string(mark.top()));
        }
        // The fixed parts cover exactly the fixed rows and columns.
        EXPECT_EQ(form->FixedTop->height(),
                  form->Grid->rowHeight(0) + form->Grid->rowHeight(1) + form->Grid->rowHeight(2))
            << where;
        int fixedWidth = 0;
        for (int32_t c = 0; c <= m.labelColumn(); ++c) fixedWidth += form->Grid->columnWidth(c);
        EXPECT_EQ(form->FixedLeft->width(), fixedWidth) << where;
      }
      // Each section a fixed view shows has the grid's size.
      for (int32_t c = 0; c < m.gridColumnCount(); ++c) {
        EXPECT_EQ(form->FixedTop->columnWidth(c), form->Grid->columnWidth(c)) << "zoom " << size << ", column " << c;
        if (c <= m.labelColumn())
          for (QTableView *view : {form->FixedLeft, form->FixedCorner})
            EXPECT_EQ(view->columnWidth(c), form->Grid->columnWidth(c)) << "zoom " << size << ", column " << c;
      }
      for (int32_t r = 0; r < m.gridRowCount(); ++r) {
        EXPECT_EQ(form->FixedLeft->rowHeight(r), form->Grid->rowHeight(r)) << "zoom " << size << ", row " << r;
        if (r < 3)
          for (QTableView *view : {form->FixedTop, form->FixedCorner})
            EXPECT_EQ(view->rowHeight(r), form->Grid->rowHeight(r)) << "zoom " << size << ", row " << r;
      }
    }
    if (!misplaced.empty()) misplaced.resize(std::min<size_t>(misplaced.size(), 8));
    EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced);
    grabTo(form, "plan-zoomed");
    zoomTo(base, false);
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
  zoomTo(base, false);
}

// Every fixed view stands at the grid's scroll position: the top rows
// scroll only sideways, the left columns only up and down, the corner not.
void expectInStep(TPlanForm *form, const std::string &where) {
  const int across = form->Grid->horizontalScrollBar()->value(), down = form->Grid->verticalScrollBar()->value();
  const int fixedAcross = form->FixedScroll->value();
  EXPECT_EQ(form->FixedTop->horizontalScrollBar()->value(), across) << where;
  EXPECT_EQ(form->FixedTop->verticalScrollBar()->value(), 0) << where;
  EXPECT_EQ(form->FixedLeft->verticalScrollBar()->value(), down) << where;
  EXPECT_EQ(form->FixedLeft->horizontalScrollBar()->value(), fixedAcross) << where;
  EXPECT_EQ(form->FixedCorner->horizontalScrollBar()->value(), fixedAcross) << where;
  EXPECT_EQ(form->FixedCorner->verticalScrollBar()->value(), 0) << where;
  // The row at the top of the data area has its texts beside its marks.
  const int y = form->FixedTop->height() + 2;
  EXPECT_EQ(form->FixedLeft->rowAt(y), form->Grid->rowAt(y)) << where;
}

void wheel(QWidget *target, QPoint angle) {
  const QPointF at(5, 5);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

// A wheel over the row texts, the key names or the corner scrolls the grid
// and every fixed part with it; no part can scroll out of step on its own.
TEST_F(PlanWindowTest, AWheelOverAnyPartScrollsThemAllTogether) {
  addManyKeysAndDoors();
  for (int opening = 0; opening < 2; ++opening) {
    onModal([&](QWidget *w) {
      auto *form = dynamic_cast<TPlanForm *>(w);
      ASSERT_NE(form, nullptr);
      QApplication::processEvents();
      expectInStep(form, "opened");
      const std::pair<const char *, QTableView *> parts[] = {
          {"row texts", form->FixedLeft}, {"key names", form->FixedTop}, {"corner", form->FixedCorner}, {"marks", form->Grid}};
      for (const auto &[name, view] : parts) {
        for (const QPoint angle : {QPoint(0, -240), QPoint(-240, 0), QPoint(0, 120), QPoint(120, 0)}) {
          const int down = form->Grid->verticalScrollBar()->value(), across = form->Grid->horizontalScrollBar()->value();
          wheel(view->viewport(), angle);
          QApplication::processEvents();
          const std::string where = std::string(name) + " " + std::to_string(angle.x()) + "/" + std::to_string(angle.y());
          if (angle.y() < 0) EXPECT_GT(form->Grid->verticalScrollBar()->value(), down) << where;
          if (angle.x() < 0) EXPECT_GT(form->Grid->horizontalScrollBar()->value(), across) << where;
          expectInStep(form, where);
        }
      }
      // A fixed view made to scroll by itself is put back.
      form->FixedTop->verticalScrollBar()->setValue(40);
      form->FixedCorner->horizontalScrollBar()->setValue(40);
      form->FixedLeft->verticalScrollBar()->setValue(form->Grid->verticalScrollBar()->value() + 3);
      expectInStep(form, "scrolled by itself");
      form->Grid->verticalScrollBar()->setValue(form->Grid->verticalScrollBar()->maximum());
      form->Grid->horizontalScrollBar()->setValue(form->Grid->horizontalScrollBar()->maximum());
      QApplication::processEvents();
      expectInStep(form, "at the end");
      form->EscBtn->click();
    });
    EXPECT_EQ(showLockingPlan(), 0);
  }
}

// With every descriptive column on and long texts, the fixed columns take
// no more than their share of the grid: every key column can still be
// scrolled into view, and the fixed columns scroll sideways on their own bar.
TEST_F(PlanWindowTest, KeyColumnsStayReachableWithEveryDescriptiveColumnOn) {
  addManyKeysAndDoors();
  change([&](TMiniDB &db) {
    const std::string longText = "Verwaltungsgebäude Nordflügel Erdgeschoss links hinten";
    const int64_t d = named(3, "Haupteingang " + longText), z = named(6, "Zylinder " + longText);
    const int64_t single = named(4, "Einzelschlüssel " + longText);
    db.setValue(d, "romn", "R " + longText);
    db.setValue(z, "ks", "1");
    db.setValue(z, "k603", "Schließung " + longText);
    db.setValue(single, "ks", "1");
    db.setValue(single, "kt", "1");
    db.link(d, z, 3, 6);
    db.link(single, z, 4, 6);
  });
  const int base = currentZoomSize();
  onPlanWithEveryColumn([&](TPlanForm *form) {
    const TPlanMatrix &m = form->matrix;
    for (const int size : {base, base + 6}) {
      zoomTo(size, false);
      form->resize(1200, 814);
      QApplication::processEvents();
      const std::string where = "zoom " + std::to_string(size);
      int full = 0;
      for (int32_t c = 0; c <= m.labelColumn(); ++c) full += form->FixedLeft->columnWidth(c);
      const int area = form->Grid->viewport()->width();
      ASSERT_GT(full, area) << where;  // wider than the whole grid
      EXPECT_LE(form->FixedLeft->width(), area * 2 / 3) << where;
      EXPECT_EQ(form->FixedCorner->width(), form->FixedLeft->width()) << where;
      // The first key column stands right beside the fixed columns, the last
      // can be scrolled in.
      EXPECT_EQ(form->Grid->columnViewportPosition(m.firstKeyColumn()), form->FixedLeft->width()) << where;
      form->Grid->horizontalScrollBar()->setValue(form->Grid->horizontalScrollBar()->maximum());
      QApplication::processEvents();
      const int32_t last = m.gridColumnCount() - 1;
      EXPECT_GE(form->Grid->columnViewportPosition(last), form->FixedLeft->width()) << where;
      EXPECT_LE(form->Grid->columnViewportPosition(last) + form->Grid->columnWidth(last), area) << where;
      for (int32_t c = m.firstKeyColumn(); c < m.gridColumnCount(); ++c)
        EXPECT_EQ(cellOnGrid(form->FixedTop, form->Grid, 1, c).left(), cellOnGrid(form->Grid, form->Grid, 3, c).left())
            << where << ", key column " << c;
      // The fixed columns' own bar reaches their last column.
      EXPECT_TRUE(form->FixedScroll->isVisible()) << where;
      form->FixedScroll->setValue(form->FixedScroll->maximum());
      QApplication::processEvents();
      EXPECT_EQ(form->FixedScroll->maximum(), full - form->FixedLeft->width()) << where;
      expectInStep(form, where);
      EXPECT_EQ(form->FixedLeft->columnViewportPosition(m.labelColumn()) + form->FixedLeft->columnWidth(m.labelColumn()),
                form->FixedLeft->width())
          << where;
      if (size == base) grabTo(form, "plan-allcolumns");
      form->FixedScroll->setValue(0);
      form->Grid->horizontalScrollBar()->setValue(0);
    }
    zoomTo(base, false);
    // With the usual columns in a wide window the fixed columns have their
    // whole width again.
    planView = TPlanView();
    form->buildPlan();
    form->resize(1600, 814);
    QApplication::processEvents();
    EXPECT_FALSE(form->FixedScroll->isVisible());
    int full = 0;
    for (int32_t c = 0; c <= m.labelColumn(); ++c) full += form->FixedLeft->columnWidth(c);
    EXPECT_EQ(form->FixedLeft->width(), full);
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
  zoomTo(base, false);
}

// As small as the window goes, data rows show under the key names.
TEST_F(PlanWindowTest, TheSmallestWindowShowsDataRows) {
  addManyKeysAndDoors();
  // Long key names make the key rows as tall as they grow.
  change([&](TMiniDB &db) {
    const int64_t k = named(4, "Generalhauptschlüssel Verwaltungsgebäude Nordflügel alle Türen");
    db.setValue(k, "ks", "1");
    db.setValue(k, "kt", "2");
    db.setValue(k, "total", "123456789012345678901234567890");
  });
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    form->resize(844, 300);
    QApplication::processEvents();
    const int header = form->FixedTop->height(), area = form->Grid->viewport()->height();
    EXPECT_GE(area - header, 2 * form->Grid->rowHeight(3)) << "grid " << area << ", fixed rows " << header;
    EXPECT_GE(form->FixedLeft->rowAt(header + form->Grid->rowHeight(3) + 1), 3);
    grabTo(form, "plan-small");
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
}

// Unticking "unbenutzte Schlüssel" drops the unused key columns and keeps
// the chosen door row and key column.
TEST_F(PlanWindowTest, UntickingUnusedKeysKeepsTheChosenRow) {
  change([&](TMiniDB &db) {
    const int64_t unused = named(4, "Ablage");
    db.setValue(unused, "ks", "1");
    db.setValue(unused, "kt", "2");
  });
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    const size_t keys = form->matrix.shownKeyCount();
    form->selectCell(4, form->matrix.columnOfKey(key));
    ASSERT_EQ(form->doorTag, door2);
    form->UnusedKeysCheck->click();
    EXPECT_EQ(form->matrix.shownKeyCount(), keys - 1);
    EXPECT_EQ(form->currentRow(), 4);
    EXPECT_EQ(form->doorTag, door2);
    EXPECT_EQ(form->keyTag, key);
    EXPECT_TRUE(form->GotoDoorBtn->isEnabled());
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
}

TEST_F(PlanWindowTest, ExportNeedsItsRightAndWritesTheGrid) {
  const std::string file = tempPath("plan.xlsx").string();
  shell.chosen = file;
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    userAuth->values[rightPrintAndExport] = rightNo;
    form->ExportBtn->click();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(hooks.texts().empty());
    userAuth->values[rightPrintAndExport] = rightYes;
    form->ExportBtn->click();
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(file));
  const TSpreadsheetSheet *sheet = book.active();
  EXPECT_EQ(sheet->cellText(2, 0), "Pos");
  EXPECT_EQ(sheet->cellText(0, 3), "Stk");  // Pos, Zylinder, Schlüssel, then the label column
  EXPECT_EQ(sheet->cellText(1, 4), " General");
  EXPECT_EQ(sheet->cellText(3, 5), "I");
  EXPECT_EQ(sheet->cellText(3, 1), " Z1");
}

// Widths come from a table of character advances: plain ASCII texts and
// texts with other characters must measure the same as the font does.
TEST_F(PlanWindowTest, DescriptiveColumnsAreAsWideAsTheirWidestText) {
  change([&](TMiniDB &db) {
    // Umlauts are measured from the table of Latin-1 advances, other
    // letters through the text's characters.
    const int64_t office = named(3, "Büro Südflügel Öffentlich");
    const int64_t z3 = named(6, "Z3");
    db.setValue(z3, "ks", "1");
    db.link(office, z3, 3, 6);
    const int64_t east = named(3, "Łódź Süd-Ost Außenlager West");
    const int64_t z5 = named(6, "Z5 ÿ");
    db.setValue(z5, "ks", "1");
    db.link(east, z5, 3, 6);
  });
  planView.shown[pcDoor] = true;
  onModal([&](QWidget *w) {
    auto *form = dynamic_cast<TPlanForm *>(w);
    ASSERT_NE(form, nullptr);
    const TPlanMatrix &m = form->matrix;
    const QFontMetrics metrics(form->Grid->font());
    for (int32_t c = 0; c < m.labelColumn(); ++c) {
      int widest = 0;
      for (int32_t r = 2; r < m.gridRowCount(); ++r) {
        int width = 0;
        for (QChar ch : QString::fromStdString(m.cellText(r, c))) width += metrics.horizontalAdvance(ch);
        widest = std::max(widest, width);
      }
      EXPECT_EQ(form->FixedLeft->columnWidth(c), std::min(widest, zoomX(300)) + zoomX(18)) << "column " << c;
    }
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
}

// A plan sizes only the sections that differ from the default: after plans
// with more or fewer descriptive columns, without unused keys and at
// another zoom, every view must still show each column and row at the size
// a plan of its own gives (texts as wide as the widest, the rest default).
TEST_F(PlanWindowTest, EachPlanSizesItsSectionsAfterAnyPlanBefore) {
  addManyKeysAndDoors();
  change([&](TMiniDB &db) {
    db.setValue(door, "romn", "R 12 Nord");
    db.setValue(z1, "k603", "S 4711");
    db.setValue(z1, "ctyp", "Doppelzylinder");
  });
  const int base = currentZoomSize();
  onPlanWithEveryColumn([&](TPlanForm *form) {
    const TPlanMatrix &m = form->matrix;
    auto check = [&](const std::string &where) {
      form->resize(1600, 900);
      QApplication::processEvents();
      ASSERT_FALSE(form->FixedScroll->isVisible()) << where;
      const QFontMetrics metrics(form->Grid->font());
      const int defaultWidth = form->Grid->horizontalHeader()->defaultSectionSize(),
                defaultHeight = form->Grid->verticalHeader()->defaultSectionSize();
      QTableView *const views[] = {form->Grid, form->FixedTop, form->FixedLeft, form->FixedCorner};
      for (int32_t c = 0; c < m.gridColumnCount(); ++c) {
        int expected = defaultWidth;
        if (c < m.labelColumn()) {
          int widest = 0;
          for (int32_t r = 2; r < m.gridRowCount(); ++r) {
            int width = 0;
            for (QChar ch : QString::fromStdString(m.cellText(r, c))) width += metrics.horizontalAdvance(ch);
            widest = std::max(widest, width);
          }
          expected = std::min(widest, zoomX(300)) + zoomX(18);
        }
        for (QTableView *view : views)
          EXPECT_EQ(view->columnWidth(c), expected) << where << ", " << view->objectName().toStdString() << " column " << c;
      }
      for (int32_t r = 0; r < m.gridRowCount(); ++r)
        for (QTableView *view : views) {
          if (r < 2) EXPECT_GT(view->rowHeight(r), defaultHeight) << where << ", row " << r;
          EXPECT_EQ(view->rowHeight(r), r < 2 ? form->Grid->rowHeight(r) : defaultHeight)
              << where << ", " << view->objectName().toStdString() << " row " << r;
        }
    };
    check("every column");
    for (const TPlanColumn c : {pcRoom, pcLock, pcPos, pcType, pcSingleKey}) {
      form->viewItems[c]->trigger();
      check(std::string("without ") + planColumnMenuText(c));
    }
    form->UnusedKeysCheck->click();
    check("without unused keys");
    form->viewItems[pcLock]->trigger();
    check("the lock again");
    zoomTo(base + 3, false);
    check("zoomed");
    form->viewItems[pcLock]->trigger();
    form->UnusedKeysCheck->click();
    check("zoomed, with unused keys");
    zoomTo(base, false);
    check("zoomed back");
    form->EscBtn->click();
  });
  EXPECT_EQ(showLockingPlan(), 0);
  zoomTo(base, false);
}

// The window lists the doors, keys and cylinders in the walk that lists the
// buildings; the plan takes those lists only while the store is unchanged
// since, and otherwise reads what a plan of its own reads.
TEST_F(PlanWindowTest, ThePlanSeesChangesMadeAfterTheBuildingsWereListed) {
  TPlanForm *form = planForm();
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"none", [] {}},
      {"a new door with a cylinder", [&] {
         change([&](TMiniDB &db) {
           const int64_t d = named(3, "Anbau"), z = named(6, "Z3");
           db.setValue(d, "pos", "0");
           db.setValue(z, "ks", "1");
           db.link(d, z, 3, 6);
           db.link(key, z, 4, 6);
         });
       }},
      {"a door made inactive", [&] { change([&](TMiniDB &db) { db.deactivateRecord(door2); }); }},
      {"a new key", [&] {
         change([&](TMiniDB &db) {
           const int64_t k = named(4, "Neu");
           db.setValue(k, "ks", "1");
           db.setValue(k, "kt", "2");
         });
       }},
      {"a change not saved yet", [&] {
         const int64_t k = named(4, "Ungespeichert");
         DB->setValue(k, "ks", "1");
         DB->setValue(k, "kt", "3");
       }},
  };
  for (const auto &[what, body] : changes) {
    SCOPED_TRACE(what);
    form->fillCombos();
    body();
    form->buildPlan();
    TPlanMatrix plain;
    plain.keysystem = form->matrix.keysystem;
    plain.view = form->matrix.view;
    plain.order = form->matrix.order;
    plain.build();
    ASSERT_EQ(form->matrix.rows().size(), plain.rows().size());
    for (size_t r = 0; r < plain.rows().size(); ++r) {
      EXPECT_EQ(form->matrix.rows()[r].doorId, plain.rows()[r].doorId);
      EXPECT_EQ(form->matrix.rows()[r].cylinderId, plain.rows()[r].cylinderId);
    }
    ASSERT_EQ(form->matrix.shownKeyCount(), plain.shownKeyCount());
    for (int32_t c = plain.firstKeyColumn(); c < plain.gridColumnCount(); ++c)
      EXPECT_EQ(form->matrix.keyOfColumn(c), plain.keyOfColumn(c));
  }
  EXPECT_EQ(form->matrix.rows().size(), 3u);  // the new door in, the inactive one's cylinder alone
  EXPECT_EQ(form->matrix.shownKeyCount(), 4u);
}

// Rows and keys are put in order by the window's collator; a list not in
// order yet goes through its sort keys, and must come out as a stable sort
// with the collator's own comparison puts it: letter case, umlauts, digits,
// blanks and signs, equal texts keeping their order.
TEST_F(PlanWindowTest, TheOrderOfTextsIsTheCollatorsOrder) {
  std::vector<std::vector<std::string>> lists = {
      {"Schlüssel 9", "Schlüssel 10", "schlüssel 1", "Schlüssel 2", "SCHLÜSSEL 1", "Schlussel 3"},
      {"b", "A", "a", "B", "ä", "Ä", "", " a", "a-b", "ab", "a b", "a_b", "Zeta", "zeta", "Öl", "Ol", "Oz"},
      {"10", "9", "0010", "1 0", "1.0", "x10", "X9", "ÿ", "\xC3\xBF 1", "Tür", "Tur", "Tür 1"},
      {"c", "b", "a"},
      {"a", "b", "c"},
      {"same", "Same", "SAME", "same"},
      // Texts of plain characters whose first-level order ties or differs
      // from the collator's: umlauts, "ß", case, signs.
      {"Straße 2", "Strasse 1", "STRASSE 2", "Schlüssel 1", "Schlussel 1", "SCHLÜSSEL 1", "schlussel 1", "Schlüssel"},
      {"a.b", "a-b", "a/b", "a b", "a_b", "a,b", "a+b", "a$b", "a~b", "ab", "a1", "a(b)", "a&b", "a#b", "a=b", "a\"b"},
      // Bytes beyond two-byte sequences, and bytes that are no UTF-8.
      {"Tür €", "Tür", "Tür \xE2\x82", "T\xFCr", "Tür \xC3", "Tür \xC3\xA4", "T\xC3\x28r", "\xF0\x9F\x94\x91 Schlüssel", "Tur"},
      // Runs of eight ASCII bytes and more before and after others.
      {"Verwaltungsgebäude 12", "Verwaltungsgebaude 12", "0000012Z 0000012Tür 0000012", "0000012Z 0000012Tur 0000012",
       "Haupteingang Tür € Nord", "Haupteingang Tur € Nord", "12345678\xC3", "12345678", "1234567\xC3\xA4",
       "abcdefghijklmnopqrstuvwxyz\xC3\xA4", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x84"},
  };
  // A long list in reverse order, with names told apart by digits and case.
  lists.emplace_back();
  for (int i = 400; i > 0; --i) lists.back().push_back((i % 3 ? "Schlüssel " : "SCHLÜSSEL ") + std::to_string(i % 170));
  // In German the collator's sort keys serve; in the C locale they keep
  // letter case apart, and the comparison sorts.
  const QLocale previous;
  for (const char *locale : {"de_DE", "C"}) {
    SCOPED_TRACE(locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    delete planForm();
    TPlanForm *form = planForm();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const std::vector<std::string> &texts : lists) {
      SCOPED_TRACE(texts.front());
      std::vector<size_t> expected(texts.size()), actual(texts.size());
      for (size_t i = 0; i < texts.size(); ++i) expected[i] = actual[i] = i;
      std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
        return collator.compare(QString::fromStdString(texts[a]), QString::fromStdString(texts[b])) < 0;
      });
      form->matrix.order(std::vector<std::string_view>(texts.begin(), texts.end()), actual);
      EXPECT_EQ(actual, expected);
    }
  }
  QLocale::setDefault(previous);
}

}  // namespace
