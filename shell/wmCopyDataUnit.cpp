/*
 * Passes short coded messages between processes over named end points and keeps what arrives in a
 * receive window's list. startReceiving opens the listener and installs a handler that hands
 * messages to receiveCopyData, which appends them and runs OnReceive; onCopyDataReceived then
 * looks for the bring-to-front code and empties the list. Listening windows are also held in one
 * process-wide list, which findReceiveForm searches by descriptor and the destructor leaves, so no
 * dead pointer stays in it.
 */
#include "shell/wmCopyDataUnit.h"

#include <algorithm>

#include "base/MLStringListUnit.h"

namespace {

// The listening receive windows (not owned); a window leaves it when it is
// destroyed.
std::vector<TReceiveForm *> &listeningForms() {
  static std::vector<TReceiveForm *> forms;
  return forms;
}

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (!table) {
    table = createMLStringList(lngGerman);
    table->addPhrase("wmCopyDataUnit", 0);
    table->addPhrase(
        "Vaultra läuft bereits, antwortet aber nicht.#13#Bitte warten Sie einen Moment oder beenden Sie das "
        "laufende Programm.",
        1);
  }
  return table;
}

}  // namespace

std::string getCopyDataPhrase(int32_t entry) { return phrases()->getLngStr(entry).text; }

TReceiveForm::~TReceiveForm() {
  auto &forms = listeningForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  listener.close();
}

bool startReceiving(TReceiveForm *form, const std::string &name) {
  if (!form || name.empty() || form->listening) return false;
  if (!form->listener.open(name)) return false;
  form->listening = true;
  form->windowName = name;
  auto &forms = listeningForms();
  if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  // The handler keeps the bare form pointer, so the form must not move while it listens; the class
  // can't be copied, and its destructor closes the listener.
  form->listener.setHandler([form](const TIpcMessage &m) { return receiveCopyData(form, m.code, m.data); });
  return true;
}

int32_t receiveCopyData(TReceiveForm *form, uint64_t code, const std::string &data) {
  if (!form) return 0;
  // Code 0 with data "x" is stored; code 0 without data is dropped and OnReceive does not run.
  if (code != 0 || !data.empty()) {
    if (!form->received) form->received = std::make_unique<std::vector<TReceivedLine>>();
    form->received->push_back({data, code});
    if (form->OnReceive) form->OnReceive(form);
  }
  return 0;
}

TReceiveForm *findReceiveForm(int handle) {
  for (TReceiveForm *form : listeningForms())
    if (form->listener.isOpen() && form->listener.fd() == handle) return form;
  return nullptr;
}

void clearReceived(TReceiveForm *form) {
  if (form && form->received) form->received->clear();
}

int32_t indexOfReceivedCode(const TReceiveForm *form, uint64_t code) {
  if (!form || !form->received) return -1;
  const auto &lines = *form->received;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].code == code) return static_cast<int32_t>(i);
  return -1;
}

bool onCopyDataReceived(TReceiveForm *form, const std::function<void()> &bringToFront) {
  if (indexOfReceivedCode(form, kCopyDataBringToFront) < 0) return false;
  // Emptied before the callback, so the same request is not acted on twice; lines with other codes
  // go too.
  clearReceived(form);
  if (bringToFront) bringToFront();
  return true;
}

void closeLoaderSplash() {
  if (!ipcEndpointExists(kLoaderWindowEndpoint)) return;
  int32_t answer = 0;
  ipcSend(kLoaderWindowEndpoint, kCopyDataProgramUp, std::string(), answer);
}

TIpcSendResult sendSecondInstanceMessage(const std::string &name) {
  int32_t answer = 0;
  return ipcSend(name, kCopyDataBringToFront, std::string(), answer);
}
