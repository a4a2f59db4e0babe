#pragma once
// The Qt side of form translation: how the translators of base/ see Qt
// forms, frames, controls and menu items, and the Qt forms of the caption
// routines.
//
// What counts as what:
//  - form: a QDialog or QMainWindow, a widget without parent, or any widget
//    that has a translator; frame: a widget marked with markAsFrame (page
//    frames, content frames). Each has its own translator.
//  - the components of a form are its QWidget and QAction descendants up to
//    the next frame; Qt's own helpers (names beginning with "qt_", the
//    standard buttons of a QDialogButtonBox) are walked through, not translated.
//  - caption: the text of labels, buttons and line edits, the title of group
//    boxes, the tab text of tab pages, the window title of forms and frames,
//    the text of actions (menu items, and menus through their menu action).
//    A QLineEdit's text is input and never translated.
//  - hint: a widget's tool tip, an action's status tip.
// A component that is destroyed is forgotten on its own, and a destroyed form
// or frame loses its translator, so nothing touches a freed widget.
//
// Every form and frame calls translateForm at the end of its constructor.

#include <QLocale>
#include <functional>
#include <string>

#include "base/FormTranslatorUnit.h"

class QAbstractButton;
class QMenu;
class QObject;
class QWidget;

// The handle of a Qt object for the core units (always taken from QObject*).
TUiComponent uiComponent(QObject *object);
QObject *qtObject(TUiComponent component);

// Installs the Qt access for the translators; done by every routine below.
void installQtFormTranslation();

// Marks a widget as a frame: it gets its own translator and is not
// translated as part of the form around it.
void markAsFrame(QWidget *frame);
bool isMarkedAsFrame(const QWidget *widget);

TFormTranslator *translateForm(QWidget *form, uint8_t sourceLanguage = lngGerman, TLngFile *ownFile = nullptr);
void removeFormTranslator(QWidget *form);
void forgetControl(QObject *control);

void setLngCaption(QObject *control, const std::string &text, uint8_t language);
void setLngCaptionRec(QObject *control, const TLngStrRec &rec);
void setLngCaptionByID(QObject *control, int32_t id);
void setLngCaptionWithColon(QObject *control, const TLngStrRec &rec);
void setCaptionsSplitAtCR(const std::string &text, QObject *control1, QObject *control2);

// Gives a button the German standard caption of its kind (1..12, see
// getBitBtnKindCaption) as its designed text.
void setBitBtnCaptionByKind(QAbstractButton *button, int32_t kind);

// Replaces the items of the language menu by one per language of the loaded
// files (fixed captions, sorted); a click calls onClick with the table row.
void fillLanguageMenu(QMenu *menu, bool withDeveloperEnglish, const std::function<void(TRootLanguage *)> &onClick);
// "Language (Sprache)": the word in the language in force and in the user's
// language; left unchanged when the two are equal or either is missing.
void setLanguageMenuCaption(QObject *control);

// Qt's own texts (file dialogs, the standard buttons of button boxes, edit
// menus) in the language: the toolkit's translations for it are installed,
// none for English, the language the toolkit is written in. False when the
// translations for the language are not installed on this machine.
bool loadToolkitTranslations(uint8_t language);
// The toolkit's locale of a language of the program, for the names of months
// and days the toolkit writes itself (a calendar); English for a language
// the toolkit does not know.
QLocale toolkitLocale(uint8_t language);
