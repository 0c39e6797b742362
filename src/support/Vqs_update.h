#pragma once
// The update check: once per start, a worker thread fetches the version file from the maker's
// download folder, compares the version it names with the running program's and, when the offer
// is newer and the version file names the installer's SHA-256 digest, downloads the installer
// and proves it against that digest. Nothing here shows a window; every failure ends the check
// silently. The shutdown dialog that reads the result is TVqsQueryUpdate (support/ui).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

using TVersion4 = std::array<uint16_t, 4>;  // major, minor, release, build

enum TUpdateStatusFlag : uint32_t {
  usNewer = 1,       // a newer version is offered
  usDownloaded = 2,  // its installer is downloaded completely and matches its digest
};

// Names, addresses, versions and result of one update check. Folders and addresses end with "/".
struct TUpdateRecord {
  QString ProductLabel;     // shown in the dialog
  QString ProgramFile;      // the running program; its version is the current version
  QString InstallerName;    // file name on the server and in DownloadFolder
  QString VersionFileName;  // file name on the server and in DownloadFolder
  QString DownloadUrl;      // address of the download folder
  QString DownloadFolder;   // local folder for both downloads
  TVersion4 CurrentVersion{};
  TVersion4 NewVersion{};
  uint32_t Status = 0;
  // Lower-case hex SHA-256 that the version file gives for InstallerName (empty: none given).
  QByteArray InstallerSha256;
  // Called once the installer is downloaded and proven, on the thread that started the check.
  std::function<void()> OnDownloaded;

  QString InstallerFile() const { return DownloadFolder + InstallerName; }
  QString VersionFile() const { return DownloadFolder + VersionFileName; }
};

// Time and size limits of the two transfers.
struct TUpdateLimits {
  int ConnectSeconds = 20;
  int VersionFileSeconds = 60;
  int InstallerSeconds = 1800;
  qint64 VersionFileMaxBytes = 256 * 1024;
  qint64 InstallerMaxBytes = qint64{2} << 30;
};

// What a version file says: the version on its first non-empty line ("2.1.4.26" or "2,1,4,26",
// anything after the fourth number ignored) and the installer digests named by lines
// "SHA256 <64 hex digits> <file name>" among the release notes.
struct TVersionFile {
  bool Valid = false;  // the first non-empty line starts with four numbers of 0..65535
  TVersion4 Version{};
  QList<QPair<QString, QByteArray>> Digests;  // file name, lower-case hex digest

  // The one digest named for FileName; empty when none is, or when the file names two that differ.
  QByteArray DigestFor(const QString& FileName) const;
};
TVersionFile ReadVersionFile(const QByteArray& Content);

// True when Offered is later than Running, comparing major first, then minor, release, build.
bool IsNewerVersion(const TVersion4& Offered, const TVersion4& Running);
// "2.1.4.26".
QString VersionToText(const TVersion4& Version);
// Lower-case hex SHA-256 of a file's contents; empty when it cannot be read.
QByteArray FileSha256(const QString& Path);
// True when the file exists and its SHA-256 is Digest (lower-case hex, 64 digits).
bool FileMatchesDigest(const QString& Path, const QByteArray& Digest);

// Runs the check on its own thread and keeps the published record. Lives on the user-interface
// thread; OnDownloaded is handed over to it. Destroying it stops a running check and waits for it.
class TVqsUpdateCheck : public QObject {
  Q_OBJECT
 public:
  explicit TVqsUpdateCheck(QObject* Parent = nullptr);
  ~TVqsUpdateCheck() override;

  // Takes Record (the caller's names and addresses, Status 0) and starts the worker; returns at
  // once. False, and no worker, when ProgramFile is missing or carries no version, or when a
  // check was started already.
  bool StartUpdateCheck(const TUpdateRecord& Record, const TUpdateLimits& Limits = {});
  // The record as last published (a copy taken under the lock).
  TUpdateRecord Record() const;
  uint32_t Status() const;
  // Forgets the record (Status 0); a running check is stopped first.
  void Clear();
  // Blocks until the worker has ended (at once when none runs).
  void WaitForEnd();

 private:
  void Execute(TUpdateRecord Work, TUpdateLimits Limits);
  void Publish(const TUpdateRecord& Work);
  void NotifyDownloaded();

  mutable std::mutex FLock;  // guards FRecord and FAlive
  TUpdateRecord FRecord;
  bool FAlive = true;        // false once the destructor runs: no more hand-overs
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
