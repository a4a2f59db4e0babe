// Window helpers, word-wrapped text areas, the wait panel, hover hints and
// the HTML viewer.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <filesystem>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/MouseOverUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/WebBrowserLazUnit.h"
#include "shell/ui/WordWrapUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> openedUrls;
bool recordOpen(const std::string &url) {
  openedUrls.push_back(url);
  return true;
}

class WindowHelpersTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    openedUrls.clear();
    previousOpener = setUrlOpener(&recordOpen);
  }
  void TearDown() override {
    setUrlOpener(previousOpener);
    VaultraTest::TearDown();
  }
  TUrlOpener previousOpener = nullptr;
};

TEST_F(WindowHelpersTest, NumbersGoBackToTheCLocaleOnceTheApplicationExists) {
  TCommaLocale desktop;  // what the application object makes of a German desktop
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 7.5);
  ASSERT_STREQ(text, "7,5");
  resetNumericLocale();
  std::snprintf(text, sizeof text, "%.1f", 7.5);
  EXPECT_STREQ(text, "7.5");
  EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
  EXPECT_EQ(std::string(std::setlocale(LC_COLLATE, nullptr)), TCommaLocale::name) << "the rest stays the desktop's";
}

TEST_F(WindowHelpersTest, CountedMessagePumpAndSaveDialogNames) {
  int depth = -1;
  QTimer::singleShot(0, [&] { depth = messageLoopDepth; });
  QElapsedTimer t;
  t.start();
  while (depth < 0 && t.elapsed() < 2000) processMessagesCounted();
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(messageLoopDepth, 0);

  QFileDialog *d = getExportSaveDialog("/tmp/Liste.xlsx");
  EXPECT_EQ(proposedFileName(d), "Liste.xlsx");
  EXPECT_EQ(proposedFileName(getExportSaveDialog("Bericht.xlsx")), "Bericht");
  EXPECT_EQ(proposedFileName(getExportSaveDialog("Bericht.txt")), "Bericht");  // other extension: kept
  EXPECT_EQ(proposedFileName(getPdfSaveDialog("")), "Dokument");
  EXPECT_EQ(proposedFileName(getPdfSaveDialog("Quittung.PDF")), "Quittung");

  exploreFolder("relativ/ordner");
  EXPECT_TRUE(openedUrls.empty());
  exploreFolder("/daten/ordner");
  EXPECT_EQ(openedUrls, (std::vector<std::string>{"/daten/ordner"}));
}

// A name left in the export dialog is written with an extension the export
// knows: a proposed name ending in a date has a dot but no extension.
TEST_F(WindowHelpersTest, TheChosenExportFileEndsInTheFiltersExtension) {
  const struct {
    const char *chosen, *filter, *written;
  } cases[] = {
      {"Tabelle 14.12.2026", "Excel (*.xlsx)", "Tabelle 14.12.2026.xlsx"},
      {"Tabelle 14.12.2026", "Text/CSV (*.csv)", "Tabelle 14.12.2026.csv"},
      {"Liste.xlsx", "Excel (*.xlsx)", "Liste.xlsx"},
      {"Liste.CSV", "Excel (*.xlsx)", "Liste.CSV"},
      {"Liste", "Excel (*.xlsx)", "Liste.xlsx"},
      {"Liste.txt", "Excel (*.xlsx)", "Liste.txt.xlsx"},
  };
  QFileDialog *d = getExportSaveDialog("Export.xlsx");
  const std::string folder = fromQ(d->directory().absolutePath()) + "/";
  for (const auto &c : cases) {
    d->selectNameFilter(QString::fromUtf8(c.filter));
    d->selectFile(QString::fromUtf8(c.chosen));
    EXPECT_EQ(chosenSaveFile(d), folder + c.written) << c.chosen << " " << c.filter;
  }
  EXPECT_EQ(chosenSaveFile(nullptr), "");

  // The dialog, made once, speaks the language in force at each call.
  ASSERT_NE(lngEnvironment, nullptr);
  lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  for (const uint8_t language : {lngGerman, lngEnglish, lngGerman}) {
    lngEnvironment->setLanguage(language, language == lngGerman ? lngEnglish : lngGerman);
    const std::string title = getExportSaveDialog("")->windowTitle().toStdString();
    EXPECT_EQ(title.find("Excel") != std::string::npos && title.rfind("Export as", 0) == 0, language == lngEnglish)
        << title;
  }
}

// A name typed without an extension is written with the extension of the
// filter the person chose in the dialog, not always with the first filter's.
TEST_F(WindowHelpersTest, ANameWithoutExtensionGetsTheChosenFiltersExtension) {
  auto chooseFilter = [](QFileDialog *d, const QString &filter) {
    auto *combo = d->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(filter);
    ASSERT_GE(i, 0) << filter.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    emit combo->textActivated(combo->itemText(i));
  };
  const struct {
    const char *filter, *written;
  } cases[] = {
      {"Text/CSV (*.csv)", "Liste.csv"},
      {"Excel (*.xlsx)", "Liste.xlsx"},
  };
  QFileDialog *d = getExportSaveDialog("Export.xlsx");
  const std::string folder = fromQ(d->directory().absolutePath()) + "/";
  for (const auto &c : cases) {
    chooseFilter(d, QString::fromUtf8(c.filter));
    d->selectFile("Liste");
    EXPECT_EQ(chosenSaveFile(d), folder + c.written) << c.filter;
  }

  // Any save dialog: the dialog's own suffix keeps its spelling for its own
  // filter, a filter naming no extension keeps the dialog's own suffix.
  QFileDialog plain(nullptr, "Speichern");
  plain.setOption(QFileDialog::DontUseNativeDialog, true);
  plain.setAcceptMode(QFileDialog::AcceptSave);
  plain.setNameFilter("Definition (*.pis *.PIS);;CSV (*.csv);;* (*)");
  plain.setDefaultSuffix("PIS");
  addFilterExtensionOnSave(&plain);
  for (const auto &[filter, suffix] : {std::pair{"CSV (*.csv)", "csv"}, std::pair{"* (*)", "PIS"},
                                       std::pair{"Definition (*.pis *.PIS)", "PIS"}}) {
    chooseFilter(&plain, filter);
    EXPECT_EQ(plain.defaultSuffix().toStdString(), suffix) << filter;
  }
}

TEST_F(WindowHelpersTest, ComboAndListSelectionByObject) {
  QComboBox combo;
  TComboEntries items = {{"A", 1}, {"B", 2}, {"C", 3}};
  fillComboIfChanged(&combo, &items, 2);
  EXPECT_EQ(combo.currentText(), "B");
  EXPECT_EQ(getComboSelectedObject(&combo, -1), 2);
  int changes = 0;
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
  fillComboIfChanged(&combo, &items, keepComboSelection);  // unchanged: untouched
  EXPECT_EQ(changes, 0);
  TComboEntries more = {{"C", 3}, {"B", 2}, {"D", 4}};
  fillComboIfChanged(&combo, &more, keepComboSelection);  // refilled, selection kept
  EXPECT_EQ(combo.currentText(), "B");
  EXPECT_FALSE(selectComboObject(&combo, 9, false));

  QListWidget list;
  for (int i = 1; i <= 3; ++i) {
    auto *item = new QListWidgetItem(QString::number(i), &list);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(i * 10));
  }
  EXPECT_TRUE(selectListBoxObject(&list, 20));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_FALSE(selectListBoxObject(&list, 99));
  EXPECT_EQ(list.currentRow(), -1);
  selectListBoxObject(&list, 20);
  EXPECT_FALSE(selectListBoxObject(&list, 0));  // no object and no empty entry: unchanged
  EXPECT_EQ(list.currentRow(), 1);

  QLineEdit edit;
  setControlEditableGrey(&edit, false);
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_EQ(fieldColor(&edit), bgrColor(0xD0D0D0));
  setControlEditable(&edit, true);
  EXPECT_EQ(fieldColor(&edit), bgrColor(0xD0FFFF));
}

TEST_F(WindowHelpersTest, TextAreaWrapsAtBlanksAndOwnsItsLabels) {
  QWidget parent;
  parent.resize(400, 300);
  auto area = std::make_unique<TTextArea>();
  QFontMetrics fm(parent.font());
  int width = fm.horizontalAdvance("eins zwei drei");
  area->setArea(&parent, 10, 5, width);
  area->addText("eins zwei drei vier fünf Donaudampfschifffahrtsgesellschaft & Co");
  std::vector<std::string> lines;
  std::vector<int> tops;
  for (auto &l : area->labels) {
    lines.push_back(l->text().toStdString());
    tops.push_back(l->y());
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "eins zwei drei");
  EXPECT_EQ(lines[1], "vier fünf");
  EXPECT_EQ(lines[2], "Donaudampfschifffahrtsgesellschaft");  // too long: alone, not cut
  EXPECT_EQ(lines[3], "& Co");                                // shown as written
  EXPECT_EQ(tops[1] - tops[0], area->lineHeight);
  int y = area->y;
  area->newHalfLine();
  EXPECT_EQ(area->y, y + area->lineHeight / 2);
  EXPECT_EQ(area->x, 10);
  area.reset();
  EXPECT_TRUE(parent.findChildren<QLabel *>().isEmpty());
}

TEST_F(WindowHelpersTest, WaitPanelBarButtonAndControls) {
  QWidget parent;
  parent.resize(600, 400);
  auto *edit = new QLineEdit(&parent);
  auto *off = new QPushButton("aus", &parent);
  off->setEnabled(false);
  parent.show();
  TControlList list;
  disableEnabledControls(&parent, list);
  EXPECT_FALSE(edit->isEnabled());

  TWaitPanel *panel = showWaitPanel(&parent, "OK", "Abbrechen des ganzen Vorgangs");
  panel->setProgressMax(0);
  EXPECT_EQ(panel->progressBar, nullptr);
  panel->setProgressMax(-5);
  EXPECT_EQ(panel->progressBar, nullptr);
  panel->setProgressMax(10);
  ASSERT_NE(panel->progressBar, nullptr);
  panel->setProgressPosition(4);
  EXPECT_EQ(panel->progressBar->value(), 4);
  // The button is wider than the text: the panel is the button + 60.
  EXPECT_GE(panel->width(), panel->cancelButton->width() + 60);
  EXPECT_EQ(panel->cancelButton->x(), (panel->width() - panel->cancelButton->width()) / 2);
  EXPECT_EQ(panel->pos(), QPoint((600 - panel->width()) / 2, (400 - panel->height()) / 2));
  QTest::mouseClick(panel->cancelButton, Qt::LeftButton);
  EXPECT_TRUE(panel->cancelled);
  EXPECT_FALSE(panel->cancelButton->isEnabled());
  delete panel;

  reenableControls(&parent, list, true);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_FALSE(off->isEnabled());  // was disabled before: stays so
  EXPECT_TRUE(list.empty());
}

// Where a panel is and where centred is, as text for a failure message.
std::string placeOf(const QWidget *panel) {
  const QRect in = panel->parentWidget()->contentsRect();
  const QRect at = panel->geometry();
  const QPoint centred((in.width() - at.width()) / 2, (in.height() - at.height()) / 2);
  auto text = [](QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); };
  return text(at.topLeft()) + " " + std::to_string(at.width()) + "x" + std::to_string(at.height()) +
         (at.topLeft() == centred ? "" : " (centred: " + text(centred) + ")");
}

// Where the panel was each time it was painted.
struct PaintedPlaces : QObject {
  std::vector<std::string> seen;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) seen.push_back(placeOf(static_cast<QWidget *>(watched)));
    return false;
  }
};

// The panel stands in the middle of its parent whenever it can be painted:
// when a progress bar is added while it shows (the bar is laid out a moment
// later) and when its parent takes a new size under it (a window still
// being laid out at start-up).
TEST_F(WindowHelpersTest, AWaitPanelStaysCentredThroughEachChange) {
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  std::unique_ptr<TWaitPanel> panel(showWaitPanel(&parent, "Bitte warten", "Abbrechen"));
  PaintedPlaces places;
  panel->installEventFilter(&places);
  QTest::qWait(30);
  const QSize before = panel->size();
  struct Step {
    const char *what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"bar added",
       [&] {
         panel->setProgressMax(100);
         // The bar shows with the next pass of the event loop; the window
         // may be drawn before the layout's own request is handled.
         QCoreApplication::sendPostedEvents(panel->progressBar, QEvent::MetaCall);
         ASSERT_TRUE(panel->progressBar->isVisible());
       }},
      {"parent grown", [&] { parent.resize(900, 700); }},
      {"parent shrunk", [&] { parent.resize(500, 300); }},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    places.seen.clear();
    step.change();
    for (int pump = 0; pump < 5; ++pump) {
      EXPECT_EQ(placeOf(panel.get()).find("centred"), std::string::npos) << placeOf(panel.get());
      QApplication::processEvents();
    }
    panel->repaint();
    ASSERT_FALSE(places.seen.empty());
    for (const std::string &place : places.seen) EXPECT_EQ(place.find("centred"), std::string::npos) << place;
  }
  EXPECT_GT(panel->height(), before.height()) << "the bar was not laid out";
}

struct MoveCounter : QLabel {
  using QLabel::QLabel;
  int moves = 0;
  void mouseMoveEvent(QMouseEvent *e) override {
    ++moves;
    QLabel::mouseMoveEvent(e);
  }
};

TEST_F(WindowHelpersTest, HoverHintFollowsTheMouseAndStaysInside) {
  QWidget form;
  form.resize(300, 200);
  auto *label = new MoveCounter("Schlüssel", &form);
  label->setGeometry(250, 10, 50, 20);
  form.show();
  int entered = 0;
  mouseEventsControls().setEnterLeaveEvents(label, [&](QWidget *) { ++entered; }, nullptr);
  mouseEventsControls().setHoverText(label, "Ein langer Hinweistext zum Schlüssel");
  QTest::mouseMove(label, QPoint(40, 5));
  EXPECT_EQ(entered, 1);
  EXPECT_GT(label->moves, 0);  // its own handling still runs
  ASSERT_TRUE(hintPanel);
  EXPECT_TRUE(hintPanel->isVisible());
  EXPECT_EQ(hintPanel->x() + hintPanel->width(), 300);  // shifted left at the right edge
  EXPECT_EQ(hintPanel->y(), 10 + 5 + 20);

  mouseEventsControls().setHoverText(label, "Neu");  // while over it: shown on the next move
  EXPECT_FALSE(hintPanel->isVisible());
  QTest::mouseMove(label, QPoint(41, 5));
  EXPECT_TRUE(hintPanel->isVisible());
  EXPECT_EQ(hintText->text(), "Neu");
  hideHoverHint();

  // Link labels: blue and underlined under the mouse, navy and plain after.
  linkLabelEnter(label);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), bgrColor(0xFF0000));
  EXPECT_TRUE(label->font().underline());
  linkLabelLeave(label);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), bgrColor(0x800000));
  EXPECT_FALSE(label->font().underline());
}

// An enter action that registers further controls (a page building its
// hover texts lazily) moves the registry's entries while it runs; the hint
// must still show the entered control's text (a memory checker shows the
// stale read the old code made here).
TEST_F(WindowHelpersTest, EnterActionMayRegisterFurtherControls) {
  QWidget form;
  form.resize(300, 200);
  auto *first = new QLabel("A", &form);
  auto *label = new QLabel("B", &form);
  label->setGeometry(10, 10, 50, 20);
  form.show();
  std::vector<QLabel *> later;
  for (int i = 0; i < 300; ++i) later.push_back(new QLabel(&form));
  mouseEventsControls().setHoverText(first, "erst");
  std::string seen;
  mouseEventsControls().setEnterLeaveEvents(
      label,
      [&later, &seen, tag = std::string("Schlüssel")](QWidget *) {
        for (QLabel *l : later) mouseEventsControls().registerControl(l);
        seen = tag;
      },
      nullptr);
  mouseEventsControls().setHoverText(label, "Hinweis zum Schlüssel");
  QTest::mouseMove(label, QPoint(5, 5));
  EXPECT_EQ(seen, "Schlüssel");
  ASSERT_TRUE(hintPanel);
  EXPECT_TRUE(hintPanel->isVisible());
  EXPECT_EQ(hintText->text(), "Hinweis zum Schlüssel");
  hideHoverHint();
}

// A word, a tab and a number: the word at the left, the number right-aligned
// at the item's right edge; a word and a bare tab draw only the word.
TEST_F(WindowHelpersTest, TabbedListItemDrawsTheRestRightAligned) {
  auto darkColumns = [](const QString &text) {
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawTabbedListItem(&painter, QRect(0, 0, 200, 20), 0, text, false, false, QColor(), -1, true);
    painter.end();
    int leftmost = -1, rightmost = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 128) {
          if (leftmost < 0) leftmost = x;
          rightmost = x;
          break;
        }
    return std::make_pair(leftmost, rightmost);
  };
  auto [wordLeft, wordRight] = darkColumns("Tür");
  auto [left, right] = darkColumns("Tür\t42");
  EXPECT_EQ(left, wordLeft);
  EXPECT_GE(right, 200 - 2 - 3);  // ends at the right edge less 2 pixels
  EXPECT_LE(right, 200 - 2);
  EXPECT_EQ(darkColumns("Tür\t"), std::make_pair(wordLeft, wordRight));
}

// A list narrower than its longest names: the right part keeps to its own
// rectangle (from the left part's end + 8 to the item's right edge less 2)
// and, when too wide for it, shows its first letters (two systems that begin
// alike look alike there) rather than a cut-off end; the left part never
// passes the item's right edge. Each case gives the room left for the right
// part; negative: the name alone is wider than the item allows. Room for
// no letter draws nothing rather than a lone "…".
TEST_F(WindowHelpersTest, TabbedListItemKeepsEachPartInItsOwnRectangle) {
  const QString name = "Hausmeisterschlüssel Größe", system = "Anlage Süd-Öst", alike = "Anlage Süd-West Nebenhaus";
  QImage probe(1, 1, QImage::Format_RGB32);
  QPainter measure(&probe);
  const QFontMetrics metrics = measure.fontMetrics();
  measure.end();
  const int nameWidth = metrics.horizontalAdvance(name), systemWidth = metrics.horizontalAdvance(system);
  const int sharedWidth = metrics.horizontalAdvance("Anlage Süd-");
  // The least room that shows a letter of the right part: a lone "…" tells nothing.
  const int firstLetterWidth = metrics.horizontalAdvance(QString("A") + QChar(0x2026));
  const int checkOffset = charWidthX * 20 / 9;
  struct Case {
    const char *what;
    int room;
    int checkState;  // -1 no check box
  };
  const Case cases[] = {
      {"room for both", systemWidth + 20, -1},
      {"the right part a little too wide", sharedWidth - 10, -1},
      {"room for a few letters", sharedWidth / 3, -1},
      {"room for the ellipsis only", firstLetterWidth - 1, -1},
      {"room for one letter", firstLetterWidth + 1, -1},
      {"no room at all", 0, -1},
      {"the gap of 8 pixels not free", -4, -1},
      {"the name wider than the item", -60, -1},
      {"with a check box, little room", sharedWidth / 2, 0},
      {"with a check box, the gap not free", -5, 2},
  };
  const QRgb outside = qRgb(255, 0, 255);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int textLeft = 2 + (c.checkState >= 0 ? checkOffset : 0);
    const int itemWidth = textLeft + nameWidth + 8 + c.room + 2;
    auto draw = [&](const QString &text) {
      QImage image(itemWidth + 80, 24, QImage::Format_RGB32);
      image.fill(outside);
      QPainter painter(&image);
      drawTabbedListItem(&painter, QRect(0, 0, itemWidth, 24), 1, text, false, false, QColor(), c.checkState, true);
      painter.end();
      return image;
    };
    const QImage alone = draw(name), both = draw(name + "\t" + system);
    int rightLeftmost = -1, rightRightmost = -1, pastEdge = 0;
    for (int x = 0; x < both.width(); ++x)
      for (int y = 0; y < both.height(); ++y) {
        if (x >= itemWidth && (both.pixel(x, y) != outside || alone.pixel(x, y) != outside)) ++pastEdge;
        if (both.pixel(x, y) != alone.pixel(x, y)) {
          if (rightLeftmost < 0) rightLeftmost = x;
          rightRightmost = x;
        }
      }
    EXPECT_EQ(pastEdge, 0);
    EXPECT_EQ(rightLeftmost >= 0, c.room >= firstLetterWidth);
    if (rightLeftmost >= 0) {
      EXPECT_GE(rightLeftmost, textLeft + nameWidth + 8);
      EXPECT_LE(rightRightmost, itemWidth - 1 - 2);
    }
    if (c.room > 0 && c.room < sharedWidth)
      EXPECT_TRUE(draw(name + "\t" + alike) == both) << "the right part shows its end, not its first letters";
  }
}

TEST_F(WindowHelpersTest, HtmlViewerLinksAndPages) {
  writeFileBytes(tempPath("index.html"), "<html><body><a href='seite2.html'>weiter</a></body></html>");
  writeFileBytes(tempPath("seite2.html"), "<html><body>Seite 2</body></html>");
  QWidget parent;
  TAWebBrowser *browser = createWebBrowser(&parent);
  auto buffer = std::make_unique<TUrlBuffer>();
  buffer->url = tempPath("index.html").string();
  buffer->bindToBrowser(browser, true, "");
  EXPECT_EQ(browser->urlBuffer, buffer.get());
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("index.html"));

  EXPECT_TRUE(buffer->loadFile("seite2.html", true));  // a sibling of the page shown
  EXPECT_TRUE(browser->toPlainText().contains("Seite 2"));
  EXPECT_FALSE(buffer->loadFile("fehlt.html", true));
  EXPECT_EQ(buffer->url, tempPath("seite2.html").string());

  browser->linkClicked(QUrl("javascript:history.back()"));
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("index.html"));
  browser->linkClicked(QUrl("HTTPS://example.org/hilfe"));
  browser->linkClicked(QUrl("ftp://example.org/datei"));
  EXPECT_EQ(openedUrls.size(), 1u);

  // A deleted page falls back to the given page.
  std::filesystem::remove(tempPath("seite2.html"));
  buffer->url = tempPath("seite2.html").string();
  buffer->bindToBrowser(browser, true, tempPath("index.html").string());
  EXPECT_EQ(buffer->url, tempPath("index.html").string());

  delete browser;  // browser first: the buffer forgets it
  EXPECT_EQ(buffer->browser, nullptr);
  TAWebBrowser *second = createWebBrowser(&parent);
  buffer->bindToBrowser(second, false, "");
  buffer.reset();  // buffer first: the browser forgets it
  EXPECT_EQ(second->urlBuffer, nullptr);
}

namespace {
std::string testHelpFolder;
std::string helpFolderForTest() { return testHelpFolder; }
}  // namespace

// A link is outside input: the viewer follows only pages inside the help
// folder of the language in use, whatever their names start with, and
// leaves every other path alone (it neither shows it nor makes it the
// current page).
TEST_F(WindowHelpersTest, HtmlViewerFollowsOnlyPagesOfTheHelpFolder) {
  const std::filesystem::path help = tempPath("System/Languages/de/Help");
  writeFileBytes(help / "index.html", "<html><body>Start</body></html>");
  writeFileBytes(help / "hilfe.html", "<html><body>Hilfe-Seite</body></html>");
  writeFileBytes(help / "jahresabschluss.html", "<html><body>Jahresabschluss</body></html>");
  writeFileBytes(help / "transfer/index.html", "<html><body>Übergabe</body></html>");
  writeFileBytes(tempPath("geheim.txt"), "geheim");
  std::filesystem::create_symlink(tempPath("geheim.txt"), help / "verweis.html");
  testHelpFolder = help.string();
  setHelpFolderQuery(helpFolderForTest);

  QWidget parent;
  TAWebBrowser *browser = createWebBrowser(&parent);
  TUrlBuffer buffer;
  buffer.url = (help / "transfer/index.html").string();
  buffer.bindToBrowser(browser, true, "");
  struct Case {
    const char *link;
    const char *shows;  // '' when the link is left alone
  } cases[] = {
      {"../hilfe.html", "Hilfe-Seite"},
      {"jahresabschluss.html", "Jahresabschluss"},
      {"transfer/index.html#oben", "Übergabe"},
      {"../../../../../geheim.txt", ""},
      {"../../../../../../../../etc/hostname", ""},
      {"file:///etc/passwd", ""},
      {"../verweis.html", ""},
      {"fehlt.html", ""},
      {"mailto:hilfe@example.org", ""},
      {"../index.html", "Start"},
  };
  for (const Case &c : cases) {
    const std::string before = buffer.url;
    const QString shown = browser->toPlainText();
    browser->linkClicked(QUrl(c.link));
    if (*c.shows) {
      EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8(c.shows))) << c.link;
      EXPECT_NE(buffer.url, before) << c.link;
      EXPECT_EQ(buffer.url.rfind(help.string(), 0), 0u) << c.link;
    } else {
      EXPECT_EQ(buffer.url, before) << c.link;
      EXPECT_EQ(browser->toPlainText(), shown) << c.link;
    }
  }
  // Without a help folder no local page is followed.
  setHelpFolderQuery(nullptr);
  const std::string before = buffer.url;
  browser->linkClicked(QUrl("hilfe.html"));
  EXPECT_EQ(buffer.url, before);
  EXPECT_TRUE(openedUrls.empty());
}

// The viewer is never zoomed: the zoom font of the window around it does
// not reach it through the inherited font either.
TEST_F(WindowHelpersTest, HtmlViewerKeepsItsOwnFontThroughAZoom) {
  QWidget parent;
  TAWebBrowser *browser = createWebBrowser(&parent);
  const int own = browser->font().pointSize();
  zoomFormOrFrame(&parent, 1);
  QFont big = parent.font();
  big.setPointSize(own + 10);
  parent.setFont(big);
  EXPECT_EQ(browser->font().pointSize(), own);
  zoomTo(own + 6, false);
  EXPECT_EQ(browser->font().pointSize(), own);
  zoomTo(zoomEnvironment().zoomInfo.origFont100.font->pointSize(), false);
}

TEST_F(WindowHelpersTest, PicturesLoadOrExplainWhyNot) {
  QImage image(12, 8, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  ASSERT_TRUE(image.save(QString::fromStdString(tempPath("bild.bmp").string()), "BMP"));
  QImage loaded;
  std::string error;
  EXPECT_TRUE(loadPictureIntoBitmap(tempPath("bild.bmp").string(), &loaded, &error));
  EXPECT_EQ(loaded.size(), QSize(12, 8));
  EXPECT_EQ(QColor(loaded.pixel(3, 3)), QColor(10, 200, 30));

  writeFileBytes(tempPath("kaputt.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'x'));
  EXPECT_FALSE(loadPictureIntoBitmap(tempPath("kaputt.jpg").string(), &loaded, &error));
  EXPECT_NE(error.find("beschädigt"), std::string::npos);
  EXPECT_NE(error.find("kaputt.jpg"), std::string::npos);
  writeFileBytes(tempPath("text.png"), "kein Bild");
  EXPECT_FALSE(loadPictureIntoBitmap(tempPath("text.png").string(), &loaded, &error));
  EXPECT_NE(error.find("unbekannt"), std::string::npos);
  // Above the program's one picture size limit, by the format's own decoder
  // or by Qt's: refused from the declared size, which the message names.
  for (const char *file : {"huge-declared.jpg", "huge-declared.bmp"}) {
    const std::string path = fixturePath(std::string("platform/pictures/") + file).string();
    EXPECT_FALSE(loadPictureIntoBitmap(path, &loaded, &error)) << file;
    EXPECT_NE(error.find("zu groß"), std::string::npos) << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
  EXPECT_NE(error.find("15000 x 15000"), std::string::npos) << error;

  QWidget parent;
  parent.resize(50, 100);
  parent.show();
  QLabel *gradient = createGradientImage(&parent, 100, gradientTop, gradientBottom);
  QImage top = gradient->pixmap().toImage();
  EXPECT_EQ(QColor(top.pixel(0, 0)), bgrColor(gradientTop));
  parent.resize(80, 120);
  EXPECT_EQ(gradient->size(), QSize(80, 120));  // stretched over the parent
}

TEST_F(WindowHelpersTest, ADialogOpensWideEnoughForItsTitleWithTheProgramsName) {
  const QString before = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Vaultra");
  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("Datum", &dialog));
  dialog.setWindowTitle("Zeitreise zum Datenbankstand");
  // The window system shows the program's name after the title, so the
  // window needs room for both.
  EXPECT_EQ(windowSystemTitle(&dialog), QString::fromUtf8("Zeitreise zum Datenbankstand \u2014 Vaultra"));
  dialog.setWindowTitle("Zeitreise zum Datenbankstand \u2014 Vaultra");
  const int whole = titleBarWidthFor(&dialog);
  dialog.setWindowTitle("Zeitreise zum Datenbankstand");
  EXPECT_EQ(titleBarWidthFor(&dialog), whole) << "a title that ends with the name gets it only once";
  keepTitleWhole(&dialog);
  EXPECT_GE(dialog.minimumWidth(), whole);
  QGuiApplication::setApplicationDisplayName(before);
}

TEST_F(WindowHelpersTest, AMessageBoxWidenedForItsTitleLeavesItsTextRoom) {
  QMessageBox box;
  box.setIcon(QMessageBox::Question);
  box.setText("Uninstall Vaultra now?");
  box.addButton(QMessageBox::Yes);
  box.setWindowTitle("A title far longer than the short question it stands above");
  // The box fixes its width to its content as it shows; the title then
  // widens it, and the window may keep that width without asking the
  // layout again.
  box.layout()->activate();
  box.setFixedSize(box.layout()->totalMinimumSize());
  keepTitleWhole(&box);
  const int need = titleBarWidthFor(&box);
  ASSERT_EQ(box.width(), need);
  box.layout()->activate();
  EXPECT_LE(box.layout()->totalMinimumSize().width(), need) << "the layout wants more than the window it widened";
  box.layout()->setGeometry(box.rect());
  auto *label = box.findChild<QLabel *>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), label->sizeHint().width()) << "the text is cut";
}

}  // namespace
