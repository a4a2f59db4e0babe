#pragma once
// HTML text to PDF, by one of two routes:
//  - the own engine (renderHtmlToPdf): the element list, style sheets, draw
//    tree and PDF adapter of this folder, writing into a memory buffer;
//  - the outside route (convertHtmlTextsToPdf): temporary HTML files
//    converted by the wkhtmltopdf command (platform/HtmlToPdfTool) when it is
//    installed and chosen; without it the own engine writes the file.
//
// The own engine collects every diagnostic in the error list of the
// rendering and returns them as errorText; it never stops on them. The PDF's
// creation date is the program clock's UTC time (sysNowUTC), so the same
// input at the same clock gives the same bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"

// The job of the own-engine route.
struct TRenderOrder {
  std::string html;          // UTF-8
  bool landscape = false;
  int32_t marginTop = 0;     // whole millimetres
  int32_t marginRight = 0;
  int32_t marginBottom = 0;
  int32_t marginLeft = 0;
  // Receives the PDF bytes; created by the engine when none is given.
  std::unique_ptr<std::string> pdfStream;
  // "Error parseHtml()" or the diagnostics of the run, one per line.
  std::string errorText;
  // Reports the rendering's progress to the progress hook (a long list
  // printed under a wait panel).
  bool reportProgress = false;
};

// Renders the order's HTML; result rOk or an error code of 10 and above.
void renderHtmlToPdf(TRenderOrder &order, TStandardResult &result);
// Writes all bytes of pdfStream as the file; false for an empty name, no
// stream or a failed write.
bool saveRenderedPdf(const TRenderOrder &order, const std::string &fileName);

// What the outside route needs of a print order. The margin texts are those
// of the order's print margins (millimetres as texts, "22" -> 22mm).
struct THtmlToPdfJob {
  std::string pdfFile;            // absolute path; empty: a temporary file is made
  bool pdfIsTemporary = false;    // set when the route made the name
  TFileStamp pdfStamp;            // of a temporary PDF after success
  bool landscape = false;
  std::string marginLeft, marginRight, marginTop, marginBottom;
  std::string headerLeft = "[title]";
  std::string headerRight = "[date]";
  std::string headerSpacing = "2";
  std::string footerRight = "[page]/[topage]";
  std::string footerSpacing = "2";
  // The display scale factor of the zoom environment; 0 = not set (a
  // message, then 1.0).
  double zoomFactor = 0;
  // Use the wkhtmltopdf command when it is installed; false (or not
  // installed): the own engine.
  bool useTool = true;
  // Reports the own engine's progress to the progress hook (a long list
  // printed under a wait panel).
  bool reportProgress = false;
};

// The outside route for one text.
bool convertHtmlTextToPdf(const std::string &htmlText, THtmlToPdfJob *job);
// The outside route for several texts that end up as one PDF. Empty texts
// are skipped; no text left gives false.
bool convertHtmlTextsToPdf(const std::vector<std::string> *texts, THtmlToPdfJob *job);
// Converts existing HTML files with the command (false when the command is
// missing or fails, or pdfFile is not a valid absolute path).
bool convertHtmlFileToPdf(const std::vector<std::string> *fileNames, THtmlToPdfJob *job);
// True when the outside converter is there to be used.
bool isHtmlToPdfLibraryLoaded();
// Nothing to release: the command runs once per conversion.
void releaseHtmlToPdfLibrary();

// Multiplies every "font-size" number of the text by the factor (nothing for
// 0 or 1); the number of declarations found.
int32_t scaleCssFontSizes(std::string &text, double factor);

// The millimetre number of a margin text, 0 when it is not a number.
int32_t marginTextToInt(const std::string &text);
