/*
 * Shows relations as a table in a modal window. The form owns both the relations and the field
 * choices: the start button reads the ticks from the controls, has the rows filled for the chosen
 * leading kind, and the model then fetches cell texts from those rows whenever the view asks. The
 * model keeps no copy and cannot notice changes, so whatever alters the rows must be followed by a
 * model reset. The form is reused between openings and keeps its ticks, while the relations are
 * dropped when the dialog closes.
 */
#include "tools/ui/RelationsUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

// Becomes null by itself when the main window, its parent, deletes the form, so the next opening
// makes a new one.
QPointer<TRelationsForm> relationsForm;

int TRelationsModel::rowCount(const QModelIndex &parent) const {
  // A valid parent is a cell, and cells of a table have no children, hence 0. The same holds for
  // the columns.
  return parent.isValid() || !list ? 0 : int(list->rows.size());
}

int TRelationsModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() || !list ? 0 : int(list->columns.size());
}

QVariant TRelationsModel::data(const QModelIndex &index, int role) const {
  // Roles other than the display text get an empty QVariant, which leaves font, colour and
  // alignment to the view's defaults.
  if (role != Qt::DisplayRole || !list || !index.isValid()) return QVariant();
  // cellText takes the column first and the row second, the reverse of Qt's usual order.
  return toQ(list->cellText(index.column(), index.row()));
}

QVariant TRelationsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !list || section < 0 ||
      size_t(section) >= list->columns.size())
    return QVariant();
  return toQ(list->columns[size_t(section)].title);
}

TRelationsForm::TRelationsForm(QWidget *parent) : QDialog(parent) {
  setObjectName("RelationsForm");
  setWindowTitle(QString::fromUtf8("Liste der Beziehungen/Verknüpfungen"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QGridLayout();
  top->addWidget(new QLabel(QString::fromUtf8("Ansicht/Sortierung nach"), this), 0, 0);
  LeadCombo = new QComboBox(this);
  LeadCombo->setObjectName("LeadCombo");
  top->addWidget(LeadCombo, 1, 0);
  StartBtn = new QPushButton(QString::fromUtf8("Auflisten"), this);
  StartBtn->setObjectName("StartBtn");
  top->addWidget(StartBtn, 2, 0);
  // Takes the member pointers by reference so that one call sets both. The list spans two layout
  // rows and so stands beside the combo box and the start button, and the check box shows or hides
  // it.
  auto makeList = [&](QCheckBox *&check, QListWidget *&list, const char *checkName, const char *listName,
                      const char *caption, int column) {
    check = new QCheckBox(QString::fromUtf8(caption), this);
    check->setObjectName(checkName);
    list = new QListWidget(this);
    list->setObjectName(listName);
    list->setMaximumHeight(120);
    // A gap between the rows, so the check boxes of neighbouring fields do
    // not touch.
    list->setSpacing(2);
    top->addWidget(check, 0, column);
    top->addWidget(list, 1, column, 2, 1);
    connect(check, &QCheckBox::toggled, list, &QWidget::setVisible);
  };
  makeList(KeysCheck, KeysList, "KeysCheck", "KeysList", "Schlüssel", 1);
  makeList(PersCheck, PersList, "PersCheck", "PersList", "Besitzer", 2);
  makeList(CylsCheck, CylsList, "CylsCheck", "CylsList", "Zylinder", 3);
  makeList(DoorsCheck, DoorsList, "DoorsCheck", "DoorsList", "Türen", 4);
  layout->addLayout(top);
  Grid = new QTableView(this);
  Grid->setObjectName("Grid");
  model = new TRelationsModel(this);
  // The model only borrows the form's own member, so filling or clearing it changes what the model
  // reports at once.
  model->list = &relations;
  Grid->setModel(model);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(20);
  Grid->horizontalHeader()->setSectionsClickable(true);
  layout->addWidget(Grid, 1);
  auto *foot = new QHBoxLayout();
  ExportBtn = new QPushButton(QString::fromUtf8("Exportieren"), this);
  ExportBtn->setObjectName("ExportBtn");
  CloseBtn = new QPushButton(QString::fromUtf8("Schließen"), this);
  CloseBtn->setObjectName("CloseBtn");
  foot->addWidget(ExportBtn);
  foot->addStretch(1);
  foot->addWidget(CloseBtn);
  layout->addLayout(foot);
  connect(StartBtn, &QPushButton::clicked, this, &TRelationsForm::StartBtnClick);
  connect(ExportBtn, &QPushButton::clicked, this, &TRelationsForm::ExportBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TRelationsForm::sortByTitle);
  resize(1000, 600);
  translateForm(this);
}

// Classes 4, 5 and 6 have their own lists; anything else, including the 3 that prepare() uses for
// doors, falls to the doors. checkOf() must keep the same mapping.
QListWidget *TRelationsForm::listOf(uint8_t recordClass) const {
  switch (recordClass) {
    case 4: return KeysList;
    case 5: return PersList;
    case 6: return CylsList;
    default: return DoorsList;
  }
}

QCheckBox *TRelationsForm::checkOf(uint8_t recordClass) const {
  switch (recordClass) {
    case 4: return KeysCheck;
    case 5: return PersCheck;
    case 6: return CylsCheck;
    default: return DoorsCheck;
  }
}

// To be called before each showing. The first call fills the combo box and the field lists, later
// calls only renew their texts so that the choices survive. It ends with an empty grid, which
// stays so until the start button is clicked.
void TRelationsForm::prepare() {
  if (LeadCombo->count() == 0) {
    // The record class travels as item data, independent of the position: index 0 carries 4 and
    // index 3 carries 3. StartBtnClick() and the relabelling below read it back.
    LeadCombo->addItem(toQ(className(4, true).text), 4);
    LeadCombo->addItem(toQ(className(5, true).text), 5);
    LeadCombo->addItem(toQ(className(6, true).text), 6);
    LeadCombo->addItem(toQ(className(3, true).text), 3);
    LeadCombo->setCurrentIndex(0);
  } else {
    // The window outlives a language switch: the kinds keep their order and
    // the choice, and take the terms in force.
    for (int i = 0; i < LeadCombo->count(); ++i)
      LeadCombo->setItemText(i, toQ(className(uint8_t(LeadCombo->itemData(i).toInt()), true).text));
  }
  KeysCheck->setText(toQCaption(className(4, true).text));
  PersCheck->setText(toQCaption(className(5, true).text));
  CylsCheck->setText(toQCaption(className(6, true).text));
  if (fieldLists.empty()) {
    fieldLists = makeRelationFieldLists();
    writeLists();
  } else {
    // The fields' titles in the language in force; the ticks stay as the
    // person left them.
    for (const TRelationFieldList &list : fieldLists) {
      QListWidget *w = listOf(list.recordClass);
      for (int i = 0; i < w->count() && size_t(i) < list.fields.size(); ++i) {
        std::string title;
        list.fields[size_t(i)]->columnTitle(title);
        w->item(i)->setText(toQ(title));
      }
    }
  }
  // toggled fires only on a change, so a box that was unticked from the start would leave its list
  // showing. The visibility is therefore set directly here.
  for (const TRelationFieldList &list : fieldLists) listOf(list.recordClass)->setVisible(checkOf(list.recordClass)->isChecked());
  relations.clear();
  model->reset();
}

// Rebuilds the items from fieldLists, where row i stands for field i; readLists() and prepare()
// rely on that order.
void TRelationsForm::writeLists() {
  for (const TRelationFieldList &list : fieldLists) {
    QListWidget *w = listOf(list.recordClass);
    w->clear();
    for (size_t i = 0; i < list.fields.size(); ++i) {
      std::string title;
      list.fields[i]->columnTitle(title);
      // Naming the list widget as parent appends the item and hands over its ownership.
      auto *item = new QListWidgetItem(toQ(title), w);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(list.ticked[i] ? Qt::Checked : Qt::Unchecked);
    }
    checkOf(list.recordClass)->setChecked(list.visible);
  }
}

// Carries the ticks from the controls into fieldLists, bounded by the shorter of the two lengths.
void TRelationsForm::readLists() {
  for (TRelationFieldList &list : fieldLists) {
    QListWidget *w = listOf(list.recordClass);
    for (int i = 0; i < w->count() && size_t(i) < list.ticked.size(); ++i)
      list.ticked[size_t(i)] = w->item(i)->checkState() == Qt::Checked;
    list.visible = checkOf(list.recordClass)->isChecked();
  }
}

void TRelationsForm::StartBtnClick() {
  StartBtn->setEnabled(false);
  // Collected only while there are none, so another click with different fields or another leading
  // kind works on the relations already held.
  if (relations.relations.empty()) relations.collect();
  // Has to come before the fill, which works from fieldLists and not from the controls.
  readLists();
  // Hidden until the model is reset and the columns are sized, so the view does not paint while
  // the rows change beneath it.
  Grid->hide();
  relations.fill(uint8_t(LeadCombo->currentData().toInt()), fieldLists);
  writeLists();
  model->reset();
  Grid->resizeColumnsToContents();
  // Caps wide columns: one that needs 420 pixels is cut to 300, one that needs 180 keeps its
  // width.
  for (int c = 0; c < model->columnCount(); ++c)
    if (Grid->columnWidth(c) > 300) Grid->setColumnWidth(c, 300);
  Grid->show();
  StartBtn->setEnabled(true);
}

void TRelationsForm::sortByTitle(int column) {
  // A click on the title of the first column leaves the order as it is.
  if (column <= 0) return;
  relations.sortByColumn(column);
  model->reset();
}

void TRelationsForm::ExportBtnClick() {
  // The export checks right 11 when it runs.
  const auto table = relations.toTable();
  exportTableToFile(table.get(), 0, 0, this);
}

void TRelationsForm::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Minimizing this window minimizes the main window instead. Clearing the flag raises another
  // state change, but that one no longer finds the window minimized, so it ends there.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && appMainWindow &&
      appMainWindow.data() != this) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    appMainWindow->showMinimized();
  }
}

// Without an open database it only reports an error. Field definitions are loaded, if still empty,
// before prepare() makes the field lists.
void showRelationsWindow() {
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(152));
    return;
  }
  if (fieldDefinitions && fieldDefinitions->count() == 0) TFields::loadFromCsv(fieldDefinitions, true);
  if (!relationsForm) relationsForm = new TRelationsForm(appMainWindow.data());
  relationsForm->prepare();
  relationsForm->exec();
  // exec() returns once the window is closed. The form lives on, so the relations are released
  // here and the model is told.
  relationsForm->relations.clear();
  relationsForm->model->reset();
}
