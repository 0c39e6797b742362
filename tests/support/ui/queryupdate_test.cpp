// The shutdown dialog "Update available": what it shows for a proven installer, for an offer
// without one, and its details box with the release notes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/test_env.h"
#include "support/Vqs_msgdlg.h"
#include "support/ui/Vqs_queryupdate.h"

namespace {

// Writes a version file with CRLF lines and an installer into Folder. It sets InstallerSha256 to
// the hex SHA-256 of exactly the bytes written, so the dialog's check passes unless a test changes
// a file afterwards.
TUpdateRecord Downloaded(const QString& Folder) {
  TUpdateRecord r;
  r.ProductLabel = "LENZO_21";
  r.InstallerName = "lenzo21-installer.deb";
  r.VersionFileName = "LENZO21_Version.txt";
  r.DownloadFolder = Folder;
  r.CurrentVersion = {2, 1, 4, 25};
  r.NewVersion = {2, 1, 4, 26};
  r.Status = usNewer | usDownloaded;
  // VersionFile() and InstallerFile() are built from the names and DownloadFolder set above, so
  // those must be assigned first.
  QFile notes(r.VersionFile());
  notes.open(QIODevice::WriteOnly);
  notes.write("2.1.4.26\r\nFaster start\r\n");
  QFile installer(r.InstallerFile());
  installer.open(QIODevice::WriteOnly);
  installer.write("package");
  r.InstallerSha256 = QCryptographicHash::hash("package", QCryptographicHash::Sha256).toHex();
  return r;
}

}  // namespace

TEST(QueryUpdate, AProvenInstallerIsOfferedWithTheDesignCaptions) {
  const TUpdateRecord r = Downloaded(MakeTestFolder("qu1") + "/");
  TVqsQueryUpdate d(nullptr, r, "https://www.example.org/");
  EXPECT_EQ(d.windowTitle(), "Update available");
  EXPECT_EQ(d.lbName->text(), "LENZO_21");
  EXPECT_EQ(d.Label1->text(), "Current version");
  EXPECT_EQ(d.lbCurr->text(), "2.1.4.25");
  EXPECT_EQ(d.lbNewVer->text(), "New version 2.1.4.26");
  EXPECT_EQ(d.lbStatus->text(), "has been downloaded and is ready to install");
  EXPECT_TRUE(d.LaunchOffered());
  EXPECT_FALSE(d.bnLaunch->isHidden());
  EXPECT_EQ(d.bnLaunch->text(), "Close and launch installer");
  EXPECT_EQ(d.bnClose->text(), "Close without installing");
  EXPECT_EQ(d.bnCancel->text(), "Cancel shutdown");
  // The memo shows the whole version file with CRLF turned into LF.
  EXPECT_EQ(d.mem->toPlainText(), "2.1.4.26\nFaster start\n") << "the whole version file";

  // Details come and go with their button.
  d.show();
  // Details start hidden. bnMore toggles the memo and swaps its caption, and while details show
  // the dialog is at least 715 wide.
  EXPECT_FALSE(d.mem->isVisible());
  EXPECT_EQ(d.bnMore->text(), "Details >>");
  d.bnMore->click();
  EXPECT_TRUE(d.mem->isVisible());
  EXPECT_EQ(d.bnMore->text(), "Hide <<");
  EXPECT_GE(d.width(), 715);
  d.bnMore->click();
  EXPECT_FALSE(d.mem->isVisible());
  EXPECT_EQ(d.bnMore->text(), "Details >>");

  // Each button closes the dialog with its own result: launch gives mrYes, close gives mrNo,
  // cancel gives mrCancel. The dialog is shown again before each click.
  const struct {
    QPushButton* Button;
    int Result;
  } buttons[] = {{d.bnLaunch, mrYes}, {d.bnClose, mrNo}, {d.bnCancel, mrCancel}};
  for (const auto& b : buttons) {
    d.show();
    b.Button->click();
    EXPECT_EQ(d.result(), b.Result);
  }
}

TEST(QueryUpdate, WithoutAProvenInstallerOnlyWhereToGetItIsShown) {
  const QString web = "https://www.example.org/";
  TUpdateRecord changed = Downloaded(MakeTestFolder("qu2") + "/");
  // One appended byte changes the file's digest, so the stored InstallerSha256 no longer matches.
  QFile f(changed.InstallerFile());
  f.open(QIODevice::Append);
  f.write("!");
  f.close();
  TUpdateRecord offered = Downloaded(MakeTestFolder("qu3") + "/");
  // Only usNewer: the offer names no downloaded installer.
  offered.Status = usNewer;
  TUpdateRecord vanished = Downloaded(MakeTestFolder("qu4") + "/");
  QFile::remove(vanished.InstallerFile());
  QFile::remove(vanished.VersionFile());
  // The three records fail in different ways, yet all hide bnLaunch, relabel bnClose and name the
  // web address instead.
  for (const TUpdateRecord& r : {changed, offered, vanished}) {
    TVqsQueryUpdate d(nullptr, r, web);
    EXPECT_FALSE(d.LaunchOffered());
    EXPECT_TRUE(d.bnLaunch->isHidden());
    EXPECT_EQ(d.bnClose->text(), "Close program");
    EXPECT_EQ(d.lbStatus->text(), "is available from " + web);
    EXPECT_EQ(d.lbNewVer->text(), "New version 2.1.4.26");
  }
  TVqsQueryUpdate d(nullptr, vanished, web);
  // When the version file is gone, the memo says where the notes were rather than staying empty.
  EXPECT_TRUE(d.mem->toPlainText().startsWith("The release notes are no longer in ")) << "said, not left blank";
}
