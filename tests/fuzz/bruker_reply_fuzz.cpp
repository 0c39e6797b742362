// Bruker answer lines as the engine receives them: network deliveries (which may end inside a
// line), serial background chunks and wait-mode answers (first byte chooses, 0x1E separates
// deliveries).
#include "control/Lnz2_ctrldef.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzEngineDeliveries(ctBruker, Data, Size);
  return 0;
}
