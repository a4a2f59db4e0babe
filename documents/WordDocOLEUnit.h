#pragma once
// Filling Word templates: one open document with its last inserted table, as
// the Word route of the receipts uses it (open a temporary copy of the
// template, find and replace placeholder texts, insert a list as a table,
// save as PDF or DOCX).
//
// Word itself is not used: platform/Word fills the .docx directly, so
// filling is always possible and Word counts as available. PDF (and .doc or
// .rtf templates, turned into .docx first) need LibreOffice; without it the
// filled .docx is the document, and the caller tells the user so.
//
// Differences to driving Word: a replacement is not cut at 255 characters
// (that was a limit of Word's automation, not of documents), and nothing
// runs between documents, so keeping "Word" running for a batch only keeps
// the flag.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Word.h"

class TTable;

// Word's save formats.
inline constexpr int32_t wdFormatDocumentDefault = 16;
inline constexpr int32_t wdFormatPDF = 17;

// Word availability: 0 not yet checked, 1 not available, 2 available.
extern int32_t wordState;
extern bool keepWordRunning;

class TWordOLE {
 public:
  TWordOLE();
  ~TWordOLE();

  std::string fileName;  // the open document's file
  // The reason of the last failure, for the message the caller shows.
  std::string lastError;
  // Why the last open failed, as a kind with its limit (rfNone when it
  // did not fail on the file): for a message naming another file.
  TSpreadsheetFault lastFault = rfNone;
  int64_t lastFaultLimit = 0;

  // Always true: filling needs nothing outside the program.
  bool start();
  // Opens the document (a .doc or .rtf through LibreOffice, converted into
  // the instance's temporary folder first); false without a file name, for a
  // missing file or one that cannot be read. readOnly has no effect: the
  // file itself is never written, only saved under another name.
  bool open(const std::string &file, bool readOnly);
  void closeDocument();
  bool find(const std::string &text);
  // Every occurrence, at once; true when any was replaced.
  bool replaceAll(const std::string &searchText, const std::string &replacement);
  // The table (header rows bold, numbers right) where the last found text
  // is: true for no table, false without a document or for a table of 0
  // rows or columns. A "#" of a cell's text goes in as hashStandIn when
  // that is not 0.
  bool insertTable(const TTable *table, char hashStandIn = 0);
  // Saves as DOCX (16) or PDF (17; through LibreOffice). An existing file of
  // that name is replaced only by a good result.
  bool saveAs(const std::string &file, int32_t format);

 private:
  std::unique_ptr<TDocxDocument> doc_;
  std::string lastFound_;
};

// wordState 2 (filling works without Word); the first check sets it.
bool isWordAvailable();
void setKeepWordRunning(bool flag);
// The text shown when LibreOffice is not there or failed: for a PDF (the
// document stays a .docx) or for a .doc or .rtf template.
std::string officeConversionMessage(const std::string &detail, bool templateFormat);
