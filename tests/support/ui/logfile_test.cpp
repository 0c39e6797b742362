/*
 * Tests the log window against a clock the fixture controls, so every time stamp and the day's
 * file name are known in advance. NewWindow points each window at a fresh folder and swaps the
 * log's clock for a lambda that reads the fixture's Now. Tests move Now between calls to reopen
 * later the same day or to cross midnight. OpenLog has to succeed before lines are added. The
 * memo's text is then compared line by line with what the log holds. Message boxes raised by
 * announced entries are answered by the scripted responder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "support/ui/Vqs_logfile.h"

namespace {

// Builds a local date and time; it is used only to set Now.
QDateTime At(int Y, int M, int D, int h, int m, int s) { return QDateTime(QDate(Y, M, D), QTime(h, m, s)); }

class LogWindow : public ::testing::Test {
 protected:
  // Each test gets its own folder, so files from other tests never show up. The trailing slash
  // lets expected texts append a file name straight to Folder.
  void SetUp() override { Folder = MakeTestFolder("logwin") + "/Operation log files/"; }
  TVqsLogFile* NewWindow(QWidget* Owner = nullptr) {
    auto* w = new TVqsLogFile(Owner, Folder, "");
    // The lambda reads Now on every call, so assigning Now later also moves the clock of a window
    // that is already open. The window therefore must not outlive the fixture.
    w->Log().SetClock([this] { return Now; });
    return w;
  }
  // Splitting on '\n' gives one entry per memo line; an empty memo would give a single empty
  // string.
  static QStringList MemoLines(TVqsLogFile* W) { return W->mm->toPlainText().split('\n'); }

  QString Folder;
  QDateTime Now = At(2019, 8, 6, 14, 5, 9);
  // Answers the message boxes a test raises, in place of an operator.
  TScriptedResponder Boxes;
};

}  // namespace

TEST_F(LogWindow, OpeningShowsTheDaysFileAndItsName) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  EXPECT_EQ(w->windowTitle(), "KADEX log file");
  EXPECT_TRUE(w->mm->isReadOnly());
  EXPECT_EQ(w->mm->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(w->bnOpen->text(), "Open file location");

  // The title switches to the day's file name only once OpenLog succeeds.
  ASSERT_TRUE(w->OpenLog());
  EXPECT_EQ(w->windowTitle(), "Log file 20190806_LOG.TXT");
  // AddLine returns the memo's line count after adding: the "opened" line plus this one makes 2.
  EXPECT_EQ(w->AddLine("LENZO2.01 (001) started", false), 2);
  // Every line is the clock's HH:MM:SS, two spaces, then the text.
  EXPECT_EQ(MemoLines(w.get()), (QStringList{"14:05:09  Log file opened:" + Folder + "20190806_LOG.TXT",
                                             "14:05:09  LENZO2.01 (001) started"}));
}

TEST_F(LogWindow, ReopeningOnTheSameDayShowsTheEarlierEntries) {
  {
    // The inner scope destroys the first window, so the second one can only learn the earlier
    // entry from the day's file.
    std::unique_ptr<TVqsLogFile> first(NewWindow());
    ASSERT_TRUE(first->OpenLog());
    first->AddLine("Connected to Beamline A", false);
  }
  Now = At(2019, 8, 6, 17, 0, 0);
  std::unique_ptr<TVqsLogFile> second(NewWindow());
  ASSERT_TRUE(second->OpenLog());
  const QStringList memo = MemoLines(second.get());
  // Expected lines: the first opening at 14:05:09, the entry, then the new opening at 17:00:00.
  // The memo must equal the log's own list.
  ASSERT_EQ(memo.size(), 3);
  EXPECT_EQ(memo[1], "14:05:09  Connected to Beamline A");
  EXPECT_EQ(memo[2], "17:00:00  Log file opened:" + Folder + "20190806_LOG.TXT");
  EXPECT_EQ(memo, second->Log().Lines());
}

TEST_F(LogWindow, AfterMidnightTheWindowShowsTheNewDaysFile) {
  Now = At(2019, 8, 6, 23, 0, 0);
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  ASSERT_TRUE(w->OpenLog());
  w->AddLine("late entry", false);
  // The clock passes midnight with no reopen. The next AddLine switches to the new day's file, and
  // the memo keeps none of the late entry's day.
  Now = At(2019, 8, 7, 0, 0, 1);
  w->AddLine("early entry", false);
  EXPECT_EQ(w->windowTitle(), "Log file 20190807_LOG.TXT");
  EXPECT_EQ(MemoLines(w.get()), (QStringList{"00:00:01  Log file opened:" + Folder + "20190807_LOG.TXT",
                                             "00:00:01  Log file started", "00:00:01  early entry"}));
}

TEST_F(LogWindow, AnnouncedEntryIsInTheWindowWhileTheBoxIsUp) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  ASSERT_TRUE(w->OpenLog());
  // Then runs while the box is still up, proving the line is in the memo before the box returns.
  Boxes.Expect("Error disconnecting from Beamline A", mtWarning, mbOK, mrOk).Then([&] {
    EXPECT_EQ(MemoLines(w.get()).last(), "14:05:09  Error disconnecting from Beamline A");
  });
  // Announcing with a box leaves the return value unchanged: still 2 lines.
  EXPECT_EQ(w->AddLine("Error disconnecting from Beamline A", true), 2);
}

TEST_F(LogWindow, CloseBoxOnlyMinimisesTheDocumentWindow) {
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  QPointer<TVqsLogFile> w = NewWindow(&area);
  ASSERT_TRUE(w->OpenLog());
  // QPointer lets the test see whether the window and sub-window were deleted.
  QPointer<QMdiSubWindow> sub = area.addSubWindow(w);
  sub->show();
  EXPECT_EQ(sub->windowTitle(), "Log file 20190806_LOG.TXT");

  sub->close();  // the operator clicks the window's close box
  // Flushing deferred deletes makes any deleteLater from closing take effect now, so the next
  // check is meaningful.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(w.isNull()) << "the log stays open";
  EXPECT_TRUE(sub->isMinimized());
  EXPECT_EQ(w->AddLine("still logging", false), 2);

  // The main menu ends it.
  w->AddLine("Log file closed by user", false);
  // Only CloseLog ends the window: after the flush, window, sub-window and the area's list are all
  // gone.
  w->CloseLog();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(LogWindow, CloseBoxOfAFreeWindowAlsoOnlyMinimises) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  w->show();
  w->close();
  EXPECT_TRUE(w->isMinimized());
}

TEST_F(LogWindow, OpenFileLocationOpensTheLogFolder) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  QStringList opened;
  // Replacing FolderOpener records which folder the button would open.
  w->FolderOpener = [&](const QString& f) { opened << f; };
  w->bnOpen->click();
  EXPECT_EQ(opened, QStringList{Folder});
}

TEST_F(LogWindow, ResizingKeepsTheMarginsOfTheDesign) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  w->resize(416, 346);
  // The margins are read at the design size 416×346. Each later size must keep them: for 600 wide,
  // the memo is 600 − 2·left.
  const int left = w->mm->x(), top = w->mm->y();
  for (QSize s : {QSize(600, 450), QSize(300, 200)}) {
    w->resize(s);
    // FormResize is called directly after resize, so the layout is checked without waiting for
    // events.
    w->FormResize();
    EXPECT_EQ(w->mm->width(), s.width() - 2 * left);
    EXPECT_EQ(w->bnOpen->y(), s.height() - top - w->bnOpen->height());
    EXPECT_EQ(w->bnOpen->x(), s.width() - left - w->bnOpen->width());
    EXPECT_EQ(w->mm->height(), w->bnOpen->y() - 2 * top);
  }
}

TEST_F(LogWindow, ShowingTheWindowScrollsToTheLastLine) {
  std::unique_ptr<TVqsLogFile> w(NewWindow());
  ASSERT_TRUE(w->OpenLog());
  for (int i = 0; i < 200; ++i) w->AddLine("entry " + QString::number(i), false);
  // The scroll position is reset to the top, so only showing the window can move it to the end.
  w->mm->verticalScrollBar()->setValue(0);
  w->show();
  QApplication::processEvents();
  // A positive maximum proves 200 lines overflow the view; otherwise the equality below would hold
  // trivially.
  EXPECT_GT(w->mm->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(w->mm->verticalScrollBar()->value(), w->mm->verticalScrollBar()->maximum());
}
