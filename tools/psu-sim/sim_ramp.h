#pragma once
// One current channel set and read in amperes, ramping towards its set value at a fixed rate
// while its output is on (Bruker and Heinzinger devices).

#include <algorithm>
#include <cmath>
#include <string>

struct TAmpChannel {
  double Value = 0;   // present output current
  double Set = 0;     // set value
  double Rate = 5;    // A/s
  bool Remote = false;
  bool OutputOn = true;

  void Advance(double Dt) {
    if (!OutputOn) {
      Value = 0;
      return;
    }
    const double step = Rate * std::max(0.0, Dt);
    const double diff = Set - Value;
    Value = std::fabs(diff) <= step ? Set : Value + std::copysign(step, diff);
  }

  bool Switch(const char* Verb) {
    const std::string v = Verb;
    if (v == "off") OutputOn = false;
    else if (v == "on") OutputOn = true;
    else if (v == "local") Remote = false;
    else if (v == "remote") Remote = true;
    else return false;
    return true;
  }
};

// Moves every channel on for the time passed since the last call.
template <int N>
void AdvanceAll(TAmpChannel (&Channels)[N], double& LastTime, double Now) {
  const double dt = Now - LastTime;
  LastTime = Now;
  for (TAmpChannel& c : Channels) c.Advance(dt);
}
