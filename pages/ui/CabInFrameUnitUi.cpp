/*
 * Shows and edits the rows of a core object as grid lines, each with a cabinet combo and three
 * line edits. showRows copies the core's rows into the controls and adds or deletes lines until
 * the counts match; takeRows copies the controls back. An event filter on the controls tells the
 * core which row has the focus and catches typing outside edit mode. While no core is set, nothing
 * is copied in either direction.
 */
#include "pages/ui/CabInFrameUnitUi.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

TCabInFrame::TCabInFrame(QWidget *parent) : QFrame(parent) {
  setObjectName("CabInFrame");
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(5);
  grid_->setVerticalSpacing(4);
  grid_->setColumnStretch(0, 181);
  grid_->setColumnStretch(1, 71);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  MoreLines1 = PopupMenu1->addAction(QString::fromUtf8("neue Zeile / weiterer Schrank"));
  MoreLines1->setObjectName("MoreLines1");
  // Read each time the menu opens, so a change of isEditing needs no extra call to update the
  // action.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { MoreLines1->setEnabled(core && core->isEditing); });
  connect(MoreLines1, &QAction::triggered, this, [this] {
    if (!core) return;
    // What was typed has to reach the core first, because showRows below fills every control from
    // the core and would overwrite it.
    takeRows();
    core->addRow();
    showRows();
    emit rowsChanged();
  });
  makeRow(0);
}

void TCabInFrame::makeRow(size_t row) {
  // The first row's names carry no number: CabinetCombo and PosEd, then CabinetCombo1 and PosEd1
  // for row 1.
  const QString suffix = row == 0 ? QString() : QString::number(row);
  TRowControls c{};
  c.CabinetCombo = new QComboBox(this);
  c.CabinetCombo->setObjectName("CabinetCombo" + suffix);
  auto edit = [&](const char *name, int width) {
    auto *e = new QLineEdit(this);
    e->setObjectName(name + suffix);
    if (width) e->setFixedWidth(width);
    return e;
  };
  c.PosEd = edit("PosEd", 0);
  c.CntEd = edit("CntEd", 44);
  c.TotalEd = edit("TotalEd", 44);
  const int r = static_cast<int>(row);
  grid_->addWidget(c.CabinetCombo, r, 0);
  grid_->addWidget(c.PosEd, r, 1);
  grid_->addWidget(c.CntEd, r, 2);
  grid_->addWidget(c.TotalEd, r, 3);
  for (QWidget *w : std::initializer_list<QWidget *>{c.CabinetCombo, c.PosEd, c.CntEd, c.TotalEd}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &at) { PopupMenu1->popup(w->mapToGlobal(at)); });
    w->installEventFilter(this);
    // Lets eventFilter find the row from the watched control alone. The number stays right because
    // showRows adds and removes lines only at the end.
    w->setProperty("cabRow", r);
  }
  rowControls.push_back(c);
}

void TCabInFrame::applyTexts() {
  for (const TRowControls &c : rowControls) {
    c.CntEd->setToolTip(toQ(cabInPhrase(4)));
    c.TotalEd->setToolTip(toQ(cabInPhrase(5)));
    c.PosEd->setToolTip(toQ(cabInPhrase(6)));
  }
}

void TCabInFrame::showRows() {
  if (!core) return;
  while (rowControls.size() < core->rows.size()) makeRow(rowControls.size());
  while (rowControls.size() > core->rows.size()) {
    TRowControls c = rowControls.back();
    rowControls.pop_back();
    // Qt takes a deleted widget out of its layout and drops its connections, so nothing else has
    // to be undone.
    for (QWidget *w : std::initializer_list<QWidget *>{c.CabinetCombo, c.PosEd, c.CntEd, c.TotalEd}) delete w;
  }
  const bool editing = core->isEditing;
  for (size_t i = 0; i < rowControls.size(); ++i) {
    const TCabInRow &row = core->rows[i];
    TRowControls &c = rowControls[i];
    TComboChoiceBox box(c.CabinetCombo);
    fillComboWithClass(&box, 8, row.cabinetId);
    // Id 0 stands for no cabinet: the first entry is selected, or none (-1) when the combo is
    // empty.
    if (row.cabinetId == 0) c.CabinetCombo->setCurrentIndex(c.CabinetCombo->count() > 0 ? 0 : -1);
    c.PosEd->setText(toQ(row.hooks));
    c.CntEd->setText(toQ(row.count));
    c.TotalEd->setText(toQ(row.total));
    c.CabinetCombo->setEnabled(editing);
    for (QLineEdit *e : {c.PosEd, c.CntEd, c.TotalEd}) setControlEditable(e, editing);
  }
  applyTexts();
  // With no cabinet to choose yet, the first combo says how to make one.
  const bool noCabinets = rowControls[0].CabinetCombo->count() <= 1;
  rowControls[0].CabinetCombo->setToolTip(editing && noCabinets ? toQ(cabInPhrase(1)) : QString());
  // The editor's layout places the rows in its columns; sized by its own
  // texts instead, the frame came out shorter than the editor, or wider
  // with a long cabinet name and its last fields cut off.
  updateGeometry();
}

void TCabInFrame::takeRows() {
  if (!core) return;
  // The controls decide the number of rows; any that the core holds beyond them are dropped.
  core->rows.resize(rowControls.size());
  for (size_t i = 0; i < rowControls.size(); ++i) {
    const TRowControls &c = rowControls[i];
    TComboChoiceBox box(c.CabinetCombo);
    const int32_t index = box.itemIndex();
    // A combo without a selection is stored as cabinet id 0, which showRows turns back into the
    // first entry.
    core->rows[i] = {index >= 0 ? box.itemId(index) : 0, fromQ(c.PosEd->text()), fromQ(c.CntEd->text()),
                     fromQ(c.TotalEd->text())};
  }
}

bool TCabInFrame::eventFilter(QObject *watched, QEvent *event) {
  if (core && event->type() == QEvent::FocusIn) core->currentRow = watched->property("cabRow").toInt();
  if (core && event->type() == QEvent::KeyPress && !core->isEditing) {
    const QString text = static_cast<QKeyEvent *>(event)->text();
    // Only a single blank, ASCII letter or digit brings the message and is swallowed. Arrow keys
    // have no text and Ctrl+C gives a control character, so both pass on and the fields can still
    // be walked through and copied from.
    const QChar ch = text.size() == 1 ? text.at(0) : QChar();
    if (ch == ' ' || (ch.unicode() < 128 && ch.isLetterOrNumber())) {
      showNotInEditMode();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}
