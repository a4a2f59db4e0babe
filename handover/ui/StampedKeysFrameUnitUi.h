#pragma once
// The stamped keys window: the numbered copies of one key in a grid with
// their cabinet, hook and current holding, a popup of actions by the copy's
// holder kind, and an editor for new copies (a numbered range at once) and
// a copy's cabinet and hook. The rules are TStampedKeys
// (handover/StampedKeysFrameUnit); this frame only shows them. It runs
// modally in a window frame over the main window; a handover action chosen
// in the popup closes it and leaves the code and the copy in the logic for
// the caller.

#include <cstdint>

#include "handover/StampedKeysFrameUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TContentForm;
class TTableGrid;

class TStampedKeysFrame : public TContentFrame {
  Q_OBJECT
 public:
  explicit TStampedKeysFrame(QWidget *owner = nullptr);
  ~TStampedKeysFrame() override;

  TStampedKeys logic;
  // The line in the editor; nullptr for a new copy.
  const TUniquePieces_LineInfo *editedLine = nullptr;

  QFrame *TopPanel = nullptr;
  QLabel *KeyNameLabel = nullptr;
  QLabel *Label1 = nullptr;
  TTableGrid *grid = nullptr;
  QFrame *EdPanel = nullptr;
  QLineEdit *StampEd = nullptr;
  QComboBox *CabinetCombo = nullptr;
  QLineEdit *HookEd = nullptr;
  QPushButton *EdSaveBtn = nullptr;
  QPushButton *EdCancelBtn = nullptr;
  QFrame *SumPanel = nullptr;
  QLabel *SumLabel = nullptr;
  QMenu *GridPopupMenu = nullptr;
  QAction *IssueMenu = nullptr, *ReturnMenu = nullptr, *LostMenu = nullptr, *FoundMenu = nullptr,
          *DefectMenu = nullptr, *NotDefectMenu = nullptr, *NewMenu = nullptr, *EditDepotMenu = nullptr,
          *DeleteMenu = nullptr, *ShowPersonMenu = nullptr;

  // Reloads the copies of the key (0: the key shown) into the grid.
  void fillStampedKeys(int64_t key);
  // The logic's line index of the grid's current row; -1 when none.
  int32_t selectedIndex() const;
  // Sets the popup's entries for the selected copy.
  void GridPopupMenuPopup();
  // A handover action of the popup: the window closes with the code kept.
  void chooseAction(int32_t code);
  void NewMenuClick();
  void EditDepotMenuClick();
  void DeleteMenuClick();
  void EdSaveBtnClick();
  void EdCancelBtnClick();

 private:
  void openEditor(const TUniquePieces_LineInfo *line);
  void closeEditor();
};

// Runs the frame modally in a window frame over the content form, filled for
// the key. Returns the chosen action code (0: closed without one); the
// frame's logic then holds the chosen copy (chosenLine).
int32_t showStampedKeysWindow(TStampedKeysFrame *frame, TContentForm *form, int64_t key);
// "Kennungen" of the keys page: the key's copies over the main window, then
// the handover the popup chose for a copy is started. False when nothing
// was started (busy, no key, closed without a choice).
bool showStampedKeys(int64_t keyId);
