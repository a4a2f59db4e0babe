#pragma once
// The window " Erweiterte Suche  [Strg+F]": a text looked for in many fields
// of all records and in the handover data of the keys (tools/SeekUnit holds
// the search); the chosen hit goes back to the caller.

#include <QDialog>
#include <QPointer>
#include <vector>

#include "tools/SeekUnit.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

class TFindForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFindForm(QWidget *parent = nullptr);

  QComboBox *SeekCombo;
  QPushButton *SeekBtn, *ShowBtn, *CancelBtn;
  QCheckBox *BlanksCheck, *SepCheck;
  QTableWidget *Grid;
  std::vector<TSeekRow> rows;

  void SeekComboChange();
  void SeekBtnClick();
  void GridClick();
  void GridDblClick();
  // Sizes the columns to their texts within the grid's width.
  void fitColumns();
  // Gives the passage column the grid's width beside the other two.
  void fitLastColumn();
  // The result of the current row; zeros when none.
  TSeekResultRec currentResult() const;

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

extern QPointer<TFindForm> findForm;
// Shows the search modally; the chosen hit, or a record of zeros.
TSeekResultRec runExtendedSearch();
