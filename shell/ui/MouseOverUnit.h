#pragma once
// Hover texts and mouse enter/leave actions for controls: one program-wide
// registry watches the mouse moves of its controls (their own handling still
// runs) and shows a light-yellow hint that follows the mouse.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QLabel;
class QWidget;

class TMouseEventsControls : public QObject {
 public:
  using TAction = std::function<void(QWidget *)>;
  struct TEntry {
    QPointer<QWidget> control;
    TAction onEnter, onLeave;
    std::string hoverText;
  };
  std::vector<TEntry> entries;
  QPointer<QWidget> current;

  TEntry *registerControl(QWidget *control);  // "register" is a keyword in C++
  void addControlTree(QWidget *control);
  void setEnterLeaveEvents(QWidget *control, TAction onEnter, TAction onLeave);
  void setHoverText(QWidget *control, const std::string &text);
  void setHoverTexts(QWidget *control1, QWidget *control2, const std::string &text);
  void clearHoverTexts(QWidget *control1, QWidget *control2);
  TEntry *findEntry(QWidget *control);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

TMouseEventsControls &mouseEventsControls();

// The hint panel (made on first use) and the control it is shown for.
extern QPointer<QWidget> hintPanel;
extern QPointer<QLabel> hintText;
extern QPointer<QWidget> hintControl;
void showHoverHint(QWidget *control, int x, int y, const std::string &text);
void positionHoverHint(QWidget *control, int x, int y);
void hideHoverHint();
void linkLabelEnter(QWidget *sender);
void linkLabelLeave(QWidget *sender);
