// The families the simulator knows. A new family adds its file and one line here.

#include "sim_device.h"

std::unique_ptr<TSimDevice> MakeQx405eDevice(const TSimOptions& Options);
std::unique_ptr<TSimDevice> MakeBrukerDevice(const TSimOptions& Options);
std::unique_ptr<TSimDevice> MakeHeinzingerDevice(const TSimOptions& Options);

std::unique_ptr<TSimDevice> MakeSimDevice(const std::string& Family, const TSimOptions& Options) {
  if (Family == "qx405e") return MakeQx405eDevice(Options);
  if (Family == "bruker") return MakeBrukerDevice(Options);
  if (Family == "heinzinger") return MakeHeinzingerDevice(Options);
  return nullptr;
}
