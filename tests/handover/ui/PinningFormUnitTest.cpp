/*
 * Checks how a stored pinning text is shown in a frame and edited in a modal form. The form tests
 * register a lambda with onModal first, and it works on the open form while editPinning is still
 * running. The text handed back is judged after that call returns.
 */
#include "handover/ui/PinningFormUnit.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "handover/ui/PinningFrameUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class PinningWindowTest : public VaultraTest {};

// The characters of rows written one below the other line up only when each
// digit and capital takes the same width.
void expectOneAdvance(const QFont &font) {
  const QFontMetrics metrics(font);
  const QString characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The digit 0 is the yardstick; on a mismatch QFontInfo names the family really used, which may
  // differ from the one requested.
  for (QChar c : characters)
    EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance('0'))
        << "'" << QString(c).toStdString() << "' in " << QFontInfo(font).family().toStdString();
}

QStringList texts(const std::vector<QLabel *> &labels) {
  QStringList out;
  for (QLabel *l : labels) out << l->text();
  return out;
}

}  // namespace

TEST_F(PinningWindowTest, FrameShowsTheCrossSectionInAFixedPitchFont) {
  TPinningFrame frame;
  int heightChanges = 0;
  frame.onHeightChanged = [&] { ++heightChanges; };
  EXPECT_EQ(texts(frame.captions), QStringList{"-"});
  const int emptyHeight = frame.height();
  // Tabs split the text into a carried part, the sum and the pin rows. The rows are shown in
  // reverse: 3333;2222; gives 2222 first, then 3333.
  frame.setPinning(7, "keep\t5555\t3333;2222;");
  EXPECT_EQ(texts(frame.captions), (QStringList{"Summe", "Aufbaustifte", "Rotorstifte"}));
  EXPECT_EQ(texts(frame.values), (QStringList{"5555", "2222", "3333"}));
  for (QLabel *value : frame.values) expectOneAdvance(value->font());
  EXPECT_GT(frame.height(), emptyHeight);
  EXPECT_EQ(heightChanges, 1);
  EXPECT_EQ(frame.carried(), "keep");
  frame.setPinning(0, "");
  EXPECT_EQ(texts(frame.captions), QStringList{"-"});
}

TEST_F(PinningWindowTest, TypingUpperCasesMovesOnAndOkReturnsTheCells) {
  std::string result = "unchanged";
  onModal([](QWidget *w) {
    auto *form = qobject_cast<TPinningForm *>(w);
    ASSERT_NE(form, nullptr);
    // The stored pinning is in the cells, the sums recomputed, the cuts listed.
    EXPECT_EQ(form->cells[0][0]->text(), "3");
    // The second index is the pin row in stored order: 3333;2222; puts 3 in row 0 and 2 in row 1,
    // and the sum label shows 3 + 2 = 5.
    EXPECT_EQ(form->cells[0][1]->text(), "2");
    EXPECT_EQ(form->sumLabels[0]->text(), "5");
    EXPECT_EQ(form->CutsMemo->toPlainText().split('\n').size(), 16);
    EXPECT_TRUE(form->cells[0][2]->isVisible());
    expectOneAdvance(form->cells[0][0]->font());
    EXPECT_FALSE(form->cells[0][3]->isVisible());

    QLineEdit *cell = form->cells[4][0];
    cell->setFocus();
    QTest::keyClicks(cell, "a");
    EXPECT_EQ(cell->text(), "A");
    EXPECT_TRUE(form->CutsMemo->toPlainText().isEmpty());
    EXPECT_EQ(form->focusWidget(), form->cells[5][0]);
    // A refused character leaves the cell empty and the focus in place.
    QTest::keyClicks(form->cells[5][0], "+");
    EXPECT_EQ(form->cells[5][0]->text(), "");
    EXPECT_EQ(form->focusWidget(), form->cells[5][0]);
    grabTo(form, "doors-pinning-form");
    clickButton(w, "SaveBtn");
  });
  // The A typed at the fifth position extends row 3333 to 3333A; the carried part and the sum
  // field come back as stored.
  editPinning(result, 5, "keep\t5555\t3333;2222;");
  EXPECT_EQ(result, "keep\t5555\t3333A;2222;");
}

TEST_F(PinningWindowTest, CancelReturnsNothing) {
  // Cancel clears the caller's text instead of keeping it.
  std::string result = "unchanged";
  onModal([](QWidget *w) {
    QTest::keyClicks(qobject_cast<TPinningForm *>(w)->cells[0][0], "9");
    clickButton(w, "CancelBtn");
  });
  editPinning(result, 5, "\t3\t3;");
  EXPECT_EQ(result, "");
}
