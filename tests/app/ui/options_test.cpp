// The hardware options file and the "Select hardware options" dialog.
#include "app/Lnz2_main.h"
#include "app/Lnz2_options.h"
#include "app/Lnz2_selpsu.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QAction>
#include <QPushButton>

namespace {
const QString kNoSupplies = "No supplies enabled.  Click Retry to try again, Close to exit and close the program,";
}

using HardwareOptions = TFreshProfile;

// Each case writes the raw bytes or removes the file, then reads them back. Section and key names
// match in any case, and spaces around "=" are allowed. A value counts as set when it reads as a
// non-zero number, so "2" and "-1" set a flag and "yes" does not. Keys outside [Options] are
// ignored.
TEST_F(HardwareOptions, TheOptionsFileIsReadLikeTheWindowsProfileFunctions) {
  const struct {
    const char* Name;
    QByteArray Ini;  // empty: no file
    // One flag per power-supply family, in the order the dialog lists them.
    std::array<bool, 3> Families;
    bool Virtual;
  } cases[] = {
      {"no file", {}, {false, false, false}, false},
      {"only Bruker", "[Options]\r\nPSU1=1\r\n", {false, true, false}, false},
      {"every family, Unix line ends, any case", "[OPTIONS]\npsu0=1\nPsu1 = 1\nPSU2=1\nvirtual=1\n", {true, true, true}, true},
      {"non-zero counts, text does not", "[Options]\r\nPSU0=2\r\nPSU1=yes\r\nPSU2=-1\r\n", {true, false, true}, false},
      {"flags in another section", "[Other]\r\nPSU0=1\r\n[Options]\r\nVirtual=1\r\n", {false, false, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removed first so that a file left by the previous case never leaks into the "no file" case.
    QFile::remove(OptionsPath());
    if (!c.Ini.isEmpty()) WriteFile(OptionsPath(), c.Ini);
    const THardwareOptions o = ReadHardwareOptions(OptionsPath());
    EXPECT_EQ(o.FamilyEnabled, c.Families);
    EXPECT_EQ(o.VirtualOption, c.Virtual);
  }
}

// The expected text shows how a write works. Comment lines and unknown keys keep their place, and
// a key already present (PSU1) is changed where it stands. Keys not yet present are appended at
// the end of the section in the order PSU0, PSU2, Virtual. When the target folder does not exist,
// the write returns false instead of creating it.
TEST_F(HardwareOptions, WritingKeepsWhatElseTheFileHolds) {
  WriteFile(OptionsPath(), "; chosen at installation\r\n[Options]\r\nPSU1=1\r\nSite=Beam line 3\r\n");
  THardwareOptions o;
  o.FamilyEnabled = {true, false, true};
  o.VirtualOption = true;
  ASSERT_TRUE(WriteHardwareOptions(OptionsPath(), o));
  EXPECT_EQ(ReadFile(OptionsPath()),
            "; chosen at installation\r\n[Options]\r\nPSU1=0\r\nSite=Beam line 3\r\nPSU0=1\r\nPSU2=1\r\nVirtual=1\r\n");
  EXPECT_FALSE(WriteHardwareOptions(FRoot + "/missing folder/Lenzo2_v00.ini", o));
}

// One family is enabled in the file, so constructing the main window reads the options and skips
// the dialog. Any modal dialog would fail the test through the empty modal script.
TEST_F(HardwareOptions, AnInstallationWithOnlyBrukerStartsWithoutTheDialog) {
  WriteFile(OptionsPath(), "[Options]\r\nPSU1=1\r\n");
  TScriptedResponder boxes;
  TModalScript dialogs;  // fails the test if the dialog shows
  TLnz2Main w({});
  EXPECT_FALSE(w.FamilyEnabled(0));
  EXPECT_TRUE(w.FamilyEnabled(1));
  EXPECT_FALSE(w.FamilyEnabled(2));
  EXPECT_FALSE(w.VirtualOption());
}

// Virtual alone does not count as a family, so the dialog still opens with the Virtual box
// pre-ticked from the file. After OK the file keeps Virtual=1 where it was and gains the three
// family keys after it.
TEST_F(HardwareOptions, TheVirtualOptionAloneStillAsksForAFamilyWithTheBoxTicked) {
  WriteFile(OptionsPath(), "[Options]\r\nVirtual=1\r\n");
  TScriptedResponder boxes;
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [](TLnz2SelPsu* d) {
    EXPECT_TRUE(d->cbVirt->isChecked());
    for (int i = 0; i < d->clb->count(); ++i) EXPECT_EQ(d->clb->item(i)->checkState(), Qt::Unchecked);
    d->clb->item(0)->setCheckState(Qt::Checked);
    d->bnOk->click();
  });
  TLnz2Main w({});
  EXPECT_TRUE(w.FamilyEnabled(0));
  EXPECT_TRUE(w.VirtualOption());
  EXPECT_EQ(ReadFile(OptionsPath()), "[Options]\r\nVirtual=1\r\nPSU0=1\r\nPSU1=0\r\nPSU2=0\r\n");
}

// The dialog is never shown here: the constructor alone fills the list and its check marks from
// the options passed in.
TEST_F(HardwareOptions, TheDialogShowsTheFamiliesAndTheCurrentChoice) {
  THardwareOptions o;
  o.FamilyEnabled = {false, false, true};
  TLnz2SelPsu d(nullptr, o, OptionsPath());
  EXPECT_EQ(d.windowTitle(), "Select hardware options");
  EXPECT_EQ(d.Label1->text(), "Power supply");
  EXPECT_EQ(d.cbVirt->text(), "Virtual hardware option (for demo and test)");
  EXPECT_EQ(d.bnOk->text(), "OK");
  EXPECT_EQ(d.bnHelp->text(), "Help");
  ASSERT_EQ(d.clb->count(), 3);
  EXPECT_EQ(d.clb->item(0)->text(), "QX-40e/QX-405e dual high stabiilty quadrupole supply");
  EXPECT_EQ(d.clb->item(1)->text(), "Bruker dual high stability quadrupole supply");
  EXPECT_EQ(d.clb->item(2)->text(), "Heinzinger PTN series power supplies");
  EXPECT_EQ(d.clb->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.clb->item(2)->checkState(), Qt::Checked);
  EXPECT_FALSE(d.cbVirt->isChecked());
}

// The settings folder is made first, so a missing file can only mean that nothing was written.
// Retry keeps the dialog open with the operator's marks and leaves the options object and the file
// untouched. Close ends the dialog with result mrClose, still without writing.
TEST_F(HardwareOptions, NoFamilyTickedAsksRetryOrClose) {
  QDir().mkpath(Settings());
  THardwareOptions o;
  o.FamilyEnabled = {true, false, false};
  TLnz2SelPsu d(nullptr, o, OptionsPath());
  d.show();
  d.clb->item(0)->setCheckState(Qt::Unchecked);
  d.cbVirt->setChecked(true);

  TScriptedResponder boxes;
  boxes.Expect(kNoSupplies, mtConfirmation, mbRetry | mbClose, mrRetry);
  d.bnOk->click();
  // Retry: back in the dialog, check marks as they were, nothing stored.
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.clb->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(d.cbVirt->isChecked());
  // The object passed in still holds its value from before the dialog: marks are copied into it
  // only on a successful OK.
  EXPECT_TRUE(o.FamilyEnabled[0]);
  EXPECT_FALSE(o.VirtualOption);
  EXPECT_FALSE(QFile::exists(OptionsPath()));

  boxes.Expect(kNoSupplies, mtConfirmation, mbRetry | mbClose, mrClose);
  d.bnOk->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), mrClose);
  EXPECT_TRUE(o.FamilyEnabled[0]);
  EXPECT_FALSE(QFile::exists(OptionsPath()));
}

// OK copies the marks into the options object passed by reference. It then writes all four keys to
// a file that did not exist before, families first and then Virtual.
TEST_F(HardwareOptions, OkStoresTheChoiceInMemoryAndInTheFile) {
  QDir().mkpath(Settings());
  THardwareOptions o;
  TLnz2SelPsu d(nullptr, o, OptionsPath());
  d.show();
  d.clb->item(0)->setCheckState(Qt::Checked);
  d.clb->item(2)->setCheckState(Qt::Checked);
  d.bnOk->click();
  EXPECT_EQ(d.result(), mrOk);
  EXPECT_EQ(o.FamilyEnabled, (std::array<bool, 3>{true, false, true}));
  EXPECT_FALSE(o.VirtualOption);
  EXPECT_EQ(ReadFile(OptionsPath()), "[Options]\r\nPSU0=1\r\nPSU1=0\r\nPSU2=1\r\nVirtual=0\r\n");
}

// The path's folder does not exist, so the write fails. No box appears, yet the dialog still ends
// with mrOk and the object keeps the choice.
TEST_F(HardwareOptions, AnUnwritableOptionsFileIsNotReportedAndTheChoiceHoldsForThisRun) {
  THardwareOptions o;
  TScriptedResponder boxes;  // no box expected
  TLnz2SelPsu d(nullptr, o, FRoot + "/not there/Lenzo2_v00.ini");
  d.show();
  d.clb->item(1)->setCheckState(Qt::Checked);
  d.bnOk->click();
  EXPECT_EQ(d.result(), mrOk);
  EXPECT_TRUE(o.FamilyEnabled[1]);
}

TEST_F(HardwareOptions, HelpOpensTheTopicOfTheDialogAndOfTheMainWindow) {
  std::vector<int> contexts;
  // The viewer is replaced to record each help context and is put back before the final check. The
  // expected 200 comes from the dialog's Help button, and 20 and 180 from the main window's Help
  // and What's new entries.
  const THelpViewer previous = SetHelpViewer({[&](const QString&, int Context) {
                                                contexts.push_back(Context);
                                                return true;
                                              },
                                              [] {}});
  THardwareOptions o;
  TLnz2SelPsu d(nullptr, o, OptionsPath());
  d.bnHelp->click();
  // Writes the options so that the main window, built under an empty modal script, starts without
  // the hardware dialog.
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});
  w.Index1->trigger();
  w.Whatsnew1->trigger();
  SetHelpViewer(previous);
  EXPECT_EQ(contexts, (std::vector<int>{200, 20, 180}));
}
