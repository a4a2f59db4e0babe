#pragma once
// Small helpers the page windows share.

#include <QToolButton>
#include <QWidget>

// Makes the child fill the tab page.
void fillTabWith(QWidget *sheet, QWidget *child);

// A page's text button: at least a given width, yet never narrower than its
// text in the language in force (a fixed minimum width would let a layout
// squeeze a longer translation).
class TPageButton : public QToolButton {
 public:
  TPageButton(QWidget *parent, int leastWidth) : QToolButton(parent), leastWidth_(leastWidth) {}
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int leastWidth_;
};
