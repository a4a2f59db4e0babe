/*
 * Shows the choices for printing or exporting and runs them as a modal window. The model holds the
 * state: takeChoices copies the controls into it, a model method reacts, and showState writes the
 * result back. Handlers keep that order, because showState would otherwise overwrite what the user
 * has just set. While showState runs, showing_ silences the radio buttons whose signals would
 * start another such round. runPrintSelectFrame puts the frame into a window and does the same
 * round when the window is asked to close.
 */
#include "documents/ui/PrintSelectUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/TableUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

TPrintSelectFrameUi::TPrintSelectFrameUi(TPrintSelectFrame &frame, QWidget *owner)
    : TContentFrame(owner), frame(frame) {
  setObjectName("PrintSelectFrame");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(14);

  WhatBox = new QGroupBox(" Welche Datensätze drucken? ", this);
  WhatBox->setObjectName("WhatBox");
  whatLayout_ = new QVBoxLayout(WhatBox);
  layout->addWidget(WhatBox);

  FieldsBox = new QGroupBox(" Zu druckende Felder ", this);
  FieldsBox->setObjectName("FieldsBox");
  auto *fieldsLayout = new QVBoxLayout(FieldsBox);
  FieldsCheckListBox = new QListWidget(FieldsBox);
  FieldsCheckListBox->setObjectName("FieldsCheckListBox");
  FieldsCheckListBox->setMinimumHeight(160);
  fieldsLayout->addWidget(FieldsCheckListBox);
  layout->addWidget(FieldsBox);

  FileTypeBox = new QGroupBox(" Dateiart und Textvorlage ", this);
  FileTypeBox->setObjectName("FileTypeBox");
  auto *typeLayout = new QVBoxLayout(FileTypeBox);
  ExcelRadio = new QRadioButton(" Excel-Tabelle", FileTypeBox);
  ExcelRadio->setObjectName("ExcelRadio");
  WordRadio = new QRadioButton(" Word-Dokument", FileTypeBox);
  WordRadio->setObjectName("WordRadio");
  PdfRadio = new QRadioButton(" PDF-Dokument", FileTypeBox);
  PdfRadio->setObjectName("PdfRadio");
  auto *padRow = new QHBoxLayout();
  SignPadCheck = new QCheckBox(" Signatur-Pad", FileTypeBox);
  SignPadCheck->setObjectName("SignPadCheck");
  SignPadCheck->setToolTip("Unterschrift per Signatur-Pad anfordern");
  SignAutostartCheck = new QCheckBox("Signieren sofort starten", FileTypeBox);
  SignAutostartCheck->setObjectName("SignAutostartCheck");
  padRow->addSpacing(24);
  padRow->addWidget(SignPadCheck);
  padRow->addWidget(SignAutostartCheck);
  padRow->addStretch();
  TemplateCombo = new QComboBox(FileTypeBox);
  TemplateCombo->setObjectName("TemplateCombo");
  auto *templateRow = new QHBoxLayout();
  LandscapeCheck = new QCheckBox("Querformat", FileTypeBox);
  LandscapeCheck->setObjectName("LandscapeCheck");
  TemplateEdBtn = new QPushButton("Vorlage bearbeiten ...", FileTypeBox);
  TemplateEdBtn->setObjectName("TemplateEdBtn");
  templateRow->addWidget(LandscapeCheck);
  templateRow->addStretch();
  templateRow->addWidget(TemplateEdBtn);
  typeLayout->addWidget(ExcelRadio);
  typeLayout->addWidget(WordRadio);
  typeLayout->addWidget(PdfRadio);
  typeLayout->addLayout(padRow);
  typeLayout->addWidget(TemplateCombo);
  typeLayout->addLayout(templateRow);
  layout->addWidget(FileTypeBox);

  // The "what" options, made from the frame.
  for (size_t i = 0; i < frame.whatOptions.size(); ++i) {
    const TWhatOption &option = frame.whatOptions[i];
    auto *radio = new QRadioButton(WhatBox);
    setLngCaption(radio, option.caption, 176);
    // Just the low byte of the tag goes into the object name, the full tag into the property: tag
    // 258 (0x102) gives "WhatOption2".
    radio->setObjectName(QString("WhatOption%1").arg(option.tag & 0xFF));
    radio->setProperty("tag", option.tag);
    whatLayout_->addWidget(radio);
    whatRadios.push_back(radio);
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      // A switch between two options toggles both radios; reacting to the one turned on handles
      // the change once.
      if (on && !showing_) whatOptionChanged();
    });
  }
  WhatBox->setVisible(!frame.whatOptions.empty());
  if (frame.columns) {
    for (int32_t c = 0; c < frame.columns->count(); ++c) {
      // A missing column still gets a row, with an empty caption, so that row numbers stay equal
      // to column indexes and to positions in fieldChecked.
      const TTableCol *col = frame.columns->col(c);
      auto *item = new QListWidgetItem(toQ(col ? col->caption : std::string()), FieldsCheckListBox);  // data, not a caption
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
  }
  for (size_t i = 0; i < frame.templates.size(); ++i)
    TemplateCombo->addItem(toQ(frame.templates[i].name), QVariant::fromValue<qlonglong>(frame.templates[i].id));

  // The signal comes when PDF is switched on and also when it is switched off, so leaving PDF for
  // Excel or Word is handled here too. A change between Excel and Word does not fire it; the next
  // takeChoices reads that.
  connect(PdfRadio, &QRadioButton::toggled, this, [this] {
    if (!showing_) PdfRadioChange();
  });
  // Starting the signing at once only applies to a pad that is asked for;
  // the box keeps its tick for when the pad is ticked again.
  connect(SignPadCheck, &QCheckBox::toggled, this, [this](bool on) { SignAutostartCheck->setEnabled(on); });
  // The activated signal comes from user choices and not from setCurrentIndex, so no showing_ test
  // is needed.
  connect(TemplateCombo, QOverload<int>::of(&QComboBox::activated), this, [this] { TemplateComboSelect(); });
  connect(TemplateEdBtn, &QPushButton::clicked, this, [this] { TemplateEdBtnClick(); });
  translateForm(this);
  showState();
}

// Writes the model into the controls. It can be called repeatedly, but rebuilds neither the option
// radios nor the field rows nor the template entries; whoever changes the templates must refill
// the combo first.
void TPrintSelectFrameUi::showState() {
  showing_ = true;
  for (size_t i = 0; i < whatRadios.size() && i < frame.whatOptions.size(); ++i) {
    whatRadios[i]->setEnabled(frame.whatOptions[i].enabled);
    // Radios in one box exclude each other, and Qt ignores unchecking the one that is on. If the
    // choice moves from option 0 to 1, setting 0 to false has no effect; checking 1 then turns 0
    // off.
    whatRadios[i]->setChecked(frame.whatOptions[i].checked);
  }
  for (int i = 0; i < FieldsCheckListBox->count(); ++i) {
    // Rows beyond the end of fieldChecked count as unticked: with 5 rows and 3 entries, rows 3 and
    // 4 are cleared.
    const bool checked = size_t(i) < frame.fieldChecked.size() && frame.fieldChecked[size_t(i)];
    FieldsCheckListBox->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  FieldsBox->setVisible(frame.fieldsVisible);
  ExcelRadio->setEnabled(frame.excelEnabled);
  WordRadio->setEnabled(frame.wordEnabled);
  ExcelRadio->setChecked(frame.excelChecked);
  WordRadio->setChecked(frame.wordChecked);
  PdfRadio->setChecked(frame.pdfChecked);
  SignPadCheck->setChecked(frame.signPadChecked);
  SignAutostartCheck->setChecked(frame.signAutostartChecked);
  // Set here as well as in the toggled handler, because setChecked emits nothing when the tick
  // stays as it was, for example on the first display with no tick.
  SignAutostartCheck->setEnabled(frame.signPadChecked);
  TemplateCombo->setCurrentIndex(frame.templateIndex);
  TemplateCombo->setEnabled(frame.templateComboEnabled);
  LandscapeCheck->setChecked(frame.landscapeChecked);
  LandscapeCheck->setEnabled(frame.landscapeEnabled);
  TemplateEdBtn->setEnabled(frame.templateEdBtnEnabled);
  setEnabled(frame.windowEnabled);
  showing_ = false;
}

// The counterpart of showState, for choices alone: enabled and visible flags are left as the model
// set them.
void TPrintSelectFrameUi::takeChoices() {
  for (size_t i = 0; i < whatRadios.size() && i < frame.whatOptions.size(); ++i)
    frame.whatOptions[i].checked = whatRadios[i]->isChecked();
  // Resized to the row count first, so the indexed writes below stay in range even if the model
  // came with a shorter list.
  frame.fieldChecked.assign(size_t(FieldsCheckListBox->count()), false);
  for (int i = 0; i < FieldsCheckListBox->count(); ++i)
    frame.fieldChecked[size_t(i)] = FieldsCheckListBox->item(i)->checkState() == Qt::Checked;
  frame.excelChecked = ExcelRadio->isChecked();
  frame.wordChecked = WordRadio->isChecked();
  frame.pdfChecked = PdfRadio->isChecked();
  frame.signPadChecked = SignPadCheck->isChecked();
  frame.signAutostartChecked = SignAutostartCheck->isChecked();
  frame.landscapeChecked = LandscapeCheck->isChecked();
  frame.templateIndex = TemplateCombo->currentIndex();
}

void TPrintSelectFrameUi::PdfRadioChange() {
  takeChoices();
  // Set before the call, so that pdfRadioChange has the last word on the button.
  frame.templateEdBtnEnabled = true;
  frame.pdfRadioChange();
  showState();
}

void TPrintSelectFrameUi::whatOptionChanged() {
  takeChoices();
  for (size_t i = 0; i < frame.whatOptions.size(); ++i)
    if (frame.whatOptions[i].checked) frame.checkWhatOption(static_cast<int32_t>(i));
  showState();
  // The new option may have shown or hidden the field list, so the window is fitted after
  // showState; a frame without a host window skips this.
  if (hostWindow) hostWindow->fitToContent();
}

void TPrintSelectFrameUi::TemplateComboSelect() {
  takeChoices();
  frame.templateComboSelect();
  showState();
}

void TPrintSelectFrameUi::TemplateEdBtnClick() {
  takeChoices();
  // A guarded pointer, which turns null should the window be destroyed while the template editor
  // runs.
  QPointer<TWindowFrame> host = hostWindow;
  if (host) host->hide();
  frame.templateEdBtnClick();
  // The editor may have made or renamed templates.
  TemplateCombo->clear();
  // Refilling loses the old selection, since Qt selects the first entry added to an empty combo.
  // The showState below puts templateIndex back.
  for (const TTemplateListItem &t : frame.templates)
    TemplateCombo->addItem(toQ(t.name), QVariant::fromValue<qlonglong>(t.id));
  showState();
  if (host) host->show();
}

// Blocks until the window closes. The model is held by reference and must outlive the call;
// afterwards it contains the choices taken at the last close query.
int runPrintSelectFrame(TContentForm *form, TPrintSelectFrame &frame) {
  if (!form) return 11;
  TWindowFrame *window = form->newWindowFrame(true);
  if (!window) return 11;
  QPointer<TWindowFrame> guard(window);
  auto *ui = new TPrintSelectFrameUi(frame, window);
  window->setContentFrame(ui, true);
  window->setTitle(frame.title, lngGerman);
  // The controls are read before closeQuery judges them. If it refuses, the window stays open and
  // showState displays whatever closeQuery changed.
  window->OnCloseQuery = [ui](TWindowFrame *, int result, bool &canClose) {
    ui->takeChoices();
    canClose = ui->frame.closeQuery(result);
    ui->showState();
  };
  // Zoom comes before fitting and fitting before centring, as each step depends on the size left
  // by the one before.
  zoomFormOrFrame(window, 1);
  window->fitToContent();
  window->centerInParent();
  window->raise();
  const int result = window->showModal(ui->PdfRadio);
  // The window may already be gone after the modal run; the guard is then null and nothing is
  // deleted twice.
  if (guard) {
    guard->removeOverlay();
    delete guard.data();
  }
  return result;
}
