#include "handover/ui/BasketWinUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DateUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "base/IntegerListUnit.h"
#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/BasketUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/InventoryTakingUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/ui/KeysAndHoldersFrameUnitUi.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/ZoomUnit.h"

// The widest a column of the basket grows to fit its texts: a key's name and
// its holder stand whole also at larger fonts, and one long remark does not
// push the other columns out of the window.
constexpr int basketColumnLimit = 420;

namespace {

std::string german(const char *text) { return translateText(text, lngGerman).text; }
std::string phrase(int32_t number) { return getPhraseByIDCR(number); }

QPointer<TBasketForm> form;

QPushButton *button(QWidget *owner, const char *name, const char *caption, const char *hint = nullptr) {
  auto *b = new QPushButton(toQ(german(caption)), owner);
  b->setObjectName(name);
  if (hint) b->setToolTip(toQ(german(hint)));
  return b;
}

QFrame *panel(QWidget *owner, const char *name) {
  auto *p = new QFrame(owner);
  p->setObjectName(name);
  return p;
}

int64_t chosenId(const QComboBox *combo) {
  return combo->currentIndex() >= 0 ? combo->currentData().toLongLong() : 0;
}

}  // namespace

// ---- the grid ----

TBasketGrid::TBasketGrid(QWidget *owner) : TTableGrid(owner) {
  setObjectName("BasketGrid");
  rangeSelect = true;
  fixedRows = 1;
  setEditTriggers(QAbstractItemView::DoubleClicked);
  OnCellEdited = [this](TTableGrid *, int col, int row, std::string &text, bool &accept) {
    const TBasketTable *t = getBasketTable();
    // Engraving, quantity, deadline and remark are edited in place.
    accept = t && (col == 2 || col == 3 || col == 5 || col == 7) && t->acceptsCellText(col, row, text);
  };
  // A text typed into a cell (a deadline into the narrow "Frist" column) is
  // shown whole: the columns are fitted to the texts again.
  connect(model(), &QAbstractItemModel::dataChanged, this, [this] { autoSizeColumns(true, basketColumnLimit); });
}

TBasketTable *TBasketGrid::getBasketTable() const { return dynamic_cast<TBasketTable *>(table); }

TBasketRow *TBasketGrid::getBasketTableRow(int32_t row) const {
  const TBasketTable *t = getBasketTable();
  return t ? t->basketRow(row) : nullptr;
}

bool TBasketGrid::hasAnyItems() const {
  const TBasketTable *t = getBasketTable();
  return t && t->hasAnyItems();
}

bool TBasketGrid::makeStatistics(TBasketStatisticsRec &marked, TBasketStatisticsRec &unmarked) const {
  const TBasketTable *t = getBasketTable();
  if (!t) return false;
  auto rows = getSelectedRows();
  t->makeStatistics(rows.get(), marked, unmarked);
  return true;
}

bool TBasketGrid::assignCabinets_markedRows(int64_t cabinet) {
  TBasketTable *t = getBasketTable();
  auto rows = getSelectedRows();
  if (!t || !t->assignCabinets(rows.get(), cabinet)) return false;
  refreshFromTable(true);
  return true;
}

void TBasketGrid::changeEvent(QEvent *event) {
  TTableGrid::changeEvent(event);
  // The column titles are drawn in the rows' font: a window made while a
  // zoom is in force would otherwise show them at the normal size.
  if (event->type() == QEvent::FontChange) horizontalHeader()->setFont(font());
}

// ---- the window ----

TBasketForm::TBasketForm(QWidget *owner) : QWidget(owner, Qt::Tool) {
  setObjectName("BasketForm");
  setWindowTitle(toQ(german("Gemerkte Datensätze / Warenkorb")));
  auto *outer = new QVBoxLayout(this);

  TopPanel = panel(this, "TopPanel");
  auto *top = new QHBoxLayout(TopPanel);
  AddBtn = button(TopPanel, "AddBtn", "Hinzufügen", "den im Hauptfenster ausgewählten Eintrag zum Warenkorb hinzufügen");
  GotoBtn = button(TopPanel, "GotoBtn", "Anzeigen", "einen ausgewählten Listeneintrag im Hauptfenster anzeigen");
  DelBtn = button(TopPanel, "DelBtn", "Entfernen", "markierte Zeilen aus Warenkorb entfernen");
  BiggerWinBtn = button(TopPanel, "BiggerWinBtn", "Fenster breiter");
  auto *hint = new QLabel(toQ(german("Sie können in jeder Zeile eine Kennung, Menge und Übergabe-Bemerkung eingeben "
                                   "(Doppelklick in Zelle)")),
                          TopPanel);
  hint->setWordWrap(true);
  for (QWidget *w : std::initializer_list<QWidget *>{AddBtn, GotoBtn, DelBtn, hint, BiggerWinBtn}) top->addWidget(w);
  outer->addWidget(TopPanel);

  grid = new TBasketGrid(this);
  grid->setTable(basketTable(), false, true);
  outer->addWidget(grid, 1);

  CabinetPanel = panel(this, "CabinetPanel");
  auto *cab = new QHBoxLayout(CabinetPanel);
  cab->addWidget(new QLabel(toQ(german("Schrank auswählen")), CabinetPanel));
  CabCombo = new QComboBox(CabinetPanel);
  CabCombo->setObjectName("CabCombo");
  SetCabinetBtn = button(CabinetPanel, "SetCabinetBtn", "Entnahme-Schrank zuweisen",
                         "den markierten Zeilen einen Schrank zuordnen");
  cab->addWidget(CabCombo, 1);
  cab->addWidget(SetCabinetBtn);
  outer->addWidget(CabinetPanel);

  ButtonsPanel = panel(this, "ButtonsPanel");
  auto *btns = new QHBoxLayout(ButtonsPanel);
  // The hint wraps, so that a larger font keeps the buttons beside it on a
  // small screen.
  auto *markHint = new QLabel(
      toQ(german("Gewünschte Zeilen markieren: [Strg]+A für alle, oder Mehrfachauswahl mit [Strg] + Mausklick")),
      ButtonsPanel);
  markHint->setWordWrap(true);
  btns->addWidget(markHint, 1);
  ModeToPersonBtn = button(ButtonsPanel, "ModeToPersonBtn", "an eine Person ausgeben",
                           "die markierten Einträge an eine Person ausgeben");
  ModeToBunchBtn = button(ButtonsPanel, "ModeToBunchBtn", "an ein Schlüsselbund hängen",
                          "die markierten Schlüssel einem Schlüsselbund hinzufügen");
  ReturnBtn = button(ButtonsPanel, "ReturnBtn", "Rücknahme");
  btns->addWidget(ModeToPersonBtn);
  btns->addWidget(ModeToBunchBtn);
  btns->addWidget(ReturnBtn);
  outer->addWidget(ButtonsPanel);

  IssuePanel = panel(this, "IssuePanel");
  // Two rows: who and when above, the print choices and the commands below,
  // so that the panel fits a small screen at a larger font.
  auto *issueRows = new QVBoxLayout(IssuePanel);
  auto *issue = new QHBoxLayout;
  auto *issueCommands = new QHBoxLayout;
  issueRows->addLayout(issue);
  issueRows->addLayout(issueCommands);
  ActionLabel = new QLabel(IssuePanel);
  ActionLabel->setObjectName("ActionLabel");
  QFont bold = ActionLabel->font();
  bold.setBold(true);
  ActionLabel->setFont(bold);
  NewOwnerCombo = new QComboBox(IssuePanel);
  NewOwnerCombo->setObjectName("NewOwnerCombo");
  DateLabel = new QLabel(IssuePanel);
  DateLabel->setObjectName("DateLabel");
  DateEd = new QLineEdit(IssuePanel);
  DateEd->setObjectName("DateEd");
  DateEd->setMaxLength(17);
  DateEd->setMinimumWidth(101);
  DateUpBtn = new QToolButton(IssuePanel);
  DateUpBtn->setArrowType(Qt::UpArrow);
  DateDownBtn = new QToolButton(IssuePanel);
  DateDownBtn->setArrowType(Qt::DownArrow);
  PrintSingleCheck = new QCheckBox(toQ(german("Einzelquittung")), IssuePanel);
  PrintSingleCheck->setObjectName("PrintSingleCheck");
  PrintOverviewCheck = new QCheckBox(toQ(german("Ausleihübersicht")), IssuePanel);
  PrintOverviewCheck->setObjectName("PrintOverviewCheck");
  PrintOverviewCheck->setChecked(true);
  OverviewForAllCheck = new QCheckBox(toQ(german("listet alle Schlüssel")), IssuePanel);
  OverviewForAllCheck->setObjectName("OverviewForAllCheck");
  OverviewForAllCheck->setChecked(true);
  ApplyBtn = button(IssuePanel, "ApplyBtn", "Ausführen");
  CancelBtn = button(IssuePanel, "CancelBtn", "Abbrechen");
  auto *labelNew = new QLabel(toQ(german("neuer Besitzer")), IssuePanel);
  for (QWidget *w : std::initializer_list<QWidget *>{ActionLabel, labelNew, NewOwnerCombo, DateLabel, DateEd, DateUpBtn,
                                                     DateDownBtn})
    issue->addWidget(w, w == NewOwnerCombo ? 1 : 0);
  for (QWidget *w : std::initializer_list<QWidget *>{PrintSingleCheck, PrintOverviewCheck, OverviewForAllCheck})
    issueCommands->addWidget(w);
  issueCommands->addStretch(1);
  issueCommands->addWidget(ApplyBtn);
  issueCommands->addWidget(CancelBtn);
  outer->addWidget(IssuePanel);
  IssuePanel->hide();

  connect(grid, &TTableGrid::rowClicked, this, [this] { updateButtons(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] {
    if (const int64_t id = currentRecordIdOfActivePage()) {
      basketTable()->addRecord(id, "", 0, false, 0);
      refresh();
    }
  });
  connect(GotoBtn, &QPushButton::clicked, this, [this] {
    if (const TBasketRow *r = grid->getBasketTableRow(grid->currentRow()); r && r->itemId) gotoRecord(r->itemId, true);
  });
  connect(DelBtn, &QPushButton::clicked, this, [this] {
    auto rows = grid->getSelectedRows();
    basketTable()->deleteDataRows(rows.get());
    grid->clearMarks();
    refresh();
  });
  connect(BiggerWinBtn, &QPushButton::clicked, this, [this] {
    // 200 pixels wider (at least 1000, at most the work area), moved left as
    // far as needed to stay on the work area, columns fitted.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int w = std::min(area.width(), std::max(1000, width() + zoomX(200)));
    resize(w, height());
    if (x() + w > area.right()) move(std::max(area.left(), area.right() - w), y());
    zoomEnvironment().storeOriginalBounds(this, true);
    // The grid takes the window's new width first; then the last column
    // reaches across it, as when the window opened.
    layout()->activate();
    grid->autoSizeColumns(true, basketColumnLimit);
  });
  // "Vorherige Rücknahmen hinzufügen": only while returns are remembered.
  auto *memorized = new QAction(toQ(german("Vorherige Rücknahmen hinzufügen")), grid);
  memorized->setObjectName("AddMemorizedReturns1");
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid->addAction(memorized);
  connect(memorized, &QAction::triggered, this, [this] {
    if (basketTable()->addRememberedReturns() > 0) {
      growForRows();
      refresh();
    }
  });
  memorizedAction_ = memorized;
  connect(SetCabinetBtn, &QPushButton::clicked, this, [this] { grid->assignCabinets_markedRows(chosenId(CabCombo)); });
  connect(ModeToPersonBtn, &QPushButton::clicked, this, [this] { setMode(1); });
  connect(ModeToBunchBtn, &QPushButton::clicked, this, [this] { setMode(2); });
  connect(ReturnBtn, &QPushButton::clicked, this, [this] { setMode(3); });
  connect(CancelBtn, &QPushButton::clicked, this, &TBasketForm::CancelBtnClick);
  connect(ApplyBtn, &QPushButton::clicked, this, &TBasketForm::ApplyBtnClick);
  connect(PrintSingleCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PrintOverviewCheck->setChecked(false);
  });
  connect(PrintOverviewCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PrintSingleCheck->setChecked(false);
  });
  connect(DateEd, &QLineEdit::textChanged, this, [this](const QString &text) {
    TPackedDate date = 0;
    std::string dateTime;
    const std::string t = text.trimmed().toStdString();
    const bool valid = t.empty() || parseHandoverDateTime(t, date, dateTime);
    DateEd->setStyleSheet(valid ? "background-color: #FFFFD0;" : "background-color: #FFA0A0;");
  });
  auto step = [this](int days) {
    const std::string t = DateEd->text().trimmed().toStdString();
    TPackedDate date = strToPackedDate(t.substr(0, t.find(' ')), true, false);
    if (date == 0) date = getTodayPacked();
    else {
      int y = 0, m = 0, d = 0;
      decodeDate(encodeDate(packedYear(date), packedMonth(date), packedDay(date)) + days, y, m, d);
      date = packDate(y, m, d);
    }
    DateEd->setText(toQ(formatPackedDate ? formatPackedDate(date) : packedDateToStrDMY(date)));
  };
  connect(DateUpBtn, &QToolButton::clicked, this, [step] { step(1); });
  connect(DateDownBtn, &QToolButton::clicked, this, [step] { step(-1); });
  installEventFilter(this);
  grid->installEventFilter(this);
  resize(900, 300);
  zoomFormOrFrame(this, 1);
  refresh();
}

bool TBasketForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_A && key->modifiers() & Qt::ControlModifier) {
      grid->markAllRows();
      updateButtons();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      if (QWidget *main = parentWidget()) main->activateWindow();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TBasketForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The date field keeps the font it had when its colour sheet was set;
  // every new font of the window (a zoom step) is handed to it.
  if (event->type() == QEvent::FontChange && DateEd) DateEd->setFont(font());
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !grid->hasAnyItems() && isVisible()) hide();
}

void TBasketForm::fillOwners(uint8_t recordClass, int64_t preselect) {
  NewOwnerCombo->clear();
  for (const auto &[name, id] : basketOwnerChoices(recordClass))
    NewOwnerCombo->addItem(toQ(name), QVariant::fromValue<qlonglong>(id));
  NewOwnerCombo->setCurrentIndex(NewOwnerCombo->findData(QVariant::fromValue<qlonglong>(preselect)));
}

void TBasketForm::refillCombos() {
  const int64_t cabinet = chosenId(CabCombo);
  CabCombo->clear();
  TItemList ids;
  if (DB) DB->getIdsOfClass(8, &ids);
  std::string name;
  for (int64_t id : ids) {
    DB->getDisplayText(name, id);
    CabCombo->addItem(toQ(name), QVariant::fromValue<qlonglong>(id));
  }
  CabCombo->setCurrentIndex(CabCombo->findData(QVariant::fromValue<qlonglong>(cabinet)));
  if (mode == 1 || mode == 2) fillOwners(mode == 1 ? 5 : 14, chosenId(NewOwnerCombo));
}

void TBasketForm::setMode(int32_t newMode) {
  mode = newMode;
  const bool wasDisabled = !PrintOverviewCheck->isEnabled();
  if (mode == 1) {
    ActionLabel->setText(toQ(phrase(241)));
    fillOwners(5, currentRecordIdOfClass(5));
    NewOwnerCombo->setEnabled(true);
    DateLabel->setText(toQ(phrase(254)));
    PrintOverviewCheck->setText(toQ(phrase(252)));
    PrintOverviewCheck->setEnabled(true);
    if (wasDisabled) PrintOverviewCheck->setChecked(true);
    OverviewForAllCheck->setEnabled(true);
    OverviewForAllCheck->show();
    PrintSingleCheck->setEnabled(true);
  } else if (mode == 2) {
    ActionLabel->setText(toQ(phrase(242)));
    fillOwners(14, currentRecordIdOfClass(14));
    NewOwnerCombo->setEnabled(true);
    DateLabel->setText(toQ(phrase(254)));
    PrintOverviewCheck->setText(toQ(phrase(252)));
    PrintOverviewCheck->setEnabled(false);
    PrintOverviewCheck->setChecked(false);
    OverviewForAllCheck->hide();
    PrintSingleCheck->setEnabled(false);
    PrintSingleCheck->setChecked(false);
  } else {
    ActionLabel->setText(toQ(phrase(248)));
    NewOwnerCombo->clear();
    NewOwnerCombo->addItem(toQ(phrase(250)), QVariant::fromValue<qlonglong>(0));
    NewOwnerCombo->setEnabled(false);
    DateLabel->setText(toQ(phrase(251)));
    PrintOverviewCheck->setText(toQ(phrase(253)));
    PrintOverviewCheck->setEnabled(true);
    if (wasDisabled) PrintOverviewCheck->setChecked(true);
    OverviewForAllCheck->hide();
    PrintSingleCheck->setEnabled(true);
  }
  DateEd->setText(toQ(formatPackedDate ? formatPackedDate(getTodayPacked()) : packedDateToStrDMY(getTodayPacked())));
  TopPanel->hide();
  CabinetPanel->hide();
  ButtonsPanel->hide();
  IssuePanel->show();
}

void TBasketForm::CancelBtnClick() {
  mode = 0;
  IssuePanel->hide();
  TopPanel->show();
  CabinetPanel->show();
  ButtonsPanel->show();
}

void TBasketForm::ApplyBtnClick() {
  if (!grid->hasAnyItems() || !checkReadyForCommand() || warnIfInputActive() || transferPage().isTransferOpen(true))
    return;
  // No second run while events are pumped under the wait panel.
  ApplyBtn->setEnabled(false);
  uiHooks().processMessages();
  reloadDBAndRefreshIfChanged();
  TBasketApplyInput input;
  input.mode = mode;
  input.owner = mode == 3 ? 0 : chosenId(NewOwnerCombo);
  input.dateText = DateEd->text().toStdString();
  input.printSingle = PrintSingleCheck->isChecked();
  input.printOverview = PrintOverviewCheck->isChecked();
  input.overviewForAll = OverviewForAllCheck->isChecked();
  auto rows = grid->getSelectedRows();
  for (int32_t i = 0; rows && i < rows->count(); ++i) input.marked.push_back(rows->get(i));
  TBasketApply run(basketTable(), input);
  run.whenEmptied = [this] { hide(); };
  // The window stays above the main window, where the receipt's print choice
  // opens: with rows left it steps back while the receipt is made and comes
  // back where it was.
  QRect steppedBackFrom;
  run.whenPrinting = [this, &steppedBackFrom] {
    if (!isVisible()) return;
    steppedBackFrom = geometry();
    hide();
  };
  while (run.run()) {
    const auto &p = run.pending();
    run.answer(askWithCustomButtons(p.text, p.buttons.size() > 0 ? p.buttons[0] : "",
                                    p.buttons.size() > 1 ? p.buttons[1] : "", "", true));
  }
  if (run.markedAll()) grid->markAllRows();
  if (run.showCabinetPanel()) CabinetPanel->show();
  if (run.executed()) {
    grid->clearMarks();
    refresh();
    CancelBtnClick();
    if (run.hideWindow()) hide();
  }
  if (steppedBackFrom.isValid() && grid->hasAnyItems() && !isVisible()) {
    setGeometry(steppedBackFrom);
    show();
    raise();
  }
  ApplyBtn->setEnabled(true);
}

void TBasketForm::refresh() {
  grid->refreshFromTable(true);
  updateButtons();
}

void TBasketForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  BiggerWinBtn->setVisible(width() < 1200);
}

void TBasketForm::updateButtons() {
  if (memorizedAction_) memorizedAction_->setEnabled(rememberedReturns && rememberedReturns->count() > 0);
  auto rows = grid->getSelectedRows();
  const bool marked = rows && rows->count() > 0;
  DelBtn->setEnabled(marked);
  GotoBtn->setEnabled(marked);
}

void TBasketForm::growForRows() {
  const int rows = std::clamp(basketTable()->count(), 6, 20);
  int height = 24 * rows + 40;
  for (QWidget *p : std::initializer_list<QWidget *>{TopPanel, CabinetPanel, ButtonsPanel, IssuePanel})
    if (p->isVisible()) height += p->sizeHint().height();
  if (this->height() < height) {
    resize(width(), height);
    zoomEnvironment().storeOriginalBounds(this, true);
  }
}

// ---- operations for the program ----

TBasketForm *basketForm() { return form; }

namespace {

TBasketForm *makeForm() {
  if (!form) form = new TBasketForm(vaultraForm ? static_cast<QWidget *>(vaultraForm.data()) : nullptr);
  return form;
}

// Beside the main window, inside the screen's work area.
void place(TBasketForm *f) {
  QWidget *main = f->parentWidget();
  QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Showing lays the window out to at least its size hint: place it at that
  // size, or it reaches past the screen's edge.
  f->resize(f->size().expandedTo(f->sizeHint()));
  // The size given here is the one the next zoom step scales.
  zoomEnvironment().storeOriginalBounds(f, true);
  QPoint at = main ? main->geometry().topRight() - QPoint(f->width(), -40) : area.topLeft();
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - f->width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - f->height())));
  f->move(at);
}

// Combos filled, placed and shown, the columns then fitted to the grid's
// width. A window made or filled while hidden fitted them to a grid not yet
// laid out, and its last column would not reach across.
void showPlaced(TBasketForm *f) {
  f->refillCombos();
  place(f);
  f->show();
  f->grid->autoSizeColumns(true, basketColumnLimit);
}

}  // namespace

void showBasket() {
  TBasketForm *f = makeForm();
  if (f->isVisible()) return;
  showPlaced(f);
  f->raise();
  if (f->grid->hasAnyItems() && f->parentWidget()) f->parentWidget()->activateWindow();
}

void hideBasket() {
  if (form && form->isVisible()) form->hide();
}

void toggleBasket() {
  if (form && form->isVisible()) hideBasket();
  else showBasket();
}

TBasketTable *getBasketTableOf(bool createWindow) {
  if (createWindow) makeForm();
  return form ? basketTable() : nullptr;
}

namespace {

// After rows were added: the grid shows them, the window grows, and shows when asked.
void afterAdding(bool added, bool show) {
  if (added) {
    TBasketForm *f = makeForm();
    // Grown first: the columns are then fitted to the grid's new height, and
    // a scroll bar only the smaller grid needed leaves no gap at the right.
    f->growForRows();
    f->refresh();
  }
  if (show) showBasket();
}

}  // namespace

TBasketRow *addRecordToBasket(int64_t record, const std::string &engraving, int64_t cabinet, bool show) {
  TBasketRow *row = basketTable()->addRecord(record, engraving, cabinet, false, 0);
  if (row) afterAdding(true, show);
  return row;
}

TBasketRow *addHoldingToBasket(const TOwnerInfo *entry, bool show) {
  TBasketRow *row = basketTable()->addHolding(entry);
  if (row) afterAdding(true, show);
  return row;
}

void addReturnsOfPerson(const TDoneTransfersList *list, bool show) {
  afterAdding(basketTable()->addReturnsOfPerson(list) > 0, show);
}

void clearBasket() {
  if (!form) return;
  basketTable()->clearDataRows();
  form->refresh();
}

void rewriteBasketHeader() {
  // The table outlives its window: its heading follows the language even
  // while no window shows it.
  basketTable()->writeHeader();
  if (!form) return;
  // The window's captions are made in the language in force when it is built.
  // Unless a handover is being prepared in it, it is built again in the new
  // language; its rows live in the table and stay.
  if (form->mode != 0) {
    form->refresh();
    return;
  }
  const bool shown = form->isVisible();
  const QRect where = form->geometry();
  delete form.data();
  if (!shown) return;
  TBasketForm *f = makeForm();
  f->setGeometry(where);
  showPlaced(f);
}

namespace {

class TBasketServices : public THandoverServices {
 public:
  void showBasketWindow() override { showBasket(); }
  void hideBasketWindow() override { hideBasket(); }
  void toggleBasketWindow() override { toggleBasket(); }
  void retranslateBasketWindow() override { rewriteBasketHeader(); }
  bool basketWindowVisible() const override { return form && form->isVisible(); }
  void refreshBasketWindow() override {
    if (form && form->isVisible()) form->refillCombos();
  }
  bool addRecordToBasket(int64_t id, bool show) override { return ::addRecordToBasket(id, "", 0, show) != nullptr; }
  bool addHoldingToBasket(const TOwnerInfo *holding, bool show) override {
    return ::addHoldingToBasket(holding, show) != nullptr;
  }
  bool showKeyBox() override {
    ::showKeyBox();
    return true;
  }
  int64_t showBarcodeWindow(int64_t id) override { return ::showBarcodeWindow(id); }
  void exportInventoryTemplate() override { ::exportInventoryTemplate(); }
  void importInventoryFigures() override { importInventoryTaking(); }
  void runKeysAndHoldersWindow(int64_t &keyId, int64_t &personId) override {
    ::runKeysAndHoldersWindow(keyId, personId);
  }
  void retranslateKeysAndHoldersWindow() override { retranslateKeysAndHoldersWindows(); }
};

}  // namespace

void installBasketServices() {
  static TBasketServices services;
  handoverServices = &services;
}
