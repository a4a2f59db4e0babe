#pragma once
// The window "Liste der Beziehungen/Verknüpfungen": who can open what, listed
// by a leading kind with chosen fields as columns (tools/RelationsUnit holds
// the relations and the rows). The grid is a model over the rows, so a
// million relations cost no grid of strings.

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <vector>

#include "tools/RelationsUnit.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTableView;

class TRelationsModel : public QAbstractTableModel {
 public:
  explicit TRelationsModel(QObject *parent) : QAbstractTableModel(parent) {}
  TRelationsList *list = nullptr;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void reset() {
    beginResetModel();
    endResetModel();
  }
};

class TRelationsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRelationsForm(QWidget *parent = nullptr);

  QComboBox *LeadCombo;
  QCheckBox *KeysCheck, *PersCheck, *CylsCheck, *DoorsCheck;
  QListWidget *KeysList, *PersList, *CylsList, *DoorsList;
  QPushButton *StartBtn, *ExportBtn, *CloseBtn;
  QTableView *Grid;
  TRelationsModel *model;
  TRelationsList relations;
  std::vector<TRelationFieldList> fieldLists;

  void prepare();
  void StartBtnClick();
  void ExportBtnClick();
  void sortByTitle(int column);
  // The lists as the controls show them, and back.
  void readLists();
  void writeLists();

 protected:
  void changeEvent(QEvent *event) override;

 private:
  QListWidget *listOf(uint8_t recordClass) const;
  QCheckBox *checkOf(uint8_t recordClass) const;
};

extern QPointer<TRelationsForm> relationsForm;
void showRelationsWindow();
