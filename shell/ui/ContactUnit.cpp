/*
 * Builds the contact dialog in code and runs it modally. The constructor lays out four panels with
 * fixed German captions and connects buttons, menu and links; fill() then puts in what is known at
 * run time: version, address, counts and paths. The folder buttons read their paths back from the
 * edit fields, so they do nothing useful before fill(). The link and copy handlers ask the phrase
 * table again instead of reading the labels. showContactWindow ties these steps together in the
 * order they need.
 */
#include "shell/ui/ContactUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/PgmSetUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/ZoomUnit.h"

namespace {

TMLStringList *phrases() {
  static TMLStringList *list = nullptr;
  // Built on the first call and kept for later ones; number 5 is the word fill() puts before the
  // version.
  if (!list) {
    list = createMLStringList(lngGerman);
    list->addPhrase("ContactUnit", 0);
    list->addPhrase("Version", 5);
  }
  return list;
}

// $BBGGRR as a window colour.
QColor colourOf(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QWidget *panel(QWidget *parent, const char *name) {
  auto *p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::StyledPanel);
  // Without this a child widget lets its parent's background show through, and the colour set
  // below would not be seen.
  p->setAutoFillBackground(true);
  QPalette palette = p->palette();
  // 15263976 is $E8E8E8, so colourOf gives red, green and blue 232 each, a light grey. The form's
  // own 13684944 is $D0D0D0, 208 each and a little darker, which sets the panels off.
  palette.setColor(QPalette::Window, colourOf(15263976));
  p->setPalette(palette);
  return p;
}

QLabel *label(QWidget *parent, const char *name, const char *text) {
  auto *l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  return l;
}

// Only looks like a link: QLabel gets plain text here and reports no click for it, so the form's
// eventFilter has to catch the mouse.
QLabel *linkLabel(QWidget *parent, const char *name, const char *hint) {
  QLabel *l = label(parent, name, "");
  l->setToolTip(QString::fromUtf8(hint));
  l->setCursor(Qt::PointingHandCursor);
  QFont font = l->font();
  font.setUnderline(true);
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  l->setPalette(palette);
  return l;
}

// Both addresses are read and trimmed at each call, so the label, the clipboard and the opened
// link get the text from the same place.
std::string webAddress() { return trimStr(UnitVT100::phraseText(67)); }
std::string mailAddress() { return trimStr(UnitVT100::phraseText(68)); }

}  // namespace

std::string contactPhrase(int32_t number) { return phrases()->getLngStr(number).text; }

std::string mailtoOfAddress(const std::string &address) {
  const std::string a = trimStr(address);
  const size_t at = a.find('@');
  // Asks for exactly one '@' with text on both sides. For "a@", at is 1 and the size 2, so at + 1
  // >= 2 refuses it; a second '@' is refused by the last test.
  if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
    return std::string();
  // The unsigned type matters: as signed char, UTF-8 bytes from 128 up would be negative, fail the
  // c >= 128 test and be invalid for std::isalnum.
  for (unsigned char c : a) {
    const bool plain = std::isalnum(c) || c >= 128 || std::string_view("@.-_+").find(char(c)) != std::string_view::npos;
    // Refuses '?', '&' and '%' among others, which in a mailto link begin or separate further
    // fields or encode characters. Inner spaces are refused too.
    if (!plain) return std::string();
  }
  return "mailto:" + a;
}

TContactForm::TContactForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ContactForm");
  setWindowTitle(" Info und Kontakt");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colourOf(13684944));
  setPalette(palette);
  QFont verdana("Verdana");
  verdana.setPixelSize(13);
  setFont(verdana);
  auto *layout = new QVBoxLayout(this);

  Panel1 = panel(this, "Panel1");
  auto *p1 = new QVBoxLayout(Panel1);
  ProductLabel = label(Panel1, "ProductLabel", "-");
  QFont big = ProductLabel->font();
  big.setPixelSize(20);
  big.setBold(true);
  ProductLabel->setFont(big);
  VersionLabel = label(Panel1, "VersionLabel", "-");
  p1->addWidget(ProductLabel);
  p1->addWidget(VersionLabel);
  layout->addWidget(Panel1);

  Panel2 = panel(this, "Panel2");
  auto *p2 = new QVBoxLayout(Panel2);
  Label4 = label(Panel2, "Label4", "Software-Hersteller, Vertrieb und Support");
  Memo = new QPlainTextEdit(Panel2);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  // Keeps each address line on one line; a longer one scrolls inside the fixed size.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setFixedSize(434, 133);
  wwwLabel = linkLabel(Panel2, "wwwLabel", "Webseite");
  MailLabel = linkLabel(Panel2, "MailLabel", "E-Mail");
  p2->addWidget(Label4);
  p2->addWidget(Memo);
  p2->addWidget(wwwLabel);
  p2->addWidget(MailLabel);
  layout->addWidget(Panel2);

  Panel3 = panel(this, "Panel3");
  auto *p3 = new QGridLayout(Panel3);
  Label5 = label(Panel3, "Label5", "Türen:");
  KeysLabel = label(Panel3, "KeysLabel", "Schlüssel:");
  PersonsLabel = label(Panel3, "PersonsLabel", "Besitzer:");
  DoorsCountLabel = label(Panel3, "DoorsCountLabel", "0");
  KeysCountLabel = label(Panel3, "KeysCountLabel", "0");
  PersonsCountLabel = label(Panel3, "PersonsCountLabel", "0");
  int row = 0;
  for (auto [caption, count] : {std::pair{Label5, DoorsCountLabel}, std::pair{KeysLabel, KeysCountLabel},
                                std::pair{PersonsLabel, PersonsCountLabel}}) {
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p3->addWidget(caption, row, 0);
    // row is raised here, after the caption was placed, so caption and count share a row: 0 doors,
    // 1 keys, 2 persons.
    p3->addWidget(count, row++, 1);
  }
  // The empty third column takes the spare width, which keeps the numbers next to their captions.
  p3->setColumnStretch(2, 1);
  layout->addWidget(Panel3);

  Panel4 = panel(this, "Panel4");
  auto *p4 = new QGridLayout(Panel4);
  Label6 = label(Panel4, "Label6", "Pfad zum Datenordner:");
  DataDirEd = new QLineEdit(Panel4);
  DataDirEd->setObjectName("DataDirEd");
  DataDirEd->setReadOnly(true);
  OpenDataFolderBtn = new QPushButton("...", Panel4);
  OpenDataFolderBtn->setObjectName("OpenDataFolderBtn");
  Label7 = label(Panel4, "Label7", "Pfad zum Programm:");
  PgmDirEd = new QLineEdit(Panel4);
  PgmDirEd->setObjectName("PgmDirEd");
  PgmDirEd->setReadOnly(true);
  OpenPgmFolderBtn = new QPushButton("...", Panel4);
  OpenPgmFolderBtn->setObjectName("OpenPgmFolderBtn");
  for (QPushButton *b : {OpenDataFolderBtn, OpenPgmFolderBtn}) {
    b->setToolTip(QString::fromUtf8("Ordner öffnen"));
    b->setMaximumWidth(32);
  }
  // Each caption spans both columns, with its path field and button in the row below.
  p4->addWidget(Label6, 0, 0, 1, 2);
  p4->addWidget(DataDirEd, 1, 0);
  p4->addWidget(OpenDataFolderBtn, 1, 1);
  p4->addWidget(Label7, 2, 0, 1, 2);
  p4->addWidget(PgmDirEd, 3, 0);
  p4->addWidget(OpenPgmFolderBtn, 3, 1);
  layout->addWidget(Panel4);

  Button1 = new QPushButton(QString::fromUtf8("Schließen"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
  // The dialog follows the size its layout asks for, so it grows with the texts from fill() and
  // the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  copyURL1 = PopupMenu1->addAction(QString::fromUtf8("URL kopieren"));
  copyURL1->setObjectName("copyURL1");
  copyMail1 = PopupMenu1->addAction(QString::fromUtf8("E-Mail kopieren"));
  copyMail1->setObjectName("copyMail1");
  copyAddress = PopupMenu1->addAction(QString::fromUtf8("Anschrift kopieren"));
  copyAddress->setObjectName("copyAddress");
  for (QWidget *w : {Panel2, Panel4}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the panel's own coordinates, but popup wants screen
    // coordinates. w is captured by value because the loop variable changes.
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &at) { PopupMenu1->popup(w->mapToGlobal(at)); });
  }
  wwwLabel->installEventFilter(this);
  MailLabel->installEventFilter(this);

  connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
  connect(OpenDataFolderBtn, &QPushButton::clicked, this, [this] { OpenDataFolderBtnClick(); });
  connect(OpenPgmFolderBtn, &QPushButton::clicked, this, [this] { OpenPgmFolderBtnClick(); });
  connect(copyURL1, &QAction::triggered, this, [this] { copyURL1Click(); });
  connect(copyMail1, &QAction::triggered, this, [this] { copyMail1Click(); });
  connect(copyAddress, &QAction::triggered, this, [this] { copyAddressClick(); });
  // Called last, when all captions and menu entries exist; the destructor calls
  // removeFormTranslator for the same form.
  translateForm(this);
}

TContactForm::~TContactForm() { removeFormTranslator(this); }

bool TContactForm::eventFilter(QObject *watched, QEvent *event) {
  // The type is tested first, since the cast to QMouseEvent is valid only for mouse events. A
  // handled click returns true and goes no further.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    if (watched == wwwLabel) {
      wwwLabelClick();
      return true;
    }
    if (watched == MailLabel) {
      MailLabelClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TContactForm::fill() {
  const std::string version = kVersionText;
  // The title shows the first four characters of the version: "3.12.7" would give "3.12". A
  // shorter text is taken whole, as substr from 0 does not throw.
  setLngCaption(ProductLabel, translateText(kProductName, lngGerman).text + " " + version.substr(0, 4), lngFixed);
  setLngCaption(VersionLabel, contactPhrase(5) + ": " + version, lngFixed);
  // Carriage returns in the phrase become line feeds, so its parts stand on separate lines;
  // copyAddressClick later copies this converted text.
  Memo->setPlainText(toQ(getPhraseByIDCR(1)).replace('\r', '\n'));
  wwwLabel->setText(toQ(webAddress()));
  MailLabel->setText(toQ(mailAddress()));
  // These two replace the captions set in the constructor with the terms currently in use for keys
  // and holders.
  setLngCaption(KeysLabel, termKey().text + ":", lngFixed);
  setLngCaption(PersonsLabel, termHolders().text + ":", lngFixed);
  TMiniDB *db = DB;
  // With no database object or a closed one nothing is queried and all three counts show 0.
  const bool open = db && db->isOpen;
  DoorsCountLabel->setText(QString::number(open ? db->countActiveOfClass(3) : 0));
  KeysCountLabel->setText(QString::number(open ? db->countActiveOfClass(4) : 0));
  PersonsCountLabel->setText(QString::number(open ? db->countActiveOfClass(5) : 0));
  DataDirEd->setText(toQ(getPgmSet().dataFolder));
  PgmDirEd->setText(toQ(getPgmSet().programFile));
}

void TContactForm::OpenDataFolderBtnClick() {
  const std::string folder = trimStr(DataDirEd->text().toStdString());
  std::error_code ec;
  // The error_code form returns false for a missing or unreadable path instead of throwing out of
  // the click handler.
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) exploreFolder(folder);
}

void TContactForm::OpenPgmFolderBtnClick() {
  // Despite the field's name, fill() puts the program file here, not its folder, so the test is
  // for a file.
  const std::string file = trimStr(PgmDirEd->text().toStdString());
  if (!file.empty() && fileExistsW(file)) showFileInExplorer(file);
}

void TContactForm::wwwLabelClick() {
  const std::string url = webAddress();
  if (isAllowedLink(url))
    openUrlWithFeedback(wwwLabel, url);
  else
    UnitVT100Win::openUrl(url);  // tells why it is not opened
}

void TContactForm::MailLabelClick() {
  const std::string mailto = mailtoOfAddress(mailAddress());
  // A refused address comes back empty, and the click then does nothing.
  if (!mailto.empty()) openUrlWithFeedback(MailLabel, mailto);
}

void TContactForm::copyURL1Click() { QApplication::clipboard()->setText(toQ(webAddress())); }
void TContactForm::copyMail1Click() { QApplication::clipboard()->setText(toQ(mailAddress())); }
void TContactForm::copyAddressClick() { QApplication::clipboard()->setText(Memo->toPlainText()); }

void showContactWindow() {
  TContactForm form(appMainWindow.data());
  zoomFormOrFrame(&form, 1);
  QLabel *gradient = createGradientImage(&form, 100, gradientTop, gradientBottom);
  // Must come before adjustSize, because the texts decide how large the form becomes and the
  // centring uses that size.
  form.fill();
  if (appMainWindow) {
    form.adjustSize();
    // A main window at 100,100 of 800 x 600 has its centre at 499,399; a form of 480 x 500 then
    // goes to 259,149. With no main window the placing is left to Qt.
    form.move(appMainWindow->geometry().center() - QPoint(form.width() / 2, form.height() / 2));
  }
  form.exec();
  // Freed while the form still exists; the form itself goes at the end of this function.
  delete gradient;
}
