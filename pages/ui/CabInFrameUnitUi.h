#pragma once
// The cabinet rows of a key on the keys page: one line per row of
// pages/CabInFrameUnit (cabinet choice, hook numbers, count, total). The
// rules are there; this frame shows the rows and takes the typing back.

#include <QFrame>
#include <vector>

#include "pages/CabInFrameUnit.h"

class QAction;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMenu;

class TCabInFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TCabInFrame(QWidget *parent = nullptr);

  // The rows shown (owned by the keys page's logic).
  TCabInCore *core = nullptr;
  QMenu *PopupMenu1;
  QAction *MoreLines1;

  struct TRowControls {
    QComboBox *CabinetCombo;
    QLineEdit *PosEd;
    QLineEdit *CntEd;
    QLineEdit *TotalEd;
  };
  std::vector<TRowControls> rowControls;

  // Shows the core's rows (made or removed as needed) in its looks.
  void showRows();
  // Takes what the person typed and chose into the core's rows.
  void takeRows();
  // The hover texts in the current language.
  void applyTexts();

 signals:
  void rowsChanged();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void makeRow(size_t row);
  QGridLayout *grid_;
};
