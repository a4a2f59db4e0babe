/*
 * Carries out window services with Qt widgets: wait panels, busy cursor, file dialogs and shutdown
 * go through one shell window object, while free functions fill record lists and place controls. A
 * list fill has a fixed order: the selected id is noted, the rows are built from the search text,
 * the model is reset with them, the search combo's words are renewed under a guard, and the id is
 * selected again. The model holds the rows with their check marks; the delegate reads them through
 * item roles to paint a row and writes a toggled mark back.
 */
#include "shell/ui/UnitVT100WinUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/MsgDlgFrameUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/ZoomUnit.h"

// ---- The window seam ----------------------------------------------------------------------------------

void TQtShellWindow::showMainWaitPanel(const std::string &text) {
  // A second call replaces the panel instead of stacking another one. Without a main window the
  // pointer ends up null, and hiding is then a harmless delete of null.
  delete mainPanel_.data();
  mainPanel_ = appMainWindow ? showWaitPanel(appMainWindow.data(), text, std::string()) : nullptr;
}

void TQtShellWindow::hideMainWaitPanel() {
  delete mainPanel_.data();
  mainPanel_ = nullptr;
}

// The text argument is ignored; the panel shows the fixed phrase of showWaitPanelOn. Ending first
// keeps one panel per window, so calls are not counted: after two begins a single endWaitOn
// removes the panel.
void TQtShellWindow::beginWaitOn(TWindowHandle window, const std::string &) {
  endWaitOn(window);
  if (window) panelsOn_[window] = showWaitPanelOn(static_cast<QWidget *>(window));
}

void TQtShellWindow::endWaitOn(TWindowHandle window) {
  auto it = panelsOn_.find(window);
  if (it == panelsOn_.end()) return;
  delete it->second.data();
  panelsOn_.erase(it);
}

// Qt keeps override cursors on a stack, so each one set needs its own restore. busyDepth_ counts
// those set here: after true, true, false it is 1 and the wait cursor stays. A surplus false is
// ignored, so it cannot pop a cursor that other code has set.
void TQtShellWindow::setBusyCursor(bool busy) {
  if (!haveWindows()) return;
  if (busy) {
    ++busyDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0) {
    --busyDepth_;
    QApplication::restoreOverrideCursor();
  }
}

void TQtShellWindow::beep() {
  if (haveWindows()) QApplication::beep();
}

void TQtShellWindow::setApplicationTitle(const std::string &title) {
  if (haveWindows()) QGuiApplication::setApplicationDisplayName(toQ(title));
}

// An empty result means that no file was chosen, either because the dialog was not accepted or
// because there are no windows.
std::string TQtShellWindow::chooseExportFile(const std::string &defaultName) {
  if (!haveWindows()) return std::string();
  QFileDialog *dialog = getExportSaveDialog(defaultName);
  if (!executeFileDialog(dialog)) return std::string();
  return chosenSaveFile(dialog);
}

// Turns pairs of caption and patterns, divided by bars, into Qt's filter syntax.
// "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All (*.*)". The loop needs a complete
// pair, so a last caption without patterns is dropped.
QString qtFileFilter(const std::string &filter) {
  const QStringList parts = toQ(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return filters.join(";;");
}

std::string TQtShellWindow::chooseOpenFile(const std::string &title, const std::string &filter,
                                           const std::string &startFile) {
  if (!haveWindows()) return std::string();
  QFileDialog dialog(appMainWindow.data(), toQ(title));
  dialog.setObjectName("openDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(qtFileFilter(filter));
  presetOpenDialogPath(&dialog, startFile);
  // The dialog lives on the stack, so the chosen name is copied out before returning. An accepted
  // dialog without a selection gives the same empty result as a cancelled one.
  if (!executeFileDialog(&dialog) || dialog.selectedFiles().isEmpty()) return std::string();
  return fromQ(dialog.selectedFiles().first());
}

void TQtShellWindow::exploreFolder(const std::string &folder) { ::exploreFolder(folder); }

void TQtShellWindow::showFileInExplorer(const std::string &file) { ::showFileInExplorer(file); }

bool TQtShellWindow::openDocument(const std::string &target) { return ::openUrl(target); }

void TQtShellWindow::showInfoInWindowFrame(const std::string &text) {
  // The cast gives null both when there is no main window and when it is not a content form; the
  // base class then handles the text.
  if (auto *form = qobject_cast<TContentForm *>(appMainWindow.data())) ::showInfoInWindowFrame(form, text);
  else TShellWindow::showInfoInWindowFrame(text);
}

void TQtShellWindow::terminateApplication() {
  // The flag is set at once, but the quit is queued: it runs when control is back in the event
  // loop, so the calling handler finishes first. Without an application object only the flag is
  // set.
  applicationTerminating = true;
  if (QCoreApplication::instance()) QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

TQtShellWindow &installQtShellWindow() {
  // The static object lives until the program ends, so the pointer handed to setShellWindow stays
  // valid, and repeated calls install the same object again.
  static TQtShellWindow window;
  setShellWindow(&window);
  return window;
}

TWaitPanel *showWaitPanelOn(QWidget *form) {
  return form ? showWaitPanel(form, UnitVT100::phraseText(45), std::string()) : nullptr;
}

// ---- Combo boxes ----------------------------------------------------------------------------------------

int32_t TComboChoiceBox::count() const { return combo ? combo->count() : 0; }

std::string TComboChoiceBox::itemText(int32_t index) const {
  return combo && index >= 0 && index < combo->count() ? fromQ(combo->itemText(index)) : std::string();
}

// 0 stands for "no id": it comes back for a missing combo, an index out of range and an item
// without a number as its data.
int64_t TComboChoiceBox::itemId(int32_t index) const {
  return combo && index >= 0 && index < combo->count() ? combo->itemData(index).toLongLong() : 0;
}

int32_t TComboChoiceBox::itemIndex() const { return combo ? combo->currentIndex() : -1; }

void TComboChoiceBox::setItemIndex(int32_t index) {
  // An index out of range clears the choice instead of leaving the old one.
  if (combo) combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

std::string TComboChoiceBox::text() const { return combo ? fromQ(combo->currentText()) : std::string(); }

void TComboChoiceBox::setItems(const TListEntries &entries) {
  if (!combo) return;
  // Clearing the combo also empties its edit field, so typed text is saved first. Adding to an
  // empty combo can select the first item, hence the reset to -1, which empties the field again;
  // the text must therefore be put back last. In a combo that is not editable the earlier choice
  // is lost.
  const QString typed = combo->isEditable() ? combo->currentText() : QString();
  combo->clear();
  for (const TListEntry &entry : entries) combo->addItem(toQ(entry.text), QVariant::fromValue<qlonglong>(entry.id));
  combo->setCurrentIndex(-1);
  if (combo->isEditable()) combo->setEditText(typed);
}

bool TComboChoiceBox::isEnabled() const { return combo && combo->isEnabled(); }

void TComboChoiceBox::setEnabled(bool enabled) {
  if (combo) combo->setEnabled(enabled);
}

// ---- Record list boxes ----------------------------------------------------------------------------------

int TRecordListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant TRecordListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const size_t row = size_t(index.row());
  switch (role) {
    case Qt::DisplayRole:
      // Text is converted when a row is first asked for and then kept, so rows that are never
      // displayed cost no conversion. setEntries clears the marks; an entry text changed in any
      // other way would go on showing its old conversion.
      if (!converted_[row]) {
        texts_[row] = toQ(entries_[row].text);
        converted_[row] = 1;
      }
      return texts_[row];
    case IdRole: return QVariant::fromValue<qlonglong>(entries_[row].id);
    case GapRole: return bool(gapAfter_[row]);
    case Qt::CheckStateRole:
      if (checkable) return entries_[row].checked ? Qt::Checked : Qt::Unchecked;
      return QVariant();
    default: return QVariant();
  }
}

bool TRecordListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!checkable || role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount()) return false;
  // The mark is kept in the entry itself, which is where syncItemListFromCheckListBox later reads
  // it. The signal makes the view repaint the row.
  entries_[size_t(index.row())].checked = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TRecordListModel::flags(const QModelIndex &index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (checkable && index.isValid()) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

// texts_, converted_ and gapAfter_ are indexed by the row of entries_, so all four must change
// together between the begin and end of the reset. The reset also drops the view's selection;
// callers that want to keep it must save the id beforehand.
void TRecordListModel::setEntries(TListEntries entries, bool gaps) {
  beginResetModel();
  entries_ = std::move(entries);
  texts_.assign(entries_.size(), QString());
  converted_.assign(entries_.size(), 0);
  gapAfter_.assign(entries_.size(), 0);
  // A gap belongs to the row before a new group: if the third of three entries starts one, the
  // marks are 0, 1, 0. The last row has no follower and never gets a gap; writing the bound as i +
  // 1 also keeps an empty list from wrapping below zero.
  if (gaps)
    for (size_t i = 0; i + 1 < entries_.size(); ++i)
      gapAfter_[i] = startsNewGroup(entries_[i].text, entries_[i + 1].text) ? 1 : 0;
  endResetModel();
}

void TRecordListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  QRect rect = option.rect;
  // A row with a gap is taller than its text. The whole of it is filled with the base colour and
  // the item drawn only in the normal height at the top, so the selection colour does not run into
  // the gap. The height formula must match the one in sizeHint.
  if (index.data(TRecordListModel::GapRole).toBool()) {
    painter->fillRect(rect, option.palette.base());
    rect.setHeight(std::max(listRowHeight, option.fontMetrics.height() + 2));
  }
  const QVariant check = index.data(Qt::CheckStateRole);
  // A list without check marks delivers no check value, which is passed on as -1 to differ from
  // Unchecked (0) and Checked (2).
  drawTabbedListItem(painter, rect, index.row(), index.data(Qt::DisplayRole).toString(),
                     option.state & QStyle::State_Selected, false, QColor(), check.isValid() ? check.toInt() : -1,
                     option.state & QStyle::State_Enabled);
}

QSize TRecordListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const int height = std::max(listRowHeight, option.fontMetrics.height() + 2);
  const bool gap = index.data(TRecordListModel::GapRole).toBool();
  // No width of its own: the view stretches every row to its width when it
  // places the row. The width the view had while laying out would stay the
  // list's width after a vertical scroll bar appears (a fill that makes the
  // list longer than the view), and a horizontal one would cut the text at
  // the right.
  return QSize(0, gap ? gapRowHeight(height) : height);
}

bool TRecordListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) {
  // Rows without the checkable flag leave the event to the view's usual handling.
  if (!(model->flags(index) & Qt::ItemIsUserCheckable)) return false;
  bool toggle = false;
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      // The clickable zone starts at the row's left edge and is as wide as a normal row is high,
      // plus 2 pixels. With a height of 20, a click up to 22 pixels from the edge hits the box;
      // further right it is left to the view.
      const int box = std::max(listRowHeight, option.fontMetrics.height() + 2) + 2;
      if (mouse->button() != Qt::LeftButton || mouse->position().x() > option.rect.left() + box) return false;
      // Only the release toggles. The double-click event is consumed without effect, since the
      // release that follows it toggles anyway; a double click on the box thus switches twice and
      // ends where it began.
      toggle = event->type() == QEvent::MouseButtonRelease;
      break;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      toggle = true;
      break;
    }
    default:
      return false;
  }
  if (toggle) {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }
  return true;
}

TRecordListBox::TRecordListBox(QWidget *parent, bool checkable) : QListView(parent) {
  model_ = new TRecordListModel(this);
  model_->checkable = checkable;
  setModel(model_);
  setItemDelegate(new TRecordListDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
}

// The current row need not be a selected one, for instance after clearSelection, so both are
// checked. 0 means that nothing is selected.
int64_t TRecordListBox::selectedId() const {
  const QModelIndex index = currentIndex();
  return index.isValid() && selectionModel()->isSelected(index) ? index.data(TRecordListModel::IdRole).toLongLong()
                                                                  : 0;
}

// Selects the first row with the id. An id of 0 or one no longer in the list clears both selection
// and current row, so a refilled list does not keep pointing at some other record.
bool TRecordListBox::selectId(int64_t id) {
  const TListEntries &entries = model_->entries();
  for (size_t i = 0; id != 0 && i < entries.size(); ++i)
    if (entries[i].id == id) {
      setCurrentIndex(model_->index(int(i)));
      return true;
    }
  clearSelection();
  setCurrentIndex(QModelIndex());
  return false;
}

namespace {

// Restores the search combo's caret and keeps its change handling quiet.
class TSearchComboGuard {
 public:
  explicit TSearchComboGuard(QComboBox *combo)
      : combo_(combo), blocker_(combo), caret_(combo && combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0),
        text_(combo ? combo->currentText() : QString()) {}
  // This body runs before the members are destroyed, so blocker_ still silences the combo while
  // text and caret are put back. The text is restored only if no item is current, as setting it
  // would otherwise overwrite the text of the chosen item.
  ~TSearchComboGuard() {
    if (!combo_ || !combo_->lineEdit()) return;
    if (combo_->currentIndex() < 0) combo_->setEditText(text_);
    combo_->lineEdit()->setCursorPosition(caret_);
  }
  TSearchComboGuard(const TSearchComboGuard &) = delete;
  TSearchComboGuard &operator=(const TSearchComboGuard &) = delete;

 private:
  QComboBox *combo_;
  QSignalBlocker blocker_;
  int caret_;
  QString text_;
};

}  // namespace

void fillListingListBox(TRecordListBox *list, uint8_t recordClass, const TItemList *ids, QComboBox *searchCombo,
                        bool noTabSplit, uint32_t displayFlags, int64_t keysystemFilter, const int32_t *cancelCounter) {
  if (!list) return;
  const bool wasEnabled = list->isEnabled();
  // The former state is remembered so that a list the caller had disabled stays disabled
  // afterwards.
  if (wasEnabled) list->setEnabled(false);
  // Must be read before setEntries, because the model reset discards the selection.
  const int64_t selected = list->selectedId();
  const std::string search = searchCombo ? fromQ(searchCombo->currentText()) : std::string();
  TStringList words;
  std::unique_ptr<TListEntries> entries = buildRecordNameList(
      recordClass, ids, search, false, noTabSplit, displayFlags, keysystemFilter, cancelCounter,
      searchCombo ? &words : nullptr);
  // Without a result the old rows, the selection and the combo's words all stay as they were; only
  // the enabled state has to be restored.
  if (!entries) {
    if (wasEnabled) list->setEnabled(true);
    return;
  }
  const bool gaps = listShowsGroupGaps(recordClass);
  // With uniform sizes the view takes one row's height for all rows, which would be wrong once
  // some rows carry a gap. This is set before the new rows arrive so that they are laid out
  // correctly.
  list->setUniformItemSizes(!gaps);
  list->recordModel()->setEntries(std::move(*entries), gaps);
  if (searchCombo) {
    TSearchComboGuard guard(searchCombo);
    TComboChoiceBox choice(searchCombo);
    fillSearchComboWords(&choice, words, search);
  }
  if (wasEnabled) list->setEnabled(true);
  list->selectId(selected);
}

// Replaces the rows together with their check marks, so ticks made by the user must be read out
// with syncItemListFromCheckListBox before a refill if they are to be kept. displayFlags has no
// effect here.
void fillLinkCheckListBox(TRecordListBox *list, uint8_t recordClass, const TItemList *ticked, QComboBox *searchCombo,
                          bool withUnchecked, uint32_t displayFlags, int64_t leaveOut, int64_t keysystemFilter,
                          int64_t buildingFilter) {
  (void)displayFlags;
  if (!list) return;
  const bool wasEnabled = list->isEnabled();
  if (wasEnabled) list->setEnabled(false);
  const int64_t selected = list->selectedId();
  // Text in a hidden search combo does not filter the list, and a combo counts as hidden when one
  // of its parents is. Its words are still renewed below.
  const bool searching = searchCombo && searchCombo->isVisible();
  const std::string search = searching ? fromQ(searchCombo->currentText()) : std::string();
  TStringList words;
  list->recordModel()->setEntries(buildLinkCheckList(recordClass, ticked, search, withUnchecked, leaveOut,
                                                     keysystemFilter, buildingFilter, searchCombo ? &words : nullptr),
                                  false);
  if (searchCombo) {
    TSearchComboGuard guard(searchCombo);
    TComboChoiceBox choice(searchCombo);
    replaceComboWordsIfChanged(&choice, words);
  }
  if (wasEnabled) list->setEnabled(true);
  list->selectId(selected);
}

// Fills the given list in place and returns it. If ids is null a new list is allocated, which the
// caller then owns; with a null list box the ids come back unchanged.
TItemList *syncItemListFromCheckListBox(TRecordListBox *list, TItemList *ids) {
  if (!ids) ids = new TItemList();
  if (list) syncItemListFromEntries(list->recordModel()->entries(), ids);
  return ids;
}

// ---- Labels, button rows, moving controls ---------------------------------------------------------------

namespace {

// A note lies over its reference, which is either its parent or a sibling.
void placeNote(QWidget *label, QWidget *reference) {
  if (!reference) return;
  // A child is placed in its parent's own coordinates, so only the sizes matter: a 100 by 20 note
  // in a 400 by 300 reference goes to (150, 140). A sibling also depends on where the reference
  // lies.
  if (label->parentWidget() == reference)
    label->move((reference->width() - label->width()) / 2, (reference->height() - label->height()) / 2);
  else
    centerControlOver(label, reference);
  zoomEnvironment().storeOriginalBounds(label, true);
}

// Keeps a shown note centred while its reference is laid out or resized
// (a page's list gets its size only after the page is first shown).
class TCentredNote : public QObject {
 public:
  // The label owns this object, so label_ cannot outlive it and may be a plain pointer. The
  // reference can go earlier, hence its QPointer.
  TCentredNote(QLabel *label, QWidget *reference) : QObject(label), label_(label), reference_(reference) {
    setObjectName("CentredNote");
    reference->installEventFilter(this);
  }
  QPointer<QWidget> reference_;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // A move matters for a sibling reference, whose note would otherwise stay behind. isHidden is
    // false for a note that was shown on a page not yet visible, so it is centred in time for the
    // page to appear.
    if (watched == reference_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        !label_->isHidden())
      placeNote(label_, reference_);
    return false;
  }

 private:
  QLabel *label_;
};

}  // namespace

void showCenteredInfoLabel(QLabel *label, const std::string &text, QWidget *reference) {
  if (!label) return;
  label->setText(toQ(text));
  // The six extra letters leave a margin around the text. Without a main window the width is
  // estimated at 20 pixels per byte: "abcd" gives (4 + 6) * 20 = 200. The size must be set before
  // placeNote, which centres by it.
  const int width = appMainWindow ? QFontMetrics(label->font()).horizontalAdvance(toQ(text + "XXXXXX"))
                                  : static_cast<int>(text.size() + 6) * 20;
  label->resize(width, std::max(label->height(), label->sizeHint().height()));
  // The class has no Q_OBJECT macro, so it is found by its object name and cast unchecked; no
  // other direct child of the label may use that name. A keeper for the same reference is reused,
  // so repeated calls do not pile up event filters.
  auto *keeper = static_cast<TCentredNote *>(label->findChild<QObject *>("CentredNote", Qt::FindDirectChildrenOnly));
  if (reference && (!keeper || keeper->reference_ != reference)) {
    delete keeper;
    new TCentredNote(label, reference);
  }
  placeNote(label, reference);
  label->show();
}

// The parent itself comes first, then its direct child buttons from left to right, hidden ones
// included: buttons at 80, 10 and 45 give parent, 10, 45, 80. layoutSpeedButtonRow relies on this
// layout. Buttons with equal positions keep their child order.
std::vector<QWidget *> collectSpeedButtonsSorted(QWidget *parent) {
  std::vector<QWidget *> list;
  if (!parent) return list;
  for (QObject *child : parent->children()) {
    auto *button = qobject_cast<QAbstractButton *>(child);
    if (button && !qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button)) list.push_back(button);
  }
  std::stable_sort(list.begin(), list.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
  list.insert(list.begin(), parent);
  return list;
}

void layoutSpeedButtonRow(const std::vector<QWidget *> &list) {
  if (list.size() < 2 || !appMainWindow) return;
  const QFontMetrics metrics(list[1]->font());
  const int spacing = metrics.horizontalAdvance("   ");
  std::vector<TButtonSlot> buttons;
  for (size_t i = 1; i < list.size(); ++i) {
    auto *button = qobject_cast<QAbstractButton *>(list[i]);
    TButtonSlot slot;
    // Asks whether the button would show if the parent did, so a row can be laid out before its
    // page is visible.
    slot.visible = list[i]->isVisibleTo(list[0]);
    slot.captionWidth = button ? metrics.horizontalAdvance(button->text()) : list[i]->width();
    buttons.push_back(slot);
  }
  layoutButtonSlots(buttons, spacing, list.back()->height());
  // Slot i - 1 belongs to list entry i, because entry 0 is the parent. Hidden buttons keep their
  // old geometry, and shown ones change only left edge and width.
  for (size_t i = 1; i < list.size(); ++i) {
    const TButtonSlot &slot = buttons[i - 1];
    if (slot.visible) list[i]->setGeometry(slot.left, list[i]->y(), slot.width, list[i]->height());
  }
}

void shiftControlsBelow(QWidget *parent, int fromTop, int distance) {
  if (!parent) return;
  auto *scroll = qobject_cast<QScrollArea *>(parent);
  QWidget *container = parent;
  if (scroll) {
    scroll->verticalScrollBar()->setValue(0);
    if (!scroll->widget()) return;
    container = scroll->widget();
  }
  int bottom = -1;
  for (QObject *object : container->children()) {
    auto *child = qobject_cast<QWidget *>(object);
    // Child windows are skipped because their position is not relative to the container. The
    // comparison uses the place before the move, and a control exactly at fromTop moves too.
    if (!child || child->isWindow() || child->y() < fromTop) continue;
    child->move(child->x(), child->y() + distance);
    zoomEnvironment().storeOriginalBounds(child, true);
    // QRect's bottom is one less than top plus height, hence the + 1: a control 30 high moved from
    // 100 to 140 gives 169 + 1 = 170.
    bottom = std::max(bottom, child->geometry().bottom() + 1);
  }
  // The container must reach below the lowest moved control, or the scroll area could not scroll
  // to it. If nothing moved, bottom is still -1 and the height is left alone.
  if (scroll && bottom >= 0) container->setMinimumHeight(bottom + zoomY(12));
}

void exportTableToFile(TTableGrid *grid, int32_t firstCol, int32_t firstRow, QWidget *waitWindow) {
  if (grid) exportTableToFile(static_cast<const TTable *>(grid->table), firstCol, firstRow, waitWindow);
}
