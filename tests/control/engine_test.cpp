// The engine's common behaviour: links, exchange modes, queue, poll schedule, log lines.
#include <gtest/gtest.h>

#include "control/engine_fixture.h"
#include "control/Lnz2_family.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"

namespace {

// Only exact matches count, so the same command with another value or terminator is not counted.
int CountWritten(const TFakePort& p, const std::string& cmd) {
  int n = 0;
  for (const auto& w : p.Written) n += w == cmd;
  return n;
}

}  // namespace

TEST(RegisterConversion, DefaultRange) {
  TCtrlDef d = NewControllerDefaults();
  TLnz2PsuCtrl e(nullptr, &d);
  // The default range gives 65535/99.998 ≈ 655.36 counts per ampere, and the fraction is dropped.
  // 5 A is 3276.8, giving 3276, and -1 A is -655.36, giving -655, so rounding is toward zero.
  struct { double amps; int32_t reg; } toReg[] = {{5.0, 3276}, {50.0, 32768}, {0.0, 0}, {99.998, 65535}, {-1.0, -655}};
  for (auto c : toReg) EXPECT_EQ(e.AmpsToRegister(c.amps), c.reg) << c.amps;
  EXPECT_DOUBLE_EQ(e.RegisterToAmps(0), 0.0);
  // Since the forward step dropped a fraction, 32768 counts map back to 49.99976 A rather than 50.
  // With three decimals that still shows as 50.000.
  EXPECT_NEAR(e.RegisterToAmps(32768), 49.99976, 1e-5);
  EXPECT_EQ(FormatFixed(3, e.RegisterToAmps(32768)), "50.000");
  EXPECT_DOUBLE_EQ(e.RegisterToAmps(65535), 99.998);
}

TEST(RegisterConversion, OffsetRangeAndDegenerateDefinitionsStayDefined) {
  TCtrlDef d = NewControllerDefaults();
  d.iMin = -10; d.iMax = 10; d.dwMin = 1000; d.dwMax = 3000;
  TLnz2PsuCtrl e(nullptr, &d);
  // 0 A is the middle of -10..10, so it maps to the middle of 1000..3000.
  EXPECT_EQ(e.AmpsToRegister(0), 2000);
  EXPECT_DOUBLE_EQ(e.RegisterToAmps(3000), 10.0);
  EXPECT_DOUBLE_EQ(e.RegisterToAmps(1000), -10.0);
  // An empty range has no map: the bottom of the range instead of a division by zero.
  d.iMax = d.iMin;
  EXPECT_EQ(e.AmpsToRegister(5), 1000);
  // Equal register bounds leave nothing to divide by, so any register reads back as iMin.
  d.iMax = 10; d.dwMax = d.dwMin;
  EXPECT_DOUBLE_EQ(e.RegisterToAmps(1234), -10.0);
  // Absurd demands are held at the register type's limits.
  d = NewControllerDefaults();
  // e reads d through the pointer it was given, so the reassignment takes effect at once. 1e30 A
  // then saturates at INT32_MAX instead of overflowing the conversion.
  EXPECT_EQ(e.AmpsToRegister(1e30), INT32_MAX);
  EXPECT_EQ(e.AmpsToRegister(-1e30), INT32_MIN);
}

// Serial controller on /dev/ttyUSB0 at 19200 baud with a 40 ms read pause, values the opening test
// expects to reach the port.
class EngineSerial : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    WriteText(Def.COM1, "/dev/ttyUSB0");
    Def.BaudRate[0] = 19200;
    Def.ReadDelay = 40;
  }
  // Connected wait-mode controller with both outputs reported on and under computer control.
  void ConnectReady() {
    MakeEngine().Connect();
    ASSERT_TRUE(Engine->IsConnected(3));
    Port(0).Written.clear();
    // Cleared so that the next Poll sends only what the test itself queues.
    Engine->PendingCommand[0].clear();
    Engine->PendingCommand[1].clear();
    // Set by hand, because queued set commands are held while a supply's output is off (see the
    // output-on test below).
    Engine->OutputOn[0] = Engine->OutputOn[1] = true;
    Engine->LastPollTime = Clock.Now;  // no device poll due until the test moves the clock
  }
};

TEST_F(EngineSerial, OpeningTakesPortBaudAndPauseFromTheDefinition) {
  MakeEngine();
  EXPECT_FALSE(Engine->IsConnected(3));
  // The argument is a set of link bits: 1 is the first link, 2 the second and 3 both, as the
  // two-link test below shows.
  EXPECT_TRUE(Engine->OpenLinks(1));
  EXPECT_EQ(Port(0).OpenedName, "/dev/ttyUSB0");
  EXPECT_EQ(Port(0).OpenedBaud, 19200);
  EXPECT_EQ(Port(0).Pause, 40);
  // Under the definition's default exchange mode, the port opens without a receive thread.
  EXPECT_FALSE(Port(0).WithThread);
  EXPECT_EQ(Port(1).Opens, 0) << "a one-link family never touches the second port";
  EXPECT_TRUE(Owner.TimerRunning);
  EXPECT_TRUE(Engine->OpenLinks(1)) << "already open: nothing more happens";
  EXPECT_EQ(Port(0).Opens, 1);
}

TEST_F(EngineSerial, ReceiveThreadInBackgroundModeWhateverThePolling) {
  // Thread polling sends status requests too: without the receive thread nothing would answer.
  struct { int16_t mode, polling; bool thread; } cases[] = {
      {rmWait, pmTimer, false}, {rmWait, pmThread, false}, {rmBackground, pmTimer, true}, {rmBackground, pmThread, true}};
  // Each round builds a new engine on the same fake ports, so WithThread shows the latest opening.
  for (auto c : cases) {
    Def.RS232Mode = c.mode;
    Def.PollingMode = c.polling;
    MakeEngine().OpenLinks(1);
    EXPECT_EQ(Port(0).WithThread, c.thread) << c.mode << "/" << c.polling;
  }
}

TEST_F(EngineSerial, PortThatDoesNotOpenLeavesTheControllerDisconnectedWithoutMessage) {
  Port(0).OpenResult = false;
  int boxes = 0;
  // The responder counts every message box, and the previous responder is put back before any
  // check runs.
  auto prev = SetMessageResponder([&](const TMessageRequest&) { ++boxes; return int(mrOk); });
  MakeEngine().Connect();
  SetMessageResponder(prev);
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_EQ(boxes, 0);
  EXPECT_FALSE(Owner.TimerRunning);
  EXPECT_TRUE(Port(0).Written.empty());
}

TEST_F(EngineSerial, UnknownFamilyNeverCountsAsConnected) {
  // 3 is no known family, so not even a link that opened counts as connected.
  Def.CtrlType = 3;
  MakeEngine().Connect();
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_TRUE(Engine->OpenLinks(1));
  EXPECT_FALSE(Engine->IsConnected(3));
}

TEST_F(EngineSerial, NewerQueuedCommandReplacesTheUnsentOne) {
  ConnectReady();
  Engine->SetCurrent(0, 5.0);
  Engine->SetCurrent(0, 10.0);
  Engine->Poll();
  ASSERT_EQ(Port(0).Written.size(), 1u);
  // 10 A is 6553.6 counts, sent as 6553. The 5 A demand never goes out.
  EXPECT_EQ(Port(0).Written[0], "G1,6553\n");

  Port(0).Written.clear();
  Engine->SetCurrent(1, 5.0);
  Engine->SetLocal(1, false);
  Engine->Poll();
  ASSERT_EQ(Port(0).Written.size(), 1u);
  // Each supply has one pending slot, and the latest command of any kind replaces what is in it.
  EXPECT_EQ(Port(0).Written[0], "C2R\n") << "the control command replaced the current command";
}

TEST_F(EngineSerial, BothSuppliesServedInOneStepWithoutDevicePoll) {
  ConnectReady();
  // A device poll is overdue, yet a step that sends queued commands does no poll.
  Clock.Now += 100000;  // a device poll would be due
  Engine->SetCurrent(0, 5.0);
  Engine->SetCurrent(1, 50.0);
  Engine->Poll();
  EXPECT_EQ(Port(0).Written, (std::vector<std::string>{"G1,3276\n", "G2,32768\n"}));
  // A command that went out restarts the fast schedule: ten fast polls left, interval index 0.
  EXPECT_EQ(Engine->FastPollsLeft, 10);
  EXPECT_EQ(Engine->PollIntervalIndex, 0);
}

TEST_F(EngineSerial, QueuedCommandWaitsForOutputOnAndForTheRampToEnd) {
  ConnectReady();
  Engine->OutputOn[1] = false;
  Engine->SetCurrent(1, 50.0);
  Engine->Poll();
  EXPECT_EQ(CountWritten(Port(0), "G2,32768\n"), 0);
  Engine->OutputOn[1] = true;
  // Ramp 1 means the supply is still ramping, and the command waits until the ramp reads 0.
  Engine->Ramp[1] = 1;
  Engine->Poll();
  EXPECT_EQ(CountWritten(Port(0), "G2,32768\n"), 0);
  Engine->Ramp[1] = 0;
  Engine->Poll();
  EXPECT_EQ(CountWritten(Port(0), "G2,32768\n"), 1);
}

TEST_F(EngineSerial, ElevenActivePollsAfterACommandThenStandby) {
  ConnectReady();
  // Every poll gets an answer, so no link reset ever changes the timing measured below.
  for (int i = 0; i < 100; ++i)
    Port(0).Replies.push_back("S Ok Version 2.1 Build 0123 PSU1 R,0,N, PSU2 R,0,N, Slow 5, Fast 50, Switch 1,\r\n");
  Engine->SetCurrent(0, 1.0);
  Engine->Poll();  // sends the command, restarts the fast polls
  Port(0).Written.clear();
  std::vector<int64_t> pollTimes;
  const int64_t start = Clock.Now;
  for (int tick = 1; tick <= 400; ++tick) {  // 40 s of 100 ms timer ticks
    Clock.Now = start + tick * 100;
    const size_t before = Port(0).Written.size();
    Engine->Poll();
    if (Port(0).Written.size() > before) pollTimes.push_back(Clock.Now - start);
  }
  ASSERT_GE(pollTimes.size(), 14u);
  // With 500 and 5000 ms poll delays and a 100 ms timer tick, each poll falls on the first tick
  // after its delay has passed. The gaps therefore read 600 and 5100 ms, eleven at the fast rate.
  EXPECT_EQ(pollTimes[0], 600);
  for (size_t i = 1; i < 11; ++i) EXPECT_EQ(pollTimes[i] - pollTimes[i - 1], 600) << "poll " << i + 1;
  for (size_t i = 11; i < pollTimes.size(); ++i) EXPECT_EQ(pollTimes[i] - pollTimes[i - 1], 5100) << "poll " << i + 1;
}

TEST_F(EngineSerial, LogLinesOfSetCurrentOutputAndControl) {
  MakeEngine();
  Engine->SetCurrent(0, 12.5);
  Engine->SetOutput(1, false);
  // Before connecting, current and output requests log nothing, but a change of control mode is
  // still logged.
  EXPECT_TRUE(Log.Lines.isEmpty()) << "nothing is done to hardware that is not connected";
  Engine->SetLocal(0, false);
  EXPECT_EQ(Log.Lines, QStringList{"Q1: PSU1 REMOTE"});

  Engine->Connect();
  Log.Lines.clear();
  Engine->SetCurrent(0, 12.5);
  Engine->SetOutput(1, false);
  Engine->SetLocal(1, true);
  // The current line shows both supplies' demands to three decimals, and supply 2's was never set.
  EXPECT_EQ(Log.Lines, (QStringList{"Q1: Current = 12.500, 0.000", "Q1: PSU2OFF", "Q1: PSU2 LOCAL"}));
  EXPECT_EQ(Engine->Demand[1], 0.0);
}

TEST_F(EngineSerial, ReplyOfZeroIsIgnored) {
  ConnectReady();
  const int before = Owner.Refreshes;
  // A bare "0" is dropped before evaluation, so no refresh follows.
  Engine->ProcessReply("0");
  EXPECT_EQ(Owner.Refreshes, before);
}

// A family that refreshes its owner after every reply it is given, and says so.
class TRefreshingFamily : public TLnz2Family {
 public:
  int NeededLinks() const override { return 1; }
  void ConnectStep(TLnz2PsuCtrl&) override {}
  void SetStep(TLnz2PsuCtrl&, int) override {}
  void OutputStep(TLnz2PsuCtrl&, int, bool) override {}
  void ControlStep(TLnz2PsuCtrl&, int, bool) override {}
  bool PollStep(TLnz2PsuCtrl&) override { return true; }
  void ChunkStep(TLnz2PsuCtrl&, int, const std::string&) override {}
  // Returning true tells the engine the reply was read, which makes it refresh its owner, as the
  // counts below show.
  bool EvaluateReply(TLnz2PsuCtrl&, const std::string& Text) override {
    Evaluated.push_back(Text);
    return true;
  }
  std::vector<std::string> Evaluated;
};

TEST_F(EngineSerial, ReplyOfZeroIsIgnoredEvenByAFamilyThatRefreshesOnAnything) {
  ConnectReady();
  auto family = std::make_unique<TRefreshingFamily>();
  TRefreshingFamily* f = family.get();
  Engine->Family = std::move(family);  // same family number: the engine keeps it
  const int before = Owner.Refreshes;
  Engine->ProcessReply("0");
  EXPECT_TRUE(f->Evaluated.empty());
  EXPECT_EQ(Owner.Refreshes, before);
  // Only the exact one-character "0" is filtered. A line end, a second digit or further fields let
  // the text through.
  for (const char* text : {"0\r\n", "00", "0,1.5"}) Engine->ProcessReply(text);
  EXPECT_EQ(f->Evaluated, (std::vector<std::string>{"0\r\n", "00", "0,1.5"})) << "only the bare 0 is dropped";
  EXPECT_EQ(Owner.Refreshes, before + 3);
}

TEST_F(EngineSerial, TwoLinkFamilyCountsAsConnectedOnlyWithBothLinksOpen) {
  Def.CtrlType = ctHeinzinger;
  WriteText(Def.COM2, "/dev/ttyUSB1");
  // The second port fails to open, so only half of the pair comes up.
  Port(1).OpenResult = false;
  MakeEngine();
  // Opening both fails as a whole, but the first link alone still reports open.
  EXPECT_FALSE(Engine->OpenLinks(3));
  EXPECT_TRUE(Engine->IsConnected(1));
  EXPECT_FALSE(Engine->IsConnected(2));
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_FALSE(Owner.TimerRunning);
  EXPECT_EQ(Engine->ExchangeOnLink("CURR?\n", 1), "");
  EXPECT_TRUE(Port(0).Written.empty()) << "half a pair sends nothing";
  Engine->SetCurrent(0, 3.0);
  EXPECT_TRUE(Log.Lines.isEmpty()) << "nothing done to hardware that is not connected";
  // Disconnect reports false because the controller never counted as connected.
  EXPECT_FALSE(Engine->Disconnect());
  EXPECT_FALSE(Port(0).Open) << "the port that did open is released at once";

  Port(1).OpenResult = true;
  EXPECT_TRUE(Engine->OpenLinks(3));
  EXPECT_TRUE(Engine->IsConnected(3));
  EXPECT_EQ(Port(1).OpenedName, "/dev/ttyUSB1");
}

TEST_F(EngineSerial, BusyFromAnOperatorActionUntilAPollIsAnswered) {
  ConnectReady();
  Engine->Busy = false;
  Engine->SetLocal(0, false);
  EXPECT_TRUE(Engine->Busy) << "the mode shown may be stale until the device reports";
  Port(0).Replies.push_back("S Ok Version 2.1 Build 0123 PSU1 R,0,N, PSU2 R,0,N, Slow 5, Fast 50, Switch 1,\r\n");
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_FALSE(Engine->Busy);
  Engine->SetOutput(1, true);
  EXPECT_TRUE(Engine->Busy);
}

TEST_F(EngineSerial, SilentDeviceInWaitModeIsResetFiveTimesThenReportedLost) {
  ConnectReady();
  Owner.Indicator.clear();
  const int64_t t0 = Clock.Now;
  EXPECT_FALSE(Engine->PollDevice());
  // One status request plus one after each of the five resets gives six S commands, and the port
  // opens six times.
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 6);
  EXPECT_EQ(Port(0).Opens, 6);
  EXPECT_EQ(Port(1).Opens, 0) << "a reset reopens only the links the family uses";
  // Each reset turns the indicator red and then lime, five pairs in all.
  EXPECT_EQ(Owner.Indicator, (QStringList{"red", "lime", "red", "lime", "red", "lime", "red", "lime", "red", "lime"}));
  // The five resets take exactly 5000 ms of test clock.
  EXPECT_EQ(Clock.Now - t0, 5000);
  // The port opened each time, but nothing answered: the link is lost, loudly, once.
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_FALSE(Port(0).Open);
  EXPECT_EQ(Owner.Losses, QStringList{"no answer after 5 link resets"});
  EXPECT_EQ(Log.Lines.last(), "Q1: connection lost: no answer after 5 link resets");
}

TEST_F(EngineSerial, DeviceThatAnswersAfterOneResetStaysConnectedAndTheLogSaysSo) {
  ConnectReady();
  // The empty first reply leaves the request unanswered. One reset follows and the second request
  // is answered, hence two openings.
  Port(0).Replies = {"", "S Ok Version 2.1 Build 0123 PSU1 R,0,N, PSU2 R,0,N, Slow 5, Fast 50, Switch 1,\r\n"};
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Port(0).Opens, 2);
  EXPECT_TRUE(Engine->IsConnected(3));
  EXPECT_TRUE(Owner.Losses.isEmpty());
  EXPECT_EQ(Log.Lines.last(), "Q1: answering again after 1 link reset");
}

TEST_F(EngineSerial, PortGoneDuringTheResetsIsReportedLostWithItsCause) {
  ConnectReady();
  Port(0).OpenResult = false;  // the adapter was pulled out
  EXPECT_FALSE(Engine->PollDevice());
  EXPECT_FALSE(Engine->IsConnected(3));
  ASSERT_EQ(Owner.Losses.size(), 1);
  EXPECT_TRUE(Owner.Losses[0].startsWith("the link could not be opened again")) << Owner.Losses[0].toStdString();
}

TEST_F(EngineSerial, DisconnectStopsTheTimerAndReleasesThePort) {
  ConnectReady();
  EXPECT_TRUE(Engine->Disconnect());
  EXPECT_FALSE(Owner.TimerRunning);
  EXPECT_FALSE(Port(0).Open);
  EXPECT_FALSE(Engine->Disconnect()) << "nothing to do a second time";
  // Once disconnected, an exchange writes nothing and returns empty.
  EXPECT_EQ(Engine->Exchange("S\n"), "");
}

TEST_F(EngineSerial, QueuedCommandSurvivesALostLink) {
  ConnectReady();
  Engine->SetCurrent(0, 5.0);
  Engine->LinkLost("device gone");
  Engine->Poll();
  // The command is still pending after the Poll: nothing is sent while the link is down, and
  // nothing is lost.
  EXPECT_EQ(Engine->PendingCommand[0], "G1,3276\n");
  EXPECT_TRUE(Log.Lines.last().startsWith("Q1: connection lost"));
  EXPECT_EQ(Owner.Losses, QStringList{"device gone"});
  Engine->LinkLost("again");
  EXPECT_EQ(Owner.Losses.size(), 1) << "a link already down is not lost twice";
}

class EngineBackground : public EngineSerial {
 protected:
  void SetUp() override {
    EngineSerial::SetUp();
    // Background exchange with timer polling, which starts the receive thread per the mode table
    // above.
    Def.RS232Mode = rmBackground;
    Def.PollingMode = pmTimer;
  }
};

TEST_F(EngineBackground, StatusRequestIsNotRepeatedWhileUnansweredAndLapsesAfterTen) {
  ConnectReady();
  Engine->StatusRequested = false;
  Engine->StatusWaitCount = 0;
  // The first S goes out and the next ten are held. Each held one adds to the wait count.
  for (int i = 0; i < 11; ++i) Engine->Exchange("S\n");
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 1) << "held back while the first is unanswered";
  Engine->Exchange("S\n");
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 2) << "the hold lapses after more than ten exchanges";
  Engine->Exchange("G1,5\n");
  EXPECT_EQ(CountWritten(Port(0), "G1,5\n"), 1) << "other commands always go out";
}

TEST_F(EngineBackground, AnyAnswerLetsTheNextStatusRequestGoOut) {
  ConnectReady();
  // The set command now awaits an answer, and that alone holds back the status request.
  Engine->Exchange("G1,5\n");
  Engine->Exchange("S\n");
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 0) << "held while the set command is unanswered";
  Port(0).Received = "OK\r\n";
  // Link 1 delivers the fake port's Received text as a complete reply.
  Engine->ReplyComplete(1);
  Engine->Exchange("S\n");
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 1) << "the set command's reply lifts the hold";
}

TEST_F(EngineBackground, OverlongCollectedTextIsEmptied) {
  ConnectReady();
  // 2049 characters with no line end are over the limit, so the collected text is thrown away and
  // the wait is cleared.
  Port(0).Received = std::string(2049, 'x');
  Engine->ReplyComplete(1);
  EXPECT_TRUE(Engine->ReceiveText.empty());
  EXPECT_FALSE(Engine->AwaitingReply);
}

TEST_F(EngineBackground, NoQueuedCommandWhileAReplyIsAwaited) {
  ConnectReady();
  // The unanswered S blocks the queued command. The junk answer below lifts the block.
  Engine->Exchange("S\n");
  Engine->SetCurrent(0, 5.0);
  Engine->Poll();
  EXPECT_EQ(CountWritten(Port(0), "G1,3276\n"), 0);
  Port(0).Received = "junk\n";
  Engine->ReplyComplete(1);  // any reply clears the wait
  Engine->Poll();
  EXPECT_EQ(CountWritten(Port(0), "G1,3276\n"), 1);
}

class EngineNetwork : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Def.ConnectType = connEthernet;
    WriteText(Def.IP, "127.0.0.1");
  }
};

TEST_F(EngineNetwork, ConnectsToTheLowSixteenBitsOfThePortAndSendsLines) {
  // Only the low 16 bits are kept: 70000 - 65536 = 4464.
  Def.IPPort = 70000;
  MakeEngine().Connect();
  EXPECT_TRUE(Engine->IsConnected(3));
  EXPECT_EQ(Net.Host, "127.0.0.1");
  EXPECT_EQ(Net.Port, 4464);
  ASSERT_FALSE(Net.Lines.empty());
  // The first two fields equal 5.0 converted like a current (3276), matching the default slew
  // rate. Connect leaves the engine waiting for the answer.
  EXPECT_EQ(Net.Lines[0], "PWR 3276,3276,16000\n");
  EXPECT_TRUE(Engine->AwaitingReply);
}

TEST_F(EngineNetwork, FailedConnectionShowsTheWarningWithTheReason) {
  Net.ConnectResult = false;
  QStringList boxes;
  auto prev = SetMessageResponder([&](const TMessageRequest& r) {
    boxes << r.Text;
    EXPECT_EQ(r.Kind, mtWarning);
    EXPECT_EQ(r.Buttons, TMsgDlgButtons(mbOK));
    return int(mrOk);
  });
  MakeEngine().Connect();
  SetMessageResponder(prev);
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_EQ(boxes, QStringList{"Connection to QX-40e/QX-405e dual high stabiilty quadrupole supply on 127.0.0.1 failed: Connection refused"});
  // The failed socket is still closed, exactly once.
  EXPECT_EQ(Net.Disconnects, 1);
}

TEST_F(EngineNetwork, DisconnectWaitsForTheSocketAndReadsItsState) {
  MakeEngine().Connect();
  const int64_t t0 = Clock.Now;
  EXPECT_TRUE(Engine->Disconnect());
  // Disconnect spends 250 ms of test clock waiting for the socket to close.
  EXPECT_EQ(Clock.Now - t0, 250);
  EXPECT_FALSE(Engine->IsConnected(1));
}

// A supply that leaves a command unanswered longer than the limit counts as lost; any answer
// in time keeps the link.
TEST_F(EngineNetwork, ACommandUnansweredPastTheLimitLosesTheLinkWithItsCause) {
  // The limit is set on the engine MakeEngine returns, before Connect sends anything.
  MakeEngine().NoAnswerLimitMs = 10000;
  Engine->Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  Clock.Now += 9000;
  // The answer at 9 s ends the first wait. The status request from the Poll that follows starts a
  // new one.
  Engine->NetworkData("OK\r\n");  // the answer to the slew rate
  Engine->Poll();                 // a status request
  Clock.Now += 10000;
  Engine->Poll();
  EXPECT_TRUE(Engine->IsConnected(3)) << "10 s are not past the limit";
  EXPECT_TRUE(Owner.Losses.isEmpty());
  // At exactly 10 s the link holds, but 1 ms more loses it, so the limit has to be exceeded and
  // not just reached.
  Clock.Now += 1;
  Engine->Poll();
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_EQ(Owner.Losses, QStringList{"no answer for 10 s"});
  EXPECT_TRUE(Log.Lines.contains("Q1: connection lost: no answer for 10 s")) << Log.Lines.join('\n').toStdString();
}

TEST_F(EngineNetwork, AStatusReplyCutIntoPiecesIsReadWhole) {
  MakeEngine().Connect();
  const std::string status = "S Ok Version 2.1 Build 0123 PSU1 R,32768,N, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,\r\n";
  const int before = Owner.Refreshes;
  // The first 36 characters end at "R,3", inside supply 1's register field.
  Engine->NetworkData(status.substr(0, 36));
  EXPECT_EQ(Engine->Register[0], 0u) << "half a reply is not read";
  EXPECT_EQ(Owner.Refreshes, before);
  Engine->NetworkData(status.substr(36));
  EXPECT_EQ(Engine->Register[0], 32768u);
  EXPECT_EQ(Engine->Register[1], 1000u);
  EXPECT_EQ(Owner.Refreshes, before + 1);
  // A reply cut short for good shows when the next one begins: it is reported, the next is read.
  Engine->NetworkData("S Ok Version 2.1 Build 0123 PSU1 R,1");
  Engine->NetworkData("S Ok Version 2.1 Build 0123 PSU1 R,655,N, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,");
  EXPECT_EQ(Engine->Register[0], 655u) << "a whole reply is read without waiting for its line end";
  EXPECT_TRUE(Log.Lines.contains("Q1: unreadable reply ignored (channel field cut short)")) << Log.Lines.join('\n').toStdString();
}
