#pragma once
// The small frame on the cylinders page that shows a cylinder's pinning as a
// cross-section: the sums on top, the highest build-up layer next, the rotor
// pins at the bottom. The values stand in a fixed-pitch font so that the
// chamber characters of all rows line up.

#include <QFrame>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;

class TPinningFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TPinningFrame(QWidget *parent = nullptr);

  // Shows the text (nothing: the single row "-").
  void setPinning(int64_t cylinder, const std::string &text);
  int64_t cylinder() const { return cylinder_; }
  // Part 1 of the text shown (carried through, never shown).
  const std::string &carried() const { return carried_; }

  std::vector<QLabel *> captions;
  std::vector<QLabel *> values;
  // Called after the frame's height changed (the page lays out its editor).
  std::function<void()> onHeightChanged;

 private:
  void clearRows();
  void finishRows();
  QGridLayout *grid_ = nullptr;
  int64_t cylinder_ = 0;
  std::string carried_;
};

// Whether every digit and capital letter takes the same width in the font,
// so that the characters of rows written one below the other line up.
bool digitsAndCapitalsShareOneAdvance(const QFont &font);
// The font the pinning characters are shown in: a monospaced font of the
// given size whose digits and capitals share one advance.
QFont pinningFont(int pointSize);
