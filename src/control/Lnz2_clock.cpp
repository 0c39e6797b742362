/*
 * Gives the process one real clock: steady_clock time in milliseconds, and sleeps that block the
 * calling thread.
 */
#include "control/Lnz2_clock.h"

#include <chrono>
#include <thread>

namespace {
class TSystemClock : public TLnz2Clock {
 public:
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(int Ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
};
}  // namespace

TLnz2Clock& SystemClock() {
  // One instance, built at the first call.
  static TSystemClock clock;
  return clock;
}
