#pragma once
// The window "Datenbank exportieren": what a copy of the database keeps
// (buildings, persons, users) and where it goes; the rules and the copy are
// exchange/DBExportUnit. "Alle Benutzer und Passwörter entfernen" starts
// ticked and stays ticked and disabled for a user without right 4; the
// password box hides its text.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TItemList;
struct TDBExportChoice;

class TDBExportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDBExportForm(QWidget *parent = nullptr);

  QRadioButton *AllHousesRadio;
  QRadioButton *OnlyMarkedHousesRadio;
  QRadioButton *WithPersonsRadio;
  QRadioButton *OnlyHousePersonsRadio;
  QRadioButton *WOPersonsRadio;
  QCheckBox *AnoPersonsRadio;
  QCheckBox *AnoNamesCheck;
  QCheckBox *AnoDeptCheck;
  QCheckBox *AnoNrCheck;
  QCheckBox *AnoRemCheck;
  QLabel *StaticText;
  QCheckBox *DelUsersCheck;
  QCheckBox *NewUserCheck;
  QLineEdit *UserEd;
  QLineEdit *PWEd;
  QPushButton *SaveBtn;
  QPushButton *CancelBtn;

  // Prepares the controls for an opening with the marked buildings.
  void prepare(const TItemList *markedBuildings);
  TDBExportChoice choice() const;
  void SaveBtnClick();

 private:
  const TItemList *marked_ = nullptr;
};

extern QPointer<TDBExportForm> dbExportForm;
// The export window (the menu's "Datenbank exportieren ..."); true when a
// copy was written.
bool showDBExport();
inline bool showDatabaseExport() { return showDBExport(); }
