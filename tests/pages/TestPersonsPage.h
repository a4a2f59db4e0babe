/*
 * Keeps the persons page's input in one plain TPersonFields: what the page shows lands in input,
 * and what it reads comes from there, so a test types by changing input between two commands. The
 * drawing hooks are empty, while selectedRow and numberWarnings let a test steer and observe the
 * page.
 */
#pragma once

// The persons page without windows, for the tests that drive its commands.

#include <string>

#include "pages/FramePersonsUnit.h"
#include "tests/pages/PagesTestSupport.h"

class TTestPersons : public TFramePersonsCore {
 public:
  TTestMotherView motherView;
  TPersonFields input;
  int32_t selectedRow = -1;  // of the holdings table
  int32_t numberWarnings = 0;
  TTestPersons() {
    // The base holds a pointer into this very object, so a copy would still point at the
    // original's motherView.
    view = &motherView;
    motherView.list.setKinds(5, 0);
  }
  void applyLanguage() override {}
  bool holdingGridFocused() const override { return false; }
  void applyHolderTerms() override {}
  void updateLinkedFilesLabel() override {}

 protected:
  TPersonFields readInput() const override { return input; }
  void showInput(const TPersonFields &shown) override { input = shown; }
  void setNumberText(const std::string &) override {}
  void showHoldings() override {}
  int32_t selectedTableRow() const override { return selectedRow; }
  void selectTableRow(int32_t) override {}
  void showDoorsAndRooms() override {}
  bool ghsDetailed() const override { return false; }
  void showPhoto() override {}
  void hidePhoto(bool) override {}
  bool warnNumberInUse(const std::string &) override {
    ++numberWarnings;
    return false;
  }
  void addReturnsToBasket(const TDoneTransfersList *) override {}
  void setViewEditable(bool) override {}
};
