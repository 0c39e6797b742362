// The serial receive thread's assembly of bytes into lines: the first byte is the line-end byte,
// the rest arrives one byte at a time. The receiver takes the buffer at every line end and
// overflow, as the controller window does; what it gets must be exactly the bytes received since
// the last take (up to a zero byte, which ends the buffer's text), never more than the buffer holds.
#include <string>

#include "fuzz_util.h"
#include "links/Scommreadthread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  TSCommRxState rx;
  rx.Terminator = Data[0];
  std::string pending;  // what the buffer should hold
  int storedLength = 0;
  auto upToZero = [](const std::string& s) { return s.substr(0, s.find('\0')); };

  for (size_t i = 1; i < Size; ++i) {
    const unsigned char b = Data[i];
    const bool full = pending.size() >= static_cast<size_t>(kRxBufferSize - 1);
    if (full) pending.clear();
    bool sawOverflow = false, sawChar = false, sawLine = false;
    // Expected once the byte is stored (after a possible overflow notice).
    auto stored = [&] {
      pending += static_cast<char>(b);
      storedLength = static_cast<int>(pending.size());
    };
    rx.Receive(b, [&](int Kind, int Param) {
      switch (Kind) {
        case TSCommRxState::evOverflow: {
          FUZZ_CHECK(full && !sawChar, "overflow only when full, before the byte");
          sawOverflow = true;
          FUZZ_CHECK(rx.Take().empty(), "the overflow is told before the byte that caused it is stored");
          break;
        }
        case TSCommRxState::evChar:
          stored();
          FUZZ_CHECK(Param == static_cast<signed char>(b), "the byte is reported as received");
          sawChar = true;
          break;
        case TSCommRxState::evLine: {
          FUZZ_CHECK(sawChar && b == rx.Terminator, "line end after its byte");
          FUZZ_CHECK(Param == storedLength, "line end reports the length collected");
          sawLine = true;
          const std::string got = rx.Take();
          FUZZ_CHECK(got.size() < static_cast<size_t>(kRxBufferSize), "a take fits the buffer");
          FUZZ_CHECK(got == upToZero(pending), "a line is the bytes since the last take");
          pending.clear();
          break;
        }
        default:
          FUZZ_CHECK(false, "no other notice while bytes arrive");
      }
      return true;
    });
    FUZZ_CHECK(sawChar, "every byte is reported");
    FUZZ_CHECK(sawOverflow == full, "a full buffer is reported");
    FUZZ_CHECK(sawLine == (b == rx.Terminator), "a line end is reported exactly at the terminator");
  }
  return 0;
}
