#pragma once
// The import journal window "Buchungen" (heading "Änderungsprotokoll"): the
// lines of an import journal in a read-only grid, with "Fenster schließen".
// A top-level window; minimising it minimises the main window with it.

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class TGridModelView;
class TStringGridModel;
class TStrings;

class TBookingForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBookingForm(QWidget *parent = nullptr);
  ~TBookingForm() override;

  QLabel *HeadLabel;
  QPushButton *EscBtn;
  TGridModelView *Grid;
  std::unique_ptr<TStringGridModel> lines;

  void showLines(const TStrings &journal);

 protected:
  void changeEvent(QEvent *event) override;
};

extern QPointer<TBookingForm> bookingForm;
// Installs the window and its file dialog into the journal list's hooks.
void installBookingWindowHooks();
