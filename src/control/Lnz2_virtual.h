#pragma once
// The virtual supply: a simulated pair of supplies inside the engine, in register units. It ramps
// each supply towards its target under computer control and applies output and control-mode
// changes after a short delay, like real hardware.

#include <cstdint>

struct TLnz2VirtualSupply {
  int32_t SimRegister[2] = {0, 0};
  int32_t SimTarget[2] = {0, 0};
  int32_t SimState[2] = {0, 0};  // 2 remote, 1 local, 0 after start (local)
  int32_t SimRequestedState[2] = {0, 0};
  int32_t SimStateTick[2] = {0, 0};
  int32_t SimRamping[2] = {0, 0};
  int32_t SimOut[2] = {0, 0};
  int32_t SimRequestedOut[2] = {0, 0};
  int32_t SimOutTick[2] = {0, 0};
  int32_t SimStep = 100;
  int32_t SimTicks = 0;

  static constexpr int TimerIntervalMs = 10;
  static constexpr int StateDelayTicks = 10;

  void Start();  // everything to zero, step 100
  void Tick();
  void SetTarget(int i, int32_t Register) { SimTarget[i] = Register; }
  void RequestOutput(int i, bool On);
  void RequestLocal(int i, bool Local);
};
