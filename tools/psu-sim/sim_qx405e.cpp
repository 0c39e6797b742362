// The maker's dual supply: two channels set and read as 16-bit register values, one status
// line for both.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_device.h"

namespace {

// Ramp rate in register units per second; it is replaced by TSimOptions Rate when that is
// positive, otherwise by PWR.
constexpr double kDefaultRate = 3276;  // about 5 A/s on the 0..100 A range
constexpr long kRegisterMax = 65534;   // 65535 reports an output that is off
constexpr unsigned kOffRegister = 65535;

struct TChannel {
  double Value = 0;   // present register value (fractional while ramping)
  long Target = 0;
  double Rate = kDefaultRate;
  bool Remote = false;
  bool OutputOn = true;
};

class TSimQx405e : public TSimDevice {
 public:
  explicit TSimQx405e(const TSimOptions& O) : fixedRate_(O.Rate) {
    for (int i = 0; i < 2; ++i) {
      // Start at rest: Value equals Target, capped so that a start of 65535 is not taken as a real
      // value.
      ch_[i].Value = ch_[i].Target = std::min<long>(O.Register[i], kRegisterMax);
      ch_[i].Remote = O.Remote;
      ch_[i].OutputOn = !O.OutputOff[i];
      if (fixedRate_ > 0) ch_[i].Rate = fixedRate_;
    }
  }

  // Every command first brings the ramps up to Now, so a status read sees the time passed.
  // Example: "G2,70000" clamps channel 2's target to 65534 and answers OK.
  std::string Handle(int, const std::string& Cmd, double Now) override {
    Advance(Now);
    if (Cmd == "S") return Status();
    if (Cmd.size() == 3 && Cmd[0] == 'C' && (Cmd[1] == '1' || Cmd[1] == '2') &&
        (Cmd[2] == 'L' || Cmd[2] == 'R')) {
      ch_[Cmd[1] - '1'].Remote = Cmd[2] == 'R';
      return "OK\r\n";
    }
    if (Cmd.size() > 3 && Cmd[0] == 'G' && (Cmd[1] == '1' || Cmd[1] == '2') && Cmd[2] == ',') {
      long r = 0;
      // A malformed number such as "G1,12x" is refused without touching the target.
      if (!ParseLong(Cmd.substr(3), r)) return "ERR\r\n";
      // The target is kept under local control too; the channel ramps once it is remote.
      ch_[Cmd[1] - '1'].Target = std::clamp<long>(r, 0, kRegisterMax);
      return "OK\r\n";
    }
    if (Cmd.rfind("PWR ", 0) == 0) {
      long a = 0, b = 0, c = 0;
      if (std::sscanf(Cmd.c_str() + 4, "%ld,%ld,%ld", &a, &b, &c) != 3) return "ERR\r\n";
      // A fixed rate from the options wins over PWR; a zero or negative value leaves that
      // channel's rate as it was.
      if (fixedRate_ <= 0) {
        if (a > 0) ch_[0].Rate = static_cast<double>(a);
        if (b > 0) ch_[1].Rate = static_cast<double>(b);
      }
      return "OK\r\n";
    }
    return "ERR\r\n";
  }

  bool Control(const std::string& Verb, int Channel, double Now) override {
    if (Channel < 1 || Channel > 2) return false;
    Advance(Now);
    TChannel& c = ch_[Channel - 1];
    if (Verb == "off") c.OutputOn = false;
    else if (Verb == "on") c.OutputOn = true;
    else if (Verb == "local") c.Remote = false;
    else if (Verb == "remote") c.Remote = true;
    else return false;
    return true;
  }

 private:
  static bool ParseLong(const std::string& S, long& Out) {
    if (S.empty()) return false;
    char* end = nullptr;
    Out = std::strtol(S.c_str(), &end, 10);
    // Succeeds only when strtol consumed the whole string, so trailing characters like "100 "
    // fail.
    return end && *end == 0;
  }

  // Moves every remote channel towards its target for the time passed since the last call.
  void Advance(double Now) {
    // A Now earlier than the last call counts as no time passed, never as a ramp backwards.
    const double dt = std::max(0.0, Now - lastTime_);
    lastTime_ = Now;
    for (TChannel& c : ch_) {
      // Local or switched-off channels hold their Value; an off output is shown by Field, not by
      // zeroing.
      if (!c.Remote || !c.OutputOn) continue;
      const double step = c.Rate * dt;
      const double diff = static_cast<double>(c.Target) - c.Value;
      // Example: Value 0, Target 10000, Rate 3276, dt 1 gives 3276; the step that would pass the
      // target lands on it exactly.
      c.Value = std::fabs(diff) <= step ? static_cast<double>(c.Target) : c.Value + std::copysign(step, diff);
    }
  }

  std::string Field(const TChannel& c) const {
    char buf[48];
    if (!c.OutputOn) {
      std::snprintf(buf, sizeof buf, "O,%u,N,", kOffRegister);
    } else {
      // A local channel with a pending target still shows 'N', since it does not move until
      // remote.
      const bool ramping = c.Remote && c.Value != static_cast<double>(c.Target);
      std::snprintf(buf, sizeof buf, "%c,%ld,%c,", c.Remote ? 'R' : 'L', std::lround(c.Value), ramping ? 'C' : 'N');
    }
    return buf;
  }

  std::string Status() const {
    return "S Ok Version 2.1 Build 0123 PSU1 " + Field(ch_[0]) + " PSU2 " + Field(ch_[1]) +
           " Slow 5, Fast 50, Switch 1,\r\n";
  }

  TChannel ch_[2];
  double fixedRate_;
  double lastTime_ = 0;
};

}  // namespace

std::unique_ptr<TSimDevice> MakeQx405eDevice(const TSimOptions& Options) {
  return std::make_unique<TSimQx405e>(Options);
}
