#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "common/engine_doubles.h"
#include "control/Lnz2_psuctrl.h"

// One controller "Q1" with the new-controller defaults, its engine on fake links and a test clock.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Def = NewControllerDefaults();
    WriteText(Def.LongDescr, "Q1");
  }
  TLnz2PsuCtrl& MakeEngine() {
    Engine = std::make_unique<TLnz2PsuCtrl>(&Owner, &Def, &Net);
    Engine->SetClock(&Clock);
    Engine->SetSerialLinkFactory(Ports.Factory());
    Engine->SetSimTimerEnabled(false);
    return *Engine;
  }
  TFakePort& Port(int k) { return *Ports.Ports[k]; }

  TCtrlDef Def{};
  TTestClock Clock;
  TFakeSerialPorts Ports;
  TFakeNetLink Net;
  TRecordingOwner Owner;
  TLogCapture Log;
  std::unique_ptr<TLnz2PsuCtrl> Engine;
};
