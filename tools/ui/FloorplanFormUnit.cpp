#include "tools/ui/FloorplanFormUnit.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/ui/FloorplanFrameUnitUi.h"
#include "tools/ui/FloorplanPropsFormUnit.h"

namespace {
QPointer<TFloorplanForm> theForm;
QPointer<TFloorPlanFrame> pageFrame;
QPointer<TFloorPlanFrame> ownFrame;
}  // namespace

TFloorplanForm::TFloorplanForm(QWidget *parent) : QDialog(parent) {
  setObjectName("FloorplanForm");
  setWindowTitle(" Grundriss");
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  translateForm(this);
}

TFloorplanForm::~TFloorplanForm() { removeFormTranslator(this); }

void TFloorplanForm::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_F1) {
    openWebLink(trimStr(getPhraseByID(18)));
    event->accept();
    return;
  }
  if (frame && (frame->keyDown(event->key()) || frame->keyPress(event->text()))) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape closes the window
}

void TFloorplanForm::changeEvent(QEvent *event) {
  // Minimising the window minimises the whole program with it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && appMainWindow && appMainWindow != this)
    appMainWindow->showMinimized();
  QDialog::changeEvent(event);
}

TFloorplanForm *ensureFloorplanForm() {
  if (!theForm) {
    theForm = new TFloorplanForm(appMainWindow.data());
    zoomFormOrFrame(theForm, 1);
  }
  return theForm;
}

// The box layout, at any depth below the given one, that holds the widget,
// and the widget's place in it.
static QBoxLayout *boxHolding(QLayout *layout, const QWidget *widget, int &index) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem *item = layout->itemAt(i);
    if (item->widget() == widget) {
      index = i;
      if (auto *box = qobject_cast<QBoxLayout *>(layout)) return box;
    } else if (QBoxLayout *inner = boxHolding(item->layout(), widget, index)) {
      return inner;
    }
  }
  return nullptr;
}

QWidget *floorplanFormHosting(const QWidget *frame) {
  if (!frame || !theForm || frame->parentWidget() != theForm.data()) return nullptr;
  return theForm;
}

void showFullScreen(TFloorPlanFrame *frame) {
  if (!frame) return;
  TFloorplanForm *form = ensureFloorplanForm();
  const QRect bounds = frame->geometry();
  QWidget *oldParent = frame->parentWidget();
  // The frame goes back to its own place, which may be in a column nested
  // in its page's layout, with its share of the room.
  int layoutIndex = -1;
  QPointer<QBoxLayout> oldBox = oldParent ? boxHolding(oldParent->layout(), frame, layoutIndex) : nullptr;
  const int stretch = oldBox ? oldBox->stretch(layoutIndex) : 0;
  const bool wasVisible = frame->isVisible();

  form->frame = frame;
  frame->setParent(form);
  form->layout->addWidget(frame);
  frame->show();
  frame->FullScreenBtn->setEnabled(wasVisible);
  frame->TopPanel2->show();
  if (frame->HouseCombo->count() == 0) {
    TComboChoiceBox houses(frame->HouseCombo);
    fillBuildingComboByKeysystem(&houses, 0, 0);
    frame->HouseCombo->setCurrentIndex(-1);
  }
  // A window without a size of its own is sized to its layout when it
  // opens, and the window system then takes that size instead of the
  // maximised one: it gets the work area first.
  if (!form->testAttribute(Qt::WA_Resized) && !form->isMaximized()) form->resize(workAreaOf(form).size());
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->exec();

  form->layout->removeWidget(frame);
  form->frame = nullptr;
  frame->TopPanel2->hide();
  frame->FullScreenBtn->setEnabled(true);
  frame->setParent(oldParent);
  if (oldBox && layoutIndex >= 0)
    oldBox->insertWidget(std::min(layoutIndex, oldBox->count()), frame, stretch);
  else
    frame->setGeometry(bounds);
  frame->setVisible(wasVisible);
  // Back on the doors page: the door being edited there shows its symbol.
  if (wasVisible && FrameDoors2 && FrameDoors2->isEditing() && FrameDoors2->currentId() != 0)
    frame->selectDoorSymbol(FrameDoors2->currentId(), true);
}

void setDoorsPageFloorPlanFrame(TFloorPlanFrame *frame) { pageFrame = frame; }

TFloorPlanFrame *floorPlanFrameForWindow() {
  createPageFrame(tabDoors);
  if (pageFrame) return pageFrame;
  if (!ownFrame) {
    ownFrame = new TFloorPlanFrame(ensureFloorplanForm());
    ownFrame->hide();
    ownFrame->setup();
  }
  return ownFrame;
}

bool showFloorplanWindow(int64_t building, const std::string &floor, int64_t door, bool evenWithoutPicture) {
  if (!evenWithoutPicture) {
    std::string file;
    floorplanPictureFile(file, building, floor);
    if (!fileExistsW(file)) return false;
  }
  TFloorPlanFrame *frame = floorPlanFrameForWindow();
  frame->showPlan(building, floor, door, appMainWindow.data());
  showFullScreen(frame);
  return true;
}

bool showDoorInFloorplan(int64_t door, bool fallBack) {
  int64_t building = 0;
  std::string floor;
  if (!floorOfDoorForPlan(door, fallBack, building, floor)) return false;
  return showFloorplanWindow(building, floor, door, false);
}

void closeFloorplanWindows() {
  if (floorplanPropsForm) floorplanPropsForm->reject();
  if (theForm && theForm->isVisible()) theForm->reject();
}
