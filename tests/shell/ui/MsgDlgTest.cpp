// Message dialogs and the Qt user-interface hooks, driven through their
// widgets while they run modally.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class MsgDlgTest : public VaultraTest {};

TEST_F(MsgDlgTest, BoxesReturnTheModalResultOfTheirButton) {
  struct Case {
    std::function<int()> show;
    const char *button;
    int expected;
    const char *caption;
  } cases[] = {
      {[] { return askYesNo("Speichern?"); }, "YesBtn", 6, "Confirmation"},
      {[] { return askYesNo("Speichern?"); }, "NoBtn", 7, "Confirmation"},
      {[] { return askYesCancel("Weiter?"); }, "CancelBtn", 2, "Confirmation"},
      {[] { return askOkCancel("Weiter?"); }, "OkBtn", 1, "Confirmation"},
      {[] { return askErrorYesCancel("Fehler. Trotzdem?"); }, "YesBtn", 6, "Error"},
      {[] { return showErrorMsg("Kaputt"); }, "OkBtn", 1, "Error"},
      {[] { return showWarningMsg("Achtung"); }, "OkBtn", 1, "Warning"},
      {[] { return showMsgDlg("Noch einmal?", mtInformation, mbOK | mbIgnore); }, "IgnoreBtn", 5, "Information"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    std::string caption;
    onModal([&](QWidget *w) {
      caption = w->windowTitle().toStdString();
      clickButton(w, c.button);
    });
    EXPECT_EQ(c.show(), c.expected);
    EXPECT_EQ(caption, c.caption);
  }
}

TEST_F(MsgDlgTest, LongButtonCaptionsWidenTheirButton) {
  int cancelExtra = -1, yesMin = -1;
  onModal([&](QWidget *w) {
    auto *cancel = w->findChild<QPushButton *>("CancelBtn");
    auto *yes = w->findChild<QPushButton *>("YesBtn");
    EXPECT_EQ(cancel->text(), "Abbrechen");  // 9 bytes
    EXPECT_EQ(yes->text(), "Ja");
    cancelExtra = cancel->minimumWidth() - cancel->sizeHint().width();
    yesMin = yes->minimumWidth();
    cancel->click();
  });
  EXPECT_EQ(askYesCancel("?"), 2);
  EXPECT_EQ(cancelExtra, 20);
  EXPECT_EQ(yesMin, 0);
}

TEST_F(MsgDlgTest, CustomButtonsAndTaskDialogs) {
  // No button at all: nothing is shown.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(askWithCustomButtons("?", "", "", "", false), 0);

  onModal([](QWidget *w) {
    EXPECT_EQ(w->findChild<QPushButton *>("RetryBtn")->text(), "Später");
    EXPECT_EQ(w->findChild<QPushButton *>("CancelBtn")->text(), "Abbruch");
    clickButton(w, "RetryBtn");
  });
  EXPECT_EQ(askWithCustomButtons("Was tun?", "Jetzt", "Nie", "Später", true), 3);
  onModal([](QWidget *w) { clickButton(w, "CancelBtn"); });
  EXPECT_EQ(askWithCustomButtons("Was tun?", "Jetzt", "Nie", "", true), 0);

  std::string caption;
  onModal([&](QWidget *w) {
    caption = w->windowTitle().toStdString();
    clickButton(w, "Button2");
  });
  EXPECT_EQ(taskDialogWithButtons(nullptr, "Welche?", "Erste", "Zweite", "", false), 2);
  EXPECT_EQ(caption, " Confirm");
  onModal([&](QWidget *w) {
    caption = w->windowTitle().toStdString();
    clickButton(w, "Button1");
  });
  taskInfo(nullptr, "Fertig.");
  EXPECT_EQ(caption, " Info");
}

TEST_F(MsgDlgTest, InputBoxKeepsTheTextUnlessConfirmed) {
  std::string text = "alt";
  onModal([](QWidget *w) {
    w->findChild<QLineEdit *>("Edit")->setText("neu");
    clickButton(w, "CancelBtn");
  });
  EXPECT_FALSE(inputTextDialog("Name:", text, true));
  EXPECT_EQ(text, "alt");

  onModal([](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Eingabe");
    w->findChild<QLineEdit *>("Edit")->setText("neu");
    clickButton(w, "OkBtn");
  });
  EXPECT_TRUE(inputTextDialog("Name:", text, true));
  EXPECT_EQ(text, "neu");

  onModal([](QWidget *w) {
    EXPECT_EQ(w->findChild<QPushButton *>("CancelBtn"), nullptr);
    auto *edit = w->findChild<QLineEdit *>("Edit");
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), "zum Kopieren");
    clickButton(w, "OkBtn");
  });
  std::string copy = "zum Kopieren";
  EXPECT_TRUE(inputTextDialog("Text:", copy, false));
  EXPECT_EQ(copy, "zum Kopieren");
}

TEST_F(MsgDlgTest, DontShowAgainReportsTheCheckBox) {
  onModal([](QWidget *w) {
    auto *box = w->findChild<QCheckBox *>("DontShowAgain");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Diese Meldung nicht mehr anzeigen");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    clickButton(w, "OkBtn");
  });
  EXPECT_TRUE(askDontShowAgain("Gespeichert."));
  onModal([](QWidget *w) { clickButton(w, "OkBtn"); });
  EXPECT_FALSE(askDontShowAgain("Gespeichert."));
}

TEST_F(MsgDlgTest, FileNotFoundNamesTheFile) {
  std::string shown;
  onModal([&](QWidget *w) {
    shown = static_cast<QMessageBox *>(w)->text().toStdString();
    clickButton(w, "OkBtn");
  });
  showFileNotFound("/daten/fehlt.qda");
  EXPECT_EQ(shown, "Datei nicht gefunden:\n/daten/fehlt.qda");
}

// Before the main window exists a box is where the toolkit puts it; once it
// exists every box is centred on it.
TEST_F(MsgDlgTest, BoxesAreCentredOnTheMainWindowOnceItExists) {
  QWidget *parentBefore = reinterpret_cast<QWidget *>(1);
  onModal([&](QWidget *w) {
    parentBefore = w->parentWidget();
    clickButton(w, "OkBtn");
  });
  showErrorMsg("Noch kein Hauptfenster");
  EXPECT_EQ(parentBefore, nullptr);

  QWidget main;
  main.setGeometry(100, 80, 900, 700);
  main.show();
  appMainWindow = &main;
  QWidget *parentAfter = nullptr;
  QPoint centre;
  onModal([&](QWidget *w) {
    parentAfter = w->parentWidget();
    centre = w->frameGeometry().center();
    clickButton(w, "OkBtn");
  });
  showErrorMsg("Mit Hauptfenster");
  appMainWindow = nullptr;
  EXPECT_EQ(parentAfter, &main);
  EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(MsgDlgTest, QtHooksShowRealDialogsAndPollTheWaitPanel) {
  installQtUiHooks();
  QWidget main;
  main.resize(600, 400);
  auto *command = new QPushButton("Befehl", &main);
  main.show();
  appMainWindow = &main;

  onModal([](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Löschen");
    clickButton(w, "NoBtn");
  });
  EXPECT_EQ(uiHooks().askQuestion(TMsgKind::Confirmation, "Löschen", "Wirklich?", {mrYes, mrNo}, mrYes), mrNo);

  onModal([](QWidget *w) {
    w->findChild<QLineEdit *>("Edit")->setText("Tür 1");
    clickButton(w, "OkBtn");
  });
  std::string value;
  EXPECT_TRUE(uiHooks().inputQuery("Name", "Neuer Name:", value));
  EXPECT_EQ(value, "Tür 1");

  // A long loop polls cancel; a click on the wait panel's button ends it.
  uiHooks().beginWait("Bitte warten", true);
  auto *panel = main.findChild<TWaitPanel *>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(command->isEnabled());  // no second command while waiting
  QTimer::singleShot(30, panel, [panel] { panel->findChild<QPushButton *>("CancelBtn")->click(); });
  QElapsedTimer t;
  t.start();
  long long i = 0;
  while (!uiHooks().cancelRequested() && t.elapsed() < 5000) uiHooks().progress("", ++i % 1000, 1000);
  EXPECT_TRUE(uiHooks().cancelRequested());  // ended by the click, not by the guard
  EXPECT_NE(panel->progressBar, nullptr);
  uiHooks().endWait();
  EXPECT_EQ(main.findChild<TWaitPanel *>(), nullptr);
  EXPECT_TRUE(command->isEnabled());
  EXPECT_FALSE(uiHooks().cancelRequested());
  appMainWindow = nullptr;
}

// The program's main window with a window in front of it: a modal one, or
// one that only disables the main window meanwhile.
struct TWindowInFront {
  explicit TWindowInFront(bool modal) {
    main.resize(600, 400);
    main.show();
    appMainWindow = &main;
    front.resize(400, 300);
    if (modal) front.setWindowModality(Qt::ApplicationModal);
    front.show();
    front.activateWindow();
    active = QTest::qWaitForWindowActive(&front);
    if (!modal) main.setEnabled(false);
  }
  ~TWindowInFront() {
    main.setEnabled(true);
    appMainWindow = nullptr;
  }
  QWidget main;
  QDialog front;
  bool active = false;
};

// A long run started from a modal window (the special functions) or from a
// window that disables the main window meanwhile (the demo data) must still
// be stoppable: a click on the wait panel's cancel button reaches it.
TEST_F(MsgDlgTest, WaitPanelCancelTakesAClickWhileTheMainWindowIsBlocked) {
  TQtUiHooks &hooks = installQtUiHooks();
  for (const bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal window in front" : "main window disabled");
    TWindowInFront windows(modal);
    ASSERT_TRUE(windows.active);

    hooks.beginWait("Bitte warten", true);
    TWaitPanel *panel = hooks.waitPanel();
    ASSERT_NE(panel, nullptr);
    auto *cancel = panel->findChild<QPushButton *>("CancelBtn");
    ASSERT_NE(cancel, nullptr);
    // Through the window system, as a real click comes, so that a window
    // blocked by a modal one does not take it.
    QWidget *window = cancel->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      cancel->mapTo(window, cancel->rect().center()));
    EXPECT_TRUE(hooks.cancelRequested());
    hooks.endWait();
  }
}

// A panel without a cancel button is seen too: with a modal window in front
// of the main window (the database export window) it goes on that window,
// not under it; beside a window that only disables the main window it stays
// on the main window, which is not covered.
TEST_F(MsgDlgTest, AWaitPanelIsNotHiddenUnderTheModalWindowItWasStartedFrom) {
  TQtUiHooks &hooks = installQtUiHooks();
  for (const bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal window in front" : "main window disabled");
    TWindowInFront windows(modal);
    ASSERT_TRUE(windows.active);

    hooks.beginWait("Export läuft ...", false);
    hooks.progress("", 250, 1000);
    TWaitPanel *panel = hooks.waitPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->window(), modal ? static_cast<QWidget *>(&windows.front) : &windows.main);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_NE(panel->progressBar, nullptr);
    EXPECT_EQ(panel->progressBar->value(), 250);
    hooks.endWait();
    EXPECT_EQ(hooks.waitPanel(), nullptr);
  }
}

}  // namespace

// A box belongs to the main window, and the window manager activates that
// window when the box closes (the test stands in for it). A message or a
// question asked from a separate window gives the activation back to that
// window, and the focus to the field the person was typing in.
TEST_F(MsgDlgTest, AfterABoxTheWindowItCameFromHasTheFocusAgain) {
  installQtUiHooks();
  QWidget main;
  main.resize(600, 400);
  new QLineEdit(&main);
  main.show();
  appMainWindow = &main;
  QWidget other;
  other.resize(300, 200);
  new QLineEdit(&other);
  auto *field = new QLineEdit(&other);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  const struct {
    const char *what;
    std::function<void()> show;
    const char *button;
  } cases[] = {
      {"message box", [] { showInfoMsg("Gespeichert"); }, "OkBtn"},
      {"question", [] { askYesNo("Weiter?"); }, "YesBtn"},
      {"custom buttons", [] { askWithCustomButtons("Welche?", "Eine", "Andere", "", true); }, "CancelBtn"},
      {"hook message", [] { uiHooks().showMessage(TMsgKind::Information, "", "Fertig"); }, "OkBtn"},
      {"hook question", [] { uiHooks().askQuestion(TMsgKind::Confirmation, "", "Ja?", {mrYes, mrNo}, mrYes); }, "NoBtn"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    onModal([&](QWidget *w) {
      QObject::connect(qobject_cast<QDialog *>(w), &QDialog::finished, &main, [&main] { main.activateWindow(); });
      clickButton(w, c.button);
    });
    c.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_EQ(QApplication::focusWidget(), field);
  }
  appMainWindow = nullptr;
}
