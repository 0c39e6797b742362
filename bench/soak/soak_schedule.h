#pragma once
// The soak run's faults: for each controller a seeded random sequence of episodes, each a fault
// of its supply (or of the link to it) held for a while, then a pause once the controller is
// back. The same seed gives the same sequence.

#include <cstdint>
#include <random>
#include <string>

// How the program reaches the simulated supply.
enum class TSoakPath { Serial, Tcp, Ser2net };

enum class TSoakFault {
  Silent,   // answers nothing
  Cut,      // replies cut after Arg bytes
  Garbage,  // noise of the reply's length
  Delay,    // replies Arg ms late
  Drop,     // the supply closes its link: the pseudo-terminal vanishes (the simulator ends) and
            // comes back after Seconds, or the TCP connection is closed (the supply stays)
  Gone,     // the TCP supply, or the ser2net server in front of it, stops and comes back
};
inline constexpr int kSoakFaultKinds = 6;

const char* FaultName(TSoakFault F);
// Faults that take the link away.
inline bool LosesLink(TSoakFault F) { return F == TSoakFault::Drop || F == TSoakFault::Gone; }

struct TSoakEpisode {
  TSoakFault Fault = TSoakFault::Silent;
  int Arg = 0;
  double Seconds = 0;  // how long the fault is held (for Drop and Gone: how long the supply is away)
  double Pause = 0;    // before the episode, counted from the controller's recovery
  // The simulator's control line that starts it (empty for Gone).
  std::string ControlLine() const;
};

class TSoakDice {
 public:
  TSoakDice(uint64_t Seed, int Controller, TSoakPath Path);
  TSoakEpisode Next();

 private:
  double Uniform(double Lo, double Hi) { return std::uniform_real_distribution<double>(Lo, Hi)(rng_); }
  std::mt19937_64 rng_;
  TSoakPath path_;
};
