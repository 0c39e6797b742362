// Program entry: the application object, the dialogs the program shows, the main window.
#include "app/Lnz2_app.h"
#include "app/Lnz2_artwork.h"
#include "app/Lnz2_democonfig.h"
#include "app/Lnz2_main.h"
#include "app/Lnz2_sigclose.h"
#include "support/ui/Vqs_msgbox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    SetApplicationTitle(kApplicationTitle);
    app.setWindowIcon(Lnz2ProgramIcon());
    // Message boxes, prompts, file dialogs, the announcer and the help window.
    InstallDialogResponders();

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    // For the demo: writes a configuration with two virtual controllers and ends.
    if (arguments.size() == 2 && arguments[0] == "--write-demo-config") {
      if (WriteDemoConfiguration(arguments[1])) return 0;
      std::fprintf(stderr, "lenzo2: cannot write %s\n", qPrintable(arguments[1]));
      return 1;
    }
    TLnz2Main mainWindow(arguments);
    // Close in the hardware options dialog: the program ends without loading anything.
    if (mainWindow.TerminateRequested()) return 0;
    mainWindow.show();
    // Stopped by the system (shutdown, service stop, Ctrl+C): closes as the operator would.
    TLnz2SignalCloser closer([&mainWindow](const QString& Name) {
      mainWindow.CloseBySystem("stopped by the system (" + Name + ")");
    });
    QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, kApplicationTitle, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, kApplicationTitle, "Unexpected error");
  }
  return 0;
}
