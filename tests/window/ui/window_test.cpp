// The controller window as the operator meets it, on the virtual supply.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <ostream>

#include "control/Lnz2_psuthread.h"
#include "window/Lnz2_digit.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_numdisp.h"
#include "window/Lnz2_rescale.h"
#include "window/Lnz2_spin2.h"
#include "window/ui/window_fixture.h"

namespace {

// The readback colours these tests compare: lime when settled, grey while ramping or stale, black
// for a supply whose output is off.
const QColor kLime(0, 255, 0), kGrey(128, 128, 128), kBlack(0, 0, 0);

// Digit indices count from the left. A positive direction clicks "+". Shift makes the step five
// units of that digit.
void ClickDigit(TLnz2Spinner* s, int digit, int direction, bool shift = false) {
  TLnz2Spin2* d = s->sp2[digit];
  QTest::mouseClick(direction > 0 ? d->bnUp : d->bnDn, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
}

// Both are checked: a locked spinner disables its buttons while the spinner itself may stay
// enabled.
bool ButtonsUsable(TLnz2Spinner* s) { return s->isEnabled() && s->sp2[0]->bnUp->isEnabled(); }

using ControllerWindow = WindowFixture;

TEST_F(ControllerWindow, NewWindowIsLockedAndDisconnected) {
  WriteText(Def.PSU1Name, "Left");
  MakeWindow();
  EXPECT_EQ(Win->windowTitle(), "Q1 doublet");
  EXPECT_EQ(Win->sp0->Caption(), "Left");
  EXPECT_EQ(Win->sp2->Caption(), "Strength");
  EXPECT_EQ(Win->sp3->Caption(), "Astigmatism (%)");
  EXPECT_TRUE(Win->Locked());
  // The third digit's "+" stands for every digit button of each spinner.
  for (TLnz2Spinner* s : Win->Spinners) EXPECT_FALSE(s->sp2[2]->bnUp->isEnabled());
  for (QPushButton* b : {Win->bnMem, Win->bnZero, Win->bnRescale, Win->bnScratch}) EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(Win->gbControl->isEnabled());
  EXPECT_TRUE(Win->gbOutput->isHidden()) << "the QX-405e family has no output switch";
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->ledOn->IsOn());
}

TEST_F(ControllerWindow, BrukerShowsPowerBoxAndAmpsAstigmatism) {
  Def.CtrlType = ctBruker;
  Def.AstigIsAmps = true;
  MakeWindow();
  EXPECT_FALSE(Win->gbOutput->isHidden());
  EXPECT_EQ(Win->sp3->Caption(), "Astigmatism (A)");
  // The maximum stays 99.999 in ampere mode.
  EXPECT_DOUBLE_EQ(Win->sp3->Max(), 99.999) << "ampere spinners count on the scale they show";
  // Layout: the memory row starts below both columns and the window holds everything.
  EXPECT_GE(Win->gbMem->y(), Win->gbControl->y() + Win->gbControl->height());
  // The window's width is the settings box's right edge plus a 3-pixel margin.
  EXPECT_EQ(Win->width(), Win->gbSettings->x() + Win->gbSettings->width() + 3);
}

TEST_F(ControllerWindow, ConnectButtonConnectsAndLogsWithTheWholeDescription) {
  MakeWindow();
  TScriptedResponder dialogs;
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  ASSERT_EQ(dialogs.Notices().size(), 1u);
  EXPECT_EQ(dialogs.Notices()[0].Title, "Connecting");
  EXPECT_EQ(dialogs.Notices()[0].Message, "Please wait...");
  EXPECT_FALSE(dialogs.Notices()[0].Open) << "the notice goes once the window is refreshed";
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_EQ(Count("Connected to Q1 doublet"), 1);
  EXPECT_EQ(Win->bnConnect->text(), "Disconnect");
  EXPECT_TRUE(Win->ledOn->IsOn());
  EXPECT_TRUE(Win->gbControl->isEnabled());
  EXPECT_TRUE(Win->tmDraw->isActive());
}

TEST_F(ControllerWindow, ConnectFailureShowsOneBoxWithTheCauseAfterTheNotice) {
  Def.ConnectType = connSerial;
  WriteText(Def.COM1, "/dev/ttyS0");
  Ports.Ports[0]->OpenResult = false;
  MakeWindow();
  TScriptedResponder dialogs;
  // Then runs when the box is shown, so it can check that the "Connecting" notice was already
  // closed at that moment.
  dialogs.Expect("Problem connecting to Q1 doublet: the port could not be opened", mtWarning, mbOK, mrOk).Then([&] {
    ASSERT_EQ(dialogs.Notices().size(), 1u);
    EXPECT_FALSE(dialogs.Notices()[0].Open) << "the notice is gone before the box";
  });
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  // Pending of 0 means the one expected box was shown and answered.
  EXPECT_EQ(dialogs.Pending(), 0);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_EQ(Count("Problem connecting to Q1 doublet: the port could not be opened"), 1);
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->tmDraw->isActive());
}

// Track bar positions, going by the cases: 0 is Locked, 1 is Computer, 2 is Manual.
struct TrackCase {
  const char* situation;
  int from, to;
  bool lockedAfter;
  const char* sentMode;  // " LOCAL" or " REMOTE" for both supplies, nullptr for nothing
};
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.situation; }

class TrackBar : public WindowFixture, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackBar, OperatorMoveSetsLockAndControlMode) {
  const TrackCase& c = GetParam();
  MakeWindow();
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  // The starting position is set and the log cleared first, so only the move under test is
  // checked. Each move that sends anything sends PSU1 before PSU2.
  Win->tbControl->setValue(c.from);
  Log.Lines.clear();
  Win->tbControl->setValue(c.to);
  EXPECT_EQ(Win->Locked(), c.lockedAfter) << c.situation;
  EXPECT_EQ(Win->LastTrackPosition, c.to);
  EXPECT_EQ(Win->sp0->Locked(), c.lockedAfter);
  if (c.sentMode) {
    EXPECT_EQ(Log.Lines, (QStringList{QString("Q1 doublet: PSU1") + c.sentMode, QString("Q1 doublet: PSU2") + c.sentMode}))
        << c.situation;
  } else {
    EXPECT_TRUE(Log.Lines.isEmpty()) << c.situation;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, TrackBar,
    ::testing::Values(TrackCase{"Locked to Manual keeps the window locked", 0, 2, true, " LOCAL"},
                      TrackCase{"Locked to Computer unlocks", 0, 1, false, " REMOTE"},
                      TrackCase{"Computer to Locked locks and stays remote", 1, 0, true, " REMOTE"},
                      TrackCase{"Manual to Computer", 2, 1, false, " REMOTE"}));

// A position set by Refresh updates LastTrackPosition but sends no LOCAL or REMOTE. The next
// operator move is then judged from 0.
TEST_F(ControllerWindow, RefreshMovesTheTrackBarWithoutSendingAnything) {
  ConnectedUnderComputerControl();
  // The window is locked through SetLocked while both supplies stay remote.
  Win->SetLocked(true);
  Log.Lines.clear();
  Win->Refresh();
  EXPECT_EQ(Win->tbControl->value(), 0);
  EXPECT_EQ(Win->LastTrackPosition, 0);
  EXPECT_TRUE(Win->ledLock->IsOn());
  EXPECT_FALSE(Win->ledRem->IsOn());
  EXPECT_TRUE(Log.Lines.isEmpty()) << Log.Lines.join(" / ").toStdString();
  EXPECT_FALSE(Win->gbMem->isEnabled()) << "memory and scaling only under computer control";
}

TEST_F(ControllerWindow, ComputerControlShowsAquaLampAndEnablesCommands) {
  ConnectedUnderComputerControl();
  EXPECT_EQ(Win->tbControl->value(), 1);
  EXPECT_TRUE(Win->ledRem->IsOn());
  EXPECT_FALSE(Win->ledMan->IsOn());
  EXPECT_TRUE(Win->gbMem->isEnabled());
  EXPECT_TRUE(Win->bnZero->isEnabled());
  EXPECT_TRUE(Win->bnRescale->isEnabled());
  EXPECT_FALSE(Win->bnMem->isEnabled()) << "no memory dialog in this program yet";
  EXPECT_TRUE(ButtonsUsable(Win->sp0));
  EXPECT_TRUE(ButtonsUsable(Win->sp2));
}

TEST_F(ControllerWindow, OutputButtonsSwitchTheSupplyOfTheirRow) {
  MakeWindow();
  // The power box is disabled while disconnected; a press that still arrives (the link was just
  // lost) sends nothing.
  EXPECT_FALSE(Win->AbColBitBtn4->isEnabled());
  // Calls the handler with the button's Tag, as a press arriving while the box is disabled would.
  // The Tag selects the row and the action.
  Win->bnSwOnClick(Win->AbColBitBtn4->property("Tag").toInt());
  EXPECT_TRUE(Log.Lines.isEmpty());
  EXPECT_TRUE(Win->tmDraw->isActive()) << "the refresh timer runs after any output button";
  Win->tmDraw->stop();

  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  Log.Lines.clear();
  Win->AbColBitBtn4->click();
  Win->AbColBitBtn2->click();
  // Button 4 switches PSU2 on and button 2 switches PSU1 off, in the order they were clicked.
  EXPECT_EQ(Log.Lines, (QStringList{"Q1 doublet: PSU2ON", "Q1 doublet: PSU1OFF"}));
  EXPECT_EQ(Win->Engine->Sim.SimRequestedOut[1], 1);
  EXPECT_EQ(Win->Engine->Sim.SimRequestedOut[0], 0);
  EXPECT_TRUE(Win->tmDraw->isActive());
}

TEST_F(ControllerWindow, ZeroAnsweredNoChangesNothing) {
  int records = 0;
  PsuWinHooks().MakeScratchpad = [&](TLnz2SettingsTarget&) { return std::make_unique<CountingPad>(&records); };
  ConnectedUnderComputerControl();
  const double v[7] = {12, 8, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Log.Lines.clear();
  TScriptedResponder boxes;
  boxes.Expect("Set currents to zero:  Continue?? ", mtConfirmation, mbYes | mbNo, mrNo);
  QTest::mouseClick(Win->bnZero, Qt::LeftButton);
  EXPECT_TRUE(Log.Lines.isEmpty());
  EXPECT_EQ(records, 0);
  EXPECT_DOUBLE_EQ(Win->sp0->Value(), 12);
}

TEST_F(ControllerWindow, ZeroAnsweredYesRecordsThenZeroes) {
  int records = 0;
  PsuWinHooks().MakeScratchpad = [&](TLnz2SettingsTarget&) { return std::make_unique<CountingPad>(&records); };
  ConnectedUnderComputerControl();
  const double v[7] = {12, 8, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Log.Lines.clear();
  TScriptedResponder boxes;
  // On Yes, the scratchpad records the settings once before both currents are zeroed.
  boxes.Expect("Set currents to zero:  Continue?? ", mtConfirmation, mbYes | mbNo, mrYes);
  QTest::mouseClick(Win->bnZero, Qt::LeftButton);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(Log.Lines.last(), "Q1 doublet: Current = 0.000, 0.000");
  for (TLnz2Spinner* s : Win->Spinners) EXPECT_EQ(s->Value(), 0);
  EXPECT_EQ(Win->Engine->Sim.SimTarget[0], 0);
}

TEST_F(ControllerWindow, CurrentSpinnerStepSendsTheCurrent) {
  ConnectedUnderComputerControl();
  // Shift on digit 1 adds five amperes: 00.000 becomes 05.000.
  ClickDigit(Win->sp1, 1, +1, true);  // Shift: five amperes
  EXPECT_NEAR(Win->Engine->Demand[1], 5.0, 1e-3);
  EXPECT_EQ(Win->LastChanged, 1);
  // Refresh recomputes the strength page from the currents: (0 + 5) / 2 = 2.5. It also clears
  // LastChanged back to -1.
  Win->Refresh();  // the strength page follows
  EXPECT_NEAR(Win->sp2->Value(), 2.5, 1e-9);
  EXPECT_NEAR(Win->sp3->Value(), -200.0, 1e-9) << "percent of the strength: (0 - 5) * 100 / 2.5";
  EXPECT_EQ(Win->LastChanged, -1);
}

// The digits say what is sent, whatever the supply's range; a step the range cannot take is
// refused and the digits stay as they were.
TEST_F(ControllerWindow, CurrentStepSendsTheShownValueOrIsRefusedOutsideTheSupplyRange) {
  // A sent of 0 stands for "nothing sent": the demand must then equal its value before the click.
  struct Case { double iMin, iMax; int digit; bool shift; double sent; double shown; };
  const Case cases[] = {
      {0, 10, 1, false, 1.0, 1.0},     // 01.000 on a 10 A supply is 1 A, not 0.1 A
      {0, 10, 0, false, 10.0, 10.0},   // 10.000 shown: 10 A
      {0, 10, 0, true, 0.0, 0.0},      // 50.000 asked of a 10 A supply: refused, nothing sent
      {-5, 5, 1, false, -4.0, -4.0},   // bipolar: the digits start at the supply's -5 A, signed
      {0, 200, 1, true, 50.0, 50.0},   // a 200 A supply has three integer digits
      {1, 10, 4, false, 1.001, 1.001}, // from the supply's 1 A up one count (never below iMin)
  };
  // Each case builds a new window, because iMin and iMax are taken from Def when the window is
  // made. It is reset at the end of each pass.
  for (const Case& c : cases) {
    Def.iMin = c.iMin;
    Def.iMax = c.iMax;
    ConnectedUnderComputerControl();
    const double before = Win->Engine->Demand[0];
    ClickDigit(Win->sp0, c.digit, +1, c.shift);
    const double sent = c.sent == 0 ? before : c.sent;
    EXPECT_DOUBLE_EQ(Win->Engine->Demand[0], sent) << c.iMin << ".." << c.iMax << " digit " << c.digit;
    EXPECT_NEAR(Win->sp0->Value(), c.shown, 1e-9) << c.iMin << ".." << c.iMax << " digit " << c.digit;
    Win.reset();
  }
}

struct StrengthCase {
  const char* situation;
  bool amps;
  double S, A;             // set values shown on the strength page
  int spinner, digit, direction;
  double I1, I2;           // sent (0, 0: nothing sent)
  bool refused = false;    // the step would take a current outside iMin..iMax
};
void PrintTo(const StrengthCase& c, std::ostream* os) { *os << c.situation; }

class StrengthAstig : public WindowFixture, public ::testing::WithParamInterface<StrengthCase> {};

// In amps mode I1 = S + A / 2 and I2 = S - A / 2. Strength 10 to 11 with A = 2 gives 12 and 10. In
// percent mode I1 = S * (1 + A / 200): S = 11 with A = 20 gives 12.1 and 9.9.
TEST_P(StrengthAstig, StepSendsBothCurrentsWithinZeroAndIMax) {
  const StrengthCase& c = GetParam();
  Def.AstigIsAmps = c.amps;
  ConnectedUnderComputerControl();
  Win->pgc->setCurrentIndex(1);
  Win->sp2->SetValue(c.S);
  Win->sp3->SetValue(c.A);
  const double shown = Win->Spinners[c.spinner]->Value();
  ClickDigit(Win->Spinners[c.spinner], c.digit, c.direction);
  EXPECT_NEAR(Win->Engine->Demand[0], c.I1, 2e-3) << c.situation;
  EXPECT_NEAR(Win->Engine->Demand[1], c.I2, 2e-3) << c.situation;
  // A refused step leaves the spinner's value and LastChanged untouched.
  if (c.refused) {
    EXPECT_EQ(Win->Spinners[c.spinner]->Value(), shown) << c.situation;
    EXPECT_EQ(Win->LastChanged, -1);
  } else {
    EXPECT_EQ(Win->LastChanged, c.spinner);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StrengthAstig,
    ::testing::Values(
        StrengthCase{"amps: strength up one ampere", true, 10, 2, 2, 1, +1, 12, 10},
        StrengthCase{"amps: astigmatism up one ampere", true, 10, 2, 3, 1, +1, 11.5, 8.5},
        StrengthCase{"amps: astigmatism that would take I2 below iMin is refused", true, 1, 2, 3, 1, +1, 0, 0, true},
        StrengthCase{"percent: strength up", false, 10, 20, 2, 1, +1, 12.1, 9.9},
        StrengthCase{"percent: astigmatism up ten percent", false, 10, 20, 3, 1, +1, 11.5, 8.5},
        StrengthCase{"percent: strength step that would take I1 above iMax is refused", false, 89, 30, 2, 1, +1, 0, 0,
                     true}));

TEST_F(ControllerWindow, StrengthStepUpdatesTheCurrentsPageAtTheNextRefresh) {
  Def.AstigIsAmps = true;
  ConnectedUnderComputerControl();
  Win->sp2->SetValue(10);
  Win->sp3->SetValue(2);
  ClickDigit(Win->sp2, 1, +1);
  Win->Refresh();
  // S = 11 and A = 2 A reach the currents page only at Refresh: 12 and 10.
  EXPECT_NEAR(Win->sp0->Value(), 12, 1e-9);
  EXPECT_NEAR(Win->sp1->Value(), 10, 1e-9);
}

TEST_F(ControllerWindow, ReadbackGreyWithArrowWhileRampingLimeWhenSettled) {
  ConnectedUnderComputerControl();
  const double v[7] = {3, 0, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  // After 5 ticks of 10 ms the 3 A ramp is still rising, so Ramp[0] is 1 and only the up arrow
  // shows.
  Settle(5);
  EXPECT_EQ(Win->Engine->Ramp[0], 1);
  EXPECT_EQ(Win->sp0->ReadbackColor(), kGrey);
  EXPECT_TRUE(Win->sp0->ldUp->isVisibleTo(Win.get()));
  EXPECT_FALSE(Win->sp0->ldDn->isVisibleTo(Win.get()));
  // The readback keeps its last settled value, 0, until the ramp ends.
  EXPECT_EQ(Win->sp0->Readback(), 0) << "the last steady value stays while ramping";
  EXPECT_EQ(Win->sp2->ReadbackColor(), kGrey);
  EXPECT_EQ(Win->sp1->ReadbackColor(), kLime);

  Settle(20);
  EXPECT_EQ(Win->Engine->Ramp[0], 0);
  EXPECT_EQ(Win->sp0->ReadbackColor(), kLime);
  EXPECT_FALSE(Win->sp0->ldUp->isVisibleTo(Win.get()));
  EXPECT_NEAR(Win->sp0->Readback(), 3, 2e-3);
  EXPECT_EQ(Win->sp0->vReadback->Text(), "3.000") << "register 1966 of 65535 is 2.99985 A";
  EXPECT_NEAR(Win->sp2->Readback(), Win->sp0->Readback() / 2, 1e-9);
  // With I2 = 0 the strength is I1 / 2, so the astigmatism percent is I1 * 100 / (I1 / 2) = 200.
  EXPECT_NEAR(Win->sp3->Readback(), 200, 1e-9) << "percent: (I1 - 0) * 100 / (I1 / 2)";

  // Down again: left arrow.
  const double w[7] = {1, 0, 0, 0, 0, 0, 0};
  // A lower target shows the down arrow instead.
  Win->ApplySettings(w, 2);
  Settle(3);
  EXPECT_TRUE(Win->sp0->ldDn->isVisibleTo(Win.get()));
  EXPECT_FALSE(Win->sp0->ldUp->isVisibleTo(Win.get()));
}

TEST_F(ControllerWindow, OutputOffBlacksOutItsSupplyAndTheStrengthPage) {
  ConnectedUnderComputerControl();
  // Row 1's "Off" darkens supply 1 and both strength-page spinners, since each depends on both
  // currents. Supply 2 stays usable.
  Win->AbColBitBtn2->click();  // row 1 "Off"
  Settle(12);
  EXPECT_FALSE(Win->Engine->OutputOn[0]);
  EXPECT_FALSE(Win->sp0->isEnabled());
  EXPECT_EQ(Win->sp0->ReadbackColor(), kBlack);
  EXPECT_FALSE(Win->sp2->isEnabled());
  EXPECT_FALSE(Win->sp3->isEnabled());
  EXPECT_EQ(Win->sp2->ReadbackColor(), kBlack);
  EXPECT_EQ(Win->sp3->ReadbackColor(), kBlack);
  EXPECT_TRUE(Win->sp1->isEnabled());
  EXPECT_FALSE(Win->ldOn1->IsOn());
  EXPECT_TRUE(Win->ldOn2->IsOn());
}

TEST_F(ControllerWindow, PercentModeWithZeroCurrentsShowsZeroAstigmatism) {
  ConnectedUnderComputerControl();
  // With both currents 0 the strength is 0; the percent shows 0 rather than a division by zero.
  Win->Refresh();
  EXPECT_EQ(Win->sp3->Readback(), 0);
  EXPECT_EQ(Win->sp3->vReadback->Text(), "0.000");
}

TEST_F(ControllerWindow, DisconnectButtonZeroesAllEightDisplaysButSendsNoCurrents) {
  ConnectedUnderComputerControl();
  const double v[7] = {4, 2, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Settle(40);
  ASSERT_GT(Win->sp0->Readback(), 3.9);
  Log.Lines.clear();
  // Disconnecting zeroes the displays only; no "Current =" line means no zero was sent to the
  // supplies.
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  for (TLnz2Spinner* s : Win->Spinners) {
    EXPECT_EQ(s->Value(), 0);
    EXPECT_EQ(s->Readback(), 0);
    EXPECT_TRUE(s->Locked());
  }
  EXPECT_FALSE(Log.Lines.join("\n").contains("Current ="));
  EXPECT_TRUE(Log.Lines.contains("Disconnected from Q1 doublet"));
  // The track bar goes to 2 with every control lamp off.
  EXPECT_EQ(Win->tbControl->value(), 2);
  EXPECT_FALSE(Win->ledMan->IsOn() || Win->ledRem->IsOn() || Win->ledLock->IsOn());
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->gbControl->isEnabled());
}

// Under computer control with the default zero option, closing records the scratchpad first. It
// then zeroes supply 1 (0, 2) before both (0, 0), and only then closes and frees the engine.
TEST_F(ControllerWindow, ClosingZeroesRemoteSuppliesBeforeDisconnecting) {
  int records = 0;
  PsuWinHooks().MakeScratchpad = [&](TLnz2SettingsTarget&) { return std::make_unique<CountingPad>(&records); };
  ConnectedUnderComputerControl();
  const double v[7] = {4, 2, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Log.Lines.clear();
  Win->close();
  EXPECT_EQ(Log.Lines, (QStringList{"Q1 doublet: Current = 0.000, 2.000", "Q1 doublet: Current = 0.000, 0.000",
                                    "Q1 doublet window closed"}));
  EXPECT_GE(records, 1);
  EXPECT_EQ(Win->Engine, nullptr);
}

TEST_F(ControllerWindow, ClosingUnderManualControlDoesNotZero) {
  MakeWindow();
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  // The lamp ... comes up under local control, so the close zeroes nothing.
  Settle(12);  // the virtual QX-405e comes up local
  Log.Lines.clear();
  Win->close();
  EXPECT_EQ(Log.Lines, (QStringList{"Q1 doublet window closed"}));
}

TEST_F(ControllerWindow, ClosingWithoutZeroOptionOnlyDisconnects) {
  Def.ZeroBeforeDisconnect = false;
  ConnectedUnderComputerControl();
  Log.Lines.clear();
  Win->close();
  EXPECT_EQ(Log.Lines, (QStringList{"Q1 doublet window closed"}));
}

TEST_F(ControllerWindow, ClosingANeverConnectedWindowLogsOnlyItsName) {
  MakeWindow();
  Win->close();
  EXPECT_EQ(Log.Lines, (QStringList{"Q1 doublet window closed"}));
  EXPECT_EQ(Win->Engine, nullptr);
  // Refresh on a window whose engine is gone leaves the button reading "Connect".
  Win->Refresh();  // a closed window still refreshes safely
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
}

// Queued set commands (real supplies) must leave before the close disconnects.
TEST_F(ControllerWindow, ClosingSendsTheQueuedZeroCommandsToASerialSupply) {
  Def.ConnectType = connSerial;
  WriteText(Def.COM1, "/dev/ttyS0");
  MakeWindow();
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  ASSERT_TRUE(Win->Engine->IsConnected(3));
  // The timer is stopped so no refresh or poll adds writes after the forced reply.
  Win->tmDraw->stop();
  // A status reply with both supplies marked R is what makes the window treat them as remote, so
  // the close zeroes them.
  Win->Engine->ProcessReply("S Ok Version 2.1 Build 0123 PSU1 R,6553,N, PSU2 R,3276,N, Slow 5, Fast 50, Switch 1,");
  ASSERT_FALSE(Win->Engine->Local[0] || Win->Engine->Local[1]);
  Win->close();
  const auto& written = Ports.Ports[0]->Written;
  ASSERT_GE(written.size(), 2u);
  // The zero commands are the last two writes, and the port is closed only after them.
  EXPECT_EQ(written[written.size() - 2], "G1,0\n");
  EXPECT_EQ(written[written.size() - 1], "G2,0\n");
  EXPECT_FALSE(Ports.Ports[0]->Open);
}

TEST_F(ControllerWindow, ApplySettingsTakesTheBeamOnlyWithSevenPositiveValues) {
  ConnectedUnderComputerControl();
  Win->BeamEnergy = 3;
  Win->IonMass = 1;
  Win->IonCharge = 1;
  const double two[7] = {1.23456, 2, 0, 0, 9, 9, 9};
  // With a count of 2 the beam entries are ignored. The spinner shows 1.235, and the strength is
  // (1.235 + 2) / 2 = 1.6175, shown as 1.618.
  Win->ApplySettings(two, 2);
  EXPECT_EQ(Win->BeamEnergy, 3);
  EXPECT_DOUBLE_EQ(Win->sp0->Value(), 1.235) << "shown to the spinner's resolution";
  EXPECT_DOUBLE_EQ(Win->Engine->Demand[0], 1.23456) << "sent as given";
  EXPECT_NEAR(Win->sp2->Value(), 1.618, 1e-9);
  const double seven[7] = {1, 2, 0, 0, 12, 0, -2};
  // With a count of 7, energy 12 is taken. Mass 0 and charge -2 are not positive, so both keep
  // their old value 1.
  Win->ApplySettings(seven, 7);
  EXPECT_EQ(Win->BeamEnergy, 12);
  EXPECT_EQ(Win->IonMass, 1);
  EXPECT_EQ(Win->IonCharge, 1);
}

TEST_F(ControllerWindow, StrengthPageTakesTheReadbacksAsSetValues) {
  ConnectedUnderComputerControl();
  const double v[7] = {6, 4, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Settle(60);
  Win->sp0->SetValue(1);  // a set display that no longer matches the supply
  // Opening the strength page copies the readbacks into the set values and stores page index 1 as
  // ControlStyle.
  Win->pgc->setCurrentIndex(1);
  EXPECT_EQ(Win->Definition.ControlStyle, 1);
  EXPECT_NEAR(Win->sp0->Value(), Win->sp0->Readback(), 5e-4);
  Win->pgc->setCurrentIndex(0);
  EXPECT_EQ(Win->Definition.ControlStyle, 0);
}

TEST_F(ControllerWindow, ConnectOnStartupBoxSavesOnlyOnOperatorChange) {
  int saves = 0;
  PsuWinHooks().SaveConfiguration = [&] { ++saves; };
  Def.ConnectOnStartup = true;
  MakeWindow();
  // Ticking the box from the definition while the window is built saves nothing. Only the later
  // change by the operator saves, once.
  EXPECT_TRUE(Win->cbConnAuto->isChecked());
  EXPECT_EQ(saves, 0);
  Win->cbConnAuto->setChecked(false);
  EXPECT_FALSE(Win->Definition.ConnectOnStartup);
  EXPECT_EQ(saves, 1);
}

TEST_F(ControllerWindow, AutoConnectFollowsTheDefinition) {
  MakeWindow();
  EXPECT_FALSE(Win->AutoConnect());
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  Win->Definition.ConnectOnStartup = true;
  EXPECT_TRUE(Win->AutoConnect());
}

TEST_F(ControllerWindow, ThreadModeConnectStartsAndDisconnectStopsThePollThread) {
  Def.PollingMode = pmThread;
  MakeWindow();
  ASSERT_TRUE(Win->ConnectController());
  ASSERT_NE(Win->PollThread, nullptr);
  const int ticks = Win->Engine->Sim.SimTicks;
  // The virtual supply's tick count rises during the wait only if the thread polls the engine.
  QTest::qWait(300);
  EXPECT_GT(Win->Engine->Sim.SimTicks, ticks) << "the thread had the engine polled";
  EXPECT_TRUE(Win->DisconnectController());
  EXPECT_EQ(Win->PollThread, nullptr);
}

TEST_F(ControllerWindow, ClosingAfterAFailedThreadModeConnectStopsTheThreadFirst) {
  Def.PollingMode = pmThread;
  Def.ConnectType = connSerial;
  WriteText(Def.COM1, "/dev/ttyS0");
  Ports.Ports[0]->OpenResult = false;
  MakeWindow();
  EXPECT_FALSE(Win->ConnectController());
  // The poll thread exists even though the port failed to open. Closing must stop it before the
  // engine is freed.
  ASSERT_NE(Win->PollThread, nullptr) << "started all the same";
  QTest::qWait(120);
  Win->close();
  EXPECT_EQ(Win->PollThread, nullptr);
  EXPECT_EQ(Win->Engine, nullptr);
  QTest::qWait(120);  // a thread still running would now poll a deleted engine
}

TEST_F(ControllerWindow, WindowDisabledByTheEngineKeepsItsReadbackColours) {
  ConnectedUnderComputerControl();
  // Disabling the whole window, as the engine may do, must not darken the readbacks.
  Win->SetOwnerEnabled(false);  // as around a Heinzinger control switch
  Win->Refresh();
  EXPECT_EQ(Win->sp2->ReadbackColor(), kLime);
  EXPECT_EQ(Win->sp3->ReadbackColor(), kLime);
  Win->SetOwnerEnabled(true);
}

TEST_F(ControllerWindow, EditedDefinitionReconnectsOnlyForConnectionChanges) {
  MakeWindow();
  TCtrlDef edited = Def;
  WriteText(edited.LongDescr, "Q1 renamed");
  // A new description alone neither needs a reconnect nor connects.
  Win->ApplyDefinition(edited);
  EXPECT_FALSE(Win->ReconnectNeeded);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  edited.ConnectType = connVirtual;
  // A changed port counts as a connection change even on the virtual supply. Applying it connects
  // the window.
  WriteText(edited.COM1, "COM7");
  Win->ApplyDefinition(edited);
  EXPECT_TRUE(Win->ReconnectNeeded);
  EXPECT_TRUE(Win->Engine->IsConnected(3));
}

TEST_F(ControllerWindow, NetworkDataReachesTheEngineUpToTheFirstZeroByte) {
  auto* net = new TFakeNetLink;
  // The window takes ownership of net through the unique_ptr, so the test keeps only a raw pointer
  // to it.
  PsuWinHooks().MakeNetLink = [net] { return std::unique_ptr<TNetLink>(net); };
  Def.ConnectType = connEthernet;
  MakeWindow();
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  ASSERT_TRUE(Win->Engine->IsConnected(3));
  // The first line sent on connecting.
  EXPECT_EQ(net->Lines.front(), "PWR 3276,3276,16000\n");
  Win->Engine->AwaitingReply = true;
  const std::string reply = "S Ok Version 2.1 Build 0123 PSU1 R,32768,N, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,";
  // Everything after the zero byte is dropped. Register[0] is 32768, from the first reply, not the
  // 1 that follows the zero.
  net->OnDataAvailable(reply + std::string(1, '\0') + "PSU1 R,1,N,");
  EXPECT_FALSE(Win->Engine->AwaitingReply);
  EXPECT_EQ(Win->Engine->Register[0], 32768u);
  EXPECT_TRUE(Win->Engine->Local[1]);
  EXPECT_EQ(Win->sp0->ReadbackColor(), kLime) << "the engine refreshed the window";
}

TEST_F(ControllerWindow, SerialLineEndHandsTheReplyToTheEngine) {
  Def.ConnectType = connSerial;
  Def.RS232Mode = rmBackground;
  WriteText(Def.COM1, "/dev/ttyS0");
  MakeWindow();
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  ASSERT_TRUE(Win->Engine->IsConnected(3));
  Ports.Ports[0]->Received = "S Ok Version 2.1 Build 0123 PSU1 R,6553,N, PSU2 R,3276,N, Slow 5, Fast 50, Switch 1,\n";
  Win->Engine->AwaitingReply = true;
  // In background mode a line end on the port hands the received reply to the engine.
  Win->LinkLine(80, 0);
  EXPECT_FALSE(Win->Engine->AwaitingReply);
  EXPECT_EQ(Win->Engine->Register[1], 3276u);
  // Losing port 0 disconnects the window.
  Win->LinkLost(0);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
}

TEST_F(ControllerWindow, RescaleAsksWithFourDecimalsAndAppliesOnYes) {
  ConnectedUnderComputerControl();
  Win->BeamEnergy = 3;
  Win->IonMass = 1;
  Win->IonCharge = 1;
  Win->Engine->Current[0] = 10;  // read-backs as the supply reports them
  Win->Engine->Current[1] = 20;
  TScriptedResponder boxes;
  // Currents are scaled by the square root of the energy ratio: sqrt(12 / 3) = 2, so 10 and 20
  // become 20 and 40. The two expected boxes are answered No, then Yes.
  boxes.Expect("New currents: 20.0000, 40.0000.  Set these?", mtConfirmation, mbYes | mbNo, mrNo);
  boxes.Expect("New currents: 20.0000, 40.0000.  Set these?", mtConfirmation, mbYes | mbNo, mrYes);
  bool stayedOpen = false;
  // Runs inside the modal dialog's event loop, once the dialog is up.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TLnz2Rescale*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Rescale to new beam");
    dlg->edE1->setText("12");
    QTest::mouseClick(dlg->Button1, Qt::LeftButton);  // answered No
    // Answering No leaves the dialog open for another try.
    stayedOpen = dlg->isVisible();
    QTest::mouseClick(dlg->Button1, Qt::LeftButton);  // answered Yes
  });
  QTest::mouseClick(Win->bnRescale, Qt::LeftButton);
  EXPECT_TRUE(stayedOpen);
  EXPECT_NEAR(Win->Engine->Demand[0], 20, 1e-9);
  EXPECT_NEAR(Win->Engine->Demand[1], 40, 1e-9);
  EXPECT_EQ(Win->BeamEnergy, 12);
  EXPECT_DOUBLE_EQ(Win->sp1->Value(), 40);
}

TEST_F(ControllerWindow, RescaleOutOfRangeWarnsAndChangesNothing) {
  ConnectedUnderComputerControl();
  Win->BeamEnergy = 3;
  Win->IonMass = 1;
  Win->IonCharge = 1;
  // Doubling 60 A to 120 A goes out of range: a warning, no command, no new beam.
  Win->Engine->Current[0] = 60;
  TLnz2Rescale dlg(*Win, 0);
  dlg.edE1->SetValue(12);
  TScriptedResponder boxes;
  boxes.Expect("New current out of range", mtWarning, mbOK, mrOk);
  Log.Lines.clear();
  dlg.Button1Click();
  EXPECT_TRUE(Log.Lines.isEmpty());
  EXPECT_EQ(Win->BeamEnergy, 3);
}

TEST_F(ControllerWindow, ConfirmationModeOnlyConfirmsTheBeam) {
  MakeWindow();
  Win->BeamEnergy = 2;
  // Mode 1 only confirms the beam: the currents box and Button2 are hidden.
  TLnz2Rescale dlg(*Win, 1);
  EXPECT_EQ(dlg.windowTitle(), "Confirm beam parameters");
  EXPECT_TRUE(dlg.GroupBox1->isHidden());
  EXPECT_TRUE(dlg.Button2->isHidden());
  EXPECT_EQ(dlg.Button1->text(), "Confirm");
  dlg.edE1->setText("5.5");
  dlg.Button1Click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.NewBeam().Energy, 5.5);
}

TEST_F(ControllerWindow, BeamKeepsItsFullPrecisionThroughRescaleAndConfirmation) {
  MakeWindow();
  Win->BeamEnergy = 0.1234567;
  Win->IonMass = 1.00794;
  Win->IonCharge = 1;
  for (int mode : {0, 1}) {
    TLnz2Rescale dlg(*Win, mode);
    // The edit shows the mass rounded, but NewBeam keeps the full value until the operator types a
    // new one.
    EXPECT_EQ(dlg.edM1->text(), "1.008") << "shown rounded to its format";
    EXPECT_EQ(dlg.NewBeam().Mass, 1.00794) << "but taken whole";
    EXPECT_EQ(dlg.NewBeam().Energy, 0.1234567);
    dlg.edM1->setText("4.0026");
    EXPECT_EQ(dlg.NewBeam().Mass, 4.0026) << "what the operator types counts as typed";
  }
}

TEST_F(ControllerWindow, SteadyRefreshRepaintsNothing) {
  ConnectedUnderComputerControl();
  const double v[7] = {6, 4, 0, 0, 0, 0, 0};
  Win->ApplySettings(v, 2);
  Settle(60);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
  // With the draw timer stopped, only the explicit poll and refresh below can cause paints.
  Win->tmDraw->stop();
  QApplication::processEvents();
  struct Counter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++Paints;
      return false;
    }
  } counter;
  // Every child widget is watched, so any repaint at all fails the test.
  for (QWidget* w : Win->findChildren<QWidget*>()) w->installEventFilter(&counter);
  for (int k = 0; k < 10; ++k) {
    Win->Engine->PollDevice();  // refreshes through the engine
    Win->Refresh();
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.Paints, 0);
}

}  // namespace

namespace {

// The digits from the keyboard: Tab reaches them left to right, the arrow keys step the focused
// digit (Shift five units), and a locked spinner ignores them.
TEST_F(ControllerWindow, DigitsAreSteppedFromTheKeyboardAndTabReachesThemInOrder) {
  ConnectedUnderComputerControl();
  // Key events need an active window that holds the focus.
  Win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win.get()));
  Win->sp0->sp2[0]->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), Win->sp0->sp2[0]);
  // Tab moves across supply 1's five digits from left to right, then on to supply 2's first digit.
  for (int j = 1; j < 5; ++j) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Win->sp0->sp2[j]) << "digit " << j;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Win->sp1->sp2[0]) << "then the second supply's digits";

  // Digit 3 of 00.000 is the hundredths. Up gives 0.01, Shift-Up adds five to make 0.06, and Down
  // gives 0.05.
  Win->sp0->sp2[3]->setFocus(Qt::TabFocusReason);  // hundredths
  QTest::keyClick(Win->sp0->sp2[3], Qt::Key_Up);
  EXPECT_NEAR(Win->Engine->Demand[0], 0.01, 1e-9);
  QTest::keyClick(Win->sp0->sp2[3], Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(Win->Engine->Demand[0], 0.06, 1e-9);
  QTest::keyClick(Win->sp0->sp2[3], Qt::Key_Down);
  EXPECT_NEAR(Win->Engine->Demand[0], 0.05, 1e-9);
  EXPECT_NEAR(Win->sp0->Value(), 0.05, 1e-9);

  // Moving the track bar to Locked locks the digits, so the arrow key is ignored.
  Win->tbControl->setValue(0);  // "Locked"
  QTest::keyClick(Win->sp0->sp2[3], Qt::Key_Up);
  EXPECT_NEAR(Win->Engine->Demand[0], 0.05, 1e-9) << "a locked digit does not step";
}

TEST_F(ControllerWindow, ReturnConfirmsTheRescaleDialog) {
  ConnectedUnderComputerControl();
  Win->BeamEnergy = 3;
  Win->IonMass = 1;
  Win->IonCharge = 1;
  Win->Engine->Current[0] = 10;
  Win->Engine->Current[1] = 20;
  TScriptedResponder boxes;
  boxes.Expect("New currents: 20.0000, 40.0000.  Set these?", mtConfirmation, mbYes | mbNo, mrYes);
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TLnz2Rescale*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->edE1->setFocus();
    dlg->edE1->setText("12");
    // Return in the energy edit confirms like the dialog's button, which brings up the single
    // expected Yes box.
    QTest::keyClick(dlg->edE1, Qt::Key_Return);
  });
  QTest::mouseClick(Win->bnRescale, Qt::LeftButton);
  EXPECT_EQ(boxes.Pending(), 0);
  EXPECT_NEAR(Win->Engine->Demand[1], 40, 1e-9);
}

// A percent astigmatism of 200 % (one current 0) fits its digits: no figure beyond 9.
TEST_F(ControllerWindow, PercentAstigmatismUpToTwoHundredFitsItsDigits) {
  MakeWindow();
  // Currents 0 and 5 give strength 2.5 and astigmatism (0 - 5) * 100 / 2.5 = -200. The six digits
  // hold it without any figure above 9.
  Win->ShowSetStrengthAstig(0, 5);
  EXPECT_NEAR(Win->sp3->Value(), -200, 1e-9);
  EXPECT_EQ(Win->sp3->Digits(), 6);
  for (int j = 0; j < Win->sp3->Digits(); ++j) EXPECT_LE(Win->sp3->sp2[j]->vi->Value(), 9) << "digit " << j;
}

// A window whose link is lost shows it at once: grey stale readbacks, red lamp, locked digits.
TEST_F(ControllerWindow, LostLinkLocksTheDigitsAndMarksTheReadbacksStale) {
  // Automatic reconnection is turned off, so the link stays lost and the warning box appears.
  PsuWinHooks().ReconnectLostLinks = [] { return false; };
  ConnectedUnderComputerControl();
  TScriptedResponder boxes;
  boxes.Expect("Connection to Q1 doublet lost: device gone", mtWarning, mbOK, mrOk);
  // The queued command is dropped by the loss: both pending queues must be empty afterwards.
  Win->Engine->SetCurrent(0, 3);  // queued, not sent yet
  Win->Engine->LinkLost("device gone");
  EXPECT_TRUE(Win->Locked()) << "at once, before the box";
  EXPECT_TRUE(Win->Engine->PendingCommand[0].empty() && Win->Engine->PendingCommand[1].empty());
  // The box appears later, after the window has already locked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.Pending() == 0; }, 2000));
  EXPECT_TRUE(Win->ledOn->IsOn());
  // The connection lamp stays lit, but in red.
  EXPECT_EQ(Win->ledOn->OnColor(), QColor(255, 0, 0));
  EXPECT_TRUE(Win->sp0->Stale() && Win->sp1->Stale());
  EXPECT_EQ(Win->sp0->ReadbackColor(), kGrey);
  EXPECT_FALSE(Win->ledRem->IsOn());
  EXPECT_EQ(Win->lbLink->text(), "Link lost");
  EXPECT_EQ(Count("Q1 doublet: connection lost: device gone"), 1);
}

}  // namespace
