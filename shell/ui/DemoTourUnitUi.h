#pragma once
// The window half of the demo tour (shell/DemoTourUnit): the yellow panel
// with the step's text and its two buttons over the page area of the main
// window, and the four yellow bars that outline a control of a page. The
// controls are found by their object names on the real pages.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "shell/DemoTourUnit.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class TDemoTourUi : public QObject, public TDemoTourView {
  Q_OBJECT
 public:
  // The panel and the bars are children of host (the main window's form).
  explicit TDemoTourUi(QWidget *host);
  ~TDemoTourUi() override;

  QPointer<QWidget> host;
  // The page area in host coordinates: below the tab row "PageControl" to
  // the bottom of the host unless set.
  std::function<QRect()> pageArea;
  TDemoTour tour{this};
  QFrame *TourPanel;
  QPushButton *NextBtn, *EndBtn;
  std::array<QFrame *, 4> bars{};  // top, left, right, bottom
  std::vector<QLabel *> labels;
  uint8_t mode = 0;
  QPointer<QWidget> target, secondTarget;
  // A step outlines its target (shown while the target's page is).
  bool outlined = false;

  // Places the panel, the buttons and the outline.
  void layout();

  // ---- TDemoTourView ----
  bool showTab(int32_t tab) override;
  void hideTab(int32_t tab) override;
  void selectFirstEntry(int32_t tab) override;
  void showText(uint8_t mode, const std::vector<std::string> &lines) override;
  bool outline(const TTourTarget &target, const TTourTarget &second) override;
  void removeOutline() override;
  void hidePanel() override;
  void setNextButton(bool enabled) override;
  bool showAllDoors(bool &checked) override;
  void setShowAllDoors(bool checked) override;
  void refreshAllPages() override;
  void showDemoDatabaseNotice() override;
  void cancelEdits() override;
  bool warnIfEditing() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The panel and the outline on top of the window's other children.
  void raiseOverlay();
  void watchTargets(bool watch);
};

// The control of a page by its object name; nullptr when the page or the
// control is not there.
QWidget *tourTargetWidget(const TTourTarget &target);

// The one tour of the main window.
TDemoTourUi *createDemoTourObject(QWidget *mainForm);
TDemoTourUi *demoTourObject();
bool startDemoTour();
void endDemoTour();
void layoutDemoTour();
void retranslateDemoTour();
