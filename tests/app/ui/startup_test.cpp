// The main window's start-up, its log wrappers and the question before the program ends.
#include "app/Lnz2_main.h"
#include "app/Lnz2_selpsu.h"
#include "setup/Lnz2_setupdlg.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"
#include "support/Vqs_proglog.h"
#include "support/ui/Vqs_logfile.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Box texts that the scripted responder matches exactly; any change in the program's wording has
// to be made here too.
const QString kReallyReset = "Really reset the configuration?";
const QString kAreYouSure = "Are you sure? All hardware setup information will be lost!";
const QString kNoSupplies = "No supplies enabled.  Click Retry to try again, Close to exit and close the program,";
const QString kReallyLeave = "Really leave LENZO_20?";

// Builds the title-bar caption from the version macros, with minor and build zero-padded to two
// and three digits. For example, minor 1 and build 7 give "…2.01 (007)".
QString VersionCaption() {
  return QString::asprintf("LENZO%d.%02d (%03d)", LENZO_VERSION_MAJOR, LENZO_VERSION_MINOR, LENZO_VERSION_BUILD);
}

// Today's operation log lies in the data folder, which ends in a slash. Its name is the year,
// month and day digits followed by _LOG.TXT.
QString TodaysLog(const QString& DataFolder) {
  return DataFolder + "Operation log files/" + QDate::currentDate().toString("yyyyMMdd") + "_LOG.TXT";
}

}  // namespace

using MainWindowStart = TFreshProfile;

// Checks the order of steps inside construction. The caption is set and the folders exist before
// the options dialog appears, and the start-up timer starts only after it closes.
TEST_F(MainWindowStart, ANewOperatorChoosesTheHardwareFirstWithTheFoldersAlreadyMade) {
  TScriptedResponder boxes;
  TModalScript dialogs;
  bool asked = false;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [&](TLnz2SelPsu* d) {
    asked = true;
    // By now the caption is set and the folders exist, and the start-up timer is not yet running.
    ASSERT_TRUE(Lnz2Main);
    EXPECT_EQ(Lnz2Main->windowTitle(), VersionCaption());
    EXPECT_TRUE(QFileInfo(Settings()).isDir());
    EXPECT_FALSE(Lnz2Main->tmInit->isActive());
    ASSERT_EQ(d->clb->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->clb->item(i)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(d->cbVirt->isChecked());
    d->clb->item(1)->setCheckState(Qt::Checked);
    d->cbVirt->setChecked(true);
    d->bnOk->click();
  });

  // The constructor runs the dialog modally, so every check below sees the state after the
  // operator's OK.
  TLnz2Main w({});
  EXPECT_TRUE(asked);
  EXPECT_FALSE(w.TerminateRequested());
  EXPECT_EQ(w.windowTitle(), VersionCaption());

  // The settings folder and the three data folders of a new operator.
  for (const QString& dir : {Settings(), Data() + "Operation log files", Data() + "Output log files", Data() + "Memory"})
    EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
  EXPECT_EQ(w.SettingsFolder(), Settings());
  EXPECT_EQ(w.DataFolder(), Data());
  EXPECT_EQ(w.OptionsFile(), OptionsPath());
  EXPECT_EQ(w.ConfigFile(), ConfigPath());
  EXPECT_EQ(w.MemoryFolder(), Data() + "Memory/");
  EXPECT_EQ(w.OperationLogFolder(), Data() + "Operation log files/");
  EXPECT_TRUE(w.FoldersReady());

  // With no earlier file, the keys are written in the fixed order PSU0, PSU1, PSU2, Virtual.
  EXPECT_EQ(ReadFile(OptionsPath()), "[Options]\r\nPSU0=0\r\nPSU1=1\r\nPSU2=0\r\nVirtual=1\r\n");
  EXPECT_FALSE(w.FamilyEnabled(0));
  EXPECT_TRUE(w.FamilyEnabled(1));
  EXPECT_FALSE(w.FamilyEnabled(2));
  EXPECT_TRUE(w.VirtualOption());

  // A single 1000 ms shot: the delayed part of start-up runs about a second after construction, as
  // a later test measures.
  EXPECT_TRUE(w.tmInit->isActive());
  EXPECT_TRUE(w.tmInit->isSingleShot());
  EXPECT_EQ(w.tmInit->interval(), 1000);
  // A new profile starts with Keep updated off and leaving not yet confirmed, and construction has
  // asked the application to end zero times.
  EXPECT_FALSE(w.KeepUpdated());
  EXPECT_FALSE(w.LeaveConfirmed());
  EXPECT_EQ(FEndRequests, 0);
}

// OK with nothing ticked raises the no-supplies box. Close in that box marks the program for
// termination and writes no options file. The configuration written beforehand survives.
TEST_F(MainWindowStart, CloseInTheHardwareDialogEndsTheProgramAndStoresNothing) {
  WriteConfig();
  TScriptedResponder boxes;
  boxes.Expect(kNoSupplies, mtConfirmation, mbRetry | mbClose, mrClose);
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [](TLnz2SelPsu* d) { d->bnOk->click(); });

  TLnz2Main w({});
  EXPECT_TRUE(w.TerminateRequested());
  EXPECT_FALSE(QFile::exists(OptionsPath()));
  EXPECT_TRUE(QFile::exists(ConfigPath()));
}

// The dialog's close box is not OK, so the tick made before closing is dropped and nothing is
// written. No termination is requested, and the start-up timer still runs with zero enabled
// families.
TEST_F(MainWindowStart, ClosingTheHardwareDialogWithItsCloseBoxRunsOnWithoutFamilies) {
  TScriptedResponder boxes;
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [](TLnz2SelPsu* d) {
    d->clb->item(0)->setCheckState(Qt::Checked);
    d->close();
  });
  TLnz2Main w({});
  EXPECT_FALSE(w.TerminateRequested());
  EXPECT_EQ(w.HardwareOptions().EnabledCount(), 0);
  EXPECT_FALSE(QFile::exists(OptionsPath()));
  EXPECT_TRUE(w.tmInit->isActive());
}

// Only the exact argument "-R" asks, and each occurrence asks again in order. A No to either
// question keeps both files. "-x", "R" and "--R" ask nothing, shown by an empty answer list and
// Pending() of zero.
TEST_F(MainWindowStart, ResetIsAskedForEveryDashRAndNoOnTheSecondQuestionKeepsBothFiles) {
  const struct {
    QStringList Args;
    std::vector<std::pair<QString, int>> Answers;
  } cases[] = {
      {{"-R", "-R"}, {{kReallyReset, mrYes}, {kAreYouSure, mrNo}, {kReallyReset, mrYes}, {kAreYouSure, mrNo}}},
      {{"-R"}, {{kReallyReset, mrNo}}},
      {{"-x", "R", "--R"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    ResetSystemFoldersReady();
    WriteOptions();
    WriteConfig();
    TScriptedResponder boxes;
    for (const auto& [text, answer] : c.Answers)
      boxes.Expect(text, text == kReallyReset ? mtConfirmation : mtWarning, mbYes | mbNo, answer);
    TModalScript dialogs;  // no options dialog: the options survived
    TLnz2Main w(c.Args);
    EXPECT_EQ(boxes.Pending(), 0);
    EXPECT_TRUE(QFile::exists(OptionsPath()));
    EXPECT_TRUE(QFile::exists(ConfigPath()));
    // Family 0 still enabled shows that the existing options file was read, not recreated.
    EXPECT_TRUE(w.FamilyEnabled(0));
  }
}

// A lower-case -r after another argument, answered Yes twice, deletes the configuration and
// options files before the options are read. The dialog therefore appears with nothing ticked, and
// files in the Memory folder are kept.
TEST_F(MainWindowStart, LowerCaseResetDeletesConfigurationAndOptionsOnlyAndAsksForTheHardwareAgain) {
  WriteOptions();
  WriteConfig();
  WriteFile(Data() + "Memory/Lens 1_MemV0100.ini", "[Lens 1]\r\nnMem=0\r\n");
  TScriptedResponder boxes;
  boxes.Expect(kReallyReset, mtConfirmation, mbYes | mbNo, mrYes);
  boxes.Expect(kAreYouSure, mtWarning, mbYes | mbNo, mrYes);
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [&](TLnz2SelPsu* d) {
    // The reset came before the options were read: nothing is ticked.
    EXPECT_EQ(d->clb->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(QFile::exists(ConfigPath()));
    d->clb->item(2)->setCheckState(Qt::Checked);
    d->bnOk->click();
  });

  TLnz2Main w({"somefile", "-r"});
  // Zero pending shows that the dialog ran exactly once.
  EXPECT_EQ(dialogs.Pending(), 0);
  EXPECT_FALSE(QFile::exists(ConfigPath()));
  EXPECT_EQ(ReadFile(OptionsPath()), "[Options]\r\nPSU0=0\r\nPSU1=0\r\nPSU2=1\r\nVirtual=0\r\n");
  EXPECT_TRUE(QFile::exists(Data() + "Memory/Lens 1_MemV0100.ini"));
}

// Runs twice. Without a configuration, the delayed start triggers acNew once, and the setup dialog
// opens no earlier than 900 ms after show. With a configuration nothing is added. Cancel leaves no
// controllers and writes no configuration.
TEST_F(MainWindowStart, AboutASecondAfterStartAFirstControllerIsAskedForWhenThereIsNoConfiguration) {
  for (const bool haveConfig : {false, true}) {
    SCOPED_TRACE(haveConfig ? "with configuration" : "without configuration");
    ResetSystemFoldersReady();
    WriteOptions();
    QFile::remove(ConfigPath());
    if (haveConfig) WriteConfig();
    TScriptedResponder boxes;
    TModalScript dialogs;
    QElapsedTimer clock;
    if (!haveConfig)
      dialogs.Expect<TLnz2SetupDlg>("setup dialog", [&](TLnz2SetupDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Define New controller");
        EXPECT_GE(clock.elapsed(), 900);
        d->Button2->click();  // Cancel: the frame stays empty
      });
    TLnz2Main w({});
    int added = 0;
    // Counts triggers of the add action to tell whether the delayed start asked for a first
    // controller.
    QObject::connect(w.acNew, &QAction::triggered, [&] { ++added; });
    w.show();
    clock.start();
    // At 700 ms the one-second timer has not fired yet, so nothing may have been added.
    ProcessEventsFor(700);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(w.tmInit->isActive());
    // Waits at most 3000 ms. The 900 ms lower bound below leaves 100 ms of slack for timer jitter
    // around the 1000 ms shot.
    ProcessEventsUntil([&] { return !w.tmInit->isActive(); }, 3000);
    EXPECT_FALSE(w.tmInit->isActive());
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(added, haveConfig ? 0 : 1);
    EXPECT_TRUE(w.Controllers().isEmpty());
    EXPECT_EQ(QFile::exists(ConfigPath()), haveConfig) << "cancelling the first setup writes nothing";
    EXPECT_TRUE(w.Createlogfile1->isChecked()) << "on unless the operator turned it off";
    EXPECT_FALSE(w.Keepupdated1->isChecked());
  }
}

// Cancel makes close() return false and keeps the window. OK returns true and sets LeaveConfirmed,
// after which a later close passes without a third box, as Shown() counts.
TEST_F(MainWindowStart, LeavingIsConfirmedOnceAndCancelKeepsTheProgramRunning) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});
  w.show();

  boxes.Expect(kReallyLeave, mtConfirmation, mbOK | mbCancel, mrCancel);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.LeaveConfirmed());

  boxes.Expect(kReallyLeave, mtConfirmation, mbOK | mbCancel, mrOk);
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.LeaveConfirmed());

  // Agreed once: a later close request does not ask again.
  w.show();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(boxes.Shown().size(), 2u);
}

// Exit goes through the leave question. The new-version action first asks its own warning and, on
// Yes, the same leave question, so two boxes are queued for its second trigger.
TEST_F(MainWindowStart, ExitAndNewVersionCommandsGoThroughTheSameQuestion) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});
  w.show();
  boxes.Expect(kReallyLeave, mrCancel);
  w.Exit1->trigger();
  EXPECT_TRUE(w.isVisible());

  const QString newVersion = "A new version of LENZO 2.1 has been downloaded.  Close the program now to install it?";
  boxes.Expect(newVersion, mtWarning, mbYes | mbNo, mrNo);
  w.acNewVer->trigger();
  EXPECT_TRUE(w.isVisible());
  boxes.Expect(newVersion, mtWarning, mbYes | mbNo, mrYes);
  boxes.Expect(kReallyLeave, mrOk);
  w.acNewVer->trigger();
  EXPECT_FALSE(w.isVisible());
}

// Lines logged before the operation log opens, or after the operator closes it, are dropped, not
// held back for later.
TEST_F(MainWindowStart, EveryPartsLogLinesReachTheOperationLogWhileItIsOpen) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  const QString logPath = TodaysLog(Data());
  {
    TLnz2Main w({});
    ::LogLine("before the log is open");  // goes nowhere
    EXPECT_FALSE(QFile::exists(logPath));

    EXPECT_TRUE(w.Createlogfile1->isChecked()) << "a new installation writes the operation log";
    // The first trigger unticks the entry before the delayed start has opened any log. The second
    // ticks it again and opens the log at once instead of waiting for the timer.
    w.Createlogfile1->trigger();  // unticked before the delayed start opened the log
    EXPECT_EQ(w.LogFile(), nullptr);
    w.Createlogfile1->trigger();  // "Create log file" ticked again: the log opens at once
    EXPECT_TRUE(w.CreateLogFile());
    EXPECT_TRUE(w.Createlogfile1->isChecked());
    ASSERT_NE(w.LogFile(), nullptr);
    EXPECT_EQ(w.LogFile()->LogFileName(), logPath);
    bool inFrame = false;
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList()) {
      if (sub->widget() != w.LogFile()) continue;
      inFrame = true;
      // The document window is as large as the log window's own client area, not a stub.
      EXPECT_EQ(sub->widget()->size(), QSize(416, 346));
    }
    EXPECT_TRUE(inFrame);

    ::LogLine("Lens 1: Current = 1.000 2.000");
    // An announced line goes to the log and also raises a warning box with the same text and an OK
    // button only.
    boxes.Expect("Lens 1: connection lost", mtWarning, mbOK, mrOk);
    ::AnnounceLine("Lens 1: connection lost");
    w.Createlogfile1->trigger();  // and unticked
    EXPECT_EQ(w.LogFile(), nullptr);
    ::LogLine("after the log was closed");

    const QString text = QString::fromLatin1(ReadFile(logPath));
    // Lines end in CR LF and empty pieces are skipped. The first five must be, in order: the open
    // stamp, the start line with the caption, the logged line, the announced line and the close
    // stamp. Each text follows two spaces after its time stamp.
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << text.toStdString();
    EXPECT_TRUE(lines[0].contains("  Log file opened:"));
    EXPECT_TRUE(lines[1].endsWith("  " + VersionCaption() + " started"));
    EXPECT_TRUE(lines[2].endsWith("  Lens 1: Current = 1.000 2.000"));
    EXPECT_TRUE(lines[3].endsWith("  Lens 1: connection lost"));
    EXPECT_TRUE(lines[4].endsWith("  Log file closed by user"));
    EXPECT_FALSE(text.contains("before the log"));
    EXPECT_FALSE(text.contains("after the log"));
  }
  // The frame is gone: the program-wide log no longer points at it.
  EXPECT_FALSE(SetLogSink(nullptr));
}

// A second StartLog reuses the existing log window, and the start line is written only once.
TEST_F(MainWindowStart, StartLogTwiceKeepsOneLogWindow) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});
  w.StartLog();
  TVqsLogFile* first = w.LogFile();
  w.StartLog();
  EXPECT_EQ(w.LogFile(), first);
  const QStringList lines = QString::fromLatin1(ReadFile(TodaysLog(Data()))).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lines.filter(" started").size(), 1);
}

TEST_F(MainWindowStart, TheMainMenuHasItsEntriesAndTheZeroShortcut) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});

  QStringList top;
  for (QAction* a : w.menuBar()->actions())
    if (!a->isSeparator()) top << a->text();
  // Texts are compared as displayed, accelerator ampersands included.
  EXPECT_EQ(top, (QStringList{"&File", "&Window", "Help", "New version available"}));
  auto texts = [](QMenu* m) {
    QStringList t;
    for (QAction* a : m->actions()) t << a->text();
    return t;
  };
  EXPECT_EQ(texts(w.File1),
            (QStringList{"Add controller", "Remove controller", "Edit controller", "Create log file", "Reconnect lost links",
                         "Remote access\u2026", "E&xit"}));
  EXPECT_EQ(texts(w.Window1), (QStringList{"&Tile", "&Cascade", "Wrap", "Trend"}));
  EXPECT_EQ(texts(w.Help1), (QStringList{"Help", "What's new", "Keep updated", "About"}));

  // The new-version entry stays hidden until a new version has been downloaded.
  EXPECT_FALSE(w.acNewVer->isVisible());
  EXPECT_EQ(w.acZeroAllLive->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Z));
  // The zero action is added to the window itself and not only to a menu, so its Alt+Z shortcut
  // works with no menu open.
  EXPECT_TRUE(w.actions().contains(w.acZeroAllLive));
  // No controllers yet: nothing to remove or edit.
  EXPECT_TRUE(w.Controllers().isEmpty());
  EXPECT_FALSE(w.acRemove->isEnabled());
  EXPECT_FALSE(w.acEdit->isEnabled());
  EXPECT_EQ(w.acRemove->data().toInt(), 0);
  EXPECT_EQ(w.acEdit->data().toInt(), 1);
  for (QAction* a : {w.acNew, w.acRemove, w.acEdit, w.acWrap, w.acZeroAllLive, w.acNewVer})
    EXPECT_FALSE(a->objectName().isEmpty());

  // "Keep updated" flips the option and its check mark; it is kept for the next start.
  w.Keepupdated1->trigger();
  // Each trigger flips both the option and the menu check mark.
  EXPECT_TRUE(w.KeepUpdated());
  EXPECT_TRUE(w.Keepupdated1->isChecked());
  w.Keepupdated1->trigger();
  EXPECT_FALSE(w.KeepUpdated());
  EXPECT_FALSE(w.Keepupdated1->isChecked());
}

// A plain file stands where the settings folder's parent should be, so folder creation fails. The
// failure is reported and every path accessor comes back empty. The chosen options still hold in
// memory, the log stays closed, saving the configuration fails and the start-up timer runs.
TEST_F(MainWindowStart, AFailedFolderStepLeavesEveryPathEmptyAndTheProgramCarriesOn) {
  // The settings folder cannot exist: its parent is a file.
  WriteFile(FRoot + "/blocker", "not a folder");
  // The environment variable moves the settings folder under the blocking file.
  qputenv("LENZO2_SETTINGS_DIR", QFile::encodeName(FRoot + "/blocker/settings/"));
  std::vector<TMessageRequest> shown;
  // Answers OK to every box and records each one, since this test does not fix how many boxes the
  // failed folder step raises.
  const TMessageResponder previous = SetMessageResponder([&](const TMessageRequest& r) {
    shown.push_back(r);
    return int(mrOk);
  });
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [](TLnz2SelPsu* d) {
    d->clb->item(0)->setCheckState(Qt::Checked);
    d->bnOk->click();
  });
  {
    TLnz2Main w({});
    bool reported = false;
    for (const auto& r : shown) reported |= r.Kind == mtError && r.Text.startsWith("Problem creating system folder: ");
    EXPECT_TRUE(reported);
    EXPECT_FALSE(w.FoldersReady());
    EXPECT_TRUE(w.SettingsFolder().isEmpty());
    EXPECT_TRUE(w.OptionsFile().isEmpty());
    EXPECT_TRUE(w.ConfigFile().isEmpty());
    EXPECT_TRUE(w.OperationLogFolder().isEmpty());
    // The choice holds for this run; the log has nowhere to go and stays closed.
    EXPECT_TRUE(w.FamilyEnabled(0));
    EXPECT_FALSE(w.TerminateRequested());
    w.StartLog();
    EXPECT_EQ(w.LogFile(), nullptr);
    EXPECT_FALSE(w.SaveConfiguration());
    EXPECT_TRUE(w.tmInit->isActive());
  }
  // Restored only after the window is destroyed, so any box raised during its destruction is still
  // answered.
  SetMessageResponder(previous);
}
