#pragma once
// The dialog "Zu einer weiteren Datenbank springen": a record's link to
// another database, and the start of a second instance on it
// (tools/ExtraDbLinkUnit holds the rules).

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class TExtraDbLinkForm : public QDialog {
  Q_OBJECT
 public:
  explicit TExtraDbLinkForm(QWidget *parent = nullptr);

  QLabel *HeadLabel, *PathLabel;
  QLineEdit *PathEd;
  QPushButton *ChooseBtn, *OkBtn, *RemoveBtn, *CancelBtn;
  int64_t recordId = 0;

  void prepare(int64_t record);
  void PathEdChange();
  void ChooseBtnClick();
  void OkBtnClick();
  void RemoveBtnClick();
};

extern QPointer<TExtraDbLinkForm> extraDbLinkForm;
// Shows the dialog for the record; stores the path when it ends with OK.
void showOtherDatabaseLink(int64_t record);
