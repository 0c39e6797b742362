// The two other families driven through the controller window against the simulator, as an
// operator would: a Bruker supply over the network, a Heinzinger pair on two serial lines (wait
// and background modes). Connect, take computer control, switch outputs, step digits, watch the
// read-back ramp and settle, zero, disconnect; and misbehaving supplies that must not stall the
// program.

#include <QGroupBox>

#include <unistd.h>

#include "links/ui/e2e_fixture.h"
#include "window/Lnz2_reconnect.h"

namespace {

enum class TFamilyLink { BrukerTcp, HeinzingerWait, HeinzingerBackground };

const char* FamilyLinkName(TFamilyLink L) {
  switch (L) {
    case TFamilyLink::BrukerTcp: return "BrukerTcp";
    case TFamilyLink::HeinzingerWait: return "HeinzingerWait";
    case TFamilyLink::HeinzingerBackground: return "HeinzingerBackground";
  }
  return "?";
}

const QString kZeroQuestion = QStringLiteral("Set currents to zero:  Continue?? ");
const QString kToRemote = QStringLiteral("Set the control switch on both supplies to REMOTE");
const QString kToLocal = QStringLiteral("Set the control switch on both supplies to LOCAL");

class E2eFamily : public E2eFixture {
 protected:
  // Starts the simulator of the family and points the definition at it. About 3 A/s: a 10 A
  // step ramps for over three seconds.
  void StartFamily(TFamilyLink L, QStringList Extra = {}) {
    FamilyLink = L;
    switch (L) {
      case TFamilyLink::BrukerTcp: StartFamilyDevice(TE2eFamily::Bruker, TE2eLink::Tcp, Extra); break;
      case TFamilyLink::HeinzingerWait: StartFamilyDevice(TE2eFamily::Heinzinger, TE2eLink::SerialWait, Extra); break;
      case TFamilyLink::HeinzingerBackground:
        StartFamilyDevice(TE2eFamily::Heinzinger, TE2eLink::SerialBackground, Extra);
        break;
    }
  }
  bool Bruker() const { return FamilyLink == TFamilyLink::BrukerTcp; }
  // The query each poll sends to supply 1 (Heinzinger) or channel by channel (Bruker).
  std::string Query() const { return Bruker() ? "CHN/" : "MEAS:CURR?"; }
  int Polls() const { return Sim.Count("rx", Query()); }

  // Connected, the window drawn from the first answers. Fatal failures end the test.
  void ConnectAndWaitForReadback() {
    MakeWindow();
    ASSERT_TRUE(ClickConnect()) << Sim.Log();
    ASSERT_TRUE(Sim.WaitCount("rx", Query(), 2, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return Win->ldOn1->IsOn() && Win->sp0->ReadbackColor() == kE2eLime; })) << Sim.Log();
  }

  // The operator moves "Control" to "Computer" with the keyboard and waits until the window
  // shows computer control with live digits.
  void ChooseComputer() {
    const int from = Win->tbControl->value();
    ASSERT_NE(from, 1);
    QTest::keyClick(Win->tbControl, from == 2 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(Win->tbControl->value(), 1);
    ASSERT_TRUE(Until([&] { return ShowsComputer(); })) << Sim.Log();
  }
  void ChooseManual() {
    ASSERT_EQ(Win->tbControl->value(), 1);
    QTest::keyClick(Win->tbControl, Qt::Key_Down);
    ASSERT_EQ(Win->tbControl->value(), 2);
    ASSERT_TRUE(Until([&] { return Win->ledMan->IsOn() && Win->Locked(); })) << Sim.Log();
  }

  // The set command of supply i went out (on its own line for a Heinzinger pair).
  bool WaitSet(int i, const std::string& Amps) {
    if (Bruker()) return Sim.WaitCount("rx", "CUR=" + Amps, 1, kE2eWaitMs);
    return Sim.WaitCount(i == 0 ? "rx" : "rx2", "CURR " + Amps, 1, kE2eWaitMs);
  }

  // What the engine holds, for failure messages.
  std::string State() const {
    if (!Win || !Win->Engine) return "no engine";
    const TLnz2PsuCtrl& e = *Win->Engine;
    QString s;
    for (int i = 0; i < 2; ++i)
      s += QStringLiteral("\nsupply %1: demand %2 current %3 ramp %4 on %5 local %6 pending '%7'")
               .arg(i + 1).arg(e.Demand[i]).arg(e.Current[i]).arg(e.Ramp[i]).arg(e.OutputOn[i]).arg(e.Local[i])
               .arg(QString::fromStdString(e.PendingCommand[i]));
    return (s + "\nawaiting " + QString::number(e.AwaitingReply) + "\nlog:\n" + Log.Lines.join('\n')).toStdString();
  }

  TFamilyLink FamilyLink = TFamilyLink::BrukerTcp;
};

class E2eFamilyRoad : public E2eFamily, public ::testing::WithParamInterface<TFamilyLink> {};

TEST_P(E2eFamilyRoad, ConnectTakeComputerControlStepSettleZeroDisconnect) {
  StartFamily(GetParam());
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitForReadback());
  const QString name = QString::fromLatin1(Bruker() ? "B1 e2e" : "H1 e2e");
  EXPECT_EQ(LogCount("Connected to " + name), 1);

  if (Bruker()) {
    // Each channel selected and given its ramp rate; then the channel-by-channel poll.
    std::vector<std::string> rx = Sim.Received();
    ASSERT_GE(rx.size(), 9u) << Sim.Log();
    EXPECT_EQ(std::vector<std::string>(rx.begin(), rx.begin() + 9),
              (std::vector<std::string>{"PRT=1", "RTC=5.000", "PRT=2", "RTC=5.000", "PRT=1", "DCP/", "REM/", "STA/",
                                        "CHN/"}));
    EXPECT_TRUE(Win->gbOutput->isVisible()) << "this supply's outputs can be switched";
    EXPECT_TRUE(Win->ledMan->IsOn()) << "the controller reports local control";
    E2E_STEP(ChooseComputer());
    EXPECT_TRUE(Sim.WaitCount("rx", "REM=1", 2, kE2eWaitMs)) << Sim.Log();

    // Output 2 off and on again: each sent at once, the lamp following the controller.
    QTest::mouseClick(Win->AbColBitBtn3, Qt::LeftButton);
    ASSERT_TRUE(Sim.WaitCount("rx", "DCP=0", 1, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return !Win->ldOn2->IsOn() && !Win->sp1->isEnabled(); })) << Sim.Log();
    EXPECT_TRUE(Win->ldOn1->IsOn());
    QTest::mouseClick(Win->AbColBitBtn4, Qt::LeftButton);
    ASSERT_TRUE(Sim.WaitCount("rx", "DCP=1", 1, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return Win->ldOn2->IsOn() && Win->sp1->isEnabled(); })) << Sim.Log();
  } else {
    // Each supply switched on with its voltage limit at zero current, on its own line.
    for (const char* kind : {"rx", "rx2"}) {
      EXPECT_EQ(Sim.Count(kind, "OUTP ON"), 1) << kind;
      EXPECT_EQ(Sim.Count(kind, "VOLT 7.500"), 1) << kind;
      EXPECT_EQ(Sim.Count(kind, "CURR 0"), 1) << kind;
    }
    EXPECT_TRUE(Win->gbOutput->isHidden()) << "no output switch on these supplies";
    // The control switch is on the supplies: the operator is asked to set it, once per change.
    E2E_STEP(ChooseComputer());
    Boxes.Expect(kToLocal, mtWarning, mbOK, mrOk);
    E2E_STEP(ChooseManual());
    Boxes.Expect(kToRemote, mtWarning, mbOK, mrOk);
    E2E_STEP(ChooseComputer());
    EXPECT_EQ(Boxes.Pending(), 0);
    EXPECT_EQ(Boxes.Shown().size(), 2u);
    EXPECT_TRUE(Win->isEnabled());
  }

  // 10 A on supply 1: sent once, the read-back grey and rising, then lime at 10.000.
  E2E_STEP(ClickPlus(Win->sp0, 0));
  ASSERT_TRUE(WaitSet(0, "10.00000")) << Sim.Log();
  ASSERT_TRUE(Until([&] { return RampingUp(Win->sp0); })) << Sim.Log();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 10.0); })) << Sim.Log();
  // 1 A on supply 2.
  E2E_STEP(ClickPlus(Win->sp1, 1));
  ASSERT_TRUE(WaitSet(1, "1.00000")) << Sim.Log() << State();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp1, 1.0); })) << Sim.Log();
  EXPECT_NEAR(Win->sp2->Readback(), 5.5, 0.002) << "the strength follows both supplies";
  EXPECT_EQ(LogCount(name + ": Current = 10.000, 1.000"), 1);

  Boxes.Expect(kZeroQuestion, mtConfirmation, mbYes | mbNo, mrYes);
  QTest::mouseClick(Win->bnZero, Qt::LeftButton);
  ASSERT_TRUE(WaitSet(0, "0.00000")) << Sim.Log();
  ASSERT_TRUE(WaitSet(1, "0.00000")) << Sim.Log();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 0) && SettledAt(Win->sp1, 0); })) << Sim.Log();

  // Off line the supplies are back in the operator's hands: a Heinzinger pair's switches too.
  if (!Bruker()) Boxes.Expect(kToLocal, mtWarning, mbOK, mrOk);
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  EXPECT_EQ(Boxes.Pending(), 0);
  EXPECT_EQ(LogCount("Disconnected from " + name), 1);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_FALSE(Win->ledOn->IsOn());
  const size_t sent = Sim.Received().size();
  QTest::qWait(400);
  EXPECT_EQ(Sim.Received().size(), sent) << "a controller taken off line gets nothing more";
}

INSTANTIATE_TEST_SUITE_P(Families, E2eFamilyRoad,
                         ::testing::Values(TFamilyLink::BrukerTcp, TFamilyLink::HeinzingerWait,
                                           TFamilyLink::HeinzingerBackground),
                         [](const ::testing::TestParamInfo<TFamilyLink>& i) { return FamilyLinkName(i.param); });

// A supply that misbehaves: the program keeps running and polling, and follows the supply again
// once it answers properly.
struct TFaultCase {
  TFamilyLink Link;
  const char* Fault;
  const char* Name;
};
void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.Name; }

class E2eFamilyFault : public E2eFamily, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(E2eFamilyFault, PollingGoesOnAndAStepSettlesOnceTheSupplyIsSoundAgain) {
  const TFaultCase& c = GetParam();
  StartFamily(c.Link);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitForReadback());
  E2E_STEP(ChooseComputer());

  Sim.Control(c.Fault);
  ASSERT_TRUE(Sim.WaitCount("control", c.Fault, 1, kE2eWaitMs));
  const int polled = Polls() + Sim.Count("rx-ignored", Query());
  TE2eHeartbeat heartbeat;
  ASSERT_TRUE(Until([&] { return Polls() + Sim.Count("rx-ignored", Query()) >= polled + 3; })) << Sim.Log();
  // The wait mode blocks for its two exchanges (read delay plus the quiet time each) by design.
  EXPECT_LT(heartbeat.MaxGapMs(), c.Link == TFamilyLink::HeinzingerWait ? 800 : 250);
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_TRUE(Win->ledOn->IsOn());

  Sim.Control("ok");
  E2E_STEP(ClickPlus(Win->sp0, 1));  // +1 A
  ASSERT_TRUE(WaitSet(0, "1.00000")) << Sim.Log();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 1.0); })) << Sim.Log();
  EXPECT_EQ(LogCountStarting(QString::fromLatin1(Bruker() ? "B1" : "H1") + " e2e: connection lost"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, E2eFamilyFault,
    ::testing::Values(TFaultCase{TFamilyLink::BrukerTcp, "silent", "BrukerSilent"},
                      TFaultCase{TFamilyLink::BrukerTcp, "garbage", "BrukerGarbage"},
                      TFaultCase{TFamilyLink::BrukerTcp, "cut 7", "BrukerCut"},
                      TFaultCase{TFamilyLink::BrukerTcp, "delay 400", "BrukerSlow"},
                      TFaultCase{TFamilyLink::HeinzingerWait, "silent", "HeinzingerWaitSilent"},
                      TFaultCase{TFamilyLink::HeinzingerWait, "garbage", "HeinzingerWaitGarbage"},
                      TFaultCase{TFamilyLink::HeinzingerBackground, "silent", "HeinzingerBackgroundSilent"},
                      TFaultCase{TFamilyLink::HeinzingerBackground, "cut 3", "HeinzingerBackgroundCut"},
                      TFaultCase{TFamilyLink::HeinzingerBackground, "delay 400", "HeinzingerBackgroundSlow"}),
    [](const ::testing::TestParamInfo<TFaultCase>& i) { return std::string(i.param.Name); });

using E2eFamilyLost = E2eFamily;

TEST_F(E2eFamilyLost, BrukerDroppedConnectionEndsDisconnectedWithALogLine) {
  StartFamily(TFamilyLink::BrukerTcp);
  if (HasFatalFailure()) return;
  PsuWinHooks().ReconnectLostLinks = [] { return false; };  // the link stays down
  E2E_STEP(ConnectAndWaitForReadback());
  TE2eHeartbeat heartbeat;
  Boxes.Expect("Connection to B1 e2e lost: network connection closed", mtWarning, mbOK, mrOk);
  Sim.Control("drop");
  ASSERT_TRUE(Until([&] { return Win->bnConnect->text() == "Connect"; })) << Sim.Log();
  EXPECT_LT(heartbeat.MaxGapMs(), 300) << "no hang";
  EXPECT_EQ(Boxes.Pending(), 0);
  EXPECT_EQ(LogCount("B1 e2e: connection lost: network connection closed"), 1) << Log.Lines.join('\n').toStdString();
}

TEST_F(E2eFamilyLost, HeinzingerLinesVanishingEndDisconnectedWithALogLine) {
  StartFamily(TFamilyLink::HeinzingerBackground);
  if (HasFatalFailure()) return;
  PsuWinHooks().ReconnectLostLinks = [] { return false; };  // the link stays down
  E2E_STEP(ConnectAndWaitForReadback());
  // Whichever of the two ports is found gone first is named.
  Boxes.Expect("Connection to H1 e2e lost: the port /dev/", mtWarning, mbOK, mrOk).StartingWith();
  Sim.Control("drop");  // both pseudo-terminals close and the simulator ends
  ASSERT_TRUE(Sim.Child().WaitForExit(5000));
  ASSERT_TRUE(Until([&] { return Win->bnConnect->text() == "Connect"; })) << Sim.Log();
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_FALSE(Win->tmDraw->isActive());
  EXPECT_EQ(LogCountStarting("H1 e2e: connection lost: "), 1) << Log.Lines.join('\n').toStdString();
}

// The adapter of a pair polled in wait mode is pulled: one box says so, the retries while its
// ports are away say nothing more, and the pair comes back on its own once they return.
TEST_F(E2eFamilyLost, HeinzingerWaitModePairThatVanishesIsAnnouncedOnceAndComesBack) {
  const QString port1 = QStringLiteral("/tmp/lh%1").arg(::getpid() % 100000), port2 = port1 + "b";
  for (const QString& p : {port1, port2}) ::unlink(p.toLocal8Bit().constData());
  StartFamily(TFamilyLink::HeinzingerWait, {"--link", port1, "--link2", port2});
  if (HasFatalFailure()) return;
  WriteText(Def.COM1, port1);
  WriteText(Def.COM2, port2);
  E2E_STEP(ConnectAndWaitForReadback());
  Win->Reconnector->SetDelays(300, 600);
  Boxes.Expect("Connection to H1 e2e lost: the port /tmp/lh", mtWarning, mbOK, mrOk).StartingWith();
  Sim.Control("drop");  // both pseudo-terminals close and the simulator ends
  ASSERT_TRUE(Sim.Child().WaitForExit(5000));
  ASSERT_TRUE(Until([&] { return Win->LinkDown; })) << "the pair must not stay \"connected\" to ports that are gone";
  QTest::qWait(2000);  // retries while the ports are away: no further box (any would fail the test)
  EXPECT_EQ(Boxes.Pending(), 0);
  EXPECT_TRUE(Log.Announced.filter("nothing sent").isEmpty()) << Log.Announced.join('\n').toStdString();

  TE2eSim back;
  ASSERT_TRUE(back.Start({"--pty", "--family", "heinzinger", "--remote", "--link", port1, "--link2", port2}));
  ASSERT_TRUE(Until([&] { return !Win->LinkDown && Win->Engine && Win->Engine->IsConnected(3); }));
  EXPECT_TRUE(back.WaitCount("rx", Query(), 1, kE2eWaitMs)) << back.Log();
  EXPECT_EQ(LogCountStarting("H1 e2e: connection lost: the port /tmp/lh"), 1) << Log.Lines.join('\n').toStdString();
  EXPECT_EQ(LogCount("Reconnected to H1 e2e"), 1);
  Win.reset();
  back.Stop();
}

TEST_F(E2eFamilyLost, HeinzingerWithOnePortMissingSendsNothingAndNamesThePort) {
  StartFamily(TFamilyLink::HeinzingerWait);
  if (HasFatalFailure()) return;
  WriteText(Def.COM2, "/dev/lenzo-none");
  MakeWindow();
  // One box, with the cause.
  Boxes.Expect("Problem connecting to H1 e2e: the port /dev/lenzo-none does not exist", mtWarning, mbOK, mrOk);
  EXPECT_FALSE(ClickConnect());
  EXPECT_EQ(Boxes.Pending(), 0);
  EXPECT_TRUE(Log.Announced.contains("H1 e2e: nothing sent, the port of PSU2 (/dev/lenzo-none) did not open"))
      << Log.Announced.join('\n').toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(Sim.Received().empty()) << Sim.Log();
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  // The port that did open was let go: the operator can use it elsewhere at once.
  TSerialLinkFactory make = MakeSerialLink;
  auto probe = make(nullptr, 0, false);
  EXPECT_TRUE(probe->Open(Sim.Endpoint, 9600));
}

}  // namespace
