/*
 * Picks a signing program and starts it on a PDF. signPdf turns the fixed pad choice into vendor
 * flags and hands the file to one vendor's start routine, which fetches the program path again
 * through the shared knownPrograms table. That table is filled on first use, so the second fetch
 * costs no new search. StepOver first needs its running programs closed and may get a signature
 * set; Wacom gets its PDF through a job file; the other two take the PDF as a plain argument.
 */
#include "documents/SignPadUnit.h"

#include <array>
#include <filesystem>

#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "platform/ShellFolders.h"

namespace {

// Remembered program files by vendor; an empty one is looked up again.
struct TKnownProgram {
  TSignaturePadVendor vendor;
  std::string file;
};
std::array<TKnownProgram, 4> knownPrograms = {
    {{spStepOver, ""}, {spWacom, ""}, {spSignotec, ""}, {spPDocSigner, ""}}};

// The result refers into knownPrograms, so forgetSignaturePadPrograms empties a reference that is
// still held. A vendor that was not found is searched for again on every call.
const std::string &programOf(TSignaturePadVendor vendor) {
  for (TKnownProgram &p : knownPrograms) {
    if (p.vendor != vendor) continue;
    if (p.file.empty()) p.file = locateSignaturePadProgram(vendor);
    return p.file;
  }
  static const std::string none;
  return none;
}

// The program started with the quoted PDF as its only parameter.
bool signWithPdfArgument(TSignaturePadVendor vendor, const std::string &pdfFile) {
  const std::string &program = programOf(vendor);
  if (program.empty()) return false;
  return startSignaturePadProgram(program, {pdfFile});
}

std::vector<std::string> scanStepOverPrograms() {
  return runningProcessesWith({"eSignatureOffice", "eSignatureSuite"});
}

// Waits until no StepOver program runs: the person is asked to close it and
// the check repeats; Cancel (and a run without windows) gives up.
bool waitForStepOverClosed() {
  while (true) {
    // Scanned afresh each round, so with two programs open the person is asked about the first one
    // listed, then about whichever remains.
    const std::vector<std::string> running = runningStepOverPrograms();
    if (running.empty()) return true;
    const int answer = uiHooks().askQuestion(TMsgKind::Warning, "", getPhraseByID1(298, running.front()),
                                             {mrOk, mrCancel}, mrCancel);
    if (answer != mrOk) return false;
  }
}

// The signature set to pass to StepOver; '' for none.
std::string stepOverSignatureSet(const std::string &reason) {
  std::string documents;
  getMyDocumentsFolder(documents);
  if (documents.empty()) return std::string();
  if (documents.back() != '/') documents += '/';
  const std::string folder = documents + "StepOver/SignatureSets/";
  // With the error code a failing folder check counts as "no folder" instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::string();
  if (!reason.empty()) {
    const std::string named = folder + "Vaultra " + reason + ".sss";
    // A set made for the reason wins over the general one: "Order" looks for "Vaultra Order.sss"
    // before "Vaultra.sss".
    if (fileExistsW(named)) return named;
  }
  const std::string general = folder + "Vaultra.sss";
  // The copy is tried only when the general set is missing, so an existing one is kept as it is.
  if (fileExistsW(general) || tryMakeSSSFile(general)) return general;
  return std::string();
}

}  // namespace

std::vector<std::string> (*runningStepOverPrograms)() = scanStepOverPrograms;

void forgetSignaturePadPrograms() {
  for (TKnownProgram &p : knownPrograms) p.file.clear();
}

int32_t signaturePadFlags(int32_t choice) {
  // The vendor values are combined and tested as bits, so they must not overlap.
  auto flagOf = [](TSignaturePadVendor vendor) { return programOf(vendor).empty() ? 0 : int32_t(vendor); };
  switch (choice) {
    case 0: return 0;
    case 2: return flagOf(spWacom);
    case 3: return flagOf(spStepOver);
    case 4: return flagOf(spSignotec);
    case 5: return flagOf(spPDocSigner);
    default:
      return flagOf(spStepOver) | flagOf(spWacom) | flagOf(spSignotec) | flagOf(spPDocSigner);
  }
}

bool isSignaturePadInstalled() { return signaturePadFlags(signaturePadChoice) != 0; }

bool signPdf(const std::string &pdfFile, const std::string &reason, bool autostart) {
  const int32_t flags = signaturePadFlags(signaturePadChoice);
  // The first flag set decides alone: if the person cancels the StepOver question, the result is
  // false even when a Wacom program was found.
  if (flags & spStepOver) return signWithStepOver(pdfFile, reason, autostart);
  if (flags & spWacom) return signWithWacom(pdfFile);
  if (flags & spSignotec) return signWithPdfArgument(spSignotec, pdfFile);
  if (flags & spPDocSigner) return signWithPdfArgument(spPDocSigner, pdfFile);
  return false;
}

bool signWithStepOver(const std::string &pdfFile, const std::string &reason, bool autostart) {
  const std::string &program = programOf(spStepOver);
  if (program.empty()) return false;
  if (!waitForStepOverClosed()) return false;
  const std::string set = stepOverSignatureSet(reason);
  std::vector<std::string> args;
  if (!pdfFile.empty()) args.push_back("-pdf=" + pdfFile);
  // Without a set neither switch is passed, so autostart then has no effect.
  if (!set.empty()) {
    args.push_back("-sss=" + set);
    args.push_back("-autosave");
    if (autostart) args.push_back("-autostartsig");
  }
  return startSignaturePadProgram(program, args);
}

bool signWithWacom(const std::string &pdfFile) {
  const std::string &program = programOf(spWacom);
  if (program.empty()) return false;
  std::string folder = getShellFolderWithDelimiter(sfLocalAppData);
  if (folder.empty()) return false;
  folder += "Wacom/";
  if (!ensureFolder(folder)) return false;
  const std::string job = folder + "Vaultra.json";
  if (saveStringToFile(job, wacomJobText(pdfFile)) != rOk) return false;
  return startSignaturePadProgram(program, {"-apiFile", job});
}

bool tryMakeSSSFile(const std::string &target) {
  std::string bytes;
  const std::string source = getPgmSet().systemFolder + "System/StepOver.sss";
  if (!fileExistsW(source) || loadFileToString(bytes, source) != rOk || bytes.empty()) return false;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the folder is empty and its
  // creation is skipped.
  const std::string folder = target.substr(0, target.find_last_of('/') + 1);
  if (!folder.empty() && !ensureFolder(folder)) return false;
  return saveStringToFile(target, bytes) == rOk;
}

// These words become part of the signature set's file name, so changing one stops existing sets
// from being found.
std::string signReasonOfTransferKind(int32_t kind) {
  switch (kind) {
    case 1: return "Order";
    case 2: return "Issuance";
    case 3: return "Return";
    case 4: return "Damaged";
    case 5: return "Lost";
    case 6: return "Found";
    case 7: return "NotDamaged";
    default: return std::string();
  }
}
