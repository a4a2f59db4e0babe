#pragma once
// The window half of the shell's services (shell/UnitVT100Win): the main
// wait panel and the other window seams, combo boxes as the services see
// them, the record list boxes of the pages with their search combos, the
// centred information label, the speed-button row and moving controls down.
//
// The record list box is a list view over a model of entries (text and
// record id), filled in one reset; a delegate paints each entry's columns
// (the text before the first tab left, the rest right-aligned) and makes
// the last entry of a group taller, so groups of keys or cylinders sorted
// by lock identifier stand apart.

#include <QAbstractListModel>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/UnitVT100Win.h"
#include "shell/ui/WaitPanelUnit.h"

class QAbstractButton;
class QLabel;
class TTableGrid;

// ---- The window seam ---------------------------------------------------------------------------

class TQtShellWindow : public TShellWindow {
 public:
  void showMainWaitPanel(const std::string &text) override;
  void hideMainWaitPanel() override;
  void beginWaitOn(TWindowHandle window, const std::string &text) override;
  void endWaitOn(TWindowHandle window) override;
  void setBusyCursor(bool busy) override;
  void beep() override;
  void setApplicationTitle(const std::string &title) override;
  std::string chooseExportFile(const std::string &defaultName) override;
  std::string chooseOpenFile(const std::string &title, const std::string &filter,
                             const std::string &startFile) override;
  void exploreFolder(const std::string &folder) override;
  void showFileInExplorer(const std::string &file) override;
  bool openDocument(const std::string &target) override;
  void showInfoInWindowFrame(const std::string &text) override;
  void terminateApplication() override;

  // The main wait panel now shown, or nullptr.
  TWaitPanel *mainWaitPanel() const { return mainPanel_; }

 private:
  QPointer<TWaitPanel> mainPanel_;
  std::map<TWindowHandle, QPointer<TWaitPanel>> panelsOn_;
  int32_t busyDepth_ = 0;
};

// Installs the seam (made once) and returns it.
TQtShellWindow &installQtShellWindow();

// A "Bitte warten" panel on the form, not the main wait panel: the caller
// frees it.
TWaitPanel *showWaitPanelOn(QWidget *form);

// A file-dialog filter of the form "Description|*.a;*.b|..." in Qt's form
// ("Description (*.a *.b);;...").
QString qtFileFilter(const std::string &filter);

// ---- Combo boxes --------------------------------------------------------------------------------

// A QComboBox as the services see it: entries with record ids kept as the
// items' Qt::UserRole data.
class TComboChoiceBox : public TChoiceBox {
 public:
  explicit TComboChoiceBox(QComboBox *combo = nullptr) : combo(combo) {}
  QPointer<QComboBox> combo;

  int32_t count() const override;
  std::string itemText(int32_t index) const override;
  int64_t itemId(int32_t index) const override;
  int32_t itemIndex() const override;
  void setItemIndex(int32_t index) override;
  std::string text() const override;
  void setItems(const TListEntries &entries) override;
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;
};

// ---- Record list boxes ----------------------------------------------------------------------------

class TRecordListModel : public QAbstractListModel {
 public:
  // Data roles beyond the display text.
  enum : int { IdRole = Qt::UserRole, GapRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  const TListEntries &entries() const { return entries_; }
  // Replaces every entry in one reset; with gaps, every entry followed by
  // one of another group is marked taller.
  void setEntries(TListEntries entries, bool gaps);
  bool checkable = false;

 private:
  TListEntries entries_;
  // The entries' texts, converted once, when a row is first asked for: a
  // list of many entries shows few of them.
  mutable std::vector<QString> texts_;
  mutable std::vector<uint8_t> converted_;
  std::vector<uint8_t> gapAfter_;
};

class TRecordListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  // A check list entry is ticked by a click on its box or the space bar.
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
  // The height of a row that ends a group, from the plain row height.
  static int gapRowHeight(int rowHeight) { return rowHeight / 4 * 7; }
};

// A list of records; the check list form ticks entries.
class TRecordListBox : public QListView {
 public:
  explicit TRecordListBox(QWidget *parent = nullptr, bool checkable = false);

  TRecordListModel *recordModel() const { return model_; }
  // The selected entry's id, 0 when none.
  int64_t selectedId() const;
  // Selects the entry with the id; false (selection cleared) when absent.
  bool selectId(int64_t id);

 private:
  TRecordListModel *model_;
};

// Fills the list with the records of the ids (restrictions, key-system
// filter and the search combo's text applied), keeping the selected record.
// A fill abandoned through the counter leaves the list as it was.
void fillListingListBox(TRecordListBox *list, uint8_t recordClass, const TItemList *ids, QComboBox *searchCombo,
                        bool noTabSplit, uint32_t displayFlags, int64_t keysystemFilter, const int32_t *cancelCounter);
void fillLinkCheckListBox(TRecordListBox *list, uint8_t recordClass, const TItemList *ticked, QComboBox *searchCombo,
                          bool withUnchecked, uint32_t displayFlags, int64_t leaveOut, int64_t keysystemFilter,
                          int64_t buildingFilter);
// Ticked entries add their id, unticked remove it; the list is made when none.
TItemList *syncItemListFromCheckListBox(TRecordListBox *list, TItemList *ids);

// ---- Labels, button rows, moving controls -------------------------------------------------------

void showCenteredInfoLabel(QLabel *label, const std::string &text, QWidget *reference);
// The parent's direct button children sorted by their left edge, the parent
// itself first.
std::vector<QWidget *> collectSpeedButtonsSorted(QWidget *parent);
void layoutSpeedButtonRow(const std::vector<QWidget *> &list);
void shiftControlsBelow(QWidget *parent, int fromTop, int distance);

// The table of a grid exported (right 11, wait panel on the window).
void exportTableToFile(TTableGrid *grid, int32_t firstCol, int32_t firstRow, QWidget *waitWindow);
