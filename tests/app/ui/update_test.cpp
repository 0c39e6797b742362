// "Keep updated" in the running program, against a download folder on 127.0.0.1: the notice of a
// downloaded version, the question at shutdown, and the installer handed over after closing.
#include "app/Lnz2_main.h"
#include "app/Lnz2_updater.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"
#include "support/Vqs_update.h"
#include "support/http_test_server.h"
#include "support/ui/Vqs_queryupdate.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// Folder on the local test server that the options file points the update check at; the version
// text and the installer are served under it.
const QString kFolder = "/downloads/LENZO21/";
// A fixed header followed by 3000 filler bytes. Its SHA-256 is published in the version file, so
// any later change to the downloaded copy shows.
const QByteArray kInstaller = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(3000, 'p');
const QString kReallyLeave = "Really leave LENZO_20?";
const QString kDownloaded = "A new version of LENZO 2.1 has been downloaded.  Close the program now to install it?";

// The running program's version with its build number raised by Step.
QByteArray OwnVersionPlus(int Step) {
  // For example, with a build of 42 and Step 1 this gives "major.minor.release.43". A Step of 0
  // reproduces the running version.
  return QString("%1.%2.%3.%4")
      .arg(LENZO_VERSION_MAJOR)
      .arg(LENZO_VERSION_MINOR)
      .arg(LENZO_VERSION_RELEASE)
      .arg(LENZO_VERSION_BUILD + Step)
      .toLatin1();
}

class UpdateInTheProgram : public TFreshProfile {
 protected:
  void SetUp() override {
    TFreshProfile::SetUp();
    // Each launch is recorded in Launched as the program and its arguments joined by spaces, and
    // reports success, so no installer actually runs.
    FOldRunner = SetInstallerRunner([this](const QString& Program, const QStringList& Arguments) {
      Launched << (QStringList{Program} + Arguments).join(' ');
      return true;
    });
  }
  void TearDown() override {
    SetInstallerRunner(FOldRunner);
    TFreshProfile::TearDown();
  }

  // An installation with "Keep updated" ticked whose options point at the test server.
  void InstalledKeepingUpdated(bool Keep = true) {
    // UpdateUrl points at the local server. When Keep is true, a first run ticks Keep updated and
    // closes, so the choice is stored for the next start.
    WriteOptions("[Options]\r\nPSU0=1\r\nPSU1=0\r\nPSU2=0\r\nVirtual=0\r\nUpdateUrl=" + Server.Url(kFolder).toLatin1() +
                 "\r\n");
    WriteConfig();
    if (!Keep) return;
    TScriptedResponder boxes;
    auto w = Start();
    w->Keepupdated1->trigger();
    // Queued before close(), because the leave question is raised from inside it.
    boxes.Expect(kReallyLeave, mrOk);
    w->close();
  }
  void Offer(const QByteArray& Version, bool WithInstaller = true) {
    const QByteArray digest = QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex();
    // The version file gives the version on its first line, then free text, then the SHA256 line
    // with the digest and the installer's file name.
    Server.Route(kFolder + "LENZO21_Version.txt",
                 Version + "\r\nWhat is new\r\nSHA256 " + digest + " lenzo21-installer.deb\r\n");
    if (WithInstaller) Server.Route(kFolder + "lenzo21-installer.deb", kInstaller);
  }
  std::unique_ptr<TLnz2Main> Start() {
    auto w = std::make_unique<TLnz2Main>(QStringList{});
    w->show();
    // Waits up to 5 s for the one-second start timer to fire, which is when the update check can
    // begin.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !w->tmInit->isActive(); }, 5000));
    return w;
  }
  // Lets the background check finish (it publishes Status, then the notice).
  void WaitForCheck(TLnz2Main& W) {
    ASSERT_NE(W.Updater(), nullptr);
    // Waits for at least one request for the version file, then 300 ms more for the reply to be
    // handled.
    ProcessEventsUntil([&] { return Server.Requests(kFolder + "LENZO21_Version.txt") > 0; }, 5000);
    ProcessEventsFor(300);
  }
  // Downloads are kept under TmpUpdate in the settings folder.
  QString Installer() const { return Settings() + "TmpUpdate/lenzo21-installer.deb"; }

  THttpTestServer Server;
  QStringList Launched;
  TInstallerRunner FOldRunner;
};

}  // namespace

TEST_F(UpdateInTheProgram, ADownloadedVersionIsAnnouncedAndInstalledAfterTheProgramClosed) {
  InstalledKeepingUpdated();
  Offer(OwnVersionPlus(1));
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  EXPECT_TRUE(w->KeepUpdated());
  // The menu entry becomes visible only once the status holds both usNewer and usDownloaded.
  ASSERT_TRUE(ProcessEventsUntil([&] { return w->acNewVer->isVisible(); }, 5000)) << "the menu shows the notice";
  EXPECT_EQ(w->Updater()->Status(), uint32_t(usNewer | usDownloaded));
  EXPECT_TRUE(QFile::exists(Installer()));

  // "New version available": Yes closes, the dialog offers the launch; cancelling keeps it running.
  boxes.Expect(kDownloaded, mtWarning, mbYes | mbNo, mrYes);
  // Cancel in the update dialog aborts the close: the window stays and leaving is not confirmed.
  dialogs.Expect<TVqsQueryUpdate>("update dialog", [](TVqsQueryUpdate* d) {
    EXPECT_EQ(d->windowTitle(), "Update available");
    EXPECT_EQ(d->lbName->text(), "LENZO_21");
    EXPECT_EQ(d->lbNewVer->text(), "New version " + QString::fromLatin1(OwnVersionPlus(1)));
    EXPECT_EQ(d->lbStatus->text(), "has been downloaded and is ready to install");
    EXPECT_TRUE(d->LaunchOffered());
    EXPECT_EQ(d->bnClose->text(), "Close without installing");
    d->bnCancel->click();
  });
  w->acNewVer->trigger();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->LeaveConfirmed());

  dialogs.Expect<TVqsQueryUpdate>("update dialog", [](TVqsQueryUpdate* d) { d->bnLaunch->click(); });
  // Launch is chosen during close, but the recorded launch happens only when the window object is
  // destroyed.
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(w->LeaveConfirmed());
  EXPECT_TRUE(Launched.isEmpty()) << "nothing starts while the program is still there";
  w.reset();
  EXPECT_EQ(Launched, QStringList{"xdg-open " + Installer()});
}

// Without an installer the status is usNewer only and the menu entry stays hidden. At close the
// dialog names the site root taken from the folder address and offers no launch.
TEST_F(UpdateInTheProgram, WithoutAnInstallerTheDialogSaysWhereTheNewVersionIs) {
  InstalledKeepingUpdated();
  Offer(OwnVersionPlus(2), false);  // the installer is missing on the server
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  WaitForCheck(*w);
  EXPECT_EQ(w->Updater()->Status(), uint32_t(usNewer));
  EXPECT_FALSE(w->acNewVer->isVisible());
  dialogs.Expect<TVqsQueryUpdate>("update dialog", [this](TVqsQueryUpdate* d) {
    EXPECT_FALSE(d->LaunchOffered());
    EXPECT_TRUE(d->bnLaunch->isHidden());
    EXPECT_EQ(d->bnClose->text(), "Close program");
    EXPECT_EQ(d->lbStatus->text(), "is available from " + Server.Url("/"));
    d->bnClose->click();
  });
  EXPECT_TRUE(w->close());
  w.reset();
  EXPECT_TRUE(Launched.isEmpty());
}

// When the same version is offered, exactly one check request is made and nothing is downloaded.
// With Keep updated off, no request is made at all. Either way close asks the ordinary leave
// question and nothing is launched.
TEST_F(UpdateInTheProgram, NothingNewerOrNotWantedMeansTheUsualQuestion) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "the same version offered" : "Keep updated off");
    InstalledKeepingUpdated(keep);
    Offer(OwnVersionPlus(keep ? 0 : 5));
    const int before = Server.Requests(kFolder + "LENZO21_Version.txt");
    TScriptedResponder boxes;
    TModalScript dialogs;
    auto w = Start();
    // 500 ms leaves time for the check to be sent; 200 ms is enough to show that none is.
    ProcessEventsFor(keep ? 500 : 200);
    EXPECT_EQ(Server.Requests(kFolder + "LENZO21_Version.txt") - before, keep ? 1 : 0);
    EXPECT_EQ(Server.Requests(kFolder + "lenzo21-installer.deb"), 0);
    boxes.Expect(kReallyLeave, mrOk);
    EXPECT_TRUE(w->close());
    w.reset();
    EXPECT_TRUE(Launched.isEmpty());
  }
}

// Appending to the installer after download changes its digest. The copy is checked again at
// launch, an error box appears and nothing is started.
TEST_F(UpdateInTheProgram, AnInstallerChangedAfterItsCheckIsNotStarted) {
  InstalledKeepingUpdated();
  Offer(OwnVersionPlus(1));
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  ASSERT_TRUE(ProcessEventsUntil([&] { return w->acNewVer->isVisible(); }, 5000));
  dialogs.Expect<TVqsQueryUpdate>("update dialog", [this](TVqsQueryUpdate* d) {
    ASSERT_TRUE(d->LaunchOffered());
    QFile f(Installer());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("tampered");
    f.close();
    d->bnLaunch->click();
  });
  boxes.Expect("The downloaded installer has changed since it was checked and is not started.", mtError, mbOK, mrOk);
  EXPECT_TRUE(w->close());
  w.reset();
  EXPECT_TRUE(Launched.isEmpty());
}

// With no file, the defaults are an https address and the standard installer name. Keys match in
// any case, and the address gains a trailing slash. An installer name containing a folder is
// refused in favour of the default. WebSiteOf keeps only the scheme, host and port.
TEST(UpdateSettings, TheOptionsFileNamesTheDownloadFolderAndTheInstaller) {
  const QString file = MakeTestFolder("updopt") + "/Lenzo2_v00.ini";
  EXPECT_EQ(ReadUpdateSettings(file).Url, kDefaultUpdateUrl);
  EXPECT_TRUE(ReadUpdateSettings(file).Url.startsWith("https://"));
  EXPECT_EQ(ReadUpdateSettings(file).Installer, "lenzo21-installer.deb");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[options]\r\nupdateurl = http://mirror.local/lenzo\r\nUpdateInstaller=../../bin/evil\r\n");
  f.close();
  EXPECT_EQ(ReadUpdateSettings(file).Url, "http://mirror.local/lenzo/");
  EXPECT_EQ(ReadUpdateSettings(file).Installer, "lenzo21-installer.deb") << "a name with a folder in it is not used";
  EXPECT_EQ(WebSiteOf("https://www.example.org:8443/downloads/LENZO21/"), "https://www.example.org:8443/");
}
