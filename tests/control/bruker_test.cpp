// The Bruker dual supply: commands byte for byte, the tag-by-tag reading of its answer lines with
// the channel carried over between replies, and answers that cannot be read.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <random>

#include "control/engine_fixture.h"

namespace {
using Sent = std::vector<std::string>;

// Runs the event loop until Done holds or Ms passed.
bool PumpUntil(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return Done();
}
}

class Bruker : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Def.CtrlType = ctBruker;
    Def.ConnectType = connEthernet;
    WriteText(Def.IP, "127.0.0.1");
  }
  void Connected() {
    MakeEngine().Connect();
    ASSERT_TRUE(Engine->IsConnected(3));
    Net.Lines.clear();
  }
  // Every channel's output reported on, as after the first poll of a supply that is on.
  void OutputsReportedOn() {
    Engine->ProcessReply("PRT=1\r\nDCP/1\r\nPRT=2\r\nDCP/1\r\n");
    ASSERT_TRUE(Engine->OutputOn[0] && Engine->OutputOn[1]);
  }
};

TEST_F(Bruker, ConnectSelectsEachChannelAndSetsItsRampRate) {
  Def.SlewRate = 2.5;
  MakeEngine().Connect();
  EXPECT_EQ(Net.Lines, (Sent{"PRT=1\r", "RTC=2.500\r", "PRT=2\r", "RTC=2.500\r"}));
  EXPECT_FALSE(Engine->OutputOn[0] || Engine->OutputOn[1]) << "outputs are known only from the controller's answer";
}

// The controller needs 10 ms after a channel selection. The poll returns at once: the questions
// go out once the pause has passed, and a set command given meanwhile waits its turn.
TEST_F(Bruker, PollSelectsEachChannelPausesThenAsksItsFourQuestions) {
  Connected();
  Net.Lines.clear();
  const int64_t slept = Clock.Slept;
  QElapsedTimer took;
  took.start();
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Clock.Slept - slept, 0) << "the poll does not hold the user-interface thread";
  EXPECT_EQ(Net.Lines, Sent{"PRT=1"});
  Engine->OutputOn[1] = true;
  Engine->SetCurrent(1, 12.5);
  Engine->AwaitingReply = false;  // as when the first answers are in
  Engine->LastPollTime = Clock.Now;
  Engine->Poll();
  const Sent poll{"PRT=1", "DCP/\r", "REM/\r", "STA/\r", "CHN/\r", "PRT=2", "DCP/\r", "REM/\r", "STA/\r", "CHN/\r"};
  ASSERT_TRUE(PumpUntil([&] { return Net.Lines.size() == poll.size() + 1; }, 2000)) << Net.Lines.size();
  EXPECT_GE(took.elapsed(), 20) << "10 ms after each channel selection";
  Sent expected = poll;
  expected.push_back("PRT=2\nCUR=12.50000");
  EXPECT_EQ(Net.Lines, expected);
  EXPECT_EQ(Engine->HeldCommands(), 0u);
}

TEST_F(Bruker, CommandsHeldByThePauseAreDroppedWithTheLink) {
  Connected();
  Net.Lines.clear();
  Engine->PollDevice();
  EXPECT_GT(Engine->HeldCommands(), 0u);
  Engine->LinkLost(QStringLiteral("network connection closed"));
  EXPECT_EQ(Engine->HeldCommands(), 0u);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(Net.Lines, Sent{"PRT=1"}) << "nothing goes out on a link that is gone";
}

TEST_F(Bruker, SetCommandsOnlyForAChannelWhoseOutputIsOn) {
  Connected();
  Engine->SetCurrent(0, 3);
  EXPECT_TRUE(Engine->PendingCommand[0].empty());
  EXPECT_EQ(Engine->Demand[0], 3) << "the demand is kept";
  OutputsReportedOn();
  Engine->SetCurrent(1, 12.5);
  EXPECT_EQ(Engine->PendingCommand[1], "PRT=2\nCUR=12.50000");
  Engine->SetLocal(0, false);
  EXPECT_EQ(Engine->PendingCommand[0], "PRT=1\nREM=1");
  Engine->SetLocal(0, true);
  EXPECT_EQ(Engine->PendingCommand[0], "PRT=1\nREM=0");
  EXPECT_TRUE(Net.Lines.empty()) << "queued, sent by the poll step";

  // A read-back that arrives before the step went out must not hold it back.
  Engine->ProcessReply("PRT=2\r\nCHN/+000.000\r\n");
  ASSERT_EQ(Engine->Ramp[1], 1);
  Engine->AwaitingReply = false;  // as the window's data handler does
  Engine->LastPollTime = Clock.Now;
  Engine->Poll();
  EXPECT_EQ(Net.Lines, (Sent{"PRT=1\nREM=0", "PRT=2\nCUR=12.50000"}));
}

TEST_F(Bruker, OutputCommandGoesOutAtOnceOnlyWhenItChangesSomething) {
  Connected();
  Engine->SetOutput(0, true);
  EXPECT_EQ(Net.Lines, Sent{"PRT=1\nDCP=1"});
  EXPECT_FALSE(Engine->OutputOn[0]) << "on only once the controller says so";
  OutputsReportedOn();
  Net.Lines.clear();
  Engine->SetOutput(0, true);
  EXPECT_TRUE(Net.Lines.empty());
  Engine->SetOutput(1, false);
  EXPECT_EQ(Net.Lines, Sent{"PRT=2\nDCP=0"});
}

TEST_F(Bruker, AnswerLinesSetTheSelectedChannel) {
  Connected();
  Engine->Demand[1] = 12.5;
  const int before = Owner.Refreshes;
  Engine->ProcessReply("PRT=2\r\nDCP/1\r\nREM/0\r\nCHN/+012.500\r\n");
  EXPECT_EQ(Owner.Refreshes, before + 1);
  EXPECT_EQ(Engine->BrukerChannel, 1);
  EXPECT_TRUE(Engine->OutputOn[1]);
  EXPECT_TRUE(Engine->Local[1]);
  EXPECT_DOUBLE_EQ(Engine->Current[1], 12.5);
  EXPECT_EQ(Engine->Ramp[1], 0);
  EXPECT_FALSE(Engine->OutputOn[0]);

  // The next answer without a selection still belongs to channel 2.
  Engine->ProcessReply("CHN/-001.000\r\n");
  EXPECT_DOUBLE_EQ(Engine->Current[1], -1.0);
  EXPECT_EQ(Engine->Ramp[1], 1);

  // Several tags on one line, read in the fixed order whatever their order in the line.
  Engine->ProcessReply("VLT/-003.25 CUR/+004.000 PRT=1 REM/1\r");
  EXPECT_EQ(Engine->BrukerChannel, 0);
  EXPECT_DOUBLE_EQ(Engine->Demand[0], 4.0);
  EXPECT_DOUBLE_EQ(Engine->Voltage[0], -3.25);
  EXPECT_FALSE(Engine->Local[0]);
}

TEST_F(Bruker, SignedValuesAndStatusBits) {
  Connected();
  Engine->ProcessReply("PRT=1\r\n");
  struct Case { const char* line; double demand; };
  // A sign is read only when it is one: "CUR/12.5" is 12.5 A, not 2.5 A.
  for (const Case c : {Case{"CUR/12.5", 12.5}, Case{"CUR/+12.5", 12.5}, Case{"CUR/-0.5", -0.5},
                       Case{"CUR/ 7", 7}, Case{"CUR/x", 7}}) {
    Engine->ProcessReply(std::string(c.line) + "\r\n");
    EXPECT_DOUBLE_EQ(Engine->Demand[0], c.demand) << c.line;
  }
  struct Status { const char* line; bool fault; };
  for (const Status s : {Status{"STA/1F", true}, Status{"STA/00", false}, Status{"STA/80", true},
                         Status{"STA/100", false}, Status{"STA/zz", false}}) {
    Engine->ProcessReply(std::string(s.line) + "\r\n");
    EXPECT_EQ(Engine->Fault[0], s.fault) << s.line;
  }
}

TEST_F(Bruker, AChannelItDoesNotHaveChangesNothing) {
  Connected();
  Engine->ProcessReply("PRT=3\r\nDCP/1\r\nCHN/+5\r\n");
  EXPECT_FALSE(Engine->OutputOn[0] || Engine->OutputOn[1]);
  EXPECT_EQ(Engine->Current[0], 0);
  EXPECT_EQ(Engine->Current[1], 0);
  Engine->ProcessReply("PRT=99999999999999\r\nDCP/1\r\n");
  EXPECT_FALSE(Engine->OutputOn[0] || Engine->OutputOn[1]);
}

TEST_F(Bruker, ALineEndingAfterItsTagAbandonsTheAnswerReportedOncePerRun) {
  Connected();
  Log.Lines.clear();
  const int before = Owner.Refreshes;
  for (int round = 0; round < 5; ++round)
    for (const char* bad : {"PRT=2\r\nDCP/1\r\nCHN/\r\nREM/0\r\n", "CUR/\r\n", "VLT/\n"})
      Engine->ProcessReply(bad);
  EXPECT_EQ(Owner.Refreshes, before);
  EXPECT_TRUE(Engine->OutputOn[1]) << "what was read before the failure stays";
  EXPECT_FALSE(Engine->Local[1]) << "nothing after it is read";
  ASSERT_EQ(Log.Lines.size(), 1);
  EXPECT_TRUE(Log.Lines[0].startsWith("Q1: unreadable reply ignored"));
  Engine->ProcessReply("CHN/+1\r\n");
  EXPECT_EQ(Log.Lines.last(), "Q1: replies readable again after 15 unreadable");
}

TEST_F(Bruker, ALineSplitOverTwoNetworkPiecesIsReadWhole) {
  Connected();
  Engine->ProcessReply("PRT=1\r\nCHN/+0");
  EXPECT_EQ(Engine->Current[0], 0) << "the unfinished line waits";
  Engine->ProcessReply("12.500\r\nDCP/1\r\n");
  EXPECT_DOUBLE_EQ(Engine->Current[0], 12.5);
  EXPECT_TRUE(Engine->OutputOn[0]);
  // A line end that never comes does not grow the wait without bound.
  Log.Lines.clear();
  for (int i = 0; i < 40; ++i) Engine->ProcessReply("CHN/+0000000");
  EXPECT_EQ(Log.Lines.size(), 1);
  Engine->ProcessReply("\r\nCHN/+2\r\n");
  EXPECT_DOUBLE_EQ(Engine->Current[0], 2);
}

// ser2net in front of a controller that is not there greets with a line of its own and closes:
// that is no answer of the supply (the window would take the lost link for a new failure).
TEST_F(Bruker, ALineWithoutAnyTagIsNoAnswer) {
  Connected();
  const long read = Engine->RepliesRead;
  const int refreshes = Owner.Refreshes;
  Engine->ProcessReply("Device open failure: Value or file not found\r\n");
  EXPECT_EQ(Engine->RepliesRead, read);
  EXPECT_EQ(Owner.Refreshes, refreshes);
  EXPECT_TRUE(Log.Lines.filter("unreadable").isEmpty()) << "nothing to complain about either";
  Engine->ProcessReply("PRT=1\r\nCHN/+1.5\r\n");
  EXPECT_EQ(Engine->RepliesRead, read + 1);
}

TEST_F(Bruker, OverASerialLineEveryCommandEndsAndAnswersAreRead) {
  Def.ConnectType = connSerial;
  WriteText(Def.COM1, "/dev/ttyS0");
  MakeEngine().Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  Port(0).Written.clear();
  Port(0).Replies = {"PRT=2\r\n", "DCP/1\r\n", "REM/0\r\n", "STA/00\r\n", "CHN/+001.500\r\n"};
  Engine->PollDevice();
  ASSERT_GE(Port(0).Written.size(), 5u);
  EXPECT_EQ(Port(0).Written[0], "PRT=1\r");
  EXPECT_EQ(Port(0).Written[1], "DCP/\r");
  EXPECT_TRUE(Engine->OutputOn[1]);
  EXPECT_DOUBLE_EQ(Engine->Current[1], 1.5);
  Engine->SetCurrent(1, 2);
  EXPECT_EQ(Engine->PendingCommand[1], "PRT=2\nCUR=2.00000\r");
  Engine->SetOutput(0, true);
  EXPECT_EQ(Port(0).Written.back(), "PRT=1\nDCP=1\r");
}

// The echo of a selection comes later than its exchange waits, and the next exchange leaves it
// behind: the answers that follow cannot be told apart from the other channel's.
TEST_F(Bruker, AnswersAfterAnUnansweredSelectionChangeNothingUntilAChannelIsNamed) {
  Def.ConnectType = connSerial;
  WriteText(Def.COM1, "/dev/ttyS0");
  MakeEngine().Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  Port(0).Replies = {"PRT=1\r\n", "DCP/1\r\n", "REM/1\r\n", "STA/00\r\n", "CHN/+004.000\r\n",
                     "",  // the selection of channel 2, unanswered
                     "DCP/0\r\n", "REM/0\r\n", "STA/1F\r\n", "CHN/+000.000\r\n"};
  Engine->PollDevice();
  EXPECT_TRUE(Engine->OutputOn[0]) << "channel 2's answers are not taken for channel 1's";
  EXPECT_FALSE(Engine->Local[0]);
  EXPECT_FALSE(Engine->Fault[0]);
  EXPECT_DOUBLE_EQ(Engine->Current[0], 4.0);
  Port(0).Replies = {"PRT=1\r\n", "DCP/0\r\n"};
  Engine->PollDevice();
  EXPECT_FALSE(Engine->OutputOn[0]) << "a named channel is read again";
}

TEST_F(Bruker, BackgroundChunksAreReadAsTheyCome) {
  Def.ConnectType = connSerial;
  Def.RS232Mode = rmBackground;
  Def.PollingMode = pmTimer;
  WriteText(Def.COM1, "/dev/ttyS0");
  MakeEngine().Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  for (const char* chunk : {"PRT=2\r\n", "DCP/1\r\n", "CHN/+003.000\r\n"}) {
    Port(0).Received = chunk;
    Engine->ReplyComplete(1);
  }
  EXPECT_TRUE(Engine->OutputOn[1]);
  EXPECT_DOUBLE_EQ(Engine->Current[1], 3);
  EXPECT_TRUE(Engine->ReceiveText.empty());
}

TEST_F(Bruker, RandomBytesNeverCrashTheEvaluation) {
  Connected();
  std::mt19937 rng(99);
  const std::string alphabet = "PRT=DCP/REM/CUR/CHN/VLT/STA/0123456789+-.eE \r\n\x01\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    const int len = static_cast<int>(rng() % 80);
    for (int j = 0; j < len; ++j) s += alphabet[rng() % alphabet.size()];
    Engine->ProcessReply(s);
    ASSERT_TRUE(Engine->BrukerChannel >= -1 && Engine->BrukerChannel <= 1);
  }
}
