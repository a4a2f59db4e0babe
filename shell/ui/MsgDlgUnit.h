#pragma once
// Every message box and simple question of the system: the toolkit's
// message box with a kind, a text and a set of buttons, its caption and
// standard button texts translated, centred on the main window; the result
// is the modal result of the button that closed it. Beside them a task
// dialog with free button texts, an input box (also for showing a text to
// copy), an information box with "do not show again", and the phrase
// shortcuts.
//
// Texts handed in are already in the user's language. Without a QApplication
// (a window-less run) nothing is shown: the question goes to the installed
// core hooks, which answer with the default and never block.

#include <cstdint>
#include <string>

#include "base/UiHooks.h"

class QDialog;
class QMessageBox;
class QWidget;

// Dialog kinds.
enum TMsgDlgType : int32_t { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
// Button bits.
enum : int32_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbRetry = 32, mbIgnore = 64 };

void initMsgDlgPhrases();
std::string getMsgDlgPhrase(int32_t entry);

int showMsgDlg(const std::string &text, int32_t kind, int32_t buttons);
int showInfoMsg(const std::string &text);
int showWarningMsg(const std::string &text);
int showErrorMsg(const std::string &text);
int askYesNo(const std::string &text);
int askYesCancel(const std::string &text);
int askOkCancel(const std::string &text);
int askErrorYesCancel(const std::string &text);
// 1 yes text, 2 no text, 3 third text, 0 otherwise (Cancel, closed, or no button at all).
int askWithCustomButtons(const std::string &text, const std::string &yesText, const std::string &noText,
                         const std::string &thirdText, bool withCancel);
int taskDialogWithButtons(QWidget *owner, const std::string &text, const std::string &caption1,
                          const std::string &caption2, const std::string &caption3, bool withCancel);
void taskInfo(QWidget *owner, const std::string &text);
void taskInfoPhrase(QWidget *owner, int32_t phraseId);
// True when closed with OK; an editable box then returns the edited text.
bool inputTextDialog(const std::string &prompt, std::string &text, bool editable);
void showTextForCopy(const std::string &prompt, const std::string &text);
// True when the check box was ticked.
bool askDontShowAgain(const std::string &text);
void showInfoPhrase(int32_t phraseId);
void showErrorPhrase(int32_t phraseId);
void showFileNotFound(const std::string &fileName);

// Translates the caption (as English source) and the standard buttons of a
// message box; a caption longer than 8 bytes widens its button by 20 pixels
// for each byte beyond 8.
void translateMsgDlg(QDialog *dialog);
// Gives a message box of the kind its name, icon and plain text; the caption
// is the English word of the kind when empty, for translateMsgDlg to translate.
void prepareMsgBox(QMessageBox *box, TMsgKind kind, const std::string &caption, const std::string &text);
