/*
 * Builds the install dialog, collects the person's choices and hands them to the install rules.
 * showInstallWindow stores the preset folder, fills the options and opens the form; the
 * constructor lays out the widgets and proposes a target folder, which the three folder buttons
 * can replace. OK turns the check boxes into an order and passes it with the path to
 * installFormOk, whose outcome decides whether the dialog closes. Result code 1 stands for
 * installed and is the one value reported as true. The form keeps just a pointer to the options,
 * so they must outlive it.
 */
#include "setup/ui/InstallFormUnitUi.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "platform/Process.h"
#include "setup/InstallFormUnit.h"
#include "setup/SetupServices.h"
#include "shell/FileDialogFolder.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/WordWrapUnit.h"
#include "shell/ui/ZoomUnit.h"

// A cancelled directory dialog gives an empty QString, which becomes the "" that
// ChooseFolderBtnClick takes as no change.
std::function<std::string(QWidget *, const std::string &, const std::string &)> TInstallForm::folderChooser =
    [](QWidget *parent, const std::string &title, const std::string &initial) {
      const QString chosen = QFileDialog::getExistingDirectory(parent, QString::fromStdString(title),
                                                               QString::fromStdString(fileDialogStartFolder(initial)));
      return chosen.toStdString();
    };

namespace {

QFrame *panel(QWidget *parent, const char *name) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setAutoFillBackground(false);
  return frame;
}

}  // namespace

TInstallForm::TInstallForm(TInstallOptions *options, QWidget *parent) : QDialog(parent), options_(options) {
  setObjectName("InstallForm");
  resize(809, 452);
  QFont font("Verdana");
  font.setPixelSize(13);
  setFont(font);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(20);

  TextPanel = panel(this, "TextPanel");
  TextPanel->setMinimumHeight(120);
  layout->addWidget(TextPanel);

  FolderPanel = panel(this, "FolderPanel");
  auto *folderLayout = new QGridLayout(FolderPanel);
  ChooseFolderBtn = new QPushButton("Ordner auswählen ...", FolderPanel);
  ChooseFolderBtn->setObjectName("ChooseFolderBtn");
  ProgramFilesBtn = new QPushButton("in Ordner \"Programme\"", FolderPanel);
  ProgramFilesBtn->setObjectName("ProgramFilesBtn");
  UserProfileBtn = new QPushButton("ins Benutzerprofil", FolderPanel);
  UserProfileBtn->setObjectName("UserProfileBtn");
  PathEd = new QLineEdit(FolderPanel);
  PathEd->setObjectName("PathEd");
  folderLayout->addWidget(ChooseFolderBtn, 0, 0);
  folderLayout->addWidget(ProgramFilesBtn, 0, 1);
  folderLayout->addWidget(UserProfileBtn, 0, 2);
  folderLayout->addWidget(PathEd, 1, 0, 1, 3);
  layout->addWidget(FolderPanel);

  auto *bottom = new QHBoxLayout();
  OptionsPanel = panel(this, "OptionsPanel");
  auto *optionsLayout = new QGridLayout(OptionsPanel);
  AdminCheck = new QCheckBox("Admin-Rechte bei Bedarf anfordern", OptionsPanel);
  AdminCheck->setObjectName("AdminCheck");
  IconCheck = new QCheckBox("Desktop-Icon erstellen", OptionsPanel);
  IconCheck->setObjectName("IconCheck");
  StartmenuCheck = new QCheckBox("Startmenü-Eintrag erstellen", OptionsPanel);
  StartmenuCheck->setObjectName("StartmenuCheck");
  UninstallEntryCheck = new QCheckBox("Deinstallations-Eintrag", OptionsPanel);
  UninstallEntryCheck->setObjectName("UninstallEntryCheck");
  ThisUserRadio = new QRadioButton("Icon für diesen Benutzer", OptionsPanel);
  ThisUserRadio->setObjectName("ThisUserRadio");
  AllUsersRadio = new QRadioButton("Icon für alle Benutzer", OptionsPanel);
  AllUsersRadio->setObjectName("AllUsersRadio");
  StartPgmCheck = new QCheckBox("Programm starten", OptionsPanel);
  StartPgmCheck->setObjectName("StartPgmCheck");
  for (QCheckBox *box : {AdminCheck, IconCheck, StartmenuCheck, UninstallEntryCheck, StartPgmCheck})
    box->setChecked(true);
  // Rights can never be asked for here: the setup runs as the user who
  // started it, so the choice is shown but has no say.
  AdminCheck->setEnabled(false);
  optionsLayout->addWidget(AdminCheck, 0, 0);
  optionsLayout->addWidget(IconCheck, 1, 0);
  optionsLayout->addWidget(StartmenuCheck, 2, 0);
  optionsLayout->addWidget(UninstallEntryCheck, 3, 0);
  optionsLayout->addWidget(ThisUserRadio, 0, 1);
  optionsLayout->addWidget(AllUsersRadio, 1, 1);
  optionsLayout->addWidget(StartPgmCheck, 3, 1);
  bottom->addWidget(OptionsPanel, 1);
  auto *buttons = new QVBoxLayout();
  buttons->addStretch(1);
  OkBtn = new QPushButton("Ok", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton("Abbrechen", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  bottom->addLayout(buttons);
  layout->addLayout(bottom);

  connect(ChooseFolderBtn, &QPushButton::clicked, this, [this] { ChooseFolderBtnClick(); });
  connect(ProgramFilesBtn, &QPushButton::clicked, this, [this] { ProgramFilesBtnClick(); });
  connect(UserProfileBtn, &QPushButton::clicked, this, [this] { UserProfileBtnClick(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  // Code 2 differs from the 1 that showInstallDialog tests for, so cancelling counts as not
  // installed.
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

  // Runs after the German captions are set on the widgets; the tool tip, window title and text
  // panel are filled below from their own texts.
  translateForm(this);
  AdminCheck->setToolTip(QString::fromStdString(rightsMessage()));  // a phrase, already translated
  // An install for all users needs root: without it this user is preset.
  const bool root = runningAsRoot();
  // Both buttons share a parent, so Qt keeps them exclusive, and exactly one is checked after
  // these two lines.
  AllUsersRadio->setChecked(root);
  ThisUserRadio->setChecked(!root);
  for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(TextPanel),
                     static_cast<QWidget *>(FolderPanel), static_cast<QWidget *>(OptionsPanel)})
    createGradientImage(w, 64, gradientTop, gradientBottom);
  // Computed even when the suggestion is not usable, because the folder dialog starts from this
  // folder too. In that case the path field stays empty and the check further down fills it.
  initialFolder_ = initialInstallFolder(*options_);
  if (isUsableSuggestion(suggestedInstallFolder)) PathEd->setText(QString::fromStdString(initialFolder_));
  setWindowTitle(QString::fromStdString(installFormCaption(*options_)));
  buildTextPanel();
  // Reuses the button handlers for the default target. A handler that gets no folder changes
  // nothing, so the field can still be empty afterwards.
  if (trimStr(PathEd->text().toStdString()).empty()) {
    if (root)
      ProgramFilesBtnClick();
    else
      UserProfileBtnClick();
  }
  OkBtn->setFocus();
}

// Defined here because the header only forward-declares TTextArea, and unique_ptr needs the
// complete type to delete it.
TInstallForm::~TInstallForm() = default;

// Lays the phrases out as word labels inside TextPanel, one after another, with the address as a
// link. It runs once, from the constructor, at the design size; fitTextPanel corrects the sizes
// later.
void TInstallForm::buildTextPanel() {
  text_ = std::make_unique<TTextArea>();
  // 809 - 40 - 40 leaves 729: the dialog's design width less the layout margin of 20 on both sides
  // and an inset of 20 on both sides within the panel.
  text_->setArea(TextPanel, 20, 16, 809 - 40 - 40);
  text_->addWordLabel(getPhraseByIDCR(70) + "      ", false);
  text_->addText(getPhraseByIDCR(77));
  const std::string address = getPhraseByIDCR(78);
  text_->addSpace();
  text_->addWordLabel(address, true);
  // The address is captured by value, since the local string is gone by the time the link is
  // clicked.
  text_->makeLastLabelLink([address] { openDocument(address); });
  text_->newHalfLine();
  text_->addTextOnNewLine(getPhraseByIDCR(71) + " " + getPhraseByIDCR(72));
  text_->newHalfLine();
  text_->addTextOnNewLine(getPhraseByIDCR(73));
  text_->newLine();
  // The 16 below the text matches the 16 above it. fitTextPanel can raise this minimum but not
  // lower it.
  TextPanel->setMinimumHeight(text_->y + 16);
  fitTextPanel();
}

// Labels and panel only grow here, so repeated calls do no harm. A label of 100 x 18 that needs
// 120 x 16 becomes 120 x 18.
void TInstallForm::fitTextPanel() {
  int bottom = 0;
  for (QLabel *label : TextPanel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
    if (label->text().isEmpty()) continue;
    const QSize need = label->sizeHint();
    if (label->width() < need.width() || label->height() < need.height())
      label->resize(label->size().expandedTo(need));
    // QRect::bottom() is the last row inside the label, hence the + 1: a label at y 40 with height
    // 18 gives 57 + 1 = 58, and the panel then needs at least 58 + 16 = 74.
    bottom = std::max(bottom, label->geometry().bottom() + 1);
  }
  TextPanel->setMinimumHeight(std::max(TextPanel->minimumHeight(), bottom + 16));
}

void TInstallForm::ProgramFilesBtnClick() {
  const std::string folder = programFilesButtonFolder(*options_);
  if (!folder.empty()) PathEd->setText(QString::fromStdString(folder));
}

void TInstallForm::UserProfileBtnClick() {
  const std::string folder = userProfileButtonFolder(*options_);
  if (!folder.empty()) PathEd->setText(QString::fromStdString(folder));
}

// The dialog starts at the folder proposed when the form was built, not at what the path field
// holds now. The choice goes through chosenInstallFolder with the program's name before it is
// shown.
void TInstallForm::ChooseFolderBtnClick() {
  const std::string chosen = folderChooser(this, translateText("Ordner auswählen", lngGerman).text, initialFolder_);
  if (chosen.empty()) return;
  PathEd->setText(QString::fromStdString(chosenInstallFolder(chosen, options_->appName)));
}

void TInstallForm::OkBtnClick() {
  // Starts from a fresh record, so that a second try after a rejected path carries nothing over
  // from the first.
  order = TInstallOrderRec();
  order.windowHandle = 0;
  order.desktopIcon = IconCheck->isChecked();
  order.startMenuEntry = StartmenuCheck->isChecked();
  order.allUsers = AllUsersRadio->isChecked();
  order.uninstallEntry = UninstallEntryCheck->isChecked();
  order.startProgram = StartPgmCheck->isChecked();
  std::vector<QWidget *> disabled;
  // Locks the controls while the installation runs, so that no second OK or Cancel can be clicked
  // if events are handled meanwhile. Only widgets that were enabled are remembered; AdminCheck,
  // disabled for good, therefore stays so afterwards.
  for (QWidget *w : findChildren<QWidget *>()) {
    if (w->isEnabled() && (qobject_cast<QPushButton *>(w) || qobject_cast<QCheckBox *>(w) ||
                           qobject_cast<QRadioButton *>(w) || qobject_cast<QLineEdit *>(w))) {
      w->setEnabled(false);
      disabled.push_back(w);
    }
  }
  const TInstallFormOutcome outcome = installFormOk(*options_, order, PathEd->text().toStdString());
  // Must come before the outcome is handled, since a disabled path field could not take the focus.
  for (QWidget *w : disabled) w->setEnabled(true);
  // Outcomes other than these two leave the dialog open as it is.
  if (outcome == ifClosedOk) {
    done(1);
  } else if (outcome == ifStayOnPath) {
    PathEd->setFocus();
  }
}

bool showInstallDialog(TInstallOptions &options) {
  TInstallForm form(&options);
  // Zooming comes first because the labels' needed sizes depend on the final font; fitTextPanel
  // then measures them before the dialog is shown.
  zoomFormOrFrame(&form, 1);
  form.fitTextPanel();
  return form.exec() == 1;
}

bool showInstallWindow(const std::string &presetFolder) {
  // Set before the form exists, because its constructor reads this global. An empty preset also
  // replaces a suggestion left from an earlier call.
  suggestedInstallFolder = presetFolder;
  TInstallOptions options;
  getInstallAppInfo(options);
  return showInstallDialog(options);
}

void startUpInstallWindowHook() { showInstallWindowHook = showInstallWindow; }
