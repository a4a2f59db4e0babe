// Captions of window frames and dialogs follow a language switch.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/base/LngTestFixture.h"

namespace {

// Loads a small German and English phrase table, then switches the language back and forth while a
// window frame stays open, reading its captions after each switch. A yes/no box and the object
// selection window are then read with English in force, and the latter again after a switch to
// German.
class LanguageSwitchTest : public LngTest {};

TEST_F(LanguageSwitchTest, WindowFrameCaptionsFollowTheLanguage) {
  addBlocks({{"DE=Bestätigung", "EN=Confirmation"},
             {"DE=Abbrechen", "EN=Cancel"},
             {"DE=Ja", "EN=Yes"},
             {"DE=Objekt auswählen", "EN=Select object"},
             {"DE=Alle auswählen", "EN=Select all"}});
  lng.setLanguage(lngGerman, lngEnglish);
  TContentForm form;
  form.resize(600, 400);
  TWindowFrame *win = form.newWindowFrame(false);
  // The title is given as German text with its language, so the later switches can look up its
  // counterpart; title() returns it with two leading spaces.
  win->setTitle("Bestätigung", lngGerman);
  EXPECT_EQ(win->title(), "  Bestätigung");
  EXPECT_EQ(win->CancelBtn->text(), "Abbrechen");

  lng.setLanguage(lngEnglish, lngGerman);
  EXPECT_EQ(win->title(), "  Confirmation");
  EXPECT_EQ(win->CancelBtn->text(), "Cancel");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(win->title(), "  Bestätigung");
  delete win;

  // The message boxes translate their standard buttons when they are made.
  lng.setLanguage(lngEnglish, lngGerman);
  std::string yes;
  auto *timer = new QTimer;
  // askYesNo blocks until it is answered, so this timer, started beforehand, reads and answers the
  // box from inside that wait.
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    QWidget *w = QApplication::activeModalWidget();
    // No box is up yet; the next tick, 10 ms later, looks again.
    if (!w) return;
    timer->stop();
    timer->deleteLater();
    yes = w->findChild<QPushButton *>("YesBtn")->text().toStdString();
    w->findChild<QPushButton *>("NoBtn")->click();
  });
  timer->start(10);
  // 7 is the answer for the No button clicked above.
  EXPECT_EQ(askYesNo("?"), 7);
  EXPECT_EQ(yes, "Yes");

  TObjectSelWin *sel = ensureObjectSelWin();
  EXPECT_EQ(sel->AllBtn->text(), "Select all");
  EXPECT_EQ(sel->windowTitle(), " Select object");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(sel->AllBtn->text(), "Alle auswählen");
}

}  // namespace
