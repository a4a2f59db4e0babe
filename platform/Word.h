#pragma once
// Word documents filled without Word: a .docx is a zip package whose main
// text (word/document.xml) is read with libzip and pugixml, changed and
// written back; every other part of the package stays as it was. Office
// formats that are not .docx (.doc, .rtf), and PDF from a .docx, go through
// LibreOffice ("soffice --headless --convert-to"), when it is installed.
//
// Finding and replacing works as Word's own Find does: a placeholder is
// found within one paragraph even when Word split it over several runs
// ("#Da" "tum#"), and without regard to case (ASCII letters). The
// replacement takes the format of the run the placeholder starts in; line
// breaks in it become line breaks of that run.
//
// Converting: soffice gets an argument vector, a private profile folder (so
// that a running LibreOffice of the user neither blocks nor answers for it)
// and a time limit, and writes into a fresh empty folder. It exits with 0
// also when it failed, so the result counts only when the expected file is
// there, new and not empty. While it runs, the caller's pump is called about
// every 50 ms, so that a window stays painted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Spreadsheet.h"

// A table to insert: rows of cells; a header cell is bold, a right-aligned
// cell's paragraph is aligned right.
struct TDocxCell {
  std::string text;
  bool bold = false;
  bool rightAlign = false;
};
using TDocxTable = std::vector<std::vector<TDocxCell>>;

class TDocxDocument {
 public:
  TDocxDocument();
  ~TDocxDocument();
  TDocxDocument(const TDocxDocument &) = delete;
  TDocxDocument &operator=(const TDocxDocument &) = delete;

  // Reads the package and its main text; false (error and fault set) when
  // the file is no readable .docx or is beyond the limits: the file at most
  // maxPackageBytes, its main text unpacked at most maxMainPartBytes
  // (checked against the declared size and again while unpacking).
  static constexpr int64_t maxPackageBytes = int64_t(256) << 20;
  static constexpr int64_t maxMainPartBytes = int64_t(128) << 20;
  bool open(const std::string &fileName);
  void close();
  bool isOpen() const;
  const std::string &fileName() const;
  // The reason in English (for logs), and as a kind with its limit for the
  // person's message: rfUnreadable, rfDamaged, rfPassword, rfFileTooLarge,
  // rfPartTooLarge, rfTooMuchText.
  const std::string &error() const;
  TSpreadsheetFault fault() const;
  int64_t faultLimit() const;

  // Whether the text occurs in a paragraph (case-insensitive, across runs).
  bool find(const std::string &text) const;
  // Replaces every occurrence; the number replaced.
  int32_t replaceAll(const std::string &search, const std::string &replacement);
  // Puts the table where the text first occurs: the text is removed and the
  // table follows its paragraph (single borders, columns fitted to the
  // content). False when the text is not found or the table is empty.
  bool insertTableAt(const std::string &search, const TDocxTable &table);
  // Writes the package with the changed text as a new file (temporary file,
  // renamed over the target); false (error set) on failure.
  bool saveAs(const std::string &fileName);

  // The main text's plain words (w:t contents, one paragraph per line), for tests.
  std::string plainText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TOfficeConversion {
  std::string sourceFile;
  std::string format;         // "pdf" or "docx"
  std::string workFolder;     // the output folder and the private profile go below it
  int timeoutMs = 120000;
  std::function<void()> pump;  // called while the converter runs
};

// Why a conversion gave no file; the caller words it for the person.
enum TOfficeFault : uint8_t {
  ofNone = 0,
  ofNotInstalled = 1,  // no soffice found
  ofNoWorkFolder = 2,  // no output folder below the work folder
  ofNotStarted = 3,    // soffice could not be started
  ofTimedOut = 4,      // soffice ran longer than the job allows
  ofNotConverted = 5,  // soffice ended without a new, non-empty file
};

// soffice's path ('' when not installed). The program name can be changed
// for tests with the environment variable VAULTRA_SOFFICE.
std::string officeConverterPath();
bool isOfficeConverterInstalled();
// Converts the file; the produced file's path, '' when the converter is
// missing, failed, ran too long or left no new, non-empty file (error set,
// in English for logs; fault, when given, says which).
std::string convertWithOffice(const TOfficeConversion &job, std::string &error, TOfficeFault *fault = nullptr);
