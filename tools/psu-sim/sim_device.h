#pragma once
// A simulated supply: takes one command line (without its line end) and returns the bytes it
// answers with. Each family lives in its own file and registers in MakeSimDevice.

#include <memory>
#include <string>

struct TSimOptions {
  // Ramp rate: register units per second (QX-405e) or amperes per second (Bruker, Heinzinger);
  // 0: as the device is told.
  double Rate = 0;
  bool Remote = false;      // start under computer control
  bool OutputOff[2] = {false, false};
  unsigned Register[2] = {0, 0};  // present value at start (QX-405e)
};

class TSimDevice {
 public:
  virtual ~TSimDevice() = default;
  // Links the device is reached on: 1, or 2 for a pair of supplies each on its own line.
  virtual int Links() const { return 1; }
  // Link: 0 or 1, the line the command came on. Now: seconds since the simulator started.
  // Returns the reply (empty: no answer).
  virtual std::string Handle(int Link, const std::string& Command, double Now) = 0;
  // Run-time switches from the control channel ("off 1", "local 2"...); false when unknown.
  virtual bool Control(const std::string& Verb, int Channel, double Now) = 0;
};

// nullptr for an unknown family name.
std::unique_ptr<TSimDevice> MakeSimDevice(const std::string& Family, const TSimOptions& Options);
