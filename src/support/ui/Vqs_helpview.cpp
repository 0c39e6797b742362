/*
 * Provides the help window, a QTextBrowser that loads pages from the program's Qt resources, and
 * registers it with ShowHelp through SetHelpViewer. InstallHelpViewer must run before help is
 * asked for, since it also registers the resources. The window shown last is tracked through a
 * QPointer, so CurrentHelpViewer returns null once that window has closed and deleted itself.
 */
#include "support/ui/Vqs_helpview.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "support/Vqs_sysutil.h"

// The help pages live in the GUI library's resources, which a static library must register.
static void InitHelpResources() { Q_INIT_RESOURCE(lenzo2); }

namespace {
// Function-local static, created on first use and shared by Show, Close and CurrentHelpViewer.
QPointer<TVqsHelpViewer>& Current() {
  static QPointer<TVqsHelpViewer> v;
  return v;
}
}  // namespace

TVqsHelpViewer::TVqsHelpViewer(QWidget* Parent) : QTextBrowser(Parent) {
  setObjectName("VqsHelpViewer");
  setWindowFlag(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);  // an open help window never keeps the program running
  setOpenExternalLinks(true);
  resize(640, 480);
  // Each page loaded retitles the window with that page's document title, or the bare name when
  // the page has none.
  connect(this, &QTextBrowser::sourceChanged, this, [this] {
    const QString t = documentTitle();
    setWindowTitle(t.isEmpty() ? QStringLiteral("LENZO2 Help") : "LENZO2 Help - " + t);
  });
}

void TVqsHelpViewer::ShowTopic(const QString& TopicPath) {
  // TopicPath is a resource path; for example ":/x.html" becomes the URL "qrc:/x.html".
  setSource(QUrl("qrc" + TopicPath));
}

TVqsHelpViewer* CurrentHelpViewer() { return Current().data(); }

void InstallHelpViewer() {
  InitHelpResources();
  THelpViewer v;
  // The help-context argument is ignored. Each call creates a new window, makes it the current one
  // and reports success.
  v.Show = [](const QString& TopicPath, int) {
    auto* w = new TVqsHelpViewer();
    w->ShowTopic(TopicPath);
    w->show();
    Current() = w;
    return true;
  };
  v.Close = [] {
    // The pointer is cleared before the delete, so nothing reads a window that is being destroyed.
    if (TVqsHelpViewer* w = Current().data()) {
      Current() = nullptr;
      delete w;
    }
  };
  SetHelpViewer(v);
}

bool OpenFolderInBrowser(const QString& Folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)); }
