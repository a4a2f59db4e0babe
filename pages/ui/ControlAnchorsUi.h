/*
 * Lets the control anchors read and set the geometry of Qt widgets as plain integers. A page asks
 * its TWidgetAnchors for a widget's adapter, which is made on the first request and kept as long
 * as the TWidgetAnchors object; the widget itself is not owned here.
 */
#pragma once
// Widgets as the control anchors see them (pages/ControlAnchors): one
// adapter per widget, owned by the page that registers it.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

#include "pages/ControlAnchors.h"

class TWidgetAnchor : public TAnchorControl {
 public:
  explicit TWidgetAnchor(QWidget *widget) : widget_(widget) {}
  // Once the widget is destroyed the getters give 0 and the setters do nothing.
  int32_t left() const override { return widget_ ? widget_->x() : 0; }
  int32_t top() const override { return widget_ ? widget_->y() : 0; }
  int32_t width() const override { return widget_ ? widget_->width() : 0; }
  int32_t height() const override { return widget_ ? widget_->height() : 0; }
  void setLeft(int32_t value) override {
    // Qt moves and resizes in pairs, so each setter passes the other value back unchanged.
    if (widget_) widget_->move(value, widget_->y());
  }
  void setTop(int32_t value) override {
    if (widget_) widget_->move(widget_->x(), value);
  }
  void setWidth(int32_t value) override {
    if (widget_) widget_->resize(value, widget_->height());
  }
  void setHeight(int32_t value) override {
    if (widget_) widget_->resize(widget_->width(), value);
  }

 private:
  QPointer<QWidget> widget_;
};

// The adapters of one page.
class TWidgetAnchors {
 public:
  TAnchorControl *of(QWidget *widget) {
    if (!widget) return nullptr;
    // An unknown widget gets an empty slot that is filled in the next line. The caller must not
    // delete the adapter returned.
    auto &slot = adapters_[widget];
    if (!slot) slot = std::make_unique<TWidgetAnchor>(widget);
    return slot.get();
  }

 private:
  std::map<QWidget *, std::unique_ptr<TWidgetAnchor>> adapters_;
};
