/*
 * Edits a plan's display settings in a modal dialog and hands them back only when saved.
 * editPlanSettings() copies the record into the widgets, runs the dialog and writes the widgets
 * back into the same record; any way out other than the save button leaves the record untouched. A
 * colour box keeps each colour as item data, so the value travels as one number from the record
 * through select() and selected() and back. floorplanPropsForm points to the dialog only while it
 * runs.
 */
#include "tools/ui/FloorplanPropsFormUnit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

QPointer<TFloorplanPropsForm> floorplanPropsForm;

namespace {

// $BBGGRR and Qt's colours.
QColor toQColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
// Red lands in the low byte: QColor(255, 128, 0) gives 0x0080FF. Alpha is dropped.
uint32_t fromQColor(const QColor &c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

QIcon swatch(uint32_t colour) {
  QPixmap pixmap(16, 12);
  pixmap.fill(toQColor(colour));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  // The one-pixel pen draws an outline one pixel wider and higher than the given size, so 15 x 11
  // ends exactly on the edge of the 16 x 12 pixmap.
  painter.drawRect(0, 0, 15, 11);
  return QIcon(pixmap);
}

// The standard and extended colours with their names ($BBGGRR).
struct TNamedColour {
  uint32_t colour;
  // German source text; it goes through translateText() before it is shown.
  const char *name;
};
// The order here is the order in the list. The first entry is also where lastIndex_ = 0 points
// before anything is selected.
constexpr TNamedColour kColours[] = {
    {0x000000, "Schwarz"},   {0x000080, "Kastanienbraun"}, {0x008000, "Grün"},    {0x008080, "Oliv"},
    {0x800000, "Marineblau"}, {0x800080, "Lila"},          {0x808000, "Blaugrün"}, {0x808080, "Grau"},
    {0xC0C0C0, "Silber"},    {0x0000FF, "Rot"},            {0x00FF00, "Hellgrün"}, {0x00FFFF, "Gelb"},
    {0xFF0000, "Blau"},      {0xFF00FF, "Pink"},           {0xFFFF00, "Türkis"},   {0xFFFFFF, "Weiß"},
    {0xC0DCC0, "Geldgrün"},  {0xF0CAA6, "Himmelblau"},     {0xF0FBFF, "Creme"},    {0xA4A0A0, "Mittelgrau"},
};

}  // namespace

// ---- Colour box -----------------------------------------------------------------------------

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent) {
  for (const TNamedColour &c : kColours) addColour(c.colour, translateText(c.name, lngGerman).text.c_str());
  // Added without item data: that is how addColour() recognises this entry and keeps it last.
  addItem(translateText("Benutzerdefiniert ...", lngGerman).text.c_str());
  // activated comes from user input only, so the setCurrentIndex() calls in here and in select()
  // do not run this handler again.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index != customIndex()) {
      lastIndex_ = index;
      return;
    }
    // The colour dialog for any colour; cancelled, the choice stays.
    const QColor chosen = QColorDialog::getColor(toQColor(itemData(lastIndex_).toUInt()), this);
    if (chosen.isValid())
      select(fromQColor(chosen));
    else
      setCurrentIndex(lastIndex_);
  });
}

int TColorBox::customIndex() const { return count() - 1; }

void TColorBox::addColour(uint32_t colour, const QString &name) {
  // New colours go in front of the custom entry. While the constructor is still filling the list,
  // the last entry has data and the colour is appended. Earlier entries never move, so lastIndex_
  // stays valid.
  const int at = count() > 0 && itemData(count() - 1).isNull() ? count() - 1 : count();
  insertItem(at, swatch(colour), name, QVariant::fromValue<uint>(colour));
}

// The custom entry has no data and would read as 0; the activated handler moves the choice off it
// as soon as the colour dialog returns.
uint32_t TColorBox::selected() const { return itemData(currentIndex()).toUInt(); }

// A colour missing from the list is added under its web notation, red first: 0x0080FF becomes
// "#FF8000". It stays in the list, so choosing it again finds that entry and adds no second one.
void TColorBox::select(uint32_t colour) {
  int index = findData(QVariant::fromValue<uint>(colour));
  if (index < 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    addColour(colour, hex);
    index = findData(QVariant::fromValue<uint>(colour));
  }
  setCurrentIndex(index);
  // Keeps the entry to return to when the colour dialog is cancelled.
  lastIndex_ = index;
}

// ---- The dialog -----------------------------------------------------------------------------

TFloorplanPropsForm::TFloorplanPropsForm(QWidget *parent) : QDialog(parent) {
  setObjectName("FloorplanPropsForm");
  setWindowTitle("Grundriss Eigenschaften");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  Label1 = new QLabel("Anzeige beginnt mit Größe", this);
  Label1->setObjectName("Label1");
  ZoomCombo = new QComboBox(this);
  ZoomCombo->setObjectName("ZoomCombo");
  ZoomCombo->addItems({"100%", "50%", "25%"});
  GrauCheck = new QCheckBox("Grundriss in s/w zeigen", this);
  GrauCheck->setObjectName("GrauCheck");
  Label2 = new QLabel("Farbe für Türen", this);
  Label2->setObjectName("Label2");
  ColorBox1 = new TColorBox(this);
  ColorBox1->setObjectName("ColorBox1");
  Label3 = new QLabel("Farbe für ausgewählte Tür", this);
  Label3->setObjectName("Label3");
  ColorBox2 = new TColorBox(this);
  ColorBox2->setObjectName("ColorBox2");
  ColorResetBtn = new QPushButton("Reset", this);
  ColorResetBtn->setObjectName("ColorResetBtn");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(ZoomCombo, 0, 1);
  grid->addWidget(GrauCheck, 1, 0, 1, 2);
  grid->addWidget(Label2, 2, 0);
  grid->addWidget(ColorBox1, 2, 1);
  grid->addWidget(Label3, 3, 0);
  grid->addWidget(ColorBox2, 3, 1);
  grid->addWidget(ColorResetBtn, 4, 1, Qt::AlignRight);
  layout->addLayout(grid);
  auto *box = new QDialogButtonBox(this);
  SaveBtn = box->addButton("Übernehmen", QDialogButtonBox::AcceptRole);
  SaveBtn->setObjectName("SaveBtn");
  ESCBtn = box->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  ESCBtn->setObjectName("ESCBtn");
  layout->addWidget(box);
  // Ties the dialog to its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Only result 1 counts as saved in editPlanSettings(). Cancel gives 2, and Escape or closing the
  // window gives 0.
  connect(SaveBtn, &QPushButton::clicked, this, [this] { done(1); });
  connect(ESCBtn, &QPushButton::clicked, this, [this] { done(2); });
  connect(ColorResetBtn, &QPushButton::clicked, this, [this] { ColorResetBtnClick(); });
  translateForm(this);
}

TFloorplanPropsForm::~TFloorplanPropsForm() { removeFormTranslator(this); }

void TFloorplanPropsForm::ColorResetBtnClick() {
  ColorBox1->select(kDefaultDoorColour);
  ColorBox2->select(kDefaultSelectedDoorColour);
}

bool editPlanSettings(TFloorplanPropsRec &settings, QWidget *parent) {
  TFloorplanPropsForm form(parent ? parent : appMainWindow.data());
  zoomFormOrFrame(&form, 1);
  floorplanPropsForm = &form;
  // Modes 0, 1 and 2 stand for 100%, 50% and 25%, the same as the combo's indexes. Any other value
  // shows 100% and is stored as 0 when the user saves.
  form.ZoomCombo->setCurrentIndex(settings.zoomMode == 1 ? 1 : settings.zoomMode == 2 ? 2 : 0);
  form.GrauCheck->setChecked(settings.gray);
  form.ColorBox1->select(settings.doorColour);
  form.ColorBox2->select(settings.selectedColour);
  const bool saved = form.exec() == 1;
  // The form is a local object, so the global pointer must not outlast this call.
  floorplanPropsForm = nullptr;
  if (!saved) return false;
  settings.zoomMode = uint8_t(form.ZoomCombo->currentIndex());
  settings.gray = form.GrauCheck->isChecked();
  settings.doorColour = form.ColorBox1->selected();
  settings.selectedColour = form.ColorBox2->selected();
  return true;
}
