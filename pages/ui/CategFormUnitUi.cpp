/*
 * Shows one modal dialog, shared by all callers, in which categories are ticked and new ones are
 * created. showCategDialog builds the dialog when none exists, then for each call hands it the
 * caller's selection, refills the list from it and puts the buttons back to their opening state
 * before running it. Ticks live in the list's model until OkBtn writes them into the caller's
 * selection; closing by another button leaves the selection alone. A category saved in the lower
 * panel is created at once and does not wait for OkBtn.
 */
#include "pages/ui/CategFormUnitUi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {
// Turns null by itself when the dialog is destroyed together with its parent window, so the next
// call builds a new one instead of using a dead pointer.
QPointer<TCategForm> form;
}

TCategForm::TCategForm(QWidget *parent) : QDialog(parent) {
  setObjectName("CategForm");
  setWindowTitle(toQ(categFormPhrase(1)));
  Box = new TRecordListBox(this, true);
  Box->setObjectName("Box");
  Box1Popup = new QMenu(this);
  SelNone1 = Box1Popup->addAction(toQ("keinen auswählen"));
  SelNone1->setObjectName("SelNone1");
  Box->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position in viewport coordinates, so it is mapped from the viewport
  // and not from Box.
  connect(Box, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { Box1Popup->popup(Box->viewport()->mapToGlobal(at)); });
  OkBtn = new QPushButton(toQ(categFormPhrase(3)), this);
  OkBtn->setObjectName("OkBtn");
  EscBtn = new QPushButton("X", this);
  EscBtn->setObjectName("EscBtn");
  NewBtn = new QPushButton(toQ("Neu"), this);
  NewBtn->setObjectName("NewBtn");
  NewPanel = new QWidget(this);
  NameEd = new QLineEdit(NewPanel);
  NameEd->setObjectName("NameEd");
  SaveBtn = new QPushButton(toQ("Speichern"), NewPanel);
  SaveBtn->setObjectName("SaveBtn");
  Esc2Btn = new QPushButton("X", NewPanel);
  Esc2Btn->setObjectName("Esc2Btn");
  auto *lower = new QHBoxLayout(NewPanel);
  lower->addWidget(new QLabel(toQ(categFormPhrase(4)), NewPanel));
  lower->addWidget(NameEd, 1);
  lower->addWidget(SaveBtn);
  lower->addWidget(Esc2Btn);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);
  buttons->addStretch(1);
  buttons->addWidget(NewBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Box, 1);
  layout->addLayout(buttons);
  layout->addWidget(NewPanel);
  NewPanel->hide();
  resize(360, 360);
  // A click on an entry is enough to enable OkBtn; the ticks are not compared with those at
  // opening.
  connect(Box, &QListView::clicked, this, [this] { OkBtn->setEnabled(true); });
  connect(SelNone1, &QAction::triggered, this, [this] {
    TListEntries entries = Box->recordModel()->entries();
    for (TListEntry &entry : entries) entry.checked = false;
    // The loop changed a copy of the entries, so the list has to be set back to show it.
    Box->recordModel()->setEntries(entries, false);
    OkBtn->setEnabled(true);
  });
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    if (selection) takeCategorySelection(Box->recordModel()->entries(), *selection);
    accept();
  });
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(NewBtn, &QPushButton::clicked, this, [this] {
    resize(width(), 570);
    NewPanel->show();
    EscBtn->hide();
    NameEd->clear();
    // Must follow clear(): clearing a non-empty field fires textChanged, whose handler enables
    // SaveBtn.
    SaveBtn->setEnabled(false);
    NameEd->setFocus();
  });
  connect(NameEd, &QLineEdit::textChanged, this, [this] { SaveBtn->setEnabled(true); });
  connect(Esc2Btn, &QPushButton::clicked, this, [this] {
    NewPanel->hide();
    EscBtn->show();
    resize(width(), 360);
  });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
}

void TCategForm::SaveBtnClick() {
  const int64_t id = createCategory(fromQ(NameEd->text()));
  // Id 0 means nothing was created; the panel and the typed name stay as they are.
  if (id == 0) return;
  TListEntries entries = Box->recordModel()->entries();
  // The new category starts ticked and is listed under its trimmed name.
  entries.push_back({trimStr(fromQ(NameEd->text())), id, true});
  Box->recordModel()->setEntries(entries, false);
  Box->selectId(id);
}

bool showCategDialog(uint8_t, bool, void *, TItemList *selection) {
  if (!form) {
    TDesignedTextsScope designing;
    form = new TCategForm(QApplication::activeWindow());
    designing.end();
    translateForm(form);
  }
  // The pointer is borrowed: exec() below blocks until the dialog closes, so the selection has to
  // live for the whole call.
  form->selection = selection;
  form->Box->recordModel()->setEntries(categoryEntries(selection), false);
  form->OkBtn->setEnabled(false);
  form->EscBtn->show();
  form->NewPanel->hide();
  form->resize(form->width(), 360);
  return form->exec() == QDialog::Accepted;
}

// Null before the first showCategDialog and again after the dialog was destroyed.
TCategForm *categForm() { return form; }
