#include "handover/ui/FrameTransferUnitUi.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "handover/FrameTransferUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"

namespace {

// The actions of the six buttons, in their order on the page.
constexpr std::array<int32_t, 6> kActions = {2, 3, 4, 5, 6, 1};
constexpr std::array<const char *, 6> kButtonNames = {"IssueBtn", "ReturnBtn", "DamagedBtn",
                                                      "LostBtn",  "FoundBtn",  "OrderBtn"};
constexpr std::array<const char *, 6> kCaptions = {"Ausgabe", "Rücknahme", "Defekt",
                                                   "Verlust", "Wiedergefunden", "Nachlieferung"};

std::string german(const char *text) { return translateText(text, lngGerman).text; }

// The colours of the validation states (RGB).
QString fieldStyle(TFieldState state) {
  switch (state) {
    case fsEditable: return "background-color: #FFFFD0;";
    case fsInvalid: return "background-color: #FFA0A0;";
    case fsReadOnly: return "background-color: #FFFFFF;";
    default: return "background-color: #C0C0C0;";
  }
}

void showField(QLineEdit *edit, const std::string &text, TFieldState state) {
  if (edit->text() != toQ(text)) edit->setText(toQ(text));
  edit->setEnabled(state != fsDisabled);
  edit->setReadOnly(state == fsReadOnly || state == fsDisabled);
  edit->setStyleSheet(fieldStyle(state));
}

void showChoice(QComboBox *combo, const TOwnerChoice &choice) {
  combo->clear();
  for (const auto &[text, id] : choice.entries) combo->addItem(toQ(text), QVariant::fromValue<qlonglong>(id));
  combo->setCurrentIndex(choice.selected);
  combo->setEnabled(choice.enabled);
  // The field colour is for the box alone: its open list is a plain list,
  // or every holder in it would read as a wrong entry. The box hands its
  // colours to the list, so the plain ones are named for the list; the
  // highlighted entry keeps the highlight colours.
  const QPalette plain = QApplication::palette(combo->view());
  combo->setStyleSheet(QString("QComboBox { %1 }"
                               " QComboBox QAbstractItemView { background-color: %2; color: %3; }"
                               " QComboBox::item:selected { background-color: palette(highlight);"
                               " color: palette(highlighted-text); }")
                           .arg(fieldStyle(choice.enabled ? choice.state : fsDisabled),
                                plain.color(QPalette::Base).name(), plain.color(QPalette::Text).name()));
  // A choice box given a sheet (and one shown the first time) falls back to
  // the program's plain font, even one set on it: it takes its row's again.
  combo->setFont(combo->parentWidget()->font());
}

QToolButton *arrow(QWidget *owner, Qt::ArrowType type, const char *name) {
  auto *b = new QToolButton(owner);
  b->setArrowType(type);
  b->setObjectName(name);
  b->setAutoRepeat(true);
  return b;
}

// A field coloured by a style sheet does not inherit the page's font: the
// sheet gives it the program's plain font when the field is first shown,
// and a later font of the page does not reach it. A caption made bold keeps
// its own. So the page's font is handed to them as soon as they are made,
// and again whenever it changes (a zoom step reaches the page as a new
// font). The choice boxes take it again after each sheet (showChoice).
class TPageFontHandOver : public QObject {
 public:
  explicit TPageFontHandOver(TFrameTransfer *page) : QObject(page), page_(page) {
    page->installEventFilter(this);
    handOver();
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == page_ && event->type() == QEvent::FontChange) handOver();
    return false;
  }

 private:
  void handOver() {
    const QFont font = page_->font();
    for (QWidget *w : page_->findChildren<QWidget *>())
      if (!w->styleSheet().isEmpty()) w->setFont(font);
    for (QLabel *caption : page_->actionCaptions) {
      if (!caption) continue;
      QFont bold = font;
      bold.setBold(caption->font().bold());
      caption->setFont(bold);
    }
  }
  TFrameTransfer *page_;
};

}  // namespace

TFrameTransfer::TFrameTransfer(QWidget *owner) : QFrame(owner) {
  setObjectName("FrameTransfer");
  auto *outer = new QHBoxLayout(this);
  auto *left = new QVBoxLayout();
  outer->addLayout(left, 1);

  auto *actions = new QGridLayout();
  for (size_t i = 0; i < kActions.size(); ++i) {
    auto *panel = new QFrame(this);
    panel->setObjectName(QString(kButtonNames[i]).replace("Btn", "Panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    // The button and the caption that stands for it while a handover is
    // open share one place and both keep it while hidden: the panel keeps
    // its size, and the input box below does not move.
    auto *cell = new QGridLayout(panel);
    actionButtons[i] = new QPushButton(panel);
    actionButtons[i]->setObjectName(kButtonNames[i]);
    actionCaptions[i] = new QLabel(panel);
    actionCaptions[i]->setAlignment(Qt::AlignCenter);
    for (QWidget *w : std::initializer_list<QWidget *>{actionButtons[i], actionCaptions[i]}) {
      QSizePolicy keepPlace = w->sizePolicy();
      keepPlace.setRetainSizeWhenHidden(true);
      w->setSizePolicy(keepPlace);
      cell->addWidget(w, 0, 0);
    }
    actionPanels[i] = panel;
    actions->addWidget(panel, static_cast<int>(i / 3), static_cast<int>(i % 3));
    connect(actionButtons[i], &QPushButton::clicked, this, [this, i] { actionClicked(static_cast<int32_t>(i)); });
  }
  left->addLayout(actions);

  TransferGroupBox = new QGroupBox(this);
  TransferGroupBox->setObjectName("TransferGroupBox");
  auto *grid = new QGridLayout(TransferGroupBox);
  auto edit = [this](const char *name, int maxLength) {
    auto *e = new QLineEdit(TransferGroupBox);
    e->setObjectName(name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
  };
  TransferKeyEd = edit("TransferKeyEd", 0);
  TransferCopyIdEd = edit("TransferCopyIdEd", 100);
  OldOwnerCombo = new QComboBox(TransferGroupBox);
  OldOwnerCombo->setObjectName("OldOwnerCombo");
  NewOwnerCombo = new QComboBox(TransferGroupBox);
  NewOwnerCombo->setObjectName("NewOwnerCombo");
  TransferGoOldOwnerBtn = new QPushButton("...", TransferGroupBox);
  TransferGoOldOwnerBtn->setObjectName("TransferGoOldOwnerBtn");
  TransferGoNewOwnerBtn = new QPushButton("...", TransferGroupBox);
  TransferGoNewOwnerBtn->setObjectName("TransferGoNewOwnerBtn");
  DateEd = edit("DateEd", 17);
  LimitEd = edit("LimitEd", 11);
  TransferUserEd = edit("TransferUserEd", 0);
  TransferGoUserBtn = new QPushButton("...", TransferGroupBox);
  TransferGoUserBtn->setObjectName("TransferGoUserBtn");
  TransferGoUserBtn->hide();
  RemarkEd = edit("RemarkEd", 127);
  OldQtyEd = edit("OldQtyEd", 0);
  AdjustQtyEd = edit("AdjustQtyEd", 3);
  NewQtyEd = edit("NewQtyEd", 0);
  SignLabel = new QLabel(TransferGroupBox);
  SignLabel->setObjectName("SignLabel");
  DateUpBtn = arrow(TransferGroupBox, Qt::UpArrow, "TransferDateUpBtn");
  DateDownBtn = arrow(TransferGroupBox, Qt::DownArrow, "TransferDateDownBtn");
  LimitUpBtn = arrow(TransferGroupBox, Qt::UpArrow, "TransferLimitUpBtn");
  LimitDownBtn = arrow(TransferGroupBox, Qt::DownArrow, "TransferLimitDownBtn");
  QtyUpBtn = arrow(TransferGroupBox, Qt::UpArrow, "TransferQuantityUpBtn");
  QtyDownBtn = arrow(TransferGroupBox, Qt::DownArrow, "TransferQuantityDownBtn");
  ReceiptCheck = new QCheckBox(TransferGroupBox);
  ReceiptCheck->setObjectName("ReceiptCheck");
  OverviewCheck = new QCheckBox(TransferGroupBox);
  OverviewCheck->setObjectName("OverviewCheck");
  SigPadCheck = new QCheckBox(TransferGroupBox);
  SigPadCheck->setObjectName("SigPadCheck");
  TransferApplyBtn = new QPushButton(TransferGroupBox);
  TransferApplyBtn->setObjectName("TransferApplyBtn");
  TransferCancelBtn = new QPushButton(TransferGroupBox);
  TransferCancelBtn->setObjectName("TransferCancelBtn");

  int r = 0;
  auto label = [&](const char *name) {
    auto *l = new QLabel(TransferGroupBox);
    l->setObjectName(name);
    grid->addWidget(l, r, 0);
    return l;
  };
  label("KeyLabel");
  grid->addWidget(TransferKeyEd, r++, 1, 1, 4);
  label("CopyIdLabel");
  grid->addWidget(TransferCopyIdEd, r++, 1, 1, 4);
  label("OldOwnerLabel");
  grid->addWidget(OldOwnerCombo, r, 1, 1, 3);
  grid->addWidget(TransferGoOldOwnerBtn, r++, 4);
  label("NewOwnerLabel");
  grid->addWidget(NewOwnerCombo, r, 1, 1, 3);
  grid->addWidget(TransferGoNewOwnerBtn, r++, 4);
  label("DateLabel");
  grid->addWidget(DateEd, r, 1, 1, 2);
  grid->addWidget(DateUpBtn, r, 3);
  grid->addWidget(DateDownBtn, r++, 4);
  label("LimitLabel");
  grid->addWidget(LimitEd, r, 1, 1, 2);
  grid->addWidget(LimitUpBtn, r, 3);
  grid->addWidget(LimitDownBtn, r++, 4);
  label("UserLabel");
  grid->addWidget(TransferUserEd, r, 1, 1, 3);
  grid->addWidget(TransferGoUserBtn, r++, 4);
  label("RemarkLabel");
  grid->addWidget(RemarkEd, r++, 1, 1, 4);
  label("QtyLabel");
  auto *qty = new QHBoxLayout();
  for (QWidget *w : std::initializer_list<QWidget *>{OldQtyEd, SignLabel, AdjustQtyEd, QtyUpBtn, QtyDownBtn, NewQtyEd})
    qty->addWidget(w);
  grid->addLayout(qty, r++, 1, 1, 4);
  // The pad's box shows for issues only; its place is kept while it is
  // hidden, so that the boxes before it do not move when it comes and goes.
  QSizePolicy keepPlace = SigPadCheck->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  SigPadCheck->setSizePolicy(keepPlace);
  auto *checks = new QHBoxLayout();
  checks->addWidget(ReceiptCheck);
  checks->addWidget(OverviewCheck);
  checks->addWidget(SigPadCheck);
  grid->addLayout(checks, r++, 0, 1, 5);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(TransferApplyBtn);
  buttons->addWidget(TransferCancelBtn);
  grid->addLayout(buttons, r++, 0, 1, 5);
  left->addWidget(TransferGroupBox);
  left->addStretch(1);
  // Tab goes row by row as the fields stand, each spin button after its field.
  QWidget *previous = nullptr;
  for (QWidget *w : std::initializer_list<QWidget *>{
           TransferKeyEd, TransferCopyIdEd, OldOwnerCombo, TransferGoOldOwnerBtn, NewOwnerCombo,
           TransferGoNewOwnerBtn, DateEd, DateUpBtn, DateDownBtn, LimitEd, LimitUpBtn, LimitDownBtn, TransferUserEd,
           TransferGoUserBtn, RemarkEd, OldQtyEd, AdjustQtyEd, QtyUpBtn, QtyDownBtn, NewQtyEd, ReceiptCheck,
           OverviewCheck, SigPadCheck, TransferApplyBtn, TransferCancelBtn}) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  }

  TTransferPage &page = transferPage();
  auto after = [this] { sync(); };
  connect(DateEd, &QLineEdit::textEdited, this, [&page, after](const QString &t) { page.dateChanged(fromQ(t)); after(); });
  connect(DateEd, &QLineEdit::editingFinished, this, [this, &page, after] {
    if (!syncing_ && page.isOpen()) { page.dateExit(); after(); }
  });
  connect(LimitEd, &QLineEdit::textEdited, this,
          [&page, after](const QString &t) { page.deadlineChanged(fromQ(t)); after(); });
  connect(LimitEd, &QLineEdit::editingFinished, this, [this, &page, after] {
    if (!syncing_ && page.isOpen()) { page.deadlineExit(); after(); }
  });
  connect(AdjustQtyEd, &QLineEdit::textEdited, this,
          [&page, after](const QString &t) { page.quantityChanged(fromQ(t)); after(); });
  connect(TransferCopyIdEd, &QLineEdit::textEdited, this, [&page](const QString &t) { page.copyIdText = fromQ(t); });
  connect(RemarkEd, &QLineEdit::textEdited, this, [&page](const QString &t) { page.remarkText = fromQ(t); });
  connect(DateUpBtn, &QToolButton::clicked, this, [&page, after] { page.dateUpDown(true); after(); });
  connect(DateDownBtn, &QToolButton::clicked, this, [&page, after] { page.dateUpDown(false); after(); });
  connect(LimitUpBtn, &QToolButton::clicked, this, [&page, after] { page.deadlineUpDown(true); after(); });
  connect(LimitDownBtn, &QToolButton::clicked, this, [&page, after] { page.deadlineUpDown(false); after(); });
  connect(QtyUpBtn, &QToolButton::clicked, this, [&page, after] { page.quantityUpDown(true); after(); });
  connect(QtyDownBtn, &QToolButton::clicked, this, [&page, after] { page.quantityUpDown(false); after(); });
  stepWithArrowKeys(DateEd, DateUpBtn, DateDownBtn);
  stepWithArrowKeys(LimitEd, LimitUpBtn, LimitDownBtn);
  stepWithArrowKeys(AdjustQtyEd, QtyUpBtn, QtyDownBtn);
  connect(OldOwnerCombo, QOverload<int>::of(&QComboBox::activated), this,
          [&page](int index) { page.source.selected = index; });
  connect(NewOwnerCombo, QOverload<int>::of(&QComboBox::activated), this,
          [&page, after](int index) { page.destinationSelected(index); after(); });
  connect(ReceiptCheck, &QCheckBox::toggled, this, [this, &page](bool on) {
    if (!syncing_) page.receiptChecked = on;
  });
  connect(OverviewCheck, &QCheckBox::toggled, this, [this, &page](bool on) {
    if (!syncing_) page.overviewChecked = on;
  });
  connect(SigPadCheck, &QCheckBox::toggled, this, [this, &page](bool on) {
    if (!syncing_) page.sigPadChecked = on;
  });
  // The persons page serves this page until a person is taken over: its
  // button "Übergabe" (or entering this page again) brings the person back.
  connect(TransferGoNewOwnerBtn, &QPushButton::clicked, this, [] {
    createPageFrame(tabPersons);
    if (FramePersons) FramePersons->startPickForTransfer();
    showPage(tabPersons, true);
  });
  connect(TransferApplyBtn, &QPushButton::clicked, this, &TFrameTransfer::TransferApplyBtnClick);
  connect(TransferCancelBtn, &QPushButton::clicked, this, &TFrameTransfer::TransferCancelBtnClick);
  applyTexts();
  sync();
  new TPageFontHandOver(this);  // after the fields got their colours
}

void TFrameTransfer::setupPage() { sync(); }

void TFrameTransfer::applyTexts() {
  for (size_t i = 0; i < kActions.size(); ++i) actionButtons[i]->setText(toQ(german(kCaptions[i])));
  actionButtons[5]->setToolTip(toQ(german("beim Liefereingang einer Bestellung")));
  const std::pair<const char *, std::string> labels[] = {
      {"KeyLabel", termKey().text},       {"CopyIdLabel", german("Kennung")},
      {"OldOwnerLabel", german("bisher Besitzer")}, {"NewOwnerLabel", german("neuer Besitzer")},
      {"DateLabel", german("Datum")},         {"LimitLabel", german("Frist")},
      {"UserLabel", german("Sachbearbeiter")}, {"RemarkLabel", german("Bemerkung")},
      {"QtyLabel", german("Anzahl")}};
  for (const auto &[name, text] : labels)
    if (auto *l = TransferGroupBox->findChild<QLabel *>(name)) l->setText(toQ(text));
  TransferCopyIdEd->setToolTip(toQ(german("Einzelkennung, z.B. Laufnummer")));
  TransferGoOldOwnerBtn->setToolTip(toQ(german("Person wählen")));
  TransferGoNewOwnerBtn->setToolTip(toQ(german("Person wählen")));
  TransferGoUserBtn->setToolTip(toQ(german("Benutzer wählen")));
  LimitEd->setToolTip(toQ(german("Rückgabefrist / Erinnerungstermin")));
  ReceiptCheck->setText(toQ(german("Quittung ")));
  ReceiptCheck->setToolTip(toQ(german("Einzelquittung")));
  OverviewCheck->setText(toQ(german("Übersicht ")));
  OverviewCheck->setToolTip(toQ(german("Ausleihübersicht")));
  SigPadCheck->setText(toQ(german("Unterschriften-Pad ")));
  SigPadCheck->setToolTip(toQ(german("Unterschrift per Signatur-Pad anfordern")));
  TransferApplyBtn->setText(toQ(german("Ausführen")));
  TransferCancelBtn->setText(toQ(german("Abbruch")));
  sync();
}

void TFrameTransfer::sync() {
  syncing_ = true;
  const TTransferPage &page = transferPage();
  const bool open = page.isOpen();
  for (size_t i = 0; i < kActions.size(); ++i) {
    const bool current = open && page.action() == kActions[i];
    actionButtons[i]->setVisible(!open);
    actionCaptions[i]->setVisible(open);
    actionCaptions[i]->setText(open ? actionButtons[i]->text() : QString());
    QFont font = this->font();
    font.setBold(current);
    actionCaptions[i]->setFont(font);
    // Coloured through the palette, not a style sheet, so that the button
    // on the panel follows the page's zoomed font.
    QPalette colours = actionPanels[i]->palette();
    colours.setColor(QPalette::Window, current ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
    actionPanels[i]->setPalette(colours);
  }
  TransferGroupBox->setTitle(open ? toQ(page.caption) : toQ(" " + german("Übergabe") + " "));
  TransferGroupBox->setEnabled(page.inputEnabled);
  showField(TransferKeyEd, page.keyText, open ? fsReadOnly : fsDisabled);
  showField(TransferCopyIdEd, page.copyIdText, page.copyIdState);
  showField(DateEd, page.dateText, page.dateState);
  showField(LimitEd, page.deadlineText, page.deadlineState);
  showField(TransferUserEd, page.clerkText, open ? fsReadOnly : fsDisabled);
  showField(RemarkEd, page.remarkText, page.remarkState);
  showField(OldQtyEd, page.oldStockText, open ? fsReadOnly : fsDisabled);
  showField(AdjustQtyEd, page.quantityText, page.quantityState);
  showField(NewQtyEd, page.newStockText, open ? page.newStockState : fsDisabled);
  SignLabel->setText(toQ(page.signText));
  showChoice(OldOwnerCombo, page.source);
  showChoice(NewOwnerCombo, page.destination);
  TransferGoOldOwnerBtn->setEnabled(false);
  TransferGoNewOwnerBtn->setEnabled(page.destinationPickEnabled);
  DateUpBtn->setEnabled(page.dateSpinEnabled);
  DateDownBtn->setEnabled(page.dateSpinEnabled);
  LimitUpBtn->setEnabled(page.deadlineSpinEnabled);
  LimitDownBtn->setEnabled(page.deadlineSpinEnabled);
  QtyUpBtn->setEnabled(page.quantitySpinEnabled && page.quantityState != fsDisabled);
  QtyDownBtn->setEnabled(page.quantitySpinEnabled && page.quantityState != fsDisabled);
  ReceiptCheck->setEnabled(page.receiptEnabled);
  ReceiptCheck->setChecked(page.receiptChecked);
  OverviewCheck->setEnabled(page.overviewEnabled);
  OverviewCheck->setChecked(page.overviewChecked);
  SigPadCheck->setVisible(page.sigPadVisible);
  SigPadCheck->setEnabled(page.sigPadEnabled);
  SigPadCheck->setChecked(page.sigPadChecked);
  TransferApplyBtn->setEnabled(page.applyEnabled);
  TransferCancelBtn->setEnabled(page.cancelEnabled);
  syncing_ = false;
}

void TFrameTransfer::actionClicked(int32_t index) {
  const int32_t action = kActions[static_cast<size_t>(index)];
  TTransferPage &page = transferPage();
  if (action == 3 || action == 5 || action == 6) {
    page.explainHoldingAction(action);
    showTransferHelpPage(page.helpPage.substr(page.helpPage.find('/') + 1));
    return;
  }
  page.prepareTransfer(action, 0, 0, "", "", "", 0, nullptr, "", "");
  sync();
  if (!page.isOpen()) return;
  showTransferHelpPage(page.helpPage.substr(page.helpPage.find('/') + 1));
  // The button pressed is hidden now, and the focus went with it.
  focusPageStart();
}

int32_t TFrameTransfer::prepareTransfer(int32_t action, int64_t keyId, const THoldingValues &values) {
  TTransferPage &page = transferPage();
  TItemList keys;
  if (keyId != 0) keys.add(keyId);
  const bool opened = page.prepareTransfer(action, values.holderId, values.cabinetId, values.date,
                                           values.documentNumber, values.copyId, values.quantity,
                                           keyId != 0 ? &keys : nullptr, values.remark, values.guid);
  sync();
  if (opened) {
    showTransferHelpPage(page.helpPage.substr(page.helpPage.find('/') + 1));
    (page.focusCopyId ? TransferCopyIdEd : DateEd)->setFocus();
  }
  return opened ? 1 : 0;
}

void TFrameTransfer::focusPageStart() {
  const TTransferPage &page = transferPage();
  if (page.isOpen())
    focusIfShowing(page.focusCopyId ? TransferCopyIdEd : DateEd);
  else
    focusIfShowing(actionButtons[0]);
}

void TFrameTransfer::resetTransfer(int32_t) {
  transferPage().resetTransferPage();
  sync();
}

void TFrameTransfer::closeIfKeyDeleted() {
  if (!transferPage().closeIfKeyDeleted()) return;
  sync();
  showTransferHelpPage("index.html");
}

void TFrameTransfer::TransferApplyBtnClick() {
  TTransferPage &page = transferPage();
  // Edits not yet left count as typed.
  page.copyIdText = fromQ(TransferCopyIdEd->text());
  page.remarkText = fromQ(RemarkEd->text());
  const bool hadFocus = TransferApplyBtn->hasFocus();
  TransferApplyBtn->setEnabled(false);  // no second run while events are pumped
  page.apply();
  sync();
  if (!page.isOpen()) showTransferHelpPage("index.html");
  // Disabling the button passed the focus on to "Abbruch": a handover left
  // open for correction gives it back, or the next Space or Enter would
  // go to the abort.
  if (hadFocus && page.isOpen() && TransferApplyBtn->isEnabled()) TransferApplyBtn->setFocus();
}

// With the handover gone the help of its action goes too: the page shows
// the help of a page without a handover, as when it first opened.
void TFrameTransfer::TransferCancelBtnClick() {
  const bool closed = transferPage().cancel();
  if (closed) showTransferHelpPage("index.html");
  sync();
  // "Abbruch" is disabled with the input box now, and the focus would go on
  // to the tab bar, where the next arrow key leaves the page.
  if (closed) focusPageStart();
}

void TFrameTransfer::createHelpBrowser() {
  if (helpBrowser) return;
  helpBrowser = new QTextBrowser(this);
  helpBrowser->setObjectName("helpBrowser");
  helpBrowser->setMaximumWidth(650);
  static_cast<QHBoxLayout *>(layout())->addWidget(helpBrowser, 1);
  // Through the shell, which remembers the page to show it again in another
  // language.
  showTransferHelpPage("index.html");
  if (helpShown_.empty()) showHelpFile(getHelpFilePath("transfer/index.html", true));
}

void TFrameTransfer::showHelpFile(const std::string &path) {
  if (!helpBrowser || path.empty()) return;
  helpShown_ = path;
  helpBrowser->setSource(QUrl::fromLocalFile(toQ(path)));
}

void TFrameTransfer::showEvent(QShowEvent *event) {
  QFrame::showEvent(event);
  takeOverPickedRecords();
  sync();
}

void TFrameTransfer::takeOverPickedRecords() {
  TTransferPage &page = transferPage();
  if (!page.isOpen() || !FramePersons || !FramePersons->backToTransferShown()) return;
  const int64_t person = FramePersons->currentId();
  if (person == 0) return;
  FramePersons->hideBackToTransferButton();
  page.takeOverPickedPerson(person);
}

QWidget *createFrameTransfer(QWidget *owner) { return new TFrameTransfer(owner); }
