// The scratchpad's rows and its file.
#include "stored/Lnz2_padstore.h"

#include "common/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// equal to an empty expectation.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any earlier content. ASSERT_TRUE inside a void helper only leaves the helper on
// failure, so the calling test carries on with whatever the file held before.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A pad holding n entries "k.000, 0.000  (10:00:0k)" in a window showing Visible rows.
TLnz2PadStore PadWith(int n, int Visible) {
  // Load runs before EnsureRows and Record, as in the tests below, so the rows read from the file
  // are what the visible rows and entries get added to.
  TLnz2PadStore pad(MakeTestFolder("pad") + "/Q1_scratchpad.txt");
  pad.Load();
  pad.EnsureRows(Visible);
  // Entry k records currents k and 0 at time 10:00:0k. For example, k = 3 gives "3.000, 0.000
  // (10:00:03)".
  for (int k = 1; k <= n; ++k) pad.Record(PadEntryLine(k, 0, QStringLiteral("10:00:0%1").arg(k)));
  return pad;
}

}  // namespace

// EnsureRows(4) gives four rows and the entry fills row 0. Save then writes each of the four rows
// followed by CRLF, so one entry line is followed by three bare CRLFs.
TEST(Scratchpad, FirstEntryOfANewPadFillsTheFileToTheVisibleRows) {
  TLnz2PadStore pad(MakeTestFolder("pad") + "/Q1 doublet_scratchpad.txt");
  pad.Load();
  EXPECT_EQ(pad.Rows, QStringList{""}) << "a missing file is an empty pad";
  pad.EnsureRows(4);
  pad.Record(PadEntryLine(1.5, -0.25, "14:05:09"));
  ASSERT_TRUE(pad.Save());
  EXPECT_EQ(ReadAll(pad.FileName), QByteArray("1.500, -0.250  (14:05:09)\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(pad.Selected, 0);
  EXPECT_EQ(pad.CounterText(), "1 items");

  // A second store on the same file reads back all four rows, but EntryCount counts only the one
  // row with content.
  TLnz2PadStore again(pad.FileName);
  again.Load();
  EXPECT_EQ(again.Rows.size(), 4);
  EXPECT_EQ(again.EntryCount(), 1);
}

// PadWith(3, 4) leaves row 3 empty. The fourth entry fills it and a fifth row is appended, so an
// empty row still follows. The fifth entry fills row 4, adds row 5 and moves Selected to the new
// entry.
TEST(Scratchpad, RecordingBeyondTheVisibleRowsGrowsOneRowAtATime) {
  TLnz2PadStore pad = PadWith(3, 4);
  EXPECT_EQ(pad.Rows.size(), 4);
  pad.Record(PadEntryLine(4, 0, "t"));
  EXPECT_EQ(pad.Rows.size(), 5) << "an empty row stays after the newest entry";
  pad.Record(PadEntryLine(5, 0, "t"));
  EXPECT_EQ(pad.Rows.size(), 6);
  EXPECT_EQ(pad.Rows[4], "5.000, 0.000  (t)");
  EXPECT_EQ(pad.Selected, 4);
}

TEST(Scratchpad, RecallReadsBothCurrentsOfTheSelectedEntry) {
  TLnz2PadStore pad = PadWith(0, 3);
  // The rows are assigned directly, bypassing Record. Row 1 holds a single number, row 2 text that
  // does not parse, and row 3 is empty.
  pad.Rows = QStringList{"1.500, -0.250  (14:05:09)", "2.5", "garbage", ""};
  struct Case {
    int row;
    bool ok;
    double i1, i2;
  };
  // A full line yields both currents. A lone number "2.5" yields 2.5 for both. Unparseable and
  // empty rows return false, and v is checked only when the call succeeds.
  for (const Case& c : {Case{0, true, 1.5, -0.25}, Case{1, true, 2.5, 2.5}, Case{2, false, 0, 0}, Case{3, false, 0, 0}}) {
    pad.Selected = c.row;
    // -9 marks values that RecallValues did not write.
    double v[2] = {-9, -9};
    EXPECT_EQ(pad.RecallValues(v), c.ok) << c.row;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v[0], c.i1);
      EXPECT_DOUBLE_EQ(v[1], c.i2);
    }
  }
}

// PadWith(6, 4) ends with seven rows, six entries plus one empty row. Delete(2) removes the
// entries above the selected one, so entries 3 to 6 move up to rows 0 to 3. The selected entry is
// now first, so Selected becomes 0.
TEST(Scratchpad, ClearOlderWithTheThirdSelectedDropsTheFirstTwo) {
  TLnz2PadStore pad = PadWith(6, 4);
  pad.Selected = 2;
  EXPECT_TRUE(pad.CanClearOlder());
  pad.Delete(2);
  EXPECT_EQ(pad.EntryCount(), 4);
  EXPECT_EQ(pad.Rows.mid(0, 5), (QStringList{"3.000, 0.000  (10:00:03)", "4.000, 0.000  (10:00:04)",
                                             "5.000, 0.000  (10:00:05)", "6.000, 0.000  (10:00:06)", ""}));
  EXPECT_EQ(pad.Rows.size(), 7) << "the rows stay; only their content moves";
  EXPECT_EQ(pad.Selected, 0);
  EXPECT_EQ(pad.CounterText(), "4 items");
}

// Delete(0) erases the selected entry. With Selected 2 on the last of three entries, row 2 becomes
// empty and the selection stays there. Recall is therefore off, while Clear older still has two
// entries above it.
TEST(Scratchpad, DeletingTheLastEntryLeavesTheSelectionOnAnEmptyRow) {
  TLnz2PadStore pad = PadWith(3, 5);
  pad.Selected = 2;
  pad.Delete(0);
  EXPECT_EQ(pad.EntryCount(), 2);
  EXPECT_EQ(pad.Selected, 2);
  EXPECT_FALSE(pad.CanRecall()) << "Recall and Delete entry are disabled";
  EXPECT_TRUE(pad.CanClearOlder());

  // Erasing row 0 moves entry 2 up to row 0. The row count stays 5.
  pad.Selected = 0;
  pad.Delete(0);
  EXPECT_EQ(pad.Rows[0], "2.000, 0.000  (10:00:02)");
  EXPECT_EQ(pad.Rows.size(), 5);

  // Delete(1) erases every entry but keeps all five rows.
  pad.Delete(1);
  EXPECT_EQ(pad.EntryCount(), 0);
  EXPECT_EQ(pad.Rows.size(), 5);
  EXPECT_FALSE(pad.CanDeleteAll());
}

// Rows 2 to 4 are empty. Selecting row 4 leaves nothing to recall, but both entries lie above it.
// The three questions map the Delete arguments 0, 1 and 2 to this entry, all entries and older
// entries.
TEST(Scratchpad, AnEmptyRowBelowTheEntriesCanOnlyClearOlder) {
  TLnz2PadStore pad = PadWith(2, 5);
  pad.Selected = 4;
  EXPECT_FALSE(pad.CanRecall());
  EXPECT_TRUE(pad.CanClearOlder());
  EXPECT_TRUE(pad.CanDeleteAll());
  EXPECT_EQ(TLnz2PadStore::DeleteQuestion(0), "Really erase this entry?");
  EXPECT_EQ(TLnz2PadStore::DeleteQuestion(1), "Really erase all entries?");
  EXPECT_EQ(TLnz2PadStore::DeleteQuestion(2), "Really erase all entries before this?");
}

TEST(Scratchpad, HandEditedFilesLoseTheirGapsAndNeverAnEntry) {
  const QString file = MakeTestFolder("pad") + "/Q1_scratchpad.txt";
  // The file mixes LF and CRLF endings and has a blank line between entries.
  WriteAll(file, "1.000, 1.000  (a)\n\n2.000, 2.000  (b)\r\n\r\n");
  TLnz2PadStore pad(file);
  pad.Load();
  // The blank line between the entries is dropped, so both entries come first, followed by two
  // empty rows.
  EXPECT_EQ(pad.Rows, (QStringList{"1.000, 1.000  (a)", "2.000, 2.000  (b)", "", ""}));
  // The new entry goes into row 2, the first empty row, leaving rows 0 and 1 untouched.
  pad.Record("3.000, 3.000  (c)");
  EXPECT_EQ(pad.EntryCount(), 3);
  EXPECT_EQ(pad.Rows[1], "2.000, 2.000  (b)");

  WriteAll(file, "");
  pad.Load();
  // An empty file loads the same way as a missing one.
  EXPECT_EQ(pad.Rows, QStringList{""}) << "an empty file is an empty pad with one row";
}

TEST(Scratchpad, AFailedWriteSaysWhy) {
  // The "gone" folder is never created, so Save cannot open the file.
  TLnz2PadStore pad(MakeTestFolder("pad") + "/gone/Q1_scratchpad.txt");
  pad.Load();
  pad.Record("1.000, 1.000  (a)");
  EXPECT_FALSE(pad.Save());
  EXPECT_FALSE(pad.WriteError().isEmpty());
  EXPECT_EQ(pad.Rows[0], "1.000, 1.000  (a)") << "the entry stays in the pad";
}
