// The virtual supply standing in for hardware.
#include <gtest/gtest.h>

#include "common/scripted_responder.h"
#include "control/engine_fixture.h"

// The current and requested states are equal, so no switch is pending. Ten steps of 100 reach
// 1000, short of 1050 with ramping set, and the eleventh covers the last 50 and clears it.
TEST(VirtualSupply, RampsOneHundredUnitsPerTickUnderComputerControl) {
  TLnz2VirtualSupply s;
  s.Start();
  s.SimState[0] = 2;
  s.SimRequestedState[0] = 2;
  s.SetTarget(0, 1050);
  for (int t = 0; t < 10; ++t) s.Tick();
  EXPECT_EQ(s.SimRegister[0], 1000);
  EXPECT_EQ(s.SimRamping[0], 1);
  s.Tick();
  EXPECT_EQ(s.SimRegister[0], 1050);
  EXPECT_EQ(s.SimRamping[0], 0);
}

// A state request takes effect only after more than ten ticks, and until then the register ignores
// the target.
TEST(VirtualSupply, LocalSupplyHoldsItsRegisterUntilRemoteTakesEffect) {
  TLnz2VirtualSupply s;
  s.Start();
  s.SetTarget(0, 5000);
  s.RequestLocal(0, false);
  for (int t = 0; t < 10; ++t) s.Tick();
  EXPECT_EQ(s.SimState[0], 0) << "ten ticks are not yet more than ten";
  EXPECT_EQ(s.SimRegister[0], 0);
  s.Tick();
  EXPECT_EQ(s.SimState[0], 2);
  s.Tick();
  EXPECT_EQ(s.SimRegister[0], 100);
  s.RequestLocal(0, true);
  // Eleven ticks make the local request take effect with the register at most 1200, far below
  // 5000, so the ramp freezes while still running.
  for (int t = 0; t < 11; ++t) s.Tick();
  const int frozen = s.SimRegister[0];
  s.Tick();
  EXPECT_EQ(s.SimRegister[0], frozen) << "switching to local freezes the ramp";
  EXPECT_EQ(s.SimRamping[0], 1) << "and keeps the last ramping flag";
}

class VirtualEngine : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Set after the base setup and before any test calls MakeEngine, so each engine here uses the
    // virtual supply.
    Def.ConnectType = connVirtual;
  }
};

TEST_F(VirtualEngine, ConnectPutsBothSuppliesLocalWithOutputsOnAfterTheDelay) {
  MakeEngine().Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  EXPECT_TRUE(Engine->PendingCommand[0].empty()) << "the virtual supply takes no queued commands";
  Engine->PollDevice();
  EXPECT_FALSE(Engine->OutputOn[0]) << "not yet: the change needs more than ten ticks";
  // Eleven ticks make the requested outputs-on state visible at the next poll.
  for (int t = 0; t < 11; ++t) Engine->SimTick();
  Engine->PollDevice();
  EXPECT_TRUE(Engine->OutputOn[0] && Engine->OutputOn[1]);
  EXPECT_TRUE(Engine->Local[0] && Engine->Local[1]);
}

TEST_F(VirtualEngine, ReadbackRampsWithArrowThenSettles) {
  MakeEngine().Connect();
  Engine->SetLocal(0, false);
  for (int t = 0; t < 12; ++t) Engine->SimTick();
  Engine->SetCurrent(0, 5.0);  // 3276 registers
  EXPECT_EQ(Engine->Sim.SimTarget[0], 3276);
  Engine->PollDevice();
  EXPECT_FALSE(Engine->Local[0]);
  EXPECT_EQ(Engine->Ramp[0], 1);
  EXPECT_GT(Engine->Current[0], 0.0);
  EXPECT_LT(Engine->Current[0], 5.0);
  // Forty ticks of 100 cover 4000 units, more than the 3276 to go, so the ramp settles.
  for (int t = 0; t < 40; ++t) Engine->SimTick();
  Engine->PollDevice();
  EXPECT_EQ(Engine->Ramp[0], 0);
  EXPECT_DOUBLE_EQ(Engine->Current[0], Engine->RegisterToAmps(3276));
  Engine->SetCurrent(0, 0.0);
  Engine->PollDevice();
  EXPECT_EQ(Engine->Ramp[0], -1);
}

TEST_F(VirtualEngine, ReconnectStartsFromTheZeroState) {
  MakeEngine().Connect();
  Engine->SetLocal(0, false);
  for (int t = 0; t < 12; ++t) Engine->SimTick();
  Engine->SetCurrent(0, 5.0);
  for (int t = 0; t < 5; ++t) Engine->SimTick();
  // Disconnect stops the owner's timer; the next Connect rebuilds the simulation from zero
  // although the ramp was running.
  EXPECT_TRUE(Engine->Disconnect());
  EXPECT_FALSE(Owner.TimerRunning);
  Engine->Connect();
  EXPECT_EQ(Engine->Sim.SimRegister[0], 0);
  EXPECT_EQ(Engine->Sim.SimTicks, 0);
  EXPECT_EQ(Engine->Sim.SimStep, 100);
  Engine->PollDevice();
  EXPECT_TRUE(Engine->Local[0]);
  EXPECT_EQ(Engine->Current[0], 0.0);
}

TEST_F(VirtualEngine, PollRefreshesTheOwner) {
  MakeEngine().Connect();
  const int before = Owner.Refreshes;
  EXPECT_TRUE(Engine->PollDevice());
  EXPECT_EQ(Owner.Refreshes, before + 1);
}

// A virtual pair reports its outputs on at the first poll, without the eleven-tick wait; reaching
// 5 A within 0.002 still needs the remote switch and forty ticks.
TEST_F(VirtualEngine, AVirtualHeinzingerPairHasItsOutputsOnAndNoSwitchBox) {
  Def.CtrlType = ctHeinzinger;
  TScriptedResponder boxes;  // a virtual pair has no switch to ask the operator about
  MakeEngine().Connect();
  ASSERT_TRUE(Engine->IsConnected(3));
  Engine->PollDevice();
  EXPECT_TRUE(Engine->OutputOn[0] && Engine->OutputOn[1]) << "nothing could ever switch them on";
  Engine->SetLocal(0, false);
  Engine->SetLocal(1, false);
  for (int t = 0; t < 11; ++t) Engine->SimTick();
  Engine->SetCurrent(0, 5.0);
  for (int t = 0; t < 40; ++t) Engine->SimTick();
  Engine->PollDevice();
  EXPECT_NEAR(Engine->Current[0], 5.0, 0.002);
}
