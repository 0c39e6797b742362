// Heinzinger answers as the engine receives them on the pair's two serial lines: background
// chunks (bit 7 of the first byte: on the second line) and wait-mode answers to the polls. A pair
// has no network link, so the first byte chooses between the two serial paths only.
#include <vector>

#include "control/Lnz2_ctrldef.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  // Bit 6 of the first byte asks for the measured current.
  const uint32_t family = ctHeinzinger | ((Data[0] & 0x40) ? ctTrueCurrentFlag : 0u);
  std::vector<uint8_t> input(Data, Data + Size);
  input[0] = static_cast<uint8_t>((input[0] & 0x80) | (1 + (input[0] & 0x3F) % 2));
  FuzzEngineDeliveries(family, input.data(), input.size());
  return 0;
}
