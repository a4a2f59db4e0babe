/*
 * Shows captions and hints in another language, working from source texts recorded when a
 * component is first met. A language change enters through retranslate, which sends the form and
 * its plain components to translateComponent and passes nested frames back to the environment.
 * There findOrCreateInfo records the texts, translateTo finds the phrase block, and the shared
 * access object writes the result. The access object must be installed before a component is first
 * remembered, because its texts are read only at that moment.
 */
#include "base/FormTranslatorUnit.h"

namespace {

TUiComponentAccess *installedAccess = nullptr;

// A caption of one character that is not an ASCII letter ("+", "3", "…")
// is a symbol, not a word: it stays as designed in every language.
bool isSingleSymbol(const std::string &text) {
  if (text.empty()) return false;
  auto first = static_cast<unsigned char>(text[0]);
  // The UTF-8 lead byte tells how many bytes the first character takes. "…" starts with 0xE2, so
  // length is 3 and equals the text's size: a symbol. "OK" gives length 1 against size 2, so it is
  // a word.
  size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (text.size() != length) return false;
  bool asciiLetter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return !asciiLetter;
}

}  // namespace

TUiComponentAccess *uiComponentAccess() { return installedAccess; }

TUiComponentAccess *setUiComponentAccess(TUiComponentAccess *access) {
  TUiComponentAccess *previous = installedAccess;
  installedAccess = access;
  return previous;
}

// --- TComponentText ----------------------------------------------------------------

void TComponentText::setSource(const std::string &text, uint8_t language) {
  sourceText = text;
  sourceLanguage = language;
  // These four belong to the old text. If they stayed, translateTo would go on answering from the
  // old text's block.
  head.clear();
  tail.clear();
  lookedUp = false;
  group = nullptr;
}

bool TComponentText::translateTo(uint8_t target, uint8_t fallback, TLngStrRec &result) {
  // The source language needs no look-up, so the designed text comes back exactly, even when no
  // phrase block contains it.
  if (sourceLanguage == target) {
    result = {sourceText, sourceLanguage};
    return true;
  }
  if (!lookedUp) {
    // Set before the search, so that a failed search is remembered too and not repeated at each
    // language change. Only setSource makes it run again.
    lookedUp = true;
    group = nullptr;
    if (sourceLanguage != lngFixed && sourceLanguage != lngNone && !sourceText.empty() && translator) {
      if (translator->ownFile) {
        group = translator->ownFile->findGroupByText(sourceLanguage, sourceText, true, true, true, head, tail);
      } else if (TLngEnvironment *env = translator->environment ? translator->environment : lngEnvironment) {
        group = env->findGroupByText(sourceLanguage, sourceText, head, tail);
      }
    }
  }
  if (!group) return false;
  TLngPhrase *p = group->findPhrase(target);
  if (!p && fallback != lngNone) p = group->findPhrase(fallback);
  if (!p) return false;
  // This can be the fallback's language rather than target, so callers must record this value as
  // the language shown.
  result.language = p->language;
  // Where the look-up cut runs off the source, the phrase's core is put between them again: with
  // an empty head and the tail ":", the core "Name" gives "Name:".
  result.text = head.empty() && tail.empty() ? p->text : head + p->core + tail;
  return true;
}

// --- TFormTranslator ---------------------------------------------------------------

TFormTranslator::TFormTranslator(TLngEnvironment *environment, TUiComponent form, uint8_t sourceLanguage)
    : form(form), sourceLanguage(sourceLanguage), currentLanguage(sourceLanguage), environment(environment) {
  if (environment) fallbackLanguage = environment->fallbackLanguage;
}

TComponentInfo *TFormTranslator::findInfo(TUiComponent component) const {
  auto it = componentInfos_.find(component);
  return it == componentInfos_.end() ? nullptr : it->second.get();
}

TComponentInfo *TFormTranslator::findOrCreateInfo(TUiComponent component) {
  if (TComponentInfo *info = findInfo(component)) return info;
  auto info = std::make_unique<TComponentInfo>();
  info->component = component;
  info->translator = this;
  info->caption.translator = this;
  info->hint.translator = this;
  // The component is taken to show its source text at this moment, so a first translation into
  // sourceLanguage changes nothing.
  info->captionLanguage = sourceLanguage;
  info->hintLanguage = sourceLanguage;
  TUiComponentAccess *ui = uiComponentAccess();
  std::string text;
  if (ui && ui->getText(component, utkCaption, text)) {
    info->hasCaption = true;
    // lngFixed keeps translateTo from searching, so typed input and symbols are left as they are.
    bool fixed = ui->isSingleLineEdit(component) || isSingleSymbol(text);
    info->caption.setSource(text, fixed ? lngFixed : sourceLanguage);
  }
  text.clear();
  if (ui && ui->getText(component, utkHint, text)) {
    info->hasHint = true;
    info->hint.setSource(text, isSingleSymbol(text) ? lngFixed : sourceLanguage);
  }
  // The raw pointer stays valid after the move and when the map grows, since the map holds the
  // info through a unique_ptr. It ends with forget.
  TComponentInfo *result = info.get();
  componentInfos_.emplace(component, std::move(info));
  if (ui) ui->componentRemembered(component);
  return result;
}

bool TFormTranslator::forget(TUiComponent component) { return componentInfos_.erase(component) > 0; }

void TFormTranslator::translateComponent(TUiComponent component) {
  TUiComponentAccess *ui = uiComponentAccess();
  if (!ui) return;
  TComponentInfo *info = findOrCreateInfo(component);
  uint8_t language = currentLanguage;
  // Tested after findOrCreateInfo, so the component's texts are recorded even if nothing is
  // translated.
  if (language == lngFixed) return;
  TLngStrRec r;
  if (info->hasCaption && info->captionLanguage != language &&
      info->caption.translateTo(language, fallbackLanguage, r)) {
    ui->setText(component, utkCaption, r.text);
    info->captionLanguage = r.language;
  }
  if (info->hasHint && info->hintLanguage != language && info->hint.translateTo(language, fallbackLanguage, r)) {
    ui->setText(component, utkHint, r.text);
    info->hintLanguage = r.language;
  }
}

void TFormTranslator::retranslate(uint8_t language, uint8_t fallback) {
  if (language == currentLanguage) return;
  // Both must be stored before the loop, because translateComponent reads them from the members. A
  // call that changes only the fallback has already returned above.
  currentLanguage = language;
  fallbackLanguage = fallback;
  TUiComponentAccess *ui = uiComponentAccess();
  if (!ui) return;
  translateComponent(form);
  std::vector<TUiComponent> owned;
  ui->ownedComponents(form, owned);
  for (TUiComponent c : owned) {
    if (ui->isFormOrFrame(c)) {
      if (environment) environment->translateForm(c, sourceLanguage, nullptr);
    } else {
      translateComponent(c);
    }
  }
}

void TFormTranslator::setControlCaption(TUiComponent control, const std::string &text, uint8_t language,
                                        bool translateNow) {
  TUiComponentAccess *ui = uiComponentAccess();
  TComponentInfo *info = findOrCreateInfo(control);
  info->hasCaption = true;
  info->caption.setSource(text, language);
  // lngNone marks the shown caption as out of date. Without translateNow, the next
  // translateComponent therefore sets the new caption, even if the current language is the
  // caption's own.
  info->captionLanguage = lngNone;
  if (!translateNow || !ui) return;
  TLngStrRec r;
  if (currentLanguage != lngFixed && info->caption.translateTo(currentLanguage, fallbackLanguage, r)) {
    ui->setText(control, utkCaption, r.text);
    info->captionLanguage = r.language;
  } else {
    ui->setText(control, utkCaption, text);
    info->captionLanguage = language;
  }
}

void forgetComponent(TUiComponent component) {
  if (!component || !lngEnvironment) return;
  // Both calls are made without asking whether the component is a control or a form.
  lngEnvironment->forgetControl(component);
  lngEnvironment->removeFormTranslator(component);
}
