#include "pages/ui/ListingFrameUnitUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// A filter box never narrower than its longest entry at the font in force.
// The toolkit keeps the minimum it measured first, before the box was filled,
// zoomed or translated: a narrow window then cut "(alle Schließanlagen)".
class TFilterCombo : public QComboBox {
 public:
  explicit TFilterCombo(QWidget *parent) : QComboBox(parent) { setSizeAdjustPolicy(QComboBox::AdjustToContents); }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QComboBox *filterCombo(QWidget *parent, const char *name, const std::string &hint) {
  auto *combo = new TFilterCombo(parent);
  combo->setObjectName(name);
  combo->setToolTip(toQ(hint));
  combo->hide();
  return combo;
}
QLabel *rowLabel(QWidget *parent, const char *name, const std::string &text) {
  auto *label = new QLabel(toQ(text), parent);
  label->setObjectName(name);
  label->hide();
  return label;
}
}  // namespace

QComboBox *makeSeekCombo(QWidget *parent) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName("SeekCombo");
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setToolTip(toQ(listingPhrase(2)));
  return combo;
}

namespace {
// Sized anew for the text and font in force (or a longer translation is cut
// at the width of the first text) and set on the box's middle, as the box's
// own text stands.
void fitHint(QLabel *hint, QComboBox *search) {
  hint->adjustSize();
  hint->move(8, std::max(0, (search->height() - hint->height()) / 2));
}

// Keeps the hint sized and shown as its search box changes.
class TSearchHintWatch : public QObject {
 public:
  TSearchHintWatch(QLabel *hint, QComboBox *search) : QObject(hint), hint_(hint), search_(search) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    // A translated hint or a new font asks the search box to lay out
    // again; a box of another height has its middle elsewhere.
    if (watched == search_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
      fitHint(hint_, search_);
    if (watched == hint_ && event->type() == QEvent::MouseButtonPress) {
      search_->setFocus();
      return true;
    }
    return false;
  }

 private:
  QLabel *hint_;
  QComboBox *search_;
};

// Asked of the box itself, not of its window: a page filled before it is
// first shown shows the hint as well.
void showHintWhenEmpty(QLabel *hint, QComboBox *search) {
  hint->setVisible(!search->isHidden() && search->currentText().isEmpty());
}

void placeHint(QLabel *hint, QComboBox *search) {
  fitHint(hint, search);
  showHintWhenEmpty(hint, search);
}
}  // namespace

QLabel *makeSearchHint(QComboBox *search) {
  auto *hint = new QLabel(search);
  hint->setObjectName("hintLabel");
  // Grey through the palette, not a style sheet: a label with a style sheet
  // keeps the font it had when first polished and would not follow its
  // box's font when the page is zoomed later.
  QPalette grey = hint->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  hint->setPalette(grey);
  auto *watch = new TSearchHintWatch(hint, search);
  hint->installEventFilter(watch);
  search->installEventFilter(watch);
  QObject::connect(search, &QComboBox::editTextChanged, hint, [hint, search] { showHintWhenEmpty(hint, search); });
  // Designed in German: the page's translation shows it in the language in force.
  hint->setText(toQ(UnitVT100::phraseSource(124)));
  placeHint(hint, search);
  return hint;
}

void showSearchHintIn(QLabel *hint, QComboBox *search) {
  setLngCaptionRec(hint, UnitVT100::phraseRec(124));
  placeHint(hint, search);
}

TListingFrame::TListingFrame(QWidget *parent) : QFrame(parent) {
  setObjectName("ListingFrame");
  TopPanel = new QFrame(this);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setFrameShape(QFrame::StyledPanel);
  CaptionLabel = new QLabel(toQ(listingPhrase(1)), TopPanel);
  CaptionLabel->setObjectName("CaptionLabel");
  SeekCombo = makeSeekCombo(TopPanel);
  SeekCombo->hide();
  hintLabel = makeSearchHint(SeekCombo);
  InHouseLabel = rowLabel(TopPanel, "InHouseLabel", listingPhrase(3));
  HouseCombo = filterCombo(TopPanel, "HouseCombo", listingPhrase(4));
  InSysLabel = rowLabel(TopPanel, "InSysLabel", listingPhrase(5));
  SysCombo = filterCombo(TopPanel, "SysCombo", listingPhrase(6));
  InDeptLabel = rowLabel(TopPanel, "InDeptLabel", listingPhrase(3));
  DeptCombo = filterCombo(TopPanel, "DeptCombo", "");
  InCompanyLabel = rowLabel(TopPanel, "InCompanyLabel", listingPhrase(3));
  CompanyCombo = filterCombo(TopPanel, "CompanyCombo", "");
  ExternCombo = filterCombo(TopPanel, "ExternCombo", "");

  auto *grid = new QGridLayout(TopPanel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->addWidget(CaptionLabel, 0, 0);
  grid->addWidget(SeekCombo, 0, 1, 1, 2);
  grid->addWidget(InHouseLabel, 1, 0);
  grid->addWidget(HouseCombo, 1, 1, 1, 2);
  grid->addWidget(InSysLabel, 2, 0);
  grid->addWidget(SysCombo, 2, 1, 1, 2);
  grid->addWidget(InDeptLabel, 3, 0);
  grid->addWidget(DeptCombo, 3, 1, 1, 2);
  grid->addWidget(InCompanyLabel, 4, 0);
  grid->addWidget(CompanyCombo, 4, 1);
  grid->addWidget(ExternCombo, 4, 2);
  grid->setColumnStretch(1, 1);

  ListBox = new TRecordListBox(this);
  ListBox->setObjectName("ListBox");
  ListBox->setMinimumHeight(24);
  ListBox->viewport()->installEventFilter(this);
  ListBox->installEventFilter(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(TopPanel);
  layout->addWidget(ListBox, 1);

  ListingPopup = new QMenu(this);
  ListingPopup->setObjectName("ListingPopup");
  SeekBuildings1 = ListingPopup->addAction(toQ(listingPhrase(10)));
  SeekBuildings1->setObjectName("SeekBuildings1");
  SeekBuildings1->setCheckable(true);
  SeekBuildings1->setVisible(false);
  TopPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TopPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    SeekBuildings1->setVisible(allowBuildingToggle);
    SeekBuildings1->setChecked(HouseCombo->isVisible());
    ListingPopup->popup(TopPanel->mapToGlobal(at));
  });
  connect(SeekBuildings1, &QAction::triggered, this, [this](bool checked) {
    if (!checked && HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
    setBuildingRowVisible(checked);
  });

  connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { SeekComboChange(); });
  for (QComboBox *combo : {HouseCombo, SysCombo, DeptCombo, CompanyCombo, ExternCombo})
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { filterChanged(combo); });
  connect(ListBox, &QListView::clicked, this, [this](const QModelIndex &index) {
    // A click with Ctrl held takes the highlight off the chosen entry, while
    // the page goes on showing its record: the entry clicked stays chosen.
    if (index.isValid() && !ListBox->selectionModel()->isSelected(index))
      ListBox->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    emit listBoxClicked();
  });
  connect(ListBox, &QListView::doubleClicked, this, [this] { emit listBoxDoubleClicked(); });
}

void TListingFrame::setItemKinds(uint8_t first, uint8_t second, int width, int height) {
  setKinds(first, second);
  if (width > 0 || height > 0) resize(width > 0 ? width : this->width(), height > 0 ? height : this->height());
}

void TListingFrame::showSearchHint() {
  // The search box's first entry shows every record. After a language
  // switch it is written anew, and when it is the chosen one the list is
  // filled again: the old language's words would be searched for as a name.
  if (SeekCombo->count() > 0 && SeekCombo->itemText(0) != toQ(showAllText)) {
    const bool chosen = SeekCombo->currentText() == SeekCombo->itemText(0);
    {
      const QSignalBlocker quiet(SeekCombo);
      SeekCombo->setItemText(0, toQ(showAllText));
      if (chosen) SeekCombo->setEditText(toQ(showAllText));
    }
    if (chosen && DB && DB->isOpen) fillList();
  }
  showSearchHintIn(hintLabel, SeekCombo);
}

void TListingFrame::setSearchVisible(bool visible) {
  SeekCombo->setVisible(visible);
  showSearchHint();
}

void TListingFrame::setBuildingRowVisible(bool visible) {
  InHouseLabel->setVisible(visible);
  HouseCombo->setVisible(visible);
}

void TListingFrame::setKeysystemRowVisible(bool visible) {
  InSysLabel->setVisible(visible);
  SysCombo->setVisible(visible);
}

void TListingFrame::selectFirstEntry() {
  if (ListBox->selectedId() != 0 || ListBox->recordModel()->rowCount() == 0) return;
  ListBox->setCurrentIndex(ListBox->recordModel()->index(0, 0));
  emit listBoxClicked();
}

void TListingFrame::SeekComboChange() {
  if (SeekCombo->isEnabled() && !filling_) fillList();
}

void TListingFrame::filterChanged(QComboBox *combo) {
  if (combo->isEnabled() && !filling_) fillList();
}

void TListingFrame::readFilterState(TListingFilterState &state) {
  state.houseVisible = HouseCombo->isVisibleTo(this);
  state.houseId = getComboSelectedObject(HouseCombo, 0);
  state.sysVisible = SysCombo->isVisibleTo(this);
  TComboChoiceBox sys(SysCombo);
  state.sysFilter = SysCombo->currentIndex() >= 0 ? getComboSelectedId(&sys, kNoKeysystemFilter) : kNoKeysystemFilter;
  state.deptVisible = DeptCombo->isVisibleTo(this);
  state.deptText = fromQ(DeptCombo->currentText());
  state.companyVisible = CompanyCombo->isVisibleTo(this);
  state.companyText = fromQ(CompanyCombo->currentText());
  state.externVisible = ExternCombo->isVisibleTo(this);
  state.externIndex = ExternCombo->currentIndex();
}

void TListingFrame::showCandidates(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) {
  filling_ = true;
  fillListingListBox(ListBox, kind1, &candidates, SeekCombo->isVisibleTo(this) ? SeekCombo : nullptr,
                     searchWholeLine, 0, keysystemFilter, counter);
  filling_ = false;
}

bool TListingFrame::eventFilter(QObject *watched, QEvent *event) {
  // The list moves its highlight by itself on keys (arrows, Page, Home,
  // End, typed letters) and when it gets the focus without one: the page
  // then shows the entry highlighted, as after a click.
  if (watched == ListBox && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn)) {
    const QPersistentModelIndex before = ListBox->currentIndex();
    QTimer::singleShot(0, this, [this, before] {
      const QModelIndex now = ListBox->currentIndex();
      if (filling_ || !now.isValid() || QPersistentModelIndex(now) == before) return;
      // The focus gives the list a current entry without selecting it.
      if (!ListBox->selectionModel()->isSelected(now))
        ListBox->selectionModel()->select(now, QItemSelectionModel::ClearAndSelect);
      if (ListBox->selectedId() != 0) emit listBoxClicked();
    });
  }
  if (watched == ListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::RightButton) {
      const QModelIndex index = ListBox->indexAt(mouse->position().toPoint());
      if (index.isValid()) {
        ListBox->setCurrentIndex(index);
        emit listBoxClicked();
      } else {
        ListBox->clearSelection();
        ListBox->setCurrentIndex(QModelIndex());
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}
