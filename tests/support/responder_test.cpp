/*
 * Tests a scripted responder that answers the message, prompt, file and notice dialogs while it
 * lives. Each Expect call queues one dialog with the answer to give, the Show and Get functions
 * take from that queue in order, and the responder records what was shown. A dialog that differs
 * from the head of the queue fails the test without stopping it, as does a queued dialog that
 * never appears. A dialog differs when its text, kind, button set or dialog type differs. The
 * tests match each failure message by substring. The last test checks how a pipe-separated filter
 * becomes Qt's filter syntax.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/scripted_responder.h"
#include "support/Vqs_filedlg.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_notice.h"
#include "support/Vqs_prompt.h"

TEST(ScriptedResponder, AnswersTheExpectedDialogsInOrder) {
  TScriptedResponder r;
  r.Expect("Really leave LENZO_20?", mtConfirmation, mbOK | mbCancel, mrCancel);
  r.ExpectPrompt("Enter name of new memory position", "Injection 12 MeV");
  r.ExpectPromptCancel("Enter new name for ..Old..");
  r.ExpectOpenFile("Load PSU definition file", "/data/a.ps2");
  r.ExpectSaveFile("Save PSU definition file", "");

  EXPECT_EQ(ShowMessageDlg("Really leave LENZO_20?", mtConfirmation, mbOK | mbCancel), mrCancel);
  QString name;
  EXPECT_EQ(ShowPromptDlg("New", "Enter name of new memory position", name), mrOk);
  EXPECT_EQ(name, "Injection 12 MeV");
  QString old = "Old";
  EXPECT_EQ(ShowPromptDlg("Rename", "Enter new name for ..Old..", old), mrCancel);
  EXPECT_EQ(old, "Old") << "a cancelled prompt leaves the text alone";
  EXPECT_EQ(GetOpenFileName("Load PSU definition file", "LENZO files|*.ps2", ".PS2", "/data"), "/data/a.ps2");
  EXPECT_EQ(GetSaveFileName("Save PSU definition file", "LENZO files|*.ps2", ".PS2", "/data"), "");

  // Pending counts expectations not yet met, so zero means every queued dialog came in its turn.
  EXPECT_EQ(r.Pending(), 0);
  // Only message boxes go into Shown, so it holds one entry even though five dialogs appeared;
  // prompts and file dialogs have their own records.
  ASSERT_EQ(r.Shown().size(), 1u);
  EXPECT_EQ(r.Shown()[0].Buttons, mbOK | mbCancel);
  ASSERT_EQ(r.FileDialogs().size(), 2u);
  EXPECT_EQ(r.FileDialogs()[0].DefaultExt, ".PS2");
  // The record keeps the text passed in, here "Old" for the cancelled prompt.
  EXPECT_EQ(r.Prompts()[1].Input, "Old");
}

// EXPECT_NONFATAL_FAILURE needs the failure to be raised inside the block. An unexpected box still
// gets an answer, mrCancel.
TEST(ScriptedResponder, UnexpectedBoxFailsTheTestWithItsText) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedResponder r;
        EXPECT_EQ(ShowMessageDlg("File write error", mtError, mbOK), mrCancel);
      },
      "Unexpected message box: \"File write error\"");
}

TEST(ScriptedResponder, BoxWithOtherTextFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedResponder r;
        r.Expect("File read error", mrOk);
        ShowMessageDlg("File write error", mtError, mbOK);
      },
      "\"File write error\" shown where \"File read error\" was expected");
}

TEST(ScriptedResponder, BoxOfAnotherKindOrButtonSetFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedResponder r;
        r.Expect("Delete?", mtConfirmation, mbYes | mbNo, mrYes);
        ShowMessageDlg("Delete?", mtWarning, mbYes | mbNo);
      },
      "has kind 0, expected 3");
  // Kinds are reported as plain numbers and button sets as hex values, not by name.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedResponder r;
        r.Expect("Delete?", mrYes).WithButtons(mbYes | mbNo);
        ShowMessageDlg("Delete?", mtConfirmation, mbOK);
      },
      "has buttons 0x4, expected 0x3");
}

// A prompt out of turn answers Cancel and does not use up the queued box, which still gets its
// answer afterwards.
TEST(ScriptedResponder, PromptWhereABoxWasExpectedFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedResponder r;
        r.Expect("Delete?", mrYes);
        QString t;
        EXPECT_EQ(ShowPromptDlg("", "Enter name", t), mrCancel);
        EXPECT_EQ(ShowMessageDlg("Delete?", mtConfirmation, mbYes | mbNo), mrYes) << "still waiting for its turn";
      },
      "Unexpected prompt: \"Enter name\" (expected next: message box \"Delete?\")");
}

// The check for expectations never met runs when r is destroyed at the end of the block.
TEST(ScriptedResponder, BoxThatNeverCameFailsTheTestAtTheEnd) {
  EXPECT_NONFATAL_FAILURE({ TScriptedResponder r; r.Expect("Really reset the configuration?", mrYes); },
                          "Expected message box \"Really reset the configuration?\" was never shown");
}

// SetMessageResponder returns the responder it replaces. The scripted responder puts its
// predecessor back when destroyed, so the outer lambda is called only for "outer".
TEST(ScriptedResponder, PutsThePreviousRespondersBack) {
  int outerCalls = 0;
  const TMessageResponder before = SetMessageResponder([&](const TMessageRequest&) { return ++outerCalls, mrYes; });
  {
    TScriptedResponder r;
    r.Expect("inner", mrNo);
    EXPECT_EQ(ShowMessageDlg("inner", mtWarning, mbYes | mbNo), mrNo);
  }
  EXPECT_EQ(ShowMessageDlg("outer", mtWarning, mbYes | mbNo), mrYes);
  EXPECT_EQ(outerCalls, 1);
  SetMessageResponder(before);
  EXPECT_EQ(ShowMessageDlg("nobody", mtWarning, mbOK), mrCancel) << "without a responder a box answers Cancel";
}

// The notice is recorded when TBusyNotice is built, and Open turns false when it is destroyed. The
// record itself outlives the notice.
TEST(ScriptedResponder, RecordsBusyNoticesWhileTheyAreUp) {
  TScriptedResponder r;
  {
    TBusyNotice n("Connecting", "Please wait...");
    ASSERT_EQ(r.Notices().size(), 1u);
    EXPECT_TRUE(r.Notices()[0].Open);
  }
  EXPECT_EQ(r.Notices()[0].Title, "Connecting");
  EXPECT_EQ(r.Notices()[0].Message, "Please wait...");
  EXPECT_FALSE(r.Notices()[0].Open);
}

// Entries alternate label and pattern, split by "|". A ";" inside a pattern becomes a space, "*.*"
// becomes "*", and the pairs are joined with ";;".
TEST(FileDialogFilter, ClassicFilterBecomesQtFilter) {
  EXPECT_EQ(FileDlgFilterToQt("LENZO files|*.ps2|All files|*.*"), "LENZO files (*.ps2);;All files (*)");
  EXPECT_EQ(FileDlgFilterToQt("Texts|*.txt;*.log"), "Texts (*.txt *.log)");
  EXPECT_EQ(FileDlgFilterToQt(""), "");
}
