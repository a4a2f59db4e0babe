#pragma once
// Translation of forms and frames, without a window toolkit.
//
// Each form or frame gets a TFormTranslator when it is made. The translator
// remembers the designed (German) caption and hint of every component the
// first time it translates it, and from then on translates those source
// texts, so switching back to German restores the designed captions exactly
// and a caption is never translated from an earlier translation.
//
// The window layer reaches the components through TUiComponentAccess, which
// it installs once (shell/FormTranslatorQt); tests install a fake. Component
// handles are only compared and handed back to the access object.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/LngUnit.h"

// Which text of a component.
enum TUiTextKind : uint8_t { utkCaption = 0, utkHint = 1 };

// What the translation needs to know of the window layer.
class TUiComponentAccess {
 public:
  virtual ~TUiComponentAccess() = default;
  // A form or frame: has its own translator, is not translated as a
  // component of the form around it.
  virtual bool isFormOrFrame(TUiComponent c) = 0;
  // The form or frame a component belongs to (nearest enclosing one, never c
  // itself); nullptr when none.
  virtual TUiComponent ownerForm(TUiComponent c) = 0;
  // The component's parent; nullptr when none.
  virtual TUiComponent parentOf(TUiComponent c) = 0;
  // The components a form or frame owns, in order. Frames among them are
  // listed, their own components are not.
  virtual void ownedComponents(TUiComponent form, std::vector<TUiComponent> &out) = 0;
  // The component's caption or hint; false when it has no such text.
  virtual bool getText(TUiComponent c, TUiTextKind kind, std::string &text) = 0;
  virtual void setText(TUiComponent c, TUiTextKind kind, const std::string &text) = 0;
  // A single-line edit box: its text is input, never translated.
  virtual bool isSingleLineEdit(TUiComponent c) = 0;
  // Called once for each component a translator starts to remember, so the
  // window layer can tell it when the component goes away (forgetComponent).
  virtual void componentRemembered(TUiComponent) {}
};

// The installed access (nullptr until the window layer installs one).
TUiComponentAccess *uiComponentAccess();
// Installs an access object (not owned); returns the previous one.
TUiComponentAccess *setUiComponentAccess(TUiComponentAccess *access);

class TComponentInfo;
class TFormTranslator;

// One remembered text of a component.
struct TComponentText {
  std::string sourceText;
  std::string head;   // runs cut off by the look-up
  std::string tail;
  uint8_t sourceLanguage = lngNone;
  bool lookedUp = false;
  TFormTranslator *translator = nullptr;
  TTranslationsGroup *group = nullptr;  // block found, nullptr when none

  // The text in target (else fallback); false when there is none, in which
  // case the component keeps what it shows.
  bool translateTo(uint8_t target, uint8_t fallback, TLngStrRec &result);
  // Gives the text a new source: the look-up runs again on next use.
  void setSource(const std::string &text, uint8_t language);
};

class TComponentInfo {
 public:
  TUiComponent component = nullptr;
  TFormTranslator *translator = nullptr;
  uint8_t captionLanguage = lngNone;  // language the caption shows now
  uint8_t hintLanguage = lngNone;
  bool hasCaption = false;            // the component has a caption / hint at all
  bool hasHint = false;
  TComponentText caption;
  TComponentText hint;
};

class TFormTranslator {
 public:
  TFormTranslator(TLngEnvironment *environment, TUiComponent form, uint8_t sourceLanguage);

  TUiComponent form = nullptr;
  uint8_t sourceLanguage = lngGerman;
  uint8_t currentLanguage = lngGerman;
  uint8_t fallbackLanguage = lngEnglish;
  TLngFile *ownFile = nullptr;  // searched instead of all loaded files when set
  TLngEnvironment *environment = nullptr;

  // Translates the form and what it owns into language (frames through their
  // own translators); nothing when it already shows that language.
  void retranslate(uint8_t language, uint8_t fallback);
  // Gives the control a new caption source; with translateNow it shows the
  // translation at once (or the text itself when there is none).
  void setControlCaption(TUiComponent control, const std::string &text, uint8_t language, bool translateNow);

  TComponentInfo *findInfo(TUiComponent component) const;
  // The component's info, made when missing (recording its present texts).
  TComponentInfo *findOrCreateInfo(TUiComponent component);
  // Forgets a component; false when it was not known.
  bool forget(TUiComponent component);
  int32_t infoCount() const { return static_cast<int32_t>(componentInfos_.size()); }

 private:
  void translateComponent(TUiComponent component);

  std::unordered_map<TUiComponent, std::unique_ptr<TComponentInfo>> componentInfos_;
};

// Drops every trace of a component that is being destroyed: what translators
// remember of it, and its own translator when it is a form or frame. Safe for
// components nobody knows.
void forgetComponent(TUiComponent component);
