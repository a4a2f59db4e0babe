#include "tools/ui/SeekUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

QPointer<TFindForm> findForm;

TFindForm::TFindForm(QWidget *parent) : QDialog(parent) {
  setObjectName("FindForm");
  setWindowTitle(QString::fromUtf8(" Erweiterte Suche  [Strg+F]"));
  auto *layout = new QVBoxLayout(this);
  auto *head = new QHBoxLayout();
  SeekCombo = new QComboBox(this);
  SeekCombo->setObjectName("SeekCombo");
  SeekCombo->setEditable(true);
  SeekCombo->setInsertPolicy(QComboBox::NoInsert);
  SeekBtn = new QPushButton(QString::fromUtf8("Suchen"), this);
  SeekBtn->setObjectName("SeekBtn");
  SeekBtn->setEnabled(false);
  head->addWidget(SeekCombo, 1);
  head->addWidget(SeekBtn);
  layout->addLayout(head);
  auto *options = new QHBoxLayout();
  BlanksCheck = new QCheckBox(QString::fromUtf8("Leerzeichen ignorieren"), this);
  BlanksCheck->setObjectName("BlanksCheck");
  SepCheck = new QCheckBox(QString::fromUtf8("Trennzeichen ignorieren"), this);
  SepCheck->setObjectName("SepCheck");
  options->addWidget(BlanksCheck);
  options->addWidget(SepCheck);
  options->addStretch(1);
  layout->addLayout(options);
  Grid = new QTableWidget(0, 3, this);
  Grid->setObjectName("Grid");
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  // One line per hit: a wrapped name or passage was cut at the row's height.
  // What does not fit ends in an ellipsis and shows whole as the cell's tip.
  Grid->setWordWrap(false);
  Grid->setTextElideMode(Qt::ElideRight);
  Grid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Grid, 1);
  auto *foot = new QHBoxLayout();
  foot->addStretch(1);
  ShowBtn = new QPushButton(QString::fromUtf8("anzeigen"), this);
  ShowBtn->setObjectName("ShowBtn");
  ShowBtn->setEnabled(false);
  CancelBtn = new QPushButton(QString::fromUtf8("Abbrechen"), this);
  CancelBtn->setObjectName("CancelBtn");
  foot->addWidget(ShowBtn);
  foot->addWidget(CancelBtn);
  layout->addLayout(foot);
  connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { SeekComboChange(); });
  connect(SeekBtn, &QPushButton::clicked, this, &TFindForm::SeekBtnClick);
  connect(ShowBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Grid, &QTableWidget::itemSelectionChanged, this, &TFindForm::GridClick);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
  SeekCombo->lineEdit()->installEventFilter(this);
  // The grid's width changes after the columns are fitted: the vertical
  // scroll bar appears once the hits fill the list, and the window may be
  // resized. The passage column then follows, so it never runs past the edge.
  Grid->viewport()->installEventFilter(this);
  resize(760, 440);
  translateForm(this);
}

bool TFindForm::eventFilter(QObject *watched, QEvent *event) {
  // The search button is the default button while the combo has the focus.
  if (watched == Grid->viewport() && event->type() == QEvent::Resize) fitLastColumn();
  if (watched == SeekCombo->lineEdit()) {
    if (event->type() == QEvent::FocusIn) {
      SeekBtn->setDefault(true);
      ShowBtn->setDefault(false);
    } else if (event->type() == QEvent::FocusOut) {
      SeekBtn->setDefault(false);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFindForm::showEvent(QShowEvent *event) {
  Grid->setHorizontalHeaderLabels({" " + toQ(translateText("Typ", lngGerman).text),
                                   " " + toQ(UnitVT100::phraseText(2)),
                                   " " + toQ(translateText("Fundstelle", lngGerman).text)});
  fitColumns();
  QDialog::showEvent(event);
}

void TFindForm::fitColumns() {
  // Kind and name take their content's width (at least the starting widths
  // 110 and 220), so long names show whole; the passage gets the rest, and
  // never less than a third of the grid, so the hit stays in view.
  const int available = Grid->viewport()->width();
  const int third = std::max(100, available / 3);
  const int starts[2] = {110, 220};
  int used = 0;
  for (int column = 0; column < 2; ++column) {
    Grid->resizeColumnToContents(column);
    const int content = Grid->columnWidth(column);
    const int width = std::max(starts[column], std::min(content, std::max(starts[column], available - third - used)));
    Grid->setColumnWidth(column, width);
    used += width;
  }
  fitLastColumn();
}

void TFindForm::fitLastColumn() {
  const int used = Grid->columnWidth(0) + Grid->columnWidth(1);
  Grid->setColumnWidth(2, std::max(100, Grid->viewport()->width() - used));
}

void TFindForm::SeekComboChange() {
  bool printable = false;
  for (const char c : fromQ(SeekCombo->currentText()))
    if (static_cast<unsigned char>(c) > 32) printable = true;
  SeekBtn->setEnabled(printable);
}

void TFindForm::SeekBtnClick() {
  const QString text = SeekCombo->currentText();
  bool printable = false;
  for (const char c : fromQ(text))
    if (static_cast<unsigned char>(c) > 32) printable = true;
  if (!printable) return;
  if (SeekCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) SeekCombo->insertItem(0, text);
  SeekCombo->setCurrentText(text);
  SeekBtn->setEnabled(false);
  ShowBtn->setEnabled(false);
  Grid->setRowCount(0);
  rows.clear();
  const int32_t result = runSeek(fromQ(text), BlanksCheck->isChecked(), SepCheck->isChecked(), rows);
  Grid->setRowCount(int(rows.size()));
  auto cell = [](const std::string &text, const std::string &tip) {
    // A line break (from a remark of several lines) would still break the
    // cell, and the row shows only the top of it: the lines go side by side.
    QString shown = toQ(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    auto *item = new QTableWidgetItem(shown);
    item->setToolTip(toQ(trimStr(tip)));
    return item;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    Grid->setItem(int(i), 0, cell(rows[i].kind, rows[i].kind));
    Grid->setItem(int(i), 1, cell(rows[i].name, rows[i].name));
    Grid->setItem(int(i), 2, cell(rows[i].passage, rows[i].text));
  }
  fitColumns();
  SeekCombo->lineEdit()->selectAll();
  if (result > 0 && !rows.empty()) {
    Grid->selectRow(0);
    Grid->setFocus();
    ShowBtn->setEnabled(rows[0].result.recordId != 0);
  } else {
    SeekCombo->setFocus();
  }
  SeekBtn->setEnabled(true);
}

TSeekResultRec TFindForm::currentResult() const {
  const int row = Grid->currentRow();
  if (row < 0 || size_t(row) >= rows.size()) return TSeekResultRec();
  return rows[size_t(row)].result;
}

void TFindForm::GridClick() { ShowBtn->setEnabled(currentResult().recordId != 0); }

void TFindForm::GridDblClick() {
  if (ShowBtn->isEnabled()) accept();
}

TSeekResultRec runExtendedSearch() {
  if (!findForm) findForm = new TFindForm(appMainWindow.data());
  findForm->SeekCombo->setFocus();
  if (findForm->exec() != QDialog::Accepted) return TSeekResultRec();
  return findForm->currentResult();
}
