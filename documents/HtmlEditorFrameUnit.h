#pragma once
// The template editor: a print template's name, either a Word file or HTML
// source, page margins, help on placeholders and logos, a preview that
// prints the current order with the unsaved template, and the actions around
// the Word file (choose it, show its folder, move it into the data folder,
// save the shipped default template as a start). Confirming saves the
// template as a record of class 69 and makes it the order's template.
//
// THtmlEditorFrame is the editor's logic and state; the window
// (documents/ui/HtmlEditorFrameUnitUi, a QPlainTextEdit with an HTML
// highlighter) shows it. The HTML editor's change stamp changes with every
// edit; the window keeps htmlText and editStamp up to date.
//
// Rights: opening the editor, saving and deleting a template need the right
// to configure prints, checked when the command runs.

#include <cstdint>
#include <string>

#include "documents/PrintSettingsUnit.h"

class THtmlEditorFrame {
 public:
  explicit THtmlEditorFrame(TPrintOrder *order) : order(order) {}

  TPrintOrder *order;
  TTemplateDsRec ds;     // the template as loaded (or last saved)
  std::string title;     // "Druckvorlage" [": " suffix]

  std::string nameText;  // "NameEd"
  bool wordMode = false; // "WordFileRadio" checked, else "HtmlRadio"
  std::string filenameText;  // "FilenameEd": the Word file, or phrase 209
  bool filenameIsNone = true;  // filenameText holds phrase 209, no file
  std::string fileLabel1, fileLabel2;
  bool showFolderEnabled = true, moveFileEnabled = false, saveDefaultEnabled = true;
  std::string systemLabel;  // empty, or the hint that Word is not available
  std::string marginLeft, marginRight, marginTop, marginBottom;
  bool marginsVisible = false;
  bool logoVisible = false;
  std::string htmlText;     // the HTML editor's text
  uint64_t editStamp = 0;   // the HTML editor's change stamp
  bool previewEnabled = true;
  bool windowEnabled = true;
  bool markedForSave = false;
  int modalResult = 0;

  void loadTemplate(int64_t templateId);
  // The file labels and buttons for the Word file (see the .cpp).
  void showWordFileState(const std::string &fileName);
  void collectTemplate(TTemplateDsRec &rec) const;
  // Writes the template (nothing without a name or when unchanged) and
  // makes it the order's template.
  void saveTemplate(TTemplateDsRec &rec);

  // The help texts of the HTML mode and the logo panel.
  std::string htmlInfoText() const;
  std::string logoText() const;

  void newBtnClick();
  void deleteBtnClick();
  void wordFileRadioClick();
  void htmlRadioClick();
  void placeholdersBtnClick();
  void previewBtnClick();
  void selectWordFileBtnClick();
  void showFolderBtnClick();
  void moveFileBtnClick();
  void saveDefaultFileAsBtnClick();
  // The close handler: false keeps the window open; result may become 1
  // when the person chooses to save.
  bool closeQuery(int &result);
  void afterClose();
};

// True when a margin edit's text is not a number from 0 to 99 (shown red).
bool marginEditIsInvalid(const std::string &text);
// An HTML with a non-blank character must hold "<html", "</html>", "<body"
// and "</body>" (any case); otherwise incomplete (phrase 219 with showError).
bool htmlLooksComplete(const std::string &html, bool showError);

// Opens the editor on the template for the order and runs it modally; its
// result (1 saved). 11 without right, order or window.
int runTemplateEditor(int64_t templateId, TPrintOrder *order, const std::string &titleSuffix);
