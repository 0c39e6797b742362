#pragma once
// A simulated supply: takes one command line (without its line end) and returns the bytes it
// answers with. Each family lives in its own file and registers in MakeSimDevice.

#include <memory>
#include <string>

struct TSimOptions {
  double Rate = 0;          // ramp rate in register units per second; 0: as the device is told
  bool Remote = false;      // start under computer control
  bool OutputOff[2] = {false, false};
  unsigned Register[2] = {0, 0};  // present value at start
};

class TSimDevice {
 public:
  virtual ~TSimDevice() = default;
  // Now: seconds since the simulator started. Returns the reply (empty: no answer).
  virtual std::string Handle(const std::string& Command, double Now) = 0;
  // Run-time switches from the control channel ("off 1", "local 2"...); false when unknown.
  virtual bool Control(const std::string& Verb, int Channel, double Now) = 0;
};

// nullptr for an unknown family name.
std::unique_ptr<TSimDevice> MakeSimDevice(const std::string& Family, const TSimOptions& Options);
