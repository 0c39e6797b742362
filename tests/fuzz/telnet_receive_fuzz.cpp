// Bytes from a telnet peer as the network link receives them: the first byte sets how many
// bytes arrive at a time (so sequences are cut between arrivals), the rest is the stream.
#include <string>

#include "fuzz_util.h"
#include "links/Lnz2_telnet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const size_t stride = 1 + Data[0] % 64;
  const std::string stream(reinterpret_cast<const char*>(Data + 1), Size - 1);

  TLnz2Telnet link;
  std::string delivered;
  link.OnDataAvailable = [&](const std::string& d) {
    FUZZ_CHECK(!d.empty(), "only data is delivered");
    delivered += d;
  };
  for (size_t at = 0; at < stream.size(); at += stride)
    link.ReceiveBytes(stream.data() + at, std::min(stride, stream.size() - at));

  FUZZ_CHECK(delivered.size() <= stream.size(), "decoding never adds bytes");
  // Without telnet commands or carriage returns (which the protocol may rewrite) the data goes
  // through unchanged.
  if (stream.find('\xff') == std::string::npos && stream.find('\r') == std::string::npos)
    FUZZ_CHECK(delivered == stream, "plain data passes unchanged");
  return 0;
}
