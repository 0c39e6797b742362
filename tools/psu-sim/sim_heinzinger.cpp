// A pair of Heinzinger PTN supplies, each on its own line: SCPI-style commands, and a query
// answered with one number. Set commands get no answer, as on the real supplies. Under local
// control (the switch on the supply's front) a supply keeps its set value.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_device.h"
#include "sim_ramp.h"

namespace {

class TSimHeinzinger : public TSimDevice {
 public:
  explicit TSimHeinzinger(const TSimOptions& O) {
    for (int i = 0; i < 2; ++i) {
      sup_[i].Remote = O.Remote;
      sup_[i].OutputOn = !O.OutputOff[i];
      if (O.Rate > 0) sup_[i].Rate = O.Rate;
    }
  }

  int Links() const override { return 2; }

  std::string Handle(int Link, const std::string& Command, double Now) override {
    AdvanceAll(sup_, lastTime_, Now);
    TAmpChannel& s = sup_[Link & 1];
    std::string cmd;
    for (char c : Command) cmd += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cmd == "CURR?") return Number("%.5f\r\n", s.Set);
    if (cmd == "MEAS:CURR?") return Number("%.6E\r\n", s.Value);
    if (cmd == "OUTP ON" || cmd == "OUTP 1") s.OutputOn = true;
    else if (cmd == "OUTP OFF" || cmd == "OUTP 0") s.OutputOn = false;
    else if (cmd.rfind("VOLT ", 0) == 0) volt_[Link & 1] = std::strtod(cmd.c_str() + 5, nullptr);
    else if (cmd.rfind("CURR ", 0) == 0 && s.Remote) s.Set = std::max(0.0, std::strtod(cmd.c_str() + 5, nullptr));
    return {};
  }

  bool Control(const std::string& Verb, int Channel, double Now) override {
    if (Channel < 1 || Channel > 2) return false;
    AdvanceAll(sup_, lastTime_, Now);
    return sup_[Channel - 1].Switch(Verb.c_str());
  }

 private:
  static std::string Number(const char* Format, double V) {
    char b[48];
    std::snprintf(b, sizeof b, Format, V);
    return b;
  }

  TAmpChannel sup_[2];
  double volt_[2] = {0, 0};
  double lastTime_ = 0;
};

}  // namespace

std::unique_ptr<TSimDevice> MakeHeinzingerDevice(const TSimOptions& Options) {
  return std::make_unique<TSimHeinzinger>(Options);
}
