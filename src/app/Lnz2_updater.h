#pragma once
// The main window's side of the update check: where to look (the options file's "UpdateUrl" and
// "UpdateInstaller" in section "Options"), the background check, the question at shutdown, and
// handing the proven installer to the desktop once the program has closed.

#include "support/Vqs_update.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

inline constexpr const char* kUpdateUrlKey = "UpdateUrl";
inline constexpr const char* kUpdateInstallerKey = "UpdateInstaller";
inline constexpr const char* kDefaultUpdateUrl = "https://www.qx-lenzo.example/downloads/LENZO21/";
inline constexpr const char* kDefaultUpdateInstaller = "lenzo21-installer.deb";
inline constexpr const char* kUpdateVersionFileName = "LENZO21_Version.txt";
inline constexpr const char* kUpdateProductLabel = "LENZO_21";

struct TUpdateSettings {
  QString Url;        // the download folder, ending with "/"
  QString Installer;  // a plain file name
};
// Missing, empty or unusable values (an installer name with a folder in it) read as the defaults.
TUpdateSettings ReadUpdateSettings(const QString& OptionsFile);
// "scheme://host[:port]/" of an address: where the dialog says the new version is available.
QString WebSiteOf(const QString& Url);

// Starts a verified installer: an executable file is run, anything else (a Debian package) goes
// to the desktop's opener, xdg-open, which offers it to the system's installer.
void LaunchInstaller(const QString& File);
// What LaunchInstaller uses to start a program (tests record instead). Returns the one replaced.
using TInstallerRunner = std::function<bool(const QString& Program, const QStringList& Arguments)>;
TInstallerRunner SetInstallerRunner(TInstallerRunner Runner);

class TLnz2Updater {
 public:
  TLnz2Updater();
  // Launches the installer chosen at shutdown, if it still matches its digest.
  ~TLnz2Updater();

  // Forgets any earlier result.
  void Clear();
  // Fills the record (download folder = SettingsFolder + "TmpUpdate/", created first) and starts
  // the check. OnDownloaded runs on the user-interface thread. False when no check was started.
  bool Start(const QString& SettingsFolder, const QString& OptionsFile, std::function<void()> OnDownloaded);
  uint32_t Status() const;
  TUpdateRecord Record() const;
  // The shutdown dialog; its modal result.
  int Query(QWidget* Owner);
  // The installer is launched when this object ends (after the program closed). False, and
  // nothing scheduled, when no proven installer is there.
  bool ScheduleLaunch();
  const QString& PendingLaunch() const { return FPendingLaunch; }

 private:
  std::unique_ptr<TVqsUpdateCheck> FCheck;
  QString FWebSite;
  QString FPendingLaunch;
  QByteArray FPendingDigest;
};
