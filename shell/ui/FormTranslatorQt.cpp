/*
 * Connects the form translator of lngEnvironment, which knows only opaque component handles, to
 * Qt's widgets and actions. TQtComponentAccess lists the components of a form, reads and writes
 * their texts, and reports destroyed ones so that they are forgotten. translateForm and the
 * caption setters install this access before they pass a handle on. The rest fills the language
 * menu and loads Qt's own translations, so that the toolkit's texts follow the chosen language.
 */
#include "shell/ui/FormTranslatorQt.h"

#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "shell/ui/BasicsWinUnit.h"

namespace {

// Kept as a dynamic property on the widget, so a frame is recognised without knowing its class.
const char *const frameProperty = "vaultraFrame";

// Qt gives its internal child widgets names with this prefix, such as the line edit inside a spin
// box.
bool isQtHelper(const QObject *o) { return o->objectName().startsWith(QLatin1String("qt_")); }

// The tab widget showing a page, and the page's index in it.
QTabWidget *tabOfPage(QWidget *w, int &index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent.
  QWidget *stack = w->parentWidget();
  if (!stack || !qobject_cast<QStackedWidget *>(stack)) return nullptr;
  auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
  if (!tabs) return nullptr;
  index = tabs->indexOf(w);
  return index >= 0 ? tabs : nullptr;
}

// Standard buttons such as OK take their text from Qt's own translation, so collect leaves them
// out. A button added to the box with its own text yields NoButton and is translated like others.
bool isStandardButtonOfBox(QObject *o) {
  auto *button = qobject_cast<QAbstractButton *>(o);
  if (!button) return false;
  for (QObject *p = button->parent(); p; p = p->parent())
    if (auto *box = qobject_cast<QDialogButtonBox *>(p)) return box->standardButton(button) != QDialogButtonBox::NoButton;
  return false;
}

class TQtComponentAccess : public TUiComponentAccess {
 public:
  bool isFormOrFrame(TUiComponent c) override { return isFormOrFrameObject(qtObject(c)); }

  TUiComponent ownerForm(TUiComponent c) override {
    // The search starts at the parent, so a frame's owner is the form around it and not the frame
    // itself.
    for (QObject *p = qtObject(c)->parent(); p; p = p->parent())
      if (isFormOrFrameObject(p)) return uiComponent(p);
    return nullptr;
  }

  TUiComponent parentOf(TUiComponent c) override {
    QObject *p = qtObject(c)->parent();
    return p ? uiComponent(p) : nullptr;
  }

  void ownedComponents(TUiComponent form, std::vector<TUiComponent> &out) override { collect(qtObject(form), out); }

  // False means the component has no text of this kind; an empty text still returns true. For
  // actions the hint is the status tip, for widgets the tooltip.
  bool getText(TUiComponent c, TUiTextKind kind, std::string &text) override {
    QObject *o = qtObject(c);
    if (auto *a = qobject_cast<QAction *>(o)) {
      if (a->isSeparator()) return false;
      text = fromQ(kind == utkCaption ? a->text() : a->statusTip());
      return true;
    }
    auto *w = qobject_cast<QWidget *>(o);
    if (!w) return false;
    if (kind == utkHint) {
      text = fromQ(w->toolTip());
      return true;
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
      text = fromQ(e->text());
      return true;
    }
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      text = fromQ(b->text());
      return true;
    }
    if (auto *l = qobject_cast<QLabel *>(w)) {
      text = fromQ(l->text());
      return true;
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
      text = fromQ(g->title());
      return true;
    }
    // Asked before the form test, so a frame used as a tab page is known by its tab's label and
    // not by its window title.
    int index = -1;
    if (QTabWidget *tabs = tabOfPage(w, index)) {
      text = fromQ(tabs->tabText(index));
      return true;
    }
    if (isFormOrFrameObject(w)) {
      text = fromQ(w->windowTitle());
      return true;
    }
    return false;
  }

  void setText(TUiComponent c, TUiTextKind kind, const std::string &text) override {
    QObject *o = qtObject(c);
    QString q = toQ(text);
    if (auto *a = qobject_cast<QAction *>(o)) {
      if (kind == utkCaption) a->setText(q);
      else a->setStatusTip(q);
      return;
    }
    auto *w = qobject_cast<QWidget *>(o);
    if (!w) return;
    if (kind == utkHint) {
      w->setToolTip(q);
      return;
    }
    // The kinds are tried in the same order as in getText, so a translation goes back to the place
    // its source was read from.
    int index = -1;
    if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(q);
    else if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(q);
    else if (auto *l = qobject_cast<QLabel *>(w)) l->setText(q);
    else if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(q);
    else if (QTabWidget *tabs = tabOfPage(w, index)) tabs->setTabText(index, q);
    else if (isFormOrFrameObject(w)) w->setWindowTitle(q);
  }

  bool isSingleLineEdit(TUiComponent c) override { return qobject_cast<QLineEdit *>(qtObject(c)) != nullptr; }

  void componentRemembered(TUiComponent c) override {
    QObject *o = qtObject(c);
    // A component may be reported more than once; only the first time connects the signal.
    if (!watched_.insert(o).second) return;
    // By the time this signal comes the derived parts of the object are gone, so its address
    // serves only as a key. It must be dropped, because a new object could be given the same
    // address.
    QObject::connect(o, &QObject::destroyed, [this, o, c] {
      watched_.erase(o);
      forgetComponent(c);
    });
  }

 private:
  static bool isFormOrFrameObject(QObject *o) {
    auto *w = qobject_cast<QWidget *>(o);
    if (!w) return false;
    // The mark and an existing translator win over the class tests. Menus are ruled out next,
    // since one without a parent would otherwise pass as a form by the last test.
    if (isMarkedAsFrame(w)) return true;
    if (lngEnvironment && lngEnvironment->findFormTranslator(uiComponent(w))) return true;
    if (qobject_cast<QMenu *>(w)) return false;
    return qobject_cast<QDialog *>(w) || qobject_cast<QMainWindow *>(w) || !w->parent();
  }

  // A window among the children that nobody translates (a message box, a
  // file dialog) is none of the form's business.
  static bool isForeignWindow(QObject *o) {
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || qobject_cast<QMenu *>(w) || !w->isWindow()) return false;
    return !isMarkedAsFrame(w) &&
           !(lngEnvironment && lngEnvironment->findFormTranslator(uiComponent(w))) &&
           (qobject_cast<QDialog *>(w) || qobject_cast<QMainWindow *>(w));
  }

  void collect(QObject *parent, std::vector<TUiComponent> &out) {
    for (QObject *child : parent->children()) {
      bool isWidget = child->isWidgetType();
      // Layouts, timers and other plain objects carry no text; of the children that are not
      // widgets only actions count.
      if (!isWidget && !qobject_cast<QAction *>(child)) continue;
      if (isForeignWindow(child) || isStandardButtonOfBox(child)) continue;
      // An internal Qt widget is not listed itself, but the search still goes on below it.
      if (!isQtHelper(child)) out.push_back(uiComponent(child));
      // A nested frame is listed but not entered: its children belong to the frame, as ownerForm
      // also reports.
      if (isWidget && !isFormOrFrameObject(child)) collect(child, out);
    }
  }

  std::unordered_set<QObject *> watched_;
};

TQtComponentAccess *qtAccess() {
  // One shared instance, so that installQtFormTranslation can tell by the pointer whether it is
  // already in place.
  static TQtComponentAccess access;
  return &access;
}

}  // namespace

// The parameter type matters: a widget pointer is converted to its QObject base first, and
// qtObject turns the handle back into just that address.
TUiComponent uiComponent(QObject *object) { return reinterpret_cast<TUiComponent>(object); }
QObject *qtObject(TUiComponent component) { return reinterpret_cast<QObject *>(component); }

void installQtFormTranslation() {
  if (uiComponentAccess() != qtAccess()) setUiComponentAccess(qtAccess());
}

void markAsFrame(QWidget *frame) {
  if (frame) frame->setProperty(frameProperty, true);
}

bool isMarkedAsFrame(const QWidget *widget) { return widget && widget->property(frameProperty).toBool(); }

TFormTranslator *translateForm(QWidget *form, uint8_t sourceLanguage, TLngFile *ownFile) {
  // Installed before the handle is made, because the translator can read it only through this
  // access.
  installQtFormTranslation();
  if (!form || !lngEnvironment) return nullptr;
  return lngEnvironment->translateForm(uiComponent(form), sourceLanguage, ownFile);
}

void removeFormTranslator(QWidget *form) {
  if (form && lngEnvironment) lngEnvironment->removeFormTranslator(uiComponent(form));
}

void forgetControl(QObject *control) {
  if (control && lngEnvironment) lngEnvironment->forgetControl(uiComponent(control));
}

void setLngCaption(QObject *control, const std::string &text, uint8_t language) {
  installQtFormTranslation();
  if (control) setLngCaption(uiComponent(control), text, language);
}

void setLngCaptionRec(QObject *control, const TLngStrRec &rec) { setLngCaption(control, rec.text, rec.language); }

void setLngCaptionByID(QObject *control, int32_t id) { setLngCaptionRec(control, getPhraseRecByID(id)); }

void setLngCaptionWithColon(QObject *control, const TLngStrRec &rec) {
  setLngCaption(control, rec.text + ":", rec.language);
}

void setCaptionsSplitAtCR(const std::string &text, QObject *control1, QObject *control2) {
  installQtFormTranslation();
  setCaptionsSplitAtCR(text, control1 ? uiComponent(control1) : nullptr, control2 ? uiComponent(control2) : nullptr);
}

void setBitBtnCaptionByKind(QAbstractButton *button, int32_t kind) {
  if (!button) return;
  std::string caption = getBitBtnKindCaption(kind);
  // A kind without a caption leaves the button's text as it is.
  if (caption.empty()) return;
  installQtFormTranslation();
  // Once a translator remembers the button, the new caption must become its
  // source text too, or the next language switch would bring the old one back.
  bool known = false;
  if (lngEnvironment)
    for (const auto &t : lngEnvironment->translators)
      if (t->findInfo(uiComponent(button))) known = true;
  if (known) setLngCaption(button, caption, lngGerman);
  else button->setText(toQ(caption));
}

void fillLanguageMenu(QMenu *menu, bool withDeveloperEnglish, const std::function<void(TRootLanguage *)> &onClick) {
  if (!menu || !lngEnvironment) return;
  installQtFormTranslation();
  // Clearing the menu deletes the actions it owns, so they are forgotten while their pointers are
  // still valid.
  for (QAction *old : menu->actions()) forgetControl(old);
  menu->clear();
  std::vector<TLanguageMenuEntry> entries = lngEnvironment->languageMenuEntries(withDeveloperEnglish);
  // In the order of the user's locale, not of the bytes ("Český" belongs
  // among the C, not after "Türkçe"). A locale without rules of its own (C,
  // POSIX, C.UTF-8) takes the common Unicode order, which English uses.
  QLocale locale = QLocale().collation();
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Case is ignored, and entries that compare equal keep the order they came in.
  std::stable_sort(entries.begin(), entries.end(), [&collator](const TLanguageMenuEntry &a, const TLanguageMenuEntry &b) {
    return collator.compare(toQ(a.text), toQ(b.text)) < 0;
  });
  for (const TLanguageMenuEntry &entry : entries) {
    auto *action = new QAction(menu);
    action->setData(QVariant::fromValue(static_cast<qulonglong>(entry.row->language)));
    TRootLanguage *row = entry.row;
    // The handler and the row pointer are copied, since the click comes long after this function
    // has returned. The row itself must live as long as the menu entry.
    QObject::connect(action, &QAction::triggered, menu, [onClick, row] {
      if (onClick) onClick(row);
    });
    menu->addAction(action);
    setLngCaption(action, entry.text, lngFixed);
  }
}

void setLanguageMenuCaption(QObject *control) {
  if (!control || !lngEnvironment) return;
  std::string caption = lngEnvironment->languageMenuCaption();
  // An empty caption keeps the text the control has.
  if (!caption.empty()) setLngCaption(control, caption, lngFixed);
}

QLocale toolkitLocale(uint8_t language) {
  if (language == lngUSEnglish) return QLocale(QLocale::English, QLocale::UnitedStates);
  const bool english = language == lngEnglish || language == lngDeveloperEnglish;
  // The code stays empty for the English variants and when the language table is missing; both end
  // at British English below.
  const std::string code = rootLanguages && !english ? rootLanguages->getCodeByLanguage(language) : std::string();
  const QLocale locale(QString::fromStdString(code).toLower());
  // Qt answers a code it does not know with the C locale, which is replaced as well. A code "DE"
  // becomes "de" and gives the German locale.
  if (code.empty() || locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedKingdom);
  return locale;
}

bool loadToolkitTranslations(uint8_t language) {
  // The translator is a child of the application object and dies with it; the guarded pointer is
  // null then.
  static QPointer<QTranslator> installed;
  if (!QCoreApplication::instance()) return false;
  // The old translator goes first on every switch. Qt's built-in texts are English, so the English
  // variants need nothing in its place and count as success.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  if (language == lngEnglish || language == lngUSEnglish || language == lngDeveloperEnglish || !rootLanguages)
    return true;
  const std::string code = rootLanguages->getCodeByLanguage(language);
  const QLocale locale(QString::fromStdString(code).toLower());
  // From here on a failure leaves Qt's texts in English, as the former translator is already gone.
  if (code.empty() || locale.language() == QLocale::C) return false;
  auto *translator = new QTranslator(QCoreApplication::instance());
  // The name is put together from the parts, so German finds a file such as qtbase_de in Qt's
  // translations folder.
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // Remembered only after a successful load, so that the next switch removes just what was
  // installed.
  installed = translator;
  return true;
}
