#include "handover/ui/BasketWinUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "data/UnitVT100.h"
#include "handover/BasketUnit.h"
#include "handover/ReceiptServices.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ZoomUnit.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class BasketWindowTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    savedReceipts = receiptServices;
    receiptServices = nullptr;
    basketTable()->clearDataRows();
    savedLoggedIn = loggedIn;
    loggedIn = true;  // commands run only after a login
  }
  void TearDown() override {
    clearBasket();
    hideBasket();
    receiptServices = savedReceipts;
    loggedIn = savedLoggedIn;
    HandoverPageTest::TearDown();
  }
  TReceiptServices *savedReceipts = nullptr;
  bool savedLoggedIn = false;
};

TEST_F(BasketWindowTest, MarkedKeysAreIssuedAndTheirRowsLeave) {
  ASSERT_NE(addRecordToBasket(key, "", 0, false), nullptr);
  ASSERT_NE(addRecordToBasket(key2, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::Tool);
  QTest::keyClick(form->grid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->grid->getSelectedRows()->count(), 2);
  QTest::mouseClick(form->ModeToPersonBtn, Qt::LeftButton);
  EXPECT_TRUE(form->IssuePanel->isVisible());
  form->NewOwnerCombo->setCurrentIndex(form->NewOwnerCombo->findText("Anna"));
  form->PrintOverviewCheck->setChecked(false);
  grabTo(form, "handover-basket");
  const int32_t saves = DB->changeCount;
  QTest::mouseClick(form->ApplyBtn, Qt::LeftButton);
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt"), "9/4");
  EXPECT_EQ(DB->changeCount, saves + 1);
  EXPECT_FALSE(basketTable()->hasAnyItems());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->mode, 0);
  EXPECT_TRUE(form->ApplyBtn->isEnabled());
}

// The receipt's print choice opens in the main window, which the basket (a
// tool window) stays above: an execution that leaves no row hides the basket
// before the receipt is printed, not after, or the choice opens behind it and
// the program seems to do nothing.
TEST_F(BasketWindowTest, AnExecutionThatLeavesNoRowHidesTheWindowBeforeTheReceipt) {
  struct TSeesTheBasket : TReceiptServices {
    std::vector<bool> visibleAtPrint;
    bool printOrderReceiptInfo(TObject *, std::string &, TDateTime &, TGUID &, int32_t &) override { return false; }
    bool printHandoverProtocol(int64_t, TDoneTransfersList *transfers, bool ownTransfers, bool) override {
      std::unique_ptr<TDoneTransfersList> owned(ownTransfers ? transfers : nullptr);
      visibleAtPrint.push_back(basketForm() && basketForm()->isVisible());
      return true;
    }
  } receipts;
  receiptServices = &receipts;
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  QTest::keyClick(form->grid, Qt::Key_A, Qt::ControlModifier);
  QTest::mouseClick(form->ModeToPersonBtn, Qt::LeftButton);
  form->NewOwnerCombo->setCurrentIndex(form->NewOwnerCombo->findText("Anna"));
  form->PrintOverviewCheck->setChecked(true);
  QTest::mouseClick(form->ApplyBtn, Qt::LeftButton);
  ASSERT_EQ(receipts.visibleAtPrint.size(), 1u) << "no receipt printed";
  EXPECT_FALSE(receipts.visibleAtPrint[0]) << "the basket covers the receipt's print choice";
  EXPECT_FALSE(form->isVisible());
  receiptServices = nullptr;
}

// With rows left after the execution, the basket steps back while the
// receipt is made, for its print choice in the main window, and comes back
// where it was with the rows that were not handed out.
TEST_F(BasketWindowTest, AnExecutionThatLeavesRowsStepsBackForTheReceipt) {
  struct TSeesTheBasket : TReceiptServices {
    std::vector<bool> visibleAtPrint;
    bool printOrderReceiptInfo(TObject *, std::string &, TDateTime &, TGUID &, int32_t &) override { return false; }
    void seen() { visibleAtPrint.push_back(basketForm() && basketForm()->isVisible()); }
    bool printHandoverProtocol(int64_t, TDoneTransfersList *transfers, bool ownTransfers, bool) override {
      std::unique_ptr<TDoneTransfersList> owned(ownTransfers ? transfers : nullptr);
      seen();
      return true;
    }
    bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *transfers,
                             bool ownTransfers) override {
      std::unique_ptr<TOwnerInfo> ownedEntry(ownEntry ? entry : nullptr);
      std::unique_ptr<TDoneTransfersList> owned(ownTransfers ? transfers : nullptr);
      seen();
      return true;
    }
  };
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "single receipt" : "loan overview");
    TSeesTheBasket receipts;
    receiptServices = &receipts;
    // The cabinet's row is no key: it stays without a question.
    ASSERT_NE(addRecordToBasket(key, "", 0, false), nullptr);
    ASSERT_NE(addRecordToBasket(cabinet, "", 0, true), nullptr);
    TBasketForm *form = basketForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    const QRect where = form->geometry();
    form->grid->markRange(1, 1);
    QTest::mouseClick(form->ModeToPersonBtn, Qt::LeftButton);
    form->NewOwnerCombo->setCurrentIndex(form->NewOwnerCombo->findText("Anna"));
    (single ? form->PrintSingleCheck : form->PrintOverviewCheck)->setChecked(true);
    QTest::mouseClick(form->ApplyBtn, Qt::LeftButton);
    ASSERT_EQ(receipts.visibleAtPrint.size(), 1u) << "no receipt printed";
    EXPECT_FALSE(receipts.visibleAtPrint[0]) << "the basket covers the receipt's print choice";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), where);
    ASSERT_EQ(basketTable()->count() - 1, 1);
    EXPECT_EQ(form->grid->getBasketTableRow(1)->itemId, cabinet);
    basketTable()->clearDataRows();
    form->refresh();
    receiptServices = nullptr;
  }
}

// A person deleted while the basket is open (a bulk run of the special
// functions): the refresh of all pages that follows takes the person out of
// the list of new holders, so nobody picks a person the issue would refuse.
TEST_F(BasketWindowTest, APersonDeletedMeanwhileLeavesTheNewHoldersAtTheRefresh) {
  int64_t berta = 0;
  change([&] { berta = named(5, "Berta"); });
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  QTest::mouseClick(form->ModeToPersonBtn, Qt::LeftButton);
  ASSERT_GE(form->NewOwnerCombo->findText("Berta"), 0);
  form->NewOwnerCombo->setCurrentIndex(form->NewOwnerCombo->findText("Berta"));
  change([&] { DB->deactivateRecord(berta); });

  THandoverServices *saved = handoverServices;
  installBasketServices();
  refreshAllPages(false);
  handoverServices = saved;
  EXPECT_EQ(form->NewOwnerCombo->findText("Berta"), -1);
  EXPECT_GE(form->NewOwnerCombo->findText("Anna"), 0);
  EXPECT_EQ(form->NewOwnerCombo->currentIndex(), -1);  // nothing chosen in its place
  QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
}

TEST_F(BasketWindowTest, EditsOfTheQuantityAreChecked) {
  addRecordToBasket(key, "", 0, false);
  TBasketGrid *grid = basketForm()->grid;
  for (const auto &[col, text, accepted] : std::vector<std::tuple<int, std::string, bool>>{
           {3, "2", true}, {3, "-1", false}, {3, "x", false}, {1, "anything", false}, {7, "Bemerkung", true}}) {
    std::string t = text;
    bool accept = true;
    grid->OnCellEdited(grid, col, 1, t, accept);
    EXPECT_EQ(accept, accepted) << col << " " << text;
  }
}

// A text typed into a cell, or a cabinet assigned to a row, shows whole
// afterwards: a deadline typed into the narrow "Frist" column showed only its
// first characters.
TEST_F(BasketWindowTest, ATypedTextShowsWholeInItsCell) {
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  TBasketGrid *grid = basketForm()->grid;
  auto fits = [grid](int col, const QString &text) {
    // The cell's text starts 6 pixels into the column.
    EXPECT_GE(grid->columnWidth(col) - 6, grid->fontMetrics().horizontalAdvance(text));
  };
  for (const auto &[col, text] : std::vector<std::pair<int, QString>>{
           {5, "19.12.2026"}, {2, "Kennung-0815-lang"}, {3, "100"}}) {
    SCOPED_TRACE(text.toStdString());
    const QModelIndex cell = grid->model()->index(0, col);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QLineEdit *editor = nullptr;  // the open one: closed editors wait for their deletion
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(grid->model()->data(cell, Qt::DisplayRole).toString(), text);
    fits(col, text);
  }
  int64_t cellar = 0;
  change([&] { cellar = named(8, "Schlüsselschrank im Keller Nordflügel"); });
  grid->markAllRows();
  ASSERT_TRUE(grid->assignCabinets_markedRows(cellar));
  QApplication::processEvents();
  fits(6, "Schlüsselschrank im Keller Nordflügel");
}

// A click on a row marks it, and the buttons that act on marked rows follow
// at once: "Entfernen" removes what the clicks marked, one row or several.
TEST_F(BasketWindowTest, AClickedRowCanBeShownAndRemoved) {
  ASSERT_NE(addRecordToBasket(key, "", 0, false), nullptr);
  ASSERT_NE(addRecordToBasket(key2, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  TBasketGrid *grid = form->grid;
  QApplication::processEvents();
  auto rowCenter = [grid](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
  const int rows = grid->model()->rowCount();
  ASSERT_GE(rows, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rowCenter(rows - 1));
  EXPECT_TRUE(form->DelBtn->isEnabled());
  EXPECT_TRUE(form->GotoBtn->isEnabled());
  QTest::mouseClick(form->DelBtn, Qt::LeftButton);
  EXPECT_EQ(grid->model()->rowCount(), rows - 1);
  EXPECT_FALSE(form->DelBtn->isEnabled());
  // A Ctrl-click marks a row too.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(rows - 2));
  EXPECT_TRUE(form->DelBtn->isEnabled());
}

TEST_F(BasketWindowTest, RememberedReturnsAreAddedOnceFromThePopup) {
  addRecordToBasket(key, "", 0, false);
  TBasketForm *form = basketForm();
  auto *action = form->grid->findChild<QAction *>("AddMemorizedReturns1");
  ASSERT_NE(action, nullptr);
  rememberedReturns.reset();
  form->updateButtons();
  EXPECT_FALSE(action->isEnabled());
  rememberedReturnsList()->addTransfer(key2, newGuid(), "");
  form->updateButtons();
  ASSERT_TRUE(action->isEnabled());
  action->trigger();
  EXPECT_EQ(basketTable()->count() - 1, 2);
  form->updateButtons();
  EXPECT_FALSE(action->isEnabled());
}

// The window takes each zoom step, the size the program gave it with it,
// and is back at its normal size at the normal font. (Its height shows it:
// the test screen is narrower than the window.)
TEST_F(BasketWindowTest, TheWindowFollowsTheZoom) {
  delete basketForm();  // a window of the program's making, not one the tests before left
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  const int normal = currentZoomSize();
  const int normalHeight = form->height();
  zoomTo(normal + 4, false);
  EXPECT_EQ(form->AddBtn->font().pointSize(), normal + 4);
  EXPECT_GT(form->height(), normalHeight);
  zoomTo(normal, false);
  EXPECT_EQ(form->AddBtn->font().pointSize(), normal);
  EXPECT_EQ(form->height(), normalHeight);
}

// One zoom step above the normal font of a 1280 x 720 screen, the window
// still fits that screen's width: listing the rows and in each kind of
// handover.
TEST_F(BasketWindowTest, OneZoomStepUpTheWindowFitsASmallScreen) {
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  TBasketForm *form = basketForm();
  const int normal = currentZoomSize();
  zoomTo(11, false);
  for (const int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    if (mode > 0) form->setMode(mode);
    QApplication::processEvents();
    EXPECT_LE(form->minimumSizeHint().width(), 1280);
    if (mode > 0) form->CancelBtnClick();
  }
  zoomTo(normal, false);
}

// The column titles and the handover date are written in the rows' font at
// every zoom step: in a window made before the step, and in one made while
// the step is in force (as after a language switch).
TEST_F(BasketWindowTest, TitlesAndDateTakeTheRowsFontAtEveryZoomStep) {
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  const int normal = currentZoomSize();
  auto expectRowsFont = [](TBasketForm *form, int size) {
    QApplication::processEvents();
    EXPECT_EQ(form->grid->font().pointSize(), size);
    EXPECT_EQ(form->grid->horizontalHeader()->font().pointSize(), size) << "column titles";
    EXPECT_EQ(form->DateEd->font().pointSize(), size) << "handover date";
  };
  for (const bool madeAtTheStep : {false, true}) {
    SCOPED_TRACE(madeAtTheStep ? "made while zoomed" : "made before the zoom step");
    TBasketForm *form = basketForm();
    form->setMode(1);  // the date field gets its colour
    zoomTo(normal + 2, false);
    if (madeAtTheStep) {
      form->CancelBtnClick();
      rewriteBasketHeader();  // the window is made again in the language in force
      form = basketForm();
      ASSERT_NE(form, nullptr);
      form->setMode(1);
    }
    expectRowsFont(form, normal + 2);
    zoomTo(normal, false);
    expectRowsFont(form, normal);
    zoomTo(normal + 4, false);
    expectRowsFont(form, normal + 4);
    zoomTo(normal, false);
    form->CancelBtnClick();
  }
}

}  // namespace

// The columns reach across the grid, the last one taking the width the
// others leave: when the window opens with its first row, when it grows
// for more rows, after "Fenster breiter", and when it is made again in a new
// language.
TEST_F(BasketWindowTest, TheLastColumnReachesAcrossTheGrid) {
  delete basketForm();  // made by the first row, as at the program's first Ctrl+M
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  auto expectAcross = [](const char *when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    TBasketForm *f = basketForm();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    QHeaderView *titles = f->grid->horizontalHeader();
    const int last = titles->count() - 1;
    const int right = titles->sectionViewportPosition(last) + titles->sectionSize(last);
    EXPECT_EQ(right, f->grid->viewport()->width());
  };
  expectAcross("first row");
  // Rows as high as the window counts them when it grows: each row added
  // grows it in time, and no scroll bar stays.
  basketForm()->grid->verticalHeader()->setDefaultSectionSize(24);
  for (int i = 0; i < 8; ++i) ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  expectAcross("more rows, the window grown");
  basketForm()->BiggerWinBtn->click();
  expectAcross("\"Fenster breiter\"");
  lng.setLanguage(lngEnglish, lngGerman);
  rewriteBasketHeader();
  expectAcross("after the language switch");
  lng.setLanguage(lngGerman, lngGerman);
  rewriteBasketHeader();
}

// A language switch gives the window's captions in the new language, shown
// or closed, and keeps its rows.
TEST_F(BasketWindowTest, CaptionsFollowALanguageSwitchAndRowsStay) {
  ASSERT_NE(addRecordToBasket(key, "", 0, true), nullptr);
  auto switchAndShow = [this](uint8_t language) -> TBasketForm * {
    lng.setLanguage(language, lngGerman);
    rewriteBasketHeader();
    showBasket();
    QApplication::processEvents();
    TBasketForm *shownForm = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *b = qobject_cast<TBasketForm *>(w)) shownForm = b;
    return shownForm;
  };
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "closed");
    if (!shown) hideBasket();
    TBasketForm *f = switchAndShow(lngEnglish);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->AddBtn->text(), "Add");
    EXPECT_TRUE(f->grid->hasAnyItems());
    if (!shown) hideBasket();
    f = switchAndShow(lngGerman);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->AddBtn->text(), QString::fromUtf8("Hinzufügen"));
  }
}
