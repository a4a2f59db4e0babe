/*
 * Shows a hint near the mouse and runs enter and leave actions for registered controls.
 * Registration turns on mouse tracking and installs the registry as the control's event filter, so
 * a mouse move arrives in eventFilter, which compares its control with the current one, runs the
 * leave and enter actions on a change and then shows the new hover text. One hint panel is shared
 * and moves to the window of the hovered control. An entry pointer holds only until the next
 * registration, which may move the entries.
 */
#include "shell/ui/MouseOverUnit.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

QPointer<QWidget> hintPanel;
QPointer<QLabel> hintText;
QPointer<QWidget> hintControl;

// Made on the first call and not deleted here, so no destructor runs for it at program exit.
TMouseEventsControls &mouseEventsControls() {
  static TMouseEventsControls *registry = new TMouseEventsControls;
  return *registry;
}

TMouseEventsControls::TEntry *TMouseEventsControls::findEntry(QWidget *control) {
  // Entries of destroyed controls hold a null pointer, which a null argument would otherwise
  // match.
  if (!control) return nullptr;
  for (TEntry &e : entries)
    if (e.control == control) return &e;
  return nullptr;
}

TMouseEventsControls::TEntry *TMouseEventsControls::registerControl(QWidget *control) {
  if (!control) return nullptr;
  if (TEntry *e = findEntry(control)) return e;
  // Drop the entries of destroyed controls before growing.
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const TEntry &e) { return !e.control; }),
                entries.end());
  // Without tracking a widget gets move events only while a mouse button is held, so plain
  // hovering would go unnoticed.
  control->setMouseTracking(true);
  control->installEventFilter(this);
  entries.push_back(TEntry{control, {}, {}, {}});
  return &entries.back();
}

void TMouseEventsControls::addControlTree(QWidget *control) {
  if (!control) return;
  registerControl(control);
  // A child that is a window of its own is skipped together with everything below it.
  for (QObject *o : control->children())
    if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow()) addControlTree(w);
}

void TMouseEventsControls::setEnterLeaveEvents(QWidget *control, TAction onEnter, TAction onLeave) {
  if (TEntry *e = registerControl(control)) {
    e->onEnter = std::move(onEnter);
    e->onLeave = std::move(onLeave);
  }
}

void TMouseEventsControls::setHoverText(QWidget *control, const std::string &text) {
  TEntry *e = registerControl(control);
  if (!e) return;
  hideHoverHint();
  e->hoverText = text;
  if (current == control) current = nullptr;  // the next move shows the new text
}

void TMouseEventsControls::setHoverTexts(QWidget *c1, QWidget *c2, const std::string &text) {
  if (c1) setHoverText(c1, text);
  if (c2) setHoverText(c2, text);
}

void TMouseEventsControls::clearHoverTexts(QWidget *c1, QWidget *c2) { setHoverTexts(c1, c2, ""); }

bool TMouseEventsControls::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::MouseMove) return false;
  auto *sender = qobject_cast<QWidget *>(watched);
  if (!sender) return false;
  QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
  if (sender == hintControl) positionHoverHint(sender, pos.x(), pos.y());
  if (sender != current) {
    if (TEntry *old = findEntry(current)) {
      hideHoverHint();
      // Copies: an action that registers controls moves the entries.
      TAction leave = old->onLeave;
      if (leave) leave(old->control);
    }
    current = sender;
    if (TEntry *e = findEntry(sender); e && e->onEnter) {
      TAction enter = e->onEnter;
      enter(sender);
    }
    // The enter action may have registered further controls, which moves
    // the entries: the sender's entry is looked up again.
    if (TEntry *e = findEntry(sender); e && !e->hoverText.empty())
      showHoverHint(sender, pos.x(), pos.y(), e->hoverText);
  }
  return false;  // the control's own handling runs as well
}

void showHoverHint(QWidget *control, int x, int y, const std::string &text) {
  if (!control) return;
  QWidget *form = control->window();
  if (!form || form == control) return;
  hintControl = control;
  // The panel is a child of a form and is destroyed with it; the QPointer then reads null and the
  // panel is built anew here.
  if (!hintPanel) {
    hintPanel = new QWidget(form);
    hintPanel->setObjectName("HintPanel");
    hintPanel->setAutoFillBackground(true);
    QPalette p = hintPanel->palette();
    p.setColor(QPalette::Window, bgrColor(0xE0FFFF));
    hintPanel->setPalette(p);
    hintText = new QLabel(hintPanel);
    hintText->setObjectName("HintText");
    hintText->setTextFormat(Qt::PlainText);
    hintText->move(3, 1);
  }
  // setParent hides the widget, so the show() below is needed even when the panel was visible in
  // the former window.
  if (hintPanel->parentWidget() != form) hintPanel->setParent(form);
  QFont f("Arial");
  f.setPointSize(std::max(1, currentZoomSize() - 1));
  hintText->setFont(f);
  QFontMetrics fm(f);
  QStringList lines = toQ(text).split('\n');
  int w = 0;
  for (const QString &l : lines) w = std::max(w, fm.horizontalAdvance(l));
  hintText->setText(toQ(text));
  // With a widest line of 100 pixels and two lines of 15, the label becomes 104 x 30 and the panel
  // 3+104+2 = 109 by 1+30+2 = 33.
  hintText->resize(w + 4, fm.boundingRect("\",").height() * static_cast<int>(lines.size()));
  hintPanel->resize(hintText->x() + hintText->width() + 2, hintText->y() + hintText->height() + 2);
  positionHoverHint(control, x, y);
  hintPanel->show();
  hintPanel->raise();
}

void positionHoverHint(QWidget *control, int x, int y) {
  if (!control || !hintPanel) return;
  QWidget *form = control->window();
  QPoint p = control->mapTo(form, QPoint(x, y));
  int top = p.y() + 20;
  int left = p.x();
  int clientWidth = form->contentsRect().width();
  // In a form 400 wide, a panel of 120 at x 350 would end at 470, so it moves left to 280. The
  // check against 0 comes last, so a panel wider than the form keeps its start in view.
  if (left + hintPanel->width() > clientWidth) left = clientWidth - hintPanel->width();
  if (left < 0) left = 0;
  hintPanel->move(left, top);
}

void hideHoverHint() {
  // Clearing the control keeps later mouse moves from repositioning the hidden panel.
  hintControl = nullptr;
  if (hintPanel) hintPanel->hide();
}

// A link label's look: its colour, underlined while the mouse is over it
// and in the plain style otherwise.
static void setLinkLook(QWidget *sender, uint32_t bgr, bool hovered) {
  auto *l = qobject_cast<QLabel *>(sender);
  if (!l) return;
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, bgrColor(bgr));
  l->setPalette(p);
  QFont f = l->font();
  f.setUnderline(hovered);
  if (!hovered) {
    f.setBold(false);
    f.setItalic(false);
  }
  l->setFont(f);
}

void linkLabelEnter(QWidget *sender) { setLinkLook(sender, 0xFF0000, true); }
void linkLabelLeave(QWidget *sender) { setLinkLook(sender, 0x800000, false); }
