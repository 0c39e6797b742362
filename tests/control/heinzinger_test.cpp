// A pair of Heinzinger PTN supplies, one per serial link: what goes out on each link, how an
// answer becomes a read-back, and the operator's control switch.
#include <gtest/gtest.h>

#include "common/scripted_responder.h"
#include "control/engine_fixture.h"

namespace {
using Sent = std::vector<std::string>;
}

// Fixture for a Heinzinger pair, set up with two serial port names; each test builds and connects
// the engine itself through MakeEngine or Connected.
class Heinzinger : public EngineFixture {
 protected:
  // The base SetUp runs first so that the type and both port paths are written into a fresh Def;
  // COM1 is supply 0 (Port(0), PSU1) and COM2 is supply 1, as the failure messages below show.
  void SetUp() override {
    EngineFixture::SetUp();
    Def.CtrlType = ctHeinzinger;
    WriteText(Def.COM1, "/dev/ttyS0");
    WriteText(Def.COM2, "/dev/ttyS1");
  }
  // Clears both write logs after the connect commands so that a test sees only what it sends
  // itself; a failing ASSERT_TRUE in this void helper returns from the helper only, not from the
  // test.
  void Connected() {
    MakeEngine().Connect();
    ASSERT_TRUE(Engine->IsConnected(3));
    Port(0).Written.clear();
    Port(1).Written.clear();
  }
  // Scripted answers for message boxes: each Expect names the text, type and buttons of a box and
  // the result to return, and Pending and Shown report what was used.
  TScriptedResponder Boxes;
};

// Each case expects the same three lines on both links: switch on, the voltage limit with three
// decimals (7.5 gives "VOLT 7.500"), then zero current.
TEST_F(Heinzinger, ConnectSwitchesEachSupplyOnWithItsVoltageLimitAtZeroCurrent) {
  struct Case { double limit; const char* volt; };
  for (const Case c : {Case{7.5, "VOLT 7.500\n"}, Case{0, "VOLT 0.000\n"},
                       // rounded to single precision first: 2.0005 is 2.00049996... as a float
                       Case{2.0005, "VOLT 2.000\n"}}) {
    Def.VoltLimit = c.limit;
    // Fresh fake ports per case, so Written holds only this connect's three lines and not those of
    // the case before.
    Ports = TFakeSerialPorts{};
    MakeEngine().Connect();
    const Sent expected = {"OUTP ON\n", c.volt, "CURR 0\n"};
    EXPECT_EQ(Port(0).Written, expected) << c.limit;
    EXPECT_EQ(Port(1).Written, expected) << c.limit;
    EXPECT_TRUE(Engine->OutputOn[0] && Engine->OutputOn[1]) << "no output switch: on once the links are open";
  }
}

// One port that does not open keeps the other silent and closed; later set and poll calls still
// write nothing because the pair is not connected.
TEST_F(Heinzinger, AMissingPortSendsNothingAndSaysWhichPortFailed) {
  Port(1).OpenResult = false;
  MakeEngine().Connect();
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_TRUE(Port(0).Written.empty());
  EXPECT_FALSE(Port(0).Open) << "the port that did open is released at once";
  EXPECT_EQ(Log.Announced, QStringList{"Q1: nothing sent, the port of PSU2 (/dev/ttyS1) did not open"});
  Engine->SetCurrent(0, 3);
  Engine->Poll();
  EXPECT_TRUE(Port(0).Written.empty());

  // With both ports failing, the single announcement names both, joined by "and".
  Port(0).OpenResult = false;
  Log.Announced.clear();
  Engine->Connect();
  EXPECT_EQ(Log.Announced,
            QStringList{"Q1: nothing sent, the ports of PSU1 (/dev/ttyS0) and PSU2 (/dev/ttyS1) did not open"});
}

// The reconnect rule retries a lost pair every few seconds for as long as it is away: the loss
// was announced once, the retries that fail say nothing more.
TEST_F(Heinzinger, ARetryOfALostPairThatFailsAnnouncesNothing) {
  // Connect(true) with port 1 failing closes port 0 and announces nothing; a plain Connect once
  // the port opens again links both supplies.
  Port(1).OpenResult = false;
  MakeEngine();
  Engine->Connect(true);
  EXPECT_FALSE(Engine->IsConnected(3));
  EXPECT_FALSE(Port(0).Open);
  EXPECT_TRUE(Log.Announced.isEmpty()) << Log.Announced.join('\n').toStdString();
  Port(1).OpenResult = true;
  Engine->Connect();
  EXPECT_TRUE(Engine->IsConnected(3));
}

// A set current is queued per supply with five decimals, so 12.345678 becomes "CURR 12.34568"; the
// Poll that follows writes only these commands, no query.
TEST_F(Heinzinger, ASetCommandGoesOutOnTheLinkOfItsSupply) {
  Connected();
  Engine->SetCurrent(0, 3);
  Engine->SetCurrent(1, 12.345678);
  EXPECT_EQ(Engine->PendingCommand[0], "CURR 3.00000\n");
  EXPECT_EQ(Engine->PendingCommand[1], "CURR 12.34568\n");
  Engine->LastPollTime = Clock.Now;
  Engine->Poll();
  EXPECT_EQ(Port(0).Written, Sent{"CURR 3.00000\n"});
  EXPECT_EQ(Port(1).Written, Sent{"CURR 12.34568\n"});
  // SetOutput only flips the flag: port 1 still holds its single CURR line.
  Engine->SetOutput(1, false);
  EXPECT_FALSE(Engine->OutputOn[1]);
  EXPECT_TRUE(Port(1).Written.size() == 1) << "no output command exists";
}

// Each supply gets "CURR?" on its own link and its reply is read as a plain number, exponent form
// too ("1.5E+01" gives 15.0); the response view logs it as "reply:<supply>,<raw text>".
TEST_F(Heinzinger, PollAsksEachSupplyAndReadsItsNumber) {
  Owner.HasResponseView = true;
  Connected();
  Port(0).Replies = {"12.34567\r\n"};
  Port(1).Replies = {"1.5E+01\r\n"};
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Port(0).Written, Sent{"CURR?\n"});
  EXPECT_EQ(Port(1).Written, Sent{"CURR?\n"});
  EXPECT_DOUBLE_EQ(Engine->Current[0], 12.34567);
  EXPECT_DOUBLE_EQ(Engine->Current[1], 15.0);
  EXPECT_TRUE(Owner.Traffic.contains("reply:0,12.34567\r\n"));
  EXPECT_TRUE(Owner.Traffic.contains("reply:1,1.5E+01\r\n"));

  // The true-current flag asks for the measured current; a silent supply keeps its value.
  Def.CtrlType = ctHeinzinger | ctTrueCurrentFlag;
  // Only port 1 is given a reply this time, so supply 0 keeps its earlier 12.34567.
  Port(0).Written.clear();
  Port(1).Written.clear();
  Port(1).Replies = {"7.25\r\n"};
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Port(0).Written, Sent{"MEAS:CURR?\n"});
  EXPECT_DOUBLE_EQ(Engine->Current[0], 12.34567);
  EXPECT_DOUBLE_EQ(Engine->Current[1], 7.25);
}

// Demand 12.345: 12.352 lies 7 mA above (ramp 0), 12.36 lies 15 mA above (ramp -1), 12.33 lies 15
// mA below (ramp 1) and 12.335 lies 10 mA below, still ramp 0.
TEST_F(Heinzinger, ReadBackSettlesWithinTenMilliamperesOfTheDemand) {
  Connected();
  Engine->SetCurrent(0, 12.345);
  struct Case { const char* reply; int ramp; };
  for (const Case c : {Case{"0,12.352\r\n", 0}, Case{"0,12.36\r\n", -1}, Case{"0,12.33\r\n", 1},
                       Case{"0,12.335\r\n", 0}}) {
    Engine->ProcessReply(c.reply);
    EXPECT_EQ(Engine->Ramp[0], c.ramp) << c.reply;
  }
}

// The list covers an empty reply, a missing comma or number, a supply index other than 0 or 1,
// text, NaN, a value that overflows to infinity, an index too large for an int and a doubled sign;
// each one still costs one refresh.
TEST_F(Heinzinger, RepliesThatAreNoReadingChangeNothingButTheWindowRedraws) {
  Connected();
  Engine->Current[0] = Engine->Current[1] = 4;
  const char* bad[] = {"", "0,", "0;5", "x,5", "2,5", "-1,5", "0,abc", "0,nan", "0,1e999",
                       "99999999999,5", "0,+-5"};
  Log.Lines.clear();
  const int before = Owner.Refreshes;
  for (const char* b : bad) Engine->ProcessReply(b);
  EXPECT_EQ(Owner.Refreshes, before + static_cast<int>(std::size(bad)));
  EXPECT_EQ(Engine->Current[0], 4);
  EXPECT_EQ(Engine->Current[1], 4);
  ASSERT_EQ(Log.Lines.size(), 1) << "a run of bad replies is logged once";
  EXPECT_TRUE(Log.Lines[0].startsWith("Q1: unreadable reply ignored"));
  // Blanks and a plus sign are read as scanf reads them.
  Engine->ProcessReply("1, +2.5\r\n");
  // The leading blank and plus sign of " +2.5" are accepted, so supply 1 reads 2.5.
  EXPECT_EQ(Engine->Current[1], 2.5);
}

// In background mode the ports run with a receive thread, and ReplyComplete takes the port's
// one-based number: 2 reads Port(1), 1 reads Port(0); only "3.5" is used from the two-line chunk.
TEST_F(Heinzinger, BackgroundChunkIsReadFromItsFirstLineOnly) {
  Def.RS232Mode = rmBackground;
  Def.PollingMode = pmTimer;
  Owner.HasResponseView = true;
  Connected();
  EXPECT_TRUE(Port(0).WithThread && Port(1).WithThread);
  EXPECT_TRUE(Engine->PollDevice()) << "writes only; the answers come through the receive side";
  EXPECT_EQ(Port(1).Written, Sent{"CURR?\n"});
  Port(1).Received = "3.5\r\n4.5\r\n";
  Engine->ReplyComplete(2);
  EXPECT_EQ(Engine->Current[1], 3.5);
  EXPECT_TRUE(Owner.Traffic.contains("add:1,3.5\r\n"));
  // A chunk without a line feed (an overflowing receive buffer) is no answer.
  Port(0).Received = "12.5";
  Engine->ReplyComplete(1);
  EXPECT_EQ(Engine->Current[0], 0);
}

// Both supplies start on LOCAL; the box for REMOTE appears on the first request with the window
// disabled, is re-enabled afterwards, and the second request finds the switch already set.
TEST_F(Heinzinger, ControlSwitchMessageOncePerChangeWithTheWindowDisabled) {
  Connected();
  Engine->Local[0] = Engine->Local[1] = true;
  // The window asks for supply 0, then supply 1.
  Boxes.Expect("Set the control switch on both supplies to REMOTE", mtWarning, mbOK, mrOk).Then([&] {
    EXPECT_EQ(Owner.EnabledCalls, QList<bool>{false}) << "the window is disabled while the box is up";
  });
  Engine->SetLocal(0, false);
  Engine->SetLocal(1, false);
  EXPECT_EQ(Owner.EnabledCalls, (QList<bool>{false, true}));
  EXPECT_FALSE(Engine->Local[0] || Engine->Local[1]);
  Engine->SetLocal(0, false);  // no change: no box
  Engine->SetLocal(1, false);
  EXPECT_EQ(Boxes.Pending(), 0);

  // A request from supply 1 alone shows no box and leaves both flags unchanged; the next request
  // from supply 0 switches both to LOCAL with one box.
  Engine->SetLocal(1, true);  // supply 1 alone changes nothing
  EXPECT_FALSE(Engine->Local[0] || Engine->Local[1]);
  EXPECT_EQ(Boxes.Shown().size(), 1u);

  Boxes.Expect("Set the control switch on both supplies to LOCAL", mtWarning, mbOK, mrOk);
  Engine->SetLocal(0, true);
  EXPECT_TRUE(Engine->Local[0] && Engine->Local[1]);
  EXPECT_TRUE(Port(0).Written.empty() && Port(1).Written.empty()) << "no command for the switch";
  EXPECT_TRUE(Engine->PendingCommand[0].empty() && Engine->PendingCommand[1].empty());
}

// The reply "0.00000" reads below the new demand of 3, so Ramp[0] is 1; the Poll still writes the
// queued CURR command instead of waiting for the ramp.
TEST_F(Heinzinger, AStepGoesOutEvenWhenAReadBackArrivedBeforeIt) {
  Connected();
  Engine->SetCurrent(0, 3);
  Engine->ProcessReply("0,0.00000\r\n");  // the answer to a poll sent before the step
  ASSERT_EQ(Engine->Ramp[0], 1) << "the read-back lies below the new demand";
  Engine->LastPollTime = Clock.Now;
  Engine->Poll();
  EXPECT_EQ(Port(0).Written, Sent{"CURR 3.00000\n"}) << "the step starts the ramp it would otherwise wait for";
}
