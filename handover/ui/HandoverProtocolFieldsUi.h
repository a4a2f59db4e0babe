#pragma once
// The chooser of the loan overview's columns ("Ausleihübersicht"): the
// field-choice frame of the documents side filled with the holding fields
// (handover/HandoverProtocolFieldsUnit), shown modally on the main window.
// Saving stores the choice for the database and refreshes all pages.

#include "documents/PrintFieldsFrameUnit.h"

class QWidget;
class TWindowFrame;

class THandoverProtocolFieldsFrame : public TPrintFieldsFrame {
 public:
  // The window that hosts the frame while it is shown; nullptr otherwise.
  TWindowFrame *window = nullptr;

  // The catalogue with the stored choice (or the default) applied.
  void loadFields();
  // Stores the choice and closes the hosting window.
  void saveBtnClick() override;
};

// Shows the chooser modally on the parent (a content form) and returns when
// it is closed; nothing for a nullptr frame, a frame already shown or a
// parent that is no content form.
void showLoanOverviewFieldsWindow(THandoverProtocolFieldsFrame *frame, QWidget *parentForm);
