// Serial wait mode with the engine's link worker: exchanges and the reset rule run off the
// calling thread, and their results come back through the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include "control/Lnz2_linkworker.h"
#include "control/engine_fixture.h"

namespace {

const char* kStatus = "S Ok Version 2.1 Build 0123 PSU1 R,32768,C, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,\r\n";
const char* kSettled = "S Ok Version 2.1 Build 0123 PSU1 R,0,N, PSU2 R,0,N, Slow 5, Fast 50, Switch 1,\r\n";

int CountWritten(const TFakePort& p, const std::string& cmd) {
  int n = 0;
  for (const auto& w : p.Written) n += w == cmd;
  return n;
}

bool PumpUntil(const std::function<bool()>& Done, int Ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > Ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

class WaitModeWorker : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    WriteText(Def.COM1, "/dev/ttyUSB0");
    Def.ReadDelay = 40;
  }
  // A connected controller whose connect command has gone out; nothing queued.
  void ConnectReady() {
    MakeEngine().SetLinkWorkerEnabled(true);
    Engine->ResetPauseMs = 20;
    Engine->Connect();
    ASSERT_TRUE(Engine->IsConnected(3));
    ASSERT_TRUE(Idle());
    Port(0).Written.clear();
    Engine->PendingCommand[0].clear();
    Engine->PendingCommand[1].clear();
    Engine->OutputOn[0] = Engine->OutputOn[1] = true;
    Owner.Indicator.clear();
  }
  bool Idle() { return PumpUntil([&] { return Engine->WaitExchangesPending() == 0; }); }
};

TEST_F(WaitModeWorker, StatusReplyIsEvaluatedOnTheCallersThreadAfterThePollReturned) {
  ConnectReady();
  Port(0).Replies.push_back(kStatus);
  Engine->Busy = true;
  const int refreshes = Owner.Refreshes;
  Engine->PollDevice();
  EXPECT_EQ(Engine->WaitExchangesPending(), 1) << "the poll returns before its reply is there";
  EXPECT_TRUE(Engine->AwaitingReply);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Port(0).Written, std::vector<std::string>{"S\n"});
  EXPECT_EQ(Engine->Register[0], 32768u);
  EXPECT_EQ(Engine->Register[1], 1000u);
  EXPECT_FALSE(Engine->Local[0]);
  EXPECT_EQ(Owner.Refreshes, refreshes + 1);
  EXPECT_FALSE(Engine->Busy) << "a poll that was answered ends the busy state";
  EXPECT_FALSE(Engine->AwaitingReply);
}

TEST_F(WaitModeWorker, SilentSupplyGetsTheFiveResetsWhileTheCallerStaysFree) {
  ConnectReady();
  Engine->PollDevice();
  // While the worker resets, polls find the exchange under way and ask nothing more.
  Clock.Now += 100000;
  Engine->Poll();
  Engine->Poll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 6);
  EXPECT_EQ(Port(0).Opens, 6);
  EXPECT_EQ(Port(1).Opens, 0) << "a reset reopens only the links the family uses";
  EXPECT_EQ(Owner.Indicator, (QStringList{"red", "lime", "red", "lime", "red", "lime", "red", "lime", "red", "lime"}));
  // Every reset unanswered: the link is lost, once and loudly, and left to the reconnect rule.
  EXPECT_FALSE(Owner.TimerRunning);
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_FALSE(Engine->AwaitingReply);
  EXPECT_EQ(Owner.Losses, QStringList{"no answer after 5 link resets"});
  EXPECT_EQ(Log.Lines.filter("Q1: connection lost: no answer after 5 link resets").size(), 1);
}

TEST_F(WaitModeWorker, SupplyThatAnswersAfterTwoResetsStaysConnectedAndTheLogSaysSo) {
  ConnectReady();
  Port(0).Replies = {"", "", kStatus};  // a port that was away for a couple of seconds
  Engine->PollDevice();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 3);
  EXPECT_EQ(Owner.Indicator, (QStringList{"red", "lime", "red", "lime"}));
  EXPECT_TRUE(Engine->IsConnected(3));
  EXPECT_TRUE(Owner.Losses.isEmpty());
  EXPECT_EQ(Engine->Register[0], 32768u) << "the late reply is read as the poll's";
  EXPECT_EQ(Log.Lines.filter("Q1: answering again after 2 link resets").size(), 1) << Log.Lines.join('\n').toStdString();

  // An answer at the first try is nothing to report.
  Port(0).Replies = {kStatus};
  Engine->PollDevice();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Log.Lines.filter("answering again").size(), 1);
}

TEST_F(WaitModeWorker, PortThatDoesNotComeBackIsReportedLostOnce) {
  ConnectReady();
  Port(0).OpenResult = false;
  Engine->PollDevice();
  ASSERT_TRUE(PumpUntil([&] { return !Engine->IsConnected(3); }));
  EXPECT_EQ(Log.Lines.filter("Q1: connection lost: the link could not be opened again").size(), 1) << Log.Lines.join('\n').toStdString();
  EXPECT_EQ(CountWritten(Port(0), "S\n"), 1) << "nothing is written on a port that did not reopen";
  EXPECT_FALSE(Owner.TimerRunning);
}

// The adapter is pulled (or the pseudo-terminal closed) while the program talks to the supply
// through exchanges that have no resets of their own: the Bruker supply's polls, a set command.
// The failed port is a lost link, said once with its cause, as the background mode says it.
TEST_F(WaitModeWorker, APortThatFailsUnderAnExchangeWithoutResetsIsReportedLost) {
  for (const bool bruker : {true, false}) {
    SCOPED_TRACE(bruker ? "Bruker poll" : "QX-405e set command");
    Def.CtrlType = bruker ? ctBruker : ctQX405e;
    Log.Lines.clear();
    Owner.Losses.clear();
    Port(0).Gone = false;
    ConnectReady();
    Port(0).Gone = true;
    if (bruker) {
      Engine->PollDevice();
    } else {
      Engine->SetCurrent(0, 1.0);
      Engine->Poll();
    }
    ASSERT_TRUE(PumpUntil([&] { return !Engine->IsConnected(3); })) << "the link must not stay up on a dead port";
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Owner.Losses, QStringList{"the port /dev/ttyUSB0 stopped working (unplugged or closed)"});
    EXPECT_EQ(Log.Lines.filter("Q1: connection lost: the port /dev/ttyUSB0 stopped working").size(), 1)
        << Log.Lines.join('\n').toStdString();
    EXPECT_FALSE(Owner.TimerRunning);
    // The worker closes the port: its end (a join) is waited for before the port is looked at.
    Engine.reset();
    EXPECT_FALSE(Port(0).Open) << "the dead port is let go, so that the reconnect can open the new one";
  }
}

TEST_F(WaitModeWorker, DisconnectDuringTheResetsEndsThemAndAReconnectWorks) {
  ConnectReady();
  Engine->ResetPauseMs = 60000;  // the worker sits in the reset's pause
  Engine->PollDevice();
  ASSERT_TRUE(PumpUntil([&] { return Owner.Indicator.contains("red"); }));
  EXPECT_TRUE(Engine->Disconnect());
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_FALSE(Engine->AwaitingReply);
  // Reports of the called-off reset never reach the engine.
  const QStringList indicator = Owner.Indicator;
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(Owner.Indicator, indicator);

  Port(0).Replies.push_back(kStatus);
  Engine->ResetPauseMs = 20;
  EXPECT_TRUE(Engine->OpenLinks(1)) << "opening again waits for the worker to let go of the port";
  Engine->PollDevice();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Engine->Register[0], 32768u);
}

TEST_F(WaitModeWorker, CommandsHandedOverGoOutBeforeTheDisconnectClosesThePort) {
  ConnectReady();
  Engine->SetCurrent(0, 0.0);
  Engine->SetCurrent(1, 0.0);
  Engine->Poll();
  EXPECT_TRUE(Engine->PendingCommand[0].empty());
  EXPECT_TRUE(Engine->Disconnect());
  // The engine's end waits for its worker (a thread join, which the race detector sees too,
  // unlike a look at the port while the worker may be closing it).
  Engine.reset();
  EXPECT_FALSE(Port(0).Open);
  EXPECT_EQ(Port(0).Written, (std::vector<std::string>{"G1,0\n", "G2,0\n"})) << "a closed port takes nothing";
}

TEST_F(WaitModeWorker, SetCommandsWaitForTheExchangeUnderWay) {
  ConnectReady();
  Port(0).Replies.push_back(kSettled);
  Engine->PollDevice();
  Engine->SetCurrent(0, 5.0);
  Engine->Poll();
  EXPECT_EQ(Engine->PendingCommand[0], "G1,3276\n") << "held while the status reply is awaited";
  ASSERT_TRUE(Idle());
  Engine->Poll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Port(0).Written, (std::vector<std::string>{"S\n", "G1,3276\n"}));
}

TEST(LinkWorker, CallOffDropsQueuedPollsButRunsCommandsAndEndsAPause) {
  TLnz2LinkWorker w;
  std::atomic<bool> inPause{false};
  std::atomic<int> pauseResult{-1};
  std::vector<std::string> ran;  // written by the worker, read after WaitIdle
  w.Post([&] {
    inPause = true;
    pauseResult = w.Pause(60000) ? 1 : 0;
    ran.push_back("pausing poll");
  }, true);
  w.Post([&] { ran.push_back("queued poll"); }, true);
  w.Post([&] { ran.push_back("command"); }, false);
  while (!inPause) QThread::msleep(1);
  w.CallOff();
  w.WaitIdle();
  EXPECT_EQ(pauseResult, 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"pausing poll", "command"}));
  w.Post([&] { pauseResult = w.Pause(1) ? 1 : 0; }, true);
  w.WaitIdle();
  EXPECT_EQ(pauseResult, 1) << "a call-off before a task started does not end its pauses";
}

}  // namespace
