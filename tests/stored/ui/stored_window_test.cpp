// The memory dialog and the scratchpad inside a controller window on the virtual supply.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "stored/ui/Lnz2_mem.h"
#include "stored/ui/Lnz2_pad.h"
#include "stored/ui/Lnz2_storedhooks.h"
#include "support/ui/modal_helper.h"
#include "window/ui/window_fixture.h"
#include "common/test_env.h"

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty array, so the
// startsWith check on the pad file then fails instead of matching.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StoredInWindow : public WindowFixture {
 protected:
  // The base fixture is set up first. Then each test gets its own Memory folder, the
  // stored-settings hooks are installed, and MemoryFolder is pointed at that folder. MemoryFolder
  // is set after the install.
  void SetUp() override {
    WindowFixture::SetUp();
    // The trailing slash matters, because the expected file names below are built as Folder + name
    // with no separator.
    Folder = MakeTestFolder("stored-win") + "/Memory/";
    QDir().mkpath(Folder);
    InstallStoredSettingsHooks(PsuWinHooks());
    PsuWinHooks().MemoryFolder = [this] { return Folder; };
  }
  // dynamic_cast gives null when the window holds no scratchpad or one of another type. The tests
  // assert non-null before using the result.
  TLnz2Pad* Pad() { return dynamic_cast<TLnz2Pad*>(Win->Scratchpad.get()); }
  TLnz2Mem* Memory() { return dynamic_cast<TLnz2Mem*>(Win->MemoryDialog.get()); }
  QString Folder;
};

}  // namespace

// File names are the long description plus "_MemV0100.ini" or "_scratchpad.txt". Both buttons are
// enabled only while the window is connected under computer control and the control slider is not
// at 0.
TEST_F(StoredInWindow, MemoryAndScratchpadAreUsableOnlyUnderComputerControl) {
  MakeWindow();
  EXPECT_FALSE(Win->bnMem->isEnabled());
  EXPECT_FALSE(Win->bnScratch->isEnabled());
  // Win is dropped here. The Memory() and Pad() calls below use Win again, so
  // ConnectedUnderComputerControl must have built a new connected window.
  Win.reset();
  ConnectedUnderComputerControl();
  ASSERT_NE(Memory(), nullptr);
  ASSERT_NE(Pad(), nullptr);
  EXPECT_EQ(Memory()->Store.FileName, Folder + "Q1 doublet_MemV0100.ini");
  EXPECT_EQ(Pad()->Store.FileName, Folder + "Q1 doublet_scratchpad.txt");
  EXPECT_EQ(Pad()->windowTitle(), "Q1 doublet scratchpad");
  EXPECT_TRUE(Win->bnMem->isEnabled());
  EXPECT_TRUE(Win->bnScratch->isEnabled());

  Win->tbControl->setValue(0);  // Locked
  // Refresh is called after each slider change so the button states are recomputed from it.
  Win->Refresh();
  EXPECT_FALSE(Win->bnMem->isEnabled());
  EXPECT_FALSE(Win->bnScratch->isEnabled());

  Win->tbControl->setValue(1);
  Win->Refresh();
  QTest::mouseClick(Win->bnScratch, Qt::LeftButton);
  EXPECT_TRUE(Pad()->isVisible());
  Pad()->bnHide->click();
  EXPECT_FALSE(Pad()->isVisible());
}

TEST_F(StoredInWindow, ZeroAndClosingRecordTheSettingsOnThePad) {
  ConnectedUnderComputerControl();
  const double v[7] = {12, 8, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  // Settle gives the virtual supply time to reach the 12 and 8 demanded before the read-back is
  // checked.
  Settle(400);
  ASSERT_NEAR(Win->Engine->Current[0], 12, 0.01);
  {
    // Scoped to the click, so the scripted Yes answers only the zero confirmation.
    TScriptedResponder boxes;
    boxes.Expect("Set currents to zero:  Continue?? ", mrYes);
    QTest::mouseClick(Win->bnZero, Qt::LeftButton);
  }
  ASSERT_EQ(Pad()->Store.EntryCount(), 1);
  // The pad file starts with the first row followed by a CRLF line ending.
  EXPECT_TRUE(ReadAll(Pad()->Store.FileName).startsWith(Pad()->Store.Rows[0].toLatin1() + "\r\n"));
  double noted[2];
  Pad()->Store.Selected = 0;
  ASSERT_TRUE(Pad()->Store.RecallValues(noted));
  EXPECT_NEAR(noted[0], 12, 0.002) << "the read-backs before zero";
  EXPECT_NEAR(noted[1], 8, 0.002);

  ASSERT_TRUE(Win->Definition.ZeroBeforeDisconnect);
  Win->FormCloseQuery();
  // The count of 3 is the entry from zeroing plus the two that closing adds.
  EXPECT_EQ(Pad()->Store.EntryCount(), 3) << "closing notes the settings, and once more before it zeroes";
}

// In the item vector {20, 10, 0, 0, 9, 20, 3}, index 0 and 1 become sp0 and sp1, 4 becomes
// BeamEnergy, 5 becomes IonMass and 6 becomes IonCharge.
TEST_F(StoredInWindow, LoadingAnItemSetsTheCurrentsAndTheBeam) {
  ConnectedUnderComputerControl();
  Win->BeamEnergy = 3;
  Win->IonMass = 1;
  Win->IonCharge = 1;
  // The handler is registered before the click that opens the dialog modally. Its checks and the
  // Go click run inside that modal session.
  WhenModal<TLnz2Mem>([this](TLnz2Mem* m) {
    EXPECT_NEAR(m->WorkingVector()[0], Win->Engine->Current[0], 1e-9) << "the working vector holds the read-backs";
    // Index 4 of the working vector carries the BeamEnergy of 3 set just above.
    EXPECT_EQ(m->WorkingVector()[4], 3);
    m->Store.Items.push_back(MemoryItem{"Neon 3+", {20, 10, 0, 0, 9, 20, 3}, 46000});
    m->FormShow();
    m->cbMem->setCurrentRow(0);
    TScriptedResponder boxes;
    boxes.Expect("Load currents for Neon 3+?", mrYes);
    m->bnGo->click();
  });
  QTest::mouseClick(Win->bnMem, Qt::LeftButton);
  EXPECT_EQ(Win->sp0->Value(), 20);
  EXPECT_EQ(Win->sp1->Value(), 10);
  EXPECT_EQ(Win->BeamEnergy, 9);
  EXPECT_EQ(Win->IonMass, 20);
  EXPECT_EQ(Win->IonCharge, 3);
  EXPECT_EQ(Win->Engine->Demand[0], 20);
}

TEST_F(StoredInWindow, ANameWithSlashesKeepsItsFilesInTheMemoryFolder) {
  // The long description is changed before connecting, so the store file names are built from it.
  WriteText(Def.LongDescr, "../../Q1/doublet");
  ConnectedUnderComputerControl();
  // "../../Q1/doublet" becomes "______Q1_doublet". Every dot and slash turns into '_', which keeps
  // both files directly inside Folder.
  EXPECT_EQ(Memory()->Store.FileName, Folder + "______Q1_doublet_MemV0100.ini");
  Pad()->RecordSettings();
  EXPECT_TRUE(QFile::exists(Folder + "______Q1_doublet_scratchpad.txt"));
}
