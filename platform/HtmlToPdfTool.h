#pragma once
// The outside HTML-to-PDF route: the "wkhtmltopdf" command, when it is
// installed and chosen.
//
// The command gets an argument vector (never a shell line), JavaScript off
// and local file access off except for the folders the caller allows (the
// folder of the temporary HTML files, so that pictures beside them load). A
// conversion that does not end within the time limit is killed.

#include <functional>
#include <string>
#include <vector>

struct THtmlToPdfToolSettings {
  std::string outFile;           // the PDF to write
  bool landscape = false;
  std::string marginLeft = "0", marginRight = "0", marginTop = "0", marginBottom = "0";  // millimetres as texts
  std::string headerLeft = "[title]";
  std::string headerRight = "[date]";
  std::string headerSpacing = "2";
  std::string footerRight = "[page]/[topage]";
  std::string footerSpacing = "2";
  std::vector<std::string> allowedFolders;  // local files readable by the page
  int timeoutMs = 120000;
  // Called about every 50 ms while the command runs (keeps the windows
  // painted); none: the call just waits.
  std::function<void()> pump;
};

// The command's path ("" when it is not installed). The program name can be
// changed for tests with the environment variable VAULTRA_WKHTMLTOPDF.
std::string htmlToPdfToolPath();
bool isHtmlToPdfToolInstalled();

// The argument vector for the pages (exposed for tests).
std::vector<std::string> htmlToPdfToolArguments(const std::vector<std::string> &pages,
                                                const THtmlToPdfToolSettings &settings);

// Runs the command on the pages into a fresh temporary file beside outFile;
// true when it ended with 0 (or 1: a resource of a page failed to load) and
// wrote a file that starts as a PDF, which then replaces outFile (flushed,
// renamed, folder flushed). False leaves an existing outFile as it was: also
// when outFile may not be written.
bool runHtmlToPdfTool(const std::vector<std::string> &pages, const THtmlToPdfToolSettings &settings);
