// The command line as the operator types it, and what a second start does to the running window.
#include "app/Lnz2_cmdline.h"
#include "app/Lnz2_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

namespace {

// One parse case. The caption text mentions Text and DemoConfigFile, but these are fields of the
// parse result, not of the case.
struct TCase {
  QStringList Arguments;
  TLnz2CommandLine::TAction Action;
  int ResetRequests;
  QString Expect;  // contained in Text (or DemoConfigFile)
};

}  // namespace

// Each argument list is checked for its action and its count of -R/-r. The expected text only
// needs to appear somewhere in the result, so several cases check different parts of the same help
// text.
TEST(CommandLine, EachArgumentListLeadsToItsAction) {
  using C = TLnz2CommandLine;
  const TCase cases[] = {
      {{}, C::caRun, 0, ""},
      {{"-R"}, C::caRun, 1, ""},
      {{"-r"}, C::caRun, 1, ""},
      {{"-R", "-r"}, C::caRun, 2, ""},
      {{"--help"}, C::caHelp, 0, "Usage: lenzo2 [options]"},
      {{"-h"}, C::caHelp, 0, "--write-demo-config <file>"},
      {{"--help"}, C::caHelp, 0, "dialout"},
      {{"--help"}, C::caHelp, 0, "LENZO2_SETTINGS_DIR"},
      {{"--version"}, C::caVersion, 0, "lenzo2 " + ProgramVersionText() + "\n"},
      {{"-v"}, C::caVersion, 0, "lenzo2 "},
      {{"--write-demo-config", "/tmp/x.pscx"}, C::caWriteDemoConfig, 0, "/tmp/x.pscx"},
      {{"--write-demo-config"}, C::caError, 0, "Missing value after '--write-demo-config'."},
      {{"--bogus"}, C::caError, 0, "lenzo2: Unknown option 'bogus'."},
      {{"-Rx"}, C::caError, 0, "Unknown option 'Rx'"},
      {{"-R", "--bogus"}, C::caError, 0, "Run 'lenzo2 --help' for the options."},
      {{"config.pscx"}, C::caError, 0, "lenzo2: unexpected argument 'config.pscx'."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    // The program path is prepended as the first element, so the cases list only the user's
    // arguments.
    const C r = ParseCommandLine(QStringList{"/usr/bin/lenzo2"} + c.Arguments);
    EXPECT_EQ(r.Action, c.Action);
    EXPECT_EQ(r.ResetRequests, c.ResetRequests);
    // For --write-demo-config the file name lands in DemoConfigFile. Every other action reports
    // through Text.
    const QString seen = c.Action == C::caWriteDemoConfig ? r.DemoConfigFile : r.Text;
    EXPECT_TRUE(seen.contains(c.Expect)) << seen.toStdString();
  }
}

TEST(CommandLine, ResetRequestsReachTheMainWindowAsOneDashROptionEach) {
  // "-r" and "-R" each count as one reset request. ResetArguments rewrites both as "-R", one per
  // request, in the list passed to the main window.
  const TLnz2CommandLine r = ParseCommandLine({"lenzo2", "-r", "-R"});
  EXPECT_EQ(ResetArguments(r), (QStringList{"-R", "-R"}));
}

TEST(CommandLine, HelpAndVersionAreFoundAmongOptionsMeantForTheWindowingSystem) {
  // Before the application object exists the platform's own options are still in the list.
  const QStringList raw{"lenzo2", "-platform", "offscreen", "-reverse", "--version"};
  // With the second argument true, the list still holds the platform options. "-platform" consumes
  // its value "offscreen", and "-reverse" is skipped, so "--version" is still found.
  EXPECT_EQ(ParseCommandLine(raw, true).Action, TLnz2CommandLine::caVersion);
  // Single-dash options are not split into letters here. Otherwise the "v" in "reverse" would
  // select the version action.
  EXPECT_EQ(ParseCommandLine({"lenzo2", "-reverse"}, true).Action, TLnz2CommandLine::caRun)
      << "'-reverse' is not a bundle of letters containing v";
  EXPECT_EQ(ParseCommandLine({"lenzo2", "-platform", "xcb"}, true).Action, TLnz2CommandLine::caRun);
}

// A second start calls BringToFront. A minimised frame must come back visible and no longer
// minimised.
TEST(SecondStart, MinimisedMainWindowIsRestored) {
  QMainWindow frame;
  frame.show();
  frame.showMinimized();
  ASSERT_TRUE(frame.isMinimized());
  BringToFront(&frame);
  EXPECT_FALSE(frame.isMinimized());
  EXPECT_TRUE(frame.isVisible());
}

// The zero-delay timer fires inside the event loop that question.exec() starts. BringToFront
// therefore runs while the modal dialog is up and the frame was never shown. The frame must stay
// hidden and the dialog must remain the active modal widget. reject() then ends exec().
TEST(SecondStart, FrameNotShownYetStaysHiddenWhileItsStartUpDialogComesUp) {
  QMainWindow frame;
  QDialog question(&frame);
  bool frameShown = true;
  bool dialogUp = false;
  QTimer::singleShot(0, [&] {
    BringToFront(&frame);
    frameShown = frame.isVisible();
    dialogUp = question.isVisible() && QApplication::activeModalWidget() == &question;
    question.reject();
  });
  question.exec();
  EXPECT_FALSE(frameShown);
  EXPECT_TRUE(dialogUp);
}
