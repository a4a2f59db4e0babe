/*
 * Edits which locking systems and buildings a user sees, as two pairs of lists with buttons that
 * move entries between the visible and the hidden half. The form keeps its working copy in state:
 * a move changes state through moveRestriction, then showHalves rebuilds all four lists from it
 * and updateButtons works out which buttons apply. Save hands state to saveRestrictions, and Undo
 * loads it anew. One form is made on first use and serves later calls for other users, so
 * showRestrictions has to set the user before it loads.
 */
#include "tools/ui/DisallowFormUnitUi.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {
// Turns null by itself when the parent window deletes the form, so the next call makes a new one
// instead of using a dead pointer.
QPointer<TDisallowForm> form;

// Rows keep the order of entries. This matters because move() passes on a row number, not the id
// kept in the item: a sorted widget would no longer match state.
void fill(QListWidget *list, const TListEntries &entries) {
  list->clear();
  for (const TListEntry &entry : entries) {
    auto *item = new QListWidgetItem(toQ(entry.text), list);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(entry.id));
  }
}

// The width of the widest entry of the lists, as their items are drawn.
int widestEntry(std::initializer_list<QListWidget *> lists) {
  int widest = 0;
  for (QListWidget *list : lists) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    for (int row = 0; row < list->count(); ++row)
      widest = std::max(widest, list->itemDelegate()->sizeHint(option, list->model()->index(row, 0)).width());
  }
  return widest;
}

// Names of locking systems and buildings are often long: both lists of a
// kind take the width of its widest name, so that it is shown whole, as far
// as the screen has room for both kinds side by side.
void fitToEntries(QListWidget *visible, QListWidget *hidden) {
  const QScreen *screen = visible->screen();
  // Each kind gets half the screen less 40 pixels: 920 on a screen 1,920 wide. Without a screen
  // the limit is 600.
  const int room = screen ? screen->availableGeometry().width() / 2 - 40 : 600;
  // The text alone is not enough: the frame on both sides and the vertical scroll bar take their
  // width from the same space.
  const int need = widestEntry({visible, hidden}) + 2 * visible->frameWidth() +
                   visible->verticalScrollBar()->sizeHint().width() + 4;
  // This is a minimum only, so the layout may still give more. A need of 1,100 with room for 920
  // ends at 920 for both lists.
  for (QListWidget *list : {visible, hidden}) list->setMinimumWidth(std::min(need, room));
}
}  // namespace

TDisallowForm::TDisallowForm(QWidget *parent) : QDialog(parent) {
  setObjectName("DisallowForm");
  setWindowTitle(toQ(disallowPhrase(1)));
  auto make = [this](const char *name) {
    auto *list = new QListWidget(this);
    list->setObjectName(name);
    return list;
  };
  auto button = [this](const char *name, int32_t phrase) {
    auto *b = new QPushButton(toQ(disallowPhrase(phrase)), this);
    b->setObjectName(name);
    return b;
  };
  AllBox1 = make("AllBox1");
  DisBox1 = make("DisBox1");
  AllBox2 = make("AllBox2");
  DisBox2 = make("DisBox2");
  DisallowBtn1 = button("DisallowBtn1", 3);
  AllowBtn1 = button("AllowBtn1", 4);
  DisallowBtn2 = button("DisallowBtn2", 3);
  AllowBtn2 = button("AllowBtn2", 4);
  SaveBtn = button("SaveBtn", 5);
  UndoBtn = button("UndoBtn", 6);
  CloseBtn = button("CloseBtn", 7);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(toQ(getPhraseByIDCR(50)), this), 0, 0);
  grid->addWidget(new QLabel(toQ(termBuildings().text), this), 0, 2);
  grid->addWidget(AllBox1, 1, 0);
  grid->addWidget(AllBox2, 1, 2);
  auto *buttons1 = new QHBoxLayout;
  buttons1->addWidget(DisallowBtn1);
  buttons1->addWidget(AllowBtn1);
  auto *buttons2 = new QHBoxLayout;
  buttons2->addWidget(DisallowBtn2);
  buttons2->addWidget(AllowBtn2);
  grid->addLayout(buttons1, 2, 0);
  grid->addLayout(buttons2, 2, 2);
  grid->addWidget(new QLabel(toQ(disallowPhrase(2)), this), 3, 0);
  grid->addWidget(new QLabel(toQ(disallowPhrase(2)), this), 3, 2);
  grid->addWidget(DisBox1, 4, 0);
  grid->addWidget(DisBox2, 4, 2);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(SaveBtn);
  bottom->addWidget(UndoBtn);
  bottom->addWidget(CloseBtn);
  grid->addLayout(bottom, 5, 0, 1, 3);
  connect(DisallowBtn1, &QPushButton::clicked, this, [this] { move(true, true); });
  connect(AllowBtn1, &QPushButton::clicked, this, [this] { move(true, false); });
  connect(DisallowBtn2, &QPushButton::clicked, this, [this] { move(false, true); });
  connect(AllowBtn2, &QPushButton::clicked, this, [this] { move(false, false); });
  for (QListWidget *list : {AllBox1, DisBox1, AllBox2, DisBox2})
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] {
    // The combos elsewhere are refilled only when the save succeeded and concerned the user who is
    // logged in; another user's restrictions change nothing in them.
    if (saveRestrictions(state) && state.appliedToCurrentUser) {
      refillKeysystemCombos();
      refillBuildingFilterCombos();
    }
    updateButtons();
  });
  connect(UndoBtn, &QPushButton::clicked, this, [this] { reload(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// The user id goes into state first, because reload() takes it from there. The call returns only
// when the dialog closes.
void TDisallowForm::showRestrictions(int64_t userId) {
  state.userId = userId;
  reload();
  exec();
}

void TDisallowForm::reload() {
  // The loaded state replaces the whole old one, so unsaved moves are dropped.
  state = loadRestrictions(state.userId);
  showHalves();
}

// The lists are filled before they are measured, since fitToEntries reads their items. The buttons
// come last, because clearing a list also drops its current row.
void TDisallowForm::showHalves() {
  fill(AllBox1, state.keysystems.visible);
  fill(DisBox1, state.keysystems.hidden);
  fill(AllBox2, state.buildings.visible);
  fill(DisBox2, state.buildings.hidden);
  fitToEntries(AllBox1, DisBox1);
  fitToEntries(AllBox2, DisBox2);
  updateButtons();
}

void TDisallowForm::move(bool keysystems, bool hide) {
  // Hiding takes the row from the visible list, allowing takes it from the hidden one: move(true,
  // false) reads DisBox1 and changes state.keysystems.
  QListWidget *from = keysystems ? (hide ? AllBox1 : DisBox1) : (hide ? AllBox2 : DisBox2);
  moveRestriction(state, keysystems ? state.keysystems : state.buildings, hide, from->currentRow());
  showHalves();
}

void TDisallowForm::updateButtons() {
  DisallowBtn1->setEnabled(AllBox1->count() > 0 && AllBox1->currentRow() >= 0);
  AllowBtn1->setEnabled(DisBox1->count() > 0 && DisBox1->currentRow() >= 0);
  DisallowBtn2->setEnabled(AllBox2->count() > 0 && AllBox2->currentRow() >= 0);
  AllowBtn2->setEnabled(DisBox2->count() > 0 && DisBox2->currentRow() >= 0);
  // Save and Undo are on exactly when Close is off, so pending changes have to be saved or undone
  // before that button works.
  SaveBtn->setEnabled(state.changed);
  UndoBtn->setEnabled(state.changed);
  CloseBtn->setEnabled(!state.changed);
}

void installRestrictionsDialog() {
  showRestrictionsDialog = [](int64_t userId) {
    if (!form) {
      // The parent is the window active at the first call; later calls reuse the form with that
      // parent.
      form = new TDisallowForm(QApplication::activeWindow());
      translateForm(form);
    }
    form->showRestrictions(userId);
  };
}

// Gives nullptr until the dialog has been asked for once.
TDisallowForm *disallowForm() { return form; }
