#pragma once
// Running text laid out as a sequence of labels on a parent widget: the text
// area keeps a writing position, breaks the text at blanks so that each
// piece fits the rest of the line, and lets the caller start new lines, add
// spaces, turn the last label into a link or move it to the right edge. The
// labels belong to the text area and vanish with it.

#include <QFontMetrics>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

// The first word always; further words while they fit maxWidth. text keeps
// what is left.
std::string takeWordsThatFit(std::string &text, const QFontMetrics &metrics, int maxWidth);

class TTextArea {
 public:
  TTextArea() = default;
  TTextArea(const TTextArea &) = delete;
  TTextArea &operator=(const TTextArea &) = delete;
  ~TTextArea() { clear(); }

  QWidget *parent = nullptr;
  int32_t lineHeight = 0;
  int32_t textHeight = 0;
  int32_t spaceWidth = 0;
  int32_t left = 0, top = 0, width = 0;
  int32_t x = 0, y = 0;
  int32_t maxX = 0;
  std::vector<QPointer<QLabel>> labels;
  QLabel *lastLabel = nullptr;
  int32_t lastLabelWidth = 0;

  // Measures with the parent's font.
  void setArea(QWidget *parent, int32_t left, int32_t top, int32_t width);
  void addText(const std::string &text);
  void addTextOnNewLine(const std::string &text);
  void addLines(const std::string &text);
  void addWordLabel(const std::string &text, bool wrapIfNeeded);
  void newLine();
  void newParagraph();
  void newHalfLine();
  void addSpace();
  void addSpaces(int n);
  void alignLastLabelRight(int margin);
  void makeLastLabelLink(std::function<void()> onClick);
  void clear();

 private:
  QFontMetrics metrics() const;
  int textWidth(const std::string &text) const;
};
