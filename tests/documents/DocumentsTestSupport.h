#pragma once
// A data folder with a key, a cabinet, a person and a clerk (the handover
// fixture), a program folder with the shipped system files, and a scripted
// shell that stands in for the program's windows: each window runs a script
// of the test, each dialog answers from a queue.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/ListFieldsUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/HtmlEditorFrameUnit.h"
#include "documents/PrintSelectUnit.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/support/CommandOutput.h"

class TScriptedShell : public TDocumentsShell {
 public:
  bool windows = true;
  bool sandbox = false;
  bool padsEnabled = true;
  std::function<int(TPrintSelectFrame &)> onPrintSelect = [](TPrintSelectFrame &f) {
    return f.closeQuery(1) ? 1 : 2;
  };
  std::function<int(TAfterPDFFrame &)> onAfterPdf = [](TAfterPDFFrame &) { return 11; };
  std::function<int(THtmlEditorFrame &)> onEditor = [](THtmlEditorFrame &) { return 11; };
  std::deque<std::string> saveDialogAnswers;  // file names; "" cancels
  std::deque<std::string> folderAnswers;
  std::vector<std::string> opened, explored, shownInExplorer;
  std::vector<int64_t> *listed = nullptr;  // the persons page's list; null: no page
  int afterPdfRuns = 0, printSelectRuns = 0;

  bool haveWindows() override { return windows; }
  int runPrintSelect(TPrintSelectFrame &frame) override {
    ++printSelectRuns;
    return onPrintSelect(frame);
  }
  int runAfterPdf(TAfterPDFFrame &frame) override {
    ++afterPdfRuns;
    return onAfterPdf(frame);
  }
  int runTemplateEditor(THtmlEditorFrame &frame) override { return onEditor(frame); }
  bool pdfSaveDialog(std::string &file) override { return answer(saveDialogAnswers, file); }
  std::vector<std::string> exportProposals;  // the files the export's save dialog was opened with
  bool exportSaveDialog(std::string &file) override {
    exportProposals.push_back(file);
    return answer(saveDialogAnswers, file);
  }
  bool selectFolder(const std::string &, std::string &folder) override { return answer(folderAnswers, folder); }
  bool wordFileOpenDialog(const std::string &, std::string &file) override { return answer(saveDialogAnswers, file); }
  bool wordFileSaveDialog(const std::string &, std::string &file) override { return answer(saveDialogAnswers, file); }
  bool checkNotSandbox() override { return !sandbox; }
  bool signaturePadEnabled() override { return padsEnabled; }
  void showFileInExplorer(const std::string &file) override { shownInExplorer.push_back(file); }
  void exploreFolder(const std::string &folder) override { explored.push_back(folder); }
  bool openDocument(const std::string &file) override {
    opened.push_back(file);
    return true;
  }
  TItemList *listedPersons() override {
    if (!listed) return nullptr;
    auto *list = new TItemList();
    for (int64_t id : *listed) list->add(id);
    return list;
  }

 private:
  static bool answer(std::deque<std::string> &queue, std::string &out) {
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return !out.empty();
  }
};

// The shipped system files (templates, field definitions, phrases) in the
// program folder given; files already there stay as they are.
inline void copyShippedSystemFiles(const std::filesystem::path &programFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(programFolder / "System");
  fs::copy(fs::path(VAULTRA_FIXTURES) / ".." / ".." / "resources" / "System", programFolder / "System",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
}

// Prints through `print`, and once more from inside the first print's
// after-PDF window, which does not keep the program from printing; then
// "PDF löschen" in each window. Each window must have stayed with its own
// document and deleted it at once, none left for the program's end.
inline void expectEachAfterPdfWindowDeletesItsOwnDocument(TScriptedShell &shell, const std::function<void()> &print) {
  const int32_t pending = deleteLaterCount();
  std::vector<std::string> documents;
  shell.onAfterPdf = [&](TAfterPDFFrame &frame) {
    documents.push_back(frame.order->pdfFile);
    if (documents.size() == 1) print();
    frame.deleteClick();
    return frame.modalResult;
  };
  print();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_NE(documents[0], documents[1]);
  for (const std::string &document : documents) EXPECT_FALSE(std::filesystem::exists(document)) << document;
  EXPECT_EQ(deleteLaterCount(), pending);
}

// The words pdftotext finds in a PDF, blanks folded.
inline std::string pdfText(const std::string &pdf) {
  std::string text = runCommandText("pdftotext '" + pdf + "' - 2>/dev/null"), out;
  bool blank = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 32) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

class DocumentsTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    saved_ = getPgmSet();
    programFolder = tempDir / "program";
    copyShippedSystemFiles(programFolder);
    getPgmSet().systemFolder = programFolder.string() + "/";
    getPgmSet().dataFolder = folder;
    savedDocumentsPath_ = documentsPathSetting;
    documentsPathSetting = folder + "Documents/";
    setDocumentsShell(&shell);
    ASSERT_TRUE(TFields::loadFromCsv(fieldDefinitions, true));
    ASSERT_FALSE(getInstanceTempFolder(true).empty());
  }
  void TearDown() override {
    setDocumentsShell(nullptr);
    documentsPathSetting = savedDocumentsPath_;
    getPgmSet() = saved_;
    resetFieldDefinitions();
    HandoverTest::TearDown();
  }

  // The files below a folder (recursively), by name.
  static std::vector<std::string> filesIn(const std::filesystem::path &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return names;
    for (auto &entry : std::filesystem::recursive_directory_iterator(dir, ec))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TScriptedShell shell;
  std::filesystem::path programFolder;

 private:
  TPgmSet saved_;
  std::string savedDocumentsPath_;
};
