#pragma once
// The print-or-export window: before a document is made the user chooses
// what is printed ("what" options), the file type (spreadsheet, Word
// document, PDF), the print template, landscape pages, the list columns and
// whether the PDF is signed on a signature pad. The choices go into the
// caller's print order.
//
// TPrintSelectFrame is the window's logic and state; the window
// (documents/ui/PrintSelectUnitUi) shows it and forwards every change and
// the closing to it. Callers fill it in a fixed order:
//   createPrintSelectWindow, clearWhatOptions, addWhatOption ..., setColumns,
//   fillTemplateCombo, finishLayout, runPrintSelectWindow (1 = confirmed).
//
// printListTable prints a list frame's table through this window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/PrintSettingsUnit.h"
#include "documents/PrintTemplatesUnit.h"

class TTable;
class TTableCols;

// A "what" option; its tag is 0..255, plus 1024 for an option that shows the
// field list when chosen.
struct TWhatOption {
  std::string caption;
  int32_t tag = 0;
  bool enabled = true;
  bool checked = false;
};
inline constexpr int32_t showsFieldsFlag = 1024;

class TPrintSelectFrame {
 public:
  explicit TPrintSelectFrame(TPrintOrder *order) : order(order) {}

  TPrintOrder *order;
  std::string title = "Drucken oder exportieren";

  // "WhatBox"
  std::vector<TWhatOption> whatOptions;
  // "FieldsBox": one item per column (the columns are not owned).
  TTableCols *columns = nullptr;
  std::vector<bool> fieldChecked;
  bool fieldsVisible = false;
  // "FileTypeBox"
  bool excelChecked = false, wordChecked = false, pdfChecked = true;
  bool excelEnabled = true, wordEnabled = true;
  bool signPadChecked = true, signAutostartChecked = true;
  std::vector<TTemplateListItem> templates;
  int32_t templateIndex = -1;  // -1: none chosen
  bool templateComboEnabled = true;
  bool landscapeChecked = false;
  bool landscapeEnabled = true;
  bool templateEdBtnEnabled = true;
  // Disabled while a template is being prepared or edited.
  bool windowEnabled = true;
  bool windowVisible = true;

  void clearWhatOptions();
  void addWhatOption(const std::string &caption, int32_t tag, bool enabled, bool showsFields, bool checked);
  void setColumns(TTableCols *newColumns);
  void fillTemplateCombo(int64_t selectedTemplateId);
  // Unchecks the pad when no pad program is installed and takes the current
  // template into the order.
  void finishLayout();
  // The main menu's export of a list: the spreadsheet chosen, its file
  // proposed in the data folder, where the menu's message says it goes.
  void preselectListExport();

  // The handlers.
  void pdfRadioChange();
  void checkWhatOption(int32_t index);
  void templateComboSelect();
  void templateEdBtnClick();
  // The close handler: false keeps the window open.
  bool closeQuery(int modalResult);

  void copyChoicesToOrder();
  int64_t selectedTemplateId() const;
  // The low byte of the checked option's tag (0 when none).
  int32_t checkedWhat() const;
};

// A new frame for the order; nullptr when no window can be shown. The pad is
// unchecked when not allowed or switched off in the settings.
std::unique_ptr<TPrintSelectFrame> createPrintSelectWindow(TPrintOrder *order, bool allowSignPad);
// Runs the window modally; its result (1 confirmed).
int runPrintSelectWindow(TPrintSelectFrame &frame);

// Prints or exports a list frame's table (rights: printing lists).
void printListTable(TTable *table);
