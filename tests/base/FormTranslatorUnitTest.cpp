/*
 * Checks how the captions and hints of forms follow the language in force, without a window
 * toolkit. FakeUi takes the toolkit's place behind TUiComponentAccess: translators read texts from
 * a tree of FakeComponent objects and write the translations back into it. The fixture loads the
 * language blocks, puts German in force and builds a form with an embedded frame, which gets a
 * translator of its own. In a typical test translateForm() registers the form first, and
 * setLanguage() then rewrites its texts. The access object is set globally, so the fixture has to
 * put the previous one back.
 */
#include "base/FormTranslatorUnit.h"

#include <map>

#include "tests/base/LngTestFixture.h"

namespace {

// A component tree without a window toolkit: forms and frames own the
// components below them up to the next form or frame.
struct FakeComponent {
  std::string name;
  std::string caption, hint;
  bool hasCaption = true, hasHint = true;
  bool edit = false, formOrFrame = false;
  FakeComponent *parent = nullptr;
  std::vector<FakeComponent *> children;
  // Counts the writes, so a test can tell an untouched caption from one rewritten with the same
  // text.
  int captionSets = 0;
};

// Handles are plain casts of the address, so they are valid just as long as the component lives
// and must be turned back by fake().
TUiComponent handle(FakeComponent *c) { return reinterpret_cast<TUiComponent>(c); }
FakeComponent *fake(TUiComponent c) { return reinterpret_cast<FakeComponent *>(c); }

class FakeUi : public TUiComponentAccess {
 public:
  // Held by pointer, so addresses stay the same when the vector grows; handles, parents and
  // children all rely on that.
  std::vector<std::unique_ptr<FakeComponent>> all;
  int remembered = 0;

  FakeComponent *add(FakeComponent *parent, const std::string &name, const std::string &caption,
                     const std::string &hint = "") {
    all.push_back(std::make_unique<FakeComponent>());
    FakeComponent *c = all.back().get();
    c->name = name;
    c->caption = caption;
    c->hint = hint;
    c->parent = parent;
    if (parent) parent->children.push_back(c);
    return c;
  }

  bool isFormOrFrame(TUiComponent c) override { return fake(c)->formOrFrame; }
  // The search starts at the parent, so a frame belongs to the form around it and not to itself. A
  // form at the top has no owner and gives null.
  TUiComponent ownerForm(TUiComponent c) override {
    for (FakeComponent *p = fake(c)->parent; p; p = p->parent)
      if (p->formOrFrame) return handle(p);
    return nullptr;
  }
  TUiComponent parentOf(TUiComponent c) override { return handle(fake(c)->parent); }
  void ownedComponents(TUiComponent form, std::vector<TUiComponent> &out) override { collect(fake(form), out); }
  // False means that the component has no text of this kind, which is different from an empty
  // text.
  bool getText(TUiComponent c, TUiTextKind kind, std::string &text) override {
    FakeComponent *f = fake(c);
    if (kind == utkCaption && !f->hasCaption) return false;
    if (kind == utkHint && !f->hasHint) return false;
    text = kind == utkCaption ? f->caption : f->hint;
    return true;
  }
  void setText(TUiComponent c, TUiTextKind kind, const std::string &text) override {
    if (kind == utkCaption) {
      fake(c)->caption = text;
      ++fake(c)->captionSets;
    } else {
      fake(c)->hint = text;
    }
  }
  bool isSingleLineEdit(TUiComponent c) override { return fake(c)->edit; }
  void componentRemembered(TUiComponent) override { ++remembered; }

 private:
  // A nested form or frame is listed itself, but its contents are left to its own translator. For
  // the fixture's form this gives Panel, Frame and the controls beside them, but not FrameLabel.
  void collect(FakeComponent *c, std::vector<TUiComponent> &out) {
    for (FakeComponent *child : c->children) {
      out.push_back(handle(child));
      if (!child->formOrFrame) collect(child, out);
    }
  }
};

class FormTranslatorTest : public LngTest {
 protected:
  void SetUp() override {
    LngTest::SetUp();
    // Has to happen before any form is translated; the previous object is kept for TearDown().
    previous_ = setUiComponentAccess(&ui);
    // "Name (en)" differs from the German word so that a translated text can be told from an
    // untouched one. "Nur Deutsch" has no English line on purpose, and block 40 is fetched by its
    // number.
    addBlocks({{"DE=Speichern", "EN=Save"},
               {"DE=Name", "EN=Name (en)"},
               {"DE=Speichert den Datensatz", "EN=Saves the record"},
               {"DE=Neuer Schlüssel", "EN=New key"},
               {"DE=Schlüssel", "EN=Key"},
               {"DE=Rahmen", "EN=Frame"},
               {"DE=Fenster", "EN=Window"},
               {"DE=Nur Deutsch"},
               {"// ID=40", "DE=Aus dem Code", "EN=From code"}});
    lng.setLanguage(lngGerman, lngEnglish);

    form = ui.add(nullptr, "Form", "Fenster");
    form->formOrFrame = true;
    FakeComponent *panel = ui.add(form, "Panel", "");
    saveBtn = ui.add(panel, "SaveBtn", "Speichern", "Speichert den Datensatz");
    nameLabel = ui.add(panel, "NameLabel", "Name:");
    plusBtn = ui.add(form, "PlusBtn", "+");
    edit = ui.add(form, "Edit", "Speichern", "Name");
    edit->edit = true;
    germanOnly = ui.add(form, "GermanOnly", "Nur Deutsch");
    frame = ui.add(form, "Frame", "Rahmen");
    frame->formOrFrame = true;
    frameLabel = ui.add(frame, "FrameLabel", "Schlüssel");
  }
  void TearDown() override {
    // The fake dies with the fixture, so the global pointer must not keep pointing to it.
    setUiComponentAccess(previous_);
    LngTest::TearDown();
  }

  // Keyed by name, so component names have to be unique: a second one of the same name would
  // overwrite the first.
  std::map<std::string, std::string> captions() const {
    std::map<std::string, std::string> out;
    for (const auto &c : ui.all) out[c->name] = c->caption + "|" + c->hint;
    return out;
  }

  FakeUi ui;
  FakeComponent *form, *saveBtn, *nameLabel, *plusBtn, *edit, *germanOnly, *frame, *frameLabel;

 private:
  TUiComponentAccess *previous_ = nullptr;
};

TEST_F(FormTranslatorTest, GermanFormIsLeftAsDesigned) {
  auto designed = captions();
  TFormTranslator *t = lng.translateForm(handle(form), lngGerman, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(captions(), designed);
  // Equal texts are not enough: when the source language is in force, no caption may be written at
  // all.
  for (const auto &c : ui.all) EXPECT_EQ(c->captionSets, 0) << c->name;
  EXPECT_EQ(lng.translateForm(handle(form)), t);  // one translator per form
}

TEST_F(FormTranslatorTest, SwitchToEnglishAndBack) {
  auto designed = captions();
  lng.translateForm(handle(form), lngGerman, nullptr);
  // The change of language reaches the registered forms by itself, with no second translateForm().
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(form->caption, "Window");
  EXPECT_EQ(saveBtn->caption, "Save");
  EXPECT_EQ(saveBtn->hint, "Saves the record");
  EXPECT_EQ(nameLabel->caption, "Name (en):");   // translated without the colon, colon kept
  EXPECT_EQ(plusBtn->caption, "+");              // a single symbol is never translated
  EXPECT_EQ(edit->caption, "Speichern");         // an edit box's text is input
  EXPECT_EQ(edit->hint, "Name (en)");            // its hint is translated
  EXPECT_EQ(germanOnly->caption, "Nur Deutsch"); // no English line: unchanged
  EXPECT_EQ(frame->caption, "Frame");            // through the frame's own translator
  EXPECT_EQ(frameLabel->caption, "Key");
  // The frame's translator came into being along with the form's and took over its source
  // language. The label in the frame is known to that one alone, so it is not handled twice.
  TFormTranslator *frameTranslator = lng.findFormTranslator(handle(frame));
  ASSERT_NE(frameTranslator, nullptr);
  EXPECT_EQ(frameTranslator->sourceLanguage, lngGerman);
  EXPECT_EQ(lng.findFormTranslator(handle(form))->findInfo(handle(frameLabel)), nullptr);

  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(captions(), designed);
}

TEST_F(FormTranslatorTest, FormOpenedWhileEnglishIsInForce) {
  lng.setLanguage(lngEnglish, lngEnglish);
  // The form is translated at once because its source language is not the one in force. The German
  // texts are remembered, so the later switch brings them back.
  lng.translateForm(handle(form), lngGerman, nullptr);
  EXPECT_EQ(saveBtn->caption, "Save");
  EXPECT_EQ(frameLabel->caption, "Key");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(saveBtn->caption, "Speichern");
  EXPECT_EQ(frameLabel->caption, "Schlüssel");
}

TEST_F(FormTranslatorTest, CaptionsSetByCodeFollowLanguageChanges) {
  lng.translateForm(handle(form), lngGerman, nullptr);
  // These controls are added after translateForm(), so they come under the form's translator when
  // code sets their caption.
  FakeComponent *status = ui.add(form, "Status", "");
  FakeComponent *fixed = ui.add(form, "Fixed", "");
  FakeComponent *inForce = ui.add(form, "InForce", "");
  FakeComponent *byId = ui.add(form, "ById", "");

  setLngCaption(handle(status), "Neuer Schlüssel", lngGerman);
  // This text has a translation in the blocks, but lngFixed keeps it as it is through every
  // switch.
  setLngCaption(handle(fixed), "Speichern", lngFixed);
  setLngCaption(handle(inForce), "Schlüssel", lngNone);  // German is in force
  setLngCaptionByID(handle(byId), 40);
  EXPECT_EQ(status->caption, "Neuer Schlüssel");
  EXPECT_EQ(byId->caption, "Aus dem Code");

  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(status->caption, "New key");
  EXPECT_EQ(fixed->caption, "Speichern");
  EXPECT_EQ(inForce->caption, "Key");
  EXPECT_EQ(byId->caption, "From code");

  // A caption set by code in English while English is in force goes back to German.
  setLngCaption(handle(status), "Save", lngInForce);
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(status->caption, "Speichern");
  EXPECT_EQ(fixed->caption, "Speichern");

  // The word is looked up without the colon, which is added afterwards, so the language blocks
  // need no entry for "Name:".
  setLngCaptionWithColon(handle(status), {"Name", lngGerman});
  EXPECT_EQ(status->caption, "Name:");
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(status->caption, "Name (en):");
}

TEST_F(FormTranslatorTest, WindowTitleSetByCodeSurvivesALanguageSwitch) {
  lng.translateForm(handle(form), lngGerman, nullptr);
  // The text set by code replaces the designed "Fenster" as the source, so the way back to German
  // must end at the new title.
  setLngCaption(handle(form), "Neuer Schlüssel", lngGerman);
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(form->caption, "New key");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(form->caption, "Neuer Schlüssel");
}

TEST_F(FormTranslatorTest, CaptionWithoutTranslatorIsTranslatedOnce) {
  // No form lies above this component, so no translator remembers its text. It is translated into
  // the language in force when it is set.
  FakeComponent *loose = ui.add(nullptr, "Loose", "");
  lng.setLanguage(lngEnglish, lngEnglish);
  setLngCaption(handle(loose), "Speichern", lngGerman);
  EXPECT_EQ(loose->caption, "Save");
  setLngCaption(handle(loose), "Speichern", lngFixed);
  EXPECT_EQ(loose->caption, "Speichern");
}

TEST_F(FormTranslatorTest, SplitAtCrGivesTwoFixedCaptions) {
  lng.translateForm(handle(form), lngGerman, nullptr);
  FakeComponent *a = ui.add(form, "A", ""), *b = ui.add(form, "B", "");
  // Both halves are trimmed and set as fixed texts, so the switch to English below leaves them
  // alone although both words have translations.
  setCaptionsSplitAtCR(" Speichern \r Schlüssel ", handle(a), handle(b));
  EXPECT_EQ(a->caption, "Speichern");
  EXPECT_EQ(b->caption, "Schlüssel");
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(a->caption, "Speichern");
  EXPECT_EQ(b->caption, "Schlüssel");
  // Without a carriage return there is no second half, and the old caption of the second component
  // must be cleared.
  setCaptionsSplitAtCR("Speichern", handle(a), handle(b));
  EXPECT_EQ(b->caption, "");
}

TEST_F(FormTranslatorTest, RemovedFormsAndForgottenControlsAreNotTouched) {
  lng.translateForm(handle(form), lngGerman, nullptr);
  lng.setLanguage(lngEnglish, lngEnglish);
  TFormTranslator *t = lng.findFormTranslator(handle(form));
  ASSERT_NE(t->findInfo(handle(saveBtn)), nullptr);
  // Takes a single control out, as is needed when it is destroyed before its form; the form's
  // translator itself stays.
  lng.forgetControl(handle(saveBtn));
  EXPECT_EQ(t->findInfo(handle(saveBtn)), nullptr);

  lng.removeFormTranslator(handle(frame));
  EXPECT_EQ(lng.findFormTranslator(handle(frame)), nullptr);
  forgetComponent(handle(form));
  EXPECT_EQ(lng.findFormTranslator(handle(form)), nullptr);
  // The switch to English has raised the counters. From zero, any write to a form or frame that
  // was removed shows up.
  for (auto &c : ui.all) c->captionSets = 0;
  lng.setLanguage(lngGerman, lngEnglish);
  for (const auto &c : ui.all) EXPECT_EQ(c->captionSets, 0) << c->name;
  EXPECT_EQ(saveBtn->caption, "Save");
}

TEST_F(FormTranslatorTest, OwnFileIsSearchedInsteadOfAllFiles) {
  TLngFile *own = lng.addLngText(lngText({{"DE=speichern", "EN=Store"}, {"DE=Schlüssel:", "EN=Key (own):"}}));
  // A file given here shuts out the others: "Fenster" has an English text in the fixture's blocks
  // but stays German, because the own file lacks it.
  lng.translateForm(handle(form), lngGerman, own);
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(saveBtn->caption, "Store");           // by case only, in the own file
  EXPECT_EQ(form->caption, "Fenster");            // not in the own file
  EXPECT_EQ(frameLabel->caption, "Key");          // the frame searches all files
}

TEST_F(FormTranslatorTest, OtherLanguageFallsBackPerText) {
  lng.addLngText(lngText({{"DE=Speichern", "FR=Enregistrer"}}));
  lng.translateForm(handle(form), lngGerman, nullptr);
  // The second argument is the language to fall back to, and the choice is made for each text. The
  // first block that contains "Speichern" decides, so its English line wins over the French one in
  // a later block.
  lng.setLanguage(12, lngEnglish);
  EXPECT_EQ(saveBtn->caption, "Save");  // the first block of the text has no French line
  EXPECT_EQ(frameLabel->caption, "Key");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(saveBtn->caption, "Speichern");
}

}  // namespace
