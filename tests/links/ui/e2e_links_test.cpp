// The operator's everyday road over each real link: connect, take computer control, step a
// current and watch the read-back ramp and settle, disconnect.

#include <algorithm>

#include "links/ui/e2e_fixture.h"

namespace {

class E2eEverydayRoad : public E2eFixture, public ::testing::WithParamInterface<TE2eLink> {};

TEST_P(E2eEverydayRoad, ConnectTakeComputerControlStepAndSettle) {
  // About 3 A/s: a 10 A step ramps for over three seconds, long enough to be seen ramping
  // even in the background mode, which polls again only eleven polls after a command.
  E2E_START(GetParam(), {"--rate", "2000"});
  E2E_STEP(ConnectAndWaitForStatus());
  EXPECT_EQ(LogCount("Connected to Q7 e2e"), 1);
  EXPECT_TRUE(Win->ledOn->IsOn());
  EXPECT_EQ(Win->ledOn->OnColor(), kE2eLime);

  // Connecting sets the ramp rate, puts both channels under local control, then polls.
  std::vector<std::string> rx = Sim.Received();
  ASSERT_GE(rx.size(), 4u) << Sim.Log();
  EXPECT_EQ(rx[0], "PWR 3276,3276,16000");
  EXPECT_EQ(rx[1], "C1L");
  EXPECT_EQ(rx[2], "C2L");
  EXPECT_EQ(rx[3], "S");
  EXPECT_TRUE(Win->Locked()) << "\"Manual\" keeps the window's controls locked";
  EXPECT_EQ(Win->sp0->ReadbackColor(), kE2eLime);

  E2E_STEP(ChooseComputerControl());
  rx = Sim.Received();
  const auto c1r = std::find(rx.begin(), rx.end(), "C1R");
  ASSERT_NE(c1r, rx.end());
  EXPECT_EQ(*(c1r + 1), "C2R");

  E2E_STEP(ClickPlus(Win->sp0, 0));  // the tens digit: 10 A
  EXPECT_DOUBLE_EQ(Win->sp0->Value(), 10.0);
  // 10 A on the 0 .. 99.998 A range is register 6553 (6553.6 truncated).
  ASSERT_TRUE(Sim.WaitCount("rx", "G1,6553", 1, kE2eWaitMs)) << Sim.Log();
  ASSERT_TRUE(Until([&] { return RampingUp(Win->sp0); })) << Sim.Log();
  EXPECT_EQ(Win->sp0->Readback(), 0) << "the last steady value stays while ramping";
  EXPECT_EQ(Win->sp2->ReadbackColor(), kE2eGrey) << "the strength follows supply 1";
  EXPECT_EQ(Win->sp1->ReadbackColor(), kE2eLime);
  ASSERT_TRUE(Until([&] { return SettledAt(Win->sp0, 9.999); })) << Sim.Log();
  EXPECT_NEAR(Win->sp2->Readback(), 9.999 / 2, 0.002);

  // The step went out once, and only the step: nothing else was set.
  EXPECT_EQ(Sim.Count("rx", "G", true), 1) << Sim.Log();
  EXPECT_EQ(LogCount("Q7 e2e: Current = 10.000, 0.000"), 1);

  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  EXPECT_EQ(LogCount("Disconnected from Q7 e2e"), 1);
  EXPECT_FALSE(Win->Engine->IsConnected(3));
  EXPECT_EQ(Win->bnConnect->text(), "Connect");
  EXPECT_FALSE(Win->ledOn->IsOn());
  EXPECT_EQ(Win->sp0->Readback(), 0);
  // A controller taken off line gets nothing more.
  const size_t sent = Sim.Received().size();
  QTest::qWait(400);
  EXPECT_EQ(Sim.Received().size(), sent);
}

INSTANTIATE_TEST_SUITE_P(Links, E2eEverydayRoad,
                         ::testing::Values(TE2eLink::SerialWait, TE2eLink::SerialBackground, TE2eLink::Tcp,
                                           TE2eLink::Ser2net),
                         [](const ::testing::TestParamInfo<TE2eLink>& i) { return LinkName(i.param); });

}  // namespace
