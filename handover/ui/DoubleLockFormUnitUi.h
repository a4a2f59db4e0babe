#pragma once
// The double locks window of a key: the keys that form a double lock with
// it and each pair's remark; partners are added from the basket, removed,
// and their remark edited. The rules (and the right checks) are
// DoubleLockFormUnit's.

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;

class TDoubleLockForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDoubleLockForm(QWidget *parent = nullptr);
  ~TDoubleLockForm() override;

  // Remembers the key and rebuilds the grid; nothing selected.
  void fillDoubleLocks(int64_t key);
  int64_t key() const { return key_; }
  // The partner of the selected row; 0 when none.
  int64_t selectedPartner() const;

  void AddKeyBtnClick();
  void DelKeyBtnClick();
  void RemBtnClick();
  void GridClick();

  QLabel *KeyLabel, *StaticText;
  QTableWidget *Grid;
  QPushButton *AddKeyBtn, *RemBtn, *DelKeyBtn, *CloseBtn;

 private:
  int64_t key_ = 0;
};

TDoubleLockForm *doubleLockForm();
// Shows the double locks of the key modally; nothing for 0.
void showDoubleLocks(int64_t key);
