/*
 * Tests for the daily operation log. Each test gives TVqsLogBook its own folder and a clock set by
 * hand, opens the log, adds lines, and compares the file bytes or lines with the book's in-memory
 * Lines. An entry is the time of day, two blanks and the text, written in Latin-1 with CR LF, and
 * each day has its own file named after the date. TScriptedResponder stands in for message boxes:
 * each expected box is given with its text, type, buttons and answer, so the boxes the code raises
 * become checks. The cases cover the midnight change, appending to earlier text, an import file,
 * failing folders and a last line cut short by a crash.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "support/Vqs_logbook.h"
#include "support/Vqs_sysutil.h"

namespace {

// Returns the marker "<missing>" instead of empty bytes, so an absent file stays distinct from an
// empty one in comparisons.
QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

// Reads the lines through the log book's own loader, so comparisons do not depend on the line-end
// bytes. A failed load fails the test.
QStringList FileLines(const QString& Path) {
  QStringList l;
  EXPECT_TRUE(TVqsLogBook::LoadLines(Path, &l)) << Path.toStdString();
  return l;
}

// ms defaults to 0, which lets the midnight cases place a time one millisecond to either side.
QDateTime At(int Y, int M, int D, int h, int m, int s, int ms = 0) { return QDateTime(QDate(Y, M, D), QTime(h, m, s, ms)); }

// A log folder of its own and a clock the test sets.
class OperationLog : public ::testing::Test {
 protected:
  void SetUp() override { Folder = MakeTestFolder("log") + "/Operation log files/"; }
  std::unique_ptr<TVqsLogBook> NewLog(const QString& Import = {}) {
    auto log = std::make_unique<TVqsLogBook>(Folder, Import);
    // The closure reads Now at every call, so a test moves time by assigning Now, even after the
    // log exists.
    log->SetClock([this] { return Now; });
    return log;
  }
  QString Folder;
  QDateTime Now = At(2019, 8, 6, 14, 5, 9);
  TScriptedResponder Boxes;  // any box a test does not expect fails it
};

}  // namespace

TEST_F(OperationLog, FirstStartOfTheDayCreatesTheFileWithTheOpeningEntry) {
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  // The file name is the opening day's date as digits followed by _LOG.TXT.
  const QString file = Folder + "20190806_LOG.TXT";
  EXPECT_EQ(log->LogFileName(), file);
  EXPECT_EQ(log->OpenDate(), QDate(2019, 8, 6));
  // The opening entry carries the full file path right after the colon, with no blank between
  // them.
  EXPECT_EQ(ReadAll(file), ("14:05:09  Log file opened:" + file + "\r\n").toLatin1());
}

TEST_F(OperationLog, EntriesAreLatin1LinesWithCrLfAndNoByteOrderMark) {
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  Now = At(2019, 8, 6, 9, 0, 7);  // the clock is set back: same day, no day change
  // The return value is the number of lines in the book after this entry: the opening line plus
  // this one gives 2.
  EXPECT_EQ(log->AddLine(QString("Beam 12.5 MeV, Ion ") + QChar(0xC4) + "r", false), 2);
  // A text with a newline becomes two lines and only the first gets a time stamp, so the count
  // reaches 4.
  EXPECT_EQ(log->AddLine("first\nsecond", false), 4);
  const QByteArray bytes = ReadAll(log->LogFileName());
  // There is no UTF-8 mark at the start, and Ä is stored as the single byte C4.
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.endsWith("\r\n09:00:07  Beam 12.5 MeV, Ion \xC4r\r\n09:00:07  first\r\nsecond\r\n"));
}

TEST_F(OperationLog, SecondStartOnTheSameDayKeepsTheEarlierEntries) {
  {
    auto first = NewLog();
    ASSERT_TRUE(first->OpenLog());
    // The first book is destroyed at the end of this block, before the second opens the same day's
    // file.
    first->AddLine("LENZO2.01 (001) started", false);
  }
  Now = At(2019, 8, 6, 16, 30, 0);
  auto second = NewLog();
  ASSERT_TRUE(second->OpenLog());
  second->AddLine("Connected to Beamline A", false);
  const QString file = Folder + "20190806_LOG.TXT";
  EXPECT_EQ(FileLines(file), (QStringList{"14:05:09  Log file opened:" + file, "14:05:09  LENZO2.01 (001) started",
                                          "16:30:00  Log file opened:" + file, "16:30:00  Connected to Beamline A"}));
  // The second book's Lines also hold the earlier run's entries, as read back from the file.
  EXPECT_EQ(second->Lines(), FileLines(file));
}

TEST_F(OperationLog, EntryOneSecondAfterMidnightMovesToTheNewDaysFile) {
  Now = At(2019, 8, 6, 23, 59, 50);
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  Now = At(2019, 8, 7, 0, 0, 1);
  // The day changes one second past midnight. The old file gets a closing line; the new file gets
  // an opening line, a started line and then the entry. The count of 3 covers only the new file.
  EXPECT_EQ(log->AddLine("Beamline A: Current = 1.000, 2.000", false), 3);

  const QString oldFile = Folder + "20190806_LOG.TXT";
  const QString newFile = Folder + "20190807_LOG.TXT";
  EXPECT_EQ(FileLines(oldFile), (QStringList{"23:59:50  Log file opened:" + oldFile, "00:00:01  Log file closed"}));
  EXPECT_EQ(FileLines(newFile), (QStringList{"00:00:01  Log file opened:" + newFile, "00:00:01  Log file started",
                                             "00:00:01  Beamline A: Current = 1.000, 2.000"}));
  EXPECT_EQ(log->LogFileName(), newFile);
  EXPECT_EQ(log->OpenDate(), QDate(2019, 8, 7));
}

TEST_F(OperationLog, EntryExactlyAtMidnightStaysInTheOpeningDaysFile) {
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  Now = At(2019, 8, 7, 0, 0, 0, 0);
  // Exactly midnight still belongs to the opening day, so no new file appears yet.
  log->AddLine("at midnight", false);
  EXPECT_EQ(log->LogFileName(), Folder + "20190806_LOG.TXT");
  EXPECT_FALSE(QFile::exists(Folder + "20190807_LOG.TXT"));
  Now = At(2019, 8, 7, 0, 0, 0, 1);
  log->AddLine("a moment later", false);
  // One millisecond later the day changes. The closing line is stamped 00:00:00 because stamps
  // drop milliseconds.
  EXPECT_EQ(log->LogFileName(), Folder + "20190807_LOG.TXT");
  EXPECT_EQ(FileLines(Folder + "20190806_LOG.TXT").mid(1),
            (QStringList{"00:00:00  at midnight", "00:00:00  Log file closed"}));
}

TEST(OperationLogDays, TheDayChangesStrictlyAfterTheMidnightThatEndsTheOpeningDay) {
  const QDate open(2019, 8, 6);
  struct {
    QDateTime Now;
    bool Changes;
  } cases[] = {
      {At(2019, 8, 6, 23, 59, 59, 999), false}, {At(2019, 8, 7, 0, 0, 0, 0), false},
      {At(2019, 8, 7, 0, 0, 0, 1), true},       {At(2019, 8, 9, 0, 0, 0, 0), true},
      {At(2019, 8, 5, 12, 0, 0), false},  // clock set back
      {At(2020, 1, 1, 0, 0, 0, 0), true},
  };
  // The day changes only once Now is later than the midnight that ends the open day. Earlier
  // times, including a clock set back, keep the file; jumps of several days or into the next year
  // change it.
  for (const auto& c : cases)
    EXPECT_EQ(TVqsLogBook::IsDayChange(open, c.Now), c.Changes) << c.Now.toString(Qt::ISODateWithMs).toStdString();
  EXPECT_FALSE(TVqsLogBook::IsDayChange(QDate(), At(2019, 8, 7, 1, 0, 0))) << "never opened";
}

TEST_F(OperationLog, AnnouncedEntryShowsOnlyTheTextAndReachesTheDiskAfterTheBox) {
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  Now = At(2019, 8, 6, 14, 6, 0);
  // Then runs while the box is up and checks the in-between state: the line is already in Lines
  // but not yet in the file.
  Boxes.Expect("Problem connecting to Beamline A", mtWarning, mbOK, mrOk).Then([&] {
    EXPECT_EQ(log->Lines().last(), "14:06:00  Problem connecting to Beamline A") << "shown in the window";
    EXPECT_FALSE(ReadAll(log->LogFileName()).contains("Problem connecting")) << "not yet on disk";
  });
  // With the announce flag, the box shows only the text without a time stamp, and the write to
  // disk waits until the box is answered.
  EXPECT_EQ(log->AddLine("Problem connecting to Beamline A", true), 2);
  EXPECT_TRUE(ReadAll(log->LogFileName()).endsWith("14:06:00  Problem connecting to Beamline A\r\n"));
}

TEST_F(OperationLog, ImportFileIsTakenInOnceBeforeTheOpeningEntry) {
  const QString import = MakeTestFolder("import") + "/pending.txt";
  {
    QFile f(import);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10:00:00  written elsewhere\r\nsecond line\r\n");
  }
  // The import file's text goes into today's file before the opening entry, and the import file is
  // deleted afterwards.
  auto log = NewLog(import);
  ASSERT_TRUE(log->OpenLog());
  const QString file = Folder + "20190806_LOG.TXT";
  EXPECT_EQ(FileLines(file),
            (QStringList{"10:00:00  written elsewhere", "second line", "14:05:09  Log file opened:" + file}));
  EXPECT_FALSE(QFile::exists(import));

  auto missing = NewLog(import);  // given but missing: nothing happens
  ASSERT_TRUE(missing->OpenLog());
  // The 4 lines are the two imported lines, the first opening entry and this second book's opening
  // entry.
  EXPECT_EQ(missing->Lines().size(), 4);
}

TEST_F(OperationLog, EntriesThatCannotBeWrittenAreWrittenWithTheNextSave) {
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  const QString folder = QDir::cleanPath(Folder);
  // The folder disappears (a removed disk, say) and a file takes its place.
  ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // The write fails because a plain file stands where the folder was. The line is kept in memory
  // and the count still grows to 2.
  EXPECT_EQ(log->AddLine("while away", false), 2);
  EXPECT_FALSE(log->Saved());
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().rename(folder + ".away", folder));
  // With the folder back, the next save writes both pending lines at once.
  EXPECT_EQ(log->AddLine("back again", false), 3);
  EXPECT_TRUE(log->Saved());
  EXPECT_EQ(FileLines(log->LogFileName()).mid(1), (QStringList{"14:05:09  while away", "14:05:09  back again"}));
}

TEST_F(OperationLog, LogFolderThatCannotBeCreatedFailsTheOpening) {
  int endRequests = 0;
  // The handler is swapped so that the failure's request to end the program is counted instead of
  // acted on. The previous handler is put back at the end.
  const TEndProgramHandler previous = SetEndProgramHandler([&] { ++endRequests; });
  const QString parent = MakeTestFolder("log");
  {
    // A plain file named data stands in the path, so the folders beneath it cannot be created.
    QFile f(parent + "/data");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TVqsLogBook log(parent + "/data/Operation log files/", {});
  // The box names the folder without its trailing slash, followed by the system error number and
  // its message.
  Boxes.Expect("ForceDirectories (" + parent + "/data/Operation log files) failed with error 20: " +
                   QString::fromLocal8Bit(strerror(20)),
               mtError, mbOK, mrOk);
  EXPECT_FALSE(log.OpenLog());
  EXPECT_EQ(endRequests, 1);
  // After the failure the book has no file name.
  EXPECT_TRUE(log.LogFileName().isEmpty());
  SetEndProgramHandler(previous);
}

// Entries are added to the end of the file: what an earlier run or another program wrote stays
// byte for byte, line ends included.
TEST_F(OperationLog, EntriesAreAppendedWithoutRewritingTheEarlierText) {
  ASSERT_TRUE(QDir().mkpath(Folder));
  const QString file = Folder + "20190806_LOG.TXT";
  const QByteArray earlier = "08:00:00  written with LF ends\n08:00:01  \xE9t\xE9\n";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
  }
  auto log = NewLog();
  ASSERT_TRUE(log->OpenLog());
  // Two earlier lines, plus the opening entry, plus this one make 4.
  EXPECT_EQ(log->AddLine("next", false), 4) << "the earlier lines count";
  // The earlier bytes stay exactly as they were, LF ends and Latin-1 é included; only the new
  // entries use CR LF.
  EXPECT_EQ(ReadAll(file), earlier + "14:05:09  Log file opened:" + file.toLatin1() + "\r\n14:05:09  next\r\n");
  EXPECT_EQ(log->Lines(), FileLines(file));
}

TEST_F(OperationLog, ALastLineCutByACrashIsDroppedAtOpening) {
  ASSERT_TRUE(QDir().mkpath(Folder));
  const QString file = Folder + "20190806_LOG.TXT";
  // One content ends mid-line, as after a crash, and the other ends cleanly. Both must give the
  // same lines, so only an unterminated last line is dropped.
  for (const QByteArray& cut : {QByteArray("13:00:00  whole\r\n13:00:01  Q1: Curr"), QByteArray("13:00:00  whole\r\n")}) {
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(cut);
    }
    auto log = NewLog();
    ASSERT_TRUE(log->OpenLog());
    EXPECT_EQ(FileLines(file), (QStringList{"13:00:00  whole", "14:05:09  Log file opened:" + file}));
  }
}

TEST_F(OperationLog, ATodaysFileThatCannotBeUsedIsKeptAndTheDayGoesOnBesideIt) {
  // Something that is no readable file stands where today's file belongs.
  ASSERT_TRUE(QDir().mkpath(Folder + "20190806_LOG.TXT/inside"));
  // The fallback name puts _2 between the date and _LOG.TXT.
  const QString beside = Folder + "20190806_2_LOG.TXT";
  Boxes.Expect("The operation log file " + Folder + "20190806_LOG.TXT cannot be read or written. It is left as "
               "it is; today's entries are written to " + beside + ".",
               mtWarning, mbOK, mrOk);
  auto log = NewLog();
  // Opening still succeeds after the warning box, and the book then uses the file beside the
  // blocked one.
  ASSERT_TRUE(log->OpenLog());
  EXPECT_EQ(log->LogFileName(), beside);
  log->AddLine("carries on", false);
  EXPECT_TRUE(log->Saved());
  EXPECT_EQ(FileLines(beside), (QStringList{"14:05:09  Log file opened:" + beside, "14:05:09  carries on"}));
  EXPECT_TRUE(QFileInfo::exists(Folder + "20190806_LOG.TXT/inside")) << "left as it was";
}
