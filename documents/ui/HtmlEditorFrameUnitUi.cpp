/*
 * Shows the template editor on top of a THtmlEditorFrame, which holds the texts and flags and does
 * the actual work. Data runs in a circle: takeEdits copies the fields into the frame, a handler of
 * the frame works on them, and showState writes the frame back to the widgets; run does the three
 * in this order. While showState writes, showing_ keeps the radio buttons from acting as if
 * clicked. The source editor adds line numbers, colours and a change counter that goes to the
 * frame together with the text. runHtmlEditorFrame hosts it all in a modal window and settles the
 * result.
 */
#include "documents/ui/HtmlEditorFrameUnitUi.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "base/PgmSetUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {


QPushButton *button(const char *name, const char *caption, QWidget *parent) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QLabel *label(const char *name, const char *caption, QWidget *parent) {
  auto *l = new QLabel(caption, parent);
  l->setObjectName(name);
  return l;
}

QTextCharFormat colour(const QColor &c, bool bold = false) {
  QTextCharFormat f;
  f.setForeground(c);
  if (bold) f.setFontWeight(QFont::Bold);
  return f;
}

// The strip with the line numbers. It passes its painting on to the editor, because the block
// geometry it needs is protected in QPlainTextEdit.
class TLineNumberArea : public QWidget {
 public:
  explicit TLineNumberArea(THtmlSourceEdit *editor) : QWidget(editor), editor_(editor) {}
  // The height does not matter here: the editor's resizeEvent sets the strip's geometry.
  QSize sizeHint() const override { return QSize(editor_->lineNumberAreaWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent *event) override { editor_->paintLineNumbers(event); }

 private:
  THtmlSourceEdit *editor_;
};

}  // namespace

// ---- Highlighting ----

THtmlHighlighter::THtmlHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {
  // The order of the rules counts, since a later match paints over an earlier one. In <p
  // class="a"> the parts "<p" and ">" get the first rule's format, class the second's and "a" with
  // its quotes the third's.
  rules_.push_back({QRegularExpression("</?[A-Za-z][A-Za-z0-9]*|/?>"), colour(QColor(0, 0, 160), true)});
  // The lookahead asks for a "=" right after the name but leaves it uncoloured. The hyphen in the
  // set lets http-equiv match as one name.
  rules_.push_back({QRegularExpression("\\b[A-Za-z-]+(?==)"), colour(QColor(128, 0, 128))});
  rules_.push_back({QRegularExpression("\"[^\"]*\""), colour(QColor(0, 128, 0))});
  rules_.push_back({QRegularExpression("&[#A-Za-z0-9]+;"), colour(QColor(160, 80, 0))});
  // Placeholder tags stand out: they are what a template author works with.
  rules_.push_back({QRegularExpression("<![A-Za-z][^>]*>"), colour(QColor(200, 0, 0), true)});
  commentFormat_ = colour(QColor(128, 128, 128));
}

// Called by Qt for one line at a time. The block state carries a comment from line to line: 1
// means the line ends inside an open comment, 0 that it does not. Comments are painted last, so
// they cover what the rules coloured within them.
void THtmlHighlighter::highlightBlock(const QString &text) {
  for (const Rule &rule : rules_) {
    auto it = rule.pattern.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.format);
    }
  }
  // Comments, also over several lines.
  setCurrentBlockState(0);
  // After a line that ended in state 1 the comment goes on from column 0. An empty line inside a
  // comment passes the state on too: no end is found, and it is set to 1 again.
  qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf("<!--");
  while (start >= 0) {
    const qsizetype end = text.indexOf("-->", start);
    qsizetype length;
    if (end < 0) {
      setCurrentBlockState(1);
      length = text.length() - start;
    } else {
      // The 3 takes in the "-->" itself. In a<!--b-->c the start is 1 and the end 6, so the length
      // 8 covers positions 1 to 8 and leaves the c alone.
      length = end - start + 3;
    }
    setFormat(int(start), int(length), commentFormat_);
    // After an unclosed comment this searches from the end of the line, finds nothing and ends the
    // loop.
    start = text.indexOf("<!--", start + length);
  }
}

// ---- Source editor ----

THtmlSourceEdit::THtmlSourceEdit(QWidget *parent) : QPlainTextEdit(parent), lineNumbers_(new TLineNumberArea(this)) {
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(15);
  setFont(font);
  // Without wrapping a block takes one row, so line numbers and rows match.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // The document is the highlighter's parent and deletes it.
  new THtmlHighlighter(document());
  // The left margin keeps the text clear of the strip and has to widen when the line count gains a
  // digit.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(lineNumberAreaWidth(), 0, 0, 0); });
  // Keeps the strip in step with the text: scrolled by the same dy, or repainted for just the rows
  // that changed.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
    if (dy)
      lineNumbers_->scroll(0, dy);
    else
      lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
  });
  // Text set by the program counts as well, not just typing. A caller that fills the editor has to
  // read the stamp afterwards.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { ++stamp_; });
  setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

int THtmlSourceEdit::lineNumberAreaWidth() const {
  int digits = 1;
  for (int max = std::max(1, blockCount()); max >= 10; max /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void THtmlSourceEdit::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  // The strip is a plain child that no layout moves, so it is fitted here into the margin left
  // free for it.
  lineNumbers_->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void THtmlSourceEdit::paintLineNumbers(QPaintEvent *event) {
  QPainter painter(lineNumbers_);
  painter.fillRect(event->rect(), QColor(236, 236, 236));
  painter.setPen(QColor(120, 120, 120));
  // Starts at the first visible block and stops below the area to be painted, so the cost depends
  // on the rows in view and not on the length of the text.
  QTextBlock block = firstVisibleBlock();
  int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = int(blockBoundingRect(block).height());
    // A hidden block gets no number but still counts, since the number comes from the block
    // itself. Qt counts blocks from 0, hence the 1 added.
    if (block.isVisible())
      painter.drawText(0, top, lineNumbers_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    top += height;
    block = block.next();
  }
}

// ---- The frame ----

THtmlEditorFrameUi::THtmlEditorFrameUi(THtmlEditorFrame &frame, QWidget *owner)
    : TContentFrame(owner), frame(frame) {
  setObjectName("HtmlEditorFrame");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);

  TemplatePanel = new QWidget(this);
  TemplatePanel->setObjectName("TemplatePanel");
  auto *templateLayout = new QGridLayout(TemplatePanel);
  Label1 = label("Label1", "Bezeichnung:", TemplatePanel);
  NameEd = new QLineEdit(TemplatePanel);
  NameEd->setObjectName("NameEd");
  NameEd->setMinimumWidth(260);
  NewBtn = button("NewBtn", "Neue Vorlage", TemplatePanel);
  DeleteBtn = button("DeleteBtn", "Vorlage löschen", TemplatePanel);
  PreviewBtn = button("PreviewBtn", "Vorschau", TemplatePanel);
  PlaceholdersBtn = button("PlaceholdersBtn", "Platzhalter", TemplatePanel);
  SystemLabel = label("SystemLabel", "", TemplatePanel);
  WordFileRadio = new QRadioButton("Word-Dokument als Vorlage verwenden (.docx/.rtf)", TemplatePanel);
  WordFileRadio->setObjectName("WordFileRadio");
  HtmlRadio = new QRadioButton("Vorlage als HTML-Quelltext eingeben", TemplatePanel);
  HtmlRadio->setObjectName("HtmlRadio");
  templateLayout->addWidget(Label1, 0, 0);
  templateLayout->addWidget(NameEd, 0, 1);
  templateLayout->addWidget(NewBtn, 0, 2);
  templateLayout->addWidget(DeleteBtn, 0, 3);
  templateLayout->addWidget(PreviewBtn, 0, 4);
  templateLayout->addWidget(PlaceholdersBtn, 0, 5);
  templateLayout->addWidget(WordFileRadio, 1, 1, 1, 2);
  templateLayout->addWidget(HtmlRadio, 1, 3, 1, 3);
  templateLayout->addWidget(SystemLabel, 2, 1, 1, 5);
  layout->addWidget(TemplatePanel);

  WordFilePanel = new QWidget(this);
  WordFilePanel->setObjectName("WordFilePanel");
  auto *wordLayout = new QGridLayout(WordFilePanel);
  Label9 = label("Label9", "Word-Datei:", WordFilePanel);
  FilenameEd = new QLineEdit(WordFilePanel);
  FilenameEd->setObjectName("FilenameEd");
  FilenameEd->setReadOnly(true);
  FileLabel1 = label("FileLabel1", "", WordFilePanel);
  FileLabel2 = label("FileLabel2", "", WordFilePanel);
  FileLabel1->setWordWrap(true);
  FileLabel2->setWordWrap(true);
  SelectWordFileBtn = button("SelectWordFileBtn", "Datei auswählen ...", WordFilePanel);
  ShowFolderBtn = button("ShowFolderBtn", "Ordner anzeigen", WordFilePanel);
  MoveFileBtn = button("MoveFileBtn", "Datei verschieben", WordFilePanel);
  SaveDefaultFileAsBtn = button("SaveDefaultFileAsBtn", "Standard-Vorlage speichern unter ...", WordFilePanel);
  wordLayout->addWidget(Label9, 0, 0);
  wordLayout->addWidget(FilenameEd, 0, 1, 1, 3);
  wordLayout->addWidget(FileLabel1, 1, 1, 1, 3);
  wordLayout->addWidget(FileLabel2, 2, 1, 1, 3);
  wordLayout->addWidget(SelectWordFileBtn, 3, 1);
  wordLayout->addWidget(ShowFolderBtn, 3, 2);
  wordLayout->addWidget(MoveFileBtn, 3, 3);
  wordLayout->addWidget(SaveDefaultFileAsBtn, 4, 1, 1, 3);
  // The label keeps its own width; the file and its buttons take the rest.
  for (int column = 1; column <= 3; ++column) wordLayout->setColumnStretch(column, 1);
  layout->addWidget(WordFilePanel);

  HtmlInfoPanel = new QWidget(this);
  HtmlInfoPanel->setObjectName("HtmlInfoPanel");
  auto *infoLayout = new QHBoxLayout(HtmlInfoPanel);
  HtmlInfoLabel = label("HtmlInfoLabel", "", HtmlInfoPanel);
  HtmlInfoLabel->setWordWrap(true);
  ViewMarginsBtn = button("ViewMarginsBtn", "Seitenränder ...", HtmlInfoPanel);
  LogoBtn = button("LogoBtn", "Logo ...", HtmlInfoPanel);
  infoLayout->addWidget(HtmlInfoLabel, 1);
  infoLayout->addWidget(ViewMarginsBtn);
  infoLayout->addWidget(LogoBtn);
  layout->addWidget(HtmlInfoPanel);

  LogoPanel = new QWidget(this);
  LogoPanel->setObjectName("LogoPanel");
  auto *logoLayout = new QVBoxLayout(LogoPanel);
  LogoLabel = label("LogoLabel", "", LogoPanel);
  LogoLabel->setWordWrap(true);
  LogoLabel->setTextFormat(Qt::RichText);
  logoLayout->addWidget(LogoLabel);
  layout->addWidget(LogoPanel);

  MarginsPanel = new QWidget(this);
  MarginsPanel->setObjectName("MarginsPanel");
  auto *marginLayout = new QHBoxLayout(MarginsPanel);
  Label2 = label("Label2", "Seitenränder in mm", MarginsPanel);
  marginLayout->addWidget(Label2);
  // Builds one captioned margin field. The connected lambda takes edit by value, because the local
  // pointer is gone by the time a text changes.
  auto margin = [&](const char *name, const char *caption) {
    marginLayout->addWidget(new QLabel(caption, MarginsPanel));
    auto *edit = new QLineEdit(MarginsPanel);
    edit->setObjectName(name);
    edit->setMaximumWidth(60);
    marginLayout->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { MarginEdChange(edit); });
    return edit;
  };
  MarginLeftEd = margin("MarginLeftEd", "Links");
  MarginRightEd = margin("MarginRightEd", "Rechts");
  MarginTopEd = margin("MarginTopEd", "Oben");
  MarginBottomEd = margin("MarginBottomEd", "Unten");
  marginLayout->addWidget(new QLabel("mm", MarginsPanel));
  marginLayout->addStretch();
  layout->addWidget(MarginsPanel);

  SynEdit1 = new THtmlSourceEdit(this);
  SynEdit1->setObjectName("SynEdit1");
  layout->addWidget(SynEdit1, 1);

  connect(NewBtn, &QPushButton::clicked, this, [this] {
    run(&THtmlEditorFrame::newBtnClick);
    NameEd->setFocus();
  });
  // The window closes just when the handler has set a modalResult; otherwise the editor goes on
  // with whatever showState now shows.
  connect(DeleteBtn, &QPushButton::clicked, this, [this] {
    run(&THtmlEditorFrame::deleteBtnClick);
    if (this->frame.modalResult != 0 && hostWindow) hostWindow->closeWindow(this->frame.modalResult);
  });
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { run(&THtmlEditorFrame::previewBtnClick); });
  connect(PlaceholdersBtn, &QPushButton::clicked, this, [this] {
    PlaceholdersBtn->setEnabled(false);
    run(&THtmlEditorFrame::placeholdersBtnClick);
    // The button stays off for 400 ms after the handler returns, which swallows the second click
    // of a double click. As the timer's context is the button, nothing fires once the button is
    // destroyed.
    QTimer::singleShot(400, PlaceholdersBtn, [this] { PlaceholdersBtn->setEnabled(true); });
  });
  // Switching modes toggles both radio buttons, one off and one on; reacting to the one going on
  // runs a single handler. The showing_ test leaves out changes made by showState, which would
  // otherwise call the handler again from within its own refresh.
  connect(WordFileRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !showing_) run(&THtmlEditorFrame::wordFileRadioClick);
  });
  connect(HtmlRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !showing_) run(&THtmlEditorFrame::htmlRadioClick);
  });
  connect(SelectWordFileBtn, &QPushButton::clicked, this, [this] {
    SelectWordFileBtn->setEnabled(false);
    run(&THtmlEditorFrame::selectWordFileBtnClick);
    SelectWordFileBtn->setEnabled(true);
  });
  connect(ShowFolderBtn, &QPushButton::clicked, this, [this] { run(&THtmlEditorFrame::showFolderBtnClick); });
  connect(MoveFileBtn, &QPushButton::clicked, this, [this] { run(&THtmlEditorFrame::moveFileBtnClick); });
  connect(SaveDefaultFileAsBtn, &QPushButton::clicked, this,
          [this] { run(&THtmlEditorFrame::saveDefaultFileAsBtnClick); });
  // Flips a flag of the frame without a handler, so it does the taking and showing itself. LogoBtn
  // works the same way.
  connect(ViewMarginsBtn, &QPushButton::clicked, this, [this] {
    takeEdits();
    this->frame.marginsVisible = !this->frame.marginsVisible;
    showState();
  });
  connect(LogoBtn, &QPushButton::clicked, this, [this] {
    takeEdits();
    this->frame.logoVisible = !this->frame.logoVisible;
    showState();
  });
  // Opens the data folder whatever the link's target says; the "folder" written there by showState
  // just makes the phrase clickable.
  connect(LogoLabel, &QLabel::linkActivated, this, [] {
    documentsShell().exploreFolder(getPgmSet().dataFolder);
  });
  translateForm(this);
  showState();
  SynEdit1->setPlainText(toQ(frame.htmlText));
  // Read after the text is filled in, so that loading does not count as an edit. Both stamps start
  // out equal.
  frame.editStamp = SynEdit1->changeStamp();
  frame.ds.editStamp = frame.editStamp;
}

// Has to run before showState whenever the user may have typed something, since showState writes
// the frame's older values over the fields.
void THtmlEditorFrameUi::takeEdits() {
  frame.nameText = NameEd->text().toStdString();
  frame.marginLeft = MarginLeftEd->text().toStdString();
  frame.marginRight = MarginRightEd->text().toStdString();
  frame.marginTop = MarginTopEd->text().toStdString();
  frame.marginBottom = MarginBottomEd->text().toStdString();
  frame.htmlText = SynEdit1->toPlainText().toStdString();
  frame.editStamp = SynEdit1->changeStamp();
}

void THtmlEditorFrameUi::showState() {
  // setChecked below emits toggled at once, still inside this method, so the flag has to be up
  // before it and may fall only afterwards.
  showing_ = true;
  NameEd->setText(toQ(frame.nameText));
  setLngCaption(SystemLabel, frame.systemLabel, 176);
  SystemLabel->setStyleSheet(frame.systemLabel.empty() ? "" : "color: #A00000;");
  // Without a hint the label takes no line of its own.
  SystemLabel->setVisible(!frame.systemLabel.empty());
  WordFileRadio->setChecked(frame.wordMode);
  HtmlRadio->setChecked(!frame.wordMode);
  FilenameEd->setText(toQ(frame.filenameText));
  setLngCaption(FileLabel1, frame.fileLabel1, 176);
  setLngCaption(FileLabel2, frame.fileLabel2, 176);
  ShowFolderBtn->setEnabled(frame.showFolderEnabled);
  MoveFileBtn->setEnabled(frame.moveFileEnabled);
  SaveDefaultFileAsBtn->setEnabled(frame.saveDefaultEnabled);
  MarginLeftEd->setText(toQ(frame.marginLeft));
  MarginRightEd->setText(toQ(frame.marginRight));
  MarginTopEd->setText(toQ(frame.marginTop));
  MarginBottomEd->setText(toQ(frame.marginBottom));
  // Word mode shows the Word file; HTML mode the help, the margins and the source.
  WordFilePanel->setVisible(frame.wordMode);
  HtmlInfoPanel->setVisible(!frame.wordMode);
  setLngCaption(HtmlInfoLabel, frame.htmlInfoText(), 176);
  MarginsPanel->setVisible(!frame.wordMode && frame.marginsVisible);
  LogoPanel->setVisible(!frame.wordMode && frame.logoVisible);
  // Escaping comes before the line breaks are put in; the other way round, the <br> tags would
  // show as text.
  QString logo = toQ(frame.logoText()).toHtmlEscaped().replace("\r", "<br>");
  // The phrase is translated and escaped just like the text around it, or the search would miss
  // it. If the text does not contain it, no link appears.
  const QString link = toQ(translateText("Ordner öffnen", lngGerman).text).toHtmlEscaped();
  logo.replace(link, "<a href=\"folder\">" + link + "</a>");
  setLngCaption(LogoLabel, logo.toStdString(), 176);
  SynEdit1->setVisible(!frame.wordMode);
  // setPlainText drops the undo history and the cursor position and raises the stamp, so it is
  // skipped when the editor already holds this text.
  if (toQ(frame.htmlText) != SynEdit1->toPlainText()) SynEdit1->setPlainText(toQ(frame.htmlText));
  PreviewBtn->setEnabled(frame.previewEnabled);
  setEnabled(frame.windowEnabled);
  // A switch between the modes sizes the window anew.
  if (shownMode_ >= 0 && shownMode_ != int(frame.wordMode)) fitWindowToMode();
  // Stored after the comparison above, so that the next call can notice a switch. A value below 0
  // stands for nothing shown yet, and then no resizing takes place.
  shownMode_ = int(frame.wordMode);
  showing_ = false;
  // Setting a text that is already there emits no textChanged, so the colour of the four fields is
  // brought up to date by hand.
  MarginEdChange(MarginLeftEd);
  MarginEdChange(MarginRightEd);
  MarginEdChange(MarginTopEd);
  MarginEdChange(MarginBottomEd);
}

void THtmlEditorFrameUi::fitWindowToMode() {
  TWindowFrame *window = hostWindow;
  QWidget *form = window ? window->parentWidget() : nullptr;
  // A window shown full size keeps that size.
  if (!form || window->placementMode == 2) return;
  // The panels just shown or hidden change the least sizes of the editor
  // and of the window around it; those are settled before the window is
  // sized, or the least size of the other mode would hold it.
  for (QWidget *w = this; w && w != form; w = w->parentWidget())
    if (w->layout()) w->layout()->activate();
  const QRect room = form->contentsRect();
  // What the window adds around this frame, such as 20 x 60 for a window of 1020 x 760 around a
  // frame of 1000 x 700. It is added back when the window is resized.
  const QSize chrome = window->size() - size();
  QSize content;
  if (frame.wordMode) {
    // Leaving the HTML mode: its size is kept for the way back.
    htmlSize_ = size();
    // Keeps the width and takes the height the Word panels ask for.
    content = QSize(width(), sizeHint().height());
  } else if (htmlSize_.isValid()) {
    content = htmlSize_;
  } else {
    // Opened in Word mode: the size the window gets when it opens in HTML mode.
    TFormZoomer *zoomer = zoomEnvironment().findFormZoomer(window);
    const double fx = zoomer ? zoomer->widthFactor : 1.0, fy = zoomer ? zoomer->heightFactor : 1.0;
    // In a room of 1400 x 900 with factors of 1.0 this gives 1200 x 800. With 1.25 it gives 1500 x
    // 1000, which the limit below cuts to the room.
    content = QSize(int(std::min(1200, room.width() - 40) * fx), int(std::max(300, room.height() - 100) * fy));
  }
  // First raised to the least size, then limited to the room, so on a small form the room wins.
  content = content.expandedTo(minimumSizeHint());
  window->resize((content + chrome).boundedTo(room.size()));
  window->centerInParent();
}

// Wraps a handler of the frame so that it works on what is in the fields now and its changes
// appear at once. Without takeEdits first, showState would put the frame's older texts over what
// was typed.
void THtmlEditorFrameUi::run(void (THtmlEditorFrame::*handler)()) {
  takeEdits();
  (frame.*handler)();
  showState();
}

void THtmlEditorFrameUi::MarginEdChange(QLineEdit *edit) {
  // Blanks around the number are not held against it: " 20 " is checked as "20". An empty style
  // sheet gives a valid field its normal look back.
  edit->setStyleSheet(marginEditIsInvalid(edit->text().trimmed().toStdString()) ? "background-color: #FF0000;" : "");
}

// Returns 11 without showing anything when there is no form or no window. Otherwise it blocks
// until the window closes and leaves the final texts and the result in the frame.
int runHtmlEditorFrame(TContentForm *form, THtmlEditorFrame &frame) {
  if (!form) return 11;
  TWindowFrame *window = form->newWindowFrame(false);
  if (!window) return 11;
  QPointer<TWindowFrame> guard(window);
  auto *ui = new THtmlEditorFrameUi(frame, window);
  // Word mode needs little room; HTML mode as much as the form offers.
  const QRect room = form->contentsRect();
  // In a room of 1100 x 800 the HTML mode gets 1060 x 700. Word mode is at most 1000 wide and as
  // high as its panels ask for.
  ui->resize(std::min(frame.wordMode ? 1000 : 1200, room.width() - 40),
             frame.wordMode ? ui->sizeHint().height() : std::max(300, room.height() - 100));
  window->setContentFrame(ui, true);
  window->setTitle(frame.title, 176);
  window->FullscreenBtn->show();
  window->OnCloseQuery = [ui](TWindowFrame *, int result, bool &canClose) {
    // closeQuery has to judge what is in the fields now, not what the last handler saw.
    ui->takeEdits();
    int r = result;
    // r may come back changed. If, say, 11 comes back as 1, this close is refused and a new one
    // with 1 is started, so the window ends with the changed result. An unchanged r lets the close
    // go through directly.
    canClose = ui->frame.closeQuery(r);
    ui->showState();
    if (canClose && r != result && ui->hostWindow) {
      // "Save changes?" answered Yes: the window closes as confirmed.
      canClose = false;
      ui->frame.modalResult = r;
      ui->hostWindow->closeWindow(r);
    }
  };
  zoomFormOrFrame(window, 1);
  window->centerInParent();
  int result = window->showModal(ui->NameEd);
  // A result set in the frame, by a handler or the close query, goes before that of the modal
  // loop.
  if (frame.modalResult != 0) result = frame.modalResult;
  // ui was created with the window as its owner, so it is touched only while the guard shows that
  // the window still exists. The last edits are taken before the delete, because the fields are
  // gone after it.
  if (guard) {
    ui->takeEdits();
    delete guard.data();
  }
  // Written back so that the frame and the return value agree for the caller, also when the result
  // came from the modal loop.
  frame.modalResult = result;
  return result;
}
