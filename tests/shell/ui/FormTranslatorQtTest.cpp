/*
 * Checks that a Qt form follows the current language. TestForm builds a small German form, the
 * fixture loads German and English text pairs, and each test switches the language through lng and
 * reads the widgets back. Translators are registered in lngEnvironment, one for the form and one
 * for the frame inside it, and have to drop out when their widgets are destroyed. The language
 * menu is tested on the same form: its entries, its callback, its fixed captions and its sorting.
 */
#include "shell/ui/FormTranslatorQt.h"

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "tests/base/LngTestFixture.h"

namespace {

// A small German form with the kinds of components a form has.
struct TestForm {
  // Owns the whole tree. The raw pointers below belong to their Qt parents and dangle once the
  // form is gone.
  std::unique_ptr<QDialog> form = std::make_unique<QDialog>();
  QLabel *nameLabel, *frameLabel, *status;
  QPushButton *saveBtn, *plusBtn, *closeBtn;
  QLineEdit *edit;
  QGroupBox *group;
  QTabWidget *tabs;
  QWidget *page, *frame;
  QMenu *fileMenu, *languageMenu;
  QAction *openAction;

  TestForm() {
    form->setWindowTitle("Fenster");
    auto *layout = new QVBoxLayout(form.get());
    auto *menuBar = new QMenuBar(form.get());
    fileMenu = menuBar->addMenu("Datei");
    openAction = fileMenu->addAction("Öffnen");
    openAction->setStatusTip("Öffnet eine Datei");
    languageMenu = menuBar->addMenu("Sprache");
    group = new QGroupBox("Schlüssel", form.get());
    auto *groupLayout = new QVBoxLayout(group);
    nameLabel = new QLabel("Name:", group);
    saveBtn = new QPushButton("Speichern", group);
    saveBtn->setToolTip("Speichert den Datensatz");
    // No text pair exists for "+", so it has to read the same in both languages.
    plusBtn = new QPushButton("+", group);
    // The content matches a translatable text on purpose: what stands in an edit field is the
    // person's data and must stay "Speichern" while the button beside it becomes "Save".
    edit = new QLineEdit("Speichern", group);
    closeBtn = new QPushButton(group);
    // The caption comes from the kind, not from a literal; kind 6 reads "Schließen" in German and
    // "Close" in English.
    setBitBtnCaptionByKind(closeBtn, 6);
    status = new QLabel(group);
    for (QWidget *w : {static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(saveBtn),
                       static_cast<QWidget *>(plusBtn), static_cast<QWidget *>(edit),
                       static_cast<QWidget *>(closeBtn), static_cast<QWidget *>(status)})
      groupLayout->addWidget(w);
    tabs = new QTabWidget(form.get());
    page = new QWidget;
    tabs->addTab(page, "Tür");
    frame = new QWidget(page);
    // Marks the widget as a form of its own inside the page, so it gets a separate translator, and
    // frameLabel is translated through that one.
    markAsFrame(frame);
    frame->setWindowTitle("Rahmen");
    frameLabel = new QLabel("Schlüssel", frame);
    layout->setMenuBar(menuBar);
    layout->addWidget(group);
    layout->addWidget(tabs);
  }

  // Every text the person sees, in one line per component.
  std::vector<std::string> texts() const {
    auto s = [](const QString &q) { return q.toStdString(); };
    // The tests compare by position, so a new text shifts the indexes: 10 is the close button and
    // 11 the status label, and the expected lists follow the same order.
    return {s(form->windowTitle()), s(fileMenu->title()), s(openAction->text()), s(openAction->statusTip()),
            s(group->title()),      s(nameLabel->text()), s(saveBtn->text()),    s(saveBtn->toolTip()),
            s(plusBtn->text()),     s(edit->text()),      s(closeBtn->text()),   s(status->text()),
            s(tabs->tabText(0)),    s(frameLabel->text())};
  }
};

class FormTranslatorQtTest : public LngTest {
 protected:
  void SetUp() override {
    LngTest::SetUp();
    // The pair is stored as "Name" without a colon, while the label reads "Name:". The translator
    // has to match it anyway and put the colon back, giving "Name (en):".
    addBlocks({{"DE=Fenster", "EN=Window"},
               {"DE=Datei", "EN=File"},
               {"DE=Öffnen", "EN=Open"},
               {"DE=Öffnet eine Datei", "EN=Opens a file"},
               {"DE=Schlüssel", "EN=Keys"},
               {"DE=Name", "EN=Name (en)"},
               {"DE=Speichern", "EN=Save"},
               {"DE=Speichert den Datensatz", "EN=Saves the record"},
               {"DE=Schließen", "EN=Close"},
               {"DE=Tür", "EN=Door"},
               {"DE=Neuer Schlüssel", "EN=New key"},
               {"DE=Sprache", "EN=Language"}});
    lng.setLanguage(lngGerman, lngEnglish);
  }
};

TEST_F(FormTranslatorQtTest, SwitchesGermanEnglishGerman) {
  TestForm f;
  translateForm(f.form.get());
  // The status label has no text when the form is built. Setting it with its source language lets
  // later switches translate it too, here to "New key".
  setLngCaption(f.status, "Neuer Schlüssel", lngGerman);
  const std::vector<std::string> designed = f.texts();
  EXPECT_EQ(designed[10], "Schließen");

  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"Window", "File", "Open", "Opens a file", "Keys", "Name (en):",
                                                 "Save", "Saves the record", "+", "Speichern", "Close", "New key",
                                                 "Door", "Keys"}));
  // Only the outer form was passed to translateForm, yet the frame has a translator as well.
  ASSERT_NE(lngEnvironment->findFormTranslator(uiComponent(f.frame)), nullptr);

  lng.setLanguage(lngGerman, lngEnglish);
  // Going back has to restore each text exactly, including the colon and the untouched edit field.
  EXPECT_EQ(f.texts(), designed);
}

TEST_F(FormTranslatorQtTest, DestroyedWidgetsAndFormsAreForgotten) {
  auto f = std::make_unique<TestForm>();
  translateForm(f->form.get());
  lng.setLanguage(lngEnglish, lngEnglish);
  TFormTranslator *t = lngEnvironment->findFormTranslator(uiComponent(f->form.get()));
  ASSERT_NE(t, nullptr);
  // Shows that the button was known before, so the null after the delete means that it was
  // forgotten.
  ASSERT_NE(t->findInfo(uiComponent(f->saveBtn)), nullptr);
  delete f->saveBtn;
  EXPECT_EQ(t->findInfo(uiComponent(f->saveBtn)), nullptr);
  lng.setLanguage(lngGerman, lngEnglish);  // must not touch the freed button
  EXPECT_EQ(f->nameLabel->text().toStdString(), "Name:");

  size_t before = lngEnvironment->translators.size();
  EXPECT_EQ(before, 2u);  // the form and its frame
  f.reset();
  // The frame is a descendant of the form, so destroying the form removes both entries.
  EXPECT_TRUE(lngEnvironment->translators.empty());
  // A switch with no translators left has to run through without touching freed widgets.
  lng.setLanguage(lngEnglish, lngEnglish);
}

TEST_F(FormTranslatorQtTest, LanguageMenuAndItsCaption) {
  TestForm f;
  translateForm(f.form.get());
  TRootLanguage *clicked = nullptr;
  fillLanguageMenu(f.languageMenu, false, [&](TRootLanguage *row) { clicked = row; });
  // The loaded texts cover German and English only, so there is one entry for each.
  ASSERT_EQ(f.languageMenu->actions().size(), 2);
  EXPECT_EQ(f.languageMenu->actions()[0]->text().toStdString(), "Deutsch (German)");
  EXPECT_EQ(f.languageMenu->actions()[1]->text().toStdString(), "English");
  f.languageMenu->actions()[1]->trigger();
  ASSERT_NE(clicked, nullptr);
  // The callback receives the language row itself, and the second entry has to deliver English.
  EXPECT_EQ(clicked->language, lngEnglish);

  setUserLocale("en_GB");
  // With an English locale the caption is the current word followed by the English one in
  // brackets. This needs German as the current language, otherwise the two words would be the
  // same.
  setLanguageMenuCaption(f.languageMenu->menuAction());
  EXPECT_EQ(f.languageMenu->title().toStdString(), "Sprache (Language)");
  lng.setLanguage(lngEnglish, lngEnglish);
  // Fixed captions: the entries and the menu title keep their text.
  EXPECT_EQ(f.languageMenu->actions()[0]->text().toStdString(), "Deutsch (German)");
  EXPECT_EQ(f.languageMenu->title().toStdString(), "Sprache (Language)");
  // With English current both words are "Language", so there is no pair to show and the title is
  // left as it was.
  setLanguageMenuCaption(f.languageMenu->menuAction());  // same word twice: unchanged
  EXPECT_EQ(f.languageMenu->title().toStdString(), "Sprache (Language)");

  fillLanguageMenu(f.languageMenu, false, nullptr);  // refilled, not doubled
  EXPECT_EQ(f.languageMenu->actions().size(), 2);
}

// The menu is in the order of the user's locale, not of the bytes: "Český"
// comes among the C, not after "Türkçe", whatever the locale's character
// set is.
TEST_F(FormTranslatorQtTest, LanguageMenuFollowsTheLocalesCollation) {
  // One block with four more languages is enough to raise the menu from two entries to six.
  addBlocks({{"DE=Hallo", "EN=Hello", "CS=Ahoj", "TR=Merhaba", "FR=Salut", "EL=Geia"}});
  TestForm f;
  fillLanguageMenu(f.languageMenu, false, nullptr);
  std::vector<std::string> texts;
  for (QAction *action : f.languageMenu->actions()) texts.push_back(action->text().toStdString());
  // In UTF-8 "Č" starts with byte 0xC4, above "T" with 0x54, so sorting by bytes would put Czech
  // last. Greek appears under its English name alone and is sorted by that, between "Français" and
  // "Türkçe".
  EXPECT_EQ(texts, (std::vector<std::string>{"Český (Czech)", "Deutsch (German)", "English", "Français (French)",
                                             "Greek", "Türkçe (Turkish)"}));
}

}  // namespace
