/*
 * Lets the user choose what a copy of the database keeps and starts the export. showDBExport keeps
 * one form and calls prepare before every exec, which adapts the building and user options to the
 * marked buildings and the user's rights. Saving goes through SaveBtnClick: choice() turns the
 * controls into a TDBExportChoice, dbExportMask checks it, the user names a file and
 * runDatabaseExport writes it. The window closes as accepted after a successful run and stays open
 * otherwise.
 */
#include "exchange/ui/DBExportUnitUi.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "exchange/DBExportUnit.h"
#include "exchange/ui/ImportUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

QPointer<TDBExportForm> dbExportForm;

TDBExportForm::TDBExportForm(QWidget *parent) : QDialog(parent) {
  setObjectName("DBExportForm");
  setWindowTitle(QString::fromUtf8("Datenbank exportieren"));
  auto *layout = new QVBoxLayout(this);
  auto *houses = new QGroupBox(QString::fromUtf8(" Gebäude-Zugehörigkeit "), this);
  houses->setObjectName("HousesGroup");
  auto *housesLayout = new QVBoxLayout(houses);
  // Radio buttons exclude each other within one parent. The building and person options have
  // separate group boxes as parents, so a choice in one group leaves the other alone.
  AllHousesRadio = new QRadioButton(
      QString::fromUtf8("Alle Gebäude, Türen, Zylinder, Schlüssel (und ggf. Personen, s.u.) exportieren"), houses);
  AllHousesRadio->setObjectName("AllHousesRadio");
  OnlyMarkedHousesRadio = new QRadioButton(
      QString::fromUtf8("Nur markierte Gebäude und deren Türen, Zylinder, Schlüssel und Personen exportieren"), houses);
  OnlyMarkedHousesRadio->setObjectName("OnlyMarkedHousesRadio");
  housesLayout->addWidget(AllHousesRadio);
  housesLayout->addWidget(OnlyMarkedHousesRadio);
  layout->addWidget(houses);

  auto *persons = new QGroupBox(QString::fromUtf8(" Personen "), this);
  persons->setObjectName("PersonsGroup");
  auto *personsLayout = new QVBoxLayout(persons);
  WithPersonsRadio = new QRadioButton(QString::fromUtf8("inklusive aller Personen"), persons);
  WithPersonsRadio->setObjectName("WithPersonsRadio");
  OnlyHousePersonsRadio =
      new QRadioButton(QString::fromUtf8("nur Personen, die zu den ausgewählten Gebäuden gehören"), persons);
  OnlyHousePersonsRadio->setObjectName("OnlyHousePersonsRadio");
  WOPersonsRadio = new QRadioButton(QString::fromUtf8("ohne Personen"), persons);
  WOPersonsRadio->setObjectName("WOPersonsRadio");
  WOPersonsRadio->setChecked(true);
  // A check box in spite of its name: it can be ticked together with one of the three radio
  // buttons above.
  AnoPersonsRadio = new QCheckBox(QString::fromUtf8("Personen anonymisieren"), persons);
  AnoPersonsRadio->setObjectName("AnoPersonsRadio");
  AnoPersonsRadio->setChecked(true);
  AnoNamesCheck = new QCheckBox(QString::fromUtf8("Namen ersetzen (Person1, Person2, ...)"), persons);
  AnoNamesCheck->setObjectName("AnoNamesCheck");
  AnoDeptCheck = new QCheckBox(QString::fromUtf8("Abteilung entfernen"), persons);
  AnoDeptCheck->setObjectName("AnoDeptCheck");
  AnoNrCheck = new QCheckBox(QString::fromUtf8("Nr. entfernen"), persons);
  AnoNrCheck->setObjectName("AnoNrCheck");
  AnoRemCheck = new QCheckBox(QString::fromUtf8("Bemerkungen entfernen"), persons);
  AnoRemCheck->setObjectName("AnoRemCheck");
  for (QWidget *w : {static_cast<QWidget *>(WithPersonsRadio), static_cast<QWidget *>(OnlyHousePersonsRadio),
                     static_cast<QWidget *>(WOPersonsRadio), static_cast<QWidget *>(AnoPersonsRadio)})
    personsLayout->addWidget(w);
  for (QCheckBox *c : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck}) {
    c->setChecked(true);
    auto *indent = new QHBoxLayout();
    indent->addSpacing(20);
    indent->addWidget(c);
    personsLayout->addLayout(indent);
  }
  layout->addWidget(persons);

  // Has no text yet; prepare() sets it at each opening, after translateForm has already run.
  StaticText = new QLabel(this);
  StaticText->setObjectName("StaticText");
  StaticText->setWordWrap(true);
  layout->addWidget(StaticText);

  auto *passwords = new QGroupBox(QString::fromUtf8(" Passwörter "), this);
  passwords->setObjectName("PasswordsGroup");
  auto *passwordsLayout = new QVBoxLayout(passwords);
  DelUsersCheck = new QCheckBox(QString::fromUtf8("Alle Benutzer und Passwörter entfernen"), passwords);
  DelUsersCheck->setObjectName("DelUsersCheck");
  DelUsersCheck->setChecked(true);
  NewUserCheck = new QCheckBox(QString::fromUtf8("Neuen Benutzer hinzufügen"), passwords);
  NewUserCheck->setObjectName("NewUserCheck");
  auto *user = new QHBoxLayout();
  auto *userLabel = new QLabel(QString::fromUtf8("Benutzer"), passwords);
  userLabel->setObjectName("UserLabel");
  UserEd = new QLineEdit(passwords);
  UserEd->setObjectName("UserEd");
  auto *pwLabel = new QLabel(QString::fromUtf8("Passwort"), passwords);
  pwLabel->setObjectName("PWLabel");
  PWEd = new QLineEdit(passwords);
  PWEd->setObjectName("PWEd");
  PWEd->setEchoMode(QLineEdit::Password);
  user->addWidget(userLabel);
  user->addWidget(UserEd);
  user->addWidget(pwLabel);
  user->addWidget(PWEd);
  passwordsLayout->addWidget(DelUsersCheck);
  passwordsLayout->addWidget(NewUserCheck);
  passwordsLayout->addLayout(user);
  layout->addWidget(passwords);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  SaveBtn = new QPushButton(QString::fromUtf8("Speichern unter ..."), this);
  SaveBtn->setObjectName("SaveBtn");
  CancelBtn = new QPushButton(toQ(getBitBtnKindCaption(2)), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  // Switching anonymising off greys the four detail boxes but leaves their ticks, so they come
  // back as they were. The connection is made after the initial setChecked; that needs no call,
  // since new boxes are enabled anyway.
  connect(AnoPersonsRadio, &QCheckBox::toggled, this, [this](bool on) {
    for (QCheckBox *c : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck}) c->setEnabled(on);
  });
  // Leaving either field, or pressing Return in it, sets the box from the texts: a name alone
  // ticks it, and two blank fields untick it. This also overrides a tick the user set by hand.
  auto leaveUser = [this] {
    NewUserCheck->setChecked(hasNonBlank(fromQ(UserEd->text())) || hasNonBlank(fromQ(PWEd->text())));
  };
  connect(UserEd, &QLineEdit::editingFinished, this, leaveUser);
  connect(PWEd, &QLineEdit::editingFinished, this, leaveUser);
  connect(SaveBtn, &QPushButton::clicked, this, &TDBExportForm::SaveBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  translateForm(this);
}

// Must run before each exec, because the form outlives its openings. The person options are not
// touched here and keep what the user chose last time. The list is not copied, just its pointer is
// kept, so it has to stay alive until the dialog has closed.
void TDBExportForm::prepare(const TItemList *markedBuildings) {
  marked_ = markedBuildings;
  const TDBExportChoice defaults = defaultDBExportChoice(markedBuildings);
  // The same default decides two things: whether the option can be chosen at all, and whether it
  // is the one ticked at the start.
  OnlyMarkedHousesRadio->setEnabled(defaults.onlyMarkedHouses);
  if (defaults.onlyMarkedHouses) OnlyMarkedHousesRadio->setChecked(true);
  else AllHousesRadio->setChecked(true);
  StaticText->setText(toQ(dbExportPhrase(4)));
  // Only a user manager may hand out users and their password hashes.
  const bool forced = dbExportUsersForced();
  // Without the force the tick is left alone: set by the constructor at the first opening, later
  // as the user left it.
  if (forced) DelUsersCheck->setChecked(true);
  DelUsersCheck->setEnabled(!forced);
  SaveBtn->setEnabled(true);
}

// Reads the controls as they stand and checks nothing. The detail flags are copied even while
// their boxes are greyed, so anoNames can be true with anonymise false. If neither of the first
// two person buttons is ticked, the result is dbxWithoutPersons.
TDBExportChoice TDBExportForm::choice() const {
  TDBExportChoice c;
  c.onlyMarkedHouses = OnlyMarkedHousesRadio->isChecked();
  c.persons = WithPersonsRadio->isChecked()        ? dbxWithPersons
              : OnlyHousePersonsRadio->isChecked() ? dbxOnlyHousePersons
                                                   : dbxWithoutPersons;
  c.anonymise = AnoPersonsRadio->isChecked();
  c.anoNames = AnoNamesCheck->isChecked();
  c.anoDept = AnoDeptCheck->isChecked();
  c.anoNr = AnoNrCheck->isChecked();
  c.anoRem = AnoRemCheck->isChecked();
  c.delUsers = DelUsersCheck->isChecked();
  c.newUser = NewUserCheck->isChecked();
  c.userName = fromQ(UserEd->text());
  c.password = fromQ(PWEd->text());
  return c;
}

void TDBExportForm::SaveBtnClick() {
  TDBExportChoice c = choice();
  // Nothing is saved by this click. The window stays open with the changed person option in view,
  // and the user has to press the button again.
  if (dbExportMask(c) < 0) {
    // Anonymising with nothing to anonymise: all persons as they are.
    WithPersonsRadio->setChecked(true);
    return;
  }
  const std::string file =
      chooseFileName(this, true, fromQ(windowTitle()), UnitVT100::phraseText(103) + "|*.qda*", "Data.qda", "qda");
  // An empty name means that the file dialog was cancelled; the window stays as it was.
  if (file.empty()) return;
  // Disabled before messages are processed, so that another click cannot start a second export
  // during this one. After success the button stays disabled until prepare() enables it for the
  // next opening.
  SaveBtn->setEnabled(false);
  processMessagesCounted();
  if (runDatabaseExport(c, file, marked_)) {
    accept();
    return;
  }
  // The run returned false: the window stays open for another try, with the users box set from the
  // choice that was handed to the run.
  DelUsersCheck->setChecked(c.delUsers);
  SaveBtn->setEnabled(true);
}

bool showDBExport() {
  if (!dbExportForm) dbExportForm = new TDBExportForm(appMainWindow.data());
  // The global list is read anew at each opening, so marks changed since the last one count.
  dbExportForm->prepare(gMarkedBuildings);
  return dbExportForm->exec() == QDialog::Accepted;
}
