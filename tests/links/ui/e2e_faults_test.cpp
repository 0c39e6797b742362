// What the operator sees when the supply or its link misbehaves: silence, replies cut short,
// noise, slow replies. The program stays responsive and keeps polling. (A link that is lost
// altogether: e2e_trust_test.cpp.)

#include <atomic>
#include <thread>

#include "links/ui/e2e_fixture.h"

namespace {

// Runs Body on a thread of its own, ended and joined when the scope ends. For the device side
// of a test while the user-interface thread is blocked in a wait-mode exchange.
class TSideThread {
 public:
  explicit TSideThread(std::function<void(const std::atomic<bool>& Stop)> Body)
      : thread_([this, b = std::move(Body)] { b(stop_); }) {}
  ~TSideThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

using E2eSilentSupply = E2eFixture;

TEST_F(E2eSilentSupply, WaitModeResetsTheLinkShowingRedThenLimeAndCarriesOn) {
  E2E_START(TE2eLink::SerialWait);
  E2E_STEP(ConnectAndWaitForStatus());
  TIndicatorLog indicator(Win->ledOn);
  const int answered = Sim.Count("rx", "S");

  Sim.Control("silent");
  // The supply answers again once the program has asked twice in vain (one link reset).
  TSideThread device([&](const std::atomic<bool>& stop) {
    while (!stop && Sim.Count("rx-ignored", "S") < 2) ::usleep(5000);
    Sim.Control("ok");
  });
  ASSERT_TRUE(Until([&] { return Sim.Count("control", "ok") == 1 && Sim.Count("rx", "S") >= answered + 2; }, 20000))
      << Sim.Log();
  EXPECT_TRUE(indicator.WentRedThenLime()) << "indicator colours seen: " << indicator.Colors.size();
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_TRUE(Win->ledOn->IsOn());
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eLime);
  EXPECT_EQ(Win->bnConnect->text(), "Disconnect");
  EXPECT_EQ(LogCountStarting("Q7 e2e: connection lost"), 0);
}

class E2eSilentLink : public E2eFixture, public ::testing::WithParamInterface<TE2eLink> {};

TEST_P(E2eSilentLink, PollingGoesOnAndAStepWaitsForTheSupplyToAnswerAgain) {
  E2E_START(GetParam());
  E2E_STEP(ConnectAndWaitForStatus());
  E2E_STEP(ChooseComputerControl());

  Sim.Control("silent");
  ASSERT_TRUE(Sim.WaitCount("rx-ignored", "S", 1, kE2eWaitMs)) << Sim.Log();
  TE2eHeartbeat heartbeat;
  E2E_STEP(ClickPlus(Win->sp0, 2));  // +0.1 A while the supply says nothing
  // Polling goes on (in the background mode the status request comes back after a lapse).
  ASSERT_TRUE(Sim.WaitCount("rx-ignored", "S", 2, kE2eWaitMs)) << Sim.Log();
  EXPECT_EQ(Sim.Count("rx-ignored", "G", true), 0) << "the step is held while a reply is awaited";
  EXPECT_LT(heartbeat.MaxGapMs(), 250) << "the user interface kept running";
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  EXPECT_TRUE(Win->ledOn->IsOn());

  Sim.Control("ok");
  // 0.1 A is register 65; the held step goes out once the supply answers.
  ASSERT_TRUE(Sim.WaitCount("rx", "G1,65", 1, kE2eWaitMs)) << Sim.Log();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 0.099); })) << Sim.Log();
  EXPECT_EQ(Sim.Count("rx", "G", true), 1);
  EXPECT_EQ(LogCountStarting("Q7 e2e: connection lost"), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, E2eSilentLink, ::testing::Values(TE2eLink::SerialBackground, TE2eLink::Tcp),
                         [](const ::testing::TestParamInfo<TE2eLink>& i) { return LinkName(i.param); });

// Replies that cannot be read: cut short, or noise of the right length.
struct TBadReplyCase {
  TE2eLink Link;
  const char* Fault;
  bool Logged;  // one "unreadable reply" line in the operation log
  const char* Name;
};
void PrintTo(const TBadReplyCase& c, std::ostream* os) { *os << c.Name; }

class E2eBadReplies : public E2eFixture, public ::testing::WithParamInterface<TBadReplyCase> {};

TEST_P(E2eBadReplies, PollingGoesOnAndTheWindowFollowsTheSupplyOnceItAnswersProperly) {
  const TBadReplyCase& c = GetParam();
  E2E_START(c.Link);
  E2E_STEP(ConnectAndWaitForStatus());

  Sim.Control(c.Fault);
  ASSERT_TRUE(Sim.WaitCount("control", c.Fault, 1, kE2eWaitMs));
  const int polled = Sim.Count("rx", "S");
  TE2eHeartbeat heartbeat;
  ASSERT_TRUE(Sim.WaitCount("rx", "S", polled + 2, kE2eWaitMs)) << Sim.Log();
  // The wait mode blocks for its exchange (read delay plus the quiet time) by design.
  EXPECT_LT(heartbeat.MaxGapMs(), c.Link == TE2eLink::SerialWait ? 600 : 250);
  EXPECT_TRUE(Win->Engine->IsConnected(3));
  // Over the network a cut reply is known to be over when the next one begins.
  if (c.Logged) {
    EXPECT_TRUE(Until([&] { return LogCountStarting("Q7 e2e: unreadable reply ignored") > 0; }));
  }
  EXPECT_EQ(LogCountStarting("Q7 e2e: unreadable reply ignored"), c.Logged ? 1 : 0) << Log.Lines.join('\n').toStdString();

  // The supply is sound again, and its second output is switched off at the device.
  Sim.Control("ok");
  Sim.Control("off 2");
  ASSERT_TRUE(Until([&] {
    return !Win->ldOn2->IsOn() && !Win->sp1->isEnabled() && Win->sp1->ReadbackColor() == kE2eBlack &&
           Win->ldOn1->IsOn();
  })) << Sim.Log();
  EXPECT_EQ(LogCountStarting("Q7 e2e: replies readable again"), c.Logged ? 1 : 0);
  EXPECT_EQ(LogCountStarting("Q7 e2e: connection lost"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Links, E2eBadReplies,
    ::testing::Values(TBadReplyCase{TE2eLink::SerialWait, "cut 40", true, "CutShortWait"},
                      // No line end ever arrives: the pieces wait in the receive buffer.
                      TBadReplyCase{TE2eLink::SerialBackground, "cut 40", false, "CutShortBackground"},
                      TBadReplyCase{TE2eLink::Tcp, "cut 40", true, "CutShortTcp"},
                      TBadReplyCase{TE2eLink::SerialWait, "garbage", false, "GarbageWait"},
                      TBadReplyCase{TE2eLink::SerialBackground, "garbage", false, "GarbageBackground"},
                      TBadReplyCase{TE2eLink::Tcp, "garbage", false, "GarbageTcp"}),
    [](const ::testing::TestParamInfo<TBadReplyCase>& i) { return std::string(i.param.Name); });

// A supply that answers late: later than the read delay but within the quiet time in the wait
// mode, 400 ms late over the background and network links.
struct TSlowCase {
  TE2eLink Link;
  int DelayMs;
};
void PrintTo(const TSlowCase& c, std::ostream* os) { *os << LinkName(c.Link) << " " << c.DelayMs << " ms"; }

class E2eSlowReplies : public E2eFixture, public ::testing::WithParamInterface<TSlowCase> {};

TEST_P(E2eSlowReplies, AStepStillGoesOutOnceAndSettles) {
  E2E_START(GetParam().Link, {"--delay", QString::number(GetParam().DelayMs)});
  E2E_STEP(ConnectAndWaitForStatus());
  TIndicatorLog indicator(Win->ledOn);
  E2E_STEP(ChooseComputerControl());
  E2E_STEP(ClickPlus(Win->sp0, 1));  // +1 A: register 655
  ASSERT_TRUE(Sim.WaitCount("rx", "G1,655", 1, kE2eWaitMs)) << Sim.Log();
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 0.999); })) << Sim.Log();
  EXPECT_EQ(Sim.Count("rx", "G", true), 1);
  EXPECT_FALSE(indicator.Colors.contains(kE2eRed)) << "no link reset";
  EXPECT_TRUE(Win->Engine->IsConnected(3));
}

INSTANTIATE_TEST_SUITE_P(Links, E2eSlowReplies,
                         ::testing::Values(TSlowCase{TE2eLink::SerialWait, 120}, TSlowCase{TE2eLink::SerialBackground, 400},
                                           TSlowCase{TE2eLink::Tcp, 400}),
                         [](const ::testing::TestParamInfo<TSlowCase>& i) { return LinkName(i.param.Link); });

}  // namespace
