#pragma once
// The settings dialog without its window: what its controls show, where each
// value is kept, and what each control does. The window (shell/ui/
// SettingsUnitUi) only shows these values and forwards its clicks.
//
// Where the values live (read by loadSettings, written as noted):
//   start page            "stic" in the database's settings record    on close
//   holder terms          "PersonsTerm", "PersonsDeptTerm" (data folder) on "Ok"
//   minimum stock         "MinStkKeys" in the settings record          on close
//   password policy       the policy fields of the settings record     on close
//   key cuts              the locksmith database, "LmDbUse"             on close
//   signature pad         the user's "SigPad"                          on click
//   web links             "WebLinks" (data folder)                     on click
//   ambiguous reservation "AltBlocking" (data folder)                  on click
//   saving without .bak   the record store's save method               on click
// The values written on close are written in one change of the record store
// under the data-folder lock; a refused lock saves nothing.
//
// Changing settings needs right 9 (tested without a message). Without it
// only the print templates can be edited: every other control is read-only
// and nothing is saved. Right 10 alone, which opens the dialog, is not
// enough to change the password policy.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/LngFileUnit.h"
#include "shell/PageFramesUnit.h"

// Tells that a setting could not be written to its file, named in the
// message (the value then holds for this run only).
void showSettingNotStored(const std::string &file);

// The dialog's phrase table ("SettingsUnit").
TLngStrRec getSettingsPhrase(int32_t number);
std::string getSettingsPhraseText(int32_t number);

// The pages of the dialog, in the page list's order.
enum TSettingsPage : int32_t { spGeneral = 0, spFiles = 1, spExtras = 2, spTemplates = 3 };

// A template button: its caption, tag, dataset kind and template type.
struct TTemplateFamily {
  const char *button;   // objectName of the button
  const char *caption;  // German caption
  int32_t tag;
  int32_t datasetKind;
  int32_t templateType;
  const char *combo;  // objectName of its combo
};
extern const TTemplateFamily kTemplateFamilies[7];

// Windows of other subsystems the dialog opens; empty until they exist (the
// buttons stay disabled with a tool tip saying so).
struct TSettingsWindows {
  std::function<bool()> editKeySystems;            // true on OK
  std::function<int32_t()> showTenantInfoWindow;   // the modal result
  // The template editor for a template of the family (0: the default one).
  std::function<void(const TTemplateFamily &family, int64_t templateId, int64_t samplePerson, int64_t sampleRecord)>
      editTemplate;
};
extern TSettingsWindows settingsWindows;

class TSettingsModel {
 public:
  // ---- what the controls show ----
  TListEntries pageList;        // ListBox
  int32_t page = spGeneral;     // the page shown
  bool pageListEnabled = true;  // false without right 9
  bool mayChange = true;        // right 9: everything but the templates

  TListEntries startTabChoices;  // StartTabCombo: plural class names, id = class
  int32_t startClass = 4;
  std::vector<std::string> personsTerms, departmentTerms;  // the two term combos
  std::string personsTerm, departmentTerm;                 // their texts
  bool termTakeEnabled = false;                            // PersonsTermTakeBtn
  bool minStoreKeys = false;
  std::string pwLen, pwLow, pwCap, pwDig, pwSpc;  // the password edits' texts

  std::string dataDir, docDir, tempDir;
  bool dataDirEditEnabled = true;

  bool sigPad = true, keyCut = false, webLinks = true, randomUsername = false, saveWithoutBak = false;
  std::string autoLogin;

  // ---- filling ----
  void fillTermCombos();
  void loadSettings(bool showTemplates);
  // The page list's entry chosen: that page is shown.
  void ListBoxClick(int32_t index);

  // ---- actions ----
  void PersonsTermComboChange() { termTakeEnabled = mayChange; }
  void PersonsTermTakeBtnClick();
  void SigPadCheckClick(bool checked);
  void WebLinksCheckClick(bool checked);
  void RandomUsernameCheckClick(bool checked);
  void SaveWithoutBakCheckClick(bool checked);
  // The data folder to switch to after the user picked a database file;
  // false when nothing is to be done (same file, refused, cancelled).
  bool DataDirEditBtnClick();
  void DataDirOpenBtnClick();
  void PdfDirOpenBtnClick();
  void TempDirOpenBtnClick();
  // Writes the values back (on close and before a data-folder change).
  bool saveSettings();
};

// The autoLogin text of the user: "autoLogin=<id>;<sealed code>" when the
// user's password is stored in the current form (its "pw" is then a random
// code, drawn anew with every new password); '' otherwise.
std::string autoLoginText(int64_t userId);
// Whether a data folder path may be chosen ("Sandbox" and "Backup" folders
// are refused, with the word that refused it).
bool acceptableDataFolder(const std::string &path, std::string &refusedWord);
// A password-policy edit's number: 0 when the text is not a whole number.
int32_t policyNumber(const std::string &text);
