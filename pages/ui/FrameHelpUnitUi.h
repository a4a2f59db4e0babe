#pragma once
// The help page (tab 12): one HTML viewer for the program's run, bound to
// the help address buffer, with a button back to the page the user came
// from. The file choice is pages/FrameHelpUnit.

#include <QFrame>

#include "shell/PageFramesUnit.h"

class QPushButton;
class TAWebBrowser;
class TUrlBuffer;

class TFrameHelp : public QFrame, public TPage {
  Q_OBJECT
 public:
  explicit TFrameHelp(QWidget *parent = nullptr);
  ~TFrameHelp() override;
  QFrame *HelpTopPanel;
  QPushButton *HelpBackBtn;

  // Creates the viewer once and shows the buffered page (or the start page).
  void setupPage() override;
  TAWebBrowser *viewer() const;
};

// The help address buffer the page binds its viewer to: the main window's,
// once it installs a source; a buffer of the page's own until then.
using THelpBufferSource = TUrlBuffer *(*)();
void setHelpBufferSource(THelpBufferSource source);
TUrlBuffer *helpAddressBuffer();

QWidget *createFrameHelp(QWidget *owner);
