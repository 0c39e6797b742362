// The maker's dual supply: connect commands, set and control commands, status evaluation.
#include <gtest/gtest.h>

#include <random>

#include "control/engine_fixture.h"

namespace {
// The status reply used throughout: the S Ok mark, firmware version and build, per channel a
// letter, a register and a letter, then the slow and fast rates and the switch state.
const std::string kExample =
    "S Ok Version 2.1 Build 0123 PSU1 R,32768,C, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,";
}

// Fixture for a single serial link, /dev/ttyS0, carrying both channels.
class Qx405e : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    WriteText(Def.COM1, "/dev/ttyS0");
  }
  void Connected() {
    MakeEngine().Connect();
    ASSERT_TRUE(Engine->IsConnected(3));
  }
};

// Only the PWR line goes out during Connect; the two control commands wait in the queue and leave
// on the next Poll, in channel order.
TEST_F(Qx405e, ConnectSendsSlewRateThenQueuesLocalControlForBothChannels) {
  MakeEngine().Connect();
  ASSERT_EQ(Port(0).Written.size(), 1u);
  EXPECT_EQ(Port(0).Written[0], "PWR 3276,3276,16000\n");
  EXPECT_EQ(Engine->PendingCommand[0], "C1L\n");
  EXPECT_EQ(Engine->PendingCommand[1], "C2L\n");
  EXPECT_TRUE(Engine->OutputOn[0] && Engine->OutputOn[1]) << "marked on so the queue can go out";
  EXPECT_EQ(Log.Lines, (QStringList{"Q1: PSU1 LOCAL", "Q1: PSU2 LOCAL", "Q1: PSU1ON", "Q1: PSU2ON"}));
  Engine->LastPollTime = Clock.Now;
  Engine->Poll();
  EXPECT_EQ(Port(0).Written, (std::vector<std::string>{"PWR 3276,3276,16000\n", "C1L\n", "C2L\n"}));
}

// 50 A gives register 32768 and -1 A gives -655, about 655 register steps per ampere on both sides
// of zero; SetLocal(0, false) then leaves "C1R" as channel 0's queued command.
TEST_F(Qx405e, SetCommandsCarryTheRegisterValue) {
  Connected();
  Engine->SetCurrent(1, 50.0);
  EXPECT_EQ(Engine->PendingCommand[1], "G2,32768\n");
  Engine->SetCurrent(0, -1.0);
  EXPECT_EQ(Engine->PendingCommand[0], "G1,-655\n") << "below iMin gives a negative register";
  Engine->SetLocal(0, false);
  EXPECT_EQ(Engine->PendingCommand[0], "C1R\n");
}

// LastDirection[0] is set to -1 first because a changing channel takes its ramp from it; one
// complete reply costs one refresh.
TEST_F(Qx405e, ExampleStatusReplyIsReadCompletely) {
  Connected();
  Engine->LastDirection[0] = -1;
  const int before = Owner.Refreshes;
  Engine->ProcessReply(kExample);
  EXPECT_EQ(Owner.Refreshes, before + 1);
  EXPECT_EQ(Engine->FirmwareVersion, "2.1");
  EXPECT_EQ(Engine->FirmwareBuild, "0123");
  EXPECT_TRUE(Engine->OutputOn[0]);
  EXPECT_FALSE(Engine->Local[0]);
  EXPECT_EQ(Engine->Register[0], 32768u);
  EXPECT_EQ(Engine->Changing[0], 1);
  EXPECT_EQ(Engine->Ramp[0], -1) << "a changing channel ramps in its last direction";
  // Register 32768 reads back as 49.99976 A, not 50, through RegisterToAmps.
  EXPECT_NEAR(Engine->Current[0], 49.99976, 1e-5);
  EXPECT_TRUE(Engine->OutputOn[1]);
  EXPECT_TRUE(Engine->Local[1]);
  EXPECT_EQ(Engine->Register[1], 1000u);
  EXPECT_EQ(Engine->Changing[1], 0);
  EXPECT_EQ(Engine->Ramp[1], 0);
  EXPECT_EQ(Engine->SlowRate, 5);
  EXPECT_EQ(Engine->FastRate, 50);
  EXPECT_EQ(Engine->SwitchState, 1);
}

TEST_F(Qx405e, ChannelStatesFromTheirFields) {
  struct Case { const char* psu1; bool on; bool local; uint32_t reg; int changing; };
  const Case cases[] = {
      {"R,65535,C,", false, true, 0, 0},   // 65535 means off whatever the letters say
      {"O,1234,C,", false, true, 0, 0},    // "O" means off even with a valid register
      {"L,1234,C,", true, true, 1234, 0},  // local control never counts as changing
      {"R,1234,N,", true, false, 1234, 0},
      {"X,1234,C,", true, true, 1234, 0},  // any other letter of an output that is on: local
  };
  Connected();
  // PSU2 stays fixed while PSU1 varies; an output found off stores register 0, so its current
  // equals RegisterToAmps(0).
  for (const Case& c : cases) {
    Engine->ProcessReply(std::string("S Ok Version 2.1 Build 0123 PSU1 ") + c.psu1 +
                         " PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,");
    EXPECT_EQ(Engine->OutputOn[0], c.on) << c.psu1;
    EXPECT_EQ(Engine->Local[0], c.local) << c.psu1;
    EXPECT_EQ(Engine->Register[0], c.reg) << c.psu1;
    EXPECT_EQ(Engine->Changing[0], c.changing) << c.psu1;
    EXPECT_DOUBLE_EQ(Engine->Current[0], Engine->RegisterToAmps(c.reg)) << c.psu1;
  }
}

// Without the leading S mark nothing is read: no refresh, and the version stays empty.
TEST_F(Qx405e, ReplyWithoutStatusMarkIsIgnoredWithoutRefresh) {
  Connected();
  const int before = Owner.Refreshes;
  Engine->ProcessReply("Version 2.1 Build 0123 PSU1 R,5,N,");
  EXPECT_EQ(Owner.Refreshes, before);
  EXPECT_TRUE(Engine->FirmwareVersion.isEmpty());
}

// Every prefix of the example, from empty to one character short, is fed in; none refreshes, but
// fields finished before the cut are kept.
TEST_F(Qx405e, ReplyCutAtAnyLengthNeverRefreshesAndKeepsWhatWasRead) {
  Connected();
  for (size_t n = 0; n < kExample.size(); ++n) {
    Engine->Register[1] = 777;
    const int before = Owner.Refreshes;
    Engine->ProcessReply(kExample.substr(0, n));
    EXPECT_EQ(Owner.Refreshes, before) << "cut at " << n;
    // Channel 2's register is stored only once its whole field has been read.
    const bool psu2Read = n >= kExample.find("PSU2") + 5 + std::string("L,1000,N").size();
    EXPECT_EQ(Engine->Register[1], psu2Read ? 1000u : 777u) << "cut at " << n;
  }
  Engine->ProcessReply(kExample);
  EXPECT_EQ(Engine->SwitchState, 1);
}

// The five forms are an overflowing register, a reply cut after PSU2's register, a digit run
// broken by a letter, missing version and build, and a rate in words; 20 rounds make 100 bad
// replies.
TEST_F(Qx405e, MalformedRepliesAreAbandonedAndReportedOnce) {
  Connected();
  const std::string bad[] = {
      "S Ok Version 2.1 Build 0123 PSU1 R,99999999999999999999,C, PSU2 L,1,N, Slow 5, Fast 50, Switch 1,",
      "S Ok Version 2.1 Build 0123 PSU1 R,1,N, PSU2 L,1000",
      "S Ok Version 2.1 Build 0123 PSU1 R,3x2,C, PSU2 L,1,N, Slow 5, Fast 50, Switch 1,",
      "S Ok PSU1 R,1,N, PSU2 L,1,N,",
      "S Ok Version 2.1 Build 0123 PSU1 R,1,N, PSU2 L,1,N, Slow five, Fast 50, Switch 1,",
  };
  Log.Lines.clear();
  const int before = Owner.Refreshes;
  for (int round = 0; round < 20; ++round)
    for (const auto& b : bad) Engine->ProcessReply(b);
  EXPECT_EQ(Owner.Refreshes, before);
  ASSERT_EQ(Log.Lines.size(), 1) << "a run of bad replies is logged once";
  EXPECT_TRUE(Log.Lines[0].startsWith("Q1: unreadable reply ignored"));
  // The first good reply after the run logs how many bad ones were skipped: 20 rounds of 5 give
  // 100.
  Engine->ProcessReply(kExample);
  ASSERT_EQ(Log.Lines.size(), 2);
  EXPECT_EQ(Log.Lines[1], "Q1: replies readable again after 100 unreadable");
}

TEST_F(Qx405e, RandomBytesNeverCrashTheEvaluation) {
  Connected();
  // A fixed seed keeps the 3000 strings the same on every run; odd rounds start with "S Ok " so
  // that parsing gets past the mark.
  std::mt19937 rng(1234);
  const std::string alphabet = "S Ok,VersionBuildPSU12RLOCN0123456789-SlowFastSwitch\r\n\x01\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string s = i % 2 ? "S Ok " : "";
    const int len = static_cast<int>(rng() % 120);
    for (int j = 0; j < len; ++j) s += alphabet[rng() % alphabet.size()];
    Engine->ProcessReply(s);
  }
  SUCCEED();  // under the sanitizers any read outside the reply fails this test
}

// In wait mode PollDevice writes "S", logs it as "add:> S", then shows and evaluates the reply
// line without its CR LF.
TEST_F(Qx405e, WaitModePollShowsTheReplyAndEvaluatesIt) {
  Owner.HasResponseView = true;
  Connected();
  Port(0).Replies.push_back(kExample + "\r\n");
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Engine->SwitchState, 1);
  EXPECT_TRUE(Owner.Traffic.contains("lines:" + QString::fromStdString(kExample)));
  EXPECT_TRUE(Owner.Traffic.contains("add:> S\n"));
}

// Text without the status mark stays in ReceiveText; once StatusRequested is set, a reply with the
// mark and a line end is evaluated, the buffer emptied and the flag cleared.
TEST_F(Qx405e, BackgroundReplyIsEvaluatedAtTheFirstLineEndAfterTheMark) {
  Def.RS232Mode = rmBackground;
  Def.PollingMode = pmTimer;
  Connected();
  Port(0).Received = "noise\n";
  Engine->ReplyComplete(1);
  EXPECT_EQ(Engine->ReceiveText, "noise\n") << "kept until the status mark arrives";
  Engine->StatusRequested = true;
  Port(0).Received = kExample + "\r\n";
  Engine->ReplyComplete(1);
  EXPECT_EQ(Engine->SwitchState, 1);
  EXPECT_TRUE(Engine->ReceiveText.empty());
  EXPECT_FALSE(Engine->StatusRequested);
}
