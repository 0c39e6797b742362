// The rest of the fault matrix, for every family over the links it is driven on: replies that
// come in pieces, late, after a flood of bytes or after telnet negotiation; a supply or one of a
// pair that stops answering, in either polling mode; faults while a set command is under way;
// faults at connect time. In every case the window keeps running, the operator is told what went
// wrong in the program's own words, and polling goes on or the link comes back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>

#include "links/ui/e2e_fixture.h"
#include "window/Lnz2_reconnect.h"

namespace {

const QString kQxFamily = QStringLiteral("QX-40e/QX-405e dual high stabiilty quadrupole supply");

// How long the UI thread may go without its event loop. The wait mode may block for one exchange
// at a time where its worker is not used (connecting); everywhere else a poll is short.
constexpr double kGapMs = 250;
constexpr double kWaitModeGapMs = 800;

class E2eMatrix : public E2eFixture {
 protected:
  bool Qx() const { return Family == TE2eFamily::Qx405e; }
  // The query every device poll sends (to supply 1 of a pair).
  std::string Query() const {
    switch (Family) {
      case TE2eFamily::Qx405e: return "S";
      case TE2eFamily::Bruker: return "CHN/";
      case TE2eFamily::Heinzinger: return "MEAS:CURR?";
    }
    return {};
  }
  int Asked() const { return Sim.Count("rx", Query()) + Sim.Count("rx-ignored", Query()); }
  // The set command for 1 A on supply 1, as the device receives it.
  std::string SetOneAmp() const {
    switch (Family) {
      case TE2eFamily::Qx405e: return "G1,655";
      case TE2eFamily::Bruker: return "CUR=1.00000";
      case TE2eFamily::Heinzinger: return "CURR 1.00000";
    }
    return {};
  }
  int SetsSeen() const { return Sim.Count("rx", SetOneAmp()) + Sim.Count("rx-ignored", SetOneAmp()); }
  double OneAmpShown() const { return Qx() ? 0.999 : 1.0; }  // register 655 reads back as 0.9995 A
  double GapBound() const { return Link == TE2eLink::SerialWait ? kWaitModeGapMs : kGapMs; }

  // The link is up again and the supply has answered since Before (a count of replies read).
  bool AnsweringAgain(long Before) const {
    return Win->Engine->IsConnected(3) && !Win->LinkDown && Win->Engine->RepliesRead > Before && !Win->sp0->Stale();
  }
  // The window shows the read-backs of a freshly connected controller.
  bool ShowsReadbacks() const {
    if (Qx()) return ShowsManual();
    return Win->ldOn1->IsOn() && Win->sp0->ReadbackColor() == kE2eLime && !Win->sp0->Stale();
  }
  void ConnectAndWaitReady() {
    MakeWindow();
    ASSERT_TRUE(ClickConnect()) << Sim.Log();
    ASSERT_TRUE(Sim.WaitCount("rx", Query(), Qx() ? 1 : 2, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return ShowsReadbacks(); })) << Sim.Log();
  }
  void TakeComputerControl() {
    if (Qx()) {
      ASSERT_NO_FATAL_FAILURE(ChooseComputerControl());
      return;
    }
    const int from = Win->tbControl->value();
    QTest::keyClick(Win->tbControl, from == 2 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(Win->tbControl->value(), 1);
    ASSERT_TRUE(Until([&] { return ShowsComputer(); })) << Sim.Log();
  }
  // +1 A on supply 1; it goes out once and the read-back settles there.
  void StepOneAmpAndSettle() {
    const int sent = Sim.Count("rx", SetOneAmp());
    ASSERT_NO_FATAL_FAILURE(ClickPlus(Win->sp0, 1));
    ASSERT_TRUE(Sim.WaitCount("rx", SetOneAmp(), sent + 1, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, OneAmpShown()); })) << Sim.Log() << Journal();
  }
  std::string Journal() const { return "\nlog:\n" + Log.Lines.join('\n').toStdString(); }
  // Shorter waits than an operator gets, so that each case takes seconds.
  void QuickRecovery() {
    Win->Reconnector->SetDelays(300, 1000);
    Win->Engine->NoAnswerLimitMs = 2000;
    Win->Engine->ResetPauseMs = 400;
  }
  int Lost() const { return LogCountStarting(Name() + ": connection lost"); }
};

// ---------------------------------------------------------------------------------------------
// Replies that arrive strangely or not at all readable. A reply the program can still read
// (in two pieces, after telnet negotiation, late but within what the link waits, after a flood
// of bytes without a line end) is read: a step made meanwhile settles and nothing is reported.
// A reply it cannot read (cut short, noise) leaves the window as it was, polling goes on, and
// a step settles once the supply is sound again.

struct TReplyCase {
  TE2eFamily Family;
  TE2eLink Link;
  const char* Fault;
  bool Readable;      // the program reads through the fault
  const char* Told;   // the operation log line that tells the operator, nullptr, or kMayTell
  const char* Name;
  bool Thread = false;  // the polling thread instead of the refresh timer
};
// Whether a flood is reported depends on how the link cuts it into deliveries.
constexpr const char* kMayTell = "";
void PrintTo(const TReplyCase& c, std::ostream* os) { *os << c.Name; }

class E2eReplyFaults : public E2eMatrix, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(E2eReplyFaults, TheWindowKeepsRunningAndFollowsTheSupply) {
  const TReplyCase& c = GetParam();
  StartFamilyDevice(c.Family, c.Link);
  if (IsSkipped() || HasFatalFailure()) return;
  if (c.Thread) Def.PollingMode = pmThread;
  E2E_STEP(ConnectAndWaitReady());
  E2E_STEP(TakeComputerControl());
  TIndicatorLog indicator(Win->ledOn);

  Sim.Control(c.Fault);
  ASSERT_TRUE(Sim.WaitCount("control", c.Fault, 1, kE2eWaitMs, true)) << Sim.Log();
  const int asked = Asked();
  TE2eHeartbeat heartbeat;
  ASSERT_TRUE(Until([&] { return Asked() >= asked + 2; })) << Sim.Log();
  if (c.Readable) {
    E2E_STEP(StepOneAmpAndSettle());
  }
  EXPECT_LT(heartbeat.MaxGapMs(), GapBound()) << "the user interface kept running";
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_FALSE(indicator.Colors.contains(kE2eRed)) << "no link reset";
  if (c.Told && *c.Told) {
    EXPECT_TRUE(Until([&] { return LogCountStarting(Name() + ": " + c.Told) > 0; })) << Journal();
    EXPECT_EQ(LogCountStarting(Name() + ": " + c.Told), 1) << Journal();
  } else if (!c.Told && c.Readable) {
    EXPECT_EQ(LogCountStarting(Name() + ": unreadable reply"), 0) << Journal();
  }

  Sim.Control("ok");
  if (!c.Readable) {
    E2E_STEP(StepOneAmpAndSettle());
  }
  EXPECT_EQ(Lost(), 0) << Journal();
  if (std::string(c.Fault) == "telnet") {
    // The program answered the negotiation the supply started: its terminal type, yes to
    // suppressed go-ahead and to echo, no to window size.
    EXPECT_EQ(Sim.Count("telnet", "WILL 24"), 1) << Sim.Log();
    EXPECT_EQ(Sim.Count("telnet", "SB 24 \\x00dumb"), 1) << Sim.Log();
    EXPECT_EQ(Sim.Count("telnet", "DO 3"), 1) << Sim.Log();
    EXPECT_EQ(Sim.Count("telnet", "WONT 31"), 1) << Sim.Log();
  }
}

using F = TE2eFamily;
using L = TE2eLink;
INSTANTIATE_TEST_SUITE_P(
    Matrix, E2eReplyFaults,
    ::testing::Values(
        // Two deliveries of one reply, 200 ms apart.
        TReplyCase{F::Qx405e, L::Tcp, "split 30", true, nullptr, "QxTcpSplit"},
        TReplyCase{F::Qx405e, L::Ser2net, "split 30", true, nullptr, "QxSer2netSplit"},
        TReplyCase{F::Bruker, L::Tcp, "split 9", true, nullptr, "BrukerTcpSplit"},
        // Negotiation started by the peer, in front of a reply.
        TReplyCase{F::Qx405e, L::Tcp, "telnet", true, nullptr, "QxTcpTelnet"},
        TReplyCase{F::Bruker, L::Tcp, "telnet", true, nullptr, "BrukerTcpTelnet"},
        // Slow, but within what each link waits for.
        TReplyCase{F::Qx405e, L::Ser2net, "delay 400", true, nullptr, "QxSer2netSlow"},
        TReplyCase{F::Heinzinger, L::SerialWait, "delay 100", true, nullptr, "HeinzingerWaitSlow"},
        TReplyCase{F::Bruker, L::SerialWait, "delay 100", true, nullptr, "BrukerWaitSlow"},
        // 3000 bytes without a line end in front of one reply.
        TReplyCase{F::Qx405e, L::SerialWait, "flood 3000", true, nullptr, "QxWaitFlood"},
        TReplyCase{F::Qx405e, L::SerialBackground, "flood 3000", true, nullptr, "QxBackgroundFlood"},
        TReplyCase{F::Qx405e, L::Tcp, "flood 3000", true, nullptr, "QxTcpFlood"},
        TReplyCase{F::Qx405e, L::Ser2net, "flood 3000", true, kMayTell, "QxSer2netFlood"},
        TReplyCase{F::Bruker, L::Tcp, "flood 3000", true, kMayTell, "BrukerTcpFlood"},
        TReplyCase{F::Heinzinger, L::SerialWait, "flood 3000", true, "unreadable reply ignored (not a number)",
                   "HeinzingerWaitFlood"},
        TReplyCase{F::Heinzinger, L::SerialBackground, "flood 3000", true, "unreadable reply ignored (not a number)",
                   "HeinzingerBackgroundFlood"},
        // Replies that cannot be read.
        TReplyCase{F::Qx405e, L::Ser2net, "cut 40", false, "unreadable reply ignored", "QxSer2netCut"},
        TReplyCase{F::Qx405e, L::Ser2net, "garbage", false, nullptr, "QxSer2netGarbage"},
        TReplyCase{F::Bruker, L::SerialWait, "garbage", false, nullptr, "BrukerWaitGarbage"},
        TReplyCase{F::Bruker, L::SerialBackground, "cut 7", false, nullptr, "BrukerBackgroundCut"},
        TReplyCase{F::Heinzinger, L::SerialWait, "cut 3", false, nullptr, "HeinzingerWaitCut"},
        TReplyCase{F::Heinzinger, L::SerialBackground, "garbage", false, "unreadable reply ignored (not a number)",
                   "HeinzingerBackgroundGarbage"},
        // The same under the polling thread.
        TReplyCase{F::Qx405e, L::SerialWait, "cut 40", false, "unreadable reply ignored", "QxWaitThreadCut", true},
        TReplyCase{F::Qx405e, L::Tcp, "split 30", true, nullptr, "QxTcpThreadSplit", true},
        TReplyCase{F::Heinzinger, L::SerialBackground, "flood 3000", true, "unreadable reply ignored (not a number)",
                   "HeinzingerBackgroundThreadFlood", true}),
    [](const ::testing::TestParamInfo<TReplyCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------------------------
// A supply (or one of a pair) that stops answering, answers later than the link waits, or drops
// the connection, in either polling mode: one box with the cause, the read-backs marked stale,
// and the link comes back on its own once the supply is sound.

struct TLostCase {
  TE2eFamily Family;
  TE2eLink Link;
  bool Thread;         // the polling thread instead of the refresh timer
  const char* Fault;   // control lines for the simulator
  const char* Cause;   // as the box and the log give it
  const char* Name;
};
void PrintTo(const TLostCase& c, std::ostream* os) { *os << c.Name; }

class E2eLostAndBack : public E2eMatrix, public ::testing::WithParamInterface<TLostCase> {};

TEST_P(E2eLostAndBack, OneBoxWithTheCauseThenTheLinkComesBack) {
  const TLostCase& c = GetParam();
  StartFamilyDevice(c.Family, c.Link);
  if (IsSkipped() || HasFatalFailure()) return;
  if (c.Thread) Def.PollingMode = pmThread;
  E2E_STEP(ConnectAndWaitReady());
  EXPECT_EQ(Win->PollThread != nullptr, c.Thread);
  QuickRecovery();

  const QString cause = QString::fromLatin1(c.Cause);
  Boxes.Expect("Connection to " + Name() + " lost: " + cause, mtWarning, mbOK, mrOk);
  TE2eHeartbeat heartbeat;
  Sim.Control(c.Fault);
  ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; }, 20000)) << Sim.Log() << Journal();
  EXPECT_TRUE(Win->LinkDown);
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eRed);
  EXPECT_TRUE(Win->sp0->Stale());
  EXPECT_EQ(LogCount(Name() + ": connection lost: " + cause), 1) << Journal() << Sim.Log();

  const long read = Win->Engine->RepliesRead;
  Sim.Control("ok");
  ASSERT_TRUE(Until([&] { return AnsweringAgain(read) && ShowsReadbacks(); }, 20000)) << Sim.Log() << Journal();
  const int asked = Asked();
  ASSERT_TRUE(Until([&] { return Asked() >= asked + 3; })) << "polling goes on";
  EXPECT_GE(LogCount("Reconnected to " + Name()), 1);
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eLime);
  EXPECT_EQ(Win->PollThread != nullptr, c.Thread);
  EXPECT_LT(heartbeat.MaxGapMs(), GapBound()) << "the user interface kept running";
  EXPECT_EQ(Boxes.Shown().size(), 1u) << "one box for one failure";
  // Coming back by itself, the program leaves the supplies as they are: no lens current zeroed,
  // no supply handed to its front panel. Only the operator's own Connect does that.
  const auto everSent = [&](const char* Command) {
    int n = 0;
    for (const char* kind : {"rx", "rx-ignored", "rx2", "rx2-ignored"}) n += Sim.Count(kind, Command);
    return n;
  };
  if (c.Family == F::Heinzinger) EXPECT_EQ(everSent("CURR 0"), 2) << "once per supply, at the operator's connect";
  if (c.Family == F::Qx405e) EXPECT_EQ(everSent("C1L"), 1) << "only at the operator's connect";
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, E2eLostAndBack,
    ::testing::Values(
        // No reply through ser2net.
        TLostCase{F::Qx405e, L::Ser2net, false, "silent", "no answer for 2 s", "QxSer2netSilent"},
        // Later than the wait mode's quiet time: every answer comes after the exchange gave up.
        TLostCase{F::Qx405e, L::SerialWait, false, "delay 350", "no answer after 5 link resets", "QxWaitLate"},
        TLostCase{F::Heinzinger, L::SerialWait, false, "only 1\ndelay 350", "no answer from PSU1 for 2 s",
                  "HeinzingerWaitFirstLate"},
        // One supply of a pair stops answering; the other carries on.
        TLostCase{F::Heinzinger, L::SerialWait, false, "only 2\nsilent", "no answer from PSU2 for 2 s",
                  "HeinzingerWaitSecondSilent"},
        TLostCase{F::Heinzinger, L::SerialBackground, false, "only 2\nsilent", "no answer from PSU2 for 2 s",
                  "HeinzingerBackgroundSecondSilent"},
        // The polling thread.
        TLostCase{F::Qx405e, L::SerialWait, true, "silent", "no answer after 5 link resets", "QxWaitThreadSilent"},
        TLostCase{F::Qx405e, L::SerialBackground, true, "silent", "no answer for 2 s", "QxBackgroundThreadSilent"},
        TLostCase{F::Qx405e, L::Tcp, true, "silent", "no answer for 2 s", "QxTcpThreadSilent"},
        TLostCase{F::Bruker, L::Tcp, true, "drop", "network connection closed", "BrukerTcpThreadDrop"},
        TLostCase{F::Heinzinger, L::SerialBackground, true, "silent", "no answer from PSU1 for 2 s",
                  "HeinzingerBackgroundThreadSilent"}),
    [](const ::testing::TestParamInfo<TLostCase>& i) { return std::string(i.param.Name); });

// One port of a Heinzinger pair vanishes: the pair is down, the box names what the program saw,
// and the retries go on quietly while the port is missing.
struct THalfPairCase {
  TE2eLink Link;
  const char* Name;
};
void PrintTo(const THalfPairCase& c, std::ostream* os) { *os << c.Name; }

class E2eHalfPairLost : public E2eMatrix, public ::testing::WithParamInterface<THalfPairCase> {};

TEST_P(E2eHalfPairLost, ThePairIsDownWithOneBoxAndTheRetriesGoOnQuietly) {
  StartFamilyDevice(TE2eFamily::Heinzinger, GetParam().Link);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitReady());
  QuickRecovery();
  // The port is seen gone: by the background mode's receive thread, by the wait mode's exchange
  // that fails on it.
  const QString cause = "the port " + Sim.Endpoint2 + " stopped working (unplugged or closed)";
  Boxes.Expect("Connection to H1 e2e lost: " + cause, mtWarning, mbOK, mrOk);
  TE2eHeartbeat heartbeat;
  Sim.Control("only 2\ndrop");
  ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; }, 20000)) << Sim.Log() << Journal();
  const int attempts = Win->Reconnector->Attempts();
  ASSERT_TRUE(Until([&] { return Win->Reconnector->Attempts() >= attempts + 2; })) << "the retries go on";
  EXPECT_TRUE(Win->Reconnecting());
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_TRUE(Win->sp0->Stale() && Win->sp1->Stale()) << "neither supply is shown live";
  EXPECT_TRUE(Win->Locked());
  EXPECT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(LogCount("H1 e2e: connection lost: " + cause), 1) << Journal();
  EXPECT_LT(heartbeat.MaxGapMs(), GapBound()) << "the user interface kept running";
  EXPECT_TRUE(Sim.Child().Running()) << "supply 1 is still there";
}

INSTANTIATE_TEST_SUITE_P(Matrix, E2eHalfPairLost,
                         ::testing::Values(THalfPairCase{L::SerialWait, "Wait"},
                                           THalfPairCase{L::SerialBackground, "Background"}),
                         [](const ::testing::TestParamInfo<THalfPairCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------------------------
// The fault strikes the moment a set command arrives, not a poll. The command is not sent again
// behind the operator's back; after the fault the window shows what the supply did with it.

struct TSetCase {
  TE2eFamily Family;
  TE2eLink Link;
  const char* Armed;  // simulator control: the fault that the set command sets off
  const char* Cause;  // the box's cause, or nullptr: the link is kept
  const char* Name;
};
void PrintTo(const TSetCase& c, std::ostream* os) { *os << c.Name; }

class E2eSetInFlight : public E2eMatrix, public ::testing::WithParamInterface<TSetCase> {};

TEST_P(E2eSetInFlight, TheCommandGoesOutOnceAndTheWindowShowsWhatTheSupplyDid) {
  const TSetCase& c = GetParam();
  StartFamilyDevice(c.Family, c.Link);
  if (IsSkipped() || HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitReady());
  E2E_STEP(TakeComputerControl());
  QuickRecovery();
  Sim.Control(c.Armed);
  ASSERT_TRUE(Sim.WaitCount("control", c.Armed, 1, kE2eWaitMs)) << Sim.Log();
  if (c.Cause) Boxes.Expect("Connection to " + Name() + " lost: " + c.Cause, mtWarning, mbOK, mrOk);
  TE2eHeartbeat heartbeat;

  E2E_STEP(ClickPlus(Win->sp0, 1));
  ASSERT_TRUE(Until([&] { return SetsSeen() == 1; })) << Sim.Log();
  if (c.Cause) {
    ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; }, 20000)) << Sim.Log() << Journal();
    EXPECT_EQ(LogCount(Name() + ": connection lost: " + c.Cause), 1) << Journal();
  }
  const bool deviceTookIt = Sim.Count("rx", SetOneAmp()) == 1;  // a silent supply ignored it
  const long read = Win->Engine->RepliesRead;
  Sim.Control("ok");
  ASSERT_TRUE(Until([&] { return AnsweringAgain(read); }, 20000)) << Sim.Log() << Journal();
  if (c.Cause) {
    EXPECT_TRUE(Win->Locked()) << "back locked: the operator takes control again";
  }
  // The read-back tells the truth: at 1 A when the supply took the command, else where it was.
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, deviceTookIt ? OneAmpShown() : 0.0); })) << Sim.Log();
  QTest::qWait(500);
  EXPECT_EQ(SetsSeen(), 1) << "the command is not repeated on its own";
  EXPECT_LT(heartbeat.MaxGapMs(), GapBound()) << "the user interface kept running";
  EXPECT_EQ(Boxes.Shown().size(), c.Cause ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, E2eSetInFlight,
    ::testing::Values(
        TSetCase{F::Qx405e, L::Tcp, "next G drop", "network connection closed", "QxTcpDrop"},
        TSetCase{F::Bruker, L::Tcp, "next CUR= drop", "network connection closed", "BrukerTcpDrop"},
        TSetCase{F::Qx405e, L::SerialWait, "next G silent", "no answer after 5 link resets", "QxWaitSilent"},
        TSetCase{F::Qx405e, L::SerialBackground, "next G silent", "no answer for 2 s", "QxBackgroundSilent"},
        TSetCase{F::Heinzinger, L::SerialBackground, "next CURR silent", "no answer from PSU1 for 2 s",
                 "HeinzingerBackgroundSilent"},
        TSetCase{F::Qx405e, L::Ser2net, "next G garbage", nullptr, "QxSer2netGarbage"}),
    [](const ::testing::TestParamInfo<TSetCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------------------------
// A reply later than the wait mode's quiet time is not taken as the answer to the next command:
// the stale status would show the supply as it no longer is.

using E2eStaleReply = E2eMatrix;

TEST_F(E2eStaleReply, ALateStatusIsNotShownAsTheAnswerToTheNextPoll) {
  StartFamilyDevice(TE2eFamily::Qx405e, TE2eLink::SerialWait);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitReady());
  QuickRecovery();
  // The next status reply is late and says channel 1 is under computer control; by the time it
  // arrives the channel is back under manual control and the supply answers promptly.
  const int asked = Asked();
  Sim.Control("delay 350\nremote 1");
  ASSERT_TRUE(Sim.WaitCount("rx", "S", asked + 1, kE2eWaitMs)) << Sim.Log();
  Sim.Control("ok\nlocal 1");
  bool shownRemote = false;
  const long read = Win->Engine->RepliesRead;
  ASSERT_TRUE(Until([&] {
    shownRemote = shownRemote || !Win->Engine->Local[0] || Win->ledRem->IsOn();
    return Win->Engine->RepliesRead >= read + 4;
  })) << Sim.Log();
  EXPECT_FALSE(shownRemote) << "the late reply was read as the answer to a later request";
  EXPECT_TRUE(ShowsReadbacks());
  EXPECT_EQ(Lost(), 0) << Journal();
}

// ---------------------------------------------------------------------------------------------
// Another program opens the controller's ports while it is connected (a terminal program, a
// modem probe) and leaves them set to wait for a byte. A set command that the supply does not
// answer must still end after the quiet time: the controller keeps polling and the step settles.

struct TOtherOpenerCase {
  TE2eFamily Family;
  const char* Name;
};
void PrintTo(const TOtherOpenerCase& c, std::ostream* os) { *os << c.Name; }

class E2eOtherOpener : public E2eMatrix, public ::testing::WithParamInterface<TOtherOpenerCase> {};

TEST_P(E2eOtherOpener, PollingGoesOnAfterTheLineSettingsChangedUnderTheController) {
  StartFamilyDevice(GetParam().Family, TE2eLink::SerialWait);
  if (HasFatalFailure()) return;
  E2E_STEP(ConnectAndWaitReady());
  E2E_STEP(TakeComputerControl());
  for (const QString& port : {Sim.Endpoint, Sim.Endpoint2}) {
    if (port.isEmpty()) continue;
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << port.toStdString();
    struct termios t {};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
  }
  TE2eHeartbeat heartbeat;
  E2E_STEP(StepOneAmpAndSettle());
  const int asked = Asked();
  ASSERT_TRUE(Until([&] { return Asked() >= asked + 3; })) << "polling goes on" << Sim.Log();
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_EQ(Lost(), 0) << Journal();
  EXPECT_LT(heartbeat.MaxGapMs(), GapBound()) << "the user interface kept running";
}

INSTANTIATE_TEST_SUITE_P(Matrix, E2eOtherOpener,
                         ::testing::Values(TOtherOpenerCase{F::Heinzinger, "HeinzingerWait"},
                                           TOtherOpenerCase{F::Qx405e, "QxWait"}),
                         [](const ::testing::TestParamInfo<TOtherOpenerCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------------------------
// Faults at connect time: one box with the cause, the window stays responsive and shows the
// controller disconnected.

// A port of 127.0.0.1 that is listened on but never accepts: its queue is full, so a connection
// attempt gets no answer at all.
class TBlackhole {
 public:
  explicit TBlackhole(int PortWanted = 0) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(PortWanted));
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 0) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    Port = ntohs(a.sin_port);
    // Fill the queue: further attempts are left unanswered.
    for (int& f : fillers_) {
      f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(100000);
  }
  ~TBlackhole() {
    for (int f : fillers_) ::close(f);
    ::close(listen_);
  }
  int Port = 0;

 private:
  int listen_ = -1;
  int fillers_[3] = {-1, -1, -1};
};

using E2eConnectFaults = E2eMatrix;

TEST_F(E2eConnectFaults, ANetworkPortThatNeverAnswersTimesOutWithOneBox) {
  TBlackhole hole;
  ASSERT_GT(hole.Port, 0);
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "127.0.0.1");
  Def.IPPort = hole.Port;
  MakeWindow();
  const QString text =
      "Problem connecting to Q7 e2e: Connection to " + kQxFamily + " on 127.0.0.1 failed: Socket operation timed out";
  Boxes.Expect(text, mtWarning, mbOK, mrOk);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(ClickConnect());
  EXPECT_LT(t.elapsed(), kTelnetConnectTimeoutMs + 1500) << "the attempt is bounded";
  EXPECT_EQ(Boxes.Pending(), 0);
  EXPECT_EQ(LogCount(text), 1) << Journal();
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->ledOn->IsOn());
}

// The supply's address stops answering at all while its lost link is retried: the retries must
// not hold the window for a connect timeout each, and the link comes back once it answers.
TEST_F(E2eConnectFaults, RetriesIntoAPortThatNeverAnswersDoNotHoldTheWindow) {
  E2E_START(TE2eLink::Tcp);
  E2E_STEP(ConnectAndWaitReady());
  Win->Reconnector->SetDelays(300, 600);
  const int port = Sim.Port();
  Boxes.Expect("Connection to Q7 e2e lost: network connection closed", mtWarning, mbOK, mrOk);
  Sim.Stop();
  ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; })) << Journal();
  {
    TBlackhole hole(port);
    ASSERT_EQ(hole.Port, port);
    TE2eHeartbeat heartbeat;
    const int before = Win->Reconnector->Attempts();
    ASSERT_TRUE(Until([&] { return Win->Reconnector->Attempts() >= before + 3; })) << "the retries go on";
    EXPECT_LT(heartbeat.MaxGapMs(), kGapMs) << "no attempt waits for the connect timeout";
    EXPECT_TRUE(Win->Reconnecting());
    EXPECT_EQ(Win->lbLink->text(), QStringLiteral("Reconnecting\u2026"));
  }
  TE2eSim back;
  ASSERT_TRUE(back.Start({"--tcp", QString::number(port)})) << back.Log();
  ASSERT_TRUE(Until([&] { return Win->Engine->IsConnected(3) && ShowsManual(); })) << back.Log() << Journal();
  EXPECT_EQ(LogCount("Reconnected to Q7 e2e"), 1);
  EXPECT_EQ(Boxes.Shown().size(), 1u);
  Win.reset();
  back.Stop();
}

TEST_F(E2eConnectFaults, Ser2netWithoutItsDeviceIsOneBoxAndNeverALiveLink) {
  if (TE2eSer2net::Program().empty()) GTEST_SKIP() << "ser2net is not installed";
  TE2eSer2net ser2net;
  // ser2net takes the connection, says it cannot open the device, and closes it.
  ASSERT_TRUE(ser2net.Start(QStringLiteral("/tmp/lz-no-such-port"), MakeTestFolder("ser2net")))
      << ser2net.Child().Stderr();
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "127.0.0.1");
  Def.IPPort = ser2net.Port;
  MakeWindow();
  Win->Reconnector->SetDelays(300, 1000);
  TE2eHeartbeat heartbeat;
  // Whether the close comes while connecting or just after it: one box, with that cause.
  Boxes.Expect(QString(), mtWarning, mbOK, mrOk).StartingWith();
  ClickConnect();
  ASSERT_TRUE(Until([&] { return Boxes.Pending() == 0; })) << Journal();
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  const QString text = Boxes.Shown()[0].Text;
  EXPECT_TRUE(text == "Connection to Q7 e2e lost: network connection closed" ||
              text == "Problem connecting to Q7 e2e: network connection closed")
      << text.toStdString();
  QTest::qWait(1500);  // the retries meet the same closed door: no second box
  EXPECT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_FALSE(Win->ledOn->IsOn() && Win->ledOn->OnColor() == kE2eLime) << "not shown as a live link";
  EXPECT_LT(heartbeat.MaxGapMs(), kWaitModeGapMs) << "the user interface kept running";
}

}  // namespace
