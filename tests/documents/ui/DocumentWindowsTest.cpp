// The documents' windows offscreen, through their real widgets: the
// print-or-export window, the after-PDF window and the template editor, each
// opened by the documents logic on a content form.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/ui/AfterPDFFrameUnitUi.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "documents/ui/DocumentsShellUi.h"
#include "documents/ui/HtmlEditorFrameUnitUi.h"
#include "documents/ui/PrintSelectUnitUi.h"
#include "handover/DoneTransfersUnit.h"
#include "shell/SettingsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/documents/ui/DocumentWindowsTestSupport.h"
#include "tests/shell/ui/ModalTestSupport.h"

namespace fs = std::filesystem;

namespace {


// The Qt windows and dialogs; what the desktop would open is recorded.
class TRecordingQtShell : public TDocumentsShellQt {
 public:
  std::vector<std::string> opened, explored;
  bool openDocument(const std::string &file) override {
    opened.push_back(file);
    return true;
  }
  void showFileInExplorer(const std::string &file) override { explored.push_back(file); }
  void exploreFolder(const std::string &folder) override { explored.push_back(folder); }
};

class DocumentWindowsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    form = std::make_unique<TContentForm>();
    form->resize(1280, 900);
    form->show();
    QApplication::processEvents();
    installDocumentWindows(form.get(), &qtShell);
    installDocumentsReceiptServices();
  }
  void TearDown() override {
    receiptServices = nullptr;
    installDocumentWindows(nullptr);
    form.reset();
    DocumentsTest::TearDown();
  }
  // Saves a picture of the window for a look at it.
  void grab(QWidget *w, const std::string &name) {
    const char *folder = std::getenv("VAULTRA_GRAB_FOLDER");
    if (folder && *folder) w->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
  std::unique_ptr<TContentForm> form;
  TRecordingQtShell qtShell;
};

// A receipt through the real windows: the print-or-export window with its one
// option, the PDF, then "PDF behalten" in the after-PDF window.
TEST_F(DocumentWindowsTest, AReceiptIsChosenMadeAndKept) {
  TTransferOrder issue = order(2, 1);
  ASSERT_TRUE(issue.execute());
  auto holdingList = holdings();
  ASSERT_EQ(holdingList->count(), 1);
  TOwnerInfo *entry = TOwnerInfo::clone(holdingList->entry(0));
  auto *done = new TDoneTransfersList();
  done->holderId = person;
  done->action = 2;
  done->addFromOrder(&issue);

  bool sawSelect = false, sawAfter = false;
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    sawSelect = true;
    grab(w, "PrintSelect");
    EXPECT_NE(w->title().find("Drucken oder exportieren"), std::string::npos);
    auto *option = find<QRadioButton>(w, "WhatOption20");
    EXPECT_TRUE(option->isChecked());
    EXPECT_EQ(option->text(), "Quittung zur Ausgabe an Anna");
    EXPECT_FALSE(find<QRadioButton>(w, "ExcelRadio")->isEnabled());
    EXPECT_TRUE(find<QRadioButton>(w, "PdfRadio")->isChecked());
    EXPECT_FALSE(find<QWidget>(w, "FieldsBox")->isVisible());
    EXPECT_FALSE(find<QCheckBox>(w, "SignPadCheck")->isChecked());  // no pad installed
    onTopFrame(form.get(), [&](TWindowFrame *after) {
      sawAfter = true;
      grab(after, "AfterPdf");
      EXPECT_NE(after->title().find("Dokument speichern?"), std::string::npos);
      EXPECT_FALSE(find<QWidget>(after, "NamePanel")->isVisible());
      auto *keep = find<QPushButton>(after, "KeepBtn");
      EXPECT_TRUE(keep->isVisible());
      keep->click();
    });
    find<QPushButton>(w, "OkBtn")->click();
  });
  EXPECT_TRUE(receiptServices->printEinzelquittung(entry, true, done, true));
  EXPECT_TRUE(sawSelect);
  EXPECT_TRUE(sawAfter);
  ASSERT_EQ(qtShell.opened.size(), 1u);
  const auto kept = filesIn(folder + "Documents");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find(" #0001 {"), std::string::npos) << kept[0];
  auto after = holdings();
  EXPECT_EQ(after->entry(0)->documentNumber, "0001");
}

// Starting the signing at once is offered only while the pad is asked for;
// its tick stays for when the pad is asked for again.
TEST_F(DocumentWindowsTest, SigningAtOnceIsOfferedOnlyWithThePad) {
  TPrintOrder order;
  TPrintSelectFrame frame(&order);
  frame.signPadChecked = false;
  TPrintSelectFrameUi ui(frame, nullptr);
  auto *pad = find<QCheckBox>(&ui, "SignPadCheck");
  auto *autostart = find<QCheckBox>(&ui, "SignAutostartCheck");
  EXPECT_FALSE(pad->isChecked());
  EXPECT_FALSE(autostart->isEnabled());
  pad->click();
  EXPECT_TRUE(autostart->isEnabled());
  EXPECT_TRUE(autostart->isChecked());
  pad->click();
  EXPECT_FALSE(autostart->isEnabled());
  ui.takeChoices();
  EXPECT_TRUE(frame.signAutostartChecked);
  frame.signPadChecked = true;
  ui.showState();
  EXPECT_TRUE(autostart->isEnabled());
}

// Escape in the after-PDF window of a kept document asks before deleting.
TEST_F(DocumentWindowsTest, EscapeOnAStoredDocumentAsksFirst) {
  TPrintOrder order;
  order.guid = newGuid();
  TResultRec result;
  ASSERT_EQ(renderPrintOrderToPdf(result, "<html><body>Beleg</body></html>", &order), rOk);
  TAfterPDFFrame keep(&order);
  ASSERT_TRUE(keep.prepare());
  keep.keepClick();
  const std::string stored = order.pdfFile;
  hooks.answers = {mrNo, mrYes};
  int round = 0;
  std::function<void(TWindowFrame *)> press = [&](TWindowFrame *w) {
    ++round;
    EXPECT_TRUE(find<QWidget>(w, "NamePanel")->isVisible());
    EXPECT_EQ(find<QLineEdit>(w, "FnEd")->text().toStdString().find('{'), std::string::npos);
    QTest::keyClick(w, Qt::Key_Escape);
    if (round == 1) {
      EXPECT_TRUE(fs::exists(stored));  // No: still there, the window stays
      QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
    }
  };
  onTopFrame(form.get(), press);
  showAfterPdfFrame(&order);
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_FALSE(fs::exists(stored));
}

// Printing again while a document's window is open opens a second window:
// it stands off from the first, whose title bar stays in view.
TEST_F(DocumentWindowsTest, ASecondDocumentsWindowStandsOffFromTheFirst) {
  TPrintOrder orders[2];
  for (TPrintOrder &order : orders) {
    order.guid = newGuid();
    order.transType = ttIssue;
    TResultRec result;
    ASSERT_EQ(renderPrintOrderToPdf(result, "<html><body>Beleg</body></html>", &order), rOk);
  }
  bool sawBoth = false;
  // Runs on the second window once it runs its loop above the first.
  auto *timer = new QTimer(form.get());
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (form->frameStack.size() < 2 || !form->topWindowFrame()->loopStatus) return;
    timer->stop();
    timer->deleteLater();
    sawBoth = true;
    TWindowFrame *first = form->frameStack[0], *second = form->frameStack[1];
    QApplication::processEvents();
    EXPECT_GE(second->y() - first->y(), first->WindowBar->height());
    EXPECT_GT(second->x(), first->x());
    find<QPushButton>(second, "DeleteBtn")->click();
    QTimer::singleShot(0, first, [first] { find<QPushButton>(first, "DeleteBtn")->click(); });
  });
  onTopFrame(form.get(), [&](TWindowFrame *) {
    timer->start(10);
    showAfterPdfFrame(&orders[1]);
  });
  showAfterPdfFrame(&orders[0]);
  EXPECT_TRUE(sawBoth);
  for (const TPrintOrder &order : orders) EXPECT_TRUE(order.pdfFile.empty());
}

// A language switch while a document's window is open writes its message in
// the new language, as it does the window's buttons and the rest of the
// program.
TEST_F(DocumentWindowsTest, AnOpenDocumentsWindowFollowsALanguageSwitch) {
  TLngEnvironment lng;
  TLngEnvironment *savedLng = lngEnvironment;
  ASSERT_NE(lng.loadLngFile(fixturePath("../../resources/System/Languages/Vaultra.lng").string(), false), nullptr);
  lng.setLanguage(lngGerman, lngGerman);
  lngEnvironment = &lng;
  TPrintOrder order;
  order.guid = newGuid();
  order.transType = ttIssue;
  TResultRec result;
  ASSERT_EQ(renderPrintOrderToPdf(result, "<html><body>Beleg</body></html>", &order), rOk);
  bool saw = false;
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    saw = true;
    const auto message = [w] { return find<QLabel>(w, "MessageLabel")->text().toStdString(); };
    EXPECT_NE(message().find("vorläufige Datei"), std::string::npos) << message();
    lng.setLanguage(lngEnglish, lngGerman);
    form->applyLanguageToWindowFrames();
    EXPECT_NE(message().find("temporary file"), std::string::npos) << message();
    EXPECT_EQ(message().find("vorläufige"), std::string::npos) << message();
    EXPECT_EQ(find<QPushButton>(w, "DeleteBtn")->text().toStdString(), "Delete PDF");
    find<QPushButton>(w, "DeleteBtn")->click();
  });
  showAfterPdfFrame(&order);
  lngEnvironment = savedLng;
  EXPECT_TRUE(saw);
  EXPECT_TRUE(order.pdfFile.empty());
}

// A list's columns in the field list; the hidden flags follow the ticks.
TEST_F(DocumentWindowsTest, TheFieldListSetsTheColumns) {
  TTable table;
  table.setCellTextAt(0, 0, "Schlüssel");
  table.setCellTextAt(1, 0, "Besitzer");
  table.row(0)->kind = rkHeader;
  table.setCellTextAt(0, 1, "Haupt");
  table.setCellTextAt(1, 1, "Anna");
  bool seen = false;
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    seen = true;
    auto *list = find<QListWidget>(w, "FieldsCheckListBox");
    EXPECT_TRUE(find<QWidget>(w, "FieldsBox")->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Besitzer");
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(find<QCheckBox>(w, "LandscapeCheck")->isChecked());
    EXPECT_FALSE(find<QPushButton>(w, "TemplateEdBtn")->isEnabled());
    grab(w, "PrintList");
    find<QPushButton>(w, "CancelBtn")->click();
  });
  printListTable(&table);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(table.cols->col(1)->hidden);
}

// The template editor: a new HTML template is written and becomes the
// order's; a Word file of another folder offers "Datei verschieben".
TEST_F(DocumentWindowsTest, TheEditorSavesATemplate) {
  TPrintOrder order;
  order.dsKind = 4;
  order.transType = ttIssue;
  bool seen = false;
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    seen = true;
    grab(w, "HtmlEditor");
    auto *name = find<QLineEdit>(w, "NameEd");
    auto *source = find<QPlainTextEdit>(w, "SynEdit1");
    EXPECT_TRUE(find<QRadioButton>(w, "HtmlRadio")->isChecked());
    EXPECT_NE(source->toPlainText().indexOf("<!person.name />"), -1);  // the shipped template to start from
    name->setText("Mit Logo");
    source->setPlainText("<html><body><p>Hallo <!person.name/></p></body></html>");
    find<QPushButton>(w, "ViewMarginsBtn")->click();
    auto *left = find<QLineEdit>(w, "MarginLeftEd");
    EXPECT_TRUE(left->isVisible());
    left->setText("150");
    EXPECT_FALSE(left->styleSheet().isEmpty());  // shown red
    left->setText("30");
    find<QPushButton>(w, "OkBtn")->click();
  });
  EXPECT_EQ(runTemplateEditor(0, &order, "Quittung"), mrOk);
  EXPECT_TRUE(seen);
  ASSERT_GT(order.templ.ds.id, 0);
  EXPECT_EQ(order.templ.ds.name, "Mit Logo");
  EXPECT_EQ(order.templ.ds.margins.left, "30");
  EXPECT_EQ(order.templ.html, "<html><body><p>Hallo <!person.name/></p></body></html>");
  // Without the right to configure prints the editor does not open.
  userAuth->values[rightConfigurePrints] = rightNo;
  EXPECT_EQ(runTemplateEditor(order.templ.ds.id, &order, ""), mrClose);
}

// The window takes the size of the mode shown: switched to Word it is only
// as high as its panels need, with no empty room between them; switched
// back to HTML it is the tall window of the source again.
TEST_F(DocumentWindowsTest, TheEditorWindowFitsTheModeShown) {
  TPrintOrder order;
  order.dsKind = 4;
  order.transType = ttIssue;
  bool seen = false;
  onTopFrame(form.get(), [&](TWindowFrame *w) {
    seen = true;
    auto *ui = w->findChild<THtmlEditorFrameUi *>();
    ASSERT_NE(ui, nullptr);
    const int htmlHeight = w->height();
    find<QRadioButton>(w, "WordFileRadio")->click();
    QApplication::processEvents();
    EXPECT_TRUE(find<QWidget>(w, "WordFilePanel")->isVisible());
    EXPECT_FALSE(find<QWidget>(w, "SynEdit1")->isVisible());
    EXPECT_LT(w->height(), htmlHeight);
    EXPECT_LE(ui->height(), ui->sizeHint().height() + 2);
    EXPECT_GE(ui->width(), ui->minimumSizeHint().width());
    grab(w, "HtmlEditorWord");
    find<QRadioButton>(w, "HtmlRadio")->click();
    QApplication::processEvents();
    EXPECT_TRUE(find<QWidget>(w, "SynEdit1")->isVisible());
    EXPECT_GE(w->height(), htmlHeight);
    find<QPushButton>(w, "CancelBtn")->click();
  });
  runTemplateEditor(0, &order, "");
  EXPECT_TRUE(seen);
}

}  // namespace

#include <QToolButton>

#include "documents/ui/PrintFieldsFrameUnitUi.h"

namespace {

// The field choice frame: arrows move the chosen field, a tick enables
// "Speichern", which hands the choice to the frame.
TEST_F(DocumentWindowsTest, TheFieldChoiceMovesTicksAndSaves) {
  struct TRememberingFrame : TPrintFieldsFrame {
    std::string saved;
    void saveBtnClick() override {
      std::vector<int64_t> list;
      getFields(list, true, saved);
      TPrintFieldsFrame::saveBtnClick();
    }
  } frame;
  frame.setFields(true, {{"Schlüssel", 1 | fieldShownFlag}, {"Kennung", 2}, {"Bereich", 13}}, "");
  TPrintFieldsFrameUi ui(frame, form.get());
  ui.resize(350, 300);
  ui.show();
  auto *save = find<QPushButton>(&ui, "SaveBtn");
  EXPECT_FALSE(save->isEnabled());
  auto *box = find<QListWidget>(&ui, "Box");
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->item(0)->checkState(), Qt::Checked);
  box->setCurrentRow(2);
  find<QToolButton>(&ui, "UpBtn")->click();
  EXPECT_EQ(box->item(1)->text(), "Bereich");
  EXPECT_EQ(box->currentRow(), 1);
  box->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(save->isEnabled());
  grab(&ui, "PrintFields");
  save->click();
  EXPECT_EQ(frame.saved, "1000001;100000D;2");
  EXPECT_FALSE(save->isEnabled());
}

// The program's one install: the settings dialog's combos list the
// templates, the handover finds its receipt services; uninstalled, neither.
TEST_F(DocumentWindowsTest, TheInstallServesTheSettingsCombosAndTheHandover) {
  receiptServices = nullptr;
  installDocuments(form.get());
  EXPECT_TRUE(documentsShell().haveWindows());
  EXPECT_NE(receiptServices, nullptr);
  EXPECT_TRUE(settingsWindows.editTemplate);  // the settings dialog's template buttons
  TChoiceList combo;
  fillPrintTemplateCombo(&combo, 4, ttIssue, 0);
  ASSERT_EQ(combo.entries.size(), 1u);
  EXPECT_EQ(combo.entries[0].id, 0);
  installDocuments(nullptr);
  EXPECT_EQ(receiptServices, nullptr);
  EXPECT_FALSE(settingsWindows.editTemplate);
  EXPECT_FALSE(documentsShell().haveWindows());
  fillPrintTemplateCombo(&combo, 4, ttIssue, 0);
  EXPECT_TRUE(combo.entries.empty());
  // The program's install: the services at once, the windows whenever its
  // main window exists (none in this test).
  installDocumentsForProgram();
  EXPECT_NE(receiptServices, nullptr);
  EXPECT_FALSE(documentsShell().haveWindows());
  installDocuments(nullptr);
}

// The documents' save dialogs: a name typed without an extension is written
// with the extension of the filter chosen in the dialog.
TEST_F(DocumentWindowsTest, ASavedNameGetsTheChosenFiltersExtension) {
  const fs::path folder = tempPath("saved");
  fs::create_directories(folder);
  const struct {
    bool spreadsheet;
    const char *filter, *typed, *written;
  } cases[] = {
      {true, "Excel (*.xlsx *.XLSX)", "personen", "personen.xlsx"},
      {true, "Text/CSV (*.csv *.CSV)", "personen", "personen.csv"},
      {true, "Excel (*.xlsx *.XLSX)", "personen.XLSX", "personen.XLSX"},
      {false, "PDF (*.pdf *.PDF)", "personen", "personen.pdf"},
  };
  for (const auto &c : cases) {
    onModal([&](QWidget *w) {
      auto *dialog = qobject_cast<QFileDialog *>(w);
      ASSERT_NE(dialog, nullptr);
      auto *combo = dialog->findChild<QComboBox *>("fileTypeCombo");
      ASSERT_NE(combo, nullptr);
      const int i = combo->findText(QString::fromUtf8(c.filter));
      ASSERT_GE(i, 0) << c.filter;
      combo->setCurrentIndex(i);
      emit combo->activated(i);
      emit combo->textActivated(combo->itemText(i));
      // (A name box with the focus keeps its text.)
      if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
      dialog->selectFile(QString::fromUtf8(c.typed));
      static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    std::string file = (folder / "Vorschlag").string();
    ASSERT_TRUE(c.spreadsheet ? documentsShell().exportSaveDialog(file) : documentsShell().pdfSaveDialog(file));
    EXPECT_EQ(file, (folder / c.written).string()) << c.filter;
  }
}

}  // namespace
