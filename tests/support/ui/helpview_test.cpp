/*
 * Tests the help viewer behind ShowHelp. The fixture installs it and, afterwards, closes any open
 * help window and clears the viewer. Its scripted responder makes any unexpected box fail the
 * test. Each check maps a context number to a page and compares titles.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>

#include "common/scripted_responder.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_helpview.h"

namespace {
class Help : public ::testing::Test {
 protected:
  void SetUp() override { InstallHelpViewer(); }
  void TearDown() override {
    CloseHelpViewer();
    SetHelpViewer({});
  }
  TScriptedResponder Boxes;
};
}  // namespace

TEST_F(Help, EveryWindowWithAHelpPageFindsIt) {
  for (int context : {0, 20, 180, 200}) EXPECT_TRUE(QFile::exists(HelpTopicPath(context))) << context;
}

TEST_F(Help, ANewRequestReplacesTheEarlierHelpWindow) {
  ShowHelp(20, "LENZO2.CHM");
  QPointer<TVqsHelpViewer> first = CurrentHelpViewer();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->documentTitle(), "The main window");
  EXPECT_EQ(first->windowTitle(), "LENZO2 Help - The main window");

  ShowHelp(180);
  EXPECT_TRUE(first.isNull()) << "the earlier window is closed";
  ASSERT_NE(CurrentHelpViewer(), nullptr);
  EXPECT_EQ(CurrentHelpViewer()->documentTitle(), "What's new");

  ShowHelp(0);
  EXPECT_EQ(CurrentHelpViewer()->documentTitle(), "Contents");

  CloseHelpViewer();
  EXPECT_EQ(CurrentHelpViewer(), nullptr);
}

TEST_F(Help, MissingTopicLeavesEverythingAsItWas) {
  ShowHelp(200);
  QPointer<TVqsHelpViewer> shown = CurrentHelpViewer();
  ASSERT_FALSE(shown.isNull());
  ShowHelp(4711);  // no page for this context: nothing happens, no message
  EXPECT_EQ(CurrentHelpViewer(), shown.data());
  EXPECT_EQ(shown->documentTitle(), "Hardware options");
}

TEST_F(Help, HelpThatCannotBeShownSaysSo) {
  // When the show function returns false, ShowHelp shows exactly one error box.
  SetHelpViewer({[](const QString&, int) { return false; }, [] {}});
  Boxes.Expect("Can't display help file", mtError, mbOK, mrOk);
  ShowHelp(20);
}
