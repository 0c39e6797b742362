#pragma once
// The process clock the engine reads, injectable so tests can step time.

#include <cstdint>

class TLnz2Clock {
 public:
  virtual ~TLnz2Clock() = default;
  virtual int64_t NowMs() = 0;
  // Blocking pause (reset-and-retry, channel selection). Tests advance their clock instead.
  virtual void SleepMs(int Ms) = 0;
};

// Monotonic milliseconds since an arbitrary start; real sleeps.
TLnz2Clock& SystemClock();
