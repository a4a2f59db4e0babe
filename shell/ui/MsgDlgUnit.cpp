/*
 * Asks questions, shows messages and reads a line of text, in Qt dialogs when windows are
 * available and through the core's UI hooks otherwise. The standard calls pass through showMsgDlg,
 * which builds a box from a set of mb bits, translates it, runs it and turns the pressed button
 * into an mr result. The calls with custom captions return 1, 2 or 3 for the caption chosen and 0
 * for none of them. The table buttonBits links bit, Qt button, result and object name for both
 * ways.
 */
#include "shell/ui/MsgDlgUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

static TMLStringList *msgDlgPhrases = nullptr;

// Fills the list once; later calls return at once. A text's position in the array is its phrase
// number, which phraseOfButton and askDontShowAgain rely on: 5 is "Ja", 8 is "Abbrechen", 10 is
// the check box text. Reordering the array would put wrong captions on the buttons.
void initMsgDlgPhrases() {
  if (msgDlgPhrases) return;
  msgDlgPhrases = createMLStringList(lngGerman);
  const char *const texts[] = {"MsgDlgUnit", "Informationen", "Fehler", "Bestätigung", "Warnung", "Ja", "Nein",
                               "OK",         "Abbrechen",     "Eingabe", "Diese Meldung nicht mehr anzeigen"};
  for (int i = 0; i <= 10; ++i) msgDlgPhrases->addPhrase(texts[i], i);
}

std::string getMsgDlgPhrase(int32_t entry) {
  initMsgDlgPhrases();
  return msgDlgPhrases->getLngStr(entry).text;
}

static const char *kindCaption(TMsgKind kind) {
  switch (kind) {
    case TMsgKind::Warning: return "Warning";
    case TMsgKind::Error: return "Error";
    case TMsgKind::Confirmation: return "Confirmation";
    default: return "Information";
  }
}

// A kind that is not warning, error or information counts as a confirmation.
static TMsgKind hookKind(int32_t kind) {
  switch (kind) {
    case mtWarning: return TMsgKind::Warning;
    case mtError: return TMsgKind::Error;
    case mtInformation: return TMsgKind::Information;
    default: return TMsgKind::Confirmation;
  }
}

struct TButtonBit {
  int32_t bit;
  QMessageBox::StandardButton button;
  int result;
  const char *name;
};
// The order matters to askHooks: it is the order in which the results are offered, and the first
// one present is the last resort for the default.
static const TButtonBit buttonBits[] = {
    {mbYes, QMessageBox::Yes, mrYes, "YesBtn"},          {mbNo, QMessageBox::No, mrNo, "NoBtn"},
    {mbOK, QMessageBox::Ok, mrOk, "OkBtn"},              {mbCancel, QMessageBox::Cancel, mrCancel, "CancelBtn"},
    {mbRetry, QMessageBox::Retry, mrRetry, "RetryBtn"}, {mbIgnore, QMessageBox::Ignore, mrIgnore, "IgnoreBtn"},
};

// A value outside the table counts as mrCancel, so an unknown way of closing the box does not read
// as consent.
static int resultOfStandardButton(int button) {
  for (const TButtonBit &b : buttonBits)
    if (b.button == button) return b.result;
  return mrCancel;
}

// Window-less: the question goes to the core hooks, with the most cautious
// button of the set as the default.
static int askHooks(const std::string &text, int32_t kind, int32_t buttons) {
  std::vector<int> results;
  for (const TButtonBit &b : buttonBits)
    if (buttons & b.bit) results.push_back(b.result);
  // Cancel goes before No, No before OK, and then the first result of the set. Yes with No gives
  // the default mrNo, Yes with Cancel gives mrCancel, and Yes alone, as taskInfo passes it, gives
  // mrYes. An empty set gives mrClose.
  int def = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : (buttons & mbOK) ? mrOk
                                                                       : results.empty() ? mrClose : results.front();
  // A lone OK leaves nothing to decide, so it is shown as a message and answered with mrOk without
  // asking.
  if (results.size() == 1 && results.front() == mrOk) {
    uiHooks().showMessage(hookKind(kind), kindCaption(hookKind(kind)), text);
    return mrOk;
  }
  return uiHooks().askQuestion(hookKind(kind), kindCaption(hookKind(kind)), text, results, def);
}

// Plain text format keeps Qt from reading markup in a message, such as a file name with angle
// brackets. An empty caption takes the English name of the kind, which translateMsgDlg can use as
// its key afterwards.
void prepareMsgBox(QMessageBox *box, TMsgKind kind, const std::string &caption, const std::string &text) {
  box->setObjectName("MsgDlg");
  box->setTextFormat(Qt::PlainText);
  // A carriage return ("#13#" in the phrases) breaks the line as a line
  // feed does; the label would otherwise measure the text as one line.
  QString shown = toQ(text);
  // The pair must be replaced before the lone carriage return: "a\r\nb" becomes "a\nb", while the
  // other order would give two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box->setText(shown);
  box->setWindowTitle(caption.empty() ? QString(kindCaption(kind)) : toQ(caption));
  switch (kind) {
    case TMsgKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box->setIcon(QMessageBox::Critical); break;
    case TMsgKind::Confirmation: box->setIcon(QMessageBox::Question); break;
    case TMsgKind::Information: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
  }
}

// The caller owns the box and deletes it after exec(). The buttons get their object names here,
// and their captions stay Qt's own until the caller translates or replaces them.
static QMessageBox *makeBox(const std::string &text, int32_t kind, int32_t buttons) {
  auto *box = new QMessageBox(appMainWindow.data());
  prepareMsgBox(box, hookKind(kind), "", text);
  for (const TButtonBit &b : buttonBits)
    if (buttons & b.bit) box->addButton(b.button)->setObjectName(b.name);
  return box;
}

static void setButtonCaption(QAbstractButton *button, const std::string &caption, bool widen) {
  // The length counts UTF-8 bytes, and each one beyond eight adds 20 pixels to the button's
  // natural width: "Abbrechen" has nine, so it gets 20 more. The text is set first because
  // sizeHint() depends on it.
  if (widen && caption.size() > 8) {
    button->setText(toQ(caption));
    button->setMinimumWidth(button->sizeHint().width() + 20 * static_cast<int>(caption.size() - 8));
  }
  button->setText(toQ(caption));
}

// Returns the phrase number in msgDlgPhrases, or 0 for a button whose caption translateMsgDlg
// leaves as it is, such as Retry or Ignore.
static int phraseOfButton(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok: return 7;
    case QMessageBox::Cancel: return 8;
    case QMessageBox::Yes: return 5;
    case QMessageBox::No: return 6;
    default: return 0;
  }
}

// Takes the present title as an English phrase and replaces it with its translation, so the title
// must be set before the call. Standard buttons get their captions from the phrase list, which
// overwrites captions set earlier.
void translateMsgDlg(QDialog *dialog) {
  if (!dialog) return;
  dialog->setWindowTitle(toQ(translateText(fromQ(dialog->windowTitle()), lngEnglish).text));
  if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
    for (QAbstractButton *b : box->buttons())
      if (int phrase = phraseOfButton(box->standardButton(b))) setButtonCaption(b, getMsgDlgPhrase(phrase), true);
    // The message box's buttons are done; the search below is for other dialogs that hold a button
    // box.
    return;
  }
  for (QDialogButtonBox *bb : dialog->findChildren<QDialogButtonBox *>())
    for (QAbstractButton *b : bb->buttons())
      if (int phrase = phraseOfButton(bb->standardButton(b))) setButtonCaption(b, getMsgDlgPhrase(phrase), true);
}

int showMsgDlg(const std::string &text, int32_t kind, int32_t buttons) {
  if (!haveWindows()) return askHooks(text, kind, buttons);
  QMessageBox *box = makeBox(text, kind, buttons);
  translateMsgDlg(box);
  TFocusReturn keepFocus;
  // The result is read from exec() before the box is deleted.
  int result = resultOfStandardButton(box->exec());
  delete box;
  return result;
}

int showInfoMsg(const std::string &text) { return showMsgDlg(text, mtInformation, mbOK); }
int showWarningMsg(const std::string &text) { return showMsgDlg(text, mtWarning, mbOK); }
int showErrorMsg(const std::string &text) { return showMsgDlg(text, mtError, mbOK); }
// The answers here and below are mr codes rather than truth values, so a caller compares with
// mrYes or mrOk.
int askYesNo(const std::string &text) { return showMsgDlg(text, mtConfirmation, mbYes | mbNo); }
int askYesCancel(const std::string &text) { return showMsgDlg(text, mtConfirmation, mbYes | mbCancel); }
int askOkCancel(const std::string &text) { return showMsgDlg(text, mtConfirmation, mbOK | mbCancel); }
int askErrorYesCancel(const std::string &text) { return showMsgDlg(text, mtError, mbYes | mbCancel); }

int askWithCustomButtons(const std::string &text, const std::string &yesText, const std::string &noText,
                         const std::string &thirdText, bool withCancel) {
  // An empty caption leaves its button out. The third button travels as Retry, a slot that the
  // other two do not use, and is turned back into 3 at the end. With no button at all the function
  // returns 0 without showing anything.
  int32_t buttons = (yesText.empty() ? 0 : mbYes) | (noText.empty() ? 0 : mbNo) |
                    (thirdText.empty() ? 0 : mbRetry) | (withCancel ? mbCancel : 0);
  if (buttons == 0) return 0;
  if (!haveWindows()) {
    int r = askHooks(text, mtConfirmation, buttons);
    return r == mrYes ? 1 : r == mrNo ? 2 : r == mrRetry ? 3 : 0;
  }
  QMessageBox *box = makeBox(text, mtConfirmation, buttons);
  // The title is translated here instead of through translateMsgDlg, which would replace the
  // custom Yes and No captions with the standard ones.
  box->setWindowTitle(toQ(translateText(kindCaption(TMsgKind::Confirmation), lngEnglish).text));
  if (auto *b = box->button(QMessageBox::Yes)) b->setText(toQ(yesText));
  if (auto *b = box->button(QMessageBox::No)) b->setText(toQ(noText));
  if (auto *b = box->button(QMessageBox::Retry)) b->setText(toQ(thirdText));
  if (auto *b = box->button(QMessageBox::Cancel)) b->setText(toQ(translateText("Abbruch", lngGerman).text));
  TFocusReturn keepFocus;
  box->exec();
  // The clicked button belongs to the box, so it is identified before the box is deleted. Cancel
  // ends as 0.
  QMessageBox::StandardButton clicked = box->standardButton(box->clickedButton());
  delete box;
  return clicked == QMessageBox::Yes ? 1 : clicked == QMessageBox::No ? 2 : clicked == QMessageBox::Retry ? 3 : 0;
}

// Returns the number of the caption chosen, or 0 for Cancel or a closed box. Unlike
// askWithCustomButtons it adds buttons by role, which have no standard code, so the clicked one is
// recognised by its pointer.
int taskDialogWithButtons(QWidget *owner, const std::string &text, const std::string &caption1,
                          const std::string &caption2, const std::string &caption3, bool withCancel) {
  if (!haveWindows()) {
    int32_t buttons = (caption1.empty() ? 0 : mbYes) | (caption2.empty() ? 0 : mbNo) |
                      (caption3.empty() ? 0 : mbRetry) | (withCancel ? mbCancel : 0);
    int r = askHooks(text, mtConfirmation, buttons);
    return r == mrYes ? 1 : r == mrNo ? 2 : r == mrRetry ? 3 : 0;
  }
  QMessageBox box(owner);
  box.setObjectName("TaskDlg");
  box.setWindowTitle(withCancel || !caption2.empty() ? " Confirm" : " Info");
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setText(toQ(text));
  QAbstractButton *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
  if (!caption1.empty()) (b1 = box.addButton(toQ(caption1), QMessageBox::YesRole))->setObjectName("Button1");
  if (!caption2.empty()) (b2 = box.addButton(toQ(caption2), QMessageBox::NoRole))->setObjectName("Button2");
  if (!caption3.empty()) (b3 = box.addButton(toQ(caption3), QMessageBox::ActionRole))->setObjectName("Button3");
  if (withCancel) box.addButton(QMessageBox::Cancel)->setObjectName("CancelBtn");
  TFocusReturn keepFocus;
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  // A left-out button is a null pointer, and so is clickedButton() when no button was clicked;
  // without the first test that pair would count as a choice.
  if (clicked && clicked == b1) return 1;
  if (clicked && clicked == b2) return 2;
  if (clicked && clicked == b3) return 3;
  return 0;
}

void taskInfo(QWidget *owner, const std::string &text) {
  taskDialogWithButtons(owner, text, translateText("Ok", lngEnglish).text, "", "", false);
}

void taskInfoPhrase(QWidget *owner, int32_t phraseId) { taskInfo(owner, getPhraseByID(phraseId)); }

// The parameter text is both the initial value and the result. It is written only when an editable
// dialog is accepted, so a cancelled one leaves the caller's text as it was.
bool inputTextDialog(const std::string &prompt, std::string &text, bool editable) {
  if (!haveWindows()) {
    // A text shown for copying still reaches the console of a window-less run.
    if (!editable) {
      uiHooks().showMessage(TMsgKind::Information, "Information", prompt + "\n" + text);
      return true;
    }
    // The hook works on a copy, so a refused input cannot leave a half-changed text behind.
    std::string value = text;
    if (!uiHooks().inputQuery(translateText("Eingabe", lngGerman).text, prompt, value)) return false;
    text = value;
    return true;
  }
  QDialog dialog(appMainWindow.data());
  dialog.setObjectName("InputDlg");
  dialog.setWindowTitle(editable ? toQ(translateText("Eingabe", lngGerman).text) : QString("Information"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *label = new QLabel(toQ(prompt), &dialog);
  label->setObjectName("Prompt");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  auto *edit = new QLineEdit(toQ(text), &dialog);
  edit->setObjectName("Edit");
  edit->setFixedWidth(zoomX(380));
  edit->setReadOnly(!editable);
  auto *buttons = new QDialogButtonBox(editable ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                : QDialogButtonBox::Ok,
                                       &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
  // The Cancel button exists only in the editable form; button() would return null for the other.
  if (editable) buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit, 0, Qt::AlignHCenter);
  layout->addWidget(buttons);
  translateMsgDlg(&dialog);
  // translateMsgDlg has treated the already translated title as an English phrase, so the title is
  // set again from its German one.
  if (editable) dialog.setWindowTitle(toQ(translateText("Eingabe", lngGerman).text));
  dialog.setMinimumWidth(zoomX(500));
  if (editable) edit->setFocus();
  TFocusReturn keepFocus;
  bool ok = dialog.exec() == QDialog::Accepted;
  if (ok && editable) text = fromQ(edit->text());
  return ok;
}

void showTextForCopy(const std::string &prompt, const std::string &text) {
  // inputTextDialog takes a reference it may write to, so the constant text is passed as a copy;
  // with editable false it stays unchanged.
  std::string copy = text;
  inputTextDialog(prompt, copy, false);
}

bool askDontShowAgain(const std::string &text) {
  if (!haveWindows()) {
    uiHooks().showMessage(TMsgKind::Information, kindCaption(TMsgKind::Information), text);
    // Without a window there is no box to tick, so the answer is that the message may be shown
    // again.
    return false;
  }
  QMessageBox *box = makeBox(text, mtInformation, mbOK);
  translateMsgDlg(box);
  auto *check = new QCheckBox(toQ(getMsgDlgPhrase(10)));
  check->setObjectName("DontShowAgain");
  box->setCheckBox(check);
  TFocusReturn keepFocus;
  box->exec();
  // setCheckBox gives the check box to the message box, which deletes it too, so its state is read
  // first.
  bool ticked = check->isChecked();
  delete box;
  return ticked;
}

void showInfoPhrase(int32_t phraseId) { showInfoMsg(getPhraseByID(phraseId)); }
void showErrorPhrase(int32_t phraseId) { showErrorMsg(getPhraseByID(phraseId)); }

void showFileNotFound(const std::string &fileName) {
  // The file name on a line of its own (a label shows a lone carriage
  // return as a blank).
  showErrorMsg(translateText("Datei nicht gefunden:", lngGerman).text + "\n" + fileName);
}
