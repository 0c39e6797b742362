// The Bruker dual supply: "PRT=n" selects a channel (and is echoed), queries "DCP/" "REM/"
// "STA/" "CHN/" "CUR/" "VLT/" are answered with a tag line ("CHN/+012.500"), and settings
// "CUR=" "DCP=" "REM=" "RTC=" with the new value in the same form. A selection may be glued to
// the command after it ("PRT=1DCP/"), as over a serial line without a separator.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_device.h"
#include "sim_ramp.h"

namespace {

constexpr double kOhms = 0.2;  // what the voltage read-back pretends the load is

class TSimBruker : public TSimDevice {
 public:
  explicit TSimBruker(const TSimOptions& O) : fixedRate_(O.Rate) {
    for (int i = 0; i < 2; ++i) {
      ch_[i].Remote = O.Remote;
      ch_[i].OutputOn = !O.OutputOff[i];
      if (fixedRate_ > 0) ch_[i].Rate = fixedRate_;
    }
  }

  std::string Handle(int, const std::string& Command, double Now) override {
    AdvanceAll(ch_, lastTime_, Now);
    std::string rest = Command, out;
    while (rest.rfind("PRT=", 0) == 0) {
      size_t end = 4;
      while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
      const long n = std::strtol(rest.substr(4, end - 4).c_str(), nullptr, 10);
      if (n != 1 && n != 2) return out + "ERR\r\n";
      sel_ = static_cast<int>(n) - 1;
      out += "PRT=" + std::to_string(n) + "\r\n";
      rest.erase(0, end);
    }
    if (!rest.empty()) out += One(rest);
    return out;
  }

  bool Control(const std::string& Verb, int Arg, double Now) override {
    if (Verb == "fault" && Arg >= 0 && Arg <= 255) {  // "fault N": the status byte "STA/" reports
      status_ = Arg;
      return true;
    }
    if (Arg < 1 || Arg > 2) return false;
    AdvanceAll(ch_, lastTime_, Now);
    return ch_[Arg - 1].Switch(Verb.c_str());
  }

 private:
  static std::string Signed(const char* Tag, double V) {
    char b[48];
    std::snprintf(b, sizeof b, "%s%+08.3f\r\n", Tag, V);
    return b;
  }

  std::string One(const std::string& C) {
    TAmpChannel& c = ch_[sel_];
    const std::string value = C.size() > 4 ? C.substr(4) : std::string();
    if (C == "DCP/") return "DCP/" + std::to_string(c.OutputOn ? 1 : 0) + "\r\n";
    if (C == "REM/") return "REM/" + std::to_string(c.Remote ? 1 : 0) + "\r\n";
    if (C == "CHN/") return Signed("CHN/", c.Value);
    if (C == "CUR/") return Signed("CUR/", c.Set);
    if (C == "VLT/") return Signed("VLT/", c.Value * kOhms);
    if (C == "STA/") {
      char b[16];
      std::snprintf(b, sizeof b, "STA/%02X\r\n", status_ & 0xFF);
      return b;
    }
    if (C.rfind("CUR=", 0) == 0) {
      if (c.Remote) c.Set = std::strtod(value.c_str(), nullptr);  // the front panel rules otherwise
      return Signed("CUR/", c.Set);
    }
    if (C == "DCP=0" || C == "DCP=1") {
      c.OutputOn = C[4] == '1';
      return "DCP/" + value + "\r\n";
    }
    if (C == "REM=0" || C == "REM=1") {
      c.Remote = C[4] == '1';
      return "REM/" + value + "\r\n";
    }
    if (C.rfind("RTC=", 0) == 0) {
      const double r = std::strtod(value.c_str(), nullptr);
      if (fixedRate_ <= 0 && r > 0) c.Rate = r;
      return "RTC/" + value + "\r\n";
    }
    return "ERR\r\n";
  }

  TAmpChannel ch_[2];
  int sel_ = 0;
  int status_ = 0;
  double fixedRate_;
  double lastTime_ = 0;
};

}  // namespace

std::unique_ptr<TSimDevice> MakeBrukerDevice(const TSimOptions& Options) {
  return std::make_unique<TSimBruker>(Options);
}
