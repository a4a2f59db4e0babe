/*
 * Shows the lines of an import journal in a modal grid window and asks for a journal file, both
 * reached through hooks that installBookingWindowHooks has to set first. The window is made on
 * first use and then used again: showLines refills the model that the grid reads, and exec runs
 * the dialog. The form owns that model, while the grid is given a plain pointer to it.
 */
#include "exchange/ui/BookingUnitUi.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "exchange/BookingUnit.h"
#include "exchange/StringGridUnit.h"
#include "exchange/ui/ImportUnitUi.h"
#include "exchange/ui/StringGridUnitUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

QPointer<TBookingForm> bookingForm;

TBookingForm::TBookingForm(QWidget *parent) : QDialog(parent), lines(std::make_unique<TStringGridModel>()) {
  setObjectName("BookingForm");
  setWindowTitle(QString::fromUtf8("Buchungen"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  resize(760, 480);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout();
  HeadLabel = new QLabel(QString::fromUtf8("Änderungsprotokoll"), this);
  HeadLabel->setObjectName("HeadLabel");
  QFont bold = HeadLabel->font();
  bold.setBold(true);
  HeadLabel->setFont(bold);
  EscBtn = new QPushButton(QString::fromUtf8("Fenster schließen"), this);
  EscBtn->setObjectName("EscBtn");
  top->addWidget(HeadLabel);
  top->addStretch(1);
  top->addWidget(EscBtn);
  layout->addLayout(top);
  Grid = new TGridModelView(lines.get(), this);
  Grid->setObjectName("Grid");
  Grid->verticalHeader()->hide();  // column 0 holds the line numbers
  layout->addWidget(Grid, 1);
  connect(EscBtn, &QPushButton::clicked, this, [this] { reject(); });
  translateForm(this);
}

// Deleting a child also takes it out of its parent's list, so the base class does not delete the
// grid a second time.
TBookingForm::~TBookingForm() {
  // The grid's view lets go of the lines when it goes; the lines are a
  // member and would be gone before the base class deletes the view.
  delete Grid;
}

void TBookingForm::showLines(const TStrings &journal) {
  fillImportJournalGrid(journal, *lines);
  // Has to follow the fill, because the widths depend on the texts now in the model.
  Grid->sizeColumnsToTexts(300);
}

void TBookingForm::changeEvent(QEvent *event) {
  // Qt sends WindowStateChange after the change, so isMinimized() already tells the new state. The
  // main window may be gone, hence the pointer test.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && appMainWindow) appMainWindow->showMinimized();
  QDialog::changeEvent(event);
}

void installBookingWindowHooks() {
  showImportJournalWindowHook = [](const TStrings &journal) {
    if (!bookingForm) bookingForm = new TBookingForm(nullptr);
    bookingForm->showLines(journal);
    bookingForm->exec();
  };
  chooseImportJournalFileHook = [](const std::string &folder) {
    return chooseFileName(QApplication::activeWindow(), false, "ChangeLog", "ChangeLog|*.csv", folder, "");
  };
}
