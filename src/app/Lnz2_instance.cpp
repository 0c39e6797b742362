#include "app/Lnz2_instance.h"

#include "app/Lnz2_app.h"
#include "support/Vqs_sysutil.h"

#include <QApplication>
#include <QWidget>

QString ProgramSettingsFolder() {
  // The folder service without its checks; the main window runs it again with them.
  const bool wasReady = SystemFoldersReady();
  ResetSystemFoldersReady();
  QStringList list;
  FindSystemFolders(&list, kCompanySubfolder, {}, false, false);
  if (!wasReady) ResetSystemFoldersReady();
  return list.size() > sfSettings ? list.at(sfSettings) : QString();
}

void BringToFront(QWidget* Window) {
  // Before the frame is first shown (questions asked during start-up) only a dialog can come up.
  if (Window && Window->isVisible()) {
    if (Window->isMinimized()) Window->setWindowState(Window->windowState() & ~Qt::WindowMinimized);
    Window->raise();
    Window->activateWindow();
  }
  // A modal dialog (the first start's questions) stays on top of its frame.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != Window) {
    modal->raise();
    modal->activateWindow();
  }
}
