#pragma once
// Signing programs of signature pads, found through the machine hive of the
// registry (platform/Registry: its "LocalMachine" folder) and started on a
// PDF as processes of their own.
//
// The program does not talk to a pad: it finds an installed signing program
// of one of four vendors and starts it with an argument vector (never a
// shell line), working folder the program's folder, without waiting. A
// program counts only when its file exists and may be run. The signing
// program signs the PDF in place or writes a signed copy named like the PDF
// with ".out.pdf" appended.
//
// Registry keys read (all in the machine hive, read-only):
//   StepOver   the first sub-key whose name holds "eSignatureOffice" (else
//              "eSignatureSuite") of "\SOFTWARE\WOW6432Node\StepOver", else of
//              "\SOFTWARE\StepOver"; its string value "Path"
//   Wacom      "\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\WacomGSS_signpro.exe",
//              default value
//   signotec   "\SOFTWARE\signotec\signoSign2", default value
//   pDoc       "\SOFTWARE\WOW6432Node\pDoc Signer", value "Setup Path" + "/pDoc Signer.exe"
// A string value counts when it is a string or an expandable string.

#include <cstdint>
#include <string>
#include <vector>

enum TSignaturePadVendor : int32_t {
  spStepOver = 8,
  spWacom = 4,
  spSignotec = 16,
  spPDocSigner = 32,
};

// The vendor's program file from the registry; '' when it is not installed
// (or its file is missing or not executable). Not remembered here.
std::string locateSignaturePadProgram(TSignaturePadVendor vendor);

// Starts the program on the arguments, working folder the program's folder,
// without waiting; true when the process was created.
bool startSignaturePadProgram(const std::string &program, const std::vector<std::string> &args);

// The job file of Wacom's signing program for the PDF, as that program reads
// it (UTF-8, CR LF line ends, see the .cpp for the layout).
std::string wacomJobText(const std::string &pdfFile);
// A text as a JSON string literal (quotes included): backslash and double
// quote escaped, control characters as \b \t \n \f \r or \u00XX; "/" stays.
std::string jsonStringLiteral(const std::string &text);

// The names of the user's running processes whose name or command line holds
// one of the words (the running StepOver program, which must be closed
// before it is started again).
std::vector<std::string> runningProcessesWith(const std::vector<std::string> &words);
