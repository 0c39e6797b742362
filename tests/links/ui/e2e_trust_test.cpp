// The window tells the truth about the supply when its link goes: the loss is announced once with
// its cause, the readbacks are marked stale and the digits locked, the link is reopened on its
// own and comes back locked; the supply switched to manual control locks the digits; a closed
// window shows a disconnected controller; a port that does not open says why, in one box.

#include <QGroupBox>
#include <QLabel>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "links/ui/e2e_fixture.h"
#include "window/Lnz2_reconnect.h"

namespace {

const QString kQxFamily = QStringLiteral("QX-40e/QX-405e dual high stabiilty quadrupole supply");

// A name for the simulator's pseudo-terminal that stays the same across its restarts (the
// port field holds 15 characters).
QString StablePtyName() { return QStringLiteral("/tmp/lz%1").arg(::getpid() % 100000); }

class E2eLinkLoss : public E2eFixture, public ::testing::WithParamInterface<TE2eLink> {
 protected:
  // The device side, with a name that a restart keeps.
  void StartRestartable(TE2eLink L) {
    Serial = L == TE2eLink::SerialWait || L == TE2eLink::SerialBackground;
    if (Serial) {
      ::unlink(StablePtyName().toLocal8Bit().constData());
      E2E_STEP(StartDevice(L, {"--link", StablePtyName()}));
      WriteText(Def.COM1, StablePtyName());
    } else {
      E2E_STEP(StartDevice(L));
    }
  }
  // What "drop" means for this link: the supply (or the ser2net server in front of it) is gone.
  void LoseDevice() {
    if (Link == TE2eLink::Ser2net) Ser2net->Stop();
    else Sim.Stop();
  }
  // The same device back under the same name.
  void BringDeviceBack() {
    switch (Link) {
      case TE2eLink::Ser2net:
        ASSERT_TRUE(Ser2net->Start(Sim.Endpoint, MakeTestFolder("ser2net-again"), Ser2net->Port));
        break;
      case TE2eLink::Tcp:
        ASSERT_TRUE(Back.Start({"--tcp", QString::number(Sim.Port())})) << Back.Log();
        break;
      default:
        ASSERT_TRUE(Back.Start({"--pty", "--link", StablePtyName()})) << Back.Log();
        break;
    }
  }
  // The simulator that answers after the device came back.
  TE2eSim& Device() { return Link == TE2eLink::Ser2net ? Sim : Back; }
  QString LossCause() const {
    switch (Link) {
      case TE2eLink::Tcp:
      case TE2eLink::Ser2net: return QStringLiteral("network connection closed");
      case TE2eLink::SerialBackground: return "the port " + StablePtyName() + " stopped working (unplugged or closed)";
      case TE2eLink::SerialWait:
        return "the link could not be opened again (the port " + StablePtyName() + " does not exist)";
    }
    return {};
  }
  void TearDown() override {
    Win.reset();
    Back.Stop();
    E2eFixture::TearDown();
  }

  bool Serial = false;
  TE2eSim Back;
};

TEST_P(E2eLinkLoss, ALostLinkIsLoudComesBackLockedAndTheFirstStepStartsFromTheSupply) {
  StartRestartable(GetParam());
  if (IsSkipped() || HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitForStatus());
  Win->Reconnector->SetDelays(300, 1000);
  E2E_STEP(ChooseComputerControl());
  E2E_STEP(ClickPlus(Win->sp0, 1));  // +1 A
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 0.999); })) << Sim.Log();

  const int stepsBefore = Sim.Count("rx", "G", true);
  const QString loss = "Connection to Q7 e2e lost: " + LossCause();
  Boxes.Expect(loss, mtWarning, mbOK, mrOk);
  LoseDevice();
  ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; }, 20000)) << Log.Lines.join('\n').toStdString();

  // Loud, and honest about what is no longer known.
  EXPECT_TRUE(Win->LinkDown);
  EXPECT_TRUE(Win->ledOn->IsOn());
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eRed);
  EXPECT_EQ(Win->lbLink->text(), QStringLiteral("Reconnecting\u2026"));
  EXPECT_TRUE(Win->lbLink->isVisible());
  EXPECT_EQ(Win->bnConnect->text(), "Disconnect") << "the button stops the retries";
  for (TLnz2Spinner* s : {Win->sp0, Win->sp1}) {
    EXPECT_TRUE(s->Stale());
    EXPECT_EQ(s->ReadbackColor(), kE2eGrey);
    EXPECT_TRUE(s->Locked());
  }
  EXPECT_TRUE(Win->Locked());
  for (QPushButton* b : {Win->bnMem, Win->bnZero, Win->bnRescale, Win->bnScratch}) EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(LogCount("Q7 e2e: connection lost: " + LossCause()), 1) << Log.Lines.join('\n').toStdString();
  QTest::qWait(1500);  // retries fail meanwhile: no second box (the responder would fail)
  EXPECT_EQ(Boxes.Shown().size(), 1u);

  E2E_STEP(BringDeviceBack());
  // The mode lamps show what the supply has. A restarted supply starts under its front panel;
  // one that only lost its link (ser2net went) stays under computer control, the program's own
  // reconnect does not hand it to the front panel, and the window shows it locked.
  const bool sameSupply = &Device() == &Sim;
  ASSERT_TRUE(Until([&] {
    return Win->Engine->IsConnected(3) &&
           (sameSupply ? Win->ledLock->IsOn() && !Win->ledMan->IsOn() && !Win->ledRem->IsOn() : ShowsManual());
  }, 20000)) << Device().Log();
  if (sameSupply) EXPECT_EQ(Sim.Count("rx", "C1L"), 1) << "only at the operator's connect";
  EXPECT_EQ(LogCount("Reconnected to Q7 e2e"), 1);
  EXPECT_FALSE(Win->LinkDown);
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eLime);
  EXPECT_FALSE(Win->lbLink->isVisible());
  EXPECT_FALSE(Win->sp0->Stale());
  EXPECT_TRUE(Win->Locked()) << "locked until the operator moves the track bar";
  EXPECT_EQ(Device().Count("rx", "G", true), &Device() == &Sim ? stepsBefore : 0)
      << "nothing queued before the loss went out after it";

  // The operator takes control again: the digits show what the supply has now.
  if (sameSupply) {
    ASSERT_EQ(Win->tbControl->value(), 0) << "\"Locked\"";
    ASSERT_TRUE(Until([&] { return Win->Engine->Current[0] > 0.99; })) << "the supply still has its 1 A";
    QTest::keyClick(Win->tbControl, Qt::Key_Down);
    ASSERT_TRUE(Until([&] { return ShowsComputer(); })) << Sim.Log();
  } else {
    E2E_STEP(ChooseComputerControl());
  }
  const double present = Win->Engine->Current[0];
  EXPECT_NEAR(Win->sp0->Value(), present, 0.0006);
  E2E_STEP(ClickPlus(Win->sp0, 4));  // one count up from there
  EXPECT_NEAR(Win->Engine->Demand[0], Win->sp0->Value(), 1e-9);
  EXPECT_NEAR(Win->Engine->Demand[0], present + 0.001, 0.0006);
  EXPECT_EQ(Boxes.Shown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, E2eLinkLoss,
                         ::testing::Values(TE2eLink::Tcp, TE2eLink::SerialBackground, TE2eLink::SerialWait,
                                           TE2eLink::Ser2net),
                         [](const ::testing::TestParamInfo<TE2eLink>& i) { return LinkName(i.param); });

using E2eRetries = E2eLinkLoss;

TEST_F(E2eRetries, DisconnectWhileReconnectingStopsTheRetries) {
  StartRestartable(TE2eLink::Tcp);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitForStatus());
  Win->Reconnector->SetDelays(300, 600);
  Boxes.Expect("Connection to Q7 e2e lost: network connection closed", mtWarning, mbOK, mrOk);
  LoseDevice();
  ASSERT_TRUE(Until([&] { return Win->Reconnecting() && Boxes.Pending() == 0; }));
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  EXPECT_FALSE(Win->Reconnecting());
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->ledOn->IsOn());
  EXPECT_FALSE(Win->lbLink->isVisible());
  EXPECT_EQ(LogCount("Disconnected from Q7 e2e"), 1);
  E2E_STEP(BringDeviceBack());
  QTest::qWait(1500);
  EXPECT_EQ(Back.Count("connect", "", true), 0) << "no attempt after Disconnect";
  EXPECT_FALSE(Win->Engine->IsConnected(3));
}

TEST_F(E2eRetries, WithReconnectingSwitchedOffTheLinkStaysDownAndTheButtonConnects) {
  PsuWinHooks().ReconnectLostLinks = [] { return false; };
  StartRestartable(TE2eLink::Tcp);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitForStatus());
  Win->Reconnector->SetDelays(300, 600);
  Boxes.Expect("Connection to Q7 e2e lost: network connection closed", mtWarning, mbOK, mrOk);
  LoseDevice();
  ASSERT_TRUE(Until([&] { return Win->LinkDown && Boxes.Pending() == 0; }));
  EXPECT_FALSE(Win->Reconnecting());
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_EQ(Win->lbLink->text(), "Link lost");
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eRed);
  E2E_STEP(BringDeviceBack());
  QTest::qWait(1000);
  EXPECT_EQ(Back.Count("connect", "", true), 0);
  ASSERT_TRUE(ClickConnect());
  EXPECT_FALSE(Win->LinkDown);
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eLime);
}

using E2eManualLock = E2eFixture;

TEST_F(E2eManualLock, SupplySwitchedToManualAtItsPanelLocksTheDigitsUntilTheOperatorTakesControl) {
  E2E_START(TE2eLink::Tcp);
  E2E_STEP(ConnectAndWaitForStatus());
  E2E_STEP(ChooseComputerControl());
  Sim.Control("local 1");
  Sim.Control("local 2");
  ASSERT_TRUE(Until([&] { return ShowsManual(); })) << Sim.Log();
  EXPECT_TRUE(Win->Locked());
  EXPECT_TRUE(Win->sp0->Locked());
  EXPECT_FALSE(Win->sp0->sp2[2]->bnUp->isEnabled());
  EXPECT_FALSE(Win->bnZero->isEnabled());

  // Back under remote control at the panel: still locked, the track bar shows "Locked".
  Sim.Control("remote 1");
  Sim.Control("remote 2");
  ASSERT_TRUE(Until([&] { return Win->ledLock->IsOn(); })) << Sim.Log();
  EXPECT_EQ(Win->tbControl->value(), 0);
  EXPECT_TRUE(Win->Locked());
  EXPECT_EQ(Sim.Count("rx", "G", true), 0);
  // Only the operator's move unlocks.
  QTest::keyClick(Win->tbControl, Qt::Key_Down);
  EXPECT_EQ(Win->tbControl->value(), 1);
  EXPECT_FALSE(Win->Locked());
}

TEST_F(E2eManualLock, TakingControlWaitsForTheSuppliesFirstAnswerAfterConnecting) {
  E2E_START(TE2eLink::Tcp);
  Sim.Control("remote 1");
  Sim.Control("remote 2");
  Sim.Control("silent");
  MakeWindow();
  ASSERT_TRUE(ClickConnect()) << Sim.Log();
  ASSERT_TRUE(Sim.WaitCount("rx-ignored", "S", 1, kE2eWaitMs)) << Sim.Log();
  // Nothing known of the supplies yet: the digits have nothing true to start from.
  const int before = Win->tbControl->value();
  QTest::keyClick(Win->tbControl, before == 2 ? Qt::Key_Up : Qt::Key_Down);
  EXPECT_EQ(Win->tbControl->value(), before) << "the move is held";
  EXPECT_TRUE(Win->Locked());
  EXPECT_EQ(Sim.Count("rx-ignored", "C1R"), 0) << "and sends nothing";

  Sim.Control("ok");
  ASSERT_TRUE(Until([&] { return Win->Engine->RepliesRead > 0 && Win->ledLock->IsOn(); })) << Sim.Log();
  QTest::keyClick(Win->tbControl, Qt::Key_Down);
  EXPECT_EQ(Win->tbControl->value(), 1);
  EXPECT_FALSE(Win->Locked());
  EXPECT_NEAR(Win->sp0->Value(), Win->Engine->Current[0], 0.0006);
}

using E2eClosedWindow = E2eFixture;

TEST_F(E2eClosedWindow, RestoredAfterClosingItShowsDisconnectedAndConnectMakesANewEngine) {
  E2E_START(TE2eLink::Tcp);
  E2E_STEP(ConnectAndWaitForStatus());
  E2E_STEP(ChooseComputerControl());
  Win->close();
  ASSERT_TRUE(Sim.WaitCount("disconnect", "", 1, kE2eWaitMs, true)) << Sim.Log();
  const int sent = Sim.Count("rx", "G", true);  // the close handling's zero currents
  Win->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
  EXPECT_EQ(Win->Engine, nullptr);
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->ledOn->IsOn());
  EXPECT_FALSE(Win->ledRem->IsOn() || Win->ledMan->IsOn() || Win->ledLock->IsOn());
  EXPECT_FALSE(Win->gbControl->isEnabled());
  EXPECT_TRUE(Win->Locked());
  EXPECT_FALSE(Win->sp0->sp2[2]->bnUp->isEnabled());
  // Nothing can be stepped, and nothing is sent.
  QTest::mouseClick(Win->sp0->sp2[2]->bnUp, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(Sim.Count("rx", "G", true), sent);

  ASSERT_TRUE(ClickConnect());
  EXPECT_TRUE(Sim.WaitCount("connect", "", 2, kE2eWaitMs, true));
  EXPECT_TRUE(Until([&] { return ShowsManual(); }));
  EXPECT_EQ(LogCount("Connected to Q7 e2e"), 2);
}

// A port that does not open: one box, "Problem connecting to" the controller, then why.
using E2ePortErrors = E2eFixture;

TEST_F(E2ePortErrors, EachFailureShowsOneBoxWithItsCause) {
  E2E_START(TE2eLink::SerialWait);
  const QString pty = Sim.Endpoint;
  const QString problem = QStringLiteral("Problem connecting to Q7 e2e: ");
  struct Case {
    const char* situation;
    std::function<void(TCtrlDef&)> define;
    QString cause;
  };
  int held = -1;  // another program's hold on the pseudo-terminal
  std::unique_ptr<TLnz2PsuWin> other;
  const Case cases[] = {
      {"no such port", [](TCtrlDef& d) { WriteText(d.COM1, "/tmp/lznone"); }, "the port /tmp/lznone does not exist"},
      {"not a serial port", [](TCtrlDef& d) { WriteText(d.COM1, "/dev/null"); }, "/dev/null is not a serial port"},
      {"baud rate refused", [&](TCtrlDef& d) { d.BaudRate[0] = 250000; WriteText(d.COM1, pty); },
       "the port " + pty + " refused the baud rate 250000"},
      {"held by another program",
       [&](TCtrlDef& d) {
         WriteText(d.COM1, pty);
         held = ::open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
         ::flock(held, LOCK_EX | LOCK_NB);
       },
       "the port " + pty + " is in use by another program"},
      {"held by another controller",
       [&](TCtrlDef& d) {
         WriteText(d.COM1, pty);
         TCtrlDef o = d;
         WriteText(o.LongDescr, "Q8 beside");
         other = std::make_unique<TLnz2PsuWin>(nullptr, o);
         other->ConnectController();
       },
       "the port " + pty + " is held by the controller Q8 beside"},
      {"network connection refused",
       [](TCtrlDef& d) {
         d.ConnectType = connEthernet;
         WriteText(d.IP, "127.0.0.1");
         d.IPPort = E2eFreePort();
       },
       "Connection to " + kQxFamily + " on 127.0.0.1 failed: Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    const TCtrlDef saved = Def;
    c.define(Def);
    MakeWindow();
    Boxes.Expect(problem + c.cause, mtWarning, mbOK, mrOk);
    EXPECT_FALSE(ClickConnect());
    EXPECT_EQ(Boxes.Pending(), 0);
    EXPECT_EQ(LogCount(problem + c.cause), 1);
    EXPECT_EQ(Win->bnConnect->text(), "Connect");
    EXPECT_FALSE(Win->ledOn->IsOn());
    Win.reset();
    other.reset();
    if (held >= 0) ::close(held);
    held = -1;
    Def = saved;
  }
  EXPECT_EQ(Boxes.Shown().size(), 6u) << "one box per failure";
}

}  // namespace
