/*
 * Shows a modal window with two edits for the names of one record class and stores them when OK
 * ends it. The names are read and written for the current language code, which is fetched once at
 * the start, so a language change while the window is open doesn't redirect the result.
 */
#include "shell/ui/WordingDialog.h"

#include <QLabel>
#include <QLineEdit>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

bool editClassWording(TContentForm *form, uint8_t recordClass) {
  if (recordClass != 2 && recordClass != 3 && recordClass != 5) return false;
  const std::string code = getCurrentLanguageCode();
  if (code.empty() || !form) return false;
  TWindowFrame *w = form->newWindowFrame(true);
  if (!w) return false;
  w->setObjectName("WordingWindow");
  w->resize(400, 200);
  w->centerInParent();
  w->setTitle(translateText("Wording", lngEnglish).text, lngFixed);
  QWidget *panel = w->addPanelBelowTitle();
  // The panel lies in the window's layout: it keeps the room its edits need.
  panel->setMinimumHeight(zoomY(80));
  auto addEdit = [panel](const char *name, const char *caption, int left) {
    auto *label = new QLabel(toQ(translateText(caption, lngEnglish).text), panel);
    // The label is placed upwards from the edit's top, 2 pixels above it. With zoomY(40) at 40 and
    // a label 16 high, it starts at 22.
    label->move(zoomX(left), zoomY(40) - label->sizeHint().height() - 2);
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(name);
    edit->setGeometry(zoomX(left), zoomY(40), zoomX(150), edit->sizeHint().height());
    label->setBuddy(edit);
    return edit;
  };
  QLineEdit *singular = addEdit("SingularEd", "Singular", 30);
  QLineEdit *plural = addEdit("PluralEd", "Plural", 200);
  std::string one, many;
  getCustomClassNames(recordClass, code, one, many);
  singular->setText(toQ(one));
  plural->setText(toQ(many));
  w->show();
  processMessagesCounted();
  // The modal loop can end because the window was destroyed. The edits are gone with it then, so
  // they may be read only while the guard is still set; deleting a null guard does nothing.
  QPointer<TWindowFrame> guard(w);
  const int result = w->showModal(singular);
  bool stored = false;
  if (result == 1 && guard)
    stored = setCustomClassNames(recordClass, code, trimStr(fromQ(singular->text())), trimStr(fromQ(plural->text())));
  delete guard.data();
  return stored;
}
