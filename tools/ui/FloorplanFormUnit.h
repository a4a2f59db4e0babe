#pragma once
// The floor plan window: the doors page's floor plan frame, moved into a
// maximised modal window for a large view and put back when it closes, and
// the entry points that open it for a floor or for a door.
//
// The frame belongs to the doors page, which registers it when it makes it
// (setDoorsPageFloorPlanFrame). Without a doors page the window shows a
// frame of its own.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>

class QVBoxLayout;
class TFloorPlanFrame;

class TFloorplanForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFloorplanForm(QWidget *parent = nullptr);
  ~TFloorplanForm() override;
  // The frame hosted while the window is open (not owned).
  QPointer<TFloorPlanFrame> frame;
  QVBoxLayout *layout = nullptr;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;
};

// The one window, made on first use.
TFloorplanForm *ensureFloorplanForm();
// The window that hosts the frame, or nullptr (the frame sits on its page).
QWidget *floorplanFormHosting(const QWidget *frame);

// Shows the frame in the window until the window is closed; the frame then
// returns to its parent with its old bounds and visibility.
void showFullScreen(TFloorPlanFrame *frame);
// Shows the floor's plan in the window; nothing when the floor has no plan
// picture, unless evenWithoutPicture. True when the window was shown.
bool showFloorplanWindow(int64_t building, const std::string &floor, int64_t door, bool evenWithoutPicture);
// Shows the plan that holds the door's symbol, the symbol selected; with
// fallBack the door's own floor when no plan holds it.
bool showDoorInFloorplan(int64_t door, bool fallBack);

// The doors page's floor plan frame (nullptr when it goes); the page calls
// it when it makes its frame.
void setDoorsPageFloorPlanFrame(TFloorPlanFrame *frame);
// The frame the window shows: the doors page's, else one of its own.
TFloorPlanFrame *floorPlanFrameForWindow();

// A forced logout: the window and the properties dialog close.
void closeFloorplanWindows();
