#pragma once
// Finds texts of the other language in a window: every text a person sees
// in and below a widget (captions, titles, hints, placeholders, list and
// header entries, tabs, menus, the window title, the file a help browser
// shows) is looked up in the loaded phrase files. A text that is a phrase of
// the foreign language and no phrase of the shown one was left behind by a
// language switch or never went through the phrase tables. Texts that are
// the same in both languages, and texts of no phrase at all (names, numbers,
// record data), pass.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QWidget>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/LngFileUnit.h"
#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

// Names of records are data, whatever language they were written in (the
// new database names its first building in the language of its opening):
// the scan lets them pass.
inline std::set<std::string> recordNames() {
  std::set<std::string> names;
  if (!DB) return names;
  for (uint8_t recordClass = 1; recordClass <= 14; ++recordClass) {
    TItemList ids;
    DB->getActiveIdsOfClass(recordClass, &ids);
    for (int32_t i = 0; i < ids.count(); ++i) {
      std::string name;
      DB->getDisplayText(name, ids.get(i));
      names.insert(name);
    }
  }
  return names;
}

class TLanguageScan {
 public:
  // shown: the language in force (German or English); allowed: texts a
  // window shows as they stand in every language.
  TLanguageScan(uint8_t shown, std::set<std::string> allowed = {})
      : shown_(shown == lngGerman ? lngGerman : lngEnglish),
        foreign_(shown_ == lngGerman ? lngEnglish : lngGerman),
        allowed_(std::move(allowed)) {}

  // "where: text" for every foreign text in and below root, its menus and
  // its window title included.
  std::vector<std::string> scan(QWidget *root) {
    findings_.clear();
    if (root->isWindow()) check(root->windowTitle(), path(root) + " (title)");
    scanWidget(root);
    return findings_;
  }

  // Whether the text is a phrase of the language: whole, without its
  // leading and trailing blanks, dots and colons, or either upper-cased.
  static bool isPhraseOf(uint8_t language, const std::string &text) {
    if (!lngEnvironment) return false;
    std::string head, core, tail;
    splitLngCore(text, head, core, tail);
    const std::string upper = lngUpper(text), upperCore = lngUpper(core);
    for (const auto &file : lngEnvironment->files)
      if (file->findExact(language, text) || (!core.empty() && file->findByCore(language, core)) ||
          file->findByUpperText(language, upper) || (!core.empty() && file->findByUpperCore(language, upperCore)))
        return true;
    return false;
  }

 private:
  static std::string path(const QObject *object) {
    std::string out;
    for (const QObject *o = object; o; o = o->parent()) {
      const QString name = o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName();
      out = name.toStdString() + (out.empty() ? "" : "/" + out);
    }
    return out;
  }

  // Qt's own file dialog names its buttons' hints from the toolkit's
  // translations, not from the phrase tables.
  static bool insideFileDialog(const QWidget *w) {
    for (; w; w = w->parentWidget())
      if (qobject_cast<const QFileDialog *>(w)) return true;
    return false;
  }

  void check(const QString &shownText, const std::string &where) {
    QString text = shownText;
    if (Qt::mightBeRichText(text)) text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.remove(QRegularExpression("&(?=[^&])"));
    // A text of several lines is checked whole and line by line; a caption
    // with additions after "  -  " (a window title with the user's name)
    // also up to each of them.
    QStringList parts{text};
    if (text.contains('\n') || text.contains('\r')) parts += text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    for (qsizetype at = text.indexOf("  -  "); at > 0; at = text.indexOf("  -  ", at + 1)) parts += text.left(at);
    for (const QString &part : parts) {
      const std::string t = part.toStdString();
      if (part.trimmed().isEmpty() || allowed_.count(t) || allowed_.count(part.trimmed().toStdString())) continue;
      if (isPhraseOf(foreign_, t) && !isPhraseOf(shown_, t)) {
        findings_.push_back(where + ": \"" + t + "\"");
        return;
      }
    }
  }

  void scanMenu(QMenu *menu, const std::string &where) {
    for (QAction *action : menu->actions()) {
      if (!action->isVisible() || action->isSeparator()) continue;
      const std::string at = where + "/" + (action->objectName().isEmpty() ? action->text().toStdString()
                                                                           : action->objectName().toStdString());
      check(action->text(), at);
      if (action->menu()) scanMenu(action->menu(), at);
    }
  }

  void scanModel(QAbstractItemView *view, const std::string &where) {
    const QAbstractItemModel *model = view->model();
    if (!model) return;
    auto *table = qobject_cast<QTableView *>(view);
    const int rows = std::min(model->rowCount(view->rootIndex()), 200);
    const int columns = std::min(model->columnCount(view->rootIndex()), 40);
    for (int c = 0; c < columns; ++c) {
      if (table && table->isColumnHidden(c)) continue;
      check(model->headerData(c, Qt::Horizontal).toString(), where + " (heading)");
      for (int r = 0; r < rows; ++r)
        check(model->index(r, c, view->rootIndex()).data().toString(), where + " (row " + std::to_string(r) + ")");
    }
  }

  void scanWidget(QWidget *w) {
    const std::string where = path(w);
    if (!insideFileDialog(w)) check(w->toolTip(), where + " (hint)");
    if (auto *label = qobject_cast<QLabel *>(w)) check(label->text(), where);
    if (auto *button = qobject_cast<QAbstractButton *>(w)) check(button->text(), where);
    if (auto *group = qobject_cast<QGroupBox *>(w)) check(group->title(), where);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) check(edit->placeholderText(), where + " (placeholder)");
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) check(spin->specialValueText(), where);
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
      check(spin->prefix(), where);
      check(spin->suffix(), where);
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
      for (int i = 0; i < combo->count(); ++i) check(combo->itemText(i), where + " (entry " + std::to_string(i) + ")");
      check(combo->placeholderText(), where + " (placeholder)");
    }
    if (auto *tabs = qobject_cast<QTabBar *>(w))
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) check(tabs->tabText(i), where + " (tab " + std::to_string(i) + ")");
    if (auto *browser = qobject_cast<QTextBrowser *>(w)) {
      const QString file = browser->source().toLocalFile();
      const QString foreignFolder = foreign_ == lngGerman ? "/de/" : "/en/";
      if (file.contains("/Languages" + foreignFolder, Qt::CaseInsensitive))
        findings_.push_back(where + ": shows " + file.toStdString());
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && !qobject_cast<QHeaderView *>(w) &&
                                                           !qobject_cast<QComboBox *>(w->parentWidget()))
      scanModel(view, where);
    if (auto *bar = qobject_cast<QMenuBar *>(w))
      for (QAction *action : bar->actions()) {
        if (!action->isVisible()) continue;
        const std::string at = where + "/" + action->objectName().toStdString();
        check(action->text(), at);
        if (action->menu()) scanMenu(action->menu(), at);
      }
    for (QObject *child : w->children())
      if (auto *c = qobject_cast<QWidget *>(child); c && !c->isWindow() && c->isVisible()) scanWidget(c);
  }

  uint8_t shown_, foreign_;
  std::set<std::string> allowed_;
  std::vector<std::string> findings_;
};
