#pragma once
// The dialog "Grundriss Eigenschaften": a plan's start zoom, black and white
// view and the two symbol colours. Colours are chosen from a list with
// swatches and names, or any colour through the colour dialog; they are kept
// as $BBGGRR values and converted only where Qt needs them.

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <cstdint>

#include "tools/FloorplanDoorsUnit.h"

class QCheckBox;
class QLabel;
class QPushButton;

// A colour choice: standard and extended colours with names, the colours
// chosen before, and an entry that opens the colour dialog.
class TColorBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorBox(QWidget *parent);
  // $BBGGRR.
  uint32_t selected() const;
  void select(uint32_t colour);

 private:
  void addColour(uint32_t colour, const QString &name);
  int customIndex() const;
  int lastIndex_ = 0;
};

class TFloorplanPropsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFloorplanPropsForm(QWidget *parent = nullptr);
  ~TFloorplanPropsForm() override;
  QLabel *Label1, *Label2, *Label3;
  QComboBox *ZoomCombo;
  QCheckBox *GrauCheck;
  TColorBox *ColorBox1, *ColorBox2;
  QPushButton *ColorResetBtn, *SaveBtn, *ESCBtn;
  void ColorResetBtnClick();
};

// The dialog open now (a forced logout closes it), or nullptr.
extern QPointer<TFloorplanPropsForm> floorplanPropsForm;

// Shows the settings in the dialog; true (settings changed) when saved.
// The frame's rules read, check and store them around it.
bool editPlanSettings(TFloorplanPropsRec &settings, QWidget *parent = nullptr);
