/*
 * Shows the help in one web viewer shared by the whole program. The first setupPage() creates it
 * and binds it to the address buffer; later calls only move it to the page that asks, so the text
 * being read stays. helpAddressBuffer() decides which buffer that is.
 */
#include "pages/ui/FrameHelpUnitUi.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "pages/FrameHelpUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WebBrowserLazUnit.h"

namespace {
THelpBufferSource bufferSource = nullptr;
// Created on first need and kept until the program ends, so the pointer handed out stays valid.
std::unique_ptr<TUrlBuffer> ownBuffer;
// The one viewer of the program's run.
QPointer<TAWebBrowser> helpViewer;
}  // namespace

void setHelpBufferSource(THelpBufferSource source) { bufferSource = source; }

TUrlBuffer *helpAddressBuffer() {
  // The source is asked at every call; if it returns null, the page's own buffer serves instead.
  if (bufferSource)
    if (TUrlBuffer *buffer = bufferSource()) return buffer;
  if (!ownBuffer) ownBuffer = std::make_unique<TUrlBuffer>();
  return ownBuffer.get();
}

TFrameHelp::TFrameHelp(QWidget *parent) : QFrame(parent) {
  setObjectName("FrameHelp");
  HelpTopPanel = new QFrame(this);
  HelpTopPanel->setObjectName("HelpTopPanel");
  HelpBackBtn = new QPushButton(toQ("zurück zur letzten Karteikarte"), HelpTopPanel);
  HelpBackBtn->setObjectName("HelpBackBtn");
  auto *top = new QHBoxLayout(HelpTopPanel);
  top->setContentsMargins(4, 4, 4, 4);
  top->addWidget(HelpBackBtn);
  top->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(HelpTopPanel);
  connect(HelpBackBtn, &QPushButton::clicked, this, [] { showPreviousPage(-1); });
  translateForm(this);
}

TFrameHelp::~TFrameHelp() { removeFormTranslator(this); }

void TFrameHelp::setupPage() {
  // The help viewer follows links only inside the help folder of the language.
  setHelpFolderQuery(getHelpFolder);
  // A QPointer turns null when its object is destroyed, so a viewer that went with its parent page
  // is created afresh below.
  if (helpViewer) {
    if (helpViewer->parentWidget() != this) {
      helpViewer->setParent(this);
      layout()->addWidget(helpViewer);
      helpViewer->show();
    }
    return;
  }
  helpViewer = createWebBrowser(this);
  helpViewer->setObjectName("HelpViewer");
  layout()->addWidget(helpViewer);
  processMessagesCounted();
  TUrlBuffer *buffer = helpAddressBuffer();
  // The resolved page is written back before binding, so the browser is bound to a buffer that
  // already holds the address to show.
  const std::string page = helpPageToShow(buffer->url);
  buffer->url = page;
  buffer->bindToBrowser(helpViewer, true, "index.html");
}

TAWebBrowser *TFrameHelp::viewer() const { return helpViewer; }

QWidget *createFrameHelp(QWidget *owner) { return new TFrameHelp(owner); }
