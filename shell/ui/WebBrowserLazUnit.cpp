#include "shell/ui/WebBrowserLazUnit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

THelpFolderQuery helpFolderQuery = nullptr;

// The page a link names, as a local file URL, when it is an existing file
// inside the help folder; an empty URL otherwise.
QUrl helpPageOfLink(const QUrl &current, const QUrl &link) {
  const std::string folder = helpFolderQuery ? helpFolderQuery() : std::string();
  if (folder.empty()) return QUrl();
  const QUrl resolved = current.resolved(link);
  if (!resolved.isLocalFile()) return QUrl();
  const QFileInfo page(resolved.toLocalFile());
  const QString root = QFileInfo(toQ(folder)).canonicalFilePath();
  const QString real = page.canonicalFilePath();  // "..", "." and links resolved
  if (root.isEmpty() || real.isEmpty() || !page.isFile() || !real.startsWith(root + '/')) return QUrl();
  QUrl url = QUrl::fromLocalFile(QDir::cleanPath(resolved.toLocalFile()));
  url.setFragment(resolved.fragment());
  return url;
}

}  // namespace

void setHelpFolderQuery(THelpFolderQuery query) { helpFolderQuery = query; }

TAWebBrowser::TAWebBrowser(QWidget *owner) : QTextBrowser(owner) {
  setObjectName("WebBrowser");
  setToolTip(QString());
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Never zoomed: a font of its own (every property set), so that the zoom
  // font of the window around it does not reach it by inheritance.
  const QFont *font100 = zoomEnvironment().zoomInfo.origFont100.font.get();
  QFont own = font100 ? *font100 : QApplication::font();
  own.setResolveMask(QFont::AllPropertiesResolved);
  setFont(own);
  connect(this, &QTextBrowser::anchorClicked, this, &TAWebBrowser::linkClicked);
}

TAWebBrowser::~TAWebBrowser() {
  if (urlBuffer && urlBuffer->browser == this) urlBuffer->browser = nullptr;
  urlBuffer = nullptr;
}

void TAWebBrowser::linkClicked(const QUrl &link) {
  const QString target = link.toString();
  if (target.isEmpty()) return;
  const QString lower = target.toLower();
  if (lower.startsWith("https://") || lower.startsWith("http://")) {
    openUrl(fromQ(target));
    return;
  }
  if (lower.left(24) == "javascript:history.back(") {
    backward();
    return;
  }
  // Another page of the help (also one whose name starts with "h" or "j").
  const QUrl page = helpPageOfLink(source(), link);
  if (page.isEmpty()) return;
  if (urlBuffer && urlBuffer->browser == this) urlBuffer->url = fromQ(page.toLocalFile());
  setSource(page);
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
