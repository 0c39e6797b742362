/*
 * Simulates the pair of supplies one tick at a time. The Request methods record a wish and its
 * tick, and Tick applies it only once the delay has passed; Start resets every field by assigning
 * a default-constructed value.
 */
#include "control/Lnz2_virtual.h"

void TLnz2VirtualSupply::Start() { *this = TLnz2VirtualSupply{}; }

void TLnz2VirtualSupply::Tick() {
  ++SimTicks;
  for (int i = 0; i < 2; ++i) {
    if (SimState[i] == 2) {  // only a supply under computer control moves
      // 64-bit comparison: a target near the register type's limit must not overflow the test.
      const int64_t reg = SimRegister[i], step = SimStep, target = SimTarget[i];
      // Within one step the register snaps to the target: register 950, step 100, target 1000
      // gives 1050 < 1000 false and 850 > 1000 false, so it is set to 1000.
      if (reg + step < target) {
        SimRegister[i] += SimStep;
        SimRamping[i] = 1;
      } else if (reg - step > target) {
        SimRegister[i] -= SimStep;
        SimRamping[i] = 1;
      } else {
        SimRegister[i] = SimTarget[i];
        SimRamping[i] = 0;
      }
    }
    // The difference must exceed StateDelayTicks, so a change takes effect on the eleventh tick
    // after the request.
    if (SimRequestedState[i] != SimState[i] && SimTicks - SimStateTick[i] > StateDelayTicks)
      SimState[i] = SimRequestedState[i];
    if (SimRequestedOut[i] != SimOut[i] && SimTicks - SimOutTick[i] > StateDelayTicks)
      SimOut[i] = SimRequestedOut[i];
  }
}

void TLnz2VirtualSupply::RequestOutput(int i, bool On) {
  SimRequestedOut[i] = On ? 1 : 0;
  SimOutTick[i] = SimTicks;
}

void TLnz2VirtualSupply::RequestLocal(int i, bool Local) {
  SimRequestedState[i] = Local ? 1 : 2;
  SimStateTick[i] = SimTicks;
}
