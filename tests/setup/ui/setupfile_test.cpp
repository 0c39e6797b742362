// Setup files: the 1048-byte image, files made elsewhere, short and long files, and the setup
// dialog's "Load .." and "Save .." buttons.
#include "setup/Lnz2_setupdlg.h"
#include "setup/Lnz2_setupfile.h"
#include "setup/Lnz2_setupctl.h"

#include "common/test_env.h"
#include "common/scripted_responder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// A setup image written elsewhere; the tests here only read or copy it, so every later comparison
// against its bytes stays valid.
const QString kFixture = QStringLiteral(LENZO_TEST_DATA "/setup/heinz_ethernet.ps2");
// The exact prompt the scripted responder must see before each Load; the doubled question mark is
// part of the text it matches.
const QString kOverwrite = QStringLiteral("This will overwrite the current settings. Continue??");

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// unequal to any image instead of stopping the test.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content; an ASSERT inside a void helper returns only from the helper, so
// the calling test goes on after a failed open.
void PutFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Every field set to something other than a new controller's value, the hidden ones included.
TCtrlDef EveryFieldSet() {
  TCtrlDef d = NewControllerDefaults();
  // The non-ASCII letter makes the round trip go through the text encoding.
  WriteText(d.LongDescr, QStringLiteral("Beamline A quadrupole doublet \u00e9"));
  WriteText(d.ShortDescr, "BL-A");
  WriteText(d.PSU1Name, "Q1 horizontal");
  WriteText(d.PSU2Name, "Q2 vertical");
  // Extra bits, up to the top one, are set beside the type so a save and load must keep all 32
  // bits of CtrlType.
  d.CtrlType = ctBruker | ctTrueCurrentFlag | 0x80000000u;
  d.RS232Mode = rmBackground;
  d.ConnectType = connEthernet;
  WriteText(d.COM1, "ttyUSB0");
  // COM1 is a bare name and COM2 a full device path, so both forms must survive.
  WriteText(d.COM2, "/dev/pts/7");
  d.BaudRate[0] = 115200;
  d.BaudRate[1] = 1200;
  WriteText(d.IP, "192.168.10.20");
  d.IPPort = 10001;
  d.SlewRate = 1.234;
  d.iMin = -2.5;
  d.iMax = 123.456;
  d.dwMin = 12;
  // A value above the signed 32-bit range, so any signed handling of dwMax would show.
  d.dwMax = 0xFFFFFFF0u;
  d.ReadDelay = 250;
  d.ConnectOnStartup = true;
  d.PollDelay[0] = 300;
  d.PollDelay[1] = 7000;
  d.MeV = 1.75;
  d.ionA = 12.0;
  d.ionQ = 3.0;
  d.VoltLimit = 9.5;
  d.ZeroBeforeDisconnect = false;
  d.ControlStyle = 1;
  d.AstigIsAmps = true;
  d.PollingMode = pmTimer;
  return d;
}

// The values written in the fixture. Both the direct read and the 2000-byte file, which is read
// only in its first 1048 bytes, must give them. ConnectType is checked apart.
void ExpectFixtureFields(const TCtrlDef& d) {
  EXPECT_EQ(ReadText(d.LongDescr), QStringLiteral("Heinzinger pair \u00e9"));
  EXPECT_EQ(ReadText(d.ShortDescr), "HZ short");
  EXPECT_EQ(ReadText(d.PSU1Name), "Quad X");
  EXPECT_EQ(ReadText(d.PSU2Name), "Quad Y");
  EXPECT_EQ(d.CtrlType, 0x10002u);
  EXPECT_EQ(d.RS232Mode, 1);
  EXPECT_EQ(ReadText(d.COM1), "ttyUSB3");
  EXPECT_EQ(ReadText(d.COM2), "ttyUSB4");
  EXPECT_EQ(d.BaudRate[0], 19200);
  EXPECT_EQ(d.BaudRate[1], 14400);
  EXPECT_EQ(ReadText(d.IP), "10.1.2.3");
  EXPECT_EQ(d.IPPort, 4001);
  EXPECT_EQ(d.SlewRate, 2.5);
  EXPECT_EQ(d.iMin, -1.25);
  EXPECT_EQ(d.iMax, 50.0);
  EXPECT_EQ(d.dwMin, 100u);
  EXPECT_EQ(d.dwMax, 60000u);
  EXPECT_EQ(d.ReadDelay, 150);
  EXPECT_TRUE(d.ConnectOnStartup);
  EXPECT_EQ(d.PollDelay[0], 400);
  EXPECT_EQ(d.PollDelay[1], 6000);
  EXPECT_EQ(d.MeV, 2.2);
  EXPECT_EQ(d.ionA, 4.0);
  EXPECT_EQ(d.ionQ, 2.0);
  EXPECT_EQ(d.VoltLimit, 7.5);
  EXPECT_FALSE(d.ZeroBeforeDisconnect);
  EXPECT_EQ(d.ControlStyle, 1);
  EXPECT_TRUE(d.AstigIsAmps);
  EXPECT_EQ(d.PollingMode, 1);
}

}  // namespace

TEST(SetupFile, EveryFieldSurvivesASaveAndALoad) {
  // The space in the file name checks that paths with spaces are written as they are.
  const QString path = MakeTestFolder("roundtrip") + "/beamline a.ps2";
  TCtrlDef saved = EveryFieldSet();
  ASSERT_EQ(WriteSetupFile(path, saved), TSetupWriteResult::Written);
  // WriteSetupFile also stores the written path in the record's own FN.
  EXPECT_EQ(ReadFN(saved), path);
  EXPECT_EQ(FileBytes(path).size(), 1048);

  TCtrlDef loaded = NewControllerDefaults();
  ASSERT_TRUE(ReadSetupFile(path, loaded));
  // memcmp covers padding and hidden fields too, so loading must set every byte. FN matches
  // because 110 already put the path into saved.
  EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof loaded), 0);
  EXPECT_EQ(ReadText(loaded.ShortDescr), "BL-A");
  EXPECT_EQ(loaded.ControlStyle, 1);
  EXPECT_EQ(loaded.RS232Mode, rmBackground);
  EXPECT_EQ(loaded.ionQ, 3.0);
  // The file holds its own name in FN, as UTF-16 at offset 0.
  EXPECT_EQ(FileBytes(path).left(path.size() * 2),
            QByteArray(reinterpret_cast<const char*>(path.utf16()), path.size() * 2));
}

TEST(SetupFile, AFileMadeFromTheOffsetsReadsFieldByField) {
  const QString copy = MakeTestFolder("fixture") + "/heinz.ps2";
  ASSERT_TRUE(QFile::copy(kFixture, copy));
  TCtrlDef d = NewControllerDefaults();
  ASSERT_TRUE(ReadSetupFile(copy, d));
  ExpectFixtureFields(d);
  // The fixture records an Ethernet link, which the dialog test below sees replaced by serial.
  EXPECT_EQ(d.ConnectType, connEthernet);
  // FN names where the file was loaded from, not the other computer's path it carried.
  EXPECT_EQ(ReadFN(d), copy);
  // Padding is kept as read, so saving again changes nothing but FN.
  EXPECT_EQ(d.pad0[0], 0xAB);
  // Padding bytes hold the fixture's 0xAB rather than zeros.
  EXPECT_EQ(d.pad4[3], 0xAB);
  const QString again = QFileInfo(copy).absolutePath() + "/again.ps2";
  ASSERT_EQ(WriteSetupFile(again, d), TSetupWriteResult::Written);
  // Only bytes from 512 on are compared, because the first 512 hold FN, which now names again.ps2.
  EXPECT_EQ(FileBytes(again).mid(512), FileBytes(kFixture).mid(512));
}

TEST(SetupFile, ShortFilesAreRefusedAndLongOnesReadTheirFirst1048Bytes) {
  const QString dir = MakeTestFolder("lengths");
  const QByteArray image = FileBytes(kFixture);
  ASSERT_EQ(image.size(), 1048);
  // One byte short of a full image.
  PutFile(dir + "/short.ps2", image.left(1047));
  // 952 extra bytes make a 2000-byte file whose tail must be ignored.
  PutFile(dir + "/long.ps2", image + QByteArray(952, '\x5A'));
  PutFile(dir + "/empty.ps2", QByteArray());

  // A record unlike the defaults, so any partial write into it during a failed read would show in
  // the memcmp.
  const TCtrlDef before = EveryFieldSet();
  for (const char* name : {"/short.ps2", "/empty.ps2", "/missing.ps2"}) {
    TCtrlDef d = before;
    EXPECT_FALSE(ReadSetupFile(dir + name, d)) << name;
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << name << " left the record as it was";
  }
  TCtrlDef d = before;
  // The failed read of the folder reuses d, which the long file then overwrites.
  EXPECT_FALSE(ReadSetupFile(dir, d)) << "a folder is no file";

  ASSERT_TRUE(ReadSetupFile(dir + "/long.ps2", d));
  ExpectFixtureFields(d);
}

TEST(SetupFile, StrangeBytesStillGiveASafeRecord) {
  QByteArray image = FileBytes(kFixture);
  image[988] = 2;                                      // ConnectOnStartup neither 0 nor 1
  image[1040] = '\xFF';                                // AstigIsAmps
  image.replace(512, 256, QByteArray(256, 'A'));       // LongDescr without a terminator
  image.replace(872, 16, QByteArray(16, 'B'));         // COM1 without a terminator
  // d starts uninitialised, so the byte checks pass only if DefinitionFromImage writes these bytes
  // itself.
  TCtrlDef d;
  ASSERT_TRUE(DefinitionFromImage(image, d));
  // The raw byte is checked, not only the bool, so a stored 2 becomes exactly 1.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&d)[988], 1);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&d)[1040], 1);
  EXPECT_TRUE(d.ConnectOnStartup);
  // 256 letters without a terminator come back as 255: the last byte is given up to end the text.
  EXPECT_EQ(ReadText(d.LongDescr), QString(255, 'A'));
  // Likewise COM1's 16 bytes leave 15 characters.
  EXPECT_EQ(std::strlen(d.COM1), 15u);
}

TEST(SetupFile, APathThatDoesNotFitFNIsNotRememberedCut) {
  QString dir = MakeTestFolder("deep");
  while (dir.size() < 270) dir += "/a-rather-long-folder-name";
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + "/setup.ps2";
  TCtrlDef d = EveryFieldSet();
  // An old FN is set first so an empty result shows it was cleared, not merely never set.
  WriteFN(d, "/old/place.ps2");
  ASSERT_EQ(WriteSetupFile(path, d), TSetupWriteResult::Written);
  // The write still succeeds; FN is emptied both in the record and, per 189, in the file.
  EXPECT_EQ(ReadFN(d), QString());
  TCtrlDef back;
  ASSERT_TRUE(ReadSetupFile(path, back));
  EXPECT_EQ(ReadFN(back), QString());
}

TEST(SetupFile, AFileThatCannotBeCreatedLeavesFNAlone) {
  TCtrlDef d = EveryFieldSet();
  WriteFN(d, "/old/place.ps2");
  // The folder "missing" does not exist, so the open fails and FN keeps its old value.
  EXPECT_EQ(WriteSetupFile(MakeTestFolder("nofolder") + "/missing/x.ps2", d), TSetupWriteResult::OpenFailed);
  EXPECT_EQ(ReadFN(d), "/old/place.ps2");
}

// ---------------------------------------------------------------------------------------------
// The setup dialog's buttons.

namespace {
// SettingsFolder is where the Load dialog starts while the record names no setup file (see 223).
TSetupDlgOptions Options(const QString& settings) {
  TSetupDlgOptions o;
  o.SettingsFolder = settings;
  o.VirtualOption = true;
  return o;
}
}  // namespace

TEST(SetupFileButtons, LoadingAHeinzingerNetworkFileSelectsItsPageAndTheSerialLink) {
  const QString settings = MakeTestFolder("settings");
  TCtrlDef caller = NewControllerDefaults();
  // The dialog edits its own copy; the caller's record changes only on OK (see 234).
  TLnz2SetupDlg dlg(nullptr, caller, Options(settings));
  dlg.show();
  {
    TScriptedResponder script;
    // Expectations are listed in the order the dialog raises them: the overwrite prompt answered
    // Yes, then the file dialog returning the fixture.
    script.Expect(kOverwrite, mtWarning, mbYes | mbNo, mrYes);
    script.ExpectOpenFile("Load PSU definition file", kFixture);
    dlg.bnLoad->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const TFileDlgRequest& r = script.FileDialogs()[0];
    EXPECT_EQ(r.Start, settings) << "no setup file yet: start in the settings folder";
    EXPECT_TRUE(r.Options & fdFileMustExist);
  }
  // The page follows the file's controller type, and the connection page is serial with the
  // Ethernet tab hidden, though the file records Ethernet.
  EXPECT_EQ(dlg.pcType->ActivePageIndex(), int(ctHeinzinger));
  EXPECT_EQ(dlg.pcConn->ActivePageIndex(), int(connSerial));
  EXPECT_FALSE(dlg.pcConn->TabVisible(connEthernet));
  EXPECT_EQ(dlg.edDescr->text(), QStringLiteral("Heinzinger pair \u00e9"));
  EXPECT_EQ(dlg.edCOM2->Text(), "ttyUSB4");
  EXPECT_EQ(dlg.edBaud2->text(), "14400");
  // The voltage limit is shown with three decimals.
  EXPECT_EQ(dlg.edVlim->text(), "7.500");
  EXPECT_EQ(dlg.rgCurrent->ItemIndex(), 1);
  EXPECT_EQ(caller.CtrlType, 0u) << "the caller's definition waits for OK";

  TScriptedResponder script;
  // The 14400 loaded into edBaud2 raises this warning on OK; Yes lets OK go on.
  script.Expect("Non-standard baud rate. Continue??", mtWarning, mbYes | mbNo, mrYes);
  dlg.Button1->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The caller gets the serial link the dialog chose, not the file's Ethernet.
  EXPECT_EQ(caller.ConnectType, connSerial);
  EXPECT_EQ(caller.CtrlType, 0x10002u);
  // FN names the file loaded from.
  EXPECT_EQ(ReadFN(caller), kFixture);
  EXPECT_EQ(ReadText(caller.ShortDescr), "HZ short") << "fields the dialog does not show come with the file";
  EXPECT_EQ(caller.MeV, 2.2);
  EXPECT_EQ(caller.ControlStyle, 1);
}

TEST(SetupFileButtons, LoadAnsweredNoOrCancelledOrShortChangesNothing) {
  const QString dir = MakeTestFolder("load-fail");
  PutFile(dir + "/short.ps2", FileBytes(kFixture).left(1047));
  PutFile(dir + "/long.ps2", FileBytes(kFixture) + QByteArray(952, '\x01'));
  TCtrlDef caller = NewControllerDefaults();
  TLnz2SetupDlg dlg(nullptr, caller, Options(dir));
  {
    TScriptedResponder script;
    // No ends Load before any file dialog opens.
    script.Expect(kOverwrite, mtWarning, mbYes | mbNo, mrNo);
    dlg.bnLoad->click();
  }
  {
    TScriptedResponder script;
    script.Expect(kOverwrite, mtWarning, mbYes | mbNo, mrYes);
    // An empty path is how the responder answers a cancelled file dialog.
    script.ExpectOpenFile("Load PSU definition file", QString());
    script.Expect(kOverwrite, mtWarning, mbYes | mbNo, mrYes);
    script.ExpectOpenFile("Load PSU definition file", dir + "/short.ps2");
    // The 1047-byte file gives a read error and nothing is loaded.
    script.Expect("File read error", mtError, mbOK, mrOk);
    dlg.bnLoad->click();
    dlg.bnLoad->click();
  }
  // None of the three attempts changed the dialog or the working record.
  EXPECT_EQ(dlg.edDescr->text(), "New controller");
  EXPECT_EQ(ReadFN(dlg.Working()), QString());
  {
    TScriptedResponder script;
    script.Expect(kOverwrite, mtWarning, mbYes | mbNo, mrYes);
    // The 2000-byte file loads, as ReadSetupFile read it.
    script.ExpectOpenFile("Load PSU definition file", dir + "/long.ps2");
    dlg.bnLoad->click();
  }
  EXPECT_EQ(dlg.edDescr->text(), QStringLiteral("Heinzinger pair \u00e9"));
}

TEST(SetupFileButtons, CancelAfterASaveLeavesTheCallerAloneThoughTheFileWasWritten) {
  const QString dir = MakeTestFolder("save");
  TCtrlDef caller = EveryFieldSet();
  // The Save dialog is expected to start at this FN.
  WriteFN(caller, dir + "/older/beamline.ps2");
  const TCtrlDef before = caller;
  TLnz2SetupDlg dlg(nullptr, caller, Options(dir));
  // This edit reaches the saved file but, after Cancel, never the caller.
  dlg.edDescr->setText("Beamline A doublet");
  const QString path = dir + "/saved.ps2";
  {
    TScriptedResponder script;
    // Only the file dialog is scripted: Save asks no overwrite question of its own.
    script.ExpectSaveFile("Save PSU definition file", path);
    dlg.bnSave->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const TFileDlgRequest& r = script.FileDialogs()[0];
    EXPECT_EQ(r.Start, dir + "/older/beamline.ps2") << "start at the setup file last used";
    EXPECT_EQ(r.DefaultExt, "ps2");
    EXPECT_EQ(r.Filter, "LENZO files|*.ps2;*.PS2|All files|*.*");
    EXPECT_TRUE(r.Options & fdOverwritePrompt);
  }
  // Button2 closes the dialog as Rejected.
  dlg.Button2->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(std::memcmp(&caller, &before, sizeof caller), 0);

  TCtrlDef fromFile;
  ASSERT_TRUE(ReadSetupFile(path, fromFile));
  EXPECT_EQ(ReadText(fromFile.LongDescr), "Beamline A doublet");
  // ShortDescr, which the dialog does not show, is saved from the record it was given.
  EXPECT_EQ(ReadText(fromFile.ShortDescr), "BL-A");
  EXPECT_EQ(fromFile.PollingMode, pmTimer);
  EXPECT_EQ(ReadFN(dlg.Working()), path) << "the working record now names the saved file";
}

TEST(SetupFileButtons, AFileThatCannotBeWrittenIsReported) {
  const QString dir = MakeTestFolder("save-fail");
  TCtrlDef caller = NewControllerDefaults();
  TLnz2SetupDlg dlg(nullptr, caller, Options(dir));
  TScriptedResponder script;
  // The folder does not exist, so the save reports a write error.
  script.ExpectSaveFile("Save PSU definition file", dir + "/no such folder/x.ps2");
  script.Expect("File write error", mtError, mbOK, mrOk);
  script.ExpectSaveFile("Save PSU definition file", QString());
  dlg.bnSave->click();
  dlg.bnSave->click();  // cancelled: nothing happens
  // Neither the failed nor the cancelled save put a path in FN.
  EXPECT_EQ(ReadFN(dlg.Working()), QString());
}

TEST(SetupFileButtons, SaveStopsAtAnIllegalDescription) {
  TCtrlDef caller = NewControllerDefaults();
  TLnz2SetupDlg dlg(nullptr, caller, Options(MakeTestFolder("save-illegal")));
  // The dot in the description is not allowed.
  dlg.edDescr->setText("Beam 1.2");
  TScriptedResponder script;
  script.Expect("Illegal character in description:  .", mtWarning, mbOK, mrOk);
  // No file dialog is scripted, so Save must stop at the warning.
  dlg.bnSave->click();
}
