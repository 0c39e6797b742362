// Program entry: the application object, the dialogs the program shows, the main window.
#include "app/Lnz2_app.h"
#include "app/Lnz2_artwork.h"
#include "app/Lnz2_main.h"
#include "support/ui/Vqs_msgbox.h"

#include <QApplication>
#include <QMessageBox>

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
    TLnz2Main mainWindow(arguments);
    // Close in the hardware options dialog: the program ends without loading anything.
    if (mainWindow.TerminateRequested()) return 0;
    mainWindow.show();
    QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, kApplicationTitle, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, kApplicationTitle, "Unexpected error");
  }
  return 0;
}
