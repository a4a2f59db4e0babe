#pragma once
// The help pages' HTML viewer: a QTextBrowser reading local files, whose
// link handler sends web links to the system's browser and understands a
// "back" link; and TUrlBuffer, which remembers the current local file and
// resolves names relative to it, so that a page can be reloaded or a sibling
// page opened. Buffer and browser point at each other while bound; either
// side's destructor clears the other side's link.

#include <QTextBrowser>
#include <string>

class TUrlBuffer;

class TAWebBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TAWebBrowser(QWidget *owner = nullptr);
  ~TAWebBrowser() override;

  TUrlBuffer *urlBuffer = nullptr;

  // The link handler: http(s) links open in the system's browser (scheme
  // compared without case), "javascript:history.back(" goes back; any other
  // target is followed inside the viewer only when it names an existing page
  // inside the help folder of the language in use (helpFolderQuery), after
  // "..", and links are resolved. Everything else is left alone: a help page
  // is outside input, and must not show or become the current page any
  // file of the user.
  void linkClicked(const QUrl &link);
};

// The folder of the help pages of the language in use, asked for at every
// link (the language can change while a page is shown). The shell's
// services install it; without it no local page is followed.
using THelpFolderQuery = std::string (*)();
void setHelpFolderQuery(THelpFolderQuery query);

class TUrlBuffer {
 public:
  TUrlBuffer() = default;
  TUrlBuffer(const TUrlBuffer &) = delete;
  TUrlBuffer &operator=(const TUrlBuffer &) = delete;
  ~TUrlBuffer();

  std::string url;                  // full path of the file shown last
  TAWebBrowser *browser = nullptr;

  void bindToBrowser(TAWebBrowser *newBrowser, bool load, const std::string &fallbackName);
  // A name with a leading "/" is taken as it is, any other relative to the
  // folder of the current url. False (and nothing changes) when the file is
  // missing and mustExist is set.
  bool loadFile(const std::string &name, bool mustExist);
  void unbind();
};

TAWebBrowser *createWebBrowser(QWidget *parent);
bool openLocalFile(TAWebBrowser *browser, const std::string &path);
