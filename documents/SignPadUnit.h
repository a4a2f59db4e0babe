#pragma once
// Signing a PDF on a signature pad: which vendor's signing program is
// installed, and starting the first of them (by the priority StepOver, Wacom,
// signotec, pDoc Signer) on the PDF. platform/SignaturePad finds and starts
// the programs; this unit chooses, writes the job files and asks the person
// to close a StepOver program that still runs.
//
// Nothing is shown when a program, folder or file is missing: the call gives
// false and the caller opens the PDF normally.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SignaturePad.h"

// The program's fixed pad choice: 0 no pad, 2 Wacom, 3 StepOver, 4 signotec,
// 5 pDoc Signer, any other value detects every installed program.
inline constexpr int32_t signaturePadChoice = 1;

// For the choices 2 to 5 the flag of that vendor when its program is found,
// else 0; 0 for choice 0; the flags of all programs found otherwise.
int32_t signaturePadFlags(int32_t choice);
// signaturePadFlags(signaturePadChoice) is not 0.
bool isSignaturePadInstalled();
// Starts the first program among the flags on the PDF; true when started.
bool signPdf(const std::string &pdfFile, const std::string &reason, bool autostart);

bool signWithStepOver(const std::string &pdfFile, const std::string &reason, bool autostart);
bool signWithWacom(const std::string &pdfFile);
// Writes the StepOver signature set from the program's "System/StepOver.sss";
// false when there is no such file or the target cannot be written.
bool tryMakeSSSFile(const std::string &target);

// The reason passed to StepOver for a transfer kind: 1 "Order", 2
// "Issuance", 3 "Return", 4 "Damaged", 5 "Lost", 6 "Found", 7 "NotDamaged",
// others ''.
std::string signReasonOfTransferKind(int32_t kind);

// The names of the StepOver programs running now (the user's processes);
// tests replace it.
extern std::vector<std::string> (*runningStepOverPrograms)();

// Program locations are looked up once per run (an empty one again next
// time); tests forget them.
void forgetSignaturePadPrograms();
