/*
 * Joins the widget side of a page and the building logic in one object. The logic reaches the
 * fields through the protected overrides, so it needs no knowledge of Qt widgets. The widget
 * pointers are set in the constructor and belong to Qt's parent tree.
 */
#pragma once
// The buildings page (tab 1): the window half of pages/FrameBuildings2Unit.

#include "pages/FrameBuildings2Unit.h"
#include "pages/ui/FrameMotherUnitUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TLinkingFrame;

// TFrameMother has to stay first in the list, because Qt's moc expects the QObject base there.
class TFrameBuildings2 : public TFrameMother, public TFrameBuildings2Core {
  Q_OBJECT
 public:
  explicit TFrameBuildings2(QWidget *parent = nullptr);
  ~TFrameBuildings2() override;

  QLabel *NameLabel;
  QLineEdit *BuildingNameEd;
  QLineEdit *BuildingName2Ed;
  QLabel *ParentLabel;
  QComboBox *ParentHouseCombo;
  QLabel *KeySystemLabel;
  QComboBox *KeysystemCombo;
  QLabel *AdrLabel;
  QLineEdit *BuildingAdrEd;
  QLabel *RemLabel;
  QPlainTextEdit *BuildingRemMemo;
  QTabWidget *DoorsPageControl;
  QWidget *DoorsSheet;
  // A child of DoorsPageControl but not one of its tabs, so index 0 there is DoorsSheet.
  QWidget *FloorsSheet;
  TLinkingFrame *DoorsLinkingFrame;
  QTabWidget *PersPageControl;
  QWidget *PersonsSheet;
  TLinkingFrame *PersLinkingFrame;
  QAction *ViewOnlyThisHouse1;
  // Its tick is refreshed when the list popup opens, not when another building is shown.
  QAction *MarkHouseForExportMenu;

  // TPage
  void setupPage() override;
  void applyTexts() override { applyLanguage(); }
  void applyLanguage() override;
  // Points to a member, so it is valid as long as the page and must not be deleted.
  TChoiceBox *keysystemCombo() override { return &keysystemBox_; }

 protected:
  TLinkingCore *doorsLinks() override;
  TLinkingCore *personsLinks() override;
  TBuildingInput readInput() const override;
  void showInput(const TBuildingInput &input, const TListEntries &parents) override;
  void setParentChoices(const TListEntries &parents, int64_t selected) override;
  void setViewEditable(bool editing) override;
  void focusName() override;
  bool askOnlyThisHouse(TOnlyThisHouseState &state) override;
  void ListPopupPopup() override;

 private:
  TComboChoiceBox keysystemBox_;
};

// The page factory of the main window's tab.
QWidget *createFrameBuildings2(QWidget *owner);
