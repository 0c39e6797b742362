#include "soak/soak_schedule.h"

#include <array>

const char* FaultName(TSoakFault F) {
  switch (F) {
    case TSoakFault::Silent: return "silent";
    case TSoakFault::Cut: return "cut";
    case TSoakFault::Garbage: return "garbage";
    case TSoakFault::Delay: return "delay";
    case TSoakFault::Drop: return "drop";
    case TSoakFault::Gone: return "gone";
  }
  return "?";
}

std::string TSoakEpisode::ControlLine() const {
  switch (Fault) {
    case TSoakFault::Silent: return "silent";
    case TSoakFault::Cut: return "cut " + std::to_string(Arg);
    case TSoakFault::Garbage: return "garbage";
    case TSoakFault::Delay: return "delay " + std::to_string(Arg);
    case TSoakFault::Drop: return "drop";
    case TSoakFault::Gone: return {};
  }
  return {};
}

TSoakDice::TSoakDice(uint64_t Seed, int Controller, TSoakPath Path) : path_(Path) {
  std::seed_seq seq{static_cast<uint32_t>(Seed), static_cast<uint32_t>(Seed >> 32), static_cast<uint32_t>(Controller)};
  rng_.seed(seq);
}

TSoakEpisode TSoakDice::Next() {
  // Weights in the order of TSoakFault: a lost link most often, as that is what must come back.
  std::array<double, kSoakFaultKinds> weight{2, 1.5, 1.5, 1.5, 3, 1.5};
  if (path_ == TSoakPath::Serial) weight[static_cast<int>(TSoakFault::Gone)] = 0;  // a drop is the same there
  TSoakEpisode e;
  e.Fault = static_cast<TSoakFault>(std::discrete_distribution<int>(weight.begin(), weight.end())(rng_));
  e.Pause = Uniform(5, 30);
  switch (e.Fault) {
    case TSoakFault::Silent:
      // Long enough, at times, for the wait mode to give the link up after its resets.
      e.Seconds = Uniform(3, 25);
      break;
    case TSoakFault::Cut:
      e.Arg = std::uniform_int_distribution<int>(0, 30)(rng_);
      e.Seconds = Uniform(3, 15);
      break;
    case TSoakFault::Garbage:
      e.Seconds = Uniform(3, 15);
      break;
    case TSoakFault::Delay:
      e.Arg = std::uniform_int_distribution<int>(100, 2000)(rng_);
      e.Seconds = Uniform(3, 15);
      break;
    case TSoakFault::Drop:
      // A closed TCP connection: the supply is still there and takes the next one at once.
      // A vanished port stays away longer than the wait mode's resets take to give it up.
      e.Seconds = path_ == TSoakPath::Tcp ? 0 : Uniform(8, 20);
      break;
    case TSoakFault::Gone:
      e.Seconds = Uniform(8, 20);
      break;
  }
  return e;
}
