// Program entry: the command line, one program per settings folder, the application object, the
// dialogs the program shows, the main window.
#include "app/Lnz2_app.h"
#include "app/Lnz2_artwork.h"
#include "app/Lnz2_cmdline.h"
#include "app/Lnz2_democonfig.h"
#include "app/Lnz2_instance.h"
#include "app/Lnz2_main.h"
#include "app/Lnz2_sigclose.h"
#include "remote/Lnz2_remotemodule.h"
#include "support/Vqs_instance.h"
#include "support/Vqs_msgdlg.h"
#include "support/ui/Vqs_msgbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  {
    // Help and version are answered before the windowing system is needed.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const TLnz2CommandLine early = ParseCommandLine(raw, true);
    if (early.Action == TLnz2CommandLine::caHelp || early.Action == TLnz2CommandLine::caVersion) {
      std::fputs(qPrintable(early.Text), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  // Qt has taken its own options ("-platform", "-style", ...) out of the list by now.
  const TLnz2CommandLine commandLine = ParseCommandLine(QApplication::arguments());
  if (commandLine.Action == TLnz2CommandLine::caError) {
    std::fputs(qPrintable(commandLine.Text), stderr);
    return 2;
  }
  try {
    SetApplicationTitle(kApplicationTitle);
    app.setWindowIcon(Lnz2ProgramIcon());
    // Wayland compositors find the task bar icon through the desktop entry's name.
    QGuiApplication::setDesktopFileName(LENZO_APP_ID);
    // Message boxes, prompts, file dialogs, the announcer and the help window.
    InstallDialogResponders();
    // Remote access serves through the Tango module, loaded only when it is switched on: beside
    // the program (build folder), else where the package installs it.
    RemoteServerFactory() = RemoteModuleFactory(
        {QCoreApplication::applicationDirPath() + "/" + kRemoteModuleName,
         QCoreApplication::applicationDirPath() + QStringLiteral("/" LENZO_REMOTE_MODULE_DIR "/") + kRemoteModuleName});

    // For the demo: writes a configuration with two virtual controllers and ends.
    if (commandLine.Action == TLnz2CommandLine::caWriteDemoConfig) {
      if (WriteDemoConfiguration(commandLine.DemoConfigFile)) return 0;
      std::fprintf(stderr, "lenzo2: cannot write %s\n", qPrintable(commandLine.DemoConfigFile));
      return 1;
    }

    // A second start on the same settings folder would open the same ports again.
    const QString settingsFolder = ProgramSettingsFolder();
    TInstanceGuard guard(settingsFolder);
    switch (guard.Claim()) {
      case TInstanceGuard::icHandedOver:
        std::fprintf(stderr, "lenzo2: already running with the settings folder %s; brought it to the front\n",
                     qPrintable(settingsFolder));
        return 0;
      case TInstanceGuard::icNoAnswer:
        ShowMessageDlg("LENZO is already running with the settings folder " + settingsFolder +
                           " but does not answer.",
                       mtError, mbOK, 0);
        return 1;
      case TInstanceGuard::icFirst:
        break;
    }
    if (!guard.Listening())
      std::fprintf(stderr, "lenzo2: a second start cannot be noticed (%s)\n", qPrintable(guard.ListenError()));
    QObject::connect(&guard, &TInstanceGuard::ActivationRequested, [] { BringToFront(Lnz2Main); });

    TLnz2Main mainWindow(ResetArguments(commandLine));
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
