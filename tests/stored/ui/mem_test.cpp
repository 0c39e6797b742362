// The memory dialog as the operator uses it: the list, the five item buttons and the filter.
#include <QDateEdit>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "stored/ui/Lnz2_mem.h"
#include "stored/ui/Lnz2_memfilt.h"
#include "stored/ui/stored_fixture.h"
#include "support/Vqs_inifile.h"
#include "support/ui/modal_helper.h"
#include "window/Lnz2_numdisp.h"
#include "window/Lnz2_rescale.h"

namespace {

// The list's base colour while the filter hides some items, as checked after FormShow with the
// filter on.
const QColor kMoneyGreen(192, 220, 192);

// Copies the stored fixture into the test folder and sets owner read and write on the copy, so the
// dialog can rewrite it whatever the source's permissions are. EXPECT_TRUE still returns the path
// if the copy fails.
QString Fixture(const QString& Folder) {
  const QString to = Folder + "/Q1 doublet_MemV0100.ini";
  EXPECT_TRUE(QFile::copy(QStringLiteral(LENZO_TEST_DATA) + "/memory/Q1 doublet_MemV0100.ini", to));
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  return to;
}

// Buttons are checked in a fixed order, so the expected vectors below list them in that same
// order.
std::vector<QPushButton*> EnabledButtons(TLnz2Mem& d) {
  std::vector<QPushButton*> on;
  for (QPushButton* b : {d.bnGo, d.bnS1, d.bnS2, d.bnRename, d.bnDel, d.bnPurge, d.Button1})
    if (b->isEnabled()) on.push_back(b);
  return on;
}

// Answers the beam confirmation with a new beam.
void ConfirmBeam(double Energy, double Mass, double Charge) {
  // The callback fills energy, mass and charge, then clicks Button1 to confirm. The tests below
  // set it up before the click that opens the beam dialog.
  WhenModal<TLnz2Rescale>([=](TLnz2Rescale* r) {
    EXPECT_EQ(r->windowTitle(), "Confirm beam parameters");
    r->edE1->SetValue(Energy);
    r->edM1->SetValue(Mass);
    r->edQ1->SetValue(Charge);
    r->Button1->click();
  });
}

bool JustNow(double Serial) {
  // Treats the serial as days, so 60/86400 is one minute.
  return std::fabs(Serial - DateTimeToSerial(QDateTime::currentDateTime())) < 60.0 / 86400;
}

class MemoryDialog : public ::testing::Test {
 protected:
  // The dialog on the fixture with the filter off (three rows), shown with the working vector
  // holding the owner's read-backs and beam.
  TLnz2Mem& Open(const QString& File, bool FilterOn = false) {
    // The controller name "Q1 doublet" and seven values per item are fixed for every dialog opened
    // here.
    Dlg = std::make_unique<TLnz2Mem>(Owner, "Q1 doublet", File, 7, TLnz2Regional{});
    // FilterOn is set before FormShow because FormShow builds the list from the store's filter.
    Dlg->Store.FilterOn = FilterOn;
    // Index 0 and 1 are the two currents. Index 4 to 6 are the beam energy, mass and charge, as
    // the item checks below show. FormShow selects the item whose values equal this vector.
    const double v[7] = {12.5, 8.25, 0, 0, 3, 1, 1};
    std::copy(v, v + 7, Dlg->WorkingVector());
    Dlg->FormShow();
    return *Dlg;
  }
  TLnz2Mem& OpenFixture(bool FilterOn = false) { return Open(Fixture(MakeTestFolder("memdlg")), FilterOn); }
  // Row is a list row, while SelectedItem reports an index into Store.Items. The two differ when
  // the filter hides items.
  void Select(int Row) { Dlg->cbMem->setCurrentRow(Row); }

  FakeController Owner;
  std::unique_ptr<TLnz2Mem> Dlg;
};

}  // namespace

TEST_F(MemoryDialog, NewControllerShowsMemoryEmptyAndOnlyNewSlot) {
  TLnz2Mem& d = Open(MakeTestFolder("memdlg") + "/Q9 new_MemV0100.ini");
  // The title uses the controller name passed to the dialog, not the file name.
  EXPECT_EQ(d.windowTitle(), "Q1 doublet: Stored settings");
  ASSERT_EQ(d.cbMem->count(), 1);
  EXPECT_EQ(d.cbMem->item(0)->text(), "Memory empty");
  EXPECT_EQ(d.SelectedItem(), -1);
  EXPECT_EQ(d.lbCount->text(), "0 items stored");
  // With no items, only the new-slot button (bnS2) and Button1 stay enabled.
  EXPECT_EQ(EnabledButtons(d), (std::vector<QPushButton*>{d.bnS2, d.Button1}));
  EXPECT_EQ(d.cbMem->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_FALSE(d.pn[0]->isHidden());
  EXPECT_FALSE(d.pn[1]->isHidden());
  for (int i = 2; i < 7; ++i) EXPECT_TRUE(d.pn[i]->isHidden()) << "only the two currents are shown";
}


// With the fixture's filter on, only the second stored item passes. SelectedItem therefore reports
// store index 1 although it is list row 0.
TEST_F(MemoryDialog, FilterShowingOneOfThreeTurnsTheListMoneyGreen) {
  TLnz2Mem& d = OpenFixture(true);
  ASSERT_EQ(d.cbMem->count(), 1);
  EXPECT_EQ(d.cbMem->item(0)->text(), "Argon 4+ focus");
  EXPECT_EQ(d.lbCount->text(), "3 items stored  1 items selected by filter");
  EXPECT_EQ(d.cbMem->palette().color(QPalette::Base), kMoneyGreen);
  EXPECT_EQ(d.SelectedItem(), 1);
  EXPECT_EQ(d.pn[0]->text(), "20.1250");
  EXPECT_EQ(d.pn[1]->text(), "-3.5000");
  EXPECT_EQ(d.pnDate->text(), "12/5/2026 10:30:00");

  d.Store.FilterOn = false;
  // FormShow rebuilds the list and count from the current filter flag.
  d.FormShow();
  EXPECT_EQ(d.cbMem->count(), 3);
  EXPECT_EQ(d.SelectedItem(), 0) << "the row whose values equal the working vector";
  EXPECT_EQ(d.lbCount->text(), "3 items stored");
  EXPECT_EQ(d.cbMem->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(MemoryDialog, WhenTheFilterHidesEverythingNoItemButtonActs) {
  TLnz2Mem& d = OpenFixture(true);
  d.Store.FilterText = "xenon";
  d.FormShow();
  EXPECT_EQ(d.cbMem->item(0)->text(), "Memory empty");
  EXPECT_EQ(EnabledButtons(d), (std::vector<QPushButton*>{d.bnS2, d.bnPurge, d.Button1}));
  // The responder is given no expectations.
  TScriptedResponder boxes;  // any box would fail the test
  // Tags 0, 1, 3 and 4 are sent straight to the handler, bypassing the disabled buttons. Nothing
  // is shown, nothing is removed and the dialog stays open.
  for (int tag : {0, 1, 3, 4}) d.bnGoClick(tag);
  EXPECT_EQ(d.Store.Items.size(), 3u);
  EXPECT_EQ(d.result(), 0) << "the dialog did not close";
}

TEST_F(MemoryDialog, LoadAnsweredYesEndsWith2101AndTheItemsValues) {
  TLnz2Mem& d = OpenFixture();
  Select(1);
  TScriptedResponder boxes;
  boxes.Expect("Load currents for Argon 4+ focus?", mtConfirmation, mbYes | mbNo, mrYes);
  d.bnGo->click();
  // A confirmed load ends the dialog with MemoryLoadResult and copies all seven stored values into
  // the working vector, replacing 12.5 and 8.25.
  EXPECT_EQ(d.result(), TLnz2MemoryDialogLink::MemoryLoadResult);
  const double* v = d.WorkingVector();
  EXPECT_EQ(std::vector<double>(v, v + 7), (std::vector<double>{20.125, -3.5, 0, 0, 12, 39.962, 4}));
}

TEST_F(MemoryDialog, LoadAnsweredNoClosesWithCancelAndKeepsTheVector) {
  TLnz2Mem& d = OpenFixture();
  Select(1);
  TScriptedResponder boxes;
  // Answering No closes the dialog with mrCancel rather than returning to the list.
  boxes.Expect("Load currents for Argon 4+ focus?", mrNo);
  d.bnGo->click();
  EXPECT_EQ(d.result(), mrCancel);
  EXPECT_EQ(d.WorkingVector()[0], 12.5);
}

TEST_F(MemoryDialog, NewSlotTakesTheWorkingCurrentsAndTheConfirmedBeam) {
  TLnz2Mem& d = OpenFixture();
  // A row is selected first to show that adding a slot does not move the selection.
  Select(2);
  TScriptedResponder boxes;
  boxes.ExpectPrompt("Enter name of new memory position", "Carbon 2+");
  // The beam dialog supplies values 4 to 6 of the new item, while values 0 and 1 come from the
  // working vector.
  ConfirmBeam(12, 12.0107, 2.5);
  d.bnS2->click();
  ASSERT_EQ(d.Store.Items.size(), 4u);
  const MemoryItem& item = d.Store.Items.back();
  EXPECT_EQ(item.Name, "Carbon 2+");
  EXPECT_EQ(item.Values[0], 12.5);
  EXPECT_EQ(item.Values[1], 8.25);
  EXPECT_EQ(item.Values[4], 12);
  EXPECT_NEAR(item.Values[5], 12.0107, 0.0005);
  // A charge of 2.5 is stored as 2, since a half rounds to the even integer.
  EXPECT_EQ(item.Values[6], 2) << "2.5 rounds to the even charge";
  EXPECT_TRUE(JustNow(item.Date));
  ASSERT_EQ(boxes.Prompts().size(), 1u);
  EXPECT_EQ(boxes.Prompts()[0].Caption, "Dialog");
  EXPECT_EQ(boxes.Prompts()[0].Input, "");
  EXPECT_EQ(d.SelectedItem(), 2) << "the item selected before stays selected";
  // The fourth item (index 3) is written under section "Q1 doublet_M3", and the controller
  // section's nMem rises to 4.
  EXPECT_EQ(TVqsIniFile(d.Store.FileName).ReadString("Q1 doublet_M3", "name", ""), "Carbon 2+");
  EXPECT_EQ(TVqsIniFile(d.Store.FileName).ReadInteger("Q1 doublet", "nMem", 0), 4);
}

TEST_F(MemoryDialog, NewSlotCancelledChangesNothingButRewritesTheFile) {
  TLnz2Mem& d = OpenFixture();
  TScriptedResponder boxes;
  boxes.ExpectPromptCancel("Enter name of new memory position");
  d.bnS2->click();
  EXPECT_EQ(d.Store.Items.size(), 3u);
  // Even with no item added, the file is rewritten, and the controller section's FilterOn key
  // reads "0".
  EXPECT_EQ(TVqsIniFile(d.Store.FileName).ReadString("Q1 doublet", "FilterOn", ""), "0");
}

TEST_F(MemoryDialog, UpdateInThisSlotOverwritesTheSelectedItem) {
  TLnz2Mem& d = OpenFixture();
  Select(1);
  TScriptedResponder boxes;
  boxes.Expect("Update the currents for Argon 4+ focus?", mtConfirmation, mbYes | mbNo, mrYes);
  // After the Yes, the beam dialog runs. Here it confirms energy 3, mass 1 and charge 1.
  ConfirmBeam(3, 1, 1);
  d.bnS1->click();
  const MemoryItem& item = d.Store.Items[1];
  // Updating keeps the name, takes the working currents and the new beam, and stamps the current
  // time.
  EXPECT_EQ(item.Name, "Argon 4+ focus");
  EXPECT_EQ(item.Values[0], 12.5);
  EXPECT_EQ(item.Values[6], 1);
  EXPECT_TRUE(JustNow(item.Date));
  EXPECT_EQ(d.SelectedItem(), 1);
}

TEST_F(MemoryDialog, RenameMovesTheDateToNow) {
  TLnz2Mem& d = OpenFixture();
  Select(1);
  TScriptedResponder boxes;
  boxes.ExpectPrompt("Enter new name for ..Argon 4+ focus..", "Argon 4+ final");
  d.bnRename->click();
  // The prompt opens with the old name for editing. Renaming keeps the values but moves the date
  // to now.
  EXPECT_EQ(boxes.Prompts().at(0).Input, "Argon 4+ focus") << "the old name to edit";
  EXPECT_EQ(d.Store.Items[1].Name, "Argon 4+ final");
  EXPECT_TRUE(JustNow(d.Store.Items[1].Date));
  EXPECT_EQ(d.Store.Items[1].Values[0], 20.125);
  EXPECT_EQ(d.cbMem->currentItem()->text(), "Argon 4+ final");
}

TEST_F(MemoryDialog, RemoveLeavesNothingSelected) {
  TLnz2Mem& d = OpenFixture();
  Select(2);
  TScriptedResponder boxes;
  // The first delete is answered No, the second Yes.
  boxes.Expect("Delete argon tune, old?", mtConfirmation, mbYes | mbNo, mrNo);
  d.bnDel->click();
  EXPECT_EQ(d.SelectedItem(), 2) << "answered No: nothing removed, the row stays selected";
  boxes.Expect("Delete argon tune, old?", mrYes);
  d.bnDel->click();
  EXPECT_EQ(d.Store.Items.size(), 2u);
  EXPECT_EQ(d.cbMem->count(), 2);
  EXPECT_EQ(d.SelectedItem(), -1);
  // With no selection, only the new, filter (bnPurge) and close buttons stay enabled.
  EXPECT_EQ(EnabledButtons(d), (std::vector<QPushButton*>{d.bnS2, d.bnPurge, d.Button1}));
  EXPECT_EQ(TVqsIniFile(d.Store.FileName).ReadInteger("Q1 doublet", "nMem", 0), 2);
}

TEST_F(MemoryDialog, AFileThatCannotBeWrittenIsReportedOnce) {
  // The "missing" folder is never created, so every save to this path fails.
  const QString file = MakeTestFolder("memdlg") + "/missing/Q1 doublet_MemV0100.ini";
  TLnz2Mem& d = Open(file);
  // A separate store on the same path fails the same way and supplies the exact error text that
  // the warning quotes.
  TLnz2MemStore probe("Q1 doublet", file, 7, TLnz2Regional{});
  ASSERT_FALSE(probe.SaveFile());
  TScriptedResponder boxes;
  boxes.ExpectPrompt("Enter name of new memory position", "A");
  ConfirmBeam(3, 1, 1);
  boxes.Expect("The memory file " + file + " could not be written (" + probe.WriteError() +
                   "). The stored settings are kept only until the program ends.",
               mtWarning, mbOK, mrOk);
  d.bnS2->click();
  // The second add also fails to save but shows no box, so the warning appears only once. Both
  // items stay in memory.
  boxes.ExpectPrompt("Enter name of new memory position", "B");
  ConfirmBeam(3, 1, 1);
  d.bnS2->click();
  EXPECT_EQ(d.Store.Items.size(), 2u) << "both kept in the dialog";
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(MemoryDialog, FilterDialogShowsAllWhenTickedAndCopiesBackOnOK) {
  TLnz2Mem& d = OpenFixture();
  // bnPurge opens the filter dialog. cbOn means "show all", so it is the inverse of FilterOn:
  // ticked here because the filter is off.
  WhenModal<TLnz2MemFilt>([](TLnz2MemFilt* f) {
    EXPECT_EQ(f->windowTitle(), "Lnz2MemFilt");
    EXPECT_TRUE(f->cbOn->isChecked()) << "filter off: every item shown";
    EXPECT_EQ(f->cbOn->text(), "Show all memory items");
    EXPECT_EQ(f->dtFrom->date(), QDate(2026, 12, 1));
    EXPECT_EQ(f->edFlt->text(), "argon");
    f->cbOn->setChecked(false);
    f->dtFrom->setDate(QDate(2026, 11, 1));
    f->edFlt->setText("PROTON");
    f->Button1->click();
  });
  d.bnPurge->click();
  // Unticking "show all" turns the filter on. The lower-case stored text "argon" is replaced by
  // "PROTON", which still matches "Proton 3 MeV".
  EXPECT_TRUE(d.Store.FilterOn);
  EXPECT_EQ(d.Store.DateFrom, QDate(2026, 11, 1));
  EXPECT_EQ(d.Store.FilterText, "PROTON");
  ASSERT_EQ(d.cbMem->count(), 1);
  EXPECT_EQ(d.cbMem->item(0)->text(), "Proton 3 MeV");

  // Closed by its title bar: nothing changes.
  WhenModal<TLnz2MemFilt>([](TLnz2MemFilt* f) {
    f->cbOn->setChecked(true);
    // reject discards the dialog's changes, so ticking "show all" before closing leaves FilterOn
    // true.
    f->reject();
  });
  d.bnPurge->click();
  EXPECT_TRUE(d.Store.FilterOn);
}

TEST_F(MemoryDialog, TwoControllersWithOneNameShareTheirItems) {
  const QString file = Fixture(MakeTestFolder("memdlg"));
  // Both dialogs use the same controller name and file.
  TLnz2Mem first(Owner, "Q1 doublet", file, 7, TLnz2Regional{});
  TLnz2Mem second(Owner, "Q1 doublet", file, 7, TLnz2Regional{});
  {
    TScriptedResponder boxes;
    boxes.ExpectPrompt("Enter name of new memory position", "from the first");
    ConfirmBeam(3, 1, 1);
    // tagNew sends the new-slot action straight to the handler, and the first dialog saves the
    // fourth item to the shared file.
    first.bnGoClick(TLnz2Mem::tagNew);
  }
  // Closing with Button1 ends the modal run with mrCancel. The second dialog's store then holds
  // the item the first one wrote.
  WhenModal<TLnz2Mem>([](TLnz2Mem* m) { m->Button1->click(); });
  EXPECT_EQ(second.ExecModal(), mrCancel);
  ASSERT_EQ(second.Store.Items.size(), 4u) << "the second window reads what the first one stored";
  EXPECT_EQ(second.Store.Items[3].Name, "from the first");
}
