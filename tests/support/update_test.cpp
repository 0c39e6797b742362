// The update check against a small HTTP server on 127.0.0.1: what the version file says, what is
// downloaded, what is kept, and what the caller's record ends at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "common/test_env.h"
#include "http_test_server.h"
#include "support/Vqs_update.h"

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

const QString kFolder = "/downloads/LENZO21/";
const QString kVersionName = "LENZO21_Version.txt";
const QString kInstallerName = "lenzo21-installer.deb";
// 5000 filler bytes make the installer large enough that a transfer cut at 3000 bytes is partial.
const QByteArray kInstaller = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(5000, 'x');

// Lower-case hex digest, the form the check keeps.
QByteArray Sha(const QByteArray& Bytes) { return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex(); }

QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  // A missing file yields empty bytes, so a comparison fails instead of the test stopping.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  // An ASSERT in a void helper returns only from the helper; the calling test carries on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Bytes);
}

// A program file carrying a version, as every program of this project does.
QString ProgramOfVersion(const QString& Folder, const char* Version) {
  const QString p = Folder + "lenzo2";
  // The version text follows the marker text and ends at a NUL byte.
  Write(p, QByteArray("\x7f" "ELF....") + "LENZO2-" + "VERSION:" + Version + QByteArray(1, '\0'));
  return p;
}

// The version file: a version line and release notes naming the installer's digest.
QByteArray VersionFile(const QByteArray& Line, const QByteArray& Digest = Sha(kInstaller)) {
  // Lines end in CRLF. By default the digest line names kInstaller's real digest, so the installer
  // is proven.
  return Line + "\r\nRelease notes\r\n- faster start\r\nSHA256 " + Digest + " " + kInstallerName.toLatin1() + "\r\n";
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = MakeTestFolder("update") + "/";
    Download = Root + "TmpUpdate/";
    QDir().mkpath(Download);
    Rec.ProductLabel = "LENZO_21";
    Rec.ProgramFile = ProgramOfVersion(Root, "2.1.4.25");
    Rec.InstallerName = kInstallerName;
    Rec.VersionFileName = kVersionName;
    Rec.DownloadUrl = Server.Url(kFolder);
    Rec.DownloadFolder = Download;
    Rec.OnDownloaded = [this] { ++Notified; };
    // Only the installer route is set here. A test that sets no version route gets the server's
    // 404 for the version file.
    Server.Route(kFolder + kInstallerName, kInstaller);
  }

  // Starts the check and waits for its end; queued notifications are delivered.
  TUpdateRecord Run(const TUpdateLimits& Limits = {}) {
    // EXPECT rather than ASSERT, so a refused start still reaches WaitForEnd and returns the
    // record.
    EXPECT_TRUE(Check.StartUpdateCheck(Rec, Limits));
    Check.WaitForEnd();
    // Processing events after the end delivers queued notifications such as OnDownloaded, so
    // Notified counts them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return Check.Record();
  }
  // The server's count covers the whole fixture, so tests compare the counts before and after a
  // check.
  int InstallerRequests() const { return Server.Requests(kFolder + kInstallerName); }
  // Files in the download folder, sorted by name.
  QString Leftovers() const { return QDir(Download).entryList(QDir::Files, QDir::Name).join(' '); }
  // Clears files between table cases so one case's download can't satisfy the next.
  void EmptyDownloadFolder() {
    for (const QString& f : QDir(Download).entryList(QDir::Files)) QFile::remove(Download + f);
  }

  THttpTestServer Server;
  QString Root, Download;
  TUpdateRecord Rec;
  TVqsUpdateCheck Check;
  int Notified = 0;
};

}  // namespace

TEST_F(UpdateCheck, ANewerBuildIsDownloadedProvenAndAnnouncedOnce) {
  Server.Route(kFolder + kVersionName, VersionFile("2.1.4.26"));
  const TUpdateRecord r = Run();
  EXPECT_EQ(r.Status, usNewer | usDownloaded);
  EXPECT_EQ(r.CurrentVersion, (TVersion4{2, 1, 4, 25}));
  EXPECT_EQ(r.NewVersion, (TVersion4{2, 1, 4, 26}));
  EXPECT_EQ(r.InstallerSha256, Sha(kInstaller));
  EXPECT_EQ(ReadAll(Download + kInstallerName), kInstaller);
  // The version file is kept byte for byte, CRLF included.
  EXPECT_EQ(ReadAll(Download + kVersionName), VersionFile("2.1.4.26")) << "kept for the dialog's details";
  EXPECT_EQ(Notified, 1);
  EXPECT_EQ(r.ProductLabel, "LENZO_21") << "the caller's texts come back unchanged";
  // Sorted by name with case: the capital L of the version file sorts before the lower-case
  // installer name.
  EXPECT_EQ(Leftovers(), kVersionName + ' ' + kInstallerName);
}

// Each case expects either 0 or 3. Only 3 expects one installer request and the installer file on
// disk.
TEST_F(UpdateCheck, VersionLinesAreReadInOrderOfSignificance) {
  const struct {
    QByteArray File;
    uint32_t Status;
    const char* Why;
  } cases[] = {
      {VersionFile("2.1.4.25"), 0, "the same version"},
      {VersionFile("2.0.9.30"), 0, "older, although two later numbers are larger"},
      {VersionFile("1.9.9.999"), 0, "older major"},
      {VersionFile("2.2.0.0"), 3, "newer minor, smaller later numbers"},
      {"\r\n\r\n" + VersionFile("2.1.5.0"), 3, "two empty lines before the version"},
      {VersionFile("2,1,4,26"), 3, "written with commas"},
      {VersionFile("2.1.4.26 (beta, 12 May)"), 3, "text after the fourth number"},
      {VersionFile("2.1.5"), 0, "three numbers only"},
      {VersionFile("2.1.4.-26"), 0, "a negative number"},
      {VersionFile("2.1.4.70000"), 0, "a number beyond 16 bits"},
      {VersionFile("v2.1.4.26"), 0, "no number at the start"},
      {"\r\n\r\n", 0, "nothing but empty lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    EmptyDownloadFolder();
    // A fresh check per case, while Rec and the server are shared.
    TVqsUpdateCheck check;
    Server.Route(kFolder + kVersionName, c.File);
    const int before = InstallerRequests();
    ASSERT_TRUE(check.StartUpdateCheck(Rec));
    check.WaitForEnd();
    EXPECT_EQ(check.Status(), c.Status);
    EXPECT_EQ(InstallerRequests() - before, c.Status ? 1 : 0) << "the installer is fetched only for a newer version";
    EXPECT_EQ(QFile::exists(Download + kInstallerName), c.Status == 3);
  }
}

// A stale installer is written before each case, and no case may leave it or a partial download
// behind.
TEST_F(UpdateCheck, AnInstallerThatIsNotProvenIsNeverKept) {
  const QByteArray other = Sha("something else");
  const struct {
    QByteArray File;
    THttpTestServer::TRoute Installer;
    int Requests;
    const char* Why;
  } cases[] = {
      {VersionFile("2.1.4.26", other), {200, kInstaller}, 1, "the digest does not match"},
      {VersionFile("2.1.4.26"), {200, kInstaller.left(3000), kInstaller.size()}, 1, "the transfer is cut"},
      {VersionFile("2.1.4.26"), {404, "gone"}, 1, "the installer is missing on the server"},
      {"2.1.4.26\r\nRelease notes only\r\n", {200, kInstaller}, 0, "no digest named"},
      {"2.1.4.26\r\nSHA256 " + Sha(kInstaller) + " other-installer.deb\r\n", {200, kInstaller}, 0,
       "a digest for another file only"},
      {VersionFile("2.1.4.26") + "SHA256 " + other + " " + kInstallerName.toLatin1() + "\r\n", {200, kInstaller}, 0,
       "two digests that disagree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    Write(Download + kInstallerName, "a stale installer from an earlier run");
    Server.Route(kFolder + kVersionName, c.File);
    Server.Route(kFolder + kInstallerName, c.Installer);
    TVqsUpdateCheck check;
    int notified = 0;
    Rec.OnDownloaded = [&] { ++notified; };
    const int before = InstallerRequests();
    ASSERT_TRUE(check.StartUpdateCheck(Rec));
    check.WaitForEnd();
    QCoreApplication::processEvents();
    const TUpdateRecord r = check.Record();
    // The version is still offered as newer, only without a launchable installer.
    EXPECT_EQ(r.Status, usNewer) << "the new version is still offered, without an installer";
    EXPECT_EQ(r.NewVersion, (TVersion4{2, 1, 4, 26}));
    EXPECT_TRUE(r.InstallerSha256.isEmpty());
    EXPECT_EQ(InstallerRequests() - before, c.Requests);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(Leftovers(), kVersionName) << "no installer, stale or partial, is left to launch";
  }
}

TEST_F(UpdateCheck, FailuresEndSilentlyWithNothingOffered) {
  // A version file from an earlier run names 9.9.9.9. After a failed check it must be gone, not
  // read.
  Write(Download + kVersionName, VersionFile("9.9.9.9"));  // from an earlier run: never trusted again
  {
    SCOPED_TRACE("server unreachable");
    // ClosedPort gives a port with nothing listening, so the connection fails at once.
    Rec.DownloadUrl = QString("http://127.0.0.1:%1%2").arg(THttpTestServer::ClosedPort()).arg(kFolder);
    EXPECT_EQ(Run().Status, 0u);
    EXPECT_FALSE(QFile::exists(Download + kVersionName));
  }
  {
    SCOPED_TRACE("version file missing (HTTP 404)");
    TVqsUpdateCheck check;
    Rec.DownloadUrl = Server.Url(kFolder);
    ASSERT_TRUE(check.StartUpdateCheck(Rec));
    check.WaitForEnd();
    EXPECT_EQ(check.Status(), 0u);
    // The 404 reply's body must not land in the download folder as a version file.
    EXPECT_EQ(Leftovers(), "") << "an error page is not kept as the version file";
  }
  EXPECT_EQ(Notified, 0);
}

TEST_F(UpdateCheck, AServerThatNeverAnswersIsGivenUpAfterTheTimeLimit) {
  // The route's last field makes the server hold the request unanswered.
  Server.Route(kFolder + kVersionName, THttpTestServer::TRoute{200, {}, -1, true});
  TUpdateLimits limits;
  // A one-second limit must end the check well under the ten seconds allowed below.
  limits.VersionFileSeconds = 1;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Run(limits).Status, 0u);
  EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(UpdateCheck, OnlyTheSchemeOfTheDownloadAddressIsUsed) {
  // A local folder that looks like a download folder: file:// (or any other scheme) is refused.
  const QString local = Root + "mirror/";
  QDir().mkpath(local);
  Write(local + kVersionName, VersionFile("2.1.4.26"));
  Write(local + kInstallerName, kInstaller);
  // Valid files in a local folder are still refused because the scheme is file.
  Rec.DownloadUrl = "file://" + local;
  EXPECT_EQ(Run().Status, 0u);
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(UpdateCheck, NoCheckWithoutAProgramFileThatNamesItsVersion) {
  Server.Route(kFolder + kVersionName, VersionFile("2.1.4.26"));
  TUpdateRecord missing = Rec;
  missing.ProgramFile = Root + "no-such-program";
  // A missing program file, or one without a version marker, makes StartUpdateCheck return false
  // before any request goes out.
  EXPECT_FALSE(Check.StartUpdateCheck(missing));
  TUpdateRecord unversioned = Rec;
  unversioned.ProgramFile = Root + "plain";
  Write(unversioned.ProgramFile, "no version in here");
  EXPECT_FALSE(Check.StartUpdateCheck(unversioned));
  EXPECT_EQ(Server.Requests(kFolder + kVersionName), 0);
  EXPECT_EQ(Check.Status(), 0u);
}

TEST_F(UpdateCheck, DestroyingTheCheckStopsATransferUnderWay) {
  Server.Route(kFolder + kVersionName, THttpTestServer::TRoute{200, {}, -1, true});
  QElapsedTimer t;
  {
    TVqsUpdateCheck check;
    ASSERT_TRUE(check.StartUpdateCheck(Rec));
    // The pause lets the request reach the hanging route. The timer then measures only the
    // destructor at the end of the scope.
    QThread::msleep(200);
    t.start();
  }
  EXPECT_LT(t.elapsed(), 5000) << "closing the program is not held up by a slow server";
}

TEST(VersionFile, NamesItsVersionAndTheInstallerDigests) {
  const QByteArray a = Sha("a"), b = Sha("b");
  // The version line comes after blank lines and a leading space, and text follows it. Digest hex
  // is upper case, spacing varies, and the second name has trailing spaces.
  const TVersionFile v = ReadVersionFile("\n\n 2.1.4.26 release\nnotes\nSHA256 " + a.toUpper() +
                                         " lenzo21-installer.deb\nsha256  " + b + "   other file.deb  \n" +
                                         "SHA256 1234 short.deb\nSHA256 " + a + "\n");
  EXPECT_TRUE(v.Valid);
  EXPECT_EQ(v.Version, (TVersion4{2, 1, 4, 26}));
  EXPECT_EQ(v.DigestFor("lenzo21-installer.deb"), a) << "hex in either case, kept in lower case";
  EXPECT_EQ(v.DigestFor("other file.deb"), b);
  // "1234" is too short to be a digest, and a digest line with no file name gives nothing.
  EXPECT_TRUE(v.DigestFor("short.deb").isEmpty());
  EXPECT_TRUE(v.DigestFor("LENZO21-INSTALLER.DEB").isEmpty()) << "file names are compared exactly";
  EXPECT_FALSE(ReadVersionFile("").Valid);
  // Seventy leading spaces push the version past the 63 characters read, so the file is invalid.
  EXPECT_FALSE(ReadVersionFile(QByteArray(70, ' ') + "2.1.4.26").Valid) << "the version line is read up to 63 characters";
}

TEST(VersionFile, OrderOfSignificance) {
  EXPECT_TRUE(IsNewerVersion({2, 1, 4, 26}, {2, 1, 4, 25}));
  EXPECT_TRUE(IsNewerVersion({3, 0, 0, 0}, {2, 9, 9, 9}));
  EXPECT_FALSE(IsNewerVersion({2, 0, 9, 30}, {2, 1, 4, 25}));
  EXPECT_FALSE(IsNewerVersion({2, 1, 4, 25}, {2, 1, 4, 25}));
  EXPECT_EQ(VersionToText({2, 1, 4, 26}), "2.1.4.26");
}
