/*
 * Turns options-file settings into an update record, runs the check through TVqsUpdateCheck, and
 * defers the installer launch to destruction. ScheduleLaunch stores the installer path and digest
 * only after a download whose file matches its digest. The destructor checks the digest again
 * before launching, so a file changed in between is not started. Clear drops any such schedule.
 */
#include "app/Lnz2_updater.h"

#include "app/Lnz2_options.h"
#include "support/Vqs_inifile.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_queryupdate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

TInstallerRunner& Runner() {
  // The default runner reports success when RunProgram returns nonzero.
  static TInstallerRunner r = [](const QString& Program, const QStringList& Arguments) {
    return RunProgram(Program, Arguments) != 0;
  };
  return r;
}

// Rejects names that would leave the download folder: "..", "a/b" or "sub\\x" fall back to the
// default.
bool IsPlainFileName(const QString& Name) {
  return !Name.isEmpty() && Name != "." && Name != ".." && !Name.contains('/') && !Name.contains('\\');
}

}  // namespace

TUpdateSettings ReadUpdateSettings(const QString& OptionsFile) {
  TUpdateSettings s{kDefaultUpdateUrl, kDefaultUpdateInstaller};
  if (OptionsFile.isEmpty()) return s;
  const TVqsIniFile ini(OptionsFile);
  const QString url = ini.ReadString(kOptionsSection, kUpdateUrlKey, QString()).trimmed();
  if (!url.isEmpty()) s.Url = url.endsWith('/') ? url : url + '/';
  const QString installer = ini.ReadString(kOptionsSection, kUpdateInstallerKey, QString()).trimmed();
  if (IsPlainFileName(installer)) s.Installer = installer;
  return s;
}

QString WebSiteOf(const QString& Url) {
  const QUrl u(Url);
  if (!u.isValid() || u.host().isEmpty()) return Url;
  return u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
             .toString() + '/';
}

TInstallerRunner SetInstallerRunner(TInstallerRunner R) { return std::exchange(Runner(), std::move(R)); }

void LaunchInstaller(const QString& File) {
  // An executable file runs directly with no arguments, and the runner's result is ignored.
  if (QFileInfo(File).isExecutable())
    Runner()(File, {});
  else
    Runner()("xdg-open", {File});
}

TLnz2Updater::TLnz2Updater() : FCheck(std::make_unique<TVqsUpdateCheck>()) {}

TLnz2Updater::~TLnz2Updater() {
  FCheck.reset();  // a check still under way is stopped first
  if (!FPendingLaunch.isEmpty() && FileMatchesDigest(FPendingLaunch, FPendingDigest)) LaunchInstaller(FPendingLaunch);
}

void TLnz2Updater::Clear() {
  FCheck->Clear();
  FPendingLaunch.clear();
  FPendingDigest.clear();
}

bool TLnz2Updater::Start(const QString& SettingsFolder, const QString& OptionsFile,
                         std::function<void()> OnDownloaded) {
  if (SettingsFolder.isEmpty()) return false;
  const TUpdateSettings settings = ReadUpdateSettings(OptionsFile);
  TUpdateRecord r;
  r.ProductLabel = kUpdateProductLabel;
  r.ProgramFile = QCoreApplication::applicationFilePath();
  r.InstallerName = settings.Installer;
  r.VersionFileName = kUpdateVersionFileName;
  r.DownloadUrl = settings.Url;
  // SettingsFolder must end with a separator, because "TmpUpdate/" is appended as is.
  r.DownloadFolder = SettingsFolder + "TmpUpdate/";
  r.OnDownloaded = std::move(OnDownloaded);
  FWebSite = WebSiteOf(settings.Url);
  if (!EnsureFolder(r.DownloadFolder)) return false;
  return FCheck->StartUpdateCheck(r);
}

uint32_t TLnz2Updater::Status() const { return FCheck->Status(); }

TUpdateRecord TLnz2Updater::Record() const { return FCheck->Record(); }

int TLnz2Updater::Query(QWidget* Owner) {
  TVqsQueryUpdate dialog(Owner, FCheck->Record(), FWebSite);
  return dialog.exec();
}

bool TLnz2Updater::ScheduleLaunch() {
  const TUpdateRecord r = FCheck->Record();
  // This needs usDownloaded set and a digest match; otherwise any earlier schedule stays as it
  // was.
  if (!(r.Status & usDownloaded) || !FileMatchesDigest(r.InstallerFile(), r.InstallerSha256)) return false;
  FPendingLaunch = r.InstallerFile();
  FPendingDigest = r.InstallerSha256;
  return true;
}
