#pragma once
// The window "Schlüssel und Besitzer": sort order, locking-system,
// department and cabinet filters, the two check boxes, the table in a grid,
// export, print and the jumps to the key or the person. The table and its
// order come from handover/KeysAndHoldersFrameUnit.

#include <cstdint>

#include "handover/KeysAndHoldersFrameUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class TTableGrid;

class TKeysAndHoldersFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TKeysAndHoldersFrame(QWidget *owner = nullptr);
  ~TKeysAndHoldersFrame() override;

  QRadioButton *SortByKeys, *SortByHolders;  // RadioGroup1 " Sortierung "
  QComboBox *SysCombo, *DeptCombo, *CabCombo;
  QCheckBox *ShowDefectCheck, *CabBestandCheck;
  QPushButton *ExportBtn, *PrintBtn, *GotoKeyBtn, *GotoPersonBtn, *EscBtn;
  TTableGrid *grid = nullptr;
  int64_t chosenKeyId = 0, chosenPersonId = 0;

  void fillCombos();
  // After a language switch: the filters' "all" entries, the sort choices
  // and the table's titles in the language now in force, every choice kept.
  void applyLanguage();
  void setSortCaptions();
  void refreshTable();
  TKeysAndHoldersOptions options() const;
  void GotoKeyBtnClick();
  void GotoPersonBtnClick();
  void ExportBtnClick();
  void PrintBtnClick();
};

// Runs the window modally on the main window; the key and the person picked.
// A language switch while it runs reaches it through
// retranslateKeysAndHoldersWindows.
void runKeysAndHoldersWindow(int64_t &keyId, int64_t &personId);
// Every open keys-and-holders window follows the language now in force.
void retranslateKeysAndHoldersWindows();
