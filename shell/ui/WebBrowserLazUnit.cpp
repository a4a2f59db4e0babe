#include "shell/ui/WebBrowserLazUnit.h"

#include <QFileInfo>
#include <QUrl>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

TAWebBrowser::TAWebBrowser(QWidget *owner) : QTextBrowser(owner) {
  setObjectName("WebBrowser");
  setToolTip(QString());
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &TAWebBrowser::linkClicked);
}

TAWebBrowser::~TAWebBrowser() {
  if (urlBuffer && urlBuffer->browser == this) urlBuffer->browser = nullptr;
  urlBuffer = nullptr;
}

void TAWebBrowser::linkClicked(const QUrl &link) {
  QString target = link.toString();
  if (target.isEmpty()) return;
  QString lower = target.toLower();
  if (lower.startsWith('h')) {
    if (lower.startsWith("https://") || lower.startsWith("http://")) openUrl(fromQ(target));
    return;
  }
  if (lower.startsWith('j')) {
    if (lower.left(24) == "javascript:history.back(") backward();
    return;
  }
  // A page of the help itself: resolved against the page shown and opened
  // here when it exists; anything else is left alone.
  QUrl resolved = source().resolved(link);
  if (resolved.isLocalFile() && QFileInfo::exists(resolved.toLocalFile())) {
    if (urlBuffer && urlBuffer->browser == this) urlBuffer->url = fromQ(resolved.toLocalFile());
    setSource(resolved);
  }
}

TAWebBrowser *createWebBrowser(QWidget *parent) {
  auto *b = new TAWebBrowser(parent);
  zoomFormOrFrame(b, 4);  // help pages keep their own size
  return b;
}

bool openLocalFile(TAWebBrowser *browser, const std::string &path) {
  if (!browser || path.empty() || !QFileInfo(toQ(path)).isFile()) return false;
  browser->setSource(QUrl::fromLocalFile(toQ(path)));
  return true;
}

TUrlBuffer::~TUrlBuffer() { unbind(); }

void TUrlBuffer::unbind() {
  if (!browser) return;
  if (browser->urlBuffer == this) browser->urlBuffer = nullptr;
  browser = nullptr;
}

void TUrlBuffer::bindToBrowser(TAWebBrowser *newBrowser, bool load, const std::string &fallbackName) {
  if (!newBrowser) return;
  if (browser != newBrowser || newBrowser->urlBuffer != this) {
    unbind();
    if (newBrowser->urlBuffer && newBrowser->urlBuffer != this) newBrowser->urlBuffer->browser = nullptr;
    browser = newBrowser;
    newBrowser->urlBuffer = this;
  }
  if (load && !loadFile(url, true)) loadFile(fallbackName, true);
}

bool TUrlBuffer::loadFile(const std::string &name, bool mustExist) {
  if (name.empty()) return false;
  std::string path = name;
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path[0] != '/') {
    std::string current = url;
    for (char &c : current)
      if (c == '\\') c = '/';
    size_t slash = current.rfind('/');
    if (slash == std::string::npos) return false;
    path = current.substr(0, slash + 1) + path;
  }
  if (mustExist && !QFileInfo(toQ(path)).isFile()) return false;
  url = path;
  openLocalFile(browser, path);
  return true;
}
