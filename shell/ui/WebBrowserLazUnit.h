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
  // compared without case), "javascript:history.back(" goes back; other
  // targets are followed inside the viewer when they name a local file.
  void linkClicked(const QUrl &link);
};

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
