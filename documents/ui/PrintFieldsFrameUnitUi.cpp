/*
 * Builds a check list with up, down and save buttons and keeps it level with the model it refers
 * to. A user's action goes to the model first, then showState rebuilds the whole list from it, so
 * the widgets hold no state of their own. The showing_ flag marks that rebuild, so that the list's
 * own signals are not taken for user input.
 */
#include "documents/ui/PrintFieldsFrameUnitUi.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

TPrintFieldsFrameUi::TPrintFieldsFrameUi(TPrintFieldsFrame &model, QWidget *owner)
    : TContentFrame(owner), frame(model) {
  setObjectName("PrintFieldsFrame");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  GroupBox = new QGroupBox(" Zu druckende Felder ", this);
  GroupBox->setObjectName("GroupBox");
  outer->addWidget(GroupBox);
  auto *layout = new QVBoxLayout(GroupBox);
  auto *row = new QHBoxLayout();
  Box = new QListWidget(GroupBox);
  Box->setObjectName("Box");
  row->addWidget(Box, 1);
  UpDown = makeUpDownButtons(GroupBox, Qt::Vertical, UpBtn, DownBtn);
  static_cast<QBoxLayout *>(UpDown->layout())->addStretch();
  row->addWidget(UpDown, 0, Qt::AlignTop);
  layout->addLayout(row);
  SavePanel = new QWidget(GroupBox);
  SavePanel->setObjectName("SavePanel");
  auto *saveRow = new QHBoxLayout(SavePanel);
  saveRow->setContentsMargins(0, 0, 0, 0);
  SaveBtn = new QPushButton("Speichern", SavePanel);
  SaveBtn->setObjectName("SaveBtn");
  saveRow->addStretch();
  saveRow->addWidget(SaveBtn);
  layout->addWidget(SavePanel);

  auto select = [this] {
    // Clearing the list in showState moves the current row to -1; without this test that would
    // overwrite the selection before showState can restore it.
    if (!showing_) this->frame.selected = Box->currentRow();
  };
  connect(Box, &QListWidget::currentRowChanged, this, select);
  connect(UpBtn, &QToolButton::clicked, this, [this] {
    frame.upDownClick(true);
    showState();
  });
  connect(DownBtn, &QToolButton::clicked, this, [this] {
    frame.upDownClick(false);
    showState();
  });
  connect(Box, &QListWidget::itemDoubleClicked, this, [this] {
    frame.selected = Box->currentRow();
    frame.boxDblClick();
    showState();
  });
  connect(Box, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    // Setting flags and check states in showState also emits itemChanged; this return stops the
    // rebuild from calling itself.
    if (showing_) return;
    frame.boxClickCheck(Box->row(item), item->checkState() == Qt::Checked);
    showState();
  });
  connect(SaveBtn, &QPushButton::clicked, this, [this] {
    frame.saveBtnClick();
    showState();
  });
  translateForm(this);
  // The list is still empty during translateForm, so field captions from the model do not pass
  // through it.
  showState();
}

void TPrintFieldsFrameUi::showState() {
  showing_ = true;
  Box->clear();
  for (const TPrintFieldsFrame::TItem &item : frame.items) {
    // Items are appended in model order, so a row number is also the index into frame.items.
    auto *entry = new QListWidgetItem(QString::fromStdString(item.caption), Box);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
  }
  Box->setCurrentRow(frame.selected);
  SavePanel->setVisible(frame.savePanelVisible);
  SaveBtn->setEnabled(frame.saveEnabled);
  showing_ = false;
}
