#include "tools/ui/PlanUnitUi.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/Codepages.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/MsgDlgUnit.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

QPointer<TPlanForm> theForm;

// Colours are given as 24-bit values in blue-green-red order.
QColor bgr(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

const QColor kGrey = bgr(0x808080), kTitle = bgr(0x7CDCBC), kYellow = bgr(0x00FFFF), kFixed = bgr(0xF0F0F0),
             kMark = bgr(0x004000);
constexpr int kDefaultSize = 24;
// The default column width and row height at the current zoom.
int zoomedDefaultSize() { return int32_t(kDefaultSize * (zoomX(100) / 100.0)); }

QPushButton *button(QWidget *parent, QHBoxLayout *layout, const char *name, const char *text, const char *hint = nullptr) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  layout->addWidget(b);
  return b;
}

QAction *action(QMenu *menu, const char *name, const char *text) {
  QAction *a = menu->addAction(QString::fromUtf8(text));
  a->setObjectName(name);
  return a;
}

void info(const char *text) { showInfoMsg(translateText(text, lngGerman).text); }

// Appends a weight per character of a text made of blanks, common signs,
// digits, letters of either case and the German umlauts, in the order a
// collator's first level puts them (blanks, then signs, then digits, then
// letters without regard to case or umlaut dots; "ß" as "ss"). False for a
// text with any other character. The weights only give a first order,
// which the collator's own comparison then confirms.
bool appendPrimaryWeights(QStringView text, std::string &out) {
  static const std::array<uint8_t, 128> table = [] {
    std::array<uint8_t, 128> t{};
    t[' '] = 1;
    const char signs[] = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
    for (size_t i = 0; signs[i]; ++i) t[static_cast<unsigned char>(signs[i])] = uint8_t(2 + i);
    for (int d = 0; d < 10; ++d) t[size_t('0' + d)] = uint8_t(0x40 + d);
    for (int l = 0; l < 26; ++l) t[size_t('a' + l)] = t[size_t('A' + l)] = uint8_t(0x60 + l);
    return t;
  }();
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    uint8_t w = c < 128 ? table[c] : 0;
    switch (c) {
      case u'\u00E4': case u'\u00C4': w = table['a']; break;
      case u'\u00F6': case u'\u00D6': w = table['o']; break;
      case u'\u00FC': case u'\u00DC': w = table['u']; break;
      case u'\u00DF': out += char(table['s']); w = table['s']; break;
      default: break;
    }
    if (w == 0) return false;
    out += char(w);
  }
  return true;
}

}  // namespace

// ---- model --------------------------------------------------------------------------------------

int TPlanModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : matrix_->gridRowCount(); }

int TPlanModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : matrix_->gridColumnCount();
}

QVariant TPlanModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
  if (index.row() >= 3 && index.column() >= matrix_->firstKeyColumn()) {
    const char m = matrix_->mark(index.row(), index.column());
    return m ? QVariant(QString(QChar(m))) : QVariant();
  }
  return toQ(matrix_->cellText(index.row(), index.column()));
}

void TPlanModel::reset() {
  beginResetModel();
  endResetModel();
}

// ---- views -------------------------------------------------------------------------------------

TPlanTableView::TPlanTableView(QWidget *parent) : QTableView(parent) { setFilledGridLines(true); }

void TPlanTableView::setFilledGridLines(bool on) {
  filled_ = on;
  // The view keeps the room of its lines between the cells and draws no
  // line of its own while they are filled here.
  setGridStyle(on ? Qt::NoPen : Qt::SolidLine);
  viewport()->update();
}

void TPlanTableView::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  if (!filled_ || !showGrid()) return;
  const QHeaderView *rows = verticalHeader(), *columns = horizontalHeader();
  if (rows->count() == 0 || columns->count() == 0) return;
  // Right to left, a column's line stands at its left edge.
  const bool rightToLeft = isRightToLeft();
  // Where and in which colour the view draws its lines: per part of the
  // region, below each row and right of each column that meets it, across
  // the part up to the end of the cells.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QColor colour =
      QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  const QPoint offset = dirtyRegionOffset();
  const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1),
            lastY = rows->length() - rows->offset() - 1;
  QPainter painter(viewport());
  for (QRect area : event->region().translated(offset)) {
    area.setBottom(std::min(area.bottom(), lastY));
    if (rightToLeft) area.setLeft(std::max(area.left(), viewport()->width() - lastX));
    else area.setRight(std::min(area.right(), lastX));
    if (!area.isValid()) continue;
    int left = columns->visualIndexAt(area.left()), right = columns->visualIndexAt(area.right());
    if (rightToLeft) std::swap(left, right);
    if (left == -1) left = 0;
    if (right == -1) right = columns->count() - 1;
    int bottom = rows->visualIndexAt(area.bottom());
    if (bottom == -1) bottom = rows->count() - 1;
    const int top = rows->visualIndexAt(area.top());
    if (top == -1 || top > bottom) continue;
    while (bottom > 0 && rows->isSectionHidden(rows->logicalIndex(bottom))) --bottom;
    for (int visual = top; visual <= bottom; ++visual) {
      const int row = rows->logicalIndex(visual);
      if (rows->isSectionHidden(row)) continue;
      const int y = rowViewportPosition(row) + offset.y() + rowHeight(row) - 1;
      painter.fillRect(QRect(area.left(), y, area.width(), 1), colour);
    }
    for (int visual = left; visual <= right; ++visual) {
      const int column = columns->logicalIndex(visual);
      if (columns->isSectionHidden(column)) continue;
      const int x = columnViewportPosition(column) + offset.x() + (rightToLeft ? 0 : columnWidth(column) - 1);
      painter.fillRect(QRect(x, area.top(), 1, area.height()), colour);
    }
    // A style may ask for the lines at the top and left edge too when the
    // headers are hidden.
    if (style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this)) {
      if (columns->isHidden() && rowViewportPosition(rows->logicalIndex(top)) + offset.y() == 0)
        painter.fillRect(QRect(area.left(), 0, area.width(), 1), colour);
      if (rows->isHidden() && columnViewportPosition(columns->logicalIndex(left)) + offset.x() == 0)
        painter.fillRect(QRect(0, area.top(), 1, area.height()), colour);
    }
  }
}

// ---- delegate -----------------------------------------------------------------------------------

TPlanDelegate::TPlanDelegate(TPlanForm *form) : QStyledItemDelegate(form), form_(form) {}

void TPlanDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const TPlanMatrix &m = form_->matrix;
  const int row = index.row(), column = index.column(), label = m.labelColumn();
  // The fixed rows and columns of the grid lie under the fixed views at
  // every scroll position, which draw them: the grid leaves them.
  if (option.widget == form_->Grid && (row < 3 || column <= label)) return;
  const QRect r = option.rect;
  const QModelIndex current = form_->Grid->currentIndex();
  const bool currentRow = current.isValid() && row == current.row(),
             currentColumn = current.isValid() && column == current.column();
  if (column >= m.firstKeyColumn() && row >= 3) {
    // Most cells of a plan: a fill or nothing, which changes no state of
    // the painter; only a lettered mark saves it.
    const char mark = m.mark(row, column);
    if (mark) {
      painter->fillRect(r, kMark);
      if (mark != 'X') {
        painter->save();
        painter->setPen(Qt::white);
        painter->drawText(r, Qt::AlignCenter, QString(QChar(mark)));
        painter->restore();
      }
    } else if (currentRow || currentColumn) {
      painter->fillRect(r, kYellow);
    }
    return;
  }
  painter->save();
  const QString text = index.data().toString();
  if (row <= 1 && column < label) {
    painter->fillRect(r, kGrey);
  } else if (row == 2 && column < label) {
    painter->fillRect(r, kTitle);
    painter->drawText(r.adjusted(2, 3, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  } else if (row <= 1) {
    painter->fillRect(r, column == label ? kTitle : currentColumn ? kYellow : kFixed);
    // The key texts stand on their side, read from bottom to top.
    painter->translate(r.left() + 2, r.bottom());
    painter->rotate(-90);
    painter->drawText(QRect(0, 0, r.height(), r.width() - 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text.trimmed());
  } else {
    if (row >= 3 && currentRow) painter->fillRect(r, kYellow);
    painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  painter->restore();
}

// ---- form ---------------------------------------------------------------------------------------

TPlanForm::TPlanForm(QWidget *parent) : QDialog(parent), collator_(std::make_unique<QCollator>()) {
  setObjectName("PlanForm");
  setWindowTitle(QString::fromUtf8(" Schließplan"));
  collator_->setCaseSensitivity(Qt::CaseInsensitive);
  // Each text is converted once, not once per comparison. Texts in order
  // already are seen so with one comparison per neighbour. Others are sorted
  // by weights of the plain characters (when every text has only those),
  // else by the collator's sort keys, made once per text; a result is taken
  // when each neighbour is in order by the collator's own comparison and
  // equal texts keep their first order, which makes it the stable sort's
  // result (weights or a sort key may order otherwise, a sort key may not
  // ignore letter case as the comparison does: then the next way sorts).
  matrix.order = [this](const std::vector<std::string_view> &texts, std::vector<size_t> &order) {
    // Texts in order already are seen so with one comparison per neighbour,
    // each converted once into one of two buffers that take turns. Plain
    // ASCII and two-byte sequences (the Latin letters and umlauts) are
    // decoded here as QString decodes them; other texts go through QString.
    const auto appendWide = [](std::string_view text, std::u16string &out) {
      if (appendPlainUtf8ToUtf16(out, text)) return;
      const QString converted = QString::fromUtf8(text.data(), qsizetype(text.size()));
      out.append(reinterpret_cast<const char16_t *>(converted.utf16()), size_t(converted.size()));
    };
    const auto widen = [&](std::string_view text, std::u16string &out) {
      out.clear();
      appendWide(text, out);
    };
    const auto view = [](const std::u16string &text) { return QStringView(text.data(), qsizetype(text.size())); };
    bool inOrder = true;
    if (order.size() > 1) {
      std::u16string turns[2];
      widen(texts[order[0]], turns[0]);
      for (size_t i = 1; i < order.size() && inOrder; ++i) {
        widen(texts[order[i]], turns[i % 2]);
        inOrder = !(collator_->compare(view(turns[i % 2]), view(turns[(i - 1) % 2])) < 0);
      }
    }
    if (inOrder) return;
    // Others: all texts lie one after the other in one buffer.
    std::u16string buffer;
    size_t bytes = 0;
    for (const std::string_view text : texts) bytes += text.size();
    buffer.reserve(bytes);
    std::vector<size_t> start(texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
      start[i] = buffer.size();
      appendWide(texts[i], buffer);
    }
    start.back() = buffer.size();
    const auto wide = [&](size_t i) { return QStringView(buffer.data() + start[i], qsizetype(start[i + 1] - start[i])); };
    const auto less = [&](size_t a, size_t b) { return collator_->compare(wide(a), wide(b)) < 0; };
    const std::vector<size_t> given = order;
    std::vector<size_t> rank(texts.size());
    for (size_t i = 0; i < given.size(); ++i) rank[given[i]] = i;
    // A sorted order is the stable sort's result when each neighbour is in
    // order by the collator's own comparison and equal texts keep their
    // first order.
    const auto stableByCollator = [&] {
      for (size_t i = 1; i < order.size(); ++i) {
        const int c = collator_->compare(wide(order[i - 1]), wide(order[i]));
        if (c > 0 || (c == 0 && rank[order[i - 1]] > rank[order[i]])) return false;
      }
      return true;
    };
    // Names of letters, digits, blanks, umlauts and common signs are first
    // sorted by weights of their own, the order the collator's first level
    // gives them, without asking the collator for a sort key per text.
    std::string weights;
    weights.reserve(buffer.size() + buffer.size() / 8);
    std::vector<size_t> weightStart(texts.size() + 1);
    bool plain = true;
    for (size_t i = 0; i < texts.size() && plain; ++i) {
      weightStart[i] = weights.size();
      plain = appendPrimaryWeights(wide(i), weights);
    }
    if (plain) {
      weightStart.back() = weights.size();
      const auto weight = [&](size_t i) {
        return std::string_view(weights.data() + weightStart[i], weightStart[i + 1] - weightStart[i]);
      };
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight(a) < weight(b); });
      if (stableByCollator()) return;
      order = given;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const QStringView text = wide(i);
      keys.push_back(collator_->sortKey(QString::fromRawData(reinterpret_cast<const QChar *>(text.utf16()), text.size())));
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    if (stableByCollator()) return;
    order = given;
    std::stable_sort(order.begin(), order.end(), less);
  };
  auto *layout = new QVBoxLayout(this);
  auto *menu = new QMenuBar(this);
  QMenu *file = menu->addMenu("Datei");
  file->setObjectName("File1");
  ExportItem = action(file, "ExportItem", "Schließplan exportieren ...");
  Close1 = action(file, "Close1", "Fenster schließen");
  QMenu *view = menu->addMenu("Spalten");
  view->setObjectName("View1");
  static const char *names[] = {"ViewPos1", "ViewDoor1", "ViewRoomNr1", "ViewRoom1", "ViewCyl1", "ViewLock1",
                                "ViewCount1", "ViewArt1", "ViewOFl1", "ViewLen1", "ViewES1", "ViewSLA1"};
  for (int32_t c = 0; c < pcColumnCount; ++c) {
    viewItems[c] = action(view, names[c], planColumnMenuText(TPlanColumn(c)));
    viewItems[c]->setCheckable(true);
    connect(viewItems[c], &QAction::triggered, this, [this, c] {
      planView.toggle(TPlanColumn(c));
      buildPlan();
    });
  }
  connect(view, &QMenu::aboutToShow, this, [this] {
    for (int32_t c = 0; c < pcColumnCount; ++c) viewItems[c]->setChecked(planView.shown[size_t(c)]);
  });
  QMenu *sort = menu->addMenu("Sortierung");
  sort->setObjectName("Sort1");
  auto *sorts = new QActionGroup(this);
  SortPosCyl1 = action(sort, "SortPosCyl1", "nach Position (Zylinder, Tür)");
  SortDoor1 = action(sort, "SortDoor1", "Tür-Bezeichnung");
  SortRoomNr1 = action(sort, "SortRoomNr1", "Raum-Nr.");
  const std::pair<QAction *, TPlanSort> sortItems[] = {{SortPosCyl1, psPosition}, {SortDoor1, psDoor}, {SortRoomNr1, psRoomNr}};
  for (auto [item, kind] : sortItems) {
    item->setCheckable(true);
    sorts->addAction(item);
    connect(item, &QAction::triggered, this, [this, kind = kind] {
      planView.setSort(kind);
      buildPlan();
    });
  }
  QMenu *go = menu->addMenu("Gehe zu");
  go->setObjectName("Goto1");
  Mitschliessung1 = action(go, "Mitschliessung1", "Mitschließung");
  Zentralzylinder1 = action(go, "Zentralzylinder1", "Zentralzylinder");
  Find1 = action(go, "Find1", "Suche ...");
  Find1->setShortcut(QKeySequence("Ctrl+F"));
  layout->setMenuBar(menu);

  auto *top = new QHBoxLayout();
  top->addWidget(new QLabel(QString::fromUtf8("Schließanlage"), this));
  KeysystemCombo = new QComboBox(this);
  KeysystemCombo->setObjectName("KeysystemCombo");
  KeysystemCombo->setMinimumWidth(200);
  top->addWidget(KeysystemCombo);
  auto *houseLabel = new QLabel(QString::fromUtf8("Gebäude"), this);
  top->addWidget(houseLabel);
  HouseCombo = new QComboBox(this);
  HouseCombo->setObjectName("HouseCombo");
  HouseCombo->setMinimumWidth(160);
  for (QWidget *w : {static_cast<QWidget *>(houseLabel), static_cast<QWidget *>(HouseCombo)})
    w->setToolTip(QString::fromUtf8("nur Türen am gewählten Gebäude zeigen"));
  top->addWidget(HouseCombo);
  ESKeysCheck = new QCheckBox(QString::fromUtf8("Einzelschlüssel"), this);
  ESKeysCheck->setObjectName("ESKeysCheck");
  ESKeysCheck->setToolTip(QString::fromUtf8("Schlüssel mit Einzelschließungen zeigen"));
  UnusedKeysCheck = new QCheckBox(QString::fromUtf8("unbenutzte Schlüssel"), this);
  UnusedKeysCheck->setObjectName("UnusedKeysCheck");
  UnusedKeysCheck->setToolTip(QString::fromUtf8("Schlüssel ohne Schließ-Zuordnung zeigen"));
  UnusedKeysCheck->setChecked(true);
  top->addWidget(ESKeysCheck);
  top->addWidget(UnusedKeysCheck);
  top->addStretch(1);
  layout->addLayout(top);

  Grid = new TPlanTableView(this);
  Grid->setObjectName("Grid");
  model = new TPlanModel(&matrix, this);
  Grid->setModel(model);
  Grid->setItemDelegate(new TPlanDelegate(this));
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setDefaultSectionSize(kDefaultSize);
  Grid->verticalHeader()->setDefaultSectionSize(kDefaultSize);
  Grid->horizontalHeader()->setMinimumSectionSize(4);
  Grid->verticalHeader()->setMinimumSectionSize(4);
  Grid->setSelectionMode(QAbstractItemView::NoSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(Grid, 1);
  auto overlay = [this](const char *name) {
    auto *view = new TPlanTableView(Grid);
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(Grid->itemDelegate());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(4);
    view->verticalHeader()->setMinimumSectionSize(4);
    // The grid's sizes from the start: a first plan then makes its sections
    // in them, not in the style's sizes that would each be changed after.
    view->horizontalHeader()->setDefaultSectionSize(kDefaultSize);
    view->verticalHeader()->setDefaultSectionSize(kDefaultSize);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click in the fixed rows picks the key column, in the fixed columns
    // the row.
    connect(view, &QTableView::pressed, this, [this](const QModelIndex &at) {
      const int row = at.row() >= 3 ? at.row() : std::max(currentRow(), 3);
      const int column = at.column() >= matrix.firstKeyColumn() ? at.column()
                                                                : std::max(currentColumn(), matrix.firstKeyColumn());
      selectCell(row, column);
    });
    connect(view, &QTableView::customContextMenuRequested, this, [this, view](const QPoint &pos) {
      emit Grid->customContextMenuRequested(Grid->viewport()->mapFromGlobal(view->viewport()->mapToGlobal(pos)));
    });
    return view;
  };
  FixedTop = overlay("FixedTop");
  FixedLeft = overlay("FixedLeft");
  FixedCorner = overlay("FixedCorner");
  // The viewport changes size with the window and when scroll bars come and go.
  Grid->viewport()->installEventFilter(this);
  FixedScroll = new QScrollBar(Qt::Horizontal, Grid);
  FixedScroll->setObjectName("FixedScroll");
  FixedScroll->hide();
  Grid->addScrollBarWidget(FixedScroll, Qt::AlignLeft);
  for (QTableView *view : {FixedLeft, FixedCorner}) view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The grid alone scrolls: a wheel over a fixed view turns the grid, and a
  // fixed view that scrolled itself (or whose range changed, as a view lays
  // itself out later than the grid) is put back in step. A position set
  // before a view's range had grown would otherwise stay clamped.
  for (QTableView *view : {FixedTop, FixedLeft, FixedCorner}) {
    view->viewport()->installEventFilter(this);
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
      connect(bar, &QScrollBar::valueChanged, this, [this] { keepFixedViewsInStep(); });
      connect(bar, &QScrollBar::rangeChanged, this, [this] { keepFixedViewsInStep(); });
    }
  }
  for (QScrollBar *bar : {Grid->horizontalScrollBar(), Grid->verticalScrollBar(), FixedScroll})
    connect(bar, &QScrollBar::valueChanged, this, [this] { keepFixedViewsInStep(); });
  noResultsPanel = new QLabel(Grid);
  noResultsPanel->setObjectName("noResultsPanel");
  noResultsPanel->setAlignment(Qt::AlignCenter);
  noResultsPanel->setWordWrap(true);
  noResultsPanel->setAutoFillBackground(true);
  noResultsPanel->setStyleSheet("background: white; font-weight: bold; font-size: 16px;");
  noResultsPanel->hide();

  GridPopup = new QMenu(this);
  GridPopup->setObjectName("GridPopup");
  GotoDoor1 = action(GridPopup, "GotoDoor1", "Tür aufrufen");
  GotoCyl1 = action(GridPopup, "GotoCyl1", "Zylinder aufrufen");
  GotoKey1 = action(GridPopup, "GotoKey1", "Schlüssel aufrufen");

  auto *foot = new QHBoxLayout();
  GotoDoorBtn = button(this, foot, "GotoDoorBtn", "Tür aufrufen");
  GotoCylBtn = button(this, foot, "GotoCylBtn", "Zylinder aufrufen");
  GotoKeyBtn = button(this, foot, "GotoKeyBtn", "Schlüssel aufrufen");
  foot->addStretch(1);
  ExportBtn = button(this, foot, "ExportBtn", "Exportieren", "Schließplan exportieren ...");
  EscBtn = button(this, foot, "EscBtn", "Schließen", "Fenster schließen");
  layout->addLayout(foot);
  resize(900, 600);

  connect(KeysystemCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { buildPlan(); });
  connect(HouseCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { buildPlan(); });
  connect(ESKeysCheck, &QCheckBox::clicked, this, [this] { buildPlan(); });
  connect(UnusedKeysCheck, &QCheckBox::clicked, this, [this] { UnusedKeysCheckClick(); });
  connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { GridClick(); });
  connect(Grid, &QTableView::customContextMenuRequested, this, [this](const QPoint &pos) {
    const QModelIndex at = Grid->indexAt(pos);
    if (at.isValid()) {
      const int row = at.row() >= 3 ? at.row() : currentRow();
      const int column = at.column() >= matrix.firstKeyColumn() ? at.column() : currentColumn();
      selectCell(row, column);
    }
    GotoDoor1->setEnabled(doorTag != 0);
    GotoCyl1->setEnabled(cylTag != 0);
    GotoKey1->setEnabled(keyTag != 0);
    GridPopup->popup(Grid->viewport()->mapToGlobal(pos));
  });
  connect(GotoDoorBtn, &QPushButton::clicked, this, [this] { done(1); });
  connect(GotoCylBtn, &QPushButton::clicked, this, [this] { done(4); });
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(6); });
  connect(GotoDoor1, &QAction::triggered, this, [this] { done(1); });
  connect(GotoCyl1, &QAction::triggered, this, [this] { done(4); });
  connect(GotoKey1, &QAction::triggered, this, [this] { done(6); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  connect(ExportItem, &QAction::triggered, this, [this] { ExportBtnClick(); });
  connect(file, &QMenu::aboutToShow, this, [this] { ExportItem->setEnabled(ExportBtn->isEnabled()); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { done(2); });
  connect(Close1, &QAction::triggered, this, [this] { done(2); });
  connect(Mitschliessung1, &QAction::triggered, this, [this] { Mitschliessung1Click(); });
  connect(Zentralzylinder1, &QAction::triggered, this, [this] { Zentralzylinder1Click(); });
  connect(Find1, &QAction::triggered, this, [this] { Find1Click(); });
  translateForm(this);
  // Sizes come from the texts in the zoomed font: measured again after a zoom.
  zoomFormOrFrame(this, 1, [this](TFormZoomer *) { autoSizePlanGrid(); });
}

TPlanForm::~TPlanForm() { removeFormTranslator(this); }

int32_t TPlanForm::currentRow() const { return Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1; }
int32_t TPlanForm::currentColumn() const {
  return Grid->currentIndex().isValid() ? Grid->currentIndex().column() : -1;
}

void TPlanForm::selectCell(int32_t row, int32_t column) {
  Grid->setCurrentIndex(model->index(row, column));
  GridClick();
}

void TPlanForm::fillCombos() {
  // The global list without the user's hidden systems; "-" dropped when
  // there are others.
  if (globalKeysystemList().size() <= 1) refillKeysystemCombos();
  TListEntries systems;
  for (const TListEntry &entry : globalKeysystemList())
    if (!(userAuth && userAuth->restrictedKeysystems && entry.id != 0 &&
          userAuth->restrictedKeysystems->indexOf(entry.id) >= 0))
      systems.push_back(entry);
  if (systems.size() > 1) systems.erase(systems.begin());
  if (systems.empty()) systems.push_back({"-", 0, false});
  const qlonglong keptSystem = KeysystemCombo->currentData().toLongLong();
  KeysystemCombo->clear();
  for (const TListEntry &e : systems) KeysystemCombo->addItem(toQ(e.text), qlonglong(e.id));
  const int systemAt = KeysystemCombo->findData(keptSystem);
  KeysystemCombo->setCurrentIndex(systemAt >= 0 ? systemAt : 0);

  const qlonglong keptHouse = HouseCombo->currentData().toLongLong();
  HouseCombo->clear();
  HouseCombo->addItem("-", qlonglong(0));
  if (DB) {
    std::vector<std::pair<QString, qlonglong>> houses;
    // The buildings, and the doors, keys and cylinders for the plan that
    // follows, in one walk over the store's index.
    TItemList ids;
    matrix.listAhead(2, ids);
    for (int64_t id : ids) {
      std::string name;
      DB->getDisplayText(name, id);
      houses.emplace_back(toQ(name), qlonglong(id));
    }
    std::sort(houses.begin(), houses.end(),
              [this](const auto &a, const auto &b) { return collator_->compare(a.first, b.first) < 0; });
    for (const auto &[name, id] : houses) HouseCombo->addItem(name, id);
  }
  const int houseAt = HouseCombo->findData(keptHouse);
  HouseCombo->setCurrentIndex(houseAt >= 0 ? houseAt : 0);
}

void TPlanForm::buildPlan() {
  setUpdatesEnabled(false);
  noResultsPanel->hide();
  const int64_t keptDoor = doorTag, keptCyl = cylTag, keptKey = keyTag;
  GotoDoorBtn->setEnabled(false);
  GotoCylBtn->setEnabled(false);
  GotoKeyBtn->setEnabled(false);
  matrix.keysystem = KeysystemCombo->currentData().toLongLong();
  matrix.building = HouseCombo->currentData().toLongLong();
  matrix.singleKeys = ESKeysCheck->isChecked();
  matrix.unusedKeys = UnusedKeysCheck->isChecked();
  planView.normalize();
  matrix.view = planView;
  SortPosCyl1->setChecked(planView.sort == psPosition);
  SortDoor1->setChecked(planView.sort == psDoor);
  SortRoomNr1->setChecked(planView.sort == psRoomNr);
  {
    TWaitPanel *wait = matrix.keysystem > 0 ? showWaitPanelOn(this) : nullptr;
    TControlList disabled;
    disableEnabledControls(this, disabled);
    matrix.pump = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    matrix.build();
    matrix.pump = nullptr;
    reenableControls(this, disabled, true);
    delete wait;
  }
  // The default sizes before the reset, which then makes the sections of a
  // large plan in them instead of each being changed after.
  const int defaultSize = zoomedDefaultSize();
  setDefaultSectionSizes(defaultSize, defaultSize);
  model->reset();
  autoSizePlanGrid();
  setUpdatesEnabled(true);
  if (matrix.keysystem > 0 && matrix.empty()) {
    noResultsPanel->setText(toQ(translateText("keine Zuordnungen zu dieser Schließanlage gefunden", lngGerman).text));
    placeNoResultsPanel();
    noResultsPanel->show();
    return;
  }
  // The chosen key column and door or cylinder row stay current when they
  // are still there.
  int32_t column = keptKey ? matrix.columnOfKey(keptKey) : -1;
  if (column < 0) column = matrix.firstKeyColumn();
  int32_t row = keptDoor ? matrix.rowOfDoor(keptDoor) : -1;
  if (row < 0 && keptCyl) row = matrix.rowOfCylinder(keptCyl);
  if (row < 0) row = 3;
  selectCell(row, column);
}

void TPlanForm::UnusedKeysCheckClick() {
  if (UnusedKeysCheck->isChecked()) {
    buildPlan();
  } else if (!noResultsPanel->isVisible()) {
    matrix.unusedKeys = false;
    matrix.removeUnusedKeyColumns();
    // The rows stay as they are: the current one is read before the reset
    // drops the grid's current cell.
    const int32_t row = doorTag || cylTag ? currentRow() : 3;
    model->reset();
    autoSizePlanGrid();
    const int32_t column = keyTag ? matrix.columnOfKey(keyTag) : -1;
    selectCell(std::max(3, row), column >= 0 ? column : matrix.firstKeyColumn());
  }
}

void TPlanForm::GridClick() {
  const TPlanRow *row = matrix.rowOfGrid(currentRow());
  keyTag = matrix.keyOfColumn(currentColumn());
  doorTag = row ? row->doorId : 0;
  cylTag = row ? row->cylinderId : 0;
  GotoDoorBtn->setEnabled(doorTag != 0);
  GotoCylBtn->setEnabled(cylTag != 0);
  GotoKeyBtn->setEnabled(keyTag != 0);
  Grid->viewport()->update();
  for (QTableView *view : {FixedTop, FixedLeft, FixedCorner}) view->viewport()->update();
}

int TPlanForm::advanceOf(QChar c) {
  auto it = advances_.find(c);
  if (it == advances_.end()) it = advances_.insert(c, QFontMetrics(Grid->font()).horizontalAdvance(c));
  return *it;
}

int32_t TPlanForm::advance(const QString &text) {
  int32_t width = 0;
  for (QChar c : text) width += advanceOf(c);
  return width;
}

int32_t TPlanForm::advance(std::string_view text) {
  // Plain ASCII and the Latin-1 letters (umlauts), the usual case, are
  // measured from a table of the characters' advances without making a
  // QString of the text; anything else goes through one.
  int32_t width = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    if (byte >= 0x80) {
      const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0u;
      if ((byte != 0xC2 && byte != 0xC3) || (next & 0xC0u) != 0x80u)
        return advance(QString::fromUtf8(text.data(), qsizetype(text.size())));
      code = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
      ++i;
    }
    if (latinAdvances_[code] < 0) latinAdvances_[code] = advanceOf(QChar(char16_t(code)));
    width += latinAdvances_[code];
  }
  return width;
}

void TPlanForm::autoSizePlanGrid() {
  if (Grid->font() != measuredFont_) {
    advances_.clear();
    latinAdvances_ = filledAdvances();
    measuredFont_ = Grid->font();
  }
  const int32_t stop = zoomX(300), pad = zoomX(18), keyStop = zoomX(200);
  const int defaultWidth = zoomedDefaultSize(), defaultHeight = defaultWidth;
  const int32_t rows = int32_t(matrix.rows().size());
  fixedWidths_.assign(size_t(matrix.labelColumn() + 1), defaultWidth);
  for (int32_t c = 0; c < matrix.labelColumn(); ++c) {
    int32_t widest = advance(matrix.cellText(2, c));
    for (int32_t r = 3; r < 3 + rows && widest <= stop; ++r) widest = std::max(widest, advance(matrix.rowText(r, c)));
    fixedWidths_[size_t(c)] = std::min(widest, stop) + pad;
  }
  std::array<int, 3> topHeights{defaultHeight, defaultHeight, defaultHeight};
  for (int32_t r = 0; r <= 1; ++r) {
    int32_t widest = advance(matrix.cellText(r, matrix.labelColumn()));
    const int32_t keyEnd = matrix.firstKeyColumn() + int32_t(matrix.shownKeyCount());
    for (int32_t c = matrix.firstKeyColumn(); c < keyEnd && widest < keyStop; ++c)
      widest = std::max(widest, advance(matrix.keyText(r, c)));
    topHeights[size_t(r)] = std::min(widest, keyStop) + zoomY(18);
  }
  shareGridGeometry(defaultWidth, defaultHeight, topHeights);
}

void TPlanForm::setDefaultSectionSizes(int width, int height) {
  for (QTableView *view : {Grid, FixedTop, FixedLeft, FixedCorner}) {
    if (view->horizontalHeader()->defaultSectionSize() != width) view->horizontalHeader()->setDefaultSectionSize(width);
    if (view->verticalHeader()->defaultSectionSize() != height) view->verticalHeader()->setDefaultSectionSize(height);
  }
}

void TPlanForm::shareGridGeometry(int defaultWidth, int defaultHeight, const std::array<int, 3> &topHeights) {
  // The fixed views draw the grid's own cells: each takes every column
  // width and row height the grid has, so a key's name stands over its
  // marks and a row's texts beside them. Only the descriptive and label
  // columns and the three top rows are ever of another size than the
  // default (a model reset keeps sizes while the number of sections stays):
  // those of this plan and of the one before are set, every other section
  // keeps the default. A changed default (a zoom) resizes every section.
  QTableView *const views[] = {Grid, FixedTop, FixedLeft, FixedCorner};
  setDefaultSectionSizes(defaultWidth, defaultHeight);
  const int32_t label = matrix.labelColumn();
  const int32_t columns = std::min<int32_t>(model->columnCount(), std::max(label + 1, sizedColumns_)),
                rows = std::min<int32_t>(model->rowCount(), 3);
  for (int32_t c = 0; c < columns; ++c) {
    const int width = c < label ? fixedWidths_[size_t(c)] : defaultWidth;
    for (QTableView *view : views)
      if (view->columnWidth(c) != width) view->setColumnWidth(c, width);
  }
  for (int32_t r = 0; r < rows; ++r)
    for (QTableView *view : views)
      if (view->rowHeight(r) != topHeights[size_t(r)]) view->setRowHeight(r, topHeights[size_t(r)]);
  sizedColumns_ = label + 1;
  placeFixedViews();
}

void TPlanForm::fitFixedColumns() {
  const int32_t label = matrix.labelColumn();
  if (int32_t(fixedWidths_.size()) != label + 1 || model->columnCount() <= label) return;
  int full = 0;
  for (int w : fixedWidths_) full += w;
  // Two thirds of the grid at most, so that key columns always stand beside them.
  const int share = std::max(Grid->viewport()->width() * 2 / 3, fixedWidths_.back() + 4 * label);
  std::vector<int> widths = fixedWidths_;
  if (full > share) {
    // Under the fixed views the grid keeps only the share: its descriptive
    // columns are narrowed in proportion, the last taking what rounding left.
    const int descriptive = full - fixedWidths_.back(), room = share - fixedWidths_.back();
    int given = 0;
    for (int32_t c = 0; c < label; ++c) {
      widths[size_t(c)] = c + 1 < label ? std::max(4, int(int64_t(fixedWidths_[size_t(c)]) * room / descriptive))
                                        : std::max(4, room - given);
      given += widths[size_t(c)];
    }
  }
  for (int32_t c = 0; c < label; ++c)
    for (QTableView *view : {Grid, FixedTop})
      if (view->columnWidth(c) != widths[size_t(c)]) view->setColumnWidth(c, widths[size_t(c)]);
  int shown = 0;
  for (int w : widths) shown += w;
  FixedScroll->setRange(0, std::max(0, full - shown));
  FixedScroll->setPageStep(shown);
  FixedScroll->setSingleStep(std::max(1, Grid->horizontalHeader()->defaultSectionSize()));
  FixedScroll->setFixedWidth(shown);
  FixedScroll->setVisible(full > shown);
  // The fixed columns' own bar stands beside the grid's: that one is then
  // always there.
  Grid->setHorizontalScrollBarPolicy(full > shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TPlanForm::keepFixedViewsInStep() {
  if (steppingFixedViews_) return;
  steppingFixedViews_ = true;
  const int across = Grid->horizontalScrollBar()->value(), down = Grid->verticalScrollBar()->value(),
            fixedAcross = FixedScroll->value();
  const std::pair<QScrollBar *, int> positions[] = {
      {FixedTop->horizontalScrollBar(), across},        {FixedTop->verticalScrollBar(), 0},
      {FixedLeft->horizontalScrollBar(), fixedAcross},  {FixedLeft->verticalScrollBar(), down},
      {FixedCorner->horizontalScrollBar(), fixedAcross}, {FixedCorner->verticalScrollBar(), 0}};
  for (auto [bar, value] : positions)
    if (bar->value() != value) bar->setValue(value);
  steppingFixedViews_ = false;
}

void TPlanForm::placeFixedViews() {
  fitFixedColumns();
  int32_t width = 0, height = 0;
  for (int32_t c = 0; c <= matrix.labelColumn() && c < model->columnCount(); ++c) width += Grid->columnWidth(c);
  for (int32_t r = 0; r < 3 && r < model->rowCount(); ++r) height += Grid->rowHeight(r);
  const QRect area = Grid->viewport()->geometry();
  FixedTop->setGeometry(area.left(), area.top(), area.width(), height);
  FixedLeft->setGeometry(area.left(), area.top(), width, area.height());
  FixedCorner->setGeometry(area.left(), area.top(), width, height);
  // The grid keeps room for a few data rows under its fixed rows.
  Grid->setMinimumHeight(height + 3 * Grid->verticalHeader()->defaultSectionSize() + 2 * Grid->frameWidth() +
                         Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid));
  keepFixedViewsInStep();
  for (QTableView *view : {FixedTop, FixedLeft, FixedCorner}) view->raise();
  noResultsPanel->raise();
}

void TPlanForm::ExportBtnClick() {
  if (!userAuth || userAuth->isForbidden(rightPrintAndExport)) return;
  const std::string file = shellWindow().chooseExportFile(defaultExportFileName());
  if (file.empty()) return;
  bool written;
  {
    TWaitPanel *wait = showWaitPanelOn(Grid);
    written = writePlanSpreadsheet(matrix, file);
    delete wait;
  }
  if (written) shellWindow().showFileInExplorer(file);
  else showErrorMsg(UnitVT100::phraseText(74));
}

void TPlanForm::Mitschliessung1Click() {
  int32_t row = 0, column = 0;
  if (matrix.findCoLocking(row, column)) selectCell(row, column);
  else info("In dieser Ansicht wurde keine Mitschließung gefunden.");
}

void TPlanForm::Zentralzylinder1Click() {
  const int32_t row = matrix.findCentralCylinder();
  if (row >= 0) selectCell(row, std::max(currentColumn(), matrix.firstKeyColumn()));
  else info("In dieser Ansicht wurde kein Zentralzylinder gefunden.");
}

void TPlanForm::Find1Click() {
  if (!showExtendedSearchHook) return;
  Grid->setFocus();
  int64_t id = 0, holder = 0;
  std::string copy;
  if (!showExtendedSearchHook(id, holder, copy) || id == 0 || !DB) return;
  const uint8_t recordClass = DB->getRecordClass(id);
  if (recordClass == 4) {
    const int32_t column = matrix.columnOfKey(id);
    if (column >= 0) selectCell(std::max(currentRow(), 3), column);
    else info("Der Schlüssel ist in dieser Ansicht nicht vorhanden.");
  } else if (recordClass == 6) {
    const int32_t row = matrix.rowOfCylinder(id);
    if (row >= 0) selectCell(row, std::max(currentColumn(), matrix.firstKeyColumn()));
    else info("Der Zylinder ist in dieser Ansicht nicht vorhanden.");
  }
}

void TPlanForm::placeNoResultsPanel() {
  // The note wraps within the list and is as tall as its lines need, so
  // that its whole text shows at any width and font.
  const int width = std::max(0, Grid->viewport()->width() - 4);
  noResultsPanel->ensurePolished();  // its bold font comes from its style sheet
  const int height = std::max(60, noResultsPanel->heightForWidth(width));
  noResultsPanel->setGeometry(2, std::max(0, (Grid->height() - height) / 2), width, height);
}

void TPlanForm::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  placeNoResultsPanel();
  placeFixedViews();
}

bool TPlanForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Wheel && watched != Grid->viewport()) {
    for (QTableView *view : {FixedTop, FixedLeft, FixedCorner})
      if (watched == view->viewport()) {
        // The grid scrolls, and the fixed views with it.
        QApplication::sendEvent(Grid->viewport(), event);
        return true;
      }
  }
  if (watched == Grid->viewport() && event->type() == QEvent::Resize) {
    // The grid gets its size after the window: the note follows it.
    placeNoResultsPanel();
    placeFixedViews();
  }
  return QDialog::eventFilter(watched, event);
}

void TPlanForm::changeEvent(QEvent *event) {
  // Minimising the plan minimises the whole program.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && appMainWindow) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    appMainWindow->showMinimized();
  }
  QDialog::changeEvent(event);
}

TPlanForm *planForm() {
  if (!theForm) theForm = new TPlanForm(appMainWindow.data());
  return theForm;
}

int64_t showLockingPlan() {
  reloadDBAndRefreshIfChanged();
  TPlanForm *form = planForm();
  form->fillCombos();
  readPlanViewSetting(planViewSetting, planView);
  const bool search = showExtendedSearchHook != nullptr;
  form->Find1->setEnabled(search);
  form->Find1->setToolTip(search ? QString() : toQ(comesLaterHint()));
  form->buildPlan();
  form->KeysystemCombo->setFocus();
  const int result = form->exec();
  form->matrix.release();
  form->model->reset();
  storePlanViewSetting(planViewSetting, planView, currentUserId);
  switch (result) {
    case 1: return form->doorTag;
    case 4: return form->cylTag;
    case 6: return form->keyTag;
    default: return 0;
  }
}
