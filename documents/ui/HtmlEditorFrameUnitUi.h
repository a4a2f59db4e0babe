#pragma once
// The template editor window: shows a THtmlEditorFrame (documents/
// HtmlEditorFrameUnit): name, Word file or HTML source (a plain text editor
// with line numbers and HTML highlighting), margins, help on placeholders
// and logos, preview. Every button forwards to the frame.

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QRegularExpression>
#include <vector>

#include "documents/HtmlEditorFrameUnit.h"
#include "shell/ui/ContentFrameUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TContentForm;

// Tags, attribute names, quoted values, entities, comments and placeholder
// tags ("<!name ... />") each in their own colour.
class THtmlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit THtmlHighlighter(QTextDocument *document);

 protected:
  void highlightBlock(const QString &text) override;

 private:
  struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };
  std::vector<Rule> rules_;
  QTextCharFormat commentFormat_;
};

// The HTML source editor: line numbers in a margin, a change stamp that
// moves with every edit.
class THtmlSourceEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit THtmlSourceEdit(QWidget *parent);
  uint64_t changeStamp() const { return stamp_; }
  int lineNumberAreaWidth() const;
  void paintLineNumbers(QPaintEvent *event);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  QWidget *lineNumbers_;
  uint64_t stamp_ = 0;
};

class THtmlEditorFrameUi : public TContentFrame {
  Q_OBJECT
 public:
  THtmlEditorFrameUi(THtmlEditorFrame &frame, QWidget *owner);

  THtmlEditorFrame &frame;
  QWidget *TemplatePanel;
  QLabel *Label1;
  QLineEdit *NameEd;
  QPushButton *NewBtn, *DeleteBtn, *PreviewBtn, *PlaceholdersBtn;
  QLabel *SystemLabel;
  QRadioButton *WordFileRadio, *HtmlRadio;
  QWidget *WordFilePanel;
  QLabel *Label9;
  QLineEdit *FilenameEd;
  QLabel *FileLabel1, *FileLabel2;
  QPushButton *SelectWordFileBtn, *ShowFolderBtn, *MoveFileBtn, *SaveDefaultFileAsBtn;
  QWidget *HtmlInfoPanel;
  QLabel *HtmlInfoLabel;
  QPushButton *ViewMarginsBtn, *LogoBtn;
  QWidget *LogoPanel;
  QLabel *LogoLabel;
  QWidget *MarginsPanel;
  QLabel *Label2;
  QLineEdit *MarginLeftEd, *MarginRightEd, *MarginTopEd, *MarginBottomEd;
  THtmlSourceEdit *SynEdit1;

  // Reads the controls into the frame and shows the frame's state.
  void takeEdits();
  void showState();

 private:
  void run(void (THtmlEditorFrame::*handler)());
  void MarginEdChange(QLineEdit *edit);
  // After a switch of the mode the host window takes the size of the mode
  // shown: Word mode as high as its panels, HTML mode its former size.
  void fitWindowToMode();
  bool showing_ = false;
  int shownMode_ = -1;  // the mode the window was last sized for (1 Word, 0 HTML)
  QSize htmlSize_;      // the editor's size in HTML mode, once it left it
};

// Runs the editor on the form; its modal result (1 saved, 2 deleted, 11 closed).
int runHtmlEditorFrame(TContentForm *form, THtmlEditorFrame &frame);
