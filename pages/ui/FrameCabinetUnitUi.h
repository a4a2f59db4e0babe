/*
 * Declares the page that is a Qt widget and the cabinet logic in one object; the logic shows and
 * reads its data through the protected overrides, and the widget pointers are set once in the
 * constructor.
 */
#pragma once
// The key cabinets page (tab 6): the window half of pages/FrameCabinetUnit.

#include "pages/FrameCabinetUnit.h"
#include "pages/ui/FrameMotherUnitUi.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TListingGridFrame;
class TRecordListBox;

// The widget base stays first, as Qt's moc requires for a class with several bases.
class TFrameCabinet : public TFrameMother, public TFrameCabinetCore {
  Q_OBJECT
 public:
  explicit TFrameCabinet(QWidget *parent = nullptr);
  ~TFrameCabinet() override;
  std::unique_ptr<TTable> keyGridTable() const override;

  QLineEdit *NameEd;
  QLineEdit *PanelEd;
  QLineEdit *ColEd;
  QLineEdit *RowEd;
  QPlainTextEdit *RemMemo;
  QFrame *UsersPanel;
  QLabel *Label1;
  // The ticks live in this box's model until usersEntries reads them.
  TRecordListBox *UsersBox;
  QTabWidget *KeysPageControl;
  QWidget *KeysSheet;
  TListingGridFrame *KeysListingGridFrame;

  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;

 protected:
  void showEvent(QShowEvent *event) override;
  TCabinetInput readInput() const override;
  void showInput(const TCabinetInput &input) override;
  void showUsers(const TListEntries &users, bool editable) override;
  TListEntries usersEntries() const override;
  void setViewEditable(bool editing) override;
  // Cabinet 0 empties the grid.
  void showCabinetKeys(int64_t cabinet) override;
  void focusName() override;
};

QWidget *createFrameCabinet(QWidget *owner);
