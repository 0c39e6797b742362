// The scratchpad window as the operator uses it.
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "stored/ui/Lnz2_pad.h"
#include "stored/ui/stored_fixture.h"

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ScratchpadWindow : public ::testing::Test {
 protected:
  TLnz2Pad& Open(const QString& File) {
    Pad = std::make_unique<TLnz2Pad>(Owner, "Q1 doublet", File, TLnz2Regional{});
    // The pad stamps entries with the fixture's Time instead of the clock, so the expected texts
    // are fixed.
    Pad->Now = [this] { return Time; };
    return *Pad;
  }
  TLnz2Pad& Open() { return Open(MakeTestFolder("pad") + "/Q1 doublet_scratchpad.txt"); }
  // The pad takes the owner's two read-backs as the entry's currents. Time is set before the click
  // so the stamp matches At.
  void Record(double I1, double I2, QTime At) {
    Owner.Readback[0] = I1;
    Owner.Readback[1] = I2;
    Time = At;
    Pad->bnAdd->click();
  }
  // The colour is taken from the column-0 item's background.
  QColor RowColour(int Row) const { return Pad->sg->item(Row, 0)->background().color(); }

  FakeController Owner;
  QTime Time{14, 5, 9};
  std::unique_ptr<TLnz2Pad> Pad;
};

}  // namespace

TEST_F(ScratchpadWindow, CreationNamesTheOwnerAndStartsEmpty) {
  // The owner's title is replaced by the controller name when the pad is created.
  Owner.Widget.setWindowTitle("a much longer description than the name");
  TLnz2Pad& pad = Open();
  EXPECT_EQ(Owner.Widget.windowTitle(), "Q1 doublet");
  EXPECT_EQ(pad.windowTitle(), "Q1 doublet scratchpad");
  EXPECT_EQ(pad.lbCt->text(), "0 items");
  EXPECT_TRUE(pad.bnAdd->isEnabled());
  for (QPushButton* b : {pad.bnRecall, pad.bnDel, pad.bnClearOlder, pad.bnDelAll}) EXPECT_FALSE(b->isEnabled());
  // The grid holds more rows than fit its viewport, so it is filled beyond its visible height.
  EXPECT_GT(pad.sg->rowCount() * pad.sg->verticalHeader()->defaultSectionSize(), pad.sg->viewport()->height())
      << "the grid is filled to its visible height";
}

TEST_F(ScratchpadWindow, RecordNotesTheReadbacksAndWritesEveryRow) {
  TLnz2Pad& pad = Open();
  Record(1.5, -0.25, QTime(14, 5, 9));
  EXPECT_EQ(pad.lbCt->text(), "1 items");
  EXPECT_EQ(pad.sg->item(0, 0)->text(), "1.500, -0.250  (14:05:09)");
  const QByteArray file = ReadAll(pad.Store.FileName);
  EXPECT_TRUE(file.startsWith("1.500, -0.250  (14:05:09)\r\n\r\n"));
  // One CRLF per grid row: every row is written, the empty ones included.
  EXPECT_EQ(file.count("\r\n"), pad.sg->rowCount());
  EXPECT_EQ(RowColour(0), pad.SelectedColour);
  EXPECT_EQ(RowColour(1), pad.NormalColour);
  EXPECT_TRUE(pad.bnRecall->isEnabled());
  EXPECT_TRUE(pad.bnDelAll->isEnabled());
  // Clear older stays off while the only entry is at the top, since nothing lies above it.
  EXPECT_FALSE(pad.bnClearOlder->isEnabled());

  Record(2, 3, QTime(14, 6, 0));
  EXPECT_EQ(pad.Store.Selected, 1);
  // The selection and its colour move to the newest entry.
  EXPECT_EQ(RowColour(0), pad.NormalColour);

  // A new pad on the same file shows the entries again.
  TLnz2Pad again(Owner, "Q1 doublet", pad.Store.FileName, TLnz2Regional{});
  EXPECT_EQ(again.lbCt->text(), "2 items");
  EXPECT_EQ(again.sg->item(1, 0)->text(), "2.000, 3.000  (14:06:00)");
}

TEST_F(ScratchpadWindow, RecallAsksAndSendsBothCurrents) {
  TLnz2Pad& pad = Open();
  Record(1.5, -0.25, Time);
  Record(7, 8, Time);
  // A left click on row 0's cell selects that entry.
  QTest::mouseClick(pad.sg->viewport(), Qt::LeftButton, {}, pad.sg->visualItemRect(pad.sg->item(0, 0)).center());
  EXPECT_EQ(pad.Store.Selected, 0);
  TScriptedResponder boxes;
  boxes.Expect("Are you sure?", mtConfirmation, mbYes | mbNo, mrNo);
  pad.bnRecall->click();
  EXPECT_TRUE(Owner.Applied.empty());
  boxes.Expect("Are you sure?", mrYes);
  pad.bnRecall->click();
  ASSERT_EQ(Owner.Applied.size(), 1u);
  // Only the two currents are sent, with Count 2.
  EXPECT_EQ(Owner.Applied[0].Values, (std::vector<double>{1.5, -0.25}));
  EXPECT_EQ(Owner.Applied[0].Count, 2);

  // A double click does the same, but not on an empty row.
  boxes.Expect("Are you sure?", mrYes);
  // The double click recalls the selected row 0 after the same question.
  pad.sgDblClick();
  EXPECT_EQ(Owner.Applied.size(), 2u);
  // Row 5 is empty. Selecting it disables Recall and Delete, but Clear older stays on because
  // entries lie above it.
  pad.sgMouseUp(5);
  EXPECT_FALSE(pad.bnRecall->isEnabled());
  EXPECT_FALSE(pad.bnDel->isEnabled());
  EXPECT_TRUE(pad.bnClearOlder->isEnabled());
  // A double click on the empty row shows no question and sends nothing.
  pad.sgDblClick();
  EXPECT_EQ(Owner.Applied.size(), 2u);
}

TEST_F(ScratchpadWindow, TheThreeDeleteButtonsAskFirst) {
  TLnz2Pad& pad = Open();
  for (int k = 1; k <= 4; ++k) Record(k, 0, QTime(10, 0, k));
  // Selects row 2, the third entry "3.000, 0.000  (10:00:03)".
  pad.sgMouseUp(2);
  TScriptedResponder boxes;
  boxes.Expect("Really erase this entry?", mtConfirmation, mbYes | mbNo, mrNo);
  pad.bnDel->click();
  EXPECT_EQ(pad.lbCt->text(), "4 items");

  boxes.Expect("Really erase this entry?", mrYes);
  pad.bnDel->click();
  EXPECT_EQ(pad.lbCt->text(), "3 items");
  // Erasing row 2 moves entry 4 up into it, and the selection stays on row 2.
  EXPECT_EQ(pad.sg->item(2, 0)->text(), "4.000, 0.000  (10:00:04)");

  boxes.Expect("Really erase all entries before this?", mrYes);
  // Clear older erases the two entries above row 2, so entry 4 moves to row 0.
  pad.bnClearOlder->click();
  EXPECT_EQ(pad.lbCt->text(), "1 items");
  EXPECT_EQ(pad.sg->item(0, 0)->text(), "4.000, 0.000  (10:00:04)");
  EXPECT_TRUE(ReadAll(pad.Store.FileName).startsWith("4.000, 0.000  (10:00:04)\r\n\r\n"));

  boxes.Expect("Really erase all entries?", mrYes);
  pad.bnDelAll->click();
  EXPECT_EQ(pad.lbCt->text(), "0 items");
  // Deleting all leaves every row empty, so the file starts with bare CRLFs.
  EXPECT_TRUE(ReadAll(pad.Store.FileName).startsWith("\r\n\r\n"));
}

TEST_F(ScratchpadWindow, AFileThatCannotBeWrittenIsReportedOnce) {
  // The "gone" folder is never created, so every save to this path fails.
  const QString file = MakeTestFolder("pad") + "/gone/Q1 doublet_scratchpad.txt";
  TLnz2Pad& pad = Open(file);
  // A separate store on the same path supplies the exact error text that the warning quotes.
  TLnz2PadStore probe(file);
  ASSERT_FALSE(probe.Save());
  TScriptedResponder boxes;
  boxes.Expect("The scratchpad file " + file + " could not be written (" + probe.WriteError() +
                   "). The entries are kept only until the program ends.",
               mtWarning, mbOK, mrOk);
  Record(1, 2, Time);
  // The second failed save shows no further warning, and both entries are still counted.
  Record(3, 4, Time);
  EXPECT_EQ(pad.lbCt->text(), "2 items");
}
