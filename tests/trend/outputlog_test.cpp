/*
 * Tests the per-day CSV output log: which samples become lines, how midnight and a crash-cut line
 * are handled, and that numbers keep a point under a comma locale. It also checks that the log
 * name can't leave the folder, that write failures are reported, and which lines the parser
 * refuses. Samples are recorded with exact millisecond times from At, and each file is read back
 * through FileFor, which builds the name from date and log name. Connected builds a sample with
 * both outputs on and nothing local.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>


#include "common/comma_locale.h"
#include "common/test_env.h"
#include "trend/Lnz2_outputlog.h"
#include "trend/Lnz2_trenddata.h"

namespace {

int64_t At(int Y, int M, int D, int h, int m, int s, int ms = 0) {
  // Local time with milliseconds, so stamps like .123 reach the file.
  return QDateTime(QDate(Y, M, D), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

TLnz2OutputSample Connected(int64_t t, double i1, double i2, double d1 = 0, double d2 = 0) {
  TLnz2OutputSample s;
  s.TimeMs = t;
  s.Connected = true;
  s.Current[0] = i1;
  s.Current[1] = i2;
  s.Demand[0] = d1;
  s.Demand[1] = d2;
  s.OutputOn[0] = s.OutputOn[1] = true;
  return s;
}

// Splitting on LF leaves each CRLF line ending in '\r', which the expected strings include. A
// missing file gives one marker entry, so size checks fail visibly.
QList<QByteArray> Lines(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return {"<missing>"};
  QList<QByteArray> l = f.readAll().split('\n');
  if (!l.isEmpty() && l.back().isEmpty()) l.pop_back();
  return l;
}

class OutputLog : public ::testing::Test {
 protected:
  void SetUp() override { Folder = MakeTestFolder("outlog") + "/Output log files/"; }
  QString Folder;
};

TEST_F(OutputLog, AShiftOfReadbacksBecomesHeaderAndOneLinePerChange) {
  TLnz2OutputLog log(Folder, "Q1 doublet");
  const int64_t t0 = At(2026, 12, 12, 21, 3, 4, 123);
  // Header plus this first line.
  ASSERT_TRUE(log.Record(Connected(t0, 1.5, -0.25, 1.5, -0.25)));
  // 1.5005 differs from the last written 1.5 by 0.0005 A, below the threshold, so no line is
  // written.
  ASSERT_TRUE(log.Record(Connected(t0 + 100, 1.5005, -0.25, 1.5, -0.25)));  // below 0.001 A: no line
  // Compared with the last written value, 1.5, not the skipped 1.5005: a change of 0.0015 A writes
  // a line.
  ASSERT_TRUE(log.Record(Connected(t0 + 200, 1.5015, -0.25, 1.5, -0.25)));  // 0.0015 A from the last line
  TLnz2OutputSample local = Connected(t0 + 300, 1.5015, -0.25, 1.5, -0.25);
  local.Local[1] = true;
  ASSERT_TRUE(log.Record(local));  // a state change is always a line
  ASSERT_TRUE(log.Record(Connected(t0 + 59000, 1.5015, -0.25, 1.5, -0.25)));  // state back
  // 59999 ms after the 21:04:03.123 line: no keep-alive yet. At 60000 ms one is written at
  // 21:05:03.123.
  ASSERT_TRUE(log.Record(Connected(t0 + 59000 + 59999, 1.5015, -0.25, 1.5, -0.25)));  // under a minute
  ASSERT_TRUE(log.Record(Connected(t0 + 59000 + 60000, 1.5015, -0.25, 1.5, -0.25)));  // a minute: keep-alive

  const QString file = Folder + "20261212_Q1 doublet.csv";
  EXPECT_EQ(log.FileFor(QDate(2026, 12, 12)), file);
  const QList<QByteArray> l = Lines(file);
  ASSERT_EQ(l.size(), 6);
  // Column order pairs each current with its demand, channel 1 first.
  EXPECT_EQ(l[0], "Time,Connected,Current1 (A),Demand1 (A),Current2 (A),Demand2 (A),Output1,Output2,Local1,Local2\r");
  EXPECT_EQ(l[1], "2026-12-12T21:03:04.123,1,1.5000,1.5000,-0.2500,-0.2500,1,1,0,0\r");
  EXPECT_EQ(l[2], "2026-12-12T21:03:04.323,1,1.5015,1.5000,-0.2500,-0.2500,1,1,0,0\r");
  EXPECT_EQ(l[3], "2026-12-12T21:03:04.423,1,1.5015,1.5000,-0.2500,-0.2500,1,1,0,1\r");
  EXPECT_EQ(l[4], "2026-12-12T21:04:03.123,1,1.5015,1.5000,-0.2500,-0.2500,1,1,0,0\r");
  EXPECT_EQ(l[5], "2026-12-12T21:05:03.123,1,1.5015,1.5000,-0.2500,-0.2500,1,1,0,0\r");
}

TEST_F(OutputLog, NothingIsWrittenBeforeTheFirstConnectionAndOneLineMarksALoss) {
  TLnz2OutputLog log(Folder, "Q2");
  const int64_t t0 = At(2026, 3, 1, 8, 0, 0);
  TLnz2OutputSample down;
  down.TimeMs = t0;
  // A disconnected sample before any connection creates no file at all.
  ASSERT_TRUE(log.Record(down));
  EXPECT_FALSE(QFile::exists(log.FileFor(QDate(2026, 3, 1))));
  ASSERT_TRUE(log.Record(Connected(t0 + 1000, 2, 2)));
  down.TimeMs = t0 + 2000;
  ASSERT_TRUE(log.Record(down));
  // The file holds the header, the connected line and one loss line at +2 s; the sample 198 s
  // later adds nothing.
  down.TimeMs = t0 + 200000;  // still down minutes later: no keep-alive lines
  ASSERT_TRUE(log.Record(down));
  const QList<QByteArray> l = Lines(log.FileFor(QDate(2026, 3, 1)));
  ASSERT_EQ(l.size(), 3);
  EXPECT_TRUE(l[2].startsWith("2026-03-01T08:00:02.000,0,")) << l[2].toStdString();
}

TEST_F(OutputLog, MidnightStartsTheNextDaysFileWithThePresentState) {
  TLnz2OutputLog log(Folder, "Q1");
  ASSERT_TRUE(log.Record(Connected(At(2026, 12, 12, 23, 59, 59, 900), 3, 3)));
  // The values are unchanged, yet the new day's file starts with its own header and the present
  // state, while the old file keeps header plus one line.
  ASSERT_TRUE(log.Record(Connected(At(2026, 12, 13, 0, 0, 0, 0), 3, 3)));  // unchanged, but a new day
  EXPECT_EQ(Lines(log.FileFor(QDate(2026, 12, 12))).size(), 2);
  const QList<QByteArray> next = Lines(log.FileFor(QDate(2026, 12, 13)));
  ASSERT_EQ(next.size(), 2);
  EXPECT_TRUE(next[0].startsWith("Time,"));
  EXPECT_TRUE(next[1].startsWith("2026-12-13T00:00:00.000,1,3.0000"));
}

TEST_F(OutputLog, ALineCutByACrashIsDroppedWhenTheFileIsOpenedAgain) {
  TLnz2OutputLog first(Folder, "Q1");
  const int64_t t0 = At(2026, 5, 2, 10, 0, 0);
  ASSERT_TRUE(first.Record(Connected(t0, 1, 1)));
  const QString file = first.FileFor(QDate(2026, 5, 2));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Without a newline the cut line is incomplete, so the next log to open the file drops it.
    f.write("2026-05-02T10:00:01.000,1,1.23");  // the crash
  }
  TLnz2OutputLog second(Folder, "Q1");
  ASSERT_TRUE(second.Record(Connected(t0 + 5000, 2, 2)));
  const QList<QByteArray> l = Lines(file);
  ASSERT_EQ(l.size(), 3);
  EXPECT_TRUE(l[1].startsWith("2026-05-02T10:00:00.000,1,1.0000"));
  EXPECT_TRUE(l[2].startsWith("2026-05-02T10:00:05.000,1,2.0000"));
}

// A German desktop writes "12,3457" with printf; spreadsheets and scripts must read one format.
using OutputLogUnderCommaLocale = CommaLocale;

TEST_F(OutputLogUnderCommaLocale, NumbersKeepTheirPoint) {
  TLnz2OutputLog log(MakeTestFolder("outlog-de"), "Q1");
  // 12.34567 is written with four decimals as 12.3457, a point, and ParseLine reads the same value
  // back.
  ASSERT_TRUE(log.Record(Connected(At(2026, 1, 1, 12, 0, 0), 12.34567, -0.5, 12.5, -0.5)));
  const QList<QByteArray> l = Lines(log.FileFor(QDate(2026, 1, 1)));
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[1], "2026-01-01T12:00:00.000,1,12.3457,12.5000,-0.5000,-0.5000,1,1,0,0\r");
  TLnz2OutputSample back;
  ASSERT_TRUE(TLnz2OutputLog::ParseLine(l[1].constData(), l[1].constData() + l[1].size(), back));
  EXPECT_DOUBLE_EQ(back.Current[0], 12.3457);
}

TEST_F(OutputLog, ANameThatCouldLeaveTheFolderStaysInIt) {
  TLnz2OutputLog log(Folder, "../../etc/Q1");
  ASSERT_TRUE(log.Record(Connected(At(2026, 1, 1, 12, 0, 0), 1, 1)));
  const QString file = log.FileFor(QDate(2026, 1, 1));
  EXPECT_TRUE(QFile::exists(file));
  // Folder ends in '/', so chopped(1) removes it before comparing with the file's directory.
  EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(Folder).absoluteFilePath().chopped(1));
}

TEST_F(OutputLog, AnUnwritableFolderIsReportedNotIgnored) {
  QFile blocker(MakeTestFolder("blocked") + "/Output log files");
  // A plain file where the folder should be makes creating the folder fail.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  TLnz2OutputLog log(blocker.fileName(), "Q1");
  EXPECT_FALSE(log.Record(Connected(At(2026, 1, 1, 12, 0, 0), 1, 1)));
  EXPECT_FALSE(log.LastError().isEmpty());
}

TEST(OutputLogLines, UnreadableLinesAreRefused) {
  // Refused: empty, too few fields, month 13, connected flag 2, a non-number current, nine fields
  // and eleven fields; a good line has ten.
  const char* bad[] = {"", "Time,Connected", "2026-13-01T00:00:00.000,1,1,1,1,1,1,1,0,0",
                       "2026-01-01T00:00:00.000,2,1,1,1,1,1,1,0,0", "2026-01-01T00:00:00.000,1,x,1,1,1,1,1,0,0",
                       "2026-01-01T00:00:00.000,1,1,1,1,1,1,1,0", "2026-01-01T00:00:00.000,1,1,1,1,1,1,1,0,0,9"};
  for (const char* line : bad) {
    TLnz2OutputSample s;
    EXPECT_FALSE(TLnz2OutputLog::ParseLine(line, line + strlen(line), s)) << line;
  }
}

}  // namespace
